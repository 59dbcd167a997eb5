// The hatchery's laying interval and laying, its coops, and the lair's
// searches and placement.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/rooms/HatcheryRate.h"
#include "game/rooms/RoomRulesTestSupport.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"

namespace {

// trunc(b / s ^ 0.315477776) for s = 1 .. 1,024, worked out once with 60
// significant digits: each pair is (first size, value) of a run.
const std::vector<std::pair<int32_t, int32_t>> kRunsAt10 = {{1, 10}, {2, 8},  {3, 7},   {4, 6},  {6, 5},
                                                            {9, 4},  {19, 3}, {46, 2}, {165, 1}};
// A run lasts until the next pair's first size: 13, 14 and 15 tiles all give 14, and 16 tiles give
// 13.
const std::vector<std::pair<int32_t, int32_t>> kRunsAt33 = {
    {1, 33},  {2, 26},  {3, 23},  {4, 21},  {5, 19},  {6, 18},  {7, 17},   {9, 16},   {10, 15},  {13, 14},  {16, 13},
    {20, 12}, {25, 11}, {33, 10}, {45, 9},  {62, 8},  {90, 7},  {137, 6},  {223, 5},  {397, 4},  {804, 3}};

// Keeps the value of the last run that starts at or below the size, so the runs must be in
// ascending order. A size below the first run gives 0.
int32_t FromRuns(const std::vector<std::pair<int32_t, int32_t>>& runs, int32_t size)
{
    int32_t value = 0;
    for (const auto& [first, v] : runs)
        if (size >= first)
            value = v;
    return value;
}

// Serves both the hatchery and the lair tests, since both depend on objects lying on room tiles.
// The object types are set up with just enough data for laying, storing and hatching.
class HatcheryAndLair : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kNewFood = 47;
    static constexpr uint8_t kCoop = 35;
    static constexpr uint8_t kNoLaying = 78;
    static constexpr uint8_t kLairObject = 40;
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        DefineObjectType(kNewFood).StorageSize = 1;
        DefineObjectType(kCoop);
        DefineObjectType(kNoLaying);
        DefineObjectType(kLairObject, objectflag::kLair).StorageSize = 1;
        for (uint8_t type : {kNewFood, kCoop, kNoLaying, kLairObject, kFood})
            world->GetObjectType(type)->Health = 100;   // nothing decays here
        // Ties the soldier to the lair object defined above, so that the lair searches have a kind
        // of bed to look for.
        world->GetCreatureType(kSoldier)->LairKind = kLairObject;
        world->GetCreatureType(kSoldier)->SleepTurns = 100;
        // Variable 18 is the base of the live laying rate: 10 over nine tiles gives the 4 seconds
        // checked below. Variable 86 is the number of free range chickens at which a full hatchery
        // stops laying.
        GetGlobalVariables()->SetValue(18, 10);
        GetGlobalVariables()->SetValue(86, 2);
        manager.GameTurn = 50;
    }
    // Walks the world's whole object list, not one room's, and leaves out dead objects that are
    // still linked. It ends at the first tag that no longer leads to an object.
    std::vector<CObject*> ObjectsOf(uint8_t type)
    {
        std::vector<CObject*> out;
        for (uint16_t tag = world->Things.ThingsList[kThingObject]; tag != 0;) {
            CObject* object = TagCast<CObject>(GetTaggedObject(tag));
            if (!object)
                break;
            if (object->TypeId == type && !object->IsDead())
                out.push_back(object);
            tag = object->TypeNode.Next;
        }
        return out;
    }
    CObject* Make(uint8_t type, int32_t x, int32_t y, int32_t z = 0)
    {
        CObject* object = nullptr;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a pointer. After a failure the caller gets whatever pointer the
        // call left, null if it set none.
        EXPECT_TRUE(world->Things.CreateObject(type, local, CFixedVector{x, y, z}, &object));
        return object;
    }
};

} // namespace

TEST(HatcheryInterval, MatchesTheHighPrecisionTableAndNineTilesGiveFourSeconds)
{
    for (int32_t size = 1; size <= 1024; ++size) {
        EXPECT_EQ(HatcheryIntervalSeconds(10, size), FromRuns(kRunsAt10, size)) << size;
        EXPECT_EQ(HatcheryIntervalSeconds(33, size), FromRuns(kRunsAt33, size)) << size;
    }
    // Nine tiles is the tight spot of the table: the quotient lies just under 5, so a slightly
    // coarse power or any rounding would give 5 seconds instead of 4.
    EXPECT_EQ(HatcheryIntervalSeconds(10, 9), 4) << "10 / 2.0000567 is 4.99986";
    EXPECT_EQ(HatcheryIntervalSeconds(-10, 9), -4) << "truncated towards zero";
    // Size 0 has its own answer and must not reach the division.
    EXPECT_EQ(HatcheryIntervalSeconds(10, 0), 0);
}

