/*
 * Turns the player records of the level just played into the rows of the result windows and draws
 * them. StartLevelResult comes first: it reads the level's header, starts the camera path and has
 * BuildLevelResults fill g_results, one block per shown player. The draw callbacks then read those
 * blocks, along with scores and ratings taken straight from the player settings. The mode of the
 * last game decides how many blocks there are, which window and scroll bar apply and where the
 * score comes from.
 */
#include "frontend/LevelResults.h"

#include <cstdio>

#include "frontend/CampaignLevels.h"
#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndNavigation.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/LevelBriefing.h"
#include "frontend/LevelSelection.h"
#include "frontend/ScreenText.h"
#include "game/gui/Gadget.h"
#include "game/gui/Sliders.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/PlayerSettings.h"
#include "library/Settings.h"
#include "library/TextConvert.h"
#include "library/TextSystem.h"
#include "sound/SpeechSystem.h"

namespace {

// These are values of PreviousGameMode. The kind passed to StartLevelResult is numbered
// differently: a campaign level is mode 1 but kind 4, a pet dungeon mode 4 but kind 1.
constexpr int32_t kCampaignMode = 1, kSkirmishMode = 2, kMultiplayerMode = 3, kPetDungeonMode = 4;
// Secret levels are numbered after the ordinary ones: secret level 2 is campaign level 27.
constexpr int32_t kSecretLevelBase = 25;
// Bytes of a level name in the language's encoding, terminator included.
constexpr size_t kResultLevelNameBytes = 256;
constexpr int32_t kLastRatedLevel = 25;
// Attempt counts of pet dungeons follow those of campaign levels 1 to 30 in the same numbering, so
// pet dungeon 1 is entry 31.
constexpr int32_t kPetDungeonAttemptBase = 30;
// Record field offsets (bytes).
constexpr size_t kWonOffset = 48, kSecondsOffset = 61, kByte65Offset = 65, kByte66Offset = 66;
// Stat11 is a fixed-point number with 12 fraction bits: 4096 stands for 1.00 and 6144 for 1.50.
constexpr uint32_t kFixedOne = 4096;

// Label text ids of rows 0-13.
constexpr int32_t kRowLabels[kResultUsedRows] = {1516, 1410, 1508, 1413, 1509, 1510, 1511,
                                                 1411, 1512, 1513, 1514, 1429, 1515, 1636};
// Rows 2-11: which Stat each shows; Stat7 is signed.
constexpr int32_t kRowStats[10] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10};
constexpr int32_t kSignedStat = 7;
// DrawRow leaves a row with this label blank, though the row keeps its place in the table. Row 2
// carries it.
constexpr int32_t kEmptyLabel = 1508;
constexpr int32_t kWonText = 21, kLostText = 22;
// The score's weights of Stat0 to Stat10 (Stat11 counts 26 per whole unit).
constexpr uint32_t kScoreWeights[11] = {40, 50, 5, 5, 1, 1, 2, 5, 20, 40, 50};
constexpr uint32_t kFixedWeight = 26;

// Result windows' gadgets.
constexpr int32_t kCampaignTable = 180, kMultiplayerTable = 185, kSkirmishTable = 195, kPetDungeonTable = 545;

// Empty until BuildLevelResults has run, and again when that finds no valid player count; the
// table callbacks test for this before they touch block 0.
std::vector<ResultBlock> g_results;
// Counts only after a skirmish; callers set it through ResultLevelPlayerCount before the results
// are built.
int32_t g_levelPlayers = kResultMaxPlayers;

