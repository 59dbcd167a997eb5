#pragma once
// The world's own level mechanisms: timed areas that the level script
// places on the map, tremors that shake the ground around a point, and the
// one pending world event that the interface shows for a while.
#include <cstdint>

inline constexpr int32_t kTimedAreaCount = 4;
inline constexpr int32_t kTremorCount = 8;
inline constexpr uint16_t kTremorMaxRadius = 20480;   // world units (5 tiles)
inline constexpr uint8_t kNoPendingWorldEvent = 255;

// A rectangle of tile coordinates, both corners inclusive.
struct TimedAreaRect {
    int32_t X0 = 0;
    int32_t Y0 = 0;
    int32_t X1 = 0;
    int32_t Y1 = 0;
};

// The pending world event: shown by the interface until it expires by the
// real-time clock (a duration of 0 never expires) or is cleared.
struct PendingWorldEvent {
    uint8_t Kind = kNoPendingWorldEvent;  // 255 = none
    uint8_t Value = 0;
    uint32_t Duration = 0;                // seconds
    uint32_t StartTime = 0;               // real milliseconds (GetTimerMilliseconds)
};

// A tremor shaking the ground around a point.
struct CTremor {
    int32_t WorldX = 0;         // world units
    int32_t WorldY = 0;
    uint32_t StartedAt = 0;     // game turn
    uint16_t Duration = 0;      // turns
    uint16_t Radius = 0;        // world units, at most 20480; 0 = free slot
    uint32_t SoundHandle = 0;
};
