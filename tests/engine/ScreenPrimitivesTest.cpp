// The screen-space primitives and their factories: what each factory
// appends, the sprite's clipping (its own rectangle, kept from creation,
// within the screen), the prescaled sprite's quad, the rotatable sprite's
// whole-pixel halves, bad triangles of a mesh surface and a virtual eye
// behind a mesh; random viewports and sprites drawn inside the buffers; and
// a picture of every kind compared exactly with a committed one
// (tests/engine/SoftwareRasterGolden, "screen_*.png"; written afresh, not
// compared, only when DEEPS_WRITE_GOLDEN names a folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "engine/EngineRounding.h"
#include "engine/EngineTexture.h"
#include "engine/ScreenPrimitives.h"
#include "tests/engine/WorldPrimitiveHarness.h"

namespace screenprimitives_test {

using namespace worldharness;

// The picture size is also the bound that the clipping tests expect, and the committed picture has
// these dimensions; the literal 128 and 96 in the viewports below repeat it.
constexpr int32_t kScreenPictureWidth = 128;
constexpr int32_t kScreenPictureHeight = 96;

// Starts every test in an open frame with 2D drawing begun, so a test can call the factories at
// once, look at the primitives and entries they queued, and then present them either to pixels or
// to a recorder.
class ScreenPrimitivesTest : public WorldPrimitiveWorld {
protected:
    void SetUp() override
    {
        WorldPrimitiveWorld::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so the failure has
        // to be looked for here before the frame is started.
        if (HasFatalFailure())
            return;
        // Gives the icon its size before any test asks for the texture.
        art.Sizes["Icon"] = {32, 32};
        StartFramePrimitives(kScreenPictureWidth, kScreenPictureHeight);
        Begin2D();
    }
    void TearDown() override
    {
        // The depth range is a global and would otherwise carry over into the next test.
        g_CurrentDepthRange = 0;
        WorldPrimitiveWorld::TearDown();
    }
    int32_t PrimitiveCount()
    {
        int32_t n = 0;
        for (CEnginePrimitiveBase* p = GetFramePrimitives(); p; p = p->Next)
            ++n;
        return n;
    }
    // The frame's primitives, oldest first.
    std::vector<CEnginePrimitiveBase*> Primitives()
    {
        std::vector<CEnginePrimitiveBase*> list;
        // The frame links its newest primitive first, so inserting each at the front turns the
        // order round.
        for (CEnginePrimitiveBase* p = GetFramePrimitives(); p; p = p->Next)
            list.insert(list.begin(), p);
        return list;
    }
    // Presents with the recording table and answers its log.
    std::string PresentRecorded(rendertest::SoftwareRecorder& recorder)
    {
        // The target only gives Present somewhere to draw; the result is read from the recorder.
        // The draw table is a local that is installed by address, so it has to be taken out again
        // before this returns, and the recorder pointer is cleared with it.
        raster_test::GuardedTarget target(kScreenPictureWidth, kScreenPictureHeight);
        rendertest::CurrentRecorder() = &recorder;
        const SoftwareDrawTable table = rendertest::RecordingTable();
        SetSoftwareDrawTable(&table);
        Present(target);
        SetSoftwareDrawTable(nullptr);
        rendertest::CurrentRecorder() = nullptr;
        return recorder.Log;
    }
    // Begins a new frame, so that counts in the next case start from nothing.
    void Restart()
    {
        StartFramePrimitives(kScreenPictureWidth, kScreenPictureHeight);
        Begin2D();
    }
};

// A sprite with a zero or negative side appends neither a primitive nor an entry, and one
// submitted twice appends a second primitive with an entry of its own.
TEST_F(ScreenPrimitivesTest, SpriteFactoryAppendsAsItsSizeAndFlagsAsk)
{
    const int32_t icon = FileTexture("Icon");
    struct Case {
        int32_t width, height;
        uint32_t flags;
        int32_t primitives, entries;
    };
    const Case cases[] = {
        {0, 8, 0, 0, 0},           // no width: nothing
        {8, 0, 0, 0, 0},           // no height: nothing
        {-4, 8, 0, 0, 0},
        {8, 8, 0, 1, 1},
        {8, 8, kPrimitiveSubmitTwice, 2, 2},  // an additive copy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " flags " << c.flags);
        Restart();
        CreateEngine2DSprite(10, 10, c.width, c.height, 0.5f, icon, 1, 1, 1, 1, 0, c.flags);
        EXPECT_EQ(PrimitiveCount(), c.primitives);
        const std::vector<BatchEntry> entries = Entries();
        ASSERT_EQ(int32_t(entries.size()), c.entries);
        // These hold for the additive copy as well as for the sprite itself.
        for (const BatchEntry& e : entries) {
            EXPECT_EQ(e.TriangleCount, 2);
            EXPECT_EQ(e.VertexCount, 4);
            EXPECT_EQ(e.DepthRange, 1);
            EXPECT_EQ(e.DrawParameter, 0);
            // The software rasteriser sorts the overlay without a depth test.
            EXPECT_EQ(e.PassFlags[0] & kRenderDepthTest, 0u);
            EXPECT_NE(e.PassFlags[0] & kRenderDepthSorted, 0u);
        }
        if (c.entries == 2) {
            const auto list = Primitives();
            const auto* first = static_cast<CEngine2DSprite*>(list[0]);
            const auto* copy = static_cast<CEngine2DSprite*>(list[1]);
            // The copy's Z is smaller by 0.01953125, which is 5/256 and exact in a float.
            EXPECT_FLOAT_EQ(first->Z - copy->Z, 0.01953125f);
            // The copy carries the additive flag alone, not the flags passed to the factory, so it
            // does not ask for a further copy.
            EXPECT_EQ(copy->Flags, kPrimitiveAdditive);
            EXPECT_EQ(entries[0].PassFlags[0] & kRenderAdditive, 0u);
            EXPECT_NE(entries[1].PassFlags[0] & kRenderAdditive, 0u);
        }
    }
}

TEST_F(ScreenPrimitivesTest, ASpriteKeepsTheClipRectangleOfItsCreationWithinTheScreen)
{
    const int32_t icon = FileTexture("Icon");
    struct Case {
        float left, top, right, bottom;
        int16_t kept[4];  // left, right, top, bottom
    };
    // The rectangle goes in as left, top, right, bottom but is kept as left, right, top, bottom,
    // so 10, 20, 60, 70 is expected back as 10, 60, 20, 70.
    const Case cases[] = {
        {10, 20, 60, 70, {10, 60, 20, 70}},
        {-50, -40, 4000, 3000, {0, kScreenPictureWidth, 0, kScreenPictureHeight}},  // the screen bounds it
        {60, 70, 10, 20, {60, 10, 70, 20}},  // inverted: kept, draws nothing
    };
    for (const Case& c : cases) {
        Restart();
        Set2DViewport(c.left, c.top, c.right, c.bottom);
        CreateEngine2DSprite(0, 0, 100, 90, 0.5f, icon, 1, 1, 1, 1, 0, 0);
        Set2DViewport(0, 0, 5, 5);  // a later change leaves the sprite alone
        ASSERT_EQ(PrimitiveCount(), 1);
        const auto* sprite = static_cast<CEngine2DSprite*>(GetFramePrimitives());
        EXPECT_EQ(sprite->ClipLeft, c.kept[0]);
        EXPECT_EQ(sprite->ClipRight, c.kept[1]);
        EXPECT_EQ(sprite->ClipTop, c.kept[2]);
        EXPECT_EQ(sprite->ClipBottom, c.kept[3]);
    }
    rendertest::SoftwareRecorder recorder;
    // Each case began a new frame, so only the sprite with the inverted rectangle is left to
    // present, and it must produce no triangle.
    const std::string log = PresentRecorded(recorder);
    EXPECT_EQ(log.find("tri"), std::string::npos) << log;
}

// Covers both ways a 2D sprite becomes a quad: through the factory when nothing is cut, and by
// drawing a hand-made entry when part of it is.
TEST_F(ScreenPrimitivesTest, APrescaledSpriteIsOneQuadAndACutStartsItsTexelsByTheLevelWidth)
{
    const int32_t icon = FileTexture("Icon");
    // Wholly inside: the prescaled copy (its own size), drawn as a quad.
    CreateEngine2DSprite(20, 10, 24, 16, 0.5f, icon, 1, 1, 1, 1, 0, 0);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_NE(Entries()[0].PassFlags[0] & kRenderSprite2D, 0u);
    // The level is as wide as the sprite, 24, and not as wide as the 32-pixel icon.
    EXPECT_EQ(Entries()[0].Levels[0]->Width, 24);
    rendertest::SoftwareRecorder recorder;
    const std::string log = PresentRecorded(recorder);
    // The quad is logged at the sprite's own corner, and no triangles are drawn beside it.
    EXPECT_NE(log.find(" 20 10 "), std::string::npos) << log;
    EXPECT_EQ(log.find("tri"), std::string::npos) << log;

    // Half cut on the left and top: the level is 64 texels wide for a
    // 32-pixel sprite, so 16 pixels cut are 32 texels.
    CEngineTexture* texture = GetEngineTexture(FileTexture("Pattern64", 0, 1));
    ASSERT_NE(texture, nullptr);
    CTextureLevel* level = GetTexturePhaseLevel(texture, 0.0f, 0);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->Width, 64);
    // The sprite covers x 20 to 52 and y 20 to 36, so this rectangle cuts 16 pixels on the left
    // and 8 at the top and leaves the right and bottom alone.
    Clip2DRect clip{36.0f, 28.0f, 100.0f, 90.0f};
    // Constructed directly rather than by the factory, so that it can be drawn with an entry that
    // names the 64-texel level.
    CEngine2DSprite sprite(20, 20, 32, 16, 0.5f, 1, 1, 1, 1, 0, clip);
    BatchEntry entry;
    entry.Levels[0] = level;
    entry.PassFlags[0] = kRenderSprite2D | kRenderDepthSorted;
    entry.TextureCount = entry.PassCount = entry.TexturesPerPass[0] = 1;
    // Empties the queue first, so that quad 0 below is the one this draw adds; the queue is
    // emptied again at the end so that nothing of it is left over.
    ResetDepthBuckets();
    sprite.Draw(0, &entry);
    ASSERT_FALSE(GetQueuedQuads().empty());
    const QueuedQuad& quad = GetQueuedQuads()[0];
    EXPECT_EQ(quad.X, 36);
    EXPECT_EQ(quad.Y, 28);
    // What remains is 32 - 16 = 16 pixels across and 16 - 8 = 8 down.
    EXPECT_EQ(quad.Width, 16);
    EXPECT_EQ(quad.Height, 8);
    // The start is the level's place on its page in 256ths plus the texels cut away: 16 x 64 / 32
    // = 32 for U, and 8 of 16 rows, half of 64, again 32 for V.
    EXPECT_EQ(quad.U, EngineRoundDown(level->UOffset * 256.0f) + 32);
    EXPECT_EQ(quad.V, EngineRoundDown(level->VOffset * 256.0f) + 32);
    EXPECT_EQ(quad.Colour, 0xFFFFFFFFu);
    ResetDepthBuckets();
}

