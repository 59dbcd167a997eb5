// The other instances' handlers: waits, jumps, turning, delayed effects,
// the hand's sound, the workshop and torture devices, prayer, the
// knock-down and the per-type effects some creature types spread over
// their player's creatures.
//
// Data1..Data3 of the instance record come from saved games: a handler acts
// only on a live thing of the kind it expects (tags outside 1..65535 name
// nothing) and otherwise ends, or keeps waiting, without effect.
//
// Units: game turns for times, world units for points, hit points for
// health. Samples and effects are presentation; the Random draws among
// them are kept so that every machine draws alike.
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/FightSupport.h"
#include "game/creatures/InstanceCombatRules.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/things/ThingMapAccess.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "sound/SoundSystem.h"

namespace {

// Advances a creature's running instance by one step per call: a handler returns 1 to keep the
// instance going and 0 to end it. Delayed actions first ask Instance.StillWaiting, then act and
// return 0, while the ongoing ones keep returning 1 until a flag, a state or a cancel stops them.
// Saved tags pass through LiveThingOfKind before use, and map lookups through ElementAt. The
// per-type effects reuse Instance.StartTime as the turn they last acted. Draws that touch the game
// use the world's GameSeed, so their number and order must not depend on local settings.
constexpr int32_t kEffectHitMark = 237;
constexpr int32_t kStateKnockedDown = 255;
constexpr int32_t kObjectStateDeviceHit = 18;
constexpr int32_t kStateGroupManufacture = 5;
constexpr uint8_t kObjectWorkbench = 15;
constexpr int32_t kSampleWorkbench = 274;
// Torture devices and what stands beside them.
constexpr uint8_t kObjectRack = 8;
constexpr uint8_t kObjectChair = 61;
constexpr uint8_t kObjectFireBowl = 62;
constexpr uint8_t kObjectSpikes = 63;
constexpr int32_t kObjectStateRackInUse = 30;
constexpr int32_t kPlayerMessageTortureElsewhere = 56;
// The hand's samples.
constexpr int32_t kSampleHandStruggle = 204;
constexpr int32_t kSampleHandIdle = 201;
constexpr uint32_t kTypeWorkerFlag = 1u << 0;
constexpr uint32_t kTypeHandSoundFlag = 1u << 8;
// The job fields of the manufacture states: the machine's x and y (32-bit
// world units), first of the job's own fields.
constexpr int32_t kManufactureSpotX = StateData::kJobFieldsStart;
constexpr int32_t kManufactureSpotY = StateData::kJobFieldsStart + 4;

// The live thing of a saved tag value when it is of that kind (any kind
// for -1); values outside 1..65535 name nothing.
CThing* LiveThingOfKind(int32_t tag, int32_t kind)
{
    // Tested before the narrowing to 16 bits; 65537 would otherwise name thing 1.
    if (tag <= 0 || tag > 0xFFFF)
        return nullptr;
    return kind < 0 ? fight::LiveThing(uint16_t(tag)) : fight::LiveThingOfKind(uint16_t(tag), kind);
}

bool TortureDetails()
{
    return GetSettings().Video.TortureDetails == 1;
}

void PlayObjectSample(CObject* object, int32_t sample)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    if (!sound || !object->TypeData)
        return;
    const int32_t at[3] = {object->Position.x, object->Position.y, object->Position.z};
    // The object's handle is passed in and replaced by the one returned, so the next sample on
    // this object starts from the latest handle.
    object->SoundHandle = sound->PlaySoundAt(object->SoundHandle, object->TypeData->SoundBank, sample, at);
}

const MapElement* ElementAt(const CFixedVector& point)
{
    CMap* map = thingmap::OpenMap();
    // The point must be on the map before the shifts below, since a negative coordinate cast to
    // unsigned would give a huge tile index.
    if (!map || !thingmap::IsOnMap(point))
        return nullptr;
    // A tile is 4096 units, so the shift by 12 gives the tile index: x = 10000 lies in column 2.
    return map->GetMapElement(uint32_t(point.x) >> 12, uint32_t(point.y) >> 12);
}

// The point of a disturbance or a value shown for a creature: its tile's
// corner, then half a tile west and south.
CFixedVector EffectPointOf(const CFixedVector& position)
{
    // For x = y = 10000 the tile corner is 8192, giving x = 6144 and y = 10240; z is kept.
    return CFixedVector{int32_t(position.x & ~4095) - 2048, int32_t(position.y & ~4095) + 2048, position.z};
}

} // namespace

