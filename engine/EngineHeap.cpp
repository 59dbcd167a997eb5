/*
 * Carves blocks for the engine out of a few large malloc chunks and keeps the free ones in lists
 * by size class, four classes to each power of two. A request is rounded up to a class and served
 * from the first non-empty list at or above it; any remainder is split off and filed again.
 * Freeing merges a block with its free neighbours, so two free blocks never lie side by side in a
 * chunk. EngineAlloc adds cache purging and growth by a further chunk, and ends the program when
 * neither can meet a request. The state is all in g_heap, which EngineHeapInit must set up before
 * an allocation can succeed.
 */
#include "engine/EngineHeap.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "engine/EngineTexture.h"
#include "engine/MeshResource.h"
#include "library/ErrorReport.h"
#include "library/Log.h"

// In the sanitizer build the payload of every free block is poisoned, so a
// primitive used after its frame was freed is reported where it is touched.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEEPS_ENGINE_HEAP_POISON 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(DEEPS_ENGINE_HEAP_POISON)
#define DEEPS_ENGINE_HEAP_POISON 1
#endif
#if DEEPS_ENGINE_HEAP_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace {

void Poison(const void* at, size_t bytes)
{
#if DEEPS_ENGINE_HEAP_POISON
    ASAN_POISON_MEMORY_REGION(at, bytes);
#else
    (void)at;
    (void)bytes;
#endif
}

void Unpoison(const void* at, size_t bytes)
{
#if DEEPS_ENGINE_HEAP_POISON
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#else
    (void)at;
    (void)bytes;
#endif
}

// Without the sanitizer this answers false, so EngineFree then relies on the header fields alone.
bool IsPoisoned(const void* at)
{
#if DEEPS_ENGINE_HEAP_POISON
    return __asan_address_is_poisoned(at) != 0;
#else
    (void)at;
    return false;
#endif
}

// Block sizes are multiples of this, so with a chunk's start on a 32-byte boundary every header
// lands on one too.
constexpr uint64_t kGranule = 64;
constexpr uint64_t kChunkAlignment = 32;

struct Chunk {
    void* raw = nullptr;               // as the system gave it, for release
    EngineBlockHeader* first = nullptr; // the first 32-byte boundary in raw
    uint64_t bytes = 0;
};

struct Heap {
    Chunk chunks[kEngineHeapMaxChunks];
    int chunkCount = 0;
    EngineBlockHeader* heads[kEngineHeapClasses] = {};
    // Class c is bit c & 63 of word c >> 6: class 83 is bit 19 of the second word. The bits must
    // agree with heads, since allocation takes a list's head without testing it for null.
    uint64_t nonEmpty[2] = {}; // bit c set when list c holds a block
    // Raised only when a chunk is added; splitting and merging inside a chunk cannot make a block
    // larger than the chunk.
    int highestClass = 0;
    uint64_t totalBytes = 0;
    bool initialised = false;
    uint64_t bytesInUse = 0;
    uint64_t highWaterBytes = 0;
    uint64_t blocksInUse = 0;
};

Heap g_heap;

uint8_t* Bytes(EngineBlockHeader* block) { return reinterpret_cast<uint8_t*>(block); }
EngineBlockHeader* NextPhysical(EngineBlockHeader* block)
{
    return reinterpret_cast<EngineBlockHeader*>(Bytes(block) + block->size);
}

// The value must not be zero, for which __builtin_clzll is undefined.
int HighestBit(uint64_t value) { return 63 - __builtin_clzll(value); }

void MarkList(int sizeClass, bool nonEmpty)
{
    const uint64_t bit = uint64_t(1) << (sizeClass & 63);
    if (nonEmpty)
        g_heap.nonEmpty[sizeClass >> 6] |= bit;
    else
        g_heap.nonEmpty[sizeClass >> 6] &= ~bit;
}

// The first non-empty list at or above sizeClass, -1 when there is none.
int FirstListFrom(int sizeClass)
{
    if (sizeClass < 64) {
        // Masks off the classes below the wanted one; the lowest bit left is then the smallest
        // list that will do.
        const uint64_t low = g_heap.nonEmpty[0] & (~uint64_t(0) << sizeClass);
        if (low)
            return __builtin_ctzll(low);
        sizeClass = 64;
    }
    const uint64_t high = g_heap.nonEmpty[1] & (~uint64_t(0) << (sizeClass - 64));
    return high ? 64 + __builtin_ctzll(high) : -1;
}

