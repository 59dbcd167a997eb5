#pragma once
// CShot: a shot in flight. Declared with the fields the world reads.
#include <cstdint>

#include "game/things/Thing.h"

class CShot : public CMovingThing {
public:
    CShot() : CMovingThing(kThingShot) {}

    uint16_t CastByThingId = 0;
    uint16_t TargetThing = 0;
};
