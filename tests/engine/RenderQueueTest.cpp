/*
 * Drives the frame drawing path from rounding to flushed draw calls and compares text logs and
 * counters with exact expected values. BuildRenderBatches groups appended entries into batches and
 * calls each primitive's Draw; triangles and quads go into depth buckets, which FlushRenderQueue
 * empties from the farthest down. The batch array, the buckets and the render cursor are global,
 * so each RenderQueueTest first makes a RenderWorld that sets them up and tears them down. A null
 * device selects the software path with its recorder. A RecordingDevice selects the Direct3D path
 * and is declared before the world, so that it outlives it.
 */
#include "engine/RenderQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/EngineRounding.h"
#include "tests/engine/RenderRecorder.h"

using namespace rendertest;

namespace {

// Results are clamped to plus or minus 4194304, so 5e6 and infinity give the same answer, and NaN
// gives 0. Negative values go down, not towards zero: -0.2 becomes -1.
TEST(EngineRoundingTest, RoundsDownByTheRuleAndSaturates)
{
    struct Case {
        float value;
        int32_t expected;
    } const cases[] = {
        {0.0f, 0},       {1.0f, 1},        {2.5f, 2},          {2.99f, 2},        {-0.2f, -1},
        {-1.0f, -1},     {-1.5f, -2},      {0.999995f, 1},     // within 0.00001 below an integer
        {100000.0f, 100000},             {5e6f, 4194304},    {-5e6f, -4194304},
        {1e30f, 4194304}, {-1e30f, -4194304},
        {std::numeric_limits<float>::infinity(), 4194304},
        {-std::numeric_limits<float>::infinity(), -4194304},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EngineRoundDown(c.value), c.expected) << c.value;
    // The index variant also clamps at zero, where plain rounding down would give -3.
    EXPECT_EQ(EngineRoundDownIndex(-3.0f), 0);
    EXPECT_EQ(EngineRoundNearest(1.5f), 2);
    EXPECT_EQ(EngineRoundNearest(2.5f), 2);  // ties to even under round-to-nearest
}

// Records which entries were drawn, in order.
class CountingPrimitive : public CEnginePrimitiveBase {
public:
    // Not owned, and Draw writes through it unchecked, so a test must set it before the batches
    // are built.
    std::string* Log = nullptr;
    // The triangle total is read from the cursor's batch at draw time, so it is the finished total
    // and not the one when the entry was appended: entries 0 and 1 both report 200.
    void Draw(uint16_t parameter, BatchEntry* entry) override
    {
        *Log += Format("draw %u batch-tris %u\n", parameter, g_RenderCursor.Batch->TriangleTotal);
        (void)entry;
    }
};

// An entry joins an earlier batch only if page, flags and bias agree and the sum stays within 256
// triangles. Here 0 and 1 share a batch and the other five entries get one each, which makes six.
TEST(RenderQueueTest, BatchesGroupByPageFlagsAndTriangleRoom)
{
    RenderWorld world(nullptr);
    std::string log;
    CountingPrimitive primitive;
    primitive.Log = &log;
    CTexturePage pageA;
    CTexturePage pageB;
    CTextureLevel levelA1, levelA2, levelB;
    levelA1.Page = &pageA;
    levelA2.Page = &pageA;  // another level on the same page
    levelB.Page = &pageB;
    AppendBatchEntry(&levelA1, 0x180, &primitive, 0, 100, 10, 0);
    AppendBatchEntry(&levelA2, 0x180, &primitive, 1, 100, 10, 0);   // joins 0: same page
    AppendBatchEntry(&levelB, 0x180, &primitive, 2, 10, 10, 0);     // new page
    AppendBatchEntry(&levelA1, 0x181, &primitive, 3, 10, 10, 0);    // other flags
    AppendBatchEntry(&levelA1, 0x180, &primitive, 4, 57, 10, 0);    // 257 > 256: new batch
    AppendBatchEntry(&levelA1, 0x180, &primitive, 5, 300, 10, 0);   // alone above 256
    AppendBatchEntry(&levelA1, 0x180, &primitive, 6, 5, 10, -1);    // other bias
    AppendBatchEntry(&levelA1, 0x180, &primitive, 7, 0, 10, 0);     // no triangles: not appended
    // Eight appends leave seven entries, because the one with zero triangles is dropped at once.
    EXPECT_EQ(GetFrameBatchEntries().Count, 7);
    BuildRenderBatches();
    EXPECT_EQ(GetRenderBatchCount(), 6u);
    // The batch made last is drawn first; within a batch the newest entry
    // first. Entry 5 searched the newest batch of page A first (entry 4's,
    // 57 triangles): 357 > 256, so it made its own.
    EXPECT_EQ(log,
              "draw 6 batch-tris 5\n"
              "draw 5 batch-tris 300\n"
              "draw 4 batch-tris 57\n"
              "draw 3 batch-tris 10\n"
              "draw 2 batch-tris 10\n"
              "draw 1 batch-tris 200\n"
              "draw 0 batch-tris 200\n");
    // Building consumes the entries and clears the batch heads of the pages, so the next frame
    // cannot join a batch of this one.
    EXPECT_EQ(GetFrameBatchEntries().Count, 0);
    EXPECT_EQ(pageA.BatchHead, nullptr);
    EXPECT_EQ(pageB.BatchHead, nullptr);
}

// Capacity moves in steps of 512: the 513th entry takes it to 1024, and a request for 5000 is
// rounded up to ten steps, 5120.
TEST(RenderQueueTest, BatchArrayGrowsInWholeStepsKeepingEntries)
{
    RenderWorld world(nullptr);
    CountingPrimitive primitive;
    std::string log;
    primitive.Log = &log;
    BatchEntryArray& array = GetFrameBatchEntries();
    EXPECT_EQ(array.Capacity, 512);
    // One entry more than the first capacity, so the last append has to grow the array. The null
    // level is allowed and stands for no texture page.
    for (int i = 0; i < 513; ++i)
        AppendBatchEntry(nullptr, 0, &primitive, uint16_t(i), 1, 3, 0);
    EXPECT_EQ(array.Capacity, 1024);
    EXPECT_EQ(array.Count, 513);
    EXPECT_EQ(array.Entries[0].DrawParameter, 0);
    EXPECT_EQ(array.Entries[512].DrawParameter, 512);
    EXPECT_EQ(array.Entries[700].Primitive, nullptr);  // new entries zeroed
    GrowBatchArray(array, 5000);
    EXPECT_EQ(array.Capacity, 5120);
    EXPECT_EQ(array.Entries[511].DrawParameter, 511);
    // Entries without a page are still grouped under the 256 limit, so 513 single triangles fill
    // two batches and leave one over.
    BuildRenderBatches();
    EXPECT_EQ(GetRenderBatchCount(), 3u);  // 256 + 256 + 1 triangles
}

// The bias is added before the range check, so depth 0 with bias -1 falls outside, while 1024
// comes back inside as 1023. Out-of-range depths on either side share bucket 1023.
TEST(RenderQueueTest, TrianglesOutsideTheBucketsGoToTheFarthest)
{
    RenderWorld world(nullptr);
    RenderBatch batch;
    batch.PassFlags[0] = kRenderDepthSorted | kRenderDepthTest;
    batch.TriangleTotal = 4;
    batch.VertexTotal = 12;
    batch.BucketBias = -1;
    BeginBatch(&batch);
    QueueTriangle(0, 1, 2, 0);      // -1 with the bias
    QueueTriangle(3, 4, 5, 1500);   // above 1023
    QueueTriangle(6, 7, 8, 500);    // 499
    QueueTriangle(9, 10, 11, 1024); // 1023 with the bias
    // No primitive outputs vertices here, so the count is set by hand; after EndBatch the frame's
    // vertex base has moved on by these 12.
    g_RenderCursor.BatchVertexCount = 12;
    EndBatch();
    // Each bucket is a linked list with the newest at its head: 3, then 1, then 0, ended by -1.
    // Triangle 2 sits alone in bucket 499.
    EXPECT_EQ(GetDepthBucketHead(1023), 3);
    const auto& triangles = GetQueuedTriangles();
    EXPECT_EQ(triangles[3].Next, 1);
    EXPECT_EQ(triangles[1].Next, 0);
    EXPECT_EQ(triangles[0].Next, -1);
    EXPECT_EQ(GetDepthBucketHead(499), 2);
    EXPECT_EQ(GetFrameVertexBase(), 12u);
    FlushRenderQueue();
    // Bucket 1023 first, the triangle queued last first.
    EXPECT_EQ(world.Recorder.Log,
              "select 0x300 0\ntriz (0,0) (0,0) (0,0)\n"
              "select 0x300 0\ntriz (0,0) (0,0) (0,0)\n"
              "select 0x300 0\ntriz (0,0) (0,0) (0,0)\n"
              "select 0x300 0\ntriz (0,0) (0,0) (0,0)\n");
    // A flush must leave every bucket empty and both counters at zero, or the next frame would
    // draw stale triangles.
    for (int32_t bucket = 0; bucket < kDepthBuckets; ++bucket)
        ASSERT_EQ(GetDepthBucketHead(bucket), -1);
    EXPECT_EQ(GetFrameVertexBase(), 0u);
    EXPECT_EQ(GetQueuedTriangleCount(), 0u);
}

// Blend bits are tested in a fixed order: 0x20 first, then 0x2, then 0x1, and a quad with none of
// them is drawn opaque. So flags 0x23 give quadblend and 0x3 give quadtest.
TEST(RenderQueueTest, SoftwareFlushDrawsQuadsByTheirBlendAndBindsChangedPages)
{
    RenderWorld world(nullptr, 1, kEngineFlagSoftwareFilter);
    // The recorder logs a page by its first texel, so 7 and 9 tell the two pages apart.
    uint32_t texelsA[1] = {7};
    uint32_t texelsB[1] = {9};
    CTexturePage pageA;
    CTexturePage pageB;
    pageA.SoftwareTexels = texelsA;
    pageB.SoftwareTexels = texelsB;
    struct QuadCase {
        uint32_t flags;
        CTexturePage* page;
        int32_t depth;
    } const quads[] = {
        {0x20 | 0x2 | 0x1, &pageA, 10},  // blended wins
        {0x2 | 0x1, &pageA, 10},         // alpha-tested before additive
        {0x1, &pageB, 5},
        {0x0, &pageB, -3},               // outside: farthest bucket
    };
    // The running x marks each quad in the log. Quads 1 and 0 share bucket 10 and come out newest
    // first, and quad 0 logs no page line because page 7 is still bound.
    int32_t x = 0;
    for (const QuadCase& c : quads) {
        QueuedQuad* quad = QueueQuad(c.depth);
        quad->Flags = c.flags;
        quad->Page = c.page;
        quad->X = x++;
        quad->Width = 8;
        quad->Height = 4;
    }
    // Quads and triangles share the buckets, and the extra bit marks the index as a quad's. Depth
    // -3 put quad 3 in the farthest bucket.
    EXPECT_EQ(uint32_t(GetDepthBucketHead(1023)), kQueuedQuadBit | 3u);
    FlushRenderQueue();
    EXPECT_EQ(world.Recorder.Log,
              "select 0x0 1\npage 9\nquad 3 0 0 0 8 4 ffffffff\n"
              "select 0x3 1\npage 7\nquadtest 1 0 0 0 8 4 ffffffff\n"
              "select 0x23 1\nquadblend 0 0 0 0 8 4 ffffffff\n"
              "select 0x1 1\npage 9\nquadadd 2 0 0 0 8 4 ffffffff\n");
}

// Runs an empty frame on both paths. The inner block ends the first world before the second
// starts, since both use the same global state.
TEST(RenderQueueTest, EmptyFrameDrawsNothing)
{
    {
        RecordingDevice device;
        RenderWorld world(&device);
        // Set-up has already sent its initial states to the device, so they are dropped before the
        // frame is presented.
        device.Log.clear();
        world.Present();
        EXPECT_EQ(device.Log, "");
        EXPECT_EQ(GetRenderBatchCount(), 0u);
        for (int32_t bucket = 0; bucket < kDepthBuckets; ++bucket)
            ASSERT_EQ(GetDepthBucketHead(bucket), -1);
    }
    RenderWorld software(nullptr);
    software.Present();
    EXPECT_EQ(software.Recorder.Log, "");
}

// The log is compared straight after the world is made, because RenderWorld clears only the
// software recorder's log and not the device's.
TEST(RenderQueueTest, DeviceSetUpSendsTheInitialStates)
{
    RecordingDevice device;
    RenderWorld world(&device, 2);
    EXPECT_EQ(device.Log,
              "rs 9 2\nrs 4 1\nrs 26 1\nrs 22 1\nrs 29 0\nrs 31 1\nrs 23 4\n"
              "tss 0 1 4\ntss 0 2 2\ntss 0 3 0\ntss 0 4 4\ntss 0 5 2\ntss 0 6 0\n"
              "tss 0 11 0\ntss 0 12 1\ntss 1 11 1\ntss 1 12 1\n");
    EXPECT_EQ(GetCurrentRenderFlags(), 0u);
    EXPECT_EQ(GetStagesInUse(), 1u);
    device.Log.clear();
    SetDeviceViewport(0, 0, 640, 480);
    EXPECT_EQ(device.Log, "viewport 0 0 640 480 0 1\n");
}

// The steps depend on their order: each expected log is the difference from the flags left by the
// step before. Repeating 0x181 therefore sends nothing, and a new step in the middle changes what
// the next one must expect.
TEST(RenderQueueTest, RenderStateSendsOnlyChangedBits)
{
    RecordingDevice device;
    // With three stages, a change that concerns all of them is sent for stages 0, 1 and 2.
    RenderWorld world(&device, 3);
    struct Step {
        uint32_t flags;
        const char* log;
    } const steps[] = {
        {0x181, "rs 19 2\nrs 20 2\nrs 27 1\nrs 14 1\nrs 7 1\n"},
        {0x181, ""},
        // Additive to alpha: the alpha factors at once, no ONE/ZERO first.
        {0x1A0, "rs 19 5\nrs 20 6\nrs 27 1\n"},
        // No blend bit left: ONE/ZERO and blending off.
        {0x5A0 & ~0x20u, "rs 19 2\nrs 20 1\nrs 27 0\ntss 0 16 2\ntss 0 17 2\ntss 1 16 2\ntss 1 17 2\n"
                         "tss 2 16 2\ntss 2 17 2\n"},
        {0x1180, "tss 0 16 1\ntss 0 17 1\ntss 1 16 1\ntss 1 17 1\ntss 2 16 1\ntss 2 17 1\n"
                 "rs 19 1\nrs 20 4\nrs 27 1\n"},
        {0x4180, "rs 19 2\nrs 20 1\nrs 27 0\ntss 0 4 2\ntss 0 5 0\n"},
        {0x8180, "tss 0 4 4\ntss 0 5 2\ntss 0 6 1\n"
                 "tss 0 1 4\ntss 0 2 2\ntss 0 3 0\ntss 0 4 4\ntss 0 5 2\ntss 0 6 0\n"
                 "tss 1 1 22\ntss 1 2 2\ntss 1 3 1\ntss 1 4 1\n"
                 "tss 1 7 1065353216\ntss 1 8 0\ntss 1 9 0\ntss 1 10 1065353216\ntss 1 22 1065353216\ntss 1 23 0\n"
                 "tss 2 1 7\ntss 2 2 2\ntss 2 3 1\ntss 2 4 1\n"},
        // Leaving the bump state disables stages 1 and 2 again.
        {0x180, "tss 0 1 4\ntss 0 2 2\ntss 0 3 0\ntss 0 4 4\ntss 0 5 2\ntss 0 6 0\n"
                "tss 1 1 1\ntss 1 4 1\ntss 2 1 1\ntss 2 4 1\n"},
        {0x0, "rs 14 0\nrs 7 0\n"},
    };
    for (const Step& step : steps) {
        device.Log.clear();
        SetRenderState(step.flags);
        EXPECT_EQ(device.Log, step.log) << std::hex << step.flags;
        EXPECT_EQ(GetCurrentRenderFlags(), step.flags);
    }
}

// The third argument acts as a squared radius: (10, 15) lies 5 from the first centre, and 25 is
// not below 25. For the third circle it is 9 + 1 = 10, below 26.
TEST(RenderQueueTest, PickCirclesReportStrictlyInsideHitsInOrder)
{
    RenderWorld world(nullptr);
    CountingPrimitive a, b, c;
    ClearPickCircles();
    EXPECT_TRUE(AddPickCircle(10.0f, 10.0f, 25.0f, &a));
    EXPECT_TRUE(AddPickCircle(100.0f, 100.0f, 4.0f, &b));
    EXPECT_TRUE(AddPickCircle(13.0f, 14.0f, 26.0f, &c));
    int32_t cursor = 0;
    // (10, 15) is exactly on the first circle's edge: not a hit.
    EXPECT_EQ(NextPickCircle(10.0f, 15.0f, cursor), &c);
    // The cursor stops one past the hit at index 2, so the next call goes on from there; a search
    // that finds nothing leaves it at the end.
    EXPECT_EQ(cursor, 3);
    EXPECT_EQ(NextPickCircle(10.0f, 15.0f, cursor), nullptr);
    EXPECT_EQ(cursor, 3);
    cursor = 0;
    EXPECT_EQ(NextPickCircle(11.0f, 12.0f, cursor), &a);
    EXPECT_EQ(NextPickCircle(11.0f, 12.0f, cursor), &c);
    // Three circles are already stored, so the loop starts at 3 and fills the list exactly; the
    // next add must be refused.
    for (int i = 3; i < kMaxPickCircles; ++i)
        EXPECT_TRUE(AddPickCircle(0.0f, 0.0f, 1.0f, &a));
    EXPECT_FALSE(AddPickCircle(0.0f, 0.0f, 1.0f, &a));
    ClearPickCircles();
    EXPECT_EQ(GetPickCircleCount(), 0);
}

} // namespace

