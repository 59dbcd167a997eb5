// The in-game player interface on a headless 640 x 480 display with the
// real game manager, a recording engine double, a sound double and a world
// whose local player the test shapes: attach and detach orders with their
// undo on failure, the play state, the GUI switches, the chat lines, and
// keys and the pointer injected through the headless input turned into
// commands on the game manager's ring.
#include "game/pc/DefaultPlayerInterface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/InjectedPointer.h"
#include "game/bridge/Camera.h"
#include "game/gui/GuiSprites.h"
#include "game/loop/GameManager.h"
#include "game/loop/NetworkSession.h"
#include "game/players/Player.h"
#include "game/support/WorldDoubles.h"
#include "game/world/World.h"
#include "library/Console.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/LibraryCore.h"
#include "library/Settings.h"
#include "library/gfx/InputSystem.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "sound/SysCommand.h"

namespace {

// The engine side the interface reaches through the game manager.
class PcEngineDouble : public CEngineInterface {
public:
    // Logs the request as name#kind before the result is chosen, so refused loads also appear in
    // resources. A caller that passes a handle pointer gets 77 whatever the result, which is the
    // value the attach test later looks for in MapTexture.
    int32_t LoadResourceByName(const char* name, int32_t kind, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        resources.push_back(std::string(name) + "#" + std::to_string(kind));
        if (handle)
            *handle = 77;
        return name == failingName ? 0 : loadResult;
    }
    // Logs the name and a "width x height/flags" string even when textureResult refuses the
    // texture. The index handed back is the list length after the push, so textures are numbered
    // from 1 in creation order.
    int32_t CreateTexture(const char* name, int32_t width, int32_t height, uint32_t flags, uint32_t* index) override
    {
        textures.push_back(name);
        sizes.push_back(std::to_string(width) + "x" + std::to_string(height) + "/" + std::to_string(flags));
        if (index)
            *index = uint32_t(textures.size());
        return textureResult;
    }
    // Keeps just the texture number, so a test can compare the upload order with the numbers
    // CreateTexture gave out.
    int32_t UpdateTexture(uint32_t texture, const QvSurface* surface, int32_t) override
    {
        uploads.push_back(texture);
        (void)surface;
        return 1;
    }
    CCamera* GetCamera() override { return &camera; }
    // Read from the same camera object that GetCamera returns, so a test changes both views by
    // setting engine.camera.Mode.
    int32_t GetCameraMode() override { return camera.Mode; }
    void SetAlternateViewport(const QvRect& rect) override { viewports.push_back(rect); }

