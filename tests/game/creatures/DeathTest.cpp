// Dying, knock-down, vanishing (state 242), the raw health change, the reaper's
// reactions and the knocked-out body's states 216 and 217.
#include <gtest/gtest.h>

#include "game/creatures/State.h"
#include "game/support/WorldDoubles.h"
#include "game/things/ThingTestSupport.h"
#include "game/world/World.h"

using namespace thingtest;

namespace {

// The tests mostly call one creature method or one state handler directly, so that nothing else a
// turn does can alter the result. Turn gives the clock against which states store their end times.
class Death : public ThingWorld {
protected:
    uint32_t Turn() { return world->GetGameTurn(); }
    // Blocks a tile for the navigation (shape 8, never passable).
    void Block(int32_t x, int32_t y) { world->Map.Navigation->SetTileShape(x, y, 8); }
};

} // namespace

TEST_F(Death, ApplyHealthChangeTable)
{
    struct Case {
        const char* name;
        int32_t state;
        uint16_t armour;
        uint32_t flags;
        int32_t health;
        int32_t amount;
        int32_t expected;
    };
    // Armour gives back half of the original amount, not of the doubled one. With both in force,
    // -30 becomes -60 + 15 = -45, which leaves 55. With -31, half is cut to 15, so 100 - 31 + 15 =
    // 84.
    const Case cases[] = {
        {"plain", 1, 0, 0, 100, -30, 70},
        {"knocked down: twice", 209, 0, 0, 100, -30, 40},
        {"knocked down and armoured: twice, then half back", 209, 5, 0, 100, -30, 55},
        {"armour gives back half a loss, truncated towards zero", 1, 5, 0, 100, -31, 84},
        {"armour leaves a gain alone", 1, 5, 0, 50, 20, 70},
        {"possessed halves a gain too", 1, 0, kCreaturePossessed, 50, 20, 60},
        {"state 257 counts as knocked down", 257, 0, 0, 100, -10, 80},
    };
    for (const Case& c : cases) {
        CCreature* creature = Creature(local, Centre(3), Centre(3));
        // The state is written directly, because entering it in the regular way could change the
        // creature beyond what the case sets up.
        creature->State.CurrentState = c.state;
        creature->ArmourTimer = c.armour;
        creature->Flags |= c.flags;
        creature->Health = c.health;
        EXPECT_EQ(creature->ApplyHealthChange(c.amount), c.expected) << c.name;
        EXPECT_EQ(creature->Health, c.expected) << c.name;
        // The possessed flag is taken off first, so that the destruction deals with an ordinary
        // creature.
        creature->Flags &= ~kCreaturePossessed;
        things().DestroyCreature(creature->TagId);
    }
}

TEST_F(Death, AHealthChangeBelowZeroBeginsDyingAtASixth)
{
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    creature->Health = 10;
    // 10 - 20 = -10 would be below zero, so dying begins and sets the health to a sixth of the
    // maximum. The call returns this new health, not the -10.
    EXPECT_EQ(creature->ApplyHealthChange(-20), 16) << "100 x 100 / 600";
    EXPECT_EQ(creature->State.CurrentState, 216) << "the knocked-out body falls";
    EXPECT_NE(creature->Flags2 & kCreatureHasBeenKnockedOut, 0u);

    // A dying creature is left as it is.
    CCreature* dying = Creature(local, Centre(5), Centre(3));
    // With this flag already set, dying is not begun a second time. The health keeps its plain sum
    // of -10 and the state stays at 1.
    dying->CreatureDying = 1;
    dying->Health = 10;
    EXPECT_EQ(dying->ApplyHealthChange(-20), -10);
    EXPECT_EQ(dying->State.CurrentState, 1);
}

