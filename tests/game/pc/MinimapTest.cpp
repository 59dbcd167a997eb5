// The minimap: the colour file's first row, the whole-map and zoomed
// pictures of a small fixture level, the neutral player's flashing colours,
// the heart pointer, the presses' commands and the PNG loader's failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/InjectedPointer.h"
#include "fixtures/PngWriter.h"
#include "fixtures/TempDir.h"
#include "game/bridge/Camera.h"
#include "game/creatures/Creature.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/pc/Minimap.h"
#include "game/players/Player.h"
#include "game/support/TestWorld.h"
#include "library/DataPaths.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/Settings.h"
#include "library/gfx/InputSystem.h"
#include "platform/Display.h"
#include "platform/Input.h"

namespace {

// A colour table as attach leaves it: every byte 255.
std::vector<uint8_t> WhiteMinimapTable()
{
    // White marks an entry nobody has written, so the tests below find untouched entries by
    // looking for 255 in every byte.
    return std::vector<uint8_t>(static_cast<size_t>(minimap::kColourTableBytes), 255);
}

// Entry k of a test table: red k, green 255 - k, blue k / 2.
std::vector<uint8_t> CountingMinimapTable()
{
    std::vector<uint8_t> table(static_cast<size_t>(minimap::kColourTableBytes));
    for (int32_t k = 0; k < minimap::kColourEntries; ++k) {
        // The casts wrap past 255, so neighbouring entries differ but entries 256 apart share red
        // and green. Entry 300 is red 44, green 211, blue 150.
        table[size_t(k) * 4] = uint8_t(k);
        table[size_t(k) * 4 + 1] = uint8_t(255 - k);
        table[size_t(k) * 4 + 2] = uint8_t(k / 2);
        table[size_t(k) * 4 + 3] = 255;
    }
    return table;
}

// A background whose pixel (x, y) is blue x, green y, red 7.
std::vector<uint8_t> GradientMinimapBackground()
{
    std::vector<uint8_t> bytes(static_cast<size_t>(minimap::kBytes));
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x) {
            // A picture row is 128 pixels of 3 bytes, which is 384 bytes with no padding.
            uint8_t* p = &bytes[size_t(y) * 384 + size_t(x) * 3];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 7;
        }
    return bytes;
}

// Gives the three bytes in stored order, blue first, as text, so that a failed comparison prints
// the colours. The coordinates are not checked: both must lie in 0 to 127.
std::string MinimapPixelAt(const std::vector<uint8_t>& pixels, int32_t x, int32_t y)
{
    const uint8_t* p = &pixels[size_t(y) * 384 + size_t(x) * 3];
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// The picture's colour of a table entry (blue, green, red).
std::string MinimapEntryPixel(const std::vector<uint8_t>& table, int32_t k)
{
    // The table stores red first and the picture blue first, so the bytes are read backwards.
    // Entry 3 of the counting table is 3, 252, 1 in the table and "1,252,3" here.
    return std::to_string(table[size_t(k) * 4 + 2]) + "," + std::to_string(table[size_t(k) * 4 + 1]) + "," +
           std::to_string(table[size_t(k) * 4]);
}

// FNV-1a over the picture, to pin a whole picture in one value.
uint32_t MinimapPictureHash(const std::vector<uint8_t>& bytes)
{
    uint32_t hash = 2166136261u;
    // The hash depends on byte order as well as byte values, and the multiplication is meant to
    // wrap at 32 bits.
    for (uint8_t b : bytes)
        hash = (hash ^ b) * 16777619u;
    return hash;
}

// A 4 x 4 fixture level: code 1 (background) on the diagonal, code 600
// (beyond the table) at (3, 0), else 2 + column + 4 row.
std::vector<uint16_t> FixtureMinimapCodes()
{
    // The finished codes, row by row, are 1 3 4 600, then 6 1 8 9, then 10 11 1 13, then 14 15 16
    // 1. The expected pixels in the picture tests are read off this grid.
    std::vector<uint16_t> codes(16);
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 4; ++column)
            codes[size_t(row * 4 + column)] = uint16_t(column == row ? 1 : 2 + column + 4 * row);
    codes[3] = 600;
    return codes;
}

// Gives each of the 37 pixels a colour of its own, so that a pixel copied to the wrong entry shows
// up, and checks the change from blue-first pixels to red-first entries. Pixel 16 must arrive in
// entry 18 as red 184, green 116, blue 16.
TEST(MinimapColours, FirstRowFillsTheTerrainAndThreePlayerTables)
{
    std::vector<uint8_t> row(37 * 3);
    for (int32_t p = 0; p < 37; ++p) {
        row[size_t(p) * 3] = uint8_t(p);           // blue
        row[size_t(p) * 3 + 1] = uint8_t(100 + p); // green
        row[size_t(p) * 3 + 2] = uint8_t(200 - p); // red
    }
    std::vector<uint8_t> table = WhiteMinimapTable();
    minimap::MapColourRow(table.data(), row.data(), 37);
    auto pixelOf = [&](int32_t entry) {
        return std::vector<uint8_t>(table.begin() + entry * 4, table.begin() + entry * 4 + 4);
    };
    // Each row maps a run of pixels onto a run of entries. Pixels 23 to 29 go to entries 27 to 33,
    // for instance, so pixel 25 belongs in entry 29.
    const struct {
        int32_t firstPixel, lastPixel, firstEntry;
    } ranges[] = {{0, 0, 0}, {1, 15, 2}, {16, 22, 18}, {23, 29, 27}, {30, 36, 36}};
    for (const auto& range : ranges)
        for (int32_t p = range.firstPixel; p <= range.lastPixel; ++p)
            EXPECT_EQ(pixelOf(range.firstEntry + p - range.firstPixel),
                      (std::vector<uint8_t>{uint8_t(200 - p), uint8_t(100 + p), uint8_t(p), 255}))
                << "pixel " << p;
    // These entries fall between the runs and must stay white. Entries 17 and 25, 26 and 34, and
    // 35 and 43 are the two ends of the three blocks of nine that start at 17, 26 and 35.
    for (int32_t entry : {1, 17, 25, 26, 34, 35, 43, 548})
        EXPECT_EQ(pixelOf(entry), (std::vector<uint8_t>{255, 255, 255, 255})) << "entry " << entry;

    // A narrower row fills only the entries it reaches.
    std::vector<uint8_t> narrow = WhiteMinimapTable();
    minimap::MapColourRow(narrow.data(), row.data(), 17);
    // Seventeen pixels end at pixel 16, which is the first of its run, so entry 18 is written
    // while entry 19 and the whole next block keep their white.
    EXPECT_EQ(narrow[18 * 4], 200 - 16);
    EXPECT_EQ(narrow[19 * 4], 255);
    EXPECT_EQ(narrow[27 * 4], 255);
}