TEST_F(HatcheryAndLair, TheSizeTableAndTheLiveRateGiveTheLayingInterval)
{
    CRoom* hatchery = Rect(kHatchery, 1, 1, 3, 3);
    // The sizes lie on and next to the steps of the size table, so a step moved by one tile shows.
    // Only the Size field is changed; the map still holds nine tiles.
    struct Case {
        int32_t size, seconds;
    } cases[] = {{1, 15}, {3, 15}, {4, 13}, {7, 12}, {10, 11}, {13, 8}, {16, 5}, {17, 4}, {19, 4}, {20, 3}, {400, 3}};
    for (const Case& c : cases) {
        hatchery->Size = c.size;
        hatchery->SetHatcheryRateBySize();
        // The interval is stored in turns, four to the second: 15 seconds are kept as 60.
        EXPECT_EQ(hatchery->GetData32(4), c.seconds * 4) << c.size;
    }
    // The last case left 3 seconds, or 12 turns, and a size of 0 must leave that untouched.
    hatchery->Size = 0;
    hatchery->SetHatcheryRateBySize();
    EXPECT_EQ(hatchery->GetData32(4), 12) << "size 0 keeps the interval";
    hatchery->Size = 9;
    // A change of size uses the live rate and not the table: base 10 over nine tiles gives 4
    // seconds, while the table has 12 seconds at 7 tiles and 11 at 10.
    hatchery->OnHatcheryChangeSize();
    EXPECT_EQ(hatchery->GetData32(4), 16) << "4 seconds";
}

TEST_F(HatcheryAndLair, AFullHatcheryLaysOnlyOnItsCoopsWhileFreeRangeFoodIsScarce)
{
    CRoom* hatchery = Rect(kHatchery, 1, 1, 3, 3);
    hatchery->TotalCapacity = 0;   // full
    CObject* coop = Make(kCoop, Centre(2), Centre(2), 3584);
    // Make only puts the coop into the world; this call links it to the hatchery, whose coops are
    // the only places left to lay while it is full.
    hatchery->AddAutoPlacedObject(coop);
    hatchery->LayFood();
    std::vector<CObject*> laid = ObjectsOf(kNewFood);
    ASSERT_EQ(laid.size(), 1u);
    EXPECT_EQ(laid[0]->Position.x, coop->Position.x);
    EXPECT_EQ(laid[0]->Position.z, At(2, 2)->GetFloorHeight(coop->Position) + 2048) << "the floor + 2048";
    // An egg from a coop starts in state 24, while one laid on the floor starts in state 32, as
    // the next test shows.
    EXPECT_EQ(laid[0]->GetState(), 24);
    EXPECT_EQ(coop->GetState(), 29);
    EXPECT_EQ(hatchery->GetData32(8), 1);
    EXPECT_EQ(hatchery->KeepsEgg(laid[0]), 1);

    // The count now equals the limit of 2, so the full hatchery lays nothing and the first egg
    // stays the only one.
    PlayerOf(local)->FreeRangeChickenCount = 2;   // level value 86
    hatchery->LayFood();
    EXPECT_EQ(ObjectsOf(kNewFood).size(), 1u);
}

TEST_F(HatcheryAndLair, AHatcheryWhoseEveryTileHoldsTheBlockerLaysOnItsFirstTile)
{
    CRoom* hatchery = Rect(kHatchery, 4, 4, 6, 5);
    // Covers all six tiles, so the search for a free tile must fail. Laying then falls back to the
    // room's first tile and does not skip the egg.
    for (int32_t y = 4; y <= 5; ++y)
        for (int32_t x = 4; x <= 6; ++x)
            Make(kNoLaying, Centre(x), Centre(y));
    hatchery->LayFood();
    std::vector<CObject*> laid = ObjectsOf(kNewFood);
    ASSERT_EQ(laid.size(), 1u);
    EXPECT_EQ(laid[0]->Position.x >> 12, 4);
    EXPECT_EQ(laid[0]->Position.y >> 12, 4);
    EXPECT_EQ(laid[0]->GetState(), 32);
}

