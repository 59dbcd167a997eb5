#pragma once
// GameMessage: the one-way notice from the game to the engine interface:
// three 32-bit parameters and a message id (world messages below 138, engine
// messages 1 to 22). It is built on the sender's stack for each notice and
// not kept after the call.
#include <cstdint>

struct GameMessage {
    int32_t Param1 = 0;
    int32_t Param2 = 0;
    int32_t Param3 = 0;
    int32_t Id = 0;
};

// Notice ids that the world core sends.
inline constexpr int32_t kMessageMapOpened = 1;        // width, height, 0
inline constexpr int32_t kMessageMapClosed = 2;        // 0, 0, 0
inline constexpr int32_t kMessageTileChanged = 3;      // tile word, 1 (0: only a damage stage), 0
inline constexpr int32_t kMessageTileLighting = 4;     // tile word, 1, 0
inline constexpr int32_t kMessageAreaChanged = 6;      // top-left tile word, size word, 0
inline constexpr int32_t kMessageLevelStart = 7;       // 1 level file, 0 saved game; 0, 0
inline constexpr int32_t kMessageResetTileCell = 14;   // column, row, 0
inline constexpr int32_t kMessageDoorOnTile = 17;      // tile word, 1, owner tag

// A tile position word: (row << 16) | column, each an unsigned 16-bit tile
// coordinate.
inline int32_t PackTileWord(int32_t column, int32_t row)
{
    return int32_t((uint32_t(uint16_t(row)) << 16) | uint16_t(column));
}
// A rectangle's size word, both bounds inclusive:
// ((bottom - top + 1) << 16) | (right - left + 1). Only the low 16 bits of
// each size are kept, so the sizes are taken modulo 2^32: a saved game's or
// a level's rectangle may span more than a 32-bit size holds.
inline int32_t PackSizeWord(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return PackTileWord(int32_t(uint32_t(right) - uint32_t(left) + 1u),
                        int32_t(uint32_t(bottom) - uint32_t(top) + 1u));
}
