// A creature's timed conditions (frozen, poisoned, feared, on fire, the
// speed changes ...), its movement speed queries and the per-turn choice of
// its animation and drawing flags.
//
// Units: timers in game turns left (16-bit); speeds in world units per turn;
// percentages in hundredths; animation speeds and phases in 4096ths.
//
// What is simulation and what is presentation: the timers, the speed, the
// state changes, the render info's animation and frame fields (they end
// instances) and every Random draw are simulation. Effects, samples,
// materials, tint and drawing flags are presentation; where a rule draws
// Random for an effect the draw happens with or without an engine.
#include <algorithm>
#include <cstdint>

#include "game/bridge/GameMessage.h"
#include "game/bridge/BridgeThingFollow.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureInstance.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "sound/SoundSystem.h"

namespace {

// Effects made at the creature.
constexpr int32_t kEffectAlert = 117;
constexpr int32_t kEffectFrozen = 114;
constexpr int32_t kEffectFeared = 336;
constexpr int32_t kEffectInvulnerable = 149;
constexpr int32_t kEffectFire = 88;
// Samples of the type's bank.
constexpr int32_t kSampleOnFire = 832;
constexpr int32_t kSampleFlying = 327;
constexpr int32_t kSampleFlyingLoud = 338;
constexpr int32_t kSampleHitKind1 = 276;
constexpr int32_t kSampleHit = 443;
// The engine message sent when a possessed creature thaws.
constexpr int32_t kMessageUnfrozen = kMessageTint;
// The state of a frozen creature and of the fall-back.
constexpr int32_t kStateFrozen = 218;
constexpr int32_t kStateIdle = 1;
// Drawing alphas.
constexpr uint8_t kAlphaNormal = 255;
constexpr uint8_t kAlphaFrozen = 128;
constexpr uint8_t kAlphaInvisible = 100;
// The world's effect materials (presentation: the engine's material ids).
constexpr int32_t kMaterialFire = 1;
constexpr int32_t kMaterialInvisible = 2;
constexpr int32_t kMaterialPoison = 3;
constexpr int32_t kMaterialFrozen = 4;
// Animation ids.
constexpr int32_t kAnimWalk = 1;
constexpr int32_t kAnimRun = 2;
constexpr int32_t kAnimDying = 7;
constexpr int32_t kAnimDragging = 19;
constexpr int32_t kAnimWorkerSleep = 20;
constexpr int32_t kAnimReaperDone = 23;
constexpr int32_t kAnimSleep = 24;
constexpr int32_t kAnimElectrocuted = 25;
constexpr int32_t kAnimWorkerTask = 32;
constexpr int32_t kAnimDrunk = 34;
constexpr int32_t kAnimMode2 = 38;
constexpr int32_t kAnimStand = 39;
constexpr int32_t kAnimWalkForeign = 40;
constexpr int32_t kAnimDyingStill = 41;
// States that pick an animation of their own.
constexpr int32_t kStateWorkerTask = 214;
constexpr int32_t kStateSleeping = 76;
// Type ids with their own flying sound and drawing flag.
constexpr uint8_t kTypeLoudFlyerA = 12;
constexpr uint8_t kTypeLoudFlyerB = 20;
constexpr uint32_t kTypeFlagWorkerSleep = 1u << 7;

CWorld* World()
{
    return GetCurrentWorld();
}

void MakeEffect(int32_t effect, uint16_t player, const CFixedVector& at)
{
    if (CWorld* world = World())
        world->CreateEffectAt(effect, player, at, 0, nullptr);
}

uint32_t Draw(uint32_t range, int line)
{
    CWorld* world = World();
    return world ? Random(std::max<uint32_t>(range, 1), &world->GameSeed, "Creature", line) : 0;
}

// Counts a 16-bit timer down; true when it ran (its old value was nonzero).
bool CountDown(uint16_t& timer)
{
    if (timer == 0)
        return false;
    --timer;
    return true;
}

bool NoInstanceRuns(const CreatureInstanceRecord& instance)
{
    return instance.Type == kInstanceNone || instance.Type == kInstanceIdle;
}

} // namespace

// --- Speed ---

bool CCreature::IsSlowedByWounds() const
{
    if (!TypeData || (TypeData->TypeFlags & kCreatureTypeWorker))
        return false;
    return int64_t(Health) < int64_t(GetMaxHealth()) * 20 / 100;
}

