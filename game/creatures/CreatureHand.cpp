// What players do to a creature with the hand (pick up, select, slap) and
// by possession, and what a creature does to things: carrying one off the
// map and dragging one along behind it.
//
// Game turns are values of the world's game turn; angles in 2048ths of a
// turn; velocities in 1/16 world unit per turn; tags are 16-bit tag ids.
#include <algorithm>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/things/ThingMapAccess.h"
#include "game/world/World.h"
#include "library/SineTable.h"

namespace {

// The permission tests decide from state, flags, room and prison whether a player may pick up,
// select or slap a creature; a slap then runs through damage, state change, push, anger and a
// temporary speed-up. Carrying and dragging each keep one tag in the creature, CarryingId or
// DraggingId, where zero means nothing is held. The tag is looked up afresh at each use, so a
// thing that has gone away is noticed and its tag cleared. A put-down or stop call must follow the
// matching start before another thing can be taken.
constexpr uint32_t kTypeMayBePickedUp = 1u << 1;
constexpr uint32_t kTypeMayBeSelected = 1u << 2;
constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateSlapped = 77;
constexpr int32_t kStateDroppedInRoom = 67;      // the shared job state of room kind 10
constexpr int32_t kStatePrisonSlapped = 120;     // the shared job state of room kind 11
constexpr int32_t kStateSleeping = 83;
constexpr int32_t kInstanceWakeUp = 22;
constexpr int32_t kAnimationWakeUp = 10;
constexpr int32_t kBatFormEffect = 201;
constexpr int32_t kDragSample = 269;
constexpr uint8_t kObjectTypeCentredWhenPutDown = 28;
constexpr int32_t kSlapAngerValue = 5;
constexpr int32_t kSlapAngerReason = 4;
constexpr int32_t kSlapSpeedPercent = 150;
constexpr int32_t kSlapSpeedSeconds = 100;
// In game turns, unlike kSlapSpeedSeconds, which is multiplied by the turns per second.
constexpr uint16_t kWorkFasterTurns = 100;
constexpr uint8_t kFlagsCarryBits = kCreatureFighter | kCreatureWorkerFlag;   // bits 0 and 3

CWorld* World()
{
    return GetCurrentWorld();
}

uint32_t CurrentTurn()
{
    const CWorld* world = World();
    return world ? world->GetGameTurn() : 0;
}

// The live thing a tag names, or null (a tag of a room or a player is none).
CThing* LiveThing(uint16_t tag)
{
    // Zero and dead tags are turned away before the table is indexed.
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
    return thing && thing->Type >= 0 && thing->Type < kThingKindCount ? thing : nullptr;
}

// The things that can be carried and dragged: creatures, objects and dead
// bodies (all moving things).
CMovingThing* LiveCarriable(uint16_t tag)
{
    CThing* thing = LiveThing(tag);
    if (!thing)
        return nullptr;
    if (thing->Type != kThingCreature && thing->Type != kThingObject && thing->Type != kThingDeadBody)
        return nullptr;
    return TagCast<CMovingThing>(thing);
}

bool OwnsRoom(const CRoom* room, uint16_t player)
{
    return room && room->Owner == player;
}

} // namespace

// --- Hand and selection ---

int32_t CCreature::CanBePickedUpBy(uint16_t player)
{
    const uint32_t typeFlags = TypeData ? TypeData->TypeFlags : 0;
    // These tests come before any question of ownership, so they bar the owner, a prison owner and
    // everyone else alike.
    if (IsDying() || (Flags & kCreatureInHand) || CountDownStartTick != 0 || !(typeFlags & kTypeMayBePickedUp))
        return 0;
    const int32_t state = State.CurrentState;
    if (state == 76 || state == 193)
        return 0;
    if (player == PlayerId) {
        // For a pit fighter the tile under it decides alone; the room, worker and turncoat tests
        // below are not reached.
        if (Flags & kCreatureCombatPitFighter)
            return thingmap::TileOwnerAt(Position) == player ? 1 : 0;
        if (state == 51 || state == 52 || TurncoatTimer != 0)
            return 0;
        // A worker needs at least one of bits 0 and 3 in FlagsByte; with neither set, its owner
        // cannot lift it.
        if ((typeFlags & kCreatureTypeWorker) && !(FlagsByte & kFlagsCarryBits))
            return 0;
        if (RoomId != 0) {
            // A room tag that names no live room counts as no room.
            const CRoom* room = GetRoom();
            if (room && !OwnsRoom(room, player))
                return 0;
        }
        return 1;
    }
    // From here the player does not own the creature. A tool may be taken by anyone, others only
    // by the player they sneak as or the one imprisoning them. Zero means none in both fields, so
    // it is excluded before the comparison and player 0 never matches by accident.
    if (Flags2 & kCreatureIsTool)
        return 1;
    if (SneakingAs != 0 && SneakingAs == player)
        return 1;
    return PrisonOwner != 0 && PrisonOwner == player ? 1 : 0;
}

