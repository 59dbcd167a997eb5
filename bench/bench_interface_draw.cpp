// The interface's drawing over the view, headless, with the sample English
// language open and an engine that only counts the primitives it is
// handed:
// - BM_InterfaceDraw: one Draw at 1024 x 768 in multiplayer with three chat
//   lines, the player list of five players, the room tool's icon over the
//   GUI with its cost, and then the hand tool with eight things in the hand
//   (the GUI pass itself is off: the control panel's frame has a benchmark
//   of its own). Goal: under 50 us, allocating nothing in a steady frame.
// - BM_FullScreenMapFrame: one frame of the full-screen map of a 256 x 256
//   level with 448 creatures on revealed tiles, five players' names and the
//   pointer over a room, drawn into the display's surface at 1600 x 1200.
//   Goal: under 4 ms. BM_FullScreenMapFrameChanged changes a tile's code
//   every frame, so that the picture is drawn and scaled again each time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"

#include "engine/EngineInterface.h"
#include "fixtures/TempDir.h"
#include "game/bridge/Camera.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/gui/GuiSprites.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameWindowTable.h"
#include "game/pc/TextBitmap.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/DataPaths.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/GameSettings.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "platform/Display.h"
#include "tools/FullScreenMapArt.h"
#include "tools/LanguageFolder.h"

namespace {

constexpr int32_t kMapSide = 256;
constexpr int32_t kCreatures = 448;
constexpr int32_t kHandThings = 8;

// Text bitmap tiles are counted, as the engine counts primitives.
int64_t g_tiles = 0;
// SetTextBitmapTileDrawer installs this in place of a real drawer, so text adds to g_tiles and not
// to the engine's primitive count.
void CountTile(int32_t, int32_t, int32_t, int32_t, float, uint32_t)
{
    ++g_tiles;
}

// Answers the interface's engine calls without rendering, so the timings hold the interface's own
// work. Texture indexes and resource handles come from counters raised before use: the first
// texture is 1 and the first handle 901, and neither is ever 0.
class DrawBenchEngine : public CEngineInterface {
public:
    int32_t CreatePrimitive2D(int32_t, int32_t, float, CRenderInfo*) override
    {
        ++primitives;
        return 1;
    }
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        *index = ++textures;
        return 1;
    }
    int32_t UpdateTexture(uint32_t, const QvSurface*, int32_t) override { return 1; }
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        *handle = 900 + ++loads;
        return 1;
    }
    CCamera* GetCamera() override { return &camera; }
    // Read from the camera at each call, so a benchmark switches modes by assigning camera.Mode
    // before it draws.
    int32_t GetCameraMode() override { return camera.Mode; }
    void SetAlternateViewport(const QvRect&) override {}
    CCamera camera;
    int64_t primitives = 0;
    uint32_t textures = 0;
    uint32_t loads = 0;
};

