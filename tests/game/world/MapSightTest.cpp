// Sight: the line test, the area scan, reveal flags and colour codes.
#include "game/world/Map.h"

#include <gtest/gtest.h>

#include <random>

#include "game/world/MapTestSupport.h"

using namespace maptest;

namespace {

// Turns tile units into fixed point, where one tile is 4096 wide and the bits above the lowest 12
// give the tile number. The cast cuts toward zero: 3.1 * 4096 = 12697.6 becomes 12697, and 12697
// >> 12 is tile 3. Halves such as 5.5 convert exactly, so a tile centre stays a centre.
CFixedVector Point(double tileX, double tileY)
{
    return CFixedVector{int32_t(tileX * 4096), int32_t(tileY * 4096), 0};
}

} // namespace

class MapSight : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(16, 16);
        // All 256 tiles start as the local player's claimed floor, so a blocked line comes from a
        // tile the test itself changed or from the map's edge. A test that opens a grid of another
        // size has to fill it again.
        FillRect(0, 0, 15, 15, kClaimed, local);
    }
    // The tests that go through this helper place no doors, so the fixed last arguments do not
    // affect their results; modes and door flags are tried directly in the door test below.
    int32_t Clear(CFixedVector from, CFixedVector to) { return Map().IsLineClear(from, to, 0, 1); }
};

// ---------------------------------------------------------------------------
// The line test.

TEST_F(MapSight, ALineInsideOneTileTestsNoTile)
{
    // Both ends lie in tile (3, 3), which is rock. The line enters no other tile, and the tile it
    // starts in does not count, so the rock has no effect.
    SetTile(3, 3, kRock);
    EXPECT_EQ(Clear(Point(3.1, 3.2), Point(3.9, 3.7)), 1);
}

TEST_F(MapSight, CentreToEastNeighbourTestsOnlyTheNeighbour)
{
    // Rock everywhere, including the start tile (5, 5), leaves (6, 5) as the one open tile. A
    // clear result therefore shows that neither the start nor a tile beside the path was looked
    // at.
    FillRect(0, 0, 15, 15, kRock);
    SetTile(6, 5, kClaimed, local);
    EXPECT_EQ(Clear(Point(5.5, 5.5), Point(6.5, 5.5)), 1) << "the start tile is never tested";
    SetTile(6, 5, kRock);
    EXPECT_EQ(Clear(Point(5.5, 5.5), Point(6.5, 5.5)), 0) << "the destination is tested when entered";
}

TEST_F(MapSight, ALineThroughACornerNeedsBothTilesBesideIt)
{
    // From the centre of (2, 2) to the centre of (4, 4): through the corner
    // (3, 3) exactly; the tiles beside it are (3, 2) and (2, 3).
    EXPECT_EQ(Clear(Point(2.5, 2.5), Point(4.5, 4.5)), 1);
    // One blocked tile beside the corner is enough to stop the line, although (3, 3) and (4, 4) on
    // the diagonal are both open.
    SetTile(3, 2, kRock);
    EXPECT_EQ(Clear(Point(2.5, 2.5), Point(4.5, 4.5)), 0);
    EXPECT_EQ(Clear(Point(4.5, 4.5), Point(2.5, 2.5)), 0) << "and backwards";
    // The first side tile is opened again before the second is closed, so that each of the two is
    // shown to block by itself.
    SetTile(3, 2, kClaimed, local);
    SetTile(2, 3, kRock);
    EXPECT_EQ(Clear(Point(2.5, 2.5), Point(4.5, 4.5)), 0);
    SetTile(2, 3, kClaimed, local);
    // With both side tiles open again, the rock now stands on the tile entered through the corner,
    // which is tested as well.
    SetTile(3, 3, kRock);
    EXPECT_EQ(Clear(Point(2.5, 2.5), Point(4.5, 4.5)), 0);
}

