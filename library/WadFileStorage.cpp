#include "library/WadFileStorage.h"

#include "library/ByteStream.h"
#include "library/Log.h"
#include "library/Stream.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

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

// The data range lies inside the file and a compressed member's decoded
// size is one its stored bytes can hold.
bool DataFits(const EntryFields& e, int32_t fileSize)
{
    if (uint64_t(e.dataOffset) + e.storedSize > uint64_t(fileSize))
        return false;
    uint8_t kind = uint8_t(e.flags);
    if (kind & (kWadFlagZlib | kWadFlagLz)) {
        if (e.decodedSize > uint64_t(e.storedSize) * kMaxExpansion + kExpansionSlack || e.decodedSize > 0x7FFFFFFFu)
            return false;
    }
    return true;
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
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *why = text;
}

} // namespace

uint32_t WadNameHash(const char* name, size_t length)
{
    auto upper = [](uint8_t b) -> int32_t {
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
    if (list.back()[0] == '*')
        return 1;
    return pos == length ? 1 : 0;
}

// ---- directory -----------------------------------------------------------

void QvWadDirectory::Clear()
{
    m_root = nullptr;
    m_names.clear();
    m_names.shrink_to_fit();
    m_ownedNames.clear();
    m_folders.clear();
    m_entries.clear();
    m_search = QvWadSearch();
}

QvWadFolder* QvWadDirectory::NewFolder(const char* name)
{
    m_folders.emplace_back();
    m_folders.back().name = name;
    return &m_folders.back();
}

int32_t QvWadDirectory::Load(QvDiscFile& file, int32_t fileSize, std::string* why)
{
    Clear();
    m_root = NewFolder(nullptr);
    if (fileSize < int32_t(kWadHeaderSize) || file.Seek(0, kSeekSet) != 0)
        return Why(why, "the header cannot be read"), -1;
    uint8_t headerBytes[kWadHeaderSize];
    int32_t exact;
    if (!FileReadExact(&exact, &file, headerBytes, int32_t(kWadHeaderSize)))
        return Why(why, "the header cannot be read"), -1;
    ByteReader header(headerBytes, sizeof headerBytes);
    header.U32();
    uint32_t version = header.U32();
    header.Seek(72);
    uint32_t count = header.U32();
    uint32_t namesOffset = header.U32();
    uint32_t namesSize = header.U32();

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
        m_names.resize(size_t(namesSize) + 1);
        m_names[namesSize] = 0;
        if (file.Seek(int32_t(namesOffset), kSeekSet) != int32_t(namesOffset) ||
            (namesSize && !FileReadExact(&exact, &file, m_names.data(), int32_t(namesSize)))) {
            Clear();
            return Why(why, "the names block cannot be read"), -1;
        }
    }

    ByteReader in(entries);
    for (uint32_t i = 0; i < count; ++i) {
        EntryFields e = ReadEntry(in);
        char* name = nullptr;
        if (e.nameLength == 0 || e.nameLength >= kMaxPath) {
            Why(why, "entry %u has a name length of %u", i, e.nameLength);
            Clear();
            return -1;
        }
        if (version == 2) {
            // The name and its zero lie inside the names block.
            uint64_t start = uint64_t(e.nameOffset) - namesOffset;
            if (e.nameOffset < namesOffset || start + e.nameLength + 1 > namesSize ||
                m_names[size_t(start + e.nameLength)] != 0 ||
                std::memchr(&m_names[size_t(start)], 0, e.nameLength) != nullptr) {
                Why(why, "entry %u names bytes outside the names block or an unterminated name", i);
                Clear();
                return -1;
            }
            name = &m_names[size_t(start)];
        } else {
            if (uint64_t(e.nameOffset) + e.nameLength + 1 > uint64_t(fileSize)) {
                Why(why, "entry %u has its name past the end of the file", i);
                Clear();
                return -1;
            }
            m_ownedNames.emplace_back(size_t(e.nameLength) + 1, '\0');
            std::string& owned = m_ownedNames.back();
            if (file.Seek(int32_t(e.nameOffset), kSeekSet) != int32_t(e.nameOffset) ||
                !FileReadExact(&exact, &file, owned.data(), int32_t(e.nameLength + 1)) ||
                owned[e.nameLength] != 0 || std::memchr(owned.data(), 0, e.nameLength) != nullptr) {
                Why(why, "entry %u has an unreadable or unterminated name", i);
                Clear();
                return -1;
            }
            name = owned.data();
        }
        if (!DataFits(e, fileSize)) {
            Why(why, "entry %u has data outside the file or an impossible decoded size", i);
            Clear();
            return -1;
        }
        NormaliseName(name);
        // Cut at the last separator: the folder path before it, the member's
        // own name after it.
        char* cut = std::strrchr(name, '\\');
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
                if (*component) {
                    QvWadFolder* found = nullptr;
                    for (QvWadFolder* sub : folder->subfolders)
                        if (std::strcmp(sub->name, component) == 0) {
                            found = sub;
                            break;
                        }
                    if (!found) {
                        m_ownedNames.emplace_back(component);
                        found = NewFolder(m_ownedNames.back().c_str());
                        folder->subfolders.insert(folder->subfolders.begin(), found);
                    }
                    folder = found;
                }
                component = end ? end + 1 : nullptr;
            }
        }
        if (!*memberName) {
            Why(why, "entry %u names a folder, not a member", i);
            Clear();
            return -1;
        }
        m_entries.emplace_back();
        QvWadEntry& entry = m_entries.back();
        entry.name = memberName;
        entry.listedSize = (e.flags != 0) ? e.decodedSize : e.storedSize;
        entry.entryOffset = kWadHeaderSize + kWadEntrySize * i;
        entry.hash = e.hash;
        folder->members.push_back(&entry);
    }
    return 0;
}

