#pragma once
// The sample set's SoundFont bank: a bank whose one bank file is of the
// SoundFont kind, so that its sounds play as notes on the SoundFont
// synthesiser, with sample data beside it as the fallback.
#include <filesystem>
#include <string>

namespace tools {

// Writes, under the sound root folder:
//   <mapFolder><bankName>BANK.map and <mapFolder><bankName>SFX.map: the bank,
//     listing one bank file "<fileStem>" (kind 0x4: a SoundFont bank that
//     falls back to mapped sample data) and samples 1 to 4, each one entry
//     (entries 1 to 4, 500 ms);
//   <fileStem>MD.sdt and <fileStem>MW.sdt: the fallback sample data, four
//     16-bit mono entries at 22,050 Hz (the SoundFont's own tones);
//   <fileStem>MD.sf2 and <fileStem>MW.sf2: the SoundFont beside each, the
//     writer's test tones (presets "Plain", "Tone_1ol", "Tone_2ol" and
//     "Tone_3ol": entries 1 to 4 play notes 60, 48, 36 and 24).
// mapFolder and fileStem are relative to soundRoot, with '/' and a trailing
// '/' on the folder. 0, or -1 with the reason in why.
int WriteSoundFontSampleBank(const std::filesystem::path& soundRoot, const std::string& mapFolder,
                             const std::string& bankName, const std::string& fileStem, std::string* why);

} // namespace tools