TEST_F(MapSight, WallsBetweenBlockInEveryDirection)
{
    SetTile(8, 8, kRock);
    const CFixedVector centre = Point(8.5, 8.5);
    const double ends[][2] = {{3.5, 8.5}, {13.5, 8.5}, {8.5, 2.5}, {8.5, 14.2}, {12.3, 13.7}, {2.2, 3.9}};
    for (const auto& end : ends) {
        // Mirrors the end point through the wall's centre, so the line from a to b passes through
        // the middle of tile (8, 8). For the end (12.3, 13.7) the mirrored point is 17 - 12.3 =
        // 4.7 and 17 - 13.7 = 3.3.
        const CFixedVector a = Point(2 * 8.5 - end[0], 2 * 8.5 - end[1]);
        const CFixedVector b = Point(end[0], end[1]);
        EXPECT_EQ(Clear(a, b), 0) << end[0] << ", " << end[1];
        EXPECT_EQ(Clear(b, a), 0) << end[0] << ", " << end[1];
        // The same rock that stops a to b does not stop a line starting inside it, because the
        // start tile is exempt and no other tile on the map is blocked.
        EXPECT_EQ(Clear(centre, b), 1) << "leaving the wall's own tile";
    }
}

TEST_F(MapSight, LinesOffTheMapAreBlockedThere)
{
    EXPECT_EQ(Clear(Point(1.5, 1.5), Point(-3.5, 1.5)), 0);
    EXPECT_EQ(Clear(Point(14.5, 14.5), Point(40.0, 30.0)), 0);
    // The y difference here, INT32_MIN - 6144, does not fit in 32 bits. The line must still end as
    // blocked where it leaves the map.
    EXPECT_EQ(Clear(Point(1.5, 1.5), CFixedVector{INT32_MAX, INT32_MIN, 0}), 0);
    EXPECT_EQ(Map().IsTileSightBlocked(-1, 3, 0, 1), 1);
    // Row 16 is the first one past a grid of 16 rows. A tile off the map counts as blocked, which
    // is what stops the lines above.
    EXPECT_EQ(Map().IsTileSightBlocked(3, 16, 0, 1), 1);
}

TEST_F(MapSight, LongLinesAcrossTheLargestMapDoNotOverflow)
{
    // Coordinates here reach 256 * 4096 = 2^20, so the product of two such distances needs about
    // 40 bits. Line arithmetic that multiplies them in 32 bits would give wrong crossings on long
    // lines.
    OpenGrid(256, 256);
    FillRect(0, 0, 255, 255, kClaimed, local);
    EXPECT_EQ(Clear(Point(0.5, 0.5), Point(255.5, 200.25)), 1);
    EXPECT_EQ(Clear(Point(255.9, 0.1), Point(0.1, 255.9)), 1);
    // The four rocks cover columns 127 and 128 in rows 100 and 101. The line below climbs 200 rows
    // over 255 columns, so at x = 128 it is at y = 0.5 + 127.5 * 200 / 255 = 100.5, inside the
    // block.
    SetTile(128, 100, kRock);
    SetTile(127, 100, kRock);
    SetTile(128, 101, kRock);
    SetTile(127, 101, kRock);
    EXPECT_EQ(Clear(Point(0.5, 0.5), Point(255.5, 200.5)), 0) << "the wall in the middle";
}

TEST_F(MapSight, RandomLinesEndOnAnOpenMap)
{
    // Every line between two points of an open map is clear; a line that
    // leaves the map or starts off it ends as blocked. None runs forever.
    std::mt19937 random(77u);
    auto coordinate = [&random](int32_t low, int32_t high) {
        // The span is computed in 64 bits because the widest range used, INT32_MIN / 2 to
        // INT32_MAX / 2, holds 2^31 values, one more than int32_t can represent. Both limits are
        // inclusive.
        return int32_t(int64_t(low) + int64_t(random() % uint64_t(int64_t(high) - low + 1)));
    };
    for (int32_t i = 0; i < 3000; ++i) {
        // Braced initialisers are evaluated from left to right, so x is drawn before y and the
        // fixed seed yields the same lines on each run.
        const CFixedVector a{coordinate(0, 16 * 4096 - 1), coordinate(0, 16 * 4096 - 1), 0};
        const CFixedVector b{coordinate(0, 16 * 4096 - 1), coordinate(0, 16 * 4096 - 1), 0};
        ASSERT_EQ(Clear(a, b), 1) << a.x << "," << a.y << " -> " << b.x << "," << b.y;
        ASSERT_EQ(Clear(b, a), 1) << b.x << "," << b.y << " -> " << a.x << "," << a.y;
        const CFixedVector far{coordinate(INT32_MIN / 2, INT32_MAX / 2), coordinate(-70000, 140000), 0};
        // The map is an open rectangle, so a line between two points on it cannot leave it, and
        // the tile of the end point alone decides the result. The shift rounds down: -1 >> 12 is
        // -1, where a division by 4096 would give 0 and count the point as on the map.
        ASSERT_EQ(Clear(a, far), (far.x >> 12) >= 0 && (far.x >> 12) < 16 && (far.y >> 12) >= 0 && (far.y >> 12) < 16)
            << a.x << "," << a.y << " -> " << far.x << "," << far.y;
    }
}

