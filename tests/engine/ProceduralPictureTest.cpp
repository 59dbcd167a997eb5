// The procedural thing meshes on the software path: a part of Sample1's
// ground seen from six tiles above, with the tile cursor's frame on one
// tile, a lightning bolt across it, the ice rings and the pulse pyramid,
// textured from the sample texture cache, at 640 x 480 with a fixed clock
// and generator seed, presented into the headless display's 16-bit screen
// and compared exactly with a committed picture
// (tests/engine/SoftwareRasterGolden/procedural_things.png, written afresh
// only when DEEPS_WRITE_GOLDEN names a folder). The meshes reach the frame
// through a recording primitive of the tests, one batch entry a mesh.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/EngineHeap.h"
#include "engine/EngineResources.h"
#include "engine/EngineTexture.h"
#include "engine/PCEngineInterface.h"
#include "engine/ProceduralThing.h"
#include "engine/SoftwareRaster.h"
#include "engine/VertexPipeline.h"
#include "fixtures/TempDir.h"
#include "fixtures/WorldDataWriter.h"
#include "library/Display.h"
#include "library/RuntimeRandom.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "library/gfx/Screen.h"
#include "platform/Display.h"
#include "tests/engine/GoldenPicture.h"
#include "tests/engine/RenderRecorder.h"
#include "tests/engine/SampleOverhead.h"
#include "tools/SampleLevel.h"
#include "tools/TextureCacheFolder.h"

