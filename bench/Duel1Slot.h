#pragma once
// Player 4 of Duel1 plays by preset 0 of a custom game's slot; the slot is a
// setting of the whole program, set for a benchmark's run and restored
// afterwards.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "bench/SampleLevelBench.h"
#include "game/support/ScenarioDriver.h"
#include "library/Settings.h"
#include "tools/Duel1Level.h"

namespace samplebench {

class Duel1Slot {
public:
    Duel1Slot()
    {
        int32_t* kinds = GetSettings().Game.ComputerPlayerKinds;
        std::copy(kinds, kinds + kSlots, m_saved);
        kinds[tools::kDuel1East] = 0;
    }
    ~Duel1Slot() { std::copy(m_saved, m_saved + kSlots, GetSettings().Game.ComputerPlayerKinds); }
    Duel1Slot(const Duel1Slot&) = delete;
    Duel1Slot& operator=(const Duel1Slot&) = delete;

private:
    static constexpr size_t kSlots = sizeof(CGameSettings::ComputerPlayerKinds) / sizeof(int32_t);
    int32_t m_saved[kSlots] = {};
};

// Duel1 loaded as a game (mode 2) for its two computer players and the
// heroes, with player 4's slot set for as long as it lives; the world log is
// not hashed. Loaded() says whether the level's files were written and read.
class Duel1Game {
public:
    Duel1Game() : m_driver(Options())
    {
        m_loaded = tools::MakeDuel1LevelFiles().WriteAll(m_driver.Environment().Folder()) &&
                   m_driver.Load(tools::kDuel1LevelName);
    }
    bool Loaded() const { return m_loaded; }
    gametest::ScenarioDriver& Driver() { return m_driver; }

private:
    static gametest::ScenarioDriver::Options Options()
    {
        gametest::ScenarioDriver::Options options = QuietOptions();
        options.GameMode = 2;
        return options;
    }

    Duel1Slot m_slot; // before the driver: the slot is set when the level loads
    gametest::ScenarioDriver m_driver;
    bool m_loaded = false;
};

} // namespace samplebench
