// The front end's menu item renderers: the slider families' pictures and
// counters, pointer zones and drag sound, the load screen's saved-game rows
// read from a dated folder, the candidate list, the glow strip and the
// layout routines. Pictures are drawn into the headless display's memory
// surface over black and compared exactly with the committed ones
// (DEEPS_WRITE_GOLDEN=folder rewrites them).
#include "FrontEndSupport.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/time.h>
#include <vector>

#include "engine/GoldenPicture.h"
#include "fixtures/BuildPaths.h"
#include "fixtures/TempDir.h"
#include "frontend/FrontEndInput.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/MenuRenderers.h"
#include "game/gui/ListBox.h"
#include "game/gui/SaveGameList.h"
#include "game/gui/Sliders.h"
#include "library/DataPaths.h"
#include "library/TextSystem.h"
#include "library/gfx/ScreenSurface.h"
#include "sound/SoundSystem.h"
#include "sound/SysCommand.h"
#include "tools/LanguageFolder.h"

using namespace fetest;

namespace {

// An ARGB picture owned by the test: a frame in one colour around a fill
// in another, so that placement and cuts show.
struct RendererPicture {
    // The surface is given the address of this storage, so the vector must not be resized once the
    // constructor is done. Members are destroyed in reverse order, which lets the surface go
    // before the pixels it was set up with.
    std::vector<uint32_t> pixels;
    QvSurface surface;
    RendererPicture(int32_t width, int32_t height, uint32_t edge, uint32_t fill)
    {
        pixels.assign(size_t(width) * height, fill);
        // Besides the one-pixel frame, each pixel whose x + y divides by 7 takes the edge colour,
        // which gives diagonal stripes. Pixel (3, 4) is striped and (3, 3) is not, so a picture
        // drawn one pixel off or cut at the wrong side compares differently.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (x == 0 || y == 0 || x == width - 1 || y == height - 1 || (x + y) % 7 == 0)
                    pixels[size_t(y) * width + x] = edge;
        surface.Init(QvSize{width, height}, PixelFormatARGB8888, reinterpret_cast<uint8_t*>(pixels.data()), 0);
    }
};

// Stands in for the sound system and writes down what the renderers ask for. Plays are answered
// here without reaching the base class, while commands are noted and then passed on to it.
class RendererSound : public CSoundSystem {
public:
    SoundHandle PlaySound(SoundHandle, SoundBankHandle bank, int32_t sample) override
    {
        played.push_back(sample);
        lastBank = bank;
        // A fixed handle other than zero, so that a test can recognise it again in the list of
        // stopped handles.
        return 4242;
    }
    int32_t* ExecuteCommand(int32_t* result, const QvSysCommand& command) override
    {
        // Only stop requests are noted, by the handle they carry. The base class still answers
        // every command, so callers get its usual result.
        if (command.CommandKind == QvSysCommand::Kind::StopHandle)
            stopped.push_back(command.Value);
        return CSoundSystem::ExecuteCommand(result, command);
    }
    std::vector<int32_t> played;
    std::vector<uint32_t> stopped;
    SoundBankHandle lastBank = 0;
};

// Fixes the local time zone (UTC+1, no summer time) for the dated list.
class RendererZone {
public:
    // The sign in a POSIX TZ string counts the hours to add to local time to reach UTC, so "UTC-1"
    // is one hour ahead: 14:00 UTC reads as 15:00.
    RendererZone()
    {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        // The text is copied because the pointer from getenv may no longer hold the old value
        // after setenv below.
        if (old)
            m_old = old;
        setenv("TZ", "UTC-1", 1);
        // Makes the C library read TZ again; changing the variable alone need not affect
        // conversions already set up.
        tzset();
    }
    ~RendererZone()
    {
        // An unset variable and an empty one are different settings, so the flag decides between
        // putting the old text back and removing the variable.
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

// An input method that answers from plain members, so a test sets the candidates and the selected
// index directly. Attaching reports 0 and the composition text stays empty.
class CandidateDouble : public CFrontEndInputMethod {
public:
    int32_t Attach() override { return 0; }
    void Detach() override {}
    void SetMaxCompositionLength(uint32_t) override {}
    std::u16string GetCompositionText() override { return {}; }
    int32_t GetCandidateCount() override { return int32_t(candidates.size()); }
    std::u16string GetCandidate(int32_t n) override
    {
        // An index below zero or past the end gives an empty string instead of reading outside the
        // vector; the candidate test asks for index 3 of three on purpose.
        return n >= 0 && n < int32_t(candidates.size()) ? candidates[size_t(n)] : std::u16string();
    }
    int32_t GetSelectedCandidate() override { return selected; }
    std::vector<std::u16string> candidates;
    int32_t selected = 0;
};

// Joins the front end with doubles for sound and input method, a generated English text folder and
// small pictures of known colours. The language folder is made once for the suite, while the text
// system is opened and closed around each test.
class MenuRenderersTest : public FrontEndFixture {
protected:
    static void SetUpTestSuite()
    {
        s_language = std::make_unique<fixtures::TempDir>();
        // The outcome and its reason are kept in statics, so that SetUp can fail each test with
        // the explanation instead of running on without texts.
        s_languageMade = tools::MakeEnglishLanguageFolder(std::filesystem::path(s_language->Path()) / "English",
                                                          tools::kDefaultFontFolder, &s_languageWhy) == 0;
    }
    static void TearDownTestSuite() { s_language.reset(); }
    // The text system takes a function for the language name; its answer has to match the folder
    // name used in SetUpTestSuite.
    static const char* RendererEnglish() { return "English"; }

    void SetUp() override
    {
        FrontEndFixture::SetUp();
        ASSERT_TRUE(s_languageMade) << s_languageWhy;
        // The folder and the language name are set before OpenTextSystem, which needs both to find
        // the texts.
        SetTextFolder(s_language->Path().c_str());
        SetTextLanguageNameSource(RendererEnglish);
        ASSERT_EQ(OpenTextSystem(), 1);
        SetSoundSystem(&sound);
        SetFrontEndInputMethod(&ime);
        UseTestPictures();
    }
    // Entering the front end fills the renderers' pictures from its art:
    // the test's own pictures go back in after it.
    void ShowMainMenu()
    {
        FrontEndFixture::ShowMainMenu();
        UseTestPictures();
    }
    void UseTestPictures()
    {
        // Starting from an empty value drops whatever art was there, so a picture not assigned
        // below stays unset and cannot leak into a golden comparison.
        GetMenuRendererArt() = MenuRendererArt{};
        // Every family's pictures: arrows 12 x 12, tracks 150 x 12 or 12 x
        // 150, knobs 24 x 24, highlights 12 x 12 in four shades.
        for (int32_t family = 0; family < kSliderFamilyCount; ++family) {
            SliderPictures& art = GetMenuRendererArt().Sliders[family];
            // Relies on the order of the families: those up to and including kCreatureSlider are
            // horizontal, and the rest get the upright track.
            const bool horizontal = family <= kCreatureSlider;
            art.FirstArrow = &first.surface;
            art.SecondArrow = &second.surface;
            art.Track = horizontal ? &horizontalTrack.surface : &verticalTrack.surface;
            art.Knob = &knob.surface;
            // All three parts share the same four shades, so a golden picture shows which shade
            // was chosen by colour and which part was lit by position.
            for (int32_t part = 0; part < 3; ++part)
                for (int32_t n = 0; n < 4; ++n)
                    art.Highlights[part][n] = &highlights[n]->surface;
        }
        GetMenuRendererArt().SavedGameFrame = &frame.surface;
        GetMenuRendererArt().SavedGameHighlight = &rowBar.surface;
    }
    void TearDown() override
    {
        // The art holds bare pointers to this fixture's members, so it is emptied before they are
        // destroyed. The base is torn down next, while the sound and input doubles are still
        // installed, and only then are those unhooked.
        GetMenuRendererArt() = MenuRendererArt{};
        FrontEndFixture::TearDown();
        SetFrontEndInputMethod(nullptr);
        SetSoundSystem(nullptr);
        CloseTextSystem();
        SetTextLanguageNameSource(nullptr);
        SetTextFolder(nullptr);
        // The saved-game list is shared by the whole process; freeing it keeps one test's files
        // from showing up in the next.
        SharedSaveGameList().FreeData();
    }

    static std::string GoldenFolder() { return fixtures::SourcePath("tests/frontend/MenuRenderersGolden"); }

    // Adds a gadget at the end of a window's own run and returns it, or null when the window does
    // not exist.
    CButton* AddGadget(int32_t windowId, const GadgetDescription& record)
    {
        CWindow* window = frontEnd().Gui.FindWindow(windowId);
        if (!window)
            return nullptr;
        // The gadget chain runs on from one window into the next, so the walk stops at the last
        // gadget that still belongs to this window. For a window without gadgets this stays null
        // and is passed on as such.
        CButton* last = window->FirstGadget;
        while (last && last->Next && last->Next->Window == window)
            last = last->Next;
        return frontEnd().Gui.CreateGadget(window, record, last);
    }

    // Builds a slider with the range 0 to 100 in window 1. Positions and sizes are in gadget
    // units, four to a screen pixel: x 800 and width 640 cover pixels 200 to 359.
    CVerticalSlider* AddSlider(int32_t key, bool horizontal, int16_t x, int16_t y, uint16_t width, uint16_t height)
    {
        GadgetDescription record;
        record.Type = horizontal ? kGadgetHorizontalSlider : kGadgetVerticalSlider;
        record.KeyId = key;
        record.X = x;
        record.Y = y;
        record.Width = width;
        record.Height = height;
        // The hit area is made equal to the drawn one, so the zone tests can work out their
        // pointer positions from the same numbers.
        record.HitWidth = width;
        record.HitHeight = height;
        record.Value1 = 0;
        record.Value2 = 100;
        // The renderer is looked up by key as the front end's own sliders need it, so the key
        // passed in decides which family is drawn.
        record.OnDraw = SliderRendererFor(key);
        record.OnFrame = horizontal ? PlaySliderSound : PlayVerticalSliderSound;
        return static_cast<CVerticalSlider*>(AddGadget(1, record));
    }

    // draw on black, then the rectangle crop of the screen.
    goldentest::Picture Render(const std::function<void()>& draw, const QvRect& crop)
    {
        CDisplay& display = GetDisplay();
        goldentest::Picture picture;
        // If the screen cannot be locked, the picture comes back without pixels and nothing is
        // drawn.
        if (display.LockScreen() != 1)
            return picture;
        const QvSurface& surface = display.DrawSurfaceDesc();
        // Cleared row by row because the pitch may be larger than the visible width times four
        // bytes.
        for (int32_t y = 0; y < surface.height; ++y)
            std::memset(surface.data + int64_t(y) * surface.pitch, 0, size_t(surface.width) * 4);
        draw();
        // Right and bottom are exclusive: the slider crop from (120, 170) to (440, 400) gives 320
        // x 230 pixels. The crop is not clipped against the surface, so it must lie inside the
        // screen.
        picture.width = crop.right - crop.left;
        picture.height = crop.bottom - crop.top;
        for (int32_t y = crop.top; y < crop.bottom; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(surface.data + int64_t(y) * surface.pitch);
            // Alpha is forced to opaque, so the comparison depends on the colours alone and not on
            // what blending left in the top byte.
            for (int32_t x = crop.left; x < crop.right; ++x)
                picture.pixels.push_back(row[x] | 0xFF000000u);
        }
        // The pixels have been copied by now, so the picture does not depend on the surface after
        // the unlock.
        display.UnlockScreen();
        return picture;
    }

    RendererSound sound;
    CandidateDouble ime;
    RendererPicture first{12, 12, 0xFF00FF00u, 0xFF004000u};
    RendererPicture second{12, 12, 0xFF0000FFu, 0xFF000040u};
    RendererPicture horizontalTrack{150, 12, 0xFF808080u, 0xFF202020u};
    RendererPicture verticalTrack{12, 150, 0xFF808080u, 0xFF202020u};
    RendererPicture knob{24, 40, 0xFFFFFF00u, 0xFF404000u};
    RendererPicture frame{500, 260, 0xFF603010u, 0x40100800u};
    RendererPicture rowBar{490, 30, 0xFF800000u, 0x80400000u};
    // The green part rises by 0x40 from one picture to the next, so the colour of a lit part tells
    // which of the four was used.
    std::unique_ptr<RendererPicture> highlights[4] = {
        std::make_unique<RendererPicture>(12, 12, 0xFFFF0000u, 0xFF400000u),
        std::make_unique<RendererPicture>(12, 12, 0xFFFF4000u, 0xFF401000u),
        std::make_unique<RendererPicture>(12, 12, 0xFFFF8000u, 0xFF402000u),
        std::make_unique<RendererPicture>(12, 12, 0xFFFFC000u, 0xFF403000u),
    };
    fixtures::TempDir m_failures;
    static std::unique_ptr<fixtures::TempDir> s_language;
    static bool s_languageMade;
    static std::string s_languageWhy;
};
std::unique_ptr<fixtures::TempDir> MenuRenderersTest::s_language;
bool MenuRenderersTest::s_languageMade = false;
std::string MenuRenderersTest::s_languageWhy;

// ---- Sliders -------------------------------------------------------------------------------

TEST_F(MenuRenderersTest, EachSliderFamilyDrawsItsPicturesAndNumbersExactly)
{
    // Has to come before the sliders are added, because it also puts the test's pictures back
    // after the front end has loaded its own.
    ShowMainMenu();
    struct Case {
        const char* name;
        int32_t key;
        bool horizontal;
        int16_t x, y;
        uint16_t width, height;
        int32_t value;
        // Copied into Arg1 before drawing: 1 for the labelled bars here, 0 for the others.
        int32_t firstWord;
    };
    // 160 x 16 pixels horizontally, 16 x 160 vertically, at (200, 200).
    const Case cases[] = {
        {"slider_labelled", 141, true, 800, 800, 640, 64, 40, 1},
        {"slider_labelled_gamma", 126, true, 800, 800, 640, 64, 35, 1},
        {"slider_labelled_158", 158, true, 800, 800, 640, 64, 12, 1},
        {"slider_creature", 638, true, 800, 800, 640, 64, 70, 0},
        {"slider_first_list_bar", 662, false, 800, 800, 64, 640, 50, 0},
        {"slider_level_screen", 52, false, 800, 800, 64, 640, 20, 0},
        {"slider_second_list_bar", 150, false, 800, 800, 64, 640, 80, 0},
        {"slider_third_list_bar", 72, false, 800, 800, 64, 640, 100, 0},
        {"slider_chat_bar", 461, false, 800, 800, 64, 640, 0, 0},
    };
    for (const Case& c : cases) {
        CVerticalSlider* slider = AddSlider(c.key, c.horizontal, c.x, c.y, c.width, c.height);
        ASSERT_NE(slider, nullptr);
        ASSERT_NE(slider->OnDraw, nullptr) << c.name;
        slider->Arg1 = c.firstWord;
        slider->SetValue(c.value);
        // The first arrow lit: its counter is fresh.
        slider->SetOwnerFlag(kZoneFirstArrow);
        // The bars lie at 200 to 359 along one axis and 200 to 215 along the other. The crop
        // leaves 80 pixels at the left and right, so what is drawn beside the bar is compared too.
        const goldentest::Picture picture =
            Render([&] { slider->OnDraw(slider, &frontEnd()); }, QvRect{120, 170, 440, 400});
        goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), c.name, picture);
        // Each case adds one more slider at the same place in the same window, so the finished one
        // is switched off and its zone cleared before the next is made.
        slider->Enabled = 0;
        slider->SetOwnerFlag(kZoneOutside);
    }
}

TEST_F(MenuRenderersTest, TheSampleArtsSlidersAsTheFrontEndLoadsThem)
{
    UseSampleData();
    // Entered without the test's pictures: the renderers draw the art's.
    FrontEndFixture::ShowMainMenu();
    // Makes sure the art was really loaded; otherwise the pictures below would be drawn without a
    // track.
    ASSERT_NE(GetMenuRendererArt().Sliders[kLabelledSlider].Track, nullptr);
    // Every highlight run out, whatever earlier drawing left.
    std::memset(frontEnd().SliderCounters, -1, sizeof frontEnd().SliderCounters);
    struct Case {
        const char* name;
        int32_t key;
        bool horizontal;
        uint16_t width, height;
        int32_t value;
        // The zone is set by hand, since no frame runs here to work it out from the pointer.
        uint8_t zone;
    };
    const Case cases[] = {
        {"slider_labelled_sample_art", 141, true, 640, 64, 40, kZoneFirstArrow},
        {"slider_first_list_bar_sample_art", 662, false, 64, 640, 50, kZoneKnob},
    };
    for (const Case& c : cases) {
        CVerticalSlider* slider = AddSlider(c.key, c.horizontal, 800, 800, c.width, c.height);
        ASSERT_NE(slider, nullptr);
        slider->SetValue(c.value);
        slider->SetOwnerFlag(c.zone);
        const goldentest::Picture picture =
            Render([&] { slider->OnDraw(slider, &frontEnd()); }, QvRect{120, 170, 440, 400});
        goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), c.name, picture);
        slider->Enabled = 0;
        slider->SetOwnerFlag(kZoneOutside);
    }
}

