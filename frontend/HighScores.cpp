/*
 * Keeps one in-memory table of ten scores, best first, turns it into a fixed-size byte image for
 * the disc, and runs the window where a new name is typed. LoadHighScores fills the table; after a
 * won level StartHighScoreEntry inserts a row with an empty name and opens its input, and
 * StoreHighScoreName later copies the typed name in and saves. The row's position is not
 * remembered between those two calls: it is found again from the level's rating, so table and
 * rating must stay the same in between. DrawHighScoreRow reads the shared table afresh at each
 * draw.
 */
#include "frontend/HighScores.h"

#include <cstdio>
#include <cstring>

#include "frontend/FrontEndComponent.h"
#include "frontend/ScreenText.h"
#include "game/gui/Gadget.h"
#include "game/gui/TextGadgets.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/TextConvert.h"
#include "library/TextSystem.h"

namespace {

constexpr int32_t kCampaignGameMode = 1;
constexpr int32_t kLastCampaignMap = 24;
constexpr int32_t kFirstSecretLevel = 26;   // secret level n is n + 25
constexpr int32_t kLastSecretLevel = 40;
// Held in a text row's Arg2 while its name is typed: StartHighScoreEntry sets it,
// StoreHighScoreName puts 0 back, and DrawHighScoreRow picks red for it.
constexpr int32_t kNewRowMark = 1;
constexpr int32_t kHideWindowOnEntry = 26;

// The built-in table, best first. The names are our own.
struct DefaultEntry {
    int32_t score;
    const char16_t* label;
    const char16_t* name;
};
// Scores must stay in descending order, because HighScorePosition stops at the first one that is
// not above the new score. The last one is the bar to get in: with this table a rating of 20000
// enters and 19999 does not.
constexpr DefaultEntry kDefaultEntries[kHighScoreEntries] = {
    {1000000, u"20", u"Morgrave"}, {800000, u"19", u"Hexley"},  {600000, u"18", u"Bramblecut"},
    {400000, u"17", u"Tallow"},    {200000, u"14", u"Nettlecombe"}, {100000, u"14", u"Grisk"},
    {80000, u"11c", u"Umberlye"},  {60000, u"8", u"Cinderwick"}, {40000, u"6a", u"Dredge"},
    {20000, u"2", u"Pellam"},
};

// Copies a text into a field, cut to the field and always ended.
void CopyField(char16_t (&field)[kHighScoreTextUnits], const char16_t* text)
{
    // Takes at most 31 units, which leaves room for the terminator. A null text copies nothing and
    // so empties the field.
    int32_t i = 0;
    for (; text && text[i] && i < kHighScoreTextUnits - 1; ++i)
        field[i] = text[i];
    // Zeroes the whole rest, not just one unit, so no tail of a longer earlier text stays behind
    // in the field.
    for (; i < kHighScoreTextUnits; ++i)
        field[i] = 0;
}

// Reads all 32 units whatever they hold, so the reader moves on by 64 bytes and the next field
// starts at the right place.
void ReadField(ByteReader& reader, char16_t (&field)[kHighScoreTextUnits])
{
    for (char16_t& unit : field)
        unit = static_cast<char16_t>(reader.U16());
    // A name that fills its field has no terminator of its own.
    field[kHighScoreTextUnits - 1] = 0;
    // Units after the first zero are cleared, so leftovers in a file do not enter the table.
    bool ended = false;
    for (char16_t& unit : field) {
        if (ended)
            unit = 0;
        else if (unit == 0)
            ended = true;
    }
}

// Mirror of ReadField: 32 units go out even for a short text, with zeros from the terminator on
// and in the last unit. This keeps an entry at 4 + 64 + 64 = 132 bytes.
void WriteField(ByteWriter& writer, const char16_t (&field)[kHighScoreTextUnits])
{
    bool ended = false;
    for (int32_t i = 0; i < kHighScoreTextUnits; ++i) {
        const char16_t unit = (ended || i == kHighScoreTextUnits - 1) ? 0 : field[i];
        ended = ended || unit == 0;
        writer.U16(unit);
    }
}

// Goes through unsigned char so that a byte such as 0xE9 becomes 0x00E9; a signed char would be
// sign-extended to 0xFFE9.
std::u16string Widen(const std::string& text)
{
    std::u16string wide;
    for (char c : text)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return wide;
}

// Walks the window's gadget list for a key. Null when the window or the gadget is missing, so
// callers test the result before using it.
CButton* FindHighScoreGadget(CFrontEndComponent& frontEnd, int32_t key)
{
    CWindow* window = frontEnd.Gui.FindWindow(kHighScoreWindow);
    for (CButton* gadget = window ? window->FirstGadget : nullptr; gadget; gadget = gadget->Next) {
        if (gadget->KeyId == key)
            return gadget;
    }
    return nullptr;
}

// Map 25 lies between the two ranges and belongs to neither, so it never gets a table entry.
bool IsCampaignLevel(int32_t level)
{
    return (level >= 1 && level <= kLastCampaignMap) || (level >= kFirstSecretLevel && level <= kLastSecretLevel);
}

} // namespace

