#pragma once
// CPCEngineInterface: the 3-D engine behind the engine bridge. It owns the
// engine's life (attach, detach), the frame sequence (BeginFrame,
// RenderFrame, Begin2D, End2D, EndFrame), the device, loading resources by
// name, picking and projection. The bridge connects itself in front of it
// and forwards every operation it does not handle itself.
//
// The software device is the reference: a 32-bit colour buffer and a 16-bit
// depth buffer of the screen's size, converted into the display's back
// buffer at the end of each frame. The few calls it makes of the display
// (screen size, back buffer, activity, mode changes) are virtual, so a test
// supplies its own device.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/EngineDevice.h"
#include "engine/EngineInterface.h"
#include "engine/EngineWorldView.h"
#include "engine/Matrix3.h"
#include "engine/OverheadIcons.h"

// The view a frame is drawn from (engine units: tiles, z down).
struct ViewRecord {
    Vector3 Eye;
    Matrix3 Orientation;
    // Screen pixels per unit of view-space x / z: a point at view depth d
    // and lateral offset a lands at centre + a x scale / d.
    float ProjectionScale = 0.0f;
    float ViewportLeft = 0.0f;   // screen pixels
    float ViewportRight = 0.0f;
    float ViewportTop = 0.0f;
    float ViewportBottom = 0.0f;
    float Spare[2] = {};
    float ViewRange = 0.0f;      // tiles
    uint32_t ViewFlags = 0;      // bits 0 to 3
};

// The engine-wide copy of the frame's view, with what the frame derives.
struct EngineView {
    ViewRecord View;
    float CentreX = 0.0f;        // viewport centre, screen pixels
    float CentreY = 0.0f;
    int32_t EyeTileX = 0;        // the eye's tile, rounded down
    int32_t EyeTileY = 0;
    int32_t EyeTileXFrom64 = 0;  // 64 - the eye's tile
    int32_t EyeTileYFrom64 = 0;
    float SubTurnFraction = 0.0f;  // 0..1 of the current turn
    uint32_t Flag1Mask = 0;      // all ones while view flag 1 is set
    uint32_t Flag2Mask = 0;      // all ones while view flag 2 is set
};

// The view of the frame being drawn.
EngineView& GetEngineView();

// Engine-wide frame timing.
struct EngineFrameTiming {
    uint32_t FrameStamp = 0;        // 1 after engine start, +1 at every frame start
    int32_t FramesPerSecond = 0;
    uint32_t LastFrameStart = 0;    // milliseconds
    uint32_t PresentedFrames = 0;
};
EngineFrameTiming& GetEngineFrameTiming();

// Set by any part of the engine that meets a lost surface during a frame;
// the present turns it into the interface's device-recreate flag.
extern int32_t g_EngineDeviceLost;

// Where a view ray through a screen point meets a horizontal plane.
struct GroundPoint {
    int32_t TileX = 0;
    int32_t TileY = 0;
    float EngineX = 0.0f;  // tiles
    float EngineY = 0.0f;
};
// The intersection of the ray through screen point (x, y) of the current
// view with the plane at engine height `height` (tiles, z down). False when
// the ray meets the plane nowhere ahead of the eye (or the view has no
// projection); tiles are the coordinates rounded down, saturated to 32 bits.
bool ScreenToGround(float height, float x, float y, GroundPoint& out);

// A float to a 32-bit integer, truncated toward zero and saturated (NaN 0).
int32_t SaturateToInt32(float value);

class CPCEngineInterface : public CEngineInterface {
public:
    CPCEngineInterface();
    ~CPCEngineInterface() override;

