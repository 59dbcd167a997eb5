#pragma once
// TrapTypeData: the in-game record of one trap type, built from the trap
// definition record at level load. Declared with what the tables and the
// world read; the things issue completes it.
#include <cstdint>

struct TrapTypeData {
    uint8_t TypeId = 0;               // sort key of the Trap table
    uint8_t OrderKey = 0;
    uint32_t Flags = 0;               // 0x8000 not in the cheat list
    uint32_t DefinitionChecksum = 0;
};
