// The front end's input hooks: the demo key, the controls screen and lobby
// chat hand-ons, the text focus with restore-if-empty, typed characters,
// the input method's composition room per input, the list boxes' hover row
// and scroll bar, and the nine sound banks with their loops and flush order.
#include "FrontEndSupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/GoldenPicture.h"
#include "fixtures/BuildPaths.h"
#include "fixtures/RecordingWriter.h"
#include "fixtures/TempDir.h"
#include "frontend/FrontEndInput.h"
#include "frontend/HighScores.h"
#include "game/gui/GadgetSounds.h"
#include "game/gui/ListBox.h"
#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"
#include "game/loop/PacketRecorder.h"
#include "library/FilePath.h"
#include "library/gfx/ScreenSurface.h"
#include "library/TextSystem.h"
#include "library/gfx/SystemServices.h"
#include "tools/LanguageFolder.h"
#include "sound/SoundSystem.h"
#include "sound/SysCommand.h"

using namespace fetest;

namespace {

// Stands in for the sound system and logs what the front end asks of it. Banks are numbered in
// load order from 101, because the name is stored before the handle is computed; the ninth bank is
// therefore 109. Sounds count from 501, so a sound handle cannot be mistaken for one of those bank
// handles.
class InputRecordingSound : public CSoundSystem {
public:
    SoundBankHandle LoadSoundBank(const char* directory, const char* bankName) override
    {
        banks.push_back(std::string(directory) + bankName);
        return SoundBankHandle(100 + banks.size());
    }
    SoundHandle PlaySound(SoundHandle, SoundBankHandle bank, int32_t sample) override
    {
        played.push_back({bank, sample});
        return SoundHandle(500 + played.size());
    }
    // Only bank flushes and stops by handle are logged, by their value; every command still goes
    // on to the base class, which supplies the result.
    int32_t* ExecuteCommand(int32_t* result, const QvSysCommand& command) override
    {
        if (command.CommandKind == QvSysCommand::Kind::FlushCatagory)
            flushed.push_back(command.Value);
        if (command.CommandKind == QvSysCommand::Kind::StopHandle)
            stopped.push_back(command.Value);
        return CSoundSystem::ExecuteCommand(result, command);
    }
    struct Play {
        SoundBankHandle bank;
        int32_t sample;
    };
    std::vector<std::string> banks;
    std::vector<Play> played;
    std::vector<uint32_t> flushed;
    std::vector<uint32_t> stopped;
};

// An input method that keeps its composition to the length last allowed.
class InputMethodDouble : public CFrontEndInputMethod {
public:
    int32_t Attach() override { return 0; }
    void Detach() override {}
    void SetMaxCompositionLength(uint32_t n) override { allowed.push_back(int32_t(n)); }
    std::u16string GetCompositionText() override
    {
        // Before any length has been allowed the room is 0, so the composition reads as empty.
        // Afterwards the last allowed length cuts it: nine characters typed with 6 allowed give
        // the first six.
        const size_t room = allowed.empty() ? 0 : size_t(allowed.back());
        return typed.substr(0, room);
    }
    int32_t GetCandidateCount() override { return int32_t(candidates.size()); }
    std::u16string GetCandidate(int32_t n) override
    {
        return n >= 0 && n < int32_t(candidates.size()) ? candidates[size_t(n)] : std::u16string();
    }
    int32_t GetSelectedCandidate() override { return selected; }

