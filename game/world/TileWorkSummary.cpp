/*
 * Keeps a 64-bit mask of possible work for each tile and, for each block, the OR of its tiles'
 * masks. Update computes everything from the map while the summary is stale; after that NoteTile
 * recomputes single tiles and folds the result into their block. Both paths go through
 * ComputeTileMask, so kept and rebuilt masks follow the same rules. A searcher gets its test bits
 * from QueryMask and compares them with block masks, which mean something only after Update has
 * cleared the stale mark.
 */
#include "game/world/TileWorkSummary.h"

#include <algorithm>

#include "game/things/Thing.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/MapInternal.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"

using namespace mapdetail;

namespace {

// Bits of a mask: 16 player slots per kind, and one "every player" bit for
// the objects on water and the neutral player's weak walls.
constexpr int32_t kObjectBase = 0;
// Objects use bits 0 to 15 plus 16 for everyone, weak walls 17 to 32 plus 33, and claimable floors
// 34 to 49.
constexpr int32_t kWeakWallBase = 17;
constexpr int32_t kClaimableBase = 34;
constexpr uint64_t kObjectsForAll = uint64_t(1) << 16;
constexpr uint64_t kWeakWallForAll = uint64_t(1) << 33;

constexpr uint32_t kNoClaimTerrain = kTerrainWater | kTerrainLava;

uint64_t SlotBit(int32_t base, uint16_t player)
{
    // Tags 3 and 19 both give slot 3, so with base 17 both use bit 20.
    return uint64_t(1) << (base + (player & 15));
}

bool HoldsObject(const MapElement& element)
{
    for (const CThing* thing = FirstThing(element); thing; thing = NextThing(thing))
        if (thing->Type == kThingObject)
            return true;
    return false;
}

bool IsOwnableFloor(const TerrainDefinition& terrain)
{
    return (terrain.Flags & kTerrainOwnable) && !IsSolidTerrain(terrain);
}

} // namespace

void TileWorkSummary::Reset(int32_t width, int32_t height)
{
    // Negative sizes count as 0. Block counts round up so that a partial block at the edge is
    // kept: a width of 20 gives (20 + 7) >> 3 = 3 blocks.
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_blocksAcross = (m_width + kBlockSize - 1) >> kBlockShift;
    m_blocksDown = (m_height + kBlockSize - 1) >> kBlockShift;
    m_tiles.assign(size_t(m_width) * size_t(m_height), 0);
    m_blocks.assign(size_t(m_blocksAcross) * size_t(m_blocksDown), 0);
    m_stale = true;
    ++m_version;
}

void TileWorkSummary::Clear()
{
    Reset(0, 0);
}

// Includes the shared bits of the kinds asked for, so one AND against a block mask covers both the
// player's own work and everyone's. Claimable has no shared bit.
uint64_t TileWorkSummary::QueryMask(uint32_t kinds, uint16_t player)
{
    uint64_t mask = 0;
    if (kinds & kObjects)
        mask |= SlotBit(kObjectBase, player) | kObjectsForAll;
    if (kinds & kWeakWall)
        mask |= SlotBit(kWeakWallBase, player) | kWeakWallForAll;
    if (kinds & kClaimable)
        mask |= SlotBit(kClaimableBase, player);
    return mask;
}

// The position must be on the map, as the element pointer is used unchecked; only the side
// neighbours are tested for the map edge.
uint64_t TileWorkSummary::ComputeTileMask(const CMap& map, int32_t column, int32_t row)
{
    const MapElement& element = *map.GetMapElement(uint32_t(column), uint32_t(row));
    const TerrainDefinition& terrain = element.GetTerrain();
    const uint16_t owner = element.GetOwnerTag();
    const bool solid = IsSolidTerrain(terrain);
    uint64_t mask = 0;
    // An object on water sets only the shared bit, whoever owns the tile; on lava or land it
    // counts for the owner's slot.
    if (element.MapWhoHead != 0 && HoldsObject(element))
        mask |= (terrain.Flags & kTerrainWater) ? kObjectsForAll : SlotBit(kObjectBase, owner);
    if (solid && !(terrain.Flags & kTerrainIndestructible) && element.Health < terrain.FullHealth)
        mask |= owner == NeutralPlayerId ? kWeakWallForAll : SlotBit(kWeakWallBase, owner);
    if (!solid && !(terrain.Flags & kNoClaimTerrain)) {
        for (const auto& side : kSideOffsets) {
            const int32_t x = column + side[0], y = row + side[1];
            if (!map.IsTileOnMap(x, y))
                continue;
            const MapElement& neighbour = *map.GetMapElement(uint32_t(x), uint32_t(y));
            const uint16_t player = neighbour.GetOwnerTag();
            // One floor can be claimable for several players: between ownable floors of slots 3
            // and 5 it gets bits 37 and 39. A neighbour with the tile's own owner adds nothing.
            if (player != owner && IsOwnableFloor(neighbour.GetTerrain()))
                mask |= SlotBit(kClaimableBase, player);
        }
    }
    return mask;
}

