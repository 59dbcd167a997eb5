// The full-screen map: its frame geometry, its pictures compared exactly
// with committed ones at 640 x 480 and 1024 x 768 on a wide, a tall and a
// square fixture level (DEEPS_WRITE_GOLDEN=folder rewrites them), the room
// icon's, dots' and names' rules, the surfaces' life across a display
// release and restore, a missing icon's report, the clicks, and a real
// level whose checksum, seed and world log the map leaves alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/GoldenPicture.h"
#include "engine/RootWindowPicture.h"
#include "fixtures/BuildPaths.h"
#include "fixtures/F4pmWriter.h"
#include "fixtures/InjectedPointer.h"
#include "fixtures/TempDir.h"
#include "game/bridge/Camera.h"
#include "game/creatures/Creature.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/FullScreenMap.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/TestWorld.h"
#include "game/world/MapElement.h"
#include "library/Console.h"
#include "library/DataPaths.h"
#include "library/Display.h"
#include "library/LibraryCore.h"
#include "library/DisplayDevice.h"
#include "library/GameSettings.h"
#include "library/Settings.h"
#include "library/gfx/Font.h"
#include "library/gfx/FontTestFont.h"
#include "library/gfx/InputSystem.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "tools/FullScreenMapArt.h"
#include "tools/SampleImages.h"
#include "tools/SampleLevel.h"

namespace {

// A level of w x h tiles: rock (code 1) round a dug middle of coloured
// codes, the middle revealed, a room of type 3 with its centre in it.
class FsMapWorld : public gametest::TestWorld {
public:
    // Sizes the level afresh and drops all earlier tiles, so one fixture can serve several levels
    // in turn. Pointers from GetMapElement or GetMapColourCodes taken before the call no longer
    // hold, because both vectors are filled anew.
    void Shape(int32_t w, int32_t h)
    {
        width = w;
        height = h;
        elements.assign(size_t(w * h), MapElement{});
        codes.assign(size_t(w * h), 1);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // The middle half in each direction, with the upper bounds left out: a 96 x 48
                // level has it at columns 24 to 71 and rows 12 to 35. Tiles outside it stay
                // unrevealed rock.
                const bool middle = x >= w / 4 && x < w * 3 / 4 && y >= h / 4 && y < h * 3 / 4;
                if (middle) {
                    // Patches of 3 x 3 tiles take codes 2 to 16 in diagonal bands; tile (24, 12)
                    // gets 2 + (8 + 4) % 15 = 14. Stopping at 16 keeps the level's colours apart
                    // from codes 17 to 34, which the dots and names use.
                    codes[size_t(y * w + x)] = uint16_t(2 + (x / 3 + y / 3) % 15);
                    elements[size_t(y * w + x)].OwnerWord |= MapElement::kRevealedBit;
                }
            }
    }
    uint32_t GetMapWidth() override { return uint32_t(width); }
    uint32_t GetMapHeight() override { return uint32_t(height); }
    MapElement* GetMapElement(int32_t x, int32_t y) override
    {
        // Off the map the answer is null, not a neighbouring row's tile, which plain index
        // arithmetic would give for x = -1.
        return x >= 0 && y >= 0 && x < width && y < height ? &elements[size_t(y * width + x)] : nullptr;
    }
    // A tile is 4096 position units wide, so shifting by 12 turns a position into its tile.
    // AddCreature places things at 4096 * column + 2048, the tile's middle.
    MapElement* GetMapElementAtPoint(const CFixedVector& p) override { return GetMapElement(p.x >> 12, p.y >> 12); }
    uint16_t* GetMapColourCodes() override { return codes.data(); }
    int32_t IsTileOnMap(int32_t x, int32_t y) override { return x >= 0 && y >= 0 && x < width && y < height; }
    // Leaves the codes from Shape as they are and only counts the calls; the click test reads the
    // count.
    void UpdateColourCodesInRect(int32_t, int32_t, int32_t, int32_t) override { ++recomputes; }
    MapElement& At(int32_t x, int32_t y) { return elements[size_t(y * width + x)]; }

    int32_t width = 0, height = 0;
    std::vector<MapElement> elements;
    std::vector<uint16_t> codes;
    int32_t recomputes = 0;
};

class FsMapEngine : public CEngineInterface {
public:
    // One fixed camera, whose Mode a test sets by hand; GetCameraMode reads the same field, so the
    // two answers agree.
    CCamera* GetCamera() override { return &camera; }
    int32_t GetCameraMode() override { return camera.Mode; }
    CCamera camera;
};