bool QvWadDirectory::Matches(const char* name, bool member, uint32_t hash) const
{
    if (member && m_search.exact)
        return hash == m_search.hash && m_search.namePattern == name;
    if (MatchWildcard(m_search.pattern, name))
        return true;
    return m_search.secondEnabled && MatchWildcard(m_search.secondPattern, name);
}

bool QvWadDirectory::Next(QvFindData* record)
{
    QvWadFolder* folder = m_search.folder;
    if (!folder)
        return false;
    if (m_search.listingFolders) {
        while (m_search.index < folder->subfolders.size()) {
            QvWadFolder* sub = folder->subfolders[m_search.index++];
            if (Matches(sub->name, false, 0)) {
                m_search.match = nullptr;
                record->size = 0;
                record->attributes = kAttributeDirectory;
                record->lastWriteTime = record->lastAccessTime = record->creationTime = 0;
                record->SetPath(m_search.folderPath, sub->name);
                return true;
            }
        }
        m_search.listingFolders = false;
        m_search.index = 0;
    }
    while (m_search.index < folder->members.size()) {
        QvWadEntry* entry = folder->members[m_search.index++];
        if (Matches(entry->name, true, entry->hash)) {
            m_search.match = entry;
            record->size = entry->listedSize;
            record->attributes = kWadMemberAttributes;
            record->lastWriteTime = record->lastAccessTime = record->creationTime = 0;
            record->SetPath(m_search.folderPath, entry->name);
            return true;
        }
    }
    m_search.folder = nullptr;
    return false;
}

int32_t QvWadDirectory::FindFirst(int32_t* result, QvFindData* record, const std::string& pattern)
{
    if (!record)
        return Answer(result, -1);
    m_search = QvWadSearch();
    if (pattern.empty() || pattern == ".") {
        record->size = 0;
        record->attributes = kAttributeDirectory;
        record->lastWriteTime = record->lastAccessTime = record->creationTime = 0;
        record->SetPath("", pattern.c_str());
        record->nameOffset = 0;
        return Answer(result, 0);
    }
    if (!m_root)
        return Answer(result, -1);
    std::string normal = pattern;
    if (!normal.empty() && IsSeparator(normal.back()))
        normal.pop_back();
    if (!normal.empty() && IsSeparator(normal.front()))
        normal.erase(0, 1);
    NormaliseName(normal);
    m_search.exact = normal.find_first_of("*?") == std::string::npos;
    if (m_search.exact)
        m_search.hash = WadNameHash(normal.data(), normal.size());

    size_t cut = normal.rfind('\\');
    std::string folderPart = cut == std::string::npos ? std::string() : normal.substr(0, cut);
    m_search.namePattern = cut == std::string::npos ? normal : normal.substr(cut + 1);
    QvWadFolder* folder = m_root;
    size_t pos = 0;
    while (cut != std::string::npos && pos <= folderPart.size()) {
        size_t end = folderPart.find('\\', pos);
        if (end == std::string::npos)
            end = folderPart.size();
        std::string component = folderPart.substr(pos, end - pos);
        if (!component.empty()) {
            QvWadFolder* found = nullptr;
            for (QvWadFolder* sub : folder->subfolders)
                if (component == sub->name) {
                    found = sub;
                    break;
                }
            if (!found)
                return Answer(result, -1);
            m_search.folderPath += component;
            m_search.folderPath += '\\';
            folder = found;
        }
        pos = end + 1;
    }
    int32_t compiled;
    CompileWildcard(&compiled, m_search.pattern, m_search.namePattern.c_str());
    const std::string& name = m_search.namePattern;
    if (name.size() >= 2 && name.compare(name.size() - 2, 2, ".*") == 0) {
        CompileWildcard(&compiled, m_search.secondPattern, name.substr(0, name.size() - 2).c_str());
        m_search.secondEnabled = true;
    }
    m_search.folder = folder;
    m_search.listingFolders = true;
    m_search.index = 0;
    return Answer(result, Next(record) ? 0 : -1);
}

