/*
 * Keeps one shared movie state and works on it from three sides: the movie list window, the
 * closing of a campaign level, and the idle timer of the front end. Playing a movie here means
 * appending its file name to a list that other code can read through PlayedMovies. Setting up the
 * list derives availability from the player's level status, then loads matching thumbnails, then
 * fills the visible rows; scrolling repeats only the last step. Entry index and movie kind are the
 * same number, which ties the tables, the level mapping and the file names together.
 */
#include "frontend/Movies.h"

#include <cstdio>

#include "frontend/ArchivePictures.h"
#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndNavigation.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/ScreenText.h"
#include "game/gui/Gadget.h"
#include "game/gui/Sliders.h"
#include "library/Display.h"
#include "library/LibraryCore.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "library/gfx/SystemServices.h"
#include "platform/Sleep.h"
#include "platform/Window.h"
#include "sound/SpeechSystem.h"

namespace {

constexpr int32_t kCampaignMode = 1;
constexpr int32_t kCompleted = 1;
// Kinds double as indexes into the entry table, so these values must stay below kMovieEntries.
constexpr int32_t kIntroKind = 0, kOutroKind = 20, kLastKind = 21;
constexpr int32_t kIntroText = 77, kOutroText = 2843;
// Languages without the closing of kind 13 and its list entry; the one
// language with entry 21.
constexpr int32_t kNoKind13LanguageA = 7, kNoKind13LanguageB = 18, kExtraEntryLanguage = 7;
constexpr int32_t kKindWithoutClosing = 13;
constexpr int32_t kNotAvailableText = 2805, kBackToListCommand = 106;
constexpr uint32_t kClosingPollMs = 50;
constexpr int kClosingFont = 8, kMovieTextFont = 6;
constexpr const char* kHighlightName = "Mov_Shots\\M-Hilight";

// Indexed by entry. Zero means the entry has no text, and ShowLevelClosing then shows and speaks
// nothing. For the other closings the spoken line is the text's number plus one, so kind 1 shows
// 1417 and says 1418.
constexpr int32_t kTextIds[kMovieEntries] = {77,   1417, 1439, 1435, 1445, 1428, 1426, 1430, 1432, 1441, 1431,
                                             1433, 1419, 1414, 1437, 1416, 1420, 1421, 1443, 1422, 2843, 0};

// The constructor sets only kind and text; availability and pictures wait for SetUpMovieList.
struct MovieState {
    MovieEntry entries[kMovieEntries];
    ArgbPicture thumbnails[kMovieEntries];
    ArgbPicture highlight;
    std::vector<std::string> played;
    std::string lastBuilt;
    int32_t idleToggle = 0;
    QvPoint idlePointer{};
    MovieState()
    {
        for (int32_t i = 0; i < kMovieEntries; ++i) {
            entries[i].Kind = uint8_t(i);
            entries[i].TextId = kTextIds[i];
        }
    }
};

// Built on first use, so the entries have their kinds and texts before any caller can read them.
MovieState& State()
{
    static MovieState state;
    return state;
}

// A negative kind leaves the number off: "Intro" gives folder\Intro.tgq, while "CutSceneLevel"
// with kind 6 gives folder\CutSceneLevel6.tgq. A path longer than 511 characters is cut short by
// the buffer.
std::string MovieFileName(const char* name, int32_t kind = -1)
{
    const char* folder = GetSettings().Paths.MoviePath;
    char text[512];
    if (kind < 0)
        std::snprintf(text, sizeof text, "%s\\%s.tgq", folder, name);
    else
        std::snprintf(text, sizeof text, "%s\\%s%d.tgq", folder, name, int(kind));
    return text;
}

bool Completed(int32_t level)
{
    return GetSettings().Player.GetLevelStatus(level) == kCompleted;
}

// Both ends are included. It serves the entries that several levels share, where finishing one of
// them is enough.
bool AnyCompleted(int32_t first, int32_t last)
{
    for (int32_t level = first; level <= last; ++level) {
        if (Completed(level))
            return true;
    }
    return false;
}

// Returns null when the window or the key is not found, so callers test the result before using
// it.
CButton* FindMovieGadget(CFrontEndComponent& frontEnd, int32_t key)
{
    CWindow* window = frontEnd.Gui.FindWindow(kMovieWindow);
    for (CButton* gadget = window ? window->FirstGadget : nullptr; gadget; gadget = gadget->Next) {
        if (gadget->KeyId == key)
            return gadget;
    }
    return nullptr;
}

// Two ids come from the general texts; the others are looked up among the level messages.
const char* EntryText(int32_t textId)
{
    if (textId == kIntroText || textId == kOutroText)
        return GetText(uint32_t(textId));
    return GetLevelMessageText(uint32_t(textId));
}

} // namespace

