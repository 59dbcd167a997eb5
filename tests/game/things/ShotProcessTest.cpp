// The shot processes: every process with a live creature target, without a
// target and with a target of another kind; then the rules with numbers of
// their own (the whirlwind's turn, homing on every eighth turn, the circle
// of summoned creatures, the forced collision of a following shot).
#include <gtest/gtest.h>

#include <functional>

#include "game/things/Object.h"
#include "game/things/ShotTestSupport.h"

using namespace shottest;

namespace {

// The plain type that SetUp registers for every test here. Tests that need a special type add
// their own under 43, 60 or 61.
constexpr uint8_t kProcessShot = 1;

// OtherKind names a live effect generator, so the tag is valid but is no creature. None leaves
// TargetThing as the new shot has it.
enum class TargetCase { LiveCreature, None, OtherKind };

// Each test sets Data1, Data2 and the tags on a shot by hand, calls one process through Run and
// then reads what changed on the creatures or the shot. No turn is processed, so movement and
// ageing play no part.
class ShotProcesses : public ShotWorld {
protected:
    void SetUp() override
    {
        ShotWorld::SetUp();
        fixtures::ShotDefinitionSpec spec = Missile(kProcessShot);
        // With no hit row and no area kind the shot itself does no damage, so a change of health
        // comes from the process under test.
        spec.hitKind = 0;
        spec.areaKind = 0;
        AddShotType(spec);
    }
    // Goes straight to the handler and skips the event check of RunProcess, which has a test of
    // its own at the end. The ids used here are 1 to 39.
    int32_t Run(CShot* shot, uint8_t id) { return ShotProcess::GetHandler(id)(*shot); }
};

struct ProcessCase {
    uint8_t id;
    int32_t result;                                  // the same for the three targets
    std::function<void(CCreature&)> onLiveTarget;    // what it did to the target (null: nothing checked)
};

} // namespace

