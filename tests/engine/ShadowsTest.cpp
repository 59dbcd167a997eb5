// Shadows: the anti-aliased coverage rasteriser, the 64 dynamic textures
// of a frame, the radius that follows the frame rate, the choice of the
// shadow lights and the light's shadow quad; pictures of a closed prop
// on a floor under one to three lights at each shadow level, and the
// sample prop's coverage images at fixed orientations, compared exactly with committed
// pictures (tests/engine/SoftwareRasterGolden, "shadow_*.png"; written
// afresh, not compared, only when DEEPS_WRITE_GOLDEN names a folder).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/EngineTexture.h"
#include "engine/Shadows.h"
#include "tests/engine/WorldPrimitiveHarness.h"

namespace shadows_test {

using namespace worldharness;

const Vector3 kShadowGrey{0.35f, 0.35f, 0.35f};

class ShadowsTest : public WorldPrimitiveWorld {
protected:
    void SetUp() override
    {
        WorldPrimitiveWorld::SetUp();
        GetShadowState() = ShadowState{};
    }
    void TearDown() override
    {
        GetShadowState() = ShadowState{};
        WorldPrimitiveWorld::TearDown();
    }
    static int32_t Texel(int32_t x, int32_t y) { return GetShadowState().Coverage[y * kShadowImageSide + x]; }
    static void ClearImage() { std::memset(GetShadowState().Coverage, 0, sizeof GetShadowState().Coverage); }
    // A rectangle of two triangles, both wound the drawn way (clockwise
    // on the image, y down).
    static void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        RasteriseShadowTriangle(left, top, right, top, left, bottom);
        RasteriseShadowTriangle(right, top, right, bottom, left, bottom);
    }
    static uint64_t LevelHash(int32_t texture)
    {
        const CEngineTexture* t = GetEngineTexture(texture);
        if (!t || t->Slots.empty() || !t->Slots[0] || !t->Slots[0]->Surface)
            return 0;
        CEngineSurfaceBase* surface = t->Slots[0]->Surface;
        const uint8_t* bytes = surface->Lock();
        uint64_t hash = 1469598103934665603ull;
        for (int32_t y = 0; y < surface->Height; ++y)
            for (int32_t x = 0; x < surface->Pitch; ++x)
                hash = (hash ^ bytes[y * surface->Pitch + x]) * 1099511628211ull;
        return hash;
    }
};