// Entry k of the colour table: red k, green 255 - k, blue k / 2.
std::vector<uint8_t> FsMapColourTable()
{
    std::vector<uint8_t> table(kMinimapColourBytes);
    for (int32_t k = 0; k < kMinimapColourBytes / 4; ++k) {
        // The level's tiles use codes 1 to 16, and there nothing overflows a byte: entry 16 is red
        // 112, green 207, blue 176. Differing steps for the three channels make swapped channels
        // show up in a picture.
        table[size_t(k) * 4] = uint8_t(k * 7);
        table[size_t(k) * 4 + 1] = uint8_t(255 - k * 3);
        table[size_t(k) * 4 + 2] = uint8_t(k * 11);
        table[size_t(k) * 4 + 3] = 255;
    }
    // The names' codes 26 to 34 light, the dots' codes 17 to 25 dark.
    for (int32_t k = 17; k <= 34; ++k) {
        // These entries overwrite the ones from the loop above. Code 26 becomes 255, 255, 255 and
        // code 27 becomes 255, 215, 255, so each name code has its own green; the dot codes differ
        // by 20 in red instead.
        const bool name = k >= 26;
        table[size_t(k) * 4] = uint8_t(name ? 255 : 20 * (k - 17));
        table[size_t(k) * 4 + 1] = uint8_t(name ? 255 - (k - 26) * 40 : 0);
        table[size_t(k) * 4 + 2] = uint8_t(name ? 255 : 40);
    }
    return table;
}

