// Long games stay healthy: the levels Duel1, Duel2 and Sample2 run 100,000
// turns headless, with no command from outside, and the count of each thing
// kind stays bounded all the way: eggs hatch or die, chickens are eaten or
// die, and tags stay free for new objects, shots, dead bodies and effects.
// (A game whose eggs piled up ran out of free tags near turn 28,000 on
// Duel1.) The games go on after a heart falls, as a level left running
// does. The largest counts of eggs and chickens and the fewest free tags
// are printed, and each heart that fell: the turn, and the player that
// destroyed it. Duel2, whose computer players meet no heroes, comes to a
// result within the run: one of them destroys the other's heart.
//
// The runs are long (about 20 s for Duel1, 20 s for Duel2 and 15 s for
// Sample2 in a plain build on an idle core, 70 s and 60 s for Duel1 and
// Sample2 with seven test processes on a busy machine), so they run in the
// plain build only; under the sanitizers they are skipped.
// DEEPS_LONG_GAME_TURNS sets another length (a quick look by hand).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/Duel1Level.h"
#include "tools/Duel2Level.h"
#include "tools/Sample2Level.h"

using gametest::ScenarioDriver;

namespace longgame {

constexpr int32_t kTurns = 100000;
constexpr int32_t kEgg = 47;
constexpr int32_t kChicken = 9;
// Bounds no healthy game comes near: a coop lays an egg every few seconds
// and each hatches within seconds; the chickens of a hatchery are eaten.
constexpr int32_t kMostEggs = 100;
constexpr int32_t kMostChickens = 400;
// Tags that stay free at every turn: room for a battle's shots and bodies.
constexpr int32_t kFewestFreeTags = 1000;
// Counted every tenth turn (and at the last): an egg lives at least 16
// turns, and the count walks the whole tag table.
constexpr int32_t kEvery = 10;

struct Counts {
    std::array<int32_t, kThingKindCount> mostOfKind{};
    int32_t mostEggs = 0;
    int32_t mostChickens = 0;
    int32_t fewestFreeTags = kTagIdCount;
    uint32_t fewestFreeTagsTurn = 0;
    int32_t turns = 0;
    // Players 3 and 4: the turn their heart was gone (0: never; to the
    // tenth turn) and the number of the player that destroyed it (-1: none
    // named).
    uint32_t heartLostTurn[2] = {};
    int32_t heartKilledBy[2] = {};
};

int32_t Turns()
{
    const char* text = std::getenv("DEEPS_LONG_GAME_TURNS");
    const int32_t turns = text ? std::atoi(text) : 0;
    return turns > 0 ? turns : kTurns;
}

void Count(CWorld& world, Counts& counts)
{
    int32_t used = 0;
    for (int32_t kind = 0; kind < kThingKindCount; ++kind) {
        int32_t n = 0;
        int32_t eggs = 0, chickens = 0;
        WalkTagList<CThing>(world.Things.ThingsList[kind], &CThing::TypeNode, [&](CThing* thing) {
            ++n;
            if (kind == kThingObject) {
                const int32_t type = static_cast<CObject*>(thing)->TypeId;
                eggs += type == kEgg ? 1 : 0;
                chickens += type == kChicken ? 1 : 0;
            }
        });
        counts.mostOfKind[size_t(kind)] = std::max(counts.mostOfKind[size_t(kind)], n);
        if (kind == kThingObject) {
            counts.mostEggs = std::max(counts.mostEggs, eggs);
            counts.mostChickens = std::max(counts.mostChickens, chickens);
        }
    }
    for (uint32_t tag = 1; tag <= kLastTagId; ++tag)
        used += ThingTagTable[tag] != nullptr ? 1 : 0;
    const int32_t free = kTagIdCount - used;
    if (free < counts.fewestFreeTags) {
        counts.fewestFreeTags = free;
        counts.fewestFreeTagsTurn = world.GetGameTurn();
    }
}

// Player 4 of Duel1 plays by preset 0 of a custom game's slot (as in its
// golden scenario), Duel2's by its own preset; the slot is a setting of
// the whole program. A preset below 0 leaves the slots as they are.
class ComputerSlots {
public:
    explicit ComputerSlots(int32_t eastPreset)
    {
        int32_t* kinds = GetSettings().Game.ComputerPlayerKinds;
        std::copy(kinds, kinds + kSlots, m_saved.begin());
        if (eastPreset >= 0)
            kinds[tools::kDuel1East] = eastPreset;
    }
    ~ComputerSlots() { std::copy(m_saved.begin(), m_saved.end(), GetSettings().Game.ComputerPlayerKinds); }

private:
    static constexpr size_t kSlots = sizeof(CGameSettings::ComputerPlayerKinds) / sizeof(int32_t);
    std::array<int32_t, kSlots> m_saved{};
};

// The Umbrex players' hearts (players 3 and 4): the first turn each had no
// heart object left, and the player its owner names as its destroyer.
void NoteFallenHearts(CWorld& world, Counts& counts)
{
    for (int32_t number = 3; number <= 4; ++number) {
        CPlayer* player = world.Players.GetPlayerByNumber(number);
        const size_t i = size_t(number - 3);
        if (!player || counts.heartLostTurn[i] != 0)
            continue;
        bool heart = false;
        WalkTagList<CThing>(player->ThingsOwnedList[kThingObject], &CThing::PlayerNode, [&](CThing* thing) {
            heart = heart || static_cast<CObject*>(thing)->TypeId == objecttype::kHeart;
        });
        if (!heart) {
            counts.heartLostTurn[i] = world.GetGameTurn();
            const CPlayer* killer = world.GetPlayer(player->KilledByPlayerId);
            counts.heartKilledBy[i] = killer ? killer->Number : -1;
        }
    }
}

Counts RunLevel(const char* name, const fixtures::LevelFileSet& files, int32_t eastPreset)
{
    ComputerSlots slots(eastPreset);
    ScenarioDriver::Options options;
    options.GameMode = 2;
    options.HashWorldLog = false;
    ScenarioDriver driver(std::move(options));
    Counts counts;
    if (!files.WriteAll(driver.Environment().Folder()) || !driver.Load(name)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return counts;
    }
    const int32_t turns = Turns();
    const auto start = std::chrono::steady_clock::now();
    for (int32_t turn = 1; turn <= turns; ++turn) {
        driver.RunTurn();
        if (turn % kEvery == 0 || turn == turns) {
            Count(driver.World(), counts);
            NoteFallenHearts(driver.World(), counts);
        }
        counts.turns = turn;
        if (counts.fewestFreeTags < kFewestFreeTags || counts.mostEggs > kMostEggs)
            break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %d turns in %.1f s; most eggs %d, most chickens %d, fewest free tags %d (turn %u); most of "
                "each kind:",
                name, counts.turns, seconds, counts.mostEggs, counts.mostChickens, counts.fewestFreeTags,
                counts.fewestFreeTagsTurn);
    for (int32_t n : counts.mostOfKind)
        std::printf(" %d", n);
    for (size_t i = 0; i < 2; ++i)
        if (counts.heartLostTurn[i] != 0)
            std::printf("; player %zu's heart fell by turn %u, destroyed by player %d", i + 3,
                        counts.heartLostTurn[i], counts.heartKilledBy[i]);
    std::printf("\n");
    return counts;
}

void ExpectBounded(const Counts& counts)
{
    EXPECT_EQ(counts.turns, Turns());
    EXPECT_LE(counts.mostEggs, kMostEggs);
    EXPECT_LE(counts.mostChickens, kMostChickens);
    EXPECT_GE(counts.fewestFreeTags, kFewestFreeTags);
}

} // namespace longgame

class LongGameTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LongGameTest, ThingCountsStayBoundedFor100000Turns)
{
#ifdef DEEPS_SCENARIO_SANITIZED
    GTEST_SKIP() << "a run of 100,000 turns belongs to the plain build";
#else
    const std::string level = GetParam();
    longgame::Counts counts;
    if (level == tools::kDuel1LevelName)
        counts = longgame::RunLevel(tools::kDuel1LevelName, tools::MakeDuel1LevelFiles(), 0);
    else if (level == tools::kDuel2LevelName) {
        counts = longgame::RunLevel(tools::kDuel2LevelName, tools::MakeDuel2LevelFiles(), tools::kDuel2EastPreset);
        // Duel2 has no heroes: its game ends when one computer player
        // destroys the other's heart, and within the whole run one does.
        if (longgame::Turns() != longgame::kTurns)
            return;
        const bool westFell = counts.heartLostTurn[0] != 0;
        EXPECT_NE(westFell, counts.heartLostTurn[1] != 0) << "one heart, and only one, falls";
        EXPECT_EQ(counts.heartKilledBy[westFell ? 0 : 1], westFell ? tools::kDuel1East : tools::kDuel1West)
            << "the other player destroys it";
    }
    else
        counts = longgame::RunLevel(tools::kSample2LevelName, tools::MakeSample2LevelFiles(), -1);
    longgame::ExpectBounded(counts);
#endif
}

INSTANTIATE_TEST_SUITE_P(Levels, LongGameTest,
                         ::testing::Values(tools::kDuel1LevelName, tools::kDuel2LevelName, tools::kSample2LevelName),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
