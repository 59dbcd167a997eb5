#include "game/creatures/WeaponSounds.h"

WeaponSoundEntry WeaponSoundTable[kWeaponSoundCount] = {
    {1, "WEAPON_METAL", 0},
    {2, "WEAPON_WOOD", 0},
    {3, "WEAPON_FLESH", 0},
    {15, "WEAPON_SCYTHE", 0},
};
