// The life of an armed trap turn by turn: triggering by kind, charging,
// disarming, firing, the mana it pays, recharging, fear, health regain, the
// trigger wave and the alarm; and the entries by which creatures, objects
// and the owner's hand set a trap off.
#include <algorithm>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/nav/CreatureNavigation.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Shot.h"
#include "game/things/ShotTypeData.h"
#include "game/things/ThingManager.h"
#include "game/things/ThingMapAccess.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "game/world/WorldCommandSupport.h"
#include "library/IntMath.h"
#include "library/Random.h"
#include "library/SineTable.h"

namespace {

using worldcommand::LiveCreature;
using worldcommand::LiveRoom;
using worldcommand::LiveThing;
using worldcommand::LiveTrap;

using TriggerHandler = int32_t (CTrap::*)(uint16_t*);

// Indexed by TriggerKind 0..3; slot 0 stays empty.
TriggerHandler g_triggerTable[4] = {};

struct TriggerEntry {
    uint8_t Kind;
    TriggerHandler Handler;
};
// The entry with Kind 0 ends the list: BuildTriggerTable stops there, so new kinds go above it and
// must stay below 4, the size of the table.
constexpr TriggerEntry kTriggerEntries[] = {
    {kTriggerLineOfSight, &CTrap::TriggerByLineOfSight},
    {kTriggerPressure, &CTrap::TriggerByPressure},
    {kTriggerContact, &CTrap::TriggerByContact},
    {0, nullptr},
};

constexpr int32_t kSampleCharging = 237;
constexpr int32_t kSampleFiring = 235;
constexpr int32_t kShotTypeSightOfEvil = 13;
constexpr int32_t kStateDisarmTrap = 204;
constexpr int32_t kGroupFighting = 22;
constexpr uint32_t kCreatureTypeDisarms = 1u << 6;
constexpr int32_t kVariableTriggerWaveDivisor = 185;
constexpr int32_t kVariableAlarmRadius = 191;
constexpr int32_t kAlarmEffect = 89;
constexpr uint8_t kRoomTypeGuardPost = 9;
constexpr int32_t kStateAlarmArrive = 254;
constexpr int32_t kFearRadius = 20480;      // world units, all but line-of-sight traps
constexpr int32_t kAlarmThreatRadius = 20480;
// Highest count ChargeTimeBeforeShot keeps (8 bits; it saturates).
constexpr int32_t kChargeCountLimit = 255;

int32_t Now()
{
    CWorld* world = GetCurrentWorld();
    return world ? int32_t(world->GetGameTurn()) : 0;
}

uint32_t* Seed()
{
    // Random needs somewhere to keep its seed, so without a world it gets this scratch value in
    // place of the shared GameSeed.
    static uint32_t scratch = 0;
    CWorld* world = GetCurrentWorld();
    return world ? &world->GameSeed : &scratch;
}

int64_t PlanarMeasure(const CFixedVector& a, const CFixedVector& b)
{
    // Height is ignored. The result is the squared distance divided by 4096, which makes a range
    // of n tiles compare as n * n * 4096: three tiles, 12288 units, give 36864, or 9 * 4096. The
    // 64-bit values keep the squares from overflowing across a wide map.
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return dx * dx / 4096 + dy * dy / 4096;
}

bool IsAttackable(const CCreature& creature)
{
    return (creature.Flags2 & kCreatureIsAttackable) != 0;
}

bool LacksReaperFlag(const CCreature& creature)
{
    // A creature without type data counts as lacking the flag and stays a possible target.
    return !(creature.TypeData && (creature.TypeData->TypeFlags & kCreatureTypeOneShotReaper));
}

// The point one tile ahead of an angle.
CFixedVector OneTileAhead(const CFixedVector& from, int32_t angle)
{
    CFixedVector point = from;
    // A full sine is 65536, and shifted right by 4 it is 4096, one tile. Angle 0 leads towards
    // smaller y and angle 512, a quarter turn, towards larger x.
    point.x = from.x + (SineOf(angle) >> 4);
    point.y = from.y - (CosineOf(angle) >> 4);
    return point;
}

// Every creature of the players of whom owner is an enemy, in the player
// list's order, each list from its head.
template <class Visit>
void ForEachEnemyCreature(uint16_t owner, Visit&& visit)
{
    CWorld* world = GetCurrentWorld();
    if (!world)
        return;
    // The list walk cannot be broken off from inside, so once visit answers true this flag turns
    // the remaining steps of both walks into no-ops.
    bool stop = false;
    WalkTagList<CPlayer>(world->Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
        if (stop)
            return;
        CPlayer* self = world->GetPlayer(owner);
        if (!self || !self->IsEnemyOf(player->TagId))
            return;
        WalkTagList<CThing>(player->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
            if (!stop && visit(*static_cast<CCreature*>(thing)))
                stop = true;
        });
    });
}

} // namespace

