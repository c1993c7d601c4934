/*
 * Builds a tool's shell command line from a template, runs it, and picks the cause to report when
 * it fails.
 */
#include "engine/authoring/ToolCommands.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/processes/ProcessRunner.h"
#include "engine/processes/ProgramEnding.h"
#include "engine/processes/ShellQuote.h"

std::string FillTemplate(const std::string& tmpl, const std::vector<TemplateValue>& values)
{
    std::string out;
    std::size_t i = 0;
    while (i < tmpl.size()) {
        const TemplateValue* best = nullptr;
        std::size_t bestLen = 0;
        if (tmpl[i] == '$') {
            // The longest match wins, whatever the order of values: given both $FILE and
            // $FILE_OUT, the text $FILE_OUT takes the second. With no match the $ is copied as it
            // stands.
            for (const TemplateValue& v : values) {
                std::size_t len = std::strlen(v.placeholder);
                if (len > bestLen && tmpl.compare(i, len, v.placeholder) == 0) {
                    best = &v;
                    bestLen = len;
                }
            }
        }
        if (!best) {
            out += tmpl[i++];
            continue;
        }
        out += best->quote ? ShellQuote(best->value) : best->value;
        i += bestLen;
    }
    return out;
}

bool RunToolWriting(const std::string& command, const std::string& output, std::string& said)
{
    // Set up before the tool starts, so the whole run is covered.
    CEndingCleanup undo([output] { unlink(output.c_str()); });
    return ombrel::wxShell(command, &said);
}

std::string ToolCause(const std::string& toolFolder, const std::vector<const char*>& tools, const std::string& said)
{
    for (const char* tool : tools) {
        const std::string path = toolFolder + "/" + tool;
        // A file that is there but not executable fails too; the errno text tells which.
        if (access(path.c_str(), X_OK) != 0)
            return std::string("The tool ") + tool + " is missing from the tool folder " + toolFolder + ": " +
                   std::strerror(errno);
    }
    return said;
}
