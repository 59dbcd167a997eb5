// Rooms through a saved game: Sample1 with rooms built on player 3's claimed
// floor, saved and read into a fresh world (the driver's save-and-reload
// step), or with only its things read again. The save after the load must
// give the same bytes, and the rooms the same chains, lists, capacities,
// checksums and mana as before.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomManager.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/world/MapElement.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;

namespace roomsavereload {

constexpr uint8_t kTreasury = 1;
constexpr uint8_t kLair = 2;

struct RoomView {
    uint8_t TypeId = 0;
    uint8_t FirstSlab[2] = {};
    uint8_t LastSlab[2] = {};
    std::vector<std::pair<int32_t, int32_t>> Chain;
    uint16_t ObjectList = 0;
    uint16_t UsedCapacity = 0;
    uint16_t UsedObjectCapacity = 0;
    int32_t GoldTally = 0;
    uint32_t Checksum = 0;
};

CRoom* RoomAt(CWorld& world, int32_t column, int32_t row)
{
    return world.Rooms.GetRoom(world.GetMapElement(column, row)->GetRoomTag());
}

RoomView ViewOf(CWorld& world, int32_t column, int32_t row)
{
    RoomView view;
    const CRoom* room = RoomAt(world, column, row);
    if (!room)
        return view;
    view.TypeId = room->TypeId;
    view.FirstSlab[0] = room->FirstSlab[0];
    view.FirstSlab[1] = room->FirstSlab[1];
    view.LastSlab[0] = room->LastSlab[0];
    view.LastSlab[1] = room->LastSlab[1];
    ForEachRoomTile(*room, [&view](int32_t x, int32_t y) { view.Chain.emplace_back(x, y); });
    view.ObjectList = room->ObjectList;
    view.UsedCapacity = room->UsedCapacity;
    view.UsedObjectCapacity = room->UsedObjectCapacity;
    view.GoldTally = room->GetGoldTally();
    view.Checksum = room->GetChecksum();
    return view;
}

void ExpectSameRoom(const RoomView& before, const RoomView& after, const char* what)
{
    EXPECT_EQ(after.TypeId, before.TypeId) << what;
    EXPECT_EQ(after.FirstSlab[0], before.FirstSlab[0]) << what;
    EXPECT_EQ(after.FirstSlab[1], before.FirstSlab[1]) << what;
    EXPECT_EQ(after.LastSlab[0], before.LastSlab[0]) << what;
    EXPECT_EQ(after.LastSlab[1], before.LastSlab[1]) << what;
    EXPECT_EQ(after.Chain, before.Chain) << what;
    EXPECT_EQ(after.ObjectList, before.ObjectList) << what;
    EXPECT_EQ(after.UsedCapacity, before.UsedCapacity) << what;
    EXPECT_EQ(after.UsedObjectCapacity, before.UsedObjectCapacity) << what;
    EXPECT_EQ(after.GoldTally, before.GoldTally) << what;
    EXPECT_EQ(after.Checksum, before.Checksum) << what;
}

class RoomSaveReload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScenarioDriver::Options options;
        // The real load's own values: nothing carried over by name.
        options.Exceptions.MaxManaGainPerSecond = false;
        m_driver = std::make_unique<ScenarioDriver>(std::move(options));
        ASSERT_EQ(m_driver->Manager().AttachEngine(&m_engine, &GetSettings().Video), 1);
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(m_driver->Environment().Folder()));
        ASSERT_TRUE(m_driver->Load(tools::kSampleLevelName));
    }

    CWorld& World() { return m_driver->World(); }
    CPlayer* Local() { return World().Players.GetPlayerByNumber(tools::kSampleLocalPlayer); }

    // Builds free room tiles of a type on player 3's claimed floor, in the
    // order given.
    void Build(uint8_t type, const std::vector<std::pair<int32_t, int32_t>>& tiles)
    {
        for (const auto& [x, y] : tiles)
            ASSERT_EQ(Local()->BuildRoomTileNow(x, y, type, 1, 1), 1) << x << "," << y;
    }

    // A live thing that is neither a creature nor an object.
    uint16_t OtherKindTag()
    {
        for (int32_t kind : {kThingDoor, kThingTrap, kThingDeadBody, kThingEffectGenerator, kThingActionPoint})
            if (const uint16_t tag = World().Things.GetListHead(kind))
                return tag;
        return 0;
    }

    gametest::RecordingEngine m_engine;
    std::unique_ptr<ScenarioDriver> m_driver;
};

