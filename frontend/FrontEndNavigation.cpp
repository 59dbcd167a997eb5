/*
 * Moves the menus from window to window and starts games from them. Handlers receive two packed
 * integers, hide a window and either show the next one directly or call StartCameraPath, which
 * stores a follow-up number in FrontEndState. FrontEndUpdateState acts on that number once the
 * camera has left path mode, often by showing a window and running the command that fills it. The
 * component holds the current screen, return window and selections, while the settings hold the
 * mode, level and campaign progress that outlive a window. A game start checks the name, writes
 * the settings and only then switches to the game component.
 */
#include "frontend/FrontEndNavigation.h"

#include <cstring>
#include <string>

#include "engine/EngineInterface.h"
#include "frontend/Availability.h"
#include "frontend/FrontEndArt.h"
#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndLabels.h"
#include "frontend/FrontEndNetwork.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/LevelBriefing.h"
#include "frontend/LevelSelection.h"
#include "game/bridge/Camera.h"
#include "game/gui/Gadget.h"
#include "game/loop/NetworkSession.h"
#include "library/Display.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/gfx/Draw.h"
#include "platform/net/ZKRPlay.h"

using namespace frontend_screens;

namespace {

// The camera's path mode: the path has not ended.
constexpr int32_t kCameraPathMode = 18;
// Bit 3 of the camera's flag word, set before a path starts.
constexpr uint32_t kCameraPathFlag = 1u << 3;
constexpr int32_t kMessageBoxWindow = 44;
// ShowMessageBox drops this message after its first showing, as long as OnceOnlyMessageShown stays
// set.
constexpr int32_t kOnceOnlyMessage = 2115;
// Game modes of the settings.
constexpr int32_t kCampaignMode = 1, kSkirmishMode = 2, kMultiplayerMode = 3, kPetDungeonMode = 4;
// The settings' start word: a game starts.
constexpr int32_t kStartWord = 3;
// Campaign levels the progress tables act on (secret levels follow at 26).
constexpr int32_t kLastCampaignLevel = 24;
// Added to a secret level's own number, which counts from 1, so secret level 1 gives 26.
constexpr int32_t kSecretLevelBase = 25;
// Error texts of the connection screens.
constexpr int32_t kHostFailedText = 1555, kJoinFailedText = 1553, kServiceFailedText = 2079;

// The handlers get their component as an untyped pointer; a null one stands for the registered
// front end.
CFrontEndComponent& Owner(void* owner)
{
    return owner ? *static_cast<CFrontEndComponent*>(owner) : GetFrontEndComponent();
}

// Id 0 means no window, so callers can pass 0 for nothing to hide or show and get null back.
CWindow* FindWindow(CFrontEndComponent& frontEnd, int32_t id)
{
    return id ? frontEnd.Gui.FindWindow(id) : nullptr;
}

// Walks the window's gadget list and returns the first one with the key. A missing window and a
// missing key both give null, so each caller tests the result before writing to it.
CButton* FindGadget(CFrontEndComponent& frontEnd, int32_t window, int32_t key)
{
    CWindow* found = FindWindow(frontEnd, window);
    for (CButton* gadget = found ? found->FirstGadget : nullptr; gadget; gadget = gadget->Next) {
        if (gadget->KeyId == key)
            return gadget;
    }
    return nullptr;
}

void HideWindow(CFrontEndComponent& frontEnd, int32_t id)
{
    if (CWindow* window = FindWindow(frontEnd, id))
        window->Visible = 0;
}

// The flat background is drawn again before the next GUI draw.
void BlitBackground(CFrontEndComponent& frontEnd)
{
    if (frontEnd.FlatFrontEnd)
        frontEnd.BackgroundPending = 1;
}

// A window change or a command ends a running text entry; the text input
// keeps the text it had.
void DropTextFocus(CFrontEndComponent& frontEnd)
{
    frontEnd.Gui.EndEntry();
}

// The local player's state is asked for only when a network library is present; without one the
// stored state is 0.
void StoreNetworkState(CFrontEndComponent& frontEnd)
{
    frontEnd.LocalNetworkState = NetworkSession::GetLibrary() ? NetworkSession::GetLocalPlayerState() : 0;
}

// Used by the state machine when a camera path is over. The state goes to 0, which has no case
// there, so the window is opened once and not again at each update.
void ShowWindow(CFrontEndComponent& frontEnd, int32_t id)
{
    frontEnd.FrontEndState = 0;
    ShowFrontEndWindow(frontEnd, 1, id);
    frontEnd.FrontEndWindowShown = 1;
}

// Going through SwitchFrontEndWindow also sets the screen number that belongs to the window shown,
// for example 16 for window 32.
void CloseMessageBox(CFrontEndComponent& frontEnd, int32_t show)
{
    SwitchFrontEndWindow(frontEnd, show, kMessageBoxWindow);
}

void SetButtonEnabled(CFrontEndComponent& frontEnd, int32_t window, int32_t key, int32_t enabled)
{
    if (CButton* button = FindGadget(frontEnd, window, key))
        button->Enabled = enabled;
}

// Does nothing when the window or button is absent.
void ClearButtonValue1(CFrontEndComponent& frontEnd, int32_t window, int32_t key)
{
    if (CButton* button = FindGadget(frontEnd, window, key))
        button->Param1 = 0;
}

// The level and availability screens go back to their return window.
void BackToReturnWindow(CFrontEndComponent& frontEnd, int32_t hide)
{
    // ShowFrontEndWindow leaves the screen number alone, so it is set here: 16 for the network
    // game's window 32, 7 for the other return window.
    frontEnd.FrontEndScreen = frontEnd.ReturnWindow == 32 ? 16 : 7;
    HideWindow(frontEnd, hide);
    ShowFrontEndWindow(frontEnd, 1, frontEnd.ReturnWindow);
}

// Leaves the network session and opens the service again.
void LeaveSession(CFrontEndComponent& frontEnd, int32_t value1)
{
    frontEnd.NetworkSessionActive = 0;
    ResetLobby(frontEnd);
    FrontEndDestroySession();
    const int32_t reopened = NetworkSession::Reopen();
    if (reopened && OpenNetworkService(frontEnd)) {
        ResetSessionList(frontEnd);
        if (value1 != 1)
            SwitchFrontEndWindow(frontEnd, GetSettings().Player.NextMenu, 0);
        return;
    }
    ShowMessageBox(frontEnd, 0, 0, kServiceFailedText, 105, 0, 1, nullptr, 0, 0);
}

// Joins the session chosen on window 11 or 39, which is also the window to hide. The connecting
// text is set first because the join blocks.
void JoinFrom(CFrontEndComponent& frontEnd, int32_t screen, int32_t command)
{
    ShowConnectingText(frontEnd, 27);
    if (JoinSession(frontEnd, screen)) {
        frontEnd.FrontEndScreen = 16;
        SwitchFrontEndWindow(frontEnd, 32, screen);
        // Remembers where the player came from, so that commands 108 and 113 and LeaveSession can
        // return there.
        GetSettings().Player.NextMenu = screen;
        return;
    }
    // A failed join keeps the window and changes only the screen number; ErrorText is written for
    // command 97.
    frontEnd.FrontEndScreen = 12;
    if (command == 97)
        frontEnd.ErrorText = kJoinFailedText;
}

// The campaign level number after a result (the level played was the
// current campaign level, or secret level n when one was played).
void AdvanceCampaignLevel(CFrontEndComponent& frontEnd)
{
    CSettings& settings = GetSettings();
    CPlayerSettings& player = settings.Player;
    if (settings.Game.PreviousGameMode != kCampaignMode)
        return;
    // Copied before SetLevelNumber can change it, because ResultLevel must name the level just
    // played and not the next one.
    int32_t resultLevel = player.LevelNumber;
    if (player.SecretLevelNumber > 0) {
        // Secret level 2 gives result level 27. The campaign's own level number is left as it was.
        resultLevel = player.SecretLevelNumber + kSecretLevelBase;
    } else if (resultLevel >= 1 && resultLevel <= kLastCampaignLevel && player.GetLevelStatus(resultLevel) == 1) {
        // After a completed level 12 the next is 15; LevelNumber moves there unless 15 is already
        // completed (1) or closed (3), while ResultLevel stays 12.
        const int32_t next = NextCampaignLevelNumber(resultLevel);
        const int32_t status = player.GetLevelStatus(next);
        if (status != 1 && status != 3)
            player.SetLevelNumber(uint32_t(next));
    }
    frontEnd.ResultLevel = resultLevel;
}

// Accepts a bare file name only, since the names checked here select a level or a saved game.
// Separators, a colon, control characters and any double dot are refused, so "maps.v1" passes but
// "a..b" and "a/b" do not.
bool IsPlainName(const std::u16string& name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    if (name.find(u"..") != std::u16string::npos)
        return false;
    for (char16_t c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c < 0x20)
            return false;
    }
    return true;
}

