// The front-end hero gate (room type 21) and the hero gate tile (type 19).
// The gate is the centrepiece of the front end's 3-D scene: sixteen tiles
// furnished with chains, pillars, a gem holder and two decorative rows,
// sparkling for its first eight turns, its chains rattling now and then,
// and in front of it a creature that shows the player's progress through
// the pet-dungeon levels.
//
// The per-type data of type 21, in order: GemHolderSoundHandle (32-bit),
// GemHolderTagId (16-bit), NoChains (8-bit, 0..8), ChainTagId[8] (16-bit
// each), FrontEndTick (32-bit, the room's turns).
//
// Positions in world units (4096 a tile); angles in 2048ths of a turn.
#include <cstdint>
#include <vector>

#include "game/bridge/BridgeThingFollow.h"
#include "game/creatures/Creature.h"
#include "game/loop/GameManager.h"
#include "game/rooms/FrontEndGate.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Display.h"
#include "library/Log.h"
#include "library/PlayerSettings.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "sound/SoundSystem.h"

namespace {

constexpr uint8_t kRoomFrontEndGate = 21;
constexpr int32_t kGateSize = 16;

constexpr uint8_t kObjectChain = 132;
constexpr uint8_t kObjectGemHolder = 131;
constexpr uint8_t kObjectFirstRow = 133;
constexpr uint8_t kObjectSecondRow = 102;
constexpr int32_t kObjectStateSink = 43;

constexpr int32_t kEffectGlowLow = 350;
constexpr int32_t kEffectGlowHigh = 349;
constexpr int32_t kEffectSparkle = 348;
constexpr int32_t kEffectSparkleCentre = 360;
constexpr int32_t kSampleGemHolder = 746;
constexpr int32_t kSampleChain = 831;
constexpr int32_t kSparkleTurns = 8;

// The gate creature: tile (2, 9), placed at its point in world units.
constexpr int32_t kCreatureTileX = 2;
constexpr int32_t kCreatureTileY = 9;
constexpr int32_t kCreatureX = 9216;
constexpr int32_t kCreatureY = 38912;
constexpr int32_t kStateFrontEndIdle = 272;
constexpr uint16_t kCreatureAngle = 512;
constexpr int32_t kCreatureScale = 3072;

// Data offsets.
constexpr int32_t kSoundHandle = 0;
constexpr int32_t kGemHolderTag = 4;
constexpr int32_t kNoChains = 6;
constexpr int32_t kChainTags = 7;
constexpr int32_t kTick = 23;

uint16_t g_firstRowTags[kFrontEndGateFirstRow] = {};
uint16_t g_secondRowTags[kFrontEndGateSecondRow] = {};
uint32_t g_chainSounds[kFrontEndGateChains] = {};

CWorld* GateWorld()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

uint16_t Data16(const CRoom& room, int32_t offset)
{
    return uint16_t(room.Data[offset] | (room.Data[offset + 1] << 8));
}

void SetData16(CRoom& room, int32_t offset, uint16_t value)
{
    room.Data[offset] = uint8_t(value & 255);
    room.Data[offset + 1] = uint8_t(value >> 8);
}

// A saved or stale tag counts only while it names a live object of the type.
CObject* LiveObjectOfType(uint16_t tag, uint8_t type)
{
    if (!IsTagAlive(tag))
        return nullptr;
    CObject* object = TagCast<CObject>(ThingTagTable[tag]);
    return object && object->TypeId == type ? object : nullptr;
}

void PlayAt(uint32_t bank, int32_t sample, const CFixedVector& at, uint32_t* handle)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    if (!sound || bank == 0)
        return;
    const int32_t position[3] = {at.x, at.y, at.z};
    *handle = sound->PlaySoundAt(*handle, bank, sample, position);
}

void ResetGateData(CRoom& room)
{
    room.SetData32(kTick, 0);
    room.Data[kNoChains] = 0;
    room.SetData32(kSoundHandle, 0);
    for (int32_t i = 0; i < kFrontEndGateChains; ++i)
        SetData16(room, kChainTags + 2 * i, 0);
    SetData16(room, kGemHolderTag, 0);
}

// The creature type for the number of completed pet-dungeon levels; 0 for
// none.
uint8_t FrontEndGateCreatureType(int32_t completed)
{
    switch (completed) {
    case 2: return 14;
    case 3: return 30;
    case 4: return 13;
    case 5: return 29;
    case 6: return 31;
    case 7: return 21;
    default: return 0;
    }
}

} // namespace

const uint16_t* GetFrontEndGateFirstRowTags() { return g_firstRowTags; }
const uint16_t* GetFrontEndGateSecondRowTags() { return g_secondRowTags; }
const uint32_t* GetFrontEndGateChainSounds() { return g_chainSounds; }

void CRoom::FrontEndGateOnCreate()
{
    ResetGateData(*this);
    Functional = 1;
}

