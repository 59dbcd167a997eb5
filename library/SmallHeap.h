#pragma once
// A first-fit heap inside one preallocated block, for many small,
// short-lived records (the thing manager's and the engine bridge's).
//
// Every node, free or in use, starts with a 12-byte header of three 32-bit
// fields: {size in bytes including the header; next; previous}. The links are
// offsets into the heap's block, not pointers, so the header is 12 bytes on
// every build. The free list is ordered by address between a head sentinel
// (the block's first 12 bytes) and a tail sentinel (its last 12 bytes), so a
// heap of 1024 bytes offers one free node of 1000 bytes. The used list's two
// sentinels live just past the heap's bytes, in 24 bytes of the same
// allocation that no block ever reaches.
//
// Allocation takes the free node of highest address that is large enough
// (first fit, walking from the tail); a node is split when more than 12
// bytes would remain (the free part keeps the lower addresses), otherwise
// handed out whole. Freeing merges the node with free neighbours at once.
// Where every block lands is part of the contract: the same calls give the
// same offsets from the block's start on every run and every build.
//
// Neither operation walks the free list. A side index of about 1/13 of the
// heap's size finds the same nodes a walk would:
//  - one bit per 4-byte step marks where a free node starts, and one where a
//    block in use starts (so that Free can refuse anything else); the two
//    64-bit words of each 256-byte region sit side by side, so that freeing
//    a block reads one cache line of bitmap for both;
//  - each region keeps the step of its highest free node in a byte, and
//    whether it has others;
//  - a summary bitmap keeps one bit per region that holds any free node,
//    and one bit per summary word above it, up to a single word: the last
//    region below a node that has any free node holds the node's free
//    predecessor, found in a word or two;
//  - each region keeps the size of the largest free node that starts in it,
//    in 4-byte units up to a cap of 32,767 (131,068 bytes), and a tree with
//    16 branches per node keeps the largest of each group of regions. The
//    last region whose largest node fits holds the node a walk from the tail
//    would take (past the cap, the search goes on below a region that held
//    none).
// Both searches read a few words or 32-byte tree nodes, whatever the heap's
// fill.
//
// Blocks are aligned to 4 bytes only. Records that need 8-byte alignment (a
// pointer or a 64-bit field) get it when the heap's size is a multiple of 8
// and every request, raised to a multiple of 4, is 8k + 4 bytes: nodes then
// stay multiples of 8 bytes long and start 4 bytes past an 8-byte boundary.
//
// Not thread-safe: one thread uses a heap.
#include <cstddef>
#include <cstdint>
#include <vector>

class CSmallHeap {
public:
    CSmallHeap();
    ~CSmallHeap();
    CSmallHeap(const CSmallHeap&) = delete;
    CSmallHeap& operator=(const CSmallHeap&) = delete;

    // Allocates the block and sets up the lists: 1 on success, 0 when the
    // allocation fails or size is below 36 bytes (two sentinels and one
    // header) or above 2 GiB. size is cut down to a multiple of 4. A heap
    // that was already created is destroyed first.
    int Create(size_t size);

    // A block of at least n bytes (n raised to a multiple of 4), or null when
    // no free node is large enough or the heap was not created.
    void* Alloc(size_t n);

    // Returns a block from Alloc of this heap. Null is ignored; a pointer
    // that is not a block of this heap in use (a stray pointer, a pointer
    // into a block, a block freed twice) is refused with a log line.
    void Free(void* block);

    // Frees the whole block when it was allocated; every block from Alloc
    // becomes invalid. The heap must be created again before use.
    void Destroy();

    bool IsCreated() const { return m_block != nullptr; }
    // The block's size in bytes (after cutting to a multiple of 4).
    uint32_t Size() const { return m_size; }
    // Bytes in use, headers included.
    uint32_t UsedBytes() const { return m_usedBytes; }

