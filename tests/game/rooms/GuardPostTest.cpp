// Bridges, the guard post and the hero gate: burning lava tiles, the corner
// flags and their raising, emptying a post, the gate's entrance.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "game/creatures/State.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/things/Object.h"

namespace {

// Adds two things to the shared room fixture: the flag objects that furnishing puts on a guard
// post, and a hero gate room type. The helpers below read a room's state back from the map and its
// object list, so the tests check results and not calls.
class GuardPostRooms : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kCornerFlag = 70;
    static constexpr uint8_t kHeroGate = 18;
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        DefineObjectType(kCornerFlag);
        DefineRoomType(kHeroGate, maptest::kRoomFloor);
    }
    // Follows the room's own list through AutoPlacedObjectNode, so a flag that is not linked to
    // this room is not counted. The pointers are borrowed from the world.
    std::vector<CObject*> Flags(CRoom* room)
    {
        std::vector<CObject*> flags;
        WalkTagList<CObject>(room->ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
            if (object->TypeId == kCornerFlag)
                flags.push_back(object);
        });
        return flags;
    }
    // The burning stage sits in bits 1 to 4 of the flag byte: a byte of 14 (binary 1110) gives
    // stage 7, and bit 0 plays no part.
    static int32_t Stage(const MapElement* tile) { return (tile->FlagByte >> 1) & 15; }
    // The turns at which the bridge steps: (tag + turn) a multiple of 20
    // (5 seconds of 4 turns).
    void RunBridge(CRoom* room, int32_t turns)
    {
        // The turn moves on after each call, so the first call sees the current turn and a later
        // RunBridge carries on where this one stopped.
        for (int32_t i = 0; i < turns; ++i, ++manager.GameTurn)
            room->ProcessBridgeTurn();
    }
};

} // namespace

TEST_F(GuardPostRooms, AOneTilePostGetsFourFlagsAndAThreeByThreeOneAtEachOuterCorner)
{
    CRoom* single = Rect(kGuardPost, 1, 1, 1, 1);
    R().UpdateRoomTiles(single);
    single->FurnishGuardPost();
    std::vector<CObject*> flags = Flags(single);
    ASSERT_EQ(flags.size(), 4u);
    std::set<std::pair<int32_t, int32_t>> offsets;
    for (CObject* flag : flags) {
        // Offsets are taken from the tile's centre, and the set makes the check independent of
        // list order. The four expected points are one corner turned by quarter turns, give or
        // take one unit.
        offsets.emplace(flag->Position.x - Centre(1), flag->Position.y - Centre(1));
        EXPECT_EQ(flag->Position.z, 4096);
        EXPECT_EQ(flag->AutoPlaced, 1);
        EXPECT_EQ(flag->GetState(), 0);
    }
    const std::set<std::pair<int32_t, int32_t>> expected{{1531, -1422}, {1422, 1532}, {-1532, 1423}, {-1423, -1531}};
    EXPECT_EQ(offsets, expected);

    CRoom* square = Rect(kGuardPost, 5, 5, 7, 7);
    R().UpdateRoomTiles(square);
    square->FurnishGuardPost();
    std::set<std::pair<int32_t, int32_t>> tiles;
    // A tile is 4096 units wide, so the shift by 12 turns a position into a tile number.
    for (CObject* flag : Flags(square))
        tiles.emplace(flag->Position.x >> 12, flag->Position.y >> 12);
    EXPECT_EQ(Flags(square).size(), 4u);
    EXPECT_EQ(tiles, (std::set<std::pair<int32_t, int32_t>>{{7, 5}, {7, 7}, {5, 7}, {5, 5}}));
}

TEST_F(GuardPostRooms, FlagsStayRaisedWhileTheOnlyGuardIsAwayAndComingBack)
{
    CRoom* post = Rect(kGuardPost, 2, 2, 4, 4);
    R().UpdateRoomTiles(post);
    post->FurnishGuardPost();
    // Picks a turn at which tag + turn is a multiple of 4. A tag of 6 gives 2, and 6 + 2 = 8; the
    // outer remainder turns a result of 4 into 0.
    manager.GameTurn = uint32_t((4 - post->TagId % 4) % 4);
    post->ProcessGuardPostTurn();
    for (CObject* flag : Flags(post))
        EXPECT_EQ(flag->GetState(), 0) << "unguarded";
    CCreature* guard = Creature(kSoldier, local, 9, 9);
    // The guard is never added to the post; these two return fields are his only tie to it.
    guard->State.ReturnToJobId = 6;
    guard->State.ReturnRoomTagId = post->TagId;
    // One turn later the sum is off the multiple of 4 and the flags must not move; three more
    // turns reach the next one.
    manager.GameTurn += 1;
    post->ProcessGuardPostTurn();
    for (CObject* flag : Flags(post))
        EXPECT_EQ(flag->GetState(), 0) << "only every fourth turn";
    manager.GameTurn += 3;
    post->ProcessGuardPostTurn();
    for (CObject* flag : Flags(post))
        EXPECT_EQ(flag->GetState(), 33) << "a guard away to eat keeps them up";
}

TEST_F(GuardPostRooms, EmptyingAPostEndsEvenWhenAGuardStaysListed)
{
    CRoom* post = Rect(kGuardPost, 2, 2, 4, 4);
    CCreature* a = Creature(kSoldier, local, 3, 3);
    CCreature* b = Creature(kSoldier, local, 2, 2);
    ASSERT_EQ(post->AddCreature(a), 1);
    ASSERT_EQ(post->AddCreature(b), 1);
    post->EmptyGuardPost();
    EXPECT_EQ(post->CreatureList, 0);
    EXPECT_EQ(a->RoomId, 0);
    EXPECT_EQ(b->RoomId, 0);
}

