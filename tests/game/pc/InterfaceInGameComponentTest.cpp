// The in-game interface as the game component attaches it: Sample1 played
// headless on a 640 x 480 display with the real game manager, world, bridge
// and software engine, on a manual clock. A bridge that notes the
// interface's resource and texture requests and a sound system that notes
// bank loads and flushes show the attach and detach orders; each failing
// attach step refuses the start and leaves nothing of the interface behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/PCEngineInterface.h"
#include "game/bridge/Bridge.h"
#include "game/loop/GameComponent.h"
#include "game/loop/GameManager.h"
#include "game/loop/LocalCommunication.h"
#include "game/loop/NetworkSession.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/support/WorldDoubles.h"
#include "game/support/WorldTestSupport.h"
#include "game/world/World.h"
#include "library/Console.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/LibraryCore.h"
#include "library/Settings.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "sound/SysCommand.h"
#include "tools/SampleLevel.h"

namespace {

using gametest::Journal;

// The bridge in front of the software engine, noting what the interface
// asks of it; the map texture and the tiles' textures answer as told.
class InterfaceNotingBridge : public CBridge {
public:
    explicit InterfaceNotingBridge(Journal* journal) : m_journal(journal) {}
    int32_t LoadResourceByName(const char* name, int32_t kind, uint32_t flags, uint32_t* handle, int32_t option,
                               int32_t meshFlags) override
    {
        // Only the map texture is answered here. Any other name goes on to CBridge, so the game's
        // own resources still load through the real bridge.
        if (std::string(name) != "map_texture")
            return CBridge::LoadResourceByName(name, kind, flags, handle, option, meshFlags);
        m_journal->Add("resource map_texture#" + std::to_string(kind));
        // The handle is written even when mapTextureResult is 0, so a caller has to judge by the
        // result and not by the handle. The value 90 is what the attach test later expects in
        // ui.MapTexture.
        if (handle)
            *handle = 90;
        return mapTextureResult;
    }
    int32_t CreateTexture(const char* name, int32_t width, int32_t height, uint32_t flags, uint32_t* index) override
    {
        // Texture requests stop here and never reach CBridge. The indices run 501, 502 and so on,
        // and the counter is not reset between plays, so a second attach gets new numbers.
        m_journal->Add(std::string("texture ") + name);
        if (index)
            *index = 500 + uint32_t(++textures);
        (void)width;
        (void)height;
        (void)flags;
        return textureResult;
    }
    int32_t mapTextureResult = 1;
    int32_t textureResult = 1;
    int32_t textures = 0;

private:
    Journal* m_journal;
};

// Notes the interface's three banks and every flush by bank handle.
class InterfaceNotingSound : public gametest::RecordingSound {
public:
    explicit InterfaceNotingSound(Journal* journal) : m_journal(journal) {}
    SoundBankHandle LoadSoundBank(const char* directory, const char* bankName) override
    {
        // The base call comes first because the journal line needs the handle it returns.
        // BankHandle later cuts that handle out of the line again.
        const SoundBankHandle handle = RecordingSound::LoadSoundBank(directory, bankName);
        m_journal->Add(std::string("bank ") + bankName + " " + std::to_string(handle));
        return handle;
    }
    int32_t* ExecuteCommand(int32_t* result, const QvSysCommand& command) override
    {
        // The command's value is written as text in the same form as a bank's handle at its load,
        // so a flush can be matched to its bank. The command is still passed on, whatever its
        // kind.
        if (command.CommandKind == QvSysCommand::Kind::FlushCatagory)
            m_journal->Add("flush " + std::to_string(command.Value));
        return RecordingSound::ExecuteCommand(result, command);
    }

private:
    Journal* m_journal;
};

// The program's interface, refusing one attach buffer when told, closing
// the window after a number of frames and noting attach and detach.
class ComponentInterface : public CDefaultPlayerInterface {
public:
    explicit ComponentInterface(Journal* journal) : m_journal(journal) {}
    int32_t Attach(uint16_t localPlayerId) override
    {
        // One line before and one after the base call bracket the attach: whatever the bridge and
        // sound note in between was asked for during it. The second line carries the result, so a
        // refusal reads "interface attached 0".
        m_journal->Add("interface attach");
        const int32_t result = CDefaultPlayerInterface::Attach(localPlayerId);
        m_journal->Add("interface attached " + std::to_string(result));
        return result;
    }
    void Detach() override
    {
        // Noted before the base call, so that the flushes made by the detach follow this line
        // directly. The attach test reads the three entries right after it.
        m_journal->Add("interface detach");
        CDefaultPlayerInterface::Detach();
    }
    uint8_t* AllocateBuffer(int32_t bytes) override
    {
        // The buffer to refuse is picked by its size in bytes, so two buffers of equal size would
        // both be refused. With refuse at 0, the sizes the cases name are all granted.
        return bytes == refuse ? nullptr : CDefaultPlayerInterface::AllocateBuffer(bytes);
    }
    int32_t ProcessInput(int32_t active) override
    {
        // This is what ends a play in these tests: the thirtieth call asks for the window to
        // close. The count carries over between plays, so a test that plays again sets frames back
        // to 0, or the next play would ask to close on its first call.
        if (++frames >= closeAfter)
            SetCloseRequested(1);
        return CDefaultPlayerInterface::ProcessInput(active);
    }
    int32_t refuse = 0;
    int32_t frames = 0;
    int32_t closeAfter = 30;

private:
    Journal* m_journal;
};

// Sets up one headless game from process-wide settings, a manual clock and parts owned by the
// fixture. The settings, display, sound system and clock are global, so whatever SetUp changes
// there has to be put back in TearDown for the tests that follow.
class InterfaceInGameComponentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is replaced before the timer is initialised. TearDown keeps the same order,
        // dropping the manual clock first and then calling InitTimer again.
        clock.emplace(uint64_t(7000) * 1000);
        InitTimer();
        CSettings& settings = GetSettings();
        CGameSettings& game = settings.Game;
        // TearDown reads these back by position: saved[0] is GameMode, saved[5] ScreenWidth,
        // saved[10] SavedEngineId. A value added in the middle shifts the ones after it. The list
        // is filled before the first ASSERT, because TearDown runs even when SetUp fails and would
        // otherwise index an empty vector.
        saved = {game.GameMode, game.FrontEndActive, game.FrontEnd2D, game.LocalPlayerNumber,
                 game.GenerateSpecials, settings.Video.ScreenWidth, settings.Video.ScreenHeight,
                 settings.Video.ScreenDepth, settings.Video.ScreenWindowed, settings.Video.EngineId,
                 settings.Video.SavedEngineId};
        savedLevel = game.LevelName;
        game.GameMode = 1;
        game.FrontEndActive = 0;
        game.FrontEnd2D = 0;
        game.FrontEndRequested = 0;
        game.ExitRequested = 0;
        game.LocalPlayerNumber = 3;
        game.GenerateSpecials = 0;
        game.SetLevelName(u"Sample1");
        settings.Video.ScreenWidth = 640;
        settings.Video.ScreenHeight = 480;
        settings.Video.ScreenDepth = 16;
        settings.Video.ScreenWindowed = 0;
        settings.Video.EngineId = kEngineSoftware3DMmx;
        settings.Video.SavedEngineId = 0;
        // The simulated desktop mode is in place before the device table is reset and the display
        // opened. TearDown closes the display before it takes the mode away.
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        ResetDisplayDeviceTable();
        ASSERT_EQ(GetDisplay().Open(), 1);
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(environment.Folder()));
        SetCloseRequested(0);
        // The global sound system now points at a member of this fixture, so TearDown must clear
        // it before the fixture is destroyed.
        SetSoundSystem(&sound);
        // The component is given plain pointers to the fixture's members. They are declared before
        // it and are therefore destroyed after it.
        component.Parts.Bridge = &bridge;
        component.Parts.Engine3D = &engine3D;
        component.Parts.LocalTurnSource = &source;
        component.Parts.NetworkTurnSource = &network;
        component.Parts.World = &world;
        component.Parts.PlayerInterface = &ui;
        component.MaxFramesPerSecond = 60;
    }
    void TearDown() override
    {
        SetSoundSystem(nullptr);
        SetCloseRequested(0);
        GetDisplay().Close();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        CSettings& settings = GetSettings();
        CGameSettings& game = settings.Game;
        game.GameMode = saved[0];
        game.FrontEndActive = saved[1];
        game.FrontEnd2D = saved[2];
        game.LocalPlayerNumber = saved[3];
        game.GenerateSpecials = saved[4];
        game.SetLevelName(savedLevel.c_str());
        settings.Video.ScreenWidth = saved[5];
        settings.Video.ScreenHeight = saved[6];
        settings.Video.ScreenDepth = saved[7];
        settings.Video.ScreenWindowed = saved[8];
        settings.Video.EngineId = saved[9];
        settings.Video.SavedEngineId = saved[10];
        clock.reset();
        InitTimer();
    }
    // Plays one whole game. Enter is expected to give 1 even when the interface will refuse to
    // attach; such a refusal shows in the journal, the log and a frame count of 0. EXPECT is used
    // because ASSERT cannot leave a function that returns a value, so Run and Leave follow in
    // either case.
    CComponent* Play()
    {
        EXPECT_EQ(component.Enter(), 1);
        CComponent* next = component.Run();
        component.Leave();
        return next;
    }
    // The journal's events that start with prefix, in order.
    std::vector<std::string> Events(const std::string& prefix) const
    {
        // Searching backwards from position 0 can only match at the very start, so rfind serves as
        // a test for the prefix.
        std::vector<std::string> out;
        for (const std::string& event : journal.events)
            if (event.rfind(prefix, 0) == 0)
                out.push_back(event);
        return out;
    }
    int32_t IndexOf(const std::string& event) const { return journal.IndexOf(event); }
    // The handle the journal gave a bank at its load, as text.
    std::string BankHandle(const std::string& name) const
    {
        for (const std::string& event : journal.events)
            if (event.rfind("bank " + name + " ", 0) == 0)
                return event.substr(6 + name.size());
        // No handle is written as "?", so an event built from this answer is not found and the
        // check on it fails.
        return "?";
    }
    // Nothing of the interface stays behind.
    void ExpectInterfaceGone(CCommandList* consoleList)
    {
        // Used after a normal play and after a refused attach alike. The console is compared with
        // the list that was current before the play, since the interface has to put the earlier
        // list back and not merely clear it.
        EXPECT_EQ(ui.Attached, 0);
        EXPECT_EQ(ui.GameManager, nullptr);
        EXPECT_EQ(component.Manager.PlayerInterface, nullptr);
        EXPECT_EQ(GetConsole().GetCommandList(), consoleList);
        EXPECT_EQ(NetworkSession::Instance().GuaranteedHandler.Function, nullptr);
        EXPECT_EQ(NetworkSession::Instance().GuaranteedHandler.Context, nullptr);
        EXPECT_EQ(ui.WorkBuffer, nullptr);
        EXPECT_EQ(ui.MinimapColours, nullptr);
        EXPECT_EQ(ui.Subtitle.Valid, 0);
        EXPECT_EQ(ui.GuiBuilt, 0);
    }

    // Members are destroyed in reverse order, so the level's folder and the journal outlive the
    // bridge, interface and sound that use them.
    gametest::WorldEnvironment environment;
    std::optional<platform::ManualClock> clock;
    Journal journal;
    InterfaceNotingBridge bridge{&journal};
    CPCEngineInterface engine3D;
    CLocalCommunication source;
    CLocalCommunication network;
    CWorld world;
    ComponentInterface ui{&journal};
    InterfaceNotingSound sound{&journal};
    CGameComponent component;
    std::vector<int32_t> saved;
    std::u16string savedLevel;
};