void CTrap::BuildTriggerTable()
{
    // Clearing first leaves kinds without a handler null, which Process treats as never
    // triggering, and makes a repeated call harmless.
    for (TriggerHandler& slot : g_triggerTable)
        slot = nullptr;
    for (const TriggerEntry* entry = kTriggerEntries; entry->Kind != 0; ++entry)
        g_triggerTable[entry->Kind] = entry->Handler;
}

int32_t CTrap::FireManually(CTrap* trap, int32_t angle)
{
    if (!trap)
        return 0;
    trap->Slap(angle);
    return 1;
}

// --- The turn ---

int32_t CTrap::Process()
{
    // One turn runs in a fixed order: stale disarmer, loss of the tile, fading threat, then
    // aiming, charging and firing, and after those the animation, fear, the wave, sounds and
    // healing. Firing sets Threat and TriggeringTime, so the fear and the first wave step that
    // follow already happen in the turn of the shot.
    CWorld* world = GetCurrentWorld();
    if (!world || !TypeData)
        return 1;
    const int32_t now = Now();
    const TrapTypeData& type = *TypeData;
    // A disarmer that is no longer a live creature (a saved tag, or one
    // that left without its group's exit) frees the trap.
    if (BeingDisarmed != 0 && !LiveCreature(BeingDisarmed))
        BeingDisarmed = 0;
    // The blueprint look depends on the turn number and on the owner's workshops, so it is
    // refreshed each turn.
    if (Blueprint)
        UpdateVisibility();
    // A trap does not outlive its owner's hold on the tile. The disarmer is released from it
    // first, and a blueprint leaves the owner's list before Kill; the steps below then test
    // IsDead.
    if (thingmap::IsOnMap(Position) && thingmap::TileOwnerAt(Position) != PlayerId) {
        if (CCreature* disarmer = LiveCreature(BeingDisarmed))
            disarmer->TrapTagId = 0;
        if (Blueprint) {
            if (CPlayer* owner = GetOwner())
                owner->Blueprints.Remove(TagId);
        }
        Kill();
    }
    // A shot fired from this turn with ThreatTime 3 spreads fear on that turn and the two after
    // it. On the third the count reaches 0 here, before the fear step, and Threat is cleared.
    if (ThreatDuration != 0) {
        --ThreatDuration;
        // The threat ends with its duration.
        if (ThreatDuration == 0)
            Threat = 0;
    }
    // A blueprint, a dead trap or one being disarmed neither aims nor charges.
    // ChargeTimeBeforeShot is left as it stands meanwhile.
    if (!Blueprint && BeingDisarmed == 0 && !IsDead()) {
        if (type.Flags & kTrapFlagAlarm)
            RunAlarm();
        // With nobody to face, the trap sweeps by 10 of the 2048 units a turn, roughly 205 turns
        // for a full circle. The mask wraps the angle: 2040 + 10 becomes 2.
        if (type.Flags & kTrapFlagFacesTarget) {
            if (CCreature* target = LiveCreature(FindLineOfSightTarget(1)))
                TurnTowards(target->Position);
            else
                TurnToAngle((Angle + 10) & 2047);
        }
        // With LastIdleTime 100 and an interval of 20 the effect is next due on turn 121. The time
        // is renewed even if the effect is then held back for a hidden trap, so the rhythm does
        // not depend on who is looking.
        if (type.IdleEffect != 0 && type.IdleEffectInterval != 0 && LastIdleTime + type.IdleEffectInterval < now) {
            LastIdleTime = now;
            // An effect on another player's hidden trap would give its place away.
            if (!IsInvisible() || PlayerId == world->GetLocalPlayerId()) {
                CFixedVector at = Position;
                at.z += type.IdleEffectHeight;
                world->CreateEffectAt(type.IdleEffect, PlayerId, at, int16_t(Angle), nullptr);
            }
        }
        if (now >= RechargeAtTime) {
            uint16_t target = 0;
            // The bound protects the table from a kind it has no slot for. Such a kind, like an
            // empty slot, ends in the branch that clears the charge.
            const TriggerHandler handler = type.TriggerKind < 4 ? g_triggerTable[type.TriggerKind] : nullptr;
            if (!handler || !(this->*handler)(&target)) {
                // Charging has to be unbroken: one turn without a target starts the count again
                // from 0.
                ChargeTimeBeforeShot = 0;
            } else {
                if (ChargeTimeBeforeShot < kChargeCountLimit)
                    ++ChargeTimeBeforeShot;
                SoundHandle = PlayThingSample(SoundHandle, type.SoundBank, kSampleCharging, Position);
                // With ChargeTime 3 the trap goes off on the third turn in a row. The required
                // time is capped at 255 because the counter stops there; a ChargeTime of 300 could
                // otherwise never be reached. If TriggerBy does not fire, the count stays and the
                // next turn with a target tries again.
                if (ChargeTimeBeforeShot >= std::min(type.ChargeTime, kChargeCountLimit))
                    TriggerBy(target);
            }
        }
    }
    // The standing animation starts again once it stops.
    const AnimationRecord& standing = type.Animations[2];
    // A firing animation is thus left to play to its end before the standing one returns, unless
    // the type's flag keeps the last one.
    if (RenderInfo.GetAnimationResource(3) != standing.Handle && !(type.Flags & kTrapFlagKeepStandingAnimation) &&
        (RenderInfo.HasFlag(kRenderReachedEnd) || RenderInfo.HasFlag(kRenderWrapped)))
        RenderInfo.SetAnimation(&standing, 4096, 0, 0);
    RenderInfo.Advance();
    // A line-of-sight trap frightens one tile beyond its Range: Range 4 gives 5 * 4096 = 20480,
    // the same as the fixed radius of the other kinds.
    if (Threat != 0)
        ScareEnemiesInRange(PlayerId, Threat,
                            type.TriggerKind == kTriggerLineOfSight ? int32_t((int64_t(type.Range) + 1) * 4096)
                                                                    : kFearRadius);
    // The wave runs outside the block above, so it goes on while the trap is being disarmed. A
    // creature that is gone is cleared first, and the wave then fires the neighbours without a
    // target.
    if (type.TriggerKind == kTriggerContact && TriggeringTime != 0) {
        if (!LiveCreature(TriggeringCreature))
            TriggeringCreature = 0;
        RunTriggerWave();
    }
    // A blueprint vanishes without this effect.
    if (IsDead() && !Blueprint && type.DeathEffect != 0)
        world->CreateEffectAt(type.DeathEffect, PlayerId, Position, int16_t(Angle), nullptr);
    SoundHandle = MoveThingSound(SoundHandle, Position);
    SecondSoundHandle = MoveThingSound(SecondSoundHandle, Position);
    if (!IsDead() && NextHealthGainTick < now && type.HealthGain != 0) {
        // The gain is cut to what is missing: at 497 of 500 with a HealthGain of 5 only 3 are
        // added. At full health nothing is added, but the next tick still moves on by one second's
        // turns.
        const int16_t amount = int16_t(std::min<int32_t>(type.HealthGain, int32_t(type.MaxHealth) - Health));
        if (amount != 0)
            ChangeHealth(amount, ModifyingPlayerId, 0);
        NextHealthGainTick += GetTurnsPerSecond();
    }
    return 1;
}

