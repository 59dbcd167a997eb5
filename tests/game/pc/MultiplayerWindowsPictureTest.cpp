// The multiplayer, talisman and status windows as primitive lists and
// pictures: the ally window with two other players, the status boxes in a
// row above the panel and in a column in first person, and the talisman in
// each of its states. The 2-D sprites the windows queue and the pie meshes
// of the talisman's dial are listed in queue order and filled, farthest
// layer first, each sprite in a colour of its own handle times its tint, on
// a black 1024 x 768 frame; both are compared exactly with the committed
// files (DEEPS_WRITE_GOLDEN=folder rewrites them).
#include "ControlPanelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/EngineHeap.h"
#include "engine/EnginePrimitive.h"
#include "engine/GoldenPicture.h"
#include "engine/ScreenPrimitives.h"
#include "fixtures/BuildPaths.h"
#include "fixtures/TempDir.h"
#include "game/bridge/Camera.h"
#include "game/gui/GuiSprites.h"
#include "game/gui/Sliders.h"
#include "game/things/RenderInfo.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Tag.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"

namespace {

// Also the bound the rasteriser in Render clips to, so the display mode, the frame primitives and
// the picture all share one size.
constexpr int32_t kMwpWidth = 1024;
constexpr int32_t kMwpHeight = 768;

// Sets the game mode in the shared settings for one scope and puts the old one back, also when a
// failed ASSERT leaves the test early. It can't be copied, because each copy's destructor would
// write the saved mode again.
class MwpModeGuard {
public:
    explicit MwpModeGuard(int32_t mode) : m_saved(GetSettings().Game.GameMode) { GetSettings().Game.GameMode = mode; }
    ~MwpModeGuard() { GetSettings().Game.GameMode = m_saved; }
    MwpModeGuard(const MwpModeGuard&) = delete;
    MwpModeGuard& operator=(const MwpModeGuard&) = delete;

private:
    int32_t m_saved;
};

// An engine that records instead of drawing: every 2-D sprite with an animation goes into a list
// in queue order, and resource and texture requests are answered from counters, so that each run
// yields the same handles.
class MwpEngine : public cptest::CpEngine {
public:
    struct Sprite {
        int32_t x, y, width, height, layer;
        uint32_t handle, flags;
        uint8_t tint[4];
    };
    // The sprite's size comes from the animation's own parameters, so the picture needs no image
    // files. A call without render info or animation records nothing and returns 0.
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
        // Handles run from 600 to 639 and then start over: the 41st load gets 600 again. Sprites
        // that must be told apart in the golden files therefore need handles from elsewhere.
        if (handle)
            *handle = 600 + loads++ % 40;
        return 1;
    }
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        // Texture indices count up from 900 without wrapping, so each texture created in a test
        // keeps a number of its own.
        if (index)
            *index = 900 + textures++;
        return 1;
    }
    int32_t GetCameraMode() override { return mode; }
    CCamera* GetCamera() override { return &camera; }
    std::vector<Sprite> sprites;
    uint32_t loads = 0;
    uint32_t textures = 0;
    int32_t mode = 0;
    CCamera camera;
};