std::string Format(const char* format, unsigned long a)
{
    char text[32];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

std::string CutValue(const char* text)
{
    std::string value = text ? text : "";
    // The limit is in bytes of the narrow text. A null text gives an empty value.
    if (value.size() > kResultValueChars)
        value.resize(kResultValueChars);
    return value;
}

int32_t LastMode()
{
    return GetSettings().Game.PreviousGameMode;
}

CButton* FindGadget(CFrontEndComponent& frontEnd, int32_t window, int32_t key)
{
    CWindow* found = frontEnd.Gui.FindWindow(window);
    for (CButton* gadget = found ? found->FirstGadget : nullptr; gadget; gadget = gadget->Next) {
        if (gadget->KeyId == key)
            return gadget;
    }
    return nullptr;
}

// The table's scroll bar: the gadget after it when that is a slider.
CVerticalSlider* BarAfter(CButton* gadget)
{
    // The type test has to precede the cast, because the gadget that follows a table may be of
    // another kind.
    if (!gadget || !gadget->Next || gadget->Next->Type != kGadgetVerticalSlider)
        return nullptr;
    return static_cast<CVerticalSlider*>(gadget->Next);
}

void DrawRow(const ResultRow& row, const QvRect& labelRect, const QvRect& valueRect, int font)
{
    if (row.LabelText == 0 || row.LabelText == kEmptyLabel)
        return;
    DrawScreenText(font, kScreenTextHighlight, labelRect, GetText(uint32_t(row.LabelText)), kTextLeft, kTextMiddle);
    DrawScreenText(font, kScreenTextGlow, valueRect, row.Value.c_str(), kTextRight, kTextMiddle);
}

} // namespace

LevelResultRecord ReadLevelResultRecord(const uint8_t* bytes, size_t size)
{
    LevelResultRecord record;
    // A missing or short record gives a default record rather than a partly filled one, so callers
    // can pass on a null slot without a test.
    if (!bytes || size < size_t(CPlayerSettings::kSlotRecordSize))
        return record;
    ByteReader reader(bytes, size);
    for (uint32_t& stat : record.Stat)
        stat = reader.U32();
    reader.Seek(kWonOffset);
    record.Won = reader.U8();
    // The seconds start at an odd offset and take four bytes, 61 to 64, ending just before byte
    // 65. Reading through the byte reader avoids an unaligned access.
    reader.Seek(kSecondsOffset);
    record.Seconds = reader.U32();
    reader.Seek(kByte65Offset);
    record.Byte65 = reader.U8();
    reader.Seek(kByte66Offset);
    record.Byte66 = reader.U8();
    return record;
}

std::string FormatResultTime(uint32_t seconds)
{
    // From one hour on the seconds are dropped: 3725 seconds read "01 : 02" as hours and minutes,
    // while 125 seconds read "02 : 05" as minutes and seconds.
    const unsigned long hours = seconds / 3600, minutes = (seconds / 60) % 60, rest = seconds % 60;
    char text[32];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%02lu : %02lu", hours, minutes);
    else
        std::snprintf(text, sizeof text, "%02lu : %02lu", minutes, rest);
    return text;
}

std::string FormatResultFixed(uint32_t value)
{
    // Hundredths with a leading zero: 5.05 must not read as 5.5.
    const unsigned long whole = value / kFixedOne;
    // The remainder is cut, not rounded. For 20685 the whole part is 5 and the remainder 205, and
    // 20500 / 4096 gives 5, so the text is "5.05".
    const unsigned long hundredths = ((value % kFixedOne) * 100u) / kFixedOne;
    char text[32];
    std::snprintf(text, sizeof text, "%lu.%02lu", whole, hundredths);
    return text;
}

int32_t ComputeResultScore(const LevelResultRecord& record)
{
    // 32-bit arithmetic wrapping as the stored words do.
    const uint32_t fixed = record.Stat[11];
    // The fraction is first cut to hundredths, then weighted, then cut again. A Stat11 of 6144
    // gives 26 for the whole unit and 26 * 50 / 100 = 13 for the half, 39 in all.
    uint32_t score = kFixedWeight * (fixed / kFixedOne) + (kFixedWeight * (((fixed % kFixedOne) * 100u) / kFixedOne)) / 100u;
    for (int32_t i = 0; i < 11; ++i)
        score += kScoreWeights[i] * record.Stat[i];
    // A negative Stat7 also comes out right through the wrapping: -3 is stored as a large unsigned
    // word, and its product with weight 5 takes 15 off the sum.
    return static_cast<int32_t>(score);
}