TEST_F(ScreenPrimitivesTest, AHalfClippedSpriteStartsItsTextureHalfway)
{
    const int32_t icon = FileTexture("Icon");
    // The sprite spans x 20 to 60, so a viewport starting at 40 removes exactly its left half.
    Set2DViewport(40, 0, 128, 96);
    CreateEngine2DSprite(20, 10, 40, 20, 0.5f, icon, 1, 1, 1, 1, 0, 0);
    ASSERT_EQ(Entries().size(), 1u);
    const CTextureLevel* level = Entries()[0].Levels[0];
    ASSERT_NE(level, nullptr);
    rendertest::SoftwareRecorder recorder;
    PresentRecorded(recorder);
    ASSERT_FALSE(recorder.Vertices.empty());
    int32_t minX = INT32_MAX;
    uint32_t leftU = 0;
    // Finds the leftmost vertex and remembers its U, which is where the visible part of the
    // texture starts.
    for (const SoftwareVertex& v : recorder.Vertices)
        if (v.X < minX) {
            minX = v.X;
            leftU = v.U;
        }
    // Recorded positions are in sixteenths of a pixel, so pixel 40 is 640.
    EXPECT_EQ(minX, 40 * 16);
    // Half of the level's width is cut, so U starts at its offset plus half its scale, with 4096
    // to the page; the check allows one unit for rounding.
    const float expected = (level->UOffset + level->UScale * 0.5f) * 4096.0f;
    EXPECT_NEAR(float(leftU), expected, 1.0f);
}

