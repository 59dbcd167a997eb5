#pragma once
// CRenderInfo: the animation and appearance state of one drawable. Every
// physical thing embeds one; the in-game interface, the engine bridge and
// the 3-D engine keep copies of their own. Game code starts animations on
// it, the game turn advances it once per turn, and the engine reads it every
// frame for the resource, the frame position and the scale.
//
// Units: frame positions, phases and scales are 20.12 fixed point (4096 =
// the whole part, or 1.0); speeds are the thing's speed in the unit its
// code uses; angles are 2048 to a full turn.
//
// What is simulation and what is presentation: the frame fields
// (LastFrame .. StradlingAnims, the flag bits, AnimationId, NextSpeed,
// NextAnimationId) are saved and feed CRenderInfo::GetChecksum; phases,
// scales, jitter, tint, drawing flags and the effect values are for drawing
// only. The one world-seed draw (the alternative-animation choice of a
// creature) is made only on a thing's own render info, never on a copy.
#include <cstdint>

#include "game/world/ResourceReference.h"

class ByteReader;
class ByteWriter;

// An animation record is the 27-byte resource reference of a type record:
//   0 32-bit  move distance of one cycle (kind 5: the scale to apply)
//   4 16-bit  frame count of the main part (kind 5: cycle length)
//   6 16-bit  frame count used with the main part for kind 6
//   8 8-bit   frame count of the start part (kinds 1 to 3: 16-bit at 8)
//   9 8-bit   frame count of the end part
//  10 8-bit   kind 1..6 (6: frames driven by movement speed; 5: scaled)
//  11 32-bit  flags (kAnimation* below)
//  15 32-bit  resource id of the main part (Handle)
//  19 32-bit  resource id of the start part (UserWord1)
//  23 32-bit  resource id of the end part (UserWord2)
using AnimationRecord = ResourceReference;

inline constexpr uint32_t kAnimationPresent = 0x01;
inline constexpr uint32_t kAnimationCyclesByPhase = 0x04;
inline constexpr uint32_t kAnimationHasStart = 0x08;
inline constexpr uint32_t kAnimationHasEnd = 0x10;
inline constexpr uint32_t kAnimationRandomStart = 0x20;
inline constexpr uint32_t kAnimationStopAtEnd = 0x80;
inline constexpr uint32_t kAnimationAlternatives = 0xFC00;   // bits 10..15
inline constexpr uint32_t kAnimationCreatureAlternative = 0x400;

// Fields of an animation record by their offsets.
inline int32_t AnimationMoveDistance(const AnimationRecord& r) { return int32_t(r.ParameterU32(0)); }
inline uint16_t AnimationFrameCount(const AnimationRecord& r) { return r.ParameterU16(4); }
inline uint16_t AnimationMainFrameCount(const AnimationRecord& r) { return r.ParameterU16(6); }
inline uint8_t AnimationStartFrameCount(const AnimationRecord& r) { return r.Parameters[8]; }
inline uint16_t AnimationWideStartFrameCount(const AnimationRecord& r) { return r.ParameterU16(8); }
inline uint8_t AnimationEndFrameCount(const AnimationRecord& r) { return r.Parameters[9]; }

// The flag bits byte.
inline constexpr uint8_t kRenderLoop = 0x01;
inline constexpr uint8_t kRenderReachedEnd = 0x02;
inline constexpr uint8_t kRenderWrapped = 0x04;
inline constexpr uint8_t kRenderStopLooping = 0x08;
inline constexpr uint8_t kRenderPlayingStartAnim = 0x10;
inline constexpr uint8_t kRenderPlayingEndAnim = 0x20;
inline constexpr uint8_t kRenderPlayingAlternativeAnim = 0x40;

