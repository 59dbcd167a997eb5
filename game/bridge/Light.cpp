/*
 * Makes, animates, finds and destroys the bridge's dynamic lights, and keeps the torches on wall
 * faces in step with the map. A light is built by MakeLight, which puts it at the head of
 * LightList; it is also reached through its tile's thing chain and, for an owned torch, through a
 * handle in the player's torch record. DestroyLight takes it out of the torch record, the room and
 * the list before freeing it, so removals here go through it. RecalculateTileLighting decides for
 * one tile which neighbouring torches go and which are made.
 */
#include "game/bridge/Light.h"

#include <algorithm>
#include <new>

#include "game/bridge/Bridge.h"
#include "game/bridge/EffectDescriptor.h"
#include "game/loop/GameManager.h"
#include "game/rooms/Room.h"
#include "game/world/Tag.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/Random.h"

// The order matters: TorchAllowed takes an odd k as a neighbour along x and an even k as one along
// y. Each point lies 512 units inside the neighbour, against the edge it shares with the wall. For
// tile (5, 5) and k = 1 the neighbour is (6, 5) and the torch stands at x = 6 x 4096 + 512 =
// 25088, y = 5 x 4096 + 2048 = 22528.
const WallTorchDirection kWallTorchDirections[4] = {
    {0, -1, 2048, 3584, 1536, {0, 511, 0}},
    {1, 0, 512, 2048, 0, {-512, 0, 0}},
    {0, 1, 2048, 512, 512, {0, -512, 0}},
    {-1, 0, 3584, 2048, 1024, {511, 0, 0}},
};

void CLight::Init(const CFixedVector& position, int32_t red, int32_t green, int32_t blue, int32_t intensity,
                  int32_t radius, uint32_t flags)
{
    SetPosition(position);
    BaseColour[0] = Colour[0] = uint16_t(red);
    BaseColour[1] = Colour[1] = uint16_t(green);
    BaseColour[2] = Colour[2] = uint16_t(blue);
    AddedColour[0] = AddedColour[1] = AddedColour[2] = 0;
    // Only the upper end is limited; a negative radius passes through unchanged.
    Radius = std::min(radius, kLightMaxRadius);
    LightFlags = flags | kLightPulseRising;
    // A pulsing light always counts as a descriptor light too, whatever the caller passed.
    if (flags & kLightPulse)
        LightFlags |= kLightDescriptor;
    FadeLength = 0;
    FadeCounter = 0;
    Owner = 0;
    RoomNext = RoomPrevious = 0;
    RoomTag = 0;
    FlickerPhase = 0;
    Life = -1;
    Intensity = uint8_t(intensity);
    PulseLevel = 1;
    Restitution = 0;
    Gravity = 0;
    Flags &= uint8_t(~0x0E);
}

