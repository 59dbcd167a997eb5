// Sleeping: a creature that needs sleep walks to its lair object on a lair
// room, lies down on it and sleeps until it is rested and healthy; without
// a lair it claims a place in a lair room first. A lair object of type 23
// swallows its creature: the lair plays the sleeping and waking.
//
// Positions in world units (4096 a tile); angles in 2048ths of a turn.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/RenderInfo.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "library/SineTable.h"

namespace {

constexpr int32_t kStateIdle = 1;
// The numbers 80 to 84 are also the template arguments of the spJobState handlers below, so a
// constant and its handler must change together.
constexpr int32_t kStateMakeLair = 80;
constexpr int32_t kStateWalkToLair = 81;
constexpr int32_t kStateLieDown = 82;
constexpr int32_t kStateSleeping = 83;
constexpr int32_t kStateWaking = 84;
constexpr int32_t kStateAfterWaking = 87;
constexpr uint8_t kRoomLair = 2;
// Compared with the lair object's TypeId, while kLairStaysSeen below is compared with the creature
// type's LairKind, so the two are not interchangeable.
constexpr uint8_t kLairSwallows = 23;
constexpr uint8_t kLairStaysSeen = 6;
constexpr int32_t kMoveToLair = 0xE0;
constexpr int32_t kMoveToLairTile = 0xE8;
constexpr int32_t kAngerNoLair = 2;
constexpr int32_t kInstanceSleep = 24;
constexpr int32_t kSampleSleep = 206;
constexpr int32_t kMessageRoomsFull = 42;
constexpr int32_t kMessageRoomUnreachable = 43;
constexpr int32_t kMessageDataLair = 2;
constexpr uint8_t kSleepEffectTurns = 48;
// A third of a tile (16.16 sine scale).
constexpr int64_t kThirdTile = 1365;
constexpr uint8_t kVisible = 0x01;   // third draw-flag byte: drawn

// The job data of state 83: turns to the next sleeping effect.
constexpr int32_t kSleepEffectCountdown = StateData::kJobFieldsStart;   // 8-bit

void SetVisible(CRenderInfo& info, bool on)
{
    info.DrawFlags[2] = on ? uint8_t(info.DrawFlags[2] | kVisible) : uint8_t(info.DrawFlags[2] & ~kVisible);
}

bool AnimationEnded(const CRenderInfo& info)
{
    return (info.FlagBits & (kRenderReachedEnd | kRenderWrapped)) != 0;
}

// Height is ignored. Each square is shifted down by 12 so that a full tile gives 4096: a dx of
// 4096 alone fails, a dx of 4095 gives 4094 and passes, and 3000 on both axes gives 2197 twice,
// 4394 together, and fails. The 64-bit differences keep the squares of distant points from
// overflowing.
bool WithinOneTile(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return ((dx * dx) >> 12) + ((dy * dy) >> 12) < 4096;
}

// Gives the live lair, but null while the lair's own player holds it in the hand, so callers treat
// a held lair like a missing one. Without a world the hand test is skipped.
CObject* LairInHandOrNull(CWorld* world, const CCreature& creature)
{
    CObject* lair = LiveLairOf(creature);
    if (!lair)
        return nullptr;
    if (world && world->IsThingInPlayersHand(lair->PlayerId, lair->TagId))
        return nullptr;
    return lair;
}

// A room of type 0 counts as gone even while its tag is still alive.
CRoom* LiveRoomOfTag(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CRoom* room = TagCast<CRoom>(ThingTagTable[tag]);
    return room && room->TypeId != 0 ? room : nullptr;
}

} // namespace

// Answers 1 only when the creature has set off for a lair room; state 80 places the lair on
// arrival.
int32_t CState::TryToMakeLair()
{
    if (!Creature || !Creature->TypeData)
        return 0;
    CCreature& c = *Creature;
    const CreatureTypeData& type = *c.TypeData;
    // A stale lair tag is forgotten first.
    if (c.LairId != 0 && !LiveLairOf(c))
        c.LairId = 0;
    // UtilityNewState is the state a walk will arrive in, so finding state 80 there means the
    // creature is already on its way to claim a place and must not start over.
    if (c.PrisonOwner != 0 || c.IsDying() || type.SleepTurns == 0 || IsNeedBlocked() ||
        UtilityNewState == kStateMakeLair || c.LairId != 0 || type.LairKind == 0)
        return 0;
    CPlayer* owner = c.GetOwner();
    CRoom* room = nullptr;
    if (!owner || !owner->FindLairRoom(c.Position, &room, &c) || !room)
        return 0;
    return CreatureInitMovement(room, kStateMakeLair, kMoveToLairTile) ? 1 : 0;
}

