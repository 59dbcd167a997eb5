// The reaper's states: the won sequence's waits, the walk that clears traps
// and doors, the wait at the gem, the loose reaper's landing, fade-in and
// choice, the group's wear, the vanishing reaper that keeps no ordered
// attack, the victim search and the reactions to the reaper.
#include <gtest/gtest.h>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/pc/PlayerInterface.h"
#include "game/players/Player.h"
#include "game/things/Door.h"
#include "game/things/Object.h"
#include "game/things/RenderInfo.h"
#include "game/things/ThingManager.h"
#include "game/things/Trap.h"
#include "game/world/MapTestSupport.h"
#include "library/Random.h"

namespace {

using namespace maptest;

// Drives creatures through the state handlers by hand on a small walled map and compares the state
// number, flags, fade, position and recorded effects with what each turn should leave. A test
// usually makes a creature with Make, enters a state with SetState and then calls Step once per
// turn, so nothing else in the world moves between checks. The game turn and the random seed are
// world-wide, so tests that depend on them set them themselves. Table-driven tests kill their
// creatures and process the world's things after each case, so that one case does not meet the
// remains of another.
constexpr uint8_t kRsReaper = 3;
constexpr uint8_t kRsPlain = 4;
constexpr uint8_t kRsGem = 20;
constexpr uint8_t kRsTrap = 2;
constexpr uint8_t kRsDoor = 2;
// Waits given in seconds become turns through this number: two seconds are 2 * 4 = 8 turns and
// thirteen seconds are 52. SetUp stores the same number in the game's variables, so the two stay
// in step.
constexpr int32_t kTps = 4;

// Counts the reward windows the won sequence opens.
class RewardCountingInterface : public CPlayerInterface {
public:
    void OpenRewardWindow() override { ++opened; }
    int32_t opened = 0;
};

class ReaperStates : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(24, 24);
        // Rock is laid over the whole grid first and floor over 1 to 22, which leaves a border of
        // rock one tile wide. The order matters, since the second fill overwrites the first.
        FillRect(0, 0, 23, 23, kRock, neutral);
        FillRect(1, 1, 22, 22, kFloor, neutral);
        // Both types get the same figures, so where a test sees them behave differently the reaper
        // flag added below is the cause.
        for (uint8_t id : {kRsReaper, kRsPlain}) {
            CreatureTypeData& type = DefineCreatureType(id);
            type.MaxHealth = 500;
            type.Width = 400;
            type.Height = 600;
            type.TurnRate = 2048;
            type.MovementSpeeds[0] = 300;
        }
        world->GetCreatureType(kRsReaper)->TypeFlags |= kCreatureTypeOneShotReaper;
        DefineObjectType(kRsGem);
        DefineTrapType(kRsTrap);
        DefineDoorType(kRsDoor);
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, kTps);
        manager.GameTurn = 100;
        // A fixed seed makes each run draw the same numbers. Tests that need a certain branch
        // overwrite it with a seed from SeedDrawing.
        world->GameSeed = 12345;
    }
    // One processed turn of the creature's current state (the state's age
    // advances first, as the state machine's turn does).
    static int32_t Step(CCreature* c)
    {
        ++c->State.Age;
        // The handler is looked up from the state held at the moment of the call. If it changes
        // the state, the new state's handler waits for the next Step, which is why the tests can
        // check a transition between two calls.
        return (c->State.*StateTable[c->State.CurrentState].Handler)();
    }
    CCreature* Make(int32_t column, int32_t row, uint16_t owner, uint8_t type = kRsReaper)
    {
        // Takes tile numbers and places the creature at the tile's centre. State 1 gives each
        // creature the same starting point before a test puts it into the state it wants to check.
        CCreature* c = AddCreature(type, owner, Centre(column), Centre(row));
        if (c)
            c->State.SetState(1);
        return c;
    }
    CPlayer* P(uint16_t tag) { return world->GetPlayer(tag); }
    // Counts in the test engine's record of effects, which keeps growing within a test. A test
    // that compares counts across several cases has to clear the record first.
    int32_t EffectsOf(int32_t id) const
    {
        int32_t n = 0;
        for (const auto& e : engine.effects)
            n += e.id == id ? 1 : 0;
        return n;
    }
    // A seed whose first draw in the range gives the wanted value.
    static uint32_t SeedDrawing(uint32_t range, bool nonzero)
    {
        // The search has no upper limit, so the wanted value must be one the range can give.
        for (uint32_t seed = 1;; ++seed) {
            // Random moves on the seed it is handed, so the draw is made on a copy. The untouched
            // seed is returned, and put into GameSeed it makes the next draw the wanted one.
            uint32_t copy = seed;
            if ((Random(range, &copy, "test", 0) != 0) == nonzero)
                return seed;
        }
    }
};

} // namespace

