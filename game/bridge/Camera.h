#pragma once
// CCamera: the one camera of a running game, a member of the bridge. It has
// 18 numbered modes in classes (ground views, map views, the map panel, the
// camera path), each set up from a level definition; mode changes blend
// over time, moves, zooms and turns run against the millisecond clock, and
// mode 18 plays a recorded camera path. Its state is the 274-byte block of
// saved games. Presentation only: nothing here changes the simulation.
//
// Positions are world units (4096 a tile), angles 2048 a turn, times
// milliseconds of GetTimerMilliseconds kept as absolute clock values.
#include <cstdint>
#include <cstddef>
#include <memory>

#include "engine/Matrix3.h"
#include "library/Box.h"
#include "library/Vector.h"

namespace FileSystem {
class QvFile;
}
class CBridge;
class CThing;
class CCreature;
class CWorld;

// The 84-byte level record of one camera mode, with a presence word per
// field (the three-component positions counting once).
struct CameraModeDefinition {
    static constexpr int32_t kRecordBytes = 84;
    static constexpr int32_t kPresenceWords = 17;
    uint32_t Present[kPresenceWords] = {};
    CFixedVector Default;       // x, y unused; z the default height
    CFixedVector Minimum;       // x, y unused; z the minimum height
    CFixedVector Maximum;       // x, y unused; z the maximum height (exclusive)
    int32_t ViewRadius = 0;
    int32_t MinViewRadius = 0;
    int32_t MaxViewRadius = 0;  // exclusive
    int32_t Distance = 0;
    int32_t MinDistance = 0;
    int32_t MaxDistance = 0;    // exclusive
    int32_t Projection = 0;     // 4096 = 1.0
    int32_t MinProjection = 0;
    int32_t MaxProjection = 0;  // exclusive
    uint32_t LockFlags = 0;
    int16_t Reserved = 0;
    int16_t Twist = 0;          // map views' target twist
    int16_t Angle = 0;          // map views' target pitch; twist of modes 1, 2, 10
    uint8_t Mode = 0;           // 1..18
    uint8_t Padding = 0;
};

// Lock flag bits (what a mode definition locks).
inline constexpr uint32_t kCameraLockYaw = 1u << 0;
inline constexpr uint32_t kCameraLockTwist = 1u << 1;
inline constexpr uint32_t kCameraLockPitch = 1u << 2;
inline constexpr uint32_t kCameraLockDistance = 1u << 3;
inline constexpr uint32_t kCameraLockViewRadius = 1u << 4;
inline constexpr uint32_t kCameraLockProjection = 1u << 5;
inline constexpr uint32_t kCameraLockPosition = 1u << 6;
inline constexpr uint32_t kCameraLockMode = 1u << 7;

// Camera flag bits.
inline constexpr uint32_t kCameraBounceRunning = 1u << 0;
inline constexpr uint32_t kCameraBounceArgument = 1u << 1;
inline constexpr uint32_t kCameraBounceLow = 1u << 2;
inline constexpr uint32_t kCameraPathNoLetterbox = 1u << 3;
inline constexpr uint32_t kCameraViewHidden = 1u << 4;
inline constexpr uint32_t kCameraPathGround = 1u << 5;
inline constexpr uint32_t kCameraImmediate = 1u << 6;
inline constexpr uint32_t kCameraTintPending = 1u << 7;
inline constexpr uint32_t kCameraGroundBlend = 1u << 8;

class CCamera {
public:
    static constexpr int32_t kCameraBlockBytes = 274;
    static constexpr int32_t kDefinitionSlots = 22;
    static constexpr int32_t kPathKeyBytes = 56;
    static constexpr int32_t kPathHeaderBytes = 16;
    enum { kYaw = 0, kPitch = 1, kTwist = 2 };

    CCamera();
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    // The bridge the camera belongs to (set when the bridge connects).
    CBridge* Bridge = nullptr;

