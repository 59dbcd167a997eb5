// The bridge's tile pieces over a 16 x 16 map taken from the input (bytes
// past the input's end read as 0):
// - 2 bytes: the camera mode; switches (bit 0 translucent water, bit 1 the
//   blink state, bit 2 the hero is player tag 1, bit 3 every tile highlighted,
//   bits 4-7 the engine refuses every n-th submission);
// - 6 terrains of 16 bytes: id, flags (32-bit), draw flags (16-bit), variant
//   count, full health (16-bit), wave byte, colour (3), 2 spare;
// - 3 rooms of 10 bytes: room type id, shape kind, type flag byte,
//   orientation, wall alignment x and y (signed), destroyed, first tile x,
//   y, a type-specific value;
// - 256 tiles of 8 bytes: terrain id, owner word (16-bit), flag byte, part
//   byte, health (16-bit), extra (bits 0-1 room 1..3, bit 2 door cell, bit 3
//   tile mark, bit 4 blocked, bit 5 timed area, bit 6 room surface).
// Then every tile is described and built in both passes of both builders.
// The pieces stay within their lists, every submission names the tile
// being built and a valid rotation, quarter and kind.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "TileMapDouble.h"
#include "game/bridge/Bridge.h"
#include "game/rooms/Room.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"

namespace {

constexpr int32_t kSide = 16;
constexpr int32_t kTerrainCount = 6;
constexpr int32_t kRoomCount = 3;

struct InputReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t U8() { return at < size ? data[at++] : (at++, uint8_t(0)); }
    uint16_t U16()
    {
        const uint16_t lo = U8();
        return uint16_t(lo | (U8() << 8));
    }
    uint32_t U32()
    {
        const uint32_t lo = U16();
        return lo | (uint32_t(U16()) << 16);
    }
};

void CheckPieces(const BridgeTilePieces& pieces)
{
    if (pieces.FloorCount < 0 || pieces.FloorCount > kTileFloorPieceLimit || pieces.SurfaceCount < 0 ||
        pieces.SurfaceCount > kTileSurfacePieceLimit)
        std::abort();
    for (int32_t i = 0; i < pieces.FloorCount; ++i)
        if (pieces.Floor[i].Rotation < 0 || pieces.Floor[i].Rotation > 3 || pieces.Floor[i].Quarter < 0 ||
            pieces.Floor[i].Quarter > 3 || pieces.Floor[i].Phase < 0 || pieces.Floor[i].Phase > 4096)
            std::abort();
    for (int32_t i = 0; i < pieces.SurfaceCount; ++i)
        if (pieces.Surface[i].Rotation < 0 || pieces.Surface[i].Rotation > 3 || pieces.Surface[i].Phase < 0 ||
            pieces.Surface[i].Phase > 4096)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tiledouble::TileMapRig* rig = [] {
        auto* made = new tiledouble::TileMapRig;
        made->Resize(kSide, kSide);
        return made;
    }();
    InputReader in{data, size};
    CBridge& bridge = rig->bridge;
    tiledouble::TileMapWorld& world = rig->world;
    rig->Resize(kSide, kSide);
    bridge.Camera.Mode = in.U8() & 31;
    const uint8_t switches = in.U8();
    bridge.TranslucentWater = switches & 1;
    bridge.BlinkState = (switches >> 1) & 1;
    const uint16_t savedGood = GoodPlayerId;
    GoodPlayerId = (switches & 4) ? 1 : 0;
    bridge.SetHighlightBox((switches & 8) ? QvBox{0, 0, kSide, kSide} : QvBox{}, 0);
    rig->engine.refuseEvery = switches >> 4;
    rig->engine.calls = 0;

    world.terrains.clear();
    for (int32_t i = 0; i < kTerrainCount; ++i) {
        const uint8_t id = in.U8();
        TerrainDefinition& t = world.terrains[id];
        t = TerrainDefinition{};
        t.Id = id;
        t.Flags = in.U32();
        t.Value396 = in.U16();
        t.DamageStages = in.U8();
        t.FullHealth = in.U16();
        t.Value548 = in.U8();
        for (int32_t c = 0; c < 3; ++c)
            t.FirstColour[c] = in.U8();
        in.U16();
        tiledouble::FillTerrainGraphics(t);
    }
    world.roomTypes.clear();
    std::unique_ptr<CRoom> rooms[kRoomCount];
    for (int32_t i = 0; i < kRoomCount; ++i) {
        rooms[i] = std::make_unique<CRoom>();
        CRoom& room = *rooms[i];
        room.TypeId = in.U8();
        RoomDefinition& type = world.roomTypes[room.TypeId];
        type = RoomDefinition{};
        type.TypeId = room.TypeId;
        type.TileKind = in.U8();
        type.Flags = in.U8();
        tiledouble::FillRoomGraphics(type);
        room.TypeData = &type;
        room.Orientation = in.U8();
        room.WallItemPhase[0] = int8_t(in.U8());
        room.WallItemPhase[1] = int8_t(in.U8());
        room.FlagByte = in.U8() & 1;
        room.FirstSlab[0] = in.U8();
        room.FirstSlab[1] = in.U8();
        room.SetData32(kRoomDataGoldTally, in.U8());
    }
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            MapElement& e = *world.GetMapElement(x, y);
            e.TerrainType = in.U8();
            e.OwnerWord = in.U16();
            e.FlagByte = in.U8();
            e.NeighbourMask = in.U8();
            e.Health = in.U16();
            const uint8_t extra = in.U8();
            const int32_t room = extra & 3;
            e.RoomWord = room && rooms[room - 1] ? rooms[room - 1]->TagId : 0;
            uint16_t& cell = *bridge.GetBridgeCell(x, y);
            cell = uint16_t(((extra & 4) ? kBridgeCellDoor : 0) | ((extra & 8) ? kBridgeCellTileMark : 0) |
                            ((extra & 64) ? kBridgeCellRoomSurface : 0));
            world.blocked[size_t(y * kSide + x)] = (extra >> 4) & 1;
            world.timed[size_t(y * kSide + x)] = (extra >> 5) & 1;
        }

    for (int32_t y = -1; y <= kSide; ++y)
        for (int32_t x = -1; x <= kSide; ++x) {
            rig->engine.expectX = x;
            rig->engine.expectY = y;
            TileGeometry* geometry = nullptr;
            const bool on = x >= 0 && y >= 0 && x < kSide && y < kSide;
            if (bridge.GetTileGeometry(x, y, &geometry) != (on ? 1 : 0))
                std::abort();
            if (geometry)
                CheckPieces(geometry->Pieces);
            bridge.BuildTileBlock(x, y, 0, nullptr);
            bridge.BuildTileBlock(x, y, 1, nullptr);
            bridge.BuildTileBlockFull(x, y, 0);
            bridge.BuildTileBlockFull(x, y, 1);
        }
    GoodPlayerId = savedGood;
    bridge.SetHighlightBox(QvBox{}, 0);
    return 0;
}
