// The bridge map's cells, the tile description and the two tile builders
// the engine calls back: the static content of a tile (its pieces, baked
// things, tile lights, the unseen overlay and the ceiling) and its dynamic
// content (moving things, lights, liquid surfaces and the selection marker).
#include "game/bridge/BridgeMap.h"

#include <algorithm>

#include "game/bridge/Bridge.h"
#include "game/bridge/BridgeTileFacts.h"
#include "game/creatures/Creature.h"
#include "game/loop/GameManager.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/things/Thing.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/GameSettings.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "library/gfx/SystemServices.h"
#include "sound/SoundSystem.h"

namespace bridgetiles {

CWorld* WorldOf(const CBridge& bridge)
{
    return bridge.GameManager ? bridge.GameManager->World : nullptr;
}

// The id is compared as well, so a record returned for some other terrain counts as not found.
// Callers must be ready for null.
const TerrainDefinition* FindTerrain(CWorld* world, uint8_t id)
{
    const TerrainDefinition* terrain = world ? world->GetTerrainType(id) : nullptr;
    return terrain && terrain->Id == id ? terrain : nullptr;
}

// As with FindTerrain, a record whose id differs from the one asked for is treated as missing.
const RoomDefinition* FindRoomType(CWorld* world, const CRoom* room)
{
    if (!world || !room)
        return nullptr;
    const RoomDefinition* type = world->GetRoomType(room->TypeId);
    return type && type->TypeId == room->TypeId ? type : nullptr;
}

uint32_t TileFacts::TerrainFlags() const
{
    return Terrain ? Terrain->Flags : 0;
}

// Collects what the tile builders need to know about one tile in a single value. When there is no
// world, the tile is off the map or it has no element, the facts come back with OnMap unset, and
// callers must test that first. Terrain, Room and RoomType can be null even on the map.
TileFacts Gather(CBridge& bridge, CWorld* world, int32_t column, int32_t row)
{
    TileFacts facts;
    if (!world || !world->IsTileOnMap(column, row))
        return facts;
    const MapElement* element = world->GetMapElement(column, row);
    if (!element)
        return facts;
    facts.OnMap = true;
    facts.Element = element;
    facts.Terrain = FindTerrain(world, element->TerrainType);
    const uint16_t* cell = bridge.GetBridgeCell(column, row);
    // A tile without a bridge cell reads as 0: no flags and whatever thing index 0 yields.
    facts.Cell = cell ? *cell : 0;
    facts.Revealed = (element->OwnerWord & kOwnerRevealed) != 0;
    facts.InRevealCircle = bridge.IsTileInRevealCircle(column, row) != 0;
    facts.Blocked = world->IsTileBlocked(column, row) != 0;
    facts.Door = (facts.Cell & kBridgeCellDoor) != 0;
    facts.Room = element->GetRoom();
    facts.RoomType = FindRoomType(world, facts.Room);
    return facts;
}

void TerrainColour(const TerrainDefinition* terrain, bool always, uint8_t out[3])
{
    // The colour is cleared first, so a missing terrain, or one without the colour flag when
    // always is not set, gives black.
    out[0] = out[1] = out[2] = 0;
    if (terrain && (always || (terrain->Flags & kTerrainColoured)))
        TerrainLook::Colour(*terrain, out);
}

void SetColour(uint8_t target[3], const uint8_t colour[3])
{
    for (int32_t c = 0; c < 3; ++c)
        target[c] = colour[c];
}

bool IsInBox(const QvBox& box, int32_t column, int32_t row)
{
    // Right and bottom are exclusive, as in the highlight boxes this is used with.
    return column >= box.left && column < box.right && row >= box.top && row < box.bottom;
}

} // namespace bridgetiles

using namespace bridgetiles;

