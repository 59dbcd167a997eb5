#pragma once
// The names of this machine's two resync saves, the saved games from which
// a multiplayer game that has fallen out of step restarts:
// "%s%s(%s%d).%s" with the saved-games folder (the data paths' SavePath),
// "Resync", this computer's name, the file number 1 or 2, and "nsav"; for
// example "<install>/data\Save\Resync(hall-pc1).nsav".
#include <cstdint>
#include <functional>
#include <string>

#include "library/FilePath.h"

// The file numbers of the two saves.
inline constexpr int32_t kResyncSaveFiles = 2;

// The path of resync save 1 or 2 into out; false, with out empty, for any
// other number or a path of 260 characters or more.
bool BuildResyncSavePath(int32_t fileNumber, char (&out)[kMaxPath]);

// This computer's name as it names the resync saves: the host name, at most
// 260 characters. "unknown" when it cannot be read, and also when it is not
// a plain file name, so that a save never lands outside the saved-games
// folder.
std::string GetResyncComputerName();

// Reads the computer's name into its argument; false when it cannot.
using ComputerNameSource = std::function<bool(std::string& name)>;
// Test hook: replaces the system's host name; an empty function restores it.
void SetComputerNameSource(ComputerNameSource source);
