// The pieces of a room tile, chosen by the room type's shape kind from its
// own piece lists, and the wall faces a room tile shows towards the walls
// beside it. Every reference index comes from level data (the tile's part
// byte, the tables below): an index outside the type's lists gives no
// piece.
#include "game/bridge/Bridge.h"
#include "game/bridge/BridgeMap.h"
#include "game/bridge/BridgeTileFacts.h"
#include "game/rooms/Room.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"

using namespace bridgetiles;

namespace {

// Quarter tables: (reference, rotation) by the quarter's three neighbour
// bits.
constexpr uint8_t kEdgeQuarters[8][2] = {{1, 3}, {0, 3}, {1, 3}, {0, 3}, {0, 0}, {2, 1}, {0, 0}, {3, 0}};
// Differs from kEdgeQuarters only at indices 4 and 6, where the rotation is 2 instead of 0.
constexpr uint8_t kBridge17Quarters[8][2] = {{1, 3}, {0, 3}, {1, 3}, {0, 3}, {0, 2}, {2, 1}, {0, 2}, {3, 0}};
// References 10 to 13 of the type's list. The index comes from the interior neighbours, or from
// the inverted part mask when the quarter has none; see shape kind 7 in BuildRoomPieces.
constexpr uint8_t kLargeRoomQuarters[8][2] = {{13, 2}, {10, 2}, {11, 1}, {10, 2},
                                              {10, 1}, {12, 3}, {10, 1}, {12, 3}};

constexpr uint8_t kRoomTypeLavaBridge = 8;   // also a water bridge without the lava bit
constexpr uint8_t kRoomTypeBridge17 = 17;
constexpr uint8_t kRoomTypeBridge22 = 22;
constexpr uint8_t kRoomTypeDecoratedByPattern = 10;
constexpr uint8_t kRoomTypeSpecialTile11 = 11;
constexpr uint8_t kRoomTypeTemple = 13;
constexpr uint8_t kRoomTypeSpecialTile16 = 16;
constexpr uint8_t kRoomTypeFramed = 18;
constexpr uint8_t kRoomTypeBare = 21;
constexpr uint8_t kRoomTypeOriented = 23;
// The Orientation value for which BuildRoomWalls gives an oriented room no wall pieces at all.
constexpr int32_t kNoOrientation = 8;

// These types get liquid drawn under the deck, and they count as joined to each other when the
// liquid's neighbour mask is built.
bool IsBridgeType(uint8_t type)
{
    return type == kRoomTypeLavaBridge || type == kRoomTypeBridge17 || type == kRoomTypeBridge22;
}

// The decoration pattern of a room type: three characters, '.' none. The
// landed definition carries none, which reads as no decoration.
const char* DecorationPattern(const RoomDefinition&)
{
    return "...";
}

// Adds pieces to one tile's list and stamps each with the colour, phase and mark held at that
// moment, so these must be set before the call. Several sinks may write to the same list with
// different settings. A null reference adds nothing, and so does a list that returns no piece.
struct RoomPieceSink {
    BridgeTilePieces& Pieces;
    uint8_t Colour[3] = {};
    int32_t Phase = 0;
    uint8_t Mark = 0;

    void Surface(const ResourceReference* reference, int32_t rotation)
    {
        if (!reference)
            return;
        if (BridgeSurfacePiece* piece = Pieces.AddSurface(Handle(reference), rotation)) {
            SetColour(piece->Colour, Colour);
            piece->Phase = Phase;
            piece->Mark = Mark;
        }
    }
    void Floor(const ResourceReference* reference, int32_t rotation, int32_t quarter)
    {
        if (!reference)
            return;
        if (BridgeFloorPiece* piece = Pieces.AddFloor(Handle(reference), rotation, quarter)) {
            SetColour(piece->Colour, Colour);
            piece->Phase = Phase;
            piece->Mark = Mark;
        }
    }
    // Four quarters by a neighbour mask and a table.
    void Quarters(const RoomDefinition& type, uint8_t mask, const uint8_t table[8][2])
    {
        // The tables are written for quarter 0, and each further quarter turns the piece one step
        // more. Entry {1, 3} in quarter 2 gives reference 1 with rotation (3 + 2) & 3 = 1.
        for (int32_t q = 0; q < 4; ++q) {
            const uint8_t* entry = table[QuarterIndex(mask, q)];
            Floor(RoomLook::Reference(type, entry[0]), (entry[1] + q) & 3, q);
        }
    }
};

} // namespace

