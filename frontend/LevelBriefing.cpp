/*
 * Prepares a campaign or pet-dungeon level and draws its briefing window. StartLevelBriefing
 * settles the level's name, loads its two pictures, prepares the game, reads the level's header,
 * forms the title, shows the window and starts the speech. Reading the header fills g_header and
 * loads the level's text tables, which the title and the draw callbacks depend on, so it has to
 * come before both. The header, title and pictures are shared at file scope, while the flags
 * telling which pictures are loaded live in the front-end component.
 */
#include "frontend/LevelBriefing.h"

#include <cstdio>
#include <cstring>

#include "frontend/CampaignLevels.h"
#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndNavigation.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/LevelSelection.h"
#include "game/gui/Gadget.h"
#include "game/world/LevelRecords.h"
#include "game/world/WorldDataReader.h"
#include "library/Display.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/TextConvert.h"
#include "library/TextSystem.h"
#include "library/gfx/Font.h"
#include "library/gfx/ScreenSurface.h"
#include "library/gfx/TextRender.h"
#include "library/image/GraphicFileLoader.h"
#include "sound/SpeechSystem.h"

namespace {

constexpr int32_t kBriefingWindow = 7;
constexpr int32_t kCampaignMode = 1, kPetDungeonMode = 4;
// The text tables that stand for the level "MPD7".
constexpr int32_t kMpd7TextLevel = 40;
// Either bit of a pair is enough: the tests ask for a non-zero result, not for both bits.
constexpr uint16_t kNameOnlyFlags = (1u << 5) | (1u << 6);
constexpr uint16_t kListNameFlags = (1u << 10) | (1u << 11);
// Counts the terminator, so the longest path accepted has 259 characters.
constexpr size_t kPathBytes = 260;
// Where the header's fields sit in the reader's callback record (after the
// record's present flags): the flags word, the text tables' level number
// and the five speech ids kept as the level's five 16-bit values.
constexpr int32_t kInfoBase = 4 * kLevelInformationFlagCount;
// Fonts and colours of the briefing's texts.
constexpr int QvTitleFont = 7, kBodyFont = 3, kCaptionFont = 8;
constexpr uint32_t kTitleColour = 0xFFFFB033;     // red 255, green 176, blue 51
constexpr uint32_t kGreyColour = 0xFFBFBFBF;
constexpr uint32_t kWhiteColour = 0xFFFFFFFF;
constexpr int32_t kCentred = 2, kLeft = 0;

LevelHeader g_header;
std::string g_label;
// A surface holds a picture only while the matching LevelPictureFlags entry is set; drawing and
// freeing both test that flag first.
QvScreenSurface g_pictures[2];

// Low byte first, put together by hand so the result does not depend on the machine's byte order
// or on alignment: 0x34, 0x12 gives 0x1234.
uint16_t ReadU16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

// Runs inside ReadLevelHeader, called by the reader with the level's information record. The text
// tables are loaded here because their number comes from this record.
int32_t OnHeaderInformation(const uint8_t* record, void*)
{
    const uint8_t* stored = record + kInfoBase;
    g_header.Flags = ReadU16(stored + kLevelInfoFlagsAt);
    g_header.LevelNumber = stored[kLevelInfoLevelNumberAt];
    // The order of these pointers is the order of the stored values: entry i is read 2 * i bytes
    // into the block, so MapSpeech2 comes from offset 8.
    int32_t* speeches[] = {&g_header.BriefingSpeech, &g_header.WinSpeech, &g_header.LoseSpeech,
                           &g_header.MapSpeech1, &g_header.MapSpeech2};
    for (size_t i = 0; i < std::size(speeches); ++i)
        *speeches[i] = ReadU16(stored + kLevelInfoLevelValuesAt + 2 * int32_t(i));
    LoadLevelMessageTextTable(g_header.LevelNumber);
    LoadLevelInfoTextTable(g_header.LevelNumber);
    return 1;
}

// Setting bit 0x20 folds the capitals, so "MPD7" and "mpd7" both match. The tests stop at the
// first mismatch, so a shorter name is not read past its terminator.
bool IsMpd7(const char* name)
{
    return name && (name[0] | 0x20) == 'm' && (name[1] | 0x20) == 'p' && (name[2] | 0x20) == 'd' && name[3] == '7' &&
           name[4] == 0;
}

// Recolours the shared font slot itself, so the colour lasts for later users of the slot;
// DrawNarrow colours a copy instead.
void SetFontColour(int slot, uint32_t colour)
{
    QvFont* font = GetGlobalFont(slot);
    if (font && font->PeekFace())
        font->SetColour(QvFontColour{colour, 0});
}

// Draws narrow text into rect with a font slot in a colour; the rectangle
// the text took (empty when nothing was drawn).
QvRect DrawNarrow(const QvRect& rect, const char* text, int slot, uint32_t colour, int32_t alignment)
{
    QvRect box;
    QvFont* font = GetGlobalFont(slot);
    if (!font || !font->PeekFace() || !text || !text[0])
        return box;
    // The colour is set on a copy so that the slot keeps its own for other text.
    QvFont copy = *font;
    copy.SetColour(QvFontColour{colour, 0});
    QvTextRenderer renderer;
    renderer.SetHorizontalAlignment(alignment);
    if (renderer.DrawTextInRect(rect, text, copy, &box) != 0)
        box.Clear();
    return box;
}

// 0 when the slot has no face; DrawBriefingText checks for that before it compares heights.
int32_t FontHeight(int slot)
{
    const QvFont* font = GetGlobalFont(slot);
    const QvFontFace* face = font ? font->PeekFace() : nullptr;
    return face ? face->GetLineHeight() : 0;
}

void BlitPicture(CFrontEndComponent& frontEnd, int32_t index, int32_t x, int32_t y)
{
    if (!frontEnd.LevelPictureFlags[index])
        return;
    CDisplay& display = GetDisplay();
    QvScreenSurface* target = display.GetDrawSurface();
    // Leaves before the unlock, so UnlockScreen and LockScreen stay paired on each path.
    if (!target)
        return;
    // The draw surface is locked while the GUI draws: a blit needs it free.
    display.UnlockScreen();
    BlitScreenSurface(*target, x, y, g_pictures[index], nullptr, 0);
    display.LockScreen();
}

std::string Quoted(const char* text)
{
    return std::string("\"") + (text ? text : "") + "\"";
}

// The title line: the list level's name, or the level's first and second
// information lines.
std::string TitleText()
{
    if (IsLevelListNamed()) {
        char narrow[128] = {};
        WideToNarrow(GetLevelCatalogue().SelectedName, narrow, int(sizeof narrow));
        return Quoted(narrow);
    }
    if (IsLevelNameOnly())
        return Quoted(GetLevelInfoText(1));
    // The quotes go round the first line only: lines A and B give "A" - B.
    return Quoted(GetLevelInfoText(0)) + " - " + GetLevelInfoText(1);
}

} // namespace