    // ---- Set-up and persistence ----
    // Frees the path, clears the block (mode 0, timers off, bounds 0), yaw
    // 256, map modes 3, every view rectangle the screen.
    void Reset();
    // Stores an 84-byte level record in the slot of its mode byte (1..18;
    // others ignored).
    void SetModeDefinition(const uint8_t* record, int32_t size);
    const CameraModeDefinition& GetModeDefinition(int32_t mode) const;
    // The 274-byte block; 1 on success, 0 on a short transfer (one log
    // line). A loaded block is made safe (mode, angles, request count) and
    // its timers are moved onto this session's clock at the next Update; in
    // a multiplayer game it is read and dropped.
    int32_t Save(FileSystem::QvFile* file);
    int32_t Load(FileSystem::QvFile* file);
    void WriteBlock(uint8_t* out) const;
    void ReadBlock(const uint8_t* in);

    // ---- Modes ----
    static int32_t GetModeClass(int32_t mode);
    static bool IsGroundMode(int32_t mode);
    // Always 1; the mode changes at once or after a blend.
    int32_t SetMode(int32_t mode, int32_t thing);
    int32_t SetModeImmediate(int32_t mode, int32_t thing);
    // The setup of a mode: 1 when it was set up, 0 refused.
    int32_t ApplyMode(int32_t mode, int32_t thing);
    void BeginModeBlend(uint32_t duration);
    void UpdateOrientation();
    // Every tile the engine has built is rebuilt at its next refresh (the
    // bridge's next engine, when there is one).
    void FlushTileCache();
    // Flushes the engine's tiles when the mode has crossed between a ground
    // mode and any other since the last crossing: also where no blend end
    // flushes (leaving a ground view for a map view, a saved camera read
    // back), so no tile keeps the content of the other kind of view.
    void KeepTileCacheWithMode();

    // ---- Camera paths ----
    // Starts path n from the centre of tile (x, y): the current mode when
    // refused, 0 when the file failed to load, else nonzero.
    int32_t PlayPath(int32_t number, int32_t x, int32_t y, int32_t flag);
    // Loads a path file by name: 1, or 0 with no path kept.
    int32_t LoadPath(const char* name);
    // Parses path bytes (the file's contents): 1, or 0 with no path kept.
    int32_t LoadPathBytes(const uint8_t* data, size_t size);
    int32_t RestorePreviousMode();
    void FreePath();

    // ---- Per frame ----
    // turn is the game turn, fraction the part of the turn in 1/256.
    void Update(int32_t turn, int32_t fraction);

    // ---- Placement ----
    void SetPosition(const CFixedVector& point);
    void MoveBy(const CFixedVector& delta);
    void SetOffset(const CFixedVector& offset);
    void SetMoveTarget(const CFixedVector& point);
    // Commands 5 and 17: the creature that timed moves follow.
    void SetMoveFollowCreature(uint16_t tag);
    // The timed move to the move target: the mode - 1 in class-1 modes.
    int32_t BeginTransition(uint32_t duration);
    // a moved towards b by fraction / 256, x and y clamped to the map, the
    // height to 0..12287.
    CFixedVector InterpolatePosition(const CFixedVector& a, const CFixedVector& b, int32_t fraction) const;

    // ---- Distance and projection ----
    void SetDistance(int32_t value, uint32_t duration);
    void ZoomBy(int32_t delta);
    void SetViewRadius(int32_t value);
    void AdjustViewRadius(int32_t delta);
    void SetProjectionScale(int32_t value);
    void AdjustProjectionScale(int32_t delta);
    void SetProjectionScaleTimed(int32_t value, uint32_t duration);