int32_t CCreature::ApplySpeedRules(int32_t speed, bool onWater, bool onLava) const
{
    const bool flies = TypeData && (TypeData->TypeFlags & kCreatureTypeFlies);
    // The range of the stored speed (SetSpeed).
    auto keep = [](int64_t value) { return int32_t(std::clamp<int64_t>(value, 0, 4095)); };
    speed = keep(speed);
    if (IsSlowedByWounds())
        speed = keep(int64_t(speed) * 20 / 100);
    if (onWater && !flies)
        speed = keep(int64_t(speed) * 50 / 100);
    if (onLava && !flies)
        speed = keep(int64_t(speed) * 150 / 100);
    const CPlayer* owner = GetOwner();
    if (owner && owner->GetSpeedBonus() > 0)
        speed = keep(int64_t(speed) * (owner->GetSpeedBonus() + 10) * 10 / 100);
    if (Flags & kCreaturePossessed)
        speed = keep(int64_t(speed) * (GetModifierPercentage(21) + 100) / 100);
    else if (Flags2 & kCreatureInfluencedByPossessed)
        speed = keep(int64_t(speed) * (GetModifierPercentage(21) + 100) / 200);
    return speed;
}

int32_t CCreature::GetSpeedForMovementMode(int32_t mode) const
{
    if (!TypeData)
        return 0;
    const int32_t base = TypeData->MovementSpeeds[mode == 1 ? 1 : mode == 2 ? 2 : 0];
    CWorld* world = World();
    const MapElement* element = world ? world->GetMapElementAtPoint(Position) : nullptr;
    const TerrainDefinition* terrain = element ? &GetTerrainRecord(element->TerrainType) : nullptr;
    return ApplySpeedRules(base, terrain && IsWaterTerrain(*terrain), terrain && IsLavaTerrain(*terrain));
}

void CCreature::ChangeSpeedTemporarily(int32_t percent, int32_t seconds)
{
    if (SpeedChangeTimer != 0)
        return;
    const int32_t turnsPerSecond = GetTurnsPerSecond();
    const int64_t walk = TypeData ? TypeData->MovementSpeeds[0] : 0;
    const int64_t changed = std::max<int64_t>(walk / 4, int64_t(GetSpeed()) * percent / 100);
    SetSpeed(int32_t(std::min<int64_t>(changed, int64_t(turnsPerSecond) * 4096)));
    SpeedChangeTimer = uint16_t(std::clamp<int64_t>(int64_t(seconds) * turnsPerSecond, 0, 65535));
    ReloadSpeed = 1;
}

// --- Status setters ---

void CCreature::Freeze(int32_t turns)
{
    if ((TypeData && (TypeData->TypeFlags & kCreatureTypeOneShotReaper)) || FreezeTimer != 0)
        return;
    FreezeTimer = uint16_t(std::clamp(turns, 0, 65535));
    CancelInstance();
    SetState(kStateFrozen);
}

void CCreature::SetObedient(int32_t turns)
{
    if (ObedientTimer != 0)
        return;
    ObedientTimer = uint16_t(std::clamp(turns, 0, 65535));
    SetSpeed(int32_t(int64_t(GetSpeed()) * 125 / 100));
}

void CCreature::SetAlert(int32_t percent, int32_t turns)
{
    SetSpeed(int32_t(std::clamp<int64_t>(int64_t(percent) * GetSpeed() / 100, INT32_MIN, INT32_MAX)));
    CreatureAlertTimer = uint16_t(std::clamp(turns, 0, 65535));
}

void CCreature::SetPoisoned(int32_t severity, int32_t turns)
{
    PoisonedSeverity = uint16_t(severity);
    PoisonedTimer = uint16_t(std::clamp(turns, 0, 65535));
}

void CCreature::SetFeared(int32_t severity, int32_t turns)
{
    FearedSeverity = uint16_t(severity);
    FearedTimer = uint16_t(std::clamp(turns, 0, 65535));
}

void CCreature::SetOnFire(int32_t turns, uint16_t player)
{
    OnFireCounter = uint16_t(std::clamp(turns, 0, 65535));
    OnFirePlayerId = player;
}

void CCreature::SetSkeletonArmyMember()
{
    Flags |= kCreatureSkeletonFromSkeletonArmy;
    CWorld* world = World();
    SkeletonCreationTime = uint16_t(world ? world->GetGameTurn() : 0);
}

// --- Sounds (presentation) ---

void CCreature::PlayHitSound(uint32_t bank)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    if (!sound || bank == 0)
        return;
    const int32_t sample = TypeData && TypeData->HitEffectKind == 1 ? kSampleHitKind1 : kSampleHit;
    const int32_t at[3] = {Position.x, Position.y, Position.z};
    sound->PlaySoundAt(0, bank, sample, at);
}