// Runs two full cycles of seven turns on one table that is never reset, so each turn starts from
// what the previous one wrote. The copy in original supplies the expected colours.
TEST(MinimapColours, NeutralEntriesCycleThroughThePlayerTablesByTurn)
{
    std::vector<uint8_t> table = CountingMinimapTable();
    const std::vector<uint8_t> original = table;
    for (uint32_t turn = 0; turn < 14; ++turn) {
        minimap::FlashNeutralEntries(table.data(), 2, turn);
        // The phase picks which entry of each block the neutral player's entry borrows. On turn 10
        // it is 3, so entry 19 shows the original entry 20. At phase 2 the source is the neutral
        // entry itself, already overwritten on earlier turns, so the original is not used for
        // comparison.
        const int32_t phase = int32_t(turn % 7);
        for (int32_t base : {17, 26, 35})
            EXPECT_EQ(table[size_t(base + 2) * 4], turn % 7 == 2 ? table[size_t(base + 2) * 4]
                                                                  : original[size_t(base + phase) * 4])
                << "turn " << turn << " base " << base;
    }
    // A player number out of range changes nothing.
    std::vector<uint8_t> untouched = original;
    minimap::FlashNeutralEntries(untouched.data(), 9, 3);
    EXPECT_EQ(untouched, original);
}

