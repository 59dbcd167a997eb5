#include "library/VideoSettings.h"

#include <gtest/gtest.h>

#include <vector>

#include "SettingsTestSupport.h"
#include "library/DisplayDevice.h"

namespace {

const char kVideo[] = "Configuration\\Video";
constexpr uint64_t kMB = 1048576;

// One device listing the given screen modes (by index 0..6) at 16 bits.
DisplayDeviceRecord DeviceWithModes(std::vector<int32_t> modes, uint64_t videoMemory)
{
    DisplayDeviceRecord device;
    for (int32_t mode : modes) {
        const ScreenModeSize& size = GetScreenModeSize(mode);
        device.modes.push_back({size.width, size.height, 16, 0});
    }
    device.videoMemory = videoMemory;
    return device;
}

class VideoSettingsTest : public SettingsTestBase {
protected:
    void TearDown() override
    {
        ResetDisplayDeviceTable();
        SettingsTestBase::TearDown();
    }
    // Loads a fresh group from the registry as a run would.
    void LoadFresh(CVideoSettings& video) { video.Load(); }
};

TEST_F(VideoSettingsTest, FindAvailableScreenModeEdgeCases)
{
    CVideoSettings video;
    // 2 MB of video memory: 640x480 and above are out, and a request for
    // mode 3 falls back to the lowest listed mode, even with mode 1 listed.
    SetDisplayDeviceTable({DeviceWithModes({0, 1, 2, 3, 4}, 2 * kMB)});
    EXPECT_EQ(video.FindAvailableScreenMode(3), 0);
    EXPECT_EQ(video.FindAvailableScreenMode(1), 1);
    SetDisplayDeviceTable({DeviceWithModes({1, 2, 3}, 2 * kMB)});
    EXPECT_EQ(video.FindAvailableScreenMode(3), 1);

    // Unknown memory: the highest available mode is dropped.
    SetDisplayDeviceTable({DeviceWithModes({0, 1, 2, 3, 4}, 0)});
    EXPECT_EQ(video.FindAvailableScreenMode(4), 0);
    EXPECT_EQ(video.FindAvailableScreenMode(3), 3);

    // Nothing listed at all.
    SetDisplayDeviceTable({DeviceWithModes({}, 64 * kMB)});
    EXPECT_EQ(video.FindAvailableScreenMode(0), 2);

    // Modes 5 and 6 need their switches and more than 10 and 14 MB.
    SetDisplayDeviceTable({DeviceWithModes({0, 1, 2, 3, 4, 5, 6}, 64 * kMB)});
    // (nothing at or above the request: the lowest mode, not the nearest)
    EXPECT_EQ(video.FindAvailableScreenMode(5), 0);
    video.Res1280x1024Enabled = 1;
    EXPECT_EQ(video.FindAvailableScreenMode(5), 5);
    EXPECT_EQ(video.FindAvailableScreenMode(6), 0);
    video.Res1600x1200Enabled = 1;
    EXPECT_EQ(video.FindAvailableScreenMode(6), 6);
    SetDisplayDeviceTable({DeviceWithModes({0, 1, 2, 3, 4, 5, 6}, 14 * kMB)});
    EXPECT_EQ(video.FindAvailableScreenMode(6), 0);
    EXPECT_EQ(video.FindAvailableScreenMode(5), 5);

    // A mode listed at another depth does not count.
    video.ScreenDepth = 32;
    EXPECT_EQ(video.FindAvailableScreenMode(0), 2);
}

TEST_F(VideoSettingsTest, StandInDeviceKeepsTheHighestMode)
{
    // The stand-in's one device lists every mode up to the desktop's size
    // (1280x1024 headless) and reports enough memory for all of them.
    ResetDisplayDeviceTable();
    EXPECT_EQ(FindUsable3DDevice(), -1);
    ASSERT_EQ(GetDisplayDeviceCount(), 1);
    EXPECT_EQ(GetDisplayDevice(0)->hasGuid, 0);
    EXPECT_TRUE(IsModeAvailable(0, 400, 300, 16));
    EXPECT_FALSE(IsModeAvailable(0, 401, 300, 16));
    EXPECT_GT(GetDisplayDevice(0)->videoMemory, 14 * kMB);
    CVideoSettings video;
    video.Res1280x1024Enabled = 1;
    EXPECT_EQ(video.FindAvailableScreenMode(5), 5);
    EXPECT_EQ(video.FindAvailableScreenMode(6), 0); // 1600x1200 is not listed
}

TEST_F(VideoSettingsTest, DefaultsBySpeedAndDevice)
{
    struct Case {
        float mhz;
        bool device;
        VideoSpeedDefaults expected;
    } cases[] = {
        {100.0f, false, {1, 1, 10, 0, 0, 0, -8, 0, 0, 2, 400, 300, 0}},
        {209.9f, true, {1, 1, 10, 0, 0, 0, -8, 0, 1, 1, 512, 384, 0}},
        {210.0f, false, {0, 1, 10, 1, 0, 0, -4, 0, 0, 1, 512, 384, 5}},
        {240.0f, false, {0, 1, 10, 2, 1, 1, 0, 1, 0, 0, 640, 480, 10}},
        {339.9f, true, {0, 1, 10, 2, 1, 1, 0, 1, 0, 0, 640, 480, 10}},
        {340.0f, false, {0, 0, 12, 3, 1, 1, 0, 1, 0, 0, 800, 600, 10}},
    };
    for (const Case& c : cases) {
        const VideoSpeedDefaults got = VideoDefaultsForSpeed(c.mhz, c.device);
        const int32_t* a = &got.CheapLighting;
        const int32_t* b = &c.expected.CheapLighting;
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(a[i], b[i]) << c.mhz << " field " << i;
    }
}

TEST_F(VideoSettingsTest, SetDefaultsWritesTheGroup)
{
    m_speed = 300.0f;
    m_memory = 16 * kMB;
    ResetDisplayDeviceTable();
    CVideoSettings video;
    video.SetDefaults();
    EXPECT_EQ(video.DefaultsApplied, 1);
    EXPECT_EQ(video.EngineId, kEngineSoftware3DMmx); // no hardware 3-D device
    EXPECT_EQ(video.SavedEngineId, kEngineSoftware3DMmx);
    EXPECT_EQ(StoredDword(kVideo, "Engine Id"), 4);
    EXPECT_EQ(video.ScreenWidth, 640);
    EXPECT_EQ(StoredDword(kVideo, "Screen Height"), 480);
    EXPECT_EQ(StoredDword(kVideo, "Screen Hardware3D"), 1);
    EXPECT_EQ(StoredDword(kVideo, "Shadow Level"), 2);
    EXPECT_EQ(StoredDword(kVideo, "Machine Spec Level"), 10);
    EXPECT_EQ(StoredDword(kVideo, "High Res Textures"), 0);
    EXPECT_EQ(StoredDword(kVideo, "GUID Index Is Default"), 1);
    EXPECT_EQ(StoredDword(kVideo, "Res 1280*1024 Enable"), 0);
    EXPECT_EQ(StoredDword(kVideo, "Res 1024*768 Enabled"), 0);
    EXPECT_EQ(StoredDword(kVideo, "Version Number"), kMissing); // the key was new: written at exit
    EXPECT_EQ(GetEngineTextureReduction(), 0);
}

TEST_F(VideoSettingsTest, LoadRules)
{
    {
        CVideoSettings first;
        first.SetDefaults();
    } // the destructor writes the group version
    ASSERT_EQ(StoredDword(kVideo, "Version Number"), 4);
    StoreDword(kVideo, "Screen Windowed", 2);
    StoreDword(kVideo, "Shadow Level", 1);
    DeleteValue(kVideo, "Gamma Level");
    {
        CVideoSettings video;
        LoadFresh(video);
        EXPECT_EQ(video.DefaultsApplied, 0);
        EXPECT_EQ(video.ScreenWindowed, 0);
        EXPECT_EQ(video.ShadowLevel, 1);
        EXPECT_EQ(video.GammaLevel, 4096);
        EXPECT_EQ(StoredDword(kVideo, "Gamma Level"), 4096);
        // The missing mode type is chosen from the stand-in's device.
        EXPECT_EQ(video.ScreenModeType, 0);
        EXPECT_EQ(StoredDword(kVideo, "Screen Mode Type"), 0);
    }
    // Deleting the height alone makes the next load write 640x480x16.
    StoreDword(kVideo, "Screen Width", 1024);
    StoreDword(kVideo, "Screen Depth", 32);
    DeleteValue(kVideo, "Screen Height");
    {
        CVideoSettings video;
        LoadFresh(video);
        EXPECT_EQ(video.ScreenWidth, 640);
        EXPECT_EQ(StoredDword(kVideo, "Screen Width"), 640);
        EXPECT_EQ(StoredDword(kVideo, "Screen Height"), 480);
        EXPECT_EQ(StoredDword(kVideo, "Screen Depth"), 16);
    }
    // The torture marker forces 0 at every load.
    MakeMarker("Data/TFile.tld");
    {
        CVideoSettings video;
        LoadFresh(video);
        EXPECT_EQ(video.TortureDetails, 0);
        EXPECT_EQ(StoredDword(kVideo, "Torture Details"), 0);
    }
    // Another group version gives the defaults.
    StoreDword(kVideo, "Version Number", 3);
    {
        CVideoSettings video;
        LoadFresh(video);
        EXPECT_EQ(video.DefaultsApplied, 1);
    }
}

TEST_F(VideoSettingsTest, GuidIndexWhenDefault)
{
    {
        CVideoSettings first;
        first.SetDefaults();
    }
    StoreDword(kVideo, "GUID Index Verified Working", 1);
    {
        CVideoSettings video;
        LoadFresh(video);
        EXPECT_EQ(video.GuidIndexVerifiedWorking, 0); // "Is Default" is 1
        EXPECT_EQ(StoredDword(kVideo, "GUID Index Verified Working"), 0);
    }
    StoreDword(kVideo, "GUID Index Is Default", 0);
    StoreDword(kVideo, "GUID Index Verified Working", 1);
    CVideoSettings video;
    LoadFresh(video);
    EXPECT_EQ(video.GuidIndexVerifiedWorking, 1);
}

TEST_F(VideoSettingsTest, PresetsAndSetters)
{
    CVideoSettings video;
    video.SetDefaults();
    video.SetShadowLevel(1);
    video.SetSineWaveWater(1);
    video.ApplyMachineSpecPreset(11);
    EXPECT_EQ(video.ShadowLevel, 1);
    video.ApplyMachineSpecPreset(2);
    EXPECT_EQ(video.ShadowLevel, 3);
    EXPECT_EQ(video.SineWaveWater, 0);
    EXPECT_EQ(StoredDword(kVideo, "EnvironmentMapping"), 1);
    video.ApplyMachineSpecPreset(0);
    EXPECT_EQ(StoredDword(kVideo, "View Distance"), 10);
    EXPECT_EQ(StoredDword(kVideo, "HighWalls"), 0);
    EXPECT_EQ(video.MachineSpecLevel, 10); // presets leave the level alone

    video.SetTextureReductionLevel(2);
    EXPECT_EQ(GetEngineTextureReduction(), 2);
    video.SetPMeshReductionLevel(-4);
    EXPECT_EQ(GetEngineTextureReduction(), 2);
    video.SetTextureReductionLevel(0);

    const QvGuid guid{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    video.SetD3DDeviceGuid(&guid);
    QvRegistryKey key;
    ASSERT_TRUE(OpenUserKey(kVideo, key));
    QvGuid stored;
    ASSERT_EQ(key.ReadGuid("D3D Device Guid", &stored), 0);
    EXPECT_EQ(stored, guid);
    video.SetD3DDeviceGuid(nullptr);
    EXPECT_EQ(video.D3DDeviceGuid, QvGuid{});

    SetDisplayDeviceTable({DeviceWithModes({0, 1, 2}, 64 * kMB)});
    EXPECT_EQ(video.SetScreenModeType(4), 0); // none at or above 4: the lowest below
    EXPECT_EQ(StoredDword(kVideo, "Screen Mode Type"), video.ScreenModeType);
}

TEST(ScreenModeTable, TextIds)
{
    EXPECT_EQ(ScreenModeToTextId(0), 1451);
    EXPECT_EQ(ScreenModeToTextId(4), 1550);
    EXPECT_EQ(ScreenModeToTextId(6), 1456);
    EXPECT_EQ(ScreenModeToTextId(7), 0);
    EXPECT_EQ(ScreenModeToTextId(-1), 0);
    EXPECT_EQ(TextIdToScreenMode(1454), 3);
    EXPECT_EQ(TextIdToScreenMode(9999), 3);
    EXPECT_EQ(TextIdToScreenMode(1550), 4);
}

} // namespace