TEST_F(ShadowsTest, CoverageOfTrianglesAndRectangles)
{
    struct Case {
        const char* what;
        int32_t left, top, right, bottom;
        int32_t texelX, texelY, expected;
    } const cases[] = {
        {"a whole texel saturates", 8, 8, 16, 16, 1, 1, 255},
        {"half covered by a horizontal edge", 0, 0, 256, 4, 5, 0, 128},
        {"half covered by a vertical edge", 4, 0, 8, 8, 0, 0, 128},
        {"a span inside one texel", 18, 8, 21, 16, 2, 1, 96},
        {"one sub-row of one unit", 40, 40, 41, 41, 5, 5, 4},
        {"beside the rectangle", 8, 8, 16, 16, 2, 1, 0},
    };
    for (const Case& c : cases) {
        ClearImage();
        Rectangle(c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(Texel(c.texelX, c.texelY), c.expected) << c.what;
    }
    // Wound the other way (seen from below), or with no area: nothing.
    ClearImage();
    RasteriseShadowTriangle(8, 8, 8, 16, 16, 8);
    RasteriseShadowTriangle(8, 8, 16, 16, 24, 24);
    RasteriseShadowTriangle(8, 8, 8, 8, 8, 8);
    for (uint8_t texel : GetShadowState().Coverage)
        EXPECT_EQ(texel, 0);
    // Two triangles sharing an edge add up to exactly one full texel row.
    ClearImage();
    Rectangle(0, 0, 256, 8);
    for (int32_t x = 0; x < kShadowImageSide; ++x) {
        EXPECT_EQ(Texel(x, 0), 255);
        EXPECT_EQ(Texel(x, 1), 0);
    }
}

TEST_F(ShadowsTest, TrianglesOutsideTheImageAreClippedToIt)
{
    ShadowState& s = GetShadowState();
    const ShadowState before = s;
    ClearImage();
    // The whole image and far beyond it: every texel full, nothing else.
    Rectangle(-100000, -5000, 3000000, 90000);
    for (uint8_t texel : s.Coverage)
        EXPECT_EQ(texel, 255);
    std::mt19937 random(73);
    std::uniform_int_distribution<int32_t> coordinate(-700, 1000);
    std::uniform_int_distribution<int32_t> wild(INT32_MIN, INT32_MAX);
    for (int32_t i = 0; i < 20000; ++i) {
        if (i % 97 == 0)
            ClearImage();
        if (i % 5 == 0)
            RasteriseShadowTriangle(wild(random), wild(random), wild(random), wild(random), wild(random), wild(random));
        else
            RasteriseShadowTriangle(coordinate(random), coordinate(random), coordinate(random), coordinate(random),
                                    coordinate(random), coordinate(random));
    }
    // What lies around the image in the state is untouched.
    EXPECT_EQ(s.DynamicCounter, before.DynamicCounter);
    EXPECT_EQ(s.Target, before.Target);
    EXPECT_EQ(s.Radius, before.Radius);
    EXPECT_EQ(s.RadiusSquared, before.RadiusSquared);
    EXPECT_EQ(s.PageView, before.PageView);
}

TEST_F(ShadowsTest, SixtyFourDynamicShadowsEachHaveTheirOwnTextureAndLaterOnesShareTheLast)
{
    MakeDynamicShadowTextures();
    ShadowState& s = GetShadowState();
    std::set<int32_t> made(s.DynamicTextures, s.DynamicTextures + kDynamicShadowTextures);
    EXPECT_EQ(made.size(), size_t(kDynamicShadowTextures));
    EXPECT_EQ(made.count(-1), 0u);
    for (int32_t i = 0; i < kDynamicShadowTextures; ++i) {
        const CEngineTexture* texture = GetEngineTexture(s.DynamicTextures[i]);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->RequestFlags, 0x81u);
        EXPECT_EQ(texture->Slots[0]->Width, kShadowImageSide);
        EXPECT_EQ(texture->Slots[0]->Height, kShadowImageSide);
    }
    EXPECT_EQ(MakeShadowTexture("DYNAMIC", 5), s.DynamicTextures[5]);
    // Each shadow covers one more sub-row than the one before: 64
    // different pictures.
    std::vector<uint64_t> hashes;
    for (int32_t i = 0; i < 70; ++i) {
        const int32_t target = BeginDynamicShadow();
        EXPECT_EQ(target, s.DynamicTextures[std::min(i, kDynamicShadowTextures - 1)]) << i;
        Rectangle(0, 0, 256, i + 1);
        EndShadow();
        if (i == kDynamicShadowTextures - 1)
            for (int32_t k = 0; k < kDynamicShadowTextures; ++k)
                hashes.push_back(LevelHash(s.DynamicTextures[k]));
    }
    EXPECT_EQ(std::set<uint64_t>(hashes.begin(), hashes.end()).size(), size_t(kDynamicShadowTextures));
    for (int32_t k = 0; k + 1 < kDynamicShadowTextures; ++k)
        EXPECT_EQ(LevelHash(s.DynamicTextures[k]), hashes[size_t(k)]) << k;
    EXPECT_NE(LevelHash(s.DynamicTextures[63]), hashes[63]);
    // The next frame starts again from texture 0.
    ResetDynamicShadowCounter();
    EXPECT_EQ(BeginDynamicShadow(), s.DynamicTextures[0]);
    // Device set-up installed the shadows for the meshes.
    EXPECT_EQ(GetShadowOperations().BeginDynamicShadow, &BeginDynamicShadow);
}