TEST_F(MenuRenderersTest, ACounterLightsItsPartForEightFramesAfterThePointerLeaves)
{
    ShowMainMenu();
    CVerticalSlider* slider = AddSlider(141, true, 800, 800, 640, 64);
    ASSERT_NE(slider, nullptr);
    // Arg2 picks the slider's row of counters within its family, so the pointer below must use the
    // same index 3.
    slider->Arg2 = 3;
    // One counter for each part, with -1 meaning run out. The pointer looks at the live counters,
    // so each later check sees the state after the latest frame.
    int8_t* counters = frontEnd().SliderCounters[kLabelledSlider][3];
    // Pointer on the second arrow (the last 16 pixels of the bar).
    MoveTo(355, 205);
    Frame();
    EXPECT_EQ(slider->GetOwnerFlag(), kZoneSecondArrow);
    // While the pointer is on the part its counter is set to 8, and drawing the frame takes one
    // off, leaving 7.
    EXPECT_EQ(counters[1], kSliderHighlightFrames - 1);   // set to 8, one frame drawn
    EXPECT_EQ(counters[0], -1);
    MoveTo(10, 10);
    for (int32_t frame = 1; frame <= 8; ++frame) {
        Frame();
        EXPECT_EQ(slider->GetOwnerFlag(), kZoneOutside);
        // Counting down from 7, the first frame away leaves 6, the seventh leaves 0 and the eighth
        // -1. That makes eight lit frames after the pointer has gone.
        EXPECT_EQ(counters[1], frame < 8 ? 7 - frame : -1) << frame;
    }
    // One more frame shows that a counter that has run out rests at -1 and does not go on falling.
    Frame();
    EXPECT_EQ(counters[1], -1);
}