int32_t ResultRatingText(int32_t percent)
{
    if (percent <= 17)
        return 2895;
    if (percent <= 33)
        return 2896;
    if (percent <= 50)
        return 2897;
    if (percent <= 67)
        return 2898;
    // The last test is turned round: above 82 gives 2900, and what remains, 68 to 82, falls
    // through to 2899. Negative values land in the first band.
    if (percent > 82)
        return 2900;
    return 2899;
}

int32_t ResultBlockCount(int32_t lastMode, int32_t levelPlayers)
{
    if (lastMode == kSkirmishMode)
        return levelPlayers;
    if (lastMode == kMultiplayerMode)
        return kResultMaxPlayers;
    // Campaign and pet-dungeon results, like any other mode, show the first player alone.
    return 1;
}

std::vector<ResultBlock>& LevelResults()
{
    return g_results;
}

int32_t& ResultLevelPlayerCount()
{
    return g_levelPlayers;
}

int32_t ResultCampaignLevel()
{
    const CPlayerSettings& player = GetSettings().Player;
    // A secret level number above 0 takes precedence over the ordinary level number, which is then
    // ignored.
    return player.SecretLevelNumber > 0 ? player.SecretLevelNumber + kSecretLevelBase : player.LevelNumber;
}

void FillPlayerResult(ResultBlock& block, const LevelResultRecord& record, int32_t attempts)
{
    ResultRow* rows = block.Rows;
    rows[0].Value = CutValue(GetText(record.Won ? kWonText : kLostText));
    rows[1].Value = FormatResultTime(record.Seconds);
    for (int32_t i = 0; i < 10; ++i) {
        // Stat4 has no row, so row and stat numbers drift apart: i = 3 puts Stat3 in row 5, but i
        // = 4 puts Stat5 in row 6.
        const int32_t stat = kRowStats[i];
        if (stat == kSignedStat) {
            char text[32];
            // The record holds unsigned words; the cast to 32 bits signed comes before the
            // widening, so that -3 prints as -3 where long has 64 bits.
            std::snprintf(text, sizeof text, "%ld", long(int32_t(record.Stat[stat])));
            rows[2 + i].Value = text;
        } else {
            rows[2 + i].Value = Format("%lu", record.Stat[stat]);
        }
    }
    rows[12].Value = FormatResultFixed(record.Stat[11]);
    // The result just played is added to the stored attempts: with Won 1 and 3 attempts the row
    // shows 4, with Won 0 it shows 3.
    rows[13].Value = Format("%lu", static_cast<unsigned long>(uint32_t(record.Won) + uint32_t(attempts)));
}