    int32_t loadResult = 1;
    std::string failingName;   // this resource alone fails
    int32_t textureResult = 1;
    std::vector<std::string> resources;
    std::vector<std::string> textures;
    std::vector<std::string> sizes;
    std::vector<uint32_t> uploads;
    std::vector<QvRect> viewports;
    CCamera camera;
};

// The world as the interface reads it: one local player, or none.
class PcWorldDouble : public CWorld {
public:
    // Answers null for a foreign tag and, once present is cleared, for the local one too. That is
    // how a test removes the player without destroying the record.
    CPlayer* GetPlayer(uint16_t tag) override { return present && tag == player.TagId ? &player : nullptr; }
    CPlayer player;
    bool present = true;
};

// Refuses the attach buffer of one size.
class PcRefusingInterface : public CDefaultPlayerInterface {
public:
    // Compares the exact byte count, so one chosen buffer fails while requests of other sizes go
    // to the real allocator.
    uint8_t* AllocateBuffer(int32_t bytes) override
    {
        return bytes == refuse ? nullptr : CDefaultPlayerInterface::AllocateBuffer(bytes);
    }
    int32_t refuse = 0;
};

// Holds a manager, an interface and the doubles as members, built anew for each test. The
// settings, display, input system and sound system are process-wide, so SetUp saves or resets them
// and TearDown puts them back. A test shapes the world and engine doubles, attaches, injects
// input, runs frames and reads the ring.
class PcInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CSettings& settings = GetSettings();
        // Saved as width, height, depth, windowed, engine. TearDown reads the values back by
        // index, so both lists must keep the same order.
        savedVideo = {settings.Video.ScreenWidth, settings.Video.ScreenHeight, settings.Video.ScreenDepth,
                      settings.Video.ScreenWindowed, settings.Video.EngineId};
        savedMode = settings.Game.GameMode;
        savedScroll = settings.Player.ScrollSpeed;
        savedAlternative = settings.Player.AlternativeScroll;
        std::copy(std::begin(settings.Player.KeyTable), std::end(settings.Player.KeyTable), savedKeys);
        settings.Video.ScreenWidth = 640;
        settings.Video.ScreenHeight = 480;
        settings.Video.ScreenDepth = 32;
        settings.Video.ScreenWindowed = 0;
        settings.Video.EngineId = 3;
        settings.Game.GameMode = 1;
        settings.Player.ScrollSpeed = 10;
        settings.Player.AlternativeScroll = 0;
        // Must follow the copy into savedKeys, or TearDown would restore the defaults instead of
        // the bindings that were there. The scan codes in the key tests rely on this default
        // table.
        SetDefaultKeyBindings(settings.Player.KeyTable, false);
        // A failure here leaves SetUp and skips the test body, but GoogleTest still runs TearDown.
        // The settings are saved above this line so that TearDown has values to restore.
        ASSERT_EQ(GetDisplay().Open(), 1);
        SetSoundSystem(&sound);
        // The player's own tag (the tag table gave it out) is the local one.
        pcLocal = world.player.TagId;
        // The mode in which CanPlayerAct can answer 1; the tests that need another mode change it
        // themselves.
        engine.camera.Mode = 3;
        // The interface reaches the engine and the world through the manager, so both are set
        // before a test attaches.
        manager.Engine = &engine;
        manager.World = &world;
        // The middle of the 640 x 480 screen, away from the edges, so that frames do not add
        // edge-scroll commands to a test that is not about them.
        MoveTo(320, 240);
    }
    // Detaches first, while the display and the sound double are still in place, then takes those
    // away and restores the settings. The sound double is a member of this fixture, so the global
    // pointer to it has to be cleared before the fixture is destroyed.
    void TearDown() override
    {
        manager.DetachPlayerInterface();
        ui.Detach();
        SetSoundSystem(nullptr);
        GetDisplay().Close();
        ResetInputSystem();
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        CSettings& settings = GetSettings();
        settings.Video.ScreenWidth = savedVideo[0];
        settings.Video.ScreenHeight = savedVideo[1];
        settings.Video.ScreenDepth = savedVideo[2];
        settings.Video.ScreenWindowed = savedVideo[3];
        settings.Video.EngineId = savedVideo[4];
        settings.Game.GameMode = savedMode;
        settings.Player.ScrollSpeed = savedScroll;
        settings.Player.AlternativeScroll = savedAlternative;
        std::copy(std::begin(savedKeys), std::end(savedKeys), settings.Player.KeyTable);
        // Set only in tests that replaced the clock. The manual clock is destroyed before
        // InitTimer runs, so the timer does not start again on the test's time.
        if (clock) {
            clock.reset();
            InitTimer();
        }
    }

    // ASSERT_EQ in a helper returns from the helper alone: a failed attach is reported as fatal,
    // but the calling test carries on with its next line.
    void AttachUi() { ASSERT_EQ(manager.AttachPlayerInterface(&ui, pcLocal), 1); }

    // Takes a plain function pointer, so the lambda passed in cannot capture; the values it needs
    // travel as a and b.
    static bool WaitFor(bool (*condition)(int32_t, int32_t), int32_t a, int32_t b)
    {
        return fixtures::WaitUntil(condition, a, b);
    }
    // Moves the pointer to a screen pixel by injected movement.
    static void MoveTo(int32_t x, int32_t y) { ASSERT_TRUE(fixtures::MovePointerTo(x, y)); }
    // Injects key records and waits until the input queue holds them all.
    static void Keys(const std::vector<std::pair<uint8_t, bool>>& keys)
    {
        // Counted before injecting because older records may still be queued. With 2 pending and 3
        // injected, the wait below ends at 5. Nothing may drain the queue in between.
        const uint32_t before = GetPendingInputCount();
        for (const auto& [code, down] : keys)
            platform::InjectKey(code, down);
        ASSERT_TRUE(WaitFor([](int32_t n, int32_t) { return GetPendingInputCount() >= uint32_t(n); },
                            int32_t(before + keys.size()), 0));
    }
    // A key pressed and released with modifier keys held around it.
    static void Press(uint8_t code, std::vector<uint8_t> modifiers = {})
    {
        // Builds one batch: modifiers down, key down, key up, modifiers up. Press(59, {42}) queues
        // 42 down, 59 down, 59 up, 42 up, which Drain needs four passes to consume.
        std::vector<std::pair<uint8_t, bool>> keys;
        for (uint8_t m : modifiers)
            keys.push_back({m, true});
        keys.push_back({code, true});
        keys.push_back({code, false});
        for (uint8_t m : modifiers)
            keys.push_back({m, false});
        Keys(keys);
    }
    // Frames until the input queue is empty (one event a pass).
    void Drain()
    {
        // Capped at eight passes so that a queue that does not empty cannot hang the test. Each
        // pass is a full ProcessInput frame, so held keys or a pointer at the edge also act during
        // the drain.
        for (int32_t i = 0; i < 8 && GetPendingInputCount() > 0; ++i)
            ui.ProcessInput(1);
    }
    // Pops until the ring is empty, oldest command first. Tests also call it just to throw away
    // what earlier frames left behind.
    std::vector<PlayerCommand> Ring()
    {
        std::vector<PlayerCommand> out;
        PlayerCommand command;
        while (manager.CommandRing.Pop(&command))
            out.push_back(command);
        return out;
    }
    // The ring's commands other than the scroll and camera-follow ones.
    std::vector<std::string> Issued()
    {
        // Formats each command in the ring as Type:Param1,Param2,Param3, for example "87:512,0,0",
        // and leaves out the player. Reading goes through Ring, so the ring is empty afterwards
        // and a second call shows only newer commands.
        std::vector<std::string> out;
        for (const PlayerCommand& c : Ring())
            out.push_back(std::to_string(c.Type) + ":" + std::to_string(c.Param1) + "," + std::to_string(c.Param2) +
                          "," + std::to_string(c.Param3));
        return out;
    }

    // Members are destroyed in reverse order, so ui goes before the manager, world, engine and
    // sound double declared above it.
    gametest::RecordingSound sound;
    PcEngineDouble engine;
    PcWorldDouble world;
    CGameManager manager;
    PcRefusingInterface ui;
    uint16_t pcLocal = 0;
    // Empty unless a test fakes the time; TearDown looks at it to decide whether the timer has to
    // be started again.
    std::optional<platform::ManualClock> clock;
    std::vector<int32_t> savedVideo;
    int32_t savedMode = 0;
    int32_t savedScroll = 10;
    int32_t savedAlternative = 0;
    KeyBinding savedKeys[kKeyTableSlots];
};

// ---- The object -------------------------------------------------------------