MovieEntry* MovieList()
{
    return State().entries;
}

std::vector<std::string>& PlayedMovies()
{
    return State().played;
}

std::string& LastBuiltMovieName()
{
    return State().lastBuilt;
}

// The name is copied into the list, so callers may pass the characters of a temporary string. Null
// adds nothing.
void PlayMovie(const char* fileName)
{
    if (fileName)
        State().played.emplace_back(fileName);
}

void PlayMakerIntro()
{
    PlayMovie(MovieFileName("MarlpikeIntro").c_str());
}

void PlayGameIntro()
{
    PlayMovie(MovieFileName("Intro").c_str());
}

// Clearing the remembered pointer makes the next update see a move, unless the pointer is at (0,
// 0), and so restart the idle time. The maker's intro is then first in turn again.
void ResetIdleAttract()
{
    State().idleToggle = 0;
    State().idlePointer = QvPoint{};
}

// Has to be called repeatedly: it compares the pointer with the one of the previous call, and a
// move in either direction counts as input.
void UpdateIdleAttract(CFrontEndComponent& frontEnd)
{
    MovieState& state = State();
    const QvPoint pointer = frontEnd.Gui.Pointer;
    const uint32_t now = GetTimerMilliseconds();
    if (pointer.x != state.idlePointer.x || pointer.y != state.idlePointer.y) {
        frontEnd.LastInputTime = now;
        state.idlePointer = pointer;
        return;
    }
    // The unsigned difference stays right when the millisecond counter wraps past zero.
    if (now - frontEnd.LastInputTime <= kIdleAttractMs)
        return;
    const CWindow* visible = frontEnd.FindVisibleWindow();
    const int32_t id = visible ? visible->Id : 0;
    // The connection screens, the lobby and the message box keep their
    // state: no movie interrupts them.
    if (id != 10 && id != 11 && id != 32 && id != 35 && id != 39 && id != 44) {
        if (state.idleToggle == 0)
            PlayMakerIntro();
        else
            PlayGameIntro();
        // Flipped only when a movie was played, so a wait spent on an excluded screen does not use
        // up a turn.
        state.idleToggle ^= 1;
    }
    // Restarted even on the excluded screens; leaving one of them therefore does not set off a
    // movie at once.
    frontEnd.LastInputTime = now;
}

// The inverse of GetCampaignMovieKind: an entry opens when a level that maps to it is completed.
// Change both together. For example, level 9 maps to kind 8, and entry 8 here tests level 8 + 1.
void ComputeMovieAvailability()
{
    MovieEntry* list = State().entries;
    const int32_t language = GetSettings().Player.Language;
    const bool noKind13 = language == kNoKind13LanguageA || language == kNoKind13LanguageB;
    list[0].Available = 1;
    for (int32_t i = 1; i <= 5; ++i)
        list[i].Available = Completed(i);
    list[6].Available = AnyCompleted(6, 7);
    for (int32_t i = 7; i <= 10; ++i)
        list[i].Available = Completed(i + 1);
    list[11].Available = AnyCompleted(12, 14);
    list[12].Available = Completed(15);
    list[13].Available = !noKind13 && Completed(16);
    list[14].Available = Completed(17);
    list[15].Available = AnyCompleted(18, 19);
    // Entries 16 to 20 stand for levels 20 to 24, so the outro, entry 20, opens with level 24.
    for (int32_t i = 16; i <= 20; ++i)
        list[i].Available = Completed(i + 4);
    list[21].Available = language == kExtraEntryLanguage;
}

// Depends on Available, so ComputeMovieAvailability must run first. The number in the name is one
// less than the kind: kind 13 gives M-012-0. An entry out of range gives an empty name.
std::string MovieThumbnailName(int32_t entry)
{
    if (entry < 0 || entry >= kMovieEntries)
        return {};
    const MovieEntry& movie = State().entries[entry];
    if (!movie.Available)
        return "Mov_Shots\\M-Unavailable-0";
    if (movie.Kind == kIntroKind)
        return "Mov_Shots\\M-Intro-0";
    if (movie.Kind == kOutroKind || movie.Kind == kLastKind)
        return "Mov_Shots\\M-Outro-0";
    char text[64];
    std::snprintf(text, sizeof text, "Mov_Shots\\M-0%02d-0", int(movie.Kind) - 1);
    return text;
}

void LoadMovieThumbnails()
{
    for (int32_t i = 0; i < kMovieEntries; ++i)
        State().thumbnails[i] = LoadArchivePicture(MovieThumbnailName(i).c_str());
}

