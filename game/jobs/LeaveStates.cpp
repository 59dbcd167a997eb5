// Coming into and going out of a domain: the arrival through a portal
// (193), leaving through the nearest portal (job 10, states 194-196), the
// drop on a portal (197), rising from a grave (198) and the rebel (job 16,
// state 271) who leaves as a leader through its own portal or, without one,
// turns to the hero side.
//
// Positions in world units (4096 a tile); game turns are the world's.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureInstance.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"

namespace {

constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateChoosePortal = 194;
constexpr int32_t kStateStepIntoPortal = 195;
constexpr int32_t kStateVanish = 196;
constexpr int32_t kStateTurningRebel = 271;
constexpr int32_t kInstanceStandIdle = 43;
constexpr int32_t kSampleLeft = 223;
constexpr int32_t kSampleArrived = 224;
constexpr int32_t kTriggerLeft = 63;
constexpr int32_t kPlayerEventLeft = 61;
constexpr int32_t kMessageRebelTurned = 19;
constexpr int32_t kMessageCreatureLeft = 20;
constexpr int32_t kGoodJobAttackHeart = 19;
constexpr int32_t kRebelDelay = 30;          // turns before a rebel without a portal turns
constexpr uint8_t kRoomPortal = 3;
constexpr uint8_t kPortalCentrePart = 4;
constexpr int32_t kLeavingEffectSlot = 1;    // room type effect 2 of the portal
constexpr int32_t kMoveToPortalTile = 8;
constexpr int32_t kMoveIntoPortal = 0x6E;
constexpr int32_t kMoveIgnoreDoors = 2;
// The job data field of state 271 (StateData bytes 20-23).
constexpr int32_t kRebelTime = StateData::kJobFieldsStart;

int32_t TileCentre(int32_t tile)
{
    return tile * 4096 + 2048;
}

// The room of the tile under a creature, or null.
CRoom* RoomUnder(CWorld* world, const CCreature& creature, MapElement** tileOut = nullptr)
{
    MapElement* tile = world->GetMapElementAtPoint(creature.Position);
    if (tileOut)
        *tileOut = tile;
    return tile && tile->GetRoomTag() != 0 ? tile->GetRoom() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Arrival through a portal: settle on the floor, then look for a lair.

template <>
int32_t CState::spJobState<193>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    if (c.PlayerId == World->GetLocalPlayerId())
        c.PlaySample(kSampleArrived);
    for (int16_t& word : c.RenderInfo.Rotation)
        word = 0;
    CFixedVector point = c.Position;
    if (c.TypeData) {
        const CFixedVector& offset = c.TypeData->GetAnimationOffset(0);
        point.x += offset.x;
        point.y += offset.y;
    }
    const MapElement* tile = World->GetMapElementAtPoint(point);
    point.z = tile ? tile->GetFloorHeight(point) : c.Position.z;
    c.MoveTo(point);
    c.LastPosition = point;
    c.SetState(kStateIdle);
    TryToMakeLair();
    return 1;
}

// ---------------------------------------------------------------------------
// Leaving.

int32_t CState::TryJobLeave()
{
    SetState(kStateIdle);
    return SetState(kStateChoosePortal) ? 1 : 0;
}

template <>
int32_t CState::spJobState<194>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    c.Flags |= kCreatureLeaving;
    CPlayer* owner = c.GetOwner();
    CRoom* portal = nullptr;
    if (!owner || !owner->FindNearestRoomOfType(kRoomPortal, c.Position, &portal, 1) || !portal) {
        c.BeginDying();
        return 0;
    }
    // A boxed-in leaver tries again on its next turn.
    InitMovementToPosition(TileCentre(portal->FirstSlab[0] + 1), TileCentre(portal->FirstSlab[1]),
                           kStateStepIntoPortal, kMoveToPortalTile);
    return 1;
}

template <>
int32_t CState::spJobState<195>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    MapElement* tile = nullptr;
    CRoom* room = RoomUnder(World, c, &tile);
    // Only a portal takes a creature away; another player's only a leaver.
    if (!room || room->TypeId != kRoomPortal)
        return 0;
    if (!tile->IsPlayersRoomOfType(kRoomPortal, c.PlayerId, 0) && !(c.Flags & kCreatureLeaving))
        return 0;
    const int32_t x = room->CentrePos[0] * 4096 + 2048;
    const int32_t rowCentre = room->CentrePos[1] * 4096 + 2048;
    const int32_t y = room->CentrePos[1] * 4096 + (c.Position.y < rowCentre ? 1024 : 3072);
    return InitMovementToPosition(x, y, kStateVanish, kMoveIntoPortal) ? 1 : 0;
}