// A pulse takes precedence over the fades: while kLightPulse is set, the fade flags and counters
// stay untouched. A fade that has run out does not end the light; only the Life countdown makes
// this return 0.
int32_t CLight::Update()
{
    if (Life > 0) {
        --Life;
        if (Life == 0) {
            // Life goes back to 1 so that each further call also returns 0 until the light is
            // destroyed; left at 0 it would count as a light without a countdown. With Life = 3,
            // two calls return 1 and the third returns 0.
            Life = 1;
            return 0;
        }
    }
    if (LightFlags & kLightPulse) {
        // The colour uses the level before this call's step. A base of 255 with nothing added
        // gives 0 at level 1 and (251 x 255) >> 8 = 250 at level 251.
        for (int32_t i = 0; i < 3; ++i)
            Colour[i] = uint16_t((PulseLevel * (BaseColour[i] + AddedColour[i])) >> 8);
        if (LightFlags & kLightPulseRising) {
            // From its start of 1 the level climbs 1, 11, ... 251, turns there, and falls back to
            // 1: 25 steps each way. Turning at 250 and below 10 keeps the byte from wrapping.
            PulseLevel = uint8_t(PulseLevel + 10);
            if (PulseLevel >= 250)
                LightFlags &= ~kLightPulseRising;
        } else {
            PulseLevel = uint8_t(PulseLevel - 10);
            if (PulseLevel < 10)
                LightFlags |= kLightPulseRising;
        }
        return 1;
    }
    if (LightFlags & (kLightFadeIn | kLightFadeInOut)) {
        // A zero length would be divided by below, so the fade is dropped and the colour stays as
        // it was.
        if (FadeLength == 0) {
            LightFlags &= ~(kLightFadeIn | kLightFadeOut | kLightFadeInOut);
            return 1;
        }
        // Fades scale the base colour alone; AddedColour counts only in the pulse. The counter
        // runs from 0 to the length inclusive, so a length of 4 takes five calls: 0, 1/4, 2/4, 3/4
        // and full.
        for (int32_t i = 0; i < 3; ++i)
            Colour[i] = uint16_t(FadeCounter * BaseColour[i] / FadeLength);
        if (FadeCounter >= FadeLength) {
            // The counter stays at the full length, which is where the fade-out branch starts. The
            // peak is therefore shown on two calls in a row.
            if (LightFlags & kLightFadeInOut)
                LightFlags = (LightFlags & ~(kLightFadeOut | kLightFadeInOut)) | kLightFadeOut;
            else
                LightFlags &= ~kLightFadeIn;
        } else {
            ++FadeCounter;
        }
    } else if (LightFlags & kLightFadeOut) {
        if (FadeLength == 0) {
            LightFlags &= ~kLightFadeOut;
            return 1;
        }
        for (int32_t i = 0; i < 3; ++i)
            Colour[i] = uint16_t(FadeCounter * BaseColour[i] / FadeLength);
        // The flag goes only on the call that has already written colour 0, so the light is left
        // black and not one step above it.
        if (FadeCounter > 0)
            --FadeCounter;
        else
            LightFlags &= ~kLightFadeOut;
    }
    return 1;
}

// The colour itself changes only at the next Update. Any other fade under way is replaced, and
// lengths above 65535 are cut to fit the 16-bit counter.
void CLight::FadeIn(int32_t n)
{
    if (n <= 0)
        return;
    FadeLength = uint16_t(std::min(n, 0xFFFF));
    FadeCounter = 0;
    LightFlags = (LightFlags & ~(kLightFadeIn | kLightFadeOut | kLightFadeInOut)) | kLightFadeIn;
}

void CLight::FadeOut(int32_t n)
{
    if (n <= 0)
        return;
    FadeLength = uint16_t(std::min(n, 0xFFFF));
    // Starting at the full length makes the first step show the whole base colour, even if an
    // interrupted fade-in had not reached it.
    FadeCounter = FadeLength;
    LightFlags = (LightFlags & ~(kLightFadeIn | kLightFadeOut | kLightFadeInOut)) | kLightFadeOut;
}

void CLight::FadeInOut(int32_t n)
{
    if (n < 2)
        return;
    // Each half gets n / 2, rounded down: 9 gives a length of 4 up and 4 down. An n of 1 would
    // give 0, hence the test above.
    FadeLength = uint16_t(std::min(n / 2, 0xFFFF));
    FadeCounter = 0;
    LightFlags = (LightFlags & ~(kLightFadeIn | kLightFadeOut)) | kLightFadeInOut;
}

// ---------------------------------------------------------------------------
// The bridge's light operations.