CComponent* GameComponent()
{
    return GetRegisteredComponent(kGameComponent);
}

} // namespace

// ---- Campaign progress ------------------------------------------------------

void ResetCampaignProgress()
{
    // Clears statuses, ratings, attempts and secret levels, and puts both level numbers back to 1.
    CSettings& settings = GetSettings();
    CPlayerSettings& player = settings.Player;
    for (int32_t level = 1; level <= 25; ++level) {
        player.SetLevelStatus(level, 0);
        player.SetTotalEvilRating(level, 0);
    }
    for (int32_t level = 1; level <= CPlayerSettings::kCampaignLevels; ++level)
        player.ClearLevelAttempts(level);
    // Level 1 must be available again (2) after the loop has set all statuses to 0. With its
    // attempts cleared too, this is the state in which FrontEndNavigate starts a campaign without
    // asking first.
    player.SetLevelStatus(1, 2);
    player.ClearSecretLevels();
    player.ClearSecretLevelsCompleted();
    player.SetLevelNumber(1);
    player.SetMpdLevelNumber(1);
    settings.Game.CustomGameByte = 0;
}

// Updates the statuses after a campaign level is completed. Where the campaign branches, the
// levels of a branch are alternatives: completing one closes the others and opens the level after
// the branch.
void OpenLevelsAfter(int32_t level)
{
    CPlayerSettings& player = GetSettings().Player;
    // MarkLevelStatus keeps a completed level; a closed one keeps its
    // status too.
    auto mark = [&](int32_t which, int32_t status) {
        if (player.GetLevelStatus(which) != 3)
            player.MarkLevelStatus(which, status);
    };
    constexpr int32_t kAvailable = 2, kClosed = 3;
    switch (level) {
    // Completing 5 opens both 6 and 7. If 6 is then completed, 7 becomes closed and 8 available,
    // and the closed status stays because mark skips it.
    case 5: mark(6, kAvailable); mark(7, kAvailable); break;
    case 6: mark(7, kClosed); mark(8, kAvailable); break;
    case 7: mark(6, kClosed); mark(8, kAvailable); break;
    case 11: mark(12, kAvailable); mark(13, kAvailable); mark(14, kAvailable); break;
    case 12: mark(13, kClosed); mark(14, kClosed); mark(15, kAvailable); break;
    case 13: mark(12, kClosed); mark(14, kClosed); mark(15, kAvailable); break;
    case 14: mark(13, kClosed); mark(12, kClosed); mark(15, kAvailable); break;
    case 17: mark(18, kAvailable); mark(19, kAvailable); break;
    case 18: mark(19, kClosed); mark(20, kAvailable); break;
    case 19: mark(18, kClosed); mark(20, kAvailable); break;
    case 24: break;
    default:
        // A level outside the branches opens its successor, as 8 opens 9. Numbers below 1 or above
        // 24 change nothing.
        if (level >= 1 && level < kLastCampaignLevel)
            mark(level + 1, kAvailable);
        break;
    }
}

