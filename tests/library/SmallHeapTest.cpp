#include "library/MemAlloc.h"
#include "library/SmallHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Nodes = std::vector<CSmallHeap::FreeNode>;

// Free nodes are given as {offset from the start of the heap's block, size
// including the 12-byte header}; a heap of 1024 bytes has its head sentinel
// at 0, its one free node at 12 and its tail sentinel at 1012.
struct Heap1024 : ::testing::Test {
    CSmallHeap heap;
    void SetUp() override { ASSERT_EQ(heap.Create(1024), 1); }
};

} // namespace

TEST_F(Heap1024, OffersOneFreeNodeBetweenTheSentinels)
{
    EXPECT_EQ(heap.Size(), 1024u);
    EXPECT_EQ(heap.FreeNodes(), (Nodes{{12, 1000}}));
    EXPECT_EQ(heap.UsedBytes(), 0u);
    EXPECT_EQ(heap.UsedCount(), 0u);
}

TEST_F(Heap1024, AllocOfTheWholeNodeLeavesNothing)
{
    void* all = heap.Alloc(988); // 988 + 12 = 1000
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(heap.FreeNodes(), Nodes{});
    EXPECT_EQ(heap.UsedBytes(), 1000u);
    EXPECT_EQ(heap.Alloc(1), nullptr);
    EXPECT_EQ(heap.Alloc(0), nullptr);
    heap.Free(all);
    EXPECT_EQ(heap.FreeNodes(), (Nodes{{12, 1000}}));
    EXPECT_EQ(heap.UsedBytes(), 0u);
}

TEST_F(Heap1024, RemainderOfTwelveBytesOrLessIsNotSplitOff)
{
    struct Case {
        size_t request;
        uint32_t used;  // bytes the node takes
        Nodes left;     // free nodes afterwards
    };
    const Case cases[] = {
        {987, 1000, {}},           // raised to 988: exact fit
        {984, 1000, {}},           // 996 wanted, 4 would remain
        {976, 1000, {}},           // 988 wanted, 12 would remain
        {972, 984, {{12, 16}}},    // 984 wanted, 16 remain: split
        {1, 16, {{12, 984}}},      // raised to 4, plus the header
        {0, 12, {{12, 988}}},      // a header alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        void* block = heap.Alloc(c.request);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(heap.UsedBytes(), c.used);
        EXPECT_EQ(heap.FreeNodes(), c.left);
        heap.Free(block);
        EXPECT_EQ(heap.FreeNodes(), (Nodes{{12, 1000}}));
    }
}

TEST_F(Heap1024, SplitHandsOutTheUpperPartAndFirstFitWalksFromTheTail)
{
    uint8_t* base = static_cast<uint8_t*>(heap.Alloc(100)) - 900 - 12; // first node at 900
    uint8_t* a = base + 900 + 12;
    uint8_t* b = static_cast<uint8_t*>(heap.Alloc(100));
    uint8_t* c = static_cast<uint8_t*>(heap.Alloc(100));
    EXPECT_EQ(b, base + 788 + 12);
    EXPECT_EQ(c, base + 676 + 12);
    EXPECT_EQ(heap.FreeNodes(), (Nodes{{12, 664}}));
    EXPECT_EQ(heap.UsedBytes(), 3 * 112u);
    EXPECT_EQ(heap.UsedCount(), 3u);

    // A hole high up is found before the large free node low down.
    heap.Free(b);
    EXPECT_EQ(heap.FreeNodes(), (Nodes{{12, 664}, {788, 112}}));
    uint8_t* d = static_cast<uint8_t*>(heap.Alloc(50)); // 52 + 12 = 64
    EXPECT_EQ(d, base + 836 + 12);
    EXPECT_EQ(heap.FreeNodes(), (Nodes{{12, 664}, {788, 48}}));

    // Too big for the hole: taken from the low node instead.
    uint8_t* e = static_cast<uint8_t*>(heap.Alloc(40)); // 52 > 48
    EXPECT_EQ(e, base + 12 + 664 - 52 + 12);
    EXPECT_EQ(heap.FreeNodes(), (Nodes{{12, 612}, {788, 48}}));

    for (uint8_t* p : {a, c, d, e})
        heap.Free(p);
    EXPECT_EQ(heap.FreeNodes(), (Nodes{{12, 1000}}));
    EXPECT_EQ(heap.UsedBytes(), 0u);
    EXPECT_EQ(heap.UsedCount(), 0u);
}

TEST_F(Heap1024, FreeingThreeAdjacentBlocksInAnyOrderLeavesOneNode)
{
    int order[] = {0, 1, 2};
    do {
        void* blocks[3] = {heap.Alloc(100), heap.Alloc(100), heap.Alloc(100)};
        for (int i : order) {
            ASSERT_NE(blocks[i], nullptr);
            heap.Free(blocks[i]);
        }
        EXPECT_EQ(heap.FreeNodes(), (Nodes{{12, 1000}})) << order[0] << order[1] << order[2];
    } while (std::next_permutation(std::begin(order), std::end(order)));
}

