#pragma once
// ShotTypeData: the in-game record of one shot type, built at level load
// from the shot definition of the world data (a 375-byte callback record:
// 34 presence words, then the 239 stored bytes). Read-only during play;
// the world keeps the records sorted by TypeId.
//
// Units: Life in game turns (the shot's starting Health); Speed in world
// units per turn; AirFriction in 4096ths of the horizontal force lost per
// turn; Size half the shot's width and height in world units.
#include <cstdint>

#include "game/things/RenderInfo.h"
#include "sound/SoundSystem.h"

class CEngineInterface;

// Flags bits.
inline constexpr uint32_t kShotKilledWhenBlocked = 0x1;
inline constexpr uint32_t kShotKilledOnHit = 0x2;
inline constexpr uint32_t kShotLimitedLife = 0x4;
inline constexpr uint32_t kShotBounces = 0x8;          // IgnoresWallHits: bounces off walls and the floor
inline constexpr uint32_t kShotLobbed = 0x10;          // the launch adds 1024 upward
inline constexpr uint32_t kShotTrapLaunches = 0x20;    // a trap launches it at its target
inline constexpr uint32_t kShotDestroyFlightEffect = 0x40;
inline constexpr uint32_t kShotStartEffectMoves = 0x80;
inline constexpr uint32_t kShotTurnsCreatureHit = 0x100;

// Hit kinds (rows of the hit table), area kinds and process ids that a
// type may name; larger stored values act as 0.
inline constexpr uint8_t kShotHitKindLimit = 4;
inline constexpr uint8_t kShotAreaKindLimit = 8;
inline constexpr uint8_t kShotProcessIdLimit = 39;

inline constexpr int32_t kShotLightParameterSize = 24;
inline constexpr int32_t kShotSoundBankNameSize = 32;

struct ShotTypeData {
    ShotTypeData();

    AnimationRecord Animation;
    uint8_t LightParameters[kShotLightParameterSize] = {};  // offset x, y, z as the first three words
    uint32_t DefinitionChecksum = 0;   // byte sum of the 375-byte definition
    int32_t DefaultData1 = 0;
    int32_t DefaultData2 = 0;
    uint32_t ProcessEvents = 0;        // ShotEvent bits at which the process runs
    uint32_t Flags = 0;                // kShot* bits above
    uint16_t Life = 0;
    uint16_t Mass = 0;                 // 0: flies; else falls
    uint16_t Speed = 0;
    uint16_t AirFriction = 0;
    uint16_t Size = 0;
    uint8_t DamageKind = 0;            // 4 burns; 6 and 7 have rules of their own
    uint8_t TypeId = 0;                // sort key of the Shot table
    uint16_t StartEffect = 0;
    uint16_t EndEffect = 0;
    uint8_t EndShot = 0;
    uint16_t BlockedEffect = 0;
    uint8_t BlockedShot = 0;
    uint16_t SpareEffect1 = 0;         // copied from the definition; no rule reads them
    uint8_t SpareShot1 = 0;
    uint16_t SpareEffect2 = 0;
    uint8_t SpareShot2 = 0;
    uint16_t HitEffect = 0;
    uint8_t HitShot = 0;
    uint8_t HitKind = 0;               // 0..4; larger acts as 0
    uint8_t AreaKind = 0;              // 0..8; larger acts as 0
    uint8_t ProcessId = 0;             // 1..39, 0 none; larger acts as 0
    uint16_t FlightEffect = 0;
    uint16_t TrailEffect = 0;
    uint8_t TrailInterval = 0;         // turns; 0 makes no trail
    SoundBankHandle SoundBank = 0;     // presentation

    // Fills the record from a shot definition's callback record: a field is
    // taken only when its presence word is nonzero. The engine (null for
    // none) loads the animation; the sound bank comes from "GLOBAL\".
    void Build(const uint8_t* callbackRecord, CEngineInterface* engine);

    // The values rules read, with the out-of-range stored ones as 0.
    uint8_t GetHitKind() const { return HitKind <= kShotHitKindLimit ? HitKind : 0; }
    uint8_t GetAreaKind() const { return AreaKind <= kShotAreaKindLimit ? AreaKind : 0; }
    uint8_t GetProcessId() const { return ProcessId <= kShotProcessIdLimit ? ProcessId : 0; }
    // The light's offset from the shot (the descriptor's first three words).
    int32_t GetLightOffset(int32_t axis) const;
};
