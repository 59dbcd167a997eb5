// The pieces of a terrain tile: door faces, side faces towards open
// neighbours, the hero walls, the blob terrains joined to their neighbours
// and the four wall quarters.
#include "game/bridge/Bridge.h"
#include "game/bridge/BridgeMap.h"
#include "game/bridge/BridgeTileFacts.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"

using namespace bridgetiles;

namespace {

// Blob patterns: (value, mask) of the neighbour bits, the piece and its
// rotation; the first match gives one whole-tile piece.
struct BlobPattern {
    uint8_t Value;
    uint8_t Mask;
    uint8_t Piece;
    uint8_t Rotation;
};
constexpr BlobPattern kBlobPatterns[13] = {
    {7, 87, 1, 0},     {28, 93, 1, 1},    {112, 117, 1, 2},  {193, 213, 1, 3}, {253, 255, 2, 0},
    {247, 255, 2, 1},  {223, 255, 2, 2},  {127, 255, 2, 3},  {199, 215, 0, 0}, {31, 95, 0, 1},
    {241, 245, 0, 3},  {124, 125, 0, 2},  {255, 255, 3, 0},
};
// Blob quarters by their three neighbour bits: piece and rotation.
constexpr uint8_t kBlobQuarters[8][2] = {{5, 1}, {4, 1}, {5, 1}, {4, 1}, {4, 2}, {6, 3}, {4, 2}, {7, 2}};
// Wall quarters by their three open-neighbour bits: the wall piece number.
constexpr uint8_t kWallQuarterPieces[8] = {3, 0, 2, 0, 4, 1, 4, 1};
// The order the wall quarters are built in.
constexpr int32_t kWallQuarterOrder[4] = {1, 2, 3, 0};

// The hero-wall world parameters.
constexpr int32_t kHeroWallEnd = 4;        // right end closed
constexpr int32_t kHeroWallStart = 5;      // left end closed
constexpr int32_t kHeroWallCorner = 6;     // an open corner
constexpr int32_t kHeroWallPlainOdd = 7;
constexpr int32_t kHeroWallPlainEven = 8;

bool IsHeroOwned(const MapElement& element)
{
    // The zero test keeps elements with owner tag 0 from counting as the hero's while no good
    // player is set.
    return GoodPlayerId != 0 && element.GetOwnerTag() == GoodPlayerId;
}

// One hero-wall face on side s: one whole piece when both corners are open,
// else two quarter pieces.
void AddHeroFace(CBridge& bridge, CWorld* world, int32_t column, int32_t row, int32_t s, int32_t surfacePhase,
                 int32_t floorPhase, const uint8_t colour[3], BridgeTilePieces& pieces)
{
    auto closed = [&](int32_t direction) {
        const TileFacts n = Neighbour(bridge, world, column, row, direction);
        return n.Blocked || n.Door;
    };
    // A corner is open when the wall runs on straight past it: the neighbour on that side is
    // closed and the diagonal one is not. For the north side (s = 0) the left test reads W and NW,
    // as Neighbour wraps direction -2 to 6. Tiles off the map count as closed.
    const bool leftOpen = closed(2 * s - 2) && !closed(2 * s - 1);
    const bool rightOpen = closed(2 * s + 2) && !closed(2 * s + 1);
    if (leftOpen && rightOpen) {
        // Plain pieces alternate along a wall, by column on the north and south sides and by row
        // on the east and west ones, so whole faces side by side use different parameters.
        const bool even = ((s == 0 || s == 2) && (column & 1) == 0) || ((s == 1 || s == 3) && (row & 1) == 1);
        if (BridgeSurfacePiece* piece =
                pieces.AddSurface(uint32_t(world->GetWorldParameter(even ? kHeroWallPlainEven : kHeroWallPlainOdd)), s)) {
            piece->Phase = surfacePhase;
            SetColour(piece->Colour, colour);
        }
        return;
    }
    const int32_t quarterParameter[2] = {leftOpen ? kHeroWallCorner : kHeroWallStart,
                                         rightOpen ? kHeroWallCorner : kHeroWallEnd};
    // Quarter s is the left half of the side and s + 1 the right; for the west side, s = 3, the
    // right half wraps round to quarter 0.
    for (int32_t i = 0; i < 2; ++i) {
        if (BridgeFloorPiece* piece =
                pieces.AddFloor(uint32_t(world->GetWorldParameter(quarterParameter[i])), s, (s + i) & 3)) {
            piece->Phase = floorPhase;
            SetColour(piece->Colour, colour);
        }
    }
}

} // namespace

