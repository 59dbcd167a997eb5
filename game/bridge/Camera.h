#pragma once
// CCamera: the engine side's camera. Declared here with the fields and
// operations the world reads and calls; the engine-bridge issue completes it
// (modes, transitions, paths, the saved 274-byte block).
#include <cstdint>

#include "engine/Matrix3.h"
#include "library/Box.h"
#include "library/Vector.h"

namespace FileSystem {
class QvFile;
}
class CBridge;

class CCamera {
public:
    // The bridge the camera belongs to (set when the bridge connects).
    CBridge* Bridge = nullptr;

    // Back to the state of a new game: the fields the engine's frame reads
    // become 0; the view rectangles stay.
    void Reset();
    // The view rectangle (screen pixels): the one the camera moves to, the
    // close-up one, and the one taken at once.
    void SetViewRect(const QvBox& rect);
    void SetCloseViewRect(const QvBox& rect);
    void SetViewRectNow(const QvBox& rect);

    // Places the camera at a point (world units).
    void SetPosition(const CFixedVector& point);
    // Switches to a camera mode (1..18); transition 0 switches at once.
    // Only the mode is kept until the camera's modes are built.
    void SetMode(int32_t mode, int32_t transition);
    // Where the camera sees from: Position + ViewOffset, component by
    // component (world units). The sound listener and the view positions
    // of packet recordings use it.
    CFixedVector GetViewPosition() const;
    // Resets the camera's saved view fields.
    void ResetSavedView(int32_t value);
    // The 274-byte camera block of saved games; nonzero on success.
    static constexpr int32_t kCameraBlockBytes = 274;
    int32_t Save(FileSystem::QvFile* file);
    int32_t Load(FileSystem::QvFile* file);
    // Stores a camera mode definition for the mode (1..18) its record holds.
    void SetModeDefinition(const uint8_t* record, int32_t size);

    CFixedVector Position;          // world units
    CFixedVector ViewOffset;        // added to Position for the listener point
    CFixedVector PreviousPosition;
    int16_t Angles[3] = {};         // yaw, pitch, roll; 2048 units a turn
    int16_t PreviousAngles[3] = {};
    int32_t Mode = 0;               // 1..18
    uint32_t Flags = 0;             // bit 4 cleared when a level is finished
    int32_t SavedViewValid = 0;
    // Whether the camera is on its way to a target point, and the time at
    // which a timed camera mode ends (0 = none); the level script waits for
    // a camera at rest.
    int32_t MovingToTarget = 0;
    uint32_t TimedModeEndTime = 0;
    // The scripted path of mode 18: its points (tile units, z up), the
    // current point, the fraction of the way to the next one and the
    // offset added to every point.
    const float (*PathPoints)[3] = nullptr;
    int32_t PathPointCount = 0;
    int32_t PathIndex = 0;
    float PathFraction = 0.0f;
    float PathOffset[3] = {};

    // What the engine's frame reads. The view rectangle drawn now, the one
    // it moves to and the close-up one (screen pixels).
    QvBox ViewRect;
    QvBox TargetViewRect;
    QvBox CloseViewRect;
    Matrix3 Orientation;      // the view's matrix; all 0 until the modes set it
    int32_t Distance = 0;     // game units the eye backs off from the target
    int32_t Zoom = 0;         // 4096 = 1.0
    int32_t ViewRange = 0;    // game units
    int32_t LockCount = 0;    // nonzero while the camera is locked
};
