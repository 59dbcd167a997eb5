// The in-game GUI's set-up and tear-down, the frame pass's branches, the
// panel band, the sparkles and the confirmation page.
#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <vector>

#include "ControlPanelTestSupport.h"
#include "game/bridge/Camera.h"
#include "game/gui/GuiSprites.h"
#include "library/GameSettings.h"
#include "library/Random.h"

namespace {

using cptest::ControlPanelTest;

// Counts textures, refuses those of one name prefix, records 2-D
// primitives and answers a camera in a mode the test sets.
class GuiSetupEngine : public cptest::CpEngine {
public:
    // The search from position 0 only is a starts-with test, and an empty prefix refuses nothing.
    // Indices count up from 1, so each texture made has its own.
    int32_t CreateTexture(const char* name, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        if (!refusePrefix.empty() && std::string(name).rfind(refusePrefix, 0) == 0)
            return 0;
        *index = ++textures;
        return 1;
    }
    int32_t UpdateTexture(uint32_t, const QvSurface*, int32_t) override { return 1; }
    int32_t CreatePrimitive2D(int32_t x, int32_t y, float depth, CRenderInfo*) override
    {
        // The depth is cut to a whole number, which lets tests compare layers exactly.
        primitives.push_back({x, y, int32_t(depth)});
        return 1;
    }
    // Null stands for a level without a camera, a case the frame pass has to bear.
    CCamera* GetCamera() override { return noCamera ? nullptr : &camera; }
    int32_t GetCameraMode() override { return mode; }

