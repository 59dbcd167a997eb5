// Players: dragged room areas built one diagonal a turn and paid tile by
// tile, sold areas and tiles, bridges, and the commands 47 to 49 that
// start them.
#include <gtest/gtest.h>

#include <vector>

#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/support/MessageTestSupport.h"
#include "game/things/Object.h"
#include "game/world/CommandTestSupport.h"
#include "game/world/GlobalVariables.h"

namespace {

using namespace commandtest;

constexpr uint8_t kPlaceTreasury = 1;
constexpr uint8_t kPlaceBridge = 8;
constexpr uint8_t kPlaceBridgeFloor = 12;
constexpr uint16_t kPlaceCost = 10;
constexpr int32_t kAreaTooDear = 55;
constexpr int32_t kBuildSample = 241;
constexpr int32_t kPlacementEffect = 81;
constexpr uint32_t kPlaceFloorBank = 5;
constexpr uint8_t kPlaceLooseGold = 1;
constexpr uint8_t kPlaceGoldPile = 3;
// The gold store: a treasury tile in the far corner, clear of every area
// the tests place, sell or flood, holding up to this much gold.
constexpr int32_t kPlaceStoreX = 14;
constexpr int32_t kPlaceStoreY = 10;
constexpr uint32_t kPlaceGoldPerTile = 2000000;

class RoomPlacement : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        GetTerrain(kRoomFloor).TerrainAtFullHealth = kClaimed;
        GetTerrain(kRoomFloor).SoundBank = kPlaceFloorBank;
        DefineTerrain(kPlaceBridgeFloor, kTerrainRoomFloor | kTerrainOwnable, 50, 50);
        RoomDefinition& treasury = DefineRoomType(kPlaceTreasury, kRoomFloor, kRoomFlagOnOwnFloor | kRoomFlagPillars);
        treasury.FlagByte = uint8_t(treasury.Flags);
        treasury.CostPerTile = kPlaceCost;
        treasury.TileKind = 2;
        RoomDefinition& bridge = DefineRoomType(kPlaceBridge, kPlaceBridgeFloor, kRoomFlagOnWater);
        bridge.CostPerTile = kPlaceCost;
        DefineObjectType(76);
        OpenGrid(16, 12);
        FillRect(0, 0, 15, 11, kClaimed, local);
        world->WaterTerrainTypeId = kWater;
        Local().RoomInfo[kPlaceTreasury].Availability = 3;
        GetGlobalVariables()->SetValue(104, 50);
        manager.GameTurn = 10;
    }

    CRoom* RoomAt(int32_t x, int32_t y) { return world->Rooms.GetRoom(At(x, y)->GetRoomTag()); }
    int32_t Place(uint8_t type, int32_t sx, int32_t sy, int32_t ex, int32_t ey)
    {
        return Local().StartRoomPlacement(type, TileWord(sx, sy), TileWord(ex, ey));
    }
    // Runs the player's placements and removals of the next turns.
    void Turns(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            Local().ProcessRoomPlacements();
            Local().ProcessRoomRemovals();
            ++manager.GameTurn;
        }
    }
    // The player's money is the gold in its treasuries: a treasury tile is
    // built free in the far corner and the gold stored on it, so that costs
    // are taken from real gold. Counts of rooms include this one.
    CRoom* Store() { return RoomAt(kPlaceStoreX, kPlaceStoreY); }
    void Fund(int32_t gold)
    {
        if (!Store()) {
            for (uint8_t id : {kPlaceLooseGold, kPlaceGoldPile})
                DefineObjectType(id, objectflag::kGoldFlag).Health = 100; // gold does not decay
            GetGlobalVariables()->SetValue(24, kPlaceGoldPerTile);
            ASSERT_EQ(Local().BuildRoomTile(kPlaceStoreX, kPlaceStoreY, kPlaceTreasury, 0, 1, 1, 8), 1);
        }
        ASSERT_NE(Store(), nullptr);
        const int32_t before = Local().Money;
        ASSERT_EQ(Store()->StoreGoldOnTile(kPlaceStoreX, kPlaceStoreY, gold), 0);
        ASSERT_EQ(Local().Money, before + gold);
    }
    // The gold lying in all of the player's treasuries.
    int64_t TreasuryGold()
    {
        int64_t sum = 0;
        WalkTagList<CRoom>(Local().RoomList, &CRoom::PlayerNode, [&sum](CRoom* room) {
            sum += room->TypeId == kPlaceTreasury ? room->GetGoldTally() : 0;
        });
        return sum;
    }
    // The gold lying loose on the map (neutral gold objects).
    int64_t LooseGold()
    {
        int64_t sum = 0;
        for (int32_t y = 0; y < int32_t(Map().Height); ++y)
            for (int32_t x = 0; x < int32_t(Map().Width); ++x)
                for (uint16_t tag = At(x, y)->MapWhoHead; tag != 0;) {
                    CThing* thing = TagCast<CThing>(GetTaggedObject(tag));
                    if (!thing)
                        break;
                    if (thing->Type == kThingObject && !thing->IsDead() &&
                        static_cast<CObject*>(thing)->TypeId == kPlaceLooseGold)
                        sum += static_cast<CObject*>(thing)->GoldHeld;
                    tag = thing->MapWhoNode.Next;
                }
        return sum;
    }
    size_t Messages55() { return test::LiveMessages(world->MessageQueue, kAreaTooDear).size(); }
    size_t BuildSounds()
    {
        size_t n = 0;
        // The floor's bank: the pillars' own sounds come from theirs.
        for (const auto& p : sound.played)
            n += p.sample == kBuildSample && p.bank == kPlaceFloorBank ? 1 : 0;
        return n;
    }
    MapRecordingSound sound;
};

