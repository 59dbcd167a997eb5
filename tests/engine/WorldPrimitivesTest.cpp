// The world primitives' rules: what each submits (batch entries, pick
// circles, levels of detail, layer forms), the view tests, the height
// grids' windings and limits, and the shadow seam with a test double.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/EngineTexture.h"
#include "tests/engine/WorldPrimitiveHarness.h"

namespace worldprimitives_test {

using namespace worldharness;

// Builds world primitives, submits them to a scene and checks the batch entries, pick circles and
// stored fields that result. Most tests build a primitive from literal arguments, pass it through
// Submit and read the frame's entries back through Entries. Some go on to Present, which draws the
// collected entries into a software target. The entry list, the engine flags, the view and the
// world primitive state are shared, so a test that submits in several phases sets the entry count
// back to zero in between, and one that changes the engine flags puts the software flag back.
// Shadow work goes through a replaceable table of operations that counts its calls.
class WorldPrimitivesTest : public WorldPrimitiveWorld {};

const Vector3 kWhite{1.0f, 1.0f, 1.0f};

// One of the two size arguments is zero in the first sprite and 1e-11 in the second, so the
// sprite's size test has to be a small threshold on both sizes and not a comparison with exactly
// zero. The quad plane has no such test and gets its entry at size 0.
TEST_F(WorldPrimitivesTest, ASpriteOfNoWidthAppendsNothingAQuadPlaneOfNoSizeStillDoes)
{
    const int32_t texture = FileTexture("Spark");
    Submit(NewWorldPrimitive<CEngineSprite>(Vector3{0, 0, 5}, 0.0f, 0.0f, 1.0f, kWhite, texture, 0.0f, 0.0f, 0.0f,
                                            0u, 1.0f),
           Scene());
    Submit(NewWorldPrimitive<CEngineSprite>(Vector3{0, 0, 5}, 0.0f, 1.0f, 1e-11f, kWhite, texture, 0.0f, 0.0f, 0.0f,
                                            0u, 1.0f),
           Scene());
    // The count runs on over both submissions, so one check for zero covers both rejected sprites.
    EXPECT_EQ(GetFrameBatchEntries().Count, 0);
    auto* sprite = Submit(NewWorldPrimitive<CEngineSprite>(Vector3{0, 0, 5}, 0.0f, 1.0f, 1.0f, kWhite, texture, 0.0f,
                                                           0.0f, 0.0f, 0u, 1.0f),
                          Scene());
    Submit(NewWorldPrimitive<CEngineQuadPlane>(Vector3{0, 0, 5}, 0.0f, 0.0f, kWhite, texture, 0.0f, 0u, 1.0f), Scene());
    const std::vector<BatchEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    // Entries come back in the order of submission, which is how the sprite is told from the quad
    // plane submitted after it.
    EXPECT_EQ(entries[0].Primitive, sprite);
    // The sprite and the plane submit the same shape of entry: one quad of four corners and two
    // triangles, with a texture level already chosen at submission.
    for (const BatchEntry& entry : entries) {
        EXPECT_EQ(entry.TriangleCount, 2);
        EXPECT_EQ(entry.VertexCount, 4);
        EXPECT_EQ(entry.DrawParameter, 0);
        EXPECT_EQ(entry.BucketBias, 0);
        EXPECT_NE(entry.Levels[0], nullptr);
    }
}

TEST_F(WorldPrimitivesTest, AnglesInterpolateTheShortWayRound)
{
    EXPECT_NEAR(InterpolateAngle(3.0f, -3.0f, 0.5f), 3.1416f, 1e-3f);
    // The reversed pair must also give the positive angle. -3.0 plus a turn is 3.2832, and halfway
    // from there to 3.0 is 3.1416; bringing the end down to -3.2832 instead would give -3.1416 and
    // fail.
    EXPECT_NEAR(InterpolateAngle(-3.0f, 3.0f, 0.5f), 3.1416f, 1e-3f);
    // These two are less than half a turn apart, so no turn is added: 0.5 + 0.25 * 1.0 = 0.75.
    EXPECT_FLOAT_EQ(InterpolateAngle(0.5f, 1.5f, 0.25f), 0.75f);
    // Pairs too far apart for whole turns to bring together still end.
    (void)InterpolateAngle(-1e30f, 1e30f, 0.5f);
    (void)InterpolateAngle(std::nanf(""), 1.0f, 0.5f);
    // The second argument is the fraction between two game turns. It must be set before the sprite
    // is constructed, because the constructor with two positions and two angles interpolates at
    // once: x is halfway from 0 to 2, z halfway from 4 to 8.
    SetView(rendertest::StandardView(), 0.5f);
    CEngineSprite sprite(Vector3{0, 0, 4}, Vector3{2, 4, 8}, 3.0f, -3.0f, 1.0f, 1.0f, kWhite, 0, 0.0f, 0.0f, 0.0f, 0u,
                         1.0f);
    EXPECT_NEAR(sprite.Angle, 3.1416f, 1e-3f);
    EXPECT_FLOAT_EQ(sprite.Position.x, 1.0f);
    EXPECT_FLOAT_EQ(sprite.Position.z, 6.0f);
}

TEST_F(WorldPrimitivesTest, AnUnlitTextureKeepsItsColourAndSeesNoLights)
{
    GetWorldPrimitiveState().AmbientLight[0] = 10.0f;
    GetWorldPrimitiveState().AmbientLight[1] = 20.0f;
    GetWorldPrimitiveState().AmbientLight[2] = 30.0f;
    LightList lights;
    const int32_t lit = FileTexture("Spark");
    const int32_t unlit = FileTexture("Glow", kTextureRequestUnlit);
    // The two asserts establish the premise: the textures differ in the lit bit. Without that
    // difference the colour checks below would say nothing about the texture's part in lighting.
    ASSERT_NE(GetEngineTexture(lit)->RenderBits & kRenderLit, 0u);
    ASSERT_EQ(GetEngineTexture(unlit)->RenderBits & kRenderLit, 0u);
    const Vector3 colour{0.5f, 0.25f, 1.0f};
    auto* a = Submit(NewWorldPrimitive<CEngineSprite>(Vector3{0, 0, 5}, 0.0f, 1.0f, 1.0f, colour, unlit, 0.0f, 0.0f,
                                                      0.0f, 0u, 1.0f),
                     Scene(&lights));
    auto* b = Submit(NewWorldPrimitive<CEngineSprite>(Vector3{0, 0, 5}, 0.0f, 1.0f, 1.0f, colour, lit, 0.0f, 0.0f, 0.0f,
                                                      0u, 1.0f),
                     Scene(&lights));
    auto* c = Submit(NewWorldPrimitive<CEngineSprite>(Vector3{0, 0, 5}, 0.0f, 1.0f, 1.0f, colour, lit, 0.0f, 0.0f, 0.0f,
                                                      kPrimitiveUnlit, 1.0f),
                     Scene(&lights));
    EXPECT_FLOAT_EQ(a->Colour.x, 127.5f);
    EXPECT_FLOAT_EQ(a->Colour.z, 255.0f);
    // The list is compared by address because the local list is never filled, so its contents
    // could not show which of the two lists the sprite took.
    EXPECT_EQ(a->Lights, &GetEmptyLightList());
    EXPECT_FLOAT_EQ(b->Colour.x, 137.5f);
    EXPECT_FLOAT_EQ(b->Colour.y, 83.75f);
    EXPECT_EQ(b->Lights, &lights);
    EXPECT_FLOAT_EQ(c->Colour.y, 63.75f) << "the unlit flag clears the lit bit";
    EXPECT_EQ(c->Lights, &GetEmptyLightList());
}

TEST_F(WorldPrimitivesTest, AngleZeroDoesNotRotateAnyOtherAngleDoes)
{
    const int32_t texture = FileTexture("Spark");
    // The middle angle, 1e-3, moves corners at depth 4 by well under a pixel. It makes sure that
    // only zero takes the unrotated path and that small angles are not rounded to it.
    for (const float angle : {0.0f, 1e-3f, 0.7f}) {
        rendertest::SoftwareRecorder recorder;
        // Both the recorder and the draw table are locals of the loop body and are registered by
        // address, so they may stay registered only until the end of this pass.
        rendertest::CurrentRecorder() = &recorder;
        const SoftwareDrawTable table = rendertest::RecordingTable();
        SetSoftwareDrawTable(&table);
        Submit(NewWorldPrimitive<CEngineSprite>(Vector3{0, 0, 4}, angle, 2.0f, 1.0f, kWhite, texture, 0.0f, 0.0f, 0.0f,
                                                0u, 1.0f),
               Scene());
        raster_test::GuardedTarget target(640, 480);
        // Submitting only collects the entry; the vertices reach the recorder when the frame is
        // presented.
        Present(target);
        // Both registrations are undone before the first assert, since a failing ASSERT returns
        // from the test at once and would leave pointers to dead locals behind.
        SetSoftwareDrawTable(nullptr);
        rendertest::CurrentRecorder() = nullptr;
        ASSERT_EQ(recorder.Vertices.size(), 6u) << angle;
        // A set keeps one copy of each x, so its size counts distinct columns. The six recorded
        // vertices are two triangles: upright, they share a left and a right column; turned, the
        // four corners each have an x of their own.
        std::set<int32_t> xs;
        for (const SoftwareVertex& v : recorder.Vertices)
            xs.insert(v.X);
        if (angle == 0.0f)
            EXPECT_EQ(xs.size(), 2u) << "two upright edges";
        else
            EXPECT_EQ(xs.size(), 4u) << angle;
    }
}

// A sphere counts as seen when any part may be in view and as inside only when all of it is. The
// out parameter matters to callers because a primitive wholly inside needs no clipping against the
// view's sides.
TEST_F(WorldPrimitivesTest, TheViewSidesSphereTestAndProjection)
{
    // The standard view: |x| <= z, |y| <= 0.75 z.
    bool inside = false;
    EXPECT_TRUE(IsSphereInView(Vector3{0, 0, 10}, 1.0f, inside));
    EXPECT_TRUE(inside);
    // The centre is 0.5 beyond the side plane x = z when measured along x, which is 0.5 / 1.414 =
    // 0.35 at right angles to the plane. That is less than the radius of 1, so the sphere
    // straddles the side.
    EXPECT_TRUE(IsSphereInView(Vector3{10.5f, 0, 10}, 1.0f, inside));
    EXPECT_FALSE(inside);
    // Here the distance is 2 / 1.414 = 1.41, more than the radius, so the sphere is wholly
    // outside.
    EXPECT_FALSE(IsSphereInView(Vector3{12.0f, 0, 10}, 1.0f, inside));
    EXPECT_FALSE(IsSphereInView(Vector3{0, 0, -3}, 1.0f, inside));
    EXPECT_TRUE(IsSphereInView(Vector3{0, 0, 0.5f}, 1.0f, inside));
    EXPECT_FALSE(inside) << "not wholly in front of the eye";
    float x = 0, y = 0, r = 0;
    // The projection scales by 320 / z about the centre (320, 240). With z = 10 the factor is 32,
    // so x = 2 gives +64, y = -1 gives -32 and the radius 0.5 gives 16.
    ProjectToViewPlane(Vector3{2, -1, 10}, 0.5f, x, y, r);
    EXPECT_FLOAT_EQ(x, 320.0f + 64.0f);
    EXPECT_FLOAT_EQ(y, 240.0f - 32.0f);
    EXPECT_FLOAT_EQ(r, 16.0f);
    // The depth 0.4 is less than the radius 0.5, so the sphere reaches the eye's plane and has no
    // finite outline. The result is then the screen's centre with a radius of 1e30, large enough
    // to cover any point.
    ProjectToViewPlane(Vector3{2, -1, 0.4f}, 0.5f, x, y, r);
    EXPECT_FLOAT_EQ(x, 320.0f);
    EXPECT_FLOAT_EQ(r, 1e30f);
    // Depth and radius are both zero, where a plain division would give NaN. The huge radius has
    // to be returned here too.
    ProjectToViewPlane(Vector3{0, 0, 0}, 0.0f, x, y, r);
    EXPECT_FLOAT_EQ(r, 1e30f) << "at the eye";
}

// The interface takes fixed-point game coordinates and answers 1 or 0. The distances are those of
// the engine's own test in tiles: at 12 tiles across and 10 ahead the centre lies 1.41 tiles
// outside the side, so a radius of 1 misses and a radius of 3 reaches in.
TEST_F(WorldPrimitivesTest, TheEngineAnswersWhetherASphereIsVisible)
{
    CPCEngineInterface engine;
    // Game units: 4096 a tile, heights pointing up (engine z down).
    EXPECT_EQ(engine.IsSphereVisible(CFixedVector{0, 0, -10 * 4096}, 4096), 1);
    EXPECT_EQ(engine.IsSphereVisible(CFixedVector{12 * 4096, 0, -10 * 4096}, 4096), 0);
    EXPECT_EQ(engine.IsSphereVisible(CFixedVector{12 * 4096, 0, -10 * 4096}, 3 * 4096), 1);
    EXPECT_EQ(engine.IsSphereVisible(CFixedVector{0, 0, 10 * 4096}, 4096), 0) << "behind the eye";
    // Replacing the view with a default one comes last, since the calls above need the standard
    // view. The sphere is the one that was visible at first, so the missing view alone makes the
    // answer 0.
    GetEngineView() = EngineView{};
    EXPECT_EQ(engine.IsSphereVisible(CFixedVector{0, 0, -10 * 4096}, 4096), 0) << "no view yet";
}

// The level grows with the second argument and never passes 12 in these cases. A third argument of
// zero must still give an answer: 0 when the second is zero as well, 12 when it is 5. With 115 as
// the third, the second argument steps the level from 0 at 1.0 to 1 at 1.19 and 3 at 1.4. The
// limit here is independent of how many levels a mesh has; that cap is applied on submission.
TEST_F(WorldPrimitivesTest, LevelsOfDetailAreDefinedForADegenerateView)
{
    EXPECT_EQ(ChooseMeshLodLevel(0.5f, 0.0f, 0.0f, 0), 0);
    EXPECT_EQ(ChooseMeshLodLevel(0.5f, 5.0f, 0.0f, 0), 12);
    EXPECT_EQ(ChooseMeshLodLevel(0.5f, 1e30f, 1.0f, 0), 12);
    EXPECT_EQ(ChooseMeshLodLevel(0.5f, 1.0f, 115.0f, 0), 0);
    EXPECT_EQ(ChooseMeshLodLevel(0.5f, 1.19f, 115.0f, 0), 1);
    EXPECT_EQ(ChooseMeshLodLevel(0.5f, 1.4f, 115.0f, 0), 3);
    // The same call as the one before with a reduction of 16, which brings level 3 back to 0.
    EXPECT_EQ(ChooseMeshLodLevel(0.5f, 1.4f, 115.0f, 16), 0) << "the front end's reduction keeps more detail";
}

// The view test comes before anything is recorded, so a rejected mesh leaves neither an entry nor
// a pick circle. An accepted one adds an entry for each group but a single circle for the whole
// mesh.
TEST_F(WorldPrimitivesTest, AMeshWhollyOutsideAppendsNothingAndAddsNoPickCircle)
{
    const int32_t prop = Mesh("SampleProp");
    Submit(NewWorldPrimitive<CEngineDynamicMesh>(Vector3{40, 0, 5}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, prop, 7, 0u,
                                                 1.0f, kWhite, 0.0f, nullptr, nullptr),
           Scene());
    EXPECT_EQ(GetFrameBatchEntries().Count, 0);
    EXPECT_EQ(GetPickCircleCount(), 0);
    auto* seen = Submit(NewWorldPrimitive<CEngineDynamicMesh>(Vector3{-0.5f, -0.5f, 5}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f,
                                                              1.0f, prop, 7, 0u, 1.0f, kWhite, 0.0f, nullptr, nullptr),
                        Scene());
    EXPECT_EQ(GetFrameBatchEntries().Count, 2) << "one entry a group";
    EXPECT_EQ(GetPickCircleCount(), 1);
    EXPECT_NE(seen->Flags & kPrimitiveInsideView, 0u);
    // A mesh whose file is refused appends nothing.
    const int32_t refused = AddMesh("Broken", {1, 2, 3});
    Submit(NewWorldPrimitive<CEngineDynamicMesh>(Vector3{0, 0, 5}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, refused, 7, 0u,
                                                 1.0f, kWhite, 0.0f, nullptr, nullptr),
           Scene());
    EXPECT_EQ(GetFrameBatchEntries().Count, 2);
}

// At depth 30 the distance asks for a coarser level than the mesh has, so the choice is cut to the
// last of its three, index 2. The flag skips the choice altogether and leaves level 0.
TEST_F(WorldPrimitivesTest, LevelsOfDetailStayWithinTheMeshAndFlag4000KeepsLevelZero)
{
    const int32_t prop = Mesh("SampleProp");  // 3 levels
    auto* far = Submit(NewWorldPrimitive<CEngineDynamicMesh>(Vector3{0, 0, 30}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f,
                                                             prop, 0, 0u, 1.0f, kWhite, 0.0f, nullptr, nullptr),
                       Scene());
    EXPECT_EQ(far->LodLevel, 2) << "capped at the mesh's last level";
    auto* kept = Submit(NewWorldPrimitive<CEngineDynamicMesh>(Vector3{0, 0, 30}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f,
                                                              prop, 0, kPrimitiveNoReduction, 1.0f, kWhite, 0.0f,
                                                              nullptr, nullptr),
                        Scene());
    EXPECT_EQ(kept->LodLevel, 0);
    const std::vector<BatchEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 4u);
    // Entries 0 and 1 are the two groups of the far mesh, entries 2 and 3 those of the kept one,
    // so indices 0 and 2 compare the same group at its coarsest and its finest level.
    EXPECT_EQ(entries[0].TriangleCount, 1) << "the coarsest level's one triangle";
    EXPECT_EQ(entries[2].TriangleCount, 2);
}