TEST_F(ShotProcesses, EveryProcessWithALiveTargetWithoutOneAndWithAnotherKind)
{
    // Builds a check for one timer field from a pointer to member. Both arguments are captured by
    // value because the returned closure outlives this call.
    auto timer = [](uint16_t CCreature::*field, uint16_t value) {
        return [field, value](CCreature& c) { EXPECT_EQ(c.*field, value); };
    };
    // The numbers follow from Data1 = 3, Data2 = 2 and a health of 50, set below. For example 53
    // is 50 + 3, 47 is 50 - 3 and 52 is 50 + 2, while process 38 copies 3 and 2 into timer and
    // severity.
    const ProcessCase cases[] = {
        {1, 0, nullptr},
        {2, 0, nullptr},
        {3, 1, [](CCreature& c) { EXPECT_EQ(c.Health, 53); }},
        {4, 0, nullptr},
        {5, 0, timer(&CCreature::ArmourTimer, 3)},
        {6, 0, [](CCreature& c) { EXPECT_EQ(c.Health, 52); }},
        {7, 0, nullptr},
        {8, 0, nullptr},
        {9, 0,
         [](CCreature& c) {
             EXPECT_EQ(c.Health, 47);
             EXPECT_EQ(c.LightningTimer, 20);
         }},
        {10, 0, timer(&CCreature::InvulnerableTimer, 12)},
        {11, 0, timer(&CCreature::FreezeTimer, 12)},
        {12, 0, nullptr},
        {13, 0,
         [](CCreature& c) {
             EXPECT_EQ(c.TurncoatTimer, 12);
             // Checks only that a player was recorded, not which one.
             EXPECT_NE(c.TurncoatPlayer, 0);
         }},
        {14, 0, timer(&CCreature::ConcealedTimer, 12)},
        {15, 0, timer(&CCreature::ChickenTimer, 12)},
        {16, 0, timer(&CCreature::ScapegoatTimer, 12)},
        {17, 1, nullptr},
        {18, 0, nullptr},
        {19, 0, timer(&CCreature::ObedientTimer, 12)},
        {20, 0, timer(&CCreature::InvisibleTimer, 12)},
        {21, 0, nullptr},
        {22, 0, nullptr},
        {23, 0, timer(&CCreature::CreatureAlertTimer, 8)},
        {24, 0, nullptr},
        {25, 1, nullptr},
        {26, 0, nullptr},
        {27, 0, nullptr},
        {28, 1, nullptr},
        {29, 0, nullptr},
        {30, 1, nullptr},
        {31, 1, nullptr},
        {32, 0, nullptr},
        {33, 0, nullptr},
        {34, 1, nullptr},
        {35, 0, [](CCreature& c) { EXPECT_EQ(c.Health, 50) << "no caster: nothing drained"; }},
        {36, 0, nullptr},
        {37, 1, nullptr},
        {38, 0,
         [](CCreature& c) {
             EXPECT_EQ(c.PoisonedTimer, 3);
             EXPECT_EQ(c.PoisonedSeverity, 2);
             EXPECT_NE(c.PoisonedByPlayerId, 0);
         }},
        {39, 0, nullptr},
    };
    // Guards against a row lost or added by mistake: the table has one row for each id from 1 to
    // 39.
    ASSERT_EQ(std::size(cases), 39u);
    for (const ProcessCase& c : cases) {
        for (TargetCase target : {TargetCase::LiveCreature, TargetCase::None, TargetCase::OtherKind}) {
            SCOPED_TRACE(testing::Message() << "process " << int(c.id) << " target " << int(target));
            CShot* shot = Shot(kProcessShot, hero, At(5, 5));
            ASSERT_NE(shot, nullptr);
            shot->Data1 = 3;
            shot->Data2 = 2;
            CCreature* victim = Creature(enemy, Centre(10), Centre(10));
            // Half of the full health, so that both healing and damage can show.
            victim->Health = 50;
            CEffectGenerator* generator = Generator(1, 12, 12);
            if (target == TargetCase::LiveCreature)
                shot->TargetThing = victim->TagId;
            else if (target == TargetCase::OtherKind)
                shot->TargetThing = generator->TagId;
            EXPECT_EQ(Run(shot, c.id), c.result);
            if (target == TargetCase::LiveCreature && c.onLiveTarget)
                c.onLiveTarget(*victim);
            if (target != TargetCase::LiveCreature) {
                EXPECT_EQ(victim->Health, 50) << "the creature that is no target is left alone";
                // The timers are unsigned, so a sum of 0 means that each of them is 0.
                EXPECT_EQ(victim->InvulnerableTimer + victim->FreezeTimer + victim->PoisonedTimer, 0);
            }
            if (c.id == 34) {
                // Only a missing target ends the shot. A generator is accepted as a target like a
                // creature, and the collision is then forced.
                EXPECT_EQ(shot->Health <= 0, target == TargetCase::None) << "a following shot ends with its target";
                EXPECT_EQ(shot->ForceCollision, target == TargetCase::None ? 0 : 1);
            }
            // Clear the map for the next case: every thing goes.
            for (int32_t kind = 0; kind < kThingKindCount; ++kind)
                while (CThing* thing = CShot::LiveThing(things().GetListHead(kind)))
                    things().DestroyThing(thing);
        }
    }
}

TEST_F(ShotProcesses, TheWhirlwindTurnsFastestAtItsCentre)
{
    // R = 2 tiles: 2 x 6291456 / s, s = d + 8192.
    struct Case {
        int32_t dx;
        int32_t turn;
    };
    // 2 x 6291456 is 12582912. Divided by 8192 it gives 1536, by 12288 it gives 1024, and by 16383
    // it gives 768 with the rest dropped. 8191 is the last distance inside the radius of 8192.
    for (const Case& c : {Case{0, 1536}, Case{8191, 768}, Case{4096, 1024}}) {
        CShot* shot = Shot(kProcessShot, hero, CFixedVector{5 * kTile, 5 * kTile, 0});
        shot->Data1 = 2;
        // Zero percent damage, so that the turn can be looked at alone.
        shot->Data2 = 0;
        CCreature* creature = Creature(enemy, 5 * kTile + c.dx, 5 * kTile);
        // Starting from 0 makes the angle afterwards equal to the turn.
        creature->Angle = 0;
        EXPECT_EQ(Run(shot, 17), 1);
        EXPECT_EQ(creature->Angle, c.turn) << c.dx;
        EXPECT_NE(creature->Flags & kCreatureShouldDelayGetUp, 0u);
        things().DestroyThing(shot);
        things().DestroyThing(creature);
    }
}