TEST_F(ShadowsTest, TheAlternativeBlendAsksForDarkeningTexturesAndUploadsGrey)
{
    g_EngineFlags = kEngineFlagSoftware | kEngineFlagAlternativeBlend;
    const int32_t named = MakeShadowTexture("Prop", 0);
    ASSERT_NE(GetEngineTexture(named), nullptr);
    EXPECT_EQ(GetEngineTexture(named)->RequestFlags, 0x480u);
    EXPECT_EQ(MakeShadowTexture("Prop", 0), named);
    EXPECT_NE(MakeShadowTexture("Prop", 1), named);
    BeginShadow(named);
    Rectangle(0, 0, 256, 4);
    EndShadow();
    const uint64_t grey = LevelHash(named);
    g_EngineFlags = kEngineFlagSoftware;
    GetShadowState().PageView = true;
    BeginShadow(named);
    Rectangle(0, 0, 256, 4);
    EndShadow();
    EXPECT_EQ(LevelHash(named), grey) << "the page view uploads the same grey picture";
    GetShadowState().PageView = false;
    BeginShadow(named);
    Rectangle(0, 0, 256, 4);
    EndShadow();
    EXPECT_NE(LevelHash(named), grey) << "coverage as alpha only";
    // No target: nothing is uploaded and nothing breaks.
    BeginShadow(-1);
    EndShadow();
}

TEST_F(ShadowsTest, TheRadiusFollowsTheFrameRate)
{
    ShadowState& s = GetShadowState();
    for (int32_t frame = 0; frame < 100; ++frame)
        AdaptShadowRadius(20);
    EXPECT_FLOAT_EQ(s.Radius, 2.5f) << "20 frames a second keep it";
    AdaptShadowRadius(10);
    EXPECT_NEAR(s.Radius, 2.4f, 1e-5f);
    for (int32_t frame = 1; frame < 19; ++frame)
        AdaptShadowRadius(10);
    EXPECT_NEAR(s.Radius, 0.6f, 1e-4f);
    for (int32_t frame = 0; frame < 50; ++frame)
        AdaptShadowRadius(10);
    EXPECT_NEAR(s.Radius, 0.5f, 0.11f) << "10 frames a second settle about 0.5";
    EXPECT_NEAR(s.RadiusSquared, s.Radius * s.Radius, 1e-6f);
    for (int32_t frame = 0; frame < 50; ++frame)
        AdaptShadowRadius(0);
    EXPECT_EQ(s.Radius, 0.0f);
    for (int32_t frame = 0; frame < 100; ++frame)
        AdaptShadowRadius(200);
    EXPECT_EQ(s.Radius, 2.5f);
    EXPECT_EQ(s.RadiusSquared, 6.25f);
}

TEST_F(ShadowsTest, TheNearestShadowLightsAreChosen)
{
    // Five shadow lights within the radius at distances 2.0, 0.5, 1.5,
    // 1.0 and 2.2, a light that casts none nearest of all, and one
    // outside the radius.
    EngineLight store[7] = {
        MakeWorldLight({2.0f, 0, 0}, 4.0f, 0x10, 1, 1, 1), MakeWorldLight({0, 0.5f, 0}, 4.0f, 0x10, 1, 1, 1),
        MakeWorldLight({0, 0, 1.5f}, 4.0f, 0x14, 1, 1, 1), MakeWorldLight({-1.0f, 0, 0}, 4.0f, 0x10, 1, 1, 1),
        MakeWorldLight({0, -2.2f, 0}, 4.0f, 0x10, 1, 1, 1), MakeWorldLight({0.1f, 0, 0}, 4.0f, 0x4, 1, 1, 1),
        MakeWorldLight({3.0f, 0, 0}, 4.0f, 0x10, 1, 1, 1)};
    LightList lights;
    lights.StaticCount = 2;
    lights.DynamicCount = 5;
    for (int32_t i = 0; i < 7; ++i)
        lights.Lights[i] = &store[i];
    struct Case {
        uint8_t max;
        float radius;
        std::vector<uint8_t> chosen;
        float distance;
    } const cases[] = {
        {2, 2.5f, {1, 3}, 1.5f},          // the third nearest's distance, not its square
        {4, 2.5f, {1, 3, 2, 0}, 2.2f},
        {5, 2.5f, {0, 1, 2, 3, 4}, 2.5f}, // all in list order, the radius
        {6, 2.5f, {0, 1, 2, 3, 4}, 2.5f},
        {1, 1.2f, {1}, 1.0f},             // two within a smaller radius, room for one
        {0, 2.5f, {}, -1.0f},
        {3, 0.0f, {}, -1.0f},
    };
    for (const Case& c : cases) {
        GetShadowState().Radius = c.radius;
        GetShadowState().RadiusSquared = c.radius * c.radius;
        ShadowSelection selection;
        selection.MaxLights = c.max;
        selection.Distance = -1.0f;
        SelectShadowLights(selection, lights, 0, 0, 0);
        std::vector<uint8_t> chosen(selection.Lights, selection.Lights + selection.Count);
        EXPECT_NEAR(selection.Distance, c.distance, 1e-5f) << int(c.max);
        EXPECT_EQ(chosen, c.chosen) << int(c.max) << " " << c.radius;
    }
}

