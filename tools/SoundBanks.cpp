/*
 * Synthesises a fixed table of sound banks and writes them to disk below a sound root.
 * WriteSoundBanks walks the table in order and, for each row, turns every part of every sample
 * into an encoded data entry, collects the entries, and describes them in two maps that are
 * written beside the data file. The kind of a sample decides its flags, its number of parts and
 * its links, while its content decides the signal and the coding. One seed counter runs through
 * the whole walk, so the sound of a part depends on its place in the table. Rows marked as
 * SoundFont banks are handed to another writer and take no seeds.
 */
#include "tools/SoundBanks.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "fixtures/FloatBlockWriter.h"
#include "fixtures/MpegAudioWriter.h"
#include "fixtures/SampleDataWriter.h"
#include "fixtures/SoundMapWriter.h"
#include "fixtures/TempDir.h"
#include "tools/SoundFontSampleBank.h"

namespace tools {

namespace {

using Kind = SoundVoiceKind;
using Content = SoundContent;

// Category bits: 0 the master volume, 1 music, 2 speech, 3 effects.
constexpr uint16_t kMusicBank = 0x3;
// Bits 0 and 2 (1 + 4), so speech is tied to the master volume and to its own category.
constexpr uint16_t kSpeechBank = 0x5;
constexpr uint16_t kEffectsBank = 0x9;

// The sample flags of the bank format.
constexpr uint16_t kFlagDeferred = 0x1;
constexpr uint16_t kFlagContinuous = 0x2;
constexpr uint16_t kFlagSequence = 0x4;
constexpr uint16_t kFlagLooped = 0x8;
constexpr uint16_t kFlagInOrder = 0x10;
constexpr uint16_t kFlagNotPositioned = 0x200;
constexpr uint16_t kFlagLinked = 0x400;

// PartEntry narrows these rates to 16 bits, so each must stay below 65536.
constexpr uint32_t kEffectRate = 22050;
constexpr uint32_t kMusicRate = 44100;
constexpr uint32_t kSpeechRate = 22050;
// A Layer II frame holds 1152 samples per channel, so the music length is rounded to a multiple of
// this.
constexpr uint32_t kMpegFrame = 1152;

// The weapon hit samples of every weapon material bank.
std::vector<SoundSampleRow> WeaponHits()
{
    // All four weapon banks share these rows, yet their noises differ because the seed has moved
    // on between banks. One bank uses eight seeds, six for the single hits and two for the stream,
    // so the buzz, which depends on the seed modulo 8, comes out the same in each.
    std::vector<SoundSampleRow> rows;
    for (uint32_t id : {274u, 275u, 276u, 443u, 444u, 445u})
        rows.push_back({id, Kind::Single, Content::Noise, 250, false});
    rows.push_back({313, Kind::OrderedStream, Content::Buzz, 200, false});
    return rows;
}

// Row order matters: a row or part inserted here shifts the seeds of everything after it, which
// changes the pitch, buzz period or noise of later banks.
std::vector<SoundBankRow> MakeTable()
{
    std::vector<SoundBankRow> t;
    // The sound system's own banks: the music tracks by the local player's
    // track number, the ambience loop and the atmosphere.
    t.push_back({"GLOBAL\\", "MUSIC", kMusicBank,
                 {{341, Kind::Looped, Content::Music, 4000, true},
                  {343, Kind::Looped, Content::Music, 4000, true},
                  {344, Kind::Looped, Content::Music, 4000, true},
                  {345, Kind::Looped, Content::Music, 4000, true}}});
    // Sample ids need only be distinct inside a bank, since each bank gets its own map; 341 is
    // also a music track.
    t.push_back({"GLOBAL\\", "AMBIENCE", kEffectsBank, {{341, Kind::Looped, Content::Noise, 2000, true}}});
    t.push_back({"GLOBAL\\", "ONE_SHOT_ATMOS", kEffectsBank, {{746, Kind::Chain, Content::Chord, 600, false}}});
    // The hand's own sounds (heard near the hand only).
    t.push_back({"GLOBAL\\", "HAND", kEffectsBank,
                 {{201, Kind::NotPositioned, Content::Tone, 150, false},
                  {202, Kind::Single, Content::Tone, 150, false},
                  {203, Kind::Single, Content::Tone, 150, false},
                  {204, Kind::Single, Content::Buzz, 200, false},
                  {208, Kind::Single, Content::Tone, 150, false},
                  {222, Kind::Single, Content::Noise, 150, false}}});
    // Loaded with every world; nothing plays from it yet. The SoundFont
    // bank: its four samples are the notes of the SoundFont's four presets.
    t.push_back({"GLOBAL\\", "EFFECTS", kEffectsBank,
                 {{1, Kind::Single, Content::Tone, 500, false},
                  {2, Kind::Single, Content::Tone, 500, false},
                  {3, Kind::Single, Content::Tone, 500, false},
                  {4, Kind::Single, Content::Tone, 500, false}},
                 true});
    // Loaded with the torches; nothing plays from it yet.
    t.push_back({"GLOBAL\\", "OBJECT_TORCH", kEffectsBank, {}});
    // The flies over dead bodies.
    t.push_back({"GLOBAL\\", "OBJECT_FLIES", kEffectsBank,
                 {{244, Kind::Single, Content::Noise, 300, false},
                  {338, Kind::LinkedStream, Content::Buzz, 500, false}}});
    // The weapon hits, by the weapon's material.
    for (const char* bank : {"WEAPON_METAL", "WEAPON_WOOD", "WEAPON_FLESH", "WEAPON_SCYTHE"})
        t.push_back({"GLOBAL\\", bank, kEffectsBank, WeaponHits()});
    // The sample definitions' shots: launch, flight, end, blocked, bounce,
    // a dead body hit.
    t.push_back({"GLOBAL\\", "SHOTS", kEffectsBank,
                 {{239, Kind::Single, Content::Tone, 300, false},
                  {242, Kind::RandomStream, Content::Noise, 400, false},
                  {244, Kind::Single, Content::Chord, 400, false},
                  {340, Kind::Single, Content::Tone, 150, false},
                  {444, Kind::Deferred, Content::Noise, 200, false},
                  {794, Kind::Single, Content::Noise, 250, false}}});
    // The mentor's and the horned one's speech.
    t.push_back({"SPEECH_MENTOR\\", "SPEECH_MENTOR", kSpeechBank,
                 {{1, Kind::NotPositioned, Content::Speech, 1500, false},
                  {2, Kind::NotPositioned, Content::Speech, 1500, false}}});
    t.push_back({"SPEECH_HORNY\\", "SPEECH_HORNY", kSpeechBank,
                 {{1, Kind::NotPositioned, Content::Speech, 1500, false}}});
    return t;
}

uint16_t FlagsOf(Kind kind)
{
    // There is no default case, so a compiler can warn when a new kind is added without flags; the
    // return after the switch covers values outside the enum.
    switch (kind) {
    case Kind::Single: return 0;
    case Kind::Looped: return kFlagLooped;
    case Kind::Chain: return kFlagSequence;
    case Kind::OrderedStream: return kFlagSequence | kFlagContinuous | kFlagInOrder;
    case Kind::RandomStream: return kFlagSequence | kFlagContinuous;
    case Kind::LinkedStream: return kFlagSequence | kFlagContinuous | kFlagLinked;
    case Kind::Deferred: return kFlagDeferred;
    case Kind::NotPositioned: return kFlagNotPositioned;
    }
    return 0;
}

// Parts of a sample: streams and chains have two, the others one.
int PartsOf(Kind kind)
{
    // WriteSoundBanks derives the weights and the links from this count. Its link formula makes a
    // pair point at each other only when the count is two, so a longer linked stream needs a
    // different formula.
    switch (kind) {
    case Kind::Chain:
    case Kind::OrderedStream:
    case Kind::RandomStream:
    case Kind::LinkedStream:
        return 2;
    default:
        return 1;
    }
}

std::vector<uint8_t> Pcm16(const std::vector<int16_t>& values)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(values.size() * 2);
    for (int16_t v : values) {
        // Low byte first. The cast to unsigned keeps the bit pattern, so -2 (0xFFFE) becomes FE,
        // FF.
        bytes.push_back(uint8_t(uint16_t(v)));
        bytes.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return bytes;
}

// A buzz: a sawtooth, quantised as the PCM's integer steps.
std::vector<int16_t> BuzzSignal(uint32_t rate, uint32_t frames, uint32_t periodFrames)
{
    // Each period climbs from -8000 to just under 8000 and then drops back. With a period of 90,
    // frame 0 gives -8000, frame 45 gives 0 and frame 89 gives 7822. The period must not be zero;
    // PartEntry passes 90 to 160.
    std::vector<int16_t> out(frames);
    for (uint32_t i = 0; i < frames; ++i)
        out[i] = int16_t(int32_t(i % periodFrames) * 16000 / int32_t(periodFrames) - 8000);
    (void)rate;
    return out;
}

// Fades the first and last 5 ms, so that no part starts or ends with a
// click.
void SoftenEdges(std::vector<int16_t>& values, uint32_t rate)
{
    // 110 frames at 22050 Hz, capped at half the signal so the two fades never overlap. An empty
    // signal gives an edge of 0, the loop does not run and nothing is divided by zero.
    const size_t edge = std::min<size_t>(rate / 200, values.size() / 2);
    for (size_t i = 0; i < edge; ++i) {
        // The gain rises linearly from 0, so the very first and last values become silent and the
        // one at i = 55 of 110 is halved. The product is formed in 32 bits because it would not
        // fit in 16.
        values[i] = int16_t(int32_t(values[i]) * int32_t(i) / int32_t(edge));
        values[values.size() - 1 - i] = int16_t(int32_t(values[values.size() - 1 - i]) * int32_t(i) / int32_t(edge));
    }
}

// One part's entry; seed tells parts and samples apart.
fixtures::SampleDataEntry PartEntry(const SoundSampleRow& row, uint32_t seed)
{
    // Eight steps from 1.0 to 1.875, repeating every eight seeds. The music tracks take seeds 1 to
    // 4, so their low tones lie at 123.75, 137.5, 151.25 and 165 Hz.
    const double pitch = 1.0 + 0.125 * double(seed % 8);
    switch (row.content) {
    case Content::Music: {
        // Rounded up to whole MPEG frames: 4000 ms is 176400 samples, which becomes 154 frames or
        // 177408 samples. The product with lengthMs is 32-bit and would wrap above about 97
        // seconds.
        const uint32_t frames = (kMusicRate * row.lengthMs / 1000 + kMpegFrame - 1) / kMpegFrame * kMpegFrame;
        std::vector<int16_t> pcm = fixtures::ChordSignal(kMusicRate, 1, frames);
        // Each track its own: a slow tone over the chord.
        const std::vector<int16_t> tone = fixtures::ToneSignal(kMusicRate, 1, frames, 110.0 * pitch, 4000.0);
        // The chord is halved to leave room for the added tone, and the sum is clamped before it
        // is narrowed to 16 bits.
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = int16_t(std::clamp(int32_t(pcm[i]) / 2 + tone[i], -32767, 32767));
        fixtures::MpegAudioOptions o;
        o.layer = 2;
        o.sampleRate = kMusicRate;
        o.bitrate = 64;
        o.mode = 3;
        return fixtures::CodedEntry(fixtures::kSdtMpeg, fixtures::EncodeMpegAudio(o, pcm), uint16_t(kMusicRate),
                                    frames * 2);
    }
    case Content::Speech: {
        // About 23 ms a block at this rate.
        const int blocks = int(row.lengthMs / 23);
        const fixtures::FloatBlockStream stream = fixtures::RandomFloatBlockStream(seed, blocks, false, 0);
        return fixtures::CodedEntry(fixtures::kSdtFloatBlock, fixtures::WriteFloatBlock(stream),
                                    uint16_t(kSpeechRate), 0);
    }
    default:
        break;
    }
    const uint32_t frames = kEffectRate * row.lengthMs / 1000;
    std::vector<int16_t> pcm;
    // Music and speech have already returned, so the default case here is reached by the buzz
    // alone.
    switch (row.content) {
    case Content::Tone:
        pcm = fixtures::ToneSignal(kEffectRate, 1, frames, 440.0 * pitch, 9000.0);
        break;
    case Content::Chord:
        pcm = fixtures::ChordSignal(kEffectRate, 1, frames);
        break;
    case Content::Noise:
        pcm = fixtures::NoiseSignal(1, frames, seed, 7000);
        break;
    default:
        pcm = BuzzSignal(kEffectRate, frames, 90 + 10 * (seed % 8));
        break;
    }
    // Must come before Pcm16, which turns the values into bytes.
    SoftenEdges(pcm, kEffectRate);
    fixtures::SampleDataEntry e;
    e.sampleRate = uint16_t(kEffectRate);
    e.bitsPerSample = 16;
    e.data = Pcm16(pcm);
    e.dataLength = uint32_t(e.data.size());
    return e;
}

} // namespace

std::string BankDataStem(const SoundBankRow& bank)
{
    // Works on a copy, so the table keeps its backslashes: "GLOBAL\" and "HAND" give
    // "GLOBAL/HAND".
    std::string folder = bank.folder;
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    return folder + bank.name;
}

const std::vector<SoundBankRow>& SoundBankTable()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<SoundBankRow> table = MakeTable();
    return table;
}

