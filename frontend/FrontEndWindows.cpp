// The front end's window table: 32 windows in their fixed order, each
// covering the 2560 x 1920 virtual space (window 47 excepted), all hidden at
// start. Extra2 selects a window's flat background: 0 none, 1 main, 2 arch,
// 3 map, 4 the pet-dungeon backdrop.
#include "frontend/CampaignMap.h"
#include "frontend/Credits.h"
#include "frontend/FrontEndNavigation.h"

#include "frontend/FrontEndInput.h"
#include "frontend/FrontEndLabels.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/MenuRenderers.h"
#include "frontend/Availability.h"
#include "frontend/ConnectionScreens.h"
#include "frontend/OptionScreens.h"
#include "frontend/SetupGadgets.h"
#include "frontend/LevelBriefing.h"
#include "frontend/LevelSelection.h"
#include "frontend/LobbyPlayerList.h"
#include "frontend/HighScores.h"
#include "frontend/LevelResults.h"
#include "frontend/Movies.h"
#include "game/gui/GuiTableLint.h"

namespace {

// Sizes and places are in virtual units, four to a pixel at 640 x 480: a menu button is 1304 / 4 =
// 326 by 172 / 4 = 43 pixels.
constexpr int16_t kMenuButtonWidth = 1304;
constexpr int16_t kMenuButtonHeight = 172;
constexpr int16_t kCornerSize = 192;
// The confirming corner ends at 2336 + 192 = 2528, 32 units before the right edge; the cancelling
// one ends at 2312, 24 units to its left. Both end at y 1880 of 1920.
constexpr int16_t kConfirmX = 2336, kCornerY = 1688, kCancelX = 2120;
// A press's Value2 that matches no command: the back button of window 2
// works through its gadget fields only.
constexpr int32_t kNoCommand = 262144;
// Hover index of a navigation that needs no highlighted button.
constexpr int32_t kNoHoverTest = 255;

// Packs two numbers into one callback value. The mask keeps a negative low half from spilling into
// the high one. Halves(5, 1) is 65536 + 5 = 65541.
constexpr int32_t Halves(int32_t low, int32_t high)
{
    return (low & 0xFFFF) | (high << 16);
}

// Each gadget list has to finish with this record: Window stores a bare pointer to the list
// without a length, so the id -1 is the one mark of its end.
GadgetDescription End()
{
    GadgetDescription record;
    record.KeyId = -1;
    return record;
}

// The base of the gadget builders here. The hit area starts equal to the drawn area, and fields
// not set keep the defaults of GadgetDescription. A builder that changes the size later must
// change the hit size as well.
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

// A text: a click button without a handler that draws text Arg2 (none
// while it is 0) in font 3, centred; a screen may give it a drawer of its
// own.
GadgetDescription Text(int32_t key, int16_t x, int16_t y, uint16_t width, uint16_t height, int32_t textId = 0)
{
    GadgetDescription record = Box(kGadgetClickButton, key, x, y, width, height);
    record.Arg2 = textId;
    // Clears the hit size that Box copied from the drawn size. The builders that start from Text
    // and only swap the drawer inherit this.
    record.HitWidth = 0;
    record.HitHeight = 0;
    record.OnDraw = DrawTextLabel<3>;
    return record;
}

// The main menu's logo, its start-up status line and its footer line.
GadgetDescription Logo(int32_t key, int16_t x, int16_t y, uint16_t width, uint16_t height)
{
    // Takes place, size and zero hit area from Text, then replaces the drawer; the status and
    // footer lines work the same way.
    GadgetDescription record = Text(key, x, y, width, height);
    record.OnDraw = DrawLogo;
    return record;
}

GadgetDescription StatusLine(int32_t key, int16_t x, int16_t y, uint16_t width, uint16_t height)
{
    GadgetDescription record = Text(key, x, y, width, height);
    record.OnDraw = DrawStatusLine;
    return record;
}

GadgetDescription FooterLine(int32_t key, int16_t x, int16_t y, uint16_t width, uint16_t height)
{
    GadgetDescription record = Text(key, x, y, width, height);
    record.OnDraw = DrawFooterLine;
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

// A window title: the pre-rendered title label of the gadget's window.
GadgetDescription Title(int32_t key)
{
    GadgetDescription record = Text(key, 0, 40, 2560, 232);
    record.OnDraw = DrawTitleLabel;
    // Replaces the 0 that Text left here: for DrawTitleLabel this field selects a label and is not
    // a text id as in Text.
    record.Arg2 = kWindowTitleLabel;
    return record;
}

// The narrower title of the button menus in windows 2, 4 and 6, 1600 units wide where Title spans
// the whole 2560.
GadgetDescription MenuTitle(int32_t key)
{
    GadgetDescription record = Text(key, 464, 24, 1600, 232);
    record.OnDraw = DrawTitleLabel;
    record.Arg2 = kWindowTitleLabel;
    return record;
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
    // The index has to equal the one packed into Value2 for the hover test. Nav and Swap pass the
    // same number to both places; a direct call of Menu must see to it itself.
    record.Arg3 = index;
    // The hover slot goes into the high half and the low half stays 0. For window 2, slot 5 gives
    // 5 * 65536 = 327680.
    record.Options = Halves(0, GetWindowHoverSlot(window));
    return record;
}

// Packs a menu button for FrontEndNavigate. Nav(5, 1, ..., 2, 28, 8) gives Value1 = 1 (window 1,
// nothing shown at once) and Value2 = Halves(8, 2) = 131080. The target is no window id: window 2
// uses target 13, and the table has no window 13.
GadgetDescription Nav(int32_t key, int32_t window, int16_t x, int16_t y, int32_t index, int32_t label,
                      int32_t target, int32_t showAtOnce = 0)
{
    return Menu(key, window, x, y, index, label, FrontEndNavigate, Halves(window, showAtOnce),
                Halves(target, index));
}

// Packs a menu button for FrontEndSwapWindows. The button index sits in the low half of Value2
// here, but in the high half for Nav, so the two packings can't be exchanged. Swap(110, 4, ..., 0,
// 96, 29, 4, 15) gives Value1 = Halves(4, 15) = 983044 and Value2 = Halves(0, 29) = 1900544.
GadgetDescription Swap(int32_t key, int32_t window, int16_t x, int16_t y, int32_t index, int32_t label,
                       int32_t command, int32_t hide, int32_t show)
{
    return Menu(key, window, x, y, index, label, FrontEndSwapWindows, Halves(hide, show), Halves(index, command));
}

// A command button; corner: 0 the confirming corner, 1 the cancelling one
// (drawn with the confirm and cancel art), 2 a free place (x, y) with its
// label in font 6.
GadgetDescription Command(int32_t key, int32_t command, int32_t corner, int32_t show = 0, int32_t hides = 0,
                          int16_t x = 0, int16_t y = 0, int32_t label = 0)
{
    // x and y count only for corner 2; for the other two they are ignored. Command(533, 90, 0)
    // thus lands at (2336, 1688).
    const int16_t left = corner == 0 ? kConfirmX : corner == 1 ? kCancelX : x;
    const int16_t top = corner == 2 ? y : kCornerY;
    // A free place gets the size of a menu button, a corner the 192-unit square.
    GadgetDescription record = corner == 2 ? Box(kGadgetClickButton, key, left, top, kMenuButtonWidth, kMenuButtonHeight)
                                           : Box(kGadgetClickButton, key, left, top, kCornerSize, kCornerSize);
    record.OnLeftPress = FrontEndCommand;
    record.Value2 = command;
    // These two fields change windows apart from the handler. show is a window id, hides is a flag
    // for the button's own window: in window 5, Command(65, 60, 0, 6, 1) shows window 6 and hides
    // window 5.
    record.ShowWindowId = show;
    record.HidesWindow = hides;
    record.Arg2 = label;
    record.OnDraw = corner == 0 ? DrawConfirmButton : corner == 1 ? DrawCancelButton : DrawTextLabel<6>;
    return record;
}

// Gives a list the shared callbacks. FrontEndListCount answers 0 rows except for list 72 and the
// list of window 47, so a new list stays empty until its builder replaces both the count and the
// text callback.
GadgetDescription List(int32_t key, int16_t x, int16_t y, uint16_t width, uint16_t height)
{
    GadgetDescription record = Box(kGadgetListBox, key, x, y, width, height);
    record.CountCallback = FrontEndListCount;
    record.ItemTextCallback = FrontEndListItemText;
    record.OnLeftPress = FrontEndListSelect;
    record.OnFrame = TrackListHover;
    record.ScrollBarOnDraw = SliderRendererFor(key);
    if (key == 72)
        record.OnDraw = DrawLoadScreenSavedGames;
    return record;
}

// The default frame callback plays the slider's sound. A builder that sets its own OnFrame, such
// as MovieSlider or AvailabilityScroll, replaces it, since the field holds one callback.
GadgetDescription Slider(int32_t key, int16_t x, int16_t y, uint16_t width, uint16_t height)
{
    GadgetDescription record = Box(kGadgetVerticalSlider, key, x, y, width, height);
    record.OnDraw = SliderRendererFor(key);
    record.OnFrame = PlayVerticalSliderSound;
    return record;
}

// Builds a window over the whole virtual space. Position and visibility keep the defaults of
// WindowDescription; CandidateWindow changes the geometry afterwards.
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
    Logo(590, 880, 120, 800, 400),
    StatusLine(688, 0, 1760, 2560, 64),
    FooterLine(689, 0, 1824, 2560, 64),
    Nav(2, 1, 628, 672, 0, 72, 2),
    Nav(3, 1, 628, 932, 1, 94, 5),
    Nav(5, 1, 628, 1192, 2, 28, 8),
    End(),
};

// The arguments after the corner do the work: window 1 is shown and the button's own window is
// hidden, while the command id matches nothing.
GadgetDescription BackOfWindow2()
{
    GadgetDescription record = Command(9, kNoCommand, 0, 1, 1);
    return record;
}

// The hover indexes 0 to 3 follow the buttons from top to bottom, not their keys, which run 6,
// 567, 8, 7. A button inserted between them needs the later ones renumbered.
const GadgetDescription g_window2[] = {
    MenuTitle(591),
    Nav(6, 2, 616, 408, 0, 140, 1),
    Nav(567, 2, 616, 588, 1, 2059, 13),
    Nav(8, 2, 616, 852, 2, 141, 10),
    Nav(7, 2, 616, 1032, 3, 145, 7),
    BackOfWindow2(),
    End(),
};

// Keeps FrontEndListSelect as its press callback, so a click puts the service's row into the front
// end's SelectedRow.
GadgetDescription ServiceList()
{
    GadgetDescription record = List(12, 400, 400, 1760, 1080);
    record.CountCallback = ServiceListCount;
    record.ItemTextCallback = ServiceListRow;
    return record;
}
// A session list of the connection screens, drawn by its own renderer.
GadgetDescription SessionList(int32_t key, int16_t height)
{
    // The press callback is replaced as well, so unlike the service list a click here does not
    // pass through FrontEndListSelect. The heights leave 20 units above the name fields: 400 + 880
    // = 1280 with the field at 1300, and 400 + 760 = 1160 with it at 1180.
    GadgetDescription record = List(key, 300, 400, 1960, uint16_t(height));
    record.CountCallback = SessionListCount;
    record.ItemTextCallback = SessionListRow;
    record.OnLeftPress = SessionListPress;
    record.OnDraw = DrawSessionList;
    return record;
}
// The argument count tells this overload from the main menu's StatusLine. It starts from a set-up
// caption and has another drawer, so the two are not interchangeable.
GadgetDescription StatusLine(int32_t key, int16_t y)
{
    GadgetDescription record = setup_gadgets::Caption(key, 300, y, 1960, 80);
    record.OnDraw = DrawConnectionStatus;
    record.Arg3 = 2;
    return record;
}
// The search buttons open as the front end's entry leaves them: state 1,
// the search stopped, label 2.
GadgetDescription SearchButton(int32_t key)
{
    GadgetDescription record = Box(kGadgetClickButton, key, 1500, 1660, 700, 120);
    record.OnLeftPress = ConnectionSearchButton;
    record.Value1 = 1;
    record.Arg3 = 2;
    return record;
}
// The flag picks only the callback that receives the entered text; size and length limit are the
// same for player and game names. Fields 700 wide at x 300 and 1020 stand 20 units apart.
GadgetDescription NameField(int32_t key, int16_t x, int16_t y, bool game)
{
    return setup_gadgets::Input(key, x, y, 700, kNameFieldLimit,
                                game ? ConnectionGameNameEntered : ConnectionPlayerNameEntered);
}

// The cancel button hides the window through its field, while the confirm button sets neither
// window field and leaves any change of window to command 13.
const GadgetDescription g_window3[] = {
    Title(13),
    ServiceList(),
    Command(18, 22, 1, 0, 1),
    Command(11, 13, 0),
    End(),
};

// The first three buttons swap window 4 for 15, 16 or 17, whose confirm and cancel buttons both
// show window 4 again. The last entry calls Menu directly because Nav would pack its own index 3
// for the hover test; Halves(15, 255) = 16711695 switches the test off.
const GadgetDescription g_window4[] = {
    MenuTitle(109),
    Swap(110, 4, 608, 416, 0, 96, 29, 4, 15),
    Swap(111, 4, 608, 596, 1, 95, 26, 4, 16),
    Swap(112, 4, 608, 776, 2, 98, 58, 4, 17),
    Menu(113, 4, kConfirmX, kCornerY, 3, 0, FrontEndNavigate, Halves(4, 0), Halves(15, kNoHoverTest)),
    End(),
};

// Row index starts at 400 + 240 * index, so index 4 is at 1360. The tops given to MovieText in
// window 5 repeat these numbers and have to move with them.
GadgetDescription MovieButton(int32_t key, int32_t index)
{
    GadgetDescription record = Box(kGadgetClickButton, key, 400, int16_t(400 + 240 * index), 1600, 200);
    record.OnLeftPress = FrontEndPlayMovieButton;
    record.Value1 = index;
    record.OnDraw = DrawMovieThumbnail;
    return record;
}

// Lies over the right part of its movie button: both end at x 2000 (700 + 1300 and 400 + 1600) and
// are 200 high.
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

// Button 23 names 0 as the window to show. The table has no window 0, so after window 6 is hidden
// the next view is up to command 99. The last entry switches off the hover test as in window 4.
const GadgetDescription g_window6[] = {
    MenuTitle(592),
    Swap(19, 6, 616, 428, 0, 2802, 61, 6, 18),
    Swap(22, 6, 616, 576, 1, 93, 59, 6, 5),
    Swap(21, 6, 616, 888, 2, 86, 62, 6, 6),
    Swap(23, 6, 616, 1040, 3, 372, 99, 6, 0),
    Menu(24, 6, kConfirmX, kCornerY, 4, 0, FrontEndNavigate, Halves(6, 0), Halves(16, kNoHoverTest)),
    End(),
};

// The briefing's level texts: option 1 title, 2 description, 3
// objectives; layout 0 draws the texts over the pictures.
GadgetDescription BriefingText(int32_t key, int16_t y, uint16_t height, int32_t option)
{
    GadgetDescription record = Text(key, 200, y, 2160, height);
    record.OnDraw = DrawBriefingText;
    record.Options = option;
    return record;
}

GadgetDescription BriefingCaption(int32_t key, int16_t y, int32_t textId)
{
    GadgetDescription record = Text(key, 200, y, 600, 100, textId);
    record.OnDraw = DrawBriefingCaption;
    return record;
}

// Each caption stands 120 units above its text: 640 over 760, and 1100 over 1220. The text keys
// 162, 165 and 168 appear again in the result windows, so a key identifies a gadget only together
// with its window.
const GadgetDescription g_window7[] = {
    Title(161),
    BriefingText(162, 400, 200, 1),
    BriefingCaption(164, 640, 1408),
    BriefingText(165, 760, 300, 2),
    BriefingCaption(167, 1100, 1409),
    BriefingText(168, 1220, 300, 3),
    Command(169, 10, 1),
    Command(170, 12, 0),
    End(),
};

// The list has to keep key 72 and stay in window 8. IsSavedGameList recognises it by that key,
// List picks its drawer by it, and RefreshSavedGameList searches window 8 for it to reset the
// scroll bar. The three headings start at x 300, 1200 and 1800 above the list.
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

// The lobby's and the skirmish set-up's own gadgets: the player list, its
// lines and the small buttons under it (600 x 120).
GadgetDescription PlayerList(int32_t key, int16_t y)
{
    // LobbyListFrame takes the place of the hover tracking set by List. The press callback stays
    // FrontEndListSelect, so the clicked player's row becomes SelectedRow.
    GadgetDescription record = List(key, 300, y, 1960, 800);
    record.CountCallback = CountPlayerListRows;
    record.ItemTextCallback = GetPlayerListRow;
    record.OnDraw = DrawPlayerList;
    record.OnFrame = LobbyListFrame;
    return record;
}

// A line of fixed height 60 with a drawer of the caller's choice; textId still reaches that drawer
// through Arg2.
GadgetDescription DrawnLine(int32_t key, int16_t x, int16_t y, uint16_t width, GadgetDrawCallback draw,
                            int32_t textId = 0)
{
    GadgetDescription record = Text(key, x, y, width, 60, textId);
    record.OnDraw = draw;
    return record;
}

// Sets the window to show but not HidesWindow. Button 455 therefore opens window 35 without hiding
// the lobby through its fields; LobbyLevelButton adds the flag itself.
GadgetDescription LobbyButton(int32_t key, int16_t x, int16_t y, GadgetPressCallback press, int32_t value1 = 0,
                              int32_t value2 = 0, int32_t label = 0, int32_t show = 0)
{
    GadgetDescription record = Box(kGadgetClickButton, key, x, y, 600, 120);
    record.OnLeftPress = press;
    record.ShowWindowId = show;
    record.Value1 = value1;
    record.Value2 = value2;
    record.Arg2 = label;
    return record;
}

// The level button of the lobby: the level list's window takes the place
// of the lobby's (which, earlier in the window order, would otherwise take
// the list's clicks).
GadgetDescription LobbyLevelButton(int16_t x, int16_t y)
{
    GadgetDescription record = LobbyButton(454, x, y, FrontEndCommand, 0, 77, 1495, 33);
    record.HidesWindow = 1;
    return record;
}

// One button with two directions: the left press and the right press have separate handlers.
GadgetDescription ComputerTypeButton(int16_t x, int16_t y)
{
    GadgetDescription record = LobbyButton(681, x, y, LobbyNextTypePress);
    record.OnRightPress = LobbyPreviousTypePress;
    return record;
}

// The level button hides this window while it shows 34; the settings button shows 35 and leaves
// window 9 visible. Several keys are shared with the lobby, window 32, but the values differ: 454
// sends command 88 here and 77 there, and 464 passes -1 here and 0 there.
const GadgetDescription g_window9[] = {
    Title(141),
    PlayerList(86, 300),
    DrawnLine(459, 300, 1120, 1000, DrawSlotCountLine, 1492),
    DrawnLine(104, 1400, 1120, 860, DrawAddressLine),
    Command(533, 90, 0),
    Command(76, 24, 1),
    Command(454, 88, 2, 34, 1, 200, 1400, 1495),
    Command(78, 87, 2, 35, 0, 200, 1600, 2803),
    DrawnLine(456, 300, 1240, 1000, DrawSelectedLevelBox),
    LobbyButton(453, 1500, 1240, OnRandomLevelButton, 0, 0, 1496),
    LobbyButton(464, 1500, 1400, LobbyRemovePress, -1, 0, 270),
    ComputerTypeButton(1500, 1560),
    LobbyButton(528, 2200, 1240, nullptr),
    End(),
};

const GadgetDescription g_window10[] = {
    Title(162),
    SessionList(203, 880),
    NameField(204, 300, 1300, false),
    NameField(230, 1300, 1300, true),
    StatusLine(210, 1400),
    Command(207, 33, 2, 0, 0, 200, 1480, 159),
    Command(208, 32, 2, 0, 0, 1500, 1480, 158),
    Command(209, 23, 1, 3, 1),
    End(),
};

// Button 213 swaps this window for the address book, whose confirm button shows window 11 again.
// Caption 670 has exactly the rectangle of the search button (1500, 1660, 700 x 120), so the two
// must be moved together; window 39 repeats the pair.
const GadgetDescription g_window11[] = {
    Title(168),
    SessionList(220, 760),
    NameField(221, 300, 1180, false),
    NameField(227, 1020, 1180, true),
    setup_gadgets::Input(530, 1740, 1180, 400, kPortFieldLimit),
    StatusLine(532, 1300),
    SearchButton(223),
    setup_gadgets::Caption(670, 1500, 1660, 700, 120, 2056),
    Command(224, 84, 2, 0, 0, 200, 1480),
    Command(225, 83, 2, 0, 0, 1500, 1480),
    Command(213, 86, 2, 30, 1, 200, 1660, 1403),
    Command(226, 23, 1, 3, 1),
    End(),
};

// The option screens: graphics, sound, controls.
const GadgetDescription g_window15[] = {
    Title(96),
    setup_gadgets::CheckBox(116, 300, 400),
    setup_gadgets::CheckBox(118, 300, 540),
    setup_gadgets::Caption(119, 420, 680, 600, 96),
    setup_gadgets::CheckBox(120, 300, 680),
    setup_gadgets::Caption(121, 420, 680, 600, 96),
    setup_gadgets::TwoWay(122, 1400, 400, OptionsDeviceButton, OptionsDeviceButtonDown),
    setup_gadgets::TwoWay(124, 1400, 560, OptionsModeButton, OptionsModeButtonDown),
    setup_gadgets::Caption(125, 300, 860, 600, 96),
    setup_gadgets::RangeSlider(126, 1000, 860, kGammaSliderMin, kGammaSliderMax, OptionsGammaFrame),
    setup_gadgets::RangeSlider(128, 1000, 1020, 0, 3),
    setup_gadgets::TwoWay(680, 1400, 1180, OptionsTextureButton, OptionsTextureButtonDown),
    Command(129, 30, 0, 4, 1),
    Command(130, 31, 1, 4, 1),
    End(),
};
// The four sliders share one range and one frame callback. Buttons 676 to 678 pass the same
// handler for the left and the right press, so both do the same. They are 600 wide at x 300, 980
// and 1660, which leaves gaps of 80.
const GadgetDescription g_window16[] = {
    Title(95),
    setup_gadgets::RangeSlider(139, 1000, 400, 0, 100, OptionsSoundSliderFrame),
    setup_gadgets::RangeSlider(141, 1000, 540, 0, 100, OptionsSoundSliderFrame),
    setup_gadgets::RangeSlider(143, 1000, 680, 0, 100, OptionsSoundSliderFrame),
    setup_gadgets::RangeSlider(144, 1000, 820, 0, 100, OptionsSoundSliderFrame),
    setup_gadgets::CheckBox(137, 300, 980, OptionsSoundCheckBox),
    setup_gadgets::Caption(675, 420, 1120, 600, 96),
    setup_gadgets::CheckBox(674, 300, 1120, OptionsSoundCheckBox),
    setup_gadgets::TwoWay(133, 1400, 980, OptionsSoundButton, OptionsSoundButtonDown),
    setup_gadgets::TwoWay(135, 1400, 1120, OptionsSoundButton, OptionsSoundButtonDown),
    setup_gadgets::TwoWay(676, 300, 1300, OptionsSoundButton, OptionsSoundButton, 0, 600),
    setup_gadgets::TwoWay(677, 980, 1300, OptionsSoundButton, OptionsSoundButton, 0, 600),
    setup_gadgets::TwoWay(678, 1660, 1300, OptionsSoundButton, OptionsSoundButton, 0, 600),
    Command(146, 27, 0, 4, 1),
    Command(147, 28, 1, 4, 1),
    End(),
};
// Left and right presses on a row go to the same handler, which replaces the row selection of
// FrontEndListSelect.
GadgetDescription KeyList()
{
    GadgetDescription record = List(150, 300, 360, 1960, 480);
    record.CountCallback = OptionsKeyListCount;
    record.ItemTextCallback = OptionsKeyListText;
    record.OnLeftPress = OptionsKeyRowPress;
    record.OnRightPress = OptionsKeyRowPress;
    record.OnDraw = DrawKeyList;
    return record;
}
// Confirm is command 57 and cancel 56 here, the higher number first, while windows 15 and 16 use
// 30 and 31, 27 and 28. Each value box shares its y with the slider beside it.
const GadgetDescription g_window17[] = {
    Title(98),
    KeyList(),
    setup_gadgets::CheckBox(152, 300, 900),
    setup_gadgets::ValueBox(153, 2000, 1040, 300, 80),
    setup_gadgets::RangeSlider(154, 1000, 1040, 1, 16, OptionsPercentFrame),
    setup_gadgets::ValueBox(155, 2000, 1180, 300, 80),
    setup_gadgets::RangeSlider(156, 1000, 1180, 5, 20, OptionsMouseSensitivityFrame),
    setup_gadgets::ValueBox(157, 2000, 1320, 300, 80),
    setup_gadgets::RangeSlider(158, 1000, 1320, 5, 20, OptionsPercentFrame),
    Command(159, 57, 0, 4, 1),
    Command(160, 56, 1, 4, 1),
    End(),
};
// ---- High scores and level results --------------------------------------------
// A high-score row: the whole width, 28 pixels high at 640 x 480; Arg3 the
// entry (10 the header).
GadgetDescription HighScoreRow(int32_t key, int32_t entry)
{
    // Entry 10 needs its own case because the header stands above the rows at 320; the formula
    // would put it below them at 440 + 1120 = 1560. Entry 9 is at 1448.
    GadgetDescription record = Text(key, 0, int16_t(entry == 10 ? 320 : 440 + 112 * entry), 2560, 112);
    record.OnDraw = DrawHighScoreRow;
    record.Arg3 = entry;
    return record;
}

// The name input of an entry, over the row's name column; the length limit
// -1 takes the language's default.
GadgetDescription HighScoreInput(int32_t key, int32_t entry)
{
    // Uses the row formula of HighScoreRow, so that the input covers its row. It reaches the right
    // edge: 1640 + 920 = 2560.
    GadgetDescription record = Box(kGadgetTextInput, key, 1640, int16_t(440 + 112 * entry), 920, 112);
    record.Value2 = -1;
    record.Arg1 = 3;
    return record;
}

// Keys run in step with the entries: rows are 27 + entry and inputs 37 + entry, so entry 3 has row
// 30 and input 40.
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

// The general form of a text with its own drawer, for the blocks that differ only in place, size
// and drawer.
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
// A macro because one use has to add two records to the list, which a function returning one
// record can't do. The scroll bar's key is the table's plus 1000, so table 180 has bar 1180. The
// bar starts 20 units right of the table, at 160 + 1600 + 20 = 1780.
#define RESULT_TABLE(key, draw) ResultDraw(key, 160, 960, 1600, 700, draw), Slider(key + 1000, 1780, 960, 64, 700)

// Differs from windows 27 and 45 in the table's drawer, the keys and the command. The confirm
// button hides the window but names none to show, so the next view rests with command 85.
const GadgetDescription g_window26[] = {
    Title(1478), RESULT_LEVEL_TEXTS, RESULT_SUMMARY(179), RESULT_TABLE(180, DrawResultTable),
    Command(181, 85, 0, 0, 1), End(),
};
const GadgetDescription g_window27[] = {
    Title(1478), RESULT_LEVEL_TEXTS, RESULT_SUMMARY(184), RESULT_TABLE(185, DrawPlayersResultTable),
    Command(186, 82, 0, 0, 1), End(),
};
// The address book: captions, then name, address and port of each of the
// eight records in list order (the third record's name and address take at
// most 19 characters).
GadgetDescription BookInput(int32_t index)
{
    // Index 7 is record 7 / 3 = 2, field 7 % 3 = 1: the address of the third record, key 1007, at
    // (1040, 760) with limit 20. The last index, 23, is the port of record 7 at (1980, 1510) with
    // limit 10.
    const int32_t record = index / 3, field = index % 3;
    const int16_t x = field == 0 ? 200 : field == 1 ? 1040 : 1980;
    const uint16_t width = field == 2 ? 380 : 800;
    const int32_t limit = field == 2 ? 10 : record == 2 ? 20 : 35;
    return setup_gadgets::Input(1000 + index, x, int16_t(460 + 150 * record), width, limit);
}
// The captions stand at the x positions of BookInput's columns: 200, 1040 and 1980. The inputs
// have to run from 0 to 23 without a gap, three for each record.
const GadgetDescription g_window30[] = {
    Title(1403),
    setup_gadgets::Caption(429, 200, 340, 800, 100, 83),
    setup_gadgets::Caption(430, 1040, 340, 800, 100, 1559),
    setup_gadgets::Caption(431, 1980, 340, 380, 100, 236),
    BookInput(0), BookInput(1), BookInput(2), BookInput(3), BookInput(4), BookInput(5),
    BookInput(6), BookInput(7), BookInput(8), BookInput(9), BookInput(10), BookInput(11),
    BookInput(12), BookInput(13), BookInput(14), BookInput(15), BookInput(16), BookInput(17),
    BookInput(18), BookInput(19), BookInput(20), BookInput(21), BookInput(22), BookInput(23),
    Command(434, 70, 0, 11, 1),
    End(),
};
GadgetDescription ChatBox()
{
    GadgetDescription record = Text(461, 300, 1120, 1960, 240);
    record.OnDraw = DrawChat;
    return record;
}

GadgetDescription ChatInput()
{
    // Stands 20 units below the chat box, which ends at 1120 + 240 = 1360. Value2 is the length
    // limit, as in HighScoreInput, here 64 in place of the default.
    GadgetDescription record = Box(kGadgetTextInput, 460, 300, 1380, 1960, 72);
    record.Value2 = 64;
    record.OnLeftPress = LobbyChatPress;
    return record;
}

// The lobby's title: the game's name across the top of the window.
GadgetDescription LobbyTitle()
{
    GadgetDescription record = Text(443, 0, 40, 2560, 232);
    record.OnDraw = DrawLobbyTitle;
    return record;
}

// The level button replaces the lobby with window 33, while button 455 opens window 35 beside it.
// The cancelling corner names no window, so leaving the lobby is entirely the work of command 82.
const GadgetDescription g_window32[] = {
    LobbyTitle(),
    PlayerList(462, 240),
    DrawnLine(459, 300, 1060, 1000, DrawSlotCountLine, 1492),
    DrawnLine(466, 1400, 1060, 860, DrawAddressLine),
    ChatBox(),
    ChatInput(),
    LobbyLevelButton(300, 1480),
    LobbyButton(453, 940, 1480, OnRandomLevelButton, 0, 0, 1496),
    LobbyButton(455, 1580, 1480, FrontEndCommand, 0, 72, 2803, 35),
    LobbyButton(464, 300, 1640, LobbyRemovePress, 0, 0, 270),
    ComputerTypeButton(940, 1640),
    LobbyButton(465, 1580, 1640, LobbyReadyPress),
    LobbyButton(528, 2220, 1480, nullptr),
    DrawnLine(456, 300, 1800, 1560, DrawSelectedLevelBox),
    Command(463, 82, 1),
    End(),
};
// The level lists' rows come from the catalogue's packed lists.
GadgetDescription LevelListBox(int32_t key, int16_t x, int16_t y, uint16_t width, uint16_t height)
{
    // Serves lists 469, 477 and 696. The press callback is replaced too, so a click reaches
    // OnLevelListPress and not FrontEndListSelect.
    GadgetDescription record = List(key, x, y, width, height);
    record.CountCallback = LevelListCount;
    record.ItemTextCallback = LevelListItemText;
    record.OnLeftPress = OnLevelListPress;
    record.OnDraw = DrawLevelList;
    return record;
}

// The thumbnail of the pressed level (144 x 108 pixels) at (x, y).
GadgetDescription LevelThumbnail(int16_t x, int16_t y)
{
    // The key is always 231, in each of the windows that show a thumbnail. At y 476 it ends at
    // 908, above the level list at 960.
    GadgetDescription record = Text(231, x, y, 576, 432);
    record.OnDraw = DrawLevelThumbnail;
    return record;
}

GadgetDescription LevelDetails(int32_t key)
{
    GadgetDescription record = Text(key, 1480, 400, 960, 1100);
    record.OnDraw = DrawLevelDetails;
    return record;
}

// Opened from the lobby. Both buttons leave the window fields at 0, so closing this window and
// bringing back the lobby, which button 454 hid, is left to commands 78 and 79.
const GadgetDescription g_window33[] = {
    Title(2800),
    LevelThumbnail(64, 476),
    LevelListBox(469, 64, 960, 1300, 720),
    LevelDetails(468),
    Command(529, 78, 0),
    Command(467, 79, 1),
    End(),
};
// The counterpart of window 33 for the skirmish set-up, with the same two commands. Here the
// buttons hide the window themselves, but they still name none to show.
const GadgetDescription g_window34[] = {
    Title(2800),
    LevelThumbnail(64, 476),
    LevelListBox(477, 64, 960, 1300, 720),
    LevelDetails(468),
    Command(529, 78, 0, 0, 1),
    Command(467, 79, 1, 0, 1),
    End(),
};
// The game-settings screen: the availability tabs and eight rows, then
// the game options.
GadgetDescription AvailabilityTab(int32_t key, int32_t list, int16_t x)
{
    // Value1 carries the list number, which does not follow the order on screen: from left to
    // right the tabs open lists 0, 2, 3, 1 and 4. The tabs are 400 wide in steps of 420.
    GadgetDescription record = setup_gadgets::TwoWay(key, x, 300, AvailabilityTabPress, nullptr, 0, 400);
    record.Value1 = list;
    return record;
}
GadgetDescription AvailabilityName(int32_t row)
{
    // Row 7 is at 560 + 770 = 1330. The row number also goes into Arg2, so the drawer can tell
    // which row it draws.
    GadgetDescription record = setup_gadgets::Caption(628 + row, 200, int16_t(560 + 110 * row), 700, 100);
    record.Arg2 = row;
    record.OnDraw = DrawAvailabilityName;
    return record;
}
GadgetDescription AvailabilitySlider(int32_t row)
{
    // Keys 638 to 645 belong to the eight rows. A ninth row would take 646, which is already the
    // first value text of window 35.
    return setup_gadgets::RangeSlider(638 + row, 920, int16_t(570 + 110 * row), 0, 32, AvailabilitySliderFrame);
}
GadgetDescription OptionText(int32_t key, int16_t x, int16_t y, int32_t font)
{
    GadgetDescription record = setup_gadgets::Caption(key, x, y, 200, 100);
    record.OnDraw = DrawGameOptionText;
    record.Arg3 = font;
    return record;
}
GadgetDescription AvailabilityState(int32_t row)
{
    // Stands at the slider's x in the same row, so the two gadgets overlap. Keys 654 to 661 leave
    // no room for a ninth row either, as 662 is the scroll bar.
    GadgetDescription record = setup_gadgets::TwoWay(654 + row, 920, int16_t(560 + 110 * row), AvailabilityRowLeft,
                                                     AvailabilityRowRight, 22, 500);
    record.Value1 = row;
    return record;
}
GadgetDescription AvailabilityScroll()
{
    // Its height matches the visible rows: 8 * 110 = 880.
    GadgetDescription record = Slider(662, 1460, 560, 64, 880);
    record.OnFrame = AvailabilityScrollFrame;
    return record;
}
GadgetDescription OptionSlider(int32_t key, int16_t y, int32_t minimum, int32_t maximum)
{
    return setup_gadgets::RangeSlider(key, 1640, y, minimum, maximum, GameOptionSliderFrame);
}
// The value texts 646 to 653 repeat the row positions by hand, from 560 to 1330, and must follow a
// change of the row formula. Windows 9 and 32 both open this window, and its own buttons name no
// window to return to; commands 80 and 81 decide what follows.
const GadgetDescription g_window35[] = {
    Title(2803),
    AvailabilityTab(593, 0, 200),
    AvailabilityTab(594, 2, 620),
    AvailabilityTab(595, 3, 1040),
    AvailabilityTab(596, 1, 1460),
    AvailabilityTab(597, 4, 1880),
    setup_gadgets::Caption(599, 920, 440, 500, 100),
    OptionText(600, 1200, 440, 2),
    setup_gadgets::Caption(601, 920, 440, 500, 100),
    AvailabilityName(0), AvailabilityName(1), AvailabilityName(2), AvailabilityName(3),
    AvailabilityName(4), AvailabilityName(5), AvailabilityName(6), AvailabilityName(7),
    AvailabilitySlider(0), AvailabilitySlider(1), AvailabilitySlider(2), AvailabilitySlider(3),
    AvailabilitySlider(4), AvailabilitySlider(5), AvailabilitySlider(6), AvailabilitySlider(7),
    OptionText(646, 1240, 560, 2), OptionText(647, 1240, 670, 2), OptionText(648, 1240, 780, 2),
    OptionText(649, 1240, 890, 2), OptionText(650, 1240, 1000, 2), OptionText(651, 1240, 1110, 2),
    OptionText(652, 1240, 1220, 2), OptionText(653, 1240, 1330, 2),
    AvailabilityState(0), AvailabilityState(1), AvailabilityState(2), AvailabilityState(3),
    AvailabilityState(4), AvailabilityState(5), AvailabilityState(6), AvailabilityState(7),
    AvailabilityScroll(),
    setup_gadgets::Caption(663, 1560, 440, 64, 64),
    setup_gadgets::Caption(664, 1560, 520, 64, 64),
    setup_gadgets::Caption(665, 1560, 600, 64, 64),
    OptionSlider(606, 560, 1, 16),
    OptionText(620, 2300, 560, 3),
    OptionSlider(607, 700, 0, 32),
    OptionText(624, 2300, 700, 3),
    OptionSlider(608, 840, 0, 2),
    OptionText(625, 2300, 840, 3),
    OptionSlider(609, 980, 0, 2),
    OptionText(626, 2300, 980, 3),
    setup_gadgets::CheckBox(602, 1640, 1120, GameOptionCheckBox),
    setup_gadgets::CheckBox(603, 1640, 1260, GameOptionCheckBox),
    setup_gadgets::Input(616, 1640, 1400, 400, 5, GameOptionDurationEntered),
    setup_gadgets::TwoWay(637, 1640, 1540, GameOptionLoseHeart, GameOptionLoseHeart, 1537, 700),
    Command(623, 80, 0),
    Command(622, 81, 1),
    End(),
};
// Covers the whole window but has the zero hit size of Text and no press handler; clicks on the
// map go to CampaignMapClick through the mouse hook.
GadgetDescription FlatCampaignMap()
{
    GadgetDescription record = Text(0, 0, 0, 2560, 1920);
    record.OnDraw = DrawFlatCampaignMap;
    return record;
}
const GadgetDescription g_window37[] = {FlatCampaignMap(), Command(534, 89, 0), End()};
// The pet-dungeon menu: six fixed levels (Value1 0-5) and the further
// list, 1340 x 188 each.
GadgetDescription PetDungeonButton(int32_t key, int16_t y, int32_t index, int32_t label, GadgetPressCallback press)
{
    GadgetDescription record = Menu(key, 38, 612, y, index, label, press, index, 0);
    // Menu has already set both sizes to 1304 x 172, so the drawn and the hit size are widened
    // together. Changing one alone would make the clickable area differ from the picture.
    record.Width = record.HitWidth = 1340;
    record.Height = record.HitHeight = 188;
    record.OnDraw = DrawPetDungeonButton;
    return record;
}

// The six levels are 208 units apart, from 260 to 1300. The further list stands lower, at 1544,
// with index 6 and a handler of its own.
const GadgetDescription g_window38[] = {
    Title(1675),
    PetDungeonButton(539, 260, 0, 26, OnPetDungeonButton),
    PetDungeonButton(540, 468, 1, 35, OnPetDungeonButton),
    PetDungeonButton(541, 676, 2, 36, OnPetDungeonButton),
    PetDungeonButton(542, 884, 3, 37, OnPetDungeonButton),
    PetDungeonButton(543, 1092, 4, 38, OnPetDungeonButton),
    PetDungeonButton(544, 1300, 5, 39, OnPetDungeonButton),
    PetDungeonButton(561, 1544, 6, 1618, OnFurtherPetDungeons),
    Command(538, 93, 0),
    End(),
};
// Similar to window 11 but without game name, port and address book. The cancel button shows
// window 3, as in windows 10 and 11.
const GadgetDescription g_window39[] = {
    Title(2729),
    SessionList(580, 760),
    NameField(584, 300, 1180, false),
    StatusLine(579, 1300),
    SearchButton(578),
    setup_gadgets::Caption(670, 1500, 1660, 700, 120, 2056),
    Command(577, 97, 2, 0, 0, 200, 1480),
    Command(576, 23, 1, 3, 1),
    End(),
};
const GadgetDescription g_window40[] = {Title(372), CreditsRoller(588, 380, 300), Command(587, 98, 0), End()};
// Has neither summary nor scroll bar, so its table is 840 high instead of 700. Its confirm button
// goes back to window 38.
const GadgetDescription g_window42[] = {
    Title(1478), RESULT_LEVEL_TEXTS, ResultDraw(545, 160, 960, 1600, 840, DrawResultTable),
    Command(181, 101, 0, 38, 1), End(),
};

// Sets no label and no values; ShowMessageBox takes the labels and the Value1 of both buttons for
// each message.
GadgetDescription MessageButton(int32_t key, int16_t x)
{
    GadgetDescription record = Box(kGadgetClickButton, key, x, 1200, 700, 172);
    record.OnLeftPress = FrontEndCommand;
    record.OnDraw = DrawTextLabel<6>;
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
// The lobby's notice of a missing level: the message and the names of
// slots 0 to 3 that lack it.
GadgetDescription NoticeLine(int32_t key, int16_t y)
{
    GadgetDescription record = Text(key, 480, y, 1600, 120);
    record.OnDraw = DrawMissingLevelNotice;
    return record;
}

// The four name lines follow each other without a gap, 120 high in steps of 120 from y 600.
const GadgetDescription g_window46[] = {
    NoticeLine(690, 400),
    NoticeLine(691, 600),
    NoticeLine(692, 720),
    NoticeLine(693, 840),
    NoticeLine(694, 960),
    Command(695, 117, 0),
    End(),
};
// Its list keeps the shared callbacks, which recognise it by the window id 47 and not by its key.
// Another id would leave it without rows.
const GadgetDescription g_window47[] = {List(1, 0, 0, 400, 680), End()};
// The further list behind the last button of window 38. Cancel shows window 38 again by its
// fields, while the confirm button leaves the change of window to command 95.
const GadgetDescription g_window48[] = {
    Title(1675),
    LevelThumbnail(640, 476),
    LevelListBox(696, 300, 960, 1960, 720),
    Command(564, 96, 1, 38, 1),
    Command(565, 95, 0),
    End(),
};

WindowDescription LobbyFrameWindow(int32_t id, uint16_t background, const GadgetDescription* gadgets)
{
    WindowDescription window = Window(id, background, gadgets);
    window.OnCount = FrontEndLobbyFrame;
    return window;
}

// The connection screens: their search and status update, then the
// lobby's.
WindowDescription ConnectionWindow(int32_t id, uint16_t background, const GadgetDescription* gadgets)
{
    WindowDescription window = LobbyFrameWindow(id, background, gadgets);
    // Overrides the callback that LobbyFrameWindow has just set. A window holds only one, so
    // FrontEndConnectionFrame has to run the lobby's update as well.
    window.OnCount = FrontEndConnectionFrame;
    return window;
}

WindowDescription CandidateWindow()
{
    WindowDescription window = Window(47, 0, g_window47);
    // A starting place only: PlaceCandidateWindow sets X and Y each time before it shows the
    // window. Its distance of 760 above the entry fits the height of 680 and leaves 80 units free;
    // an entry at y 800 puts the window at 40 to 720. A change of height has to be carried over
    // there.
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

// The order is not that of the ids (34 stands before 33, and 27 and 45 near the end), so a
// position says nothing about the id: window 15 is at position 11. The order also matters for
// clicks, as an earlier visible window can take those meant for a later one.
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
    ConnectionWindow(10, 2, g_window10),
    ConnectionWindow(11, 2, g_window11),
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
    ConnectionWindow(39, 0, g_window39),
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

// Counts the end window too: 32 windows and the end give 33 pointers.
constexpr int32_t kWindowCount = int32_t(sizeof g_windows / sizeof g_windows[0]);

// The table type wants an array of pointers and not the records themselves. The last pointer leads
// to the window with id -1, which ends a walk through the table.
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
    // Built on the first call, so the array is ready even for the registration during start-up.
    static const WindowPointers pointers;
    return pointers;
}

// Has to stay below g_windows: objects of one file are initialised in the order they are defined,
// so the records are complete when the registration receives the table.
const WindowTableRegistration g_registration("front end", GetFrontEndWindowTable());

} // namespace

WindowTable GetFrontEndWindowTable()
{
    // Hands out the address of static storage, so the table stays valid for the whole run and the
    // caller must not free it.
    return Pointers().pointers;
}

// Menu packs this number into the gadget's Options. The slots differ from window to window and
// follow no formula: window 10 has 11 while window 11 has 10. A new menu window needs a case with
// a slot not yet taken, or it falls back to 0.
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
