#pragma once
// CCamera: the engine side's camera. Declared here with the fields and
// operations the world reads and calls; the engine-bridge issue completes it
// (modes, transitions, paths, the saved 274-byte block).
#include <cstdint>

#include "library/Vector.h"

class CCamera {
public:
    // Places the camera at a point (world units).
    void SetPosition(const CFixedVector& point);
    // Resets the camera's saved view fields.
    void ResetSavedView(int32_t value);

    CFixedVector Position;          // world units
    CFixedVector ViewOffset;        // added to Position for the listener point
    CFixedVector PreviousPosition;
    int16_t Angles[3] = {};         // yaw, pitch, roll; 2048 units a turn
    int16_t PreviousAngles[3] = {};
    int32_t Mode = 0;               // 1..18
    uint32_t Flags = 0;             // bit 4 cleared when a level is finished
    int32_t SavedViewValid = 0;
    // The scripted path of mode 18: its points (tile units, z up), the
    // current point, the fraction of the way to the next one and the
    // offset added to every point.
    const float (*PathPoints)[3] = nullptr;
    int32_t PathPointCount = 0;
    int32_t PathIndex = 0;
    float PathFraction = 0.0f;
    float PathOffset[3] = {};
};
