/*
 * Tests the life of a frame's primitives and batch entries, and the small functions that pick
 * texture frames and render-state masks. Primitives are pushed on a frame list that owns them,
 * while batch entries point at them and take the depth range in force when they are appended.
 * StartFramePrimitives begins a frame by dropping what the last one left. Depth range, engine
 * flags and the entry array are global, so tests set or reset what they depend on.
 */
#include "engine/EnginePrimitive.h"

#include <gtest/gtest.h>

#include "tests/engine/RenderRecorder.h"

using namespace rendertest;

namespace {

TEST(EnginePrimitiveTest, FreeFramePrimitivesDestroysEveryOneAndEmptiesTheList)
{
    RenderWorld world(nullptr);
    FreeFramePrimitives();  // empty: nothing
    EXPECT_EQ(GetFramePrimitives(), nullptr);
    int destroyed = 0;
    for (int i = 0; i < 3; ++i) {
        // The block comes from the engine heap because the list takes ownership: freeing it runs
        // the destructor and returns the block, so nothing is deleted here.
        auto* primitive = new (EngineAlloc(sizeof(MeshPrimitive))) MeshPrimitive;
        primitive->DestroyCount = &destroyed;
        PushFramePrimitive(primitive);
    }
    EXPECT_NE(GetFramePrimitives(), nullptr);
    // Taken while the three primitives are alive, so before - 3 means each gave back its one
    // block.
    const uint64_t before = GetEngineHeapStatistics().blocksInUse;
    FreeFramePrimitives();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(GetFramePrimitives(), nullptr);
    EXPECT_EQ(GetEngineHeapStatistics().blocksInUse, before - 3);
}

TEST(EnginePrimitiveTest, AFrameThatWasNotPresentedLeavesNothingBehind)
{
    RenderWorld world(nullptr);
    int destroyed = 0;
    auto* primitive = new (EngineAlloc(sizeof(MeshPrimitive))) MeshPrimitive;
    primitive->DestroyCount = &destroyed;
    PushFramePrimitive(primitive);
    // The entry keeps a pointer to the primitive, so the new frame has to drop entries and
    // primitives together or the entry would dangle.
    AppendBatchEntry(nullptr, 0x180, primitive, 0, 1, 3, 0);
    StartFramePrimitives(640, 480);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(GetFramePrimitives(), nullptr);
    EXPECT_EQ(GetFrameBatchEntries().Count, 0);
}

TEST(EnginePrimitiveTest, TextureFrameChoice)
{
    // The frame is count times phase, cut down and held to 0 .. count - 1: 4 * 0.49 = 1.96 gives
    // 1, and 4 * 1.0 is held to 3. A product just short of a whole number still reaches it: 8 *
    // 0.1249 = 0.9992 gives 1, but 0.992 gives 0.
    struct Case {
        int32_t frames;
        float phase;
        int32_t expected;
    } const cases[] = {{4, 1.0f, 3}, {4, 0.5f, 2}, {4, 0.49f, 1}, {4, 0.0f, 0}, {1, 0.9f, 0},
                       {8, 0.124f, 0}, {8, 0.1249f, 1}, {4, -2.0f, 0}, {4, 7.0f, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(GetTextureFrame(c.frames, c.phase), c.expected) << c.frames << " " << c.phase;
    CTextureLevel a, b;
    // Rows are animation frames, columns are level slots. Phase 0.9 of two frames picks row 1,
    // whose last slot is null. Row 0 is full, so the null for slot 4 comes from the range check.
    CTextureLevel* frames[2][4] = {{&a, &a, &a, &a}, {&b, &b, &b, nullptr}};
    EXPECT_EQ(GetTextureFrameLevel(frames, 2, 0, 0.9f), &b);
    EXPECT_EQ(GetTextureFrameLevel(frames, 2, 3, 0.9f), nullptr);
    EXPECT_EQ(GetTextureFrameLevel(frames, 2, 4, 0.1f), nullptr);
}

TEST(EnginePrimitiveTest, PrimitiveFlagTranslation)
{
    // Flags add up: 0x3 clears 0x81 | 0xE0 = 0xE1 and sets 0x220 | 0x201 = 0x221. Flag 0x2000 acts
    // like 0x1 but also sets 0x4000 under the alternative blend.
    struct Case {
        uint32_t flags;
        uint16_t engineFlags;
        uint32_t keep;
        uint32_t set;
    } const cases[] = {
        {0x0, 0, ~0u, 0x0},
        {0x1, 0, ~0x81u, 0x220},
        {0x2, 0, ~0xE0u, 0x201},
        {0x3, 0, ~0xE1u, 0x221},
        {0x2000, 0, ~0x81u, 0x220},
        {0x2000, kEngineFlagAlternativeBlend, ~0x81u, 0x4220},
        {0x20, 0, ~0x400u, 0x0},
        {0x4, 0, ~0x40u, 0x0},
    };
    for (const Case& c : cases) {
        g_EngineFlags = c.engineFlags;
        uint32_t keep = 0, set = 0;
        GetPrimitiveRenderMasks(c.flags, keep, set);
        EXPECT_EQ(keep, c.keep) << std::hex << c.flags;
        EXPECT_EQ(set, c.set) << std::hex << c.flags;
    }
    // The flags outlive the test, so the last row's value must not stay behind.
    g_EngineFlags = kEngineFlagSoftware;
}

TEST(EnginePrimitiveTest, EntriesTakeTheDepthRangeOfTheirPhase)
{
    RenderWorld world(nullptr);
    MeshPrimitive primitive;
    CTextureLevel level;
    StartFramePrimitives(640, 480);
    // End2D leaves the range at 1, so an earlier test may have changed it.
    g_CurrentDepthRange = 0;
    AppendBatchEntry(&level, 0x180, &primitive, 0, 2, 4, 0);
    AppendBatchEntry(&level, 0x180, &primitive, 1, 0, 4, 0);  // no triangles
    Begin2D();
    AppendBatchEntry(&level, 0x180, &primitive, 2, 1, 3, -1);
    End2D();
    AppendBatchEntry(&level, 0x180, &primitive, 3, 1, 3, 0);  // after End2D: still 1
    const BatchEntryArray& array = GetFrameBatchEntries();
    ASSERT_EQ(array.Count, 3);
    EXPECT_EQ(array.Entries[0].DepthRange, 0);
    EXPECT_EQ(array.Entries[1].DepthRange, 1);
    EXPECT_EQ(array.Entries[1].BucketBias, -1);
    EXPECT_EQ(array.Entries[2].DepthRange, 1);
    EXPECT_EQ(array.Entries[0].TextureCount, 1);
    EXPECT_EQ(array.Entries[0].PassCount, 1);
    EXPECT_EQ(array.Entries[0].TexturesPerPass[0], 1);
    EXPECT_EQ(array.Entries[0].Levels[0], &level);
    const Clip2DRect& clip = Get2DClipRect();
    EXPECT_EQ(clip.Right, 640.0f);
    EXPECT_EQ(clip.Bottom, 480.0f);
    EXPECT_EQ(GetPipelineView().ClipBottom, 480.0f);
    // The entries point at the local primitive and level, so they are dropped before those go out
    // of scope.
    GetFrameBatchEntries().Count = 0;
}

TEST(EnginePrimitiveTest, BaseOperationsAnswerNothing)
{
    CEngineWorldPrimitive primitive;
    // Non-zero starting values make writes visible: a miss clears the id but must leave the depth,
    // which a caller may be comparing against.
    float depth = 5.0f;
    int32_t id = 7;
    EXPECT_EQ(primitive.Pick(1.0f, 2.0f, depth, id, 1), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(depth, 5.0f);
    Vector3 point{1, 2, 3};
    primitive.GetPointPosition(point, 0);
    EXPECT_EQ(point.x, 0.0f);
    EXPECT_EQ(primitive.GetPointCount(), 0);
    EXPECT_EQ(primitive.GetPointId(3), 0);
}

} // namespace
