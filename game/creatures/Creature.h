#pragma once
// CCreature: a creature on the map. Declared here with the fields and
// operations the world core reads and calls (battles, tremors, the party
// invasion, the level reader); the creatures issue completes it.
#include <cstdint>

#include "game/creatures/State.h"
#include "game/things/Thing.h"

struct CreatureTypeData;

// Flags (the first flag word) bits that the world reads and writes.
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
// Spell slots of a creature (a fourth slot of the possession commands calls
// a follower instead).
inline constexpr int32_t kCreatureSpellSlots = 3;

class CCreature : public CMovingThing {
public:
    CCreature() : CMovingThing(kThingCreature) { State.Creature = this; }

    int32_t IsCreature() override { return 1; }

    // The midpoint between the creature and the thing it attacks, or its
    // own position when it attacks nothing (or the target is gone).
    void GetFightMidpoint(CFixedVector& out) const;

    // Operations the world core calls. Their behaviour comes with the
    // creatures issue; until then they keep the fields named here and
    // answer as a creature that can do nothing more would.
    int32_t SetState(int32_t stateId) { return State.SetState(stateId); }
    // Runs the creature's own triggers of that event type.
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
    bool IsDyingOrDead() { return CreatureDying != 0 || (Flags & kCreatureFlagDying) != 0 || IsDead(); }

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

    uint8_t TypeId = 0;
    CreatureTypeData* TypeData = nullptr;
    uint8_t Level = 1;              // experience level 1..10
    int32_t GoldHeld = 0;
    uint32_t Flags = 0;             // bit 15: not counted in battles
    uint8_t FlagsByte = 0;          // bit 1 party leader, bit 2 follower, bit 6 see level load
    uint16_t AttackTarget = 0;      // tag of the thing it attacks, 0 for none
    TagLink BattleNode;             // the battle's member list
    int32_t IsInBattleFlag = 0;
    uint32_t CanLeaveBattleAt = 0;  // game turn
    uint8_t PartyId = 0;
    uint8_t WanderRadius = 0;
    uint16_t MyLeadersId = 0;
    int16_t TriggerRoot = 0;
    uint8_t TriggerRootRepeatCount = 0;
    int32_t Scale = 4096;           // 4096 = normal size
    int32_t MovementMode = 0;
    int32_t GoodJob = 0;
    uint16_t GoodAttackPlayerId = 0;
    int32_t GoodJobData = 0;
    uint16_t SneakingAs = 0;
    uint16_t InvulnerableTimer = 0;
    uint16_t FearedTimer = 0;
    uint16_t FearedSeverity = 0;
    uint16_t FearedByCreatureId = 0;
    uint16_t HighPriorityBody = 0;
    uint16_t RoomId = 0;
    int32_t CreatureDying = 0;
    uint16_t TrapTagId = 0;         // the trap the creature is disarming, 0 for none
    int32_t IsTool = 0;
    CState State;

    // Possession and the fields its commands read and write.
    uint32_t Flags2 = 0;                     // kCreatureIsHypnotised
    int32_t RebelActive = 0;
    uint16_t PrisonOwner = 0;                // the prison's owner while imprisoned, else 0
    uint16_t FreezeTimer = 0;                // game turns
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