// Gives one number where OpenLevelsAfter may open several: 5 leads to 6, the first of its branch,
// while 6 and 7 both skip to 8. The range is not checked, so 24 gives 25.
int32_t NextCampaignLevelNumber(int32_t level)
{
    switch (level) {
    case 6: case 7: return 8;
    case 12: case 13: case 14: return 15;
    case 18: case 19: return 20;
    default: return level + 1;
    }
}

// ---- Starting a game --------------------------------------------------------

int32_t PrepareGame(int32_t mode, const char16_t* levelName)
{
    const std::u16string name = levelName ? levelName : u"";
    if (!IsPlainName(name)) {
        LogMessage("Front end: the level name is not a plain name; no game starts\n");
        return 0;
    }
    CGameSettings& game = GetSettings().Game;
    game.GameMode = mode;
    game.SetLevelName(name.c_str());
    game.LocalPlayerNumber = kStartWord;
    return 1;
}

// Starts the game the settings describe and returns 1, or 0 with nothing changed when the name is
// refused. The name is checked again because command 12 comes here directly, without PrepareGame.
int32_t StartPreparedGame(CFrontEndComponent& frontEnd)
{
    CSettings& settings = GetSettings();
    CGameSettings& game = settings.Game;
    if (!IsPlainName(game.LevelName)) {
        LogMessage("Front end: the level name is not a plain name; no game starts\n");
        return 0;
    }
    // The game-settings screen's options and lists go with every start;
    // the level loader gives them to the players of a custom game only.
    ApplyGameOptions(frontEnd);
    // Either the game is told that the front end is wanted again, or bits 10 and 11 of the flags
    // (0xC00) are set; never both here.
    if (frontEnd.StartGameOverFrontEnd)
        game.FrontEndRequested = 1;
    else
        frontEnd.FrontEndFlags |= (4 | 8) << 8;
    // Stores the result window for the mode, which FrontEndOpenEntryWindow reads when the front
    // end is entered again.
    switch (game.GameMode) {
    case kMultiplayerMode: FrontEndEntryWindow() = 27; break;
    case kCampaignMode: FrontEndEntryWindow() = 26; break;
    case kPetDungeonMode: FrontEndEntryWindow() = 42; break;
    case kSkirmishMode: FrontEndEntryWindow() = 45; break;
    default: break;
    }
    game.LocalPlayerNumber = kStartWord;
    // The switch comes last, when the settings and the entry window are complete.
    frontEnd.SwitchTo(GameComponent());
    return 1;
}

// Takes a name with or without its ending and returns 1 when the game component was requested.
int32_t StartSavedGame(CFrontEndComponent& frontEnd, const char16_t* fileName)
{
    std::u16string name = fileName ? fileName : u"";
    // "Castle.sav" becomes "Castle". Only the all-lower and all-upper spellings are removed, so
    // "Castle.Sav" keeps its ending.
    if (name.size() >= 4) {
        const std::u16string ending = name.substr(name.size() - 4);
        if (ending == u".sav" || ending == u".SAV")
            name.resize(name.size() - 4);
    }
    // Checked after the ending is cut, so a file called just ".sav" has become empty and is
    // refused.
    if (!IsPlainName(name)) {
        LogMessage("Front end: the saved game's name is not a plain name; no game starts\n");
        return 0;
    }
    CGameSettings& game = GetSettings().Game;
    game.SetSavedGameName(name.c_str());
    if (frontEnd.StartGameOverFrontEnd)
        game.FrontEndRequested = 1;
    game.LocalPlayerNumber = kStartWord;
    frontEnd.SwitchTo(GameComponent());
    return 1;
}

// ---- Windows ----------------------------------------------------------------

