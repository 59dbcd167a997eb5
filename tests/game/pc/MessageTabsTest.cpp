// The message tabs: eight at most, sliding in with their three samples,
// sprite states by turn, read flag and hover, presses on messages that are
// gone, the window covered by the options menu, and the dismissal.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/gui/GadgetSounds.h"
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
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "sound/SoundSystem.h"

namespace {

// Runs the message tabs of window 39 and the message window 40 on a real interface built from the
// in-game window table, with a fake world supplying the messages and a fake sound system recording
// samples. The fixture freezes the clock, so a message's age is exactly what a test gives it.
// Tests queue messages, call the update or a press callback, then read back the gadgets, the
// message flags and the interface's fields. Tab slots are counted over the messages still wanting
// a tab, so a slot number can point to a different message once one is dismissed.
class TabsTestWorld : public gametest::TestWorld {
public:
    CPlayer* GetPlayer(uint16_t tag) override { return tag == player.TagId ? &player : nullptr; }
    PlayerMessage* FindFirstMessageOfPlayer(uint16_t) override { return messages.empty() ? nullptr : &messages[0]; }
    PlayerMessage* FindNextMessageOfPlayer(PlayerMessage* message) override
    {
        // The index comes from pointer arithmetic, so the message must lie inside the vector, and
        // nothing may be added to it during a walk.
        const size_t next = size_t(message - messages.data()) + 1;
        return next < messages.size() ? &messages[next] : nullptr;
    }
    CPlayer player;
    std::vector<PlayerMessage> messages;
};

class TabsTestSound : public gametest::RecordingSound {
public:
    // Keeps the order of samples and answers a zero handle with 50, so the caller gets a non-zero
    // handle either way.
    SoundHandle PlaySound(SoundHandle handle, SoundBankHandle, int32_t sample) override
    {
        samples.push_back(sample);
        return handle ? handle : 50;
    }
    std::vector<int32_t> samples;
};

class MessageTabsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CVideoSettings& video = GetSettings().Video;
        // These settings are global; TearDown puts them back by the same five indices.
        saved[0] = video.ScreenWidth;
        saved[1] = video.ScreenHeight;
        saved[2] = video.ScreenDepth;
        saved[3] = video.ScreenWindowed;
        saved[4] = video.EngineId;
        video.ScreenWidth = 640;
        video.ScreenHeight = 480;
        video.ScreenDepth = 32;
        video.ScreenWindowed = 0;
        video.EngineId = 3;
        ASSERT_EQ(GetDisplay().Open(), 1);
        platform::SetClockOverride([] { return uint64_t(5000000000); });
        // Read after the override, so that ages subtracted from it match the clock the interface
        // sees.
        now = GetTimerMilliseconds();
        manager.World = &world;
        face = std::make_unique<CDefaultPlayerInterface>();
        face->GameManager = &manager;
        face->World = &world;
        face->LocalPlayer = world.player.TagId;
        ASSERT_EQ(face->Gui.CreateFromTable(GetInGameWindowTable(), face.get()), 1);
    }
    void TearDown() override
    {
        // The gadgets go while the interface they were created for still exists.
        face->Gui.DeleteGadgets();
        face.reset();
        platform::SetClockOverride(nullptr);
        GetDisplay().Close();
        ResetInputSystem();
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = saved[0];
        video.ScreenHeight = saved[1];
        video.ScreenDepth = saved[2];
        video.ScreenWindowed = saved[3];
        video.EngineId = saved[4];
    }
    // The reference points into the vector and may dangle after the next call, so use it at once
    // or fetch the message again by index.
    PlayerMessage& AddTabMessage(int32_t kind, uint32_t ageMs, int32_t uniqueId)
    {
        PlayerMessage message;
        message.NeedsTab = 1;
        message.MessageGuiGraphicId = kind;
        message.CreatedAtMs = now - ageMs;
        message.UniqueId = uniqueId;
        world.messages.push_back(message);
        return world.messages.back();
    }
    CButton* Tab(int32_t slot)
    {
        // The window's first two gadgets are not tabs: slot 0 is the third in the chain. Nothing
        // checks for the chain's end.
        CButton* gadget = face->Gui.FindWindow(39)->FirstGadget;
        for (int32_t i = 0; i < 2 + slot; ++i)
            gadget = gadget->Next;
        return gadget;
    }
    int32_t EnabledTabs()
    {
        int32_t count = 0;
        // Looks at 16 slots, twice the limit, so that a ninth enabled tab would be counted too.
        for (int32_t slot = 0; slot < 16; ++slot)
            count += Tab(slot)->Enabled ? 1 : 0;
        return count;
    }

    TabsTestWorld world;
    CGameManager manager;
    std::unique_ptr<CDefaultPlayerInterface> face;
    uint32_t now = 0;
    int32_t saved[5] = {};
};

