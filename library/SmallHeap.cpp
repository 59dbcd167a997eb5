#include "library/SmallHeap.h"

#include <emmintrin.h>

#include <bit>

#include "library/Log.h"
#include "library/MemAlloc.h"

namespace {

constexpr uint32_t kHeaderBytes = 12;
// Sentinels and the smallest node: a heap must hold both sentinels and one
// free header.
constexpr uint32_t kMinimumHeapBytes = 3 * kHeaderBytes;
constexpr size_t kMaximumHeapBytes = 0x80000000u;
constexpr uint32_t kNoNode = 0xFFFFFFFFu;
// The free list's sentinels sit at offset 0 and at Size() - 12.
constexpr uint32_t kFreeHead = 0;

// Index geometry: a bit per 4-byte step, a region per bitmap word, 16
// entries per tree node. Tree entries count 4-byte units and stop at
// kEntryCap, so that a group of 16 fits two SSE2 registers; a node of 131,068
// bytes or more shows as kEntryCap.
constexpr uint32_t kStepShift = 2;
constexpr uint32_t kRegionShift = kStepShift + 6; // 256 bytes
constexpr uint32_t kFanout = 16;
constexpr uint32_t kEntryCap = 32767;

uint32_t RoundToGroup(uint64_t n)
{
    return static_cast<uint32_t>((n + kFanout - 1) / kFanout * kFanout);
}

int16_t EntryFor(uint32_t bytes)
{
    const uint32_t units = bytes >> kStepShift;
    return static_cast<int16_t>(units < kEntryCap ? units : kEntryCap);
}

// Bit k set when entry k of a 16-entry group is at least atLeast (1 to
// kEntryCap).
uint32_t GroupMask(const int16_t* group, int16_t atLeast)
{
    const __m128i limit = _mm_set1_epi16(static_cast<int16_t>(atLeast - 1));
    const __m128i* g = reinterpret_cast<const __m128i*>(group);
    const __m128i a = _mm_cmpgt_epi16(_mm_loadu_si128(g), limit);
    const __m128i b = _mm_cmpgt_epi16(_mm_loadu_si128(g + 1), limit);
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
}

// Sixteen lanes of all ones but for a zero in lane l start at
// kAllButOne + 15 - l.
constexpr int16_t kAllButOne[31] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0,
                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// The largest of a 16-entry group with entry lane replaced by value (entries
// are never negative, so a cleared lane counts for nothing). The group is
// read before the caller stores value into it: a wide load that overlaps a
// store still in flight stalls until the store completes. The largest of
// the other entries does not wait for value, so that the levels of a climb
// are worked on side by side and only a scalar maximum passes from one
// level to the next.
int16_t GroupMaxWith(const int16_t* group, uint32_t lane, int16_t value)
{
    const __m128i* g = reinterpret_cast<const __m128i*>(group);
    const __m128i* keep = reinterpret_cast<const __m128i*>(kAllButOne + 15 - lane);
    __m128i m = _mm_max_epi16(_mm_and_si128(_mm_loadu_si128(g), _mm_loadu_si128(keep)),
                              _mm_and_si128(_mm_loadu_si128(g + 1), _mm_loadu_si128(keep + 1)));
    m = _mm_max_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_max_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    m = _mm_max_epi16(m, _mm_srli_epi32(m, 16));
    const int16_t others = static_cast<int16_t>(_mm_cvtsi128_si32(m));
    return others > value ? others : value;
}

// Raises lane of a 16-entry group to value when it is lower, writing the
// whole 16-byte half that holds the lane: the search reads each half with
// one 16-byte load, which takes its data at once from a store of the same
// 16 bytes still in flight, but waits for a 2-byte store to reach the cache.
void GroupRaise(int16_t* group, uint32_t lane, int16_t value)
{
    __m128i* half = reinterpret_cast<__m128i*>(group + (lane & 8));
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kAllButOne + 15 - (lane & 7)));
    const __m128i raise = _mm_andnot_si128(keep, _mm_set1_epi16(value)); // value in lane, 0 elsewhere
    _mm_storeu_si128(half, _mm_max_epi16(_mm_loadu_si128(half), raise));
}

} // namespace

CSmallHeap::CSmallHeap() = default;

