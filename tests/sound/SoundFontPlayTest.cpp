// SoundFont banks played through the FluidSynth stand-in: the writer's
// SoundFont and the General MIDI one of the timgm6mb-soundfont package load,
// count and name their presets and play notes that the WAV sink carries; in
// the audio engine a SoundFont bank plays its notes, and a damaged ".sf2"
// falls back to the bank's sample data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "fixtures/LogCapture.h"
#include "fixtures/SoundFontWriter.h"
#include "fixtures/TempDir.h"
#include "fixtures/WavReader.h"
#include "platform/Clock.h"
#include "platform/SoundFontSynth.h"
#include "platform/WaveMix.h"
#include "sound/AudioSystem.h"
#include "sound/SoundDevice.h"
#include "sound/SoundFontManager.h"
#include "sound/SoundOutput.h"
#include "sound/SourceFactory.h"
#include "sound/VoiceDescriptor.h"
#include "sound/SysCommand.h"

namespace sfplaytest {

// The General MIDI SoundFont from the package's file list; "" when the
// package is not installed.
std::string GeneralMidiSoundFont()
{
    std::string found;
    std::FILE* list = ::popen("dpkg -L timgm6mb-soundfont 2>/dev/null", "r");
    if (!list)
        return found;
    char line[1024];
    while (std::fgets(line, sizeof line, list)) {
        std::string path(line);
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
            path.pop_back();
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".sf2") == 0 && std::filesystem::is_regular_file(path))
            found = path;
    }
    ::pclose(list);
    return found;
}

int32_t Peak(const std::vector<int16_t>& samples, size_t from, size_t to)
{
    int32_t peak = 0;
    for (size_t i = from; i < to && i < samples.size(); ++i)
        peak = std::max(peak, std::abs(int32_t(samples[i])));
    return peak;
}

// A mixer session writing into a WAV file, for the manager's notes.
struct MixCapture {
    platform::ManualClock clock{1000000};
    std::string path;
    platform::QMixHandle mixer = 0;
    explicit MixCapture(const std::string& file) : path(file)
    {
        setenv("DEEPS_AUDIO_WAV", path.c_str(), 1);
        platform::QMixConfig config;
        config.words[0] = sizeof(platform::QMixConfig);
        mixer = platform::QSWaveMixInitEx(&config);
        unsetenv("DEEPS_AUDIO_WAV");
    }
    ~MixCapture()
    {
        if (mixer)
            platform::QSWaveMixCloseSession(mixer);
    }
    void Render(uint32_t ms)
    {
        clock.AdvanceMilliseconds(ms);
        platform::QSWaveMixPump(mixer);
    }
    std::vector<int16_t> Close()
    {
        platform::QSWaveMixCloseSession(mixer);
        mixer = 0;
        return fixtures::ReadWavSamples(path);
    }
};

// Loads a file into the platform's manager, plays preset's note and answers
// the WAV sink's samples: 100 ms before the note, 200 ms after.
std::vector<int16_t> LoadAndPlay(const std::string& font, uint32_t expectedMinimum, uint32_t preset,
                                 const std::string& wav, uint32_t* count, std::string* name)
{
    QvSoundFontManager* manager = new QvSoundFontManager;
    int32_t r = -1;
    manager->Init(&r);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(manager->IsInitialised());
    manager->LoadBank(&r, font.c_str());
    EXPECT_EQ(r, 0) << font;
    *count = manager->PresetCount();
    EXPECT_GE(*count, expectedMinimum);
    char text[64];
    manager->GetPresetName(&r, preset, text);
    EXPECT_EQ(r, 0);
    *name = text;
    std::vector<int16_t> samples;
    {
        MixCapture capture(wav);
        EXPECT_NE(capture.mixer, 0u);
        capture.Render(100);
        manager->PlayMidi(&r, preset, kMidiNoteOn, 127, 60);
        EXPECT_EQ(r, 0);
        capture.Render(200);
        samples = capture.Close();
    }
    EXPECT_EQ(manager->Shutdown(), 1);
    manager->Release();
    return samples;
}

} // namespace sfplaytest

using namespace sfplaytest;

TEST(SoundFontPlayTest, TheWritersSoundFontLoadsNamesAndPlays)
{
    fixtures::TempDir dir;
    const std::vector<uint8_t> bytes = fixtures::WriteSoundFont(fixtures::ToneSoundFont());
    ASSERT_TRUE(fixtures::WriteFileBytes(dir.File("tones.sf2"), bytes.data(), bytes.size()));
    uint32_t count = 0;
    std::string name;
    const std::vector<int16_t> samples = LoadAndPlay(dir.File("tones.sf2"), 4, 2, dir.File("out.wav"), &count, &name);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(name, "Tone_2ol");
    ASSERT_EQ(samples.size(), 2u * 13230);
    EXPECT_EQ(Peak(samples, 0, 2 * 4410), 0);
    // Audible from where the note starts (its first 10 ms).
    EXPECT_GT(Peak(samples, 2 * 4410, 2 * (4410 + 441)), 300);
}