// Finds the list through sizeClass, so it must run before a caller changes that field. Changing it
// first would damage another list's head.
void Unlink(EngineBlockHeader* block)
{
    if (block->nextFree)
        block->nextFree->previousFree = block->previousFree;
    if (block->previousFree) {
        block->previousFree->nextFree = block->nextFree;
    } else {
        g_heap.heads[block->sizeClass] = block->nextFree;
        if (!block->nextFree)
            MarkList(block->sizeClass, false);
    }
    block->nextFree = nullptr;
    block->previousFree = nullptr;
}

// Files a free block at the head of its floor class's list.
void Push(EngineBlockHeader* block)
{
    const int sizeClass = EngineHeapFloorClass(block->size);
    block->sizeClass = static_cast<uint16_t>(sizeClass);
    block->used = 0;
    block->previousFree = nullptr;
    block->nextFree = g_heap.heads[sizeClass];
    if (block->nextFree)
        block->nextFree->previousFree = block;
    g_heap.heads[sizeClass] = block;
    MarkList(sizeClass, true);
}

// Obtains a chunk of bytes (a multiple of 64) and files it as one free block.
bool AddChunk(uint64_t bytes)
{
    if (g_heap.chunkCount >= kEngineHeapMaxChunks)
        return false;
    // The 32 spare bytes leave room to move the start up to a boundary: a raw address of 0x1010
    // gives a first block at 0x1020.
    void* raw = std::malloc(bytes + kChunkAlignment);
    if (!raw)
        return false;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + kChunkAlignment - 1) & ~(kChunkAlignment - 1);
    auto* block = reinterpret_cast<EngineBlockHeader*>(aligned);
    *block = EngineBlockHeader{};
    block->size = static_cast<uint32_t>(bytes);
    // With previousPhysical left null, this closes the chunk at both ends, so merging never
    // reaches outside it.
    block->lastInChunk = 1;
    Push(block);
    // The header stays readable because the list links and the neighbour checks use it while the
    // block is free.
    Poison(Bytes(block) + kEngineBlockHeaderBytes, bytes - kEngineBlockHeaderBytes);
    Chunk& chunk = g_heap.chunks[g_heap.chunkCount++];
    chunk.raw = raw;
    chunk.first = block;
    chunk.bytes = bytes;
    if (block->sizeClass > g_heap.highestClass)
        g_heap.highestClass = block->sizeClass;
    g_heap.totalBytes += bytes;
    return true;
}

// The chunk a block address lies in on a 64-byte step from its start, or
// null: a pointer the heap cannot have handed out.
const Chunk* ChunkHolding(const EngineBlockHeader* block)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(block);
    for (int i = 0; i < g_heap.chunkCount; ++i) {
        const Chunk& chunk = g_heap.chunks[i];
        const uintptr_t first = reinterpret_cast<uintptr_t>(chunk.first);
        // The step is measured from the chunk's first block, not from address zero, as the chunk
        // itself is only 32-byte aligned.
        if (at >= first && at < first + chunk.bytes)
            return (at - first) % kGranule == 0 ? &chunk : nullptr;
    }
    return nullptr;
}

[[noreturn]] void EndProgram(size_t request, const char* why)
{
    char line[256];
    std::snprintf(line, sizeof line, "Engine heap %s: request of %zu bytes, %d chunks, %" PRIu64 " bytes", why, request,
                  g_heap.chunkCount, g_heap.totalBytes);
    LogMessage("%s\n", line);
    ReportError(__FILE__, __LINE__, "ERROR", line);
    // Leaves at once, without running static destructors or atexit handlers.
    std::_Exit(-1);
}

} // namespace

uint64_t EngineHeapClassSize(int sizeClass)
{
    if (sizeClass < 8 || sizeClass >= kEngineHeapClasses)
        return 0;
    const int k = sizeClass >> 2;
    const int s = sizeClass & 3;
    return uint64_t(4 + s) << (k - 2);
}

// Rounds down, so each block in list c has at least the size of class c. For 576 bytes, k is 9 and
// the lead 576 >> 7 = 4, giving class 36, whose size is 512. The size must be at least 4, or the
// shift would be negative.
int EngineHeapFloorClass(uint64_t bytes)
{
    // The three leading bits of the size give (4 + s), the highest bit k.
    const int k = HighestBit(bytes);
    const int lead = static_cast<int>(bytes >> (k - 2)); // 4 to 7
    return 4 * k + (lead - 4);
}