int32_t CCreature::InstanceWaitFiveTurns()
{
    return Instance.StillWaiting(fight::CurrentTurn(), 5) ? 1 : 0;
}

int32_t CCreature::InstanceInHandSound()
{
    CWorld* world = GetCurrentWorld();
    CPlayer* local = world ? world->GetPlayer(world->GetLocalPlayerId()) : nullptr;
    // Without a local player, a filled hand or type data there is nothing to voice, but the
    // instance goes on.
    if (!local || local->NumberOfThingsInHand == 0 || !TypeData)
        return 1;
    uint16_t top = 0;
    // Only the last thing in the local player's hand makes a sound, so a handful of creatures does
    // not sound at once.
    local->GetThingInHand(local->NumberOfThingsInHand - 1, &top);
    if (top != TagId)
        return 1;
    // The animation has wrapped when its frame falls below the previous one, or stands at its
    // start on frame 0; this ties the sample to the loop instead of to the turn.
    const bool restarted = RenderInfo.CurrentFrame < RenderInfo.LastFrame || RenderInfo.CurrentFrame == 0;
    // Types with the worker flag stay silent unless they also carry the hand sound flag; other
    // types are voiced regardless.
    const bool voiced = !(TypeData->TypeFlags & kTypeWorkerFlag) || (TypeData->TypeFlags & kTypeHandSoundFlag);
    if (restarted && voiced) {
        // Whole turns, rounded down: at 4 turns a second this is 5. The struggle sample plays when
        // the state's timer tick is less than 5 turns ahead, and also once it has passed, as the
        // 64-bit difference is then negative.
        const int64_t soon = 20 / GetTurnsPerSecond();
        const int64_t ahead = int64_t(State.DataTimerTick) - int64_t(fight::CurrentTurn());
        PlaySample(ahead < soon ? kSampleHandStruggle : kSampleHandIdle);
    }
    return 1;
}

int32_t CCreature::InstanceHitDevice()
{
    // The blow falls after the type's melee recharge less one turn; without type data there is no
    // wait.
    if (TypeData && Instance.StillWaiting(fight::CurrentTurn(), int64_t(TypeData->MeleeRechargeTurns) - 1))
        return 1;
    CObject* device = static_cast<CObject*>(LiveThingOfKind(Instance.Data1, kThingObject));
    // A device that has died or left the map is skipped, and the instance ends all the same.
    if (device && device->MapWhoType != kMapWhoOffMap)
        device->SetState(kObjectStateDeviceHit);
    return 0;
}

int32_t CCreature::InstanceManufactureStrike()
{
    if (TypeData && Instance.StillWaiting(fight::CurrentTurn(), int64_t(TypeData->MeleeRechargeTurns) - 1))
        return 1;
    // The job fields hold the machine's spot only in the manufacture states, so the group is
    // checked before they are read.
    if (State.GetGroup() == kStateGroupManufacture) {
        const CFixedVector spot{State.Data.I32(kManufactureSpotX), State.Data.I32(kManufactureSpotY), 0};
        if (const MapElement* element = ElementAt(spot)) {
            CObject* bench = nullptr;
            if (element->FindObjectOfType(kObjectWorkbench, &bench) && bench)
                PlayObjectSample(bench, kSampleWorkbench);
        }
    }
    // The wait alone does not end this one: it runs on until the animation has reached its end.
    return RenderInfo.HasFlag(kRenderReachedEnd) ? 0 : 1;
}

