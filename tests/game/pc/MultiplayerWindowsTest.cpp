// The windows around the panel: the ally window over the player list (the
// nth other player, the alliance and share commands, rows and selections
// whose player left), the chat entry line, the event dialog's buttons, the
// tutorial event the tool in hand meets, the talisman, the alert and script
// buttons, the status boxes' layout and numbers and the won-level dialog;
// the commands they queue reach the next turn packet.
#include "ControlPanelTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/bridge/Camera.h"
#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"
#include "game/loop/LocalCommunication.h"
#include "game/things/ActionPoint.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Tag.h"

namespace {

// The game mode in which the ally tab is enabled; the single player test uses mode 1.
constexpr int32_t kMpMultiplayer = 3;

// The settings outlive each test, so the old mode has to come back on every way out of the scope,
// a failed ASSERT included.
class MpModeGuard {
public:
    explicit MpModeGuard(int32_t mode) : m_saved(GetSettings().Game.GameMode) { GetSettings().Game.GameMode = mode; }
    ~MpModeGuard() { GetSettings().Game.GameMode = m_saved; }
    MpModeGuard(const MpModeGuard&) = delete;
    MpModeGuard& operator=(const MpModeGuard&) = delete;

private:
    int32_t m_saved;
};

// The panel's world with a message list, a flagged action point and level
// values the status boxes read.
class MpWorld : public cptest::CpWorld {
public:
    // The player's tag is ignored: every message in the vector counts as the player's. The
    // pointers lead into the vector, so adding a message makes earlier ones invalid.
    PlayerMessage* FindFirstMessageOfPlayer(uint16_t) override { return messages.empty() ? nullptr : &messages[0]; }
    PlayerMessage* FindNextMessageOfPlayer(PlayerMessage* message) override
    {
        // The position is worked out from the address, so the message passed in must be an element
        // of the vector and not a copy.
        const size_t next = size_t(message - messages.data()) + 1;
        return next < messages.size() ? &messages[next] : nullptr;
    }
    uint8_t GetLastFlaggedActionPointId() override { return flagged; }
    // With the initial values, id 0 matches but yields the null point, which stands for a level
    // without a flagged point.
    CActionPoint* FindActionPointById(uint8_t id) override { return id == flagged ? point : nullptr; }

    std::vector<PlayerMessage> messages;
    uint8_t flagged = 0;
    CActionPoint* point = nullptr;
};

// Records where, on which layer and with which handle something is queued. The tests then look for
// digits and name tiles by layer and handle.
class MpEngine : public cptest::CpEngine {
public:
    int32_t GetCameraMode() override { return mode; }
    CCamera* GetCamera() override { return &camera; }
    int32_t CreatePrimitive2D(int32_t x, int32_t y, float depth, CRenderInfo* info) override
    {
        // A call without render info or animation is still recorded, with handle 0, so checks that
        // nothing was drawn notice it too.
        primitives.push_back({x, y, int32_t(depth),
                              info && info->Animation ? info->Animation->Handle : 0u});
        return 1;
    }
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        // Handles run from 700 to 739 and repeat, so they differ only within 40 loads in a row.
        // The digit tests recognise a digit by its handle.
        if (handle)
            *handle = 700 + loads++ % 40;
        return 1;
    }
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        // Counted up before it is stored, so the first texture gets index 1.
        if (index)
            *index = ++textures;
        return 1;
    }
    struct Primitive {
        int32_t x, y, layer;
        uint32_t handle;
    };
    uint32_t textures = 0;
    CCamera camera;
    int32_t mode = 0;
    uint32_t loads = 0;
    std::vector<Primitive> primitives;
};

// An interface whose input method has a composition.
class MpComposingInterface : public CDefaultPlayerInterface {
public:
    // Hands out a borrowed pointer, so the string has to live as long as drawing may ask for it.
    // The default is an empty composition, which adds nothing to the chat line.
    const char16_t* InputMethodComposition() override { return composition; }
    const char16_t* composition = u"";
};