    // ---- Angles ----
    void SetAngles(int32_t yaw, int32_t twist, int32_t pitch);
    void SetYaw(int32_t yaw);
    void SetTwist(int32_t twist);
    void RotateBy(int32_t dyaw, int32_t dtwist, int32_t dpitch);
    void TurnYawBy(int32_t delta);
    void TurnYawTo(int32_t angle);
    void SetTurnDuration(uint32_t duration);
    void SnapYaw(int32_t tolerance);
    void LeanBy(int32_t delta);
    void StartBounce(int32_t a, int32_t high);
    void UpdateLandingBob(CCreature* creature);

    // ---- View rectangle ----
    void SetViewRect(const QvBox& rect);
    void SetCloseViewRect(const QvBox& rect);
    void SetViewRectNow(const QvBox& rect);
    // Known to the world as the saved-view reset: 1 clears the rectangle
    // block, 0 takes the close-view rectangle at once.
    void ResetSavedView(int32_t clear);
    void ResetViewRect(int32_t clear) { ResetSavedView(clear); }
    void RequestFullScreen(int32_t push);

    // ---- Queries ----
    bool AcceptsPlayerInput() const;
    bool IsBusy() const;
    bool CanScroll() const;
    bool IsFreeCloseView() const;
    bool IsGroundView() const;
    bool IsBlendingGroundViews() const;
    bool IsPerspectiveView() const;
    bool IsGroundOrPathView() const;
    float GetViewRadius() const;
    // Bits 0..3 of the renderer's view flags.
    uint32_t GetViewFlags() const;
    // Where the camera sees from: Position + ViewOffset (world units).
    CFixedVector GetViewPosition() const;
    bool IsBlending() const { return BlendEndTime != 0; }

    // ---- The 274-byte block, in its order ----
    CFixedVector MinBounds;            // the z minimum the height's
    CFixedVector MaxBounds;            // exclusive
    int32_t MinDistance = 0;
    int32_t MaxDistance = 0;
    int32_t MinProjection = 0;
    int32_t MaxProjection = 0;
    int32_t MinViewRadius = 0;
    int32_t MaxViewRadius = 0;
    CFixedVector Position;             // the focus point
    CFixedVector ViewOffset;           // added to Position for rendering
    int32_t Distance = 0;              // eye distance behind the focus point
    int16_t Angles[3] = {};            // Yaw, Pitch, Twist; 0..2047
    int32_t ViewRadius = 0;
    int32_t ProjectionScale = 0;       // 4096 = 1.0
    uint32_t LockFlags = 0;
    CFixedVector PreviousPosition;     // of the previous frame
    int16_t PreviousAngles[3] = {};
    int32_t Mode = 0;                  // 1..18; 0 after Reset
    int32_t BlendFromMode = 0;
    int32_t DeferredMode = 0;          // asked for during a path; 0 none
    uint16_t DeferredThing = 0;
    CFixedVector BlendTargetPosition;
    int32_t BlendTargetDistance = 0;
    uint16_t BlendTargetAngles[3] = {};
    int32_t BlendTargetViewRadius = 0;
    int32_t BlendTargetProjection = 0;
    int32_t BlendToMode = 0;
    uint32_t BlendEndTime = 0;         // 0 no blend
    uint32_t BlendLastTime = 0;
    int32_t MapViewDistance = 0;
    int32_t MapMode = 0;               // the remembered map view
    int32_t MapModeBefore7 = 0;
    uint16_t FollowedThing = 0;        // tag
    CFixedVector MoveTarget;
    uint32_t MoveEndTime = 0;          // 0 none
    uint32_t MoveLastTime = 0;
    uint16_t MoveFollowCreature = 0;   // tag
    CFixedVector RoutePoint;
    int32_t ZoomTarget = 0;
    uint32_t ZoomEndTime = 0;
    uint32_t ZoomLastTime = 0;
    int16_t YawTurnValue = 0;
    int16_t YawTurnEnd = 0;
    uint32_t YawTurnEndTime = 0;
    uint32_t YawTurnLastTime = 0;
    int32_t ProjectionTarget = 0;
    uint32_t ProjectionEndTime = 0;
    uint32_t ProjectionLastTime = 0;
    int32_t ObjectPitchCountdown = 0;
    int32_t CreaturePitchCountdown = 0;
    uint32_t Flags = 0;                // kCamera* flag bits
    uint32_t BounceStartTime = 0;
    int32_t BounceBaseHeight = 0;
    int32_t LockCount = 0;             // full-screen requests held (saved as 16 bits)