CSmallHeap::~CSmallHeap()
{
    Destroy();
}

int CSmallHeap::Create(size_t size)
{
    Destroy();
    size &= ~size_t(3);
    if (size < kMinimumHeapBytes || size > kMaximumHeapBytes)
        return 0;

    // The index: both bitmaps, the summary, then every level of the tree.
    const uint32_t regions = static_cast<uint32_t>((size + (uint64_t(1) << kRegionShift) - 1) >> kRegionShift);
    uint32_t summaryWords[kMaxSummaryLevels];
    int summaryLevels = 0;
    uint64_t summaryTotal = 0;
    for (uint64_t bits = regions;; bits = summaryWords[summaryLevels - 1]) {
        summaryWords[summaryLevels] = static_cast<uint32_t>((bits + 63) / 64);
        summaryTotal += summaryWords[summaryLevels];
        ++summaryLevels;
        if (summaryWords[summaryLevels - 1] == 1)
            break;
    }
    uint32_t levelEntries[kMaxLevels];
    int levels = 0;
    uint64_t treeEntries = 0;
    for (uint64_t below = regions;; below = levelEntries[levels - 1] / kFanout) {
        levelEntries[levels] = RoundToGroup(below);
        treeEntries += levelEntries[levels];
        ++levels;
        if (levelEntries[levels - 1] == kFanout)
            break;
    }
    const uint64_t indexWords = 2 * uint64_t(regions) + summaryTotal + (treeEntries + 3) / 4 + (regions + 7) / 8;

    m_block = static_cast<uint8_t*>(MemAlloc(size + 2 * kHeaderBytes));
    m_index = static_cast<uint64_t*>(MemAlloc(indexWords * sizeof(uint64_t)));
    if (!m_block || !m_index) {
        Destroy();
        return 0;
    }
    m_size = static_cast<uint32_t>(size);
    m_usedBytes = 0;
    m_regions = regions;
    m_starts = m_index;
    uint64_t* summary = m_index + 2 * uint64_t(regions);
    for (int k = 0; k < summaryLevels; ++k) {
        m_summary[k] = summary;
        summary += summaryWords[k];
    }
    m_summaryLevels = summaryLevels;
    int16_t* tree = reinterpret_cast<int16_t*>(summary);
    for (int k = 0; k < levels; ++k) {
        m_level[k] = tree;
        tree += levelEntries[k];
    }
    m_levels = levels;
    m_lastFree = reinterpret_cast<uint8_t*>(tree);
    for (uint64_t i = 0; i < indexWords; ++i)
        m_index[i] = 0;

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
    MarkFreeStart(first);
    RegionGrew(first >> kRegionShift, EntryFor(m_size - 2 * kHeaderBytes));

    m_usedHead = m_size;
    m_usedTail = m_size + kHeaderBytes;
    SetSize(m_usedHead, 0);
    SetPrev(m_usedHead, kNoNode);
    SetNext(m_usedHead, m_usedTail);
    SetSize(m_usedTail, 0);
    SetPrev(m_usedTail, m_usedHead);
    SetNext(m_usedTail, kNoNode);
    return 1;
}

uint32_t CSmallHeap::RegionLargest(uint32_t region) const
{
    uint32_t largest = 0;
    for (uint64_t bits = FreeStarts(region); bits != 0; bits &= bits - 1) {
        const uint32_t node = (region << kRegionShift) + (uint32_t(std::countr_zero(bits)) << kStepShift);
        const uint32_t size = NodeSize(node);
        largest = size > largest ? size : largest;
    }
    return largest;
}

void CSmallHeap::RegionShrank(uint32_t region, uint32_t oldSize)
{
    // Only the region's largest node moves its entry.
    const int16_t oldEntry = EntryFor(oldSize);
    if (oldEntry < m_level[0][region])
        return;
    // Most regions hold one free node: its new size is the largest.
    const uint8_t last = m_lastFree[region];
    int16_t lower = last == 0 ? 0 : (last & kSeveralFree) == 0 ? EntryFor(NodeSize(LastFreeNode(region))) : EntryFor(RegionLargest(region));
    if (lower >= oldEntry) {
        RegionGrew(region, lower); // another node of the region grew meanwhile
        return;
    }
    LowerRegionEntry(region, lower);
}

