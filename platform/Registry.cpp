/*
 * Keeps a tree of registry keys in one text file and serves open, create, query, set and delete
 * calls on it. No tree outlives a call: an operation on keys or values takes the state's lock,
 * resolves its handle to a root and a path, loads and parses the file, works on that tree and, if
 * it changed something, saves it whole through a temporary file and a rename. Handles therefore
 * stand for names, not pointers, and live in a shared state beside the folder override, the log
 * hook and the reports already made. The internal helpers that touch this state expect the lock to
 * be held.
 */
#include "platform/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// RootIndex turns a root handle into an index for this table and for Tree::roots, so the order
// must match the handle values. Key lines in the file begin with these names, so renaming one
// would make its saved sections unreadable.
const char* const kRootNames[kRegistryRootCount] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};

// ParseFile compares the first line with this text exactly, so a changed header makes each file
// already saved count as damaged.
const char kHeader[] = "Deeps Registry 1";
// The names of temporary files and of damaged copies are built from this one.
const char kFileName[] = "registry.txt";

// An empty name stands for the key's default value. The data is raw bytes whatever the type, and a
// text normally includes its ending zero byte.
struct Value {
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

// Values and children keep the order in which they were added, which is also their order in the
// file. Names are unique without regard to ASCII case, because the code that adds one looks for it
// first.
struct Key {
    std::string name;
    std::vector<Value> values;
    // Each child is its own allocation, so a Key pointer stays valid while its parent's list
    // grows.
    std::vector<std::unique_ptr<Key>> children;
};

struct Tree {
    Key roots[kRegistryRootCount];
};

// An open key: its root and the names on its path, as they were given.
struct OpenKey {
    int root = 0;
    // Names are kept because the tree is loaded anew for each call. A handle whose key was deleted
    // stops resolving to a key, and works again if a key is created at the same path.
    std::vector<std::string> path;
};

// The registry's own state. It is never destroyed, so that objects
// destroyed at exit (the settings write their versions then) can still use
// the registry whatever the order in which statics go away.
struct State {
    // Guards the fields below. It is not recursive, so code that holds it must not call a public
    // function that takes it. Reports are made while it is held, so the log hook must not call
    // back into such functions either.
    std::mutex mutex;
    std::unordered_map<RegistryHandle, OpenKey> open;
    RegistryHandle nextHandle = 1;
    std::string folderOverride;
    void (*logHook)(const char*) = nullptr;
    // The path, size and modification time of the last damaged file reported. A file that changes
    // and is still damaged is reported again.
    std::string lastDamageReported;
    // Lines about files and folders the registry may not use, each reported
    // once a run (every setting's write would repeat them).
    std::set<std::string> reported;
    // Tells apart the temporary files of one process; the process id in their names tells apart
    // the processes.
    unsigned tempCounter = 0;
    bool writesFail = false;
};

// The first call creates the state, and the language makes that initialisation safe when several
// threads arrive at once.
State& S()
{
    static State* state = new State;
    return *state;
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only A to Z are folded, independent of the locale: "Volume" equals "VOLUME", while any other
// byte must match exactly.
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// The text passed to the hook is valid only during the call, so a hook that needs it later must
// copy it.
void Report(const std::string& line)
{
    if (S().logHook)
        S().logHook(line.c_str());
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

// The insertion succeeds only the first time this exact text is seen, so the same trouble with
// another path or error text is still reported.
void ReportOnce(const std::string& line)
{
    if (S().reported.insert(line).second)
        Report(line);
}

std::string ErrorText(int error)
{
    return std::strerror(error);
}

// Whether the permission bits let this process write the file: the owner's
// bits when it is the owner, else the group's or the others'. Read-only
// bits set by the file's owner are kept even by a process that could
// override them.
bool PermissionsAllowWriting(const struct stat& st)
{
    if (st.st_uid == geteuid())
        return (st.st_mode & S_IWUSR) != 0;
    if (st.st_gid == getegid())
        return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

// Answers null when there is no such child. The pointer belongs to the tree and dies with it.
Key* FindChild(Key& key, const std::string& name)
{
    for (auto& child : key.children)
        if (SameName(child->name, name))
            return child.get();
    return nullptr;
}

// The pointer leads into the vector itself, so adding or erasing a value of this key can make it
// stale.
Value* FindValue(Key& key, const std::string& name)
{
    for (auto& value : key.values)
        if (SameName(value.name, name))
            return &value;
    return nullptr;
}

// A backslash separates names on a path, and a control character could break the key line, where
// AppendKey writes names without escaping. Bytes from 0x80 up are accepted.
bool ValidKeyName(const std::string& name)
{
    if (name.empty() || name.size() > kRegistryMaxKeyNameLength)
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == '\\' || c == 0x7f)
            return false;
    return true;
}

// Splits "a\b\c" into names; empty or null gives no names. Fails on an
// empty or invalid name.
bool SplitPath(const char* text, std::vector<std::string>& out)
{
    out.clear();
    if (!text || !*text)
        return true;
    std::string current;
    for (const char* p = text;; ++p) {
        // The end of the text closes the last name just as a backslash does. "a\b" gives two
        // names, while a leading, trailing or doubled backslash leaves an empty name and fails the
        // whole path.
        if (*p == '\\' || *p == 0) {
            if (!ValidKeyName(current))
                return false;
            out.push_back(current);
            current.clear();
            if (*p == 0)
                break;
        } else {
            current += *p;
            if (current.size() > kRegistryMaxKeyNameLength)
                return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- the folder

std::string WithSlash(std::string folder)
{
    // An empty folder stays empty; adding the slash would turn it into the root folder.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// The first source that is set wins. The override and DEEPS_CONFIG_DIR name the folder itself,
// while the others get a subfolder: XDG_CONFIG_HOME=/x gives "/x/deeps/" and HOME=/h gives
// "/h/.config/deeps/". The result ends in a slash, so callers append file names directly. The
// caller holds the lock, since the override is shared.
std::string FolderLocked()
{
    if (!S().folderOverride.empty())
        return WithSlash(S().folderOverride);
    const char* own = std::getenv("DEEPS_CONFIG_DIR");
    if (own && *own)
        return WithSlash(own);
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative path here is ignored, as the XDG base directory convention asks.
    if (xdg && *xdg == '/')
        return WithSlash(xdg) + "deeps/";
    const char* home = std::getenv("HOME");
    std::string homeText;
    if (home && *home) {
        homeText = home;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        homeText = pw->pw_dir;
    } else {
        homeText = "/tmp";
    }
    return WithSlash(homeText) + ".config/deeps/";
}

bool MakeFolders(const std::string& folder)
{
    // Creates each missing folder on the path, as mkdir -p does.
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        // The path is cut at each slash and at its end, so "/a/b/" tries "/a", then "/a/b", then
        // "/a/b/". A parent is thus made before its child.
        if (pos != folder.size() && folder[pos] != '/')
            continue;
        std::string part = folder.substr(0, pos);
        if (part.empty())
            continue;
        // An existing name is no error at this point. New folders are open to their owner only.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    // mkdir also answers EEXIST for a plain file of that name, so the last word is whether the
    // full path is a folder.
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ------------------------------------------------------------------ parsing

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a quoted, escaped text starting at line[pos] (the opening quote);
// leaves pos after the closing quote.
bool ParseQuoted(const std::string& line, size_t& pos, std::string& out, size_t maxLength)
{
    out.clear();
    if (pos >= line.size() || line[pos] != '"')
        return false;
    ++pos;
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == '"')
            return true;
        // AppendQuoted escapes control characters, so a raw one means the line was not written by
        // it and is refused.
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
        if (c == '\\') {
            if (pos >= line.size())
                return false;
            char e = line[pos++];
            if (e == '\\' || e == '"') {
                c = e;
            } else if (e == 'x') {
                // An escape has exactly two hex digits, so "\x412" reads as 'A' followed by '2'.
                if (pos + 2 > line.size())
                    return false;
                int hi = HexDigit(line[pos]);
                int lo = HexDigit(line[pos + 1]);
                if (hi < 0 || lo < 0)
                    return false;
                c = static_cast<char>(hi * 16 + lo);
                pos += 2;
            } else {
                return false;
            }
        }
        // The limit counts decoded bytes: "\x41" takes four characters in the line but counts as
        // one.
        if (out.size() >= maxLength)
            return false;
        out += c;
    }
    // The line ended before a closing quote.
    return false;
}

bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& out)
{
    out.clear();
    if (text.empty())
        return true;
    // "aa,bb,cc": 2 digits per byte, one comma between bytes.
    if ((text.size() + 1) % 3 != 0)
        return false;
    // "0a,ff" has 5 characters, giving (5 + 1) / 3 = 2 bytes. "0a," has 3 and already failed the
    // remainder test above, so a trailing comma is not accepted.
    size_t count = (text.size() + 1) / 3;
    // Checked before the reserve, so an overlong line does not cause a large allocation for the
    // bytes.
    if (count > kRegistryMaxValueSize)
        return false;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        size_t at = i * 3;
        int hi = HexDigit(text[at]);
        int lo = HexDigit(text[at + 1]);
        if (hi < 0 || lo < 0)
            return false;
        if (i + 1 < count && text[at + 2] != ',')
            return false;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

bool ParseHexNumber(const std::string& text, uint32_t& out)
{
    // Eight hex digits fill 32 bits exactly, so the sum below cannot overflow.
    if (text.empty() || text.size() > 8)
        return false;
    uint32_t v = 0;
    for (char c : text) {
        int d = HexDigit(c);
        if (d < 0)
            return false;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    out = v;
    return true;
}

// Adds the ending zero that the quoted form leaves out, and counts it against the size limit. A
// zero inside the text is refused; AppendValue writes such data as hex bytes instead.
bool TextToValueData(const std::string& text, std::vector<uint8_t>& data)
{
    if (text.find('\0') != std::string::npos || text.size() + 1 > kRegistryMaxValueSize)
        return false;
    data.assign(text.begin(), text.end());
    data.push_back(0);
    return true;
}

// The line must not be empty, as its first character is read at once; ParseFile skips empty lines
// before calling. What follows the '=' selects the type by its prefix, and an unknown prefix
// fails. On failure the value may be half filled, so the caller has to discard it.
bool ParseValueLine(const std::string& line, Value& value)
{
    size_t pos = 0;
    if (line[0] == '@') {
        value.name.clear();
        pos = 1;
    } else {
        if (!ParseQuoted(line, pos, value.name, kRegistryMaxValueNameLength))
            return false;
        if (value.name.empty())
            return false; // the default value is written as @
    }
    if (pos >= line.size() || line[pos] != '=')
        return false;
    ++pos;
    std::string rest = line.substr(pos);
    if (!rest.empty() && rest[0] == '"') {
        std::string text;
        size_t at = 0;
        // The quoted text must reach the end of the line; anything after the closing quote makes
        // the line invalid instead of being ignored.
        if (!ParseQuoted(rest, at, text, kRegistryMaxValueSize) || at != rest.size())
            return false;
        value.type = kRegistryTypeText;
        return TextToValueData(text, value.data);
    }
    if (rest.compare(0, 7, "expand:") == 0) {
        std::string text;
        size_t at = 7;
        if (!ParseQuoted(rest, at, text, kRegistryMaxValueSize) || at != rest.size())
            return false;
        value.type = kRegistryTypeExpandText;
        return TextToValueData(text, value.data);
    }
    if (rest.compare(0, 6, "dword:") == 0) {
        std::string digits = rest.substr(6);
        uint32_t v = 0;
        // ParseHexNumber would take fewer digits, but this form always has eight, so a shortened
        // number is treated as damage.
        if (digits.size() != 8 || !ParseHexNumber(digits, v))
            return false;
        value.type = kRegistryTypeDword;
        // The lowest byte goes first: dword:0000012c, which is 300, is stored as 2c 01 00 00.
        // AppendValue joins the bytes in the same order.
        value.data = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
        return true;
    }
    if (rest.compare(0, 4, "hex:") == 0) {
        value.type = kRegistryTypeBinary;
        return ParseHexBytes(rest.substr(4), value.data);
    }
    if (rest.compare(0, 4, "hex(") == 0) {
        // In "hex(7):61,00" the bracket closes at index 5, the type is the text from index 4 up to
        // it, and the bytes start at close + 2 = 7.
        size_t close = rest.find(')', 4);
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return false;
        if (!ParseHexNumber(rest.substr(4, close - 4), value.type))
            return false;
        return ParseHexBytes(rest.substr(close + 2), value.data);
    }
    return false;
}

// Parses the whole file. A file that does not start with the header is no
// registry: false, the tree left empty and badLine 1. Otherwise every line
// that can be read is kept and each one that cannot is dropped, its number
// added to dropped: a value line that does not parse, a key line that does
// not name a key, and the value lines below such a key (they belong to no
// key that can be named). One damaged line costs only what it held.
bool ParseFile(const std::string& text, Tree& tree, int& badLine, std::vector<int>& dropped)
{
    badLine = 0;
    dropped.clear();
    // The key that receives value lines. It is null before the first key line and below a key line
    // that was dropped.
    Key* current = nullptr;
    bool headerSeen = false;
    size_t pos = 0;
    int lineNumber = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line may lack its newline; pos then moves past the end of the text and the loop
        // stops.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        // Files saved with CR LF line ends are read too.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // An editor may start the file with a UTF-8 byte-order mark.
        if (lineNumber == 1 && line.compare(0, 3, "\xef\xbb\xbf") == 0)
            line.erase(0, 3);
        if (!headerSeen) {
            // The header has to be the very first line. Even a blank line or a comment above it
            // makes the whole file count as no registry.
            if (line != kHeader) {
                tree = Tree();
                badLine = lineNumber;
                return false;
            }
            headerSeen = true;
            continue;
        }
        // A raw zero byte is never part of the format (texts escape it).
        if (line.find('\0') != std::string::npos) {
            // A key line's values would otherwise go to the key above it.
            if (line[0] == '[')
                current = nullptr;
            dropped.push_back(lineNumber);
            continue;
        }
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // Cleared before the line is judged, so that values below a bad key line are dropped
            // rather than added to the key above it.
            current = nullptr;
            if (line.back() != ']' || line.size() < 3) {
                dropped.push_back(lineNumber);
                continue;
            }
            std::string path = line.substr(1, line.size() - 2);
            // Without a backslash the whole path is the root's name, and the line then selects the
            // root key itself.
            std::string rootName = path.substr(0, path.find('\\'));
            int root = -1;
            for (int i = 0; i < kRegistryRootCount; ++i)
                if (SameName(rootName, kRootNames[i]))
                    root = i;
            std::vector<std::string> names;
            bool ok = root >= 0;
            // The + 1 steps over the backslash after the root. A root followed by a backslash and
            // nothing else gives no names, which SplitPath accepts, so the emptiness is tested
            // here.
            if (ok && rootName.size() < path.size())
                ok = SplitPath(path.c_str() + rootName.size() + 1, names) && !names.empty();
            if (!ok) {
                dropped.push_back(lineNumber);
                continue;
            }
            // All names have been checked by now, so a bad line leaves no half-made path in the
            // tree. Missing parents are created on the way, and a second section for the same key
            // adds to the first.
            current = &tree.roots[root];
            for (const auto& name : names) {
                Key* child = FindChild(*current, name);
                if (!child) {
                    current->children.push_back(std::make_unique<Key>());
                    child = current->children.back().get();
                    child->name = name;
                }
                current = child;
            }
            continue;
        }
        Value value;
        if (!current || !ParseValueLine(line, value)) {
            dropped.push_back(lineNumber);
            continue;
        }
        // When a name occurs twice in one key the later line wins, including its spelling, but it
        // keeps the earlier one's position.
        if (Value* old = FindValue(*current, value.name))
            *old = std::move(value);
        else
            current->values.push_back(std::move(value));
    }
    if (!headerSeen && !text.empty()) {
        badLine = 1;
        return false;
    }
    // An empty file also ends here: it gives an empty registry and is not treated as damaged.
    return true;
}

// "5", "5, 9" or "5, 9, 12 and 4 more": the dropped lines of a report.
std::string LineList(const std::vector<int>& lines)
{
    // With 14 dropped lines the first ten numbers are listed, followed by " and 4 more".
    constexpr size_t kShown = 10;
    std::string list;
    for (size_t i = 0; i < lines.size() && i < kShown; ++i)
        list += (i ? ", " : "") + std::to_string(lines[i]);
    if (lines.size() > kShown)
        list += " and " + std::to_string(lines.size() - kShown) + " more";
    return list;
}

// ------------------------------------------------------------------ writing

void AppendQuoted(std::string& out, const char* data, size_t size)
{
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < size; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Tells whether the quoted form would keep the data exactly. Reading adds one zero at the end, so
// data that lacks it, or that has a zero inside, would come back changed and must be written as
// hex.
bool IsPlainText(const Value& value)
{
    if (value.type != kRegistryTypeText && value.type != kRegistryTypeExpandText)
        return false;
    if (value.data.empty() || value.data.back() != 0)
        return false;
    for (size_t i = 0; i + 1 < value.data.size(); ++i)
        if (value.data[i] == 0)
            return false;
    return true;
}

// Picks the most readable form that ParseValueLine turns back into the same type and bytes. Data
// that does not suit its type, such as a three-byte dword, falls through to hex(type) and so
// survives a load and save unchanged.
void AppendValue(std::string& out, const Value& value)
{
    static const char kHex[] = "0123456789abcdef";
    if (value.name.empty())
        out += '@';
    else
        AppendQuoted(out, value.name.data(), value.name.size());
    out += '=';
    if (IsPlainText(value)) {
        if (value.type == kRegistryTypeExpandText)
            out += "expand:";
        // The ending zero is left out here, and TextToValueData puts it back.
        AppendQuoted(out, reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1);
    } else if (value.type == kRegistryTypeDword && value.data.size() == 4) {
        uint32_t v = uint32_t(value.data[0]) | (uint32_t(value.data[1]) << 8) |
            (uint32_t(value.data[2]) << 16) | (uint32_t(value.data[3]) << 24);
        char text[16];
        std::snprintf(text, sizeof text, "dword:%08x", v);
        out += text;
    } else {
        if (value.type == kRegistryTypeBinary) {
            out += "hex:";
        } else {
            char text[24];
            std::snprintf(text, sizeof text, "hex(%x):", value.type);
            out += text;
        }
        for (size_t i = 0; i < value.data.size(); ++i) {
            if (i)
                out += ',';
            out += kHex[value.data[i] >> 4];
            out += kHex[value.data[i] & 15];
        }
    }
    out += '\n';
}

// A key without values still gets its section, as it would otherwise be gone at the next load;
// only a root without values is left out. A parent is written before its children.
void AppendKey(std::string& out, const Key& key, const std::string& path, bool isRoot)
{
    if (!isRoot || !key.values.empty()) {
        out += '\n';
        out += '[';
        out += path;
        out += "]\n";
        for (const auto& value : key.values)
            AppendValue(out, value);
    }
    for (const auto& child : key.children)
        AppendKey(out, *child, path + "\\" + child->name, false);
}

// The comment lines are written afresh. Those a user added to the file are lost at the next save,
// because ParseFile does not store them.
std::string FormatFile(const Tree& tree)
{
    std::string out = kHeader;
    out += "\n; The game's settings, one section per registry key. A file that does not\n"
           "; read as this format is taken as an empty registry.\n";
    for (int i = 0; i < kRegistryRootCount; ++i)
        AppendKey(out, tree.roots[i], kRootNames[i], true);
    return out;
}

// write may accept only part of the text, so the loop goes on from where it stopped. A signal
// leads to another try, and an answer of 0 counts as failure, so the loop cannot spin.
bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// --------------------------------------------------------------- file access

struct Loaded {
    Tree tree;
    bool damaged = false;    // the file did not parse: it is kept aside before the next write
    bool unusable = false;   // the path is not a regular file: never written, renamed or replaced
    bool exists = false;     // a regular file was there
    struct stat st {};       // its status when it was read
};

// The one line for a path that holds something other than a regular file,
// whether a read or a write meets it first.
std::string NotAFileLine(const std::string& path)
{
    return "Registry file " + path + " is not a regular file; it is read as empty and never written, and "
        "the settings are kept for this run only";
}

void Load(Loaded& loaded)
{
    const std::string path = FolderLocked() + kFileName;
    // Only a regular file is read: a FIFO would block the open, a folder or
    // device is no settings file, and a link would be replaced by the next
    // write. The open neither follows a link nor waits, in case the path
    // changes between the look and the open.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        // A missing file or folder is normal before the first save and is not reported.
        if (errno != ENOENT && errno != ENOTDIR)
            ReportOnce("Registry file " + path + " cannot be read (" + ErrorText(errno) +
                "); the settings are kept for this run only");
        return; // no file: an empty registry
    }
    int fd = S_ISREG(st.st_mode) ? open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK) : -1;
    // The descriptor is examined again because the path may have come to name something else since
    // lstat. Setting the mode to 0 sends such a case into the branch for paths that are not
    // regular files.
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        fd = -1;
        st.st_mode = 0;
    }
    if (!S_ISREG(st.st_mode)) {
        loaded.unusable = true;
        ReportOnce(NotAFileLine(path));
        return;
    }
    if (fd < 0) {
        loaded.unusable = true;
        ReportOnce("Registry file " + path + " cannot be opened (" + ErrorText(errno) +
            "); the settings are kept for this run only");
        return;
    }
    loaded.exists = true;
    loaded.st = st;
    std::string text;
    // The size is tested before reading and again while reading, since the file may grow in
    // between.
    bool ok = static_cast<uint64_t>(st.st_size) <= kRegistryMaxFileSize;
    if (ok) {
        char buffer[8192];
        for (;;) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
            if (text.size() > kRegistryMaxFileSize) {
                ok = false;
                break;
            }
        }
    }
    close(fd);
    int badLine = 0;
    std::vector<int> dropped;
    // Three outcomes follow: a clean parse returns at once, a parse with dropped lines keeps its
    // tree but is marked damaged, and a failed read or parse gives an empty tree that is marked
    // damaged too.
    const bool parsed = ok && ParseFile(text, loaded.tree, badLine, dropped);
    if (parsed && dropped.empty())
        return;
    if (!parsed)
        loaded.tree = Tree();
    // Kept aside before the next write replaces it, as the dropped lines
    // are not written again.
    loaded.damaged = true;
    // One report per damaged file, not one per operation.
    std::string identity = path + ":" + std::to_string(st.st_size) + ":" +
        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    if (identity != S().lastDamageReported) {
        S().lastDamageReported = identity;
        if (parsed)
            Report("Registry file " + path + " is damaged: line" + (dropped.size() > 1 ? "s " : " ") +
                LineList(dropped) + " cannot be read and " + (dropped.size() > 1 ? "are" : "is") +
                " dropped; every other value is kept");
        else if (!ok)
            Report("Registry file " + path + " cannot be read whole; reading it as empty");
        else
            Report("Registry file " + path + " is damaged (line " + std::to_string(badLine) +
                "): it is not a registry file; reading it as empty");
    }
}

// Gives the damaged file a second name that no earlier copy has
// ("registry.txt.damaged", then ".damaged.1", ".damaged.2"...), so that the
// rename of the new file over it keeps every damaged copy. Never replaces
// an existing name. The new name, or "" when none could be made.
std::string KeepDamagedCopy(const std::string& path)
{
    // The first try has no number. Both link and the rename below fail if the name is taken, so an
    // earlier copy is not overwritten even if another process picks the same name at that moment.
    for (unsigned n = 0; n < 10000; ++n) {
        const std::string name = path + ".damaged" + (n ? "." + std::to_string(n) : std::string());
        // A hard link leaves the original name in place, so the registry file does not go missing
        // before Save renames the new one over it.
        if (link(path.c_str(), name.c_str()) == 0)
            return name;
        if (errno == EEXIST)
            continue;
        // A file system without links: a rename that refuses to replace.
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
            return name;
        if (errno != EEXIST)
            return std::string();
    }
    return std::string();
}

// Writes the tree to a temporary file and renames it over the registry file, so a reader finds
// either the old content or the whole new one. Pass what Load filled in under the same hold of the
// lock, because its flags and status decide whether the file may be replaced. When this fails the
// change is lost with the caller's tree, and the next call reads what is on disk.
int32_t Save(const Loaded& loaded)
{
    const std::string folder = FolderLocked();
    if (S().writesFail)
        return kRegistryWriteFault;
    const std::string path = folder + kFileName;
    if (loaded.unusable) {
        ReportOnce(NotAFileLine(path));
        return kRegistryWriteFault;
    }
    if (!MakeFolders(folder)) {
        ReportOnce("Registry folder " + folder + " cannot be made (" + ErrorText(errno) +
            "); the settings are kept for this run only");
        return kRegistryWriteFault;
    }
    // The protection the file's owner gave it holds: a read-only file is
    // not replaced by a writable one.
    if (loaded.exists && !PermissionsAllowWriting(loaded.st)) {
        ReportOnce("Registry file " + path + " is read-only; the settings are kept for this run only");
        return kRegistryWriteFault;
    }
    const std::string text = FormatFile(loaded.tree);
    // A file the next read would refuse as too large is not written.
    if (text.size() > kRegistryMaxFileSize) {
        ReportOnce("Registry file " + path + " would grow past its size limit; the change is not written");
        return kRegistryWriteFault;
    }
    // A name looks like "registry.txt.tmp4711.1", a form that RegistryRemoveStaleTemporaryFiles
    // relies on. The file lies in the same folder as its target, because a rename cannot cross
    // file systems.
    const std::string temp = path + ".tmp" + std::to_string(getpid()) + "." +
        std::to_string(++S().tempCounter);
    // O_EXCL refuses a name that already exists, so nobody else's file is overwritten.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        ReportOnce("Registry folder " + folder + " is not writable (" + ErrorText(errno) +
            "); the settings are kept for this run only");
        return kRegistryWriteFault;
    }
    bool ok = WriteAll(fd, text);
    // The new file keeps the old one's permissions.
    if (ok && loaded.exists)
        fchmod(fd, loaded.st.st_mode & 07777);
    // The content has to reach the disk before the rename; otherwise a power failure could leave
    // the final name on an incomplete file.
    ok = ok && fsync(fd) == 0;
    // Saved now because close and unlink may change errno before the report is built.
    const int writeError = errno;
    // close stands first in the expression so that it runs after a failed write as well, and the
    // descriptor is not leaked.
    ok = (close(fd) == 0) && ok;
    if (!ok) {
        unlink(temp.c_str());
        ReportOnce("Registry file " + temp + " cannot be written (" + ErrorText(writeError) +
            "); the settings are kept for this run only");
        return kRegistryWriteFault;
    }
    // Done only once the new file is complete, so a failed write leaves the damaged file as it was
    // and makes no copy.
    if (loaded.damaged && loaded.exists) {
        const std::string kept = KeepDamagedCopy(path);
        if (kept.empty()) {
            unlink(temp.c_str());
            ReportOnce("Registry file " + path + " is damaged and no copy of it can be kept; it is not "
                "replaced, and the settings are kept for this run only");
            return kRegistryWriteFault;
        }
        Report("Registry file " + path + " was damaged; it is kept as " + kept);
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        ReportOnce("Registry file " + path + " cannot be replaced (" + ErrorText(error) +
            "); the settings are kept for this run only");
        return kRegistryWriteFault;
    }
    // The rename is a change to the folder, and syncing the folder stores it. The file has already
    // been replaced, so a failure here does not alter the answer.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return kRegistryOk;
}

