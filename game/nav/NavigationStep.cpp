/*
 * Walks a straight segment across the tile grid, one tile boundary at a time, and stops before the
 * first crossing that the mover's cell test refuses. The creature form passes its position and the
 * tile shape reader to the general form. The caller must fill g_NavigationMover beforehand, since
 * both forms depend on it.
 */
#include "game/nav/NavigationStep.h"

#include <algorithm>
#include <cstdlib>

#include "game/creatures/Creature.h"
#include "game/nav/CreatureNavigation.h"
#include "game/nav/NavigationMover.h"
#include "game/world/Map.h"

namespace {

constexpr int64_t kTile = 4096;

int64_t Sign(int64_t v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// The tile of a coordinate (rounding down, also below 0).
int64_t CellOf(int64_t v)
{
    // Plain division would put -1 in tile 0; this gives -1 for both -1 and -4096, and -2 for
    // -4097.
    return v >= 0 ? v / kTile : -((-v + kTile - 1) / kTile);
}

} // namespace

int32_t ResolveNavigationStep(int32_t startX, int32_t startY, int32_t targetX, int32_t targetY, int32_t* outX,
                              int32_t* outY, int32_t flags, NavigationShapeReader shapes)
{
    // A copy, so the flags end with this step; they can set fields but not clear them.
    NavigationMover mover = g_NavigationMover;
    if (flags & kMoveIgnoringDoors)
        mover.IgnoringDoors = 1;
    if (flags & kMoveIgnoringLockedRegion)
        mover.IgnoringLockedRegion = 1;
    if (flags & kMoveCheckingAllDoors)
        mover.CheckingAllDoors = 1;

    const int64_t sx = startX, sy = startY;
    const int64_t dx = int64_t(targetX) - sx, dy = int64_t(targetY) - sy;
    const int64_t stepX = Sign(dx), stepY = Sign(dy);
    int64_t cx = CellOf(sx), cy = CellOf(sy);
    // The boundary each axis crosses next: the next tile's first unit going
    // up, the current tile's first unit going down.
    int64_t bx = stepX > 0 ? (cx + 1) * kTile : cx * kTile;
    int64_t by = stepY > 0 ? (cy + 1) * kTile : cy * kTile;
    const auto shapeAt = [&](int64_t column, int64_t row) -> uint8_t {
        if (column < INT32_MIN || column > INT32_MAX || row < INT32_MIN || row > INT32_MAX)
            return kNavShapeNeverPassable;
        // With no reader every crossing is refused, yet a segment within one tile still succeeds.
        return shapes ? shapes(int32_t(column), int32_t(row)) : kNavShapeNeverPassable;
    };
    for (;;) {
        // Going down, a target equal to bx still lies in the current tile, hence the strict test.
        const bool crossX = stepX > 0 ? targetX >= bx : (stepX < 0 && targetX < bx);
        const bool crossY = stepY > 0 ? targetY >= by : (stepY < 0 && targetY < by);
        if (!crossX && !crossY) {
            *outX = targetX;
            *outY = targetY;
            return 1;
        }
        bool xFirst = crossX;
        // Compares how far along the segment each crossing lies, cross-multiplied to avoid
        // division.
        if (crossX && crossY)
            xFirst = std::llabs(bx - sx) * std::llabs(dy) <= std::llabs(by - sy) * std::llabs(dx);
        const int64_t nx = xFirst ? cx + stepX : cx;
        const int64_t ny = xFirst ? cy : cy + stepY;
        if (NavigationStepClass(mover, shapeAt(cx, cy), shapeAt(nx, ny)) == 0) {
            // The segment's last point inside the current cell.
            int64_t px = 0, py = 0;
            if (xFirst) {
                px = stepX > 0 ? bx - 1 : bx;
                py = sy + dy * (px - sx) / dx;
            } else {
                py = stepY > 0 ? by - 1 : by;
                px = sx + dx * (py - sy) / dy;
            }
            // From (4095, 0) to (4096, 10000), refused at x = 4096 in row 2, the formula gives y =
            // 0; the clamp raises it to 8192, inside the current cell.
            px = std::clamp(px, cx * kTile, cx * kTile + kTile - 1);
            py = std::clamp(py, cy * kTile, cy * kTile + kTile - 1);
            *outX = int32_t(px);
            *outY = int32_t(py);
            return 0;
        }
        cx = nx;
        cy = ny;
        if (xFirst)
            bx += stepX * kTile;
        else
            by += stepY * kTile;
    }
}

int32_t ResolveNavigationStep(int32_t targetX, int32_t targetY, const CCreature& creature, int32_t* outX,
                              int32_t* outY, int32_t flags)
{
    return ResolveNavigationStep(creature.Position.x, creature.Position.y, targetX, targetY, outX, outY, flags,
                                 &GetNavigationTileShape);
}
