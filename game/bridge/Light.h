#pragma once
// CLight: a dynamic light of the bridge (bridge thing kind 2). Effects, the
// level's permanent lights and the wall torches make them; they pulse, fade
// in and out, and end by themselves when their countdown runs out. Every
// light sits in the bridge's light list and in its tile's thing list, from
// which the tile code hands them to the 3-D engine.
#include <cstdint>

#include "game/bridge/BridgeThing.h"

// Light flags.
inline constexpr uint32_t kLightPulse = 0x0004;
inline constexpr uint32_t kLightDescriptor = 0x0008;   // descriptor lights and the hand light
inline constexpr uint32_t kLightTileBit4 = 0x0010;
inline constexpr uint32_t kLightPulseRising = 0x0020;
inline constexpr uint32_t kLightFadeIn = 0x0100;
inline constexpr uint32_t kLightFadeOut = 0x0200;
inline constexpr uint32_t kLightFadeInOut = 0x0400;
inline constexpr uint32_t kLightTileBit14 = 0x4000;
inline constexpr uint32_t kLightTile = kLightTileBit4 | kLightTileBit14;  // a wall torch
inline constexpr uint32_t kLightTorchFlags = 0x4052;
inline constexpr int32_t kLightMaxRadius = 10112;  // world units

class CLight : public CBridgeThing {
public:
    CLight() : CBridgeThing(kBridgeThingLight, 1) {}
    ~CLight() override = default;

    int32_t IsFinished() const override { return Finished; }
    void Finish() override { Finished = 1; }
    const void* GetEngineRecord() const override { return EngineRecord; }

    void Init(const CFixedVector& position, int32_t red, int32_t green, int32_t blue, int32_t intensity,
              int32_t radius, uint32_t flags);
    // Once a tick batch; 0 when the countdown ended the light.
    int32_t Update();
    // Fades over n ticks; a length of 0 (or below 2 in and out) starts none.
    void FadeIn(int32_t n);
    void FadeOut(int32_t n);
    void FadeInOut(int32_t n);

    bool IsTileLight() const { return (LightFlags & kLightTile) == kLightTile; }

    // Fields, in order.
    int16_t RoomNext = 0;          // the room's chain of lights
    int16_t RoomPrevious = 0;
    uint32_t EngineRecord[3] = {};
    uint16_t Colour[3] = {};       // what the renderer uses
    int32_t Radius = 0;            // world units, at most 10112
    int32_t FlickerPhase = 0;      // torches: 0-4095
    uint16_t BaseColour[3] = {};
    uint16_t AddedColour[3] = {};
    uint8_t PulseLevel = 1;
    uint16_t Owner = 0;            // the player of an owned torch wall
    uint16_t RoomTag = 0;          // the room this light belongs to, 0 none
    int32_t Finished = 0;
    uint32_t LightFlags = 0;
    uint16_t FadeLength = 0;       // ticks
    uint16_t FadeCounter = 0;
    CLight* Next = nullptr;        // the bridge's light list
    CLight* Previous = nullptr;
    int8_t Life = -1;              // 1..127 counts down once a tick batch; 0 and below never
    uint8_t Intensity = 128;
};

// The wall-torch directions: the neighbour's offset, the torch point in
// the neighbour tile, the yaw and the wall vector.
struct WallTorchDirection {
    int32_t OffsetX, OffsetY;
    int32_t PointX, PointY;
    int32_t Yaw;
    int32_t Wall[3];
};
extern const WallTorchDirection kWallTorchDirections[4];
