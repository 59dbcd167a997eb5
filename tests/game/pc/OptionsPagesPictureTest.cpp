// The options pages as the engine gets them: the 2-D primitives (sprites,
// text bitmap tiles, 2-D viewports) that page 22, the sound page and the
// save page (a list of three games, a name being typed) queue at 1024 x 768,
// as a primitive list and as a picture filled from them (each sprite in a
// colour of its own handle times its tint, the text bitmaps' own pixels
// (their ink) over them, both clipped to the viewport they were queued under); both
// compared exactly with the committed files (DEEPS_WRITE_GOLDEN=folder
// rewrites them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/time.h>
#include <vector>

#include "engine/GoldenPicture.h"
#include "fixtures/BuildPaths.h"
#include "fixtures/TempDir.h"
#include "game/gui/GuiSprites.h"
#include "game/gui/ListBox.h"
#include "game/gui/SaveGameList.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/pc/InGameWindowTable.h"
#include "game/players/Player.h"
#include "game/support/TestWorld.h"
#include "game/things/RenderInfo.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "library/gfx/InputSystem.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "tools/LanguageFolder.h"

namespace {

// One queued 2-D primitive, whichever way it arrived. Tiles come without flags or tint, so those
// stay zero for them, and a tile whose texture TileOf can't find would be painted black by Render.
struct OptionsPicturePrimitive {
    bool tile = false;
    int32_t x = 0, y = 0, width = 0, height = 0;
    float depth = 0;
    uint32_t handle = 0, flags = 0;
    uint8_t tint[4] = {};
    QvRect clip;
};

// Borrowed pointer to the engine's own list, needed because the tile drawer is a free function
// that is handed no engine. SetUp points it at the current fixture's engine and TearDown clears it
// before that engine is destroyed.
std::vector<OptionsPicturePrimitive>* g_optionsPicturePrimitives = nullptr;
// Viewport in force right now. It is copied into each primitive as it is queued, so a later
// viewport change leaves earlier primitives alone. DrawPage does not reset it; SetUp does.
QvRect g_optionsPictureClip;

// Stands in for the text system's tile drawer. It appends to the same list as CreatePrimitive2D,
// so tiles and sprites keep their common queue order, which Render needs to settle equal layers.
void RecordOptionsPictureTile(int32_t x, int32_t y, int32_t width, int32_t height, float depth, uint32_t texture)
{
    if (!g_optionsPicturePrimitives)
        return;
    OptionsPicturePrimitive p;
    p.tile = true;
    p.x = x;
    p.y = y;
    p.width = width;
    p.height = height;
    p.depth = depth;
    p.handle = texture;
    p.clip = g_optionsPictureClip;
    g_optionsPicturePrimitives->push_back(p);
}

// Engine that draws nothing: it records 2-D primitives, hands out predictable handles and counts
// texture uploads. The numbers it gives out end up in the committed lists, so changing a start
// value or a range changes the golden files.
class OptionsPictureEngine : public CEngineInterface {
public:
    int32_t CreatePrimitive2D(int32_t x, int32_t y, float depth, CRenderInfo* info) override
    {
        // Without render info or an animation there is no size or handle to record, so the call
        // reports 0 and the list stays as it was.
        if (!info || !info->Animation)
            return 0;
        OptionsPicturePrimitive p;
        p.x = x;
        p.y = y;
        p.width = int32_t(info->Animation->ParameterU32(0));
        p.height = int32_t(info->Animation->ParameterU32(4));
        p.depth = depth;
        p.handle = info->Animation->Handle;
        p.flags = info->Animation->Flags;
        std::copy(info->Tint, info->Tint + 4, p.tint);
        p.clip = g_optionsPictureClip;
        primitives.push_back(p);
        return 1;
    }
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        // Handles run from 600 to 639 and then start again, so the 41st load gets 600 once more.
        // The range stays clear of the GUI sprites from 1000 and the textures from 5000; TileOf
        // would take an equal number for a text tile.
        if (handle)
            *handle = 600 + loads++ % 40;
        return 1;
    }
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        // Texture numbers are not reused within one engine, which lets TileOf trace a number back
        // to a single tile.
        if (index)
            *index = nextTexture++;
        return 1;
    }
    int32_t UpdateTexture(uint32_t, const QvSurface*, int32_t) override
    {
        // The pixels are not kept, since Render reads them from the text bitmap's surface in
        // memory. The count is what tells a test whether a page was written again.
        ++uploads;
        return 1;
    }
    int32_t uploads = 0;
    void Set2DViewport(const QvRect& rect) override { g_optionsPictureClip = rect; }
    std::vector<OptionsPicturePrimitive> primitives;
    uint32_t loads = 0;
    uint32_t nextTexture = 5000;
};

