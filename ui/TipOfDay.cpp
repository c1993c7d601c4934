#include "ui/TipOfDay.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <ctime>

#include "engine/MessageBox.h"
#include "engine/files/RegularFile.h"
#include "engine/Utilities.h"
#include "ui/Strings.h"

namespace {

const char* const kSection = "Tip";

bool EqualNoCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return i == a.size() && !b[i];
}

// Lines that never show: indented, blank and comment lines.
bool Skipped(const std::string& line)
{
    const char c = line.empty() ? '\n' : line[0];
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';';
}

// One line of at most kMaxLine bytes with its line end; the rest of a longer line stays for
// the next read. A cut never splits a UTF-8 character. False at the end of the file.
bool ReadLine(std::FILE* f, std::string& line)
{
    line.clear();
    int c = 0;
    while (line.size() < CTipOfDay::kMaxLine && (c = std::fgetc(f)) != EOF) {
        line += (char)c;
        if (c == '\n')
            return true;
    }
    if (line.empty())
        return false;
    if (line.size() == CTipOfDay::kMaxLine && line.back() != '\n') {
        // A character cut in two goes back to the next read.
        std::size_t lead = line.size() - 1;
        while (lead > 0 && ((unsigned char)line[lead] & 0xC0) == 0x80)
            --lead;
        const unsigned char b = (unsigned char)line[lead];
        const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (lead > 0 && lead + len > line.size()) {
            std::fseek(f, -(long)(line.size() - lead), SEEK_CUR);
            line.resize(lead);
        }
    }
    return true;
}

} // namespace

std::string ProfilePath()
{
    return GetConfigDir() + ".OmbrelDVD.ini";
}

CTipOfDay::CTipOfDay() : CTipOfDay(GetAppDir() + "tips.txt", ProfilePath()) {}

CTipOfDay::CTipOfDay(const std::string& tipsPath, const std::string& profilePath) : m_profile(profilePath)
{
    // The state is written from the first tip on; its folder may not be there yet.
    if (const std::size_t slash = profilePath.rfind('/'); slash != std::string::npos && slash > 0)
        MakeUserFolder(profilePath.substr(0, slash));
    m_bStartup = m_profile.GetInt(kSection, "StartUp", 0) == 0;
    Open(tipsPath);
}

void CTipOfDay::Open(const std::string& tipsPath)
{
    long pos = m_profile.GetInt(kSection, "FilePos", 0);
    std::string why;
    m_file = OpenRegularStream(tipsPath, why);
    if (!m_file) {
        // A folder, pipe or device of that name is refused: it would never give a line.
        if (!IsNoSuchFile(why))
            LogRefusedFile(tipsPath, why);
        m_strTip = LoadStringUtf8(IsNoSuchFile(why) ? IDS_TIP_FILE_ABSENT : IDS_TIP_FILE_TROUBLE);
        return;
    }
    const std::string stamp = FileTimeStamp(fileno(m_file));
    if (stamp != m_profile.GetString(kSection, "TimeStamp", "")) {
        m_profile.WriteString(kSection, "TimeStamp", stamp);
        pos = 0;
    }
    if (pos < 0 || std::fseek(m_file, pos, SEEK_SET) != 0) {
        ShowMessageBox(LoadStringUtf8(IDS_TIP_FILE_TROUBLE));
        m_strTip.clear();
        return;
    }
    ReadNextTip(m_strTip);
}

CTipOfDay::~CTipOfDay()
{
    if (!m_file)
        return;
    m_profile.WriteInt(kSection, "FilePos", (int)Position());
    std::fclose(m_file);
}

long CTipOfDay::Position() const
{
    return m_file ? std::ftell(m_file) : 0;
}

void CTipOfDay::ReadNextTip(std::string& tip)
{
    if (!m_file)
        return;
    std::string line;
    // Going round once more than the file holds ends the search in a file without tips.
    int wraps = 0;
    for (;;) {
        if (!ReadLine(m_file, line)) {
            if (++wraps > 1) {
                tip = LoadStringUtf8(IDS_TIP_FILE_NO_TIPS);
                return;
            }
            std::clearerr(m_file);
            if (std::fseek(m_file, 0, SEEK_SET) != 0) {
                ShowMessageBox(LoadStringUtf8(IDS_TIP_FILE_TROUBLE));
                tip.clear();
                return;
            }
            continue;
        }
        if (Skipped(line))
            continue;
        tip = line;
        return;
    }
}

void CTipOfDay::StoreStartUp(bool showAtStartup)
{
    m_profile.WriteInt(kSection, "StartUp", showAtStartup ? 0 : 1);
}

std::string CTipOfDay::FileTimeStamp(int fd)
{
    // The file's birth time where the file system keeps one, else its change time: either
    // is new when the file is replaced.
    std::time_t t = 0;
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME | STATX_CTIME, &sx) == 0) {
        t = (sx.stx_mask & STATX_BTIME) ? (std::time_t)sx.stx_btime.tv_sec : (std::time_t)sx.stx_ctime.tv_sec;
    } else {
        struct stat st;
        if (::fstat(fd, &st) == 0)
            t = st.st_ctime;
    }
    // ctime's text is the same in every locale.
    char buf[64] = "";
    if (!::ctime_r(&t, buf))
        buf[0] = 0;
    std::string text = buf;
    while (!text.empty() && std::isspace((unsigned char)text.back()))
        text.pop_back();
    return text;
}

bool CommandLineSuppressesTip(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        std::string flag;
        if (arg.rfind("--", 0) == 0)
            flag = arg.substr(2);
        else if (!arg.empty() && (arg[0] == '-' || arg[0] == '/'))
            flag = arg.substr(1);
        else
            continue;
        if (EqualNoCase(flag, "Embedding") || EqualNoCase(flag, "Automation"))
            return true;
    }
    return false;
}
