// The bridge's engine-message handlers: what the bridge does with the
// world's notices (map made and freed, tiles changed, level start, camera
// bump and shake, first-person views, the reveal circle, screen tints, door
// highlights, tile lights). Each handler changes only what is shown; the
// engine still sees every message after it.
//
// Messages carry level data and packet values: every tile is tested
// against the bridge map, every tag against the tag table, and a handler
// that needs the bridge map does nothing before level start or after level
// end.
#include <algorithm>

#include "game/bridge/Bridge.h"
#include "game/bridge/BridgeLinks.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "library/gfx/SystemServices.h"
#include "sound/SoundSystem.h"

using namespace bridgelinks;

namespace {

constexpr uint32_t kFlashTint = 8;
constexpr uint32_t kFlashTintSpacing = 250;   // milliseconds between two accepted flashes
constexpr int32_t kColourRampTintCount = 16;
// The first drawing-flag byte's bit that shows a render state even over a
// tile the local player has not seen: the hand light and the selection
// marker follow the cursor everywhere.
constexpr uint8_t kDrawShownWhenUnseen = 0x10;

int32_t Low16(int32_t value)
{
    return int32_t(uint32_t(value) & 0xFFFFu);
}
int32_t High16(int32_t value)
{
    return int32_t(uint32_t(value) >> 16);
}

bool IsLocal(CBridge& bridge, int32_t player)
{
    return uint16_t(player) == bridge.GetLocalPlayerId();
}

bool IsWorldLocal(CBridge& bridge, int32_t player)
{
    CWorld* world = WorldOf(bridge);
    return world && uint16_t(player) == world->GetLocalPlayerId();
}

// A screen tint over a duration, and one queued behind it; tints outside
// the ramp's sixteen are dropped.
void StartTint(CBridge& bridge, int32_t tint, int32_t milliseconds)
{
    if (uint32_t(tint) >= uint32_t(kColourRampTintCount))
        return;
    bridge.ColourRamp.StartTransition(tint, GetTimerMilliseconds(), uint32_t(std::max(milliseconds, 0)));
}
void QueueTint(CBridge& bridge, int32_t tint, int32_t milliseconds)
{
    if (uint32_t(tint) >= uint32_t(kColourRampTintCount))
        return;
    bridge.ColourRamp.QueueTransition(tint, uint32_t(std::max(milliseconds, 0)));
}

// The tile a packed word names, when the bridge map holds it.
bool TileOf(CBridge& bridge, int32_t word, int32_t& x, int32_t& y)
{
    x = Low16(word);
    y = High16(word);
    return bridge.GetBridgeCell(x, y) != nullptr;
}

// A permanent light of the level: created at (2048, 2048, height) unless
// its slot already holds one.
CLight* MakePermanentLight(CBridge& bridge, uint16_t& slot, int32_t height, int32_t red, int32_t green, int32_t blue,
                           int32_t intensity, int32_t radius)
{
    if (slot != 0 && bridge.FindLight(BridgeThings::FromHandle(slot)))
        return nullptr;
    CLight* light = bridge.MakeLight(CFixedVector{2048, 2048, height}, red, green, blue, intensity, radius, 0);
    slot = light ? light->GetHandle() : 0;
    return light;
}

// A tile's refresh but for its colour code: the mark kept only where the
// tile can still be dug, its wall torches placed again, its room-surface
// bit cleared. cell is the tile's bridge cell. False when the tile is not on
// the world's map.
bool RefreshTileLooks(CBridge& bridge, CWorld& world, int32_t column, int32_t row, uint16_t* cell)
{
    if (!world.IsTileOnMap(column, row))
        return false;
    const MapElement* element = world.GetMapElement(column, row);
    if (!element)
        return false;
    if (*cell & kBridgeCellTileMark) {
        const uint32_t terrain = element->GetTerrain().Flags;
        if (element->FlagByte & kTileSettled) {
            if (!(terrain & kTerrainDiggable))
                *cell &= uint16_t(~kBridgeCellTileMark);
        } else if ((element->FlagByte & kTileSeen) && (terrain & kTerrainVisibleWhenSeen) &&
                   !(terrain & kTerrainDiggable)) {
            *cell &= uint16_t(~kBridgeCellTileMark);
        }
    }
    bridge.RecalculateTileLightingOf(column, row, cell, *element);
    *cell &= uint16_t(~kBridgeCellRoomSurface);
    return true;
}

// The level's permanent lights and end.
void ReleaseLevel(CBridge& bridge)
{
    bridge.EffectsOff = 1;
    bridge.DestroyLightHandle(bridge.HandLight);
    bridge.DestroyLightHandle(bridge.LevelLight1);
    bridge.DestroyLightHandle(bridge.LevelLight2);
    bridge.DestroyLightHandle(bridge.TorchLight);
    bridge.DestroyAllEffectsAndLights();
    bridge.FreeBridgeMap();
    bridge.MapReady = 0;
    bridge.WaterGrid.Destroy();
    bridge.Ambient.Attached = 0;
    bridge.Ambient.Active = 0;
    bridge.EffectsOff = 0;
}

// 1: map created (P1, P2 the size in tiles). A map made earlier goes first,
// with everything that lives on it.
void OnMapCreated(CBridge& bridge, const GameMessage& message)
{
    if (bridge.MapCells)
        ReleaseLevel(bridge);
    if (!bridge.CreateBridgeMap(message.Param1, message.Param2))
        return;
    bridge.Ambient = CBridge::AmbientRecord{};
    bridge.Ambient.Attached = 1;
    bridge.Ambient.Active = 1;
    bridge.Ambient.Interval = 250;
    if (bridge.WaterGrid.Create(32, 32, 2, &bridge))
        bridge.WaterGrid.SetNormals(1);
}

// 2: level end.
void OnLevelEnd(CBridge& bridge, const GameMessage&)
{
    ReleaseLevel(bridge);
}

// 3: tile changed (P1 the tile word, P2 nonzero to refresh).
void OnTileChanged(CBridge& bridge, const GameMessage& message)
{
    int32_t x = 0, y = 0;
    if (bridge.MapReady && message.Param2 != 0 && TileOf(bridge, message.Param1, x, y))
        bridge.RefreshTile(x, y);
}

// 4: relight a tile (P1 the tile word, P2 the flag).
void OnRelightTile(CBridge& bridge, const GameMessage& message)
{
    int32_t x = 0, y = 0;
    if (bridge.MapReady && TileOf(bridge, message.Param1, x, y))
        bridge.RecalculateTileLighting(x, y, message.Param2);
}

// 6: a rectangle changed (P1 the top-left tile word, P2 width | height << 16).
// The rectangle is cut to the bridge map; an empty one does nothing.
void OnAreaChanged(CBridge& bridge, const GameMessage& message)
{
    if (!bridge.MapReady)
        return;
    int32_t width = 0, height = 0;
    bridge.MarkMapSize(width, height);
    const int32_t left = Low16(message.Param1);
    const int32_t top = High16(message.Param1);
    const int32_t right = std::min(left + Low16(message.Param2), width);
    const int32_t bottom = std::min(top + High16(message.Param2), height);
    CWorld* world = WorldOf(bridge);
    if (!world || left >= right || top >= bottom)
        return;
    // Every tile refreshed; the colour codes last, in one pass over the
    // rectangle: a tile's code reads only the tile's own state, which no
    // other tile's refresh changes, so the codes come out as one at a time.
    for (int32_t y = top; y < bottom; ++y) {
        uint16_t* row = bridge.MapCells + size_t(y) * size_t(bridge.MapWidth);
        for (int32_t x = left; x < right; ++x)
            RefreshTileLooks(bridge, *world, x, y, row + x);
    }
    world->UpdateColourCodesInRect(left, top, right - left, bottom - top);
}

// 7: level start (P1 nonzero places the camera over the local player's
// start tile).
void OnLevelStart(CBridge& bridge, const GameMessage& message)
{
    CWorld* world = WorldOf(bridge);
    if (world) {
        bridge.SetLocalPlayerId(world->GetLocalPlayerId());
        bridge.SetViewPlayerId(NeutralPlayerId);
    }
    bridge.MapReady = bridge.MapCells ? 1 : 0;
    int32_t width = 0, height = 0;
    bridge.MarkMapSize(width, height);
    for (int32_t i = 0, n = width * height; i < n; ++i)
        bridge.MapCells[i] &= kBridgeCellThingMask;
    if (message.Param1 != 0 && world) {
        const ViewStartTile start = world->GetViewStartTile();
        bridge.Camera.SetModeImmediate(3, 0);
        bridge.Camera.SetPosition(CFixedVector{TileCentre(start.X), TileCentre(start.Y), 4096});
    }
    if (CLight* hand = MakePermanentLight(bridge, bridge.HandLight, 8704, 511, 511, 511, 255, 7168)) {
        hand->LightFlags |= kLightDescriptor;
        if (bridge.LightReferences[0].Kind != 0)
            hand->Render.SetAnimation(&bridge.LightReferences[0], 0, 0, 1);
        hand->Render.DrawFlags[0] |= kDrawShownWhenUnseen;
    }
    if (CLight* second = MakePermanentLight(bridge, bridge.LevelLight1, 8704, 255, 255, 255, 128, 0)) {
        second->LightFlags |= kLightDescriptor;
        if (bridge.LightReferences[1].Kind != 0)
            second->Render.SetAnimation(&bridge.LightReferences[1], 0, 0, 1);
        second->Render.DrawFlags[0] |= kDrawShownWhenUnseen;
    }
    MakePermanentLight(bridge, bridge.LevelLight2, 4608, 500, 500, 500, 128, 4608);
    if (CLight* torch = MakePermanentLight(bridge, bridge.TorchLight, 8704, 255, 255, 255, 128, 0)) {
        torch->LightFlags |= kLightDescriptor;
        if (bridge.TorchFlameReference.Kind != 0) {
            const int32_t frames = std::max<int32_t>(AnimationFrameCount(bridge.TorchFlameReference), 1);
            torch->Render.SetAnimation(&bridge.TorchFlameReference, 4096 / frames, 0, 1);
        }
        torch->Render.Tint[0] = torch->Render.Tint[1] = torch->Render.Tint[2] = 255;
        torch->Render.Scale = 1024;
        torch->Render.SecondScale = 1024;
    }
    // The view player's dig tasks show as marks on the solid tiles.
    if (!world)
        return;
    CPlayer* viewer = Live<CPlayer>(bridge.GetViewPlayerId());
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const MapElement* element = world->IsTileOnMap(x, y) ? world->GetMapElement(x, y) : nullptr;
            if (!element || !(element->GetTerrain().Flags & kTerrainSolid))
                continue;
            uint16_t& cell = *bridge.GetBridgeCell(x, y);
            const int32_t task = viewer ? viewer->Tasks.FindTaskTypeAtPosition(x, y) : 0;
            if (task == 1 || task == 2) {
                if (!(cell & kBridgeCellTileMark)) {
                    cell |= kBridgeCellTileMark;
                    world->RefreshTileColourCode(x, y, 1);
                }
            } else if (cell & kBridgeCellTileMark) {
                cell &= uint16_t(~kBridgeCellTileMark);
                world->RefreshTileColourCode(x, y, 0);
            }
        }
    }
}