    // ---- What condition 72 of the level scripts reads (kept equal to the
    // state above after every camera operation) ----
    int32_t MovingToTarget = 0;        // a timed move runs
    uint32_t TimedModeEndTime = 0;     // the mode blend's end; 0 none

    // ---- Outside the block ----
    Matrix3 Orientation;               // rebuilt from the three angles
    CameraModeDefinition Definitions[kDefinitionSlots];
    // The view rectangle (screen pixels): drawn now, blend start and
    // target, and the two per-mode rectangles (close-view for 3, 4, 5, 7).
    QvBox ViewRect;
    QvBox StartViewRect;
    QvBox TargetViewRect;
    QvBox GeneralViewRect;
    QvBox CloseViewRect;
    uint32_t ViewRectStartTime = 0;    // 0 no blend
    uint32_t ViewRectDuration = 0;
    // Whether the engine's cached tiles were last flushed for a ground mode
    // (2, 10, 11): the bridge builds a tile's content differently there
    // (every tile is seen, not only the revealed ones).
    bool TileCacheGround = false;
    // The landing bump of mode 2: phase 0 none, else 1..1024.
    int32_t BumpPhase = 0;
    int32_t BumpBase = 0;
    // Set by Load: the next Update moves the block's timers onto this
    // session's clock.
    bool RebasePending = false;

    // The camera path: raw key positions (tiles relative to PathOffset,
    // z growing downwards), orientations in the engine's axes, fields of
    // view (radians) and view values; null and 0 without a path.
    const float (*PathPoints)[3] = nullptr;
    int32_t PathPointCount = 0;
    int32_t PathIndex = 0;
    float PathFraction = 0.0f;
    float PathOffset[3] = {};
    const Matrix3* PathOrientations = nullptr;
    const float* PathFieldsOfView = nullptr;
    const float* PathViewValues = nullptr;
    uint32_t PathLastTime = 0;
    int32_t PathPreviousMode = 0;
    int32_t PathSavedTurnRate = 0;

private:
    CThing* LiveThing(uint16_t tag) const;
    CWorld* World() const;
    void MapSize(int32_t& width, int32_t& height) const;
    QvBox ScreenRect() const;
    QvBox LetterboxRect() const;
    QvBox ModeRect(int32_t mode) const;
    void StartViewRectBlend(const QvBox& target, uint32_t duration);
    bool FrontEndRunning() const;
    void SetBoundsFrom(const CameraModeDefinition& definition);
    void ClampTargets();
    void ClampPosition(CFixedVector& point) const;
    void SetFocusBit(uint16_t tag, bool on);
    void PauseTimers(uint32_t now);
    void RebaseTimers(uint32_t now);
    void SyncRestFields();
    void UpdateViewRect(uint32_t now);
    void StepBlend(uint32_t now);
    void StepFreeModes(uint32_t now, int32_t fraction);
    void FollowCreature(CCreature* creature, int32_t fraction);
    void StepFirstPerson(uint32_t now, int32_t fraction);
    void StepPath(uint32_t now);

    std::unique_ptr<float[][3]> m_pathPoints;
    std::unique_ptr<Matrix3[]> m_pathOrientations;
    std::unique_ptr<float[]> m_pathFieldsOfView;
    std::unique_ptr<float[]> m_pathViewValues;
};

// "EnginePath%d.xcs": the file name of camera path n.
void CameraPathFileName(char* out, size_t size, int32_t number);