int EngineHeapRequestClass(size_t n)
{
    // Tested before the header is added, so that a huge n cannot wrap the sum below.
    if (n > kEngineHeapLargestBlock - kEngineBlockHeaderBytes)
        return -1;
    const uint64_t size = (uint64_t(n) + kEngineBlockHeaderBytes + kGranule - 1) & ~(kGranule - 1);
    const int k = HighestBit(size);
    int sizeClass = EngineHeapFloorClass(size);
    // Bits below the three leading ones mean the floor class is too small, so the next one is
    // taken: 576 goes from class 36 to class 37, 640 bytes. Rounding up here and down when filing
    // lets any block in a sufficient list fit without a search.
    if (size & ((uint64_t(1) << (k - 2)) - 1))
        ++sizeClass;
    // Rounding up may have passed the limit although the size itself was within it.
    return EngineHeapClassSize(sizeClass) <= kEngineHeapLargestBlock ? sizeClass : -1;
}

bool EngineHeapInit(uint64_t bytes)
{
    // A second set-up frees the old chunks, so pointers handed out before it become invalid.
    if (g_heap.initialised)
        EngineHeapRelease();
    g_heap = Heap{};
    bytes &= ~(kGranule - 1);
    if (bytes < kGranule || bytes > kEngineHeapLargestBlock) {
        LogMessage("Engine heap: a size of %" PRIu64 " bytes cannot be set up\n", bytes);
        return false;
    }
    if (!AddChunk(bytes)) {
        LogMessage("Engine heap: the system refused %" PRIu64 " bytes\n", bytes);
        return false;
    }
    g_heap.initialised = true;
    return true;
}

void EngineHeapRelease()
{
    for (int i = 0; i < g_heap.chunkCount; ++i) {
        // Covers the whole raw allocation, alignment bytes included, before it goes back to the
        // system allocator.
        Unpoison(g_heap.chunks[i].raw, g_heap.chunks[i].bytes + kChunkAlignment);
        std::free(g_heap.chunks[i].raw);
    }
    g_heap = Heap{};
}

bool EngineHeapIsInitialised() { return g_heap.initialised; }

// Returns null on failure without purging, growing or ending the program, which lets EngineAlloc
// retry it.
void* EngineHeapTryAlloc(size_t n)
{
    if (!g_heap.initialised)
        return nullptr;
    const int sizeClass = EngineHeapRequestClass(n);
    if (sizeClass < 0)
        return nullptr;
    const int list = FirstListFrom(sizeClass);
    if (list < 0)
        return nullptr;
    EngineBlockHeader* block = g_heap.heads[list];
    Unlink(block);
    const uint32_t nominal = static_cast<uint32_t>(EngineHeapClassSize(sizeClass));
    // Both sizes are multiples of 64, so the rest is zero or at least 64 bytes. A 640-byte request
    // met from a 2,097,152-byte block in list 84 leaves 2,096,512 bytes, filed in list 83.
    const uint32_t rest = block->size - nominal;
    block->used = 1;
    block->sizeClass = static_cast<uint16_t>(sizeClass);
    block->size = nominal;
    if (rest) {
        auto* tail = NextPhysical(block);
        Unpoison(tail, kEngineBlockHeaderBytes);
        *tail = EngineBlockHeader{};
        tail->previousPhysical = block;
        tail->size = rest;
        // The tail takes over the block's place at the chunk's end, if it had it; otherwise the
        // block after it must point back to the tail. The tail needs no merge, because a free
        // block's neighbours are in use.
        tail->lastInChunk = block->lastInChunk;
        block->lastInChunk = 0;
        if (!tail->lastInChunk)
            NextPhysical(tail)->previousPhysical = tail;
        Push(tail);
    }
    g_heap.bytesInUse += nominal;
    ++g_heap.blocksInUse;
    if (g_heap.bytesInUse > g_heap.highWaterBytes)
        g_heap.highWaterBytes = g_heap.bytesInUse;
    uint8_t* payload = Bytes(block) + kEngineBlockHeaderBytes;
    // Only the n bytes asked for are opened, so in the sanitizer build a write into the rounding
    // slack is reported.
    Unpoison(payload, n);
    return payload;
}

void* EngineAlloc(size_t n)
{
    if (!g_heap.initialised) {
        LogMessage("Engine heap: a request of %zu bytes before the heap is set up\n", n);
        return nullptr;
    }
    if (void* p = EngineHeapTryAlloc(n))
        return p;
    // Goes on as long as a purge reports memory given back, since one round may not free a large
    // enough stretch.
    while (PurgeEngineCaches())
        if (void* p = EngineHeapTryAlloc(n))
            return p;
    const int sizeClass = EngineHeapRequestClass(n);
    if (sizeClass < 0)
        EndProgram(n, "cannot hold the request");
    // One chunk of whole 2 MB steps, so a request above 2 MB is met too.
    const uint64_t nominal = EngineHeapClassSize(sizeClass);
    // Rounds up to whole steps: a class of 2.5 MB gets a 4 MB chunk, and the unused part stays as
    // a free block.
    const uint64_t chunk = (nominal + kEngineHeapGrowthBytes - 1) / kEngineHeapGrowthBytes * kEngineHeapGrowthBytes;
    if (g_heap.chunkCount >= kEngineHeapMaxChunks)
        EndProgram(n, "has no chunk left");
    if (!AddChunk(chunk))
        EndProgram(n, "growth refused by the system");
    void* p = EngineHeapTryAlloc(n);
    if (!p)
        EndProgram(n, "growth failed");
    return p;
}

