// One straight step over the tile shapes: how far the mover's cells let it
// go, over a small grid of shape bytes.
#include "game/nav/NavigationStep.h"

#include <gtest/gtest.h>

#include "game/nav/CreatureNavigation.h"
#include "game/nav/NavigationMover.h"

namespace {

// 6 x 4 tiles: floor (0) with a wall (8) at (3, 1), water (class 3) at
// (1, 3), a door of player 2 that only its owner passes at (4, 2).
constexpr int32_t kStepGridWidth = 6;
constexpr int32_t kStepGridHeight = 4;
// Indexed by row first, so the wall at (3, 1) is g_stepGrid[1][3]. The 0x22 at (4, 2) is owner 2
// in the high four bits with the owner-only bit set.
uint8_t g_stepGrid[kStepGridHeight][kStepGridWidth] = {
    {0, 0, 0, 0, 0, 0},
    {0, 0, 0, 8, 0, 0},
    {0, 0, 0, 0, 0x22, 0},
    {0, 3, 0, 0, 0, 0},
};

// The shape lookup handed to ResolveNavigationStep. Coordinates outside the grid answer as never
// passable instead of indexing past the array, which is what lets the rows that leave the map
// expect a stop at its border.
uint8_t StepGridShape(int32_t column, int32_t row)
{
    if (column < 0 || row < 0 || column >= kStepGridWidth || row >= kStepGridHeight)
        return kNavShapeNeverPassable;
    return g_stepGrid[row][column];
}

// A tile spans 4096 units, so StepTile(2) is 2 * 4096 + 2048 = 10240, the middle of tile 2. An
// offset from 0 to 4095 stays inside the tile.
constexpr int32_t StepTile(int32_t tile, int32_t within = 2048)
{
    return tile * 4096 + within;
}

// The start, the target, the move flags, the expected return value and the expected end point. A
// reached of 1 goes with an end point equal to the target.
struct StepCase {
    const char* what;
    int32_t sx, sy, tx, ty;
    int32_t flags;
    int32_t reached;
    int32_t ox, oy;
};

TEST(NavigationStep, FarthestPointTheCellsAllow)
{
    // The mover is shared by the whole test program, so it is kept here and put back on the last
    // line. The checks in between are non-fatal, so a wrong value does not skip that restore.
    const NavigationMover saved = g_NavigationMover;
    g_NavigationMover = NavigationMover{};
    g_NavigationMover.Player = 1;
    // A blocked step ends on the last unit of the tile it could not leave. Going +x that is 3 *
    // 4096 - 1, but going -x it is 4 * 4096, since that unit still belongs to tile 4. The slanting
    // row moves 6144 in x and 1024 in y, so after 4096 of x it has gained 4096 * 1024 / 6144 = 682
    // in y. Ignoring doors does not open the owner-only door.
    const StepCase cases[] = {
        {"within one tile", StepTile(1), StepTile(1), StepTile(1, 100), StepTile(1, 4000), 0, 1, StepTile(1, 100), StepTile(1, 4000)},
        {"across open tiles", StepTile(0), StepTile(0), StepTile(2), StepTile(2), 0, 1, StepTile(2), StepTile(2)},
        {"into the wall going +x", StepTile(2), StepTile(1), StepTile(3, 500), StepTile(1), 0, 0, 3 * 4096 - 1, StepTile(1)},
        {"into the wall going -x", StepTile(4), StepTile(1), StepTile(3, 100), StepTile(1), 0, 0, 4 * 4096, StepTile(1)},
        {"into the wall going +y", StepTile(3), StepTile(0, 1000), StepTile(3), StepTile(1, 10), 0, 0, StepTile(3), 4096 - 1},
        {"slanting into the wall", StepTile(2, 0), StepTile(1, 0), StepTile(3, 2048), StepTile(1, 1024), 0, 0, 3 * 4096 - 1, StepTile(1, 682)},
        {"off the map", StepTile(5), StepTile(0), StepTile(6, 5), StepTile(0), 0, 0, 6 * 4096 - 1, StepTile(0)},
        {"below the map", StepTile(0), StepTile(0, 10), StepTile(0), -20, 0, 0, StepTile(0), 0},
        {"water without the ability", StepTile(0), StepTile(3), StepTile(1), StepTile(3), 0, 0, 4096 - 1, StepTile(3)},
        {"another player's door", StepTile(4), StepTile(3), StepTile(4), StepTile(2), 0, 0, StepTile(4), 3 * 4096},
        {"the door, ignoring doors", StepTile(4), StepTile(3), StepTile(4), StepTile(2), kMoveIgnoringDoors, 0, StepTile(4), 3 * 4096},
        {"start already refused, same cell", StepTile(3, 10), StepTile(1, 10), StepTile(3, 4000), StepTile(1, 20), 0, 1, StepTile(3, 4000), StepTile(1, 20)},
        {"no move", StepTile(2), StepTile(2), StepTile(2), StepTile(2), 0, 1, StepTile(2), StepTile(2)},
    };
    for (const StepCase& c : cases) {
        // No row expects -1, so an output that was never written fails the comparison.
        int32_t x = -1, y = -1;
        EXPECT_EQ(ResolveNavigationStep(c.sx, c.sy, c.tx, c.ty, &x, &y, c.flags, &StepGridShape), c.reached)
            << c.what;
        EXPECT_EQ(x, c.ox) << c.what;
        EXPECT_EQ(y, c.oy) << c.what;
    }
    // The owner passes its own door; water with the ability.
    g_NavigationMover.Player = 2;
    int32_t x = 0, y = 0;
    EXPECT_EQ(ResolveNavigationStep(StepTile(4), StepTile(3), StepTile(4), StepTile(2), &x, &y, 0, &StepGridShape), 1);
    // The same step into the water stopped at 4096 - 1 in the table. The ability is what changes
    // the answer here, as tile (1, 3) is no door and the owner plays no part.
    g_NavigationMover.MayEnterClass3 = 1;
    EXPECT_EQ(ResolveNavigationStep(StepTile(0), StepTile(3), StepTile(1), StepTile(3), &x, &y, 0, &StepGridShape), 1);
    EXPECT_EQ(x, StepTile(1));
    g_NavigationMover = saved;
}

}  // namespace