// A 256 x 256 level, every tile revealed, codes in bands, one room.
class DrawBenchWorld : public CWorld {
public:
    DrawBenchWorld() : elements(size_t(kMapSide * kMapSide)), codes(size_t(kMapSide * kMapSide))
    {
        for (int32_t y = 0; y < kMapSide; ++y)
            for (int32_t x = 0; x < kMapSide; ++x) {
                elements[size_t(y * kMapSide + x)].OwnerWord |= MapElement::kRevealedBit;
                // Blocks of 8 x 8 tiles, with codes from 1 to 16. At x = 24, y = 0 the sum is 3, a
                // multiple of 3, so the code is 1; at x = 40, y = 0 the sum is 5 and the code is 2
                // + 2 = 4.
                codes[size_t(y * kMapSide + x)] = uint16_t((x / 8 + y / 8) % 3 == 0 ? 1 : 2 + (x / 16) % 15);
            }
        // This id has to agree with the one GetCreatureType answers for and with the TypeId given
        // to the creatures in DrawBench; any other id gets null.
        type.TypeId = 1;
        type.Animations[49].Kind = 2;
    }
    // Walks the player numbers from 1 and compares tags, so the cost grows with the player's
    // number. A tag that no live player holds gives null.
    CPlayer* GetPlayer(uint16_t tag) override
    {
        for (int32_t number = 1; number <= kPlayerCount; ++number)
            if (CPlayer* player = Players.FindLivePlayer(number); player && player->TagId == tag)
                return player;
        return nullptr;
    }
    uint32_t GetMapWidth() override { return kMapSide; }
    uint32_t GetMapHeight() override { return kMapSide; }
    // Rows lie one after another, so tile (x, y) is at y * 256 + x. Coordinates off the map give
    // null, which keeps a bad position from reading outside the vector.
    MapElement* GetMapElement(int32_t x, int32_t y) override
    {
        return x >= 0 && y >= 0 && x < kMapSide && y < kMapSide ? &elements[size_t(y * kMapSide + x)] : nullptr;
    }
    // A tile is 4096 position units wide, hence the shift by 12: x = 34816 (8 * 4096 + 2048) falls
    // in tile 8.
    MapElement* GetMapElementAtPoint(const CFixedVector& p) override { return GetMapElement(p.x >> 12, p.y >> 12); }
    uint16_t* GetMapColourCodes() override { return codes.data(); }
    CreatureTypeData* GetCreatureType(uint8_t id) override { return id == 1 ? &type : nullptr; }
    // The hand queries ignore the player's tag: whoever is asked about holds the same things. The
    // hand is empty except while BM_InterfaceDraw runs.
    int32_t HasThingsInHand(uint16_t) override { return hand.empty() ? 0 : 1; }
    int32_t GetNumberOfThingsInHand(uint16_t) override { return int32_t(hand.size()); }
    // An index out of range answers 0 and leaves *thing untouched, so the caller must test the
    // result before reading it.
    int32_t GetThingInHand(uint16_t, int32_t index, uint16_t* thing) override
    {
        if (index < 0 || index >= int32_t(hand.size()))
            return 0;
        *thing = hand[size_t(index)];
        return 1;
    }
    int32_t IsThingInPlayersHand(uint16_t, uint16_t thing) override
    {
        for (uint16_t held : hand)
            if (held == thing)
                return 1;
        return 0;
    }

    // Sized once in the constructor. GetMapElement and GetMapColourCodes hand out pointers into
    // these vectors, which a later resize would invalidate.
    std::vector<MapElement> elements;
    std::vector<uint16_t> codes;
    CreatureTypeData type;
    std::vector<uint16_t> hand;
};