void TileWorkSummary::Update(const CMap& map)
{
    if (!m_stale)
        return;
    // Without map elements the summary shrinks to nothing and stays stale, so a later Update tries
    // again once there is a map.
    if (int32_t(map.Width) != m_width || int32_t(map.Height) != m_height || !map.MapElements) {
        Reset(map.MapElements ? int32_t(map.Width) : 0, map.MapElements ? int32_t(map.Height) : 0);
        if (!map.MapElements)
            return;
    }
    // Blocks are only ORed into below, so old bits would survive without this; tile masks are
    // overwritten one by one.
    std::fill(m_blocks.begin(), m_blocks.end(), 0);
    for (int32_t row = 0; row < m_height; ++row)
        for (int32_t column = 0; column < m_width; ++column) {
            const uint64_t mask = ComputeTileMask(map, column, row);
            m_tiles[size_t(column + row * m_width)] = mask;
            m_blocks[size_t((column >> kBlockShift) + (row >> kBlockShift) * m_blocksAcross)] |= mask;
        }
    m_stale = false;
    // Raised without comparing old and new blocks, since a rebuild may have added bits anywhere.
    ++m_version;
}

void TileWorkSummary::NoteTile(const CMap& map, int32_t column, int32_t row, bool withSides)
{
    // A stale summary needs no single update, because the coming rebuild reads every tile anyway.
    if (m_stale || int32_t(map.Width) != m_width || int32_t(map.Height) != m_height)
        return;
    if (column < 0 || row < 0 || column >= m_width || row >= m_height)
        return;
    RefreshTile(map, column, row);
    if (!withSides)
        return;
    // The neighbours' claimable bits depend on this tile's owner and terrain, so leaving them out
    // could keep a "none" where work has appeared.
    for (const auto& side : kSideOffsets) {
        const int32_t x = column + side[0], y = row + side[1];
        if (x >= 0 && y >= 0 && x < m_width && y < m_height)
            RefreshTile(map, x, y);
    }
}

void TileWorkSummary::RefreshTile(const CMap& map, int32_t column, int32_t row)
{
    uint64_t& tile = m_tiles[size_t(column + row * m_width)];
    const uint64_t mask = ComputeTileMask(map, column, row);
    if (mask == tile)
        return;
    // Taken before the tile is overwritten. Going from 0110 to 0011 loses 0100 and gains 0001.
    const uint64_t lost = tile & ~mask;
    tile = mask;
    const int32_t blockColumn = column >> kBlockShift, blockRow = row >> kBlockShift;
    uint64_t& block = m_blocks[size_t(blockColumn + blockRow * m_blocksAcross)];
    // Only a gain raises the version: a lost bit leaves earlier results at worst too hopeful,
    // while a missed gain would hide work.
    if (mask & ~block) {
        block |= mask;
        ++m_version;
    }
    if (lost == 0)
        return;
    // A bit the tile lost may be held by no other tile of the block.
    const int32_t x0 = blockColumn << kBlockShift, y0 = blockRow << kBlockShift;
    // Edge blocks can be smaller: with a width of 20, block column 2 covers columns 16 to 19.
    const int32_t x1 = std::min(x0 + kBlockSize, m_width), y1 = std::min(y0 + kBlockSize, m_height);
    uint64_t merged = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            merged |= m_tiles[size_t(x + y * m_width)];
    block = merged;
}