// A creature without a lair looks for a place even when it needs no sleep, because SleepNeeded is
// tested only afterwards. That path answers 0 even when the walk has begun.
int32_t CState::TryJobSleep()
{
    if (!Creature || !Creature->TypeData)
        return 0;
    CCreature& c = *Creature;
    if (c.PrisonOwner != 0 || c.TypeData->SleepTurns == 0)
        return 0;
    if (c.LairId != 0 && !LiveLairOf(c))
        c.LairId = 0;
    if (c.LairId == 0) {
        TryToMakeLair();
        return 0;
    }
    if (SleepNeeded == 0)
        return 0;
    // The tests above leave only a live lair here, so its RoomId can be read without a null check.
    // A lair whose room is gone ends in the same message as a walk that could not start.
    CRoom* room = LiveRoomOfTag(LiveLairOf(c)->RoomId);
    if (room && CreatureInitMovement(room, kStateWalkToLair, kMoveToLair))
        return 1;
    if (World)
        World->MessageQueue.AddMessage(kMessageRoomUnreachable, c.PlayerId, kMessageDataLair, 0, 1);
    return 0;
}

// State 79: put down on a lair room, claim a place here.
template <>
int32_t CState::spJobState<79>()
{
    if (!Creature || !World || !Creature->TypeData)
        return 0;
    CCreature& c = *Creature;
    MapElement* under = World->GetMapElementAtPoint(c.Position);
    if (!under || !under->IsPlayersRoomOfType(kRoomLair, c.PlayerId, 1))
        return 0;
    CRoom* room = under->GetRoom();
    if (!room || c.TypeData->SleepTurns == 0)
        return 0;
    if (c.LairId != 0 && !LiveLairOf(c))
        c.LairId = 0;
    if (room->ContainsCreaturesLair(&c)) {
        SetState(kStateWalkToLair);
        return 1;
    }
    CFixedVector place{};
    if (!room->FindLairPosition(&c, &place)) {
        World->MessageQueue.AddMessage(kMessageRoomsFull, c.PlayerId, kMessageDataLair, 0, 1);
        SetState(kStateIdle);
        return 0;
    }
    // The old lair is destroyed only once a new place is known, so a full room leaves the creature
    // with the lair it had.
    if (CObject* lair = LiveLairOf(c); lair && lair->RoomId != c.RoomId)
        lair->DestroyLair();
    // A random direction spreads the arrival points on a circle about the place. At full cosine,
    // 65536 * 1365 >> 16 gives 1365 units, which from a tile's centre stays short of its edge at
    // 2048.
    const int32_t a = int32_t(Random(2048, &World->GameSeed, "SleepStates", __LINE__));
    const int32_t x = place.x + int32_t((int64_t(CosineOf(a)) * kThirdTile) >> 16);
    const int32_t y = place.y + int32_t((int64_t(SineOf(a)) * kThirdTile) >> 16);
    return InitMovementToPosition(x, y, kStateMakeLair, kMoveToLairTile) ? 1 : 0;
}

// State 80: make the lair on the tile reached.
template <>
int32_t CState::spJobState<80>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (Age == 1)
        c.StopNavigation();
    const int32_t column = c.Position.x >> 12;
    const int32_t row = c.Position.y >> 12;
    // Stays in this state, a turn at a time, until the creature faces the tile's centre: x 10000
    // is column 2, whose centre is 10240.
    if (c.TurnTowards(CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0}) != 0)
        return 1;
    MapElement* under = World->GetMapElementAtPoint(c.Position);
    if (!under || !under->IsPlayersRoomOfType(kRoomLair, c.PlayerId, 0))
        return 0;
    CRoom* room = under->GetRoom();
    if (!room)
        return 0;
    // The tile may have been taken during the walk, so it is tested again on arrival. A healthy
    // creature ends the job here; one below its sleep threshold goes straight to its new lair.
    if (room->IsFreeLairTile(column, row, &c) && room->PlaceLair(&c)) {
        Anger.Clear(kAngerNoLair);
        if (c.IsHealthBelowSleepThreshold()) {
            SetState(kStateWalkToLair);
            return 1;
        }
        return 0;
    }
    CFixedVector place{};
    // Another place in this room is tried first, coming back to this state on arrival, and only
    // then another lair room.
    if (room->FindLairPosition(&c, &place))
        return InitMovementToPosition(place.x, place.y, kStateMakeLair, kMoveToLair) ? 1 : 0;
    return TryToMakeLair();
}

// State 81: walk to the lair object.
template <>
int32_t CState::spJobState<81>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    CObject* lair = LairInHandOrNull(World, c);
    if (!lair)
        return 0;
    if (c.IsInstanceActive())
        c.CancelInstance();
    return InitMovementToPosition(lair->Position.x, lair->Position.y, kStateLieDown, kMoveToLairTile) ? 1 : 0;
}

// State 82: turn to the lair and lie down on it.
template <>
int32_t CState::spJobState<82>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (c.LairId != 0 && !LiveLairOf(c))
        c.LairId = 0;
    CObject* lair = LiveLairOf(c);
    if (!lair)
        return 0;
    if (c.TurnTowards(lair->Position) != 0)
        return 1;
    // A lair that is now a tile or more away sends the creature walking again instead of lying
    // down.
    int32_t next = kStateWalkToLair;
    if (WithinOneTile(c.Position, lair->Position)) {
        // A swallowing lair does not get its creature yet: state 83 moves it in once the lair's
        // animation is far enough on.
        if (lair->TypeId != kLairSwallows)
            c.MoveTo(lair->Position);
        c.Angle = lair->Angle;
        next = kStateSleeping;
    }
    // When the change is refused, it is tried once more by way of the idle state.
    if (!SetState(next)) {
        SetState(kStateIdle);
        SetState(next);
    }
    return 1;
}

