// Creation and release of a creature: Init fills a pool record from its
// type when the thing manager hands it out; Release undoes every link the
// creature has to the world before the record goes back to the free list.
#include "game/creatures/Creature.h"
#include "game/bridge/BridgeThingFollow.h"
#include "game/loop/GameManager.h"

#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/FightSupport.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "game/world/GlobalVariables.h"
#include "game/loop/TurnPacket.h"
#include "game/things/DeadBody.h"
#include "library/Random.h"

#include <algorithm>

class CDeadBody;

namespace {

constexpr int32_t kInitialWorkModifier = 3276;   // 0.8 in 4096ths
constexpr int32_t kReactionDelay = 20;           // turns
constexpr uint8_t kObjectTypeLevelDial = 130;
// Level option bits: 6 holds back trigger event 4, the tool's replacement
// and the arrival sound; 7 the death cry.
constexpr uint8_t kOptionQuietRelease = 0x40;
constexpr uint8_t kOptionNoDeathCry = 0x80;
constexpr int32_t kShatterEffect = 260;
constexpr uint8_t kRoomTypeCombatPit = 16;
// The effect that rises as a creature leaves its body.
constexpr int32_t kDeadBodyEffect = 140;
constexpr int32_t kSampleReaperArrives = 251;
constexpr int32_t kSampleHeroArrives = 224;

bool ReadingSavedGame(const CWorld* world)
{
    return world && (world->Status & kWorldReadingSavedGame) != 0;
}

} // namespace

void CCreature::ClearOwnMembers()
{
    // Everything of the record's own part starts as a new record's: the
    // pool reuses records, so nothing of an earlier life may stay.
    RoomNode = TagLink{};
    PlayerTorturedCreatureTypeListNode = TagLink{};
    BattleNode = TagLink{};
    BlockList = 0;
    LightId = 0;
    InView = 0;
    IsInBattleFlag = 0;
    CanLeaveBattleAt = 0;
    EffectId = 0;
    Reserved15a = 0;
    Reserved15b = 0;
    Reserved15c = 0;
    Instance.Clear();
    WorkModifier = kInitialWorkModifier;
    WorkEnhancement = 0;
    LairId = RoomId = 0;
    MovementMode = 0;
    ReloadSpeed = 0;
    CarryingId = DraggingId = 0;
    BeingDragged = 0;
    PrisonOwner = 0;
    SkipScaleSetting = 0;
    Idle = 0;
    ReportingTo = 0;
    FearlessUntil = MovementEnd = 0;
    MyLeadersId = 0;
    PositionInParty = 0;
    GetPaid = 0;
    Flags = 0;
    Flags2 = 0;
    NextPossessionInfluenceTick = 0;
    CasinoBigWinnerGameTickRemaining = CasinoBigWinnerWinnings = 0;
    CasinoBigWinnerSlappedCount = 0;
    HighPriorityBody = 0;
    AttackTarget = 0;
    GoldHeld = ExperiencePoints = 0;
    Level = 1;
    CreatedAtMapX = CreatedAtMapY = 0;
    KillsInCombatPit = 0;
    GoodJob = 0;
    GoodAttackPlayerId = 0;
    GoodJobData = GoodTimeDelay = 0;
    PartyId = kNoParty;
    WanderRadius = 0;
    TriggerRoot = 0;
    TimeLastFiredSpell[0] = TimeLastFiredSpell[1] = TimeLastFiredSpell[2] = 0;
    TimeLastUsedMelee = 0;
    RebelDelay = 0;
    RebelTag = 0;
    RebelPos = NumberOfFollowers = 0;
    AlarmPosition[0] = AlarmPosition[1] = 0;
    TrapTagId = 0;
    DurationUntilAttemptingAnotherTrapDisarm = 0;
    ArmourTimer = InvulnerableTimer = FreezeTimer = ConcealedTimer = ChickenTimer = 0;
    ScapegoatTimer = InvisibleTimer = ObedientTimer = TurncoatTimer = TurncoatPlayer = 0;
    AngrySpecialTimer = SpeedChangeTimer = CreatureAlertTimer = 0;
    PoisonedTimer = PoisonedSeverity = PoisonedByPlayerId = 0;
    FearedTimer = FearedSeverity = FearedByCreatureId = 0;
    OnFireCounter = OnFirePlayerId = LastDroppedCounter = 0;
    FlagsByte = 0;
    PaymentNeeded = 0;
    PaymentAttempts = RevealCounter = 0;
    RevealPlayerId = 0;
    NBloodFootprints = NWaterFootprints = 0;
    FlyingHeightModifier = 0;
    MoveFromWorkCounter = 0;
    FollowingPossessedDelay = 0;
    PossessedCreatureFollowing = 0;
    FollowingPossessedPos = PossessedNumberOfFollowers = 0;
    PossessedMovementFlags = 0;
    ThrownDirection = 0;
    DamageFromWallHit = WallHitFlipIt = 0;
    OldForceVelocity = CFixedVector{};
    SneakingAs = SkeletonCreationTime = HypnotisedCreature = HypnotisedPrevOwner = 0;
    Reserved109[0] = Reserved109[1] = 0;
    CountDownStartTick = TriggerShowHealthUntil = LastSlapTick = PickupTick = 0;
    LastReactionTime = 0;
    LastReactionTarget = 0;
    HornyTick = 0;
    CurrentElectrocuteArtDescriptorIndex = kOwnElectrocuteAnimation;
    DrunkenTimer = PossessedTargetTag = 0;
    PossessedTargetAttackTime = 0;
    SuckedByInferno = 0;
    WorkFasterTimer = AttackCreatureHits = NHypnotisedAttacks = SpeedBlurTimer = 0;
    Scale = 4096;
    LightningTimer = 0;
    LastHelloTime = 0;
    ReaperTimer = PortalGeneratedFromId = 0;
    NameIndex = 0;
    BloodGroupIndex = 0;
    CasinoBigWinGameTick = 0;
    CasinoGamblingDuration = TorturedDuration = 0;
    NotUsed = TriggerRootRepeatCount = 0;
    GameTickInitialised = 0;
    Fight = CreatureFightRecord{};
    CreatureDying = 0;
}

