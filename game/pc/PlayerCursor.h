#pragma once
// The pointer's pictures: the sixteen cursor states (images of stacked
// frames drawn by the display's software cursor), the animators that step
// through them, the thirteen tool icons, and the record of one pending
// pick-up of the hand as the interface keeps it (54 bytes, field by field).
#include <cstdint>

#include "engine/EngineInterface.h"
#include "library/gfx/ScreenSurface.h"

class CDefaultPlayerInterface;

inline constexpr int32_t kCursorStateCount = 16;
inline constexpr int32_t kToolIconCount = 13;
// The reference screen the cursor table's sizes and hot spots are given in.
inline constexpr int32_t kCursorReferenceWidth = 640;
inline constexpr int32_t kCursorReferenceHeight = 480;
// The cursor images' transparent colour, and the sprite record's key.
inline constexpr uint32_t kCursorSpriteKey = 0xFF00FF00u;
// The folder of the cursor images below the game's art.
inline constexpr const char* kCursorFolder = "Cursors\\";

// Cursor states by use.
enum CursorState : int32_t {
    kCursorNone = 0,
    kCursorPoint = 1,
    kCursorSmallPoint = 2,
    kCursorIdle = 3,
    kCursorPickAxeHold = 4,
    kCursorPickAxeTag = 5,
    kCursorPickAxeHoldTagging = 6,
    kCursorHoldThing = 7,
    kCursorDropThing = 8,
    kCursorHoldGold = 9,
    kCursorDropGold = 10,
    kCursorSlap = 11,
    kCursorIdle2 = 12,
    kCursorSpellCast = 13,
    kCursorSpellPossess = 14,
    kCursorSpellPossessNoGo = 15,
};

// Handler modes; a handler answers 1 to accept, 0 to refuse.
enum CursorHandlerMode : int32_t {
    kCursorLeave = 0,
    kCursorEnter = 1,
    kCursorCycleEnd = 2,
    kCursorFrame = 3,
};

class CursorAnimator;
using CursorHandler = int32_t (*)(CursorAnimator& animator, int32_t mode);

// One row of the cursor table: sizes and hot spots in the 640 x 480
// reference screen, the rate in frames a second.
struct CursorStateEntry {
    const char* Image;   // null: no image
    int32_t Frames;
    int32_t Width;
    int32_t Height;
    int32_t HotX;
    int32_t HotY;
    int32_t FramesPerSecond;
    CursorHandler Handler;
};

// The row of a state (states outside 0..15 give row 0).
const CursorStateEntry& GetCursorStateEntry(int32_t state);

// A state's frame size and hot spot at a screen size: sizes unsigned and
// truncated, hot spots signed and truncated toward zero.
struct CursorScale {
    uint32_t FrameWidth = 0;
    uint32_t FrameHeight = 0;
    int32_t HotX = 0;
    int32_t HotY = 0;
};
CursorScale ScaleCursorState(int32_t state, int32_t screenWidth, int32_t screenHeight);

// The tool icons' engine sprite names, 0 to 12.
extern const char* const kToolIconNames[kToolIconCount];
// Tool icon indices the drawing uses.
inline constexpr int32_t kToolIconDismiss = 1;
inline constexpr int32_t kToolIconKill = 2;
inline constexpr int32_t kToolIconNoGo = 5;
inline constexpr int32_t kToolIconPlaceDoor = 6;
inline constexpr int32_t kToolIconPlaceRoom = 7;
inline constexpr int32_t kToolIconPlaceTrap = 8;
inline constexpr int32_t kToolIconQuery = 9;
inline constexpr int32_t kToolIconSell = 11;
inline constexpr int32_t kToolIconTransfer = 12;

// One loaded cursor state: its surface (frames stacked) and the scaled
// sizes; Loaded 0 shows no cursor for the state.
struct CursorImage {
    QvScreenSurface Surface;
    int32_t Loaded = 0;
    CursorScale Scale;
};

// A tool icon as the engine sprite record the drawing queues.
struct ToolIconSprite {
    int32_t Scale = 4096;      // 4096 = 1.0
    int32_t Width = 0;         // the resource's size
    int32_t Height = 0;
    uint32_t Flags = 0;
    uint32_t Texture = 0;      // the engine's handle
    int32_t Loaded = 0;
};

// One animated cursor. The three of the interface: the hand cursor
// (default 1), the tool cursor and the override cursor (default 0).
class CursorAnimator {
public:
    // Immediate: the state at once, the cycle restarted, no handlers.
    // Otherwise the current state's handler leaves (a refusal falls back to
    // the default), then the new current state's handler enters.
    void SetState(int32_t state, int32_t immediate);
    // frame = elapsed ms x rate / 1000; the frame handler, and at the end of
    // the cycle the cycle-end and enter handlers.
    void Animate();
    // Start time now, frame 0.
    void Restart();
    void Switch();

    int32_t State = 0;
    int32_t NextState = 0;
    int32_t DefaultState = 0;
    uint32_t StartTime = 0;      // timer ms
    uint32_t Frame = 0;
    int32_t RandomFrameMode = 0; // always 0 in play
    CDefaultPlayerInterface* Interface = nullptr;
    int32_t SlapSamplePlayed = 0;
};

// The cursor table's handlers (public so that a test can reach them).
int32_t CursorPlainHandler(CursorAnimator& animator, int32_t mode);
int32_t CursorTagHandler(CursorAnimator& animator, int32_t mode);
int32_t CursorHoldHandler(CursorAnimator& animator, int32_t mode);
int32_t CursorSlapHandler(CursorAnimator& animator, int32_t mode);
int32_t CursorCastHandler(CursorAnimator& animator, int32_t mode);

// Sounds the cursor plays (samples of the hand's bank and of terrain 2's).
inline constexpr int32_t kSlapSample = 197;
inline constexpr int32_t kTagSample = 236;
inline constexpr int32_t kCursorSoundHeight = 8192;  // world units above the pick point

// One entry of the hand's pending list, as stored in its 54 bytes: tag
// (16), kind (32), owner (16), picked-at time (32 ms), drop requested (32),
// drop sent (32), then the pick record of the drop click (34 bytes: eight
// 32-bit words and the 16-bit value).
inline constexpr int32_t kPendingPickBytes = 34;
struct PendingHandEntry {
    uint16_t Thing = 0;
    int32_t Kind = 0;
    uint16_t Owner = 0;
    uint32_t PickedAt = 0;       // timer ms
    int32_t DropRequested = 0;
    int32_t DropSent = 0;
    PickResult DropPick;

    void Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
};
