// The gold store of the treasury and the heart: storing along the chain,
// taking, the heart's ring, capacity, looks, absorbing, the change of owner
// and the release, and the draws the store makes.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/rooms/GoldRoomTestSupport.h"
#include "game/things/ThingManager.h"
#include "library/Random.h"

namespace {

using namespace goldtest;

// The fixture reads a room's gold from several sides: the linked tile chain, the piles standing on
// the tiles, the room's own tally and the owner's Money. A test builds a room, stores or takes
// gold, then compares these views, so gold lost or counted twice shows up as a disagreement. Where
// random draws matter, a test replays them on a copy of the world's seed and compares the seeds
// afterwards.
class Treasury : public GoldFixture {
protected:
    std::vector<std::pair<int32_t, int32_t>> ChainOf(const CRoom& room)
    {
        std::vector<std::pair<int32_t, int32_t>> tiles;
        int32_t x = room.FirstSlab[0];
        int32_t y = room.FirstSlab[1];
        // The pair (0, 0) ends the chain, so that tile can't be listed as part of a room. The
        // limit of 400 makes a chain that loops back on itself fail a comparison instead of
        // hanging the test.
        while ((x != 0 || y != 0) && tiles.size() < 400) {
            tiles.emplace_back(x, y);
            const MapElement* e = At(x, y);
            x = e->NextRoomTile[0];
            y = e->NextRoomTile[1];
        }
        return tiles;
    }
    // Gold is listed in chain order, which is the order the store and the take follow, so the
    // expected lists don't depend on how the chain runs over the map. GoldAt adds up whatever
    // piles stand on a tile, including one that isn't the room's.
    std::vector<int32_t> TileGold(const CRoom& room)
    {
        std::vector<int32_t> gold;
        for (const auto& [x, y] : ChainOf(room))
            gold.push_back(GoldAt(x, y, kPile));
        return gold;
    }
    // The store's bookkeeping: tally = piles = recount, and Money follows.
    void ExpectBooksAgree(CRoom& room, int32_t money)
    {
        // The piles are compared before RecountGoldTally runs, because the recount writes the
        // tally and could cover up a wrong one.
        EXPECT_EQ(room.GetGoldTally(), PileGold(room));
        const int32_t tally = room.GetGoldTally();
        room.RecountGoldTally();
        EXPECT_EQ(room.GetGoldTally(), tally) << "the recount finds what the store counted";
        // Money belongs to the player, not to the room: a caller with several rooms must pass
        // their sum.
        EXPECT_EQ(Local().Money, money);
    }
};

TEST_F(Treasury, StoreFillsTilesAlongTheChainWrapsAndStopsBeforeTheStart)
{
    // A tile holds 100 here. Wrapping: 250 from index 1 puts 100 on tiles 1 and 2 and the last 50
    // on tile 0. Topping up: a prefill of 130 leaves 100 and 30, so the next 100 skips tile 0,
    // adds 70 to tile 1 and lays 30 on tile 2.
    struct Case {
        const char* name;
        int32_t prefill;     // stored first from the first tile
        int32_t startIndex;  // chain index of the start tile
        int32_t amount;
        int32_t rest;
        std::vector<int32_t> tiles;  // gold per tile in chain order
    } cases[] = {
        {"nothing", 0, 0, 0, 0, {0, 0, 0}},
        {"part of the chain", 0, 0, 150, 0, {100, 50, 0}},
        {"more than fits", 0, 0, 350, 50, {100, 100, 100}},
        {"into a full room", 300, 0, 40, 40, {100, 100, 100}},
        {"from the middle, wrapping", 0, 1, 250, 0, {50, 100, 100}},
        {"from the middle, stopping before the start", 0, 1, 400, 100, {100, 100, 100}},
        {"topping up a pile", 130, 0, 100, 0, {100, 100, 30}},
    };
    // Rooms from earlier cases stay standing and keep their gold, so the expected Money grows from
    // case to case.
    int32_t money = 0;
    int32_t row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRoom* room = Build(kTreasury, 2, row, 4, row);
        // A free row between the rooms keeps them apart; a room built against another would join
        // it and lengthen the chain.
        row += 2;
        ASSERT_NE(room, nullptr);
        const auto chain = ChainOf(*room);
        ASSERT_EQ(chain.size(), 3u);
        EXPECT_EQ(room->StoreGoldOnTile(chain[0].first, chain[0].second, c.prefill), 0);
        const auto [x, y] = chain[size_t(c.startIndex)];
        EXPECT_EQ(room->StoreGoldOnTile(x, y, c.amount), c.rest);
        EXPECT_EQ(TileGold(*room), c.tiles);
        // What lies on the tiles is added, not the amount offered, since the rest handed back
        // never reaches Money.
        for (int32_t g : c.tiles)
            money += g;
        ExpectBooksAgree(*room, money);
        EXPECT_LE(Piles(*room).size(), 3u) << "one pile a tile";
    }
}

