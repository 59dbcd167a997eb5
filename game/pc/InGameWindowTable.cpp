/*
 * Lays out the in-game interface as constant data: a list of pointers to window rows, where a
 * window with gadgets points on to its own list of gadget rows. Neither level carries a count;
 * both end in a row whose id field is -1. Behaviour enters only as function addresses, and the
 * callbacks share handlers by reading what differs from the row's Value and Arg fields. Rows that
 * repeat with small changes are built by constexpr helpers from one template row. The finished
 * table leaves through GetInGameWindowTable and through a registration object at the end.
 */
#include "game/pc/InGameWindowTable.h"

#include "game/gui/GuiTableLint.h"
#include "game/pc/InGameCallbacks.h"

// Rows give only the fields that are not 0; a hit box is written out even
// where it equals the rectangle. Positions and sizes in virtual units.
namespace {

// Closing row of the gadget lists below. A window row takes only the list itself, with no length,
// so a reader has nothing but KeyId -1 to stop at. A new list must end with it, a new gadget must
// go above it, and no real gadget may use KeyId -1.
constexpr GadgetDescription kInGameGadgetListEnd{.KeyId = -1};

// Template as well as row: windows 2 and 3 copy it and change only Value2, the window id, so an
// edit here reaches three pages. Value1 is the direction, 1 here and -1 in the next row. The hit
// box is a thin strip inside the 64 wide rectangle, from 24 to 30 across and the full 440 down.
// The fields must stay in this order, since designated initializers that leave declaration order
// do not compile.
constexpr GadgetDescription kInGameWindow1Row0 =
    {.Type = kGadgetClickButton, .KeyId = 1, .OnLeftPress = &OnPageScrollButtonPress, .Value1 = 1, .Value2 = 1,
     .Width = 64, .Height = 440, .HitX = 24, .HitWidth = 6, .HitHeight = 440, .OnFrame = &OnPageScrollButtonFrame,
     .OnDraw = &DrawSpriteButton, .Arg1 = 10, .SoundIndex = 14};
// Partner of the row above, with the same rectangle, hit strip and KeyId. Only Value1 (-1) and the
// sprite in Arg1 (11 for 10) tell the two apart, so the shared press and frame callbacks have to
// go by those fields.
constexpr GadgetDescription kInGameWindow1Row1 =
    {.Type = kGadgetClickButton, .KeyId = 1, .OnLeftPress = &OnPageScrollButtonPress, .Value1 = -1, .Value2 = 1,
     .Width = 64, .Height = 440, .HitX = 24, .HitWidth = 6, .HitHeight = 440, .OnFrame = &OnPageScrollButtonFrame,
     .OnDraw = &DrawSpriteButton, .Arg1 = 11, .SoundIndex = 14};
// One row stands for the room items of the page: window 1 sets kWindowRepeating and an OnCount
// callback where other windows list a row per gadget. InGamePageCell also starts from this row,
// and whatever it does not overwrite, such as KeyId 2, Value1 1 and SoundIndex 5, passes on to
// windows 2 and 3.
constexpr GadgetDescription kInGameWindow1Row2 =
    {.Type = kGadgetClickButton, .KeyId = 2, .OnLeftPress = &OnRoomItemPress, .OnRightPress = &OnRoomItemRightPress,
     .Value1 = 1, .Width = 212, .Height = 128, .HitWidth = 212, .HitHeight = 128, .OnFrame = &OnRoomItemFrame,
     .OnDraw = &DrawPanelItem, .Arg1 = 14, .Arg2 = 174, .SoundIndex = 5};

// The scroll buttons split the right edge in two: the first runs from 12 to 12 + 132 = 144, where
// the second begins. Their Value2 is 5, not the id of window 6 that owns the list. Below come four
// pairs of an icon, which answers only the right button, and a count cell; both halves of a pair
// carry the same creature group in Value2 (0, 5, 6, 4), so change them together. The four mode
// buttons share one handler and differ by Value1 0 to 3, placed 64 units apart from Y 16.
const GadgetDescription kInGameWindow6Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 1, .OnLeftPress = &OnPageScrollButtonPress, .Value1 = 1, .Value2 = 5,
     .X = 288, .Y = 12, .Width = 64, .Height = 132, .HitX = 24, .HitWidth = 6, .HitHeight = 132,
     .OnFrame = &OnPageScrollButtonFrame, .OnDraw = &DrawSpriteButton, .Arg1 = 10, .SoundIndex = 14},
    {.Type = kGadgetClickButton, .KeyId = 2, .OnLeftPress = &OnPageScrollButtonPress, .Value1 = -1, .Value2 = 5,
     .X = 288, .Y = 144, .Width = 64, .Height = 132, .HitX = 24, .HitWidth = 6, .HitHeight = 132,
     .OnFrame = &OnPageScrollButtonFrame, .OnDraw = &DrawSpriteButton, .Arg1 = 11, .SoundIndex = 14},
    {.Type = kGadgetClickButton, .KeyId = 5, .OnRightPress = &OnCreatureCellRightPress, .Y = 4, .Width = 80,
     .Height = 72, .HitWidth = 80, .HitHeight = 68, .TooltipId = 2308, .Arg1 = 65},
    {.Type = kGadgetClickButton, .KeyId = 5, .OnLeftPress = &OnCreatureCellPress,
     .OnRightPress = &OnCreatureCellRightPress, .Value1 = 1, .X = 72, .Y = 12, .Width = 120, .Height = 64,
     .HitWidth = 120, .HitHeight = 60, .OnFrame = &OnCreatureCellFrame, .OnDraw = &DrawCreatureCountCell},
    {.Type = kGadgetClickButton, .KeyId = 5, .OnRightPress = &OnCreatureCellRightPress, .Value2 = 5, .Y = 68,
     .Width = 80, .Height = 68, .HitWidth = 80, .HitHeight = 68, .TooltipId = 2310, .Arg1 = 56},
    {.Type = kGadgetClickButton, .KeyId = 5, .OnLeftPress = &OnCreatureCellPress,
     .OnRightPress = &OnCreatureCellRightPress, .Value1 = 1, .Value2 = 5, .X = 72, .Y = 72, .Width = 120,
     .Height = 64, .HitWidth = 120, .HitHeight = 64, .OnFrame = &OnCreatureCellFrame,
     .OnDraw = &DrawCreatureCountCell},
    {.Type = kGadgetClickButton, .KeyId = 5, .OnRightPress = &OnCreatureCellRightPress, .Value2 = 6, .Y = 132,
     .Width = 80, .Height = 72, .HitWidth = 80, .HitHeight = 72, .TooltipId = 2312, .Arg1 = 50},
    {.Type = kGadgetClickButton, .KeyId = 6, .OnLeftPress = &OnCreatureCellPress,
     .OnRightPress = &OnCreatureCellRightPress, .Value1 = 1, .Value2 = 6, .X = 72, .Y = 136, .Width = 120,
     .Height = 64, .HitWidth = 120, .HitHeight = 64, .OnFrame = &OnCreatureCellFrame,
     .OnDraw = &DrawCreatureCountCell},
    {.Type = kGadgetClickButton, .KeyId = 5, .OnRightPress = &OnCreatureCellRightPress, .Value2 = 4, .Y = 196,
     .Width = 80, .Height = 72, .HitWidth = 80, .HitHeight = 72, .TooltipId = 2314, .Arg1 = 53},
    {.Type = kGadgetClickButton, .KeyId = 7, .OnLeftPress = &OnCreatureCellPress,
     .OnRightPress = &OnCreatureCellRightPress, .Value1 = 1, .Value2 = 4, .X = 72, .Y = 200, .Width = 120,
     .Height = 64, .HitWidth = 120, .HitHeight = 64, .OnFrame = &OnCreatureCellFrame,
     .OnDraw = &DrawCreatureCountCell},
    {.Type = kGadgetClickButton, .KeyId = 5, .OnLeftPress = &OnCreaturePanelModePress, .X = 220, .Y = 16,
     .Width = 44, .Height = 52, .HitWidth = 44, .HitHeight = 52, .TooltipId = 2316,
     .OnDraw = &DrawCreaturePanelModeButton, .Arg1 = 65},
    {.Type = kGadgetClickButton, .KeyId = 5, .OnLeftPress = &OnCreaturePanelModePress, .Value1 = 1, .X = 220,
     .Y = 80, .Width = 44, .Height = 52, .HitWidth = 44, .HitHeight = 52, .TooltipId = 2318,
     .OnDraw = &DrawCreaturePanelModeButton, .Arg1 = 50},
    {.Type = kGadgetClickButton, .KeyId = 5, .OnLeftPress = &OnCreaturePanelModePress, .Value1 = 2, .X = 220,
     .Y = 144, .Width = 44, .Height = 52, .HitWidth = 44, .HitHeight = 52, .TooltipId = 2320,
     .OnDraw = &DrawCreaturePanelModeButton, .Arg1 = 53},
    {.Type = kGadgetClickButton, .KeyId = 5, .OnLeftPress = &OnCreaturePanelModePress, .Value1 = 3, .X = 220,
     .Y = 208, .Width = 44, .Height = 52, .HitWidth = 44, .HitHeight = 52, .TooltipId = 2322,
     .OnDraw = &DrawCreaturePanelModeButton, .Arg1 = 50},
    {.Type = kGadgetClickButton, .KeyId = 5, .X = 368, .Y = 12, .Width = 64, .Height = 264, .HitWidth = 64,
     .HitHeight = 264, .OnDraw = &DrawCreaturePanelModeIcon, .Arg1 = 157, .Arg2 = 1},
    {.Type = kGadgetClickButton, .KeyId = 5, .X = 4, .Y = 8, .Width = 64, .Height = 264, .HitWidth = 64,
     .HitHeight = 264, .OnDraw = &DrawSpriteButton, .Arg1 = 157, .Arg2 = 1},
    {.Type = kGadgetClickButton, .KeyId = 5, .X = 208, .Y = 8, .Width = 64, .Height = 264, .HitWidth = 64,
     .HitHeight = 264, .OnDraw = &DrawSpriteButton, .Arg1 = 163, .Arg2 = 1},
    kInGameGadgetListEnd,
};

// Template for the single cell of windows 7 to 17; InGameCreatureCell fills in the group and the
// tooltip. It uses the same press, frame and draw callbacks as the count cells of window 6, but
// with Value1 2 where those have 1. Only the upper 80 of its 128 units take a press.
constexpr GadgetDescription kInGameWindow7Row0 =
    {.Type = kGadgetClickButton, .KeyId = 1, .OnLeftPress = &OnCreatureCellPress,
     .OnRightPress = &OnCreatureCellRightPress, .Value1 = 2, .X = 220, .Y = 140, .Width = 128, .Height = 128,
     .HitWidth = 128, .HitHeight = 80, .OnFrame = &OnCreatureCellFrame, .OnDraw = &DrawCreatureCountCell};

// Tabs stand 136 units apart, and the last one ends at 544 + 128 = 672, exactly the width of
// window 18, so a sixth tab needs a wider window. KeyId and Value1 hold the same number in each
// row and have to be changed together. The first four go through OnPanelTabPress with Value2 4, 1,
// 2 and 3, which is also their SoundIndex. The last calls TogglePanel instead and has no frame
// callback.
const GadgetDescription kInGameWindow18Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 248, .OnLeftPress = &OnPanelTabPress, .Value1 = 248, .Value2 = 4,
     .Width = 128, .Height = 128, .HitWidth = 128, .HitHeight = 128, .TooltipId = 2153, .OnFrame = &OnPanelTabFrame,
     .OnDraw = &DrawPanelTab, .Arg1 = 4, .Arg2 = 173, .SoundIndex = 4},
    {.Type = kGadgetClickButton, .KeyId = 251, .OnLeftPress = &OnPanelTabPress, .Value1 = 251, .Value2 = 1, .X = 136,
     .Width = 128, .Height = 128, .HitWidth = 128, .HitHeight = 128, .TooltipId = 2155, .OnFrame = &OnPanelTabFrame,
     .OnDraw = &DrawPanelTab, .Arg1 = 5, .Arg2 = 174, .SoundIndex = 1},
    {.Type = kGadgetClickButton, .KeyId = 250, .OnLeftPress = &OnPanelTabPress, .Value1 = 250, .Value2 = 2, .X = 272,
     .Width = 128, .Height = 128, .HitWidth = 128, .HitHeight = 128, .TooltipId = 2157, .OnFrame = &OnPanelTabFrame,
     .OnDraw = &DrawPanelTab, .Arg1 = 6, .Arg2 = 175, .SoundIndex = 2},
    {.Type = kGadgetClickButton, .KeyId = 249, .OnLeftPress = &OnPanelTabPress, .Value1 = 249, .Value2 = 3, .X = 408,
     .Width = 128, .Height = 128, .HitWidth = 128, .HitHeight = 128, .TooltipId = 2159, .OnFrame = &OnPanelTabFrame,
     .OnDraw = &DrawPanelTab, .Arg1 = 7, .Arg2 = 178, .SoundIndex = 3},
    {.Type = kGadgetClickButton, .KeyId = 247, .OnLeftPress = &TogglePanel, .Value1 = 247, .Value2 = 1, .X = 544,
     .Width = 128, .Height = 128, .HitWidth = 88, .HitHeight = 128, .TooltipId = 2161, .OnDraw = &DrawSpriteButton,
     .Arg1 = 44, .SoundIndex = 7},
    kInGameGadgetListEnd,
};

