#pragma once
// The sound banks of the object code.
#include "sound/SoundSystem.h"

// The bank "OBJECT_FLIES" of the folder "GLOBAL\", loaded when the world is
// attached; 0 when it could not be loaded.
extern SoundBankHandle ObjectFliesSoundBank;

// Loads the objects' sound bank and keeps its handle.
void LoadObjectSoundBank();