TEST_F(ReaperStates, FadingOutTheReaperWaitsTwoSecondsWithEffectsOnlyWhenItLivedInTheWorld)
{
    struct Case {
        const char* name;
        bool madeForTheEnd;
        int32_t effects122, effects30;
        // With four turns a second this is the fade after turn 5. It has dropped by 64 to 191 for
        // the reaper that lived in the world, and is still 255 for the other.
        int32_t fadeAtT1;   // the fade after turn T + 1
    };
    const Case cases[] = {
        {"lived in the world", false, 1, 1, 255 - 64},
        {"made for the end", true, 0, 0, 255},
    };
    for (const Case& k : cases) {
        engine.effects.clear();
        CCreature* reaper = Make(5, 5, local);
        CPlayer* owner = P(local);
        // Bit 11 of the player's flags tells the two cases apart. It is set or cleared explicitly
        // because the player is shared by both cases and keeps its flags.
        owner->PlayerFlags = k.madeForTheEnd ? (owner->PlayerFlags | (1u << 11)) : (owner->PlayerFlags & ~(1u << 11));
        // The first byte of the job fields holds the fade. It is filled before state 228 is
        // entered, so the later check shows both that entering keeps it and how far the turns
        // lower it.
        reaper->State.Data.SetU8(StateData::kJobFieldsStart, 255);
        ASSERT_EQ(reaper->State.SetState(228), 1) << k.name;
        // Runs turns 1 to 7, all of which must stay in state 228. The eighth Step, after the loop,
        // is the one that moves on.
        for (int32_t turn = 1; turn < 2 * kTps; ++turn) {
            EXPECT_EQ(Step(reaper), 1) << k.name;
            EXPECT_EQ(reaper->State.CurrentState, 228) << k.name << " turn " << turn;
            if (turn == kTps + 1) {
                EXPECT_EQ(reaper->State.Data.U8(StateData::kJobFieldsStart), k.fadeAtT1) << k.name;
            }
        }
        EXPECT_EQ(Step(reaper), 1);
        EXPECT_EQ(reaper->State.CurrentState, 229) << k.name << ": on at turn 2T";
        EXPECT_EQ(reaper->RenderInfo.StateByte & kRenderVisible, 0) << k.name;
        EXPECT_EQ(EffectsOf(122), k.effects122) << k.name;
        EXPECT_EQ(EffectsOf(30), k.effects30) << k.name;
        reaper->Kill();
        world->Things.ProcessTurn();
    }
}