// Gives each test an open 640 x 480 display, map pictures in a temporary folder, an empty world
// with players ready to be created, and an interface wired to them. A test then calls Populate,
// SetScreen and PointAtTile, and Frame draws the map and reads it back. SetScreen comes before
// PointAtTile, since the pointer's place depends on the screen size.
class FullScreenMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Forces a desktop larger than both tested screen sizes, so the result does not hang on
        // the machine the test runs on. It is set before the display opens.
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CSettings& settings = GetSettings();
        // TearDown puts these back by position, 0 to 6, so a setting added here needs its partner
        // there at the same index.
        saved = {settings.Video.ScreenWidth, settings.Video.ScreenHeight, settings.Video.ScreenDepth,
                 settings.Video.ScreenWindowed, settings.Video.EngineId, settings.Game.GameMode,
                 settings.Player.Language};
        settings.Video.ScreenWidth = 640;
        settings.Video.ScreenHeight = 480;
        settings.Video.ScreenDepth = 32;
        settings.Video.ScreenWindowed = 0;
        settings.Video.EngineId = 3;
        settings.Game.GameMode = 1;
        settings.Player.Language = 9;
        ASSERT_EQ(GetDisplay().Open(), 1);
        std::string why;
        // The pictures are written before their folder is mounted, and the mounted folder is where
        // the map's sprites come from. Tests delete single files from it to provoke a failed load.
        ASSERT_EQ(tools::WriteFullScreenMapPictures(art.Path(), &why), 0) << why;
        int32_t result = 0;
        MountDiscFolder(&result, settings.Paths.SpriteFiles, "%s", art.Path().c_str());
        ASSERT_EQ(world.Players.Init(&world), 1);
        manager.Engine = &engine;
        manager.World = &world;
        engine.camera.Mode = 7;
        face = std::make_unique<CDefaultPlayerInterface>();
        // The interface gets plain pointers to the manager, the world and the colour table, all
        // members of the fixture, so they stay in place for as long as it uses them.
        face->GameManager = &manager;
        face->World = &world;
        table = FsMapColourTable();
        face->MinimapColours = table.data();
        // A small font built from a description, so the names in the pictures do not depend on an
        // installed font.
        testFace = fonttest::LoadFace(fixtures::WriteF4pm(fonttest::LayoutFontDescription()));
        ASSERT_NE(testFace, nullptr);
        GetGlobalFont(0)->SetFace(testFace);
    }
    void TearDown() override
    {
        // The global font outlives the test, so it lets go of the face before the face is
        // released.
        GetGlobalFont(0)->SetFace(nullptr);
        if (testFace)
            testFace->Release();
        // The map's surfaces are shared by the whole program, not owned by the interface, so
        // destroying the interface is no substitute for this call. It comes while the display is
        // still open.
        face->ReleaseFullScreenMapSurfaces();
        face->MinimapColours = nullptr;
        face.reset();
        // The list's head is cleared before the creatures are freed; otherwise the world would
        // still name a creature that is gone.
        world.Things.ThingsList[kThingCreature] = 0;
        creatures.clear();
        rooms.clear();
        world.Players.Shutdown();
        GetSettings().Paths.SpriteFiles.UnmountAll();
        GetDisplay().Close();
        ResetInputSystem();
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        CSettings& settings = GetSettings();
        settings.Video.ScreenWidth = saved[0];
        settings.Video.ScreenHeight = saved[1];
        settings.Video.ScreenDepth = saved[2];
        settings.Video.ScreenWindowed = saved[3];
        settings.Video.EngineId = saved[4];
        settings.Game.GameMode = saved[5];
        // The saved list holds 32-bit values, while the language setting has 16 bits.
        settings.Player.Language = uint16_t(saved[6]);
    }
    // Players 1 to 5 live, named; a room of type 3 centred at (cx, cy)
    // over a 3 x 3 block; creatures of players 3 to 5 round it, one on an
    // unrevealed tile, one in a hand.
    void Populate(int32_t w, int32_t h)
    {
        // Starts from a fresh level and creates players 1 to 5, so a second call in one test needs
        // the players shut down and set up again first, as the picture test does between its
        // levels.
        world.Shape(w, h);
        for (int32_t number = 1; number <= 5; ++number) {
            uint16_t tag = 0;
            ASSERT_EQ(world.Players.CreatePlayer(number, &tag), 1);
            CPlayer* player = world.Players.GetPlayerByNumber(number);
            const char16_t* names[] = {u"hero", u"neutral", u"abc", u"bcd", u"cde"};
            std::u16string name = names[number - 1];
            std::copy(name.begin(), name.end(), player->Name);
        }
        centreX = w / 2;
        centreY = h / 2;
        CRoom& room = AddRoom(3, centreX, centreY);
        // The room is reached in two ways: the nine tiles name it through RoomWord, and the room
        // itself tells its centre. Pointing at any of the nine therefore leads to the same centre
        // tile.
        for (int32_t y = centreY - 1; y <= centreY + 1; ++y)
            for (int32_t x = centreX - 1; x <= centreX + 1; ++x)
                world.At(x, y).RoomWord = room.TagId;
        // Owners go 3, 4, 5, 3, 4, 5 and the rows alternate. On a 64 x 64 level they stand at
        // columns 18 to 28 in rows 17 and 18, all in the revealed middle, so all six have dots.
        for (int32_t i = 0; i < 6; ++i)
            AddCreature(3 + i % 3, w / 4 + 2 + i * 2, h / 4 + 1 + i % 2);
        AddCreature(4, 1, 1);                                   // unrevealed rock
        // Its tile is revealed, so only the flag can keep its dot away.
        AddCreature(5, centreX + 2, centreY + 2).Flags |= kCreatureInHand;
    }
    CRoom& AddRoom(uint8_t type, int32_t cx, int32_t cy)
    {
        auto room = std::make_unique<CRoom>();
        room->TypeId = type;
        room->CentrePos[0] = uint16_t(cx);
        room->CentrePos[1] = uint16_t(cy);
        // Tiles take the whole tag as their RoomWord, so it has to fit in the low 12 bits.
        EXPECT_LT(room->TagId, 4096);
        rooms.push_back(std::move(room));
        // The reference stays good when more rooms are added: the vector may move its pointers,
        // but the rooms stay where they are.
        return *rooms.back();
    }
    CCreature& AddCreature(int32_t owner, int32_t column, int32_t row)
    {
        auto creature = std::make_unique<CCreature>();
        creature->Type = kThingCreature;
        creature->PlayerId = world.Players.GetPlayerByNumber(owner)->TagId;
        creature->Position = CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
        // Puts the creature at the head of the world's list. The links are tags, not pointers, and
        // the newest creature comes first.
        creature->TypeNode.Next = world.Things.ThingsList[kThingCreature];
        world.Things.ThingsList[kThingCreature] = creature->TagId;
        creatures.push_back(std::move(creature));
        return *creatures.back();
    }
    void SetScreen(int32_t width, int32_t height)
    {
        // The mode changes first, then the GUI learns the new size, then the map's surfaces are
        // made for it. With the last two steps left out, the picture would still fit the former
        // screen.
        ASSERT_EQ(GetDisplay().SetScreenMode({width, height, 32, 0, 0, 0}), 1);
        face->Gui.RefreshScreenSize();
        face->CreateFullScreenMapSurfaces();
    }
    // The pointer over tile (x, y)'s middle.
    void PointAtTile(int32_t x, int32_t y)
    {
        const QvDisplayMode& mode = GetDisplay().CurrentMode();
        // Uses the map's own frame arithmetic, so the pointer follows any level shape. On the wide
        // map at 640 x 480, column 10 gives 41 + 21 * 384 / 192 = 83, inside the tile's pixels 81
        // to 84.
        const fsmap::Frame f = fsmap::ComputeFrame(mode.width, mode.height, world.width, world.height);
        const int32_t px = f.Left + f.OffsetX + (2 * x + 1) * f.FittedWidth / (2 * world.width);
        const int32_t py = f.Top + f.OffsetY + (2 * y + 1) * f.FittedHeight / (2 * world.height);
        ASSERT_TRUE(fixtures::MovePointerTo(px, py));
    }
    goldentest::Picture Frame()
    {
        // Draws the map at the present pointer and copies the draw surface before any swap. If the
        // surface can't be locked, the picture comes back without pixels.
        face->DrawFullScreenMap();
        goldentest::Picture picture;
        QvScreenSurface* screen = GetDisplay().GetDrawSurface();
        uint8_t* pixels = nullptr;
        if (!screen || LockScreenSurface(*screen, &pixels) != 0)
            return picture;
        const QvSurface& desc = GetScreenSurfaceDesc(*screen);
        picture.width = desc.width;
        picture.height = desc.height;
        for (int32_t y = 0; y < desc.height; ++y)
            for (int32_t x = 0; x < desc.width; ++x) {
                uint32_t value = 0;
                // Rows are found by the pitch, which may be larger than the visible width. Four
                // bytes a pixel holds because the fixture keeps the display at 32 bits.
                std::memcpy(&value, pixels + size_t(y) * size_t(desc.pitch) + size_t(x) * 4, 4);
                // The top byte is made opaque, so comparisons depend on the colour bytes alone.
                picture.pixels.push_back(value | 0xFF000000u);
            }
        UnlockScreenSurface(*screen);
        return picture;
    }
    static size_t Differing(const goldentest::Picture& a, const goldentest::Picture& b)
    {
        // Counts pixels, not channels: a pixel that differs in two colours counts once.
        size_t count = 0;
        for (size_t i = 0; i < std::min(a.pixels.size(), b.pixels.size()); ++i)
            count += a.pixels[i] != b.pixels[i] ? 1 : 0;
        return count;
    }

    std::vector<int32_t> saved;
    fixtures::TempDir art;
    // Handed to the golden comparison as its folder for failures, apart from the source tree.
    fixtures::TempDir failures;
    FsMapWorld world;
    FsMapEngine engine;
    CGameManager manager;
    // Held by pointer so that TearDown can destroy it ahead of the world and the manager it points
    // to.
    std::unique_ptr<CDefaultPlayerInterface> face;
    std::vector<uint8_t> table;
    std::vector<std::unique_ptr<CRoom>> rooms;
    std::vector<std::unique_ptr<CCreature>> creatures;
    QvFontFace* testFace = nullptr;
    int32_t centreX = 0, centreY = 0;
};

