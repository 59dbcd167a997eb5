#pragma once
// CState: a creature's state machine as the world sees it: the current
// state, the utility state's new state, the anger and hunger bookkeeping and
// the return-to-job fields. The state table gives each state its group.
// Declared here with what the world reads and calls; the creatures and jobs
// issues complete it.
#include <cstdint>

class CCreature;

inline constexpr int32_t kCreatureStateCount = 279;   // state ids 0..278
inline constexpr int32_t kStateGroupImprisoned = 14;
inline constexpr int32_t kStateGroupFighting = 22;

// One row of the state table. The creatures issue fills the table (its
// handlers, classes, groups and flags) once at start-up; it is read-only
// afterwards.
struct StateDescriptor {
    int32_t StateId = 0;
    uint16_t TextId = 0;
    uint8_t StateClass = 0;
    uint8_t GroupId = 0;
    uint8_t Flags = 0;
};

extern StateDescriptor StateTable[kCreatureStateCount];

// The anger table: how much anger a kind of event gives from a source.
// The creatures issue fills it; until then every event gives none.
struct AngerRecord {
    static int32_t Get(int32_t kind, int32_t source)
    {
        (void)kind;
        (void)source;
        return 0;
    }
};

class CState {
public:
    // The group of a state id (0 for ids outside the table).
    static int32_t GetGroup(int32_t stateId);

    // Enters a state through the permission rule; 0 when refused.
    int32_t SetState(int32_t stateId);
    // Starts the creature's flight away from a tile, over a radius in
    // world units.
    int32_t StartRunningAway(int32_t column, int32_t row, int32_t radius);
    // Enters the follow state (246) behind a possessed creature.
    int32_t StartFollowingPossessed(uint16_t possessedTag);
    void AddAnger(int32_t kind, int32_t amount, int32_t source);
    // Lowers HungerNeed by the amount, not below 0.
    void ReduceHungerNeed(int32_t amount) { HungerNeed = HungerNeed > amount ? HungerNeed - amount : 0; }
    // For a knocked-down creature hit by a living attacker: moves the start
    // of its knocked-down state by a share of the knock-down time still to
    // run.
    void ExtendStun();

    CCreature* Creature = nullptr;
    int32_t CurrentState = 0;
    int32_t UtilityNewState = 0;   // the new state of the utility state
    int32_t AngerState = 0;        // 0 content, 2 angry
    int32_t HungerNeed = 0;
    int32_t ReturnToJobId = 0;
    uint16_t ReturnRoomTagId = 0;
};