int32_t CCreature::InstanceTorture()
{
    const MapElement* here = ElementAt(Position);
    CRoom* room = here ? here->GetRoom() : nullptr;
    uint16_t deviceTag = 0;
    CObject* device = nullptr;
    if (room && room->FindFreeTortureDevice(this, &deviceTag))
        device = static_cast<CObject*>(LiveThingOfKind(deviceTag, kThingObject));
    // With no device to be had, the creature stops walking and the instance cancels itself here,
    // because this handler has no path that returns 0.
    if (!device) {
        StopNavigation();
        CancelInstance();
        return 1;
    }
    CWorld* world = GetCurrentWorld();
    // Sent when the device's tile does not belong to the creature's owner, even before the
    // creature has reached that tile.
    if (world && thingmap::TileOwnerAt(device->Position) != PlayerId)
        world->MessageQueue.AddMessage(kPlayerMessageTortureElsewhere, PlayerId, 0, 0, 1);
    // Compared as whole tiles: the creature must stand on the device's own tile, wherever within
    // it, before anything below happens.
    if ((device->Position.x >> 12) != (Position.x >> 12) || (device->Position.y >> 12) != (Position.y >> 12))
        return 1;
    const MapElement* deviceTile = ElementAt(device->Position);
    if (!deviceTile || !world)
        return 1;
    // A local video setting, so it may gate samples only; the draw, flags and states below stay
    // outside it, or machines with different settings would drift apart.
    const bool details = TortureDetails();
    const uint32_t turn = fight::CurrentTurn();
    const int64_t tps = GetTurnsPerSecond();

    if (deviceTile->IsRoomPlacementTile()) {
        if (device->TypeId == kObjectRack) {
            device->SetState(kObjectStateRackInUse);
            if (details)
                PlaySample(207);
        } else if (device->TypeId == kObjectChair) {
            // Counts from 0 on the first turn after the start, so the shock begins at once. At 4
            // turns a second it starts at 0, 24, 48 and stops at 12, 36. The six-second test must
            // come first, as its multiples are also multiples of three seconds.
            const int64_t since = int64_t(turn) - int64_t(Instance.StartTime) - 1;
            if (since % (6 * tps) == 0) {
                device->ObjectFlagWord |= 1u;
                // Tested before the index is drawn anew below, so it still shows what the previous
                // phase left.
                if (CurrentElectrocuteArtDescriptorIndex == kOwnElectrocuteAnimation && details) {
                    PlayObjectSample(device, 251);
                    PlaySample(342);
                }
                // A type with its own torture animation draws from a range of 1 instead of 6; the
                // draw is still made, so the sequence of calls on GameSeed is the same for both.
                const bool own = TypeData && (TypeData->TortureAnimation.Flags & kAnimationPresent);
                CurrentElectrocuteArtDescriptorIndex =
                    uint8_t(Random(own ? 1 : 6, &world->GameSeed, "CreatureInstance", __LINE__));
            } else if (since % (3 * tps) == 0) {
                CurrentElectrocuteArtDescriptorIndex = kOwnElectrocuteAnimation;
                device->ObjectFlagWord &= ~1u;
            }
            // Set on each call while the creature is in the chair, in the shock and in the pause
            // alike.
            Flags |= kCreatureBeingElectrocuted;
        }
        return 1;
    }
    if (device->TypeId != kObjectRack)
        return 1;
    CObject* beside = nullptr;
    // Spikes take precedence: the fire bowl is looked for only when no spikes stand on the tile.
    // The object found merely proves its presence; effects and samples are placed at the rack or
    // the creature.
    const bool spikes = deviceTile->FindObjectOfType(kObjectSpikes, &beside) && beside;
    const bool fire = !spikes && deviceTile->FindObjectOfType(kObjectFireBowl, &beside) && beside;
    if (spikes || fire) {
        if (details) {
            if (spikes)
                PlayObjectSample(device, 251);
            else
                PlaySample(795);
        }
        const uint32_t third = uint32_t(RenderInfo.JitterBase[1]);
        // The effect needs both the animation value inside this window and a turn divisible by the
        // turns per second, so at 4 turns a second it can appear on turn 8 but not on turn 9.
        if (third >= 928 && third <= 1119 && turn % uint32_t(tps) == 0) {
            world->CreateEffectAt(spikes ? 279 : 274, PlayerId, device->Position, int16_t(device->Angle), nullptr);
            if (details)
                PlaySample(spikes ? 796 : 795);
        }
    } else if (details) {
        PlayObjectSample(device, 251);
        PlaySample(207);
    }
    return 1;
}

int32_t CCreature::InstanceTurnTowardsTarget()
{
    // A dead or missing target just means no turning; the instance keeps running.
    if (CThing* target = LiveThingOfKind(Instance.Data1, kThingCreature))
        TurnTowards(target->Position);
    return 1;
}

int32_t CCreature::InstanceDestroyObjectLater()
{
    if (Instance.StillWaiting(fight::CurrentTurn(), 8))
        return 1;
    // The tag is looked up after the wait, so an object that died in the meantime is simply passed
    // over.
    if (CThing* object = LiveThingOfKind(Instance.Data1, kThingObject))
        object->Kill();
    return 0;
}