[[gnu::always_inline]] inline void CSmallHeap::LowerRegionEntry(uint32_t region, int16_t entry)
{
    // Every parent is recomputed from its group, whether or not it changes:
    // the number of levels is fixed per heap, so this loop is always
    // predicted, where stopping at the first parent that keeps its value
    // was not (about one mispredicted branch in two allocations).
    int16_t value = entry;
    uint32_t at = region;
    for (int k = 0; k + 1 < m_levels; ++k) {
        int16_t* level = m_level[k];
        const uint32_t group = at / kFanout;
        const int16_t largest = GroupMaxWith(level + group * kFanout, at % kFanout, value);
        level[at] = value;
        value = largest;
        at = group;
    }
    m_level[m_levels - 1][at] = value;
}

[[gnu::always_inline]] inline void CSmallHeap::RegionGrew(uint32_t region, int16_t entry)
{
    // A larger node only raises the entries on its way up. Every level is
    // written, changed or not: where the climb would stop is not predictable.
    uint32_t at = region;
    for (int k = 0; k < m_levels; ++k) {
        GroupRaise(m_level[k] + (at & ~(kFanout - 1)), at % kFanout, entry);
        at /= kFanout;
    }
}

[[gnu::always_inline]] inline int64_t CSmallHeap::LastRegionWith(int16_t atLeast) const
{
    uint32_t found = 0;
    for (int k = m_levels - 1; k >= 0; --k) {
        const uint32_t mask = GroupMask(m_level[k] + found * kFanout, atLeast);
        if (mask == 0)
            return -1; // only possible at the top: below it, the parent promised a fit
        found = found * kFanout + (31 - uint32_t(std::countl_zero(mask)));
    }
    return found;
}

int64_t CSmallHeap::LastRegionWith(uint32_t bound, int16_t atLeast) const
{
    // Up from the bound until a group holds a fitting entry left of it...
    int k = 0;
    uint32_t at = bound; // entries below at, on level k
    uint32_t found = 0;
    for (;; ++k) {
        // The top level is one group; below it, whole groups left of the
        // bound are looked at one level up.
        const bool top = k == m_levels - 1;
        const uint32_t group = top ? 0 : at / kFanout;
        const uint32_t lanes = top ? (at < kFanout ? at : kFanout) : at % kFanout;
        const uint32_t mask = lanes == 0 ? 0 : GroupMask(m_level[k] + group * kFanout, atLeast) & ((1u << lanes) - 1);
        if (mask != 0) {
            found = group * kFanout + (31 - uint32_t(std::countl_zero(mask)));
            break;
        }
        if (top)
            return -1;
        at = group;
    }
    // ...then down through the last fitting entry of each level.
    for (; k > 0; --k) {
        const uint32_t mask = GroupMask(m_level[k - 1] + found * kFanout, atLeast);
        found = found * kFanout + (31 - uint32_t(std::countl_zero(mask)));
    }
    return found;
}

[[gnu::always_inline]] inline void CSmallHeap::MarkFreeStart(uint32_t node)
{
    const uint32_t step = node >> kStepShift;
    const uint32_t region = step >> 6;
    uint64_t& word = FreeStarts(region);
    const uint64_t was = word;
    word = was | (uint64_t(1) << (step & 63));
    if (was != 0) {
        const uint32_t last = m_lastFree[region] & ~kSeveralFree;
        m_lastFree[region] = static_cast<uint8_t>(((step & 63) >= last ? (step & 63) + 1 : last) | kSeveralFree);
        return;
    }
    m_lastFree[region] = static_cast<uint8_t>((step & 63) + 1);
    // The region's first free node: set its summary bit, and each bit above
    // whose word was empty.
    uint32_t at = region;
    for (int k = 0; k < m_summaryLevels; ++k) {
        uint64_t& summary = m_summary[k][at >> 6];
        const uint64_t before = summary;
        summary = before | (uint64_t(1) << (at & 63));
        if (before != 0)
            return;
        at >>= 6;
    }
}

