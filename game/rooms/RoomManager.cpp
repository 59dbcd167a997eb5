#include "game/rooms/RoomManager.h"

#include <new>
#include <vector>

#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/world/Map.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/Log.h"

CRoomManager* OpenRoomManager = nullptr;

CRoomManager::~CRoomManager()
{
    DestroyAllRooms();
}

int32_t CRoomManager::Init(CWorld* world)
{
    if (Pool)
        DestroyAllRooms();
    // Every pool room takes its tag now and keeps it until the pool goes.
    if (ThingTagFreeCount < kRoomPoolSize)
        return 0;
    Pool = new (std::nothrow) CRoom[kRoomPoolSize];
    if (!Pool)
        return 0;
    for (int32_t i = 0; i < kRoomPoolSize; ++i) {
        if (Pool[i].TagId == 0) {
            delete[] Pool;
            Pool = nullptr;
            return 0;
        }
    }
    RoomList = 0;
    NumberOfRooms = 0;
    ChangedAreaRoomList = 0;
    LoadRoomTagPending = 0;
    LoadRoomTag = 0;
    ChangedCentreRooms.clear();
    BuildFreeList();
    World = world;
    OpenRoomManager = this;
    Opened = 1;
    return 1;
}

void CRoomManager::BuildFreeList()
{
    FreeRoomList = 0;
    for (int32_t i = 0; i < kRoomPoolSize; ++i) {
        CRoom& room = Pool[i];
        room.ManagerNode = TagLink{};
        room.PlayerNode = TagLink{};
        room.ChangedAreaNode = TagLink{};
        InsertTagListHead(FreeRoomList, &room, &CRoom::ManagerNode);
    }
}

void CRoomManager::DestroyAllRooms()
{
    for (int32_t guard = 0; RoomList != 0 && guard <= kTagIdCount; ++guard)
        ReleaseRoom(RoomList);
    RoomList = 0;
    NumberOfRooms = 0;
    if (Pool) {
        if (OpenRoomManager == this)
            OpenRoomManager = nullptr;
        delete[] Pool;
        Pool = nullptr;
    }
    FreeRoomList = 0;
    ChangedAreaRoomList = 0;
    LoadRoomTagPending = 0;
    LoadRoomTag = 0;
    ChangedCentreRooms.clear();
    World = nullptr;
    Opened = 0;
}

int32_t CRoomManager::ReleaseAllRooms()
{
    for (int32_t guard = 0; RoomList != 0 && guard <= kTagIdCount; ++guard)
        ReleaseRoom(RoomList);
    RoomList = 0;
    NumberOfRooms = 0;
    ChangedAreaRoomList = 0;
    LoadRoomTagPending = 0;
    LoadRoomTag = 0;
    ChangedCentreRooms.clear();
    if (Pool)
        BuildFreeList();
    return 1;
}

CRoom* CRoomManager::GetPoolRoom(uint16_t tag) const
{
    // The pool's tags need not rise from its first room: the tag table
    // hands out whichever ids are free, so a second game in the same process
    // may give the pool ids below its first room's. The address tells.
    if (!Pool || tag == 0)
        return nullptr;
    CRoom* room = TagCast<CRoom>(GetTaggedObject(tag));
    return room && room >= Pool && room < Pool + kRoomPoolSize ? room : nullptr;
}

CRoom* CRoomManager::GetRoom(uint16_t tag) const
{
    CRoom* room = tag != 0 && IsTagAlive(tag) ? TagCast<CRoom>(GetTaggedObject(tag)) : nullptr;
    return room && room->TypeId != 0 ? room : nullptr;
}

int32_t CRoomManager::CreateRoom(uint8_t typeId, uint16_t owner, uint16_t* outTag)
{
    if (NumberOfRooms >= kRoomPoolSize || !Pool)
        return 0;
    CRoom* room = nullptr;
    if (LoadRoomTagPending) {
        room = GetPoolRoom(LoadRoomTag);
        LoadRoomTagPending = 0;
        LoadRoomTag = 0;
        if (!room || room->TypeId != 0)
            return 0;
    } else {
        room = GetPoolRoom(FreeRoomList);
        if (!room)
            return 0;
    }
    if (!room->Init(typeId, owner))
        return 0;
    RemoveFromTagList(FreeRoomList, room, &CRoom::ManagerNode);
    InsertTagListHead(RoomList, room, &CRoom::ManagerNode);
    ++NumberOfRooms;
    if (outTag)
        *outTag = room->TagId;
    return 1;
}

void CRoomManager::ReleaseRoom(uint16_t tag)
{
    CRoom* room = TagCast<CRoom>(GetTaggedObject(tag));
    if (!room)
        return;
    const bool inUse = room->TypeId != 0;
    // A released room leaves the changed-area list, so that no walk of the
    // list reaches a free room.
    bool listed = false;
    WalkTagList<CRoom>(ChangedAreaRoomList, &CRoom::ChangedAreaNode,
                       [&listed, room](CRoom* other) { listed = listed || other == room; });
    if (listed)
        RemoveFromTagList(ChangedAreaRoomList, room, &CRoom::ChangedAreaNode);
    room->Release();
    RemoveFromTagList(RoomList, room, &CRoom::ManagerNode);
    // A room that is not of the pool (made on its own) only leaves the list.
    if (GetPoolRoom(tag))
        InsertTagListHead(FreeRoomList, room, &CRoom::ManagerNode);
    if (inUse && NumberOfRooms > 0)
        --NumberOfRooms;
}