void CCreature::PlayFlyingSound()
{
    CWorld* world = World();
    if (!world || !TypeData || !(TypeData->TypeFlags & kCreatureTypeFlies))
        return;
    const uint16_t local = world->LocalPlayerId;
    const CPlayer* player =
        local != 0 && IsTagAlive(local) ? TagCast<const CPlayer>(ThingTagTable[local]) : nullptr;
    if (!player || player->CreaturePossessed == 0)
        return;
    const uint8_t id = TypeData->GetTypeId();
    if (id != kTypeLoudFlyerA && id != kTypeLoudFlyerB) {
        if (IsFlying())
            PlaySample(kSampleFlying);
        return;
    }
    PlaySample(kSampleFlyingLoud);
    if (CSoundSystemInterface* sound = GetSoundSystem(); sound && SoundHandle != 0)
        SoundHandle = sound->SetSoundParameter(SoundHandle, 3, State.Anger.State == 2 ? 100 : 0);
}

// --- The per-turn timers ---

void CCreature::ProcessStatusTimers()
{
    if (!TypeData || (TypeData->TypeFlags & kCreatureTypeOneShotReaper))
        return;
    const CreatureTypeData& type = *TypeData;
    const int32_t walk = type.MovementSpeeds[0];

    // 1, 2: the two speed timers; the walk speed comes back when both end.
    if (CountDown(SpeedChangeTimer) && SpeedChangeTimer == 0 && CreatureAlertTimer == 0)
        SetSpeed(walk);
    if (CreatureAlertTimer != 0) {
        MakeEffect(kEffectAlert, PlayerId, Position);
        --CreatureAlertTimer;
        if (CreatureAlertTimer == 0 && SpeedChangeTimer == 0)
            SetSpeed(walk);
    }
    // 3, 4.
    CountDown(WorkFasterTimer);
    if (CountDown(ArmourTimer) && ArmourTimer % 16 == 0)
        MakeEffect(kEffectAlert, PlayerId, Position);

    // 5: frozen, or poisoned.
    const bool frozen = FreezeTimer != 0;
    if (frozen) {
        --FreezeTimer;
        if (FreezeTimer == 0 && (Flags & kCreaturePossessed)) {
            if (CWorld* world = World()) {
                GameMessage message;
                message.Id = kMessageUnfrozen;
                message.Param1 = PlayerId;
                message.Param2 = type.Property142;
                message.Param3 = 0;
                world->SendEngineMessage(message);
            }
        }
        if ((FreezeTimer & 15) == 0)
            MakeEffect(kEffectFrozen, PlayerId, Position);
    } else if (CountDown(PoisonedTimer)) {
        ChangeHealth(-int32_t(PoisonedSeverity), PoisonedByPlayerId, 0);
    }

    // 6: fear from the one who frightened it.
    if (CountDown(FearedTimer)) {
        AddFear(FearedSeverity, FearedByCreatureId);
        if ((FearedTimer & 4) == 0) {
            CEffect* fear = nullptr;
            if (CWorld* world = World())
                if (world->CreateEffectIfVisible(kEffectFeared, NeutralPlayerId, Position, Position, 0, &fear))
                    BridgeFollow::AttachEffect(fear, TagId, 0);
        }
    }

    // 7, 8.
    if (CountDown(InvulnerableTimer) && InvulnerableTimer % 32 == 0)
        MakeEffect(kEffectInvulnerable, PlayerId, Position);
    if (CountDown(ChickenTimer) && ChickenTimer == 0) {
        SetState(kStateIdle);
        RenderInfo.AnimationId = 0;
    }

    // 9.
    CountDown(ConcealedTimer);
    CountDown(ScapegoatTimer);
    const bool invisible = CountDown(InvisibleTimer);
    CountDown(ObedientTimer);
    CountDown(TurncoatTimer);

    // 10: on fire. The three effects' draws are made every burning turn.
    if (OnFireCounter != 0) {
        PlaySample(kSampleOnFire);
        const int32_t width = GetWidth();
        const int32_t height = GetHeight();
        for (int32_t i = 0; i < 3; ++i) {
            CFixedVector at = Position;
            at.x += int32_t(Draw(uint32_t(std::max(width, 0)), __LINE__)) - width / 2;
            at.y += int32_t(Draw(uint32_t(std::max(width, 0)), __LINE__)) - width / 2;
            at.z += int32_t(Draw(uint32_t(std::max(height, 0)), __LINE__));
            MakeEffect(kEffectFire, PlayerId, at);
        }
        if (--OnFireCounter == 0) {
            RenderInfo.ClearEffectMaterial();
            OnFirePlayerId = 0;
            if (CSoundSystemInterface* sound = GetSoundSystem(); sound && SecondSoundHandle != 0)
                SecondSoundHandle = sound->SetSoundParameter(SecondSoundHandle, 0, 0);
        }
    }

    // 11: this turn's alpha; the colour-add bytes are cleared.
    const uint8_t alpha = frozen ? kAlphaFrozen : invisible ? kAlphaInvisible : kAlphaNormal;
    RenderInfo.Tint[0] = RenderInfo.Tint[1] = RenderInfo.Tint[2] = 0;
    RenderInfo.Tint[3] = alpha;
    if (frozen || invisible)
        RenderInfo.DrawFlags[2] |= kDrawAlphaEnabled;
    else
        RenderInfo.DrawFlags[2] &= uint8_t(~kDrawAlphaEnabled);
}