LevelHeader& GetLevelHeader()
{
    return g_header;
}

bool IsLevelNameOnly()
{
    return (g_header.Flags & kNameOnlyFlags) != 0;
}

bool IsLevelListNamed()
{
    return (g_header.Flags & kListNameFlags) != 0;
}

bool ReadLevelHeader(const char* name)
{
    // Cleared first so nothing of the previous level remains. If no record is read, BriefingSpeech
    // stays 0 and no speech is started.
    g_header = LevelHeader{};
    // This level takes its texts from table 40 and opens no file here. Its flags stay 0, so the
    // title shows both information lines.
    if (IsMpd7(name)) {
        LoadLevelMessageTextTable(kMpd7TextLevel);
        LoadLevelInfoTextTable(kMpd7TextLevel);
        g_header.LevelNumber = kMpd7TextLevel;
        return true;
    }
    if (!name)
        return false;
    const std::string path = std::string(GetSettings().Paths.EditorPath) + "Maps\\" + name;
    if (path.size() >= kPathBytes)
        return false;
    WorldDataReader reader;
    reader.Level.Information = OnHeaderInformation;
    WorldDataResult result = WorldDataResult::Ok;
    // ReadFile calls OnHeaderInformation on the way, so g_header and the text tables are filled
    // when it returns true.
    if (!reader.ReadFile(path.c_str(), &result)) {
        LogMessage("Briefing: the header of the level %s cannot be read (%s)\n", name, WorldDataResultText(result));
        return false;
    }
    return true;
}