TEST_F(MessageTabsTest, NineMessagesGiveEightTabs)
{
    for (int32_t i = 0; i < 9; ++i)
        AddTabMessage(1, 5000, i + 1);
    face->UpdateMessageTabs();
    EXPECT_EQ(EnabledTabs(), 8);
    // A dismissed one and one that wants no tab leave their places to the
    // next; still only the first eight of the queue count.
    world.messages[0].InterfaceFlags |= 1u << 2;
    world.messages[1].NeedsTab = 0;
    face->UpdateMessageTabs();
    // Messages 2 to 7 remain of the first eight. The ninth does not move up, otherwise this would
    // be 7.
    EXPECT_EQ(EnabledTabs(), 6);
    EXPECT_EQ(face->FindTabMessage(0), &world.messages[2]);
    EXPECT_EQ(face->FindTabMessage(6), nullptr);

    GetSettings().Player.MessageTabsEnabled = 0;
    face->UpdateMessageTabs();
    EXPECT_EQ(EnabledTabs(), 0);
    // Not among the settings TearDown restores, so it is put back here for later tests.
    GetSettings().Player.MessageTabsEnabled = 1;
}

TEST_F(MessageTabsTest, TabsSlideInWithTheirSamples)
{
    TabsTestSound sound;
    CSoundSystemInterface* previous = GetSoundSystem();
    SetSoundSystem(&sound);
    GetGadgetSoundTable()[1].BankHandle = 9;
    AddTabMessage(2, 600, 1);
    PlayerMessage& message = world.messages[0];
    face->UpdateMessageTabs();
    // Single player: home is (1 + slot) x 88; a tab a hundredths of a
    // second old sits at home + 1020 - 16 a.
    EXPECT_EQ(Tab(0)->X, 88 - 16 * 60 + 1020);
    message.CreatedAtMs = now - 630;
    face->UpdateMessageTabs();
    EXPECT_EQ(Tab(0)->X, 88 + 12);                      // 12 units from home
    // 64 hundredths would give 88 - 1024 + 1020 = 84, past home, so the position has to stop at
    // 88.
    message.CreatedAtMs = now - 640;
    face->UpdateMessageTabs();
    EXPECT_EQ(Tab(0)->X, 88);
    // One more update with the tab at home, to catch a sample being played twice.
    face->UpdateMessageTabs();
    EXPECT_EQ(sound.samples, (std::vector<int32_t>{800, 801, 802}));

    // In a multiplayer game the row starts one tab further right.
    const int32_t mode = GetSettings().Game.GameMode;
    GetSettings().Game.GameMode = 3;
    face->UpdateMessageTabs();
    // Slot 0 now takes the place slot 1 has in single player: 2 x 88.
    EXPECT_EQ(Tab(0)->X, 176);
    GetSettings().Game.GameMode = mode;
    GetGadgetSoundTable()[1].BankHandle = 0;
    SetSoundSystem(previous);
}

TEST_F(MessageTabsTest, SpriteStatesByTurnReadAndHover)
{
    AddTabMessage(3, 5000, 1);
    AddTabMessage(6, 5000, 2).InterfaceFlags |= 1u << 3;   // read
    AddTabMessage(9, 5000, 3);                             // no such icon kind
    // Taken before the first update, because an unknown kind must leave the sprite state as it
    // was.
    const int32_t before = Tab(2)->Arg1;
    manager.GameTurn = 4;
    face->UpdateMessageTabs();
    EXPECT_EQ(Tab(0)->Arg1, 136);
    EXPECT_EQ(Tab(1)->Arg1, 271);
    EXPECT_EQ(Tab(2)->Arg1, before);
    manager.GameTurn = 5;
    face->UpdateMessageTabs();
    // The unread tab changes state between turns 4 and 5, while the read one stays at 271.
    EXPECT_EQ(Tab(0)->Arg1, 138);
    EXPECT_EQ(Tab(1)->Arg1, 271);
    face->Gui.HoveredGadget = Tab(1);
    face->UpdateMessageTabs();
    EXPECT_EQ(Tab(1)->Arg1, 272);
    EXPECT_EQ(face->HoveredItemKind, 5);
    // The update also records which tab is hovered, by slot.
    EXPECT_EQ(face->HoveredItemIndex, 1);
    face->Gui.HoveredGadget = nullptr;
    world.messages[0].MessageGuiGraphicId = 0;   // counts as kind 1
    face->UpdateMessageTabs();
    // Still turn 5, so this is the state of an unread kind 1 on that turn.
    EXPECT_EQ(Tab(0)->Arg1, 129);
}