int32_t CCreature::CanBeSelectedBy(uint16_t player)
{
    const uint32_t typeFlags = TypeData ? TypeData->TypeFlags : 0;
    return (typeFlags & kTypeMayBeSelected) && CanBePickedUpBy(player) ? 1 : 0;
}

int32_t CCreature::CanBeSlappedBy(uint16_t player) const
{
    constexpr uint32_t kTypeNotPlayable = 1u << 14;
    constexpr int32_t kStateHeldByHand = 193;
    const uint32_t typeFlags = TypeData ? TypeData->TypeFlags : 0;
    // Stricter than picking up: a prison owner may not slap the captive, and neither may its own
    // player while PrisonOwner is set.
    if (IsKnockedDown() || PrisonOwner != 0 || State.CurrentState == kStateHeldByHand ||
        (Flags & kCreatureCombatPitFighter) || ChickenTimer != 0 || (typeFlags & kTypeNotPlayable) ||
        (Flags & kCreatureRebelActive))
        return 0;
    return PlayerId == player ? 1 : 0;
}

int32_t CCreature::IsSelectableFor(uint16_t player)
{
    const uint32_t typeFlags = TypeData ? TypeData->TypeFlags : 0;
    if (!(typeFlags & kTypeMayBeSelected) || IsDying() || State.CurrentState == 76)
        return 0;
    // Ownership is not asked here: any player passes for a creature outside prison, while a
    // captive passes only for its captor.
    if (PrisonOwner != 0 && PrisonOwner != player)
        return 0;
    if ((typeFlags & kCreatureTypeOneShotReaper) && !(FlagsByte & kCreatureFighter))
        return 0;
    return 1;
}

int32_t CCreature::GetCountDownStep() const
{
    // The result is 0 with no countdown running, else 1 to 5, one step per second. At 4 turns a
    // second, a start at turn 100 and a current turn of 109 give 9 / 4 + 1 = 3. A start later than
    // the current turn counts as step 1.
    if (CountDownStartTick == 0)
        return 0;
    const int64_t perSecond = std::max(GetTurnsPerSecond(), 1);
    const int64_t passed = int64_t(CurrentTurn()) - CountDownStartTick;
    if (passed >= 5 * perSecond)
        return 5;
    return int32_t(std::max<int64_t>(passed, 0) / perSecond + 1);
}

int32_t CCreature::IsNotHeldByEnemy() const
{
    if (IsDying())
        return 0;
    // Prison, torture and the pit count as enemy hands only inside a room the creature's owner
    // does not hold. Without a room tag the answer is 1, but a tag that names no live room gives
    // 0, unlike in CanBePickedUpBy.
    if (!IsImprisoned() && !IsBeingTortured() && !(Flags & kCreatureCombatPitFighter))
        return 1;
    if (RoomId == 0)
        return 1;
    const CRoom* room = GetRoom();
    return room && room->Owner == PlayerId ? 1 : 0;
}

int32_t CCreature::IsFree() const
{
    return PrisonOwner == 0 && !IsDying() ? 1 : 0;
}

// --- Possession ---

void CCreature::SetPossessed(int32_t value)
{
    // Only bit 0 of the value counts. Ending possession clears the flag before the idle state is
    // requested; the follower count and influence tick are reset both ways.
    if (value & 1) {
        Flags |= kCreaturePossessed;
    } else {
        Flags &= ~kCreaturePossessed;
        SetState(kStateIdle);
        if (CPlayer* owner = GetOwner())
            owner->FlagCreaturesInSight(this);
        SetSpeed(GetSpeed());
    }
    PossessedNumberOfFollowers = 0;
    NextPossessionInfluenceTick = 0;
}

void CCreature::ClearPossessionModes()
{
    SneakingAs = 0;
    Flags &= ~(kCreatureVampireIsBat | kCreatureCreeping | kCreaturePraying | kCreatureSniperMode);
}

void CCreature::BeginThrownByPossessed(int32_t direction)
{
    Flags &= ~kCreatureHeldByPossessed;
    Flags |= kCreatureThrownByPossessed;
    // The direction comes from a command: an angle of 2048ths only.
    ThrownDirection = uint16_t(direction & 2047);
    DamageFromWallHit = 0;
    WallHitFlipIt = 0;
}

void CCreature::ToggleBatForm()
{
    Flags ^= kCreatureVampireIsBat;
    if (CWorld* world = World())
        world->CreateEffectAt(kBatFormEffect, PlayerId, Position, int16_t(Angle), nullptr);
}

