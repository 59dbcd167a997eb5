#pragma once
// CDeadBody: thing kind 6, what a creature leaves when it dies with a body,
// or what the level places. It lies for a lifetime, rots, can be dragged,
// and sinks into and rises from the rooms that keep bodies.
//
// Declared with its record; the dead bodies' own issue builds them. Until
// then ThingManager::CreateDeadBody answers 0.
#include <cstdint>

#include "game/things/Thing.h"

struct CreatureTypeData;

class CDeadBody : public CMovingThing {
public:
    CDeadBody() = default;

    // --- Slots (the dead bodies' issue gives their behaviour) ---
    int32_t Process() override { return 1; }
    void SetOwner(uint16_t playerTag) override { SetPlayer(playerTag); }
    uint16_t Destroy() override;
    void StartBeingDragged() override { BeingDragged = 1; }
    void StopBeingDragged() override { BeingDragged = 0; }
    int32_t IsBeingDragged() override { return BeingDragged; }

    uint16_t Release();

    // --- Fields, in order ---
    TagLink RoomNode;                     // the dead-body list of the room that holds it
    uint8_t CreatureTypeId = 0;           // TypeId: the creature type of the body
    CreatureTypeData* TypeData = nullptr;
    uint8_t Level = 1;
    uint32_t FliesSound = 0;              // presentation
    uint16_t RoomId = 0;
    int32_t RelocatingMode = 0;           // 0 lying, 1 sinking, 2 rising
    int32_t BeingDragged = 0;
    int32_t InfernoEffects = 0;
};
