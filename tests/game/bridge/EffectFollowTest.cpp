// Effects that follow a thing of the world: the callers that attach what
// they make (object states, a creature's kept effect), the effect moving
// with its thing between turns, letting go of a thing that is gone, and a
// creature's attached-effect field cleared only for its own effect.
#include <gtest/gtest.h>

#include <memory>

#include "fixtures/EffectFileWriter.h"
#include "fixtures/TempDir.h"
#include "game/bridge/Bridge.h"
#include "game/bridge/BridgeThingFollow.h"
#include "game/bridge/EffectRig.h"
#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "library/SineTable.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/things/ShotTestSupport.h"
#include "game/things/ThingTestSupport.h"
#include "game/world/TagSerial.h"

namespace effectfollowtest {

using thingtest::Centre;

constexpr uint16_t kFollowEffect = 10;   // lives 200 ticks, one element at its heart
constexpr uint16_t kSpark = 1;
constexpr uint16_t kThrownEffect = 222;

class EffectFollow : public shottest::ShotWorld {
protected:
    void SetUp() override
    {
        shottest::ShotWorld::SetUp();
        bridge.GameManager = &driver->Manager();
        ASSERT_EQ(bridge.Connect(&next), 1);
        bridge.CreateBridgeMap(16, 16);
        bridge.Camera.Mode = 2;   // a ground mode sees every tile
        driver->Manager().Engine = &bridge;
        fixtures::EffectElementSpec spark;
        spark.id = kSpark;
        spark.lifeMin = spark.lifeMax = 200;
        spark.flags = 0x200;   // made where the camera cannot see too
        fixtures::EffectSpec follow;
        follow.id = kFollowEffect;
        follow.lifeMin = follow.lifeMax = 200;
        follow.flags = 0x8000;
        follow.list = {kSpark};
        follow.generation = 1;
        follow.count = 1;
        const std::vector<uint8_t> a = fixtures::EffectElementFile({spark});
        fixtures::EffectSpec thrown;   // the thrown object: lives, moves with no drag
        thrown.id = kThrownEffect;
        thrown.lifeMin = thrown.lifeMax = 50;
        thrown.flags = 0x8000;
        const std::vector<uint8_t> b = fixtures::EffectFile({follow, thrown});
        fixtures::WriteFileBytes(dir.File("EffectElements.vwd"), a.data(), a.size());
        fixtures::WriteFileBytes(dir.File("Effects.vwd"), b.data(), b.size());
        ASSERT_TRUE(bridge.LoadEffectFile(dir.File("EffectElements.vwd").c_str()));
        ASSERT_TRUE(bridge.LoadEffectFile(dir.File("Effects.vwd").c_str()));
    }
    void TearDown() override
    {
        driver->Manager().Engine = nullptr;
        bridge.DestroyAllEffectsAndLights();
        bridge.Disconnect();
        bridge.GameManager = nullptr;
        shottest::ShotWorld::TearDown();
    }
    CEffect* Make(const CFixedVector& at)
    {
        CEffect* effect = nullptr;
        EXPECT_EQ(bridge.CreateEffect(kFollowEffect, local, at, at, 0, &effect), 1);
        return effect;
    }
    CObject* Object(uint8_t type, int32_t x, int32_t y)
    {
        world->AddObjectType(type);
        world->objectTypes[type].EffectId = kFollowEffect;
        CObject* object = nullptr;
        EXPECT_EQ(things().CreateObject(type, local, CFixedVector{x, y, 0}, &object), 1);
        return object;
    }
    int32_t EffectCount() const { return effectrig::CountEffects(bridge); }

    fixtures::TempDir dir;
    effectrig::SeeingEngine next;
    CBridge bridge;
};

} // namespace effectfollowtest

using namespace effectfollowtest;