TEST(MinimapWholeMap, RectangleOfSquareTallAndDegenerateMaps)
{
    // The far edges x1 and y1 are exclusive: 20 to 110 is 90 pixels. The longer side gets all 90
    // and the shorter its share, so a 32 x 64 map gets 90 x 32 / 64 = 45 columns. For 1000 x 5 the
    // share is 90 x 5 / 1000, which truncates to 0, and y0 equals y1.
    const struct {
        int32_t width, height, x0, y0, x1, y1;
    } cases[] = {
        {64, 64, 20, 20, 110, 110},   // square: the whole square
        {32, 64, 42, 20, 87, 110},    // twice as tall: a centred 45-column strip
        {64, 32, 20, 42, 110, 87},
        {256, 256, 20, 20, 110, 110},
        {1000, 5, 20, 64, 110, 64},   // more than 90 times wider: no rows
        {0, 64, 0, 0, 0, 0},
        {64, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const minimap::WholeMapRect rect = minimap::ComputeWholeMapRect(c.width, c.height);
        EXPECT_EQ(rect.x0, c.x0) << c.width << "x" << c.height;
        EXPECT_EQ(rect.y0, c.y0) << c.width << "x" << c.height;
        EXPECT_EQ(rect.x1, c.x1) << c.width << "x" << c.height;
        EXPECT_EQ(rect.y1, c.y1) << c.width << "x" << c.height;
    }
}

TEST(MinimapWholeMap, FixtureLevelPicture)
{
    const std::vector<uint16_t> codes = FixtureMinimapCodes();
    const std::vector<uint8_t> table = CountingMinimapTable();
    const std::vector<uint8_t> background = GradientMinimapBackground();
    // The 0xAA filling differs from what the background holds at the checked places, so a pixel
    // that the build skips does not pass by accident.
    std::vector<uint8_t> pixels(static_cast<size_t>(minimap::kBytes), 0xAA);
    minimap::BuildWholeMap(pixels.data(), background.data(), codes.data(), 4, 4, table.data());

    // Step 4 x 65536 / 90 = 2912 per pixel: pixels 20-42 are tile 0, 43-65
    // tile 1, 66-87 tile 2, 88-109 tile 3.
    EXPECT_EQ(MinimapPixelAt(pixels, 20, 20), "20,20,7");        // code 1: the background
    // Pixel 43 is 23 steps in, and 23 x 2912 = 66976 has just passed 65536, so it is the first
    // column of tile 1. Pixel 42 gives 22 x 2912 = 64064 and still belongs to tile 0.
    EXPECT_EQ(MinimapPixelAt(pixels, 43, 20), MinimapEntryPixel(table, 3));
    EXPECT_EQ(MinimapPixelAt(pixels, 42, 43), MinimapEntryPixel(table, 6));
    EXPECT_EQ(MinimapPixelAt(pixels, 109, 20), "255,255,255");   // code 600: white
    // Column 0 of row 3 holds code 14. Together with the check at (42, 43), this shows that rows
    // and columns are not swapped.
    EXPECT_EQ(MinimapPixelAt(pixels, 20, 109), MinimapEntryPixel(table, 14));
    EXPECT_EQ(MinimapPixelAt(pixels, 109, 109), "109,109,7");
    // The margins show the background.
    EXPECT_EQ(MinimapPixelAt(pixels, 19, 50), "19,50,7");
    // Pixel 110 is the first one past the map, because the rectangle's far edge is exclusive.
    EXPECT_EQ(MinimapPixelAt(pixels, 110, 50), "110,50,7");
    EXPECT_EQ(MinimapPixelAt(pixels, 50, 110), "50,110,7");
    EXPECT_EQ(MinimapPixelAt(pixels, 127, 127), "127,127,7");
    // The whole picture, once its parts are known right.
    EXPECT_EQ(MinimapPictureHash(pixels), 0x35d22107u);

    // No usable background: black where it would show.
    std::vector<uint8_t> dark(static_cast<size_t>(minimap::kBytes), 0xAA);
    // A null background is allowed. Both the margins and the tiles of code 1 then turn black,
    // while table colours are drawn as before.
    minimap::BuildWholeMap(dark.data(), nullptr, codes.data(), 4, 4, table.data());
    EXPECT_EQ(MinimapPixelAt(dark, 20, 20), "0,0,0");
    EXPECT_EQ(MinimapPixelAt(dark, 5, 5), "0,0,0");
    EXPECT_EQ(MinimapPixelAt(dark, 43, 20), MinimapEntryPixel(table, 3));

    // A map of width 0 draws only background.
    std::vector<uint8_t> empty(static_cast<size_t>(minimap::kBytes), 0xAA);
    minimap::BuildWholeMap(empty.data(), background.data(), codes.data(), 0, 4, table.data());
    // Comparing whole pictures also proves that no 0xAA byte is left: with an empty map rectangle
    // every pixel still has to be written.
    EXPECT_EQ(empty, background);
}

TEST(MinimapWholeMap, TallMapFillsACentredStrip)
{
    // Every tile has the same code, so any change of colour along a row or column marks the edge
    // of the strip and not a tile border.
    std::vector<uint16_t> codes(size_t(32) * 64, 5);
    const std::vector<uint8_t> table = CountingMinimapTable();
    std::vector<uint8_t> pixels(static_cast<size_t>(minimap::kBytes));
    minimap::BuildWholeMap(pixels.data(), nullptr, codes.data(), 32, 64, table.data());
    for (int32_t x = 0; x < 128; ++x)
        EXPECT_EQ(MinimapPixelAt(pixels, x, 60), x >= 42 && x < 87 ? MinimapEntryPixel(table, 5) : "0,0,0")
            << "column " << x;
    EXPECT_EQ(MinimapPixelAt(pixels, 60, 19), "0,0,0");
    EXPECT_EQ(MinimapPixelAt(pixels, 60, 20), MinimapEntryPixel(table, 5));
    EXPECT_EQ(MinimapPixelAt(pixels, 60, 109), MinimapEntryPixel(table, 5));
    EXPECT_EQ(MinimapPixelAt(pixels, 60, 110), "0,0,0");
}

// The focus is given in units of 4096 to a tile, and its point is drawn at pixel 64. Zoom 0 paints
// one pixel a tile, so with the focus on tile 1 the map covers pixels 63 to 66 each way.
TEST(MinimapZoomed, CornerAtZoomZeroScrollsTheBackground)
{
    const std::vector<uint16_t> codes = FixtureMinimapCodes();
    const std::vector<uint8_t> table = CountingMinimapTable();
    const std::vector<uint8_t> background = GradientMinimapBackground();
    std::vector<uint8_t> pixels(static_cast<size_t>(minimap::kBytes));
    // Focus on tile (1, 1)'s corner: the map's corner lands at pixel 63.
    minimap::BuildZoomed(pixels.data(), background.data(), codes.data(), 4, 4, table.data(), 0, 4096, 4096);
    EXPECT_EQ(MinimapPixelAt(pixels, 64, 63), MinimapEntryPixel(table, 3));   // tile (1, 0)
    EXPECT_EQ(MinimapPixelAt(pixels, 63, 64), MinimapEntryPixel(table, 6));   // tile (0, 1)
    // Code 1 and the outside take the background scrolled by one pixel.
    EXPECT_EQ(MinimapPixelAt(pixels, 63, 63), "64,64,7");
    EXPECT_EQ(MinimapPixelAt(pixels, 62, 63), "63,64,7");
    // Pixel 67 would be column 4, just past the map, so it takes the background from 67 + 1 = 68.
    EXPECT_EQ(MinimapPixelAt(pixels, 67, 63), "68,64,7");
    EXPECT_EQ(MinimapPixelAt(pixels, 127, 0), "0,1,7");                     // wraps at 128
    EXPECT_EQ(MinimapPixelAt(pixels, 66, 66), "67,67,7");                   // the diagonal
    EXPECT_EQ(MinimapPictureHash(pixels), 0xce7a6053u);
}

TEST(MinimapZoomed, ZoomTwoPaintsFourPixelsATile)
{
    const std::vector<uint16_t> codes = FixtureMinimapCodes();
    const std::vector<uint8_t> table = CountingMinimapTable();
    std::vector<uint8_t> pixels(static_cast<size_t>(minimap::kBytes));
    // Focus at tile (2, 2): the map spans pixels 56-71 each way.
    minimap::BuildZoomed(pixels.data(), nullptr, codes.data(), 4, 4, table.data(), 2, 2 * 4096, 2 * 4096);
    // Starts and ends four pixels outside the map, so both side edges are checked along with the
    // four tiles of row 0.
    for (int32_t x = 52; x < 76; ++x) {
        // Pixels outside the map need a value of their own. Integer division rounds towards zero,
        // so (53 - 56) / 4 would give 0 and pass for column 0.
        const int32_t column = x < 56 || x >= 72 ? -1 : (x - 56) / 4;
        const std::string expected = column < 0 ? "0,0,0"
                                     : column == 0 ? "0,0,0"      // tile (0, 0): code 1, no background
                                     : column == 3 ? "255,255,255"
                                                   : MinimapEntryPixel(table, 2 + column);
        EXPECT_EQ(MinimapPixelAt(pixels, x, 57), expected) << "column " << x;
    }
    // Row 71 is the last row of tile row 3, and column 60 is the first of tile column 1, hence
    // code 2 + 1 + 12 = 15. The next row down is already outside.
    EXPECT_EQ(MinimapPixelAt(pixels, 60, 71), MinimapEntryPixel(table, 2 + 1 + 12));
    EXPECT_EQ(MinimapPixelAt(pixels, 60, 72), "0,0,0");
}

// At zoom 0 a tile is one pixel, so the heart's tile minus 64 is its distance from the centre in
// pixels. The last argument is the turn. The function returns how many dots it wrote, and only
// those elements of the array may be read.
TEST(MinimapZoomed, HeartPointerNeedsNinePixels)
{
    int32_t dots[minimap::kMaxPointerDots][2];
    const int32_t focus = 64 * 4096;   // tile 64's corner at the picture's centre
    EXPECT_EQ(minimap::HeartPointerDots(dots, 64, 64, 64, 0, focus, focus, 0), 0);
    EXPECT_EQ(minimap::HeartPointerDots(dots, 64, 72, 64, 0, focus, focus, 0), 0);   // r 8
    EXPECT_EQ(minimap::HeartPointerDots(dots, 64, 64 + 6, 64 + 6, 0, focus, focus, 0), 0);  // r 8
    // At distance 9 the single dot lies on the heart itself, at 73. The diagonal case above is the
    // square root of 72, about 8.5, and counts as 8.
    ASSERT_EQ(minimap::HeartPointerDots(dots, 64, 73, 64, 0, focus, focus, 0), 1);   // r 9: one dot
    EXPECT_EQ(dots[0][0], 73);
    EXPECT_EQ(dots[0][1], 64);
    // The dots march inward by one pixel a turn.
    ASSERT_EQ(minimap::HeartPointerDots(dots, 64, 73, 64, 0, focus, focus, 2), 1);
    // With dots 4 pixels apart, the next place outward from 73 is 77, and two steps inward from
    // there is 75.
    EXPECT_EQ(dots[0][0], 75);
    // Far away: only the dots inside the picture, 4 pixels apart.
    const int32_t count = minimap::HeartPointerDots(dots, 64, 64, 200, 0, focus, focus, 0);
    ASSERT_GT(count, 10);
    // The dots are spaced from the heart at 200, so they fall on multiples of 4. The outermost
    // inside the picture is 124, since 128 is past the edge, and the innermost is 76. The next,
    // 72, would be only 8 from the centre. From 124 down to 76 makes 13.
    EXPECT_EQ(count, 13);
    EXPECT_EQ(dots[0][1], 124);
    EXPECT_EQ(dots[1][1], 120);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(dots[i][0], 64);
    // A level's heart far outside every map gives no line, not an overflow.
    EXPECT_EQ(minimap::HeartPointerDots(dots, 64, 60000, 60000, 4, 0, 0, 0), 0);
}

TEST(MinimapClicks, TilesOfClicksInBothScales)
{
    int32_t column = 0, row = 0;
    // The first two arguments are the click's offset from the disc's centre in virtual units, and
    // the third is the camera's angle. The column and row come back through the last two
    // arguments, and the return value tells whether there is a tile.
    ASSERT_TRUE(minimap::WholeMapClickTile(0, 0, 0, 64, 64, column, row));
    EXPECT_EQ(column, 32);
    EXPECT_EQ(row, 32);
    // The disc's edge: 176 virtual units is 44 picture pixels out.
    ASSERT_TRUE(minimap::WholeMapClickTile(176, -176, 0, 64, 64, column, row));
    // Forty-four picture pixels are 44 x 64 / 90 = 31 whole tiles, giving column 32 + 31 = 63 and
    // row 32 - 31 = 1.
    EXPECT_EQ(column, 63);
    EXPECT_EQ(row, 1);
    // A quarter turn of the camera turns the click with it.
    ASSERT_TRUE(minimap::WholeMapClickTile(176, 0, 512, 64, 64, column, row));
    // Angles run to 2048 for a full circle, so 512 is a quarter. The click to the right of the
    // centre becomes one straight down the map, and 31 tiles below the middle is row 63.
    EXPECT_EQ(column, 32);
    EXPECT_EQ(row, 63);
    // A map 200 times wider than tall has no rows to land on.
    EXPECT_FALSE(minimap::WholeMapClickTile(0, 0, 0, 1000, 5, column, row));

    // Zoomed: the offset grows by 1.0993104 first (100 -> 109, 27 pixels).
    ASSERT_TRUE(minimap::ZoomedClickTile(100, 0, 0, 0, 32 * 4096, 32 * 4096, column, row));
    // At zoom 0 the 27 pixels are 27 tiles, so the column is 32 + 27 = 59.
    EXPECT_EQ(column, 59);
    EXPECT_EQ(row, 32);
    ASSERT_TRUE(minimap::ZoomedClickTile(100, -100, 0, 2, 32 * 4096, 32 * 4096, column, row));
    // Zoom 2 has four pixels to a tile, so 27 pixels are 6.75 tiles. The position is column 38.75
    // and row 25.25, and both round down.
    EXPECT_EQ(column, 38);
    EXPECT_EQ(row, 25);
}

// Texture coordinates run from 0 to 1, so a squared distance of 0.25 from (0.5, 0.5) puts a vertex
// on the circle that touches the picture's edges. The check covers every vertex, so none may sit
// at the centre.
TEST(MinimapDisc, TextureCoordinatesSampleTheInscribedCircle)
{
    float uv[minimap::kDiscVertices][2];
    minimap::DiscTextureCoordinates(uv, 0);
    for (int32_t i = 0; i < minimap::kDiscVertices; ++i) {
        const float du = uv[i][0] - 0.5f, dv = uv[i][1] - 0.5f;
        EXPECT_NEAR(du * du + dv * dv, 0.25f, 1e-5f) << "vertex " << i;
    }
    // Vertex 1 sits left of north and vertex 2 right of it, symmetrically.
    EXPECT_NEAR(uv[1][0], 1.0f - uv[2][0], 1e-6f);
    EXPECT_NEAR(uv[1][1], uv[2][1], 1e-6f);
    EXPECT_LT(uv[1][1], 0.1f);
    // Half a turn of the camera sends north to the bottom.
    float turned[minimap::kDiscVertices][2];
    // An angle of 1024 is half the circle. Vertex 1 was near the top, where v is small, and must
    // now be as far from the bottom edge as it was from the top.
    minimap::DiscTextureCoordinates(turned, 1024);
    EXPECT_NEAR(turned[1][1], 1.0f - uv[1][1], 1e-5f);
}

// ---- The interface's presses, colour file and PNG loading ----------------------------------

class MinimapTestWorld : public gametest::TestWorld {
public:
    // The world knows a single player, and any other tag gives null, so the interface must manage
    // without a neutral player here.
    CPlayer* GetPlayer(uint16_t tag) override { return tag == player.TagId ? &player : nullptr; }
    uint32_t GetMapWidth() override { return 64; }
    uint32_t GetMapHeight() override { return 64; }
    int32_t IsTileOnMap(int32_t x, int32_t y) override { return x >= 0 && y >= 0 && x < 64 && y < 64; }
    uint16_t* GetMapColourCodes() override { return codes.data(); }
    void UpdateColourCodesInRect(int32_t x, int32_t y, int32_t w, int32_t h) override
    {
        // Records the request as text and leaves the codes alone. A test can then check both the
        // rectangle and the number of requests.
        recomputes.push_back(std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                             std::to_string(h));
    }
    CPlayer player;
    // Every tile has code 4, so the terrain has one even colour and anything drawn over it stands
    // out.
    std::vector<uint16_t> codes = std::vector<uint16_t>(64 * 64, 4);
    std::vector<std::string> recomputes;
};

// Stands in for the engine: it supplies the camera that the zoomed map centres on and keeps what
// the interface last uploaded. No real texture is involved.
class MinimapTestEngine : public CEngineInterface {
public:
    CCamera* GetCamera() override { return &camera; }
    int32_t UpdateTexture(uint32_t texture, const QvSurface* surface, int32_t flag) override
    {
        ++uploads;
        lastTexture = texture;
        lastFlag = flag;
        // Copies the bytes out, because the surface's memory is not the engine's and may be
        // redrawn after the call. The pitch times the height covers all rows.
        lastPicture.assign(surface->data, surface->data + surface->pitch * surface->height);
        return 1;
    }
    CCamera camera;
    int32_t uploads = 0;
    uint32_t lastTexture = 0;
    int32_t lastFlag = 0;
    std::vector<uint8_t> lastPicture;
};

// Builds an interface over the fake world and engine, with the display open, a temporary folder
// mounted for files, and the picture and colour table kept in the fixture's own vectors. The tests
// can therefore read the result of a draw straight from pixels.
class MinimapInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CVideoSettings& video = GetSettings().Video;
        // The settings are shared by the whole process, so the old values are kept here and put
        // back in TearDown for the tests that run later.
        saved[0] = video.ScreenWidth;
        saved[1] = video.ScreenHeight;
        saved[2] = video.ScreenDepth;
        saved[3] = video.ScreenWindowed;
        saved[4] = video.EngineId;
        // The click test relies on this size: at 640 x 480 one screen pixel is 4 virtual units.
        video.ScreenWidth = 640;
        video.ScreenHeight = 480;
        video.ScreenDepth = 32;
        video.ScreenWindowed = 0;
        video.EngineId = 3;
        ASSERT_EQ(GetDisplay().Open(), 1);
        manager.Engine = &engine;
        manager.World = &world;
        face = std::make_unique<CDefaultPlayerInterface>();
        face->GameManager = &manager;
        face->World = &world;
        face->LocalPlayer = world.player.TagId;
        // An arbitrary number that the upload test looks for, to see that the picture goes to this
        // texture.
        face->MapTexture = 77;
        table = WhiteMinimapTable();
        pixels.assign(static_cast<size_t>(minimap::kBytes), 0);
        // The interface gets plain pointers into vectors that the fixture owns. A test that
        // replaces a vector's storage must set the pointer again.
        face->MinimapColours = table.data();
        face->WorkBuffer = pixels.data();
        face->PngFiles = &files;
        int32_t result = 0;
        MountDiscFolder(&result, files, "%s", dir.Path().c_str());
        // These two turn numbers are static and outlive each interface, so a value left by an
        // earlier test could suppress a rebuild. Tests that draw use turns other than 0 for the
        // same reason.
        CDefaultPlayerInterface::MinimapBuiltTurn[0] = CDefaultPlayerInterface::MinimapBuiltTurn[1] = 0;
    }
    void TearDown() override
    {
        // The vectors own this memory, so the pointers are cleared before the interface is
        // destroyed.
        face->MinimapColours = nullptr;
        face->WorkBuffer = nullptr;
        face.reset();
        // Unmounting here comes before the members are destroyed. The temporary folder is declared
        // after the file manager and so goes first, which would otherwise leave a mount on a
        // folder already gone.
        files.UnmountAll();
        GetDisplay().Close();
        ResetInputSystem();
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = saved[0];
        video.ScreenHeight = saved[1];
        video.ScreenDepth = saved[2];
        video.ScreenWindowed = saved[3];
        video.EngineId = saved[4];
    }
    // Empties the command ring while listing it, so each call reports only the commands issued
    // since the previous call. A command reads as type:first,second,third parameter.
    std::vector<std::string> Issued()
    {
        std::vector<std::string> out;
        PlayerCommand c;
        while (manager.CommandRing.Pop(&c))
            out.push_back(std::to_string(c.Type) + ":" + std::to_string(c.Param1) + "," + std::to_string(c.Param2) +
                          "," + std::to_string(c.Param3));
        return out;
    }
    void WriteData(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // ASSERT_TRUE returns from this helper only. The failure is recorded, but the calling test
        // carries on.
        ASSERT_TRUE(fixtures::WriteFileBytes(dir.File(name), bytes.data(), bytes.size()));
    }

    MinimapTestWorld world;
    MinimapTestEngine engine;
    CGameManager manager;
    std::unique_ptr<CDefaultPlayerInterface> face;
    std::vector<uint8_t> table;
    std::vector<uint8_t> pixels;
    CFileManager files;
    fixtures::TempDir dir;
    int32_t saved[5] = {};
};