TEST_F(PcInterfaceTest, AttachBuildsEverythingAndDetachReleasesItInOrder)
{
    // The command list in force before the attach, which the detach must put back.
    CCommandList* before = GetConsole().GetCommandList();
    AttachUi();
    EXPECT_STREQ(GetConsole().PrintedLine(1), "Default Player Interface attached");
    EXPECT_EQ(GetConsole().GetCommandList(), &ui.Commands);
    EXPECT_EQ(ui.World, &world);
    EXPECT_EQ(ui.LocalPlayer, pcLocal);
    EXPECT_EQ(ui.GuiBuilt, 1);
    EXPECT_NE(ui.WorkBuffer, nullptr);
    ASSERT_NE(ui.MinimapColours, nullptr);
    // The first and last bytes stand for the whole buffer: a fill that is short at either end
    // shows up here.
    EXPECT_EQ(ui.MinimapColours[0], 0xFF);
    EXPECT_EQ(ui.MinimapColours[kMinimapColourBytes - 1], 0xFF);
    // The handle the engine double gives out, which shows that the texture came from a load
    // through the manager's engine.
    EXPECT_EQ(ui.MapTexture, 77u);
    // The GUI set-up's sprite rows in table order, the panel's four digit
    // sets, then the map texture.
    std::vector<std::string> loaded;
    // Builds the expected list from the interface's own table, so a new sprite row needs no change
    // here. Rows of kind 0 hold nothing to load and are left out.
    for (int32_t i = 0; i < kGuiSpriteCount; ++i)
        if (GetGuiSpriteRows()[i].Kind != 0)
            loaded.push_back(std::string(GetGuiSpriteRows()[i].Name) + "#" +
                             std::to_string(GetGuiSpriteRows()[i].Kind));
    // Four sets of ten digits make forty names, from "Gui\icons\i-0#2" to "Gui\spells\rt-9#2".
    for (const char* set : {"Gui\\icons\\i-", "Gui\\icons\\mana\\s-", "Gui\\icons\\lo-", "Gui\\spells\\rt-"})
        for (int32_t digit = 0; digit < 10; ++digit)
            loaded.push_back(set + std::to_string(digit) + "#2");
    loaded.push_back("map_texture#9");
    // The attack overlays, once, in their order.
    for (int32_t i = 1; i < CDefaultPlayerInterface::kAttackOverlayCount; ++i)
        loaded.push_back(std::string(CDefaultPlayerInterface::kAttackOverlayNames[i]) + "#5");
    for (const char* tablet : {"TabletSparkle#3", "Tablet#5", "Trap_Alarm(Rings)#6"})
        loaded.push_back(tablet);
    // Comparing the whole list fixes the order, kinds and number of loads together, so one extra,
    // repeated or moved load fails the test.
    EXPECT_EQ(engine.resources, loaded);
    // The GUI's seventeen text bitmaps first, then the subtitle's 640 x 60:
    // five tiles across, two down.
    ASSERT_GE(engine.textures.size(), 10u);
    EXPECT_EQ(engine.textures[0], "KingOfTheHill Page0_0");
    // The subtitle's 5 x 2 tiles are the last ten textures. Counting back from the end keeps the
    // check independent of how many textures the GUI made before them.
    const size_t subtitle = engine.textures.size() - 10;
    EXPECT_EQ(engine.textures[subtitle], "FollowPathSubtitleTextBuffer Page0_0");
    // Column 4, row 1 is the last tile because a row is filled from left to right before the next
    // one starts.
    EXPECT_EQ(engine.textures[subtitle + 9], "FollowPathSubtitleTextBuffer Page4_1");
    EXPECT_EQ(engine.sizes[subtitle], "128x32/257");
    EXPECT_EQ(ui.GuiObjectsBuilt, 1);
    // The GUI's gadget banks come first; the interface's three last.
    ASSERT_GE(sound.banks.size(), 3u);
    // Compares just the last three banks, so the gadget banks ahead of them may change without
    // breaking this test.
    EXPECT_EQ(std::vector<std::string>(sound.banks.end() - 3, sound.banks.end()),
              (std::vector<std::string>{"GLOBAL\\|OPTIONS_MUSIC", "GLOBAL\\|OPTIONS_SPEECH",
                                        "GLOBAL\\|OBJECT_FE_PARCHMENT"}));
    EXPECT_EQ(NetworkSession::Instance().GuaranteedHandler.Context, &ui);
    EXPECT_EQ(ui.LastSubtitleId, 0xFFFFu);

    manager.DetachPlayerInterface();
    EXPECT_EQ(GetConsole().GetCommandList(), before);
    EXPECT_EQ(NetworkSession::Instance().GuaranteedHandler.Function, nullptr);
    // The handler's context was the interface itself, so leaving it set would keep a pointer to a
    // detached object in the network session.
    EXPECT_EQ(NetworkSession::Instance().GuaranteedHandler.Context, nullptr);
    EXPECT_EQ(ui.WorkBuffer, nullptr);
    EXPECT_EQ(ui.MinimapColours, nullptr);
    EXPECT_EQ(ui.Subtitle.Valid, 0);
    EXPECT_EQ(ui.GuiBuilt, 0);
    EXPECT_EQ(ui.GuiObjectsBuilt, 0);
    EXPECT_EQ(ui.GuiSprites, nullptr);
    // The parchment, music and speech banks are flushed, one command each.
    const int32_t flush = int32_t(QvSysCommand::Kind::FlushCatagory);
    // The log is not cleared after the attach, so this total covers the attach and the detach
    // together.
    EXPECT_EQ(std::count(sound.commands.begin(), sound.commands.end(), flush), 3);
}