// Builds the in-game windows from their table around a test world, with no control panel behind
// them. The tests call the gadgets' callbacks directly and read the results from the interface's
// fields, the windows, the recorded primitives or the command ring.
class MultiplayerWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The desktop mode is fixed before the display is opened, so the result does not depend on
        // the screen of the machine that runs the tests.
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CVideoSettings& video = GetSettings().Video;
        // TearDown reads these values back by index, so the order here and there has to agree.
        saved = {video.ScreenWidth, video.ScreenHeight, video.ScreenDepth, video.ScreenWindowed, video.EngineId};
        video.ScreenWidth = 640;
        video.ScreenHeight = 480;
        video.ScreenDepth = 32;
        video.ScreenWindowed = 0;
        video.EngineId = 3;
        ASSERT_EQ(GetDisplay().Open(), 1);
        savedGlobals = GetGlobalVariables();
        SetGlobalVariables(&globals);
        globals.SetValue(kVariableGameTicksPerSecond, 4);
        savedGood = GoodPlayerId;
        savedNeutral = NeutralPlayerId;
        // The manager, the world and the interface are wired together before the windows are
        // created, because CreateFromTable is already given the interface.
        manager.Engine = &engine;
        manager.World = &world;
        face = std::make_unique<MpComposingInterface>();
        face->GameManager = &manager;
        face->World = &world;
        // The interface knows its player by tag; the Number set below is what the alliance tables
        // and the chat mask go by.
        face->LocalPlayer = world.player.TagId;
        world.player.Number = 1;
        // Starts without a pending event, so a test sees only the one it sets.
        world.PendingEvent.Kind = kNoPendingWorldEvent;
        ASSERT_EQ(face->Gui.CreateFromTable(GetInGameWindowTable(), face.get()), 1);
        face->GuiBuilt = 1;
        Link(&world.player);
    }
    void TearDown() override
    {
        // The list holds tags of players that are freed further down, so it is emptied first. The
        // gadgets go before the interface that owns their manager.
        world.Players.AllocatedList = 0;
        GoodPlayerId = savedGood;
        NeutralPlayerId = savedNeutral;
        face->Gui.DeleteGadgets();
        face.reset();
        others.clear();
        reaper.reset();
        SetGlobalVariables(savedGlobals);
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
    // Appends a player to the player manager's list (list order).
    void Link(CPlayer* player)
    {
        // The walk stops at the first zero, either the head of an empty list or the last player's
        // Next, and the new tag is written there.
        uint16_t* link = &world.Players.AllocatedList;
        while (*link != 0)
            link = &static_cast<CPlayer*>(GetTaggedObject(*link))->PlayerManagerNode.Next;
        player->PlayerManagerNode.Previous = 0;
        player->PlayerManagerNode.Next = 0;
        *link = player->TagId;
    }
    CPlayer& AddPlayer(uint8_t number, const char16_t* name)
    {
        // Owned by the fixture and allocated one by one, so references and the pointers first and
        // second survive later additions.
        others.push_back(std::make_unique<CPlayer>());
        CPlayer& player = *others.back();
        player.Number = number;
        player.SetName(name);
        Link(&player);
        return player;
    }
    // Hero (2) and neutral (7) players around two others, 3 and 4, after
    // the local player 1.
    void FourPlayers()
    {
        // The list order becomes 1, 2, 3, 7, 4. The neutral player stands between the two others
        // on purpose: a count that did not skip it would miss the second one.
        GoodPlayerId = AddPlayer(2, u"Heroes").TagId;
        first = &AddPlayer(3, u"Azure");
        NeutralPlayerId = AddPlayer(7, u"Neutral").TagId;
        second = &AddPlayer(4, u"Crimson");
    }
    // A creature type of the reaper's kind (type flag 0x4000) and one of
    // its creatures, in no list until a test links it.
    void AddCreatureTypeForReaper()
    {
        // The type record belongs to the world, and the creature only points to it.
        CreatureTypeData& type = world.AddCreatureType(9, 1);
        type.TypeFlags = 0x4000;
        reaper = std::make_unique<CCreature>();
        reaper->Type = kThingCreature;
        reaper->TypeId = 9;
        reaper->TypeData = &type;
        reaper->PlayerId = world.player.TagId;
    }
    CWindow* Window(int32_t id) { return face->Gui.FindWindow(id); }
    // Counts from 0 along the window's gadget list and returns null past its end. The window
    // itself must exist.
    CButton* Gadget(int32_t window, int32_t n)
    {
        CButton* gadget = Window(window)->FirstGadget;
        for (int32_t i = 0; i < n && gadget; ++i)
            gadget = gadget->Next;
        return gadget;
    }
    // Empties the ring as it reads, so each call returns just the commands queued since the last
    // one, in order, in the same text form that Command makes.
    std::vector<std::string> Issued()
    {
        std::vector<std::string> out;
        PlayerCommand c;
        while (manager.CommandRing.Pop(&c))
            out.push_back(std::to_string(c.Type) + ":" + std::to_string(c.Param1) + "," + std::to_string(c.Param2) +
                          "," + std::to_string(c.Param3));
        return out;
    }
    static std::string Command(int32_t type, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0)
    {
        return std::to_string(type) + ":" + std::to_string(p1) + "," + std::to_string(p2) + "," + std::to_string(p3);
    }
    // Sets the slider's percentage directly, in a range of 1 to 100. A failed ASSERT leaves only
    // this helper, not the test that called it.
    void SetSlider(int32_t n, int32_t value)
    {
        auto* slider = dynamic_cast<CVerticalSlider*>(Gadget(42, n));
        ASSERT_NE(slider, nullptr);
        slider->SetRange(1, 100, value);
    }
    // Calls a button's callback as a click would, with the gadget active and its own two
    // parameters passed on. Without a gadget both parameters are 0.
    void Press(void (*callback)(int32_t, int32_t, void*), CButton* gadget)
    {
        face->Gui.ActiveGadget = gadget;
        callback(gadget ? gadget->Param1 : 0, gadget ? gadget->Param2 : 0, face.get());
    }

    // Width, height, depth, windowed flag and engine id of the video settings, in that order.
    std::vector<int32_t> saved;
    GlobalVariables globals;
    GlobalVariables* savedGlobals = nullptr;
    uint16_t savedGood = 0;
    uint16_t savedNeutral = 0;
    MpWorld world;
    MpEngine engine;
    CGameManager manager;
    std::unique_ptr<MpComposingInterface> face;
    std::vector<std::unique_ptr<CPlayer>> others;
    // Point into others and are set by FourPlayers; they stay null in tests that don't call it.
    CPlayer* first = nullptr;
    CPlayer* second = nullptr;
    std::unique_ptr<CCreature> reaper;
};

// ---- Message bar and ally window ---------------------------------------------------------

TEST_F(MultiplayerWindowsTest, SinglePlayerKeepsTheAllyTabOffAndTheToggleOnlyClosesTheInformationWindow)
{
    MpModeGuard mode(1);
    CButton* tab = Gadget(39, 1);
    OnAllyTabFrame(tab, face.get());
    EXPECT_EQ(tab->Enabled, 0);
    // The information window is opened first, so the toggle has something to close; in this mode
    // it must open nothing in its place.
    face->PlayerInfoButtonPress();
    ASSERT_EQ(face->PlayerInfoOpen, 1);
    ToggleAllyWindow(0, 0, face.get());
    EXPECT_EQ(face->PlayerInfoOpen, 0);
    EXPECT_EQ(Window(42)->Visible, 0);
    EXPECT_EQ(face->AllyWindowOpen, 0);
}

