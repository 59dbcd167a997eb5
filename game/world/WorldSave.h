#pragma once
// Saved games: one file of blocks in a fixed order, each written by its
// owner (little-endian, no headers of their own between blocks):
//
//   offset  size  contents
//        0     8  two 32-bit words: 220, then 1 (the second is checked)
//        8    64  the build text: the source's date (11 characters)
//                 directly followed by its time (8), zero-padded
//       72   122  the level-state block (layout below)
//      194    64  the level name, 8-bit text, zero-padded
//      258     4  the game turn
//      262     4  GameSeed
//      266    42  the six level objectives, 7 bytes each: 16-bit
//                 objective, byte value, 32-bit reached value
//      308        the settings block (library/SettingsBlock.h)
//                 the research order (CResearchOrder::Save)
//                 the players (PlayerManager::Save)
//                 the map (CMap::Save: 100, (width << 16) + height,
//                 10 bytes a tile, the last-update turn)
//                 the rooms (CRoomManager::Save)
//                 the things (ThingManager::Save)
//                 the triggers (CWorld::SaveTriggers)
//               24  the invasion-party counts (bytes)
//              274  the camera (CCamera::Save; 274 zero bytes without a
//                   camera, skipped when read back)
//                 the player messages (PlayerMessageQueue::Save)
//                 the list orders (SaveListOrders: the tag hint and every
//                 tag list's members, head first; WorldListOrder.cpp)
//
// The level-state block (offsets within the block):
//     0   2  the local player's tag
//     2  64  the four timed areas: x0, y0, x1, y1, signed 32-bit, area 0 first
//    66   4  the four timed-area keys
//    70   8  the four timed-area turn counters (unsigned 16-bit)
//    78   1  pending world event kind (255 = none)
//    79   1  pending world event value
//    80   4  pending world event duration, seconds
//    84   4  pending world event start time (the saving machine's clock, ms;
//            a load restarts it)
//    88   4  TimeToPlaceNextGeneratedSpecial
//    92   1  CurrentNoOfGeneratedSpecialsOnLevel
//    93   1  HornedReaperTypeId
//    94   1  the level option byte
//    95   4  LevelScore
//    99   4  LevelScoreSet
//   103   4  LevelTimeLimit (turns left)
//   107   4  NumberOfNonUniqueCreatureDescriptors
//   111   4  bContinualHeroInvasion
//   115   2  SpecialInfoPlayerId
//   117   4  SpecialInfoMaximumSlaps
//   121   1  SpecialInfoNextRoomTypeId
//
// Only a build of the source that wrote a file reads it back (the build
// text: the last commit's time, so g++ and clang builds of one commit and a
// rebuild read each other's files). A file is
// checked (its two words, its build text and its level name: a plain name
// whose main file is present) before the running game is touched; a file
// refused there leaves the game as it was. What cannot be checked before
// the level is read again (a block cut short, a forced tag id that is out
// of range or taken) fails the load with the game emptied, and the caller
// abandons the game.
//
// Saving writes the whole file to memory first, then to a temporary file
// beside the target that replaces the target only when it was written in
// full: a failed save loses nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/DiscFile.h"

inline constexpr uint32_t kSavedGameWord1 = 220;
inline constexpr uint32_t kSavedGameWord2 = 1;
inline constexpr size_t kSavedGameBuildTextSize = 64;
inline constexpr size_t kLevelStateBlockSize = 122;
inline constexpr size_t kSavedGameLevelNameSize = 64;
inline constexpr size_t kSavedLevelObjectiveSize = 7;
inline constexpr size_t kSavedGameInvasionCounts = 24;
inline constexpr size_t kSavedGameCameraSize = 274;

// Offsets of the fixed blocks.
inline constexpr size_t kSavedGameBuildTextAt = 8;
inline constexpr size_t kSavedGameLevelStateAt = 72;
inline constexpr size_t kSavedGameLevelNameAt = 194;
inline constexpr size_t kSavedGameTurnAt = 258;
inline constexpr size_t kSavedGameSeedAt = 262;
inline constexpr size_t kSavedGameObjectivesAt = 266;
inline constexpr size_t kSavedGamePrologueSize = 308;