// The frame is a square, 384 pixels a side at 640 x 480 and 615 at 1024 x 768. The longer side of
// the map fills it; the other is scaled and centred. For 96 x 48 on the larger screen: 615 * 48 /
// 96 = 307 with the half cut off, and the offset is (615 - 307) / 2 = 154.
TEST(FullScreenMapFrame, WideTallAndSquareMapsFitAndCentreInTheFrame)
{
    struct Case {
        int32_t screenWidth, screenHeight, mapWidth, mapHeight;
        int32_t left, top, right, bottom, fittedWidth, fittedHeight, offsetX, offsetY;
    };
    const Case cases[] = {
        {640, 480, 96, 48, 41, 33, 425, 417, 384, 192, 0, 96},
        {640, 480, 40, 80, 41, 33, 425, 417, 192, 384, 96, 0},
        {640, 480, 64, 64, 41, 33, 425, 417, 384, 384, 0, 0},
        {1024, 768, 96, 48, 65, 52, 680, 667, 615, 307, 0, 154},
        {1024, 768, 40, 80, 65, 52, 680, 667, 307, 615, 154, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screenWidth << " " << c.mapWidth << "x" << c.mapHeight);
        // Pure arithmetic on its four arguments, so the test needs no display and no fixture.
        const fsmap::Frame f = fsmap::ComputeFrame(c.screenWidth, c.screenHeight, c.mapWidth, c.mapHeight);
        EXPECT_EQ(f.Left, c.left);
        EXPECT_EQ(f.Top, c.top);
        EXPECT_EQ(f.Right, c.right);
        EXPECT_EQ(f.Bottom, c.bottom);
        EXPECT_EQ(f.FittedWidth, c.fittedWidth);
        EXPECT_EQ(f.FittedHeight, c.fittedHeight);
        EXPECT_EQ(f.OffsetX, c.offsetX);
        EXPECT_EQ(f.OffsetY, c.offsetY);
    }
    // An empty map fits nothing.
    EXPECT_EQ(fsmap::ComputeFrame(640, 480, 0, 10).FittedWidth, 0);
}

TEST_F(FullScreenMapTest, ScreenToMapPointUsesTheRecordedScreenSize)
{
    // The size is written by hand, with no drawing beforehand, so the conversion can take it only
    // from these fields.
    face->MapPanelWidth = 640;
    face->MapPanelHeight = 480;
    // The wide map's top-left tile corner, and a point beside the map.
    float x = 41.0f, y = 33.0f + 96.0f;
    // The wide map has 384 / 96 = 4 pixels a tile, and its picture begins 96 pixels below the
    // frame's top. Both floats are replaced in place by tile coordinates.
    face->ScreenToMapPoint(&x, &y, 96, 48);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    x = 41.0f + 4.0f * 10.5f;
    y = 33.0f;
    // The result is neither rounded nor clamped: 42 pixels make 10.5 tiles, and a point 96 pixels
    // above the map gives -24. The clamping belongs to the click, tested further down.
    face->ScreenToMapPoint(&x, &y, 96, 48);
    EXPECT_FLOAT_EQ(x, 10.5f);
    EXPECT_FLOAT_EQ(y, -24.0f);
}