// --- Trigger handlers ---

int32_t CTrap::TriggerByLineOfSight(uint16_t* target)
{
    if (TriggerTrapsInRange() != 0)
        return 0;  // a trigger trap fires it instead
    *target = FindLineOfSightTarget(0);
    return *target != 0 ? 1 : 0;
}

int32_t CTrap::TriggerByPressure(uint16_t* target)
{
    // As with line of sight, a contact trap within one tile takes over the firing of this one.
    if (TriggerTrapsInRange() != 0 || !thingmap::IsOnMap(Position))
        return 0;
    CWorld* world = GetCurrentWorld();
    MapElement* element = world->GetMapElement(Position.x >> 12, Position.y >> 12);
    CThing* found = nullptr;
    if (!element || !element->FindForeignCreature(PlayerId, &found))
        return 0;
    CCreature* creature = TagCast<CCreature>(found);
    // Only the one creature the tile lookup returned is judged. If it is flying, dying or of the
    // excluded type, the trap waits, without trying others on the tile.
    if (!creature || creature->IsDying() || creature->IsFlying() || !LacksReaperFlag(*creature))
        return 0;
    *target = creature->TagId;
    return 1;
}

int32_t CTrap::TriggerByContact(uint16_t* target)
{
    // Unlike the pressure handler, this one ignores the link counter and accepts flying or dying
    // creatures; being found on the tile is enough.
    if (!thingmap::IsOnMap(Position))
        return 0;
    CWorld* world = GetCurrentWorld();
    MapElement* element = world->GetMapElement(Position.x >> 12, Position.y >> 12);
    CThing* found = nullptr;
    if (!element || !element->FindForeignCreature(PlayerId, &found))
        return 0;
    *target = found->TagId;
    return 1;
}