TEST_F(MapSight, DoorsBlockSightByModeAndLowDoorFlag)
{
    DefineDoorType(1, 0);
    DefineDoorType(2, 0x40);
    AddDoor(1, local, 4, 4);
    AddDoor(2, local, 5, 4);
    struct Case {
        int32_t mode, lowFlag;
        int32_t normal, low;
    };
    // The two arguments act on different doors. The mode decides for the normal door, which blocks
    // in mode 0 and not in mode 1. The low flag decides for the door defined with 0x40, which
    // blocks at 0 and not at 1, whatever the mode.
    const Case cases[] = {{0, 0, 1, 1}, {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Map().IsTileSightBlocked(4, 4, c.mode, c.lowFlag), c.normal) << c.mode << c.lowFlag;
        EXPECT_EQ(Map().IsTileSightBlocked(5, 4, c.mode, c.lowFlag), c.low) << c.mode << c.lowFlag;
    }
    // A door tile without a door thing (its door gone) does not block.
    SetNavigationTileShape(6, 4, 0x30);
    EXPECT_EQ(Map().IsTileSightBlocked(6, 4, 0, 0), 0);
    // The world's path test passes the low-door flag 1.
    EXPECT_EQ(world->IsPathClear(Point(3.5, 4.5), Point(6.5, 4.5), 0), 0) << "mode 0: the normal door blocks";
    // This line runs down column 5 and crosses just the low door at (5, 4), whereas the row 4 line
    // also meets the normal door at (4, 4).
    EXPECT_EQ(world->IsPathClear(Point(5.5, 3.5), Point(5.5, 5.5), 0), 1) << "the low door alone does not";
    EXPECT_EQ(world->IsPathClear(Point(3.5, 4.5), Point(6.5, 4.5), 1), 1) << "mode 1: no door blocks";
}

// ---------------------------------------------------------------------------
// The area scan.

