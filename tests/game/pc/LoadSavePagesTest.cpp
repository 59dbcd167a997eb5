// The options menu's load and save pages over a temporary saved-game
// folder: the list newest first, the load request, the name taken from the
// list, the typed name's filter and limit, the save and its notices, and
// the names and paths that save or load nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/time.h>
#include <vector>

#include "fixtures/LogCapture.h"
#include "fixtures/TempDir.h"
#include "game/gui/GadgetSounds.h"
#include "game/gui/SaveGameList.h"
#include "game/gui/TextGadgets.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/pc/InGameWindowTable.h"
#include "game/players/Player.h"
#include "game/support/TestWorld.h"
#include "game/support/WorldDoubles.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/Settings.h"
#include "library/gfx/InputSystem.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "library/TextSystem.h"
#include "sound/SpeechSystem.h"
#include "tools/LanguageFolder.h"

namespace {

// Records each save and writes a small file in its place.
class LoadSaveWorld : public gametest::TestWorld {
public:
    // Knows one player, whose tag the fixture also gives the interface as LocalPlayer; another tag
    // gives null.
    CPlayer* GetPlayer(uint16_t tag) override { return tag == player.TagId ? &player : nullptr; }
    int32_t SaveGame(const char* fileName) override
    {
        // The path is recorded even when the write fails. A real file is needed because the page
        // reads the folder again after a save, and the new game must turn up in the list.
        saved.push_back(fileName);
        return fixtures::WriteFileBytes(fileName, "saved", 5) ? 1 : 0;
    }
    CPlayer player;
    std::vector<std::string> saved;
};

class LoadSaveSound : public gametest::RecordingSound {
public:
    // Keeps the handle, bank and sample of each call, with the record's other fields zero, and
    // returns a new handle each time.
    SoundHandle PlaySound(SoundHandle handle, SoundBankHandle bank, int32_t sample) override
    {
        played.push_back(Played{handle, bank, sample, 0, 0, 0});
        return nextHandle++;
    }
};

// A speech system that queues but starts nothing.
class LoadSaveSpeech : public CSpeechSystem {
public:
    // Replaces the real update, so a queued speech stays in the queue where the test can look at
    // it.
    void Update(int32_t mayStart) override { updates.push_back(mayStart); }
    std::vector<int32_t> updates;
};

class LoadSaveEngine : public gametest::RecordingEngine {
public:
    int32_t GetCameraMode() override { return cameraMode; }
    // Starts at 4, a mode in which the load and save lines are enabled; the last test changes it
    // case by case.
    int32_t cameraMode = 4;
};

// Gives a file a fixed access and modification time in whole seconds, so that the list's order
// does not depend on how fast the test writes its files. A failed assertion here returns from this
// helper only; the caller goes on.
void SetLoadSaveFileTime(const std::string& path, int64_t seconds)
{
    timeval times[2];
    times[0].tv_sec = time_t(seconds);
    times[0].tv_usec = 0;
    times[1] = times[0];
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// Keeps the low byte of each character, which is enough for the plain ASCII names used here. A
// null text gives an empty string.
std::string LoadSaveNarrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(char(*text));
    return out;
}

// Builds the real in-game GUI over a temporary save folder, with doubles for the world, sound,
// speech and engine. The display, settings, sound table and sound systems are global, so SetUp
// keeps the old values it changes and TearDown puts them back.
class LoadSavePagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CVideoSettings& video = GetSettings().Video;
        savedVideo[0] = video.ScreenWidth;
        savedVideo[1] = video.ScreenHeight;
        savedVideo[2] = video.ScreenDepth;
        savedVideo[3] = video.ScreenWindowed;
        savedVideo[4] = video.EngineId;
        video.ScreenWidth = 640;
        video.ScreenHeight = 480;
        video.ScreenDepth = 32;
        video.ScreenWindowed = 0;
        video.EngineId = 3;
        ASSERT_EQ(GetDisplay().Open(), 1);
        savedMode = GetSettings().Game.GameMode;
        std::memcpy(savedPath, GetSettings().Paths.SavePath, sizeof savedPath);
        std::snprintf(GetSettings().Paths.SavePath, sizeof GetSettings().Paths.SavePath, "%s", dir.Path().c_str());
        GetSettings().Game.GameMode = 1;
        // The sound and speech doubles are installed before the GUI is built, so the build already
        // meets them and not a real device.
        SetSoundSystem(&sound);
        speech.Initialised = 1;
        // A number the test can recognise: the queued speech must carry bank 7.
        speech.SpeechBank = 7;
        SetSpeechSystem(&speech);
        manager.World = &world;
        manager.Engine = &engine;
        face = std::make_unique<CDefaultPlayerInterface>();
        face->GameManager = &manager;
        face->World = &world;
        face->LocalPlayer = world.player.TagId;
        ASSERT_EQ(face->Gui.CreateFromTable(GetInGameWindowTable(), face.get()), 1);
        // After the GUI's build, which loads the rows' banks.
        savedBank = GetGadgetSoundTable()[26].BankHandle;
        // A known bank in row 26 lets the save test tell that its sound came from this row.
        GetGadgetSoundTable()[26].BankHandle = 26;
    }
    void TearDown() override
    {
        // The shared list outlives a test, so it is emptied here; otherwise the next test could
        // count this one's rows.
        SharedSaveGameList().FreeData();
        face->Gui.DeleteGadgets();
        face.reset();
        GetGadgetSoundTable()[26].BankHandle = savedBank;
        // The global pointers are cleared while the doubles, which are members of the fixture,
        // still exist.
        SetSpeechSystem(nullptr);
        SetSoundSystem(nullptr);
        GetSettings().Game.GameMode = savedMode;
        std::memcpy(GetSettings().Paths.SavePath, savedPath, sizeof savedPath);
        GetDisplay().Close();
        ResetInputSystem();
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = savedVideo[0];
        video.ScreenHeight = savedVideo[1];
        video.ScreenDepth = savedVideo[2];
        video.ScreenWindowed = savedVideo[3];
        video.EngineId = savedVideo[4];
    }
    void AddSave(const std::string& name, int64_t seconds)
    {
        ASSERT_TRUE(fixtures::WriteFileBytes(dir.File(name), "x", 1));
        // The time is set after the write, because writing stamps the file with the present time.
        SetLoadSaveFileTime(dir.File(name), seconds);
    }
    // Finds the save page's name field, the text input with key 3 in window 24, or gives null if
    // there is none.
    CTextInput* NameField()
    {
        for (CButton* g = face->Gui.FindWindow(24)->FirstGadget; g; g = g->Next)
            if (g->KeyId == 3)
                if (CTextInput* field = dynamic_cast<CTextInput*>(g))
                    return field;
        return nullptr;
    }
    // Sends the characters one by one through the GUI's key input, as the keyboard would. They
    // reach the name only while a text entry is active, so a test starts one first.
    void Type(const char16_t* text)
    {
        for (; *text; ++text)
            face->Gui.KeyInput(*text, face.get());
    }

    fixtures::TempDir dir;
    LoadSaveWorld world;
    CGameManager manager;
    LoadSaveSound sound;
    LoadSaveSpeech speech;
    LoadSaveEngine engine;
    std::unique_ptr<CDefaultPlayerInterface> face;
    int32_t savedVideo[5] = {};
    int32_t savedMode = 0;
    uint32_t savedBank = 0;
    char savedPath[sizeof GetSettings().Paths.SavePath] = {};
};