// --- The animation of the turn ---

namespace {

// The animation of the running instance's row, 0 without one.
int32_t RunningInstanceAnimation(const CCreature& creature)
{
    return NoInstanceRuns(creature.Instance) ? 0 : creature.GetInstanceAnimationId();
}

// The object types whose main animations are the bat's and the chicken's
// looks.
constexpr uint8_t kObjectTypeBat = 12;
constexpr uint8_t kObjectTypeChickenLook = 9;

// The main animation record of an object type, or null when the level has
// no such type or the type has no main animation.
const AnimationRecord* ObjectTypeAnimation(uint8_t objectType)
{
    CWorld* world = World();
    const ObjectTypeData* type = world ? world->GetObjectType(objectType) : nullptr;
    const AnimationRecord* record = type ? type->GetMainAnimation() : nullptr;
    return IsAnimationPresent(record) ? record : nullptr;
}

} // namespace

const AnimationRecord* CCreature::GetFormAnimation() const
{
    if (!TypeData || IsDying())
        return nullptr;
    if ((TypeData->TypeFlags & kCreatureTypeWorker) && State.CurrentState == kStateWorkerTask)
        return nullptr;
    if ((TypeData->TypeFlags & kCreatureTypeOneShotReaper) && (Flags2 & kCreatureReaperComplete))
        return nullptr;
    if (Flags & kCreatureVampireIsBat)
        return ObjectTypeAnimation(kObjectTypeBat);
    if (ChickenTimer != 0)
        return ObjectTypeAnimation(kObjectTypeChickenLook);
    return nullptr;
}