// 8: water disturbance (P1, P2 a world point, P3 the height).
void OnWaterDisturbance(CBridge& bridge, const GameMessage& message)
{
    bridge.WaterGrid.Disturb(message.Param1, message.Param2, int16_t(message.Param3));
}

// 9: camera bump of a player (P3).
void OnCameraBump(CBridge& bridge, const GameMessage& message)
{
    if (IsLocal(bridge, message.Param3))
        bridge.StartCameraBump();
}

// 10: screen shake of P1 frames for a player (P3).
void OnShake(CBridge& bridge, const GameMessage& message)
{
    if (IsLocal(bridge, message.Param3))
        bridge.AddShake(message.Param1);
}

// 11: first-person view of a thing (P1) for a player (P2); a creature's
// type also sets what the sound system listens with.
void OnFirstPersonView(CBridge& bridge, const GameMessage& message)
{
    if (!IsLocal(bridge, message.Param2))
        return;
    const uint16_t tag = uint16_t(message.Param1);
    if (CCreature* creature = Live<CCreature>(tag)) {
        if (CSoundSystemInterface* sound = GetSoundSystem())
            sound->SetView(creature->TypeData ? creature->TypeData->SecondSoundBank : 0);
    } else if (!Live<CObject>(tag)) {
        return;
    }
    bridge.Camera.SetMode(2, tag);
}

