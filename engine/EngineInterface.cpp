/*
 * Supplies the answers of an engine interface behind which nothing is drawn. Attach and the frame
 * operations report success, while queries, loads and creations report 0 or null; those with
 * output parameters overwrite them too, so a caller that skips the result check reads empty
 * values, not stale ones. Lasting state is limited to the two player tags and the two highlight
 * areas. The highlight setters are not virtual: both go through one helper that saves the outgoing
 * box before the new one replaces it.
 */
#include "engine/EngineInterface.h"

CEngineInterface::CEngineInterface() = default;

// The settings pointer is not read, so null is accepted here. The answer must stay nonzero,
// because 0 means a failed set-up.
int32_t CEngineInterface::Attach(CVideoSettings*)
{
    return 1;
}

void CEngineInterface::Detach() {}

// Claims no command type, so a caller that asks here first has no reason to hand a command to
// ProcessWorldMessage.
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

int32_t CEngineInterface::RenderFrame(const RenderTime*)
{
    return 1;
}

void CEngineInterface::SetViewport(const QvRect&) {}

void CEngineInterface::SetAlternateViewport(const QvRect&) {}

int32_t CEngineInterface::BeginFrame()
{
    return 1;
}

int32_t CEngineInterface::EndFrame()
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

int32_t CEngineInterface::PickScreenPoint(int32_t x, int32_t y, int32_t, PickResult& result)
{
    // Resetting the whole struct first matters when a caller reuses it: a tile or tag from an
    // earlier pick would otherwise survive. A pick at (320, 200) leaves ScreenX 320, ScreenY 200
    // and HitKind 0, which is kPickNothing.
    result = PickResult{};
    result.ScreenX = x;
    result.ScreenY = y;
    return 0;
}

int32_t CEngineInterface::PickScreenPoint2D(int32_t x, int32_t y, PickResult& result)
{
    result = PickResult{};
    result.ScreenX = x;
    result.ScreenY = y;
    return 0;
}

int32_t CEngineInterface::Spare15(int32_t, int32_t, int32_t)
{
    return 0;
}

int32_t CEngineInterface::LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t)
{
    // The handle is optional. When given it becomes 0, matching the failure result.
    if (handle)
        *handle = 0;
    return 0;
}

int32_t CEngineInterface::CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index)
{
    if (index)
        *index = 0;
    return 0;
}

int32_t CEngineInterface::CreatePrimitive2D(int32_t, int32_t, float, CRenderInfo*)
{
    return 0;
}

void CEngineInterface::Spare19(int32_t, int32_t, int32_t, int32_t, int32_t) {}

void CEngineInterface::ShowLocalPlayerEffect(uint16_t, const CFixedVector&, int32_t, int32_t) {}

int32_t CEngineInterface::UpdateTexture(uint32_t, const QvSurface*, int32_t)
{
    return 0;
}

void CEngineInterface::Set2DViewport(const QvRect&) {}

void CEngineInterface::SetEnvironmentMapping(int32_t) {}

int32_t CEngineInterface::IsGammaControlAvailable()
{
    return 0;
}

void CEngineInterface::SetGamma(float) {}

void CEngineInterface::SetPickFilter(int32_t) {}

int32_t CEngineInterface::IsSphereVisible(const CFixedVector&, int32_t)
{
    return 0;
}

void CEngineInterface::Spare28(int32_t, const uint8_t*) {}

// An override answers the kept length + 1, so even an empty prefix gives 1 there; 0 therefore
// cannot be mistaken for a stored prefix.
int32_t CEngineInterface::SetResourcePrefix(const char*)
{
    return 0;
}

// Unlike Attach and the frame operations this answers 0: no device is ready, although frames still
// succeed.
int32_t CEngineInterface::InitialiseDevice()
{
    return 0;
}

void CEngineInterface::ReleaseDevice() {}

