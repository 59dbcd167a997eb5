#include "game/bridge/Camera.h"

#include "library/DiscFile.h"

void CCamera::SetPosition(const CFixedVector& point)
{
    Position = point;
}

void CCamera::SetMode(int32_t mode, int32_t /*transition*/)
{
    Mode = mode;
}

CFixedVector CCamera::GetViewPosition() const
{
    // Added as unsigned so that a far-off offset wraps instead of
    // overflowing; real positions stay far inside 32 bits.
    CFixedVector view;
    view.x = int32_t(uint32_t(Position.x) + uint32_t(ViewOffset.x));
    view.y = int32_t(uint32_t(Position.y) + uint32_t(ViewOffset.y));
    view.z = int32_t(uint32_t(Position.z) + uint32_t(ViewOffset.z));
    return view;
}

void CCamera::ResetSavedView(int32_t value)
{
    SavedViewValid = value;
}

// The camera's 274-byte block holds zeros, and a read one is skipped, until
// the camera's modes (whose state it carries) are built: a saved game then
// loads as one saved without a camera.
int32_t CCamera::Save(FileSystem::QvFile* file)
{
    const uint8_t zeros[kCameraBlockBytes] = {};
    int32_t result = 0;
    return file && FileWriteExact(&result, file, zeros, kCameraBlockBytes) == 1 ? 1 : 0;
}

int32_t CCamera::Load(FileSystem::QvFile* file)
{
    uint8_t block[kCameraBlockBytes];
    int32_t result = 0;
    return file && FileReadExact(&result, file, block, kCameraBlockBytes) == 1 ? 1 : 0;
}

void CCamera::SetModeDefinition(const uint8_t*, int32_t) {}

void CCamera::Reset()
{
    Orientation = Matrix3{};
    Distance = 0;
    Zoom = 0;
    ViewRange = 0;
    LockCount = 0;
}

void CCamera::SetViewRect(const QvBox& rect)
{
    TargetViewRect = rect;
}

void CCamera::SetCloseViewRect(const QvBox& rect)
{
    CloseViewRect = rect;
}

void CCamera::SetViewRectNow(const QvBox& rect)
{
    ViewRect = rect;
    TargetViewRect = rect;
}