uint16_t CTrap::FindLineOfSightTarget(int32_t extended)
{
    const int32_t now = Now();
    // The stored answer serves every further call in the same turn, including an answer of 0 and
    // whatever value extended has.
    if (TickLastCalledFindLineOfSightTarget == now)
        return TagIdOfLastCallToFindLineOfSightTarget;
    const int64_t range = (TypeData ? TypeData->Range : 0) + (extended ? 2 : 0);
    // Brought to the scale of PlanarMeasure: a range of 3 tiles gives 9 * 4096 = 36864.
    const int64_t reach = range * range * 4096;
    int64_t best = 2147483647;
    uint16_t candidate = 0;
    // Only a target from the search of the turn just before is carried over. It sets the distance
    // to beat, so the trap keeps to it unless another creature is strictly closer, and does not
    // waver between two at equal distance.
    if (now == TickLastCalledFindLineOfSightTarget + 1) {
        CCreature* last = LiveCreature(TagIdOfLastCallToFindLineOfSightTarget);
        if (last) {
            const int64_t measure = PlanarMeasure(last->Position, Position);
            // The old target may stand exactly at the reach, while a new one below must be
            // strictly inside it.
            if (thingmap::IsLineClear(Position, last->Position) && IsAttackable(*last) && LacksReaperFlag(*last) &&
                measure <= reach) {
                candidate = last->TagId;
                best = measure;
            }
        }
    }
    // The walk is never stopped early, since the nearest creature may be the last in the lists.
    // The line test comes last, so it runs only for a creature that would become the new best.
    ForEachEnemyCreature(PlayerId, [&](CCreature& creature) {
        if (!IsAttackable(creature) || !LacksReaperFlag(creature))
            return false;
        const int64_t measure = PlanarMeasure(creature.Position, Position);
        if (measure < reach && measure < best && thingmap::IsLineClear(Position, creature.Position)) {
            candidate = creature.TagId;
            best = measure;
        }
        return false;
    });
    TickLastCalledFindLineOfSightTarget = now;
    TagIdOfLastCallToFindLineOfSightTarget = candidate;
    return candidate;
}

// --- Disarming and firing ---

