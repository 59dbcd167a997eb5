// Seeds of fuzz_tile_pieces (the input layout is described at the top of
// fuzz_tile_pieces.cpp): an empty map, a walled level with rooms, a water
// and lava shore with bridges, and unseen ground under a highlight.
#include <cstdint>
#include <string>
#include <vector>

#include "SeedFormats.h"

namespace fuzzing {

namespace {

struct TerrainSeed {
    uint8_t id;
    uint32_t flags;
    uint16_t drawFlags;
    uint8_t variants;
    uint16_t fullHealth;
    uint8_t waves;
    uint8_t colour[3];
};
struct RoomSeed {
    uint8_t type;
    uint8_t shape;
    uint8_t typeFlags;
    uint8_t orientation;
    int8_t alignX;
    int8_t alignY;
    uint8_t destroyed;
    uint8_t firstX;
    uint8_t firstY;
    uint8_t value;
};
struct TileSeed {
    uint8_t terrain = 0;
    uint16_t owner = 0;
    uint8_t flagByte = 0;
    uint8_t part = 0;
    uint16_t health = 0;
    uint8_t extra = 0;
};

// Collects one input: two leading bytes, then the records that Terrains() and Rooms() append, in
// the order they are called, then the tiles. With one call of each that makes 2 + 6 x 16 + 3 x 10
// + 256 x 8 = 2176 bytes.
class TileMapSeed {
public:
    TileMapSeed(uint8_t cameraMode, uint8_t switches) { bytes = {cameraMode, switches}; }
    void Terrains(const std::vector<TerrainSeed>& terrains)
    {
        // Six records whatever the list holds, so that what follows keeps its offset: missing ones
        // are written as zeros and a seventh would be dropped.
        for (size_t i = 0; i < 6; ++i) {
            const TerrainSeed t = i < terrains.size() ? terrains[i] : TerrainSeed{0, 0, 0, 0, 0, 0, {0, 0, 0}};
            U8(t.id);
            U32(t.flags);
            U16(t.drawFlags);
            U8(t.variants);
            U16(t.fullHealth);
            U8(t.waves);
            for (uint8_t c : t.colour)
                U8(c);
            U16(0);
        }
    }
    void Rooms(const std::vector<RoomSeed>& rooms)
    {
        for (size_t i = 0; i < 3; ++i) {
            // An unused slot still takes its ten bytes, with orientation 8 and both alignments -1,
            // which the casts below write as 0xFF.
            const RoomSeed r = i < rooms.size() ? rooms[i] : RoomSeed{0, 0, 0, 8, -1, -1, 0, 0, 0, 0};
            for (uint8_t b : {r.type, r.shape, r.typeFlags, r.orientation, uint8_t(r.alignX), uint8_t(r.alignY),
                              r.destroyed, r.firstX, r.firstY, r.value})
                U8(b);
        }
    }
    TileSeed tiles[16][16];
    std::vector<uint8_t> Bytes()
    {
        // Works on a copy, so the tiles are not left behind in the member and a second call gives
        // the same result.
        std::vector<uint8_t> out = bytes;
        // Row by row, x running fastest: tile (x, y) starts 8 * (16 * y + x) bytes into the grid,
        // so (3, 2) is at 280.
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                const TileSeed& t = tiles[y][x];
                out.push_back(t.terrain);
                out.push_back(uint8_t(t.owner));
                out.push_back(uint8_t(t.owner >> 8));
                out.push_back(t.flagByte);
                out.push_back(t.part);
                out.push_back(uint8_t(t.health));
                out.push_back(uint8_t(t.health >> 8));
                out.push_back(t.extra);
            }
        return out;
    }

private:
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v)
    {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    std::vector<uint8_t> bytes;
};

// Combined with the owner number in one field: 0x2001 is owner 1, revealed.
constexpr uint16_t kRevealed = 0x2000;
constexpr uint32_t kSolidWall = 0x1 | 0x800 | 0x10000 | 0x20000 | 0x20000000;

std::vector<TerrainSeed> LevelTerrains()
{
    return {
        {2, 0x40000, 0, 4, 200, 0, {0, 0, 0}},             // open floor, random variants
        {3, kSolidWall, 0, 4, 400, 0, {90, 80, 70}},        // walls with faces and damage stages
        {27, 0x1, 0x2, 0, 0, 0, {0, 0, 0}},                 // unseen rock
        {9, 0x20000000, 0, 0, 0, 0, {200, 40, 40}},         // door colour
        {4, 0x80 | 0x1000, 0x100, 0, 1, 1, {0, 0, 0}},      // water blob with waves
        {20, 0x10 | 0x10000000, 0, 0, 100, 0, {0, 0, 0}},   // room floor that lights
    };
}

} // namespace

