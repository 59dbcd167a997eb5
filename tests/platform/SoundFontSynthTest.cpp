// The SoundFont manager stand-in over FluidSynth: its function table, the
// bank it loads from the writer's SoundFont, the MIDI output that plays it,
// and the mixer that carries its notes into the WAV sink.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/SoundFontWriter.h"
#include "fixtures/TempDir.h"
#include "fixtures/WavReader.h"
#include "platform/Clock.h"
#include "platform/SoundFontSynth.h"
#include "platform/WaveMix.h"

namespace {

using namespace platform;

// Uses EXPECT because an ASSERT can't be used in a function that returns a value. If the request
// fails the pointer may still be null, so callers assert on it before use.
const SoundFontManagerTable* SfSynthTable()
{
    const SoundFontManagerTable* table = nullptr;
    EXPECT_EQ(SFManager(kSoundFontManagerVersion, &table), 0);
    return table;
}

// Returns the name and passes the call's result out through the pointer. The buffer starts as "x",
// so an empty name proves that the call wrote a terminator and didn't just leave the buffer alone.
std::string SfSynthName(const SoundFontManagerTable& t, uint16_t bank, uint16_t preset, int32_t* result)
{
    char text[64] = "x";
    SoundFontLocation location{bank, preset};
    SoundFontBuffer buffer{sizeof text, text};
    *result = t.GetPresetName(0, &location, &buffer);
    return text;
}

// Passes the path in a writable, zero-filled buffer of at least 128 bytes and states the size of
// the buffer, not of the text: a 20-character path is sent as 128 bytes, a 200-character one as
// 201. There is always at least one terminator inside the stated size.
int32_t SfSynthLoad(const SoundFontManagerTable& t, const std::string& path, uint16_t bank = 1)
{
    std::vector<char> name(path.begin(), path.end());
    name.resize(std::max<size_t>(name.size() + 1, 128), 0);
    SoundFontLocation location{bank, 0};
    SoundFontBuffer file{uint32_t(name.size()), name.data()};
    return t.LoadBank(0, &location, &file);
}

// Peak absolute value of interleaved samples.
int32_t SfSynthPeak(const int32_t* sum, size_t values)
{
    // Left and right values count alike, so the caller passes twice the number of frames.
    int32_t peak = 0;
    for (size_t i = 0; i < values; ++i)
        peak = std::max(peak, std::abs(sum[i]));
    return peak;
}

// Gives each test an open device and a valid bank on disk at path, but loads nothing: a test that
// needs presets calls SfSynthLoad itself, and one that needs notes also calls OpenMidi. The
// synthesiser is reached through free functions and device numbers rather than an object owned
// here, so TearDown has to close what was opened before the next test starts.
class SoundFontSynthFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        table = SfSynthTable();
        ASSERT_NE(table, nullptr);
        const std::vector<uint8_t> bytes = fixtures::WriteSoundFont(fixtures::ToneSoundFont());
        path = dir.File("tones.sf2");
        ASSERT_TRUE(fixtures::WriteFileBytes(path, bytes.data(), bytes.size()));
        ASSERT_EQ(table->OpenDevice(0), 0);
    }
    // The MIDI output goes first, while the device it plays on is still open. The handle stays 0
    // in tests that never called OpenMidi.
    void TearDown() override
    {
        if (midi)
            SoundFontMidiOut().Close(midi);
        table->CloseDevice(0);
    }
    void OpenMidi()
    {
        ASSERT_EQ(SoundFontMidiOut().Open(&midi, 0), 0);
        ASSERT_NE(midi, 0u);
    }
    // Packs a short message as the MIDI output expects it: status in the low byte, then the two
    // data bytes. Note-on 0x92 with key 36 and velocity 127 becomes 0x7F2492.
    int32_t Send(uint32_t status, uint32_t d1, uint32_t d2)
    {
        return SoundFontMidiOut().ShortMessage(midi, status | d1 << 8 | d2 << 16);
    }

    fixtures::TempDir dir;
    std::string path;
    const SoundFontManagerTable* table = nullptr;
    MidiOutHandle midi = 0;
};

} // namespace