// Halves are rounded down to whole pixels: 5 x 7 gives 2 and 3, so the sprite about (50, 40) spans
// 48 to 52 and 37 to 43 and is drawn 4 x 6, a pixel less each way than asked.
TEST_F(ScreenPrimitivesTest, ARotatableSpriteUsesWholePixelHalves)
{
    const int32_t icon = FileTexture("Icon");
    CreateEngine2DRotatableSprite(50, 40, 5, 7, 0.0f, 0.5f, icon, 1, 1, 1, 1, 0, 0x40);
    ASSERT_EQ(Entries().size(), 1u);  // the flags argument is not applied
    rendertest::SoftwareRecorder recorder;
    PresentRecorded(recorder);
    ASSERT_FALSE(recorder.Vertices.empty());
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    for (const SoftwareVertex& v : recorder.Vertices) {
        minX = std::min(minX, v.X);
        maxX = std::max(maxX, v.X);
        minY = std::min(minY, v.Y);
        maxY = std::max(maxY, v.Y);
    }
    EXPECT_EQ(minX, 48 * 16);
    EXPECT_EQ(maxX, 52 * 16);
    EXPECT_EQ(minY, 37 * 16);
    EXPECT_EQ(maxY, 43 * 16);
}

TEST_F(ScreenPrimitivesTest, MeshSurfacesCopyTheirArraysAndDropBadTriangles)
{
    const int32_t icon = FileTexture("Icon");
    Screen2DVertex vertices[4] = {{10, 10, 0, 0}, {60, 10, 1, 0}, {60, 50, 1, 1}, {10, 50, 0, 1}};
    // The third triangle names vertex 9, although only four vertices are passed.
    uint16_t triangles[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 2, 9}};
    struct Case {
        int32_t triangleCount;
        uint32_t flags;
        int32_t primitives, entries;
    };
    // A surface without triangles still appends its primitive but no entry to draw it; submitting
    // twice doubles both.
    const Case cases[] = {{0, 0, 1, 0}, {3, 0, 1, 1}, {3, kPrimitiveSubmitTwice, 2, 2}};
    for (const Case& c : cases) {
        Restart();
        CreateEngine2DMeshSurface(4, c.triangleCount, vertices, triangles, 0.5f, icon, Vector3{1, 1, 1}, 0, c.flags);
        EXPECT_EQ(PrimitiveCount(), c.primitives);
        ASSERT_EQ(int32_t(Entries().size()), c.entries);
        if (c.entries == 2) {
            EXPECT_EQ(Entries()[0].PassFlags[0] & kRenderAdditive, 0u);
            EXPECT_NE(Entries()[1].PassFlags[0] & kRenderAdditive, 0u);
        }
    }
    // The copies do not follow the caller's arrays.
    Restart();
    CreateEngine2DMeshSurface(4, 3, vertices, triangles, 0.5f, icon, Vector3{1, 1, 1}, 0, 0);
    // Cleared between creation and presenting, so a primitive that had kept the caller's pointer
    // would draw every corner at the origin.
    std::fill(std::begin(vertices), std::end(vertices), Screen2DVertex{});
    rendertest::SoftwareRecorder recorder;
    // Two good triangles of three vertices each make the six expected below.
    PresentRecorded(recorder);
    // The triangle naming vertex 9 of 4 is dropped.
    EXPECT_EQ(recorder.Vertices.size(), 6u);
    int32_t maxX = 0;
    for (const SoftwareVertex& v : recorder.Vertices)
        maxX = std::max(maxX, v.X);
    // The right edge is still at pixel 60, taken from the array as it was at creation.
    EXPECT_EQ(maxX, 60 * 16);
}

