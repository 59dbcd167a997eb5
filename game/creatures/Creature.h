#pragma once
// CCreature: a creature on the map. Declared here with the fields and
// operations the world core reads and calls (battles, tremors, the party
// invasion, the level reader); the creatures issue completes it.
#include <cstdint>

#include "game/creatures/State.h"
#include "game/things/Thing.h"

struct CreatureTypeData;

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
    uint8_t PositionInParty = 0;    // 1, 2, ... for followers; the leader holds their number
    uint16_t PrisonOwner = 0;       // tag of the player holding it prisoner, 0 when free
    int32_t PossessedNumberOfFollowers = 0;  // while possessed: creatures following it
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
};