TEST_F(WorldPrimitivesTest, AGroupWithNoTrianglesAtItsLevelGetsNoEntryOfAnyPass)
{
    fixtures::PolyMeshSpec spec;
    spec.Name = "TwoGroups";
    spec.Materials = {{"Rock", {"Rock"}, 0, 1.0f, 0.0f, ""}};
    spec.Levels = 2;
    spec.Points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    fixtures::MeshSpriteSpec group;
    group.Vertices = {{0, 0, {0, 0, -1}}, {1, 0, {0, 0, -1}}, {2, 0, {0, 0, -1}}};
    // LevelCounts holds the triangles of each level and Triangles their corners, level after
    // level. Counts of 1 and 1 therefore need six indices.
    group.LevelCounts = {1, 1};
    group.Triangles = {0, 1, 2, 0, 1, 2};
    fixtures::MeshSpriteSpec empty = group;
    // The second group has one triangle at level 0 and none at level 1, so its index list shrinks
    // to three. At level 1 it must be passed over in the layer pass as well as in its own.
    empty.LevelCounts = {1, 0};
    empty.Triangles = {0, 1, 2};
    spec.Sprites = {group, empty};
    spec.Centre = {0.5f, 0.5f, 0.0f};
    spec.Radius = 0.75f;
    const int32_t mesh = AddMesh("TwoGroups", fixtures::WritePolyMesh(spec));
    const int32_t layer = FileTexture("Layer");
    const MeshTextureArgument textures{0, layer, 0.0f};
    auto* far = Submit(NewWorldPrimitive<CEngineDynamicMesh>(Vector3{0, 0, 30}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f,
                                                             mesh, 0, kPrimitiveLayerTexture, 1.0f, kWhite, 0.0f,
                                                             nullptr, &textures),
                       Scene());
    // The rest depends on level 1 being the one in use, because at level 0 both groups have a
    // triangle and there would be four entries.
    ASSERT_EQ(far->LodLevel, 1);
    const std::vector<BatchEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 2u) << "group 0 and its layer only";
    for (const BatchEntry& entry : entries)
        EXPECT_EQ(entry.DrawParameter, 0);
    // The layer's entry follows the group's own and carries a bias of -1, which sets it apart in
    // the bucket order from the surface it covers.
    EXPECT_EQ(entries[1].BucketBias, -1);
    const auto& slots = GetEngineTexture(layer)->Slots;
    EXPECT_NE(std::find(slots.begin(), slots.end(), entries[1].Levels[0]), slots.end());
}

