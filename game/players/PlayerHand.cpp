// The player's reach into the world: the hand (a stack of up to 64 thing
// tags, picked up in order and dropped from the top), possession of one
// creature, and the call to arms with its rallying object.
//
// Positions in world units (4096 a tile); angles in 2048ths of a turn; game
// turns.
#include <algorithm>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/nav/CreatureNavigation.h"
#include "game/players/Player.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/UmbrexSpellType.h"
#include "game/world/World.h"
#include "library/Log.h"
#include "sound/SoundSystem.h"

namespace {

constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateTakenIntoHand = 75;
constexpr int32_t kStateDropped = 76;
constexpr int32_t kStateHeld = 78;
constexpr int32_t kStateCalledToArms = 190;
constexpr int32_t kStateTortureReleased = 135;
constexpr int32_t kStateLeaving = 193;
constexpr uint8_t kGroupImprisoned = 22;
constexpr uint8_t kGroupTortured = 26;
constexpr uint8_t kRoomLair = 2;
constexpr uint8_t kRoomHatchery = 4;
constexpr uint8_t kFoodObject = 9;
constexpr uint8_t kObjectType10 = 10;
constexpr uint8_t kSpellCallToArms = 3;
constexpr int32_t kEffectGoldToNeutral = 32;
constexpr int32_t kSamplePickUp = 195;
constexpr int32_t kSampleDrop = 196;
constexpr int32_t kObjectStateCallToArmsGoes = 20;
constexpr int32_t kPlayerEventTakenIntoHand = 58;
constexpr int32_t kCreatureEventTakenIntoHand = 65;
constexpr uint32_t kCreatureFlagBit15 = 1u << 15;
constexpr uint32_t kObjectTypeFacesNorthA = 0x10;
constexpr uint32_t kObjectTypeFacesNorthB = 0x20;

// The tag table also holds rooms and players, so a live tag is not enough: the slot must cast to a
// thing and its Type must lie within the known kinds. Zero, dead and foreign tags all give null,
// and the two helpers below can then downcast on Type alone.
CThing* LiveThing(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
    return thing && thing->Type >= 0 && thing->Type < kThingKindCount ? thing : nullptr;
}

CCreature* LiveCreature(uint16_t tag)
{
    CThing* thing = LiveThing(tag);
    return thing && thing->Type == kThingCreature ? static_cast<CCreature*>(thing) : nullptr;
}

CObject* LiveObject(uint16_t tag)
{
    CThing* thing = LiveThing(tag);
    return thing && thing->Type == kThingObject ? static_cast<CObject*>(thing) : nullptr;
}

// A creature without type data reads as having no flags, so the call to arms treats it as an
// ordinary creature, not as a worker.
uint32_t TypeFlagsOf(const CCreature& creature)
{
    return creature.TypeData ? creature.TypeData->TypeFlags : 0;
}

uint32_t Turn()
{
    const CWorld* world = GetCurrentWorld();
    return world ? world->GetGameTurn() : 0;
}

// The player's creatures, collected first: calling or releasing one changes
// its state, which may change the lists being walked.
std::vector<uint16_t> CreatureTags(const CPlayer& player)
{
    std::vector<uint16_t> tags;
    WalkTagList<CThing>(player.ThingsOwnedList[kThingCreature], &CThing::PlayerNode,
                        [&](CThing* thing) { tags.push_back(thing->TagId); });
    return tags;
}

// The handle goes in and comes back replaced by the one the sound system returns. Without a sound
// system it keeps its old value.
void PlayAt(uint32_t& handle, uint32_t bank, int32_t sample, const CFixedVector& at)
{
    if (CSoundSystemInterface* sound = GetSoundSystem()) {
        const int32_t point[3] = {at.x, at.y, at.z};
        handle = sound->PlaySoundAt(handle, bank, sample, point);
    }
}

// The player's own maximum may be larger than the array, so the smaller of the two counts: a
// maximum of 100 still gives 64.
int32_t HandLimit(const CPlayer& player)
{
    return std::min<int32_t>(player.MaxNumberOfThingsInHand, kPlayerHandSize);
}

} // namespace

