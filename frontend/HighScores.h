#pragma once
// The table of the ten best level scores, "HiScores.dat" in the settings
// folder, and the high-score screen's operations (window 18: text rows
// 26-36, name inputs 37-46, OK button 47).
//
// The file is exactly 1320 bytes: ten entries of 132 bytes, best first, no
// header. An entry is the score (signed 32-bit, little-endian), the player's
// name and the level's label (32 UTF-16 units each, zero-terminated), read
// and written field by field.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CButton;
class CFrontEndComponent;

inline constexpr int32_t kHighScoreEntries = 10;
inline constexpr int32_t kHighScoreTextUnits = 32;        // per text field, terminator included
inline constexpr int32_t kHighScoreEntryBytes = 132;
inline constexpr int32_t kHighScoreFileBytes = kHighScoreEntries * kHighScoreEntryBytes;
inline constexpr const char* kHighScoreFileName = "HiScores.dat";
// The high-score screen and its gadgets.
inline constexpr int32_t kHighScoreWindow = 18;
inline constexpr int32_t kHighScoreHeaderRow = 26;        // Arg3 10
inline constexpr int32_t kHighScoreFirstRow = 27;         // rows 27-36: entries 0-9
inline constexpr int32_t kHighScoreFirstInput = 37;       // inputs 37-46: names of entries 0-9
inline constexpr int32_t kHighScoreOkButton = 47;
inline constexpr int32_t kHighScoreStoreCommand = 104;

struct HighScoreEntry {
    int32_t Score = 0;
    char16_t PlayerName[kHighScoreTextUnits] = {};   // always ended within the field
    char16_t LevelLabel[kHighScoreTextUnits] = {};
};

struct HighScoreTable {
    HighScoreEntry Entries[kHighScoreEntries];
};

// The front end's table (the default table until the first load).
HighScoreTable& HighScores();

// The built-in table: 1000000 down to 20000 with their labels and names.
void SetDefaultHighScores(HighScoreTable& table);
// The file's bytes; exactly kHighScoreFileBytes.
std::vector<uint8_t> EncodeHighScores(const HighScoreTable& table);
// 1 when the bytes are exactly one table (each text cut at its field's
// last unit); 0 otherwise, the table unchanged.
int32_t DecodeHighScores(const uint8_t* data, size_t size, HighScoreTable& table);

// Reads the table from path; a missing, unreadable or wrongly sized file
// gives the default table, which is then written to path (one log line).
// 1 when the file was taken, 0 when the default table replaced it.
int32_t LoadHighScoreFile(HighScoreTable& table, const char* path);
// Writes the table through a temporary file renamed over path, so a failed
// write leaves the old file whole; 0 success, -1 failure (logged).
int32_t SaveHighScores(const HighScoreTable& table, const char* path);
// The table's path: "HiScores.dat" in the settings folder.
std::string HighScoreFilePath();

// True when score reaches entry 9's score.
bool QualifiesForHighScore(const HighScoreTable& table, int32_t score);
// The position a score takes: the first entry whose score is not above it
// (a tie goes above the older entry); -1 when it does not qualify.
int32_t HighScorePosition(const HighScoreTable& table, int32_t score);
// Inserts the entry at its position, dropping entry 9; the position, or -1
// when it does not qualify (nothing changes).
int32_t InsertHighScore(HighScoreTable& table, const HighScoreEntry& entry);

// The level label of a campaign map number (6 "6a", 7 "6b", 8-11 the
// number minus 1, ... any other the number). Secret levels take their
// information text instead (see StartHighScoreEntry).
std::u16string HighScoreLevelLabel(int32_t mapNumber);
// The texts of an entry row: its place ("%2u"), its score ("%5ld", signed).
std::string HighScorePlaceText(int32_t entry);
std::string HighScoreScoreText(int32_t score);

// The screen's operations on the front end's table and GUI. A gadget the
// window does not have is left alone.
// Loads the settings folder's table and disables the ten name inputs.
void LoadHighScores(CFrontEndComponent& frontEnd);
// After a won campaign level (secret n: n + 25): when the level's total evil
// rating qualifies, inserts a new entry, opens its name input with the text
// focus, gives the OK button command 104, shows window 18 and hides window
// 26; 1. 0 (nothing changes) for any other game, level or rating.
int32_t StartHighScoreEntry(CFrontEndComponent& frontEnd, int32_t level);
// Command 104: takes the typed name into the level's entry and saves.
void StoreHighScoreName(CFrontEndComponent& frontEnd, int32_t level);
void EnableHighScoreRow(CFrontEndComponent& frontEnd, int32_t enabled, int32_t row);
void DisableHighScoreInputs(CFrontEndComponent& frontEnd);
// The draw callback of rows 26-36 (Arg3: the entry, 10 the header; Arg2 1
// marks the row being entered), in columns measured from the row's left
// edge in pixels.
void DrawHighScoreRow(CButton* gadget, void* owner);
