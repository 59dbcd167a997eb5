#pragma once
// ObjectTypeData: the in-game record of one object type, built from the
// object definition of the world data at level load and read-only in play.
//
// The definition's property numbers (presence word N of the callback
// record) and where each value is stored, in bytes from the start of the
// stored record: 1 the type id (858, 8-bit); 2 the sound bank name (862,
// 32 characters); 3 to 11 the nine resource descriptions (32 + 84 x
// (property - 3)); 12 the light block (788, 24 bytes); 13 to 17 Width,
// Height, Mass, AirFriction, Speed (812.., 32-bit each); 31 Flags (836,
// 32-bit); 18 to 26 TurnStep, Health, the two spare values, NameTextId,
// TooltipTextId, SlapEffectId, EffectId, DeathEffectId (840.., 16-bit
// each); 27 InitialState (832, 8-bit); 28 to 30 StorageSize, the spare
// byte, Material (859.., 8-bit each). A value whose presence word is 0
// keeps its cleared value.
//
// Units: sizes in world units, Speed in world units per game turn (the
// definition gives it per second), TurnStep in 2048ths of a turn, Health in
// hit points (the life in turns of an object that decays).
#include <cstdint>

#include "game/things/RenderInfo.h"

class CEngineInterface;

inline constexpr int32_t kObjectAnimationCount = 8;
inline constexpr int32_t kObjectMainAnimation = 3;
inline constexpr int32_t kLightDescriptorSize = 24;

// The object definition's stored offsets (see above).
namespace objectdef {
inline constexpr int32_t kName = 0;
inline constexpr int32_t kResources = 32;     // 9 x 84 bytes, properties 3..11
inline constexpr int32_t kLight = 788;
inline constexpr int32_t kWide = 812;         // 5 x 32-bit, properties 13..17
inline constexpr int32_t kInitialState = 832;
inline constexpr int32_t kFlags = 836;
inline constexpr int32_t kShort = 840;        // 9 x 16-bit, properties 18..26
inline constexpr int32_t kTypeId = 858;
inline constexpr int32_t kBytes = 859;        // 3 x 8-bit, properties 28..30
inline constexpr int32_t kSoundBankName = 862;
}

struct ObjectTypeData {
    AnimationRecord Animations[kObjectAnimationCount];   // 3 the main one; 4..7 GetAnimation (0..3)
    uint8_t LightDescriptor[kLightDescriptorSize] = {};  // engine light; words 0..2 its offset
    uint32_t DefinitionChecksum = 0;  // byte sum of the 1022-byte definition record
    uint32_t Flags = 0;               // kObjectType* bits (Object.h)
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint16_t Mass = 0;                // 0: does not fall
    uint16_t AirFriction = 0;
    uint16_t Speed = 0;               // world units per game turn
    uint16_t TurnStep = 0;
    uint16_t Health = 0;
    uint16_t Spare[2] = {};
    uint16_t NameTextId = 0;
    uint16_t TooltipTextId = 0;
    uint32_t SoundBank = 0;           // the type's sample bank, 0 for none
    uint8_t SpareByte = 0;
    uint8_t TypeId = 0;               // sort key of the object table
    uint8_t StorageSize = 0;          // room space the object takes
    uint16_t SlapEffectId = 0;
    uint16_t EffectId = 0;
    uint16_t DeathEffectId = 0;
    uint8_t InitialState = 0;         // 0..58
    uint8_t Material = 0;
    uint8_t GiftValue = 0;            // what a gift object (types 15, 16, 46) gives

    // Empties the record (the animations through ResourceReference::Clear).
    void Clear();
    // Builds the record from an object definition's 1022-byte callback
    // record; the engine, when given, loads the animations.
    void Build(const uint8_t* callbackRecord, CEngineInterface* engine);
    // Animations entry 4 + index (index 0..3), or null.
    const AnimationRecord* GetAnimation(int32_t index) const
    {
        return index >= 0 && index < 4 ? &Animations[4 + index] : nullptr;
    }
    const AnimationRecord* GetMainAnimation() const { return &Animations[kObjectMainAnimation]; }
};

// Whether an animation record is present (its flag bit 0).
inline bool IsAnimationPresent(const AnimationRecord* record)
{
    return record && (record->Flags & kAnimationPresent) != 0;
}
