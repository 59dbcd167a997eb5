// Clicks injected through the headless input reach the GUI and the panel
// of an attached interface: the gold counter (105), a room cell (the room
// tool and event 114) and a creature count (57) land on the game manager's
// ring in the frame that polls them.
#include "ControlPanelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/bridge/Camera.h"
#include "game/creatures/CreatureTypeData.h"

namespace {

using cptest::ControlPanelTest;

class ClickEngine : public CEngineInterface {
public:
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        if (handle)
            *handle = 9;
        return 1;
    }
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        if (index)
            *index = 1;
        return 1;
    }
    int32_t UpdateTexture(uint32_t, const QvSurface*, int32_t) override { return 1; }
    CCamera* GetCamera() override { return &camera; }
    int32_t GetCameraMode() override { return camera.Mode; }
    void SetAlternateViewport(const QvRect&) override {}
    CCamera camera;
};

class PanelClickTest : public ControlPanelTest {
protected:
    void SetUp() override
    {
        ControlPanelTest::SetUp();
        clickEngine.camera.Mode = 3;
        manager.Engine = &clickEngine;
        globals.HandCapacity = 8;
        previousGlobals = GetGlobalVariables();
        SetGlobalVariables(&globals);
        face->GameManager = nullptr;
        MoveTo(320, 240);
    }
    void TearDown() override
    {
        manager.DetachPlayerInterface();
        face->Detach();
        SetGlobalVariables(previousGlobals);
        ControlPanelTest::TearDown();
    }
    static void MoveTo(int32_t x, int32_t y) { ASSERT_TRUE(fixtures::MovePointerTo(x, y)); }
    // A left click at a screen pixel, then frames until it is handled.
    void ClickAt(int32_t x, int32_t y)
    {
        MoveTo(x, y);
        const uint32_t before = GetPendingInputCount();
        platform::InjectMouseButton(0, true);
        platform::InjectMouseButton(0, false);
        ASSERT_TRUE(fixtures::WaitUntil([](int32_t n, int32_t) { return GetPendingInputCount() >= uint32_t(n); },
                                        int32_t(before + 2), 0));
        for (int32_t i = 0; i < 8 && GetPendingInputCount() > 0; ++i)
            face->ProcessInput(1);
        face->ProcessInput(1);
    }
    // The ring's commands other than the camera and scroll ones.
    std::vector<std::string> PanelCommands()
    {
        std::vector<std::string> out;
        for (const std::string& c : Issued())
            if (c.rfind("105:", 0) == 0 || c.rfind("114:", 0) == 0 || c.rfind("57:", 0) == 0)
                out.push_back(c);
        return out;
    }
    static QvPoint Screen(int32_t x, int32_t y) { return {x * 640 / 2560, y * 480 / 1920}; }

    ClickEngine clickEngine;
    GlobalVariables globals;
    GlobalVariables* previousGlobals = nullptr;
};

TEST_F(PanelClickTest, ClicksOnTheGoldCounterARoomCellAndACreatureCount)
{
    FillTypes();
    AddCreatureType(1, 1);
    const int32_t idle = StateWithActivity(5);
    ASSERT_GT(idle, 0);
    CCreature& worker = OwnCreature(1, idle);
    world.player.NumberOfCreatureTypes = 1;
    ASSERT_EQ(manager.AttachPlayerInterface(face.get(), world.player.TagId), 1);
    face->LeadCreatureTypeId = 1;
    face->CountPanelCreatures();
    face->PlacePanel();
    OnPanelTabPress(251, 1, face.get());
    Issued();
    // The gold counter: window 21 at (0, 20), its gadget at x 680, 400 x 88.
    const QvPoint gold = Screen(680 + 200, 20 + 44);
    ClickAt(gold.x, gold.y);
    EXPECT_EQ(PanelCommands(), (std::vector<std::string>{"105:100,0,0"}));
    // The first room cell of the rooms page alone: 264 units at (548, 1612).
    const QvPoint cell = Screen(548 + 100, 1612 + 100);
    ClickAt(cell.x, cell.y);
    EXPECT_EQ(PanelCommands(), (std::vector<std::string>{"114:1,2,0"}));
    EXPECT_EQ(face->ToolState, 3);
    EXPECT_EQ(face->ToolRoomType, 2);
    // The creature page: the totals row's first cell (the lead type's
    // column 2 holds nothing; the fixed lead cell in window 6 picks up).
    OnPanelTabPress(248, 4, face.get());
    Issued();
    CWindow* fixed = face->Gui.FindWindow(6);
    ASSERT_NE(fixed, nullptr);
    ASSERT_EQ(fixed->Visible, 1);
    CButton* lead = fixed->FirstGadget->Next->Next->Next;
    QvRect rect;
    lead->GetRect(rect);
    const QvPoint count = Screen((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    ClickAt(count.x, count.y);
    EXPECT_EQ(PanelCommands(), (std::vector<std::string>{"57:" + std::to_string(worker.TagId) + ",0,0"}));
}

} // namespace
