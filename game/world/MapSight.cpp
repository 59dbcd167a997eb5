// Sight, reveal flags and minimap colour codes of the tile map.
//
// The line test and the area scan are part of the deterministic simulation
// (integers only); the reveal flags and the colour codes depend on the local
// player and stay out of the checksum.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "game/bridge/EngineInterface.h"
#include "game/things/Door.h"
#include "game/world/Map.h"
#include "game/world/MapInternal.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/IntMath.h"

using namespace mapdetail;

namespace {

// Door type flag: a low door, which blocks sight only in some modes.
constexpr uint32_t kDoorLow = 0x40;

// One tile in 16.16 fixed point.
constexpr int64_t kTileFixed = 65536;
// Stands for "never reached" on an axis without movement. A real fraction is at most 65536 * 16384
// = 2^30, so the other axis wins the comparison.
constexpr int64_t kLargestFraction = 0x7FFFFFFF;

inline int32_t TileOf(int64_t fixed)
{
    // Arithmetic shift: a coordinate left of the map gives a negative tile,
    // which is off the map.
    return int32_t(fixed >> 16);
}

// One shared open sector is enough, so a partly covered cell still counts as open. A cell with an
// empty mask, as the origin has, never does.
bool IsSectorOpen(const uint64_t open[4], const AreaScanCell& cell)
{
    return ((open[0] & cell.SectorMask[0]) | (open[1] & cell.SectorMask[1]) | (open[2] & cell.SectorMask[2]) |
            (open[3] & cell.SectorMask[3])) != 0;
}

void CloseSectors(uint64_t open[4], const AreaScanCell& cell)
{
    for (int32_t i = 0; i < 4; ++i)
        open[i] &= ~cell.SectorMask[i];
}

} // namespace

// ---------------------------------------------------------------------------
// The line test.

int32_t CMap::IsTileSightBlocked(int32_t column, int32_t row, int32_t doorMode, int32_t lowDoors) const
{
    // A line that leaves the map is blocked there, which also ends its walk.
    if (!Opened || !IsTileOnMap(column, row))
        return 1;
    const uint8_t shape = GetTileShape(uint32_t(column), uint32_t(row));
    // Solid tiles block whatever the door arguments say; those arguments matter only for a tile on
    // which a door thing is found.
    if (shape & kShapeBlockedBit)
        return 1;
    // Only shapes above this value go on to the thing search, which spares plain open tiles the
    // lookup.
    if (shape <= kShapeDoorAbove)
        return 0;
    const CThing* door =
        FindThing(*GetMapElement(uint32_t(column), uint32_t(row)), [](CThing* t) { return t->Type == kThingDoor; });
    if (!door)
        return 0;
    const bool low = (DoorTypeFlags(door) & kDoorLow) != 0;
    // In mode 0 every door blocks, except a low one when lowDoors is set.
    if (doorMode == 0)
        return lowDoors && low ? 0 : 1;
    // In the other modes a high door never blocks, and a low one blocks only while lowDoors is 0.
    if (!lowDoors)
        return low ? 1 : 0;
    return 0;
}

