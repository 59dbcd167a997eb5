#include "game/world/Map.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
#define DEEPS_MAP_AVX2 1
#endif

#include "game/bridge/EngineInterface.h"
#include "game/bridge/GameMessage.h"
#include "game/loop/GameManager.h"
#include "game/nav/NavigationSystem.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Door.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/MapInternal.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/IntMath.h"
#include "library/Log.h"

using namespace mapdetail;

CMap* OpenMap = nullptr;
MapElement* OpenMapElements = nullptr;
uint32_t OpenMapWidth = 0;
uint32_t OpenMapHeight = 0;
CWorld* OpenMapWorld = nullptr;

namespace {

// Objects that stand for the tiles of terrains 31 and 32.
constexpr uint8_t kObjectOfTerrain31 = 101;
constexpr uint8_t kObjectOfTerrain32 = 108;
// Player messages of the terrain change.
constexpr int32_t kMessageSpecialTileGained = 32;
constexpr int32_t kMessageSpecialTileLost = 35;
constexpr int32_t kMessageSpecialTileData = 287;
constexpr int32_t kMessageFlaggedObjectChangedOwner = 48;
// Object type flag: announce a change of the tile's owner.
constexpr uint32_t kObjectAnnouncesOwnerChange = 0x4;
// Terrain light flags: bits 11, 12, 13 add 256 to red, green, blue.
constexpr uint32_t kLightHasLight = 0x1;
constexpr uint32_t kLightRedHigh = 0x800;
constexpr uint32_t kLightGreenHigh = 0x1000;
constexpr uint32_t kLightBlueHigh = 0x2000;
constexpr int32_t kTerrainLightIntensity = 128;
// Room type flags: may be built on water (bit 0) or lava (bit 1).
constexpr uint32_t kRoomOnLiquid = 0x3;

// The rings of the far block-distance search: offsets (a, b) and their
// squared corner distance, nearest first. Each ring is tried at the four
// tiles (a - 1, b - 1), (b - 1, -a), (-a, -b), (-b, a - 1) round the tile.
struct BlockRing {
    int8_t A, B, Squared;
};
constexpr BlockRing kBlockRings[] = {{1, 1, 0},  {2, 1, 1},  {1, 2, 1},  {2, 2, 2},  {3, 1, 4},
                                     {1, 3, 4},  {3, 2, 5},  {2, 3, 5},  {3, 3, 8},  {4, 1, 9},
                                     {1, 4, 9},  {4, 2, 10}, {2, 4, 10}, {4, 3, 13}, {3, 4, 13}};
constexpr int32_t kFarLimit = 16;
constexpr int32_t kNearLimit = 15;
constexpr int32_t kMaxBlockDistance = 15;

// The squared distance of an offset measured from the tile's corner of
// smallest x and y: a negative offset counts one less in size.
inline int32_t CornerSquared(int32_t dx, int32_t dy)
{
    const int32_t a = dx < 0 ? dx + 1 : dx;
    const int32_t b = dy < 0 ? dy + 1 : dy;
    return a * a + b * b;
}

bool IsLiquid(const TerrainDefinition& terrain)
{
    return (terrain.Flags & (kTerrainWater | kTerrainLava)) != 0;
}

} // namespace

namespace mapdetail {

uint32_t ObjectTypeFlags(const CThing* thing)
{
    if (!thing || thing->Type != kThingObject)
        return 0;
    const CObject* object = static_cast<const CObject*>(thing);
    return object->TypeData ? object->TypeData->Flags : 0;
}

uint8_t ObjectTypeId(const CThing* thing)
{
    return thing && thing->Type == kThingObject ? static_cast<const CObject*>(thing)->TypeId : 0;
}

CEngineInterface* EngineOf(CWorld* world)
{
    return world && world->GameManager ? world->GameManager->Engine : nullptr;
}

void SendNotice(CWorld* world, int32_t param1, int32_t param2, int32_t param3, int32_t id)
{
    if (!world)
        return;
    GameMessage message;
    message.Param1 = param1;
    message.Param2 = param2;
    message.Param3 = param3;
    message.Id = id;
    world->SendEngineMessage(message);
}

uint16_t LocalPlayerOf(const CWorld* world)
{
    return world ? world->LocalPlayerId : 0;
}

} // namespace mapdetail

CMap::CMap()
{
    for (AreaScanCell& cell : m_cells)
        cell = AreaScanCell{};
}

CMap::~CMap()
{
    // The world closes the map before it goes; this frees what is left
    // without telling anybody.
    Release();
}

int32_t CMap::CloseMap()
{
    Close();
    return 1;
}

int32_t CMap::PostLoadCheck()
{
    return 1;
}

bool CMap::IsLoadingLevel() const
{
    return World && (World->Status & kWorldLoadingLevel) != 0;
}

void CMap::TouchGameTick()
{
    if (World && World->GameManager)
        GameTickLastUpdated = World->GetGameTurn();
}

void CMap::SendTileNotice(int32_t id, int32_t column, int32_t row, int32_t param2)
{
    SendNotice(World, PackTileWord(column, row), param2, 0, id);
}

void CMap::Release()
{
    if (Navigation) {
        Navigation->Close();
        delete Navigation;
        Navigation = nullptr;
    }
    m_shapes = nullptr;
    m_workSummary.Clear();
    if (OpenMap == this) {
        OpenMap = nullptr;
        OpenMapElements = nullptr;
        OpenMapWidth = 0;
        OpenMapHeight = 0;
        OpenMapWorld = nullptr;
        // The records belong to the world's definition table, which may go
        // before another map opens.
        std::fill(std::begin(TerrainTypeTable), std::end(TerrainTypeTable), nullptr);
    }
    delete[] MapElements;
    MapElements = nullptr;
    Width = 0;
    Height = 0;
    delete[] ColourCodes;
    ColourCodes = nullptr;
    Opened = 0;
}