TEST_F(HatcheryAndLair, CoopsStandOneInSixTilesThreeTilesApartOnInteriorTiles)
{
    CRoom* hatchery = Rect(kHatchery, 1, 1, 6, 6);   // 36 tiles: 6 coops wanted
    // Only the inner 4 by 4 tiles are marked, which leaves the outer ring unfit for coops.
    for (int32_t y = 2; y <= 5; ++y)
        for (int32_t x = 2; x <= 5; ++x)
            MarkInterior(x, y);
    hatchery->FurnishHatchery();
    std::vector<CObject*> coops = ObjectsOf(kCoop);
    ASSERT_FALSE(coops.empty());
    // Six is an upper limit only: the spacing rule may use up the sixteen inner tiles before six
    // coops stand.
    EXPECT_LE(coops.size(), 6u);
    for (size_t i = 0; i < coops.size(); ++i) {
        EXPECT_TRUE(At(coops[i]->Position.x >> 12, coops[i]->Position.y >> 12)->IsRoomPlacementTile());
        EXPECT_EQ(coops[i]->Position.z, 3584);
        EXPECT_EQ(coops[i]->Angle % 512, 0);
        for (size_t j = i + 1; j < coops.size(); ++j) {
            const int64_t dx = coops[i]->Position.x - coops[j]->Position.x;
            const int64_t dy = coops[i]->Position.y - coops[j]->Position.y;
            // Divided by 4096 once more, the limit is 3 in squared tiles. One tile across and one
            // down gives 4096 + 4096 = 8192 and is too close; two tiles in a line give 16384 and
            // pass.
            EXPECT_GE((dx * dx) / 4096 + (dy * dy) / 4096, 12288);
        }
    }
}

TEST_F(HatcheryAndLair, CoopsFurnishedWhileASavedGameIsReadDrawNothingFromTheWorldsSeed)
{
    CRoom* hatchery = Rect(kHatchery, 1, 1, 6, 6);
    for (int32_t y = 2; y <= 5; ++y)
        for (int32_t x = 2; x <= 5; ++x)
            MarkInterior(x, y);
    // The flag is set for the furnishing call alone. Coops must still appear, which shows that the
    // unchanged seed does not come from placing nothing.
    world->Status |= kWorldReadingSavedGame;
    const uint32_t seed = world->GameSeed;
    hatchery->FurnishHatchery();
    world->Status &= uint8_t(~kWorldReadingSavedGame);
    EXPECT_FALSE(ObjectsOf(kCoop).empty());
    EXPECT_EQ(world->GameSeed, seed);
}

TEST_F(HatcheryAndLair, ALairPositionIsTheCreaturesTileThenItsNeighboursInOrder)
{
    CRoom* lair = Rect(kLair, 2, 2, 6, 6);
    CCreature* sleeper = Creature(kSoldier, local, 4, 4);
    CFixedVector at{};
    ASSERT_EQ(lair->FindLairPosition(sleeper, &at), 1);
    EXPECT_EQ(at.x, Centre(4));
    EXPECT_EQ(at.y, Centre(4));
    // A lair object fills the creature's own tile, so the search moves on to the neighbours,
    // beginning one column left and one row up.
    Make(kLairObject, Centre(4), Centre(4));
    ASSERT_EQ(lair->FindLairPosition(sleeper, &at), 1);
    EXPECT_EQ(at.x, Centre(3)) << "(-1, -1) comes next";
    EXPECT_EQ(at.y, Centre(3));

    // A full lair gives no position.
    CRoom* small = Rect(kLair, 10, 2, 10, 2);
    CCreature* other = Creature(kSoldier, local, 10, 2);
    // The only tile of this lair is taken and its neighbours lie outside the room, so the search
    // ends with 0.
    Make(kLairObject, Centre(10), Centre(2));
    EXPECT_EQ(small->FindLairPosition(other, &at), 0);
}

TEST_F(HatcheryAndLair, AnAllysLairTileIsFreeForTheCreature)
{
    CRoom* allied = Rect(kLair, 2, 2, 3, 3, enemy);
    CCreature* sleeper = Creature(kSoldier, local, 2, 2);
    EXPECT_EQ(allied->IsFreeLairTile(2, 2, sleeper), 0);
    // Only the lair owner's side of the alliance is set, and that is enough. The table is indexed
    // by the player's Number, not by the tag that PlayerOf takes.
    PlayerOf(enemy)->Ally[PlayerOf(local)->Number] = 1;
    EXPECT_EQ(allied->IsFreeLairTile(2, 2, sleeper), 1);
}

