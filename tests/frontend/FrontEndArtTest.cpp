// The front end's art at entry with the sample archive: the title screen's
// and logo's names by language, the alliance icons stopping at the first
// missing one with the eight copies still made, the flat backgrounds by a
// window's Extra2 and the pet-dungeon progress, the text styles, and
// drawers with missing art drawing nothing.
#include "FrontEndPicture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"
#include "fixtures/WadWriter.h"
#include "frontend/FrontEndLabels.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/MenuRenderers.h"
#include "library/Log.h"
#include "library/gfx/Font.h"
#include "library/gfx/Screen.h"
#include "library/image/GraphicFileLoader.h"
#include "tools/FrontEndPictures.h"

using namespace fetest;

namespace {

// Checks the pictures, names and text styles the front end takes up on entry, mostly by decoding
// the same art again from the mounted archive and comparing pixels. Most tests mount the sample
// archive, set the language, progress or a reduced archive, and only then show the main menu,
// because the art is loaded on entry and later changes to those inputs would come too late. The
// fixture keeps the player's language and pet-dungeon progress, which tests overwrite freely, and
// puts them back afterwards. Its helpers build an archive lacking one picture and compare a loaded
// surface with a named image.
class FrontEndArtTest : public FrontEndPictureFixture {
protected:
    void SetUp() override
    {
        FrontEndPictureFixture::SetUp();
        CPlayerSettings& player = GetSettings().Player;
        m_language = player.Language;
        for (int32_t i = 0; i < CPlayerSettings::kPetDungeonLevels; ++i)
            m_petDungeon[i] = player.PetDungeonLevelsCompleted[i];
    }
    void TearDown() override
    {
        // The base tear-down runs first, so the two saved settings are the last thing written to
        // the player's settings and nothing in it can change them again.
        FrontEndPictureFixture::TearDown();
        CPlayerSettings& player = GetSettings().Player;
        player.Language = m_language;
        for (int32_t i = 0; i < CPlayerSettings::kPetDungeonLevels; ++i)
            player.PetDungeonLevelsCompleted[i] = m_petDungeon[i];
    }

    // Writes every flag, not only the first count ones, so a call does not depend on the progress
    // left by an earlier one. With count 2 the first two levels are done and the rest cleared; 0
    // clears them all.
    static void CompletePetDungeonLevels(int32_t count)
    {
        CPlayerSettings& player = GetSettings().Player;
        for (int32_t i = 0; i < CPlayerSettings::kPetDungeonLevels; ++i)
            player.PetDungeonLevelsCompleted[i] = i < count ? 1 : 0;
    }

    // The sample archive without one member, mounted as the front end's art
    // in place of the whole one.
    void MountArtWithout(const std::string& member)
    {
        fixtures::WadWriter wad;
        // The name must match in full, extension included, as in "Ally-01a.png". A name that is
        // not in the list leaves nothing out, and the archive is then complete.
        for (const std::string& name : tools::FrontEndPictureNames())
            if (name != member)
                wad.AddPlain(name, fixtures::EncodePng(tools::FrontEndPicture(name)));
        const std::string path = m_folder.File("Partial.wad");
        ASSERT_TRUE(wad.WriteTo(path));
        CFileManager& files = GetSettings().Paths.FrontEndFiles;
        // The whole archive has to go first, or it could still supply the picture left out here.
        // For the same reason this helper is called after UseSampleData and before ShowMainMenu.
        files.UnmountAll();
        QvWadFileStorage storage;
        int32_t result = -1;
        ASSERT_EQ(storage.Open(&result, path.c_str(), 0), 0);
        files.Mount(&result, storage);
    }