void CRoom::FrontEndGateOnRelease()
{
    // The gem holder's hum belongs to the sound system; the handle is
    // forgotten with the room.
    ResetGateData(*this);
}

uint16_t CRoom::GetFrontEndGateChainTag(int32_t index) const
{
    if (index < 0 || index >= kFrontEndGateChains)
        return 0;
    return Data16(*this, kChainTags + 2 * index);
}

uint16_t CRoom::GetFrontEndGemHolderTag() const { return Data16(*this, kGemHolderTag); }
int32_t CRoom::GetFrontEndGateChainCount() const { return Data[kNoChains]; }
int32_t CRoom::GetFrontEndTick() const { return GetData32(kTick); }

int32_t CRoom::CheckFrontEndGateData() const
{
    if (TypeId != kRoomFrontEndGate)
        return 1;
    if (Data[kNoChains] > kFrontEndGateChains) {
        LogMessage("CRoom::Load: room %d: front-end gate chain count %d is above %d\n", TagId, Data[kNoChains],
                   kFrontEndGateChains);
        return 0;
    }
    return 1;
}

void CRoom::BuildFrontEndGate()
{
    CWorld* world = GateWorld();
    if (!world || Size != kGateSize)
        return;
    // The animation phases are drawn from the world's seed, which is left
    // alone while a saved game is read.
    const bool mayDraw = (world->Status & kWorldReadingSavedGame) == 0;
    auto draw = [&](uint32_t range, int line) -> int32_t {
        return mayDraw ? int32_t(Random(range, &world->GameSeed, __FILE__, line)) : 0;
    };
    auto place = [&](uint8_t type, const CFixedVector& at, int32_t facing) -> CObject* {
        CObject* object = nullptr;
        if (!world->Things.CreateObject(type, Owner, at, &object) || !object)
            return nullptr;
        AddAutoPlacedObject(object);
        object->AutoPlaced = 1;
        object->Angle = uint16_t(facing & 2047);
        *object->GetLastAngle() = object->Angle;
        return object;
    };
    auto randomPhase = [&](CObject* object) {
        const int32_t phase = draw(4096, __LINE__);
        object->RenderInfo.LastPhase = phase;
        object->RenderInfo.Phase = phase;
    };
    // A decorative row: all its objects at one point, kept in its table and
    // left still in the sink state (sink kind k + 1, already at its height).
    auto row = [&](uint8_t type, const CFixedVector& at, int32_t facing, uint16_t* tags, int32_t count) {
        for (int32_t k = 0; k < count; ++k) {
            tags[k] = 0;
            CObject* object = place(type, at, facing);
            if (!object)
                continue;
            tags[k] = object->TagId;
            object->ObjectFlags = uint8_t(object->ObjectFlags & ~1u);
            if (k > 0 && object->LightId != 0)
                BridgeFollow::DestroyLight(world->GameManager ? world->GameManager->Engine : nullptr,
                                           object->LightId);
            object->SinkKind = uint8_t(k + 1);
            object->SinkTargetHeight = object->Position.z;
            object->SinkFlags[0] = 1;
            object->SinkFlags[1] = 0;
            object->SetState(kObjectStateSink);
        }
    };

    int32_t i = 0;
    bool chainsFull = false;
    ForEachRoomTile(*this, [&](int32_t column, int32_t rowIndex) {
        const int32_t index = i++;
        if (chainsFull || index >= kGateSize)
            return;
        const CFixedVector at{column * 4096 + 2048, rowIndex * 4096 + 2048, 0};
        int32_t chainFacing = -1;
        if (index == 0 || index == 3 || index == 6 || index == 9)
            chainFacing = 1024;
        else if (index == 5 || index == 8 || index == 11 || index == 14)
            chainFacing = 0;
        if (chainFacing >= 0) {
            if (Data[kNoChains] >= kFrontEndGateChains) {
                chainsFull = true;
                return;
            }
            if (CObject* chain = place(kObjectChain, at, chainFacing)) {
                randomPhase(chain);
                SetData16(*this, kChainTags + 2 * Data[kNoChains], chain->TagId);
                Data[kNoChains] = uint8_t(Data[kNoChains] + 1);
            }
        }
        if (index == 1 || index == 7 || index == 4 || index == 10) {
            const bool first = index == 1 || index == 7;
            for (uint8_t type : {first ? uint8_t(89) : uint8_t(135), first ? uint8_t(134) : uint8_t(136)})
                if (CObject* pillar = place(type, at, 1024))
                    randomPhase(pillar);
        }
        if (index == 1)
            if (CObject* holder = place(kObjectGemHolder, at, 1024))
                SetData16(*this, kGemHolderTag, holder->TagId);
        if (index == 3)
            row(kObjectFirstRow, CFixedVector{column * 4096 + 410, at.y, 0}, 1536, g_firstRowTags,
                kFrontEndGateFirstRow);
        if (index == 10) {
            row(kObjectSecondRow, at, 1024, g_secondRowTags, kFrontEndGateSecondRow);
            // The last of the second row shows only near a new moon.
            if (CObject* last = LiveObjectOfType(g_secondRowTags[kFrontEndGateSecondRow - 1], kObjectSecondRow))
                if (GetDisplay().IsNearNewMoon())
                    last->ObjectFlags = uint8_t(last->ObjectFlags | 1u);
        }
    });
}

