#pragma once
// The sample set's SoundFont bank: a bank whose one bank file is of the
// SoundFont kind, so that its sounds play as notes on the SoundFont
// synthesiser, with sample data beside it as the fallback.
#include <filesystem>
#include <string>

#include "tools/SoundBanks.h"

namespace tools {

// Writes bank (a row of the sample set's table) under the sound root folder,
// with stem = BankDataStem(bank):
//   <folder><name>BANK.map and <folder><name>SFX.map: the bank, its category
//     mask, listing one bank file "<stem>" (kind 0x4: a SoundFont bank that
//     falls back to mapped sample data) and the rows' samples in table
//     order, the i-th (from 1) one variation of entry i, row.lengthMs long;
//   <stem>MD.sf2 and <stem>MW.sf2: the SoundFont, the writer's test tones
//     (presets "Plain", "Tone_1ol", "Tone_2ol" and "Tone_3ol": entry i plays
//     preset i - 1 modulo 4, notes 60, 48, 36 and 24);
//   <stem>MD.sdt and <stem>MW.sdt beside them: the fallback sample data,
//     entry i the 16-bit mono tone at 22,050 Hz of the same preset.
// Every row must be a single one-part sample (a note has no loop, chain or
// stream). 0, or -1 with the reason in why.
int WriteSoundFontSampleBank(const std::filesystem::path& soundRoot, const SoundBankRow& bank, std::string* why);

} // namespace tools
