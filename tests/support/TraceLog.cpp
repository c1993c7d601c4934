/*
 * Reads the whole trace log afresh, so each call sees what was written up to then.
 */
#include "support/TraceLog.h"

#include <regex>
#include <sstream>

#include "engine/Utilities.h"
#include "support/TestEnv.h"

std::vector<std::string> TraceLogTexts()
{
    // From " 9:05:07  [1234] Ready" the match leaves "Ready".
    static const std::regex prefix("^[ 0-9][0-9]:[0-5][0-9]:[0-5][0-9]  \\[[0-9]+\\] ");
    std::vector<std::string> texts;
    std::istringstream log(ReadWholeFile(TraceLogPath()));
    std::string line;
    while (std::getline(log, line)) {
        std::smatch m;
        texts.push_back(std::regex_search(line, m, prefix) ? m.suffix().str() : line);
    }
    return texts;
}