void BuildLevelResults(CFrontEndComponent&)
{
    CSettings& settings = GetSettings();
    CPlayerSettings& player = settings.Player;
    const int32_t mode = LastMode();
    const int32_t count = ResultBlockCount(mode, g_levelPlayers);
    // Old blocks are dropped before the count is tested, so a count outside 1 to kResultMaxPlayers
    // leaves no results rather than those of an earlier level.
    g_results.clear();
    if (count <= 0 || count > kResultMaxPlayers)
        return;
    g_results.resize(size_t(count));
    for (ResultBlock& block : g_results) {
        for (int32_t row = 0; row < kResultUsedRows; ++row)
            block.Rows[row].LabelText = kRowLabels[row];
    }
    // Attempts are kept for campaign levels and pet dungeons; after a skirmish or multiplayer game
    // the row counts from 0.
    int32_t attempts = 0;
    if (mode == kCampaignMode)
        attempts = player.GetLevelAttempts(ResultCampaignLevel());
    else if (mode == kPetDungeonMode)
        attempts = player.GetLevelAttempts(player.MpdLevelNumber + kPetDungeonAttemptBase);
    const bool everyPlayer = mode == kSkirmishMode || mode == kMultiplayerMode;
    for (int32_t j = 0; j < (everyPlayer ? count : 1); ++j) {
        const int32_t slot = kResultFirstSlot + j;
        const LevelResultRecord record =
            ReadLevelResultRecord(player.GetSlotRecord(slot), size_t(CPlayerSettings::kSlotRecordSize));
        FillPlayerResult(g_results[size_t(j)], record, attempts);
        // The mentor's word on a campaign level, from the header the result
        // read (0: the level has none).
        if (mode == kCampaignMode && j == 0) {
            // GetLevelHeader must already hold the played level, which is why StartLevelResult
            // reads it before building. A second build would say the speech again.
            const LevelHeader& header = GetLevelHeader();
            const int32_t said = record.Won ? header.WinSpeech : header.LoseSpeech;
            if (said) {
                CSpeechSystem& speech = GetSpeechSystem();
                speech.Say(said, speech.SpeechBank, 0);
            }
        }
    }
}

int32_t LevelResultScore()
{
    CPlayerSettings& player = GetSettings().Player;
    // Campaign and pet-dungeon scores come ready from the player settings; for the other modes the
    // score is worked out anew from the first player's record.
    switch (LastMode()) {
    case kCampaignMode: return player.GetTotalEvilRating(ResultCampaignLevel());
    case kPetDungeonMode: return player.LastPetDungeonEvilRating;
    default:
        return ComputeResultScore(
            ReadLevelResultRecord(player.GetSlotRecord(kResultFirstSlot), size_t(CPlayerSettings::kSlotRecordSize)));
    }
}

