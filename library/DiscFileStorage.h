#pragma once
// A disc folder as a file storage.
#include "library/FileStorage.h"

class QvDiscFolder : public QvStorageImpl {
public:
    ~QvDiscFolder() override { CloseSearch(); }

    // Makes the path absolute; -1 when it does not exist. The base path is
    // the absolute path with a separator.
    int32_t Open(int32_t* result, const char* path);

    int32_t OpenFile(int32_t* result, QvDiscFile* file, const char* name, uint32_t mode, uint32_t flags) override;
    int32_t FindFirst(int32_t* result, const char* pattern, QvFindData* record) override;
    int32_t FindNext(int32_t* result, QvFindData* record) override;
    int32_t SetAttributes(int32_t* result, const char* name, uint32_t attributes) override;
    int32_t CreateDirectory(int32_t* result, const char* name) override;
    int32_t Delete(int32_t* result, const char* name) override;
    int32_t Move(int32_t* result, const char* from, const char* to) override;
    void CloseSearch();

private:
    bool FillNext(QvFindData* record);
    QvDiscSearch m_search;
    std::string m_searchFolder; // the pattern's folder part, as the caller wrote it
};

class QvDiscFileStorage : public FileSystem::QvFileStorage {
public:
    // Closes the storage and opens a disc folder on the path; 0 or -1 (the
    // storage then stays empty).
    int32_t Open(int32_t* result, const char* path);
};