// The scene the three benchmarks share: display, text, players, interface, one room and the
// creatures, wired together by hand without loading a level. The order in the constructor matters,
// since later steps use what earlier ones opened or linked.
struct DrawBench {
    DrawBench()
    {
        // A desktop of this size has room for both modes the benchmarks set, 1024 x 768 and 1600 x
        // 1200.
        platform::SetDesktopDisplayModeOverride(1920, 1200, 32);
        std::string why;
        // The folder has to be written before the text system opens on it. A result other than 0
        // skips the opening, and the set-up goes on.
        if (tools::MakeEnglishLanguageFolder(std::filesystem::path(folder.Path()) / "English",
                                             tools::kDefaultFontFolder, &why) == 0) {
            SetTextFolder(folder.Path().c_str());
            SetTextLanguageNameSource([] { return "English"; });
            OpenTextSystem();
        }
        tools::WriteFullScreenMapPictures(folder.Path() + "art/", &why);
        int32_t result = 0;
        MountDiscFolder(&result, GetSettings().Paths.SpriteFiles, "%s", (folder.Path() + "art/").c_str());
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = 1024;
        video.ScreenHeight = 768;
        video.ScreenDepth = 32;
        video.ScreenWindowed = 0;
        GetDisplay().Open();
        SetTextBitmapTileDrawer(&CountTile);
        GetSettings().Game.GameMode = 3;
        GetSettings().Player.Language = 9;

        world.Players.Init(&world);
        const char16_t* names[] = {u"Hero", u"Neutral", u"Keeper", u"Rival", u"Third"};
        for (int32_t number = 1; number <= 5; ++number) {
            uint16_t tag = 0;
            world.Players.CreatePlayer(number, &tag);
            CPlayer* player = world.Players.GetPlayerByNumber(number);
            for (int32_t i = 0; names[number - 1][i]; ++i)
                player->Name[i] = names[number - 1][i];
        }
        // Player 3 is "Keeper", since names are stored from index 0, and is also the first of the
        // three players who own creatures.
        local = world.Players.GetPlayerByNumber(3);
        manager.Engine = &engine;
        manager.World = &world;
        face = std::make_unique<CDefaultPlayerInterface>();
        // The interface gets its manager, world and local player before the window table is built,
        // because the build is handed the interface itself.
        face->GameManager = &manager;
        face->World = &world;
        face->LocalPlayer = local->TagId;
        face->Gui.CreateFromTable(GetInGameWindowTable(), face.get());
        face->CreateGuiObjects();
        // A set made by CreateGuiObjects is freed before the pointer is replaced, or it would be
        // lost. The replacement has handles from 1 upwards that name no loaded picture, which is
        // enough for an engine that only counts.
        if (face->GuiSprites)
            FreeGuiSprites(face->GuiSprites);
        for (int32_t i = 0; i < kGuiSpriteCount; ++i) {
            ResourceParameters parameters;
            parameters.Kind = 2;
            sprites.Entries[i].Clear();
            sprites.Entries[i].Set(uint32_t(i + 1), parameters);
        }
        face->GuiSprites = &sprites;
        for (int32_t i = 0; i < kToolIconCount; ++i) {
            face->ToolIcons[i].Texture = uint32_t(100 + i);
            face->ToolIcons[i].Loaded = 1;
        }
        face->LoadDigitSprites();
        colours.assign(kMinimapColourBytes, 200);
        face->MinimapColours = colours.data();

        // The map's room and creatures.
        room = std::make_unique<CRoom>();
        room->TypeId = 3;
        room->CentrePos[0] = 128;
        room->CentrePos[1] = 128;
        // Five by five tiles round the centre (128, 128) carry the room's tag, so a lookup by tile
        // finds the room there.
        for (int32_t y = 126; y <= 130; ++y)
            for (int32_t x = 126; x <= 130; ++x)
                world.elements[size_t(y * kMapSide + x)].RoomWord = room->TagId;
        for (int32_t i = 0; i < kCreatures; ++i) {
            auto creature = std::make_unique<CCreature>();
            creature->Type = kThingCreature;
            creature->TypeId = 1;
            creature->PlayerId = world.Players.GetPlayerByNumber(3 + i % 3)->TagId;
            // Tiles run from 8 to 247 both ways, clear of the map's edge. Creature 10 stands on
            // tile (8 + 370 % 240, 8 + 530 % 240) = (138, 58). The pattern repeats after 240, so
            // creatures 240 to 447 share tiles with the first 208.
            creature->Position = CFixedVector{(8 + (i * 37) % 240) * 4096 + 2048, (8 + (i * 53) % 240) * 4096, 0};
            // Pushes the creature on the front of the world's list, which links by tag: the old
            // head becomes its successor, and the last one created comes first.
            creature->TypeNode.Next = world.Things.ThingsList[kThingCreature];
            world.Things.ThingsList[kThingCreature] = creature->TagId;
            creatures.push_back(std::move(creature));
        }
    }
    // The colours and sprites are members here, not the interface's property, so its pointers are
    // cleared before it is destroyed. The list head is reset because the creatures it names go
    // before the world does.
    ~DrawBench()
    {
        face->MinimapColours = nullptr;
        face->GuiSprites = nullptr;
        world.Things.ThingsList[kThingCreature] = 0;
    }

    // Members are destroyed in reverse order, so the creatures, the room and the interface go
    // before the manager, world and engine that the interface points to.
    fixtures::TempDir folder;
    DrawBenchEngine engine;
    DrawBenchWorld world;
    CGameManager manager;
    GuiSpriteSet sprites;
    std::vector<uint8_t> colours;
    std::unique_ptr<CDefaultPlayerInterface> face;
    std::unique_ptr<CRoom> room;
    std::vector<std::unique_ptr<CCreature>> creatures;
    CPlayer* local = nullptr;
};

// Built on the first call and kept until the program ends. Changes made by one benchmark are seen
// by the next, so each sets the screen mode and camera mode it needs.
DrawBench& Bench()
{
    static DrawBench bench;
    return bench;
}

