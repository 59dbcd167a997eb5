// The in-game pages and indicators over Sample1 through the real software
// engine, as the window presents them (the harness of InterfaceScreen.h):
// the options menu and its sound and save pages, the ally window, the
// status boxes in a row and (possessing) in a column, the talisman's dial,
// each control-panel page and creature-page mode, a flashing tab, a
// charging spell, the pay-day warning's two phases, the information line
// over an unrevealed tile and over a creature, the set-up's first texts,
// a tooltip, the heart at part and no health, the
// possession display and a message tab. Each scene is arranged after the
// usual frames and checked in the interface's state before its picture is
// compared exactly with the committed one (tests/game/pc/
// InterfaceScreenGolden; DEEPS_WRITE_GOLDEN=folder rewrites them). The ally
// window with two other players is taken over Sample2, which has them.
#include "InterfaceScreen.h"

#include <sys/time.h>

#include <optional>
#include <string>
#include <vector>

#include "game/gui/ListBox.h"
#include "game/gui/SaveGameList.h"
#include "game/gui/Sliders.h"
#include "game/pc/InGameCallbacks.h"
#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/world/Tag.h"
#include "game/world/TriggerNode.h"

namespace {

using uiscreen::InterfaceScreenFixture;

// The gold counter's tooltip text id.
constexpr int32_t kGoldCounterTip = 2141;
// The level action that possesses its creature.
constexpr uint8_t kPossessAction = 21;

enum class PagesScene {
    OptionsMenu,
    SoundPage,
    SavePage,
    RoomPage,
    SpellPageCharging,
    WorkshopPage,
    CreatureTotals,
    CreatureJobs,
    CreatureFights,
    CreatureMoods,
    FlashingTab,
    PayDayWarningGold,
    PayDayWarningWages,
    HeartPart,
    HeartNone,
    StatusBoxesRow,
    Tooltip,
    AllyWindow,
    TalismanDial,
    InfoLineUnrevealed,
    InfoLineCreature,
    FirstTexts,
    Possession,
    MessageTab,
};

struct PagesShot {
    const char* name;
    int32_t width, height;
    PagesScene scene;
};

const PagesShot kPagesShots[] = {
    {"options_menu_640x480", 640, 480, PagesScene::OptionsMenu},
    {"options_menu_1024x768", 1024, 768, PagesScene::OptionsMenu},
    {"sound_page_1024x768", 1024, 768, PagesScene::SoundPage},
    {"save_page_1024x768", 1024, 768, PagesScene::SavePage},
    {"room_page_640x480", 640, 480, PagesScene::RoomPage},
    {"room_page_1024x768", 1024, 768, PagesScene::RoomPage},
    {"spell_page_charging_1024x768", 1024, 768, PagesScene::SpellPageCharging},
    {"workshop_page_640x480", 640, 480, PagesScene::WorkshopPage},
    {"workshop_page_1024x768", 1024, 768, PagesScene::WorkshopPage},
    {"creature_totals_640x480", 640, 480, PagesScene::CreatureTotals},
    {"creature_totals_1024x768", 1024, 768, PagesScene::CreatureTotals},
    {"creature_jobs_1024x768", 1024, 768, PagesScene::CreatureJobs},
    {"creature_fights_1024x768", 1024, 768, PagesScene::CreatureFights},
    {"creature_moods_1024x768", 1024, 768, PagesScene::CreatureMoods},
    {"flashing_tab_1024x768", 1024, 768, PagesScene::FlashingTab},
    {"pay_day_gold_1024x768", 1024, 768, PagesScene::PayDayWarningGold},
    {"pay_day_wages_1024x768", 1024, 768, PagesScene::PayDayWarningWages},
    {"heart_partial_640x480", 640, 480, PagesScene::HeartPart},
    {"heart_none_640x480", 640, 480, PagesScene::HeartNone},
    {"status_boxes_row_1024x768", 1024, 768, PagesScene::StatusBoxesRow},
    {"tooltip_1024x768", 1024, 768, PagesScene::Tooltip},
    {"ally_window_1024x768", 1024, 768, PagesScene::AllyWindow},
    {"talisman_dial_1024x768", 1024, 768, PagesScene::TalismanDial},
    {"info_line_unrevealed_640x480", 640, 480, PagesScene::InfoLineUnrevealed},
    {"info_line_unrevealed_1024x768", 1024, 768, PagesScene::InfoLineUnrevealed},
    {"info_line_creature_640x480", 640, 480, PagesScene::InfoLineCreature},
    {"info_line_creature_1024x768", 1024, 768, PagesScene::InfoLineCreature},
    {"first_texts_640x480", 640, 480, PagesScene::FirstTexts},
    {"first_texts_1024x768", 1024, 768, PagesScene::FirstTexts},
    {"possession_640x480", 640, 480, PagesScene::Possession},
    {"possession_1024x768", 1024, 768, PagesScene::Possession},
    {"message_tab_640x480", 640, 480, PagesScene::MessageTab},
    {"message_tab_1024x768", 1024, 768, PagesScene::MessageTab},
};

class InterfaceScreenPagesTest : public InterfaceScreenFixture, public ::testing::WithParamInterface<PagesShot> {
protected:
    CPlayer* Local() { return world.GetPlayer(uint16_t(ui.LocalPlayer)); }
    bool Visible(int32_t window) const
    {
        const CWindow* found = ui.Gui.FindWindow(window);
        return found && found->Visible;
    }
    // Frames until the timer's half-second flash phase is the one wanted.
    void FramesToFlashPhase(int32_t phase)
    {
        for (int32_t i = 0; i < 30 && CDefaultPlayerInterface::FlashPhase(GetTimerMilliseconds()) != phase; ++i)
            Frames(1);
        ASSERT_EQ(CDefaultPlayerInterface::FlashPhase(GetTimerMilliseconds()), phase);
    }
    // Shows one page of the options menu as its button on the menu does.
    void OpenOptionsPage(int32_t page)
    {
        ToggleOptionsMenu(0, 0, &ui);
        ASSERT_TRUE(Visible(22));
        ui.Gui.FindWindow(22)->Visible = 0;
        ui.Gui.FindWindow(page)->Visible = 1;
    }
    void TearDown() override
    {
        if (!savedSavePath.empty()) {
            SharedSaveGameList().FreeData();
            std::snprintf(GetSettings().Paths.SavePath, sizeof GetSettings().Paths.SavePath, "%s",
                          savedSavePath.c_str());
        }
        InterfaceScreenFixture::TearDown();
    }
    // The screen centre of the first visible gadget with a tooltip id.
    bool GadgetCentre(int32_t tooltip, QvPoint& centre)
    {
        for (CWindow* window = ui.Gui.FirstWindow(); window; window = window->Next) {
            if (!window->Visible)
                continue;
            for (CButton* gadget = window->FirstGadget; gadget; gadget = gadget->Next)
                if (gadget->TooltipId == tooltip) {
                    QvRect rect;
                    gadget->GetScreenRect(rect);
                    centre = QvPoint{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
                    return true;
                }
        }
        return false;
    }
    // The creatures a player owns, in its list's order.
    std::vector<CCreature*> CreaturesOf(const CPlayer& player)
    {
        std::vector<CCreature*> found;
        WalkTagList<CThing>(player.ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
            if (CCreature* creature = TagCast<CCreature>(thing))
                found.push_back(creature);
        });
        return found;
    }
    // The screen point in the view (above the panel) where the hand's pick
    // names the thing of that tag; none when it is out of sight.
    std::optional<QvPoint> ScreenPointOfThing(uint16_t tag, int32_t width, int32_t height)
    {
        for (int32_t y = height / 12; y < height * 2 / 3; y += 2)
            for (int32_t x = width / 80; x < width - width / 80; x += 2) {
                PickResult pick;
                if (bridge.PickScreenPoint(x, y, 0, pick) && pick.HitKind == 2 && pick.Tag == tag)
                    return QvPoint{x, y};
            }
        return std::nullopt;
    }
    fixtures::TempDir saves;
    std::string savedSavePath;
    uint16_t pointedCreature = 0;   // the creature the information line names
};

TEST_P(InterfaceScreenPagesTest, TheSceneOverSample1EqualsThePicture)
{
    const PagesShot& shot = GetParam();
    ASSERT_TRUE(StartSample1(shot.width, shot.height));
    // The pointer at the top of the view, away from every window.
    PointTo(shot.width / 2, shot.height / 5);
    Frames(uiscreen::kInterfaceScreenFrames);
    CPlayer* player = Local();
    ASSERT_NE(player, nullptr);
    int32_t settle = 2;
    switch (shot.scene) {
    case PagesScene::OptionsMenu:
        ToggleOptionsMenu(0, 0, &ui);
        break;
    case PagesScene::SoundPage:
        OpenOptionsPage(27);
        OnSoundPageOpen(0, 0, &ui);
        break;
    case PagesScene::SavePage: {
        // Three saved games with fixed times, the second chosen and its name
        // typed on.
        const char* names[] = {"Dungeon.SAV", "Lair.SAV", "Vault.SAV"};
        for (int32_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(fixtures::WriteFileBytes(saves.File(names[i]), "x", 1));
            timeval times[2] = {{time_t(1704103200 + 3600 * i), 0}, {time_t(1704103200 + 3600 * i), 0}};
            ASSERT_EQ(utimes(saves.File(names[i]).c_str(), times), 0);
        }
        CSettings& settings = GetSettings();
        savedSavePath = settings.Paths.SavePath;
        std::snprintf(settings.Paths.SavePath, sizeof settings.Paths.SavePath, "%s", saves.Path().c_str());
        OpenOptionsPage(24);
        OnLoadSavePageOpen(0, 0, &ui);
        ASSERT_EQ(CountSaveListRows(nullptr, &ui), 3);
        CListBox* list = dynamic_cast<CListBox*>(ui.Gui.FindWindow(24)->FirstGadget->Next);
        ASSERT_NE(list, nullptr);
        list->Selected = 1;
        OnSaveListPress(1, 0, &ui);
        for (char16_t c : std::u16string(u"2b"))
            ui.Gui.KeyInput(c, &ui);
        break;
    }
    case PagesScene::RoomPage:
        OnPanelTabPress(0, 1, &ui);
        break;
    case PagesScene::SpellPageCharging: {
        OnPanelTabPress(0, 2, &ui);
        // The first listed spell cast a turn ago: its cell charges.
        uint8_t type = 0;
        ASSERT_TRUE(ui.FindSpellTypeAtPanelIndex(1, type));
        player->GetUmbrexSpellInfo(type)->TimeLastCast = int32_t(world.GetGameTurn()) - 1;
        ASSERT_LT(player->GetUmbrexSpellRechargePercent(type), 100);
        break;
    }
    case PagesScene::WorkshopPage:
        OnPanelTabPress(0, 3, &ui);
        break;
    case PagesScene::CreatureTotals:
    case PagesScene::CreatureJobs:
    case PagesScene::CreatureFights:
    case PagesScene::CreatureMoods:
        OnPanelTabPress(0, 4, &ui);
        OnCreaturePanelModePress(int32_t(shot.scene) - int32_t(PagesScene::CreatureTotals), 0, &ui);
        break;
    case PagesScene::FlashingTab:
        // The tutorial names the room page while another is open: its tab
        // flashes, taken in the dark phase.
        OnPanelTabPress(0, 4, &ui);
        world.SetPendingWorldEvent(1, 1, 60);
        break;
    case PagesScene::PayDayWarningGold:
    case PagesScene::PayDayWarningWages:
        // Pay day fifty turns away: the counter warns, showing the gold and
        // the wages in turn.
        player->WorldPayDayTime = int32_t(world.GetGameTurn()) + 50;
        break;
    case PagesScene::HeartPart:
    case PagesScene::HeartNone: {
        CObject* heart = ui.FindHeartObject();
        ASSERT_NE(heart, nullptr);
        heart->Health = shot.scene == PagesScene::HeartPart ? heart->Health / 3 : 0;
        settle = 1;
        break;
    }
    case PagesScene::StatusBoxesRow:
        world.LevelTimeLimit = 250;
        world.LevelScoreSet = 1;
        world.LevelScore = 87;
        world.SpecialInfoPlayerId = uint16_t(ui.LocalPlayer);
        world.SpecialInfoMaximumSlaps = 12;
        break;
    case PagesScene::Tooltip: {
        // The pointer on the gold counter past the tooltip's delay.
        QvPoint centre;
        ASSERT_TRUE(GadgetCentre(kGoldCounterTip, centre));
        PointTo(centre.x, centre.y);
        settle = 10;
        break;
    }
    case PagesScene::AllyWindow:
        // Sample1's one other ruling player in the ally window.
        GetSettings().Game.GameMode = 3;
        ToggleAllyWindow(0, 0, &ui);
        break;
    case PagesScene::TalismanDial:
        // Three quarters of the dial, the next one flashing.
        ui.ReaperWords[0] = 1;
        ui.ReaperByte = 3;
        break;
    case PagesScene::InfoLineUnrevealed:
        // The pointer on the dark rock beyond the dungeon's far wall.
        PointTo(shot.width / 20, shot.height / 4);
        break;
    case PagesScene::InfoLineCreature: {
        // The pointer on the first of the local player's creatures in view.
        for (CCreature* creature : CreaturesOf(*player)) {
            if (const std::optional<QvPoint> at = ScreenPointOfThing(creature->TagId, shot.width, shot.height)) {
                pointedCreature = creature->TagId;
                PointTo(at->x, at->y);
                break;
            }
        }
        ASSERT_NE(pointedCreature, 0) << "a creature of the player's in view";
        break;
    }
    case PagesScene::FirstTexts:
        // The options text and the ally window's text drawn as the set-up
        // left them: no page has written its own text yet.
        ui.OptionsPageWord = 1;
        ui.AllyWindowOpen = 1;
        break;
    case PagesScene::Possession: {
        // The level's possess action on the local player's last creature
        // (Sample1's brawler), with the status boxes that stand in a column
        // in first person.
        const std::vector<CCreature*> creatures = CreaturesOf(*player);
        ASSERT_FALSE(creatures.empty());
        // The pointer's movement so far is spent (the view turns only by
        // what moves after), and the walk starts afresh.
        int32_t movedX = 0, movedY = 0;
        GetDisplay().GetMouseMovement(movedX, movedY);
        CDefaultPlayerInterface::ResetPossessionWalk();
        TriggerAction possess;
        possess.Type = kPossessAction;
        creatures.back()->ExecuteTriggerAction(possess);
        ASSERT_EQ(player->CreaturePossessed, creatures.back()->TagId);
        world.LevelTimeLimit = 250;
        world.LevelScoreSet = 1;
        world.LevelScore = 87;
        settle = 60;   // past the 2000 ms blend into the first-person view
        break;
    }
    case PagesScene::MessageTab:
        // A message that wants a tab, its tab slid home.
        ASSERT_NE(world.MessageQueue.AddMessage(14, ui.LocalPlayer, 0, 0, 1), nullptr);
        settle = uiscreen::kInterfaceScreenFrames;
        break;
    }
    Frames(settle);
    switch (shot.scene) {
    case PagesScene::OptionsMenu:
        EXPECT_TRUE(Visible(22));
        EXPECT_NE(ui.OptionsOpen, 0);
        break;
    case PagesScene::SoundPage:
        EXPECT_TRUE(Visible(27));
        EXPECT_FALSE(Visible(22));
        break;
    case PagesScene::SavePage:
        EXPECT_TRUE(Visible(24));
        EXPECT_EQ(std::u16string(ui.Gui.EditBuffer), u"Lair2b");
        FramesToFlashPhase(1);
        break;
    case PagesScene::RoomPage:
    case PagesScene::SpellPageCharging:
    case PagesScene::WorkshopPage: {
        const int32_t page = shot.scene == PagesScene::RoomPage ? 1 : shot.scene == PagesScene::WorkshopPage ? 3 : 2;
        EXPECT_NE(ui.PanelOpen, 0);
        for (int32_t p = 1; p <= 4; ++p)
            EXPECT_EQ(Visible(p), p == page) << "page " << p;
        // The spell and workshop pages list Sample1's spells and doors; the
        // rooms listed follow the level's room availability.
        if (page == 1) {
            EXPECT_EQ(ui.RoomsListed, 8) << "the eight room types Sample1's player 3 may build";
        } else if (page == 2) {
            EXPECT_GT(ui.SpellsListed, 0);
        } else if (page == 3) {
            EXPECT_GT(ui.DoorsListed, 0);
        }
        break;
    }
    case PagesScene::CreatureTotals:
    case PagesScene::CreatureJobs:
    case PagesScene::CreatureFights:
    case PagesScene::CreatureMoods:
        EXPECT_TRUE(Visible(4));
        EXPECT_EQ(ui.CreaturePanelMode, int32_t(shot.scene) - int32_t(PagesScene::CreatureTotals));
        break;
    case PagesScene::FlashingTab:
        EXPECT_TRUE(Visible(4));
        EXPECT_FALSE(Visible(1));
        ASSERT_NE(world.HasPendingWorldEvent(), 0);
        FramesToFlashPhase(1);
        break;
    case PagesScene::PayDayWarningGold:
        EXPECT_LT(player->GetTurnsUntilPayDay(), 100);
        FramesToFlashPhase(0);
        break;
    case PagesScene::PayDayWarningWages:
        EXPECT_LT(player->GetTurnsUntilPayDay(), 100);
        EXPECT_GT(player->GetTotalWages(), 0);
        FramesToFlashPhase(1);
        break;
    case PagesScene::HeartPart:
        EXPECT_GT(ui.FindHeartObject()->Health, 0);
        EXPECT_EQ(ui.LastHeartHealth, ui.FindHeartObject()->Health);
        break;
    case PagesScene::HeartNone:
        EXPECT_EQ(ui.LastHeartHealth, 0);
        break;
    case PagesScene::StatusBoxesRow:
        EXPECT_NE(ui.StatusBoxesShown, 0);
        for (int32_t box : {45, 46, 47})
            EXPECT_TRUE(Visible(box)) << "box " << box;
        break;
    case PagesScene::Tooltip:
    {
        EXPECT_EQ(ui.TooltipCurrentId, kGoldCounterTip);
        // Its text rendered.
        const TextBitmap* tip = ui.FindGuiText("ToolTip");
        ASSERT_NE(tip, nullptr);
        int32_t lit = 0;
        for (int32_t y = 0; tip->Surface.data && y < tip->Surface.height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(tip->Surface.data + int64_t(y) * tip->Surface.pitch);
            for (int32_t x = 0; x < tip->Surface.width; ++x)
                lit += row[x] != 0 ? 1 : 0;
        }
        EXPECT_GT(lit, 0);
        break;
    }
    case PagesScene::AllyWindow:
        EXPECT_TRUE(Visible(42));
        EXPECT_NE(ui.AllyWindowOpen, 0);
        EXPECT_NE(ui.NthOtherPlayer(1), nullptr);
        EXPECT_EQ(ui.NthOtherPlayer(2), nullptr) << "Sample1 has one other ruling player";
        break;
    case PagesScene::TalismanDial:
        EXPECT_TRUE(Visible(41));
        EXPECT_EQ(ui.ReaperByte, 3);
        FramesToFlashPhase(1);
        break;
    case PagesScene::InfoLineUnrevealed:
        EXPECT_EQ(ui.InfoThingTag, 4096);
        break;
    case PagesScene::InfoLineCreature: {
        EXPECT_EQ(ui.InfoThingTag, pointedCreature);
        CCreature* creature = TagCast<CCreature>(GetTaggedObject(pointedCreature));
        ASSERT_NE(creature, nullptr);
        char16_t name[kThingTextLength] = {};
        creature->GetName(name);
        EXPECT_NE(name[0], 0);
        EXPECT_EQ(std::u16string(ui.GuiTextBuffer), std::u16string(name)) << "the line names the creature";
        break;
    }
    case PagesScene::FirstTexts:
        EXPECT_EQ(ui.OptionsOpen, 0);
        EXPECT_FALSE(Visible(22)) << "no options page wrote the options text";
        EXPECT_FALSE(Visible(42)) << "the ally window did not write its text";
        break;
    case PagesScene::Possession:
        EXPECT_NE(player->CreaturePossessed, 0);
        EXPECT_NE(ui.StatusBoxesShown, 0);
        EXPECT_EQ(bridge.GetCameraMode(), 2) << "the first-person view of the possessed creature";
        // First person: the boxes stand in a column at x 20 from y 1332 up.
        EXPECT_EQ(ui.Gui.FindWindow(45)->X, 20);
        EXPECT_EQ(ui.Gui.FindWindow(45)->Y, 1332);
        EXPECT_EQ(ui.Gui.FindWindow(46)->X, 20);
        EXPECT_EQ(ui.Gui.FindWindow(46)->Y, 1332 - 128);
        break;
    case PagesScene::MessageTab:
    {
        EXPECT_NE(ui.FindTabMessage(0), nullptr);
        EXPECT_FALSE(Visible(40));
        // The first tab (the tab window's third gadget) shown on the screen.
        ASSERT_TRUE(Visible(39));
        const CButton* tab = ui.Gui.FindWindow(39)->FirstGadget->Next->Next;
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->Enabled, 1);
        QvRect rect;
        tab->GetScreenRect(rect);
        EXPECT_EQ(tab->X, 88) << "home: the first tab's place in a game of one player";
        EXPECT_GE(rect.left, 0);
        EXPECT_LE(rect.right, shot.width);
        break;
    }
    }
    const goldentest::Picture shown = Presented();
    ASSERT_EQ(shown.width, shot.width);
    ASSERT_EQ(shown.height, shot.height);
    goldentest::ExpectGoldenPicture(uiscreen::InterfaceScreenGoldenFolder(), "failures", shot.name, shown);
}

