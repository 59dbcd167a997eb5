/*
 * Passes requests to malloc under an adjustable ceiling; ResizeBlock allocates through MemAlloc,
 * so the ceiling and the refusal of size 0 bind it too.
 */
#include "library/MemAlloc.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<size_t> g_allocLimit{SIZE_MAX};
}

void* MemAlloc(size_t size)
{
    // Each request is compared alone, not a running total; at SIZE_MAX the limit refuses nothing.
    if (size == 0 || size > g_allocLimit.load(std::memory_order_relaxed))
        return nullptr;
    return std::malloc(size);
}

void MemFree(void* block)
{
    std::free(block);
}

void* ResizeBlock(void* block, size_t oldSize, size_t newSize)
{
    void* fresh = MemAlloc(newSize);
    if (!fresh)
        return nullptr;
    if (block) {
        std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
        MemFree(block);
    }
    return fresh;
}

void SetMemAllocLimit(size_t maxBytes)
{
    g_allocLimit.store(maxBytes, std::memory_order_relaxed);
}