int32_t CTrap::TryStartDisarm(uint16_t creatureTag)
{
    if (!TypeData || !(TypeData->Flags & kTrapFlagDisarmable))
        return 0;
    CCreature* creature = LiveCreature(creatureTag);
    // The creature must be of a type that disarms, not be fighting, and have its waiting time
    // strictly behind it.
    if (!creature || creature->IsDead() || !creature->TypeData ||
        !(creature->TypeData->TypeFlags & kCreatureTypeDisarms) || creature->State.GetGroup() == kGroupFighting ||
        !(creature->DurationUntilAttemptingAnotherTrapDisarm < Now()))
        return 0;
    const int32_t chance =
        std::clamp(GetLevelScaled(creature->TypeData->Property107, kLevelTableProperty107, creature->Level), 0, 254);
    const int32_t draw = int32_t(Random(100, Seed(), "Trap", __LINE__));
    // The draw must be strictly above the scaled value: with 30, a draw of 31 goes on and 30
    // fails, so a higher value makes disarming rarer. SetState is tried only after a good draw,
    // and if it refuses, neither link below is set.
    if (!(chance < draw) || !creature->SetState(kStateDisarmTrap))
        return 0;
    // Trap and creature now hold each other's tags. BeingDisarmed is what stops the trap's
    // charging, and CState::ExitTrapDisarm takes both links back.
    BeingDisarmed = creature->TagId;
    creature->TrapTagId = TagId;
    return 1;
}

CShot* CTrap::FireShot(const CFixedVector& point, uint16_t target)
{
    if (!TypeData || TypeData->ShotTypeId == 0)
        return nullptr;
    ThingManager* manager = GetThingManager();
    CWorld* world = GetCurrentWorld();
    if (!manager || !world)
        return nullptr;
    const TrapTypeData& type = *TypeData;
    const int64_t s = SineOf(Angle);
    const int64_t c = CosineOf(Angle);
    const int64_t ox = type.ShotOffset[0];
    const int64_t oy = type.ShotOffset[1];
    CFixedVector launch;
    // The type's offset is turned by the trap's angle. At angle 0 it is used as it is; at 512,
    // where the sine is 65536 and the cosine 0, x becomes Position.x - oy and y becomes Position.y
    // + ox. The offset's height is not turned.
    launch.x = int32_t(Position.x + ((ox * c) >> 16) - ((oy * s) >> 16));
    launch.y = int32_t(Position.y + ((oy * c) >> 16) + ((ox * s) >> 16));
    launch.z = Position.z + type.ShotOffset[2];
    CShot* shot = nullptr;
    // Mana, recharge, threat and the flags are touched only past this point, so a refused shot
    // costs the owner nothing and the trap may try again.
    if (!manager->CreateShot(type.ShotTypeId, PlayerId, launch, Angle, &shot, 1) || !shot)
        return nullptr;
    if (CCreature* creature = LiveCreature(target))
        creature->RespondToAttack(TagId, 0);
    shot->TargetThing = target;
    shot->SetTargetPosition(point);
    shot->Data1 = type.ShotData1;
    shot->Data2 = type.ShotData2;
    // Collision is forced for a shot at a creature by traps other than line-of-sight and contact
    // ones, such as pressure traps.
    if (type.TriggerKind != kTriggerLineOfSight && type.TriggerKind != kTriggerContact && target != 0)
        shot->ForceCollision = 1;
    bool sound = true;
    // This shot type is heard only by the trap's owner and by the player whose creature is
    // targeted.
    if (type.ShotTypeId == kShotTypeSightOfEvil) {
        const uint16_t local = world->GetLocalPlayerId();
        const CCreature* creature = LiveCreature(target);
        sound = (creature && creature->PlayerId == local) || PlayerId == local;
    }
    if (sound)
        SoundHandle = PlayThingSample(SoundHandle, type.SoundBank, kSampleFiring, Position);
    const AnimationRecord& firing = type.Animations[3];
    if ((firing.Flags & kAnimationPresent) && RenderInfo.Animation != &firing)
        RenderInfo.SetAnimation(&firing, 4096, 0, 1);
    // The balance is not tested here; the callers in this code fire only after GetStatus answered
    // ready, which includes enough mana.
    if ((type.Flags & kTrapFlagPaysPerShot) && PlayerId != GoodPlayerId) {
        if (CPlayer* owner = GetOwner()) {
            owner->AddMana(-type.ManaCost);
            owner->AddOneShotManaLoss(type.ManaCost);
        }
    }
    if (type.Flags & kTrapFlagRevealOnFire) {
        SetInvisible(0);
        UpdateVisibility();
    }
    const int32_t now = Now();
    ChargeTimeBeforeShot = 0;
    ThreatDuration = uint8_t(type.ThreatTime);
    Threat = type.ThreatTime != 0 ? type.ThreatAmount : 0;
    // Shooting on turn 100 with a RechargeTime of 20 makes the trap ready again on turn 120.
    RechargeAtTime = now + type.RechargeTime;
    if (type.TriggerKind == kTriggerContact) {
        TriggeringCreature = target;
        // A divisor of 0, or one small enough to give more than five turns,
        // keeps the wave at five turns (its reach would turn negative).
        const GlobalVariables* globals = GetGlobalVariables();
        const uint32_t divisor = globals ? globals->GetU32(kVariableTriggerWaveDivisor) : 0;
        // If a second has 4 turns, a divisor of 4096 gives a wave of 4 turns. The cap of 5 is also
        // the highest value Load accepts.
        const uint32_t turns = divisor == 0 ? 5u : uint32_t(GetTurnsPerSecond()) * 4096u / divisor;
        TriggeringTime = uint8_t(std::min(turns, 5u));
    }
    return shot;
}