// A room built in play chains its tiles in the order they were built; the
// map's load rebuilds it tile by tile in map order. The saved chain must
// come back, or the save after the load writes other next-tile bytes and
// the gold store, the tile picks and the heart's centre follow another
// first tile.
TEST_F(RoomSaveReload, ARoomBuiltInPlayKeepsItsTileChain)
{
    Build(kTreasury, {{7, 8}, {6, 8}, {7, 7}, {6, 7}, {6, 9}});
    m_driver->Run(1);
    const RoomView before = ViewOf(World(), 7, 7);
    ASSERT_EQ(before.Chain.size(), 5u);
    ASSERT_EQ(before.Chain.front(), std::make_pair(7, 8));
    const uint32_t checksum = World().ComputeChecksum();
    EXPECT_EQ(m_driver->SaveAndReload(), "");
    ExpectSameRoom(before, ViewOf(World(), 7, 7), "after the load");
    EXPECT_EQ(World().ComputeChecksum(), checksum);
}

// A sale splits a room: each piece keeps the old chain's order, and a
// reload gives the pieces their chains and the rooms block its order back.
TEST_F(RoomSaveReload, PiecesOfASoldRoomKeepTheirChainsAndOrder)
{
    Build(kLair, {{7, 7}, {7, 8}, {7, 6}, {7, 9}, {6, 8}, {8, 8}});
    Build(kTreasury, {{12, 12}, {11, 12}});
    ASSERT_EQ(Local()->SellRoomTile(7, 8, 0), 1);
    m_driver->Run(1);
    const std::pair<int32_t, int32_t> pieces[] = {{7, 7}, {6, 8}, {8, 8}, {7, 9}, {11, 12}};
    std::vector<RoomView> before;
    for (const auto& [x, y] : pieces)
        before.push_back(ViewOf(World(), x, y));
    ASSERT_EQ(before[0].Chain.size(), 2u);
    const uint32_t checksum = World().ComputeChecksum();
    EXPECT_EQ(m_driver->SaveAndReload(), "");
    for (size_t i = 0; i < before.size(); ++i)
        ExpectSameRoom(before[i], ViewOf(World(), pieces[i].first, pieces[i].second), "piece");
    EXPECT_EQ(World().ComputeChecksum(), checksum);
}

// Gold piles are made and linked one by one; the restore must give back
// the room's object list in that order (its head is summed), and neither a
// whole load nor a load of the things alone may change the room's counts.
TEST_F(RoomSaveReload, GoldPilesKeepTheirOrderAndCountOnceAfterALoad)
{
    Build(kTreasury, {{6, 6}, {7, 6}, {6, 7}});
    CRoom* room = RoomAt(World(), 6, 6);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->StoreGoldOnTile(6, 6, 2500), 0);
    m_driver->Run(1);
    const RoomView before = ViewOf(World(), 6, 6);
    ASSERT_EQ(before.GoldTally, 2500);
    ASSERT_EQ(before.UsedCapacity, 3) << "a pile takes one unit of the treasury's space";
    const uint32_t checksum = World().ComputeChecksum();

    EXPECT_EQ(m_driver->SaveAndReload(), "");
    ExpectSameRoom(before, ViewOf(World(), 6, 6), "after a whole load");
    EXPECT_EQ(World().ComputeChecksum(), checksum);

    EXPECT_TRUE(m_driver->ReloadThings());
    ExpectSameRoom(before, ViewOf(World(), 6, 6), "after the things were read again");
    EXPECT_EQ(World().ComputeChecksum(), checksum);

    // The piles still come out of the room as they should afterwards.
    CRoom* reloaded = RoomAt(World(), 6, 6);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->TakeGoldFromTile(6, 6, 2500), 2500);
    EXPECT_EQ(reloaded->UsedCapacity, 0);
    EXPECT_EQ(reloaded->ObjectList, 0);
}

