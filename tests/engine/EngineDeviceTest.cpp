// Device set-up on a recording display and driver: the path chosen, the
// fall-back to software from every failing step, the capability check, the
// gamma ramp and the engine's life.
#include "engine/EngineDevice.h"

#include <gtest/gtest.h>

#include <cfenv>

#include "engine/EngineHeap.h"
#include "engine/EngineResources.h"
#include "engine/PCEngineInterface.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "tests/engine/RenderRecorder.h"

using namespace rendertest;

namespace {

// A driver whose steps a test can refuse, counting what it made and freed.
class RecordingDriver : public platform::Device3DDriver {
public:
    // Each flag refuses one step of the hardware path. A refused step answers false or null and
    // leaves the counters alone.
    bool FailOpen = false;
    bool FailViewport = false;
    bool FailDevice = false;
    platform::Device3DCaps Caps;
    // Opened and Created rise only when their step succeeds, so comparing them with Closed and
    // Released shows both a leak and a release of something never made.
    int Opened = 0, Closed = 0, Created = 0, Released = 0;
    // Points to the device made last and is null once that device is released, so its log has to
    // be read before ReleaseDevice.
    RecordingDevice* Last = nullptr;

    // Starts from the capabilities a plain RecordingDevice offers, so a test only takes away the
    // one it is about.
    RecordingDriver() { Caps = RecordingDevice().Caps; }
    bool OpenDirect3D() override
    {
        if (FailOpen)
            return false;
        ++Opened;
        return true;
    }
    bool CreateViewport() override { return !FailViewport; }
    platform::Device3D* CreateDevice(int32_t, int32_t) override
    {
        if (FailDevice)
            return nullptr;
        ++Created;
        Last = new RecordingDevice;
        // Changes to the driver's Caps reach the device here, so a test must make them before
        // InitialiseDevice.
        Last->Caps = Caps;
        return Last;
    }
    void ReleaseDevice(platform::Device3D* device) override
    {
        // Counts the call even for a null device, so a needless release shows up as Released above
        // Created.
        ++Released;
        delete device;
        Last = nullptr;
    }
    void CloseDirect3D() override { ++Closed; }
};

class RecordingDisplay : public CEngineDisplay {
public:
    int32_t Width = 320;
    int32_t Height = 200;
    uint32_t Caps2 = platform::kDDCaps2PrimaryGamma;
    RecordingDriver* Driver = nullptr;
    int GammaCalls = 0;
    uint16_t LastRamp[kGammaRampEntries] = {};