// Covers the whole path from pointer position to command: screen position, offset from the disc's
// centre, tile, and a command of type 4. The tile is packed into the first parameter with the row
// in the upper 16 bits and the column in the lower.
TEST_F(MinimapInterfaceTest, LeftPressMovesTheViewToTheClickedTile)
{
    face->MinimapZoom = -1;
    // Screen (61, 420) is virtual (244, 1680): the disc's centre.
    ASSERT_TRUE(fixtures::MovePointerTo(61, 420));
    // Set beforehand so that the check after the press shows the handler clearing it.
    face->ClickPending = 1;
    OnMinimapLeftPress(0, 0, face.get());
    EXPECT_EQ(face->ClickPending, 0);
    EXPECT_EQ(face->ClickX, 0);
    EXPECT_EQ(face->ClickY, 0);
    EXPECT_EQ(Issued(), (std::vector<std::string>{"4:" + std::to_string(32 * 65536 + 32) + ",0,0"}));

    // Zoomed round the camera's focus: 25 pixels right is 100 virtual
    // units, 109 after the zoom's factor, 27 picture pixels.
    face->MinimapZoom = 0;
    engine.camera.Position = CFixedVector{32 * 4096, 32 * 4096, 0};
    ASSERT_TRUE(fixtures::MovePointerTo(86, 420));
    OnMinimapLeftPress(0, 0, face.get());
    // The press itself takes the focus from the camera, since no picture has been drawn in this
    // test.
    EXPECT_EQ(face->FocusX, 32 * 4096);
    EXPECT_EQ(face->ClickX, 100);
    EXPECT_EQ(Issued(), (std::vector<std::string>{"4:" + std::to_string(32 * 65536 + 59) + ",0,0"}));

    // Off the map: nothing. Paused: the view still moves.
    engine.camera.Position = CFixedVector{62 * 4096, 32 * 4096, 0};
    // The pointer has not moved, so the click is still 27 tiles to the right. From tile 62 that is
    // column 89 on a map 64 wide, and no command may be issued.
    OnMinimapLeftPress(0, 0, face.get());
    EXPECT_TRUE(Issued().empty());
    manager.Paused = 1;
    engine.camera.Position = CFixedVector{32 * 4096, 32 * 4096, 0};
    OnMinimapLeftPress(0, 0, face.get());
    EXPECT_EQ(Issued().size(), 1u);
}