// A primitive whose one entry is a light's shadow quad.
class ShadowQuadProbe : public CEngineDynamicPrimitive {
public:
    void Submit(const CSceneContext&) override
    {
        CEngineTexture* t = GetEngineTexture(Texture);
        AppendBatchEntry(GetTexturePhaseLevel(t, 0.0f, 0), t ? t->RenderBits : 0u, this, 0, 2, 4, 0);
    }
    void Draw(uint16_t, BatchEntry* entry) override
    {
        DrawLightShadow(entry, LightX, LightY, Angle, Object, Size, Ground, Range);
    }
    int32_t Texture = -1;
    float LightX = 0.0f, LightY = 0.0f, Angle = 0.0f, Size = 0.0f, Ground = 0.0f, Range = 0.0f;
    Vector3 Object;
};

TEST_F(ShadowsTest, TheLightShadowQuad)
{
    // The quad's geometry, seen through an opaque texture.
    const int32_t texture = FileTexture("Floor", kTextureRequestUnlit);
    SetView(TopView(Vector3{0, 0, 0}, 4.0f, 96.0f));
    struct Case {
        const char* what;
        int32_t level;
        float lightX, lightY, size, range;
        bool drawn;
    } const cases[] = {
        {"a light beside", 2, -1.0f, 0.0f, 0.5f, 2.5f, true},
        {"a light beside, level 3", 3, -1.0f, 0.0f, 0.5f, 2.5f, true},
        {"farther than the range", 2, -3.0f, 0.0f, 0.5f, 2.5f, false},
        {"straight above", 2, 0.0f, 0.0f, 0.5f, 2.5f, false},
        {"straight above, level 3", 3, 0.0f, 0.0f, 0.5f, 2.5f, true},
        {"no size", 2, -1.0f, 0.0f, 0.0f, 2.5f, false},
        {"no range", 3, -1.0f, 0.0f, 0.5f, 0.0f, false},
    };
    for (const Case& c : cases) {
        GetWorldPrimitiveState().ShadowLevel = c.level;
        auto* probe = NewWorldPrimitive<ShadowQuadProbe>();
        probe->Texture = texture;
        probe->LightX = c.lightX;
        probe->LightY = c.lightY;
        probe->Angle = std::hypot(c.lightX, c.lightY) * 3.1415927f * 0.25f * 1.5f / 2.5f;
        probe->Object = Vector3{0.0f, 0.0f, -0.5f};
        probe->Size = c.size;
        probe->Ground = 0.0f;
        probe->Range = c.range;
        Submit(probe, Scene());
        raster_test::GuardedTarget target(128, 96);
        Present(target);
        int32_t lit = 0;
        for (int32_t y = 0; y < target.Height(); ++y)
            for (int32_t x = 0; x < target.Width(); ++x)
                lit += (target.Pixel(x, y) & 0xFFFFFFu) != 0;
        EXPECT_EQ(lit > 0, c.drawn) << c.what;
        EXPECT_EQ(target.GuardDamage(), 0);
    }
}