// State 83: sleeping.
template <>
int32_t CState::spJobState<83>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    LastSleptTime = int32_t(World->GetGameTurn());
    c.ForceVelocity = CFixedVector{0, 0, 0};
    CObject* lair = LairInHandOrNull(World, c);
    if (!lair)
        return 0;
    if (Age == 1)
        Data.SetU8(kSleepEffectCountdown, kSleepEffectTurns);
    Anger.Clear(kAngerNoLair);

    const CreatureTypeData* type = c.TypeData;
    if (type && type->HasAnimation(12)) {
        // The sleeping instance must wait while a swallowing lair still plays its animation; other
        // lairs let it start at once.
        bool settle = true;
        if (lair->TypeId == kLairSwallows) {
            if (Age == 1 && lair->TypeData && IsAnimationPresent(lair->TypeData->GetAnimation(2)))
                lair->RenderInfo.SetAnimation(lair->TypeData->GetAnimation(2), 0, 0, 1);
            if (lair->RenderInfo.GetCurrentFrame() > 25)
                c.MoveTo(lair->Position);
            if (AnimationEnded(lair->RenderInfo)) {
                SetVisible(c.RenderInfo, true);
                SetVisible(lair->RenderInfo, false);
            } else {
                settle = false;
            }
        } else if (type->LairKind != kLairStaysSeen) {
            SetVisible(lair->RenderInfo, false);
        }
        // Starts the instance and its sample again each time the last one has run out, for as long
        // as the sleep lasts.
        if (settle && !c.IsInstanceActive()) {
            c.StartInstance(kInstanceSleep, 0, 0, 0);
            c.PlaySample(kSampleSleep);
        }
    }

    // Both conditions must hold: a rested but wounded creature sleeps on until its health is full.
    if (SleepNeeded == 0 && c.Health >= c.GetMaxHealth()) {
        if (lair->TypeId == kLairSwallows) {
            SetState(kStateWaking);
            return 1;
        }
        // Undoes the hiding done above, so that the lair is seen again once its creature has left
        // it.
        SetVisible(lair->RenderInfo, true);
        SetVisible(c.RenderInfo, true);
        if (c.IsInstanceActive())
            c.CancelInstance();
        c.MoveTo(lair->Position);
        return 0;
    }

    // The value is tested before the decrement, so 48 runs down to 0 over 49 turns: the first
    // effect comes at Age 49 and the next at 98. At 0 the stored byte wraps to 255, but the reset
    // below overwrites it in the same turn.
    const uint8_t countdown = Data.U8(kSleepEffectCountdown);
    Data.SetU8(kSleepEffectCountdown, uint8_t(countdown - 1));
    if (countdown == 0) {
        const RoomDefinition* lairType = World->GetRoomType(kRoomLair);
        // The lair type's first room effect is its sleeping effect.
        const int32_t effect = lairType ? lairType->EffectIds[0] : 0;
        if (effect != 0)
            World->CreateEffectAt(effect, c.PlayerId, c.Position, c.Angle, nullptr);
        Data.SetU8(kSleepEffectCountdown, kSleepEffectTurns);
    }
    return 1;
}

// State 84: waking from a lair that swallowed the creature.
template <>
int32_t CState::spJobState<84>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    // Unlike state 83, this does not ask whether the lair is in the hand, so picking it up does
    // not end the waking.
    CObject* lair = LiveLairOf(c);
    if (!lair) {
        // The lair went while the creature was inside it: out it comes
        // rather than stay hidden in this state for ever.
        SetVisible(c.RenderInfo, true);
        return 0;
    }
    const AnimationRecord* wake = lair->TypeData ? lair->TypeData->GetAnimation(2) : nullptr;
    // The first turn hides the creature behind the lair's animation and returns, leaving the end
    // test to later turns. Each way out of this state must show the creature again.
    if (Age == 1) {
        if (IsAnimationPresent(wake))
            lair->RenderInfo.SetAnimation(wake, 0, 0, 1);
        SetVisible(lair->RenderInfo, true);
        SetVisible(c.RenderInfo, false);
        return 1;
    }
    // With the animation over, the lair returns to its main animation and the creature is shown on
    // it, out of its sleeping instance, before state 87 takes over.
    if (AnimationEnded(lair->RenderInfo)) {
        SetVisible(c.RenderInfo, true);
        if (lair->TypeData && IsAnimationPresent(lair->TypeData->GetMainAnimation()))
            lair->RenderInfo.SetAnimation(lair->TypeData->GetMainAnimation(), 0, 0, 1);
        if (c.IsInstanceActive())
            c.CancelInstance();
        if (c.TypeData && c.TypeData->HasAnimation(1))
            c.RenderInfo.SetAnimation(&c.TypeData->GetAnimation(1), 4096, 1, 0);
        c.MoveTo(lair->Position);
        SetState(kStateAfterWaking);
    }
    return 1;
}
