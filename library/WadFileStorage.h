#pragma once
// WAD archives: one file holding many members under a folder tree, stored
// plainly or in the LZ or zlib containers.
//
// Layout (little-endian 32-bit fields, offsets from the file's start):
//   header, 88 bytes: 0 magic "DWPM" (the constant 'MPWD' stored
//   little-endian), 4 version (0 to 2; 2 keeps every name in one names
//   block), 72 entry count, 76 names block offset, 80 names block size;
//   directory: entry count entries of 40 bytes from offset 88: 0 name hash,
//   4 name offset, 8 name length (without its zero), 12 data offset,
//   16 stored size, 20 flags (low byte: 1 cannot be opened, 2 zlib
//   container, 4 LZ container), 24 decoded size.
//
// Names: in version 2 a member's name is the zero-terminated text at its
// name offset inside the names block; the stored length is not relied on
// (archives in use store lengths of 0 and lengths shorter than the name).
// In versions 0 and 1 the name is read at its own offset, at most its
// length + 1 bytes, and ends at its zero. A path that ends in a separator
// names a folder: the folder is listed, with a member of empty name in it.
//
// Every offset, length and count is checked against the file's size. An
// archive whose header, directory or names block lies outside the file is
// refused; an entry that cannot be read (a name outside the names block or
// the file, a name without its zero, a path longer than a find record
// holds, data outside the file or a decoded size no container can hold) is
// left out, and the open logs one line naming how many and why.
//
// Loading and lookups take time in proportion to the members: folders and
// members are found through hash indexes, not by walking their siblings.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "library/FileStorage.h"

class QvStream;

constexpr uint32_t kWadMagic = 0x4D505744u; // 'MPWD': the bytes "DWPM" on disc
constexpr uint32_t kWadHeaderSize = 88;
constexpr uint32_t kWadEntrySize = 40;
constexpr uint32_t kWadMaxVersion = 2;
constexpr uint32_t kWadFlagLocked = 0x01;
constexpr uint32_t kWadFlagZlib = 0x02;
constexpr uint32_t kWadFlagLz = 0x04;
constexpr uint32_t kWadMemberAttributes = 0x81;

// The name hash over a normalised member path (lower case, '\' separators):
// each byte as a signed 8-bit value turned upper case; whole groups of four
// weigh 1, 2, 4, 8; the n mod 4 tail bytes weigh 1 each, taken as 0..255.
uint32_t WadNameHash(const char* name, size_t length);

// A compiled wildcard pattern: an optional leading literal, then segments
// that each start with '*' or '?' followed by literal text.
using QvCharStringList = std::vector<std::string>;
int32_t CompileWildcard(int32_t* result, QvCharStringList& list, const char* pattern);
int32_t MatchWildcard(const QvCharStringList& list, const char* name);

struct QvWadEntry {
    const char* name = nullptr; // after the last separator; in the names block or owned
    uint32_t listedSize = 0;    // decoded size when the flags are not 0, else the stored size
    uint32_t entryOffset = 0;   // of its 40-byte directory entry
    uint32_t hash = 0;
};

struct QvWadFolder {
    const char* name = nullptr;           // null for the root
    std::vector<QvWadFolder*> subfolders; // in creation order; listed newest first
    std::vector<QvWadEntry*> members;     // directory order
};

struct QvWadSearch {
    std::string namePattern;
    std::string folderPath; // each folder followed by '\'
    QvWadFolder* folder = nullptr;
    size_t index = 0;       // folders: how many were listed; members: the next position
    bool listingFolders = true;
    const QvWadEntry* match = nullptr; // the member of the last match (null for a folder)
    bool exact = false;
    uint32_t hash = 0;
    QvCharStringList pattern;
    QvCharStringList secondPattern;
    bool secondEnabled = false;
};

class QvWadDirectory {
public:
    // Why entries were left out of the last load.
    struct Skipped {
        uint32_t count = 0;
        uint32_t firstEntry = 0;
        std::string firstWhy;
    };