TEST_F(Death, ATypeThatDiesInstantlyIsKilledAtOnce)
{
    // Type 21 gets no further settings here, and BeginDying still kills it without the knocked-out
    // stage.
    world->AddCreatureType(21, 10);
    CCreature* creature = Creature(local, Centre(3), Centre(3), 0, 21);
    // Falling picks a direction with the game's random numbers, which moves the seed on. An
    // unchanged seed shows that this path was not taken, and it matters because later draws depend
    // on the seed.
    const uint32_t seed = world->GameSeed;
    creature->BeginDying();
    EXPECT_LE(creature->Health, 0);
    EXPECT_EQ(creature->State.CurrentState, 1) << "no dying state";
    EXPECT_FALSE(creature->IsDying());
    EXPECT_EQ(world->GameSeed, seed) << "no open direction was drawn";

    CCreature* flagged = Creature(local, Centre(5), Centre(3));
    // The same outcome can be asked for on a single creature, here one of a type that would
    // otherwise fall and lie knocked out.
    flagged->SetDieInstantly(1);
    flagged->BeginDying();
    EXPECT_LE(flagged->Health, 0);
}

TEST_F(Death, BeginDyingLeavesTheSlappedStateAndEntersTheFall)
{
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    // The creature starts with leftovers from other activities: the slapped state, a turncoat
    // timer with its player, and a push. BeginDying has to clear them all, or they would go on
    // acting on a body that lies down.
    creature->State.CurrentState = 77;
    creature->GoldHeld = 0;
    creature->TurncoatTimer = 9;
    creature->TurncoatPlayer = enemy;
    creature->ForceVelocity = CFixedVector{100, 100, 0};
    creature->BeginDying();
    EXPECT_EQ(creature->State.CurrentState, 216);
    EXPECT_EQ(creature->TurncoatTimer, 0);
    EXPECT_EQ(creature->TurncoatPlayer, 0);
    EXPECT_EQ(creature->ForceVelocity.x, 0);
    // The last position is level with the current one, so no movement is left between the two.
    EXPECT_EQ(creature->LastPosition.x, creature->Position.x);
}

TEST_F(Death, EnterDyingStateTwiceChangesNothing)
{
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    // The first entry does the real work. The later calls, to either entry method, must return 1
    // without drawing a random direction, turning the body or restarting the state's clock.
    ASSERT_EQ(creature->State.EnterDyingState(), 1);
    const uint32_t seed = world->GameSeed;
    const uint16_t angle = creature->Angle;
    const int32_t started = creature->State.StartedAt;
    // The timer is set after the first entry as a marker. BeginDying clears it on its way into
    // this state, so a repeat of that work would show as a 0 here.
    creature->TurncoatTimer = 4;
    EXPECT_EQ(creature->State.EnterDyingState(), 1);
    EXPECT_EQ(creature->State.EnterKnockedOutState(), 1);
    EXPECT_EQ(world->GameSeed, seed);
    EXPECT_EQ(creature->Angle, angle);
    EXPECT_EQ(creature->State.StartedAt, started);
    EXPECT_EQ(creature->TurncoatTimer, 4);
}

TEST_F(Death, TheBodyFallsThenBleedsUnlessDragged)
{
    CCreature* creature = Creature(local, Centre(8), Centre(8));
    ASSERT_EQ(creature->State.EnterDyingState(), 1);
    // State 216 with no instance running: it lies down for ten turns.
    EXPECT_EQ((creature->State.*StateTable[216].Handler)(), 1);
    EXPECT_EQ(creature->State.CurrentState, 217);
    // State 216 leaves the turn at which the lying ends in the state's data, and state 217 starts
    // with it already set.
    EXPECT_EQ(creature->State.Data.I32(StateData::kJobFieldsStart + 4), int32_t(Turn()) + 10);
    creature->Health = 20;
    EXPECT_EQ((creature->State.*StateTable[217].Handler)(), 1);
    EXPECT_EQ(creature->Health, 19) << "one point a turn";
    creature->StartBeingDragged();
    EXPECT_EQ((creature->State.*StateTable[217].Handler)(), 1);
    EXPECT_EQ(creature->Health, 19) << "a dragged body does not bleed";
    creature->StopBeingDragged();
    // The flag is set only after the dragging has stopped, and one step of state 217 takes it away
    // again.
    creature->Flags |= kCreatureCombatPitFighter;
    (creature->State.*StateTable[217].Handler)();
    EXPECT_EQ(creature->Flags & kCreatureCombatPitFighter, 0u);
}

