#pragma once
// The weapon sound table: for each weapon material a creature strikes with,
// its sound bank and, for each material kind struck, the sample to play and
// the effect to show. The level load fills each row's bank (folder
// "GLOBAL\"); the creatures' hits play them (CCreature::ShowHitEffect).
//
// The rows are in a fixed array whose length is the row count; a lookup
// also stops at a row whose weapon id is kWeaponSoundEnd.
#include <cstdint>

#include "sound/SoundSystem.h"

// One (sample, effect) pair; 0 for none.
struct WeaponHitPair {
    uint16_t Sample;
    uint16_t Effect;
};

inline constexpr int32_t kWeaponMaterialKinds = 7;
inline constexpr uint8_t kWeaponSoundEnd = 255;

struct WeaponSoundEntry {
    uint8_t Id;              // the weapon material
    const char* BankName;
    SoundBankHandle Bank;    // 0 until loaded
    // Pairs for the struck material kinds 1, 2, 3, 4, 5, 7 and 6, in that
    // stored order (WeaponHitPairFor maps a kind to its pair).
    WeaponHitPair Pairs[kWeaponMaterialKinds];
};

inline constexpr int32_t kWeaponSoundCount = 4;
extern WeaponSoundEntry WeaponSoundTable[kWeaponSoundCount];

// The row of a weapon id, or null.
WeaponSoundEntry* FindWeaponSound(int32_t weaponId);
// The pair of a material kind 1..7 in a row; (0, 0) for other kinds.
WeaponHitPair WeaponHitPairFor(const WeaponSoundEntry& row, int32_t materialKind);