// Root handles form one unbroken range starting at kRegistryClassesRoot. They are constants and
// are never entered in the table of open handles.
int RootIndex(RegistryHandle handle)
{
    if (handle >= kRegistryClassesRoot && handle < kRegistryClassesRoot + kRegistryRootCount)
        return static_cast<int>(handle - kRegistryClassesRoot);
    return -1;
}

// The key a handle names, without the tree.
bool Resolve(RegistryHandle handle, OpenKey& out)
{
    int root = RootIndex(handle);
    if (root >= 0) {
        out.root = root;
        out.path.clear();
        return true;
    }
    auto it = S().open.find(handle);
    if (it == S().open.end())
        return false;
    // A copy, because callers extend the path with the names of a subkey.
    out = it->second;
    return true;
}

// An empty path gives the root itself; null means that some name on the path is missing.
Key* Find(Tree& tree, const OpenKey& key)
{
    Key* current = &tree.roots[key.root];
    for (const auto& name : key.path) {
        current = FindChild(*current, name);
        if (!current)
            return nullptr;
    }
    return current;
}

// For the value operations: loads the tree and finds the key an open handle
// names. kRegistryOk with `node` set, kRegistryInvalidHandle, or
// kRegistryKeyDeleted when the key went away after it was opened. The caller
// holds the state's lock.
int32_t LoadHandleKey(RegistryHandle handle, Loaded& loaded, Key*& node)
{
    OpenKey open;
    if (!Resolve(handle, open))
        return kRegistryInvalidHandle;
    Load(loaded);
    node = Find(loaded.tree, open);
    return node ? kRegistryOk : kRegistryKeyDeleted;
}

