// Rooms: the pool, building and selling tiles, the rooms block and its
// refusals, and a property test against a flood fill of the map.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <queue>
#include <set>
#include <string>
#include <vector>

#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomBehaviour.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/world/MapTestSupport.h"
#include "library/ByteStream.h"
#include "library/Log.h"

namespace {

using namespace maptest;

constexpr uint8_t kLair = 2;
constexpr uint8_t kTreasury = 1;
constexpr uint8_t kPrison = 11;
constexpr uint8_t kBridge = 8;
constexpr uint8_t kSecondFloor = 10;   // the treasury's floor
constexpr uint8_t kBridgeFloor = 12;

class Rooms : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        GetTerrain(kRoomFloor).TerrainAtFullHealth = kClaimed;
        DefineTerrain(kSecondFloor, kTerrainRoomFloor | kTerrainOwnable, 30, 40).TerrainAtFullHealth = kClaimed;
        DefineTerrain(kBridgeFloor, kTerrainRoomFloor | kTerrainOwnable, 50, 50);
        DefineRoomType(kLair, kRoomFloor);
        DefineRoomType(kTreasury, kSecondFloor);
        DefineRoomType(kPrison, kRoomFloor);
        DefineRoomType(kBridge, kBridgeFloor, 1);
        OpenGrid(16, 12);
        FillRect(0, 0, 15, 11, kClaimed, local);
        world->WaterTerrainTypeId = kWater;
        world->LavaTerrainTypeId = kLava;
    }

    CRoomManager& R() { return world->Rooms; }
    CRoom* RoomAt(int32_t x, int32_t y) { return R().GetRoom(At(x, y)->GetRoomTag()); }
    int32_t Build(int32_t x, int32_t y, uint8_t type = kLair, uint16_t owner = 0, int32_t budget = 96)
    {
        int32_t change = 0;
        EXPECT_EQ(R().AddRoomTile(x, y, type, owner ? owner : local, budget, &change, 8), 1) << x << "," << y;
        return change;
    }
    int32_t Sell(int32_t x, int32_t y)
    {
        int32_t change = 0;
        EXPECT_EQ(R().RemoveRoomTile(x, y, 96, &change), 1) << x << "," << y;
        return change;
    }
    std::vector<std::pair<int32_t, int32_t>> Chain(const CRoom* room)
    {
        std::vector<std::pair<int32_t, int32_t>> tiles;
        int32_t x = room->FirstSlab[0];
        int32_t y = room->FirstSlab[1];
        while ((x != 0 || y != 0) && tiles.size() < 16 * 12) {
            tiles.emplace_back(x, y);
            const MapElement* e = At(x, y);
            x = e->NextRoomTile[0];
            y = e->NextRoomTile[1];
        }
        return tiles;
    }
    std::vector<uint8_t> SaveRooms()
    {
        MemoryFile file;
        EXPECT_EQ(R().Save(&file), 1);
        return file.bytes;
    }
    int32_t LoadRooms(const std::vector<uint8_t>& bytes)
    {
        MemoryFile file(bytes);
        return R().Load(&file);
    }
    std::string Logged(const std::function<void()>& run)
    {
        std::string text;
        const LogMessageSinkSlot old = SetThreadLogMessageSink(
            [](const char* line, void* user) { *static_cast<std::string*>(user) += line; }, &text);
        run();
        SetThreadLogMessageSink(old.sink, old.user);
        return text;
    }
};

