#pragma once
// The engine's own heap. Every object the 3-D engine creates (a frame's
// primitives, tile records, lights, textures, mesh resources, clip lists,
// batches) comes from here; the rest of the program uses the ordinary
// allocator.
//
// Large chunks from the system are carved into blocks of 64-byte
// granularity kept in segregated free lists, one per size class. Class
// c = 4k + s (s = 0..3) stands for the nominal size (4 + s) x 2^(k-2) bytes:
// 64 bytes is class 24, 5,120 class 49, 2 MB class 84. A free block lies in
// the list of the largest class not above its size; an allocation takes the
// head of the first non-empty list whose class holds the request, splits off
// the rest, and a release merges with free neighbours at once.
//
// The heap starts with one chunk of the configured size and grows by chunks
// of 2 MB (or, for a larger request, one chunk of whole 2 MB steps that
// holds it), at most 32 chunks in all. When no chunk is left the program
// ends with exit code -1 after one line in both logs.
//
// Single-threaded: only the game thread allocates and frees.
#include <cstddef>
#include <cstdint>

// In front of every block. On a 64-bit build three links, the size, the
// class and two flags make 32 bytes, so blocks (on 32-byte boundaries) hand
// out 32-byte aligned payloads.
struct EngineBlockHeader {
    EngineBlockHeader* nextFree = nullptr;         // same free list; null at the end
    EngineBlockHeader* previousFree = nullptr;     // same free list; null for the head
    EngineBlockHeader* previousPhysical = nullptr; // null for a chunk's first block
    uint32_t size = 0;      // bytes, header included; a multiple of 64
    uint16_t sizeClass = 0; // free: floor class of the size; used: the request's class
    uint8_t used = 0;       // 1 allocated, 0 free
    uint8_t lastInChunk = 0;
};
static_assert(sizeof(EngineBlockHeader) == 32, "the payload starts 32 bytes into a block");

constexpr int kEngineHeapClasses = 128;
constexpr int kEngineHeapMaxChunks = 32;
constexpr uint32_t kEngineHeapGrowthBytes = 2u * 1024u * 1024u;
constexpr uint32_t kEngineBlockHeaderBytes = sizeof(EngineBlockHeader);
// The largest block the heap hands out (1 GB, class 120); a larger request
// is never met.
constexpr uint32_t kEngineHeapLargestBlock = 1u << 30;

// Nominal size in bytes of a class (0 for classes below 8, which no block uses).
uint64_t EngineHeapClassSize(int sizeClass);
// The largest class whose nominal size is not above bytes (bytes >= 64).
int EngineHeapFloorClass(uint64_t bytes);
// The class a request of n payload bytes is served from: the smallest class
// that holds n plus the header, rounded up to 64 bytes. -1 when even the
// largest block is too small.
int EngineHeapRequestClass(size_t n);

// Sets the heap up with one chunk of bytes rounded down to 64 (1 GB at
// most). A heap already set up is released first. False, with a log line,
// when the size is below 64 bytes or the system refuses the chunk.
bool EngineHeapInit(uint64_t bytes);
// Returns every chunk to the system; the heap is then unset.
void EngineHeapRelease();
bool EngineHeapIsInitialised();

// At least n bytes, 32-byte aligned. Purges the caches and grows the heap
// when the free lists cannot meet the request; ends the program when no
// chunk is left. Null only when the heap was never set up (logged).
void* EngineAlloc(size_t n);
// Releases a block by its payload pointer. Null is ignored; a pointer the
// heap did not hand out, or a block already free, is logged and ignored.
void EngineFree(void* p);
// The allocation step alone, without purge or growth: null when no free
// block is large enough.
void* EngineHeapTryAlloc(size_t n);
// Asks the texture levels and the mesh cache to give memory back; true
// when either released something (the texture levels drop the images of
// their least recently used tenth).
bool PurgeEngineCaches();

struct EngineHeapStatistics {
    uint64_t bytesInUse = 0;     // allocated blocks, headers included
    uint64_t highWaterBytes = 0; // the most bytesInUse has been since set-up
    uint64_t blocksInUse = 0;
    uint64_t totalBytes = 0;     // all chunks
    int chunks = 0;
};
EngineHeapStatistics GetEngineHeapStatistics();

// Read-only views of the heap's structure, for checking its invariants.
int EngineHeapChunkCount();
const EngineBlockHeader* EngineHeapChunkFirstBlock(int chunk); // null past the count
uint64_t EngineHeapChunkBytes(int chunk);
const EngineBlockHeader* EngineHeapFreeListHead(int sizeClass);
int EngineHeapHighestClass();