    // Rows follow each other without padding, so pixel (630, 10) is at 10 * width + 630. The
    // coordinates are not checked and must lie inside the picture.
    static uint32_t Pixel(const goldentest::Picture& picture, int32_t x, int32_t y)
    {
        return picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)];
    }

    // Whether picture holds the pixels of the named front-end image.
    static bool SameAsImage(const QvSurface* picture, const char* name)
    {
        // An empty record counts as different, so a picture that failed to load fails the caller's
        // check instead of being read.
        if (!picture || !picture->data)
            return false;
        QvSurface expected;
        int32_t result = -1;
        if (LoadArtToBuffer(&result, expected, &PixelFormatARGB8888, GetSettings().Paths.FrontEndFiles, name, 3) != 0)
            return false;
        // The size is settled before any row is read, which keeps the comparison inside both
        // buffers. Rows are compared one by one over width * 4 bytes, alpha included, because the
        // two surfaces may have different pitches and the bytes past a row's width mean nothing.
        bool same = picture->width == expected.width && picture->height == expected.height;
        for (int32_t y = 0; same && y < expected.height; ++y)
            same = std::memcmp(picture->data + int64_t(y) * picture->pitch, expected.data + int64_t(y) * expected.pitch,
                               size_t(expected.width) * 4) == 0;
        expected.Free();
        return same;
    }

    // Holds Partial.wad, the archive written by MountArtWithout.
    fixtures::TempDir m_folder;

private:
    uint16_t m_language = 0;
    int32_t m_petDungeon[CPlayerSettings::kPetDungeonLevels] = {};
};

TEST_F(FrontEndArtTest, TitleScreenAndLogoNamesByLanguage)
{
    struct Case {
        int32_t language;
        const char* name;
        const char* expected;
    };
    // Language 17 decides alone, whatever the name says. Otherwise "english" in any case, or an
    // empty name, gives the plain picture, and another name becomes a suffix: 12 with "French"
    // gives "TitleScreen-French".
    const Case cases[] = {
        {17, "english", "TitleScreen\\TitleScreen-Japanese"},
        {17, "Japanese", "TitleScreen\\TitleScreen-Japanese"},
        {9, "english", "TitleScreen\\TitleScreen"},
        {9, "ENGLISH", "TitleScreen\\TitleScreen"},
        {9, "English", "TitleScreen\\TitleScreen"},
        {12, "French", "TitleScreen\\TitleScreen-French"},
        {9, "", "TitleScreen\\TitleScreen"},
    };
    for (const Case& c : cases) {
        char name[96];
        TitleScreenName(c.language, c.name, name, sizeof name);
        EXPECT_STREQ(name, c.expected) << c.language << " " << c.name;
    }
    EXPECT_STREQ(LogoName(17), "Logo-Japanese");
    EXPECT_STREQ(LogoName(9), "Logo");
}

TEST_F(FrontEndArtTest, TheTitleScreenOfTheLanguageIsPresented)
{
    UseSampleData();
    for (int32_t language : {17, 9}) {
        GetSettings().Player.Language = uint16_t(language);
        GetDisplay().ClearScreen();
        frontend_screens::ShowTitleScreen(frontEnd());
        platform::PresentedFrame frame;
        ASSERT_TRUE(platform::GetPresentedFrame(GetScreenWindow(), frame));
        char name[96];
        TitleScreenName(language, "English", name, sizeof name);
        QvSurface expected;
        int32_t result = -1;
        ASSERT_EQ(LoadArtToBuffer(&result, expected, &PixelFormatXRGB8888, GetSettings().Paths.FrontEndFiles, name, 3),
                  0);
        // Equal sizes are required before the loop, since it walks the expected picture's width
        // and height but also indexes the presented frame with them.
        ASSERT_EQ(frame.width, expected.width);
        ASSERT_EQ(frame.height, expected.height);
        // Differing pixels are counted and reported once, so a wrong picture gives one failure
        // with a number rather than one per pixel. The top byte is masked off because only the
        // colour matters here.
        int32_t differing = 0;
        for (int32_t y = 0; y < expected.height; ++y)
            for (int32_t x = 0; x < expected.width; ++x) {
                const uint32_t want = reinterpret_cast<const uint32_t*>(expected.data + y * expected.pitch)[x];
                differing += (frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)] & 0xFFFFFF) !=
                                     (want & 0xFFFFFF)
                                 ? 1
                                 : 0;
            }
        EXPECT_EQ(differing, 0) << name;
        expected.Free();
    }
}

