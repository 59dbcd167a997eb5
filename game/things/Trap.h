#pragma once
// CTrap: a trap on a tile. Declared with the fields the world reads.
#include <cstdint>

#include "game/things/Thing.h"

struct TrapTypeData;

class CTrap : public CStaticThing {
public:
    CTrap() : CStaticThing(kThingTrap) {}

    // Turns a blueprint trap into a working trap.
    static void Arm(CTrap* trap);
    // Fires a trap by hand in a direction (2048 units a turn); 0 when
    // refused.
    static int32_t FireManually(CTrap* trap, int32_t direction);

    uint8_t TypeId = 0;
    TrapTypeData* TypeData = nullptr;
    int32_t Blueprint = 1;  // a new trap is a blueprint until armed
};
