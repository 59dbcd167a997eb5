/*
 * Turns a window table into lines of text and builds an altered copy of the game's own table for
 * tests to run on. For the dump, a table is walked until its closing record, and each window and
 * gadget becomes one line in which callback pointers are swapped for names looked up by address.
 * The copy duplicates windows and gadget arrays, so callbacks can be replaced without touching the
 * original table. Its substitutes work through two function-local statics, a count the test sets
 * and a list of presses the test reads. Both outlive any single copy, so a test sets or clears
 * them before relying on them.
 */
#pragma once
// The in-game window table's tests' helpers: a dump of its descriptions with
// callbacks named through a name map, and a copy of the table whose
// CountPanelItems and ToggleOptionsMenu are replaced by test ones.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/gui/GuiDescriptions.h"
#include "game/pc/InGameCallbacks.h"
#include "game/pc/InGameWindowTable.h"

namespace ingametabletest {

// Callbacks of different signatures have different pointer types, so each is turned into an
// integer that can serve as one common map key. The same conversion is used when the map is filled
// and when it is searched, which is what makes the keys match.
template <typename Function>
uintptr_t Address(Function function)
{
    return reinterpret_cast<uintptr_t>(function);
}

// Every callback the table may name, by address.
inline const std::map<uintptr_t, std::string>& CallbackNames()
{
// The address and the text both come from the one identifier, so an entry cannot carry another
// function's name. Each name must stand for a single function, because an overloaded one would
// leave Address unable to deduce its type. The macro is undefined again after the list to keep it
// out of the including files.
#define INGAME_TABLE_NAME(name) {Address(&name), #name}
    // Built once, on the first call, and shared afterwards. The map sorts by address, so the order
    // of the entries here has no effect on lookups. Keys are unique: if two functions had the same
    // address, only one of their names would be kept.
    static const std::map<uintptr_t, std::string> names = {
        INGAME_TABLE_NAME(CountImeCandidates),
        INGAME_TABLE_NAME(CountKeyActions),
        INGAME_TABLE_NAME(CountPanelItems),
        INGAME_TABLE_NAME(CountSaveListRows),
        INGAME_TABLE_NAME(DrawAllyChatButton),
        INGAME_TABLE_NAME(DrawAllyLabel),
        INGAME_TABLE_NAME(DrawAllyRowGem),
        INGAME_TABLE_NAME(DrawAllyRowState),
        INGAME_TABLE_NAME(DrawAllyWindowButton),
        INGAME_TABLE_NAME(DrawAlternativeScrollValue),
        INGAME_TABLE_NAME(DrawChatLine),
        INGAME_TABLE_NAME(DrawCreatureCountCell),
        INGAME_TABLE_NAME(DrawCreaturePanelModeButton),
        INGAME_TABLE_NAME(DrawCreaturePanelModeIcon),
        INGAME_TABLE_NAME(DrawCreaturePortraitWindow),
        INGAME_TABLE_NAME(DrawDialogFrame),
        INGAME_TABLE_NAME(DrawEnvironmentMappingValue),
        INGAME_TABLE_NAME(DrawEnvironmentalEffectsValue),
        INGAME_TABLE_NAME(DrawEventMessageText),
        INGAME_TABLE_NAME(DrawFightButton),
        INGAME_TABLE_NAME(DrawFirstFightText),
        INGAME_TABLE_NAME(DrawGeneralText),
        INGAME_TABLE_NAME(DrawGoldCounter),
        INGAME_TABLE_NAME(DrawHeadphonesValue),
        INGAME_TABLE_NAME(DrawImeCandidateList),
        INGAME_TABLE_NAME(DrawInGameKeyList),
        INGAME_TABLE_NAME(DrawInfoLine),
        INGAME_TABLE_NAME(DrawInvertMouseValue),
        INGAME_TABLE_NAME(DrawKillsBox),
        INGAME_TABLE_NAME(DrawKingOfTheHillBox),
        INGAME_TABLE_NAME(DrawMessageTabsValue),
        INGAME_TABLE_NAME(DrawMinimapFrame),
        INGAME_TABLE_NAME(DrawMusicSwitchValue),
        INGAME_TABLE_NAME(DrawNextRoomBox),
        INGAME_TABLE_NAME(DrawObjectiveText),
        INGAME_TABLE_NAME(DrawOptionsButton),
        INGAME_TABLE_NAME(DrawOptionsButtonCampaign),
        INGAME_TABLE_NAME(DrawPanelItem),
        INGAME_TABLE_NAME(DrawPanelTab),
        INGAME_TABLE_NAME(DrawPanelTabBar),
        INGAME_TABLE_NAME(DrawPlayerInfo),
        INGAME_TABLE_NAME(DrawQSoundValue),
        INGAME_TABLE_NAME(DrawQuitButton),
        INGAME_TABLE_NAME(DrawReaperTalisman),
        INGAME_TABLE_NAME(DrawSaveNameField),
        INGAME_TABLE_NAME(DrawSavedGameList),
        INGAME_TABLE_NAME(DrawScoreBox),
        INGAME_TABLE_NAME(DrawScrollBar),
        INGAME_TABLE_NAME(DrawSfxSwitchValue),
        INGAME_TABLE_NAME(DrawSlapsBox),
        INGAME_TABLE_NAME(DrawSliderWithRange),
        INGAME_TABLE_NAME(DrawSoundQualityValue),
        INGAME_TABLE_NAME(DrawSpeechSwitchValue),
        INGAME_TABLE_NAME(DrawSpriteButton),
        INGAME_TABLE_NAME(DrawTextureQualityValue),
        INGAME_TABLE_NAME(DrawTimerBox),
        INGAME_TABLE_NAME(DrawTranslucentWaterValue),
        INGAME_TABLE_NAME(DrawWonLevelText),
        INGAME_TABLE_NAME(DrawWorldTooltipsValue),
        INGAME_TABLE_NAME(GetImeCandidateText),
        INGAME_TABLE_NAME(GetKeyActionText),
        INGAME_TABLE_NAME(GetSaveListRowText),
        INGAME_TABLE_NAME(OnAlarmAlertFrame),
        INGAME_TABLE_NAME(OnAlarmAlertRightPress),
        INGAME_TABLE_NAME(OnAllyButtonPress),
        INGAME_TABLE_NAME(OnAllyChatPress),
        INGAME_TABLE_NAME(OnAllyRowFrame),
        INGAME_TABLE_NAME(OnAllyRowSelect),
        INGAME_TABLE_NAME(OnAllyTabFrame),
        INGAME_TABLE_NAME(OnAllyTabPress),
        INGAME_TABLE_NAME(OnAlternativeScrollPress),
        INGAME_TABLE_NAME(OnCallToArmsFrame),
        INGAME_TABLE_NAME(OnCallToArmsPress),
        INGAME_TABLE_NAME(OnCallToArmsRightPress),
        INGAME_TABLE_NAME(OnCameraBackPress),
        INGAME_TABLE_NAME(OnCameraButtonFrame),
        INGAME_TABLE_NAME(OnCameraSlotPress),
        INGAME_TABLE_NAME(OnCameraStorePress),
        INGAME_TABLE_NAME(OnChatLineCommit),
        INGAME_TABLE_NAME(OnConfirmNo),
        INGAME_TABLE_NAME(OnConfirmPageOpen),
        INGAME_TABLE_NAME(OnConfirmYes),
        INGAME_TABLE_NAME(OnControlsPageOpen),
        INGAME_TABLE_NAME(OnCreatureCellFrame),
        INGAME_TABLE_NAME(OnCreatureCellPress),
        INGAME_TABLE_NAME(OnCreatureCellRightPress),
        INGAME_TABLE_NAME(OnCreaturePanelModePress),
        INGAME_TABLE_NAME(OnEffectsVolumeFrame),
        INGAME_TABLE_NAME(OnEnvironmentMappingPress),
        INGAME_TABLE_NAME(OnEnvironmentalEffectsFrame),
        INGAME_TABLE_NAME(OnEnvironmentalEffectsPress),
        INGAME_TABLE_NAME(OnEventClosePress),
        INGAME_TABLE_NAME(OnEventGotoPress),
        INGAME_TABLE_NAME(OnEventHandButtonPress),
        INGAME_TABLE_NAME(OnFightAlertFrame),
        INGAME_TABLE_NAME(OnFightAlertRightPress),
        INGAME_TABLE_NAME(OnFightButtonPress),
        INGAME_TABLE_NAME(OnGameSpeedFrame),
        INGAME_TABLE_NAME(OnGammaLabelFrame),
        INGAME_TABLE_NAME(OnGammaSliderFrame),
        INGAME_TABLE_NAME(OnGoldCounterPress),
        INGAME_TABLE_NAME(OnGraphicsPageOpen),
        INGAME_TABLE_NAME(OnHeadphonesPress),
        INGAME_TABLE_NAME(OnHeartIconRightPress),
        INGAME_TABLE_NAME(OnInvertMousePress),
        INGAME_TABLE_NAME(OnKeyListPress),
        INGAME_TABLE_NAME(OnListRowFrame),
        INGAME_TABLE_NAME(OnLoadListPress),
        INGAME_TABLE_NAME(OnLoadSaveButtonFrame),
        INGAME_TABLE_NAME(OnLoadSavePageOpen),
        INGAME_TABLE_NAME(OnMasterVolumeFrame),
        INGAME_TABLE_NAME(OnMessageTabPress),
        INGAME_TABLE_NAME(OnMessageTabRightPress),
        INGAME_TABLE_NAME(OnMessageTabsPress),
        INGAME_TABLE_NAME(OnMinimapLeftPress),
        INGAME_TABLE_NAME(OnMinimapRightPress),
        INGAME_TABLE_NAME(OnMinimapZoomInPress),
        INGAME_TABLE_NAME(OnMinimapZoomOutPress),
        INGAME_TABLE_NAME(OnMouseSensitivityFrame),
        INGAME_TABLE_NAME(OnMusicSwitchPress),
        INGAME_TABLE_NAME(OnMusicVolumeFrame),
        INGAME_TABLE_NAME(OnObjectiveButtonPress),
        INGAME_TABLE_NAME(OnObjectivePageButtonFrame),
        INGAME_TABLE_NAME(OnPageScrollButtonFrame),
        INGAME_TABLE_NAME(OnPageScrollButtonPress),
        INGAME_TABLE_NAME(OnPanelTabFrame),
        INGAME_TABLE_NAME(OnPanelTabPress),
        INGAME_TABLE_NAME(OnPlayerInfoButtonPress),
        INGAME_TABLE_NAME(OnQSoundPress),
        INGAME_TABLE_NAME(OnQueryButtonPress),
        INGAME_TABLE_NAME(OnReaperTalismanFrame),
        INGAME_TABLE_NAME(OnReaperTalismanPress),
        INGAME_TABLE_NAME(OnReaperTalismanRightPress),
        INGAME_TABLE_NAME(OnRoomItemFrame),
        INGAME_TABLE_NAME(OnRoomItemPress),
        INGAME_TABLE_NAME(OnRoomItemRightPress),
        INGAME_TABLE_NAME(OnSaveListPress),
        INGAME_TABLE_NAME(OnSaveNameCommit),
        INGAME_TABLE_NAME(OnScriptButtonPress),
        INGAME_TABLE_NAME(OnScriptButtonViewPress),
        INGAME_TABLE_NAME(OnScrollSpeedFrame),
        INGAME_TABLE_NAME(OnSellButtonPress),
        INGAME_TABLE_NAME(OnSfxSwitchPress),
        INGAME_TABLE_NAME(OnShadowSliderFrame),
        INGAME_TABLE_NAME(OnShareButtonFrame),
        INGAME_TABLE_NAME(OnShareGoldPress),
        INGAME_TABLE_NAME(OnShareManaPress),
        INGAME_TABLE_NAME(OnShareMapPress),
        INGAME_TABLE_NAME(OnSoundPageOpen),
        INGAME_TABLE_NAME(OnSoundQualityPress),
        INGAME_TABLE_NAME(OnSpeechSwitchPress),
        INGAME_TABLE_NAME(OnSpeechVolumeFrame),
        INGAME_TABLE_NAME(OnSpellItemFrame),
        INGAME_TABLE_NAME(OnSpellItemPress),
        INGAME_TABLE_NAME(OnTextureQualityPress),
        INGAME_TABLE_NAME(OnTranslucentWaterPress),
        INGAME_TABLE_NAME(OnWonLevelLeavePress),
        INGAME_TABLE_NAME(OnWonLevelStayPress),
        INGAME_TABLE_NAME(OnWorkshopItemFrame),
        INGAME_TABLE_NAME(OnWorkshopItemPress),
        INGAME_TABLE_NAME(OnWorkshopItemRightPress),
        INGAME_TABLE_NAME(OnWorldTooltipsPress),
        INGAME_TABLE_NAME(ToggleAllyWindow),
        INGAME_TABLE_NAME(ToggleOptionsMenu),
        INGAME_TABLE_NAME(TogglePanel),
        INGAME_TABLE_NAME(UpdateAcknowledgeButton),
        INGAME_TABLE_NAME(UpdateCloseButton),
        INGAME_TABLE_NAME(UpdateGotoButton),
    };
#undef INGAME_TABLE_NAME
    return names;
}

// Gives a callback's name for the dump, whatever its signature. A callback missing from
// CallbackNames comes out as "?unnamed", so one newly used by the table needs an entry there
// before its line can tell it from other unlisted ones.
template <typename Function>
std::string NameOf(Function function)
{
    // An empty callback slot is normal and gets its own mark; without this test it would be looked
    // up as an address and read like an unlisted function.
    if (!function)
        return "-";
    const auto found = CallbackNames().find(Address(function));
    return found == CallbackNames().end() ? "?unnamed" : found->second;
}

// A type without a case gives "?kind" instead of failing, so a further kind needs a case here
// before the dump can tell it apart.
inline const char* KindWord(int8_t type)
{
    switch (type) {
    case kGadgetClickButton: return "click";
    case kGadgetHorizontalSlider: return "hslider";
    case kGadgetTextBox: return "textbox";
    case kGadgetTextInput: return "textinput";
    case kGadgetListBox: return "list";
    default: return "?kind";
    }
}

// Counts the records before the closing one, whose KeyId is -1; a window without a gadget array
// has 0. For KeyIds 1, 2, -1 the loop stops at index 2 and returns 2. An array without the closing
// record would be read past its end.
inline int32_t CountGadgetRecords(const WindowDescription& window)
{
    int32_t n = 0;
    // The null test comes first so that a missing array is never indexed.
    while (window.Gadgets && window.Gadgets[n].KeyId != -1)
        ++n;
    return n;
}

// One line per window and per gadget, every field of the records.
inline std::vector<std::string> DumpTable(WindowTable table)
{
    std::vector<std::string> lines;
    // Joins numbers with single spaces and none in front, since the separator is added only once
    // the text has content: 10, 20, 300, 200 gives "10 20 300 200". Taking int64_t lets fields of
    // different integer widths share one list.
    auto join = [](std::initializer_list<int64_t> values) {
        std::string text;
        for (int64_t v : values)
            text += (text.empty() ? "" : " ") + std::to_string(v);
        return text;
    };
    // The closing record with Id -1 ends the walk and gets no line. Each pointer is followed
    // before its Id is tested, so a table must end with such a record and not with a null pointer.
    for (int32_t w = 0; table[w]->Id != -1; ++w) {
        const WindowDescription& d = *table[w];
        // Labels stand between the values so that a differing line shows which field changed. A
        // window at 10, 20 of 300 by 200 units reads "rect 10 20 300 200" in this part.
        lines.push_back("window " + std::to_string(d.Id) + " visible " + std::to_string(d.Visible) + " flags " +
                        std::to_string(d.Flags) + " rect " + join({d.X, d.Y, d.Width, d.Height}) + " hit " +
                        join({d.HitX, d.HitY, d.HitWidth, d.HitHeight}) + " pass " + std::to_string(d.PassThrough) +
                        " draw " + NameOf(d.OnDraw) + " count " + NameOf(d.OnCount) + " args " +
                        join({d.Arg1, d.Arg2, d.Arg3, d.Arg4, d.Arg5}) + " extra " + std::to_string(d.Extra) +
                        " extra2 " + std::to_string(d.Extra2) + " gadgets " +
                        std::to_string(CountGadgetRecords(d)));
        // Gadget lines follow their window's line directly, and their index starts at 0 again for
        // each window, so a gadget is identified by its place below the window line.
        for (int32_t g = 0; g < CountGadgetRecords(d); ++g) {
            const GadgetDescription& r = d.Gadgets[g];
            // std::to_string promotes narrow integers, so even byte-sized fields appear as digits
            // and not as characters.
            lines.push_back("  gadget " + std::to_string(g) + " kind " + KindWord(r.Type) + " key " +
                            std::to_string(r.KeyId) + " group " + std::to_string(r.Group) + " left " +
                            NameOf(r.OnLeftPress) + " right " + NameOf(r.OnRightPress) + " show " +
                            std::to_string(r.ShowWindowId) + " hides " + std::to_string(r.HidesWindow) + " v1 " +
                            std::to_string(r.Value1) + " v2 " + std::to_string(r.Value2) + " anchor " +
                            std::to_string(r.Anchor) + " rect " + join({r.X, r.Y, r.Width, r.Height}) + " hit " +
                            join({r.HitX, r.HitY, r.HitWidth, r.HitHeight}) + " tip " + std::to_string(r.TooltipId) +
                            " frame " + NameOf(r.OnFrame) + " draw " + NameOf(r.OnDraw) + " args " +
                            join({r.Arg1, r.Arg2, r.Arg3}) + " opt " + std::to_string(r.Options) + " snd " +
                            std::to_string(r.SoundIndex) + " rows " + NameOf(r.CountCallback) + " text " +
                            NameOf(r.ItemTextCallback) + " bar " + NameOf(r.ScrollBarOnDraw));
        }
    }
    return lines;
}

// The presses the copies' substitutes saw, as "name:param1,param2".
inline std::vector<std::string>& InGameTablePresses()
{
    // One list for the whole program, since a static in an inline function is shared by all files
    // that include it. Presses stay in it until a test clears it.
    static std::vector<std::string> presses;
    return presses;
}
// Returned by reference so that a test sets the count by assigning to the call. It starts at 0 and
// keeps its last value between tests.
inline int32_t& InGameTableCount()
{
    static int32_t count = 0;
    return count;
}
// Reads the count at each call, so a change takes effect even after the table has been copied. The
// arguments are ignored: every window that used CountPanelItems answers the same number.
inline int32_t InGameTableCountItems(CWindow*, int32_t, void*) { return InGameTableCount(); }
// Only records the press and toggles nothing. Parameters 22 and 0 are stored as
// "ToggleOptionsMenu:22,0"; the pointer argument is left out.
inline void InGameTableToggleOptions(int32_t a, int32_t b, void*)
{
    InGameTablePresses().push_back("ToggleOptionsMenu:" + std::to_string(a) + "," + std::to_string(b));
}

// The table with CountPanelItems answering InGameTableCount() and
// ToggleOptionsMenu recording its presses; everything else as it stands.
class InGameTableCopy {
public:
    // Works in two stages: first the records are copied and their callbacks replaced, then the
    // pointers are collected. The order matters because growing a vector can move its elements and
    // leave earlier pointers dangling.
    InGameTableCopy()
    {
        WindowTable table = GetInGameWindowTable();
        int32_t count = 0;
        while (table[count]->Id != -1)
            ++count;
        // These are shallow copies: each Gadgets pointer still leads to the original array until
        // it is redirected below.
        for (int32_t w = 0; w < count; ++w)
            m_windows.push_back(*table[w]);
        // One list per window under the same index; a window without gadgets keeps an empty one.
        m_gadgets.resize(size_t(count));
        for (int32_t w = 0; w < count; ++w) {
            WindowDescription& window = m_windows[size_t(w)];
            if (window.OnCount == &CountPanelItems)
                window.OnCount = &InGameTableCountItems;
            // The pointer stays null here, so the copy also shows the window as having no gadget
            // array.
            if (!window.Gadgets)
                continue;
            std::vector<GadgetDescription>& gadgets = m_gadgets[size_t(w)];
            for (int32_t g = 0;; ++g) {
                // Reads from the original array while filling the copy, which is why
                // window.Gadgets may be redirected only after this loop.
                gadgets.push_back(window.Gadgets[g]);
                // Tested after the push so that the closing record is copied too; readers of the
                // new array need it to know where to stop.
                if (window.Gadgets[g].KeyId == -1)
                    break;
                // Only left presses are replaced; the other callbacks of a gadget are kept as
                // copied.
                if (gadgets.back().OnLeftPress == &ToggleOptionsMenu)
                    gadgets.back().OnLeftPress = &InGameTableToggleOptions;
            }
            // Taken after the last push_back, when the list no longer moves.
            window.Gadgets = gadgets.data();
        }
        // The closing record is added last, so three windows give four records and the copy ends
        // the way the original does.
        m_windows.push_back(*table[count]);
        // Addresses are collected only now that m_windows has its final size.
        for (const WindowDescription& window : m_windows)
            m_table.push_back(&window);
    }
    // The members point into one another, so a member-by-member copy would still refer to the
    // source object's storage. Declaring these deleted also keeps the compiler from supplying
    // moves.
    InGameTableCopy(const InGameTableCopy&) = delete;
    InGameTableCopy& operator=(const InGameTableCopy&) = delete;

    // The result points into this object, so the copy must outlive whatever still reads the table.
    WindowTable Table() const { return m_table.data(); }

private:
    // Holds the windows and then the closing record; it must not grow after construction, as
    // m_table points at its elements.
    std::vector<WindowDescription> m_windows;
    // Owns the arrays that the Gadgets pointers in m_windows lead to.
    std::vector<std::vector<GadgetDescription>> m_gadgets;
    // Pointers to the records of m_windows in table order, the form that WindowTable expects.
    std::vector<const WindowDescription*> m_table;
};

} // namespace ingametabletest