TEST_F(RoomPlacement, AnAreaFillsFromTheEndCornerOneDiagonalATurnAndPaysEachTile)
{
    Fund(1000);
    const size_t effectsBefore = engine.effects.size();
    ASSERT_EQ(Place(kPlaceTreasury, 4, 4, 2, 2), 1);
    EXPECT_EQ(Local().RoomPlacementInfo[0].GameTickInitiated, 10);
    const int32_t expectedBuilt[5] = {1, 3, 6, 8, 9};
    for (int32_t t = 0; t < 5; ++t) {
        Turns(1);
        int32_t built = 0;
        for (int32_t y = 2; y <= 4; ++y)
            for (int32_t x = 2; x <= 4; ++x)
                built += RoomAt(x, y) ? 1 : 0;
        EXPECT_EQ(built, expectedBuilt[t]) << "turn " << t;
        if (t == 0) {
            EXPECT_NE(RoomAt(2, 2), nullptr) << "the end corner first";
            EXPECT_EQ(BuildSounds(), 0u) << "no sound in the command's own turn";
        }
    }
    EXPECT_EQ(Local().RoomPlacementInfo[0].RoomTypeId, 0) << "freed at the start corner";
    EXPECT_EQ(Local().Money, 1000 - 9 * kPlaceCost);
    EXPECT_EQ(TreasuryGold(), 1000 - 9 * kPlaceCost) << "paid out of the stored gold";
    EXPECT_EQ(Local().Stats.MoneySpent, 9 * kPlaceCost);
    EXPECT_EQ(Local().NumberOfRooms, 2) << "the area and the gold store";
    EXPECT_EQ(BuildSounds(), 8u);
    ASSERT_EQ(engine.effects.size() - effectsBefore, 9u);
    EXPECT_EQ(engine.effects[effectsBefore].id, kPlacementEffect);
    // The end bracket gave the treasury its four pillars.
    int32_t pillars = 0;
    WalkTagList<CObject>(RoomAt(3, 3)->ThingList, &CObject::AutoPlacedObjectNode,
                         [&pillars](CObject* o) { pillars += o->TypeId == 76 ? 1 : 0; });
    EXPECT_EQ(pillars, 4);
}

TEST_F(RoomPlacement, UnaffordableAreasAreRefusedWithMessage55OnlyWhenLarge)
{
    struct Case {
        int32_t x0, y0, x1, y1;
        int32_t money;
        int32_t result;
        size_t messages;
    };
    const Case cases[] = {
        {2, 2, 2, 9, 0, 0, 0},    // a 1 x N strip
        {2, 2, 3, 3, 0, 0, 0},    // 2 x 2
        {2, 2, 3, 4, 0, 0, 0},    // 2 x 3
        {2, 2, 4, 4, 0, 0, 1},    // 3 x 3
        {2, 2, 4, 4, -200, 0, 1}, // a debt is not a fortune
        {2, 2, 4, 4, 90, 1, 0},   // exactly enough
    };
    for (const Case& c : cases) {
        const size_t before = Messages55();
        Local().Money = c.money;
        EXPECT_EQ(Place(kPlaceTreasury, c.x0, c.y0, c.x1, c.y1), c.result) << c.x1 << "," << c.y1 << " " << c.money;
        EXPECT_EQ(Messages55() - before, c.messages) << c.x1 << "," << c.y1 << " " << c.money;
        Local().RoomPlacementInfo[0] = PlayerRoomPlacmentInfo{};
    }
    // No buildable tile: refused silently, whatever the money.
    FillRect(0, 0, 15, 11, kRock);
    const size_t before = Messages55();
    Local().Money = 0;
    EXPECT_EQ(Place(kPlaceTreasury, 2, 2, 6, 6), 0);
    EXPECT_EQ(Messages55(), before);
    // A room type the world lacks.
    Local().Money = 1000;
    EXPECT_EQ(Place(99, 2, 2, 6, 6), 0);
    // In debt, a single tile is refused too.
    Local().Money = -5;
    EXPECT_EQ(Local().BuildRoomTile(3, 3, kPlaceTreasury, 0, 0, 1, 8), 0);
}