TEST_F(Rooms, ThePoolHandsOutItsLastRoomFirstAndRefusesA673rd)
{
    const uint16_t last = R().Pool[kRoomPoolSize - 1].TagId;
    EXPECT_EQ(R().FreeRoomList, last);
    uint16_t tag = 0;
    ASSERT_TRUE(R().CreateRoom(kLair, local, &tag));
    EXPECT_EQ(tag, last);
    EXPECT_EQ(R().RoomList, last);
    EXPECT_EQ(world->GetPlayer(local)->RoomList, last) << "the first room of its owner's list";
    const CRoom* room = R().GetRoom(tag);
    EXPECT_EQ(room->Size, 0);
    EXPECT_EQ(room->Health, 0);
    EXPECT_EQ(room->Orientation, 8);
    EXPECT_EQ(room->MinimumRoomFightDurationSeconds, 8);
    EXPECT_EQ(room->WallItemPhase[0], -1);
    EXPECT_EQ(room->WallItemPhase[1], -1);
    EXPECT_EQ(room->GameTickLastUpdated, int32_t(world->GetGameTurn()));
    for (int32_t i = 1; i < kRoomPoolSize; ++i)
        ASSERT_TRUE(R().CreateRoom(kLair, local, &tag));
    EXPECT_EQ(R().NumberOfRooms, kRoomPoolSize);
    EXPECT_FALSE(R().CreateRoom(kLair, local, &tag)) << "a 673rd room";
    const uint16_t middle = R().Pool[300].TagId;
    R().ReleaseRoom(middle);
    EXPECT_EQ(R().FreeRoomList, middle);
    ASSERT_TRUE(R().CreateRoom(kLair, local, &tag));
    EXPECT_EQ(tag, middle);
    EXPECT_TRUE(R().ReleaseAllRooms());
    EXPECT_EQ(R().NumberOfRooms, 0);
    EXPECT_EQ(R().FreeRoomList, last);
    EXPECT_EQ(world->GetPlayer(local)->RoomList, 0);
}

TEST_F(Rooms, APendingLoadTagTakesThatRoomFromAnywhereInTheFreeList)
{
    const uint16_t wanted = R().Pool[17].TagId;
    R().LoadRoomTagPending = 1;
    R().LoadRoomTag = wanted;
    uint16_t tag = 0;
    ASSERT_TRUE(R().CreateRoom(kLair, local, &tag));
    EXPECT_EQ(tag, wanted);
    EXPECT_EQ(R().LoadRoomTagPending, 0);
    EXPECT_EQ(R().LoadRoomTag, 0);
}

TEST_F(Rooms, BuildingJoinsMergesAndMakesRoomsBySidesOnly)
{
    EXPECT_EQ(Build(3, 3), 1);
    EXPECT_EQ(Build(4, 2), 1) << "a diagonal neighbour makes a new room";
    EXPECT_EQ(Build(3, 5), 1);
    CRoom* north = RoomAt(3, 3);
    const CRoom* south = RoomAt(3, 5);
    ASSERT_NE(north, south);
    north->Health = 10;
    // The tile between the northern and the southern room joins the
    // northern one and merges the southern one into it.
    EXPECT_EQ(Build(3, 4), -1);
    CRoom* joined = RoomAt(3, 4);
    EXPECT_EQ(joined, north);
    EXPECT_EQ(RoomAt(3, 5), north);
    EXPECT_EQ(north->Size, 3);
    EXPECT_EQ(Chain(north), (std::vector<std::pair<int32_t, int32_t>>{{3, 3}, {3, 4}, {3, 5}}));
    EXPECT_EQ(north->Health, 10 + 50 + 50) << "the tile's and the merged room's health";
    EXPECT_EQ(R().NumberOfRooms, 2);
    // The health never rises above the full health of the size.
    north->Health = 190;
    Build(2, 4);
    EXPECT_EQ(north->Health, 200);
    EXPECT_EQ(north->TotalCapacity, 4) << "a lair holds its size";
    // Another owner or another type beside it makes its own room.
    EXPECT_EQ(Build(5, 4, kLair, enemy), 1);
    EXPECT_EQ(Build(3, 6, kTreasury), 1);
    EXPECT_EQ(RoomAt(3, 6)->TypeId, kTreasury);
}

