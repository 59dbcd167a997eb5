#include "game/bridge/Camera.h"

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

int32_t CCamera::Save(FileSystem::QvFile*)
{
    return 0;
}

int32_t CCamera::Load(FileSystem::QvFile*)
{
    return 0;
}

void CCamera::SetModeDefinition(const uint8_t*, int32_t) {}
