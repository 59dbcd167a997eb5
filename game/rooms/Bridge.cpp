// The wooden bridge: its tiles laid over lava burn a step every five
// seconds and, once burnt through, are sold away one a turn.
//
// A tile's burn stage is the 4-bit counter of its flag byte (0..9).
#include <cstdint>

#include "engine/EngineInterface.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"

namespace {

constexpr int32_t kBurnNotice = 4;    // the stage at which the engine redraws the tile
constexpr int32_t kBurnThrough = 8;   // reached: the tile is marked to go at once
constexpr int32_t kBurnt = 9;

CWorld* BridgeWorld()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

int32_t BurnStageOf(const MapElement& tile)
{
    return (tile.FlagByte & kTileRoomCounterMask) >> 1;
}

MapElement* Tile(int32_t column, int32_t row)
{
    return OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
}

} // namespace

int32_t CRoom::ProcessBridgeTurn()
{
    CWorld* world = BridgeWorld();
    if (!world || !OpenMap || !OpenMap->Opened)
        return 1;
    const uint32_t perSecond = uint32_t(GetTurnsPerSecond());
    const uint32_t period = 5 * perSecond;
    if (period != 0 && (uint32_t(TagId) + world->GetGameTurn()) % period == 0) {
        ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
            MapElement* tile = Tile(x, y);
            if (!(tile->OwnerWord & kOwnerLavaUnderRoom))
                return;
            const int32_t stage = BurnStageOf(*tile);
            if (stage >= kBurnt)
                return;
            const int32_t next = stage + 1;
            tile->SetRoomCounter(next);
            if (next == kBurnNotice)
                world->SendEngineMessage(GameMessage{PackTileWord(x, y), 0, 0, kMessageTileChanged});
            if (next == kBurnThrough) {
                SetData32(kRoomDataBridgeFlagToBurn, 1);
                tile->SetRoomCounter(kBurnt);
            }
        });
    }
    if (GetData32(kRoomDataBridgeFlagToBurn) != 1)
        return 1;
    CPlayer* owner = GetOwner();
    const uint16_t tag = TagId;
    bool sold = false;
    // The chain is followed by the link each tile holds after it was
    // handled: a sold tile links nowhere, so the walk ends with the sale.
    uint32_t column = FirstSlab[0];
    uint32_t row = FirstSlab[1];
    uint64_t guard = uint64_t(OpenMap->Width) * OpenMap->Height;
    while (!sold && guard-- > 0 && (column != 0 || row != 0) && OpenMap->IsTileOnMap(column, row)) {
        MapElement* tile = Tile(int32_t(column), int32_t(row));
        if ((tile->OwnerWord & kOwnerLavaUnderRoom) && BurnStageOf(*tile) == kBurnt && owner &&
            owner->SellRoomTile(int32_t(column), int32_t(row), 0)) {
            sold = true;
            tile->SetRoomCounter(0);
            const int32_t effect = TypeData ? TypeData->EffectIds[0] : 0;
            if (effect != 0)
                world->CreateEffectAt(effect, Owner,
                                      CFixedVector{int32_t(column) * 4096 + 2048, int32_t(row) * 4096 + 2048, 0}, 0,
                                      nullptr);
        }
        column = tile->NextRoomTile[0];
        row = tile->NextRoomTile[1];
    }
    // The sale of the last tile gives the room back to the pool (or the
    // tag to another room): its turn ends here.
    if (sold && (TypeId == 0 || TagId != tag))
        return 0;
    if (!sold)
        SetData32(kRoomDataBridgeFlagToBurn, 0);
    return 1;
}
