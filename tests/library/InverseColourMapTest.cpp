/*
 * Checks the table that gives each cell of a colour cube the nearest palette entry, with the
 * lowest index winning ties. A Cube owns the two arrays the builder works on, and BruteForce
 * supplies the expected cells by measuring the palette from each cell's centre. Cases worked by
 * hand pin down ties and the boundary between two colours, then a set of palettes goes through
 * both methods and must agree cell for cell. Refused arguments must leave the cells as they were.
 */
#include "library/InverseColourMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using Palette = std::vector<uint8_t>; // 4 bytes an entry

// Both arrays hold one element a cell, 32768 of them for 5 bits. The builder gets bare pointers
// without sizes, so a build that is to succeed must be given the same bits as the Cube. Cells
// start at 0xEE, so a skipped cell reads as entry 238 and not as a plausible 0.
struct Cube {
    int bits;
    int colormax;
    std::vector<uint32_t> distances;
    std::vector<uint8_t> cells;
    explicit Cube(int b)
        : bits(b), colormax(1 << b), distances(size_t(1) << (3 * b)), cells(size_t(1) << (3 * b), 0xEE)
    {
    }
    // Red is the slowest index and blue the fastest, as in BruteForce: with 5 bits, (4, 0, 0) is
    // element 4 * 32 * 32 = 4096.
    uint8_t At(int r, int g, int b) const { return cells[(size_t(r) * colormax + g) * colormax + b]; }
};

// The nearest entry to every cell's centre by a search of the whole
// palette, the lowest index among equals.
std::vector<uint8_t> BruteForce(const Palette& palette, int first, int count, int bits)
{
    const int colormax = 1 << bits;
    const int width = 1 << (8 - bits);
    std::vector<uint8_t> cells(size_t(1) << (3 * bits));
    for (int r = 0; r < colormax; ++r)
        for (int g = 0; g < colormax; ++g)
            for (int b = 0; b < colormax; ++b) {
                // With 4 bits a cell is 16 wide, so red cell 3 covers 48 to 63 and is measured
                // from 56.
                const int centre[3] = {r * width + width / 2, g * width + width / 2, b * width + width / 2};
                int64_t best = INT64_MAX;
                int bestIndex = 0;
                for (int i = first; i < first + count; ++i) {
                    int64_t d = 0;
                    for (int c = 0; c < 3; ++c) {
                        int64_t delta = palette[4 * i + c] - centre[c];
                        d += delta * delta;
                    }
                    // Strictly less keeps the first of equally near entries; with <= the last
                    // would win.
                    if (d < best) {
                        best = d;
                        // The index counts from the start of the palette, not from first, so the
                        // sub-range case expects cells of 10 to 109.
                        bestIndex = i;
                    }
                }
                cells[(size_t(r) * colormax + g) * colormax + b] = uint8_t(bestIndex);
            }
    return cells;
}

// Channels lie between low and high, both included, and entries past the count stay black. The
// seed fixes the palette, as mt19937 gives the same sequence for the same seed.
Palette RandomPalette(uint32_t seed, int entries, int low, int high)
{
    std::mt19937 rng(seed);
    Palette palette(4 * 256, 0);
    for (int i = 0; i < entries; ++i) {
        for (int c = 0; c < 3; ++c)
            palette[4 * i + c] = uint8_t(low + int(rng() % uint32_t(high - low + 1)));
        palette[4 * i + 3] = uint8_t(rng()); // the fourth byte is not read
    }
    return palette;
}

} // namespace

TEST(QvInverseColourMap, EqualColoursGiveTheLowestIndexEverywhere)
{
    Palette palette(4 * 256);
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = 90;
        palette[4 * i + 1] = 30;
        palette[4 * i + 2] = 200;
    }
    Cube cube(5);
    ASSERT_TRUE(BuildInverseColourMap(0, 256, palette.data(), 5, cube.distances.data(), cube.cells.data()));
    for (uint8_t cell : cube.cells)
        ASSERT_EQ(cell, 0);
}

TEST(QvInverseColourMap, PureRedEntryAmongBlacks)
{
    Palette palette(4 * 256, 0);
    palette[4 * 7] = 255;
    Cube cube(5);
    QvInverseColourMap builder;
    ASSERT_TRUE(builder.Build(0, 256, palette.data(), 5, cube.distances.data(), cube.cells.data()));
    // Green and blue are equally far from both colours, so red alone decides: 124 is 124 from
    // black and 131 from 255, while 132 is 132 and 123 away.
    EXPECT_EQ(cube.At(31, 0, 0), 7);
    EXPECT_EQ(cube.At(0, 0, 0), 0);
    // Red centres 124 (cell 15) and 132 (cell 16) lie either side of 127.5.
    EXPECT_EQ(cube.At(15, 0, 0), 0);
    EXPECT_EQ(cube.At(16, 0, 0), 7);
}

