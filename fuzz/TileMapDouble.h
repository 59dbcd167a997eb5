#pragma once
// A map of tiles for the bridge's tile builders without a level: a world
// that answers from its own grid of map elements, terrain table and room
// type table, and an engine that counts and checks what the builders hand
// it. Shared by fuzz_tile_pieces and bench_bridge_tiles.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "game/bridge/Bridge.h"
#include "game/bridge/BridgeMap.h"
#include "game/loop/GameManager.h"
#include "game/rooms/Room.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"

namespace tiledouble {

class TileMapWorld : public CWorld {
public:
    void Resize(int32_t w, int32_t h)
    {
        width = w;
        height = h;
        tiles.assign(size_t(w) * size_t(h), MapElement{});
        blocked.assign(size_t(w) * size_t(h), 0);
        timed.assign(size_t(w) * size_t(h), 0);
    }
    uint32_t GetMapWidth() override { return uint32_t(width); }
    uint32_t GetMapHeight() override { return uint32_t(height); }
    int32_t IsTileOnMap(int32_t x, int32_t y) override { return x >= 0 && y >= 0 && x < width && y < height; }
    MapElement* GetMapElement(int32_t x, int32_t y) override
    {
        return IsTileOnMap(x, y) ? &tiles[size_t(y) * size_t(width) + size_t(x)] : nullptr;
    }
    int32_t IsTileBlocked(int32_t x, int32_t y) override
    {
        return IsTileOnMap(x, y) ? blocked[size_t(y) * size_t(width) + size_t(x)] : 1;
    }
    TerrainDefinition* GetTerrainType(uint8_t id) override
    {
        auto found = terrains.find(id);
        return found == terrains.end() ? nullptr : &found->second;
    }
    RoomDefinition* GetRoomType(uint8_t id) override
    {
        auto found = roomTypes.find(id);
        return found == roomTypes.end() ? nullptr : &found->second;
    }
    int32_t GetWorldParameter(int32_t index) override { return 4000 + index; }
    int32_t* GetWorldParameterValue(int32_t* out) override
    {
        if (out)
            *out = 2048;
        return out;
    }
    int32_t GetWorldSetting(int32_t index) override { return 5000 + index; }
    int32_t IsInTimedArea(int32_t x, int32_t y) override
    {
        return IsTileOnMap(x, y) ? timed[size_t(y) * size_t(width) + size_t(x)] : 0;
    }

    int32_t width = 0;
    int32_t height = 0;
    std::vector<MapElement> tiles;
    std::vector<int32_t> blocked;
    std::vector<int32_t> timed;
    std::map<uint8_t, TerrainDefinition> terrains;
    std::map<uint8_t, RoomDefinition> roomTypes;
};

// Counts every submission and aborts on one no engine could take: a
// rotation or quarter outside 0..3, a kind outside 0..2, a tile other than
// the one being built.
class CountingEngine : public CEngineInterface {
public:
    int32_t CreateElementLight(int32_t x, int32_t y, CRenderInfo* thing, int32_t, uint32_t) override
    {
        return Take(x, y, thing != nullptr);
    }
    int32_t AnimateThingMesh(int32_t x, int32_t y, CRenderInfo* thing, uint32_t) override
    {
        return Take(x, y, thing != nullptr);
    }
    int32_t CreateThingLight(int32_t x, int32_t y, CRenderInfo* thing, int32_t) override
    {
        return Take(x, y, thing != nullptr);
    }
    int32_t AddThingToScene(int32_t x, int32_t y, CRenderInfo* thing) override { return Take(x, y, thing != nullptr); }
    int32_t CreateTileMesh(int32_t x, int32_t y, uint32_t, int32_t turn, int32_t quarter, uint32_t, uint32_t, int32_t,
                           float, int32_t kind) override
    {
        return Take(x, y, turn >= 0 && turn <= 3 && quarter >= 0 && quarter <= 3 && kind >= 0 && kind <= 2);
    }
    int32_t CreateTileMarker(int32_t x, int32_t y, uint32_t, int32_t turn, uint32_t, uint32_t, int32_t, float,
                             int32_t kind) override
    {
        return Take(x, y, turn >= 0 && turn <= 3 && kind >= 0 && kind <= 2);
    }
    int32_t BuildTileMeshA(int32_t x, int32_t y, const ResourceReference* resource, const void* heights, int32_t,
                           int32_t, uint32_t, uint32_t) override
    {
        return Take(x, y, resource != nullptr && heights != nullptr);
    }
    int32_t BuildTileMeshB(int32_t x, int32_t y, const ResourceReference* resource, uint32_t, uint32_t) override
    {
        return Take(x, y, resource != nullptr);
    }
    int32_t BuildTileMeshC(int32_t x, int32_t y, const ResourceReference* resource, uint32_t, uint32_t) override
    {
        return Take(x, y, resource != nullptr);
    }
    int32_t BuildTileHeightMesh(int32_t x, int32_t y, const ResourceReference* resource, uint32_t) override
    {
        return Take(x, y, resource != nullptr);
    }

