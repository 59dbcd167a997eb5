/*
 * Serves one disc folder as a file storage. QvDiscFolder::Open fixes the absolute base path, and
 * the later calls put it in front of a relative name, which must first pass
 * IsContainedRelativePath, before handing the work to the disc functions. A folder object holds
 * one search at a time, shared by FindFirst and FindNext. QvDiscFileStorage::Open creates such a
 * folder and attaches it to the storage.
 */
#include "library/DiscFileStorage.h"

#include "library/Stream.h"

namespace {

int32_t Answer(int32_t* result, int32_t value)
{
    if (result)
        *result = value;
    return value;
}

} // namespace

// The base path is replaced only once the new one is known to exist, so a failed open keeps the
// old one. Names are appended directly, which is why it must end in a separator.
int32_t QvDiscFolder::Open(int32_t* result, const char* path)
{
    char absolute[kMaxPath];
    int32_t made;
    if (MakeAbsolutePath(&made, absolute, sizeof absolute, path) != 0)
        return Answer(result, -1);
    if (!DiscFileExists(absolute))
        return Answer(result, -1);
    m_basePath = absolute;
    if (m_basePath.back() != '/' && m_basePath.back() != '\\')
        m_basePath.push_back('/');
    return Answer(result, 0);
}

// The file must not have a stream yet, otherwise the new one would be stacked on top of the open
// one. The flags are ignored.
int32_t QvDiscFolder::OpenFile(int32_t* result, QvDiscFile* file, const char* name, uint32_t mode, uint32_t)
{
    // Names come from data files and callers: they stay inside the folder.
    if (!file || file->GetStream() || !IsContainedRelativePath(name))
        return Answer(result, -1);
    std::string path = m_basePath + name;
    QvStream* stream;
    int32_t opened;
    if (mode & kFileMultimedia) {
        auto* mmio = new QvMmioFileStream;
        // The multimedia bit only selects the stream class and is removed before the open:
        // 0x80008001 becomes 0x80000001, which is kModeRead.
        mmio->Open(&opened, path.c_str(), mode & ~kFileMultimedia);
        stream = mmio;
    } else {
        auto* disc = new QvWin32FileStream;
        disc->Open(&opened, path.c_str(), mode);
        stream = disc;
    }
    if (opened != 0) {
        // No one holds a reference to the new stream yet. Taking one and dropping it lets the
        // stream dispose of itself.
        stream->AddRef();
        stream->Release();
        return Answer(result, -1);
    }
    file->SetStream(stream);
    return Answer(result, 0);
}

// Steps through the list that DiscFindFirst collected. Only the last write time is known, so it
// fills all three time fields. The record's path is built from the folder part as the caller wrote
// it, not from the base path. At the end the record is left unchanged.
bool QvDiscFolder::FillNext(QvFindData* record)
{
    if (!m_search.open || m_search.next >= m_search.entries.size())
        return false;
    const QvDiscSearch::Entry& entry = m_search.entries[m_search.next++];
    record->size = entry.size;
    record->attributes = entry.attributes;
    record->lastWriteTime = record->lastAccessTime = record->creationTime = entry.lastWriteTime;
    record->SetPath(m_searchFolder, entry.name.c_str());
    return true;
}

int32_t QvDiscFolder::FindFirst(int32_t* result, const char* pattern, QvFindData* record)
{
    // A new search ends the previous one, even if the pattern is then refused.
    CloseSearch();
    if (!IsContainedRelativePath(pattern) || !record)
        return Answer(result, -1);
    m_searchFolder = PatternFolderPart(pattern);
    std::string whole = m_basePath + pattern;
    int32_t found;
    DiscFindFirst(&found, whole.c_str(), &m_search, 0xFFFFFFFFu);
    if (found != 0) {
        CloseSearch();
        return Answer(result, -1);
    }
    // DiscFindFirst has taken the first entry already: list from it again.
    m_search.next = 0;
    return Answer(result, FillNext(record) ? 0 : -1);
}

int32_t QvDiscFolder::FindNext(int32_t* result, QvFindData* record)
{
    if (!record)
        return Answer(result, -1);
    // Without an open search FillNext finds nothing, so this answers -1.
    return Answer(result, FillNext(record) ? 0 : -1);
}

int32_t QvDiscFolder::SetAttributes(int32_t* result, const char* name, uint32_t attributes)
{
    if (!IsContainedRelativePath(name))
        return Answer(result, -1);
    std::string path = m_basePath + (name ? name : "");
    return DiscSetAttributes(result, path.c_str(), attributes);
}

int32_t QvDiscFolder::CreateDirectory(int32_t* result, const char* name)
{
    if (!IsContainedRelativePath(name))
        return Answer(result, -1);
    std::string path = m_basePath + (name ? name : "");
    return DiscCreateDirectory(result, path.c_str());
}

int32_t QvDiscFolder::Delete(int32_t* result, const char* name)
{
    if (!IsContainedRelativePath(name))
        return Answer(result, -1);
    std::string path = m_basePath + (name ? name : "");
    // Folders and files need different system calls. A folder must be empty to go, and a missing
    // name falls through to DiscDeleteFile, which answers -1.
    if (DiscIsDirectory(path.c_str()))
        return DiscRemoveDirectory(result, path.c_str());
    return DiscDeleteFile(result, path.c_str());
}

int32_t QvDiscFolder::Move(int32_t* result, const char* from, const char* to)
{
    // Both ends are checked, so neither name may point outside the folder. DiscMoveFile refuses an
    // existing target.
    if (!IsContainedRelativePath(from) || !IsContainedRelativePath(to))
        return Answer(result, -1);
    std::string a = m_basePath + (from ? from : "");
    std::string b = m_basePath + (to ? to : "");
    return DiscMoveFile(result, a.c_str(), b.c_str());
}

// Also run by the destructor; calling it without a search does no harm.
void QvDiscFolder::CloseSearch()
{
    int32_t closed;
    DiscFindClose(&closed, &m_search);
}

int32_t QvDiscFileStorage::Open(int32_t* result, const char* path)
{
    // Closing first means a failed open leaves the storage empty, not on its old folder.
    Close();
    auto* folder = new QvDiscFolder;
    int32_t opened;
    folder->Open(&opened, path);
    if (opened != 0) {
        // The folder was never attached, so it is still ours to delete.
        delete folder;
        return Answer(result, -1);
    }
    Attach(folder);
    return Answer(result, 0);
}
