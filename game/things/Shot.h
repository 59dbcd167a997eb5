#pragma once
// CShot: thing kind 1, every projectile and spell effect. Its type record
// says how it flies, what it hits and which process it runs.
//
// Declared with its record; the shots' own issue builds them (with the
// floor bounce of CThing::SetPosition and the door hits of the movement
// step). Until then ThingManager::CreateShot answers 0.
#include <cstdint>

#include "game/things/Thing.h"

struct ShotTypeData;

class CShot : public CMovingThing {
public:
    CShot() = default;

    // --- Slots (the shots' issue gives their behaviour) ---
    int32_t Process() override { return 1; }
    void SetOwner(uint16_t) override {}
    uint16_t Destroy() override;

    uint16_t Release();

    // --- Fields, in order ---
    uint8_t TypeId = 0;
    ShotTypeData* TypeData = nullptr;
    uint16_t LightId = 0;             // presentation
    uint16_t EffectId = 0;            // presentation
    int32_t Age = 0;                  // turns processed
    CFixedVector TargetPosition;
    int32_t Data1 = 0;
    int32_t Data2 = 0;
    uint16_t CastByThingId = 0;
    uint16_t TargetThing = 0;
    int32_t ProcessedAtStart = 0;
    int32_t ForceCollision = 0;
    int32_t CastByPosessed = 0;
    int32_t MaxRange = 0;             // world units from StartPosition; 0 = unlimited
    CFixedVector StartPosition;
    int32_t SniperMode = 0;
    int32_t SightOfEvilProcessed = 0;
    uint16_t CastBy = 0;
    int32_t LastBounceSpeed = 0;      // the last floor bounce's vertical speed; -1 once it gave 0
};
