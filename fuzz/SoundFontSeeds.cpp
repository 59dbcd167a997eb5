// Seeds of fuzz_soundfont: SoundFont banks from the fixture writer (the test
// tones, a looped sample over several banks, one preset alone) and one whose
// hydra fails the structure check.
#include <cstdint>
#include <string>
#include <vector>

#include "SeedFormats.h"
#include "fixtures/SoundFontWriter.h"

namespace fuzzing {

void AddSoundFontSeeds(std::vector<Seed>& seeds)
{
    const std::string format = "soundfont";
    // The test tones, cut short: a fuzzer mutates small inputs faster.
    fixtures::SoundFontBank tones = fixtures::ToneSoundFont();
    for (fixtures::SoundFontSample& s : tones.samples)
        s.data.resize(800);
    seeds.push_back({format, "tones", fixtures::WriteSoundFont(tones)});

    fixtures::SoundFontBank looped;
    looped.name = "looped";
    fixtures::SoundFontSample sample;
    sample.name = "loop";
    sample.data = fixtures::SineTone(2000, 11025, 440.0, 12000);
    sample.rate = 11025;
    sample.originalPitch = 69;
    sample.looped = true;
    sample.loopStart = 100;
    sample.loopEnd = 1900;
    looped.samples.push_back(sample);
    looped.presets.push_back({"Held_1ol", 0, 3, 0});
    looped.presets.push_back({"Held_3ol", 5, 3, 0});
    looped.presets.push_back({"Other bank", 0, 9, 0});
    seeds.push_back({format, "looped_banks", fixtures::WriteSoundFont(looped)});

    fixtures::SoundFontBank one;
    fixtures::SoundFontSample click;
    click.name = "click";
    click.data = {0, 30000, -30000, 0};
    one.samples.push_back(click);
    one.presets.push_back({"Click_2ol", 0, 0, 0});
    seeds.push_back({format, "one_preset", fixtures::WriteSoundFont(one)});

    fixtures::SoundFontBank damaged = tones;
    damaged.damagedHydra = "shdr";
    damaged.damageBytes = 2;
    seeds.push_back({format, "damaged_shdr", fixtures::WriteSoundFont(damaged)});
}

} // namespace fuzzing