int32_t CRoomManager::ProcessTurn()
{
    // The tags first: a room's turn may release another room, whose links
    // then lead into the free list.
    std::vector<uint16_t> tags;
    tags.reserve(size_t(NumberOfRooms));
    WalkTagList<CRoom>(RoomList, &CRoom::ManagerNode, [&tags](CRoom* room) {
        if (tags.size() <= size_t(kTagIdCount))
            tags.push_back(room->TagId);
    });
    for (uint16_t tag : tags)
        if (CRoom* room = GetRoom(tag))
            room->ProcessTurn();
    return 1;
}

void CRoomManager::RemoveAllAutoPlacedObjects()
{
    WalkTagList<CRoom>(RoomList, &CRoom::ManagerNode, [](CRoom* room) { room->RemoveAllAutoPlacedObjects(); });
}

// ---------------------------------------------------------------------------
// The rooms block.

int32_t CRoomManager::Save(FileSystem::QvFile* file)
{
    ByteWriter out;
    out.I32(kRoomsBlockMarker);
    out.I32(NumberOfRooms);
    int32_t result = 0;
    if (!file || !FileWriteExact(&result, file, out.Data().data(), int32_t(out.Size())))
        return 0;
    std::vector<CRoom*> rooms;
    WalkTagList<CRoom>(RoomList, &CRoom::ManagerNode, [&rooms](CRoom* room) { rooms.push_back(room); });
    for (auto it = rooms.rbegin(); it != rooms.rend(); ++it)
        if (!(*it)->Save(file))
            return 0;
    return 1;
}

int32_t CRoomManager::Load(FileSystem::QvFile* file)
{
    uint8_t header[kRoomsBlockHeaderSize];
    int32_t result = 0;
    if (!file || !FileReadExact(&result, file, header, int32_t(sizeof header))) {
        LogMessage("CRoomManager::Load: the rooms block is short\n");
        return 0;
    }
    ByteReader in(header, sizeof header);
    const int32_t marker = in.I32();
    const int32_t count = in.I32();
    if (marker != kRoomsBlockMarker || count != NumberOfRooms) {
        LogMessage("CRoomManager::Load: marker %d or room count %d does not match the %d rebuilt rooms\n", marker,
                   count, NumberOfRooms);
        return 0;
    }
    std::vector<uint8_t> seen(kTagTableSize, 0);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t bytes[2];
        if (!FileReadExact(&result, file, bytes, 2)) {
            LogMessage("CRoomManager::Load: the rooms block ends inside a room\n");
            return 0;
        }
        const uint16_t tag = uint16_t(bytes[0] | (bytes[1] << 8));
        CRoom* room = GetRoom(tag);
        if (!room || seen[tag]) {
            LogMessage("CRoomManager::Load: room tag %d names no room in use or is read twice\n", tag);
            return 0;
        }
        seen[tag] = 1;
        if (!room->Load(file))
            return 0;
        // The block runs from the saver's last room to its first: each
        // room read goes to the head, which gives back the saver's order
        // (the rebuild made them in map order).
        RemoveFromTagList(RoomList, room, &CRoom::ManagerNode);
        InsertTagListHead(RoomList, room, &CRoom::ManagerNode);
    }
    RelinkOwnersRoomLists();
    return 1;
}

void CRoomManager::RelinkOwnersRoomLists()
{
    // A new room goes to the head of both its owner's list and the
    // manager's, so the owner's list runs in the manager's order (until a
    // room changes hands): rebuilt in that order rather than in the map's.
    std::vector<CRoom*> rooms;
    WalkTagList<CRoom>(RoomList, &CRoom::ManagerNode, [&rooms](CRoom* room) { rooms.push_back(room); });
    const auto ownerOf = [this](const CRoom* room) -> CPlayer* {
        return World && room->Owner != 0 && IsTagAlive(room->Owner) ? World->GetPlayer(room->Owner) : nullptr;
    };
    for (CRoom* room : rooms)
        if (CPlayer* owner = ownerOf(room))
            RemoveFromTagList(owner->RoomList, room, &CRoom::PlayerNode);
    for (auto it = rooms.rbegin(); it != rooms.rend(); ++it)
        if (CPlayer* owner = ownerOf(*it))
            InsertTagListHead(owner->RoomList, *it, &CRoom::PlayerNode);
}

int32_t CRoomManager::PostLoad()
{
    int32_t ok = 1;
    WalkTagList<CRoom>(RoomList, &CRoom::ManagerNode, [](CRoom* room) { room->PostLoad(); });
    return ok;
}

uint32_t CRoomManager::GetChecksum()
{
    uint32_t sum = uint32_t(ChangedAreaRoomList) + uint32_t(Opened);
    WalkTagList<CRoom>(RoomList, &CRoom::ManagerNode, [&sum](CRoom* room) { sum += room->GetChecksum(); });
    return sum;
}

void CRoomManager::Dump()
{
    LogMessage("    ChangedAreaRoomList %d\n", ChangedAreaRoomList);
    WalkTagList<CRoom>(RoomList, &CRoom::ManagerNode, [](CRoom* room) { room->Dump(); });
}