// Seconds since the Unix epoch. The tests add 86400 for each later day.
constexpr int64_t kLoadSaveMonday = 1704103200;

TEST_F(LoadSavePagesTest, TheLoadPageListsNewestFirstAndAsksForTheChosenGame)
{
    AddSave("older.SAV", kLoadSaveMonday);
    AddSave("newer.sav", kLoadSaveMonday + 86400);
    // The newest file of the three, but not a saved game by its extension, so it must be left out
    // rather than head the list. The other two show that the extension's case does not matter.
    AddSave("notes.txt", kLoadSaveMonday + 2 * 86400);
    OnLoadSavePageOpen(0, 0, face.get());
    ASSERT_EQ(CountSaveListRows(nullptr, face.get()), 2);
    EXPECT_EQ(LoadSaveNarrow(GetSaveListRowText(nullptr, 0, face.get())), "newer.sav");
    EXPECT_EQ(LoadSaveNarrow(GetSaveListRowText(nullptr, 1, face.get())), "older.SAV");
    // A row past the list keeps the previous text.
    EXPECT_EQ(LoadSaveNarrow(GetSaveListRowText(nullptr, 5, face.get())), "older.SAV");

    // A row past the list asks for nothing.
    OnLoadListPress(2, 0, face.get());
    EXPECT_EQ(face->LoadRequested, 0);
    OnLoadListPress(0, 0, face.get());
    EXPECT_EQ(face->LoadRequested, 1);
    // The request holds the folder and the listed name with its own extension, here in lower case.
    EXPECT_EQ(std::string(face->SaveGamePath), dir.File("newer.sav"));
    // The list is freed: it counts 0 until the page is opened again.
    EXPECT_EQ(CountSaveListRows(nullptr, face.get()), 0);
    // Cleared by hand, so that a second press on the freed list would show if it asked again.
    face->LoadRequested = 0;
    OnLoadListPress(0, 0, face.get());
    EXPECT_EQ(face->LoadRequested, 0);
}