TEST_F(MapSight, The78CellsOfTheScanInTheirSortedOrder)
{
    struct Cell {
        int32_t dx, dy, start, end;
    };
    // Sectors divide the circle into 256, with 0 toward +y and 64 toward +x. Each cell spans the
    // angles of its outermost corners: (1, 1) reaches from the corner (0.5, 1.5) at 18.4 degrees,
    // sector 13, to (1.5, 0.5) at 71.6 degrees, sector 51. A start greater than its end, as in (0,
    // 1) with 224 to 32, wraps through 0.
    const Cell golden[kScanCellsUsed] = {
        {0, 0, 0, 0}, {1, 0, 32, 96}, {0, 1, 224, 32}, {0, -1, 96, 160}, {-1, 0, 160, 224}, {-1, 1, 205, 243},
        {1, 1, 13, 51}, {-1, -1, 141, 179}, {1, -1, 77, 115}, {2, 0, 51, 77}, {0, -2, 115, 141}, {0, 2, 243, 13},
        {-2, 0, 179, 205}, {-2, 1, 200, 224}, {-1, 2, 224, 248}, {1, 2, 8, 32}, {2, 1, 32, 56}, {-2, -1, 160, 184},
        {2, -1, 72, 96}, {1, -2, 96, 120}, {-1, -2, 136, 160}, {-2, 2, 213, 234}, {2, 2, 21, 42}, {-2, -2, 149, 170},
        {2, -2, 85, 106}, {0, -3, 120, 136}, {-3, 0, 184, 200}, {3, 0, 56, 72}, {0, 3, 248, 8}, {-3, -1, 170, 186},
        {3, -1, 69, 85}, {-1, 3, 234, 250}, {1, 3, 5, 21}, {-1, -3, 133, 149}, {1, -3, 106, 122}, {-3, 1, 197, 213},
        {3, 1, 42, 58}, {-3, -2, 160, 175}, {-2, 3, 224, 239}, {2, 3, 16, 32}, {3, -2, 80, 96}, {2, -3, 96, 111},
        {-2, -3, 144, 160}, {-3, 2, 208, 224}, {3, 2, 32, 47}, {0, 4, 250, 5}, {-4, 0, 186, 197}, {4, 0, 58, 69},
        {0, -4, 122, 133}, {-4, 1, 196, 208}, {4, 1, 47, 59}, {-4, -1, 175, 187}, {-1, 4, 239, 251}, {1, 4, 4, 16},
        {4, -1, 68, 80}, {1, -4, 111, 123}, {-1, -4, 132, 144}, {3, -3, 89, 102}, {-3, 3, 217, 230}, {3, 3, 25, 38},
        {-3, -3, 153, 166}, {-4, 2, 205, 217}, {4, 2, 38, 51}, {-2, 4, 230, 243}, {2, 4, 13, 25}, {-4, -2, 166, 179},
        {4, -2, 77, 89}, {-2, -4, 141, 153}, {2, -4, 102, 115}, {4, 3, 32, 43}, {0, 5, 251, 4}, {-3, 4, 224, 235},
        {3, 4, 20, 32}, {-4, -3, 160, 171}, {4, -3, 84, 96}, {0, -5, 123, 132}, {-5, 0, 187, 196}, {5, 0, 59, 68},
    };
    for (int32_t i = 0; i < kScanCellsUsed; ++i) {
        const AreaScanCell& cell = Map().GetScanCell(i);
        EXPECT_EQ(cell.Dx, golden[i].dx) << i;
        EXPECT_EQ(cell.Dy, golden[i].dy) << i;
        EXPECT_EQ(cell.StartSector, golden[i].start) << i;
        EXPECT_EQ(cell.EndSector, golden[i].end) << i;
    }
    // The three offsets at distance 5 that the sort leaves beyond the 78.
    const int32_t beyond[3][2] = {{-3, -4}, {3, -4}, {-4, 3}};
    // Cells are sorted by distance. 69 offsets have a squared distance of 20 or less and 12 have
    // 25, which makes 81, so the 78 used cells cut through the last group. The order among equal
    // distances therefore decides which offsets are scanned at all.
    for (int32_t i = kScanCellsUsed; i < kScanCellCount; ++i) {
        const AreaScanCell& cell = Map().GetScanCell(i);
        EXPECT_GE(cell.Dx * cell.Dx + cell.Dy * cell.Dy, 25);
    }
    for (const auto& offset : beyond) {
        for (int32_t i = 0; i < kScanCellsUsed; ++i)
            EXPECT_FALSE(Map().GetScanCell(i).Dx == offset[0] && Map().GetScanCell(i).Dy == offset[1]);
    }
}

TEST_F(MapSight, AnOpenAreaSeesEveryScannedCellAndNothingFarther)
{
    Map().BeginAreaScan(8, 8);
    // The box reaches 7 tiles out from (8, 8), to tiles 1 to 15, which are all on the map. A zero
    // in it thus comes from the scan's reach and not from the edge.
    for (int32_t dy = -7; dy <= 7; ++dy) {
        for (int32_t dx = -7; dx <= 7; ++dx) {
            const int32_t squared = dx * dx + dy * dy;
            const bool excluded = (dx == -3 && dy == -4) || (dx == 3 && dy == -4) || (dx == -4 && dy == 3);
            // The conditional operator binds weaker than ||, so the whole test chooses between 1
            // and 0. No offset has a squared distance between 20 and 25, so these two terms cover
            // the full reach.
            EXPECT_EQ(Map().IsInSight(dx, dy), squared <= 20 || (squared == 25 && !excluded) ? 1 : 0)
                << dx << ", " << dy;
        }
    }
    EXPECT_EQ(Map().IsInSight(3, 4), 1);
    EXPECT_EQ(Map().IsInSight(4, 3), 1);
    EXPECT_EQ(Map().IsInSight(-4, 3), 0);
    EXPECT_EQ(Map().IsInSight(8, 0), 0);
}

