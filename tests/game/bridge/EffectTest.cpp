// Effects: creation and chains, visibility tests, the value effect, the
// generation routines the rules name, elements' end and floor contacts,
// lights of effects, and the mended faults.
#include <gtest/gtest.h>

#include "game/bridge/EffectRig.h"
#include "game/world/World.h"

namespace effecttest {

using effectrig::At;
using effectrig::Rig;
using fixtures::EffectElementSpec;
using fixtures::EffectSpec;

// The life range is closed to one value, 20, so a test knows how long the effect lasts without
// regard to the seed. Only the first place of the element list is filled; a test that wants
// emission gives both a count and an element id.
EffectSpec Fx(uint16_t id, uint8_t generation = 0, uint8_t count = 0, uint16_t firstElement = 0)
{
    EffectSpec e;
    e.id = id;
    e.generation = generation;
    e.count = count;
    e.list[0] = firstElement;
    e.lifeMin = e.lifeMax = 20;
    return e;
}

// Equal minimum and maximum make the life exact, which the tests counting updates up to an
// element's death depend on.
EffectElementSpec El(uint16_t id, int32_t life = 50)
{
    EffectElementSpec e;
    e.id = id;
    e.lifeMin = e.lifeMax = life;
    return e;
}

} // namespace effecttest

using namespace effecttest;

TEST(Effect, AChainMakesEveryLinkedEffectAndAnswersTheFirst)
{
    Rig rig;
    ASSERT_TRUE(rig.Load({}, {Fx(1), Fx(2), Fx(10), Fx(11), Fx(12), Fx(20)}));
    // The links go into the loaded records, since the chain is followed through NextEffect by id
    // and one of those ids is meant to lead nowhere.
    auto& effects = rig.bridge.Effects.Records;
    for (auto& e : effects) {
        if (e.Id == 1) e.NextEffect = 2;
        if (e.Id == 10) e.NextEffect = 10;   // back to itself
        if (e.Id == 11) e.NextEffect = 12;
        if (e.Id == 12) e.NextEffect = 11;   // back to the first
        if (e.Id == 20) e.NextEffect = 99;   // an id nobody defines
    }
    struct Case {
        uint16_t id;
        int32_t made;
    };
    // Each case pairs a starting id with the number of effects it should leave. 1 makes 1 and 2;
    // 10 stops at its own link after one; 11 makes 11 and 12 and stops on coming back to 11; 20
    // keeps the effect it made although the link to 99 fails; 77 is not defined, so nothing is
    // made and the answer is 0.
    for (const Case& c : {Case{1, 2}, Case{10, 1}, Case{11, 2}, Case{20, 1}, Case{77, 0}}) {
        // Without this the effects of the case before would be counted into EffectCount.
        rig.bridge.DestroyAllEffectsAndLights();
        CEffect* out = nullptr;
        const int32_t result = rig.bridge.CreateEffect(c.id, 3, At(2, 2), At(2, 2), 0, &out);
        EXPECT_EQ(result, c.made ? 1 : 0) << c.id;
        EXPECT_EQ(rig.EffectCount(), c.made) << c.id;
        if (c.made) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->Id, c.id) << "out is the first effect made";
            EXPECT_EQ(out->Player, 3);
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
}

