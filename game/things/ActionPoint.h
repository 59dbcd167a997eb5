#pragma once
// CActionPoint: a rectangle of tiles that the level script names by its id
// byte. Declared with the fields the world reads.
#include <cstdint>

#include "game/things/Thing.h"

class CActionPoint : public CThing {
public:
    CActionPoint() : CThing(kThingActionPoint) {}

    void SetTriggerRoot(int16_t id) { TriggerRoot = id; }

    uint8_t Id = 0;
    // The rectangle in tiles, both corners inclusive.
    uint16_t X1 = 0;
    uint16_t Y1 = 0;
    uint16_t X2 = 0;
    uint16_t Y2 = 0;
    uint8_t Flags = 0;          // bit 5: flagged (GetLastFlaggedActionPointId)
    uint8_t NextWaypointId = 0;
    uint16_t WaitTimer = 0;     // game turns
    int16_t TriggerRoot = 0;
};
