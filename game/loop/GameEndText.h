#pragma once
// The text shown when a network event ended the game: a text id of the
// main text table, 0 for none. The network turn source sets it just before
// it ends a game; the game component clears it when a game starts and, in a
// multiplayer game, shows its text for five seconds after the game.
#include <cstdint>

extern int32_t GameEndTextId;

// The two texts the network turn source chooses from.
inline constexpr int32_t kTextSessionLost = 2077;   // the session was lost
inline constexpr int32_t kTextHostSilent = 2113;    // the host went silent