TEST_F(FrontEndArtTest, LanguageSeventeenLoadsTheJapaneseLogo)
{
    UseSampleData();
    // The language has to be set before the menu is shown, as the logo is chosen while the art
    // loads. Leaving at the end of each pass frees the logo, so the second pass must load its own
    // and cannot match on the first one's.
    for (int32_t language : {17, 9}) {
        GetSettings().Player.Language = uint16_t(language);
        ShowMainMenu();
        QvSurface expected;
        int32_t result = -1;
        ASSERT_EQ(LoadArtToBuffer(&result, expected, &PixelFormatARGB8888, GetSettings().Paths.FrontEndFiles,
                                  LogoName(language), 3),
                  0);
        const QvSurface& logo = GetFrontEndArt().Logo;
        ASSERT_NE(logo.data, nullptr);
        ASSERT_EQ(logo.width, expected.width);
        ASSERT_EQ(logo.height, expected.height);
        EXPECT_EQ(std::memcmp(logo.data, expected.data, size_t(logo.pitch) * size_t(logo.height)), 0) << language;
        expected.Free();
        frontEnd().Leave();
        EXPECT_EQ(GetFrontEndArt().Logo.data, nullptr);
    }
}

TEST_F(FrontEndArtTest, AMissingAllyIconStopsTheIconsButTheEightCopiesAreMade)
{
    UseSampleData();
    MountArtWithout("Ally-01a.png");
    std::vector<std::string> lines;
    // The lambda captures nothing and reaches the vector through the user pointer. The earlier
    // sink is put back straight after the menu is shown, so no later message can reach the vector
    // once it is gone.
    const LogMessageSinkSlot saved = SetThreadLogMessageSink(
        [](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); }, &lines);
    ShowMainMenu();
    RestoreThreadLogMessageSink(saved);
    int32_t reported = 0;
    for (const std::string& line : lines)
        reported += line.find("Unable to load FrontEnd") != std::string::npos ? 1 : 0;
    // A single report shows that loading went no further than the first missing icon and that no
    // other picture failed.
    EXPECT_EQ(reported, 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Unable to load FrontEnd 'Ally-01a'\n"), lines.end());
    const FrontEndArtSet& art = GetFrontEndArt();
    // The missing icon is the fourth, index 3. Icons 0 to 2 are loaded; those after it stay empty
    // although their pictures are in the archive, because loading stops there.
    for (int32_t i = 0; i < kAllyIconCount; ++i)
        EXPECT_EQ(art.Ally[i].data != nullptr, i < 3) << i;
    // Each copy must have the size and pixels of icon 0, which loads before the gap, so the copies
    // do not depend on the complete set. Rows are compared separately because the pitches may
    // differ.
    const QvSurface& ally = art.Ally[0];
    for (const QvSurface& copy : art.AllyCopies) {
        ASSERT_NE(copy.data, nullptr);
        ASSERT_EQ(copy.width, ally.width);
        ASSERT_EQ(copy.height, ally.height);
        for (int32_t y = 0; y < ally.height; ++y)
            EXPECT_EQ(std::memcmp(copy.data + y * copy.pitch, ally.data + y * ally.pitch, size_t(ally.width) * 4), 0);
    }
    // The rest of the art is there.
    EXPECT_NE(art.Logo.data, nullptr);
    EXPECT_NE(art.Buttons[kArtConfirm].data, nullptr);
    EXPECT_EQ(art.BackgroundLoaded[1], 1);
}

TEST_F(FrontEndArtTest, TheBackdropFollowsThePetDungeonLevelsCompleted)
{
    for (int32_t count = 0; count <= CPlayerSettings::kPetDungeonLevels; ++count) {
        CompletePetDungeonLevels(count);
        // Only backdrop 4 follows the progress: with 0 or 1 levels done it stays 4, with 2 it
        // becomes 5, with 3 it becomes 6, and so on. Backdrops 1 and 0 must be unaffected at every
        // count.
        EXPECT_EQ(FlatBackgroundFor(4), count >= 2 ? count + 3 : 4) << count;
        EXPECT_EQ(FlatBackgroundFor(1), 1);
        EXPECT_EQ(FlatBackgroundFor(0), 0);
    }
    // Window 38 (Extra2 4) shows backdrop 7 with four levels done.
    UseSampleData();
    // Four levels give 4 + 3 = 7, now checked through a window that is really shown and not only
    // through the function.
    CompletePetDungeonLevels(4);
    ShowMainMenu();
    ShowFrontEndWindow(frontEnd(), 0, 1);
    ShowFrontEndWindow(frontEnd(), 1, 38);
    EXPECT_EQ(frontEnd().CurrentBackground, 7);
}