[[gnu::always_inline]] inline void CSmallHeap::ClearFreeStart(uint32_t node)
{
    const uint32_t step = node >> kStepShift;
    const uint32_t region = step >> 6;
    uint64_t& word = FreeStarts(region);
    word &= ~(uint64_t(1) << (step & 63));
    if (word != 0) {
        const uint8_t several = (word & (word - 1)) != 0 ? kSeveralFree : 0;
        m_lastFree[region] = static_cast<uint8_t>((64 - std::countl_zero(word)) | several);
        return;
    }
    m_lastFree[region] = 0;
    uint32_t at = region;
    for (int k = 0; k < m_summaryLevels; ++k) {
        uint64_t& summary = m_summary[k][at >> 6];
        summary &= ~(uint64_t(1) << (at & 63));
        if (summary != 0)
            return;
        at >>= 6;
    }
}

int64_t CSmallHeap::LastOccupiedBelow(uint32_t region) const
{
    // Up while the word holding the bound has no bit below it...
    uint32_t at = region; // bits below at, on level k
    for (int k = 0; k < m_summaryLevels; ++k) {
        const uint64_t below = m_summary[k][at >> 6] & ((uint64_t(1) << (at & 63)) - 1);
        if (below != 0) {
            // ...then down through the last bit of each word.
            uint32_t found = (at & ~63u) + (63 - uint32_t(std::countl_zero(below)));
            for (--k; k >= 0; --k)
                found = found * 64 + (63 - uint32_t(std::countl_zero(m_summary[k][found])));
            return found;
        }
        at >>= 6;
    }
    return -1;
}

[[gnu::always_inline]] inline uint32_t CSmallHeap::FreePredecessor(uint32_t node) const
{
    const uint32_t step = node >> kStepShift;
    const uint32_t region = step >> 6;
    const uint32_t last = m_lastFree[region] & ~kSeveralFree;
    if (last != 0) {
        // node starts a block in use, so no free node starts at its step.
        if (last - 1 < (step & 63))
            return LastFreeNode(region);
        const uint64_t below = FreeStarts(region) & ((uint64_t(1) << (step & 63)) - 1);
        if (below != 0)
            return (region << kRegionShift) + ((63 - uint32_t(std::countl_zero(below))) << kStepShift);
    }
    const int64_t before = LastOccupiedBelow(region);
    return before < 0 ? kFreeHead : LastFreeNode(static_cast<uint32_t>(before));
}

void* CSmallHeap::Alloc(size_t n)
{
    if (!m_block || n > m_size)
        return nullptr;
    const uint32_t wanted = static_cast<uint32_t>((n + 3) & ~size_t(3)) + kHeaderBytes;
    if (wanted > m_size)
        return nullptr;
    // The walk from the tail would stop in the last region whose largest free
    // node fits, at the last node there that fits. Entries are exact below
    // the cap; past it, a capped region may hold no node that fits, and the
    // search goes on below it.
    const int16_t atLeast = EntryFor(wanted);
    uint32_t region = 0, node = 0, size = 0;
    for (int64_t found = LastRegionWith(atLeast);; found = LastRegionWith(region, atLeast)) {
        if (found < 0)
            return nullptr;
        region = static_cast<uint32_t>(found);
        // Most often the region's highest node fits; the others are looked
        // at from the bitmap.
        node = LastFreeNode(region);
        const int16_t largest = m_level[0][region];
        if ((m_lastFree[region] & kSeveralFree) == 0 && largest < int16_t(kEntryCap)) {
            size = uint32_t(largest) << kStepShift; // the region's one free node, at least atLeast
            break;
        }
        size = NodeSize(node);
        if (size >= wanted)
            break;
        const uint64_t lower = FreeStarts(region) & ((uint64_t(1) << ((m_lastFree[region] & ~kSeveralFree) - 1)) - 1);
        for (uint64_t bits = lower; bits != 0; bits &= ~(uint64_t(1) << (63 - std::countl_zero(bits)))) {
            node = (region << kRegionShift) + (uint32_t(63 - std::countl_zero(bits)) << kStepShift);
            size = NodeSize(node);
            if (size >= wanted)
                break;
        }
        if (size >= wanted)
            break;
    }

    // Both ways below touch the node's header: a split writes its size, a
    // node taken whole is unlinked through its links. Fetching the line
    // before the (unpredictable) choice starts the cache miss early.
    __builtin_prefetch(m_block + node, 1);
    uint32_t used = node;
    const bool split = size - wanted > kHeaderBytes;
    // Read before ClearFreeStart changes it.
    const bool alone = (m_lastFree[region] & kSeveralFree) == 0;
    if (split) {
        // The free node keeps its lower part; the upper part is handed out.
        SetSize(node, size - wanted);
        used = node + (size - wanted);
        SetSize(used, wanted);
    } else {
        Unlink(node);
        ClearFreeStart(node);
    }
    if (alone) // the region's entry was this node's size
        LowerRegionEntry(region, split ? EntryFor(size - wanted) : int16_t(0));
    else
        RegionShrank(region, size);
    LinkAfter(m_usedHead, used);
    UsedStarts(used >> kRegionShift) |= uint64_t(1) << ((used >> kStepShift) & 63);
    m_usedBytes += NodeSize(used);
    return m_block + used + kHeaderBytes;
}

