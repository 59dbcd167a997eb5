#include "library/InverseColourMap.h"

#include <algorithm>
#include <cstddef>

namespace {

// The loop state of one palette entry's walk. Distances are squared
// Euclidean distances in channel units (at most 3 x 255^2, so 32 bits do).
struct Walk {
    int colormax;
    int32_t twoWidthSquared; // 2 x^2: how much the step increment grows per step
    uint32_t* distances;
    uint8_t* cube;
    uint8_t index;
    // Per axis: the home cell, and the increment of the distance for the
    // first step up and the first step down from it.
    int home[3];
    int32_t stepUp[3];
    int32_t stepDown[3];

    // Updates one cell when the entry is strictly nearer; true when it did.
    bool Visit(size_t cell, int32_t distance)
    {
        if (distances[cell] > static_cast<uint32_t>(distance)) {
            distances[cell] = static_cast<uint32_t>(distance);
            cube[cell] = index;
            return true;
        }
        return false;
    }

    // Walks one axis from its home cell: up, then down. visit(k, distance)
    // handles position k and answers whether it changed anything.
    //
    // On the blue axis the cells an entry takes form one unbroken run (the
    // cells nearer to it than to every earlier entry lie in an intersection
    // of half-spaces, which meets a line in one segment), so after the first
    // change a cell that changes nothing ends the walk in that direction, and
    // a walk that changed cells above but not at home does not go down.
    // Rows and slices are walked whole: a thin region can take cells in two
    // rows with none in the row between, so stopping there would leave cells
    // with an entry that is not the nearest.
    template <typename Visit>
    bool WalkAxis(int axis, int32_t homeDistance, Visit&& visit)
    {
        const bool stopEarly = axis == 2;
        bool upChanged = false;
        bool homeChanged = false;
        int32_t distance = homeDistance;
        int32_t step = stepUp[axis];
        for (int k = home[axis]; k < colormax; ++k) {
            if (visit(k, distance)) {
                upChanged = true;
                if (k == home[axis])
                    homeChanged = true;
            } else if (upChanged && stopEarly) {
                break;
            }
            distance += step;
            step += twoWidthSquared;
        }
        if (upChanged && !homeChanged && stopEarly)
            return true;
        bool downChanged = homeChanged;
        distance = homeDistance + stepDown[axis];
        step = stepDown[axis] + twoWidthSquared;
        for (int k = home[axis] - 1; k >= 0; --k) {
            if (visit(k, distance))
                downChanged = true;
            else if (downChanged && stopEarly)
                break;
            distance += step;
            step += twoWidthSquared;
        }
        return upChanged || downChanged;
    }
};

} // namespace

bool QvInverseColourMap::Build(int first, int count, const uint8_t* palette, int bits, uint32_t* distances,
    uint8_t* cube)
{
    if (bits < 1 || bits > 8 || !palette || !distances || !cube || first < 0 || count < 0 || first > 256
        || count > 256 - first)
        return false;

    const int colormax = 1 << bits;
    const int32_t width = 1 << (8 - bits);
    const size_t cells = size_t(colormax) * colormax * colormax;
    std::fill(distances, distances + cells, 0xFFFFFFFFu);

    Walk walk{};
    walk.colormax = colormax;
    walk.twoWidthSquared = 2 * width * width;
    walk.distances = distances;
    walk.cube = cube;

    for (int i = first; i < first + count; ++i) {
        const uint8_t* colour = palette + 4 * i;
        walk.index = static_cast<uint8_t>(i);
        int32_t homeDistance = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const int value = colour[axis];
            const int cell = value >> (8 - bits);
            // Offset of the colour from its home cell's centre; moving the
            // centre one cell changes (centre - value)^2 by x^2 -/+ 2 x offset.
            const int32_t offset = value - (cell * width + width / 2);
            walk.home[axis] = cell;
            walk.stepUp[axis] = width * width - 2 * width * offset;
            walk.stepDown[axis] = width * width + 2 * width * offset;
            homeDistance += offset * offset;
        }
        // Red slices, green rows within a slice, blue cells within a row.
        walk.WalkAxis(0, homeDistance, [&](int r, int32_t sliceDistance) {
            return walk.WalkAxis(1, sliceDistance, [&](int g, int32_t rowDistance) {
                const size_t row = (size_t(r) * colormax + g) * colormax;
                return walk.WalkAxis(2, rowDistance,
                    [&](int b, int32_t distance) { return walk.Visit(row + b, distance); });
            });
        });
    }
    return true;
}

bool BuildInverseColourMap(int first, int count, const uint8_t* palette, int bits, uint32_t* distances,
    uint8_t* cube)
{
    QvInverseColourMap builder;
    return builder.Build(first, count, palette, bits, distances, cube);
}
