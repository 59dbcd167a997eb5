// The information windows' presses and the player information table's
// cells, and the choice of what the tooltip window shows next.
#include <cstdio>

#include "game/gui/TextGadgets.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/world/World.h"
#include "library/Vector.h"
#include "library/gfx/Font.h"
#include "library/gfx/TextRender.h"

namespace {

constexpr int32_t kOptionsWindow = 22;
constexpr int32_t kPlayerInfoWindow = 38;
constexpr int32_t kAllyWindow = 42;
constexpr uint32_t kCellColour = 0xFFBFBFBF;   // grey body text
constexpr uint32_t kCellLayout = 0x11;         // left, top

// A window that does not exist counts as hidden.
bool WindowShown(CGuiManager& gui, int32_t id)
{
    const CWindow* window = gui.FindWindow(id);
    return window && window->Visible;
}

// The default font's line height in pixels (0 without a font).
int32_t DefaultLineHeight()
{
    const QvFont* font = GetGlobalFont(0);
    if (!font)
        return 0;
    static QvTextRenderer renderer;
    QvRect box;
    renderer.MeasureTextInRect({0, 0, 0x3FFFFFFF, 0x3FFFFFFF}, "Ag", *font, &box);
    return box.bottom - box.top;
}

} // namespace

// A value that is not shared shows as "-", whatever value holds. Above 999 the thousands are cut,
// not rounded: 999 stays "999", while 1000 and 1999 both give "1K". Negative values are written
// out in full.
void CDefaultPlayerInterface::FormatPlayerInfoCell(char* out, size_t size, int32_t value, int32_t shared)
{
    if (!shared)
        std::snprintf(out, size, "-");
    else if (value > 999)
        std::snprintf(out, size, "%dK", value / 1000);
    else
        std::snprintf(out, size, "%d", value);
}

// The local player's own row is readable in all columns. For another row the relation is asked
// with the column's kind, so sharing is decided column by column; without a world only the own row
// shows numbers. The statistic is fetched only once sharing is settled.
const char* CDefaultPlayerInterface::PlayerInfoCellText(int32_t kind, CPlayer& row, uint16_t localPlayer, char* out,
                                                        size_t size)
{
    PlayerManager* players = World ? World->GetPlayerManager() : nullptr;
    const int32_t shared = row.TagId == localPlayer || (players && players->GetPlayerRelation(kind, row.TagId,
                                                                                              localPlayer));
    FormatPlayerInfoCell(out, size, shared ? row.GetStatisticValue(kind, row.TagId) : 0, shared);
    return out;
}

void CDefaultPlayerInterface::DrawPlayerInfoCell(int32_t kind, CPlayer& row, uint16_t localPlayer, int32_t x,
                                                 int32_t y, TextBitmap& bitmap)
{
    // Sixteen characters are enough for any 32-bit number: "-2147483648" needs 11 and a
    // terminator.
    char text[16];
    PlayerInfoCellText(kind, row, localPlayer, text, sizeof text);
    if (const QvFont* font = GetGlobalFont(0))
        RenderTextToBitmap(GameManager ? GameManager->Engine : nullptr, bitmap, x, y, text, kCellColour,
                           kCellLayout, 0, *font, 0);
}

void CDefaultPlayerInterface::PlayerInfoButtonPress()
{
    const bool optionsOpen = OptionsOpen || WindowShown(Gui, kOptionsWindow);
    // Open options only keep the table from opening. A press that closes an open table still goes
    // through.
    if (optionsOpen && !PlayerInfoOpen)
        return;
    PlayerInfoOpen = PlayerInfoOpen ? 0 : 1;
    CWindow* window = Gui.FindWindow(kPlayerInfoWindow);
    if (window)
        window->Visible = PlayerInfoOpen;
    if (PlayerInfoOpen && window && World) {
        // The rows are counted with the same test on the good and neutral players as in
        // DrawPlayerInfoTable, and the two should change together. Three players give a content of
        // 4 lines with the header.
        int32_t rows = 0;
        if (PlayerManager* players = World->GetPlayerManager())
            for (int32_t number = 1; number <= 7; ++number)
                if (CPlayer* player = players->FindLivePlayer(number))
                    if (player->TagId != GoodPlayerId && player->TagId != NeutralPlayerId)
                        ++rows;
        // The table's text box has to be the window's first gadget; if another one stood there,
        // the cast would give null and the content height would not be set.
        CButton* box = window->FirstGadget;
        if (CTextBox* textBox = dynamic_cast<CTextBox*>(box))
            textBox->SetContentHeight(DefaultLineHeight(), rows + 1);   // the header's line, then the rows
    }
    // The ally window closes here directly: its own toggle closes an open
    // information window first, which would undo this press.
    if (CWindow* ally = Gui.FindWindow(kAllyWindow); ally && ally->Visible) {
        ally->Visible = 0;
        AllyWindowOpen = 0;
        SuppressEventWindow(0);
    }
    // This has to come after the ally window's release above. The other way round, its 0 would
    // cancel the suppression that a newly opened table needs.
    SuppressEventWindow(PlayerInfoOpen);
}

void CDefaultPlayerInterface::FightButtonPress()
{
    // A tile is 4096 units wide and 2048 leads to its middle, so tile 10 gives 10 * 4096 + 2048 =
    // 43008.
    CFixedVector centre;
    centre.x = int32_t(FirstFightTileX) * 4096 + 2048;
    centre.y = int32_t(FirstFightTileY) * 4096 + 2048;
    MoveViewToPoint(centre);
}

// Picks the pending tooltip by rank: a forced text, then the gadget under the pointer, then the
// thing in the world. If none applies, the pending choice stays as it is.
void CDefaultPlayerInterface::SelectTooltipSource(uint16_t infoThingTag)
{
    CButton* candidate =
        HoveredItemKind >= 0 && HoveredItemKind <= 5 ? Gui.HoveredGadget : Gui.HoveredTooltipGadget;
    if (TooltipForced) {
        TooltipPendingId = TooltipForcedId;
        TooltipSourceGadget = nullptr;
    } else if (candidate) {
        // The same text again keeps its delay running.
        if (candidate->TooltipId != 0 && candidate->TooltipId != TooltipCurrentId) {
            // A gadget whose TooltipId is 0 changes nothing here, yet it still keeps the thing
            // behind it from being chosen, since the branches exclude each other.
            TooltipPendingId = candidate->TooltipId;
            TooltipSourceGadget = candidate;
        }
    } else if (infoThingTag != 0) {
        // The id -1 stands for a thing's text, and TooltipThingTag tells which thing. Moving from
        // one thing to another would leave the id at -1, so the current id is set to 0 to make the
        // pending one count as new.
        if (TooltipCurrentId != -1 || infoThingTag != TooltipThingTag) {
            TooltipPendingId = -1;
            TooltipThingTag = infoThingTag;
            TooltipSourceGadget = nullptr;
            TooltipCurrentId = 0;
        }
    }
}

void OnPlayerInfoButtonPress(int32_t, int32_t, void* owner)
{
    if (owner)
        static_cast<CDefaultPlayerInterface*>(owner)->PlayerInfoButtonPress();
}

void OnFightButtonPress(int32_t, int32_t, void* owner)
{
    if (owner)
        static_cast<CDefaultPlayerInterface*>(owner)->FightButtonPress();
}
