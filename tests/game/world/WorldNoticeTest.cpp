/*
 * Checks what the world tells the engine: how a tile and a rectangle are packed into 32-bit words,
 * which calls send a notice or an effect, and what the caller gets back when there is no engine.
 * The tests put a RecordingEngine into the driver's manager, call the world, and read the calls
 * back from the engine's messages, effects and destroyed members.
 */
#include "game/world/World.h"

#include <gtest/gtest.h>

#include "game/bridge/GameMessage.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/things/ActionPoint.h"

using gametest::RecordingEngine;
using gametest::ScenarioDriver;

TEST(WorldNotices, PackedWordsAreRowHighColumnLowAndInclusiveSizes)
{
    EXPECT_EQ(PackTileWord(3, 5), (5 << 16) | 3);
    EXPECT_EQ(PackTileWord(0xFFFF, 0x7FFF), int32_t(0x7FFFFFFF));
    // The arguments are left, top, right, bottom with both ends counted: the width is 4 - 2 + 1 =
    // 3 in the low half, the height 5 - 4 + 1 = 2 in the high half.
    EXPECT_EQ(PackSizeWord(2, 4, 4, 5), (2 << 16) | 3) << "a 3 x 2 area";
    EXPECT_EQ(PackSizeWord(7, 7, 7, 7), (1 << 16) | 1);
    // Rectangles a saved game's timed areas or a level's action points can
    // give: the sizes overflow 32 bits and keep their low 16 bits.
    EXPECT_EQ(PackSizeWord(-2147483647, 0, 1, 0), (1 << 16) | 1);
    // The height is 2147483647 + 2147483648 + 1 = 2^32, whose low 16 bits are 0, so only the width
    // of 1 remains.
    EXPECT_EQ(PackSizeWord(0, -2147483647 - 1, 0, 2147483647), int32_t(0x00000001));
    EXPECT_EQ(PackSizeWord(2147483647, 5, -2147483647 - 1, 4), 2) << "right before left, bottom above top";
}

TEST(WorldNotices, WithoutAnEngineEveryNoticeAnswersOne)
{
    ScenarioDriver driver;
    GameMessage message;
    message.Id = kMessageTileChanged;
    EXPECT_EQ(driver.World().SendEngineMessage(message), 1) << "no game manager yet";
    ASSERT_TRUE(driver.Attach());
    EXPECT_EQ(driver.World().SendEngineMessage(message), 1) << "a manager without an engine";
}

TEST(WorldNotices, TheEngineGetsEachNoticeAndItsAnswerComesBack)
{
    RecordingEngine engine;
    ScenarioDriver driver;
    driver.Manager().Engine = &engine;
    ASSERT_TRUE(driver.Attach());
    GameMessage message;
    message.Param1 = 1;
    message.Param2 = 2;
    message.Param3 = 3;
    message.Id = kMessageDoorOnTile;
    // The 7 is set nowhere in this test, so it can only be the engine's own answer; without an
    // engine the result would be 1.
    EXPECT_EQ(driver.World().SendEngineMessage(message), 7);
    ASSERT_EQ(engine.messages.size(), 1u);
    EXPECT_EQ(engine.messages[0].Param3, 3);
    EXPECT_EQ(driver.Manager().ForwardedMessageCount, 1);
}

TEST(WorldNotices, ClearingATimedAreaSendsItsRectangleEvenWhenNeverSet)
{
    RecordingEngine engine;
    ScenarioDriver driver;
    driver.Manager().Engine = &engine;
    ASSERT_TRUE(driver.Attach());
    CWorld& world = driver.World();
    // An area never set has key 0: clearing key 0 finds area 0.
    EXPECT_EQ(world.SetTimedArea(0, 0), 0);
    ASSERT_EQ(engine.messages.size(), 1u);
    EXPECT_EQ(engine.messages[0].Id, kMessageAreaChanged);
    EXPECT_EQ(engine.messages[0].Param1, 0);
    // The empty rectangle 0, 0, 0, 0 still covers one tile, because sizes are inclusive.
    EXPECT_EQ(engine.messages[0].Param2, (1 << 16) | 1);

    CActionPoint* point = nullptr;
    ASSERT_EQ(world.Things.CreateActionPoint(9, 2, 4, 4, 5, &point), 1);
    EXPECT_EQ(world.SetTimedArea(9, 30), 0);
    EXPECT_EQ(engine.messages.size(), 1u) << "setting an area sends nothing";
    EXPECT_EQ(world.SetTimedArea(9, 0), 0);
    ASSERT_EQ(engine.messages.size(), 2u);
    EXPECT_EQ(engine.messages[1].Param1, PackTileWord(2, 4));
    EXPECT_EQ(engine.messages[1].Param2, (2 << 16) | 3);
    EXPECT_EQ(engine.messages[1].Param3, 0);
}

TEST(WorldNotices, EffectsForwardToTheEngineAndAnswerZeroWithoutOne)
{
    ScenarioDriver driver;
    ASSERT_TRUE(driver.Attach());
    CWorld& world = driver.World();
    // A pointer that is not null, and is never followed, so that the null found afterwards proves
    // CreateEffect wrote to it.
    CEffect* effect = reinterpret_cast<CEffect*>(&world);
    EXPECT_EQ(world.CreateEffect(5, 1, CFixedVector{}, CFixedVector{}, 0, &effect), 0);
    EXPECT_EQ(effect, nullptr);
    RecordingEngine engine;
    driver.Manager().Engine = &engine;
    EXPECT_EQ(world.CreateEffectAt(6, 1, CFixedVector{1, 2, 3}, 0, nullptr), 1);
    EXPECT_EQ(world.CreateEffect(7, 1, CFixedVector{}, CFixedVector{}, 0, nullptr), 1);
    world.DestroyEffect(nullptr);
    EXPECT_EQ(engine.effects, (std::vector<int32_t>{6, 7}));
    EXPECT_EQ(engine.destroyed, 1);
    // The engine is declared after the driver here and is destroyed before it, so the manager must
    // let go of it first.
    driver.Manager().Engine = nullptr;
}