TEST_F(ReaperStates, TheCameraWaitIsThreeTurnsWhateverTheCameraDoes)
{
    // The camera differs between machines and headless runs: its mode and
    // movement are not asked; the sequence goes on after its fourth turn in
    // state 229 and appears in its first turn in state 230.
    for (int32_t mode : {3, 18}) {
        engine.cameraMode = mode;
        CCreature* reaper = Make(5, 5, local);
        CPlayer* owner = P(local);
        // The entrance is given in world units, 4096 to a tile, so the shift by 12 further down
        // turns the reaper's position back into tile 12, 9.
        owner->HornyWorldEntrancePosition[0] = Centre(12);
        owner->HornyWorldEntrancePosition[1] = Centre(9);
        owner->HornyWorldEntrancePosition[2] = 0;
        ASSERT_EQ(reaper->State.SetState(229), 1);
        for (int32_t turn = 1; turn <= 3; ++turn) {
            EXPECT_EQ(Step(reaper), 1);
            EXPECT_EQ(reaper->State.CurrentState, 229) << "mode " << mode << " turn " << turn;
        }
        EXPECT_EQ(Step(reaper), 1);
        ASSERT_EQ(reaper->State.CurrentState, 230) << "mode " << mode;
        // Set by hand so that the check after the Step can see it cleared. Without this the flag
        // might have been clear from the start.
        reaper->Flags2 |= kCreatureReaperComplete;
        EXPECT_EQ(Step(reaper), 1);
        EXPECT_EQ(reaper->Position.x >> 12, 12) << "mode " << mode;
        EXPECT_EQ(reaper->Position.y >> 12, 9) << "mode " << mode;
        EXPECT_EQ(reaper->Flags2 & kCreatureReaperComplete, 0u);
        EXPECT_NE(reaper->RenderInfo.StateByte & kRenderVisible, 0);
        EXPECT_EQ(reaper->State.Data.U8(StateData::kJobFieldsStart), 0);
        // The fade rises by 16 a turn while the appearing instance runs;
        // then the reaper is opaque and plays its entrance.
        reaper->StartInstanceWithPlayCount(59, 1);
        for (int32_t turn = 2; turn <= 4; ++turn) {
            EXPECT_EQ(Step(reaper), 1);
            EXPECT_EQ(reaper->State.Data.U8(StateData::kJobFieldsStart), 16 * (turn - 1));
        }
        EXPECT_EQ(reaper->State.CurrentState, 230) << "while the instance runs";
        // Ending the instance ends the wait. The fade then jumps from 48 straight to 255 and alpha
        // drawing is switched off, so the reaper does not stay half transparent when its
        // appearance is cut short.
        reaper->CancelInstance();
        EXPECT_EQ(Step(reaper), 1);
        EXPECT_EQ(reaper->State.CurrentState, 231) << "mode " << mode;
        EXPECT_EQ(reaper->State.Data.U8(StateData::kJobFieldsStart), 255);
        EXPECT_EQ(reaper->RenderInfo.DrawFlags[2] & kDrawAlphaEnabled, 0);
        reaper->Kill();
        world->Things.ProcessTurn();
    }
}

TEST_F(ReaperStates, AnEntranceOffTheMapIsRefused)
{
    CCreature* reaper = Make(5, 5, local);
    CPlayer* owner = P(local);
    // One coordinate lies far past the 24 columns and the other is negative, so both ends of the
    // range are covered. The handler must return 0 and leave the reaper in its old column.
    owner->HornyWorldEntrancePosition[0] = Centre(400);
    owner->HornyWorldEntrancePosition[1] = -Centre(3);
    ASSERT_EQ(reaper->State.SetState(230), 1);
    EXPECT_EQ(Step(reaper), 0);
    EXPECT_EQ(reaper->Position.x >> 12, 5);
}

TEST_F(ReaperStates, ThePlanWaitsForAGemObjectAndThenWalksToItArrivingAtTheGemState)
{
    CCreature* reaper = Make(5, 5, local);
    CPlayer* owner = P(local);
    owner->GemId = 0;
    ASSERT_EQ(reaper->State.SetState(232), 1);
    EXPECT_EQ(Step(reaper), 0) << "no gem";
    // The reaper's own tag belongs to a living thing that is not an object. It shows that the
    // handler checks the kind of thing and not just whether the tag is in use.
    owner->GemId = reaper->TagId;
    EXPECT_EQ(Step(reaper), 0) << "a creature is no gem";
    CObject* gem = nullptr;
    ASSERT_TRUE(world->Things.CreateObject(kRsGem, local, CFixedVector{Centre(9), Centre(5), 0}, &gem));
    gem->Health = 100;
    owner->GemId = gem->TagId;
    EXPECT_EQ(Step(reaper), 1);
    // State 234 does the walking and UtilityNewState names the state that follows on arrival, so
    // the plan has to set both as well as the target position.
    ASSERT_EQ(reaper->State.CurrentState, 234);
    EXPECT_EQ(reaper->State.UtilityNewState, 233);
    EXPECT_EQ(reaper->State.GetUtilityTargetX(), Centre(9));
    EXPECT_EQ(reaper->State.GetUtilityTargetY(), Centre(5));
}