TEST_F(MenuRenderersTest, TheZoneFollowsThePointerAlongEachAxis)
{
    ShowMainMenu();
    CVerticalSlider* across = AddSlider(141, true, 800, 800, 640, 64);   // (200, 200) 160 x 16 px
    CVerticalSlider* down = AddSlider(203, false, 1600, 800, 64, 640);   // (400, 200) 16 x 160 px
    ASSERT_NE(across, nullptr);
    ASSERT_NE(down, nullptr);
    // At value 0 the knob sits directly after the first arrow, so pixel 217 is on the knob for
    // both bars and pixel 300 is on bare track.
    across->SetValue(0);
    down->SetValue(0);
    struct Case {
        CVerticalSlider* slider;
        int32_t x, y;
        uint8_t zone;
    };
    // The edges are tested one pixel apart where it matters: 199 is just before a bar starting at
    // 200, and y 216 is just below a bar 16 pixels high. On the upright bar y 359 is the last row
    // and still belongs to the second arrow.
    const Case cases[] = {
        {across, 199, 205, kZoneOutside}, {across, 205, 205, kZoneFirstArrow}, {across, 350, 205, kZoneSecondArrow},
        {across, 217, 205, kZoneKnob},    {across, 300, 205, kZoneTrack},      {across, 300, 216, kZoneOutside},
        {down, 405, 199, kZoneOutside},   {down, 405, 201, kZoneFirstArrow},   {down, 405, 359, kZoneSecondArrow},
        {down, 405, 217, kZoneKnob},      {down, 405, 300, kZoneTrack},
    };
    for (const Case& c : cases) {
        MoveTo(c.x, c.y);
        // The zone is worked out during the frame, so the flag is not up to date until one has run
        // after the move.
        Frame();
        EXPECT_EQ(c.slider->GetOwnerFlag(), c.zone) << c.x << "," << c.y;
    }
}

