// A creature's turn records whether the engine shows it: presentation that
// no rule reads, asked only while no sound of its own plays.
#include <gtest/gtest.h>

#include "engine/EngineInterface.h"
#include "game/support/WorldDoubles.h"
#include "game/things/ThingTestSupport.h"
#include "game/world/World.h"

using namespace thingtest;

namespace {

class CreatureInView : public ThingWorld {};

// Answers the sphere test as told and counts the questions.
class InViewEngine : public CEngineInterface {
public:
    int32_t IsSphereVisible(const CFixedVector& position, int32_t radius) override
    {
        ++asked;
        lastPosition = position;
        lastRadius = radius;
        return visible;
    }
    int32_t visible = 1;
    int32_t asked = 0;
    int32_t lastRadius = -1;
    CFixedVector lastPosition;
};

} // namespace

TEST_F(CreatureInView, TheEngineDecidesWhileNoSoundOfItsOwnPlays)
{
    InViewEngine engine;
    driver->Manager().Engine = &engine;
    CCreature* creature = Creature(local, Centre(5), Centre(5));
    ASSERT_NE(creature, nullptr);
    EXPECT_EQ(creature->Process(), 1);
    EXPECT_EQ(creature->InView, 1);
    EXPECT_GE(engine.asked, 1);
    EXPECT_EQ(engine.lastRadius, 0) << "the creature's point";
    EXPECT_EQ(engine.lastPosition.x, creature->Position.x);
    EXPECT_EQ(engine.lastPosition.y, creature->Position.y);
    engine.visible = 0;
    EXPECT_EQ(creature->Process(), 1);
    EXPECT_EQ(creature->InView, 0);
    // A sound of its own: the engine is not asked and the creature counts
    // as out of view.
    engine.visible = 1;
    creature->SoundHandle = 7;
    const int32_t asked = engine.asked;
    EXPECT_EQ(creature->Process(), 1);
    EXPECT_EQ(creature->InView, 0);
    EXPECT_EQ(engine.asked, asked);
    // Headless: no engine, never in view.
    creature->SoundHandle = 0;
    driver->Manager().Engine = nullptr;
    EXPECT_EQ(creature->Process(), 1);
    EXPECT_EQ(creature->InView, 0);
}