TEST_F(FrontEndArtTest, AWindowWithoutABackgroundLeavesThePreviousOneOnScreen)
{
    UseSampleData();
    ShowMainMenu();
    CFrontEndComponent& fe = frontEnd();
    EXPECT_EQ(fe.CurrentBackground, 1);
    const goldentest::Picture menu = DrawFrontEnd();
    const uint32_t corner = Pixel(menu, 630, 10);
    // The corner must not be black, or a leftover backdrop could not be told from a cleared screen
    // in the comparison at the end.
    EXPECT_NE(corner, 0xFF000000u);
    // A message box over the visible menu: Extra2 0.
    ShowMessageBox(fe, 28, 15, 0, 111, 112, 3, nullptr, 0, 0);
    ASSERT_TRUE(Visible(44));
    EXPECT_EQ(fe.CurrentBackground, 0);
    // Asks for the background to be drawn again while the current one is 0. The frame must then
    // leave the menu's pixels where they were instead of painting over them.
    fe.BackgroundPending = 1;
    ASSERT_EQ(fe.DrawFrame(), 1);
    ASSERT_EQ(GetDisplay().LockScreen(), 1);
    const QvSurface& surface = GetDisplay().DrawSurfaceDesc();
    // The row offset is in bytes and the index 630 in pixels, so the cast comes between them. The
    // top byte is forced to 0xFF to compare with the opaque pixel taken from the menu's picture.
    // The surface is read only between the lock and the unlock.
    const uint32_t after = reinterpret_cast<const uint32_t*>(surface.data + 10 * surface.pitch)[630] | 0xFF000000u;
    GetDisplay().UnlockScreen();
    EXPECT_EQ(after, corner);
}

TEST_F(FrontEndArtTest, MissingArtDrawsNothingAndAMissingBackdropIsBlack)
{
    // No archive mounted: every record stays empty.
    ShowMainMenu();
    CFrontEndComponent& fe = frontEnd();
    const FrontEndArtSet& art = GetFrontEndArt();
    EXPECT_EQ(art.Logo.data, nullptr);
    EXPECT_EQ(art.BackgroundLoaded[1], 0);
    fe.StartGameOverFrontEnd = 1;
    constexpr int32_t kSide = 64;
    // The canvas is filled with one marker colour and wraps this vector's memory, so whatever a
    // drawer paints in another colour shows up as a changed element.
    std::vector<uint32_t> pixels(size_t(kSide) * kSide, 0xFF123456u);
    QvSurface canvas;
    canvas.Init(QvSize{kSide, kSide}, PixelFormatXRGB8888, reinterpret_cast<uint8_t*>(pixels.data()), 0);
    QvSurface* previous = GetDrawState().surface;
    SetDrawSurface(&canvas);
    // The gadgets' own draw handlers are called directly, so their output lands on the small
    // canvas and not on the display.
    for (int32_t key : {590, 5})
        if (CButton* gadget = Gadget(1, key))
            gadget->OnDraw(gadget, &fe);
    // A button that belongs to no window's list; it only gives the three drawers a window, a size
    // and a label to work with.
    CButton corner;
    corner.Window = fe.Gui.FindWindow(1);
    corner.Width = corner.Height = 192;
    corner.Arg2 = kWindowTitleLabel;
    DrawConfirmButton(&corner, &fe);
    DrawCancelButton(&corner, &fe);
    DrawToggleBox(&corner, &fe);
    // The canvas is local, so the former draw surface has to be back before the test goes on to
    // draw a real frame.
    SetDrawSurface(previous);
    fe.StartGameOverFrontEnd = 0;
    // ASSERT stops at the first changed pixel, where EXPECT could report up to 4096.
    for (uint32_t p : pixels)
        ASSERT_EQ(p, 0xFF123456u);
    // A window whose backdrop picture is missing is shown on black.
    const goldentest::Picture frame = DrawFrontEnd();
    EXPECT_EQ(Pixel(frame, 630, 10), 0xFF000000u);
}

