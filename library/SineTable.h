#pragma once
// The sine table of the game logic: 2560 signed 32-bit entries, entry i the
// sine of i x 2 pi / 2048 (angles of 2048 units a full turn) times 65536,
// truncated toward zero. It begins 0, 201, 402, 603 and holds 65536 at 512.
//
// The 512 entries past a full turn let the cosine be read from the same
// table: sin a is entry a and cos a is entry a + 512, for a from 0 to 2047.
// The table is a committed constant, never computed at run time, so every
// machine and compiler reads the same values.
#include <cstdint>

inline constexpr int32_t kSineTableSize = 2560;
inline constexpr int32_t kSineOne = 65536;   // sin 512 and cos 0

extern const int32_t kSineTable[kSineTableSize];

// The sine and cosine of an angle in 2048 units a turn; only the angle's low
// 11 bits are used, so any angle is in range.
inline int32_t SineOf(int32_t angle)
{
    return kSineTable[angle & 2047];
}
inline int32_t CosineOf(int32_t angle)
{
    return kSineTable[(angle & 2047) + 512];
}