TEST_F(InterfaceInGameComponentTest, Sample1AttachesTheInterfaceInItsOrderAndDetachesItInTheReverse)
{
    // Taken before the play, while the interface has not yet touched the console.
    CCommandList* before = GetConsole().GetCommandList();
    EXPECT_EQ(Play(), nullptr);
    // Shows that the play ended through the interface's own close request and not earlier.
    EXPECT_GE(ui.frames, ui.closeAfter);
    ASSERT_NE(IndexOf("interface attached 1"), -1) << environment.ReadMessageLog();

    // Attach: the map texture, then the subtitle buffer's tiles (640 x 60:
    // five across, two down), then the three banks from "GLOBAL\".
    const int32_t attach = IndexOf("interface attach");
    const int32_t resource = IndexOf("resource map_texture#9");
    // Tiles are named by column and row, from Page0_0 to Page4_1. Five columns by two rows give
    // the ten textures counted below.
    const int32_t firstTile = IndexOf("texture FollowPathSubtitleTextBuffer Page0_0");
    const int32_t lastTile = IndexOf("texture FollowPathSubtitleTextBuffer Page4_1");
    const int32_t music = IndexOf("bank OPTIONS_MUSIC " + BankHandle("OPTIONS_MUSIC"));
    const int32_t speech = IndexOf("bank OPTIONS_SPEECH " + BankHandle("OPTIONS_SPEECH"));
    const int32_t parchment = IndexOf("bank OBJECT_FE_PARCHMENT " + BankHandle("OBJECT_FE_PARCHMENT"));
    const int32_t attached = IndexOf("interface attached 1");
    // A missing event has the position -1, which would still count as sorted if it came first.
    // Each position is therefore checked before the order is.
    const std::vector<int32_t> order = {attach, resource, firstTile, lastTile, music, speech, parchment, attached};
    for (int32_t at : order)
        EXPECT_NE(at, -1);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << ::testing::PrintToString(journal.events);
    EXPECT_EQ(Events("texture FollowPathSubtitleTextBuffer").size(), 10u);
    EXPECT_EQ(ui.MapTexture, 90u);
    for (const char* bank : {"OPTIONS_MUSIC", "OPTIONS_SPEECH", "OBJECT_FE_PARCHMENT"})
        EXPECT_NE(std::find(sound.banks.begin(), sound.banks.end(), std::string("GLOBAL\\|") + bank),
                  sound.banks.end())
            << bank;

    // Detach, once: the parchment's, music's and speech's banks flushed in
    // that order, and nothing of the interface left.
    EXPECT_EQ(Events("interface detach").size(), 1u);
    const int32_t detach = IndexOf("interface detach");
    ASSERT_NE(detach, -1);
    // Guards the iterators below. With the detach at position 20, entries 21 to 23 are read, so
    // the journal must hold at least 24.
    ASSERT_GE(journal.events.size(), size_t(detach) + 4);
    EXPECT_EQ(std::vector<std::string>(journal.events.begin() + detach + 1, journal.events.begin() + detach + 4),
              (std::vector<std::string>{"flush " + BankHandle("OBJECT_FE_PARCHMENT"),
                                        "flush " + BankHandle("OPTIONS_MUSIC"),
                                        "flush " + BankHandle("OPTIONS_SPEECH")}))
        << ::testing::PrintToString(journal.events);
    ExpectInterfaceGone(before);
    EXPECT_NE(environment.ReadMessageLog().find("World Time:"), std::string::npos);
}