// Four buttons around the minimap. Those with an anchor flag give X or Y relative to the named
// edge, which is how the sell button can have X 20 without lying on the query button at X 0. Hit
// boxes are relative to their gadget and need not match its rectangle: the minimap is 280 by 280
// but is hit over 356 by 312, starting 44 down. That area overlaps the query button's hit box from
// 40 to 80 across and 44 to 80 down, so the two compete for presses there.
const GadgetDescription kInGameWindow20Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 1, .OnLeftPress = &OnQueryButtonPress, .Width = 124, .Height = 120,
     .HitWidth = 80, .HitHeight = 80, .TooltipId = 2149, .OnDraw = &DrawSpriteButton, .Arg1 = 28, .Arg2 = 32,
     .SoundIndex = 8},
    {.Type = kGadgetClickButton, .KeyId = 255, .OnLeftPress = &OnSellButtonPress, .Value2 = 255,
     .Anchor = kAnchorRight, .X = 20, .Width = 120, .Height = 120, .HitX = 48, .HitWidth = 80, .HitHeight = 80,
     .TooltipId = 2151, .OnDraw = &DrawSpriteButton, .Arg1 = 29, .Arg2 = 33, .SoundIndex = 9},
    {.Type = kGadgetClickButton, .KeyId = 253, .OnLeftPress = &OnMinimapZoomInPress,
     .OnRightPress = &OnMinimapZoomOutPress, .Value1 = 1, .Value2 = 253, .Anchor = kAnchorRight | kAnchorBottom,
     .X = 16, .Y = 16, .Width = 128, .Height = 128, .HitX = 48, .HitY = 48, .HitWidth = 80, .HitHeight = 80,
     .TooltipId = 2145, .OnDraw = &DrawSpriteButton, .Arg1 = 31, .Arg2 = 35, .SoundIndex = 11},
    {.Type = kGadgetClickButton, .KeyId = 2, .OnLeftPress = &ToggleOptionsMenu, .Anchor = kAnchorBottom, .Y = 20,
     .Width = 128, .Height = 128, .HitY = 48, .HitWidth = 80, .HitHeight = 80, .TooltipId = 2147,
     .OnDraw = &DrawSpriteButton, .Arg1 = 30, .Arg2 = 34, .SoundIndex = 10},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnMinimapLeftPress,
     .OnRightPress = &OnMinimapRightPress, .X = 40, .Width = 280, .Height = 280, .HitY = 44, .HitWidth = 356,
     .HitHeight = 312, .OnDraw = &DrawMinimapFrame, .SoundIndex = 12},
    kInGameGadgetListEnd,
};

// The chat line lies at Y 160 and is 2560 wide, although window 21 is only 88 high and 1020 wide:
// a gadget may lie outside its window's rectangle. In a kGadgetTextInput row the OnLeftPress slot
// holds the commit handler, not a mouse handler. Of the four counters beside it, two have no press
// callback and are there for their tooltip, the heart icon takes the right button and the gold
// counter the left.
const GadgetDescription kInGameWindow21Gadgets[] = {
    {.Type = kGadgetTextInput, .KeyId = 3, .OnLeftPress = &OnChatLineCommit, .Value2 = 128, .Y = 160, .Width = 2560,
     .Height = 80, .HitWidth = 2560, .HitHeight = 80, .OnDraw = &DrawChatLine, .Arg2 = 20, .Arg3 = 1},
    {.Type = kGadgetClickButton, .KeyId = 1, .OnRightPress = &OnHeartIconRightPress, .X = 28, .Y = 28, .Width = 100,
     .Height = 100, .HitWidth = 100, .HitHeight = 100, .TooltipId = 2139, .SoundIndex = 14},
    {.Type = kGadgetClickButton, .KeyId = 1, .X = 140, .Width = 360, .Height = 88, .HitWidth = 360, .HitHeight = 88,
     .TooltipId = 2133, .SoundIndex = 14},
    {.Type = kGadgetClickButton, .KeyId = 1, .X = 540, .Y = 28, .Width = 100, .Height = 100, .HitWidth = 100,
     .HitHeight = 100, .TooltipId = 2143, .SoundIndex = 14},
    {.Type = kGadgetClickButton, .KeyId = 1, .OnLeftPress = &OnGoldCounterPress, .X = 680, .Width = 400,
     .Height = 88, .HitWidth = 400, .HitHeight = 88, .TooltipId = 2141, .OnDraw = &DrawGoldCounter, .SoundIndex = 14},
    kInGameGadgetListEnd,
};

// First page of the options menu, and the pattern for the pages after it. The top row is a heading
// with no press callback. A row that leads on names the next page in ShowWindowId and sets
// HidesWindow, so this page goes as the next one comes. A handler in OnLeftPress is added where
// the next page needs preparing, as for loading and saving. For OnConfirmPageOpen the row hands
// over Value1, the kind of question, and Value2, which repeats Arg2 (1269) and must be kept equal
// to it.
const GadgetDescription kInGameWindow22Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 72,
     .OnDraw = &DrawOptionsButton, .Arg1 = 1, .Arg2 = 94},
    {.Type = kGadgetClickButton, .KeyId = 3, .ShowWindowId = 33, .HidesWindow = 1, .X = 20, .Y = 160, .Width = 1240,
     .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButtonCampaign, .Arg2 = 537, .Arg3 = 183,
     .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .ShowWindowId = 25, .HidesWindow = 1, .X = 20, .Y = 320, .Width = 1240,
     .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg2 = 1265, .Arg3 = 182,
     .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnLoadSavePageOpen, .ShowWindowId = 23,
     .HidesWindow = 1, .X = 20, .Y = 480, .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96,
     .OnFrame = &OnLoadSaveButtonFrame, .OnDraw = &DrawOptionsButton, .Arg2 = 143, .Arg3 = 180, .Options = 1,
     .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnLoadSavePageOpen, .ShowWindowId = 24,
     .HidesWindow = 1, .X = 20, .Y = 640, .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96,
     .OnFrame = &OnLoadSaveButtonFrame, .OnDraw = &DrawOptionsButton, .Arg2 = 201, .Arg3 = 181, .Options = 1,
     .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .ShowWindowId = 34, .HidesWindow = 1, .X = 1280, .Y = 160,
     .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg2 = 1266,
     .Arg3 = 184, .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnConfirmPageOpen, .ShowWindowId = 35, .HidesWindow = 1,
     .Value1 = 2, .Value2 = 1269, .X = 1280, .Y = 320, .Width = 2520, .Height = 72, .HitWidth = 2520,
     .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg2 = 1269, .Arg3 = 209, .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &ToggleOptionsMenu, .X = 20, .Y = 1100, .Width = 1240,
     .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg1 = 2, .Arg2 = 142,
     .Arg3 = 199, .Options = 1, .SoundIndex = 23},
    kInGameGadgetListEnd,
};

// Load page. The list box has no fixed entries: CountCallback gives their number and
// ItemTextCallback the text of each, so the list follows the data without a change here. Those two
// and the draw callback are the same as on the save page, window 24; only the press handler
// differs. The button on the left closes the menu through ToggleOptionsMenu, the one on the right
// goes back to window 22.
const GadgetDescription kInGameWindow23Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Width = 2520, .Height = 72, .HitWidth = 2520, .HitHeight = 72,
     .OnDraw = &DrawOptionsButton, .Arg1 = 1, .Arg2 = 143},
    {.Type = kGadgetListBox, .KeyId = 3, .OnLeftPress = &OnLoadListPress, .X = 20, .Y = 100, .Width = 920,
     .Height = 608, .HitWidth = 920, .HitHeight = 608, .OnFrame = &OnListRowFrame, .OnDraw = &DrawSavedGameList,
     .SoundIndex = 22, .CountCallback = &CountSaveListRows, .ItemTextCallback = &GetSaveListRowText,
     .ScrollBarOnDraw = &DrawScrollBar},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &ToggleOptionsMenu, .X = 20, .Y = 1100, .Width = 1240,
     .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg2 = 142, .Arg3 = 199,
     .Options = 1, .SoundIndex = 23},
    {.Type = kGadgetClickButton, .KeyId = 3, .ShowWindowId = 22, .HidesWindow = 1, .X = 1280, .Y = 1100,
     .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg1 = 2,
     .Arg2 = 20, .Arg3 = 185, .Options = 1, .SoundIndex = 23},
    kInGameGadgetListEnd,
};

// Save page. It shows the same rows as window 23 but presses go to OnSaveListPress, and a name
// field is added below the list, whose handler in OnLeftPress runs on commit. The field's Value2
// is 12, where the chat line in window 21 has 128. Unlike window 23, where the rows share KeyId 3,
// the five gadgets here are numbered 1 to 5; give an added gadget a number of its own to keep
// that.
const GadgetDescription kInGameWindow24Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 1, .X = 20, .Width = 2520, .Height = 72, .HitWidth = 2520, .HitHeight = 72,
     .OnDraw = &DrawOptionsButton, .Arg1 = 1, .Arg2 = 201},
    {.Type = kGadgetListBox, .KeyId = 2, .OnLeftPress = &OnSaveListPress, .X = 20, .Y = 100, .Width = 920,
     .Height = 608, .HitWidth = 920, .HitHeight = 608, .OnFrame = &OnListRowFrame, .OnDraw = &DrawSavedGameList,
     .SoundIndex = 22, .CountCallback = &CountSaveListRows, .ItemTextCallback = &GetSaveListRowText,
     .ScrollBarOnDraw = &DrawScrollBar},
    {.Type = kGadgetTextInput, .KeyId = 3, .OnLeftPress = &OnSaveNameCommit, .Value2 = 12, .X = 20, .Y = 920,
     .Width = 920, .Height = 72, .HitWidth = 920, .HitHeight = 72, .OnDraw = &DrawSaveNameField, .Arg2 = 20,
     .Arg3 = 1, .Options = 2},
    {.Type = kGadgetClickButton, .KeyId = 4, .OnLeftPress = &ToggleOptionsMenu, .X = 20, .Y = 1100, .Width = 1240,
     .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg2 = 142, .Arg3 = 199,
     .Options = 1, .SoundIndex = 23},
    {.Type = kGadgetClickButton, .KeyId = 5, .ShowWindowId = 22, .HidesWindow = 1, .X = 1280, .Y = 1100,
     .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg1 = 2,
     .Arg2 = 20, .Arg3 = 185, .Options = 1, .SoundIndex = 23},
    kInGameGadgetListEnd,
};

// Hub of the settings pages, leading to windows 26, 27, 29 and 31, each of which has a row leading
// back to 25. Three of the rows also run a page-open handler; the camera row has none and uses
// OnCameraButtonFrame instead. Arg2 of a button is the same number as Arg2 in the heading of the
// page it opens, for example 96 here and in window 26, so a change to one needs the other.
const GadgetDescription kInGameWindow25Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 72,
     .OnDraw = &DrawOptionsButton, .Arg1 = 1, .Arg2 = 97},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnGraphicsPageOpen, .ShowWindowId = 26,
     .HidesWindow = 1, .X = 20, .Y = 160, .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96,
     .OnDraw = &DrawOptionsButton, .Arg2 = 96, .Arg3 = 187, .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnSoundPageOpen, .ShowWindowId = 27, .HidesWindow = 1,
     .X = 1280, .Y = 160, .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96,
     .OnDraw = &DrawOptionsButton, .Arg2 = 95, .Arg3 = 188, .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnControlsPageOpen, .ShowWindowId = 29,
     .HidesWindow = 1, .X = 20, .Y = 480, .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96,
     .OnDraw = &DrawOptionsButton, .Arg2 = 98, .Arg3 = 189, .Options = 1},
    {.Type = kGadgetClickButton, .KeyId = 3, .ShowWindowId = 31, .HidesWindow = 1, .X = 1280, .Y = 480,
     .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnFrame = &OnCameraButtonFrame,
     .OnDraw = &DrawOptionsButton, .Arg2 = 1485, .Arg3 = 190, .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &ToggleOptionsMenu, .X = 20, .Y = 1100, .Width = 1240,
     .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg2 = 142, .Arg3 = 199,
     .Options = 1, .SoundIndex = 23},
    {.Type = kGadgetClickButton, .KeyId = 3, .ShowWindowId = 22, .HidesWindow = 1, .X = 1280, .Y = 1100,
     .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg1 = 2,
     .Arg2 = 20, .Arg3 = 185, .Options = 1, .SoundIndex = 23},
    kInGameGadgetListEnd,
};

