// The DVD tools' command lines: their templates, the placeholders filled in for /bin/sh, the
// run of one command, and the cause the user is told when one fails.
#pragma once

#include <string>
#include <vector>

// Every $NAME is a value filled in by FillTemplate, quoted for /bin/sh there; "|", "<" and ">"
// are the shell's. The tools themselves ($J2V, $ENCMPEG, ...) are run by their full path in
// the tool folder: a folder put on PATH would be split at every ":" in its name. The menu
// pictures are 4:3: without "-a 2" mpeg2enc marks them as square pixels, which dvdauthor and
// players take for 16:9.
constexpr const char* kEncodeTemplate =
    "$J2V -n 1 -I t -L 1 -f $FRAME_RATE -j $FILE_IN | $ENCMPEG -f 8 -a 2 -o $FILE_OUT $VIDEO_NORM";
constexpr const char* kMultiplexTemplate = "$MPX -f 8 -o $FILE_OUT $FILE_VIDEO $FILE_AUDIO";
constexpr const char* kSubpictureTemplate = "$SMX $FILE_CONF <$FILE_IN> $FILE_OUT";
constexpr const char* kAuthorTemplate = "$DDAS -o $DIR -x $FILE_CONF";

struct TemplateValue {
    const char* placeholder;
    std::string value;
    bool quote = true; // false only for option lists that the program fixes itself
};

// Replaces the placeholders that stand in the template itself, in one pass: an inserted value
// is never searched again, so a path that holds "$FILE_OUT" stays what it is. Values for
// placeholders the template does not hold are passed over.
std::string FillTemplate(const std::string& tmpl, const std::vector<TemplateValue>& values);

// Runs a tool's command line (ombrel::wxShell); what it has written at output when the
// program is ended by a signal meanwhile goes with it. said receives the tool's own line.
bool RunToolWriting(const std::string& command, const std::string& output, std::string& said);

// Why a step's tools failed: one of their files gone from the tool folder, else what the
// failing tool said.
std::string ToolCause(const std::string& toolFolder, const std::vector<const char*>& tools, const std::string& said);
