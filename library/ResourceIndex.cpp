/*
 * Turns the bytes of an index file into a sorted entry table and a block of names, then serves
 * resources from it by id. ReadResourceIndex reads the file, FromBytes checks it and builds the
 * object, and Open attaches the folder, which must happen before a resource can be loaded. A
 * request by id passes through FindEntry and a check of the kind to GetResource, which takes the
 * loader from a process-wide table, opens the named file and keeps the result in the entry. Calls
 * that hand out an object return 0 or -1 and leave a null pointer on failure.
 */
#include "library/ResourceIndex.h"

#include <cstring>
#include <string>

#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/FilePath.h"
#include "library/Log.h"
#include "library/ResourceGfx.h"
#include "library/ResourceLoaders.h"

namespace {

constexpr size_t kHeader = 8;     // magic and entry count
constexpr size_t kEntrySize = 12; // id, kind, name offset, reserved

// Stores the status when the caller passed a place for it and returns the same value, so both ways
// of reading it agree.
int32_t Answer(int32_t* result, int32_t value)
{
    if (result)
        *result = value;
    return value;
}

QvResourceLoader** LoaderTable()
{
    // Filled on the first call, so it does not depend on the order in which statics of different
    // files are built. The position is the kind; the null slot is kind 5.
    static QvResourceLoader* table[kResourceKindCount] = {
        GetWideTableLoader(), GetCharMapLoader(), GetCharSetLoader(), GetStringTableLoader(), GetFontFaceLoader(), nullptr,
    };
    return table;
}

} // namespace

void SetResourceLoader(uint16_t kind, QvResourceLoader* loader)
{
    // The bound is 5 rather than 6, which keeps the slot of kind 5 null.
    if (kind < kResourceUnloadable)
        LoaderTable()[kind] = loader;
}

QvResourceLoader* GetResourceLoader(uint16_t kind) { return kind < kResourceKindCount ? LoaderTable()[kind] : nullptr; }

int32_t ReadRestOfFile(FileSystem::QvFile* file, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    int32_t size = FileGetSize(file);
    int32_t position = FileTell(file);
    // A position past the end would turn the subtraction below into a huge size_t. With size 100
    // and position 8, 92 bytes are read.
    if (size < 0 || position < 0 || position > size)
        return -1;
    bytes.resize(size_t(size - position));
    if (bytes.empty())
        return 0;
    int32_t read;
    if (FileReadExact(&read, file, bytes.data(), int32_t(bytes.size())) != 1) {
        // Partial data is dropped, so a failed read leaves the vector empty.
        bytes.clear();
        return -1;
    }
    return 0;
}

int32_t ReadResourceBytes(FileSystem::QvFile* file, const char* what, const char* source, std::vector<uint8_t>& bytes)
{
    if (ReadRestOfFile(file, bytes) == 0)
        return 0;
    LogMessage("%s %s: short read\n", what, ResourceSourceName(source));
    return -1;
}

std::string ResourceEntryPath(QvResourceIndex* index, uint32_t id)
{
    return index ? index->GetEntryPath(id) : "resource " + std::to_string(id);
}

// ---------------------------------------------------------------------------