// Clearing the flag with the release makes a second call harmless: it finds nothing to free.
void FreeLevelPictures(CFrontEndComponent& frontEnd)
{
    for (int32_t i = 0; i < 2; ++i) {
        if (frontEnd.LevelPictureFlags[i])
            ReleaseScreenSurface(g_pictures[i]);
        frontEnd.LevelPictureFlags[i] = 0;
    }
}

void LoadLevelPictures(CFrontEndComponent& frontEnd, const char16_t* name)
{
    char narrow[kPathBytes];
    // Comes before the name is tested, so the last level's pictures go even when the new name is
    // null or cannot be converted.
    FreeLevelPictures(frontEnd);
    if (!name || !WideToNarrow(name, narrow, int(sizeof narrow)))
        return;
    CSettings& settings = GetSettings();
    for (int32_t i = 0; i < 2; ++i) {
        char path[kPathBytes + 32];
        // The pictures are numbered 0 and 1: for "mpd3" the names are Obj_Shots\mpd3-0 and
        // Obj_Shots\mpd3-1.
        std::snprintf(path, sizeof path, "Obj_Shots\\%s-%d", narrow, int(i));
        int32_t result = -1;
        // The pictures load independently. One that fails leaves its flag at 0, and BlitPicture
        // then skips it while the briefing goes on.
        if (LoadArtToSurface(&result, g_pictures[i], settings.Paths.FrontEndFiles, path,
                             uint32_t(settings.Game.GetArtFileKinds())) == 0)
            frontEnd.LevelPictureFlags[i] = 1;
    }
}

// The label is a copy of the texts, so it outlives a later change of the text tables. It needs the
// flags and texts of ReadLevelHeader in place.
int32_t BuildLevelNameLabel()
{
    if (IsLevelNameOnly())
        g_label = Quoted(GetLevelInfoText(1));
    else
        g_label = Quoted(GetLevelInfoText(0)) + " - " + GetLevelInfoText(1);
    return 1;
}

const std::string& GetLevelNameLabel()
{
    return g_label;
}

int32_t StartLevelBriefing(CFrontEndComponent& frontEnd, int32_t kind)
{
    CSettings& settings = GetSettings();
    CGameSettings& game = settings.Game;
    CPlayerSettings& player = settings.Player;
    std::u16string name;
    int32_t mode = kCampaignMode;
    if (kind == kBriefingPetDungeon) {
        mode = kPetDungeonMode;
        if (!frontEnd.TypedLevelName.empty()) {
            // A typed or listed name reaches a path only as a catalogue map.
            if (!IsCatalogueLevelName(frontEnd.TypedLevelName.c_str())) {
                LogMessage("Briefing: the typed level is no map of the catalogue; nothing starts\n");
                return 0;
            }
            name = frontEnd.TypedLevelName;
            // A named level has no number of its own, so 1 stands in for the number handed to
            // SetMpdLevelNumber below.
            frontEnd.SelectedLevel = 1;
            game.CustomGameByte = 1;
        } else {
            // Zero or less counts as the first level, so the name formed below is at least "mpd1".
            if (frontEnd.SelectedLevel <= 0)
                frontEnd.SelectedLevel = 1;
            char narrow[32];
            std::snprintf(narrow, sizeof narrow, "mpd%u", unsigned(frontEnd.SelectedLevel));
            for (const char* c = narrow; *c; ++c)
                name.push_back(char16_t(*c));
            game.CustomGameByte = 0;
        }
        LoadLevelPictures(frontEnd, name.c_str());
        player.SetMpdLevelNumber(uint32_t(frontEnd.SelectedLevel));
    } else {
        const char16_t* campaign = campaign_levels::LevelName(frontEnd.SelectedLevel);
        // Two different refusals: a null name means there is no such level and is logged, while a
        // name that IsNoLevel accepts ends the briefing quietly.
        if (!campaign) {
            LogMessage("Briefing: there is no campaign level %d\n", int(frontEnd.SelectedLevel));
            return 0;
        }
        if (campaign_levels::IsNoLevel(campaign))
            return 0;
        name = campaign;
        LoadLevelPictures(frontEnd, name.c_str());
        player.SetLevelNumber(uint32_t(frontEnd.SelectedLevel));
    }
    // On a refusal the window is not opened, but the pictures and the player's level number have
    // already been set.
    if (!PrepareGame(mode, name.c_str()))
        return 0;

    char narrow[kPathBytes];
    WideToNarrow(name.c_str(), narrow, int(sizeof narrow));
    ReadLevelHeader(narrow);
    BuildLevelNameLabel();
    // The caption font is grey while the window opens and command 43 runs, and is white from then
    // on.
    SetFontColour(kCaptionFont, kGreyColour);
    frontEnd.FrontEndState = 0;
    ShowFrontEndWindow(frontEnd, 1, kBriefingWindow);
    FrontEndCommand(0, 43, &frontEnd);
    SetFontColour(kCaptionFont, kWhiteColour);
    // Id 0 means the level has no briefing speech.
    if (g_header.BriefingSpeech) {
        CSpeechSystem& speech = GetSpeechSystem();
        speech.Say(g_header.BriefingSpeech, speech.SpeechBank, 0);
    }
    return 1;
}