// A closed box standing on the floor (0.5 tiles a side, from 0.25 to 0.75
// in x and y, 0.5 high): rock on top, the pattern on its four sides. Each
// face is wound to be seen from outside, so that the coverage rasteriser,
// which adds only the faces that look at it, sees the box's outline from
// any side. The sample prop is open (its top and one side only): seen from
// behind, as the side view of the texture kept with a mesh sees it, it
// covers nothing.
std::vector<uint8_t> ClosedBoxMesh()
{
    fixtures::PolyMeshSpec m;
    m.Name = "ShadowBox";
    m.Materials = {fixtures::MeshMaterialSpec{"Rock", {"Rock"}, 0, 1.0f, 0.0f, ""},
                   fixtures::MeshMaterialSpec{"Pattern64", {"Pattern64"}, 0, 1.0f, 0.0f, ""}};
    const float h = -0.5f;  // engine z points down: the top is at -0.5
    m.Points = {{0.25f, 0.25f, h}, {0.75f, 0.25f, h}, {0.75f, 0.75f, h}, {0.25f, 0.75f, h},
                {0.25f, 0.25f, 0}, {0.75f, 0.25f, 0}, {0.75f, 0.75f, 0}, {0.25f, 0.75f, 0}};
    struct Face {
        uint16_t points[4];
        uint32_t material;
        std::array<float, 3> normal;
    } const faces[] = {
        {{0, 1, 2, 3}, 0, {0, 0, -1}},  // top
        {{4, 5, 1, 0}, 1, {0, -1, 0}},  // y = 0.25
        {{6, 7, 3, 2}, 1, {0, 1, 0}},   // y = 0.75
        {{7, 4, 0, 3}, 1, {-1, 0, 0}},  // x = 0.25
        {{5, 6, 2, 1}, 1, {1, 0, 0}},   // x = 0.75
    };
    const uint32_t uv[4] = {0u, 32768u, 32768u | (32768u << 16), 32768u << 16};
    for (const Face& face : faces) {
        fixtures::MeshSpriteSpec sprite;
        sprite.Material = face.material;
        for (int32_t i = 0; i < 4; ++i)
            sprite.Vertices.push_back(fixtures::MeshVertexSpec{face.points[i], uv[i], face.normal});
        sprite.LevelCounts = {2};
        sprite.Triangles = {0, 1, 2, 0, 2, 3};
        m.Sprites.push_back(sprite);
    }
    m.Centre = {0.5f, 0.5f, -0.25f};
    m.Radius = 0.5f;
    return fixtures::WritePolyMesh(m);
}

class ShadowPictureTest : public ShadowsTest {
protected:
    void ExpectPicture(const std::string& name, raster_test::GuardedTarget& target)
    {
        goldentest::ExpectGoldenPicture(goldentest::RasterGoldenFolder(), "SoftwareRasterGolden-failures", name,
                                        Snapshot(target));
    }
};

TEST_F(ShadowPictureTest, AClosedPropUnderOneToThreeLightsAtEachShadowLevel)
{
    MakeDynamicShadowTextures();
    const int32_t prop = AddMesh("ShadowBox", ClosedBoxMesh());
    EngineLight store[3] = {MakeWorldLight(Vector3{1.2f, 0.4f, -1.2f}, 3.0f, 0x14, 200, 180, 150),
                            MakeWorldLight(Vector3{-1.1f, 0.7f, -1.0f}, 3.0f, 0x14, 90, 120, 200),
                            MakeWorldLight(Vector3{0.2f, -1.4f, -1.1f}, 3.0f, 0x14, 150, 150, 150)};
    const MeshShadowArgument shadow{-0.01f, 3};
    goldentest::Picture plain;
    for (int32_t level = 0; level <= 3; ++level) {
        for (int32_t count = 1; count <= 3; ++count) {
            GetWorldPrimitiveState() = WorldPrimitiveState{};
            GetWorldPrimitiveState().ShadowLevel = level;
            GetWorldPrimitiveState().AmbientLight[0] = GetWorldPrimitiveState().AmbientLight[1] =
                GetWorldPrimitiveState().AmbientLight[2] = 40.0f;
            ResetDynamicShadowCounter();
            LightList lights;
            lights.DynamicCount = count;
            for (int32_t i = 0; i < count; ++i)
                lights.Lights[i] = &store[i];
            SetView(ObliqueView(Vector3{0, 0, -0.25f}, 3.2f, 96.0f));
            raster_test::GuardedTarget target(128, 96);
            Submit(NewWorldPrimitive<CEngineQuadPlane>(Vector3{0, 0, 0}, 0.0f, 2.5f, Vector3{0.5f, 0.5f, 0.5f},
                                                       FileTexture("Floor"), 0.0f, kPrimitiveUnlit, 1.0f),
                   Scene());
            Submit(NewWorldPrimitive<CEngineDynamicMesh>(Vector3{-0.5f, -0.5f, 0.0f}, 0.0f, 0.0f, 0.3f, 1.0f, 1.0f,
                                                         1.0f, prop, 0, 0u, 1.0f, kShadowGrey, 0.0f, &shadow,
                                                         nullptr),
                   Scene(&lights));
            Present(target);
            EXPECT_EQ(target.GuardDamage(), 0);
            const goldentest::Picture picture = Snapshot(target);
            if (level == 0) {
                plain = picture;
                ExpectPicture("shadow_prop_level0", target);
                break;
            }
            // Every level casts a shadow (the texture kept with the mesh at
            // levels 1 and 2, one per light at 3): pixels of the floor turn
            // darker, and none turns lighter.
            int32_t shaded = 0;
            int32_t lighter = 0;
            for (size_t i = 0; i < picture.pixels.size(); ++i) {
                const uint32_t now = picture.pixels[i];
                const uint32_t before = plain.pixels[i];
                if (now == before)
                    continue;
                ++shaded;
                for (int shift = 0; shift < 24; shift += 8)
                    lighter += ((now >> shift) & 0xFFu) > ((before >> shift) & 0xFFu);
            }
            EXPECT_GT(shaded, 0) << "level " << level << ", " << count << " lights";
            EXPECT_EQ(lighter, 0) << "level " << level << ", " << count << " lights";
            ExpectPicture("shadow_prop_level" + std::to_string(level) + "_lights" + std::to_string(count), target);
        }
    }
}

