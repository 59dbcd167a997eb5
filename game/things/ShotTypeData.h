#pragma once
// ShotTypeData: the in-game record of one shot type, built from the shot
// definition record at level load. Declared with what the tables read; the
// things issue completes it.
#include <cstdint>

struct ShotTypeData {
    uint8_t TypeId = 0;               // sort key of the Shot table
    uint32_t DefinitionChecksum = 0;
};
