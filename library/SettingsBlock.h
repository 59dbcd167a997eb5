#pragma once
// The settings block of a saved game: the part of the settings that
// describes the game being played (end-of-game slot records, mode, options,
// level numbers) and, in a campaign level, the player's campaign progress;
// in a custom game the five item tables follow it.
//
// Layout (little-endian, no padding), 849 bytes:
//     0  476  end-of-game records of slots 1 to 7, 68 bytes each
//   476    4  GameMode
//   480    4  LocalPlayerNumber
//   484    4  ReturnMenu
//   488    4  flags: bit 0 GenerateSpecials, 1 PetDungeonFromCommandLine,
//             2 LevelFromCommandLine, 3 FogOfWar, 4 ImpenetrableWalls
//   492    4  ExtraGameOption
//   496    4  LoseHeartType
//   500    2  MaxCreatures
//   502    2  GoldDensity
//   504    2  ManaRegeneration
//   506    2  GameDuration
//   508    1  LevelNumber
//   509    1  MpdLevelNumber
//   510    1  CustomGameByte
//   511  100  mode 1 only: status of campaign levels 1 to 25
//   611   64  mode 1 only: secret levels 0 to 15 available
//   675   64  mode 1 only: secret levels 0 to 15 completed
//   739    1  mode 1 only: SecretLevelCount
//   740    1  mode 1 only: low 8 bits of SecretLevelNumber
//   741   64  mode 1 only: special levels 0 to 15 completed
//   805   24  zero
//   829   20  counts of item tables 1, 3, 5, 2, 4
// (bytes 511 to 804 are zero in other modes). In mode 2 the entries of the
// item tables follow, 5 bytes each (8-bit type id, 32-bit value), tables in
// the order 1, 3, 5, 2, 4.
//
// Reading checks the whole block before it changes anything: a short block,
// or a custom game whose item-table count is above kSettingsBlockMaxTableCount,
// is refused and leaves memory and registry as they were.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

class ByteReader;
class CSettings;

inline constexpr size_t kSettingsBlockFixedSize = 849;
inline constexpr size_t kSettingsBlockEntrySize = 5;
inline constexpr int kSettingsBlockCampaignLevels = 25;
// Item types are numbered by an 8-bit id, so no table holds more entries.
inline constexpr uint32_t kSettingsBlockMaxTableCount = 256;

// The game mode whose block carries the campaign progress, and the one
// whose block carries the item tables.
inline constexpr int32_t kSettingsBlockCampaignMode = 1;
inline constexpr int32_t kSettingsBlockCustomMode = 2;


// The block as the settings hold it now, appended to out. False (out
// unchanged) in a custom game whose item table holds more entries than a
// block may carry, as such a block could not be read back.
bool BuildSettingsBlock(const CSettings& settings, std::vector<uint8_t>& out);

// The size of the whole block whose first kSettingsBlockFixedSize bytes are
// given; 0 when those bytes describe a block that would be refused.
size_t SettingsBlockSize(const uint8_t* fixedPart);

// Reads one block from the reader's position into the settings. 1 on
// success, with the reader past the block; 0 when the block is short or
// refused, with nothing changed (the reader's position included).
int32_t ReadSettingsBlock(CSettings& settings, ByteReader& reader);