// Skips 0, which callers receive on failure, the range of the root handles, and numbers still
// open, which matter once the counter wraps round.
RegistryHandle NewHandle(OpenKey key)
{
    while (S().nextHandle == 0 || RootIndex(S().nextHandle) >= 0 || S().open.count(S().nextHandle))
        ++S().nextHandle;
    RegistryHandle handle = S().nextHandle++;
    S().open.emplace(handle, std::move(key));
    return handle;
}

// Null is accepted and means the default value, like an empty name.
bool ValidValueName(const char* name)
{
    return !name || std::strlen(name) <= kRegistryMaxValueNameLength;
}

} // namespace

const char* RegistryRootName(int index)
{
    return (index >= 0 && index < kRegistryRootCount) ? kRootNames[index] : "";
}

// A null or empty subKey gives a further handle to the parent key itself. The result is 0 on each
// failure, once the pointer to it is known not to be null.
int32_t RegistryOpen(RegistryHandle parent, const char* subKey, RegistryHandle* result)
{
    if (!result)
        return kRegistryInvalidParameter;
    *result = 0;
    std::lock_guard<std::mutex> lock(S().mutex);
    OpenKey key;
    if (!Resolve(parent, key))
        return kRegistryInvalidHandle;
    std::vector<std::string> names;
    if (!SplitPath(subKey, names))
        return kRegistryInvalidParameter;
    key.path.insert(key.path.end(), names.begin(), names.end());
    Loaded loaded;
    Load(loaded);
    // The parent is not looked up separately, so a parent deleted meanwhile also answers
    // kRegistryNotFound here, unlike in RegistryCreate.
    if (!Find(loaded.tree, key))
        return kRegistryNotFound;
    *result = NewHandle(std::move(key));
    return kRegistryOk;
}