void ShowFrontEndWindow(CFrontEndComponent& frontEnd, int32_t show, int32_t id)
{
    CWindow* window = FindWindow(frontEnd, id);
    if (!window)
        return;
    window->Visible = show;
    DropTextFocus(frontEnd);
    if (show && frontEnd.FlatFrontEnd) {
        // In flat mode each window names its background in Extra2, so that field must be right
        // before the window is shown.
        SelectFlatBackground(frontEnd, window->Extra2);
    }
}

void SwitchFrontEndWindow(CFrontEndComponent& frontEnd, int32_t show, int32_t hide)
{
    // The screen number and the lists are set before the comparison below, so switching a window
    // to itself still refreshes them.
    DropTextFocus(frontEnd);
    switch (show) {
    case 10: frontEnd.FrontEndScreen = 14; break;
    case 11:
        frontEnd.FrontEndScreen = 15;
        ReadAddressBook(frontEnd);
        ResetSessionList(frontEnd);
        break;
    case 26: case 27: case 45: frontEnd.FrontEndScreen = 13; break;
    case 32: frontEnd.FrontEndScreen = 16; break;
    case 39:
        frontEnd.FrontEndScreen = 15;
        ResetSessionList(frontEnd);
        break;
    default: break;
    }
    // Same window, or 0 for both: nothing is hidden or shown, and the network state is not stored
    // again.
    if (show == hide)
        return;
    // Hiding comes before showing. With show 0 the call only hides, and with hide 0 it only shows.
    HideWindow(frontEnd, hide);
    if (show) {
        ShowFrontEndWindow(frontEnd, 1, show);
        if (show == 32)
            frontEnd.NetworkSessionActive = 1;
    }
    StoreNetworkState(frontEnd);
}

// Fills window 44 and shows it in place of the visible window. A custom text takes precedence over
// the message number. Bit 0 of buttons turns on the confirm button and bit 1 the cancel button, so
// 3 gives both.
void ShowMessageBox(CFrontEndComponent& frontEnd, int32_t title, int32_t message, int32_t second,
                    int32_t confirmLabel, int32_t cancelLabel, int32_t buttons, const char16_t* customText,
                    int32_t confirmValue1, int32_t cancelValue1)
{
    if (message == kOnceOnlyMessage) {
        if (frontEnd.OnceOnlyMessageShown)
            return;
        frontEnd.OnceOnlyMessageShown = 1;
    }
    frontEnd.MessageTitle = title;
    frontEnd.MessageText = customText ? 0 : message;
    frontEnd.MessageCustomText = customText ? customText : u"";
    frontEnd.MessageSecond = second;
    if (CButton* text = FindGadget(frontEnd, kMessageBoxWindow, 684))
        text->Arg2 = title;
    if (CButton* text = FindGadget(frontEnd, kMessageBoxWindow, 686)) {
        text->Arg2 = frontEnd.MessageText;
        // Set on every call, because the gadget would otherwise keep the drawing routine of the
        // message before.
        text->OnDraw = customText ? DrawCustomMessage : DrawTextLabel<6>;
    }
    if (CButton* text = FindGadget(frontEnd, kMessageBoxWindow, 666))
        text->Arg2 = second;
    auto setButton = [&](int32_t key, int32_t on, int32_t label, int32_t value1) {
        CButton* button = FindGadget(frontEnd, kMessageBoxWindow, key);
        if (!button)
            return;
        button->Enabled = on ? 1 : 0;
        if (on) {
            button->Arg2 = label;
            // The label number is also the command number: the box opened with 109 and 110 offers
            // command 109, which restarts the campaign, and 110, which closes the box to window 2.
            // A button that is off keeps its old label and values.
            button->Param2 = label;
            button->Param1 = value1;
        }
    };
    setButton(667, buttons & 1, confirmLabel, confirmValue1);
    setButton(668, buttons & 2, cancelLabel, cancelValue1);
    CWindow* visible = frontEnd.FindVisibleWindow();
    if (frontEnd.FlatFrontEnd) {
        // ShowFrontEndWindow reads this field for the background, so it is chosen first: 0 when
        // the box replaces a window, 1 when none was visible.
        if (CWindow* box = FindWindow(frontEnd, kMessageBoxWindow))
            box->Extra2 = visible ? 0 : 1;
    }
    // If the box itself is the visible window, the switch finds equal ids and leaves it open with
    // the new texts.
    if (visible)
        SwitchFrontEndWindow(frontEnd, kMessageBoxWindow, visible->Id);
    else
        ShowFrontEndWindow(frontEnd, 1, kMessageBoxWindow);
}

void ShowConnectingText(CFrontEndComponent& frontEnd, int32_t textId)
{
    // Only a full-screen display shows it before the blocking call; the
    // status text's drawing belongs to the connection screens.
    if (GetDisplay().CurrentMode().windowed)
        return;
    frontEnd.ConnectingTextId = textId;
}

// Starts the move and stores the state to enter afterwards. The flat front end has no camera move,
// so there, or without a camera, the state is taken up at the next update. Windows are not hidden
// here; that is the caller's task.
void StartCameraPath(CFrontEndComponent& frontEnd, int32_t path, int32_t state)
{
    if (!frontEnd.FlatFrontEnd) {
        CCamera* camera = frontEnd.Engine() ? frontEnd.Engine()->GetCamera() : nullptr;
        if (camera) {
            camera->Flags |= kCameraPathFlag;
            camera->PlayPath(path, 3, 12, 1);
        }
    }
    frontEnd.FrontEndWindowShown = 0;
    frontEnd.FrontEndState = state;
}