    struct Primitive {
        int32_t x, y, layer;
    };
    std::string refusePrefix;
    uint32_t textures = 0;
    std::vector<Primitive> primitives;
    CCamera camera;
    int32_t mode = 0;
    bool noCamera = false;
};

// Type ids in table order from 1.
class LeadTypeWorld : public cptest::CpWorld {
public:
    // Index 0 is type 1, index 1 is type 2 and so on; 0 answers an index outside the table.
    uint8_t GetCreatureTypeIdAt(int32_t index) override
    {
        return index >= 0 && index < GetNumberOfCreatureTypes() ? uint8_t(index + 1) : 0;
    }
};

// Records the parts of the frame pass in the order they run.
class RecordingGuiInterface : public CDefaultPlayerInterface {
public:
    // Each override notes its name and draws nothing, so a test sees which parts DrawGui calls,
    // while DrawGui itself and the sparkles still run the real code.
    void DrawGuiWindows() override { steps.push_back("windows"); }
    void DrawTooltipPass() override { steps.push_back("tooltip"); }
    void DrawManaPanel() override { steps.push_back("mana"); }
    void DrawObjectiveArrows() override { steps.push_back("arrows"); }
    void DrawMinimapPass() override { steps.push_back("minimap"); }
    void DrawNorthPointer() override { steps.push_back("north"); }
    void DrawPossessionDisplay() override { steps.push_back("possession"); }
    std::vector<std::string> steps;
};

// Builds on the control panel fixture but puts an engine in place that records what is drawn.
// Tests call BuildGui for the windows and gadgets and then, where they need the text bitmaps,
// CreateGuiObjects.
class GuiSetupTest : public ControlPanelTest {
protected:
    void SetUp() override
    {
        ControlPanelTest::SetUp();
        // After the base set-up, so that this engine is the one the manager keeps.
        manager.Engine = &guiEngine;
        savedMode = GetSettings().Game.GameMode;
    }
    void TearDown() override
    {
        GetSettings().Game.GameMode = savedMode;
        if (face)
            face->DestroyGuiObjects();
        ControlPanelTest::TearDown();
    }
    // Swaps the fixture's interface for the recording one.
    RecordingGuiInterface& UseRecorder()
    {
        // The new interface starts without windows, so BuildGui has to follow. Storing it in the
        // fixture destroys the former one, and the returned reference lasts until the next call.
        auto recorder = std::make_unique<RecordingGuiInterface>();
        RecordingGuiInterface& out = *recorder;
        recorder->GameManager = &manager;
        recorder->World = &world;
        recorder->LocalPlayer = world.player.TagId;
        face = std::move(recorder);
        return out;
    }
    GuiSetupEngine guiEngine;
    int32_t savedMode = 0;
};

// Follows the text bitmaps through making, lookup by name, freeing and making again, with the
// fields that set-up resets checked on the way.
TEST_F(GuiSetupTest, SetUpMakesEveryTextBitmapAtScreenSizeAndTearDownFreesThem)
{
    BuildGui();
    face->CreateGuiObjects();
    EXPECT_EQ(face->GuiObjectsBuilt, 1);
    EXPECT_EQ(face->PanelBandVisible, 1);
    EXPECT_EQ(face->HoveredItemKind, 6);
    EXPECT_EQ(face->LastFightParty, -1);
    for (const TextBitmap& bitmap : face->GuiTexts)
        EXPECT_EQ(bitmap.Valid, 1) << bitmap.Name;
    // 1440 x 100 virtual units on a 640 x 480 screen.
    const TextBitmap* info = face->FindGuiText("PointerInfo");
    ASSERT_NE(info, nullptr);
    // Four virtual units make a pixel in both directions: 1440 / 4 = 360 and 100 / 4 = 25.
    EXPECT_EQ(info->Width, 360);
    EXPECT_EQ(info->Height, 25);
    EXPECT_EQ(face->FindGuiText("Player Name Text"), &face->GuiTexts[16]);
    EXPECT_EQ(face->FindGuiText("Nothing"), nullptr);
    // The minimap reset: the whole map's colour codes, the world's flags.
    ASSERT_FALSE(world.recomputes.empty());
    // The last recompute covers the 64 x 64 level from corner to corner.
    EXPECT_EQ(world.recomputes.back(), "0,0,64,64");
    EXPECT_EQ(world.WorldFlag1, -1);
    EXPECT_EQ(world.WorldFlag2, 0);

    face->DestroyGuiObjects();
    EXPECT_EQ(face->GuiObjectsBuilt, 0);
    EXPECT_EQ(face->GuiSprites, nullptr);
    // Both the flag and the pixels have to go; a flag alone would leave the memory held.
    for (const TextBitmap& bitmap : face->GuiTexts) {
        EXPECT_EQ(bitmap.Valid, 0);
        EXPECT_EQ(bitmap.Surface.data, nullptr);
    }
    // Twice is harmless; a second set-up replaces the first.
    face->DestroyGuiObjects();
    face->CreateGuiObjects();
    face->CreateGuiObjects();
    EXPECT_EQ(face->FindGuiText("ToolTip")->Valid, 1);
}

TEST_F(GuiSetupTest, ABitmapWhoseTexturesFailStaysInvalidAndTheOthersAreMade)
{
    BuildGui();
    // Only textures whose names start with this are refused, so the failure stays with one bitmap.
    guiEngine.refusePrefix = "ToolTip";
    face->CreateGuiObjects();
    EXPECT_EQ(face->FindGuiText("ToolTip")->Valid, 0);
    // A bitmap whose textures fail gives its pixels back at once, not just at tear-down.
    EXPECT_EQ(face->FindGuiText("ToolTip")->Surface.data, nullptr);
    EXPECT_EQ(face->FindGuiText("Options")->Valid, 1);
    // Drawing a failed bitmap queues nothing.
    face->DrawGuiText(*face->FindGuiText("ToolTip"), 0, 0, 0);
    EXPECT_TRUE(guiEngine.primitives.empty());
    face->DestroyGuiObjects();
    for (const TextBitmap& bitmap : face->GuiTexts)
        EXPECT_EQ(bitmap.Surface.data, nullptr);
}

// The two bits are 0x01 and 0x80, and a type needs both, 0x81. In the second case types 1 and 2
// have one bit each and type 3 is chosen; in the first all three qualify and the lowest id wins.
TEST_F(GuiSetupTest, TheLeadCreatureTypeIsTheFirstWithBothFlagBits)
{
    struct Case {
        std::vector<uint32_t> flags;   // types 1, 2, 3 in order
        uint8_t lead;
    };
    const Case cases[] = {
        {{0x81, 0x81, 0x81}, 1},
        {{0x01, 0x80, 0x81}, 3},
        {{0x01, 0x81, 0x00}, 2},
        // None qualifies: the id reached after stepping past all three.
        {{0x01, 0x80, 0x00}, 4},
    };
    LeadTypeWorld typed;
    face->World = &typed;
    for (const Case& c : cases) {
        for (uint8_t id = 1; id <= 3; ++id)
            typed.AddCreatureType(id, 1).TypeFlags = c.flags[id - 1];
        EXPECT_EQ(face->FindLeadCreatureTypeId(), c.lead) << int(c.lead);
    }
    // The typed world ends with this test, so the interface must point back to the fixture's
    // before then.
    face->World = &world;
}

// With no camera, in mode 11, with player flag 19 set, or with the GUI disabled, nothing happens
// at all. Mode 18 only moves the sparkles. Mode 2 runs a shorter list, unless the game is paused,
// when the whole list runs as in mode 0.
TEST_F(GuiSetupTest, TheFramePassRunsTheBranchesOfTheCameraAndThePlayer)
{
    struct Case {
        const char* name;
        int32_t mode;
        bool noCamera;
        int32_t enabled;
        int32_t paused;
        uint32_t playerFlags;
        std::vector<std::string> steps;
        bool sparklesMove;
    };
    const std::vector<std::string> whole = {"windows", "tooltip", "mana", "arrows", "minimap", "north"};
    const std::vector<std::string> firstPerson = {"mana", "minimap", "north"};
    const Case cases[] = {
        {"no camera", 0, true, 1, 0, 0, {}, false},
        {"mode 11", 11, false, 1, 0, 0, {}, false},
        {"chat only", 0, false, 1, 0, 1u << 19, {}, false},
        {"inactive", 0, false, 0, 0, 0, {}, false},
        {"path", 18, false, 1, 0, 0, {}, true},
        {"first person", 2, false, 1, 0, 0, firstPerson, true},
        {"paused first person", 2, false, 1, 1, 0, whole, true},
        {"free", 0, false, 1, 0, 0, whole, true},
    };
    for (const Case& c : cases) {
        // A fresh recorder for each case, so no steps or sparkle frames carry over.
        RecordingGuiInterface& recorder = UseRecorder();
        BuildGui();
        recorder.CreateGuiObjects();
        recorder.GuiEnabled = c.enabled;
        guiEngine.mode = c.mode;
        guiEngine.noCamera = c.noCamera;
        manager.Paused = c.paused;
        world.player.PlayerFlags = c.playerFlags;
        // Read after set-up, so the comparison shows only what this one DrawGui call did to the
        // first sparkle's frame.
        const uint8_t frame = recorder.GuiAnimation[0];
        recorder.DrawGui();
        EXPECT_EQ(recorder.steps, c.steps) << c.name;
        EXPECT_EQ(recorder.GuiAnimation[0] != frame, c.sparklesMove) << c.name;
        recorder.DestroyGuiObjects();
        recorder.Gui.DeleteGadgets();
    }
    manager.Paused = 0;
    world.player.PlayerFlags = 0;
}

TEST_F(GuiSetupTest, TheWholePassDrawsTheOptionsAndAllyTextsAtTheirPoints)
{
    BuildGui();
    face->CreateGuiObjects();
    face->GuiEnabled = 1;
    guiEngine.mode = 0;
    // Counts the primitives on layer 8 whose corner is exactly at this point, so a text drawn
    // twice would give 2.
    auto tilesAt = [&](int32_t x, int32_t y) {
        int32_t n = 0;
        for (const auto& p : guiEngine.primitives)
            n += p.x == x && p.y == y && p.layer == 8 ? 1 : 0;
        return n;
    };
    face->DrawGui();
    EXPECT_EQ(tilesAt(0, 45), 0);
    // The record grows with each pass, so it is emptied before the second one.
    guiEngine.primitives.clear();
    face->OptionsOpen = 1;
    face->AllyWindowOpen = 1;
    face->DrawGui();
    // Virtual (0, 180) and (280, 240) on 640 x 480: the first tile of each.
    EXPECT_EQ(tilesAt(0, 45), 1);
    // 280 / 4 = 70 and 240 / 4 = 60.
    EXPECT_EQ(tilesAt(70, 60), 1);
    // 2560 x 1280 units are 640 x 320 pixels: 5 x 10 tiles.
    EXPECT_EQ(tilesAt(4 * 128, 45 + 9 * 32), 1);
    face->OptionsOpen = 0;
    face->AllyWindowOpen = 0;
}

TEST_F(GuiSetupTest, SparklesWrapAfterFrame15WithNewLowBytes)
{
    // A sparkle is four bytes: its frame, two position bytes, and one that goes up by one when the
    // frame wraps, here from 3 to 4.
    uint8_t* sparkle = face->GuiAnimation;
    sparkle[0] = 15;
    sparkle[1] = 1;
    sparkle[2] = 2;
    sparkle[3] = 3;
    face->AnimationSeed = 12345;
    // A copy of the seed draws the same numbers in the same order, first below 2943 and then below
    // 2851. Swapping the two draws in the interface would change both bytes.
    uint32_t seed = 12345;
    const uint8_t x = uint8_t(Random(2943, &seed, __FILE__, __LINE__));
    const uint8_t y = uint8_t(Random(2851, &seed, __FILE__, __LINE__));
    face->AdvanceSparkles();
    EXPECT_EQ(sparkle[0], 0);
    EXPECT_EQ(sparkle[1], x);
    EXPECT_EQ(sparkle[2], y);
    EXPECT_EQ(sparkle[3], 4);
    // Equal seeds also show that exactly these two numbers were drawn.
    EXPECT_EQ(face->AnimationSeed, seed);
}

TEST_F(GuiSetupTest, ThePanelBandRepeatsPastTheRightEdgeAndTheNoGoIconIsSquare)
{
    // Only the two entries that the band and the icon use are filled in.
    GuiSpriteSet sprites;
    sprites.Entries[71].Kind = 1;
    sprites.Entries[71].Flags = 1;
    sprites.Entries[236].Kind = 1;
    sprites.Entries[236].Flags = 1;
    BuildGui();
    face->GuiSprites = &sprites;
    face->PanelBandVisible = 1;
    face->DrawPanelBand();
    // 640 pixels: from 118 in steps of 72, the last copy at 622.
    ASSERT_EQ(guiEngine.primitives.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(guiEngine.primitives[i].x, 118 + 72 * int32_t(i));
        EXPECT_EQ(guiEngine.primitives[i].y, 400);
        EXPECT_EQ(guiEngine.primitives[i].layer, 9);
    }
    guiEngine.primitives.clear();
    face->PanelBandVisible = 0;
    face->DrawPanelBand();
    EXPECT_TRUE(guiEngine.primitives.empty());
    face->DrawCameraNoGoIcon();
    ASSERT_EQ(guiEngine.primitives.size(), 1u);
    // 640 - 32, so the icon starts 32 pixels left of the screen's edge.
    EXPECT_EQ(guiEngine.primitives[0].x, 608);
    EXPECT_EQ(guiEngine.primitives[0].layer, 6);
    // The sprite set is local to this test, so the interface lets go of it before TearDown
    // destroys the GUI's objects.
    face->GuiSprites = nullptr;
}

TEST_F(GuiSetupTest, TheConfirmationPageCarriesTheActionAndAnswersYesOrNo)
{
    BuildGui();
    // The action, 2, goes into gadgets 2 and 4, and the second number into the window, so the page
    // itself carries what the answer is about.
    OnConfirmPageOpen(2, 1269, face.get());
    EXPECT_EQ(Window(35)->Extra, 1269);
    EXPECT_EQ(Gadget(35, 2)->Param1, 2);
    EXPECT_EQ(Gadget(35, 4)->Param1, 2);
    Window(22)->Visible = 0;
    Window(35)->Visible = 1;
    // Refusing leads back to the page the question came from: window 22 for action 2, window 34
    // for action 1.
    OnConfirmNo(2, 0, face.get());
    EXPECT_EQ(Window(35)->Visible, 0);
    EXPECT_EQ(Window(22)->Visible, 1);
    Window(35)->Visible = 1;
    OnConfirmNo(1, 0, face.get());
    EXPECT_EQ(Window(34)->Visible, 1);

    struct Case {
        int32_t gameMode;
        bool ownCampaign;
        int32_t window;
    };
    // The window to return to depends on the game mode and on player flag 22. Mode 3 without the
    // flag keeps the value already there, 77, and mode 5 gives 0.
    const Case cases[] = {{1, true, 26}, {1, false, 37}, {2, true, 45}, {2, false, 9}, {3, true, 27},
                          {3, false, 77}, {4, true, 42}, {4, false, 38}, {5, false, 0}};
    for (const Case& c : cases) {
        GetSettings().Game.GameMode = c.gameMode;
        world.player.PlayerFlags = c.ownCampaign ? (1u << 22) : 0;
        // Preset to a value no other case expects, so a window left unchanged can be told from one
        // that was chosen.
        face->FrontEndReturnWindow = 77;
        OnConfirmYes(1, 0, face.get());
        EXPECT_EQ(face->FrontEndReturnWindow, c.window) << c.gameMode << c.ownCampaign;
        EXPECT_EQ(Issued(), std::vector<std::string>{"1:0,0,0"});
    }
    OnConfirmYes(3, 0, face.get());
    EXPECT_EQ(Issued(), std::vector<std::string>{"125:0,0,0"});
    // Restarting is confirmed from the open menu, which closes and resumes.
    face->OptionsOpen = 1;
    OnConfirmYes(2, 0, face.get());
    EXPECT_EQ(Issued(), (std::vector<std::string>{"102:0,0,0", "92:0,0,0"}));
    EXPECT_EQ(face->OptionsOpen, 0);
    // An action the page does not know issues no command.
    OnConfirmYes(9, 0, face.get());
    EXPECT_TRUE(Issued().empty());
    world.player.PlayerFlags = 0;
}

TEST_F(GuiSetupTest, TheQueryButtonTakesTheQueryToolAndTellsTheScripts)
{
    BuildGui();
    OnQueryButtonPress(0, 0, face.get());
    EXPECT_EQ(face->ToolState, 10);
    // The tool changes at once in the interface, while the scripts hear of it through command 114.
    EXPECT_EQ(Issued(), std::vector<std::string>{"114:0,1,0"});
}

} // namespace

