#pragma once
// ShotTypeData: the in-game record of one shot type, built from the shot
// definition record at level load. Declared with what the tables read; the
// things issue completes it.
#include <cstdint>

class CEngineInterface;

struct ShotTypeData {
    uint8_t TypeId = 0;               // sort key of the Shot table
    uint32_t DefinitionChecksum = 0;

    // Builds the record from a shot definition's callback record. Until the
    // things' own builder lands it keeps the id and the checksum.
    void Build(const uint8_t* callbackRecord, CEngineInterface* engine);
};
