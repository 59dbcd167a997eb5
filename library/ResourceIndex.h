#pragma once
// The resource index of a language folder ("ResIdx.dat", magic "MPRI"): it
// maps 32-bit resource ids to a kind and a file name, loads a resource's
// file on first request through the loader of its kind, and keeps the loaded
// object for later requests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/DiscFileStorage.h"
#include "library/Resource.h"

// Resource kinds.
constexpr uint16_t kResourceWideTable = 0;   // multi-byte to wide ("MPMU")
constexpr uint16_t kResourceCharMap = 1;     // wide to multi-byte ("MPUM")
constexpr uint16_t kResourceCharSet = 2;     // character-set descriptor (2-D graphics)
constexpr uint16_t kResourceStringTable = 3; // "MPST"
constexpr uint16_t kResourceFontFace = 4;    // font face (2-D graphics)
constexpr uint16_t kResourceUnloadable = 5;  // never loads
constexpr uint16_t kResourceKindCount = 6;
// GetEntryKind of no entry.
constexpr uint16_t kResourceNoEntry = 6;

class QvResourceIndex;

// Loads one kind of resource from an open file (positioned at its start).
class QvResourceLoader {
public:
    virtual ~QvResourceLoader() = default;
    // 0 and the new object (one reference, the caller's), or -1.
    virtual int32_t Load(FileSystem::QvFile* file, QvResource** object, uint32_t id, QvResourceIndex* index) = 0;
};

// The loader table of the kinds: 0, 1 and 3 read the text formats, 2 and 4
// the 2-D graphics layer's (see ResourceGfx.h). Kind 5 never gets one; a
// kind out of range is ignored. Tests may put their own loaders in.
void SetResourceLoader(uint16_t kind, QvResourceLoader* loader);
QvResourceLoader* GetResourceLoader(uint16_t kind);

// Reads the rest of a file (size minus position) into bytes; 0, or -1 for
// a short read. For loaders.
int32_t ReadRestOfFile(FileSystem::QvFile* file, std::vector<uint8_t>& bytes);

// ReadRestOfFile for a loader; a short read logs "<what> <source>: short
// read" (source: the file's path).
int32_t ReadResourceBytes(FileSystem::QvFile* file, const char* what, const char* source, std::vector<uint8_t>& bytes);

struct QvResourceEntry {
    uint32_t id = 0;
    uint16_t kind = 0;
    uint16_t nameOffset = 0;        // from the first entry (file offset 8)
    QvResource* object = nullptr;   // the loaded object, the index's reference
};

class QvResourceIndex : public QvResource {
public:
    // Reads a whole "ResIdx.dat": magic, entry count N (at least 1), N
    // entries of 12 bytes (id, kind, name offset, reserved) in strictly
    // rising order of id, then the name area. Every name offset must point
    // into the name area at a zero-terminated name. 0 and the new index (one
    // reference, no folder open yet), or -1 and one log line.
    static int32_t FromBytes(const uint8_t* data, size_t size, QvResourceIndex** index);

    // Opens the storage on the language folder whose files the entries
    // name; 0, or -1 when the folder cannot be opened.
    int32_t Open(int32_t* result, const char* folder);

    uint32_t GetEntryCount() const { return uint32_t(m_entries.size()); }

    // Binary search by id; none when absent.
    QvResourceEntry* FindEntry(uint32_t id);
    // The entry's kind, or kResourceNoEntry for none.
    static uint16_t GetEntryKind(const QvResourceEntry* entry);
    // The entry's file name ("" for none).
    const char* GetEntryName(const QvResourceEntry* entry) const;
    // The full path of resource id's file (the language folder and the
    // entry's name), or "resource <id>" when the index has no such entry:
    // what load failures name in their log lines.
    std::string GetEntryPath(uint32_t id);
    // The language folder the entries' files lie in (with a trailing
    // separator), "" before Open.
    const char* GetFolderPath();

    // Gives out the entry's object with a reference of the caller's, loading
    // it on first request. 0, or -1 and a null object for no entry, a kind
    // without a loader, a file that does not open or a failed load.
    int32_t GetResource(QvResourceEntry* entry, QvResource** object);
    // The same without loading: -1 when the entry holds no object.
    int32_t GetLoadedResource(const QvResourceEntry* entry, QvResource** object);

    // By id, and only when the entry has the expected kind.
    int32_t GetResourceById(uint32_t id, uint16_t kind, QvResource** object);
    int32_t GetLoadedResourceById(uint32_t id, uint16_t kind, QvResource** object);

private:
    QvResourceIndex() = default;
    ~QvResourceIndex() override;

    std::vector<QvResourceEntry> m_entries;
    std::vector<char> m_names; // the name area, offsets relative to its start
    size_t m_namesStart = 0;   // the name area's offset from the first entry
    QvDiscFileStorage m_storage;
};

// index->GetEntryPath(id), or "resource <id>" without an index.
std::string ResourceEntryPath(QvResourceIndex* index, uint32_t id);

// Reads "ResIdx.dat" of a language folder and opens the index on that
// folder. 0 and the new index, or -1 (no file, a damaged index, an index of
// no entries, a folder that does not open).
int32_t ReadResourceIndex(int32_t* result, const char* folder, QvResourceIndex** index);
