#pragma once
// CDoor: thing kind 4, a door on a tile between two walls. It opens for its
// owner's and allied creatures, can be locked, and writes its state into
// the navigation byte of its tile.
//
// Declared with its record and the operations others call; the doors' own
// issue builds them. Until then ThingManager::CreateDoor answers 0.
#include <cstdint>

#include "game/things/Thing.h"

struct DoorTypeData;

class CDoor : public CStaticThing {
public:
    CDoor() = default;

    // --- Slots (the doors' issue gives their behaviour) ---
    int32_t Process() override { return 1; }
    void SetOwner(uint16_t playerTag) override { SetPlayer(playerTag); }
    uint16_t Destroy() override;

    uint16_t Release();

    // Sets or clears the blueprint flag (0 = a built door).
    static void SetBlueprint(CDoor* door, int32_t flag);
    // 1 writes the door's navigation byte on its tile; 0 clears it.
    static void UpdateTileFlags(CDoor* door, int32_t flag);
    // 3 locks a built door, 0 unlocks it.
    static void SetLocked(CDoor* door, int32_t lock);
    static void StartLockPickedTimer(CDoor* door);

    // --- Fields, in order ---
    uint8_t TypeId = 0;
    DoorTypeData* TypeData = nullptr;
    int32_t DoorPosition = 8192;
    uint16_t LightId = 0;             // presentation
    uint16_t KeyLockedObjectTag = 0;  // the lock object shown on the door
    uint16_t FrameObjectTag = 0;
    int32_t TimeSinceLastShot = 0;    // game turn from which the door may shoot again
    int32_t Blueprint = 0;            // 1 while the door is only planned
    int32_t DoorOpen = 0;
    int32_t DoorLock = 0;             // 0 open to allies .. 3 locked
    int32_t LockPickedTimer = 0;
    uint8_t Orientation = 0;          // 0, 1, 2
};
