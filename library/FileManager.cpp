/*
 * Searches a list of mounted storages for a name and opens or loads the first match. Each lookup
 * leaves its answer in m_find, which LoadFile and FindFile read right afterwards, so no other
 * lookup may come between. Newer mounts sit at the front and hide older files of the same name.
 */
#include "library/FileManager.h"

#include <new>

uint32_t LoadedBytesTotal = 0;

namespace {

int32_t Answer(int32_t* result, int32_t value)
{
    if (result)
        *result = value;
    return value;
}

} // namespace

CFileManager::~CFileManager() { UnmountAll(); }

int32_t CFileManager::Mount(int32_t* result, const FileSystem::QvFileStorage& storage)
{
    if (!m_mounts) {
        m_mounts.reset(new (std::nothrow) std::list<FileSystem::QvFileStorage>);
        if (!m_mounts)
            return Answer(result, -1);
    }
    m_mounts->push_front(storage);
    return Answer(result, 0);
}

FileSystem::QvFileStorage* CFileManager::Lookup(const char* name)
{
    if (!m_mounts || !name)
        return nullptr;
    for (FileSystem::QvFileStorage& storage : *m_mounts) {
        m_find.Reset();
        int32_t found;
        storage.FindFirst(&found, name, &m_find);
        if (found == 0)
            return &storage;
    }
    return nullptr;
}

int32_t CFileManager::OpenFile(int32_t* result, QvDiscFile* file, const char* name)
{
    FileSystem::QvFileStorage* storage = Lookup(name);
    if (!storage)
        return Answer(result, -1);
    return storage->OpenFile(result, file, name, kModeRead, 0);
}

int32_t CFileManager::LoadFile(int32_t* result, QvByteBuffer* buffer, const char* name)
{
    if (!m_mounts || !buffer)
        return Answer(result, -1);
    QvDiscFile file;
    int32_t opened;
    OpenFile(&opened, &file, name);
    if (opened != 0)
        return Answer(result, -1);
    int32_t opened_size = file.GetSize();
    LoadedBytesTotal += uint32_t(opened_size < 0 ? 0 : opened_size);
    // The size found by the lookup; a disc file that changed since then, or a
    // member whose listing disagrees with its stream, reads short and fails.
    int32_t size = int32_t(m_find.size);
    // A size of 2 GiB or more turns negative in the cast above and is refused here.
    if (size < 0)
        return Answer(result, -1);
    if (buffer->capacity < size || !buffer->data) {
        // The extra byte keeps the request above zero, so an empty file also gets a block.
        buffer->data.reset(new (std::nothrow) uint8_t[size_t(size) + 1]);
        if (!buffer->data) {
            buffer->capacity = buffer->size = 0;
            return Answer(result, -1);
        }
        buffer->capacity = size;
    }
    // A kept block can be larger than the file: loading 40 bytes into a capacity of 100 gives size
    // 40, capacity 100.
    buffer->size = size;
    int32_t exact;
    FileReadExact(&exact, &file, buffer->data.get(), size);
    return Answer(result, exact ? 0 : -1);
}

const char* CFileManager::FindFile(const char* name)
{
    return Lookup(name) ? m_find.path : nullptr;
}

void CFileManager::UnmountAll()
{
    // Destroying the list drops each copy's reference to its implementation; a later Mount builds
    // a new list.
    m_mounts.reset();
}

const char* CFileManager::GetBasePath()
{
    if (!m_mounts || m_mounts->empty())
        return nullptr;
    return m_mounts->front().GetBasePath();
}