// One press must do three things together: issue the command, set the world's flag, and ask for
// the colour codes of the whole 64 x 64 map again. While paused it must do none of them, so the
// count of requests stays at 1.
TEST_F(MinimapInterfaceTest, RightPressSwitchesToTheMapViewUnlessPaused)
{
    OnMinimapRightPress(0, 0, face.get());
    EXPECT_EQ(Issued(), (std::vector<std::string>{"15:7,0,0"}));
    EXPECT_EQ(world.WorldFlag2, 1);
    EXPECT_EQ(world.recomputes, (std::vector<std::string>{"0,0,64,64"}));

    world.WorldFlag2 = 0;
    manager.Paused = 1;
    OnMinimapRightPress(0, 0, face.get());
    EXPECT_TRUE(Issued().empty());
    EXPECT_EQ(world.WorldFlag2, 0);
    EXPECT_EQ(world.recomputes.size(), 1u);
}

TEST_F(MinimapInterfaceTest, RebuildsOncePerTurnAndEveryFrameWhilePaused)
{
    face->MinimapZoom = -1;
    // Differs from the zero that SetUp stored, so the first draw has to build. The second draw in
    // the same turn finds the picture current and uploads nothing.
    manager.GameTurn = 5;
    face->DrawMinimap();
    face->DrawMinimap();
    EXPECT_EQ(engine.uploads, 1);
    EXPECT_EQ(engine.lastTexture, 77u);
    EXPECT_EQ(engine.lastFlag, 1);
    // The uploaded bytes are the work buffer's, so the other tests may check pixels without
    // looking at the engine.
    EXPECT_EQ(engine.lastPicture, pixels);
    EXPECT_EQ(MinimapPixelAt(pixels, 60, 60), "255,255,255");   // code 4, white table
    manager.GameTurn = 6;
    face->DrawMinimap();
    EXPECT_EQ(engine.uploads, 2);
    // The zoomed scale keeps its own turn.
    face->MinimapZoom = 1;
    // The turn is still 6, for which the whole map was already built, yet the zoomed picture must
    // be built once for itself.
    face->DrawMinimap();
    EXPECT_EQ(engine.uploads, 3);
    face->DrawMinimap();
    EXPECT_EQ(engine.uploads, 3);
    manager.Paused = 1;
    face->DrawMinimap();
    face->DrawMinimap();
    // While paused the turn stands still, but both draws rebuild, taking the count from 3 to 5.
    EXPECT_EQ(engine.uploads, 5);
}

