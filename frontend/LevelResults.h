#pragma once
// The level result screens (windows 26 campaign, 27 multiplayer, 42 pet
// dungeon, 45 skirmish): the per-player result records the game left in the
// player settings turned into rows of label and value texts, the summary
// with the rating and the score, and the statistics tables.
#include <cstdint>
#include <string>
#include <vector>

class CButton;
class CFrontEndComponent;

// Rows of one player's block; rows 0-13 are used.
inline constexpr int32_t kResultBlockRows = 20;
inline constexpr int32_t kResultUsedRows = 14;
// The local player's slot; players j = 0-3 of a network or skirmish game
// are slots j + 3.
inline constexpr int32_t kResultFirstSlot = 3;
inline constexpr int32_t kResultMaxPlayers = 4;
// A value text holds at most this many characters.
inline constexpr size_t kResultValueChars = 19;

// The fields of a 68-byte result record that the screens read.
struct LevelResultRecord {
    uint32_t Stat[12] = {};     // Stat11 is 20.12 fixed point
    uint8_t Won = 0;
    uint32_t Seconds = 0;       // the game's length
    uint8_t Byte65 = 0, Byte66 = 0;
};

// Reads the fields field by field (little-endian); a short record reads as
// zeros.
LevelResultRecord ReadLevelResultRecord(const uint8_t* bytes, size_t size);

struct ResultRow {
    int32_t LabelText = 0;      // text id; 0 an unused row
    std::string Value;          // the language's encoding, at most 19 characters
};
struct ResultBlock {
    ResultRow Rows[kResultBlockRows];
};

// "%02lu : %02lu": hours and minutes from an hour on, else minutes and
// seconds.
std::string FormatResultTime(uint32_t seconds);
// A 20.12 fixed-point value as its whole part and two decimals ("5.50").
std::string FormatResultFixed(uint32_t value);
// The weighted score of a record (32-bit integer arithmetic).
int32_t ComputeResultScore(const LevelResultRecord& record);
// The rating line's text id for a rating percentage.
int32_t ResultRatingText(int32_t percent);
// Blocks by last game mode (2 skirmish: the level's player count, 3
// multiplayer: 4, otherwise 1).
int32_t ResultBlockCount(int32_t lastMode, int32_t levelPlayers);

// The front end's result blocks (empty until built).
std::vector<ResultBlock>& LevelResults();
// The player count of the skirmish level just played, set by the level
// selection when it reads the selected level's header; 4 until then.
int32_t& ResultLevelPlayerCount();
// The map number of the campaign level a result shows: secret level n is
// n + 25, else the current campaign level.
int32_t ResultCampaignLevel();

// Fills the row labels and values of one block from a record; attempts is
// the level's attempt count for row 13.
void FillPlayerResult(ResultBlock& block, const LevelResultRecord& record, int32_t attempts);
// Allocates the blocks of the last game and fills them from the records.
void BuildLevelResults(CFrontEndComponent& frontEnd);
// kind: 1 pet dungeon, 2 multiplayer, 3 skirmish, 4 campaign.
void StartLevelResult(CFrontEndComponent& frontEnd, int32_t kind);
// The table's scroll bar range of the last game's window.
void SetLevelResultScrollRange(CFrontEndComponent& frontEnd);
// The score the summary shows for the last game.
int32_t LevelResultScore();

// Draw callbacks of the result windows.
void DrawResultSummary(CButton* gadget, void* owner);
void DrawResultTable(CButton* gadget, void* owner);
void DrawPlayersResultTable(CButton* gadget, void* owner);