// The three drawing-flag bytes (the bits the render info itself reads or
// writes; the kinds and the engine side use the others).
inline constexpr uint8_t kDrawCreatureBit = 0x01;        // first byte
inline constexpr uint8_t kDrawStopAtEnd = 0x02;          // first byte: a phase cycle stops at its end
inline constexpr uint8_t kDrawUntilEnd = 0x20;           // first byte: advance by AnimateUntilEndFrameChange
inline constexpr uint8_t kDrawReturnScaleToZero = 0x40;  // first byte
inline constexpr uint8_t kDrawEffectMode1 = 0x80;        // first byte
inline constexpr uint8_t kDrawEffectMode2 = 0x01;        // second byte
inline constexpr uint8_t kDrawEffectMode3 = 0x02;        // second byte
inline constexpr uint8_t kDrawAlphaEnabled = 0x04;       // third byte: draw with the tint's alpha (a fade)
inline constexpr uint8_t kDrawCycleFinished = 0x20;      // third byte: the engine bridge clears it
inline constexpr uint8_t kDrawOwnerKeepsScale = 0x40;    // third byte
// Cleared whenever an animation starts.
inline constexpr uint8_t kDrawSecondClearedOnStart = 0x78;  // bits 3..6
inline constexpr uint8_t kDrawThirdClearedOnStart = 0x8B;   // bits 0, 1, 3, 7

// The state byte.
inline constexpr uint8_t kRenderVisible = 0x01;

// The parts of an animation (FromPart, ToPart, GetAnimationResource).
inline constexpr int32_t kPartStart = 0;
inline constexpr int32_t kPartMain = 1;
inline constexpr int32_t kPartEnd = 2;
inline constexpr int32_t kPartPlaying = 3;

// The saved block: 36 bytes.
inline constexpr int32_t kRenderInfoSavedSize = 36;

class CRenderInfo {
public:
    // Both scales 4096, PhaseEnd 4096, NextSpeed 4096, Loop set, visible,
    // the tint's alpha 255, all else 0.
    CRenderInfo();
    virtual ~CRenderInfo() = default;
    CRenderInfo(const CRenderInfo&) = default;
    CRenderInfo& operator=(const CRenderInfo&) = default;

    // Slot 0: AnimationId + NextAnimationId + AnimateUntilEndFrameChange +
    // LastSpeed + StradlingAnims + CurrentFrame + LastFrame + Speed +
    // FrameChange + NextSpeed + each flag bit, 32-bit wrapping. The things'
    // checksums do not include it.
    virtual uint32_t GetChecksum() const;
    // Slot 1: the world-log lines of the saved fields.
    virtual void Dump() const;

    // No animation, no scale or frame change, no jitter, scales 1.0,
    // visible.
    void Reset();

    // Starts an animation, or queues it behind one still playing. Without
    // force, while an animation plays that has not reached its end, the new
    // one waits (replacing any queued one) and starts when the current one
    // ends. Speed is the owner's speed for kind-6 frame changes; id is the
    // owner's animation id (1 and 2 scale the frame change by speed).
    void SetAnimation(const AnimationRecord* record, int32_t speed, uint8_t id, int32_t force);
    // After a saved game was read: puts back the record the saved state
    // names (its alternative when the saved PlayingAlternativeAnim says so)
    // and keeps the loaded frame fields; draws nothing.
    void RestoreAnimation(const AnimationRecord* record);
    // Once per game turn: scales, the kind-6 frame update or the phase
    // cycle, TurnsPlayed. Nothing without an animation.
    void Advance();
    // The phase cycle of Advance alone.
    void AdvancePhase();
    // Recomputes FrameChange for a kind-6 animation at a new speed (the
    // movement code calls it when the owner's speed changes).
    void SetFrameSpeed(int32_t speed);

    // Moves the scale to target over turns game turns (a turn count of 0
    // takes the target at once).
    void SetScaleTarget(int32_t target, int32_t turns);
    void SetSecondScaleTarget(int32_t target, int32_t turns);

    // The resource of a part: 0 the start part (when the record has one),
    // 2 the end part (when it has one), 3 the part now playing, else the
    // main part. 0 without an animation.
    uint32_t GetAnimationResource(int32_t part) const;
    int32_t GetCurrentFrame() const { return CurrentFrame; }

    // The blueprint and dead-body looks (at most one override is set).
    void SetEffectMaterial(int32_t value, int32_t amount);
    void SetEffectOverride(int32_t value, int32_t amount, int32_t mode);
    void ClearEffectMaterial();