TEST_F(Rooms, BuildingRefusesTileZeroAnUnknownTypeAndANewRoomWithoutBudget)
{
    int32_t change = 0;
    EXPECT_EQ(R().AddRoomTile(0, 0, kLair, local, 96, &change, 8), 0) << "(0, 0) ends every chain";
    EXPECT_EQ(R().AddRoomTile(3, 3, 7, local, 96, &change, 8), 0) << "no definition";
    EXPECT_EQ(R().AddRoomTile(3, 3, kLair, local, 0, &change, 8), 0);
    EXPECT_EQ(R().AddRoomTile(3, 3, kLair, local, -1, &change, 8), 0) << "97 rooms: below 0 is 0, not 255";
    EXPECT_EQ(At(3, 3)->TerrainType, kClaimed) << "nothing of the map changed";
    Build(3, 3);
    EXPECT_EQ(R().AddRoomTile(3, 4, kLair, local, 0, &change, 8), 1) << "joining needs no budget";
}

TEST_F(Rooms, SellingSplitsWithTheOldHealthShareAndReleasesTheLastTile)
{
    Build(3, 3);
    Build(4, 3);
    Build(5, 3);
    CRoom* room = RoomAt(3, 3);
    room->Health = 75;  // half of 3 x 50
    EXPECT_EQ(Sell(4, 3), 1);
    EXPECT_EQ(At(4, 3)->TerrainType, kClaimed);
    EXPECT_EQ(At(4, 3)->GetRoomTag(), 0);
    CRoom* west = RoomAt(3, 3);
    CRoom* east = RoomAt(5, 3);
    ASSERT_NE(west, nullptr);
    ASSERT_NE(east, nullptr);
    EXPECT_NE(west, east);
    EXPECT_EQ(west->Health, 25);
    EXPECT_EQ(east->Health, 25);
    EXPECT_EQ(R().NumberOfRooms, 2);
    west->Health = 0;
    EXPECT_EQ(Sell(3, 3), -1);
    EXPECT_EQ(R().NumberOfRooms, 1);
    east->Health = 1;  // 2 % of the full health: a piece keeps at least 1
    Build(6, 3);
    Build(7, 3);
    east = RoomAt(5, 3);
    east->Health = 1;
    EXPECT_EQ(Sell(6, 3), 1);
    EXPECT_EQ(RoomAt(5, 3)->Health, 1);
    EXPECT_EQ(RoomAt(7, 3)->Health, 1);
}

TEST_F(Rooms, ASoldBridgeTileBecomesWaterOrLavaAndASplitKeepsTheTypesWords)
{
    Build(3, 3, kBridge);
    Build(4, 3, kBridge);
    At(4, 3)->OwnerWord |= kOwnerLavaUnderRoom;
    RoomAt(3, 3)->SetData32(kRoomDataBridgeFlagToBurn, 1);
    Build(5, 3, kBridge);
    Sell(4, 3);
    EXPECT_EQ(At(4, 3)->TerrainType, kLava);
    EXPECT_EQ(RoomAt(3, 3)->GetData32(kRoomDataBridgeFlagToBurn), 1);
    EXPECT_EQ(RoomAt(5, 3)->GetData32(kRoomDataBridgeFlagToBurn), 1);
    Sell(3, 3);
    EXPECT_EQ(At(3, 3)->TerrainType, kWater);

    Build(3, 6, kPrison);
    Build(4, 6, kPrison);
    Build(5, 6, kPrison);
    RoomAt(3, 6)->SetData32(kRoomDataPrisonActivation, 1);
    RoomAt(3, 6)->SetData32(kRoomDataPrisonDoorOpen, 1);
    Sell(4, 6);
    for (int32_t x : {3, 5}) {
        EXPECT_EQ(RoomAt(x, 6)->GetData32(kRoomDataPrisonActivation), 1);
        EXPECT_EQ(RoomAt(x, 6)->GetData32(kRoomDataPrisonDoorOpen), 1);
    }
}