TEST_F(ShotProcesses, TheWhirlwindSparesItsCasterAndHurtsOnlyOtherOwners)
{
    CShot* shot = Shot(kProcessShot, hero, CFixedVector{5 * kTile, 5 * kTile, 0});
    shot->Data1 = 2;
    shot->Data2 = 50;   // percent of the share of the level-1 health
    // Caster and foe stand on the very same point, so the distance can't explain why only one of
    // them is affected.
    CCreature* caster = Creature(hero, 5 * kTile, 5 * kTile);
    caster->Angle = 0;
    shot->CastByThingId = caster->TagId;
    CCreature* friendly = Creature(hero, 5 * kTile + 100, 5 * kTile);
    CCreature* foe = Creature(enemy, 5 * kTile, 5 * kTile);
    EXPECT_EQ(Run(shot, 17), 1);
    EXPECT_EQ(caster->Angle, 0);
    EXPECT_EQ(friendly->Health, 100);
    // s = 8192: 100 x 8192 / 16384 = 50, x 50 / 100 = 25.
    EXPECT_EQ(foe->Health, 75);
}

TEST_F(ShotProcesses, HomingChangesTheVelocityOnlyOnEveryEighthTurn)
{
    // The target lies seven tiles away along x, on the same y, so the expected heading is 512 and
    // the y velocity 0.
    CShot* shot = Shot(kProcessShot, hero, At(2, 5, 1000));
    CCreature* target = Creature(enemy, Centre(9), Centre(5));
    shot->TargetThing = target->TagId;
    for (uint32_t turn : {1u, 7u, 8u, 9u, 16u}) {
        // The turn counter is set by hand, so the eighth turns can be tested without running the
        // turns between them.
        driver->Manager().GameTurn = turn;
        // A recognisable velocity, written anew in each round: if it survives, the process left
        // the velocity alone.
        shot->ForceVelocity = CFixedVector{1, 2, 3};
        shot->Angle = 0;
        EXPECT_EQ(Run(shot, 28), 1);
        EXPECT_EQ(shot->Angle, 512) << "the shot faces the target every turn";
        if (turn % 8 == 0) {
            // 1024 units per turn, in sixteenths like all velocities.
            EXPECT_EQ(shot->ForceVelocity.x, 1024 * 16) << turn;
            EXPECT_EQ(shot->ForceVelocity.y, 0) << turn;
            EXPECT_GE(shot->ForceVelocity.z, 0) << "never downward";
        } else {
            EXPECT_EQ(shot->ForceVelocity, (CFixedVector{1, 2, 3})) << turn;
        }
    }
}

TEST_F(ShotProcesses, HomingOnAnObjectAimsAtTheMiddleOfItsTypesHeight)
{
    constexpr uint8_t kTall = 40;
    world->AddObjectType(kTall);
    // A multiple of 8, as the velocity is left untouched on other turns.
    driver->Manager().GameTurn = 8;
    int32_t climb[2] = {};
    // The middle is half the height above the floor: 0 for the first, 4096 for the second, which
    // is exactly the height at which the shot is placed.
    const uint16_t heights[2] = {0, 8192};
    for (int32_t i = 0; i < 2; ++i) {
        // Set before the object is created, so that the object and the shot's aim both work with
        // this round's height.
        world->objectTypes[kTall].Height = heights[i];
        CObject* target = nullptr;
        ASSERT_EQ(things().CreateObject(kTall, enemy, CFixedVector{Centre(5), Centre(5), 0}, &target), 1);
        // Straight above the object, 4096 up: its middle is 4096 (height
        // 0) or 0 (height 8192) below the shot.
        CShot* shot = Shot(kProcessShot, hero, CFixedVector{Centre(5), Centre(5) - 4096, 4096});
        shot->TargetThing = target->TagId;
        EXPECT_EQ(Run(shot, 28), 1);
        climb[i] = shot->ForceVelocity.z;
        things().DestroyThing(shot);
        things().DestroyThing(target);
    }
    EXPECT_NE(climb[0], climb[1]) << "the type's height moves the aim";
    // Level with the middle: the pitch is a quarter turn, no vertical speed.
    EXPECT_EQ(climb[1], 0);
    EXPECT_NE(climb[0], 0);
}