class OptionsPicturesWorld : public gametest::TestWorld {
public:
    // Knows one player, by its own tag; another tag gives null. SetUp hands the same tag to the
    // interface as LocalPlayer.
    CPlayer* GetPlayer(uint16_t tag) override { return tag == player.TagId ? &player : nullptr; }
    CPlayer player;
};

// Builds a whole player interface for each test over a recording engine. The language folder is
// made once for the suite, while global settings, display, clock and tile drawer are changed in
// SetUp and put back in TearDown, so tests don't depend on their order.
class OptionsPagesPictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The result and its reason are kept in statics, and SetUp asserts on them, so a failed
        // build of the folder is reported by each test with its cause.
        s_texts = std::make_unique<fixtures::TempDir>();
        s_made = tools::MakeEnglishLanguageFolder(std::filesystem::path(s_texts->Path()) / "English",
                                                  tools::kDefaultFontFolder, &s_why) == 0;
    }
    static void TearDownTestSuite() { s_texts.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_made) << s_why;
        // The manual clock goes in before InitTimer so that the timer starts from it; the save
        // page test later moves the time by hand through this clock.
        clock.emplace(uint64_t(1000) * 1000);
        InitTimer();
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CVideoSettings& video = GetSettings().Video;
        // Kept before the lines below overwrite them. SaveSettings leaves the video values out, so
        // they have to be saved here.
        savedVideo[0] = video.ScreenWidth;
        savedVideo[1] = video.ScreenHeight;
        savedVideo[2] = video.ScreenDepth;
        savedVideo[3] = video.ScreenWindowed;
        savedVideo[4] = video.EngineId;
        video.ScreenWidth = 1024;
        video.ScreenHeight = 768;
        video.ScreenDepth = 32;
        video.ScreenWindowed = 0;
        video.EngineId = 3;
        ASSERT_EQ(GetDisplay().Open(), 1);
        ASSERT_EQ(GetDisplay().SetScreenMode({1024, 768, 32, 0, 0, 0}), 1);
        // The folder set here is the parent; the language name given next picks the "English"
        // folder made inside it by SetUpTestSuite. Both are in place before the text system opens.
        SetTextFolder(s_texts->Path().c_str());
        SetTextLanguageNameSource([]() { return "English"; });
        ASSERT_EQ(OpenTextSystem(), 1);
        ASSERT_EQ(LoadScaledFonts(1024), 1);
        SaveSettings();
        // From here tiles land in the same vector as the engine's sprites. The clip starts as the
        // full screen, for primitives queued before a viewport is set.
        g_optionsPicturePrimitives = &engine.primitives;
        g_optionsPictureClip = QvRect{0, 0, 1024, 768};
        previousDrawer = SetTextBitmapTileDrawer(&RecordOptionsPictureTile);
        manager.World = &world;
        manager.Engine = &engine;
        // The interface gets its manager, world and player before the window table is built,
        // because CreateFromTable is passed the interface itself.
        face = std::make_unique<CDefaultPlayerInterface>();
        face->GameManager = &manager;
        face->World = &world;
        face->LocalPlayer = world.player.TagId;
        ASSERT_EQ(face->Gui.CreateFromTable(GetInGameWindowTable(), face.get()), 1);
        face->Gui.RefreshScreenSize();
        // Sprite i gets handle 1000 + i, so sprite 12 is 1012 in the list and has its own colour
        // in the picture. A wrong sprite therefore shows up in both comparisons.
        for (int32_t i = 0; i < kGuiSpriteCount; ++i) {
            ResourceParameters parameters;
            parameters.Kind = 2;
            sprites.Entries[i].Clear();
            sprites.Entries[i].Set(uint32_t(1000 + i), parameters);
        }
        face->GuiSprites = &sprites;
        ASSERT_EQ(face->LoadDigitSprites(), 1);
        // Index into GuiTexts, then the size in the GUI's virtual units, which the loop below
        // turns into pixels. Entry 3 is the bitmap DrawPage draws last.
        static const struct {
            int32_t index, width, height;
            const char* name;
        } kBitmaps[] = {{3, 2560, 1280, "Options"}, {4, 1860, 608, "OptionsListBox"}, {5, 920, 608,
                                                                                       "OptionsLoadSaveBox"}};
        for (const auto& b : kBitmaps) {
            QvPoint size;
            face->Gui.VirtualToScreenPoint(size, QvPoint{b.width, b.height});
            ASSERT_EQ(CreateTextBitmap(&engine, size.x, size.y, b.name, face->GuiTexts[b.index]), 1);
        }
        GetSettings().Game.GameMode = 1;
    }
    // Takes things down while what they refer to still exists: the tile drawer is unhooked before
    // the engine's list goes, and gadgets are deleted before the interface.
    void TearDown() override
    {
        SharedSaveGameList().FreeData();
        SetTextBitmapTileDrawer(previousDrawer);
        g_optionsPicturePrimitives = nullptr;
        // The sprite set is a member of the fixture, so the interface lets go of it before it is
        // destroyed.
        face->GuiSprites = nullptr;
        face->Gui.DeleteGadgets();
        face.reset();
        RestoreSettings();
        CloseTextSystem();
        SetTextLanguageNameSource(nullptr);
        SetTextFolder(nullptr);
        GetDisplay().Close();
        ResetInputSystem();
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = savedVideo[0];
        video.ScreenHeight = savedVideo[1];
        video.ScreenDepth = savedVideo[2];
        video.ScreenWindowed = savedVideo[3];
        video.EngineId = savedVideo[4];
        // The manual clock has to be gone before InitTimer, or the timer would start from it
        // again.
        clock.reset();
        InitTimer();
    }
    // Slot numbers here must match those in RestoreSettings; a further setting needs a line in
    // both and a larger array. It runs before SetUp and the tests change these values.
    void SaveSettings()
    {
        const CSettings& s = GetSettings();
        saved[0] = s.Game.GameMode;
        saved[1] = s.Sound.SpeechVolume;
        saved[2] = s.Sound.MusicVolume;
        saved[3] = s.Sound.SoundEffectVolume;
        saved[4] = s.Sound.MasterVolume;
        saved[5] = s.Sound.SoundQuality;
        saved[6] = s.Sound.Headphones;
        saved[7] = s.Sound.EnvironmentalEffects;
        saved[8] = s.Sound.QSound;
        saved[9] = s.Sound.MusicSwitch;
        saved[10] = s.Sound.SpeechSwitch;
        saved[11] = s.Sound.SfxSwitch;
        // Copies the whole array, not just the text up to its terminator, so the path comes back
        // byte for byte.
        std::memcpy(savedPath, s.Paths.SavePath, sizeof savedPath);
    }
    void RestoreSettings()
    {
        CSettings& s = GetSettings();
        s.Game.GameMode = saved[0];
        s.Sound.SpeechVolume = saved[1];
        s.Sound.MusicVolume = saved[2];
        s.Sound.SoundEffectVolume = saved[3];
        s.Sound.MasterVolume = saved[4];
        s.Sound.SoundQuality = saved[5];
        s.Sound.Headphones = saved[6];
        s.Sound.EnvironmentalEffects = saved[7];
        s.Sound.QSound = saved[8];
        s.Sound.MusicSwitch = saved[9];
        s.Sound.SpeechSwitch = saved[10];
        s.Sound.SfxSwitch = saved[11];
        std::memcpy(s.Paths.SavePath, savedPath, sizeof savedPath);
    }
    // One page shown over nothing else, drawn as the GUI's frame pass draws
    // it: the windows' gadgets in order, then the options bitmap.
    void DrawPage(int32_t id)
    {
        // Leaves one window visible, the one with the wanted id. The id must exist in the window
        // table, as the result of FindWindow below is used directly.
        for (CWindow* window = face->Gui.FirstWindow(); window; window = window->Next)
            window->Visible = window->Id == id ? 1 : 0;
        // The list then holds this page alone. The upload count is left running, which lets a test
        // compare counts across several draws.
        engine.primitives.clear();
        CWindow* window = face->Gui.FindWindow(id);
        if (window->OnDraw)
            window->OnDraw(window, face.get());
        for (CButton* gadget = window->FirstGadget; gadget; gadget = gadget->Next)
            if (gadget->OnDraw)
                gadget->OnDraw(gadget, face.get());
        QvPoint at;
        face->Gui.VirtualToScreenPoint(at, QvPoint{0, 180});
        face->DrawGuiText(face->GuiTexts[3], at.x, at.y, 8);
    }
    // The text bitmap and tile a texture index belongs to, or none.
    const TextBitmap* TileOf(uint32_t texture, int32_t& column, int32_t& row) const
    {
        for (const TextBitmap& bitmap : face->GuiTexts) {
            if (!bitmap.Valid || !bitmap.Textures)
                continue;
            for (int32_t i = 0; i < bitmap.Columns * bitmap.Rows; ++i)
                if (bitmap.Textures[i] == texture) {
                    column = i % bitmap.Columns;
                    row = i / bitmap.Columns;
                    return &bitmap;
                }
        }
        return nullptr;
    }
    // Paints the recorded primitives back to front onto opaque black. It works from fixed
    // arithmetic and bitmap memory, so no graphics device takes part in the result.
    goldentest::Picture Render(int32_t width, int32_t height) const
    {
        goldentest::Picture picture;
        picture.width = width;
        picture.height = height;
        picture.pixels.assign(size_t(width) * height, 0xFF000000u);
        // Sorted as a copy, because PrimitiveList has to show the order of queuing.
        std::vector<OptionsPicturePrimitive> order = engine.primitives;
        // Sprites carry their layer, tiles a tenth of it.
        auto layer = [](const OptionsPicturePrimitive& p) { return p.tile ? p.depth * 10.0f : p.depth; };
        // Larger layers are painted first and so lie underneath. The stable sort keeps queue order
        // on a tie: a tile at depth 0.8 and a sprite at depth 8 are both layer 8, and the later
        // one ends on top.
        std::stable_sort(order.begin(), order.end(),
                         [&](const auto& a, const auto& b) { return layer(a) > layer(b); });
        for (const auto& p : order) {
            // Overlap of picture, primitive and viewport, with the right and bottom edges left
            // out. A sprite at x = -10 with width 50 covers 0 to 39. Without overlap the end is
            // not above the start, and the loops do nothing.
            const int32_t x0 = std::max({0, p.x, p.clip.left}), x1 = std::min({width, p.x + p.width, p.clip.right});
            const int32_t y0 = std::max({0, p.y, p.clip.top}), y1 = std::min({height, p.y + p.height, p.clip.bottom});
            // A text bitmap's tile (queued as a sprite of its texture, or
            // through the tile drawer) shows the bitmap's own pixels.
            int32_t column = 0, row = 0;
            if (const TextBitmap* bitmap = TileOf(p.handle, column, row)) {
                for (int32_t y = y0; y < y1; ++y)
                    for (int32_t x = x0; x < x1; ++x) {
                        // Measured from the primitive's own corner, not from the clipped start, so
                        // clipping cuts the text without shifting it: with 10 pixels cut off at
                        // the left, reading starts at pixel 10 of the tile.
                        const int32_t sx = column * kTextBitmapTileWidth + (x - p.x);
                        const int32_t sy = row * kTextBitmapTileHeight + (y - p.y);
                        uint32_t source;
                        // The pitch is in bytes and a pixel takes four. The copy avoids reading
                        // the byte buffer through a pointer of another type.
                        std::memcpy(&source, bitmap->Surface.data + int64_t(sy) * bitmap->Surface.pitch + sx * 4, 4);
                        // Ink is what carries a colour; the cleared
                        // background (colour 0, whatever its alpha) shows
                        // what lies below.
                        if ((source & 0x00FFFFFFu) == 0)
                            continue;
                        picture.pixels[size_t(y) * width + x] = 0xFF000000u | source;
                    }
                continue;
            }
            // The product wraps at 32 bits and three of its bytes become channels. Masking with
            // 191 and adding 64 keeps each between 64 and 255, so an untinted sprite stands out
            // from black. Handle 1000 gives hash 0x08B35B68 and the colour 72, 243, 91.
            const uint32_t hash = p.handle * 2654435761u;
            const uint32_t base[3] = {64 + ((hash >> 24) & 191), 64 + ((hash >> 16) & 191), 64 + ((hash >> 8) & 191)};
            // Tint 255 keeps the base and 0 gives black; division rounds down, so 243 at tint 128
            // becomes 121. The fourth tint value has no effect on the picture and is checked
            // through the list alone.
            uint32_t colour[3];
            for (int32_t c = 0; c < 3; ++c)
                colour[c] = base[c] * p.tint[c] / 255;
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x) {
                    uint32_t& pixel = picture.pixels[size_t(y) * width + x];
                    uint32_t out[3];
                    for (int32_t c = 0; c < 3; ++c) {
                        const uint32_t below = (pixel >> (16 - 8 * c)) & 0xFF;
                        // Flag 8 adds to what lies below, otherwise the colour replaces it. The
                        // sum stops at 255, as 200 + 100 would otherwise spill into the
                        // neighbouring channel when the pixel is packed.
                        out[c] = (p.flags & 8) ? std::min<uint32_t>(255, below + colour[c]) : colour[c];
                    }
                    pixel = 0xFF000000u | (out[0] << 16) | (out[1] << 8) | out[2];
                }
        }
        return picture;
    }
    // One line a primitive: kind, place, size, layer, handle (texture),
    // flags, tint and the viewport it was queued under.
    std::string PrimitiveList() const
    {
        std::ostringstream out;
        for (const auto& p : engine.primitives) {
            // A tile's depth is scaled back to its whole layer, so 0.8 prints as 8. The added half
            // rounds, since plain truncation could turn a value just under 8 into 7.
            out << (p.tile ? "tile" : "sprite") << ' ' << p.x << ' ' << p.y << ' ' << p.width << ' ' << p.height << ' '
                << (p.tile ? int32_t(p.depth * 10.0f + 0.5f) : int32_t(p.depth)) << ' ' << p.handle << ' ' << p.flags;
            // Cast to a number because a stream prints uint8_t as a character.
            for (uint8_t t : p.tint)
                out << ' ' << int32_t(t);
            out << " clip " << p.clip.left << ' ' << p.clip.top << ' ' << p.clip.right << ' ' << p.clip.bottom << '\n';
        }
        return out.str();
    }
    // Checks the list as well as the picture, since the list catches changes the picture can hide,
    // such as a primitive covered by another or queued in a different order.
    void Compare(const std::string& name)
    {
        const std::string list = PrimitiveList();
        // With the variable set, the list is written and not compared; an empty value counts as
        // unset.
        if (const char* folder = std::getenv("DEEPS_WRITE_GOLDEN"); folder && *folder) {
            std::ofstream(std::string(folder) + "/" + name + ".txt", std::ios::binary) << list;
        } else {
            // A golden file that can't be opened reads as empty text, so the comparison fails for
            // any page that queued something. Binary mode keeps line ends exact.
            std::ifstream file(fixtures::SourcePath("tests/game/pc/OptionsPagesGolden/" + name + ".txt"),
                               std::ios::binary);
            std::stringstream golden;
            golden << file.rdbuf();
            EXPECT_EQ(list, golden.str()) << name;
        }
        goldentest::ExpectGoldenPicture(fixtures::SourcePath("tests/game/pc/OptionsPagesGolden"), failures.Path(), name,
                                        Render(1024, 768));
    }

    static inline std::unique_ptr<fixtures::TempDir> s_texts;
    static inline bool s_made = false;
    static inline std::string s_why;
    // Optional so that TearDown can remove the clock before the fixture itself is destroyed.
    std::optional<platform::ManualClock> clock;
    OptionsPicturesWorld world;
    CGameManager manager;
    OptionsPictureEngine engine;
    GuiSpriteSet sprites;
    // Declared after the world, manager, engine and sprites it points to, so it would also be
    // destroyed before them.
    std::unique_ptr<CDefaultPlayerInterface> face;
    TextBitmapTileDrawer previousDrawer = nullptr;
    fixtures::TempDir failures;
    // In order: width, height, depth, windowed, engine id.
    int32_t savedVideo[5] = {};
    int32_t saved[12] = {};
    char savedPath[sizeof GetSettings().Paths.SavePath] = {};
};

