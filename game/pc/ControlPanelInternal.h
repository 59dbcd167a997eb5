#pragma once
// What the control panel's three files share: the owner cast, the local
// player, the gadget sound rows' samples, and the hand and tool operations
// the panel asks of the pointer.
#include <cstdint>

class CCreature;
class CDefaultPlayerInterface;
class CPlayer;

namespace panel {

inline constexpr int32_t kRoomsPage = 1;
inline constexpr int32_t kSpellsPage = 2;
inline constexpr int32_t kWorkshopPage = 3;
inline constexpr int32_t kCreaturePage = 4;
inline constexpr int32_t kCreatureIconWindow = 5;
inline constexpr int32_t kCreatureFixedWindow = 6;
inline constexpr int32_t kFirstCountWindow = 7;
inline constexpr int32_t kLastCountWindow = 17;
inline constexpr int32_t kTabBarWindow = 18;
inline constexpr int32_t kCreatureStateGone = 193;    // counted apart: not on the page
inline constexpr int32_t kCountCategories = 28;

CDefaultPlayerInterface* Owner(void* owner);
// The interface's local player, or none.
CPlayer* LocalPlayer(CDefaultPlayerInterface& face);
// Whether the game manager's game is paused.
bool IsPaused(const CDefaultPlayerInterface& face);
// Plays a sample from the bank of a gadget sound row; nothing for a row
// outside the table or without a bank.
void PlayRowSample(int32_t row, int32_t sample);

} // namespace panel