void CBridge::BuildTilePieces(int32_t column, int32_t row, const TerrainDefinition* terrain, BridgeTilePieces& pieces)
{
    CWorld* world = WorldOf(*this);
    const TileFacts tile = Gather(*this, world, column, row);
    if (!tile.OnMap || !terrain)
        return;
    const bool seen = tile.Seen(CCamera::IsGroundMode(Camera.Mode));
    const TerrainDefinition* shown = terrain;
    // A tile out of sight shows as unseen rock if it was never seen. One seen before keeps its own
    // terrain only if the flag allows it, and otherwise gets the seen-not-revealed terrain. Either
    // substitute may be absent from the world's table, and then nothing is built.
    if (!seen) {
        if (!tile.Element->IsSeen())
            shown = FindTerrain(world, kTerrainUnseenRock);
        else if (!(shown->Flags & kTerrainVisibleWhenSeen))
            shown = FindTerrain(world, kTerrainSeenNotRevealed);
    }
    if (!shown)
        return;
    // The choice goes by the terrain shown, not the one passed in, so a substitute is built by its
    // own flags. A room floor still shown as itself while out of sight gets no pieces.
    if (!(shown->Flags & kTerrainRoomFloor))
        BuildTerrainPieces(column, row, seen ? 0 : 1, *shown, pieces);
    else if (seen)
        BuildRoomPieces(column, row, *tile.Element, *shown, pieces);
}