int32_t CEngineInterface::CreateEffectIfVisible(int32_t, uint16_t, const CFixedVector&, const CFixedVector&, int16_t,
                                                CEffect** out)
{
    // Callers may pass null when they do not want the effect; otherwise they get null, so no old
    // pointer reaches DestroyEffect.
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

int32_t CEngineInterface::CreateLightFromDescriptor(const CFixedVector&, const uint8_t*, int32_t, uint16_t,
                                                    void** light)
{
    if (light)
        *light = nullptr;
    return 0;
}

int32_t CEngineInterface::CreateLight(const CFixedVector&, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t,
                                      void** light)
{
    if (light)
        *light = nullptr;
    return 0;
}

void CEngineInterface::DestroyLight(void*) {}

void CEngineInterface::RemoveLightAtPoint(const CFixedVector&) {}

void* CEngineInterface::GetFirstLight()
{
    return nullptr;
}

void CEngineInterface::RemoveLightsOnTile(int32_t, int32_t) {}

void CEngineInterface::RecalculateTileLighting(int32_t, int32_t, int32_t) {}

uint16_t CEngineInterface::GetLocalPlayerId()
{
    return LocalPlayerId;
}

void CEngineInterface::SetLocalPlayerId(uint16_t id)
{
    LocalPlayerId = id;
}

uint16_t CEngineInterface::GetViewPlayerId()
{
    return ViewPlayerId;
}

// Independent of the local player's tag: setting one leaves the other alone, so a caller that
// wants both changed must set both.
void CEngineInterface::SetViewPlayerId(uint16_t id)
{
    ViewPlayerId = id;
}

// 0 lies outside the real modes 1..18, so it cannot be taken for a camera view.
int32_t CEngineInterface::GetCameraMode()
{
    return 0;
}

CCamera* CEngineInterface::GetCamera()
{
    return nullptr;
}

int32_t CEngineInterface::TestTileCellFlag(int32_t, int32_t)
{
    return 0;
}

int32_t CEngineInterface::WorldToScreen(const CFixedVector&, int32_t* x, int32_t* y)
{
    // Each coordinate is optional on its own. (0, 0) can also be a real screen point, so only the
    // result 0 tells that nothing was projected.
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    return 0;
}

int32_t CEngineInterface::IsTileInRevealCircle(int32_t, int32_t)
{
    return 0;
}

int32_t CEngineInterface::CreateElementLight(int32_t, int32_t, CRenderInfo*, int32_t, uint32_t)
{
    return 0;
}

int32_t CEngineInterface::AnimateThingMesh(int32_t, int32_t, CRenderInfo*, uint32_t)
{
    return 0;
}

int32_t CEngineInterface::CreateThingLight(int32_t, int32_t, CRenderInfo*, int32_t)
{
    return 0;
}

int32_t CEngineInterface::AddThingToScene(int32_t, int32_t, CRenderInfo*)
{
    return 0;
}

int32_t CEngineInterface::CreateTileMesh(int32_t, int32_t, uint32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t,
                                         float, int32_t)
{
    return 0;
}

int32_t CEngineInterface::CreateTileMarker(int32_t, int32_t, uint32_t, int32_t, uint32_t, uint32_t, int32_t, float,
                                           int32_t)
{
    return 0;
}

int32_t CEngineInterface::BuildTileMeshA(int32_t, int32_t, const ResourceReference*, const void*, int32_t, int32_t,
                                         uint32_t, uint32_t)
{
    return 0;
}

int32_t CEngineInterface::BuildTileMeshB(int32_t, int32_t, const ResourceReference*, uint32_t, uint32_t)
{
    return 0;
}

int32_t CEngineInterface::BuildTileMeshC(int32_t, int32_t, const ResourceReference*, uint32_t, uint32_t)
{
    return 0;
}

int32_t CEngineInterface::BuildTileHeightMesh(int32_t, int32_t, const ResourceReference*, uint32_t)
{
    return 0;
}

int32_t CEngineInterface::GetEffectMeshPoint(CRenderInfo*, int32_t, CFixedVector* position, int32_t* count)
{
    // Position and count are checked separately, so a caller may ask for the count alone; a count
    // of 0 says the mesh has no such point.
    if (position)
        position->Clear();
    if (count)
        *count = 0;
    return 0;
}

int32_t CEngineInterface::GetThingMeshPoint(CRenderInfo*, int32_t, CFixedVector* position, int32_t* count)
{
    if (position)
        position->Clear();
    if (count)
        *count = 0;
    return 0;
}

namespace {
// Folds the area's current box into its accumulated box, then stores the new
// one: the accumulated box covers every box current before this call.
void SetArea(CEngineInterface::HighlightArea& area, const QvBox& box)
{
    // With nothing pending, the old box alone starts the accumulation; any earlier contents of
    // Accumulated are ignored. If the columns are 2 to 5 and the new box has 4 to 8, Accumulated
    // becomes 2 to 5. A next box of 10 to 12 then widens it to 2 to 8.
    if (!area.AccumulatedValid) {
        area.AccumulatedValid = 1;
        area.Accumulated = area.Box;
    } else {
        // The union goes into a separate box, so Accumulated is not overwritten while it is still
        // being read.
        QvBox merged;
        area.Accumulated.Union(merged, area.Box);
        area.Accumulated = merged;
    }
    // Must come last: stored earlier, the new box would be accumulated in place of the old one,
    // whose tiles would then miss their redraw.
    area.Box = box;
}
} // namespace

void CEngineInterface::SetHighlightBox(const QvBox& box, uint16_t thing)
{
    SetArea(Highlight, box);
    HighlightThing = thing;
}

void CEngineInterface::SetHighlightBox2(const QvBox& box, uint16_t thing)
{
    SetArea(Highlight2, box);
    // The last setter called decides the tag for both areas: tag 5 set with the first box and then
    // 0 with this one leaves 0, while the first box stays.
    HighlightThing = thing;
}
