// The 81 rows of the instance table.
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureInstance.h"

// Turns a constant table of handler, animation, mode, duration and sample into descriptors looked
// up by instance id. The rows stand in id order, and BuildInstanceTable copies each into
// InstanceTable, adding the id and a last field of 1. A file-level object runs that copy during
// static initialisation, so the lookup needs no set-up call. C++ gives no order between source
// files at that stage, so a static initialiser elsewhere must not count on filled rows.
InstanceDescriptor InstanceTable[kInstanceCount];

namespace {

// The field order here is not that of InstanceDescriptor: duration comes before sample in a row
// and after it in the descriptor. The builder swaps them by name.
struct InstanceRow {
    // Null in the rows without a handler function, so it has to be tested before a call through
    // it.
    InstanceHandler Handler;
    uint8_t AnimationId;
    int32_t Mode;
    // A byte: a constant above 255 in a row does not compile. The longest here is 48 turns, in row
    // 42.
    uint8_t Duration;
    uint16_t SampleId;
};

constexpr int32_t D = kInstanceModeDuo;
constexpr int32_t S = kInstanceModeSingle;
using C = CCreature;

// By id: handler, animation, mode, duration (turns), sample.
const InstanceRow kRows[kInstanceCount] = {
    /* 0 */ {nullptr, 0, D, 1, 0},
    /* 1 */ {&C::InstanceDig, 5, D, 0, 820},
    /* 2 */ {&C::InstanceMineGold, 5, D, 0, 265},
    /* 3 */ {&C::InstanceCompleteAtOnce, 5, D, 0, 0},
    /* 4 */ {&C::InstanceClaimFloor, 13, D, 0, 0},
    /* 5 */ {&C::InstanceConvertFloor, 13, D, 0, 229},
    /* 6 */ {&C::InstanceConvertFloorPossessed, 13, S, 0, 229},
    /* 7 */ {&C::InstanceReinforceWall, 12, D, 0, 0},
    /* 8 */ {&C::InstanceRepairTile, 12, D, 0, 268},
    /* 9 */ {&C::InstanceBreakWall, 5, D, 0, 265},
    /* 10 */ {&C::InstanceAttackRoom, 13, D, 0, 0},
    /* 11 */ {&C::InstanceDestroyRoomTile, 5, D, 0, 215},
    /* 12 */ {&C::InstanceRepairRoom, 13, D, 0, 0},
    /* 13 */ {&C::InstanceWaitFiveTurns, 5, S, 0, 0},
    /* 14 */ {&C::InstanceCastSpell, 6, S, 0, 216},
    /* 15 */ {&C::InstanceCastSpellPossessed, 6, S, 0, 216},
    /* 16 */ {&C::InstanceRangedAttack, 6, D, 0, 216},
    /* 17 */ {&C::InstanceMeleeAttack, 5, D, 0, 215},
    /* 18 */ {&C::InstanceInHandSound, 11, S, 0, 0},
    /* 19 */ {nullptr, 4, D, 0, 197},
    /* 20 */ {nullptr, 21, S, 8, 219},
    /* 21 */ {nullptr, 4, S, 0, 219},
    /* 22 */ {nullptr, 24, S, 0, 0},
    /* 23 */ {nullptr, 24, S, 0, 230},
    /* 24 */ {nullptr, 12, S, 0, 206},
    /* 25 */ {nullptr, 9, S, 4, 222},
    /* 26 */ {nullptr, 13, S, 0, 205},
    /* 27 */ {nullptr, 23, S, 0, 212},
    /* 28 */ {nullptr, 23, S, 0, 224},
    /* 29 */ {nullptr, 14, S, 0, 209},
    /* 30 */ {&C::InstanceHitDevice, 5, D, 0, 211},
    /* 31 */ {&C::InstanceRangedAttack, 6, D, 0, 211},
    /* 32 */ {&C::InstanceManufactureStrike, 22, D, 0, 210},
    /* 33 */ {nullptr, 8, S, 8, 202},
    /* 34 */ {nullptr, 9, S, 8, 204},
    /* 35 */ {nullptr, 8, S, 0, 202},
    /* 36 */ {&C::InstanceTorture, 17, S, 0, 0},
    /* 37 */ {&C::InstanceTorture, 25, S, 0, 0},
    /* 38 */ {&C::InstanceTorture, 26, S, 0, 0},
    /* 39 */ {nullptr, 19, S, 0, 225},
    /* 40 */ {&C::InstanceTurnTowardsTarget, 5, S, 0, 215},
    /* 41 */ {nullptr, 9, S, 0, 208},
    /* 42 */ {nullptr, 16, S, 48, 208},
    /* 43 */ {nullptr, 20, D, 0, 0},
    /* 44 */ {nullptr, 31, D, 0, 0},
    /* 45 */ {&C::InstanceDestroyObjectLater, 25, D, 0, 230},
    /* 46 */ {nullptr, 35, S, 0, 230},
    /* 47 */ {nullptr, 23, S, 0, 230},
    /* 48 */ {nullptr, 26, S, 0, 230},
    /* 49 */ {nullptr, 30, S, 0, 0},
    /* 50 */ {&C::InstancePrayHeal, 23, S, 0, 212},
    /* 51 */ {nullptr, 14, S, 0, 209},
    /* 52 */ {&C::InstanceKnockedDown, 24, S, 0, 0},
    /* 53 */ {nullptr, 27, D, 0, 0},
    /* 54 */ {nullptr, 32, S, 0, 0},
    /* 55 */ {nullptr, 35, S, 0, 0},
    /* 56 */ {nullptr, 37, S, 0, 0},
    /* 57 */ {nullptr, 28, S, 0, 0},
    /* 58 */ {nullptr, 9, S, 0, 301},
    /* 59 */ {nullptr, 3, S, 0, 0},
    /* 60 */ {&C::InstanceJumpToTarget, 32, D, 0, 0},
    /* 61 */ {&C::InstanceShowAfterOneTurn, 32, D, 0, 0},
    /* 62 */ {nullptr, 7, D, 0, 0},
    /* 63 */ {&C::InstanceDelayedEffect, 32, D, 0, 207},
    /* 64 */ {nullptr, 24, D, 0, 0},
    /* 65 */ {nullptr, 14, S, 0, 209},
    /* 66 */ {nullptr, 8, S, 0, 202},
    /* 67 */ {nullptr, 9, S, 0, 222},
    /* 68 */ {nullptr, 20, S, 0, 0},
    /* 69 */ {nullptr, 8, S, 0, 202},
    /* 70 */ {nullptr, 20, S, 0, 0},
    /* 71 */ {nullptr, 20, D, 0, 0},
    /* 72 */ {nullptr, 31, D, 0, 0},
    /* 73 */ {nullptr, 5, D, 0, 0},
    /* 74 */ {nullptr, 9, D, 0, 0},
    /* 75 */ {nullptr, 8, D, 0, 0},
    /* 76 */ {nullptr, 28, D, 0, 0},
    /* 77 */ {nullptr, 37, D, 0, 0},
    /* 78 */ {nullptr, 19, D, 0, 0},
    /* 79 */ {nullptr, 29, D, 0, 0},
    /* 80 */ {&C::InstanceTypeSpecialEffect, 5, S, 0, 215},
};

// Must stay below InstanceTable and kRows: objects of one source file are initialised in the order
// of their definitions, and the constructor uses both.
struct InstanceTableBuilder {
    InstanceTableBuilder() { BuildInstanceTable(); }
} g_instanceTableBuilder;

} // namespace

// Running it again is harmless to the rows, as it writes the same values from the constant table.
void BuildInstanceTable()
{
    for (int32_t id = 0; id < kInstanceCount; ++id) {
        const InstanceRow& row = kRows[id];
        // Row 42 becomes {null, 42, 16, S, 208, 48, 1}: the id comes from the loop, so a row moved
        // to another place changes its id.
        InstanceTable[id] =
            InstanceDescriptor{row.Handler, id, row.AnimationId, row.Mode, row.SampleId, row.Duration, 1};
    }
}

const InstanceDescriptor& GetInstanceDescriptor(int32_t id)
{
    // An id outside the table, such as -1 or 81, gets row 0, which has no handler and lasts one
    // turn. The caller therefore gets a valid reference in every case.
    return InstanceTable[(id >= 0 && id < kInstanceCount) ? id : 0];
}