TEST(QvInverseColourMap, CellHalfWayBetweenTwoColoursTakesTheLowerIndex)
{
    // With 5 bits the centre of red cell 4 is 36; 32 and 40 are 4 away each.
    for (bool lowFirst : {true, false}) {
        Palette palette(4 * 2, 0);
        palette[lowFirst ? 0 : 4] = 32;
        palette[lowFirst ? 4 : 0] = 40;
        Cube cube(5);
        ASSERT_TRUE(BuildInverseColourMap(0, 2, palette.data(), 5, cube.distances.data(), cube.cells.data()));
        EXPECT_EQ(cube.At(4, 0, 0), 0);
        // Cell 3 is centred on 28, 4 from 32 and 12 from 40; cell 5 on 44 has it the other way
        // round. Their answers follow the colours when the order is swapped.
        EXPECT_EQ(cube.At(3, 0, 0), lowFirst ? 0 : 1);
        EXPECT_EQ(cube.At(5, 0, 0), lowFirst ? 1 : 0);
    }
}

TEST(QvInverseColourMap, MatchesABruteForceSearch)
{
    struct Case {
        const char* name;
        Palette palette;
        int first, count, bits;
    };
    Palette grey(4 * 256, 0);
    for (int i = 0; i < 256; ++i)
        grey[4 * i] = grey[4 * i + 1] = grey[4 * i + 2] = uint8_t(i);
    Palette clustered = RandomPalette(7, 256, 100, 140); // many thin regions between close colours
    Palette ramps(4 * 256, 0);
    for (int i = 0; i < 256; ++i) {
        ramps[4 * i] = uint8_t((i * 7) & 0xFF);
        ramps[4 * i + 1] = uint8_t((i * 13) & 0xFF);
        ramps[4 * i + 2] = uint8_t(i < 128 ? 2 * i : 255 - 2 * (i - 128));
    }
    const Case cases[] = {
        {"random 256", RandomPalette(1, 256, 0, 255), 0, 256, 5},
        {"random 16", RandomPalette(2, 16, 0, 255), 0, 16, 5},
        {"grey ramp", grey, 0, 256, 5},
        {"clustered", clustered, 0, 256, 5},
        {"ramps", ramps, 0, 256, 5},
        {"sub-range", RandomPalette(3, 256, 0, 255), 10, 100, 5},
        {"4 bits", RandomPalette(4, 256, 0, 255), 0, 256, 4},
        {"6 bits", RandomPalette(5, 24, 0, 255), 0, 24, 6},
        {"1 bit", RandomPalette(6, 8, 0, 255), 0, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cube cube(c.bits);
        ASSERT_TRUE(BuildInverseColourMap(c.first, c.count, c.palette.data(), c.bits, cube.distances.data(),
            cube.cells.data()));
        const std::vector<uint8_t> expected = BruteForce(c.palette, c.first, c.count, c.bits);
        size_t wrong = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            wrong += cube.cells[i] != expected[i];
        EXPECT_EQ(wrong, 0u) << "cells holding an entry that is not the nearest";
    }
}

TEST(QvInverseColourMap, RefusesBadArgumentsWithoutTouchingTheCube)
{
    Palette palette(4 * 256, 0);
    Cube cube(5);
    const std::vector<uint8_t> before = cube.cells;
    EXPECT_FALSE(BuildInverseColourMap(0, 256, palette.data(), 0, cube.distances.data(), cube.cells.data()));
    EXPECT_FALSE(BuildInverseColourMap(0, 256, palette.data(), 9, cube.distances.data(), cube.cells.data()));
    // 200 + 57 ends at 257, one entry more than a byte can index.
    EXPECT_FALSE(BuildInverseColourMap(200, 57, palette.data(), 5, cube.distances.data(), cube.cells.data()));
    EXPECT_FALSE(BuildInverseColourMap(-1, 2, palette.data(), 5, cube.distances.data(), cube.cells.data()));
    EXPECT_FALSE(BuildInverseColourMap(0, 2, nullptr, 5, cube.distances.data(), cube.cells.data()));
    EXPECT_EQ(cube.cells, before);
}
