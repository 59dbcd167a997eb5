// Building and selling room tiles. Two tiles belong to one room exactly
// when side neighbours connect them through room tiles of the same type and
// map owner: building joins a tile to such a room and merges every other one
// it touches; selling takes a tile out and re-adds the rest, so that what
// remains falls into its side-connected groups.
#include <algorithm>
#include <vector>

#include "engine/EngineInterface.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/MapInternal.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/Log.h"

namespace {

// Side neighbours: north, east, south, west.
constexpr int32_t kSides[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
// Eight directions: N, NE, E, SE, S, SW, W, NW.
constexpr int32_t kEight[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};

// A budget of further rooms, as the byte the room code counts with: below
// 0 it is 0.
int32_t BudgetByte(int32_t budget)
{
    return std::clamp(budget, 0, 255);
}

bool IsBridgeType(const CRoom& room)
{
    return room.TypeId == 8 || room.TypeId == 17 || room.TypeId == 22;
}

bool HasBridgeFlags(const RoomDefinition* definition)
{
    return definition && (definition->Flags & 3u) != 0;
}

const TerrainDefinition* FloorTerrain(CWorld* world, const RoomDefinition* definition)
{
    if (!world || !definition || !world->HasTerrainType(definition->FloorTerrainId))
        return nullptr;
    return world->GetTerrainType(definition->FloorTerrainId);
}

MapElement* Element(int32_t column, int32_t row)
{
    return OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
}

// CMap::RefreshTile of every tile of the room, in chain order: colour code,
// notice, then the masks of the 3 x 3 tiles round it. A mask depends on
// terrain, rooms, owners and shapes, none of which a refresh changes, so a
// mask that an earlier tile of the walk already worked out is not worked
// out again: each is written once, when the walk first reaches it, as the
// plain walk's later writes would store the same value.
void RefreshEachRoomTile(const CRoom& room)
{
    std::vector<std::pair<int32_t, int32_t>> tiles;
    ForEachRoomTile(room, [&tiles](int32_t x, int32_t y) { tiles.emplace_back(x, y); });
    if (tiles.empty())
        return;
    int32_t left = tiles[0].first, right = left, top = tiles[0].second, bottom = top;
    for (const auto& [x, y] : tiles) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    // The tiles round the walk's box, one more on each side.
    const int32_t width = right - left + 3;
    std::vector<uint8_t> masked(size_t(width) * size_t(bottom - top + 3), 0);
    for (const auto& [x, y] : tiles) {
        OpenMap->UpdateTileColourCode(x, y);
        if (CWorld* world = OpenMap->World)
            world->SendEngineMessage(GameMessage{PackTileWord(x, y), 1, 0, kMessageTileChanged});
        for (int32_t my = y - 1; my <= y + 1; ++my) {
            for (int32_t mx = x - 1; mx <= x + 1; ++mx) {
                uint8_t& done = masked[size_t(my - top + 1) * size_t(width) + size_t(mx - left + 1)];
                if (done || !OpenMap->IsTileOnMap(mx, my))
                    continue;
                done = 1;
                OpenMap->UpdateNeighbourMasks(mx, my, 0);
            }
        }
    }
}

void SetNext(int32_t column, int32_t row, uint8_t nextColumn, uint8_t nextRow)
{
    MapElement* element = Element(column, row);
    element->NextRoomTile[0] = nextColumn;
    element->NextRoomTile[1] = nextRow;
}

void SetRoomTag(int32_t column, int32_t row, uint16_t tag)
{
    MapElement* element = Element(column, row);
    element->RoomWord = uint16_t((element->RoomWord & 0xF000) | (tag & kOwnerTagMask));
}

// A tile that has just left its room: its neighbour mask from the map (a
// no-op after a terrain change, which worked it out with the room tag
// already cleared).
void RefreshLeftTileMask(int32_t column, int32_t row)
{
    OpenMap->UpdateNeighbourMasks(column, row, 0);
}

} // namespace

int32_t CRoomManager::TileRoomIsOf(int32_t column, int32_t row, uint8_t typeId, uint16_t owner) const
{
    if (!OpenMap || !OpenMap->IsTileOnMap(column, row))
        return 0;
    const MapElement* element = Element(column, row);
    const CRoom* room = GetRoom(element->GetRoomTag());
    return room && room->TypeId == typeId && element->GetOwnerTag() == owner ? 1 : 0;
}

void CRoomManager::Refurnish(CRoom* room)
{
    room->RemoveAllAutoPlacedObjects();
    UpdateWallAlignment(room);
    SetTileParity(room);
    SetUpRoomType(room);
    room->ChangeSize();
}

int32_t CRoomManager::AddRoomTile(int32_t column, int32_t row, uint8_t typeId, uint16_t owner, int32_t budget,
                                  int32_t* change, int32_t orientation)
{
    int32_t localChange = 0;
    if (!change)
        change = &localChange;
    *change = 0;
    // Tile (0, 0) ends every chain: it is never a room tile.
    if (!Opened || !World || !OpenMap || !OpenMap->IsTileOnMap(column, row) || (column == 0 && row == 0) ||
        !World->GetRoomType(typeId)) {
        LoadRoomTagPending = 0;
        return 0;
    }
    std::vector<uint16_t> merged;
    uint16_t roomTag = 0;
    const int32_t result = AddTile(column, row, typeId, owner, budget, change, &roomTag, merged);
    if (CRoom* room = result ? GetRoom(roomTag) : nullptr) {
        if (orientation != 8)
            room->Orientation = orientation;
        Refurnish(room);
        if (IsBridgeType(*room))
            if (CPlayer* player = room->GetOwner())
                player->ExtendOwnedArea(column, row);
    }
    return result;
}

int32_t CRoomManager::AddTile(int32_t column, int32_t row, uint8_t typeId, uint16_t owner, int32_t budget,
                              int32_t* change, uint16_t* outRoom, std::vector<uint16_t>& merged)
{
    *change = 0;
    if (LoadRoomTagPending) {
        // A saved game's tile goes into its saved room: taken from the pool
        // when free, joined when in use with this type and owner.
        const CRoom* room = GetPoolRoom(LoadRoomTag);
        if (room && room->TypeId == 0) {
            if (!CreateRoomAtTile(column, row, typeId, owner, outRoom))
                return 0;
            *change = 1;
            return 1;
        }
        if (room && room->TypeId == typeId && room->Owner == owner)
            return JoinTile(column, row, typeId, owner, change, outRoom, merged);
        LoadRoomTagPending = 0;
        LoadRoomTag = 0;
        return 0;
    }
    bool neighbour = false;
    for (const auto& side : kSides)
        neighbour = neighbour || TileRoomIsOf(column + side[0], row + side[1], typeId, owner);
    if (!neighbour) {
        if (BudgetByte(budget) == 0)
            return 0;
        if (!CreateRoomAtTile(column, row, typeId, owner, outRoom))
            return 0;
        *change = 1;
        return 1;
    }
    return JoinTile(column, row, typeId, owner, change, outRoom, merged);
}

int32_t CRoomManager::CreateRoomAtTile(int32_t column, int32_t row, uint8_t typeId, uint16_t owner, uint16_t* outTag)
{
    uint16_t tag = 0;
    if (!CreateRoom(typeId, owner, &tag))
        return 0;
    CRoom* room = GetRoom(tag);
    OpenMap->SetTileRoom(column, row, tag, owner, 1);
    SetRoomTag(column, row, tag);
    SetNext(column, row, 0, 0);
    room->FirstSlab[0] = room->LastSlab[0] = uint8_t(column);
    room->FirstSlab[1] = room->LastSlab[1] = uint8_t(row);
    room->Size = room->Size + 1;
    room->ResetSpark();
    const TerrainDefinition* terrain = FloorTerrain(World, room->TypeData);
    room->Health = terrain ? terrain->InitialHealth : 0;
    if (outTag)
        *outTag = tag;
    return 1;
}

int32_t CRoomManager::JoinTile(int32_t column, int32_t row, uint8_t typeId, uint16_t owner, int32_t* change,
                               uint16_t* outRoom, std::vector<uint16_t>& merged)
{
    CRoom* target = nullptr;
    int32_t found = -1;
    if (LoadRoomTagPending) {
        target = GetRoom(LoadRoomTag);
    } else {
        for (int32_t k = 0; k < 4 && !target; ++k) {
            const int32_t x = column + kSides[k][0];
            const int32_t y = row + kSides[k][1];
            if (TileRoomIsOf(x, y, typeId, owner)) {
                target = GetRoom(Element(x, y)->GetRoomTag());
                found = k;
            }
        }
    }
    LoadRoomTagPending = 0;
    LoadRoomTag = 0;
    if (!target || target->Size == 0)
        return 0;
    OpenMap->SetTileRoom(column, row, target->TagId, owner, 1);
    SetRoomTag(column, row, target->TagId);
    SetNext(column, row, 0, 0);
    SetNext(target->LastSlab[0], target->LastSlab[1], uint8_t(column), uint8_t(row));
    target->LastSlab[0] = uint8_t(column);
    target->LastSlab[1] = uint8_t(row);
    target->Size = target->Size + 1;
    const TerrainDefinition* terrain = FloorTerrain(World, target->TypeData);
    target->ChangeHealth(owner, terrain ? terrain->InitialHealth : 0);
    int32_t count = 0;
    if (found >= 0) {
        for (int32_t k = found + 1; k < 4; ++k) {
            const int32_t x = column + kSides[k][0];
            const int32_t y = row + kSides[k][1];
            if (!TileRoomIsOf(x, y, typeId, owner))
                continue;
            const uint16_t other = Element(x, y)->GetRoomTag();
            if (other == target->TagId)
                continue;
            MergeRooms(target->TagId, other);
            ++count;
            if (std::find(merged.begin(), merged.end(), other) == merged.end())
                merged.push_back(other);
        }
    }
    if (outRoom)
        *outRoom = target->TagId;
    *change = -count;
    return 1;
}

void CRoomManager::MergeRooms(uint16_t keptTag, uint16_t mergedTag)
{
    CRoom* kept = GetRoom(keptTag);
    CRoom* merged = GetRoom(mergedTag);
    if (!kept || !merged || kept == merged)
        return;
    kept->RemoveAllAutoPlacedObjects();
    merged->RemoveAllAutoPlacedObjects();
    ForEachRoomTile(*merged, [keptTag](int32_t x, int32_t y) { SetRoomTag(x, y, keptTag); });
    if (kept->Size == 0) {
        kept->FirstSlab[0] = merged->FirstSlab[0];
        kept->FirstSlab[1] = merged->FirstSlab[1];
    } else {
        SetNext(kept->LastSlab[0], kept->LastSlab[1], merged->FirstSlab[0], merged->FirstSlab[1]);
    }
    kept->LastSlab[0] = merged->LastSlab[0];
    kept->LastSlab[1] = merged->LastSlab[1];
    kept->Size = kept->Size + merged->Size;
    kept->ChangeHealth(kept->Owner, merged->Health);
    merged->FirstSlab[0] = merged->FirstSlab[1] = 0;
    merged->LastSlab[0] = merged->LastSlab[1] = 0;
    merged->Size = 0;
    ReleaseRoom(mergedTag);
}

int32_t CRoomManager::MergeRoomWithNeighbours(uint16_t roomTag, int32_t* change)
{
    int32_t count = 0;
    CRoom* room = GetRoom(roomTag);
    if (room && OpenMap && OpenMap->Opened) {
        // The next tile is read after each tile's merges: a merge at the
        // last tile appends the merged room's tiles, which are walked too.
        int32_t column = room->FirstSlab[0];
        int32_t row = room->FirstSlab[1];
        uint64_t guard = uint64_t(OpenMap->Width) * OpenMap->Height;
        while (guard-- > 0 && (column != 0 || row != 0) && OpenMap->IsTileOnMap(column, row)) {
            for (const auto& side : kSides) {
                const int32_t x = column + side[0];
                const int32_t y = row + side[1];
                const uint16_t own = Element(column, row)->GetRoomTag();
                if (!TileRoomIsOf(x, y, room->TypeId, room->Owner) || Element(x, y)->GetRoomTag() == own)
                    continue;
                MergeRooms(own, Element(x, y)->GetRoomTag());
                ++count;
                if (CRoom* kept = GetRoom(own)) {
                    kept->RemoveAllAutoPlacedObjects();
                    UpdateWallAlignment(kept);
                    UpdateSpecialTileOffset(kept);
                    PlaceRoomPillars(kept);
                    FurnishRoom(kept);
                    kept->ChangeSize();
                    RefreshEachRoomTile(*kept);
                }
            }
            const MapElement* element = Element(column, row);
            column = element->NextRoomTile[0];
            row = element->NextRoomTile[1];
        }
    }
    if (change)
        *change = -count;
    return 1;
}

int32_t CRoomManager::RemoveRoomTile(int32_t column, int32_t row, int32_t budget, int32_t* change)
{
    int32_t localChange = 0;
    if (!change)
        change = &localChange;
    *change = 0;
    if (!Opened || !OpenMap || !OpenMap->IsTileOnMap(column, row))
        return 0;
    CRoom* room = GetRoom(Element(column, row)->GetRoomTag());
    if (!room)
        return 0;
    // The values a split keeps in every piece.
    const uint8_t typeId = room->TypeId;
    const int32_t flagToBurn = room->GetData32(kRoomDataBridgeFlagToBurn);
    const int32_t prisonActivation = room->GetData32(kRoomDataPrisonActivation);
    const int32_t prisonDoorOpen = room->GetData32(kRoomDataPrisonDoorOpen);
    const int32_t casinoActivation = room->GetData32(kRoomDataCasinoActivation);
    // The health ratio as a whole percentage, in 64 bits; no full health
    // gives 0.
    const int64_t full = int64_t(room->Size) * room->GetMaxHealthForSize(1);
    const int64_t ratio = full > 0 ? (int64_t(room->Health) * 4096) / full : 0;
    const int64_t percent = ratio * 100 / 4096;
    std::vector<uint16_t> rooms;
    const int32_t result = SplitRoom(column, row, budget, change, rooms);
    for (uint16_t tag : rooms) {
        CRoom* piece = GetRoom(tag);
        if (!piece)
            continue;
        const uint64_t pieceFull = uint64_t(piece->Size) * uint64_t(std::max(piece->GetMaxHealthForSize(1), 0));
        const uint64_t health = percent > 0 ? pieceFull * uint64_t(percent) / 100u : 0;
        piece->SetHealth(int32_t(std::max<uint64_t>(1, std::min<uint64_t>(health, INT32_MAX))));
        if (typeId == 8)
            piece->SetData32(kRoomDataBridgeFlagToBurn, flagToBurn);
        if (typeId == 11) {
            piece->SetData32(kRoomDataPrisonActivation, prisonActivation);
            piece->SetData32(kRoomDataPrisonDoorOpen, prisonDoorOpen);
        }
        if (typeId == 15)
            piece->SetData32(kRoomDataCasinoActivation, casinoActivation);
    }
    for (uint16_t tag : rooms) {
        CRoom* piece = GetRoom(tag);
        if (!piece)
            continue;
        piece->RemoveAllAutoPlacedObjects();
        UpdateWallAlignment(piece);
        SetTileParity(piece);
        SetUpRoomType(piece);
        if (!IsBridgeType(*piece))
            RefreshEachRoomTile(*piece);
        piece->ChangeSize();
    }
    return result;
}

int32_t CRoomManager::SplitRoom(int32_t column, int32_t row, int32_t /*budget*/, int32_t* change,
                                std::vector<uint16_t>& rooms)
{
    CRoom* room = GetRoom(Element(column, row)->GetRoomTag());
    if (!room)
        return 0;
    const uint8_t typeId = room->TypeId;
    const uint16_t owner = room->Owner;
    const RoomDefinition* definition = room->TypeData;
    // Unlink the tile from the chain.
    MapElement* tile = Element(column, row);
    const uint8_t next[2] = {tile->NextRoomTile[0], tile->NextRoomTile[1]};
    if (room->FirstSlab[0] == column && room->FirstSlab[1] == row) {
        room->FirstSlab[0] = next[0];
        room->FirstSlab[1] = next[1];
        if (next[0] == 0 && next[1] == 0)
            room->LastSlab[0] = room->LastSlab[1] = 0;
    } else {
        int32_t before[2] = {-1, -1};
        ForEachRoomTile(*room, [&](int32_t x, int32_t y) {
            const MapElement* element = Element(x, y);
            if (element->NextRoomTile[0] == column && element->NextRoomTile[1] == row) {
                before[0] = x;
                before[1] = y;
            }
        });
        if (before[0] < 0) {
            LogMessage("CRoomManager::SplitRoom: tile (%d, %d) is not on the chain of room %d\n", column, row,
                       room->TagId);
            return 0;
        }
        SetNext(before[0], before[1], next[0], next[1]);
        if (room->LastSlab[0] == column && room->LastSlab[1] == row) {
            room->LastSlab[0] = uint8_t(before[0]);
            room->LastSlab[1] = uint8_t(before[1]);
        }
    }
    // The tile's terrain once it is no room's.
    const uint8_t removed = RemovedRoomTerrain(column, row, definition);
    OpenMap->ChangeTerrain(column, row, removed, owner, 1, 1);
    SetRoomTag(column, row, 0);
    SetNext(column, row, 0, 0);
    // A terrain that names no replacement (0) keeps the tile's floor, and
    // the refused change leaves its room-part byte standing: the tile, no
    // room's now, takes the terrain mask a load would work out for it.
    RefreshLeftTileMask(column, row);
    // The rest of the chain loses its room, which goes back to the pool.
    std::vector<std::pair<int32_t, int32_t>> chain;
    ForEachRoomTile(*room, [&](int32_t x, int32_t y) {
        chain.emplace_back(x, y);
        SetRoomTag(x, y, 0);
    });
    room->FirstSlab[0] = room->FirstSlab[1] = 0;
    room->LastSlab[0] = room->LastSlab[1] = 0;
    room->Size = 0;
    ReleaseRoom(room->TagId);
    // Re-add every tile in the old chain order. The budget does not limit
    // it: pieces made before they merge would use it up, and the owner's
    // rooms are counted from the result.
    for (const auto& [x, y] : chain) {
        SetNext(x, y, 0, 0);
        std::vector<uint16_t> merged;
        int32_t tileChange = 0;
        uint16_t outRoom = 0;
        if (!AddTile(x, y, typeId, owner, 255, &tileChange, &outRoom, merged)) {
            LogMessage("CRoomManager::SplitRoom: no room is free for tile (%d, %d)\n", x, y);
            OpenMap->ChangeTerrain(x, y, RemovedRoomTerrain(x, y, definition), owner, 1, 1);
            SetRoomTag(x, y, 0);
            RefreshLeftTileMask(x, y);
            continue;
        }
        if (std::find(rooms.begin(), rooms.end(), outRoom) == rooms.end())
            rooms.push_back(outRoom);
        for (uint16_t gone : merged)
            rooms.erase(std::remove(rooms.begin(), rooms.end(), gone), rooms.end());
    }
    if (change)
        *change = int32_t(rooms.size()) - 1;
    return 1;
}

void CRoomManager::RestoreSavedTileChains(const std::vector<uint8_t>& savedNext)
{
    if (!OpenMap || !OpenMap->Opened)
        return;
    const uint32_t width = OpenMap->Width;
    const size_t tiles = size_t(width) * OpenMap->Height;
    if (savedNext.size() != tiles * 2)
        return;
    std::vector<uint8_t> predecessors(tiles, 0);
    for (uint16_t tag = RoomList, guard = 0; tag != 0 && guard < kRoomPoolSize; ++guard) {
        CRoom* room = GetRoom(tag);
        if (!room)
            break;
        tag = room->ManagerNode.Next;
        // The rebuilt chain names the room's tiles; the saved links must
        // chain exactly those tiles, once each, from one first tile to one
        // last, or the rebuilt order stays.
        std::vector<size_t> own;
        ForEachRoomTile(*room, [&](int32_t x, int32_t y) { own.push_back(size_t(y) * width + size_t(x)); });
        if (own.size() < 2)
            continue;
        bool sound = own.size() == size_t(room->Size);
        size_t ends = 0;
        for (size_t at : own)
            predecessors[at] = 0;
        for (size_t i = 0; sound && i < own.size(); ++i) {
            const uint8_t x = savedNext[own[i] * 2];
            const uint8_t y = savedNext[own[i] * 2 + 1];
            if (x == 0 && y == 0) {
                ++ends;
                continue;
            }
            const size_t next = size_t(y) * width + x;
            sound = OpenMap->IsTileOnMap(x, y) && Element(x, y)->GetRoomTag() == room->TagId &&
                    predecessors[next] == 0;
            if (sound)
                predecessors[next] = 1;
        }
        size_t first = tiles;
        for (size_t i = 0; sound && i < own.size(); ++i) {
            if (predecessors[own[i]] == 0) {
                sound = first == tiles;
                first = own[i];
            }
        }
        sound = sound && ends == 1 && first != tiles;
        // With one first tile, one end and no tile entered twice, a walk
        // from the first tile covers every tile unless a cycle stands apart.
        size_t last = first;
        size_t walked = sound ? 1 : 0;
        while (sound && walked <= own.size()) {
            const uint8_t x = savedNext[last * 2];
            const uint8_t y = savedNext[last * 2 + 1];
            if (x == 0 && y == 0)
                break;
            last = size_t(y) * width + x;
            ++walked;
        }
        if (!sound || walked != own.size()) {
            LogMessage("CRoomManager: the saved tile chain of room %d is broken; its tiles keep the map's order\n",
                       room->TagId);
            continue;
        }
        for (size_t at : own) {
            MapElement* element = OpenMap->GetMapElement(uint32_t(at % width), uint32_t(at / width));
            element->NextRoomTile[0] = savedNext[at * 2];
            element->NextRoomTile[1] = savedNext[at * 2 + 1];
        }
        room->FirstSlab[0] = uint8_t(first % width);
        room->FirstSlab[1] = uint8_t(first / width);
        room->LastSlab[0] = uint8_t(last % width);
        room->LastSlab[1] = uint8_t(last / width);
        // The centre and the way in follow the first tile, as in play.
        room->UpdateCentre();
    }
}

uint8_t CRoomManager::RemovedRoomTerrain(int32_t column, int32_t row, const RoomDefinition* definition) const
{
    const MapElement* element = Element(column, row);
    if (HasBridgeFlags(definition))
        return (element->OwnerWord & kOwnerLavaUnderRoom) ? World->LavaTerrainTypeId : World->WaterTerrainTypeId;
    return element->GetTerrain().TerrainAtFullHealth;
}

void CRoomManager::UpdateWallAlignment(CRoom* room)
{
    if (!room)
        return;
    if (IsBridgeType(*room)) {
        room->WallItemPhase[0] = room->WallItemPhase[1] = 0;
        return;
    }
    if (!World || !OpenMap || (room->WallItemPhase[0] >= 0 && room->WallItemPhase[1] >= 0))
        return;
    const auto inRoom = [room](int32_t x, int32_t y) {
        return OpenMap->IsTileOnMap(x, y) && Element(x, y)->GetRoomTag() == room->TagId;
    };
    const auto wall = [](int32_t x, int32_t y) {
        return OpenMap->IsTileOnMap(x, y) && (Element(x, y)->GetTerrain().Flags & 0x10000u) != 0;
    };
    ForEachRoomTile(*room, [&](int32_t x, int32_t y) {
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t i = 2 * k;
            if (!wall(x + kEight[i][0], y + kEight[i][1]))
                continue;
            const auto at = [&](int32_t d, int32_t axis) { return (axis == 0 ? x : y) + kEight[(d + 8) % 8][axis]; };
            if (!inRoom(at(i - 2, 0), at(i - 2, 1)) || !inRoom(at(i + 2, 0), at(i + 2, 1)))
                continue;
            const bool blocked = World->IsTileBlocked(at(i - 1, 0), at(i - 1, 1)) &&
                                 World->IsTileBlocked(at(i + 1, 0), at(i + 1, 1)) && wall(at(i - 1, 0), at(i - 1, 1)) &&
                                 wall(at(i + 1, 0), at(i + 1, 1));
            if (!blocked)
                continue;
            if ((k & 1) == 0 && room->WallItemPhase[0] < 0)
                room->WallItemPhase[0] = (x & 1) ? 1 : 0;
            if ((k & 1) == 1 && room->WallItemPhase[1] < 0)
                room->WallItemPhase[1] = (y & 1) ? 0 : 1;
        }
    });
}