TEST_F(OptionsPagesPictureTest, MainPage)
{
    ToggleOptionsMenu(0, 0, face.get());
    // The pointer rests on the game options line.
    CButton* game = face->Gui.FindWindow(22)->FirstGadget->Next->Next;
    game->Hover = 1;
    DrawPage(22);
    // Still checked when golden files are being rewritten, so a nearly empty page does not become
    // the new reference unnoticed.
    EXPECT_GT(engine.primitives.size(), 8u);
    Compare("page22");
}

TEST_F(OptionsPagesPictureTest, SoundPage)
{
    CSettings& s = GetSettings();
    // The four volumes all differ and the switches are mixed, so a control wired to the wrong
    // setting changes the output. They are set before the page is opened and drawn.
    s.Sound.SpeechVolume = 80;
    s.Sound.MusicVolume = 50;
    s.Sound.SoundEffectVolume = 30;
    s.Sound.MasterVolume = 100;
    s.Sound.SoundQuality = 3;
    s.Sound.Headphones = 1;
    s.Sound.EnvironmentalEffects = 0;
    s.Sound.QSound = 1;
    s.Sound.MusicSwitch = 1;
    s.Sound.SpeechSwitch = 0;
    s.Sound.SfxSwitch = 1;
    OnSoundPageOpen(0, 0, face.get());
    DrawPage(27);
    Compare("sound_page");
}