TEST_F(MinimapInterfaceTest, OwnCreaturesBlinkInTheirOwnersColour)
{
    std::vector<uint8_t> counting = CountingMinimapTable();
    face->MinimapColours = counting.data();
    auto creature = std::make_unique<CCreature>();
    creature->PlayerId = world.player.TagId;
    creature->Position = CFixedVector{32 * 4096, 32 * 4096, 0};
    // The player's list starts at this creature's tag, which is how the drawing finds it. The
    // object must stay alive as long as the list refers to it.
    world.player.ThingsOwnedList[kThingCreature] = creature->TagId;
    face->MinimapZoom = -1;
    // Tile 32 of 64 is picture pixel 32 x 90 / 64 + 20 = 65; player number
    // 0's colour is entry 17 (red 17, green 238, blue 8) on odd turns.
    manager.GameTurn = 5;
    face->DrawMinimap();
    EXPECT_EQ(MinimapPixelAt(pixels, 65, 65), "8,238,17");
    EXPECT_EQ(MinimapPixelAt(pixels, 66, 65), "8,238,17");
    // Three pixels to the right the terrain shows again, so the mark is small. Code 4 gives blue
    // 2, green 251, red 4.
    EXPECT_EQ(MinimapPixelAt(pixels, 68, 65), MinimapEntryPixel(counting, 4));
    manager.GameTurn = 6;
    face->DrawMinimap();
    // On even turns the mark is black instead of the terrain's colour, so the creature stays
    // visible in both halves of the blink.
    EXPECT_EQ(MinimapPixelAt(pixels, 65, 65), "0,0,0");
    // Zoomed round the creature: the picture's centre.
    face->MinimapZoom = 2;
    engine.camera.Position = CFixedVector{32 * 4096, 32 * 4096, 0};
    manager.GameTurn = 7;
    face->DrawMinimap();
    EXPECT_EQ(MinimapPixelAt(pixels, 64, 64), "8,238,17");
    // The call to arms rings its tile.
    world.player.PlayerFlags |= CPlayer::kFlagCallToArmsOn;
    world.player.CallToArmsPosition[0] = 40;
    world.player.CallToArmsPosition[1] = 32;
    manager.GameTurn = 8;   // radius 2 x (8 mod 5) = 6
    face->DrawMinimap();
    // The ring's tile is 8 columns right of the focus, or 32 pixels at zoom 2. Adding 2 reaches
    // the tile's middle, and the radius 6 gives the ring's rightmost pixel at (104, 66).
    EXPECT_EQ(MinimapPixelAt(pixels, 64 + 32 + 2 + 6, 64 + 2), "255,150,150");
    world.player.PlayerFlags = 0;
    // The creature and the counting table are locals that vanish at the end of the test, before
    // TearDown runs, so the player's list and the interface's pointer must let go of them here.
    world.player.ThingsOwnedList[kThingCreature] = 0;
    face->MinimapColours = table.data();
}