void CSmallHeap::Free(void* block)
{
    if (!block)
        return;
    // Compared as numbers: the pointer may come from anywhere.
    const uintptr_t start = reinterpret_cast<uintptr_t>(m_block);
    const uintptr_t p = reinterpret_cast<uintptr_t>(block);
    // A block of this heap lies after the head sentinel and its header, on a
    // 4-byte step, and ends at or before the tail sentinel (a block of 0
    // bytes may start right at the tail sentinel).
    if (!m_block || p < start + 2 * kHeaderBytes || p > start + (m_size - kHeaderBytes) || (p - start) % 4 != 0) {
        LogMessage("CSmallHeap::Free: %p is not a block of this heap\n", block);
        return;
    }
    const uint32_t freeTail = m_size - kHeaderBytes;
    const uint32_t node = static_cast<uint32_t>(p - start) - kHeaderBytes;
    const uint64_t usedBit = uint64_t(1) << ((node >> kStepShift) & 63);
    if ((UsedStarts(node >> kRegionShift) & usedBit) == 0) {
        LogMessage("CSmallHeap::Free: %p is not a block in use (freed twice?)\n", block);
        return;
    }
    const uint32_t size = NodeSize(node);
    if (size < kHeaderBytes || size % 4 != 0 || size > freeTail - node || size > m_usedBytes) {
        LogMessage("CSmallHeap::Free: block %p has a damaged header (size %u)\n", block, size);
        return;
    }

    m_usedBytes -= size;
    Unlink(node);
    UsedStarts(node >> kRegionShift) &= ~usedBit;

    // The free node after which the block lies by address (the head sentinel
    // at offset 0 when none lies below it).
    const uint32_t before = FreePredecessor(node);
    uint32_t merged;
    if (before != kFreeHead && before + NodeSize(before) == node) {
        SetSize(before, NodeSize(before) + size);
        merged = before;
    } else {
        LinkAfter(before, node);
        MarkFreeStart(node);
        merged = node;
    }
    // The merged node ends where the block did; a free node starting there
    // follows it (the tail sentinel has no bit).
    const uint32_t after = node + size;
    if ((FreeStarts(after >> kRegionShift) >> ((after >> kStepShift) & 63)) & 1) {
        const uint32_t afterSize = NodeSize(after);
        SetSize(merged, NodeSize(merged) + afterSize);
        Unlink(after);
        ClearFreeStart(after);
        RegionShrank(after >> kRegionShift, afterSize);
    }
    RegionGrew(merged >> kRegionShift, EntryFor(NodeSize(merged)));
}

void CSmallHeap::Destroy()
{
    MemFree(m_block);
    MemFree(m_index);
    m_block = nullptr;
    m_index = nullptr;
    m_starts = nullptr;
    m_lastFree = nullptr;
    for (uint64_t*& level : m_summary)
        level = nullptr;
    m_summaryLevels = 0;
    for (int16_t*& level : m_level)
        level = nullptr;
    m_levels = 0;
    m_regions = 0;
    m_size = 0;
    m_usedBytes = 0;
    m_usedHead = m_usedTail = 0;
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
    for (uint32_t node = Next(m_usedHead); node != m_usedTail; node = Next(node))
        ++count;
    return count;
}
