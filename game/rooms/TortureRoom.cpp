// The torture room: its free devices, its victims sent away when it
// changes, the conversion of a broken victim, and the tile rotation that
// makes neighbouring devices turn in opposite senses.
//
// Positions in world units (4096 a tile); angles in 2048ths of a turn.
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/MapInternal.h"
#include "game/world/World.h"
#include "library/Settings.h"

namespace {

constexpr uint8_t kRoomTorture = 12;
constexpr uint8_t kDeviceWheel = 8;
constexpr uint8_t kDeviceSecond = 61;
constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateOnDevice = 131;
constexpr int32_t kStateWaitingForDevice = 136;
constexpr int32_t kMessageLostToTorture = 57;
constexpr int32_t kMessageConverted = 58;
constexpr int32_t kTriggerConverted = 9;
constexpr int32_t kGameModePetDungeon = 4;
constexpr uint8_t kLastNonScoringPlayerNumber = 2;
constexpr int32_t kVarConversionScore = 233;

CWorld* TortureWorld()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

bool IsDevice(const CObject& o)
{
    return o.TypeId == kDeviceWheel || o.TypeId == kDeviceSecond;
}

// 1 when a creature (other than the one excepted) on the device's tile is
// in one of the states that hold a device.
bool DeviceTaken(const CObject& device, const CCreature* except, bool waitingCounts)
{
    const int32_t x = device.Position.x >> 12;
    const int32_t y = device.Position.y >> 12;
    if (!OpenMap || !OpenMap->Opened || !OpenMap->IsTileOnMap(x, y))
        return false;
    bool taken = false;
    mapdetail::FindThing(*OpenMap->GetMapElement(uint32_t(x), uint32_t(y)), [&](CThing* thing) {
        if (thing->Type != kThingCreature || thing == except)
            return false;
        const int32_t state = static_cast<CCreature*>(thing)->State.CurrentState;
        taken = state == kStateOnDevice || (waitingCounts && state == kStateWaitingForDevice);
        return taken;
    });
    return taken;
}

int64_t Measure(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return dx * dx / 4096 + dy * dy / 4096;
}

bool SameTile(const CFixedVector& a, const CFixedVector& b)
{
    return (a.x >> 12) == (b.x >> 12) && (a.y >> 12) == (b.y >> 12);
}

} // namespace

// ---------------------------------------------------------------------------
// Handlers.

void CRoom::ReleaseTortureVictims()
{
    std::vector<uint16_t> tags;
    WalkTagList<CCreature>(CreatureList, &CCreature::RoomNode, [&](CCreature* c) { tags.push_back(c->TagId); });
    for (uint16_t tag : tags)
        if (CCreature* c = LiveCreatureOfTag(tag)) {
            c->CancelInstance();
            c->StopNavigation();
            c->SetState(kStateWaitingForDevice);
        }
}

void CRoom::UpdateTortureRoom()
{
    ReleaseTortureVictims();
    Functional = 0;
    WalkTagList<CObject>(ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
        if (IsDevice(*object))
            Functional = 1;
    });
}

// ---------------------------------------------------------------------------
// Devices.

int32_t CRoom::FindDevice(const CFixedVector& from, const CCreature* except, bool waitingCounts, uint16_t* device)
{
    *device = 0;
    CObject* best = nullptr;
    int64_t bestMeasure = 0;
    CObject* onTile = nullptr;
    WalkTagList<CObject>(ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
        if (onTile || !IsDevice(*object) || DeviceTaken(*object, except, waitingCounts))
            return;
        if (SameTile(object->Position, from)) {
            onTile = object;
            return;
        }
        const int64_t d = Measure(object->Position, from);
        if (!best || d < bestMeasure) {
            best = object;
            bestMeasure = d;
        }
    });
    CObject* found = onTile ? onTile : best;
    if (!found)
        return 0;
    *device = found->TagId;
    return 1;
}

int32_t CRoom::FindFreeTortureDevice(CCreature* creature, uint16_t* device)
{
    if (!device)
        return 0;
    *device = 0;
    if (!creature || TypeId != kRoomTorture)
        return 0;
    return FindDevice(creature->Position, creature, true, device);
}

int32_t CRoom::FindFreeTortureDeviceNear(int32_t x, int32_t y, uint16_t* device)
{
    if (!device)
        return 0;
    *device = 0;
    if (TypeId != kRoomTorture)
        return 0;
    return FindDevice(CFixedVector{x, y, 0}, nullptr, false, device);
}

// ---------------------------------------------------------------------------
// Conversion.

void CRoom::ConvertTortureVictim(CCreature* victim)
{
    CWorld* world = TortureWorld();
    if (!victim || !world)
        return;
    world->MessageQueue.AddMessage(kMessageLostToTorture, victim->PlayerId, victim->TagId, 0, 1);
    victim->SetOwner(Owner);
    victim->State.Anger.ClearAll();
    CPlayer* owner = GetOwner();
    if (owner && owner->Number >= 1 && owner->Number <= 16)
        victim->HighPriorityBody = uint16_t(victim->HighPriorityBody & ~(1u << (owner->Number - 1)));
    world->MessageQueue.AddMessage(kMessageConverted, Owner, victim->TagId, 0, 1);
    victim->FireTriggerEvent(kTriggerConverted);
    if (owner && GetSettings().Game.GameMode == kGameModePetDungeon && owner->Number > kLastNonScoringPlayerNumber)
        if (const GlobalVariables* globals = GetGlobalVariables())
            world->AddToLevelScore(globals->GetI32(kVarConversionScore));
    victim->SetState(kStateIdle);
    for (int16_t& angle : victim->RenderInfo.Rotation)
        angle = 0;
    if (CPlayer* now = victim->GetOwner())
        now->Stats.CreaturesConverted += 1;
}

int32_t CCreature::IsTypeTorturedBy(uint16_t player) const
{
    CWorld* world = TortureWorld();
    CPlayer* torturer = world && player != 0 && IsTagAlive(player) ? world->GetPlayer(player) : nullptr;
    if (!torturer)
        return 0;
    bool found = false;
    WalkTagList<CCreature>(torturer->TorturedCreatureTypeList, &CCreature::PlayerTorturedCreatureTypeListNode,
                           [&](CCreature* c) { found = found || (c->TypeId == TypeId && c->PlayerId == PlayerId); });
    return found ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Tile rotation.

int32_t GetTileParityDirection(int32_t column, int32_t row)
{
    return ((column ^ row) & 1) ? 1 : -1;
}

int32_t GetTileRotationRate(int32_t column, int32_t row)
{
    return ((column + row) & 3) | 4;
}

int32_t GetTileRotationAngle(int32_t column, int32_t row)
{
    CWorld* world = TortureWorld();
    const int64_t turn = world ? world->GetGameTurn() : 0;
    return int32_t((turn * GetTileRotationRate(column, row) * GetTileParityDirection(column, row)) & 2047);
}