// The phase is scaled by the number of gaps between frames, so 0.5 of 10 frames is 0.5 * 9 = 4.5,
// frame 4. The index stops at frames - 2, which keeps index + 1 a valid frame to blend with: the
// end position 9.0 gives index 8. Past 1 a looping animation keeps the fraction (2.25 gives 0.25 *
// 9 = 2.25) and another holds its end; a looping phase of exactly 2.0 lands on the end and not on
// the start.
TEST_F(WorldPrimitivesTest, AnimationFramesTable)
{
    struct Case {
        float phase;
        int32_t frames;
        bool loops;
        float position;
        int32_t index;
    } const cases[] = {
        {1.0f, 10, true, 9.0f, 8},    {1.0f, 10, false, 9.0f, 8},  {2.25f, 10, true, 2.25f, 2},
        {2.25f, 10, false, 9.0f, 8},  {2.0f, 10, true, 9.0f, 8},   {0.5f, 10, true, 4.5f, 4},
        {-1.0f, 10, true, 0.0f, 0},   {0.7f, 1, true, 0.0f, 0},    {0.7f, 2, false, 0.7f, 0},
        {1e30f, 10, false, 9.0f, 8},
    };
    for (const Case& c : cases) {
        // The outputs start at -1, a value no row expects, so a path that forgets to write one of
        // them shows up.
        float position = -1.0f;
        int32_t index = -1;
        GetAnimationFrame(c.phase, c.frames, c.loops, position, index);
        EXPECT_FLOAT_EQ(position, c.position) << c.phase << " " << c.frames << " " << c.loops;
        EXPECT_EQ(index, c.index) << c.phase << " " << c.frames << " " << c.loops;
    }
    float position = 0.0f;
    int32_t index = 0;
    // NaN fails ordinary range comparisons, so it has to be caught before it is turned into an
    // index. Only the index is checked, as that is what would read outside the frames.
    GetAnimationFrame(std::nanf(""), 10, true, position, index);
    EXPECT_EQ(index, 0);
}