int32_t CMap::Open(CWorld* world, uint32_t width, uint32_t height)
{
    Close();
    World = world;
    if (width < 1 || height < 1 || width > kMapMaxSize || height > kMapMaxSize) {
        LogMessage("Map: a map of %u x %u tiles cannot be opened (1 to %u each way)\n", width, height, kMapMaxSize);
        return 0;
    }
    const size_t count = size_t(width) * height;
    MapElements = new (std::nothrow) MapElement[count]();
    if (!MapElements) {
        Release();
        return 0;
    }
    OpenMap = this;
    OpenMapElements = MapElements;
    OpenMapWidth = width;
    OpenMapHeight = height;
    OpenMapWorld = world;
    BuildTerrainTypeTable(world);
    Width = width;
    Height = height;
    // Built whole at its first use, once the tiles and things are in place.
    m_workSummary.Reset(int32_t(width), int32_t(height));
    AmbiencePathFlag = 0;
    Navigation = new (std::nothrow) NavigationSystem;
    if (!Navigation || !Navigation->Open(int32_t(width), int32_t(height), world)) {
        Release();
        return 0;
    }
    m_shapes = Navigation->GetTileShapes();
    Opened = 1;
    SendNotice(World, int32_t(width), int32_t(height), 0, kMessageMapOpened);
    InitialiseTiles();
    ColourCodes = new (std::nothrow) uint16_t[count]();
    if (!ColourCodes) {
        Close();
        return 0;
    }
    HideAll();
    BuildAreaScanTables();
    return Opened;
}

void CMap::Close()
{
    const bool wasOpen = Opened != 0;
    Release();
    if (wasOpen)
        SendNotice(World, 0, 0, 0, kMessageMapClosed);
}

void CMap::InitialiseTiles()
{
    for (uint32_t row = 0; row < Height; ++row) {
        for (uint32_t column = 0; column < Width; ++column) {
            MapElement* element = GetMapElement(column, row);
            element->TerrainType = kTerrainInitial;
            element->SetOwner(0);
            element->RoomWord &= 0xF000;
            element->Health = 0;
            element->NextRoomTile[0] = 0;
            element->NextRoomTile[1] = 0;
            element->FlagByte |= kTileSettled;
            Navigation->SetTileShape(int32_t(column), int32_t(row), kShapeSolid);
        }
    }
    Navigation->RetriangulateWholeMap();
}

// ---------------------------------------------------------------------------
// The terrain change.

void CMap::ChangeTerrain(int32_t column, int32_t row, uint8_t terrain, uint16_t owner, int32_t notify,
                         int32_t blockDistances)
{
    // Id 0 is the table's empty slot, never a terrain of the level.
    if (!Opened || !IsTileOnMap(column, row) || !World || terrain == 0 || !World->HasTerrainType(terrain))
        return;
    const bool loading = IsLoadingLevel();
    MapElement* element = GetMapElement(uint32_t(column), uint32_t(row));
    const TerrainDefinition& present = element->GetTerrain();
    const TerrainDefinition& next = GetTerrainRecord(terrain);
    const uint16_t localPlayer = LocalPlayerOf(World);

    // 1. The turn of the change.
    TouchGameTick();
    // 2. A terrain hidden from other players hides when it changes hands.
    if ((present.Flags & kTerrainHiddenFromOthers) && owner != localPlayer)
        element->Hide();
    // 3. What the present owner's terrain leaves behind.
    const uint16_t oldOwner = element->GetOwnerTag();
    if (oldOwner != 0) {
        if (present.Light.Flags & kLightHasLight) {
            if (CEngineInterface* engine = EngineOf(World)) {
                CFixedVector corner;
                corner.x = column * 4096 + present.Light.X;
                corner.y = row * 4096 + present.Light.Y;
                corner.z = present.Light.Z;
                engine->RemoveLightAtPoint(corner);
            }
        }
        const uint8_t presentId = element->TerrainType;
        if (presentId == kTerrainClaimedSpecial31 || presentId == kTerrainClaimedSpecial32) {
            CObject* object = nullptr;
            if (element->FindObjectOfType(presentId == kTerrainClaimedSpecial31 ? kObjectOfTerrain31
                                                                                 : kObjectOfTerrain32,
                                          &object))
                object->Kill();
        }
    }
    // 4, 5, 6. Terrain, owner, and the room, health and chain it resets.
    element->SetTerrainType(next);
    element->SetOwner((next.Flags & kTerrainOwnable) ? owner : NeutralPlayerId);
    element->RoomWord &= 0xF000;
    element->Health = next.InitialHealth;
    element->NextRoomTile[0] = 0;
    element->NextRoomTile[1] = 0;
    const uint16_t newOwner = element->GetOwnerTag();
    // 7. The navigation shape.
    const uint8_t shape = IsSolidTerrain(next)   ? kShapeSolid
                          : IsWaterTerrain(next) ? kShapeWater
                          : IsLavaTerrain(next)  ? kShapeLava
                                                 : kShapeFloor;
    if (loading)
        Navigation->SetTileShape(column, row, shape);
    else
        Navigation->SetTileShapeAndUpdate(column, row, shape);
    // 8, 9. The new terrain's light; the local player knows its own tiles.
    if (next.Light.Flags & kLightHasLight)
        AddTerrainLight(column, row, next);
    if (newOwner != 0 && newOwner == localPlayer)
        element->MarkChanged();
    // 10. The object that stands for a tile of terrain 31 or 32.
    if (!loading && (terrain == kTerrainClaimedSpecial31 || terrain == kTerrainClaimedSpecial32)) {
        // Made in play, the object keeps its death-effect bit; only the
        // level's finishing pass clears it on the objects the level placed.
        CObject* object = nullptr;
        const uint8_t type = terrain == kTerrainClaimedSpecial31 ? kObjectOfTerrain31 : kObjectOfTerrain32;
        World->Things.CreateObject(type, newOwner, TileCentre(column, row, 0), &object);
        if (newOwner != oldOwner) {
            World->MessageQueue.AddMessage(kMessageSpecialTileGained, newOwner, kMessageSpecialTileData, 0, 1);
            World->MessageQueue.AddMessage(kMessageSpecialTileLost, oldOwner, kMessageSpecialTileData, 0, 1);
        }
    }
    // 11. Block distances round the tile.
    if (!loading && blockDistances)
        UpdateBlockDistances(column, row, 0);
    // 12. Objects that announce a change of their tile's owner.
    if (!loading && newOwner != oldOwner) {
        FindThing(*element, [&](CThing* thing) {
            if (thing->Type == kThingObject && (ObjectTypeFlags(thing) & kObjectAnnouncesOwnerChange))
                World->MessageQueue.AddMessage(kMessageFlaggedObjectChangedOwner, newOwner, thing->TagId, 0, 1);
            return false;
        });
    }
    // 13. An opened tile changes the lighting of lit special tiles near it.
    if (!IsSolidTerrain(next)) {
        for (int32_t distance = 1; distance <= 2; ++distance) {
            for (const auto& side : kSideOffsets) {
                const int32_t x = column + side[0] * distance;
                const int32_t y = row + side[1] * distance;
                if (IsTileOnMap(x, y) && GetMapElement(uint32_t(x), uint32_t(y))->IsSpecialUnoccupied(x, y))
                    SendTileNotice(kMessageTileLighting, x, y, 1);
            }
        }
    }
    // 14. Settled flags.
    if (!loading)
        UpdateSettledFlags(column, row);
    // 15. Rooms beside the tile.
    for (const auto& side : kSideOffsets) {
        const int32_t x = column + side[0];
        const int32_t y = row + side[1];
        if (!IsTileOnMap(x, y))
            continue;
        if (CRoom* room = LiveRoom(GetMapElement(uint32_t(x), uint32_t(y))->GetRoomTag()))
            room->OnNeighbourTileChanged();
    }
    // 16. The tile's look.
    if (notify) {
        UpdateTileColourCode(column, row);
        SendTileNotice(kMessageTileChanged, column, row, 1);
        UpdateNeighbourMasks(column, row, 1);
    }
    NoteWorkTile(column, row, true);
}