void CTrap::FireAt(uint16_t target)
{
    if (target == 0) {
        FireShot(OneTileAhead(Position, Angle), 0);
        return;
    }
    CThing* thing = LiveThing(target);
    // A tag whose thing is gone fires nothing, unlike tag 0, which means a shot straight ahead.
    if (!thing)
        return;
    CFixedVector point = thing->Position;
    // Aims at the middle of the body instead of the ground point.
    point.z += thing->GetHeight() / 2;
    CShot* shot = FireShot(point, target);
    if (shot && shot->TypeData && (shot->TypeData->Flags & kShotTrapLaunches))
        shot->LaunchTowards(point);
}

void CTrap::TriggerBy(uint16_t target)
{
    // A recharging trap cannot fire but can still be disarmed by the creature that set it off.
    // Without mana there is only the warning, and a blueprint or a trap already being disarmed
    // ignores the call.
    switch (GetStatus()) {
    case kTrapRecharging:
        TryStartDisarm(target);
        break;
    case kTrapNoMana:
        WarnNoMana();
        break;
    case kTrapReady:
        // Disarming comes before firing: a creature that starts on the trap is spared the shot.
        if (!TryStartDisarm(target))
            FireAt(target);
        break;
    default:
        break;
    }
}

void CTrap::Slap(int32_t angle)
{
    switch (GetStatus()) {
    case kTrapReady:
        // The mask brings any angle, negative ones included, into 0..2047. With no creature
        // involved there is no attempt to disarm.
        FireShot(OneTileAhead(Position, angle & 2047), 0);
        break;
    case kTrapNoMana:
        WarnNoMana();
        break;
    default:
        break;
    }
    // The slap is counted even when the trap could not fire.
    if (CPlayer* owner = GetOwner())
        ++owner->NumberOfSlaps;
}

void CTrap::WarnNoMana()
{
    CWorld* world = GetCurrentWorld();
    if (world && TypeData && TypeData->NoManaEffect != 0)
        world->CreateEffectAt(TypeData->NoManaEffect, PlayerId, Position, int16_t(Angle), nullptr);
    if (CPlayer* owner = GetOwner())
        owner->WarnNotEnoughManaForTraps();
}

// --- The trigger wave ---