// Walks from tile to tile and tests each one as it is entered. The start tile is not tested, the
// destination is: a line from tile (2,2) to (5,2) tests (3,2), (4,2) and (5,2). A line within a
// single tile is clear without any test.
int32_t CMap::IsLineClear(const CFixedVector& from, const CFixedVector& to, int32_t doorMode, int32_t lowDoors) const
{
    // World units times 16: 16.16 fixed-point tiles. 64-bit arithmetic, so
    // that long lines cannot overflow the products.
    int64_t x = int64_t(from.x) * 16;
    int64_t y = int64_t(from.y) * 16;
    int64_t dx = (int64_t(to.x) - from.x) * 16;
    int64_t dy = (int64_t(to.y) - from.y) * 16;
    // Taken once from the whole move, because dx and dy are used up during the walk; the corner
    // test needs the direction to find the tiles beside the line.
    const bool east = dx > 0;
    const bool south = dy > 0;
    // The remaining distances only shrink: when they start within 32 bits
    // every division can be a 32-bit one (the dividend, at most 2^30,
    // always is), with the same quotients.
    const bool narrow = dx > INT32_MIN && dx <= INT32_MAX && dy > INT32_MIN && dy <= INT32_MAX;
    auto divide = [narrow](int64_t a, int64_t b) {
        return narrow ? int64_t(int32_t(a) / int32_t(b)) : a / b;
    };
    for (;;) {
        // 1. The destination's tile is reached.
        if (TileOf(x + dx) == TileOf(x) && TileOf(y + dy) == TileOf(y))
            return 1;
        // 2. Distances to the next boundary and the fractions of the move
        // (in 1/16384) that reach them.
        const int64_t sx = dx >= 0 ? kTileFixed - (x & 0xFFFF) : -(x & 0xFFFF) - 1;
        // As for sx, the step ends on the first unit inside the next tile, so it is never 0. From
        // 0x18000 (tile 1.5) a positive move steps 32768 to 0x20000, tile 2; a negative one steps
        // -32769 to 0xFFFF, tile 0. Without the extra -1 the position would stay in tile 1.
        const int64_t sy = dy >= 0 ? kTileFixed - (y & 0xFFFF) : -(y & 0xFFFF) - 1;
        // Step and distance have the same sign, so the fraction is not negative. With sx = 32768
        // and dx = 131072 it is 4096, a quarter of the remaining move.
        const int64_t tx = dx != 0 ? divide(sx * 16384, dx) : kLargestFraction;
        const int64_t ty = dy != 0 ? divide(sy * 16384, dy) : kLargestFraction;
        // 3. Step to the nearer boundary.
        bool crossedColumn = false;
        bool crossedRow = false;
        if (ty > tx) {
            // The other axis advances by the same fraction of its remaining distance. The shift
            // rounds down, also for negative moves, and the exact rounding decides which tiles are
            // visited, so it must not change.
            const int64_t my = (tx * dy) >> 14;
            y += my;
            dy -= my;
            x += sx;
            dx -= sx;
            crossedColumn = true;
            // Rounding can put y exactly on its own boundary step although its fraction was
            // larger. The row has then changed as well, and the move must be handled as a corner.
            crossedRow = my != 0 && my == sy;
        } else if (ty < tx) {
            const int64_t mx = (ty * dx) >> 14;
            x += mx;
            dx -= mx;
            y += sy;
            dy -= sy;
            crossedRow = true;
            crossedColumn = mx != 0 && mx == sx;
        } else {
            // Equal fractions mean that the line passes through the corner itself, so both axes
            // step at once.
            x += sx;
            dx -= sx;
            y += sy;
            dy -= sy;
            crossedColumn = true;
            crossedRow = true;
        }
        // 4, 5. Through a corner, both tiles beside it must be open.
        if (crossedColumn && crossedRow) {
            // The position is already in the diagonal tile, one unit past each boundary, so going
            // back one unit on one axis gives a tile beside the corner. Moving from (3,3) to (4,4)
            // tests (4,3) and (3,4); one blocked tile is enough to end the line.
            if (IsTileSightBlocked(TileOf(x), TileOf(south ? y - 1 : y + 1), doorMode, lowDoors) ||
                IsTileSightBlocked(TileOf(east ? x - 1 : x + 1), TileOf(y), doorMode, lowDoors))
                return 0;
        }
        // Tested before the loop's top can report success, so a blocked destination tile makes the
        // line unclear.
        if (IsTileSightBlocked(TileOf(x), TileOf(y), doorMode, lowDoors))
            return 0;
    }
}

// ---------------------------------------------------------------------------
// The area scan.