// ---------------------------------------------------------------------------
// The hand.

int32_t CPlayer::TakeCreatureInHand(CCreature* creature)
{
    // Commands 57 and 58 name any creature; only one this player may pick
    // up is taken, so a creature is never in two hands.
    if (!creature || !IsTagAlive(creature->TagId) || creature->Type != kThingCreature ||
        !creature->CanBePickedUpBy(TagId))
        return 0;
    // A creature already in this state skips the change. If the state is refused, the creature is
    // put to idle and asked once more; a second refusal gives up, and the creature may then be
    // left idle.
    if (creature->State.GetActivityIndexWithMood() != kStateTakenIntoHand) {
        if (!creature->SetState(kStateTakenIntoHand)) {
            creature->SetState(kStateIdle);
            if (!creature->SetState(kStateTakenIntoHand))
                return 0;
        }
    }
    if (creature->IsInstanceActive())
        creature->CancelInstance();
    if (creature->TypeData)
        creature->RenderInfo.SetAnimation(&creature->TypeData->GetAnimation(1), 4096, 1, 1);
    creature->StopAttacking();
    creature->ClearDying();
    creature->ForceVelocity.y = 0;
    creature->ForceVelocity.z = 0;
    // The tick is written again when the creature enters the hand and when it is dropped, so it
    // holds the turn of the latest of these steps.
    creature->PickupTick = int32_t(Turn());
    FireEventTriggers(kPlayerEventTakenIntoHand, 0, 0);
    creature->FireTriggerEvent(kCreatureEventTakenIntoHand);
    creature->PlaySample(kSamplePickUp);
    // Success does not fill a hand slot yet. StartPickUpCreature calls this when the pick-up
    // begins, and the tag is stacked by AddThingToHand when that instance ends.
    return 1;
}

int32_t CPlayer::AddThingToHand(int32_t, uint16_t tag)
{
    CThing* thing = LiveThing(tag);
    // A tag already held is refused, so one thing cannot take two slots and be dropped twice. All
    // these tests come before any change to the thing.
    if (!thing || IsThingInHand(tag) || NumberOfThingsInHand >= HandLimit(*this) || thing->IsDead())
        return 0;
    if (thing->Type == kThingObject) {
        CObject* object = static_cast<CObject*>(thing);
        const uint32_t flags = object->TypeFlags();
        if (flags & (kObjectTypeFacesNorthA | kObjectTypeFacesNorthB))
            object->Angle = 0;
        if (object->TypeId == objecttype::kGold + 1 || object->TypeId == objecttype::kGold + 2) {
            // A pile in the hand is one gold object holding the same gold.
            const int32_t gold = object->GoldHeld;
            object->ChangeType(objecttype::kGold);
            object->AddGoldHeld(gold);
        }
        if (object->TypeId == kFoodObject || object->TypeId == kObjectType10)
            object->Angle = 0;
    } else if (thing->Type == kThingCreature) {
        CCreature* creature = static_cast<CCreature*>(thing);
        // Another player's sneaking creature is not picked up. The attempt runs a detection check
        // on its tile instead; shifting by 12 divides by 4096, so x = 10240 gives column 2.
        if (creature->SneakingAs != 0 && creature->PlayerId != TagId) {
            creature->CheckSneakDetection(creature->Position.x >> 12, creature->Position.y >> 12);
            return 0;
        }
        const int32_t state = creature->State.CurrentState;
        // SetState stands last in the chain, so it runs when the other tests have passed. If it
        // refuses, the in-hand flag and the map lists are still untouched.
        if (creature->IsDying() || state == 51 || state == 52 || !creature->SetState(kStateHeld))
            return 0;
        creature->Flags |= kCreatureInHand;
        creature->PickupTick = int32_t(Turn());
        creature->RemoveFromMapWho();
        creature->Flags &= ~kCreatureFlagBit15;
        creature->StopAttackingSpecificCreature();
        creature->ForceVelocity = CFixedVector{};
    }
    // The count is also the index of the next free slot: with 3 things held the tag goes into slot
    // 3 and the count becomes 4. The limit test above keeps the index inside the array.
    ThingInHand[NumberOfThingsInHand++] = tag;
    thing->RemoveFromMapWho();
    return 1;
}