TEST_F(Heap1024, ExhaustionThenReuseOfTheLastBytes)
{
    std::vector<void*> blocks;
    while (void* p = heap.Alloc(100))
        blocks.push_back(p);
    EXPECT_EQ(blocks.size(), 8u); // 8 x 112 = 896 of 1000
    EXPECT_EQ(heap.FreeNodes(), (Nodes{{12, 104}}));
    void* last = heap.Alloc(92); // 104 exactly
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(heap.FreeNodes(), Nodes{});
    EXPECT_EQ(heap.Alloc(0), nullptr);
    EXPECT_EQ(heap.UsedBytes(), 1000u);

    // Freeing every other block leaves separate holes; the rest rejoin them.
    for (size_t i = 0; i < blocks.size(); i += 2)
        heap.Free(blocks[i]);
    EXPECT_EQ(heap.FreeNodes().size(), 4u);
    EXPECT_EQ(heap.Alloc(101), nullptr); // 116 fits in no 112-byte hole
    for (size_t i = 1; i < blocks.size(); i += 2)
        heap.Free(blocks[i]);
    heap.Free(last);
    EXPECT_EQ(heap.FreeNodes(), (Nodes{{12, 1000}}));
}

TEST(SmallHeap, CreateRefusesTooSmallAndFailedAllocations)
{
    CSmallHeap heap;
    EXPECT_EQ(heap.Alloc(4), nullptr); // never created
    heap.Free(nullptr);
    EXPECT_EQ(heap.Create(35), 0);
    EXPECT_FALSE(heap.IsCreated());
    EXPECT_EQ(heap.Create(38), 1); // cut to 36: one header-sized node
    EXPECT_EQ(heap.FreeNodes(), (Nodes{{12, 12}}));
    EXPECT_NE(heap.Alloc(0), nullptr);
    EXPECT_EQ(heap.Alloc(0), nullptr);

    SetMemAllocLimit(512);
    EXPECT_EQ(heap.Create(1024), 0);
    EXPECT_FALSE(heap.IsCreated());
    SetMemAllocLimit(SIZE_MAX);
    EXPECT_EQ(heap.Create(1024), 1);
    heap.Destroy();
    EXPECT_FALSE(heap.IsCreated());
    EXPECT_EQ(heap.Alloc(4), nullptr);
}

TEST(SmallHeap, FreeRefusesPointersThatAreNotItsBlocks)
{
    CSmallHeap heap;
    ASSERT_EQ(heap.Create(256), 1);
    uint8_t* block = static_cast<uint8_t*>(heap.Alloc(16));
    ASSERT_NE(block, nullptr);
    int outside = 0;
    heap.Free(&outside);
    heap.Free(block + 2); // not on a 4-byte step
    EXPECT_EQ(heap.UsedCount(), 1u);
    heap.Free(block);
    EXPECT_EQ(heap.FreeNodes(), (Nodes{{12, 232}}));
}

// A long random run against the heap's own invariants: the free list is in
// address order with no two nodes touching, no block overlaps another or a
// free node, every byte is accounted for, and block contents survive.
TEST(SmallHeap, RandomAllocAndFreeKeepTheListsSound)
{
    constexpr uint32_t kSize = 16384;
    CSmallHeap heap;
    ASSERT_EQ(heap.Create(kSize), 1);
    uint8_t* base = static_cast<uint8_t*>(heap.Alloc(0)) - (kSize - 12); // a 0-byte block at the tail
    heap.Free(base + kSize - 12);

    struct Live {
        uint8_t* p;
        size_t n;
        uint8_t fill;
    };
    std::vector<Live> live;
    std::mt19937 rng(1234);
    for (int step = 0; step < 20000; ++step) {
        if (live.empty() || rng() % 100 < 55) {
            size_t n = rng() % 200;
            uint8_t* p = static_cast<uint8_t*>(heap.Alloc(n));
            if (p) {
                uint8_t fill = uint8_t(rng());
                std::fill(p, p + n, fill);
                live.push_back({p, n, fill});
            }
        } else {
            size_t i = rng() % live.size();
            const Live& l = live[i];
            ASSERT_TRUE(std::all_of(l.p, l.p + l.n, [&](uint8_t b) { return b == l.fill; }));
            heap.Free(l.p);
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 97 != 0)
            continue;
        // Every byte between the sentinels is in exactly one node.
        std::vector<std::pair<uint32_t, uint32_t>> spans; // offset, size
        uint64_t freeBytes = 0;
        Nodes free = heap.FreeNodes();
        for (size_t i = 0; i < free.size(); ++i) {
            spans.push_back({free[i].offset, free[i].size});
            freeBytes += free[i].size;
            if (i > 0) {
                ASSERT_LT(free[i - 1].offset + free[i - 1].size, free[i].offset) << "unmerged or unordered";
            }
        }
        uint64_t usedNodeBytes = 0;
        for (const Live& l : live) {
            uint32_t offset = uint32_t(l.p - base) - 12;
            uint32_t rounded = uint32_t((l.n + 3) & ~size_t(3)) + 12;
            spans.push_back({offset, rounded});
            usedNodeBytes += rounded;
        }
        std::sort(spans.begin(), spans.end());
        for (size_t i = 1; i < spans.size(); ++i)
            ASSERT_LE(spans[i - 1].first + spans[i - 1].second, spans[i].first) << "overlap";
        ASSERT_EQ(heap.UsedCount(), live.size());
        // Whole-node hand-outs may give up to 12 bytes more than asked.
        ASSERT_GE(heap.UsedBytes(), usedNodeBytes);
        ASSERT_LE(heap.UsedBytes(), usedNodeBytes + 12 * live.size());
        ASSERT_EQ(freeBytes + heap.UsedBytes(), kSize - 24u);
    }
    for (const Live& l : live)
        heap.Free(l.p);
    EXPECT_EQ(heap.FreeNodes(), (Nodes{{12, kSize - 24}}));
}

