#pragma once
// The level values that the work instances read: the work amounts by index,
// the gold of an indestructible seam, the experience of a work hit and the
// pet-dungeon score of a mined-out seam. All are read at the moment of use
// from the attached world's global values (0 without one).
//
// The work amounts are level variables given per second in the level data
// and stored per game turn. Each is applied to a tile's (or room's) health
// as it is stored: the level data gives digging, mining and room attacks as
// negative amounts and claiming, converting, reinforcing and repairing as
// positive ones.
//
// Index k of WorkAmounts -> level variable id:
//   1 claim neutral floor 4      2 convert enemy floor 5
//   4 mine a gold seam 7         5 dig a neutral tile 8
//   7 reinforce a wall 12        8 repair an own tile 13
//   9 attack an enemy room 14    10 destroy a room tile 15
//   11 attack a neutral room 136 12 repair an own room 16
//   13 dig an own tile 9         14 dig an enemy tile 10
// Indexes 0, 3, 6 and 15 name no value and read 0. Index 14's variable is
// the one the world zeroes for skirmish and multiplayer games with
// impenetrable walls.
#include <cstdint>

#include "game/world/GlobalVariables.h"

namespace work {

inline constexpr int32_t kWorkAmountCount = 16;
inline constexpr int32_t kWorkAmountVariable[kWorkAmountCount] = {0, 4, 5, 0, 7, 8, 0, 12, 13, 14, 15, 136, 16, 9, 10, 0};
// Gold per hit on an indestructible seam (32-bit).
inline constexpr int32_t kVariableIndestructibleSeamGold = 20;
// Level score of a seam mined out in a pet-dungeon game (signed 32-bit).
inline constexpr int32_t kVariablePetDungeonMiningScore = 230;
// Experience points of one work hit (16-bit).
inline constexpr int32_t kVariableWorkExperience = 179;

// WorkAmounts entry k, per turn; 0 for an index outside 0..15.
inline int32_t GetWorkAmount(int32_t k)
{
    const GlobalVariables* globals = GetGlobalVariables();
    if (!globals || k < 0 || k >= kWorkAmountCount || kWorkAmountVariable[k] == 0)
        return 0;
    return globals->GetI32(kWorkAmountVariable[k]);
}

inline int32_t GetIndestructibleSeamGold()
{
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? globals->GetI32(kVariableIndestructibleSeamGold) : 0;
}

inline int32_t GetPetDungeonMiningScore()
{
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? globals->GetI32(kVariablePetDungeonMiningScore) : 0;
}

inline int32_t GetWorkExperience()
{
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? int32_t(globals->GetU16(kVariableWorkExperience)) : 0;
}

} // namespace work
