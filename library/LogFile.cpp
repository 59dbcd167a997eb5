/*
 * Keeps text logs by path instead of by open handle. QvLogFile::Open only works out and checks
 * where the log belongs, without creating the file; each Write then opens it, adds its text and
 * closes it. The first write after an Open is the one that may truncate and add a header. The log
 * folder is read during Open, so it must be set beforehand, and nothing here locks.
 */
#include "library/LogFile.h"

#include "platform/Clock.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

std::string g_logDirectory;

int32_t Answer(int32_t* result, int32_t value)
{
    if (result)
        *result = value;
    return value;
}

} // namespace

void SetLogDirectory(const char* folder)
{
    // The folder is kept either empty or ending in '/', because Open joins the name straight onto
    // it: "logs\run" becomes "logs/run/".
    g_logDirectory.clear();
    if (folder && *folder) {
        g_logDirectory = folder;
        for (char& c : g_logDirectory)
            if (c == '\\')
                c = '/';
        if (g_logDirectory.back() != '/')
            g_logDirectory.push_back('/');
    }
}

const char* GetLogDirectory()
{
    return g_logDirectory.empty() ? GetBaseDirectory() : g_logDirectory.c_str();
}

int32_t QvLogFile::Open(int32_t* result, const char* name, uint32_t flags)
{
    if (!name)
        return Answer(result, -1);
    std::string full;
    // Setting bit 0x20 folds ASCII capitals to small letters ('C', 0x43, becomes 'c', 0x63), so a
    // drive letter of either case counts as rooted.
    bool rooted = name[0] == '/' || name[0] == '\\' ||
                  (((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z') && name[1] == ':');
    if (rooted) {
        char absolute[kMaxPath];
        int32_t made;
        if (MakeAbsolutePath(&made, absolute, sizeof absolute, name) != 0)
            return Answer(result, -1);
        full = absolute;
    } else {
        full = std::string(GetLogDirectory()) + name;
        for (char& c : full)
            if (c == '\\')
                c = '/';
    }
    if (full.size() >= sizeof m_path)
        return Answer(result, -1);
    size_t cut = full.rfind('/');
    if (cut == std::string::npos)
        return Answer(result, -1);
    // For "/run.log" the cut is at 0 and the folder would be empty, so the root's own '/' is kept.
    std::string folder = ResolveDiscPath(full.substr(0, cut == 0 ? 1 : cut));
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Answer(result, -1);
    std::string path = ResolveDiscPath(full);
    // Checked again because resolving may change the length; equality is refused to leave room for
    // the final zero.
    if (path.size() >= sizeof m_path)
        return Answer(result, -1);
    std::memcpy(m_path, path.c_str(), path.size() + 1);
    m_flags = flags;
    m_open = 1;
    m_written = 0;
    return Answer(result, 0);
}

int32_t QvLogFile::Write(int32_t* result, const char* line)
{
    if (!m_open)
        return Answer(result, -1);
    bool first = m_written == 0;
    bool truncate = first && (m_flags & kLogCreate);
    std::FILE* file = std::fopen(m_path, truncate ? "wbe" : "abe");
    if (!file)
        return Answer(result, -1);
    // Marked only once the file has opened, so after a failed open the next write still truncates
    // and writes the header.
    m_written = 1;
    platform::LocalDateTime now = platform::LocalNow();
    if (first && (m_flags & kLogHeader)) {
        if (!(m_flags & kLogCreate))
            std::fputs("\n", file);
        std::fprintf(file, "LOG %s", (m_flags & kLogCreate) ? "CREATED" : "APPENDED");
        if (m_flags & kLogHeaderTime)
            std::fprintf(file, "  @ %02d:%02d:%02d", now.hour, now.minute, now.second);
        if (m_flags & kLogHeaderDate)
            std::fprintf(file, " %s%d-%02d-%d", (m_flags & kLogHeaderTime) ? " " : "  @ ", now.day, now.month,
                         now.year);
        std::fputs("\n\n", file);
    }
    if (m_flags & kLogLineDate)
        std::fprintf(file, "%02d-%02d-%d ", now.day, now.month, now.year);
    if (m_flags & kLogLineTime)
        std::fprintf(file, "%02d:%02d:%02d ", now.hour, now.minute, now.second);
    if (line)
        std::fputs(line, file);
    // Output is buffered, so a write error such as a full disk may show only when fclose flushes.
    bool ok = std::fclose(file) == 0;
    return Answer(result, ok ? 0 : -1);
}

int32_t QvLogFile::Close(int32_t* result)
{
    if (!m_open)
        return Answer(result, -1);
    // No file is held open between writes, so only the flag changes; Path still answers the old
    // path.
    m_open = 0;
    return Answer(result, 0);
}