    int32_t expectX = 0;
    int32_t expectY = 0;
    int64_t calls = 0;
    int32_t refuseEvery = 0;  // refuse every n-th submission (0: none)

private:
    int32_t Take(int32_t x, int32_t y, bool sound)
    {
        if (!sound || x != expectX || y != expectY)
            std::abort();
        ++calls;
        return refuseEvery > 0 && calls % refuseEvery == 0 ? 0 : 1;
    }
};

// A valid reference to a handle.
inline ResourceReference Reference(uint32_t handle)
{
    ResourceReference r;
    r.Kind = 1;
    r.Flags = 1;
    r.Handle = handle;
    return r;
}

// A terrain with every graphic the pieces read, handles id x 64 + slot.
inline void FillTerrainGraphics(TerrainDefinition& t)
{
    const uint32_t base = uint32_t(t.Id) * 64u;
    for (int32_t i = 0; i < 4; ++i)
        t.Resources[i] = Reference(base + uint32_t(i));
    for (int32_t i = 0; i < TerrainDefinition::kVariantCount; ++i)
        t.Variants[i] = Reference(base + 8u + uint32_t(i));
    t.Solid = Reference(base + 16u);
}

// A room type with every graphic the pieces read, handles 100000 + id x 128
// + slot.
inline void FillRoomGraphics(RoomDefinition& r)
{
    const uint32_t base = 100000u + uint32_t(r.TypeId) * 128u;
    for (int32_t i = 0; i < kRoomTilePieceCount; ++i) {
        r.TilePieces[i] = Reference(base + uint32_t(i));
        r.DestroyedPieces[i] = Reference(base + 32u + uint32_t(i));
    }
    for (int32_t i = 0; i < kRoomFurtherGraphicCount; ++i)
        r.FurtherGraphics[i] = Reference(base + 64u + uint32_t(i));
    r.MainGraphic = Reference(base + 70u);
    r.WaterPiece = Reference(base + 71u);
    r.WaterSurface = Reference(base + 72u);
}

// The bridge connected in front of the engine, over the world; the world's
// elements published as the open map's while it lives.
struct TileMapRig {
    TileMapRig()
    {
        manager.World = &world;
        bridge.GameManager = &manager;
        bridge.Connect(&engine);
    }
    ~TileMapRig()
    {
        bridge.Disconnect();
        bridge.GameManager = nullptr;
        OpenMapElements = nullptr;
        OpenMapWidth = 0;
    }
    TileMapRig(const TileMapRig&) = delete;
    TileMapRig& operator=(const TileMapRig&) = delete;

    void Resize(int32_t w, int32_t h)
    {
        world.Resize(w, h);
        bridge.CreateBridgeMap(w, h);
        OpenMapElements = world.tiles.data();
        OpenMapWidth = uint32_t(w);
    }

    TileMapWorld world;
    CGameManager manager;
    CountingEngine engine;
    CBridge bridge;
};

} // namespace tiledouble