int32_t QvWadDirectory::FindNext(int32_t* result, QvFindData* record)
{
    if (!record)
        return Answer(result, -1);
    return Answer(result, Next(record) ? 0 : -1);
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
    if (m_directory.Load(m_file, m_fileSize, &why) != 0) {
        LogMessage("WAD: %s is damaged: %s\n", absolute, why.c_str());
        Close();
        return Answer(result, -1);
    }
    QvFindData record;
    int32_t found;
    m_directory.FindFirst(&found, &record, m_prefix);
    if (found != 0 || record.attributes != kAttributeDirectory) {
        Close();
        return Answer(result, -1);
    }
    m_basePath = std::string(absolute) + "*" + m_prefix;
    m_open = true;
    return Answer(result, 0);
}

void QvWadArchive::StripPrefix(QvFindData* record) const
{
    if (m_prefix.size() < 2)
        return;
    size_t remove = m_prefix.size() - 1;
    size_t length = std::strlen(record->path);
    size_t nameOffset = record->nameOffset;
    if (remove > length)
        remove = length;
    std::memmove(record->path, record->path + remove, length - remove + 1);
    record->nameOffset = nameOffset >= remove ? nameOffset - remove : 0;
}

int32_t QvWadArchive::FindFirst(int32_t* result, const char* pattern, QvFindData* record)
{
    if (!m_open || !pattern || !*pattern || !record)
        return Answer(result, -1);
    record->Reset();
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

    QvFindData record;
    int32_t found;
    m_directory.FindFirst(&found, &record, m_prefix + name);
    if (found != 0 || record.attributes == kAttributeDirectory)
        return fail(nullptr);
    const QvWadEntry* entry = m_directory.LastMatch();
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
    if (!DataFits(e, m_fileSize))
        return fail("its data lie outside the archive");
    if (file->Seek(int32_t(e.dataOffset), kSeekSet) != int32_t(e.dataOffset))
        return fail("its data cannot be reached");

    auto* window = new (std::nothrow) QvWindowStream;
    if (!window)
        return fail("no memory for its window");
    int32_t set;
    window->SetWindow(&set, int32_t(e.storedSize), int32_t(e.dataOffset));
    file->SetStream(window);

    uint8_t kind = uint8_t(e.flags);
    if (kind & kWadFlagLocked)
        return fail(nullptr);
    if (kind & (kWadFlagZlib | kWadFlagLz)) {
        QvMemoryStream* decoder = (kind & kWadFlagZlib) ? static_cast<QvMemoryStream*>(new (std::nothrow) QvZlibMemberStream)
                                                        : static_cast<QvMemoryStream*>(new (std::nothrow) QvLzMemberStream);
        int32_t allocated = -1;
        if (decoder)
            decoder->Allocate(&allocated, int32_t(e.decodedSize));
        if (allocated != 0) {
            delete decoder;
            return fail("no memory for its decoded bytes");
        }
        file->SetStream(decoder);
        if (decoder->DecodeStatus() != 0)
            return fail("its compressed data are damaged");
    }
    return Answer(result, 0);
}

int32_t QvWadArchive::SetAttributes(int32_t* result, const char*, uint32_t) { return Answer(result, -1); }
int32_t QvWadArchive::CreateDirectory(int32_t* result, const char*) { return Answer(result, 0); }
int32_t QvWadArchive::Delete(int32_t* result, const char*) { return Answer(result, -1); }
int32_t QvWadArchive::Move(int32_t* result, const char*, const char*) { return Answer(result, -1); }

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