// 12: the same view without the sound.
void OnFirstPersonViewSilent(CBridge& bridge, const GameMessage& message)
{
    if (!IsLocal(bridge, message.Param2))
        return;
    const uint16_t tag = uint16_t(message.Param1);
    if (Live<CCreature>(tag) || Live<CObject>(tag))
        bridge.Camera.SetMode(2, tag);
}

// 13: reveal round a world point (P1, P2) for P3 = duration | radius << 16.
void OnReveal(CBridge& bridge, const GameMessage& message)
{
    const int32_t x = message.Param1 >> 12;
    const int32_t y = message.Param2 >> 12;
    bridge.SetRevealCircle(Low16(message.Param3), x, y, std::min(message.Param3 >> 16, 7));
    const CFixedVector corner{int32_t(uint32_t(x) << 12), int32_t(uint32_t(y) << 12), 8192};
    bridge.CreateEffectIfVisible(45, bridge.GetLocalPlayerId(), corner, corner, 0, nullptr);
}

// 14: reset a tile (P1, P2), then refresh it as message 3 does.
void OnResetTile(CBridge& bridge, const GameMessage& message)
{
    uint16_t* cell = bridge.GetBridgeCell(message.Param1, message.Param2);
    if (!cell)
        return;
    *cell &= kBridgeCellThingMask;
    GameMessage changed;
    changed.Id = kMessageTileChanged;
    changed.Param1 = PackTileWord(message.Param1, message.Param2);
    changed.Param2 = 1;
    bridge.ProcessEngineMessage(changed);
}

