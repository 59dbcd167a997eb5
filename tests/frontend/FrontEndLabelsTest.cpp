// The front end's pre-rendered labels and its draw callbacks, with the
// sample texts and art: the title labels, a menu button through its hover
// fade (exact pictures, DEEPS_WRITE_GOLDEN=folder rewrites them), the hover
// sample once per hover and label index, the label's grown box as the only
// place that glows and clicks, labels past the thirtieth, and the toggles.
#include "FrontEndPicture.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/GoldenPicture.h"
#include "fixtures/BuildPaths.h"
#include "fixtures/TempDir.h"
#include "frontend/FrontEndLabels.h"
#include "frontend/FrontEndNavigation.h"
#include "frontend/OptionScreens.h"
#include "frontend/SetupText.h"
#include "game/gui/Buttons.h"
#include "game/gui/GadgetSounds.h"
#include "library/DisplayDevice.h"
#include "library/Log.h"
#include "library/VideoSettings.h"
#include "library/gfx/AlphaBlit.h"
#include "sound/SoundSystem.h"

using namespace fetest;

namespace {

// Records the samples the front end plays.
class LabelRecordingSound : public CSoundSystem {
public:
    // Keeps sample and bank in step, one entry in each list per call, so the last bank belongs to
    // the last sample. Returning 0 gives the caller no live handle to work with.
    SoundHandle PlaySound(SoundHandle, SoundBankHandle bank, int32_t sample) override
    {
        samples.push_back(sample);
        banks.push_back(bank);
        return 0;
    }
    std::vector<int32_t> samples;
    std::vector<SoundBankHandle> banks;
};

// An ARGB image composed over black, as a picture.
goldentest::Picture OverBlack(const QvSurface& image, const QvRect* part)
{
    // A null part means the whole image, so the canvas takes either the part's size or the
    // image's.
    const int32_t width = part ? part->Width() : image.width;
    const int32_t height = part ? part->Height() : image.height;
    // The canvas below draws straight into this vector, so it has to outlive the blend and keep
    // its size. Starting from opaque black makes half-transparent glow come out as darker colour.
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0xFF000000u);
    QvSurface canvas;
    canvas.Init(QvSize{width, height}, PixelFormatXRGB8888, reinterpret_cast<uint8_t*>(pixels.data()), 0);
    EXPECT_EQ(AlphaBlendBlit(canvas, 0, 0, image, part, AlphaBlitBlend), 0);
    goldentest::Picture picture;
    picture.width = width;
    picture.height = height;
    // Alpha is forced to 255, so two pictures compare by colour alone, whatever the blend left in
    // the top byte.
    for (uint32_t p : pixels)
        picture.pixels.push_back(p | 0xFF000000u);
    return picture;
}

// Right and bottom are exclusive, and nothing is clamped, so the rectangle must lie inside the
// picture. From a picture 10 wide, the rectangle 2, 1, 4, 2 takes pixels 12 and 13.
goldentest::Picture Crop(const goldentest::Picture& from, const QvRect& rect)
{
    goldentest::Picture out;
    out.width = rect.Width();
    out.height = rect.Height();
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            out.pixels.push_back(from.pixels[size_t(y) * size_t(from.width) + size_t(x)]);
    return out;
}

// Pictures of one size stacked top to bottom.
goldentest::Picture Stack(const std::vector<goldentest::Picture>& pictures)
{
    goldentest::Picture out;
    // The first picture sets the width. Appending whole pixel lists gives proper rows only because
    // the widths are equal; an empty list gives a picture of 0 by 0.
    out.width = pictures.empty() ? 0 : pictures[0].width;
    for (const goldentest::Picture& picture : pictures) {
        out.height += picture.height;
        out.pixels.insert(out.pixels.end(), picture.pixels.begin(), picture.pixels.end());
    }
    return out;
}

// The user pointer must be a vector of strings that is still alive when a message arrives. The
// text is copied into it, so the caller's buffer may go afterwards.
void CollectLabelLog(const char* text, void* user)
{
    static_cast<std::vector<std::string>*>(user)->push_back(text);
}