// Opens the key, first making each missing key on the path: with "a\b" and neither present, both
// are created. If all exist, nothing is written.
int32_t RegistryCreate(RegistryHandle parent, const char* subKey, bool isVolatile,
    RegistryHandle* result)
{
    if (!result)
        return kRegistryInvalidParameter;
    *result = 0;
    // Keys are kept in the file, so a key that is not meant to last is refused rather than saved.
    if (isVolatile)
        return kRegistryNotSupported;
    std::lock_guard<std::mutex> lock(S().mutex);
    OpenKey key;
    if (!Resolve(parent, key))
        return kRegistryInvalidHandle;
    std::vector<std::string> names;
    if (!SplitPath(subKey, names))
        return kRegistryInvalidParameter;
    Loaded loaded;
    Load(loaded);
    Key* current = Find(loaded.tree, key);
    if (!current)
        return kRegistryKeyDeleted;
    bool changed = false;
    for (const auto& name : names) {
        Key* child = FindChild(*current, name);
        if (!child) {
            current->children.push_back(std::make_unique<Key>());
            child = current->children.back().get();
            child->name = name;
            changed = true;
        }
        current = child;
    }
    if (changed) {
        // Saved before a handle is made, so a failed write does not hand out a handle to a key
        // that is not in the file.
        int32_t rc = Save(loaded);
        if (rc != kRegistryOk)
            return rc;
    }
    key.path.insert(key.path.end(), names.begin(), names.end());
    *result = NewHandle(std::move(key));
    return kRegistryOk;
}

