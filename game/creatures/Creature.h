#pragma once
// CCreature: thing kind 0, every monster, hero and worker on the map. The
// thing manager keeps a pool of 448 that are constructed once (each keeps
// its tag for the whole game) and hands them out; a creature is filled from
// its type when it is taken and goes back to the free list when released.
//
// This record holds what the thing base, the health and turning rules and
// the movement step read, and what the world core reads and calls; the
// creature issues complete it (state machine, fighting, instances, the
// per-turn update). Until then a creature's turn does nothing, and its
// saved record carries the state, fight and instance blocks as zeros of
// their stored sizes (the pilot's block holds its pilot), so the layout is
// already the final one.
#include <cstdint>

#include "game/creatures/Pilot.h"
#include "game/creatures/State.h"
#include "game/things/Thing.h"

struct CreatureTypeData;
class CRoom;

// Flags (the first flag word) bits.
inline constexpr uint32_t kCreatureInHand = 1u << 0;
inline constexpr uint32_t kCreatureDeadBodyOnDestroy = 1u << 5;
inline constexpr uint32_t kCreaturePossessed = 1u << 7;
inline constexpr uint32_t kCreatureHeldByPossessed = 1u << 8;
inline constexpr uint32_t kCreatureThrownByPossessed = 1u << 9;
inline constexpr uint32_t kCreatureVampireIsBat = 1u << 11;
inline constexpr uint32_t kCreatureCreeping = 1u << 12;
inline constexpr uint32_t kCreaturePraying = 1u << 13;
inline constexpr uint32_t kCreatureCombatPitFighter = 1u << 15;
inline constexpr uint32_t kCreatureFlagDying = 1u << 21;   // CreatureDying
inline constexpr uint32_t kCreatureSniperMode = 1u << 31;
// Flags2 bits.
inline constexpr uint32_t kCreatureIsHypnotised = 1u << 0;
inline constexpr uint32_t kCreatureDieInstantly = 1u << 10;
// The level-data flag byte (FlagsByte) bits.
inline constexpr uint8_t kCreaturePartyLeader = 0x02;
inline constexpr uint8_t kCreaturePartyMember = 0x04;
// Creature type flag word bits.
inline constexpr uint32_t kCreatureTypeWorker = 1u << 0;
inline constexpr uint32_t kCreatureTypeFlies = 1u << 13;
inline constexpr uint32_t kCreatureTypeNoDamage = 1u << 14;     // becomes state 242 instead of dying
inline constexpr uint32_t kCreatureTypeKnockOut = 1u << 15;
inline constexpr uint32_t kCreatureTypeFixedHealth = 1u << 22;
inline constexpr uint32_t kCreatureTypeDeathEscape = 1u << 23;
inline constexpr uint32_t kCreatureTypeSubstitute = 1u << 27;
// Spell slots of a creature (a fourth slot of the possession commands calls
// a follower instead).
inline constexpr int32_t kCreatureSpellSlots = 3;
// PartyId of a creature in no party.
inline constexpr uint8_t kNoParty = 255;

// The saved record: the type id, the moving-thing part and four blocks.
inline constexpr int32_t kCreatureStateBlockSize = 273;
inline constexpr int32_t kCreatureFightBlockSize = 65;
inline constexpr int32_t kCreaturePilotBlockSize = 274;
inline constexpr int32_t kCreatureOwnBlockSize = 369;   // the instance record to GameTickInitialised
inline constexpr int32_t kCreatureHeaderSize = 5;       // TypeId, TagId, PlayerId: read by the manager
inline constexpr int32_t kCreatureSavedRecordSize = 1 + 2 + 2 + kPositionBlockSize + kPhysicalPartSize +
                                               kMovingPartSize + kCreatureStateBlockSize +
                                               kCreatureFightBlockSize + kCreaturePilotBlockSize +
                                               kCreatureOwnBlockSize;   // 1098

// The fight record: the creature's target, its attackers and its fear
// (65 bytes in the save record).
struct CreatureFightRecord {
    int32_t AttackRangeSquared = 0;
    uint16_t Attacking = 0;
    uint16_t RangeAttackers[8] = {};
    uint16_t MeleeAttackers[8] = {};
    uint16_t TempFear = 0;
    uint16_t CurrentFear = 0;
    uint8_t OverThreatCounter = 0;
    uint8_t AttackTypeAndSpell = 0;   // low 4 bits attack type, high 4 bits spell number
    uint16_t OldFightPos[2] = {};
    int32_t OldFightTick = 0;
    uint8_t BackOffTimer = 0;
    uint16_t ThreatThing = 0;         // the thing that frightened it most
    uint16_t ThreatThingThreshold = 0;
    uint16_t AvoidCreature = 0;
    uint16_t AvoidCounter = 0;
    uint16_t RetreatingCreature = 0;
    uint8_t CreatureRetreatingCounter = 0;
    uint8_t AvoidRetreatersCounter = 0;
};