// The phase runs from 0.9 to 0.3, and a smaller next value means the animation came round. The end
// is taken as 1.3, so halfway is 1.1. Wrapped to 0.1 and scaled by the 15 gaps of 16 frames, that
// is position 1.5 and index 1.
TEST_F(WorldPrimitivesTest, AnAnimatedMeshWrapsItsPhaseBetweenTurns)
{
    const int32_t idle = Mesh("SAMPLE_Worker_IDLE");  // 16 frames, looping
    SetView(rendertest::StandardView(), 0.5f);
    CEngineAnimMesh mesh(Vector3{0, 0, 5}, Vector3{0, 0, 5}, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0.9f, 0.3f, idle, 0, 0u, 1.0f,
                         kWhite, 0.0f, nullptr, nullptr);
    EXPECT_NEAR(mesh.AnimPhase, 1.1f, 1e-5f);
    EXPECT_NEAR(mesh.FramePosition, 0.1f * 15.0f, 1e-4f);
    EXPECT_EQ(mesh.FrameIndex, 1);
}

// The pick list has a fixed size while the entry list goes on growing. A mesh that finds the pick
// list full must still be drawn, so a full list may not end the submission early.
TEST_F(WorldPrimitivesTest, The257thPickableMeshIsDrawnButNotPicked)
{
    const int32_t prop = Mesh("SampleProp");
    std::vector<CEngineDynamicMesh*> meshes;
    for (int32_t i = 0; i < 257; ++i)
        meshes.push_back(Submit(NewWorldPrimitive<CEngineDynamicMesh>(Vector3{-0.5f, -0.5f, 5.0f + 0.01f * float(i)},
                                                                      0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, prop, i + 1,
                                                                      0u, 1.0f, kWhite, 0.0f, nullptr, nullptr),
                                Scene()));
    // The count has to stop at the limit and not merely ignore the last circle when searching.
    EXPECT_EQ(GetPickCircleCount(), kMaxPickCircles);
    EXPECT_EQ(GetFrameBatchEntries().Count, 2 * 257);
    const std::vector<BatchEntry> entries = Entries();
    EXPECT_EQ(entries.back().Primitive, meshes.back());
    int32_t cursor = 0;
    std::set<CEnginePrimitiveBase*> circles;
    // The cursor is advanced by each call, so repeated calls at one point walk through all circles
    // covering it until null is returned. The meshes differ only slightly in depth and all cover
    // the screen's centre.
    while (CEnginePrimitiveBase* found = NextPickCircle(320.0f, 240.0f, cursor))
        circles.insert(found);
    EXPECT_EQ(circles.size(), 256u);
    EXPECT_EQ(circles.count(meshes.back()), 0u);
}

// A point is scaled and turned by the mesh's orientation and then moved by its position. Only the
// index has to be in range: asking for the id past the last point gives 0.
TEST_F(WorldPrimitivesTest, AttachmentPointsAreTurnedAndPlaced)
{
    const int32_t prop = Mesh("SampleProp");
    CEngineDynamicMesh mesh(Vector3{2, 3, 4}, 0.0f, 0.0f, 1.5707964f, 2.0f, 2.0f, 2.0f, prop, 0, 0u, 1.0f, kWhite,
                            0.0f, nullptr, nullptr);
    ASSERT_EQ(mesh.GetPointCount(), 2);
    EXPECT_EQ(mesh.GetPointId(0), 1);
    EXPECT_EQ(mesh.GetPointId(1), 2);
    EXPECT_EQ(mesh.GetPointId(2), 0);
    Vector3 point;
    mesh.GetPointPosition(point, 0);  // mesh point (0.25, 0.25, -0.5)
    Vector3 expected;
    // The expected x and y use the mesh's own matrix, so they check the direction of the
    // multiplication and the added position. The z check stands on its own: a turn about z leaves
    // z alone, so -0.5 * 2 + 4 = 3.
    mesh.Orientation.TransformTransposed(Vector3{0.25f, 0.25f, -0.5f}, expected);
    EXPECT_FLOAT_EQ(point.x, 2.0f + expected.x);
    EXPECT_FLOAT_EQ(point.y, 3.0f + expected.y);
    EXPECT_FLOAT_EQ(point.z, 4.0f - 1.0f);
    EXPECT_FLOAT_EQ(mesh.MaxScale, 2.0f);
}

// The order of the factors matters because the scale is uneven: scaling after the turns would
// stretch other axes. The mesh index is -1, so the orientation has to be built from the arguments
// alone, without a mesh resource.
TEST_F(WorldPrimitivesTest, OrientationIsScaleThenTheThreeTurns)
{
    CEngineDynamicMesh mesh(Vector3{}, 0.3f, -0.2f, 1.1f, 1.0f, 2.0f, 3.0f, -1, 0, 0u, 1.0f, kWhite, 0.0f, nullptr,
                            nullptr);
    Matrix3 s, rx, ry, rz;
    s.SetIdentity(1);
    s.m[4] = 2.0f;
    s.m[8] = 3.0f;
    rx.SetAxisRotation(0, 0.3f);
    ry.SetAxisRotation(1, -0.2f);
    rz.SetAxisRotation(2, 1.1f);
    // Row-major products by hand: S . Rx . Ry . Rz.
    auto product = [](const Matrix3& a, const Matrix3& b) {
        Matrix3 out;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                float sum = 0.0f;
                for (int k = 0; k < 3; ++k)
                    sum += a.m[3 * i + k] * b.m[3 * k + j];
                out.m[3 * i + j] = sum;
            }
        return out;
    };
    const Matrix3 expected = product(product(product(s, rx), ry), rz);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(mesh.Orientation.m[i], expected.m[i], 1e-6f) << i;
    // MaxScale is the largest of the scales 1, 2 and 3, the one a bounding radius has to grow by
    // to still enclose the mesh.
    EXPECT_FLOAT_EQ(mesh.MaxScale, 3.0f);
}

// The flags are looked at on each submission, while the geometry is built once by the constructor.
// A mesh can therefore be hidden and shown by changing the view alone.
TEST_F(WorldPrimitivesTest, ViewFlagBitsHideAndShowAStaticMeshWithoutARebuild)
{
    const int32_t prop = Mesh("SampleProp");
    Matrix3 identity;
    identity.SetIdentity(1);
    auto* mesh = NewWorldPrimitive<CEngineStaticMesh>(Vector3{-0.5f, -0.5f, 5.0f}, identity, prop, kPrimitiveViewFlag1,
                                                      kWhite, 0.0f, nullptr);
    PushFramePrimitive(mesh);
    // The address of the vertex data serves as the mark of a rebuild: allocating new vertices
    // would be expected to move it, and it is compared again after the mesh has been shown.
    const StaticGeometryVertex* built = mesh->Geometry.Groups[0].Vertices.data();
    mesh->Submit(Scene());
    EXPECT_EQ(GetFrameBatchEntries().Count, 0);
    // View bit 2 shows a mesh marked with view flag 1. Bit 4 does not, as the third submission
    // shows; it belongs to view flag 2.
    ViewRecord view = rendertest::StandardView(2u);
    SetView(view);
    mesh->Submit(Scene());
    EXPECT_EQ(GetFrameBatchEntries().Count, 2);
    EXPECT_EQ(mesh->Geometry.Groups[0].Vertices.data(), built);
    SetView(rendertest::StandardView(4u));
    GetFrameBatchEntries().Count = 0;
    mesh->Submit(Scene());
    EXPECT_EQ(GetFrameBatchEntries().Count, 0);

    EXPECT_TRUE(IsStaticMeshHidden(kPrimitiveViewFlag2, 2u));
    EXPECT_FALSE(IsStaticMeshHidden(kPrimitiveViewFlag2, 4u));
    // A mesh with neither view flag is not hidden, even when the view has no bits set.
    EXPECT_FALSE(IsStaticMeshHidden(0u, 0u));
}