TEST_F(MenuRenderersTest, DraggingPlaysTheSliderSampleOnceAndStopsItWhenTheDragEnds)
{
    ShowMainMenu();
    CVerticalSlider* across = AddSlider(141, true, 800, 800, 640, 64);
    CVerticalSlider* down = AddSlider(203, false, 1600, 800, 64, 640);
    ASSERT_NE(across, nullptr);
    ASSERT_NE(down, nullptr);
    CFrontEndComponent& fe = frontEnd();
    // An arbitrary number that shows up again in lastBank, which proves that the sample is taken
    // from the front end's bank.
    fe.SoundBanks[kBankFrontEnd] = 77;
    across->Dragging = 1;
    PlaySliderSound(across, &fe);
    // The second call stands for the next frame of the same drag; it must not start the sample
    // again.
    PlaySliderSound(across, &fe);
    EXPECT_EQ(sound.played, std::vector<int32_t>{kSliderSample});
    EXPECT_EQ(sound.lastBank, 77u);
    across->Dragging = 0;
    PlaySliderSound(across, &fe);
    EXPECT_EQ(sound.stopped, std::vector<uint32_t>{4242u});
    // Clearing the handle is what lets the next drag start its own sound, as the vertical bar's
    // does below.
    EXPECT_EQ(fe.SliderSoundHandle, 0u);

    // The vertical bar: only a drag of the knob sounds.
    sound.played.clear();
    // The drag flag is set by hand, so what differs between the two steps below is the zone under
    // the pointer.
    down->Dragging = 1;
    MoveTo(405, 300);   // the track
    Frame();
    PlayVerticalSliderSound(down, &fe);
    EXPECT_TRUE(sound.played.empty());
    MoveTo(405, 217);   // the knob
    // Brings the zone flag up to date; without this frame the slider would still count as held by
    // its track.
    Frame();
    PlayVerticalSliderSound(down, &fe);
    EXPECT_EQ(sound.played, std::vector<int32_t>{kSliderSample});
    down->Dragging = 0;
    PlayVerticalSliderSound(down, &fe);
    // The list of stops was not cleared, so this counts the horizontal bar's stop and the vertical
    // one's.
    EXPECT_EQ(sound.stopped.size(), 2u);
}