TEST_F(MinimapInterfaceTest, ColourBytesOfCodesAndTheFlashingNeutralPlayer)
{
    std::vector<uint8_t> counting = CountingMinimapTable();
    face->MinimapColours = counting.data();
    // Filled with 9 to show that the call writes all five bytes: blue, green, red and two zeros.
    // The same pointer is also its return value.
    uint8_t out[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(face->GetMapColourBytes(out, 5), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{2, 250, 5, 0, 0}));
    face->GetMapColourBytes(out, 1);
    // Code 1 means background and has no colour of its own, so it gives white. Reading entry 1 of
    // the table would have given 0, 254, 1.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{255, 255, 255, 0, 0}));
    face->GetMapColourBytes(out, 549);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{255, 255, 255, 0, 0}));
    // The neutral player is number 2 when the world names none: code 19
    // shows the colour of player (turn mod 7).
    manager.GameTurn = 12;
    face->GetMapColourBytes(out, 19);
    // Turn 12 mod 7 is 5, so code 19, which is 17 + 2, takes entry 17 + 5 = 22: red 22, green 233,
    // blue 11.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{11, 233, 22, 0, 0}));
    face->GetMapColourBytes(out, 28);
    // The other two blocks follow the same phase: 28 is 26 + 2 and shows entry 31, and 37 is 35 +
    // 2 and shows entry 40. Their red bytes equal the entry numbers.
    EXPECT_EQ(out[2], 31);
    face->GetMapColourBytes(out, 37);
    EXPECT_EQ(out[2], 40);
    face->MinimapColours = table.data();
}

// A 24-bit PNG of one row.
std::vector<uint8_t> MinimapColourRowPng(int32_t width, int colourType)
{
    fixtures::PngImage image;
    image.width = width;
    // The image has two rows, and the second stays all zero. Colours found in the table can
    // therefore only have come from the first.
    image.height = 2;
    image.colourType = colourType;
    const int channels = fixtures::PngChannels(colourType);
    image.samples.assign(size_t(width) * 2 * size_t(channels), 0);
    for (int32_t p = 0; p < width; ++p)
        for (int c = 0; c < channels; ++c)
            image.samples[size_t(p) * size_t(channels) + size_t(c)] = uint16_t(colourType == 3 ? p % 4 : 10 + p + c);
    // Colour type 3 is a palette image: its samples are indices, kept to 0 to 3 above because
    // these twelve bytes make just four colours.
    if (colourType == 3)
        image.palette = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    return fixtures::EncodePng(image);
}

