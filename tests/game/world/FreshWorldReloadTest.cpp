// What the save-and-reload mode's fresh world shows: a game read from its
// saved game into a new world goes on exactly as the plain run, except for
// the state no saved game holds, which the driver carries over by name;
// the render infos' phase seed starts afresh at every game and every load.
#include <gtest/gtest.h>

#include "game/support/ScenarioDriver.h"
#include "game/things/RenderInfo.h"
#include "game/things/RenderInfoSeed.h"
#include "game/world/World.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

TEST(FreshWorldReload, TheCadenceReloadsEveryTurnAndThenEveryNth)
{
    ScenarioDriver::Options options;
    options.ReloadEveryTurnUntil = 5;
    options.ReloadEveryNAfter = 4;
    ScenarioDriver driver(std::move(options));
    for (uint32_t turn : {1u, 2u, 5u, 8u, 12u})
        EXPECT_TRUE(driver.ReloadsAfterTurn(turn)) << turn;
    for (uint32_t turn : {6u, 7u, 9u, 13u})
        EXPECT_FALSE(driver.ReloadsAfterTurn(turn)) << turn;
}

TEST(FreshWorldReload, ADriverOnADerivedWorldReloadsIntoOneOfItsMaker)
{
    struct Derived : CWorld {
        int32_t made = 0;   // which of the maker's worlds, 0 for the driver's first
    };
    int32_t made = 0;
    ScenarioDriver::Options options;
    options.World = std::make_unique<Derived>();
    options.MakeWorld = [&made]() -> std::unique_ptr<CWorld> {
        auto world = std::make_unique<Derived>();
        world->made = ++made;
        return world;
    };
    ScenarioDriver driver(std::move(options));
    ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
    ASSERT_TRUE(driver.Load(tools::kSampleLevelName));
    EXPECT_EQ(driver.SaveAndReload(), "");
    EXPECT_EQ(made, 1);
    const Derived* now = dynamic_cast<Derived*>(&driver.World());
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->made, 1) << "a fresh world, not the old one";
}

// The random start phase of an animation is drawn from a seed of its own,
// which starts from the same value at every game's start and every load:
// what ran before in the process changes nothing.
TEST(FreshWorldReload, TheRenderPhaseSeedStartsAfreshAtEveryGameAndEveryLoad)
{
    auto loadSample = [](uint32_t seedBefore, uint32_t* atAttach) {
        RenderInfoPhaseSeed = seedBefore;
        ScenarioDriver driver;
        EXPECT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
        EXPECT_TRUE(driver.Attach());
        *atAttach = RenderInfoPhaseSeed;
        driver.Manager().DetachWorld();
        EXPECT_TRUE(driver.Load(tools::kSampleLevelName));
        driver.Run(20);
        const uint32_t afterRun = RenderInfoPhaseSeed;
        // A load of the game's own save draws as the fresh game did.
        RenderInfoPhaseSeed = seedBefore + 1;
        EXPECT_EQ(driver.SaveAndReload(), "");
        return std::make_pair(afterRun, RenderInfoPhaseSeed);
    };
    uint32_t atFirstAttach = 0, atSecondAttach = 0;
    const auto first = loadSample(kRenderInfoPhaseSeedStart, &atFirstAttach);
    const auto second = loadSample(123456789u, &atSecondAttach);
    EXPECT_EQ(atFirstAttach, kRenderInfoPhaseSeedStart);
    EXPECT_EQ(atSecondAttach, kRenderInfoPhaseSeedStart);
    EXPECT_EQ(first, second);
}
