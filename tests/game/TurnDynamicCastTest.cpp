// No game turn reaches a dynamic_cast: lookups by tag go through the class
// bits (TagCast), which cost one compare where a dynamic_cast walks the
// type information on every call (and compares type names when the game is
// a shared library).
//
// The game's test program is linked with every call of the C++ runtime's
// __dynamic_cast routed through a counter (the linker's --wrap, see
// tests/CMakeLists.txt). Each level of the golden scenarios is played
// headless for thousands of turns (Duel1 to its heroes' attack and past its
// heart's fall; Sample2 with and without its invasion) and the counter must
// not move across any turn. A dynamic_cast that the compiler cannot resolve
// in the test itself moves it, so the count is not vacuous.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/creatures/Creature.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/ThingManager.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/Duel1Level.h"
#include "tools/Sample2Level.h"

namespace {
std::atomic<uint64_t> g_turnDynamicCasts{0};
} // namespace

// The runtime's own routine and its wrapper (the Itanium C++ ABI's
// signature). The wrapper counts and calls it.
extern "C" void* __real___dynamic_cast(const void* object, const void* fromType, const void* toType,
                                       std::ptrdiff_t hint);
extern "C" void* __wrap___dynamic_cast(const void* object, const void* fromType, const void* toType,
                                       std::ptrdiff_t hint)
{
    g_turnDynamicCasts.fetch_add(1, std::memory_order_relaxed);
    return __real___dynamic_cast(object, fromType, toType, hint);
}

namespace turndynamiccast {

using gametest::ScenarioDriver;

// UndefinedBehaviorSanitizer's type checks call the runtime's
// __dynamic_cast themselves, so under the sanitizers the counter counts
// them too: the counting runs in the plain configurations.
#ifdef DEEPS_SCENARIO_SANITIZED
constexpr bool kCountedCastsSeeTheSanitizers = true;
#else
constexpr bool kCountedCastsSeeTheSanitizers = false;
#endif

#ifdef DEEPS_SCENARIO_SANITIZED
constexpr int32_t kDuelTurns = 400;
constexpr int32_t kSampleTurns = 400;
#else
// Past the heroes' arrival at turn 7,200 and the heart's fall.
constexpr int32_t kDuelTurns = 8000;
constexpr int32_t kSampleTurns = 4000;
#endif

uint64_t Casts() { return g_turnDynamicCasts.load(std::memory_order_relaxed); }

// Plays the loaded level turn by turn; the first turn whose count moved,
// or -1.
int32_t FirstTurnWithCasts(ScenarioDriver& driver, int32_t turns, int32_t* creaturesSeen)
{
    *creaturesSeen = 0;
    for (int32_t turn = 0; turn < turns; ++turn) {
        const uint64_t before = Casts();
        driver.RunTurn();
        if (Casts() != before)
            return turn;
        *creaturesSeen = std::max(*creaturesSeen, driver.World().Things.GetCount(kThingCreature));
    }
    return -1;
}

// The counter counts: a cast the compiler cannot fold reaches the runtime.
struct CastProbe : CTag {};

TEST(TurnDynamicCast, TheCounterSeesACastAtRunTime)
{
    if (kCountedCastsSeeTheSanitizers)
        GTEST_SKIP() << "the sanitizers' own type checks call __dynamic_cast";
    CastProbe probe;
    CTag* volatile tagged = &probe;
    const uint64_t before = Casts();
    EXPECT_EQ(dynamic_cast<CCreature*>(tagged), nullptr);
    EXPECT_EQ(Casts(), before + 1);
}

TEST(TurnDynamicCast, NoTurnOfDuel1ReachesOne)
{
    if (kCountedCastsSeeTheSanitizers)
        GTEST_SKIP() << "the sanitizers' own type checks call __dynamic_cast";
    // As the golden scenario plays it: player 4 by preset 0 of a custom
    // game's slot, a multiplayer game.
    int32_t* kinds = GetSettings().Game.ComputerPlayerKinds;
    constexpr size_t kSlots = sizeof(CGameSettings::ComputerPlayerKinds) / sizeof(int32_t);
    std::array<int32_t, kSlots> saved{};
    std::copy(kinds, kinds + kSlots, saved.begin());
    kinds[tools::kDuel1East] = 0;
    ScenarioDriver::Options options;
    options.GameMode = 2;
    options.HashWorldLog = false;
    ScenarioDriver driver(std::move(options));
    const bool loaded = tools::MakeDuel1LevelFiles().WriteAll(driver.Environment().Folder()) &&
                        driver.Load(tools::kDuel1LevelName);
    int32_t creatures = 0;
    const int32_t first = loaded ? FirstTurnWithCasts(driver, kDuelTurns, &creatures) : -2;
    std::copy(saved.begin(), saved.end(), kinds);
    ASSERT_TRUE(loaded) << driver.Environment().ReadMessageLog();
    EXPECT_EQ(first, -1) << "a dynamic_cast was reached in turn " << first;
    EXPECT_GT(creatures, 8);
}

TEST(TurnDynamicCast, NoTurnOfSample2ReachesOne)
{
    if (kCountedCastsSeeTheSanitizers)
        GTEST_SKIP() << "the sanitizers' own type checks call __dynamic_cast";
    for (tools::Sample2Invasion invasion : {tools::Sample2Invasion::kWithout, tools::Sample2Invasion::kWith}) {
        ScenarioDriver::Options options;
        options.LocalPlayerNumber = tools::kSample2West;
        options.HashWorldLog = false;
        ScenarioDriver driver(std::move(options));
        ASSERT_TRUE(tools::MakeSample2LevelFiles(invasion).WriteAll(driver.Environment().Folder()) &&
                    driver.Load(tools::kSample2LevelName))
            << driver.Environment().ReadMessageLog();
        int32_t creatures = 0;
        const int32_t first = FirstTurnWithCasts(driver, kSampleTurns, &creatures);
        EXPECT_EQ(first, -1) << "a dynamic_cast was reached in turn " << first << " (invasion "
                             << (invasion == tools::Sample2Invasion::kWith) << ")";
        EXPECT_GT(creatures, 0);
    }
}

} // namespace turndynamiccast
