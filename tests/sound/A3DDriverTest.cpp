// The 3-D driver through a double of the 3-D audio interface: pending
// settings applied in their order when a channel plays, positions flattened
// to (x, 0, z), the listener, the room rebuilt when its size changes, and
// the device's choice of driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fixtures/SampleDataWriter.h"
#include "fixtures/TempDir.h"
#include "platform/Audio3D.h"
#include "platform/Clock.h"
#include "sound/A3DDriver.h"
#include "sound/QMixerDriver.h"
#include "sound/SoundDevice.h"
#include "sound/VoiceDescriptor.h"

namespace {

// Collects the calls the fakes receive as text lines. The root and its sources share one Log
// through shared_ptr, so lines stay readable after a source is gone, and the lock lets one thread
// record while another takes.
struct Log {
    std::mutex lock;
    std::vector<std::string> lines;
    // Every argument reaches snprintf as a double, so formats must use %g; %d or %u would be
    // undefined behaviour. Arguments beyond those the format uses are ignored, which is how one
    // signature serves "clear" and "position %g %g %g".
    void Add(const char* format, double a = 0, double b = 0, double c = 0)
    {
        char text[128];
        std::snprintf(text, sizeof text, format, a, b, c);
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(text);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::string> out;
        // The swap empties the log as it is read, so each expectation sees just the calls made
        // since the previous Take.
        out.swap(lines);
        return out;
    }
};

// A source whose calls succeed without making sound. AllocateWaveData, SetNotifications, Lock,
// Unlock and Stop leave no line, so the expected lists below say nothing about them.
struct FakeSource : platform::Audio3DSource {
    std::shared_ptr<Log> log;
    std::vector<uint8_t> data;
    explicit FakeSource(std::shared_ptr<Log> l) : log(std::move(l)) {}
    int32_t SetWaveFormat(uint16_t channels, uint32_t rate, uint16_t bits) override
    {
        log->Add("format %g %g %g", channels, rate, bits);
        return 0;
    }
    int32_t AllocateWaveData(uint32_t bytes) override
    {
        data.assign(bytes, 0);
        return 0;
    }
    int32_t SetNotifications(uint32_t, platform::Event*, uint32_t, platform::Event*) override { return 0; }
    uint8_t* Lock(uint32_t offset, uint32_t bytes) override
    {
        // A range that ends exactly at the allocated size is granted, so the whole buffer can be
        // locked at once. Before AllocateWaveData the buffer is empty, and Lock(0, 1) gives null.
        return offset + bytes <= data.size() ? data.data() + offset : nullptr;
    }
    void Unlock() override {}
    int32_t Play(bool looping) override
    {
        // The bool converts to 1 or 0, so a looping start is logged as "play 1".
        log->Add("play %g", looping);
        return 0;
    }
    int32_t Stop() override { return 0; }
    int32_t SetPosition(float x, float y, float z) override
    {
        log->Add("position %g %g %g", x, y, z);
        return 0;
    }
    int32_t SetMinMaxDistance(float minimum, float maximum) override
    {
        log->Add("distance %g %g", minimum, maximum);
        return 0;
    }
    int32_t SetDistanceScale(float scale) override
    {
        log->Add("scale %g", scale);
        return 0;
    }
    int32_t SetGain(float gain) override
    {
        log->Add("gain %g", gain);
        return 0;
    }
    int32_t SetPitch(float ratio) override
    {
        log->Add("pitch %g", ratio);
        return 0;
    }
    int32_t SetSourceParameter(int32_t value) override
    {
        log->Add("parameter %g", value);
        return 0;
    }
};

struct FakeRoot : platform::Audio3DRoot {
    std::shared_ptr<Log> log;
    // Nothing in these tests turns this off, so the driver is told each time that geometry is
    // available.
    bool geometry = true;
    explicit FakeRoot(std::shared_ptr<Log> l) : log(std::move(l)) {}
    platform::Audio3DSource* CreateSource(uint32_t type) override
    {
        log->Add("source %g", type);
        // The source gets the root's own log, which puts root and source calls in one sequence;
        // the tests can then check a "source" line against the "format" and "play" lines after it.
        return new FakeSource(log);
    }
    int32_t SetListenerPosition(float x, float y, float z) override
    {
        log->Add("listener %g %g %g", x, y, z);
        return 0;
    }
    int32_t SetListenerOrientation(const float front[3], const float up[3]) override
    {
        // One orientation call makes two lines, front before up, so expected lists need both.
        log->Add("front %g %g %g", front[0], front[1], front[2]);
        log->Add("up %g %g %g", up[0], up[1], up[2]);
        return 0;
    }
    bool HasGeometry() override { return geometry; }
    void ClearGeometry() override { log->Add("clear"); }
    // The twelve floats are four corners of three coordinates; v[1] and v[7] are the heights of
    // the first and third corners. Equal heights mean a flat surface, different ones an upright
    // one.
    void AddQuad(uint32_t tag, const float v[12]) override { log->Add("quad %g at height %g and %g", tag, v[1], v[7]); }
    void Flush() override { log->Add("flush"); }
};

// Puts the fake library in place for one scope. The destructor clears the factory again, so a
// later test doesn't inherit a 3-D library it didn't ask for.
struct Installed {
    std::shared_ptr<Log> log = std::make_shared<Log>();
    Installed()
    {
        // The local copy lets the lambda hold its own reference to the log instead of a pointer to
        // this object.
        auto shared = log;
        platform::SetAudio3DFactory([shared] { return std::make_unique<FakeRoot>(shared); });
    }
    ~Installed() { platform::SetAudio3DFactory(nullptr); }
};

fixtures::SampleDataEntry Mono16(size_t n, uint16_t rate)
{
    fixtures::SampleDataEntry e;
    // Each frame is two bytes, low byte first, so n frames give 2n bytes: 40000 frames make a
    // dataLength of 80000.
    for (size_t i = 0; i < n; ++i) {
        e.data.push_back(uint8_t(i));
        e.data.push_back(uint8_t(i >> 3));
    }
    e.dataLength = uint32_t(e.data.size());
    e.sampleRate = rate;
    e.bitsPerSample = 16;
    return e;
}

TEST(A3DDriverTest, TheDeviceFallsBackToTheMixerWhenThe3DLibraryIsAbsent)
{
    // The explicit null makes this test independent of whatever ran before it; creating a root
    // must then give null.
    platform::SetAudio3DFactory(nullptr);
    EXPECT_EQ(platform::CreateAudio3DRoot(), nullptr);
    SoundDevice* device = new SoundDevice;
    SoundOpenDescriptor open;
    open.channelCount = 4;
    open.options = 0x1000;
    int32_t result = -1;
    device->Open(&result, &open);
    ASSERT_EQ(result, 0);
    EXPECT_NE(dynamic_cast<QvQMixerDriver*>(device->Driver()), nullptr);
    // The mixer keeps no environment of its own.
    EXPECT_EQ(*device->Query(&result, &open), -1);
    device->Release();

    // The fake has to be in place before the second device is made and opened. The descriptor is
    // the same one as before, so the change of driver can come from the factory alone.
    Installed fake;
    device = new SoundDevice;
    device->Open(&result, &open);
    ASSERT_EQ(result, 0);
    EXPECT_NE(dynamic_cast<QvA3DDriver*>(device->Driver()), nullptr);
    EXPECT_EQ(*device->Query(&result, &open), 0);
    device->Release();
}

TEST(A3DDriverTest, PendingSettingsAreAppliedInTheirOrderWhenTheChannelPlays)
{
    Installed fake;
    fixtures::TempDir dir;
    const std::vector<uint8_t> bytes = fixtures::WriteSampleData({Mono16(40000, 22050)});
    fixtures::WriteFileBytes(dir.File("b.sdt"), bytes.data(), bytes.size());
    platform::ManualClock clock(1000000);
    SoundDevice* device = new SoundDevice;
    SoundOpenDescriptor open;
    open.channelCount = 3;
    int32_t result = -1;
    device->Open(&result, &open);
    ASSERT_EQ(result, 0);
    const uint32_t source = device->CreateSource(kBankMapped, dir.File("b.sdt").c_str());
    VoiceDescriptor v;
    v.sampleNumber = 1;
    v.sourceHandle = source;
    v.flags = kVoiceSampleNumber | kVoiceSourceHandle;
    v.mode = 0x1; // a 3-D source
    // The first voice on a fresh device is taken to be on channel 0, the channel the driver calls
    // below address. The id is kept because Activate works on the voice, not on the channel.
    const uint32_t id = device->StartVoice(0, &v);
    ASSERT_NE(id, 0u);
    // This cast is unchecked and relies on the fake installed above; without it the device would
    // hold the mixer driver.
    auto* driver = static_cast<QvA3DDriver*>(device->Driver());
    // Set in another order while the channel is idle: each is kept, -1.
    EXPECT_EQ(*driver->SetChannelSourceParameter(&result, 0, 5), -1);
    EXPECT_EQ(*driver->SetChannelVolume(&result, 0, 127), -1);
    EXPECT_EQ(*driver->SetChannelPitch(&result, 22050, 0, 96), -1);
    const float position[3] = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(*driver->SetChannelPosition(&result, 0, position, 1, 0, 0), -1);
    // One record turns into two calls on the source: "distance 2 30" from the first two values and
    // "scale 0.5" from the third.
    const QvDistanceRecord distance{2.0f, 30.0f, 0.5f};
    EXPECT_EQ(*driver->SetChannelDistance(&result, 0, &distance), -1);
    EXPECT_EQ(driver->IsChannelActive(0), 0);
    // Drops the lines from opening and starting. As "source 7" still appears in the next list, the
    // source is created on activation, not by StartVoice.
    fake.log->Take();
    ASSERT_EQ(*device->Activate(&result, id), 0);
    // The settings were made as parameter, volume, pitch, position, distance and must come out the
    // other way round, so forwarding them in call order would fail. The height 2 has become 0,
    // volume 127 is gain 1, and play comes last so the sound starts with its settings in force.
    EXPECT_EQ(fake.log->Take(), (std::vector<std::string>{"source 7", "format 1 22050 16", "distance 2 30", "scale 0.5",
                                                          "position 1 0 3", "pitch 2", "gain 1", "parameter 5",
                                                          "play 1"}));
    EXPECT_EQ(driver->IsChannelActive(0), 1);
    // Playing: applied at once, still flattened.
    const float moved[3] = {-4.0f, 9.0f, 8.0f};
    EXPECT_EQ(*driver->SetChannelPosition(&result, 0, moved, 0, 0, 0), 0);
    const float front[3] = {0.5f, 0.7f, 0.1f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    // Flattening differs by call: the listener's position keeps its height of 9 and the up vector
    // passes unchanged, while the front vector loses its 0.7, as the source's position lost its 9.
    EXPECT_EQ(*driver->SetListenerPosition(&result, moved, moved, 0, 1), 0);
    EXPECT_EQ(*driver->SetListenerOrientation(&result, front, up), 0);
    EXPECT_EQ(fake.log->Take(), (std::vector<std::string>{"position -4 0 8", "listener -4 9 8", "front 0.5 0 0.1",
                                                          "up 0 1 0"}));
    // The base rule for rates: the one in force gives -1.
    EXPECT_EQ(*driver->SetSampleRate(&result, 0x400), -1);
    EXPECT_EQ(*driver->StopChannel(&result, 0), 0);
    EXPECT_EQ(driver->IsChannelActive(0), 0);
    device->Release();
}

TEST(A3DDriverTest, TheRoomIsRebuiltWhenItsSizeChanges)
{
    Installed fake;
    // The driver stands alone without a device, so the test calls Open, Update and Close itself.
    QvA3DDriver driver(nullptr);
    QvDriverSettings settings;
    settings.channelCount = 2;
    int32_t result = -1;
    ASSERT_EQ(*driver.Open(&result, &settings), 0);
    fake.log->Take();
    struct Case {
        float width;
        float depth;
        std::vector<std::string> calls;
    };
    // Clearing comes first so that a new room replaces the old one instead of adding to it, and
    // the flush comes last to commit it. Four quads rise from 0 to 5, the fifth lies flat at 5 and
    // the sixth flat at -2, below the walls' lower edge.
    const std::vector<std::string> room = {"clear", "quad 1 at height 0 and 5", "quad 2 at height 0 and 5",
                                           "quad 3 at height 0 and 5", "quad 4 at height 0 and 5",
                                           "quad 5 at height 5 and 5", "quad 6 at height -2 and -2", "flush"};
    // The cases build on each other: each is compared with the size the previous one left in the
    // driver, so reordering them changes the expected calls.
    const std::vector<Case> cases = {
        {0.0f, 0.0f, {"flush"}},        // nothing changed
        {4.0f, 6.0f, room},             // a room
        {4.0f, 6.0f, {"flush"}},        // the same size
        {8.0f, 6.0f, room},             // only the width changed: rebuilt
        {0.0f, 6.0f, {"clear", "flush"}}, // width 0: no geometry, still committed
    };
    for (const Case& c : cases) {
        // The trace packs both sizes into one number: width 4 and depth 6 show as 46, width 8 and
        // depth 6 as 86. Both 4 by 6 cases show 46.
        SCOPED_TRACE(c.width * 10 + c.depth);
        float record[8] = {};
        // Width is read from element 4 and depth from element 6; the other six stay zero.
        record[4] = c.width;
        record[6] = c.depth;
        EXPECT_EQ(*driver.SetEnvironment(&result, record), 0);
        driver.Update();
        // The log is taken after both calls, so the expected lines cover SetEnvironment and Update
        // together.
        EXPECT_EQ(fake.log->Take(), c.calls);
    }
    driver.Close();
    // Close must have ended the driver's thread by the time it returns; the driver is a local and
    // is destroyed right after this check.
    EXPECT_FALSE(driver.ThreadRunning());
}

} // namespace
