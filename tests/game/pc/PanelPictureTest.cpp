// The control panel's drawing as a picture: the 2-D primitives its windows
// queue (the rooms page pinned beside the spells page, the tab bar with a flashing
// tab, the gold counter during a pay-day warning; the creature page in each
// mode) are filled in layer order, each sprite in a colour of its own
// handle times its tint, added where the sprite is added, on a black frame
// at 640 x 480 and 1024 x 768; compared exactly with the committed pictures
// (DEEPS_WRITE_GOLDEN=folder rewrites them).
#include "ControlPanelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/GoldenPicture.h"
#include "fixtures/BuildPaths.h"
#include "fixtures/TempDir.h"
#include "game/gui/GuiSprites.h"
#include "game/things/RenderInfo.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"

namespace {

using cptest::ControlPanelTest;

class PictureEngine : public CEngineInterface {
public:
    struct Sprite {
        int32_t x, y, width, height, layer;
        uint32_t handle, flags;
        uint8_t tint[4];
    };
    int32_t CreatePrimitive2D(int32_t x, int32_t y, float depth, CRenderInfo* info) override
    {
        if (!info || !info->Animation)
            return 0;
        Sprite s{x, y, int32_t(info->Animation->ParameterU32(0)), int32_t(info->Animation->ParameterU32(4)),
                 int32_t(depth), info->Animation->Handle, info->Animation->Flags, {}};
        std::copy(info->Tint, info->Tint + 4, s.tint);
        sprites.push_back(s);
        return 1;
    }
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        if (handle)
            *handle = 600 + loads++ % 40;
        return 1;
    }
    void SetAlternateViewport(const QvRect&) override {}
    std::vector<Sprite> sprites;
    uint32_t loads = 0;
};

class PanelPictureTest : public ControlPanelTest {
protected:
    void SetUp() override
    {
        clock.emplace(uint64_t(1000) * 1000);
        InitTimer();
        ControlPanelTest::SetUp();
        manager.Engine = &pictureEngine;
        for (int32_t i = 0; i < kGuiSpriteCount; ++i) {
            ResourceParameters parameters;
            parameters.Kind = 2;
            sprites.Entries[i].Clear();
            sprites.Entries[i].Set(uint32_t(1000 + i), parameters);
        }
        face->GuiSprites = &sprites;
    }
    void TearDown() override
    {
        face->GuiSprites = nullptr;
        ControlPanelTest::TearDown();
        clock.reset();
        InitTimer();
    }
    // Advances the timer into the flash's dark phase, early in it.
    void ToDarkPhase()
    {
        for (int32_t i = 0; i < 20 && !(CDefaultPlayerInterface::FlashPhase(GetTimerMilliseconds()) == 1 &&
                                        GetTimerMilliseconds() % 500 < 100);
             ++i)
            clock->AdvanceMilliseconds(100);
    }
    // Queues what the panel's windows draw, each window's own drawing first.
    void DrawPanelWindows()
    {
        pictureEngine.sprites.clear();
        for (CWindow* window = face->Gui.FirstWindow(); window; window = window->Next) {
            const bool panelWindow = (window->Id >= 1 && window->Id <= 18) || window->Id == 21;
            if (!panelWindow || !window->Visible)
                continue;
            if (window->OnDraw)
                window->OnDraw(window, face.get());
            for (CButton* gadget = window->FirstGadget; gadget; gadget = gadget->Next)
                if (gadget->OnDraw && gadget->OnDraw != &DrawChatLine)
                    gadget->OnDraw(gadget, face.get());
        }
    }
    // The queued sprites filled from the farthest layer to the nearest.
    goldentest::Picture Render(int32_t width, int32_t height) const
    {
        goldentest::Picture picture;
        picture.width = width;
        picture.height = height;
        picture.pixels.assign(size_t(width) * height, 0xFF000000u);
        std::vector<PictureEngine::Sprite> order = pictureEngine.sprites;
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.layer > b.layer; });
        for (const auto& s : order) {
            const uint32_t hash = s.handle * 2654435761u;
            const uint32_t base[3] = {64 + ((hash >> 24) & 191), 64 + ((hash >> 16) & 191), 64 + ((hash >> 8) & 191)};
            uint32_t colour[3];
            for (int32_t c = 0; c < 3; ++c)
                colour[c] = base[c] * s.tint[c] / 255;
            for (int32_t y = std::max(0, s.y); y < std::min(height, s.y + s.height); ++y)
                for (int32_t x = std::max(0, s.x); x < std::min(width, s.x + s.width); ++x) {
                    uint32_t& pixel = picture.pixels[size_t(y) * width + x];
                    uint32_t out[3];
                    for (int32_t c = 0; c < 3; ++c) {
                        const uint32_t below = (pixel >> (16 - 8 * c)) & 0xFF;
                        out[c] = (s.flags & 8) ? std::min<uint32_t>(255, below + colour[c]) : colour[c];
                    }
                    pixel = 0xFF000000u | (out[0] << 16) | (out[1] << 8) | out[2];
                }
        }
        return picture;
    }
    // Room 2 selected and unaffordable, room 7 of code 4, room 3 being
    // researchable; the spells and the workshop listed; the rooms page
    // pinned beside the spells page.
    void ShapePages()
    {
        face->PanelOpen = 0;
        FillTypes();
        for (auto& [id, room] : world.rooms) {
            room.MainGraphic.Kind = 2;
            room.MainGraphic.Handle = 100 + id;
        }
        world.rooms[2].CostPerTile = 5000;
        for (auto& [id, spell] : world.spells) {
            spell.FirstResource.Kind = 2;
            spell.FirstResource.Handle = 200 + id;
        }
        for (auto& [id, door] : world.doors) {
            door.Animations[0].Kind = 2;
            door.Animations[0].Handle = 300 + id;
        }
        for (auto& [id, trap] : world.traps) {
            trap.Animations[0].Kind = 2;
            trap.Animations[0].Handle = 400 + id;
        }
        world.player.SetRoomAvailability(7, 4);
        OwnRoom(7, 2, 2);
        world.player.SetRoomAvailability(3, 2);
        world.player.Money = 1234;
        world.player.CurrentMana = 100000;
        BuildGui();
        face->PlacePanel();
        // The rooms page pinned beside the spells page.
        face->PagePinned[0] = 1;
        face->PinnedPageCount = 1;
        OnPanelTabPress(251, 1, face.get());
        OnPanelTabPress(250, 2, face.get());
        face->ToolState = 3;
        face->ToolRoomType = 2;
    }
    void Compare(const std::string& name, int32_t width, int32_t height)
    {
        goldentest::ExpectGoldenPicture(fixtures::SourcePath("tests/game/pc/PanelGolden"), failures.Path(), name,
                                        Render(width, height));
    }

    std::optional<platform::ManualClock> clock;
    PictureEngine pictureEngine;
    GuiSpriteSet sprites;
    fixtures::TempDir failures;
};