// Returns 0 with the hand unchanged when it is empty or the point is refused, and 1 once the top
// entry has left the hand, even if that entry named nothing alive.
int32_t CPlayer::DropThingFromHand(const CFixedVector& position, int32_t angle)
{
    CWorld* world = GetCurrentWorld();
    const int32_t held = std::min<int32_t>(NumberOfThingsInHand, kPlayerHandSize);
    if (held <= 0)
        return 0;
    // A drop point comes from a command: one off the map is refused.
    if (!world || !world->IsPointOnMap(position))
        return 0;
    const uint16_t tag = ThingInHand[held - 1];
    // The slot and the count are updated before the thing is touched, so code run by the calls
    // below already sees a hand without it.
    ThingInHand[held - 1] = 0;
    NumberOfThingsInHand = uint8_t(held - 1);
    CThing* thing = LiveThing(tag);
    if (!thing)
        return 1;   // a stale entry is only discarded
    // The thing left the map's lists when it entered the hand. It is moved first and listed
    // afterwards, so that it is entered at the drop point and not where it was picked up.
    thing->MoveTo(position);
    thing->AddToMapWho(0);
    const MapElement* tile = world->GetMapElementAtPoint(position);
    if (thing->Type == kThingCreature) {
        CCreature* creature = static_cast<CCreature*>(thing);
        // A creature put down in a lair goes over to the lair's owner, unless that is its present
        // owner or the dropping player. Player 3 dropping his own creature in player 4's lair
        // gives it to 4; dropping player 5's creature in his own lair changes nothing.
        if (tile && tile->IsRoomOfType(kRoomLair)) {
            const uint16_t tileOwner = tile->GetOwnerTag();
            if (tileOwner != creature->PlayerId && tileOwner != TagId)
                creature->SetOwner(tileOwner);
        }
        creature->Flags &= ~kCreatureInHand;
        creature->PickupTick = int32_t(Turn());
        creature->SetState(kStateDropped);
        creature->Pilot.Stop(creature);
        creature->PlaySample(kSampleDrop);
        creature->RevealMapAround();
    } else if (thing->Type == kThingObject) {
        CObject* object = static_cast<CObject*>(thing);
        if (object->TypeId == kFoodObject && tile && tile->IsRoomOfType(kRoomHatchery) &&
            tile->GetOwnerTag() != object->PlayerId)
            object->SetOwner(tile->GetOwnerTag());
        object->SetState(1);
        // Data3 packs two values that StartDrop also unpacks: the tag under the hand in the low 16
        // bits and the angle in the 11 bits above. For example 0x02000005 is tag 5 with angle 512,
        // a quarter turn.
        const uint16_t under = uint16_t(Instance.Data3 & 0xFFFF);
        const bool gold = object->TypeId >= objecttype::kGold && object->TypeId <= objecttype::kGold + 2;
        // Gold is marked for the creature under the hand if its pay at its level is not zero, and
        // food if its hunger value is not zero. Gold dropped on an unpaid creature gets no
        // receiver but keeps its owner; gold dropped with no creature under it becomes neutral.
        if (CCreature* target = LiveCreature(under)) {
            const CreatureTypeData* type = target->TypeData;
            if (gold && type && GetLevelScaled(type->Pay, kLevelTablePay, target->Level) != 0)
                object->WhoGetsThisFromADrop = target->TagId;
            if (object->TypeId == kFoodObject && type &&
                GetLevelScaled(type->HungerValue, kLevelTableHungerValue, target->Level) != 0)
                object->WhoGetsThisFromADrop = target->TagId;
        } else if (gold) {
            world->CreateEffectAt(kEffectGoldToNeutral, TagId, position, 0, nullptr);
            object->SetOwner(NeutralPlayerId);
        }
        if (object->TypeData)
            PlayAt(object->SoundHandle, object->TypeData->SoundBank, kSampleDrop, object->Position);
    }
    if (CMovingThing* moving = TagCast<CMovingThing>(thing)) {
        // Both angles are set, so that the last one does not still hold the heading from before
        // the pick-up.
        moving->Angle = uint16_t(angle);
        moving->LastAngle = uint16_t(angle);
    }
    return 1;
}