// Closing a root succeeds and does nothing. That test reads no shared state, so it comes before
// the lock.
int32_t RegistryClose(RegistryHandle key)
{
    if (RootIndex(key) >= 0)
        return kRegistryOk;
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().open.erase(key) ? kRegistryOk : kRegistryInvalidHandle;
}

// With data null it reports only the type and the size, and each of those pointers may be null as
// well. With data given, size holds the buffer's capacity on entry and the stored size on return.
// A 4-byte buffer for 10 stored bytes gets kRegistryMoreData with size set to 10 and nothing
// copied, though the type is already set.
int32_t RegistryQueryValue(RegistryHandle key, const char* name, uint32_t* type, void* data,
    uint32_t* size)
{
    if (!ValidValueName(name) || (data && !size))
        return kRegistryInvalidParameter;
    std::lock_guard<std::mutex> lock(S().mutex);
    Loaded loaded;
    Key* node = nullptr;
    if (int32_t answer = LoadHandleKey(key, loaded, node); answer != kRegistryOk)
        return answer;
    Value* value = FindValue(*node, name ? name : "");
    if (!value)
        return kRegistryNotFound;
    if (type)
        *type = value->type;
    const uint32_t stored = static_cast<uint32_t>(value->data.size());
    if (data) {
        if (*size < stored) {
            *size = stored;
            return kRegistryMoreData;
        }
        if (stored)
            std::memcpy(data, value->data.data(), stored);
    }
    if (size)
        *size = stored;
    return kRegistryOk;
}

