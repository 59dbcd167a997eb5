#pragma once
// Route and path questions over the navigation map: the caller's path record
// and the search entry point. Positions are in 1/256 tile (world units
// shifted right by 4); path lengths in the same unit.
#include <cstdint>

inline constexpr int kNavPathMaxPoints = 256;

struct NavPathPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// The caller's path record.
struct NavigationPath {
    int32_t StartX = 0;
    int32_t StartY = 0;
    int32_t GoalX = 0;
    int32_t GoalY = 0;
    int32_t Count = 0;  // number of points, 0 = no path; the last is the goal
    NavPathPoint Points[kNavPathMaxPoints];
};

// One gate of a gate route: the edge the mover passes, narrowed to a usable
// width. Ends and crossing in 1/256 tile.
struct RouteGate {
    int32_t FirstX = 0;
    int32_t FirstY = 0;
    int32_t SecondX = 0;
    int32_t SecondY = 0;
    int32_t CrossingX = 0;  // where the path line crosses the gate (set while narrowing)
    int32_t CrossingY = 0;
    int32_t Side = 0;       // 0: measured from the first end, 1: from the second
};

inline constexpr int kNavMaxGates = 256;

struct GateRoute {
    int32_t StartX = 0;
    int32_t StartY = 0;
    int32_t GoalX = 0;
    int32_t GoalY = 0;
    RouteGate Gates[kNavMaxGates];
    int32_t Count = 0;
};

// The route-mode argument of FindNavigationPath: the taut path along the
// route. Any other mode is a fraction 0..16383 (16384 = 1, clamped) at which
// to cross each gate; the pilot and the computer player pass 8192.
inline constexpr int32_t kNavRouteMode = -2;

// Fills the record with a path from (sx, sy) to (gx, gy) for the mover in
// g_NavigationMover, over the navigation map that is open (the last one
// opened). 1 when the record holds points, else 0 (also with no map open).
int FindNavigationPath(NavigationPath& path, int32_t sx, int32_t sy, int32_t gx, int32_t gy, int32_t mode);
// 1 when FindNavigationPath in route mode would fill the record with points
// for the same positions and mover, without making the path.
int IsNavigationRouteAvailable(int32_t sx, int32_t sy, int32_t gx, int32_t gy);
