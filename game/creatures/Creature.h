#pragma once
// CCreature: thing kind 0, every monster, hero and worker on the map. The
// thing manager keeps a pool of 448 that are constructed once (each keeps
// its tag for the whole game) and hands them out; a creature is filled from
// its type by Init when it is taken and undone by Release when it goes back
// to the free list.
//
// The record: the moving-thing part, the pilot, four list nodes, the state
// machine (CState, with the anger record), the type, and the creature's own
// members. The saved record is TypeId, the moving-thing part (116 bytes),
// the state block (273), the fight record (65), the pilot (274) and the
// creature's own block from the instance record to GameTickInitialised
// (369): 1098 bytes, each block field by field, little-endian.
//
// Units: game turns are values of the world's game turn; speeds in world
// units per turn; Scale and WorkModifier in 4096ths (4096 = 1.0); tags are
// 16-bit tag ids (0 = none).
//
// Three members keep the names the world and thing code already use for
// them: Flags is the first flag word (Flags1), FlagsByte the level-data flag
// byte (Flags), AttackTarget the tag of the thing attacked by order
// (AttackingId). The dump prints the record's own names.
#include <cstdint>

#include "game/creatures/Pilot.h"
#include "game/creatures/State.h"
#include "game/things/Thing.h"

struct CreatureTypeData;
struct MapElement;
struct TriggerWhen;
struct TriggerAction;
class CRoom;
class ByteReader;
class ByteWriter;

// Flags (the first flag word, Flags1) bits.
inline constexpr uint32_t kCreatureInHand = 1u << 0;
inline constexpr uint32_t kCreatureContributesToPortalLimit = 1u << 1;
inline constexpr uint32_t kCreatureAttackAbnormalTargets = 1u << 2;
inline constexpr uint32_t kCreatureRebelActive = 1u << 3;
inline constexpr uint32_t kCreatureRebelLeader = 1u << 4;
inline constexpr uint32_t kCreatureDeadBodyOnDestroy = 1u << 5;
inline constexpr uint32_t kCreatureLeaveNoTrace = 1u << 6;
inline constexpr uint32_t kCreaturePossessed = 1u << 7;
inline constexpr uint32_t kCreatureHeldByPossessed = 1u << 8;
inline constexpr uint32_t kCreatureThrownByPossessed = 1u << 9;
inline constexpr uint32_t kCreatureBeingElectrocuted = 1u << 10;
inline constexpr uint32_t kCreatureVampireIsBat = 1u << 11;
inline constexpr uint32_t kCreatureCreeping = 1u << 12;
inline constexpr uint32_t kCreaturePraying = 1u << 13;
inline constexpr uint32_t kCreatureLeaving = 1u << 14;
inline constexpr uint32_t kCreatureCombatPitFighter = 1u << 15;
inline constexpr uint32_t kCreatureCannotLeaveHealthLoss = 1u << 16;
inline constexpr uint32_t kCreatureIgnoringDoorsBit = 1u << 17;
inline constexpr uint32_t kCreatureIgnoringLockedRegionBit = 1u << 18;
inline constexpr uint32_t kCreatureCheckingAllDoorsBit = 1u << 19;
inline constexpr uint32_t kCreatureCallToArmsOn = 1u << 20;
inline constexpr uint32_t kCreatureFlagDying = 1u << 21;   // CreatureDying
inline constexpr int32_t kCreatureFightProcessCounterShift = 22;
inline constexpr uint32_t kCreatureFightProcessCounter = 0xFu << 22;
inline constexpr uint32_t kCreatureWasLastDroppedOnARoom = 1u << 26;
inline constexpr uint32_t kCreatureShouldDelayGetUp = 1u << 27;
inline constexpr uint32_t kCreatureFlyingCreatureMovingUp = 1u << 28;
inline constexpr uint32_t kCreatureLeavingLava = 1u << 29;
inline constexpr uint32_t kCreatureSkeletonFromSkeletonArmy = 1u << 30;
inline constexpr uint32_t kCreatureSniperMode = 1u << 31;
// Flags2 bits.
inline constexpr uint32_t kCreatureIsHypnotised = 1u << 0;
inline constexpr uint32_t kCreatureAnimBackwards = 1u << 1;
inline constexpr uint32_t kCreatureCantBeResurrected = 1u << 2;
inline constexpr uint32_t kCreatureInfluencedByPossessed = 1u << 3;
inline constexpr uint32_t kCreatureHasBeenConverted = 1u << 4;
inline constexpr uint32_t kCreatureSkipNextPayment = 1u << 5;
inline constexpr uint32_t kCreatureIsAttackable = 1u << 6;
inline constexpr uint32_t kCreatureDestroysRooms = 1u << 7;
inline constexpr uint32_t kCreatureIsTool = 1u << 8;
inline constexpr uint32_t kCreatureHasBeenKnockedOut = 1u << 9;
inline constexpr uint32_t kCreatureDieInstantly = 1u << 10;
inline constexpr uint32_t kCreaturePlayInstanceAnimation = 1u << 11;
inline constexpr uint32_t kCreatureCasinoGamblingFearless = 1u << 12;
inline constexpr uint32_t kCreatureTortureVoluntary = 1u << 13;
inline constexpr uint32_t kCreatureIsHasted = 1u << 14;
inline constexpr uint32_t kCreatureIsSlowed = 1u << 15;
inline constexpr uint32_t kCreatureEnteredObjectiveTile = 1u << 16;
inline constexpr uint32_t kCreatureIsOneShotReaper = 1u << 17;
inline constexpr uint32_t kCreatureReaperComplete = 1u << 18;
inline constexpr uint32_t kCreatureFleeing = 1u << 19;
inline constexpr uint32_t kCreatureInWater = 1u << 20;
// The level-data flag byte (FlagsByte) bits.
inline constexpr uint8_t kCreatureFighter = 0x01;
inline constexpr uint8_t kCreaturePartyLeader = 0x02;
inline constexpr uint8_t kCreaturePartyMember = 0x04;
inline constexpr uint8_t kCreatureWorkerFlag = 0x08;
// Creature type flag word bits.
inline constexpr uint32_t kCreatureTypeWorker = 1u << 0;
inline constexpr uint32_t kCreatureTypeFlies = 1u << 13;
inline constexpr uint32_t kCreatureTypeNoDamage = 1u << 14;     // the one-shot reaper type
inline constexpr uint32_t kCreatureTypeOneShotReaper = 1u << 14;
inline constexpr uint32_t kCreatureTypeKnockOut = 1u << 15;     // leaves a dead body; can be knocked out
inline constexpr uint32_t kCreatureTypeCountsKills = 1u << 8;
inline constexpr uint32_t kCreatureTypeFixedHealth = 1u << 22;
inline constexpr uint32_t kCreatureTypeDeathEscape = 1u << 23;
inline constexpr uint32_t kCreatureTypeRevealsTraps = 1u << 26;
inline constexpr uint32_t kCreatureTypeSubstitute = 1u << 27;
// Spell slots of a creature (a fourth slot of the possession commands calls
// a follower instead).
inline constexpr int32_t kCreatureSpellSlots = 3;
// PartyId of a creature in no party.
inline constexpr uint8_t kNoParty = 255;
// CurrentElectrocuteArtDescriptorIndex of the type's own animation.
inline constexpr uint8_t kOwnElectrocuteAnimation = 255;
// Personal names and blood colours.
inline constexpr int32_t kCreatureNameCount = 500;
inline constexpr int32_t kBloodGroupCount = 7;   // indexes 0..6