namespace {

uint32_t PackColour(const uint8_t colour[3])
{
    // The first component goes into the lowest byte and the top byte is full: {1, 2, 3} packs to
    // 0xFF030201.
    return 0xFF000000u | uint32_t(colour[0]) | (uint32_t(colour[1]) << 8) | (uint32_t(colour[2]) << 16);
}

// "Drawn even when the tile is unseen": bit 4 of a render state's first
// draw-flag byte.
bool DrawnWhenUnseen(const CRenderInfo& render)
{
    return (render.DrawFlags[0] & 0x10) != 0;
}

// The bridge things of a tile, in chain order.
template <class Visit>
int32_t ForEachBridgeThing(uint16_t cell, Visit&& visit)
{
    // The guard ends the walk after as many steps as there are slots, so a chain linked into a
    // ring cannot hang the frame. A visitor that returns false stops the walk with 0, which the
    // builders pass on as a refusal.
    int32_t guard = kBridgeThingSlots;
    for (CBridgeThing* thing = BridgeThings::At(cell & kBridgeCellThingMask); thing && guard-- > 0;
         thing = BridgeThings::At(thing->TileNext))
        if (!visit(thing))
            return 0;
    return 1;
}

// The world's things on a tile, in list order.
template <class Visit>
int32_t ForEachMapThing(const MapElement& element, Visit&& visit)
{
    int32_t guard = kTagTableSize;
    uint16_t tag = element.MapWhoHead;
    while (tag != 0 && guard-- > 0) {
        // A dead tag, or one that names no thing, ends the walk early, yet the result is still 1:
        // a broken list does not fail the tile.
        CThing* thing = IsTagAlive(tag) ? TagCast<CThing>(ThingTagTable[tag]) : nullptr;
        if (!thing)
            break;
        // The link is read before the visit, so the walk goes on correctly even if the visitor
        // changes the thing's place in the list.
        const uint16_t next = thing->MapWhoNode.Next;
        if (!visit(thing))
            return 0;
        tag = next;
    }
    return 1;
}

CRenderInfo* RenderOf(CThing* thing)
{
    return thing->IsPhysical() ? &static_cast<CPhysicalThing*>(thing)->RenderInfo : nullptr;
}

// The pending-sound bit of a heart object (type 13).
constexpr uint32_t kHeartSoundPending = 0x20;
constexpr uint8_t kObjectTypeHeart = 13;
constexpr uint8_t kObjectTypeDoorFlagged = 107;
constexpr int32_t kHeartSample = 336;
constexpr uint32_t kHeartSoundGap = 1000;  // milliseconds between two of them

} // namespace

// ---------------------------------------------------------------------------
// Piece lists.

BridgeFloorPiece* BridgeTilePieces::AddFloor(uint32_t resource, int32_t rotation, int32_t quarter)
{
    // A full list refuses the piece, counts it and returns null, so callers must test the result
    // before setting colour or phase.
    if (FloorCount >= kTileFloorPieceLimit) {
        ++Refused;
        return nullptr;
    }
    BridgeFloorPiece& piece = Floor[FloorCount++];
    // The slot is reset first, so that nothing set on a piece that used it before carries over to
    // this one.
    piece = BridgeFloorPiece{};
    piece.Resource = resource;
    // Rotation and quarter wrap into 0 to 3: 5 becomes 1 and -1 becomes 3, so callers may add
    // turns without reducing them.
    piece.Rotation = rotation & 3;
    piece.Quarter = quarter & 3;
    return &piece;
}

BridgeSurfacePiece* BridgeTilePieces::AddSurface(uint32_t resource, int32_t rotation)
{
    // The same limit rule as for floor pieces, with one shared count of refusals.
    if (SurfaceCount >= kTileSurfacePieceLimit) {
        ++Refused;
        return nullptr;
    }
    BridgeSurfacePiece& piece = Surface[SurfaceCount++];
    piece = BridgeSurfacePiece{};
    piece.Resource = resource;
    piece.Rotation = rotation & 3;
    return &piece;
}

// ---------------------------------------------------------------------------
// Stable tile choices and phases.

uint32_t TileChoiceSeed(int32_t column, int32_t row)
{
    // The seeds are local copies of the row and column, so the result depends on the tile alone.
    // Drawing from the bridge's own seed would make a tile change its look with each rebuild.
    uint32_t rowSeed = uint32_t(row);
    uint32_t columnSeed = uint32_t(column);
    const uint32_t a = Random(8838, &rowSeed, __FILE__, __LINE__);
    const uint32_t b = Random(5874, &columnSeed, __FILE__, __LINE__);
    return a ^ b;
}

int32_t TileChoice(int32_t column, int32_t row, int32_t range)
{
    // An empty or negative range yields 0 without a draw, so a caller with no variants still gets
    // an index, not a valid entry.
    if (range < 1)
        return 0;
    uint32_t seed = TileChoiceSeed(column, row);
    return int32_t(Random(uint32_t(range), &seed, __FILE__, __LINE__));
}

// Turns health into an animation phase that selects one of n damage stages. With full health 100
// and 4 variants a stage is 25 wide; health 60 gives (60 - 2) / 25 = 2 and so half of kPhaseOne.
// Health of 2 or less is stage 0.
int32_t TileDamagePhase(const TerrainDefinition& terrain, uint16_t health)
{
    const int32_t n = TerrainLook::VariantCount(terrain);
    if (!(terrain.Flags & kTerrainDamageStages) || n <= 1)
        return 0;
    // A full health below the variant count leaves no stage width: phase 0.
    const int32_t width = int32_t(terrain.FullHealth) / n;
    if (width <= 0)
        return 0;
    // Health above full would name a stage past the last one.
    const int32_t k = std::min(std::max(int32_t(health) - 2, 0) / width, n - 1);
    return k * kPhaseOne / n;
}