TEST_F(RoomPlacement, AFourthPlacementOrRemovalIsIgnored)
{
    Local().Money = 100000;
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Place(kPlaceTreasury, 1 + 3 * i, 1, 2 + 3 * i, 2), 1);
    EXPECT_EQ(Place(kPlaceTreasury, 1, 6, 2, 7), 0);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Local().StartRoomRemoval(5, TileWord(i, 8), TileWord(i, 9)), 1);
    EXPECT_EQ(Local().StartRoomRemoval(5, TileWord(5, 8), TileWord(5, 9)), 0);
    EXPECT_TRUE(Local().IsPlacingRoom());
    EXPECT_TRUE(Local().IsRemovingRoom());
}

TEST_F(RoomPlacement, MoneyRunningOutEndsThePlacementAtOnceWithTheCostSoFar)
{
    Fund(35);
    ASSERT_EQ(Place(kPlaceTreasury, 2, 2, 4, 4), 0) << "90 is more than 35";
    Fund(55);
    ASSERT_EQ(Place(kPlaceTreasury, 2, 2, 4, 4), 1);
    // Gold taken away before the first turn builds.
    ASSERT_EQ(Store()->TakeGoldFromTile(kPlaceStoreX, kPlaceStoreY, 55), 55);
    ASSERT_EQ(Local().Money, 35);
    Turns(3);
    EXPECT_EQ(Local().RoomPlacementInfo[0].RoomTypeId, 0);
    EXPECT_EQ(Local().Money, 5);
    EXPECT_EQ(TreasuryGold(), 5);
    EXPECT_NE(RoomAt(4, 4), nullptr);
    EXPECT_NE(RoomAt(3, 4), nullptr);
    EXPECT_NE(RoomAt(4, 3), nullptr);
    EXPECT_EQ(RoomAt(2, 4), nullptr) << "the third diagonal found no money";
}

TEST_F(RoomPlacement, TwoPlacementsFinishingInOneTurnFinishOneATurn)
{
    Local().Money = 1000;
    ASSERT_EQ(Place(kPlaceTreasury, 2, 2, 2, 2), 1);
    ASSERT_EQ(Place(kPlaceTreasury, 6, 6, 6, 6), 1);
    Turns(1);
    EXPECT_EQ(Local().RoomPlacementInfo[0].RoomTypeId, 0);
    EXPECT_NE(Local().RoomPlacementInfo[1].RoomTypeId, 0) << "waits for the next turn";
    EXPECT_EQ(RoomAt(6, 6), nullptr);
    // Its front has passed its start corner: it builds that corner and
    // finishes instead of staying in use.
    Turns(1);
    EXPECT_EQ(Local().RoomPlacementInfo[1].RoomTypeId, 0);
    EXPECT_NE(RoomAt(6, 6), nullptr);
}