namespace {

// A light stands at a point when x and y are the point's and z is the
// point's, or the floor's where the floor lifted a light placed below it.
bool StandsAt(const CLight& light, const CFixedVector& point)
{
    if (light.Position.x != point.x || light.Position.y != point.y)
        return false;
    if (light.Position.z == point.z)
        return true;
    // Torches are made at z 0, so on raised floor they match only through this test. Without a
    // world only an exact height counts.
    CWorld* world = BridgeThings::World();
    return world && light.Position.z > point.z && light.Position.z == world->GetFloorHeightAtPoint(point);
}

// Whether a wall's face k may carry a torch in the neighbour tile (v, u):
// east and west faces by the neighbour's row, north and south by its
// column, against the owner's pattern (negative: none) or the level's
// (rows even, columns odd). The patterns are the bridge's, so the map
// element's IsTorchRow and IsTorchColumn tests are this one.
bool TorchAllowed(const CBridge::PlayerTorch* pattern, int32_t k, int32_t v, int32_t u)
{
    // With the level's pattern and a wall at (4, 6), the neighbour (5, 6) for k = 1 has the even
    // row 6 and may carry a torch; the neighbour (4, 5) for k = 0 has the even column 4 and may
    // not.
    const int32_t value = pattern ? ((k & 1) ? pattern->RowPattern : pattern->ColumnPattern) : ((k & 1) ? 0 : 1);
    if (value < 0)
        return false;
    return (((k & 1) ? u : v) & 1) == (value & 1);
}

} // namespace

// Returns null when the bridge is not connected, no thing slot is free or the allocation fails, so
// callers must test the result.
CLight* CBridge::MakeLight(const CFixedVector& position, int32_t red, int32_t green, int32_t blue, int32_t intensity,
                           int32_t radius, uint32_t flags)
{
    if (!Connected || BridgeThings::FreeCount() <= 0)
        return nullptr;
    void* memory = AllocThing(sizeof(CLight));
    if (!memory)
        return nullptr;
    // Built in place in memory from AllocThing; DestroyLight therefore calls the destructor itself
    // and gives the memory back with FreeThing.
    CLight* light = new (memory) CLight();
    light->Init(position, red, green, blue, intensity, radius, flags);
    light->Next = LightList;
    light->Previous = nullptr;
    if (LightList)
        LightList->Previous = light;
    LightList = light;
    return light;
}

int32_t CBridge::CreateLight(const CFixedVector& position, int32_t red, int32_t green, int32_t blue,
                             int32_t intensity, int32_t radius, uint32_t flags, void** out)
{
    CLight* light = MakeLight(position, red, green, blue, intensity, radius, flags);
    if (out)
        *out = light;
    return light ? 1 : 0;
}

CLight* CBridge::CreateLightFromBlock(const CFixedVector& position, const EffectLightBlock& block, int32_t intensity,
                                      uint16_t player)
{
    if (!(block.Flags & kLightBlockPresent))
        return nullptr;
    const CFixedVector at{position.x + block.Offset[0], position.y + block.Offset[1], position.z + block.Offset[2]};
    int32_t colour[3];
    // Flag bits 0x800, 0x1000 and 0x2000 each add 256 to red, green and blue: a stored 44 with its
    // bit set becomes 300.
    for (int32_t i = 0; i < 3; ++i)
        colour[i] = block.Colour[i] + ((block.Flags & (0x800u << i)) ? 256 : 0);
    if (block.Flags & kLightBlockOwnerColour) {
        uint8_t playerColour[3] = {};
        if (CWorld* world = BridgeThings::World()) {
            const uint32_t packed = world->GetPlayerColour(player, 0);
            // The world's colours are 0xAARRGGBB.
            playerColour[0] = uint8_t(packed >> 16);
            playerColour[1] = uint8_t(packed >> 8);
            playerColour[2] = uint8_t(packed);
        }
        // The block's colour is scaled by the player's, with a floor of 32 so that no channel goes
        // dark: 300 with a player channel of 128 gives 150, with 0 gives 32. Without a world every
        // channel ends at 32.
        for (int32_t i = 0; i < 3; ++i)
            colour[i] = std::max(colour[i] * playerColour[i] / 255, 32);
    }
    // Two thirds of the block's radius, rounded down for negative values as well: 100 gives 66 and
    // -100 gives -67, where plain division would give -66. The 64-bit product keeps the doubling
    // from overflowing.
    const int32_t radius = int32_t((2 * int64_t(block.Radius)) / 3 - (((2 * int64_t(block.Radius)) % 3) < 0 ? 1 : 0));
    CLight* light = MakeLight(at, colour[0], colour[1], colour[2], intensity, radius, 0);
    if (light)
        light->LightFlags |= kLightDescriptor;
    return light;
}

