// Brackets around a change of an area of tiles: the rooms concerned lose
// their pillars and tile lights before the change and get them back once
// after it, instead of once per tile. And the two lighting passes that the
// brackets and the tile updates share.
#include "engine/EngineInterface.h"
#include "game/bridge/GameMessage.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/world/Map.h"
#include "game/world/MapInternal.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"

namespace {

constexpr int32_t kSideWays[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
// A terrain whose tiles beside a room are relit when the room's lights go.
constexpr uint32_t kTerrainRelitBesideRooms = 0x40;

bool OnMap(int64_t column, int64_t row)
{
    return OpenMap && column >= 0 && row >= 0 && column < int64_t(OpenMap->Width) && row < int64_t(OpenMap->Height);
}

MapElement* At(int64_t column, int64_t row)
{
    return OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
}

// Every tile of a rectangle (inclusive; empty when a first edge is past the
// last), row by row from the top, grown by `grow` on each side; tiles off
// the map are passed over. Edges are taken in 64 bits, so no rectangle
// wraps.
template <class Visit>
void ForEachAreaTile(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t grow, Visit&& visit)
{
    if (!OpenMap || x0 > x1 || y0 > y1)
        return;
    const int64_t left = std::max<int64_t>(int64_t(x0) - grow, 0);
    const int64_t top = std::max<int64_t>(int64_t(y0) - grow, 0);
    const int64_t right = std::min<int64_t>(int64_t(x1) + grow, int64_t(OpenMap->Width) - 1);
    const int64_t bottom = std::min<int64_t>(int64_t(y1) + grow, int64_t(OpenMap->Height) - 1);
    for (int64_t y = top; y <= bottom; ++y)
        for (int64_t x = left; x <= right; ++x)
            visit(int32_t(x), int32_t(y));
}

void Notice(CWorld* world, int32_t id, int32_t column, int32_t row)
{
    if (world)
        world->SendEngineMessage(GameMessage{column, row, 0, id});
}

} // namespace

// ---------------------------------------------------------------------------
// The changed-area list.

void CRoomManager::ClearChangedAreaList()
{
    // The rooms' own links go with the head: both are summed.
    WalkTagList<CRoom>(ChangedAreaRoomList, &CRoom::ChangedAreaNode,
                       [](CRoom* room) { room->ChangedAreaNode = TagLink{}; });
    ChangedAreaRoomList = 0;
}

void CRoomManager::GatherRoom(CRoom* room)
{
    if (!room)
        return;
    bool listed = false;
    WalkTagList<CRoom>(ChangedAreaRoomList, &CRoom::ChangedAreaNode,
                       [&listed, room](CRoom* other) { listed = listed || other == room; });
    if (!listed)
        InsertTagListHead(ChangedAreaRoomList, room, &CRoom::ChangedAreaNode);
}

void CRoomManager::ClearGatheredPillarsAndLights()
{
    std::vector<uint16_t> rooms;
    WalkTagList<CRoom>(ChangedAreaRoomList, &CRoom::ChangedAreaNode, [&rooms](CRoom* room) { rooms.push_back(room->TagId); });
    for (uint16_t tag : rooms) {
        CRoom* room = GetRoom(tag);
        if (!room || !room->TypeData || !(room->TypeData->Flags & kRoomFlagPillars))
            continue;
        RemoveRoomPillars(room);
        if (room->TypeData->LightValue != 0)
            RemoveRoomLights(room);
    }
}

void CRoomManager::RestoreGatheredPillarsAndLights()
{
    std::vector<uint16_t> rooms;
    WalkTagList<CRoom>(ChangedAreaRoomList, &CRoom::ChangedAreaNode, [&rooms](CRoom* room) { rooms.push_back(room->TagId); });
    for (uint16_t tag : rooms) {
        CRoom* room = GetRoom(tag);
        if (!room || !room->TypeData || !(room->TypeData->Flags & kRoomFlagPillars))
            continue;
        ForEachRoomTile(*room, [](int32_t x, int32_t y) { OpenMap->RefreshTile(x, y); });
        PlaceRoomPillars(room);
        if (room->TypeData->LightValue != 0) {
            ForEachRoomTile(*room, [this](int32_t x, int32_t y) { Notice(World, kMessageRemoveTileLight, x, y); });
            RestoreRoomLighting(room);
        }
    }
}

// ---------------------------------------------------------------------------
// The brackets.

void CRoomManager::BeginAreaPlacement(uint8_t roomType, uint16_t player, int32_t x0, int32_t y0, int32_t x1,
                                      int32_t y1)
{
    ClearChangedAreaList();
    ForEachAreaTile(x0, y0, x1, y1, 0, [&](int32_t x, int32_t y) {
        const MapElement* element = At(x, y);
        if (element->IsPlayersRoomOfType(roomType, player, 0))
            GatherRoom(GetRoom(element->GetRoomTag()));
    });
    ClearGatheredPillarsAndLights();
}

void CRoomManager::EndAreaPlacement(uint8_t roomType, uint16_t player, int32_t x0, int32_t y0, int32_t x1,
                                    int32_t y1)
{
    ForEachAreaTile(x0, y0, x1, y1, 1,
                    [this](int32_t x, int32_t y) { Notice(World, kMessageRecolourTileLights, x, y); });
    ClearChangedAreaList();
    ForEachAreaTile(x0, y0, x1, y1, 0, [&](int32_t x, int32_t y) {
        UpdateTilePart(x, y);
        SettleThingsOnTile(x, y);
        const MapElement* element = At(x, y);
        if (element->IsPlayersRoomOfType(roomType, player, 0))
            GatherRoom(GetRoom(element->GetRoomTag()));
    });
    RestoreGatheredPillarsAndLights();
    // The list serves the bracket only: left standing it would be summed
    // into the checksum, while no saved game holds it.
    ClearChangedAreaList();
    if (World)
        if (CPlayer* owner = World->GetPlayer(player))
            owner->ResetCreatureRoutes();
}

void CRoomManager::FindRoomsAroundArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    ClearChangedAreaList();
    ForEachAreaTile(x0, y0, x1, y1, 1, [this](int32_t x, int32_t y) {
        if (CRoom* room = GetRoom(At(x, y)->GetRoomTag()))
            GatherRoom(room);
    });
    ClearGatheredPillarsAndLights();
}

