// MPEG audio and float block entries through the sound device: the factory
// builds their leaves, an MPEG chain sets the channel's rate, and both
// codecs play through the mixer driver into the WAV sink sample for sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>
#include <vector>

#include "fixtures/FloatBlockWriter.h"
#include "fixtures/MpegAudioWriter.h"
#include "fixtures/SampleDataWriter.h"
#include "fixtures/TempDir.h"
#include "platform/Clock.h"
#include "platform/Sync.h"
#include "platform/WaveMix.h"
#include "sound/FloatBlockDecoder.h"
#include "sound/FloatBlockSources.h"
#include "sound/MpegDecoder.h"
#include "sound/MpegSources.h"
#include "sound/SoundDevice.h"
#include "sound/SourceFactory.h"
#include "sound/StreamChannel.h"
#include "sound/VoiceDescriptor.h"
#include "fixtures/WavReader.h"

namespace {

// A device on 4 channels over a bank (memory-mapped, or streamed through its
// file handle), its output in a WAV file at 44,100 Hz.
struct CodedRig {
    // Members are destroyed after the destructor's body has released the device, so the directory
    // and the clock outlast it.
    fixtures::TempDir dir;
    std::string wav;
    platform::ManualClock clock{1000000};
    SoundDevice* device = nullptr;
    uint32_t source = 0;

    explicit CodedRig(const std::vector<fixtures::SampleDataEntry>& entries, uint32_t kind = kBankMapped)
    {
        const std::vector<uint8_t> bytes = fixtures::WriteSampleData(entries);
        const std::string bank = dir.File("bank.sdt");
        fixtures::WriteFileBytes(bank, bytes.data(), bytes.size());
        wav = dir.File("out.wav");
        // The variable has to be set before Open, which is when the output file is chosen. It is
        // unset straight after, so a device opened later doesn't write to the same file.
        setenv("DEEPS_AUDIO_WAV", wav.c_str(), 1);
        device = new SoundDevice;
        SoundOpenDescriptor open;
        open.channelCount = 4;
        open.options = 0x40 | 0x800; // y is up; 44,100 Hz
        int32_t result = -1;
        device->Open(&result, &open);
        unsetenv("DEEPS_AUDIO_WAV");
        EXPECT_EQ(result, 0);
        source = device->CreateSource(kind, bank.c_str());
        EXPECT_NE(source, 0u);
    }
    ~CodedRig() { device->Release(); }