void CPlayer::DestroyThingsInHand()
{
    // The hand is emptied first: killing a thing may run code that reads
    // the hand.
    std::vector<uint16_t> tags;
    const int32_t held = std::min<int32_t>(NumberOfThingsInHand, kPlayerHandSize);
    // Each pass starts with the count at i + 1, which makes slot i the top that DropThingFromHand
    // pops. With three entries and the middle one stale, the count goes 3, 2, then 1 by the else
    // branch, then 0.
    for (int32_t i = held - 1; i >= 0; --i) {
        CThing* thing = LiveThing(ThingInHand[i]);
        if (thing && DropThingFromHand(thing->Position, 0))
            tags.push_back(thing->TagId);
        else
            NumberOfThingsInHand = uint8_t(i);
    }
    NumberOfThingsInHand = 0;
    for (uint16_t tag : tags) {
        // The tag is looked up again because killing an earlier thing may have ended this one too.
        CThing* thing = LiveThing(tag);
        if (!thing)
            continue;
        if (thing->Type == kThingCreature)
            static_cast<CCreature*>(thing)->Flags &= ~kCreatureDeadBodyOnDestroy;
        thing->Kill();
    }
}

int32_t CPlayer::CheckSavedHandTags() const
{
    const int32_t held = std::min<int32_t>(NumberOfThingsInHand, kPlayerHandSize);
    for (int32_t i = 0; i < held; ++i) {
        const uint16_t tag = ThingInHand[i];
        // Empty and dead tags pass, since DropThingFromHand discards a stale entry. What fails the
        // check is a live tag of the wrong kind.
        if (tag == 0 || !IsTagAlive(tag))
            continue;
        CThing* thing = LiveThing(tag);
        if (!thing || (thing->Type != kThingCreature && thing->Type != kThingObject)) {
            LogMessage("Saved game: player %d holds tag %d, which is neither a creature nor an object\n", TagId, tag);
            return 0;
        }
    }
    if (CallToArmsTag != 0 && IsTagAlive(CallToArmsTag) && !LiveObject(CallToArmsTag)) {
        LogMessage("Saved game: player %d's call to arms names tag %d, which is no object\n", TagId, CallToArmsTag);
        return 0;
    }
    return 1;
}