TEST_F(GuardPostRooms, TheGuardAreaIsThePostsBounds)
{
    CRoom* post = Rect(kGuardPost, 2, 3, 5, 4);
    post->UpdateCentre();
    int32_t area[4] = {};
    ASSERT_EQ(post->GetGuardArea(area), 1);
    // The order is first column, last column, first row, last row. The four numbers differ, so a
    // swapped pair would show.
    EXPECT_EQ(std::vector<int32_t>(area, area + 4), (std::vector<int32_t>{2, 5, 3, 4}));
    CRoom* lair = Rect(kLair, 8, 8, 9, 9);
    EXPECT_EQ(lair->GetGuardArea(area), 0);
}

TEST_F(GuardPostRooms, ALavaTileBurnsThroughOnTheEighthStepAndIsSoldAway)
{
    CRoom* bridge = Rect(kBridge, 2, 2, 4, 2);
    At(3, 2)->OwnerWord |= kOwnerLavaUnderRoom;
    // Starts on a step turn: a tag of 7 gives turn 13, and 7 + 13 = 20. Each run of 20 turns below
    // then holds exactly one step, on its first turn.
    manager.GameTurn = uint32_t(20 - bridge->TagId % 20) % 20;   // a step turn
    std::vector<int32_t> stages;
    for (int32_t step = 0; step < 7; ++step) {
        RunBridge(bridge, 20);
        stages.push_back(Stage(At(3, 2)));
    }
    EXPECT_EQ(stages, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Stage(At(2, 2)), 0) << "a tile on firm ground never burns";
    EXPECT_EQ(engine.MessagesOf(kMessageTileChanged).size(), 1u) << "the notice at stage 4 only";
    // This single turn is the eighth step, and the tile is sold within the same call. The flag
    // still reads 1 afterwards and drops only on the next turn, when no burnt tile is found.
    RunBridge(bridge, 1);
    EXPECT_EQ(At(3, 2)->GetRoomTag(), 0) << "burnt through and sold";
    EXPECT_EQ(Stage(At(3, 2)), 0);
    EXPECT_EQ(bridge->GetData32(kRoomDataBridgeFlagToBurn), 1);
    RunBridge(bridge, 1);
    EXPECT_EQ(bridge->GetData32(kRoomDataBridgeFlagToBurn), 0) << "nothing more to sell";
}

TEST_F(GuardPostRooms, ATileTheOwnerCannotSellStaysBurntWithoutFurtherSteps)
{
    CRoom* bridge = Rect(kBridge, 2, 2, 3, 2);
    // The mask keeps the top four bits of the owner word and puts the enemy in the low twelve, so
    // the tile belongs to the bridge but not to the bridge's owner.
    At(3, 2)->OwnerWord = uint16_t((At(3, 2)->OwnerWord & 0xF000) | enemy | kOwnerLavaUnderRoom);
    At(3, 2)->SetRoomCounter(7);
    manager.GameTurn = uint32_t(20 - bridge->TagId % 20) % 20;
    RunBridge(bridge, 1);
    EXPECT_EQ(Stage(At(3, 2)), 9);
    EXPECT_EQ(At(3, 2)->GetRoomTag(), bridge->TagId);
    EXPECT_EQ(bridge->GetData32(kRoomDataBridgeFlagToBurn), 0);
    // Forty turns cover two more step turns, and neither may move the stage past 9.
    RunBridge(bridge, 40);
    EXPECT_EQ(Stage(At(3, 2)), 9);
}

TEST_F(GuardPostRooms, SellingTheLastBurningTileEndsTheBridgesTurn)
{
    CRoom* bridge = Rect(kBridge, 2, 2, 2, 2);
    At(2, 2)->OwnerWord |= kOwnerLavaUnderRoom;
    At(2, 2)->SetRoomCounter(9);
    bridge->SetData32(kRoomDataBridgeFlagToBurn, 1);
    // Here tag + turn leaves a remainder of 1, so this is no step turn: the sale comes from the
    // burn flag alone.
    manager.GameTurn = uint32_t(21 - bridge->TagId % 20) % 20;
    // The room loses its last tile during its own turn. The result 0 and the cleared type tell
    // that the room is gone, so a caller must not go on using it.
    EXPECT_EQ(bridge->ProcessBridgeTurn(), 0);
    EXPECT_EQ(bridge->TypeId, 0);
}

TEST_F(GuardPostRooms, AHeroGateOfTwoTilesEntersAtItsSecondTileAndOtherSizesKeepTheirEntrance)
{
    CRoom* gate = AddRoom(kHeroGate, local, {{5, 5}, {6, 5}});
    gate->InitHeroGate();
    gate->OnHeroGateChangeSize();
    int32_t column = 0;
    int32_t row = 0;
    gate->GetHeroGateEntrance(&column, &row);
    EXPECT_EQ(std::make_pair(column, row), std::make_pair(6, 5));
    CRoom* big = AddRoom(kHeroGate, local, Square(8, 2, 11, 5));
    big->InitHeroGate();
    big->OnHeroGateChangeSize();
    // The variables still hold 6 and 5 from the first gate, so reading 0 and 0 shows that the call
    // wrote them.
    big->GetHeroGateEntrance(&column, &row);
    EXPECT_EQ(std::make_pair(column, row), std::make_pair(0, 0));
}
