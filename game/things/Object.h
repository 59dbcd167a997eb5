#pragma once
// CObject: thing kind 2, everything on the map that is neither creature,
// shot, trap, door, dead body, action point nor effect generator (gold,
// food, lairs, furniture, specials, the heart, boulders...). What an object
// is and does is set by its object type.
//
// Declared with its record and the operations others call; the objects'
// own issue builds them. Until then ThingManager::CreateObject answers 0,
// so no object exists in a game.
#include <cstdint>

#include "game/things/Thing.h"

struct ObjectTypeData;

// Object types the thing rules name.
inline constexpr uint8_t kObjectTypeChicken = 9;
inline constexpr uint8_t kObjectTypeTrainingTarget = 29;
inline constexpr uint8_t kObjectTypeBoulder = 74;
inline constexpr uint8_t kObjectTypeOwnersHeart = 94;   // takes the blows aimed at its owner's heart

// The flag word's bits.
inline constexpr uint32_t kObjectEnableDeathEffect = 0x01;
inline constexpr uint32_t kObjectBeingDragged = 0x02;
inline constexpr uint32_t kObjectBeingCarried = 0x04;
inline constexpr uint32_t kObjectPossessed = 0x08;
inline constexpr uint32_t kObjectInHand = 0x10;
inline constexpr uint32_t kObjectInUse = 0x20;

inline constexpr int32_t kObjectKindDataSize = 18;

class CObject : public CMovingThing {
public:
    CObject() = default;

    // --- Slots (the objects' issue gives their behaviour) ---
    int32_t Process() override { return 1; }
    void SetOwner(uint16_t playerTag) override { SetPlayer(playerTag); }
    uint16_t Destroy() override;
    int32_t IsDrawn() override { return 1; }
    void StopBeingDragged() override { ObjectFlagWord &= ~kObjectBeingDragged; }
    int32_t IsBeingDragged() override { return (ObjectFlagWord & kObjectBeingDragged) ? 1 : 0; }
    void StopBeingCarried() override { ObjectFlagWord &= ~kObjectBeingCarried; }
    int32_t IsBeingCarried() override { return (ObjectFlagWord & kObjectBeingCarried) ? 1 : 0; }
    int32_t IsFlying() override;

    uint16_t Release();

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
    // FreeRange of a chicken (type 9); 0 for every other type.
    int32_t GetChickenFreeRange() const;

    // --- Fields ---
    TagLink RoomNode;                   // the room's object list
    TagLink AutoPlacedObjectNode;       // the room's list of objects it placed itself
    uint8_t TypeId = 0;                 // object type id
    ObjectTypeData* TypeData = nullptr; // the type's record
    uint16_t LightId = 0;               // presentation
    int32_t AutoPlaced = 0;             // placed by a room itself: not saved
    uint8_t TriggerRootRepeatCount = 0;
    uint16_t RoomId = 0;
    int32_t State = 0;                  // StateId: the object state, 0 = none
    int32_t StateAge = 0;               // game turns in the state
    uint16_t WhoGetsThisFromADrop = 0;
    int16_t TriggerRoot = 0;
    uint32_t ObjectFlagWord = 0;        // kObject* bits
    uint8_t KindData[kObjectKindDataSize] = {};  // read by the object's kind
    int32_t UtilityNewState = 0;
    int32_t MoveToEndX = 0;
    int32_t MoveToEndY = 0;
    int32_t MoveToDX = 0;
    int32_t MoveToDY = 0;
    uint16_t GameTicksToDestination = 0;
    uint8_t MoveFlags = 0;              // bit 0 Turning, bit 1 Interruptable
    uint8_t WorldSpawned = 0;           // 1 for a generated special
    // Fields the world core writes before the objects' issue lands.
    uint8_t ObjectFlags = 0;            // bit 0 cleared for the objects of terrains 31 and 32
    int32_t GoldHeld = 0;               // gold piles: the gold they hold
    int32_t ContentKind = 0;            // objects whose type has flag 0x8 or 0x10
    uint8_t ContentId = 0;
    uint16_t NextRoomObject = 0;        // the next object of the same room
    uint8_t DialValue = 0;              // a level dial's setting: creatures on terrain 35 go to (value + 1) % 10 + 1
};