// Runs the front end with a recording sound double and a known bank handle. Tests move the
// pointer, call Step for one frame, then compare cropped pixels, hover flags and recorded samples.
class FrontEndLabelsTest : public FrontEndPictureFixture {
protected:
    void SetUp() override
    {
        FrontEndPictureFixture::SetUp();
        SetSoundSystem(&m_sound);
        // A nonzero handle stands in for the loaded bank, and the value 77 can be recognised again
        // in the recorded calls.
        GetGadgetSoundTable()[kFrontEndBankSoundRow].BankHandle = 77;
    }
    void TearDown() override
    {
        GetGadgetSoundTable()[kFrontEndBankSoundRow].BankHandle = 0;
        // The base teardown still runs with the recorder installed. The pointer is cleared after
        // it, before m_sound is destroyed together with the fixture.
        FrontEndPictureFixture::TearDown();
        SetSoundSystem(nullptr);
    }

    static std::string GoldenFolder() { return fixtures::SourcePath("tests/frontend/FrontEndGolden"); }

    // Input and the GUI's hover update, then one drawn frame.
    goldentest::Picture Step()
    {
        // The order matters: the hover update works on the input just polled, and drawing on the
        // hover just updated. A pointer moved before this call therefore shows in the very frame
        // it returns.
        CFrontEndComponent& fe = frontEnd();
        fe.PollFrontEndInput();
        fe.Gui.Update(&fe);
        return DrawFrontEnd();
    }

    const MenuLabel& Label(int32_t window, int32_t key)
    {
        CButton* gadget = Gadget(window, key);
        // The high half of Options holds the label slot and the low half of Arg3 the index within
        // it, so Options of 15 << 16 reads slot 15. The mask drops sign bits that the shift may
        // bring down. The gadget must exist, since it is read without a check.
        const int32_t slot = (gadget->Options >> 16) & 0xFFFF;
        return GetFrontEndArt().Labels[slot][gadget->Arg3 & 0xFFFF];
    }

    // Where a label's frames stand on the screen.
    QvRect FrameRect(const MenuLabel& label)
    {
        // The first frame gives the size, so the label must be built before this is asked.
        const QvSurface& frame = label.Frames[0];
        return QvRect{label.Position.x, label.Position.y, label.Position.x + frame.width,
                      label.Position.y + frame.height};
    }

    // Counts only the hover sample, so other sounds the front end plays don't disturb the tests.
    int32_t Count783() const
    {
        int32_t count = 0;
        for (int32_t sample : m_sound.samples)
            count += sample == kLabelHoverSample ? 1 : 0;
        return count;
    }

    // The sound system keeps a pointer to this member from SetUp to TearDown.
    LabelRecordingSound m_sound;
    fixtures::TempDir m_failures;
};

TEST_F(FrontEndLabelsTest, TitleLabelsAreBuiltForAllTwentyThreeIds)
{
    UseSampleData();
    ShowMainMenu();
    const FrontEndArtSet& art = GetFrontEndArt();
    for (int32_t i = 0; i < kTitleLabelCount; ++i) {
        EXPECT_FALSE(art.TitleRect[i].IsEmpty()) << kTitleLabelIds[i];
        EXPECT_LE(art.TitleRect[i].Width(), kTitleLabelWidth);
        // Id to index and back must agree, because the art arrays are indexed by position in the
        // id table and not by text id.
        EXPECT_EQ(TitleLabelIndex(kTitleLabelIds[i]), i);
    }
    // An id without a title label, and a window without a title, both answer -1.
    EXPECT_EQ(TitleLabelIndex(72), -1);
    EXPECT_EQ(WindowTitleLabel(2), TitleLabelIndex(71));
    EXPECT_EQ(WindowTitleLabel(48), TitleLabelIndex(1675));
    EXPECT_EQ(WindowTitleLabel(1), -1);
    // "Single player", "High scores" and "My pet dungeon" as rendered.
    std::vector<goldentest::Picture> titles;
    // The order of the ids is the order of the stacked golden picture, so changing it means
    // rewriting that picture.
    for (int32_t id : {71, 2802, 1675}) {
        const int32_t i = TitleLabelIndex(id);
        goldentest::Picture title = OverBlack(art.TitleGlow[i], nullptr);
        titles.push_back(title);
    }
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "title_labels", Stack(titles));
}

