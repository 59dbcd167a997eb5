// The small heap's placement must never change: the thing manager and the
// engine bridge lay their records out through it, and a change of address
// changes iteration orders that the game's checksums can see. These tests
// replay long random sequences of allocations and frees against
//  - a plain copy of the list-walking heap the indexed one replaced, step by
//    step (same offsets, same free lists, same byte counts), and
//  - hashes of the offsets recorded from that list-walking heap itself.
#include "library/SmallHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The list-walking heap: every allocation walks the free list from the tail,
// every free walks it for its predecessor. Offsets only; same layout.
class ReferenceHeap {
public:
    explicit ReferenceHeap(uint32_t size) : m_block(size), m_size(size)
    {
        const uint32_t tail = m_size - 12;
        Set(0, 0, 12, kNone);
        Set(12, m_size - 24, tail, 0);
        Set(tail, 0, kNone, 12);
        SetU(m_usedHead, 0, kUsedTail, kNone);
        SetU(m_usedTail, 0, kNone, kUsedHead);
    }

    // The block's offset, or kNone.
    uint32_t Alloc(size_t n)
    {
        if (n > m_size)
            return kNone;
        const uint32_t wanted = static_cast<uint32_t>((n + 3) & ~size_t(3)) + 12;
        for (uint32_t node = Prev(m_size - 12); node != 0; node = Prev(node)) {
            const uint32_t size = Size(node);
            if (size < wanted)
                continue;
            uint32_t used = node;
            if (size - wanted > 12) {
                Put(node, 0, size - wanted);
                used = node + (size - wanted);
                Put(used, 0, wanted);
            } else {
                Unlink(node);
            }
            LinkAfter(kUsedHead, used);
            m_used += Size(used);
            return used + 12;
        }
        return kNone;
    }

    void Free(uint32_t offset)
    {
        const uint32_t node = offset - 12;
        const uint32_t size = Size(node);
        m_used -= size;
        Unlink(node);
        const uint32_t tail = m_size - 12;
        uint32_t before = Prev(tail);
        while (before > node)
            before = Prev(before);
        uint32_t merged;
        if (before != 0 && before + Size(before) == node) {
            Put(before, 0, Size(before) + size);
            merged = before;
        } else {
            LinkAfter(before, node);
            merged = node;
        }
        const uint32_t after = Next(merged);
        if (after != tail && merged + Size(merged) == after) {
            Put(merged, 0, Size(merged) + Size(after));
            Unlink(after);
        }
    }

    std::vector<CSmallHeap::FreeNode> FreeNodes() const
    {
        std::vector<CSmallHeap::FreeNode> nodes;
        for (uint32_t node = Next(0); node != m_size - 12; node = Next(node))
            nodes.push_back({node, Size(node)});
        return nodes;
    }
    uint32_t UsedBytes() const { return m_used; }

    static constexpr uint32_t kNone = 0xFFFFFFFFu;

private:
    static constexpr uint32_t kUsedHead = 0xFFFFFFF0u;
    static constexpr uint32_t kUsedTail = 0xFFFFFFF4u;

    const uint8_t* At(uint32_t node) const
    {
        if (node == kUsedHead)
            return m_usedHead;
        if (node == kUsedTail)
            return m_usedTail;
        return m_block.data() + node;
    }
    uint8_t* At(uint32_t node) { return const_cast<uint8_t*>(static_cast<const ReferenceHeap*>(this)->At(node)); }
    uint32_t Get(uint32_t node, int field) const
    {
        uint32_t v;
        std::memcpy(&v, At(node) + 4 * field, 4);
        return v;
    }
    void Put(uint32_t node, int field, uint32_t v) { std::memcpy(At(node) + 4 * field, &v, 4); }
    uint32_t Size(uint32_t node) const { return Get(node, 0); }
    uint32_t Next(uint32_t node) const { return Get(node, 1); }
    uint32_t Prev(uint32_t node) const { return Get(node, 2); }
    void Set(uint32_t node, uint32_t size, uint32_t next, uint32_t prev)
    {
        Put(node, 0, size);
        Put(node, 1, next);
        Put(node, 2, prev);
    }
    static void SetU(uint8_t* h, uint32_t size, uint32_t next, uint32_t prev)
    {
        std::memcpy(h, &size, 4);
        std::memcpy(h + 4, &next, 4);
        std::memcpy(h + 8, &prev, 4);
    }
    void Unlink(uint32_t node)
    {
        const uint32_t next = Next(node), prev = Prev(node);
        Put(prev, 1, next);
        Put(next, 2, prev);
    }
    void LinkAfter(uint32_t at, uint32_t node)
    {
        const uint32_t next = Next(at);
        Put(node, 2, at);
        Put(node, 1, next);
        Put(at, 1, node);
        Put(next, 2, node);
    }

    std::vector<uint8_t> m_block;
    uint32_t m_size;
    uint32_t m_used = 0;
    uint8_t m_usedHead[12] = {};
    uint8_t m_usedTail[12] = {};
};