void BM_InterfaceDraw(benchmark::State& state)
{
    DrawBench& bench = Bench();
    CDefaultPlayerInterface& face = *bench.face;
    GetDisplay().SetScreenMode({1024, 768, 32, 0, 0, 0});
    face.Gui.RefreshScreenSize();
    bench.engine.camera.Mode = 3;
    face.GuiEnabled = 0;
    face.Flags = 0x20 | 0x08;
    for (const char16_t* text : {u"Keeper: the first line", u"Rival: the second", u"Third: and the third"})
        face.ShowMessageText(0x8282, text);
    // The hand's eight things; the tool alternates between the room tool
    // over the GUI and the hand.
    for (int32_t i = 0; i < kHandThings; ++i)
        bench.world.hand.push_back(bench.creatures[size_t(i)]->TagId);
    face.ToolValue = -2500;
    face.ToolRoomType = 3;
    GetDisplay().SetMousePosition(400, 300);
    int64_t frames = 0;
    const auto frame = [&]() {
        // Even frames take the room tool with the pointer over the GUI, odd frames the hand
        // without it. The per-frame counters are therefore averages of two different frames.
        face.ToolState = (frames++ & 1) ? 0 : 3;
        face.PointerOverGui = face.ToolState == 3 ? 1 : 0;
        face.Draw();
    };
    // Two frames of each kind run untimed, so buffers that grow on first use are not counted as
    // allocations of a steady frame. The counters are cleared after them.
    for (int32_t i = 0; i < 4; ++i)
        frame();
    bench.engine.primitives = 0;
    g_tiles = 0;
    benchalloc::g_allocations = 0;
    benchalloc::g_counting = true;
    for (auto _ : state)
        frame();
    benchalloc::g_counting = false;
    // A total over the timed frames, not an average, so a single allocation anywhere in the run
    // shows.
    state.counters["allocations"] = double(benchalloc::g_allocations.load());
    state.counters["primitives/frame"] =
        benchmark::Counter(double(bench.engine.primitives), benchmark::Counter::kAvgIterations);
    state.counters["tiles/frame"] = benchmark::Counter(double(g_tiles), benchmark::Counter::kAvgIterations);
    // The library may run this function several times to settle the iteration count; without the
    // clearing, a second run would hold sixteen things.
    bench.world.hand.clear();
}
BENCHMARK(BM_InterfaceDraw)->Unit(benchmark::kMicrosecond);

void BM_FullScreenMapFrame(benchmark::State& state)
{
    DrawBench& bench = Bench();
    CDefaultPlayerInterface& face = *bench.face;
    GetDisplay().SetScreenMode({1600, 1200, 32, 0, 0, 0});
    face.Gui.RefreshScreenSize();
    // The surfaces are made after the mode change and the size refresh, and released at the end of
    // the run, so each run makes its own.
    face.CreateFullScreenMapSurfaces();
    bench.engine.camera.Mode = 7;
    // The pointer over the room's tile below its centre.
    GetDisplay().SetMousePosition(1600 * 41 / 640 + 129 * (1600 * 384 / 640) / 256,
                                  1200 * 33 / 480 + 129 * (1200 * 384 / 480) / 256);
    // The pointer is at (585, 565): the map is taken as 960 pixels wide, 3.75 to a tile, and 483
    // pixels in is about tile 128.8, inside the room. This first draw is untimed, so the loop
    // measures frames whose tile codes have not changed.
    face.DrawFullScreenMap();
    for (auto _ : state)
        face.DrawFullScreenMap();
    state.counters["width"] = face.MapPanelWidth;
    face.ReleaseFullScreenMapSurfaces();
}
BENCHMARK(BM_FullScreenMapFrame)->Unit(benchmark::kMillisecond);

// The same with one tile's code changed every frame, as a turn that digs
// changes some: the picture is drawn and scaled again.
void BM_FullScreenMapFrameChanged(benchmark::State& state)
{
    DrawBench& bench = Bench();
    CDefaultPlayerInterface& face = *bench.face;
    GetDisplay().SetScreenMode({1600, 1200, 32, 0, 0, 0});
    face.Gui.RefreshScreenSize();
    face.CreateFullScreenMapSurfaces();
    bench.engine.camera.Mode = 7;
    uint16_t& code = bench.world.codes[size_t(100 * kMapSide + 100)];
    for (auto _ : state) {
        // The tile starts with code 1, becomes 5 and then alternates between 6 and 5, so the value
        // differs from the previous frame's each time, also when the function is run again.
        code = uint16_t(code == 5 ? 6 : 5);
        face.DrawFullScreenMap();
    }
    face.ReleaseFullScreenMapSurfaces();
}
BENCHMARK(BM_FullScreenMapFrameChanged)->Unit(benchmark::kMillisecond);

} // namespace