// The saved record: the type id, the moving-thing part and four blocks.
inline constexpr int32_t kCreatureStateBlockSize = kStateBlockSize;   // 273
inline constexpr int32_t kCreatureFightBlockSize = 65;
inline constexpr int32_t kCreaturePilotBlockSize = 274;
inline constexpr int32_t kCreatureOwnBlockSize = 369;   // the instance record to GameTickInitialised
inline constexpr int32_t kCreatureInstanceRecordSize = 34;
inline constexpr int32_t kCreatureHeaderSize = 5;       // TypeId, TagId, PlayerId: read by the manager
inline constexpr int32_t kCreatureMovingPartSize = 2 + 2 + kPositionBlockSize + kPhysicalPartSize +
                                                  kMovingPartSize;   // 116
inline constexpr int32_t kCreatureSavedRecordSize = 1 + kCreatureMovingPartSize + kCreatureStateBlockSize +
                                                   kCreatureFightBlockSize + kCreaturePilotBlockSize +
                                                   kCreatureOwnBlockSize;   // 1098
static_assert(kCreatureMovingPartSize == 116, "the moving-thing part of a creature record is 116 bytes");
static_assert(kCreatureSavedRecordSize == 1098, "a saved creature record is 1098 bytes");

// The fight record: the creature's target, its attackers and its fear
// (65 bytes in the save record).
struct CreatureFightRecord {
    int32_t AttackRangeSquared = 0;   // (world units)^2 >> 12
    uint16_t Attacking = 0;
    uint16_t RangeAttackers[8] = {};
    uint16_t MeleeAttackers[8] = {};
    uint16_t TempFear = 0;
    uint16_t CurrentFear = 0;
    uint8_t OverThreatCounter = 0;
    uint8_t AttackTypeAndSpell = 0;   // low 4 bits attack type, high 4 bits spell number
    uint16_t OldFightPos[2] = {};     // tile x, y
    int32_t OldFightTick = 0;
    uint8_t BackOffTimer = 0;
    uint16_t ThreatThing = 0;         // the thing that frightened it most
    uint16_t ThreatThingThreshold = 0;
    uint16_t AvoidCreature = 0;
    uint16_t AvoidCounter = 0;
    uint16_t RetreatingCreature = 0;
    uint8_t CreatureRetreatingCounter = 0;
    uint8_t AvoidRetreatersCounter = 0;

    int32_t GetAttackType() const { return AttackTypeAndSpell & 0x0F; }
    int32_t GetSpellNo() const { return AttackTypeAndSpell >> 4; }
    void SetAttackType(int32_t type) { AttackTypeAndSpell = uint8_t((AttackTypeAndSpell & 0xF0) | (type & 0x0F)); }
    void SetSpellNo(int32_t slot) { AttackTypeAndSpell = uint8_t((AttackTypeAndSpell & 0x0F) | ((slot & 0x0F) << 4)); }
    void Write(ByteWriter& out) const;
    void Read(ByteReader& in);
    void Dump() const;
};

// The creature's current instance (a timed action): 34 bytes in the own
// block of the save record.
struct CreatureInstanceRecord {
    CFixedVector Target;      // world units
    int32_t Data1 = 0;
    int32_t Data2 = 0;
    int32_t Data3 = 0;
    int32_t StartTime = 0;    // game turn
    int32_t Type = 0;         // instance id; 0 and 21 mean none
    uint8_t Duo_Complete = 0; // bit 0 action complete, bit 1 animation complete
    uint8_t PlayCounter = 0;

    void Clear() { *this = CreatureInstanceRecord{}; }
    // 1 while the turn is at most StartTime + turns (in 64 bits, so a saved
    // start time near the top of its range cannot wrap).
    bool StillWaiting(uint32_t turn, int64_t turns) const { return int64_t(turn) <= int64_t(StartTime) + turns; }
    void Dump() const;
};