void CMap::SetTileRoom(int32_t column, int32_t row, uint16_t roomTag, uint16_t owner, int32_t blockDistances)
{
    if (!Opened || !IsTileOnMap(column, row))
        return;
    CRoom* room = LiveRoom(roomTag);
    if (!room || !room->TypeData)
        return;
    MapElement* element = GetMapElement(uint32_t(column), uint32_t(row));
    const TerrainDefinition& present = element->GetTerrain();
    // The bit records which liquid lies under the room.
    if (IsWaterTerrain(present))
        element->OwnerWord &= uint16_t(~kOwnerLavaUnderRoom);
    else if (IsLavaTerrain(present))
        element->OwnerWord |= kOwnerLavaUnderRoom;
    element->SetRoomCounter(0);
    element->SetOwner(owner);
    ChangeTerrain(column, row, room->TypeData->FloorTerrainId, element->GetOwnerTag(), 0, blockDistances);
    element->RoomWord = uint16_t((element->RoomWord & 0xF000) | (roomTag & kOwnerTagMask));
    RefreshTile(column, row);
}

int32_t CMap::ChangeTileHealth(int32_t column, int32_t row, const int32_t* amount, uint16_t player)
{
    if (!Opened || !IsTileOnMap(column, row))
        return 0;
    const int32_t health = GetMapElement(uint32_t(column), uint32_t(row))->ChangeHealth(amount, player);
    NoteWorkTile(column, row, false);
    return health;
}

void CMap::NoteWorkTile(const MapElement* element, bool withSides)
{
    if (!MapElements || element < MapElements || element >= MapElements + size_t(Width) * Height)
        return;
    const size_t index = size_t(element - MapElements);
    NoteWorkTile(int32_t(index % Width), int32_t(index / Width), withSides);
}

// ---------------------------------------------------------------------------
// Neighbour masks and settled flags.

bool CMap::IsClosedDoorTile(int32_t column, int32_t row) const
{
    if (GetTileShape(uint32_t(column), uint32_t(row)) <= kShapeDoorAbove)
        return false;
    const CThing* door =
        FindThing(*GetMapElement(uint32_t(column), uint32_t(row)), [](CThing* t) { return t->Type == kThingDoor; });
    if (!door)
        return true;
    const CDoor* closed = static_cast<const CDoor*>(door);
    return (DoorTypeFlags(door) & 0x20) && closed->Blueprint == 0 && closed->DoorOpen == 0;
}

namespace {

// A joining tile of the given terrain takes a room neighbour on its own
// liquid as its own.
bool JoinsRoomNeighbour(const TerrainDefinition& terrain, const MapElement& neighbour)
{
    const CRoom* room = LiveRoom(neighbour.GetRoomTag());
    const bool lavaUnder = (neighbour.OwnerWord & kOwnerLavaUnderRoom) != 0;
    return room && room->TypeData && (room->TypeData->Flags & kRoomOnLiquid) &&
           ((IsWaterTerrain(terrain) && !lavaUnder) || (IsLavaTerrain(terrain) && lavaUnder));
}

} // namespace

uint8_t CMap::ComputeNeighbourMask(int32_t x, int32_t y, const int32_t delta[8]) const
{
    const int32_t width = int32_t(Width);
    const int32_t height = int32_t(Height);
    const int32_t index = x + y * width;
    const MapElement* element = &MapElements[index];
    if (element->GetRoomTag() != 0)
        return World ? World->Rooms.ComputeTileMask(x, y) : 0;
    const TerrainDefinition& terrain = element->GetTerrain();
    const bool joining = (terrain.Flags & kTerrainNumberedVariants) != 0;
    const uint8_t ownType = element->TerrainType;
    // A joining tile never asks whether it is solid.
    const bool solid = !joining && (IsSolidTerrain(terrain) || IsClosedDoorTile(x, y));
    // A tile with all eight neighbours on the map (nearly every tile) needs
    // no edge test; each kind of tile has its own loop, with nothing called
    // on the common path, so that the sanitizer build's -O1 runs it as
    // plainly as the optimised one.
    if (x > 0 && y > 0 && x + 1 < width && y + 1 < height) {
        uint32_t mask = 0;
        if (joining) {
            for (int32_t k = 0; k < 8; ++k) {
                const MapElement& neighbour = element[delta[k]];
                if (neighbour.TerrainType == ownType ||
                    (neighbour.GetRoomTag() != 0 && JoinsRoomNeighbour(terrain, neighbour)))
                    mask |= 1u << k;
            }
        } else if (!solid) {
            // A neighbour of another terrain record: one of the tile's own
            // id has its record, and ids the level leaves undefined share
            // the empty one.
            const TerrainDefinition* own = &terrain;
            for (int32_t k = 0; k < 8; ++k) {
                const uint8_t type = element[delta[k]].TerrainType;
                if (type != ownType && &GetTerrainRecord(type) != own)
                    mask |= 1u << k;
            }
        } else {
            const uint8_t* shapes = m_shapes + index;
            for (int32_t k = 0; k < 8; ++k) {
                const uint8_t shape = shapes[delta[k]];
                if ((shape & kShapeBlockedBit) == 0 &&
                    (shape <= kShapeDoorAbove ||
                     !IsClosedDoorTile(x + kNeighbourOffsets[k][0], y + kNeighbourOffsets[k][1])))
                    mask |= 1u << k;
            }
        }
        return uint8_t(mask);
    }
    // Beside an edge a neighbour off the map counts as set.
    uint8_t mask = 0;
    for (int32_t k = 0; k < 8; ++k) {
        const uint8_t bit = uint8_t(1u << k);
        const int32_t nx = x + kNeighbourOffsets[k][0];
        const int32_t ny = y + kNeighbourOffsets[k][1];
        if (!IsTileOnMap(nx, ny)) {
            mask |= bit;
            continue;
        }
        const int32_t neighbourIndex = index + delta[k];
        const MapElement& neighbour = MapElements[neighbourIndex];
        if (joining) {
            if (neighbour.TerrainType == ownType ||
                (neighbour.GetRoomTag() != 0 && JoinsRoomNeighbour(terrain, neighbour)))
                mask |= bit;
        } else if (!solid) {
            if (&neighbour.GetTerrain() != &terrain)
                mask |= bit;
        } else {
            const uint8_t shape = m_shapes[neighbourIndex];
            const bool neighbourSolid =
                (shape & kShapeBlockedBit) || (shape > kShapeDoorAbove && IsClosedDoorTile(nx, ny));
            if (!neighbourSolid)
                mask |= bit;
        }
    }
    return mask;
}