void CCreature::Init(const CFixedVector& position, uint16_t player, CreatureTypeData* type)
{
    CWorld* world = GetCurrentWorld();
    const bool loading = ReadingSavedGame(world);
    const uint8_t typeId = TypeId;
    ClearOwnMembers();

    // 1: the moving-thing part, the type, the place and the player.
    CMovingThing::Init(kThingCreature);
    TypeId = typeId;
    TypeData = type;
    MoveTo(position);
    LastPosition = Position;
    Angle = LastAngle = 0;
    AirFriction = type ? type->Property59 : 0;
    AddToMapWho(kMapWhoOnTile);
    SetPlayer(player);

    // 2, 3: health at level 1, the state machine and its threshold.
    Health = GetMaxHealth();
    State.Init(this, world);
    State.Anger.UnhappyAt = type ? type->UnhappyThreshold : 1;
    State.Anger.UpdateState();

    // 4: the light that follows the creature (presentation: the bridge's,
    // none without one).
    LightId = 0;
    if (type && world && world->GameManager)
        LightId = BridgeFollow::CreateLight(world->GameManager->Engine, Position, type->LightDescriptor, 128, player);

    const uint32_t turn = world ? world->GetGameTurn() : 0;
    const uint32_t typeFlags = type ? type->TypeFlags : 0;
    // 6: one-shot reapers face the other way.
    if (typeFlags & kCreatureTypeOneShotReaper)
        Angle = LastAngle = 1024;
    // 7.
    SetMovementMode(0, 0);
    ReloadSpeed = 0;
    // 8: a creature that arrives shortly before a pay day counts as paid
    // for it. Before its player's pay-day clock has started no pay day is
    // near (the turns until it mean nothing then), so none is skipped.
    GetPaid = 0;
    if (const CPlayer* owner = GetOwner(); owner && (owner->PlayerFlags & CPlayer::kPlayerFlagPayDayTimer)) {
        const GlobalVariables* globals = GetGlobalVariables();
        const int64_t limit = globals ? int64_t(globals->GetI32(kVariableLateArrivalPayLimit)) : 0;
        if (int64_t(owner->GetTurnsUntilPayDay()) < limit)
            GetPaid = 1;
    }
    // 9.
    if (typeFlags & kCreatureTypeKnockOut)
        Flags |= kCreatureDeadBodyOnDestroy;
    Flags |= uint32_t(TagId % 10) << kCreatureFightProcessCounterShift;
    Flags |= kCreatureFlyingCreatureMovingUp;
    Flags2 = kCreaturePlayInstanceAnimation;
    // 10.
    CreatedAtMapX = uint16_t(Position.x >> 12);
    CreatedAtMapY = uint16_t(Position.y >> 12);
    GoodAttackPlayerId = player;
    RebelDelay = int32_t(turn);
    DurationUntilAttemptingAnotherTrapDisarm = int32_t(turn);
    // 11.
    FlagsByte = kCreatureFighter | kCreatureWorkerFlag;
    // 12.
    LastReactionTime = turn > uint32_t(kReactionDelay) ? int32_t(turn - kReactionDelay) : 0;
    // 13: the drawing scale.
    SetScale(4096);
    LastHelloTime = int32_t(turn);
    // 14: a saved game brings the creature's own name and blood back, so
    // nothing is drawn while one is read.
    if (!loading) {
        NameIndex = ChooseNameIndex();
        BloodGroupIndex = ChooseBloodGroupIndex();
    }
    // 15: how long the creature gambles before it grows fearless (turns).
    {
        const GlobalVariables* globals = GetGlobalVariables();
        CasinoGamblingDuration = globals ? globals->GetU16(kVariableCasinoGamblingDuration) : 0;
    }
    GameTickInitialised = int32_t(turn);
    // 16: the first non-worker creature starts its player's pay-day clock
    // (a saved game brings the clock back with the player). A worker costs
    // its player the worker upkeep, also when a saved game brings it back
    // (the player's load starts the upkeep sums from 0).
    if (CPlayer* owner = GetOwner()) {
        if (TypeId == kWorkerTypeId)
            owner->AddImpUpkeep();
        else if (!loading && !(owner->PlayerFlags & CPlayer::kPlayerFlagPayDayTimer))
            owner->StartPayDayTimer();
    }

    // 17: the render information.
    RenderInfo.Reset();
    RenderInfo.Tint[0] = RenderInfo.Tint[1] = RenderInfo.Tint[2] = 0xFF;
    RenderInfo.Tint[3] = 0x00;
    RenderInfo.ClearEffectMaterial();
    RenderInfo.SetOwnerTag(TagId);
    RenderInfo.DrawFlags[0] |= kDrawCreatureBit;
    if (type && type->HasAnimation(1) && !loading)
        RenderInfo.SetAnimation(&type->GetAnimation(1), GetSpeed(), 1, 1);
    else if (!type || !type->HasAnimation(1))
        RenderInfo.Reset();
    SetScale(4096);

    // 18: the fight record (cleared with the own members).
    // 19: the pilot, standing at the creature, with the creature's speed
    // and half its width as its limit and radius (world units x 16 make
    // 16.16 tiles).
    Pilot.Reset();
    Pilot.max_speed = GetSpeed() * 16;
    Pilot.radius = uint16_t((GetWidth() / 2) * 16);
    Pilot.SetPositionAndVelocity(Position.x, Position.y, 0, 0);
    // 20: the arrival sound (presentation) of a one-shot reaper, or of a
    // hero made in play on an objective tile (the tile flag byte's bit 5,
    // as the map keeps it).
    SoundHandle = 0;
    if (!loading && (typeFlags & kCreatureTypeOneShotReaper)) {
        PlaySample(kSampleReaperArrives);
    } else if (!loading && world && player == GoodPlayerId && player != 0 && turn > 1 &&
               !(world->GetLevelOptionByte() & kLevelOptionQuiet)) {
        const MapElement* element = world->GetMapElementAtPoint(Position);
        if (element && (element->FlagByte & kTileObjective))
            PlaySample(kSampleHeroArrives);
    }
}