int32_t CState::LeaveThroughPortal()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = c.GetOwner();
    c.FireTriggerEvent(kTriggerLeft, 0, 0);
    if (owner) {
        owner->FireEventTriggers(kPlayerEventLeft, 0, 0);
        owner->SackCreatureType(c.TypeId);
    }
    c.PlaySample(kSampleLeft);
    World->MessageQueue.AddMessage(kMessageCreatureLeft, c.PlayerId, c.TypeId, 0, 1);
    const RoomDefinition* portalType = World->GetRoomType(kRoomPortal);
    if (portalType && portalType->EffectIds[kLeavingEffectSlot] != 0)
        World->CreateEffectAt(portalType->EffectIds[kLeavingEffectSlot], c.PlayerId, c.Position, int16_t(c.Angle),
                              nullptr);
    // The gold goes with it and it leaves no body.
    c.RemoveGold(c.GoldHeld);
    c.Flags &= ~kCreatureDeadBodyOnDestroy;
    c.Kill();
    return 0;
}

template <>
int32_t CState::spJobState<196>()
{
    return LeaveThroughPortal();
}

// Dropped on the middle tile of its own portal: it leaves at once.
template <>
int32_t CState::spJobState<197>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (Age == 1)
        c.StopNavigation();
    MapElement* tile = World->GetMapElementAtPoint(c.Position);
    if (!tile || !tile->IsPlayersRoomOfType(kRoomPortal, c.PlayerId, 0) || tile->NeighbourMask != kPortalCentrePart)
        return 0;
    // Both events fire here and again in the leaving itself: level scripts
    // may count them.
    c.FireTriggerEvent(kTriggerLeft, 0, 0);
    if (CPlayer* owner = c.GetOwner())
        owner->FireEventTriggers(kPlayerEventLeft, 0, 0);
    LeaveThroughPortal();
    return 1;
}

// Rising from a grave: the rising plays out as an instance.
template <>
int32_t CState::spJobState<198>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (Age == 1)
        c.StartInstanceWithPlayCount(kInstanceStandIdle, 1);
    const GlobalVariables* globals = GetGlobalVariables();
    const int32_t perSecond = globals ? globals->GameTicksPerSecond() : 0;
    if (perSecond > 0 && Age % (3 * perSecond) == 0 && c.IsInstanceActive())
        c.PlaySample(GetInstanceDescriptor(c.Instance.Type).SampleId);
    return c.IsInstanceActive() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Rebels.

int32_t CState::TryJobRebel()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (c.IsImprisoned() || (c.Flags & kCreatureCombatPitFighter) || c.PrisonOwner != 0)
        return 0;
    c.Flags &= ~kCreatureRebelLeader;
    c.Flags |= kCreatureRebelActive;
    CPlayer* owner = c.GetOwner();
    if (CRoom* portal = owner ? owner->FindNearestRoomOfType(kRoomPortal, c.Position) : nullptr) {
        const int32_t x = TileCentre(portal->FirstSlab[0]);
        const int32_t y = TileCentre(portal->FirstSlab[1]);
        if (InitMovementToPosition(x, y, kStateChoosePortal, 0) ||
            InitMovementToPosition(x, y, kStateChoosePortal, kMoveIgnoreDoors)) {
            c.Flags |= kCreatureRebelActive | kCreatureRebelLeader;
            return 1;
        }
    }
    if (!SetState(kStateTurningRebel)) {
        // Not a rebel after all.
        c.Flags &= ~kCreatureRebelActive;
        return 0;
    }
    c.StartInstanceWithPlayCount(kInstanceStandIdle, 1);
    Data.SetI32(kRebelTime, int32_t(CurrentTurn() + kRebelDelay));
    return 1;
}

template <>
int32_t CState::spJobState<271>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    if (int64_t(CurrentTurn()) <= int64_t(Data.I32(kRebelTime)))
        return 1;
    const uint16_t oldOwner = c.PlayerId;
    c.SetOwner(GoodPlayerId);
    c.SetState(kStateIdle);
    c.SetGoodJob(kGoodJobAttackHeart, oldOwner, 0);
    c.Flags &= ~kCreatureRebelLeader;
    c.Flags |= kCreatureRebelActive;
    c.UpdateIsAttackable();
    c.Flags &= ~kCreatureLeaving;
    World->MessageQueue.AddMessage(kMessageRebelTurned, oldOwner, c.TagId, 0, 1);
    return 1;
}