TEST_F(InterfaceInGameComponentTest, EachFailingAttachStepRefusesTheStartAndLeavesNothingBehind)
{
    struct Case {
        const char* what;
        int32_t refuse;           // the attach buffer refused (bytes)
        int32_t mapTexture;       // the map texture's answer
        int32_t tileTextures;     // the subtitle tiles' answer
    };
    // Each row makes exactly one step fail and lets the others succeed: a refused size of 0 leaves
    // the buffers alone, and an answer of 1 is success.
    const Case cases[] = {
        {"the work buffer", kWorkBufferBytes, 1, 1},
        {"the minimap colour buffer", kMinimapColourBytes, 1, 1},
        {"the map texture", 0, 0, 1},
        {"the subtitle buffer", 0, 1, 0},
    };
    CCommandList* before = GetConsole().GetCommandList();
    // All cases share the same component, world and interface, so anything left over from one
    // refusal would disturb the next. Only the journal, the switches and the frame count are reset
    // by hand.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        journal.events.clear();
        ui.refuse = c.refuse;
        bridge.mapTextureResult = c.mapTexture;
        bridge.textureResult = c.tileTextures;
        ui.frames = 0;
        EXPECT_EQ(Play(), nullptr);
        EXPECT_NE(IndexOf("interface attached 0"), -1);
        EXPECT_EQ(ui.frames, 0) << "no frame runs";
        // The banks are loaded after the subtitle buffer, the last step that fails here, so no
        // case may reach them.
        EXPECT_TRUE(Events("bank OPTIONS_").empty());
        // A refused attach is not followed by Detach. Attach itself has to release what it had
        // already taken, which the next check confirms.
        EXPECT_TRUE(Events("interface detach").empty());
        ExpectInterfaceGone(before);
        EXPECT_NE(environment.ReadMessageLog().find("Game start failed: the player interface did not attach"),
                  std::string::npos);
    }
    // The same objects play afterwards.
    journal.events.clear();
    ui.refuse = 0;
    bridge.mapTextureResult = 1;
    bridge.textureResult = 1;
    ui.frames = 0;
    EXPECT_EQ(Play(), nullptr);
    EXPECT_NE(IndexOf("interface attached 1"), -1);
    ExpectInterfaceGone(before);
}

}  // namespace