TEST(Effect, CreateEffectIfVisibleRefusesOffTheMapBlockedOrUnseen)
{
    Rig rig;
    // This effect passes the view test by its flag, so a refusal of it below has to come from one
    // of the other tests.
    EffectSpec always = Fx(1);
    always.flags = kEffectAlwaysCreate;
    ASSERT_TRUE(rig.Load({}, {always, Fx(2)}));
    CEffect* out = nullptr;
    // One unit west of the map is the hard edge: -1 / 4096 truncates to 0 in C++ and would land on
    // column 0, while -1 >> 12 gives -1. The y of 4096 is a good row, so x alone causes the
    // refusal.
    EXPECT_EQ(rig.bridge.CreateEffectAt(1, 0, CFixedVector{-1, 4096, 0}, 0, &out), 0) << "x = -1";
    EXPECT_EQ(rig.bridge.CreateEffectAt(1, 0, At(16, 2), 0, &out), 0) << "past the map";
    rig.world.BlockTile(3, 3);
    EXPECT_EQ(rig.bridge.CreateEffectAt(1, 0, At(3, 3), 0, &out), 0) << "blocked";
    // The view stays refused from here to the end of the test. Effect 2 has no flag and fails on
    // it; effect 1 still gets made two lines on.
    rig.next.visible = 0;
    EXPECT_EQ(rig.bridge.CreateEffectAt(2, 0, At(2, 2), 0, &out), 0) << "out of view";
    EXPECT_EQ(rig.bridge.CreateEffectAt(1, 0, At(2, 2), 0, &out), 1) << "shown regardless of view";
    // In mode 3 even the flagged effect needs a tile that has been seen, so the call that just
    // answered 1 now answers 0.
    rig.bridge.Camera.Mode = 3;
    EXPECT_EQ(rig.bridge.CreateEffectAt(1, 0, At(2, 2), 0, &out), 0) << "a tile nobody has seen";
    // Leaving mode 3 takes the unseen tile out of play, so that the last refusal can only be laid
    // to EffectsOff.
    rig.bridge.Camera.Mode = 2;
    rig.bridge.EffectsOff = 1;
    EXPECT_EQ(rig.bridge.CreateEffectAt(1, 0, At(2, 2), 0, &out), 0) << "effects off";
}

TEST(Effect, ShowLocalPlayerEffectOnlyForTheLocalPlayerAndAValueOfZeroOrMore)
{
    Rig rig;
    ASSERT_TRUE(rig.Load({}, {Fx(22), Fx(364)}));
    rig.next.LocalPlayerId = 5;
    // Two refusals, each with a single cause: player 6 is not the local player though the value is
    // good, and player 5 is local but brings -1.
    rig.bridge.ShowLocalPlayerEffect(6, At(2, 2), 10, 0);
    rig.bridge.ShowLocalPlayerEffect(5, At(2, 2), -1, 0);
    EXPECT_EQ(rig.EffectCount(), 0);
    rig.bridge.ShowLocalPlayerEffect(5, At(2, 2), 123, 0);
    ASSERT_EQ(rig.EffectCount(), 1);
    EXPECT_EQ(rig.bridge.EffectList->Id, 22);
    EXPECT_EQ(rig.bridge.EffectList->Value, 123);
    // Zero is the lowest value accepted. The last argument picks the effect, 22 for 0 and 364 for
    // 1, and the new effect is read at the head of the list.
    rig.bridge.ShowLocalPlayerEffect(5, At(2, 2), 0, 1);
    EXPECT_EQ(rig.bridge.EffectList->Id, 364);
}

TEST(Effect, DigitsAreLaidOutFromTheLeastSignificant)
{
    Rig rig;
    std::vector<EffectElementSpec> digits;
    // The ten elements have consecutive ids, so a digit d is drawn with element 100 + d, counted
    // from the first element the effect lists.
    for (uint16_t d = 0; d < 10; ++d) {
        EffectElementSpec e = El(uint16_t(100 + d));
        e.scaleMax = 1000;  // the spacing w
        digits.push_back(e);
    }
    ASSERT_TRUE(rig.Load(digits, {Fx(22, 14, 1, 100)}));
    struct Case {
        int32_t value;
        std::vector<std::pair<uint16_t, int16_t>> expected;  // (element id, x offset), newest first
    };
    // For 123 the digits are made in the order 3, 2, 1, from x = +1000 down in steps of the
    // spacing 1000, which centres three digits on 0. Elements are linked at the head, so the walk
    // meets 1 first, at -1000. Zero still needs one digit, and a negative value gives none.
    const Case cases[] = {
        {123, {{101, -1000}, {102, 0}, {103, 1000}}},
        {0, {{100, 0}}},
        {-4, {}},
    };
    for (const Case& c : cases) {
        rig.bridge.DestroyAllEffectsAndLights();
        CEffect* effect = nullptr;
        ASSERT_EQ(rig.bridge.CreateEffect(22, 0, At(2, 2), At(2, 2), 0, &effect), 1);
        // The value has to be in place before the first update, because that update is the one
        // that lays out the digits.
        effect->Value = c.value;
        ASSERT_EQ(effect->Update(1), 1);
        std::vector<std::pair<uint16_t, int16_t>> got;
        for (CEffectElement* e = effect->Elements; e; e = e->Next)
            got.emplace_back(e->Id, e->RenderOffsetX);
        EXPECT_EQ(got, c.expected) << c.value;
    }
}