TEST_F(FrontEndArtTest, TextStylesColourAndSmoothTheSixFonts)
{
    UseSampleData();
    // All nine fonts start white and unsmoothed, so what is found afterwards can only come from
    // SetTextStyles and not from an earlier user of these global fonts. Font numbers start at 1
    // while GetGlobalFont counts from 0.
    for (int32_t number = 1; number <= 9; ++number) {
        GetGlobalFont(number - 1)->SetColour(QvFontColour{0xFFFFFF, 0});
        GetGlobalFont(number - 1)->DisableAntialiasing();
    }
    frontend_screens::SetTextStyles(frontEnd());
    const FrontEndArtSet& art = GetFrontEndArt();
    EXPECT_EQ(art.TextColourGlow.colour, 0xFFFFA800u);
    EXPECT_EQ(art.TextColourPale.colour, 0xFFFDF2A7u);
    EXPECT_EQ(art.TextColourGrey.colour, 0xFFBFBFBFu);
    EXPECT_EQ(art.TextColourWarm.colour, 0xFFFF5400u);
    EXPECT_EQ(art.TextColourBright.colour, 0xFFFFFBF1u);
    EXPECT_EQ(art.TextColourHighlight.colour & 0xFFFFFF, GetDisplay().HighlightColour() & 0xFFFFFF);
    for (int32_t number = 1; number <= 9; ++number) {
        // Fonts 4, 5 and 7 are the counter-check: they must keep the plain state set above and
        // have no glyph height recorded. GlyphHeights is indexed by the font number itself,
        // without the minus one.
        const bool styled = number == 1 || number == 2 || number == 3 || number == 6 || number == 8 || number == 9;
        const QvFont* font = GetGlobalFont(number - 1);
        EXPECT_EQ(font->GetAntialiasing() != 0, styled) << number;
        EXPECT_EQ(font->GetColour().colour == art.TextColourHighlight.colour, styled) << number;
        EXPECT_EQ(art.GlyphHeights[number] > 0, styled) << number;
    }
}

} // namespace

