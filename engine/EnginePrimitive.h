#pragma once
// Engine primitives: small objects on the engine heap that turn themselves
// into textured triangles. A primitive appends batch entries during the
// frame and emits its geometry when the batch builder calls Draw at
// present. Three lifetimes: frame primitives (freed after the present),
// tile-held dynamic ones and tile-held static ones.
#include <cstdint>

#include "engine/Matrix3.h"
#include "engine/RenderQueue.h"

// Primitive flags.
enum : uint32_t {
    kPrimitiveTranslucent = 0x1,
    kPrimitiveAdditive = 0x2,
    kPrimitiveUnlit = 0x4,
    kPrimitiveViewFlag1 = 0x8,
    kPrimitiveViewFlag2 = 0x10,
    kPrimitiveUnfiltered = 0x20,
    kPrimitiveSubmitTwice = 0x40,
    kPrimitiveReversedNormals = 0x80,
    kPrimitiveReplacementTexture = 0x100,
    kPrimitiveLayerTexture = 0x200,
    kPrimitiveKeepPasses = 0x400,
    kPrimitiveWarped = 0x800,
    kPrimitiveSceneTranslucent = 0x2000,
    kPrimitiveNoReduction = 0x4000,
    kPrimitiveBumped = 0x8000,
    kPrimitiveInsideView = 0x10000,
};

class CEnginePrimitiveBase {
public:
    CEnginePrimitiveBase() = default;
    CEnginePrimitiveBase(const CEnginePrimitiveBase&) = delete;
    CEnginePrimitiveBase& operator=(const CEnginePrimitiveBase&) = delete;
    virtual ~CEnginePrimitiveBase() = default;

    // Releases what the primitive owns; with bit 0 of flags the object goes
    // back to the engine heap as well.
    void Destructor(uint32_t flags);
    // Emits the part of the primitive that one batch entry stands for.
    virtual void Draw(uint16_t drawParameter, BatchEntry* entry);

    // The link of whichever list holds the primitive.
    CEnginePrimitiveBase* Next = nullptr;
};

class CEngine2DPrimitive : public CEnginePrimitiveBase {};
class CEngine2DQuadBase : public CEngine2DPrimitive {};

class CEngine2DMeshPrimitive : public CEngine2DPrimitive {
public:
    virtual void GetPointPosition(Vector3& out, int32_t index);
    virtual int32_t GetPointCount();
    virtual int32_t GetPointId(int32_t index);
};


// What the tile code hands a world primitive each frame.
struct CSceneContext {
    int32_t TileX = 0;
    int32_t TileY = 0;
    void* Lights = nullptr;    // the tile's LightList; null for none
    // The tile's second lattices, twelve pointers (column x 4 + row) as
    // SetWarpGrid takes them; null when the tile has none.
    void* WarpGrid = nullptr;
    float Transparency = 1.0f; // alpha of the tile's translucent static meshes
};

class CEngineWorldPrimitive : public CEnginePrimitiveBase {
public:
    virtual void Submit(const CSceneContext& scene);
    // 1 when hit nearer than depth (both updated), else 0.
    virtual int32_t Pick(float screenX, float screenY, float& depth, int32_t& pickId, int32_t exact);
    virtual void GetPointPosition(Vector3& out, int32_t index);
    virtual int32_t GetPointCount();
    virtual int32_t GetPointId(int32_t index);
};

class CEngineStaticPrimitive : public CEngineWorldPrimitive {
public:
    virtual void PrepareStaticLighting(void* lights);
};

class CEngineDynamicPrimitive : public CEngineStaticPrimitive {};

// Appends a single-texture entry (nothing for 0 triangles).
void AppendBatchEntry(CTextureLevel* level, uint32_t renderFlags, CEnginePrimitiveBase* primitive,
                      uint16_t drawParameter, uint16_t triangles, uint16_t vertices, int8_t depthBias);
void StartFramePrimitives(int32_t screenWidth, int32_t screenHeight);
void Begin2D();
void End2D();
// The frame primitive list.
void PushFramePrimitive(CEnginePrimitiveBase* primitive);
CEnginePrimitiveBase* GetFramePrimitives();
void FreeFramePrimitives();
// The 2-D clip rectangle (left, top, right, bottom).
struct Clip2DRect {
    float Left = 0.0f;
    float Top = 0.0f;
    float Right = 0.0f;
    float Bottom = 0.0f;
};
Clip2DRect& Get2DClipRect();
void Set2DViewport(float left, float top, float right, float bottom);

// Render flags of a pass = (level flags & keep) | set.
void GetPrimitiveRenderMasks(uint32_t primitiveFlags, uint32_t& keep, uint32_t& set);
// The animation frame a texture phase (0..1) picks of frames.
int32_t GetTextureFrame(int32_t frames, float phase);
// The level of that frame in a slot; frames hold four level slots each.
CTextureLevel* GetTextureFrameLevel(CTextureLevel* const (*frames)[4], int32_t frameCount, int32_t slot,
                                    float phase);
// The engine flags of the device set up (bit 0 software); kept by the
// device set-up for the primitives.
extern uint16_t g_EngineFlags;