// Object states that make their type's effect: which of them make it
// follow the object, and which set its parameter word.
TEST_F(EffectFollow, ObjectStatesMakeTheirEffectsFollowingOrWithTheirParameter)
{
    struct Case {
        const char* name;
        uint8_t type;
        int32_t state;
        uint32_t turn;        // the game turn the state runs in
        bool follows;
        int32_t value;
        int32_t height;       // the effect's height where it was made
    } cases[] = {
        {"33 flame of a guard post", objecttype::kGuardPost, 33, 1, false, 2048, 2176},
        {"33 flame of a temple candle", objecttype::kTempleCandleStick, 33, 1, false, 2048, 1024},
        {"42 vault effect", objecttype::kManaVault, 42, 1, true, 0, 0},
        {"50 hover", 60, 50, 8, true, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver->Manager().GameTurn = c.turn;
        CObject* object = Object(c.type, Centre(4), Centre(5));
        ASSERT_NE(object, nullptr);
        object->SetState(c.state);
        if (c.state == 42)
            object->SetWord(0, 1);   // every turn
        object->ProcessState();
        ASSERT_EQ(EffectCount(), 1);
        CEffect* effect = bridge.EffectList;
        EXPECT_EQ(effect->AttachedThing, c.follows ? object->TagId : 0);
        EXPECT_EQ(effect->MeshPoint, 0);
        EXPECT_EQ(effect->Value, c.value);
        if (c.height >= 0) {
            EXPECT_EQ(effect->Position.z, c.height);
        }
        if (c.follows) {
            // The object moves; the effect's next tick takes it there.
            object->MoveTo(CFixedVector{Centre(7), Centre(6), 0});
            bridge.CurrentFraction = 256;   // the end of the turn
            bridge.UpdateEffects(1);
            EXPECT_EQ(effect->Position.x, Centre(7));
            EXPECT_EQ(effect->Position.y, Centre(6));
            // The object goes; the effect stays where it was and lets go.
            things().DestroyObject(object->TagId);
            bridge.UpdateEffects(1);
            EXPECT_EQ(effect->AttachedThing, 0);
            EXPECT_EQ(effect->Position.x, Centre(7));
        } else {
            things().DestroyObject(object->TagId);
        }
        bridge.DestroyAllEffectsAndLights();
        bridge.CurrentFraction = 0;
    }
}

// A creature's kept effect: attached, it follows the creature between
// its last two turn positions by the frame's fraction, its elements moved
// alike; its creature's field names it until it ends.
TEST_F(EffectFollow, ACreaturesEffectFollowsItByTheTurnFractionWithItsElements)
{
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    ASSERT_NE(creature, nullptr);
    creature->LastPosition = creature->Position;
    CEffect* effect = Make(creature->Position);
    ASSERT_NE(effect, nullptr);
    BridgeFollow::AttachEffect(effect, creature->TagId, 0);
    EXPECT_EQ(creature->EffectId, effect->GetHandle());
    bridge.UpdateEffects(1);   // one element at the effect's position
    ASSERT_NE(effect->Elements, nullptr);
    const CFixedVector element = effect->Elements->Position;

    struct Case {
        int32_t fraction;   // 1/256 of a turn
        int32_t x;
    } cases[] = {{0, Centre(3)}, {128, Centre(3) + 4096}, {256, Centre(5)}};
    for (const Case& c : cases) {
        creature->LastPosition = CFixedVector{Centre(3), Centre(3), 0};
        creature->Position = CFixedVector{Centre(5), Centre(3), 0};
        bridge.CurrentFraction = c.fraction;
        effect->FollowAttachedThing();
        EXPECT_EQ(effect->Position.x, c.x) << c.fraction;
        EXPECT_EQ(effect->Elements->Position.x, element.x + (c.x - Centre(3))) << c.fraction;
        // Back to the start for the next case.
        creature->Position = creature->LastPosition;
        bridge.CurrentFraction = 0;
        effect->FollowAttachedThing();
    }

    // Another effect taken up since: ending the first leaves the field.
    CEffect* second = Make(creature->Position);
    BridgeFollow::AttachEffect(second, creature->TagId, 0);
    const uint16_t secondHandle = second->GetHandle();
    bridge.DestroyEffect(effect);
    EXPECT_EQ(creature->EffectId, secondHandle);
    bridge.DestroyEffect(second);
    EXPECT_EQ(creature->EffectId, 0);
}

// A creature released finishes its kept effect; the effect, no longer
// held, ends once its elements are gone, and its handle reads gone.
TEST_F(EffectFollow, AReleasedCreatureFinishesItsEffect)
{
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    CEffect* effect = Make(creature->Position);
    BridgeFollow::AttachEffect(effect, creature->TagId, 0);
    const uint16_t handle = creature->EffectId;
    ASSERT_NE(handle, 0);
    things().DestroyCreature(creature->TagId);
    EXPECT_TRUE(effect->IsFinished());
    bridge.UpdateEffects(1);
    EXPECT_EQ(BridgeFollow::GetEffect(handle), nullptr);
}

// A shot keeps its flight effect, which follows it between its last two
// turn positions; its hit on a creature leaves an effect that follows the
// creature; its release finishes the flight effect where it is.
TEST_F(EffectFollow, AShotsFlightEffectFollowsItAndItsHitEffectFollowsTheCreatureHit)
{
    fixtures::ShotDefinitionSpec spec = shottest::Missile(3);
    spec.flightEffect = kFollowEffect;
    spec.hitEffect = kFollowEffect;
    ASSERT_NE(AddShotType(spec), nullptr);
    CShot* shot = Shot(3, hero, At(3, 3));
    ASSERT_NE(shot, nullptr);
    CEffect* flight = BridgeFollow::GetEffect(shot->EffectId);
    ASSERT_NE(flight, nullptr);
    EXPECT_EQ(flight->AttachedThing, shot->TagId);

    struct Case {
        int32_t fraction;
        int32_t x;
    } cases[] = {{0, Centre(3)}, {64, Centre(4)}, {192, Centre(6)}, {256, Centre(7)}};
    for (const Case& c : cases) {
        shot->LastPosition = At(3, 3);
        shot->Position = At(7, 3);
        bridge.CurrentFraction = c.fraction;
        flight->FollowAttachedThing();
        EXPECT_EQ(flight->Position.x, c.x) << c.fraction;
    }

    CCreature* target = Creature(enemy, Centre(7), Centre(3));
    shot->TargetThing = target->TagId;
    shot->ForceCollision = 1;
    shot->TestHit();
    CEffect* hit = bridge.EffectList;
    ASSERT_NE(hit, flight);
    EXPECT_EQ(hit->AttachedThing, target->TagId);
    EXPECT_EQ(target->EffectId, hit->GetHandle());

    const uint16_t tag = shot->TagId;
    things().DestroyShot(tag);
    EXPECT_TRUE(flight->IsFinished());
    EXPECT_EQ(flight->AttachedThing, 0);
}

// At its release a shot ends its flight effect: finished where it is, or
// gone at once for a type that asks for it.
TEST_F(EffectFollow, AReleasedShotFinishesOrDestroysItsFlightEffect)
{
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "finished");
        fixtures::ShotDefinitionSpec spec = shottest::Missile(uint8_t(destroy ? 5 : 4));
        spec.flightEffect = kFollowEffect;
        if (destroy)
            spec.flags |= kShotDestroyFlightEffect;
        ASSERT_NE(AddShotType(spec), nullptr);
        CShot* shot = Shot(spec.typeId, hero, At(3, 3));
        ASSERT_NE(shot, nullptr);
        const uint16_t handle = shot->EffectId;
        ASSERT_NE(BridgeFollow::GetEffect(handle), nullptr);
        things().DestroyShot(shot->TagId);
        CEffect* flight = BridgeFollow::GetEffect(handle);
        if (destroy) {
            EXPECT_EQ(flight, nullptr);
        } else {
            ASSERT_NE(flight, nullptr);
            EXPECT_TRUE(flight->IsFinished());
        }
        bridge.DestroyAllEffectsAndLights();
    }
}