// Makes the attach fail at five different steps on the same object. Since each round starts from
// what the previous undo left, a resource that was not released would disturb the next round as
// well as fail its own checks.
TEST_F(PcInterfaceTest, EachFailingAttachStepUndoesWhatWasDoneAndAnswersZero)
{
    enum Fail { kWork, kMinimap, kMapTexture, kSubtitle, kAlarmMesh };
    for (Fail fail : {kWork, kMinimap, kMapTexture, kSubtitle, kAlarmMesh}) {
        SCOPED_TRACE(int(fail));
        CCommandList* before = GetConsole().GetCommandList();
        // The two buffer cases are told apart by size alone; the other cases refuse neither
        // buffer.
        ui.refuse = fail == kWork ? kWorkBufferBytes : fail == kMinimap ? kMinimapColourBytes : 0;
        // Refuses all resource loads in this round, not just the map texture.
        engine.loadResult = fail == kMapTexture ? 0 : 1;
        // Likewise refuses all textures, so the subtitle bitmap cannot be built.
        engine.textureResult = fail == kSubtitle ? 0 : 1;
        // The alarm mesh comes last in the load order that the attach test expects, so this
        // failure has the most earlier work to undo.
        engine.failingName = fail == kAlarmMesh ? "Trap_Alarm(Rings)" : "";
        // Cleared each round so that the bank check below sees this attach alone.
        sound.banks.clear();
        EXPECT_EQ(manager.AttachPlayerInterface(&ui, pcLocal), 0);
        EXPECT_EQ(manager.PlayerInterface, nullptr);
        EXPECT_EQ(ui.GameManager, nullptr);
        EXPECT_EQ(GetConsole().GetCommandList(), before);
        EXPECT_EQ(NetworkSession::Instance().GuaranteedHandler.Function, nullptr);
        EXPECT_EQ(ui.WorkBuffer, nullptr);
        EXPECT_EQ(ui.MinimapColours, nullptr);
        EXPECT_EQ(ui.Subtitle.Valid, 0);
        EXPECT_EQ(ui.GuiBuilt, 0);
        // The options banks must not have been asked for, since they belong after the steps that
        // can fail. An empty list passes too.
        for (const std::string& bank : sound.banks)
            EXPECT_EQ(bank.find("OPTIONS_MUSIC"), std::string::npos);
        EXPECT_EQ(ui.Attached, 0);
    }
    // The same object attaches afterwards.
    ui.refuse = 0;
    engine.loadResult = 1;
    engine.textureResult = 1;
    engine.failingName.clear();
    AttachUi();
    EXPECT_EQ(ui.Attached, 1);
}

// The seed is set by hand, so the twelve bytes are repeatable. The golden values fix both the
// generator and the order and number of draws; one extra draw would shift the bytes after it.
TEST_F(PcInterfaceTest, StartPlayDrawsTwelveAnimationBytesFromItsOwnSeed)
{
    AttachUi();
    ui.AnimationSeed = 12345;
    ui.StartPlay();
    const uint8_t golden[12] = {10, 40, 16, 10, 169, 8, 4, 113, 118, 3, 23, 221};
    EXPECT_EQ(std::vector<uint8_t>(ui.GuiAnimation, ui.GuiAnimation + 12),
              std::vector<uint8_t>(golden, golden + 12));
    EXPECT_EQ(ui.GuiEnabled, 1);
    // Mask 0x27 covers bits 0, 1, 2 and 5: bit 0 must be set and the other three clear. Bits
    // outside the mask are not checked.
    EXPECT_EQ(ui.Flags & 0x27, 0x01);
    EXPECT_EQ(ui.ChatRedraw, 1);

    // With the software 2D engine, StartPlay must leave the GUI off, although the call above had
    // just turned it on.
    GetSettings().Video.EngineId = kEngineSoftware2D;
    ui.StartPlay();
    EXPECT_EQ(ui.IsGuiEnabled(), 0);
}

TEST_F(PcInterfaceTest, GuiSwitchesFlagsAndTheConsoleCommand)
{
    AttachUi();
    ui.EnableGui();
    EXPECT_EQ(ui.IsGuiEnabled(), 1);
    // The command is a toggle and answers the new state: 0 after switching off here, 1 after
    // switching on below.
    EXPECT_EQ(ui.Commands.Execute("GUI", nullptr), 0);
    EXPECT_STREQ(GetConsole().PrintedLine(1), "Disabled Gui");
    EXPECT_EQ(ui.Commands.Execute("GUI", nullptr), 1);
    EXPECT_STREQ(GetConsole().PrintedLine(1), "Enabled Gui");

    ui.Flags = 0x3C;
    // Answers the flags from before the call. The argument counts as true or false and is not
    // OR-ed in: 3 turns 0x3C into 0x3D, where an OR would give 0x3F.
    EXPECT_EQ(ui.SetFlagBit0(3), 0x3C);
    EXPECT_EQ(ui.Flags, 0x3D);
    EXPECT_EQ(ui.SetFlagBit0(0), 0x3D);
    EXPECT_EQ(ui.Flags, 0x3C);

    // A second CreateGui while built builds nothing twice.
    ui.ToolState = 4;
    // The GUI is not built again, but the tool state still goes back from 4 to 0.
    EXPECT_EQ(ui.CreateGui(), 1);
    EXPECT_EQ(ui.GuiBuilt, 1);
    EXPECT_EQ(ui.ToolState, 0);
    EXPECT_EQ(ui.DestroyGui(), 1);
    EXPECT_EQ(ui.GuiBuilt, 0);
    EXPECT_EQ(ui.RebuildGui(), 1);
    EXPECT_EQ(ui.GuiBuilt, 1);
}

TEST_F(PcInterfaceTest, ShowMessageTextKeepsThreeLinesOfAtMost127Characters)
{
    AttachUi();
    const std::u16string longText(300, u'x');
    ui.ShowMessageText(0x8080, u"first");
    ui.ShowMessageText(0x8181, u"second");
    // This runs on the real clock, so the time is read before and after the call and the expiry is
    // checked against that range instead of one value.
    const uint32_t before = GetTimerMilliseconds();
    ui.ShowMessageText(0x8282, longText.c_str());
    const uint32_t after = GetTimerMilliseconds();
    EXPECT_EQ(std::u16string(ui.ChatLines[0].Text), u"first");
    EXPECT_EQ(std::u16string(ui.ChatLines[1].Text), u"second");
    // 300 characters are cut to 127, which leaves room for the terminating zero.
    EXPECT_EQ(std::u16string(ui.ChatLines[2].Text), std::u16string(127, u'x'));
    EXPECT_EQ(ui.ChatLines[2].Colour, 0x8282);
    // The real clock runs on: the line lives from the moment it was shown.
    EXPECT_GE(ui.ChatLines[2].Expiry, before + kChatLineLifeMs);
    EXPECT_LE(ui.ChatLines[2].Expiry, after + kChatLineLifeMs);
    ui.ShowMessageText(1, u"fourth");
    EXPECT_EQ(std::u16string(ui.ChatLines[0].Text), u"second");
}