TEST_F(ShotProcesses, SummonedCreaturesStandOnACircleOfTheirCount)
{
    struct Case {
        int32_t count;
        int32_t sharedFirstAndLast;
    };
    // The results fit a step of 2048 / (count - 1) in whole numbers. Two and three creatures end
    // on 2048, a full circle and so the first point again; for four the step is 682 and the last
    // stands at 2046, just short of it.
    for (const Case& c : {Case{2, 1}, Case{3, 1}, Case{4, 0}}) {
        CShot* shot = Shot(kProcessShot, hero, At(5, 5));
        shot->Data1 = kSoldier;
        shot->Data2 = c.count;
        EXPECT_EQ(Run(shot, 1), 0);
        std::vector<CFixedVector> points;
        // New creatures go to the head of the list, so the walk meets the last one first.
        // Inserting at the front turns this round, and points.front() is the first one summoned.
        WalkTagList<CThing>(things().ThingsList[kThingCreature], &CThing::TypeNode,
                            [&](CThing* thing) { points.insert(points.begin(), thing->Position); });
        ASSERT_EQ(points.size(), size_t(c.count));
        EXPECT_EQ(points.front() == points.back(), c.sharedFirstAndLast == 1) << c.count;
        EXPECT_EQ(points.front().y, Centre(5) - 128) << "the first stands 2048 / 16 north";
        // The head is read again in each round, because destroying a thing takes it off its list.
        // Creatures left over would be counted in the next case.
        for (int32_t kind = 0; kind < kThingKindCount; ++kind)
            while (CThing* thing = CShot::LiveThing(things().GetListHead(kind)))
                things().DestroyThing(thing);
    }
}

TEST_F(ShotProcesses, ACountBeyondThePoolStopsWhenThePoolIsFull)
{
    CShot* shot = Shot(kProcessShot, hero, At(5, 5));
    shot->Data1 = kSoldier;
    // Far more than the pool holds. The process must stop at the first creature it can't get, and
    // still answer 0.
    shot->Data2 = 100000;
    EXPECT_EQ(Run(shot, 1), 0);
    EXPECT_EQ(things().GetFreeCreatureCount(), 0);
}

TEST_F(ShotProcesses, SummoningRaisesTheLevelAtMostNineTimes)
{
    for (int32_t data2 : {0, 1, 3, 50}) {
        CShot* shot = Shot(kProcessShot, hero, At(5, 5));
        shot->Data1 = kSoldier;
        shot->Data2 = data2;
        EXPECT_EQ(Run(shot, 36), 0);
        // Each round destroys its creature, so the head of the list is the one just summoned.
        CCreature* made = CShot::LiveCreature(things().GetListHead(kThingCreature));
        ASSERT_NE(made, nullptr);
        // A new creature has level 1, so 0 and 1 both leave it there, 3 gives level 3, and 50
        // stops after nine raises at level 10.
        EXPECT_EQ(made->Level, std::clamp(data2, 1, 10)) << data2;
        things().DestroyThing(made);
        things().DestroyThing(shot);
    }
}

TEST_F(ShotProcesses, TheHealingOfType43LeavesFivePercentOrKills)
{
    fixtures::ShotDefinitionSpec spec = Missile(43);
    AddShotType(spec);
    // Five percent of the full 100 is 5. 60 drops to 5, 5 stays as it is, and 4 is already below
    // it and goes to 0.
    for (int32_t health : {60, 5, 4}) {
        CShot* shot = Shot(43, hero, At(5, 5));
        CCreature* target = Creature(enemy, Centre(9), Centre(9));
        target->Health = health;
        shot->TargetThing = target->TagId;
        EXPECT_EQ(Run(shot, 3), 1);
        EXPECT_EQ(target->Health, health >= 5 ? 5 : 0) << health;
        things().DestroyThing(shot);
        things().DestroyThing(target);
    }
}

