#pragma once
// The instance table: one row for each of the 81 instances (timed actions)
// a creature can run, filled once before the first level and read-only
// afterwards. A creature's current instance lives in its
// CreatureInstanceRecord (Creature.h); CCreature::StartInstance starts one
// and CCreature::ProcessInstance advances it once per game turn.
//
// Units: Duration in game turns (0 = not timed); AnimationId is an
// animation id of the creature's type (0 = none); SampleId a sample of the
// type's sound bank (0 = none).
#include <cstdint>

class CCreature;

inline constexpr int32_t kInstanceCount = 81;   // ids 0..80
// Instance ids the creature code names.
inline constexpr int32_t kInstanceNone = 0;
inline constexpr int32_t kInstanceIdle = 21;   // counts as no instance
inline constexpr int32_t kInstanceModeSingle = 0;
inline constexpr int32_t kInstanceModeDuo = 3;
// Duo_Complete bits.
inline constexpr uint8_t kInstanceActionComplete = 0x1;
inline constexpr uint8_t kInstanceAnimationComplete = 0x2;

// Called on the creature each turn while the instance runs: nonzero to be
// called again, 0 when the action is complete.
using InstanceHandler = int32_t (CCreature::*)();

struct InstanceDescriptor {
    InstanceHandler Handler = nullptr;   // null: no handler
    int32_t Id = 0;
    uint8_t AnimationId = 0;
    int32_t Mode = kInstanceModeSingle;  // kInstanceModeDuo or kInstanceModeSingle
    uint16_t SampleId = 0;
    uint8_t Duration = 0;
    uint8_t Cancellable = 1;
};

extern InstanceDescriptor InstanceTable[kInstanceCount];
// Fills the 81 rows (run once by static initialisation).
void BuildInstanceTable();
// The row of an instance id. An id outside 0..80 (a saved or computed value
// gone wrong) gives row 0, the empty instance.
const InstanceDescriptor& GetInstanceDescriptor(int32_t id);