// Whether such a mesh is submitted depends on the engine flags at the time of Submit, so one mesh
// can be tried under each setting without being built again.
TEST_F(WorldPrimitivesTest, ATranslucentStaticMeshIsNeverSubmittedInSoftware)
{
    const int32_t prop = Mesh("SampleProp");
    Matrix3 identity;
    identity.SetIdentity(1);
    auto* mesh = Submit(NewWorldPrimitive<CEngineStaticMesh>(Vector3{-0.5f, -0.5f, 5.0f}, identity, prop,
                                                             kPrimitiveSceneTranslucent, kWhite, 0.0f, nullptr),
                        Scene());
    EXPECT_EQ(GetFrameBatchEntries().Count, 0);
    // On the device path it is, with the tile's transparency.
    g_EngineFlags = 0;
    CSceneContext scene = Scene();
    // The transparency belongs to the scene, not to the mesh, and is copied into the mesh's Alpha
    // on submission.
    scene.Transparency = 0.375f;
    mesh->Submit(scene);
    EXPECT_EQ(GetFrameBatchEntries().Count, 2);
    EXPECT_FLOAT_EQ(mesh->Alpha, 0.375f);
    GetFrameBatchEntries().Count = 0;
    // The alternative blend flag also keeps the mesh out, even off the software path.
    g_EngineFlags = kEngineFlagAlternativeBlend;
    mesh->Submit(scene);
    EXPECT_EQ(GetFrameBatchEntries().Count, 0);
    g_EngineFlags = kEngineFlagSoftware;
}

// A layer can travel in two ways. When the group's own pass is not depth-sorted, the layer joins
// the same entry as a second pass; when it is, the layer gets an entry of its own. SampleProp has
// two groups, so the number of entries is twice that per group.
TEST_F(WorldPrimitivesTest, BothLayerFormsAndTheReplacement)
{
    const int32_t prop = Mesh("SampleProp");
    const int32_t layer = FileTexture("Layer");
    // The same texture member serves as the layer under one flag and as the replacement under the
    // other, which is why the replacement case below expects the layer's texture in the group's
    // own pass.
    const StaticMeshTextures textures{0, layer, 0.0f};
    Matrix3 identity;
    identity.SetIdentity(1);
    struct Case {
        uint32_t flags;
        size_t entriesPerGroup;
        uint8_t passes;
    } const cases[] = {
        {kPrimitiveLayerTexture, 1, 2},                          // own pass not depth-sorted
        {kPrimitiveLayerTexture | kPrimitiveTranslucent, 2, 1},  // depth-sorted own pass
        {kPrimitiveReplacementTexture, 1, 1},
        {0u, 1, 1},
    };
    for (const Case& c : cases) {
        GetFrameBatchEntries().Count = 0;
        Submit(NewWorldPrimitive<CEngineStaticMesh>(Vector3{-0.5f, -0.5f, 5.0f}, identity, prop, c.flags, kWhite, 0.0f,
                                                    &textures),
               Scene());
        const std::vector<BatchEntry> entries = Entries();
        ASSERT_EQ(entries.size(), 2 * c.entriesPerGroup) << c.flags;
        const CEngineTexture* layerTexture = GetEngineTexture(layer);
        // A texture has several slots and the entry may hold any of them, so membership is tested
        // and not one particular level.
        auto isLayer = [&](const CTextureLevel* level) {
            return std::find(layerTexture->Slots.begin(), layerTexture->Slots.end(), level) != layerTexture->Slots.end();
        };
        for (const BatchEntry& entry : entries)
            EXPECT_EQ(entry.PassCount, c.passes) << c.flags;
        if (c.passes == 2) {
            // Both textures are in one entry: level 0 is the mesh's own, level 1 the layer. No
            // bias is needed, since the two passes are drawn together.
            EXPECT_EQ(entries[0].TextureCount, 2);
            EXPECT_FALSE(isLayer(entries[0].Levels[0]));
            EXPECT_TRUE(isLayer(entries[0].Levels[1]));
            EXPECT_EQ(entries[0].PassFlags[1] & 0x280u, 0u);
            EXPECT_EQ(entries[0].BucketBias, 0);
        } else if (c.entriesPerGroup == 2) {
            EXPECT_FALSE(isLayer(entries[0].Levels[0]));
            EXPECT_EQ(entries[0].BucketBias, 0);
            EXPECT_TRUE(isLayer(entries[1].Levels[0]));
            EXPECT_EQ(entries[1].BucketBias, -1);
            // An equal draw parameter ties the layer entry to the same group as the entry before
            // it.
            EXPECT_EQ(entries[1].DrawParameter, entries[0].DrawParameter);
        } else {
            EXPECT_EQ(isLayer(entries[0].Levels[0]), c.flags == kPrimitiveReplacementTexture);
        }
    }
}

// Unlike the static mesh, a dynamic mesh gives its layer a separate entry even when its own pass
// is not blended: two groups with two entries each make four.
TEST_F(WorldPrimitivesTest, ADynamicMeshLayerAndBumpLevelPasses)
{
    const int32_t prop = Mesh("SampleProp");
    const int32_t layer = FileTexture("Layer");
    const int32_t replacement = FileTexture("Dull");
    const MeshTextureArgument textures{replacement, layer, 0.0f};
    Submit(NewWorldPrimitive<CEngineDynamicMesh>(Vector3{-0.5f, -0.5f, 5.0f}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, prop,
                                                 0, kPrimitiveLayerTexture | kPrimitiveReplacementTexture, 1.0f,
                                                 kWhite, 0.0f, nullptr, &textures),
           Scene());
    std::vector<BatchEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 4u);
    const CEngineTexture* dull = GetEngineTexture(replacement);
    // The replacement changes only the group's own pass. The layer is still taken from its own
    // member of the argument, so both flags can be used together.
    EXPECT_NE(std::find(dull->Slots.begin(), dull->Slots.end(), entries[0].Levels[0]), dull->Slots.end());
    EXPECT_EQ(entries[1].BucketBias, -1);
    EXPECT_EQ(entries[1].PassFlags[0], GetEngineTexture(layer)->RenderBits) << "the layer's own flags";
    // A blended own pass takes no further pass unless 0x400 keeps them.
    GetFrameBatchEntries().Count = 0;
    Submit(NewWorldPrimitive<CEngineDynamicMesh>(Vector3{-0.5f, -0.5f, 5.0f}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, prop,
                                                 0, kPrimitiveLayerTexture | kPrimitiveTranslucent, 1.0f, kWhite, 0.0f,
                                                 nullptr, &textures),
           Scene());
    EXPECT_EQ(GetFrameBatchEntries().Count, 2);
    GetFrameBatchEntries().Count = 0;
    Submit(NewWorldPrimitive<CEngineDynamicMesh>(Vector3{-0.5f, -0.5f, 5.0f}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, prop,
                                                 0, kPrimitiveLayerTexture | kPrimitiveTranslucent |
                                                        kPrimitiveKeepPasses,
                                                 1.0f, kWhite, 0.0f, nullptr, &textures),
           Scene());
    EXPECT_EQ(GetFrameBatchEntries().Count, 4);
    // A bump level with environment mapping on.
    GetFrameBatchEntries().Count = 0;
    // The material is looked up through the mesh resource so that the bump level lands on the
    // texture the first group really uses. The lookup takes a reference, which the release on the
    // next line gives back.
    const int32_t rock = static_cast<CPolyMeshResource*>(GetMeshResource(prop))->Sprites[0].Material;
    ReleaseMeshResource(prop);
    CTextureLevel* bump = GetEngineTexture(FileTexture("Bump"))->Slots[0];
    GetEngineTexture(rock)->RenderBits |= kRenderHasBump;
    GetEngineTexture(rock)->BumpLevel = bump;
    GetWorldPrimitiveState().EnvironmentMapping = 1;
    Submit(NewWorldPrimitive<CEngineDynamicMesh>(Vector3{-0.5f, -0.5f, 5.0f}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, prop,
                                                 0, 0u, 1.0f, kWhite, 0.0f, nullptr, nullptr),
           Scene());
    entries = Entries();
    // Only one of the two groups uses the altered material, so there are three entries: that
    // group's own pass, its bump pass, and the other group's own pass.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].Levels[0], bump);
    EXPECT_EQ(entries[1].PassFlags[0], 0x741u);
    // The bump pass is told from the ordinary pass of the same group by its parameter: group 0 is
    // drawn with 1000 in place of 0.
    EXPECT_EQ(entries[1].DrawParameter, 1000);
    GetFrameBatchEntries().Count = 0;
    // The bump level is borrowed from another texture, so the pointer and the bit that announces
    // it are taken away together once the entries using them are dropped.
    GetEngineTexture(rock)->BumpLevel = nullptr;
    GetEngineTexture(rock)->RenderBits &= ~kRenderHasBump;
}