    VoiceDescriptor Voice(uint32_t sample)
    {
        VoiceDescriptor v;
        v.sampleNumber = sample;
        v.sourceHandle = source;
        v.priority = 5;
        // The flags name the fields that were filled in; a caller that sets another field must add
        // its flag.
        v.flags = kVoiceSampleNumber | kVoiceSourceHandle | kVoicePriority;
        return v;
    }
};

std::vector<int16_t> MpegPcm(const std::vector<uint8_t>& stream)
{
    auto* decoder = new QvMpegDecoder;
    std::vector<int16_t> out;
    // If the stream can't be opened, the result stays empty and the caller's size check fails.
    if (decoder->Open(stream.data(), uint32_t(stream.size())) == 0) {
        out.resize(1 << 20);
        // Decode takes and returns bytes while the vector counts samples, hence the * 2 and / 2.
        // The room of 1 << 20 samples is far more than the ten frames of 1152 used here.
        out.resize(decoder->Decode(out.data(), uint32_t(out.size() * 2)) / 2);
    }
    delete decoder;
    return out;
}

std::vector<int16_t> FloatBlockPcm(const std::vector<uint8_t>& bytes, int blocks)
{
    QvFloatBlockBitReader reader;
    // The reader refers to the caller's bytes and the decoder to the reader, so both must outlive
    // the decoding loop.
    reader.StartMemory(bytes.data(), uint32_t(bytes.size()));
    auto* decoder = new QvFloatBlockDecoder;
    decoder->Start(&reader, true);
    std::vector<int16_t> out;
    for (int b = 0; b < blocks; ++b) {
        // Each call replaces the decoder's output with the next block, so the samples are copied
        // out before the next call. Only channel 0 is read, which suits the mono streams used
        // here.
        decoder->DecodeBlock();
        for (int i = 0; i < QvFloatBlockDecoder::kBlock; ++i)
            out.push_back(QvFloatBlockDecoder::ToSample(decoder->Output(0)[i]));
    }
    delete decoder;
    return out;
}

TEST(CodedEntriesDeviceTest, BothCodecsPlayThroughTheDeviceIntoTheWavSink)
{
    fixtures::MpegAudioOptions o;
    o.sampleRate = 44100;
    o.bitrate = 96;
    o.mode = 3;
    const std::vector<uint8_t> mpeg = fixtures::EncodeMpegAudio(o, fixtures::ChordSignal(44100, 1, 1152 * 10));
    const std::vector<int16_t> mpegPcm = MpegPcm(mpeg);
    const std::vector<uint8_t> coded = fixtures::WriteFloatBlock(fixtures::RandomFloatBlockStream(9, 24, false, 1));
    const std::vector<int16_t> codedPcm = FloatBlockPcm(coded, 24);
    // 8820 frames are 200 ms at 44,100 Hz, the stretch played below; a shorter reference would be
    // read past its end.
    ASSERT_GE(mpegPcm.size(), 8820u);
    ASSERT_GE(codedPcm.size(), 8820u);
    // Both entries carry the sink's own rate of 44,100 Hz, so no resampling comes between the
    // decoded samples and the file, and an exact comparison is possible.
    const auto entries = std::vector<fixtures::SampleDataEntry>{
        fixtures::CodedEntry(fixtures::kSdtMpeg | fixtures::kSdtVariant, mpeg, 44100, uint32_t(mpegPcm.size() * 2)),
        fixtures::CodedEntry(fixtures::kSdtFloatBlock, coded, 44100, 0)};
    int32_t l, r;
    platform::WaveMixPanGains(0.0f, 0.0f, &l, &r);
    // The volume and pan gains are multiplied in 15-bit fixed point, the same steps in the same
    // order as the mixer. 100 is the volume set on the voice below; r isn't needed because both
    // sides are expected at the left level.
    const int32_t gain = (platform::WaveMixVolumeGain(100 * 258) * l) >> 15;
    for (uint32_t kind : {uint32_t(kBankMapped), uint32_t(kBankStreamed)})
    for (uint32_t sample : {1u, 2u}) {
        SCOPED_TRACE(kind == kBankMapped ? "memory" : "file");
        SCOPED_TRACE(sample == 1 ? "MPEG" : "float block");
        const std::vector<int16_t>& expected = sample == 1 ? mpegPcm : codedPcm;
        // A new rig for each pair gives each voice an empty output file and a clock at its
        // starting time.
        CodedRig rig(entries, kind);
        VoiceDescriptor v = rig.Voice(sample);
        const uint32_t queued = rig.device->QueueVoice(0, &v);
        const uint32_t started = rig.device->StartVoice(queued, &v);
        // If the voice was queued its id is used; otherwise StartVoice was given 0, made a new
        // voice, and its id counts.
        const uint32_t id = queued ? queued : started;
        ASSERT_NE(id, 0u);
        VoiceDescriptor change;
        change.flags = kVoiceVolume;
        change.volume = 100;
        int32_t result = -1;
        EXPECT_EQ(*rig.device->ApplyVoice(&result, id, &change), 0);
        ASSERT_EQ(*rig.device->Activate(&result, id), 0);
        // The time must move before Commit, which then brings the output up to the clock: 200 ms
        // become 8820 stereo frames, 17640 samples.
        rig.clock.AdvanceMilliseconds(200);
        rig.device->Commit();
        const std::vector<int16_t> out = fixtures::ReadWavSamples(rig.wav);
        ASSERT_EQ(out.size(), 2u * 8820);
        for (size_t f = 0; f < 8820; ++f) {
            // Frame 0 of the file must already be the first decoded sample: there is no lead-in
            // and no fade.
            ASSERT_EQ(out[2 * f], (expected[f] * gain) >> 15) << f;
            ASSERT_EQ(out[2 * f + 1], (expected[f] * gain) >> 15) << f;
        }
    }
}

TEST(CodedEntriesDeviceTest, TheFactoryBuildsTheCodedLeavesAndAnMpegChainSetsTheChannelsRate)
{
    fixtures::MpegAudioOptions o;
    o.sampleRate = 24000;
    o.bitrate = 64;
    o.mode = 3;
    const std::vector<uint8_t> mpeg24 = fixtures::EncodeMpegAudio(o, fixtures::ChordSignal(24000, 1, 1152 * 2));
    // Only the rate changes; bitrate and mode carry over from the first stream.
    o.sampleRate = 22050;
    const std::vector<uint8_t> mpeg22 = fixtures::EncodeMpegAudio(o, fixtures::ChordSignal(22050, 1, 1152 * 2));
    const std::vector<uint8_t> coded = fixtures::WriteFloatBlock(fixtures::RandomFloatBlockStream(9, 4, false, 0));
    // The first header says 11025 while its stream is 24000, so a channel rate of 24000 can only
    // have come from the stream.
    const std::vector<fixtures::SampleDataEntry> entries = {fixtures::CodedEntry(fixtures::kSdtMpeg, mpeg24, 11025, 0),
                                                            fixtures::CodedEntry(fixtures::kSdtMpeg, mpeg22, 22050, 0),
                                                            fixtures::CodedEntry(fixtures::kSdtFloatBlock, coded, 22050, 0)};
    struct Case {
        const char* what;
        uint32_t sample;
        int halfRate;
        const std::type_info* leaf;
        const std::type_info* streamedLeaf;
        uint32_t rate;
        bool channelHalfRate;
    };
    // In half-rate mode the 22050 stream must come out at 11025 with the channel marked as half
    // rate; the same stream without the mode stays at 22050.
    const Case cases[] = {
        {"24,000 Hz under an 11,025 Hz header", 1, 0, &typeid(QvMpegMemorySource), &typeid(QvMpegFileSource), 24000, false},
        {"22,050 Hz in half-rate mode", 2, 1, &typeid(QvMpegMemorySource), &typeid(QvMpegFileSource), 11025, true},
        {"22,050 Hz", 2, 0, &typeid(QvMpegMemorySource), &typeid(QvMpegFileSource), 22050, false},
        {"float block", 3, 0, &typeid(QvFloatBlockMemorySource), &typeid(QvFloatBlockFileSource), 22050, false},
    };
    for (uint32_t kind : {uint32_t(kBankMapped), uint32_t(kBankStreamed)})
    for (const Case& c : cases) {
        SCOPED_TRACE(kind == kBankMapped ? "memory" : "file");
        SCOPED_TRACE(c.what);
        CodedRig rig(entries, kind);
        // The override is shared by the whole process and must be set before the chain is built.
        // It is put back to -1 ahead of the assertions, so a failed one can't leave it set for
        // later tests.
        SetMpegHalfRateOverride(c.halfRate);
        // Declared before the channel that keeps its address, so it is destroyed after it.
        platform::Event refill(true, false);
        StreamChannel channel(0, &refill);
        VoiceDescriptor v = rig.Voice(c.sample);
        QvAudioSource* top = SourceFactory::BuildChain(&channel, &v, 5, rig.device);
        SetMpegHalfRateOverride(-1);
        ASSERT_NE(top, nullptr);
        // The dynamic type of the top must be the leaf itself, which also shows that no other
        // source was placed over it.
        EXPECT_TRUE(typeid(*top) == (kind == kBankMapped ? *c.leaf : *c.streamedLeaf));
        EXPECT_EQ(top->GetSampleRate(), c.rate);
        EXPECT_EQ(channel.StoredRate(), c.rate);
        EXPECT_EQ(channel.HalfRate(), c.channelHalfRate);
        // The chain is released while its channel and the device it was built with still exist.
        top->Release();
    }
}

} // namespace
