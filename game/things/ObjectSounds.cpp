/*
 * Holds one sound bank handle, 0 until the load sets it.
 */
#include "game/things/ObjectSounds.h"

SoundBankHandle ObjectFliesSoundBank = 0;

void LoadObjectSoundBank()
{
    ObjectFliesSoundBank = GetSoundSystem()->LoadSoundBank("GLOBAL\\", "OBJECT_FLIES");
}
