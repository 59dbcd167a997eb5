/*
 * Turns Windows-style path text into paths for the disc, and checks or matches names. A path is
 * made absolute against the one global base directory, and ResolveDiscPath then looks up the real
 * spelling of its components on disc. The name checks and the wildcard match work on text alone
 * and touch neither the disc nor the base directory.
 */
#include "library/FilePath.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The base directory: at most 259 characters, ending in '/' once set.
char g_baseDirectory[kMaxPath] = "";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool EqualNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (LowerAscii(*a) != LowerAscii(*b))
            return false;
    // True only when both texts ended together: "map" against "maps" stops with the terminator
    // facing 's'.
    return *a == *b;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

void SetBaseDirectory(const char* text)
{
    if (!text)
        return;
    size_t length = std::strlen(text);
    if (length >= kMaxPath)
        return;
    std::string stored(text, length);
    for (char& c : stored)
        if (c == '\\')
            c = '/';
    if (stored.empty() || stored.back() != '/')
        stored.push_back('/');
    // A text of 259 characters without a final separator has grown to 260 here and is refused,
    // which leaves the former base directory in place.
    if (stored.size() > kMaxPath - 1)
        return;
    std::memcpy(g_baseDirectory, stored.c_str(), stored.size() + 1);
}

const char* GetBaseDirectory()
{
    if (g_baseDirectory[0] == 0) {
        char program[kMaxPath];
        ssize_t n = ::readlink("/proc/self/exe", program, sizeof program - 1);
        if (n > 0) {
            program[n] = 0;
            char* slash = std::strrchr(program, '/');
            // Without a separator the base directory stays empty and is
            // derived again at the next call.
            if (slash) {
                // Cuts after the slash: "/opt/game/run" becomes "/opt/game/".
                slash[1] = 0;
                SetBaseDirectory(program);
            }
        }
    }
    return g_baseDirectory;
}

int32_t MakeAbsolutePath(int32_t* result, char* dest, size_t destSize, const char* path)
{
    int32_t dummy;
    if (!result)
        result = &dummy;
    *result = -1;
    if (!dest || destSize == 0)
        return *result;
    // Emptied before path is read, so path must not be the same buffer as dest.
    dest[0] = 0;

    std::string out;
    if (!path || !*path) {
        out = GetBaseDirectory();
    } else if (IsAsciiLetter(path[0]) && path[1] == ':' && IsSeparator(path[2])) {
        out = path + 2; // the drive is dropped: rooted at "/"
    } else if (IsSeparator(path[0]) && IsSeparator(path[1])) {
        out = path;
    } else if (IsSeparator(path[0])) {
        out = path;
    } else {
        // Also reached by a drive letter with no separator after it: "C:x" is appended to the base
        // directory as it stands.
        out = std::string(GetBaseDirectory()) + path;
    }
    for (char& c : out)
        if (c == '\\')
            c = '/';
    // A cut path would name another file: refuse it.
    if (out.size() + 1 > destSize || out.size() + 1 > kMaxPath)
        return *result;
    std::memcpy(dest, out.c_str(), out.size() + 1);
    *result = 0;
    return *result;
}

std::string ResolveDiscPath(const std::string& absolute)
{
    std::string path = absolute;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path.empty() || Exists(path))
        return path;

    // Walk component by component; where the exact name is absent, take the
    // first entry of the folder that matches without regard to case.
    std::string done;
    size_t pos = 0;
    if (path[0] == '/') {
        done = "/";
        pos = 1;
    }
    // Turns false for good at the first component without a match; the rest is then copied as
    // written without reading the disc.
    bool matching = true;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        std::string component = path.substr(pos, next - pos);
        bool last = next >= path.size();
        if (!component.empty()) {
            std::string candidate = done + component;
            // An exact name wins even if the rest of the path exists only under a folder spelled
            // differently; the walk does not go back. With "/data/Maps" on disc,
            // "/DATA/maps/new.txt" becomes "/data/Maps/new.txt".
            if (matching && !Exists(candidate)) {
                bool found = false;
                if (DIR* dir = ::opendir(done.empty() ? "." : done.c_str())) {
                    while (dirent* entry = ::readdir(dir)) {
                        if (EqualNoCase(entry->d_name, component.c_str())) {
                            candidate = done + entry->d_name;
                            found = true;
                            break;
                        }
                    }
                    ::closedir(dir);
                }
                if (!found)
                    matching = false; // nothing below a missing folder exists either
            }
            done = candidate;
        }
        if (last)
            break;
        // An empty component adds only its separator, so the two leading ones of a network path
        // survive.
        done.push_back('/');
        pos = next + 1;
    }
    return done;
}

std::string PathForDisplay(const char* path)
{
    std::string shown = path ? path : "";
    for (char& c : shown)
        if (c == '\\')
            c = '/';
    return shown;
}

bool IsPlainFileName(const char* name)
{
    if (!name || !*name)
        return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (const char* p = name; *p; ++p)
        if (IsSeparator(*p) || *p == ':')
            return false;
    return true;
}

bool IsContainedRelativePath(const char* path)
{
    if (!path || !*path || IsSeparator(path[0]) || std::strchr(path, ':'))
        return false;
    const char* start = path;
    for (const char* p = path;; ++p) {
        if (*p == 0 || IsSeparator(*p)) {
            // Compares a whole component: "a/../b" is refused, while "..." and "..x" have length 3
            // and pass.
            if (p - start == 2 && start[0] == '.' && start[1] == '.')
                return false;
            if (*p == 0)
                break;
            start = p + 1;
        }
    }
    return true;
}

bool MatchDiscPattern(const char* pattern, const char* name)
{
    // Iterative glob with one backtrack point for the last '*'.
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starP = ++pattern;
            starN = name;
        } else if (*pattern == '?' || (*pattern && LowerAscii(*pattern) == LowerAscii(*name))) {
            ++pattern;
            ++name;
        } else if (starP) {
            // After a mismatch the last '*' takes one more character and matching resumes behind
            // it. With "*.txt" and "a.b.txt" the first dot matches, 't' against 'b' fails, and the
            // retries go on until the second dot.
            pattern = starP;
            name = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so the rest of the pattern has to match nothing. A remaining ".*" is
    // accepted below as well, so "readme.*" finds "readme".
    while (*pattern == '*')
        ++pattern;
    // "*.*" also finds names without a dot, as on the original system.
    if (*pattern == '.' && pattern[1] == '*' && pattern[2] == 0)
        return true;
    return *pattern == 0;
}