namespace {

// Bit 6 of the level's option byte opens the objective page (window 33) at
// set-up; without it the page stays shut. Opening it issues no command.
TEST_F(GuiSetupTest, TheLevelsOptionBitSixOpensTheObjectivePage)
{
    // The first round, with no option bits set, records the commands that set-up issues anyway;
    // the later rounds must issue the same ones.
    std::optional<std::vector<std::string>> plain;
    for (const uint8_t option : {uint8_t(0x00), uint8_t(0x40), uint8_t(0xBF)}) {
        // Each round builds the table afresh; the last round's gadgets go.
        face->Gui.DeleteGadgets();
        BuildGui();
        // Set before CreateGuiObjects, which reads it. The value 0xBF has all bits but bit 6, so
        // no other bit can be what opens the page.
        world.LevelOptionByte = option;
        face->OptionsPageWord = 0;
        face->CreateGuiObjects();
        CWindow* page = face->Gui.FindWindow(33);
        ASSERT_NE(page, nullptr);
        const bool opened = (option & 0x40) != 0;
        EXPECT_EQ(page->Visible, opened ? 1 : 0) << int32_t(option);
        EXPECT_EQ(face->OptionsPageWord, opened ? 1 : 0) << int32_t(option);
        const std::vector<std::string> issued = Issued();
        if (!plain)
            plain = issued;
        EXPECT_EQ(issued, *plain) << int32_t(option);
        face->DestroyGuiObjects();
    }
}

} // namespace