// Runs the control panel on a manual clock, a recording engine and a sprite set with known
// handles. A test sets the world up, calls StartFrame, lets the interface draw, and then
// ExpectGolden turns the recorded sprites and queued meshes into a text list and a picture.
class MultiplayerWindowsPictureTest : public cptest::ControlPanelTest {
protected:
    void SetUp() override
    {
        // The clock has to stand before InitTimer; the talisman test later moves it by hand and
        // expects the timer to follow. TearDown removes it and initialises the timer once more, so
        // later tests don't run on it.
        clock.emplace(uint64_t(1000) * 1000);
        InitTimer();
        // The talisman's pie meshes are queued on the engine's heap.
        if (!EngineHeapIsInitialised()) {
            // The heap is shared by the process, so it is made only if nobody has done so yet, and
            // ownHeap remembers whether TearDown has to release it.
            ASSERT_TRUE(EngineHeapInit(4u * 1024u * 1024u));
            ownHeap = true;
        }
        ControlPanelTest::SetUp();
        manager.Engine = &pictureEngine;
        savedGlobals = GetGlobalVariables();
        SetGlobalVariables(&globals);
        // Four turns to the second: the level time of 250 turns shows as 1:03, and the reaper's
        // 191 turns as 47 seconds.
        globals.SetValue(kVariableGameTicksPerSecond, 4);
        savedGood = GoodPlayerId;
        savedNeutral = NeutralPlayerId;
        // Each sprite gets the handle 1000 plus its index. A wrong sprite in a window therefore
        // changes the text list and nearly always the colour in the picture too.
        for (int32_t i = 0; i < kGuiSpriteCount; ++i) {
            ResourceParameters parameters;
            parameters.Kind = 2;
            sprites.Entries[i].Clear();
            sprites.Entries[i].Set(uint32_t(1000 + i), parameters);
        }
        ASSERT_EQ(GetDisplay().SetScreenMode({kMwpWidth, kMwpHeight, 32, 0, 0, 0}), 1);
        world.player.Number = 1;
        world.player.SetName(u"Keeper");
        BuildGui();
        face->GuiBuilt = 1;
        face->GuiSprites = &sprites;
        ASSERT_EQ(face->LoadDigitSprites(), 1);
        Link(&world.player);
    }
    // The order matters: the queued meshes lie on the engine's heap, so they are freed before the
    // heap is. The player list and the sprite pointer are cleared before the objects they refer to
    // go away.
    void TearDown() override
    {
        FreeFramePrimitives();
        if (ownHeap)
            EngineHeapRelease();
        world.Players.AllocatedList = 0;
        GoodPlayerId = savedGood;
        NeutralPlayerId = savedNeutral;
        face->GuiSprites = nullptr;
        others.clear();
        reaper.reset();
        SetGlobalVariables(savedGlobals);
        ControlPanelTest::TearDown();
        clock.reset();
        InitTimer();
    }
    // Appends to a list chained by tags. The pointer walks from the list head to each player's
    // Next until it finds a zero, so the same final write serves an empty list and a filled one.
    // Every tag already in the list must belong to a living player.
    void Link(CPlayer* player)
    {
        uint16_t* link = &world.Players.AllocatedList;
        while (*link != 0)
            link = &static_cast<CPlayer*>(GetTaggedObject(*link))->PlayerManagerNode.Next;
        player->PlayerManagerNode.Previous = 0;
        player->PlayerManagerNode.Next = 0;
        *link = player->TagId;
    }
    // The fixture owns the player. Each one is allocated separately, so the returned reference
    // stays valid when later calls make the vector grow.
    CPlayer& AddPlayer(uint8_t number, const char16_t* name)
    {
        others.push_back(std::make_unique<CPlayer>());
        CPlayer& player = *others.back();
        player.Number = number;
        player.SetName(name);
        Link(&player);
        return player;
    }
    // The GUI set-up with the test's sprite set in place of the one it
    // loads (whose handles repeat), and its undoing.
    void CreateGuiObjectsWithTestSprites()
    {
        face->CreateGuiObjects();
        // Kept aside so that the clean-up can hand the interface back the set its own set-up had
        // installed.
        loadedSprites = face->GuiSprites;
        face->GuiSprites = &sprites;
    }
    void DestroyGuiObjectsWithTestSprites()
    {
        // DestroyGuiObjects must find the set that CreateGuiObjects loaded, not the fixture's
        // member, which the interface does not own.
        face->GuiSprites = loadedSprites;
        face->DestroyGuiObjects();
        face->GuiSprites = &sprites;
    }
    // Queues what the window's gadgets draw, in list order.
    void DrawWindow(int32_t id)
    {
        CWindow* window = Window(id);
        ASSERT_NE(window, nullptr);
        // The window's own drawing comes first, so its background stands ahead of the gadgets in
        // the recorded list.
        if (window->OnDraw)
            window->OnDraw(window, face.get());
        for (CButton* gadget = window->FirstGadget; gadget; gadget = gadget->Next)
            if (gadget->OnDraw)
                gadget->OnDraw(gadget, face.get());
    }
    // Has to run before each scene is drawn; otherwise the sprites of the scene before would turn
    // up in the next list and picture.
    void StartFrame()
    {
        pictureEngine.sprites.clear();
        StartFramePrimitives(kMwpWidth, kMwpHeight);
    }
    // The queued meshes of the frame, in queue order.
    std::vector<const CEngine2DMeshSurface*> Meshes() const
    {
        std::vector<const CEngine2DMeshSurface*> out;
        for (CEnginePrimitiveBase* p = GetFramePrimitives(); p; p = p->Next)
            if (const auto* mesh = dynamic_cast<const CEngine2DMeshSurface*>(p))
                out.push_back(mesh);
        std::reverse(out.begin(), out.end());   // the list holds the newest first
        return out;
    }
    // Lists all sprites first and the meshes after them, whatever their order of drawing among
    // each other; depth between the two kinds shows in the mesh's z and in the picture. A Z of
    // 0.25 is written as 25.
    std::string PrimitiveList() const
    {
        std::ostringstream out;
        for (const auto& s : pictureEngine.sprites)
            out << "sprite " << s.x << ' ' << s.y << ' ' << s.width << 'x' << s.height << " layer " << s.layer
                << " handle " << s.handle << " flags " << s.flags << " tint " << int(s.tint[0]) << ','
                << int(s.tint[1]) << ',' << int(s.tint[2]) << ',' << int(s.tint[3]) << '\n';
        for (const CEngine2DMeshSurface* mesh : Meshes()) {
            out << "mesh z " << std::lround(mesh->Z * 100) << " colour " << std::lround(mesh->Colour.x) << ','
                << std::lround(mesh->Colour.y) << ',' << std::lround(mesh->Colour.z) << " vertices";
            // Quarter pixels: the trigonometry's last bits stay out of it.
            for (int32_t i = 0; i < mesh->VertexCount; ++i)
                out << ' ' << std::lround(mesh->Vertices[i].X * 4) / 4.0 << ','
                    << std::lround(mesh->Vertices[i].Y * 4) / 4.0;
            out << '\n';
        }
        return out.str();
    }
    goldentest::Picture Render() const
    {
        goldentest::Picture picture;
        picture.width = kMwpWidth;
        picture.height = kMwpHeight;
        // Opaque black, so that a pixel no primitive covers has a fixed value.
        picture.pixels.assign(size_t(kMwpWidth) * kMwpHeight, 0xFF000000u);
        struct Item {
            float depth;
            const MwpEngine::Sprite* sprite;
            const CEngine2DMeshSurface* mesh;
        };
        std::vector<Item> items;
        // A tenth of the layer puts sprites on the scale of the meshes' Z: a mesh at 0.25 is
        // painted after layer 3 (0.3) and before layer 2 (0.2).
        for (const auto& s : pictureEngine.sprites)
            items.push_back({float(s.layer) / 10.0f, &s, nullptr});
        for (const CEngine2DMeshSurface* mesh : Meshes())
            items.push_back({mesh->Z, nullptr, mesh});
        // The sort must be stable: items of equal depth overlap in queue order, and since sprites
        // were added first, a mesh covers a sprite of the same depth.
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });
        for (const Item& item : items) {
            if (item.sprite) {
                const auto& s = *item.sprite;
                // The product wraps at 32 bits and spreads neighbouring handles over the colours.
                // Handle 1000 gives 0x08B35B68; its upper three bytes, masked with 191 and raised
                // by 64, make 72, 243 and 91 at full tint. The floor of 64 keeps an untinted
                // sprite visible on black. The tint's fourth value appears only in the text list,
                // since every fill is opaque.
                const uint32_t hash = s.handle * 2654435761u;
                const uint32_t colour = 0xFF000000u | ((64 + ((hash >> 24) & 191)) * s.tint[0] / 255) << 16 |
                                        ((64 + ((hash >> 16) & 191)) * s.tint[1] / 255) << 8 |
                                        ((64 + ((hash >> 8) & 191)) * s.tint[2] / 255);
                // Clipped to the frame, so sprites partly or wholly outside it write no pixel
                // beyond the buffer, and an empty size fills nothing.
                for (int32_t y = std::max(0, s.y); y < std::min(kMwpHeight, s.y + s.height); ++y)
                    for (int32_t x = std::max(0, s.x); x < std::min(kMwpWidth, s.x + s.width); ++x)
                        picture.pixels[size_t(y) * kMwpWidth + x] = colour;
                continue;
            }
            // A fan from the first vertex, filled where pixel centres fall.
            const CEngine2DMeshSurface& mesh = *item.mesh;
            // The three factors differ so that even a white or grey mesh stands out from a plain
            // grey: 255,255,255 becomes 204,153,102.
            const uint32_t colour = 0xFF000000u | uint32_t(mesh.Colour.x * 0.8f) << 16 |
                                    uint32_t(mesh.Colour.y * 0.6f) << 8 | uint32_t(mesh.Colour.z * 0.4f);
            for (int32_t t = 0; t < mesh.TriangleCount; ++t) {
                const Screen2DVertex& a = mesh.Vertices[mesh.Triangles[t][0]];
                const Screen2DVertex& b = mesh.Vertices[mesh.Triangles[t][1]];
                const Screen2DVertex& c = mesh.Vertices[mesh.Triangles[t][2]];
                // The triangle's bounding box, widened to whole pixels and cut to the frame; the
                // loops below write without any further range check.
                const int32_t left = std::max(0, int32_t(std::floor(std::min({a.X, b.X, c.X}))));
                const int32_t right = std::min(kMwpWidth - 1, int32_t(std::ceil(std::max({a.X, b.X, c.X}))));
                const int32_t top = std::max(0, int32_t(std::floor(std::min({a.Y, b.Y, c.Y}))));
                const int32_t bottom = std::min(kMwpHeight - 1, int32_t(std::ceil(std::max({a.Y, b.Y, c.Y}))));
                for (int32_t y = top; y <= bottom; ++y)
                    for (int32_t x = left; x <= right; ++x) {
                        const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                        // Each value tells by its sign on which side of an edge the pixel centre
                        // lies. For the corners (0,0), (4,0), (0,4), pixel (0,0) gives 2, 12 and 2
                        // and is inside, while pixel (3,3) gives 14, -12 and 14 and is outside.
                        const float d1 = (b.X - a.X) * (py - a.Y) - (b.Y - a.Y) * (px - a.X);
                        const float d2 = (c.X - b.X) * (py - b.Y) - (c.Y - b.Y) * (px - b.X);
                        const float d3 = (a.X - c.X) * (py - c.Y) - (a.Y - c.Y) * (px - c.X);
                        const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
                        const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
                        // Only mixed signs mean outside, so both windings fill, and a centre
                        // exactly on an edge counts as inside. Neighbours in a fan then leave no
                        // gap, and painting an edge twice in one colour changes nothing.
                        if (!(negative && positive))
                            picture.pixels[size_t(y) * kMwpWidth + x] = colour;
                    }
            }
        }
        return picture;
    }
    void ExpectGolden(const std::string& name)
    {
        const std::string folder = fixtures::SourcePath("tests/game/pc/MultiplayerWindowsGolden");
        const std::string list = PrimitiveList();
        // In writing mode the list is stored and not compared. The folder has to exist, as opening
        // a file stream does not create it.
        if (const char* write = std::getenv("DEEPS_WRITE_GOLDEN"); write && *write) {
            std::ofstream(std::string(write) + "/" + name + ".txt", std::ios::binary) << list;
        } else {
            // Read and written as binary, so line ends are compared byte for byte on Windows too.
            // If the file can't be read, the ASSERT leaves this helper before the picture is
            // compared.
            std::ifstream file(folder + "/" + name + ".txt", std::ios::binary);
            ASSERT_TRUE(file) << "cannot read " << folder << "/" << name << ".txt";
            std::stringstream expected;
            expected << file.rdbuf();
            EXPECT_EQ(list, expected.str()) << name;
        }
        goldentest::ExpectGoldenPicture(folder, failures.Path(), name, Render());
    }

    std::optional<platform::ManualClock> clock;
    MwpEngine pictureEngine;
    GuiSpriteSet sprites;
    // Holds a set only between the two GUI object helpers above.
    GuiSpriteSet* loadedSprites = nullptr;
    GlobalVariables globals;
    GlobalVariables* savedGlobals = nullptr;
    uint16_t savedGood = 0;
    uint16_t savedNeutral = 0;
    std::vector<std::unique_ptr<CPlayer>> others;
    std::unique_ptr<CCreature> reaper;
    fixtures::TempDir failures;
    bool ownHeap = false;
};

