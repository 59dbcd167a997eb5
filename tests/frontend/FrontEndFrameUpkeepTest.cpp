// The front end's frame work around its state machine: the sound upkeep of
// every frame and the engine service before each drawn frame, the input
// method attached while a text entry runs (window 47 placed for its
// candidates), and window changes and commands ending a running entry.
#include "FrontEndSupport.h"

#include "game/gui/TextGadgets.h"
#include "sound/SoundSystem.h"
#include "sound/SpeechSystem.h"
#include "sound/SysCommand.h"

using namespace fetest;

namespace {

class UpkeepRecordingSound : public CSoundSystem {
public:
    void SetMusicLevel(int32_t level) override
    {
        ++musicLevels;
        lastMusicLevel = level;
    }
    void Update() override { ++updates; }
    int32_t* ExecuteCommand(int32_t* result, const QvSysCommand& command) override
    {
        if (command.CommandKind == QvSysCommand::Kind::Process)
            ++processes;
        return CSoundSystem::ExecuteCommand(result, command);
    }
    int32_t musicLevels = 0, lastMusicLevel = 0, updates = 0, processes = 0;
};

class UpkeepRecordingSpeech : public CSpeechSystem {
public:
    void Update(int32_t mayStart) override
    {
        ++updates;
        lastMayStart = mayStart;
    }
    int32_t updates = 0, lastMayStart = -1;
};

class FrontEndFrameUpkeepTest : public FrontEndFixture {
protected:
    void SetUp() override
    {
        FrontEndFixture::SetUp();
        SetSoundSystem(&sound);
        SetSpeechSystem(&speech);
    }
    void TearDown() override
    {
        CFrontEndComponent& fe = frontEnd();
        fe.AttachInputMethod = nullptr;
        fe.DetachInputMethod = nullptr;
        fe.InputMethodCandidateCount = nullptr;
        FrontEndFixture::TearDown();
        SetSpeechSystem(nullptr);
        SetSoundSystem(nullptr);
    }

    // A text input added to the main menu (the GUI owns and deletes it);
    // x, y in virtual units.
    CTextInput* AddTextInput(int16_t x, int16_t y)
    {
        CWindow* window = frontEnd().Gui.FindWindow(1);
        if (!window)
            return nullptr;
        CButton* last = window->FirstGadget;
        while (last && last->Next && last->Next->Window == window)
            last = last->Next;
        GadgetDescription record;
        record.Type = kGadgetTextInput;
        record.KeyId = 900;
        record.Value2 = 20;
        record.X = x;
        record.Y = y;
        record.Width = 600;
        record.Height = 80;
        return static_cast<CTextInput*>(frontEnd().Gui.CreateGadget(window, record, last));
    }
    // Starts an entry in the input as a click on it would.
    void StartEntry(CTextInput* input)
    {
        CGuiManager& gui = frontEnd().Gui;
        gui.TextEntryActive = 1;
        gui.TextGadget = input;
        input->State = 1;
        input->Editing = 1;
    }