// A setting is made of separate rows: a label without a press callback, and 80 units below it a
// value button or slider, moved 140 or 180 units to the right. Value buttons are 1240 wide but hit
// only in the first 1080. In slider rows Value1 and Value2 are the ends of the range, and Arg2 and
// Arg3 a second pair of ends for the draw callback: gamma runs from 15 to 60 against 1 to 6, the
// shadow slider from 0 to 3 against 0 to 3. The list is not in screen order, so look for a row by
// its position.
const GadgetDescription kInGameWindow26Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 72,
     .OnDraw = &DrawOptionsButton, .Arg1 = 1, .Arg2 = 96},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 1280, .Y = 160, .Width = 1240, .Height = 72, .HitWidth = 1240,
     .HitHeight = 72, .OnFrame = &OnGammaLabelFrame, .OnDraw = &DrawOptionsButton, .Arg2 = 135, .Arg3 = 192},
    {.Type = kGadgetHorizontalSlider, .KeyId = 3, .Value1 = 15, .Value2 = 60, .X = 1460, .Y = 240, .Width = 940,
     .Height = 64, .HitWidth = 940, .HitHeight = 64, .OnFrame = &OnGammaSliderFrame, .OnDraw = &DrawSliderWithRange,
     .Arg2 = 1, .Arg3 = 6, .Options = 64, .SoundIndex = 16},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Y = 160, .Width = 1240, .Height = 72, .HitWidth = 1240,
     .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 1444, .Arg3 = 193},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnTranslucentWaterPress, .X = 160, .Y = 240,
     .Width = 1240, .Height = 72, .HitWidth = 1080, .HitHeight = 72, .OnDraw = &DrawTranslucentWaterValue,
     .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Y = 320, .Width = 1240, .Height = 72, .HitWidth = 1240,
     .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 1450, .Arg3 = 195},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnEnvironmentMappingPress, .X = 160, .Y = 400,
     .Width = 1240, .Height = 72, .HitWidth = 1080, .HitHeight = 72, .OnDraw = &DrawEnvironmentMappingValue,
     .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 1280, .Y = 320, .Width = 1240, .Height = 72, .HitWidth = 1240,
     .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 1445, .Arg3 = 194},
    {.Type = kGadgetHorizontalSlider, .KeyId = 3, .Value2 = 3, .X = 1460, .Y = 400, .Width = 940, .Height = 64,
     .HitWidth = 940, .HitHeight = 64, .OnFrame = &OnShadowSliderFrame, .OnDraw = &DrawSliderWithRange, .Arg3 = 3,
     .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &ToggleOptionsMenu, .X = 20, .Y = 1100, .Width = 1240,
     .Height = 72, .HitWidth = 1240, .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 142, .Arg3 = 199,
     .Options = 1, .SoundIndex = 23},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Y = 480, .Width = 1240, .Height = 72, .HitWidth = 1240,
     .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 96, .Arg3 = 187},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnTextureQualityPress, .X = 160, .Y = 560,
     .Width = 1240, .Height = 72, .HitWidth = 1080, .HitHeight = 72, .OnDraw = &DrawTextureQualityValue,
     .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .ShowWindowId = 25, .HidesWindow = 1, .X = 1280, .Y = 1100,
     .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg1 = 2,
     .Arg2 = 20, .Arg3 = 185, .Options = 1, .SoundIndex = 23},
    kInGameGadgetListEnd,
};

// The sound page keeps two columns 1260 units apart: labels at X 20 and 1280, switches at 160 and
// 1420, sliders at 200 and 1460. Speech, music and effects have three rows each, a label, a switch
// 80 below it and a slider 160 below it; master volume has no switch. The volume sliders run from
// 0 to 100 with the same numbers in Arg2 and Arg3, zero being left out of the row. To move a
// setting, move its rows together, since nothing links them but their coordinates.
const GadgetDescription kInGameWindow27Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Width = 2520, .Height = 72, .HitWidth = 1240, .HitHeight = 72,
     .OnDraw = &DrawOptionsButton, .Arg1 = 1, .Arg2 = 95},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 1280, .Y = 160, .Width = 1240, .Height = 72, .HitWidth = 1240,
     .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 1457, .Arg3 = 198},
    {.Type = kGadgetHorizontalSlider, .KeyId = 3, .Value2 = 100, .X = 1460, .Y = 320, .Width = 940, .Height = 64,
     .HitWidth = 940, .HitHeight = 64, .OnFrame = &OnSpeechVolumeFrame, .OnDraw = &DrawSliderWithRange, .Arg3 = 100,
     .Options = 64, .SoundIndex = 16},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnSpeechSwitchPress, .X = 1420, .Y = 240, .Width = 1240,
     .Height = 72, .HitWidth = 1080, .HitHeight = 72, .OnDraw = &DrawSpeechSwitchValue, .Options = 1,
     .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 1280, .Y = 400, .Width = 1240, .Height = 72, .HitWidth = 1240,
     .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 1459, .Arg3 = 188},
    {.Type = kGadgetHorizontalSlider, .KeyId = 3, .Value2 = 100, .X = 1460, .Y = 560, .Width = 940, .Height = 64,
     .HitWidth = 940, .HitHeight = 64, .OnFrame = &OnMusicVolumeFrame, .OnDraw = &DrawSliderWithRange, .Arg3 = 100,
     .Options = 64, .SoundIndex = 16},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnMusicSwitchPress, .X = 1420, .Y = 480, .Width = 1240,
     .Height = 72, .HitWidth = 1080, .HitHeight = 72, .OnDraw = &DrawMusicSwitchValue, .Options = 1,
     .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Y = 400, .Width = 1240, .Height = 72, .HitWidth = 1240,
     .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 1458, .Arg3 = 197},
    {.Type = kGadgetHorizontalSlider, .KeyId = 3, .Value2 = 100, .X = 200, .Y = 560, .Width = 940, .Height = 64,
     .HitWidth = 940, .HitHeight = 64, .OnFrame = &OnEffectsVolumeFrame, .OnDraw = &DrawSliderWithRange, .Arg3 = 100,
     .Options = 64, .SoundIndex = 16},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnSfxSwitchPress, .X = 160, .Y = 480, .Width = 1240,
     .Height = 72, .HitWidth = 1080, .HitHeight = 72, .OnDraw = &DrawSfxSwitchValue, .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Y = 160, .Width = 1240, .Height = 72, .HitWidth = 1240,
     .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 1460, .Arg3 = 196},
    {.Type = kGadgetHorizontalSlider, .KeyId = 3, .Value2 = 100, .X = 200, .Y = 320, .Width = 940, .Height = 64,
     .HitWidth = 940, .HitHeight = 64, .OnFrame = &OnMasterVolumeFrame, .OnDraw = &DrawSliderWithRange, .Arg3 = 100,
     .Options = 64, .SoundIndex = 16},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Y = 640, .Width = 1240, .Height = 72, .HitWidth = 1240,
     .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 1464, .Arg3 = 199},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnSoundQualityPress, .X = 160, .Y = 720, .Width = 1240,
     .Height = 72, .HitWidth = 1080, .HitHeight = 72, .OnDraw = &DrawSoundQualityValue, .Options = 1,
     .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Y = 800, .Width = 1240, .Height = 72, .HitWidth = 1080,
     .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 1674, .Arg3 = 201},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnHeadphonesPress, .X = 160, .Y = 880, .Width = 1240,
     .Height = 72, .HitWidth = 1080, .HitHeight = 72, .OnDraw = &DrawHeadphonesValue, .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 1280, .Y = 800, .Width = 1240, .Height = 72, .HitWidth = 1240,
     .HitHeight = 72, .OnFrame = &OnEnvironmentalEffectsFrame, .OnDraw = &DrawOptionsButton, .Arg2 = 1472,
     .Arg3 = 200},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnEnvironmentalEffectsPress, .X = 1420, .Y = 880,
     .Width = 1240, .Height = 72, .HitWidth = 1080, .HitHeight = 72, .OnDraw = &DrawEnvironmentalEffectsValue,
     .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 1280, .Y = 640, .Width = 1240, .Height = 72, .HitWidth = 1080,
     .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 1679, .Arg3 = 212},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnQSoundPress, .X = 1420, .Y = 720, .Width = 1240,
     .Height = 72, .HitWidth = 1080, .HitHeight = 72, .OnDraw = &DrawQSoundValue, .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &ToggleOptionsMenu, .X = 20, .Y = 1100, .Width = 1240,
     .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg2 = 142, .Arg3 = 199,
     .Options = 1, .SoundIndex = 23},
    {.Type = kGadgetClickButton, .KeyId = 3, .ShowWindowId = 25, .HidesWindow = 1, .X = 1280, .Y = 1100,
     .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg1 = 2,
     .Arg2 = 20, .Arg3 = 185, .Options = 1, .SoundIndex = 23},
    kInGameGadgetListEnd,
};

// A page with a heading and one full-width button back to window 27. It has no ToggleOptionsMenu
// row, so the menu cannot be closed from here by a button; the way out leads through the sound
// page.
const GadgetDescription kInGameWindow28Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Width = 2520, .Height = 72, .HitWidth = 2520, .HitHeight = 72,
     .OnDraw = &DrawOptionsButton, .Arg1 = 1, .Arg2 = 1500},
    {.Type = kGadgetClickButton, .KeyId = 3, .ShowWindowId = 27, .HidesWindow = 1, .X = 20, .Y = 1100, .Width = 2520,
     .Height = 72, .HitWidth = 2520, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg1 = 2, .Arg2 = 20, .Arg3 = 1},
    kInGameGadgetListEnd,
};

// The sliders pair a stored range with a second range for drawing. Game speed runs from 1 to 16
// against 25 to 400, so 15 steps cover 375, or 25 a step; mouse sensitivity runs from 5 to 20
// against 50 to 200, 10 a step. If one pair is changed and not the other, the size of a step
// changes too. From Y 640 down the page has two columns of label and value. The key list opens
// from here, so window 30 leads back to 29 and not to 25.
const GadgetDescription kInGameWindow29Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Width = 2520, .Height = 72, .HitWidth = 2520, .HitHeight = 72,
     .OnDraw = &DrawOptionsButton, .Arg1 = 1, .Arg2 = 98},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Y = 160, .Width = 2520, .Height = 72, .HitWidth = 2520,
     .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 1469, .Arg3 = 202},
    {.Type = kGadgetHorizontalSlider, .KeyId = 3, .Value1 = 1, .Value2 = 16, .X = 240, .Y = 240, .Width = 900,
     .Height = 64, .HitWidth = 900, .HitHeight = 64, .OnFrame = &OnGameSpeedFrame, .OnDraw = &DrawSliderWithRange,
     .Arg2 = 25, .Arg3 = 400, .Options = 64, .SoundIndex = 16},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Y = 320, .Width = 2520, .Height = 72, .HitWidth = 2520,
     .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 1468, .Arg3 = 203},
    {.Type = kGadgetHorizontalSlider, .KeyId = 3, .Value1 = 5, .Value2 = 20, .X = 240, .Y = 400, .Width = 900,
     .Height = 64, .HitWidth = 900, .HitHeight = 64, .OnFrame = &OnScrollSpeedFrame, .OnDraw = &DrawSliderWithRange,
     .Arg2 = 25, .Arg3 = 400, .Options = 64, .SoundIndex = 16},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Y = 480, .Width = 2520, .Height = 72, .HitWidth = 2520,
     .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 115, .Arg3 = 204},
    {.Type = kGadgetHorizontalSlider, .KeyId = 3, .Value1 = 5, .Value2 = 20, .X = 240, .Y = 560, .Width = 900,
     .Height = 64, .HitWidth = 900, .HitHeight = 64, .OnFrame = &OnMouseSensitivityFrame,
     .OnDraw = &DrawSliderWithRange, .Arg2 = 50, .Arg3 = 200, .Options = 64, .SoundIndex = 16},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Y = 640, .Width = 1240, .Height = 72, .HitWidth = 2520,
     .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 2840, .Arg3 = 205},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnInvertMousePress, .X = 160, .Y = 720, .Width = 1240,
     .Height = 72, .HitWidth = 1080, .HitHeight = 72, .OnDraw = &DrawInvertMouseValue, .Options = 1,
     .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 1280, .Y = 640, .Width = 1240, .Height = 72, .HitWidth = 1240,
     .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 1670, .Arg3 = 208},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnMessageTabsPress, .X = 1420, .Y = 720, .Width = 1240,
     .Height = 72, .HitWidth = 1240, .HitHeight = 72, .OnDraw = &DrawMessageTabsValue, .Options = 1,
     .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Y = 800, .Width = 1240, .Height = 72, .HitWidth = 1240,
     .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 1470, .Arg3 = 206},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnAlternativeScrollPress, .X = 160, .Y = 880,
     .Width = 1240, .Height = 176, .HitWidth = 1080, .HitHeight = 72, .OnDraw = &DrawAlternativeScrollValue,
     .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 1280, .Y = 800, .Width = 1240, .Height = 72, .HitWidth = 1240,
     .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 1680, .Arg3 = 211},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnWorldTooltipsPress, .X = 1420, .Y = 880,
     .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 72, .OnDraw = &DrawWorldTooltipsValue, .Options = 1,
     .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .ShowWindowId = 30, .HidesWindow = 1, .X = 20, .Y = 980, .Width = 2520,
     .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg2 = 117, .Arg3 = 207,
     .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &ToggleOptionsMenu, .X = 20, .Y = 1100, .Width = 1240,
     .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg2 = 142, .Arg3 = 199,
     .Options = 1, .SoundIndex = 23},
    {.Type = kGadgetClickButton, .KeyId = 3, .ShowWindowId = 25, .HidesWindow = 1, .X = 1280, .Y = 1100,
     .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg1 = 2,
     .Arg2 = 20, .Arg3 = 185, .Options = 1, .SoundIndex = 23},
    kInGameGadgetListEnd,
};

// Key assignment page, built like the load page: the list gets its length from CountKeyActions and
// its text from GetKeyActionText, so a new action needs no row here. The list is as high as the
// saved game list, 608 units, but twice as wide. Its back button names window 29, the page that
// opens it.
const GadgetDescription kInGameWindow30Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Width = 2520, .Height = 72, .HitWidth = 2520, .HitHeight = 72,
     .OnDraw = &DrawOptionsButton, .Arg1 = 1, .Arg2 = 117},
    {.Type = kGadgetListBox, .KeyId = 3, .OnLeftPress = &OnKeyListPress, .X = 20, .Y = 160, .Width = 1860,
     .Height = 608, .HitWidth = 1860, .HitHeight = 608, .OnFrame = &OnListRowFrame, .OnDraw = &DrawInGameKeyList,
     .SoundIndex = 22, .CountCallback = &CountKeyActions, .ItemTextCallback = &GetKeyActionText,
     .ScrollBarOnDraw = &DrawScrollBar},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &ToggleOptionsMenu, .X = 20, .Y = 1100, .Width = 1240,
     .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg2 = 142, .Arg3 = 199,
     .Options = 1, .SoundIndex = 23},
    {.Type = kGadgetClickButton, .KeyId = 3, .ShowWindowId = 29, .HidesWindow = 1, .X = 1280, .Y = 1100,
     .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg1 = 2,
     .Arg2 = 20, .Arg3 = 185, .Options = 1, .SoundIndex = 23},
    kInGameGadgetListEnd,
};