HighScoreTable& HighScores()
{
    // Built with the defaults on the first call, so code that runs before LoadHighScores already
    // sees a full, ordered table.
    static HighScoreTable table = [] {
        HighScoreTable made;
        SetDefaultHighScores(made);
        return made;
    }();
    return table;
}

void SetDefaultHighScores(HighScoreTable& table)
{
    for (int32_t i = 0; i < kHighScoreEntries; ++i) {
        HighScoreEntry& entry = table.Entries[i];
        entry.Score = kDefaultEntries[i].score;
        CopyField(entry.PlayerName, kDefaultEntries[i].name);
        CopyField(entry.LevelLabel, kDefaultEntries[i].label);
    }
}

// The order of the fields must match DecodeHighScores; the format has no tags or version by which
// a reader could notice a change.
std::vector<uint8_t> EncodeHighScores(const HighScoreTable& table)
{
    ByteWriter writer;
    for (const HighScoreEntry& entry : table.Entries) {
        writer.I32(entry.Score);
        WriteField(writer, entry.PlayerName);
        WriteField(writer, entry.LevelLabel);
    }
    return writer.Take();
}

int32_t DecodeHighScores(const uint8_t* data, size_t size, HighScoreTable& table)
{
    if (!data || size != size_t(kHighScoreFileBytes))
        return 0;
    ByteReader reader(data, size);
    // Decoding goes into a local table and is copied over at the end, so a failure part way leaves
    // the caller's table as it was.
    HighScoreTable read;
    for (HighScoreEntry& entry : read.Entries) {
        entry.Score = reader.I32();
        ReadField(reader, entry.PlayerName);
        ReadField(reader, entry.LevelLabel);
    }
    if (!reader.Ok() || reader.Remaining() != 0)
        return 0;
    table = read;
    return 1;
}

int32_t LoadHighScoreFile(HighScoreTable& table, const char* path)
{
    // One byte more than a table, so a longer file is seen as too long
    // rather than read in part.
    uint8_t bytes[kHighScoreFileBytes + 1];
    // loaded starts at -1, so when the size test skips the read, the uninitialised bytes are never
    // decoded.
    int32_t size = 0, loaded = -1;
    if (path && DiscGetFileSize(path) == kHighScoreFileBytes)
        LoadWholeFile(&loaded, path, bytes, sizeof bytes, &size);
    if (loaded == 0 && DecodeHighScores(bytes, size_t(size), table))
        return 1;
    LogMessage("High scores: \"%s\" is missing or not %d bytes; the default table replaces it\n",
               path ? path : "", kHighScoreFileBytes);
    // From here the table is usable whatever happens: the defaults are in memory even if writing
    // them to path fails.
    SetDefaultHighScores(table);
    if (path)
        SaveHighScores(table, path);
    return 0;
}