class CCreature : public CMovingThing {
public:
    CCreature() { State.Creature = this; }

    // --- Slots ---
    int32_t Save(FileSystem::QvFile* file) override;
    int32_t Load(FileSystem::QvFile* file) override;
    int32_t Remove() override;
    int32_t RestoreLinks() override;
    // The creature's turn comes with the creature issues: 1.
    int32_t Process() override { return 1; }
    int32_t IsCreature() override { return 1; }
    void SetOwner(uint16_t playerTag) override;
    int32_t IsDead() override { return Health < 1 ? 1 : 0; }
    uint16_t Destroy() override;
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    void Dump() override;
    void StartBeingDragged() override { BeingDragged = 1; }
    void StopBeingDragged() override { BeingDragged = 0; }
    int32_t IsBeingDragged() override { return BeingDragged; }
    int32_t IsFlying() override;
    // Speed at most 4095.
    void SetSpeed(int32_t value) override;
    int32_t GetSpeed() override { return Speed; }

    // Takes the creature into play: placed at the position, given to the
    // player, Health the type's level-1 maximum. The manager has stored
    // TypeId.
    void Init(const CFixedVector& position, uint16_t player, CreatureTypeData* type);
    // Undoes Init: off its player, off the map, out of the kind list; the
    // tag that followed it.
    uint16_t Release();

    // The maximum health at the creature's level.
    int32_t GetMaxHealth() const;
    // Fear from a thing other than a fight opponent: lowered by the owner's
    // fear-reduction count, added to TempFear; the source becomes the
    // threat when the amount is above the threshold.
    void AddFear(int32_t amount, uint16_t source);
    bool IsDying() const { return CreatureDying != 0 || (Flags & kCreatureFlagDying) != 0; }
    // Type ids 21, 28 and 29, or DieInstantly.
    int32_t WillDieInstantly() const;
    // The room of RoomId, or null.
    CRoom* GetRoom() const;
    // The alternative animation record of the creature's type (null until
    // the type records carry animations).
    const AnimationRecord* GetAlternativeAnimation() const { return nullptr; }

    // Operations the thing rules call whose behaviour comes with the
    // creature issues: until then nothing happens.
    void SendHurtNotice() {}
    void PutDownThing() {}
    void StopDragging() {}
    int32_t TryRoomRescue() { return 0; }
    // Whether the creature may walk onto a tile; every tile until the
    // navigation permissions land.
    int32_t CanReachTile(int32_t column, int32_t row, int32_t flags) const;

    // Operations the world core calls. Their behaviour comes with the
    // creature issues; until then they keep the fields named here and
    // answer as a creature that can do nothing more would.
    // The midpoint between the creature and the thing it attacks, or its
    // own position when it attacks nothing (or the target is gone).
    void GetFightMidpoint(CFixedVector& out) const;
    int32_t SetState(int32_t stateId) { return State.SetState(stateId); }
    void FireTriggerEvent(int32_t eventType);
    // Attaches a trigger tree and copies the root When node's RepeatCount.
    void SetTriggerRoot(int16_t id);
    void RevealMapAround();
    void SetScale(int32_t scale) { Scale = scale; }
    // One experience level up (at most 10) or down (at least 1).
    void LevelUp();
    void LevelDown();
    void SetPossessed(int32_t value);
    int32_t IsInstanceActive() const { return 0; }
    int32_t CancelInstance() { return 0; }
    int32_t StartInstance(int32_t instance, uint16_t target, int32_t data1, int32_t data2, int32_t data3);
    void StopAttacking() { AttackTarget = 0; }
    void CheckSneakDetection(int32_t column, int32_t row);
    void SetMovementMode(int32_t mode, int32_t speed);
    // The creature's pilot plans a path to a point (world units) with the
    // movement flags; nonzero when one was found (0 until the pilot lands).
    int32_t PlanPathTo(const CFixedVector& target, int32_t movementFlags);
    void AddGold(int32_t amount);
    int32_t CanFollowPossessed() const { return 0; }
    int32_t IsKnockedDown() const { return 0; }
    void SetGoodJob(int32_t job, uint16_t targetPlayer, int32_t data);
    void SetFighter(int32_t flag) { SetFlagsBit(0, flag); }
    void SetFlagsBit(int32_t bit, int32_t flag);
    // One sixth of the maximum health at the creature's level.
    int32_t GetMinimumHealth() const;
    void BeginDying();
    // True while dying (the flag word's bit or the dying field) or dead.
    bool IsDyingOrDead() { return IsDying() || IsDead(); }