TEST_F(ReaperStates, TheWalkToTheGemDestroysTrapsAndOpensDoorsOnAndBesideItsTile)
{
    struct Case {
        const char* name;
        int32_t dx, dy;
        bool blueprint;
        bool destroyed;
    };
    // The reach is a plus shape: the reaper's tile and its four side neighbours. A diagonal trap
    // and one two tiles away keep their health, and so does a blueprint, although it lies on a
    // side tile that is otherwise cleared.
    const Case cases[] = {
        {"west", -1, 0, false, true},  {"north", 0, -1, false, true}, {"own tile", 0, 0, false, true},
        {"south", 0, 1, false, true},  {"east", 1, 0, false, true},   {"diagonal", 1, 1, false, false},
        {"two away", 2, 0, false, false}, {"a blueprint", 0, 1, true, false},
    };
    for (const Case& k : cases) {
        CCreature* reaper = Make(10, 10, local);
        CTrap* trap = nullptr;
        ASSERT_TRUE(world->Things.CreateTrap(kRsTrap, enemy, CFixedVector{Centre(10 + k.dx), Centre(10 + k.dy), 0},
                                             &trap));
        trap->Blueprint = k.blueprint ? 1 : 0;
        trap->Health = 100;
        const uint16_t trapTag = trap->TagId;
        ASSERT_EQ(reaper->State.SetState(234), 1);
        reaper->State.UtilityNewState = 233;
        Step(reaper);
        // Destroying sets the trap's health to 0 but leaves the thing in the world during the
        // turn. The tag is checked first because the next line reads through the trap pointer.
        ASSERT_TRUE(IsTagAlive(trapTag));
        EXPECT_EQ(trap->Health == 0, k.destroyed) << k.name;
        trap->Kill();
        reaper->Kill();
        world->Things.ProcessTurn();
    }
    // Doors: an enemy's gets its lock picked, an own locked one opens.
    CCreature* reaper = Make(10, 10, local);
    CDoor* enemyDoor = nullptr;
    CDoor* ownDoor = nullptr;
    // The enemy's door stands to the east and the own door to the north, both within the plus
    // shape, so a single Step has to deal with the two of them.
    ASSERT_TRUE(world->Things.CreateDoor(kRsDoor, enemy, CFixedVector{Centre(11), Centre(10), 0}, 0, &enemyDoor));
    ASSERT_TRUE(world->Things.CreateDoor(kRsDoor, local, CFixedVector{Centre(10), Centre(9), 0}, 0, &ownDoor));
    enemyDoor->Blueprint = 0;
    ownDoor->Blueprint = 0;
    CDoor::SetLocked(ownDoor, 1);
    // Confirms that the lock took hold. Otherwise the check for an open lock at the end would pass
    // without the reaper doing anything.
    ASSERT_NE(ownDoor->DoorLock, 0);
    ASSERT_EQ(reaper->State.SetState(234), 1);
    reaper->State.UtilityNewState = 233;
    Step(reaper);
    EXPECT_NE(enemyDoor->LockPickedTimer, 0);
    EXPECT_EQ(ownDoor->DoorLock, 0);
}

TEST_F(ReaperStates, AtTheGemTheAgeStandsStillForThirteenSecondsThenTheEndIsShownOnce)
{
    CCreature* reaper = Make(10, 10, local);
    CPlayer* owner = P(local);
    CObject* gem = nullptr;
    ASSERT_TRUE(world->Things.CreateObject(kRsGem, local, CFixedVector{Centre(10), Centre(10), 0}, &gem));
    gem->Health = 100;
    owner->GemId = gem->TagId;
    // Lives on this test's stack, so the manager's pointer to it has to be cleared before the test
    // returns.
    RewardCountingInterface ui;
    manager.PlayerInterface = &ui;
    ASSERT_EQ(reaper->State.SetState(233), 1);
    // A leftover value from an earlier use of the state data. Arrival must reset it to 0, or the
    // end would count as already shown.
    reaper->State.Data.SetI32(StateData::kReaperEffectShown, 7);
    EXPECT_EQ(Step(reaper), 1);
    EXPECT_EQ(reaper->Angle, 1024);
    EXPECT_EQ(reaper->State.Data.I32(StateData::kReaperEffectShown), 0);
    EXPECT_TRUE(gem->IsDead() || !IsTagAlive(owner->GemId)) << "the gem is taken";
    const uint32_t arrived = manager.GameTurn;
    for (int32_t turn = 1; turn <= 13 * kTps; ++turn) {
        // Step does not advance the game turn, so the loop does. Starting from turn 100 it runs
        // from 101 to 152, and the end is shown on turn 153.
        ++manager.GameTurn;
        EXPECT_EQ(Step(reaper), 1);
        // Step adds one to the age before the handler runs, so the handler has to take that back
        // each turn for the age to read 1 here.
        EXPECT_EQ(reaper->State.Age, 1) << "the age stands still";
        EXPECT_EQ(reaper->State.Data.I32(StateData::kReaperEffectShown), 0) << "turn " << turn;
        EXPECT_EQ(reaper->State.InitiatedEndOfLevelGems, 0);
    }
    EXPECT_EQ(ui.opened, 0);
    ASSERT_EQ(manager.GameTurn, arrived + 13 * kTps);
    ++manager.GameTurn;
    EXPECT_EQ(Step(reaper), 1);
    EXPECT_EQ(reaper->State.Data.I32(StateData::kReaperEffectShown), 1);
    EXPECT_NE(reaper->Flags2 & kCreatureReaperComplete, 0u);
    EXPECT_EQ(reaper->State.InitiatedEndOfLevelGems, 1);
    EXPECT_EQ(ui.opened, 1);
    // It stays there, and the window opens once.
    for (int32_t turn = 0; turn < 5; ++turn) {
        ++manager.GameTurn;
        EXPECT_EQ(Step(reaper), 1);
        EXPECT_EQ(reaper->State.CurrentState, 233);
    }
    EXPECT_EQ(ui.opened, 1);
    manager.PlayerInterface = nullptr;
}