    bool GetDrawSurfaceSize(int32_t& width, int32_t& height) override
    {
        width = Width;
        height = Height;
        return true;
    }
    uint32_t GetDriverCaps2() override { return Caps2; }
    void SetGammaRamp(const uint16_t* ramp) override
    {
        ++GammaCalls;
        // Copies the values, so a test can read them whatever later happens to the caller's array.
        std::memcpy(LastRamp, ramp, sizeof LastRamp);
    }
    platform::Device3DDriver* GetDevice3DDriver() override { return Driver; }
};

// Answers the engine's questions about screen, display and hardware from public fields, which a
// test sets before InitialiseDevice.
class DeviceEngine : public CPCEngineInterface {
public:
    RecordingDisplay Display;
    bool Hardware = true;

protected:
    void GetScreenSize(int32_t& width, int32_t& height) override
    {
        width = Display.Width;
        height = Display.Height;
    }
    CEngineDisplay& GetEngineDisplay() override { return Display; }
    bool HasHardware3D() override { return Hardware; }
};

// Brings the engine up around each test and puts the shared settings back. The engine id has to be
// saved because a fall-back to software overwrites it.
struct EngineDeviceFixture : ::testing::Test {
    void SetUp() override
    {
        EngineInit(0.0f, -9.0f, "", 4u * 1024u * 1024u);
        CVideoSettings& video = GetSettings().Video;
        savedEngineId = video.EngineId;
        video.EngineId = kEngineDirect3D;
        video.GammaEnabled = 1;
        // A global that one of the tests sets to 2. It is cleared here and in TearDown, so no test
        // inherits the choice of another.
        g_TextureOperationValue = 0;
        engine.Display.Driver = &driver;
    }
    void TearDown() override
    {
        // The device goes before the engine is shut down. A test that has released it already does
        // no harm, since a second ReleaseDevice does nothing.
        engine.ReleaseDevice();
        EngineShutdown();
        ReleaseEngineResources();
        g_TextureOperationValue = 0;
        GetSettings().Video.EngineId = savedEngineId;
        GetSettings().Video.SavedEngineId = savedEngineId;
    }
    int32_t savedEngineId = 0;
    RecordingDriver driver;
    // Declared after the driver and so destroyed before it, because its display holds a bare
    // pointer to that driver.
    DeviceEngine engine;
};

TEST_F(EngineDeviceFixture, HardwareIsUsedWhenItPassesTheCheck)
{
    ASSERT_EQ(engine.InitialiseDevice(), 1);
    const EngineDeviceState& d = GetEngineDeviceState();
    EXPECT_EQ(d.Flags & kEngineFlagSoftware, 0);
    EXPECT_EQ(d.Flags & kEngineFlagGamma, kEngineFlagGamma);
    EXPECT_EQ(GetSettings().Video.EngineId, kEngineDirect3D);
    ASSERT_NE(driver.Last, nullptr);
    // Nine characters cover the six of the first line, its line break and the start of the next.
    // This fixes the first state set and leaves the rest of the list open.
    EXPECT_EQ(driver.Last->Log.substr(0, 9), "rs 9 2\nrs");  // the queue's initial states
    EXPECT_FALSE(IsRenderQueueSoftware());
    EXPECT_EQ(engine.Display.GammaCalls, 1);
    // The ramp holds three channels of 256 entries. Entry 255 is 255 x 256 = 65280, and 512 + 1 is
    // entry 1 of the third channel, 1 x 256 = 256.
    EXPECT_EQ(engine.Display.LastRamp[255], 65280);  // the identity ramp: i x 256
    EXPECT_EQ(engine.Display.LastRamp[512 + 1], 256);
    EXPECT_EQ(engine.IsGammaControlAvailable(), 1);
    engine.ReleaseDevice();
    EXPECT_EQ(driver.Released, 1);
    EXPECT_EQ(driver.Closed, 1);
    engine.ReleaseDevice();  // twice: nothing more
    EXPECT_EQ(driver.Released, 1);
    EXPECT_EQ(driver.Closed, 1);
}

TEST_F(EngineDeviceFixture, EngineIdFourAlwaysTakesTheSoftwarePath)
{
    GetSettings().Video.EngineId = kEngineSoftware3DMmx;
    ASSERT_EQ(engine.InitialiseDevice(), 1);
    EXPECT_EQ(GetEngineDeviceState().Flags & kEngineFlagSoftware, kEngineFlagSoftware);
    // The display offers a driver that would pass, yet it is never opened: the id alone decides.
    EXPECT_EQ(driver.Opened, 0);
    EXPECT_TRUE(IsRenderQueueSoftware());
    EXPECT_NE(GetEngineDeviceState().ColourBuffer, nullptr);
    // A row of 320 pixels takes 4 bytes a pixel for colour, 1,280 in all, and 2 bytes a pixel for
    // depth, 640 in all.
    EXPECT_EQ(GetEngineDeviceState().ColourPitch, 320 * 4);
    EXPECT_EQ(GetEngineDeviceState().DepthPitch, 320 * 2);
}

TEST_F(EngineDeviceFixture, EveryFailingStepEndsOnTheSoftwarePath)
{
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, so each case receives
        // the driver and engine of its own round.
        void (*breakIt)(RecordingDriver&, DeviceEngine&);
    } const cases[] = {
        {"no hardware at start-up", [](RecordingDriver&, DeviceEngine& e) { e.Hardware = false; }},
        {"no driver", [](RecordingDriver&, DeviceEngine& e) { e.Display.Driver = nullptr; }},
        {"Direct3D", [](RecordingDriver& d, DeviceEngine&) { d.FailOpen = true; }},
        {"viewport", [](RecordingDriver& d, DeviceEngine&) { d.FailViewport = true; }},
        {"device", [](RecordingDriver& d, DeviceEngine&) { d.FailDevice = true; }},
        {"no INVSRCALPHA", [](RecordingDriver& d, DeviceEngine&) { d.Caps.DestBlendCaps &= ~platform::kD3DBlendCapsInvSrcAlpha; }},
        {"no TL vertices", [](RecordingDriver& d, DeviceEngine&) { d.Caps.DeviceCaps = 0; }},
        {"no LESSEQUAL", [](RecordingDriver& d, DeviceEngine&) { d.Caps.ZCmpCaps = 0; }},
        {"no modulate", [](RecordingDriver& d, DeviceEngine&) { d.Caps.TextureBlendCaps = 0; }},
        {"no ONE source", [](RecordingDriver& d, DeviceEngine&) { d.Caps.SrcBlendCaps &= ~platform::kD3DBlendCapsOne; }},
    };
    for (const Case& c : cases) {
        // Each round gets a fresh pair, since the damage done by one case would otherwise carry
        // over. The driver comes first so that it outlives the engine using it.
        RecordingDriver broken;
        DeviceEngine engine2;
        engine2.Display.Driver = &broken;
        c.breakIt(broken, engine2);
        // The fall-back of the previous round stored the software id. Without this line the next
        // round would take the software path from the start and never reach its broken step.
        GetSettings().Video.EngineId = kEngineDirect3D;
        // Falling back still counts as success, so the result is 1. Only the flag, the render
        // queue and the stored id tell which path was taken.
        EXPECT_EQ(engine2.InitialiseDevice(), 1) << c.name;
        EXPECT_EQ(GetEngineDeviceState().Flags & kEngineFlagSoftware, kEngineFlagSoftware) << c.name;
        EXPECT_TRUE(IsRenderQueueSoftware()) << c.name;
        EXPECT_EQ(GetSettings().Video.EngineId, kEngineSoftware3DMmx) << c.name;
        // Whatever the failed attempt made is released again.
        EXPECT_EQ(broken.Created, broken.Released) << c.name;
        // A refused Direct3D leaves Opened at 0, so Closed must be 0 too. When only the device is
        // refused, both must be 1.
        EXPECT_EQ(broken.Opened, broken.Closed) << c.name;
        // The device state is shared by the engines, so this round gives it up before the next one
        // sets it up.
        engine2.ReleaseDevice();
    }
}