// ---- Entry and the state machine -------------------------------------------

void FrontEndOpenEntryWindow(CFrontEndComponent& frontEnd)
{
    CSettings& settings = GetSettings();
    CPlayerSettings& player = settings.Player;
    const int32_t entry = FrontEndEntryWindow();
    switch (entry) {
    case 1:
        frontEnd.FrontEndState = 1;
        return;
    // These windows are reached by a camera path, which the one-time entry step in
    // FrontEndUpdateState starts.
    case 9: case 10: case 11: case 37: case 38: case 39:
        return;
    case 26: case 27: case 42: case 45: {
        const int32_t level = player.LevelNumber;
        // Further levels open only when the last game was a campaign game, no secret level was
        // played and the level's status is completed (1).
        if (settings.Game.PreviousGameMode == kCampaignMode && player.SecretLevelNumber == 0 && level >= 1 &&
            level <= kLastCampaignLevel && player.GetLevelStatus(level) == 1) {
            ShowLevelClosingText(frontEnd, level);
            OpenLevelsAfter(level);
        }
        // Each result window has its own state, which calls ShowResult with a different number:
        // window 26 gives state 3, 27 gives 22, 42 gives 27 and 45 gives 23.
        frontEnd.FrontEndState = entry == 26 ? 3 : entry == 27 ? 22 : entry == 42 ? 27 : 23;
        SwitchFrontEndWindow(frontEnd, entry, 0);
        SetResultScrollRange(frontEnd);
        return;
    }
    default:
        break;
    }
    if (!FindWindow(frontEnd, entry)) {
        // A saved game's settings block can name any window.
        LogMessage("Front end: no entry window %d; the main menu opens\n", entry);
        FrontEndEntryWindow() = 1;
        frontEnd.FrontEndState = 1;
        return;
    }
    CWindow* visible = frontEnd.FindVisibleWindow();
    SwitchFrontEndWindow(frontEnd, entry, visible ? visible->Id : 0);
    // The entry window is used once; state 1 then plays path 250 and ends in state 12, which shows
    // window 1.
    FrontEndEntryWindow() = 1;
    frontEnd.FrontEndState = 1;
}

// One step of the front end. Upkeep runs at every call, but the state is acted on only when no
// camera path is running.
void FrontEndUpdateState(CFrontEndComponent& frontEnd)
{
    frontEnd.SoundUpkeep();
    CWindow* visible = frontEnd.FindVisibleWindow();
    // The latch is released as soon as the message box is no longer the visible window.
    if (!visible || visible->Id != kMessageBoxWindow)
        frontEnd.MessageBoxLatch = 0;
    frontEnd.InputMethodStep();

    // Runs until one of the listed entry windows has started its path, then never again while
    // EntryStepDone is set. Entry 10, for example, plays path 256 and then state 5 shows window 3.
    if (!frontEnd.EntryStepDone) {
        bool done = true;
        switch (FrontEndEntryWindow()) {
        case 9: StartCameraPath(frontEnd, 259, 7); break;
        case 10: case 11: case 39: StartCameraPath(frontEnd, 256, 5); break;
        case 37:
            PrepareCampaignLevel(frontEnd);
            StartCameraPath(frontEnd, 251, 2);
            break;
        case 38: StartCameraPath(frontEnd, 264, 16); break;
        default: done = false; break;
        }
        if (done) {
            frontEnd.FrontEndWindowShown = 0;
            frontEnd.EntryStepDone = 1;
        }
    }

    if (frontEnd.FlatFrontEnd) {
        BlitBackground(frontEnd);
    } else {
        CCamera* camera = frontEnd.Engine() ? frontEnd.Engine()->GetCamera() : nullptr;
        // The state must wait here, or its window would appear while the camera is still moving.
        if (camera && camera->Mode == kCameraPathMode)
            return;
    }

    switch (frontEnd.FrontEndState) {
    case 1: StartCameraPath(frontEnd, 250, 12); break;
    case 2: case 19: UpdateCampaignMap(frontEnd); break;
    case 3: ShowResult(frontEnd, 4); break;
    case 4: ShowBriefing(frontEnd, 0); break;
    // The window is shown first and command 8 follows, which sets window 32 as the one to return
    // to.
    case 5:
        ShowWindow(frontEnd, 3);
        FrontEndCommand(0, 8, &frontEnd);
        break;
    case 6: ShowWindow(frontEnd, 8); break;
    case 7:
        ShowWindow(frontEnd, 9);
        FrontEndCommand(0, 21, &frontEnd);
        // Written after command 21, so these starting values hold whatever the skirmish setup
        // wrote before.
        frontEnd.PlayerCounts[0] = 1;
        frontEnd.PlayerCounts[1] = 0;
        frontEnd.SelectedSlots[0] = -1;
        frontEnd.SelectedSlots[1] = -1;
        break;
    case 8: case 15: ShowWindow(frontEnd, 4); break;
    case 9:
        ShowWindow(frontEnd, 18);
        FrontEndCommand(0, 61, &frontEnd);
        break;
    case 10: FrontEndCommand(0, 62, &frontEnd); break;
    case 11:
        ShowWindow(frontEnd, 5);
        FrontEndCommand(0, 59, &frontEnd);
        break;
    case 12: ShowWindow(frontEnd, 1); break;
    case 13: case 25: ShowWindow(frontEnd, 6); break;
    case 14: ShowWindow(frontEnd, 2); break;
    case 16:
        ShowWindow(frontEnd, 38);
        FrontEndCommand(0, 91, &frontEnd);
        break;
    case 17: ShowWindow(frontEnd, 40); break;
    case 18: PrepareCampaignLevel(frontEnd); break;
    case 20: ShowBriefing(frontEnd, 1); break;
    case 22: ShowResult(frontEnd, 2); break;
    case 23: ShowResult(frontEnd, 3); break;
    // Passes through to state 7, so window 9 opens one update later.
    case 26: frontEnd.FrontEndState = 7; break;
    case 27: ShowResult(frontEnd, 1); break;
    case 28: case 29: StartCameraPath(frontEnd, 274, 12); break;
    default: break;
    }
}