// Null is ignored, and a pointer that fails the checks is logged and left alone. A block in use
// has exactly its class's size, which a free block need not have.
void EngineFree(void* p)
{
    if (!p)
        return;
    auto* block = reinterpret_cast<EngineBlockHeader*>(static_cast<uint8_t*>(p) - kEngineBlockHeaderBytes);
    const Chunk* chunk = g_heap.initialised ? ChunkHolding(block) : nullptr;
    // A block merged into a free neighbour lies inside poisoned memory; its
    // old header is not read.
    if (!chunk || IsPoisoned(block) || block->used != 1 || block->sizeClass >= kEngineHeapClasses ||
        block->size != EngineHeapClassSize(block->sizeClass) ||
        Bytes(block) + block->size > Bytes(chunk->first) + chunk->bytes) {
        LogMessage("Engine heap: free of %p, which is not a block in use\n", p);
        return;
    }
    g_heap.bytesInUse -= block->size;
    --g_heap.blocksInUse;
    // Cleared before merging, so a header swallowed by the previous block is left marked as free.
    block->used = 0;
    // Only the freed payload and the headers that a merge swallows need
    // poisoning: a free neighbour's payload is poisoned already.
    uint8_t* poisonFrom = Bytes(block) + kEngineBlockHeaderBytes;
    uint8_t* poisonTo = Bytes(block) + block->size;
    if (!block->lastInChunk) {
        EngineBlockHeader* next = NextPhysical(block);
        if (!next->used) {
            // Unlinked before the sizes are joined, since the merged block belongs to a different
            // list position and is filed afresh by Push.
            Unlink(next);
            block->size += next->size;
            block->lastInChunk = next->lastInChunk;
            poisonTo += kEngineBlockHeaderBytes;
        }
    }
    EngineBlockHeader* previous = block->previousPhysical;
    if (previous && !previous->used) {
        Unlink(previous);
        previous->size += block->size;
        previous->lastInChunk = block->lastInChunk;
        // The block's own header now lies inside the previous block's payload, so poisoning starts
        // there.
        poisonFrom = Bytes(block);
        block = previous;
    }
    // The following block must point at the merged header, or its own later free would look for a
    // neighbour at a swallowed one.
    if (!block->lastInChunk)
        NextPhysical(block)->previousPhysical = block;
    Push(block);
    Poison(poisonFrom, size_t(poisonTo - poisonFrom));
}

bool PurgeEngineCaches()
{
    // The texture levels and the mesh cache are the only holders that can
    // give memory back; both are asked.
    const bool textures = TrimTextureLevels();
    const bool meshes = TrimMeshCache();
    return textures || meshes;
}

EngineHeapStatistics GetEngineHeapStatistics()
{
    EngineHeapStatistics statistics;
    // Counts whole class sizes, with headers and rounding included, not the bytes callers asked
    // for.
    statistics.bytesInUse = g_heap.bytesInUse;
    statistics.highWaterBytes = g_heap.highWaterBytes;
    statistics.blocksInUse = g_heap.blocksInUse;
    statistics.totalBytes = g_heap.totalBytes;
    statistics.chunks = g_heap.chunkCount;
    return statistics;
}

int EngineHeapChunkCount() { return g_heap.chunkCount; }

// Start of a walk over a chunk: step on by each block's size until lastInChunk is set. An index
// out of range gives null.
const EngineBlockHeader* EngineHeapChunkFirstBlock(int chunk)
{
    return chunk >= 0 && chunk < g_heap.chunkCount ? g_heap.chunks[chunk].first : nullptr;
}

uint64_t EngineHeapChunkBytes(int chunk)
{
    return chunk >= 0 && chunk < g_heap.chunkCount ? g_heap.chunks[chunk].bytes : 0;
}

const EngineBlockHeader* EngineHeapFreeListHead(int sizeClass)
{
    return sizeClass >= 0 && sizeClass < kEngineHeapClasses ? g_heap.heads[sizeClass] : nullptr;
}

int EngineHeapHighestClass() { return g_heap.highestClass; }
