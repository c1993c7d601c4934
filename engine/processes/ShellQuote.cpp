/*
 * Builds and takes apart command lines by the quoting rules of the shell. ShellQuote turns one
 * value into one word, and SplitCommandLine goes the other way in a single pass, collecting
 * characters in a current word until a blank outside quotes ends it. Neither keeps state between
 * calls.
 */
#include "engine/processes/ShellQuote.h"

std::string ShellQuote(const std::string& value)
{
    // A single-quoted string cannot hold a single quote, so each one closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'. An empty value gives '', which
    // still counts as a word.
    std::string out = "'";
    for (char c : value) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

bool SplitCommandLine(const std::string& line, std::vector<std::string>& words)
{
    words.clear();
    std::string word;
    bool inWord = false;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
            ++i;
            continue;
        }
        // Set before the quotes are looked at, so '' yields an empty word instead of none.
        inWord = true;
        if (c == '\'') {
            std::size_t end = line.find('\'', i + 1);
            // On this failure words keeps the words finished so far.
            if (end == std::string::npos)
                return false;
            // Appending lets touching pieces join: a'b c'd is the one word "ab cd".
            word.append(line, i + 1, end - i - 1);
            i = end + 1;
        } else if (c == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                char d = line[i];
                if (d == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (d == '\\' && i + 1 < n) {
                    char e = line[i + 1];
                    if (e == '"' || e == '\\' || e == '$' || e == '`') {
                        word += e;
                        i += 2;
                        continue;
                    }
                    if (e == '\n') { // a line continuation vanishes
                        i += 2;
                        continue;
                    }
                }
                // A backslash before any other character stays in the word.
                word += d;
                ++i;
            }
            if (!closed)
                return false;
        } else if (c == '\\') {
            if (i + 1 < n) {
                if (line[i + 1] != '\n')
                    word += line[i + 1];
                i += 2;
            } else {
                ++i; // a lone trailing backslash stands for nothing
            }
        } else {
            word += c;
            ++i;
        }
    }
    if (inWord)
        words.push_back(word);
    return true;
}