// The only test that checks what the map looks like as a whole; the others compare pictures with
// each other and so catch just one rule each.
TEST_F(FullScreenMapTest, PicturesOfThreeLevelsAtTwoScreenSizes)
{
    struct Level {
        const char* name;
        int32_t width, height;
    };
    struct Size {
        int32_t width, height;
    };
    for (const Level level : {Level{"wide", 96, 48}, Level{"tall", 40, 80}, Level{"square", 64, 64}}) {
        Populate(level.width, level.height);
        for (const Size size : {Size{640, 480}, Size{1024, 768}}) {
            // Names the committed file, for example map_square_1024x768, which the real-window
            // test reads as well. Renaming one means renaming the other.
            const std::string name = std::string("map_") + level.name + "_" + std::to_string(size.width) + "x" +
                                     std::to_string(size.height);
            SCOPED_TRACE(name);
            SetScreen(size.width, size.height);
            // One tile below the centre is still part of the 3 x 3 room, so the room's icon is in
            // each of the pictures.
            PointAtTile(centreX, centreY + 1);
            const goldentest::Picture picture = Frame();
            ASSERT_EQ(picture.width, size.width);
            EXPECT_EQ(face->MapPanelWidth, size.width);
            goldentest::ExpectGoldenPicture(fixtures::SourcePath("tests/game/pc/FullScreenMapGolden"), failures.Path(),
                                            name, picture);
        }
        // The same order as in TearDown: the list lets go before the creatures are freed. The
        // players are then set up anew, because the next Populate creates numbers 1 to 5 again.
        world.Things.ThingsList[kThingCreature] = 0;
        creatures.clear();
        rooms.clear();
        world.Players.Shutdown();
        ASSERT_EQ(world.Players.Init(&world), 1);
    }
}

TEST_F(FullScreenMapTest, TheRoomIconOnlyInsideTheBorderWithItsCentreRevealedAndAnIcon)
{
    Populate(64, 64);
    SetScreen(640, 480);
    // Nothing under the pointer: the plain picture.
    PointAtTile(10, 10);
    const goldentest::Picture plain = Frame();
    PointAtTile(centreX, centreY);
    // A loose bound that shows an icon appeared; its exact pixels are checked by the committed
    // pictures.
    EXPECT_GT(Differing(Frame(), plain), 50u);
    // A room reaching the border tile: none there.
    CRoom& edge = AddRoom(3, 2, 32);
    // The room's centre is revealed and its type has an icon, so the pointed tile's place in
    // column 0 is the one reason left for no icon.
    world.At(0, 32).RoomWord = edge.TagId;
    world.At(2, 32).OwnerWord |= MapElement::kRevealedBit;
    PointAtTile(0, 32);
    EXPECT_EQ(Differing(Frame(), plain), 0u);
    // The centre unrevealed: none, though the pointed tile is revealed.
    world.At(centreX, centreY).OwnerWord &= uint16_t(~MapElement::kRevealedBit);
    PointAtTile(centreX + 1, centreY);
    EXPECT_EQ(Differing(Frame(), plain), 0u);
    // Revealed again, so that in the next checks only the room's type can keep the icon away.
    world.At(centreX, centreY).OwnerWord |= MapElement::kRevealedBit;
    // Types without an icon: 18 to 20, and 23 past the icons.
    for (uint8_t type : {18, 23}) {
        // The front room is the one from Populate, still under the pointer; the edge room was
        // added behind it.
        rooms.front()->TypeId = type;
        EXPECT_EQ(Differing(Frame(), plain), 0u) << int(type);
    }
}

TEST_F(FullScreenMapTest, NoDotOnAnUnrevealedTileOrForACreatureInAHand)
{
    Populate(64, 64);
    SetScreen(640, 480);
    PointAtTile(10, 10);
    const goldentest::Picture before = Frame();
    AddCreature(3, 2, 2);                                      // rock, unrevealed
    // Tile (30, 30) is revealed, so the flag alone hides this one. The later creature on the same
    // tile, without the flag, proves that a dot there would show.
    AddCreature(3, 30, 30).Flags |= kCreatureInHand;
    EXPECT_EQ(Differing(Frame(), before), 0u);
    AddCreature(3, 30, 30);
    EXPECT_EQ(Differing(Frame(), before), 9u);                 // one 3 x 3 dot
}

