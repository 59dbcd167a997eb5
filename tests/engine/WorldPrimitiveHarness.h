#pragma once
// A harness for the world primitives: the engine heap and a software
// texture system whose pictures are pattern images by name, the render
// queue and vertex pipeline on the software path, a mesh cache reading
// mesh files made by the mesh writer (the sample set's meshes and a few of
// the tests' own), a view record with its depth range, and a present into
// a guarded software target. Tests submit primitives directly with a
// scene context, as the tile walk does.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/EnginePrimitive.h"
#include "engine/MeshResource.h"
#include "engine/RenderQueue.h"
#include "engine/SoftwareRaster.h"
#include "engine/StaticGeometry.h"
#include "engine/VertexPipeline.h"
#include "engine/WorldPrimitives.h"
#include "fixtures/MeshWriter.h"
#include "tests/engine/GoldenPicture.h"
#include "tests/engine/RenderRecorder.h"
#include "tests/engine/SoftwareRasterSupport.h"
#include "tests/engine/TextureTestWorld.h"
#include "tools/SampleMeshes.h"

namespace worldharness {

inline std::map<std::string, std::vector<uint8_t>>*& MeshShelf()
{
    static std::map<std::string, std::vector<uint8_t>>* shelf = nullptr;
    return shelf;
}

inline const uint8_t* ShelfMeshFile(const char* name, size_t* size)
{
    *size = 0;
    auto* shelf = MeshShelf();
    if (!shelf)
        return nullptr;
    auto found = shelf->find(name);
    if (found == shelf->end())
        return nullptr;
    *size = found->second.size();
    return found->second.data();
}

// A view from eye looking along forward (unit), right-handed: x right, y
// down, z forward on the screen, the world's z pointing down.
inline ViewRecord LookView(const Vector3& eye, const Vector3& right, const Vector3& down, const Vector3& forward,
                           float scale, float width, float height)
{
    ViewRecord view;
    const float columns[3][3] = {{right.x, right.y, right.z}, {down.x, down.y, down.z}, {forward.x, forward.y, forward.z}};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            view.Orientation.m[3 * r + c] = columns[c][r];
    view.Eye = eye;
    view.ProjectionScale = scale;
    view.ViewportRight = width;
    view.ViewportBottom = height;
    view.Spare[0] = width / 2.0f;
    view.Spare[1] = height / 2.0f;
    view.ViewRange = 64.0f;
    return view;
}

// Looking down at 45 degrees towards +y, the target distance ahead.
inline ViewRecord ObliqueView(const Vector3& target, float distance, float scale, float width = 128.0f,
                              float height = 96.0f)
{
    const float s = 0.70710678f;
    const Vector3 forward{0.0f, s, s};
    const Vector3 eye{target.x, target.y - s * distance, target.z - s * distance};
    return LookView(eye, Vector3{-1.0f, 0.0f, 0.0f}, Vector3{0.0f, -s, s}, forward, scale, width, height);
}

// Straight down from height above the point.
inline ViewRecord TopView(const Vector3& target, float height, float scale, float width = 128.0f,
                          float screenHeight = 96.0f)
{
    return LookView(Vector3{target.x, target.y, target.z - height}, Vector3{1, 0, 0}, Vector3{0, 1, 0},
                    Vector3{0, 0, 1}, scale, width, screenHeight);
}

inline EngineLight MakeWorldLight(const Vector3& position, float radius, uint32_t flags, float r, float g, float b)
{
    EngineLight light;
    light.TypeFlags = flags;
    light.Position = position;
    light.Colour[0] = r;
    light.Colour[1] = g;
    light.Colour[2] = b;
    light.Radius = radius;
    light.RadiusSquared = radius * radius;
    light.InverseRadiusSquared = 1.0f / (radius * radius);
    light.BaseIntensity = light.Intensity = 1.0f;
    return light;
}

class WorldPrimitiveWorld : public texturetest::TextureWorld {
protected:
    void SetUp() override
    {
        TextureWorld::SetUp();
        for (const char* name : {"Spark", "Ground", "Rock", "Pattern64", "Layer", "Water", "Bump", "Environment",
                                 "Shadow", "Glow"})
            art.Sizes[name] = {64, 64};
        for (const char* name : {"Pattern32", "Floor", "Wall", "Dull"})
            art.Sizes[name] = {32, 32};
        Open(nullptr);
        ASSERT_FALSE(HasFatalFailure());
        EngineDeviceRecord record;
        record.EngineFlags = kEngineFlagSoftware;
        g_EngineFlags = record.EngineFlags;
        InitRenderQueue(record);
        InitVertexPipeline(record);
        InitBatchLists();
        ResetDepthBuckets();
        ResetVertexOutputIndices();
        SetDepthRange(1, 0.0f, 1.0f, 0.0f, 0.1f, false);
        SetDepthRange(0, 0.5f, 40.0f, 0.1f, 1.0f, true);
        g_CurrentDepthRange = 0;
        if (GetSoftwareDepthParity())
            ToggleSoftwareDepthParity();
        for (const tools::SampleMesh& mesh : tools::MakeSampleMeshes())
            meshFiles[mesh.name] = mesh.bytes;
        MeshShelf() = &meshFiles;
        SetMeshFileSource(ShelfMeshFile);
        InitMeshCache();
        GetWorldPrimitiveState() = WorldPrimitiveState{};
        SetShadowOperations(nullptr);
        SetView(rendertest::StandardView());
        StartFramePrimitives(640, 480);
        ClearPickCircles();
    }
    void TearDown() override
    {
        FreeFramePrimitives();
        GetFrameBatchEntries().Count = 0;
        ClearPickCircles();
        ReleaseMeshCache();
        SetMeshFileSource(nullptr);
        MeshShelf() = nullptr;
        ReleaseVertexPipeline();
        ReleaseRenderQueue();
        ReleaseBatchLists();
        SetSoftwareDrawTable(nullptr);
        SetShadowOperations(nullptr);
        GetWorldPrimitiveState() = WorldPrimitiveState{};
        GetEngineView() = EngineView{};
        g_EngineFlags = kEngineFlagSoftware;
        TextureWorld::TearDown();
    }