int32_t SaveHighScores(const HighScoreTable& table, const char* path)
{
    const std::vector<uint8_t> bytes = EncodeHighScores(table);
    // Stays -1 for a null path, which is then logged and returned like a failed write.
    int32_t saved = -1;
    if (path)
        SaveWholeFile(&saved, path, bytes.data(), int32_t(bytes.size()));
    if (saved != 0)
        LogMessage("High scores: \"%s\" could not be written; the old file is kept\n", path ? path : "");
    return saved;
}

std::string HighScoreFilePath()
{
    // The two parts are joined as they are, so the settings path has to end with its own
    // separator.
    return std::string(GetSettings().Paths.SettingsPath) + kHighScoreFileName;
}

bool QualifiesForHighScore(const HighScoreTable& table, int32_t score)
{
    return score >= table.Entries[kHighScoreEntries - 1].Score;
}

int32_t HighScorePosition(const HighScoreTable& table, int32_t score)
{
    if (!QualifiesForHighScore(table, score))
        return -1;
    // Searches from the best entry down. In the default table a score of 200000 passes 1000000,
    // 800000, 600000 and 400000 and stops at entry 4, which also holds 200000; the new score takes
    // that place.
    for (int32_t i = 0; i < kHighScoreEntries; ++i) {
        if (table.Entries[i].Score <= score)
            return i;
    }
    return -1;   // not reached: entry 9 is not above a qualifying score
}

int32_t InsertHighScore(HighScoreTable& table, const HighScoreEntry& entry)
{
    const int32_t position = HighScorePosition(table, entry.Score);
    if (position < 0)
        return -1;
    // Runs from the bottom up so a row is copied before it is overwritten. For position 4, entry 8
    // goes to 9, then 7 to 8, down to 4 to 5. The argument is read after this shift, so it must
    // not be one of the table's own rows.
    for (int32_t i = kHighScoreEntries - 1; i > position; --i)
        table.Entries[i] = table.Entries[i - 1];
    HighScoreEntry& placed = table.Entries[position];
    placed.Score = entry.Score;
    CopyField(placed.PlayerName, entry.PlayerName);
    CopyField(placed.LevelLabel, entry.LevelLabel);
    return position;
}

// Several maps share one shown number and differ by a letter, and the plain numbers after them
// close the gap. Map 11 shows 10, maps 12 to 14 show 11a to 11c, map 15 shows 12, map 19 shows
// 15b, and map 24 shows 20.
std::u16string HighScoreLevelLabel(int32_t map)
{
    switch (map) {
    case 6: return u"6a";
    case 7: return u"6b";
    case 12: return u"11a";
    case 13: return u"11b";
    case 14: return u"11c";
    case 18: return u"15a";
    case 19: return u"15b";
    default: break;
    }
    int32_t shown = map;
    if (map >= 8 && map <= 11)
        shown = map - 1;
    else if (map >= 15 && map <= 17)
        shown = map - 3;
    else if (map >= 20 && map <= 24)
        shown = map - 4;
    char text[16];
    std::snprintf(text, sizeof text, "%d", shown);
    return Widen(text);
}

std::string HighScorePlaceText(int32_t entry)
{
    char text[16];
    // Entries count from 0 and places from 1: entry 0 gives " 1" and entry 9 gives "10".
    std::snprintf(text, sizeof text, "%2u", unsigned(entry + 1));
    return text;
}

std::string HighScoreScoreText(int32_t score)
{
    // Signed: a negative rating shows as such, not as ten digits.
    char text[16];
    // Five is the least width, not a limit: 1000000 still prints in full, and the longest 32-bit
    // value, 11 characters with its sign, fits the buffer.
    std::snprintf(text, sizeof text, "%5ld", long(score));
    return text;
}

void EnableHighScoreRow(CFrontEndComponent& frontEnd, int32_t enabled, int32_t row)
{
    // The row is added to gadget keys below, so a value outside 0 to 9 would reach some other
    // gadget. Row 3 means input 40 and text row 30.
    if (row < 0 || row >= kHighScoreEntries)
        return;
    if (CButton* input = FindHighScoreGadget(frontEnd, kHighScoreFirstInput + row))
        input->Enabled = enabled;
    if (CButton* text = FindHighScoreGadget(frontEnd, kHighScoreFirstRow + row))
        text->Enabled = enabled;
}