class CCreature : public CMovingThing {
public:
    static constexpr uint16_t kTagClass = kTagClassCreature;
    CCreature()
    {
        TagClass |= kTagClass;
        State.Creature = this;
    }

    // --- Slots ---
    int32_t Save(FileSystem::QvFile* file) override;
    // Reads what follows the manager's header (TypeId, TagId, PlayerId).
    // 0, with one log line, for a short record or a value out of range.
    int32_t Load(FileSystem::QvFile* file) override;
    int32_t Remove() override;
    int32_t RestoreLinks() override;
    // The per-turn update (CreatureTurn.cpp): every step of a creature's
    // game turn in its fixed order. Always 1.
    int32_t Process() override;
    int32_t IsCreature() override { return 1; }
    void SetOwner(uint16_t playerTag) override;
    int32_t IsDead() override { return Health < 1 ? 1 : 0; }
    uint16_t Destroy() override;
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    void Dump() override;
    int32_t IgnoresWallHits() override { return 1; }
    int32_t IsLobbed() override { return 0; }
    void StartBeingDragged() override { BeingDragged = 1; }
    void StopBeingDragged() override { BeingDragged = 0; }
    int32_t IsBeingDragged() override { return BeingDragged; }
    void StartBeingCarried() override {}
    void StopBeingCarried() override {}
    int32_t IsBeingCarried() override { return 0; }
    int32_t IsDestroyedOnImpact() override { return 0; }
    int32_t IsFlying() override;
    // Speed at most 4095 (world units per turn).
    void SetSpeed(int32_t value) override;
    int32_t GetSpeed() override { return Speed; }

    // --- Creation and release ---
    // Takes the creature into play from its type (the manager has stored
    // TypeId). Under the saved-game read flag nothing is drawn from Random
    // and no player but its own owner changes.
    void Init(const CFixedVector& position, uint16_t player, CreatureTypeData* type);
    // Undoes every link to the world, leaving what its death leaves; the
    // tag that followed it in the kind list.
    uint16_t Release();
    // A personal name index 0..499 and a blood colour 0..6 that no other
    // creature of the owner has, when there is one.
    uint16_t ChooseNameIndex();
    uint8_t ChooseBloodGroupIndex();
    void ReleaseAttackers();
    void DestroyLight();
    // A tool's replacement rises by the world's level dials (object type
    // 130): count - 1 levels a dial, at most 9.
    void RaiseByLevelDials();
    // Plays a sample of the type's bank at the creature (presentation: the
    // handle is kept, nothing of the game changes).
    void PlaySample(int32_t sample);

    // --- Small accessors ---
    // The maximum health at the creature's level.
    int32_t GetMaxHealth() const;
    // The type's melee reach, world units (0 without a type).
    int32_t GetReach() const;
    // 1 while the creature sleeps in its lair (state 83).
    int32_t IsInLairState() const;
    int32_t IsAtFullHealth() const;
    // One sixth of the maximum health at the creature's level.
    int32_t GetMinimumHealth() const;
    int32_t IsBelowMinimumHealth() const;
    bool IsDying() const { return CreatureDying != 0 || (Flags & kCreatureFlagDying) != 0; }
    // True while dying (the flag word's bit or the dying field) or dead.
    bool IsDyingOrDead() { return IsDying() || IsDead(); }
    // Type ids 21, 28 and 29, or DieInstantly.
    int32_t WillDieInstantly() const;
    // Knocked down: states 209 and 255 to 257.
    int32_t IsKnockedDown() const;
    int32_t HasNoPrisonOwner() const { return PrisonOwner == 0 ? 1 : 0; }
    // Group 14 or state 126.
    int32_t IsImprisoned() const;
    // State 136 or group 15.
    int32_t IsBeingTortured() const;
    // 1 when the player has tortured a creature of this type and owner
    // (game/rooms/TortureRoom.cpp).
    int32_t IsTypeTorturedBy(uint16_t player) const;
    // The owner's call to arms, CallToArmsOn, or a state 190..192 (the new
    // state of a walk).
    int32_t IsInCallToArms() const;
    // The room of RoomId, or null.
    CRoom* GetRoom() const;
    uint32_t GetFightProcessCounter() const
    {
        return (Flags & kCreatureFightProcessCounter) >> kCreatureFightProcessCounterShift;
    }
    // The alternative animation record of the creature's type (none yet).
    const AnimationRecord* GetAlternativeAnimation() const { return nullptr; }

    // --- Movement, scale ---
    // MovementMode := mode; with speed 0 the type's speed for modes 0..2
    // (other modes set no speed); ReloadSpeed := 1.
    void SetMovementMode(int32_t mode, int32_t speed = 0);
    // Scale (4096 = 1.0) and the drawing scales: scale x the type's
    // level-scaled size.
    void SetScale(int32_t scale);