// Appends the tile's floor or body pieces according to the shape kind, then its wall faces for the
// kinds that set walls. It can also change the bridge map cell, for the temple type. A tile off
// the map, without a room or without a room type gets nothing.
void CBridge::BuildRoomPieces(int32_t column, int32_t row, const MapElement& tile, const TerrainDefinition& roomTerrain,
                              BridgeTilePieces& pieces)
{
    CWorld* world = WorldOf(*this);
    const TileFacts facts = Gather(*this, world, column, row);
    if (!facts.OnMap || !facts.Room || !facts.RoomType)
        return;
    const CRoom& room = *facts.Room;
    const RoomDefinition& type = *facts.RoomType;
    // The byte has three readings, depending on the shape kind: a mask of eight neighbours (2, 5,
    // 7), a plain reference index (3), or an index and a rotation packed together (pieceOf).
    const uint8_t part = tile.NeighbourMask;
    RoomPieceSink sink{pieces};
    TerrainColour(&roomTerrain, false, sink.Colour);
    auto ref = [&type](int32_t i) { return RoomLook::Reference(type, i); };
    // The high four bits pick the reference and the low four the rotation: a part of 0x52 draws
    // reference 5 with rotation 2.
    auto pieceOf = [&](bool destroyedList) {
        const int32_t index = part >> 4;
        sink.Surface(destroyedList ? RoomLook::DestroyedReference(type, index) : ref(index), part & 15);
    };
    bool walls = false;
    // A kind with no case here, such as 6, adds neither pieces nor walls.
    switch (RoomLook::ShapeKind(type)) {
    case 1:
        sink.Surface(&RoomLook::FloorResource(type), 0);
        walls = true;
        break;
    case 2: {
        // Bridges: the deck, then the liquid below it.
        const bool lava = (tile.OwnerWord & kOwnerLavaUnderRoom) != 0;
        // The deck has its own sink because it keeps the zero colour and phase, except for type 8
        // over lava, which takes the terrain's colour.
        RoomPieceSink deck{pieces};
        if (room.TypeId == kRoomTypeLavaBridge && lava) {
            // The counter sits one bit up in the flag byte. Values below 4 give phase 0, values
            // from 4 give the half phase.
            deck.Phase = ((tile.FlagByte & kTileRoomCounterMask) >> 1) >= 4 ? kPhaseHalf : 0;
            SetColour(deck.Colour, sink.Colour);
        }
        deck.Quarters(type, part, room.TypeId == kRoomTypeBridge17 ? kBridge17Quarters : kEdgeQuarters);
        if (IsBridgeType(room.TypeId)) {
            const uint8_t liquidId = lava ? world->GetLavaTerrainTypeId() : world->GetWaterTerrainTypeId();
            // One bit for each neighbour the liquid runs on into, so that its shape joins across
            // tiles. Neighbours off the map leave their bit clear and are skipped before their
            // element is read.
            uint8_t mask = 0;
            for (int32_t k = 0; k < 8; ++k) {
                const TileFacts n = Neighbour(*this, world, column, row, k);
                if (!n.OnMap)
                    continue;
                const bool sameLiquid = n.Element->TerrainType == liquidId;
                // A bridge tile is matched by its lava bit, not its terrain type, so lava under
                // one bridge never joins water under the next.
                const bool sameBridge = n.Room && IsBridgeType(n.Room->TypeId) &&
                                        ((n.Element->OwnerWord & kOwnerLavaUnderRoom) != 0) == lava;
                if (sameLiquid || sameBridge)
                    mask = uint8_t(mask | (1u << k));
            }
            if (const TerrainDefinition* liquid = FindTerrain(world, liquidId))
                BuildBlobPieces(column, row, *liquid, pieces, mask);
        }
        break;
    }
    case 3:
        sink.Surface(ref(part), 0);
        break;
    case 4:
        pieceOf(false);
        break;
    case 5:
        // Only a tile with the full interior mask gets the decoration or the four centre quarters;
        // other tiles get edge quarters chosen by the mask.
        if (part == kInteriorMask) {
            bool decorate = tile.IsRoomPlacementTile();
            if (decorate && room.TypeId == kRoomTypeDecoratedByPattern)
                decorate = DecorationPattern(type)[TileChoice(column, row, 3)] != '.';
            if (decorate) {
                sink.Surface(&RoomLook::DecorationResource(type), 0);
            } else {
                for (int32_t q = 0; q < 4; ++q)
                    sink.Floor(&RoomLook::CentreResource(type), q, q);
            }
        } else {
            sink.Quarters(type, part, kEdgeQuarters);
        }
        walls = true;
        break;
    case 7: {
        if (room.TypeId == kRoomTypeTemple) {
            if (uint16_t* cell = GetBridgeCell(column, row))
                *cell = uint16_t(*cell | kBridgeCellRoomSurface);
        }
        if (room.TypeId == kRoomTypeSpecialTile11 || room.TypeId == kRoomTypeSpecialTile16) {
            // Starting at -1 keeps a map tile from matching unless RoomSpecialTile fills in a
            // position.
            int32_t sx = -1, sy = -1;
            RoomSpecialTile(room, &sx, &sy);
            if (sx == column && sy == row) {
                sink.Floor(&RoomLook::SpecialResource(type), 0, 0);
                // Leaves the whole method, so the special tile gets no wall faces either.
                return;
            }
        }
        const bool interiorType = room.TypeId == kRoomTypeSpecialTile11 || room.TypeId == kRoomTypeTemple ||
                                  room.TypeId == kRoomTypeSpecialTile16;
        if (interiorType && part == kInteriorMask) {
            for (int32_t q = 0; q < 4; ++q)
                sink.Floor(&RoomLook::CentreResource(type), q, q);
        } else {
            // Marks the neighbours that are themselves interior tiles of this same room, which
            // makes this tile part of the ring around the interior.
            uint8_t inner = 0;
            for (int32_t k = 0; k < 8; ++k) {
                const TileFacts n = Neighbour(*this, world, column, row, k);
                if (n.OnMap && n.Element->NeighbourMask == kInteriorMask &&
                    n.Element->TerrainType == tile.TerrainType && n.Room == facts.Room)
                    inner = uint8_t(inner | (1u << k));
            }
            sink.Phase = RoomLargeValue(room) ? kPhaseHalf : 0;
            for (int32_t q = 0; q < 4; ++q) {
                int32_t index = QuarterIndex(inner, q);
                // With no interior neighbour in this quarter, the tile's own mask decides,
                // inverted within three bits. A part index of 5 becomes 2 and draws reference 11;
                // a part index of 7 becomes 0 and draws reference 13.
                if (index == 0)
                    index = ~QuarterIndex(part, q) & 7;
                const uint8_t* entry = kLargeRoomQuarters[index];
                sink.Floor(ref(entry[0]), (entry[1] + q) & 3, q);
            }
            sink.Phase = 0;
        }
        walls = true;
        break;
    }
    case 8:
        // Index 4 draws nothing while the room stands, but uses the destroyed list once it is
        // destroyed. Index 5 of a destroyed room may fall back to the intact reference 0,
        // depending on RoomDestroyedPieceValue.
        if (!room.IsDestroyed()) {
            if ((part >> 4) != 4)
                pieceOf(false);
        } else if ((part >> 4) == 5) {
            sink.Surface(RoomDestroyedPieceValue(room) ? RoomLook::DestroyedReference(type, 5) : ref(0), part & 15);
        } else {
            pieceOf(true);
        }
        break;
    case 9:
    case 12:
        pieceOf(false);
        // The extra piece is added once per room, on top of that tile's own piece: with FirstSlab
        // at (10, 20) it goes on tile (11, 25).
        if (column == room.FirstSlab[0] + 1 && row == room.FirstSlab[1] + 5)
            sink.Surface(&RoomLook::ExtraResource(type), 0);
        walls = true;
        break;
    case 10: {
        const bool ground = CCamera::IsGroundMode(Camera.Mode);
        // Even neighbour numbers are the four sides and odd ones the diagonals. Each side that is
        // seen and not blocked gets one quarter, turned two steps from its side number: side 0 has
        // rotation 2, side 3 has rotation 1.
        for (int32_t s = 0; s < 4; ++s) {
            const TileFacts n = Neighbour(*this, world, column, row, 2 * s);
            if (n.Seen(ground) && !n.Blocked)
                sink.Floor(ref(0), (s - 2) & 3, s);
        }
        sink.Surface(&RoomLook::ExtraResource(type), 0);
        break;
    }
    case 11:
        pieceOf(room.IsDestroyed() != 0);
        break;
    case 13:
        pieceOf(room.IsDestroyed() != 0);
        walls = true;
        break;
    default:
        break;
    }
    if (walls)
        BuildRoomWalls(column, row, roomTerrain, pieces);
}