// Touches the inputs only; the text rows keep their Enabled value.
void DisableHighScoreInputs(CFrontEndComponent& frontEnd)
{
    for (int32_t row = 0; row < kHighScoreEntries; ++row) {
        if (CButton* input = FindHighScoreGadget(frontEnd, kHighScoreFirstInput + row))
            input->Enabled = 0;
    }
}

void LoadHighScores(CFrontEndComponent& frontEnd)
{
    // The result can be ignored because the table is filled either way, from the file or from the
    // defaults.
    LoadHighScoreFile(HighScores(), HighScoreFilePath().c_str());
    DisableHighScoreInputs(frontEnd);
}

int32_t StartHighScoreEntry(CFrontEndComponent& frontEnd, int32_t level)
{
    CSettings& settings = GetSettings();
    // Only a campaign level enters the table; a pet-dungeon, skirmish or
    // network game never does.
    if (settings.Game.PreviousGameMode != kCampaignGameMode || !IsCampaignLevel(level))
        return 0;
    HighScoreEntry entry;
    entry.Score = settings.Player.GetTotalEvilRating(level);
    // Tested before the label is made, so the information texts are not loaded for a rating that
    // does not get in.
    if (!QualifiesForHighScore(HighScores(), entry.Score))
        return 0;
    std::u16string label;
    if (level >= kFirstSecretLevel) {
        // A secret level is labelled by its information text 1, cut to the
        // field; without the language's conversion the code page converts it.
        char16_t wide[kHighScoreTextUnits] = {};
        const char* info = LoadLevelInfoTextTable(level) ? GetLevelInfoText(1) : "";
        if (!info || !TextToWide(info, wide, kHighScoreTextUnits))
            NarrowToWide(info ? info : "", wide, kHighScoreTextUnits);
        wide[kHighScoreTextUnits - 1] = 0;
        label = wide;
    } else {
        label = HighScoreLevelLabel(level);
    }
    CopyField(entry.LevelLabel, label.c_str());
    // The entry goes in with an empty name, and only in memory; the file is written when
    // StoreHighScoreName runs.
    const int32_t position = InsertHighScore(HighScores(), entry);
    if (position < 0)
        return 0;
    // All inputs go off before one goes on, so a row left enabled by an earlier entry cannot take
    // text as well.
    DisableHighScoreInputs(frontEnd);
    EnableHighScoreRow(frontEnd, 1, position);
    if (CButton* ok = FindHighScoreGadget(frontEnd, kHighScoreOkButton))
        ok->Param2 = kHighScoreStoreCommand;   // the press hands Param2 to the command
    if (CButton* row = FindHighScoreGadget(frontEnd, kHighScoreFirstRow + position))
        row->Arg2 = kNewRowMark;
    // The cast gives null when the gadget is missing or is no text input; the focus is then left
    // alone. Both the gadget's text and the manager's text are emptied, so typing starts from
    // nothing, and TextGadget ties the manager to this input.
    if (auto* input = dynamic_cast<CTextInput*>(FindHighScoreGadget(frontEnd, kHighScoreFirstInput + position))) {
        input->SetText(u"");
        CGuiManager& gui = frontEnd.Gui;
        gui.SetText(u"");
        gui.TextEntryActive = 1;
        gui.TextGadget = input;
        input->State = 1;
        input->Editing = 1;
    }
    if (CWindow* window = frontEnd.Gui.FindWindow(kHighScoreWindow))
        window->Visible = 1;
    if (CWindow* window = frontEnd.Gui.FindWindow(kHideWindowOnEntry))
        window->Visible = 0;
    return 1;
}