TEST_F(ScreenPrimitivesTest, MeshFactoriesAppendAGroupEachAndPlacePointsOnTheScreen)
{
    const int32_t prop = Mesh("SampleProp");
    const int32_t idle = Mesh("SAMPLE_Worker_IDLE");
    Matrix3 identity;
    identity.SetIdentity(1);
    CEngine2DMeshPrimitive* staticMesh =
        CreateEngine2DStaticMesh(40, 50, 0.5f, identity, 20.0f, 0.05f, prop, Vector3{1, 1, 1}, 0, 0);
    ASSERT_NE(staticMesh, nullptr);
    const size_t staticEntries = Entries().size();
    EXPECT_GE(staticEntries, 1u);
    // A static mesh's entries are numbered from 0 in the order they are queued, so DrawParameter
    // tells the mesh which of its parts to draw.
    for (size_t j = 0; j < staticEntries; ++j) {
        EXPECT_EQ(Entries()[j].DrawParameter, j);
        EXPECT_EQ(Entries()[j].DepthRange, 1);
    }
    CEngine2DMeshPrimitive* anim =
        CreateEngine2DAnimMesh(80, 50, 0.5f, identity, 20.0f, 0.05f, 0.3f, idle, Vector3{1, 1, 1}, 0, 0);
    ASSERT_NE(anim, nullptr);
    // Entries gathers the whole frame, so the animated mesh has to add to the static mesh's count.
    EXPECT_GT(Entries().size(), staticEntries);
    CEngine2DMeshPrimitive* perspective = CreateEngineVirtualPerspective2DAnimMesh(
        60, 50, 0.5f, 4.0f, identity, 80.0f, 0.05f, 0.3f, idle, Vector3{1, 1, 1}, 0, 0);
    ASSERT_NE(perspective, nullptr);
    // The perspective mesh reports no points, which is why the loop below leaves it out.
    EXPECT_EQ(perspective->GetPointCount(), 0);

    // Points: the identity rotation puts a point at (x + s p.x, y + s p.y).
    for (CEngine2DMeshPrimitive* mesh : {staticMesh, anim}) {
        const int32_t count = mesh->GetPointCount();
        for (int32_t i = 0; i < count; ++i) {
            Vector3 at;
            // Only checks that each point is finite, since the positions depend on the mesh data.
            mesh->GetPointPosition(at, i);
            EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y));
        }
    }
    Vector3 missing;
    // An index beyond the mesh's points answers the mesh's own place on the screen, here (40, 50),
    // and does not fail.
    staticMesh->GetPointPosition(missing, 999);
    EXPECT_FLOAT_EQ(missing.x, 40.0f);
    EXPECT_FLOAT_EQ(missing.y, 50.0f);
}

