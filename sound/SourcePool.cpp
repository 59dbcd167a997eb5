#include "sound/SourcePool.h"

#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEEPS_POOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DEEPS_POOL_ASAN 1
#endif
#ifdef DEEPS_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

SourcePool::SourcePool(size_t objectSize)
    : m_size(objectSize < sizeof(Link) ? sizeof(Link) : objectSize)
{
}

SourcePool::~SourcePool()
{
    platform::CriticalSectionLock lock(m_lock);
    while (m_free) {
        Link* link = m_free;
        POOL_UNPOISON(link, m_size);
        m_free = link->next;
        ::operator delete(link);
    }
    m_freeCount = 0;
}

void* SourcePool::Allocate(size_t size)
{
    if (size != m_size)
        return ::operator new(size);
    {
        platform::CriticalSectionLock lock(m_lock);
        if (m_free) {
            Link* link = m_free;
            POOL_UNPOISON(link, m_size);
            m_free = link->next;
            --m_freeCount;
            return link;
        }
        ++m_heapAllocations;
    }
    return ::operator new(size);
}

void SourcePool::Free(void* object, size_t size)
{
    if (!object)
        return;
    if (size != m_size) {
        ::operator delete(object);
        return;
    }
    platform::CriticalSectionLock lock(m_lock);
    Link* link = static_cast<Link*>(object);
    link->next = m_free;
    m_free = link;
    ++m_freeCount;
    POOL_POISON(link, m_size);
}

size_t SourcePool::FreeCount()
{
    platform::CriticalSectionLock lock(m_lock);
    return m_freeCount;
}

uint64_t SourcePool::HeapAllocations()
{
    platform::CriticalSectionLock lock(m_lock);
    return m_heapAllocations;
}