void AddTilePieceSeeds(std::vector<Seed>& seeds)
{
    seeds.push_back({"tile_pieces", "empty", TileMapSeed(3, 0).Bytes()});

    // Walls round a library, a framed room and a wooden bridge over a pool.
    TileMapSeed level(3, 0x04);
    level.Terrains(LevelTerrains());
    // The first tiles given here, (2, 2), (9, 2) and (4, 12), lie in the areas that the loops
    // below mark with extra 1, 2 and 3. Moving an area means changing both places.
    level.Rooms({{6, 5, 0x8, 8, 0, -1, 0, 2, 2, 0}, {18, 1, 0x8, 8, -1, 0, 0, 9, 2, 0}, {8, 2, 0x1, 8, -1, -1, 0, 4, 12, 0}});
    // Fills the whole grid first. The area loops after it overwrite only the fields they name, so
    // owner and health from here stay.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            TileSeed& t = level.tiles[y][x];
            const bool border = x == 0 || y == 0 || x == 15 || y == 15;
            t.terrain = border ? 3 : 2;
            t.owner = uint16_t(kRevealed | (x < 8 ? 1 : 3));
            t.health = uint16_t(border ? 250 : 200);
            t.extra = border ? 0x10 : 0;
            t.part = uint8_t(x * 16 + y);
        }
    for (int32_t y = 2; y <= 6; ++y)
        for (int32_t x = 2; x <= 6; ++x) {
            TileSeed& t = level.tiles[y][x];
            t.terrain = 20;
            t.extra = 1;
            // The inner 3 x 3 tiles get 255. On the ring x + y runs from 4 to 12 and the mask
            // drops bit 3, so (2, 2) gives 4, (2, 6) gives 0 and (6, 6) gives 4 again.
            t.part = (x > 2 && x < 6 && y > 2 && y < 6) ? 255 : uint8_t((x + y) & 0xC7);
        }
    for (int32_t y = 2; y <= 9; ++y)
        for (int32_t x = 9; x <= 11; ++x) {
            level.tiles[y][x].terrain = 20;
            level.tiles[y][x].extra = 2;
        }
    for (int32_t y = 11; y <= 13; ++y)
        for (int32_t x = 2; x <= 7; ++x) {
            level.tiles[y][x].terrain = 4;
            level.tiles[y][x].part = 255;
        }
    // Has to follow the pool loop, which would turn row 12 back into water. Rows 11 and 13 stay
    // water on both sides of the bridge.
    for (int32_t x = 2; x <= 7; ++x) {
        level.tiles[12][x].terrain = 20;
        level.tiles[12][x].extra = 3;
        level.tiles[12][x].part = 0x44;
    }
    // The first index is y, so the two cells are (7, 7) and (8, 7), on the floor between the first
    // two rooms.
    level.tiles[7][7].extra = 0x04;  // a door cell
    level.tiles[7][8].extra = 0x0C;  // a marked door cell
    seeds.push_back({"tile_pieces", "rooms_and_walls", level.Bytes()});

    // The same under a ground camera, blinking, highlighted, translucent,
    // with an engine that refuses every third submission.
    TileMapSeed ground(2, 0x3F);
    ground.Terrains(LevelTerrains());
    ground.Rooms({{23, 1, 0x8, 3, 0, 0, 1, 2, 2, 1}, {13, 7, 0x8, 8, -1, -1, 0, 9, 2, 1}, {5, 8, 0, 8, -1, -1, 1, 4, 12, 3}});
    // Copied after the last change to level, so its rooms, pool and doors carry over. Only the
    // tiles are shared; the records were written separately above.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ground.tiles[y][x] = level.tiles[y][x];
    ground.tiles[4][4].extra = 0x21 | 0x40;
    seeds.push_back({"tile_pieces", "ground_refusing", ground.Bytes()});

    // Unseen ground: no tile revealed, some seen.
    TileMapSeed unseen(3, 0x08);
    unseen.Terrains(LevelTerrains());
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // Every third diagonal is wall, such as (0, 0), (1, 2) and (3, 0). The owner is left
            // at 0, so no tile carries kRevealed.
            unseen.tiles[y][x].terrain = uint8_t((x + y) % 3 == 0 ? 3 : 2);
            unseen.tiles[y][x].flagByte = uint8_t((x & 1) ? 0x40 : 0);
        }
    seeds.push_back({"tile_pieces", "unseen", unseen.Bytes()});
}

} // namespace fuzzing