TEST_F(ScreenPrimitivesTest, AVirtualEyeInsideTheMeshDropsTheTrianglesItCannotSee)
{
    const int32_t idle = Mesh("SAMPLE_Worker_IDLE");
    Matrix3 identity;
    identity.SetIdentity(1);
    // The same mesh with the eye at distance 4 gives the vertex count that the closer eyes are
    // measured against.
    CreateEngineVirtualPerspective2DAnimMesh(60, 50, 0.5f, 4.0f, identity, 80.0f, 0.05f, 0.0f, idle,
                                             Vector3{1, 1, 1}, 0, 0);
    rendertest::SoftwareRecorder whole;
    PresentRecorded(whole);
    const size_t all = whole.Vertices.size();
    EXPECT_GT(all, 0u);

    // An eye at 0 stands at the mesh's centre and one at -100 lies far on the other side. Both
    // must draw strictly fewer vertices, and drawing none at all also passes.
    for (float eye : {0.0f, -100.0f}) {
        Restart();
        CreateEngineVirtualPerspective2DAnimMesh(60, 50, 0.5f, eye, identity, 80.0f, 0.05f, 0.0f, idle,
                                                 Vector3{1, 1, 1}, 0, 0);
        rendertest::SoftwareRecorder recorder;
        PresentRecorded(recorder);
        EXPECT_LT(recorder.Vertices.size(), all) << eye;
        for (const SoftwareVertex& v : recorder.Vertices) {
            EXPECT_GE(v.X, 0);
            // The right bound is 128 x 16 = 2048; a vertex on the edge itself is allowed.
            EXPECT_LE(v.X, kScreenPictureWidth * 16);
        }
    }
}

