#pragma once
// The weapon sound table: the sound banks of the weapon materials whose
// samples a creature's hits play. The level load fills each entry's bank
// (folder "GLOBAL\"); the creatures issue plays them.
#include <cstdint>

#include "sound/SoundSystem.h"

struct WeaponSoundEntry {
    uint8_t Id;              // the weapon material
    const char* BankName;
    SoundBankHandle Bank;    // 0 until loaded
};

inline constexpr int32_t kWeaponSoundCount = 4;
extern WeaponSoundEntry WeaponSoundTable[kWeaponSoundCount];