// Three camera slots use the same handler and open the same window 32, so the slot number can
// travel only in Value1: 0, 1 and 2, the first left out of its row because it is zero. Position
// and text follow it, Y being 160 + 160 * slot and Arg2 1486 + slot; slot 2 gives 480 and 1488. A
// fourth slot would need a Value1 of its own as well as a row.
const GadgetDescription kInGameWindow31Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Width = 2520, .Height = 72, .HitWidth = 2520, .HitHeight = 72,
     .OnDraw = &DrawOptionsButton, .Arg1 = 1, .Arg2 = 1485},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnCameraSlotPress, .ShowWindowId = 32, .HidesWindow = 1,
     .X = 20, .Y = 160, .Width = 2520, .Height = 72, .HitWidth = 2520, .HitHeight = 96, .OnDraw = &DrawOptionsButton,
     .Arg2 = 1486, .Arg3 = 190, .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnCameraSlotPress, .ShowWindowId = 32, .HidesWindow = 1,
     .Value1 = 1, .X = 20, .Y = 320, .Width = 2520, .Height = 72, .HitWidth = 2520, .HitHeight = 96,
     .OnDraw = &DrawOptionsButton, .Arg2 = 1487, .Arg3 = 190, .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnCameraSlotPress, .ShowWindowId = 32, .HidesWindow = 1,
     .Value1 = 2, .X = 20, .Y = 480, .Width = 2520, .Height = 72, .HitWidth = 2520, .HitHeight = 96,
     .OnDraw = &DrawOptionsButton, .Arg2 = 1488, .Arg3 = 190, .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &ToggleOptionsMenu, .X = 20, .Y = 1100, .Width = 1240,
     .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg2 = 142, .Arg3 = 199,
     .Options = 1, .SoundIndex = 23},
    {.Type = kGadgetClickButton, .KeyId = 3, .ShowWindowId = 25, .HidesWindow = 1, .X = 1280, .Y = 1100,
     .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg1 = 2,
     .Arg2 = 20, .Arg3 = 185, .Options = 1, .SoundIndex = 23},
    kInGameGadgetListEnd,
};

// Page for the camera slot chosen in window 31. Storing and going back both return there, and both
// run a handler on the way, OnCameraStorePress or OnCameraBackPress. The back buttons of windows
// 23 to 31 have only a ShowWindowId, so do not drop the handler here to match them.
const GadgetDescription kInGameWindow32Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Width = 2520, .Height = 72, .HitWidth = 2520, .HitHeight = 72,
     .OnDraw = &DrawOptionsButton, .Arg1 = 1, .Arg2 = 1490},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Y = 160, .Width = 2520, .Height = 72, .HitWidth = 2520,
     .HitHeight = 72, .OnDraw = &DrawOptionsButton, .Arg2 = 1686},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnCameraStorePress, .ShowWindowId = 31,
     .HidesWindow = 1, .X = 20, .Y = 980, .Width = 2520, .Height = 72, .HitWidth = 2520, .HitHeight = 96,
     .OnDraw = &DrawOptionsButton, .Arg2 = 1489, .Arg3 = 199, .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &ToggleOptionsMenu, .X = 20, .Y = 1100, .Width = 1240,
     .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg2 = 142, .Arg3 = 199,
     .Options = 1, .SoundIndex = 23},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnCameraBackPress, .ShowWindowId = 31, .HidesWindow = 1,
     .X = 1280, .Y = 1100, .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96,
     .OnDraw = &DrawOptionsButton, .Arg1 = 2, .Arg2 = 20, .Arg3 = 185, .Options = 1, .SoundIndex = 23},
    kInGameGadgetListEnd,
};

// Two buttons have the same rectangle at X 20, Y 1100: one closes the menu and has Value1 1, the
// other calls OnObjectiveButtonPress and has Value1 2. The back button to window 22 also has
// Value1 1. OnObjectivePageButtonFrame is set on the three of them and has only Value1 to tell the
// two sets apart, so a new button must carry the number of the set it belongs to.
const GadgetDescription kInGameWindow33Gadgets[] = {
    {.Type = kGadgetTextBox, .KeyId = 18, .X = 20, .Width = 2456, .Height = 1000, .HitWidth = 2456,
     .HitHeight = 1000, .OnDraw = &DrawObjectiveText, .ScrollBarOnDraw = &DrawScrollBar},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &ToggleOptionsMenu, .Value1 = 1, .X = 20, .Y = 1100,
     .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnFrame = &OnObjectivePageButtonFrame,
     .OnDraw = &DrawOptionsButton, .Arg1 = 1, .Arg2 = 142, .Arg3 = 199, .Options = 1, .SoundIndex = 23},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnObjectiveButtonPress, .Value1 = 2, .X = 20, .Y = 1100,
     .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnFrame = &OnObjectivePageButtonFrame,
     .OnDraw = &DrawOptionsButton, .Arg1 = 3, .Arg2 = 11, .Arg3 = 199, .Options = 1, .SoundIndex = 23},
    {.Type = kGadgetClickButton, .KeyId = 3, .ShowWindowId = 22, .HidesWindow = 1, .Value1 = 1, .X = 1280, .Y = 1100,
     .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnFrame = &OnObjectivePageButtonFrame,
     .OnDraw = &DrawOptionsButton, .Arg1 = 2, .Arg2 = 20, .Arg3 = 185, .Options = 1, .SoundIndex = 21},
    kInGameGadgetListEnd,
};

// Both questions go to window 35, and Value1 says which one was asked: 1 and 3 here, while window
// 22 uses 2 for its own. A further question needs a number not yet taken in either list. Value2
// repeats the row's Arg2, 12 and 13, in the same way as in window 22.
const GadgetDescription kInGameWindow34Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Width = 2520, .Height = 72, .HitWidth = 2520, .HitHeight = 72,
     .OnDraw = &DrawOptionsButton, .Arg1 = 1, .Arg2 = 1266},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnConfirmPageOpen, .ShowWindowId = 35, .HidesWindow = 1,
     .Value1 = 1, .Value2 = 12, .X = 20, .Y = 160, .Width = 2520, .Height = 72, .HitWidth = 2520, .HitHeight = 96,
     .OnDraw = &DrawQuitButton, .Arg2 = 12, .Arg3 = 184, .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnConfirmPageOpen, .ShowWindowId = 35, .HidesWindow = 1,
     .Value1 = 3, .Value2 = 13, .X = 20, .Y = 320, .Width = 2520, .Height = 72, .HitWidth = 2520, .HitHeight = 96,
     .OnDraw = &DrawOptionsButton, .Arg2 = 13, .Arg3 = 210, .Options = 1, .SoundIndex = 21},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &ToggleOptionsMenu, .X = 20, .Y = 1100, .Width = 1240,
     .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg2 = 142, .Arg3 = 199,
     .Options = 1, .SoundIndex = 23},
    {.Type = kGadgetClickButton, .KeyId = 3, .ShowWindowId = 22, .HidesWindow = 1, .X = 1280, .Y = 1100,
     .Width = 1240, .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg1 = 2,
     .Arg2 = 20, .Arg3 = 185, .Options = 1, .SoundIndex = 23},
    kInGameGadgetListEnd,
};

// Shared confirmation page, reached from windows 22 and 34. Neither answer has a ShowWindowId,
// since one fixed number could not lead back to both; OnConfirmYes and OnConfirmNo must decide
// where to go and must hide the page themselves, HidesWindow being 0 as well. The question was set
// earlier by the row that opened the page, through OnConfirmPageOpen with its Value1 and Value2.
const GadgetDescription kInGameWindow35Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Width = 2520, .Height = 72, .HitWidth = 2520, .HitHeight = 72,
     .OnDraw = &DrawOptionsButton, .Arg1 = 1, .Arg2 = 3},
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 20, .Y = 300, .Width = 2520, .Height = 72, .HitWidth = 2520,
     .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg2 = 15},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnConfirmYes, .X = 20, .Y = 700, .Width = 2520,
     .Height = 72, .HitWidth = 2520, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg2 = 21, .Arg3 = 199,
     .Options = 1, .SoundIndex = 23},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &ToggleOptionsMenu, .X = 20, .Y = 1100, .Width = 1240,
     .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg2 = 142, .Arg3 = 199,
     .Options = 1, .SoundIndex = 23},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnConfirmNo, .X = 1280, .Y = 1100, .Width = 1240,
     .Height = 72, .HitWidth = 1240, .HitHeight = 96, .OnDraw = &DrawOptionsButton, .Arg1 = 2, .Arg2 = 20,
     .Arg3 = 185, .Options = 1, .SoundIndex = 23},
    kInGameGadgetListEnd,
};

// Text with a button that only sets HidesWindow: no handler and no next window, so a press does
// nothing but close the dialog. The text ends at 20 + 600 = 620, above the button at 632, and the
// button ends at 760, the height of window 36.
const GadgetDescription kInGameWindow36Gadgets[] = {
    {.Type = kGadgetTextBox, .KeyId = 1, .X = 20, .Y = 20, .Width = 1600, .Height = 600, .HitWidth = 1600,
     .HitHeight = 600, .OnDraw = &DrawGeneralText, .ScrollBarOnDraw = &DrawScrollBar},
    {.Type = kGadgetClickButton, .KeyId = 2, .HidesWindow = 1, .X = 540, .Y = 632, .Width = 256, .Height = 128,
     .HitWidth = 256, .HitHeight = 128, .OnDraw = &DrawSpriteButton, .Arg1 = 67, .SoundIndex = 23},
    kInGameGadgetListEnd,
};

// Like window 36 but 400 units narrower, with a second button that calls OnFightButtonPress and
// leaves the dialog open, since it does not set HidesWindow. That button is drawn 128 by 128 but
// is hit only in the 32 unit square from 32 to 64 both ways, and the close button only in 176 by
// 88 of its 256 by 128.
const GadgetDescription kInGameWindow37Gadgets[] = {
    {.Type = kGadgetTextBox, .KeyId = 18, .X = 20, .Y = 20, .Width = 1200, .Height = 600, .HitWidth = 1200,
     .HitHeight = 600, .OnDraw = &DrawFirstFightText, .ScrollBarOnDraw = &DrawScrollBar},
    {.Type = kGadgetClickButton, .KeyId = 2, .HidesWindow = 1, .X = 540, .Y = 632, .Width = 256, .Height = 128,
     .HitWidth = 176, .HitHeight = 88, .OnDraw = &DrawSpriteButton, .Arg1 = 67, .SoundIndex = 23},
    {.Type = kGadgetClickButton, .KeyId = 2, .OnLeftPress = &OnFightButtonPress, .X = 40, .Y = 632, .Width = 128,
     .Height = 128, .HitX = 32, .HitY = 32, .HitWidth = 32, .HitHeight = 32, .OnDraw = &DrawFightButton},
    kInGameGadgetListEnd,
};

// The text fills the space between the icon row and the button below: icons end at 40 + 128 = 168,
// the text runs from 200 to 1012 and the button starts at 1032. A taller icon or text must fit
// within these gaps.
constexpr GadgetDescription kInGameWindow38Row0 =
    {.Type = kGadgetTextBox, .KeyId = 18, .X = 20, .Y = 200, .Width = 1992, .Height = 812, .HitWidth = 1992,
     .HitHeight = 812, .OnDraw = &DrawPlayerInfo, .ScrollBarOnDraw = &DrawScrollBar};
// Template for the eleven icons, never listed itself. InGameInfoIcon replaces X, Arg1 and
// TooltipId; Y, size, KeyId and the draw callback are taken from here, so a change to one of those
// moves or alters the whole row of icons.
constexpr GadgetDescription kInGameWindow38Row1 =
    {.Type = kGadgetClickButton, .KeyId = 1, .X = 280, .Y = 40, .Width = 128, .Height = 128, .HitWidth = 128,
     .HitHeight = 128, .TooltipId = 1518, .OnDraw = &DrawSpriteButton, .Arg1 = 101};
// The number in the name is the place in the finished list: the text is 0, the icons 1 to 11, this
// button 12. It ends at 1032 + 128 = 1160, the full height of window 38.
constexpr GadgetDescription kInGameWindow38Row12 =
    {.Type = kGadgetClickButton, .KeyId = 2, .OnLeftPress = &OnPlayerInfoButtonPress, .X = 40, .Y = 1032,
     .Width = 128, .Height = 128, .HitWidth = 128, .HitHeight = 128, .OnDraw = &DrawSpriteButton, .Arg1 = 199};

// First of two fixed buttons at the left of the bar, before the message tabs. It calls the same
// OnObjectiveButtonPress as the second left button in window 33, so a change to that handler
// affects both places.
constexpr GadgetDescription kInGameWindow39Row0 =
    {.Type = kGadgetClickButton, .KeyId = 1, .OnLeftPress = &OnObjectiveButtonPress, .Width = 88, .Height = 128,
     .HitWidth = 88, .HitHeight = 128, .TooltipId = 2163, .OnDraw = &DrawSpriteButton, .Arg1 = 139, .Arg2 = 1,
     .SoundIndex = 14};
// Stands at X 88, directly after the 88 wide button before it, and ends at 176 where the message
// tabs start. Widening either fixed button means moving the base in InGameMessageTab too. Unlike
// the button before it, this one has a frame callback.
constexpr GadgetDescription kInGameWindow39Row1 =
    {.Type = kGadgetClickButton, .KeyId = 1, .OnLeftPress = &OnAllyTabPress, .X = 88, .Width = 88, .Height = 128,
     .HitWidth = 88, .HitHeight = 128, .TooltipId = 262, .OnFrame = &OnAllyTabFrame, .OnDraw = &DrawSpriteButton,
     .Arg1 = 153, .Arg2 = 1, .SoundIndex = 14};