// ---- Saved games ---------------------------------------------------------------------------

TEST_F(MenuRenderersTest, TheLoadScreenListsTheNewestSaveFirstAndDrawsItsRowsExactly)
{
    // Set up before the list is built, so that the dates drawn in the golden rows do not depend on
    // the machine's time zone.
    RendererZone zone;
    fixtures::TempDir folder;
    CPathsSettings& paths = GetSettings().Paths;
    // A copy, because the buffer is overwritten on the next line and put back at the end; the
    // settings outlive the test.
    const std::string savedPath = paths.SavePath;
    std::snprintf(paths.SavePath, sizeof paths.SavePath, "%s/", folder.Path().c_str());
    // Monday 6, Tuesday 7 and Wednesday 8 January 2025, written out of order.
    const struct {
        const char* name;
        // Seconds since 1970. Monday and Tuesday fall at 14:00 UTC, drawn as 15:00 local time;
        // Wednesday is 1 h 2 min 3 s later in its day, 15:02:03 UTC or 16:02:03 local.
        int64_t seconds;
    } files[] = {{"Tuesday.sav", 1736258400}, {"Wednesday.sav", 1736344800 + 3723}, {"Monday.sav", 1736172000}};
    for (const auto& f : files) {
        ASSERT_TRUE(fixtures::WriteFileBytes(folder.File(f.name), "x", 1));
        timeval times[2];
        times[0].tv_sec = time_t(f.seconds);
        times[0].tv_usec = 0;
        // utimes takes the access time first and the modification time second; both get the same
        // value.
        times[1] = times[0];
        ASSERT_EQ(utimes(folder.File(f.name).c_str(), times), 0);
    }
    // A name that starts with a dot must be left out of the list, so the count below stays at
    // three.
    ASSERT_TRUE(fixtures::WriteFileBytes(folder.File(".Hidden.sav"), "x", 1));

    ShowMainMenu();
    CFrontEndComponent& fe = frontEnd();
    FrontEndCommand(0, 20, &fe);
    ASSERT_EQ(fe.SavedGames.size(), 3u);
    EXPECT_EQ(fe.SavedGames[0], u"Wednesday.sav");
    EXPECT_EQ(fe.SavedGames[1], u"Tuesday.sav");
    EXPECT_EQ(fe.SavedGames[2], u"Monday.sav");

    ShowFrontEndWindow(fe, 0, 1);
    ShowFrontEndWindow(fe, 1, 8);
    CButton* list = nullptr;
    // The key alone does not settle it, since 72 is also used for a scroll bar, so the gadget type
    // is checked as well.
    for (CButton* g = fe.Gui.FindWindow(8)->FirstGadget; g; g = g->Next)
        if (g->KeyId == 72 && g->Type == kGadgetListBox)
            list = g;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(static_cast<CListBox*>(list)->GetCount(), 3);
    EXPECT_EQ(std::u16string(FrontEndListItemText(static_cast<CListBox*>(list), 1, &fe)), u"Tuesday.sav");
    // Selecting the middle row puts rows with and without the highlight bar into one picture.
    fe.SelectedSavedGame = 1;
    const goldentest::Picture picture = Render([&] { list->OnDraw(list, &fe); }, QvRect{60, 60, 600, 340});
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "saved_game_list", picture);

    // A release on the third row selects it.
    QvRect rect;
    list->GetScreenRect(rect);
    // Rows are 30 pixels high, so 70 pixels below the top lies within 60 to 89, the row with index
    // 2.
    MoveTo(rect.left + 40, rect.top + 2 * 30 + 10);
    PressAndRelease();
    EXPECT_EQ(fe.SelectedSavedGame, 2);
    EXPECT_EQ(fe.SelectedRow, 2);
    // Leave frees the packed list.
    fe.Leave();
    EXPECT_EQ(SharedSaveGameList().GetCount(), 0);
    std::snprintf(paths.SavePath, sizeof paths.SavePath, "%s", savedPath.c_str());
}

