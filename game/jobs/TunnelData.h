#pragma once
// The tunnel's fields in the state's job data (StateData byte offsets) and
// the table of its four headings. The first four words share their place
// with the area stroll's words, which the tunnel writes before it hands a
// creature to the stroll.
#include <cstdint>

inline constexpr int32_t kTunnelTileXAt = 20;         // int32, world units: centre of the next tile
inline constexpr int32_t kTunnelTileYAt = 24;
inline constexpr int32_t kTunnelDigFromXAt = 28;      // int32, world units: where that tile is dug from
inline constexpr int32_t kTunnelDigFromYAt = 32;
inline constexpr int32_t kTunnelArrivalStateAt = 36;  // int32, state id
inline constexpr int32_t kTunnelTargetColumnAt = 40;  // uint16, tiles
inline constexpr int32_t kTunnelTargetRowAt = 42;
inline constexpr int32_t kTunnelLeaveColumnAt = 44;   // uint16, tiles: where tracing ends
inline constexpr int32_t kTunnelLeaveRowAt = 46;
inline constexpr int32_t kTunnelTraceStartColumnAt = 48;  // uint16, tiles: where tracing began
inline constexpr int32_t kTunnelTraceStartRowAt = 50;
inline constexpr int32_t kTunnelTracingAt = 52;       // byte, 0 or 1
inline constexpr int32_t kTunnelHeadingAt = 53;       // byte, 0..3
inline constexpr int32_t kTunnelRouteOpenAt = 54;     // byte, 0 or 1
inline constexpr int32_t kTunnelLeftHandAt = 55;      // byte, 0 or 1

// Heading k as a (column, row) step: 0 north, 1 east, 2 south, 3 west.
// Turning right is k + 1, left k - 1 (modulo 4).
inline constexpr int32_t kTunnelHeadings[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