// Stores the bytes as given, without checking that they suit the type or adding a zero to a text.
// Null data is allowed only with size 0 and stores an empty value. The file is rewritten even when
// the value did not change.
int32_t RegistrySetValue(RegistryHandle key, const char* name, uint32_t type, const void* data,
    uint32_t size)
{
    if (!ValidValueName(name) || (!data && size) || size > kRegistryMaxValueSize)
        return kRegistryInvalidParameter;
    std::lock_guard<std::mutex> lock(S().mutex);
    Loaded loaded;
    Key* node = nullptr;
    if (int32_t answer = LoadHandleKey(key, loaded, node); answer != kRegistryOk)
        return answer;
    Value value;
    value.name = name ? name : "";
    value.type = type;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    value.data.assign(bytes, bytes + size);
    if (Value* old = FindValue(*node, value.name)) {
        value.name = old->name; // keep the case it was created with
        *old = std::move(value);
    } else {
        node->values.push_back(std::move(value));
    }
    return Save(loaded);
}

// A null or empty name deletes the default value. The file is written only if the value was there.
int32_t RegistryDeleteValue(RegistryHandle key, const char* name)
{
    if (!ValidValueName(name))
        return kRegistryInvalidParameter;
    std::lock_guard<std::mutex> lock(S().mutex);
    Loaded loaded;
    Key* node = nullptr;
    if (int32_t answer = LoadHandleKey(key, loaded, node); answer != kRegistryOk)
        return answer;
    const std::string wanted = name ? name : "";
    for (auto it = node->values.begin(); it != node->values.end(); ++it) {
        if (SameName(it->name, wanted)) {
            node->values.erase(it);
            // Returning at once is needed, as the erase invalidates the iterator, and enough, as
            // names are unique within a key.
            return Save(loaded);
        }
    }
    return kRegistryNotFound;
}