// Template for the sixteen message tabs. InGameMessageTab sets position, KeyId, slot and sprite;
// size, both press handlers, the draw callback and the sound come from here. With slot 0 and frame
// 1 the helper gives back exactly this row.
constexpr GadgetDescription kInGameWindow39Row2 =
    {.Type = kGadgetClickButton, .KeyId = 1, .OnLeftPress = &OnMessageTabPress,
     .OnRightPress = &OnMessageTabRightPress, .X = 176, .Width = 88, .Height = 128, .HitWidth = 88, .HitHeight = 128,
     .OnDraw = &DrawSpriteButton, .Arg1 = 127, .Arg2 = 1, .SoundIndex = 14};
// Not in a window's list: it is the known result that the static_assert below compares with
// InGameMessageTab(1, 2). Its values follow from the rule, X 176 + 88 = 264, KeyId 1 + 1 = 2 and
// Value1 1. A change to the rule or to the template row must be repeated here, or the build stops.
constexpr GadgetDescription kInGameWindow39Row3 =
    {.Type = kGadgetClickButton, .KeyId = 2, .OnLeftPress = &OnMessageTabPress,
     .OnRightPress = &OnMessageTabRightPress, .Value1 = 1, .X = 264, .Width = 88, .Height = 128, .HitWidth = 88,
     .HitHeight = 128, .OnDraw = &DrawSpriteButton, .Arg1 = 127, .Arg2 = 2, .SoundIndex = 14};

// The first and third buttons have the same rectangle at X 88 but different handlers, art and
// frame callbacks, UpdateCloseButton and UpdateAcknowledgeButton; those callbacks have to settle
// which of the two is in use. With kAnchorBottom, Y 20 is counted from the lower edge: in the 440
// high window the buttons start at 440 - 20 - 88 = 332, clear of the text that ends at 308. The
// button with OnEventGotoPress leaves the message open, as it is the only one here without
// HidesWindow.
const GadgetDescription kInGameWindow40Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 5, .OnLeftPress = &OnEventClosePress, .HidesWindow = 1,
     .Anchor = kAnchorBottom, .X = 88, .Y = 20, .Width = 88, .Height = 88, .HitWidth = 88, .HitHeight = 88,
     .OnFrame = &UpdateCloseButton, .OnDraw = &DrawSpriteButton, .Arg1 = 142, .Arg2 = 1, .SoundIndex = 24},
    {.Type = kGadgetClickButton, .KeyId = 5, .HidesWindow = 1, .Anchor = kAnchorBottom, .X = 264, .Y = 20,
     .Width = 88, .Height = 88, .HitWidth = 88, .HitHeight = 88, .OnFrame = &UpdateCloseButton,
     .OnDraw = &DrawSpriteButton, .Arg1 = 167, .Arg2 = 1, .SoundIndex = 23},
    {.Type = kGadgetClickButton, .KeyId = 5, .OnLeftPress = &OnEventHandButtonPress, .HidesWindow = 1,
     .Anchor = kAnchorBottom, .X = 88, .Y = 20, .Width = 88, .Height = 88, .HitWidth = 88, .HitHeight = 88,
     .OnFrame = &UpdateAcknowledgeButton, .OnDraw = &DrawSpriteButton, .Arg1 = 167, .Arg2 = 1, .SoundIndex = 23},
    {.Type = kGadgetClickButton, .KeyId = 5, .OnLeftPress = &OnEventGotoPress, .Anchor = kAnchorBottom, .X = 440,
     .Y = 20, .Width = 88, .Height = 88, .HitWidth = 88, .HitHeight = 88, .OnFrame = &UpdateGotoButton,
     .OnDraw = &DrawSpriteButton, .Arg1 = 133, .Arg2 = 1, .SoundIndex = 14},
    {.Type = kGadgetTextBox, .KeyId = 1, .X = 20, .Y = 20, .Width = 1096, .Height = 288, .HitWidth = 1096,
     .HitHeight = 288, .OnDraw = &DrawEventMessageText, .ScrollBarOnDraw = &DrawScrollBar},
    kInGameGadgetListEnd,
};

// A single gadget that takes both mouse buttons, with one handler each. The window that holds it
// has the same rectangle as window 44, so what is placed here lies over the same part of the
// screen as the script buttons.
const GadgetDescription kInGameWindow41Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 1, .OnLeftPress = &OnReaperTalismanPress,
     .OnRightPress = &OnReaperTalismanRightPress, .Y = 12, .Width = 264, .Height = 264, .HitWidth = 264,
     .HitHeight = 264, .TooltipId = 2235, .OnFrame = &OnReaperTalismanFrame, .OnDraw = &DrawReaperTalisman},
    kInGameGadgetListEnd,
};

// Six labels come first in window 42, and the numbers in the row names are places in the finished
// list. This one and the next three are column headings at Y 0 for the player rows below.
// DrawAllyLabel draws them and takes what to show from Arg2; Arg1 is set to 1 on this one only.
constexpr GadgetDescription kInGameWindow42Row0 =
    {.Type = kGadgetClickButton, .KeyId = 1, .X = 40, .Width = 40, .Height = 40, .HitWidth = 40, .HitHeight = 40,
     .OnDraw = &DrawAllyLabel, .Arg1 = 1, .Arg2 = 58};
constexpr GadgetDescription kInGameWindow42Row1 =
    {.Type = kGadgetClickButton, .KeyId = 2, .X = 860, .Width = 40, .Height = 40, .HitWidth = 40, .HitHeight = 40,
     .OnDraw = &DrawAllyLabel, .Arg2 = 262};
constexpr GadgetDescription kInGameWindow42Row2 =
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 1200, .Width = 40, .Height = 40, .HitWidth = 40, .HitHeight = 40,
     .OnDraw = &DrawAllyLabel, .Arg2 = 1567};
constexpr GadgetDescription kInGameWindow42Row3 =
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 1600, .Width = 40, .Height = 40, .HitWidth = 40, .HitHeight = 40,
     .OnDraw = &DrawAllyLabel, .Arg2 = 2907};
// Start of the lower part: this label and the next stand at Y 580, below the last player row,
// whose lowest gadgets end at 440 + 120 = 560. A fifth player row would run into them.
constexpr GadgetDescription kInGameWindow42Row4 =
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 80, .Y = 580, .Width = 40, .Height = 40, .HitWidth = 40,
     .HitHeight = 40, .OnDraw = &DrawAllyLabel, .Arg2 = 1568};
constexpr GadgetDescription kInGameWindow42Row5 =
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 760, .Y = 580, .Width = 40, .Height = 40, .HitWidth = 40,
     .HitHeight = 40, .OnDraw = &DrawAllyLabel, .Arg2 = 1613};
// Four rows from here on are templates for one player each, written for player 1.
// InGameAllyRowGadget moves them down and puts the player number in Value1, which is how the
// shared handlers know the player. This one selects the player; its label has no Arg2, so the text
// does not come from the row as it does for the headings.
constexpr GadgetDescription kInGameWindow42Row6 =
    {.Type = kGadgetClickButton, .KeyId = 3, .OnLeftPress = &OnAllyRowSelect, .Value1 = 1, .X = 40, .Y = 120,
     .Width = 600, .Height = 80, .HitWidth = 600, .HitHeight = 80, .OnFrame = &OnAllyRowFrame,
     .OnDraw = &DrawAllyLabel, .SoundIndex = 14};
// The width 2160 does two jobs: it is the drawn width in the first player row, and it is the mark
// by which InGameAllyRowGadget recognises this gadget to narrow it for players 2 to 4. If the
// width is changed here, the test there must change too, or the other rows keep the wide form.
// Presses count only in the left 200 units in either form.
constexpr GadgetDescription kInGameWindow42Row7 =
    {.Type = kGadgetClickButton, .KeyId = 10, .OnLeftPress = &OnAllyButtonPress, .Value1 = 1, .X = 800, .Y = 120,
     .Width = 2160, .Height = 80, .HitWidth = 200, .HitHeight = 80, .OnDraw = &DrawAllyRowState, .Arg1 = 149,
     .SoundIndex = 14};
// Sits 20 units lower than the name and state gadgets of its player and is 120 high, so it is
// taller than the 100 unit step between players: at Y 140 it reaches 260, while the next player's
// button starts at 240.
constexpr GadgetDescription kInGameWindow42Row8 =
    {.Type = kGadgetClickButton, .KeyId = 10, .OnLeftPress = &OnAllyChatPress, .Value1 = 1, .X = 1280, .Y = 140,
     .Width = 120, .Height = 120, .HitWidth = 120, .HitHeight = 120, .OnDraw = &DrawAllyChatButton, .Arg1 = 270,
     .SoundIndex = 14};
// Has no press or frame callback and only shows something about the player in Value1. Being a
// template like the three rows before it, it must keep Y for player 1, since the helper adds the
// step to that value.
constexpr GadgetDescription kInGameWindow42Row9 =
    {.Type = kGadgetClickButton, .KeyId = 10, .Value1 = 1, .X = 1600, .Y = 140, .Width = 480, .Height = 120,
     .HitWidth = 480, .HitHeight = 120, .OnDraw = &DrawAllyRowGem, .Arg1 = 269, .SoundIndex = 14};
// First of three share buttons, 160 units apart at Y 660, 820 and 980. They use the same frame
// callback and differ in handler, tooltip and sprite. The first two belong with a slider and a
// label to their right, listed directly after each button.
constexpr GadgetDescription kInGameWindow42Row22 =
    {.Type = kGadgetClickButton, .KeyId = 10, .OnLeftPress = &OnShareManaPress, .X = 40, .Y = 660, .Width = 256,
     .Height = 128, .HitWidth = 256, .HitHeight = 128, .TooltipId = 1569, .OnFrame = &OnShareButtonFrame,
     .OnDraw = &DrawSpriteButton, .Arg1 = 146, .SoundIndex = 14};
// Label under the first slider. It has the same Arg2 as the label below for gold, so Options is
// what separates them, 1 here and 2 there; copying this row without changing Options would show
// the first one twice.
constexpr GadgetDescription kInGameWindow42Row23 =
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 760, .Y = 768, .Width = 40, .Height = 40, .HitWidth = 40,
     .HitHeight = 40, .OnDraw = &DrawAllyLabel, .Arg2 = 262, .Options = 1, .SoundIndex = 14};
// Amount for the first share button, from 1 to 100, so zero cannot be chosen. The row has no press
// or frame callback, which means the share handler has to fetch the position itself. It ends at
// 700 + 64 = 764, just above its label at 768.
constexpr GadgetDescription kInGameWindow42Row24 =
    {.Type = kGadgetHorizontalSlider, .KeyId = 3, .Value1 = 1, .Value2 = 100, .X = 470, .Y = 700, .Width = 800,
     .Height = 64, .HitWidth = 800, .HitHeight = 64, .OnDraw = &DrawSliderWithRange, .Arg2 = 1, .Arg3 = 100,
     .SoundIndex = 14};
// Gold repeats the three rows before it 160 units lower: button 660 to 820, label 768 to 928,
// slider 700 to 860. Shift them as a group to keep button, slider and label in line.
constexpr GadgetDescription kInGameWindow42Row25 =
    {.Type = kGadgetClickButton, .KeyId = 10, .OnLeftPress = &OnShareGoldPress, .X = 40, .Y = 820, .Width = 256,
     .Height = 128, .HitWidth = 256, .HitHeight = 128, .TooltipId = 1570, .OnFrame = &OnShareButtonFrame,
     .OnDraw = &DrawSpriteButton, .Arg1 = 147, .SoundIndex = 14};
constexpr GadgetDescription kInGameWindow42Row26 =
    {.Type = kGadgetClickButton, .KeyId = 3, .X = 760, .Y = 928, .Width = 40, .Height = 40, .HitWidth = 40,
     .HitHeight = 40, .OnDraw = &DrawAllyLabel, .Arg2 = 262, .Options = 2, .SoundIndex = 14};
// Same fields as the slider above it except for Y, KeyId included. Nothing in the row says which
// amount it holds, so its place in the list and on the page is all that separates the two sliders.
constexpr GadgetDescription kInGameWindow42Row27 =
    {.Type = kGadgetHorizontalSlider, .KeyId = 3, .Value1 = 1, .Value2 = 100, .X = 470, .Y = 860, .Width = 800,
     .Height = 64, .HitWidth = 800, .HitHeight = 64, .OnDraw = &DrawSliderWithRange, .Arg2 = 1, .Arg3 = 100,
     .SoundIndex = 14};
// Third share button, with no slider beside it because it has no amount to set. It ends at 980 +
// 128 = 1108, within the 1120 of window 42, so there is no room for a fourth at the same spacing.
constexpr GadgetDescription kInGameWindow42Row28 =
    {.Type = kGadgetClickButton, .KeyId = 10, .OnLeftPress = &OnShareMapPress, .X = 40, .Y = 980, .Width = 256,
     .Height = 128, .HitWidth = 256, .HitHeight = 128, .TooltipId = 1571, .OnFrame = &OnShareButtonFrame,
     .OnDraw = &DrawSpriteButton, .Arg1 = 148, .SoundIndex = 14};
// Closes the window through ToggleAllyWindow and does not set HidesWindow, so showing and hiding
// stay in one handler. Both anchor flags are set, which puts X 88 and Y 20 in from the right and
// lower edges.
constexpr GadgetDescription kInGameWindow42Row29 =
    {.Type = kGadgetClickButton, .KeyId = 10, .OnLeftPress = &ToggleAllyWindow,
     .Anchor = kAnchorRight | kAnchorBottom, .X = 88, .Y = 20, .Width = 88, .Height = 88, .HitWidth = 88,
     .HitHeight = 88, .OnDraw = &DrawAllyWindowButton, .Arg1 = 142, .SoundIndex = 14};