TEST_F(LoadSavePagesTest, AnEmptyFolderGivesAListThatPressesDoNothingWith)
{
    OnLoadSavePageOpen(0, 0, face.get());
    EXPECT_EQ(CountSaveListRows(nullptr, face.get()), 0);
    OnLoadListPress(0, 0, face.get());
    OnSaveListPress(0, 0, face.get());
    EXPECT_EQ(face->LoadRequested, 0);
    // The press on the save list must not start an entry either, since there is no name to put in
    // it.
    EXPECT_EQ(face->Gui.TextEntryActive, 0);
}

TEST_F(LoadSavePagesTest, AListedNameFillsTheFieldLessItsExtensionCutToElevenCharacters)
{
    // The middle case is cut: averyverylongname has 17 characters and its first 11 are
    // averyverylo. The others are shorter than the limit and lose only their extension.
    const struct {
        const char* file;
        const char16_t* field;
    } cases[] = {{"castle.SAV", u"castle"}, {"averyverylongname.sav", u"averyverylo"}, {"a.sav", u"a"}};
    for (const auto& c : cases) {
        AddSave(c.file, kLoadSaveMonday);
        OnLoadSavePageOpen(0, 0, face.get());
        ASSERT_EQ(CountSaveListRows(nullptr, face.get()), 1);
        OnSaveListPress(0, 0, face.get());
        EXPECT_EQ(std::u16string(face->Gui.EditBuffer), std::u16string(c.field)) << c.file;
        EXPECT_EQ(face->Gui.TextEntryActive, 1);
        EXPECT_EQ(face->Gui.ModalTextEntry, 1);
        EXPECT_EQ(face->Gui.TextGadget, NameField());
        EXPECT_EQ(NameField()->State, 1);
        // The entry is ended and the file removed, so that the next case starts with no active
        // entry and finds its own file alone in row 0.
        face->Gui.EndEntry();
        std::remove(dir.File(c.file).c_str());
    }
}

// The English text system, whose character map says which typed
// characters the entry takes.
class LoadSaveTextSystem {
public:
    // Builds a language folder in a temporary directory and opens the text system on it. If the
    // folder cannot be made, open stays false and why holds the reason, which the test prints.
    LoadSaveTextSystem()
    {
        made = tools::MakeEnglishLanguageFolder(std::filesystem::path(folder.Path()) / "English",
                                                tools::kDefaultFontFolder, &why) == 0;
        if (!made)
            return;
        SetTextFolder(folder.Path().c_str());
        SetTextLanguageNameSource([]() { return "English"; });
        open = OpenTextSystem() == 1;
    }
    ~LoadSaveTextSystem()
    {
        // Closed only if it was opened. The name source and folder are then cleared before the
        // temporary directory, a member, is removed.
        if (open)
            CloseTextSystem();
        SetTextLanguageNameSource(nullptr);
        SetTextFolder(nullptr);
    }
    fixtures::TempDir folder;
    bool made = false;
    bool open = false;
    std::string why;
};