namespace {

// Reads the header of a level named by wide text; a name that does not
// convert reads nothing.
void ReadHeaderOf(const char16_t* name)
{
    char narrow[kResultLevelNameBytes];
    if (name && name[0] && WideToNarrow(name, narrow, int(sizeof narrow)))
        ReadLevelHeader(narrow);
}

// The header (speeches and text tables) and, for a campaign level, the
// pictures of the level just played. kind: 1 pet dungeon, 2 multiplayer,
// 3 skirmish, 4 campaign. Only names of the catalogue's maps and the
// campaign's own reach a path.
void ReadResultLevel(CFrontEndComponent& frontEnd, int32_t kind)
{
    CSettings& settings = GetSettings();
    switch (kind) {
    case 1:
        // With this byte set the level was chosen by name, otherwise by number: MpdLevelNumber 3
        // reads "mpd3".
        if (settings.Game.CustomGameByte) {
            if (IsCatalogueLevelName(frontEnd.TypedLevelName.c_str()))
                ReadHeaderOf(frontEnd.TypedLevelName.c_str());
        } else {
            char name[32];
            std::snprintf(name, sizeof name, "mpd%u", unsigned(settings.Player.MpdLevelNumber));
            ReadLevelHeader(name);
        }
        break;
    case 2: case 3: {
        const char16_t* selected = GetLevelCatalogue().SelectedName;
        if (IsCatalogueLevelName(selected))
            ReadHeaderOf(selected);
        break;
    }
    case 4: {
        const char16_t* campaign = campaign_levels::LevelName(ResultCampaignLevel());
        // The campaign's table has entries that stand for no level; neither pictures nor a header
        // may be looked up under such a name.
        if (campaign && !campaign_levels::IsNoLevel(campaign)) {
            LoadLevelPictures(frontEnd, campaign);
            ReadHeaderOf(campaign);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

void StartLevelResult(CFrontEndComponent& frontEnd, int32_t kind)
{
    frontEnd.FrontEndState = 0;
    // The header has to be read before BuildLevelResults below, which picks the win or lose speech
    // from it. An unknown kind reads nothing and starts no camera path, but the results are still
    // built.
    ReadResultLevel(frontEnd, kind);
    switch (kind) {
    case 1:
        StartCameraPath(frontEnd, 264, 0);
        break;
    case 2: case 3: case 4:
        StartCameraPath(frontEnd, 255, 0);
        break;
    default:
        break;
    }
    BuildLevelResults(frontEnd);
}

void SetLevelResultScrollRange(CFrontEndComponent& frontEnd)
{
    const int32_t mode = LastMode();
    const int32_t window = mode == kMultiplayerMode ? 27 : mode == kSkirmishMode ? 45 : 26;
    const int32_t table = mode == kMultiplayerMode ? kMultiplayerTable : mode == kSkirmishMode ? kSkirmishTable
                                                                                               : kCampaignTable;
    // A window, table or slider that is not found makes this do nothing. The table and its window
    // must belong together, since the gadget is searched for in that window alone.
    if (CVerticalSlider* bar = BarAfter(FindGadget(frontEnd, window, table)))
        bar->SetRange(0, mode == kMultiplayerMode || mode == kSkirmishMode ? 8 : 9, 0);
}

void DrawResultSummary(CButton* gadget, void* owner)
{
    if (!gadget || !owner)
        return;
    CPlayerSettings& player = GetSettings().Player;
    constexpr int kRatingFont = 5, kFont = 3;
    // The rating text depends on the value stored in the first player's slot, not on the score
    // printed below it.
    DrawScreenText(kRatingFont, kScreenTextWarm, QvRect{191, 110, 640, 480},
                   GetText(uint32_t(ResultRatingText(player.GetSlotValue(kResultFirstSlot)))), kTextCentre);
    DrawScreenText(kFont, kScreenTextWarm, QvRect{191, 148, 459, 170}, GetText(1641), kTextLeft, kTextMiddle);
    char text[48];
    std::snprintf(text, sizeof text, "%ld", long(LevelResultScore()));
    DrawScreenText(kFont, kScreenTextRed, QvRect{460, 148, 640, 170}, text, kTextLeft, kTextMiddle);
    // The campaign total is left out after a secret level, and the sum below covers levels 1 to 25
    // only, so secret levels add nothing to it.
    if (LastMode() == kCampaignMode && player.SecretLevelNumber == 0) {
        DrawScreenText(kFont, kScreenTextGrey, QvRect{191, 172, 459, 194}, GetText(1637), kTextLeft, kTextMiddle);
        int64_t sum = 0;
        for (int32_t level = 1; level <= kLastRatedLevel; ++level)
            sum += player.GetTotalEvilRating(level);
        // The sum is gathered in 64 bits and cut to 32 bits with wrapping before it is printed.
        std::snprintf(text, sizeof text, "%ld", long(int32_t(uint32_t(sum))));
        DrawScreenText(kFont, kScreenTextGrey, QvRect{460, 172, 640, 194}, text, kTextLeft, kTextMiddle);
    }
    const LevelResultRecord record =
        ReadLevelResultRecord(player.GetSlotRecord(kResultFirstSlot), size_t(CPlayerSettings::kSlotRecordSize));
    DrawScreenText(kFont, kScreenTextWarm, QvRect{191, 194, 459, 216}, GetText(1638), kTextLeft, kTextMiddle);
    // The second figure is the sum of both bytes: 3 and 4 print as "3 / 7".
    std::snprintf(text, sizeof text, "%d / %d", int(record.Byte65), int(record.Byte65) + int(record.Byte66));
    DrawScreenText(kFont, kScreenTextWarm, QvRect{460, 194, 640, 216}, text, kTextLeft, kTextMiddle);
}

void DrawResultTable(CButton* gadget, void* owner)
{
    if (!gadget || !owner || g_results.empty())
        return;
    QvRect box;
    gadget->GetScreenRect(box);
    const ResultBlock& block = g_results[0];
    if (gadget->KeyId == kPetDungeonTable) {
        constexpr int kFont = 4, kValueOffset = 50, kRowPixels = 30;
        // The pet-dungeon table has no scrolling: rows 2 to 8 stand 30 pixels apart. Row 2 has the
        // blank label, so the first 30 pixels stay empty.
        for (int32_t row = 2, y = box.top; row <= 8; ++row, y += kRowPixels)
            DrawRow(block.Rows[row], QvRect{box.left, y, box.right, y + kRowPixels},
                    QvRect{box.left + kValueOffset, y, box.right, y + kRowPixels}, kFont);
        return;
    }
    constexpr int kFont = 3, kValueOffset = 250, kRowPixels = 25, kShownRows = 7;
    CVerticalSlider* bar = BarAfter(gadget);
    int32_t first = 0;
    if (bar) {
        bar->Enabled = 1;
        // The slider value is used directly as a row number here, not as pixels: value 3 shows
        // rows 3 to 9.
        first = bar->GetValue();
    }
    for (int32_t i = 0, y = box.top; i < kShownRows; ++i, y += kRowPixels) {
        const int32_t row = first + i;
        // A row outside the block is skipped while y still advances, so scrolling past the end
        // leaves blank lines instead of reading beyond the array.
        if (row < 0 || row >= kResultBlockRows)
            continue;
        DrawRow(block.Rows[row], QvRect{box.left, y, box.right, y + kRowPixels},
                QvRect{box.left + kValueOffset, y, box.right, y + kRowPixels}, kFont);
    }
}

void DrawPlayersResultTable(CButton* gadget, void* owner)
{
    if (!gadget || !owner || g_results.empty())
        return;
    constexpr int kFont = 3, kShownRows = 7, kFirstColumn = 220, kColumnPixels = 80;
    QvRect box;
    gadget->GetScreenRect(box);
    CVerticalSlider* bar = BarAfter(gadget);
    int32_t first = 0;
    if (bar) {
        bar->Enabled = 1;
        first = bar->GetValue();
    }
    const int32_t height = ScreenFontHeight(kFont);
    const CPlayerSettings& player = GetSettings().Player;
    for (int32_t i = 0, y = box.top; i < kShownRows; ++i, y += height) {
        const int32_t row = first + i;
        // Labels are the same in every block, so block 0 speaks for the whole row; label 0 marks a
        // row that is not in use.
        if (row < 0 || row >= kResultBlockRows || g_results[0].Rows[row].LabelText == 0)
            continue;
        DrawScreenText(kFont, kScreenTextHighlight, QvRect{box.left, y, box.left + kFirstColumn, y + height},
                       GetText(uint32_t(g_results[0].Rows[row].LabelText)), kTextLeft, kTextMiddle);
        for (int32_t j = 0; j < kResultMaxPlayers && j < int32_t(g_results.size()); ++j) {
            // A player without a record leaves the column empty; the later ones do not move up, so
            // a column always belongs to the same slot.
            if (!player.HasSlotRecord(kResultFirstSlot + j))
                continue;
            // Columns start 220 pixels in and are 80 wide: the third player, j = 2, begins 380
            // pixels from the left edge.
            const int32_t left = box.left + kFirstColumn + j * kColumnPixels;
            DrawScreenText(kFont, PlayerColours[kResultFirstSlot + j][0] | 0xFF000000u,
                           QvRect{left, y, left + kColumnPixels, y + height},
                           g_results[size_t(j)].Rows[row].Value.c_str(), kTextLeft, kTextMiddle);
        }
    }
}

namespace frontend_screens {

void ShowResult(CFrontEndComponent& frontEnd, int32_t kind)
{
    // The kind is passed on unchanged and so uses the numbering of ReadResultLevel, where 4 is the
    // campaign.
    StartLevelResult(frontEnd, kind);
}

void SetResultScrollRange(CFrontEndComponent& frontEnd)
{
    SetLevelResultScrollRange(frontEnd);
}

} // namespace frontend_screens