TEST_F(ReaperStates, TheLandedReaperFadesInAtOnceAndIsOpaqueOnItsNinthTurn)
{
    CCreature* reaper = Make(10, 10, local);
    reaper->Flags2 |= kCreatureReaperComplete;
    ASSERT_EQ(reaper->State.SetState(235), 1);
    EXPECT_EQ(Step(reaper), 1);
    EXPECT_EQ(reaper->Flags2 & kCreatureReaperComplete, 0u);
    EXPECT_EQ(EffectsOf(126), 1);
    ASSERT_EQ(reaper->State.CurrentState, 236) << "on in the first turn";
    // The first fading turn must start from nothing whatever the byte holds: the result is 32, not
    // 99 + 32 = 131.
    reaper->State.Data.SetU8(StateData::kJobFieldsStart, 99);
    // The fade rises by 32 a turn. The eighth step would reach 256, which does not fit in a byte
    // and would wrap to 0, so it stops at 255.
    const int32_t fades[] = {32, 64, 96, 128, 160, 192, 224, 255};
    for (int32_t fade : fades) {
        EXPECT_EQ(Step(reaper), 1);
        EXPECT_EQ(reaper->State.Data.U8(StateData::kJobFieldsStart), fade);
        EXPECT_EQ(reaper->State.CurrentState, 236);
        EXPECT_NE(reaper->RenderInfo.DrawFlags[2] & kDrawAlphaEnabled, 0);
    }
    EXPECT_EQ(Step(reaper), 1);
    EXPECT_EQ(reaper->State.CurrentState, 237);
    EXPECT_EQ(reaper->RenderInfo.DrawFlags[2] & kDrawAlphaEnabled, 0);
    EXPECT_NE(reaper->RenderInfo.StateByte & kRenderVisible, 0);
}

TEST_F(ReaperStates, TheGroupWearsTenATurnUnlessTheOwnerWonAndNeverAReaper)
{
    struct Case {
        const char* name;
        uint8_t type;
        int32_t status;
        int32_t lost;
    };
    // A reaper's type takes no damage at all: the group's -10 leaves it.
    const Case cases[] = {
        {"a vanishing creature", kRsPlain, kPlayerStatusPlaying, 10},
        {"a vanishing creature, owner won", kRsPlain, kPlayerStatusWon, 0},
        {"a reaper", kRsReaper, kPlayerStatusPlaying, 0},
        {"a reaper, owner won", kRsReaper, kPlayerStatusWon, 0},
    };
    for (const Case& k : cases) {
        CCreature* c = Make(10, 10, local, k.type);
        P(local)->Status = k.status;
        ASSERT_EQ(c->State.SetState(242), 1) << k.name;
        const int32_t before = c->Health;
        // Called directly instead of through Step, so the health lost comes from the group's own
        // processing and not from the handler of state 242.
        EXPECT_EQ(c->State.ProcessReaper(), 1) << k.name;
        EXPECT_EQ(before - c->Health, k.lost) << k.name;
        P(local)->Status = kPlayerStatusPlaying;
        c->Kill();
        world->Things.ProcessTurn();
    }
}