TEST_F(Treasury, TakeEmptiesPilesAlongTheChainAndReportsWhatItTook)
{
    // Each case starts from 250, lying as 100, 100 and 50. Taking 120 from index 2 empties the 50
    // there, wraps to tile 0 and takes the other 70, leaving 30. Asking for 400 yields the 250
    // that exist.
    struct Case {
        const char* name;
        int32_t startIndex;
        int32_t amount;
        int32_t taken;
        std::vector<int32_t> tiles;
    } cases[] = {
        {"nothing", 0, 0, 0, {100, 100, 50}},
        {"exactly a pile", 0, 100, 100, {0, 100, 50}},
        {"part of a pile", 0, 30, 30, {70, 100, 50}},
        {"from the last tile, wrapping", 2, 120, 120, {30, 100, 0}},
        {"more than the room holds", 1, 400, 250, {0, 0, 0}},
    };
    int32_t row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting Money hides the gold of the rooms built before, so the expected value is
        // simply 250 less what was taken.
        Local().Money = 0;
        CRoom* room = Build(kTreasury, 2, row, 4, row);
        row += 2;
        const auto chain = ChainOf(*room);
        ASSERT_EQ(room->StoreGoldOnTile(chain[0].first, chain[0].second, 250), 0);
        const auto [x, y] = chain[size_t(c.startIndex)];
        EXPECT_EQ(room->TakeGoldFromTile(x, y, c.amount), c.taken);
        EXPECT_EQ(TileGold(*room), c.tiles);
        ExpectBooksAgree(*room, 250 - c.taken);
        // No Sweep runs first, so an emptied pile must already be missing from the tile's objects,
        // not left standing with zero gold.
        for (size_t i = 0; i < chain.size(); ++i)
            EXPECT_EQ(ObjectsAt(chain[i].first, chain[i].second, kPile).empty(), c.tiles[i] == 0)
                << "an emptied pile goes";
    }
}

TEST_F(Treasury, TheDroppingStoreLaysWhatDoesNotFitOnOneOfEightPointsOfTheStartTile)
{
    CRoom* room = Build(kTreasury, 3, 3, 3, 3);
    room->StoreGold(3, 3, 100);
    ASSERT_EQ(room->GetGoldTally(), 100);
    // The seed is copied and the draw made on the copy. This foretells the chosen point, and the
    // later comparison of seeds proves that exactly one draw was made.
    uint32_t seed = world->GameSeed;
    const uint32_t point = Random(8, &seed, "test", 0);
    // The single tile is full, so no new pile is made and no facing is drawn: the point is the one
    // draw left.
    room->StoreGold(3, 3, 40);
    EXPECT_EQ(world->GameSeed, seed) << "one draw for the point";
    const std::vector<CObject*> loose = ObjectsAt(3, 3, kLooseGold);
    ASSERT_EQ(loose.size(), 1u);
    // Offsets inside a tile of 4096 units: a three by three grid without its centre. The order
    // matters, as the draw is the index. Point 0 on tile 3 lies at x 12288 + 1023 = 13311 and y
    // 12288 + 3071 = 15359.
    static const int32_t points[8][2] = {{1023, 3071}, {2047, 3071}, {3071, 3071}, {1023, 2047},
                                         {1023, 1023}, {2047, 1023}, {3071, 1023}, {3071, 2047}};
    EXPECT_EQ(loose[0]->Position.x, 3 * 4096 + points[point][0]);
    EXPECT_EQ(loose[0]->Position.y, 3 * 4096 + points[point][1]);
    EXPECT_EQ(loose[0]->GoldHeld, 40);
    EXPECT_EQ(loose[0]->PlayerId, neutral);
    EXPECT_EQ(Local().Money, 100);
}

