#pragma once
// CTrap: a trap on a tile. Declared with the fields the world reads.
#include <cstdint>

#include "game/things/Thing.h"

struct TrapTypeData;

class CTrap : public CStaticThing {
public:
    CTrap() : CStaticThing(kThingTrap) {}

    uint8_t TypeId = 0;
    TrapTypeData* TypeData = nullptr;
    int32_t Blueprint = 1;  // a new trap is a blueprint until armed
};