void CMap::BuildAreaScanTables()
{
    // The records in row order: dy from +7 down to -7, dx from -7 up to +7.
    int32_t index = 0;
    for (int32_t dy = kScanRadius; dy >= -kScanRadius; --dy) {
        for (int32_t dx = -kScanRadius; dx <= kScanRadius; ++dx) {
            AreaScanCell& cell = m_cells[index++];
            cell = AreaScanCell{};
            cell.Dx = dx;
            cell.Dy = dy;
            // The origin covers no arc and keeps an empty mask. Its distance of 0 puts it first
            // after the sort, which is why the scan starts at entry 1.
            if (dx == 0 && dy == 0)
                continue;
            // The sectors of the cell's corners seen from the origin's
            // centre, in half tiles with y negated; the cell covers the arc
            // between the two corners of extreme angle (for a cell on an
            // axis these are its two near corners).
            int32_t angles[4];
            int32_t n = 0;
            // Doubling the offsets keeps the corners in integers: the centre lies at 2 * dx and
            // the corners at 2 * dx - 1 and 2 * dx + 1.
            for (int32_t sxSign = -1; sxSign <= 1; sxSign += 2) {
                for (int32_t sySign = -1; sySign <= 1; sySign += 2)
                    angles[n++] = IntArcTan2(2 * dx + sxSign, -(2 * dy + sySign));
            }
            int32_t bestStart = 0;
            int32_t bestSpan = 2048;
            // Each corner is tried as the start of the arc, and the one with the smallest reach to
            // the other three wins. The mask of 2047 handles the wrap at the full circle: for
            // angles 2000, 2040, 10 and 30, start 2000 gives a span of 78, while the others give
            // more than 2000.
            for (int32_t a = 0; a < 4; ++a) {
                int32_t span = 0;
                for (int32_t b = 0; b < 4; ++b)
                    span = std::max(span, (angles[b] - angles[a]) & 2047);
                if (span < bestSpan) {
                    bestSpan = span;
                    bestStart = angles[a];
                }
            }
            // The 2048 angle steps fall into 256 sectors of 8. In the example above the arc runs
            // from sector 250 to sector 3.
            cell.StartSector = uint8_t(bestStart >> 3);
            cell.EndSector = uint8_t(((bestStart + bestSpan) & 2047) >> 3);
            // Both end sectors belong to the arc, and the count wraps from 255 to 0. The end is
            // tested after the bit is set, so an arc within one sector still gets its bit.
            for (uint32_t s = cell.StartSector;; s = (s + 1) & 255) {
                cell.SectorMask[s >> 6] |= uint64_t(1) << (s & 63);
                if (s == cell.EndSector)
                    break;
            }
        }
    }
    // Nearest first, by this exchange sort over the row-ordered records;
    // its order among equal distances is the one the scan depends on.
    auto squared = [](const AreaScanCell& cell) { return cell.Dx * cell.Dx + cell.Dy * cell.Dy; };
    // After each turn of p, the farthest record among 0..p stands at p. Swaps also move records of
    // equal distance past each other, so a library sort could leave them in another order and
    // change the scan's result.
    for (int32_t p = kScanCellCount - 1; p >= 1; --p) {
        for (int32_t q = p - 1; q >= 0; --q) {
            if (squared(m_cells[q]) > squared(m_cells[p]))
                std::swap(m_cells[q], m_cells[p]);
        }
    }
    // Set after the sort, so that the entries the scan visits are the nearest ones.
    m_scanCellCount = kScanCellsUsed;
}

// Runs a whole scan around one tile, with the records that BuildAreaScanTables prepared. The
// result is m_sightTable, a square centred on the origin, with 1 for each visible cell.
void CMap::BeginAreaScan(int32_t column, int32_t row)
{
    m_scanColumn = int16_t(column);
    m_scanRow = int16_t(row);
    // With no open map or an origin off the map, the table keeps its earlier contents.
    if (!Opened || !IsTileOnMap(column, row))
        return;
    std::memset(m_sightTable, 0, sizeof m_sightTable);
    // Every sector starts open; during the scan sectors are only closed, never reopened.
    for (uint64_t& word : m_openMask)
        word = ~uint64_t(0);
    m_sightTable[kScanRadius * kScanSide + kScanRadius] = 1;
    for (int32_t entry = 1; entry < m_scanCellCount; ++entry)
        ScanAreaCell(entry);
}