// --- Carrying ---

int32_t CCreature::PickUpThing(uint16_t tag)
{
    if (CarryingId != 0)
        return 0;
    CMovingThing* thing = LiveCarriable(tag);
    if (!thing || thing == this)
        return 0;
    // The thing stays off the map until PutDownThing adds it again. All refusals come earlier, so
    // a failed pick-up changes nothing.
    thing->RemoveFromMapWho();
    CarryingId = tag;
    if (thing->Type == kThingObject)
        thing->StartBeingCarried();
    return 1;
}

void CCreature::PickUpThing(CThing* thing)
{
    if (thing)
        PickUpThing(thing->TagId);
}

int32_t CCreature::PutDownThing()
{
    if (CarryingId == 0)
        return 0;
    CMovingThing* thing = LiveCarriable(CarryingId);
    // The thing died while carried: dropping the stale tag frees the creature to pick up something
    // else.
    if (!thing) {
        CarryingId = 0;
        return 0;
    }
    thing->MoveTo(Position);
    if (thing->Type == kThingObject) {
        CObject* object = static_cast<CObject*>(thing);
        // Masking off the low 12 bits gives the tile's corner and 2048 its middle: x = 10000
        // becomes 8192 + 2048 = 10240. The height is set to 0.
        if (object->TypeId == kObjectTypeCentredWhenPutDown)
            thing->MoveTo(CFixedVector{(Position.x & ~4095) + 2048, (Position.y & ~4095) + 2048, 0});
        thing->StopBeingCarried();
    }
    thing->LastPosition = Position;
    // Added back only once its final position is set, undoing the removal in PickUpThing.
    thing->AddToMapWho(0);
    if (thing->Type == kThingCreature) {
        if (CPlayer* owner = GetOwner())
            owner->FireEventTriggers(59);
    }
    CarryingId = 0;
    return 1;
}

int32_t CCreature::IsCarryingObjectType28() const
{
    // With nothing carried the tag is 0, LiveThing gives null and the answer is 0.
    const CThing* thing = LiveThing(CarryingId);
    return thing && thing->Type == kThingObject &&
                   static_cast<const CObject*>(thing)->TypeId == kObjectTypeCentredWhenPutDown
               ? 1
               : 0;
}

// --- Dragging ---

int32_t CCreature::StartDragging(uint16_t tag)
{
    if (DraggingId != 0)
        return 0;
    CMovingThing* thing = LiveCarriable(tag);
    if (!thing || thing == this)
        return 0;
    // Unlike a carried thing, a dragged one is not taken off the map here.
    DraggingId = tag;
    thing->StartBeingDragged();
    return 1;
}

int32_t CCreature::UpdateDragged()
{
    CMovingThing* thing = LiveCarriable(DraggingId);
    if (!thing) {
        DraggingId = 0;
        return 0;
    }
    // The old position is saved before the move, so LastPosition and Position span this step.
    // StopDragging sets both to the same point instead, leaving no movement between them.
    thing->LastPosition = thing->Position;
    // Half a turn from the creature's own heading: 300 - 1024 = -724, which the mask wraps to
    // 1324.
    const uint16_t angle = uint16_t((Angle - 1024) & 2047);
    thing->Angle = angle;
    thing->LastAngle = angle;
    thing->MoveTo(Position);
    PlaySample(kDragSample);
    return 0;
}

int32_t CCreature::StopDragging()
{
    if (DraggingId == 0)
        return 0;
    CMovingThing* thing = LiveCarriable(DraggingId);
    if (!thing) {
        DraggingId = 0;
        return 0;
    }
    thing->MoveTo(Position);
    thing->LastPosition = Position;
    thing->StopBeingDragged();
    DraggingId = 0;
    return 1;
}

// --- The slap ---