TEST_F(MenuRenderersTest, AScrolledListSelectsTheRowUnderTheClickCountedFromItsFirstShownRow)
{
    fixtures::TempDir folder;
    CPathsSettings& paths = GetSettings().Paths;
    const std::string savedPath = paths.SavePath;
    std::snprintf(paths.SavePath, sizeof paths.SavePath, "%s/", folder.Path().c_str());
    // Twelve saves, Save00 the newest: ten rows of 30 pixels fit the box.
    for (int32_t n = 0; n < 12; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "Save%02d.sav", int(n));
        ASSERT_TRUE(fixtures::WriteFileBytes(folder.File(name), "x", 1));
        timeval times[2];
        // Each file is a minute older than the one before. Sorted newest first, the index in the
        // list equals the number in the name.
        times[0].tv_sec = time_t(1736172000 - 60 * n);
        times[0].tv_usec = 0;
        times[1] = times[0];
        ASSERT_EQ(utimes(folder.File(name).c_str(), times), 0);
    }
    ShowMainMenu();
    CFrontEndComponent& fe = frontEnd();
    FrontEndCommand(0, 20, &fe);
    ASSERT_EQ(fe.SavedGames.size(), 12u);
    ShowFrontEndWindow(fe, 0, 1);
    ShowFrontEndWindow(fe, 1, 8);
    CListBox* list = nullptr;
    for (CButton* g = fe.Gui.FindWindow(8)->FirstGadget; g; g = g->Next)
        if (g->KeyId == 72 && g->Type == kGadgetListBox)
            list = static_cast<CListBox*>(g);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->ScrollBar(), nullptr);
    ASSERT_EQ(list->ScrollBar()->Enabled, 1);
    // The highest value is the number of rows that do not fit: 12 saves less 10 shown rows gives
    // 2.
    EXPECT_EQ(list->ScrollBar()->GetMaximum(), 2);
    // With the bar at 2 the first row shown is entry 2, so the second row shown is entry 1 + 2 =
    // 3.
    list->ScrollBar()->SetValue(2);
    QvRect rect;
    list->GetScreenRect(rect);
    MoveTo(rect.left + 40, rect.top + 30 + 10);   // the second row shown
    // Lets the list work out the hovered row before the button is pressed.
    Frame();
    EXPECT_EQ(list->HoveredRow, 3);
    PressAndRelease();
    EXPECT_EQ(fe.SelectedSavedGame, 3);
    EXPECT_EQ(fe.SavedGames[size_t(fe.SelectedSavedGame)], u"Save03.sav");
    std::snprintf(paths.SavePath, sizeof paths.SavePath, "%s", savedPath.c_str());
}

