/*
 * Answers the engine calls without an engine behind them: nothing is drawn, loaded or created.
 * Calls that would make or find something give 0 or null, while attaching and the frame steps give
 * 1, so a caller that checks them carries on. The only state kept is the local player's id and the
 * viewed player's id.
 */
#include "game/bridge/EngineInterface.h"

int32_t CEngineInterface::Attach(CVideoSettings*)
{
    return 1;
}

void CEngineInterface::Detach() {}

int32_t CEngineInterface::HandlesWorldMessage(int32_t)
{
    return 0;
}

int32_t CEngineInterface::ProcessWorldMessage(const PlayerCommand&)
{
    return 0;
}

int32_t CEngineInterface::ProcessEngineMessage(const GameMessage&)
{
    return 0;
}

// The handle is set to 0 along with the failure, so a caller that ignores the result does not use
// an unset value.
int32_t CEngineInterface::LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t)
{
    if (handle)
        *handle = 0;
    return 0;
}

void CEngineInterface::ShowLocalPlayerEffect(uint16_t, const CFixedVector&, int32_t, int32_t) {}

void CEngineInterface::Spare28(int32_t, const uint8_t*) {}

void CEngineInterface::SetResourcePrefix(const char*) {}

int32_t CEngineInterface::CreateEffectIfVisible(int32_t, uint16_t, const CFixedVector&, const CFixedVector&, int16_t,
                                                CEffect** out)
{
    // A null out pointer is allowed; otherwise it is cleared, as CBridge does when it refuses an
    // effect.
    if (out)
        *out = nullptr;
    return 0;
}

int32_t CEngineInterface::CreateEffectAt(int32_t, uint16_t, const CFixedVector&, int16_t, CEffect** out)
{
    if (out)
        *out = nullptr;
    return 0;
}

int32_t CEngineInterface::CreateEffect(int32_t, uint16_t, const CFixedVector&, const CFixedVector&, int16_t,
                                       CEffect** out)
{
    if (out)
        *out = nullptr;
    return 0;
}

void CEngineInterface::DestroyEffect(CEffect*) {}

int32_t CEngineInterface::CreateLight(const CFixedVector&, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t,
                                      void** light)
{
    if (light)
        *light = nullptr;
    return 0;
}

void CEngineInterface::RemoveLightAtPoint(const CFixedVector&) {}

void CEngineInterface::RecalculateTileLighting(int32_t, int32_t, int32_t) {}

int32_t CEngineInterface::GetCameraMode()
{
    return 0;
}

// Callers must be ready for null here.
CCamera* CEngineInterface::GetCamera()
{
    return nullptr;
}

int32_t CEngineInterface::TestTileCellFlag(int32_t, int32_t)
{
    return 0;
}

// Reports success, so the 2D and render steps that follow are not skipped as after a failed start.
int32_t CEngineInterface::BeginFrame()
{
    return 1;
}

int32_t CEngineInterface::RenderFrame(const RenderTime*)
{
    return 1;
}

int32_t CEngineInterface::Begin2D()
{
    return 1;
}

int32_t CEngineInterface::End2D()
{
    return 1;
}

int32_t CEngineInterface::EndFrame()
{
    return 1;
}

void CEngineInterface::SetLocalPlayerId(uint16_t id)
{
    LocalPlayerId = id;
}

void CEngineInterface::SetViewPlayerId(uint16_t id)
{
    ViewPlayerId = id;
}