TEST_F(Rooms, APlayerBuildsForMoneyAndSellsOnlyItsOwnRoomTiles)
{
    world->GetRoomType(kLair)->CostPerTile = 30;
    CPlayer& me = *world->GetPlayer(local);
    // The money is the gold of a treasury (built free), which pays.
    DefineObjectType(3, objectflag::kGoldFlag).Health = 100;
    GetGlobalVariables()->SetValue(24, 100);
    EXPECT_EQ(me.BuildRoomTile(10, 8, kTreasury, 0, 1, 1, 8), 1);
    EXPECT_EQ(RoomAt(10, 8)->StoreGoldOnTile(10, 8, 50), 0);
    ASSERT_EQ(me.Money, 50);
    EXPECT_EQ(me.BuildRoomTile(3, 3, kLair, 0, 0, 1, 8), 1);
    EXPECT_EQ(me.Money, 20);
    EXPECT_EQ(me.NumberOfRooms, 2);
    EXPECT_EQ(me.BuildRoomTile(3, 4, kLair, 0, 0, 1, 8), 0) << "too dear";
    EXPECT_EQ(me.BuildRoomTile(3, 4, kLair, 0, 1, 1, 8), 1) << "free";
    EXPECT_EQ(me.Money, 20);
    EXPECT_EQ(world->GetPlayer(enemy)->SellRoomTile(3, 3, 0), 0) << "not its room";
    EXPECT_EQ(me.SellRoomTile(6, 6, 0), 0) << "no room tile";
    EXPECT_EQ(me.SellRoomTile(3, 3, 0), 1);
    EXPECT_EQ(me.SellRoomTile(3, 4, 0), 1);
    EXPECT_EQ(me.NumberOfRooms, 1);
    EXPECT_EQ(me.Money, 20) << "no refund";
}

// Random builds and sales by three owners of two types: after each the
// rooms are exactly the side-connected groups of the map.
TEST_F(Rooms, RoomsAreAlwaysTheSideConnectedGroups)
{
    const uint16_t owners[3] = {local, enemy, hero};
    const uint8_t types[2] = {kLair, kTreasury};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int32_t step = 0; step < 1500; ++step) {
        const int32_t x = 1 + int32_t(next(14));
        const int32_t y = 1 + int32_t(next(10));
        if (CRoom* room = RoomAt(x, y)) {
            CPlayer* owner = world->GetPlayer(room->Owner);
            ASSERT_EQ(owner->SellRoomTile(x, y, 0), 1);
        } else {
            const uint16_t owner = owners[next(3)];
            At(x, y)->SetOwner(owner);
            ASSERT_EQ(world->GetPlayer(owner)->BuildRoomTile(x, y, types[next(2)], 0, 1, 1, 8), 1);
        }
        // The oracle: flood fill over side neighbours of the same type and owner.
        std::map<uint16_t, int32_t> sizes;
        std::set<uint16_t> seen;
        std::vector<std::vector<int32_t>> group(16, std::vector<int32_t>(12, -1));
        int32_t groups = 0;
        int32_t roomTiles = 0;
        for (int32_t ty = 0; ty < 12; ++ty)
            for (int32_t tx = 0; tx < 16; ++tx) {
                const MapElement* e = At(tx, ty);
                const bool floor = e->TerrainType == kRoomFloor || e->TerrainType == kSecondFloor;
                const CRoom* room = RoomAt(tx, ty);
                ASSERT_EQ(floor, room != nullptr) << "room terrain without a room at " << tx << "," << ty;
                if (!room)
                    continue;
                ++roomTiles;
                ++sizes[room->TagId];
                if (group[tx][ty] >= 0)
                    continue;
                std::queue<std::pair<int32_t, int32_t>> open;
                open.push({tx, ty});
                group[tx][ty] = groups;
                while (!open.empty()) {
                    auto [cx, cy] = open.front();
                    open.pop();
                    ASSERT_EQ(RoomAt(cx, cy), room) << "one group, one room";
                    for (auto [dx, dy] : {std::pair{0, -1}, {1, 0}, {0, 1}, {-1, 0}}) {
                        const int32_t nx = cx + dx, ny = cy + dy;
                        if (nx < 0 || ny < 0 || nx >= 16 || ny >= 12 || group[nx][ny] >= 0)
                            continue;
                        const CRoom* other = RoomAt(nx, ny);
                        if (other && other->TypeId == room->TypeId && At(nx, ny)->GetOwnerTag() == room->Owner) {
                            group[nx][ny] = groups;
                            open.push({nx, ny});
                        }
                    }
                }
                ASSERT_TRUE(seen.insert(room->TagId).second) << "a room of two groups";
                ++groups;
            }
        ASSERT_EQ(R().NumberOfRooms, groups);
        int32_t chained = 0;
        WalkTagList<CRoom>(R().RoomList, &CRoom::ManagerNode, [&](CRoom* room) {
            const auto tiles = Chain(room);
            EXPECT_EQ(int32_t(tiles.size()), room->Size);
            EXPECT_EQ(sizes[room->TagId], room->Size);
            EXPECT_EQ(tiles.back(), std::make_pair(int32_t(room->LastSlab[0]), int32_t(room->LastSlab[1])));
            chained += room->Size;
        });
        ASSERT_EQ(chained, roomTiles) << "each room tile in one chain";
        int32_t free = 0;
        WalkTagList<CRoom>(R().FreeRoomList, &CRoom::ManagerNode, [&free](CRoom*) { ++free; });
        ASSERT_EQ(free + R().NumberOfRooms, kRoomPoolSize);
        int32_t counted = 0;
        for (uint16_t owner : owners)
            counted += world->GetPlayer(owner)->NumberOfRooms;
        ASSERT_EQ(counted, R().NumberOfRooms);
    }
}