int32_t CCreature::InstancePrayHeal()
{
    if (!(Flags & kCreaturePraying))
        return 0;
    // Whole hit points per turn, rounded toward zero: 10 a second at 4 turns a second heals 2 a
    // turn, and a rate below the turn rate heals nothing.
    const int32_t perTurn = combatrules::PrayerHealPerSecond() / GetTurnsPerSecond();
    if (perTurn != 0)
        ChangeHealth(perTurn, PlayerId, 0);
    return 1;
}

int32_t CCreature::InstanceKnockedDown()
{
    // Set again on each call, and the instance lasts exactly as long as the creature stays in the
    // knocked-down state.
    RenderInfo.FlagBits |= kRenderStopLooping;
    return State.CurrentState == kStateKnockedDown ? 1 : 0;
}

int32_t CCreature::InstanceJumpToTarget()
{
    if (Instance.StillWaiting(fight::CurrentTurn(), 3))
        return 1;
    // The creature is hidden before it moves and is left hidden; InstanceShowAfterOneTurn sets the
    // same bit again.
    RenderInfo.StateByte &= uint8_t(~kRenderVisible);
    MoveTo(Instance.Target);
    // The last position follows to the landing point, so the jump does not read as one turn's
    // movement.
    LastPosition = Instance.Target;
    return 0;
}

int32_t CCreature::InstanceShowAfterOneTurn()
{
    if (Instance.StillWaiting(fight::CurrentTurn(), 1))
        return 1;
    RenderInfo.StateByte |= kRenderVisible;
    return 0;
}

int32_t CCreature::InstanceDelayedEffect()
{
    if (Instance.StillWaiting(fight::CurrentTurn(), 5))
        return 1;
    // A kind of -1 accepts whatever the tag names, but it must be alive and on the map when the
    // wait is over.
    CThing* thing = LiveThingOfKind(Instance.Data1, -1);
    if (thing && thing->MapWhoType != kMapWhoOffMap) {
        if (CWorld* world = GetCurrentWorld())
            world->CreateEffectAt(kEffectHitMark, PlayerId, thing->Position, 0, nullptr);
    }
    return 0;
}

// --- The per-type effects (80) ---

namespace {

enum class TypeEffect { None, Heal, Anger, Gold, Disturbance, Chicken, Object11 };

// Rows may stop early: the fields left out keep their zero defaults, as the chicken and object 11
// rows do with value and strength.
struct TypeEffectRow {
    TypeEffect effect = TypeEffect::None;
    int32_t interval = 0;   // N: acts once more than N turns have passed
    int32_t value = 0;      // health, anger divisor, gold base, seconds
    int32_t strength = 0;   // the disturbance's strength (4096 = 1.0)
};

TypeEffectRow TypeEffectOf(uint8_t typeId)
{
    switch (typeId) {
    case 5: return {TypeEffect::Heal, 4, 5};
    case 34: return {TypeEffect::Heal, 4, 8};
    case 2: case 26: case 31: return {TypeEffect::Anger, 4, 4};
    case 29: return {TypeEffect::Anger, 6, 4};
    case 13: case 37: return {TypeEffect::Anger, 6, 5};
    case 21: return {TypeEffect::Anger, 8, 2};
    case 18: case 24: return {TypeEffect::Gold, 8, 0};
    case 40: return {TypeEffect::Gold, 8, 10};
    case 3: case 15: return {TypeEffect::Disturbance, 12, 3, 4096};
    // The longest and strongest disturbance: 5 seconds at 12288, which is 3.0 where 4096 is 1.0.
    case 41: return {TypeEffect::Disturbance, 12, 5, 12288};
    case 17: case 25: case 30: return {TypeEffect::Chicken, 12};
    case 4: case 6: case 7: case 9: case 10: case 11: case 12: case 22: case 32: case 33: case 35: case 36:
    case 38: case 39: case 43:
        return {TypeEffect::Object11, 2};
    // Types without a row get None, on which InstanceTypeSpecialEffect does nothing and keeps
    // running.
    default: return {};
    }
}

// The player's creatures by tag, gathered before any of them is changed:
// a heal or an anger can kill, move or re-own one and so change the list.
std::vector<uint16_t> CreaturesOf(const CPlayer& player)
{
    std::vector<uint16_t> tags;
    // Tags are kept instead of pointers, so that the caller can look a creature up again and
    // notice that it is gone.
    WalkTagList<CThing>(player.ThingsOwnedList[kThingCreature], &CThing::PlayerNode,
                        [&](CThing* thing) { tags.push_back(thing->TagId); });
    return tags;
}

constexpr uint8_t kObjectChicken = 9;
constexpr uint8_t kObjectTypeEffect11 = 11;
constexpr int32_t kObjectStateChickenNew = 10;
// The six anger kinds and the reason each is given.
constexpr int32_t kAngerReasons[6] = {9, 1, 0, 3, 2, 9};

} // namespace