// The ally window over Sample2, whose local player 3 has two other ruling
// players (4 and 5): their two rows name them, the other two rows are
// empty, and the share labels show the local player's mana and gold at the
// sliders' percentages.
class InterfaceScreenAllyTest : public InterfaceScreenFixture {};

// The share labels' kinds (the label's options).
constexpr int32_t kAllyShareMana = 1;
constexpr int32_t kAllyShareGold = 2;

TEST_F(InterfaceScreenAllyTest, TheAllyWindowWithTwoOtherPlayersEqualsThePicture)
{
    constexpr int32_t kWidth = 1024, kHeight = 768;
    ASSERT_TRUE(StartSample2(kWidth, kHeight));
    PointTo(kWidth / 2, kHeight / 5);
    Frames(uiscreen::kInterfaceScreenFrames);
    CPlayer* local = world.GetPlayer(uint16_t(ui.LocalPlayer));
    ASSERT_NE(local, nullptr);
    GetSettings().Game.GameMode = 3;
    ToggleAllyWindow(0, 0, &ui);
    Frames(2);
    const CWindow* window = ui.Gui.FindWindow(42);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->Visible, 0);
    EXPECT_NE(ui.AllyWindowOpen, 0);
    CPlayer* first = ui.NthOtherPlayer(1);
    CPlayer* second = ui.NthOtherPlayer(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ui.NthOtherPlayer(3), nullptr) << "Sample2 has two other ruling players";
    // The rows in the player list's order: player 5, then player 4.
    EXPECT_EQ(int32_t(first->Number), 5);
    EXPECT_EQ(int32_t(second->Number), 4);
    EXPECT_EQ(std::u16string(first->Name), u"Umbrex 5");
    EXPECT_EQ(std::u16string(second->Name), u"Umbrex 4");
    // The rows of present players enabled, the two empty ones not; the share
    // labels' amounts at the sliders' first percent: no mana, 1% of 9000
    // gold.
    int32_t enabledRows = 0, disabledRows = 0;
    std::vector<int32_t> shares;
    for (const CButton* gadget = window->FirstGadget; gadget; gadget = gadget->Next) {
        if (gadget->OnDraw != DrawAllyLabel)
            continue;
        if (gadget->Arg2 == 0)
            (gadget->Enabled ? enabledRows : disabledRows) += 1;
        else if (gadget->Options == kAllyShareMana || gadget->Options == kAllyShareGold) {
            const auto* slider = dynamic_cast<const CVerticalSlider*>(gadget->Next);
            ASSERT_NE(slider, nullptr);
            shares.push_back(ui.ShareAmount(gadget->Options, slider->GetValue()));
        }
    }
    EXPECT_EQ(enabledRows, 2);
    EXPECT_EQ(disabledRows, 2);
    EXPECT_EQ(local->Money, 9000);
    EXPECT_EQ(local->CurrentMana, 0);
    EXPECT_EQ(shares, (std::vector<int32_t>{0, 90}));
    const goldentest::Picture shown = Presented();
    ASSERT_EQ(shown.width, kWidth);
    ASSERT_EQ(shown.height, kHeight);
    goldentest::ExpectGoldenPicture(uiscreen::InterfaceScreenGoldenFolder(), "failures", "ally_window_two_others_1024x768",
                                    shown);
}

INSTANTIATE_TEST_SUITE_P(Scenes, InterfaceScreenPagesTest, ::testing::ValuesIn(kPagesShots),
                         [](const ::testing::TestParamInfo<PagesShot>& info) { return std::string(info.param.name); });

} // namespace