    // --- Flag setters (any nonzero argument sets the bit) ---
    void SetFighter(int32_t flag) { SetFlagsBit(0, flag); }
    void SetFlagsBit1(int32_t flag) { SetFlagsBit(1, flag); }
    void SetFlagsBit2(int32_t flag) { SetFlagsBit(2, flag); }
    void SetFlagsBit3(int32_t flag) { SetFlagsBit(3, flag); }
    void SetFlagsBit4(int32_t flag) { SetFlagsBit(4, flag); }
    void SetFlagsBit5(int32_t flag) { SetFlagsBit(5, flag); }
    void SetFlagsBit6(int32_t flag) { SetFlagsBit(6, flag); }
    void SetFlagsBit7(int32_t flag) { SetFlagsBit(7, flag); }
    void SetFlagsBit(int32_t bit, int32_t flag);
    void SetDestroysRooms(int32_t flag);
    void SetIsTool(int32_t flag);
    // Clears DieInstantly, then sets it from bit 0 of the argument.
    void SetDieInstantly(int32_t flag);
    int32_t GetDestroysRooms() const { return (Flags2 & kCreatureDestroysRooms) ? 1 : 0; }
    int32_t GetIsTool() const { return (Flags2 & kCreatureIsTool) ? 1 : 0; }
    int32_t GetDieInstantly() const { return (Flags2 & kCreatureDieInstantly) ? 1 : 0; }
    void SetGoodJob(int32_t job, uint16_t attackPlayer, int32_t data);
    int32_t SetState(int32_t stateId) { return State.SetState(stateId); }
    // The room under a creature dropped by a hand or a state: with test set,
    // 0 when it stands on the room's special tile, else 1; with test clear,
    // puts it to the room's work (1), or off rooms into the dropped state
    // (CreatureRoomWork.cpp).
    int32_t TryStartRoomWork(int32_t test);

    // --- Fear, carrying, rescue, reach, triggers and levels ---
    // Fear from a thing other than a fight opponent (fear and threat).
    void AddFear(int32_t amount, uint16_t source);
    void SendHurtNotice();
    int32_t PutDownThing();
    int32_t StopDragging();
    int32_t DropGold();
    int32_t TryRoomRescue();
    int32_t CanReachTile(int32_t column, int32_t row, int32_t flags) const;
    void GetFightMidpoint(CFixedVector& out) const;
    void FireTriggerEvent(int32_t eventType, int32_t data1 = 0, int32_t data2 = 0);
    void SetTriggerRoot(int16_t id);
    void RevealMapAround();
    int32_t LevelUp();
    int32_t LevelDown();
    void SetPossessed(int32_t value);
    int32_t IsInstanceActive() const;
    int32_t CancelInstance();
    void ClearInstance() { Instance.Clear(); }
    int32_t StartInstance(int32_t instance, uint16_t target, int32_t data1, int32_t data2, int32_t data3);
    void StopAttacking();
    void ForgetTarget(uint16_t tag);
    void CheckSneakDetection(int32_t column, int32_t row);
    int32_t AddGold(int32_t amount);
    int32_t CanFollowPossessed() const;
    void BeginDying();
    int32_t AddExperiencePoints(int32_t amount);
    void AddTrainingExperience() {}
    int32_t AddWageToPaymentNeeded();   // pay day calls it AddWageOwed
    int32_t ChooseSpecificTarget(int32_t hearts);
    // For a reaper type (type flag bit 14): orders an attack on the nearest
    // reachable creature of a player not allied with the owner, with flag
    // set else on the nearest heart of an enemy; 1 when it attacks
    // (ReaperStates.cpp).
    int32_t ReaperFindVictim(int32_t flag);
    int32_t IsAvailableToFight(int32_t forced = 0) const;
    int32_t IsNeedBlocked() { return State.IsNeedBlocked(); }
    // The speed a creature would move at in a movement mode (0, 1 or 2):
    // the type's speed for the mode under the turn's speed rules, on the
    // ground it stands on now.
    int32_t GetSpeedForMovementMode(int32_t mode) const;
    // The turn's speed rules, applied to a speed in world units a turn:
    // wounds, water, lava (not for a flying type), the owner's speed bonus,
    // possession. Each step is kept within the range the creature stores
    // its speed in, as the turn stores it step by step.
    int32_t ApplySpeedRules(int32_t speed, bool onWater, bool onLava) const;
    // A non-worker below a fifth of its maximum health is slowed (and its
    // spells and blows recharge at half pace).
    bool IsSlowedByWounds() const;
    void UpdateAnimation();
    // The look of the bat or chicken form that the animation choice gives
    // the creature now (the main animation of object type 12 or 9), or null
    // when it is in neither form, a choice above the forms wins, or the
    // object type has no such animation.
    const AnimationRecord* GetFormAnimation() const;
    void ProcessStatusTimers();
    int32_t ProcessInstance();
    int32_t ProcessFight();
    void LeaveFight();
    void ClearAttackerLists();
    void StopNavigation();
    // The creature's pilot plans a path to a point (world units) with the
    // movement flags; nonzero when one was found.
    int32_t PlanPathTo(const CFixedVector& target, int32_t movementFlags);
    // Whether the slot (0..2) holds a spell whose recharge has passed, and
    // whether the melee recharge has passed.
    int32_t IsSpellReady(int32_t slot) const;
    int32_t IsMeleeReady() const;
    int32_t StartInstanceAt(int32_t instance, const CFixedVector& point, int32_t data1, int32_t data2,
                            int32_t data3);
    void ChangeSpeedTemporarily(int32_t value1, int32_t value2);
    void TakeObjectGift(int32_t creatureGift, int32_t objectGift, const CFixedVector& point);
    void ResetAttackCreatureHits() { AttackCreatureHits = 0; }
    void AttackSpecificCreature(uint16_t target);
    void StopAttackingSpecificCreature(uint16_t) { StopAttackingSpecificCreature(); }
    // Chooses the creature's next victim.
    int32_t SelectAVictim();

    // Inputs of the steering: the pilot of the creature to avoid (the fight
    // record's AvoidCreature) when that is a live creature, else null; and
    // how far to keep from it, in tiles: 1 while this creature is in state
    // 8, else the avoided creature's type's SightDistance (0 without one).
    const ::Pilot* GetAvoidCreaturePilot() const;
    int32_t GetAvoidRange() const;

