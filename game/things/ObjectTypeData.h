#pragma once
// ObjectTypeData: the in-game record of one object type, built from the
// object definition record of the world data at level load. Declared here
// with what the definition tables and the world read; the things issue
// completes the record and its builder.
#include <cstdint>

class CEngineInterface;

struct ObjectTypeData {
    uint8_t TypeId = 0;               // sort key of the Object table
    uint32_t Flags = 0;               // 0x4 announce on owner change, 0x40 gold, 0x4000 blocks placement, ...
    uint32_t DefinitionChecksum = 0;  // byte sum of the definition record
    uint8_t GiftValue = 0;            // what a gift object (types 15, 16, 46) gives
    uint32_t SoundBank = 0;           // the type's sample bank

    // Builds the record from an object definition's callback record. Until
    // the things' own builder lands it keeps the id and the checksum.
    void Build(const uint8_t* callbackRecord, CEngineInterface* engine);
};
