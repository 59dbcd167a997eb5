// The world primitives drawn by the software rasteriser and compared
// exactly with committed pictures (tests/engine/SoftwareRasterGolden,
// "world_*.png"; written afresh, not compared, only when DEEPS_WRITE_GOLDEN
// names a folder): sprites and a quad plane, the sample prop at three
// levels of detail, the sample worker's idle animation, a static mesh with
// a layer texture and water height fields. Also the exact pick against a
// brute-force test, and large and far meshes drawn inside their buffers.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/EngineTexture.h"
#include "tests/engine/WorldPrimitiveHarness.h"

namespace worldpictures_test {

using namespace worldharness;

// The size matches the default viewport of ObliqueView and TopView, so the views and the targets
// agree. The pick test also writes its half sizes, 64 and 48, as plain numbers.
constexpr int32_t kPictureWidth = 128;
constexpr int32_t kPictureHeight = 96;

class WorldPrimitivePictureTest : public WorldPrimitiveWorld {
protected:
    // Call it after Present, while the target is still alive. Snapshot also checks the target's
    // guard area, so a picture test fails on a stray write even when the picture itself matches.
    void ExpectPicture(const std::string& name, raster_test::GuardedTarget& target)
    {
        goldentest::ExpectGoldenPicture(goldentest::RasterGoldenFolder(), "SoftwareRasterGolden-failures", name,
                                        Snapshot(target));
    }
    // A ground quad under the scene, opaque and unlit, so that blended
    // primitives show over something.
    void Ground(const Vector3& centre, float halfSize)
    {
        // The quad is a primitive of the frame like the others and so adds to the entry count: the
        // height field test counts it as one of its three.
        Submit(NewWorldPrimitive<CEngineQuadPlane>(centre, 0.0f, halfSize, Vector3{0.5f, 0.5f, 0.5f},
                                                   FileTexture("Floor"), 0.0f, kPrimitiveUnlit, 1.0f),
               Scene());
    }
};

const Vector3 kGrey{0.35f, 0.35f, 0.35f};

TEST_F(WorldPrimitivePictureTest, LitAndUnlitSpritesAndARotatedQuadPlane)
{
    GetWorldPrimitiveState().AmbientLight[0] = GetWorldPrimitiveState().AmbientLight[1] =
        GetWorldPrimitiveState().AmbientLight[2] = 20.0f;
    // The list holds only a pointer to the light, so both are declared outside the two blocks and
    // outlive each submission that uses them.
    EngineLight red = MakeWorldLight(Vector3{-1.2f, -0.6f, -0.4f}, 2.0f, 0x4, 220.0f, 40.0f, 20.0f);
    LightList lights;
    lights.DynamicCount = 1;
    lights.Lights[0] = &red;
    {
        SetView(TopView(Vector3{0, 0, 0}, 4.0f, 96.0f));
        raster_test::GuardedTarget target(kPictureWidth, kPictureHeight);
        // The world's z points down and the eye is at z = -4, so the ground at 0.1 lies behind the
        // sprites at -0.2.
        Ground(Vector3{0, 0, 0.1f}, 2.5f);
        const int32_t spark = FileTexture("Spark");
        const int32_t glow = FileTexture("Glow", kTextureRequestUnlit);
        Submit(NewWorldPrimitive<CEngineSprite>(Vector3{-1.0f, 0.0f, -0.2f}, 0.0f, 1.4f, 1.2f, kGrey, spark, 0.0f, 0.0f,
                                                0.0f, 0u, 1.0f),
               Scene(&lights));
        Submit(NewWorldPrimitive<CEngineSprite>(Vector3{1.0f, 0.0f, -0.2f}, 0.4f, 1.4f, 1.2f, kGrey, glow, 0.0f, 0.2f,
                                                0.1f, 0u, 1.0f),
               Scene(&lights));
        Present(target);
        ExpectPicture("world_sprites", target);
    }
    {
        // Present has already freed the sprites and started a new frame, so this picture holds the
        // quad plane alone. The view is set before the submission, as in each test here.
        SetView(ObliqueView(Vector3{0, 0, 0}, 4.0f, 96.0f));
        raster_test::GuardedTarget target(kPictureWidth, kPictureHeight);
        Submit(NewWorldPrimitive<CEngineQuadPlane>(Vector3{0, 0, 0}, 0.6f, 1.2f, kGrey, FileTexture("Ground"), 0.0f,
                                                   0u, 1.0f),
               Scene(&lights));
        Present(target);
        ExpectPicture("world_quad_plane", target);
    }
}

TEST_F(WorldPrimitivePictureTest, TheSamplePropAtThreeLevelsOfDetail)
{
    const int32_t prop = Mesh("SampleProp");
    const Vector3 centre{0.5f, 0.5f, -0.25f};  // the prop's bound centre, placed at the origin
    // Each distance is paired with the level it must select; 1.0 and 1.19 lie on either side of
    // the first change of level. The level also names the picture.
    const struct {
        float distance;
        int32_t level;
    } cases[] = {{1.0f, 0}, {1.19f, 1}, {3.0f, 2}};
    for (const auto& c : cases) {
        SetView(ObliqueView(centre, c.distance, 115.0f));
        raster_test::GuardedTarget target(kPictureWidth, kPictureHeight);
        // Turned about its bound centre, which stays at the view's target.
        const CEngineDynamicMesh turned(Vector3{}, 0.0f, 0.0f, 0.4f, 1.0f, 1.0f, 1.0f, prop, 0, 0u, 1.0f, kGrey, 0.0f,
                                        nullptr, nullptr);
        Vector3 offset;
        // The mesh called turned is never submitted; it only supplies the orientation that these
        // angles and scales give. The offset is where that orientation carries the bound centre,
        // so placing the mesh at centre minus offset brings the centre back to the view's target.
        // With no turn the offset would equal the centre and the position would be zero.
        turned.Orientation.TransformTransposed(centre, offset);
        const Vector3 position{centre.x - offset.x, centre.y - offset.y, centre.z - offset.z};
        auto* mesh = Submit(NewWorldPrimitive<CEngineDynamicMesh>(position, 0.0f, 0.0f, 0.4f, 1.0f, 1.0f, 1.0f, prop,
                                                                  0, 0u, 1.0f, kGrey, 0.0f, nullptr, nullptr),
                            Scene());
        // The prop gives two entries at each level. Present empties the frame at the end of every
        // pass, so the count does not grow from case to case.
        ASSERT_EQ(GetFrameBatchEntries().Count, 2);
        EXPECT_EQ(mesh->LodLevel, c.level) << c.distance;
        Present(target);
        ExpectPicture("world_prop_level" + std::to_string(c.level), target);
    }
}

TEST_F(WorldPrimitivePictureTest, TheSampleWorkersIdleAnimation)
{
    const int32_t idle = Mesh("SAMPLE_Worker_IDLE");
    const struct {
        float phase;
        const char* name;
    } cases[] = {{0.0f, "world_worker_idle_0"}, {0.5f, "world_worker_idle_50"}, {1.0f, "world_worker_idle_100"}};
    for (const auto& c : cases) {
        SetView(ObliqueView(Vector3{0, 0, 0}, 2.0f, 96.0f));
        raster_test::GuardedTarget target(kPictureWidth, kPictureHeight);
        auto* mesh = Submit(NewWorldPrimitive<CEngineAnimMesh>(Vector3{}, Vector3{}, 0.0f, 0.0f, 0.0f, 0.0f, 0.3f,
                                                               0.3f, 1.0f, 1.0f, 1.0f, c.phase, c.phase, idle, 0, 0u,
                                                               1.0f, kGrey, 0.0f, nullptr, nullptr),
                            Scene());
        // Phase 1 maps to frame 15, the last position, and 0.5 to 7.5, which lies between two
        // frames and so covers blending as well as whole frames.
        EXPECT_FLOAT_EQ(mesh->FramePosition, c.phase * 15.0f);
        ASSERT_EQ(GetFrameBatchEntries().Count, 1);
        Present(target);
        ExpectPicture(c.name, target);
    }
}

// The sample idle animation keys its moving corners at frames 0 and 8
// only, both at rest, so its pictures agree; the walk (12 frames) keys
// them apart and shows the corners move.
TEST_F(WorldPrimitivePictureTest, TheSampleWorkersWalkMoves)
{
    const int32_t walk = Mesh("SAMPLE_Worker_WALK");
    // It starts with no pixels, so the first comparison passes for any drawn picture. After that
    // each phase is compared with the one just before it; phases 0 and 1 are not compared with
    // each other.
    goldentest::Picture previous;
    for (const float phase : {0.0f, 0.5f, 1.0f}) {
        SetView(ObliqueView(Vector3{0, 0, 0}, 2.0f, 96.0f));
        raster_test::GuardedTarget target(kPictureWidth, kPictureHeight);
        auto* mesh = Submit(NewWorldPrimitive<CEngineAnimMesh>(Vector3{}, Vector3{}, 0.0f, 0.0f, 0.0f, 0.0f, 0.3f,
                                                               0.3f, 1.0f, 1.0f, 1.0f, phase, phase, walk, 0, 0u, 1.0f,
                                                               kGrey, 0.0f, nullptr, nullptr),
                            Scene());
        // Twelve frames are numbered 0 to 11, so phase 0.5 gives 5.5 and phase 1 gives 11.
        EXPECT_FLOAT_EQ(mesh->FramePosition, phase * 11.0f);
        Present(target);
        const goldentest::Picture picture = Snapshot(target);
        EXPECT_NE(picture.pixels, previous.pixels) << phase;
        previous = picture;
        // The phase becomes a whole percentage in the name: 0, 50 or 100.
        ExpectPicture("world_worker_walk_" + std::to_string(int(phase * 100.0f)), target);
    }
}

TEST_F(WorldPrimitivePictureTest, AStaticMeshWithALayerTexture)
{
    const int32_t prop = Mesh("SampleProp");
    const StaticMeshTextures textures{0, FileTexture("Layer", kTextureRequestAdditive), 0.0f};
    Matrix3 identity;
    identity.SetIdentity(1);
    SetView(ObliqueView(Vector3{0, 0, -0.25f}, 1.6f, 96.0f));
    raster_test::GuardedTarget target(kPictureWidth, kPictureHeight);
    // The prop's bound centre is (0.5, 0.5, -0.25), so this position puts it at (0, 0, -0.25), the
    // view's target.
    auto* mesh = NewWorldPrimitive<CEngineStaticMesh>(Vector3{-0.5f, -0.5f, 0.0f}, identity, prop,
                                                      kPrimitiveLayerTexture, kGrey, 0.0f, &textures);
    EngineLight baked = MakeWorldLight(Vector3{0.0f, -0.8f, -0.8f}, 2.0f, 0x60, 60.0f, 120.0f, 200.0f);
    LightList lights;
    // This light counts as static, unlike the sprite test's, which is entered under DynamicCount.
    lights.StaticCount = 1;
    lights.Lights[0] = &baked;
    // The static lighting is prepared before Submit, so that it is there when the mesh hands over
    // its vertices.
    mesh->PrepareStaticLighting(&lights);
    Submit(mesh, Scene(&lights));
    // A copy is taken because the frame's array is emptied by Present.
    const std::vector<BatchEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    // The layer adds a second pass to the entry rather than an entry of its own: the count is
    // still two, as for the prop without a layer.
    EXPECT_EQ(entries[0].PassCount, 2);
    Present(target);
    ExpectPicture("world_static_layer", target);
}

TEST_F(WorldPrimitivePictureTest, StaticAndDynamicHeightFieldsWithTheWaterFlags)
{
    SetView(ObliqueView(Vector3{1.0f, 0.5f, 0.0f}, 3.0f, 96.0f));
    raster_test::GuardedTarget target(kPictureWidth, kPictureHeight);
    Ground(Vector3{1.0f, 0.5f, 0.3f}, 2.0f);
    // The tile code's ground piece: two cells a side, reversed.
    float ground[9] = {0.0f, -0.1f, 0.0f, -0.15f, -0.3f, -0.1f, 0.0f, -0.05f, 0.0f};
    // Two cells a side need three points a side, hence nine heights and nine normals. With z
    // pointing down, the normal (0, 0, -1) faces up and the middle height of -0.3 is the top of
    // the mound.
    Vector3 up[9];
    std::fill(up, up + 9, Vector3{0, 0, -1});
    auto* field = NewWorldPrimitive<CEngineStaticHeightField>(Vector3{-0.5f, 0.0f, 0.0f}, 2, true, ground, up,
                                                             FileTexture("Ground"), kPrimitiveTranslucent, 0,
                                                             Vector3{0.6f, 0.6f, 0.6f});
    Submit(field, Scene());
    // Water: a rippled grid of eight cells, translucent and bump-flagged
    // (the software path draws its main texture only).
    constexpr int32_t n = 8;
    // Eight cells need nine points a side, so each vector ends with 81 elements, i running
    // fastest. Both vectors stay alive until after Present.
    std::vector<float> heights;
    std::vector<Vector3> normals;
    for (int32_t j = 0; j <= n; ++j)
        for (int32_t i = 0; i <= n; ++i) {
            // Along i the angle reaches 6.4, about one full wave, and the ripple is at most 0.06
            // high.
            const float a = float(i) * 0.8f, b = float(j) * 0.6f;
            heights.push_back(0.06f * std::sin(a) * std::cos(b));
            normals.push_back(Vector3{0.2f * std::cos(a), 0.2f * std::sin(b), -0.96f});
        }
    Submit(NewWorldPrimitive<CEngineDynamicHeightField>(Vector3{0.7f, 0.0f, -0.1f}, n, heights.data(), normals.data(),
                                                        FileTexture("Water"), FileTexture("Bump"),
                                                        FileTexture("Environment"),
                                                        kPrimitiveTranslucent | kPrimitiveBumped, 0.6f,
                                                        Vector3{0.5f, 0.6f, 0.9f}, 0.0f),
           Scene());
    // One entry each for the ground quad, the static field and the water.
    ASSERT_EQ(GetFrameBatchEntries().Count, 3);
    Present(target);
    ExpectPicture("world_height_fields", target);
}

// A fixed pseudo-random sequence, the same with every compiler and library.
struct PickSequence {
    uint32_t state;
    float Next(float low, float high)
    {
        // The unsigned product wraps modulo 2^32, which is well defined, so the sequence is the
        // same everywhere.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, and dividing by 2^24 gives a fraction from 0 to
        // just below 1. A shifted state of 8388608 gives 0.5, so Next(0, 128) returns 64.
        return low + (high - low) * float(state >> 8) / 16777216.0f;
    }
};

TEST_F(WorldPrimitivePictureTest, TheExactPickAgreesWithABruteForceTest)
{
    const int32_t prop = Mesh("SampleProp");
    for (const float distance : {1.0f, 2.5f}) {
        const ViewRecord view = ObliqueView(Vector3{0.5f, 0.5f, -0.25f}, distance, 115.0f);
        SetView(view);
        // Three different scales and three angles make the pick face a general transform. The id
        // 42 must come back from each hit.
        auto* mesh = Submit(NewWorldPrimitive<CEngineDynamicMesh>(Vector3{0.1f, 0.0f, 0.0f}, 0.2f, -0.1f, 0.7f, 1.2f,
                                                                  0.9f, 1.1f, prop, 42, 0u, 1.0f, kGrey, 0.0f, nullptr,
                                                                  nullptr),
                            Scene());
        // The mesh's triangles on the screen, by hand.
        struct ScreenTriangle {
            float x[3], y[3], z[3];
        };
        std::vector<ScreenTriangle> triangles;
        // The resource is held until ReleaseMeshResource below. The screen triangles are copies,
        // so nothing refers to it after that.
        CPolyMeshResource* resource = static_cast<CPolyMeshResource*>(GetMeshResource(prop));
        ASSERT_NE(resource, nullptr);
        for (const MeshSprite& group : resource->Sprites) {
            // The level is the one Submit chose, so this must come after it. LevelStart counts
            // corner indices, not triangles: with a start of 30, triangle 2 has its corners at 36,
            // 37 and 38.
            const size_t start = group.LevelStart[mesh->LodLevel];
            for (int32_t t = 0; t < group.LevelTriangles[mesh->LodLevel]; ++t) {
                ScreenTriangle s{};
                for (int k = 0; k < 3; ++k) {
                    // There are two lookups: a triangle corner names a vertex of the group, and
                    // that vertex names a point of the whole mesh.
                    const Vector3& p = resource->Points[group.Vertices[group.Triangles[start + 3 * size_t(t) + size_t(k)]].Point];
                    const Matrix3& o = mesh->Orientation;
                    // The orientation is applied transposed, x taking elements 0, 3 and 6. No
                    // scale is applied separately, so Orientation has to contain the three scales
                    // already.
                    const Vector3 w{mesh->Position.x + o.m[0] * p.x + o.m[3] * p.y + o.m[6] * p.z,
                                    mesh->Position.y + o.m[1] * p.x + o.m[4] * p.y + o.m[7] * p.z,
                                    mesh->Position.z + o.m[2] * p.x + o.m[5] * p.y + o.m[8] * p.z};
                    const Vector3 d{w.x - view.Eye.x, w.y - view.Eye.y, w.z - view.Eye.z};
                    const Matrix3& v = view.Orientation;
                    // LookView stores right, down and forward as columns, so elements 0, 3 and 6
                    // are the right vector and vx is the distance along it.
                    const float vx = v.m[0] * d.x + v.m[3] * d.y + v.m[6] * d.z;
                    const float vy = v.m[1] * d.x + v.m[4] * d.y + v.m[7] * d.z;
                    // The lower limit keeps a point at or behind the eye from dividing by zero or
                    // changing sign in the projection.
                    const float vz = std::max(v.m[2] * d.x + v.m[5] * d.y + v.m[8] * d.z, 0.001f);
                    // The screen centre is (64, 48) and 115 is the scale given to ObliqueView, so
                    // these must change together. With vx = 0.1 and vz = 1 the point lands at x =
                    // 75.5.
                    s.x[k] = 64.0f + 115.0f * vx / vz;
                    s.y[k] = 48.0f + 115.0f * vy / vz;
                    s.z[k] = vz;
                }
                triangles.push_back(s);
            }
        }
        ReleaseMeshResource(prop);
        // The seed is 1000 or 2500, so each distance tests its own points and a failure can be
        // repeated.
        PickSequence sequence{uint32_t(distance * 1000.0f)};
        int32_t hits = 0;
        for (int32_t n = 0; n < 2000; ++n) {
            const float x = sequence.Next(0.0f, 128.0f), y = sequence.Next(0.0f, 96.0f);
            // Brute force: the nearest front-facing (screen-clockwise)
            // triangle holding the point, by the signs of its sub-areas.
            float nearest = 1e30f;
            for (const ScreenTriangle& s : triangles) {
                // This is twice the signed area of a, b and the point. With y down, clockwise is
                // positive: (0, 0), (10, 0), (0, 10) gives 100.
                auto cross = [&](int a, int b, float px, float py) {
                    return (s.x[b] - s.x[a]) * (py - s.y[a]) - (s.y[b] - s.y[a]) * (px - s.x[a]);
                };
                const float area = cross(0, 1, s.x[2], s.y[2]);
                // Written as a negation, the test drops triangles facing away, those with no area
                // and any whose area is NaN.
                if (!(area > 0.0f))
                    continue;
                // A point exactly on an edge counts as inside. The depth compared is the mean of
                // the three corners, not the depth at the point itself.
                if (cross(0, 1, x, y) >= 0.0f && cross(1, 2, x, y) >= 0.0f && cross(2, 0, x, y) >= 0.0f)
                    nearest = std::min(nearest, (s.z[0] + s.z[1] + s.z[2]) * 0.33333334f);
            }
            float depth = 1e30f;
            int32_t id = 0;
            // Depth goes in as the limit to beat and comes out as the hit's depth, so both it and
            // id start afresh for every point. The last argument selects the exact test.
            const int32_t hit = mesh->Pick(x, y, depth, id, 1);
            ASSERT_EQ(hit != 0, nearest < 1e30f) << x << ", " << y << " at " << distance;
            if (hit) {
                ++hits;
                EXPECT_EQ(id, 42);
                EXPECT_NEAR(depth, nearest, 1e-4f);
            }
        }
        // Without this, the two methods could agree merely because every point missed.
        EXPECT_GT(hits, 50) << "the points reach the mesh";
        // The quick test compares the centre's depth.
        float depth = 100.0f;
        int32_t id = 0;
        // A limit of 100 is beaten and replaced by the centre's depth; the limit of 0.01 below is
        // nearer than the centre, so the pick is refused.
        EXPECT_EQ(mesh->Pick(0.0f, 0.0f, depth, id, 0), 1);
        EXPECT_FLOAT_EQ(depth, mesh->ViewCentre.z);
        depth = 0.01f;
        EXPECT_EQ(mesh->Pick(0.0f, 0.0f, depth, id, 0), 0);
        raster_test::GuardedTarget target(kPictureWidth, kPictureHeight);
        // Present frees the mesh, so it has to follow the last Pick.
        Present(target);
    }
}

TEST_F(WorldPrimitivePictureTest, AFarMeshOfFourLevelsAndAGroupOf300VerticesDrawInsideTheirBuffers)
{
    // One group of 300 vertices (its triangles reach the first 256) at four
    // levels of detail.
    fixtures::PolyMeshSpec spec;
    spec.Name = "Large";
    spec.Materials = {{"Rock", {"Rock"}, 0, 1.0f, 0.0f, ""}};
    spec.Levels = 4;
    fixtures::MeshSpriteSpec group;
    for (uint16_t i = 0; i < 300; ++i) {
        // The angle grows to about 6.28, one full turn, while the radius widens from 0.2 to 0.499
        // and the points rise to z = -0.299: a spiral.
        const float a = float(i) * 0.021f;
        spec.Points.push_back({std::cos(a) * (0.2f + 0.001f * float(i)), std::sin(a) * (0.2f + 0.001f * float(i)),
                               -0.001f * float(i)});
        // Each vertex uses the point of the same number. The two packed coordinates reach 29900
        // and 14950, so each fits its 16 bits without spilling into the other.
        group.Vertices.push_back({i, uint32_t(i * 100) | uint32_t(i * 50) << 16, {0.0f, 0.0f, -1.0f}});
    }
    const uint32_t perLevel[4] = {200, 100, 40, 3};
    for (uint32_t level = 0; level < 4; ++level) {
        group.LevelCounts.push_back(perLevel[level]);
        for (uint32_t t = 0; t < perLevel[level]; ++t) {
            // Corner indices are bytes, hence the wrap at 256. For t = 1 they are 7, 10 and 1,
            // since 257 wraps round.
            const uint8_t a = uint8_t((t * 7) % 256), b = uint8_t((t * 7 + 3) % 256), c = uint8_t((t * 7 + 250) % 256);
            group.Triangles.insert(group.Triangles.end(), {a, b, c});
        }
    }
    spec.Sprites = {group};
    // The centre is half way up the spiral. The farthest point is about 0.52 away, inside the
    // radius of 0.6.
    spec.Centre = {0.0f, 0.0f, -0.15f};
    spec.Radius = 0.6f;
    // AddMesh puts the bytes on the shelf before it registers the name, because the mesh cache
    // reads its files from there.
    const int32_t large = AddMesh("Large", fixtures::WritePolyMesh(spec));
    ASSERT_GE(large, 0);
    Matrix3 identity;
    identity.SetIdentity(1);
    // Near enough to straddle every edge (the clip test then makes room
    // for clip-made vertices mid-object), middling, and far.
    for (const float distance : {0.45f, 1.5f, 30.0f}) {
        SetView(ObliqueView(Vector3{0, 0, 0}, distance, 96.0f));
        raster_test::GuardedTarget target(kPictureWidth, kPictureHeight);
        auto* dynamic = Submit(NewWorldPrimitive<CEngineDynamicMesh>(Vector3{}, 0.0f, 0.0f, 0.3f, 1.0f, 1.0f, 1.0f,
                                                                     large, 1, 0u, 1.0f, kGrey, 0.0f, nullptr, nullptr),
                               Scene());
        // Only the distance of 30 demands a level, the last of the four. For the nearer two the
        // level is compared with itself, so any choice passes.
        EXPECT_EQ(dynamic->LodLevel, distance > 10.0f ? 3 : dynamic->LodLevel);
        auto* fixed = Submit(NewWorldPrimitive<CEngineStaticMesh>(Vector3{0.3f, 0.0f, 0.0f}, identity, large, 0u, kGrey,
                                                                  0.0f, nullptr),
                             Scene());
        ASSERT_EQ(fixed->Geometry.Groups.size(), 1u);
        // All 300 vertices are kept, including the 44 from 256 upwards that no triangle can name.
        EXPECT_EQ(fixed->Geometry.Groups[0].VertexCount, 300);
        const std::vector<BatchEntry> entries = Entries();
        ASSERT_EQ(entries.size(), 2u);
        // The vertex count does not follow the level of detail: even the level with three
        // triangles submits the full 300.
        for (const BatchEntry& entry : entries)
            EXPECT_EQ(entry.VertexCount, 300);
        Present(target);
        // No picture is compared here, so Snapshot does not run and the guard area has to be
        // checked directly.
        EXPECT_EQ(target.GuardDamage(), 0);
    }
}

} // namespace worldpictures_test