// A field of n by n cells has (n + 1) squared points and two triangles a cell: for n = 2, nine
// points, eight triangles and 24 indices. Reversing changes only the turn of each triangle, not
// its corners or their place in the list.
TEST_F(WorldPrimitivesTest, HeightFieldOfTwoCellsAndItsReversedWindings)
{
    const int32_t texture = FileTexture("Ground");
    float heights[9] = {0, 0.1f, 0, 0.2f, 0.3f, 0.1f, 0, 0, 0.4f};
    Vector3 normals[9];
    std::fill(normals, normals + 9, Vector3{0, 0, -1});
    CEngineStaticHeightField plain(Vector3{1, 2, 0}, 2, false, heights, normals, texture, 0u, 0, kWhite);
    CEngineStaticHeightField reversed(Vector3{1, 2, 0}, 2, true, heights, normals, texture, 0u, 0, kWhite);
    for (const CEngineStaticHeightField* field : {&plain, &reversed}) {
        ASSERT_EQ(field->Geometry.Groups.size(), 1u);
        EXPECT_EQ(field->Geometry.Groups[0].VertexCount, 9);
        EXPECT_EQ(field->Geometry.Groups[0].TriangleCount, 8);
        EXPECT_EQ(field->Geometry.Groups[0].Triangles.size(), 24u);
    }
    // Index 5 is row 1 * 3 + column 2. The field spans one unit whatever its cell count, so the
    // corner is at x = 1 + 2/2 and y = 2 + 1/2, with its height taken from heights[5].
    const StaticGeometryVertex& corner = plain.Geometry.Groups[0].Vertices[5];  // row 1, column 2
    EXPECT_FLOAT_EQ(corner.Position.x, 2.0f);
    EXPECT_FLOAT_EQ(corner.Position.y, 2.5f);
    EXPECT_FLOAT_EQ(corner.Position.z, 0.1f);
    // Both texture coordinates share one word, u in the low half and v in the high half, with
    // 32768 for a full unit: column 2 of 2 gives 32768 and row 1 of 2 gives 16384.
    EXPECT_EQ(corner.TexCoord, 32768u | 16384u << 16);
    const auto& a = plain.Geometry.Groups[0].Triangles;
    const auto& b = reversed.Geometry.Groups[0].Triangles;
    for (size_t t = 0; t < 24; t += 3) {
        // The same three corners, the opposite turn.
        std::multiset<uint8_t> sa{a[t], a[t + 1], a[t + 2]}, sb{b[t], b[t + 1], b[t + 2]};
        EXPECT_EQ(sa, sb) << t;
        // A triangle keeps its turn when its corners are merely rotated in the list, so all three
        // rotations are compared. None may match if the winding was truly reversed.
        const bool same = (a[t] == b[t] && a[t + 1] == b[t + 1]) || (a[t] == b[t + 1] && a[t + 1] == b[t + 2]) ||
                          (a[t] == b[t + 2] && a[t + 1] == b[t]);
        EXPECT_FALSE(same) << t;
    }
    // Cell (0, 0) is even: (TL, TR, BR), (TL, BR, BL); cell (0, 1) odd.
    EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + 12), (std::vector<uint8_t>{0, 1, 4, 0, 4, 3, 1, 2, 4, 2, 5, 4}));
    EXPECT_NEAR(plain.Geometry.Centre.x, 1.5f, 1e-6f);
    // The centre is the middle of the extent and not the mean of the points: the heights run from
    // 0 to 0.4, so z is 0.2, while their mean would be about 0.12.
    EXPECT_NEAR(plain.Geometry.Centre.z, 0.2f, 1e-6f);
}

// The static field takes 1 to 11 cells a side and the dynamic one up to 181. Zero, negative and
// larger counts must leave no geometry and no entry, and the largest accepted sizes must come out
// complete.
TEST_F(WorldPrimitivesTest, HeightFieldsOutsideTheirSizesBuildNothing)
{
    const int32_t texture = FileTexture("Ground");
    // The arrays are large enough for 182 cells, the largest size tried, which needs 183 points a
    // side. A field that wrongly accepted it would fail the count below without reading past the
    // data.
    std::vector<float> heights(size_t(183 * 183), 0.0f);
    std::vector<Vector3> normals(heights.size(), Vector3{0, 0, -1});
    for (const int32_t n : {0, -3, 12}) {
        auto* field = Submit(NewWorldPrimitive<CEngineStaticHeightField>(Vector3{-1, -1, 5}, n, true, heights.data(),
                                                                         normals.data(), texture, 0u, 0, kWhite),
                             Scene());
        EXPECT_TRUE(field->Geometry.Groups.empty()) << n;
    }
    for (const int32_t n : {0, 182}) {
        Submit(NewWorldPrimitive<CEngineDynamicHeightField>(Vector3{-1, -1, 5}, n, heights.data(), normals.data(),
                                                            texture, 0, 0, 0u, 1.0f, kWhite, 0.0f),
               Scene());
    }
    EXPECT_EQ(GetFrameBatchEntries().Count, 0);
    Submit(NewWorldPrimitive<CEngineStaticHeightField>(Vector3{-0.5f, -0.5f, 5}, 11, true, heights.data(),
                                                       normals.data(), texture, 0u, 0, kWhite),
           Scene());
    Submit(NewWorldPrimitive<CEngineDynamicHeightField>(Vector3{-0.5f, -0.5f, 5}, 181, heights.data(), normals.data(),
                                                        texture, 0, 0, 0u, 1.0f, kWhite, 0.0f),
           Scene());
    const std::vector<BatchEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    // 2 * 11 * 11 = 242 triangles on 12 * 12 = 144 points.
    EXPECT_EQ(entries[0].TriangleCount, 242);
    EXPECT_EQ(entries[0].VertexCount, 144);
    // At 181 cells this is 65522 triangles, still below 65536; 182 cells would make 66248.
    EXPECT_EQ(entries[1].TriangleCount, 2 * 181 * 181);
    EXPECT_EQ(entries[1].VertexCount, 182 * 182);
}

