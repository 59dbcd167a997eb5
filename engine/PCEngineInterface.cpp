/*
 * Connects the game to its 3-D engine: it sets up and releases the rendering device, loads
 * textures and meshes by name, turns screen points into picks, and draws and presents frames.
 * Attach comes first and Detach undoes it. A frame runs from a BeginFrame that answers 1, through
 * RenderFrame and an optional Begin2D and End2D pair, to EndFrame, with InFrame and In2D refusing
 * calls out of order. RenderFrame turns the world's camera into the shared EngineView, which picks
 * and projections go on reading until it is replaced. A device failure is kept in DeviceRecreate,
 * and a later BeginFrame tries set-up again.
 */
#include "engine/PCEngineInterface.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/EngineHeap.h"
#include "engine/EnginePrimitive.h"
#include "engine/EngineResources.h"
#include "engine/EngineTexture.h"
#include "engine/ScreenPrimitives.h"
#include "engine/Shadows.h"
#include "engine/SoftwareRaster.h"
#include "engine/VertexPipeline.h"
#include "engine/VisibleTiles.h"
#include "engine/ProceduralTileMesh.h"
#include "engine/WorldPrimitives.h"
#include "library/DisplayDevice.h"
#include "library/DiscFile.h"
#include "library/Display.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/gfx/Screen.h"
#include "library/gfx/ScreenSurface.h"
#include "library/gfx/Surface.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"

int32_t g_EngineDeviceLost = 0;

namespace {

// Borrowed pointers for the free functions below, which have no engine object to ask. Attach sets
// them and Detach clears them; while they are null, LoadMeshFile and LoadBitmapFile answer null
// and IsTileSolid treats a tile as off the map.
CBridgeInterface* g_frontInterface = nullptr;
CEngineWorldView* g_worldView = nullptr;

// Counts the terminating zero, so the longest name that fits has 259 characters.
constexpr int32_t kNameBytes = 260;
// Bounds both the local frame list and the use of m_frameNames in LoadResourceByName; m_frameNames
// must have at least this many rows.
constexpr int32_t kMaxAnimationFrames = 32;
// Command types the engine claims: ambient light, flush of the tile
// records, and one it claims but ignores.
constexpr int32_t kCommandAmbientLight = 87;
constexpr int32_t kCommandFlushTiles = kEngineCommandFlushTiles;
constexpr int32_t kCommandIgnored = 104;

// Formats into a fixed buffer; false (with one log line) when the text does
// not fit, so that no truncated name is ever looked up.
template <typename... Args>
bool FormatName(char (&out)[kNameBytes], const char* format, Args... args)
{
    // snprintf answers the length the whole text needs, not what it wrote. A text of 259
    // characters passes the test below; one of 260 has lost its last character to the terminator
    // and is refused.
    const int n = std::snprintf(out, sizeof out, format, args...);
    if (n < 0 || n >= int(sizeof out)) {
        out[0] = '\0';
        LogMessage("Engine: resource name too long (%s)\n", format);
        return false;
    }
    return true;
}

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// Rounds down the way the frame's conversions do: the nearest integer to
// x - 0.49999 under round-to-nearest.
int32_t RoundDown(float value)
{
    // Examples: 5.0 becomes 4.50001 and rounds to 5, 5.9 becomes 5.40001 and rounds to 5, and -0.2
    // becomes -0.69999 and rounds to -1. The result depends on the rounding mode that FrameStart
    // sets.
    return SaturateToInt32(std::nearbyint(value - 0.49999f));
}

} // namespace