TEST_F(PcInterfaceTest, CanPlayerActFollowsOptionsCameraToolAndPick)
{
    AttachUi();
    // The starting point where acting is allowed. The steps below break one condition at a time
    // and restore it before the next, so each 0 has a single cause.
    ui.ToolState = 1;
    EXPECT_EQ(ui.CanPlayerAct(), 1);
    ui.OptionsOpen = 1;
    EXPECT_EQ(ui.CanPlayerAct(), 0);
    ui.OptionsOpen = 0;
    engine.camera.Mode = 2;
    EXPECT_EQ(ui.CanPlayerAct(), 0);
    engine.camera.Mode = 3;
    // Tool state 5 depends on what the pointer picked: refused at first, then allowed once the
    // pick is a map tile with a tag.
    ui.ToolState = 5;
    EXPECT_EQ(ui.CanPlayerAct(), 0);
    ui.Pick.HitKind = kPickMapTile;
    ui.Pick.Tag = 1;
    EXPECT_EQ(ui.CanPlayerAct(), 1);
}

// ---- Input ------------------------------------------------------------------

TEST_F(PcInterfaceTest, ProcessInputWithZeroDoesNothing)
{
    AttachUi();
    Press(59);
    EXPECT_EQ(ui.ProcessInput(0), 1);
    EXPECT_EQ(manager.CommandRing.Count(), 0);
    // The key press is still queued: a zero argument returns 1 without consuming input, so the
    // events wait for the next real frame.
    EXPECT_GT(GetPendingInputCount(), 0u);
}

// Each case presses and releases one key and compares the whole ring, so a command repeated on the
// release would fail as well as a wrong one.
TEST_F(PcInterfaceTest, ViewKeysIssueTheirCommandsWithExactModifiers)
{
    AttachUi();
    struct Case {
        uint8_t key;
        std::vector<uint8_t> modifiers;
        int32_t gameMode;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {59, {}, 1, {"15:3,0,0"}},              // F1
        {64, {}, 1, {"15:15,0,0"}},             // F6
        {59, {42}, 1, {}},                      // Shift+F1 is not F1
        {13, {}, 1, {"87:512,0,0"}},            // =
        {12, {}, 1, {"87:-512,0,0"}},           // -
        {52, {42}, 1, {"104:1024,0,0"}},        // Shift+.
        {51, {42}, 1, {"104:-1024,0,0"}},       // Shift+,
        {50, {}, 1, {"15:7,0,0"}},              // M
        {38, {29}, 1, {"101:0,0,0"}},           // Ctrl+L
        {31, {29}, 1, {"100:0,0,0"}},           // Ctrl+S
        {31, {29}, 3, {}},                      // Ctrl+S in multiplayer
        {19, {29}, 1, {"102:0,0,0"}},           // Ctrl+R
        {19, {29}, 3, {}},                      // Ctrl+R in multiplayer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.key));
        GetSettings().Game.GameMode = c.gameMode;
        // Drops whatever the previous case left, so that the comparison covers this key alone.
        Ring();
        Press(c.key, c.modifiers);
        Drain();
        EXPECT_EQ(Issued(), c.expected);
    }
}

TEST_F(PcInterfaceTest, GuiKeyTogglesTheGuiAndTheViewport)
{
    AttachUi();
    ASSERT_EQ(ui.GuiEnabled, 1);
    // The GUI set-up placed the panel's view first.
    engine.viewports.clear();
    Press(34);  // G
    Drain();
    EXPECT_EQ(ui.GuiEnabled, 0);
    ASSERT_EQ(engine.viewports.size(), 1u);
    // With the GUI off, the view reaches the full 640 x 480 screen.
    EXPECT_EQ(engine.viewports[0].right, 640);
    EXPECT_EQ(engine.viewports[0].bottom, 480);
    Press(34);
    Drain();
    EXPECT_EQ(ui.GuiEnabled, 1);
    ASSERT_EQ(engine.viewports.size(), 2u);
    // 104 * 480 / 1920 is 26, so with the GUI on the view starts 26 pixels down.
    EXPECT_EQ(engine.viewports[1].top, 104 * 480 / 1920);
}

// Holds the pointer at the left edge and reads the speed from the type 3 command of each frame,
// then moves it away and watches the speed run down.
TEST_F(PcInterfaceTest, EdgeScrollingGrowsAndDecaysFrameByFrame)
{
    AttachUi();
    MoveTo(0, 240);
    Ring();
    std::vector<int32_t> moves;
    for (int32_t frame = 0; frame < 6; ++frame) {
        ui.ProcessInput(1);
        const std::vector<PlayerCommand> ring = Ring();
        // While the pointer is at the edge, a frame issues two commands in this order: type 126
        // with the direction, then type 3 with the distance to move.
        ASSERT_EQ(ring.size(), 2u);
        EXPECT_EQ(ring[0].Type, 126);
        EXPECT_EQ(ring[0].Param1, -1);
        EXPECT_EQ(ring[0].Param2, 0);
        EXPECT_EQ(ring[0].Param3, 0);
        EXPECT_EQ(ring[0].Player, pcLocal);
        EXPECT_EQ(ring[1].Type, 3);
        moves.push_back(ring[1].Param1);
    }
    // The speed starts at 128, grows by 64 a frame and stops at 384, which is why the last two
    // frames are equal.
    EXPECT_EQ(moves, (std::vector<int32_t>{-128, -192, -256, -320, -384, -384}));
    MoveTo(320, 240);
    moves.clear();
    for (int32_t frame = 0; frame < 7; ++frame) {
        ui.ProcessInput(1);
        for (const PlayerCommand& c : Ring()) {
            EXPECT_EQ(c.Type, 3);
            moves.push_back(c.Param1);
        }
    }
    // Away from the edge the type 126 command stops and the speed falls by 64 a frame. From 384
    // that gives five moves, 320 down to 64; the last two of the seven frames issue nothing.
    EXPECT_EQ(moves, (std::vector<int32_t>{-320, -256, -192, -128, -64}));
}