TEST_F(MultiplayerWindowsTest, MultiplayerToggleOpensOverTheInformationWindowAndWaitsForTheMenu)
{
    MpModeGuard mode(kMpMultiplayer);
    OnAllyTabFrame(Gadget(39, 1), face.get());
    EXPECT_EQ(Gadget(39, 1)->Enabled, 1);
    // The information window closes and the ally window opens.
    face->PlayerInfoButtonPress();
    // The tab's press goes the same way as the toggle: one window closes and the other opens in a
    // single step.
    OnAllyTabPress(0, 0, face.get());
    EXPECT_EQ(face->PlayerInfoOpen, 0);
    EXPECT_EQ(Window(42)->Visible, 1);
    EXPECT_EQ(face->AllyWindowOpen, 1);
    ToggleAllyWindow(0, 0, face.get());
    EXPECT_EQ(Window(42)->Visible, 0);
    EXPECT_EQ(face->AllyWindowOpen, 0);
    // The event window hides while the ally window covers it and comes back.
    Window(40)->Visible = 1;
    ToggleAllyWindow(0, 0, face.get());
    EXPECT_EQ(Window(40)->Visible, 0);
    ToggleAllyWindow(0, 0, face.get());
    EXPECT_EQ(Window(40)->Visible, 1);
    // The information window hides it too, also when it closes the ally
    // window on its way.
    ToggleAllyWindow(0, 0, face.get());
    // Pressed while the ally window is open, this swaps the two windows. The event window must
    // stay hidden through the swap and return only when the information window closes as well.
    face->PlayerInfoButtonPress();
    EXPECT_EQ(Window(42)->Visible, 0);
    EXPECT_EQ(Window(40)->Visible, 0);
    face->PlayerInfoButtonPress();
    EXPECT_EQ(Window(40)->Visible, 1);
    Window(40)->Visible = 0;
    // With the options menu or the objective page open it does not open.
    face->OptionsOpen = 1;
    ToggleAllyWindow(0, 0, face.get());
    EXPECT_EQ(Window(42)->Visible, 0);
    face->OptionsOpen = 0;
    // OptionsOpen is back at 0, so here window 33 alone has to keep the ally window shut.
    Window(33)->Visible = 1;
    ToggleAllyWindow(0, 0, face.get());
    EXPECT_EQ(Window(42)->Visible, 0);
}

TEST_F(MultiplayerWindowsTest, TheNthOtherPlayerSkipsHeroNeutralAndLocalPlayersAndRowsFollowIt)
{
    FourPlayers();
    EXPECT_EQ(face->NthOtherPlayer(1), first);
    EXPECT_EQ(face->NthOtherPlayer(2), second);
    // The count starts at 1 and ends at the number of other players, here 2; zero, negative and
    // larger values give null.
    for (int32_t n : {0, 3, 4, 5, -1})
        EXPECT_EQ(face->NthOtherPlayer(n), nullptr) << n;
    // Rows 1 and 2 enable their select, state and chat gadgets; the gem
    // keeps its own state; rows 3 and 4 are off.
    for (int32_t row = 0; row < 4; ++row) {
        // Each row takes four gadgets from index 6 on, so the select gadgets stand at 6, 10, 14
        // and 18. One call on a row's select gadget also sets the two that follow it.
        CButton* select = Gadget(42, 6 + 4 * row);
        OnAllyRowFrame(select, face.get());
        const int32_t expected = row < 2 ? 1 : 0;
        EXPECT_EQ(select->Enabled, expected) << row;
        EXPECT_EQ(select->Next->Enabled, expected) << row;
        EXPECT_EQ(select->Next->Next->Enabled, expected) << row;
    }
    OnAllyRowSelect(2, 0, face.get());
    EXPECT_EQ(face->SelectedAllyPlayer, second->TagId);
    // Selecting a row without a player clears the earlier selection instead of keeping it.
    OnAllyRowSelect(3, 0, face.get());
    EXPECT_EQ(face->SelectedAllyPlayer, 0);
}

