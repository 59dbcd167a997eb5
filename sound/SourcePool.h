#pragma once
// SourcePool: the free list behind one source class. Every pooled class has
// its own pool of objects of exactly its size under a lock of its own, so
// starting and ending sounds allocates nothing once the lists are warm. A
// request of another size (a derived class without a pool of its own) goes
// straight to the heap. The pools are drained when the program exits. Under
// AddressSanitizer an object on a free list is poisoned, so a use after
// release is reported as on the heap; the list itself is kept outside the
// objects, so that a leak check made while the pools are full (libFuzzer
// checks after every input) still sees every listed object as reachable.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Sync.h"

class SourcePool {
public:
    explicit SourcePool(size_t objectSize);
    ~SourcePool();
    SourcePool(const SourcePool&) = delete;
    SourcePool& operator=(const SourcePool&) = delete;

    void* Allocate(size_t size);
    void Free(void* object, size_t size);

    // Objects waiting on the free list.
    size_t FreeCount();
    // Objects taken from the heap by this pool since the program started.
    uint64_t HeapAllocations();

private:
    const size_t m_size;
    platform::CriticalSection m_lock;
    std::vector<void*> m_free; // grows while warming up, then only reuses its room
    uint64_t m_heapAllocations = 0;
};

// In a pooled class's body: its allocation functions and its pool.
#define DEEPS_POOLED_SOURCE()                                  \
public:                                                        \
    static void* operator new(size_t size);                    \
    static void operator delete(void* object, size_t size);    \
    static SourcePool& Pool();

// In the class's source file.
#define DEEPS_DEFINE_SOURCE_POOL(Class)                                                   \
    SourcePool& Class::Pool()                                                              \
    {                                                                                      \
        static SourcePool pool(sizeof(Class));                                             \
        return pool;                                                                       \
    }                                                                                      \
    void* Class::operator new(size_t size) { return Pool().Allocate(size); }               \
    void Class::operator delete(void* object, size_t size) { Pool().Free(object, size); }  \
    namespace {                                                                            \
    [[maybe_unused]] const SourcePool& g_pool##Class = Class::Pool();                      \
    }