void CMap::WriteNeighbourMask(int32_t x, int32_t y, uint8_t mask)
{
    MapElement& element = MapElements[x + y * int32_t(Width)];
    const uint8_t before = element.NeighbourMask;
    element.NeighbourMask = mask;
    if (World && element.GetRoomTag() != 0)
        World->Rooms.NoteTileMaskChange(x, y, before);
}

void CMap::MakeNeighbourDeltas(int32_t delta[8]) const
{
    // Neighbour k of a tile is at its index + delta[k].
    for (int32_t k = 0; k < 8; ++k)
        delta[k] = kNeighbourOffsets[k][0] + kNeighbourOffsets[k][1] * int32_t(Width);
}

void CMap::UpdateNeighbourMasks(int32_t column, int32_t row, int32_t radius)
{
    if (!Opened)
        return;
    int32_t delta[8];
    MakeNeighbourDeltas(delta);
    for (int32_t y = row - radius; y <= row + radius; ++y) {
        for (int32_t x = column - radius; x <= column + radius; ++x) {
            if (IsTileOnMap(x, y))
                WriteNeighbourMask(x, y, ComputeNeighbourMask(x, y, delta));
        }
    }
}

void CMap::UpdateSettledFlags(int32_t column, int32_t row)
{
    TouchGameTick();
    if (!Opened || !IsTileOnMap(column, row))
        return;
    MapElement* element = GetMapElement(uint32_t(column), uint32_t(row));
    const TerrainDefinition& terrain = element->GetTerrain();
    const bool centreNeutral = element->GetOwnerTag() == NeutralPlayerId;
    const bool centreSolid = IsSolidTerrain(terrain);
    const bool centreLiquid = IsLiquid(terrain);
    bool allNeutral = centreNeutral;
    bool allSolidOrLiquid = centreSolid || centreLiquid;
    for (const auto& side : kSideOffsets) {
        const int32_t x = column + side[0];
        const int32_t y = row + side[1];
        if (!IsTileOnMap(x, y))
            continue;
        MapElement* neighbour = GetMapElement(uint32_t(x), uint32_t(y));
        const TerrainDefinition& other = neighbour->GetTerrain();
        const bool otherLiquid = IsLiquid(other);
        if (!(centreNeutral || centreSolid || otherLiquid))
            neighbour->FlagByte &= uint8_t(~kTileSettled);
        if (neighbour->GetOwnerTag() != NeutralPlayerId)
            allNeutral = false;
        if (!(IsSolidTerrain(other) || otherLiquid))
            allSolidOrLiquid = false;
    }
    if (allNeutral || centreLiquid || allSolidOrLiquid)
        element->FlagByte |= kTileSettled;
    else
        element->FlagByte &= uint8_t(~kTileSettled);
}

// ---------------------------------------------------------------------------
// Block distances: the distance in quarter tiles from a tile's corner of
// smallest x and y to the nearest blocking tile, kept in the top four bits
// of the room word.

bool CMap::IsElementBlocking(const MapElement& element)
{
    return IsSolidTerrain(element.GetTerrain()) || (element.OwnerWord & kOwnerObstructed) != 0;
}

int32_t CMap::SquareBlockDistance(int32_t column, int32_t row, int32_t low, int32_t high, int32_t limit,
                                  bool toBlocking) const
{
    int32_t best = limit;
    for (int32_t dy = low; dy <= high; ++dy) {
        const int32_t y = row + dy;
        if (uint32_t(y) >= Height)
            continue;
        for (int32_t dx = low; dx <= high; ++dx) {
            const int32_t x = column + dx;
            if (uint32_t(x) >= Width)
                continue;
            if (IsElementBlocking(*GetMapElement(uint32_t(x), uint32_t(y))) != toBlocking)
                continue;
            best = std::min(best, CornerSquared(dx, dy));
        }
    }
    return best;
}

int32_t CMap::GetFarBlockDistanceSquaredBySquare(int32_t column, int32_t row) const
{
    return SquareBlockDistance(column, row, -5, 4, kFarLimit, true);
}

int32_t CMap::GetFarBlockDistanceSquared(int32_t column, int32_t row) const
{
    // Four tiles inside every edge, every tile of the rings is on the map
    // and the rings, nearest first, give the square's answer sooner.
    if (column < 4 || row < 4 || uint32_t(column) + 4 >= Width || uint32_t(row) + 4 >= Height)
        return GetFarBlockDistanceSquaredBySquare(column, row);
    for (const BlockRing& ring : kBlockRings) {
        const int32_t a = ring.A;
        const int32_t b = ring.B;
        const int32_t offsets[4][2] = {{a - 1, b - 1}, {b - 1, -a}, {-a, -b}, {-b, a - 1}};
        for (const auto& offset : offsets) {
            if (IsElementBlocking(*GetMapElement(uint32_t(column + offset[0]), uint32_t(row + offset[1]))))
                return ring.Squared;
        }
    }
    return kFarLimit;
}

int32_t CMap::GetNearBlockDistanceSquared(int32_t column, int32_t row) const
{
    return SquareBlockDistance(column, row, -4, 3, kNearLimit, true);
}

int32_t CMap::GetOpenDistanceSquared(int32_t column, int32_t row) const
{
    return SquareBlockDistance(column, row, -5, 4, kFarLimit, false);
}