TEST_F(OptionsPagesPictureTest, SavePageWithAListAndANameBeingTyped)
{
    fixtures::TempDir saves;
    const char* names[] = {"Dungeon.SAV", "Lair.SAV", "Vault.SAV"};
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(fixtures::WriteFileBytes(saves.File(names[i]), "x", 1));
        // Fixed times one hour apart, so nothing on the page depends on when the test runs.
        timeval times[2] = {{time_t(1704103200 + 3600 * i), 0}, {time_t(1704103200 + 3600 * i), 0}};
        ASSERT_EQ(utimes(saves.File(names[i]).c_str(), times), 0);
    }
    // The path must point at the prepared folder before the page opens, or the list would not be
    // made from these three files.
    std::snprintf(GetSettings().Paths.SavePath, sizeof GetSettings().Paths.SavePath, "%s", saves.Path().c_str());
    OnLoadSavePageOpen(0, 0, face.get());
    ASSERT_EQ(CountSaveListRows(nullptr, face.get()), 3);
    CListBox* list = dynamic_cast<CListBox*>(face->Gui.FindWindow(24)->FirstGadget->Next);
    ASSERT_NE(list, nullptr);
    // Row 1 is Lair whether the list runs by name or by time, forwards or backwards, since it is
    // the middle one in both.
    list->Selected = 1;
    list->Hover = 1;
    OnSaveListPress(1, 0, face.get());
    // Typed after the press has put the row's name into the edit buffer, so the keys are added to
    // "Lair" and do not replace it.
    for (char16_t c : std::u16string(u"2b"))
        face->Gui.KeyInput(c, face.get());
    ASSERT_EQ(std::u16string(face->Gui.EditBuffer), u"Lair2b");
    // In an odd half-second: the caret shows.
    while ((GetTimerMilliseconds() / 500) % 2 == 0)
        clock->AdvanceMilliseconds(100);
    DrawPage(24);
    Compare("save_page");
}