TEST_F(PanelPictureTest, ThreePagesTabBarAndGoldCounter)
{
    struct Size {
        int32_t width, height;
    };
    for (const Size& size : {Size{640, 480}, Size{1024, 768}}) {
        SCOPED_TRACE(size.width);
        ASSERT_EQ(GetDisplay().SetScreenMode({size.width, size.height, 32, 0, 0, 0}), 1);
        ShapePages();
        ASSERT_EQ(face->LoadDigitSprites(), 1);
        // The workshop tab flashes (its dark phase), pay day is near.
        world.PendingEvent.Kind = 0;
        world.PendingEvent.Value = 249;
        world.player.WorldPayDayTime = 10;
        ToDarkPhase();
        DrawPanelWindows();
        EXPECT_GT(pictureEngine.sprites.size(), 30u);
        const std::string name = "pages_" + std::to_string(size.width) + "x" + std::to_string(size.height);
        Compare(name, size.width, size.height);
        face->Gui.DeleteGadgets();
    }
}

TEST_F(PanelPictureTest, CreaturePageInEachMode)
{
    ASSERT_EQ(GetDisplay().SetScreenMode({1024, 768, 32, 0, 0, 0}), 1);
    AddCreatureType(1, 1);
    AddCreatureType(2, 2);
    const int32_t idle = StateWithActivity(5);
    const int32_t fighting = StateWithActivity(4);
    ASSERT_GT(idle, 0);
    ASSERT_GT(fighting, 0);
    for (int32_t i = 0; i < 12; ++i)
        OwnCreature(uint8_t(1 + i % 2), i % 3 ? idle : fighting, i % 3);
    world.player.NumberOfCreatureTypes = 2;
    face->LeadCreatureTypeId = 1;
    BuildGui();
    ASSERT_EQ(face->LoadDigitSprites(), 1);
    face->CountPanelCreatures();
    face->PlacePanel();
    OnPanelTabPress(248, 4, face.get());
    for (int32_t mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        OnCreaturePanelModePress(mode, 0, face.get());
        DrawPanelWindows();
        Compare("creatures_mode" + std::to_string(mode), 1024, 768);
    }
}

} // namespace