TEST_F(MessageTabsTest, PressOpensTheWindowAndRightPressDismisses)
{
    AddTabMessage(1, 5000, 41);
    AddTabMessage(1, 5000, 42);
    CWindow* window = face->Gui.FindWindow(40);
    // Covered by the options menu: nothing.
    face->OptionsOpen = 1;
    // The first argument is the tab's slot; slot 1 is the message with id 42.
    OnMessageTabPress(1, 0, face.get());
    EXPECT_FALSE(window->Visible);
    face->OptionsOpen = 0;
    face->PlayerInfoOpen = 1;
    OnMessageTabPress(1, 0, face.get());
    EXPECT_FALSE(window->Visible);
    face->PlayerInfoOpen = 0;

    // No status box above the panel (the table shows some at first).
    for (int32_t id = 45; id <= 50; ++id)
        face->Gui.FindWindow(id)->Visible = 0;
    OnMessageTabPress(1, 0, face.get());
    EXPECT_TRUE(window->Visible);
    EXPECT_EQ(face->CurrentMessage.UniqueId, 42);
    // Opening a message marks it read, with the same bit the sprite states depend on.
    EXPECT_NE(world.messages[1].InterfaceFlags & (1u << 3), 0);
    EXPECT_EQ(face->MessageTextScroll, -1);
    // The window's bottom edge stands 40 units above the panel.
    EXPECT_EQ(window->Y + window->Height + 40, face->PanelTop);
    EXPECT_EQ(window->HitHeight, window->Height);
    EXPECT_GE(window->Height, 172);
    EXPECT_LE(window->Height, 440);

    // With a status box above the panel the window stands 128 units higher.
    face->StatusBoxesShown = 1;
    // Pressing the tab of the open message does not close the window but places it afresh.
    OnMessageTabPress(1, 0, face.get());
    EXPECT_EQ(window->Y + window->Height + 128 + 40, face->PanelTop);
    face->StatusBoxesShown = 0;
    OnMessageTabPress(1, 0, face.get());
    EXPECT_EQ(window->Y + window->Height + 40, face->PanelTop);

    // A tab whose message has gone does nothing.
    OnMessageTabPress(5, 0, face.get());
    OnMessageTabRightPress(5, 0, face.get());
    EXPECT_TRUE(window->Visible);

    // Dismissing another message keeps the window; dismissing its own
    // closes it.
    OnMessageTabRightPress(0, 0, face.get());
    EXPECT_TRUE(window->Visible);
    EXPECT_NE(world.messages[0].InterfaceFlags & (1u << 2), 0);
    EXPECT_EQ(face->HoveredItemKind, 6);
    // With 41 dismissed, 42 has moved down to slot 0, so the same call now hits the message on
    // show.
    OnMessageTabRightPress(0, 0, face.get());
    EXPECT_FALSE(window->Visible);
    // Both messages are still in the world's list; their dismissed bits alone keep them from being
    // found.
    EXPECT_EQ(face->FindTabMessage(0), nullptr);
}

TEST_F(MessageTabsTest, HidingDisablesEveryGadgetButTheFirst)
{
    AddTabMessage(1, 5000, 1);
    face->UpdateMessageTabs();
    ASSERT_EQ(EnabledTabs(), 1);
    face->HideMessageTabs();
    CButton* first = face->Gui.FindWindow(39)->FirstGadget;
    EXPECT_EQ(first->Enabled, 1);
    // Walks the whole chain, so it also covers the second gadget, which the tab count skips.
    for (CButton* gadget = first->Next; gadget; gadget = gadget->Next)
        EXPECT_EQ(gadget->Enabled, 0);
}

TEST_F(MessageTabsTest, MessageWindowButtonsByMode)
{
    CButton close, acknowledge;
    // Mode 0 enables close alone, 1 acknowledge alone, 2 both. The same two buttons serve all
    // three modes, so each update must clear the state as well as set it: close goes on, off, on.
    for (int32_t mode : {0, 1, 2}) {
        face->MessageWindowMode = mode;
        UpdateCloseButton(&close, face.get());
        UpdateAcknowledgeButton(&acknowledge, face.get());
        EXPECT_EQ(close.Enabled, mode != 1 ? 1 : 0) << mode;
        EXPECT_EQ(acknowledge.Enabled, mode != 0 ? 1 : 0) << mode;
    }
}

} // namespace
