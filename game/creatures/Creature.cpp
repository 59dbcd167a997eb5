/*
 * Answers questions about a creature's condition (health, flight, imprisonment, call to arms) and
 * holds its small setters and the slots that remove it or relink it after a load. The answers are
 * worked out on each call from the state machine, the flag words and TypeData, with 0 or a neutral
 * scale standing in when there is no type. SetMovementMode sets speeds through SetSpeed, which
 * keeps the creature and its pilot in step. Remove and IsCreatureRemovalQuiet share a file-level
 * counter that marks a removal in progress.
 */
#include "game/creatures/Creature.h"

#include <algorithm>

#include "game/bridge/Fixed.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/Log.h"

// --- Small accessors ---

int32_t CCreature::GetReach() const
{
    return TypeData ? TypeData->GetReach() : 0;
}

int32_t CCreature::IsInLairState() const
{
    return State.CurrentState == 83 ? 1 : 0;   // asleep in the lair
}

int32_t CCreature::GetMaxHealth() const
{
    return TypeData ? GetLevelScaled(TypeData->MaxHealth, kLevelTableMaxHealth, Level) : 0;
}

int32_t CCreature::IsAtFullHealth() const
{
    // The test is exact equality, so health above the maximum also answers 0.
    return Health == GetMaxHealth() ? 1 : 0;
}

int32_t CCreature::GetMinimumHealth() const
{
    // Multiplies before dividing, rounding down: a maximum of 1000 gives 100000 / 600 = 166. The
    // unsigned product holds for maximums up to 42949672.
    return int32_t(uint32_t(GetMaxHealth()) * 100u / 600u);
}

int32_t CCreature::IsBelowMinimumHealth() const
{
    return Health < GetMinimumHealth() ? 1 : 0;
}

int32_t CCreature::GetWidth()
{
    return TypeData ? TypeData->Width : 0;
}

int32_t CCreature::GetHeight()
{
    return TypeData ? GetLevelScaled(TypeData->Height, kLevelTableHeight, Level) : 0;
}

int32_t CCreature::IsFlying()
{
    const uint32_t typeFlags = TypeData ? TypeData->TypeFlags : 0;
    // Workers are settled here, before animation, form or state is looked at.
    if (typeFlags & kCreatureTypeWorker)
        return (Flags & kCreatureHeldByPossessed) ? 1 : 0;
    // These animations ground any non-worker, even one in bat form or of a flying type, because
    // they are tested before both.
    switch (RenderInfo.AnimationId) {
    case 12:
    case 17:
    case 19:
    case 25:
    case 30:
        return 0;
    default:
        break;
    }
    // For such a type the bat form alone decides; its flying type flag and the two states below
    // are not consulted.
    if (TypeData && TypeData->GetAbilityKind(0) == 3)
        return (Flags & kCreatureVampireIsBat) ? 1 : 0;
    if (State.CurrentState == 217 || State.CurrentState == 218)
        return 0;
    return (typeFlags & kCreatureTypeFlies) ? 1 : 0;
}

void CCreature::SetSpeed(int32_t value)
{
    // The clamp must come before the narrowing to 16 bits: 65536 would otherwise be stored as 0
    // instead of 4095. The pilot's limit is then taken from the stored speed, so it is at most
    // 4095 x 16 = 65520, just under one tile a turn.
    Speed = uint16_t(std::clamp(value, 0, 4095));
    // The pilot steers in 16.16 tiles a turn: world units x 16.
    Pilot.max_speed = GetSpeed() * 16;
}

int32_t CCreature::WillDieInstantly() const
{
    return TypeId == 21 || TypeId == 28 || TypeId == 29 || (Flags2 & kCreatureDieInstantly) ? 1 : 0;
}

int32_t CCreature::IsKnockedDown() const
{
    const int32_t s = State.CurrentState;
    return s == 209 || (s >= 255 && s <= 257) ? 1 : 0;
}

int32_t CCreature::IsImprisoned() const
{
    const int32_t state = State.CurrentState;
    if (CState::GetGroup(state) == kStateGroupImprisoned || state == 126)
        return 1;
    // A prisoner pacing its cell walks from one prison state to the next;
    // on the way it is still a prisoner (else it could start a fight and
    // walk out).
    constexpr int32_t kStateWalk = 6;
    // A walk towards a prison state counts only once PrisonOwner is set; without an owner the
    // creature is still free.
    return state == kStateWalk && PrisonOwner != 0 &&
                   CState::GetGroup(State.UtilityNewState) == kStateGroupImprisoned
               ? 1
               : 0;
}

int32_t CCreature::IsBeingTortured() const
{
    return State.CurrentState == 136 || CState::GetGroup(State.CurrentState) == kStateGroupTortured ? 1 : 0;
}

int32_t CCreature::IsInCallToArms() const
{
    const CPlayer* owner = GetOwner();
    if ((owner && (owner->PlayerFlags & (1u << 2))) || (Flags & kCreatureCallToArmsOn))
        return 1;
    // During a utility state such as a walk, the state to come is tested instead, so a creature
    // walking towards state 191 already counts.
    const int32_t state = CState::GetGroup(State.CurrentState) == kStateGroupUtility ? State.UtilityNewState
                                                                                     : State.CurrentState;
    return state >= 190 && state <= 192 ? 1 : 0;
}

CRoom* CCreature::GetRoom() const
{
    // RoomId can outlast its room, so the tag is tested alive before the table entry is used.
    return RoomId != 0 && IsTagAlive(RoomId) ? TagCast<CRoom>(ThingTagTable[RoomId]) : nullptr;
}