TEST_F(OptionsPagesPictureTest, AnUnchangedPageIsNotWrittenAgain)
{
    GetSettings().Sound.SoundQuality = 1;
    DrawPage(27);
    const std::string first = PrimitiveList();
    const int32_t uploads = engine.uploads;
    // Makes sure the first draw did upload; otherwise the equal counts below would prove nothing.
    EXPECT_GT(uploads, 0);
    DrawPage(27);
    EXPECT_EQ(engine.uploads, uploads);
    EXPECT_EQ(PrimitiveList(), first);
    // A changed value writes the page again, with the new word.
    OnSoundQualityPress(0, 0, face.get());
    DrawPage(27);
    EXPECT_GT(engine.uploads, uploads);
    // A new baseline, taken after the changed word was written, so the next draw is measured
    // against the settled page.
    const int32_t again = engine.uploads;
    DrawPage(27);
    EXPECT_EQ(engine.uploads, again);
    // So does a hovered line (its colour changes).
    face->Gui.FindWindow(27)->FirstGadget->Next->Next->Next->Hover = 1;
    DrawPage(27);
    EXPECT_GT(engine.uploads, again);

    // Opening the menu writes its page whatever the bitmap held before (a
    // rebuilt GUI's bitmap starts with a text of its own).
    ToggleOptionsMenu(0, 0, face.get());
    DrawPage(22);
    const int32_t opened = engine.uploads;
    DrawPage(22);
    EXPECT_EQ(engine.uploads, opened);
    // Closes the menu and opens it again. The page's content is the same as before, so the extra
    // upload must come from the opening itself.
    ToggleOptionsMenu(0, 0, face.get());
    ToggleOptionsMenu(0, 0, face.get());
    DrawPage(22);
    EXPECT_GT(engine.uploads, opened);
}

} // namespace
