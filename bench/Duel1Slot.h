#pragma once
// Player 4 of Duel1 plays by preset 0 of a custom game's slot; the slot is a
// setting of the whole program, set for a benchmark's run and restored
// afterwards.
#include <algorithm>
#include <cstddef>
#include <cstdint>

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

} // namespace samplebench