TEST_F(FrontEndArtTest, TheSliderFamiliesDrawTheScrollBarPiecesWithTheirGlows)
{
    UseSampleData();
    ShowMainMenu();
    struct Case {
        SliderFamily family;
        const char* firstArrow;
        const char* track;
        const char* secondArrow;
        const char* knob;
    };
    // Families share pieces. The four list and level-screen bars differ only in their track, and
    // the chat bar has vertical arrows and track but the knob of the horizontal sliders.
    const Case cases[] = {
        {kLabelledSlider, "0-H-Left_Arrow", "0-H-Scroll_Bar_BG", "0-H-Right_Arrow", "0-H-Scroll_Bar"},
        {kCreatureSlider, "1-H-Down_Arrow", "1-H-Scroll_Bar_BG", "1-H-Up_Arrow", "0-H-Scroll_Bar"},
        {kFirstListScrollBar, "1-V-Up_Arrow", "1-V-Scroll_Bar_BG", "1-V-Down_Arrow", "1-V-Scroll_Bar"},
        {kLevelScreenSlider, "1-V-Up_Arrow", "2-V-Scroll_Bar_BG", "1-V-Down_Arrow", "1-V-Scroll_Bar"},
        {kSecondListScrollBar, "1-V-Up_Arrow", "3-V-Scroll_Bar_BG", "1-V-Down_Arrow", "1-V-Scroll_Bar"},
        {kThirdListScrollBar, "1-V-Up_Arrow", "4-V-Scroll_Bar_BG", "1-V-Down_Arrow", "1-V-Scroll_Bar"},
        {kChatScrollBar, "1-V-Up_Arrow", "5-V-Scroll_Bar_BG", "1-V-Down_Arrow", "0-H-Scroll_Bar"},
    };
    const MenuRendererArt& renderers = GetMenuRendererArt();
    for (const Case& c : cases) {
        const SliderPictures& pictures = renderers.Sliders[c.family];
        EXPECT_TRUE(SameAsImage(pictures.FirstArrow, c.firstArrow)) << c.family;
        EXPECT_TRUE(SameAsImage(pictures.Track, c.track)) << c.family;
        EXPECT_TRUE(SameAsImage(pictures.SecondArrow, c.secondArrow)) << c.family;
        EXPECT_TRUE(SameAsImage(pictures.Knob, c.knob)) << c.family;
        EXPECT_EQ(pictures.HighlightMargin, 6) << c.family;
        // Each lit part has four glows of its piece, 6 pixels of margin all
        // round, the full one the strongest.
        const QvSurface* lit[3] = {pictures.FirstArrow, pictures.SecondArrow, pictures.Track};
        // The order of the lit pieces must match the first index of Highlights: first arrow 0,
        // second arrow 1, track 2.
        for (int32_t part = 0; part < 3; ++part) {
            uint32_t strongest[4] = {};
            for (int32_t k = 0; k < 4; ++k) {
                const QvSurface* glow = pictures.Highlights[part][k];
                ASSERT_NE(glow, nullptr) << c.family << " " << part << " " << k;
                ASSERT_NE(lit[part], nullptr);
                // The margin of 6 lies on both sides, hence 12 more in each direction: a piece 20
                // pixels wide has a glow 32 wide.
                EXPECT_EQ(glow->width, lit[part]->width + 12);
                EXPECT_EQ(glow->height, lit[part]->height + 12);
                // The highest alpha found anywhere in the picture, taken from the top byte, stands
                // for the strength of that glow.
                for (int32_t y = 0; y < glow->height; ++y)
                    for (int32_t x = 0; x < glow->width; ++x)
                        strongest[k] = std::max(strongest[k],
                                                reinterpret_cast<const uint32_t*>(glow->data + y * glow->pitch)[x] >> 24);
            }
            EXPECT_GT(strongest[0], 0u);
            EXPECT_LT(strongest[0], strongest[1]);
            EXPECT_LT(strongest[2], strongest[3]);
        }
    }
    // No image is named for the saved-game list's frame and row bar.
    EXPECT_EQ(renderers.SavedGameFrame, nullptr);
    EXPECT_EQ(renderers.SavedGameHighlight, nullptr);

    // Leaving must clear the renderers' pointers as well as the surfaces they draw from, or a
    // slider could be drawn from freed pictures. The last track glow and the last glow strip are
    // checked as the ends of their arrays.
    frontEnd().Leave();
    for (const SliderPictures& pictures : GetMenuRendererArt().Sliders) {
        EXPECT_EQ(pictures.Track, nullptr);
        EXPECT_EQ(pictures.Knob, nullptr);
        EXPECT_EQ(pictures.Highlights[2][3], nullptr);
    }
    EXPECT_EQ(GetFrontEndArt().Knobs[0].data, nullptr);
    EXPECT_EQ(GetFrontEndArt().PieceGlowStrips[kScrollPieceCount - 1].data, nullptr);
}

TEST_F(FrontEndArtTest, AMissingKnobLeavesOnlyThatKnobPlain)
{
    UseSampleData();
    MountArtWithout("1-V-Scroll_Bar.png");
    ShowMainMenu();
    const MenuRendererArt& renderers = GetMenuRendererArt();
    for (int32_t family = 0; family < kSliderFamilyCount; ++family) {
        // The range covers the families that use "1-V-Scroll_Bar", so it depends on their
        // enumerators staying next to each other. The chat bar lies outside it because it uses the
        // other knob.
        const bool verticalKnob = family >= kFirstListScrollBar && family <= kThirdListScrollBar;
        EXPECT_EQ(renderers.Sliders[family].Knob == nullptr, verticalKnob) << family;
        // The track must still be there in every family: one missing piece does not empty the rest
        // of the slider.
        EXPECT_NE(renderers.Sliders[family].Track, nullptr) << family;
    }
}