void CMap::SetBlockDistance(MapElement* element, int32_t column, int32_t row, int32_t value)
{
    value = std::clamp(value, 0, kMaxBlockDistance);
    if (value == element->GetBlockDistance())
        return;
    element->RoomWord = uint16_t((element->RoomWord & 0x0FFF) | (value << 12));
    RefreshTile(column, row);
}

void CMap::UpdateBlockDistances(int32_t column, int32_t row, int32_t shortRange)
{
    if (!Opened)
        return;
    // Both passes read the blocking state of the tiles within 9 of the
    // tile once. The far form's square reaches no nearer blocking tile than
    // the rings, and the near form differs only in answering 15 for 16, so
    // one ring search gives every stored value of pass 1 (tiles off the map
    // not blocking) and of pass 2 (tiles off the map blocking).
    (void)shortRange;
    constexpr int32_t kReach = 9;
    constexpr int32_t kSide = 2 * kReach + 1;
    // The ring cells as offsets in the grid, four a ring, nearest first,
    // and the stored value of each ring's squared distance.
    struct RingCells {
        int32_t offset[std::size(kBlockRings) * 4];
        uint8_t value[std::size(kBlockRings)];
        constexpr RingCells() : offset(), value()
        {
            for (size_t r = 0; r < std::size(kBlockRings); ++r) {
                const int32_t a = kBlockRings[r].A;
                const int32_t b = kBlockRings[r].B;
                const int32_t cells[4][2] = {{a - 1, b - 1}, {b - 1, -a}, {-a, -b}, {-b, a - 1}};
                for (int32_t i = 0; i < 4; ++i)
                    offset[r * 4 + size_t(i)] = cells[i][0] + cells[i][1] * kSide;
                // The stored value: floor(sqrt(16 x squared)) quarter tiles,
                // at most 15.
                const int32_t sixteenfold = 16 * kBlockRings[r].Squared;
                int32_t root = 0;
                while ((root + 1) * (root + 1) <= sixteenfold)
                    ++root;
                value[r] = uint8_t(std::min(root, kMaxBlockDistance));
            }
        }
    };
    static constexpr RingCells kRingCells;
    // Nothing within the rings gives the far limit, stored as 15.
    constexpr int32_t kOpenValue = kMaxBlockDistance;
    bool blocking[kSide * kSide];       // tiles off the map: no
    bool blockingOrOff[kSide * kSide];  // tiles off the map: yes
    // Running counts of blocking cells of both grids (a summed-area table,
    // one row and column of zeros before the first), so that a tile whose
    // ring cells, all inside the 8 x 8 square from -4 to +3 round it, hold
    // no blocking cell answers the far limit without a search.
    constexpr int32_t kSums = kSide + 1;
    uint16_t sums[kSums * kSums];
    uint16_t sumsOrOff[kSums * kSums];
    std::fill(sums, sums + kSums, uint16_t(0));
    std::fill(sumsOrOff, sumsOrOff + kSums, uint16_t(0));
    // Pass 2's searches read the cells within 7 of the tile. Where every
    // one of them is on the map, both grids agree there and pass 1's values
    // stand, so the second grid is not needed.
    const bool nearEdge = column < 7 || row < 7 || column + 7 >= int32_t(Width) || row + 7 >= int32_t(Height);
    // The grid's columns on the map, the same for every row.
    const int32_t firstOn = std::max(0, kReach - column);
    const int32_t endOn = std::min(kSide, int32_t(Width) - column + kReach);
    bool anyBlocking = false;
    for (int32_t gy = 0; gy < kSide; ++gy) {
        const int32_t y = row + gy - kReach;
        bool* const line = blocking + gy * kSide;
        std::fill(line, line + kSide, false);
        if (uint32_t(y) >= Height || firstOn >= endOn)
            continue;
        const MapElement* element = GetMapElement(uint32_t(column + firstOn - kReach), uint32_t(y));
        bool lineBlocking = false;
        for (int32_t gx = firstOn; gx < endOn; ++gx, ++element) {
            line[gx] = IsElementBlocking(*element);
            lineBlocking |= line[gx];
        }
        anyBlocking |= lineBlocking;
    }
    auto sum = [&](const bool* grid, uint16_t* table) {
        for (int32_t gy = 0; gy < kSide; ++gy) {
            const bool* const line = grid + gy * kSide;
            uint16_t* const sumRow = table + (gy + 1) * kSums;
            const uint16_t* const above = table + gy * kSums;
            sumRow[0] = 0;
            uint16_t rowCount = 0;
            for (int32_t gx = 0; gx < kSide; ++gx) {
                rowCount = uint16_t(rowCount + line[gx]);
                sumRow[gx + 1] = uint16_t(above[gx + 1] + rowCount);
            }
        }
    };
    // Without a blocking tile on the map within 9 (open floor, as in a room
    // being built or sold) every value of pass 1 is the far limit.
    if (anyBlocking)
        sum(blocking, sums);
    if (nearEdge) {
        for (int32_t gy = 0; gy < kSide; ++gy) {
            const int32_t y = row + gy - kReach;
            const bool* const line = blocking + gy * kSide;
            bool* const lineOrOff = blockingOrOff + gy * kSide;
            if (uint32_t(y) >= Height || firstOn >= endOn) {
                std::fill(lineOrOff, lineOrOff + kSide, true);
                continue;
            }
            std::fill(lineOrOff, lineOrOff + firstOn, true);
            std::copy(line + firstOn, line + endOn, lineOrOff + firstOn);
            std::fill(lineOrOff + endOn, lineOrOff + kSide, true);
        }
        sum(blockingOrOff, sumsOrOff);
    }
    auto ringSearch = [&](const bool* grid, const uint16_t* table, int32_t tx, int32_t ty) -> int32_t {
        const int32_t x0 = tx + kReach - 4;
        const int32_t y0 = ty + kReach - 4;
        const int32_t inSquare = table[(y0 + 8) * kSums + x0 + 8] - table[y0 * kSums + x0 + 8] -
                                 table[(y0 + 8) * kSums + x0] + table[y0 * kSums + x0];
        if (inSquare == 0)
            return kOpenValue;
        const bool* centre = grid + (ty + kReach) * kSide + tx + kReach;
        for (size_t i = 0; i < std::size(kRingCells.offset); ++i) {
            if (centre[kRingCells.offset[i]])
                return kRingCells.value[i / 4];
        }
        return kOpenValue;
    };
    // A changed value refreshes its tile as SetBlockDistance does: colour
    // code, notice, and the neighbour masks of the 3 x 3 tiles round it. A
    // mask depends on terrain, rooms, owners and shapes, never on a block
    // distance, and on its own old value only where it keeps it, so within
    // this call a mask worked out once is not worked out again: a tile that
    // the two passes set and set back (beside a map edge with open floor)
    // or that two refreshed tiles share costs one mask, in the order the
    // refreshes would first reach it. A colour code depends on none of
    // what this call changes either, so a tile refreshed by both passes
    // has it worked out once; its notices are sent each time, in order.
    constexpr int32_t kMaskSide = 13;  // the 11 x 11 tiles and one more round
    bool masked[kMaskSide * kMaskSide] = {};
    bool coloured[kMaskSide * kMaskSide] = {};
    int32_t delta[8];
    MakeNeighbourDeltas(delta);
    auto refresh = [&](MapElement* element, int32_t tx, int32_t ty, int32_t value) {
        const int32_t x = column + tx;
        const int32_t y = row + ty;
        element->RoomWord = uint16_t((element->RoomWord & 0x0FFF) | (value << 12));
        bool& hasColour = coloured[(ty + 6) * kMaskSide + tx + 6];
        if (!hasColour) {
            hasColour = true;
            UpdateTileColourCode(x, y);
        }
        SendTileNotice(kMessageTileChanged, x, y, 1);
        for (int32_t my = ty - 1; my <= ty + 1; ++my) {
            for (int32_t mx = tx - 1; mx <= tx + 1; ++mx) {
                bool& done = masked[(my + 6) * kMaskSide + mx + 6];
                if (done || !IsTileOnMap(column + mx, row + my))
                    continue;
                done = true;
                WriteNeighbourMask(column + mx, row + my, ComputeNeighbourMask(column + mx, row + my, delta));
            }
        }
    };
    // The tiles of each pass on the map, as offsets from the tile.
    const int32_t left = std::max(-column, -5);
    const int32_t right = std::min(int32_t(Width) - 1 - column, 5);
    const int32_t top = std::max(-row, -5);
    const int32_t bottom = std::min(int32_t(Height) - 1 - row, 5);
    if (left > right || top > bottom)
        return;
    // Pass 1: the 11 x 11 tiles round the tile.
    for (int32_t ty = top; ty <= bottom; ++ty) {
        MapElement* element = GetMapElement(uint32_t(column + left), uint32_t(row + ty));
        for (int32_t tx = left; tx <= right; ++tx, ++element) {
            const int32_t value = anyBlocking ? ringSearch(blocking, sums, tx, ty) : kOpenValue;
            if (value != element->GetBlockDistance())
                refresh(element, tx, ty, value);
        }
    }
    // Pass 2: the 8 x 8 tiles nearest, with every tile off the map counting
    // as blocking, so that tiles beside a map edge keep off it.
    if (!nearEdge)
        return;
    const int32_t first = std::max(left, -3);
    const int32_t last = std::min(right, 4);
    if (first > last)
        return;
    for (int32_t ty = std::max(top, -3); ty <= std::min(bottom, 4); ++ty) {
        MapElement* element = GetMapElement(uint32_t(column + first), uint32_t(row + ty));
        for (int32_t tx = first; tx <= last; ++tx, ++element) {
            const int32_t value = ringSearch(blockingOrOff, sumsOrOff, tx, ty);
            if (value != element->GetBlockDistance())
                refresh(element, tx, ty, value);
        }
    }
}

