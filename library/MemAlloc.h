#pragma once
// The library's allocation functions. Blocks come from the runtime's
// allocator and go back to it through MemFree.
#include <cstddef>

// A block of size bytes, or null for size 0 or when memory is exhausted.
void* MemAlloc(size_t size);

// Returns a block from MemAlloc (or ResizeBlock); null is ignored.
void MemFree(void* block);

// Moves a block to a new block of newSize bytes from MemAlloc, copying the
// smaller of the two sizes, and frees the old block. When the new block
// cannot be had (newSize 0 included) it answers null and the old block stays
// valid and owned by the caller. A null old block copies nothing.
void* ResizeBlock(void* block, size_t oldSize, size_t newSize);

// Test hook: MemAlloc refuses (answers null for) any request above maxBytes
// until the limit is lifted with SIZE_MAX. Lets tests reach the paths of a
// failed allocation without exhausting the machine.
void SetMemAllocLimit(size_t maxBytes);