// ---- Candidates --------------------------------------------------------------------------------

TEST_F(MenuRenderersTest, TheCandidateListDrawsTheSelectedCandidateInRedOnBlack)
{
    ShowMainMenu();
    CFrontEndComponent& fe = frontEnd();
    ime.candidates = {u"1:Alpha", u"2:Beta", u"3:Gamma"};
    ime.selected = 1;
    CWindow* window = fe.Gui.FindWindow(kCandidateWindowId);
    ASSERT_NE(window, nullptr);
    // 400 gadget units are 100 pixels, which puts the window's corner 10 pixels inside the crop
    // used below.
    window->X = 400;
    window->Y = 400;
    // While no input method is attached the list must look empty, even though the double already
    // holds three candidates.
    fe.ImeAttached = 0;
    EXPECT_EQ(CountCandidates(nullptr, &fe), 0);
    EXPECT_EQ(GetCandidate(nullptr, 0, &fe), nullptr);
    fe.ImeAttached = 1;
    EXPECT_EQ(CountCandidates(nullptr, &fe), 3);
    EXPECT_EQ(std::u16string(GetCandidate(nullptr, 2, &fe)), u"3:Gamma");
    // Past the end the result is an empty text and not null, unlike the detached case above.
    EXPECT_EQ(std::u16string(GetCandidate(nullptr, 3, &fe)), u"");
    const goldentest::Picture picture =
        Render([&] { frontend_screens::DrawCandidateList(fe); }, QvRect{90, 90, 210, 180});
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "candidate_list", picture);
    fe.ImeAttached = 0;
}

// ---- Art routines ------------------------------------------------------------------------------