void CTrap::RunTriggerWave()
{
    CWorld* world = GetCurrentWorld();
    if (!world || TriggeringTime == 0 || Position.x < 0 || Position.y < 0)
        return;
    // Counted down before use, so a wave of 5 turns works with t from 4 to 0 and the last step is
    // the widest.
    --TriggeringTime;
    const uint32_t t = TriggeringTime;
    const uint32_t r = 16384u - 4096u * t;   // 4096 .. 16384 for t 3 .. 0 (t is at most 4 here)
    const uint32_t quarter = r >> 2;
    // The reach is in the scale of PlanarMeasure. For t = 3, r is 4096, quarter 1024 and reach
    // 256, a quarter of a tile; for t = 0 they are 16384, 4096 and 4096, one full tile. The last
    // step thus covers the same distance as the neighbour links.
    const uint32_t reach = (quarter * quarter) >> 12;
    // Gives 1 only for r = 16384, so the neighbouring tiles are searched in the last step and just
    // the trap's own tile in the earlier ones.
    const int32_t half = int32_t(r >> 14);
    const int32_t width = int32_t(world->Map.Width);
    const int32_t height = int32_t(world->Map.Height);
    const int32_t tx = Position.x >> 12;
    const int32_t ty = Position.y >> 12;
    for (int32_t y = std::max(ty - half, 0); y <= std::min(ty + half + 1, height) - 1; ++y) {
        for (int32_t x = std::max(tx - half, 0); x <= std::min(tx + half + 1, width) - 1; ++x) {
            CThing* found = nullptr;
            MapElement* element = world->GetMapElement(x, y);
            if (!element || !element->FindThingOfKindAndId(kThingTrap, PlayerId, &found))
                continue;
            CTrap* trap = TagCast<CTrap>(found);
            if (!trap || PlanarMeasure(trap->Position, Position) > int64_t(reach))
                continue;
            CCreature* creature = LiveCreature(TriggeringCreature);
            const bool triggerTrap = trap->TypeData && trap->TypeData->TriggerKind == kTriggerContact;
            // A contact trap is passed the creature without a path test. Other traps get it only
            // if the way from this trap to the creature is clear; otherwise they fire without a
            // target.
            if (creature && (triggerTrap || world->IsPathClear(Position, creature->Position, 0))) {
                // The same choices as in TriggerBy, with disarming tried before the shot.
                switch (trap->GetStatus()) {
                case kTrapRecharging:
                    trap->TryStartDisarm(creature->TagId);
                    break;
                case kTrapNoMana:
                    trap->WarnNoMana();
                    break;
                case kTrapReady:
                    if (!trap->TryStartDisarm(creature->TagId))
                        trap->FireAt(creature->TagId);
                    break;
                default:
                    break;
                }
            } else {
                const int32_t a = IntArcTan2(int32_t(int64_t(Position.x) - trap->Position.x),
                                             int32_t(int64_t(Position.y) - trap->Position.y));
                const int32_t status = trap->GetStatus();
                if (status == kTrapNoMana) {
                    trap->WarnNoMana();
                } else if (status == kTrapReady) {
                    // With no creature to aim at, the target point lies one tile from the fired
                    // trap, at the angle taken from the two traps' positions.
                    CFixedVector point = trap->Position;
                    point.x += int32_t((int64_t(4096) * SineOf(a)) >> 16);
                    point.y -= int32_t((int64_t(4096) * CosineOf(a)) >> 16);
                    trap->FireShot(point, 0);
                }
                // Setting off a trap without a target counts as a slap for its owner, whatever its
                // status was.
                if (CPlayer* owner = trap->GetOwner())
                    ++owner->NumberOfSlaps;
            }
        }
    }
}

// --- The alarm ---