// Out of range gives a shared empty picture, so the returned reference is valid for every index.
const ArgbPicture& MovieThumbnail(int32_t entry)
{
    static const ArgbPicture none;
    return entry >= 0 && entry < kMovieEntries ? State().thumbnails[entry] : none;
}

const ArgbPicture& MovieHighlight()
{
    return State().highlight;
}

// The order matters: thumbnail names depend on availability. The slider keeps its value across the
// new range, and the rows start from that value, or from 0 without a slider.
void SetUpMovieList(CFrontEndComponent& frontEnd)
{
    ComputeMovieAvailability();
    LoadMovieThumbnails();
    int32_t first = 0;
    if (CButton* gadget = FindMovieGadget(frontEnd, kMovieSlider); gadget && gadget->IsSlider()) {
        auto* slider = static_cast<CVerticalSlider*>(gadget);
        // 0 to 17, so that entry 21 can reach the last row.
        slider->SetRange(0, kMovieSliderMaximum, slider->GetValue());
        first = slider->GetValue();
    }
    ShowMovieRows(frontEnd, first);
    State().highlight = LoadArchivePicture(kHighlightName);
}

// Row n shows entry first + n: with first 3, the third row gets entry 5. The renderers read what
// is stored here, Arg1 for the picture, Arg3 and Options for the text, so scrolling needs no other
// update.
void ShowMovieRows(CFrontEndComponent& frontEnd, int32_t first)
{
    for (int32_t row = 0; row < kMovieRows; ++row) {
        const int32_t entry = first + row;
        CButton* text = FindMovieGadget(frontEnd, kMovieFirstText + row);
        if (entry < 0 || entry >= kMovieEntries) {
            if (text)
                text->Arg3 = kMovieTextNone;
            continue;
        }
        if (text) {
            text->Arg3 = kMovieTextShown;
            text->Options = State().entries[entry].TextId;
        }
        if (CButton* button = FindMovieGadget(frontEnd, kMovieFirstButton + row)) {
            button->Arg1 = entry;
            button->Param1 = entry;   // the press hands Param1 on as the entry
        }
    }
}

void OnMovieScroll(CButton* gadget, void* owner)
{
    // The slider test must come before the cast to CVerticalSlider below.
    if (!gadget || !owner || !gadget->IsSlider())
        return;
    ShowMovieRows(*static_cast<CFrontEndComponent*>(owner), static_cast<CVerticalSlider*>(gadget)->GetValue());
}

void OnMovieButton(CFrontEndComponent& frontEnd, int32_t entry)
{
    if (entry < 0 || entry >= kMovieEntries)
        return;
    const MovieEntry& movie = State().entries[entry];
    // A locked entry stays clickable and answers with a message box; the last built name is left
    // as it was.
    if (!movie.Available) {
        ShowMessageBox(frontEnd, 0, 0, kNotAvailableText, kBackToListCommand, 0, 1, nullptr, 0, 0);
        return;
    }
    if (movie.Kind == kIntroKind) {
        State().lastBuilt = MovieFileName("Intro");
        PlayMovie(State().lastBuilt.c_str());
    } else if (entry == kOutroKind) {
        State().lastBuilt = MovieFileName("Outro");
    } else {
        // Levels that share an entry share its file, so levels 6 and 7 both lead to
        // CutSceneLevel6.
        State().lastBuilt = MovieFileName("CutSceneLevel", movie.Kind);
    }
}

void DrawMovieThumbnail(CButton* gadget, void* owner)
{
    if (!gadget || !owner)
        return;
    QvRect box;
    gadget->GetScreenRect(box);
    DrawArchivePicture(MovieThumbnail(gadget->Arg1), box.left, box.top);
    // Drawn after the thumbnail at the same corner, so that it lies on top.
    if (gadget->Hover)
        DrawArchivePicture(State().highlight, box.left, box.top);
}

void DrawMovieText(CButton* gadget, void* owner)
{
    if (!gadget || !owner || gadget->Arg3 != kMovieTextShown)
        return;
    QvRect box;
    gadget->GetScreenRect(box);
    DrawScreenText(kMovieTextFont, kScreenTextHighlight, box, EntryText(gadget->Options), kTextLeft, kTextMiddle);
}

// Folds 24 levels into kinds 1 to 20, because levels 6-7, 12-14 and 18-19 share a movie. Each
// group shifts the later numbers down: level 15 becomes 12 and level 20 becomes 16. Other numbers
// give 0.
int32_t GetCampaignMovieKind(int32_t map)
{
    if (map >= 1 && map <= 5)
        return map;
    if (map == 6 || map == 7)
        return 6;
    if (map >= 8 && map <= 11)
        return map - 1;
    if (map >= 12 && map <= 14)
        return 11;
    if (map >= 15 && map <= 17)
        return map - 3;
    if (map == 18 || map == 19)
        return 15;
    if (map >= 20 && map <= 23)
        return map - 4;
    if (map == 24)
        return 20;
    return 0;
}

