// The portal: the wait between arrival attempts, the creature limit, the
// requirements, the candidates and the arrival itself.
#include <gtest/gtest.h>

#include "game/creatures/CreatureTypeData.h"
#include "game/rooms/RoomRulesTestSupport.h"

namespace {

// Runs one 3 x 3 portal of the local player and checks when it tries to bring a creature, how many
// it may bring and what a newcomer looks like. The set-up defines the room type, the global
// variables and a soldier that may use portals before it lays the portal and opens the player's
// portals. The tests then move the game turn, the creature pool or the player's money by hand and
// call the portal or the player. The portal keeps the turn of its last attempt in its own data,
// and the waiting test reads it to see whether an attempt took place.
class Portal : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kPortal = 3;
    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        DefineRoomType(kPortal, maptest::kRoomFloor);
        // The expected numbers rest on these values: 10 seconds at 4 turns each give the first
        // wait of 40 turns, and the creature limit is 15 with one portal and 5 more with a second.
        GetGlobalVariables()->SetValue(3, 10);
        GetGlobalVariables()->SetValue(73, 15);
        GetGlobalVariables()->SetValue(177, 5);
        CreatureTypeData& soldier = *world->GetCreatureType(kSoldier);
        soldier.TypeFlags |= 1u << 10;   // comes through portals
        soldier.AttractionRequirementCount = 1;
        soldier.AttractionRequirements[0] = CreatureAttractionRequirement{kLair, 0, 0};
        manager.GameTurn = 100;
        portal = Rect(kPortal, 2, 2, 4, 4);
        Local().PlayerFlags |= kPlayerFlagPortalsOpen;
    }
    CPlayer& Local() { return *PlayerOf(local); }
    int32_t LastAttempt() const { return portal->GetData32(0); }

    CRoom* portal = nullptr;
};

} // namespace

TEST_F(Portal, TheWaitGrowsWithTheSquareOfTheArrivalsSinceTheClaim)
{
    // No creatures in the pool: every attempt fails and restarts the wait.
    portal->InitPortal();
    // The wait is 40 turns plus 4 times the square of the arrivals: 40, 40 + 4 = 44 and 40 + 16 =
    // 56. The arrivals are written by hand, since the empty pool lets none happen.
    struct Case {
        int32_t produced, wait;
    } cases[] = {{0, 40}, {1, 44}, {2, 56}};
    for (const Case& c : cases) {
        portal->SetData32(kRoomDataPortalCreatures, c.produced);
        const int32_t start = LastAttempt();
        // One turn short of the wait nothing may change; on the exact turn the attempt is made and
        // its turn becomes the new start, even though it fails.
        manager.GameTurn = uint32_t(start + c.wait - 1);
        portal->ProcessPortalTurn();
        EXPECT_EQ(LastAttempt(), start) << c.produced;
        manager.GameTurn = uint32_t(start + c.wait);
        portal->ProcessPortalTurn();
        EXPECT_EQ(LastAttempt(), start + c.wait) << c.produced;
    }
}

TEST_F(Portal, TwoPortalsAllowTwentyCreaturesAndOnlyMarkedOnesCount)
{
    EXPECT_EQ(Local().GetPortalCreatureLimit(), 15);
    Rect(kPortal, 8, 2, 10, 4);
    EXPECT_EQ(Local().GetPortalCreatureLimit(), 20);
    CCreature* counted = Creature(kSoldier, local, 6, 6);
    Creature(kSoldier, local, 7, 6);
    counted->Flags |= kCreatureContributesToPortalLimit;
    EXPECT_EQ(Local().CountPortalLimitCreatures(), 1);
}

TEST_F(Portal, AGoldRequirementIsNotMetByAPlayerInDebt)
{
    CreatureTypeData& soldier = *world->GetCreatureType(kSoldier);
    soldier.AttractionRequirementCount = 2;
    // The first two bytes are the amount, low byte first: 0x03E8 is 1,000. The third selects the
    // kind of requirement, here gold.
    soldier.AttractionRequirements[1] = CreatureAttractionRequirement{0xE8, 0x03, 2};   // 1,000 gold
    Local().Money = 1000;
    EXPECT_EQ(Local().MeetsAttractionRequirements(kSoldier), 1);
    Local().Money = 999;
    EXPECT_EQ(Local().MeetsAttractionRequirements(kSoldier), 0);
    // A debt has to be compared as a signed number; read as unsigned, -5 would be over four
    // billion and meet the requirement.
    Local().Money = -5;
    EXPECT_EQ(Local().MeetsAttractionRequirements(kSoldier), 0);
}

TEST_F(Portal, ACreatureArrivesFromThePoolOnlyWhileThePortalsAreOpen)
{
    Local().CreaturePool.AddCreatures(kSoldier, 2);
    Local().PlayerFlags &= ~kPlayerFlagPortalsOpen;
    CCreature* creature = nullptr;
    EXPECT_EQ(portal->CreateArrivingCreature(kSoldier, &creature), 0);
    EXPECT_EQ(creature, nullptr);
    Local().PlayerFlags |= kPlayerFlagPortalsOpen;
    ASSERT_EQ(portal->CreateArrivingCreature(kSoldier, &creature), 1);
    ASSERT_NE(creature, nullptr);
    // One of two is left, so the call refused while the portals were closed took nothing from the
    // pool.
    EXPECT_EQ(Local().CreaturePool.GetCount(kSoldier), 1);
    EXPECT_NE(creature->Flags & kCreatureContributesToPortalLimit, 0u);
    EXPECT_EQ(creature->PortalGeneratedFromId, portal->TagId);
    // This equals 3 * 4096 + 2048, the middle of tile 3, which is the centre column of a portal
    // that covers tiles 2 to 4.
    EXPECT_EQ(creature->Position.x, 2 * 4096 + 6144);
    EXPECT_EQ(creature->Angle, 1024);
    EXPECT_EQ(Local().HasCreatureTypeArrived(kSoldier), 1);
    // A type the world does not define makes nothing.
    EXPECT_EQ(portal->CreateArrivingCreature(99, &creature), 0);
}

TEST_F(Portal, AnAttemptWithACandidateBringsACreatureAndCountsIt)
{
    Rect(kLair, 8, 8, 10, 10);   // lair space for the newcomer
    Local().CreaturePool.AddCreatures(kSoldier, 1);
    // With 0 the call only answers whether a creature could come; with 1 it brings one. The pool
    // of one soldier would otherwise be empty before the second call.
    EXPECT_EQ(portal->AttractCreature(0), 1);
    EXPECT_EQ(portal->AttractCreature(1), 1);
    EXPECT_EQ(portal->GetCreaturesProduced(), 1);
    EXPECT_EQ(Local().CreaturePool.GetCount(kSoldier), 0);
    EXPECT_EQ(portal->AttractCreature(0), 0) << "the pool is empty";
}

TEST_F(Portal, ANeutralPortalNeverProduces)
{
    CRoom* neutralPortal = Rect(kPortal, 8, 2, 10, 4, neutral);
    PlayerOf(neutral)->CreaturePool.AddCreatures(kSoldier, 3);
    // Far beyond any wait, so time cannot be what holds the portal back. The unchanged turn shows
    // that not even a failed attempt was recorded.
    manager.GameTurn = 10000;
    const int32_t before = neutralPortal->GetData32(0);
    neutralPortal->ProcessPortalTurn();
    EXPECT_EQ(neutralPortal->GetData32(0), before);
    EXPECT_EQ(PlayerOf(neutral)->CreaturePool.GetCount(kSoldier), 3);
}