// ---- The handlers -----------------------------------------------------------

void FrontEndNavigate(int32_t value1, int32_t value2, void* owner)
{
    CFrontEndComponent& frontEnd = Owner(owner);
    CPlayerSettings& player = GetSettings().Player;
    BlitBackground(frontEnd);
    const int32_t own = value1 & 0xFFFF;
    const int32_t showAtOnce = (value1 >> 16) & 0xFFFF;
    const int32_t target = value2 & 0xFFFF;
    const int32_t index = (value2 >> 16) & 0xFFFF;
    // Index 255 skips the hover test. For other indexes the button must be hovered, and the bound
    // is tested before the flag array is read.
    if (index != 255) {
        const int32_t slot = GetWindowHoverSlot(own);
        if (index >= kHoverButtons || frontEnd.HoverFlags[slot][index] == 0)
            return;
    }
    HideWindow(frontEnd, own);
    if (showAtOnce)
        ShowFrontEndWindow(frontEnd, 1, showAtOnce);
    // Hover flags are cleared for all windows, so none set before the change lets a button through
    // in the next window.
    std::memset(frontEnd.HoverFlags, 0, sizeof frontEnd.HoverFlags);
    switch (target) {
    case 1:
        // An untouched campaign starts straight away; otherwise a box asks first, as command 109
        // erases the progress.
        if (player.GetLevelStatus(1) == 2 && player.GetLevelAttempts(1) == 0)
            FrontEndCommand(0, 109, &frontEnd);
        else
            ShowMessageBox(frontEnd, 140, 2847, 15, 109, 110, 3, nullptr, 0, 0);
        break;
    case 2: StartCameraPath(frontEnd, 271, 5); break;
    case 5: StartCameraPath(frontEnd, 256, 8); break;
    case 6: StartCameraPath(frontEnd, 259, 25); break;
    case 7:
        RefreshSavedGameList(frontEnd);
        // Button 73 works only when the refreshed list has a saved game.
        SetButtonEnabled(frontEnd, 8, 73, frontEnd.SavedGames.empty() ? 0 : 1);
        StartCameraPath(frontEnd, 271, 6);
        break;
    case 8: ShowMessageBox(frontEnd, 28, 15, 0, 111, 112, 3, nullptr, 0, 0); break;
    case 10: StartCameraPath(frontEnd, 271, 26); break;
    case 11:
        frontEnd.TypedLevelName.clear();
        StartCameraPath(frontEnd, 262, 16);
        break;
    case 12: StartCameraPath(frontEnd, 265, 17); break;
    case 13:
        PrepareCampaignLevel(frontEnd);
        StartCameraPath(frontEnd, 251, 2);
        break;
    case 15: StartCameraPath(frontEnd, 257, 28); break;
    case 16: StartCameraPath(frontEnd, 260, 28); break;
    default: break;
    }
}

// Swaps two windows and returns 1, or returns 0 with nothing done when the button is not hovered.
// The halves of value2 are the other way round from FrontEndNavigate: 0x001A0002 is command 26
// from button 2. Index 255 has no special meaning here.
int32_t FrontEndSwapWindowsCall(int32_t value1, int32_t value2, void* owner)
{
    CFrontEndComponent& frontEnd = Owner(owner);
    const int32_t hide = value1 & 0xFFFF;
    const int32_t show = (value1 >> 16) & 0xFFFF;
    const int32_t index = value2 & 0xFFFF;
    const int32_t command = (value2 >> 16) & 0xFFFF;
    const int32_t slot = GetWindowHoverSlot(hide);
    if (index >= kHoverButtons || frontEnd.HoverFlags[slot][index] == 0)
        return 0;
    // The command runs before the swap, so what it prepares is in place when the new window is
    // shown.
    if (command)
        FrontEndCommand(0, command, &frontEnd);
    HideWindow(frontEnd, hide);
    if (show)
        ShowFrontEndWindow(frontEnd, 1, show);
    return 1;
}

// Gives the swap the void signature of the other handlers and drops its result.
void FrontEndSwapWindows(int32_t value1, int32_t value2, void* owner)
{
    FrontEndSwapWindowsCall(value1, value2, owner);
}

