#pragma once
// DoorTypeData: the in-game record of one door type, built from the door
// definition record at level load. Declared with what the tables and the
// world read; the things issue completes it.
#include <cstdint>

class CEngineInterface;

struct DoorTypeData {
    uint8_t TypeId = 0;               // sort key of the Door table
    uint8_t OrderKey = 0;             // place in the interface's panel
    uint32_t Flags = 0;               // 0x20 solid when closed, 0x40 low door, 0x80 not in the cheat list
    uint32_t DefinitionChecksum = 0;

    // Builds the record from a door definition's callback record. Until the
    // things' own builder lands it keeps the id, the order key and the checksum.
    void Build(const uint8_t* callbackRecord, CEngineInterface* engine);
};