int32_t CPlayer::IsThingInHand(uint16_t tag) const
{
    // The search stops at the count, so the zeros left in emptied slots above the top do not match
    // a tag of 0.
    const int32_t held = std::min<int32_t>(NumberOfThingsInHand, kPlayerHandSize);
    for (int32_t i = 0; i < held; ++i)
        if (ThingInHand[i] == tag)
            return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Possession.

void CPlayer::SetCreaturePossessed(int32_t tag, int32_t)
{
    // The creature possessed until now is released first, whatever the new tag names. Passing 0
    // therefore ends possession without starting another.
    if (CCreature* old = LiveCreature(CreaturePossessed)) {
        old->ClearPossessionModes();
        old->PutDownThing();
        old->StopDragging();
        const CWorld* world = GetCurrentWorld();
        if (world && world->LocalPlayerId == TagId)
            old->RenderInfo.DrawFlags[0] |= 1;
    }
    // The gold is noted as possession starts. If the tag names no live creature, the earlier
    // amount stays.
    if (CCreature* creature = LiveCreature(uint16_t(tag)))
        PossessedCreatureInitialGold = creature->GoldHeld;
    CreaturePossessed = uint16_t(tag);
}

void CPlayer::FlagCreaturesInSight(CCreature* creature)
{
    const bool possessed = creature && (creature->Flags & kCreaturePossessed);
    const CWorld* world = GetCurrentWorld();
    // The list is walked directly, without collecting tags first, because the loop changes flag
    // bits and no states. With a null or unpossessed creature, the flag is cleared on all the
    // others.
    WalkTagList<CThing>(ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        CCreature* other = static_cast<CCreature*>(thing);
        if (other == creature)
            return;
        const bool seen = possessed && world && world->Map.IsLineClear(creature->Position, other->Position, 0, 0);
        if (seen)
            other->Flags2 |= kCreatureInfluencedByPossessed;
        else
            other->Flags2 &= ~kCreatureInfluencedByPossessed;
    });
}

// ---------------------------------------------------------------------------
// The call to arms.

void CPlayer::GetCallToArmsTile(int32_t* column, int32_t* row) const
{
    *column = CallToArmsPosition[0];
    *row = CallToArmsPosition[1];
}

int32_t CPlayer::IsCallToArmsActive() const
{
    const CObject* object = LiveObject(CallToArmsTag);
    return IsCallToArmsOn() && object && !(object->ObjectFlagWord & kObjectInHand) ? 1 : 0;
}

int32_t CPlayer::IsCallToArmsPulsing() const
{
    const CObject* object = LiveObject(CallToArmsTag);
    // IsCallToArmsActive is tested first because it also proves that the object is not null.
    return IsCallToArmsActive() && (object->GetState() == 13 || object->GetState() == 14) ? 1 : 0;
}

void CPlayer::StartCallToArmsCharge()
{
    // The first charge waits as many seconds as the spell's cost buys of
    // its upkeep; a type without an upkeep waits nothing.
    const CWorld* world = GetCurrentWorld();
    const UmbrexSpellType* spell = world ? const_cast<CWorld*>(world)->GetUmbrexSpellType(kSpellCallToArms) : nullptr;
    int64_t seconds = 0;
    // The test keeps a zero upkeep out of the division, which drops the remainder. A cost of 1000
    // with an upkeep of 300 gives 3 seconds; at 4 turns a second, a call on turn 100 sets the tick
    // to 112.
    if (spell && int32_t(spell->Upkeep) > 0)
        seconds = int64_t(spell->ManaCost) / spell->Upkeep;
    CallToArmsManaTick = int32_t(int64_t(Turn()) + seconds * GetTurnsPerSecond());
}