    // --- Instances, creature triggers (CreatureInstance.cpp, CreatureTriggers.cpp) ---
    // StartInstance above takes a target tag that the record does not keep:
    // it starts the instance with the three data words, like this one.
    int32_t StartInstance(int32_t type, int32_t data1, int32_t data2, int32_t data3);
    // Plays the animation count times (0 and 1: once).
    int32_t StartInstanceWithPlayCount(int32_t type, int32_t count, int32_t data1 = 0, int32_t data2 = 0,
                                       int32_t data3 = 0);
    int32_t StartInstanceWithPlayCountAt(int32_t type, int32_t count, const CFixedVector& target, int32_t data1,
                                         int32_t data2, int32_t data3);
    // The animation id of the current instance's row (0 without one).
    int32_t GetInstanceAnimationId() const;
    // 1 when the instance's row names an animation that the creature's type
    // has (the present bit of its record).
    int32_t HasInstanceAnimation(int32_t type) const;
    // The walk of a chain of the creature's tree from a node id with the
    // chain's repeat value; always 0.
    int32_t RunTriggerChain(int16_t firstId, uint8_t repeat);
    int32_t TestTriggerCondition(const TriggerWhen& node);
    int32_t ExecuteTriggerAction(const TriggerAction& node);

    // Instance handlers: nonzero to be called again next turn, 0 when the
    // action is complete. Instance 3 completes at once; the work handlers
    // are in InstanceWork.cpp, the combat, spell and other ones in
    // InstanceSpell.cpp and InstanceOther.cpp.
    int32_t InstanceCompleteAtOnce() { return 0; }
    int32_t InstanceDig();
    int32_t InstanceMineGold();
    int32_t InstanceClaimFloor();
    int32_t InstanceConvertFloor();
    int32_t InstanceConvertFloorPossessed();
    int32_t InstanceReinforceWall();
    int32_t InstanceRepairTile();
    int32_t InstanceBreakWall();
    int32_t InstanceAttackRoom();
    int32_t InstanceDestroyRoomTile();
    int32_t InstanceRepairRoom();
    int32_t InstanceWaitFiveTurns();
    int32_t InstanceCastSpell();
    int32_t InstanceCastSpellPossessed();
    int32_t InstanceRangedAttack();
    int32_t InstanceMeleeAttack();
    int32_t InstanceInHandSound();
    int32_t InstanceHitDevice();
    int32_t InstanceManufactureStrike();
    int32_t InstanceTorture();
    int32_t InstanceTurnTowardsTarget();
    int32_t InstanceDestroyObjectLater();
    int32_t InstancePrayHeal();
    int32_t InstanceKnockedDown();
    int32_t InstanceJumpToTarget();
    int32_t InstanceShowAfterOneTurn();
    int32_t InstanceDelayedEffect();
    int32_t InstanceTypeSpecialEffect();

    // Carrying a thing: PickUpThing of the thing's tag (CreatureHand.cpp).
    void PickUpThing(CThing* thing);

    // --- Fighting: the fight record, fear and threat, victim selection ---
    // Squared distances are planar, (dx^2 >> 12) + (dy^2 >> 12) from 64-bit
    // products (one tile gives 4096); tags are tested alive and of their
    // kind before every use. Bodies in CreatureFight.cpp, CreatureFear.cpp,
    // VictimSelection.cpp and StateFighting.cpp.
    // AttackType values of the fight record.
    static constexpr int32_t kAttackRangedCreature = 0;
    static constexpr int32_t kAttackMeleeCreature = 1;
    static constexpr int32_t kAttackRangedThing = 2;
    static constexpr int32_t kAttackSupport = 3;
    static constexpr int32_t kAttackMeleeThing = 4;
    static constexpr int32_t kAttackTargetDied = 15;
    // The worker type's id: it sees one tile and has rules of its own.
    static constexpr uint8_t kWorkerTypeId = 1;
    // Creature type flag bits of the fight rules.
    static constexpr uint32_t kTypeNoBackOffWhileClosing = 1u << 3;
    static constexpr uint32_t kTypeIncompatibleMark = 1u << 7;
    static constexpr uint32_t kTypeIncompatibleSeeker = 1u << 8;
    static constexpr uint32_t kTypeSpecificTargets = 1u << 14;
    static constexpr uint32_t kTypeFearless = 1u << 18;
    static constexpr uint32_t kTypeSeeksDeadBodies = 1u << 20;

    // The attacker lists (on the target).
    int32_t AddAttacker(uint16_t attackerTag, int32_t melee);
    void RemoveAttacker(uint16_t attackerTag);
    void UpdateIsAttackable();
    // Registers with the target chosen in Attacking / AttackType and
    // enters the fight (state 199).
    void EngageTarget();
    int32_t IsTargetInRange();
    int32_t IsRetreating() const;
    int32_t IsIncompatibleWith(const CCreature& other) const;
    void RespondToAttack(uint16_t attackerTag, int32_t melee);
    // The player whose enemies the creature fights: TurncoatPlayer while
    // the turncoat spell runs, else the owner.
    uint16_t GetFightSide() const;
    // Planar squared distance to a point, (world units)^2 >> 12.
    int64_t GetDistanceSquaredTo(const CFixedVector& point) const;
    int32_t GetSpellRechargePercent(int32_t slot) const;
    int32_t GetMeleeRechargePercent() const;
    void StopAttackingSpecificCreature();
    void CountHypnotisedHit() { ++AttackCreatureHits; }