// The index of a frame in the list is its place in time: 0 and 1 are hovered, 2 to 9 come after
// the pointer has left.
TEST_F(FrontEndLabelsTest, AMenuButtonGlowsWhileHoveredThenFourFramesThenFades)
{
    UseSampleData();
    ShowMainMenu();
    const MenuLabel& play = Label(1, 2);
    ASSERT_EQ(play.Built, 1);
    const QvRect frame = FrameRect(play);
    // Parks the pointer away from the label, so the first crop is the unlit picture that the later
    // ones are measured against.
    MoveTo(600, 460);
    const goldentest::Picture plain = Crop(Step(), frame);
    std::vector<goldentest::Picture> frames;
    PointAtLabel(1, 2);
    frames.push_back(Crop(Step(), frame));
    frames.push_back(Crop(Step(), frame));
    // The flag is read while the pointer is on the label, and again after the eight frames away,
    // when it must be 0.
    EXPECT_EQ(frontEnd().HoverFlags[GetWindowHoverSlot(1)][0], 1);
    EXPECT_EQ(frames[0].pixels, frames[1].pixels) << "the glow stays full while hovered";
    EXPECT_NE(frames[0].pixels, plain.pixels);
    MoveTo(600, 460);
    for (int32_t i = 0; i < 8; ++i)
        frames.push_back(Crop(Step(), frame));
    EXPECT_EQ(frontEnd().HoverFlags[GetWindowHoverSlot(1)][0], 0);
    // Left: full glow for four frames, then 75, 50 and 25 %, then none.
    for (int32_t i = 3; i < 6; ++i)
        EXPECT_EQ(frames[size_t(i)].pixels, frames[2].pixels) << i;
    // Each fading frame must differ from the one before it. Frame 8 must also still differ from
    // the plain picture, or the fade would have ended a frame early.
    EXPECT_NE(frames[6].pixels, frames[5].pixels);
    EXPECT_NE(frames[7].pixels, frames[6].pixels);
    EXPECT_NE(frames[8].pixels, frames[7].pixels);
    EXPECT_NE(frames[8].pixels, plain.pixels);
    // Four full frames and three fading ones end at frame 8, so frame 9 is the first that matches
    // the plain picture exactly.
    EXPECT_EQ(frames[9].pixels, plain.pixels);
    // The hovered frame, full glow unhovered, 75, 50, 25 %, none.
    goldentest::ExpectGoldenPicture(
        GoldenFolder(), m_failures.Path(), "menu_button_fade",
        Stack({frames[0], frames[2], frames[6], frames[7], frames[8], frames[9]}));
}

TEST_F(FrontEndLabelsTest, TheHoverSamplePlaysOncePerHoverAndLabelIndex)
{
    UseSampleData();
    ShowMainMenu();
    // The front end's bank, as its loading gave it (the sound double hands
    // out no handles of its own).
    GetGadgetSoundTable()[kFrontEndBankSoundRow].BankHandle = 77;
    PointAtLabel(1, 2);
    // Three frames on one label must add a single sample: it belongs to the start of the hover,
    // not to each drawn frame.
    Step();
    Step();
    Step();
    EXPECT_EQ(Count783(), 1);
    ASSERT_FALSE(m_sound.banks.empty());
    EXPECT_EQ(m_sound.banks.back(), 77u);
    // Another label: its own sample.
    PointAtLabel(1, 3);
    Step();
    EXPECT_EQ(Count783(), 2);
    // Back on the first while its fade still runs: no second sample.
    PointAtLabel(1, 2);
    // One frame on the other label isn't enough to end the first one's fade, so the count stays at
    // 2.
    Step();
    EXPECT_EQ(Count783(), 2);
    // After the fade has ended, a new hover plays it again.
    MoveTo(600, 460);
    // The label is plain again on the eighth frame away, after four full and three fading ones.
    // Nine steps go one past that.
    for (int32_t i = 0; i < 9; ++i)
        Step();
    PointAtLabel(1, 2);
    Step();
    EXPECT_EQ(Count783(), 3);
}