    // Loads the directory through file (the archive's own cursor) whose
    // total size is fileSize. 0, or -1 when the header, the directory or
    // the names block breaks the file's limits (the directory is then empty
    // and why says what was wrong). Entries that cannot be read are left
    // out and counted in skipped.
    int32_t Load(QvDiscFile& file, int32_t fileSize, std::string* why = nullptr, Skipped* skipped = nullptr);
    void Clear();
    bool Loaded() const { return m_root != nullptr; }

    // The listing that FindFirst starts and FindNext continues.
    int32_t FindFirst(int32_t* result, QvFindData* record, const std::string& pattern);
    int32_t FindNext(int32_t* result, QvFindData* record);
    size_t MemberCount() const { return m_entries.size(); }
    // The member record of the last match, null when it was a folder.
    const QvWadEntry* LastMatch() const { return m_search.match; }

    // The first match of pattern as an open takes it, with a search state of
    // its own, so that a running listing goes on undisturbed. The member,
    // or null when nothing matches or the first match is a folder.
    const QvWadEntry* FindMember(const std::string& pattern);

private:
    // A name under its parent folder.
    struct NameKey {
        const QvWadFolder* parent;
        std::string_view name;
        bool operator==(const NameKey& other) const { return parent == other.parent && name == other.name; }
    };
    struct NameKeyHash {
        size_t operator()(const NameKey& key) const;
    };

    QvWadFolder* NewFolder(const char* name);
    QvWadFolder* FindSubfolder(const QvWadFolder* parent, std::string_view name) const;
    bool Start(QvWadSearch& search, QvFindData* record, const std::string& pattern) const;
    bool Matches(const QvWadSearch& search, const char* name, bool member, uint32_t hash) const;
    bool Next(QvWadSearch& search, QvFindData* record) const;

    QvWadFolder* m_root = nullptr;
    std::vector<char> m_names;                  // version 2 names block
    std::deque<std::string> m_ownedNames;       // folder names, and member names of versions 0 and 1
    std::deque<QvWadFolder> m_folders;
    std::deque<QvWadEntry> m_entries;
    std::unordered_map<NameKey, QvWadFolder*, NameKeyHash> m_folderIndex;
    // The position of the first member of each name in its folder's list.
    std::unordered_map<NameKey, size_t, NameKeyHash> m_memberIndex;
    QvWadSearch m_search;
};

class QvWadArchive : public QvStorageImpl {
public:
    ~QvWadArchive() override { Close(); }

    // Opens the archive (path, optionally "*\folder" to mount a folder of
    // it); flags 0x8000 reads through the multimedia back-end. 0 or -1.
    int32_t Open(int32_t* result, const char* path, uint32_t flags);

    int32_t OpenFile(int32_t* result, QvDiscFile* file, const char* name, uint32_t mode, uint32_t flags) override;
    int32_t FindFirst(int32_t* result, const char* pattern, QvFindData* record) override;
    int32_t FindNext(int32_t* result, QvFindData* record) override;
    int32_t SetAttributes(int32_t* result, const char*, uint32_t) override;
    int32_t CreateDirectory(int32_t* result, const char*) override;
    int32_t Delete(int32_t* result, const char*) override;
    int32_t Move(int32_t* result, const char*, const char*) override;
    void Close() override;

    const QvWadDirectory& Directory() const { return m_directory; }

private:
    void StripPrefix(QvFindData* record) const;

    std::string m_prefix; // "" or "\folder\"
    QvDiscFile m_file;
    QvStream* m_archiveStream = nullptr; // not counted: members hold their own references
    int32_t m_fileSize = 0;
    QvWadDirectory m_directory;
    bool m_open = false;
};

class QvWadFileStorage : public FileSystem::QvFileStorage {
public:
    int32_t Open(int32_t* result, const char* path, uint32_t flags = 0);
};
