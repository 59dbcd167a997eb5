#pragma once
// The sample set's sound banks, below "data/sound/SFX/": every bank the
// game and the sample definitions load, with every sample id the game plays
// from them, all synthesised here (tones, chords, noises and buzzes): music
// as MPEG Layer II, speech as float blocks, everything else as 16-bit PCM.
// Each bank is one folder's pair of map files and one medium-quality
// sample-data file ("<name>MW.sdt"), except the SoundFont bank, whose
// samples play as notes on the SoundFont synthesiser (SoundFontSampleBank.h);
// the same bytes on every run.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tools {

// How a sample's voice behaves.
enum class SoundVoiceKind {
    Single,        // one part, once
    Looped,        // one part, looping until stopped
    Chain,         // parts one after another with pauses, until stopped
    OrderedStream, // parts in order on one device voice
    RandomStream,  // parts chosen by weight on one device voice
    LinkedStream,  // the next part by links and parameter slot 0
    Deferred,      // started by the voice-start thread
    NotPositioned, // at the listener whatever the position
};

// What a part sounds like.
enum class SoundContent { Tone, Chord, Noise, Buzz, Music, Speech };

struct SoundSampleRow {
    uint32_t id;
    SoundVoiceKind kind;
    SoundContent content;
    uint32_t lengthMs;   // of each part
    bool loudness;       // its volume follows parameter slot 2 (0 to 100)
};

struct SoundBankRow {
    const char* folder;  // below the sound root, with its trailing '\'
    const char* name;
    uint16_t categoryMask;
    std::vector<SoundSampleRow> samples;
    // Its samples are notes of a SoundFont (".sf2") with sample data as the
    // fallback, written by WriteSoundFontSampleBank: single one-part
    // samples, the i-th playing the SoundFont's preset i - 1 (modulo its
    // four presets).
    bool soundFont = false;
};

// Every bank of the sample set and every sample in it.
const std::vector<SoundBankRow>& SoundBankTable();

// A bank's data files relative to the sound root, without the quality
// letter and suffix: "<folder with '/'><name>".
std::string BankDataStem(const SoundBankRow& bank);

// The sound root below the install folder.
std::filesystem::path SoundRootOf(const std::filesystem::path& root);

// Writes every bank below root's sound folder; 0, or -1 with the reason in
// why.
int WriteSoundBanks(const std::filesystem::path& root, std::string* why);

} // namespace tools