int32_t CBridge::CreateLightFromDescriptor(const CFixedVector& position, const uint8_t* descriptor, int32_t value,
                                           uint16_t player, void** out)
{
    // Cleared first, so the caller gets null on the early return too.
    if (out)
        *out = nullptr;
    if (!descriptor)
        return 0;
    const EffectLightBlock block = EffectLightBlock::FromBytes(descriptor);
    CLight* light = CreateLightFromBlock(position, block, value, player);
    if (out)
        *out = light;
    return light ? 1 : 0;
}

// The pointer is only compared with the list's entries and never read through, so null or the
// address of a light no longer listed finds nothing.
CLight* CBridge::FindLight(const void* light) const
{
    for (CLight* l = LightList; l; l = l->Next)
        if (l == light)
            return l;
    return nullptr;
}

void CBridge::DestroyLight(void* handle)
{
    CLight* light = FindLight(handle);
    if (!light)
        return;
    // The handle is read while the light still exists, because the torch record and the room know
    // the light by it and must let go of it before the memory is freed.
    const uint16_t own = light->GetHandle();
    if (light->Owner != 0)
        DropTorchLight(light->Owner, own);
    if (light->RoomTag != 0 && IsTagAlive(light->RoomTag))
        if (CRoom* room = TagCast<CRoom>(GetTaggedObject(light->RoomTag)))
            room->RemoveLight(own);
    if (light->Previous)
        light->Previous->Next = light->Next;
    else
        LightList = light->Next;
    if (light->Next)
        light->Next->Previous = light->Previous;
    light->~CLight();
    FreeThing(light);
}

void CBridge::DestroyLightHandle(uint16_t& handle)
{
    // The kind is tested because a handle can name another kind of bridge thing. The caller's
    // handle is zeroed in every case, even when nothing was destroyed.
    if (CBridgeThing* thing = BridgeThings::FromHandle(handle))
        if (thing->Kind == kBridgeThingLight)
            DestroyLight(thing);
    handle = 0;
}

// Walks the tile's chain of things, whose first index sits in the low bits of the cell selected by
// kBridgeCellThingMask. A flag of 0 accepts any light; otherwise one shared bit is enough.
CLight* CBridge::FindLightAtPoint(const CFixedVector& point, uint32_t flag)
{
    uint16_t* cell = GetBridgeCellAtPoint(point);
    if (!cell)
        return nullptr;
    for (CBridgeThing* thing = BridgeThings::At(*cell & kBridgeCellThingMask); thing;
         thing = BridgeThings::At(thing->TileNext)) {
        if (thing->Kind != kBridgeThingLight)
            continue;
        CLight* light = static_cast<CLight*>(thing);
        if (StandsAt(*light, point) && (flag == 0 || (light->LightFlags & flag)))
            return light;
    }
    return nullptr;
}

void CBridge::RemoveLightAtPoint(const CFixedVector& position)
{
    // A light an effect, a thing or a permanent slot keeps stays: it is
    // found through its handle, and those holders end their own lights.
    uint16_t* cell = GetBridgeCellAtPoint(position);
    if (!cell)
        return;
    for (CBridgeThing* thing = BridgeThings::At(*cell & kBridgeCellThingMask); thing;
         thing = BridgeThings::At(thing->TileNext)) {
        if (thing->Kind != kBridgeThingLight)
            continue;
        CLight* light = static_cast<CLight*>(thing);
        if (!StandsAt(*light, position))
            continue;
        if (IsKeptLight(light))
            continue;
        // At most one light goes per call, and the walk must stop here because the chain link was
        // in the light just freed.
        DestroyLight(light);
        return;
    }
}