TEST_F(FrontEndLabelsTest, TheButtonOutsideTheLabelsGrownBoxNeitherGlowsNorClicks)
{
    UseSampleData();
    ShowMainMenu();
    CButton* quit = Gadget(1, 5);
    const MenuLabel& label = Label(1, 5);
    QvRect box;
    quit->GetScreenRect(box);
    // Makes sure the button reaches well past its label. If the button ends at 600, the label's
    // box ends before 590, and the pointer put at 596 below is on the button but off the label.
    ASSERT_LT(label.Hit.right + 10, box.right);
    const QvRect frame = FrameRect(label);
    MoveTo(600, 460);
    const goldentest::Picture plain = Crop(Step(), frame);
    MoveTo(box.right - 4, (box.top + box.bottom) / 2);
    const goldentest::Picture outside = Crop(Step(), frame);
    // The gadget itself does count as hovered here. Glow, sample and click are held back by the
    // label's box, not by the GUI's own hover test.
    EXPECT_EQ(quit->Hover, 1);
    EXPECT_EQ(frontEnd().HoverFlags[GetWindowHoverSlot(1)][2], 0);
    EXPECT_EQ(outside.pixels, plain.pixels);
    EXPECT_EQ(Count783(), 0);
    // A click at this spot must change nothing: window 1 stays up and window 44 doesn't open.
    PressAndRelease();
    EXPECT_TRUE(Visible(1));
    EXPECT_FALSE(Visible(44));
}

TEST_F(FrontEndLabelsTest, LabelsPastTheThirtiethAreNotBuilt)
{
    UseSampleData();
    ShowMainMenu();
    std::vector<GadgetDescription> gadgets;
    // Thirty-two buttons are two more than a slot holds labels for. They sit 40 apart, so the last
    // starts at 1240 and the column fits the window's height of 1920.
    for (int32_t i = 0; i < 32; ++i) {
        GadgetDescription button;
        button.Type = kGadgetClickButton;
        button.KeyId = 100 + i;
        button.X = 100;
        button.Y = int16_t(40 * i);
        button.Width = 800;
        button.Height = 40;
        button.OnDraw = DrawMenuButton;
        button.Arg2 = 72;
        button.Arg3 = i;
        // Slot 15 goes in the high half, and together with Arg3 above it names the label each
        // button draws.
        button.Options = 15 << 16;
        gadgets.push_back(button);
    }
    GadgetDescription end;
    // A key of -1 ends the gadget list, as an Id of -1 ends the window table.
    end.KeyId = -1;
    gadgets.push_back(end);
    WindowDescription windows[2];
    windows[0].Id = 15;
    windows[0].Width = 2560;
    windows[0].Height = 1920;
    // Taken only after the last push_back, since a growing vector would move its storage and leave
    // this pointer dangling.
    windows[0].Gadgets = gadgets.data();
    windows[1].Id = -1;
    const WindowDescription* table[2] = {&windows[0], &windows[1]};
    CFrontEndComponent& fe = frontEnd();
    fe.Gui.DeleteGadgets();
    ASSERT_EQ(fe.Gui.CreateFromTable(table, &fe), 1);
    std::vector<std::string> lines;
    // The sink is put back before the first assertion on the lines. A failing ASSERT leaves the
    // test at once, and the sink would otherwise keep pointing at a destroyed vector.
    const LogMessageSinkSlot saved = SetThreadLogMessageSink(CollectLabelLog, &lines);
    EXPECT_EQ(BuildMenuLabelStrips(fe, 15, 15, 5), 1);
    RestoreThreadLogMessageSink(saved);
    // Two buttons too many give one message, not one each, and the build still reports success.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("past 30"), std::string::npos) << lines[0];
    for (int32_t i = 0; i < kHoverButtons; ++i)
        EXPECT_EQ(GetFrontEndArt().Labels[15][i].Built, 1) << i;
    FreeLabelStrips(15);
    EXPECT_EQ(GetFrontEndArt().Labels[15][0].Built, 0);
    fe.Gui.DeleteGadgets();
}