TEST(SoundFontPlayTest, TheGeneralMidiSoundFontLoadsNamesAndPlays)
{
    const std::string font = GeneralMidiSoundFont();
    if (font.empty())
        GTEST_SKIP() << "timgm6mb-soundfont is not installed (scripts/install-deps.sh installs it)";
    fixtures::TempDir dir;
    uint32_t count = 0;
    std::string name;
    const std::vector<int16_t> samples = LoadAndPlay(font, 100, 0, dir.File("gm.wav"), &count, &name);
    EXPECT_EQ(count, 128u); // a General MIDI bank: programs 0 to 127
    EXPECT_FALSE(name.empty());
    ASSERT_EQ(samples.size(), 2u * 13230);
    EXPECT_EQ(Peak(samples, 0, 2 * 4410), 0);
    EXPECT_GT(Peak(samples, 2 * 4410, 2 * (4410 + 441)), 300);
}

// ---------------------------------------------------------------------------
// In the audio engine.

namespace sfplaytest {

// A bank "S" of one bank file "snd/F" of the SoundFont kind (falling back to
// its mapped sample data), whose samples 1..4 play entries 1..4.
struct SoundFontRig {
    fixtures::TempDir dir;
    std::string wav;
    platform::ManualClock clock{5000000};
    std::unique_ptr<QvAudioSystem> system;
    SoundBankHandle bank = 0;

    explicit SoundFontRig(const std::vector<uint8_t>* font)
    {
        std::filesystem::create_directories(dir.File("snd"));
        std::filesystem::create_directories(dir.File("banks"));
        // The sample data: four entries of one level each.
        std::vector<fixtures::SampleDataEntry> entries;
        for (int i = 1; i <= 4; ++i)
            entries.push_back(enginetest::Level(int16_t(1000 * i), 44100));
        const std::vector<uint8_t> sdt = fixtures::WriteSampleData(entries);
        for (const char* suffix : {"W", "D"})
            fixtures::WriteFileBytes(dir.File(std::string("snd/FM") + suffix + ".sdt"), sdt.data(), sdt.size());
        if (font)
            for (const char* suffix : {"W", "D"})
                fixtures::WriteFileBytes(dir.File(std::string("snd/FM") + suffix + ".sf2"), font->data(),
                                         font->size());
        fixtures::BankMap map;
        map.files.push_back({"snd/F", 0x4});
        fixtures::SfxMap sfx;
        sfx.banks.resize(1);
        for (uint32_t i = 1; i <= 4; ++i)
            sfx.banks[0].samples.push_back(enginetest::OneShot(i, i, 1000));
        fixtures::WriteSoundBank(dir.File("banks/"), "S", fixtures::WriteBankMap(map), fixtures::WriteSfxMap(sfx));
        wav = dir.File("out.wav");
        setenv("DEEPS_AUDIO_WAV", wav.c_str(), 1);
        system = std::make_unique<QvAudioSystem>();
        int32_t r = -1;
        system->Startup(&r, dir.Path().c_str());
        unsetenv("DEEPS_AUDIO_WAV");
        EXPECT_EQ(r, 0);
        system->LoadBankDirectory(&r, "banks/", "S", &bank);
        EXPECT_EQ(r, 0);
    }
    ~SoundFontRig()
    {
        int32_t r;
        system->Shutdown(&r);
    }
    SoundHandle Play(uint32_t sample)
    {
        PlayRequest request;
        request.bank = bank;
        request.sampleId = sample;
        return system->Play(0, request);
    }
    void Frame(uint32_t ms)
    {
        clock.AdvanceMilliseconds(ms);
        system->Update();
    }
    std::vector<int16_t> Samples() { return fixtures::ReadWavSamples(wav); }
};

} // namespace sfplaytest

TEST(SoundFontPlayTest, ASoundFontBankPlaysItsNotesInTheEngine)
{
    const std::vector<uint8_t> font = fixtures::WriteSoundFont(fixtures::ToneSoundFont());
    SoundFontRig rig(&font);
    rig.Frame(100);
    const size_t start = rig.Samples().size();
    rig.Play(3); // "Tone_2ol"
    for (int i = 0; i < 10; ++i)
        rig.Frame(20);
    const std::vector<int16_t> samples = rig.Samples();
    ASSERT_GT(samples.size(), start + 2 * 4410);
    EXPECT_EQ(Peak(samples, 0, start), 0);
    // The voice starts with the next frame's update (20 ms, 882 frames), and
    // the note is audible from there: within its first 10 ms.
    size_t first = start;
    while (first < samples.size() && samples[first] == 0)
        ++first;
    EXPECT_LE(first, start + 2 * (882 + 100));
    EXPECT_GT(Peak(samples, first, first + 2 * 441), 300);
    // A note, not the fallback's level: no long run of one value.
    const auto plateaus = enginetest::Plateaus(samples, 200);
    for (const auto& run : plateaus)
        EXPECT_EQ(run.first, 0) << run.second;
}