int32_t QvResourceIndex::FromBytes(const uint8_t* data, size_t size, QvResourceIndex** index)
{
    if (index)
        *index = nullptr;
    if (!index)
        return -1;
    ByteReader reader(data, size);
    char magic[4] = {};
    reader.Bytes(magic, 4);
    uint32_t count = reader.U32();
    if (!reader.Ok() || std::memcmp(magic, "MPRI", 4) != 0) {
        LogMessage("Resource index: no MPRI header\n");
        return -1;
    }
    if (count == 0) {
        LogMessage("Resource index: no entries\n");
        return -1;
    }
    // Both header fields were read, so size is at least 8 and the subtraction cannot wrap.
    size_t body = size - kHeader;
    // Dividing the body avoids multiplying an unchecked count. Once this holds, the entry table
    // fits and the length of the name area below cannot go negative.
    if (body / kEntrySize < count) {
        LogMessage("Resource index: %u entries announced, the file holds %zu\n", count, body / kEntrySize);
        return -1;
    }
    auto* made = new QvResourceIndex;
    made->m_entries.resize(count);
    // Name offsets count from the first entry, not from the name area. With 3 entries the names
    // start at 36, so offset 40 means m_names[4], which is byte 48 of the file.
    made->m_namesStart = size_t(count) * kEntrySize;
    const char* names = reinterpret_cast<const char*>(data) + kHeader + made->m_namesStart;
    made->m_names.assign(names, names + (body - made->m_namesStart));
    for (uint32_t i = 0; i < count; ++i) {
        QvResourceEntry& entry = made->m_entries[i];
        entry.id = reader.U32();
        entry.kind = reader.U16();
        entry.nameOffset = reader.U16();
        // The field is unused but has to be consumed, or the next entry would start 4 bytes early.
        reader.U32(); // reserved: the loaded object in memory
        entry.object = nullptr;
        // FindEntry's binary search relies on strictly rising ids; an equal id is refused too, so
        // an id names one entry.
        if (i > 0 && entry.id <= made->m_entries[i - 1].id) {
            LogMessage("Resource index: id %u follows id %u\n", entry.id, made->m_entries[i - 1].id);
            delete made;
            return -1;
        }
        // The name must lie in the name area and end there.
        size_t at = entry.nameOffset;
        const std::vector<char>& area = made->m_names;
        // The lower bound is tested first because the subtractions after it would wrap. Finding
        // the zero inside the area lets GetEntryName return a plain C string. As offsets have 16
        // bits, an index of more than 5461 entries (5461 x 12 = 65532) cannot pass.
        bool named = at >= made->m_namesStart && at - made->m_namesStart < area.size() &&
                     std::memchr(area.data() + (at - made->m_namesStart), 0, area.size() - (at - made->m_namesStart));
        if (!named) {
            LogMessage("Resource index: the name of resource %u at %zu is not in the name area\n", entry.id, at);
            delete made;
            return -1;
        }
    }
    *index = made;
    return 0;
}

int32_t QvResourceIndex::Open(int32_t* result, const char* folder)
{
    int32_t opened;
    return Answer(result, m_storage.Open(&opened, folder) == 0 ? 0 : -1);
}

QvResourceIndex::~QvResourceIndex()
{
    // Gives back the reference that GetResource took with AddRefByIndex when it stored the object.
    for (QvResourceEntry& entry : m_entries) {
        if (entry.object) {
            entry.object->ReleaseByIndex();
            entry.object = nullptr;
        }
    }
    m_storage.Close();
}

QvResourceEntry* QvResourceIndex::FindEntry(uint32_t id)
{
    // Bounds one before the first entry and one after the last; probe half
    // the distance above the lower bound while more than one entry lies
    // between them.
    ptrdiff_t lower = -1;
    // Signed, because the lower bound starts at -1. With 5 entries the first probe is -1 + 6 / 2 =
    // 2; with none the bounds are already 1 apart and the loop is skipped.
    ptrdiff_t upper = ptrdiff_t(m_entries.size());
    while (upper - lower > 1) {
        ptrdiff_t probe = lower + (upper - lower) / 2;
        uint32_t probeId = m_entries[size_t(probe)].id;
        if (probeId == id)
            return &m_entries[size_t(probe)];
        if (id < probeId)
            upper = probe;
        else
            lower = probe;
    }
    return nullptr;
}

// FromBytes does not check kinds, so an entry may carry a number without a loader; GetResource
// refuses it on request.
uint16_t QvResourceIndex::GetEntryKind(const QvResourceEntry* entry) { return entry ? entry->kind : kResourceNoEntry; }

const char* QvResourceIndex::GetEntryName(const QvResourceEntry* entry) const
{
    if (!entry || entry->nameOffset < m_namesStart)
        return "";
    return m_names.data() + (entry->nameOffset - m_namesStart);
}

const char* QvResourceIndex::GetFolderPath()
{
    const char* base = m_storage.GetBasePath();
    return base ? base : "";
}

std::string QvResourceIndex::GetEntryPath(uint32_t id)
{
    const QvResourceEntry* entry = FindEntry(id);
    if (!entry)
        return "resource " + std::to_string(id);
    std::string path;
    int32_t made;
    m_storage.MakePath(&made, path, GetEntryName(entry));
    return path;
}

