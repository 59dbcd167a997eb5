#include "game/world/GlobalVariables.h"

namespace {
GlobalVariables* g_globalVariables = nullptr;
} // namespace

void GlobalVariables::Reset()
{
    *this = GlobalVariables{};
    for (auto& row : LevelPercentages)
        for (int16_t& entry : row)
            entry = 100;
    for (uint16_t& entry : ModifierPercentages)
        entry = 100;
}

GlobalVariables* GetGlobalVariables()
{
    return g_globalVariables;
}

void SetGlobalVariables(GlobalVariables* values)
{
    g_globalVariables = values;
}
