// The input step's frame work around the passes, over a small attached
// world on a manual clock: the possessed creature following the camera once
// a turn, the ability hold's end, the panel's recount and rebuild, the load
// page's saved game, and the input method around a GUI text entry with the
// candidate list; and a text bitmap drawn as one sprite per tile.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "game/bridge/Camera.h"
#include "game/creatures/Creature.h"
#include "game/gui/GadgetSounds.h"
#include "game/gui/TextGadgets.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/support/WorldDoubles.h"
#include "game/world/CommandTestSupport.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"

namespace {

class FrameStepEngine : public CEngineInterface {
public:
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        if (handle)
            *handle = 1;
        return 1;
    }
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        if (index)
            *index = ++made;
        return 1;
    }
    CCamera* GetCamera() override { return &camera; }
    int32_t GetCameraMode() override { return camera.Mode; }
    CCamera camera;
    uint32_t made = 100;
};

// Counts the ability calls and answers the input method's attach as told.
class FrameStepInterface : public CDefaultPlayerInterface {
public:
    void UseAbility() override { calls.push_back("first"); }
    void UseSecondAbility() override { calls.push_back("second"); }
    int32_t AttachInputMethod() override
    {
        calls.push_back("ime attach");
        return imeAnswer;
    }
    void DetachInputMethod() override { calls.push_back("ime detach"); }
    int32_t CountInputMethodCandidates() override { return candidates; }
    std::vector<std::string> calls;
    int32_t imeAnswer = 0;
    int32_t candidates = 0;
};

// Records the sounds played without a position.
class FrameStepSound : public gametest::RecordingSound {
public:
    SoundHandle PlaySound(SoundHandle, SoundBankHandle bank, int32_t sample) override
    {
        plain.push_back({bank, sample});
        return 0;
    }
    std::vector<std::pair<SoundBankHandle, int32_t>> plain;
};

class InputFrameStepsTest : public commandtest::CommandFixture {
protected:
    void SetUp() override
    {
        clock.emplace(uint64_t(3000) * 1000);
        InitTimer();
        CommandFixture::SetUp();
        engine.camera.Mode = 3;
        manager.Engine = &engine;
        manager.World = world.get();
        SetSoundSystem(&sound);
    }
    void TearDown() override
    {
        manager.DetachPlayerInterface();
        manager.Engine = nullptr;
        manager.World = nullptr;
        SetSoundSystem(nullptr);
        CommandFixture::TearDown();
        clock.reset();
        InitTimer();
    }
    void AttachUi() { ASSERT_EQ(manager.AttachPlayerInterface(&ui, local), 1); }
    // The ring's commands of one type.
    std::vector<PlayerCommand> Take(int32_t type)
    {
        std::vector<PlayerCommand> out;
        PlayerCommand command;
        while (manager.CommandRing.Pop(&command))
            if (command.Type == type)
                out.push_back(command);
        return out;
    }

    std::optional<platform::ManualClock> clock;
    FrameStepEngine engine;
    FrameStepSound sound;
    FrameStepInterface ui;
};

TEST_F(InputFrameStepsTest, ThePossessedCreatureFollowsTheCameraOnceATurn)
{
    commandtest::GameModeGuard mode(1);
    OpenGrid(8, 8);
    FillRect(1, 1, 6, 6, maptest::kFloor, neutral);
    DefineCreatureType(1).ViewHeight = 1500;
    CCreature* creature = AddCreature(1, local, Centre(3), Centre(3));
    ASSERT_NE(creature, nullptr);
    AttachUi();
    Local().CreaturePossessed = creature->TagId;
    engine.camera.Mode = 2;
    engine.camera.Position = CFixedVector{3 * 4096 + 100, 3 * 4096 + 200, 0};
    engine.camera.ViewOffset = CFixedVector{10, -20, 0};
    engine.camera.Angles[CCamera::kYaw] = 700;

    ui.ProcessInput(1);
    std::vector<PlayerCommand> follow = Take(25);
    ASSERT_EQ(follow.size(), 1u);
    EXPECT_EQ(follow[0].Param1, 3 * 4096 + 110);
    EXPECT_EQ(follow[0].Param2, 3 * 4096 + 180);
    EXPECT_EQ(follow[0].Param3, (700 << 16) | 1500);
    EXPECT_EQ(follow[0].Player, local);
    // The same turn: nothing more; the next: again.
    ui.ProcessInput(1);
    EXPECT_TRUE(Take(25).empty());
    ++manager.GameTurn;
    ui.ProcessInput(1);
    EXPECT_EQ(Take(25).size(), 1u);
    // Outside the walking mode, or without a possessed creature, nothing.
    ++manager.GameTurn;
    engine.camera.Mode = 1;
    ui.ProcessInput(1);
    EXPECT_TRUE(Take(25).empty());
    engine.camera.Mode = 2;
    Local().CreaturePossessed = 0;
    ui.ProcessInput(1);
    EXPECT_TRUE(Take(25).empty());
}