// Adds the wall faces seen from inside the room. The framed, bare and oriented types are settled
// first and return; all other types go through the general loop over the four sides. It gathers
// the tile's facts again, so it does not depend on BuildRoomPieces having run.
void CBridge::BuildRoomWalls(int32_t column, int32_t row, const TerrainDefinition& roomTerrain,
                             BridgeTilePieces& pieces)
{
    CWorld* world = WorldOf(*this);
    const TileFacts facts = Gather(*this, world, column, row);
    if (!facts.OnMap || !facts.Room || !facts.RoomType)
        return;
    const CRoom& room = *facts.Room;
    const RoomDefinition& type = *facts.RoomType;
    const MapElement& tile = *facts.Element;
    auto ref = [&type](int32_t i) { return RoomLook::Reference(type, i); };

    if (room.TypeId == kRoomTypeFramed) {
        // A fixed frame round the room's first tile.
        RoomPieceSink sink{pieces};
        TerrainColour(&roomTerrain, false, sink.Colour);
        // The frame is laid out by offset from FirstSlab, not by looking at neighbours. Columns 0
        // and 2 get a side piece in every row, with extra pieces in rows 0 and 4; column 1 has
        // pieces only in rows 0 and 5. Tiles outside columns 0 to 2 get none.
        const int32_t dx = column - room.FirstSlab[0];
        const int32_t dy = row - room.FirstSlab[1];
        if (dx == 0 || dx == 2) {
            if (dy == 0)
                sink.Surface(ref(6), 0);
            if (dy == 4)
                sink.Surface(ref(dx == 0 ? 3 : 7), 2);
            sink.Surface(ref(6), dx == 0 ? 3 : 1);
        } else if (dx == 1) {
            if (dy == 0)
                sink.Surface(ref(4), 0);
            if (dy == 5) {
                sink.Surface(ref(5), 0);
                sink.Surface(ref(5), 2);
            }
        }
        return;
    }
    if (room.TypeId == kRoomTypeBare)
        return;

    if (room.TypeId == kRoomTypeOriented) {
        if (room.Orientation == kNoOrientation)
            return;
        RoomDefinition* oriented = world->GetRoomType(kRoomTypeOriented);
        if (!oriented || oriented->TypeId != kRoomTypeOriented)
            return;
        const TerrainDefinition* wallTerrain = FindTerrain(world, kTerrainRoomWall23);
        RoomPieceSink sink{pieces};
        TerrainColour(wallTerrain, false, sink.Colour);
        sink.Phase = wallTerrain ? TileDamagePhase(*wallTerrain, tile.Health) : 0;
        // Turns the orientation back two steps into a side from 0 to 3. Adding 4 is needed because
        // the remainder can be negative: orientation 0 gives -2, then side 2, while orientation 5
        // gives side 3.
        const int32_t facing = ((room.Orientation - 2) % 4 + 4) % 4;
        for (int32_t s = 0; s < 4; ++s) {
            const TileFacts n = Neighbour(*this, world, column, row, 2 * s);
            // No face is drawn towards the room's own tiles or towards ground that is neither
            // revealed nor in the reveal circle.
            if (n.Room == facts.Room || !(n.Revealed || n.InRevealCircle))
                continue;
            const int32_t rotation = (s - 1) & 3;
            // The facing side is drawn whatever stands there, its reference taken from the part's
            // high bits less 3, so 0x50 gives reference 2. The other sides need a wall that takes
            // items, or a door.
            if (s == facing)
                sink.Surface(RoomLook::Reference(*oriented, (tile.NeighbourMask >> 4) - 3), rotation);
            else if ((n.TerrainFlags() & kTerrainTakesWallItems) || n.Door)
                sink.Surface(RoomLook::Reference(*oriented, 6), rotation);
        }
        return;
    }

    // Damage is that of the room tile, not of the wall beside it, and is applied below only to
    // full faces.
    const int32_t damagePhase = TileDamagePhase(roomTerrain, tile.Health);
    for (int32_t s = 0; s < 4; ++s) {
        const TileFacts wall = Neighbour(*this, world, column, row, 2 * s);
        if (!(wall.Revealed || wall.InRevealCircle))
            continue;
        if (!((wall.TerrainFlags() & kTerrainTakesWallItems) || wall.Door))
            continue;
        // Tells whether the wall runs on past one end of this side: the tile along must belong to
        // the same room, and the tile diagonally beyond must be a wall or door that can carry a
        // face. The diagonal may be off the map, hence the check on its element.
        auto continues = [&](int32_t along, int32_t diagonal) {
            const TileFacts a = Neighbour(*this, world, column, row, along);
            if (!a.OnMap || a.Room != facts.Room)
                return false;
            const TileFacts d = Neighbour(*this, world, column, row, diagonal);
            return (d.Blocked || d.Door) &&
                   ((d.TerrainFlags() & kTerrainTakesWallItems) || (d.Element && d.Element->HasDoorFlag()));
        };
        // The numbers passed leave the range 0 to 7 at the ends, -2 and -1 for side 0 and 8 for
        // side 3, so this relies on Neighbour to bring them round.
        const bool left = continues(2 * s - 2, 2 * s - 1);
        const bool right = continues(2 * s + 2, 2 * s + 1);
        RoomPieceSink sink{pieces};
        TerrainColour(wall.Terrain, false, sink.Colour);
        const int32_t wx = column + kNeighbourStep[2 * s][0];
        const int32_t wy = row + kNeighbourStep[2 * s][1];
        // A tile mark on the wall's cell is enough by itself, while the highlight box marks only
        // terrain that can be highlighted.
        if ((wall.Cell & kBridgeCellTileMark) ||
            (IsInBox(Highlight.Box, wx, wy) && (wall.TerrainFlags() & kTerrainHighlightable)))
            sink.Mark = 1;
        // A wall that runs on at both ends gets one full face. Otherwise the face is made of two
        // halves, with reference 6 where it runs on and reference 4 or 5 where it ends.
        if (left && right) {
            const int32_t p = room.WallItemPhase[0];
            const int32_t q = room.WallItemPhase[1];
            // Picks every second tile along the wall for reference 8. A negative phase turns this
            // off for its pair of sides. With p = 1 on side 0, column 7 gives 8, which is even,
            // and gets reference 8, while column 8 gets reference 7.
            const bool aligned = (p >= 0 && (s == 0 || s == 2) && ((column + p) & 1) == 0) ||
                                 (q >= 0 && (s == 1 || s == 3) && ((row + q) & 1) == 1);
            sink.Phase = damagePhase;
            sink.Surface(ref(aligned ? 8 : 7), s);
        } else {
            sink.Floor(ref(left ? 6 : 4), s, s);
            // The second half goes in the next quarter round, so on side 3 the halves fill
            // quarters 3 and 0.
            sink.Floor(ref(right ? 6 : 5), s, (s + 1) & 3);
        }
    }
}