// A portable generator (the standard distributions differ between
// libraries): the game's own linear congruential step.
struct Lcg {
    uint32_t seed;
    uint32_t Next(uint32_t range)
    {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    }
};

struct Scenario {
    const char* name;
    uint32_t heapBytes;
    uint32_t seed;
    int steps;
    uint64_t goldenHash; // recorded from the list-walking heap
};

uint64_t Fnv(uint64_t h, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= 0x100000001B3ull;
    }
    return h;
}

// A size as the heap's users ask: mostly small records, some headers
// alone, some large blocks, now and then more than any node holds.
size_t RequestSize(Lcg& rng, uint32_t heapBytes)
{
    const uint32_t kind = rng.Next(100);
    if (kind < 70)
        return 40 + rng.Next(261);
    if (kind < 80)
        return rng.Next(17);
    if (kind < 95)
        return 300 + rng.Next(3000);
    if (kind < 99)
        return rng.Next(heapBytes / 8);
    return heapBytes - rng.Next(64);
}

// Runs a scenario through both heaps. Phases: growing, churning around a
// target live count, filling until allocations fail, freeing most, and
// churning again; every block is freed at the end. Returns the hash of
// every offset handed out and of the free list every 500 steps.
uint64_t Replay(const Scenario& s, bool compareWithReference)
{
    CSmallHeap heap;
    EXPECT_EQ(heap.Create(s.heapBytes), 1);
    uint8_t* tailBlock = static_cast<uint8_t*>(heap.Alloc(0));
    const uint8_t* base = tailBlock - (s.heapBytes - 12);
    heap.Free(tailBlock);
    ReferenceHeap ref(s.heapBytes);

    Lcg rng{s.seed};
    std::vector<uint32_t> live;
    uint64_t hash = 0xCBF29CE484222325ull;
    const uint32_t target = s.heapBytes / 400;
    for (int step = 0; step < s.steps; ++step) {
        const int phase = step * 5 / s.steps;
        uint32_t allocPercent = 50;
        if (phase == 0)
            allocPercent = 80;
        else if (phase == 1 || phase == 4)
            allocPercent = live.size() < target ? 60 : 40;
        else if (phase == 2)
            allocPercent = 90;
        else if (phase == 3)
            allocPercent = 15;
        if (live.empty() || rng.Next(100) < allocPercent) {
            const size_t n = RequestSize(rng, s.heapBytes);
            void* p = heap.Alloc(n);
            const uint32_t offset = p ? static_cast<uint32_t>(static_cast<uint8_t*>(p) - base) : ReferenceHeap::kNone;
            hash = Fnv(hash, offset);
            if (compareWithReference) {
                const uint32_t expected = ref.Alloc(n);
                if (offset != expected) {
                    ADD_FAILURE() << s.name << " step " << step << ": Alloc(" << n << ") gave " << offset
                                  << ", the list-walking heap " << expected;
                    return 0;
                }
            }
            if (p)
                live.push_back(offset);
        } else {
            const size_t i = rng.Next(static_cast<uint32_t>(live.size()));
            heap.Free(const_cast<uint8_t*>(base) + live[i]);
            if (compareWithReference)
                ref.Free(live[i]);
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 500 == 0) {
            const auto nodes = heap.FreeNodes();
            for (const CSmallHeap::FreeNode& n : nodes)
                hash = Fnv(Fnv(hash, n.offset), n.size);
            hash = Fnv(hash, heap.UsedBytes());
            if (compareWithReference) {
                if (nodes != ref.FreeNodes() || heap.UsedBytes() != ref.UsedBytes()) {
                    ADD_FAILURE() << s.name << " step " << step << ": free lists differ";
                    return 0;
                }
            }
        }
    }
    for (uint32_t offset : live)
        heap.Free(const_cast<uint8_t*>(base) + offset);
    EXPECT_EQ(heap.FreeNodes(), (std::vector<CSmallHeap::FreeNode>{{12, s.heapBytes - 24}})) << s.name;
    EXPECT_EQ(heap.UsedBytes(), 0u) << s.name;
    return hash;
}

// The thing manager's heap, the engine bridge's two, and an odd size.
const Scenario kScenarios[] = {
    {"things", 786432, 1, 60000, 0x349bfbda42b20c18ull},
    {"bridge", 1048576, 2, 40000, 0xa729162a647b6cdaull},
    {"bridge-small", 16384, 3, 40000, 0x7ea1f92cfb85d241ull},
    {"odd", 100004, 4, 40000, 0x40337f14e44fd8c3ull},
    // Four levels of the index's tree.
    {"large", 8388608, 5, 12000, 0xc0c4d9761e147133ull},
};

} // namespace

TEST(SmallHeapReplay, SameOffsetsAndFreeListsAsTheListWalkingHeap)
{
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.name);
        Replay(s, true);
    }
}

TEST(SmallHeapReplay, OffsetsMatchTheRecordedHashes)
{
    for (const Scenario& s : kScenarios) {
        const uint64_t hash = Replay(s, false);
        EXPECT_EQ(hash, s.goldenHash) << s.name << ": 0x" << std::hex << hash;
    }
}
