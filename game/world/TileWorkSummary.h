#pragma once
// A summary of the map, block by block, of where a worker's tile tests may
// find work: per 8 x 8 block of tiles, a mask of "some tile here may hold
// this kind of work for this player". The workers' ring search passes over
// blocks (and whole rings) whose mask holds none of the kinds its test
// looks for, so that an idle worker's search no longer reads every tile of
// the map.
//
// The mask may say "maybe" where no tile holds work (a bit is kept per
// player slot, tag & 15, so two players may share one), never "none" where
// a tile does. The map keeps it up to date where a tile's owner, terrain,
// health or objects change; it is derived state, neither saved nor
// checksummed, and rebuilt whole after the map opens or loads.
//
// The kinds, each for a player p (the owner of the searching worker):
// - objects: an object lies on a tile of p's, or on water;
// - weak wall: a breakable solid of p's or of the neutral player's below
//   its terrain's full health;
// - claimable: a floor that is neither water nor lava, not p's, beside an
//   ownable floor of p's.
#include <cstddef>
#include <cstdint>
#include <vector>

class CMap;
struct MapElement;

class TileWorkSummary {
public:
    static constexpr int32_t kBlockShift = 3;  // 8 x 8 tiles a block
    static constexpr int32_t kBlockSize = 1 << kBlockShift;

    // Kinds of work a query asks for.
    static constexpr uint32_t kObjects = 1;
    static constexpr uint32_t kWeakWall = 2;
    static constexpr uint32_t kClaimable = 4;

    // Sizes the summary for a width x height map and marks it out of date.
    void Reset(int32_t width, int32_t height);
    // Drops everything (the map closed).
    void Clear();
    // The next use rebuilds the whole summary (for callers that changed
    // tiles or terrain records behind the map's back).
    void Invalidate() { m_stale = true; }
    bool IsStale() const { return m_stale; }
    // Rebuilds the whole summary from the map when it is out of date.
    void Update(const CMap& map);

    // A tile's facts changed: its objects or health (withSides false), or
    // its owner or terrain, which the claimable kind of its four side
    // neighbours reads too (withSides true). Nothing while out of date.
    void NoteTile(const CMap& map, int32_t column, int32_t row, bool withSides);

    // The block bits a query for the kinds and player tests.
    static uint64_t QueryMask(uint32_t kinds, uint16_t player);
    // The mask of one tile, from the map as it is now (the differential
    // tests compare it with the kept one).
    static uint64_t ComputeTileMask(const CMap& map, int32_t column, int32_t row);

    int32_t BlocksAcross() const { return m_blocksAcross; }
    int32_t BlocksDown() const { return m_blocksDown; }
    uint64_t BlockMask(int32_t blockColumn, int32_t blockRow) const
    {
        return m_blocks[size_t(blockColumn + blockRow * m_blocksAcross)];
    }
    uint64_t TileMask(int32_t column, int32_t row) const { return m_tiles[size_t(column + row * m_width)]; }
    // Counts up whenever a block gains a bit, so that a search can tell
    // that what it derived from the summary has gone out of date.
    uint32_t Version() const { return m_version; }

    // Off, a search reads every tile as before (for the differential
    // tests); on by default.
    bool InUse = true;

private:
    void RefreshTile(const CMap& map, int32_t column, int32_t row);

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_blocksAcross = 0;
    int32_t m_blocksDown = 0;
    bool m_stale = true;
    uint32_t m_version = 0;
    std::vector<uint64_t> m_tiles;   // per tile, index column + row x width
    std::vector<uint64_t> m_blocks;  // per block, the OR of its tiles' masks
};
