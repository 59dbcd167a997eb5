#pragma once
// TrapTypeData: the in-game record of one trap type, built from the trap
// definition record at level load. Declared with what the tables and the
// world read; the things issue completes it.
#include <cstdint>

class CEngineInterface;

struct TrapTypeData {
    uint8_t TypeId = 0;               // sort key of the Trap table
    uint8_t OrderKey = 0;
    uint32_t Flags = 0;               // 0x10, 0x20 not a target of possessed creatures; 0x8000 not in the cheat list
    uint16_t Health = 0;              // a built trap's full health
    uint8_t Kind = 0;                 // the type's kind value; 26: its shots are rolling boulders (object type 74)
    uint16_t IdleEffectHeight = 0;    // world units above the trap; also its height for an enemy's touch test
    uint32_t DefinitionChecksum = 0;

    // Builds the record from a trap definition's callback record. Until the
    // things' own builder lands it keeps the id, the order key and the checksum.
    void Build(const uint8_t* callbackRecord, CEngineInterface* engine);
};