    // Fear and threat.
    void SpreadThreat();
    int32_t IsScared();
    int32_t IsAttackedByNonWorker() const;
    int32_t WantsToRetreatHome() const;
    int32_t IsTargetInGuardArea() const;
    // The back-off time (turns) the creature's fear gives, and BackOffTimer
    // set from it, for a creature about to back off.
    uint8_t GetBackOffTimeFromFear() const;
    void SetBackOffTimerFromFear() { Fight.BackOffTimer = GetBackOffTimeFromFear(); }
    // The threat comparison with the side of the creature c (radius 20480):
    // 1 when the own side is outnumbered (E >= M x 3 / 4); excess gets
    // (E - M x 3 / 4) x 3 / 2.
    int32_t IsOutnumberedBy(const CCreature& c, int32_t* excess) const;
    // Max(|dx|, |dy|) in tiles from the owner's heart tile.
    int32_t GetHomeDistance() const;

    // Victim selection.
    uint16_t FindVictimForCategory0(int64_t best);
    uint16_t FindVictimForCategory1(int64_t best);
    uint16_t FindVictimForCategory2(int64_t best);
    uint16_t FindVictimForCategory3(int64_t best);
    uint16_t FindVictimForCategory4(int64_t best);
    uint16_t ChooseAmongAttackers();
    int32_t IsSurrounded();
    int32_t IsWithinPathDistance(const CFixedVector& position, int64_t limit);
    int32_t CountFighterAttackers() const;
    int32_t CountCategory4Attackers() const;
    // Backing away: tests or bends the velocity (1/16 world unit a turn);
    // 1 when the creature may step.
    int32_t AdjustStepForWalls(CFixedVector& velocity);

    // --- Gold, experience and levels; status timers, speed and animation
    // (CreatureGold.cpp, CreatureStatus.cpp) ---
    // PaymentNeeded := max(0, PaymentNeeded + amount).
    void AddPaymentNeeded(int32_t amount);
    // The level ring's angle (2048 a turn): 1024 with no progress, 1536
    // half way to the next level.
    int32_t GetExperienceAngle() const;
    // The level-scaled experience needed for the next level, 0..65534.
    int32_t GetExperienceNeeded() const;
    // The status setters of spells, shots and traps (turns are game turns).
    void Freeze(int32_t turns);
    void SetObedient(int32_t turns);
    void SetAlert(int32_t percent, int32_t turns);
    void SetPoisoned(int32_t severity, int32_t turns);
    void SetFeared(int32_t severity, int32_t turns);
    void SetOnFire(int32_t turns, uint16_t player);
    void SetSkeletonArmyMember();
    // Plays sample 276 (hit kind 1) or 443 of a bank at the creature.
    void PlayHitSound(uint32_t bank);
    // The hit of a weapon (the type's MeleeHitEffectId) on a material kind
    // 1..7 at a point: effect 237, the weapon row's effect and sample.
    void ShowHitEffect(int32_t weaponId, int32_t materialKind, const CFixedVector& point);
    // The conditions of creature spells by their condition kind (1..5).
    int32_t IsSpeedUnchanged();
    int32_t IsBelowHalfHealth();
    int32_t IsFightingWithoutArmour();
    int32_t IsFightingWithoutInvulnerability();
    int32_t IsFightingVisible();