TEST_F(ShadowPictureTest, CoverageImagesOfThePropAtFixedOrientations)
{
    MakeDynamicShadowTextures();
    const int32_t prop = Mesh("SampleProp");
    EngineLight light = MakeWorldLight(Vector3{1.5f, 0.5f, -1.0f}, 3.0f, 0x10, 100, 100, 100);
    LightList lights;
    lights.DynamicCount = 1;
    lights.Lights[0] = &light;
    const MeshShadowArgument shadow{-0.01f, 1};
    GetWorldPrimitiveState().ShadowLevel = 3;
    SetView(ObliqueView(Vector3{0, 0, -0.25f}, 3.2f, 96.0f));
    const float turns[4] = {0.0f, 0.5f, 1.2f, 2.4f};
    goldentest::Picture sheet;
    sheet.width = 4 * kShadowImageSide;
    sheet.height = kShadowImageSide;
    sheet.pixels.assign(size_t(sheet.width * sheet.height), 0xFF000000u);
    for (int32_t i = 0; i < 4; ++i) {
        ResetDynamicShadowCounter();
        // Turned about its bound centre, which stays in the light.
        const Vector3 centre{0.0f, 0.0f, -0.25f};
        const Vector3 local{0.5f, 0.5f, -0.25f};
        const CEngineDynamicMesh turned(Vector3{}, 0.0f, 0.0f, turns[i], 1.0f, 1.0f, 1.0f, prop, 0, 0u, 1.0f,
                                        kShadowGrey, 0.0f, nullptr, nullptr);
        Vector3 offset;
        turned.Orientation.TransformTransposed(local, offset);
        const Vector3 position{centre.x - offset.x, centre.y - offset.y, centre.z - offset.z};
        Submit(NewWorldPrimitive<CEngineDynamicMesh>(position, 0.0f, 0.0f, turns[i], 1.0f, 1.0f, 1.0f, prop, 0, 0u,
                                                     1.0f, kShadowGrey, 0.0f, &shadow, nullptr),
               Scene(&lights));
        // The last shadow rendered is this mesh's, still in the image.
        EXPECT_EQ(GetShadowState().DynamicCounter, 1) << i;
        int32_t covered = 0;
        for (int32_t y = 0; y < kShadowImageSide; ++y)
            for (int32_t x = 0; x < kShadowImageSide; ++x) {
                const uint32_t c = Texel(x, y);
                covered += c != 0;
                sheet.pixels[size_t(y * sheet.width + i * kShadowImageSide + x)] =
                    0xFF000000u | (c << 16) | (c << 8) | c;
            }
        EXPECT_GT(covered, 0) << i;
        GetFrameBatchEntries().Count = 0;
    }
    goldentest::ExpectGoldenPicture(goldentest::RasterGoldenFolder(), "SoftwareRasterGolden-failures",
                                    "shadow_prop_coverage", sheet);
}

} // namespace shadows_test