TEST_F(Treasury, ANewPileDrawsItsFacingAndNothingIsDrawnWhileASavedGameIsRead)
{
    CRoom* room = Build(kTreasury, 3, 3, 4, 3);
    uint32_t seed = world->GameSeed;
    // This draw is made on the copy before the store runs, so it must equal the first draw the new
    // pile makes.
    const uint32_t angle = Random(2048, &seed, "test", 0) & 0x7FF;
    const uint32_t before = world->GameSeed;
    room->StoreGoldOnTile(3, 3, 10);
    const std::vector<CObject*> piles = ObjectsAt(3, 3, kPile);
    ASSERT_EQ(piles.size(), 1u);
    EXPECT_EQ(piles[0]->Angle, angle);
    EXPECT_EQ(piles[0]->LastAngle, angle);
    EXPECT_NE(world->GameSeed, before);
    world->Status |= kWorldReadingSavedGame;
    const uint32_t reading = world->GameSeed;
    // The first tile holds 10 and takes 90, the second gets a new pile of 100, and 5 find no room.
    // That new pile would normally draw a facing, and the two calls after it would draw a point
    // and the glints.
    room->StoreGoldOnTile(3, 3, 195);
    room->StoreGold(3, 3, 10);
    room->ShowTreasuryGlints();
    EXPECT_EQ(world->GameSeed, reading) << "no draw from the world's seed";
    world->Status &= uint8_t(~kWorldReadingSavedGame);
    EXPECT_EQ(room->GetGoldTally(), 200);
}

TEST_F(Treasury, APileShowsAThirdTwoThirdsOrAFullLook)
{
    // With 99 as the full amount the looks change at exact thirds, 33 and 66, which the cases test
    // from both sides.
    Globals().SetValue(24, 99);
    CRoom* room = Build(kTreasury, 3, 3, 3, 3);
    const ObjectTypeData* type = world->GetObjectType(kPile);
    struct Case {
        int32_t gold;
        const AnimationRecord* look;
    } cases[] = {{32, type->GetAnimation(0)}, {33, type->GetAnimation(1)}, {65, type->GetAnimation(1)},
                 {66, type->GetMainAnimation()}, {99, type->GetMainAnimation()}};
    int32_t held = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gold);
        // Only the difference is stored, so one pile grows by 32, 1, 32, 1 and 33, and its look
        // must be chosen again on a top-up, not just when it is made.
        room->StoreGoldOnTile(3, 3, c.gold - held);
        held = c.gold;
        const std::vector<CObject*> piles = ObjectsAt(3, 3, kPile);
        ASSERT_EQ(piles.size(), 1u);
        EXPECT_EQ(piles[0]->RenderInfo.Animation, c.look);
    }
}

