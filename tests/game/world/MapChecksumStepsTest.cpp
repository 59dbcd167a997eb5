// The tile checksum's wide steps (four tiles, two tiles, then one at a
// time): every count of tiles left over after each step gives the sum of
// the tiles' own checksums.
#include "game/world/Map.h"

#include <gtest/gtest.h>

#include <random>

#include "game/world/MapTestSupport.h"

using MapChecksumSteps = maptest::MapFixture;

TEST_F(MapChecksumSteps, EveryTileCountGivesTheSumOfItsTilesChecksums)
{
    std::mt19937 random(114u);
    const uint32_t sizes[][2] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1},
                                 {8, 1}, {9, 1}, {3, 3}, {5, 3}, {13, 7}, {64, 64}, {255, 3}};
    for (const auto& size : sizes) {
        OpenGrid(size[0], size[1]);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < size[0] * size[1]; ++i) {
            MapElement& e = Map().MapElements[i];
            e.MapWhoHead = uint16_t(random());
            e.RoomWord = uint16_t(random());
            e.NextRoomTile[0] = uint8_t(random());
            e.NextRoomTile[1] = uint8_t(random());
            e.Health = uint16_t(random());
            e.OwnerWord = uint16_t(random());
            e.TerrainType = uint8_t(random());
            e.FlagByte = uint8_t(random());
            e.NeighbourMask = uint8_t(random());
            e.ThingListSorted = uint8_t(random());
            sum += e.GetChecksum();
        }
        EXPECT_EQ(Map().GetElementsChecksum(), sum) << size[0] << " x " << size[1];
    }
}
