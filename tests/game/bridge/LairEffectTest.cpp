// The lair room type's effects: a creature that makes its lair shows the
// type's creation effect at the new lair object, facing the lair's way,
// and the lair sounds its sample 241 once more (every new object sounds
// it once) only when that effect was made; a lair
// that is destroyed shows the type's destroyed effect where it stood. A
// lair room type without those effects shows nothing and sounds nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/Object.h"
#include "game/world/MapTestSupport.h"

namespace lairEffectTest {

using namespace maptest;

constexpr uint8_t kLeSleeper = 3;
constexpr uint8_t kLeLairObject = 40;
constexpr uint32_t kLeLairFlag = 0x20;
constexpr uint16_t kLeMadeEffect = 91;
constexpr uint16_t kLeGoneEffect = 92;
constexpr int32_t kLeLairSample = 241;
// The lair room type and the places of its two effects among the room
// type's effect ids (effects 6 and 7).
constexpr uint8_t kLeLairRoom = 2;
constexpr int32_t kLeMadeSlot = 5;
constexpr int32_t kLeGoneSlot = 6;

// The map fixture's engine, also keeping the facing each effect was made
// with.
class LairYawEngine : public MapRecordingEngine {
public:
    int32_t CreateEffectIfVisible(int32_t effectId, uint16_t player, const CFixedVector& position,
                                  const CFixedVector& second, int16_t yaw, CEffect** out) override
    {
        yaws.push_back(yaw);
        return MapRecordingEngine::CreateEffectIfVisible(effectId, player, position, second, yaw, out);
    }
    std::vector<int16_t> yaws;
};

class LairEffects : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(12, 12);
        FillRect(0, 0, 11, 11, kClaimed, local);
        CreatureTypeData& type = DefineCreatureType(kLeSleeper);
        type.MaxHealth = 100;
        type.LairKind = kLeLairObject;
        DefineObjectType(kLeLairObject, kLeLairFlag).SoundBank = 7;
        DefineRoomType(kLeLairRoom, kRoomFloor);
        world->GameSeed = 4242;
        manager.Engine = &yawEngine;
    }
    void TearDown() override
    {
        manager.Engine = &engine;
        MapFixture::TearDown();
    }
    RoomDefinition& LairType() { return *world->GetRoomType(kLeLairRoom); }
    int32_t LairSamples() const
    {
        return int32_t(std::count_if(sound.played.begin(), sound.played.end(),
                                     [](const MapRecordingSound::Played& p) { return p.sample == kLeLairSample; }));
    }
    LairYawEngine yawEngine;
};

} // namespace lairEffectTest

using namespace lairEffectTest;

TEST_F(LairEffects, MakingALairShowsTheCreationEffectAtTheLairAndSoundsIt)
{
    LairType().EffectIds[kLeMadeSlot] = kLeMadeEffect;
    CCreature* sleeper = AddCreature(kLeSleeper, local, Centre(4), Centre(4));
    ASSERT_NE(sleeper, nullptr);
    yawEngine.effects.clear();
    yawEngine.yaws.clear();
    const int32_t samplesBefore = LairSamples();
    CObject* lair = nullptr;
    const CFixedVector at{Centre(5), Centre(6), 0};
    ASSERT_EQ(sleeper->MakeLair(at, &lair), 1);
    ASSERT_NE(lair, nullptr);
    EXPECT_EQ(sleeper->LairId, lair->TagId);
    ASSERT_EQ(yawEngine.effects.size(), 1u);
    EXPECT_EQ(yawEngine.effects[0].id, kLeMadeEffect);
    EXPECT_EQ(yawEngine.effects[0].player, local);
    EXPECT_EQ(yawEngine.effects[0].position.x, lair->Position.x);
    EXPECT_EQ(yawEngine.effects[0].position.y, lair->Position.y);
    ASSERT_EQ(yawEngine.yaws.size(), 1u);
    EXPECT_EQ(uint16_t(yawEngine.yaws[0]), lair->Angle);
    EXPECT_EQ(LairSamples(), samplesBefore + 2) << "the new object's, then the lair's";
}

TEST_F(LairEffects, ALairTypeWithoutEffectsShowsAndSoundsNothingAndDrawsTheSameAngle)
{
    // The effect is presentation: with it or without it the lair's angle,
    // a draw of the world's generator, comes out the same.
    uint16_t angles[2] = {};
    for (int32_t withEffect = 0; withEffect < 2; ++withEffect) {
        LairType().EffectIds[kLeMadeSlot] = withEffect ? kLeMadeEffect : 0;
        world->GameSeed = 4242;
        CCreature* sleeper = AddCreature(kLeSleeper, local, Centre(4), Centre(4));
        ASSERT_NE(sleeper, nullptr);
        yawEngine.effects.clear();
        yawEngine.yaws.clear();
        const int32_t samplesBefore = LairSamples();
        CObject* lair = nullptr;
        ASSERT_EQ(sleeper->MakeLair(CFixedVector{Centre(5), Centre(6), 0}, &lair), 1);
        angles[withEffect] = lair->Angle;
        EXPECT_EQ(yawEngine.effects.size(), withEffect ? 1u : 0u);
        EXPECT_EQ(LairSamples(), samplesBefore + 1 + withEffect);
    }
    EXPECT_EQ(angles[0], angles[1]);
}

TEST_F(LairEffects, DestroyingALairShowsTheDestroyedEffectWhereItStood)
{
    struct Case {
        const char* what;
        uint16_t effect;
        size_t shown;
    } const cases[] = {
        {"the type names a destroyed effect", kLeGoneEffect, 1},
        {"the type names none", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LairType().EffectIds[kLeGoneSlot] = c.effect;
        CCreature* sleeper = AddCreature(kLeSleeper, local, Centre(3), Centre(3));
        ASSERT_NE(sleeper, nullptr);
        CObject* lair = nullptr;
        ASSERT_EQ(sleeper->MakeLair(CFixedVector{Centre(7), Centre(8), 0}, &lair), 1);
        const CFixedVector where = lair->Position;
        const uint16_t angle = lair->Angle;
        yawEngine.effects.clear();
        yawEngine.yaws.clear();
        lair->DestroyLair();
        EXPECT_EQ(sleeper->LairId, 0);
        ASSERT_EQ(yawEngine.effects.size(), c.shown);
        if (c.shown) {
            EXPECT_EQ(yawEngine.effects[0].id, c.effect);
            EXPECT_EQ(yawEngine.effects[0].player, local);
            EXPECT_EQ(yawEngine.effects[0].position.x, where.x);
            EXPECT_EQ(yawEngine.effects[0].position.y, where.y);
            ASSERT_EQ(yawEngine.yaws.size(), 1u);
            EXPECT_EQ(uint16_t(yawEngine.yaws[0]), angle);
        }
    }
}