TEST_F(PcInterfaceTest, HeldKeysScrollZoomAndTurnTheCameraByStepsAndTime)
{
    // The manual clock has to exist before InitTimer, and both come before the attach, so that the
    // interface's first time readings are already the test's.
    clock.emplace(uint64_t(1000) * 1000);
    InitTimer();
    AttachUi();
    struct Case {
        std::vector<uint8_t> held;
        int32_t alternative;
        std::vector<std::string> expected;
    };
    // Two kinds of result are mixed here. Values of 40 follow the 40 ms that pass before the
    // measured frame, while 64, 8, 128 and 1024 are fixed steps that do not depend on the time.
    const Case cases[] = {
        {{203}, 0, {"126:-1,0,0", "3:-128,0,0"}},       // Left scrolls
        {{42, 203}, 0, {"126:-1,0,1", "3:-128,0,0"}},   // fast with Shift
        {{208}, 0, {"126:0,1,0", "3:0,128,0"}},         // Down
        {{205}, 1, {"9:64,0,0"}},                       // alternative: Right turns
        {{29, 203}, 0, {"9:-40,0,0"}},                  // Ctrl+Left turns by the 40 ms passed
        {{29, 203}, 1, {"126:-1,0,0"}},                 // alternative: Ctrl+Left scrolls
        {{29, 200}, 0, {"7:-1024,0,0"}},                // Ctrl+Up zooms in
        {{199}, 0, {"7:-1024,0,0"}},                    // Home
        {{207}, 0, {"7:1024,0,0"}},                     // End
        {{211}, 0, {"9:-40,0,0"}},                      // Delete turns left by time
        {{209}, 0, {"9:40,0,0"}},                       // Page Down
        {{29, 199}, 0, {"9:0,0,-8"}},                   // Ctrl+Home tilts
        {{29, 210}, 0, {"9:0,-8,0"}},                   // Ctrl+Insert rolls
        {{29, 201}, 0, {"9:-64,0,0"}},                  // Ctrl+Page Up turns
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held.back());
        GetSettings().Player.AlternativeScroll = c.alternative;
        std::vector<std::pair<uint8_t, bool>> down;
        for (uint8_t key : c.held)
            down.push_back({key, true});
        Keys(down);
        Drain();
        // A first frame with the keys held brings the interface's time up to date. The scroll
        // speed is then cleared and the ring emptied, so the measured frame starts from rest and
        // gives 128, not 192.
        ui.ProcessInput(1);
        ui.ScrollX = 0;
        ui.ScrollY = 0;
        Ring();
        clock->AdvanceMilliseconds(40);
        ui.ProcessInput(1);
        EXPECT_EQ(Issued(), c.expected);
        std::vector<std::pair<uint8_t, bool>> up;
        for (uint8_t key : c.held)
            up.push_back({key, false});
        Keys(up);
        Drain();
        // The speed outlives the key release and would decay into the next case, so it is cleared
        // by hand.
        ui.ScrollX = 0;
        ui.ScrollY = 0;
        Ring();
    }
}

TEST_F(PcInterfaceTest, MouseLookArmsOnTheFirstFrameAndThenTurnsByTheMovement)
{
    AttachUi();
    // Opening the panel at set-up brought the pointer to its button.
    MoveTo(320, 240);
    Keys({{45, true}});  // X
    Drain();
    // The first frame with the key held takes the pointer's position as its reference; what it
    // issued is thrown away.
    ui.ProcessInput(1);
    Ring();
    MoveTo(330, 236);
    ui.ProcessInput(1);
    // The pointer moved by +10, -4. At 8 units a pixel with the sign turned, that gives -80 for
    // the turn and +32 for the tilt, sent as two separate commands.
    EXPECT_EQ(Issued(), (std::vector<std::string>{"9:-80,0,0", "9:0,0,32"}));
    Keys({{45, false}, {44, true}});  // Z
    Drain();
    ui.ProcessInput(1);
    Ring();
    // Four pixels down with the other key held gives -4 * 8 = -32, now as one zoom command.
    MoveTo(330, 240);
    ui.ProcessInput(1);
    EXPECT_EQ(Issued(), std::vector<std::string>{"7:-32,0,0"});
}

TEST_F(PcInterfaceTest, ButtonsAreIgnoredWhileChattingOrSuspendedAndTheMiddleOneEndsADrag)
{
    AttachUi();
    struct Case {
        int32_t chat, suspended, paused;
        int32_t dragAfter;
    };
    // The first case has nothing in the way, so the middle button clears the drag flag. In the
    // other three, one condition alone must make the press go unnoticed and leave the flag at 1.
    const Case cases[] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (const Case& c : cases) {
        ui.ChatEntryOpen = c.chat;
        ui.InputSuspended = c.suspended;
        manager.Paused = c.paused;
        ui.DragFlag = 1;
        ui.OnMouseButton(kGuiMiddleButton, 1, 100, 100);
        EXPECT_EQ(ui.DragFlag, c.dragAfter) << c.chat << c.suspended << c.paused;
    }
    manager.Paused = 0;
}

TEST_F(PcInterfaceTest, EachFrameTellsTheSoundSystemWhereTheHandIs)
{
    AttachUi();
    // The attach sends sound commands of its own; clearing the log makes the count belong to one
    // frame.
    sound.commands.clear();
    ui.ProcessInput(1);
    EXPECT_EQ(std::count(sound.commands.begin(), sound.commands.end(),
                         int32_t(QvSysCommand::Kind::SetHandPosition)),
              1);
}