TEST_F(RoomPlacement, SavedRecordsWithWildCornersOrAStaleTurnFinishAndStayOnTheMap)
{
    Local().Money = 100000;
    struct Case {
        int32_t sx, sy, ex, ey, tick;
    };
    const Case cases[] = {
        {-30, -30, 400, 400, 10},          // both corners clamped
        {400, 400, -30, -30, 10},
        {2, 2, 4, 4, -100000},             // a front long past its start corner
        {2, 2, 4, 4, 1 << 30},             // a record from a later turn
        {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
    };
    for (const Case& c : cases) {
        PlayerRoomPlacmentInfo& record = Local().RoomPlacementInfo[0];
        record = PlayerRoomPlacmentInfo{};
        record.RoomTypeId = kPlaceTreasury;
        record.StartX = c.sx;
        record.StartY = c.sy;
        record.EndX = c.ex;
        record.EndY = c.ey;
        record.GameTickInitiated = c.tick;
        PlayerRoomPlacmentInfo& removal = Local().RoomRemovalInfo[0];
        removal = record;
        removal.RoomTypeId = 5;
        for (int32_t turn = 0; turn < 60 && (record.RoomTypeId || removal.RoomTypeId); ++turn)
            Turns(1);
        EXPECT_EQ(record.RoomTypeId, 0) << c.sx << "," << c.tick;
        EXPECT_EQ(removal.RoomTypeId, 0) << c.sx << "," << c.tick;
    }
}

TEST_F(RoomPlacement, DisplayedCostSaturates)
{
    world->GetRoomType(kPlaceTreasury)->CostPerTile = 40000;
    Fund(1000000);
    ASSERT_EQ(Place(kPlaceTreasury, 2, 2, 4, 2), 1);
    Turns(1);
    EXPECT_EQ(Local().RoomPlacementInfo[0].DisplayedCost, 40000);
    Turns(1);
    EXPECT_EQ(Local().RoomPlacementInfo[0].DisplayedCost, 65535);
    EXPECT_EQ(Local().Money, 1000000 - 80000);
    EXPECT_EQ(TreasuryGold(), 1000000 - 80000);
}

TEST_F(RoomPlacement, ABridgeReachesFromTheBankAcrossConnectedWaterOnly)
{
    // A lake from column 3 on, with a rock in it at (5, 5).
    FillRect(3, 3, 12, 8, kWater);
    SetTile(5, 5, kRock);
    Fund(1000);
    std::vector<uint32_t> grid(5);
    EXPECT_EQ(Local().GetBridgeArea(kPlaceBridge, 3, 5, 7, 5, grid.data(), grid.size()), 2);
    EXPECT_EQ(grid, (std::vector<uint32_t>{1, 1, 0, 0, 0}));
    EXPECT_EQ(Local().GetBridgeArea(kPlaceBridge, 3, 5, 7, 5, grid.data(), 4), 0) << "a grid too small";
    ASSERT_EQ(Place(kPlaceBridge, 3, 5, 7, 5), 1);
    Turns(6);
    EXPECT_EQ(Local().RoomPlacementInfo[0].RoomTypeId, 0);
    EXPECT_NE(RoomAt(3, 5), nullptr);
    EXPECT_NE(RoomAt(4, 5), nullptr);
    EXPECT_EQ(RoomAt(6, 5), nullptr) << "isolated water";
    EXPECT_EQ(RoomAt(7, 5), nullptr);
    EXPECT_EQ(Local().Money, 1000 - 2 * kPlaceCost);
    EXPECT_EQ(TreasuryGold(), 1000 - 2 * kPlaceCost);
    // A rectangle far larger than the map is clamped into it.
    std::vector<uint32_t> big(16 * 12);
    EXPECT_GE(Local().GetBridgeArea(kPlaceBridge, -1000, -1000, 30000, 30000, big.data(), big.size()), 1);
}

TEST_F(RoomPlacement, SellingPaysTheSellPercentageAndAnAreaSaleWalksFromItsLargerCorner)
{
    Fund(1000);
    ASSERT_EQ(Place(kPlaceTreasury, 2, 2, 4, 3), 1);
    Turns(5);
    ASSERT_EQ(Local().Money, 1000 - 6 * kPlaceCost);
    EXPECT_EQ(Local().GetRoomSellValueOfArea(-100, -100, 1000, 1000), (6 + 1) * (kPlaceCost / 2)) << "and the store's tile";
    EXPECT_EQ(Local().GetRoomSellValueOfArea(4, 3, 2, 2), 6 * kPlaceCost / 2) << "corners in any order";
    EXPECT_EQ(Local().SellRoomTile(2, 2, 1), 1);
    EXPECT_EQ(Local().Money, 1000 - 6 * kPlaceCost + kPlaceCost / 2);
    EXPECT_EQ(TreasuryGold(), 1000 - 6 * kPlaceCost + kPlaceCost / 2) << "the refund is stored gold";
    EXPECT_EQ(world->GetPlayer(enemy)->SellRoomTile(3, 2, 1), 0) << "not its room";
    // The sale's corners are stored sorted and the walk starts at (4, 3).
    ASSERT_EQ(Local().StartRoomRemoval(5, TileWord(2, 3), TileWord(4, 2)), 1);
    EXPECT_EQ(Local().RoomRemovalInfo[0].StartX, 2);
    EXPECT_EQ(Local().RoomRemovalInfo[0].StartY, 2);
    EXPECT_EQ(Local().RoomRemovalInfo[0].EndX, 4);
    EXPECT_EQ(Local().RoomRemovalInfo[0].EndY, 3);
    Turns(1);
    EXPECT_EQ(RoomAt(4, 3), nullptr);
    EXPECT_NE(RoomAt(3, 2), nullptr);
    Turns(4);
    EXPECT_EQ(Local().RoomRemovalInfo[0].RoomTypeId, 0);
    for (int32_t x = 2; x <= 4; ++x)
        EXPECT_EQ(RoomAt(x, 2), nullptr);
    // Each refund was spread over the treasuries, the sold one too: what lay
    // on its tiles as they were sold left the money and lies there loose.
    // No gold is lost.
    EXPECT_EQ(Local().Money, TreasuryGold());
    EXPECT_GT(LooseGold(), 0);
    EXPECT_EQ(Local().Money + LooseGold(), 1000 - 6 * kPlaceCost + 6 * (kPlaceCost / 2));
    EXPECT_EQ(Local().NumberOfRooms, 1) << "the gold store is left";
}

TEST_F(RoomPlacement, ARoomTakenOverMergesWithItsNewOwnersRoomBesideIt)
{
    ASSERT_EQ(Local().BuildRoomTile(2, 2, kPlaceTreasury, 0, 1, 1, 8), 1);
    ASSERT_EQ(Enemy().BuildRoomTile(3, 2, kPlaceTreasury, 0, 1, 1, 8), 1);
    CRoom* taken = RoomAt(3, 2);
    ASSERT_NE(taken, RoomAt(2, 2));
    // The claim: the tile and the room pass to the local player.
    At(3, 2)->OwnerWord = uint16_t((At(3, 2)->OwnerWord & 0xF000) | local);
    taken->ChangeOwner(local);
    Local().NumberOfRooms = 2;
    EXPECT_EQ(Local().MergeTakenOverRoom(taken), 1);
    EXPECT_EQ(Local().NumberOfRooms, 1);
    EXPECT_EQ(RoomAt(2, 2), RoomAt(3, 2));
    EXPECT_EQ(RoomAt(2, 2)->Size, 2);
}

TEST_F(RoomPlacement, CommandsPlaceSellAndGiveThroughRealRooms)
{
    Fund(500);
    // 47: a treasury built over the next turns.
    EXPECT_EQ(Execute(47, local, kPlaceTreasury, TileWord(5, 5), TileWord(3, 3)), 1);
    EXPECT_EQ(Execute(47, local, 200, TileWord(5, 5), TileWord(3, 3)), 1) << "an unknown type records nothing";
    EXPECT_EQ(Local().RoomPlacementInfo[1].RoomTypeId, 0);
    EXPECT_EQ(Execute(47, local, kPlaceTreasury, TileWord(-32768, -32768), TileWord(32767, 32767)), 1);
    EXPECT_EQ(Local().RoomPlacementInfo[1].RoomTypeId, 0) << "the whole map costs more than the money";
    Turns(5);
    ASSERT_NE(RoomAt(4, 4), nullptr);
    EXPECT_EQ(RoomAt(4, 4)->Size, 9);
    EXPECT_EQ(Local().Money, 500 - 9 * kPlaceCost);
    // 48: one tile sold with refund.
    EXPECT_EQ(Execute(48, local, TileWord(3, 3)), 1);
    EXPECT_EQ(RoomAt(3, 3), nullptr);
    EXPECT_EQ(Local().Money, 500 - 9 * kPlaceCost + kPlaceCost / 2);
    EXPECT_EQ(TreasuryGold(), 500 - 9 * kPlaceCost + kPlaceCost / 2);
    // 119: money given to another player leaves this one.
    // The receiver's gold goes into its treasury.
    ASSERT_EQ(Enemy().BuildRoomTile(14, 1, kPlaceTreasury, 0, 1, 1, 8), 1);
    const int32_t enemyBefore = Enemy().Money;
    const int32_t localBefore = Local().Money;
    EXPECT_EQ(Execute(119, local, enemy, 100), 1);
    EXPECT_EQ(Enemy().Money - enemyBefore, 100);
    EXPECT_EQ(localBefore - Local().Money, 100);
    // 67: gold for the treasury, stored in its piles, so that the money
    // follows it.
    const int32_t beforeCheat = Local().Money;
    const int64_t storedBeforeCheat = TreasuryGold();
    EXPECT_EQ(Execute(67, local, 50), 1);
    EXPECT_EQ(Local().Money - beforeCheat, 50);
    EXPECT_EQ(TreasuryGold() - storedBeforeCheat, 50);
    EXPECT_EQ(Execute(67, 0, 50), 0) << "no player";
    // 49: the rest sold over the next turns.
    EXPECT_EQ(Execute(49, local, TileWord(3, 3), TileWord(5, 5)), 1);
    Turns(6);
    EXPECT_EQ(RoomAt(4, 4), nullptr);
    EXPECT_EQ(Local().NumberOfRooms, 1) << "the gold store is left";
}

} // namespace