void CTrap::RunAlarm()
{
    CWorld* world = GetCurrentWorld();
    CPlayer* owner = GetOwner();
    if (!world || !owner)
        return;
    const int32_t now = Now();
    // True for 8 turns out of 16, shifted by the tag so that traps do not all search in the same
    // turns. With tag 3 it holds on turns 5 to 12, where the sum runs from 8 to 15.
    const bool m = ((uint32_t(now) + TagId) & 8u) != 0;
    if (m) {
        CRoom* room = owner->FindNearestRoomOfType(kRoomTypeGuardPost, Position);
        NearestRoom = room ? room->TagId : 0;
    }
    if (NearestRoom != 0 && !LiveRoom(NearestRoom))
        NearestRoom = 0;   // a saved tag that names no room
    if (NearestRoom == 0)
        return;
    // The effect appears every eighth turn for as long as a room is known, whether or not there is
    // an intruder.
    if ((now & 7) == 0) {
        CFixedVector at = Position;
        at.z = 2176;
        world->CreateEffectAt(kAlarmEffect, PlayerId, at, 0, nullptr);
    }
    if (!m)
        return;
    const GlobalVariables* globals = GetGlobalVariables();
    const int64_t radius = globals ? globals->GetU8(kVariableAlarmRadius) : 0;
    const int64_t reach = radius * radius * 4096;
    CCreature* intruder = nullptr;
    ForEachEnemyCreature(PlayerId, [&](CCreature& creature) {
        // The first creature in list order that passes is taken, not the nearest, which lets the
        // walk end early. The distance is compared before the costlier path test.
        if (PlanarMeasure(creature.Position, Position) < reach &&
            world->IsPathClear(creature.Position, Position, 0) && IsAttackable(creature)) {
            intruder = &creature;
            return true;
        }
        return false;
    });
    if (!intruder)
        return;
    CPlayer* enemy = intruder->GetOwner();
    const CFixedVector target = intruder->Position;
    // Help is sent when the enemy's threat exceeds three quarters of the owner's at that place.
    // Enemy 100 against own 80 leaves a need of 40; enemy 60 against 80 leaves 0 and nobody is
    // called.
    int32_t need = (enemy ? enemy->GetThreatNear(target, kAlarmThreatRadius) : 0) -
                   3 * owner->GetThreatNear(target, kAlarmThreatRadius) / 4;
    if (need <= 0 || owner->IsAnsweringAlarmNear(target, kAlarmThreatRadius))
        return;
    bool stop = false;
    WalkTagList<CThing>(owner->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (stop)
            return;
        CCreature& creature = *static_cast<CCreature*>(thing);
        const CreatureTypeData* type = creature.TypeData;
        // Called are the creatures of the guarding room alone, and of those only fighters that are
        // free, not angry and above a quarter of their health.
        if (!type || (type->TypeFlags & (kCreatureTypeWorker | kCreatureTypeOneShotReaper)) ||
            creature.IsInCallToArms() || creature.State.GetGroup() == kGroupFighting ||
            !creature.IsAvailableToFight() || creature.RoomId != NearestRoom ||
            !(creature.Health > creature.GetMaxHealth() / 4) || creature.State.Anger.State == kAngerAngry)
            return;
        const int32_t current = creature.State.CurrentState;
        // The state number is checked before it indexes StateTable; one outside the table counts
        // as class 0 and does not keep the creature back.
        const int32_t priority = current >= 0 && current < kCreatureStateCount ? StateTable[current].StateClass : 0;
        if (priority == 7 || priority == 3)
            return;
        // Already on its way to an alarm, so it is not sent again.
        if (current == 6 && creature.State.UtilityNewState == kStateAlarmArrive)
            return;
        const int32_t flags = creature.TypeId == 1 ? 128 : 0;
        // Both calls take the same flags, so the route tested is of the kind then walked. A
        // creature that cannot get there is passed over without lowering the need.
        if (!IsCreatureRouteAvailable(&creature, target, flags) ||
            !creature.State.InitMovementToPosition(target.x, target.y, kStateAlarmArrive, flags))
            return;
        creature.SetMovementMode(1, type->MovementSpeeds[1]);
        creature.State.DataTimerTick = 0;
        need -= type->GetThreatAtLevel(creature.Level);
        // Calling stops only below 0. With a need of 40 and creatures worth 20 each, the need goes
        // 20, 0, -20, so three are sent.
        if (need < 0)
            stop = true;
    });
}

// --- Group 24's exit: a creature leaving the disarm group ---

int32_t CState::ExitTrapDisarm()
{
    // While a saved game's removal unlinks the creatures the traps may
    // already be gone: leave everything alone.
    if (!Creature || IsCreatureRemovalQuiet())
        return 1;
    if (CTrap* trap = LiveTrap(Creature->TrapTagId)) {
        // The trap is freed only if it still names this creature, so a different disarmer recorded
        // there is not thrown out. The creature's own link is cleared in either case.
        if (trap->BeingDisarmed == Creature->TagId)
            trap->BeingDisarmed = 0;
    }
    Creature->TrapTagId = 0;
    return 1;
}
