#pragma once
// CDoor: a door on a tile. Declared with the fields the world reads.
#include <cstdint>

#include "game/things/Thing.h"

struct DoorTypeData;

class CDoor : public CStaticThing {
public:
    CDoor() : CStaticThing(kThingDoor) {}

    uint8_t TypeId = 0;
    DoorTypeData* TypeData = nullptr;
    uint8_t Orientation = 0;  // 0, 1, 2
    int32_t Blueprint = 0;    // 0 = a built door
    int32_t DoorOpen = 0;
};