TEST_F(FrontEndLabelsTest, ListLabelStripsTakeTextBoxesThenTheCallersEntries)
{
    UseSampleData();
    ShowMainMenu();
    GadgetDescription gadgets[4];
    for (int32_t i = 0; i < 3; ++i) {
        // Three cases: key 200 is a text box drawn as a menu button, 201 a text box without a draw
        // callback, and 202 a click button. Only the first earns a label by itself.
        gadgets[i].Type = i == 2 ? kGadgetClickButton : kGadgetTextBox;
        gadgets[i].KeyId = 200 + i;
        gadgets[i].X = 200;
        gadgets[i].Y = int16_t(200 + 300 * i);
        gadgets[i].Width = 1600;
        gadgets[i].Height = 200;
        gadgets[i].OnDraw = i == 0 ? DrawMenuButton : nullptr;
        gadgets[i].Arg2 = 2802;
        gadgets[i].Options = 2;
    }
    gadgets[3].KeyId = -1;
    WindowDescription windows[2];
    windows[0].Id = 16;
    windows[0].Width = 2560;
    windows[0].Height = 1920;
    windows[0].Gadgets = gadgets;
    windows[1].Id = -1;
    const WindowDescription* table[2] = {&windows[0], &windows[1]};
    CFrontEndComponent& fe = frontEnd();
    fe.Gui.DeleteGadgets();
    ASSERT_EQ(fe.Gui.CreateFromTable(table, &fe), 1);
    // Each entry gives a text id, an inline text used in its place, and a gadget key. Key 999
    // belongs to no gadget, so that entry must be passed over without failing the build.
    const ListLabelEntry entries[] = {{0, "Inline words", 202}, {372, nullptr, 201}, {73, nullptr, 999}};
    ASSERT_EQ(BuildListLabelStrips(fe, 16, 1, entries, 3, 5), 1);
    const FrontEndArtSet& art = GetFrontEndArt();
    // The text box drawn as a menu button, then the two entries whose
    // gadget exists.
    for (int32_t i = 0; i < kHoverButtons; ++i)
        EXPECT_EQ(art.Labels[1][i].Built, i < 3 ? 1 : 0) << i;
    // Centred in its gadget's box: the hit box's middle is the box's.
    QvRect box;
    Gadget(16, 200)->GetScreenRect(box);
    const QvRect& hit = art.Labels[1][0].Hit;
    // Halving integer sums can round the two centres apart, hence the allowance of one pixel.
    EXPECT_LE(std::abs((hit.left + hit.right) / 2 - (box.left + box.right) / 2), 1);
    // The inline text is wider than "Credits".
    EXPECT_GT(art.Labels[1][1].Hit.Width(), art.Labels[1][2].Hit.Width());
    FreeLabelStrips(1);
    fe.Gui.DeleteGadgets();
}

TEST_F(FrontEndLabelsTest, LiveTextDrawersTheirColoursAndStatusLine)
{
    UseSampleData();
    ShowMainMenu();
    CFrontEndComponent& fe = frontEnd();
    constexpr int32_t kWide = 640, kHigh = 60;
    std::vector<uint32_t> pixels(size_t(kWide) * kHigh);
    QvSurface canvas;
    canvas.Init(QvSize{kWide, kHigh}, PixelFormatXRGB8888, reinterpret_cast<uint8_t*>(pixels.data()), 0);
    // This button is made by hand, outside the GUI's table, so each case can set just the fields
    // the draw callback reads.
    CButton text;
    text.Window = fe.Gui.FindWindow(1);
    text.Width = 2560;
    text.Height = 200;
    QvSurface* previous = GetDrawState().surface;
    // Draws with the callback; whether a pixel of that colour shows.
    auto shows = [&](GadgetDrawCallback draw, uint32_t colour) {
        std::fill(pixels.begin(), pixels.end(), 0xFF000000u);
        SetDrawSurface(&canvas);
        draw(&text, &fe);
        SetDrawSurface(previous);
        bool any = false, found = false;
        for (uint32_t p : pixels) {
            any = any || (p & 0xFFFFFF) != 0;
            found = found || (p & 0xFFFFFF) == (colour & 0xFFFFFF);
        }
        return colour ? found : any;
    };
    const FrontEndArtSet& art = GetFrontEndArt();
    text.Arg2 = 0;
    EXPECT_FALSE(shows(DrawTextLabel<3>, 0)) << "no text id, nothing";
    text.Arg2 = 2802;
    text.Options = 1 << 16;
    EXPECT_TRUE(shows(DrawTextLabel<3>, art.TextColourPale.colour));
    // The shift binds tighter than the or, so this is 0x30001: 3 in the high half and 1 in the
    // low.
    text.Options = 3 << 16 | 1;
    EXPECT_TRUE(shows(DrawTextLabel<6>, art.TextColourGrey.colour));
    text.Options = 2 << 16 | 5;
    EXPECT_TRUE(shows(DrawTextLabel<7>, 0xFFFFB033u));
    // Status 0 draws nothing, 1 draws yellow and 2 draws red. The art set is shared state, so it
    // is put back to 0 before the footer is drawn.
    GetFrontEndArt().StartupStatus = 0;
    EXPECT_FALSE(shows(DrawStatusLine, 0));
    GetFrontEndArt().StartupStatus = 1;
    EXPECT_TRUE(shows(DrawStatusLine, 0xFFFFFF00u));
    GetFrontEndArt().StartupStatus = 2;
    EXPECT_TRUE(shows(DrawStatusLine, 0xFFFF0000u));
    GetFrontEndArt().StartupStatus = 0;
    EXPECT_TRUE(shows(DrawFooterLine, 0));
    fe.MessageCustomText = u"Our own words";
    EXPECT_TRUE(shows(DrawCustomMessage, art.TextColourHighlight.colour));
    fe.MessageCustomText.clear();
}