TEST_F(InputFrameStepsTest, TheAbilityHoldRunsItsAbilityOnceWhenItEnds)
{
    commandtest::GameModeGuard mode(1);
    OpenGrid(4, 4);
    AttachUi();
    struct Case {
        int32_t kind;
        const char* call;
    };
    for (const Case& c : {Case{1, "first"}, Case{2, "second"}}) {
        SCOPED_TRACE(c.kind);
        ui.calls.clear();
        ui.TimedBarStart = GetTimerMilliseconds();
        ui.TimedBarEnd = GetTimerMilliseconds() + 400;
        ui.TimedBarKind = c.kind;
        clock->AdvanceMilliseconds(399);
        ui.ProcessInput(1);
        EXPECT_TRUE(ui.calls.empty());
        clock->AdvanceMilliseconds(1);
        ui.ProcessInput(1);
        EXPECT_EQ(ui.calls, std::vector<std::string>{c.call});
        EXPECT_EQ(ui.TimedBarEnd, 0u);
        EXPECT_EQ(ui.TimedBarKind, 0);
        ui.ProcessInput(1);
        EXPECT_EQ(ui.calls.size(), 1u);
    }
}

TEST_F(InputFrameStepsTest, AChangedPanelCountIsStoredAndLaysThePanelOutAgain)
{
    commandtest::GameModeGuard mode(1);
    OpenGrid(4, 4);
    AttachUi();
    ASSERT_EQ(ui.GuiBuilt, 1);
    uint8_t rooms = 0, items = 0;
    ui.CountListedPanelItems(rooms, items);
    // Play starts with the counts as they stand: no rebuild.
    EXPECT_EQ(ui.ShownRoomCount, rooms);
    EXPECT_EQ(ui.ShownItemCount, items);
    ui.ToolState = 3;
    ui.ProcessInput(1);
    EXPECT_EQ(ui.ToolState, 3) << "equal counts leave the GUI alone";

    // A count that differs: stored, and the panel laid out again; the GUI
    // and the player's tool stay.
    const uint32_t textures = engine.made;   // a GUI build makes its text bitmaps' textures
    ui.ShownRoomCount = uint8_t(rooms + 1);
    ui.ProcessInput(1);
    EXPECT_EQ(ui.ShownRoomCount, rooms);
    EXPECT_EQ(ui.ToolState, 3);
    EXPECT_EQ(ui.GuiBuilt, 1);
    EXPECT_EQ(engine.made, textures);
    ui.ShownItemCount = uint8_t(items + 2);
    ui.ProcessInput(1);
    EXPECT_EQ(ui.ShownItemCount, items);
    EXPECT_EQ(ui.ToolState, 3);
    // Outside the main views the panel is not counted.
    ui.ShownItemCount = uint8_t(items + 2);
    engine.camera.Mode = 7;
    ui.ProcessInput(1);
    EXPECT_EQ(ui.ShownItemCount, uint8_t(items + 2));
    // A GUI torn down (around a load) is not built again by the count.
    engine.camera.Mode = 3;
    ui.DestroyGui();
    ui.ProcessInput(1);
    EXPECT_EQ(ui.GuiBuilt, 0);
}

TEST_F(InputFrameStepsTest, TheLoadPagesChoiceLoadsOnceAndPlaysTheLoadSample)
{
    commandtest::GameModeGuard mode(1);
    OpenGrid(4, 4);
    AttachUi();
    GadgetSoundRow& row = GetGadgetSoundTable()[25];
    const uint32_t savedBank = row.BankHandle;
    row.BankHandle = 4321;
    // A file that is not there: the world refuses it, and the request is
    // still used up.
    std::snprintf(ui.SaveGamePath, sizeof ui.SaveGamePath, "%s", "NoSuchFolder/none.sav");
    ui.LoadRequested = 1;
    ui.ProcessInput(1);
    EXPECT_EQ(ui.LoadRequested, 0);
    ASSERT_EQ(sound.plain.size(), 1u);
    EXPECT_EQ(sound.plain[0].first, 4321u);
    EXPECT_EQ(sound.plain[0].second, 833);
    ui.ProcessInput(1);
    EXPECT_EQ(sound.plain.size(), 1u);
    row.BankHandle = savedBank;
}

