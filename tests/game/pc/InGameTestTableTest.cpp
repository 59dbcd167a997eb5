// The GUI test table of the in-game interface: one window over the whole
// virtual space (2560 x 1920) with a click button and a drag button of 400 x
// 400 units each. Its two drawing callbacks queue an empty 2-D primitive of
// layer 6 (depth 0.6) at the window's or gadget's screen position to the
// engine that is the owner; a gadget only while it is enabled, its render
// description carrying the flag 8.
#include "../gui/GuiTestSupport.h"

#include <vector>

#include "engine/EngineInterface.h"
#include "game/gui/Gadget.h"
#include "game/things/RenderInfo.h"

namespace {

constexpr float kInGameTestLayerDepth = 0.6f;   // layer 6
constexpr uint8_t kInGameTestHoverFlag = 8;

// Records the queued 2-D primitives: screen pixels, depth and the render
// description's first draw-flag byte.
class InGameTestTableEngine : public CEngineInterface {
public:
    struct Queued {
        int32_t x, y;
        float depth;
        uint8_t flags;
    };
    int32_t CreatePrimitive2D(int32_t x, int32_t y, float depth, CRenderInfo* info) override
    {
        queued.push_back(Queued{x, y, depth, info ? info->DrawFlags[0] : uint8_t(0)});
        return 1;
    }
    std::vector<Queued> queued;
};

void DrawTestWindow(CWindow* window, void* owner)
{
    QvRect rect, screen;
    window->GetRect(rect);
    window->Manager->VirtualToScreenRect(screen, rect);
    CRenderInfo empty;
    static_cast<InGameTestTableEngine*>(owner)->CreatePrimitive2D(screen.left, screen.top, kInGameTestLayerDepth,
                                                                  &empty);
}

void DrawTestGadget(CButton* gadget, void* owner)
{
    if (gadget->Enabled == 0)
        return;
    QvRect screen;
    gadget->GetScreenRect(screen);
    CRenderInfo empty;
    empty.DrawFlags[0] = kInGameTestHoverFlag;
    static_cast<InGameTestTableEngine*>(owner)->CreatePrimitive2D(screen.left, screen.top, kInGameTestLayerDepth,
                                                                  &empty);
}

const GadgetDescription kInGameTestGadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 1, .Width = 400, .Height = 400, .HitWidth = 400, .HitHeight = 400,
     .OnDraw = &DrawTestGadget},
    {.Type = kGadgetDragButton, .KeyId = 2, .X = 400, .Width = 400, .Height = 400, .HitWidth = 400,
     .HitHeight = 400, .OnDraw = &DrawTestGadget},
    {.KeyId = -1},
};
const WindowDescription kInGameTestWindow{.Id = 1, .Visible = 1, .Width = 2560, .Height = 1920, .HitWidth = 2560,
                                          .HitHeight = 1920, .OnDraw = &DrawTestWindow,
                                          .Gadgets = kInGameTestGadgets};
const WindowDescription kInGameTestEnd{.Id = -1};
const WindowDescription* const kInGameTestTable[] = {&kInGameTestWindow, &kInGameTestEnd};

class InGameTestTableTest : public guitest::GuiDisplayFixture {};

TEST_F(InGameTestTableTest, DrawQueuesLayerSixPrimitivesForTheWindowAndItsEnabledGadgets)
{
    CGuiManager manager;
    ASSERT_EQ(manager.CreateFromTable(kInGameTestTable, nullptr), 1);
    CWindow* window = manager.FindWindow(1);
    ASSERT_NE(window, nullptr);
    InGameTestTableEngine engine;
    manager.Draw(&engine);
    ASSERT_EQ(engine.queued.size(), 3u);
    // At 640 x 480 the drag button's x of 400 units is pixel 100.
    const int32_t expected[3][3] = {{0, 0, 0}, {0, 0, kInGameTestHoverFlag}, {100, 0, kInGameTestHoverFlag}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(engine.queued[i].x, expected[i][0]) << i;
        EXPECT_EQ(engine.queued[i].y, expected[i][1]) << i;
        EXPECT_EQ(engine.queued[i].flags, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(engine.queued[i].depth, kInGameTestLayerDepth) << i;
    }

    engine.queued.clear();
    window->FirstGadget->Next->Enabled = 0;
    manager.Draw(&engine);
    ASSERT_EQ(engine.queued.size(), 2u);
    EXPECT_EQ(engine.queued[1].x, 0);

    engine.queued.clear();
    window->Visible = 0;
    manager.Draw(&engine);
    EXPECT_TRUE(engine.queued.empty());
    manager.DeleteGadgets();
}

} // namespace