// Command 28 throws the object the possessed creature holds as effect 222,
// given a quarter of the view direction's table values and a lift.
TEST_F(EffectFollow, ThePossessedThrowMakesItsEffectWithTheThrowsVelocity)
{
    CCreature* possessed = Creature(local, Centre(5), Centre(5));
    ASSERT_NE(possessed, nullptr);
    player(local)->CreaturePossessed = possessed->TagId;
    for (const int32_t angle : {0, 256, 512, 1536}) {
        SCOPED_TRACE(angle);
        player(local)->PlayerFlags |= kPlayerFlagHoldsThrowable;
        PlayerCommand command;
        command.Type = 28;
        command.Player = local;
        command.Param1 = Centre(6);
        command.Param2 = Centre(5);
        command.Param3 = int32_t(uint32_t(angle) << 16 | 1024u);
        ASSERT_EQ(world->CmdPossessedUse(command), 1);
        CEffect* thrown = bridge.EffectList;
        ASSERT_NE(thrown, nullptr);
        EXPECT_EQ(thrown->Id, kThrownEffect);
        EXPECT_EQ(thrown->Velocity[0], SineOf(angle) >> 2);
        EXPECT_EQ(thrown->Velocity[1], -CosineOf(angle) >> 2);
        EXPECT_EQ(thrown->Velocity[2], 8192);
        EXPECT_EQ(player(local)->PlayerFlags & kPlayerFlagHoldsThrowable, 0u);
        bridge.DestroyAllEffectsAndLights();
    }
}