TEST_F(MinimapInterfaceTest, ColourFileFillsTheTableOnlyIn24Bits)
{
    // The file layer maps "GUI\map\" onto the folder's "GUI/map/".
    std::filesystem::create_directories(dir.File("GUI/map"));
    // Colour type 2 is plain red, green, blue at 8 bits each, the one format here that the loader
    // accepts for colours. Pixel p has red 10 + p, green 11 + p and blue 12 + p.
    WriteData("GUI/map/MapColours.png", MinimapColourRowPng(37, 2));
    face->LoadMapColours();
    EXPECT_EQ(std::vector<uint8_t>(table.begin(), table.begin() + 4), (std::vector<uint8_t>{10, 11, 12, 255}));
    EXPECT_EQ(table[2 * 4], 11);    // pixel 1 -> entry 2
    EXPECT_EQ(table[42 * 4], 46);   // pixel 36 -> entry 42
    EXPECT_EQ(table[17 * 4], 255);

    // Type 6 adds an alpha channel and type 3 uses a palette, so neither is 24 bits a pixel. Both
    // files are valid, yet the table must stay white.
    for (int colourType : {6, 3}) {
        table = WhiteMinimapTable();
        // The assignment above may give the vector new storage, so the interface has to be pointed
        // at it again.
        face->MinimapColours = table.data();
        const std::vector<uint8_t> png = MinimapColourRowPng(37, colourType);
        // An image that failed to encode would also leave the table white, so the test makes sure
        // that the file has content.
        ASSERT_FALSE(png.empty());
        WriteData("GUI/map/MapColours.png", png);
        face->LoadMapColours();
        EXPECT_EQ(table, WhiteMinimapTable()) << "colour type " << colourType;
    }

    std::remove(dir.File("GUI/map/MapColours.png").c_str());
    face->LoadMapColours();
    EXPECT_STREQ(face->MinimapErrorText, "Unable to read MapColours file (GUI\\map\\MapColours.png)");
}

// Walks through the failures in the order a load can meet them: no file, no valid header, then
// damaged picture data. Each returns -1 with its own message, and a missing or damaged file leaves
// the surface without pixels.
TEST_F(MinimapInterfaceTest, PngLoadingFailuresAndFormats)
{
    QvSurface surface;
    EXPECT_EQ(face->LoadPngToSurface("missing.png", surface, nullptr), -1);
    EXPECT_STREQ(face->MinimapErrorText, "Unable to load png file 'missing.png'");
    EXPECT_EQ(surface.data, nullptr);

    // Forty equal bytes can be opened and read but do not begin with the PNG signature, so the
    // load stops at the header.
    WriteData("garbage.png", std::vector<uint8_t>(40, 0x5A));
    EXPECT_EQ(face->LoadPngToSurface("garbage.png", surface, nullptr), -1);
    EXPECT_STREQ(face->MinimapErrorText, "Unable to read png file header 'garbage.png'");

    fixtures::PngImage image;
    image.width = 64;
    image.height = 64;
    image.samples.assign(64 * 64 * 3, 90);
    std::vector<uint8_t> broken = fixtures::EncodePng(image);
    // The header stays intact and only the compressed picture data is damaged, so the failure
    // comes later than for the garbage file and has a different message.
    fixtures::CorruptPngChunk(broken, "IDAT");
    WriteData("broken.png", broken);
    EXPECT_EQ(face->LoadPngToSurface("broken.png", surface, nullptr), -1);
    EXPECT_STREQ(face->MinimapErrorText, "Unable to read png file 'broken.png'");
    EXPECT_EQ(surface.data, nullptr);

    // A good file in its own format, then forced into 32 bits.
    WriteData("good.png", fixtures::EncodePng(image));
    // A null format keeps the file's own, here 3 bytes a pixel, so a row of 64 pixels is 192
    // bytes. Asking for the 32-bit format below makes it 64 x 4 = 256.
    ASSERT_EQ(face->LoadPngToSurface("good.png", surface, nullptr), 0);
    EXPECT_TRUE(surface.format.Equals(PixelFormatRGB888));
    EXPECT_EQ(surface.pitch, 192);
    EXPECT_EQ(surface.data[0], 90);
    ASSERT_EQ(face->LoadPngToSurface("good.png", surface, &PixelFormatXRGB8888), 0);
    EXPECT_TRUE(surface.format.Equals(PixelFormatXRGB8888));
    EXPECT_EQ(surface.pitch, 256);
    surface.Free();
}

// A background counts only if it is 128 x 128 and 24 bits a pixel, because the picture code reads
// it with a fixed row of 384 bytes. Each surface here breaks one condition, and a null result is
// what the build functions draw as black.
TEST_F(MinimapInterfaceTest, BackgroundOfTheWrongSizeOrFormatShowsBlack)
{
    QvSurface small;
    small.format = PixelFormatRGB888;
    small.width = small.height = 64;
    ASSERT_EQ(small.Allocate(), 0);
    std::memset(small.data, 0x33, size_t(small.pitch) * 64);
    EXPECT_EQ(minimap::UsableBackground(&small), nullptr);
    small.Free();

    QvSurface wide;
    wide.format = PixelFormatXRGB8888;
    wide.width = wide.height = 128;
    ASSERT_EQ(wide.Allocate(), 0);
    EXPECT_EQ(minimap::UsableBackground(&wide), nullptr);
    wide.Free();

    QvSurface good;
    good.format = PixelFormatRGB888;
    good.width = good.height = 128;
    ASSERT_EQ(good.Allocate(), 0);
    // The result is the surface's own memory and not a copy, so it is valid only until the surface
    // is freed.
    EXPECT_EQ(minimap::UsableBackground(&good), good.data);
    good.Free();
    EXPECT_EQ(minimap::UsableBackground(nullptr), nullptr);
}

} // namespace
