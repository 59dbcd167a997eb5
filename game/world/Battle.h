#pragma once
// Battle: one of the world's eight groups of fighting creatures, by place.
// A battle knows its members (creatures linked through their BattleNode)
// and their centre; the world raises the battle music by the strength of
// the local player's enemies in its battles, and the interface jumps from
// battle to battle. Battles are not saved: the world resets them when a
// game starts.
#include <cstdint>

#include "library/Vector.h"

class CWorld;
class CCreature;

inline constexpr int32_t kBattleCount = 8;

struct Battle {
    CWorld* World = nullptr;       // set when the battles are reset
    uint16_t MemberList = 0;       // head tag of the member list, 0 = none
    uint32_t EnemyStrength = 0;    // strength of the local player's enemies, this turn
    uint32_t Reserved1 = 0;        // two further values, cleared with the battle
    uint32_t Reserved2 = 0;
    CFixedVector Centre;           // mean of the members' fight midpoints, world units
    uint32_t MemberCount = 0;
    uint32_t Age = 0;              // turns in which the battle had members

    // The per-turn update: members that stopped fighting leave once their
    // time is up; enemy strength, centre, music and age are brought up to
    // date.
    void Process();
    // Takes a member out; returns the new member count. The last leaver
    // clears the battle (all but its world pointer).
    uint32_t Remove(CCreature* creature);
    // Recomputes the centre as the mean of the members' fight midpoints.
    void RecomputeCentre();
    // Clears everything but the world pointer.
    void Clear();
    // 1 when a member is owned by the player.
    int32_t HasMemberOwnedBy(uint16_t player) const;
};
