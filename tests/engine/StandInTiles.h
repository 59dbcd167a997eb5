/*
 * Turns a grid of terrain names into tile kinds, scatters a repeatable set of things over the open
 * tiles, and answers world queries and tile-build calls from that data. The constructor prepares
 * the data that needs no engine. Load must then run with an attached engine, because the build
 * methods use the mesh and texture numbers and the engine pointer it stores. BuildTileBlock adds
 * static primitives and lights, while BuildTileBlockFull adds what moves, taking its poses from
 * FrameNumber. Per-tile data shares the index y * Size + x. Two free functions make camera records
 * for a caller to store in Camera.
 */
#pragma once
// A stand-in for the bridge's tile building, for the engine's tests and
// benchmarks: Sample1's 32 x 32 tiles as the engine's world (camera,
// map, solid test) and as its tile builder. Solid tiles get a top and a
// wall on each side facing an open tile, open tiles a floor (and a ceiling
// when asked), water and lava tiles their moving surfaces, some floors a
// decoration (the sample prop through CreateTileMesh) and a static light;
// a fixed set of tiles carries sprites and animated meshes with thing
// lights. The camera is whatever the test puts in Camera. Everything is
// made from the sample data's meshes and texture cache, the same on every
// run.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "engine/EngineHeap.h"
#include "engine/EngineInterface.h"
#include "engine/EngineResources.h"
#include "engine/EngineTexture.h"
#include "engine/EngineWorldView.h"
#include "engine/PCEngineInterface.h"
#include "engine/StaticGeometry.h"
#include "engine/VisibleTiles.h"
#include "engine/WorldPrimitives.h"
#include "fixtures/WorldDataWriter.h"
#include "tools/SampleLevel.h"
#include "tools/SampleMeshes.h"
#include "tests/engine/SampleOverhead.h"