void CPlayer::SetCallToArms(int32_t column, int32_t row, uint16_t tag)
{
    // Passing the same tag again re-aims the call and keeps its object. For a different tag, an
    // old object held in the hand wins: the new one is killed and the call stays as it was.
    if (IsCallToArmsOn() && tag != CallToArmsTag) {
        if (IsThingInHand(CallToArmsTag)) {
            if (CObject* fresh = LiveObject(tag))
                fresh->Kill();
            return;
        }
        if (CObject* old = LiveObject(CallToArmsTag))
            old->SetState(kObjectStateCallToArmsGoes);
        PlayerFlags &= ~kFlagCallToArmsOn;
    }
    PlayerFlags |= kFlagCallToArmsOn;
    CallToArmsPosition[0] = uint16_t(column);
    CallToArmsPosition[1] = uint16_t(row);
    CallToArmsTag = tag;
    // Zero means no charge has been set, as EndCallToArms leaves it. Moving a running call keeps
    // its tick, so the first wait does not begin again.
    if (CallToArmsManaTick == 0)
        StartCallToArmsCharge();

    // Half a tile is added to reach the middle: column 10 gives 10 * 4096 + 2048 = 43008.
    const CFixedVector centre{column * 4096 + 2048, row * 4096 + 2048, 0};
    for (uint16_t each : CreatureTags(*this)) {
        // Calling one creature may affect those after it, so each tag is resolved again and its
        // owner checked.
        CCreature* creature = LiveCreature(each);
        if (!creature || creature->PlayerId != TagId)
            continue;
        const uint32_t typeFlags = TypeFlagsOf(*creature);
        if (typeFlags & kCreatureTypeWorker)
            continue;
        if ((typeFlags & kCreatureTypeOneShotReaper) && creature->ReaperTimer != 0)
            continue;
        // The voluntary bit overrides the bars of leaving, prison and torture below. Such a
        // creature is first put into the released state, and keeps it if no route to the rallying
        // point is found.
        const bool voluntary = (creature->Flags2 & kCreatureTortureVoluntary) != 0;
        const int32_t state = creature->State.CurrentState;
        const uint8_t group = CState::GetGroup(state);
        if ((state == kStateLeaving || group == kGroupImprisoned || group == kGroupTortured ||
             creature->PrisonOwner != 0) &&
            !voluntary)
            continue;
        if (creature->Flags & kCreatureCallToArmsOn)
            continue;
        if (voluntary && creature->SetState(kStateTortureReleased))
            creature->ForceVelocity = CFixedVector{};
        // The flag is set when there is a route and the state was accepted, so a creature left out
        // here is tried again at the next call.
        if (IsCreatureRouteAvailable(creature, centre, 0) && creature->SetState(kStateCalledToArms))
            creature->Flags |= kCreatureCallToArmsOn;
    }
}

void CPlayer::EndCallToArms()
{
    CallToArmsManaTick = 0;
    PlayerFlags &= ~kFlagCallToArmsOn;
    for (uint16_t each : CreatureTags(*this)) {
        CCreature* creature = LiveCreature(each);
        if (!creature || creature->PlayerId != TagId || (TypeFlagsOf(*creature) & kCreatureTypeWorker))
            continue;
        // Either sign of an answered call is enough, the flag or the creature's own report.
        // Creatures that did not answer keep what they are doing.
        if (!(creature->Flags & kCreatureCallToArmsOn) && !creature->IsInCallToArms())
            continue;
        if (creature->PrisonOwner != 0 || creature->State.CurrentState == kStateLeaving)
            continue;
        if (creature->SetState(kStateIdle))
            creature->Flags &= ~kCreatureCallToArmsOn;
    }
}

// ---------------------------------------------------------------------------
// Small operations.

int32_t CPlayer::AddFreeRangeChicken(CObject* object)
{
    // The mark on the object guards the count, so adding the same chicken twice counts it once.
    if (!object || object->GetChickenFreeRange())
        return 0;
    object->SetChickenFreeRange(1);
    FreeRangeChickenCount = uint8_t(FreeRangeChickenCount + 1);
    return 1;
}

int32_t CPlayer::ReleaseFreeRangeChicken(CObject* object)
{
    if (!object || !object->GetChickenFreeRange())
        return 0;
    object->SetChickenFreeRange(0);
    // The mark is already cleared here, but a count of zero must not go down: the 8-bit value
    // would wrap to 255.
    if (FreeRangeChickenCount == 0)
        return 0;
    --FreeRangeChickenCount;
    return 1;
}

void CPlayer::SetKilledByPlayer(uint16_t player, uint32_t turn)
{
    KilledByPlayerId = player;
    GameTickDied = int32_t(turn);
}

void CPlayer::FireEventTriggers(int32_t eventType)
{
    FireEventTriggers(eventType, 0, 0);
}
