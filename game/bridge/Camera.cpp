#include "game/bridge/Camera.h"

void CCamera::SetPosition(const CFixedVector& point)
{
    Position = point;
}

void CCamera::ResetSavedView(int32_t value)
{
    SavedViewValid = value;
}
