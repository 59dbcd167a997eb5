/*
 * Gives the tile-piece tests a real bridge wired to two doubles. The world double answers map
 * queries from plain tables that a test fills in, and the engine double turns the submission calls
 * it overrides into one ordered list. A test sets up terrains and tiles, asks the rig for the
 * pieces of one tile, then reads both the returned pieces and the recorded calls. The rig also
 * points the global map variables at the same tile storage and puts the old values back when it
 * goes, so it has to outlive whatever uses those globals.
 */
#pragma once
// A connected bridge over a small map of its own for the tile-piece tests:
// a world double that answers from a grid of map elements, a terrain table
// and a room type table, and an engine double that records every tile
// submission (and refuses from a chosen call on).
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/bridge/Bridge.h"
#include "game/bridge/BridgeMap.h"
#include "game/loop/GameManager.h"
#include "game/rooms/Room.h"
#include "game/support/TestWorld.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"

namespace tilerig {

// One submission the bridge made.
struct TileCall {
    // The engine methods fill this record by position, so moving a field here silently shifts the
    // values that the tile mesh and tile marker calls store. The string is the literal that Count
    // compares with, and a misspelt name simply counts 0.
    std::string Op;
    int32_t X = 0;
    int32_t Y = 0;
    uint32_t Mesh = 0;
    int32_t Turn = 0;
    // Stays at -1 for submissions that carry no quarter, which keeps them apart from quarter 0.
    int32_t Quarter = -1;
    uint32_t Colour = 0;
    uint32_t Flags = 0;
    float Phase = 0.0f;
    int32_t Kind = 0;
    // Not owned. Compare it by address, and only follow it while the caller's object still exists.
    const void* Subject = nullptr;   // render state or resource reference
    int32_t NoDraw = 0;
};

class TileEngine : public CEngineInterface {
public:
    int32_t CreateElementLight(int32_t x, int32_t y, CRenderInfo* thing, int32_t noDraw, uint32_t colour) override
    {
        TileCall c{"ElementLight", x, y};
        c.Subject = thing;
        c.NoDraw = noDraw;
        c.Colour = colour;
        return Take(c);
    }
    int32_t AnimateThingMesh(int32_t x, int32_t y, CRenderInfo* thing, uint32_t colour) override
    {
        TileCall c{"AnimateThing", x, y};
        c.Subject = thing;
        c.Colour = colour;
        return Take(c);
    }
    int32_t CreateThingLight(int32_t x, int32_t y, CRenderInfo* thing, int32_t noDraw) override
    {
        TileCall c{"ThingLight", x, y};
        c.Subject = thing;
        c.NoDraw = noDraw;
        return Take(c);
    }
    int32_t AddThingToScene(int32_t x, int32_t y, CRenderInfo* thing) override
    {
        TileCall c{"AddThing", x, y};
        c.Subject = thing;
        return Take(c);
    }
    int32_t CreateTileMesh(int32_t x, int32_t y, uint32_t mesh, int32_t turn, int32_t quarter, uint32_t colour,
                           uint32_t flags, int32_t, float phase, int32_t kind) override
    {
        return Take(TileCall{"TileMesh", x, y, mesh, turn, quarter, colour, flags, phase, kind});
    }
    int32_t CreateTileMarker(int32_t x, int32_t y, uint32_t mesh, int32_t turn, uint32_t colour, uint32_t flags,
                             int32_t, float phase, int32_t kind) override
    {
        return Take(TileCall{"TileMarker", x, y, mesh, turn, -1, colour, flags, phase, kind});
    }
    int32_t BuildTileMeshA(int32_t x, int32_t y, const ResourceReference* resource, const void* heights, int32_t,
                           int32_t, uint32_t colour, uint32_t flags) override
    {
        TileCall c{"MeshA", x, y};
        c.Subject = resource;
        c.Colour = colour;
        c.Flags = flags;
        // Copied by value, so a test can read the heights after the caller's record is gone. The
        // copy happens before Take, so a refused call updates it too, while a null pointer leaves
        // the record of an earlier call in place.
        if (heights)
            lastHeights = *static_cast<const TileHeightRecord*>(heights);
        return Take(c);
    }
    int32_t BuildTileMeshB(int32_t x, int32_t y, const ResourceReference* resource, uint32_t colour,
                           uint32_t flags) override
    {
        TileCall c{"MeshB", x, y};
        c.Subject = resource;
        c.Colour = colour;
        c.Flags = flags;
        return Take(c);
    }
    int32_t BuildTileMeshC(int32_t x, int32_t y, const ResourceReference* resource, uint32_t colour,
                           uint32_t flags) override
    {
        TileCall c{"MeshC", x, y};
        c.Subject = resource;
        c.Colour = colour;
        c.Flags = flags;
        return Take(c);
    }
    int32_t BuildTileHeightMesh(int32_t x, int32_t y, const ResourceReference* resource, uint32_t colour) override
    {
        TileCall c{"Ceiling", x, y};
        c.Subject = resource;
        c.Colour = colour;
        return Take(c);
    }

    int32_t Count(const std::string& op) const
    {
        int32_t n = 0;
        for (const TileCall& c : calls)
            n += c.Op == op ? 1 : 0;
        return n;
    }