namespace proceduralpicture {

constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;
constexpr int32_t kCursorTile = 12;

// The camera six tiles above tile (12, 12) looking straight down.
sampleoverhead::SampleOverheadView ProceduralView()
{
    return sampleoverhead::SampleOverheadView(
        kScreenWidth, kScreenHeight,
        CFixedVector{kCursorTile * 4096 + 2048, kCursorTile * 4096 + 2048, 6 * 4096}, 4096);
}

// The first level of a texture's chain, or the smallest of the first four.
CTextureLevel* TextureLevel(uint32_t handle, bool smallest)
{
    CEngineTexture* texture = GetEngineTexture(GetEngineTextureIndex(handle));
    if (!texture || texture->Slots.size() < 4)
        return nullptr;
    CTextureLevel* level = texture->Slots[0];
    for (size_t mip = 1; smallest && mip < 4 && texture->Slots[mip]; ++mip)
        level = texture->Slots[mip];
    return level;
}

// Each generated mesh becomes one mesh of the recording primitive and one
// batch entry with the level its texture id names.
class FrameSink : public ProceduralMeshSink {
public:
    FrameSink(rendertest::MeshPrimitive* primitive, std::map<uint16_t, CTextureLevel*> levels)
        : m_primitive(primitive), m_levels(std::move(levels))
    {
    }
    void AddMesh(const ProceduralMesh& mesh) override
    {
        rendertest::Mesh out;
        out.Space = (mesh.Flags & kProceduralViewSpace) ? rendertest::Mesh::View : rendertest::Mesh::World;
        for (const ProceduralVertex& vertex : mesh.Vertices) {
            out.Positions.push_back(mesh.Positions.at(vertex.Position));
            out.Colours.insert(out.Colours.end(),
                               {vertex.Red * 255.0f, vertex.Green * 255.0f, vertex.Blue * 255.0f});
            out.Coordinates.insert(out.Coordinates.end(), {vertex.U, vertex.V});
        }
        for (const ProceduralTriangle& triangle : mesh.Triangles)
            out.Triangles.insert(out.Triangles.end(), {triangle.Vertices[0], triangle.Vertices[1], triangle.Vertices[2]});
        if (mesh.Triangles.empty())
            return;
        m_primitive->Meshes.push_back(out);
        AppendBatchEntry(m_levels.at(mesh.Triangles[0].Texture), kRenderDepthTest | kRenderDepthWrite, m_primitive,
                         uint16_t(m_primitive->Meshes.size() - 1), uint16_t(mesh.Triangles.size()),
                         uint16_t(mesh.Vertices.size()), 0);
        ++meshes;
    }
    int32_t meshes = 0;

private:
    rendertest::MeshPrimitive* m_primitive;
    std::map<uint16_t, CTextureLevel*> m_levels;
};

Vector3 At(float x, float y, float z)
{
    Vector3 v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

TEST(ProceduralPictureTest, CursorLightningRingsAndPyramidOverTheSampleGround)
{
    const std::vector<std::string> terrains = sampleoverhead::SampleTerrainNames();
    ASSERT_EQ(terrains.size(), size_t(tools::kSampleLevelSize * tools::kSampleLevelSize));
    fixtures::TempDir install;
    std::string why;
    ASSERT_EQ(tools::WriteTextureCacheFolder(install.Path(), &why), 0) << why;

    CSettings& settings = GetSettings();
    CVideoSettings& video = settings.Video;
    const int32_t savedId = video.EngineId;
    const int32_t savedFilter = video.SoftwareFilter;
    char savedCache[sizeof settings.Paths.TextureCachePath];
    std::memcpy(savedCache, settings.Paths.TextureCachePath, sizeof savedCache);
    video.EngineId = kEngineSoftware3DMmx;
    video.SoftwareFilter = 0;
    std::snprintf(settings.Paths.TextureCachePath, sizeof settings.Paths.TextureCachePath, "%sVrnTextureCache",
                  install.Path().c_str());

    CDisplay& display = GetDisplay();
    ASSERT_EQ(display.Open(), 1);
    ASSERT_EQ(display.SetScreenMode({kScreenWidth, kScreenHeight, 16, 0, 0, 0}), 1);
    ReleaseEngineResources();
    GetProceduralThingState() = ProceduralThingState{};
    SeedRuntimeRandom(1);
    // The depth buffer's parity alternates frame by frame and decides which
    // of two surfaces at the same depth (the two windings of a two-sided
    // mesh) is drawn: start from the parity a fresh program has.
    if (GetSoftwareDepthParity() != 0)
        ToggleSoftwareDepthParity();
    goldentest::Picture shown;
    {
        sampleoverhead::SampleOverheadView view = ProceduralView();
        CPCEngineInterface engine;
        engine.WorldView = &view;
        ASSERT_EQ(engine.Attach(nullptr), 1);

        std::map<std::string, CTextureLevel*> ground;
        for (const std::string& name : terrains) {
            if (ground.count(name))
                continue;
            uint32_t handle = 0;
            ASSERT_EQ(engine.LoadResourceByName(name.c_str(), 1, 0, &handle, 1, 0), 1) << name;
            ground[name] = TextureLevel(handle, true);
            ASSERT_NE(ground[name], nullptr) << name;
        }
        std::map<uint16_t, CTextureLevel*> levels = {
            {1, TextureLevel(engine.TextureLightning, true)},
            {2, TextureLevel(engine.TextureCursor, true)},
            {3, TextureLevel(engine.TextureIceRing, true)},
            {4, TextureLevel(engine.TextureWhite, true)},
        };
        for (const auto& [id, level] : levels)
            ASSERT_NE(level, nullptr) << id;

        const RenderTime time{1, 0};
        ASSERT_EQ(engine.BeginFrame(), 1);
        ASSERT_EQ(engine.RenderFrame(&time), 1);
        // The world's depth range (1 to 65 tiles, hyperbolic) as the render
        // tests set it; the frame does not set it itself, and the buckets
        // that order the translucent triangles come from it.
        SetDepthRange(0, 1.0f, 65.0f, 0.1f, 1.0f, true);
        auto* primitive = new (EngineAlloc(sizeof(rendertest::MeshPrimitive))) rendertest::MeshPrimitive;
        PushFramePrimitive(primitive);
        FrameSink sink(primitive, levels);
        ProceduralContext context = MakeProceduralContext(engine, &sink);
        context.Textures.Lightning = 1;
        context.Textures.Cursor = 2;
        context.Textures.IceRing = 3;
        context.Textures.White = 4;
        context.NowMs = 5000;
        EXPECT_FLOAT_EQ(context.MaxBoltLength, MapDiagonal(tools::kSampleLevelSize, tools::kSampleLevelSize));

        ProceduralThingInput cursor;
        cursor.Kind = kProceduralCursor;
        cursor.Position = At(kCursorTile + 0.5f, kCursorTile + 0.5f, 0.0f);
        cursor.SideByte = 0x1F;
        GetProceduralThingState().CursorGlow = 0.75f;
        BuildProceduralThing(context, cursor);
        ProceduralThingInput rings;
        rings.Kind = kProceduralIceRing;
        rings.Position = At(10.5f, 13.5f, -0.2f);
        BuildProceduralThing(context, rings);
        ProceduralThingInput pyramid;
        pyramid.Kind = kProceduralPyramid;
        pyramid.Position = At(14.5f, 11.5f, 0.0f);
        pyramid.Texture = 4;
        GetProceduralThingState().PulseSize = 0.3f;
        BuildProceduralThing(context, pyramid);
        ProceduralThingInput bolt;
        bolt.Kind = kProceduralLightning;
        bolt.Position = At(9.5f, 10.0f, 0.0f);
        bolt.Lightning.HasEnd = true;
        bolt.Lightning.End = At(15.0f, 14.5f, -0.5f);
        BuildProceduralThing(context, bolt);
        EXPECT_GT(sink.meshes, 48 + 2 + 1 + 2);
        // The ground tiles the screen shows (12 x 9 tiles round the eye),
        // entered last: the frame draws its entries last first, so the
        // ground lies under the translucent meshes, which test depth but
        // do not write it.
        for (int32_t y = kCursorTile - 5; y <= kCursorTile + 5; ++y)
            for (int32_t x = kCursorTile - 6; x <= kCursorTile + 6; ++x) {
                rendertest::Mesh tile;
                const float left = float(x), top = float(y);
                tile.Positions = {{left, top, 0}, {left + 1, top, 0}, {left + 1, top + 1, 0}, {left, top + 1, 0}};
                tile.Triangles = {0, 1, 2, 0, 2, 3};
                tile.Coordinates = {0, 0, 1, 0, 1, 1, 0, 1};
                primitive->Meshes.push_back(tile);
                AppendBatchEntry(ground.at(terrains[size_t(y * tools::kSampleLevelSize + x)]),
                                 kRenderDepthTest | kRenderDepthWrite, primitive,
                                 uint16_t(primitive->Meshes.size() - 1), 2, 4, 0);
            }

        ASSERT_EQ(engine.Begin2D(), 1);
        ASSERT_EQ(engine.End2D(), 1);
        ASSERT_EQ(engine.EndFrame(), 1);
        ASSERT_EQ(display.SwapScreen(), 0);
        platform::PresentedFrame frame;
        ASSERT_TRUE(platform::GetPresentedFrame(GetScreenWindow(), frame));
        ASSERT_EQ(frame.width, kScreenWidth);
        ASSERT_EQ(frame.height, kScreenHeight);
        shown.width = frame.width;
        shown.height = frame.height;
        for (uint32_t pixel : frame.pixels)
            shown.pixels.push_back(pixel | 0xFF000000u);
        engine.Detach();
    }
    ReleaseEngineResources();
    display.Close();
    video.EngineId = savedId;
    video.SavedEngineId = savedId;
    video.SoftwareFilter = savedFilter;
    std::memcpy(settings.Paths.TextureCachePath, savedCache, sizeof savedCache);
    goldentest::ExpectGoldenPicture(goldentest::RasterGoldenFolder(), "SoftwareRasterGolden-failures", "procedural_things",
                                    shown);
}

} // namespace proceduralpicture
