// A worker held by the creature its player possesses (state 247), thrown
// (248) and sliding (249).
#include <gtest/gtest.h>

#include "game/creatures/State.h"
#include "game/support/WorldDoubles.h"
#include "game/things/ThingTestSupport.h"
#include "game/world/World.h"
#include "library/SineTable.h"

using namespace thingtest;

namespace {

// Checks states 247, 248 and 249 one handler call at a time, without running whole game turns.
// SetUp gives the local player a possessed creature and a worker, and each test brings a worker
// into a state, sets the velocity, health or flags that state reads, then lets Run call the
// handler. The player's CreaturePossessed and CreatureHeldInPossession tags and the worker's held
// and thrown flags are the shared state that links the two creatures. The state must be entered
// before Run, because Run picks the handler by the current state.
constexpr uint8_t kWorker = 5;

class PossessionStates : public ThingWorld {
protected:
    void SetUp() override
    {
        ThingWorld::SetUp();
        CreatureTypeData& worker = world->AddCreatureType(kWorker, 10);
        worker.TypeFlags = kCreatureTypeWorker;
        worker.Width = 400;
        worker.Height = 600;
        // The ride test expects the held worker at this height, z 900.
        world->creatureTypes[kSoldier].ViewHeight = 900;
        // The engine is a member of this fixture and so is destroyed before the base class part.
        // TearDown therefore takes the pointer out of the manager before the base is torn down.
        driver->Manager().Engine = &engine;
        possessor = Creature(local, Centre(8), Centre(8));
        possessor->Angle = 512;   // east
        player(local)->CreaturePossessed = possessor->TagId;
        // One row away from the possessor, so the equal y in the ride test shows that the handler
        // moved the worker.
        held = Creature(local, Centre(8), Centre(9), 0, kWorker);
    }
    void TearDown() override
    {
        driver->Manager().Engine = nullptr;
        ThingWorld::TearDown();
    }
    // The handler is looked up once, before the call, so a handler that changes the state does not
    // also run the new one. Tests need a second Run for that.
    int32_t Run(CCreature* c) { return (c->State.*StateTable[c->State.CurrentState].Handler)(); }
    // Takes the worker up as the possession command does.
    void TakeUp()
    {
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_EQ(held->State.StartBeingHeld(), 1);
        held->Flags |= kCreatureHeldByPossessed;
        player(local)->CreatureHeldInPossession = held->TagId;
    }

    gametest::RecordingEngine engine;
    CCreature* possessor = nullptr;
    CCreature* held = nullptr;
};

} // namespace

TEST_F(PossessionStates, OnlyAWorkerIsTakenUp)
{
    EXPECT_EQ(possessor->State.StartBeingHeld(), 0);
    EXPECT_NE(possessor->State.CurrentState, 247);
    TakeUp();
    EXPECT_EQ(held->State.CurrentState, 247);
}

TEST_F(PossessionStates, AHeldWorkerRidesHalfATileAheadUnseen)
{
    TakeUp();
    EXPECT_EQ(Run(held), 1);
    // A tile is 4096 units wide, so half a tile is 2048. Angle 512 is a quarter of the 2048-step
    // circle and points along +x, which leaves y unchanged.
    EXPECT_EQ(held->Position.x, possessor->Position.x + 2048);
    EXPECT_EQ(held->Position.y, possessor->Position.y);
    EXPECT_EQ(held->Position.z, 900) << "at the possessor's view height";
    EXPECT_EQ(held->RenderInfo.StateByte & kRenderVisible, 0);
    EXPECT_EQ(held->State.CurrentState, 247);
}

TEST_F(PossessionStates, AThrowFliesTheWayThePossessorFaces)
{
    TakeUp();
    Run(held);
    // The throw command: west (1536).
    held->Flags &= ~kCreatureHeldByPossessed;
    held->Flags |= kCreatureThrownByPossessed;
    // The opposite of the 512 the possessor faces, so the velocity below shows that the stored
    // direction decides the flight.
    held->ThrownDirection = 1536;
    EXPECT_EQ(Run(held), 1);
    EXPECT_EQ(held->State.CurrentState, 248);
    EXPECT_NE(held->RenderInfo.StateByte & kRenderVisible, 0);
    // 1536 is three quarters of the circle: the sine is at its negative extreme and the cosine is
    // zero, so the throw goes towards -x.
    EXPECT_EQ(held->ForceVelocity.x, 2 * SineOf(1536));
    EXPECT_EQ(held->ForceVelocity.y, -2 * CosineOf(1536));
    EXPECT_EQ(held->ForceVelocity.z, 16384);
    // The throw is no wall hit: the first thrown turn in the air changes
    // nothing but the spin.
    held->MoveToWithoutFloorCheck(CFixedVector{Centre(6), Centre(9), 3000});
    // An unchanged seed shows that this turn drew no random number.
    const uint32_t seed = world->GameSeed;
    EXPECT_EQ(Run(held), 1);
    EXPECT_EQ(held->DamageFromWallHit, 0);
    EXPECT_EQ(world->GameSeed, seed);
}

TEST_F(PossessionStates, WhenThePossessionEndsTheWorkerDrops)
{
    TakeUp();
    // The held flag is still set here, so the missing possessed creature alone must make the
    // handler let go, clear both links and show the worker again.
    player(local)->CreaturePossessed = 0;
    EXPECT_EQ(Run(held), 1);
    EXPECT_EQ(held->State.CurrentState, 248);
    EXPECT_EQ(held->Flags & kCreatureHeldByPossessed, 0u);
    EXPECT_EQ(player(local)->CreatureHeldInPossession, 0);
    EXPECT_NE(held->RenderInfo.StateByte & kRenderVisible, 0);
}