TEST_F(MapSight, AWallOneTileAwayHidesTheTilesStraightBehindIt)
{
    SetTile(9, 8, kRock);
    Map().BeginAreaScan(8, 8);
    EXPECT_EQ(Map().IsInSight(1, 0), 1) << "the wall itself is seen";
    // The wall at offset (1, 0) closes sectors 32 to 96. The cells behind it lie wholly inside
    // that span: 51 to 77, 56 to 72, 58 to 69 and 59 to 68. The two cells checked after the loop,
    // 179 to 205 and 243 to 13, lie outside it.
    for (int32_t dx = 2; dx <= 5; ++dx)
        EXPECT_EQ(Map().IsInSight(dx, 0), 0) << dx;
    EXPECT_EQ(Map().IsInSight(-2, 0), 1);
    EXPECT_EQ(Map().IsInSight(0, 2), 1);
}

TEST_F(MapSight, TheMapsEdgeClosesTheScanAndAnOriginOffTheMapKeepsTheTable)
{
    Map().BeginAreaScan(0, 8);
    EXPECT_EQ(Map().IsInSight(-1, 0), 0);
    EXPECT_EQ(Map().IsInSight(-2, 0), 0);
    EXPECT_EQ(Map().IsInSight(2, 0), 1);
    // The rock goes in after the first scan. A new scan from (0, 8) would now hide offset (2, 0),
    // so the value 1 below is a leftover of the earlier scan: an origin off the map returns
    // without touching the table.
    SetTile(1, 8, kRock);
    Map().BeginAreaScan(-1, 8);
    EXPECT_EQ(Map().IsInSight(2, 0), 1) << "unchanged";
    Map().BeginAreaScan(0, 16);
    EXPECT_EQ(Map().IsInSight(2, 0), 1) << "unchanged";
}

// ---------------------------------------------------------------------------
// Colour codes.

TEST_F(MapSight, ColourCodesByOwnerTerrainAndKnowledge)
{
    DefineRoomType(5, kRoomFloor);
    DefineRoomType(6, kRoomFloor);
    DefineTerrain(30, kTerrainSolid | kTerrainIndestructible, 0, 0).SpecialValue = 5;
    struct Case {
        const char* name;
        uint8_t terrain;
        uint16_t owner;
        int32_t code;
    };
    const int32_t localNumber = GetPlayerNumber(local);
    const int32_t neutralNumber = GetPlayerNumber(neutral);
    const Case cases[] = {
        {"neutral floor", kClaimed, neutral, kColourNeutralFloor},
        {"claimable neutral floor", kFloor, neutral, kColourClaimableFloor},
        {"destructible rock", kRock, neutral, kColourDestructibleRock},
        {"indestructible rock", kImpenetrable, neutral, kColourUnknown},
        {"destructible special", kGold, neutral, kColourDestructibleSpecial},
        {"indestructible special", 30, neutral, kColourIndestructibleSpecial},
        {"water", kWater, neutral, kColourWater},
        {"lava", kLava, neutral, kColourLava},
        {"owned floor", kClaimed, local, kColourOwnedOpen + localNumber},
        {"owned wall", kWall, local, kColourOwnedSolid + localNumber},
    };
    for (const Case& c : cases) {
        SetTile(3, 3, c.terrain, c.owner);
        // Sets the bit directly, which reveals the tile without sending a message or reaching
        // other tiles of a room. Most of the codes expected here depend on it, since an unrevealed
        // tile usually computes as unknown.
        At(3, 3)->OwnerWord |= kOwnerRevealed;
        EXPECT_EQ(Map().ComputeTileColourCode(3, 3), c.code) << c.name;
    }
    AddRoom(5, local, {{4, 4}});
    AddRoom(6, neutral, {{5, 5}});
    At(4, 4)->OwnerWord |= kOwnerRevealed;
    At(5, 5)->OwnerWord |= kOwnerRevealed;
    // Both rooms stand on the same floor terrain, so it is the room type 5 that brings the heart
    // code. The owner's number is added to the base code, as it is for owned floors and walls.
    EXPECT_EQ(Map().ComputeTileColourCode(4, 4), kColourHeart + localNumber);
    EXPECT_EQ(Map().ComputeTileColourCode(5, 5), kColourOwnedOpen + neutralNumber) << "a neutral room";
    // The engine's flag on a cell takes precedence over the code that owner and room would give.
    engine.flaggedCells.insert({5, 5});
    EXPECT_EQ(Map().ComputeTileColourCode(5, 5), kColourHighlighted);
}