int32_t CMap::AddTerrainLight(int32_t column, int32_t row, const TerrainDefinition& terrain)
{
    CEngineInterface* engine = EngineOf(World);
    if (!engine)
        return 0;
    const TerrainLight& light = terrain.Light;
    CFixedVector position;
    position.x = column * 4096 + light.X;
    position.y = row * 4096 + light.Y;
    position.z = light.Z;
    const int32_t red = light.Red + ((light.Flags & kLightRedHigh) ? 256 : 0);
    const int32_t green = light.Green + ((light.Flags & kLightGreenHigh) ? 256 : 0);
    const int32_t blue = light.Blue + ((light.Flags & kLightBlueHigh) ? 256 : 0);
    void* handle = nullptr;
    return engine->CreateLight(position, red, green, blue, kTerrainLightIntensity, light.Radius, light.Flags, &handle)
               ? 1
               : 0;
}

// ---------------------------------------------------------------------------
// Checksum, dump, saving.

namespace {

// The checksum's parts of the flag byte (door flag, room counter, settled
// flag) and of the owner word's top four bits (bits 12, 14 and 15; bit 13,
// the reveal flag, is left out), summed by table.
struct ChecksumTables {
    uint8_t flags[256];
    uint8_t ownerBits[16];
    constexpr ChecksumTables() : flags(), ownerBits()
    {
        for (int32_t f = 0; f < 256; ++f)
            flags[f] = uint8_t((f & 1) + ((f >> 1) & 15) + ((f >> 5) & 1));
        for (int32_t n = 0; n < 16; ++n)
            ownerBits[n] = uint8_t((n & 1) + ((n >> 2) & 1) + ((n >> 3) & 1));
    }
};
constexpr ChecksumTables kChecksumTables;

inline uint32_t ElementChecksum(const MapElement& e)
{
    return uint32_t(e.NeighbourMask) + e.TerrainType + e.Health + e.NextRoomTile[0] + e.NextRoomTile[1] +
           e.MapWhoHead + (e.RoomWord & 0x0FFFu) + (e.RoomWord >> 12) + (e.OwnerWord & 0x0FFFu) +
           kChecksumTables.ownerBits[e.OwnerWord >> 12] + kChecksumTables.flags[e.FlagByte];
}

#if defined(__SSE2__)
// The vector sum reads a tile as eight little-endian 16-bit words: 0 the
// map-who head, 1 the room word, 2 the next-room column (low byte) and row,
// 3 the health, 4 the owner word, 5 the terrain type (low byte) and flag
// byte, 6 the neighbour mask (low byte) and the unsummed sorted flag, 7 spare.
static_assert(sizeof(MapElement) == 16);
static_assert(offsetof(MapElement, MapWhoHead) == 0 && offsetof(MapElement, RoomWord) == 2 &&
              offsetof(MapElement, NextRoomTile) == 4 && offsetof(MapElement, Health) == 6 &&
              offsetof(MapElement, OwnerWord) == 8 && offsetof(MapElement, TerrainType) == 10 &&
              offsetof(MapElement, FlagByte) == 11 && offsetof(MapElement, NeighbourMask) == 12);

// One tile's checksum terms in its eight 16-bit lanes, none above 0xFFFF:
// the plain fields masked, and the shifted fields through an unsigned high
// multiply by 2^(16 - shift), which shifts each lane by its own amount.
inline __m128i ElementTerms(__m128i v)
{
    const __m128i plain = _mm_setr_epi16(-1, 0x0FFF, 0x00FF, -1, 0x0FFF, 0x00FF, 0x00FF, 0);
    // Lane 1 >> 12 (block distance), lane 2 >> 8 (next-room row), lane 4 >> 12
    // (owner bit 12), lane 5 >> 8 (door flag).
    const __m128i shiftA = _mm_setr_epi16(0, 1 << 4, 1 << 8, 0, 1 << 4, 1 << 8, 0, 0);
    const __m128i maskA = _mm_setr_epi16(0, 0x0F, 0xFF, 0, 1, 1, 0, 0);
    // Lane 4 >> 14 (owner bit 14), lane 5 >> 9 (room counter).
    const __m128i shiftB = _mm_setr_epi16(0, 0, 0, 0, 1 << 2, 1 << 7, 0, 0);
    const __m128i maskB = _mm_setr_epi16(0, 0, 0, 0, 1, 0x0F, 0, 0);
    // Lane 4 >> 15 (owner bit 15), lane 5 >> 13 (settled flag).
    const __m128i shiftC = _mm_setr_epi16(0, 0, 0, 0, 1 << 1, 1 << 3, 0, 0);
    const __m128i maskC = _mm_setr_epi16(0, 0, 0, 0, 1, 1, 0, 0);
    __m128i terms = _mm_and_si128(v, plain);
    terms = _mm_add_epi16(terms, _mm_and_si128(_mm_mulhi_epu16(v, shiftA), maskA));
    terms = _mm_add_epi16(terms, _mm_and_si128(_mm_mulhi_epu16(v, shiftB), maskB));
    terms = _mm_add_epi16(terms, _mm_and_si128(_mm_mulhi_epu16(v, shiftC), maskC));
    return terms;
}
#endif

#if defined(DEEPS_MAP_AVX2)
// ElementTerms for two tiles at once (one in each 128-bit half), where the
// processor has AVX2: the same lanes, masks and shifts.
__attribute__((target("avx2"))) inline __m256i ElementTermsAvx2(__m256i v)
{
    const __m256i plain = _mm256_setr_epi16(-1, 0x0FFF, 0x00FF, -1, 0x0FFF, 0x00FF, 0x00FF, 0, -1, 0x0FFF, 0x00FF, -1,
                                            0x0FFF, 0x00FF, 0x00FF, 0);
    const __m256i shiftA = _mm256_setr_epi16(0, 1 << 4, 1 << 8, 0, 1 << 4, 1 << 8, 0, 0, 0, 1 << 4, 1 << 8, 0, 1 << 4,
                                             1 << 8, 0, 0);
    const __m256i maskA = _mm256_setr_epi16(0, 0x0F, 0xFF, 0, 1, 1, 0, 0, 0, 0x0F, 0xFF, 0, 1, 1, 0, 0);
    const __m256i shiftB = _mm256_setr_epi16(0, 0, 0, 0, 1 << 2, 1 << 7, 0, 0, 0, 0, 0, 0, 1 << 2, 1 << 7, 0, 0);
    const __m256i maskB = _mm256_setr_epi16(0, 0, 0, 0, 1, 0x0F, 0, 0, 0, 0, 0, 0, 1, 0x0F, 0, 0);
    const __m256i shiftC = _mm256_setr_epi16(0, 0, 0, 0, 1 << 1, 1 << 3, 0, 0, 0, 0, 0, 0, 1 << 1, 1 << 3, 0, 0);
    const __m256i maskC = _mm256_setr_epi16(0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0);
    __m256i terms = _mm256_and_si256(v, plain);
    terms = _mm256_add_epi16(terms, _mm256_and_si256(_mm256_mulhi_epu16(v, shiftA), maskA));
    terms = _mm256_add_epi16(terms, _mm256_and_si256(_mm256_mulhi_epu16(v, shiftB), maskB));
    terms = _mm256_add_epi16(terms, _mm256_and_si256(_mm256_mulhi_epu16(v, shiftC), maskC));
    return terms;
}

// The sum of the first tiles, four at a time; *done is how many it took.
// Every lane sum wraps at 32 bits as the whole sum does.
__attribute__((target("avx2"))) uint32_t ElementsSumAvx2(const MapElement* elements, size_t count, size_t* done)
{
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    __m256i lanes0 = _mm256_setzero_si256();
    __m256i lanes1 = _mm256_setzero_si256();
    const __m256i* tiles = reinterpret_cast<const __m256i*>(elements);
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256i a = ElementTermsAvx2(_mm256_loadu_si256(tiles + i / 2));
        const __m256i b = ElementTermsAvx2(_mm256_loadu_si256(tiles + i / 2 + 1));
        lanes0 = _mm256_add_epi32(lanes0, _mm256_add_epi32(_mm256_and_si256(a, low16), _mm256_srli_epi32(a, 16)));
        lanes1 = _mm256_add_epi32(lanes1, _mm256_add_epi32(_mm256_and_si256(b, low16), _mm256_srli_epi32(b, 16)));
    }
    alignas(32) uint32_t parts[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(parts), _mm256_add_epi32(lanes0, lanes1));
    *done = i;
    uint32_t sum = 0;
    for (uint32_t part : parts)
        sum += part;
    return sum;
}
#endif

} // namespace

