// Conversion of one movie that is not DVD-ready into a DVD-compliant MPEG-2 program stream.
#pragma once

#include <string>

class CProgressSink;

// Converts source into target (a final ".avi" of target becomes ".mpg"; the caller sees the
// new name). Reports "Preparing conversion <name>" and "Converting <name>, (done/total) frames"
// to sink, where <name> is the file name of g_strFixingFile. Writes its trace to mcltrace.txt
// in the current directory. True on success or when there was nothing to convert.
bool ConvertToDvdMpeg(CProgressSink* sink, std::string source, std::string& target);
