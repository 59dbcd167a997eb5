// The navigation map's checksum keeps the sum of its tile bytes as each
// tile changes: after any mix of plain and updating writes (rewrites of the
// same byte, the largest byte, writes off the map) it equals the sum read
// from every tile, and a map closed and opened again starts from zero.
#include "game/nav/NavigationSystemMap.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

uint32_t SummedNavChecksum(const NavigationSystemMap& map, int32_t width, int32_t height)
{
    uint32_t sum = uint32_t(width) + uint32_t(height) + uint32_t(map.GetOpened());
    const uint8_t* tiles = map.TileShapes();
    for (int32_t i = 0; i < width * height; ++i)
        sum += tiles[i];
    return sum;
}

TEST(NavTileSum, KeptSumEqualsTheSumOfEveryTileAfterAnyWrites)
{
    constexpr int32_t kWidth = 24;
    constexpr int32_t kHeight = 17;
    NavigationSystemMap map;
    ASSERT_TRUE(map.Open(kWidth, kHeight));
    EXPECT_EQ(map.GetChecksum(), SummedNavChecksum(map, kWidth, kHeight));
    uint32_t next = 7;
    for (int32_t step = 0; step < 600; ++step) {
        next = next * 1103515245u + 12345u;
        const int32_t x = int32_t((next >> 8) % uint32_t(kWidth + 2)) - 1;    // some off the map
        const int32_t y = int32_t((next >> 16) % uint32_t(kHeight + 2)) - 1;
        const uint8_t shapes[] = {0, 1, 2, 4, 8, 15, 255};
        const uint8_t shape = shapes[(next >> 24) % 7u];
        if (step % 3 == 0)
            map.SetTileShapeAndUpdate(x, y, shape);
        else
            map.SetTileShape(x, y, shape);
        if (step % 5 == 0)   // the same byte again
            map.SetTileShape(x, y, shape);
        ASSERT_EQ(map.GetChecksum(), SummedNavChecksum(map, kWidth, kHeight)) << "step " << step;
    }
    map.Close();
    ASSERT_TRUE(map.Open(9, 5));
    EXPECT_EQ(map.GetChecksum(), 9u + 5u + 1u);
    map.SetTileShape(8, 4, 255);
    EXPECT_EQ(map.GetChecksum(), 9u + 5u + 1u + 255u);
}

} // namespace