TEST_F(Death, TheFallStaysOutOfWallsAndOtherAreas)
{
    // Half a tile is 2048 units, so a shift of 3000 from a tile's centre ends in the neighbouring
    // tile. That makes the fall depend on whether that tile is open.
    world->creatureTypes[kSoldier].AnimationOffsets[3] = CFixedVector{0, 3000, 0};
    CCreature* creature = Creature(local, Centre(8), Centre(8));
    // Every neighbour but the north one is blocked: the body faces north
    // and falls backwards (south) into a blocked tile, so it stays.
    for (int32_t i = 0; i < 8; ++i) {
        // The eight neighbours run clockwise from north, with north as negative y. Index 0 is the
        // one left open.
        const int32_t dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
        const int32_t dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
        if (i != 0)
            Block(8 + dx[i], 8 + dy[i]);
    }
    ASSERT_EQ(creature->State.EnterDyingState(), 1);
    // The angle is set after entering the state, because the entry picks one itself. 0 is north
    // and 1024 is south.
    creature->Angle = 0;
    const CFixedVector before = creature->Position;
    (creature->State.*StateTable[216].Handler)();
    EXPECT_EQ(creature->Position.x, before.x);
    EXPECT_EQ(creature->Position.y, before.y);
    // Facing south it falls north, into the open tile.
    creature->State.CurrentState = 216;
    // The state is put back to 216 first, since the earlier step has already moved the body on to
    // 217.
    creature->Angle = 1024;
    (creature->State.*StateTable[216].Handler)();
    EXPECT_LT(creature->Position.y, before.y);
}

TEST_F(Death, KnockDownAndVanishing)
{
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    // The argument is the number of the state to enter, and that state also has to count as
    // knocked down.
    EXPECT_EQ(creature->KnockDown(255), 1);
    EXPECT_EQ(creature->State.CurrentState, 255);
    EXPECT_EQ(creature->IsKnockedDown(), 1);

    CCreature* vanishing = Creature(local, Centre(5), Centre(3));
    vanishing->FlagsByte = 0xFF;
    vanishing->ForceVelocity = CFixedVector{5, 5, 5};
    EXPECT_EQ(vanishing->BeginVanishing(), 0);
    EXPECT_EQ(vanishing->State.CurrentState, 242);
    // 0xFF becomes 0xF6, so only bits 0 and 3 are cleared and the other six must survive.
    EXPECT_EQ(vanishing->FlagsByte, 0xF6);
    EXPECT_EQ(vanishing->ForceVelocity.z, 0);
}