bool CBridge::IsKeptLight(const CLight* light) const
{
    const uint16_t handle = light->GetHandle();
    // A light with handle 0 would otherwise match any slot or effect that holds 0.
    if (handle == 0)
        return false;
    if (handle == HandLight || handle == LevelLight1 || handle == LevelLight2 || handle == TorchLight)
        return true;
    for (CEffect* effect = EffectList; effect; effect = effect->Next)
        if (effect->Light == handle)
            return true;
    return false;
}

void CBridge::RemoveLightsOnTile(int32_t column, int32_t row)
{
    uint16_t* cell = GetBridgeCell(column, row);
    if (!cell)
        return;
    CBridgeThing* thing = BridgeThings::At(*cell & kBridgeCellThingMask);
    while (thing) {
        // Read before the destruction, which frees the thing that holds the link.
        CBridgeThing* next = BridgeThings::At(thing->TileNext);
        if (thing->Kind == kBridgeThingLight && static_cast<CLight*>(thing)->IsTileLight())
            DestroyLight(thing);
        thing = next;
    }
}

void* CBridge::GetFirstLight()
{
    return LightList;
}

void CBridge::RecalculateTileLighting(int32_t x, int32_t y, int32_t)
{
    CWorld* world = GameManager ? GameManager->World : nullptr;
    uint16_t* cell = GetBridgeCell(x, y);
    if (!world || !cell)
        return;
    // Off the map, or without a map element, no torches are made; a blocked tile still loses the
    // ones standing on it.
    if (!world->IsTileOnMap(x, y)) {
        if (world->IsTileBlocked(x, y))
            RemoveLightsOnTile(x, y);
        return;
    }
    const MapElement* element = world->GetMapElement(x, y);
    if (!element) {
        if (world->IsTileBlocked(x, y))
            RemoveLightsOnTile(x, y);
        return;
    }
    RecalculateTileLightingOf(x, y, cell, *element);
}

// The tile is taken as the wall and its torches stand in the four neighbours. Torches standing on
// the tile itself belong to the walls around it, so they go when the tile becomes blocked.
void CBridge::RecalculateTileLightingOf(int32_t x, int32_t y, uint16_t* cell, const MapElement& tile)
{
    CWorld* world = GameManager ? GameManager->World : nullptr;
    if (!world)
        return;
    // A cell with no bridge things holds no lights to remove.
    if ((*cell & kBridgeCellThingMask) != 0 && world->IsTileBlocked(x, y))
        RemoveLightsOnTile(x, y);
    const MapElement* element = &tile;
    if (!element->IsSpecialUnoccupied(x, y))
        return;
    const TerrainDefinition& terrain = element->GetTerrain();
    const bool torches = !(terrain.ExtraFlags & 0x02) || (terrain.Flags & 0x02);
    for (int32_t k = 0; k < 4; ++k) {
        const WallTorchDirection& d = kWallTorchDirections[k];
        const int32_t v = x + d.OffsetX;
        const int32_t u = y + d.OffsetY;
        const CFixedVector point{v * 4096 + d.PointX, u * 4096 + d.PointY, 0};
        // Terrain that carries no torches has them removed from all four faces, whatever the
        // pattern says, so ones made under an earlier terrain or pattern go too.
        if (!torches) {
            if (GetBridgeCell(v, u))
                if (CLight* light = FindLightAtPoint(point, kLightTileBit14))
                    DestroyLight(light);
            continue;
        }
        if (!GetBridgeCell(v, u) || !world->IsTileOnMap(v, u))
            continue;
        const MapElement* neighbour = world->GetMapElement(v, u);
        if (!neighbour || world->IsTileBlocked(v, u) || world->FindDoorOnTile(v, u, nullptr))
            continue;
        // The pattern: the level's (rows even, columns odd) unless the
        // neighbour's owner has a pattern of its own.
        const uint16_t owner = neighbour->GetOwnerTag();
        // Null only for an unowned wall, since GetPlayerTorch makes a record for a new owner. An
        // owner without a pattern of its own still supplies colour, radius and intensity.
        PlayerTorch* look = owner != 0 ? GetPlayerTorch(owner) : nullptr;
        if (!TorchAllowed(look && look->PatternOn ? look : nullptr, k, v, u))
            continue;
        // A torch already there is kept as it is, so repeated calls make no duplicates, but they
        // do not bring in a new look or owner either.
        if (FindLightAtPoint(point, kLightTileBit14))
            continue;
        const uint16_t* colour = look ? look->Colour : DefaultTorchColour;
        CLight* light = MakeLight(point, colour[0], colour[1], colour[2],
                                  look ? look->Intensity : DefaultTorchIntensity,
                                  look ? look->Radius : DefaultTorchRadius, kLightTorchFlags);
        if (!light)
            continue;
        light->LightFlags |= kLightTorchFlags;
        if (!look) {
            if (WallTorchReference.Kind != 0)
                light->Render.SetAnimation(&WallTorchReference, 0, 0, 1);
        } else if (look->OwnMesh && look->Resource.Kind != 0) {
            light->Render.SetAnimation(&look->Resource, 0, 0, 1);
        }
        // An owned wall without a mesh of its own shows no torch body: its
        // render state keeps no resource.
        light->Yaw = uint16_t(d.Yaw);
        light->DrawFlag = 0;
        // Must agree with the registration below: DestroyLight uses Owner to find the record that
        // holds this handle.
        light->Owner = owner;
        light->FlickerPhase = int32_t(Random(4096, &Seed, __FILE__, __LINE__));
        if (owner != 0)
            RegisterTorchLight(owner, light->GetHandle());
    }
}