int32_t QvResourceIndex::GetResource(QvResourceEntry* entry, QvResource** object)
{
    if (object)
        *object = nullptr;
    if (!entry || !object)
        return -1;
    // Loaded before: the file is not touched again, and the caller gets a reference of its own.
    if (entry->object) {
        entry->object->AddRef();
        *object = entry->object;
        return 0;
    }
    // Every failure below writes one line that names the file and why; a
    // loader reports what it found wrong with the file's contents.
    QvResourceLoader* loader = entry->kind < kResourceKindCount ? GetResourceLoader(entry->kind) : nullptr;
    if (!loader) {
        LogMessage("Resource %u (%s): kind %u has no loader\n", entry->id, GetEntryPath(entry->id).c_str(),
                   unsigned(entry->kind));
        return -1;
    }
    QvDiscFile file;
    int32_t opened;
    if (m_storage.OpenFile(&opened, &file, GetEntryName(entry), kModeRead, 0) != 0) {
        const std::string path = GetEntryPath(entry->id);
        char absolute[kMaxPath];
        int32_t made;
        // Runs after the open has failed, just to tell a missing file from one that exists but
        // does not open.
        const bool exists = MakeAbsolutePath(&made, absolute, sizeof absolute, path.c_str()) == 0 &&
                            DiscFileExists(absolute);
        LogMessage("Resource %u: %s %s\n", entry->id, PathForDisplay(path.c_str()).c_str(), exists ? "cannot be opened" : "is missing");
        return -1;
    }
    QvResource* loaded = nullptr;
    int32_t answer = -1;
    // A loader that answers 0 without an object counts as failed. The entry then stays empty, so
    // the next request tries the file again.
    if (loader->Load(&file, &loaded, entry->id, this) == 0 && loaded) {
        // The loader's reference passes to the caller; this adds the separate one that the entry
        // keeps until the index is destroyed.
        loaded->AddRefByIndex();
        entry->object = loaded;
        *object = loaded;
        answer = 0;
    }
    // Closed after success and failure alike, so a loader must have read what it needs before it
    // returns.
    file.Close();
    return answer;
}

int32_t QvResourceIndex::GetLoadedResource(const QvResourceEntry* entry, QvResource** object)
{
    if (object)
        *object = nullptr;
    if (!entry || !object || !entry->object)
        return -1;
    entry->object->AddRef();
    *object = entry->object;
    return 0;
}

int32_t QvResourceIndex::GetResourceById(uint32_t id, uint16_t kind, QvResource** object)
{
    QvResourceEntry* entry = FindEntry(id);
    // A missing entry yields kind 6 and fails here for the kinds 0 to 5. If 6 itself is asked for,
    // GetResource still refuses the null entry.
    if (GetEntryKind(entry) != kind) {
        if (object)
            *object = nullptr;
        return -1;
    }
    return GetResource(entry, object);
}

int32_t QvResourceIndex::GetLoadedResourceById(uint32_t id, uint16_t kind, QvResource** object)
{
    QvResourceEntry* entry = FindEntry(id);
    if (GetEntryKind(entry) != kind) {
        if (object)
            *object = nullptr;
        return -1;
    }
    return GetLoadedResource(entry, object);
}

// ---------------------------------------------------------------------------

int32_t ReadResourceIndex(int32_t* result, const char* folder, QvResourceIndex** index)
{
    if (index)
        *index = nullptr;
    if (!index || !folder)
        return Answer(result, -1);
    // This storage serves to read the index file; the index opens its own on the same folder
    // further down.
    QvDiscFileStorage storage;
    int32_t r;
    if (storage.Open(&r, folder) != 0)
        return Answer(result, -1);
    QvDiscFile file;
    if (storage.OpenFile(&r, &file, "ResIdx.dat", kModeRead, 0) != 0)
        return Answer(result, -1);
    std::vector<uint8_t> bytes;
    int32_t read = ReadRestOfFile(&file, bytes);
    file.Close();
    if (read != 0) {
        LogMessage("Resource index %sResIdx.dat: short read\n", storage.GetBasePath());
        return Answer(result, -1);
    }
    QvResourceIndex* made;
    if (QvResourceIndex::FromBytes(bytes.data(), bytes.size(), &made) != 0)
        return Answer(result, -1);
    if (made->Open(&r, folder) != 0) {
        // Drops the one reference FromBytes gave out, since the caller receives no index.
        made->Release();
        return Answer(result, -1);
    }
    *index = made;
    return Answer(result, 0);
}
