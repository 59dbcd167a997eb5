#pragma once
// What the tile-piece builders read of one tile and its neighbours, taken
// once per tile. A tile off the map reads as off the map, blocked, not
// seen, without room, terrain or door flag.
#include <cstdint>

#include "game/bridge/Bridge.h"

class CWorld;
class CRoom;
struct RoomDefinition;

namespace bridgetiles {

// The eight neighbours in mask-bit order: N, NE, E, SE, S, SW, W, NW.
inline constexpr int32_t kNeighbourStep[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1},
                                                 {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}};

struct TileFacts {
    bool OnMap = false;
    const MapElement* Element = nullptr;
    const TerrainDefinition* Terrain = nullptr;  // null when the world's table lacks it
    uint16_t Cell = 0;
    bool Revealed = false;      // owner word bit 13
    bool InRevealCircle = false;
    bool Blocked = true;
    bool Door = false;          // cell bit 15
    CRoom* Room = nullptr;
    const RoomDefinition* RoomType = nullptr;  // null when the world's table lacks it
    uint32_t TerrainFlags() const;
    // Revealed, in the reveal circle or (ground) seen by a ground camera.
    bool Seen(bool ground) const { return OnMap && (Revealed || InRevealCircle || ground); }
};

CWorld* WorldOf(const CBridge& bridge);
// A terrain of the world's table, or null when the table does not hold it.
const TerrainDefinition* FindTerrain(CWorld* world, uint8_t id);
// A room's type definition from the world's table, or null.
const RoomDefinition* FindRoomType(CWorld* world, const CRoom* room);
TileFacts Gather(CBridge& bridge, CWorld* world, int32_t column, int32_t row);
inline TileFacts Neighbour(CBridge& bridge, CWorld* world, int32_t column, int32_t row, int32_t direction)
{
    const int32_t d = direction & 7;
    return Gather(bridge, world, column + kNeighbourStep[d][0], row + kNeighbourStep[d][1]);
}
// The colour of a terrain when it has the coloured flag (else black), or
// whatever its flags (always).
void TerrainColour(const TerrainDefinition* terrain, bool always, uint8_t out[3]);
void SetColour(uint8_t target[3], const uint8_t colour[3]);
// A resource reference's engine handle; 0 for none or an invalid one.
inline uint32_t Handle(const ResourceReference* reference)
{
    return reference && (reference->Flags & 1) ? reference->Handle : 0;
}
// The three bits (2q - 2, 2q - 1, 2q) mod 8 of a neighbour mask, the first
// the highest.
inline int32_t QuarterIndex(uint8_t mask, int32_t q)
{
    auto bit = [mask](int32_t k) { return (mask >> (k & 7)) & 1; };
    return (bit(2 * q - 2) << 2) | (bit(2 * q - 1) << 1) | bit(2 * q);
}
// Inside a box, right and bottom exclusive.
bool IsInBox(const QvBox& box, int32_t column, int32_t row);

} // namespace bridgetiles