    std::u16string typed;           // what the player composes
    std::vector<int32_t> allowed;   // every length the front end allowed
    std::vector<std::u16string> candidates;
    int32_t selected = 0;
};

// The callbacks below are plain functions without captures, so what they record or answer has to
// live at namespace scope. SetUp resets the press count but not the value, which is meaningful
// only after a press has been counted.
int32_t g_inputPresses = 0;
int32_t g_inputPressValue1 = 0;
void CountInputPress(int32_t value1, int32_t, void*)
{
    ++g_inputPresses;
    g_inputPressValue1 = value1;
}

// The row count the list box is told; a test sets it and then calls FitListScrollBar to make the
// list take notice.
int32_t g_inputListCount = 0;
int32_t InputListCount(CListBox*, void*)
{
    return g_inputListCount;
}

// Serves the replaced hooks in both directions: waiting and chatInUse are the answers they give,
// calls is the record of what they were handed, in order.
struct InputHookLog {
    std::vector<std::string> calls;
    int32_t waiting = 0;
    int32_t chatInUse = 0;
};
InputHookLog g_inputHookLog;

class FrontEndInputTest : public FrontEndFixture {
protected:
    // A language folder, so that typed characters pass the font's test.
    static void SetUpTestSuite()
    {
        // The folder is made once for the whole suite and shared by its tests. A failure is only
        // noted here, with its reason, and each SetUp then reports it.
        s_language = std::make_unique<fixtures::TempDir>();
        s_languageMade = tools::MakeEnglishLanguageFolder(std::filesystem::path(s_language->Path()) / "English",
                                                          tools::kDefaultFontFolder, &s_languageWhy) == 0;
    }
    static void TearDownTestSuite() { s_language.reset(); }
    // Must match the name of the subfolder made in SetUpTestSuite, since the text system looks for
    // the language under the text folder by this name.
    static const char* InputEnglish() { return "English"; }

    // The hooks as the program sets them, put back after each test.
    FrontEndInputHooks savedHooks;

    // The folder and the language name have to be set before the text system opens, as it reads
    // from them. The hooks are saved last, and any test may then overwrite the live table.
    void SetUp() override
    {
        FrontEndFixture::SetUp();
        ASSERT_TRUE(s_languageMade) << s_languageWhy;
        SetTextFolder(s_language->Path().c_str());
        SetTextLanguageNameSource(InputEnglish);
        ASSERT_EQ(OpenTextSystem(), 1);
        SetSoundSystem(&sound);
        SetFrontEndInputMethod(&ime);
        g_inputPresses = 0;
        g_inputHookLog = InputHookLog{};
        savedHooks = GetFrontEndInputHooks();
    }
    // The base fixture is taken down while the sound and input method doubles are still installed.
    // Both are members of this object, so their registrations must be cleared before it is
    // destroyed, or the front end would keep pointers to dead objects.
    void TearDown() override
    {
        GetFrontEndInputHooks() = savedHooks;
        FrontEndFixture::TearDown();
        CloseTextSystem();
        SetTextLanguageNameSource(nullptr);
        SetTextFolder(nullptr);
        SetFrontEndInputMethod(nullptr);
        SetSoundSystem(nullptr);
    }

    CButton* AddGadget(int32_t windowId, const GadgetDescription& record)
    {
        CWindow* window = frontEnd().Gui.FindWindow(windowId);
        if (!window)
            return nullptr;
        // Finds the last gadget of this window, after which the new one is linked. The chain can
        // run on into another window's gadgets, hence the test on Window and not only on a null
        // Next. A window without gadgets passes null.
        CButton* last = window->FirstGadget;
        while (last && last->Next && last->Next->Window == window)
            last = last->Next;
        return frontEnd().Gui.CreateGadget(window, record, last);
    }

    // A text input of 600 x 80 virtual units at (x, y) (150 x 20 pixels).
    CTextInput* AddInput(int32_t windowId, int32_t key, int16_t x, int16_t y, int32_t options = 0)
    {
        GadgetDescription record;
        record.Type = kGadgetTextInput;
        record.KeyId = key;
        record.Value2 = 100;
        record.X = x;
        record.Y = y;
        record.Width = 600;
        record.Height = 80;
        record.HitWidth = 600;
        record.HitHeight = 80;
        record.Options = options;
        record.Arg2 = 2;
        record.OnLeftPress = CountInputPress;
        // Left at 0 so that the 77 put into Param1 below is the only source of the value the press
        // callback reports.
        record.Value1 = 0;
        record.OnDraw = DrawTextInput;
        auto* input = static_cast<CTextInput*>(AddGadget(windowId, record));
        if (input)
            input->Param1 = 77;
        return input;
    }