TEST_F(MultiplayerWindowsTest, TheAllianceButtonBreaksAcceptsWithdrawsOrOffers)
{
    FourPlayers();
    struct Case {
        const char* what;
        uint8_t allied, theyOffered, weOffered;
        uint32_t flags;
        std::vector<std::string> expected;
    };
    const int32_t tag = first->TagId;
    // Command 122 breaks an alliance, 123 accepts an offer, and 118 makes an offer with 1 or
    // withdraws it with 0. Each case sets one condition, and the last shows that flag bit 22 stops
    // the button altogether.
    const Case cases[] = {
        {"allied", 1, 0, 0, 0, {Command(122, tag)}},
        {"they offered", 0, 1, 0, 0, {Command(123, tag)}},
        {"we offered", 0, 0, 1, 0, {Command(118, tag, 0)}},
        {"nothing yet", 0, 0, 0, 0, {Command(118, tag, 1)}},
        {"our play finished", 0, 0, 0, 1u << 22, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Our tables are indexed by the other player's Number and theirs by ours. All four values
        // are written for each case, so nothing carries over from the one before.
        world.player.Ally[first->Number] = c.allied;
        first->OfferedAllyTo[world.player.Number] = c.theyOffered;
        world.player.OfferedAllyTo[first->Number] = c.weOffered;
        world.player.PlayerFlags = c.flags;
        OnAllyButtonPress(1, 0, face.get());
        EXPECT_EQ(Issued(), c.expected);
    }
    // A row whose player is gone does nothing.
    world.player.PlayerFlags = 0;
    // Only rows 1 and 2 have players here, so neither button may queue a command or ask for a
    // chat.
    OnAllyButtonPress(3, 0, face.get());
    OnAllyChatPress(4, 0, face.get());
    EXPECT_TRUE(Issued().empty());
    EXPECT_EQ(face->ChatOpenDeferred, 0);
}

TEST_F(MultiplayerWindowsTest, SharesAreSixtyFourBitProductsOfTheSliderAndGoToTheSelectedPlayer)
{
    FourPlayers();
    OnAllyRowSelect(1, 0, face.get());
    const int32_t tag = first->TagId;
    struct Case {
        const char* what;
        int32_t money, mana, goldPercent, manaPercent;
        std::vector<std::string> expected;
    };
    // The share is balance times percent divided by 100, cut towards zero: 1501 at 50 gives 750.
    // 2000000000 times 99 does not fit 32 bits, though the result 1980000000 does. Negative gold
    // sends 0, while negative mana is sent, -101 at 50 as -50.
    const Case cases[] = {
        {"all of 1500 gold", 1500, 0, 100, 1, {Command(119, tag, 1500), Command(120, tag, 0)}},
        {"half of 1501 gold", 1501, 0, 50, 1, {Command(119, tag, 750), Command(120, tag, 0)}},
        {"a large balance", 2000000000, 30000000, 99, 99,
         {Command(119, tag, 1980000000), Command(120, tag, 29700000)}},
        {"debts give nothing", -500, -101, 50, 50, {Command(119, tag, 0), Command(120, tag, -50)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.player.Money = c.money;
        world.player.CurrentMana = c.mana;
        SetSlider(27, c.goldPercent);
        SetSlider(24, c.manaPercent);
        // Gold is pressed before mana, which fixes the order of the expected commands. A share of
        // 0 is still sent as a command.
        Press(&OnShareGoldPress, Gadget(42, 25));
        Press(&OnShareManaPress, Gadget(42, 22));
        EXPECT_EQ(Issued(), c.expected);
    }
    // The map has no amount, so the command carries just the receiver's tag.
    Press(&OnShareMapPress, Gadget(42, 28));
    EXPECT_EQ(Issued(), std::vector<std::string>{Command(121, tag)});
    OnShareButtonFrame(Gadget(42, 28), face.get());
    EXPECT_EQ(Gadget(42, 28)->Enabled, 1);
}

TEST_F(MultiplayerWindowsTest, ASelectedPlayerWhoLeftIsForgottenAndItsSharesSendNothing)
{
    FourPlayers();
    OnAllyRowSelect(2, 0, face.get());
    ASSERT_EQ(face->SelectedAllyPlayer, second->TagId);
    // The player's record goes (its tag dies) between two frames.
    world.Players.AllocatedList = 0;
    // The list is rebuilt with the local player alone, so it no longer refers to the player about
    // to be freed.
    Link(&world.player);
    // Crimson was added last, so this frees the selected player, while the interface still holds
    // its old tag.
    others.back().reset();
    // There is gold to give and the slider stands at 100, so an empty ring can only come from the
    // lost selection.
    world.player.Money = 1000;
    SetSlider(27, 100);
    Press(&OnShareGoldPress, Gadget(42, 25));
    Press(&OnShareMapPress, Gadget(42, 28));
    EXPECT_TRUE(Issued().empty());
    EXPECT_EQ(face->SelectedAllyPlayer, 0);
    OnShareButtonFrame(Gadget(42, 22), face.get());
    // A share button's frame step gives 3 when nobody is selected and 1 when there is a receiver.
    EXPECT_EQ(Gadget(42, 22)->Enabled, 3);
}

TEST_F(MultiplayerWindowsTest, TheChatButtonClosesTheWindowAndAsksForAChatToThatPlayer)
{
    MpModeGuard mode(kMpMultiplayer);
    FourPlayers();
    ToggleAllyWindow(0, 0, face.get());
    ASSERT_EQ(Window(42)->Visible, 1);
    OnAllyChatPress(2, 0, face.get());
    EXPECT_EQ(Window(42)->Visible, 0);
    EXPECT_EQ(face->ChatColour, 0x8181);
    // The recipients are a bit mask by player Number: Crimson in row 2 has number 4, so the mask
    // is 16.
    EXPECT_EQ(face->ChatRecipients, 1 << 4);
    // The press itself leaves the chat line closed and only notes the wish to open it.
    EXPECT_EQ(face->ChatOpenDeferred, 1);
}

// ---- Chat line -----------------------------------------------------------------------------

TEST_F(MultiplayerWindowsTest, TheChatEntryRunsAsTheManagersModalEntryAndEnterCommitsAndClosesIt)
{
    CTextInput* input = dynamic_cast<CTextInput*>(Gadget(21, 0));
    ASSERT_NE(input, nullptr);
    // Text left over from an earlier entry must not show up in the chat; EditLength is expected to
    // be 0 after opening.
    face->Gui.SetText(u"old");
    face->SetChatEntryOpen(1);
    CGuiManager& gui = face->Gui;
    EXPECT_EQ(gui.TextEntryActive, 1);
    EXPECT_EQ(gui.ModalTextEntry, 1);
    EXPECT_EQ(gui.AllowAnyCharacter, 1);
    EXPECT_EQ(gui.TextGadget, input);
    EXPECT_EQ(gui.ActiveGadget, input);
    EXPECT_EQ(gui.EditLength, 0);
    EXPECT_EQ(input->Enabled, 1);
    EXPECT_EQ(input->State, 1);
    EXPECT_EQ(face->ChatEntryOpen, 1);
    // The slash could not stand in a file name; the chat entry allows any character and has to
    // keep it through the commit.
    gui.SetText(u"hi/you");
    // Enter ends the entry; the gadget's next update commits it: an
    // eliminated player's chat is marked, and the line closes.
    world.player.PlayerFlags |= 1u << 19;
    gui.KeyInput(13, face.get());
    // The typed text reaches the gadget in this update, not in the key press before it.
    input->MouseInput(face.get());
    EXPECT_EQ(std::u16string(input->GetText()), u"hi/you");
    EXPECT_EQ(face->ObserverChat, 1);
    EXPECT_EQ(face->ChatEntryOpen, 0);
    EXPECT_EQ(input->Enabled, 0);
    EXPECT_EQ(gui.IsTextEntryActive(), 0);
}

TEST_F(MultiplayerWindowsTest, EscapeEndsTheEntryAndTheLinesDrawingClosesIt)
{
    face->SetChatEntryOpen(1);
    face->Gui.KeyInput(27, face.get());
    // Escape ends the manager's entry but leaves the interface's flag set; the two agree again
    // once the line is drawn and notices that its entry is over.
    EXPECT_EQ(face->ChatEntryOpen, 1);
    DrawChatLine(Gadget(21, 0), face.get());
    EXPECT_EQ(face->ChatEntryOpen, 0);
    EXPECT_EQ(Gadget(21, 0)->Enabled, 0);
    // The key step's Esc release closes a running entry too.
    face->SetChatEntryOpen(1);
    face->SetChatEntryOpen(0);
    EXPECT_EQ(face->Gui.IsTextEntryActive(), 0);
    EXPECT_EQ(face->Gui.ModalTextEntry, 0);
}

TEST_F(MultiplayerWindowsTest, AClosedChatLineLeavesAnotherFieldsModalEntryAlone)
{
    // A saved game's name being typed: a modal entry with the file-name
    // filter, in a field of its own.
    CTextInput other;
    CGuiManager& gui = face->Gui;
    gui.TextEntryActive = 1;
    gui.ModalTextEntry = 1;
    gui.AllowAnyCharacter = 0;
    gui.TextGadget = &other;
    // Drawing and closing the chat line both end an entry, so each must first see that the running
    // one belongs to another gadget.
    DrawChatLine(Gadget(21, 0), face.get());
    face->SetChatEntryOpen(0);
    EXPECT_EQ(gui.TextEntryActive, 1);
    EXPECT_EQ(gui.ModalTextEntry, 1);
    EXPECT_EQ(gui.TextGadget, &other);
    // The field is a local variable and the manager outlives it, so the entry is ended and the
    // pointer cleared before it goes out of scope.
    gui.EndEntry();
    gui.TextGadget = nullptr;
    // Without the GUI, opening the chat starts no entry of the manager's.
    CDefaultPlayerInterface bare;
    // The flag must still open and close when no gadgets exist to type into.
    bare.SetChatEntryOpen(1);
    EXPECT_EQ(bare.ChatEntryOpen, 1);
    EXPECT_EQ(bare.Gui.IsTextEntryActive(), 0);
    bare.SetChatEntryOpen(0);
    EXPECT_EQ(bare.ChatEntryOpen, 0);
}

TEST_F(MultiplayerWindowsTest, TheCompositionFillsWhatTheTextLeavesOfSixtyFourCharacters)
{
    struct Case {
        size_t typed;
        const char16_t* composition;
        size_t expected;
    };
    // The limit of 64 holds only for what the composition adds: after 60 typed characters 4 of its
    // 8 fit, and after 64 none. Typed text beyond the limit is kept whole, and a null composition
    // counts as empty.
    const Case cases[] = {
        {5, u"abc", 8}, {60, u"abcdefgh", 64}, {64, u"abc", 64}, {100, u"abc", 100}, {127, u"abc", 127},
        {10, nullptr, 10}, {0, u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::u16string typed(c.typed, u't');
        // Large enough for the longest case, 127 characters and the closing zero.
        char16_t out[192];
        EXPECT_EQ(CDefaultPlayerInterface::ComposeChatLine(out, typed.c_str(), c.composition), int32_t(c.expected));
        EXPECT_EQ(std::u16string(out).size(), c.expected);
    }
    // Drawn with the input method attached and a long text, nothing
    // overruns.
    face->composition = u"composition";
    face->InputMethodAttached = 1;
    face->SetChatEntryOpen(1);
    // The longest text used above, now through the real drawing, with a composition that finds no
    // room left.
    const std::u16string longText(127, u'x');
    face->Gui.SetText(longText.c_str());
    DrawChatLine(Gadget(21, 0), face.get());
    EXPECT_EQ(face->ChatEntryOpen, 1);
}

// ---- Event dialog and the tutorial event ---------------------------------------------------

TEST_F(MultiplayerWindowsTest, TheEventWindowShowsItsModeAndItsCloseButtonDismissesOnlyOnThisMachine)
{
    face->ShowEventWindow(2, 5, 77);
    EXPECT_EQ(face->MessageWindowMode, 2);
    EXPECT_EQ(face->EventKind, 5);
    EXPECT_EQ(face->EventThingTag, 77);
    EXPECT_NE(Window(40)->Visible, 0);
    // Mode 0 closes the window.
    face->ShowEventWindow(0, 0, 0);
    EXPECT_EQ(Window(40)->Visible, 0);

    // Three messages that differ only in their id, so the test can tell that just the middle one
    // is changed.
    for (int32_t id : {11, 12, 13}) {
        PlayerMessage message;
        message.UniqueId = id;
        message.NeedsTab = 1;
        message.InterfaceFlags = 8;
        world.messages.push_back(message);
    }
    // CurrentMessage is a copy, so the button has to find the entry in the world's list by
    // UniqueId.
    face->CurrentMessage = world.messages[1];
    const std::vector<PlayerMessage> before = world.messages;
    OnEventClosePress(0, 0, face.get());
    // Closing adds bit 4 and keeps the 8 that was there, giving 12.
    EXPECT_EQ(world.messages[1].InterfaceFlags, 8 | 4);
    EXPECT_EQ(world.messages[0].InterfaceFlags, 8);
    EXPECT_EQ(world.messages[2].InterfaceFlags, 8);
    EXPECT_EQ(world.messages[1].UniqueId, before[1].UniqueId);
    EXPECT_EQ(world.messages[1].NeedsTab, before[1].NeedsTab);
    // A message that is gone changes nothing.
    face->CurrentMessage.UniqueId = 99;
    OnEventClosePress(0, 0, face.get());
    // Covers both presses above: a dismissal is a matter of this machine's list and must queue no
    // command for the other players.
    EXPECT_TRUE(Issued().empty());
}

TEST_F(MultiplayerWindowsTest, TheHandButtonEndsTheQueryToolAndGotoNeedsAValidPlace)
{
    face->ToolState = 10;
    face->QueriedCreature = 5;
    OnEventHandButtonPress(0, 0, face.get());
    EXPECT_EQ(face->ToolState, 0);
    EXPECT_EQ(Issued(), std::vector<std::string>{Command(17)});
    // With another tool in hand the button leaves it alone.
    face->ToolState = 3;
    OnEventHandButtonPress(0, 0, face.get());
    EXPECT_EQ(face->ToolState, 3);
    // A message with its default values has no place to show, so the button must not queue a
    // camera move.
    face->CurrentMessage = PlayerMessage();
    OnEventGotoPress(0, 0, face.get());
    EXPECT_TRUE(Issued().empty());
}

TEST_F(MultiplayerWindowsTest, ThePendingEventIsClearedOnlyWhenTheToolInHandMeetsIt)
{
    struct Case {
        int32_t tool;
        uint8_t roomType;
        int32_t selection;
        uint8_t kind, value;
        bool cleared;
    };
    // Tool 3 meets kind 1 by the room type; tools 6, 7 and 8 meet kinds 3, 4 and 5 by the
    // selection. Tool 4 meets kind 0 only when the value is 255. The other rows have the right
    // tool with a wrong value or kind, or a tool that meets nothing.
    const Case cases[] = {
        {3, 4, 0, 1, 4, true},   {3, 4, 0, 1, 5, false},  {6, 0, 2, 3, 2, true},   {7, 0, 2, 3, 2, false},
        {7, 0, 2, 4, 2, true},   {8, 0, 9, 5, 9, true},   {8, 0, 9, 5, 8, false},  {4, 0, 0, 0, 255, true},
        {4, 0, 0, 0, 254, false}, {0, 0, 0, 0, 255, false}, {10, 0, 0, 0, 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tool) + "/" + std::to_string(c.kind) + "/" + std::to_string(c.value));
        world.PendingEvent.Kind = c.kind;
        world.PendingEvent.Value = c.value;
        world.PendingEvent.Duration = 0;
        face->ToolState = c.tool;
        face->ToolRoomType = c.roomType;
        face->DragStartColumn = c.selection;
        face->ClearMatchingWorldEvent();
        EXPECT_EQ(world.PendingEvent.Kind == kNoPendingWorldEvent, c.cleared);
    }
}

// ---- Talisman ------------------------------------------------------------------------------

TEST_F(MultiplayerWindowsTest, TheTalismanIsReadyByTheLevelOrTheSpentSpellWhileNoReaperIsInPlay)
{
    // The creature exists in every case, but it counts as in play only when the case links it into
    // the player's list.
    AddCreatureTypeForReaper();
    struct Case {
        const char* what;
        int32_t mode, used;
        uint32_t flags;
        bool reaper, ready;
    };
    // Flag bit 12 spends only the level's talisman: with mode 1 it makes it unready, while the
    // used-up spell stays ready with the same flag. A reaper in play overrules both.
    const Case cases[] = {
        {"granted by the level", 1, 0, 0, false, true},  {"the level's talisman spent", 1, 0, 1u << 12, false, false},
        {"the spell used up", 0, 1, 1u << 12, false, true}, {"neither", 0, 0, 0, false, false},
        {"a reaper in play", 1, 1, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        face->ReaperWords[0] = c.mode;
        face->ReaperWords[1] = c.used;
        world.player.PlayerFlags = c.flags;
        world.player.ThingsOwnedList[kThingCreature] = c.reaper ? reaper->TagId : 0;
        EXPECT_EQ(face->IsReaperTalismanReady(), c.ready ? 1 : 0);
        // The case before may have left tool 8 in hand, so it is cleared to let the press prove
        // itself.
        face->ToolState = 0;
        face->DragStartColumn = 0;
        OnReaperTalismanPress(0, 0, face.get());
        EXPECT_EQ(face->ToolState, c.ready ? 8 : 0);
        if (c.ready) {
            // The selection records where the reaper comes from: 14 for the level's talisman, 5
            // for the player's own spell.
            EXPECT_EQ(face->DragStartColumn, c.mode == 1 ? 14 : 5);
            EXPECT_EQ(face->ToolCursor.NextState, 12);
        }
    }
}

TEST_F(MultiplayerWindowsTest, TheReapersTimeShowsInWholeSecondsUpToNinetyNine)
{
    AddCreatureTypeForReaper();
    // The digits' handles must be loaded before drawing, since the check below compares against
    // them.
    ASSERT_EQ(face->LoadDigitSprites(), 1);
    world.player.ThingsOwnedList[kThingCreature] = reaper->TagId;
    CButton* talisman = Gadget(41, 0);
    struct Case {
        uint16_t turns;
        uint32_t flags;
        std::vector<uint32_t> digits;
    };
    // Seconds are cut, not rounded up: 31 turns at four to the second show 7. The largest timer,
    // 65535 turns or 16383 seconds, stops at 99, and without flag 0x20000 no digits appear even
    // with 400 turns left.
    const Case cases[] = {
        {4 * 7 + 3, 0x20000, {7}}, {4 * 47, 0x20000, {4, 7}}, {65535, 0x20000, {9, 9}}, {400, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turns);
        reaper->ReaperTimer = c.turns;
        reaper->Flags2 = c.flags;
        engine.primitives.clear();
        DrawReaperTalisman(talisman, face.get());
        std::vector<uint32_t> digits;
        // Walks the primitives in queue order, so the tens come before the units; layer 2 holds
        // the digits.
        for (const auto& p : engine.primitives)
            for (uint32_t d = 0; d < 10; ++d)
                if (p.layer == 2 && face->DigitSprites[0][d].Handle == p.handle)
                    digits.push_back(d);
        EXPECT_EQ(digits, c.digits);
    }
    world.player.ThingsOwnedList[kThingCreature] = 0;
}

TEST_F(MultiplayerWindowsTest, TheTalismansTooltipFollowsItsWords)
{
    CButton* talisman = Gadget(41, 0);
    struct Case {
        int32_t mode, used, count;
        uint32_t flags;
        int32_t availability, tooltip, usedAfter;
    };
    // With mode 1 the tooltip is 2239 while the count is above 0 and flag bit 12 is clear,
    // otherwise 2244. With mode 0 it is 2238 once the spell is used. Availability 3 also sets the
    // used word, which is why the last row starts with 0 and ends with 1.
    const Case cases[] = {
        {1, 0, 2, 0, 1, 2239, 0},        {1, 0, 2, 1u << 12, 1, 2244, 0}, {1, 0, 0, 0, 1, 2244, 0},
        {0, 0, 2, 0, 1, 2244, 0},        {0, 1, 0, 0, 1, 2238, 1},        {0, 0, 2, 0, 3, 2238, 1},
    };
    for (const Case& c : cases) {
        face->ReaperWords[0] = c.mode;
        face->ReaperWords[1] = c.used;
        face->ReaperByte = uint8_t(c.count);
        world.player.PlayerFlags = c.flags;
        world.player.SetUmbrexSpellAvailability(5, uint8_t(c.availability));
        OnReaperTalismanFrame(talisman, face.get());
        EXPECT_EQ(talisman->TooltipId, c.tooltip);
        EXPECT_EQ(face->ReaperWords[1], c.usedAfter);
    }
}

// ---- Alerts, script buttons, won-level dialog ------------------------------------------------

TEST_F(MultiplayerWindowsTest, AlertButtonsFollowTheCallToArmsAndTheAlarmTraps)
{
    CObject callToArms;
    callToArms.Type = kThingObject;
    world.player.CallToArmsTag = callToArms.TagId;
    world.player.CallToArmsPosition[0] = 12;
    world.player.CallToArmsPosition[1] = 30;
    OnCallToArmsPress(0, 0, face.get());
    OnCallToArmsRightPress(0, 0, face.get());
    // Two presses but one command: the left press sends the tag, while the right press does
    // nothing until flag bit 2 is set below.
    EXPECT_EQ(Issued(), std::vector<std::string>{Command(129, callToArms.TagId)});
    world.player.PlayerFlags |= 1u << 2;
    OnCallToArmsRightPress(0, 0, face.get());
    // A camera move packs the row into the upper 16 bits and the column into the lower: row 30 and
    // column 12.
    EXPECT_EQ(Issued(), std::vector<std::string>{Command(4, (30 << 16) | 12)});
    // Only a trap whose type is of kind 13 counts, while it recharges.
    world.traps[2].TypeId = 2;
    world.traps[2].Kind = 13;
    world.traps[5].TypeId = 5;
    auto trap = std::make_unique<CTrap>();
    trap->TypeId = 5;
    // Positions are fixed point with 4096 to a tile, so this lies in column 9, row 8; the extra 5
    // has to drop out of the command.
    trap->Position = CFixedVector{9 * 4096 + 5, 8 * 4096, 0};
    trap->RechargeAtTime = 100;
    world.player.ThingsOwnedList[kThingTrap] = trap->TagId;
    CButton* alarm = Gadget(43, 2);
    OnAlarmAlertFrame(alarm, face.get());
    EXPECT_EQ(alarm->Enabled, 0);
    // The same trap, still recharging, now gets the type of kind 13, so the type alone makes the
    // difference.
    trap->TypeId = 2;
    OnAlarmAlertFrame(alarm, face.get());
    EXPECT_EQ(alarm->Enabled, 1);
    OnAlarmAlertRightPress(0, 0, face.get());
    EXPECT_EQ(Issued(), std::vector<std::string>{Command(4, (8 << 16) | 9)});
    // Unlinked before the trap is freed at the end of the test.
    world.player.ThingsOwnedList[kThingTrap] = 0;
    // No fight with the local player's creatures: the fight alert is off.
    CButton* fight = Gadget(43, 0);
    OnFightAlertFrame(fight, face.get());
    EXPECT_EQ(fight->Enabled, 0);
    OnFightAlertRightPress(0, 0, face.get());
    EXPECT_TRUE(Issued().empty());
}

TEST_F(MultiplayerWindowsTest, TheFightAlertGoesFromOneFightOfOursToTheNext)
{
    world.LocalPlayerId = world.player.TagId;
    CCreature ours;
    ours.Type = kThingCreature;
    ours.PlayerId = world.player.TagId;
    CCreature theirs;
    theirs.Type = kThingCreature;
    // Any tag other than the local player's will do; no such player has to exist.
    theirs.PlayerId = uint16_t(world.player.TagId + 100);
    // Fights 2 and 5 hold a creature of ours, fight 3 only another's.
    const struct {
        int32_t index;
        CCreature* member;
        int32_t column, row;
    } fights[] = {{2, &ours, 5, 6}, {3, &theirs, 7, 8}, {5, &ours, 9, 10}};
    for (const auto& f : fights) {
        // A battle's list starts with the tag of its first creature; the small offsets in the
        // centre must again vanish in the tile numbers.
        world.Battles[f.index].MemberList = f.member->TagId;
        world.Battles[f.index].MemberCount = 1;
        world.Battles[f.index].Centre = CFixedVector{f.column * 4096 + 7, f.row * 4096 + 9, 0};
    }
    // Both fights share the one creature of ours here: its list link is
    // its own, so each battle's list holds just it.
    ours.BattleNode.Next = 0;
    CButton* fight = Gadget(43, 0);
    OnFightAlertFrame(fight, face.get());
    EXPECT_EQ(fight->Enabled, 1);
    // The first press goes to fight 2, the second passes over fight 3 to fight 5, and the third
    // starts again at fight 2.
    for (int32_t press = 0; press < 3; ++press)
        OnFightAlertRightPress(0, 0, face.get());
    EXPECT_EQ(Issued(), (std::vector<std::string>{Command(4, (6 << 16) | 5), Command(4, (10 << 16) | 9),
                                                  Command(4, (6 << 16) | 5)}));
    // The creatures are local variables while the world belongs to the fixture, so the battles
    // must drop their tags here.
    for (const auto& f : fights) {
        world.Battles[f.index].MemberList = 0;
        world.Battles[f.index].MemberCount = 0;
    }
}

TEST_F(MultiplayerWindowsTest, ScriptButtonsTellTheLevelTheirKeyAndTheViewButtonGoesToTheFlaggedPoint)
{
    Press(&OnScriptButtonPress, Gadget(44, 2));
    Press(&OnScriptButtonPress, Gadget(44, 1));
    // The keys come from the gadgets' own parameters through Press, in the order pressed: gadget 2
    // sends 241 and gadget 1 sends 244.
    EXPECT_EQ(Issued(), (std::vector<std::string>{Command(114, 0, 241), Command(114, 0, 244)}));
    Press(&OnScriptButtonViewPress, Gadget(44, 0));
    // Without a flagged point the view button still reports its key but moves no camera.
    EXPECT_EQ(Issued(), std::vector<std::string>{Command(114, 0, 245)});
    CActionPoint point;
    point.X1 = 10;
    point.Y1 = 20;
    point.X2 = 14;
    point.Y2 = 21;
    world.point = &point;
    world.flagged = 6;
    Press(&OnScriptButtonViewPress, Gadget(44, 0));
    // The camera goes to the middle of the point's area: columns 10 to 14 give 12, rows 20 and 21
    // give 20 after cutting the half. The move is queued before the key.
    EXPECT_EQ(Issued(), (std::vector<std::string>{Command(4, (20 << 16) | 12), Command(114, 0, 245)}));
}

TEST_F(MultiplayerWindowsTest, TheWonLevelDialogQueuesLeaveOrFinishAndTheCommandsReachTheNextTurnPacket)
{
    FourPlayers();
    OnAllyRowSelect(1, 0, face.get());
    world.player.Money = 1500;
    SetSlider(27, 100);
    Press(&OnShareGoldPress, Gadget(42, 25));
    Press(&OnCallToArmsPress, nullptr);   // no call to arms: nothing
    // Staying queues command 134 and leaving command 1; both are pressed here to see that the
    // packet keeps their order.
    OnWonLevelStayPress(0, 0, face.get());
    OnWonLevelLeavePress(0, 0, face.get());
    world.BuildCommandTable(WorldCommandList);
    CLocalCommunication local;
    ASSERT_EQ(local.Attach(), 1);
    // The turn source is a local object, so the manager's pointer is cleared again as soon as the
    // ring is drained.
    manager.TurnSource = &local;
    manager.DrainCommandRing();
    manager.TurnSource = nullptr;
    TurnPacket packet;
    local.BuildTurnPacket(packet);
    // Four presses but three commands, since there is no call to arms to answer the second.
    ASSERT_EQ(packet.CommandCount, 3);
    EXPECT_EQ(packet.Commands[0].Type, 119);
    EXPECT_EQ(packet.Commands[0].Param1, first->TagId);
    EXPECT_EQ(packet.Commands[0].Param2, 1500);
    EXPECT_EQ(packet.Commands[1].Type, 134);
    EXPECT_EQ(packet.Commands[2].Type, 1);
}

// ---- Status boxes --------------------------------------------------------------------------

TEST_F(MultiplayerWindowsTest, StatusBoxesStandInARowAboveThePanelOrInAColumnInFirstPerson)
{
    // These two settings bring up windows 46 and 48 only. Hidden boxes take no place in the row:
    // 46 stands at 20 and 48 directly follows at 464.
    world.LevelScoreSet = 1;
    world.LevelOptionByte = 0x20;
    face->PanelTop = 1772;
    face->UpdateStatusBoxes();
    EXPECT_EQ(face->StatusBoxesShown, 1);
    for (int32_t id : {45, 47, 49, 50})
        EXPECT_EQ(Window(id)->Visible, 0) << id;
    EXPECT_EQ(Window(46)->Visible, 1);
    EXPECT_EQ(Window(46)->X, 20);
    EXPECT_EQ(Window(48)->X, 464);
    EXPECT_EQ(Window(46)->Y, 1772 - 128);
    EXPECT_EQ(Window(48)->Y, 1772 - 128);
    // Every box, first person: a column from 1332 going up.
    world.LevelTimeLimit = 250;
    // For the box to show it is enough that the id is not 0.
    world.SpecialInfoPlayerId = 1;
    world.SpecialInfoMaximumSlaps = 5;
    world.SpecialInfoNextRoomTypeId = 25;
    // Camera mode 2 is first person, in which the boxes no longer follow PanelTop.
    engine.mode = 2;
    face->UpdateStatusBoxes();
    // Each box stands 128 above the one before, from window 45 at 1332 up to window 50 at 692.
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Window(45 + i)->Visible, 1) << i;
        EXPECT_EQ(Window(45 + i)->X, 20) << i;
        EXPECT_EQ(Window(45 + i)->Y, 1332 - 128 * i) << i;
    }
    // Nothing set: nothing shows, and nothing is drawn.
    world.LevelTimeLimit = 0;
    world.LevelScoreSet = 0;
    world.SpecialInfoPlayerId = 0;
    world.LevelOptionByte = 0;
    world.SpecialInfoMaximumSlaps = 0;
    // Room type 25 still brings up its box above, while 26 means there is none.
    world.SpecialInfoNextRoomTypeId = 26;
    face->UpdateStatusBoxes();
    EXPECT_EQ(face->StatusBoxesShown, 0);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(Window(45 + i)->Visible, 0) << i;
    engine.primitives.clear();
    face->DrawStatusBoxes();
    EXPECT_TRUE(engine.primitives.empty());
}

TEST_F(MultiplayerWindowsTest, TheTimerRoundsUpToWholeSecondsAndShowsOneZeroThree)
{
    struct Case {
        int32_t turns, perSecond, seconds;
    };
    // 250 turns at four to the second are 62.5 and become 63, while 248 stay 62. A rate of zero or
    // below gives -1 instead of a division. With INT32_MAX, adding to the turns before dividing
    // would overflow 32 bits.
    const Case cases[] = {{250, 4, 63}, {248, 4, 62}, {1, 4, 1}, {0, 4, 0}, {250, 0, -1}, {250, -3, -1},
                          {INT32_MAX, 4, 536870912}};
    for (const Case& c : cases)
        EXPECT_EQ(CDefaultPlayerInterface::StatusTimerSeconds(c.turns, c.perSecond), c.seconds) << c.turns;
    // 1:03 in places 7, 9 and 10 (the minutes' tens stay empty).
    ASSERT_EQ(face->LoadDigitSprites(), 1);
    world.LevelTimeLimit = 250;
    engine.primitives.clear();
    CButton* timer = Gadget(45, 0);
    DrawTimerBox(timer, face.get());
    QvRect rect;
    timer->GetRect(rect);
    std::vector<std::pair<int32_t, uint32_t>> digits;   // virtual x, digit
    for (const auto& p : engine.primitives) {
        if (p.layer != 2)
            continue;
        QvPoint at;
        // Sprites are recorded in screen pixels, so they are turned back into virtual units before
        // their places are compared.
        face->Gui.ScreenToVirtualPoint(at, {p.x, p.y});
        for (uint32_t d = 0; d < 10; ++d)
            if (face->DigitSprites[0][d].Handle == p.handle)
                digits.push_back({at.x - rect.left, d});
    }
    ASSERT_EQ(digits.size(), 3u);
    EXPECT_EQ(digits[0].second, 1u);
    EXPECT_EQ(digits[1].second, 0u);
    EXPECT_EQ(digits[2].second, 3u);
    // Places are 48 units wide, so place 7 starts at 288, 9 at 384 and 10 at 432. The tolerance of
    // 4 takes up the rounding to pixels and back.
    EXPECT_NEAR(digits[0].first, 6 * 48, 4);
    EXPECT_NEAR(digits[1].first, 8 * 48, 4);
    EXPECT_NEAR(digits[2].first, 9 * 48, 4);
}

TEST_F(MultiplayerWindowsTest, ASpecialInfoIdNamingNoPlayerDrawsNoName)
{
    // The frame is drawn at layer 7, the name's tiles at layer 6.
    auto nameTiles = [&] {
        size_t count = 0;
        for (const auto& p : engine.primitives)
            count += p.layer == 6 ? 1 : 0;
        return count;
    };
    face->CreateGuiObjects();
    CButton* box = Gadget(47, 0);
    CObject notAPlayer;
    // No id at all, a number that belongs to nothing made here, and the tag of a living object
    // that is not a player. The last one shows that finding an object is not enough.
    for (uint16_t id : {uint16_t(0), uint16_t(4095), notAPlayer.TagId}) {
        world.SpecialInfoPlayerId = id;
        engine.primitives.clear();
        DrawKingOfTheHillBox(box, face.get());
        EXPECT_EQ(nameTiles(), 0u) << id;
    }
    // The counter-check: with a real player the same drawing does queue name tiles, so the zeros
    // above don't come from a set-up that can't draw text.
    world.SpecialInfoPlayerId = world.player.TagId;
    world.player.SetName(u"The Keeper Of The Hill");
    engine.primitives.clear();
    DrawKingOfTheHillBox(box, face.get());
    EXPECT_GT(nameTiles(), 0u);
    face->DestroyGuiObjects();
}

} // namespace