void CCreature::UpdateAnimation()
{
    if (!TypeData)
        return;
    const CreatureTypeData& type = *TypeData;
    const uint32_t typeFlags = type.TypeFlags;
    const bool reaper = (typeFlags & kCreatureTypeOneShotReaper) != 0;
    const bool worker = (typeFlags & kCreatureTypeWorker) != 0;

    // 1: speed blur and lightning.
    const bool blur = CountDown(SpeedBlurTimer) || SuckedByInferno != 0;
    const bool lightning = LightningTimer > 1;
    CountDown(LightningTimer);

    // 2: the effect material; the last that applies wins.
    if (!reaper) {
        int32_t material = 0;
        if (OnFireCounter != 0)
            material = kMaterialFire;
        if (InvisibleTimer != 0)
            material = kMaterialInvisible;
        if (PoisonedTimer != 0)
            material = kMaterialPoison;
        if (FreezeTimer != 0)
            material = kMaterialFrozen;
        if (material != 0)
            RenderInfo.SetEffectMaterial(material, 0);
        else
            RenderInfo.ClearEffectMaterial();
    }

    // 3.
    if (SkipScaleSetting == 0 && !reaper)
        SetScale(4096);

    // 4: a suspended state keeps its look.
    if (State.SuspendTime != 0)
        return;

    // 5: the animation and its speed.
    int32_t pilotVx = 0, pilotVy = 0;
    Pilot.GetVelocity(pilotVx, pilotVy);
    const bool possessed = (Flags & kCreaturePossessed) != 0;
    const bool moved = pilotVx != 0 || pilotVy != 0 ||
                       (possessed && (LastPosition.x != Position.x || LastPosition.y != Position.y));
    const bool drunk = DrunkenTimer != 0;
    const int32_t instanceAnimation = RunningInstanceAnimation(*this);
    int32_t id = 0;
    int32_t speed = 4096;
    const AnimationRecord* record = nullptr;   // set directly, not by id
    bool objectLook = false;                   // the look of an object type
    bool once = false;
    if (IsDying()) {
        id = NoInstanceRuns(Instance) ? kAnimDyingStill : kAnimDying;
        speed = GetSpeed();
    } else if (worker && State.CurrentState == kStateWorkerTask) {
        id = kAnimWorkerTask;
        once = true;
    } else if (Flags & kCreatureVampireIsBat) {
        id = 1;
        record = ObjectTypeAnimation(kObjectTypeBat);
        objectLook = true;
    } else if (ChickenTimer != 0) {
        id = 1;
        record = ObjectTypeAnimation(kObjectTypeChickenLook);
        objectLook = true;
        speed = int32_t(std::min<int64_t>(int64_t(std::abs(pilotVx)) + std::abs(pilotVy), 4096 * 16));
    } else if (Flags & kCreatureBeingElectrocuted) {
        // The electrocution art: the type's own animation 25; a chosen art
        // of the world's list is the engine's, so the type's own stands in.
        id = kAnimElectrocuted;
        Flags &= ~kCreatureBeingElectrocuted;
    } else if (DraggingId != 0) {
        id = kAnimDragging;
        speed = GetSpeed();
    } else if (State.CurrentState == kStateSleeping) {
        id = worker && (typeFlags & kTypeFlagWorkerSleep) ? kAnimWorkerSleep : kAnimSleep;
        RenderInfo.DrawFlags[0] &= uint8_t(~kDrawCreatureBit);
    } else if (moved || MovementMode == 2) {
        if (MovementMode == 1) {
            id = drunk ? kAnimDrunk : kAnimRun;
        } else if (MovementMode == 2) {
            id = drunk ? kAnimDrunk : kAnimMode2;
        } else {
            id = drunk ? kAnimDrunk : kAnimWalk;
            if (!drunk && type.HasAnimation(kAnimWalkForeign)) {
                CWorld* world = World();
                const MapElement* element = world ? world->GetMapElementAtPoint(Position) : nullptr;
                if (!element || element->GetOwnerTag() != PlayerId)
                    id = kAnimWalkForeign;
            }
        }
        if (instanceAnimation != 0) {
            id = instanceAnimation;
            speed = 4096;
        }
    } else {
        id = kAnimStand;
        if (instanceAnimation != 0 && (Flags2 & kCreaturePlayInstanceAnimation)) {
            id = instanceAnimation;
            speed = 4096;
        }
    }
    if (reaper && (Flags2 & kCreatureReaperComplete)) {
        id = kAnimReaperDone;
        record = nullptr;
        objectLook = false;
        speed = GetSpeed();
    }

    // 6: start it when it is new.
    if (!record) {
        if (objectLook || !type.HasAnimation(id)) {
            // No look (a form whose object type has no animation, or an id
            // the type lacks): the id goes with the record, so that a saved
            // game, which keeps only the id, does not bring a record back.
            RenderInfo.Reset();
            RenderInfo.AnimationId = 0;
            return;
        }
        record = &type.GetAnimation(id);
    }
    // A new choice starts at once: a queued animation would be a record
    // address that a saved game does not keep, and a reloaded game must go
    // on as the running one does.
    if (RenderInfo.Animation != record || RenderInfo.AnimationId != id) {
        RenderInfo.SetAnimation(record, speed, uint8_t(id), 1);
        if (once)
            RenderInfo.FlagBits |= kRenderStopLooping;
        RenderInfo.EventPhase = RenderInfo.SecondEventPhase = 0;
        if (record->Kind == 6 && id >= 0 && id < kCreatureFootstepCount) {
            // A frame count of 0 gives no step moments.
            const int32_t frames = AnimationFrameCount(*record);
            if (frames > 0) {
                RenderInfo.EventPhase = int32_t(int64_t(type.FootstepFrames[id][0]) * 4096 / frames);
                RenderInfo.SecondEventPhase = int32_t(int64_t(type.FootstepFrames[id][1]) * 4096 / frames);
            }
        }
    }
    uint8_t second = uint8_t(RenderInfo.DrawFlags[1] & ~0xF8);
    if (id == 5 || id == 6)
        second |= 0x08;
    if (blur)
        second |= 0x10;
    if (OnFireCounter != 0)
        second |= 0x20;
    if (worker || type.GetTypeId() == kTypeLoudFlyerA)
        second |= 0x40;
    if (reaper)
        second |= 0x80;
    RenderInfo.DrawFlags[1] = second;
    RenderInfo.DrawFlags[2] = uint8_t((RenderInfo.DrawFlags[2] & ~0x03) | (lightning ? 0x02 : 0x00));

    // 7: the turn's advance; walking animations play at the movement speed.
    if (FreezeTimer == 0) {
        if (id == kAnimWalk || id == kAnimRun) {
            const int32_t now = GetSpeed();
            if (now != 0 && now != RenderInfo.Speed)
                RenderInfo.SetFrameSpeed(now);
        }
        RenderInfo.Advance();
    }
}
