/*
 * Forwards file operations from small copyable proxies to shared, reference-counted
 * implementations. Each attached proxy owns one reference to its implementation, and an
 * implementation owns one to whatever lies beneath it, so dropping the last reference closes an
 * implementation and then releases the next one down. Helpers split patterns and build the paths
 * that find records carry.
 */
#include "library/FileStorage.h"

#include "library/BoundedString.h"

#include <algorithm>
#include <cstring>

namespace {

int32_t Answer(int32_t* result, int32_t value)
{
    if (result)
        *result = value;
    return value;
}

} // namespace

void QvFindData::SetPath(const std::string& folder, const char* name)
{
    std::string whole = folder + (name ? name : "");
    size_t length = std::min(whole.size(), sizeof path - 1);
    std::memcpy(path, whole.data(), length);
    path[length] = 0;
    // With folder "maps\" and name "a.txt" the offset is 5. A folder too long for the buffer puts
    // it on the terminator, so the name part is empty.
    nameOffset = std::min(folder.size(), length);
}

std::string PatternFolderPart(const char* pattern)
{
    if (!pattern)
        return {};
    const char* cut = pattern;
    for (const char* p = pattern; *p; ++p)
        if (*p == '\\' || *p == '/')
            cut = p + 1;
    return std::string(pattern, size_t(cut - pattern));
}

// ---- implementation base -------------------------------------------------

int32_t QvStorageImpl::MakePath(int32_t* result, std::string& out, const std::string& name)
{
    out = m_basePath + name;
    return Answer(result, 0);
}

int32_t QvStorageImpl::MakePathInto(int32_t* result, char* buffer, const char* name, size_t capacity)
{
    if (!buffer || capacity == 0)
        return Answer(result, -1);
    QvBoundedString path(buffer, capacity, true);
    path.AssignText(m_basePath.c_str());
    path.AppendText(name);
    return Answer(result, path.Truncated() ? -1 : 0);
}

void QvStorageImpl::SetInner(QvStorageImpl* impl)
{
    if (!impl)
        return;
    // What was beneath this object moves beneath impl first; linking impl before that would lose
    // it. An object over A that is given B ends up over B, with A below B. No reference is added:
    // the caller's passes to the link.
    if (m_inner)
        impl->SetInner(m_inner);
    m_inner = impl;
}

int32_t QvStorageImpl::Release()
{
    // The count starts at 0, so the first Attach makes it 1. The result of the atomic decrement is
    // kept, since another owner may free the object once this reference is gone.
    int32_t remaining = --m_refs;
    if (remaining > 0)
        return remaining;
    Close();
    QvStorageImpl* inner = m_inner;
    m_inner = nullptr;
    if (inner)
        inner->Release();
    delete this;
    return 0;
}

// ---- proxy ---------------------------------------------------------------

namespace FileSystem {

QvFileStorage::QvFileStorage(const QvFileStorage& other) : m_impl(other.m_impl)
{
    if (m_impl)
        m_impl->AddRef();
}

QvFileStorage& QvFileStorage::operator=(const QvFileStorage& other)
{
    if (this != &other) {
        // Taken before the old one is dropped: when two proxies share an implementation, its count
        // goes from 2 to 3 and back to 2.
        if (other.m_impl)
            other.m_impl->AddRef();
        if (m_impl)
            m_impl->Release();
        m_impl = other.m_impl;
    }
    return *this;
}

QvFileStorage::~QvFileStorage()
{
    if (m_impl)
        m_impl->Release();
    m_impl = nullptr;
}

void QvFileStorage::Attach(QvStorageImpl* impl)
{
    if (!impl)
        return;
    impl->AddRef();
    // The reference this proxy held on the old implementation passes to impl's link, so it is not
    // released. Copies made earlier still hold the old implementation alone.
    if (m_impl)
        impl->SetInner(m_impl);
    m_impl = impl;
}

void QvFileStorage::Close()
{
    if (m_impl)
        m_impl->Release();
    m_impl = nullptr;
}

int32_t QvFileStorage::FindFirst(int32_t* result, const char* pattern, QvFindData* record)
{
    // With nothing attached, Answer still fills result, so a caller that reads only result, as
    // CFileManager's lookup does, sees the failure.
    return m_impl ? m_impl->FindFirst(result, pattern, record) : Answer(result, -1);
}

int32_t QvFileStorage::FindNext(int32_t* result, QvFindData* record)
{
    return m_impl ? m_impl->FindNext(result, record) : Answer(result, -1);
}

int32_t QvFileStorage::OpenFile(int32_t* result, QvDiscFile* file, const char* name, uint32_t mode, uint32_t flags)
{
    return m_impl ? m_impl->OpenFile(result, file, name, mode, flags) : Answer(result, -1);
}

int32_t QvFileStorage::MakePath(int32_t* result, std::string& out, const std::string& name)
{
    return m_impl ? m_impl->MakePath(result, out, name) : Answer(result, -1);
}

int32_t QvFileStorage::MakePathInto(int32_t* result, char* buffer, const char* name, size_t capacity)
{
    return m_impl ? m_impl->MakePathInto(result, buffer, name, capacity) : Answer(result, -1);
}

const char* QvFileStorage::GetBasePath()
{
    return m_impl ? m_impl->GetBasePath() : nullptr;
}

int32_t QvFileStorage::SetAttributes(int32_t* result, const char* name, uint32_t attributes)
{
    return m_impl ? m_impl->SetAttributes(result, name, attributes) : Answer(result, -1);
}

int32_t QvFileStorage::CreateDirectory(int32_t* result, const char* name)
{
    return m_impl ? m_impl->CreateDirectory(result, name) : Answer(result, -1);
}

int32_t QvFileStorage::Delete(int32_t* result, const char* name)
{
    return m_impl ? m_impl->Delete(result, name) : Answer(result, -1);
}

int32_t QvFileStorage::Move(int32_t* result, const char* from, const char* to)
{
    return m_impl ? m_impl->Move(result, from, to) : Answer(result, -1);
}

} // namespace FileSystem
