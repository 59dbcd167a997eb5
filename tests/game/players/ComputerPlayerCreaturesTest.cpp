// The computer player's creature handling: its hand moves (a full hand, a
// hand that refuses a prepared creature), the free level-ups, the room it
// makes for a researcher, and the turn's creature steps with their draws.
#include "game/players/ComputerPlayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/CommandTestSupport.h"
#include "game/world/GlobalVariables.h"
#include "game/world/World.h"

namespace cpcreatures {

using namespace maptest;

constexpr uint8_t kWorker = 1;
constexpr uint8_t kFighter = 2;    // jobs: training
constexpr uint8_t kScholar = 3;    // jobs: research
constexpr uint8_t kTorturer = 4;   // jobs: torture only
constexpr uint8_t kCrafter = 5;    // jobs: manufacture
constexpr uint32_t kMayBePickedUp = 1u << 1;
constexpr int32_t kMaxHealth = 100;

uint32_t NextSeed(uint32_t seed)
{
    return seed * 1664525u + 1013904223u;
}

int32_t DrawsBetween(uint32_t before, uint32_t after)
{
    for (int32_t n = 0; n <= 200; ++n) {
        if (before == after)
            return n;
        before = NextSeed(before);
    }
    return -1;
}

class ComputerPlayerCreatures : public commandtest::CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        ASSERT_EQ(world->MessageQueue.Init(world.get()), 1);
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        OpenGrid(32, 24);
        FillRect(0, 0, 31, 23, kRock, neutral);
        FillRect(1, 1, 30, 22, kClaimed, local);
        const uint8_t jobs[] = {0, 4, 3, 7, 5};
        for (uint8_t id : {kWorker, kFighter, kScholar, kTorturer, kCrafter}) {
            CreatureTypeData& type = DefineCreatureType(id);
            type.TypeFlags = (id == kWorker ? kCreatureTypeWorker : 0) | kMayBePickedUp | (1u << 2);
            type.MaxHealth = kMaxHealth;
            type.Width = 400;
            type.Height = 600;
            type.MaxGold = 100;
            type.TurnRate = 2048;
            type.MovementSpeeds[0] = 300;
            type.Pay = 50;
            type.ExperiencePerLevel = 1000;
            if (id != kWorker) {
                type.JobPreferences[0].JobId = jobs[id - 1];
                type.JobPreferenceCount = 1;
            }
        }
        for (uint8_t type : {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 16})
            DefineRoomType(type, kRoomFloor);
        manager.GameTurn = 100;
        Local().TurnComputerPlayerOn();
        Local().MaxNumberOfThingsInHand = 64;
        world->GameSeed = 4242;
    }
    ComputerPlayer& Cp() { return *Local().ComputerPlayer; }
    CCreature* Creature(uint8_t type, int32_t x, int32_t y, uint16_t owner = 0)
    {
        CCreature* c = AddCreature(type, owner ? owner : local, Centre(x), Centre(y));
        if (c) {
            c->State.SetState(1);
            c->Health = kMaxHealth;
        }
        return c;
    }
    // A 3 x 3 room with its centre tile as CentrePos (an interior tile).
    CRoom* Room(uint8_t type, int32_t x0, int32_t y0)
    {
        CRoom* room = AddRoom(type, local, Square(x0, y0, x0 + 2, y0 + 2));
        room->CentrePos[0] = uint16_t(x0 + 1);
        room->CentrePos[1] = uint16_t(y0 + 1);
        Map().UpdateNeighbourMasks(x0 + 1, y0 + 1, 1);
        return room;
    }
    // Creatures of one case leave before the next.
    static void Remove(const std::vector<CCreature*>& creatures)
    {
        for (CCreature* c : creatures)
            c->Destroy();
    }
    static CFixedVector DropPoint(int32_t x, int32_t y) { return CFixedVector{Centre(x) + 256, Centre(y) + 256, 0}; }
    int32_t Draws(const std::function<void()>& call)
    {
        const uint32_t before = world->GameSeed;
        call();
        return DrawsBetween(before, world->GameSeed);
    }
    static void ExpectLandedAt(const CCreature* c, const CFixedVector& at, const char* what)
    {
        EXPECT_EQ(c->State.CurrentState, 76) << what;
        EXPECT_EQ(c->Position.x, at.x) << what;
        EXPECT_EQ(c->Position.y, at.y) << what;
    }
};

TEST_F(ComputerPlayerCreatures, AHandMoveChecksTheHandFirstAndNeverLeavesACreatureHalfTaken)
{
    // A full hand is not tried: the creature keeps its state.
    CCreature* a = Creature(kFighter, 4, 4);
    Local().MaxNumberOfThingsInHand = 0;
    EXPECT_EQ(Cp().HandHasRoom(), 0);
    EXPECT_EQ(Cp().MoveCreatureByHand(a, DropPoint(8, 8)), 0);
    EXPECT_EQ(a->State.CurrentState, 1);
    EXPECT_EQ(a->PickupTick, 0) << "not prepared";
    Local().MaxNumberOfThingsInHand = 64;

    // An enemy's creature disguised as ours is prepared, then refused by the
    // hand: it goes back to state 1 instead of floating in state 75.
    CCreature* spy = Creature(kFighter, 5, 5, enemy);
    spy->SneakingAs = local;
    EXPECT_EQ(Cp().PickUpCreature(spy), 0);
    EXPECT_EQ(spy->State.CurrentState, 1);
    EXPECT_EQ(Local().NumberOfThingsInHand, 0);

    // An ordinary move takes and drops at once, from the top of the hand.
    EXPECT_EQ(Cp().MoveCreatureByHand(a, DropPoint(8, 8)), 1);
    ExpectLandedAt(a, DropPoint(8, 8), "moved");
    EXPECT_EQ(Local().NumberOfThingsInHand, 0);
    EXPECT_FALSE(a->Flags & kCreatureInHand);
}