namespace {

// Queues triangles of a depth-sorted batch by hand on the Direct3D path:
// count triangles over a fan of vertices, all in one bucket.
void QueueFan(RenderBatch& batch, uint32_t triangles, uint32_t vertices)
{
    BeginBatch(&batch);
    // Triangle t uses vertex 0 and two neighbours, wrapping round: with 10 vertices, t = 7 gives
    // 0, 8, 9 and t = 8 gives 0, 1, 2 again. At least three vertices are needed, or the modulo
    // divides by zero.
    for (uint32_t t = 0; t < triangles; ++t)
        QueueTriangle(0, 1 + t % (vertices - 2), 2 + t % (vertices - 2), 100);
    g_RenderCursor.BatchVertexCount = vertices;
    EndBatch();
}

// 300 triangles become draws of 256 and 44, that is 768 and 132 indices. Both parts go round the
// whole fan, so each sends its 10 vertices again.
TEST(RenderQueueTest, DirectFlushCompactsSharedVerticesAndSplitsAt256)
{
    RecordingDevice device;
    RenderWorld world(&device);
    RenderBatch batch;
    batch.PassFlags[0] = kRenderDepthSorted | kRenderAlphaBlend;
    batch.TriangleTotal = 300;
    batch.VertexTotal = 10;
    QueueFan(batch, 300, 10);
    device.Log.clear();
    FlushRenderQueue();
    // One state change, then two draws: 256 triangles and 44, each with
    // only the vertices it uses (the fan's 10).
    size_t draws = 0;
    for (size_t p = device.Log.find("draw "); p != std::string::npos; p = device.Log.find("draw ", p + 1))
        ++draws;
    EXPECT_EQ(draws, 2u);
    EXPECT_NE(device.Log.find("draw 4 0x144 10 768 0x1c"), std::string::npos);
    EXPECT_NE(device.Log.find("draw 4 0x144 10 132 0x1c"), std::string::npos);
    // The first and the last match are at the same place, so the state was sent once and not again
    // for the second draw.
    EXPECT_EQ(device.Log.find("rs 19 5"), device.Log.rfind("rs 19 5"));  // state set once
    // Two draws of 10 vertices, at 28 bytes each for format 0x144.
    EXPECT_EQ(device.DrawnVertices.size(), 20u * 28u);
}

} // namespace