uint16_t CCreature::ChooseNameIndex()
{
    CWorld* world = GetCurrentWorld();
    uint32_t scratch = 0;
    uint32_t* seed = world ? &world->GameSeed : &scratch;
    const uint16_t start = uint16_t(Random(kCreatureNameCount, seed, "Creature", __LINE__));
    const CPlayer* owner = GetOwner();
    if (!owner)
        return start;
    bool used[kCreatureNameCount] = {};
    WalkTagList<CThing>(owner->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        const CCreature* other = TagCast<const CCreature>(thing);
        if (other && other != this && other->NameIndex < kCreatureNameCount)
            used[other->NameIndex] = true;
    });
    for (int32_t step = 0; step < kCreatureNameCount; ++step) {
        const int32_t index = (start + step) % kCreatureNameCount;
        if (!used[index])
            return uint16_t(index);
    }
    return start;
}

uint8_t CCreature::ChooseBloodGroupIndex()
{
    CWorld* world = GetCurrentWorld();
    uint32_t scratch = 0;
    uint32_t* seed = world ? &world->GameSeed : &scratch;
    // A draw of 0..5 and a wrap from 6 to 0: seven blood colours.
    const uint8_t start = uint8_t(Random(6, seed, "Creature", __LINE__));
    const CPlayer* owner = GetOwner();
    if (!owner)
        return start;
    bool used[kBloodGroupCount] = {};
    WalkTagList<CThing>(owner->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        const CCreature* other = TagCast<const CCreature>(thing);
        if (other && other != this && other->BloodGroupIndex < kBloodGroupCount)
            used[other->BloodGroupIndex] = true;
    });
    for (int32_t step = 0; step < kBloodGroupCount; ++step) {
        const int32_t index = (start + step) % kBloodGroupCount;
        if (!used[index])
            return uint8_t(index);
    }
    return start;
}

