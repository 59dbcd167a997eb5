#pragma once
// The effect and effect-element definitions: how an effect lives, moves,
// lights its surroundings and which elements it emits (EffectDescriptor),
// and how one emitted element looks and moves (EffectElementDescriptor).
// Both are filled from the callback records of "%sEffects.vwd" and
// "%sEffectElements.vwd" and are read-only during play.
//
// Stored record to descriptor (stored offsets, descriptor offsets in the
// comments of the fields): a value wider or signed otherwise than its
// field saturates to the field's range.
#include <cstdint>
#include <vector>

#include "engine/Matrix3.h"
#include "game/world/ResourceReference.h"
#include "library/Vector.h"

class CEngineInterface;

// Element flags (offset 31).
inline constexpr uint32_t kElementFinishOnContact = 0x001;
inline constexpr uint32_t kElementScaleA = 0x002;
inline constexpr uint32_t kElementScaleB = 0x004;
inline constexpr uint32_t kElementFade = 0x008;
inline constexpr uint32_t kElementHover = 0x010;
inline constexpr uint32_t kElementFaceMotion = 0x040;
inline constexpr uint32_t kElementAlwaysCreate = 0x200;

// Effect flags (offset 95).
inline constexpr uint32_t kEffectFinishOnContact = 0x0001;
inline constexpr uint32_t kEffectScaleDown = 0x0002;
inline constexpr uint32_t kEffectScaleUp = 0x0004;
inline constexpr uint32_t kEffectHover = 0x0010;
inline constexpr uint32_t kEffectScaleReturn = 0x0020;
inline constexpr uint32_t kEffectEmitEffects = 0x0040;
inline constexpr uint32_t kEffectInherit = 0x0100;
inline constexpr uint32_t kEffectPickOne = 0x0400;
inline constexpr uint32_t kEffectLightFadeIn = 0x0800;
inline constexpr uint32_t kEffectLightFadeOut = 0x1000;
inline constexpr uint32_t kEffectLightFadeInOut = 0x2000;
inline constexpr uint32_t kEffectRateScaled = 0x4000;
inline constexpr uint32_t kEffectAlwaysCreate = 0x8000;

// Light block flags.
inline constexpr uint32_t kLightBlockPresent = 0x0001;
inline constexpr uint32_t kLightBlockOwnerColour = 0x0080;

inline constexpr int32_t kEffectElementDescriptorSize = 79;
inline constexpr int32_t kEffectDescriptorSize = 148;
inline constexpr int32_t kEffectSubElementSize = 39;

struct EffectElementDescriptor {
    ResourceReference Reference;     // 0
    uint32_t Checksum = 0;           // 27: byte sum of its callback record
    uint32_t Flags = 0;              // 31
    uint16_t LifeMin = 0;            // 35, 37: ticks of 50 ms
    uint16_t LifeMax = 0;
    uint16_t Drag = 0;               // 39: 4096 stops at once
    uint16_t Restitution = 0;        // 41: 65536 = full bounce
    int16_t Gravity = 0;             // 43
    uint16_t ScaleMin = 0;           // 45, 47: 4096 = 1.0; 47 is a digit's spacing
    uint16_t ScaleMax = 0;
    int16_t SpeedMin = 0;            // 49, 51
    int16_t SpeedMax = 0;
    int16_t VerticalMin = 0;         // 53, 55
    int16_t VerticalMax = 0;
    int32_t EndScale = 0;            // 57: 20.12
    uint8_t FadePart = 0;            // 61: percent of the life
    uint16_t Id = 0;                 // 62
    uint16_t TrailEffect = 0;        // 64
    uint16_t EndElement = 0;         // 66
    uint16_t BounceElement = 0;      // 68
    uint16_t FloorElement1 = 0;      // 70
    uint16_t FloorElement2 = 0;      // 72
    uint8_t Colour[3] = {};          // 74
    uint8_t Unused[2] = {};          // 77

    // Fills from a callback record (kEffectElementCallbackSize bytes); the
    // resource loads through engine when it is given.
    void Fill(const uint8_t* callbackRecord, CEngineInterface* engine);
    // The 79-byte form, field by field.
    void ToBytes(uint8_t out[kEffectElementDescriptorSize]) const;
};

struct EffectLightBlock {
    int32_t Offset[3] = {};  // world units from the effect
    int32_t Radius = 0;      // two thirds of it are used
    uint32_t Flags = 0;      // kLightBlock*; bits 11-13 add 256 to red, green, blue
    uint8_t Colour[3] = {};
    uint8_t Spare = 0;

    static constexpr int32_t kStoredSize = 24;
    // From the 24 stored bytes (little-endian words), as they are: the
    // present bit is the definition builder's business.
    static EffectLightBlock FromBytes(const uint8_t bytes[kStoredSize]);
};

struct EffectSubElement {
    CFixedVector Offset;     // from the effect position
    ResourceReference Animation;
};
// The sub-element of a point of a point-list mesh (engine units: tiles,
// height downward) and its value, the animation frame.
EffectSubElement MakeSubElement(const Vector3& point, int32_t frame);

struct EffectDescriptor {
    ResourceReference Reference;     // 0; kind 8 names a point list
    EffectLightBlock Light;          // 27
    uint32_t Checksum = 0;           // 51
    int16_t Parameters[12] = {};     // 55: meaning by generation type
    uint16_t List[8] = {};           // 79: emitted element (or effect) ids
    uint32_t Flags = 0;              // 95
    uint16_t ScaleA = 0;             // 99, 101
    uint16_t ScaleB = 0;
    int16_t Gravity = 0;             // 103
    uint16_t Restitution = 0;        // 105
    uint16_t Drag = 0;               // 107
    uint16_t Unused109 = 0;          // 109
    int16_t SpeedMin = 0;            // 111, 113
    int16_t SpeedMax = 0;
    int16_t VerticalMin = 0;         // 115, 117
    int16_t VerticalMax = 0;
    uint16_t LightFade = 0;          // 119: ticks
    uint16_t Id = 0;                 // 121
    uint16_t NextEffect = 0;         // 123
    uint16_t EndEffect = 0;          // 125
    uint16_t FloorEffect = 0;        // 127
    uint16_t LavaEffect = 0;         // 129
    uint16_t WaterEffect = 0;        // 131
    uint8_t Generation = 0;          // 133: 0-18
    int16_t LifeMin = 0;             // 134, 136
    int16_t LifeMax = 0;
    uint8_t Count = 0;               // 138
    std::vector<EffectSubElement> SubElements;  // 139, 143
    uint8_t LastIndex = 0;           // 147

    // The type parameter at its descriptor offset (55 .. 77).
    int16_t Parameter(int32_t offset) const { return Parameters[(offset - 55) / 2]; }

    void Fill(const uint8_t* callbackRecord, CEngineInterface* engine);
    // The only id when the last index is 0, else a random slot 0..last.
    uint16_t PickElementId(uint32_t* seed) const;
    uint16_t GetFirstId() const { return List[0]; }
    uint16_t GetLastId() const { return List[LastIndex & 7]; }
    // The 148-byte form, field by field (the sub-element pointer as 0).
    void ToBytes(uint8_t out[kEffectDescriptorSize]) const;
};
