/*
 * Keeps the per-frame state behind the engine's primitives: a linked list of frame primitives, the
 * screen size and the 2-D clip rectangle, held in file-level variables. StartFramePrimitives
 * empties the list and the batch entries and stores the size from which Begin2D later sets the
 * clip rectangle; PushFramePrimitive and AppendBatchEntry then fill list and entries. An entry
 * holds a bare pointer to its primitive, so it must not be drawn once FreeFramePrimitives has run.
 * Small helpers derive render masks and animation frames.
 */
#include "engine/EnginePrimitive.h"

#include <algorithm>

#include "engine/EngineHeap.h"
#include "engine/EngineRounding.h"
#include "engine/VertexPipeline.h"

uint16_t g_EngineFlags = kEngineFlagSoftware;

namespace {

CEnginePrimitiveBase* g_framePrimitives = nullptr;
int32_t g_screenWidth = 0;
int32_t g_screenHeight = 0;
Clip2DRect g_clip;

} // namespace

void CEnginePrimitiveBase::Destructor(uint32_t flags)
{
    // The destructor is virtual, so a derived primitive releases its own members even when bit 0
    // is clear and the memory stays with the caller.
    this->~CEnginePrimitiveBase();
    if (flags & 1u)
        EngineFree(this);
}

void CEnginePrimitiveBase::Draw(uint16_t, BatchEntry*) {}

void CEngine2DMeshPrimitive::GetPointPosition(Vector3& out, int32_t) { out = Vector3{}; }
int32_t CEngine2DMeshPrimitive::GetPointCount() { return 0; }
int32_t CEngine2DMeshPrimitive::GetPointId(int32_t) { return 0; }

void CEngineWorldPrimitive::Submit(const CSceneContext&) {}
int32_t CEngineWorldPrimitive::Pick(float, float, float&, int32_t& pickId, int32_t)
{
    pickId = 0;
    return 0;
}
void CEngineWorldPrimitive::GetPointPosition(Vector3& out, int32_t) { out = Vector3{}; }
int32_t CEngineWorldPrimitive::GetPointCount() { return 0; }
int32_t CEngineWorldPrimitive::GetPointId(int32_t) { return 0; }

void CEngineStaticPrimitive::PrepareStaticLighting(void*) {}

void AppendBatchEntry(CTextureLevel* level, uint32_t renderFlags, CEnginePrimitiveBase* primitive,
                      uint16_t drawParameter, uint16_t triangles, uint16_t vertices, int8_t depthBias)
{
    if (triangles == 0)
        return;
    BatchEntryArray& array = GetFrameBatchEntries();
    if (array.Count >= array.Capacity)
        GrowBatchArray(array, array.Count);
    // Growing can leave the array full; the entry is then dropped instead of being written past
    // the end.
    if (array.Count >= array.Capacity)
        return;
    TouchTextureLevel(level, renderFlags);
    BatchEntry& entry = array.Entries[array.Count++];
    // Slots are reused, since a new frame only resets Count, so the fields of an earlier entry
    // have to be wiped first.
    entry = BatchEntry{};
    entry.Levels[0] = level;
    entry.PassFlags[0] = renderFlags;
    entry.TriangleCount = triangles;
    entry.VertexCount = vertices;
    entry.DepthRange = g_CurrentDepthRange;
    entry.TextureCount = 1;
    entry.PassCount = 1;
    entry.TexturesPerPass[0] = 1;
    entry.BucketBias = depthBias;
    entry.Primitive = primitive;
    entry.DrawParameter = drawParameter;
}

void StartFramePrimitives(int32_t screenWidth, int32_t screenHeight)
{
    g_screenWidth = screenWidth;
    g_screenHeight = screenHeight;
    // A frame that never reached its present leaves primitives and entries
    // behind: free the one and drop the other, so that no entry outlives
    // its primitive.
    FreeFramePrimitives();
    GetFrameBatchEntries().Count = 0;
    ResetVertexPipelineFrame();
}

void Begin2D()
{
    g_clip = Clip2DRect{0.0f, 0.0f, float(g_screenWidth), float(g_screenHeight)};
    g_CurrentDepthRange = 1;
    // The vertex pipeline takes left, right, top, bottom, while Clip2DRect is ordered left, top,
    // right, bottom.
    Set2DClipRect(0.0f, float(g_screenWidth), 0.0f, float(g_screenHeight));
}

void End2D() {}

void PushFramePrimitive(CEnginePrimitiveBase* primitive)
{
    if (!primitive)
        return;
    // The list runs from newest to oldest. A primitive must not be pushed twice: one already at
    // the head would link to itself.
    primitive->Next = g_framePrimitives;
    g_framePrimitives = primitive;
}

CEnginePrimitiveBase* GetFramePrimitives()
{
    return g_framePrimitives;
}

void FreeFramePrimitives()
{
    CEnginePrimitiveBase* primitive = g_framePrimitives;
    g_framePrimitives = nullptr;
    while (primitive) {
        // Read before Destructor, which frees the memory that holds the link.
        CEnginePrimitiveBase* next = primitive->Next;
        primitive->Next = nullptr;
        primitive->Destructor(1);
        primitive = next;
    }
}

Clip2DRect& Get2DClipRect()
{
    return g_clip;
}

void Set2DViewport(float left, float top, float right, float bottom)
{
    g_clip = Clip2DRect{left, top, right, bottom};
}

void GetPrimitiveRenderMasks(uint32_t flags, uint32_t& keep, uint32_t& set)
{
    // The defaults leave the level's flags as they are. Because set is applied after keep, a bit
    // cleared in one and present in the other ends up on.
    keep = ~0u;
    set = 0;
    if (flags & (kPrimitiveSceneTranslucent | kPrimitiveTranslucent)) {
        keep &= ~(kRenderAdditive | kRenderDepthWrite);
        set |= kRenderAlphaBlend | kRenderDepthSorted;
    }
    if ((flags & kPrimitiveSceneTranslucent) && (g_EngineFlags & kEngineFlagAlternativeBlend))
        set |= kRenderVertexAlpha;
    if (flags & kPrimitiveAdditive) {
        keep &= ~(kRenderAlphaBlend | kRenderLit | kRenderDepthWrite);
        set |= kRenderAdditive | kRenderDepthSorted;
    }
    if (flags & kPrimitiveUnfiltered)
        keep &= ~kRenderBilinear;
    if (flags & kPrimitiveUnlit)
        keep &= ~kRenderLit;
}

int32_t GetTextureFrame(int32_t frames, float phase)
{
    if (frames <= 1)
        return 0;
    // The sum in single precision, then its nearest integer.
    const float sum = float(frames) * phase + 1.0f / 1024.0f - 0.49999f;
    // With 4 frames, phase 0.5 gives about 1.501 and so frame 2; phase 1.0 gives about 3.501,
    // rounds to 4 and is clamped to 3. The added 1/1024 lets a phase a hair below a frame border
    // count as having reached it.
    const int32_t frame = EngineRoundNearest(sum);
    return std::clamp(frame, 0, frames - 1);
}

CTextureLevel* GetTextureFrameLevel(CTextureLevel* const (*frames)[4], int32_t frameCount, int32_t slot,
                                    float phase)
{
    if (!frames || frameCount <= 0 || slot < 0 || slot > 3)
        return nullptr;
    return frames[GetTextureFrame(frameCount, phase)][slot];
}