TEST_F(MapSight, SeenTilesShowOnlyTerrainThatIsVisibleWhenSeen)
{
    SetTile(3, 3, kWater, neutral);
    At(3, 3)->SetSeen();
    EXPECT_EQ(Map().ComputeTileColourCode(3, 3), kColourUnknown);
    // Changing the terrain's flag changes what is computed from now on, but the stored code at x +
    // y * 16 stays as SetSeen wrote it, because ComputeTileColourCode returns a code without
    // storing it.
    GetTerrain(kWater).Flags |= kTerrainVisibleWhenSeen;
    EXPECT_EQ(Map().ComputeTileColourCode(3, 3), kColourWater);
    EXPECT_EQ(Map().ColourCodes[3 + 3 * 16], kColourUnknown) << "SetSeen stored the code of its time";
    const std::vector<GameMessage> changed = engine.MessagesOf(kMessageTileChanged);
    ASSERT_EQ(changed.size(), 1u);
    engine.messages.clear();
    At(3, 3)->SetSeen();
    EXPECT_TRUE(engine.messages.empty()) << "seen once";
}

TEST_F(MapSight, RefreshesKeepTheCodesOfKnownUndiggableTiles)
{
    SetTile(2, 2, kClaimed, neutral);
    At(2, 2)->OwnerWord |= kOwnerRevealed;
    SetTile(3, 2, kRock, neutral);           // diggable
    At(3, 2)->OwnerWord |= kOwnerRevealed;
    SetTile(4, 2, kClaimed, enemy);          // a known enemy door tile
    At(4, 2)->OwnerWord |= kOwnerRevealed;
    At(4, 2)->FlagByte |= kTileDoorFlag;
    SetTile(5, 2, kClaimed, local);          // hidden
    // Stores the computed codes first, so that the refreshes below have a real code to keep on (2,
    // 2) and to replace on the others.
    Map().UpdateColourCodesInRect(0, 0, 16, 16);
    uint16_t* codes = Map().ColourCodes;
    // The rectangle is given as position and size: columns 2 to 5 of row 2, with the last argument
    // asking for the highlight. The revealed floor at (2, 2) keeps its code, while the diggable,
    // the enemy door and the hidden tile take the highlight. Row 2 starts at index 2 * 16 = 32.
    Map().RefreshColourCodesInRect(2, 2, 4, 1, 1);
    EXPECT_EQ(codes[2 + 32], kColourNeutralFloor);
    EXPECT_EQ(codes[3 + 32], kColourHighlighted);
    EXPECT_EQ(codes[4 + 32], kColourHighlighted);
    EXPECT_EQ(codes[5 + 32], kColourHighlighted);
    Map().RefreshColourCodesInRect(-5, -5, 100, 100, 0);
    EXPECT_EQ(codes[3 + 32], kColourDestructibleRock) << "clipped to the map; back to the computed code";
    Map().RefreshTileColourCode(2, 2, 1);
    EXPECT_EQ(codes[2 + 32], kColourNeutralFloor) << "revealed and not diggable: kept";
    Map().RefreshTileColourCode(3, 2, 1);
    EXPECT_EQ(codes[3 + 32], kColourHighlighted);
    Map().RefreshTileColourCode(99, 2, 1);
    world->RefreshTileColourCode(3, 2, 0);
    EXPECT_EQ(codes[3 + 32], kColourDestructibleRock);
}

// ---------------------------------------------------------------------------
// Reveal flags.

TEST_F(MapSight, HideAllAndRefreshAllChangeEveryTileWithOneNotice)
{
    Map().RefreshAll();
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_TRUE(Map().MapElements[i].IsRevealed());
    EXPECT_EQ(Map().ColourCodes[0], kColourOwnedOpen + GetPlayerNumber(local));
    EXPECT_EQ(At(5, 5)->NeighbourMask, 0) << "masks recomputed: all the same floor";
    // Changing 256 tiles one by one would bring a notice for each. The whole map is announced once
    // instead, with its size, 16 by 16, packed into the two halves of Param2.
    ASSERT_EQ(engine.messages.size(), 1u);
    EXPECT_EQ(engine.messages[0].Id, kMessageAreaChanged);
    EXPECT_EQ(engine.messages[0].Param2, (16 << 16) | 16);
    engine.messages.clear();
    Map().HideAll();
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_FALSE(Map().MapElements[i].IsRevealed());
    EXPECT_EQ(Map().ColourCodes[0], kColourUnknown);
    ASSERT_EQ(engine.messages.size(), 1u);
}