// The alerts for a fight and for an alarm answer only the right button, while the middle one
// answers both with separate handlers. Each has a frame callback of its own. Only the first names
// a tooltip in its row.
const GadgetDescription kInGameWindow43Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 1, .OnRightPress = &OnFightAlertRightPress, .Value1 = 1, .Width = 128,
     .Height = 128, .HitWidth = 128, .HitHeight = 128, .TooltipId = 2165, .OnFrame = &OnFightAlertFrame,
     .OnDraw = &DrawSpriteButton, .Arg1 = 225, .SoundIndex = 14},
    {.Type = kGadgetClickButton, .KeyId = 2, .OnLeftPress = &OnCallToArmsPress,
     .OnRightPress = &OnCallToArmsRightPress, .Value1 = 1, .X = 136, .Width = 128, .Height = 128, .HitWidth = 128,
     .HitHeight = 128, .OnFrame = &OnCallToArmsFrame, .OnDraw = &DrawSpriteButton, .Arg1 = 223, .SoundIndex = 14},
    {.Type = kGadgetClickButton, .KeyId = 3, .OnRightPress = &OnAlarmAlertRightPress, .Value1 = 1, .X = 264,
     .Width = 128, .Height = 128, .HitWidth = 128, .HitHeight = 128, .OnFrame = &OnAlarmAlertFrame,
     .OnDraw = &DrawSpriteButton, .Arg1 = 219, .SoundIndex = 14},
    kInGameGadgetListEnd,
};

// The wide button uses one handler for both mouse buttons. The two small ones share
// OnScriptButtonPress and set neither Value1 nor Value2, which leaves KeyId, 244 and 241, as their
// identity; renumbering them changes what the handler sees.
const GadgetDescription kInGameWindow44Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 245, .OnLeftPress = &OnScriptButtonViewPress,
     .OnRightPress = &OnScriptButtonViewPress, .X = 12, .Y = 12, .Width = 256, .Height = 128, .HitWidth = 256,
     .HitHeight = 128, .TooltipId = 1644, .OnDraw = &DrawSpriteButton, .Arg1 = 172, .SoundIndex = 14},
    {.Type = kGadgetClickButton, .KeyId = 244, .OnLeftPress = &OnScriptButtonPress, .X = 12, .Y = 148, .Width = 128,
     .Height = 128, .HitWidth = 128, .HitHeight = 128, .TooltipId = 1645, .OnDraw = &DrawSpriteButton, .Arg1 = 171,
     .SoundIndex = 14},
    {.Type = kGadgetClickButton, .KeyId = 241, .OnLeftPress = &OnScriptButtonPress, .X = 148, .Y = 148, .Width = 128,
     .Height = 128, .HitWidth = 128, .HitHeight = 128, .TooltipId = 2130, .OnDraw = &DrawSpriteButton, .Arg1 = 170,
     .SoundIndex = 14},
    kInGameGadgetListEnd,
};

// One of a set of status boxes, windows 45 to 50: a single gadget as large as its window, with a
// tooltip and a draw callback but no press callback. Size is written both here and in the window
// row, so a resize has to be done in both.
const GadgetDescription kInGameWindow45Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 1, .Width = 444, .Height = 128, .HitWidth = 444, .HitHeight = 128,
     .TooltipId = 1671, .OnDraw = &DrawTimerBox, .Arg1 = 267},
    kInGameGadgetListEnd,
};

const GadgetDescription kInGameWindow46Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 1, .Width = 444, .Height = 128, .HitWidth = 444, .HitHeight = 128,
     .TooltipId = 82, .OnDraw = &DrawScoreBox, .Arg1 = 266},
    kInGameGadgetListEnd,
};

// Same shape as the score box in window 46, and its window has the same place on screen, so the
// two are alternatives for one spot rather than neighbours.
const GadgetDescription kInGameWindow47Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 1, .Width = 444, .Height = 128, .HitWidth = 444, .HitHeight = 128,
     .TooltipId = 1673, .OnDraw = &DrawKingOfTheHillBox, .Arg1 = 268},
    kInGameGadgetListEnd,
};

const GadgetDescription kInGameWindow48Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 1, .Width = 444, .Height = 128, .HitWidth = 444, .HitHeight = 128,
     .TooltipId = 1672, .OnDraw = &DrawKillsBox, .Arg1 = 265},
    kInGameGadgetListEnd,
};

const GadgetDescription kInGameWindow49Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 1, .Width = 256, .Height = 128, .HitWidth = 256, .HitHeight = 128,
     .TooltipId = 1681, .OnDraw = &DrawSlapsBox, .Arg1 = 264},
    kInGameGadgetListEnd,
};

// Differs from the boxes before it in having no Arg1, so its draw callback gets no sprite number
// from the row and must find out for itself what to draw.
const GadgetDescription kInGameWindow50Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 1, .Width = 256, .Height = 128, .HitWidth = 256, .HitHeight = 128,
     .TooltipId = 2127, .OnDraw = &DrawNextRoomBox},
    kInGameGadgetListEnd,
};

// Built like the event message in window 40 but without frame callbacks: both buttons are fixed at
// X 88 and 264, and each runs its own handler and also hides the window.
const GadgetDescription kInGameWindow51Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 5, .OnLeftPress = &OnWonLevelLeavePress, .HidesWindow = 1,
     .Anchor = kAnchorBottom, .X = 88, .Y = 20, .Width = 88, .Height = 88, .HitWidth = 88, .HitHeight = 88,
     .OnDraw = &DrawSpriteButton, .Arg1 = 142, .Arg2 = 1, .SoundIndex = 24},
    {.Type = kGadgetClickButton, .KeyId = 5, .OnLeftPress = &OnWonLevelStayPress, .HidesWindow = 1,
     .Anchor = kAnchorBottom, .X = 264, .Y = 20, .Width = 88, .Height = 88, .HitWidth = 88, .HitHeight = 88,
     .OnDraw = &DrawSpriteButton, .Arg1 = 167, .Arg2 = 1, .SoundIndex = 23},
    {.Type = kGadgetTextBox, .KeyId = 1, .X = 20, .Y = 20, .Width = 1096, .Height = 144, .HitWidth = 1096,
     .HitHeight = 144, .OnDraw = &DrawWonLevelText, .ScrollBarOnDraw = &DrawScrollBar},
    kInGameGadgetListEnd,
};

// List for the input method editor, the part of the system that offers characters while typing.
// Entries come from CountImeCandidates and GetImeCandidateText when needed. Unlike the other list
// boxes it has no press handler, so it shows candidates but a click in it calls nothing.
const GadgetDescription kInGameWindow52Gadgets[] = {
    {.Type = kGadgetListBox, .KeyId = 3, .Width = 400, .Height = 600, .HitWidth = 400, .HitHeight = 600,
     .OnFrame = &OnListRowFrame, .OnDraw = &DrawImeCandidateList, .SoundIndex = 22,
     .CountCallback = &CountImeCandidates, .ItemTextCallback = &GetImeCandidateText,
     .ScrollBarOnDraw = &DrawScrollBar},
    kInGameGadgetListEnd,
};

// One line of text in a window that is 100 units wider than the gadget. The row names no text and
// no tooltip, so what appears is up to DrawInfoLine alone.
const GadgetDescription kInGameWindow53Gadgets[] = {
    {.Type = kGadgetClickButton, .KeyId = 3, .Width = 1440, .Height = 88, .HitWidth = 1440, .HitHeight = 88,
     .OnDraw = &DrawInfoLine},
    kInGameGadgetListEnd,
};

// Windows 2 and 3 (spell and workshop pages): window 1's scroll buttons
// with the page's window id as Value2, and window 1's cell with the page's
// callbacks, a 256 x 128 rectangle hit in its left 212 units and the page's
// selection art (Arg2).
constexpr GadgetDescription InGamePageScrollButton(GadgetDescription row, int32_t windowId)
{
    // The row comes in by value, so window 1's template stays as it is. The scroll callbacks are
    // shared by the pages and learn from Value2 which page to scroll; left at 1, the buttons on
    // windows 2 and 3 would name the room page. Direction in Value1 is kept.
    row.Value2 = windowId;
    return row;
}
// Builds the item cell of a page from the room cell. A press handler may be nullptr, as for the
// right button on the spell page. Art goes to Arg2: 175 for spells and 176 for the workshop, next
// to 174 in the room cell.
constexpr GadgetDescription InGamePageCell(GadgetPressCallback left, GadgetPressCallback right,
                                           GadgetFrameCallback frame, int32_t art)
{
    // Starting from a copy carries over what is not set below: Type, KeyId 2, Value1 1 and
    // SoundIndex 5. A field added to the room cell later is carried over as well, and must be
    // reset here if it should not apply to the other pages.
    GadgetDescription row = kInGameWindow1Row2;
    row.OnLeftPress = left;
    row.OnRightPress = right;
    row.OnFrame = frame;
    row.OnDraw = &DrawPanelItem;
    row.X = 0;
    row.Y = 0;
    // The rectangle is wider than the room cell's 212, but the hit width further down stays 212,
    // so the right 256 - 212 = 44 units are drawn and do not react. The remaining position and hit
    // values equal those of the room cell and are set again so that they hold even if that row
    // moves.
    row.Width = 256;
    row.Height = 128;
    row.HitX = 0;
    row.HitY = 0;
    row.HitWidth = 212;
    row.HitHeight = 128;
    row.Arg1 = 14;
    row.Arg2 = art;
    row.Arg3 = 0;
    return row;
}

const GadgetDescription kInGameWindow1Gadgets[] = {
    kInGameWindow1Row0,
    kInGameWindow1Row1,
    kInGameWindow1Row2,
    kInGameGadgetListEnd,
};
// Direction and item callbacks differ per page, but the order is the same as in window 1: both
// scroll buttons, then the cell. The id passed to the scroll buttons must match the Id in
// kInGameWindow2.
const GadgetDescription kInGameWindow2Gadgets[] = {
    InGamePageScrollButton(kInGameWindow1Row0, 2),
    InGamePageScrollButton(kInGameWindow1Row1, 2),
    InGamePageCell(&OnSpellItemPress, nullptr, &OnSpellItemFrame, 175),
    kInGameGadgetListEnd,
};
// The workshop page, unlike the spell page, has a handler for the right button too. The number 3
// given to the scroll buttons is the Id of kInGameWindow3 and has to change with it.
const GadgetDescription kInGameWindow3Gadgets[] = {
    InGamePageScrollButton(kInGameWindow1Row0, 3),
    InGamePageScrollButton(kInGameWindow1Row1, 3),
    InGamePageCell(&OnWorkshopItemPress, &OnWorkshopItemRightPress, &OnWorkshopItemFrame, 176),
    kInGameGadgetListEnd,
};

// Windows 7 to 17: one creature cell each, for its creature group (Value2).
constexpr GadgetDescription InGameCreatureCell(int32_t group, int32_t tooltip)
{
    // A copy again, so the eleven windows differ from the template only in the two fields set
    // below. Size, hit box and callbacks are changed for them together in kInGameWindow7Row0.
    GadgetDescription row = kInGameWindow7Row0;
    row.Value2 = group;
    // A tooltip of 0 is the same as leaving the field out of the row; ten of the eleven calls pass
    // it.
    row.TooltipId = tooltip;
    return row;
}
// Group 0 is given even though it equals the default, to keep the call alike for the eleven
// windows. Groups do not follow the window ids: windows 7, 8 and 9 have 0, 5 and 20, and window 12
// has 4. Groups 0, 5 and 4 also appear in window 6, with the same cell callbacks.
const GadgetDescription kInGameWindow7Gadgets[] = {InGameCreatureCell(0, 0), kInGameGadgetListEnd};
const GadgetDescription kInGameWindow8Gadgets[] = {InGameCreatureCell(5, 0), kInGameGadgetListEnd};
const GadgetDescription kInGameWindow9Gadgets[] = {InGameCreatureCell(20, 0), kInGameGadgetListEnd};
const GadgetDescription kInGameWindow10Gadgets[] = {InGameCreatureCell(21, 0), kInGameGadgetListEnd};
const GadgetDescription kInGameWindow11Gadgets[] = {InGameCreatureCell(23, 0), kInGameGadgetListEnd};
const GadgetDescription kInGameWindow12Gadgets[] = {InGameCreatureCell(4, 0), kInGameGadgetListEnd};
const GadgetDescription kInGameWindow13Gadgets[] = {InGameCreatureCell(22, 0), kInGameGadgetListEnd};
const GadgetDescription kInGameWindow14Gadgets[] = {InGameCreatureCell(24, 0), kInGameGadgetListEnd};
// The one creature window that names a tooltip in its row.
const GadgetDescription kInGameWindow15Gadgets[] = {InGameCreatureCell(27, 2340), kInGameGadgetListEnd};
const GadgetDescription kInGameWindow16Gadgets[] = {InGameCreatureCell(26, 0), kInGameGadgetListEnd};
const GadgetDescription kInGameWindow17Gadgets[] = {InGameCreatureCell(25, 0), kInGameGadgetListEnd};