TEST(Effect, TheEmissionChanceFollowsP73)
{
    struct Case {
        int16_t p73;
        int32_t low, high;  // emissions in 400 updates
    };
    // With 0 or a negative parameter each of the 400 updates emits. With 3 only a share do; the
    // window of 60 to 140 is centred on 100, a quarter of 400, and is wide enough for the spread
    // of random draws.
    for (const Case& c : {Case{0, 400, 400}, Case{3, 60, 140}, Case{-5, 400, 400}}) {
        Rig rig;
        EffectSpec e = Fx(1, 4, 1, 7);
        // The effect has to outlive all 400 updates, which the default life of 20 would not allow.
        e.lifeMin = e.lifeMax = 10000;
        // Parameters are 16-bit words named by their byte offset, the first at 55, so P73 is word
        // (73 - 55) / 2 = 9.
        e.parameters[(73 - 55) / 2] = c.p73;
        ASSERT_TRUE(rig.Load({El(7, 1)}, {e}));
        CEffect* effect = nullptr;
        ASSERT_EQ(rig.bridge.CreateEffect(1, 0, At(2, 2), At(2, 2), 0, &effect), 1);
        int32_t emissions = 0;
        for (int i = 0; i < 400; ++i) {
            effect->Update(1);  // the one-tick elements of the last update die first
            // Since nothing is left over from the update before, the count after an update is that
            // update's emission alone and the sum is the total.
            emissions += effect->ElementCount();
        }
        EXPECT_GE(emissions, c.low) << c.p73;
        EXPECT_LE(emissions, c.high) << c.p73;
    }
}

TEST(Effect, TheEffectRateScalesEmissionsButLeavesAtLeastOne)
{
    struct Case {
        uint8_t rate;
        uint32_t flags;
        int32_t expected;
    };
    // Rate 50 of 255 would leave 4 * 50 / 255, about 0.78 of an element, and one is still made.
    // Rate 255 keeps all four, and without the flag a rate of 50 changes nothing.
    for (const Case& c : {Case{50, kEffectRateScaled, 1}, Case{255, kEffectRateScaled, 4}, Case{50, 0, 4}}) {
        Rig rig;
        rig.bridge.EffectRate = c.rate;
        EffectSpec e = Fx(1, 4, 4, 7);
        e.flags = c.flags;
        ASSERT_TRUE(rig.Load({El(7)}, {e}));
        CEffect* effect = nullptr;
        ASSERT_EQ(rig.bridge.CreateEffect(1, 0, At(2, 2), At(2, 2), 0, &effect), 1);
        effect->Update(1);
        EXPECT_EQ(effect->ElementCount(), c.expected) << int(c.rate);
    }
}

TEST(Effect, AnElementEndingNormallyLeavesItsEndElementButNotWhenItsEffectGoes)
{
    Rig rig;
    EffectElementSpec first = El(7, 2);
    first.endElement = 8;
    ASSERT_TRUE(rig.Load({first, El(8, 50)}, {Fx(1, 1, 1, 7)}));
    CEffect* effect = nullptr;
    ASSERT_EQ(rig.bridge.CreateEffect(1, 0, At(2, 2), At(2, 2), 0, &effect), 1);
    effect->Update(1);  // emits one 7
    ASSERT_EQ(effect->ElementCount(), 1);
    effect->Life = 0;   // no more emission
    effect->Update(1);
    effect->Update(1);  // the 7 dies, an 8 takes its place
    // The end element joins the same effect's list, so the count stays at one while the id changes
    // from 7 to 8.
    ASSERT_EQ(effect->ElementCount(), 1);
    EXPECT_EQ(effect->Elements->Id, 8);

    CEffect* second = nullptr;
    ASSERT_EQ(rig.bridge.CreateEffect(1, 0, At(3, 3), At(3, 3), 0, &second), 1);
    second->Update(1);
    ASSERT_EQ(second->ElementCount(), 1);
    // Free slots are counted because an end element made during the destruction would hold one:
    // the gain would then be one slot, not two.
    const int32_t things = BridgeThings::FreeCount();
    rig.bridge.DestroyEffect(second);
    EXPECT_EQ(BridgeThings::FreeCount(), things + 2) << "the effect and its element, no end element";
}