// 15: screen tint P1 over P2 ms for the world's local player (P3), then
// back to tint 0 over the same time. The flash (tint 8) comes at most
// once in 250 ms.
void OnScreenTint(CBridge& bridge, const GameMessage& message)
{
    if (!IsWorldLocal(bridge, message.Param3))
        return;
    if (uint32_t(message.Param1) == kFlashTint) {
        const uint32_t now = GetTimerMilliseconds();
        if (bridge.FlashTintSeen && now - bridge.LastFlashTint < kFlashTintSpacing)
            return;
        bridge.FlashTintSeen = 1;
        bridge.LastFlashTint = now;
    }
    StartTint(bridge, message.Param1, message.Param2);
    QueueTint(bridge, 0, message.Param2);
}

// 16: the tile lights of a tile (P1, P2) take the torch colour.
void OnRecolourTileLights(CBridge& bridge, const GameMessage& message)
{
    uint16_t* cell = bridge.GetBridgeCell(message.Param1, message.Param2);
    if (!cell)
        return;
    uint16_t colour[3];
    if (CWorld* world = WorldOf(bridge); world && world->IsTileOnMap(message.Param1, message.Param2)) {
        const MapElement* element = world->GetMapElement(message.Param1, message.Param2);
        bridge.GetTorchColour(element ? element->GetOwnerTag() : 0, colour);
    } else {
        bridge.GetTorchColour(0, colour);
    }
    for (CBridgeThing* thing = BridgeThings::At(*cell & kBridgeCellThingMask); thing;
         thing = BridgeThings::At(thing->TileNext)) {
        if (thing->Kind != kBridgeThingLight || !static_cast<CLight*>(thing)->IsTileLight())
            continue;
        CLight* light = static_cast<CLight*>(thing);
        for (int32_t i = 0; i < 3; ++i)
            light->Colour[i] = colour[i];
    }
}

// 17: a door's highlight (P1 the tile word, P2 the flag, P3 the door's
// player).
void OnDoorHighlight(CBridge& bridge, const GameMessage& message)
{
    int32_t x = 0, y = 0;
    CWorld* world = WorldOf(bridge);
    if (!world || !TileOf(bridge, message.Param1, x, y) || !world->IsTileOnMap(x, y))
        return;
    uint16_t compare = bridge.GetLocalPlayerId();
    if (compare == 0)
        compare = world->GetLocalPlayerId();
    const int32_t flag = compare == uint16_t(message.Param3) ? 0 : message.Param2;
    const MapElement* element = world->GetMapElement(x, y);
    CThing* found = nullptr;
    if (!element || !element->FindThingOfKind(kThingDoor, &found))
        return;
    CDoor* door = TagCast<CDoor>(found);
    if (!door || !door->TypeData || !(door->TypeData->Flags & kDoorFlagHidden))
        return;
    CThing* linked = Live<CThing>(door->FrameObjectTag);
    if (flag == 0) {
        door->CameraFocusFlags |= 1u;
        if (linked)
            linked->CameraFocusFlags |= 1u;
    } else {
        door->CameraFocusFlags &= uint8_t(~1u);
        if (linked)
            linked->CameraFocusFlags &= uint8_t(~1u);
    }
    uint16_t& cell = *bridge.GetBridgeCell(x, y);
    cell = flag ? uint16_t(cell | kBridgeCellDoor) : uint16_t(cell & ~kBridgeCellDoor);
    for (int32_t v = y - 1; v <= y + 1; ++v)
        for (int32_t u = x - 1; u <= x + 1; ++u)
            if (bridge.GetBridgeCell(u, v))
                bridge.RefreshTile(u, v);
}

// 18: tint P2 over 125 ms, then P3 over 250 ms, for the world's local
// player (P1).
void OnScreenTintPair(CBridge& bridge, const GameMessage& message)
{
    if (!IsWorldLocal(bridge, message.Param1))
        return;
    StartTint(bridge, message.Param2, 125);
    QueueTint(bridge, Low16(message.Param3), 250);
}