TEST(SmallHeap, RequestsOfEightKPlusFourBytesStayEightByteAligned)
{
    CSmallHeap heap;
    ASSERT_EQ(heap.Create(8192), 1);
    std::mt19937 rng(99);
    std::vector<void*> live;
    for (int step = 0; step < 3000; ++step) {
        if (live.empty() || rng() % 2) {
            const size_t n = 8 * (rng() % 20) + 4 - rng() % 4; // raised to 8k + 4
            if (void* p = heap.Alloc(n)) {
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << n;
                live.push_back(p);
            }
        } else {
            size_t i = rng() % live.size();
            heap.Free(live[i]);
            live[i] = live.back();
            live.pop_back();
        }
    }
}

TEST(SmallHeap, FreeRefusesBlocksFreedTwiceAndPointersIntoBlocks)
{
    CSmallHeap heap;
    ASSERT_EQ(heap.Create(1024), 1);
    uint8_t* a = static_cast<uint8_t*>(heap.Alloc(40));
    uint8_t* b = static_cast<uint8_t*>(heap.Alloc(40));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    heap.Free(b + 12); // inside b, on a 4-byte step
    EXPECT_EQ(heap.UsedCount(), 2u);
    heap.Free(a);
    const Nodes afterOne = heap.FreeNodes();
    const uint32_t used = heap.UsedBytes();
    heap.Free(a); // freed twice: its header now belongs to a free node
    EXPECT_EQ(heap.FreeNodes(), afterOne);
    EXPECT_EQ(heap.UsedBytes(), used);
    EXPECT_EQ(heap.UsedCount(), 1u);
    heap.Free(b);
    heap.Free(b); // merged into the free node below: not a node start at all
    EXPECT_EQ(heap.FreeNodes(), (Nodes{{12, 1000}}));
    EXPECT_EQ(heap.UsedBytes(), 0u);
}

// Past 131,068 bytes the index only knows that a region's largest node is
// at least that large; first fit from the tail must still pass over a big
// node that is too small for the request and take the lower one that fits.
TEST(SmallHeap, VeryLargeRequestsPassOverLargeNodesThatDoNotFit)
{
    constexpr uint32_t kSize = 1 << 20;
    CSmallHeap heap;
    ASSERT_EQ(heap.Create(kSize), 1);
    uint8_t* top = static_cast<uint8_t*>(heap.Alloc(140000));     // highest addresses
    uint8_t* keep = static_cast<uint8_t*>(heap.Alloc(20000));
    uint8_t* big = static_cast<uint8_t*>(heap.Alloc(200000));
    uint8_t* rest = static_cast<uint8_t*>(heap.Alloc(kSize - 24 - 3 * 12 - 360000 - 12)); // the remainder, whole
    ASSERT_TRUE(top && keep && big && rest);
    EXPECT_EQ(heap.FreeNodes(), Nodes{});
    heap.Free(top);
    heap.Free(big);
    ASSERT_EQ(heap.FreeNodes().size(), 2u);

    uint8_t* p = static_cast<uint8_t*>(heap.Alloc(150000));
    EXPECT_EQ(p, big + 50000); // the upper 150,012 bytes of big's node
    EXPECT_EQ(heap.Alloc(140001), nullptr);
    EXPECT_EQ(heap.Alloc(140000), top); // exactly the top node
    EXPECT_EQ(heap.Alloc(200000 - 150000 - 12), big);
    EXPECT_EQ(heap.FreeNodes(), Nodes{});
}