TEST_F(MultiplayerWindowsPictureTest, AllyWindowWithTwoOtherPlayers)
{
    MwpModeGuard mode(3);
    // The hero player is registered by its tag, so the ally window skips it: Azure takes row 1 and
    // Crimson row 2.
    GoodPlayerId = AddPlayer(2, u"Heroes").TagId;
    CPlayer& azure = AddPlayer(3, u"Azure");
    CPlayer& crimson = AddPlayer(4, u"Crimson");
    // Allied with Azure; Crimson offered an alliance.
    world.player.Ally[azure.Number] = 1;
    // An alliance needs both directions. These tables are indexed by the player's Number, while
    // ids such as GoodPlayerId hold tags.
    azure.Ally[world.player.Number] = 1;
    crimson.OfferedAllyTo[world.player.Number] = 1;
    world.player.Money = 1500;
    world.player.CurrentMana = 20000;
    CreateGuiObjectsWithTestSprites();
    ToggleAllyWindow(0, 0, face.get());
    ASSERT_EQ(Window(42)->Visible, 1);
    OnAllyRowSelect(2, 0, face.get());
    // Gadget 24 is the mana slider and 27 the gold slider; at these settings the shares are half
    // of 20000 mana and all of 1500 gold.
    dynamic_cast<CVerticalSlider*>(Gadget(42, 24))->SetRange(1, 100, 50);
    dynamic_cast<CVerticalSlider*>(Gadget(42, 27))->SetRange(1, 100, 100);
    face->Gui.Update(face.get());
    StartFrame();
    DrawWindow(42);
    // The window's text goes where the frame pass puts it.
    QvPoint at;
    // The text's place is given in virtual coordinates and must be turned into pixels of the 1024
    // x 768 frame.
    face->Gui.VirtualToScreenPoint(at, QvPoint{280, 240});
    face->DrawGuiText(*face->FindGuiText("Ally window Text"), at.x, at.y, 8);
    // Keeps a window that drew next to nothing from being written out as a golden file unnoticed.
    EXPECT_GT(pictureEngine.sprites.size(), 20u);
    ExpectGolden("ally_window_two_players");
    DestroyGuiObjectsWithTestSprites();
}

