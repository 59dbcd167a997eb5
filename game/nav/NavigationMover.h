#pragma once
// Who is moving: the permissions that every route query and every pilot step
// applies to each step from one navigation cell into the next.
//
// Shape byte of a cell (one per tile; every triangle covering the tile
// carries it):
//   bits 0-1  terrain class 0..3; entering class 1 or 3 needs an ability,
//             and the route search weighs a step into class c by 4^c
//   bit 2     unowned cell: locked-region flag (crossing between cells that
//             differ in it needs a permission); owned cell: locked
//   bit 3     never passable
//   bit 1     owned cell: only the owner may pass (it still counts in the
//             class of bits 0-1)
//   bits 4-7  owning player's number 1..7, 0 = no owner (a door cell)
#include <cstdint>

struct NavigationMover {
    int32_t Player = 0;               // the mover's player number, 1..7 (0: none)
    int32_t IgnoringDoors = 0;        // 0/1
    int32_t IgnoringLockedRegion = 0; // 0/1
    int32_t MayEnterClass3 = 0;       // 0/1
    int32_t CheckingAllDoors = 0;     // 0/1
    int32_t MayEnterClass1 = 0;       // 0/1

    bool operator==(const NavigationMover&) const = default;
};

// The one mover record. It is set immediately before each query and read by
// the cell test; between queries it holds the last mover. Not re-entrant.
extern NavigationMover g_NavigationMover;

inline constexpr uint8_t kNavShapeLocked = 0x04;
inline constexpr uint8_t kNavShapeNeverPassable = 0x08;
inline constexpr uint8_t kNavShapeOwnerOnly = 0x02;

// 0 when the mover in g_NavigationMover may not step from a cell with the
// first shape byte into a cell with the second; otherwise the second byte's
// class + 1 (1..4). Not symmetric: a search that runs from the goal back to
// the start passes the cells in the order the mover walks them.
int IsNavigationCellPassable(uint8_t from, uint8_t to);