// Runs without the fixture, so the device is never opened here; the last checks depend on that.
TEST(SoundFontSynthTest, TheTableAndItsDevice)
{
    const SoundFontManagerTable* t = nullptr;
    EXPECT_NE(SFManager(0x10000, &t), 0);
    EXPECT_NE(SFManager(kSoundFontManagerVersion, nullptr), 0);
    t = SfSynthTable();
    ASSERT_NE(t, nullptr);
    // The positions the manager calls are there, read as a table of pointers.
    const void* const* slots = reinterpret_cast<const void* const*>(t);
    for (int position : {0, 1, 2, 4, 5, 7, 11, 14, 16})
        EXPECT_NE(slots[position], nullptr) << position;
    uint16_t count = 0;
    EXPECT_EQ(t->GetDeviceCount(&count), 0);
    EXPECT_EQ(count, 1);
    uint8_t caps[kSoundFontCapabilitySize];
    // A non-zero fill shows which bytes the call really wrote: untouched, the first two would read
    // 43,690 and the flag bytes would not be 0.
    std::memset(caps, 0xAA, sizeof caps);
    EXPECT_EQ(t->GetCapabilities(0, caps), 0);
    EXPECT_EQ(caps[0] | caps[1] << 8, 102);
    EXPECT_EQ(caps[14] | caps[15] | caps[16] | caps[17], 0); // no capability flags
    // One device was counted, so 0 is the one valid number and 1 is refused.
    EXPECT_NE(t->GetCapabilities(1, caps), 0);
    uint32_t value = 1, memory = 0;
    EXPECT_EQ(t->GetSampleMemory(0, &value, &memory), 0);
    // 33,554,432. The variable starts at 0, so the figure must come from the call.
    EXPECT_EQ(memory, 32u << 20);
    EXPECT_EQ(t->GetDeviceValue(0, &value), 0);
    // Closed, the device loads nothing and names nothing.
    int32_t r = 0;
    SfSynthName(*t, 1, 0, &r);
    EXPECT_NE(r, 0);
    EXPECT_NE(t->CloseDevice(0), 0);
    EXPECT_NE(t->OpenDevice(1), 0);
}

TEST_F(SoundFontSynthFixture, LoadsBankOneAndNamesItsPresetsByProgram)
{
    // Starts at a failing value, so the 0 expected below has to be written by the call.
    int32_t r = -1;
    EXPECT_EQ(SfSynthName(*table, 1, 0, &r), ""); // nothing loaded yet
    EXPECT_EQ(r, 0);
    EXPECT_NE(SfSynthLoad(*table, path, 2), 0); // bank 1 only
    ASSERT_EQ(SfSynthLoad(*table, path), 0);
    const char* names[] = {"Plain", "Tone_1ol", "Tone_2ol", "Tone_3ol", ""};
    // Programs 0 to 3 carry the four presets. Program 4 has none, which is not an error: the call
    // succeeds with an empty name.
    for (uint16_t p = 0; p < 5; ++p) {
        EXPECT_EQ(SfSynthName(*table, 1, p, &r), names[p]) << p;
        EXPECT_EQ(r, 0);
    }
    // Programs run from 0 to 127, so 128 is refused outright instead of being answered with an
    // empty name like an unused one.
    SfSynthName(*table, 1, 128, &r);
    EXPECT_NE(r, 0);
    SfSynthName(*table, 2, 0, &r);
    EXPECT_NE(r, 0);
    // A bank whose first bank number is 5 is still bank 1, and replaces the
    // file loaded before.
    fixtures::SoundFontBank other = fixtures::ToneSoundFont();
    // Keeps two presets and moves them to file banks 5 and 7, so neither carries the number 1 that
    // the caller asks for.
    other.presets.resize(2);
    other.presets[0].bank = 5;
    other.presets[1].bank = 7;
    other.presets[1].name = "Other";
    const std::vector<uint8_t> bytes = fixtures::WriteSoundFont(other);
    ASSERT_TRUE(fixtures::WriteFileBytes(dir.File("other.sf2"), bytes.data(), bytes.size()));
    ASSERT_EQ(SfSynthLoad(*table, dir.File("other.sf2")), 0);
    EXPECT_EQ(SfSynthName(*table, 1, 0, &r), "Plain");
    // Empty for two reasons: "Tone_1ol" went with the file that was replaced, and "Other" sits in
    // file bank 7, which is not offered as bank 1.
    EXPECT_EQ(SfSynthName(*table, 1, 1, &r), "");
    // Cleared, nothing is named.
    SoundFontLocation location{1, 0};
    EXPECT_EQ(table->ClearBank(0, &location), 0);
    EXPECT_EQ(SfSynthName(*table, 1, 0, &r), "");
}

TEST_F(SoundFontSynthFixture, RefusesWhatFailsTheCheckOrDoesNotExist)
{
    fixtures::SoundFontBank bank = fixtures::ToneSoundFont();
    bank.damagedHydra = "shdr";
    // The same damage that the structure check refuses; here it must stop the load as well.
    bank.damageBytes = 2;
    const std::vector<uint8_t> bytes = fixtures::WriteSoundFont(bank);
    ASSERT_TRUE(fixtures::WriteFileBytes(dir.File("bad.sf2"), bytes.data(), bytes.size()));
    EXPECT_NE(SfSynthLoad(*table, dir.File("bad.sf2")), 0);
    EXPECT_NE(SfSynthLoad(*table, dir.File("none.sf2")), 0);
    // A name not terminated inside its buffer.
    char name[4] = {'a', 'b', 'c', 'd'};
    SoundFontLocation location{1, 0};
    // The stated size is exactly the four letters, so the search for a terminator has to end at
    // the size and not read on past the array.
    SoundFontBuffer file{sizeof name, name};
    EXPECT_NE(table->LoadBank(0, &location, &file), 0);
}