    // --- Fields, in order ---
    ::Pilot Pilot;                           // walks the creature along its path
    TagLink RoomNode;                        // the room's creature list
    TagLink PlayerTorturedCreatureTypeListNode;
    TagLink BattleNode;                      // the battle's member list
    uint64_t BlockList = 0;                  // owned block chain: no creature operation fills it
    TagLink FreeNode;                        // the manager's free-creature list
    CState State;
    uint8_t TypeId = 0;
    CreatureTypeData* TypeData = nullptr;
    uint16_t LightId = 0;                    // engine light that follows it, 0 for none
    // Presentation, neither saved nor checksummed: 1 while the engine has
    // the creature in view and no sound of its own plays.
    int32_t InView = 0;
    int32_t IsInBattleFlag = 0;
    uint32_t CanLeaveBattleAt = 0;           // game turn
    uint16_t EffectId = 0;
    int32_t Reserved15a = 0;
    uint8_t Reserved15b = 0;
    int32_t Reserved15c = 0;
    // The saved own block starts here.
    CreatureInstanceRecord Instance;
    int32_t WorkModifier = 0;                // 4096ths
    int32_t WorkEnhancement = 0;
    uint16_t LairId = 0;
    uint16_t RoomId = 0;                     // tag of the room it is in or works in
    int32_t MovementMode = 0;                // 0..2
    int32_t ReloadSpeed = 0;
    uint16_t CarryingId = 0;
    uint16_t DraggingId = 0;
    int32_t BeingDragged = 0;
    uint16_t PrisonOwner = 0;                // player tag
    int32_t SkipScaleSetting = 0;
    int32_t Idle = 0;
    uint16_t ReportingTo = 0;
    int32_t FearlessUntil = 0;               // game turn
    int32_t MovementEnd = 0;                 // game turn
    uint16_t MyLeadersId = 0;
    uint8_t PositionInParty = 0;
    int32_t GetPaid = 0;
    uint32_t Flags = 0;                      // Flags1 (kCreature* bits)
    uint32_t Flags2 = 0;
    int32_t NextPossessionInfluenceTick = 0;
    uint16_t CasinoBigWinnerGameTickRemaining = 0;
    uint16_t CasinoBigWinnerWinnings = 0;
    uint8_t CasinoBigWinnerSlappedCount = 0;
    uint16_t HighPriorityBody = 0;
    uint16_t AttackTarget = 0;               // AttackingId: the thing it attacks by order, 0 for none
    int32_t GoldHeld = 0;
    int32_t ExperiencePoints = 0;
    uint8_t Level = 1;                       // experience level 1..10
    uint16_t CreatedAtMapX = 0;              // tile
    uint16_t CreatedAtMapY = 0;
    uint8_t KillsInCombatPit = 0;
    int32_t GoodJob = 0;
    uint16_t GoodAttackPlayerId = 0;
    int32_t GoodJobData = 0;
    int32_t GoodTimeDelay = 0;
    uint8_t PartyId = kNoParty;
    uint8_t WanderRadius = 0;
    int16_t TriggerRoot = 0;
    int32_t TimeLastFiredSpell[3] = {};      // game turns
    int32_t TimeLastUsedMelee = 0;
    int32_t RebelDelay = 0;
    uint16_t RebelTag = 0;
    int32_t RebelPos = 0;
    int32_t NumberOfFollowers = 0;
    uint16_t AlarmPosition[2] = {};          // tile
    uint16_t TrapTagId = 0;                  // the trap the creature is disarming
    int32_t DurationUntilAttemptingAnotherTrapDisarm = 0;
    // Status timers, in game turns left.
    uint16_t ArmourTimer = 0;
    uint16_t InvulnerableTimer = 0;
    uint16_t FreezeTimer = 0;
    uint16_t ConcealedTimer = 0;
    uint16_t ChickenTimer = 0;
    uint16_t ScapegoatTimer = 0;
    uint16_t InvisibleTimer = 0;
    uint16_t ObedientTimer = 0;
    uint16_t TurncoatTimer = 0;
    uint16_t TurncoatPlayer = 0;
    uint16_t AngrySpecialTimer = 0;
    uint16_t SpeedChangeTimer = 0;
    uint16_t CreatureAlertTimer = 0;
    uint16_t PoisonedTimer = 0;
    uint16_t PoisonedSeverity = 0;
    uint16_t PoisonedByPlayerId = 0;
    uint16_t FearedTimer = 0;
    uint16_t FearedSeverity = 0;
    uint16_t FearedByCreatureId = 0;
    uint16_t OnFireCounter = 0;
    uint16_t OnFirePlayerId = 0;
    uint16_t LastDroppedCounter = 0;
    uint8_t FlagsByte = 0;                   // Flags: the level-data flag byte (kCreatureFighter ...)
    int32_t PaymentNeeded = 0;
    uint8_t PaymentAttempts = 0;
    uint8_t RevealCounter = 0;
    uint16_t RevealPlayerId = 0;
    uint8_t NBloodFootprints = 0;
    uint8_t NWaterFootprints = 0;
    int16_t FlyingHeightModifier = 0;        // -360..360
    // Presentation, never saved, checksummed or read by the simulation:
    // nonzero after a landing until the first-person camera bumps.
    uint8_t CameraBump = 0;
    uint16_t MoveFromWorkCounter = 0;
    int32_t FollowingPossessedDelay = 0;
    uint16_t PossessedCreatureFollowing = 0;
    int32_t FollowingPossessedPos = 0;
    int32_t PossessedNumberOfFollowers = 0;
    uint8_t PossessedMovementFlags = 0;
    uint16_t ThrownDirection = 0;
    int32_t DamageFromWallHit = 0;
    int32_t WallHitFlipIt = 0;
    CFixedVector OldForceVelocity;
    uint16_t SneakingAs = 0;
    uint16_t SkeletonCreationTime = 0;
    uint16_t HypnotisedCreature = 0;
    uint16_t HypnotisedPrevOwner = 0;
    int32_t Reserved109[2] = {};
    int32_t CountDownStartTick = 0;
    int32_t TriggerShowHealthUntil = 0;      // ShowHealthUntil of the trigger code
    int32_t LastSlapTick = 0;
    int32_t PickupTick = 0;
    int32_t LastReactionTime = 0;
    uint16_t LastReactionTarget = 0;
    int32_t HornyTick = 0;
    uint8_t CurrentElectrocuteArtDescriptorIndex = kOwnElectrocuteAnimation;
    uint16_t DrunkenTimer = 0;
    uint16_t PossessedTargetTag = 0;
    int32_t PossessedTargetAttackTime = 0;
    uint8_t SuckedByInferno = 0;
    uint16_t WorkFasterTimer = 0;
    uint16_t AttackCreatureHits = 0;
    uint16_t NHypnotisedAttacks = 0;
    uint16_t SpeedBlurTimer = 0;
    int32_t Scale = 4096;                    // 4096 = normal size
    uint16_t LightningTimer = 0;
    int32_t LastHelloTime = 0;
    uint16_t ReaperTimer = 0;
    uint16_t PortalGeneratedFromId = 0;
    uint16_t NameIndex = 0;                  // 0..499
    uint8_t BloodGroupIndex = 0;             // 0..6
    int32_t CasinoBigWinGameTick = 0;
    uint16_t CasinoGamblingDuration = 0;
    uint16_t TorturedDuration = 0;
    uint8_t NotUsed = 0;
    uint8_t TriggerRootRepeatCount = 0;
    int32_t GameTickInitialised = 0;
    CreatureFightRecord Fight;

    // Mirrors Flags bit 21 for the thing and world code that test it.
    int32_t CreatureDying = 0;
    // 1 once a possessed worker starts claiming floor (possession commands;
    // not part of the saved record).
    int32_t ClaimingFloorMarker = 0;

    // --- The work instances' helpers (InstanceWork.cpp) ---
    // The tile under the instance's Target; null off the map.
    MapElement* GetWorkTile() const;
    // The creature's work amount for WorkAmounts index k: (WorkModifier +
    // WorkEnhancement) x the amount / 4096, times the possessed work rate
    // when withPossession is set and the creature is possessed; within 32
    // bits.
    int32_t GetWorkAmount(int32_t k, int32_t withPossession) const;
    // The experience of one work hit.
    void GainWorkExperience();
    // Changes the health of the tile under Target for the creature's
    // player; the tile's health after the change (0 off the map).
    int32_t ChangeWorkTileHealth(int32_t amount);