TEST_F(EngineDeviceFixture, CapabilityCheckCorrectsTheFlags)
{
    // One device serves all rows. Only its two texture fields change, and the other capabilities
    // stay as the recorder sets them.
    RecordingDevice device;
    struct Case {
        uint16_t flags;
        uint32_t caps2;
        uint32_t textureOps;
        uint32_t textureBlend;
        uint16_t expected;
    } const cases[] = {
        {0x22, 0, 0x0, platform::kD3DTBlendCapsModulateAlpha, 0x00},    // op 2 without 0x17: both cleared; no gamma
        {0x22, platform::kDDCaps2PrimaryGamma, 0x1, platform::kD3DTBlendCapsModulateAlpha, 0x32},
        {0x10, platform::kDDCaps2PrimaryGamma, 0x1, platform::kD3DTBlendCapsModulateAlpha, 0x00},  // op 1 needs 0x16
        {0x10, platform::kDDCaps2PrimaryGamma, 0x4, platform::kD3DTBlendCapsModulateAlpha, 0x10},
        {0x00, 0, 0x0, platform::kD3DTBlendCapsModulate, 0x40},         // alternative blending
        {0x31, 0, 0x0, 0, 0x21},                                        // software: bit 4 cleared
    };
    // The check can set bits as well as clear them: the second row goes in as 0x22 and comes back
    // as 0x32. The last row offers no texture blending at all and is still accepted, because its
    // flags name the software path.
    for (const Case& c : cases) {
        device.Caps.TextureOpCaps = c.textureOps;
        device.Caps.TextureBlendCaps = c.textureBlend;
        // The check rewrites its argument, so it works on a copy and c.flags still names the row
        // in a failure message.
        uint16_t flags = c.flags;
        EXPECT_TRUE(CheckDeviceCapabilities(flags, c.caps2, &device));
        EXPECT_EQ(flags, c.expected) << std::hex << c.flags;
    }
}

TEST_F(EngineDeviceFixture, MissingTextureOperationsAreDroppedOnHardware)
{
    // Operations the device lacks are dropped by the check; the hardware
    // device stays.
    g_TextureOperationValue = 2;
    ASSERT_EQ(engine.InitialiseDevice(), 1);
    EXPECT_EQ(GetEngineDeviceState().Flags & (kEngineFlagTextureOp1 | kEngineFlagTextureOp2), 0);
    EXPECT_EQ(GetEngineDeviceState().Flags & kEngineFlagSoftware, 0);
}

TEST_F(EngineDeviceFixture, GammaStaysInMemoryWithoutSupport)
{
    engine.Display.Caps2 = 0;
    ASSERT_EQ(engine.InitialiseDevice(), 1);
    EXPECT_EQ(GetEngineDeviceState().Flags & kEngineFlagGamma, 0);
    EXPECT_EQ(engine.IsGammaControlAvailable(), 0);
    uint16_t ramp[kGammaRampEntries];
    // Every entry gets a different value. Entry 700 lies in the third channel, so finding 700
    // there shows that the copy goes past the first 256 entries.
    for (int i = 0; i < kGammaRampEntries; ++i)
        ramp[i] = uint16_t(i);
    ApplyGammaRamp(ramp);
    EXPECT_EQ(engine.Display.GammaCalls, 0);
    EXPECT_EQ(GetEngineDeviceState().GammaRamp[700], 700);
}

// Uses no fixture, because the fixture would call EngineInit before the test could choose its own
// rounding mode.
TEST(EngineLifeTest, InitSetsRoundToNearestAndShutdownRestoresIt)
{
    const int saved = std::fegetround();
    // A mode other than the engine's own, so that restoring it can be told apart from leaving
    // round-to-nearest in place.
    std::fesetround(FE_DOWNWARD);
    EngineInit(0.0f, -9.0f, "", 2u * 1024u * 1024u);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_TRUE(IsEngineInitialised());
    EXPECT_EQ(GetEngineDeviceState().GammaRamp[255], 65280);
    EXPECT_EQ(GetFrameBatchEntries().Capacity, 512);
    // If this second call saved the current mode without shutting down first, it would save
    // round-to-nearest, and the FE_DOWNWARD check below would fail.
    EngineInit(0.0f, -9.0f, "", 2u * 1024u * 1024u);  // again: shut down first
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EngineShutdown();
    EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
    EXPECT_FALSE(IsEngineInitialised());
    EXPECT_FALSE(EngineHeapIsInitialised());
    EngineShutdown();  // not initialised: nothing
    std::fesetround(saved);
}

} // namespace