// ---------------------------------------------------------------------------
// Room values the pieces read.

int32_t RoomLargeValue(const CRoom& room)
{
    return room.GetActivated();
}

int32_t RoomDestroyedPieceValue(const CRoom& room)
{
    return room.GetData32(kRoomDataGoldTally);
}

void RoomSpecialTile(const CRoom& room, int32_t* column, int32_t* row)
{
    room.GetCentreTile(column, row);
}

const ResourceReference* RoomLook::Reference(const RoomDefinition& r, int32_t i)
{
    // Indices from -3 to -1 are valid too: with three further graphics, -3 reads entry 0 and -1
    // reads entry 2. Anything else outside the piece range gives null.
    if (i >= 0 && i < kRoomTilePieceCount)
        return &r.TilePieces[i];
    // The three further graphics stored just before piece 0.
    if (i >= -3 && i < 0)
        return &r.FurtherGraphics[kRoomFurtherGraphicCount + i];
    return nullptr;
}

const ResourceReference* RoomLook::DestroyedReference(const RoomDefinition& r, int32_t i)
{
    return i >= 0 && i < kRoomTilePieceCount ? &r.DestroyedPieces[i] : nullptr;
}

// ---------------------------------------------------------------------------
// Cells.

int32_t CBridge::IsPointOnBridgeMap(const CFixedVector& point) const
{
    // Negative coordinates are refused before the shift to tiles; a point exactly on the far edge
    // is already outside.
    return point.x >= 0 && point.y >= 0 && (point.x >> 12) < MapWidth && (point.y >> 12) < MapHeight ? 1 : 0;
}

int32_t CBridge::IsTileOnBridgeMap(int32_t column, int32_t row) const
{
    // Seen as unsigned, a negative column becomes a huge number, so one comparison refuses both
    // ends. Without allocated cells no tile is on the map.
    return MapCells && uint32_t(column) < uint32_t(MapWidth) && uint32_t(row) < uint32_t(MapHeight) ? 1 : 0;
}

int32_t CBridge::TestTileCellFlag(int32_t column, int32_t row)
{
    const uint16_t* cell = GetBridgeCell(column, row);
    return cell && (*cell & kBridgeCellTileMark) ? 1 : 0;
}

void CBridge::SetTileMark(int32_t column, int32_t row, int32_t on)
{
    // Only the mark bit changes. The same word also holds the door flag and the index of the
    // tile's first bridge thing, which must be kept.
    if (uint16_t* cell = GetBridgeCell(column, row))
        *cell = uint16_t(on ? (*cell | kBridgeCellTileMark) : (*cell & ~kBridgeCellTileMark));
}

int32_t CBridge::IsDoorCell(int32_t column, int32_t row)
{
    const uint16_t* cell = GetBridgeCell(column, row);
    return cell && (*cell & kBridgeCellDoor) ? 1 : 0;
}

void CBridge::SetDoorCell(int32_t column, int32_t row, int32_t on)
{
    // Like SetTileMark this leaves the rest of the word alone, and it does nothing when the tile
    // has no cell.
    if (uint16_t* cell = GetBridgeCell(column, row))
        *cell = uint16_t(on ? (*cell | kBridgeCellDoor) : (*cell & ~kBridgeCellDoor));
}

int32_t CBridge::IsTileSeen(int32_t column, int32_t row)
{
    CWorld* world = WorldOf(*this);
    if (!world || !world->IsTileOnMap(column, row))
        return 0;
    const MapElement* element = world->GetMapElement(column, row);
    if (!element)
        return 0;
    // A ground camera mode makes each tile on the map count as seen, whether revealed or not.
    return (element->OwnerWord & kOwnerRevealed) || IsTileInRevealCircle(column, row) ||
                   CCamera::IsGroundMode(Camera.Mode)
               ? 1
               : 0;
}

uint32_t CBridge::GetWallSetPiece(uint16_t owner, int32_t set, int32_t piece)
{
    // Both indices are checked before the tables are read; a bad one gives 0, the same value that
    // stands for a missing mesh.
    if (set < 0 || set > 1 || piece < 0 || piece > 4)
        return 0;
    // The owner's own set: the meshes the player manager loaded for that
    // player number (solid walls take the claimed tops, the rest the
    // claimed floors). A player whose mesh of that piece was not found,
    // and a tile without a player, keep the shared set.
    if (owner != 0 && IsTagAlive(owner))
        if (const CPlayer* player = TagCast<CPlayer>(GetTaggedObject(owner))) {
            const uint32_t own = set == 0 ? player->ClaimedTopMeshes[piece] : player->ClaimedFloorMeshes[piece];
            if (own != 0)
                return own;
        }
    return WallSetPieces[set][piece];
}