    // The frame's view: the engine view, the pipeline's transform and the
    // side planes.
    static void SetView(const ViewRecord& record, float subTurn = 0.0f)
    {
        EngineView& view = GetEngineView();
        view = EngineView{};
        view.View = record;
        view.CentreX = (record.ViewportLeft + record.ViewportRight) / 2.0f;
        view.CentreY = (record.ViewportTop + record.ViewportBottom) / 2.0f;
        view.View.Spare[0] = view.CentreX;
        view.View.Spare[1] = view.CentreY;
        view.SubTurnFraction = subTurn;
        SetViewTransform(view.View);
        SetViewSidePlanes(view);
        Set2DClipRect(record.ViewportLeft, record.ViewportRight, record.ViewportTop, record.ViewportBottom);
    }

    int32_t Mesh(const char* name) { return RegisterMeshResource(name, 1, 1, 0); }
    int32_t AddMesh(const std::string& name, std::vector<uint8_t> bytes)
    {
        meshFiles[name] = std::move(bytes);
        return Mesh(name.c_str());
    }

    // Submits and keeps the primitive until the frame's primitives go.
    template <class T>
    T* Submit(T* primitive, const CSceneContext& scene)
    {
        EXPECT_NE(primitive, nullptr);
        if (!primitive)
            return nullptr;
        PushFramePrimitive(primitive);
        primitive->Submit(scene);
        return primitive;
    }
    CSceneContext Scene(LightList* lights = nullptr)
    {
        CSceneContext scene;
        scene.Lights = lights;
        return scene;
    }

    static std::vector<BatchEntry> Entries()
    {
        const BatchEntryArray& array = GetFrameBatchEntries();
        return std::vector<BatchEntry>(array.Entries, array.Entries + array.Count);
    }

    // Draws the frame's entries into target and frees the frame.
    static void Present(raster_test::GuardedTarget& target)
    {
        target.Select();
        ResetDepthBuckets();
        ResetVertexOutputIndices();
        BuildRenderBatches();
        FlushRenderQueue();
        StartFramePrimitives(target.Width(), target.Height());
        ClearPickCircles();
    }

    static goldentest::Picture Snapshot(raster_test::GuardedTarget& target)
    {
        goldentest::Picture picture;
        picture.width = target.Width();
        picture.height = target.Height();
        for (int32_t y = 0; y < target.Height(); ++y)
            for (int32_t x = 0; x < target.Width(); ++x)
                picture.pixels.push_back(target.Pixel(x, y) | 0xFF000000u);
        EXPECT_EQ(target.GuardDamage(), 0);
        return picture;
    }

    std::map<std::string, std::vector<uint8_t>> meshFiles;
};

} // namespace worldharness