    void SetOwnerTag(uint16_t tag);
    void SetOwnerTagKeepScale(uint16_t tag);

    // Presentation: the in-game interface shakes a special object under the
    // cursor every frame. Draws from this render info's own seed.
    void JitterAngles();

    // Whether the last advance passed EventPhase or SecondEventPhase within
    // the window a/256 .. b/256 of the advance: 1 inside it, 2 inside it
    // after wrapping past 4096, 0 otherwise.
    int32_t CheckEventPhase(int32_t a, int32_t b) const;

    // The 36-byte saved block; Load reads it back (the record pointers,
    // scales, phases and effect values are not saved).
    void Save(ByteWriter& out) const;
    void Load(ByteReader& in);

    bool HasFlag(uint8_t bit) const { return (FlagBits & bit) != 0; }

    // --- Fields, in order ---
    int32_t Scale = 4096;             // 4096 = 1.0
    int32_t SecondScale = 4096;
    int32_t ScaleTarget = 0;
    int32_t SecondScaleTarget = 0;
    int32_t ScaleStep = 0;            // change per turn (0 = still)
    int32_t SecondScaleStep = 0;
    uint16_t ScaleTurns = 0;          // turns of the current change (for the return to 0)
    uint16_t SecondScaleTurns = 0;
    uint16_t JitterAngle[3] = {};     // angles of the drawn model, varied around JitterBase
    uint16_t TurnsPlayed = 0;         // advances since the animation started
    const AnimationRecord* Animation = nullptr;      // not owned; null = none
    const AnimationRecord* NextAnimation = nullptr;  // queued behind Animation
    int32_t LastPhase = 0;            // 4096ths of a cycle
    int32_t Phase = 0;
    int32_t PhaseEnd = 4096;
    int32_t PhaseStep = 0;
    uint16_t FromPart = 0;            // kPart* that just ended
    uint16_t ToPart = 0;              // kPart* now playing
    uint8_t Tint[4] = {0, 0, 0, 255};
    uint8_t DrawFlags[3] = {};        // kDraw* bits
    uint16_t OwnerTag = 0;            // the thing that owns this render info
    int16_t Rotation[3] = {};         // set by the kinds' code; cleared when an animation starts
    int32_t JitterBase[3] = {};       // first, third, second angle
    uint32_t JitterSeed = 0;
    int32_t JitterBaseSet = 0;
    int32_t EffectValue[3] = {};      // first override, second override, amount
    int32_t EventPhase = 0;
    int32_t SecondEventPhase = 0;
    uint32_t AnimationResource = 0;   // main resource of Animation
    int32_t NextSpeed = 4096;
    uint8_t NextAnimationId = 0;
    int32_t LastFrame = 0;            // 0..4096 over the part playing
    int32_t CurrentFrame = 0;
    int32_t FrameChange = 0;          // per turn, below 4096
    int32_t Speed = 0;                // the speed FrameChange was computed for
    int32_t LastSpeed = 0;
    int32_t AnimateUntilEndFrameChange = 0;
    int32_t StradlingAnims = 0;       // 0 none, 1 start>main, 2 start>main>end, 3 main>end
    uint8_t FlagBits = kRenderLoop;   // kRender* bits
    uint8_t AnimationId = 0;
    uint8_t StateByte = kRenderVisible;
    // Presentation: the sides of a tile cursor frame to draw (bits 0-4)
    // and its second glow colour (bit 5); read only by the engine, never
    // saved nor checksummed.
    uint8_t CursorSides = 0;

private:
    void StartAnimation(int32_t speed, uint8_t id);
    void UpdateFrames();
    void CarryOvershoot(int32_t fromCount, int32_t toCount);
    bool IsOwnRenderInfoOfCreature() const;
    void SetFlag(uint8_t bit, bool on) { FlagBits = on ? uint8_t(FlagBits | bit) : uint8_t(FlagBits & ~bit); }
};

// The seed of the random start phases of every render info (presentation;
// 1 at program start). Exposed for tests.
extern uint32_t RenderInfoPhaseSeed;