// Converting a float outside the integer's range is undefined in C++, so the ends are tested
// first. The upper test uses 2147483648.0f because INT32_MAX itself has no exact float; every
// float below that limit fits. NaN gives 0.
int32_t SaturateToInt32(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

// The one view shared by the whole engine. FrameBody writes it, and ScreenToGround, WorldToScreen
// and IsSphereVisible read it, so between frames they answer for the camera drawn last.
EngineView& GetEngineView()
{
    static EngineView view;
    return view;
}

EngineFrameTiming& GetEngineFrameTiming()
{
    static EngineFrameTiming timing;
    return timing;
}

// Casts a ray from the eye through a screen point to the horizontal plane at the given height.
// With centre (320, 240) and scale 320, pixel (480, 240) gives direction (0.5, 0, 1). An eye at z
// -8 looking straight down meets height -2 at t = 6, three tiles to the side. On failure the
// result stays in its reset state.
bool ScreenToGround(float height, float x, float y, GroundPoint& out)
{
    out = GroundPoint{};
    const EngineView& view = GetEngineView();
    const float scale = view.View.ProjectionScale;
    // Written as a negated comparison so that NaN is refused along with zero and negative scales;
    // the division below needs a positive one.
    if (!(scale > 0.0f))
        return false;
    // The ray's direction in view space, then in the world (the view
    // matrix's columns are the view axes in the world).
    Vector3 direction{(x - view.CentreX) / scale, (y - view.CentreY) / scale, 1.0f};
    Vector3 world;
    view.View.Orientation.Transform(direction, world);
    // A ray parallel to the plane does not meet it, and dividing by zero follows otherwise.
    if (world.z == 0.0f)
        return false;
    const float t = (height - view.View.Eye.z) / world.z;
    // A t of zero or less puts the plane at or behind the eye. The negated test also catches NaN,
    // and the second one a quotient too large for a float.
    if (!(t > 0.0f) || std::isinf(t))
        return false;
    out.EngineX = view.View.Eye.x + world.x * t;
    out.EngineY = view.View.Eye.y + world.y * t;
    // Floor, not truncation: -0.3 must give tile -1, since truncation would place a point just off
    // the map's edge on tile 0.
    out.TileX = SaturateToInt32(std::floor(out.EngineX));
    out.TileY = SaturateToInt32(std::floor(out.EngineY));
    return true;
}

CBridgeInterface* GetEngineFrontInterface()
{
    return g_frontInterface;
}

const uint8_t* LoadMeshFile(const char* name, size_t* size)
{
    if (size)
        *size = 0;
    if (!name || !size || !g_frontInterface)
        return nullptr;
    // The mark keeps a mesh asked for as unique under a name of its own; the file behind it has
    // the plain name, so the mark is cut off before the request. The spelling must match the
    // format strings in LoadResourceByName. The sizes less one leave out the terminating zero.
    static constexpr char kUniqueMark[] = "uniuquemesh";
    if (std::strncmp(name, kUniqueMark, sizeof kUniqueMark - 1) == 0)
        name += sizeof kUniqueMark - 1;
    return g_frontInterface->LoadMeshResource(name, size);
}

QvSurface* LoadBitmapFile(const char* name)
{
    return name && g_frontInterface ? g_frontInterface->LoadBitmapResource(name) : nullptr;
}

int32_t IsTileSolid(int32_t column, int32_t row, int32_t* out)
{
    // The two answers differ for a tile off the map, or while no world is attached: the return
    // value says 0, not blocked, while the output says 1, solid. On the map they agree.
    int32_t answer = 0;
    int32_t solid = 1;
    if (g_worldView && g_worldView->IsTileOnMap(column, row)) {
        answer = g_worldView->IsTileBlocked(column, row) ? 1 : 0;
        solid = answer;
    }
    if (out)
        *out = solid;
    return answer;
}

int32_t UniqueResourceName(char* out, size_t size, const char* name, uint32_t flags)
{
    if (!out || size == 0)
        return 0;
    // Bit 0 of the flags adds the "unique_" prefix, and a null name counts as an empty one. A
    // result that does not fit is emptied and refused, so that a cut name cannot stand for another
    // resource.
    const int n = (flags & 1) ? std::snprintf(out, size, "unique_%s", name ? name : "")
                              : std::snprintf(out, size, "%s", name ? name : "");
    if (n < 0 || size_t(n) >= size) {
        out[0] = '\0';
        LogMessage("Engine: resource name too long\n");
        return 0;
    }
    return 1;
}

CPCEngineInterface& GetPCEngineInterface()
{
    static CPCEngineInterface engine;
    return engine;
}

CPCEngineInterface::CPCEngineInterface() = default;

CPCEngineInterface::~CPCEngineInterface()
{
    // The display keeps a plain pointer to this object for its events, so the handler must go
    // before the object does. After a Detach the flag is clear and nothing is left to remove here.
    if (m_handlerRegistered)
        GetDisplay().RemoveMessageHandler(&CPCEngineInterface::DisplayEvent, this);
    if (g_frontInterface == FrontInterface && FrontInterface)
        g_frontInterface = nullptr;
}

// ---------------------------------------------------------------------------
// The device's view of the display.

void CPCEngineInterface::GetScreenSize(int32_t& width, int32_t& height)
{
    const QvDisplayMode& mode = GetDisplay().CurrentMode();
    width = mode.width;
    height = mode.height;
}

bool CPCEngineInterface::LockBackBuffer(QvSurface& surface)
{
    CDisplay& display = GetDisplay();
    // A lock taken by the 2-D drawing stays with it.
    const bool wasLocked = display.IsLocked();
    if (!display.LockScreen())
        return false;
    // Records whether this call took the lock. If the screen was locked already, UnlockBackBuffer
    // leaves it locked for whoever holds it. That method also clears the flag, so a second unlock
    // does nothing.
    m_unlockDisplay = !wasLocked;
    surface = display.DrawSurfaceDesc();
    return surface.data != nullptr;
}

void CPCEngineInterface::UnlockBackBuffer()
{
    if (m_unlockDisplay)
        GetDisplay().UnlockScreen();
    m_unlockDisplay = false;
}

bool CPCEngineInterface::IsAppActive()
{
    return GetDisplay().IsAppActive();
}

bool CPCEngineInterface::ScreenModeChanged()
{
    return GetDisplay().ModeResetDone() != 0;
}

bool CPCEngineInterface::FrameImageExists(const char* name)
{
    // The texture store answers first; loose files count only while art patching is on.
    // LoadResourceByName uses this to find where an animation ends.
    if (TextureStoreHasImage(name))
        return true;
    if (!GetSettings().Game.ArtPatching)
        return false;
    char path[kNameBytes];
    for (const char* extension : {".png", ".444"}) {
        // The folder and name are joined with no separator between them. A path that does not fit
        // is passed over as if the file were missing.
        const int n = std::snprintf(path, sizeof path, "%s%s%s", GetSettings().Paths.InstallPath, name, extension);
        if (n > 0 && n < int(sizeof path) && DiscFileExists(path) > 0)
            return true;
    }
    return false;
}

// The program's display as device set-up sees it.
class CPCEngineInterface::ProgramDisplay : public CEngineDisplay {
public:
    explicit ProgramDisplay(CPCEngineInterface& engine) : m_engine(engine) {}
    bool GetDrawSurfaceSize(int32_t& width, int32_t& height) override
    {
        m_engine.GetScreenSize(width, height);
        return width > 0 && height > 0;
    }
    platform::DisplaySurface* GetBackSurface() override
    {
        QvScreenSurface* surface = GetDisplay().GetDrawSurface();
        return surface ? surface->surface : nullptr;
    }
    // The leading :: reaches the free function of the same name; without it the method would call
    // itself without end.
    platform::Device3DDriver* GetDevice3DDriver() override { return ::GetDevice3DDriver(); }
    uint32_t GetDriverCaps2() override
    {
        platform::DisplayDevice* device = GetDirectDraw(0);
        platform::DisplayCaps caps;
        // With no display device, or when the query fails, the answer is 0, which reads as no
        // capabilities.
        return device && device->GetCaps(&caps, nullptr) == platform::DD_OK ? caps.caps2 : 0u;
    }
    void SetGammaRamp(const uint16_t* ramp) override
    {
        // The gamma control is asked for at the first ramp and then kept until
        // ReleaseGammaControl. A failed query leaves the pointer null, so the next ramp asks
        // again.
        if (!m_gamma) {
            QvScreenSurface* primary = GetDisplay().GetPrimarySurface();
            if (!primary || !primary->surface || primary->surface->QueryGammaControl(&m_gamma) != platform::DD_OK)
                return;
        }
        platform::DisplayGammaRamp table;
        // The ramp holds 768 words with its channels one after another: red from 0, green from 256
        // and blue from 512.
        std::memcpy(table.red, ramp, sizeof table.red);
        std::memcpy(table.green, ramp + 256, sizeof table.green);
        std::memcpy(table.blue, ramp + 512, sizeof table.blue);
        m_gamma->SetGammaRamp(0, table);
    }
    int32_t GetZBufferBits() override { return GetDisplay().ZBufferBits(); }
    void ReleaseGammaControl() override
    {
        if (m_gamma)
            m_gamma->Release();
        // Clearing the pointer keeps the destructor from releasing the control a second time and
        // lets a later SetGammaRamp query a new one.
        m_gamma = nullptr;
    }
    ~ProgramDisplay() override { ReleaseGammaControl(); }

private:
    CPCEngineInterface& m_engine;
    platform::DisplayGammaControl* m_gamma = nullptr;
};

CEngineDisplay& CPCEngineInterface::GetEngineDisplay()
{
    // Made at first use and kept for the engine's life, so device set-up sees the same display
    // object, and the same gamma control, through repeated set-ups.
    if (!m_display)
        m_display = std::make_unique<ProgramDisplay>(*this);
    return *m_display;
}

bool CPCEngineInterface::HasHardware3D()
{
    return FindUsable3DDevice() >= 0;
}

// A static callback that gets its engine back through the user pointer. Event 2 gives the device
// up and event 3 builds it again; a failed rebuild is left in DeviceRecreate for BeginFrame to
// retry.
void CPCEngineInterface::DisplayEvent(int32_t event, int32_t, int32_t, void* user)
{
    CPCEngineInterface* engine = static_cast<CPCEngineInterface*>(user);
    if (event == 2)
        engine->ReleaseDevice();
    else if (event == 3)
        engine->DeviceRecreate = engine->InitialiseDevice() ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Life.

int32_t CPCEngineInterface::Attach(CVideoSettings* video)
{
    // Prepares the engine for a game; a null video argument means the program's own settings.
    // Failure of the heap, the device or a built-in texture returns 0 at once, leaving the steps
    // already done in place for Detach to undo.
    CSettings& settings = GetSettings();
    CVideoSettings& videoSettings = video ? *video : settings.Video;
    DeviceReady = 0;
    // The outer object is asked whether it implements each interface, and a null result means it
    // does not. A world view set beforehand is kept.
    FrontInterface = dynamic_cast<CBridgeInterface*>(OuterInterface);
    if (!WorldView)
        WorldView = dynamic_cast<CEngineWorldView*>(OuterInterface);
    // Set before any resource is loaded, because LoadMeshFile and LoadBitmapFile answer null
    // without the front interface.
    g_frontInterface = FrontInterface;
    g_worldView = WorldView;

    // The texture cache only saves work: a folder that cannot be made
    // (a read-only or vanished install folder) is logged and the engine
    // starts without it.
    const char* cache = settings.Paths.TextureCachePath;
    if (cache[0] && !DiscIsDirectory(cache)) {
        int32_t result = 0;
        if (DiscEnsureDirectory(&result, cache) != 0)
            LogMessage("Engine: cannot create the texture cache folder %s\n", cache);
    }
    const uint64_t heapBytes = settings.Game.GetEngineHeapBytes();
    // The shift by 20 turns bytes into megabytes: 67108864 is logged as 64.
    LogMessage("Engine Heap Size: %dMb\n", int32_t(heapBytes >> 20));
    // The engine's state: its heap, lists and depth ranges, and a frame
    // stamp of 1.
    EngineInit(0.0f, -9.0f, cache, heapBytes);
    if (!EngineHeapIsInitialised())
        return 0;
    GetEngineFrameTiming() = EngineFrameTiming{};
    GetEngineFrameTiming().FrameStamp = 1;
    // No view until this engine's first frame: a pick before it must not
    // see through an earlier game's camera.
    GetEngineView() = EngineView{};
    // The lights' flicker starts from the same seed in every game, so what
    // an earlier game drew does not change how this one is lit.
    TileLightFlickerSeed() = 0;
    g_EngineDeviceLost = 0;

    if (!InitialiseDevice())
        return 0;
    // The flag keeps a second Attach without a Detach from registering the same handler twice.
    // Registration waits for a working device, so a failed first set-up leaves no handler behind.
    if (!m_handlerRegistered) {
        GetDisplay().AddMessageHandler(&CPCEngineInterface::DisplayEvent, this);
        m_handlerRegistered = 1;
    }
    AnimationPhase = 1.0f;
    AmbientLight[0] = AmbientLight[1] = AmbientLight[2] = 0.0f;

    struct BuiltIn {
        const char* name;
        uint32_t* field;
    } const builtIns[] = {
        {"Lightning", &TextureLightning},
        {"Cursor", &TextureCursor},
        {"Ice Ring", &TextureIceRing},
        {"White", &TextureWhite},
    };
    // With no resource prefix set, kind 3 stores these under names such as "AA_White". They are
    // required: one refused name ends Attach, unlike the icon tables below, whose result is not
    // looked at.
    for (const BuiltIn& texture : builtIns)
        if (!LoadResourceByName(texture.name, 3, 0, texture.field, 1, 0))
            return 0;

    Started = 1;
    FrameCounter = 1;
    PickFilter = 0;
    // The icons are a nicety: a level without them still plays.
    IconAdaptor.InitIconTables(FrontInterface, this);
    SetEnvironmentMapping(videoSettings.EnvironmentMapping);
    MeshReductionLevel = settings.Game.FrontEndActive ? 16 : videoSettings.PMeshReductionLevel;
    // A device that does not come back now is tried again at the next frame.
    DeviceRecreate = InitialiseDevice() ? 0 : 1;
    return 1;
}

void CPCEngineInterface::Detach()
{
    // The handler goes first, so that a display event during the tear-down cannot call
    // InitialiseDevice on an engine half taken apart.
    if (m_handlerRegistered) {
        GetDisplay().RemoveMessageHandler(&CPCEngineInterface::DisplayEvent, this);
        m_handlerRegistered = 0;
    }
    IconAdaptor.ReleaseIconTables();
    ReleaseDevice();
    EngineShutdown();
    ReleaseEngineResources();
    EngineHeapRelease();
    // Cleared only if they still belong to this engine; if another one has attached since, its
    // pointers stay.
    if (g_frontInterface == FrontInterface)
        g_frontInterface = nullptr;
    if (g_worldView == WorldView)
        g_worldView = nullptr;
    FrontInterface = nullptr;
    WorldView = nullptr;
    ReleaseDevice();
    InFrame = 0;
    In2D = 0;
    Started = 0;
}

int32_t CPCEngineInterface::InitialiseDevice()
{
    int32_t width = 0;
    int32_t height = 0;
    GetScreenSize(width, height);
    // A side must lie between 1 and 8192. An unusable size leaves DeviceReady at 0, so BeginFrame
    // opens no frame.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        DeviceReady = 0;
        return 0;
    }
    ColourBuffer = nullptr;
    DepthBuffer = nullptr;
    // The size must be stored before SetViewportRect, which clips to it: with an old width of 640
    // still in place, a new viewport of 800 would be cut to 640.
    BufferWidth = width;
    BufferHeight = height;
    SetViewportRect(0, 0, width, height);
    // Forgetting the last viewport makes IsFullClearNeeded find a change at the next camera with a
    // non-empty viewport, so new buffers are cleared and not drawn over.
    m_lastCameraViewport = QvBox{};
    g_EngineDeviceLost = 0;

    CVideoSettings& video = GetSettings().Video;
    // The settings choose the path, but a machine with no usable 3-D device is moved to the
    // software engine here, and the change is written into the settings so that code reading
    // EngineId agrees.
    uint16_t flags = video.EngineId == kEngineSoftware3DMmx ? kEngineFlagSoftware : 0;
    if (!(flags & kEngineFlagSoftware) && !HasHardware3D()) {
        video.SetEngineId(kEngineSoftware3DMmx);
        flags |= kEngineFlagSoftware;
    }
    if (video.GammaEnabled)
        flags |= kEngineFlagGamma;
    if (video.Textures32Bit)
        flags |= kEngineFlag32BitTextures;
    if (video.SoftwareFilter)
        flags |= kEngineFlagSoftwareFilter;
    if (g_TextureOperationValue == 1)
        flags |= kEngineFlagTextureOp1;
    else if (g_TextureOperationValue == 2)
        flags |= kEngineFlagTextureOp2;
    CEngineDisplay& display = GetEngineDisplay();
    const int32_t reduced = video.HighResTextures == 0 ? 1 : 0;
    const uint16_t textureOps = kEngineFlagTextureOp1 | kEngineFlagTextureOp2;
    // Set-up is tried up to three times with fewer demands: as the settings ask, then without the
    // texture-operation flags if one was set, then in software. The flags dropped for the second
    // try stay dropped for the third.
    bool ready = SetUpDevice(display, flags, reduced);
    if (!ready && (flags & textureOps)) {
        flags &= uint16_t(~textureOps);
        ready = SetUpDevice(display, flags, reduced);
    }
    if (!ready) {
        // The hardware device cannot be had: software from now on, and in
        // later runs.
        video.SetEngineId(kEngineSoftware3DMmx);
        flags |= kEngineFlagSoftware;
        ready = SetUpDevice(display, flags, reduced);
    }
    DeviceReady = ready ? 1 : 0;
    // The software path presents what the rasteriser drew.
    ColourBuffer = ready ? GetEngineDeviceState().ColourBuffer : nullptr;
    // Both buffers belong to the engine's device state and are only borrowed here. They are good
    // until ReleaseDeviceObjects, which is why ReleaseDevice sets them to null.
    DepthBuffer = ready ? GetEngineDeviceState().DepthBuffer : nullptr;
    if (ready)
        LogMessage((flags & kEngineFlagSoftware) ? "Engine: software rasteriser (Engine Id %d), %dx%d\n"
                                                 : "Engine: hardware 3-D device (Engine Id %d), %dx%d\n",
                   video.EngineId, width, height);
    return DeviceReady;
}

void CPCEngineInterface::ReleaseDevice()
{
    // The objects go first, then every pointer and size that described them. Present draws from
    // ColourBuffer only when it is set and the viewport is not empty, and BeginFrame refuses while
    // DeviceReady is 0, so a release in the middle of a frame leaves nothing to read.
    ReleaseDeviceObjects();
    ColourBuffer = nullptr;
    DepthBuffer = nullptr;
    BufferWidth = BufferHeight = 0;
    // A frame still open presents nothing from the freed buffers.
    SetViewportRect(0, 0, 0, 0);
    DeviceReady = 0;
}

// ---------------------------------------------------------------------------
// Commands and notices.

int32_t CPCEngineInterface::HandlesWorldMessage(int32_t type)
{
    return type == kCommandAmbientLight || type == kCommandFlushTiles || type == kCommandIgnored ? 1 : 0;
}

int32_t CPCEngineInterface::ProcessWorldMessage(const PlayerCommand& command)
{
    if (command.Type == kCommandAmbientLight) {
        CVideoSettings& video = GetSettings().Video;
        // The saved light is a 4096-based value shifted up by 12 bits, and the command's parameter
        // is added to it. With 512 saved and 512 in the command, the sum 1024 gives level 0.25, is
        // saved as 1024 << 12, and sets the colour to 63.75. The sum is taken in 64 bits so that a
        // large parameter cannot overflow before the clamp to 0.5.
        const int32_t base = video.AmbientLight >> 12;
        float level = float(int64_t(command.Param1) + base) / 4096.0f;
        level = std::clamp(level, 0.0f, 0.5f);
        const int32_t stored = int32_t(uint32_t(int32_t(std::lround(level * 4096.0f))) << 12);
        video.SetAmbientLight(&stored);
        AmbientLight[0] = AmbientLight[1] = AmbientLight[2] = level * 255.0f;
    }
    if (command.Type == kCommandFlushTiles)
        FlushTileCache();
    return 1;
}

void CPCEngineInterface::InvalidateTile(int32_t column, int32_t row)
{
    // The tile's record is rebuilt at its next refresh.
    ::InvalidateTile(column, row);
}

int32_t CPCEngineInterface::ProcessEngineMessage(const GameMessage& message)
{
    // The first parameter packs two signed 16-bit numbers, the column in the low half and the row
    // in the high half: 0x0005FFFF means column -1, row 5. The casts to int16_t restore the sign.
    const int32_t column = int16_t(uint32_t(message.Param1) & 0xFFFF);
    const int32_t row = int16_t(uint32_t(message.Param1) >> 16);
    switch (message.Id) {
    case 3:
        // A change to one tile also touches its eight neighbours, so nine records are marked.
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                InvalidateTile(column + dx, row + dy);
        break;
    case 5:
        InvalidateTile(column, row);
        break;
    case 6: {
        // The rectangle, clipped to the map so that a bad size word cannot
        // walk past it.
        const int32_t width = int16_t(uint32_t(message.Param2) & 0xFFFF);
        const int32_t height = int16_t(uint32_t(message.Param2) >> 16);
        const int32_t mapWidth = WorldView ? WorldView->GetMapWidth() : 0;
        const int32_t mapHeight = WorldView ? WorldView->GetMapHeight() : 0;
        // With column -2 and width 5, left becomes 0 and right 3, so columns 0 to 2 are marked. A
        // negative size puts right before left and the loops do nothing; without a world view the
        // map counts as empty, with the same effect.
        const int32_t left = std::max(column, 0);
        const int32_t top = std::max(row, 0);
        const int32_t right = std::min(column + width, mapWidth);
        const int32_t bottom = std::min(row + height, mapHeight);
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x)
                InvalidateTile(x, y);
        break;
    }
    default:
        break;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Resources.

int32_t CPCEngineInterface::SetResourcePrefix(const char* prefix)
{
    // A prefix too long for the field is cut to fit, and null counts as empty. The return value is
    // the stored length plus one for the terminating zero, so an empty prefix answers 1.
    const size_t length = prefix ? strnlen(prefix, sizeof ResourcePrefix - 1) : 0;
    std::memcpy(ResourcePrefix, prefix ? prefix : "", length);
    ResourcePrefix[length] = '\0';
    return int32_t(length) + 1;
}

const char* CPCEngineInterface::GetResourcePrefix()
{
    return ResourcePrefix;
}

void CPCEngineInterface::Spare64(int32_t) {}

int32_t CPCEngineInterface::CreateTileMesh(int32_t tileX, int32_t tileY, uint32_t mesh, int32_t turn, int32_t quarter,
                                           uint32_t colour, uint32_t renderFlags, int32_t, float texturePhase,
                                           int32_t kind)
{
    // The world may supply two override textures for decorations; 0 stands in when no world is
    // attached. The mesh handle is passed on less one, so a handle of 0 arrives as -1.
    const int32_t first = WorldView ? WorldView->GetDecorationOverrideTexture(0) : 0;
    const int32_t second = WorldView ? WorldView->GetDecorationOverrideTexture(1) : 0;
    return CreateTileDecoration(tileX, tileY, int32_t(mesh) - 1, turn, quarter, false, colour, renderFlags,
                                texturePhase, kind, first, second);
}

int32_t CPCEngineInterface::CreateTileMarker(int32_t tileX, int32_t tileY, uint32_t mesh, int32_t turn,
                                             uint32_t colour, uint32_t renderFlags, int32_t, float texturePhase,
                                             int32_t kind)
{
    // Works as CreateTileMesh does, but with the quarter fixed at 0 and the marker argument true.
    const int32_t first = WorldView ? WorldView->GetDecorationOverrideTexture(0) : 0;
    const int32_t second = WorldView ? WorldView->GetDecorationOverrideTexture(1) : 0;
    return CreateTileDecoration(tileX, tileY, int32_t(mesh) - 1, turn, 0, true, colour, renderFlags, texturePhase,
                                kind, first, second);
}

// Finds or creates the resource of the given kind and writes its handle. Kinds 1 to 3 are textures
// with a tag in their stored name, 9 is a texture under its file name, 7 loads nothing, and 4, 5,
// 6 and 8 are meshes. The handle is zeroed first, so it reads 0 after a refusal.
int32_t CPCEngineInterface::LoadResourceByName(const char* name, int32_t kind, uint32_t flags, uint32_t* handle,
                                               int32_t option, int32_t meshFlags)
{
    if (handle)
        *handle = 0;
    // One unsigned comparison accepts kinds 1 to 9: kind 0 wraps round to a huge number and kind
    // 10 gives 9, both above 8.
    if (!name || uint32_t(kind) - 1u > 8u)
        return 0;
    const CSettings& settings = GetSettings();
    // Bit 17 (or the command line's preload option) reads a texture's
    // images now rather than at the first frame that draws it.
    const int32_t preload = ((flags & 0x20000u) || settings.Game.PreloadResources) ? 1 : 0;
    // A clean name that would not fit is not asked for: the answer must not
    // depend on "Use Blood".
    const bool clean = (flags & 0x40000u) && !settings.Player.UseBlood && std::strlen(name) + 3 <= size_t(kNameBytes);
    const bool scaled = (flags & 0x80000u) != 0;
    const bool hasPrefix = ResourcePrefix[0] != '\0';

    char internalName[kNameBytes];
    char fileName[kNameBytes];
    uint32_t textureFlags = 0;
    switch (kind) {
    case 1:
    case 2:
    case 3: {
        // The tag goes into the stored name but not the file name, so one picture loaded as kind 1
        // and as kind 2 makes two textures, "S_Fire" and "A_Fire", each with its own flags. The
        // resource prefix, when set, separates them further.
        static constexpr const char* kTags[] = {"S_", "A_", "AA_"};
        const char* tag = kTags[kind - 1];
        if (!(hasPrefix ? FormatName(internalName, "%s%s%s", ResourcePrefix, tag, name)
                        : FormatName(internalName, "%s%s", tag, name)))
            return 0;
        if (kind == 1) {
            if (!(clean ? FormatName(fileName, "g_%s", name) : FormatName(fileName, "%s", name)))
                return 0;
            // Bits 19 and 20 of the request become the two flag bits from 4096 up: 0x80000 gives
            // 4096, 0x100000 gives 8192 and both together give 12288.
            textureFlags = ((flags >> 19) & 3u) * 4096u;
        } else {
            if (!FormatName(fileName, "%s", name))
                return 0;
            textureFlags = (kind == 2 ? 4u : 0x10u) + (scaled ? 4096u : 0u);
        }
        break;
    }
    case 9: {
        if (!(clean ? FormatName(fileName, "g_%s", name) : FormatName(fileName, "%s", name)))
            return 0;
        const char* frames[] = {fileName};
        // The file name serves as both the stored name and the single frame. The flags are 128, or
        // 4224 when scaled, which is 128 + 4096.
        const uint32_t index = FindOrCreateTexture(fileName, frames, 1, 128, 128, scaled ? 4224u : 128u, preload);
        if (handle)
            *handle = index;
        return 1;
    }
    case 7:
        // Accepted without loading anything; the handle stays 0.
        return 1;
    default: {
        // 4, 5, 6, 8: a mesh, clean and unique as asked.
        const bool meshClean = clean || (meshFlags & 2);
        const bool unique = (meshFlags & 1) != 0;
        // For the name "Door" with both mesh flags set, this gives "uniuquemeshg_Door", from which
        // LoadMeshFile cuts the mark and asks for "g_Door". Mesh flag 2 asks for the clean variant
        // whatever the blood setting says.
        const char* format = unique ? (meshClean ? "uniuquemeshg_%s" : "uniuquemesh%s") : (meshClean ? "g_%s" : "%s");
        if (!FormatName(fileName, format, name))
            return 0;
        const uint32_t mesh = FindOrLoadMesh(fileName, option ? 1 : 0, meshFlags);
        if (handle)
            *handle = mesh;
        return 1;
    }
    }

    uint32_t index = 0;
    if (flags & 4u) {
        // Animated: frames "<file>0", "<file>1", ... up to 32, to the first
        // one missing.
        // The frames are counted under the plain name: whether the
        // resource loads and how many frames it has is read by the
        // simulation, so a clean variant answers as the plain one does and
        // only what is drawn changes.
        const char* frames[kMaxAnimationFrames];
        char plainFrame[kNameBytes];
        int32_t count = 0;
        // With "Fire0" to "Fire2" present and "Fire3" missing, the count is 3; a "Fire4" beyond
        // the gap is not looked for. If even frame 0 is missing, the load is refused.
        for (; count < kMaxAnimationFrames; ++count) {
            if (!FormatName(plainFrame, "%s%d", name, count))
                return 0;
            if (!FrameImageExists(plainFrame))
                break;
            if (!FormatName(m_frameNames[count], "%s%d", fileName, count))
                return 0;
            // The list holds pointers, so every frame needs a buffer of its own that lasts until
            // the texture is created. The plain name can share one buffer because it is used up
            // within the step.
            frames[count] = m_frameNames[count];
        }
        if (count == 0)
            return 0;
        index = FindOrCreateTexture(internalName, frames, count, 0, 0, textureFlags, preload);
    } else {
        const char* frames[] = {fileName};
        // A still texture is created without asking whether its image exists, so success here does
        // not prove that there is a picture to draw.
        index = FindOrCreateTexture(internalName, frames, 1, 0, 0, textureFlags, preload);
    }
    if (handle)
        *handle = index;
    return 1;
}

int32_t CPCEngineInterface::CreateTexture(const char* name, int32_t width, int32_t height, uint32_t flags,
                                          uint32_t* index)
{
    const char* frames[] = {name};
    // The name is both the stored name and the only frame. Pass the flags without 0x80: it is
    // added, not or-ed, and a bit already set would carry into the next one.
    const uint32_t texture = FindOrCreateTexture(name, frames, 1, width, height, flags + 0x80u);
    if (index)
        *index = texture;
    return 1;
}

int32_t CPCEngineInterface::UpdateTexture(uint32_t texture, const QvSurface* surface, int32_t flag)
{
    // A handle that leads to no texture gives a negative index and is refused, as is a null
    // surface.
    const int32_t index = GetEngineTextureIndex(texture);
    if (!surface || index < 0)
        return 0;
    return UpdateTextureFromSurface(index, *surface, flag != 0) ? 1 : 0;
}

void CPCEngineInterface::Set2DViewport(const QvRect& rect)
{
    Clip2D.left = rect.left;
    Clip2D.top = rect.top;
    Clip2D.right = rect.right;
    Clip2D.bottom = rect.bottom;
    // The rectangle 2-D primitives copy when they are made.
    ::Set2DViewport(float(rect.left), float(rect.top), float(rect.right), float(rect.bottom));
}

void CPCEngineInterface::SetEnvironmentMapping(int32_t value)
{
    EnvironmentMapping = value;
}

int32_t CPCEngineInterface::IsGammaControlAvailable()
{
    // Bit 1 survives set-up only when the primary surface has a gamma
    // control.
    return (GetEngineDeviceState().Flags & kEngineFlagGamma) ? 1 : 0;
}

void CPCEngineInterface::SetPickFilter(int32_t value)
{
    PickFilter = value;
}

int32_t CPCEngineInterface::IsSphereVisible(const CFixedVector& position, int32_t radius)
{
    if (!(GetEngineView().View.ProjectionScale > 0.0f))
        return 0;
    // IsSphereInView needs this output, but its value is not used here. The radius is in world
    // units of 4096 a tile, so 2048 becomes half a tile, to match the converted centre.
    bool inside = false;
    const Vector3 centre = WorldToViewSpace(GamePositionToEngine(position));
    return IsSphereInView(centre, float(radius) / 4096.0f, inside) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Projection and picks.

int32_t CPCEngineInterface::WorldToScreen(const CFixedVector& position, int32_t* x, int32_t* y)
{
    const EngineView& view = GetEngineView();
    Vector3 point = GamePositionToEngine(position);
    Vector3 relative;
    point.Subtract(relative, view.View.Eye);
    Vector3 v;
    // The orientation turns view directions into world ones, as ScreenToGround uses it; its
    // transpose turns them back, which holds as long as the matrix is a pure rotation.
    view.View.Orientation.TransformTransposed(relative, v);
    // Points behind the eye are projected as if just in front of it.
    if (v.z < 0.1f)
        v.z = 0.1f;
    // With scale 320, a point 8 deep and 2 to the side has factor 40 and lands 80 pixels from the
    // centre. The result is not clipped to the screen, and the method answers 1 for points outside
    // it as well.
    const float factor = view.View.ProjectionScale / v.z;
    if (x)
        *x = SaturateToInt32(v.x * factor + view.CentreX);
    if (y)
        *y = SaturateToInt32(v.y * factor + view.CentreY);
    return 1;
}

int32_t CPCEngineInterface::PickScreenPoint(int32_t x, int32_t y, int32_t option, PickResult& result)
{
    // The return value is 1 in every case, so callers must read Valid and HitKind. The ground tile
    // is found first, then a thing at the point may take its place, but only over a tile hit.
    result = PickResult{};
    result.ScreenX = x;
    result.ScreenY = y;
    result.HitKind = kPickNothing;
    if (!WorldView)
        return 1;
    const int32_t mapWidth = WorldView->GetMapWidth();
    const int32_t mapHeight = WorldView->GetMapHeight();
    // Takes a ground point into the result, clamped to the map.
    const auto take = [&](const GroundPoint& point) {
        // Keeps tile and world position on the map: with a width of 85 the column ends at 84 and
        // the world x at 348159. The sizes are multiplied in 64 bits, and the lower bound of 0
        // keeps the clamp's limits in order on an empty map.
        result.TileX = std::clamp(point.TileX, 0, std::max(mapWidth - 1, 0));
        result.TileY = std::clamp(point.TileY, 0, std::max(mapHeight - 1, 0));
        const int64_t limitX = std::max<int64_t>(int64_t(mapWidth) * 4096 - 1, 0);
        const int64_t limitY = std::max<int64_t>(int64_t(mapHeight) * 4096 - 1, 0);
        result.WorldX = int32_t(std::clamp<int64_t>(SaturateToInt32(point.EngineX * 4096.0f), 0, limitX));
        result.WorldY = int32_t(std::clamp<int64_t>(SaturateToInt32(point.EngineY * 4096.0f), 0, limitY));
    };
    GroundPoint ground;
    if (!ScreenToGround(-2.0f, float(x), float(y), ground))
        return 1;  // the ray meets the ground nowhere ahead: no pick
    take(ground);
    result.Valid = 1;
    if (!WorldView->IsTileOnMap(result.TileX, result.TileY))
        return 1;
    uint8_t flagByte = 0;
    uint16_t ownerWord = 0;
    WorldView->GetTileFlags(result.TileX, result.TileY, flagByte, ownerWord);
    const bool blocked = WorldView->IsTileBlocked(result.TileX, result.TileY);
    // The low 12 bits of the owner word name a player. Bit 0 of the flag byte closes the tile to
    // every player but that one.
    const bool closed = (flagByte & 1) && (ownerWord & 0x0FFF) != WorldView->GetWorldLocalPlayerId();
    if (blocked || closed || !(ownerWord & 0x2000) || option) {
        if (FrontInterface && FrontInterface->GetTileGeometry(result.TileX, result.TileY)) {
            // Bit 0: a tile the player may tag for digging (a wall) or one
            // closed to him; bit 1: the tile is tagged already, so a drag
            // begun there untags.
            const uint32_t geometry = FrontInterface->GetTilePickFlags(result.TileX, result.TileY);
            result.HitKind = kPickMapTile;
            // For a tile that is closed and has bit 1 set in its geometry flags, the tag is 3.
            result.Tag = uint16_t(((closed || (geometry & 1)) ? 1 : 0) | (geometry & 2));
            // The search ends at a blocked or closed tile, so a thing there or behind it is not
            // picked.
            if (blocked || closed)
                return 1;
        }
    } else {
        // Here the ray is cast again to the plane at -1, since the higher plane at -2 gives a
        // nearer point than the one the user sees on lower ground. A hit moves the result to that
        // tile and sets Valid to 0; otherwise the first tile and its Valid of 1 stay.
        GroundPoint lower;
        if (ScreenToGround(-1.0f, float(x), float(y), lower) && WorldView->IsTileOnMap(lower.TileX, lower.TileY) &&
            FrontInterface && FrontInterface->GetTileGeometry(lower.TileX, lower.TileY)) {
            take(lower);
            result.HitKind = kPickMapTile;
            result.Valid = 0;
            result.Tag = 0;
        }
    }
    // The frame's primitives at the point, else the thing nearest to the
    // ground point; a thing over a tile hit names the hit.
    int32_t exact = 0;
    uint16_t thing = uint16_t(PickPrimitives(float(x), float(y), exact));
    if (thing && !WorldView->IsThingAlive(thing))
        thing = 0;
    // While a pick filter is set, a creature found by its drawn shape is dropped and the search by
    // ground point, which knows the filter, decides instead. Exact is cleared because nearness,
    // not the shape, chose the thing.
    if (!thing || (PickFilter && WorldView->IsThingCreature(thing))) {
        thing = WorldView->PickThingNearPoint(result.WorldX, result.WorldY, PickFilter);
        exact = 0;
    }
    if (thing && result.HitKind == kPickMapTile) {
        // A kind of 0 means the thing cannot be picked here, and the tile hit stays. Otherwise the
        // tag changes meaning, from tile bits to the thing's number.
        if (const int32_t kind = WorldView->GetPickedThingKind(thing, exact)) {
            result.HitKind = kind;
            result.Tag = thing;
        }
    }
    return 1;
}

int32_t CPCEngineInterface::PickScreenPoint2D(int32_t x, int32_t y, PickResult& result)
{
    result = PickResult{};
    result.ScreenX = x;
    result.ScreenY = y;
    result.HitKind = kPickNothing;
    int32_t exact = 0;
    // Looks only at shapes drawn in the frame, with no ground point and no search by nearness, so
    // something must have been drawn under the pointer. Anything but an object leaves the result
    // at nothing.
    const uint16_t thing = uint16_t(PickPrimitives(float(x), float(y), exact));
    if (thing && WorldView && WorldView->IsThingObject(thing)) {
        result.HitKind = 4;
        result.Tag = thing;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The frame.

void CPCEngineInterface::SetViewportRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Clipped to the screen (the software buffers' size).
    const int64_t left = std::clamp<int64_t>(x, 0, BufferWidth);
    const int64_t top = std::clamp<int64_t>(y, 0, BufferHeight);
    // A negative size counts as 0, and left as the lower limit keeps the width from going
    // negative. With x -10 and width 100 on a 640-wide buffer, the edges are 0 and 90, so the
    // width is 90: what hangs over is cut off, not moved. The sums use 64 bits so that they cannot
    // overflow.
    const int64_t right = std::clamp<int64_t>(int64_t(x) + std::max(width, 0), left, BufferWidth);
    const int64_t bottom = std::clamp<int64_t>(int64_t(y) + std::max(height, 0), top, BufferHeight);
    ViewportX = int32_t(left);
    ViewportY = int32_t(top);
    ViewportWidth = int32_t(right - left);
    ViewportHeight = int32_t(bottom - top);
}

int32_t CPCEngineInterface::BeginFrame()
{
    // A device lost or refused earlier is tried again, but only while the
    // application is active (an inactive one has no screen to draw to).
    if (DeviceRecreate && IsAppActive())
        DeviceRecreate = InitialiseDevice() ? 0 : 1;
    // A frame already open is refused; its EndFrame must come first.
    if (InFrame)
        return 0;
    if (!IsAppActive()) {
        // Released while inactive: it comes back when the application is
        // active again, not only with a mode change.
        if (DeviceReady)
            ReleaseDevice();
        DeviceRecreate = 1;
    }
    // A mode change costs one frame: the device is rebuilt for the new size and the caller gets 0,
    // so drawing starts with a later call.
    if (ScreenModeChanged()) {
        DeviceRecreate = InitialiseDevice() ? 0 : 1;
        return 0;
    }
    if (!DeviceReady)
        return 0;
    FrameStart();
    InFrame = 1;
    return 1;
}

void CPCEngineInterface::FrameStart()
{
    // Round-to-nearest: every float-to-integer rounding of the frame relies
    // on it. Single precision comes with float arithmetic itself.
    std::fesetround(FE_TONEAREST);
    EngineFrameTiming& timing = GetEngineFrameTiming();
    ++timing.FrameStamp;
    const uint32_t now = platform::MonotonicMilliseconds();
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    // Two frames within one millisecond count as 1 ms, which avoids a division by zero; a gap of
    // more than a second gives a rate of 0.
    uint32_t elapsed = now - timing.LastFrameStart;
    if (elapsed == 0)
        elapsed = 1;
    timing.FramesPerSecond = int32_t(1000u / elapsed);
    timing.LastFrameStart = now;
    AdaptShadowRadius(timing.FramesPerSecond);
    StartFramePrimitives(BufferWidth, BufferHeight);
}

int32_t CPCEngineInterface::RenderFrame(const RenderTime* time)
{
    CVideoSettings& video = GetSettings().Video;
    ShadowLevel = video.ShadowLevel;
    // Runs from 0 to 0.999 and starts again every four seconds: at 6000 ms the quarter count is
    // 1500, the remainder 500 and the phase 0.5.
    AnimationPhase = float((GetTimerMilliseconds() / 4u) % 1000u) * 0.001f;
    SetViewportRect(0, 0, BufferWidth, BufferHeight);
    if (time)
        LastTiming = *time;

    ViewRecord record;
    record.Orientation.SetIdentity(1);
    record.ViewFlags = 4;
    EngineCameraView camera;
    const bool haveCamera = WorldView && WorldView->GetCameraView(camera);
    if (haveCamera) {
        record.ViewportLeft = float(camera.ViewLeft);
        record.ViewportTop = float(camera.ViewTop);
        record.ViewportRight = float(camera.ViewRight);
        record.ViewportBottom = float(camera.ViewBottom);
    }
    int32_t screenWidth = BufferWidth;
    int32_t screenHeight = BufferHeight;
    if (haveCamera && camera.Mode == 7) {
        // The map panel's small top-down view of the point under the
        // pointer. Without the panel's size (or a map) there is nothing to
        // fit, and the frame draws no scene.
        int32_t panelWidth = 0;
        int32_t panelHeight = 0;
        WorldView->GetMapPanelSize(panelWidth, panelHeight);
        const int32_t mapWidth = WorldView->GetMapWidth();
        const int32_t mapHeight = WorldView->GetMapHeight();
        // The panel's edges are given on a 640 by 480 grid and scaled up: a panel 1280 wide has
        // its map area from 82 to 850, which is 768 pixels.
        const int64_t panelLeft = int64_t(41) * panelWidth / 640;
        const int64_t panelTop = int64_t(33) * panelHeight / 480;
        const int64_t panelW = int64_t(425) * panelWidth / 640 - panelLeft;
        const int64_t panelH = int64_t(417) * panelHeight / 480 - panelTop;
        int64_t a = 0;
        int64_t b = 0;
        // The products compare the two proportions without a division. A map of 100 by 50 in an
        // area of 384 by 384 compares 19200 with 38400, so the width decides: a is 384 and b is
        // 192. The unused height is shared equally above and below.
        if (mapWidth > 0 && mapHeight > 0 && panelW > 0 && panelH > 0) {
            // Fit the map keeping its proportion.
            if (panelW * mapHeight <= panelH * mapWidth) {
                a = panelW;
                b = panelW * mapHeight / mapWidth;
            } else {
                b = panelH;
                a = panelH * mapWidth / mapHeight;
            }
        }
        if (a > 0 && b > 0) {
            const float fitLeft = float(panelLeft + (panelW - a) / 2);
            const float fitTop = float(panelTop + (panelH - b) / 2);
            int32_t px = 0;
            int32_t py = 0;
            GetDisplay().GetMousePosition(px, py);
            // Turns the pointer into a map position in tiles: on a map 100 wide drawn 384 pixels
            // wide, 192 pixels from its left edge is column 50. It is not clamped, so a pointer
            // outside the drawn map puts the eye off the map.
            record.Eye.x = (float(px) - fitLeft) * float(mapWidth) / float(a);
            record.Eye.y = (float(py) - fitTop) * float(mapHeight) / float(b);
            record.Eye.z = -8.0f;
            record.ProjectionScale = 240.0f;
            record.ViewRange = 10.0f;
            record.ViewFlags = 4;
            const int32_t left = int32_t(int64_t(466) * screenWidth / 640);
            const int32_t right = int32_t(int64_t(594) * screenWidth / 640);
            const int32_t top = int32_t(int64_t(33) * screenHeight / 480);
            const int32_t bottom = int32_t(int64_t(225) * screenHeight / 480);
            record.ViewportLeft = float(left);
            record.ViewportRight = float(right);
            record.ViewportTop = float(top);
            record.ViewportBottom = float(bottom);
            // The viewport shrinks to the inset as well, so that Present clears and copies only
            // this part of the software buffer.
            SetViewportRect(left, top, right - left, bottom - top);
        } else {
            // An empty viewport makes FrameBody return before it walks any tiles.
            record.ViewportLeft = record.ViewportRight = 0.0f;
            record.ViewportTop = record.ViewportBottom = 0.0f;
        }
    } else if (haveCamera && camera.Mode == 18) {
        const EngineCameraView::PathKey& from = camera.PathFrom;
        const EngineCameraView::PathKey& to = camera.PathTo;
        const float t = camera.PathFraction;
        Vector3 a;
        Vector3 b;
        // The camera moves between two keys: position, orientation, field of view and range are
        // all blended by the same fraction, and both ends get the path's offset first. The eye is
        // then raised by one unit; heights grow towards negative z.
        from.Position.Add(a, camera.PathOffset);
        to.Position.Add(b, camera.PathOffset);
        LerpVector3(record.Eye, a, b, t);
        record.Eye.z -= 1.0f;
        Matrix3::Interpolate(record.Orientation, from.Orientation, to.Orientation, t);
        const float fieldOfView = from.FieldOfView + (to.FieldOfView - from.FieldOfView) * t;
        const float tangent = std::tan(fieldOfView / 2.0f);
        // Half the screen width divided by the tangent of half the angle: with a right angle of
        // view on a 640-wide screen the scale is 320. A tangent of zero or less gives scale 0,
        // which ScreenToGround and IsSphereVisible read as no view.
        record.ProjectionScale = tangent > 0.0f ? float(screenWidth) / (2.0f * tangent) : 0.0f;
        record.ViewRange = (from.Range + (to.Range - from.Range) * t) * 0.002f;
        record.ViewFlags = camera.ViewFlags & 15u;
    } else if (haveCamera) {
        record.Eye = GamePositionToEngine(camera.Target);
        record.Orientation = camera.Orientation;
        // Back off along the view axis by the camera's distance.
        if (screenWidth > 0) {
            // A distance of 40960 backs off 10 tiles on a 640-wide screen and 5 on one 1280 wide.
            // The projection scale below does not depend on the width, so halving the distance at
            // twice the width keeps the same stretch of ground in view.
            const Vector3 back{0.0f, 0.0f, -(float(camera.Distance) / 4096.0f) * 640.0f / float(screenWidth)};
            Vector3 offset;
            record.Orientation.Transform(back, offset);
            record.Eye.Add(record.Eye, offset);
        }
        record.ProjectionScale = float((int64_t(camera.Zoom) * 320) / 4096);
        // The range is at least twice the camera's distance: with distance 40960 and range 61440,
        // 81920 wins and gives 20 tiles. Doubling in 64 bits and limiting the result avoids an
        // overflow.
        record.ViewRange = float(std::max(camera.ViewRange, int32_t(std::min<int64_t>(int64_t(camera.Distance) * 2,
                                                                                  INT32_MAX)))) /
                           4096.0f;
        record.ViewFlags = camera.ViewFlags & 15u;
    }
    // The game manager's fraction runs past a turn while the game is
    // behind; nothing is drawn beyond its turn.
    const float fraction = time ? Clamp01(float(time->RenderFraction) / 256.0f) : 0.0f;
    FrameBody(record, fraction);
    if (haveCamera && camera.Mode == 7)
        DrawMapPanelSprite();
    ++FrameCounter;
    PreviousRenderTime = CurrentRenderTime;
    CurrentRenderTime = GetTimerMilliseconds();
    return 1;
}

void CPCEngineInterface::DrawMapPanelSprite()
{
    // The interface's panel picture framing the inset view, in the 2-D
    // phase of the engine only: the interface's own 2-D flag stays as it is.
    const int32_t texture = WorldView ? WorldView->GetMapPanelTexture() : -1;
    // A negative number means there is no panel picture, or no world to ask for one.
    if (texture < 0)
        return;
    int32_t panelWidth = 0;
    int32_t panelHeight = 0;
    WorldView->GetMapPanelSize(panelWidth, panelHeight);
    const int32_t left = int32_t(int64_t(466) * panelWidth / 640);
    const int32_t top = int32_t(int64_t(33) * panelHeight / 480);
    const int32_t right = int32_t(int64_t(594) * panelWidth / 640);
    const int32_t bottom = int32_t(int64_t(225) * panelHeight / 480);
    ::Begin2D();
    CreateEngine2DSprite(left, top, right - left, bottom - top, 0.5f, texture, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0);
    ::End2D();
}

void CPCEngineInterface::FrameBody(const ViewRecord& record, float fraction)
{
    EngineView& view = GetEngineView();
    view.View = record;
    // Bit 0 of the view flags caps the range at 32 tiles here and further down chooses the tile
    // walk that takes occlusion into account.
    if ((record.ViewFlags & 1u) && view.View.ViewRange > 32.0f)
        view.View.ViewRange = 32.0f;
    view.CentreX = (record.ViewportLeft + record.ViewportRight) / 2.0f;
    view.CentreY = (record.ViewportTop + record.ViewportBottom) / 2.0f;
    view.View.Spare[0] = view.CentreX;
    view.View.Spare[1] = view.CentreY;
    g_CurrentDepthRange = 0;
    ClearPickCircles();
    ResetDynamicShadowCounter();
    SetViewTransform(view.View);
    // The arguments go left, right, top, bottom, unlike Set2DViewport's left, top, right, bottom.
    // The whole screen is set first and narrowed to the viewport once a scene is to be drawn.
    Set2DClipRect(0.0f, float(BufferWidth), 0.0f, float(BufferHeight));
    // A viewport 32 pixels or less on either side draws no scene. The view and its centre are
    // stored by then, so later picks and projections use this frame's camera.
    if (record.ViewportRight - record.ViewportLeft <= 32.0f || record.ViewportBottom - record.ViewportTop <= 32.0f)
        return;
    view.SubTurnFraction = fraction;
    // Masks of all ones or all zeros, so that a flag can be switched with a plain bitwise and
    // instead of a test.
    view.Flag1Mask = (record.ViewFlags & 2u) ? ~0u : 0u;
    view.Flag2Mask = (record.ViewFlags & 4u) ? ~0u : 0u;
    view.EyeTileX = RoundDown(record.Eye.x);
    view.EyeTileY = RoundDown(record.Eye.y);
    // Added to a tile's column, this gives a position in which the eye's own tile lies at 64: an
    // eye at column 10 stores 54, and 54 + 10 is 64. Unsigned arithmetic lets an extreme eye
    // position wrap and not overflow.
    view.EyeTileXFrom64 = int32_t(64u - uint32_t(view.EyeTileX));
    view.EyeTileYFrom64 = int32_t(64u - uint32_t(view.EyeTileY));
    SetViewSidePlanes(view);
    WorldPrimitiveState& primitives = GetWorldPrimitiveState();
    std::copy(AmbientLight, AmbientLight + 3, primitives.AmbientLight);
    primitives.EnvironmentMapping = EnvironmentMapping;
    primitives.MeshReductionLevel = MeshReductionLevel;
    primitives.ShadowLevel = ShadowLevel;
    // The view's footprint on the ground gives the world's depth range and
    // the visible tiles; their records are refreshed, lit and submitted.
    FrameStageProfile* profile = GetFrameStageProfile();
    double mark = profile ? profile->Now() : 0.0;
    // Adds the time since the last mark to one field and moves the mark, so the stages split the
    // frame without gaps. Without a profile nothing is measured.
    const auto stage = [&](double FrameStageProfile::*field) {
        if (!profile)
            return;
        const double now = profile->Now();
        profile->*field += now - mark;
        mark = now;
    };
    ViewFootprint footprint;
    // The tiles' near and far depth get a margin of 1 on both sides. When no footprint can be
    // built, the depth range is left as it was.
    if (BuildViewFootprint(footprint))
        SetDepthRange(0, footprint.NearDepth - 1.0f, footprint.FarDepth + 1.0f, 0.1f, 1.0f, true);
    Set2DClipRect(record.ViewportLeft, record.ViewportRight, record.ViewportTop, record.ViewportBottom);
    const TileMeshInputs inputs = GetTileMeshInputs(*this);
    TileWalkSource source;
    source.Builder = FrontInterface;
    source.World = WorldView;
    source.MapWidth = WorldView ? WorldView->GetMapWidth() : 0;
    source.MapHeight = WorldView ? WorldView->GetMapHeight() : 0;
    source.MeshInputs = &inputs;
    // The source points to the local inputs and to the interfaces, so the empty source at the end
    // must replace it before this method returns.
    SetTileWalkSource(source);
    if (record.ViewFlags & 1u)
        FillVisibleTilesOccluded(footprint);
    else
        FillVisibleTiles(footprint);
    // The order matters: the walk decides which tiles are visible, the refresh rebuilds their
    // records, the lights are gathered for them, and only then are they submitted.
    RefreshVisibleTiles();
    stage(&FrameStageProfile::WalkAndRefresh);
    GatherTileLights();
    stage(&FrameStageProfile::Lights);
    DrawVisibleTiles();
    stage(&FrameStageProfile::Submits);
    // The bridge and the world are asked only during the frame body.
    SetTileWalkSource(TileWalkSource{});
}

int32_t CPCEngineInterface::Begin2D()
{
    // Answers 0 outside a frame or when the 2-D phase is open already. The phase must be closed
    // with End2D, since EndFrame refuses while it is open.
    if (!InFrame || In2D)
        return 0;
    In2D = 1;
    // With the device released during the frame the width is 0, and the earlier clip rectangle is
    // kept.
    if (BufferWidth > 0)
        Clip2D = QvBox{0, 0, BufferWidth, BufferHeight};
    ::Begin2D();
    return 1;
}

int32_t CPCEngineInterface::End2D()
{
    if (!InFrame || !In2D)
        return 0;
    In2D = 0;
    ::End2D();
    return 1;
}

int32_t CPCEngineInterface::EndFrame()
{
    if (In2D || !InFrame)
        return 0;
    // Decided before presenting, while the view still describes the frame being shown. The frame
    // closes even when Present fails; the failure is left for the next BeginFrame.
    const bool fullClear = IsFullClearNeeded();
    if (!Present(fullClear))
        DeviceRecreate = 1;
    InFrame = 0;
    return 1;
}

bool CPCEngineInterface::IsFullClearNeeded()
{
    // Only the software buffers need this decision. For them a clear can be skipped when the new
    // picture covers every pixel, so the tests below look for reasons why it might not.
    if (GetSettings().Video.EngineId == kEngineDirect3D)
        return false;
    EngineCameraView camera;
    const bool haveCamera = WorldView && WorldView->GetCameraView(camera);
    if (haveCamera && (camera.LockCount != 0 || (camera.ViewFlags & 8u)))
        return true;
    if (WorldView && WorldView->IsTextWindowAllowed())
        return true;
    const QvBox viewport = haveCamera ? QvBox{camera.ViewLeft, camera.ViewTop, camera.ViewRight, camera.ViewBottom}
                                      : QvBox{};
    // Remembers the viewport as it compares, so a change asks for one clear. The returns above
    // leave the stored viewport alone, and a change made meanwhile is still found later.
    if (!(viewport == m_lastCameraViewport)) {
        m_lastCameraViewport = viewport;
        return true;
    }
    int32_t mapWidth = 0;
    int32_t mapHeight = 0;
    if (FrontInterface)
        FrontInterface->GetBridgeMapSize(&mapWidth, &mapHeight);
    else if (WorldView) {
        mapWidth = WorldView->GetMapWidth();
        mapHeight = WorldView->GetMapHeight();
    }
    const float w = float(BufferWidth);
    const float h = float(BufferHeight);
    const float corners[4][2] = {{0.0f, 0.0f}, {w, 0.0f}, {0.0f, h}, {w, h}};
    // Starting from the opposite extremes lets the first corner set all four limits.
    int32_t minX = INT32_MAX;
    int32_t minY = INT32_MAX;
    int32_t maxX = INT32_MIN;
    int32_t maxY = INT32_MIN;
    for (const auto& corner : corners) {
        GroundPoint point;
        // A corner above the horizon shows no ground: clear.
        if (!ScreenToGround(0.0f, corner[0], corner[1], point))
            return true;
        minX = std::min(minX, point.TileX);
        minY = std::min(minY, point.TileY);
        maxX = std::max(maxX, point.TileX);
        maxY = std::max(maxY, point.TileY);
    }
    // On a map 85 tiles wide, corners on columns 1 to 84 need no clear, while column 0 or 85 does,
    // since the picture may then show space beyond the map.
    return minX <= 0 || minY <= 0 || int64_t(maxX) > int64_t(mapWidth) - 1 || int64_t(maxY) > int64_t(mapHeight) - 1;
}

// The hardware device draws over the draw surface's own pixels: they go
// to the device when the processor changed them since the last read-back,
// the batches and the queue are drawn, and the frame comes back, so that 2-D
// drawing, screenshots and the display's present see one surface.
bool CPCEngineInterface::PresentOnDevice()
{
    platform::DisplaySurface* back = GetEngineDisplay().GetBackSurface();
    // Counted before this frame touches the surface and handed to BeginDeviceFrame; the count
    // after the read-back is noted below. A difference at the next frame therefore means that
    // other drawing changed the pixels.
    const uint64_t changes = back ? back->ChangeCount() : 0;
    QvSurface surface;
    const bool locked = LockBackBuffer(surface);
    const int32_t bits = int32_t(surface.format.bitsPerPixel);
    // Logged once for each new depth, not at every frame.
    if (locked && !BeginDeviceFrame(surface, changes, back != nullptr) && m_loggedDepth != bits) {
        // Only 16- and 32-bit back buffers take the frame.
        LogMessage("Engine: a %d-bit back buffer cannot show the frame\n", bits);
        m_loggedDepth = bits;
    }
    SetDeviceViewport(0, 0, BufferWidth, BufferHeight);
    // Runs even when the surface could not be locked, so that the frame's batches and primitives
    // are used up and do not pile up into the next frame.
    BuildRenderBatches();
    FlushRenderQueue();
    FreeFramePrimitives();
    if (locked) {
        EndDeviceFrame(surface);
        UnlockBackBuffer();
        if (back)
            NoteDeviceSurfaceChanges(back->ChangeCount());
    }
    FreeStaleTileRecords();
    ++GetEngineFrameTiming().PresentedFrames;
    // The flag is read and cleared here, so one loss is reported once; the false answer makes
    // EndFrame ask for a new device.
    const bool lost = g_EngineDeviceLost != 0;
    g_EngineDeviceLost = 0;
    return !lost;
}

bool CPCEngineInterface::Present(bool fullClear)
{
    LastFullClear = fullClear;
    if (GetEngineDeviceState().SetUp && !IsRenderQueueSoftware())
        return PresentOnDevice();
    const int32_t x0 = ViewportX;
    const int32_t y0 = ViewportY;
    const int32_t width = ViewportWidth;
    const int32_t height = ViewportHeight;
    if (fullClear) {
        // The viewport's rectangle of both buffers; the parity restarts.
        const size_t first = size_t(y0) * size_t(BufferWidth) + size_t(x0);
        // Colour takes 4 bytes a pixel and depth 2, hence the two strides. For an inset at (466,
        // 33) in a 640-wide buffer the first pixel is 33 * 640 + 466 = 21586.
        ClearSoftwareBuffers(width, height, ColourBuffer ? ColourBuffer + first : nullptr, BufferWidth * 4,
                             DepthBuffer ? DepthBuffer + first : nullptr, BufferWidth * 2);
    } else {
        // No pixels are cleared here, so old colours stay wherever nothing is drawn. This relies
        // on IsFullClearNeeded having found that the ground fills the view.
        ToggleSoftwareDepthParity();
    }
    // The frame's batches are drawn, the depth-sorted queue flushed, and
    // the frame's 2-D primitives freed.
    FrameStageProfile* profile = GetFrameStageProfile();
    const double start = profile ? profile->Now() : 0.0;
    if (GetEngineDeviceState().SetUp) {
        BuildRenderBatches();
        FlushRenderQueue();
    }
    FreeFramePrimitives();
    const double drawn = profile ? profile->Now() : 0.0;
    if (profile)
        profile->Batches += drawn - start;

    QvSurface surface;
    if (ColourBuffer && width > 0 && height > 0 && LockBackBuffer(surface)) {
        const int32_t bits = int32_t(surface.format.BytesPerPixel()) * 8;
        if (bits == 16 || bits == 32) {
            const QvPixelFormat& format = surface.format;
            // The surface may be smaller than the engine's buffer, so the copy is limited to what
            // both hold. If the viewport starts beyond the surface, the count is zero or negative
            // and is caught below.
            const int32_t rows = std::min(height, surface.height - y0);
            const int32_t columns = std::min(width, surface.width - x0);
            const uint32_t* source = ColourBuffer + size_t(y0) * size_t(BufferWidth) + size_t(x0);
            uint8_t* target = surface.data + int64_t(y0) * surface.pitch + int64_t(x0) * (bits / 8);
            const bool rgb32 = bits == 32 && format.redMask == 0xFF0000u && format.greenMask == 0xFF00u &&
                               format.blueMask == 0xFFu;
            const bool rgb16 = bits == 16 && format.blueMask == 0x1Fu &&
                               ((format.redMask == 0x7C00u && format.greenMask == 0x3E0u) ||
                                (format.redMask == 0xF800u && format.greenMask == 0x7E0u));
            if (rows <= 0 || columns <= 0) {
                // The viewport lies off the surface: nothing to convert.
            } else if (rgb32) {
                ConvertFrameTo32(source, target, columns, rows, BufferWidth * 4, surface.pitch);
            } else if (rgb16) {
                // 5-5-5 or 5-6-5 by green's bit count, dithered from the
                // first converted row.
                SetSoftware555(format.greenMask == 0x3E0u);
                ConvertFrameTo16(source, target, columns, rows, BufferWidth * 4, surface.pitch);
            } else {
                // Other channel layouts: each channel's top bits, undithered.
                ChannelShift shifts[4];
                SetChannelShifts(format, shifts);
                // Local copies: the stores into the back buffer could
                // otherwise alias the shifts and reload them every pixel.
                const uint32_t rMask = shifts[0].mask, gMask = shifts[1].mask, bMask = shifts[2].mask;
                const uint32_t rRight = shifts[0].rightShift, gRight = shifts[1].rightShift,
                               bRight = shifts[2].rightShift;
                const uint32_t rLeft = shifts[0].leftShift, gLeft = shifts[1].leftShift, bLeft = shifts[2].leftShift;
                const auto convert = [=](uint32_t c) {
                    // Each channel is shifted down, shifted up into place and masked. With shifts
                    // 12 and 4 and mask 0xF0, the green of 0xFF8040 goes from 0xFF8 to 0xFF80 and
                    // the mask leaves 0x80; without it, red's bits would spill into the pixel.
                    return (((c >> rRight) << rLeft) & rMask) | (((c >> gRight) << gLeft) & gMask) |
                           (((c >> bRight) << bLeft) & bMask);
                };
                for (int32_t y = 0; y < rows; ++y) {
                    const uint32_t* from = source + size_t(y) * size_t(BufferWidth);
                    uint8_t* row = target + int64_t(y) * surface.pitch;
                    if (bits == 32) {
                        uint32_t* out = reinterpret_cast<uint32_t*>(row);
                        for (int32_t x = 0; x < columns; ++x)
                            out[x] = convert(from[x]);
                    } else {
                        uint16_t* out = reinterpret_cast<uint16_t*>(row);
                        for (int32_t x = 0; x < columns; ++x)
                            out[x] = uint16_t(convert(from[x]));
                    }
                }
            }
            // A frame that could be shown resets the mark, so an unusable depth coming back later
            // is logged again.
            m_loggedDepth = -1;
        } else if (m_loggedDepth != bits) {
            // Only 16- and 32-bit back buffers take the frame.
            LogMessage("Engine: a %d-bit back buffer cannot show the frame\n", bits);
            m_loggedDepth = bits;
        }
        UnlockBackBuffer();
    }
    FreeStaleTileRecords();
    ++GetEngineFrameTiming().PresentedFrames;
    const bool lost = g_EngineDeviceLost != 0;
    g_EngineDeviceLost = 0;
    return !lost;
}