// Depends on the nearest-first order: a cell can be hidden only by cells handled before it.
void CMap::ScanAreaCell(int32_t entry)
{
    const AreaScanCell& cell = m_cells[entry];
    const int32_t x = m_scanColumn + cell.Dx;
    const int32_t y = m_scanRow + cell.Dy;
    if (!IsTileOnMap(x, y)) {
        // The outside of the map hides what lies behind it, and its cells are not marked visible.
        CloseSectors(m_openMask, cell);
        return;
    }
    // Marked before the cell closes its own sectors, so a wall is visible itself and hides only
    // later cells. In the other order no blocking cell would ever be seen.
    if (IsSectorOpen(m_openMask, cell))
        m_sightTable[(cell.Dy + kScanRadius) * kScanSide + cell.Dx + kScanRadius] = 1;
    // Mode 0 with lowDoors set: doors block the scan, low doors do not.
    if (IsTileSightBlocked(x, y, 0, 1))
        CloseSectors(m_openMask, cell);
}

// ---------------------------------------------------------------------------
// Colour codes.

int32_t CMap::ComputeTileColourCode(int32_t column, int32_t row) const
{
    OwnerNumberCache cache;
    return ComputeColourCode(column, row, cache);
}

// The first matching rule gives the code, so the order of the tests is the order of precedence.
// The cache carries the last owner's number from tile to tile, so that a run of tiles with one
// owner needs one player lookup.
int32_t CMap::ComputeColourCode(int32_t column, int32_t row, OwnerNumberCache& cache) const
{
    if (!Opened || !IsTileOnMap(column, row))
        return kColourUnknown;
    // Comes before the reveal test, so a highlighted tile shows as such even while it is hidden.
    if (CEngineInterface* engine = EngineOf(World)) {
        if (engine->TestTileCellFlag(column, row))
            return kColourHighlighted;
    }
    const MapElement* element = GetMapElement(uint32_t(column), uint32_t(row));
    const TerrainDefinition& terrain = element->GetTerrain();
    if (!element->IsRevealed() && !(element->IsSeen() && (terrain.Flags & kTerrainVisibleWhenSeen)))
        return kColourUnknown;
    const CRoom* room = element->GetRoomTag() != 0 ? element->GetRoom() : nullptr;
    const uint16_t ownerTag = element->GetOwnerTag();
    if (!cache.valid || cache.tag != ownerTag) {
        const CPlayer* owner = LivePlayer(ownerTag);
        cache.tag = ownerTag;
        // A tag without a live player counts as number 0, the first code of each owner range.
        cache.number = owner ? owner->Number : 0;
        cache.valid = true;
    }
    const int32_t number = cache.number;
    // Comes before the owner and solid tests, so a heart tile gets the heart code whatever its
    // shape.
    if (room && room->TypeId == kRoomTypeDungeonHeart)
        return kColourHeart + number;
    if (ownerTag != NeutralPlayerId)
        return (GetTileShape(uint32_t(column), uint32_t(row)) & kShapeBlockedBit) ? kColourOwnedSolid + number
                                                                                    : kColourOwnedOpen + number;
    // Reached only by neutral tiles: a room there is coloured as open owned ground.
    if (element->GetRoomTag() != 0)
        return kColourOwnedOpen + number;
    if (IsSolidTerrain(terrain)) {
        const bool indestructible = (terrain.Flags & kTerrainIndestructible) != 0;
        if (terrain.SpecialValue != 0)
            return indestructible ? kColourIndestructibleSpecial : kColourDestructibleSpecial;
        // Plain indestructible rock shares its code with unknown tiles, so the two look alike on
        // the minimap.
        return indestructible ? kColourUnknown : kColourDestructibleRock;
    }
    if (IsWaterTerrain(terrain))
        return kColourWater;
    if (IsLavaTerrain(terrain))
        return kColourLava;
    return (terrain.ExtraFlags & kTerrainExtraClaimableNeutralFloor) ? kColourClaimableFloor : kColourNeutralFloor;
}