void CRoomManager::UpdateRoomsInArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // Off-map tiles are skipped in every step.
    ForEachAreaTile(x0, y0, x1, y1, 0, [](int32_t x, int32_t y) {
        MapElement* element = At(x, y);
        element->OwnerWord = uint16_t(element->OwnerWord & ~kOwnerObstructed);
    });
    ForEachAreaTile(x0, y0, x1, y1, 1,
                    [this](int32_t x, int32_t y) { Notice(World, kMessageRecolourTileLights, x, y); });
    ClearChangedAreaList();
    ForEachAreaTile(x0, y0, x1, y1, 1, [this](int32_t x, int32_t y) {
        SettleThingsOnTile(x, y);
        if (CRoom* room = GetRoom(At(x, y)->GetRoomTag())) {
            UpdateTilePart(x, y);
            GatherRoom(room);
        }
    });
    RestoreGatheredPillarsAndLights();
    ClearChangedAreaList();
    ForEachAreaTile(x0, y0, x1, y1, 1, [](int32_t x, int32_t y) { OpenMap->UpdateBlockDistances(x, y, 0); });
}

// ---------------------------------------------------------------------------
// Lighting.

void CRoomManager::RemoveRoomLights(CRoom* room)
{
    if (room)
        ForEachRoomTile(*room, [this](int32_t x, int32_t y) { Notice(World, kMessageRemoveTileLight, x, y); });
}

void CRoomManager::RestoreRoomLighting(CRoom* room)
{
    if (!room || !World)
        return;
    CEngineInterface* engine = mapdetail::EngineOf(World);
    ForEachRoomTile(*room, [&](int32_t x, int32_t y) {
        for (const auto& side : kSideWays) {
            const int64_t nx = int64_t(x) + side[0];
            const int64_t ny = int64_t(y) + side[1];
            // A room may touch the map's edge: its outside is no tile.
            if (!OnMap(nx, ny))
                continue;
            const MapElement* neighbour = At(nx, ny);
            if (GetRoom(neighbour->GetRoomTag()) || !(neighbour->GetTerrain().Flags & kTerrainRelitBesideRooms))
                continue;
            CDoor* door = nullptr;
            if (World->FindDoorOnTile(int32_t(nx), int32_t(ny), &door) || neighbour->IsRoomPlacementTile())
                continue;
            if (engine)
                engine->RecalculateTileLighting(int32_t(nx), int32_t(ny), 0);
            World->SendEngineMessage(
                GameMessage{PackTileWord(int32_t(nx), int32_t(ny)), 1, 0, kMessageTileChanged});
        }
    });
}