TEST_F(FrontEndLabelsTest, TogglesDrawTheirSixStatesOnlyOverTheGameOrWithFlagsZeroAndTwo)
{
    UseSampleData();
    ShowMainMenu();
    CFrontEndComponent& fe = frontEnd();
    CCheckBoxButton toggle;
    toggle.Type = kGadgetCheckBox;
    toggle.Window = fe.Gui.FindWindow(1);
    toggle.Width = 200;
    toggle.Height = 200;
    constexpr int32_t kSide = 50;
    std::vector<uint32_t> pixels(size_t(kSide) * kSide);
    QvSurface canvas;
    canvas.Init(QvSize{kSide, kSide}, PixelFormatXRGB8888, reinterpret_cast<uint8_t*>(pixels.data()), 0);
    QvSurface* previous = GetDrawState().surface;
    // Sets all three inputs on each call, so no state carries over from one picture to the next.
    auto draw = [&](int32_t checked, int32_t state, int32_t hover) {
        std::fill(pixels.begin(), pixels.end(), 0xFF000000u);
        toggle.CheckState = checked;
        toggle.State = state;
        toggle.Hover = hover;
        SetDrawSurface(&canvas);
        DrawToggleBox(&toggle, &fe);
        SetDrawSurface(previous);
        goldentest::Picture picture;
        picture.width = kSide;
        picture.height = kSide;
        for (uint32_t p : pixels)
            picture.pixels.push_back(p | 0xFF000000u);
        return picture;
    };
    const goldentest::Picture blank = [&] {
        goldentest::Picture picture;
        picture.width = picture.height = kSide;
        picture.pixels.assign(size_t(kSide) * kSide, 0xFF000000u);
        return picture;
    }();
    fe.StartGameOverFrontEnd = 0;
    // Value 1 sets bit 0 alone, which isn't enough. Value 5 sets bits 0 and 2, and the toggle
    // appears.
    fe.FrontEndFlags = 1;
    EXPECT_EQ(draw(1, 0, 0).pixels, blank.pixels) << "the flat front end without bits 0 and 2";
    fe.FrontEndFlags = 5;
    EXPECT_NE(draw(1, 0, 0).pixels, blank.pixels);
    // With the flags at 0, only the game-over setting can let the toggle draw, so this covers the
    // other condition by itself.
    fe.FrontEndFlags = 0;
    fe.StartGameOverFrontEnd = 1;
    std::vector<goldentest::Picture> states;
    // Unchecked comes first, then checked, each as idle, hovered and pressed while hovered. This
    // order fixes the golden picture, and the loop after it compares neighbours only.
    for (int32_t checked : {0, 1})
        for (auto [state, hover] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 1}})
            states.push_back(draw(checked, state, hover));
    for (size_t i = 1; i < states.size(); ++i)
        EXPECT_NE(states[i].pixels, states[i - 1].pixels) << i;
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "toggles", Stack(states));
    fe.StartGameOverFrontEnd = 0;
}

} // namespace