    // Operations of the possession commands; their behaviour comes with the
    // creature issues. Until then a creature is never ready to act, starts
    // no instance at a point, and the fight helpers keep the fields named.
    // Whether the slot (0..2) holds a spell whose recharge has passed, and
    // whether the melee recharge has passed.
    int32_t IsSpellReady(int32_t slot) const;
    int32_t IsMeleeReady() const;
    int32_t StartInstanceAt(int32_t instance, const CFixedVector& point, int32_t data1, int32_t data2,
                            int32_t data3);
    void ChangeSpeedTemporarily(int32_t value1, int32_t value2);
    void TakeObjectGift(int32_t creatureGift, int32_t objectGift, const CFixedVector& point);
    void ResetAttackCreatureHits() {}
    void AttackSpecificCreature(uint16_t target) { AttackTarget = target; }
    void StopAttackingSpecificCreature(uint16_t target);
    // Chooses the creature's next victim.
    void SelectAVictim() {}
    // The hero flags of a level's creature record.
    void SetDestroysRooms(int32_t flag) { DestroysRooms = flag ? 1 : 0; }
    void SetIsTool(int32_t flag) { IsTool = flag ? 1 : 0; }
    void SetDieInstantly(int32_t flag) { DieInstantly = flag ? 1 : 0; }
    int32_t DestroysRooms = 0;
    int32_t DieInstantly = 0;

    // --- Fields ---
    TagLink RoomNode;                        // the room's creature list
    TagLink PlayerTorturedCreatureTypeListNode;
    TagLink BattleNode;                      // the battle's member list
    TagLink FreeNode;                        // the manager's free-creature list
    CState State;
    uint8_t TypeId = 0;
    CreatureTypeData* TypeData = nullptr;
    int32_t IsInBattleFlag = 0;
    uint32_t CanLeaveBattleAt = 0;           // game turn
    uint16_t RoomId = 0;                     // tag of the room it is in or works in
    int32_t MovementMode = 0;
    uint16_t CarryingId = 0;
    uint16_t DraggingId = 0;
    int32_t BeingDragged = 0;
    uint16_t MyLeadersId = 0;
    uint8_t PositionInParty = 0;             // 1, 2, ... for followers; the leader holds their number
    uint32_t Flags = 0;                      // the first flag word (kCreature* bits)
    uint32_t Flags2 = 0;
    uint16_t AttackTarget = 0;               // tag of the thing it attacks by order, 0 for none
    int32_t GoldHeld = 0;
    uint8_t Level = 1;                       // experience level 1..10
    int32_t GoodJob = 0;
    uint16_t GoodAttackPlayerId = 0;
    int32_t GoodJobData = 0;
    uint8_t PartyId = kNoParty;
    uint8_t WanderRadius = 0;
    int16_t TriggerRoot = 0;
    uint16_t ArmourTimer = 0;                // game turns left
    uint16_t InvulnerableTimer = 0;
    uint16_t FreezeTimer = 0;
    uint16_t TurncoatTimer = 0;
    uint16_t FearedTimer = 0;
    uint16_t FearedSeverity = 0;
    uint16_t FearedByCreatureId = 0;
    uint8_t FlagsByte = 0;                   // the level-data flag byte (kCreatureParty* bits)
    uint16_t SneakingAs = 0;
    uint16_t HighPriorityBody = 0;
    int32_t Scale = 4096;                    // 4096 = normal size
    uint8_t TriggerRootRepeatCount = 0;
    int32_t CreatureDying = 0;
    uint16_t TrapTagId = 0;         // the trap the creature is disarming, 0 for none
    int32_t IsTool = 0;
    CreatureFightRecord Fight;
    ::Pilot Pilot;                           // walks the creature along its path

    // Inputs of the steering: the pilot of the creature to avoid (the fight
    // record's AvoidCreature) when that is a live creature, else null; and
    // how far to keep from it, in tiles: 1 while this creature is in state
    // 8, else the avoided creature's type's SightDistance (0 without one).
    const ::Pilot* GetAvoidCreaturePilot() const;
    int32_t GetAvoidRange() const;

    // Possession and the fields its commands read and write (Flags2 holds
    // kCreatureIsHypnotised).
    int32_t RebelActive = 0;
    uint16_t PrisonOwner = 0;                // the prison's owner while imprisoned, else 0
    uint16_t ChickenTimer = 0;
    uint16_t SpeedBlurTimer = 0;
    uint16_t HypnotisedCreature = 0;         // the creature it holds by hypnosis
    uint16_t HypnotisedPrevOwner = 0;        // a hypnotised creature's owner before
    uint16_t NHypnotisedAttacks = 0;
    uint16_t PossessedCreatureFollowing = 0; // the possessed creature it follows
    uint8_t PossessedNumberOfFollowers = 0;
    uint16_t PossessedTargetTag = 0;
    uint32_t PossessedTargetAttackTime = 0;  // game turn
    uint32_t TimeLastUsedMelee = 0;          // game turn
    uint32_t TimeLastFiredSpell[kCreatureSpellSlots] = {};
    uint16_t ThrownDirection = 0;            // 2048 units a turn
    int32_t DamageFromWallHit = 0;
    int32_t WallHitFlipIt = 0;
    int32_t ClaimingFloorMarker = 0;         // 1 once a possessed worker starts claiming floor
};