TEST_F(SoundFontSynthFixture, TheMidiOutputPlaysTheSynthesiser)
{
    const MidiOutTable& out = SoundFontMidiOut();
    ASSERT_EQ(out.GetDeviceCount(), 1u);
    char name[64] = {};
    ASSERT_EQ(out.GetDeviceName(0, name, sizeof name), 0);
    EXPECT_EQ(std::strncmp(name, "SoundFont", 9), 0) << name;
    EXPECT_NE(out.GetDeviceName(1, name, sizeof name), 0);
    ASSERT_EQ(SfSynthLoad(*table, path), 0);
    OpenMidi();
    MidiOutHandle second = 0;
    EXPECT_NE(out.Open(&second, 0), 0); // one user at a time

    // Silent before the note.
    std::vector<int32_t> sum(2 * 4410, 0);
    RenderSoundFontSynth(sum.data(), 4410);
    EXPECT_EQ(SfSynthPeak(sum.data(), sum.size()), 0);
    // The low digit of each status byte is the channel, 2 here. Controller 0 selects the bank, and
    // a bank selection takes effect with the next program change, so it has to be sent before the
    // 0xC2.
    ASSERT_EQ(Send(0xB2, 0, 1), 0);   // bank 1
    ASSERT_EQ(Send(0xC2, 2, 0), 0);   // "Tone_2ol"
    ASSERT_EQ(Send(0x92, 36, 127), 0);
    // The voice exists as soon as the message returns, before anything is rendered.
    EXPECT_GT(SoundFontSynthActiveVoices(), 0);
    RenderSoundFontSynth(sum.data(), 4410);
    EXPECT_GT(SfSynthPeak(sum.data(), sum.size()), 500);
    // System messages are accepted and ignored; anything else is refused.
    const uint8_t sysex[] = {0xF0, 0x00, 0x20, 0x21, 0x5F, 0x00, 0x7F, 0xF7};
    EXPECT_EQ(out.LongMessage(midi, sysex, sizeof sysex), 0);
    // Cut to three bytes the message lacks its closing 0xF7, so it isn't a complete system
    // message.
    EXPECT_NE(out.LongMessage(midi, sysex, 3), 0);
    EXPECT_NE(out.LongMessage(midi + 1, sysex, sizeof sysex), 0);
    // A status byte has its top bit set; 0x40 is a data byte.
    EXPECT_NE(out.ShortMessage(midi, 0x40), 0); // not a status byte
    EXPECT_NE(out.ShortMessage(midi + 1, 0x92), 0);
    // The tone is half a second long and ends by itself.
    for (int i = 0; i < 20; ++i)
        RenderSoundFontSynth(sum.data(), 4410);
    // No note-off was sent. Twenty renders of 4,410 frames make two seconds, well past the half
    // second of the tone.
    EXPECT_EQ(SoundFontSynthActiveVoices(), 0);
}

TEST_F(SoundFontSynthFixture, TheMixerCarriesTheNotesIntoTheWavSink)
{
    ASSERT_EQ(SfSynthLoad(*table, path), 0);
    OpenMidi();
    // The mixer's time moves only when the test advances this clock, so the number of frames each
    // pump renders is exact.
    ManualClock clock(1000000);
    const std::string wav = dir.File("mix.wav");
    // The variable is needed just while the session opens. It is cleared straight afterwards so
    // that a later session doesn't write to this file.
    setenv("DEEPS_AUDIO_WAV", wav.c_str(), 1);
    QMixConfig config;
    // The first word has to hold the size of the structure, or no session is opened.
    config.words[0] = sizeof(QMixConfig);
    const QMixHandle mixer = QSWaveMixInitEx(&config);
    unsetenv("DEEPS_AUDIO_WAV");
    ASSERT_NE(mixer, 0u);
    clock.AdvanceMilliseconds(100);
    ASSERT_EQ(QSWaveMixPump(mixer), 0); // 4,410 frames of silence
    // Sent between two pumps, so the note belongs to the second 100 ms and has to start exactly at
    // frame 4,410.
    ASSERT_EQ(Send(0xB2, 0, 1), 0);
    ASSERT_EQ(Send(0xC2, 1, 0), 0);
    ASSERT_EQ(Send(0x92, 48, 127), 0);
    clock.AdvanceMilliseconds(100);
    ASSERT_EQ(QSWaveMixPump(mixer), 0);
    QSWaveMixCloseSession(mixer);
    const std::vector<int16_t> samples = fixtures::ReadWavSamples(wav);
    ASSERT_EQ(samples.size(), 2u * 8820);
    int32_t before = 0, after = 0;
    // Index 8,820 is the first value of the second half: 4,410 frames of two channels lie before
    // it.
    for (size_t i = 0; i < samples.size(); ++i) {
        int32_t& peak = i < 2 * 4410 ? before : after;
        peak = std::max(peak, std::abs(int32_t(samples[i])));
    }
    EXPECT_EQ(before, 0);
    // Audible from where the note starts: within its first 10 ms.
    int32_t early = 0;
    for (size_t i = 2 * 4410; i < 2 * (4410 + 441); ++i)
        early = std::max(early, std::abs(int32_t(samples[i])));
    EXPECT_GT(early, 300);
    EXPECT_GT(after, 1000);
}