uint32_t CMap::GetElementsChecksum() const
{
    // MapElement::GetChecksum, tile by tile (all sums wrap at 32 bits).
    const size_t count = size_t(Width) * Height;
    size_t i = 0;
    uint32_t sum = 0;
#if defined(DEEPS_MAP_AVX2)
    // The checksum is summed every turn (twice by a scenario's driver):
    // twice as many tiles a step where the processor allows.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        sum = ElementsSumAvx2(MapElements, count, &i);
#endif
#if defined(__SSE2__)
    // Four 32-bit lane sums, each taking two 16-bit lanes' terms a tile.
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    __m128i lanes0 = _mm_setzero_si128();
    __m128i lanes1 = _mm_setzero_si128();
    const __m128i* tiles = reinterpret_cast<const __m128i*>(MapElements);
    for (; i + 2 <= count; i += 2) {
        const __m128i a = ElementTerms(_mm_loadu_si128(tiles + i));
        const __m128i b = ElementTerms(_mm_loadu_si128(tiles + i + 1));
        lanes0 = _mm_add_epi32(lanes0, _mm_add_epi32(_mm_and_si128(a, low16), _mm_srli_epi32(a, 16)));
        lanes1 = _mm_add_epi32(lanes1, _mm_add_epi32(_mm_and_si128(b, low16), _mm_srli_epi32(b, 16)));
    }
    alignas(16) uint32_t parts[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(parts), _mm_add_epi32(lanes0, lanes1));
    sum += parts[0] + parts[1] + parts[2] + parts[3];
#endif
    for (; i < count; ++i)
        sum += ElementChecksum(MapElements[i]);
    return sum;
}