TEST_F(FullScreenMapTest, NamesFromPlayerThreeOnTheFirstLineAndOwnNamesInLanguageNine)
{
    Populate(64, 64);
    SetScreen(640, 480);
    PointAtTile(10, 10);
    const goldentest::Picture named = Frame();
    // The names area: (466, 266) to (572, 417) at 640 x 480; the first
    // line starts at y 274.
    const auto inkRows = [](const goldentest::Picture& a, const goldentest::Picture& b) {
        std::vector<int32_t> rows;
        for (int32_t y = 0; y < a.height; ++y)
            for (int32_t x = 0; x < a.width; ++x)
                if (a.pixels[size_t(y * a.width + x)] != b.pixels[size_t(y * a.width + x)]) {
                    EXPECT_TRUE(x >= 466 && x < 572 && y >= 266 && y < 417) << x << "," << y;
                    rows.push_back(y);
                    break;
                }
        return rows;
    };
    // Outside language 9 and multiplayer the names are text 2121 and a
    // number, which the test font cannot draw.
    GetSettings().Player.Language = 0;
    const goldentest::Picture numbered = Frame();
    const std::vector<int32_t> rows = inkRows(named, numbered);
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.front(), 274);
    // A line is 14 pixels high, so the first ink has to fall in rows 274 to 287. A blank line kept
    // for player 1 or 2 would push it lower.
    EXPECT_LT(rows.front(), 274 + 14);
    // Three lines of (10 + 4) pixels: players 3, 4 and 5 only.
    EXPECT_LT(rows.back(), 274 + 3 * 14);
    // Multiplayer shows the own names whatever the language.
    GetSettings().Game.GameMode = 3;
    // The language is still 0 here, so the game mode alone brings the own names back, pixel for
    // pixel.
    EXPECT_EQ(Differing(Frame(), named), 0u);
}

TEST_F(FullScreenMapTest, ADisplayReleaseAndRestoreReloadEverySurface)
{
    SetScreen(640, 480);
    // A reference to the shared surfaces, so the counts below see each change without asking
    // again.
    fsmap::Surfaces& s = fsmap::GetSurfaces();
    // An icon counts only with both its flag and its surface, so a flag left set after a release
    // can't pass for a loaded icon.
    const auto everything = [&]() {
        int32_t icons = 0;
        for (int32_t i = 0; i < fsmap::kRoomIconCount; ++i)
            icons += s.RoomIconLoaded[i] && s.RoomIcons[i].surface ? 1 : 0;
        return (s.Picture.surface ? 1 : 0) + (s.Back.surface ? 1 : 0) + (s.Rock.surface ? 1 : 0) + icons;
    };
    // Three pictures and 19 icons; the icon slots for types without an icon stay empty.
    EXPECT_EQ(everything(), 3 + 19);
    // Message 2 releases the surfaces, message 3 loads them again, and message 0, sent last, must
    // leave them alone.
    face->OnDisplayMessage(2);
    EXPECT_EQ(everything(), 0);
    for (int32_t i = 0; i < fsmap::kRoomIconCount; ++i)
        EXPECT_EQ(s.RoomIconLoaded[i], 0);
    face->OnDisplayMessage(3);
    EXPECT_EQ(everything(), 3 + 19);
    face->OnDisplayMessage(0);
    EXPECT_EQ(everything(), 3 + 19);
}

TEST_F(FullScreenMapTest, AMissingIconIsReportedOnceAndAMissingPictureLoadsNoIcons)
{
    // Removed before SetScreen, since that call already loads the sprites once.
    std::filesystem::remove(art.Path() + "/gui/rooms/pit.png");
    SetScreen(640, 480);
    CConsole& console = GetConsole();
    // Drops the report from SetScreen's own load, so the count covers the one load that follows.
    console.Clear();
    // A failed icon is not a failure of the load: the answer is still 1 and the other icons are
    // there.
    ASSERT_EQ(face->LoadFullScreenMapSprites(), 1);
    int32_t reports = 0;
    for (int32_t i = 0; i < console.PrintedCount(); ++i)
        if (const char* line = console.PrintedLine(i); line && std::strstr(line, "FSMAP load failed on"))
            ++reports;
    EXPECT_EQ(reports, 1);
    EXPECT_STREQ(console.PrintedLine(1), "FSMAP load failed on 'gui\\rooms\\pit'");
    fsmap::Surfaces& s = fsmap::GetSurfaces();
    // The slot is the room type less one, so this is type 16; slot 14 shows that its neighbour was
    // loaded.
    EXPECT_EQ(s.RoomIconLoaded[15], 0);
    EXPECT_EQ(s.RoomIconLoaded[14], 1);
    // Without "MapRock" nothing more is loaded.
    face->ReleaseFullScreenMapSurfaces();
    std::filesystem::remove(art.Path() + "/MapRock.png");
    EXPECT_EQ(face->LoadFullScreenMapSprites(), 0);
    // The back picture loads before the rock picture and stays when the latter fails, while the
    // icons come after both and are not tried.
    EXPECT_NE(s.Back.surface, nullptr);
    for (int32_t i = 0; i < fsmap::kRoomIconCount; ++i)
        EXPECT_EQ(s.RoomIconLoaded[i], 0);
}