TEST_F(ReaperStates, TheChoiceAttacksTheNearestEnemyOrVanishesDroppingAnOldOrder)
{
    CCreature* reaper = Make(10, 10, local);
    CCreature* own = Make(11, 10, local, kRsPlain);
    own->Flags2 |= kCreatureIsAttackable;
    ASSERT_EQ(reaper->State.SetState(238), 1);
    // Out of three possible draws a nonzero one leads to the search for an enemy, and a 0 would
    // send the reaper after chickens instead.
    world->GameSeed = SeedDrawing(3, true);
    // An old order on the reaper's own fellow: nothing to attack now.
    reaper->AttackSpecificCreature(own->TagId);
    EXPECT_EQ(Step(reaper), 1);
    EXPECT_EQ(reaper->State.CurrentState, 242);
    EXPECT_EQ(reaper->AttackTarget, 0);
    EXPECT_EQ(reaper->Flags & kCreatureAttackAbnormalTargets, 0u);
    EXPECT_NE(reaper->FlagsByte & kCreatureFighter, 0);
    reaper->Kill();
    world->Things.ProcessTurn();

    reaper = Make(10, 10, local);
    // The far enemy is made first, six tiles away, and the near one second, three tiles away. The
    // reaper's fellow from the first half still stands one tile away and is attackable, so
    // choosing near also shows that its own side is passed over.
    CCreature* far = Make(16, 10, enemy, kRsPlain);
    CCreature* near = Make(13, 10, enemy, kRsPlain);
    far->Flags2 |= kCreatureIsAttackable;
    near->Flags2 |= kCreatureIsAttackable;
    ASSERT_EQ(reaper->State.SetState(238), 1);
    world->GameSeed = SeedDrawing(3, true);
    EXPECT_EQ(Step(reaper), 1);
    EXPECT_EQ(reaper->State.CurrentState, 238);
    EXPECT_EQ(reaper->AttackTarget, near->TagId);
    (void)far;
    // The reaper already has a target by now, yet a draw of 0 still takes it to state 239.
    world->GameSeed = SeedDrawing(3, false);
    EXPECT_EQ(Step(reaper), 1);
    EXPECT_EQ(reaper->State.CurrentState, 239) << "a draw of 0 goes for chickens";
}

TEST_F(ReaperStates, OnlyAReaperTypeFindsVictims)
{
    CCreature* plain = Make(10, 10, local, kRsPlain);
    Make(12, 10, enemy, kRsPlain)->Flags2 |= kCreatureIsAttackable;
    EXPECT_EQ(plain->ReaperFindVictim(1), 0);
    EXPECT_EQ(plain->AttackTarget, 0);
    // The same enemy that the plain creature could not pick from two tiles away is found by the
    // reaper from four, so the type decides and not the distance.
    CCreature* reaper = Make(8, 10, local);
    EXPECT_EQ(reaper->ReaperFindVictim(1), 1);
}

TEST_F(ReaperStates, ARunningOutReaperDropsItsOrderedAttackAndVanishes)
{
    CCreature* reaper = Make(10, 10, local);
    CCreature* target = Make(12, 10, enemy, kRsPlain);
    reaper->AttackSpecificCreature(target->TagId);
    reaper->BeginVanishing();
    EXPECT_EQ(reaper->State.CurrentState, 242);
    EXPECT_EQ(reaper->AttackTarget, 0);
    EXPECT_EQ(reaper->Flags & kCreatureAttackAbnormalTargets, 0u);
    // The former target is still two tiles away, so the 0 comes with an enemy close by and not on
    // an empty map.
    EXPECT_EQ(reaper->ProcessFight(), 0) << "nothing draws it into a fight";
}

TEST_F(ReaperStates, WithoutAChickenTheEatingStateGivesWay)
{
    CCreature* reaper = Make(10, 10, local);
    ASSERT_EQ(reaper->State.SetState(240), 1);
    EXPECT_EQ(Step(reaper), 1);
    EXPECT_EQ(reaper->State.CurrentState, 238);
}