    int32_t Attach(CVideoSettings* video) override;
    void Detach() override;
    int32_t HandlesWorldMessage(int32_t type) override;
    int32_t ProcessWorldMessage(const PlayerCommand& command) override;
    int32_t ProcessEngineMessage(const GameMessage& message) override;
    int32_t RenderFrame(const RenderTime* time) override;
    int32_t BeginFrame() override;
    int32_t EndFrame() override;
    int32_t Begin2D() override;
    int32_t End2D() override;
    int32_t PickScreenPoint(int32_t x, int32_t y, int32_t option, PickResult& result) override;
    int32_t PickScreenPoint2D(int32_t x, int32_t y, PickResult& result) override;
    int32_t LoadResourceByName(const char* name, int32_t kind, uint32_t flags, uint32_t* handle, int32_t option,
                               int32_t meshFlags) override;
    int32_t CreateTexture(const char* name, int32_t width, int32_t height, uint32_t flags,
                          uint32_t* index) override;
    // Copies the surface into the first level of the texture (a handle of
    // CreateTexture or LoadResourceByName); flag nonzero skips an unchanged
    // image. 1 when the texture has that level, else 0.
    int32_t UpdateTexture(uint32_t texture, const QvSurface* surface, int32_t flag) override;
    void Set2DViewport(const QvRect& rect) override;
    void SetEnvironmentMapping(int32_t value) override;
    int32_t IsGammaControlAvailable() override;
    void SetPickFilter(int32_t value) override;
    // 1 when a sphere round a game position (radius in 1/4096 tile)
    // reaches inside the four side planes of the last frame's view; 0
    // before any view.
    int32_t IsSphereVisible(const CFixedVector& position, int32_t radius) override;
    int32_t SetResourcePrefix(const char* prefix) override;
    int32_t InitialiseDevice() override;
    void ReleaseDevice() override;
    int32_t WorldToScreen(const CFixedVector& position, int32_t* x, int32_t* y) override;
    // Generated tile surfaces (engine/ProceduralTileMesh.cpp): each made
    // surface goes to the tile surface sink; always 1. The height record is
    // a TileHeightRecord.
    int32_t BuildTileMeshA(int32_t tileX, int32_t tileY, const ResourceReference* resource,
                           const void* heightRecord, int32_t ignored1, int32_t ignored2, uint32_t colour,
                           uint32_t flags) override;
    int32_t BuildTileMeshB(int32_t tileX, int32_t tileY, const ResourceReference* resource, uint32_t colour,
                           uint32_t flags) override;
    int32_t BuildTileMeshC(int32_t tileX, int32_t tileY, const ResourceReference* resource, uint32_t colour,
                           uint32_t flags) override;
    int32_t BuildTileHeightMesh(int32_t tileX, int32_t tileY, const ResourceReference* resource,
                                uint32_t colour) override;
    // Tile decorations: a static mesh (a mesh handle) on the tile being
    // built, at its centre (marker) or at the centre of a quarter, turned
    // by quarter turns; the texture phase is 20.12. 1 when made.
    int32_t CreateTileMesh(int32_t tileX, int32_t tileY, uint32_t mesh, int32_t turn, int32_t quarter, uint32_t colour,
                           uint32_t renderFlags, int32_t ignored, float texturePhase, int32_t kind) override;
    int32_t CreateTileMarker(int32_t tileX, int32_t tileY, uint32_t mesh, int32_t turn, uint32_t colour,
                             uint32_t renderFlags, int32_t ignored, float texturePhase, int32_t kind) override;
    // Things in the scene (engine/ThingRendering.cpp): what they make goes
    // to the tile sink; the tile coordinates are not used.
    int32_t CreateElementLight(int32_t tileX, int32_t tileY, CRenderInfo* thing, int32_t noDraw,
                               uint32_t colour) override;
    int32_t AnimateThingMesh(int32_t tileX, int32_t tileY, CRenderInfo* thing, uint32_t colour) override;
    int32_t CreateThingLight(int32_t tileX, int32_t tileY, CRenderInfo* thing, int32_t noDraw) override;
    int32_t AddThingToScene(int32_t tileX, int32_t tileY, CRenderInfo* thing) override;
    int32_t CreatePrimitive2D(int32_t x, int32_t y, float depth, CRenderInfo* thing) override;
    int32_t GetEffectMeshPoint(CRenderInfo* thing, int32_t pointId, CFixedVector* position, int32_t* count) override;
    int32_t GetThingMeshPoint(CRenderInfo* thing, int32_t pointId, CFixedVector* position, int32_t* count) override;
    virtual void Spare64(int32_t);
    virtual const char* GetResourcePrefix();

    // The rectangle of the screen that the software path clears and
    // converts (screen pixels), clipped to the screen.
    void SetViewportRect(int32_t x, int32_t y, int32_t width, int32_t height);
    // Whether the software frame buffer must be cleared before this frame.
    bool IsFullClearNeeded();

    // The bridge in front (also the engine-wide front interface), and what
    // the engine reads of the game; both null until attached, or set by a
    // test.
    CBridgeInterface* FrontInterface = nullptr;
    CEngineWorldView* WorldView = nullptr;