    UpkeepRecordingSound sound;
    UpkeepRecordingSpeech speech;
};

TEST_F(FrontEndFrameUpkeepTest, EveryFrameKeepsTheSoundsAndEachDrawnFrameServicesTheEngine)
{
    ShowMainMenu();
    struct Case {
        const char* what;
        uint32_t advanceMs;      // before the iteration
        int32_t processes;       // engine services in the iteration
    };
    const Case cases[] = {
        {"a drawn frame", kFrontEndDrawIntervalMs, 2},
        {"no draw before 16 ms", 0, 1},
        {"drawn again", kFrontEndDrawIntervalMs, 2},
    };
    for (const Case& c : cases) {
        sound.musicLevels = sound.updates = sound.processes = 0;
        speech.updates = 0;
        clock->AdvanceMilliseconds(c.advanceMs);
        frontEnd().RunIteration();
        EXPECT_EQ(sound.musicLevels, 1) << c.what;
        EXPECT_EQ(sound.lastMusicLevel, 255) << c.what;
        EXPECT_EQ(speech.updates, 1) << c.what;
        EXPECT_EQ(speech.lastMayStart, 1) << c.what;
        EXPECT_EQ(sound.updates, 1) << c.what;
        EXPECT_EQ(sound.processes, c.processes) << c.what;
    }
    // Over the game component the game draws: the state machine's service
    // only.
    sound.processes = 0;
    frontEnd().RunFrame();
    EXPECT_EQ(sound.processes, 1);
}

int32_t g_upkeepAttachAnswer = 0;
int32_t g_upkeepAttaches = 0;
int32_t g_upkeepDetaches = 0;
int32_t g_upkeepCandidates = 0;

TEST_F(FrontEndFrameUpkeepTest, TheInputMethodIsAttachedWhileAnEntryRunsAndItsCandidatesShowWindow47)
{
    ShowMainMenu();
    CFrontEndComponent& fe = frontEnd();
    g_upkeepAttachAnswer = 0;
    g_upkeepAttaches = g_upkeepDetaches = g_upkeepCandidates = 0;
    fe.AttachInputMethod = [] {
        ++g_upkeepAttaches;
        return g_upkeepAttachAnswer;
    };
    fe.DetachInputMethod = [] { ++g_upkeepDetaches; };
    fe.InputMethodCandidateCount = [] { return g_upkeepCandidates; };
    CTextInput* upper = AddTextInput(400, 300);
    ASSERT_NE(upper, nullptr);
    CWindow* candidates = fe.Gui.FindWindow(47);
    ASSERT_NE(candidates, nullptr);

    // No entry: nothing attached.
    Frame();
    EXPECT_EQ(g_upkeepAttaches, 0);
    EXPECT_EQ(fe.ImeAttached, 0);

    StartEntry(upper);
    Frame(3);
    EXPECT_EQ(g_upkeepAttaches, 1);
    EXPECT_EQ(fe.ImeAttached, 1);
    EXPECT_FALSE(candidates->Visible);

    // Candidates: below an entry in the upper part of the screen.
    g_upkeepCandidates = 4;
    Frame();
    EXPECT_TRUE(candidates->Visible);
    EXPECT_EQ(candidates->X, 400);
    EXPECT_EQ(candidates->Y, 300 + 160);
    g_upkeepCandidates = 0;
    Frame();
    EXPECT_FALSE(candidates->Visible);

    // The entry ends: detached once, the window gone.
    g_upkeepCandidates = 2;
    Frame();
    EXPECT_TRUE(candidates->Visible);
    fe.Gui.EndEntry();
    Frame(2);
    EXPECT_EQ(g_upkeepDetaches, 1);
    EXPECT_EQ(fe.ImeAttached, 0);
    EXPECT_FALSE(candidates->Visible);

    // Above an entry from virtual y 800 down.
    CTextInput* lower = AddTextInput(200, 1200);
    ASSERT_NE(lower, nullptr);
    StartEntry(lower);
    Frame();
    EXPECT_EQ(g_upkeepAttaches, 2);
    EXPECT_TRUE(candidates->Visible);
    EXPECT_EQ(candidates->X, 200);
    EXPECT_EQ(candidates->Y, 1200 - 760);
    fe.Gui.EndEntry();
    Frame();

    // An input method that cannot attach is asked again at every frame of
    // the entry and never shows candidates.
    g_upkeepAttachAnswer = -1;
    g_upkeepAttaches = 0;
    StartEntry(upper);
    Frame(2);
    EXPECT_EQ(g_upkeepAttaches, 2);
    EXPECT_EQ(fe.ImeAttached, 0);
    EXPECT_FALSE(candidates->Visible);
    fe.Gui.EndEntry();
    Frame();
}

TEST_F(FrontEndFrameUpkeepTest, WithoutAnInputMethodAnEntryRunsAndNoCandidatesShow)
{
    ShowMainMenu();
    CTextInput* input = AddTextInput(400, 300);
    ASSERT_NE(input, nullptr);
    StartEntry(input);
    Frame(2);
    EXPECT_EQ(frontEnd().ImeAttached, 0);
    EXPECT_FALSE(Visible(47));
    EXPECT_EQ(frontEnd().Gui.IsTextEntryActive(), 1);
}

TEST_F(FrontEndFrameUpkeepTest, AWindowChangeOrACommandEndsARunningEntryAndTheInputKeepsItsText)
{
    ShowMainMenu();
    CTextInput* input = AddTextInput(400, 300);
    ASSERT_NE(input, nullptr);
    input->SetText(u"kept");
    struct Case {
        const char* what;
        bool number;             // a number entry instead of a text entry
        void (*act)(CFrontEndComponent&);
    };
    const Case cases[] = {
        {"showing a window", false, [](CFrontEndComponent& fe) { ShowFrontEndWindow(fe, 1, 2); }},
        {"hiding a window", false, [](CFrontEndComponent& fe) { ShowFrontEndWindow(fe, 0, 2); }},
        {"switching windows", false, [](CFrontEndComponent& fe) { SwitchFrontEndWindow(fe, 1, 2); }},
        {"a command without a case", false, [](CFrontEndComponent& fe) { FrontEndCommand(0, 9999, &fe); }},
        {"a number entry and a command", true, [](CFrontEndComponent& fe) { FrontEndCommand(0, 9999, &fe); }},
    };
    CGuiManager& gui = frontEnd().Gui;
    for (const Case& c : cases) {
        if (c.number) {
            gui.NumberEntryActive = 1;
        } else {
            StartEntry(input);
            gui.ModalTextEntry = 1;
            gui.AllowAnyCharacter = 1;
            gui.SetText(u"typed");
        }
        c.act(frontEnd());
        EXPECT_EQ(gui.IsTextEntryActive(), 0) << c.what;
        EXPECT_EQ(gui.ModalTextEntry, 0) << c.what;
        EXPECT_EQ(gui.AllowAnyCharacter, 0) << c.what;
        EXPECT_EQ(gui.TextCommitted, 0) << c.what;
        EXPECT_EQ(std::u16string(input->Text), u"kept") << c.what;
        // Characters no longer reach the buffer.
        gui.KeyInput(u'x', &frontEnd());
        EXPECT_EQ(gui.EditLength, c.number ? 0 : 5) << c.what;
        gui.EditLength = 0;
    }
    // An unknown window is ignored: the entry runs on.
    StartEntry(input);
    ShowFrontEndWindow(frontEnd(), 1, 12345);
    EXPECT_EQ(gui.IsTextEntryActive(), 1);
    gui.EndEntry();
}

} // namespace
