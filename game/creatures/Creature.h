#pragma once
// CCreature: a creature on the map. Declared here with the fields and
// operations the world core reads and calls (battles, tremors, the party
// invasion, the level reader); the creatures issue completes it.
#include <cstdint>

#include "game/creatures/State.h"
#include "game/things/Thing.h"

struct CreatureTypeData;

// Creature flag word bits.
inline constexpr uint32_t kCreatureFlagDying = 1u << 21;   // CreatureDying

class CCreature : public CMovingThing {
public:
    CCreature() : CMovingThing(kThingCreature) { State.Creature = this; }

    int32_t IsCreature() override { return 1; }

    // The midpoint between the creature and the thing it attacks, or its
    // own position when it attacks nothing (or the target is gone).
    void GetFightMidpoint(CFixedVector& out) const;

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
    uint16_t TrapTagId = 0;         // the trap the creature is disarming, 0 for none
    CState State;
};