TEST(Effect, SubElementsOfTheStillTypesKeepTheirEffectUntilLevelEnd)
{
    // Several generation types share this rule, so the same pair of effects is run under each in a
    // rig of its own.
    for (uint8_t type : {uint8_t(0), uint8_t(16), uint8_t(18), uint8_t(200)}) {
        Rig rig;
        EffectSpec with = Fx(1, type, 0, 7);
        // A life of 2 runs out well within the ten updates below, so an effect still there
        // afterwards is held by something other than its life.
        with.lifeMin = with.lifeMax = 2;
        EffectSpec without = with;
        without.id = 2;
        ASSERT_TRUE(rig.Load({El(7, 1)}, {with, without}));
        EffectSubElement sub;
        sub.Offset = CFixedVector{100, 0, 0};
        // The sub-element is put straight into the loaded record; the cast is needed as FindEffect
        // hands out a const descriptor. Effect 2 is left without one to show that the same effect
        // otherwise ends.
        const_cast<EffectDescriptor*>(rig.bridge.FindEffect(1))->SubElements.push_back(sub);
        ASSERT_EQ(rig.bridge.CreateEffect(1, 0, At(2, 2), At(2, 2), 0, nullptr), 1);
        ASSERT_EQ(rig.bridge.CreateEffect(2, 0, At(4, 4), At(4, 4), 0, nullptr), 1);
        for (int i = 0; i < 10; ++i)
            rig.bridge.UpdateEffects(1);
        ASSERT_EQ(rig.EffectCount(), 1) << int(type);
        EXPECT_EQ(rig.bridge.EffectList->Id, 1);
        EXPECT_EQ(rig.bridge.EffectList->ElementCount(), 1) << "the sub-element never dies";
        rig.bridge.ProcessEngineMessage(GameMessage{0, 0, 0, kMessageMapClosed});
        EXPECT_EQ(rig.EffectCount(), 0);
        // With nothing alive the free count is one below the number of slots, so a sub-element
        // that outlived its effect would show here.
        EXPECT_EQ(BridgeThings::FreeCount(), kBridgeThingSlots - 1);
    }
}

TEST(Effect, AFallingEffectMakesTheFloorEffectOfItsTerrain)
{
    struct Case {
        uint32_t terrain;
        uint16_t expected;
    };
    for (const Case& c : {Case{kTerrainLava, 31}, Case{kTerrainWater, 32}, Case{0, 30}}) {
        Rig rig;
        EffectSpec falling = Fx(1);
        // The effect starts 100 above the floor, and this gravity is strong enough to bring it
        // down within the single update made below.
        falling.gravity = 4000;
        falling.floorEffect = 30;
        falling.lavaEffect = 31;
        falling.waterEffect = 32;
        ASSERT_TRUE(rig.Load({}, {falling, Fx(30), Fx(31), Fx(32)}));
        // The shift binds before the or, so bit 30 is added to the case's terrain. In the last
        // case it stands alone, with neither lava nor water, and the plain floor effect is due.
        rig.world.SetTerrainFlags(2, 2, c.terrain | 1u << 30);
        CEffect* effect = nullptr;
        ASSERT_EQ(rig.bridge.CreateEffect(1, 0, At(2, 2, 100), At(2, 2), 0, &effect), 1);
        effect->Update(1);
        // Two effects: the one that fell is still listed, and the one made at the floor stands
        // before it at the head.
        ASSERT_EQ(rig.EffectCount(), 2) << c.terrain;
        EXPECT_EQ(rig.bridge.EffectList->Id, c.expected);
    }
}

