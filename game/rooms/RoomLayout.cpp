// A room's looks: the room-part byte of each of its tiles (which piece of
// room geometry the engine puts there), and its furniture and pillars. The
// furniture of a tile depends only on the tile's position (a hash of its
// column and row seeds every choice), so every machine and every
// refurnishing dresses a room the same way.
#include <vector>

#include "engine/EngineInterface.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/MapInternal.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace {

// Neighbours in the order of the room-part mask: N, NE, E, SE, S, SW, W, NW.
constexpr int32_t kEightWays[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
// Side neighbours: north, east, south, west.
constexpr int32_t kFourWays[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

// Fixed layouts, row by row from the room's first tile.
constexpr uint8_t kHeartLayout[5][5] = {{51, 35, 35, 35, 48},
                                        {34, 0, 16, 1, 32},
                                        {34, 19, 64, 17, 32},
                                        {34, 3, 18, 2, 32},
                                        {50, 33, 33, 33, 49}};
// Takes the place of the second row of kHeartLayout while the room is destroyed; only its second
// piece differs, 80 instead of 0.
constexpr uint8_t kHeartDestroyedSecondRow[5] = {34, 80, 16, 1, 32};
// Indexed [dy][dx] from the room's first tile, so the outer size is the depth in rows and the
// inner one the width in columns. The bounds tests in ComputeTileMask repeat these sizes and must
// change with them.
constexpr uint8_t kNineLayout[6][3] = {{32, 0, 34}, {32, 16, 34}, {32, 16, 34}, {32, 16, 34}, {32, 16, 34}, {240, 128, 240}};
constexpr uint8_t kElevenLayout[2][2] = {{0, 16}, {32, 48}};
constexpr uint8_t kTwelveLayout[6][3] = {{0, 16, 32},     {48, 64, 80},    {96, 112, 128},
                                         {144, 160, 176}, {192, 208, 224}, {240, 240, 240}};
// Kind 4's pieces by edge class h + 3 v.
constexpr uint8_t kEdgePieces[9] = {0, 16, 1, 19, 32, 17, 3, 18, 2};

// The pillar corners: the direction towards the corner and the offset of
// the pillar from the tile centre (1448 world units diagonally).
constexpr int32_t kPillarWays[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
// Row k belongs to row k of kPillarWays; the two tables must keep the same order.
constexpr int32_t kPillarOffsets[4][2] = {{1023, -1024}, {1023, 1023}, {-1024, 1023}, {-1024, -1024}};

constexpr int32_t kTileSize = 4096;
constexpr int32_t kHalfTile = 2048;

// Does no checking of its own. Callers test OnMap first or pass tiles that came from a room's own
// tile walk.
MapElement* At(int32_t column, int32_t row)
{
    return OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
}

bool OnMap(int32_t column, int32_t row)
{
    return OpenMap && OpenMap->IsTileOnMap(column, row);
}

// The per-tile seed of the furniture choices.
uint32_t TileHash(int32_t column, int32_t row)
{
    // Random takes its seed by pointer, so it works on local copies of column and row. The world's
    // own seed is not touched by this.
    uint32_t rowSeed = uint32_t(row);
    uint32_t columnSeed = uint32_t(column);
    const uint32_t a = Random(8838, &rowSeed, __FILE__, __LINE__);
    return a ^ Random(5874, &columnSeed, __FILE__, __LINE__);
}

// Successive draws share the caller's hash as their seed, so their order is part of the result: an
// extra draw put in front of another would change how existing rooms look.
uint32_t Draw(uint32_t range, uint32_t* hash)
{
    return Random(range, hash, __FILE__, __LINE__);
}

// Must cover each type that GetPillarObjectType gives an object. Types listed here without one, 0,
// 24 and 25, still have their obstructed marks cleared and are still refurnished when a tile
// beside them changes.
bool HasPillars(uint8_t type)
{
    switch (type) {
    case 0: case 1: case 4: case 12: case 14: case 15: case 16: case 24: case 25: case 26:
        return true;
    default:
        return false;
    }
}

// The pillar object type; 0 for a pillar room without one (24 and 25).
uint8_t GetPillarObjectType(uint8_t type)
{
    switch (type) {
    case 1: return 76;
    case 4: return 78;
    case 12: return 82;
    case 14: return 84;
    case 15: return 85;
    case 16: return 79;
    case 26: return 141;
    default: return 0;
    }
}

// Column 3 gives x = 3 * 4096 + 2048 = 14336. The height is the floor's at that very point, so the
// tile must be on the map.
CFixedVector TileCentre(int32_t column, int32_t row)
{
    CFixedVector point{column * kTileSize + kHalfTile, row * kTileSize + kHalfTile, 0};
    point.z = At(column, row)->GetFloorHeight(point);
    return point;
}

// A full turn is 2048 steps and the mask wraps anything outside it, so 2048 becomes 0. The last
// angle is set as well, so that the two agree once the object is placed.
void SetAngles(CObject* object, int32_t angle)
{
    object->Angle = uint16_t(angle & 2047);
    *object->GetLastAngle() = uint16_t(angle & 2047);
}

// Writes the last position along with the move, so that the object does not keep the place it was
// created at as its previous one.
void MoveObject(CObject* object, const CFixedVector& point)
{
    object->MoveTo(point);
    *object->GetLastPosition() = point;
}

// The world's seed is left alone while a saved game is read: what it would
// draw comes back with the saved objects.
bool MayDrawWorldSeed(const CWorld* world)
{
    return world && (world->Status & kWorldReadingSavedGame) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// The room-part byte.

uint8_t CRoomManager::ComputeTileMask(int32_t column, int32_t row)
{
    // Nothing is written in this method; UpdateTilePart stores the result. Tiles without a usable
    // room, and layouts that cannot place the tile, get their present byte back.
    if (!OnMap(column, row))
        return 0;
    const MapElement* element = At(column, row);
    const uint8_t current = element->NeighbourMask;
    const CRoom* room = GetRoom(element->GetRoomTag());
    if (!room || !room->TypeData)
        return current;
    // Compares room tags, so a neighbouring room of the same type and owner counts as outside.
    const auto inRoom = [room](int32_t x, int32_t y) { return OnMap(x, y) && At(x, y)->GetRoomTag() == room->TagId; };
    // Compares terrain and owner instead of the room tag, so two touching rooms of one owner on
    // the same terrain draw as if joined. Bit k stands for entry k of kEightWays: only north and
    // east matching gives 1 + 4 = 5.
    const auto sameMask = [&]() {
        uint8_t mask = 0;
        for (int32_t k = 0; k < 8; ++k) {
            const int32_t x = column + kEightWays[k][0];
            const int32_t y = row + kEightWays[k][1];
            if (OnMap(x, y) && At(x, y)->TerrainType == element->TerrainType &&
                At(x, y)->GetOwnerTag() == element->GetOwnerTag())
                mask |= uint8_t(1u << k);
        }
        return mask;
    };
    // Fails when a side neighbour lies off the map, and the callers then keep the present byte.
    const auto edgeClass = [&](int32_t& out) {
        for (const auto& side : kFourWays)
            if (!OnMap(column + side[0], row + side[1]))
                return false;
        // Gives 0 when the room does not continue behind the tile, 1 when it continues on both
        // sides and 2 when only behind. In a 3 x 3 room the middle of the top row has h = 1 and v
        // = 0, so edge class 1 and, for kind 4, piece 16; the bottom right corner has class 2 + 3
        // * 2 = 8 and piece 2. A strip one tile wide gets 0 across its width.
        const auto axis = [&](int32_t dx, int32_t dy) {
            if (!inRoom(column - dx, row - dy))
                return 0;
            return inRoom(column + dx, row + dy) ? 1 : 2;
        };
        out = axis(1, 0) + 3 * axis(0, 1);
        return true;
    };
    // The fixed layouts are read relative to FirstSlab, so a wrong first tile would shift the
    // whole pattern.
    const int32_t dx = column - room->FirstSlab[0];
    const int32_t dy = row - room->FirstSlab[1];
    switch (room->TypeData->TileKind) {
    case 1:
    case 10:
        return 0;
    case 0:  // a type whose record set no layout kind draws as kind 2
    case 2:
    case 5:
    case 7:
        return sameMask();
    case 3: {
        int32_t edge = 0;
        return edgeClass(edge) ? uint8_t(edge) : current;
    }
    case 4: {
        int32_t edge = 0;
        return edgeClass(edge) ? kEdgePieces[edge] : current;
    }
    case 8:
        // A tile outside the five by five pattern keeps its byte, whereas kinds 9, 11 and 12 fall
        // back to 16.
        if (dx < 0 || dy < 0 || dx >= 5 || dy >= 5)
            return current;
        if (dy == 1 && room->IsDestroyed())
            return kHeartDestroyedSecondRow[dx];
        return kHeartLayout[dy][dx];
    case 9:
        return dx >= 0 && dy >= 0 && dx < 3 && dy < 6 ? kNineLayout[dy][dx] : 16;
    case 11:
        return dx >= 0 && dy >= 0 && dx < 2 && dy < 2 ? kElevenLayout[dy][dx] : 16;
    case 12:
        return dx >= 0 && dy >= 0 && dx < 3 && dy < 6 ? kTwelveLayout[dy][dx] : 16;
    case 13: {
        const int32_t orientation = room->Orientation;
        if (orientation == 8)
            return current;
        int32_t piece = 0;
        if (orientation >= 0 && orientation <= 3) {
            // Orientations 0 and 2 look back along the row of tiles, 1 and 3 along the column.
            const int32_t wx = (orientation == 0 || orientation == 2) ? -1 : 0;
            const int32_t wy = (orientation == 1 || orientation == 3) ? -1 : 0;
            const auto gate = [&](int32_t steps) {
                const int32_t x = column + steps * wx;
                const int32_t y = row + steps * wy;
                return OnMap(x, y) && At(x, y)->IsPlayersRoomOfType(23, room->Owner, 0);
            };
            // Finds the tile's place in a run of three by looking for the owner's type 23 tiles
            // one and two steps back: two back means the last, only one back the middle, neither
            // the first. Orientations 2 and 3 count the pieces the other way round.
            const bool a = gate(2);
            const bool b = gate(1);
            if (orientation <= 1)
                piece = a ? 3 : (b ? 4 : 5);
            else
                piece = a ? 5 : (b ? 4 : 3);
        }
        // The piece goes in the upper four bits and the turn in the lowest two. The middle tile
        // with orientation 0 gives 4 * 16 + 1 = 65; the first with orientation 3 gives 3 * 16 + 0
        // = 48.
        return uint8_t(piece * 16 + ((orientation + 1) & 3));
    }
    default:
        return current;
    }
}

void CRoomManager::UpdateTilePart(int32_t column, int32_t row)
{
    if (!OnMap(column, row))
        return;
    MapElement* element = At(column, row);
    const CRoom* room = GetRoom(element->GetRoomTag());
    if (!room || !room->TypeData)
        return;
    // Kept because NoteTileMaskChange is told the old byte after the new one has been stored.
    const uint8_t before = element->NeighbourMask;
    element->NeighbourMask = ComputeTileMask(column, row);
    NoteTileMaskChange(column, row, before);
    // Only layout kind 7 goes on to change the navigation shape and report an area; for the others
    // the new byte is all there is to do.
    if (room->TypeData->TileKind != 7)
        return;
    // A tile that stops being a placement tile gives its shape back.
    SetNavigationTileShape(column, row, element->IsRoomPlacementTile() ? 4 : 0);
    // Away from the map's edges the reported area reaches two tiles each way: tile (10, 10) gives
    // columns and rows 8 to 12.
    int32_t left = column - 2;
    int32_t top = row - 2;
    int32_t width = 5;
    int32_t height = 5;
    if (left <= 1) {
        left = 1;
        width = 3;
    }
    if (top < 1) {
        top = 1;
        height = 3;
    }
    // Clipped to the map.
    const int32_t right = std::min<int32_t>(left + width - 1, int32_t(OpenMap->Width) - 1);
    const int32_t bottom = std::min<int32_t>(top + height - 1, int32_t(OpenMap->Height) - 1);
    // An area that clipping has left empty is not sent.
    if (World && right >= left && bottom >= top)
        World->SendEngineMessage(
            GameMessage{PackTileWord(left, top), PackSizeWord(left, top, right, bottom), 0, kMessageAreaChanged});
}

void CRoomManager::UpdateRoomTiles(CRoom* room)
{
    if (room)
        ForEachRoomTile(*room, [this](int32_t x, int32_t y) { UpdateTilePart(x, y); });
}

// Derives the phase of the alternating placement from the leftmost interior tile: (7, 4) gives 11
// & 1 = 1. Of several tiles in that column the first one met counts, and without an interior tile
// the phase is 0. It reads the stored NeighbourMask, so the room's tile parts must be up to date
// first.
void CRoomManager::UpdateSpecialTileOffset(CRoom* room)
{
    if (!room || (room->TypeId != 9 && room->TypeId != 10 && room->TypeId != 15))
        return;
    int32_t bestColumn = 0;
    int32_t bestRow = 0;
    bool found = false;
    ForEachRoomTile(*room, [&](int32_t x, int32_t y) {
        if (At(x, y)->NeighbourMask == kInteriorMask && (!found || x < bestColumn)) {
            bestColumn = x;
            bestRow = y;
            found = true;
        }
    });
    room->PlacementPhase = uint8_t((bestColumn + bestRow) & 1);
}

// Covers wall alignment and pillars only; furniture is a separate call to FurnishRoom.
void CRoomManager::MeasureRoom(CRoom* room)
{
    UpdateWallAlignment(room);
    PlaceRoomPillars(room);
}

// ---------------------------------------------------------------------------
// Furniture.

void CRoomManager::FurnishRoom(CRoom* room)
{
    // Only adds objects. A caller that refurnishes must first remove the earlier auto-placed ones,
    // as UpdateRoomsAroundTile does, or they would stand twice.
    if (!room || !room->TypeData || !World)
        return;
    // The types' own furnishing first: the hatchery's coops; the guard
    // post, workshop, prison, temple, graveyard, casino and crypt come
    // with their handlers.
    if (room->TypeId == 4)
        room->FurnishHatchery();
    if (room->TypeId == 14)
        room->FurnishGraveyard();
    if (room->TypeId == 26)
        room->FurnishCrypt();
    if (room->TypeId == 15)
        room->FurnishCasino();

    if (room->TypeId == 10)
        room->FurnishWorkshopCorners();
    if (room->TypeId == 9)
        room->FurnishGuardPost();
    if (room->TypeId == 11)
        room->FurnishPrisonDoor();
    if (room->TypeId == 13)
        room->FurnishTemple();
    const RoomDefinition& type = *room->TypeData;
    const uint32_t flags = type.Flags;
    const uint16_t owner = room->Owner;
    std::vector<std::pair<int32_t, int32_t>> tiles;
    ForEachRoomTile(*room, [&tiles](int32_t x, int32_t y) { tiles.emplace_back(x, y); });

    // Each object made here is entered in the room's auto-placed list and marked AutoPlaced, which
    // is how later clean-up finds it. Type 0 or a failed creation gives null, and the callers then
    // leave the tile bare.
    const auto create = [&](uint8_t objectType, const CFixedVector& at) -> CObject* {
        CObject* object = nullptr;
        if (objectType == 0 || !World->Things.CreateObject(objectType, owner, at, &object) || !object)
            return nullptr;
        room->AddAutoPlacedObject(object);
        object->AutoPlaced = 1;
        *object->GetLastPosition() = at;
        return object;
    };

    if (type.WorkObjectTypes[0] != 0 && (flags & kRoomFlagFloorFurniture)) {
        // Counts the leading filled slots; a gap ends the count. The outer test has already seen
        // the first slot filled, so the range drawn from is at least 1.
        int32_t n = 0;
        while (n < 4 && type.WorkObjectTypes[n] != 0)
            ++n;
        // The fourth slot is shared. When the type also furnishes walls, the slot belongs to them
        // and the floor chooses among the first three only.
        if ((flags & kRoomFlagWallFurniture) && n == 4)
            n = 3;
        for (const auto& [x, y] : tiles) {
            if (!At(x, y)->IsRoomPlacementTile())
                continue;
            const CFixedVector centre = TileCentre(x, y);
            uint32_t hash = TileHash(x, y);
            const uint8_t objectType = type.WorkObjectTypes[Draw(uint32_t(n), &hash)];
            CObject* object = create(objectType, centre);
            if (!object)
                continue;
            SetAngles(object, 0);
            switch (objectType) {
            case 8:
                object->RenderInfo.Rotation[0] = 1536;
                object->SetState(30);
                break;
            case 14: {
                // Starts again from the tile's hash instead of going on from the draw that chose
                // the object type.
                uint32_t fresh = TileHash(x, y);
                SetAngles(object, int32_t(Draw(2048, &fresh)));
                break;
            }
            case 31: case 32: case 33: case 34: {
                // Small tilts either way, wrapped into the 2048-step circle: a draw of 0 gives
                // -88, stored as 1960. The other axis runs from -50 to 49.
                const int32_t third = (int32_t(Draw(170, &hash)) - 88) & 2047;
                const int32_t second = (int32_t(Draw(100, &hash)) - 50) & 2047;
                object->RenderInfo.Rotation[2] = int16_t(third);
                object->RenderInfo.Rotation[1] = int16_t(second);
                break;
            }
            case 46:
                for (int32_t w = 0; w < 3; ++w)
                    object->SetWord(w, 0);
                SetAngles(object, int32_t(Draw(2048, &hash)));
                break;
            case 49: case 50: case 51: {
                CFixedVector moved = centre;
                // Shifts the object by -1024 to 1023 on each axis, at most halfway to the edge, so
                // it stays on its tile. The height remains that of the centre.
                moved.x += int32_t(Draw(2048, &hash)) - 1024;
                moved.y += int32_t(Draw(2048, &hash)) - 1024;
                MoveObject(object, moved);
                SetAngles(object, int32_t(Draw(2048, &hash)));
                break;
            }
            case 64: {
                // Odd rows are turned by 1024, half a circle, so neighbouring rows face opposite
                // ways.
                SetAngles(object, (y & 1) ? 1024 : 0);
                const uint32_t variant = Draw(3, &hash);
                if (object->TypeData)
                    object->RenderInfo.SetAnimation(object->TypeData->GetAnimation(int32_t(variant)), 4096,
                                                    uint8_t(variant + 4), 1);
                // The variant stays with the book case in its first word.
                object->SetWord(0, int32_t(variant));
                break;
            }
            case 87: {
                // Two objects of type 30 join this one, 2000 units either way along y. That is 48
                // short of the tile's edge, so both still stand on this tile.
                for (int32_t towards : {2000, -2000}) {
                    CFixedVector at = centre;
                    at.y += towards;
                    create(30, at);
                }
                break;
            }
            default:
                break;
            }
        }
    }

    if (type.WorkObjectTypes[3] != 0 && (flags & kRoomFlagWallFurniture)) {
        // The wall choices are slots 3 to 5, again counted up to the first gap. The outer test
        // makes sure that n is at least 1.
        int32_t n = 0;
        while (n < 3 && type.WorkObjectTypes[3 + n] != 0)
            ++n;
        // Sides are numbered as in kFourWays: north is less y, east more x, south more y, west
        // less x.
        const auto towardsWall = [](CFixedVector point, int32_t side, int32_t d) {
            switch (side) {
            case 0: point.y -= d; break;
            case 1: point.x += d; break;
            case 2: point.y += d; break;
            default: point.x -= d; break;
            }
            return point;
        };
        for (const auto& [x, y] : tiles) {
            int32_t side = 0;
            // Tiles for which no wall side is found get no wall furniture.
            if (!At(x, y)->GetRoomWallSides(&side))
                continue;
            const CFixedVector centre = TileCentre(x, y);
            uint32_t hash = TileHash(x, y);
            const uint8_t objectType = type.WorkObjectTypes[3 + Draw(uint32_t(n), &hash)];
            CObject* object = create(objectType, centre);
            if (!object)
                continue;
            // Turns the object's back to the wall by facing the opposite side: a wall on side 0
            // gives 2 * 512 = 1024, one on side 3 gives 1 * 512 = 512.
            const int32_t facing = ((side + 2) & 3) * 512;
            SetAngles(object, facing);
            // Distance from the tile centre towards the wall, whose edge is at 2048. The usual
            // 1792 leaves 256 units; type 8 goes closer, to 64, while 62 and 63 stay 896 away and
            // leave room for the second object placed behind them.
            int32_t d = 1792;
            if (objectType == 8) {
                d = 1984;
                object->SetState(30);
            } else if (objectType == 62 || objectType == 63) {
                d = 1152;
                if (objectType == 62)
                    object->SetState(40);
            }
            MoveObject(object, towardsWall(centre, side, d));
            if (objectType == 29) {
                // Unlike the choices above, this draw comes from the world's seed, not the tile's
                // hash. Both words get the same value, so they start out equal.
                const int32_t target = MayDrawWorldSeed(World)
                                           ? int32_t(Random(4096, &World->GameSeed, __FILE__, __LINE__))
                                           : 0;
                object->SetWord(0, target);
                object->SetWord(1, target);
            } else if (objectType == 58) {
                for (int32_t w = 0; w < 3; ++w)
                    object->SetWord(w, 0);
            }
            if (objectType == 62 || objectType == 63) {
                // The companion of types 62 and 63 stands between them and the wall. Losing it
                // does not undo the main object, which stays as it is.
                CObject* wheel = create(8, centre);
                if (wheel) {
                    SetAngles(wheel, facing);
                    wheel->SetState(30);
                    MoveObject(wheel, towardsWall(centre, side, 1984));
                    // Its first word: burning (1) or not.
                    wheel->SetWord(0, objectType == 62 ? 1 : 0);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Pillars.

void CRoomManager::PlaceRoomPillars(CRoom* room)
{
    if (!room || !World || !HasPillars(room->TypeId))
        return;
    const uint8_t pillarType = GetPillarObjectType(room->TypeId);
    // Matches by type and owner, not by room tag, so adjoining rooms of one kind are judged as one
    // shape and get no pillars along their common border.
    const auto inRoom = [this, room](int32_t x, int32_t y) { return TileRoomIsOf(x, y, room->TypeId, room->Owner) != 0; };
    std::vector<std::pair<int32_t, int32_t>> tiles;
    ForEachRoomTile(*room, [&tiles](int32_t x, int32_t y) { tiles.emplace_back(x, y); });
    for (const auto& [x, y] : tiles) {
        MapElement* element = At(x, y);
        // Remembered before the mark is cleared, so that the end of the loop can tell a real
        // change from a mark that was cleared and set again.
        const int32_t oldMark = (element->OwnerWord & kOwnerObstructed) ? 1 : 0;
        element->OwnerWord = uint16_t(element->OwnerWord & ~kOwnerObstructed);
        int32_t placed = 0;
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t dx = kPillarWays[k][0];
            const int32_t dy = kPillarWays[k][1];
            // The tile must be a corner: the room ends behind it on both axes and fills the 3 x 3
            // block ahead. In a room covering 10 to 12 both ways, tile (10, 10) passes with
            // direction (1, 1), because (9, 10) and (10, 9) are outside. Such a room gets one
            // pillar in each corner tile; a room two tiles wide gets none.
            if (inRoom(x - dx, y) || inRoom(x, y - dy))
                continue;
            bool block = true;
            for (int32_t i = 0; i <= 2 && block; ++i)
                for (int32_t j = 0; j <= 2 && block; ++j)
                    block = inRoom(x + i * dx, y + j * dy);
            // A tile that already holds a room object gets no pillar. This is why pillars have to
            // be placed before the furniture.
            if (!block || element->FindRoomObject())
                continue;
            // 24 and 25 pass the test but have no pillar: nothing stands
            // there and the tile stays unmarked.
            if (pillarType == 0)
                continue;
            CFixedVector at = TileCentre(x, y);
            // Moves the pillar off the centre towards the block just tested, hence into the room
            // and not out at its corner.
            at.x += kPillarOffsets[k][0];
            at.y += kPillarOffsets[k][1];
            CObject* pillar = nullptr;
            placed = World->Things.CreateObject(pillarType, room->Owner, at, &pillar) && pillar ? 1 : 0;
            if (placed) {
                SetAngles(pillar, ((k + 3) & 3) * 512);
                room->AddAutoPlacedObject(pillar);
                pillar->AutoPlaced = 1;
                *pillar->GetLastPosition() = at;
            }
            element->OwnerWord = uint16_t(element->OwnerWord | kOwnerObstructed);
        }
        // The distances round the tile follow its mark, which a pillar that
        // could not be made leaves set too.
        const int32_t newMark = (element->OwnerWord & kOwnerObstructed) ? 1 : 0;
        // Distances are updated only when the mark differs from before, so placing the same
        // pillars again costs nothing here.
        if (oldMark != newMark)
            OpenMap->UpdateBlockDistances(x, y, 0);
    }
}

void CRoomManager::RemoveRoomPillars(CRoom* room)
{
    if (!room || !World || !HasPillars(room->TypeId))
        return;
    std::vector<std::pair<int32_t, int32_t>> tiles;
    ForEachRoomTile(*room, [&tiles](int32_t x, int32_t y) { tiles.emplace_back(x, y); });
    for (const auto& [x, y] : tiles) {
        MapElement* element = At(x, y);
        // Cleared even for types without a pillar object, which then have nothing to destroy.
        element->OwnerWord = uint16_t(element->OwnerWord & ~kOwnerObstructed);
        const uint8_t pillarType = GetPillarObjectType(room->TypeId);
        if (pillarType == 0)
            continue;
        CObject* pillar = nullptr;
        // At most four rounds, one for each possible corner direction. The pointer is reset each
        // time so that a stale pillar cannot pass the test after a failed search.
        for (int32_t guard = 0; guard < 4 && element->FindObjectOfType(pillarType, &pillar) && pillar; ++guard) {
            // Taken off the room's list before it is destroyed; otherwise the list would keep an
            // entry for an object that is gone.
            if (pillar->AutoPlaced && pillar->RoomId == room->TagId)
                room->RemoveAutoPlacedObject(pillar);
            World->Things.DestroyObject(pillar->TagId);
            pillar = nullptr;
        }
    }
}

// Neither creates nor removes anything: tiles where a pillar of the room's type stands are marked
// obstructed again and their distances updated with the caller's flag. Tiles without a pillar keep
// their mark as it was.
void CRoomManager::MarkRoomPillars(CRoom* room, int32_t flag)
{
    if (!room || !HasPillars(room->TypeId) || GetPillarObjectType(room->TypeId) == 0)
        return;
    const uint8_t pillarType = GetPillarObjectType(room->TypeId);
    ForEachRoomTile(*room, [&](int32_t x, int32_t y) {
        MapElement* element = At(x, y);
        CObject* pillar = nullptr;
        if (!element->FindObjectOfType(pillarType, &pillar) || !pillar)
            return;
        OpenMap->UpdateBlockDistances(x, y, flag);
        element->OwnerWord = uint16_t(element->OwnerWord | kOwnerObstructed);
    });
}

// ---------------------------------------------------------------------------
// Around a changed tile.

void CRoomManager::UpdateRoomsAroundTile(int32_t column, int32_t row)
{
    if (!OpenMap || !World)
        return;
    // Only the four side neighbours are visited, not the tile itself. A room that touches the tile
    // on two sides is handled twice; since the rebuild starts by clearing the auto-placed objects,
    // they do not pile up.
    for (const auto& side : kFourWays) {
        const int32_t x = column + side[0];
        const int32_t y = row + side[1];
        if (!OnMap(x, y))
            continue;
        CRoom* room = GetRoom(At(x, y)->GetRoomTag());
        if (!room || !room->TypeData)
            continue;
        const RoomDefinition& type = *room->TypeData;
        // The lights come off before the room is rebuilt and go back on after it is furnished.
        if (type.LightValue != 0)
            RemoveRoomLights(room);
        UpdateWallAlignment(room);
        if (HasPillars(room->TypeId) || (type.Flags & kRoomFlagWallFurniture)) {
            // The order matters. Clearing comes first because FurnishRoom only adds; the phase is
            // worked out before objects are placed; pillars precede furniture because a tile that
            // already holds a room object is refused a pillar.
            room->RemoveAllAutoPlacedObjects();
            UpdateSpecialTileOffset(room);
            PlaceRoomPillars(room);
            FurnishRoom(room);
        }
        if (type.LightValue != 0)
            RestoreRoomLighting(room);
        // Left until the end, so that the capacity is worked out on the rebuilt room.
        room->RecalculateCapacity();
    }
}

void CRoomManager::SettleThingsOnTile(int32_t column, int32_t row)
{
    if (!OnMap(column, row))
        return;
    const MapElement* element = At(column, row);
    // The list first: moving a thing relinks it.
    std::vector<CThing*> things;
    mapdetail::FindThing(*element, [&things](CThing* thing) {
        if (thing->Type == kThingCreature || thing->Type == kThingObject || thing->Type == kThingDeadBody)
            things.push_back(thing);
        // Returning false keeps the search going, so the whole list of the tile is gathered.
        return false;
    });
    for (CThing* thing : things) {
        const int32_t floor = element->GetFloorHeight(thing->Position);
        // When the floor has dropped, only the stored floor height follows and the thing keeps its
        // own z. When it has risen or stayed, the thing is set on it. A floor going from 1024 to 0
        // leaves z alone; one going from 0 to 1024 lifts z to 1024.
        if (thing->FloorHeight > floor) {
            thing->FloorHeight = int16_t(floor);
            thing->MoveTo(thing->Position);
        } else {
            CFixedVector point = thing->Position;
            point.z = floor;
            thing->MoveTo(point);
            thing->FloorHeight = int16_t(floor);
        }
    }
}