// ---------------------------------------------------------------------------
// The tile description.

int32_t CBridge::GetTileGeometry(int32_t column, int32_t row)
{
    TileGeometry* geometry = nullptr;
    // For callers that only want the shared record refreshed or the tile's validity tested.
    return GetTileGeometry(column, row, &geometry);
}

uint32_t CBridge::GetTilePickFlags(int32_t column, int32_t row)
{
    TileGeometry* geometry = nullptr;
    if (!GetTileGeometry(column, row, &geometry) || !geometry)
        return 0;
    // SolidOrDoor is 1 for an open tile, so bit 0 of the result is set for a solid or obstructed
    // one. Bit 1 is the tile mark.
    return (geometry->SolidOrDoor ? 0u : 1u) | (geometry->TileMark ? 2u : 0u);
}

int32_t CBridge::GetTileGeometry(int32_t column, int32_t row, TileGeometry** out)
{
    CWorld* world = WorldOf(*this);
    const TileFacts tile = Gather(*this, world, column, row);
    if (!tile.OnMap)
        return 0;
    // There is one record for the whole bridge. The pointer handed out is good only until the next
    // call for another tile, GetTilePickFlags included, fills it again.
    TileGeometry& record = TileGeometryRecord;
    const bool ground = CCamera::IsGroundMode(Camera.Mode);
    const bool seen = tile.Seen(ground);
    // An unseen tile is described as unseen rock, so its terrain, pieces and water do not give
    // away what is there. The element and first thing are still the real ones.
    record.Terrain = seen ? tile.Terrain : FindTerrain(world, kTerrainUnseenRock);
    record.Element = tile.Element;
    record.FirstThing = uint16_t(tile.Cell & kBridgeCellThingMask);
    // The record keeps the pieces of the tile asked for before, so the list has to be emptied
    // before it is built again.
    record.Pieces.Clear();
    BuildTilePieces(column, row, record.Terrain, record.Pieces);
    record.WaterGrid = WaterGrid.Created ? &WaterGrid : nullptr;
    // The tile's first cell in the ripple grid: column 10 with 4 cells per tile starts at 40.
    record.WaterX = column * WaterGrid.CellsPerTile;
    record.WaterY = row * WaterGrid.CellsPerTile;
    const TerrainDefinition* shown = record.Terrain;
    record.WaterData =
        shown && (shown->Flags & (kTerrainWater | kTerrainLava)) ? &TerrainLook::TranslucentSurface(*shown) : nullptr;
    record.TileMark = (tile.Cell & kBridgeCellTileMark) ? 1 : 0;
    const bool solid = (tile.TerrainFlags() & kTerrainSolid) != 0;
    // The name reads the other way round: 0 means solid or obstructed, 1 means open.
    record.SolidOrDoor = solid || (tile.Element->OwnerWord & kOwnerObstructed) ? 0 : 1;
    record.Seen = seen ? 1 : 0;
    // BlinkState is flipped by RenderFrame, so a tile in a timed area alternates between the two
    // looks.
    record.Blinking = BlinkState && world->IsInTimedArea(column, row) ? 1 : 0;
    if (out)
        *out = &record;
    return 1;
}

// ---------------------------------------------------------------------------
// The tile light.