TEST_F(MapSight, TheLevelStartRevealsTheLocalAreaButNotTheMapsBorder)
{
    FillRect(0, 0, 15, 15, kRock, neutral);
    // Reveal spreads from local floor to the tiles at its four sides: (3, 5) touches (4, 5), while
    // (3, 3) meets (4, 4) at a corner and stays hidden.
    FillRect(4, 4, 6, 6, kClaimed, local);
    SetTile(7, 5, kWater, neutral);            // beside the area: revealed, masks refreshed
    SetTile(8, 5, kWater, neutral);
    SetTile(10, 10, kWall, local);             // a local wall: its neighbours stay hidden
    // A terrain with this flag is revealed without any local floor nearby, but the border takes
    // precedence: (12, 2) and (0, 5) have the same terrain and differ in the result.
    DefineTerrain(33, kTerrainRevealedAtStart, 0, 0);
    SetTile(12, 2, 33, neutral);
    SetTile(0, 5, 33, neutral);                // on the border
    Map().RevealOwnedArea();
    EXPECT_TRUE(At(5, 5)->IsRevealed());
    EXPECT_TRUE(At(3, 5)->IsRevealed()) << "a side neighbour of local floor";
    EXPECT_FALSE(At(3, 3)->IsRevealed()) << "diagonals are not";
    EXPECT_TRUE(At(7, 5)->IsRevealed());
    EXPECT_NE(At(7, 5)->NeighbourMask, 0);
    EXPECT_TRUE(At(10, 10)->IsRevealed());
    EXPECT_FALSE(At(11, 10)->IsRevealed());
    EXPECT_TRUE(At(12, 2)->IsRevealed());
    EXPECT_FALSE(At(0, 5)->IsRevealed());
    ASSERT_EQ(engine.messages.size(), 1u) << "one notice for the whole map";
    EXPECT_EQ(engine.messages[0].Id, kMessageAreaChanged);
    EXPECT_EQ(Map().ColourCodes[5 + 5 * 16], kColourOwnedOpen + GetPlayerNumber(local)) << "codes follow the flags";
    EXPECT_EQ(Map().ColourCodes[0 + 5 * 16], kColourUnknown);
}

TEST_F(MapSight, RoomsOfSomeKindsRevealAndHideAsAWhole)
{
    // The room's kind decides how a change to one tile spreads. Kind 3 reveals and hides all its
    // tiles together, kind 8 reveals together but hides singly, and kind 1 does both singly. The
    // rooms belong to the enemy, so the local player's ownership does not reveal them.
    DefineRoomType(3, kRoomFloor).TileKind = 3;
    DefineRoomType(6, kRoomFloor).TileKind = 8;
    DefineRoomType(7, kRoomFloor).TileKind = 1;
    AddRoom(3, enemy, {{2, 2}, {3, 2}, {4, 2}});
    AddRoom(6, enemy, {{2, 5}, {3, 5}});
    AddRoom(7, enemy, {{2, 8}, {3, 8}});
    At(3, 2)->MarkChanged();
    EXPECT_TRUE(At(2, 2)->IsRevealed() && At(3, 2)->IsRevealed() && At(4, 2)->IsRevealed());
    EXPECT_EQ(engine.MessagesOf(kMessageTileChanged).size(), 3u) << "one notice for each tile revealed";
    At(2, 2)->Hide();
    EXPECT_FALSE(At(2, 2)->IsRevealed() || At(3, 2)->IsRevealed() || At(4, 2)->IsRevealed());
    At(3, 5)->MarkChanged();
    EXPECT_TRUE(At(2, 5)->IsRevealed());
    At(3, 5)->Hide();
    EXPECT_TRUE(At(2, 5)->IsRevealed()) << "kind 8 reveals as a whole but hides tile by tile";
    EXPECT_FALSE(At(3, 5)->IsRevealed());
    At(3, 8)->MarkChanged();
    EXPECT_FALSE(At(2, 8)->IsRevealed());
    EXPECT_TRUE(At(3, 8)->IsRevealed());
    EXPECT_EQ(Map().ColourCodes[3 + 8 * 16], kColourOwnedOpen + GetPlayerNumber(enemy));
}