    std::vector<TileCall> calls;
    // A negative value refuses nothing. With 2, calls 0 and 1 are recorded and answer 1, and call
    // 2 and later ones answer 0; with 0, the very first call is refused.
    int32_t refuseFrom = -1;  // the call index from which every submission is refused
    // Counts refused calls as well, so it can run ahead of the size of the list.
    int32_t attempts = 0;
    TileHeightRecord lastHeights;

private:
    int32_t Take(const TileCall& call)
    {
        // The index is taken before the refusal test, so a refused call still uses up a number and
        // the refusal lasts until refuseFrom is changed.
        const int32_t index = attempts++;
        if (refuseFrom >= 0 && index >= refuseFrom)
            return 0;
        calls.push_back(call);
        return 1;
    }
};

class TileWorld : public gametest::TestWorld {
public:
    TileWorld(int32_t width, int32_t height) : width(width), height(height), tiles(size_t(width * height)) {}

    uint32_t GetMapWidth() override { return uint32_t(width); }
    uint32_t GetMapHeight() override { return uint32_t(height); }
    int32_t IsTileOnMap(int32_t x, int32_t y) override { return x >= 0 && y >= 0 && x < width && y < height; }
    MapElement* GetMapElement(int32_t x, int32_t y) override
    {
        // Tiles lie row by row: on a map 8 wide, tile (3, 2) is element 2 * 8 + 3 = 19. Off the
        // map the answer is null.
        return IsTileOnMap(x, y) ? &tiles[size_t(y * width + x)] : nullptr;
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
    // An index outside the table reads as 0 instead of running past the array.
    int32_t GetWorldParameter(int32_t index) override { return index >= 0 && index < 16 ? parameters[index] : 0; }
    int32_t* GetWorldParameterValue(int32_t* out) override
    {
        if (out)
            *out = heroPhase;
        return out;
    }
    int32_t GetWorldSetting(int32_t index) override { return index >= 0 && index < 8 ? settings[index] : 0; }
    int32_t IsInTimedArea(int32_t x, int32_t y) override { return timed.count({x, y}) ? 1 : 0; }

    int32_t width;
    int32_t height;
    std::vector<MapElement> tiles;
    std::map<uint8_t, TerrainDefinition> terrains;
    std::map<uint8_t, RoomDefinition> roomTypes;
    int32_t parameters[16] = {};
    int32_t settings[8] = {};
    int32_t heroPhase = 0;
    std::set<std::pair<int32_t, int32_t>> timed;
};

// A valid reference to an engine handle.
inline ResourceReference Ref(uint32_t handle)
{
    ResourceReference r;
    r.Kind = 1;
    r.Flags = 1;
    r.Handle = handle;
    return r;
}

// Holds the bridge and everything it points at, and swaps the global map variables for its own
// during its lifetime.
struct Rig {
    explicit Rig(int32_t width = 8, int32_t height = 8) : world(width, height)
    {
        // The two player ids are saved although the constructor leaves them alone, so a test may
        // set them freely and the destructor still restores them.
        savedElements = OpenMapElements;
        savedWidth = OpenMapWidth;
        savedGood = GoodPlayerId;
        savedNeutral = NeutralPlayerId;
        // The globals and the world double share one storage, so a tile changed through At is seen
        // by code that reads either.
        OpenMapElements = world.tiles.data();
        OpenMapWidth = uint32_t(width);
        manager.World = &world;
        bridge.GameManager = &manager;
        bridge.Connect(&engine);
        bridge.CreateBridgeMap(width, height);
        bridge.Camera.Mode = 3;
    }
    ~Rig()
    {
        // The bridge lets go of the engine and manager while both still exist. The globals go back
        // last, before the tile storage they pointed to is freed.
        bridge.Disconnect();
        bridge.GameManager = nullptr;
        OpenMapElements = savedElements;
        OpenMapWidth = savedWidth;
        GoodPlayerId = savedGood;
        NeutralPlayerId = savedNeutral;
    }
    // A copy would leave the globals and the bridge's pointers aimed at the first rig's members.
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    MapElement& At(int32_t x, int32_t y) { return world.tiles[size_t(y * world.width + x)]; }
    // A terrain of the table with its id, flags and a first resource.
    TerrainDefinition& AddTerrain(uint8_t id, uint32_t flags, uint32_t firstHandle = 0)
    {
        // An id used before gets its entry changed in place. References handed out earlier stay
        // valid, because a std::map does not move its entries on insertion.
        TerrainDefinition& t = world.terrains[id];
        t.Id = id;
        t.Flags = flags;
        // Handle 0 means the default of 1000 + id, so terrain 5 gets 1005 and terrains are easy to
        // tell apart in the recorded calls.
        t.Resources[0] = Ref(firstHandle ? firstHandle : 1000u + id);
        return t;
    }
    // Every tile: the terrain, revealed.
    void Fill(uint8_t terrain, bool revealed = true)
    {
        // The whole owner word is overwritten, so give tiles an owner after this call, not before.
        for (MapElement& e : world.tiles) {
            e.TerrainType = terrain;
            e.OwnerWord = revealed ? kOwnerRevealed : 0;
        }
    }
    BridgeTilePieces Pieces(int32_t x, int32_t y)
    {
        BridgeTilePieces p;
        // A tile whose terrain id was not added passes a null terrain to the bridge.
        bridge.BuildTilePieces(x, y, world.GetTerrainType(At(x, y).TerrainType), p);
        return p;
    }

    TileWorld world;
    CGameManager manager;
    TileEngine engine;
    // Declared last so that it is destroyed first, while the world, manager and engine it points
    // to are still alive.
    CBridge bridge;
    MapElement* savedElements = nullptr;
    uint32_t savedWidth = 0;
    uint16_t savedGood = 0;
    uint16_t savedNeutral = 0;
};

} // namespace tilerig