// Each tile's mana is restored once by the map's load: a room tile, which
// the load also builds again with the same owner, must not count twice or
// three times. A room built in play keeps the mana of the floor it stands
// on, which Sample1's room floors match.
TEST_F(RoomSaveReload, RoomFloorsGiveTheSameManaAfterALoad)
{
    const int32_t gain = Local()->ManaGainPerSecond;
    const int32_t cap = Local()->MaxManaGainPerSecond;
    Build(kTreasury, {{6, 9}, {6, 10}});
    Build(kLair, {{12, 7}, {12, 8}, {11, 7}});
    EXPECT_EQ(Local()->ManaGainPerSecond, gain) << "the rooms stand on claimed floor of the same mana";
    EXPECT_EQ(Local()->MaxManaGainPerSecond, cap);
    m_driver->Run(1);
    EXPECT_EQ(m_driver->SaveAndReload(), "");
    EXPECT_EQ(Local()->ManaGainPerSecond, gain);
    EXPECT_EQ(Local()->MaxManaGainPerSecond, cap);
    // Again, from the reloaded game.
    EXPECT_EQ(m_driver->SaveAndReload(), "");
    EXPECT_EQ(Local()->ManaGainPerSecond, gain);
    EXPECT_EQ(Local()->MaxManaGainPerSecond, cap);
}

// A saved chain that does not chain the room's tiles (a link into another
// room, a loop) leaves the rebuilt chain in place with one log line.
TEST_F(RoomSaveReload, ABrokenSavedChainKeepsTheRebuiltOne)
{
    Build(kTreasury, {{7, 7}, {7, 6}, {6, 6}});
    CRoomManager& rooms = World().Rooms;
    CRoom* room = RoomAt(World(), 6, 6);
    ASSERT_NE(room, nullptr);
    const uint32_t width = World().Map.Width;
    const size_t tiles = size_t(width) * World().Map.Height;
    auto savedLinks = [&]() {
        std::vector<uint8_t> links(tiles * 2, 0);
        for (size_t i = 0; i < tiles; ++i) {
            const MapElement* e = World().GetMapElement(int32_t(i % width), int32_t(i / width));
            links[i * 2] = e->NextRoomTile[0];
            links[i * 2 + 1] = e->NextRoomTile[1];
        }
        return links;
    };
    const std::vector<uint8_t> good = savedLinks();
    const RoomView before = ViewOf(World(), 6, 6);
    struct Damage {
        const char* what;
        size_t tile;
        uint8_t next[2];
    };
    const Damage cases[] = {
        {"a loop back to the first tile", 6 * width + 6, {7, 7}},
        {"a link to a tile of no room", 6 * width + 6, {20, 20}},
        {"a link off the map", 6 * width + 6, {200, 200}},
        {"two tiles entering one", 7 * width + 7, {6, 6}},
    };
    for (const Damage& damage : cases) {
        std::vector<uint8_t> links = good;
        links[damage.tile * 2] = damage.next[0];
        links[damage.tile * 2 + 1] = damage.next[1];
        rooms.RestoreSavedTileChains(links);
        ExpectSameRoom(before, ViewOf(World(), 6, 6), damage.what);
    }
    EXPECT_NE(m_driver->Environment().ReadMessageLog().find("saved tile chain"), std::string::npos);
    // The sound links go through.
    rooms.RestoreSavedTileChains(good);
    ExpectSameRoom(before, ViewOf(World(), 6, 6), "sound links");
}