void CCreature::ReleaseAttackers()
{
    for (int32_t slot = 0; slot < 8; ++slot) {
        for (uint16_t* attacker : {&Fight.MeleeAttackers[slot], &Fight.RangeAttackers[slot]}) {
            if (*attacker && IsTagAlive(*attacker)) {
                CThing* thing = TagCast<CThing>(ThingTagTable[*attacker]);
                if (thing && thing->Type == kThingCreature)
                    static_cast<CCreature*>(thing)->ForgetTarget(TagId);
            }
            *attacker = 0;
        }
    }
}

void CCreature::DestroyLight()
{
    CWorld* world = GetCurrentWorld();
    BridgeFollow::DestroyLight(world && world->GameManager ? world->GameManager->Engine : nullptr, LightId);
}

void CCreature::PlaySample(int32_t sample)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    if (!sound || !TypeData || !TypeData->SoundBank)
        return;
    // In water the footsteps splash.
    if (Flags2 & kCreatureInWater) {
        if (sample == 788)
            sample = 823;
        else if (sample == 789)
            sample = 824;
    }
    const int32_t at[3] = {Position.x, Position.y, Position.z};
    SoundHandle = sound->PlaySoundAt(SoundHandle, TypeData->SoundBank, sample, at);
}

void CCreature::RaiseByLevelDials()
{
    ThingManager* manager = GetThingManager();
    if (!manager)
        return;
    WalkTagList<CThing>(manager->ThingsList[kThingObject], &CThing::TypeNode, [&](CThing* thing) {
        const CObject* object = TagCast<const CObject>(thing);
        if (!object || object->TypeId != kObjectTypeLevelDial)
            return;
        // count - 1 level-ups, count - 1 taken unsigned: a dial at 0 gives
        // the most a creature can rise (9) instead of counting down from
        // four billion; every other count gives count - 1.
        const uint32_t rises = std::min<uint32_t>(uint32_t(object->KindData[0]) - 1u, 9u);
        for (uint32_t i = 0; i < rises; ++i)
            LevelUp();
    });
}