// Removes the key together with everything below it. A subkey name is required, so a handle's own
// key, and thus a root, cannot be deleted through an empty path. Handles open on the removed keys
// stay in the table and answer kRegistryKeyDeleted to value operations.
int32_t RegistryDeleteKey(RegistryHandle parent, const char* subKey)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    OpenKey open;
    if (!Resolve(parent, open))
        return kRegistryInvalidHandle;
    std::vector<std::string> names;
    if (!SplitPath(subKey, names) || names.empty())
        return kRegistryInvalidParameter;
    Loaded loaded;
    Load(loaded);
    // All names but the last lead to the parent, and the last is looked up among its children: for
    // "a\b" the path gains "a" and "b" is removed from it.
    open.path.insert(open.path.end(), names.begin(), names.end() - 1);
    Key* node = Find(loaded.tree, open);
    if (!node)
        return kRegistryNotFound;
    for (auto it = node->children.begin(); it != node->children.end(); ++it) {
        if (SameName((*it)->name, names.back())) {
            node->children.erase(it);
            return Save(loaded);
        }
    }
    return kRegistryNotFound;
}

std::string RegistryFolder()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return FolderLocked();
}

// Takes the lock through RegistryFolder, so it must not be called with the lock held; internal
// code uses FolderLocked instead.
std::string RegistryFilePath()
{
    return RegistryFolder() + kFileName;
}