// ---------------------------------------------------------------------------
// The players' torches.

CBridge::PlayerTorch* CBridge::GetPlayerTorch(uint16_t player)
{
    if (player == 0)
        return nullptr;
    for (PlayerTorch& torch : PlayerTorches)
        if (torch.Player == player)
            return &torch;
    // First use by this player: the level's values are copied in, so changing the defaults
    // afterwards does not by itself alter this record.
    PlayerTorch torch;
    torch.Player = player;
    for (int32_t i = 0; i < 3; ++i)
        torch.Colour[i] = DefaultTorchColour[i];
    torch.Radius = DefaultTorchRadius;
    torch.Intensity = DefaultTorchIntensity;
    // Until the player's look changes, its torches look like the level's.
    torch.Resource = WallTorchReference;
    torch.OwnMesh = 1;
    PlayerTorches.push_back(torch);
    return &PlayerTorches.back();
}

void CBridge::RegisterTorchLight(uint16_t player, uint16_t light)
{
    PlayerTorch* torch = GetPlayerTorch(player);
    if (!torch || light == 0)
        return;
    // Each handle is kept once, because DropTorchLight erases only the first match.
    if (std::find(torch->Lights.begin(), torch->Lights.end(), light) == torch->Lights.end())
        torch->Lights.push_back(light);
}

void CBridge::DropTorchLight(uint16_t player, uint16_t light)
{
    // Searches directly instead of through GetPlayerTorch, which would add a record for an unknown
    // player. It stops at the first match, as that method keeps one record per player.
    for (PlayerTorch& torch : PlayerTorches) {
        if (torch.Player != player)
            continue;
        const auto found = std::find(torch.Lights.begin(), torch.Lights.end(), light);
        if (found != torch.Lights.end())
            torch.Lights.erase(found);
        return;
    }
}

void CBridge::GetTorchColour(uint16_t owner, uint16_t colour[3])
{
    // Asking for a nonzero owner without a record creates one holding the defaults; owner 0 reads
    // the defaults directly.
    const PlayerTorch* torch = GetPlayerTorch(owner);
    for (int32_t i = 0; i < 3; ++i)
        colour[i] = torch ? torch->Colour[i] : DefaultTorchColour[i];
}
