#include "game/rooms/RoomManager.h"

#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/world/Map.h"
#include "library/Log.h"

int32_t CRoomManager::Init(CWorld* world)
{
    World = world;
    Opened = 1;
    return 1;
}

void CRoomManager::DestroyAllRooms()
{
    while (RoomList != 0) {
        CRoom* room = dynamic_cast<CRoom*>(ThingTagTable[RoomList]);
        if (!room) {
            RoomList = 0;
            break;
        }
        RemoveFromTagList(RoomList, room, &CRoom::ManagerNode);
        delete room;
    }
    NumberOfRooms = 0;
    Opened = 0;
}

// Rooms run their turn with the rooms issue.
void CRoomManager::ProcessTurn() {}

// The rooms block of saved games is empty until its issue fills it: saves
// and loads go through with nothing of it written or read.
int32_t CRoomManager::Save(FileSystem::QvFile*)
{
    return 1;
}

int32_t CRoomManager::Load(FileSystem::QvFile*)
{
    return 1;
}

int32_t CRoomManager::Reset()
{
    DestroyAllRooms();
    Opened = 1;
    return 1;
}

void CRoomManager::ClearAllRoomContents() {}

int32_t CRoomManager::SetUpAllRooms()
{
    return 1;
}

uint32_t CRoomManager::GetChecksum()
{
    uint32_t sum = uint32_t(NumberOfRooms) + RoomList;
    WalkTagList<CRoom>(RoomList, &CRoom::ManagerNode, [&sum](CRoom* room) { sum += room->GetChecksum(); });
    return sum;
}

void CRoomManager::Dump()
{
    LogMessage("  RoomManager:\n");
    LogMessage("    NumberOfRooms %d\n", NumberOfRooms);
}

void CRoomManager::AddLoadedRoomTile(CRoom*, int32_t, int32_t) {}
void CRoomManager::SetTileParity(CRoom*) {}
void CRoomManager::MeasureRoom(CRoom*) {}
void CRoomManager::SetUpRoomType(CRoom*) {}
void CRoomManager::FlagRoomTiles(CRoom*, int32_t) {}
void CRoomManager::RefreshRoomTiles(CRoom*) {}
void CRoomManager::FindRoomsAroundArea(int32_t, int32_t, int32_t, int32_t) {}
void CRoomManager::UpdateRoomsInArea(int32_t, int32_t, int32_t, int32_t) {}
void CRoomManager::FindRoomsOfTypeInArea(uint8_t, uint16_t, int32_t, int32_t, int32_t, int32_t) {}
void CRoomManager::UpdateRoomsOfTypeInArea(uint8_t, uint16_t, int32_t, int32_t, int32_t, int32_t) {}
void CRoomManager::FindAdjacentRoom(int32_t, int32_t) {}

uint8_t CRoomManager::ComputeTileMask(int32_t column, int32_t row)
{
    // Until the room types' tile kinds are built: a neighbour of the same
    // room sets its bit, so that an interior tile reads 255; kind 1 keeps 0.
    if (!OpenMap || !OpenMap->IsTileOnMap(column, row))
        return 0;
    const uint16_t roomTag = OpenMap->GetMapElement(uint32_t(column), uint32_t(row))->GetRoomTag();
    const CRoom* room = IsTagAlive(roomTag) ? dynamic_cast<const CRoom*>(ThingTagTable[roomTag]) : nullptr;
    if (room && room->TypeData && room->TypeData->TileKind == 1)
        return 0;
    static constexpr int32_t kNeighbours[8][2] = {{0, -1}, {1, -1}, {1, 0},  {1, 1},
                                                  {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}};
    uint8_t mask = 0;
    for (int32_t k = 0; k < 8; ++k) {
        const int32_t x = column + kNeighbours[k][0];
        const int32_t y = row + kNeighbours[k][1];
        if (OpenMap->IsTileOnMap(x, y) && OpenMap->GetMapElement(uint32_t(x), uint32_t(y))->GetRoomTag() == roomTag)
            mask |= uint8_t(1u << k);
    }
    return mask;
}