TEST_F(HatcheryAndLair, RestHealsToFullAndADeadCreatureOnlyChangesItsAnger)
{
    GetGlobalVariables()->SetValue(75, 30);
    GetGlobalVariables()->SetValue(76, 7);
    CCreature* sleeper = Creature(kSoldier, local, 4, 4);
    // Ten points short of full, so the rest must be cut off at 100.
    sleeper->Health = 90;
    sleeper->RestInLair();
    EXPECT_EQ(sleeper->Health, 100) << "capped at the maximum";
    EXPECT_EQ(sleeper->State.Anger.Get(5), 7);
    sleeper->Health = 0;
    sleeper->RestInLair();
    EXPECT_EQ(sleeper->Health, 0);
    // The second rest adds another 7 to the anger although the creature is dead, while its health
    // stays at 0.
    EXPECT_EQ(sleeper->State.Anger.Get(5), 14);
}

TEST_F(HatcheryAndLair, TheHeartsInnerSquareAndRingByOffsetFromItsFirstTile)
{
    CRoom* heart = Rect(kHeart, 3, 3, 7, 7);
    for (int32_t dy = 0; dy <= 4; ++dy)
        for (int32_t dx = 0; dx <= 4; ++dx) {
            // On the heart's 25 tiles the two questions have the same answer: offset (1, 1) gives
            // 0 for both, offset (0, 2) gives 1 for both. They are worked out separately here so
            // that each method is held to its own rule.
            const bool inner = dx >= 1 && dx <= 3 && dy >= 1 && dy <= 3;
            EXPECT_EQ(heart->IsOutsideInnerSquare(3 + dx, 3 + dy), inner ? 0 : 1) << dx << "," << dy;
            const bool ring = dx == 0 || dx == 4 || dy == 0 || dy == 4;
            EXPECT_EQ(heart->IsOnHeartRing(3 + dx, 3 + dy), ring ? 1 : 0) << dx << "," << dy;
        }
    EXPECT_EQ(heart->IsOnHeartRing(2, 3), 0) << "off the heart";
}

// An egg laid on its owner's hatchery floor (state 32) hatches once its main
// animation A3 has played out: through the hatching animation A4 when its
// type has one, else at once. (An egg type without A4 never saw another
// animation play, and its eggs lay there for good.)
TEST_F(HatcheryAndLair, AnEggHatchesWhenItsMainAnimationEndsThroughA4OrWithoutOne)
{
    struct Case {
        const char* name;
        bool hasA4;
        bool a3Ended;
        bool a4Playing;
        bool hatches;
    } cases[] = {
        {"A3 still playing, no A4", false, false, false, false},
        {"A3 still playing, with A4", true, false, false, false},
        {"A3 ended, A4 plays next", true, true, false, false},
        {"A3 ended and no A4: hatches at once", false, true, false, true},
        {"A4 playing: hatches", true, false, true, true},
    };
    // The room puts tile (2, 2) on the owner's hatchery floor, the place where an egg in state 32
    // may hatch.
    Rect(kHatchery, 1, 1, 3, 3);
    ObjectTypeData* egg = world->GetObjectType(kNewFood);
    egg->Animations[kObjectMainAnimation].Flags |= kAnimationPresent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record belongs to the type and is shared by all its eggs, so each case must set its
        // flags again before making a new egg.
        AnimationRecord& a4 = egg->Animations[4];
        a4.Flags = c.hasA4 ? kAnimationPresent : 0;
        const size_t chickensBefore = ObjectsOf(kFood).size();
        CObject* laid = Make(kNewFood, Centre(2), Centre(2));
        ASSERT_NE(laid, nullptr);
        laid->SetState(32);
        // GetAnimation(0) stands for A4 throughout this test, and its record is Animations[4].
        laid->RenderInfo.Animation = c.a4Playing ? egg->GetAnimation(0) : egg->GetMainAnimation();
        // The render flag alone tells that an animation has played out. In the last case it is
        // clear, and the egg hatches because A4 is already playing.
        laid->RenderInfo.FlagBits = c.a3Ended ? kRenderReachedEnd : 0;
        laid->ProcessState();
        EXPECT_EQ(laid->IsDead(), c.hatches);
        const std::vector<CObject*> chickens = ObjectsOf(kFood);
        // Chickens of earlier cases stay alive, so the count is compared with the one taken before
        // this egg.
        ASSERT_EQ(chickens.size(), chickensBefore + (c.hatches ? 1 : 0));
        if (c.hatches) {
            EXPECT_EQ(chickens.front()->GetState(), 6) << "a chicken of its owner's hatchery";
            EXPECT_EQ(chickens.front()->PlayerId, local);
        } else if (c.a3Ended) {
            EXPECT_EQ(laid->RenderInfo.Animation, egg->GetAnimation(0)) << "A4 plays";
        }
        // Removes an egg that did not hatch, so that it does not lie on into the next case.
        if (!laid->IsDead())
            laid->Kill();
    }
}
