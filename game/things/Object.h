#pragma once
// CObject: an object on the map (gold, specials, food, furniture, ...).
// Declared with the fields the world reads and writes.
#include <cstdint>

#include "game/things/Thing.h"

struct ObjectTypeData;

class CObject : public CMovingThing {
public:
    CObject() : CMovingThing(kThingObject) {}

    uint8_t TypeId = 0;                 // object type id
    ObjectTypeData* TypeData = nullptr; // the type's record
    uint8_t ObjectFlags = 0;            // bit 0 cleared for the objects of terrains 31 and 32
    uint8_t WorldSpawned = 0;           // 1 for a generated special
    int16_t TriggerRoot = 0;
    int32_t GoldHeld = 0;               // gold piles: the gold they hold
    uint16_t NextRoomObject = 0;        // the next object of the same room (rooms of type 14)

    // Changes the gold the object holds (not below 0); answers the gold
    // left, 0 when emptied.
    static int32_t AddGoldHeld(CObject* object, int32_t amount);
};
