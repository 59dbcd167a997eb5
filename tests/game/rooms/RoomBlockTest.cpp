// The rooms' saved block against the fixture writer's layout table: every
// field of a room block read from the writer's bytes, saved again as the
// same bytes, in a world whose rooms were rebuilt first as a map load does.
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/RoomBlockWriter.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomManager.h"
#include "game/world/MapTestSupport.h"

namespace {

using namespace maptest;

constexpr uint8_t kBlockTestLair = 2;
constexpr uint8_t kBlockTestGuardPost = 9;

class RoomBlocks : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        GetTerrain(kRoomFloor).TerrainAtFullHealth = kClaimed;
        DefineRoomType(kBlockTestLair, kRoomFloor);
        DefineRoomType(kBlockTestGuardPost, kRoomFloor);
        OpenGrid(12, 10);
        FillRect(0, 0, 11, 9, kClaimed, local);
    }
    CRoom* BuildRoom(int32_t x, int32_t y, uint8_t type, uint16_t owner)
    {
        int32_t change = 0;
        EXPECT_EQ(world->Rooms.AddRoomTile(x, y, type, owner, 96, &change, 8), 1);
        return world->Rooms.GetRoom(At(x, y)->GetRoomTag());
    }
    std::vector<uint8_t> Save()
    {
        MemoryFile file;
        EXPECT_EQ(world->Rooms.Save(&file), 1);
        return file.bytes;
    }
};

// Every field a value of its own, so a field read or written at another
// offset, or at another width, shows as a different byte.
fixtures::SavedRoom EveryFieldDistinct(uint16_t tag, uint8_t base)
{
    fixtures::SavedRoom room;
    room.tag = tag;
    room.health = 0x01020304 + base;
    room.clockMusicVolume = 0x11121314 + base;
    room.clockMusicOn = 0x21222324 + base;
    room.discoModeActive = 0x31323334 + base;
    room.discoModeStartedOnGameTick = 0x41424344 + base;
    for (size_t i = 0; i < room.data.size(); ++i)
        room.data[i] = uint8_t(0x80 + base + i);
    for (size_t i = 0; i < room.capacities.size(); ++i)
        room.capacities[i] = uint16_t(0x5150 + 0x101 * i + base);
    room.gameTickLastUpdated = 0x61626364 + base;
    room.gameTickStartFight = 0x71727374 + base;
    room.gameTickFightDuration = 0x0a0b0c0d + base;
    room.minimumRoomFightDurationSeconds = uint8_t(0xe1 + base);
    room.specialTileOffset = uint8_t(0xe2 + base);
    room.sparkPosition = 0x1a1b1c1d + base;
    room.sparkPositionUpdate = int16_t(-1234 - base);
    room.sparkSlab[0] = uint8_t(0xe3 + base);
    room.sparkSlab[1] = uint8_t(0xe4 + base);
    room.sparkEdge = uint8_t(0xe5 + base);
    room.beingDeleted = 0x2a2b2c2d + base;
    room.gameTickLastFightEffect = 0x3a3b3c3d + base;
    room.wallAlignmentX = -7 - base;
    room.wallAlignmentY = 0x4a4b4c4d + base;
    room.flags = uint8_t(0xf6 + base);
    room.orientation = 0x5a5b5c5d + base;
    room.gameTickLastOnChangeSize = 0x6a6b6c6d + base;
    room.functional = 0x7a7b7c7d + base;
    return room;
}

TEST_F(RoomBlocks, EveryFieldOfTheWritersBlockReadsBackAndSavesAsTheSameBytes)
{
    // The manager saves its rooms from the last of its list to the first:
    // the first room built is the last of the list.
    CRoom* first = BuildRoom(2, 2, kBlockTestLair, local);
    CRoom* second = BuildRoom(7, 6, kBlockTestGuardPost, enemy);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::vector<uint8_t> bytes =
        fixtures::WriteRoomsBlock({EveryFieldDistinct(first->TagId, 0), EveryFieldDistinct(second->TagId, 3)});
    ASSERT_EQ(bytes.size(), 8u + 2 * 124u);
    MemoryFile file(bytes);
    ASSERT_EQ(world->Rooms.Load(&file), 1);
    EXPECT_EQ(first->Health, 0x01020304);
    EXPECT_EQ(first->SparkPositionUpdate, -1234);
    EXPECT_EQ(first->WallItemPhase[0], -7);
    EXPECT_EQ(second->Orientation, 0x5a5b5c5d + 3);
    EXPECT_EQ(second->Data[29], 0x80 + 3 + 29);
    EXPECT_EQ(Save(), bytes);
    // Fields that are not saved stay as the rebuild made them.
    EXPECT_EQ(first->TypeId, kBlockTestLair);
    EXPECT_EQ(second->Owner, enemy);
    EXPECT_EQ(first->Size, 1);
}

} // namespace