// Adds door faces, then side faces, then the mark, and last one of four forms for the tile's own
// pieces. Adding a piece can give null, so its fields are set only after a test.
void CBridge::BuildTerrainPieces(int32_t column, int32_t row, int32_t unseen, const TerrainDefinition& terrain,
                                 BridgeTilePieces& pieces)
{
    CWorld* world = WorldOf(*this);
    const TileFacts tile = Gather(*this, world, column, row);
    if (!tile.OnMap)
        return;
    const MapElement& element = *tile.Element;
    const bool ground = CCamera::IsGroundMode(Camera.Mode);
    const bool hero = IsHeroOwned(element);
    const TerrainDefinition* doorTerrain = FindTerrain(world, kTerrainDoorColour);
    uint8_t colour[3];
    TerrainColour(&terrain, false, colour);

    // 1. Door faces towards the counted sides.
    if (tile.Door) {
        uint8_t doorColour[3];
        TerrainColour(doorTerrain, hero, doorColour);
        for (int32_t s = 0; s < 4; ++s) {
            const TileFacts n = Neighbour(*this, world, column, row, 2 * s);
            // A door face needs a neighbour that is revealed or in the reveal circle; having been
            // seen earlier, or a ground camera, is not enough. A room with the whole-layout flag
            // gets none.
            const bool counted = n.OnMap && (n.Revealed || n.InRevealCircle) &&
                                 !(n.RoomType && (n.RoomType->Flags & kRoomFlagWholeLayout));
            if (!counted)
                continue;
            if (hero) {
                AddHeroFace(*this, world, column, row, s, kPhaseOne, 0, doorColour, pieces);
            } else if (doorTerrain) {
                if (BridgeSurfacePiece* piece = pieces.AddSurface(Handle(&TerrainLook::SideResource(*doorTerrain)), s)) {
                    piece->Phase = kPhaseOne;
                    SetColour(piece->Colour, doorColour);
                }
            }
        }
    }

    // 2. Side faces towards the neighbours that show them.
    const uint32_t drawFlags = TerrainLook::DrawFlags(terrain);
    if ((terrain.Flags & kTerrainSideFaces) || (drawFlags & kTerrainDrawTop)) {
        const int32_t damagePhase = TileDamagePhase(terrain, element.Health);
        int32_t heroPhase = 0;
        world->GetWorldParameterValue(&heroPhase);
        uint8_t heroColour[3];
        TerrainColour(doorTerrain, false, heroColour);
        for (int32_t s = 0; s < 4; ++s) {
            const TileFacts n = Neighbour(*this, world, column, row, 2 * s);
            bool face;
            if (!n.OnMap) {
                // The map's edge is closed with a face. This case must come first, because the
                // last one reads n.Element, which needs a tile on the map.
                face = true;
            } else if (unseen && n.Revealed) {
                // An unseen tile beside a revealed one shows a face only if that neighbour is
                // open; the wider reasons below do not count.
                face = !n.Blocked;
            } else {
                const bool seenByFlag = (n.TerrainFlags() & kTerrainVisibleWhenSeen) && n.Element->IsSeen();
                face = (!n.Blocked && n.Revealed) || n.InRevealCircle || ground || seenByFlag;
                // A wall beside a room that shows its own walls leaves the face
                // to the room.
                if (!tile.Room && n.RoomType && (n.RoomType->Flags & kRoomFlagWholeLayout) &&
                    (terrain.Flags & kTerrainTakesWallItems))
                    face = false;
            }
            if (!face)
                continue;
            // Hero-owned terrain that is here only for its top piece has no hero faces and uses
            // its ordinary side resource.
            if ((terrain.Flags & kTerrainSideFaces) && hero) {
                AddHeroFace(*this, world, column, row, s, heroPhase, heroPhase, heroColour, pieces);
            } else if (BridgeSurfacePiece* piece = pieces.AddSurface(Handle(&TerrainLook::SideResource(terrain)), s)) {
                piece->Style = kPieceStylePlain;
                piece->Phase = damagePhase;
                SetColour(piece->Colour, colour);
            }
        }
    }

    // 3. The tile's stable random variant.
    const int32_t variants = TerrainLook::VariantCount(terrain);
    // The variant becomes a fraction of kPhaseOne: choice 2 of 4 gives half of it. The count test
    // also keeps the division from meeting 0.
    const int32_t randomPhase = (terrain.Flags & kTerrainRandomVariant) && variants > 1
                                    ? TileChoice(column, row, variants) * kPhaseOne / variants
                                    : 0;

    // 4. Marked tiles.
    if (tile.Cell & kBridgeCellTileMark) {
        // A mark in the cell holds whatever the terrain, while the highlight box marks only
        // highlightable terrain and doors the local player does not own. Nothing here sets Marked
        // back to 0.
        pieces.Marked = 1;
    } else if (IsInBox(Highlight.Box, column, row)) {
        if ((terrain.Flags & kTerrainHighlightable) || (tile.Door && element.GetOwnerTag() != GetLocalPlayerId()))
            pieces.Marked = 1;
    }

    // 5. The tile's own pieces.
    if (drawFlags & kTerrainDrawTop) {
        // Drawing a top ends the choice: such a tile gets no blob, wall quarters or single
        // surface, even with a door in it.
        if (BridgeSurfacePiece* piece = pieces.AddSurface(Handle(&TerrainLook::TopResource(terrain)), 0)) {
            piece->Style = kPieceStyleLit;
            piece->Phase = randomPhase;
            SetColour(piece->Colour, colour);
        }
    } else if (terrain.Flags & kTerrainBlob) {
        const bool seenByFlag = (terrain.Flags & kTerrainVisibleWhenSeen) && element.IsSeen();
        if (tile.Revealed || seenByFlag || tile.InRevealCircle || ground)
            BuildBlobPieces(column, row, terrain, pieces, element.NeighbourMask);
    } else if (tile.Door || (terrain.Flags & (kTerrainWallQuarters | kTerrainSideFaces)) ||
               TerrainLook::ShapeCode(terrain) == 35) {
        BuildWallQuarters(column, row, terrain, pieces);
    } else {
        // Shape 31 picks its resource by owner, 0 for the neutral player and 1 for anyone else,
        // and stays plain even when the terrain is solid.
        const bool claimedShape = TerrainLook::ShapeCode(terrain) == 31;
        const ResourceReference& resource =
            claimedShape ? TerrainLook::AlternateResource(terrain, element.GetOwnerTag() == NeutralPlayerId ? 0 : 1)
                         : TerrainLook::FirstResource(terrain);
        if (BridgeSurfacePiece* piece = pieces.AddSurface(Handle(&resource), 0)) {
            piece->Style = !claimedShape && (terrain.Flags & kTerrainSolid) ? kPieceStyleLit : kPieceStylePlain;
            piece->Phase = randomPhase;
            SetColour(piece->Colour, colour);
        }
    }
}