// The warp may move points far from where the mesh's bounds say they are, so those bounds cannot
// reject it. A mesh given a warp grid is submitted even from behind the eye and is marked for
// clipping instead.
TEST_F(WorldPrimitivesTest, ASecondWarpGridSkipsTheSphereTest)
{
    const int32_t prop = Mesh("SampleProp");
    Matrix3 identity;
    identity.SetIdentity(1);
    // Behind the eye.
    auto* mesh = Submit(NewWorldPrimitive<CEngineStaticMesh>(Vector3{-0.5f, -0.5f, -5.0f}, identity, prop, 0u, kWhite,
                                                             0.0f, nullptr),
                        Scene());
    EXPECT_EQ(GetFrameBatchEntries().Count, 0);
    // All twelve lattices lie in one vector sized at the start. It must not grow later, because
    // the pointer table refers into it.
    std::vector<Vector3> lattices(size_t(kWarpLatticePoints) * 12);
    const Vector3* pointers[12];
    for (int32_t i = 0; i < 12; ++i) {
        // The twelve lattices form three by four tiles: the first index runs from -1 to 1, the
        // second from -1 to 2.
        InitWarpLattice(&lattices[size_t(i * kWarpLatticePoints)], i / 4 - 1, i % 4 - 1);
        pointers[i] = &lattices[size_t(i * kWarpLatticePoints)];
    }
    CSceneContext scene = Scene();
    scene.WarpGrid = pointers;
    mesh->Submit(scene);
    EXPECT_EQ(GetFrameBatchEntries().Count, 2);
    EXPECT_TRUE(mesh->NeedsClipping);
    // The mesh keeps the address of the pointer table and not a copy, so the table and the
    // lattices have to outlive the Present below.
    EXPECT_EQ(mesh->WarpGrid, static_cast<const void*>(pointers));
    // Drawn through the tile's own lattices (undisplaced here: nothing moves).
    raster_test::GuardedTarget target(640, 480);
    Present(target);
    // The mesh lies behind the eye, so this also checks that clipping keeps its triangles from
    // writing outside the target.
    EXPECT_EQ(target.GuardDamage(), 0);
    EXPECT_FLOAT_EQ(GetWorldPrimitiveState().SecondWarp.X0, -1.0f);
}

// The coordinate is 0.5 plus the first argument plus the tile's distance into its group of twelve,
// divided by 12. The far edge of tile 11 is 1.5 and the near edge of tile 12 is 0.5, a whole unit
// apart and so the same place in a repeating texture.
TEST_F(WorldPrimitivesTest, EnvironmentMappingRestartsEveryTwelveTilesWithoutASeam)
{
    for (const int32_t n : {1, 2, 8}) {
        EXPECT_FLOAT_EQ(EnvironmentCoordinate(0.0f, 12.0f, 0, n), 0.5f);
        EXPECT_FLOAT_EQ(EnvironmentCoordinate(0.0f, 24.0f, 0, n), 0.5f);
        EXPECT_FLOAT_EQ(EnvironmentCoordinate(0.0f, 0.0f, 0, n), 0.5f);
        // The last point of one tile and the first of the next must agree, whatever the number of
        // cells n, or a seam would show between them.
        EXPECT_NEAR(EnvironmentCoordinate(0.0f, 10.0f, n, n), EnvironmentCoordinate(0.0f, 11.0f, 0, n), 1e-6f);
        EXPECT_NEAR(EnvironmentCoordinate(0.25f, 11.0f, n, n), 1.75f, 1e-6f);
        // A negative tile wraps upwards: -1 counts as tile 11. The remainder operator of C++ would
        // leave it at -1.
        EXPECT_NEAR(EnvironmentCoordinate(0.0f, -1.0f, 0, n), 0.5f + 11.0f / 12.0f, 1e-6f);
    }
}

// Three textures are used only when the primitive asks for bumps and the engine flags offer the
// texture operation. If either is missing, the water falls back to its one plain texture.
TEST_F(WorldPrimitivesTest, TheBumpedWaterEntryTakesThreeTexturesInOnePass)
{
    const int32_t water = FileTexture("Water");
    const int32_t bump = FileTexture("Bump");
    const int32_t environment = FileTexture("Environment");
    float heights[4] = {};
    Vector3 normals[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    struct Case {
        uint16_t engineFlags;
        uint32_t flags;
        uint8_t textures;
        // The bump bits expected in the pass flags. The comparison masks both, so the plain and
        // the luminance form must also exclude each other.
        uint32_t extra;
    } const cases[] = {
        {kEngineFlagSoftware, kPrimitiveBumped, 1, 0},
        {kEngineFlagTextureOp1, 0u, 1, 0},
        {kEngineFlagTextureOp1, kPrimitiveBumped, 3, kRenderBump},
        {kEngineFlagTextureOp1 | kEngineFlagTextureOp2, kPrimitiveBumped, 3, kRenderBumpLuminance},
    };
    for (const Case& c : cases) {
        // The flags have to be in place before the submission, which is when the number of
        // textures is decided.
        g_EngineFlags = c.engineFlags;
        GetFrameBatchEntries().Count = 0;
        Submit(NewWorldPrimitive<CEngineDynamicHeightField>(Vector3{-0.5f, -0.5f, 5}, 1, heights, normals, water, bump,
                                                            environment, c.flags, 1.0f, kWhite, 0.0f),
               Scene());
        const std::vector<BatchEntry> entries = Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].TextureCount, c.textures);
        EXPECT_EQ(entries[0].PassCount, 1);
        EXPECT_EQ(entries[0].TexturesPerPass[0], c.textures);
        EXPECT_EQ(entries[0].PassFlags[0] & (kRenderBump | kRenderBumpLuminance), c.extra);
        if (c.textures == 3) {
            EXPECT_EQ(entries[0].Levels[1], GetEngineTexture(bump)->Slots[0]);
            EXPECT_EQ(entries[0].Levels[2], GetEngineTexture(environment)->Slots[0]);
        }
    }
    g_EngineFlags = kEngineFlagSoftware;
}

// The shadow operations as a test double: every shadow-casting light of the
// list is chosen, the calls are counted.
struct ShadowDouble {
    // The texture both making operations hand out. It has to be set before the first submission,
    // as the entries are checked against its first slot.
    int32_t Texture = 0;
    int32_t Made = 0;
    int32_t Dynamic = 0;
    int32_t Begun = 0;
    int32_t Ended = 0;
    int32_t Triangles = 0;
    int32_t Drawn = 0;
    std::vector<float> Sizes;
};
// The operations are lambdas without captures, so they can reach the test's counters only through
// this pointer. It must point to a live double whenever the operations may be called.
ShadowDouble* g_double = nullptr;

ShadowOperations DoubleOperations()
{
    ShadowOperations o;
    // Takes lights in list order until the list or MaxLights runs out, so the number of shadows
    // depends only on the test's arguments and not on distance or brightness.
    o.SelectShadowLights = [](ShadowSelection& s, const LightList& lights, float, float, float) {
        s.Count = 0;
        for (int32_t i = 0; i < lights.StaticCount + lights.DynamicCount && s.Count < s.MaxLights; ++i)
            s.Lights[s.Count++] = uint8_t(i);
        s.Distance = 2.5f;
    };
    o.MakeShadowTexture = [](const char*, int32_t) {
        ++g_double->Made;
        return g_double->Texture;
    };
    o.BeginDynamicShadow = [] {
        ++g_double->Dynamic;
        return g_double->Texture;
    };
    o.BeginShadow = [](int32_t) { ++g_double->Begun; };
    // The shadow texture is addressed from 0 to 255 in both directions; a corner outside would be
    // written beyond it by a real rasteriser, so the range is checked on each call.
    o.RasteriseShadowTriangle = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        for (int32_t v : {x0, y0, x1, y1, x2, y2})
            EXPECT_TRUE(v >= 0 && v <= 255) << v;
        ++g_double->Triangles;
    };
    o.EndShadow = [] { ++g_double->Ended; };
    // Keeps the size of each drawn shadow so that the test can check it after the frames are over.
    o.DrawLightShadow = [](BatchEntry*, float, float, float, const Vector3&, float size, float, float) {
        ++g_double->Drawn;
        g_double->Sizes.push_back(size);
    };
    return o;
}