TEST_F(ShotProcesses, DrainingMovesHealthFromTheTargetToTheCaster)
{
    CShot* shot = Shot(kProcessShot, hero, At(5, 5));
    CCreature* caster = Creature(hero, Centre(3), Centre(3));
    CCreature* target = Creature(enemy, Centre(9), Centre(9));
    // Leaves room for the gain, and shows that the 25 percent is taken of the full 100 and not of
    // the current 40, which would give only 10.
    caster->Health = 40;
    shot->CastByThingId = caster->TagId;
    shot->TargetThing = target->TagId;
    shot->Data1 = 25;   // 25 percent of the caster's 100
    EXPECT_EQ(Run(shot, 35), 0);
    EXPECT_EQ(target->Health, 75);
    EXPECT_EQ(caster->Health, 65);
}

TEST_F(ShotProcesses, TheShockwaveReachesHalfAsFarOnItsFirstTurn)
{
    // Age 1 is the first turn, with the halved reach; age 2 has the full one.
    for (int32_t age : {1, 2}) {
        CShot* shot = Shot(kProcessShot, hero, At(5, 5));
        shot->Age = age;
        shot->Data1 = 10;
        // It is the squared reach that is halved, so the distance shrinks from 8192 to about 5793
        // units and not to 4096.
        shot->Data2 = 2;   // reach (8192)^2 / 4096 = 16384, halved: 8192
        CCreature* near = Creature(enemy, Centre(5) + 4096, Centre(5));   // d^2 = 4096
        // 11962 lies between 8192 and 16384, so this creature is hit only at age 2, while the near
        // one with 4096 is hit at both ages.
        CCreature* mid = Creature(enemy, Centre(5) + 7000, Centre(5));    // d^2 = 11962
        EXPECT_EQ(Run(shot, 30), 1);
        EXPECT_EQ(near->Health, 90) << age;
        EXPECT_EQ(mid->Health, age == 1 ? 100 : 90) << age;
        EXPECT_EQ(near->OnFireCounter, 1);
        for (int32_t kind = 0; kind < kThingKindCount; ++kind)
            while (CThing* thing = CShot::LiveThing(things().GetListHead(kind)))
                things().DestroyThing(thing);
    }
}

TEST_F(ShotProcesses, TheSlowAreaSparesTheCreatureNamedCastBy)
{
    CShot* shot = Shot(kProcessShot, hero, At(5, 5));
    shot->Data1 = 8;
    shot->Data2 = 1;
    CCreature* spared = Creature(enemy, Centre(5), Centre(5));
    CCreature* slowed = Creature(enemy, Centre(5) + 100, Centre(5));
    // This process looks at CastBy, not at CastByThingId, which the whirlwind and the draining
    // use. Both creatures are enemies on the same tile, so only the tag tells them apart.
    shot->CastBy = spared->TagId;
    EXPECT_EQ(Run(shot, 37), 1);
    EXPECT_EQ(spared->Flags2 & kCreatureIsSlowed, 0u);
    EXPECT_NE(slowed->Flags2 & kCreatureIsSlowed, 0u);
}

TEST_F(ShotProcesses, RunProcessRunsOnlyAtTheTypesEvents)
{
    fixtures::ShotDefinitionSpec spec = Missile(60);
    spec.processId = 21;   // answers 0
    spec.processEvents = kShotOnBlocked | kShotOnStart;
    AddShotType(spec);
    fixtures::ShotDefinitionSpec far = Missile(61);
    far.processId = 200;   // out of range: no process
    far.processEvents = 0xFF;
    AddShotType(far);
    CShot* shot = Shot(60, hero, At(5, 5));
    CShot* none = Shot(61, hero, At(6, 6));
    // The turn event is not among the type's events, so process 21 doesn't run and the answer is
    // 1. If it had run, the answer would be its 0, as in the next line.
    EXPECT_EQ(shot->RunProcess(kShotOnTurn), 1);
    EXPECT_EQ(shot->RunProcess(kShotOnBlocked), 0);
    // Here the type asks for all eight low event bits, so it is the id out of range that leads to
    // the answer 1.
    EXPECT_EQ(none->RunProcess(kShotOnTurn), 1);
}