TEST(SoundFontPlayTest, ADamagedSoundFontFallsBackToTheSampleData)
{
    fixtures::SoundFontBank bank = fixtures::ToneSoundFont();
    bank.damagedHydra = "ibag";
    bank.damageBytes = 2;
    const std::vector<uint8_t> font = fixtures::WriteSoundFont(bank);
    fixtures::LogCapture log;
    SoundFontRig rig(&font);
    rig.Frame(100);
    rig.Play(2);
    for (int i = 0; i < 10; ++i)
        rig.Frame(20);
    // The mapped sample data's entry 2 plays: its level, at the head's gain.
    const auto plateaus = enginetest::Plateaus(rig.Samples(), 200);
    bool heard = false;
    for (const auto& run : plateaus)
        heard = heard || run.first != 0;
    EXPECT_TRUE(heard);
    EXPECT_EQ(log.CountLines("SoundFont"), 1);
}

TEST(SoundFontPlayTest, WithoutASoundFontTheBankPlaysItsSampleDataQuietly)
{
    fixtures::LogCapture log;
    SoundFontRig rig(nullptr);
    rig.Frame(100);
    rig.Play(1);
    for (int i = 0; i < 10; ++i)
        rig.Frame(20);
    bool heard = false;
    for (const auto& run : enginetest::Plateaus(rig.Samples(), 200))
        heard = heard || run.first != 0;
    EXPECT_TRUE(heard);
    EXPECT_EQ(log.CountLines("SoundFont"), 0);
}

TEST(SoundFontPlayTest, ANoteTakesNoChannel)
{
    const std::vector<uint8_t> font = fixtures::WriteSoundFont(fixtures::ToneSoundFont());
    SoundFontRig rig(&font);
    SoundDevice* device = rig.system->Output()->Device();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->SoundFont(), nullptr);
    const uint32_t source = device->CreateSource(kBankSoundFont, rig.dir.File("snd/FMW.sf2").c_str());
    ASSERT_NE(source, 0u);
    EXPECT_EQ(device->SourceHasSampleData(source), 0);
    EXPECT_EQ(device->GetSourceEntryCount(source), 4u);
    // Every channel busy with a long sound of the fallback's data: a note
    // must not steal one.
    const uint32_t data = device->CreateSource(kBankMapped, rig.dir.File("snd/FMW.sdt").c_str());
    ASSERT_NE(data, 0u);
    StreamChannelTable* table = device->Channels();
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < table->Count(); ++i) {
        VoiceDescriptor d;
        d.flags = kVoiceSampleNumber | kVoiceSourceHandle | kVoicePriority;
        d.sampleNumber = 1;
        d.sourceHandle = data;
        d.priority = 1;
        const uint32_t id = device->StartVoice(0, &d);
        ASSERT_NE(id, 0u) << i;
        ids.push_back(id);
    }
    const int32_t voicesBefore = platform::SoundFontSynthActiveVoices();
    VoiceDescriptor note;
    note.flags = kVoiceSampleNumber | kVoiceSourceHandle | kVoicePriority | kVoiceCallbackOwner;
    note.sampleNumber = 2;
    note.sourceHandle = source;
    note.priority = 1000; // would win any channel
    EXPECT_EQ(device->QueueVoice(0, &note), 0u);
    EXPECT_EQ(device->StartVoice(0, &note), 0u);
    EXPECT_GT(platform::SoundFontSynthActiveVoices(), voicesBefore);
    for (uint32_t id : ids)
        EXPECT_NE(device->LiveChannel(id), nullptr);
    int32_t r;
    device->ReleaseSource(&r, source);
    device->ReleaseSource(&r, data);
}

TEST(SoundFontPlayTest, ADriverReleaseKeepsTheSoundFontManager)
{
    const std::vector<uint8_t> font = fixtures::WriteSoundFont(fixtures::ToneSoundFont());
    SoundFontRig rig(&font);
    rig.Frame(20);
    rig.Play(2);
    rig.Frame(20);
    SoundDevice* device = rig.system->Output()->Device();
    QvSoundFontManager* manager = device->SoundFont();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->PresetCount(), 4u);
    // The SoundFont plays through no driver channel: a driver release and
    // reopen keep the manager and the bank loaded in it.
    rig.system->Output()->Release();
    int32_t r = -1;
    rig.system->Output()->Reopen(&r, 12);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(device->SoundFont(), manager);
    EXPECT_TRUE(manager->IsInitialised());
    EXPECT_EQ(manager->PresetCount(), 4u);
}