TEST_F(WorldPrimitivesTest, ShadowEntriesPerChosenLightAndTheTexturesEachLevelAsksFor)
{
    ShadowDouble shadows;
    g_double = &shadows;
    shadows.Texture = FileTexture("Shadow");
    const int32_t prop = Mesh("SampleProp");
    const int32_t idle = Mesh("SAMPLE_Worker_IDLE");
    // The light list holds pointers into this array, so the array has to live as long as the list
    // is used.
    EngineLight store[3] = {MakeWorldLight({0, 0, 4}, 4.0f, 0x10, 100, 100, 100),
                            MakeWorldLight({1, 0, 4}, 4.0f, 0x10, 100, 100, 100),
                            MakeWorldLight({0, 1, 4}, 4.0f, 0x10, 100, 100, 100)};
    LightList lights;
    lights.DynamicCount = 3;
    for (int i = 0; i < 3; ++i)
        lights.Lights[i] = &store[i];
    // Three lights are offered but the mesh allows two shadows, so two entries a frame show that
    // the limit is kept.
    const MeshShadowArgument shadow{0.0f, 2};

    // The default operations choose no lights.
    GetWorldPrimitiveState().ShadowLevel = 3;
    Submit(NewWorldPrimitive<CEngineDynamicMesh>(Vector3{-0.5f, -0.5f, 5}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, prop, 0,
                                                 0u, 1.0f, kWhite, 0.0f, &shadow, nullptr),
           Scene(&lights));
    // Just the two groups of the mesh: without a selected light, even shadow level 3 adds nothing.
    EXPECT_EQ(GetFrameBatchEntries().Count, 2);
    GetFrameBatchEntries().Count = 0;

    const ShadowOperations operations = DoubleOperations();
    // The table is registered by address and must stay alive until it is unregistered at the end
    // of the test.
    SetShadowOperations(&operations);
    struct Case {
        bool animated;
        int32_t level;
        int32_t made, dynamic;  // over two frames
    } const cases[] = {
        {false, 1, 1, 0}, {false, 2, 0, 0}, {false, 3, 0, 4}, {true, 1, 1, 0}, {true, 2, 0, 2}, {true, 3, 0, 4},
    };
    // The order of the cases matters, because a texture kept with a mesh resource lasts from one
    // case to the next. The rigid mesh makes its texture at level 1 and finds it at level 2, hence
    // 0 made there. At level 3, two lights over two frames make four.
    for (const Case& c : cases) {
        shadows.Made = shadows.Dynamic = shadows.Ended = shadows.Triangles = shadows.Drawn = 0;
        shadows.Sizes.clear();
        GetWorldPrimitiveState().ShadowLevel = c.level;
        // A second frame tells a texture that is kept from one that is rendered anew.
        for (int frame = 0; frame < 2; ++frame) {
            GetFrameBatchEntries().Count = 0;
            if (c.animated)
                Submit(NewWorldPrimitive<CEngineAnimMesh>(Vector3{0, 0, 5}, Vector3{0, 0, 5}, 0.0f, 0.0f, 0.0f, 0.0f,
                                                          0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.2f, 0.2f, idle, 0, 0u, 1.0f,
                                                          kWhite, 0.0f, &shadow, nullptr),
                       Scene(&lights));
            else
                Submit(NewWorldPrimitive<CEngineDynamicMesh>(Vector3{-0.5f, -0.5f, 5}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f,
                                                             1.0f, prop, 0, 0u, 1.0f, kWhite, 0.0f, &shadow, nullptr),
                       Scene(&lights));
            const std::vector<BatchEntry> entries = Entries();
            ASSERT_GE(entries.size(), 2u);
            std::vector<const BatchEntry*> shadowEntries;
            // Draw parameters from kMeshShadowParameter upwards belong to shadows and lower ones
            // to the mesh's own passes; the offset is the number of the chosen light.
            for (const BatchEntry& entry : entries)
                if (entry.DrawParameter >= kMeshShadowParameter)
                    shadowEntries.push_back(&entry);
            ASSERT_EQ(shadowEntries.size(), 2u) << c.animated << " " << c.level;
            for (size_t i = 0; i < 2; ++i) {
                EXPECT_EQ(shadowEntries[i]->DrawParameter, kMeshShadowParameter + i);
                EXPECT_EQ(shadowEntries[i]->TriangleCount, 2);
                EXPECT_EQ(shadowEntries[i]->VertexCount, 4);
                EXPECT_EQ(shadowEntries[i]->Levels[0], GetEngineTexture(shadows.Texture)->Slots[0]);
            }
            raster_test::GuardedTarget target(640, 480);
            // Shadows are drawn during the Present, so each frame has to be presented for the
            // drawn count to reach two lights times two frames.
            Present(target);
        }
        // Level 1 keeps one texture with the resource; the rigid mesh keeps
        // it at level 2 too (made once, in the first case); the animated
        // one renders one a frame at level 2 and each level 3 renders one
        // per light and frame.
        EXPECT_EQ(shadows.Made, c.made) << c.animated << " " << c.level;
        EXPECT_EQ(shadows.Dynamic, c.dynamic) << c.animated << " " << c.level;
        EXPECT_EQ(shadows.Ended, c.made + c.dynamic);
        EXPECT_EQ(shadows.Drawn, 4) << "a shadow quad a light and frame";
        for (float size : shadows.Sizes)
            EXPECT_GT(size, 0.0f);
        // When the texture is reused, nothing is rasterised, so triangles are expected only in
        // cases that made or rendered one.
        if (c.made + c.dynamic > 0) {
            EXPECT_GT(shadows.Triangles, 0);
        }
    }

    // A mesh of no size casts no shadow at level 3, but still asks.
    shadows.Dynamic = 0;
    GetWorldPrimitiveState().ShadowLevel = 3;
    GetFrameBatchEntries().Count = 0;
    Submit(NewWorldPrimitive<CEngineDynamicMesh>(Vector3{-0.5f, -0.5f, 5}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, prop, 0,
                                                 0u, 1.0f, kWhite, 0.0f, &shadow, nullptr),
           Scene(&lights));
    // All three scales are zero, which leaves no extent to fit into a shadow texture, so none is
    // begun and no shadow entry is added.
    EXPECT_EQ(shadows.Dynamic, 0);
    for (const BatchEntry& entry : Entries())
        EXPECT_LT(entry.DrawParameter, kMeshShadowParameter);

    // A maximum past the light list's size counts as the list's size.
    const MeshShadowArgument many{0.0f, 200};
    CEngineDynamicMesh greedy(Vector3{}, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, prop, 0, 0u, 1.0f, kWhite, 0.0f, &many,
                              nullptr);
    // The limit is cut in the constructor, before any selection, so 200 can never make the
    // selection write past its array of lights.
    EXPECT_EQ(greedy.Shadow.MaxLights, kLightListEntries);
    // The table and the counters are locals of this test, so both global pointers are cleared
    // before they go out of scope.
    SetShadowOperations(nullptr);
    g_double = nullptr;
}

} // namespace worldprimitives_test