TEST_F(FullScreenMapTest, TheSampleSpriteArchiveHoldsEveryPictureTheMapLoads)
{
    fixtures::TempDir install;
    std::string why;
    ASSERT_EQ(tools::WriteSampleImages(install.Path(), &why), 0) << why;
    CFileManager& files = GetSettings().Paths.SpriteFiles;
    // Takes away the folder mounted by SetUp, so a picture lacking in the archive can't be found
    // there instead.
    files.UnmountAll();
    int32_t result = 0;
    MountWadArchive(&result, files, "%sdata\\Sprite.Wad", install.Path().c_str());
    ASSERT_EQ(result, 0);
    SetScreen(640, 480);
    fsmap::Surfaces& s = fsmap::GetSurfaces();
    ASSERT_NE(s.Back.surface, nullptr);
    ASSERT_NE(s.Rock.surface, nullptr);
    // A null name marks a type without an icon, whose flag has to stay 0. Any named icon the
    // archive lacks fails here with its type.
    for (int32_t type = 1; type <= fsmap::kRoomIconCount; ++type)
        EXPECT_EQ(s.RoomIconLoaded[type - 1], fsmap::kRoomIconNames[type - 1] ? 1 : 0) << type;
}

TEST_F(FullScreenMapTest, ALeftClickMovesTheViewToTheTileClampedAndLeavesTheMap)
{
    Populate(96, 48);
    SetScreen(640, 480);
    struct Case {
        int32_t x, y;
        const char* tile;
    };
    // The wide map: 4 pixels a tile from (41, 129).
    const Case cases[] = {{41 + 4 * 10 + 1, 129 + 4 * 7 + 3, "10,7"}, {20, 20, "0,0"}, {630, 470, "95,47"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        // Set to 1 before each click, so the 0 checked afterwards must come from the click.
        world.WorldFlag2 = 1;
        face->FullScreenMapClick(c.x, c.y);
        std::vector<std::string> issued;
        PlayerCommand command;
        // Empties the ring, so each case sees its own commands only.
        while (manager.CommandRing.Pop(&command))
            issued.push_back(std::to_string(command.Type) + ":" + std::to_string(command.Param1) + "," +
                             std::to_string(command.Param2));
        // Order counts: the view moves to the tile by command 131 before command 15 leaves the
        // map.
        EXPECT_EQ(issued, (std::vector<std::string>{std::string("131:") + c.tile, "15:3,0"}));
        EXPECT_EQ(world.WorldFlag2, 0);
    }
    // One recompute of the colour codes for each of the three clicks.
    EXPECT_EQ(world.recomputes, 3);
}

// Runs only with DEEPS_TEST_DISPLAY=1 and a DISPLAY at least 1024 x 768,
// e.g.: DEEPS_TEST_DISPLAY=1 xvfb-run -a -s '-screen 0 1280x1024x24'
//   build/tests/deeps_tests_game --gtest_filter='FullScreenMapXvfbTest.*'
// With DEEPS_SCREENSHOT=file the X screen is also written there as a PNG.
class FullScreenMapXvfbTest : public FullScreenMapTest {};

// Draws the square level through the SDL backend, compares the draw surface with the committed
// picture, and then looks for that same picture on the X screen. The first check covers the
// drawing, the second the way to the window.
TEST_F(FullScreenMapXvfbTest, TheMapInARealWindowEqualsThePicture)
{
    const char* wanted = std::getenv("DEEPS_TEST_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if (!wanted || std::strcmp(wanted, "1") != 0 || !x11 || !*x11)
        GTEST_SKIP() << "set DEEPS_TEST_DISPLAY=1 with a DISPLAY to run";
    goldentest::Picture golden;
    ASSERT_TRUE(goldentest::ReadArgb(fixtures::SourcePath("tests/game/pc/FullScreenMapGolden") +
                                         "/map_square_1024x768.png",
                                     golden));
    // The surfaces and the display from SetUp belong to the former backend, so both go before
    // another is selected.
    face->ReleaseFullScreenMapSurfaces();
    GetDisplay().Close();
    ASSERT_TRUE(platform::SelectDisplayBackend(platform::DisplayBackend::Sdl));
    GetSettings().Video.ScreenWindowed = 1;
    GetSettings().Video.ScreenWidth = 1024;
    GetSettings().Video.ScreenHeight = 768;
    ASSERT_EQ(GetDisplay().Open(), 1);
    Populate(64, 64);
    // The rest of SetScreen without its mode change, as Open has already taken the size from the
    // settings.
    face->Gui.RefreshScreenSize();
    face->CreateFullScreenMapSurfaces();
    PointAtTile(centreX, centreY + 1);
    const goldentest::Picture drawn = Frame();
    GetDisplay().SwapScreen();
    // Lets the window system's messages through, so the window can appear before the screen is
    // read.
    for (int32_t pump = 0; pump < 10; ++pump)
        PumpMessages();
    goldentest::Picture root;
    // The result is kept and asserted only after the backend is back to headless; an assertion
    // here would leave the test early and hand the SDL backend to the tests that follow.
    const bool read = goldentest::ReadRootWindow(root);
    face->ReleaseFullScreenMapSurfaces();
    GetDisplay().Close();
    EXPECT_TRUE(platform::SelectDisplayBackend(platform::DisplayBackend::Headless));
    ASSERT_TRUE(read) << "xwd could not read the root window";
    // Written ahead of the comparisons, so the picture exists when they fail too.
    if (const char* shot = std::getenv("DEEPS_SCREENSHOT"); shot && *shot)
        goldentest::WritePng(shot, root);
    EXPECT_EQ(drawn.pixels, golden.pixels);
    if (root.width < golden.width || root.height < golden.height)
        GTEST_SKIP() << "the X screen is smaller than the window";
    EXPECT_TRUE(goldentest::RootShowsPicture(root, golden)) << "the window's picture differs from the committed one";
}

// ---- On a real level -------------------------------------------------------------

class FullScreenMapLevelEngine : public CEngineInterface {
public:
    // A stand-alone engine for a level run by the scenario driver. Its resource and texture calls
    // report success with handle 1, so starting the level needs no real graphics data.
    CCamera* GetCamera() override { return &camera; }
    int32_t GetCameraMode() override { return camera.Mode; }
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        *handle = 1;
        return 1;
    }
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        *index = 1;
        return 1;
    }
    CCamera camera;
};

