#include "library/SmallHeap.h"

#include "library/Log.h"
#include "library/MemAlloc.h"

namespace {

constexpr uint32_t kHeaderBytes = 12;
// Sentinels and the smallest node: a heap must hold both sentinels and one
// free header.
constexpr uint32_t kMinimumHeapBytes = 3 * kHeaderBytes;
constexpr size_t kMaximumHeapBytes = 0x80000000u;
// Offsets past any block: the used list's sentinels and "no node".
constexpr uint32_t kUsedHead = 0xFFFFFFF0u;
constexpr uint32_t kUsedTail = 0xFFFFFFF4u;
constexpr uint32_t kNoNode = 0xFFFFFFFFu;
// The free list's sentinels sit at offset 0 and at Size() - 12.
constexpr uint32_t kFreeHead = 0;

uint32_t LoadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void StoreU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace

CSmallHeap::CSmallHeap() = default;

CSmallHeap::~CSmallHeap()
{
    Destroy();
}

uint8_t* CSmallHeap::Header(uint32_t node)
{
    if (node == kUsedHead)
        return m_usedSentinels[0];
    if (node == kUsedTail)
        return m_usedSentinels[1];
    return m_block + node;
}

const uint8_t* CSmallHeap::Header(uint32_t node) const
{
    return const_cast<CSmallHeap*>(this)->Header(node);
}

uint32_t CSmallHeap::NodeSize(uint32_t node) const { return LoadU32(Header(node)); }
uint32_t CSmallHeap::Next(uint32_t node) const { return LoadU32(Header(node) + 4); }
uint32_t CSmallHeap::Prev(uint32_t node) const { return LoadU32(Header(node) + 8); }
void CSmallHeap::SetSize(uint32_t node, uint32_t value) { StoreU32(Header(node), value); }
void CSmallHeap::SetNext(uint32_t node, uint32_t value) { StoreU32(Header(node) + 4, value); }
void CSmallHeap::SetPrev(uint32_t node, uint32_t value) { StoreU32(Header(node) + 8, value); }

void CSmallHeap::Unlink(uint32_t node)
{
    const uint32_t next = Next(node);
    const uint32_t prev = Prev(node);
    SetNext(prev, next);
    SetPrev(next, prev);
}

void CSmallHeap::LinkAfter(uint32_t at, uint32_t node)
{
    const uint32_t next = Next(at);
    SetPrev(node, at);
    SetNext(node, next);
    SetNext(at, node);
    SetPrev(next, node);
}

int CSmallHeap::Create(size_t size)
{
    Destroy();
    size &= ~size_t(3);
    if (size < kMinimumHeapBytes || size > kMaximumHeapBytes)
        return 0;
    m_block = static_cast<uint8_t*>(MemAlloc(size));
    if (!m_block)
        return 0;
    m_size = static_cast<uint32_t>(size);
    m_usedBytes = 0;

    const uint32_t freeTail = m_size - kHeaderBytes;
    const uint32_t first = kHeaderBytes;
    SetSize(kFreeHead, 0);
    SetPrev(kFreeHead, kNoNode);
    SetNext(kFreeHead, first);
    SetSize(first, m_size - 2 * kHeaderBytes);
    SetPrev(first, kFreeHead);
    SetNext(first, freeTail);
    SetSize(freeTail, 0);
    SetPrev(freeTail, first);
    SetNext(freeTail, kNoNode);

    SetSize(kUsedHead, 0);
    SetPrev(kUsedHead, kNoNode);
    SetNext(kUsedHead, kUsedTail);
    SetSize(kUsedTail, 0);
    SetPrev(kUsedTail, kUsedHead);
    SetNext(kUsedTail, kNoNode);
    return 1;
}

void* CSmallHeap::Alloc(size_t n)
{
    if (!m_block || n > m_size)
        return nullptr;
    const uint32_t wanted = static_cast<uint32_t>((n + 3) & ~size_t(3)) + kHeaderBytes;
    const uint32_t freeTail = m_size - kHeaderBytes;
    for (uint32_t node = Prev(freeTail); node != kFreeHead; node = Prev(node)) {
        const uint32_t size = NodeSize(node);
        if (size < wanted)
            continue;
        uint32_t used = node;
        if (size - wanted > kHeaderBytes) {
            // The free node keeps its lower part; the upper part is handed out.
            SetSize(node, size - wanted);
            used = node + (size - wanted);
            SetSize(used, wanted);
        } else {
            Unlink(node);
        }
        LinkAfter(kUsedHead, used);
        m_usedBytes += NodeSize(used);
        return m_block + used + kHeaderBytes;
    }
    return nullptr;
}

void CSmallHeap::Free(void* block)
{
    if (!block)
        return;
    const uint32_t freeTail = m_size - kHeaderBytes;
    // Compared as numbers: the pointer may come from anywhere.
    const uintptr_t start = reinterpret_cast<uintptr_t>(m_block);
    const uintptr_t p = reinterpret_cast<uintptr_t>(block);
    // A block of this heap lies after the head sentinel and its header, on a
    // 4-byte step, and ends at or before the tail sentinel (a block of 0
    // bytes may start right at the tail sentinel).
    if (!m_block || p < start + 2 * kHeaderBytes || p > start + freeTail || (p - start) % 4 != 0) {
        LogMessage("CSmallHeap::Free: %p is not a block of this heap\n", block);
        return;
    }
    const uint32_t node = static_cast<uint32_t>(p - start) - kHeaderBytes;
    const uint32_t size = NodeSize(node);
    if (size < kHeaderBytes || size % 4 != 0 || size > freeTail - node || size > m_usedBytes) {
        LogMessage("CSmallHeap::Free: block %p has a damaged header (size %u)\n", block, size);
        return;
    }

    m_usedBytes -= size;
    Unlink(node);

    // The free node after which the block lies by address (the head sentinel
    // at offset 0 when none lies below it). Searched from the tail: blocks are
    // handed out from the top, so most frees land in the upper part.
    uint32_t before = Prev(freeTail);
    while (before > node)
        before = Prev(before);

    uint32_t merged;
    if (before != kFreeHead && before + NodeSize(before) == node) {
        SetSize(before, NodeSize(before) + size);
        merged = before;
    } else {
        LinkAfter(before, node);
        merged = node;
    }
    const uint32_t after = Next(merged);
    if (after != freeTail && merged + NodeSize(merged) == after) {
        SetSize(merged, NodeSize(merged) + NodeSize(after));
        Unlink(after);
    }
}

void CSmallHeap::Destroy()
{
    MemFree(m_block);
    m_block = nullptr;
    m_size = 0;
    m_usedBytes = 0;
}

std::vector<CSmallHeap::FreeNode> CSmallHeap::FreeNodes() const
{
    std::vector<FreeNode> nodes;
    if (!m_block)
        return nodes;
    const uint32_t freeTail = m_size - kHeaderBytes;
    for (uint32_t node = Next(kFreeHead); node != freeTail; node = Next(node))
        nodes.push_back({node, NodeSize(node)});
    return nodes;
}

size_t CSmallHeap::UsedCount() const
{
    size_t count = 0;
    if (!m_block)
        return count;
    for (uint32_t node = Next(kUsedHead); node != kUsedTail; node = Next(node))
        ++count;
    return count;
}