    // Built-in textures.
    uint32_t TextureLightning = 0;
    uint32_t TextureCursor = 0;
    uint32_t TextureIceRing = 0;
    uint32_t TextureWhite = 0;
    int32_t InFrame = 0;
    int32_t In2D = 0;
    float AnimationPhase = 0.0f;   // 0..1, repeats every 4 s
    int32_t Started = 0;
    int32_t FrameCounter = 0;      // 1 after attach, +1 a rendered frame
    int32_t DeviceReady = 0;
    int32_t PickFilter = 0;
    int32_t DeviceRecreate = 0;
    char ResourcePrefix[32] = {};
    RenderTime LastTiming;
    uint32_t PreviousRenderTime = 0;  // milliseconds
    uint32_t CurrentRenderTime = 0;
    float AmbientLight[3] = {};       // 0..255 each
    int32_t EnvironmentMapping = 0;
    int32_t MeshReductionLevel = 0;
    int32_t ShadowLevel = 0;
    QvBox Clip2D;                     // the 2-D primitives' clip rectangle

    // The software device: the rasteriser's 0xAARRGGBB colour and 16-bit
    // depth buffers (set up with the device, pitches BufferWidth x 4 and x 2
    // bytes; null on the hardware path and without a device), the screen's
    // size, and the viewport rectangle (x, y, width, height). The depth
    // parity is the rasteriser's.
    uint32_t* ColourBuffer = nullptr;
    uint16_t* DepthBuffer = nullptr;
    int32_t BufferWidth = 0;
    int32_t BufferHeight = 0;
    int32_t ViewportX = 0;
    int32_t ViewportY = 0;
    int32_t ViewportWidth = 0;
    int32_t ViewportHeight = 0;
    // The last frame's clear decision (for tests and the log).
    bool LastFullClear = false;
    // The overhead icons' tables and timers.
    CRenderAdaptor IconAdaptor;

protected:
    // The device's view of the display. The defaults use the program's
    // display object.
    virtual void GetScreenSize(int32_t& width, int32_t& height);
    // Locks the back buffer for writing; false when it cannot be locked.
    virtual bool LockBackBuffer(QvSurface& surface);
    virtual void UnlockBackBuffer();
    virtual bool IsAppActive();
    // Whether the display changed its screen mode at its last present.
    virtual bool ScreenModeChanged();
    // Whether an animated texture's frame image exists.
    virtual bool FrameImageExists(const char* name);
    // What device set-up asks of the display; the default is the program's
    // display with the installed hardware 3-D driver.
    virtual CEngineDisplay& GetEngineDisplay();
    // The start-up probe: whether a usable hardware 3-D device exists.
    virtual bool HasHardware3D();

private:
    static void DisplayEvent(int32_t event, int32_t, int32_t, void* user);
    void FrameStart();
    void FrameBody(const ViewRecord& record, float fraction);
    // Camera mode 7: the interface's panel picture over the inset view.
    void DrawMapPanelSprite();
    bool Present(bool fullClear);
    bool PresentOnDevice();
    void InvalidateTile(int32_t column, int32_t row);

    int32_t m_handlerRegistered = 0;
    bool m_unlockDisplay = false;
    QvBox m_lastCameraViewport;
    int32_t m_loggedDepth = -1;  // back-buffer depth last refused (logged once)
    class ProgramDisplay;
    friend class ProgramDisplay;
    std::unique_ptr<CEngineDisplay> m_display;
    char m_frameNames[32][260] = {};
};

// The engine-wide front interface (the bridge), for the mesh and bitmap
// callbacks; null while no engine is attached.
CBridgeInterface* GetEngineFrontInterface();

// The callbacks of the mesh reader and the textures.
// A mesh file by name; a leading "uniuquemesh" (a unique mesh's mark) is
// dropped first. The size of the bytes goes to size (0 when none).
const uint8_t* LoadMeshFile(const char* name, size_t* size);
QvSurface* LoadBitmapFile(const char* name);
// The world's blocked test of an on-map tile, written to out and answered;
// off the map out is 1 and the answer 0.
int32_t IsTileSolid(int32_t column, int32_t row, int32_t* out);
// "unique_%s" when flags bit 0 is set, else the name; 0 (and "") when it
// does not fit in size bytes, else 1.
int32_t UniqueResourceName(char* out, size_t size, const char* name, uint32_t flags);

// The program's one 3-D engine object.
CPCEngineInterface& GetPCEngineInterface();