TEST_F(LoadSavePagesTest, ATypedNameIsFilteredLimitedAndSavedUnderTheFolder)
{
    LoadSaveTextSystem text;
    ASSERT_TRUE(text.made) << text.why;
    ASSERT_TRUE(text.open);
    CTextInput* field = NameField();
    ASSERT_NE(field, nullptr);
    AddSave("castle.SAV", kLoadSaveMonday);
    OnLoadSavePageOpen(0, 0, face.get());
    // Starts the entry with castle already in the buffer, so the typed characters are added to six
    // existing ones.
    OnSaveListPress(0, 0, face.get());
    // A colon and an asterisk are refused; letters and digits are added up
    // to 11 characters.
    Type(u":*x1");
    // Of the four characters typed, two are refused, and castle with x1 makes 8.
    EXPECT_EQ(std::u16string(face->Gui.EditBuffer), u"castlex1");
    Type(u"abcdef");
    // Three places are left of the 11, so abc is taken and def is dropped.
    EXPECT_EQ(std::u16string(face->Gui.EditBuffer), u"castlex1abc");
    // Enter moves the edited text into the field, which is where the commit reads the name from.
    Type(u"\r");
    EXPECT_EQ(std::u16string(field->GetText()), u"castlex1abc");
    OnSaveNameCommit(0, 0, face.get());
    // Exactly one save, although both Enter and the commit have been handled by now.
    ASSERT_EQ(world.saved.size(), 1u);
    EXPECT_EQ(world.saved[0], dir.File("castlex1abc.SAV"));
    // The list is read again and holds the new game.
    EXPECT_EQ(CountSaveListRows(nullptr, face.get()), 2);
    // The mentor says so and the page sounds.
    ASSERT_EQ(speech.QueuedCount, 1);
    EXPECT_EQ(speech.Queue[0].sample, 60);
    EXPECT_EQ(speech.Queue[0].bank, 7u);
    // The speech system was updated once, with permission to start, right in the commit.
    EXPECT_EQ(speech.updates, (std::vector<int32_t>{1}));
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(sound.played[0].sample, 828);
    EXPECT_EQ(sound.played[0].bank, 26u);
}

TEST_F(LoadSavePagesTest, AnEmptyNameOrAPathTooLongSavesNothing)
{
    CTextInput* field = NameField();
    ASSERT_NE(field, nullptr);
    // An empty name is turned away before the world is asked to save, and without a speech.
    field->SetText(u"");
    OnSaveNameCommit(0, 0, face.get());
    EXPECT_TRUE(world.saved.empty());
    EXPECT_EQ(speech.QueuedCount, 0);

    // Capturing starts after the empty name, so the one line counted below belongs to the long
    // path.
    fixtures::LogCapture logs;
    // The folder with its two slashes has 252 characters, and name.SAV brings the whole path to
    // 260. TearDown restores the real setting.
    std::string folder(250, 'f');
    std::snprintf(GetSettings().Paths.SavePath, sizeof GetSettings().Paths.SavePath, "/%s/", folder.c_str());
    field->SetText(u"name");
    OnSaveNameCommit(0, 0, face.get());
    EXPECT_TRUE(world.saved.empty());
    EXPECT_EQ(logs.CountLines("too long"), 1);
}

TEST_F(LoadSavePagesTest, LoadAndSaveLinesAreOffInMultiplayerAndFirstPerson)
{
    // Game mode 3 switches the line off, and so do camera modes 1 and 10 in game mode 1. The last
    // case comes after disabled ones, so it also shows that the line is switched on again.
    const struct {
        int32_t mode, camera, enabled;
    } cases[] = {{1, 4, 1}, {2, 4, 1}, {3, 4, 0}, {1, 1, 0}, {1, 10, 0}, {4, 3, 1}};
    // The line under test is the fourth gadget of window 22, reached by position; a gadget put in
    // before it in the window table would shift this.
    CButton* line = face->Gui.FindWindow(22)->FirstGadget->Next->Next->Next;
    for (const auto& c : cases) {
        GetSettings().Game.GameMode = c.mode;
        engine.cameraMode = c.camera;
        // The frame callback is called directly, since no frames are drawn here. It works out
        // Enabled afresh from the game mode and the camera mode.
        OnLoadSaveButtonFrame(line, face.get());
        EXPECT_EQ(line->Enabled, c.enabled) << c.mode << " " << c.camera;
    }
}

} // namespace
