#include "game/rooms/RoomManager.h"

#include "game/rooms/Room.h"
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

// The rooms block of saved games comes with the rooms issue.
int32_t CRoomManager::Save(FileSystem::QvFile*)
{
    return 0;
}

int32_t CRoomManager::Load(FileSystem::QvFile*)
{
    return 0;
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

uint8_t CRoomManager::ComputeTileMask(int32_t, int32_t)
{
    return 0;
}