// The creature pool hands a released creature's place back, same object,
// same address, same tag: an effect still following the old creature (one
// the creature no longer keeps as its own, so its release did not finish
// it) lets go instead of jumping to the new creature. A creature handed
// out again takes a new tag serial, which no world state holds.
TEST_F(EffectFollow, AnEffectLetsGoOfACreatureWhosePoolPlaceIsHandedOutAgain)
{
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    ASSERT_NE(creature, nullptr);
    const uint16_t tag = creature->TagId;
    CEffect* notice = Make(creature->Position);
    CEffect* kept = Make(creature->Position);
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(kept, nullptr);
    BridgeFollow::AttachEffect(notice, tag, 0);
    BridgeFollow::AttachEffect(kept, tag, 0);
    ASSERT_EQ(creature->EffectId, kept->GetHandle());
    const uint32_t serial = GetTagSerial(tag);
    // While the creature lives the notice follows it.
    creature->LastPosition = creature->Position = CFixedVector{Centre(4), Centre(3), 0};
    notice->FollowAttachedThing();
    EXPECT_EQ(notice->Position.x, Centre(4));

    things().DestroyCreature(tag);
    CCreature* again = Creature(enemy, Centre(9), Centre(9));
    ASSERT_EQ(again, creature);   // the same place under the same tag
    ASSERT_EQ(again->TagId, tag);
    EXPECT_EQ(GetTagSerial(tag), serial + 1);
    EXPECT_EQ(notice->GetAttachedThing(), nullptr);
    notice->FollowAttachedThing();
    EXPECT_EQ(notice->AttachedThing, 0);
    EXPECT_EQ(notice->Position.x, Centre(4));
    EXPECT_EQ(notice->Position.y, Centre(3));

    // An effect attached to the new creature follows it.
    CEffect* fresh = Make(again->Position);
    ASSERT_NE(fresh, nullptr);
    BridgeFollow::AttachEffect(fresh, tag, 0);
    again->LastPosition = again->Position = CFixedVector{Centre(10), Centre(9), 0};
    fresh->FollowAttachedThing();
    EXPECT_EQ(fresh->Position.x, Centre(10));
}

// Code that names the followed tag directly (a shot's flight effect) gets
// its serial recorded at the first follow.
TEST_F(EffectFollow, ATagSetDirectlyIsFollowedUntilItsPlaceIsHandedOutAgain)
{
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    ASSERT_NE(creature, nullptr);
    CEffect* effect = Make(creature->Position);
    ASSERT_NE(effect, nullptr);
    effect->AttachedThing = creature->TagId;
    creature->LastPosition = creature->Position = CFixedVector{Centre(5), Centre(3), 0};
    effect->FollowAttachedThing();
    EXPECT_EQ(effect->Position.x, Centre(5));
    const uint16_t tag = creature->TagId;
    things().DestroyCreature(tag);
    ASSERT_EQ(Creature(local, Centre(8), Centre(8)), creature);
    effect->FollowAttachedThing();
    EXPECT_EQ(effect->AttachedThing, 0);
    EXPECT_EQ(effect->Position.x, Centre(5));
}
