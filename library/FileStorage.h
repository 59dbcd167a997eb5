#pragma once
// File storages: places that hold files (a disc folder, a WAD archive).
//
// Game code holds the small proxy FileSystem::QvFileStorage, which forwards
// every operation to a reference-counted implementation, so copies of a
// storage share one open folder or archive. Every forwarding operation
// answers -1 when nothing is attached.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "library/DiscFile.h"

// Characters a find record's path holds, its terminator included. Wider
// than the 260 characters of a path on disc: a WAD archive's member paths
// have no limit of their own, and a listed path must be whole to be opened
// again (an archive leaves out members whose paths are longer).
constexpr size_t kFindPathCapacity = 1024;

// The record that FindFirst and FindNext fill, owned by the caller.
struct QvFindData {
    uint32_t size = 0;          // bytes (low 32 bits); 0 for a WAD folder
    uint32_t attributes = 0;    // 0x81 for a WAD member, 16 for a folder
    uint64_t lastWriteTime = 0; // 0 in a WAD archive
    uint64_t lastAccessTime = 0;
    uint64_t creationTime = 0;
    size_t nameOffset = 0;      // where the found entry's own name starts in path
    char path[kFindPathCapacity] = ""; // the pattern's folder part followed by the found name

    const char* NamePart() const { return path + nameOffset; }
    // Empty path, name part at its start.
    void Reset()
    {
        path[0] = 0;
        nameOffset = 0;
    }
    // Copies folder (the pattern's folder part) followed by name into path,
    // cut to the path's capacity; the name part points at name.
    void SetPath(const std::string& folder, const char* name);
};

// The folder part of a pattern: up to and including its last separator.
std::string PatternFolderPart(const char* pattern);

class QvStorageImpl {
public:
    QvStorageImpl() = default;
    virtual ~QvStorageImpl() = default;
    QvStorageImpl(const QvStorageImpl&) = delete;
    QvStorageImpl& operator=(const QvStorageImpl&) = delete;

    virtual int32_t OpenFile(int32_t* result, QvDiscFile* file, const char* name, uint32_t mode, uint32_t flags) = 0;
    virtual int32_t FindFirst(int32_t* result, const char* pattern, QvFindData* record) = 0;
    virtual int32_t FindNext(int32_t* result, QvFindData* record) = 0;
    // base path + name; 0.
    virtual int32_t MakePath(int32_t* result, std::string& out, const std::string& name);
    // base path + name into a fixed buffer; -1 when it had to be cut (the
    // buffer then holds the first capacity - 1 characters, terminated).
    virtual int32_t MakePathInto(int32_t* result, char* buffer, const char* name, size_t capacity);
    virtual const char* GetBasePath() { return m_basePath.c_str(); }
    virtual int32_t SetAttributes(int32_t* result, const char* name, uint32_t attributes) = 0;
    virtual int32_t CreateDirectory(int32_t* result, const char* name) = 0;
    virtual int32_t Delete(int32_t* result, const char* name) = 0;
    virtual int32_t Move(int32_t* result, const char* from, const char* to) = 0;
    virtual void SetInner(QvStorageImpl* impl);
    virtual void Close() {}

    int32_t AddRef() { return ++m_refs; }
    int32_t Release();

protected:
    QvStorageImpl* m_inner = nullptr;
    std::string m_basePath;

private:
    std::atomic<int32_t> m_refs{0};
};

namespace FileSystem {

class QvFileStorage {
public:
    QvFileStorage() = default;
    QvFileStorage(const QvFileStorage& other);
    QvFileStorage& operator=(const QvFileStorage& other);
    virtual ~QvFileStorage();

    virtual void Close();
    virtual int32_t FindFirst(int32_t* result, const char* pattern, QvFindData* record);
    virtual int32_t FindNext(int32_t* result, QvFindData* record);
    virtual int32_t OpenFile(int32_t* result, QvDiscFile* file, const char* name, uint32_t mode, uint32_t flags);
    virtual int32_t MakePath(int32_t* result, std::string& out, const std::string& name);
    virtual int32_t MakePathInto(int32_t* result, char* buffer, const char* name, size_t capacity);
    virtual const char* GetBasePath();
    virtual int32_t SetAttributes(int32_t* result, const char* name, uint32_t attributes);
    virtual int32_t CreateDirectory(int32_t* result, const char* name);
    virtual int32_t Delete(int32_t* result, const char* name);
    virtual int32_t Move(int32_t* result, const char* from, const char* to);

    bool IsOpen() const { return m_impl != nullptr; }

protected:
    // Adds a reference; an implementation already held goes beneath the new
    // one.
    void Attach(QvStorageImpl* impl);
    QvStorageImpl* m_impl = nullptr;
};

} // namespace FileSystem