int32_t CMap::UpdateTileColourCode(int32_t column, int32_t row)
{
    if (!ColourCodes || !IsTileOnMap(column, row))
        return kColourUnknown;
    const int32_t code = ComputeTileColourCode(column, row);
    ColourCodes[uint32_t(column) + uint32_t(row) * Width] = uint16_t(code);
    return code;
}

void CMap::UpdateColourCodesInRect(int32_t column, int32_t row, int32_t width, int32_t height)
{
    const int32_t x0 = std::max(column, 0);
    const int32_t y0 = std::max(row, 0);
    // The sum is made in 64 bits so that a large width cannot overflow. A rectangle at column -2
    // with width 5 is cut to columns 0..2; one wholly off the map leaves the loops empty.
    const int32_t x1 = int32_t(std::min<int64_t>(int64_t(column) + width, Width));
    const int32_t y1 = int32_t(std::min<int64_t>(int64_t(row) + height, Height));
    if (!ColourCodes)
        return;
    OwnerNumberCache cache;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x)
            ColourCodes[uint32_t(x) + uint32_t(y) * Width] = uint16_t(ComputeColourCode(x, y, cache));
    }
}

void CMap::RefreshTileColourCode(int32_t column, int32_t row, int32_t highlight)
{
    if (!ColourCodes || !IsTileOnMap(column, row))
        return;
    const MapElement* element = GetMapElement(uint32_t(column), uint32_t(row));
    // A revealed tile that cannot be dug keeps its code; hidden and diggable tiles are rewritten.
    if (element->IsRevealed() && !(element->GetTerrain().Flags & kTerrainDiggable))
        return;
    // Without the highlight the code is computed afresh, which can still give the highlighted one
    // while the engine's cell flag is set.
    ColourCodes[uint32_t(column) + uint32_t(row) * Width] =
        uint16_t(highlight ? kColourHighlighted : ComputeTileColourCode(column, row));
}

void CMap::RefreshColourCodesInRect(int32_t column, int32_t row, int32_t width, int32_t height, int32_t highlight)
{
    if (!ColourCodes)
        return;
    const int32_t x0 = std::max(column, 0);
    const int32_t y0 = std::max(row, 0);
    const int32_t x1 = int32_t(std::min<int64_t>(int64_t(column) + width, Width));
    const int32_t y1 = int32_t(std::min<int64_t>(int64_t(row) + height, Height));
    const uint16_t local = LocalPlayerOf(World);
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            const MapElement* element = GetMapElement(uint32_t(x), uint32_t(y));
            const TerrainDefinition& terrain = element->GetTerrain();
            const bool known =
                element->IsRevealed() || (element->IsSeen() && (terrain.Flags & kTerrainVisibleWhenSeen));
            // Unlike RefreshTileColourCode, this also counts seen tiles of terrain that shows when
            // seen as known, and rewrites a door tile that the local player does not own.
            const bool keeps = known && !(terrain.Flags & kTerrainDiggable) &&
                               (!element->HasDoorFlag() || element->GetOwnerTag() == local);
            if (keeps)
                continue;
            ColourCodes[uint32_t(x) + uint32_t(y) * Width] =
                uint16_t(highlight ? kColourHighlighted : ComputeTileColourCode(x, y));
        }
    }
}

void CMap::RefreshTile(int32_t column, int32_t row)
{
    UpdateTileColourCode(column, row);
    SendTileNotice(kMessageTileChanged, column, row, 1);
    UpdateNeighbourMasks(column, row, 1);
}

// ---------------------------------------------------------------------------
// Reveal flags of the whole map.