TEST_F(Treasury, TheHeartKeepsGoldOnItsOuterRingOnlyAndHoldsSixteenTiles)
{
    CRoom* heart = Build(kHeart, 5, 5, 9, 9);
    ASSERT_EQ(heart->Size, 25);
    EXPECT_EQ(heart->GetGoldCapacity(), 16 * kHeartPerTile);
    // Sixteen ring tiles at 50 hold 800, so 30 of the 830 come back although nine inner tiles are
    // empty.
    EXPECT_EQ(heart->StoreGoldOnTile(heart->FirstSlab[0], heart->FirstSlab[1], 16 * 50 + 30), 30);
    int32_t ring = 0;
    for (int32_t y = 5; y <= 9; ++y)
        for (int32_t x = 5; x <= 9; ++x) {
            const bool inner = x >= 6 && x <= 8 && y >= 6 && y <= 8;
            EXPECT_EQ(GoldAt(x, y, kPile), inner ? 0 : 50) << x << "," << y;
            ring += inner ? 0 : 1;
        }
    EXPECT_EQ(ring, 16);
    ExpectBooksAgree(*heart, 800);
    // A destroyed heart stores nothing and counts as a treasury.
    heart->FlagByte |= 1;
    EXPECT_EQ(heart->StoreGoldOnTile(5, 5, 10), 10);
    // The ring no longer matters once the flag is set: the capacity counts the full 25 tiles at
    // the treasury's rate.
    EXPECT_EQ(heart->GetGoldCapacity(), 25 * kTreasuryPerTile);
    CRoom* treasury = Build(kTreasury, 12, 2, 14, 3);
    EXPECT_EQ(treasury->GetGoldCapacity(), 6 * kTreasuryPerTile);
}

TEST_F(Treasury, StoringFillsOnlyThisRoomsPileNotAStrayOneOnTheTile)
{
    CRoom* room = Build(kTreasury, 3, 3, 4, 3);
    CObject* stray = nullptr;
    // The stray pile is made directly and never given to the room, so the tile ends up with two
    // piles: 10 + 50 = 60 on the floor, but 50 in the room's books.
    ASSERT_TRUE(world->Things.CreateObject(kPile, enemy, CFixedVector{3 * 4096 + 2048, 3 * 4096 + 2048, 0}, &stray));
    stray->GoldHeld = 10;
    EXPECT_EQ(room->StoreGoldOnTile(3, 3, 50), 0);
    EXPECT_EQ(stray->GoldHeld, 10) << "another room's (or no room's) pile is not this room's gold";
    EXPECT_EQ(GoldAt(3, 3, kPile), 60);
    ExpectBooksAgree(*room, 50);
}

TEST_F(Treasury, APileTheRoomCannotTakeIsDestroyedAndTheStoreStops)
{
    CRoom* room = Build(kTreasury, 3, 3, 5, 3);
    // TotalCapacity limits how many piles the room can take, apart from the gold a tile can hold.
    // At 0 the first pile is refused and the whole 150 comes back; at 1 the first tile keeps 100
    // and 50 comes back.
    room->TotalCapacity = 0;
    EXPECT_EQ(room->StoreGoldOnTile(3, 3, 150), 150);
    Sweep();
    for (int32_t x = 3; x <= 5; ++x)
        EXPECT_TRUE(ObjectsAt(x, 3, kPile).empty());
    ExpectBooksAgree(*room, 0);
    room->TotalCapacity = 1;
    EXPECT_EQ(room->StoreGoldOnTile(3, 3, 150), 50) << "one pile fits, the second is refused";
    ExpectBooksAgree(*room, 100);
}

TEST_F(Treasury, ChangingTheOwnerKeepsTheGoldOnTheFloorAndMovesTheMoney)
{
    CRoom* room = Build(kTreasury, 3, 3, 5, 3);
    room->StoreGoldOnTile(3, 3, 250);
    ASSERT_EQ(Local().Money, 250);
    // The order counts: the room leaves its old owner while Owner still names him, then joins the
    // new list and gets the new Owner, and OnChangeOwner runs last, when both agree.
    room->RemoveFromOwner();
    InsertTagListHead(PlayerOf(enemy)->RoomList, room, &CRoom::PlayerNode);
    room->Owner = enemy;
    room->OnChangeOwner();
    Sweep();
    EXPECT_EQ(Local().Money, 0);
    EXPECT_EQ(PlayerOf(enemy)->Money, 250);
    EXPECT_EQ(room->GetGoldTally(), 250);
    EXPECT_EQ(PileGold(*room), 250);
    // The total on the floor shows that no gold was dropped loose or copied during the change.
    EXPECT_EQ(FloorGold(), 250);
    for (CObject* pile : Piles(*room))
        EXPECT_EQ(pile->PlayerId, enemy);
}