std::filesystem::path SoundRootOf(const std::filesystem::path& root)
{
    return root / "data" / "sound" / "SFX";
}

int WriteSoundBanks(const std::filesystem::path& root, std::string* why)
{
    const std::filesystem::path soundRoot = SoundRootOf(root);
    // Declared outside the bank loop so that it keeps counting across banks; restarting it for
    // each bank would make their noises repeat.
    uint32_t seed = 1;
    for (const SoundBankRow& bank : SoundBankTable()) {
        std::string folderName = bank.folder;
        // The emptiness test comes first because back() on an empty string is undefined. Only the
        // final backslash is dropped, as it would become part of the folder name where it is not a
        // separator.
        if (!folderName.empty() && folderName.back() == '\\')
            folderName.pop_back();
        const std::filesystem::path folder = soundRoot / folderName;
        std::error_code error;
        // A folder that already exists is not an error, which matters because several banks share
        // one. It has to exist before the data and map files are written into it.
        std::filesystem::create_directories(folder, error);
        if (error) {
            if (why)
                *why = "cannot make " + folder.string() + ": " + error.message();
            return -1;
        }
        if (bank.soundFont) {
            // The folder is already made at this point. On failure the reason comes from that
            // writer through why, and banks written earlier stay on disk.
            if (WriteSoundFontSampleBank(soundRoot, bank, why) != 0)
                return -1;
            continue;
        }
        fixtures::BankMap map;
        fixtures::SfxMap sfx;
        sfx.banks.resize(1);
        sfx.banks[0].categoryMask = bank.categoryMask;
        // Fresh for each bank, so entry numbers start again at 1 in every data file.
        std::vector<fixtures::SampleDataEntry> entries;
        for (const SoundSampleRow& row : bank.samples) {
            fixtures::SfxMapSample sample;
            sample.id = row.id;
            sample.priority = 100;
            sample.flags = FlagsOf(row.kind);
            sample.slot0Id = row.kind == Kind::LinkedStream ? 1 : 0;
            const int parts = PartsOf(row.kind);
            for (int part = 0; part < parts; ++part) {
                entries.push_back(PartEntry(row, seed++));
                fixtures::SfxMapVariation v;
                // Weights are cumulative and the last part always reaches 0xFFFF: two parts get
                // 32767 and 65535, a single part gets 65535.
                v.weight = uint32_t(0xFFFF * (part + 1) / parts);
                if (row.loudness) {
                    v.volumeMin = 0;
                    v.volumeMax = 100;
                    v.slot1Id = 2;
                    v.slot1Flags = 1;
                }
                if (row.kind == Kind::Chain) {
                    v.intervalMinMs = 400;
                    v.intervalMaxMs = 1600;
                }
                if (row.kind == Kind::LinkedStream)
                    v.links.push_back({uint32_t(parts - part), 0, 255}); // each part leads to the other
                // The size is read after the push above, so this is the one-based number of the
                // part's entry. In OBJECT_FLIES sample 244 gets 1 and the two parts of 338 get 2
                // and 3. The length is the row's nominal one, not the rounded length of the coded
                // data.
                v.entries.push_back({uint32_t(entries.size()), 0xFFFF, row.lengthMs, 1});
                sample.variations.push_back(v);
            }
            sfx.banks[0].samples.push_back(sample);
        }
        // A bank without samples, such as OBJECT_TORCH, gets no data file and names none in its
        // map, but its pair of map files is still written below.
        if (!entries.empty()) {
            map.files.push_back({BankDataStem(bank), 0x1});
            const std::vector<uint8_t> data = fixtures::WriteSampleData(entries);
            const std::filesystem::path file = soundRoot / (BankDataStem(bank) + "MW.sdt");
            if (!fixtures::WriteFileBytes(file.string(), data.data(), data.size())) {
                if (why)
                    *why = "cannot write " + file.string();
                return -1;
            }
        }
        if (!fixtures::WriteSoundBank(folder.string() + "/", bank.name, fixtures::WriteBankMap(map),
                                      fixtures::WriteSfxMap(sfx))) {
            if (why)
                *why = std::string("cannot write the bank ") + bank.name;
            return -1;
        }
    }
    return 0;
}

} // namespace tools