uint32_t CMap::GetChecksum() const
{
    uint32_t sum = GameTickLastUpdated + Height + uint32_t(Opened) + Width;
    if (MapElements)
        sum += GetElementsChecksum();
    if (Navigation)
        sum += Navigation->GetChecksum();
    return sum;
}

void CMap::Dump() const
{
    LogMessage("  Map:\n");
    LogMessage("    Opened %d\n", Opened);
    LogMessage("    Size (%d,%d)\n", int32_t(Width), int32_t(Height));
    LogMessage("    GameTickLastUpdated %d\n", int32_t(GameTickLastUpdated));
    LogMessage("    MapElements Checksum %d\n", int32_t(MapElements ? GetElementsChecksum() : 0));
    if (Navigation)
        Navigation->Dump();
}

int32_t CMap::Save(FileSystem::QvFile* file)
{
    ByteWriter header;
    header.U32(kMapBlockVersion);
    header.U32((Width << 16) + Height);
    int32_t result = 0;
    if (!file || !FileWriteExact(&result, file, header.Data().data(), kMapBlockHeaderSize)) {
        LogMessage("Map: the saved map's header could not be written\n");
        return 0;
    }
    ByteWriter body;
    const size_t count = size_t(Width) * Height;
    for (size_t i = 0; i < count; ++i)
        MapElements[i].WriteSavedForm(body);
    body.U32(GameTickLastUpdated);
    if (!FileWriteExact(&result, file, body.Data().data(), int32_t(body.Size()))) {
        LogMessage("Map: the saved map's tiles could not be written\n");
        return 0;
    }
    return 1;
}

int32_t CMap::Load(FileSystem::QvFile* file)
{
    CWorld* world = World ? World : GetCurrentWorld();
    uint8_t header[kMapBlockHeaderSize];
    int32_t result = 0;
    if (!world || !file || !FileReadExact(&result, file, header, kMapBlockHeaderSize)) {
        LogMessage("Map: the saved map's header is missing or short\n");
        return 0;
    }
    ByteReader headerReader(header, sizeof header);
    headerReader.U32();  // the version word, not checked
    const uint32_t size = headerReader.U32();
    const uint32_t width = size >> 16;
    const uint32_t height = size & 0xFFFF;
    if (width < 1 || height < 1 || width > kMapMaxSize || height > kMapMaxSize) {
        LogMessage("Map: the saved map's size %u x %u is outside 1 to %u\n", width, height, kMapMaxSize);
        return 0;
    }
    // The whole block is read and checked before the map is touched.
    const size_t count = size_t(width) * height;
    std::vector<uint8_t> body(count * kSavedElementSize + 4);
    if (!FileReadExact(&result, file, body.data(), int32_t(body.size()))) {
        LogMessage("Map: the saved map's tiles are short\n");
        return 0;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* form = &body[i * kSavedElementSize];
        const uint8_t terrain = form[8];
        const uint16_t owner = uint16_t((form[6] | (form[7] << 8)) & kOwnerTagMask);
        if (terrain == 0 || !world->HasTerrainType(terrain) || !world->GetTerrainType(terrain)) {
            LogMessage("Map: saved tile (%u,%u) has terrain %u, which the level does not define\n",
                       uint32_t(i % width), uint32_t(i / width), terrain);
            return 0;
        }
        if (owner != 0 && !LivePlayer(owner)) {
            LogMessage("Map: saved tile (%u,%u) has owner %u, which is no player\n", uint32_t(i % width),
                       uint32_t(i / width), owner);
            return 0;
        }
    }
    if (!Open(world, width, height))
        return 0;
    for (size_t i = 0; i < count; ++i) {
        if (!MapElements[i].ApplySavedForm(&body[i * kSavedElementSize])) {
            LogMessage("Map: saved room tile (%u,%u) cannot be rebuilt in room %u\n", uint32_t(i % width),
                       uint32_t(i / width), uint32_t((body[i * kSavedElementSize] | (body[i * kSavedElementSize + 1] << 8)) & kOwnerTagMask));
            return 0;
        }
    }
    // The rebuild chained each room's tiles in map order: the saved order
    // counts (gold is stored and tiles are picked along it).
    std::vector<uint8_t> savedNext(count * 2);
    for (size_t i = 0; i < count; ++i) {
        savedNext[i * 2] = body[i * kSavedElementSize + 2];
        savedNext[i * 2 + 1] = body[i * kSavedElementSize + 3];
    }
    world->Rooms.RestoreSavedTileChains(savedNext);
    // The rebuild set each room tile afresh (its room counter cleared, a
    // room's furnishing moving its door mark), while the saved tile holds
    // what play left there: a burning bridge's stage and a prison door's
    // mark come back as saved.
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* form = &body[i * kSavedElementSize];
        const uint16_t savedOwner = uint16_t(form[6] | (form[7] << 8));
        const uint8_t savedFlags = form[9];
        MapElement& element = MapElements[i];
        element.OwnerWord = uint16_t((element.OwnerWord & ~kOwnerDoor) | (savedOwner & kOwnerDoor));
        element.FlagByte = uint8_t((element.FlagByte & ~kTileRoomCounterMask) | (savedFlags & kTileRoomCounterMask));
    }
    ByteReader tail(&body[count * kSavedElementSize], 4);
    GameTickLastUpdated = tail.U32();
    return 1;
}

// ---------------------------------------------------------------------------
// The open map's navigation shapes.

uint8_t GetNavigationTileShape(int32_t column, int32_t row)
{
    if (!OpenMap || !OpenMap->Opened || !OpenMap->IsTileOnMap(column, row))
        return kShapeSolid;
    return OpenMap->GetTileShape(uint32_t(column), uint32_t(row));
}

void SetNavigationTileShape(int32_t column, int32_t row, uint8_t shape)
{
    if (OpenMap && OpenMap->Navigation)
        OpenMap->Navigation->SetTileShapeAndUpdate(column, row, shape);
}