TEST_F(ScreenPrimitivesTest, RandomViewportsAndSpritesStayInsideTheBuffers)
{
    const int32_t icon = FileTexture("Icon");
    const int32_t pattern = FileTexture("Pattern64");
    // The fixed seed makes a failing round repeatable with the same toolchain. How the
    // distribution maps the numbers, and the order in which a call's arguments draw them, may
    // differ between compilers.
    std::mt19937 random(73);
    const auto in = [&](int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); };
    for (int32_t round = 0; round < 40; ++round) {
        // A new target for each round, so damage found at its end belongs to that round.
        raster_test::GuardedTarget target(kScreenPictureWidth, kScreenPictureHeight);
        Restart();
        for (int32_t n = 0; n < 12; ++n) {
            // The corners are drawn independently, so some rectangles come out inverted and others
            // lie wholly or partly off the screen.
            Set2DViewport(float(in(-300, 200)), float(in(-300, 200)), float(in(-100, 400)), float(in(-100, 400)));
            // A quarter of the flags ask for a second copy; a third of the rest, another quarter,
            // are translucent, and the remaining half are plain.
            const uint32_t flags = in(0, 3) == 0 ? kPrimitiveSubmitTwice : (in(0, 2) == 0 ? kPrimitiveTranslucent : 0u);
            // Sizes start at -10, so some of these sprites are empty, while the second sprite
            // below has a size of at least 1 each way.
            CreateEngine2DSprite(in(-200, 200), in(-200, 200), in(-10, 200), in(-10, 200), float(in(1, 9)) / 10.0f,
                                 in(0, 1) ? icon : pattern, 1, 1, 1, 1, 0, flags);
            CreateEngine2DSprite(in(-20, 120), in(-20, 90), in(1, 128), in(1, 128), 0.5f, icon, 1, 0.5f, 1, 1, 0,
                                 flags);
        }
        Present(target);
        // Looks for writes outside the picture, not at the picture itself, and stops at the first
        // round that made one.
        ASSERT_EQ(target.GuardDamage(), 0) << "round " << round;
    }
}

// One picture holds every factory's output, so a change in the drawing of any kind shows in it;
// the places, depths and tints below are part of the committed picture.
TEST_F(ScreenPrimitivesTest, EveryKindOfScreenPrimitive)
{
    raster_test::GuardedTarget target(kScreenPictureWidth, kScreenPictureHeight);
    const int32_t icon = FileTexture("Icon");
    const int32_t pattern = FileTexture("Pattern64");
    const int32_t glow = FileTexture("Glow", kTextureRequestUnlit);
    // Sprites cut on each side by their own rectangles.
    Set2DViewport(8, 4, 120, 92);
    CreateEngine2DSprite(0, 20, 24, 24, 0.6f, pattern, 1, 1, 1, 1, 0, 0);     // left
    CreateEngine2DSprite(104, 20, 24, 24, 0.6f, pattern, 1, 1, 1, 1, 0, 0);   // right
    CreateEngine2DSprite(40, -8, 24, 20, 0.6f, pattern, 1, 1, 1, 1, 0, 0);    // top
    CreateEngine2DSprite(70, 80, 24, 20, 0.6f, pattern, 1, 1, 1, 1, 0, 0);    // bottom
    // Opens the whole screen for what follows; the four sprites above keep the rectangle they were
    // created with.
    Set2DViewport(0, 0, 128, 96);
    // A prescaled sprite with its additive copy.
    CreateEngine2DSprite(30, 30, 20, 20, 0.5f, glow, 1, 0.8f, 0.6f, 1, 0, kPrimitiveSubmitTwice);
    CreateEngine2DRotatableSprite(70, 40, 18, 12, 0.6f, 0.5f, icon, 1, 1, 1, 1, 0, 0);
    const Screen2DVertex vertices[4] = {{88, 50, 0, 0}, {120, 56, 1, 0}, {112, 76, 1, 1}, {92, 70, 0, 1}};
    const uint16_t triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    CreateEngine2DMeshSurface(4, 2, vertices, triangles, 0.5f, icon, Vector3{0.7f, 1.0f, 0.7f}, 0, 0);
    Matrix3 turn;
    // One rotation is shared by the three meshes, so they differ in kind, place and size but not
    // in how they are turned.
    turn.SetAxisRotation(0, 0.7f);
    CreateEngine2DStaticMesh(24, 70, 0.4f, turn, 24.0f, 0.05f, Mesh("SampleProp"), Vector3{1, 1, 1}, 0, 0);
    CreateEngine2DAnimMesh(56, 74, 0.4f, turn, 24.0f, 0.05f, 0.4f, Mesh("SAMPLE_Worker_IDLE"), Vector3{1, 1, 1}, 0,
                           0);
    CreateEngineVirtualPerspective2DAnimMesh(100, 30, 0.4f, 3.0f, turn, 48.0f, 0.05f, 0.4f,
                                             Mesh("SAMPLE_Worker_IDLE"), Vector3{1, 1, 1}, 0, 0);
    Present(target);
    goldentest::ExpectGoldenPicture(goldentest::RasterGoldenFolder(), "SoftwareRasterGolden-failures",
                                    "screen_primitives", Snapshot(target));
}

} // namespace screenprimitives_test