TEST_F(ComputerPlayerCreatures, RecentlyDroppedOnlyAfterTheFirst300Turns)
{
    struct Case {
        uint32_t turn;
        uint16_t counter;
        int32_t recent;
    };
    const Case cases[] = {{300, 0, 0}, {301, 0, 1}, {301, 300, 1}, {301, 301, 0}, {5000, 10, 1}};
    CCreature* c = Creature(kFighter, 4, 4);
    for (const Case& k : cases) {
        manager.GameTurn = k.turn;
        c->LastDroppedCounter = k.counter;
        EXPECT_EQ(Cp().IsRecentlyDropped(*c), k.recent) << k.turn << " " << k.counter;
    }
}

TEST_F(ComputerPlayerCreatures, FreeLevelUpsOnlyWhileFewAreBehind)
{
    struct Case {
        const char* what;
        uint8_t minimum;
        uint32_t skill;
        std::vector<uint8_t> levels;
        int32_t result;
        std::vector<uint8_t> after;
    };
    const Case cases[] = {
        {"at most IAMinimumCreatures", 4, 3, {1, 1, 1, 1}, 0, {1, 1, 1, 1}},
        {"skill level 0", 2, 0, {1, 1, 1}, 1, {1, 1, 1}},
        {"4 of 10 behind level 3", 0, 3, {1, 1, 2, 2, 3, 3, 3, 4, 5, 6}, 0, {1, 1, 2, 2, 3, 3, 3, 4, 5, 6}},
        {"3 of 10 behind", 0, 3, {1, 2, 2, 3, 3, 3, 3, 4, 5, 6}, 0, {2, 3, 3, 3, 3, 3, 3, 4, 5, 6}},
        {"2 of 10 one level behind", 0, 3, {2, 2, 3, 3, 3, 3, 3, 4, 5, 6}, 1, {3, 3, 3, 3, 3, 3, 3, 4, 5, 6}},
        {"all behind", 0, 3, {1, 2, 2}, 0, {1, 2, 2}},
    };
    for (const Case& k : cases) {
        std::vector<CCreature*> made;
        for (size_t i = 0; i < k.levels.size(); ++i) {
            CCreature* c = Creature(kFighter, 2 + int32_t(i), 2);
            c->Level = k.levels[i];
            made.push_back(c);
        }
        // Workers neither count nor rise.
        CCreature* worker = Creature(kWorker, 2, 3);
        worker->Level = 1;
        Cp().IAMinimumCreatures = k.minimum;
        Cp().IACreatureSkillLevel = k.skill;
        EXPECT_EQ(Cp().RaiseCreatureLevels(), k.result) << k.what;
        for (size_t i = 0; i < made.size(); ++i)
            EXPECT_EQ(made[i]->Level, k.after[i]) << k.what << " creature " << i;
        EXPECT_EQ(worker->Level, 1) << k.what;
        made.push_back(worker);
        Remove(made);
    }
}

TEST_F(ComputerPlayerCreatures, ARoomIsMadeForAResearcherAtTheFullPortal)
{
    CRoom* portal = Room(3, 20, 10);
    struct Case {
        const char* what;
        int32_t scholars;
        uint8_t portalLimit;   // level value 73: creatures the one portal draws
        bool recent;
        bool moved;
    };
    const Case cases[] = {
        {"one researcher, portal full", 1, 0, false, true},
        {"two researchers", 2, 0, false, false},
        {"room left at the portal", 1, 5, false, false},
        {"the candidate was just dropped", 1, 0, true, false},
    };
    for (const Case& k : cases) {
        std::vector<CCreature*> made;
        for (int32_t i = 0; i < k.scholars; ++i)
            made.push_back(Creature(kScholar, 3 + i, 3));
        // The smallest score value, the later one of equals in list order,
        // makes room (a new creature heads its player's list).
        CCreature* strong = Creature(kFighter, 3, 5);
        CCreature* later = Creature(kCrafter, 4, 5);
        CCreature* first = Creature(kTorturer, 5, 5);
        world->GetCreatureType(kFighter)->Property98 = 9;
        world->GetCreatureType(kCrafter)->Property98 = 2;
        world->GetCreatureType(kTorturer)->Property98 = 2;
        GetGlobalVariables()->SetValue(73, k.portalLimit);
        manager.GameTurn = k.recent ? 1000 : 100;
        for (CCreature* c : {strong, first, later})
            c->LastDroppedCounter = k.recent ? 5 : 1000;
        Cp().MakeRoomForResearcher();
        if (k.moved) {
            ExpectLandedAt(later, DropPoint(21, 11), k.what);
            EXPECT_EQ(first->State.CurrentState, 1) << k.what;
        } else {
            EXPECT_EQ(later->State.CurrentState, 1) << k.what;
        }
        EXPECT_EQ(strong->State.CurrentState, 1) << k.what;
        made.insert(made.end(), {strong, first, later});
        Remove(made);
    }
    // Without a portal nothing happens.
    portal->FlagByte |= 1;
    CCreature* lone = Creature(kFighter, 3, 5);
    manager.GameTurn = 100;
    GetGlobalVariables()->SetValue(73, 0);
    Cp().MakeRoomForResearcher();
    EXPECT_EQ(lone->State.CurrentState, 1);
}

} // namespace cpcreatures