TEST_F(Treasury, ReleasingLeavesTheGoldLooseAndTakesItFromMoney)
{
    CRoom* room = Build(kTreasury, 3, 3, 5, 3);
    room->StoreGoldOnTile(3, 3, 250);
    R().ReleaseRoom(room->TagId);
    Sweep();
    EXPECT_EQ(Local().Money, 0);
    // The room isn't read after its release, so the gold is looked up by tile. The sum is compared
    // because how it is split over the tiles doesn't matter here.
    EXPECT_EQ(GoldAt(3, 3, kLooseGold) + GoldAt(4, 3, kLooseGold) + GoldAt(5, 3, kLooseGold), 250);
    EXPECT_EQ(GoldAt(3, 3, kPile) + GoldAt(4, 3, kPile) + GoldAt(5, 3, kPile), 0);
}

TEST_F(Treasury, LooseGoldIsAbsorbedWhenTheRoomGrowsAndEverySixteenTurns)
{
    CRoom* room = Build(kTreasury, 3, 3, 3, 3);
    CObject* loose = nullptr;
    ASSERT_TRUE(world->Things.CreateObject(kLooseGold, neutral, CFixedVector{3 * 4096 + 100, 3 * 4096 + 100, 0}, &loose));
    loose->GoldHeld = 60;
    // The new tile touches the room and so enlarges it; the same room pointer is used on.
    Build(kTreasury, 4, 3, 4, 3);
    Sweep();
    EXPECT_EQ(room->GetGoldTally(), 60) << "the new size absorbed it";
    EXPECT_TRUE(ObjectsAt(3, 3, kLooseGold).empty());
    ASSERT_TRUE(world->Things.CreateObject(kLooseGold, neutral, CFixedVector{4 * 4096 + 100, 3 * 4096 + 100, 0}, &loose));
    loose->GoldHeld = 30;
    // Turn 33 leaves a remainder of 1 when divided by 16, while 48 is three times 16, so absorbing
    // is due on the second call and not on the first.
    manager.GameTurn = 33;
    EXPECT_EQ(room->OnProcessTurn(), 1);
    EXPECT_EQ(room->GetGoldTally(), 60) << "not on this turn";
    manager.GameTurn = 48;
    EXPECT_EQ(room->OnProcessTurn(), 1);
    Sweep();
    EXPECT_EQ(room->GetGoldTally(), 90);
    ExpectBooksAgree(*room, 90);
    // The floor total equals the tally, so the absorbed loose gold is gone and wasn't counted
    // twice.
    EXPECT_EQ(FloorGold(), 90);
}

TEST_F(Treasury, GlintsDrawOnceAndThenOncePerPileOnThreeTurnsInTen)
{
    CRoom* room = Build(kTreasury, 3, 3, 5, 3);
    room->StoreGoldOnTile(3, 3, 250);
    for (int32_t turn = 0; turn < 20; ++turn) {
        uint32_t seed = world->GameSeed;
        // The replay follows the expected rule: a first draw below 30 of 100 is followed by one
        // draw for each of the three piles that 250 gold makes; otherwise nothing more is drawn.
        // The seed runs on from turn to turn, so both branches can occur.
        if (Random(100, &seed, "test", 0) < 30)
            for (int32_t i = 0; i < 3; ++i)
                Random(100, &seed, "test", 0);
        room->ShowTreasuryGlints();
        EXPECT_EQ(world->GameSeed, seed) << turn;
    }
}

} // namespace