TEST_F(PcInterfaceTest, AFullRingRefusesTheScroll)
{
    AttachUi();
    // Fills the ring to its capacity, checking that each of these commands is still accepted.
    for (int32_t i = 0; i < PlayerCommandRing::kCapacity; ++i)
        ASSERT_EQ(manager.QueueCommand(PlayerCommand{}), 1);
    MoveTo(0, 240);
    const uint32_t before = ui.IssuedCommandCount;
    ui.ProcessInput(1);
    EXPECT_EQ(manager.CommandRing.Count(), PlayerCommandRing::kCapacity);
    // The two scroll commands of an edge frame are counted as issued although the ring refused
    // both.
    EXPECT_EQ(ui.IssuedCommandCount, before + 2);
    EXPECT_EQ(ui.IssueCommand(1), 0);
}

// Runs one frame in the given end state, then one key, and compares the commands and the stored
// state. The continueKey column is the value before the key; escResume is the value expected after
// it.
TEST_F(PcInterfaceTest, LevelEndKeysByStatusModeAndContinueKey)
{
    AttachUi();
    constexpr uint32_t kFinished = 1u << 22;
    struct Case {
        const char* name;
        int32_t status, gameMode, continueKey;
        uint8_t key;
        std::vector<std::string> expected;
        int32_t escResume;
    };
    const Case cases[] = {
        {"won first Esc", kPlayerStatusWon, 1, 0, 1, {"75:0,0,0"}, 0},
        {"won later Esc", kPlayerStatusWon, 1, 1, 1, {"134:0,0,0", "75:0,0,0"}, 1},
        {"won custom Esc", kPlayerStatusWon, 2, 0, 1, {"134:0,0,0", "75:0,0,0"}, 1},
        {"won Space", kPlayerStatusWon, 1, 0, 57, {"1:0,0,0"}, 0},
        {"multiplayer lost Esc", kPlayerStatusLost, 3, 0, 1, {"134:0,0,0", "75:0,0,0"}, 1},
        {"lost alone Esc", kPlayerStatusLost, 1, 0, 1, {}, 0},
        {"beaten alone F1", kPlayerStatusBeaten, 1, 0, 59, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.player.Status = c.status;
        world.player.PlayerFlags = kFinished;
        GetSettings().Game.GameMode = c.gameMode;
        ui.ContinueKey = c.continueKey;
        ui.LevelEndFlag20 = 0;
        ui.EscResume = 0;
        // This frame lets the interface react to the end of the level by itself. Its commands are
        // dropped so that the comparison below sees just those of the key.
        ui.ProcessInput(1);
        Ring();
        Press(c.key);
        Drain();
        EXPECT_EQ(Issued(), c.expected);
        EXPECT_EQ(ui.EscResume, c.escResume);
        // The first Esc after a win in mode 1 moves ContinueKey from 0 to 1. The second case
        // starts from that 1 and gets the 134 command and the resume flag.
        if (c.status == kPlayerStatusWon && c.gameMode == 1 && c.continueKey == 0 && c.key == 1) {
            EXPECT_EQ(ui.ContinueKey, 1);
            EXPECT_EQ(ui.LevelEndFlag20, 1);
        }
        // Nothing of the player record is written.
        EXPECT_EQ(world.player.PlayerFlags, kFinished);
    }
}

// One frame without any key is enough: a lost status suspends input, hides the GUI and queues the
// leave command. Bit 0 of Flags stays set even though GuiEnabled is 0.
TEST_F(PcInterfaceTest, TheLevelEndLocksInputAndLeavesALostLevel)
{
    AttachUi();
    world.player.Status = kPlayerStatusLost;
    ui.ProcessInput(1);
    EXPECT_EQ(ui.InputSuspended, 1);
    EXPECT_EQ(ui.LevelEndLock, 1);
    EXPECT_EQ(ui.GuiEnabled, 0);
    EXPECT_EQ(ui.Flags & 1, 1);
    EXPECT_EQ(Issued(), std::vector<std::string>{"1:0,0,0"});
}

TEST_F(PcInterfaceTest, AnEliminatedPlayerWatchesAndARemovedOneIssuesNothing)
{
    AttachUi();
    GetSettings().Game.GameMode = 3;
    world.player.PlayerFlags = 1u << 19;
    // Both presses go through the same drain, so the empty ring shows that neither F1 nor opening
    // the chat issued a command.
    Press(59);  // F1: nothing
    Press(15);  // Tab: chat to everybody
    Drain();
    EXPECT_TRUE(Issued().empty());
    EXPECT_EQ(ui.ChatEntryOpen, 1);
    EXPECT_EQ(ui.ChatRecipients, -1);
    EXPECT_EQ(ui.ChatColour, 0x8080);
    Keys({{1, true}, {1, false}});  // Esc release closes the chat entry
    Drain();
    EXPECT_EQ(ui.ChatEntryOpen, 0);
    // The same key as before, but with the chat entry closed it now leaves the game: the first Esc
    // was used up by the chat.
    Press(1);
    Drain();
    EXPECT_EQ(Issued(), std::vector<std::string>{"1:0,0,0"});
    EXPECT_EQ(ui.FrontEndReturnWindow, 27);

    world.present = false;
    GetSettings().Game.GameMode = 1;
    world.player.PlayerFlags = 0;
    // The corner would scroll both ways for a live player, so an empty ring shows that the pointer
    // is ignored as well as the key.
    MoveTo(0, 0);
    Press(59);
    Drain();
    EXPECT_EQ(ui.ProcessInput(1), 1);
    EXPECT_TRUE(Issued().empty());
    // The events are still taken off the queue, so they cannot act later.
    EXPECT_EQ(GetPendingInputCount(), 0u);
}

TEST_F(PcInterfaceTest, EscDuringACameraPathEndsItWithoutTheOptions)
{
    AttachUi();
    // In this camera mode Esc must not open the options; the same key after the return to mode 3
    // does.
    engine.camera.Mode = 18;
    Press(1);
    Drain();
    EXPECT_EQ(ui.OptionsOpen, 0);
    EXPECT_TRUE(Issued().empty());
    engine.camera.Mode = 3;
    Press(1);
    Drain();
    EXPECT_EQ(ui.OptionsOpen, 1);
}

TEST_F(PcInterfaceTest, IdleHintOnceAfter160Seconds)
{
    clock.emplace(uint64_t(1000) * 1000);
    InitTimer();
    AttachUi();
    ui.ProcessInput(1);  // the pointer's place is taken as activity
    Ring();
    // One millisecond short of 160,000, so the two checks fix the limit exactly: silent at 159,999
    // and the hint at 160,000.
    clock->AdvanceMilliseconds(159999);
    ui.ProcessInput(1);
    EXPECT_TRUE(Issued().empty());
    clock->AdvanceMilliseconds(1);
    ui.ProcessInput(1);
    EXPECT_EQ(Issued(), std::vector<std::string>{"65:3,0,0"});
    // The idle time is still past the limit here, so the silence shows that the hint is not
    // repeated.
    ui.ProcessInput(1);
    EXPECT_TRUE(Issued().empty());
    // Not in multiplayer.
    MoveTo(300, 200);
    ui.ProcessInput(1);
    GetSettings().Game.GameMode = 3;
    clock->AdvanceMilliseconds(170000);
    ui.ProcessInput(1);
    EXPECT_TRUE(Issued().empty());
}

TEST_F(PcInterfaceTest, ChatRecordHoldsRecipientsColourAndBoundedText)
{
    // Four bytes of recipients, two of colour and 128 two-byte characters: 4 + 2 + 256 = 262.
    uint8_t record[262];
    const std::u16string longText(400, u'y');
    CDefaultPlayerInterface::EncodeChatRecord(record, 0x48, 0x8181, longText.c_str());
    EXPECT_EQ(record[0], 0x48);
    EXPECT_EQ(record[4], 0x81);
    EXPECT_EQ(record[5], 0x81);
    EXPECT_EQ(record[6], u'y');
    // Character 126 is the last one kept of the 400. The two bytes after it, at offsets 260 and
    // 261, are the terminating zero.
    EXPECT_EQ(record[6 + 2 * 126], u'y');
    EXPECT_EQ(record[6 + 2 * 127], 0);
    EXPECT_EQ(record[7 + 2 * 127], 0);
}

TEST_F(PcInterfaceTest, ChatLineIsNameColonTextBoundedTo127Characters)
{
    char16_t line[kChatTextCharacters];
    CDefaultPlayerInterface::FormatChatLine(line, u"Keeper", u"hello");
    EXPECT_EQ(std::u16string(line), u"Keeper: hello");
    // A peer's name without its end stops at 32 characters.
    const std::u16string longName(200, u'n');
    const std::u16string longText(200, u't');
    CDefaultPlayerInterface::FormatChatLine(line, longName.c_str(), longText.c_str());
    const std::u16string made(line);
    // 32 characters of name, 2 for the colon and space, and 93 of text make 127; the remaining
    // text is cut.
    EXPECT_EQ(made.size(), 127u);
    EXPECT_EQ(made.substr(0, 34), std::u16string(32, u'n') + u": ");
    EXPECT_EQ(line[kChatTextCharacters - 1], 0);
    // Without a session nothing is sent.
    AttachUi();
    EXPECT_EQ(ui.SendChatMessage(-1, 0x8080, u"hi"), 0);
}

// ---- Text bitmaps -----------------------------------------------------------

TEST_F(PcInterfaceTest, TextBitmapTilesItsAreaIn128By32Textures)
{
    TextBitmap bitmap;
    ASSERT_EQ(CreateTextBitmap(&engine, 300, 40, "ToolTip", bitmap), 1);
    // Sizes are rounded up to whole tiles: 300 / 128 gives 3 columns and 40 / 32 gives 2 rows, so
    // the surface is 384 x 64.
    EXPECT_EQ(bitmap.Columns, 3);
    EXPECT_EQ(bitmap.Rows, 2);
    EXPECT_EQ(bitmap.Surface.width, 384);
    EXPECT_EQ(bitmap.Surface.height, 64);
    // Four bytes a pixel: 384 * 4 * 64 = 98,304.
    EXPECT_EQ(bitmap.BufferSize, 384u * 4u * 64u);
    EXPECT_EQ(engine.textures,
              (std::vector<std::string>{"ToolTip Page0_0", "ToolTip Page1_0", "ToolTip Page2_0", "ToolTip Page0_1",
                                        "ToolTip Page1_1", "ToolTip Page2_1"}));
    ClearTextBitmap(bitmap, 1);
    // Byte 3 of the first pixel is 0x80 while byte 0 is 0: the clear with argument 1 does not set
    // all four bytes alike.
    EXPECT_EQ(bitmap.Surface.data[3], 0x80);
    EXPECT_EQ(bitmap.Surface.data[0], 0);
    UploadTextBitmap(&engine, bitmap);
    // The double numbers textures from 1, so this list shows that the tiles are uploaded once each
    // and in creation order.
    EXPECT_EQ(engine.uploads, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));

    // A bitmap whose texture could not be made renders and uploads nothing.
    engine.textureResult = 0;
    engine.uploads.clear();
    TextBitmap refused;
    EXPECT_EQ(CreateTextBitmap(&engine, 300, 40, "Options", refused), 0);
    EXPECT_EQ(refused.Valid, 0);
    // A failed creation must not leave a surface behind. The two calls below then run on a bitmap
    // with null data and have to return without touching it.
    EXPECT_EQ(refused.Surface.data, nullptr);
    ClearTextBitmap(refused, 0);
    UploadTextBitmap(&engine, refused);
    EXPECT_TRUE(engine.uploads.empty());
}

}  // namespace
