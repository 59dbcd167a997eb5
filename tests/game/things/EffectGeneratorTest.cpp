/*
 * Runs effect generators against an engine double that records the effects it is asked for. The
 * tests foresee the random draws by copying the world's seed and repeating them with the same
 * ranges, then compare seeds, which checks both the number and the order of the draws. The order
 * is slot, x, y, angle, and a generator stops drawing at the first step that fails. That matters
 * because the seed belongs to the whole world: one draw more or less shifts what comes after it.
 */
#include "game/things/EffectGenerator.h"

#include <gtest/gtest.h>

#include "game/support/WorldDoubles.h"
#include "game/things/ThingTestSupport.h"
#include "library/Random.h"

using namespace thingtest;

namespace {

class EffectGenerators : public ThingWorld {
protected:
    void SetUp() override
    {
        ThingWorld::SetUp();
        // The manager gets a pointer to the fixture's own member, which has to be there before a
        // generator is processed.
        driver->Manager().Engine = &engine;
    }
    gametest::RecordingEngine engine;
};

} // namespace

TEST_F(EffectGenerators, DrawSlotXYAndAngleInThatOrderThenWait)
{
    CEffectGenerator* generator = Generator(5, 2, 3, 3, 2);
    generator->EffectIds[0] = 40;
    generator->EffectIds[1] = 41;
    generator->EffectIds[2] = 42;
    generator->EffectIds[3] = 43;
    generator->Frequency = 2;
    const uint32_t turn = world->GetGameTurn();
    // The seed is copied before Process moves the world's own. The ranges follow the generator's
    // size of 3 by 2 tiles.
    uint32_t seed = world->GameSeed;
    const uint32_t slot = Random(4, &seed, "test", 0);
    const uint32_t x = Random(3 * 4096, &seed, "test", 0);
    const uint32_t y = Random(2 * 4096, &seed, "test", 0);
    const uint32_t angle = Random(2048, &seed, "test", 0);
    EXPECT_EQ(generator->Process(), 1);
    EXPECT_EQ(world->GameSeed, seed);
    ASSERT_EQ(engine.effects.size(), 1u);
    // The ids run from 40 to 43, so the recorded id tells which slot was drawn.
    EXPECT_EQ(engine.effects[0], int32_t(40 + slot));
    // An x draw of 5000 would land at 2 * 4096 + 5000 = 13192.
    EXPECT_EQ(engine.effectPlaces[0].position.x, int32_t(2 * kTile + x));
    EXPECT_EQ(engine.effectPlaces[0].position.y, int32_t(3 * kTile + y));
    EXPECT_EQ(engine.effectPlaces[0].yaw, int16_t(angle));
    EXPECT_EQ(engine.effectPlaces[0].player, neutral);
    EXPECT_EQ(generator->TickLastEffectGenerated, int32_t(turn + 2 * 4)) << "two game seconds";

    // Not until after that turn.
    driver->Run(9);
    // With the stamp at turn + 8, nine runs cover the turns up to and including it; the tenth is
    // the first one past it.
    EXPECT_EQ(engine.effects.size(), 1u);
    driver->Run(1);
    EXPECT_EQ(engine.effects.size(), 2u);
}

TEST_F(EffectGenerators, AGeneratorWithoutEffectsOnlyDrawsItsSlot)
{
    CEffectGenerator* generator = Generator(5, 2, 3);
    uint32_t seed = world->GameSeed;
    Random(4, &seed, "test", 0);
    generator->Process();
    EXPECT_EQ(world->GameSeed, seed) << "one draw: the slot, found empty";
    EXPECT_EQ(generator->TickLastEffectGenerated, 0) << "tried again next turn";
    EXPECT_TRUE(engine.effects.empty());
}

TEST_F(EffectGenerators, WithFrequencyZeroAnEffectMayComeEveryTurn)
{
    // The stamp is then the current turn itself, which the next turn is already past.
    CEffectGenerator* generator = Generator(5, 2, 3, 1, 1);
    for (uint16_t& id : generator->EffectIds)
        id = 7;
    driver->Run(5);
    EXPECT_EQ(engine.effects.size(), 5u);
}

TEST_F(EffectGenerators, ABlockedPointOrAnInactiveGeneratorMakesNothing)
{
    // The whole square is blocked, so the outcome does not depend on which point is drawn.
    for (int32_t x = 0; x < 16; ++x)
        for (int32_t y = 0; y < 16; ++y)
            world->BlockTile(x, y);
    CEffectGenerator* generator = Generator(5, 2, 3, 1, 1);
    for (uint16_t& id : generator->EffectIds)
        id = 7;
    uint32_t seed = world->GameSeed;
    Random(4, &seed, "test", 0);
    Random(4096, &seed, "test", 0);
    Random(4096, &seed, "test", 0);
    generator->Process();
    EXPECT_EQ(world->GameSeed, seed) << "slot, x and y are drawn, not the angle";
    EXPECT_TRUE(engine.effects.empty());
    EXPECT_EQ(generator->TickLastEffectGenerated, 0);

    generator->Active = 0;
    generator->Process();
    EXPECT_EQ(world->GameSeed, seed) << "an inactive generator draws nothing";
}

TEST_F(EffectGenerators, AZeroSizedGeneratorStaysAtItsPoint)
{
    CEffectGenerator* generator = Generator(5, 4, 4, 0, 0);
    for (uint16_t& id : generator->EffectIds)
        id = 9;
    // A side of length 0 draws nothing, so the angle comes straight after the slot.
    uint32_t seed = world->GameSeed;
    Random(4, &seed, "test", 0);
    const uint32_t angle = Random(2048, &seed, "test", 0);
    generator->Process();
    EXPECT_EQ(world->GameSeed, seed);
    ASSERT_EQ(engine.effectPlaces.size(), 1u);
    EXPECT_EQ(engine.effectPlaces[0].position.x, 4 * kTile);
    EXPECT_EQ(engine.effectPlaces[0].yaw, int16_t(angle));
    EXPECT_EQ(generator->GetWidth(), 0);
}
