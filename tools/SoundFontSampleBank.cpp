/*
 * Builds a sound bank in memory and then writes it to disk. One loop over the bank's rows fills
 * the fallback tones and the map's samples side by side, so a sample's number and its tone's place
 * in the data stay matched. Rows are checked before the disk is touched, so a refused bank leaves
 * no files. The maps go out last, after the data they name.
 */
#include "tools/SoundFontSampleBank.h"

#include <system_error>
#include <vector>

#include "fixtures/SampleDataWriter.h"
#include "fixtures/SoundFontWriter.h"
#include "fixtures/SoundMapWriter.h"
#include "fixtures/TempDir.h"

namespace tools {

namespace {

constexpr uint8_t kSoundFontBankFile = 0x4; // BANK.map kind flags: SoundFont, falling back to mapped data
constexpr uint32_t kSamplePriority = 100;   // as the set's other samples

// Returns -1 so that a caller can report and leave in one statement; why may be null.
int Fail(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return -1;
}

} // namespace

int WriteSoundFontSampleBank(const std::filesystem::path& soundRoot, const SoundBankRow& bank, std::string* why)
{
    const fixtures::SoundFontBank font = fixtures::ToneSoundFont();
    const std::vector<uint8_t> sf2 = fixtures::WriteSoundFont(font);
    const std::string fileStem = BankDataStem(bank);

    // The map and the fallback: entry i is the tone of the preset that entry
    // i plays as a note, as 16-bit PCM.
    fixtures::BankMap map;
    map.files.push_back({fileStem, kSoundFontBankFile});
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    sfx.banks[0].categoryMask = bank.categoryMask;
    std::vector<fixtures::SampleDataEntry> entries;
    for (const SoundSampleRow& row : bank.samples) {
        if (row.kind != SoundVoiceKind::Single)
            return Fail(why, "sample " + std::to_string(row.id) + " of the SoundFont bank " + bank.name +
                                 " is not a single note");
        // The size is read before this row's entry is added, so it counts from 0: with four
        // presets the fifth row wraps to preset 4 % 4 = 0.
        const fixtures::SoundFontPreset& preset = font.presets.at(entries.size() % font.presets.size());
        const fixtures::SoundFontSample& tone = font.samples.at(preset.sample);
        fixtures::SampleDataEntry entry;
        entry.sampleRate = uint16_t(tone.rate);
        entry.bitsPerSample = 16;
        for (int16_t v : tone.data) {
            // Low byte first: -2 is 0xFFFE and is stored as FE, FF.
            entry.data.push_back(uint8_t(uint16_t(v)));
            entry.data.push_back(uint8_t(uint16_t(v) >> 8));
        }
        entry.dataLength = uint32_t(entry.data.size());
        entries.push_back(entry);

        fixtures::SfxMapSample sample;
        sample.id = row.id;
        sample.priority = kSamplePriority;
        fixtures::SfxMapVariation variation;
        // The entry is already added here, so the numbers start at 1: the first row refers to
        // entry 1.
        variation.entries.push_back({uint32_t(entries.size()), 0xFFFF, row.lengthMs, 1});
        sample.variations.push_back(variation);
        sfx.banks[0].samples.push_back(sample);
    }
    if (entries.empty())
        return Fail(why, std::string("the SoundFont bank ") + bank.name + " has no samples");
    const std::vector<uint8_t> sdt = fixtures::WriteSampleData(entries);

    const std::filesystem::path stem = soundRoot / fileStem;
    // On POSIX a backslash is an ordinary character in a name, so without this "a\b" would become
    // one folder instead of two.
    std::string folder = bank.folder;
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    std::error_code ec;
    std::filesystem::create_directories(stem.parent_path(), ec);
    // Skipped after a failure, since a second call would overwrite the first error in ec.
    if (!ec)
        std::filesystem::create_directories(soundRoot / folder, ec);
    if (ec)
        return Fail(why, "cannot make the folders of " + stem.string() + ": " + ec.message());
    for (const char* suffix : {"MD", "MW"}) {
        const std::string base = stem.string() + suffix;
        if (!fixtures::WriteFileBytes(base + ".sdt", sdt.data(), sdt.size()) ||
            !fixtures::WriteFileBytes(base + ".sf2", sf2.data(), sf2.size()))
            return Fail(why, "cannot write " + base);
    }
    std::string mapFolder = (soundRoot / folder).string();
    // Adds the slash only where the folder lacks one, as the bank's name follows it.
    if (mapFolder.empty() || mapFolder.back() != '/')
        mapFolder += '/';
    if (!fixtures::WriteSoundBank(mapFolder, bank.name, fixtures::WriteBankMap(map), fixtures::WriteSfxMap(sfx)))
        return Fail(why, std::string("cannot write the bank ") + bank.name);
    return 0;
}

} // namespace tools