TEST_F(Rooms, TheRoomsBlockIsEightBytesEmptyAndARoomBlock124WithoutObjects)
{
    const std::vector<uint8_t> empty = SaveRooms();
    EXPECT_EQ(empty, (std::vector<uint8_t>{120, 0, 0, 0, 0, 0, 0, 0}));
    Build(3, 3);
    CRoom* room = RoomAt(3, 3);
    room->Health = 0x01020304;
    room->SetData32(kRoomDataPrisonActivation, 7);
    const std::vector<uint8_t> bytes = SaveRooms();
    ASSERT_EQ(bytes.size(), 8u + 124u);
    ByteWriter expected;
    expected.I32(120);
    expected.I32(1);
    expected.U16(room->TagId);
    expected.I32(0x01020304);
    for (int32_t i = 0; i < 4; ++i)
        expected.I32(0);
    for (int32_t i = 0; i < kRoomDataSize; ++i)
        expected.U8(i == 16 ? 7 : 0);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8 + 52), expected.Data());
    EXPECT_EQ(bytes[8 + 116], 194);
    EXPECT_EQ(bytes[8 + 120], 0) << "N = 0";
    // Save, load, save gives the same bytes.
    room->Health = 0;
    ASSERT_EQ(LoadRooms(bytes), 1);
    EXPECT_EQ(room->Health, 0x01020304);
    EXPECT_EQ(SaveRooms(), bytes);
}