// Window 38: icon n (0-10) of the player information, 160 units apart, with
// its sprite (Arg1) and tooltip.
constexpr GadgetDescription InGameInfoIcon(int32_t n, int32_t sprite)
{
    GadgetDescription row = kInGameWindow38Row1;
    // The sum is an int and is narrowed by an explicit cast to the type of X. The largest slot is
    // 10, giving 280 + 1600 = 1880, which fits easily, and the icon ends at 2008, inside the 2056
    // units of window 38. Another icon at this spacing would end at 2168 and stick out.
    row.X = int16_t(280 + 160 * n);
    row.Arg1 = sprite;
    // Tooltips are numbered without gaps in icon order, 1518 for icon 0 up to 1528 for icon 10.
    // Reordering the icons in the list therefore changes which tooltip they get, unlike the
    // sprite, which is passed in.
    row.TooltipId = 1518 + n;
    return row;
}
// Sprites follow no rule and so are given one by one, while n must count up from 0 without a gap
// or a repeat: a repeated n puts two icons in the same place with the same tooltip.
const GadgetDescription kInGameWindow38Gadgets[] = {
    kInGameWindow38Row0,
    InGameInfoIcon(0, 101),
    InGameInfoIcon(1, 99),
    InGameInfoIcon(2, 105),
    InGameInfoIcon(3, 102),
    InGameInfoIcon(4, 98),
    InGameInfoIcon(5, 117),
    InGameInfoIcon(6, 104),
    InGameInfoIcon(7, 115),
    InGameInfoIcon(8, 116),
    InGameInfoIcon(9, 100),
    InGameInfoIcon(10, 103),
    kInGameWindow38Row12,
    kInGameGadgetListEnd,
};

// Window 39: message tab n (0-15, its slot index as Value1), 88 units apart,
// with the sprite frame of Arg2.
constexpr GadgetDescription InGameMessageTab(int32_t n, int32_t frame)
{
    GadgetDescription row = kInGameWindow39Row2;
    // The first tab stands at 176, after the two fixed buttons of 88 units each. Tab 7 ends at 176
    // + 616 + 88 = 880; tab 8 would end at 968 and already passes the 948 units of window 39, so
    // the later tabs lie partly or wholly outside the window's rectangle.
    row.X = int16_t(176 + 88 * n);
    // KeyId counts from 1 and the slot in Value1 from 0, so the two are always one apart. Handlers
    // that need the slot should read Value1. KeyId 1 is also used by the two fixed buttons, so it
    // does not single out tab 0 in the list.
    row.KeyId = n + 1;
    row.Value1 = n;
    row.Arg1 = 127;
    // The frame is a parameter and not n + 1, because the list below breaks that pattern for one
    // tab.
    row.Arg2 = frame;
    row.Arg3 = 0;
    return row;
}
// Every field of two rows alike.
constexpr bool InGameSameRow(const GadgetDescription& a, const GadgetDescription& b)
{
    // Comparing field by field works in a constant expression and leaves padding bytes out of it.
    // The price is that the list must be kept up by hand: a field added to GadgetDescription and
    // not added here can differ without the static_assert noticing.
    return a.Type == b.Type && a.KeyId == b.KeyId && a.Group == b.Group && a.OnLeftPress == b.OnLeftPress &&
           a.OnRightPress == b.OnRightPress && a.ShowWindowId == b.ShowWindowId && a.HidesWindow == b.HidesWindow &&
           a.Value1 == b.Value1 && a.Value2 == b.Value2 && a.Anchor == b.Anchor && a.X == b.X && a.Y == b.Y &&
           a.Width == b.Width && a.Height == b.Height && a.HitX == b.HitX && a.HitY == b.HitY &&
           a.HitWidth == b.HitWidth && a.HitHeight == b.HitHeight && a.TooltipId == b.TooltipId &&
           a.OnFrame == b.OnFrame && a.OnDraw == b.OnDraw && a.Arg1 == b.Arg1 && a.Arg2 == b.Arg2 &&
           a.Arg3 == b.Arg3 && a.Options == b.Options && a.SoundIndex == b.SoundIndex &&
           a.CountCallback == b.CountCallback && a.ItemTextCallback == b.ItemTextCallback &&
           a.ScrollBarOnDraw == b.ScrollBarOnDraw;
}
// The second tab, written out in full, is what the rule makes of it.
static_assert(InGameSameRow(InGameMessageTab(1, 2), kInGameWindow39Row3));
// The fixed buttons come first, then the tabs in slot order. Frames are n + 1, so slot 6 has 7 and
// slot 8 has 9; slot 7 is the exception with 0.
const GadgetDescription kInGameWindow39Gadgets[] = {
    kInGameWindow39Row0,
    kInGameWindow39Row1,
    InGameMessageTab(0, 1),
    InGameMessageTab(1, 2),
    InGameMessageTab(2, 3),
    InGameMessageTab(3, 4),
    InGameMessageTab(4, 5),
    InGameMessageTab(5, 6),
    InGameMessageTab(6, 7),
    InGameMessageTab(7, 0),   // the ninth gadget's frame is 0
    InGameMessageTab(8, 9),
    InGameMessageTab(9, 10),
    InGameMessageTab(10, 11),
    InGameMessageTab(11, 12),
    InGameMessageTab(12, 13),
    InGameMessageTab(13, 14),
    InGameMessageTab(14, 15),
    InGameMessageTab(15, 16),
    kInGameGadgetListEnd,
};

// Window 42: player row r (1-4) is the first row's four gadgets moved 100 (r
// - 1) units down with Value1 r; only the first row's state button is 2160
// wide (hit in its left 200 units), the others are 200 wide.
constexpr GadgetDescription InGameAllyRowGadget(GadgetDescription row, int32_t r)
{
    // Works on a copy, with Y of the template as player 1's position: r = 1 adds nothing, r = 4
    // adds 300, so the name row goes from 120 to 420 and the chat button from 140 to 440. Passing
    // r = 0 would move the row up by 100, so r has to start at 1.
    row.Y = int16_t(row.Y + 100 * (r - 1));
    // The handlers and draw callbacks are the same for the four players, which makes this number
    // the only thing in the row that says whose row it is, apart from the position.
    row.Value1 = r;
    // The state button is recognised by its width, as no other template in window 42 is 2160 wide.
    // For r = 1 the test fails and the wide form stays. The hit values set inside equal those of
    // the template, so only the width really changes.
    if (r > 1 && row.Width == 2160) {
        row.Width = 200;
        row.HitX = 0;
        row.HitY = 0;
        row.HitWidth = 200;
        row.HitHeight = 80;
    }
    return row;
}
// Order matters to the names: six labels take places 0 to 5, then four gadgets for each of four
// players take 6 to 21, and the row named 22 follows. Within a player the order is name, state,
// chat, gem. Inserting a row shifts the later places away from the numbers in their names.
const GadgetDescription kInGameWindow42Gadgets[] = {
    kInGameWindow42Row0,
    kInGameWindow42Row1,
    kInGameWindow42Row2,
    kInGameWindow42Row3,
    kInGameWindow42Row4,
    kInGameWindow42Row5,
    InGameAllyRowGadget(kInGameWindow42Row6, 1),
    InGameAllyRowGadget(kInGameWindow42Row7, 1),
    InGameAllyRowGadget(kInGameWindow42Row8, 1),
    InGameAllyRowGadget(kInGameWindow42Row9, 1),
    InGameAllyRowGadget(kInGameWindow42Row6, 2),
    InGameAllyRowGadget(kInGameWindow42Row7, 2),
    InGameAllyRowGadget(kInGameWindow42Row8, 2),
    InGameAllyRowGadget(kInGameWindow42Row9, 2),
    InGameAllyRowGadget(kInGameWindow42Row6, 3),
    InGameAllyRowGadget(kInGameWindow42Row7, 3),
    InGameAllyRowGadget(kInGameWindow42Row8, 3),
    InGameAllyRowGadget(kInGameWindow42Row9, 3),
    InGameAllyRowGadget(kInGameWindow42Row6, 4),
    InGameAllyRowGadget(kInGameWindow42Row7, 4),
    InGameAllyRowGadget(kInGameWindow42Row8, 4),
    InGameAllyRowGadget(kInGameWindow42Row9, 4),
    kInGameWindow42Row22,
    kInGameWindow42Row23,
    kInGameWindow42Row24,
    kInGameWindow42Row25,
    kInGameWindow42Row26,
    kInGameWindow42Row27,
    kInGameWindow42Row28,
    kInGameWindow42Row29,
    kInGameGadgetListEnd,
};
// Window rows follow the same rule as gadget rows and leave out fields that are 0, so without
// Visible a window is marked as not shown. kWindowRepeating comes with OnCount here, which
// supplies the number of items for the one cell in the list. Windows 1 to 3 share CountPanelItems,
// so that callback has to tell them apart itself.
const WindowDescription kInGameWindow1{.Id = 1, .Flags = kWindowRepeating, .X = 580, .Y = 1488, .Width = 732,
    .Height = 468, .HitWidth = 732, .HitHeight = 468, .OnCount = &CountPanelItems, .Gadgets = kInGameWindow1Gadgets};
// Windows 2 and 3 have the same rectangle, flush with the right and lower edges: 1828 + 732 = 2560
// and 1452 + 468 = 1920. Both are left not visible, and only one can sensibly be shown at a time.
const WindowDescription kInGameWindow2{.Id = 2, .Flags = kWindowRepeating, .X = 1828, .Y = 1452, .Width = 732,
    .Height = 468, .HitWidth = 732, .HitHeight = 468, .OnCount = &CountPanelItems, .Gadgets = kInGameWindow2Gadgets};
const WindowDescription kInGameWindow3{.Id = 3, .Flags = kWindowRepeating, .X = 1828, .Y = 1452, .Width = 732,
    .Height = 468, .HitWidth = 732, .HitHeight = 468, .OnCount = &CountPanelItems, .Gadgets = kInGameWindow3Gadgets};
// Has neither a rectangle nor a gadget list, only its Id and flags. Code that walks the gadgets of
// each window must therefore allow for windows, this one and the next, whose Gadgets field was
// never set.
const WindowDescription kInGameWindow4{.Id = 4, .Visible = 1, .Flags = kWindowRepeating};
// Covers the same area as creature windows 8 to 17 and is marked visible while they are not. It
// has no gadgets, draw callback or count.
const WindowDescription kInGameWindow5{.Id = 5, .Visible = 1, .Y = 1452, .Width = 980, .Height = 468,
    .HitWidth = 980, .HitHeight = 468};
// Wide enough for its outermost gadget, which ends at 368 + 64 = 432; moving that column means
// widening the window as well.
const WindowDescription kInGameWindow6{.Id = 6, .Y = 200, .Width = 432, .Height = 400, .HitWidth = 432,
    .HitHeight = 400, .Gadgets = kInGameWindow6Gadgets};
// The exception among the creature windows: 432 high instead of 468, with a hit box that starts
// 400 units in and is 400 high. Windows 8 to 17 are hit from their left edge, so do not use this
// row as a pattern for them.
const WindowDescription kInGameWindow7{.Id = 7, .Flags = kWindowRepeating, .Y = 1452, .Width = 980, .Height = 432,
    .HitX = 400, .HitWidth = 732, .HitHeight = 400, .OnDraw = &DrawCreaturePortraitWindow,
    .OnCount = &CountPanelItems, .Gadgets = kInGameWindow7Gadgets};
// Windows 8 to 17 have identical rectangles and hit boxes and are told apart by Id and by the
// group in their one cell. DrawCreaturePortraitWindow is set for windows 7, 8, 12 and 15 only; the
// other seven have no draw callback.
const WindowDescription kInGameWindow8{.Id = 8, .Flags = kWindowRepeating, .Y = 1452, .Width = 980, .Height = 468,
    .HitWidth = 732, .HitHeight = 468, .OnDraw = &DrawCreaturePortraitWindow, .OnCount = &CountPanelItems,
    .Gadgets = kInGameWindow8Gadgets};
const WindowDescription kInGameWindow9{.Id = 9, .Flags = kWindowRepeating, .Y = 1452, .Width = 980, .Height = 468,
    .HitWidth = 732, .HitHeight = 468, .OnCount = &CountPanelItems, .Gadgets = kInGameWindow9Gadgets};
const WindowDescription kInGameWindow10{.Id = 10, .Flags = kWindowRepeating, .Y = 1452, .Width = 980, .Height = 468,
    .HitWidth = 732, .HitHeight = 468, .OnCount = &CountPanelItems, .Gadgets = kInGameWindow10Gadgets};
const WindowDescription kInGameWindow11{.Id = 11, .Flags = kWindowRepeating, .Y = 1452, .Width = 980, .Height = 468,
    .HitWidth = 732, .HitHeight = 468, .OnCount = &CountPanelItems, .Gadgets = kInGameWindow11Gadgets};
const WindowDescription kInGameWindow12{.Id = 12, .Flags = kWindowRepeating, .Y = 1452, .Width = 980, .Height = 468,
    .HitWidth = 732, .HitHeight = 468, .OnDraw = &DrawCreaturePortraitWindow, .OnCount = &CountPanelItems,
    .Gadgets = kInGameWindow12Gadgets};
const WindowDescription kInGameWindow13{.Id = 13, .Flags = kWindowRepeating, .Y = 1452, .Width = 980, .Height = 468,
    .HitWidth = 732, .HitHeight = 468, .OnCount = &CountPanelItems, .Gadgets = kInGameWindow13Gadgets};
const WindowDescription kInGameWindow14{.Id = 14, .Flags = kWindowRepeating, .Y = 1452, .Width = 980, .Height = 468,
    .HitWidth = 732, .HitHeight = 468, .OnCount = &CountPanelItems, .Gadgets = kInGameWindow14Gadgets};
const WindowDescription kInGameWindow15{.Id = 15, .Flags = kWindowRepeating, .Y = 1452, .Width = 980, .Height = 468,
    .HitWidth = 732, .HitHeight = 468, .OnDraw = &DrawCreaturePortraitWindow, .OnCount = &CountPanelItems,
    .Gadgets = kInGameWindow15Gadgets};
const WindowDescription kInGameWindow16{.Id = 16, .Flags = kWindowRepeating, .Y = 1452, .Width = 980, .Height = 468,
    .HitWidth = 732, .HitHeight = 468, .OnCount = &CountPanelItems, .Gadgets = kInGameWindow16Gadgets};