    // A press and a release at a screen pixel through the mouse hook, each
    // followed by the GUI's update.
    void ClickAt(int32_t x, int32_t y)
    {
        // The GUI is updated between press and release so that it handles them as two separate
        // states; sent back to back, the release would overwrite the button state before the press
        // was looked at.
        CFrontEndComponent& fe = frontEnd();
        OnFrontEndMouse(kGuiLeftButton, 8, x, y, 0);
        fe.Gui.Update(&fe);
        OnFrontEndMouse(kGuiLeftButton, 0, x, y, 0);
        fe.Gui.Update(&fe);
    }
    void ClickOn(CButton* gadget)
    {
        QvRect rect;
        gadget->GetScreenRect(rect);
        // Two pixels inside the top left corner is enough to hit the gadget whatever its size on
        // screen.
        ClickAt(rect.left + 2, rect.top + 2);
    }
    // Sends each character as message 258, the one the character hook accepts. Control characters
    // go the same way: \b deletes and \x1b abandons the entry. No GUI update is run here, so a
    // caller that needs one must ask for it.
    static void Type(const std::u16string& text)
    {
        for (char16_t c : text)
            OnFrontEndCharacter(258, c, 0, 0);
    }

    InputRecordingSound sound;
    InputMethodDouble ime;
    static std::unique_ptr<fixtures::TempDir> s_language;
    static bool s_languageMade;
    static std::string s_languageWhy;
};
std::unique_ptr<fixtures::TempDir> FrontEndInputTest::s_language;
bool FrontEndInputTest::s_languageMade = false;
std::string FrontEndInputTest::s_languageWhy;

// ---- Keys ----------------------------------------------------------------------------------

TEST_F(FrontEndInputTest, CtrlShiftDPlaysTheDemoRecordingOnlyWhenItExists)
{
    ShowMainMenu();
    fixtures::TempDir folder;
    const std::string savedBase = GetBaseDirectory();
    // An empty temporary folder becomes the base directory, so the first key press is certain to
    // find no recording. The old directory is held as a string of its own, because it is needed
    // again after the change.
    SetBaseDirectory((folder.Path() + "/").c_str());
    CGameSettings& game = GetSettings().Game;
    const std::u16string savedLevel = game.LevelName;
    CFrontEndComponent& fe = frontEnd();

    // No recording: nothing happens.
    OnFrontEndKey(kDemoKey, 8, kFrontEndCtrl | kFrontEndShift, 0);
    EXPECT_FALSE(fe.GetExitFlag());
    EXPECT_FALSE(GetPacketRecorder().IsPlayingBack());

    // The recording carries the level name DemoLevel, which is how the test later recognises that
    // the game settings were filled from this file.
    ASSERT_TRUE(fixtures::RecordingWriter("DemoLevel").WriteTo(folder.File("PacketRecord/DemoLoad.sav")));
    struct Case {
        uint32_t key, pressed, modifiers;
        int32_t overTheGame;
        bool starts;
    };
    // The first four cases each spoil one condition of the key press while the recording exists.
    // The last two are the same valid press, without and with a game behind the front end.
    const Case cases[] = {
        {kDemoKey, 0, kFrontEndCtrl | kFrontEndShift, 0, false},               // a release
        {kDemoKey, 8, kFrontEndCtrl, 0, false},                                // Ctrl alone
        {kDemoKey, 8, kFrontEndCtrl | kFrontEndShift | kFrontEndAlt, 0, false}, // Alt too
        {kDemoKey + 1, 8, kFrontEndCtrl | kFrontEndShift, 0, false},           // another key
        {kDemoKey, 8, kFrontEndCtrl | kFrontEndShift, 0, true},
        {kDemoKey, 8, kFrontEndCtrl | kFrontEndShift, 1, true},
    };
    for (const Case& c : cases) {
        // Everything a previous start may have set is cleared first: the exit flag, the open
        // recording and the request to return. Otherwise the fifth case would make the sixth pass
        // by itself.
        fe.ClearExit();
        GetPacketRecorder().Close();
        game.FrontEndRequested = 0;
        fe.StartGameOverFrontEnd = c.overTheGame;
        OnFrontEndKey(c.key, c.pressed, c.modifiers, 0);
        EXPECT_EQ(fe.GetExitFlag(), c.starts) << c.key << " " << c.modifiers;
        EXPECT_EQ(GetPacketRecorder().IsPlayingBack(), c.starts);
        if (c.starts) {
            EXPECT_EQ(fe.GetNextComponent(), GetRegisteredComponent(kGameComponent));
            EXPECT_EQ(std::u16string(game.LevelName), u"DemoLevel");
            EXPECT_EQ(GetPacketRecorder().TurnsPerFrame, 1);
        }
        // Only a start made over the game asks for the front end again; the flat start in the
        // fifth case leaves the request at 0.
        EXPECT_EQ(game.FrontEndRequested, c.starts && c.overTheGame ? 1 : 0);
    }
    GetPacketRecorder().Close();
    fe.ClearExit();
    fe.StartGameOverFrontEnd = 0;
    game.SetLevelName(savedLevel.c_str());
    SetBaseDirectory(savedBase.c_str());
}

TEST_F(FrontEndInputTest, APressGoesToTheWaitingControlsScreenThenToTheLobbyChatInUse)
{
    ShowMainMenu();
    FrontEndInputHooks& hooks = GetFrontEndInputHooks();
    // Both questions are answered from the log's fields, so a case can put the controls screen and
    // the chat in any combination without showing either screen.
    hooks.IsWaitingForKey = [](CFrontEndComponent&) { return g_inputHookLog.waiting; };
    hooks.BindPressedKey = [](CFrontEndComponent&, uint32_t key, uint32_t modifiers) {
        g_inputHookLog.calls.push_back("bind " + std::to_string(key) + " " + std::to_string(modifiers));
    };
    hooks.IsLobbyChatInUse = [](CFrontEndComponent&) { return g_inputHookLog.chatInUse; };
    hooks.LobbyChatKey = [](CFrontEndComponent&, uint32_t key, uint32_t modifiers) {
        g_inputHookLog.calls.push_back("chat " + std::to_string(key) + " " + std::to_string(modifiers));
    };
    struct Case {
        int32_t waiting, chatInUse;
        uint32_t pressed;
        std::vector<std::string> calls;
    };
    // The two receivers do not exclude each other. With both active the press reaches the controls
    // screen first and the chat second, each with key 30 and the Shift modifier, which is 1.
    const std::vector<Case> cases = {
        {0, 0, 8, {}},
        {1, 0, 8, {"bind 30 1"}},
        {0, 1, 8, {"chat 30 1"}},
        {1, 1, 8, {"bind 30 1", "chat 30 1"}},
        {1, 1, 0, {}},  // releases go to neither
    };
    for (const Case& c : cases) {
        g_inputHookLog.calls.clear();
        g_inputHookLog.waiting = c.waiting;
        g_inputHookLog.chatInUse = c.chatInUse;
        // The clock moves on before every event, so a LastInputTime equal to the present time can
        // only have been written by this event. That holds for the release in the last case too.
        clock->AdvanceMilliseconds(5);
        OnFrontEndKey(30, c.pressed, kFrontEndShift, 0);
        EXPECT_EQ(g_inputHookLog.calls, c.calls) << c.waiting << c.chatInUse << c.pressed;
        EXPECT_EQ(frontEnd().LastInputTime, GetTimerMilliseconds());
    }
}

TEST_F(FrontEndInputTest, APressGoesToTheCampaignMapAndOnTheLobbyScreenToItsPlayerList)
{
    ShowMainMenu();
    FrontEndInputHooks& hooks = GetFrontEndInputHooks();
    hooks.CampaignMapClick = [](CFrontEndComponent&, int32_t x, int32_t y) {
        g_inputHookLog.calls.push_back("map " + std::to_string(x) + " " + std::to_string(y));
    };
    hooks.LobbyPlayerListClick = [](CFrontEndComponent&, int32_t x, int32_t y) {
        g_inputHookLog.calls.push_back("players " + std::to_string(x) + " " + std::to_string(y));
    };
    struct Case {
        uint8_t screen;
        uint32_t pressed;
        std::vector<std::string> calls;
    };
    // The map hook hears a press on either screen, while the player list hears it only on screen
    // 16, and after the map. The last case releases the button pressed in the second, so neither
    // is called.
    const std::vector<Case> cases = {
        {0, 8, {"map 630 470"}},
        {16, 8, {"map 630 470", "players 630 470"}},
        {16, 0, {}},
    };
    for (const Case& c : cases) {
        g_inputHookLog.calls.clear();
        frontEnd().FrontEndScreen = c.screen;
        OnFrontEndMouse(kGuiLeftButton, c.pressed, 630, 470, 0);
        EXPECT_EQ(g_inputHookLog.calls, c.calls) << int(c.screen) << " " << c.pressed;
        EXPECT_EQ(frontEnd().Gui.LeftButton, c.pressed ? 1 : 0);
        // Lets the GUI take in the button state before the next case changes it.
        frontEnd().Gui.Update(&frontEnd());
    }
    frontEnd().FrontEndScreen = 0;
}

// ---- Text focus -----------------------------------------------------------------------------

TEST_F(FrontEndInputTest, APressOutsideAFocusedInputEndsItsEntryAndRestoresOnlyWhenAskedTo)
{
    struct Case {
        int32_t key;
        int32_t options;        // low half 1: restore if empty
        std::u16string typed;
        std::u16string text;    // the input's text afterwards
        int32_t presses;        // its press callback
    };
    // An input with option 1 starts its edit empty, one with option 0 starts from its text. So
    // typing New gives New in the first kind and OldNew in the second. Three backspaces remove Old
    // and the empty edit is kept with option 0, whereas ab followed by two backspaces is empty
    // again and brings Old back with option 1.
    const Case cases[] = {
        {900, 1, u"", u"Old", 1},      // restores its previous text
        {900, 0, u"\b\b\b", u"", 1},  // takes the emptied edit
        {900, 1, u"ab\b\b", u"Old", 1},
        {900, 1, u"New", u"New", 1},
        {900, 0, u"New", u"OldNew", 1},
        {kLobbyChatInput, 0, u"Hi", u"OldHi", 0},  // the chat line: no press callback
    };
    for (const Case& c : cases) {
        ShowMainMenu();
        CFrontEndComponent& fe = frontEnd();
        CTextInput* input = AddInput(1, c.key, 400, 1500, c.options);
        ASSERT_NE(input, nullptr);
        input->SetText(u"Old");
        g_inputPresses = 0;
        ClickOn(input);
        ASSERT_TRUE(fe.Gui.IsTextEntryActive());
        EXPECT_EQ(fe.TextFocus, 1);
        EXPECT_EQ(fe.FocusedInput, input);
        Type(c.typed);
        // A press inside keeps the entry.
        ClickOn(input);
        EXPECT_TRUE(fe.Gui.IsTextEntryActive());
        // The point lies near the bottom right corner of the 640 x 480 screen, well away from the
        // input, which covers x 100 to 250 and y 375 to 395.
        ClickAt(630, 470);
        EXPECT_FALSE(fe.Gui.IsTextEntryActive()) << c.options;
        EXPECT_EQ(std::u16string(input->Text), c.text) << c.options;
        EXPECT_EQ(g_inputPresses, c.presses);
        if (c.presses) {
            EXPECT_EQ(g_inputPressValue1, 77);
        }
        EXPECT_EQ(fe.TextFocus, 0);
        EXPECT_EQ(input->State, 0);
        // The entry does not start again.
        fe.Gui.Update(&fe);
        // One more update is run because an input still marked as pressed or focused would open a
        // new entry here.
        EXPECT_FALSE(fe.Gui.IsTextEntryActive());
        // Leaving ends the case, so the next one shows the main menu afresh and adds its own input
        // there.
        fe.Leave();
    }
}

TEST_F(FrontEndInputTest, EscapeEndsTheFocusSoALaterPressLeavesTheTextAlone)
{
    ShowMainMenu();
    CFrontEndComponent& fe = frontEnd();
    CTextInput* input = AddInput(1, 900, 400, 1500, 0);
    ASSERT_NE(input, nullptr);
    input->SetText(u"Keep");
    ClickOn(input);
    Type(u"xy");
    OnFrontEndCharacter(257, 'z', 0, 0);  // not a character message
    // The buffer holds the old text plus xy but not z, as message 257 is ignored by the character
    // hook.
    EXPECT_EQ(std::u16string(fe.Gui.EditBuffer), u"Keepxy");
    Type(u"\x1b");
    // The escape must be processed by the GUI before the click, so that the click finds no focus
    // to commit: the text stays Keep and the press callback is not called.
    fe.Gui.Update(&fe);
    ClickAt(630, 470);
    EXPECT_EQ(std::u16string(input->Text), u"Keep");
    EXPECT_EQ(g_inputPresses, 0);
}

TEST_F(FrontEndInputTest, TextInputsDrawTheirLineCaretCompositionAndAlignmentExactly)
{
    ShowMainMenu();
    CFrontEndComponent& fe = frontEnd();
    // At 640 x 480: each input 150 x 20 pixels, from (100, 350) down.
    CTextInput* edited = AddInput(1, 910, 400, 1400, 0);
    CTextInput* centred = AddInput(1, 911, 400, 1480, 2);
    CTextInput* shown = AddInput(1, 912, 400, 1560, 0);
    CTextInput* bottom = AddInput(1, 913, 1200, 1400, 0);
    ASSERT_TRUE(edited && centred && shown && bottom);
    centred->SetText(u"Centred");
    shown->SetText(u"A name far too long for its box");
    bottom->SetText(u"Low");
    bottom->Enabled = 3;
    bottom->Height = 160;
    edited->SetText(u"Play");
    ClickOn(edited);
    // The entry now reads Player, six characters. An ordinary input allows nine in all, which
    // leaves room for exactly the three of XYZ.
    Type(u"er");
    fe.ImeAttached = 1;
    ime.typed = u"XYZ";
    CDisplay& display = GetDisplay();
    const QvStandardColour& black = display.Colour(kColourBlack);
    // Blanks the draw surface so that nothing left by an earlier frame gets into the compared
    // picture.
    FillScreenSurface(*display.GetDrawSurface(), nullptr, black.Value(), black.index, 0);
    ASSERT_EQ(fe.DrawFrame(), 1);
    ASSERT_EQ(display.LockScreen(), 1);
    const QvSurface& surface = display.DrawSurfaceDesc();
    goldentest::Picture picture;
    // Takes in all four inputs with a margin: the three on the left span 100 to 250 by 350 to 410,
    // the fourth, twice as high, 300 to 450 by 350 to 390.
    const QvRect crop{90, 340, 500, 420};
    picture.width = crop.right - crop.left;
    picture.height = crop.bottom - crop.top;
    for (int32_t y = crop.top; y < crop.bottom; ++y) {
        // Pixels are read as 32-bit values, with rows found through the pitch, which counts bytes
        // and may exceed the visible width. The surface has to stay locked until the loop is done.
        // The top byte is forced to opaque so that it cannot cause a difference.
        const auto* row = reinterpret_cast<const uint32_t*>(surface.data + int64_t(y) * surface.pitch);
        for (int32_t x = crop.left; x < crop.right; ++x)
            picture.pixels.push_back(row[x] | 0xFF000000u);
    }
    display.UnlockScreen();
    fixtures::TempDir failures;
    goldentest::ExpectGoldenPicture(fixtures::SourcePath("tests/frontend/FrontEndInputGolden"), failures.Path(),
                                    "text_inputs", picture);
    fe.ImeAttached = 0;
}

// ---- Input method ------------------------------------------------------------------------------

TEST_F(FrontEndInputTest, TheInputMethodComposesAtMost12ForAHighScoreName64ForTheChatAnd9Else)
{
    ShowMainMenu();
    CFrontEndComponent& fe = frontEnd();
    struct Case {
        int32_t window, key;
        int32_t longest;
        int16_t y;
    };
    // The third case shares window 1 with the second, whose input is still there at 1500. It is
    // placed at 1300 so that the click reaches the new input alone.
    const Case cases[] = {
        {kHighScoreWindow, 901, kHighScoreComposition, 1500},
        {1, kLobbyChatInput, kChatComposition, 1500},
        {1, 902, kOtherComposition, 1300},
    };
    // Longer than the largest limit, so the composition always fills whatever room it is given.
    ime.typed = std::u16string(100, u'W');
    for (const Case& c : cases) {
        ShowFrontEndWindow(fe, 0, 1);
        ShowFrontEndWindow(fe, 1, c.window);
        CTextInput* input = AddInput(c.window, c.key, 400, c.y, 0);
        ASSERT_NE(input, nullptr);
        input->SetText(u"");
        ClickOn(input);
        ASSERT_TRUE(fe.Gui.IsTextEntryActive());
        fe.ImeAttached = 1;
        for (const std::u16string& typed : {std::u16string(), std::u16string(u"abc")}) {
            fe.Gui.SetText(typed.c_str());
            ime.allowed.clear();
            ASSERT_EQ(fe.DrawFrame(), 1);
            ASSERT_EQ(ime.allowed.size(), 1u);
            // The room is the limit less what has been typed. For an ordinary input that is 9 with
            // nothing typed and 6 after abc, and text and composition together come to 9 both
            // times.
            EXPECT_EQ(ime.allowed[0], c.longest - int32_t(typed.size())) << c.key;
            EXPECT_EQ(int32_t(typed.size() + ime.GetCompositionText().size()), c.longest);
        }
        // A text longer than the limit leaves no room.
        fe.Gui.SetText(std::u16string(size_t(c.longest + 5), u'q').c_str());
        // With 14 characters against a limit of 9 the difference would be -5. The length is passed
        // as an unsigned number, so it has to be held at 0 or it would turn into a huge allowance.
        ime.allowed.clear();
        fe.DrawFrame();
        ASSERT_EQ(ime.allowed.size(), 1u);
        EXPECT_EQ(ime.allowed[0], 0);
        // Without the input method attached it is not asked.
        fe.ImeAttached = 0;
        ime.allowed.clear();
        fe.DrawFrame();
        EXPECT_TRUE(ime.allowed.empty());
        // The entry is ended and the GUI updated before the window is hidden, so the next case
        // starts without a running entry.
        fe.Gui.EndEntry();
        fe.Gui.Update(&fe);
        ShowFrontEndWindow(fe, 0, c.window);
        ShowFrontEndWindow(fe, 1, 1);
    }
}

// ---- Lists -------------------------------------------------------------------------------------

TEST_F(FrontEndInputTest, AListThatFitsItsBoxHasNoBarAndIs16PixelsWider)
{
    ShowMainMenu();
    CFrontEndComponent& fe = frontEnd();
    GadgetDescription record;
    record.Type = kGadgetListBox;
    record.KeyId = 903;
    record.X = 400;
    record.Y = 400;
    record.Width = 1200;
    record.Height = 480;   // 120 pixels: six rows of 20
    record.HitWidth = 1200;
    record.HitHeight = 480;
    record.CountCallback = InputListCount;
    record.OnFrame = TrackListHover;
    ASSERT_NE(AddGadget(1, record), nullptr);
    CListBox* list = nullptr;
    // The list is looked up by key and type instead of using the pointer AddGadget returns, which
    // is only tested for null. Its scroll bar is a gadget of its own, expected directly behind it
    // in the chain.
    for (CButton* g = fe.Gui.FindWindow(1)->FirstGadget; g; g = g->Next)
        if (g->KeyId == 903 && g->Type == kGadgetListBox)
            list = static_cast<CListBox*>(g);
    ASSERT_NE(list, nullptr);
    list->RowHeight = 20;
    CVerticalSlider* bar = list->ScrollBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(list->Next, bar);
    // Measured anew at each call, because fitting the list changes its rectangle.
    const auto width = [list] {
        QvRect rect;
        list->GetScreenRect(rect);
        return rect.right - rect.left;
    };
    const int32_t fullWidth = width();

    struct Case {
        int32_t rows;
        bool bar;
        int32_t maximum;
    };
    // Six rows of 20 pixels fill the box exactly and need no bar. Beyond that the maximum is the
    // number of rows that do not fit: 7 - 6 = 1 and 30 - 6 = 24. Going back to 5 after 30 checks
    // that the bar is taken away and the width returned.
    const Case cases[] = {{5, false, 0}, {6, false, 0}, {7, true, 1}, {30, true, 24}, {5, false, 0}, {0, false, 0}};
    for (const Case& c : cases) {
        g_inputListCount = c.rows;
        FitListScrollBar(list, 20);
        EXPECT_EQ(bar->Enabled == 1, c.bar) << c.rows;
        EXPECT_EQ(width(), c.bar ? fullWidth - kListBarPixels : fullWidth) << c.rows;
        if (c.bar) {
            EXPECT_EQ(bar->GetMinimum(), 0);
            EXPECT_EQ(bar->GetMaximum(), c.maximum);
        }
    }

    // The hovered row counts from the first row shown.
    g_inputListCount = 30;
    FitListScrollBar(list, 20);
    bar->SetValue(4);
    QvRect rect;
    list->GetScreenRect(rect);
    // The pointer is 47 pixels below the top of the list, which is inside the third row shown
    // (index 2). With row 4 at the top, the hovered row is 4 + 2 = 6.
    MoveTo(rect.left + 5, rect.top + 2 * 20 + 7);
    Frame();
    EXPECT_EQ(FirstVisibleRow(list), 4);
    EXPECT_EQ(list->HoveredRow, 6);
    // A row height of 0 lays out rows of 10 pixels: twelve fit.
    g_inputListCount = 12;
    FitListScrollBar(list, 0);
    EXPECT_EQ(bar->Enabled, 0);
    // One row more than the 120 / 10 = 12 that fit, so the bar returns with a maximum of 1.
    g_inputListCount = 13;
    FitListScrollBar(list, 0);
    EXPECT_EQ(bar->Enabled, 1);
    EXPECT_EQ(bar->GetMaximum(), 1);
}

// ---- Sounds ------------------------------------------------------------------------------------

TEST_F(FrontEndInputTest, NineBanksLoadAtInitTheLoopsStartOnceOverTheGameAndLeaveFlushesInOrder)
{
    CFrontEndComponent& fe = frontEnd();
    ASSERT_EQ(fe.Init(), 1);
    const std::vector<std::string> banks = {
        "GLOBAL\\OPTIONS_MUSIC",    "GLOBAL\\OPTIONS_SPEECH",   "GLOBAL\\ONE_SHOT_ATMOS",
        "GLOBAL\\MUSIC",            "GLOBAL\\FRONT_END",        "GLOBAL\\OBJECT_FE_MAP",
        "GLOBAL\\OBJECT_FE_WINDOW", "GLOBAL\\OBJECT_FE_PENDULUM", "GLOBAL\\OBJECT_FE_PARCHMENT",
    };
    EXPECT_EQ(sound.banks, banks);
    const GadgetSoundRow* rows = GetGadgetSoundTable();
    // Handles follow the load order above: 105 is the fifth bank, FRONT_END, and 109 the ninth,
    // OBJECT_FE_PARCHMENT. Row 32 is the only one of the ten to use the former.
    for (int32_t row = 27; row <= 36; ++row)
        EXPECT_EQ(rows[row].BankHandle, row == 32 ? 105u : 109u) << row;

    // Flat: no loops.
    fe.StartGameOverFrontEnd = 0;
    fe.StartFrontEndLoops();
    EXPECT_TRUE(sound.played.empty());
    fe.StartGameOverFrontEnd = 1;
    fe.StartFrontEndLoops();
    // The second call must find the loops running and add nothing, so two plays are expected and
    // not four: one from ONE_SHOT_ATMOS (103) and one from MUSIC (104).
    fe.StartFrontEndLoops();
    ASSERT_EQ(sound.played.size(), 2u);
    EXPECT_EQ(sound.played[0].bank, 103u);
    EXPECT_EQ(sound.played[0].sample, 746);
    EXPECT_EQ(sound.played[1].bank, 104u);
    EXPECT_EQ(sound.played[1].sample, 341);
    fe.StartGameOverFrontEnd = 0;

    FrontEndEntryWindow() = 1;
    fe.IntroShown = 1;
    ASSERT_EQ(fe.Enter(), 1);
    // Forgets any flush made so far, so the comparison covers Leave alone.
    sound.flushed.clear();
    fe.Leave();
    // Every one of the nine banks is flushed once, though not in load order: the window and
    // parchment banks go first and the two options banks last.
    const std::vector<uint32_t> order = {107, 109, 103, 104, 105, 106, 108, 101, 102};
    EXPECT_EQ(sound.flushed, order);
}

} // namespace