// --- Movement mode and scale ---

void CCreature::SetMovementMode(int32_t mode, int32_t speed)
{
    MovementMode = mode;
    if (speed == 0) {
        // The range test guards the index into MovementSpeeds. Any other mode is still stored, but
        // the old speed stays.
        if (mode >= 0 && mode <= 2 && TypeData)
            SetSpeed(TypeData->MovementSpeeds[mode]);
    } else {
        SetSpeed(speed);
    }
    ReloadSpeed = 1;
}

void CCreature::SetScale(int32_t scale)
{
    Scale = scale;
    // Without a type the size is 4096 (1.0), so the scale passes through unchanged. With one the
    // two multiply: 2048 (half) on a size of 6144 (1.5) draws at 3072 (0.75).
    const int32_t size = TypeData ? GetLevelScaled(TypeData->Scale, kLevelTableScale, Level) : 4096;
    RenderInfo.Scale = RenderInfo.SecondScale = CFixed::Multiply(scale, size);
    RenderInfo.ScaleStep = RenderInfo.SecondScaleStep = 0;
}

// --- Flag setters ---

void CCreature::SetFlagsBit(int32_t bit, int32_t flag)
{
    // FlagsByte has eight bits; a negative shift would be undefined and a higher bit would be lost
    // in the cast.
    if (bit < 0 || bit > 7)
        return;
    if (flag)
        FlagsByte = uint8_t(FlagsByte | (1u << bit));
    else
        FlagsByte = uint8_t(FlagsByte & ~(1u << bit));
}

void CCreature::SetDestroysRooms(int32_t flag)
{
    Flags2 = flag ? (Flags2 | kCreatureDestroysRooms) : (Flags2 & ~kCreatureDestroysRooms);
}

void CCreature::SetIsTool(int32_t flag)
{
    Flags2 = flag ? (Flags2 | kCreatureIsTool) : (Flags2 & ~kCreatureIsTool);
}

void CCreature::SetDieInstantly(int32_t flag)
{
    Flags2 &= ~kCreatureDieInstantly;
    // Unlike the setters above, only bit 0 counts: an argument of 2 leaves the flag cleared, 3
    // sets it.
    if (flag & 1)
        Flags2 |= kCreatureDieInstantly;
}

void CCreature::SetGoodJob(int32_t job, uint16_t attackPlayer, int32_t data)
{
    GoodJob = job;
    GoodAttackPlayerId = attackPlayer;
    GoodJobData = data;
}

// --- Slots ---

uint16_t CCreature::Destroy()
{
    ThingManager* manager = GetThingManager();
    return manager ? manager->DestroyCreature(TagId) : 0;
}

namespace {

// Nonzero while CCreature::Remove runs: the manager is removing every
// thing, and a release only unlinks.
int32_t g_quietRemovals = 0;

} // namespace

bool IsCreatureRemovalQuiet()
{
    return g_quietRemovals != 0;
}

int32_t CCreature::Remove()
{
    State.OnRemove();
    // Cleared before Destroy, so that the release finds no request for a dead body.
    Flags &= ~kCreatureDeadBodyOnDestroy;
    // A counter rather than a flag, so that a nested removal would not end the quiet period of the
    // outer one.
    ++g_quietRemovals;
    Destroy();
    --g_quietRemovals;
    return 1;
}

int32_t CCreature::RestoreLinks()
{
    // A creature in a hand is off the map.
    State.RestoreLinks();
    RestoreRoomLink(this);
    if (Flags & kCreatureInHand)
        RemoveFromMapWho();
    // A saved game keeps no record address: the render info gets back the
    // record of the animation id it saved, so that its frames go on; in the
    // bat or chicken form that is the form's look, which plays as id 1.
    if (TypeData && RenderInfo.AnimationId != 0) {
        // Only id 1 can stand for a form's look. Any other id, or id 1 outside both forms, takes
        // the type's own record.
        const AnimationRecord* form = RenderInfo.AnimationId == 1 ? GetFormAnimation() : nullptr;
        RenderInfo.RestoreAnimation(form ? form : &TypeData->GetAnimation(RenderInfo.AnimationId));
    }
    return 1;
}

// --- Operations of the later issues ---

int32_t CCreature::PlanPathTo(const CFixedVector& target, int32_t movementFlags)
{
    return Pilot.PlanPathTo(this, target, movementFlags);
}

void CCreature::TakeObjectGift(int32_t, int32_t, const CFixedVector&) {}

const ::Pilot* CCreature::GetAvoidCreaturePilot() const
{
    const uint16_t tag = Fight.AvoidCreature;
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    const CThing* thing = TagCast<const CThing>(ThingTagTable[tag]);
    // The kind must be checked before the static_cast below. The pointer returned lies inside the
    // other creature, so it should be fetched anew rather than kept.
    if (thing == nullptr || thing->Type != kThingCreature)
        return nullptr;
    return &static_cast<const CCreature*>(thing)->Pilot;
}

int32_t CCreature::GetAvoidRange() const
{
    // State 8 is tested first, so it gives 1 even when there is no creature to avoid.
    if (State.CurrentState == 8)
        return 1;
    if (GetAvoidCreaturePilot() == nullptr)
        return 0;
    // This cast relies on the non-null pilot above, which has just shown that the tag names a live
    // creature.
    const CCreature* avoided = static_cast<const CCreature*>(ThingTagTable[Fight.AvoidCreature]);
    return avoided->TypeData ? avoided->TypeData->SightDistance : 0;
}