TEST_F(Rooms, BadRoomsBlocksAreRefusedWithOneLogLine)
{
    Build(3, 3);
    Build(6, 6);
    const std::vector<uint8_t> good = SaveRooms();
    const uint16_t first = uint16_t(good[8] | (good[9] << 8));
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> edit;
    };
    const Case cases[] = {
        {"block marker", [](std::vector<uint8_t>& b) { b[0] = 121; }},
        {"count", [](std::vector<uint8_t>& b) { b[4] = 3; }},
        {"room marker", [](std::vector<uint8_t>& b) { b[8 + 116] = 193; }},
        {"object count", [](std::vector<uint8_t>& b) { b[8 + 123] = 0x80; }},
        {"free tag", [](std::vector<uint8_t>& b) { b[8] = uint8_t(b[8] - 1); }},
        {"twice", [first](std::vector<uint8_t>& b) { b[8 + 124] = uint8_t(first); b[8 + 125] = uint8_t(first >> 8); }},
        {"short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }},
        {"a missing object", [](std::vector<uint8_t>& b) { b[8 + 120] = 1; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.edit(bytes);
        int32_t result = -1;
        const std::string log = Logged([&] { result = LoadRooms(bytes); });
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.name << ": " << log;
    }
    EXPECT_EQ(LoadRooms(good), 1);
}

TEST_F(Rooms, TheChecksumLeavesOutPresentation)
{
    Build(3, 3);
    CRoom* room = RoomAt(3, 3);
    const uint32_t sum = room->GetChecksum();
    room->LightList = 9;
    room->SoundHandle = 77;
    room->ClockMusicVolume = 5;
    room->ClockMusicOn = 1;
    EXPECT_EQ(room->GetChecksum(), sum);
    room->DiscoModeActive = 1;
    EXPECT_EQ(room->GetChecksum(), sum + 1);
    EXPECT_EQ(R().GetChecksum(), 1u + room->GetChecksum()) << "Opened, then the rooms";
}

TEST_F(Rooms, TheBehaviourTableReadsZeroOutsideItsTypes)
{
    for (uint8_t type : {uint8_t(0), uint8_t(27), uint8_t(255)})
        EXPECT_EQ(GetRoomTypeBehaviour(type), nullptr);
    const RoomTypeBehaviour* prison = GetRoomTypeBehaviour(11);
    ASSERT_NE(prison, nullptr);
    EXPECT_EQ(prison->CreatureDropStateId, 114);
    EXPECT_EQ(prison->EnemyCreatureStateId, 114);
    EXPECT_EQ(prison->ObjectDropStateId, 3);
    EXPECT_EQ(prison->WorkJobId, 22);
    for (uint8_t type : {17, 18, 19, 20, 22, 24})
        EXPECT_EQ(GetRoomTypeBehaviour(type)->OnProcessTurn, nullptr) << int(type);
    for (uint8_t type = 1; type <= 26; ++type)
        EXPECT_EQ(GetRoomTypeBehaviour(type)->TypeId, type);
    Build(3, 3);
    EXPECT_EQ(RoomAt(3, 3)->Functional, 1) << "a lair is functional when made";
}

TEST_F(Rooms, ARoomInTheMiddleOfTheTurnLoopMayBeReleased)
{
    Build(3, 3);
    Build(6, 6);
    EXPECT_EQ(R().ProcessTurn(), 1);
    EXPECT_EQ(R().NumberOfRooms, 2);
}

} // namespace

namespace {

// The tag table hands ids out round from a hint, so a pool made near the
// table's end takes ids past it from the bottom again: its last rooms hold
// ids below its first room's. Every pool room is still made.
class RoomPoolAtTheTableEnd : public maptest::MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        // The pool made again from near the table's end.
        world->Rooms.DestroyAllRooms();
        ThingTagHint = uint16_t(kLastTagId - 100);
        ASSERT_TRUE(world->Rooms.Init(world.get()));
    }
};

TEST_F(RoomPoolAtTheTableEnd, RoomsWhoseTagsWrappedAreMade)
{
    const CRoomManager& rooms = world->Rooms;
    ASSERT_NE(rooms.Pool, nullptr);
    ASSERT_LT(rooms.Pool[kRoomPoolSize - 1].TagId, rooms.Pool[0].TagId) << "the pool's ids wrapped";
    uint16_t tag = 0;
    ASSERT_TRUE(world->Rooms.CreateRoom(kTreasury, local, &tag));
    EXPECT_EQ(tag, rooms.Pool[kRoomPoolSize - 1].TagId);
    EXPECT_NE(world->Rooms.GetPoolRoom(tag), nullptr);
}

} // namespace