int32_t CRoom::UpdateFrontEndGate()
{
    CWorld* world = GateWorld();
    if (!world)
        return 1;
    const int32_t tick = GetData32(kTick);
    const int32_t baseX = FirstSlab[0] * 4096;
    const int32_t baseY = FirstSlab[1] * 4096;
    if (tick == 1) {
        world->CreateEffectAt(kEffectGlowLow, Owner, CFixedVector{baseX + 6144, baseY + 4096, 0}, 0, nullptr);
        world->CreateEffectAt(kEffectGlowHigh, Owner, CFixedVector{baseX + 6144, baseY + 2048, 0}, 0, nullptr);
        if (CObject* holder = LiveObjectOfType(Data16(*this, kGemHolderTag), kObjectGemHolder))
            PlayAt(holder->TypeData ? holder->TypeData->SoundBank : 0, kSampleGemHolder, holder->Position,
                   &holder->SoundHandle);
    }
    for (int32_t slot = 0; slot < kFrontEndGateChains; ++slot) {
        CObject* chain = LiveObjectOfType(Data16(*this, kChainTags + 2 * slot), kObjectChain);
        if (!chain)
            continue;
        if (Random(24, &world->GameSeed, __FILE__, __LINE__) == 2)
            PlayAt(TypeData ? TypeData->SoundBank : 0, kSampleChain, chain->Position, &g_chainSounds[slot]);
    }
    if (tick < kSparkleTurns) {
        int32_t c = 0;
        ForEachRoomTile(*this, [&](int32_t column, int32_t row) {
            const int32_t index = c++;
            if (index >= 12 || index == 1 || index == 4 || index == 7 || index == 10)
                return;
            // Seeded by the tile alone: the world's seed is untouched.
            uint32_t rowSeed = uint32_t(row);
            uint32_t columnSeed = uint32_t(column);
            const uint32_t a = Random(8838, &rowSeed, __FILE__, __LINE__);
            const uint32_t b = Random(5874, &columnSeed, __FILE__, __LINE__);
            if (((uint32_t(tick) + (a ^ b)) & 7) != 0)
                return;
            world->CreateEffectAt(index == 6 ? kEffectSparkleCentre : kEffectSparkle, Owner,
                                  CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0}, 0, nullptr);
        });
    }
    SetData32(kTick, int32_t(uint32_t(tick) + 1u));
    return 1;
}

void CRoom::UpdateHeroGateTile()
{
    SetData32(kRoomDataEntranceTileX, FirstSlab[0]);
    SetData32(kRoomDataEntranceTileY, FirstSlab[1]);
    if (Size == 1 && OpenMap && OpenMap->Opened && OpenMap->IsTileOnMap(FirstSlab[0], FirstSlab[1]))
        SetNavigationTileShape(FirstSlab[0], FirstSlab[1], 3);
}

void CWorld::PlaceFrontEndGateCreature()
{
    if (!Map.Opened || !Map.IsTileOnMap(kCreatureTileX, kCreatureTileY))
        return;
    const MapElement* tile = Map.GetMapElement(kCreatureTileX, kCreatureTileY);
    CRoom* gate = tile->GetRoom();
    if (!gate || gate->TypeId != kRoomFrontEndGate)
        return;
    // The creatures on the tile are collected first: destroying one
    // unlinks it from the tile's list.
    std::vector<uint16_t> standing;
    WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
        if (TagCast<CCreature>(thing))
            standing.push_back(thing->TagId);
    });
    for (uint16_t tag : standing) {
        if (!IsTagAlive(tag))
            continue;
        CCreature* creature = TagCast<CCreature>(ThingTagTable[tag]);
        if (!creature)
            continue;
        creature->Flags &= ~kCreatureDeadBodyOnDestroy;
        creature->Flags |= kCreatureLeaveNoTrace;
        creature->Kill();
        Things.DestroyCreature(tag);
    }
    const uint8_t type = FrontEndGateCreatureType(GetSettings().Player.CountPetDungeonLevelsCompleted());
    if (type == 0)
        return;
    CCreature* creature = nullptr;
    if (!Things.NewCreature(type, gate->Owner, CFixedVector{kCreatureX, kCreatureY, 0}, &creature) || !creature)
        return;
    creature->SetState(kStateFrontEndIdle);
    creature->Angle = kCreatureAngle;
    creature->SetScale(kCreatureScale);
    creature->DestroyLight();
}
