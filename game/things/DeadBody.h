#pragma once
// CDeadBody: the body a creature leaves. Declared with the fields the
// world reads.
#include <cstdint>

#include "game/things/Thing.h"

class CDeadBody : public CMovingThing {
public:
    CDeadBody() : CMovingThing(kThingDeadBody) {}

    uint8_t CreatureTypeId = 0;
    uint8_t Level = 1;
};