void DrawBriefingText(CButton* gadget, void* owner)
{
    if (!gadget)
        return;
    CFrontEndComponent& frontEnd = owner ? *static_cast<CFrontEndComponent*>(owner) : GetFrontEndComponent();
    QvRect box;
    gadget->GetScreenRect(box);
    // Any value but 0 leaves the picture alone in parts 2 and 3 and draws no text there.
    const int32_t layout = gadget->Arg3;
    switch (gadget->Options & 0xFFFF) {
    case 1: {
        // The label stands for the glowing title until the glow labels are
        // drawn by the art; without one the title line is formed here.
        const std::string text = g_label.empty() ? TitleText() : g_label;
        DrawNarrow(box, text.c_str(), QvTitleFont, kTitleColour, kCentred);
        break;
    }
    case 2:
        BlitPicture(frontEnd, 0, 20, 110);
        if (layout == 0)
            DrawNarrow(box, GetLevelInfoText(2), kBodyFont, kWhiteColour, kLeft);
        break;
    case 3: {
        // Such a level shows no objectives, so the second picture is left out too;
        // DrawBriefingCaption drops the caption by the same test.
        if (IsLevelNameOnly())
            break;
        BlitPicture(frontEnd, 1, 20, 242);
        if (layout != 0)
            break;
        const int32_t line = FontHeight(kBodyFont);
        int32_t y = box.top;
        for (uint32_t row = 3; row <= 5; ++row) {
            const char* text = GetLevelInfoText(row);
            // An absent row, or one starting with a blank or control character, takes no space.
            // The cast keeps accented letters above 127 from counting as negative and being
            // skipped.
            if (!text || uint8_t(text[0]) <= ' ')
                continue;
            const std::string shown = std::string("- ") + text;
            // The height used decides where the next row starts. With a line height of 16, a box
            // 16 high moves y by 16 and a box 32 high moves it by 32; an empty box still counts as
            // one line.
            const QvRect used = DrawNarrow(QvRect{box.left, y, box.right, box.bottom}, shown.c_str(), kBodyFont,
                                           kGreyColour, kLeft);
            // A text that needed more than one line leaves a blank line.
            y += (used.bottom - used.top > line && line > 0) ? 2 * line : line;
        }
        break;
    }
    default:
        break;
    }
}

void DrawBriefingCaption(CButton* gadget, void*)
{
    constexpr int32_t kObjectivesCaption = 167;
    if (!gadget || (gadget->KeyId == kObjectivesCaption && IsLevelNameOnly()))
        return;
    QvRect box;
    gadget->GetScreenRect(box);
    // Arg2 carries the number of the caption's text.
    DrawNarrow(box, GetText(uint32_t(gadget->Arg2)), kCaptionFont, kWhiteColour, kLeft);
}

namespace frontend_screens {

// FrontEndState ends at 0 either way: StartLevelBriefing clears it itself before showing the
// window, and a refusal is cleared here.
void ShowBriefing(CFrontEndComponent& frontEnd, int32_t petDungeon)
{
    // A level that cannot be briefed is not tried again every frame.
    if (!StartLevelBriefing(frontEnd, petDungeon ? kBriefingPetDungeon : kBriefingCampaign))
        frontEnd.FrontEndState = 0;
}

} // namespace frontend_screens