// 19: the first tile light of a tile (P1, P2) goes.
void OnRemoveTileLight(CBridge& bridge, const GameMessage& message)
{
    uint16_t* cell = bridge.GetBridgeCell(message.Param1, message.Param2);
    if (!cell)
        return;
    for (CBridgeThing* thing = BridgeThings::At(*cell & kBridgeCellThingMask); thing;
         thing = BridgeThings::At(thing->TileNext)) {
        if (thing->Kind == kBridgeThingLight && static_cast<CLight*>(thing)->IsTileLight()) {
            bridge.DestroyLight(thing);
            return;
        }
    }
}

// 20: the ambient record's values (P3 the id; 0 stops it).
void OnAmbient(CBridge& bridge, const GameMessage& message)
{
    if (!bridge.Ambient.Attached)
        return;
    const int32_t id = Low16(message.Param3);
    if (id == 0) {
        bridge.Ambient.Id = 0;
        bridge.Ambient.Active = 0;
        return;
    }
    bridge.Ambient.Id = id;
    bridge.Ambient.Value1 = message.Param1;
    bridge.Ambient.Value2 = message.Param2;
    bridge.Ambient.Time = GetTimerMilliseconds();
}

// 21: tint 14 over 125 ms for the world's local player (P1).
void OnTint14(CBridge& bridge, const GameMessage& message)
{
    if (IsWorldLocal(bridge, message.Param1))
        StartTint(bridge, 14, 125);
}

// 22: tint P2 over 500 ms for the world's local player (P1).
void OnTint(CBridge& bridge, const GameMessage& message)
{
    if (IsWorldLocal(bridge, message.Param1))
        StartTint(bridge, Low16(message.Param2), 500);
}

} // namespace

const BridgeMessageEntry kBridgeMessageHandlers[] = {
    {kMessageMapOpened, OnMapCreated},
    {kMessageMapClosed, OnLevelEnd},
    {kMessageTileChanged, OnTileChanged},
    {kMessageTileLighting, OnRelightTile},
    {kMessageAreaChanged, OnAreaChanged},
    {kMessageLevelStart, OnLevelStart},
    {kMessageWaterDisturbance, OnWaterDisturbance},
    {kMessageCameraBump, OnCameraBump},
    {kMessageShake, OnShake},
    {kMessageFirstPersonView, OnFirstPersonView},
    {kMessageFirstPersonViewSilent, OnFirstPersonViewSilent},
    {kMessageReveal, OnReveal},
    {kMessageResetTileCell, OnResetTile},
    {kMessageScreenTint, OnScreenTint},
    {kMessageRecolourTileLights, OnRecolourTileLights},
    {kMessageDoorOnTile, OnDoorHighlight},
    {kMessageScreenTintPair, OnScreenTintPair},
    {kMessageRemoveTileLight, OnRemoveTileLight},
    {kMessageAmbient, OnAmbient},
    {kMessageTint14, OnTint14},
    {kMessageTint, OnTint},
    {0, nullptr},
};

// ---------------------------------------------------------------------------

void CBridge::MarkMapSize(int32_t& width, int32_t& height)
{
    // The bridge map made by message 1 (the world's map size).
    width = MapCells ? MapWidth : 0;
    height = MapCells ? MapHeight : 0;
}

void CBridge::SendAreaChanged(int32_t left, int32_t top, int32_t width, int32_t height)
{
    // Computed in 64 bits and cut to the map before it is packed into
    // 16-bit fields, so no sender's rectangle wraps onto other tiles.
    int32_t mapWidth = 0, mapHeight = 0;
    MarkMapSize(mapWidth, mapHeight);
    const int64_t l = std::max<int64_t>(left, 0);
    const int64_t t = std::max<int64_t>(top, 0);
    const int64_t r = std::min<int64_t>(int64_t(left) + width, mapWidth);
    const int64_t b = std::min<int64_t>(int64_t(top) + height, mapHeight);
    if (l >= r || t >= b)
        return;
    GameMessage message;
    message.Id = kMessageAreaChanged;
    message.Param1 = PackTileWord(int32_t(l), int32_t(t));
    message.Param2 = PackTileWord(int32_t(r - l), int32_t(b - t));
    ProcessEngineMessage(message);
}

void CBridge::RefreshTile(int32_t column, int32_t row)
{
    uint16_t* cell = GetBridgeCell(column, row);
    CWorld* world = WorldOf(*this);
    if (cell && world && RefreshTileLooks(*this, *world, column, row, cell))
        world->UpdateTileColourCode(column, row);
}