void CBridge::BuildWallQuarters(int32_t column, int32_t row, const TerrainDefinition& terrain, BridgeTilePieces& pieces)
{
    CWorld* world = WorldOf(*this);
    const TileFacts tile = Gather(*this, world, column, row);
    if (!tile.OnMap)
        return;
    const MapElement& element = *tile.Element;
    const bool ground = CCamera::IsGroundMode(Camera.Mode);
    uint8_t mask = element.NeighbourMask;
    // Doors and side-face terrain do not use the stored mask. Theirs is counted anew, with a bit
    // for each neighbour on the map that is neither door nor blocked and is revealed or viewed by
    // a ground camera.
    if (tile.Door || (terrain.Flags & kTerrainSideFaces)) {
        mask = 0;
        for (int32_t k = 0; k < 8; ++k) {
            const TileFacts n = Neighbour(*this, world, column, row, k);
            if (n.OnMap && !n.Door && !n.Blocked && (n.Revealed || ground))
                mask = uint8_t(mask | (1u << k));
        }
    }
    uint8_t colour[3];
    if (tile.Door)
        TerrainColour(FindTerrain(world, kTerrainDoorColour), true, colour);
    else
        TerrainColour(&terrain, false, colour);
    // Solid terrain and doors take wall set 0, shape 35 takes the world's settings, and the rest
    // take wall set 1. solidSet is tested first, so a door in shape 35 terrain still uses set 0.
    const bool solidSet = (terrain.Flags & kTerrainSolid) || tile.Door;
    const bool outpost = TerrainLook::ShapeCode(terrain) == 35;
    const uint32_t style = (terrain.Flags & kTerrainWallQuarters) && !tile.Door ? kPieceStylePlain : kPieceStyleLit;
    for (int32_t q : kWallQuarterOrder) {
        // With only N open the mask is 1: quarter 0 reads bits 6, 7, 0 as index 1 and takes piece
        // 0, quarter 1 reads bits 0, 1, 2 as index 4 and takes piece 4, and the other two take
        // piece 3. The diagonal bit matters only when both straight bits are 0.
        const int32_t p = kWallQuarterPieces[QuarterIndex(mask, q)];
        const uint32_t resource = solidSet ? GetWallSetPiece(element.GetOwnerTag(), 0, p)
                                  : outpost ? uint32_t(world->GetWorldSetting(p))
                                            : GetWallSetPiece(element.GetOwnerTag(), 1, p);
        if (BridgeFloorPiece* piece = pieces.AddFloor(resource, (q + 2) & 3, q)) {
            piece->Style = style;
            SetColour(piece->Colour, colour);
        }
    }
}

void CBridge::BuildBlobPieces(int32_t, int32_t, const TerrainDefinition& terrain, BridgeTilePieces& pieces,
                              uint8_t mask)
{
    // An opaque interior tile is left to the liquid's surface.
    if (!(TerrainLook::DrawFlags(terrain) & kTerrainDrawInterior) && !TranslucentWater && mask == kInteriorMask)
        return;
    uint8_t colour[3];
    TerrainColour(&terrain, false, colour);
    for (const BlobPattern& pattern : kBlobPatterns) {
        // Bits outside the pattern's mask do not matter. Neighbour mask 7 (N, NE, E) fits the
        // first pattern and gives piece 1 unturned; with SE set as well, 15 & 87 is still 7.
        if ((mask & pattern.Mask) != pattern.Value)
            continue;
        if (BridgeSurfacePiece* piece =
                pieces.AddSurface(Handle(&TerrainLook::BlobResource(terrain, pattern.Piece)), pattern.Rotation))
            SetColour(piece->Colour, colour);
        // This returns even if no piece could be added, so quarters do not take the place of a
        // whole piece.
        return;
    }
    // Reached when no pattern fits, as with mask 0: each quarter then reads index 0 and takes
    // piece 5, turned by 1, 2, 3 and 0 as q goes from 0 to 3.
    for (int32_t q = 0; q < 4; ++q) {
        const uint8_t* entry = kBlobQuarters[QuarterIndex(mask, q)];
        if (BridgeFloorPiece* piece =
                pieces.AddFloor(Handle(&TerrainLook::BlobResource(terrain, entry[0])), (entry[1] + q) & 3, q))
            SetColour(piece->Colour, colour);
    }
}
