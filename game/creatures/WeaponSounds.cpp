/*
 * Maps a weapon material and a struck material kind to a sample and effect: FindWeaponSound picks
 * the row, then WeaponHitPairFor picks the pair in it.
 */
#include "game/creatures/WeaponSounds.h"

// Pairs in stored order: material kinds 1, 2, 3, 4, 5, 7, 6.
WeaponSoundEntry WeaponSoundTable[kWeaponSoundCount] = {
    {1, "WEAPON_METAL", 0, {{276, 0}, {444, 0}, {275, 0}, {443, 313}, {274, 313}, {445, 0}, {274, 0}}},
    {2, "WEAPON_WOOD", 0, {{276, 0}, {444, 0}, {275, 0}, {443, 0}, {274, 0}, {445, 0}, {274, 0}}},
    {3, "WEAPON_FLESH", 0, {{276, 0}, {444, 0}, {275, 0}, {443, 0}, {274, 0}, {445, 0}, {274, 0}}},
    {15, "WEAPON_SCYTHE", 0, {{276, 0}, {444, 0}, {275, 0}, {443, 313}, {274, 313}, {445, 0}, {274, 0}}},
};

WeaponSoundEntry* FindWeaponSound(int32_t weaponId)
{
    // The pointer leads into the table itself, so a write through it changes the shared row.
    for (WeaponSoundEntry& row : WeaponSoundTable) {
        if (row.Id == kWeaponSoundEnd)
            break;
        if (row.Id == weaponId)
            return &row;
    }
    return nullptr;
}

WeaponHitPair WeaponHitPairFor(const WeaponSoundEntry& row, int32_t materialKind)
{
    // Stored index of each kind 1..7.
    static constexpr int32_t kSlot[8] = {-1, 0, 1, 2, 3, 4, 6, 5};
    // This check also keeps the index inside kSlot.
    if (materialKind < 1 || materialKind > 7)
        return WeaponHitPair{0, 0};
    // Kind 4 uses slot 3, which is {443, 313} in the WEAPON_METAL row.
    return row.Pairs[kSlot[materialKind]];
}
