// The lights the world's things keep through the bridge: made with the
// thing, following it each turn, ended with it; a handle whose light the
// bridge ended reads as gone.
#include <gtest/gtest.h>

#include "game/bridge/Bridge.h"
#include "game/bridge/BridgeThingFollow.h"
#include "game/creatures/Creature.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/things/ThingTestSupport.h"
#include "game/bridge/EffectRig.h"

namespace thinglighttest {

using thingtest::Centre;

// A 24-byte light descriptor: offset (0, 0, 512), radius 3000, present,
// colour (100, 120, 140).
void FillLight(uint8_t out[24])
{
    // Clears all 24 bytes first, so the ones not set below read as zero, among them the x and y of
    // the offset.
    for (int i = 0; i < 24; ++i)
        out[i] = 0;
    // Multi-byte values are stored low byte first: 0x00 and 0x02 make 2 * 256 = 512.
    out[8] = 0x00;
    out[9] = 0x02;    // z 512
    // 0xB8 is 184 and 0x0B is 11, so the radius reads as 184 + 11 * 256 = 3000.
    out[12] = 0xB8;
    out[13] = 0x0B;   // 3000
    out[16] = 1;
    out[20] = 100;
    out[21] = 120;
    out[22] = 140;
}

// Puts a real bridge between the world and a test engine, so that lights made by creatures and
// objects can be looked up by handle.
class ThingLights : public thingtest::ThingWorld {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the steps below use its driver. The manager gets
        // its Engine pointer last, when the bridge is connected and has a map.
        thingtest::ThingWorld::SetUp();
        bridge.GameManager = &driver->Manager();
        ASSERT_EQ(bridge.Connect(&next), 1);
        bridge.CreateBridgeMap(16, 16);
        driver->Manager().Engine = &bridge;
    }
    void TearDown() override
    {
        // Undoes SetUp from the far end: the world loses its engine pointer before the bridge
        // drops its lights and disconnects, so the base teardown does not call into a bridge that
        // is already taken down.
        driver->Manager().Engine = nullptr;
        bridge.DestroyAllEffectsAndLights();
        bridge.Disconnect();
        bridge.GameManager = nullptr;
        thingtest::ThingWorld::TearDown();
    }
    // Gives null for a handle that finds nothing and for one that finds a bridge thing of another
    // kind. The cast is made only after the kind matches.
    CLight* LightOf(uint16_t handle)
    {
        CBridgeThing* thing = BridgeThings::FromHandle(handle);
        return thing && thing->Kind == kBridgeThingLight ? static_cast<CLight*>(thing) : nullptr;
    }
    // Declared before the bridge, so it is destroyed after it; the bridge is connected to this
    // engine.
    effectrig::SeeingEngine next;
    CBridge bridge;
};

} // namespace thinglighttest

using namespace thinglighttest;

TEST_F(ThingLights, ACreatureMakesMovesAndEndsItsLight)
{
    // The descriptor belongs to the type and must be filled in before the creature is made, since
    // the light is made along with the creature.
    FillLight(world->creatureTypes[thingtest::kSoldier].LightDescriptor);
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    ASSERT_NE(creature, nullptr);
    CLight* light = LightOf(creature->LightId);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->Radius, 2000);
    EXPECT_TRUE(light->LightFlags & kLightDescriptor) << "marked as following a thing";
    EXPECT_EQ(light->BaseColour[1], 120);

    creature->Position = CFixedVector{Centre(5), Centre(6), 0};
    // The new position lies at z 0, so the 512 expected below is the descriptor's offset added to
    // it.
    BridgeFollow::MoveLight(creature->LightId, creature->Position, creature->TypeData->LightDescriptor);
    EXPECT_EQ(light->Position.x, Centre(5));
    EXPECT_EQ(light->Position.z, 512);
    // The lookup by point must find the light at its new place too, not just its Position field.
    EXPECT_EQ(bridge.FindLightAtPoint(CFixedVector{Centre(5), Centre(6), 512}, 0), light);

    creature->DestroyLight();
    EXPECT_EQ(creature->LightId, 0);
    EXPECT_EQ(bridge.LightList, nullptr);
}

TEST_F(ThingLights, AnObjectMakesItsLightWithItsValueAndEndsItWithItsRelease)
{
    world->AddObjectType(7);
    FillLight(world->objectTypes[7].LightDescriptor);
    CObject* object = nullptr;
    ASSERT_EQ(things().CreateObject(7, local, CFixedVector{Centre(2), Centre(2), 0}, &object), 1);
    CLight* light = LightOf(object->LightId);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->Intensity, 180);
    // Only the object is destroyed here; the empty list afterwards shows that its light went with
    // it.
    things().DestroyObject(object->TagId);
    EXPECT_EQ(bridge.LightList, nullptr);
}

TEST_F(ThingLights, AHandleOfAnEndedLightReadsGoneAndIsCleared)
{
    FillLight(world->creatureTypes[thingtest::kSoldier].LightDescriptor);
    CCreature* creature = Creature(local, Centre(3), Centre(3));
    ASSERT_NE(creature->LightId, 0);
    // Kept aside because the creature's own LightId is cleared by the failed move further down.
    const uint16_t old = creature->LightId;
    bridge.DestroyAllEffectsAndLights();   // level end takes every light
    CCreature* other = Creature(local, Centre(4), Centre(4));
    ASSERT_NE(other->LightId, 0);
    EXPECT_NE(other->LightId, old) << "the reused slot has a new handle";
    // The handle is stale by now. If it still matched the reused slot, this call would drag the
    // other creature's light to Centre(9); instead the light is not found and the creature's
    // LightId is set to 0.
    BridgeFollow::MoveLight(creature->LightId, CFixedVector{Centre(9), Centre(9), 0}, nullptr);
    EXPECT_EQ(creature->LightId, 0);
    EXPECT_EQ(LightOf(other->LightId)->Position.x, Centre(4)) << "the other creature's light did not move";
}