void CMap::HideAll()
{
    if (!MapElements)
        return;
    const size_t count = size_t(Width) * Height;
    // Only the reveal bit is cleared; the rest of the owner word stays.
    for (size_t i = 0; i < count; ++i)
        MapElements[i].OwnerWord &= uint16_t(~kOwnerRevealed);
    SendNotice(World, 0, PackTileWord(int32_t(Width), int32_t(Height)), 0, kMessageAreaChanged);
    // Must follow the loop, because the codes are computed from the reveal flags.
    UpdateColourCodesInRect(0, 0, int32_t(Width), int32_t(Height));
}

// Reveals the whole map, then rebuilds what follows from it: neighbour masks, notice and colour
// codes.
void CMap::RefreshAll()
{
    if (!MapElements)
        return;
    const size_t count = size_t(Width) * Height;
    for (size_t i = 0; i < count; ++i)
        MapElements[i].OwnerWord |= kOwnerRevealed;
    int32_t delta[8];
    MakeNeighbourDeltas(delta);
    // A pass of its own, so that each mask is computed when all tiles already have their new flag.
    for (uint32_t row = 0; row < Height; ++row) {
        for (uint32_t column = 0; column < Width; ++column)
            WriteNeighbourMask(int32_t(column), int32_t(row), ComputeNeighbourMask(int32_t(column), int32_t(row), delta));
    }
    SendNotice(World, 0, PackTileWord(int32_t(Width), int32_t(Height)), 0, kMessageAreaChanged);
    UpdateColourCodesInRect(0, 0, int32_t(Width), int32_t(Height));
}

void CMap::RevealOwnedArea()
{
    if (!MapElements)
        return;
    const uint16_t local = LocalPlayerOf(World);
    // Up, down, left, right.
    static constexpr int32_t kSides[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    for (uint32_t row = 0; row < Height; ++row) {
        for (uint32_t column = 0; column < Width; ++column) {
            MapElement* element = GetMapElement(column, row);
            const TerrainDefinition& terrain = element->GetTerrain();
            // A local player of 0 matches no tile, not even one with owner tag 0; then only the
            // terrain flag below reveals.
            if (local != 0 && element->GetOwnerTag() == local) {
                element->OwnerWord |= kOwnerRevealed;
                // An owned solid tile reveals just itself; owned open ground also reveals its four
                // direct neighbours, such as the walls around it.
                if (IsSolidTerrain(terrain))
                    continue;
                for (const auto& side : kSides) {
                    const int32_t x = int32_t(column) + side[0];
                    const int32_t y = int32_t(row) + side[1];
                    if (!IsTileOnMap(x, y))
                        continue;
                    MapElement* neighbour = GetMapElement(uint32_t(x), uint32_t(y));
                    neighbour->OwnerWord |= kOwnerRevealed;
                    if (neighbour->GetTerrain().Flags & kTerrainNumberedVariants)
                        UpdateNeighbourMasks(x, y, 1);
                }
            } else if (terrain.Flags & kTerrainRevealedAtStart) {
                element->OwnerWord |= kOwnerRevealed;
            }
        }
    }
    SendNotice(World, 0, PackTileWord(int32_t(Width), int32_t(Height)), 0, kMessageAreaChanged);
    // The map's border stays hidden.
    for (uint32_t column = 0; column < Width; ++column) {
        // Cleared last, because the loop above may have revealed border tiles. Height - 1 and
        // Width - 1 are unsigned, so the map needs at least one row and one column.
        GetMapElement(column, 0)->OwnerWord &= uint16_t(~kOwnerRevealed);
        GetMapElement(column, Height - 1)->OwnerWord &= uint16_t(~kOwnerRevealed);
    }
    for (uint32_t row = 0; row < Height; ++row) {
        GetMapElement(0, row)->OwnerWord &= uint16_t(~kOwnerRevealed);
        GetMapElement(Width - 1, row)->OwnerWord &= uint16_t(~kOwnerRevealed);
    }
    // The minimap follows the new flags (a skirmish reveals after the level
    // finished its own colour pass).
    UpdateColourCodesInRect(0, 0, int32_t(Width), int32_t(Height));
}