// State 242 at four turns a second: six seconds of waiting (turns 1 to 23 of
// the state), then the fade from opaque in steps of 32, removal without a
// body in its eighth step (turn 31).
TEST_F(Death, VanishingFadesAfterSixSecondsAndLeavesNoBody)
{
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    // The body flag is set beforehand so that its removal at the end can be seen.
    creature->Flags |= kCreatureDeadBodyOnDestroy;
    creature->BeginVanishing();
    CState& state = creature->State;
    // The handler decides by the state's age, which is set by hand here because no whole turn runs
    // to advance it.
    auto step = [&](int32_t age) {
        state.Age = age;
        return (state.*StateTable[242].Handler)();
    };
    // Six seconds at four turns make 24, so ages 1 to 23 only wait and the fade starts at 24.
    for (int32_t age = 1; age < 24; ++age)
        ASSERT_EQ(step(age), 1) << age;
    EXPECT_EQ(creature->Health, 100);
    EXPECT_NE(creature->RenderInfo.DrawFlags[2] & kDrawAlphaEnabled, 0) << "the fade is drawn";
    // 255 - 32 = 223, then 32 less each turn down to 31. The eighth step would pass zero, so the
    // alpha ends at 0 and the creature dies.
    const uint8_t fades[] = {223, 191, 159, 127, 95, 63, 31};
    for (int32_t i = 0; i < 7; ++i) {
        ASSERT_EQ(step(24 + i), 1);
        EXPECT_EQ(creature->RenderInfo.Tint[3], fades[i]) << "turn " << 24 + i;
        EXPECT_EQ(creature->Health, 100);
        // A saved game keeps the fade in the state, not in the drawing alpha.
        creature->RenderInfo.Tint[3] = 0;
    }
    EXPECT_EQ(step(31), 1);
    EXPECT_EQ(creature->RenderInfo.Tint[3], 0);
    EXPECT_TRUE(creature->IsDead());
    EXPECT_EQ(creature->Flags & kCreatureDeadBodyOnDestroy, 0u) << "no body remains";
}

TEST_F(Death, VanishingStartsTheEntranceUnlessTheFinalInstanceRuns)
{
    struct Case {
        const char* name;
        uint8_t running;
        uint8_t expected;
    };
    const Case cases[] = {
        {"no instance: the entrance starts", 0, 46},
        {"another instance is cancelled for the entrance", 17, 46},
        {"the final instance runs on", 47, 47},
    };
    gametest::RecordingEngine engine;
    // The engine is local to this test, so the manager's pointer to it is reset at the end, before
    // the engine goes out of scope.
    driver->Manager().Engine = &engine;
    for (const Case& c : cases) {
        // Counting from here in each case shows that one step starts exactly one effect, even when
        // the final instance is left running.
        const size_t effects = engine.effects.size();
        CCreature* creature = Creature(local, Centre(5), Centre(5));
        creature->BeginVanishing();
        creature->Instance.Type = c.running;
        // Age 1 is the first turn of the state, the one in which the entrance is chosen.
        creature->State.Age = 1;
        EXPECT_EQ((creature->State.*StateTable[242].Handler)(), 1) << c.name;
        EXPECT_EQ(creature->Instance.Type, c.expected) << c.name;
        ASSERT_EQ(engine.effects.size(), effects + 1) << c.name;
        EXPECT_EQ(engine.effects.back(), 122) << c.name;
        creature->Instance.Clear();
        things().DestroyCreature(creature->TagId);
    }
    driver->Manager().Engine = nullptr;
}

// A one-shot reaper whose time runs out vanishes in its own turn: it leaves
// the fight (its fighter and worker bits go), stops and starts to fade.
TEST_F(Death, AReaperWhoseTimeEndsVanishesAndStopsFighting)
{
    CreatureTypeData& reaperType = world->AddCreatureType(40, 10);
    reaperType.TypeFlags = kCreatureTypeOneShotReaper;
    CCreature* reaper = Creature(local, Centre(8), Centre(8), 0, 40);
    reaper->FlagsByte |= kCreatureFighter | kCreatureWorkerFlag;
    // With one turn left, a single Process call brings the timer to 0 and has to do everything
    // checked below.
    reaper->ReaperTimer = 1;
    reaper->ForceVelocity = CFixedVector{100, 0, 0};
    EXPECT_EQ(reaper->Process(), 1);
    EXPECT_EQ(reaper->ReaperTimer, 0);
    EXPECT_EQ(reaper->State.CurrentState, 242);
    EXPECT_EQ(reaper->FlagsByte & (kCreatureFighter | kCreatureWorkerFlag), 0);
    // The entrance instance is already running when the turn ends, so no turn passes in between.
    EXPECT_EQ(reaper->Instance.Type, 46);
}