void CCreature::ReleaseConsequences()
{
    CWorld* world = GetCurrentWorld();
    const bool noTrace = (Flags & kCreatureLeaveNoTrace) != 0;
    const uint32_t typeFlags = TypeData ? TypeData->TypeFlags : 0;
    CPlayer* owner = GetOwner();

    const uint8_t options = world ? world->GetLevelOptionByte() : 0;
    // 3: trigger event 4 and the tool's replacement (both held back by
    // option bit 6).
    if (!noTrace && !(options & kOptionQuietRelease)) {
        if (!owner || !(owner->PlayerFlags & (1u << 13)))
            FireTriggerEvent(4);
        if ((Flags2 & kCreatureIsTool) && world) {
            ThingManager* manager = GetThingManager();
            CCreature* replacement = nullptr;
            CFixedVector centre;
            centre.x = CreatedAtMapX * 4096 + 2048;
            centre.y = CreatedAtMapY * 4096 + 2048;
            if (manager && manager->NewCreature(TypeId, GoodPlayerId, centre, &replacement) && replacement) {
                replacement->SetIsTool(1);
                replacement->RaiseByLevelDials();
            }
        }
    }
    // 4: a hypnotised creature frees its player's possessed creature.
    if ((Flags2 & kCreatureIsHypnotised) && owner && owner->CreaturePossessed &&
        IsTagAlive(owner->CreaturePossessed)) {
        CThing* possessed = TagCast<CThing>(ThingTagTable[owner->CreaturePossessed]);
        if (possessed && possessed->Type == kThingCreature)
            static_cast<CCreature*>(possessed)->HypnotisedCreature = 0;
    }
    // 5: the death cry (presentation), unless option bit 7 holds it back.
    if (!noTrace && !(options & kOptionNoDeathCry) && TypeData)
        PlaySample(218);
    // 6: a pit fighter released on a tile of its pit leaves it with the
    // pit's effect.
    if (!noTrace && (Flags & kCreatureCombatPitFighter) && world) {
        const MapElement* tile = world->GetMapElementAtPoint(Position);
        CRoom* room = tile && tile->GetRoomTag() != 0 ? tile->GetRoom() : nullptr;
        if (room && room->TypeId == kRoomTypeCombatPit)
            room->OnCreatureReleasedInPit(this);
    }
    // 7: a follower of a possessed creature.
    if (PossessedCreatureFollowing && IsTagAlive(PossessedCreatureFollowing)) {
        CThing* leader = TagCast<CThing>(ThingTagTable[PossessedCreatureFollowing]);
        if (leader && leader->Type == kThingCreature) {
            CCreature* possessed = static_cast<CCreature*>(leader);
            if (possessed->PossessedNumberOfFollowers > 0)
                --possessed->PossessedNumberOfFollowers;
        }
    }
    // 8: a frozen creature shatters and leaves no body; another shows its
    // type's death effect.
    if (!noTrace && world) {
        if (FreezeTimer) {
            world->CreateEffectAt(kShatterEffect, PlayerId, Position, 0, nullptr);
            Flags &= ~kCreatureDeadBodyOnDestroy;
        } else if (TypeData && TypeData->DeathEffectId) {
            world->CreateEffectAt(TypeData->DeathEffectId, PlayerId, Position, 0, nullptr);
        }
    }
    // 9: the dead body.
    uint16_t bodyTag = 0;
    if (!noTrace && (typeFlags & kCreatureTypeKnockOut) && (Flags & kCreatureDeadBodyOnDestroy)) {
        ThingManager* manager = GetThingManager();
        CDeadBody* body = nullptr;
        if (manager && manager->CreateDeadBody(TypeId, Position, Angle, NeutralPlayerId, Level, &body) && body)
            bodyTag = body->TagId;
        if (body && world) {
            // The body's effect rises from the creature's mesh point 5000
            // (its position without one), on the floor there.
            CFixedVector point = Position;
            fight::MeshPointOf(*this, 5000, point);
            point.z = world->GetFloorHeightAtPoint(point);
            world->CreateEffectAt(kDeadBodyEffect, PlayerId, point, 0, nullptr);
        }
    }
    // 10: a possessed creature ends its player's possession (on its body
    // when it left one), and the player pays the possession-loss mana.
    if ((Flags & kCreaturePossessed) && world) {
        PlayerCommand command{};
        command.Type = 21;
        command.Player = PlayerId;
        command.Param1 = bodyTag ? 1 : 0;
        command.Param2 = bodyTag;
        command.Param3 = PlayerId;
        world->ExecuteCommand(command);
        if (owner) {
            const GlobalVariables* globals = GetGlobalVariables();
            const int32_t loss = globals ? globals->GetU16(kVariablePossessionLossMana) : 0;
            owner->AddMana(-loss);
            owner->AddOneShotManaLoss(loss);
        }
    }
    // 11: gold.
    if (!noTrace)
        DropGold();
    // 12: the portal it came through counts one creature less (a saved tag
    // counts only while it names a live portal), and its lair goes.
    if (PortalGeneratedFromId != 0 && IsTagAlive(PortalGeneratedFromId))
        if (CRoom* portal = TagCast<CRoom>(ThingTagTable[PortalGeneratedFromId]);
            portal && (portal->TypeId == 3 || portal->TypeId == 25) && portal->GetCreaturesProduced() > 0)
            portal->SetData32(kRoomDataPortalCreatures, portal->GetCreaturesProduced() - 1);
    if (CObject* lair = LiveLairOf(*this)) {
        // The lair no longer names its creature, which is going anyway.
        lair->SetKindU16(objectdata::kLairCreature, 0);
        LairId = 0;
        lair->DestroyLair();
    }
    // 13: carried and dragged things.
    if (CarryingId && !noTrace)
        PutDownThing();
    if (DraggingId)
        StopDragging();
    CarryingId = DraggingId = 0;
    // 14: kill credit.
    if (Health <= 0) {
        uint16_t killer = ModifyingPlayerId;
        for (int32_t slot = 0; killer == 0 && slot < 8; ++slot) {
            for (uint16_t attacker : {Fight.RangeAttackers[slot], Fight.MeleeAttackers[slot]}) {
                if (killer == 0 && attacker && IsTagAlive(attacker)) {
                    const CThing* thing = TagCast<const CThing>(ThingTagTable[attacker]);
                    if (thing && thing->Type == kThingCreature)
                        killer = thing->PlayerId;
                }
            }
        }
        // Bit 8 of the type flags marks a hero type.
        if (!noTrace)
            CPlayer::CountKill(killer, PlayerId, TypeData && (TypeData->TypeFlags & (1u << 8)) ? 1 : 0);
    }
    // 15.
    ReleaseAttackers();
    // 16: a battle member leaves its battle.
    if (IsInBattleFlag && world)
        world->RemoveFromBattle(this);
    // 17: a worker's upkeep goes with it.
    if (TypeId == kWorkerTypeId)
        if (CPlayer* owner = GetOwner())
            owner->RemoveImpUpkeep();
    // 18: a creature that counted against the portal limit goes back to
    // its player's pool.
    if (Flags & kCreatureContributesToPortalLimit)
        if (CPlayer* owner = GetOwner())
            owner->CreaturePool.AddCreatures(TypeId, 1);
    // 19: a level objective that names the creature.
    if (world) {
        for (int32_t i = 0; i < kLevelObjectiveCount; ++i) {
            const LevelObjective* objective = world->GetLevelObjective(i);
            if (objective && objective->Objective == TagId)
                world->SetLevelObjective(i, 0, 0);
        }
    }
}

uint16_t CCreature::Release()
{
    // 1.
    RenderInfo.SetOwnerTag(0);
    RenderInfo.DrawFlags[0] &= uint8_t(~kDrawCreatureBit);
    BlockList = 0;
    // 2: while the game is over, the world detaches or the manager removes
    // every thing, a release only unlinks: a tool's replacement would
    // otherwise refill the list the manager is emptying.
    CWorld* world = GetCurrentWorld();
    const bool quiet = !world || world->IsGameOver() || world->Detaching || IsCreatureRemovalQuiet();
    if (!quiet)
        ReleaseConsequences();
    // 20: always.
    State.Release();
    RoomId = 0;
    DestroyLight();
    BridgeFollow::FinishEffect(EffectId);
    RemoveFromPlayer();
    RemoveFromMapWho();
    return CThing::Release();
}