TEST(FullScreenMapOnALevel, EnteringDrawingAndLeavingMoveNoChecksumSeedOrWorldLog)
{
    platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
    ResetDisplayDeviceTable();
    CSettings& settings = GetSettings();
    const std::vector<int32_t> saved = {settings.Video.ScreenWidth, settings.Video.ScreenHeight,
                                        settings.Video.ScreenDepth, settings.Video.ScreenWindowed,
                                        settings.Video.EngineId};
    settings.Video.ScreenWidth = 640;
    settings.Video.ScreenHeight = 480;
    settings.Video.ScreenDepth = 32;
    settings.Video.ScreenWindowed = 0;
    settings.Video.EngineId = 3;
    ASSERT_EQ(GetDisplay().Open(), 1);
    {
        // The inner block ends before the display closes. Within it the engine and the interface
        // are declared ahead of the driver, so they are destroyed after the driver that holds
        // pointers to them.
        FullScreenMapLevelEngine engine;
        engine.camera.Mode = 3;
        CDefaultPlayerInterface ui;
        gametest::ScenarioDriver::Options options;
        // The driver's own hashing is off; the test hashes the world log itself, just before and
        // after the map.
        options.HashWorldLog = false;
        gametest::ScenarioDriver driver(std::move(options));
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver.Environment().Folder()));
        driver.SetEngine(&engine);
        driver.SetPlayerInterface(&ui);
        ASSERT_TRUE(driver.StartLevel(tools::kSampleLevelName)) << driver.Environment().ReadMessageLog();
        driver.RunFrame();
        CWorld& world = driver.World();
        // Taken after one frame has run. No further frame follows, so any change has to come from
        // entering, drawing or leaving the map.
        const uint32_t checksum = world.ComputeChecksum();
        const uint32_t seed = world.GetGameSeed();
        const uint64_t log = gametest::ScenarioDriver::HashWorldLog(world);
        ui.EnterFullScreenMap();
        // The camera here changes mode only by hand; 7 is the mode the fixture above also uses for
        // the map.
        engine.camera.Mode = 7;
        for (int32_t i = 0; i < 3; ++i)
            ui.Draw();
        ui.LeaveFullScreenMap();
        EXPECT_EQ(world.ComputeChecksum(), checksum);
        EXPECT_EQ(world.GetGameSeed(), seed);
        EXPECT_EQ(gametest::ScenarioDriver::HashWorldLog(world), log);
        // Detached while the driver and its world still exist.
        ui.Detach();
    }
    GetDisplay().Close();
    ResetDisplayDeviceTable();
    platform::SetDesktopDisplayModeOverride(0, 0, 0);
    settings.Video.ScreenWidth = saved[0];
    settings.Video.ScreenHeight = saved[1];
    settings.Video.ScreenDepth = saved[2];
    settings.Video.ScreenWindowed = saved[3];
    settings.Video.EngineId = saved[4];
}

} // namespace
