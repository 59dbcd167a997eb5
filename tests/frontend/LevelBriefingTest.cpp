// The level briefing: which level it fixes and how, the header it reads,
// and the whole road from the front end's windows to the game component
// for a pet-dungeon level and a skirmish map of the sample set.
#include <gtest/gtest.h>

#include <string>

#include "FrontEndSupport.h"
#include "fixtures/LevelHeaderWriter.h"
#include "frontend/Availability.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/LevelBriefing.h"
#include "frontend/LevelResults.h"
#include "frontend/LevelSelection.h"
#include "frontend/Lobby.h"
#include "frontend/LobbyPlayerList.h"
#include "fixtures/PngWriter.h"
#include "fixtures/ResultRecordWriter.h"
#include "fixtures/TempDir.h"
#include "game/gui/ListBox.h"
#include "library/DiscFileStorage.h"
#include "game/support/ScenarioDriver.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "sound/SpeechSystem.h"
#include "tools/CatalogueLevels.h"
#include "tools/SampleLevel.h"

namespace level_briefing_test {

// The flat front end over a private install folder that holds the sample
// set's catalogue maps (and, for the whole road, Sample1's shared files).
class LevelBriefingTest : public fetest::FrontEndFixture {
protected:
    void SetUp() override
    {
        fetest::FrontEndFixture::SetUp();
        m_driver = std::make_unique<gametest::ScenarioDriver>();
        CPlayerSettings& player = GetSettings().Player;
        m_mpdLevel = player.MpdLevelNumber;
        m_custom = GetSettings().Game.CustomGameByte;
        fixtures::LevelFileSet files = tools::MakeSampleLevelFiles();
        ASSERT_TRUE(files.WriteAll(Folder()));
        for (const fixtures::LevelHeaderSpec& spec : tools::CatalogueLevelSpecs())
            ASSERT_TRUE(tools::MakeCatalogueLevelFiles(spec).WriteAll(Folder()));
    }
    void TearDown() override
    {
        frontEnd().TypedLevelName.clear();
        frontEnd().SelectedLevel = 0;
        GetSettings().Player.MpdLevelNumber = m_mpdLevel;
        GetSettings().Game.CustomGameByte = m_custom;
        GetSettings().Paths.FrontEndFiles.UnmountAll();
        fetest::FrontEndFixture::TearDown();
        m_driver.reset();
    }
    const std::string& Folder() { return m_driver->Environment().Folder(); }

    void WriteHeader(const fixtures::LevelHeaderSpec& spec)
    {
        fixtures::LevelFileSet files;
        fixtures::AddLevelHeaderFiles(files, spec);
        ASSERT_TRUE(files.WriteAll(Folder()));
    }

    // The front-end files: a folder holding the sample thumbnail of level1.
    void MountThumbnails()
    {
        std::filesystem::create_directories(m_art.File("Maps/Thumbnails"));
        const std::vector<uint8_t> png =
            fixtures::EncodePng(tools::CataloguePicture("Maps\\Thumbnails\\level1144.png"));
        ASSERT_TRUE(fixtures::WriteFileBytes(m_art.File("Maps/Thumbnails/level1144.png"), png.data(), png.size()));
        CFileManager& files = GetSettings().Paths.FrontEndFiles;
        files.UnmountAll();
        QvDiscFileStorage storage;
        int32_t result = -1;
        ASSERT_EQ(storage.Open(&result, m_art.Path().c_str()), 0);
        files.Mount(&result, storage);
    }

    // Presses a gadget with the pointer.
    void Press(int32_t window, int32_t key)
    {
        PointAt(window, key);
        PressAndRelease();
    }

