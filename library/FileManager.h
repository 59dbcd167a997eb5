#pragma once
// A storage of storages: mounts several storages and looks each name up in
// them, the most recently mounted first.
#include <cstdint>
#include <list>
#include <memory>

#include "library/FileStorage.h"

// A growable byte buffer owned by the caller.
struct QvByteBuffer {
    int32_t capacity = 0;
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> data;
};

// Bytes opened by CFileManager::LoadFile since a subsystem last set it to 0.
extern uint32_t LoadedBytesTotal;

class CFileManager : public FileSystem::QvFileStorage {
public:
    CFileManager() = default;
    ~CFileManager() override;
    CFileManager(const CFileManager&) = delete;
    CFileManager& operator=(const CFileManager&) = delete;

    // Inserts a copy of the storage at the front: it is searched first.
    int32_t Mount(int32_t* result, const FileSystem::QvFileStorage& storage);
    // Opens the first match for reading; stops at the first storage that
    // holds the name even when opening it there fails.
    int32_t OpenFile(int32_t* result, QvDiscFile* file, const char* name);
    using FileSystem::QvFileStorage::OpenFile;
    // Reads the whole file; a buffer whose capacity suffices keeps its block.
    int32_t LoadFile(int32_t* result, QvByteBuffer* buffer, const char* name);
    // The path of the first match as its storage reports it; owned by the
    // manager and valid until its next lookup; null when none has it.
    const char* FindFile(const char* name);
    void UnmountAll();

    // In place of Close.
    void Close() override { UnmountAll(); }
    const char* GetBasePath() override;

    const QvFindData& LastFind() const { return m_find; }

private:
    // The first mounted storage whose search finds the name (the find
    // record then holds its answer), or null.
    FileSystem::QvFileStorage* Lookup(const char* name);

    QvFindData m_find;
    std::unique_ptr<std::list<FileSystem::QvFileStorage>> m_mounts;
};
