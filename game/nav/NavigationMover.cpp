#include "game/nav/NavigationMover.h"

NavigationMover g_NavigationMover;

namespace {

// The door rules for a cell owned by `owner` with shape byte `shape`; the
// same rules hold for entering a door cell and for leaving one.
bool MayPassDoor(const NavigationMover& mover, uint8_t shape, int32_t owner)
{
    const bool locked = (shape & kNavShapeLocked) != 0;
    if (mover.CheckingAllDoors) return owner == mover.Player && !locked;
    if (mover.IgnoringDoors) return true;
    return !(owner == mover.Player && locked);
}

} // namespace

int IsNavigationCellPassable(uint8_t from, uint8_t to)
{
    const NavigationMover& mover = g_NavigationMover;
    if (to & kNavShapeNeverPassable) return 0;
    const int32_t toOwner = to >> 4;
    const int32_t fromOwner = from >> 4;
    if (toOwner != 0) {
        if (toOwner != mover.Player && (to & kNavShapeOwnerOnly)) return 0;
        if (!MayPassDoor(mover, to, toOwner)) return 0;
    } else if (fromOwner != 0) {
        if (!MayPassDoor(mover, from, fromOwner)) return 0;
    } else {
        const int toClass = to & 3;
        const int fromClass = from & 3;
        if (toClass == 3 && fromClass != 3 && !mover.MayEnterClass3) return 0;
        if (toClass == 1 && fromClass != 1 && !mover.MayEnterClass1) return 0;
        if (((to ^ from) & kNavShapeLocked) && !mover.IgnoringLockedRegion) return 0;
    }
    return (to & 3) + 1;
}