    std::unique_ptr<gametest::ScenarioDriver> m_driver;
    fixtures::TempDir m_art;
    uint8_t m_mpdLevel = 1;
    uint8_t m_custom = 0;
};

TEST_F(LevelBriefingTest, CampaignMapsWithoutALevelGiveNoBriefing)
{
    ShowMainMenu();
    CGameSettings& game = GetSettings().Game;
    game.GameMode = 0;
    for (int32_t map : {25, 0, -1, 31}) {
        frontEnd().SelectedLevel = map;
        EXPECT_EQ(StartLevelBriefing(frontEnd(), kBriefingCampaign), 0) << map;
        EXPECT_FALSE(Visible(7));
        EXPECT_EQ(game.GameMode, 0);
    }
    frontEnd().SelectedLevel = 1;
    ASSERT_EQ(StartLevelBriefing(frontEnd(), kBriefingCampaign), 1);
    EXPECT_TRUE(Visible(7));
    EXPECT_EQ(game.GameMode, 1);
    EXPECT_EQ(std::u16string(game.LevelName), u"level1");
    EXPECT_EQ(GetSettings().Player.LevelNumber, 1);
    EXPECT_EQ(frontEnd().FrontEndScreen, 5);
    EXPECT_EQ(GetLevelHeader().LevelNumber, 1);
}

TEST_F(LevelBriefingTest, APetDungeonStartWithLevelZeroBriefsMpd1)
{
    ShowMainMenu();
    frontEnd().SelectedLevel = 0;
    ASSERT_EQ(StartLevelBriefing(frontEnd(), kBriefingPetDungeon), 1);
    EXPECT_EQ(frontEnd().SelectedLevel, 1);
    CGameSettings& game = GetSettings().Game;
    EXPECT_EQ(std::u16string(game.LevelName), u"mpd1");
    EXPECT_EQ(game.GameMode, 4);
    EXPECT_EQ(game.LocalPlayerNumber, 3);
    EXPECT_EQ(game.CustomGameByte, 0);
    EXPECT_EQ(GetSettings().Player.MpdLevelNumber, 1);
    EXPECT_TRUE(Visible(7));
}

TEST_F(LevelBriefingTest, ATypedLevelIsBriefedOnlyWhenTheCatalogueHasIt)
{
    ShowMainMenu();
    CGameSettings& game = GetSettings().Game;
    game.SetLevelName(u"before");
    for (const char16_t* typed : {u"../mpd7", u"nowhere", u"mpd7\\x"}) {
        frontEnd().TypedLevelName = typed;
        EXPECT_EQ(StartLevelBriefing(frontEnd(), kBriefingPetDungeon), 0);
        EXPECT_EQ(std::u16string(game.LevelName), u"before");
    }
    frontEnd().TypedLevelName = u"mpd7";
    frontEnd().SelectedLevel = 4;
    ASSERT_EQ(StartLevelBriefing(frontEnd(), kBriefingPetDungeon), 1);
    EXPECT_EQ(std::u16string(game.LevelName), u"mpd7");
    EXPECT_EQ(frontEnd().SelectedLevel, 1);
    EXPECT_EQ(game.CustomGameByte, 1);
}

TEST_F(LevelBriefingTest, TheHeaderGivesTheSpeechesAndFlags)
{
    fixtures::LevelHeaderSpec spec;
    spec.fileName = "talk";
    spec.flags = fixtures::kLevelFlagNameOnly;
    spec.levelNumber = 3;
    spec.speeches = {11, 12, 13, 14, 15};
    WriteHeader(spec);
    ASSERT_TRUE(ReadLevelHeader("talk"));
    const LevelHeader& header = GetLevelHeader();
    EXPECT_EQ(header.BriefingSpeech, 11);
    EXPECT_EQ(header.WinSpeech, 12);
    EXPECT_EQ(header.LoseSpeech, 13);
    EXPECT_EQ(header.MapSpeech1, 14);
    EXPECT_EQ(header.MapSpeech2, 15);
    EXPECT_EQ(header.LevelNumber, 3);
    EXPECT_TRUE(IsLevelNameOnly());
    EXPECT_FALSE(IsLevelListNamed());
    // The name-only title has no " - " subtitle.
    BuildLevelNameLabel();
    EXPECT_EQ(GetLevelNameLabel().find(" - "), std::string::npos);

    spec.fileName = "plain";
    spec.flags = fixtures::kLevelFlagSkirmish;
    WriteHeader(spec);
    ASSERT_TRUE(ReadLevelHeader("plain"));
    EXPECT_FALSE(IsLevelNameOnly());
    EXPECT_TRUE(IsLevelListNamed());
    BuildLevelNameLabel();
    EXPECT_NE(GetLevelNameLabel().find(" - "), std::string::npos);

    // A missing or damaged header reads as none.
    EXPECT_FALSE(ReadLevelHeader("absent"));
    EXPECT_EQ(GetLevelHeader().BriefingSpeech, 0);
}

TEST_F(LevelBriefingTest, Mpd7ReadsNoFile)
{
    for (const char* name : {"MPD7", "mpd7", "Mpd7"}) {
        // The sample mpd7 says level number 0; none of it is read.
        ASSERT_TRUE(ReadLevelHeader(name)) << name;
        EXPECT_EQ(GetLevelHeader().LevelNumber, 40);
        EXPECT_EQ(GetLevelHeader().BriefingSpeech, 0);
        EXPECT_EQ(GetLevelHeader().Flags, 0);
    }
    // Without a file another pet-dungeon name fails.
    EXPECT_FALSE(ReadLevelHeader("mpd9"));
}

TEST_F(LevelBriefingTest, BackFromTheBriefingFreesThePicturesAndReturnsToTheMenu)
{
    EnterWith(38);
    Frame(3);
    ASSERT_TRUE(Visible(38));
    GetSettings().Game.GameMode = 4;
    Press(38, 541);
    ASSERT_TRUE(Visible(7));
    EXPECT_FALSE(Visible(38));
    EXPECT_EQ(std::u16string(GetSettings().Game.LevelName), u"mpd3");
    Press(7, 169);
    EXPECT_EQ(frontEnd().LevelPictureFlags[0], 0);
    EXPECT_EQ(frontEnd().LevelPictureFlags[1], 0);
    EXPECT_TRUE(Visible(38));
}

// From the pet-dungeon menu's first button through the briefing's start to
// the game component, which loads the level.
TEST_F(LevelBriefingTest, APetDungeonLevelStartsFromTheMenu)
{
    EnterWith(38);
    Frame(3);
    ASSERT_TRUE(Visible(38));
    Press(38, 539);
    ASSERT_TRUE(Visible(7));
    Press(7, 170);
    CGameSettings& game = GetSettings().Game;
    EXPECT_TRUE(frontEnd().GetExitFlag());
    EXPECT_EQ(frontEnd().GetNextComponent(), GetRegisteredComponent(kGameComponent));
    EXPECT_EQ(game.GameMode, 4);
    ASSERT_EQ(std::u16string(game.LevelName), u"mpd1");
    frontEnd().Leave();
    ASSERT_TRUE(m_driver->Load("mpd1")) << m_driver->Environment().ReadMessageLog();
    EXPECT_EQ(m_driver->World().GetMapWidth(), tools::kCatalogueLevelSize);
}

// The state machine's campaign briefing (state 4) for the selected map,
// then the start: the campaign's first level loads.
TEST_F(LevelBriefingTest, TheCampaignBriefingStartsItsLevel)
{
    ShowMainMenu();
    ShowFrontEndWindow(frontEnd(), 0, 1);
    frontEnd().SelectedLevel = 1;
    frontEnd().FrontEndState = 4;
    Frame();
    ASSERT_TRUE(Visible(7));
    EXPECT_EQ(frontEnd().FrontEndState, 0);
    Press(7, 170);
    CGameSettings& game = GetSettings().Game;
    EXPECT_TRUE(frontEnd().GetExitFlag());
    EXPECT_EQ(game.GameMode, 1);
    EXPECT_EQ(GetSettings().Player.ReturnMenu, 26);
    ASSERT_EQ(std::u16string(game.LevelName), u"level1");
    frontEnd().Leave();
    ASSERT_TRUE(m_driver->Load("level1")) << m_driver->Environment().ReadMessageLog();

    // Map 25 in state 4: no briefing, and the state is not tried again.
    frontEnd().ClearExit();
    ShowMainMenu();
    ShowFrontEndWindow(frontEnd(), 0, 1);
    frontEnd().SelectedLevel = 25;
    frontEnd().FrontEndState = 4;
    Frame();
    EXPECT_FALSE(Visible(7));
    EXPECT_EQ(frontEnd().FrontEndState, 0);
}

// The further list: its first row is taken when it opens; OK starts it.
TEST_F(LevelBriefingTest, TheFurtherPetDungeonListStartsMpd7)
{
    EnterWith(38);
    Frame(3);
    Press(38, 561);
    ASSERT_TRUE(Visible(48));
    EXPECT_EQ(frontEnd().TypedLevelName, u"mpd7");
    Press(48, 565);
    ASSERT_TRUE(Visible(7));
    EXPECT_EQ(std::u16string(GetSettings().Game.LevelName), u"mpd7");
    EXPECT_EQ(GetLevelHeader().LevelNumber, 40);
}

// The skirmish set-up's level list: a row pressed, OK, and the start.
TEST_F(LevelBriefingTest, ASkirmishMapChosenFromTheListStarts)
{
    MountThumbnails();
    EnterWith(9);
    Frame(3);
    ASSERT_TRUE(Visible(9));
    Press(9, 454);
    ASSERT_TRUE(Visible(34));
    ASSERT_EQ(CountLevelListRows(LevelList::Skirmish), 1);
    CButton* list = Gadget(34, 477);
    ASSERT_NE(list, nullptr);
    QvRect rect;
    list->GetScreenRect(rect);
    MoveTo(rect.left + 20, rect.top + static_cast<CListBox*>(list)->GetEffectiveRowHeight() / 2);
    PressAndRelease();
    EXPECT_EQ(GetLevelCatalogue().SelectedListRow, 0);
    // The pressed row's thumbnail shows in its frame.
    EXPECT_EQ(GetLevelCatalogue().ThumbnailLoaded, 1);
    Frame();
    {
        CDisplay& display = GetDisplay();
        ASSERT_EQ(display.LockScreen(), 1);
        const QvSurface& surface = display.DrawSurfaceDesc();
        QvRect frame;
        Gadget(34, 231)->GetScreenRect(frame);
        // The thumbnail's corner is the cavern's rock (40, 36, 34).
        const auto* row = reinterpret_cast<const uint32_t*>(surface.data + int64_t(frame.top + 1) * surface.pitch);
        EXPECT_EQ(row[frame.left + 1] & 0xFFFFFFu, 0x282422u);
        display.UnlockScreen();
    }
    Press(34, 529);
    EXPECT_FALSE(Visible(34));
    CGameSettings& game = GetSettings().Game;
    EXPECT_EQ(std::u16string(game.LevelName), u"level1");
    EXPECT_EQ(std::u16string(GetLevelCatalogue().SelectedName), u"level1");
    // The game-settings screen's fog of war goes with the start.
    const int32_t savedFog = game.FogOfWar, savedCustom = game.WriteCustomGameOptions;
    const uint32_t savedWord = GetFrontEndLobby().Options.OptionWord;
    game.WriteCustomGameOptions = 0;
    game.SetFogOfWar(0);
    SetOptionFogOfWar(1);
    Press(9, 533);
    EXPECT_TRUE(frontEnd().GetExitFlag());
    EXPECT_EQ(game.GameMode, 2);
    EXPECT_EQ(game.FogOfWar, 1);
    game.SetFogOfWar(savedFog);
    game.WriteCustomGameOptions = savedCustom;
    GetFrontEndLobby().Options.OptionWord = savedWord;
    frontEnd().Leave();
    ASSERT_TRUE(m_driver->Load("level1")) << m_driver->Environment().ReadMessageLog();
}

// The random-level button of the skirmish set-up takes the one skirmish
// map with room for two players and loads its thumbnail.
TEST_F(LevelBriefingTest, TheRandomButtonPicksASkirmishMap)
{
    MountThumbnails();
    EnterWith(9);
    Frame(3);
    ASSERT_TRUE(Visible(9));
    // The player and one computer player: two players.
    frontend_screens::PrepareSkirmishSetup(frontEnd());
    for (int32_t slot = kLobbySlots - 1; slot > 0; --slot)
        RemovePlayer(GetFrontEndLobby(), -1, slot, -1);
    ASSERT_EQ(GetFrontEndLobby().ComputerCount, 1);
    Press(9, 453);
    EXPECT_EQ(std::u16string(GetLevelCatalogue().SelectedName), u"level1");
    EXPECT_EQ(GetLevelCatalogue().ThumbnailLoaded, 1);
}

// The results of a campaign level read its header through the briefing's
// reader and queue the mentor's win or lose speech.
TEST_F(LevelBriefingTest, TheCampaignResultQueuesTheLevelsWinOrLoseSpeech)
{
    fixtures::LevelHeaderSpec spec;
    spec.fileName = "level3";
    spec.levelNumber = 3;
    spec.speeches = {0, 31, 32, 0, 0};
    WriteHeader(spec);
    CSpeechSystem speech;
    speech.Initialised = 1;
    speech.SpeechBank = 7;
    SetSpeechSystem(&speech);
    CSettings& settings = GetSettings();
    const int32_t savedMode = settings.Game.PreviousGameMode;
    const int32_t savedSecret = settings.Player.SecretLevelNumber;
    const uint32_t savedLevel = settings.Player.LevelNumber;
    settings.Game.PreviousGameMode = 1;
    settings.Player.SetSecretLevelNumber(0);
    settings.Player.SetLevelNumber(3);
    const struct {
        uint8_t won;
        int32_t said;
    } cases[] = {{1, 31}, {0, 32}};
    for (const auto& c : cases) {
        speech.QueuedCount = 0;
        fixtures::ResultRecordFields fields;
        fields.won = c.won;
        const std::vector<uint8_t> bytes = fixtures::WriteResultRecord(fields);
        settings.Player.SetSlotRecord(3, bytes.data());
        StartLevelResult(frontEnd(), 4);
        EXPECT_EQ(GetLevelHeader().LevelNumber, 3);
        ASSERT_EQ(speech.QueuedCount, 1) << int(c.won);
        EXPECT_EQ(speech.Queue[0].sample, c.said);
        EXPECT_EQ(speech.Queue[0].bank, 7u);
    }
    SetSpeechSystem(nullptr);
    settings.Player.ClearSlotRecords();
    LevelResults().clear();
    settings.Game.PreviousGameMode = savedMode;
    settings.Player.SetSecretLevelNumber(savedSecret);
    settings.Player.SetLevelNumber(savedLevel);
    frontEnd().FrontEndState = 0;
}

} // namespace level_briefing_test
