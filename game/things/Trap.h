#pragma once
// CTrap: thing kind 3, a trap on a tile of its owner's domain: a blueprint
// until workers arm it, then it watches for enemies and fires shots.
//
// Declared with its record and the operations others call; the traps' own
// issue builds them. Until then ThingManager::CreateTrap answers 0.
#include <cstdint>

#include "game/things/Thing.h"

struct TrapTypeData;

class CTrap : public CStaticThing {
public:
    CTrap() = default;

    // --- Slots (the traps' issue gives their behaviour) ---
    int32_t Process() override { return 1; }
    void SetOwner(uint16_t playerTag) override { SetPlayer(playerTag); }
    uint16_t Destroy() override;

    uint16_t Release();

    // Turns a blueprint trap into a working trap.
    static void Arm(CTrap* trap);
    // Fires a trap by hand in a direction (2048 units a turn); 0 when
    // refused.
    static int32_t FireManually(CTrap* trap, int32_t direction);

    // --- Fields, in order ---
    uint8_t TypeId = 0;
    TrapTypeData* TypeData = nullptr;
    int32_t RechargeAtTime = 0;          // game turn
    int32_t LastIdleTime = 0;
    int32_t NextHealthGainTick = 0;
    uint8_t ChargeTimeBeforeShot = 0;
    uint8_t TrapFlags = 0;               // bits 0-3 trigger traps in range, 4 Invisible, 5 Blueprint
    uint8_t TriggeringTime = 0;
    uint8_t ThreatDuration = 0;
    int32_t Threat = 0;
    uint16_t NearestRoom = 0;
    uint16_t BeingDisarmed = 0;
    uint16_t TriggeringCreature = 0;
    int32_t TickLastCalledFindLineOfSightTarget = 0;
    uint16_t TagIdOfLastCallToFindLineOfSightTarget = 0;
    int32_t LastRangeShownTick = 0;      // not saved
    int32_t Blueprint = 1;               // a new trap is a blueprint until armed
};