int32_t CCreature::InstanceTypeSpecialEffect()
{
    const TypeEffectRow row = TypeEffectOf(TypeId);
    if (row.effect == TypeEffect::None)
        return 1;
    const uint32_t turn = fight::CurrentTurn();
    // The comparison lets a turn equal to the interval wait too: with interval 4 and a start at
    // turn 100, turns up to 104 wait and 105 acts, so the period is 5 turns.
    if (int64_t(turn) - int64_t(Instance.StartTime) <= row.interval)
        return 1;
    // The period restarts here, before the effect is tried, so an effect that finds no world or
    // owner waits a full period again.
    Instance.StartTime = int32_t(turn);
    CWorld* world = GetCurrentWorld();
    if (!world)
        return 1;
    CPlayer* owner = world->GetPlayer(PlayerId);
    switch (row.effect) {
    case TypeEffect::Heal:
    case TypeEffect::Anger: {
        if (!owner)
            break;
        // An anger row must keep a non-zero value, since it is the divisor here. The quotient is
        // rounded toward zero: 50 with a divisor of 4 gives 12.
        const int32_t anger = row.effect == TypeEffect::Anger ? combatrules::TypeEffectAnger() / row.value : 0;
        for (uint16_t tag : CreaturesOf(*owner)) {
            CCreature* c = fight::LiveCreature(tag);
            // Checked again for each tag, because changing an earlier creature may have killed
            // this one or given it to another player.
            if (!c || c->PlayerId != PlayerId)
                continue;
            if (row.effect == TypeEffect::Heal) {
                c->ChangeHealth(row.value, PlayerId, 0);
            } else {
                // The same amount goes to all six anger kinds; only the reason differs.
                for (int32_t kind = 0; kind < 6; ++kind)
                    c->State.AddAnger(kind, anger, kAngerReasons[kind]);
            }
        }
        break;
    }
    case TypeEffect::Gold: {
        // Drawn before the owner is tested, so the seed is used even when nobody receives the
        // gold.
        const int32_t amount = row.value + int32_t(Random(10, &world->GameSeed, "CreatureInstance", __LINE__));
        if (owner) {
            owner->AddMoney(amount, 0, owner->DungeonHeartPosition[0], owner->DungeonHeartPosition[1]);
            world->ShowValueEffect(PlayerId, EffectPointOf(Position), amount, 0);
        }
        break;
    }
    case TypeEffect::Disturbance:
        // The row gives seconds and the call is handed turns: 3 seconds at 4 turns a second become
        // 12.
        world->AddDisturbance(EffectPointOf(Position), row.value * GetTurnsPerSecond(), row.strength);
        break;
    case TypeEffect::Chicken:
    case TypeEffect::Object11: {
        const uint8_t type = row.effect == TypeEffect::Chicken ? kObjectChicken : kObjectTypeEffect11;
        // Drawn before the object is created, so a failed creation does not change the number of
        // draws; the mask keeps the angle within one full turn of 2048.
        const uint16_t angle = uint16_t(Random(2047, &world->GameSeed, "CreatureInstance", __LINE__) & 2047);
        CObject* object = nullptr;
        ThingManager* manager = GetThingManager();
        if (manager && manager->CreateObject(type, PlayerId, Position, &object) && object) {
            object->Angle = angle;
            // Only the chicken is put into a state here; object 11 keeps the one it was created
            // with.
            if (row.effect == TypeEffect::Chicken)
                object->SetState(kObjectStateChickenNew);
        }
        break;
    }
    case TypeEffect::None:
        break;
    }
    return 1;
}