TEST_F(MultiplayerWindowsPictureTest, StatusBoxesInARowAndInAColumn)
{
    CreateGuiObjectsWithTestSprites();
    // With these values all six boxes have something to show: time, score, the special player,
    // option bit 0x20, slaps and the next room.
    world.LevelTimeLimit = 250;
    world.LevelScoreSet = 1;
    world.LevelScore = 87;
    world.SpecialInfoPlayerId = world.player.TagId;
    world.LevelOptionByte = 0x20;
    world.SpecialInfoMaximumSlaps = 12;
    world.SpecialInfoNextRoomTypeId = 2;
    world.AddRoom(2, 1);
    world.rooms[2].MainGraphic.Kind = 2;
    world.rooms[2].MainGraphic.Handle = 102;
    world.player.Stats.EnemyCreaturesKilled = 4321;
    world.player.NumberOfSlaps = 5;
    // The row of boxes hangs 128 virtual units above the panel's top, here at 1644.
    face->PanelTop = 1772;
    struct Scene {
        const char* name;
        int32_t mode;
    };
    for (const Scene& scene : {Scene{"status_boxes_row", 0}, Scene{"status_boxes_column", 2}}) {
        SCOPED_TRACE(scene.name);
        pictureEngine.mode = scene.mode;
        // The name's scroll position is reset, so that the second scene does not depend on how far
        // the first one moved it.
        face->KingOfTheHillScroll = 0;
        face->UpdateStatusBoxes();
        StartFrame();
        face->DrawStatusBoxes();
        ExpectGolden(scene.name);
    }
    DestroyGuiObjectsWithTestSprites();
}

