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
constexpr uint32_t kEntryLengthMs = 500;

int Fail(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return -1;
}

} // namespace

int WriteSoundFontSampleBank(const std::filesystem::path& soundRoot, const std::string& mapFolder,
                             const std::string& bankName, const std::string& fileStem, std::string* why)
{
    const fixtures::SoundFontBank font = fixtures::ToneSoundFont();
    const std::vector<uint8_t> sf2 = fixtures::WriteSoundFont(font);

    // The fallback: the SoundFont's own tones as 16-bit PCM, one entry per
    // preset in preset order.
    std::vector<fixtures::SampleDataEntry> entries;
    for (const fixtures::SoundFontPreset& preset : font.presets) {
        const fixtures::SoundFontSample& sample = font.samples.at(preset.sample);
        fixtures::SampleDataEntry entry;
        entry.sampleRate = uint16_t(sample.rate);
        entry.bitsPerSample = 16;
        for (int16_t v : sample.data) {
            entry.data.push_back(uint8_t(uint16_t(v)));
            entry.data.push_back(uint8_t(uint16_t(v) >> 8));
        }
        entry.dataLength = uint32_t(entry.data.size());
        entries.push_back(entry);
    }
    const std::vector<uint8_t> sdt = fixtures::WriteSampleData(entries);

    const std::filesystem::path stem = soundRoot / fileStem;
    std::error_code ec;
    std::filesystem::create_directories(stem.parent_path(), ec);
    std::filesystem::create_directories(soundRoot / mapFolder, ec);
    for (const char* suffix : {"MD", "MW"}) {
        const std::string base = stem.string() + suffix;
        if (!fixtures::WriteFileBytes(base + ".sdt", sdt.data(), sdt.size()) ||
            !fixtures::WriteFileBytes(base + ".sf2", sf2.data(), sf2.size()))
            return Fail(why, "cannot write " + base);
    }

    fixtures::BankMap map;
    map.files.push_back({fileStem, kSoundFontBankFile});
    fixtures::SfxMap sfx;
    sfx.banks.resize(1);
    for (uint32_t i = 1; i <= uint32_t(font.presets.size()); ++i) {
        fixtures::SfxMapSample sample;
        sample.id = i;
        fixtures::SfxMapVariation variation;
        variation.entries.push_back({i, 0xFFFF, kEntryLengthMs, 1});
        sample.variations.push_back(variation);
        sfx.banks[0].samples.push_back(sample);
    }
    std::string folder = (soundRoot / mapFolder).string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    if (!fixtures::WriteSoundBank(folder, bankName, fixtures::WriteBankMap(map), fixtures::WriteSfxMap(sfx)))
        return Fail(why, "cannot write the bank " + bankName);
    return 0;
}

} // namespace tools
