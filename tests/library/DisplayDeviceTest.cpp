/*
 * Checks which 3-D devices the display table keeps and which displays count as usable. A test
 * describes a card in a DisplayDriverReport and adds it, or sets a source callback that supplies
 * the 3-D devices. Table and callback are shared by the whole program, so the fixture empties the
 * table around each test and removes the callback afterwards. The last test follows the choice
 * into CDisplay, where it settles the engine and the z-buffer depth.
 */
#include "library/DisplayDevice.h"

#include <gtest/gtest.h>

#include <vector>

#include "SettingsTestSupport.h"
#include "library/Display.h"
#include "library/Settings.h"
#include "platform/Display.h"

namespace {

// A zero hardwareFlags files the capabilities under software with flag 1 in its place; any other
// value files them under hardware unchanged. Report("Card", 0, 1, 2, 16) is therefore a software
// device that lacks nothing else.
Device3DReport Report(const char* description, uint32_t hardwareFlags, uint32_t textureCaps, uint32_t filterCaps,
                      uint32_t zDepths)
{
    Device3DReport report;
    report.description = description;
    report.name = "device";
    Device3DCaps caps{hardwareFlags ? hardwareFlags : 1u, textureCaps, filterCaps, zDepths};
    if (hardwareFlags)
        report.hardware = caps;
    else
        report.software = caps;
    return report;
}

class DisplayDeviceTest : public SettingsTestBase {
protected:
    void SetUp() override
    {
        SettingsTestBase::SetUp();
        ResetDisplayDeviceTable();
    }
    void TearDown() override
    {
        // Removed before the table is emptied, so a later filling cannot call this test's lambda.
        SetDevice3DSource(nullptr);
        ResetDisplayDeviceTable();
        SettingsTestBase::TearDown();
    }
};

TEST_F(DisplayDeviceTest, VoodooFlag)
{
    EXPECT_EQ(IsVoodooCard(0x121A, 1), 1);
    EXPECT_EQ(IsVoodooCard(0x121A, 2), 1);
    // Vendor and device must both match: device 3 fails with the right vendor, and device 2 fails
    // with another.
    EXPECT_EQ(IsVoodooCard(0x121A, 3), 0);
    EXPECT_EQ(IsVoodooCard(0x10DE, 2), 0);
    DisplayDriverReport card;
    card.hasGuid = 1;
    card.vendorId = 0x121A;
    card.deviceId = 2;
    AddDisplayDevice(card);
    EXPECT_EQ(GetDisplayDevice(0)->voodoo, 1);
}

TEST_F(DisplayDeviceTest, SoftwareEmulationsAreSkippedAndUsabilityNeedsEveryCapability)
{
    DisplayDriverReport card;
    card.name = std::string(40, 'n'); // cut to 30 characters
    card.devices3D = {Report("Ramp Emulation", 0, 1, 2, 16), Report("RGB Emulation", 0, 1, 2, 16),
                      Report("Direct3D HAL", 5, 1, 2, 16)};
    AddDisplayDevice(card);
    const DisplayDeviceRecord* device = GetDisplayDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(std::string(device->name).size(), 30u);
    // The two emulations are dropped when the card is added, so the HAL moves up to index 0.
    ASSERT_EQ(device->devices3D.size(), 1u);
    EXPECT_STREQ(device->devices3D[0].description, "Direct3D HAL");
    EXPECT_EQ(device->devices3D[0].hardware, 1);
    EXPECT_TRUE(IsDisplayDeviceUsable(0));

    // Each of the first four rows zeroes one value of a usable card, so a failure has a single
    // cause. The last has 3 where the card above had 2 for the filter: an extra bit does no harm.
    struct Case {
        uint32_t hardware, texture, filter, z;
        bool usable;
    } cases[] = {{0, 1, 2, 16, false}, {5, 0, 2, 16, false}, {5, 1, 0, 16, false}, {5, 1, 2, 0, false},
                 {5, 1, 3, 16, true}};
    for (const Case& c : cases) {
        // Without this the new card would not be at index 0, and an earlier usable one could be
        // found in its place.
        ResetDisplayDeviceTable();
        DisplayDriverReport one;
        one.devices3D = {Report("Card", c.hardware, c.texture, c.filter, c.z)};
        AddDisplayDevice(one);
        EXPECT_EQ(IsDisplayDeviceUsable(0), c.usable) << c.hardware << c.texture << c.filter << c.z;
        EXPECT_EQ(FindUsable3DDevice(), c.usable ? 0 : -1);
    }
    EXPECT_FALSE(IsDisplayDeviceUsable(5));
}

TEST_F(DisplayDeviceTest, StandInDeviceAndAThreeDSource)
{
    // Only the primary display without 3-D hardware.
    EXPECT_EQ(FindUsable3DDevice(), -1);
    ResetDisplayDeviceTable();
    SetDevice3DSource([](const DisplayDriverReport&) {
        return std::vector<Device3DReport>{Report("Stand-in HAL", 5, 1, 2, 16)};
    });
    EXPECT_EQ(FindUsable3DDevice(), 0);
    // The video defaults then take Direct3D.
    CVideoSettings video;
    video.SetDefaults();
    EXPECT_EQ(video.EngineId, kEngineDirect3D);
}

TEST_F(DisplayDeviceTest, DisplayChoosesTheUsableDeviceAndListsItsThreeDDevices)
{
    platform::SetDesktopDisplayModeOverride(1280, 1024, 16);
    SetDevice3DSource([](const DisplayDriverReport&) {
        return std::vector<Device3DReport>{Report("Stand-in HAL", 5, 1, 2, 16)};
    });
    CVideoSettings& video = GetSettings().Video;
    const int32_t savedVerified = video.GuidIndexVerifiedWorking;
    video.GuidIndexVerifiedWorking = 0;
    video.ScreenWidth = 640;
    video.ScreenHeight = 480;
    video.ScreenDepth = 16;
    video.ScreenWindowed = 0;
    video.ZBufferDepth = 24;
    // Static so that the lambda can reach it without a capture; it outlives the test and is
    // therefore cleared first.
    static std::vector<int32_t> tries;
    tries.clear();
    SetZBufferAttacher([](int32_t, int32_t, int32_t bits) {
        tries.push_back(bits);
        // Accepting 24 alone forces the other depths to be tried and refused before it.
        return bits == 24 ? 1 : 0;
    });
    CDisplay& display = GetDisplay();
    ASSERT_EQ(display.Open(), 1);
    EXPECT_EQ(video.EngineId, kEngineDirect3D);
    EXPECT_EQ(display.GetD3DDeviceCount(), 1);
    QvD3DDeviceInfo info;
    EXPECT_EQ(display.GetD3DDeviceInfo(0, info), 1);
    EXPECT_STREQ(info.description, "Stand-in HAL");
    EXPECT_EQ(display.GetD3DDeviceInfo(1, info), 0);
    // 24 bits asks for no z-buffer at all.
    EXPECT_FALSE(display.HasZBuffer());
    EXPECT_TRUE(tries.empty());
    // 16 tries 16, then 32, then 24.
    video.ZBufferDepth = 16;
    // The z-buffer setting is read again with each mode set, so the change to 16 takes effect
    // without reopening the display.
    ASSERT_EQ(display.SetScreenMode({640, 480, 16, 0, 0, 1}), 1);
    EXPECT_EQ(tries, (std::vector<int32_t>{16, 32, 24}));
    EXPECT_EQ(display.ZBufferBits(), 24);

    display.Close();
    SetZBufferAttacher(nullptr);
    video.GuidIndexVerifiedWorking = savedVerified;
    platform::SetDesktopDisplayModeOverride(0, 0, 0);
}

} // namespace
