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

// The door rules for a cell owned by `owner` with shape byte `shape`; the
// same rules hold for entering a door cell and for leaving one.
inline bool MayPassNavigationDoor(const NavigationMover& mover, uint8_t shape, int32_t owner)
{
    const bool locked = (shape & kNavShapeLocked) != 0;
    if (mover.CheckingAllDoors) return owner == mover.Player && !locked;
    if (mover.IgnoringDoors) return true;
    return !(owner == mover.Player && locked);
}

// 0 when `mover` may not step from a cell with the first shape byte into a
// cell with the second; otherwise the second byte's class + 1 (1..4). Not
// symmetric: a search that runs from the goal back to the start passes the
// cells in the order the mover walks them. Inline: the route search asks it
// for every step it looks at, with its own copy of the mover (a copy the
// compiler need not read again after each store of the search).
inline int NavigationStepClass(const NavigationMover& mover, uint8_t from, uint8_t to)
{
    if (to & kNavShapeNeverPassable) return 0;
    const int32_t toOwner = to >> 4;
    const int32_t fromOwner = from >> 4;
    if (toOwner != 0) {
        if (toOwner != mover.Player && (to & kNavShapeOwnerOnly)) return 0;
        if (!MayPassNavigationDoor(mover, to, toOwner)) return 0;
    } else if (fromOwner != 0) {
        if (!MayPassNavigationDoor(mover, from, fromOwner)) return 0;
    } else {
        const int toClass = to & 3;
        const int fromClass = from & 3;
        if (toClass == 3 && fromClass != 3 && !mover.MayEnterClass3) return 0;
        if (toClass == 1 && fromClass != 1 && !mover.MayEnterClass1) return 0;
        if (((to ^ from) & kNavShapeLocked) && !mover.IgnoringLockedRegion) return 0;
    }
    return (to & 3) + 1;
}

// The same for the mover in g_NavigationMover.
inline int IsNavigationCellPassable(uint8_t from, uint8_t to)
{
    return NavigationStepClass(g_NavigationMover, from, to);
}