// Blocks until the closing speech ends or the wait is cut off. It acts only when the previous game
// was a campaign one, and the range test guards the table lookup below.
void ShowLevelClosing(CFrontEndComponent& frontEnd, int32_t kind)
{
    CSettings& settings = GetSettings();
    const int32_t language = settings.Player.Language;
    if ((language == kNoKind13LanguageA || language == kNoKind13LanguageB) && kind == kKindWithoutClosing)
        return;
    if (settings.Game.PreviousGameMode != kCampaignMode || kind < 0 || kind >= kMovieEntries)
        return;
    // Remembered so that the last line can restore it. A return added between the two would leave
    // the cursor hidden.
    const bool pointerShown = platform::IsSystemCursorVisible();
    platform::SetSystemCursorVisible(false);
    if (kind == kOutroKind) {
        State().lastBuilt = MovieFileName("Outro");
    } else if (const int32_t text = State().entries[kind].TextId; text != 0) {
        CDisplay& display = GetDisplay();
        display.ClearScreen();
        // The text is drawn only under a successful lock, and the unlock belongs to that branch.
        // The swap happens either way, so a failed lock shows the cleared screen.
        if (display.LockScreen() == 1) {
            const QvRect screen{0, 0, display.CurrentMode().width, display.CurrentMode().height};
            DrawScreenText(kClosingFont, kScreenTextHighlight, screen, GetLevelMessageText(uint32_t(text)),
                           kTextCentre, kTextMiddle);
            display.UnlockScreen();
        }
        display.SwapScreen();
        CSpeechSystem& speech = GetSpeechSystem();
        speech.Stop(0);
        const SoundBankHandle bank = speech.GetSpeechBank();
        speech.Say(text + 1, bank, 0);
        // Until the speech has been said; a close request or a silent
        // minute ends the wait too, so a stuck sound cannot hang the screen.
        // The slept time counts too, so a clock that stands still cannot
        // hold the wait either.
        const uint32_t start = GetTimerMilliseconds();
        uint32_t slept = 0;
        // Zero from CanQueue means keep waiting. Both time limits are needed: one follows the
        // clock, the other counts 50 ms per pass.
        while (speech.CanQueue(text + 1, bank) == 0 && !IsCloseRequested() &&
               GetTimerMilliseconds() - start < kClosingSpeechLimitMs && slept < kClosingSpeechLimitMs) {
            slept += kClosingPollMs;
            platform::SleepMilliseconds(kClosingPollMs);
            // The front end's own loop is held up here, so sound upkeep and window messages have
            // to be served from inside the wait.
            frontEnd.SoundUpkeep();
            PumpMessages();
        }
        State().lastBuilt = MovieFileName("CutSceneLevel", kind);
    }
    if (kind == kOutroKind)
        PlayMovie(MovieFileName("MarlpikeOutro").c_str());
    platform::SetSystemCursorVisible(pointerShown);
}

namespace frontend_screens {

void ShowLevelClosingText(CFrontEndComponent& frontEnd, int32_t level)
{
    ShowLevelClosing(frontEnd, GetCampaignMovieKind(level));
}

void FillMovieList(CFrontEndComponent& frontEnd)
{
    SetUpMovieList(frontEnd);
}

// Assigning empty pictures drops the old ones but keeps the slots, so references from
// MovieThumbnail stay valid and SetUpMovieList can fill them again.
void FreeMovieThumbnails(CFrontEndComponent&)
{
    for (ArgbPicture& picture : State().thumbnails)
        picture = ArgbPicture{};
    State().highlight = ArgbPicture{};
}

// The call below needs its leading colons, because this function's name hides the global one
// inside the namespace.
void PlayMovie(CFrontEndComponent&, const char* name)
{
    // A name given with its extension ("Trailer.tgq") is a file of the
    // movie folder.
    if (!name)
        return;
    char text[512];
    std::snprintf(text, sizeof text, "%s\\%s", GetSettings().Paths.MoviePath, name);
    ::PlayMovie(text);
}

void UpdateIdleMovies(CFrontEndComponent& frontEnd)
{
    UpdateIdleAttract(frontEnd);
}

} // namespace frontend_screens

void FrontEndPlayMovieButton(int32_t entry, int32_t, void* owner)
{
    if (owner)
        OnMovieButton(*static_cast<CFrontEndComponent*>(owner), entry);
}