TEST_F(Death, NoRescueWithoutARoomOrAtLevelOne)
{
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    creature->Level = 1;
    creature->Health = -5;
    EXPECT_EQ(creature->TryRoomRescue(), 0);
    // A refused rescue must leave health and level as they were; the creature is still at -5 and
    // can go on to die.
    EXPECT_EQ(creature->Health, -5);
    EXPECT_EQ(creature->Level, 1);
    creature->Level = 3;
    EXPECT_EQ(creature->TryRoomRescue(), 0);
    EXPECT_EQ(creature->Level, 3) << "the player has no rescue room";
}

TEST_F(Death, EnrageMakesFuriousUnlessTheTypeRefuses)
{
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    creature->Enrage();
    EXPECT_EQ(creature->State.Anger.Get(0), kAngerMaximum);
    // Bit 2 of this property refuses the anger. The type record is shared by every soldier, so it
    // is changed only after the first creature has been enraged.
    world->creatureTypes[kSoldier].Property147 = 1u << 2;
    CCreature* calm = Creature(local, Centre(5), Centre(3));
    calm->Enrage();
    EXPECT_EQ(calm->State.Anger.Get(0), 0);
}

TEST_F(Death, EachReaperReaction)
{
    for (uint8_t id : {1, 4, 9, 23})
        world->AddCreatureType(id, 10);
    CreatureTypeData& reaperType = world->AddCreatureType(40, 10);
    reaperType.TypeFlags = kCreatureTypeOneShotReaper;
    CCreature* reaper = Creature(local, Centre(8), Centre(8), 0, 40);
    CCreature* worker = Creature(local, Centre(6), Centre(8), 0, 1);
    CCreature* type4 = Creature(local, Centre(10), Centre(8), 0, 4);
    CCreature* type9 = Creature(local, Centre(8), Centre(6), 0, 9);
    CCreature* type23 = Creature(local, Centre(8), Centre(10), 0, 23);
    CCreature* enemyType9 = Creature(enemy, Centre(9), Centre(9), 0, 9);
    // All of them, the enemy's creature included, are made attackable, so the differences below
    // come from type, owner and timing.
    for (CCreature* c : {worker, type4, type9, type23, enemyType9})
        c->Flags2 |= kCreatureIsAttackable;

    // The scan waits 20 turns after the last reaction (no turn runs here:
    // the creatures' own turns would scan too).
    reaper->LastReactionTime = int32_t(Turn()) - 10;
    // Ten turns since the last reaction is less than the 20 the scan waits, so nothing may happen
    // yet.
    reaper->ReactToReaper();
    EXPECT_NE(type9->State.CurrentState, 258);

    // Fifty turns is past both the 20-turn and the 40-turn wait.
    reaper->LastReactionTime = int32_t(Turn()) - 50;
    reaper->ReactToReaper();
    EXPECT_EQ(type9->State.CurrentState, 258);
    EXPECT_EQ(type9->LastReactionTarget, reaper->TagId);
    EXPECT_NE(enemyType9->State.CurrentState, 258) << "only the reaper's own player's creatures";
    // The first creature of the list that reacts sets LastReactionTime; the
    // others then wait 40 turns.
    EXPECT_EQ(reaper->LastReactionTime, int32_t(Turn()));
    // Which creature reacts first depends on the order of the list, so the test only limits the
    // number. Type 23 shows its reaction in its own state, type 4 in the reaper's target.
    const int32_t reacted = (type23->State.CurrentState == 262) + (reaper->LastReactionTarget == type4->TagId);
    EXPECT_LE(reacted, 1);

    // A creature out of sight does not react.
    type9->State.CurrentState = 1;
    // The traces of the first reaction are wiped, so a target found afterwards could only come
    // from the new scan.
    type9->LastReactionTarget = 0;
    type9->Flags2 &= ~kCreatureIsAttackable;
    reaper->LastReactionTime = int32_t(Turn()) - 50;
    reaper->ReactToReaper();
    EXPECT_EQ(type9->LastReactionTarget, 0) << "not attackable";
}
