#include "game/bridge/Camera.h"

void CCamera::SetPosition(const CFixedVector& point)
{
    Position = point;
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
