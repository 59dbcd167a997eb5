// SoundFont banks (".sf2"): the bytes pass through the structure check; the
// file form of the check agrees with it; a file that passes is loaded by the
// SoundFont manager over the FluidSynth stand-in, whose preset count is at
// most 128 and whose presets each have a name; a note of each of the first
// presets (from the bank file, by sample id) renders without fault, and the
// bank is cleared again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"
#include "platform/SoundFontCheck.h"
#include "platform/SoundFontSynth.h"
#include "sound/SoundFontBankFile.h"
#include "sound/SoundFontManager.h"
#include "sound/VoiceDescriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fixtures::TempDir dir;
    static const std::string path = dir.File("input.sf2");
    static QvSoundFontManager* manager = [] {
        auto* m = new QvSoundFontManager;
        int32_t r = -1;
        m->Init(&r);
        if (r != 0)
            std::abort(); // the stand-in always starts
        return m;
    }();

    const char* fault = platform::CheckSoundFontBytes(data, size);
    if (!fixtures::WriteFileBytes(path, data, size))
        std::abort();
    if ((platform::CheckSoundFontFile(path.c_str()) == nullptr) != (fault == nullptr))
        std::abort();

    auto* file = new QvSoundFontBankFile(nullptr, manager);
    int32_t r = -1;
    file->Open(&r, path.c_str(), 0);
    if (r == 0 && fault)
        std::abort(); // a file that fails the check never loads
    if (r == 0) {
        const uint32_t count = file->GetEntryCount();
        if (count == 0 || count > 128)
            std::abort();
        for (uint32_t preset = 0; preset < count; ++preset) {
            char name[64];
            manager->GetPresetName(&r, preset, name);
            if (r != 0 || name[0] == 0)
                std::abort();
        }
        for (uint32_t sample = 1; sample <= 4; ++sample) {
            VoiceDescriptor d;
            d.flags = kVoiceSampleNumber | kVoicePan | kVoiceVolume | kVoiceReverbMix;
            d.sampleNumber = sample + count; // wraps to preset sample - 1
            d.pan = 64;
            d.volume = 100;
            d.reverbMix = 0.25f;
            file->PlaySoundFontNote(&r, &d);
            if (r != 0)
                std::abort();
        }
        std::vector<int32_t> sum(2 * 2048, 0);
        platform::RenderSoundFontSynth(sum.data(), 2048);
        manager->AllNotesOff();
        platform::RenderSoundFontSynth(sum.data(), 256);
    }
    file->Release(); // clears bank 1
    if (manager->PresetCount() != 0)
        std::abort();
    return 0;
}
