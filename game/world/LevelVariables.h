#pragma once
// Level variables: how each variable id's value is stored in the level's
// global values. Most ids store their first value into a field of 8, 16 or
// 32 bits; some convert a time given in seconds into game turns; a few have
// setters of their own (player pools and availability, research, sacrifice
// recipes, level percentages, alliances, creature type properties); the
// rest have no setter and their records are ignored.
#include <cstdint>

enum class LevelVariableKind : uint8_t {
    None,        // no setter: the record is ignored
    Bits8,       // A stored, cut to 8 bits
    Bits16,      // A stored, cut to 16 bits
    Bits32,      // A stored
    Time,        // A / game turns per second, 32 bits
    Percent128,  // A x 128 / 100, 16 bits (a percentage in 128ths)
    Special,     // a setter of its own
};

// The kind of a variable id; None for ids outside 0..242.
LevelVariableKind GetLevelVariableKind(int32_t id);