const WindowDescription kInGameWindow17{.Id = 17, .Flags = kWindowRepeating, .Y = 1452, .Width = 980, .Height = 468,
    .HitWidth = 732, .HitHeight = 468, .OnCount = &CountPanelItems, .Gadgets = kInGameWindow17Gadgets};
// As wide as its five tabs, 4 * 136 + 128 = 672. Id 19 is not used, so the next window is 20.
const WindowDescription kInGameWindow18{.Id = 18, .Visible = 1, .X = 472, .Y = 1360, .Width = 672, .Height = 156,
    .HitWidth = 672, .HitHeight = 156, .OnDraw = &DrawPanelTabBar, .Gadgets = kInGameWindow18Gadgets};
// Starts at Y 1460, exactly where the options pages end, so the minimap stays uncovered while the
// menu is open.
const WindowDescription kInGameWindow20{.Id = 20, .Visible = 1, .X = 20, .Y = 1460, .Width = 460, .Height = 460,
    .HitWidth = 460, .HitHeight = 460, .Gadgets = kInGameWindow20Gadgets};
// Ends at 1020, where window 53 begins at the same height, so the two together fill the top line;
// resize them together.
const WindowDescription kInGameWindow21{.Id = 21, .Visible = 1, .Y = 20, .Width = 1020, .Height = 88,
    .HitWidth = 1020, .HitHeight = 88, .Gadgets = kInGameWindow21Gadgets};
// Windows 22 to 35 have the same rectangle and are marked not visible. The menu depends on that: a
// press hides one page and shows the next in the same place. A page opened without hiding the one
// before would lie directly on it. They end at 180 + 1280 = 1460, above the bottom bar.
const WindowDescription kInGameWindow22{.Id = 22, .Y = 180, .Width = 2560, .Height = 1280, .HitWidth = 2560,
    .HitHeight = 1280, .Arg1 = 8, .Gadgets = kInGameWindow22Gadgets};
const WindowDescription kInGameWindow23{.Id = 23, .Y = 180, .Width = 2560, .Height = 1280, .HitWidth = 2560,
    .HitHeight = 1280, .Arg1 = 8, .Gadgets = kInGameWindow23Gadgets};
const WindowDescription kInGameWindow24{.Id = 24, .Y = 180, .Width = 2560, .Height = 1280, .HitWidth = 2560,
    .HitHeight = 1280, .Arg1 = 8, .Gadgets = kInGameWindow24Gadgets};
const WindowDescription kInGameWindow25{.Id = 25, .Y = 180, .Width = 2560, .Height = 1280, .HitWidth = 2560,
    .HitHeight = 1280, .Arg1 = 8, .Gadgets = kInGameWindow25Gadgets};
const WindowDescription kInGameWindow26{.Id = 26, .Y = 180, .Width = 2560, .Height = 1280, .HitWidth = 2560,
    .HitHeight = 1280, .Arg1 = 8, .Gadgets = kInGameWindow26Gadgets};
const WindowDescription kInGameWindow27{.Id = 27, .Y = 180, .Width = 2560, .Height = 1280, .HitWidth = 2560,
    .HitHeight = 1280, .Arg1 = 8, .Gadgets = kInGameWindow27Gadgets};
const WindowDescription kInGameWindow28{.Id = 28, .Y = 180, .Width = 2560, .Height = 1280, .HitWidth = 2560,
    .HitHeight = 1280, .Arg1 = 8, .Gadgets = kInGameWindow28Gadgets};
const WindowDescription kInGameWindow29{.Id = 29, .Y = 180, .Width = 2560, .Height = 1280, .HitWidth = 2560,
    .HitHeight = 1280, .Arg1 = 8, .Gadgets = kInGameWindow29Gadgets};
const WindowDescription kInGameWindow30{.Id = 30, .Y = 180, .Width = 2560, .Height = 1280, .HitWidth = 2560,
    .HitHeight = 1280, .Arg1 = 8, .Gadgets = kInGameWindow30Gadgets};
const WindowDescription kInGameWindow31{.Id = 31, .Y = 180, .Width = 2560, .Height = 1280, .HitWidth = 2560,
    .HitHeight = 1280, .Arg1 = 8, .Gadgets = kInGameWindow31Gadgets};
const WindowDescription kInGameWindow32{.Id = 32, .Y = 180, .Width = 2560, .Height = 1280, .HitWidth = 2560,
    .HitHeight = 1280, .Arg1 = 8, .Gadgets = kInGameWindow32Gadgets};
const WindowDescription kInGameWindow33{.Id = 33, .Y = 180, .Width = 2560, .Height = 1280, .HitWidth = 2560,
    .HitHeight = 1280, .Arg1 = 8, .Gadgets = kInGameWindow33Gadgets};
const WindowDescription kInGameWindow34{.Id = 34, .Y = 180, .Width = 2560, .Height = 1280, .HitWidth = 2560,
    .HitHeight = 1280, .Arg1 = 8, .Gadgets = kInGameWindow34Gadgets};
const WindowDescription kInGameWindow35{.Id = 35, .Y = 180, .Width = 2560, .Height = 1280, .HitWidth = 2560,
    .HitHeight = 1280, .Arg1 = 8, .Gadgets = kInGameWindow35Gadgets};
// Windows 36 and 37 are dialogs over the running game, with DrawDialogFrame for their background,
// which the options pages do not have. They start at the same point and differ in width, 1664 and
// 1264.
const WindowDescription kInGameWindow36{.Id = 36, .X = 700, .Y = 200, .Width = 1664, .Height = 760, .HitWidth = 1664,
    .HitHeight = 760, .OnDraw = &DrawDialogFrame, .Arg1 = 8, .Gadgets = kInGameWindow36Gadgets};
const WindowDescription kInGameWindow37{.Id = 37, .X = 700, .Y = 200, .Width = 1264, .Height = 760, .HitWidth = 1264,
    .HitHeight = 760, .OnDraw = &DrawDialogFrame, .Arg1 = 8, .Gadgets = kInGameWindow37Gadgets};
const WindowDescription kInGameWindow38{.Id = 38, .X = 80, .Y = 200, .Width = 2056, .Height = 1160, .HitWidth = 2056,
    .HitHeight = 1160, .Arg1 = 8, .Gadgets = kInGameWindow38Gadgets};
// Marked visible, and narrower than its sixteen tabs: the last tab starts at 1496, past the width
// of 948.
const WindowDescription kInGameWindow39{.Id = 39, .Visible = 1, .X = 1112, .Y = 1460, .Width = 948, .Height = 156,
    .HitWidth = 948, .HitHeight = 156, .Arg1 = 8, .Gadgets = kInGameWindow39Gadgets};
const WindowDescription kInGameWindow40{.Id = 40, .X = 1020, .Y = 200, .Width = 1200, .Height = 440,
    .HitWidth = 1200, .HitHeight = 440, .OnDraw = &DrawDialogFrame, .Arg1 = 8, .Gadgets = kInGameWindow40Gadgets};
// Has exactly the rectangle of window 44, and both are marked visible. Their gadget lists
// therefore meet on the same area, so look at both before moving a button in either.
const WindowDescription kInGameWindow41{.Id = 41, .Visible = 1, .X = 2272, .Y = 1600, .Width = 288, .Height = 432,
    .HitWidth = 288, .HitHeight = 432, .Gadgets = kInGameWindow41Gadgets};
// Arg1 is 9 here, whereas the other windows that set it have 8. It is marked not visible; the
// button that calls ToggleAllyWindow sits inside it.
const WindowDescription kInGameWindow42{.Id = 42, .X = 280, .Y = 240, .Width = 2080, .Height = 1120,
    .HitWidth = 2080, .HitHeight = 1120, .Arg1 = 9, .Gadgets = kInGameWindow42Gadgets};
const WindowDescription kInGameWindow43{.Id = 43, .Visible = 1, .X = 2080, .Y = 1472, .Width = 480, .Height = 140,
    .HitWidth = 480, .HitHeight = 140, .Gadgets = kInGameWindow43Gadgets};
const WindowDescription kInGameWindow44{.Id = 44, .Visible = 1, .X = 2272, .Y = 1600, .Width = 288, .Height = 432,
    .HitWidth = 288, .HitHeight = 432, .Gadgets = kInGameWindow44Gadgets};
// Windows 45 to 49 form a line at Y 1320 in which each box starts where the last one ends: 20 +
// 444 = 464, then 908, then 1352. Widening one means shifting those to its right. Window 50 stands
// apart at 1796.
const WindowDescription kInGameWindow45{.Id = 45, .Visible = 1, .X = 20, .Y = 1320, .Width = 444, .Height = 128,
    .HitWidth = 444, .HitHeight = 128, .Gadgets = kInGameWindow45Gadgets};
const WindowDescription kInGameWindow46{.Id = 46, .Visible = 1, .X = 464, .Y = 1320, .Width = 444, .Height = 128,
    .HitWidth = 444, .HitHeight = 128, .Gadgets = kInGameWindow46Gadgets};
// Takes the same place as window 46, which is marked visible while this one is not. If it is
// shown, window 46 should be hidden, or the two draw over each other.
const WindowDescription kInGameWindow47{.Id = 47, .X = 464, .Y = 1320, .Width = 444, .Height = 128, .HitWidth = 444,
    .HitHeight = 128, .Gadgets = kInGameWindow47Gadgets};
const WindowDescription kInGameWindow48{.Id = 48, .Visible = 1, .X = 908, .Y = 1320, .Width = 444, .Height = 128,
    .HitWidth = 444, .HitHeight = 128, .Gadgets = kInGameWindow48Gadgets};
const WindowDescription kInGameWindow49{.Id = 49, .Visible = 1, .X = 1352, .Y = 1320, .Width = 256, .Height = 128,
    .HitWidth = 256, .HitHeight = 128, .Gadgets = kInGameWindow49Gadgets};
const WindowDescription kInGameWindow50{.Id = 50, .X = 1796, .Y = 1320, .Width = 256, .Height = 128, .HitWidth = 256,
    .HitHeight = 128, .Gadgets = kInGameWindow50Gadgets};
const WindowDescription kInGameWindow51{.Id = 51, .X = 880, .Y = 400, .Width = 1200, .Height = 220, .HitWidth = 1200,
    .HitHeight = 220, .OnDraw = &DrawDialogFrame, .Arg1 = 8, .Gadgets = kInGameWindow51Gadgets};
// The candidate list fills its window exactly, 400 by 600, so the dialog frame and the list share
// the same edges.
const WindowDescription kInGameWindow52{.Id = 52, .Y = 400, .Width = 400, .Height = 600, .HitWidth = 400,
    .HitHeight = 600, .OnDraw = &DrawDialogFrame, .Arg1 = 8, .Gadgets = kInGameWindow52Gadgets};
const WindowDescription kInGameWindow53{.Id = 53, .Visible = 1, .X = 1020, .Y = 20, .Width = 1540, .Height = 88,
    .HitWidth = 1540, .HitHeight = 88, .Gadgets = kInGameWindow53Gadgets};

// A real row with Id -1, not a null pointer, closes the table, so a loop can read Id through each
// entry without testing the pointer first. No window may use this Id.
const WindowDescription kInGameWindowEnd{.Id = -1};

// Holds pointers, so the rows can stay separate objects. An entry's place is not its Id: up to
// window 18 the index is Id - 1, but with 19 missing window 20 is at index 18, so look windows up
// by Id. A window defined above is part of the interface only once its address is listed here, and
// it must stand before kInGameWindowEnd, since entries after that are not reached.
const WindowDescription* const kInGameWindows[] = {
    &kInGameWindow1, &kInGameWindow2, &kInGameWindow3, &kInGameWindow4, &kInGameWindow5, &kInGameWindow6,
    &kInGameWindow7, &kInGameWindow8, &kInGameWindow9, &kInGameWindow10, &kInGameWindow11, &kInGameWindow12,
    &kInGameWindow13, &kInGameWindow14, &kInGameWindow15, &kInGameWindow16, &kInGameWindow17, &kInGameWindow18,
    &kInGameWindow20, &kInGameWindow21, &kInGameWindow22, &kInGameWindow23, &kInGameWindow24, &kInGameWindow25,
    &kInGameWindow26, &kInGameWindow27, &kInGameWindow28, &kInGameWindow29, &kInGameWindow30, &kInGameWindow31,
    &kInGameWindow32, &kInGameWindow33, &kInGameWindow34, &kInGameWindow35, &kInGameWindow36, &kInGameWindow37,
    &kInGameWindow38, &kInGameWindow39, &kInGameWindow40, &kInGameWindow41, &kInGameWindow42, &kInGameWindow43,
    &kInGameWindow44, &kInGameWindow45, &kInGameWindow46, &kInGameWindow47, &kInGameWindow48, &kInGameWindow49,
    &kInGameWindow50, &kInGameWindow51, &kInGameWindow52, &kInGameWindow53, &kInGameWindowEnd,
};

} // namespace

// The array itself has internal linkage, so other files get at it only through this value, the
// function below or the registration.
const WindowTable InGameWindowTable = kInGameWindows;

// Gives access to the table without a reference to the variable. The rows are constant and live as
// long as the program, so a caller need not copy or free them.
WindowTable GetInGameWindowTable() { return InGameWindowTable; }

namespace {
// Nothing refers to this object by name; it does its work by being constructed with the table and
// a label. It stands after the tables on purpose of order: within one file, objects are
// initialised in the order they are defined, so InGameWindowTable is ready when it is passed here.
// Keep it last.
const WindowTableRegistration kInGameWindowTableRegistration("in-game window table", InGameWindowTable);
} // namespace
