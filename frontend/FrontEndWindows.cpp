// The front end's window table: 32 windows in their fixed order, each
// covering the 2560 x 1920 virtual space (window 47 excepted), all hidden at
// start. Extra2 selects a window's flat background: 0 none, 1 main, 2 arch,
// 3 map, 4 the pet-dungeon backdrop.
#include "frontend/CampaignMap.h"
#include "frontend/Credits.h"
#include "frontend/FrontEndNavigation.h"

#include "frontend/FrontEndScreens.h"
#include "frontend/HighScores.h"
#include "frontend/LevelResults.h"
#include "frontend/Movies.h"
#include "game/gui/GuiTableLint.h"

namespace {

constexpr int16_t kMenuButtonWidth = 1304;
constexpr int16_t kMenuButtonHeight = 172;
constexpr int16_t kCornerSize = 192;
constexpr int16_t kConfirmX = 2336, kCornerY = 1688, kCancelX = 2120;
// A press's Value2 that matches no command: the back button of window 2
// works through its gadget fields only.
constexpr int32_t kNoCommand = 262144;
// Hover index of a navigation that needs no highlighted button.
constexpr int32_t kNoHoverTest = 255;

constexpr int32_t Halves(int32_t low, int32_t high)
{
    return (low & 0xFFFF) | (high << 16);
}

GadgetDescription End()
{
    GadgetDescription record;
    record.KeyId = -1;
    return record;
}

GadgetDescription Box(int8_t type, int32_t key, int16_t x, int16_t y, uint16_t width, uint16_t height)
{
    GadgetDescription record;
    record.Type = type;
    record.KeyId = key;
    record.X = x;
    record.Y = y;
    record.Width = width;
    record.Height = height;
    record.HitWidth = width;
    record.HitHeight = height;
    return record;
}

// A text or title: a click button without a handler, drawn by its owner.
GadgetDescription Text(int32_t key, int16_t x, int16_t y, uint16_t width, uint16_t height, int32_t textId = 0)
{
    GadgetDescription record = Box(kGadgetClickButton, key, x, y, width, height);
    record.Arg2 = textId;
    record.HitWidth = 0;
    record.HitHeight = 0;
    return record;
}

// The credits' roller: 450 x 294 pixels at 640 x 480, the box whose height
// the roll starts below.
GadgetDescription CreditsRoller(int32_t key, int16_t x, int16_t y)
{
    GadgetDescription record = Text(key, x, y, 1800, 1176);
    record.OnDraw = &DrawCredits;
    return record;
}

GadgetDescription Title(int32_t key)
{
    return Text(key, 0, 40, 2560, 232);
}

GadgetDescription MenuTitle(int32_t key)
{
    return Text(key, 464, 24, 1600, 232);
}

// A menu button of window (hover slot) at (x, y), button index, label.
GadgetDescription Menu(int32_t key, int32_t window, int16_t x, int16_t y, int32_t index, int32_t label,
                       GadgetPressCallback press, int32_t value1, int32_t value2)
{
    GadgetDescription record = Box(kGadgetClickButton, key, x, y, kMenuButtonWidth, kMenuButtonHeight);
    record.OnLeftPress = press;
    record.Value1 = value1;
    record.Value2 = value2;
    record.OnDraw = DrawMenuButton;
    record.Arg2 = label;
    record.Arg3 = index;
    record.Options = Halves(0, GetWindowHoverSlot(window));
    return record;
}

GadgetDescription Nav(int32_t key, int32_t window, int16_t x, int16_t y, int32_t index, int32_t label,
                      int32_t target, int32_t showAtOnce = 0)
{
    return Menu(key, window, x, y, index, label, FrontEndNavigate, Halves(window, showAtOnce),
                Halves(target, index));
}

GadgetDescription Swap(int32_t key, int32_t window, int16_t x, int16_t y, int32_t index, int32_t label,
                       int32_t command, int32_t hide, int32_t show)
{
    return Menu(key, window, x, y, index, label, FrontEndSwapWindows, Halves(hide, show), Halves(index, command));
}

// A command button; corner: 0 the confirming corner, 1 the cancelling one,
// 2 a free place (x, y).
GadgetDescription Command(int32_t key, int32_t command, int32_t corner, int32_t show = 0, int32_t hides = 0,
                          int16_t x = 0, int16_t y = 0, int32_t label = 0)
{
    const int16_t left = corner == 0 ? kConfirmX : corner == 1 ? kCancelX : x;
    const int16_t top = corner == 2 ? y : kCornerY;
    GadgetDescription record = corner == 2 ? Box(kGadgetClickButton, key, left, top, kMenuButtonWidth, kMenuButtonHeight)
                                           : Box(kGadgetClickButton, key, left, top, kCornerSize, kCornerSize);
    record.OnLeftPress = FrontEndCommand;
    record.Value2 = command;
    record.ShowWindowId = show;
    record.HidesWindow = hides;
    record.Arg2 = label;
    return record;
}

GadgetDescription List(int32_t key, int16_t x, int16_t y, uint16_t width, uint16_t height)
{
    GadgetDescription record = Box(kGadgetListBox, key, x, y, width, height);
    record.CountCallback = FrontEndListCount;
    record.ItemTextCallback = FrontEndListItemText;
    record.OnLeftPress = FrontEndListSelect;
    return record;
}

GadgetDescription Slider(int32_t key, int16_t x, int16_t y, uint16_t width, uint16_t height)
{
    GadgetDescription record = Box(kGadgetVerticalSlider, key, x, y, width, height);
    return record;
}

WindowDescription Window(int32_t id, uint16_t background, const GadgetDescription* gadgets)
{
    WindowDescription window;
    window.Id = id;
    window.Width = 2560;
    window.Height = 1920;
    window.HitWidth = 2560;
    window.HitHeight = 1920;
    window.Gadgets = gadgets;
    window.Extra2 = background;
    return window;
}

// ---- The gadget lists -------------------------------------------------------

const GadgetDescription g_window1[] = {
    Text(590, 880, 120, 800, 400),
    Text(688, 0, 1760, 2560, 64),
    Text(689, 0, 1824, 2560, 64),
    Nav(2, 1, 628, 672, 0, 72, 2),
    Nav(3, 1, 628, 932, 1, 94, 5),
    Nav(5, 1, 628, 1192, 2, 28, 8),
    End(),
};

GadgetDescription BackOfWindow2()
{
    GadgetDescription record = Command(9, kNoCommand, 0, 1, 1);
    return record;
}

const GadgetDescription g_window2[] = {
    MenuTitle(591),
    Nav(6, 2, 616, 408, 0, 140, 1),
    Nav(567, 2, 616, 588, 1, 2059, 13),
    Nav(8, 2, 616, 852, 2, 141, 10),
    Nav(7, 2, 616, 1032, 3, 145, 7),
    BackOfWindow2(),
    End(),
};

const GadgetDescription g_window3[] = {
    Title(13),
    List(12, 400, 400, 1760, 1080),
    Command(18, 22, 1, 0, 1),
    Command(11, 13, 0),
    End(),
};

const GadgetDescription g_window4[] = {
    MenuTitle(109),
    Swap(110, 4, 608, 416, 0, 96, 29, 4, 15),
    Swap(111, 4, 608, 596, 1, 95, 26, 4, 16),
    Swap(112, 4, 608, 776, 2, 98, 58, 4, 17),
    Menu(113, 4, kConfirmX, kCornerY, 3, 0, FrontEndNavigate, Halves(4, 0), Halves(15, kNoHoverTest)),
    End(),
};

GadgetDescription MovieButton(int32_t key, int32_t index)
{
    GadgetDescription record = Box(kGadgetClickButton, key, 400, int16_t(400 + 240 * index), 1600, 200);
    record.OnLeftPress = FrontEndPlayMovieButton;
    record.Value1 = index;
    record.OnDraw = DrawMovieThumbnail;
    return record;
}

GadgetDescription MovieText(int32_t key, int16_t y)
{
    GadgetDescription record = Text(key, 700, y, 1300, 200);
    record.OnDraw = DrawMovieText;
    return record;
}

GadgetDescription MovieSlider()
{
    GadgetDescription record = Slider(kMovieSlider, 2100, 400, 64, 1200);
    record.OnFrame = OnMovieScroll;
    return record;
}

const GadgetDescription g_window5[] = {
    Title(51),
    MovieSlider(),
    MovieButton(53, 0),
    MovieButton(54, 1),
    MovieButton(55, 2),
    MovieButton(56, 3),
    MovieButton(57, 4),
    MovieText(59, 400),
    MovieText(60, 640),
    MovieText(61, 880),
    MovieText(62, 1120),
    MovieText(63, 1360),
    Command(65, 60, 0, 6, 1),
    End(),
};

const GadgetDescription g_window6[] = {
    MenuTitle(592),
    Swap(19, 6, 616, 428, 0, 2802, 61, 6, 18),
    Swap(22, 6, 616, 576, 1, 93, 59, 6, 5),
    Swap(21, 6, 616, 888, 2, 86, 62, 6, 6),
    Swap(23, 6, 616, 1040, 3, 372, 99, 6, 0),
    Menu(24, 6, kConfirmX, kCornerY, 4, 0, FrontEndNavigate, Halves(6, 0), Halves(16, kNoHoverTest)),
    End(),
};

const GadgetDescription g_window7[] = {
    Title(161),
    Text(162, 200, 400, 2160, 200),
    Text(164, 200, 640, 600, 100, 1408),
    Text(165, 200, 760, 2160, 300),
    Text(167, 200, 1100, 600, 100, 1409),
    Text(168, 200, 1220, 2160, 300),
    Command(169, 10, 1),
    Command(170, 12, 0),
    End(),
};

const GadgetDescription g_window8[] = {
    Title(68),
    Text(69, 300, 300, 900, 80, 83),
    Text(70, 1200, 300, 600, 80, 2730),
    Text(71, 1800, 300, 400, 80, 30),
    List(72, 300, 400, 1960, 1200),
    Command(74, 19, 1),
    Command(73, 7, 0),
    End(),
};

const GadgetDescription g_window9[] = {
    Title(141),
    Command(533, 90, 0),
    Command(76, 24, 1),
    Command(454, 88, 2, 34, 0, 200, 1400, 1495),
    Command(78, 87, 2, 35, 0, 200, 1600, 2803),
    End(),
};

const GadgetDescription g_window10[] = {
    Title(162),
    List(203, 300, 400, 1960, 1000),
    Command(207, 33, 2, 0, 0, 200, 1480, 159),
    Command(208, 32, 2, 0, 0, 1500, 1480, 158),
    Command(209, 23, 1, 3, 1),
    End(),
};

const GadgetDescription g_window11[] = {
    Title(168),
    List(220, 300, 400, 1960, 1000),
    Command(224, 84, 2, 0, 0, 200, 1480),
    Command(225, 83, 2, 0, 0, 1500, 1480),
    Command(213, 86, 2, 30, 1, 200, 1660, 1403),
    Command(226, 23, 1, 3, 1),
    End(),
};

const GadgetDescription g_window15[] = {
    Title(96), Command(129, 30, 0, 4, 1), Command(130, 31, 1, 4, 1), End(),
};
const GadgetDescription g_window16[] = {
    Title(95), Command(146, 27, 0, 4, 1), Command(147, 28, 1, 4, 1), End(),
};
const GadgetDescription g_window17[] = {
    Title(98), Command(159, 57, 0, 4, 1), Command(160, 56, 1, 4, 1), End(),
};
// ---- High scores and level results --------------------------------------------
// A high-score row: the whole width, 28 pixels high at 640 x 480; Arg3 the
// entry (10 the header).
GadgetDescription HighScoreRow(int32_t key, int32_t entry)
{
    GadgetDescription record = Text(key, 0, int16_t(entry == 10 ? 320 : 440 + 112 * entry), 2560, 112);
    record.OnDraw = DrawHighScoreRow;
    record.Arg3 = entry;
    return record;
}

// The name input of an entry, over the row's name column; the length limit
// -1 takes the language's default.
GadgetDescription HighScoreInput(int32_t key, int32_t entry)
{
    GadgetDescription record = Box(kGadgetTextInput, key, 1640, int16_t(440 + 112 * entry), 920, 112);
    record.Value2 = -1;
    record.Arg1 = 3;
    return record;
}

const GadgetDescription g_window18[] = {
    Title(2802),
    HighScoreRow(26, 10),
    HighScoreRow(27, 0), HighScoreRow(28, 1), HighScoreRow(29, 2), HighScoreRow(30, 3), HighScoreRow(31, 4),
    HighScoreRow(32, 5), HighScoreRow(33, 6), HighScoreRow(34, 7), HighScoreRow(35, 8), HighScoreRow(36, 9),
    HighScoreInput(37, 0), HighScoreInput(38, 1), HighScoreInput(39, 2), HighScoreInput(40, 3),
    HighScoreInput(41, 4), HighScoreInput(42, 5), HighScoreInput(43, 6), HighScoreInput(44, 7),
    HighScoreInput(45, 8), HighScoreInput(46, 9),
    Command(47, 65, 0, 0, 1),
    End(),
};

GadgetDescription ResultDraw(int32_t key, int16_t x, int16_t y, uint16_t width, uint16_t height,
                             GadgetDrawCallback draw)
{
    GadgetDescription record = Text(key, x, y, width, height);
    record.OnDraw = draw;
    return record;
}

// The level's texts shown by the briefing's drawing, in the left column.
#define RESULT_LEVEL_TEXTS Text(162, 80, 300, 640, 160), Text(165, 80, 480, 640, 200), Text(168, 80, 700, 640, 200)
// The summary draws at fixed screen places; the table is 7 rows of 25
// pixels from (40, 240), its scroll bar at its right.
#define RESULT_SUMMARY(key) ResultDraw(key, 764, 440, 1796, 480, DrawResultSummary)
#define RESULT_TABLE(key, draw) ResultDraw(key, 160, 960, 1600, 700, draw), Slider(key + 1000, 1780, 960, 64, 700)

const GadgetDescription g_window26[] = {
    Title(1478), RESULT_LEVEL_TEXTS, RESULT_SUMMARY(179), RESULT_TABLE(180, DrawResultTable),
    Command(181, 85, 0, 0, 1), End(),
};
const GadgetDescription g_window27[] = {
    Title(1478), RESULT_LEVEL_TEXTS, RESULT_SUMMARY(184), RESULT_TABLE(185, DrawPlayersResultTable),
    Command(186, 82, 0, 0, 1), End(),
};
const GadgetDescription g_window30[] = {Title(1403), Command(434, 70, 0, 11, 1), End()};
const GadgetDescription g_window32[] = {
    List(462, 300, 300, 1960, 800),
    Command(454, 77, 2, 33, 0, 200, 1300),
    Command(455, 72, 2, 35, 0, 200, 1500),
    Command(463, 82, 1),
    End(),
};
const GadgetDescription g_window33[] = {
    Title(2800), List(469, 300, 400, 1960, 1100), Command(529, 78, 0), Command(467, 79, 1), End(),
};
const GadgetDescription g_window34[] = {
    Title(2800), List(477, 300, 400, 1960, 1100), Command(529, 78, 0, 0, 1), Command(467, 79, 1, 0, 1), End(),
};
const GadgetDescription g_window35[] = {Title(2803), Command(623, 80, 0), Command(622, 81, 1), End()};
GadgetDescription FlatCampaignMap()
{
    GadgetDescription record = Text(0, 0, 0, 2560, 1920);
    record.OnDraw = DrawFlatCampaignMap;
    return record;
}
const GadgetDescription g_window37[] = {FlatCampaignMap(), Command(534, 89, 0), End()};
const GadgetDescription g_window38[] = {Title(1675), Command(538, 93, 0), End()};
const GadgetDescription g_window39[] = {
    Title(2729),
    List(580, 300, 400, 1960, 1000),
    Command(577, 97, 2, 0, 0, 200, 1480),
    Command(576, 23, 1, 3, 1),
    End(),
};
const GadgetDescription g_window40[] = {Title(372), CreditsRoller(588, 380, 300), Command(587, 98, 0), End()};
const GadgetDescription g_window42[] = {
    Title(1478), RESULT_LEVEL_TEXTS, ResultDraw(545, 160, 960, 1600, 840, DrawResultTable),
    Command(181, 101, 0, 38, 1), End(),
};

GadgetDescription MessageButton(int32_t key, int16_t x)
{
    GadgetDescription record = Box(kGadgetClickButton, key, x, 1200, 700, 172);
    record.OnLeftPress = FrontEndCommand;
    return record;
}

const GadgetDescription g_window44[] = {
    Text(684, 480, 400, 1600, 172),
    Text(686, 480, 620, 1600, 360),
    Text(666, 480, 1000, 1600, 172),
    MessageButton(667, 480),
    MessageButton(668, 1380),
    End(),
};
const GadgetDescription g_window45[] = {
    Title(1478), RESULT_LEVEL_TEXTS, RESULT_SUMMARY(194), RESULT_TABLE(195, DrawPlayersResultTable),
    Command(196, 24, 0, 0, 1), End(),
};
const GadgetDescription g_window46[] = {Command(695, 117, 0), End()};
const GadgetDescription g_window47[] = {List(1, 0, 0, 400, 680), End()};
const GadgetDescription g_window48[] = {
    Title(1675), List(696, 300, 400, 1960, 1100), Command(564, 96, 1, 38, 1), Command(565, 95, 0), End(),
};

WindowDescription LobbyFrameWindow(int32_t id, uint16_t background, const GadgetDescription* gadgets)
{
    WindowDescription window = Window(id, background, gadgets);
    window.OnCount = FrontEndLobbyFrame;
    return window;
}

WindowDescription CandidateWindow()
{
    WindowDescription window = Window(47, 0, g_window47);
    window.Y = 1000;
    window.Width = 400;
    window.Height = 680;
    window.HitWidth = 400;
    window.HitHeight = 680;
    return window;
}

WindowDescription EndWindow()
{
    WindowDescription window;
    window.Id = -1;
    return window;
}

const WindowDescription g_windows[] = {
    Window(1, 1, g_window1),
    Window(2, 1, g_window2),
    Window(3, 2, g_window3),
    Window(4, 2, g_window4),
    Window(5, 2, g_window5),
    Window(6, 2, g_window6),
    Window(7, 2, g_window7),
    Window(8, 2, g_window8),
    Window(9, 2, g_window9),
    LobbyFrameWindow(10, 2, g_window10),
    LobbyFrameWindow(11, 2, g_window11),
    Window(15, 2, g_window15),
    Window(16, 2, g_window16),
    Window(17, 2, g_window17),
    Window(18, 2, g_window18),
    Window(26, 2, g_window26),
    Window(30, 2, g_window30),
    Window(32, 2, g_window32),
    Window(34, 2, g_window34),
    Window(33, 2, g_window33),
    Window(35, 2, g_window35),
    Window(37, 3, g_window37),
    Window(38, 4, g_window38),
    LobbyFrameWindow(39, 0, g_window39),
    Window(40, 2, g_window40),
    Window(42, 2, g_window42),
    Window(27, 2, g_window27),
    Window(45, 2, g_window45),
    Window(44, 0, g_window44),
    CandidateWindow(),
    Window(46, 2, g_window46),
    Window(48, 4, g_window48),
    EndWindow(),
};

constexpr int32_t kWindowCount = int32_t(sizeof g_windows / sizeof g_windows[0]);

struct WindowPointers {
    const WindowDescription* pointers[kWindowCount];
    WindowPointers()
    {
        for (int32_t i = 0; i < kWindowCount; ++i)
            pointers[i] = &g_windows[i];
    }
};

const WindowPointers& Pointers()
{
    static const WindowPointers pointers;
    return pointers;
}

const WindowTableRegistration g_registration("front end", GetFrontEndWindowTable());

} // namespace

WindowTable GetFrontEndWindowTable()
{
    return Pointers().pointers;
}

int32_t GetWindowHoverSlot(int32_t window)
{
    switch (window) {
    case 1: return 4;
    case 2: return 5;
    case 4: return 6;
    case 6: return 7;
    case 9: return 9;
    case 10: return 11;
    case 11: return 10;
    case 16: return 1;
    case 17: return 2;
    case 32: return 3;
    case 38: return 13;
    case 39: return 12;
    default: return 0;
    }
}
