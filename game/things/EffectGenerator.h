#pragma once
// CEffectGenerator: makes effects over an area while active. Declared with
// the fields the world reads and writes.
#include <cstdint>

#include "game/things/Thing.h"

class CEffectGenerator : public CThing {
public:
    CEffectGenerator() : CThing(kThingEffectGenerator) {}

    uint8_t Id = 0;
    uint8_t Active = 0;
    uint16_t Frequency = 0;
    uint8_t Width = 0;   // tiles
    uint8_t Height = 0;  // tiles
    uint8_t ExtraByte = 0;
    uint16_t EffectIds[4] = {};
};