void CCreature::Slap(int32_t angle, uint16_t player)
{
    CWorld* world = World();
    const uint32_t typeFlags = TypeData ? TypeData->TypeFlags : 0;
    // The value is read as a signed 16-bit number and negated wherever it is passed to
    // ChangeHealth.
    const int32_t slapDamage = TypeData ? int16_t(TypeData->SlapDamage) : 0;
    const uint32_t turn = CurrentTurn();
    CPlayer* owner = GetOwner();
    auto slapEffect = [&]() {
        if (world && TypeData && TypeData->SlapEffectId != 0)
            world->CreateEffectAt(TypeData->SlapEffectId, PlayerId, Position, int16_t(Angle), nullptr);
    };

    // The slap ends here with no damage, anger or slap count.
    if (typeFlags & kCreatureTypeOneShotReaper) {
        BeginVanishing();
        return;
    }
    const int32_t state = State.CurrentState;
    if (state == 76 || state == 101 || state == 193)
        return;
    // These two states take a short path: damage, events and getting up, but no room check, push,
    // anger or speed-up.
    if (state == 209 || state == 255) {
        LastSlapTick = int32_t(turn);
        ChangeHealth(-slapDamage, player, 0);
        FireTriggerEvent(5);
        if (owner)
            owner->FireEventTriggers(60);
        slapEffect();
        State.GetUpWhenSlapped(1);
        if (owner)
            ++owner->NumberOfSlaps;
        return;
    }

    if (RoomId != 0 && GetRoom() != nullptr) {
        CRoom* room = GetRoom();
        // Inside a room only the room's owner may slap, whoever owns the creature. Room kind 12
        // takes the damage and nothing else; kinds 10 and 11 replace the usual slapped state with
        // their own.
        if (room->Owner != player)
            return;
        int32_t reaction = kStateSlapped;
        switch (room->TypeId) {
        case 10:
            CancelInstance();
            reaction = kStateDroppedInRoom;
            break;
        case 11:
            CancelInstance();
            reaction = kStatePrisonSlapped;
            break;
        case 12:
            ChangeHealth(-slapDamage, player, 0);
            return;
        default:
            break;
        }
        // A refused state change ends the slap before any damage or anger.
        if (!SetState(reaction))
            return;
    } else {
        // A RoomId that names no live room counts as outside a room.
        if (state == 67 || state == 120 || state == 132 || state == 197)
            return;
        if (!SetState(kStateSlapped))
            return;
    }

    if (State.CurrentState == kStateSleeping) {
        CancelInstance();
        if (TypeData && TypeData->HasAnimation(kAnimationWakeUp))
            StartInstance(kInstanceWakeUp, 0, 0, 0, 0);
        State.ReduceSleepNeeded(TypeData ? TypeData->SleepTurns / 4 : 0);
        if (CThing* lair = LiveThing(LairId); lair && lair->Type == kThingObject)
            static_cast<CObject*>(lair)->RenderInfo.DrawFlags[0] |= 1;
    }

    const int32_t turnsPerSecond = GetTurnsPerSecond();
    // A possessed creature is never pushed, and others only if a full second has passed since the
    // last slap. The test must precede the update of LastSlapTick below, or it would compare the
    // turn with itself.
    if (!(Flags & kCreaturePossessed) && int64_t(turn) >= int64_t(LastSlapTick) + turnsPerSecond) {
        const int64_t force = int64_t(world ? world->GetSlapForce() : 0) * 16;
        const int32_t a = angle & 2047;
        // Sine and cosine are scaled by 65536. A slap force of 64 gives 64 * 16 = 1024, and angle
        // 0 then pushes by (0, -1024).
        ForceVelocity = CFixedVector{int32_t(force * SineOf(a) / 65536), int32_t(-(force * CosineOf(a) / 65536)), 0};
    }

    LastSlapTick = int32_t(turn);
    // A casino winner gains no anger from the slap, even when it has no live room to tell.
    if (CasinoBigWinnerGameTickRemaining != 0) {
        if (CRoom* room = GetRoom())
            room->OnCasinoWinnerSlapped(this);
    } else {
        State.AddAnger(kSlapAngerValue, TypeData ? int16_t(TypeData->SlapAnger) : 0, kSlapAngerReason);
    }

    // The creature turns to face against the push: a slap at angle 0 leaves it at 1024.
    Angle = uint16_t((angle - 1024) & 2047);
    ChangeHealth(-slapDamage, player, 0);

    // While the timer runs, further slaps leave the speed alone, so the 150 percent does not
    // compound. A speed of 100 with a walking speed of 800 gives the larger of 150 and 200, thus
    // 200; the ceiling is 4096 times the turns per second.
    if (SpeedChangeTimer == 0) {
        const int64_t walk = TypeData ? TypeData->MovementSpeeds[0] : 0;
        const int64_t speed = std::min(std::max(int64_t(GetSpeed()) * kSlapSpeedPercent / 100, walk / 4),
                                       int64_t(turnsPerSecond) * 4096);
        SetSpeed(int32_t(speed));
        // At 4 turns a second this is 400 turns; the product fits 16 bits up to 655 turns a
        // second.
        SpeedChangeTimer = uint16_t(kSlapSpeedSeconds * turnsPerSecond);
        ReloadSpeed = 1;
    }

    // Renewed by every slap that gets this far, unlike the speed-up.
    WorkFasterTimer = kWorkFasterTurns;
    slapEffect();
    if (owner)
        ++owner->NumberOfSlaps;
    FireTriggerEvent(5);
    if (owner)
        owner->FireEventTriggers(60);
}
