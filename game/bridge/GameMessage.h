#pragma once
// GameMessage, its ids and the tile and size words live with the engine's
// shared interfaces.
#include "engine/EngineInterface.h"

// The further engine message ids (parameters P1, P2, P3).
inline constexpr int32_t kMessageWaterDisturbance = 8;        // world x, world y, height
inline constexpr int32_t kMessageCameraBump = 9;              // -, -, player
inline constexpr int32_t kMessageShake = 10;                  // frames, -, player
inline constexpr int32_t kMessageFirstPersonView = 11;        // thing, player, -
inline constexpr int32_t kMessageFirstPersonViewSilent = 12;  // thing, player, -
inline constexpr int32_t kMessageReveal = 13;                 // world x, world y, duration | radius << 16
inline constexpr int32_t kMessageScreenTint = 15;             // tint, milliseconds, player
inline constexpr int32_t kMessageRecolourTileLights = 16;     // column, row, -
inline constexpr int32_t kMessageScreenTintPair = 18;         // player, tint, second tint
inline constexpr int32_t kMessageRemoveTileLight = 19;        // column, row, -
inline constexpr int32_t kMessageAmbient = 20;                // value, value, id
inline constexpr int32_t kMessageTint14 = 21;                 // player, -, -
inline constexpr int32_t kMessageTint = 22;                   // player, tint, -