TEST_F(ReaperStates, TheWanderEndsInTheChoice)
{
    CCreature* reaper = Make(10, 10, local);
    ASSERT_EQ(reaper->State.SetState(239), 1);
    EXPECT_EQ(Step(reaper), 1);
    const int32_t state = reaper->State.CurrentState;
    // Two results are accepted: a walk in state 6 that leads to the choice afterwards, or the
    // choice at once.
    EXPECT_TRUE(state == 6 || state == 238) << state;
    if (state == 6) {
        EXPECT_EQ(reaper->State.UtilityNewState, 238);
    }
}

TEST_F(ReaperStates, AReactionNeedsALiveCreatureInClearSight)
{
    struct Case {
        const char* name;
        int32_t state;
        bool target;
        bool wall;
        int32_t result;
    };
    const Case cases[] = {
        {"258 without a target", 258, false, false, 0},
        {"262 without a target", 262, false, false, 0},
        {"258 in sight", 258, true, false, 1},
        {"262 in sight", 262, true, false, 1},
        {"258 behind a wall", 258, true, true, 0},
        {"262 behind a wall", 262, true, true, 0},
    };
    for (const Case& k : cases) {
        // The wall fills column 12 from row 1 to 22, between the worker in column 10 and the
        // reaper in column 14. It is laid again for each case, so floor replaces the rock where no
        // wall is wanted.
        FillRect(12, 1, 12, 22, k.wall ? kRock : kFloor, neutral);
        CCreature* worker = Make(10, 10, enemy, kRsPlain);
        CCreature* reaper = Make(14, 10, local);
        worker->LastReactionTarget = k.target ? reaper->TagId : 0;
        ASSERT_EQ(worker->State.SetState(k.state), 1) << k.name;
        EXPECT_EQ(Step(worker), k.result) << k.name;
        worker->Kill();
        reaper->Kill();
        world->Things.ProcessTurn();
    }
}

TEST_F(ReaperStates, TheReaperWalksToAChickenNearbyAndEatsIt)
{
    ObjectTypeData& chickenType = DefineObjectType(9);
    // The two sound banks differ, so that each recorded sample can be traced to the reaper or to
    // the chicken.
    chickenType.SoundBank = 77;
    world->GetCreatureType(kRsReaper)->SoundBank = 55;
    CCreature* reaper = Make(10, 10, local);
    CObject* chicken = nullptr;
    ASSERT_TRUE(world->Things.CreateObject(9, local, CFixedVector{Centre(13), Centre(10), 0}, &chicken));
    chicken->Health = 100;
    ASSERT_EQ(reaper->State.SetState(239), 1);
    // A nonzero draw out of two makes the reaper go for the chicken, three tiles away, and state
    // 240 is to follow the walk.
    world->GameSeed = SeedDrawing(2, true);
    EXPECT_EQ(Step(reaper), 1);
    ASSERT_EQ(reaper->State.CurrentState, 6);
    EXPECT_EQ(reaper->State.UtilityNewState, 240);
    EXPECT_EQ(reaper->State.GetUtilityTargetX(), chicken->Position.x);
    EXPECT_EQ(chicken->GetState(), 8) << "the chicken is held where it is";

    // At the chicken: the reaper's and the chicken's samples, then the eat
    // instance on a draw of 0.
    reaper->MoveToWithoutFloorCheck(chicken->Position);
    ASSERT_EQ(reaper->State.SetState(1), 1);
    ASSERT_EQ(reaper->State.SetState(240), 1);
    // Drops the sounds recorded so far, so the two counted below belong to this one Step.
    sound.played.clear();
    EXPECT_EQ(Step(reaper), 1);
    ASSERT_EQ(sound.played.size(), 2u);
    EXPECT_EQ(sound.played[0].sample, 803);
    EXPECT_EQ(sound.played[0].bank, 55u);
    EXPECT_EQ(sound.played[1].sample, 273);
    EXPECT_EQ(sound.played[1].bank, 77u);
    world->GameSeed = SeedDrawing(3, false);
    EXPECT_EQ(Step(reaper), 1);
    EXPECT_EQ(reaper->State.CurrentState, 240);
    EXPECT_EQ(reaper->Instance.Type, 45);
    // The instance carries the chicken's tag, which ties the eating to this particular chicken.
    EXPECT_EQ(reaper->Instance.Data1, chicken->TagId);
}