TEST_F(FrontEndLabelsTest, OptionScreenButtonsDrawTheLabelsBuiltAtEntry)
{
    UseSampleData();
    ShowMainMenu();
    CFrontEndComponent& fe = frontEnd();
    const int32_t graphics = GetWindowHoverSlot(kGraphicsOptionsWindow);
    const int32_t sound = GetWindowHoverSlot(kSoundOptionsWindow);
    struct Case {
        int32_t slot, gadget, textId, label;
    };
    // The lookup needs slot, gadget and text together. Text 1443 is label 7 on gadget 680 but
    // label 0 on gadget 133, and 1465 is found for gadget 135 but gives -1 for 133.
    const Case cases[] = {
        {graphics, 124, ScreenModeToTextId(0), 0}, {graphics, 124, ScreenModeToTextId(6), 6},
        {graphics, 680, 1443, 7},                  {graphics, 680, 1442, 9},
        {sound, 133, 1443, 0},                     {sound, 133, 1442, 2},
        {sound, 135, 1465, 3},                     {sound, 135, 111, 4},
        {sound, 676, 109, 5},                      {sound, 678, 110, 10},
        {sound, 133, 1465, -1},                    {graphics, 124, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindStripLabel(c.slot, c.gadget, c.textId), c.label) << c.gadget << " " << c.textId;
    const FrontEndArtSet& art = GetFrontEndArt();
    // Device labels fill the slot from kDeviceLabelBase upwards. The second bound stops at the end
    // of the slot when there are more devices than room, and all of them belong to gadget 122.
    for (int32_t i = 0; i < GetDisplayDeviceCount() && kDeviceLabelBase + i < kHoverButtons; ++i) {
        EXPECT_EQ(art.Labels[graphics][kDeviceLabelBase + i].Built, 1) << i;
        EXPECT_EQ(art.Labels[graphics][kDeviceLabelBase + i].GadgetKey, 122) << i;
    }

    // Drawn on a 640 x 480 canvas: the built label, exactly as the menu
    // buttons draw it, and no frame; hovered over the label, it lights.
    std::vector<uint32_t> viaButton(640 * 480), viaLabel(640 * 480);
    QvSurface canvas;
    QvSurface* previous = GetDrawState().surface;
    // Points the one canvas at whichever buffer is passed and blackens it first, so both ways of
    // drawing start from equal pixels.
    const auto drawInto = [&](std::vector<uint32_t>& pixels, const std::function<void()>& draw) {
        std::fill(pixels.begin(), pixels.end(), 0xFF000000u);
        canvas.Init(QvSize{640, 480}, PixelFormatXRGB8888, reinterpret_cast<uint8_t*>(pixels.data()), 0);
        SetDrawSurface(&canvas);
        draw();
        SetDrawSurface(previous);
    };
    CButton* mode = Gadget(kGraphicsOptionsWindow, 124);
    ASSERT_NE(mode, nullptr);
    mode->Enabled = 1;
    mode->Arg2 = ScreenModeToTextId(6);
    QvRect box;
    mode->GetScreenRect(box);
    for (int32_t hover : {0, 1}) {
        mode->Hover = hover;
        // The pointer is in the middle of the label's box in both rounds, so only Hover differs.
        // With Hover at 0 the label must stay unlit even though the pointer is over it.
        fe.Gui.Pointer = QvPoint{(art.Labels[graphics][6].Hit.left + art.Labels[graphics][6].Hit.right) / 2,
                                 (art.Labels[graphics][6].Hit.top + art.Labels[graphics][6].Hit.bottom) / 2};
        // The fade is state kept between draws. Without a reset before each one, the first drawing
        // would influence the second and the exact comparison would mean nothing.
        ResetLabelFade();
        drawInto(viaButton, [&] { DrawSetupButton(mode, &fe); });
        EXPECT_EQ(fe.HoverFlags[graphics][6], hover);
        ResetLabelFade();
        drawInto(viaLabel, [&] { DrawStripLabel(mode, fe, graphics, 6); });
        EXPECT_EQ(viaButton, viaLabel) << hover;
        // Two blank buffers would also be equal, so at least one pixel must differ from the black
        // fill.
        EXPECT_NE(std::count(viaButton.begin(), viaButton.end(), 0xFF000000u), 640 * 480) << hover;
        // The top left corner of the button's box is where a frame would show. Black there means
        // that only the label was drawn.
        EXPECT_EQ(viaButton[size_t(box.top) * 640 + size_t(box.left)] & 0xFFFFFF, 0u) << hover;
    }
    // A text no label was built for: the plain frame.
    mode->Hover = 0;
    // Text 1465 has a label on the sound screen only, so the lookup for this gadget finds none and
    // the corner pixel must now be lit.
    mode->Arg2 = 1465;
    drawInto(viaButton, [&] { DrawSetupButton(mode, &fe); });
    EXPECT_NE(viaButton[size_t(box.top) * 640 + size_t(box.left)] & 0xFFFFFF, 0u);
    // Leaves no running fade behind for whatever draws labels next.
    ResetLabelFade();
}