// Landing takes 50 plus the recorded wall damage: 100 - 50 - 30 leaves 20, while 100 - 50 - 100 is
// below zero and kills. State 0 in the table marks the deadly case, which is checked only for
// health of at most zero and for not sliding.
TEST_F(PossessionStates, LandingCostsFiftyAndWhatTheWallsCost)
{
    struct Case {
        const char* name;
        int32_t wallDamage;
        int32_t health;
        int32_t expected;
        int32_t state;
    };
    const Case cases[] = {
        {"a clean landing", 0, 100, 50, 249},
        {"after a wall", 30, 100, 20, 249},
        {"a landing that kills", 100, 100, 0, 0},
    };
    for (const Case& c : cases) {
        CCreature* worker = Creature(local, Centre(4), Centre(4), 0, kWorker);
        ASSERT_EQ(worker->State.SetState(248), 1);
        worker->Health = c.health;
        worker->DamageFromWallHit = c.wallDamage;
        // The engine keeps its effects across the cases, so each landing is measured as one more
        // than before.
        const size_t effects = engine.effects.size();
        EXPECT_EQ(Run(worker), 1) << c.name;
        ASSERT_EQ(engine.effects.size(), effects + 1) << c.name;
        EXPECT_EQ(engine.effects.back(), 117) << c.name;
        if (c.state != 0) {
            EXPECT_EQ(worker->Health, c.expected) << c.name;
            EXPECT_EQ(worker->State.CurrentState, c.state) << c.name;
        } else {
            EXPECT_LE(worker->Health, 0) << c.name;
            EXPECT_NE(worker->State.CurrentState, 249) << c.name;
        }
    }
}

TEST_F(PossessionStates, AWallTurningItBackCostsItsHealthAndSpinsIt)
{
    ASSERT_EQ(held->State.SetState(248), 1);
    held->MoveToWithoutFloorCheck(CFixedVector{Centre(12), Centre(12), 3000});
    // The x velocity went from -4000 to 2000 between turns; that reversal is what the handler
    // takes for a wall hit. The height of 3000 keeps the worker from landing in the same turn.
    held->OldForceVelocity = CFixedVector{-4000, 0, 0};
    held->ForceVelocity = CFixedVector{2000, 0, -100};
    held->Health = 70;
    EXPECT_EQ(Run(held), 1);
    EXPECT_EQ(held->DamageFromWallHit, 70);
    EXPECT_GE(held->WallHitFlipIt, -1000);
    EXPECT_LT(held->WallHitFlipIt, 1000);
    // The new velocity becomes the old one, so the next turn compares 2000 with 2000 and does not
    // count the same hit again.
    EXPECT_EQ(held->OldForceVelocity.x, 2000);
    // The next turn it spins by that amount.
    const int32_t angle = held->Angle;
    Run(held);
    // The mask wraps the angle into 0 to 2047, also for a negative spin: 100 - 300 = -200 becomes
    // 1848.
    EXPECT_EQ(held->Angle, (angle + held->WallHitFlipIt) & 2047);
}

TEST_F(PossessionStates, InTheAirItBouncesOffAnEnemyButNotOffThePossessor)
{
    ASSERT_EQ(held->State.SetState(248), 1);
    // Gives the 50 damage expected below: 3200 / 64.
    held->SetSpeed(3200);
    CCreature* enemyCreature = Creature(enemy, Centre(12), Centre(12));
    const int32_t enemyHealth = enemyCreature->Health;
    held->MoveToWithoutFloorCheck(CFixedVector{Centre(12) + 100, Centre(12), 200});
    // Equal old and new velocities rule out a wall hit, so the effects below come from touching
    // the enemy 100 units to the west.
    held->OldForceVelocity = held->ForceVelocity = CFixedVector{-3000, 0, 0};
    EXPECT_EQ(Run(held), 1);
    EXPECT_EQ(enemyCreature->Health, enemyHealth - 50) << "the speed / 64";
    EXPECT_EQ(held->DamageFromWallHit, held->Health);
    EXPECT_GT(held->ForceVelocity.x, -3000) << "pushed back east";
    EXPECT_EQ(enemyCreature->ForceVelocity.x, -3000) << "the enemy takes the velocity it came in with";

    // Touching only the possessor: nothing.
    CCreature* other = Creature(local, Centre(2), Centre(2), 0, kWorker);
    ASSERT_EQ(other->State.SetState(248), 1);
    player(local)->CreaturePossessed = possessor->TagId;
    other->MoveToWithoutFloorCheck(CFixedVector{possessor->Position.x + 100, possessor->Position.y, 200});
    other->OldForceVelocity = other->ForceVelocity = CFixedVector{-3000, 0, 0};
    const int32_t health = possessor->Health;
    EXPECT_EQ(Run(other), 1);
    EXPECT_EQ(possessor->Health, health);
    EXPECT_EQ(other->ForceVelocity.x, -3000);
}

TEST_F(PossessionStates, SlidingLastsWhileItMovesOnBothAxes)
{
    ASSERT_EQ(held->State.SetState(249), 1);
    held->ForceVelocity = CFixedVector{10, -10, 0};
    EXPECT_EQ(Run(held), 1);
    held->ForceVelocity = CFixedVector{10, 0, 0};
    // One axis at rest is enough to end the slide, even with x still at 10.
    EXPECT_EQ(Run(held), 0);
}