TEST_F(MultiplayerWindowsPictureTest, TalismanStates)
{
    CreatureTypeData& type = world.AddCreatureType(9, 1);
    type.TypeFlags = 0x4000;
    reaper = std::make_unique<CCreature>();
    reaper->Type = kThingCreature;
    reaper->TypeId = 9;
    reaper->TypeData = &type;
    reaper->PlayerId = world.player.TagId;
    // Without this flag the talisman shows no time for the creature.
    reaper->Flags2 = 0x20000;
    // 191 turns at four to the second; the remaining three turns are dropped, so the display reads
    // 47.
    reaper->ReaperTimer = 4 * 47 + 3;
    CButton* talisman = Gadget(41, 0);
    // The first three numbers go into ReaperWords and ReaperByte: mode 1 is the talisman granted
    // by the level, used 1 the spell already used up. Flag bit 12 marks the level's talisman as
    // spent; tool 8 with selection 5 is the spell in hand.
    struct Scene {
        const char* name;
        int32_t mode, used, count;
        uint32_t flags;
        int32_t tool, selection, held;
        bool withReaper;
        int32_t flashPhase;   // odd half-seconds flash the next quarter
    };
    const Scene scenes[] = {
        {"talisman_used_ready", 0, 1, 0, 0, 0, 0, 0, false, 0},
        {"talisman_used_selected", 0, 1, 0, 0, 8, 5, 0, false, 0},
        {"talisman_dial_ready_flash", 1, 0, 3, 0, 0, 0, 0, false, 1},
        {"talisman_dial_held", 1, 0, 3, 0, 0, 0, 1, false, 0},
        {"talisman_dial_spent", 1, 0, 2, 1u << 12, 0, 0, 0, false, 1},
        {"talisman_reaper_in_play", 1, 1, 2, 0, 0, 0, 0, true, 0},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        face->ReaperWords[0] = scene.mode;
        face->ReaperWords[1] = scene.used;
        face->ReaperByte = uint8_t(scene.count);
        world.player.PlayerFlags = scene.flags;
        face->ToolState = scene.tool;
        face->DragStartColumn = scene.selection;
        talisman->State = scene.held;
        world.player.ThingsOwnedList[kThingCreature] = scene.withReaper ? reaper->TagId : 0;
        // A step of 250 ms is half a flash phase, so no phase can be jumped over. The loop ends
        // because the timer follows the manual clock.
        while (CDefaultPlayerInterface::FlashPhase(GetTimerMilliseconds()) != scene.flashPhase)
            clock->AdvanceMilliseconds(250);
        StartFrame();
        DrawReaperTalisman(talisman, face.get());
        ExpectGolden(scene.name);
    }
    talisman->State = 0;
    // The list must not keep the tag of a creature that the fixture frees in TearDown.
    world.player.ThingsOwnedList[kThingCreature] = 0;
}

} // namespace
