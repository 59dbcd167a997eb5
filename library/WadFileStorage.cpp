/*
 * Presents a packed archive on disc as a read-only file storage. Opening one checks the header and
 * loads the directory once into a tree of folders and members; listings then walk that tree, and
 * opening a member finds its entry, reads it again from the file and stacks streams over the
 * archive's shared stream. Names and search patterns are both brought to lower case with
 * backslashes, so lookups ignore case. A listing keeps its state in the directory, so FindFirst
 * must come before FindNext, while opening a member uses a separate search. Pointers to folders,
 * entries and names last until the directory is cleared.
 */
#include "library/WadFileStorage.h"

#include "library/ByteStream.h"
#include "library/Log.h"
#include "library/Stream.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Lets a function report its code both through an optional pointer and as its return value in one
// statement.
int32_t Answer(int32_t* result, int32_t value)
{
    if (result)
        *result = value;
    return value;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// '/' becomes '\', ASCII letters are lowered.
void NormaliseName(std::string& name)
{
    for (char& c : name) {
        if (c == '/')
            c = '\\';
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
}

// Works in place on the name bytes the directory keeps; the length does not change, so offsets
// into the name stay right.
void NormaliseName(char* name)
{
    for (; *name; ++name) {
        if (*name == '/')
            *name = '\\';
        else if (*name >= 'A' && *name <= 'Z')
            *name = char(*name - 'A' + 'a');
    }
}

// A compressed member decodes to at most this many bytes per stored byte
// (zlib's limit is about 1,032; the LZ container's is lower), plus a little
// for the headers. A larger stated size is a damaged entry, and refusing it
// keeps a damaged archive from asking for gigabytes.
constexpr uint64_t kMaxExpansion = 1032;
constexpr uint64_t kExpansionSlack = 64;

struct EntryFields {
    uint32_t hash, nameOffset, nameLength, dataOffset, storedSize, flags, decodedSize;
};

// The reads follow the order on disc: seven 32-bit fields and 12 skipped bytes make 40. That must
// equal kWadEntrySize, or Load's running reader would drift off the entry boundaries.
EntryFields ReadEntry(ByteReader& in)
{
    EntryFields e;
    e.hash = in.U32();
    e.nameOffset = in.U32();
    e.nameLength = in.U32();
    e.dataOffset = in.U32();
    e.storedSize = in.U32();
    e.flags = in.U32();
    e.decodedSize = in.U32();
    in.Skip(12);
    return e;
}

// Null when the data range lies inside the file and a compressed member's
// decoded size is one its stored bytes can hold; else why not.
const char* DataProblem(const EntryFields& e, int32_t fileSize)
{
    // Added in 64 bits, so a huge offset plus a size cannot wrap round to a small sum that passes.
    if (uint64_t(e.dataOffset) + e.storedSize > uint64_t(fileSize))
        return "its data lie outside the file";
    // Only the low byte of the flags tells how the data are packed; OpenFile uses the same byte.
    uint8_t kind = uint8_t(e.flags);
    if (kind & (kWadFlagZlib | kWadFlagLz)) {
        // For example, 100 stored bytes allow at most 100 x 1032 + 64 = 103,264 decoded bytes. The
        // second limit keeps the size positive when OpenFile passes it on as a signed 32-bit
        // number.
        if (e.decodedSize > uint64_t(e.storedSize) * kMaxExpansion + kExpansionSlack || e.decodedSize > 0x7FFFFFFFu)
            return "its decoded size is more than its stored bytes can hold";
    }
    return nullptr;
}

// Records why a directory was refused, for the one log line of the open.
void Why(std::string* why, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Why(std::string* why, const char* format, ...)
{
    if (!why)
        return;
    char text[256];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 255 characters and still ends in a zero.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *why = text;
}

} // namespace

// Adds up the upper-cased bytes in groups of four, weighted 1, 2, 4 and 8; one to three bytes left
// over count once each. "abcde" gives 65 + 2 x 66 + 4 x 67 + 8 x 68 = 1009, plus 69 = 1078. The
// result is compared with the hashes stored in archives, so the formula cannot change without
// losing exact lookups.
uint32_t WadNameHash(const char* name, size_t length)
{
    auto upper = [](uint8_t b) -> int32_t {
        // Bytes count as signed inside a group: 0xE9 adds -23 times its weight, and the unsigned
        // sum wraps.
        int32_t v = int8_t(b);
        if (v >= 'a' && v <= 'z')
            v -= 'a' - 'A';
        return v;
    };
    uint32_t hash = 0;
    size_t groups = length / 4;
    auto bytes = reinterpret_cast<const uint8_t*>(name);
    for (size_t g = 0; g < groups; ++g) {
        const uint8_t* b = bytes + 4 * g;
        hash += uint32_t(upper(b[0]) + 2 * upper(b[1]) + 4 * upper(b[2]) + 8 * upper(b[3]));
    }
    // Left-over bytes count as unsigned, unlike those in the groups: here 0xE9 adds 233.
    for (size_t i = groups * 4; i < length; ++i)
        hash += uint32_t(uint8_t(upper(bytes[i])));
    return hash;
}

// ---- wildcards -----------------------------------------------------------

int32_t CompileWildcard(int32_t* result, QvCharStringList& list, const char* pattern)
{
    list.clear();
    if (!pattern || !*pattern)
        return Answer(result, 0);
    auto isWild = [](char c) { return c == '*' || c == '?'; };
    const char* p = pattern;
    if (!isWild(*p)) {
        const char* start = p;
        while (*p && !isWild(*p))
            ++p;
        list.emplace_back(start, size_t(p - start));
    }
    bool first = true;
    while (*p) {
        std::string segment(1, *p);
        bool star = *p == '*';
        ++p;
        // A star swallows the wildcards right after it, unless it is the first wildcard of the
        // pattern: "?*?b" becomes "?", "*b", while "a*?b" becomes "a", "*", "?b".
        if (star && !first)
            while (isWild(*p))
                ++p;
        first = false;
        const char* start = p;
        while (*p && !isWild(*p))
            ++p;
        segment.append(start, size_t(p - start));
        list.push_back(std::move(segment));
    }
    return Answer(result, 0);
}

// Walks the segments once from left to right, with pos as the first character not yet used. The
// comparison is case-sensitive, so the name and the pattern must both be normalised beforehand.
int32_t MatchWildcard(const QvCharStringList& list, const char* name)
{
    if (list.empty())
        return 1;
    if (!name)
        return 0;
    size_t length = std::strlen(name);
    size_t pos = 0;
    for (const std::string& segment : list) {
        char kind = segment[0];
        if (kind == '?') {
            if (pos >= length)
                return 0;
            ++pos;
            size_t literal = segment.size() - 1;
            if (length - pos < literal || std::memcmp(name + pos, segment.data() + 1, literal) != 0)
                return 0;
            pos += literal;
        } else if (kind == '*') {
            // A star takes the first place where its literal occurs and does not try a later one.
            // A bare star has an empty literal, which is found at once and leaves pos where it
            // was.
            const char* found = std::strstr(name + pos, segment.c_str() + 1);
            if (!found)
                return 0;
            pos = size_t(found - name) + segment.size() - 1;
        } else {
            if (length - pos < segment.size() || std::memcmp(name + pos, segment.data(), segment.size()) != 0)
                return 0;
            pos += segment.size();
        }
    }
    // When the last segment starts with a star, the rest of the name is not looked at, so "*.tx"
    // accepts "a.txt". Otherwise the name must be used up: "a?" refuses "abc".
    if (list.back()[0] == '*')
        return 1;
    return pos == length ? 1 : 0;
}

// ---- directory -----------------------------------------------------------

namespace {

// The most bytes of a version 0 or 1 name that are read: enough for any
// path a find record holds; a longer stored length only bounds the read.
constexpr size_t kMaxNameRead = kFindPathCapacity + 1;

// Notes the first reason an entry was left out, and counts them.
void Skip(QvWadDirectory::Skipped* skipped, uint32_t entry, const char* why)
{
    if (!skipped)
        return;
    if (skipped->count++ == 0) {
        skipped->firstEntry = entry;
        skipped->firstWhy = why;
    }
}

// Reads the names of versions 0 and 1, which lie each at its own offset,
// through one window of the file: names stored one after another cost one
// read per window instead of a seek and a read each.
class NameWindow {
public:
    explicit NameWindow(uint64_t fileSize) : m_fileSize(fileSize) {}

    // size bytes from offset (inside the file), or null when unreadable.
    const char* Read(QvDiscFile& file, uint64_t offset, size_t size)
    {
        // offset must lie inside the file and size must not reach past its end, as Load ensures,
        // or the subtraction below would wrap. The pointer answered is good only until the next
        // call, which may refill the window.
        if (offset < m_start || offset + size > m_start + m_bytes.size()) {
            const uint64_t room = m_fileSize - offset;
            // At least the bytes asked for, normally a full window, but not past the end of the
            // file.
            const size_t fill = size_t(std::min<uint64_t>(room, std::max<size_t>(size, kWindowBytes)));
            m_bytes.resize(fill);
            int32_t exact;
            if (file.Seek(int32_t(offset), kSeekSet) != int32_t(offset) ||
                !FileReadExact(&exact, &file, m_bytes.data(), int32_t(fill))) {
                // Emptied so that a later call cannot take the bytes of a failed read for a filled
                // window.
                m_bytes.clear();
                return nullptr;
            }
            m_start = offset;
        }
        return m_bytes.data() + (offset - m_start);
    }

private:
    static constexpr size_t kWindowBytes = 64 * 1024;
    uint64_t m_fileSize;
    uint64_t m_start = 0;
    std::vector<char> m_bytes;
};

} // namespace

// Mixes the parent's address into the name's hash, so equal names in different folders spread out.
// The key only views the name, so the characters must outlive the index.
size_t QvWadDirectory::NameKeyHash::operator()(const NameKey& key) const
{
    const size_t h = std::hash<std::string_view>()(key.name);
    return h ^ (std::hash<const void*>()(key.parent) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

void QvWadDirectory::Clear()
{
    m_root = nullptr;
    m_names.clear();
    m_names.shrink_to_fit();
    m_ownedNames.clear();
    m_folders.clear();
    m_entries.clear();
    m_folderIndex.clear();
    m_memberIndex.clear();
    // The search points into the folders just dropped, so it has to be reset with them.
    m_search = QvWadSearch();
}

// The name is not copied, so the caller must keep it alive. The address answered is stored in the
// tree and the index, so m_folders must not move its elements as it grows; the same holds for
// m_entries and m_ownedNames.
QvWadFolder* QvWadDirectory::NewFolder(const char* name)
{
    m_folders.emplace_back();
    m_folders.back().name = name;
    return &m_folders.back();
}

QvWadFolder* QvWadDirectory::FindSubfolder(const QvWadFolder* parent, std::string_view name) const
{
    auto it = m_folderIndex.find(NameKey{parent, name});
    return it == m_folderIndex.end() ? nullptr : it->second;
}

// Builds the tree from the header, the entry table and the names. An unreadable header, table or
// names block refuses the whole archive with -1, while a single bad entry is only counted in
// skipped and left out.
int32_t QvWadDirectory::Load(QvDiscFile& file, int32_t fileSize, std::string* why, Skipped* skipped)
{
    Clear();
    if (skipped)
        *skipped = Skipped();
    m_root = NewFolder(nullptr);
    if (fileSize < int32_t(kWadHeaderSize) || file.Seek(0, kSeekSet) != 0)
        return Why(why, "the header cannot be read"), -1;
    uint8_t headerBytes[kWadHeaderSize];
    int32_t exact;
    if (!FileReadExact(&exact, &file, headerBytes, int32_t(kWadHeaderSize)))
        return Why(why, "the header cannot be read"), -1;
    ByteReader header(headerBytes, sizeof headerBytes);
    // The signature is passed over here; QvWadArchive::Open has checked it before calling.
    header.U32();
    uint32_t version = header.U32();
    header.Seek(72);
    uint32_t count = header.U32();
    uint32_t namesOffset = header.U32();
    uint32_t namesSize = header.U32();

    // Computed in 64 bits and checked before the table is allocated, so the entry count in the
    // header cannot ask for more memory than the file has bytes.
    uint64_t directoryEnd = kWadHeaderSize + uint64_t(count) * kWadEntrySize;
    if (directoryEnd > uint64_t(fileSize)) {
        Why(why, "directory of %u entries runs past the end of the file (%d bytes)", count, fileSize);
        return -1;
    }
    std::vector<uint8_t> entries(size_t(count) * kWadEntrySize);
    if (count && !FileReadExact(&exact, &file, entries.data(), int32_t(entries.size())))
        return Why(why, "the directory cannot be read"), -1;

    if (version == 2) {
        if (uint64_t(namesOffset) + namesSize > uint64_t(fileSize)) {
            Why(why, "names block at %u (%u bytes) runs past the end of the file", namesOffset, namesSize);
            return -1;
        }
        // Member names will point straight into this block, so it must not be resized once the
        // entries are being read. The extra byte keeps a zero after the last name.
        m_names.resize(size_t(namesSize) + 1);
        m_names[namesSize] = 0;
        if (file.Seek(int32_t(namesOffset), kSeekSet) != int32_t(namesOffset) ||
            (namesSize && !FileReadExact(&exact, &file, m_names.data(), int32_t(namesSize)))) {
            Clear();
            return Why(why, "the names block cannot be read"), -1;
        }
    }
    m_folderIndex.reserve(size_t(count) + 1);
    m_memberIndex.reserve(size_t(count));

    ByteReader in(entries);
    std::vector<char> nameRead;
    NameWindow window{uint64_t(fileSize)};
    for (uint32_t i = 0; i < count; ++i) {
        EntryFields e = ReadEntry(in);
        char* name = nullptr;
        size_t nameLength = 0;
        if (version == 2) {
            // The name runs from its offset to its zero, inside the block.
            const uint64_t start = uint64_t(e.nameOffset) - namesOffset;
            // With an offset below the block the subtraction above has wrapped; the first test
            // catches that.
            if (e.nameOffset < namesOffset || start >= namesSize) {
                Skip(skipped, i, "its name lies outside the names block");
                continue;
            }
            const char* zero = static_cast<const char*>(std::memchr(&m_names[size_t(start)], 0, namesSize - start));
            if (!zero) {
                Skip(skipped, i, "its name has no zero inside the names block");
                continue;
            }
            name = &m_names[size_t(start)];
            nameLength = size_t(zero - name);
        } else {
            // At most length + 1 bytes, and none past the file's end.
            const uint64_t room = e.nameOffset < uint64_t(fileSize) ? uint64_t(fileSize) - e.nameOffset : 0;
            const size_t wanted = size_t(std::min<uint64_t>({uint64_t(e.nameLength) + 1, room, kMaxNameRead}));
            const char* bytes = wanted ? window.Read(file, e.nameOffset, wanted) : nullptr;
            if (!bytes) {
                Skip(skipped, i, "its name lies outside the file");
                continue;
            }
            // Copied out of the window, because the next read may refill it.
            nameRead.assign(bytes, bytes + wanted);
            const char* zero = static_cast<const char*>(std::memchr(nameRead.data(), 0, wanted));
            if (!zero) {
                Skip(skipped, i, wanted == kMaxNameRead ? "its path is longer than a find record holds"
                                                        : "its name has no zero within its length");
                continue;
            }
            nameLength = size_t(zero - nameRead.data());
            m_ownedNames.emplace_back(nameRead.data(), nameLength);
            name = m_ownedNames.back().data();
        }
        if (nameLength >= kFindPathCapacity) {
            Skip(skipped, i, "its path is longer than a find record holds");
            // Only versions 0 and 1 added an owned name for this entry, and it is still the last
            // one.
            if (version != 2)
                m_ownedNames.pop_back();
            continue;
        }
        // Checked before the path is walked, so a refused entry creates no folders.
        if (const char* problem = DataProblem(e, fileSize)) {
            Skip(skipped, i, problem);
            if (version != 2)
                m_ownedNames.pop_back();
            continue;
        }
        NormaliseName(name);
        // Cut at the last separator: the folder path before it, the member's
        // own name after it (empty for a path that ends in a separator).
        char* cut = std::strrchr(name, '\\');
        // The path is split by writing zeros over its separators. "sound\fx\hit.wav" leaves the
        // member "hit.wav" in folder "fx" under "sound", and folders not seen before are created
        // on the way.
        char* memberName = name;
        QvWadFolder* folder = m_root;
        if (cut) {
            *cut = 0;
            memberName = cut + 1;
            char* component = name;
            while (component) {
                char* end = std::strchr(component, '\\');
                if (end)
                    *end = 0;
                // Empty parts, from a leading or doubled separator, are passed over and make no
                // folder.
                if (*component) {
                    QvWadFolder* found = FindSubfolder(folder, component);
                    if (!found) {
                        m_ownedNames.emplace_back(component);
                        found = NewFolder(m_ownedNames.back().c_str());
                        folder->subfolders.push_back(found);
                        m_folderIndex.emplace(NameKey{folder, found->name}, found);
                    }
                    folder = found;
                }
                component = end ? end + 1 : nullptr;
            }
        }
        m_entries.emplace_back();
        QvWadEntry& entry = m_entries.back();
        entry.name = memberName;
        // With flags set, the listing shows the decoded size rather than the stored one.
        entry.listedSize = (e.flags != 0) ? e.decodedSize : e.storedSize;
        // Where the entry itself lies in the file; OpenFile reads it again from there.
        entry.entryOffset = kWadHeaderSize + kWadEntrySize * i;
        entry.hash = e.hash;
        // Must come before the push, while the member count is still this member's position. For a
        // repeated name emplace changes nothing, so the index keeps the first one.
        m_memberIndex.emplace(NameKey{folder, entry.name}, folder->members.size());
        folder->members.push_back(&entry);
    }
    return 0;
}

// An exact member search needs both the stored hash and the name to agree. Wildcard searches go by
// name alone, with the second pattern as an alternative.
bool QvWadDirectory::Matches(const QvWadSearch& search, const char* name, bool member, uint32_t hash) const
{
    if (member && search.exact)
        return hash == search.hash && search.namePattern == name;
    if (MatchWildcard(search.pattern, name))
        return true;
    return search.secondEnabled && MatchWildcard(search.secondPattern, name);
}

// Continues a search from the state kept in it: first the matching subfolders, then the members in
// archive order. A null folder marks a finished search, so further calls keep answering false.
bool QvWadDirectory::Next(QvWadSearch& search, QvFindData* record) const
{
    QvWadFolder* folder = search.folder;
    if (!folder)
        return false;
    if (search.listingFolders) {
        const size_t folders = folder->subfolders.size();
        if (search.exact) {
            // A folder's subfolders have distinct names: at most one matches.
            QvWadFolder* sub = search.index == 0 ? FindSubfolder(folder, search.namePattern) : nullptr;
            // Sets the index to the end, so the loop below is passed over and the next call goes
            // on to the members.
            search.index = folders;
            if (sub) {
                search.match = nullptr;
                record->size = 0;
                record->attributes = kAttributeDirectory;
                record->lastWriteTime = record->lastAccessTime = record->creationTime = 0;
                record->SetPath(search.folderPath, sub->name);
                return true;
            }
        }
        // Newest first.
        while (search.index < folders) {
            // Counts down from the end: with three subfolders the index 0, 1, 2 visits 2, 1, 0.
            QvWadFolder* sub = folder->subfolders[folders - 1 - search.index++];
            if (Matches(search, sub->name, false, 0)) {
                search.match = nullptr;
                record->size = 0;
                record->attributes = kAttributeDirectory;
                record->lastWriteTime = record->lastAccessTime = record->creationTime = 0;
                record->SetPath(search.folderPath, sub->name);
                return true;
            }
        }
        search.listingFolders = false;
        search.index = 0;
        if (search.exact) {
            // Members before the first of this name cannot match.
            auto it = m_memberIndex.find(NameKey{folder, search.namePattern});
            search.index = it == m_memberIndex.end() ? folder->members.size() : it->second;
        }
    }
    while (search.index < folder->members.size()) {
        QvWadEntry* entry = folder->members[search.index++];
        if (Matches(search, entry->name, true, entry->hash)) {
            search.match = entry;
            record->size = entry->listedSize;
            record->attributes = kWadMemberAttributes;
            record->lastWriteTime = record->lastAccessTime = record->creationTime = 0;
            record->SetPath(search.folderPath, entry->name);
            return true;
        }
    }
    search.folder = nullptr;
    return false;
}

// Prepares a search and answers its first match. The folder part of the pattern is followed
// literally, one component at a time, and only the last part may hold wildcards; a folder that
// does not exist ends the search with false.
bool QvWadDirectory::Start(QvWadSearch& search, QvFindData* record, const std::string& pattern) const
{
    search = QvWadSearch();
    // These patterns mean the root itself: it is reported as a folder and no listing is begun.
    if (pattern.empty() || pattern == ".") {
        record->size = 0;
        record->attributes = kAttributeDirectory;
        record->lastWriteTime = record->lastAccessTime = record->creationTime = 0;
        record->SetPath("", pattern.c_str());
        record->nameOffset = 0;
        return true;
    }
    if (!m_root)
        return false;
    std::string normal = pattern;
    // One separator is dropped at each end, so "\data\" looks for the folder "data" in the root.
    if (!normal.empty() && IsSeparator(normal.back()))
        normal.pop_back();
    if (!normal.empty() && IsSeparator(normal.front()))
        normal.erase(0, 1);
    NormaliseName(normal);
    search.exact = normal.find_first_of("*?") == std::string::npos;
    // Taken over the whole path, not just its last part, and after normalising; Matches compares
    // it with the hash stored in the entry.
    if (search.exact)
        search.hash = WadNameHash(normal.data(), normal.size());

    size_t cut = normal.rfind('\\');
    std::string folderPart = cut == std::string::npos ? std::string() : normal.substr(0, cut);
    search.namePattern = cut == std::string::npos ? normal : normal.substr(cut + 1);
    QvWadFolder* folder = m_root;
    size_t pos = 0;
    while (cut != std::string::npos && pos <= folderPart.size()) {
        size_t end = folderPart.find('\\', pos);
        if (end == std::string::npos)
            end = folderPart.size();
        std::string_view component(folderPart.data() + pos, end - pos);
        if (!component.empty()) {
            QvWadFolder* found = FindSubfolder(folder, component);
            if (!found)
                return false;
            // Collects the normalised path with a closing separator, ready to go in front of each
            // name found.
            search.folderPath.append(component);
            search.folderPath += '\\';
            folder = found;
        }
        pos = end + 1;
    }
    int32_t compiled;
    CompileWildcard(&compiled, search.pattern, search.namePattern.c_str());
    const std::string& name = search.namePattern;
    // A pattern ending in ".*" also accepts names without an extension: "readme.*" gets the second
    // pattern "readme". For ".*" alone the second pattern is empty and matches any name.
    if (name.size() >= 2 && name.compare(name.size() - 2, 2, ".*") == 0) {
        CompileWildcard(&compiled, search.secondPattern, name.substr(0, name.size() - 2).c_str());
        search.secondEnabled = true;
    }
    search.folder = folder;
    search.listingFolders = true;
    search.index = 0;
    return Next(search, record);
}

// Restarts the directory's one listing; a listing already in progress is lost.
int32_t QvWadDirectory::FindFirst(int32_t* result, QvFindData* record, const std::string& pattern)
{
    if (!record)
        return Answer(result, -1);
    return Answer(result, Start(m_search, record, pattern) ? 0 : -1);
}

int32_t QvWadDirectory::FindNext(int32_t* result, QvFindData* record)
{
    if (!record)
        return Answer(result, -1);
    return Answer(result, Next(m_search, record) ? 0 : -1);
}

// Folders are searched before members, so a folder that matches first gives null. The entry
// belongs to the directory and is good until Clear.
const QvWadEntry* QvWadDirectory::FindMember(const std::string& pattern)
{
    QvWadSearch search;
    QvFindData record;
    if (!Start(search, &record, pattern) || record.attributes == kAttributeDirectory)
        return nullptr;
    return search.match;
}

// ---- archive -------------------------------------------------------------

void QvWadArchive::Close()
{
    m_directory.Clear();
    m_file.Close();
    m_prefix.clear();
    m_basePath.clear();
    m_archiveStream = nullptr;
    m_fileSize = 0;
    m_open = false;
}

int32_t QvWadArchive::Open(int32_t* result, const char* path, uint32_t flags)
{
    Close();
    if (!path)
        return Answer(result, -1);
    std::string archivePath = path;
    for (char& c : archivePath)
        if (c == '/')
            c = '\\';
    // What follows "*" names a folder inside the archive. "c:\x.wad*\data" splits into the file
    // "c:\x.wad" and the prefix "\data\"; without the mark the prefix stays empty.
    size_t star = archivePath.find("*\\");
    if (star != std::string::npos) {
        m_prefix = archivePath.substr(star + 1);
        if (m_prefix.back() != '\\')
            m_prefix.push_back('\\');
        archivePath.erase(star);
    }
    char absolute[kMaxPath];
    int32_t made;
    if (MakeAbsolutePath(&made, absolute, sizeof absolute, archivePath.c_str()) != 0 ||
        !DiscFileExists(absolute) || DiscIsDirectory(absolute)) {
        Close();
        return Answer(result, -1);
    }
    int32_t opened;
    m_file.Open(&opened, absolute, (flags & kFileMultimedia) ? kModeReadMultimedia : kModeRead);
    if (opened != 0) {
        Close();
        return Answer(result, -1);
    }
    // The bare stream is kept so that OpenFile can put a new cursor on it for each member; the
    // directory reads through the cursor set here.
    m_archiveStream = m_file.GetStream();
    m_file.SetStream(new QvCursorStream);
    m_fileSize = m_file.GetSize();

    uint8_t headerBytes[kWadHeaderSize];
    int32_t exact;
    FileReadExact(&exact, &m_file, headerBytes, int32_t(kWadHeaderSize));
    ByteReader header(headerBytes, sizeof headerBytes);
    uint32_t magic = header.U32();
    uint32_t version = header.U32();
    if (!exact || magic != kWadMagic || version > kWadMaxVersion) {
        LogMessage("WAD: %s is not an archive this program reads\n", absolute);
        Close();
        return Answer(result, -1);
    }
    std::string why;
    QvWadDirectory::Skipped skipped;
    if (m_directory.Load(m_file, m_fileSize, &why, &skipped) != 0) {
        LogMessage("WAD: %s is damaged: %s\n", absolute, why.c_str());
        Close();
        return Answer(result, -1);
    }
    if (skipped.count)
        LogMessage("WAD: %s: %u of its entries cannot be read and are left out (entry %u: %s)\n", absolute,
                   skipped.count, skipped.firstEntry, skipped.firstWhy.c_str());
    QvFindData record;
    int32_t found;
    // The prefix must name an existing folder. An empty prefix is answered with the root, so it
    // passes too.
    m_directory.FindFirst(&found, &record, m_prefix);
    if (found != 0 || record.attributes != kAttributeDirectory) {
        Close();
        return Answer(result, -1);
    }
    m_basePath = std::string(absolute) + "*" + m_prefix;
    m_open = true;
    return Answer(result, 0);
}

// Makes a found path relative to the prefix folder. The prefix starts with a separator that record
// paths lack, so one character less is removed: with "\data\", "data\a.bin" loses 5 characters and
// becomes "a.bin", and a name offset of 5 becomes 0.
void QvWadArchive::StripPrefix(QvFindData* record) const
{
    if (m_prefix.size() < 2)
        return;
    size_t remove = m_prefix.size() - 1;
    size_t length = std::strlen(record->path);
    size_t nameOffset = record->nameOffset;
    if (remove > length)
        remove = length;
    // The ranges overlap, hence memmove; the extra 1 brings the closing zero along.
    std::memmove(record->path, record->path + remove, length - remove + 1);
    record->nameOffset = nameOffset >= remove ? nameOffset - remove : 0;
}

int32_t QvWadArchive::FindFirst(int32_t* result, const char* pattern, QvFindData* record)
{
    if (!m_open || !pattern || !*pattern || !record)
        return Answer(result, -1);
    record->Reset();
    // Searches from the archive's root with the prefix in front; StripPrefix then hides the prefix
    // from the caller.
    m_directory.FindFirst(result, record, m_prefix + pattern);
    if (result && *result != 0)
        return -1;
    StripPrefix(record);
    return Answer(result, 0);
}

int32_t QvWadArchive::FindNext(int32_t* result, QvFindData* record)
{
    if (!m_open || !record)
        return Answer(result, -1);
    int32_t found;
    m_directory.FindNext(&found, record);
    if (found != 0)
        return Answer(result, -1);
    StripPrefix(record);
    return Answer(result, 0);
}

// Refuses write modes and a file object that already has a stream. Otherwise it builds the chain
// from the bottom up: the shared archive stream, a cursor, a window over the stored bytes and, for
// a compressed member, a decoder on top.
int32_t QvWadArchive::OpenFile(int32_t* result, QvDiscFile* file, const char* name, uint32_t mode, uint32_t)
{
    if (!m_open || !file || !name || file->GetStream() ||
        (mode & (kFileWrite | kFileCreate | kFileShareWrite)))
        return Answer(result, -1);
    // Every failure after this point releases the whole chain.
    auto fail = [&](const char* why) {
        file->Close();
        if (why)
            LogMessage("WAD: cannot open member %s: %s\n", name, why);
        return Answer(result, -1);
    };
    file->SetStream(m_archiveStream);
    file->SetStream(new QvCursorStream);

    // A search of its own: a listing in progress goes on after the open.
    const QvWadEntry* entry = m_directory.FindMember(m_prefix + name);
    if (!entry)
        return fail(nullptr);

    // The entry is read again from the file and checked as at load.
    uint8_t entryBytes[kWadEntrySize];
    int32_t exact;
    if (file->Seek(int32_t(entry->entryOffset), kSeekSet) != int32_t(entry->entryOffset) ||
        !FileReadExact(&exact, file, entryBytes, int32_t(kWadEntrySize)))
        return fail("its directory entry cannot be read");
    ByteReader in(entryBytes, sizeof entryBytes);
    EntryFields e = ReadEntry(in);
    if (const char* problem = DataProblem(e, m_fileSize))
        return fail(problem);
    if (file->Seek(int32_t(e.dataOffset), kSeekSet) != int32_t(e.dataOffset))
        return fail("its data cannot be reached");

    auto* window = new (std::nothrow) QvWindowStream;
    if (!window)
        return fail("no memory for its window");
    int32_t set;
    // Limits the member to its own stored bytes. DataProblem has just confirmed that they lie
    // inside the file.
    window->SetWindow(&set, int32_t(e.storedSize), int32_t(e.dataOffset));
    file->SetStream(window);

    uint8_t kind = uint8_t(e.flags);
    // Locked members are refused without a log line, like a name that is not found.
    if (kind & kWadFlagLocked)
        return fail(nullptr);
    if (kind & (kWadFlagZlib | kWadFlagLz)) {
        // With both compression flags set, zlib is chosen.
        QvMemoryStream* decoder = (kind & kWadFlagZlib) ? static_cast<QvMemoryStream*>(new (std::nothrow) QvZlibMemberStream)
                                                        : static_cast<QvMemoryStream*>(new (std::nothrow) QvLzMemberStream);
        // Starts as a failure, so a decoder that could not be created takes the same way out as
        // one without room for its bytes.
        int32_t allocated = -1;
        if (decoder)
            decoder->Allocate(&allocated, int32_t(e.decodedSize));
        if (allocated != 0) {
            // The file does not hold the decoder yet, so closing the file would not free it.
            delete decoder;
            return fail("no memory for its decoded bytes");
        }
        file->SetStream(decoder);
        // Asked right after the decoder is attached, so damaged data fail the open instead of a
        // later read.
        if (decoder->DecodeStatus() != 0)
            return fail("its compressed data are damaged");
    }
    return Answer(result, 0);
}

int32_t QvWadArchive::SetAttributes(int32_t* result, const char*, uint32_t) { return Answer(result, -1); }
// Answers success without doing anything, while the other changes around it are refused.
int32_t QvWadArchive::CreateDirectory(int32_t* result, const char*) { return Answer(result, 0); }
int32_t QvWadArchive::Delete(int32_t* result, const char*) { return Answer(result, -1); }
int32_t QvWadArchive::Move(int32_t* result, const char*, const char*) { return Answer(result, -1); }

// The archive is attached only once it has opened, and is deleted here otherwise. The previous one
// is closed first, so a failed open leaves the storage with none.
int32_t QvWadFileStorage::Open(int32_t* result, const char* path, uint32_t flags)
{
    Close();
    auto* archive = new QvWadArchive;
    int32_t opened;
    archive->Open(&opened, path, flags);
    if (opened != 0) {
        delete archive;
        return Answer(result, -1);
    }
    Attach(archive);
    return Answer(result, 0);
}
