/*
 * Recycles memory blocks of one size: Free pushes a block on a vector, Allocate pops the latest
 * one, and the heap serves an empty list or another size. A block must be freed with the size it
 * was allocated with, since that alone decides between list and heap. One lock guards both the
 * list and the counter.
 */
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
    : m_size(objectSize)
{
}

SourcePool::~SourcePool()
{
    platform::CriticalSectionLock lock(m_lock);
    for (void* object : m_free) {
        // Poisoned since Free, the block must be made accessible again before the heap takes it
        // back.
        POOL_UNPOISON(object, m_size);
        ::operator delete(object);
    }
    m_free.clear();
}

void* SourcePool::Allocate(size_t size)
{
    if (size != m_size)
        return ::operator new(size);
    {
        platform::CriticalSectionLock lock(m_lock);
        if (!m_free.empty()) {
            void* object = m_free.back();
            m_free.pop_back();
            POOL_UNPOISON(object, m_size);
            return object;
        }
        // Requests of another size are not counted.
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
    m_free.push_back(object);
    POOL_POISON(object, m_size);
}

size_t SourcePool::FreeCount()
{
    platform::CriticalSectionLock lock(m_lock);
    return m_free.size();
}

uint64_t SourcePool::HeapAllocations()
{
    platform::CriticalSectionLock lock(m_lock);
    return m_heapAllocations;
}