// The marks play leaves on a room's tiles, which the map's load rebuilds
// tile by tile: the door mark of the owner word (a prison's door tile) and
// the tile's room counter (a burning bridge's stage). Both come back as
// saved.
TEST_F(RoomSaveReload, ARoomTilesDoorMarkAndCounterComeBack)
{
    Build(kTreasury, {{7, 7}, {7, 6}, {6, 6}, {6, 7}});
    m_driver->Run(1);
    MapElement* door = World().Map.GetMapElement(7, 6);
    door->OwnerWord = uint16_t(door->OwnerWord | kOwnerDoor);
    World().Map.GetMapElement(6, 6)->SetRoomCounter(5);
    const uint32_t checksum = World().ComputeChecksum();
    EXPECT_EQ(m_driver->SaveAndReload(), "");
    EXPECT_NE(World().Map.GetMapElement(7, 6)->OwnerWord & kOwnerDoor, 0);
    EXPECT_EQ((World().Map.GetMapElement(6, 6)->FlagByte & kTileRoomCounterMask) >> 1, 5);
    EXPECT_EQ(World().ComputeChecksum(), checksum);
}

// A saved hand or call to arms names what it holds by tag: a tag of a live
// thing of another kind (a crafted or damaged file) refuses the load with
// one line, while a stale tag of nothing alive reads back as play left it.
TEST_F(RoomSaveReload, AHandTagOfAnotherKindOfThingRefusesTheLoad)
{
    const uint16_t point = OtherKindTag();
    ASSERT_NE(point, 0);
    Local()->ThingInHand[0] = 4000;   // no live thing: a stale entry
    Local()->NumberOfThingsInHand = 1;
    EXPECT_EQ(m_driver->SaveAndReload(), "");
    Local()->ThingInHand[0] = point;
    const std::string handFault = m_driver->SaveAndReload();
    EXPECT_NE(handFault.find("neither a creature nor an object"), std::string::npos) << handFault;
}

TEST_F(RoomSaveReload, ACallToArmsTagOfAnotherKindOfThingRefusesTheLoad)
{
    const uint16_t point = OtherKindTag();
    ASSERT_NE(point, 0);
    Local()->CallToArmsTag = point;
    const std::string fault = m_driver->SaveAndReload();
    EXPECT_NE(fault.find("no object"), std::string::npos) << fault;
}

// A saved prison owner names a player by tag: a tag of a live thing of
// another kind refuses the load with one line, while a tag of nothing
// alive reads back as play left it.
TEST_F(RoomSaveReload, APrisonOwnerTagOfAnotherKindOfThingRefusesTheLoad)
{
    const uint16_t point = OtherKindTag();
    ASSERT_NE(point, 0);
    CCreature* prisoner = static_cast<CCreature*>(ThingTagTable[World().Things.GetListHead(kThingCreature)]);
    ASSERT_NE(prisoner, nullptr);
    const uint16_t tag = prisoner->TagId;
    prisoner->PrisonOwner = Local()->TagId;
    EXPECT_EQ(m_driver->SaveAndReload(), "");
    CCreature* loaded = static_cast<CCreature*>(ThingTagTable[tag]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->PrisonOwner, Local()->TagId);
    loaded->PrisonOwner = 4000;   // no live thing: a stale entry
    EXPECT_EQ(m_driver->SaveAndReload(), "");
    loaded = static_cast<CCreature*>(ThingTagTable[tag]);
    EXPECT_EQ(loaded->PrisonOwner, 4000);
    loaded->PrisonOwner = point;
    const std::string fault = m_driver->SaveAndReload();
    EXPECT_NE(fault.find("no player"), std::string::npos) << fault;
}

} // namespace roomsavereload