    // Diagnostics: the free nodes from the lowest address up, sentinels left
    // out; offset from the start of the block, size including the header.
    struct FreeNode {
        uint32_t offset;
        uint32_t size;
        bool operator==(const FreeNode&) const = default;
    };
    std::vector<FreeNode> FreeNodes() const;
    // Diagnostics: the number of nodes in use.
    size_t UsedCount() const;

private:
    // Header fields: 32-bit values at a node's offset, in the processor's
    // order (the header never leaves memory). Read and written as uint32_t,
    // not as bytes: byte stores may alias any member, which would make the
    // compiler reload the heap's pointers after every header write.
    static uint32_t Load(const uint8_t* p) { return *reinterpret_cast<const uint32_t*>(p); }
    static void Store(uint8_t* p, uint32_t v) { *reinterpret_cast<uint32_t*>(p) = v; }
    uint32_t NodeSize(uint32_t node) const { return Load(m_block + node); }
    uint32_t Next(uint32_t node) const { return Load(m_block + node + 4); }
    uint32_t Prev(uint32_t node) const { return Load(m_block + node + 8); }
    void SetSize(uint32_t node, uint32_t value) { Store(m_block + node, value); }
    void SetNext(uint32_t node, uint32_t value) { Store(m_block + node + 4, value); }
    void SetPrev(uint32_t node, uint32_t value) { Store(m_block + node + 8, value); }
    void Unlink(uint32_t node)
    {
        const uint32_t next = Next(node);
        const uint32_t prev = Prev(node);
        SetNext(prev, next);
        SetPrev(next, prev);
    }
    void LinkAfter(uint32_t at, uint32_t node)
    {
        const uint32_t next = Next(at);
        SetPrev(node, at);
        SetNext(node, next);
        SetNext(at, node);
        SetPrev(next, node);
    }

    // The index (see the top of this file). A region is one word of the
    // free bitmap: 64 steps of 4 bytes.
    uint64_t& FreeStarts(uint32_t region) { return m_starts[2 * size_t(region)]; }
    uint64_t FreeStarts(uint32_t region) const { return m_starts[2 * size_t(region)]; }
    uint64_t& UsedStarts(uint32_t region) { return m_starts[2 * size_t(region) + 1]; }
    // A free node starts, or stops starting, at node; keeps the summary.
    void MarkFreeStart(uint32_t node);
    void ClearFreeStart(uint32_t node);
    // The offset of the region's highest free node (the region has one).
    uint32_t LastFreeNode(uint32_t region) const
    {
        return (region << 8) + ((uint32_t(m_lastFree[region] & ~kSeveralFree) - 1) << 2);
    }
    // The last region below region that holds a free node, or -1.
    int64_t LastOccupiedBelow(uint32_t region) const;
    uint32_t RegionLargest(uint32_t region) const;
    // After a free node of the region of oldSize bytes shrank or left.
    void RegionShrank(uint32_t region, uint32_t oldSize);
    // Sets the region's entry to entry, at most its old value, and every
    // parent above it.
    void LowerRegionEntry(uint32_t region, int16_t entry);
    // After a free node of the region grew to the size of entry or arrived.
    void RegionGrew(uint32_t region, int16_t entry);
    // The last region below bound (or of all) whose entry is at least
    // atLeast, or -1.
    int64_t LastRegionWith(uint32_t bound, int16_t atLeast) const;
    int64_t LastRegionWith(int16_t atLeast) const;
    // The free node of highest offset below node, or the head sentinel (0).
    uint32_t FreePredecessor(uint32_t node) const;

    uint8_t* m_block = nullptr; // the heap's bytes, then the used list's two sentinels (owned)
    uint32_t m_size = 0;        // the heap's bytes in m_block
    uint32_t m_usedBytes = 0;   // sum of the used nodes' sizes
    uint32_t m_usedHead = 0;    // offsets of the used list's sentinels: m_size and m_size + 12
    uint32_t m_usedTail = 0;

    uint64_t* m_index = nullptr; // one allocation: bitmaps, summary, then the tree (owned)
    // Per region, two words: bit i of the first marks a free node at offset
    // 4 (64 region + i), of the second a node in use there.
    uint64_t* m_starts = nullptr;
    uint32_t m_regions = 0; // regions of 256 bytes
    // The summary: level 0 has a bit per region with a free node, each level
    // above a bit per nonzero word of the level below; the top is one word.
    static constexpr int kMaxSummaryLevels = 5;
    // Per region: 1 + the step (0 to 63) of its highest free node, 0 when it
    // has none, plus kSeveralFree when it has more than one. A few kilobytes
    // that stay in the processor's nearest cache, where the bitmap and the
    // nodes do not: the usual predecessor is found without reading the
    // region's bitmap word, and the usual node to take, alone in its region,
    // has the size of the region's entry without reading its header.
    static constexpr uint8_t kSeveralFree = 0x80;
    uint8_t* m_lastFree = nullptr;
    uint64_t* m_summary[kMaxSummaryLevels] = {};
    int m_summaryLevels = 0;
    // The tree: level 0 holds each region's largest free node, in 4-byte
    // units up to a cap; each level above holds the largest of 16 entries
    // below; every level is padded with zeros to a multiple of 16 entries
    // and the top one has 16.
    static constexpr int kMaxLevels = 8;
    int16_t* m_level[kMaxLevels] = {};
    int m_levels = 0;
};
