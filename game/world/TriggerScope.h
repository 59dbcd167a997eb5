#pragma once
// What a trigger walk needs of the scope that owns the tree: the scope's
// condition evaluator and action executor. The world walks every tree with
// one walk (CWorld::WalkTriggers) and hands each node to the scope; a scope
// handles its own types and passes the others on to the next scope (a
// creature to its owner player, a player to the world).
//
// Also the parameter decoding that conditions and actions share, and the
// comparison of conditions.
#include <cstdint>

#include "game/world/TriggerNode.h"

class TriggerScope {
public:
    virtual ~TriggerScope() = default;
    // Nonzero when the condition of the When node holds.
    virtual int32_t EvaluateWhen(const TriggerWhen& node) = 0;
    // Nonzero when the action counts as run: the walk then applies the
    // repeat rule and walks the action's child chain. 0 leaves it enabled
    // for a later turn.
    virtual int32_t ExecuteAction(const TriggerAction& node) = 0;
};

// The comparison operators of conditions, on signed 32-bit values: 1 <,
// 2 <=, 3 ==, 4 >, 5 >=, 6 !=; any other operator gives 0.
int32_t CompareTriggerValues(int32_t current, int32_t op, int32_t value);

// The four bytes of Data1 (byte 0 the lowest) and Data2.
struct TriggerParams {
    explicit TriggerParams(const TriggerNode& node)
        : b0(uint8_t(node.Data1)), b1(uint8_t(node.Data1 >> 8)), b2(uint8_t(node.Data1 >> 16)),
          b3(uint8_t(uint32_t(node.Data1) >> 24)), v(node.Data2)
    {
    }
    uint8_t b0, b1, b2, b3;
    int32_t v;
    // Bytes 2 and 3 of Data1 as one signed 16-bit value.
    int16_t High16() const { return int16_t(uint16_t(b2 | (b3 << 8))); }
    // Byte 0 of Data1 is the comparison operator of conditions.
    int32_t Op() const { return b0; }
};

// A packed tile position of Data2: the column in the low 16 bits, the row
// in the high 16 bits. Some action types count both from 1 (the tile is
// (column - 1, row - 1)), the others from 0.
struct TriggerTile {
    int32_t column;
    int32_t row;
};
inline TriggerTile TileOfPacked(int32_t packed, int32_t base)
{
    return {int32_t(uint16_t(uint32_t(packed))) - base, int32_t(uint16_t(uint32_t(packed) >> 16)) - base};
}