void StoreHighScoreName(CFrontEndComponent& frontEnd, int32_t level)
{
    HighScoreTable& table = HighScores();
    const int32_t score = IsCampaignLevel(level) ? GetSettings().Player.GetTotalEvilRating(level) : 0;
    // Finds the row StartHighScoreEntry made, since a new score goes above its ties. A rating of
    // 200000 put in at 4 pushes the old 200000 to 5, and this search stops at 4 again. Any other
    // level gives -1 and nothing is saved.
    const int32_t position = IsCampaignLevel(level) ? HighScorePosition(table, score) : -1;
    if (position < 0)
        return;
    if (CButton* row = FindHighScoreGadget(frontEnd, kHighScoreFirstRow + position))
        row->Arg2 = 0;
    if (auto* input = dynamic_cast<CTextInput*>(FindHighScoreGadget(frontEnd, kHighScoreFirstInput + position)))
        CopyField(table.Entries[position].PlayerName, input->GetText());
    EnableHighScoreRow(frontEnd, 0, position);
    // Saves even if no input was found; the row then keeps the name it had. A failed write is
    // logged and the name stays in memory.
    SaveHighScores(table, HighScoreFilePath().c_str());
}

void DrawHighScoreRow(CButton* gadget, void* owner)
{
    if (!gadget || !owner)
        return;
    // Columns (pixels from the row's left edge) and the right screen edge.
    constexpr int32_t kPlaceLeft = 80, kScoreLeft = 150, kLabelLeft = 270, kNameLeft = 410, kRight = 639;
    constexpr int32_t kHeaderPlaceLeft = 50, kHeaderPlaceRight = 160;
    constexpr int kHeaderFont = 6, kRowFont = 3;
    constexpr uint32_t kHeaderColour = 0xFFFFA800u;
    QvRect row;
    gadget->GetScreenRect(row);
    const int32_t x = row.left;
    // Columns share the row's top and bottom, so only the horizontal limits vary.
    auto column = [&](int32_t left, int32_t right) { return QvRect{left, row.top, right, row.bottom}; };
    const int32_t entry = gadget->Arg3;
    if (entry == kHighScoreEntries) {
        // The place heading gets 50 to 160, wider than the 80 to 150 of the numbers beneath it.
        // Both spans have nearly the same middle, so centred text still lines up.
        DrawScreenText(kHeaderFont, kHeaderColour, column(x + kHeaderPlaceLeft, x + kHeaderPlaceRight), GetText(80),
                       kTextCentre, kTextMiddle);
        DrawScreenText(kHeaderFont, kHeaderColour, column(x + kScoreLeft, x + kLabelLeft), GetText(82), kTextRight,
                       kTextMiddle);
        DrawScreenText(kHeaderFont, kHeaderColour, column(x + kLabelLeft, x + kNameLeft), GetText(2042), kTextCentre,
                       kTextMiddle);
        DrawScreenText(kHeaderFont, kHeaderColour, column(x + kNameLeft, kRight), GetText(83), kTextLeft, kTextMiddle);
        return;
    }
    if (entry < 0 || entry >= kHighScoreEntries)
        return;
    const HighScoreEntry& score = HighScores().Entries[entry];
    // The mark is tested first, so a new best score is red while its name is typed and takes the
    // highlight colour afterwards.
    const uint32_t colour = gadget->Arg2 == kNewRowMark ? kScreenTextRed
                            : entry == 0                ? kScreenTextHighlight
                                                        : kScreenTextGrey;
    DrawScreenText(kRowFont, colour, column(x + kPlaceLeft, x + kScoreLeft), HighScorePlaceText(entry).c_str(),
                   kTextCentre, kTextMiddle);
    DrawScreenText(kRowFont, colour, column(x + kScoreLeft, x + kLabelLeft), HighScoreScoreText(score.Score).c_str(),
                   kTextRight, kTextMiddle);
    DrawScreenTextWide(kRowFont, colour, column(x + kLabelLeft, x + kNameLeft), score.LevelLabel, kTextCentre,
                       kTextMiddle);
    DrawScreenTextWide(kRowFont, colour, column(x + kNameLeft, kRight), score.PlayerName, kTextLeft, kTextMiddle);
}
