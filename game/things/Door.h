#pragma once
// CDoor: a door on a tile. Declared with the fields the world reads.
#include <cstdint>

#include "game/things/Thing.h"

struct DoorTypeData;

class CDoor : public CStaticThing {
public:
    CDoor() : CStaticThing(kThingDoor) {}

    // Sets or clears the blueprint flag (0 = a built door).
    static void SetBlueprint(CDoor* door, int32_t flag);
    // 1 writes the door's navigation byte on its tile; 0 clears it.
    static void UpdateTileFlags(CDoor* door, int32_t flag);
    // 3 locks a built door, 0 unlocks it.
    static void SetLocked(CDoor* door, int32_t lock);
    static void StartLockPickedTimer(CDoor* door);

    uint8_t TypeId = 0;
    DoorTypeData* TypeData = nullptr;
    uint8_t Orientation = 0;  // 0, 1, 2
    int32_t Blueprint = 0;    // 0 = a built door
    int32_t DoorOpen = 0;
    int32_t DoorLock = 0;
    int32_t LockPickedTimer = 0;
};
