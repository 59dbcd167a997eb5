// What the bridge tells the engine of a world thing: its place, its kind
// and tag, and what its overhead icons show.
#include <gtest/gtest.h>

#include "engine/OverheadIcons.h"
#include "engine/ThingRendering.h"
#include "game/bridge/Bridge.h"
#include "game/bridge/Light.h"
#include "game/creatures/FightTestSupport.h"
#include "game/support/WorldDoubles.h"
#include "game/things/RenderInfo.h"
#include "game/things/Shot.h"
#include "game/things/ShotTypeData.h"
#include "game/things/Trap.h"
#include "fixtures/ShotDefinitionWriter.h"
#include "game/things/TrapTypeData.h"
#include "game/creatures/CreatureTypeData.h"

namespace thingrenderbridge_test {

// Adds nothing to the fight fixture; it only gives these tests a suite name of their own.
class ThingRenderBridge : public fighttest::FightWorld {};

// Fills the same facts several times over while the creature's render info is changed between
// calls, so each call has to overwrite what the one before it left behind.
TEST_F(ThingRenderBridge, TheBridgeDescribesAWorldThingToTheEngine)
{
    CCreature* c = At(local, 4, 6);
    c->Health = 50;
    c->Angle = 300;
    CBridge bridge;
    EngineThingFacts facts;
    ASSERT_TRUE(bridge.DescribeThing(&c->RenderInfo, facts));
    EXPECT_EQ(facts.ThingKind, kEngineThingCreature);
    EXPECT_EQ(facts.Tag, c->TagId);
    EXPECT_TRUE(facts.Placed);
    EXPECT_TRUE(facts.Physical);
    EXPECT_EQ(facts.Position.x, c->Position.x);
    EXPECT_EQ(facts.Position.y, c->Position.y);
    EXPECT_EQ(facts.Facing, 300);
    // The meshes of its animation's parts, and the part boundary the last
    // turn crossed, for the blend between them.
    AnimationRecord walk;
    // The three parts carry different handles, 21, 22 and 23, so a mesh put in the wrong slot
    // shows at once.
    walk.Kind = 6;
    walk.Flags = kAnimationPresent | kAnimationHasStart | kAnimationHasEnd;
    walk.Handle = 21;     // main part
    walk.UserWord1 = 22;  // start part
    walk.UserWord2 = 23;  // end part
    // The creature's own animation is kept and put back below, because walk is a local and the
    // creature outlives it.
    const AnimationRecord* playing = c->RenderInfo.Animation;
    c->RenderInfo.Animation = &walk;
    c->RenderInfo.StradlingAnims = 3;
    ASSERT_TRUE(bridge.DescribeThing(&c->RenderInfo, facts));
    EXPECT_EQ(facts.PartCrossing, 3);
    EXPECT_EQ(facts.PartMeshes[kThingPartStart], 22u);
    EXPECT_EQ(facts.PartMeshes[kThingPartMain], 21u);
    EXPECT_EQ(facts.PartMeshes[kThingPartEnd], 23u);
    c->RenderInfo.StradlingAnims = 0;
    c->RenderInfo.Animation = playing;
    // Found without its owner tag too (a released creature's, a kind
    // that does not set it).
    c->RenderInfo.OwnerTag = 0;
    ASSERT_TRUE(bridge.DescribeThing(&c->RenderInfo, facts));
    EXPECT_EQ(facts.Tag, c->TagId);
    c->RenderInfo.OwnerTag = c->TagId;

    EngineIconFacts icons;
    ASSERT_TRUE(bridge.DescribeOverheadIcons(&c->RenderInfo, icons));
    EXPECT_EQ(icons.ThingKind, kEngineThingCreature);
    EXPECT_EQ(icons.Health, 50);
    EXPECT_EQ(icons.Level, c->Level);
    EXPECT_EQ(icons.MaxHealth, c->GetMaxHealth());
    EXPECT_EQ(icons.Height, c->GetHeight());
    EXPECT_EQ(icons.Tag, c->TagId);
    EXPECT_TRUE(icons.HasMood);
    EXPECT_EQ(icons.Mood, c->State.Anger.State);
    EXPECT_EQ(icons.State, c->State.CurrentState);

    // A render info of its own is drawn as it is, but has no place and no
    // icons.
    CRenderInfo own;
    // The call succeeds though the render info belongs to no thing. Placed was true after the last
    // call, so false here shows that it is reset. A null render info, by contrast, makes the call
    // fail.
    ASSERT_TRUE(bridge.DescribeThing(&own, facts));
    EXPECT_FALSE(facts.Placed);
    EXPECT_FALSE(bridge.DescribeOverheadIcons(&own, icons));
    EXPECT_FALSE(bridge.DescribeThing(nullptr, facts));
}

// Changes one input at a time on a single creature and describes it again, so each expectation
// depends on that one change.
TEST_F(ThingRenderBridge, TheIconsShowTheStrongestNeedFearTheTrapsHeightAndTheViewPlayersPulse)
{
    CCreature* c = At(local, 4, 6);
    CBridge bridge;
    EngineIconFacts icons;
    // Content and fearless of nothing: no need, not afraid.
    for (int32_t& value : c->State.Anger.Values)
        value = 0;
    c->Fight.CurrentFear = 0;
    ASSERT_TRUE(bridge.DescribeOverheadIcons(&c->RenderInfo, icons));
    EXPECT_FALSE(icons.HasNeed);
    EXPECT_EQ(icons.Need, 0);
    EXPECT_FALSE(icons.Afraid);
    EXPECT_FALSE(icons.CyclingColours);

    // The strongest cause of discontent is the need shown: hunger (1),
    // then pay (4) once it is stronger.
    c->State.Anger.Values[1] = 300;
    ASSERT_TRUE(bridge.DescribeOverheadIcons(&c->RenderInfo, icons));
    EXPECT_TRUE(icons.HasNeed);
    EXPECT_EQ(icons.Need, 1);
    // One more than the 300 of cause 1 is enough to change the need shown from 1 to 4.
    c->State.Anger.Values[4] = 301;
    ASSERT_TRUE(bridge.DescribeOverheadIcons(&c->RenderInfo, icons));
    EXPECT_EQ(icons.Need, 4);

    // Fear above the type's threshold (50 at level 1) shows, unless the
    // type knows no fear.
    const int32_t threshold = GetLevelScaled(c->TypeData->FearThreshold, kLevelTableFearThreshold, c->Level);
    c->Fight.CurrentFear = uint16_t(threshold);
    ASSERT_TRUE(bridge.DescribeOverheadIcons(&c->RenderInfo, icons));
    EXPECT_FALSE(icons.Afraid);
    c->Fight.CurrentFear = uint16_t(threshold + 1);
    ASSERT_TRUE(bridge.DescribeOverheadIcons(&c->RenderInfo, icons));
    EXPECT_TRUE(icons.Afraid);
    // The facts just filled in, with fear showing, select special icon 4.
    EXPECT_EQ(CRenderAdaptor::SpecialIndex(icons), 4);
    // The type record is shared by every creature of the type, so its flags are saved here and
    // restored after the check.
    const uint32_t flags = c->TypeData->TypeFlags;
    // Fear is still one above the threshold, so the type's flag alone turns the icon off.
    Type(c->TypeId).TypeFlags |= CCreature::kTypeFearless;
    ASSERT_TRUE(bridge.DescribeOverheadIcons(&c->RenderInfo, icons));
    EXPECT_FALSE(icons.Afraid);
    Type(c->TypeId).TypeFlags = flags;

    // The view player's things pulse through the players' colours.
    gametest::RecordingEngine next;
    ASSERT_EQ(bridge.Connect(&next), 1);
    // Until now no view player was set and the same creature did not pulse. Once its owner is the
    // view player it does, while the enemy's creature stays steady.
    bridge.SetViewPlayerId(local);
    ASSERT_EQ(bridge.GetViewPlayerId(), local);
    ASSERT_TRUE(bridge.DescribeOverheadIcons(&c->RenderInfo, icons));
    EXPECT_TRUE(icons.CyclingColours);
    CCreature* other = At(enemy, 6, 6);
    ASSERT_TRUE(bridge.DescribeOverheadIcons(&other->RenderInfo, icons));
    EXPECT_FALSE(icons.CyclingColours);

    // A trap's icons stand on its type's height.
    constexpr uint8_t kTrapType = 3;
    // The trap type has to stand in the table, with Used counting it, before CreateTrap is asked
    // for a trap of that type.
    world->TrapTypes.Allocate(1);
    world->TrapTypes.Records[0].TypeId = kTrapType;
    world->TrapTypes.Records[0].MaxHealth = 100;
    world->TrapTypes.Records[0].IdleEffectHeight = 1200;
    world->TrapTypes.Used = 1;
    CTrap* trap = nullptr;
    ASSERT_EQ(things().CreateTrap(kTrapType, enemy, CFixedVector{Centre(8), Centre(8), 0}, &trap), 1);
    ASSERT_TRUE(bridge.DescribeOverheadIcons(&trap->RenderInfo, icons));
    EXPECT_EQ(icons.ThingKind, kEngineThingTrap);
    // The height comes from the type's IdleEffectHeight, and the health limit below from its
    // MaxHealth.
    EXPECT_EQ(icons.Height, 1200);
    EXPECT_EQ(icons.MaxHealth, 100);
    // The engine was declared after the bridge and so is destroyed first; the bridge must let go
    // of it before the test ends.
    bridge.Disconnect();
}

// Runs one creature through a table of marks, states and flags, describing it afresh for each row.
// The creature belongs to the enemy, so the mark depends on the player at this machine and not on
// the owner.
TEST_F(ThingRenderBridge, TheIconsShowThisMachinesPrisonMarkAndACreatureBeingTakenIntoTheHand)
{
    CCreature* c = At(enemy, 4, 6);
    CBridge bridge;
    EngineIconFacts icons;
    // The prison mark is judged by the world's local player. No view player is set on this bridge.
    world->LocalPlayerId = local;
    const uint8_t number = world->GetPlayer(local)->Number;
    const uint8_t otherNumber = world->GetPlayer(enemy)->Number;
    // Player numbers start at 1 and the mask uses bit number - 1: player 1 has bit value 1, player
    // 2 has 2, player 3 has 4. A number of 0 would make the shift count negative.
    ASSERT_GE(number, 1);
    // The last two rows share state 75 and differ only in the in-hand flag: the creature counts as
    // being taken up while in that state without the flag, and no longer once the flag is set.
    struct Case {
        const char* what;
        uint16_t mask;       // the creature's per-player prison marks
        int32_t state;
        uint32_t inHand;     // the creature's in-hand flag
        bool flagged, takenUp;
    } const cases[] = {
        {"unmarked", 0, 1, 0, false, false},
        {"marked by this machine's player", uint16_t(1u << (number - 1)), 1, 0, true, false},
        {"marked by another player only", uint16_t(1u << (otherNumber - 1)), 1, 0, false, false},
        {"being taken into the hand", 0, 75, 0, false, true},
        {"in the hand", 0, 75, kCreatureInHand, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c->HighPriorityBody = k.mask;
        c->State.CurrentState = k.state;
        // Clears the in-hand bit left by the row before, then sets it if this row asks for it; the
        // creature's other flags stay as they were.
        c->Flags = (c->Flags & ~kCreatureInHand) | k.inHand;
        ASSERT_TRUE(bridge.DescribeOverheadIcons(&c->RenderInfo, icons));
        EXPECT_EQ(icons.FlaggedByLocalPlayer, k.flagged);
        EXPECT_EQ(icons.PickedUpNotInHand, k.takenUp);
    }
    // Leaves the creature out of the hand, in state 1 and unmarked before the fixture is taken
    // down.
    c->Flags &= ~kCreatureInHand;
    c->State.CurrentState = 1;
    c->HighPriorityBody = 0;
}

// Follows the tags stored on a shot to its target and its caster, first with both alive and then
// with both gone, and passes the facts on to the code that resolves the bolt's ends.
TEST_F(ThingRenderBridge, ALightningShotIsDescribedWithItsTargetAndItsCreature)
{
    constexpr uint8_t kBoltType = 7;
    // Room for the type is made before the definition arrives, and the definition must be in
    // before CreateShot can use the type.
    ASSERT_EQ(world->ShotTypes.Allocate(1), 1);
    fixtures::ShotDefinitionSpec bolt;
    bolt.name = "Bolt";
    bolt.typeId = kBoltType;
    bolt.life = 20;
    bolt.speed = 1024;
    bolt.size = 100;
    // The type is given as a byte record through the world's own callback, so it takes the usual
    // loading path instead of being written into the table.
    const std::vector<uint8_t> record = fixtures::ShotCallbackRecord(bolt);
    CWorld::OnShotDefinition(record.data(), world);
    CCreature* caster = At(local, 4, 6);
    CCreature* target = At(enemy, 8, 6);
    // Sets the last position 400 short of the present one in x, so that the previous and current
    // places in the facts cannot be mistaken for each other.
    caster->LastPosition = CFixedVector{caster->Position.x - 400, caster->Position.y, caster->Position.z};
    CShot* shot = nullptr;
    ASSERT_EQ(world->Things.CreateShot(kBoltType, local, caster->Position, 0, &shot, 0), 1);
    // Both links are tags, not pointers, which is why a thing that has ended can be noticed when
    // the shot is described.
    shot->TargetThing = target->TagId;
    shot->CastByThingId = caster->TagId;
    AnimationRecord lightning;
    lightning.Kind = 7;
    lightning.Flags = kAnimationPresent;
    lightning.SetParameterU32(0, 7);
    shot->RenderInfo.Animation = &lightning;
    CBridge bridge;
    EngineThingFacts facts;
    ASSERT_TRUE(bridge.DescribeThing(&shot->RenderInfo, facts));
    EXPECT_EQ(facts.ProceduralKind, 7);
    EXPECT_TRUE(facts.Lightning.OwnerAlive);
    // The owner here is the shot that carries the animation; the caster is reported apart, in the
    // Creature fields.
    EXPECT_EQ(facts.Lightning.OwnerKind, kThingShot);
    EXPECT_TRUE(facts.Lightning.TargetAlive);
    EXPECT_EQ(facts.Lightning.TargetKind, kThingCreature);
    EXPECT_EQ(facts.Lightning.TargetX, target->Position.x);
    EXPECT_TRUE(facts.Lightning.CreatureAlive);
    EXPECT_EQ(facts.Lightning.CreaturePreviousX, caster->Position.x - 400);
    EXPECT_EQ(facts.Lightning.CreatureX, caster->Position.x);
    // The bolt ends at the target and starts over the creature.
    LightningEnds ends = ResolveLightningEnds(7, facts.Lightning);
    EXPECT_FALSE(ends.Off);
    EXPECT_TRUE(ends.HasEnd);
    EXPECT_TRUE(ends.HasStart);

    // A target that is gone switches the bolt off; a carrier that is gone
    // leaves the start at the shot; the shot keeps its tags.
    uint16_t gone = 1;
    while (IsTagAlive(gone))
        ++gone;
    shot->TargetThing = gone;
    shot->CastByThingId = gone;
    ASSERT_TRUE(bridge.DescribeThing(&shot->RenderInfo, facts));
    EXPECT_FALSE(facts.Lightning.TargetAlive);
    EXPECT_FALSE(facts.Lightning.CreatureAlive);
    EXPECT_TRUE(ResolveLightningEnds(7, facts.Lightning).Off);
    // Describing a shot only reads it: dead tags are reported as not alive but are not cleared
    // from the shot.
    EXPECT_EQ(shot->TargetThing, gone);
    EXPECT_EQ(shot->CastByThingId, gone);
    // The animation record is a local of this test, while the shot lives on until the fixture's
    // teardown, so the pointer is taken away first.
    shot->RenderInfo.Animation = nullptr;
}

// Describes a light that the bridge made itself, with no world thing behind it, and compares the
// facts with the light's own fields.
TEST_F(ThingRenderBridge, ABridgeLightIsDescribedWithItsLight)
{
    gametest::RecordingEngine next;
    CBridge bridge;
    ASSERT_EQ(bridge.Connect(&next), 1);
    ASSERT_EQ(bridge.CreateBridgeMap(8, 8), 1);
    // x is 12288 + 100 = 12388 and y is 8192 + 200 = 8392, a little past a multiple of 4096 on
    // each axis.
    const CFixedVector at{3 * 4096 + 100, 2 * 4096 + 200, 1500};
    // One of the colour values, 300, is more than a byte can hold; the facts must still stay
    // within 255.
    CLight* light = bridge.MakeLight(at, 200, 300, 40, 96, 6000, kLightTileBit14);
    ASSERT_NE(light, nullptr);
    EngineThingFacts facts;
    ASSERT_TRUE(bridge.DescribeThing(light->GetRenderInfo(), facts));
    EXPECT_TRUE(facts.Placed);
    EXPECT_EQ(facts.ThingKind, kEngineThingBridge);
    EXPECT_EQ(facts.Position.x, light->Position.x);
    EXPECT_EQ(facts.Position.y, light->Position.y);
    EXPECT_EQ(facts.LightKind, kThingLightKindPoint);
    EXPECT_EQ(facts.LightRadius, light->Radius);
    // The flag given to MakeLight reaches the engine under another name, as the light's second
    // type.
    EXPECT_EQ(facts.LightFlags & kThingLightSecondType, kThingLightSecondType);
    EXPECT_EQ(facts.LightColour[0], std::min<int32_t>(light->Colour[0], 255));
    EXPECT_LE(facts.LightColour[1], 255);
    EXPECT_EQ(facts.LightIntensity, light->Intensity);
    EngineIconFacts icons;
    // Having a place is not enough for icons: the light is Placed, yet the call refuses it.
    EXPECT_FALSE(bridge.DescribeOverheadIcons(light->GetRenderInfo(), icons));
    // The light is destroyed while the bridge is still connected to its engine.
    bridge.DestroyAllEffectsAndLights();
    bridge.Disconnect();
}

} // namespace thingrenderbridge_test
