#pragma once
// The one file object of the program and the free file functions.
//
// Every file read or written, a loose file or a member of a WAD archive, is
// a QvDiscFile: a handle on a chain of streams that a storage attaches.
// Results: 0 success, -1 failure (through the out parameter and returned);
// transfers answer byte counts; FileReadExact and FileWriteExact answer 1
// for a complete transfer and 0 otherwise.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/FilePath.h"

class QvStream;

// Open modes (32-bit masks).
constexpr uint32_t kFileRead = 0x80000000u;
constexpr uint32_t kFileWrite = 0x40000000u;
constexpr uint32_t kFileShareRead = 0x00000001u;
constexpr uint32_t kFileShareWrite = 0x00000002u;
constexpr uint32_t kFileCreate = 0x00000010u;      // created, or emptied when present
constexpr uint32_t kFileOpenAlways = 0x00000020u;  // with kFileCreate: keep a present file
constexpr uint32_t kFileCreateNew = 0x00000040u;   // with kFileCreate: fail when present
constexpr uint32_t kFileMultimedia = 0x00008000u;  // read through the buffered multimedia back-end

constexpr uint32_t kModeRead = 0x80000001u;
constexpr uint32_t kModeReadMultimedia = 0x80008001u;
constexpr uint32_t kModeWriteNew = 0xC0000010u;
constexpr uint32_t kModeReadWriteAlways = 0xC0000030u;

// File attributes as the library reports them.
constexpr uint32_t kAttributeReadOnly = 0x01;
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeNormal = 0x80;

namespace FileSystem {

class QvFile {
public:
    virtual ~QvFile() = default;
    virtual int32_t Close() = 0;
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    virtual int32_t Seek(int32_t offset, int32_t origin) = 0;
    virtual int32_t GetSize() = 0;
    virtual int32_t Tell() = 0;
    virtual const void* Map() = 0;
    virtual int32_t Flush(int32_t* result) = 0;
    virtual int32_t Open(int32_t* result, const char* name, uint32_t mode) = 0;
};

} // namespace FileSystem

class QvDiscFile : public FileSystem::QvFile {
public:
    QvDiscFile() = default;
    ~QvDiscFile() override;
    QvDiscFile(const QvDiscFile&) = delete;
    QvDiscFile& operator=(const QvDiscFile&) = delete;

    // Releases the chain; the release result, 0 when no stream is attached.
    int32_t Close() override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t GetSize() override;
    int32_t Tell() override;
    const void* Map() override;
    int32_t Flush(int32_t* result) override;
    // Opens a disc file by name (folder part + file part); -1 when the
    // folder or file cannot be opened with the mode, or the file is open.
    int32_t Open(int32_t* result, const char* name, uint32_t mode) override;

    QvStream* GetStream() const { return m_stream; }
    // Stacks a stream on top of the chain; adds the file's reference to it.
    void SetStream(QvStream* stream);   // also called PushStream

private:
    QvStream* m_stream = nullptr;
};

// Free functions on files.
int32_t DiscOpenFile(int32_t* result, QvDiscFile** file, const char* name, uint32_t mode);
int32_t DiscCloseFile(int32_t* result, QvDiscFile* file);
int32_t FileReadExact(int32_t* result, FileSystem::QvFile* file, void* buffer, int32_t count, int32_t* done = nullptr);
int32_t FileWriteExact(int32_t* result, FileSystem::QvFile* file, const void* buffer, int32_t count,
                       int32_t* done = nullptr);
int32_t FileSeek(FileSystem::QvFile* file, int32_t offset, int32_t origin);
int32_t FileTell(FileSystem::QvFile* file);
int32_t FileGetSize(FileSystem::QvFile* file);
int32_t FileFlush(int32_t* result, FileSystem::QvFile* file);

// The record of a disc search, kept by the caller between calls.
struct QvDiscSearch {
    uint32_t attributes = 0;
    uint32_t size = 0;
    uint64_t lastWriteTime = 0; // seconds since 1970, as the system reports them
    char name[kMaxPath] = "";
    uint32_t mask = 0;
    char path[kMaxPath] = "";   // the pattern's folder part followed by the found name
    char* namePart = nullptr;   // points into path
    // Search state: the folder's matching entries, sorted by name.
    struct Entry {
        std::string name;
        uint32_t attributes;
        uint32_t size;
        uint64_t lastWriteTime;
    };
    std::vector<Entry> entries;
    size_t next = 0;
    bool open = false;

    QvDiscSearch() = default;
    QvDiscSearch(const QvDiscSearch&) = delete;
    QvDiscSearch& operator=(const QvDiscSearch&) = delete;
};

// Lists the entries of an absolute folder whose names match a pattern
// (case-insensitive '*' and '?'), sorted by name, "." and ".." included.
// False when the folder cannot be read.
bool ListDiscFolder(const std::string& absoluteFolder, const char* pattern, std::vector<QvDiscSearch::Entry>& out);

// File-system helpers. Paths are made absolute first.
int32_t DiscCreateDirectory(int32_t* result, const char* path);
// Makes a folder unless it is already one: 0 when the path is a folder
// afterwards, also when another process made it between our look and our
// mkdir (test processes and a running game may share a save folder).
int32_t DiscEnsureDirectory(int32_t* result, const char* path);
int32_t DiscRemoveDirectory(int32_t* result, const char* path);
int32_t DiscGetAttributes(int32_t* result, const char* path, uint32_t* attributes);
int32_t DiscSetAttributes(int32_t* result, const char* path, uint32_t attributes);
int32_t DiscGetFileSize(const char* path);
int32_t DiscFileExists(const char* path);
uint32_t DiscIsDirectory(const char* path);
int32_t DiscDeleteFile(int32_t* result, const char* path);
int32_t DiscMoveFile(int32_t* result, const char* from, const char* to);
// Entries of the pattern's folder whose names match the pattern's last
// component, sorted by name; mask -1 accepts everything, otherwise an entry
// must share an attribute bit with the mask. "." and ".." are listed.
int32_t DiscFindFirst(int32_t* result, const char* pattern, QvDiscSearch* search, uint32_t mask);
int32_t DiscFindNext(int32_t* result, QvDiscSearch* search);
int32_t DiscFindClose(int32_t* result, QvDiscSearch* search);

// Whole files. Saving writes "<path>.tmp" and renames it over the file,
// so a failed save leaves the old file whole.
int32_t LoadWholeFile(int32_t* result, const char* path, void* buffer, int32_t capacity, int32_t* size = nullptr);
int32_t SaveWholeFile(int32_t* result, const char* path, const void* buffer, int32_t size);