// A saved game is read whole into memory; a file larger than this is no
// saved game (a 256 x 256 level with every thing in use is far below it).
inline constexpr int32_t kSavedGameMaxFileSize = 64 * 1024 * 1024;

// The quick-save file's name below the save folder.
inline constexpr const char* kQuickSaveName = "QuickSave.QSAV";

// This build's text: the date ("Mmm dd yyyy") directly followed by the
// time ("hh:mm:ss", UTC) of the source it was built from: SOURCE_DATE_EPOCH
// or the last commit's time when the build folder was configured, else the
// source tree's CMakeLists.txt's time (cmake/BuildText.cmake). A test sets
// another (at most 63 characters; null restores the build's own).
const char* GetSavedGameBuildText();
void SetSavedGameBuildText(const char* text);

// The quick-save path for the game mode: the save folder, then "MPD"
// (mode 4) or "Skirmish" (mode 2), then "QuickSave.QSAV". False when it
// does not fit.
bool BuildQuickSavePath(const char* saveFolder, int32_t gameMode, std::string& out);
// Makes the saved games' folder, and any folder above it that is missing;
// an empty name is the base folder, which exists. true when the folder is
// there afterwards; otherwise one log line.
bool MakeSaveFolder(const char* folder);

// The front end's current-level name, which a saved game's level name
// replaces. The front end installs its setter; null (the default) keeps
// nothing.
using FrontEndLevelNameHook = void (*)(const char16_t* name);
void SetFrontEndLevelNameHook(FrontEndLevelNameHook hook);
FrontEndLevelNameHook GetFrontEndLevelNameHook();

class CWorld;

// The list-order block: the order of every tag list of the game (the thing
// kinds' lists, the free creatures, each player's owned things, rooms and
// tortured creatures, the room manager's lists, each room's creatures,
// bodies, stored objects and furniture, each tile's things) and the tag
// table's search hint, which a load gives back as they were saved (a list
// walked in another order changes who acts first).
struct SavedListOrder {
    uint8_t Family = 0;
    uint32_t Key = 0;
    std::vector<uint16_t> Tags;   // head first
};
// A player's play state that its own block does not carry (see
// CPlayer::WritePlayState).
struct SavedPlayState {
    uint8_t Number = 0;
    int32_t MaxManaGainPerSecond = 0;   // mana per second
    std::vector<int32_t> Clocks;        // TimeLastCast, TimeLastChecked per spell record (game turns)
};
struct SavedListOrders {
    uint16_t TagHint = 1;
    std::vector<SavedListOrder> Lists;
    std::vector<SavedPlayState> Players;
};
// 1 when written.
int32_t SaveListOrders(CWorld& world, FileSystem::QvFile* file);
// Reads the block; 0 and one log line when it is cut short or damaged.
int32_t ReadListOrders(FileSystem::QvFile* file, SavedListOrders& out);
// Reads the block into the orders the next CWorld::FinishSavedGameLoad links
// (every reader of a saved game's blocks calls it after the messages).
int32_t ReadPendingListOrders(FileSystem::QvFile* file);
// Links every list as saved (each list of a family emptied first), sets
// the tag hint and gives the players their play state; 0 and one log line
// when a list names a tag that is no live member of its kind, or names one
// twice, or a play state names no player or another spell count.
int32_t ApplyListOrders(CWorld& world, const SavedListOrders& orders);

// A file in memory, through which saved games are written and read: the
// owners write their blocks into it one by one, and the whole file reaches
// the disc in one write; a file read whole is handed to the owners' loaders
// the same way. Reads stop at the end (a short read answers fewer bytes);
// writes append at the position.
class SavedGameBuffer : public FileSystem::QvFile {
public:
    SavedGameBuffer() = default;
    explicit SavedGameBuffer(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    int32_t Close() override { return 0; }
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    // Origins 0 (start), 1 (position) and 2 (end); -1 outside the bytes.
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t GetSize() override { return int32_t(m_bytes.size()); }
    int32_t Tell() override { return int32_t(m_position); }
    const void* Map() override { return m_bytes.data(); }
    int32_t Flush(int32_t* result) override { return *result = 0; }
    int32_t Open(int32_t* result, const char*, uint32_t) override { return *result = -1; }

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    std::vector<uint8_t>& Bytes() { return m_bytes; }
    size_t Position() const { return m_position; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
};