TEST(Effect, TheLightOfAnEffectGoesWithItAndItsHandleReadsGone)
{
    Rig rig;
    EffectSpec lit = Fx(1);
    // The block's radius of 3000 becomes 3000 * 2 / 3 = 2000 in the light, and its third offset,
    // 512, becomes the height over an effect standing at 0.
    lit.light = {0, 0, 512, 3000, 0, {200, 100, 50}, 0};
    lit.flags = kEffectLightFadeIn;
    lit.lightFade = 4;
    ASSERT_TRUE(rig.Load({}, {lit}));
    CEffect* effect = nullptr;
    ASSERT_EQ(rig.bridge.CreateEffect(1, 0, At(2, 2), At(2, 2), 0, &effect), 1);
    ASSERT_EQ(rig.LightCount(), 1);
    CLight* light = rig.bridge.LightList;
    EXPECT_EQ(light->Radius, 2000);
    EXPECT_EQ(light->Position.z, 512);
    EXPECT_TRUE(light->LightFlags & kLightFadeIn);
    EXPECT_TRUE(light->LightFlags & kLightDescriptor);
    // The handle is copied out now because the effect that holds it is gone by the time it is
    // looked up again.
    const uint16_t handle = effect->Light;
    EXPECT_EQ(BridgeThings::FromHandle(handle), light);
    // The point matches the light exactly, so what keeps it is the effect's hold on its handle and
    // not a missed position.
    rig.bridge.RemoveLightAtPoint(light->Position);
    EXPECT_EQ(rig.LightCount(), 1) << "a light an effect keeps is not taken by a point";
    rig.bridge.DestroyEffect(effect);
    EXPECT_EQ(rig.LightCount(), 0);
    EXPECT_EQ(BridgeThings::FromHandle(handle), nullptr);
}

TEST(Effect, EffectsDrawFromTheirOwnSeedAndRepeatExactly)
{
    // Each run builds its own rig, so equal results also require a new rig to start the effects'
    // seed from the same place.
    auto run = [](std::vector<int32_t>& out) {
        Rig rig;
        EffectSpec e = Fx(1, 4, 5, 7);
        // Open ranges for life and speed make the outcome depend on the draws; with closed ranges
        // two runs could agree whatever the seed did.
        e.lifeMin = 10;
        e.lifeMax = 40;
        e.speedMin = 100;
        e.speedMax = 900;
        e.parameters[(55 - 55) / 2] = 40;
        e.parameters[(65 - 55) / 2] = 3;
        EffectElementSpec el = El(7, 30);
        el.speedMin = 50;
        el.speedMax = 4000;
        el.gravity = 30;
        el.restitution = 40000;
        ASSERT_TRUE(rig.Load({el}, {e}));
        ASSERT_EQ(rig.bridge.CreateEffect(1, 0, At(5, 5, 2000), At(5, 5), 100, nullptr), 1);
        // The steps alternate between 1 and 2, so twelve calls pass 6 * 1 + 6 * 2 = 18 ticks,
        // fewer than an element's life of 30.
        for (int i = 0; i < 12; ++i)
            rig.bridge.UpdateEffects(1 + i % 2);
        for (CEffect* fx = rig.bridge.EffectList; fx; fx = fx->Next)
            for (CEffectElement* el2 = fx->Elements; el2; el2 = el2->Next) {
                out.push_back(el2->Position.x);
                out.push_back(el2->Position.y);
                out.push_back(el2->Position.z);
            }
        // The seed's final state catches a differing number of draws even where the positions
        // happen to agree.
        out.push_back(int32_t(*BridgeThings::EffectSeed()));
    };
    std::vector<int32_t> a;
    std::vector<int32_t> b;
    run(a);
    run(b);
    // More than three entries means at least one element's x, y and z besides the seed. A failed
    // ASSERT inside the lambda leaves only the lambda, and two empty vectors would otherwise
    // compare equal.
    EXPECT_GT(a.size(), 3u);
    EXPECT_EQ(a, b);
}
