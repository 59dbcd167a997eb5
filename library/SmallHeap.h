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
// sentinels live in the heap object under reserved offsets.
//
// Allocation walks the free list from the tail (highest addresses first) and
// takes the first node that is large enough; a node is split when more than
// 12 bytes would remain (the free part keeps the lower addresses), otherwise
// handed out whole. Freeing merges the node with free neighbours at once.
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
    // that cannot be a block of this heap is refused with a log line. Freeing
    // a block twice is not detected.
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
    uint8_t* Header(uint32_t node);
    const uint8_t* Header(uint32_t node) const;
    uint32_t NodeSize(uint32_t node) const;
    uint32_t Next(uint32_t node) const;
    uint32_t Prev(uint32_t node) const;
    void SetSize(uint32_t node, uint32_t value);
    void SetNext(uint32_t node, uint32_t value);
    void SetPrev(uint32_t node, uint32_t value);
    void Unlink(uint32_t node);
    void LinkAfter(uint32_t at, uint32_t node);

    uint8_t* m_block = nullptr; // the heap's one block (owned)
    uint32_t m_size = 0;        // bytes in m_block
    uint32_t m_usedBytes = 0;   // sum of the used nodes' sizes
    // Headers of the used list's head and tail sentinels, in the same byte
    // layout as the headers in the block.
    uint8_t m_usedSentinels[2][12] = {};
};