// Runs the command numbered value2; value1 matters only to commands 82 and 116. Buttons, the state
// machine and the other handlers all use it. No case returns early, so the two lines at the end
// follow every command, known or not.
void FrontEndCommand(int32_t value1, int32_t value2, void* owner)
{
    CFrontEndComponent& frontEnd = Owner(owner);
    CSettings& settings = GetSettings();
    CGameSettings& game = settings.Game;
    CPlayerSettings& player = settings.Player;
    DropTextFocus(frontEnd);
    switch (value2) {
    case 7:
        if (!frontEnd.SavedGames.empty()) {
            // With nothing selected (a negative number) the first saved game is taken. The list is
            // emptied afterwards even if the start was refused.
            const size_t selected = frontEnd.SelectedSavedGame >= 0 ? size_t(frontEnd.SelectedSavedGame) : 0;
            if (selected < frontEnd.SavedGames.size())
                StartSavedGame(frontEnd, frontEnd.SavedGames[selected].c_str());
            frontEnd.SavedGames.clear();
        }
        break;
    case 8:
        frontEnd.FrontEndScreen = 9;
        frontEnd.ReturnWindow = 32;
        ResetSessionList(frontEnd);
        break;
    case 9: FreeSessionTexts(frontEnd); break;
    case 10:
        frontEnd.SelectedLevel = 0;
        // A pet dungeon game goes back to window 38, or to 48 when a level name was typed; other
        // modes take the camera to the campaign map.
        if (game.GameMode == kPetDungeonMode)
            ShowFrontEndWindow(frontEnd, 1, frontEnd.TypedLevelName.empty() ? 38 : 48);
        else
            StartCameraPath(frontEnd, 254, 2);
        FreeLevelPictures(frontEnd);
        break;
    case 11: ResetCampaignProgress(); break;
    case 12: StartPreparedGame(frontEnd); break;
    case 13:
        if (!OpenNetworkService(frontEnd))
            ShowMessageBox(frontEnd, 0, 0, kServiceFailedText, 105, 0, 1, nullptr, 0, 0);
        break;
    case 19:
        frontEnd.SavedGames.clear();
        StartCameraPath(frontEnd, 272, 29);
        break;
    case 20:
        RefreshSavedGameList(frontEnd);
        SetButtonEnabled(frontEnd, 8, 73, frontEnd.SavedGames.empty() ? 0 : 1);
        break;
    case 21:
        frontEnd.FrontEndScreen = 7;
        frontEnd.ReturnWindow = 9;
        PrepareSkirmishSetup(frontEnd);
        break;
    case 22:
        FreeSessionTexts(frontEnd);
        StartCameraPath(frontEnd, 272, 28);
        break;
    case 23:
        if (NetworkSession::GetLibrary())
            NetworkSession::EnumerateSessions(0);
        FreeSessionTexts(frontEnd);
        ResetSessionList(frontEnd);
        ClearButtonValue1(frontEnd, 11, 223);
        ClearButtonValue1(frontEnd, 39, 578);
        frontEnd.FrontEndScreen = 9;
        break;
    case 24: StartCameraPath(frontEnd, 272, 29); break;
    case 26:
        frontEnd.FrontEndScreen = 3;
        PrepareSoundOptions(frontEnd);
        break;
    case 28: RestoreSoundOptions(frontEnd); break;
    case 29:
        frontEnd.FrontEndScreen = 1;
        PrepareGraphicsOptions(frontEnd);
        break;
    case 30: ApplyGraphicsOptions(frontEnd); break;
    case 32:
        if (!HostSession(frontEnd, 10)) {
            frontEnd.ErrorText = kHostFailedText;
            frontEnd.FrontEndScreen = 12;
        }
        break;
    case 33:
        if (JoinSession(frontEnd, 10)) {
            frontEnd.FrontEndScreen = 16;
            SwitchFrontEndWindow(frontEnd, 32, 10);
            player.NextMenu = 10;
        } else {
            frontEnd.ErrorText = kJoinFailedText;
            frontEnd.FrontEndScreen = 12;
        }
        break;
    case 42: AnnounceLevel(frontEnd); break;
    case 43: frontEnd.FrontEndScreen = 5; break;
    case 56: RestoreControlOptions(frontEnd); break;
    case 57: ApplyControlOptions(frontEnd); break;
    case 58:
        frontEnd.FrontEndScreen = 2;
        PrepareControlOptions(frontEnd);
        break;
    case 59:
        frontEnd.FrontEndScreen = 8;
        FillMovieList(frontEnd);
        break;
    case 60: FreeMovieThumbnails(frontEnd); break;
    case 61: frontEnd.FrontEndScreen = 6; break;
    case 62: PlayMovie(frontEnd, "Trailer.tgq"); break;
    case 65:
        // Makes button 47 of window 18 lead to window 6; command 104 sets the same field back to
        // 0.
        if (CButton* ok = FindGadget(frontEnd, 18, 47))
            ok->ShowWindowId = 6;
        break;
    case 69: frontEnd.FrontEndScreen = 15; break;
    case 70:
        SaveAddressBook(frontEnd);
        frontEnd.FrontEndScreen = 15;
        ClearButtonValue1(frontEnd, 11, 223);
        ClearButtonValue1(frontEnd, 39, 578);
        ResetSessionList(frontEnd);
        break;
    case 72: case 87:
        frontEnd.FrontEndFlags &= ~8;
        frontEnd.FrontEndScreen = 17;
        // The same screen serves two setups: 72 comes from window 32 and 87 from window 9.
        // Commands 80 and 81 read this to go back.
        frontEnd.ReturnWindow = value2 == 72 ? 32 : 9;
        break;
    case 77: case 88:
        // Kept so that command 79 can undo a choice that command 78 would have accepted.
        frontEnd.RememberedLevel = frontEnd.SelectedLevel;
        frontEnd.FrontEndScreen = 18;
        frontEnd.ReturnWindow = value2 == 77 ? 32 : 9;
        break;
    case 78:
        SelectListedLevel(frontEnd, frontEnd.ReturnWindow == 9);
        BackToReturnWindow(frontEnd, frontEnd.ReturnWindow == 32 ? 33 : 34);
        // Clears bits 2 and 3 and sets bit 1, leaving the others: 0x0D becomes 0x03.
        frontEnd.FrontEndFlags = (frontEnd.FrontEndFlags & ~(4 | 8)) | 2;
        break;
    case 79:
        frontEnd.SelectedLevel = frontEnd.RememberedLevel;
        BackToReturnWindow(frontEnd, frontEnd.ReturnWindow == 32 ? 33 : 34);
        break;
    case 80: case 81: BackToReturnWindow(frontEnd, 35); break;
    case 82: LeaveSession(frontEnd, value1); break;
    case 83:
        if (!HostSession(frontEnd, 11)) {
            frontEnd.ErrorText = kHostFailedText;
            frontEnd.FrontEndScreen = 12;
        }
        break;
    case 84: JoinFrom(frontEnd, 11, 84); break;
    case 97: JoinFrom(frontEnd, 39, 97); break;
    case 85:
        // Must come first, because it writes the ResultLevel that the high score entry is given.
        // If no entry starts, the camera goes on to state 18 at once; otherwise command 104 takes
        // the same path later.
        AdvanceCampaignLevel(frontEnd);
        if (!StartHighScoreEntry(frontEnd, frontEnd.ResultLevel))
            StartCameraPath(frontEnd, 254, 18);
        break;
    case 86:
        frontEnd.FrontEndScreen = 19;
        FillAddressBookInputs(frontEnd);
        break;
    case 89:
        frontEnd.SelectedLevel = 0;
        StartCameraPath(frontEnd, 252, 14);
        break;
    case 90:
        // Does the work of a skirmish start itself: the slots are written to the settings and
        // window 45 is stored for the return, all before the switch.
        if (IsPlainName(game.LevelName)) {
            game.GameMode = kSkirmishMode;
            WriteSkirmishSlots(frontEnd);
            game.LocalPlayerNumber = kStartWord;
            if (frontEnd.StartGameOverFrontEnd)
                game.FrontEndRequested = 1;
            FrontEndEntryWindow() = 45;
            frontEnd.SwitchTo(GameComponent());
        } else {
            LogMessage("Front end: the level name is not a plain name; no game starts\n");
        }
        break;
    case 92: case 95: StartPetDungeonLevel(frontEnd); break;
    case 93: StartCameraPath(frontEnd, 263, 28); break;
    case 96: frontEnd.TypedLevelName.clear(); break;
    case 98:
        StartCameraPath(frontEnd, 266, 13);
        RestartCredits(frontEnd);
        break;
    case 99: StartCameraPath(frontEnd, 265, 17); break;
    case 100:
        frontEnd.SelectedLevel = 0;
        StartCameraPath(frontEnd, 268, 12);
        break;
    case 101:
        game.CustomGameByte = 0;
        frontEnd.TypedLevelName.clear();
        break;
    case 104:
        EndHighScoreEntry(frontEnd);
        StartCameraPath(frontEnd, 254, 18);
        if (CButton* ok = FindGadget(frontEnd, 18, 47))
            ok->ShowWindowId = 0;
        break;
    // Commands 105 to 115 include the answers of the message box; those here close it and differ
    // only in the window they open.
    case 105: CloseMessageBox(frontEnd, 3); break;
    case 106: CloseMessageBox(frontEnd, 5); break;
    case 110: CloseMessageBox(frontEnd, 2); break;
    case 112: CloseMessageBox(frontEnd, 1); break;
    case 108: CloseMessageBox(frontEnd, player.NextMenu); break;
    case 109:
        ResetCampaignProgress();
        // The map is prepared after the reset, so that it is built from the cleared progress.
        PrepareCampaignLevel(frontEnd);
        StartCameraPath(frontEnd, 251, 2);
        break;
    case 111: frontEnd.RequestExit(); break;
    case 113:
        SwitchFrontEndWindow(frontEnd, player.NextMenu, 32);
        break;
    case 114: case 115: CloseMessageBox(frontEnd, 32); break;
    case 116: FrontEndDumpPlayer(uint32_t(value1)); break;
    case 117:
        // The library is tested first, and new players are enabled only when the local player has
        // a non-zero state.
        if (NetworkSession::GetLibrary() && NetworkSession::GetLocalPlayerState())
            FrontEndEnableNewPlayers(true);
        SwitchFrontEndWindow(frontEnd, 32, 46);
        break;
    default: break;
    }
    StoreNetworkState(frontEnd);
    // A row selection does not survive a command, since the list it pointed into may have been
    // refilled or replaced.
    frontEnd.SelectedRow = -1;
}