// An empty text ends the override. Open handles stay valid but refer to the same paths in the new
// folder's file from the next call on.
void SetRegistryFolderOverride(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().folderOverride = folder;
}

// While set, Save fails before it touches the disk; reading goes on as usual.
void SetRegistryWritesFail(bool fail)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().writesFail = fail;
}

// Deletes temporary files whose writing process is gone and answers how many it removed. A folder
// that cannot be opened counts as having none.
int RegistryRemoveStaleTemporaryFiles()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    const std::string folder = FolderLocked();
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    const std::string prefix = std::string(kFileName) + ".tmp";
    const pid_t self = getpid();
    int removed = 0;
    while (const struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // "<pid>.<n>", digits only, as Save names them.
        const std::string rest = name.substr(prefix.size());
        const size_t dot = rest.find('.');
        // For "registry.txt.tmp4711.2" the rest is "4711.2" and the dot is at 4. At most nine
        // digits are taken as the process id, so it fits a 32-bit number. Names of any other form
        // are not touched.
        if (dot == 0 || dot == std::string::npos || dot + 1 == rest.size() || dot > 9 ||
            rest.find_first_not_of("0123456789.") != std::string::npos || rest.find('.', dot + 1) != std::string::npos)
            continue;
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone shows that
        // it is gone; a refusal for lack of permission means it still runs.
        const long pid = std::strtol(rest.substr(0, dot).c_str(), nullptr, 10);
        // A write in progress is left alone: its process still runs.
        if (pid <= 0 || pid == long(self) || kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        const std::string path = folder + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (unlink(path.c_str()) == 0) {
            ++removed;
            Report("Registry file " + path + ", left by a write that was interrupted, is removed");
        }
    }
    closedir(dir);
    return removed;
}

// A null hook sends the reports back to the standard error stream.
void SetRegistryLogHook(void (*hook)(const char* line))
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().logHook = hook;
}

} // namespace platform
