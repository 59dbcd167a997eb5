#pragma once
// CObject: an object on the map (gold, specials, food, furniture, ...).
// Declared with the fields the world reads and writes.
#include <cstdint>

#include "game/things/Thing.h"

struct ObjectTypeData;

class CObject : public CMovingThing {
public:
    CObject() : CMovingThing(kThingObject) {}


    // The object's own set-up once a level is loaded (its room, its look).
    static void SetUpAfterLoad(CObject* object);
    // Changes the gold the object holds (not below 0); answers the gold
    // left (0 when emptied).
    static int32_t AddGoldHeld(CObject* object, int32_t amount);
    // Sets the object's state and resets its state age.
    static void SetState(CObject* object, int32_t state);
    // Runs a special's effect for a player (the caller kills the object).
    static void ActivateSpecial(CObject* object, CPlayer* player, int32_t value);
    // An object of type 10: its use state and animation.
    static void StartUseAnimation(CObject* object);
    // Ends the possession of an object (0).
    static void SetPossessed(CObject* object, int32_t value);

    uint8_t TypeId = 0;                 // object type id
    ObjectTypeData* TypeData = nullptr; // the type's record
    uint8_t ObjectFlags = 0;            // bit 0 cleared for the objects of terrains 31 and 32
    uint8_t WorldSpawned = 0;           // 1 for a generated special
    int32_t GoldHeld = 0;
    int32_t State = 0;
    int32_t StateAge = 0;
    int32_t ContentKind = 0;            // objects whose type has flag 0x8 or 0x10
    uint8_t ContentId = 0;
    uint16_t NextRoomObject = 0;        // the next object of the same room
    uint8_t DialValue = 0;              // a level dial's setting: creatures on terrain 35 go to (value + 1) % 10 + 1
    int16_t TriggerRoot = 0;
};