TEST_F(MenuRenderersTest, TheGlowStripHoldsThePictureItsGlowAndThreeFades)
{
    // A 20 x 8 picture: an opaque white bar in a transparent field.
    std::vector<uint32_t> pixels(20 * 8, 0);
    // The bar covers x 3 to 16 and y 2 to 5, which leaves a transparent margin on all sides for
    // the edge checks.
    for (int32_t y = 2; y < 6; ++y)
        for (int32_t x = 3; x < 17; ++x)
            pixels[size_t(y) * 20 + x] = 0xFFFFFFFFu;
    QvSurface source;
    source.Init(QvSize{20, 8}, PixelFormatARGB8888, reinterpret_cast<uint8_t*>(pixels.data()), 0);
    QvSurface strip;
    ASSERT_EQ(BuildGlowStrip(source, strip), 0);
    // Each frame is the picture with 6 pixels added on every side: 20 + 12 = 32 wide and 8 + 12 =
    // 20 high. Five of them stand side by side.
    ASSERT_EQ(strip.width, 5 * 32);
    ASSERT_EQ(strip.height, 20);
    const auto at = [&](int32_t x, int32_t y) {
        return reinterpret_cast<const uint32_t*>(strip.data + int64_t(y) * strip.pitch)[x];
    };
    // Frame 4: the picture 6 in from the left and top.
    EXPECT_EQ(at(4 * 32 + 6 + 3, 6 + 2), 0xFFFFFFFFu);
    // One pixel left of the bar is still fully transparent, so the last frame holds the picture
    // without any glow mixed in.
    EXPECT_EQ(at(4 * 32 + 6 + 2, 6 + 2), 0u);
    // Frame 3: the glow colour; frames 0-2 its alpha scaled.
    const uint32_t glow = at(3 * 32 + 16, 10);
    EXPECT_EQ(glow & 0x00FFFFFFu, 0x00FFA800u);
    for (int32_t k = 0; k < 3; ++k) {
        const uint32_t faded = at(k * 32 + 16, 10);
        EXPECT_EQ(faded & 0x00FFFFFFu, 0x00FFA800u);
        // The factors are 0.25, 0.5 and 0.75, and the cast drops the fraction: a glow alpha of 255
        // would give 63, 127 and 191.
        EXPECT_EQ(faded >> 24, uint32_t(float(glow >> 24) * (0.25f * float(k + 1))));
    }
    // Copied by hand and not through Render, because alpha is part of what the strip has to get
    // right.
    goldentest::Picture picture;
    picture.width = strip.width;
    picture.height = strip.height;
    for (int32_t y = 0; y < strip.height; ++y)
        for (int32_t x = 0; x < strip.width; ++x)
            picture.pixels.push_back(at(x, y));
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "glow_strip", picture);
    // BuildGlowStrip made this memory, and the caller gives it back.
    strip.Free();

    // No picture: nothing made.
    QvSurface empty, none;
    EXPECT_EQ(BuildGlowStrip(empty, none), -1);
    // On failure the target keeps no memory, so there is nothing to free.
    EXPECT_EQ(none.data, nullptr);
}

TEST_F(MenuRenderersTest, TheLayoutRoutinesChangeTheGadgetThatFollows)
{
    ShowMainMenu();
    CFrontEndComponent& fe = frontEnd();
    // Window 10: list 203 and its bar, then command 207.
    CButton* list = nullptr;
    for (CButton* g = fe.Gui.FindWindow(10)->FirstGadget; g; g = g->Next)
        if (g->KeyId == 203 && g->Type == kGadgetListBox)
            list = g;
    ASSERT_NE(list, nullptr);
    // The layout routines are given the list's key but change the gadget after it, which is why
    // the bar is taken from Next.
    CButton* bar = list->Next;
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsSlider());
    // Enter gave it its renderer and sounds.
    EXPECT_EQ(bar->OnDraw, &DrawFirstListScrollBar);
    EXPECT_EQ(bar->OnFrame, &PlayVerticalSliderSound);
    // Swaps the frame callback for one that finds the zone without the drag sound.
    SetVerticalZoneCallback(fe, 203, 10);
    EXPECT_EQ(bar->OnFrame, &GetVerticalSliderZone);
    const int32_t y = bar->Y, height = bar->Height;
    // Here the window comes before the key, the other way round from the neighbouring calls. Width
    // and height are in pixels and are stored times four: 16 becomes 64 and 300 becomes 1200. The
    // hit area has to follow, or clicks would miss the new part.
    ResizeNextGadget(fe, 10, 203, 16, 300);
    EXPECT_EQ(bar->Width, 64);
    EXPECT_EQ(bar->Height, 1200);
    EXPECT_EQ(bar->HitRight - bar->HitLeft, 64);
    EXPECT_EQ(bar->HitBottom - bar->HitTop, 1200);
    // Moves the bar up by 80 units, or 20 pixels, and makes it 120 units taller, so its lower end
    // comes to lie 40 units further down.
    MoveNextGadgetUp(fe, 203, 10);
    EXPECT_EQ(bar->Y, y - 80);
    EXPECT_EQ(bar->Height, 1200 + 120);
    EXPECT_EQ(bar->HitBottom - bar->HitTop, 1200 + 120);
    (void)height;
    // An unknown gadget changes nothing.
    MoveNextGadgetUp(fe, 9999, 10);
    ResizeNextGadget(fe, 10, 9999, 1, 1);
    EXPECT_EQ(bar->Y, y - 80);
}

} // namespace