TEST_F(InputFrameStepsTest, TheInputMethodFollowsTheTextEntryAndAFailedAttachIsNotRetried)
{
    commandtest::GameModeGuard mode(1);
    OpenGrid(4, 4);
    AttachUi();
    CWindow* list = ui.Gui.FindWindow(52);
    ASSERT_NE(list, nullptr);
    list->Visible = 1;
    // No input method (the attach answers 0): tried once while the entry
    // runs, and the candidate list stays hidden.
    ui.Gui.TextEntryActive = 1;
    ui.ProcessInput(1);
    ui.ProcessInput(1);
    EXPECT_EQ(ui.calls, std::vector<std::string>{"ime attach"});
    EXPECT_EQ(ui.InputMethodAttached, 0);
    EXPECT_EQ(list->Visible, 0);
    ui.Gui.TextEntryActive = 0;
    ui.ProcessInput(1);
    EXPECT_EQ(ui.calls.size(), 1u) << "nothing attached, nothing to detach";
    // A new entry tries again; this time the input method is there.
    ui.calls.clear();
    ui.imeAnswer = 1;
    ui.candidates = 3;
    CWindow* chat = ui.Gui.FindWindow(21);
    ASSERT_NE(chat, nullptr);
    ASSERT_NE(chat->FirstGadget, nullptr);
    ui.Gui.TextGadget = static_cast<CTextInput*>(chat->FirstGadget);
    QvRect entry;
    chat->FirstGadget->GetRect(entry);
    ui.Gui.TextEntryActive = 1;
    ui.ProcessInput(1);
    EXPECT_EQ(ui.calls, std::vector<std::string>{"ime attach"});
    EXPECT_EQ(ui.InputMethodAttached, 1);
    EXPECT_EQ(list->Visible, 1);
    EXPECT_EQ(list->Y, entry.top + 160);
    // No candidates: hidden; the entry ends: detached.
    ui.candidates = 0;
    ui.ProcessInput(1);
    EXPECT_EQ(list->Visible, 0);
    ui.Gui.TextEntryActive = 0;
    ui.Gui.TextGadget = nullptr;
    ui.ProcessInput(1);
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"ime attach", "ime detach"}));
    EXPECT_EQ(ui.InputMethodAttached, 0);
}

// ---- Drawing a text bitmap ---------------------------------------------------

std::vector<std::string>& DrawnTiles()
{
    static std::vector<std::string> tiles;
    return tiles;
}

void RecordTile(int32_t x, int32_t y, int32_t width, int32_t height, float depth, uint32_t texture)
{
    char line[96];
    std::snprintf(line, sizeof line, "%d,%d %dx%d z%.2f t%u", x, y, width, height, double(depth), texture);
    DrawnTiles().push_back(line);
}

TEST(TextBitmapDraw, OneSpritePerTileRowByRowAtTheLayersDepth)
{
    FrameStepEngine engine;
    TextBitmap bitmap;
    ASSERT_EQ(CreateTextBitmap(&engine, 300, 40, "General Text", bitmap), 1);
    const TextBitmapTileDrawer previous = SetTextBitmapTileDrawer(&RecordTile);
    DrawnTiles().clear();
    DrawTextBitmap(bitmap, 10, 20, 3);
    EXPECT_EQ(DrawnTiles(), (std::vector<std::string>{
                                "10,20 128x32 z0.30 t101", "138,20 128x32 z0.30 t102", "266,20 128x32 z0.30 t103",
                                "10,52 128x32 z0.30 t104", "138,52 128x32 z0.30 t105", "266,52 128x32 z0.30 t106"}));
    // A bitmap whose creation failed, or freed, draws nothing.
    DrawnTiles().clear();
    TextBitmap never;
    DrawTextBitmap(never, 0, 0, 0);
    FreeTextBitmap(bitmap);
    DrawTextBitmap(bitmap, 0, 0, 0);
    EXPECT_TRUE(DrawnTiles().empty());
    SetTextBitmapTileDrawer(previous);
}

}  // namespace