namespace standintiles {

// Stored as a byte in Kinds and cast back by Kind, so values must stay within 0 to 255.
enum TileKind : uint8_t { kOpen = 0, kSolid = 1, kWater = 2, kLava = 3 };

// Up is negative z here: tops of solid tiles sit at z = -2.5 and floors at 0.
inline constexpr float kWallHeight = 2.5f;  // tiles

// A view record for the camera: from eye (tiles) along forward, with
// right and down completing it; zoom 4096 x scale / 320.
inline EngineCameraView LookFrom(const Vector3& eye, const Vector3& right, const Vector3& down,
                                 const Vector3& forward, int32_t width, int32_t height, float viewRange,
                                 uint32_t flags)
{
    // Lengths become fixed point with 4096 to a tile. The zoom product is widened to 64 bits
    // before the division; a width of 800 gives 400 x 4096 / 320 = 5120, which converts back to a
    // scale of 400.
    EngineCameraView camera;
    camera.Mode = 3;
    camera.ViewRight = width;
    camera.ViewBottom = height;
    const float columns[3][3] = {{right.x, right.y, right.z}, {down.x, down.y, down.z},
                                 {forward.x, forward.y, forward.z}};
    // Each axis fills a matrix column, not a row: right goes to m[0], m[3] and m[6]. Swapping the
    // indexes would transpose the matrix and so invert the rotation.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            camera.Orientation.m[3 * r + c] = columns[c][r];
    // The height changes sign, since eye z is negative above the floor while Target counts
    // upwards. An eye at z = -1.5 gives 6144.
    camera.Target = CFixedVector{int32_t(std::lround(eye.x * 4096.0f)), int32_t(std::lround(eye.y * 4096.0f)),
                                 int32_t(std::lround(-eye.z * 4096.0f))};
    camera.Distance = 0;
    // Projection scale = zoom x 320 / 4096: half the width over a quarter
    // turn's field of view.
    camera.Zoom = int32_t(int64_t(width / 2) * 4096 / 320);
    // The cast truncates, unlike the rounding used for the eye position.
    camera.ViewRange = int32_t(viewRange * 4096.0f);
    camera.ViewFlags = flags;
    return camera;
}

// Looking along a compass heading (radians from +x towards +y), pitched
// down by pitch radians.
inline EngineCameraView HeadingView(const Vector3& eye, float heading, float pitch, int32_t width, int32_t height,
                                    float viewRange, uint32_t flags)
{
    // With heading 0 and pitch 0 this gives forward (1, 0, 0), right (0, 1, 0) and down (0, 0, 1).
    // A positive pitch raises forward.z, which tips the view towards the floor.
    const float ch = std::cos(heading), sh = std::sin(heading);
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    const Vector3 forward{ch * cp, sh * cp, sp};
    // Right has no z part, so the view never rolls. It is of unit length and perpendicular to
    // forward at any pitch, so the cross product below needs no normalising.
    const Vector3 right{-sh, ch, 0.0f};
    // down = forward x right, pointing towards +z (the floor) when level.
    const Vector3 down{forward.y * right.z - forward.z * right.y, forward.z * right.x - forward.x * right.z,
                       forward.x * right.y - forward.y * right.x};
    return LookFrom(eye, right, down, forward, width, height, viewRange, flags);
}

class StandInTileBuilder : public CBridgeInterface, public CEngineWorldView {
public:
    StandInTileBuilder()
    {
        // Size has to be set before the first call to Kind, which treats every tile as solid while
        // Size is 0.
        Size = tools::kSampleLevelSize;
        // Names are taken row by row, one per tile, so TerrainNames and Kinds stay parallel. A
        // name that matches none of the tests leaves the tile open.
        for (const std::string& name : sampleoverhead::SampleTerrainNames()) {
            TerrainNames.push_back(name);
            TileKind kind = kOpen;
            if (name == "Rock" || name == "Earth" || name == "Gold" || name == "Wall")
                kind = kSolid;
            else if (name == "Water")
                kind = kWater;
            else if (name == "Lava")
                kind = kLava;
            Kinds.push_back(kind);
        }
        for (const tools::SampleMesh& mesh : tools::MakeSampleMeshes())
            MeshFiles[mesh.name] = mesh.bytes;
        // The things: fixed open tiles, spread by a small generator.
        uint32_t seed = 12345;
        // Steps a 32-bit generator whose wrap-around is well defined for unsigned values, and
        // returns 0 to n - 1 from the upper 16 bits. The first draw from this seed is 54236 % n. n
        // must not be 0, which the check for an empty list below ensures.
        const auto next = [&seed](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        // The row-by-row order matters: draws are indexes into this list, so another order would
        // move the things.
        std::vector<std::pair<int32_t, int32_t>> open;
        for (int32_t y = 0; y < Size; ++y)
            for (int32_t x = 0; x < Size; ++x)
                if (Kind(x, y) == kOpen)
                    open.push_back({x, y});
        // Each thing takes three draws, for tile, X and Y. Adding, dropping or reordering a draw
        // shifts every later thing. A tile may be drawn more than once, so Things keeps a list for
        // each tile.
        for (int32_t i = 0; i < 130 && !open.empty(); ++i) {
            const auto& tile = open[next(uint32_t(open.size()))];
            Thing thing;
            // The offset within the tile runs from 0.2 to about 0.794, which keeps the thing's
            // centre away from the tile's edges.
            thing.X = float(tile.first) + 0.2f + 0.6f * float(next(100)) / 100.0f;
            thing.Y = float(tile.second) + 0.2f + 0.6f * float(next(100)) / 100.0f;
            thing.Animated = i >= 100;
            // Ids start at 1, leaving 0 to mean no thing. Indexes 100 to 129 become ids 101 to
            // 130, the range IsThingCreature tests.
            thing.Id = i + 1;
            // Ten things carry a light: indexes 102, 105 and so on up to 129.
            thing.Light = thing.Animated && i % 3 == 0;
            Things[tile.second * Size + tile.first].push_back(thing);
        }
    }

    // Loads what the tiles are made of through the attached engine.
    void Load(CPCEngineInterface& engine)
    {
        // The pointer is borrowed, so the engine must outlive the later build calls.
        Engine = &engine;
        const auto texture = [&](const char* name) {
            uint32_t handle = 0;
            engine.LoadResourceByName(name, 1, 0, &handle, 1, 0);
            return GetEngineTextureIndex(handle);
        };
        // The handle starts at 0, so a load that leaves it untouched becomes mesh index -1 after
        // the subtraction below, the same value the fields start with.
        const auto mesh = [&](const char* name) {
            uint32_t handle = 0;
            engine.LoadResourceByName(name, 6, 0, &handle, 1, 0);
            return handle;
        };
        // Many tiles share a name, so each distinct name is loaded once. Names without an image in
        // the texture store fall back to the floor texture.
        for (const std::string& name : TerrainNames)
            if (!TerrainTextures.count(name))
                TerrainTextures[name] = texture(TextureStoreHasImage(name.c_str()) ? name.c_str() : "Floor");
        WaterTexture = texture("Water");
        LavaTexture = texture("Lava");
        SpriteTexture = texture("SAMPLE_OBJECT_110");
        FloorMesh = int32_t(mesh("SampleFloor")) - 1;
        WallMesh = int32_t(mesh("SampleWall")) - 1;
        // Kept as a handle rather than an index, because CreateTileMesh is given the handle while
        // the primitives take handle - 1.
        PropHandle = mesh("SampleProp");
        WalkMesh = int32_t(mesh("SAMPLE_Worker_WALK")) - 1;
        IdleMesh = int32_t(mesh("SAMPLE_Brute_IDLE")) - 1;
    }

    // Off-map tiles count as solid, so solid tiles on the map's edge get no outward wall and
    // IsTileBlocked stops at the border. The range test must come before the index into Kinds.
    TileKind Kind(int32_t x, int32_t y) const
    {
        if (x < 0 || y < 0 || x >= Size || y >= Size)
            return kSolid;
        return TileKind(Kinds[size_t(y * Size + x)]);
    }

    // CEngineWorldView.
    bool GetCameraView(EngineCameraView& out) override
    {
        // The record is copied out even when HaveCamera is false; the return value tells whether
        // to use it.
        out = Camera;
        return HaveCamera;
    }
    int32_t GetMapWidth() override { return Size; }
    int32_t GetMapHeight() override { return Size; }
    bool IsTileOnMap(int32_t x, int32_t y) override { return x >= 0 && y >= 0 && x < Size && y < Size; }
    bool IsTileBlocked(int32_t x, int32_t y) override { return Kind(x, y) == kSolid; }
    bool GetTileFlags(int32_t x, int32_t y, uint8_t& flags, uint16_t& owner) override
    {
        // Both outputs are written for off-map tiles too, and only the result tells them apart.
        flags = 0x20;  // open for the wall lattice
        owner = 0;
        return IsTileOnMap(x, y);
    }
    uint16_t GetWorldLocalPlayerId() override { return uint16_t(tools::kSampleLocalPlayer); }
    int32_t IsTextWindowAllowed() override { return 0; }
    void GetMapPanelSize(int32_t& w, int32_t& h) override { w = h = 0; }
    uint32_t GetResourceHandle(const ResourceReference* resource) override
    {
        // Undoes Reference: address 0x10005 gives back texture index 5. Pointers not made by
        // Reference would yield meaningless numbers.
        return uint32_t(reinterpret_cast<uintptr_t>(resource) & 0xFFFF);
    }
    int32_t GetGlobalVariable(int32_t id) override { return id == 45 || id == 46 ? 600 : 0; }
    int32_t GetDecorationOverrideTexture(int32_t which) override { return which == 0 ? LavaTexture : WaterTexture; }

    // Things by id: the first hundred are sprites (objects), the rest
    // animated meshes (creatures of another player).
    bool IsThingAlive(uint16_t tag) override { return tag >= 1 && tag <= 130; }
    // The limits 100 and 130 repeat the constructor's split and loop count, and must change
    // together with them.
    bool IsThingCreature(uint16_t tag) override { return tag > 100 && tag <= 130; }
    bool IsThingObject(uint16_t tag) override { return tag >= 1 && tag <= 100; }
    int32_t GetPickedThingKind(uint16_t tag, int32_t) override { return IsThingCreature(tag) ? 3 : 0; }

    // CBridgeInterface.
    int32_t Connect(CEngineInterface*) override { return 1; }
    void Disconnect() override {}
    // Looks a mesh up by name with or without its extension, so "SampleWall.vmf" finds
    // "SampleWall". An unknown or null name gives a null result with size 0. The returned bytes
    // still belong to MeshFiles, so the caller must not free them, and they last only while that
    // entry is unchanged.
    const uint8_t* LoadMeshResource(const char* name, size_t* size) override
    {
        *size = 0;
        std::string key = name ? name : "";
        if (key.size() > 4 && key.compare(key.size() - 4, 4, ".vmf") == 0)
            key.resize(key.size() - 4);
        auto found = MeshFiles.find(key);
        if (found == MeshFiles.end())
            return nullptr;
        *size = found->second.size();
        return found->second.data();
    }
    QvSurface* LoadBitmapResource(const char*) override { return nullptr; }
    int32_t GetTileGeometry(int32_t x, int32_t y) override { return IsTileOnMap(x, y) ? 1 : 0; }
    const MapElement* GetMapTile(int32_t, int32_t) override { return nullptr; }
    uint16_t* GetBridgeCellAtPoint(const CFixedVector&) override { return nullptr; }
    uint16_t* GetBridgeCell(int32_t, int32_t) override { return nullptr; }
    void GetBridgeMapSize(int32_t* w, int32_t* h) override { *w = *h = Size; }
    int32_t FindNearestWorldPoint(int32_t, int32_t, int32_t* entry) override
    {
        *entry = 0;
        return 0;
    }

    int32_t BuildTileBlock(int32_t x, int32_t y, int32_t mode) override
    {
        if (!IsTileOnMap(x, y))
            return 0;
        // Counted after the map test, so calls for off-map tiles do not show in the total.
        ++StaticBuilds;
        const TileKind kind = Kind(x, y);
        const Vector3 tint = TerrainTint(x, y);
        // Picks a scattered but fixed set of open tiles. Tile (3, 2) gives 21 + 6 = 27, a multiple
        // of 9, so it gets a light, and its odd sum 5 makes that light flicker.
        if (kind == kOpen && (x * 7 + y * 3) % 9 == 0)
            AddStaticLight(MakeLight(Vector3{float(x) + 0.5f, float(y) + 0.5f, -1.5f}, 3.0f,
                                     kLightStaticOnly | kLightBaked | kLightMeshWhole | kLightMeshVertex |
                                         ((x + y) % 2 ? kLightFlicker : 0u),
                                     230.0f, 170.0f, 90.0f));
        // Any mode other than 0 stops here, so such a call adds the tile's light but no geometry.
        if (mode != 0)
            return 1;
        if (kind == kSolid) {
            Place(FloorMesh, Vector3{float(x), float(y), -kWallHeight}, 0, tint);
            // Walls go up only towards tiles that are not solid, water and lava included; faces
            // between two solid tiles are left out.
            if (Kind(x, y - 1) != kSolid)
                Place(WallMesh, Vector3{float(x), float(y), 0.0f}, 0, tint);
            // The anchor corner changes with the turn. Turn 2 sends +x to -x, so this wall starts
            // at (x + 1, y + 1) and runs back along the tile's far side.
            if (Kind(x, y + 1) != kSolid)
                Place(WallMesh, Vector3{float(x + 1), float(y + 1), 0.0f}, 2, tint);
            if (Kind(x - 1, y) != kSolid)
                Place(WallMesh, Vector3{float(x), float(y + 1), 0.0f}, 3, tint);
            if (Kind(x + 1, y) != kSolid)
                Place(WallMesh, Vector3{float(x + 1), float(y), 0.0f}, 1, tint);
            return 1;
        }
        // Water and lava tiles get this floor as well; their moving surfaces come separately from
        // BuildTileBlockFull.
        Place(FloorMesh, Vector3{float(x), float(y), 0.0f}, 0, tint);
        // Tile (2, 1) gives 10 + 11 = 21, a multiple of 7, so it gets a prop. The masks keep both
        // derived arguments within 0 to 3.
        if (kind == kOpen && (x * 5 + y * 11) % 7 == 0)
            Engine->CreateTileMesh(x, y, PropHandle, (x + y) & 3, (x * 3 + y) & 3, 0x00C0C0C0u, 0, 0, 0.0f,
                                   (x + y) % 5 == 0 ? 1 : 0);
        if (Ceilings && kind == kOpen)
            Engine->BuildTileHeightMesh(x, y, Reference(TerrainTextures["Rock"]), 0x00808080u);
        return 1;
    }

    int32_t BuildTileBlockFull(int32_t x, int32_t y, int32_t outside) override
    {
        if (!IsTileOnMap(x, y))
            return 0;
        // A tile without things or liquid still counts as a build and returns 1.
        ++DynamicBuilds;
        // Moving liquids are made again every frame.
        if (!outside && Kind(x, y) == kWater)
            Engine->BuildTileMeshB(x, y, Reference(WaterTexture), 0x00FFC0A0u, 0);
        else if (!outside && Kind(x, y) == kLava)
            Engine->BuildTileMeshC(x, y, Reference(LavaTexture), 0x0040A0FFu, 0);
        auto found = Things.find(y * Size + x);
        if (found == Things.end())
            return 1;
        const Vector3 grey{0.8f, 0.8f, 0.8f};
        for (const Thing& thing : found->second) {
            const Vector3 at{thing.X, thing.Y, 0.0f};
            if (thing.Light)
                AddThingLight(MakeLight(Vector3{thing.X, thing.Y, -1.0f}, 2.0f,
                                        kLightQueryDynamic | kLightMeshWhole | kLightEveryFrame | kLightMeshVertex,
                                        90.0f, 140.0f, 255.0f));
            // The light is added before this test, so a tile built with outside set still lights
            // its surroundings while its sprites and meshes are left out.
            if (outside)
                continue;
            if (!thing.Animated) {
                AddDynamicPrimitive(NewWorldPrimitive<CEngineSprite>(Vector3{thing.X, thing.Y, -0.4f}, 0.0f, 0.5f,
                                                                     0.8f, grey, SpriteTexture, 0.0f, 0.0f, 0.0f,
                                                                     0u, 1.0f));
                continue;
            }
            // The phase wraps within 0 to 1, one loop taking 20 frames, and the id staggers the
            // things. Frame 30 with id 103 gives 1.5 + 10.3 = 11.8, so a phase of about 0.8.
            const float phase = std::fmod(float(FrameNumber) * 0.05f + float(thing.Id) * 0.1f, 1.0f);
            const float angle = float(thing.Id) * 0.7f;
            AddDynamicPrimitive(NewWorldPrimitive<CEngineAnimMesh>(
                at, at, 0.0f, 0.0f, 0.0f, 0.0f, angle, angle, 0.5f, 0.5f, 0.5f, phase, phase,
                thing.Id % 2 ? WalkMesh : IdleMesh, thing.Id, 0u, 1.0f, grey, 0.0f, nullptr, nullptr));
        }
        return 1;
    }

    // X and Y are map positions in tiles, not offsets within the tile.
    struct Thing {
        float X = 0.0f;
        float Y = 0.0f;
        int32_t Id = 0;
        bool Animated = false;
        bool Light = false;
    };

    // Null until Load; not owned.
    CPCEngineInterface* Engine = nullptr;
    EngineCameraView Camera;
    bool HaveCamera = true;
    bool Ceilings = false;
    // Nothing in this class advances it, so the caller must do so for the animated meshes to move.
    int32_t FrameNumber = 0;
    int32_t Size = 0;
    std::vector<uint8_t> Kinds;
    std::vector<std::string> TerrainNames;
    std::map<std::string, std::vector<uint8_t>> MeshFiles;
    std::map<std::string, int32_t> TerrainTextures;
    // Keyed by y * Size + x; tiles without things have no entry.
    std::map<int32_t, std::vector<Thing>> Things;
    int32_t WaterTexture = 0;
    int32_t LavaTexture = 0;
    int32_t SpriteTexture = 0;
    int32_t FloorMesh = -1;
    int32_t WallMesh = -1;
    uint32_t PropHandle = 0;
    int32_t WalkMesh = -1;
    int32_t IdleMesh = -1;
    // Running totals that no method here resets; take the difference around a run to measure it.
    int64_t StaticBuilds = 0;
    int64_t DynamicBuilds = 0;

private:
    // Has no range check, so callers must first make sure the tile is on the map, as
    // BuildTileBlock does before asking for the tint.
    const std::string& Terrain(int32_t x, int32_t y) const { return TerrainNames[size_t(y * Size + x)]; }

    // The texture index rides in the reference's address (never read): the
    // stand-in world answers it back.
    static const ResourceReference* Reference(int32_t texture)
    {
        // The base keeps the pointer non-null even for texture 0, and the mask keeps the index
        // inside the 16 bits that GetResourceHandle reads back.
        return reinterpret_cast<const ResourceReference*>(uintptr_t(0x10000) + uintptr_t(texture & 0xFFFF));
    }

    Vector3 TerrainTint(int32_t x, int32_t y) const
    {
        const std::string& name = Terrain(x, y);
        if (name == "Rock")
            return Vector3{0.55f, 0.55f, 0.6f};
        if (name == "Earth")
            return Vector3{0.7f, 0.5f, 0.3f};
        if (name == "Gold")
            return Vector3{1.0f, 0.85f, 0.2f};
        if (name == "Wall")
            return Vector3{0.8f, 0.3f, 0.3f};
        return Vector3{0.75f, 0.75f, 0.7f};
    }

    // A mesh turned by quarter turns (a mesh point p lands at at + p x M,
    // turn 1 taking +x to +y) and stretched to the wall height.
    void Place(int32_t mesh, const Vector3& at, int32_t turn, const Vector3& tint)
    {
        Matrix3 rotation = TileQuarterTurn(turn);
        // Only the z scale is stretched, after the turn is made: a mesh point at z = -1 lands at
        // -2.5, level with the tops of solid tiles.
        rotation.m[8] *= kWallHeight;
        AddStaticPrimitive(NewWorldPrimitive<CEngineStaticMesh>(at, rotation, mesh, 0u, tint, 0.0f, nullptr));
    }

    // Builds the light in engine heap memory and returns null if the allocation fails. Fields not
    // set here keep the defaults of EngineLight.
    static EngineLight* MakeLight(const Vector3& at, float radius, uint32_t flags, float r, float g, float b)
    {
        void* memory = EngineAlloc(sizeof(EngineLight));
        if (!memory)
            return nullptr;
        auto* light = new (memory) EngineLight;
        light->TypeFlags = flags;
        light->Position = at;
        light->Colour[0] = r;
        light->Colour[1] = g;
        light->Colour[2] = b;
        light->Radius = radius;
        // The square and its inverse are stored with the radius and must agree with it: a radius
        // of 2 gives 4 and 0.25. The radius must not be 0, because of the division.
        light->RadiusSquared = radius * radius;
        light->InverseRadiusSquared = 1.0f / (radius * radius);
        light->BaseIntensity = light->Intensity = 1.0f;
        return light;
    }
};

} // namespace standintiles