int32_t CBridge::ShowTileLight(int32_t column, int32_t row)
{
    CWorld* world = WorldOf(*this);
    const TileFacts tile = Gather(*this, world, column, row);
    // A result of 1 here means there was nothing to light, which is no failure; 0 is returned only
    // when Next refuses the light.
    if (!tile.OnMap || !tile.Terrain || !Next)
        return 1;
    const TerrainDefinition& terrain = *tile.Terrain;
    // Room floors light only their interior tiles.
    if (!(terrain.Flags & kTerrainEmitsLight) ||
        ((terrain.Flags & kTerrainRoomFloor) && tile.Element->NeighbourMask != kInteriorMask))
        return 1;
    // One light object serves all tiles, so position, colour and flags have to be written anew
    // before each use.
    CLight* light = static_cast<CLight*>(BridgeThings::FromHandle(LevelLight2));
    if (!light || light->Kind != kBridgeThingLight)
        return 1;
    light->Position = CFixedVector{column * 4096 + 2048, row * 4096 + 2048, terrain.Light.Z};
    uint16_t colour[3] = {terrain.Light.Red, terrain.Light.Green, terrain.Light.Blue};
    // Three flag bits, from 0x800 up, each add 256 to one channel: red 200 with 0x800 set becomes
    // 456.
    for (int32_t c = 0; c < 3; ++c)
        if (terrain.Light.Flags & (0x800u << c))
            colour[c] = uint16_t(colour[c] + 256);
    const bool unseen = !tile.Revealed;
    // A tile that is not revealed but whose element counts as seen takes the default colour
    // instead of its terrain's, unless the terrain has a special value.
    if (unseen && tile.Element->IsSeen() && terrain.SpecialValue == 0) {
        // The level's default light colour.
        const GlobalVariables* globals = GetGlobalVariables();
        for (int32_t c = 0; c < 3; ++c)
            colour[c] = uint16_t(globals ? globals->GetI32(52 + c) : 0);
    }
    for (int32_t c = 0; c < 3; ++c)
        light->Colour[c] = colour[c];
    light->LightFlags = 0x8052;
    return Next->CreateElementLight(column, row, light->GetRenderInfo(), 0, 0xFF000000u) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The static content of a tile.

int32_t CBridge::BuildTileBlock(int32_t column, int32_t row, int32_t mode)
{
    return BuildTileBlock(column, row, mode, nullptr);
}

int32_t CBridge::BuildTileBlock(int32_t column, int32_t row, int32_t lightsOnly, const TerrainDefinition** terrainOut)
{
    CWorld* world = WorldOf(*this);
    const TileFacts tile = Gather(*this, world, column, row);
    // The terrain is handed out before the early return, so the caller gets it even when the tile
    // cannot be built; off the map it is null.
    if (terrainOut)
        *terrainOut = tile.Terrain;
    if (!tile.OnMap || !Next)
        return 0;
    const bool ground = CCamera::IsGroundMode(Camera.Mode);
    const bool seen = tile.Seen(ground);
    const MapElement& element = *tile.Element;

    // The lights-only pass sends the still lights and the tile's own light, and leaves pieces,
    // things and ceiling alone.
    if (lightsOnly) {
        if (seen) {
            const int32_t ok = ForEachBridgeThing(tile.Cell, [&](CBridgeThing* thing) {
                // Things that do not belong in this pass return true so that the walk goes on;
                // only a refusal by Next stops it.
                if (thing->Kind != kBridgeThingLight || thing->DrawFlag != 0)
                    return true;
                return Next->CreateElementLight(column, row, thing->GetRenderInfo(), 1, 0xFF000000u) != 0;
            });
            if (!ok)
                return 0;
        }
        if (seen || element.IsSeen())
            return ShowTileLight(column, row);
        return 1;
    }

    BridgeTilePieces pieces;
    // The tile's real terrain goes in here even when it is unseen, unlike in GetTileGeometry,
    // which swaps in the rock.
    BuildTilePieces(column, row, tile.Terrain, pieces);
    const int32_t highlight = BlinkState && world->IsInTimedArea(column, row) ? 1 : 0;
    for (int32_t i = 0; i < pieces.FloorCount; ++i) {
        const BridgeFloorPiece& p = pieces.Floor[i];
        // Blinking wins over marking: 2 in a timed area while the blink is on, otherwise 1 when
        // the whole tile or this piece is marked, otherwise 0.
        const int32_t kind = highlight ? 2 : (pieces.Marked || (p.Mark & 1)) ? 1 : 0;
        if (!Next->CreateTileMesh(column, row, p.Resource, p.Rotation, p.Quarter, PackColour(p.Colour), p.Style,
                                  highlight, float(p.Phase), kind))
            return 0;
    }
    for (int32_t i = 0; i < pieces.SurfaceCount; ++i) {
        const BridgeSurfacePiece& p = pieces.Surface[i];
        const int32_t kind = highlight ? 2 : (pieces.Marked || (p.Mark & 1)) ? 1 : 0;
        if (!Next->CreateTileMarker(column, row, p.Resource, p.Rotation, PackColour(p.Colour), p.Style, highlight,
                                    float(p.Phase), kind))
            return 0;
    }
    // Things that stand still are baked into the tile.
    int32_t ok = ForEachMapThing(element, [&](CThing* thing) {
        CRenderInfo* render = RenderOf(thing);
        // Things for which IsDrawn holds are left to BuildTileBlockFull, which makes the opposite
        // test. The two tests must stay opposites, or a thing would show twice or not at all.
        if (thing->IsDrawn() || !render || !(seen || DrawnWhenUnseen(*render)))
            return true;
        return Next->AnimateThingMesh(column, row, render, 0xFF000000u) != 0;
    });
    if (!ok)
        return 0;
    ok = ForEachBridgeThing(tile.Cell, [&](CBridgeThing* thing) {
        // Here a DrawFlag of 0 means baked; things with 1 are sent by BuildTileBlockFull.
        if (thing->DrawFlag != 0 || !(seen || DrawnWhenUnseen(*thing->GetRenderInfo())))
            return true;
        return Next->CreateElementLight(column, row, thing->GetRenderInfo(), 0, 0xFF000000u) != 0;
    });
    if (!ok)
        return 0;
    const bool solid = (tile.TerrainFlags() & kTerrainSolid) != 0;
    if (seen || element.IsSeen()) {
        // An open tile that shows only because of the reveal circle gets the rock's top laid over
        // it as an overlay. Revealed tiles, solid ones and ground camera modes go without.
        if (tile.InRevealCircle && !tile.Revealed && !solid && !ground) {
            const TerrainDefinition* rock = FindTerrain(world, kTerrainUnseenRock);
            if (rock && !Next->CreateTileMarker(column, row, Handle(&TerrainLook::TopResource(*rock)), 0, 0xFF000000u,
                                                kPieceStyleUnseenOverlay, highlight, 0.0f, 0))
                return 0;
        }
        if (!ShowTileLight(column, row))
            return 0;
    }
    // The ceiling over an open tile.
    if ((tile.Revealed || ground) && tile.Terrain && !solid && !(element.OwnerWord & kOwnerObstructed) &&
        GetSettings().Game.GameMode != 5) {
        // The ceiling needs a tile that is revealed for good or a ground camera; the reveal circle
        // alone does not bring it up.
        if (!Next->BuildTileHeightMesh(column, row, &CeilingReference, 0xFFFFFFFFu))
            return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The dynamic content of a tile.

int32_t CBridge::BuildTileBlockFull(int32_t column, int32_t row, int32_t outside)
{
    CWorld* world = WorldOf(*this);
    const TileFacts tile = Gather(*this, world, column, row);
    if (!tile.OnMap || !Next)
        return 0;
    // For an outside tile only the moving lights are sent, with a last argument of 1, and neither
    // things, liquids nor the marker follow.
    if (outside) {
        return ForEachBridgeThing(tile.Cell, [&](CBridgeThing* thing) {
            if (thing->Kind != kBridgeThingLight || thing->DrawFlag != 1)
                return true;
            return Next->CreateThingLight(column, row, thing->GetRenderInfo(), 1) != 0;
        });
    }
    const bool ground = CCamera::IsGroundMode(Camera.Mode);
    const bool seen = tile.Seen(ground);
    const MapElement& element = *tile.Element;

    // a. The moving things.
    const int32_t eventTime = (LastRenderTurn - CurrentTurn) * 250 + LastRenderFraction;
    int32_t ok = ForEachMapThing(element, [&](CThing* thing) {
        CRenderInfo* render = RenderOf(thing);
        if (!thing->IsDrawn() || !render || !(seen || DrawnWhenUnseen(*render)))
            return true;
        CObject* object = thing->Type == kThingObject ? static_cast<CObject*>(thing) : nullptr;
        // A door-flagged object shows only while its tile carries the door
        // flag; the object itself is not touched.
        if (object && object->TypeId == kObjectTypeDoorFlagged && !tile.Door)
            return true;
        if (!Next->AddThingToScene(column, row, render))
            return false;
        if (thing->Type == kThingCreature) {
            // A turn is 250 units, counted from the start of the current one. From turn 9 at 200
            // to turn 10 at 50 the span runs from -50 to 50, so an event phase passed between two
            // frames is still found.
            const int32_t event = render->CheckEventPhase(eventTime, CurrentFraction);
            if (event == 1 || event == 2)
                static_cast<CCreature*>(thing)->PlaySample(event == 1 ? 788 : 789);
        } else if (object && object->TypeId == kObjectTypeHeart) {
            // The bridge must not clear the pending bit in the object, so it lists the hearts it
            // has already sounded for that bit. Without the list a heart would sound again as soon
            // as the gap was over.
            auto sounded = std::find(SoundedHeartTags.begin(), SoundedHeartTags.end(), object->TagId);
            if (!(object->ObjectFlagWord & kHeartSoundPending)) {
                // Once the bit has dropped the heart leaves the list, and the next time the bit is
                // set it may sound again.
                if (sounded != SoundedHeartTags.end())
                    SoundedHeartTags.erase(sounded);
                return true;
            }
            const uint32_t now = GetTimerMilliseconds();
            // The one-second gap is shared by all hearts. One held back by it is not listed, so it
            // tries again in a later frame while its bit is set. HeartSoundPlayed keeps the first
            // sound from being compared with an unset time.
            if (sounded != SoundedHeartTags.end() || (HeartSoundPlayed && now - HeartSoundTime < kHeartSoundGap))
                return true;
            HeartSoundTime = now;
            HeartSoundPlayed = 1;
            // The beat counts as used from here on, even if the look-ups below find no room or
            // sound bank.
            SoundedHeartTags.push_back(object->TagId);
            // The sample's bank is found by way of object, room, room type and floor terrain; a
            // missing link anywhere leaves a null that the tests below turn into silence.
            const CRoom* room = object->RoomId && IsTagAlive(object->RoomId)
                                    ? TagCast<CRoom>(ThingTagTable[object->RoomId])
                                    : nullptr;
            const RoomDefinition* type = FindRoomType(world, room);
            const TerrainDefinition* floor = type ? FindTerrain(world, type->FloorTerrainId) : nullptr;
            if (CSoundSystemInterface* sound = GetSoundSystem(); sound && floor && floor->SoundBank) {
                const int32_t at[3] = {object->Position.x, object->Position.y, object->Position.z};
                sound->PlaySoundAt(0, floor->SoundBank, kHeartSample, at);
            }
            const GlobalVariables* globals = GetGlobalVariables();
            // The effect waits until seven seconds' worth of turns have passed: at 4 turns a
            // second it can first appear on turn 29.
            const int64_t settled = 7 * int64_t(globals ? globals->GameTicksPerSecond() : 0);
            if (type && type->EffectIds[0] && int64_t(world->GetGameTurn()) > settled) {
                CEffect* effect = nullptr;
                CreateEffectIfVisible(type->EffectIds[0], object->PlayerId, object->Position, object->Position, 0,
                                      &effect);
            }
        }
        return true;
    });
    if (!ok)
        return 0;

    // b. The bridge things' lights, and the torch flames.
    ok = ForEachBridgeThing(tile.Cell, [&](CBridgeThing* thing) {
        if (thing->DrawFlag == 1) {
            if (!(seen || DrawnWhenUnseen(*thing->GetRenderInfo())))
                return true;
            return Next->CreateThingLight(column, row, thing->GetRenderInfo(), 0) != 0;
        }
        if (thing->Kind != kBridgeThingLight || !seen)
            return true;
        CLight* torch = static_cast<CLight*>(thing);
        // All torches share one flame light, which is moved to each torch in turn and given its
        // colour and yaw before it is sent.
        CLight* flame = static_cast<CLight*>(BridgeThings::FromHandle(TorchLight));
        if (!(torch->LightFlags & 1) || !flame || flame->Kind != kBridgeThingLight)
            return true;
        flame->Position = CFixedVector{torch->Position.x, torch->Position.y, torch->Position.z + 1200};
        for (int32_t c = 0; c < 3; ++c)
            flame->Colour[c] = torch->Colour[c];
        flame->Yaw = torch->Yaw;
        CRenderInfo& render = *flame->GetRenderInfo();
        // RenderFrame advances the flame's phase once a frame. Each torch replaces it with its own
        // flicker for one call, and it is put back even if Next refuses, so the shared animation
        // runs on undisturbed.
        const int32_t kept = render.Phase;
        // A flicker phase past kPhaseOne is brought back by one full round: kPhaseOne + 5 is drawn
        // as 5, while kPhaseOne itself stays.
        render.Phase = torch->FlickerPhase > kPhaseOne ? torch->FlickerPhase - kPhaseOne : torch->FlickerPhase;
        const int32_t took = Next->CreateThingLight(column, row, &render, 0);
        render.Phase = kept;
        return took != 0;
    });
    if (!ok)
        return 0;

    // c. Liquid surfaces.
    const TerrainDefinition* terrain = tile.Terrain;
    // Terrain with the visible-when-seen flag shows its liquid on a tile whose element counts as
    // seen, even when the tile is not seen now.
    const bool seenFlag = tile.Element->IsSeen() && (tile.TerrainFlags() & kTerrainVisibleWhenSeen);
    if (terrain && (seen || seenFlag)) {
        const RoomDefinition* roomType = tile.RoomType;
        const uint8_t roomTypeId = tile.Room ? tile.Room->TypeId : 0;
        // Rooms of these three types draw the level's water beneath them in place of their own
        // terrain, unless the tile is flagged as having lava there.
        if ((roomTypeId == 8 || roomTypeId == 17 || roomTypeId == 22) && !(element.OwnerWord & kOwnerLavaUnderRoom))
            terrain = FindTerrain(world, world->GetWaterTerrainTypeId());
        if (terrain && !(terrain->Flags & kTerrainSolid)) {
            // A tile outside the ripple window reads a flat grid, never the
            // wrapped cells of another tile.
            static const int16_t flatHeights[4] = {};
            TileHeightRecord flat;
            // CellsPerTile may be 0 when there is no grid, so at least one subdivision is given.
            flat.Subdivisions = std::max(WaterGrid.CellsPerTile, 1);
            flat.Heights = flatHeights;
            flat.Width = 1;
            flat.Height = 1;
            TileHeightRecord grid = WaterGrid.GetHeightRecord();
            // The ripple grid covers only a window around the eye; tiles outside it, or with no
            // grid created, are drawn with flat zero heights.
            const TileHeightRecord* heights = WaterGrid.Created && WaterGrid.IsTileInWindow(column, row) ? &grid : &flat;
            const bool waves = TerrainLook::HasWaves(*terrain);
            // With translucent water on, only terrain with waves gets a surface here; with it off,
            // each water terrain does, using the opaque graphic.
            if ((terrain->Flags & kTerrainWater) && (waves || !TranslucentWater)) {
                const ResourceReference& surface = TranslucentWater ? TerrainLook::TranslucentSurface(*terrain)
                                                                    : TerrainLook::OpaqueSurface(*terrain);
                if (!Next->BuildTileMeshA(column, row, &surface, heights, column, row, 0xFF000000u, 0))
                    return 0;
            } else if ((terrain->Flags & kTerrainLava) && waves) {
                if (!Next->BuildTileMeshB(column, row, &TerrainLook::OpaqueSurface(*terrain), 0xFF000000u, 0))
                    return 0;
            }
            // The room's own surface comes on top of what the terrain added and needs the cell's
            // room-surface bit as well as a known room type.
            if ((tile.Cell & kBridgeCellRoomSurface) && roomType && (RoomLook::HasSurface(*roomType) || !TranslucentWater)) {
                const ResourceReference& surface = TranslucentWater ? RoomLook::TranslucentSurface(*roomType)
                                                                    : RoomLook::OpaqueSurface(*roomType);
                if (!Next->BuildTileMeshC(column, row, &surface, 0xFF000000u, 0))
                    return 0;
            }
        }
    }

    // e. The selection marker.
    CLight* marker = static_cast<CLight*>(BridgeThings::FromHandle(LevelLight1));
    if (marker && marker->Kind == kBridgeThingLight) {
        const QvBox* box = nullptr;
        auto spans = [](const QvBox& b) { return b.right - b.left > 1 || b.bottom - b.top > 1; };
        // The first box goes before the second, and a box of one tile or none draws no outline;
        // UpdateHandLight covers the single tile with the hand light.
        if (spans(Highlight.Box))
            box = &Highlight.Box;
        else if (spans(Highlight2.Box))
            box = &Highlight2.Box;
        bool submitted = false;
        if (box) {
            CRenderInfo& render = *marker->GetRenderInfo();
            render.StateByte = uint8_t(render.StateByte | kRenderVisible);
            if (IsInBox(*box, column, row)) {
                // Only x and y follow the tile; the marker keeps its own height.
                marker->Position = CFixedVector{column * 4096 + 2048, row * 4096 + 2048, marker->Position.z};
                // Each outer side of the box that this tile touches sets one bit. The top left
                // tile of a 3 by 3 box gets 0x1 and 0x4, so 0x5; in a box one row high a tile has
                // both the top and the bottom bit.
                uint8_t edges = 0;
                if (column == box->left)
                    edges |= 0x4;
                if (column == box->right - 1)
                    edges |= 0x8;
                if (row == box->top)
                    edges |= 0x1;
                if (row == box->bottom - 1)
                    edges |= 0x2;
                // Tiles inside the box touch no side and send nothing, so only the outline is
                // drawn.
                if (edges) {
                    // The sides are not an argument of the call below, so they must be stored
                    // before it. For the corner value 0x5 this gives 0x15, or 0x35 with
                    // HighlightStyle set.
                    SelectionMarkerSides = uint8_t(edges | 0x10 | (HighlightStyle ? 0x20 : 0));
                    if (!Next->CreateThingLight(column, row, &render, 0))
                        return 0;
                    submitted = true;
                }
            }
        }
        // The marker is shared by all tiles, so it is hidden again after a tile that did not send
        // it; the next border tile turns the bit on before its own call.
        if (!submitted) {
            CRenderInfo& render = *marker->GetRenderInfo();
            render.StateByte = uint8_t(render.StateByte & ~kRenderVisible);
        }
    }
    return 1;
}