    // --- The creature turn, needs and idle life (CreatureTurn.cpp) ---
    // Health x 100 / the level-scaled maximum below the world's rest
    // percentage (value 88); never for a maximum of 0 or less.
    int32_t IsHealthBelowSleepThreshold() const;
    // What the turn calls of the reaper, the dragged state and the flyers'
    // sound (CreatureDeath.cpp, CreatureHand.cpp, CreatureStatus.cpp).
    void ReactToReaper();
    int32_t UpdateDragged();
    void PlayFlyingSound();
    // Outside the training group the experience changes each turn by minus
    // level value 132 (TrainingStates.cpp).
    void DecayExperience();
    // The first spell slot (0 to 2) whose attack the creature may train
    // now, or 255.
    int32_t ChooseTrainingAttack();
    // A second of rest: a living creature heals by level value 75 (at
    // most to its full health); dead or not, its anger of kind 5 changes by
    // level value 76.
    void RestInLair();
    void AddExperienceCapped(int32_t amount);
    int32_t RemoveGold(int32_t amount);
    // Where a flying creature's height step of the turn ends (the bob or
    // the climb to its cruising height) given the greatest height of the
    // non-flying creatures on its tile; moves FlyingHeightModifier and the
    // rising flag.
    int32_t StepFlyingHeight(int32_t floor);

    // --- Death, hand, possession, sight and owner (CreatureDeath.cpp,
    // CreatureHand.cpp, CreatureSight.cpp) ---
    void ClearDying();
    // Enters a knock-down state (209, 255..257); 0 when refused.
    int32_t KnockDown(int32_t state);
    // State 242, Flags bits 0 and 3 cleared, the pilot stopped, no force.
    // Always 0.
    int32_t BeginVanishing();
    // The raw health change of instances and the world: a knocked-down
    // creature takes it twice, an armoured loss or a possessed creature's
    // change is halved; below 0 the creature begins dying at one sixth of
    // its maximum. The resulting Health.
    int32_t ApplyHealthChange(int32_t amount);
    // Furious, and trigger event 11, unless the type cannot be enraged.
    void Enrage();
    // Hand and possession (player tags).
    int32_t CanBePickedUpBy(uint16_t player);
    int32_t CanBeSelectedBy(uint16_t player);
    // The hand may slap it: not knocked down, imprisoned, held (state
    // 193), a pit fighter, a chicken, of a type that is not played (type
    // flag bit 14) or a rebel; and owned by the player.
    int32_t CanBeSlappedBy(uint16_t player) const;
    int32_t IsSelectableFor(uint16_t player);
    // The count-down number (1..5) drawn over a worker, 0 when none.
    int32_t GetCountDownStep() const;
    int32_t IsNotHeldByEnemy() const;
    int32_t IsFree() const;
    void ClearPossessionModes();
    // The direction is masked to 0..2047.
    void BeginThrownByPossessed(int32_t direction);
    void ToggleBatForm();
    // Carrying and dragging: the tag must name a live thing (a creature, an
    // object or a dead body), else nothing happens and the answer is 0.
    int32_t PickUpThing(uint16_t tag);
    int32_t IsCarryingObjectType28() const;
    int32_t StartDragging(uint16_t tag);
    // The hand's slap: angle in 2048ths, the slapping player's tag.
    void Slap(int32_t angle, uint16_t player);
    // Texts and presentation (never read by the simulation).
    char16_t* GetName(char16_t* buffer) override;
    char16_t* GetInfoText(char16_t* buffer) override;
    int32_t ShouldShowHealth() override;
    // The personal name: at most 31 characters and the terminator.
    void GetPersonalName(char16_t* out, int32_t length) const;
    int32_t IsBlinkPhase() const;
    int32_t GetObjectiveIndex() const;
    // Lair object made for the creature's player at the position; 0 when
    // it could not be made.
    int32_t MakeLair(const CFixedVector& position, class CObject** out);
    // A facing in 2048ths towards an open side or corner of the tile, drawn
    // with Random; the current angle when all four sides are blocked. keep
    // 0 takes the type's DirectionOffset off.
    int32_t PickOpenDirection(int32_t keep);
    // The position moved away from blocked neighbouring tiles by the type's
    // half width + 128 (z unchanged).
    void GetPositionAwayFromWalls(CFixedVector& out);
    // A free tile centre near the creature (z 0): one time in eight a free
    // tile of one of the owner's living rooms, otherwise the first
    // acceptable tile of the square ring of half-width radius (1..255
    // tiles) from a random start. 1 and out, or 0.
    int32_t FindFreePositionNear(CFixedVector& out, int32_t radius);

private:
    void ClearOwnMembers();
    void WriteOwnBlock(ByteWriter& out) const;
    // false (and one log line) for a value out of its range.
    bool ReadOwnBlock(ByteReader& in);
    // Steps 3 to 19 of Release: what a death leaves behind.
    void ReleaseConsequences();
};

// A creature spell's condition: a row for each condition kind 0..5 (kind 0
// has no routine: the spell is never usable).
struct SpellConditionRow {
    int32_t (CCreature::*Routine)();
    int32_t Kind;
};
inline constexpr int32_t kSpellConditionCount = 6;
extern const SpellConditionRow SpellConditionTable[kSpellConditionCount];
// Whether the creature spell spellId may be cast on creature now: the
// routine of its condition kind; 0 for kind 0, kinds above 5 and unknown
// spells.
int32_t IsCreatureSpellUsable(CCreature* creature, int32_t spellId);

// Set while the manager removes every thing (a saved game is about to be
// read): a release then only unlinks. Kept by CCreature::Remove.
bool IsCreatureRemovalQuiet();
