// The creature page of the control panel: the player's creatures counted by
// type and by what they do (28 count categories a type), the rows each
// mode shows, and picking up or viewing creatures straight from a count.
// Column 1 always belongs to the lead creature type.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/pc/ControlPanelInternal.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/players/Player.h"
#include "game/things/Object.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/gfx/InputSystem.h"

namespace {

// Types with this bit get no column of their own from the count and have their cells disabled. The
// lead type still takes row 1 there without being tested for it.
constexpr uint32_t kCreatureTypeNotListed = 0x8000000;
constexpr uint32_t kCreatureImprisonedCategoryFlag = 0x8000;   // counted with activity 21
// Bindings tried in this order on a cell press. The lowest level wins when both are held.
constexpr int32_t kBindingLowestLevel = 54;
constexpr int32_t kBindingHighestLevel = 53;
constexpr int32_t kHandCursorHolding = 7;

// Creature types of the world, at most 255 (ids are bytes).
int32_t WorldCreatureTypes(CDefaultPlayerInterface& face)
{
    // The upper bound keeps row numbers within the uint8_t entries of rowOf; without a world the
    // answer is 0.
    const int32_t n = face.World ? face.World->GetNumberOfCreatureTypes() : 0;
    return n < 0 ? 0 : n > 255 ? 255 : n;
}

int32_t ActivityOf(const CCreature& creature)
{
    return creature.State.GetActivityIndex();
}

// The player's creatures in list order until visit answers false; the next
// tag is read before each visit.
template <class Visit>
void WalkCreatures(uint16_t head, Visit&& visit)
{
    uint16_t tag = head;
    // The guard ends the walk after kTagIdCount steps, so a list that loops back on itself cannot
    // hang the game.
    for (int32_t guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
        CCreature* creature = LiveCreatureOfTag(tag);
        // A tag with no live creature ends the walk instead of being skipped, since there is no
        // next link to follow from it.
        if (!creature)
            return;
        const uint16_t next = creature->PlayerNode.Next;
        if (!visit(*creature))
            return;
        tag = next;
    }
}

// The first creature from head that passes test, or none.
template <class Test>
CCreature* FirstFrom(uint16_t head, Test&& test)
{
    // The visitor answers false on the first match, which stops the walk there.
    CCreature* found = nullptr;
    WalkCreatures(head, [&](CCreature& creature) {
        if (!test(creature))
            return true;
        found = &creature;
        return false;
    });
    return found;
}

// Where a walk starts after a remembered creature that is still alive and
// the player's; the list's head otherwise.
uint16_t StartAfter(uint16_t remembered, uint16_t player, uint16_t head)
{
    // When the remembered creature is the last of the list, Next is 0 and the walk visits nothing.
    // The callers then search again from the head, and that second search is what makes the
    // cycling wrap round.
    const CCreature* creature = LiveCreatureOfTag(remembered);
    return creature && creature->PlayerId == player ? creature->PlayerNode.Next : head;
}

// The column a press names: the fixed lead cells (Param1 1) always column
// 1, others Param1 + the page's scroll (the row headers, Param1 0, the
// scroll itself).
int32_t PressColumn(const CDefaultPlayerInterface& face, int32_t param1)
{
    // With the scroll at 3, Param1 2 names column 5 and a row header names column 3.
    return param1 == 1 ? 1 : param1 + face.PageScroll[panel::kCreatureIconWindow];
}

} // namespace

// Answers 0 for no type. A column within the world's types that the last count left unlisted also
// answers 0, because the count clears the ids first.
uint8_t CDefaultPlayerInterface::PanelColumnType(int32_t column) const
{
    const int32_t n = World ? World->GetNumberOfCreatureTypes() : 0;
    // A column beyond the world's types is empty.
    if (column < 1 || column > n || column > 255)
        return 0;
    return uint8_t(PanelCreatureTypeIds[column]);
}

// Works in two walks of the player's list. The first totals the creatures by type, which decides
// which types get a row; the second spreads each creature over its row's activity and anger
// counters. The derived categories come last, as they are worked out from finished counters. Index
// k means the same type in PanelCreatureTypeIds and in PanelCreatureRecords.
void CDefaultPlayerInterface::CountPanelCreatures()
{
    CPlayer* player = panel::LocalPlayer(*this);
    const int32_t n = WorldCreatureTypes(*this);
    // Cleared ahead of the early return, so that without a player or a world no stale ids or
    // counts stay on the page.
    for (int32_t& entry : PanelCreatureTypeIds)
        entry = 0;
    for (auto& row : PanelCreatureRecords)
        for (int32_t& counter : row)
            counter = 0;
    if (!player || !World)
        return;
    PanelCreatureTypeCount = player->NumberOfCreatureTypes;
    // The player's creatures of each type, counted in one walk of its list.
    int32_t ofType[256] = {};
    WalkCreatures(player->ThingsOwnedList[kThingCreature], [&](CCreature& creature) {
        ++ofType[creature.TypeId];
        return true;
    });
    // Row of each type id; 0 for a type not listed.
    uint8_t rowOf[256] = {};
    // The lead type holds row 1 even when the player owns none of it, so the other types are
    // numbered from 2.
    PanelCreatureTypeIds[1] = LeadCreatureTypeId;
    rowOf[LeadCreatureTypeId] = 1;
    int32_t next = 2;
    // Columns follow the world's type order with the lead taken out. With lead 5, world order 3,
    // 5, 8 and creatures of all three owned, columns 1 to 3 hold 5, 3 and 8.
    for (int32_t order = 1; order <= n && next <= n; ++order) {
        const uint8_t id = World->FindCreatureTypeIdByOrder(order);
        const CreatureTypeData* record = World->GetCreatureType(id);
        if (record && (record->TypeFlags & kCreatureTypeNotListed))
            continue;
        // The rowOf test keeps a type that turns up twice in the order from taking a second row.
        if (id == 0 || id == LeadCreatureTypeId || rowOf[id] != 0 || !World->HasCreatureType(id) || ofType[id] <= 0)
            continue;
        PanelCreatureTypeIds[next] = id;
        rowOf[id] = uint8_t(next);
        ++next;
    }
    // Counter 0 starts as the full total; the second walk takes off the creatures that do not
    // belong on the page.
    for (int32_t k = 1; k < next; ++k)
        PanelCreatureRecords[k][0] = ofType[uint8_t(PanelCreatureTypeIds[k])];
    WalkCreatures(player->ThingsOwnedList[kThingCreature], [&](CCreature& creature) {
        // Creatures of an unlisted type fall into row 0. PanelColumnType refuses column 0 and the
        // derived counts start at row 1, so what gathers there has no column.
        int32_t* row = PanelCreatureRecords[rowOf[creature.TypeId]];
        // These creatures leave the total and skip the activity and anger counters together.
        // Taking them out of only one would upset the subtractions below.
        if (creature.State.CurrentState == panel::kCreatureStateGone ||
            IsInHandOrPending(creature.TagId)) {
            --row[0];
            return true;
        }
        // An activity beyond the row's 28 counters (a worker's releasing
        // group answers 29) is counted in no activity column.
        const int32_t activity = ActivityOf(creature);
        if (activity >= 0 && activity < panel::kCountCategories)
            ++row[activity];
        const int32_t anger = creature.State.Anger.State;
        // Anger state 1 goes to counter 26, state 2 to 25 and state 0 to 27, the same pairing as
        // in IsCreatureInCategory.
        ++row[anger == 1 ? 26 : anger == 2 ? 25 : 27];
        return true;
    });
    // Each derived counter is the total less the activities it excludes: with 10 creatures, 3 at
    // activity 4 and 2 at activity 5, counter 6 becomes 5. A creature whose activity has no
    // counter is still in the total and so still counts here. These assignments replace anything
    // the walk put in 6, 23 and 24.
    for (int32_t k = 1; k <= n; ++k) {
        int32_t* row = PanelCreatureRecords[k];
        row[6] = row[0] - row[4] - row[5];
        row[23] = row[0] - row[20] - row[21] - row[5];
        row[24] = row[0] - row[22] - row[4];
    }
}

// Decides for one creature what CountPanelCreatures decides for the whole list, so that a press on
// a count finds creatures that were counted in it. Categories 6, 23 and 24 are the "all but"
// groups and exclude the same activities as the subtractions there; change both together.
int32_t CDefaultPlayerInterface::IsCreatureInCategory(uint8_t, int32_t activity, int32_t category,
                                                      const CCreature& creature)
{
    switch (category) {
    case 0:
        return 1;
    case 6:
        return activity != 4 && activity != 5 ? 1 : 0;
    case 23:
        return activity != 5 && activity != 20 && activity != 21 ? 1 : 0;
    case 24:
        return activity != 4 && activity != 22 ? 1 : 0;
    // The flag places a creature here whatever its activity is, so it can match this category and
    // its activity's own one as well.
    case 21:
        return activity == 21 || (creature.Flags & kCreatureImprisonedCategoryFlag) ? 1 : 0;
    case 25:
        return creature.State.Anger.State == 2 ? 1 : 0;
    case 26:
        return creature.State.Anger.State == 1 ? 1 : 0;
    case 27:
        return creature.State.Anger.State == 0 ? 1 : 0;
    default:
        return activity == category ? 1 : 0;
    }
}

// Places the fixed lead column at the left and the count windows in a stack beneath the icon row.
// The icon window is shifted relative to its present position, so its X and Width must be set
// afresh before each call; a second call on the same values would shift it again.
void CDefaultPlayerInterface::LayoutCreatureWindows(int32_t firstWindow, int32_t windowCount, int32_t rowHeight,
                                                    int32_t cellHeight)
{
    CWindow* icons = Gui.FindWindow(panel::kCreatureIconWindow);
    if (!icons)
        return;
    // The fixed window takes over the icon window's place, so this has to run before the shift
    // below.
    if (CWindow* fixed = Gui.FindWindow(panel::kCreatureFixedWindow)) {
        fixed->Visible = 1;
        fixed->X = icons->X;
        fixed->Y = icons->Y;
    }
    icons->X += 432;
    // A width of 1000 leaves 568; a window of 432 or less ends at 0 instead of going negative.
    icons->Width = icons->Width > 432 ? icons->Width - 432 : 0;
    icons->Height = rowHeight;
    icons->HitWidth = icons->Width;
    icons->HitHeight = rowHeight;
    const int32_t columns = PageColumns[panel::kCreatureIconWindow];
    for (int32_t i = 0; i < windowCount; ++i) {
        CWindow* window = Gui.FindWindow(firstWindow + i);
        if (!window)
            continue;
        window->Visible = 1;
        window->X = icons->X;
        // With a cell height of 20, the third window (i = 2) starts 56 below the top of the icon
        // window.
        window->Y = icons->Y + 16 + cellHeight * i;
        window->Width = icons->Width;
        window->Height = rowHeight;
        window->HitX = 0;
        window->HitY = 0;
        window->HitWidth = icons->Width;
        // The last window's hit area reaches 80 further down than its drawn height.
        window->HitHeight = rowHeight + (i == windowCount - 1 ? 80 : 0);
        // Only the cells the window holds: one a creature type.
        int32_t j = 0;
        for (CButton* cell = window->FirstGadget; cell; cell = cell->Next, ++j) {
            if (j >= columns) {
                cell->Enabled = 0;
                continue;
            }
            cell->Enabled = 1;
            // Cells start 136 apart, so the third is at 292; a width of 108 leaves a gap of 28
            // between neighbours.
            cell->X = 20 + 136 * j;
            cell->Y = 0;
            cell->Width = 108;
            cell->Height = cellHeight;
        }
    }
}

// ---- Callbacks ------------------------------------------------------------------------------

void OnCreatureCellFrame(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    const bool fixed = gadget->Window && gadget->Window->Id == panel::kCreatureFixedWindow;
    const int32_t column = fixed ? 1 : gadget->Param1 + face.PageScroll[panel::kCreatureIconWindow];
    // One cell more than the page's column count may show: with 8 columns, Param1 1 to 9 pass.
    const bool shown = fixed || (gadget->Param1 >= 1 &&
                                 gadget->Param1 <= face.PageColumns[panel::kCreatureIconWindow] + 1);
    const uint8_t type = face.PanelColumnType(column);
    const CreatureTypeData* record = type && face.World ? face.World->GetCreatureType(type) : nullptr;
    if (!shown || !type || (record && (record->TypeFlags & kCreatureTypeNotListed))) {
        gadget->Enabled = 0;
        return;
    }
    gadget->Enabled = 1;
    if (gadget->Hover) {
        face.HoveredItemKind = 4;
        face.HoveredItemIndex = type;
    }
}

void OnCreaturePanelModePress(int32_t param1, int32_t, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    // A mode outside 0 to 3 falls back to 0. The layout must follow, since the mode decides which
    // rows are shown.
    face.CreaturePanelMode = param1 >= 0 && param1 <= 3 ? param1 : 0;
    face.LayoutPanel();
}

void OnCreatureCellPress(int32_t param1, int32_t param2, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    if (panel::IsPaused(face))
        return;
    // The tool is dropped before the search, so it is gone even when the press finds no creature
    // to pick up.
    face.CancelTool();
    const uint32_t modifiers = GetModifierKeys() & kKeyModifierMask;
    const bool lowest = CDefaultPlayerInterface::IsActionHeld(kBindingLowestLevel, modifiers, 0) != 0;
    const bool highest = !lowest && CDefaultPlayerInterface::IsActionHeld(kBindingHighestLevel, modifiers, 0) != 0;
    const int32_t column = PressColumn(face, param1);
    // Without a level binding the press cycles through the matching creatures; the rest of this
    // function picks by level.
    if (!lowest && !highest) {
        face.PickUpNextCreatureOfType(column, param2);
        return;
    }
    CPlayer* player = panel::LocalPlayer(face);
    if (!player || !face.CanPickUpMore())
        return;
    const uint8_t type = face.PanelColumnType(column);
    CCreature* best = nullptr;
    // The whole list is walked, since a better level may come last. The comparison is strict, so
    // the first of equals is kept: levels 4, 2, 2 give the first 2 for the lowest.
    WalkCreatures(player->ThingsOwnedList[kThingCreature], [&](CCreature& creature) {
        if (creature.TypeId != type ||
            !CDefaultPlayerInterface::IsCreatureInCategory(type, ActivityOf(creature), param2, creature) ||
            face.IsInHandOrPending(creature.TagId) || !creature.CanBePickedUpBy(face.LocalPlayer))
            return true;
        if (!best || (lowest ? creature.Level < best->Level : creature.Level > best->Level))
            best = &creature;
        return true;
    });
    if (best && face.PickUpThing(best->TagId, 1))
        face.HandCursor.SetState(kHandCursorHolding, 0);
}

// Steps through the matching creatures press by press. With A, B and C in the list and A picked
// last, the next is B; after C the first search has nothing left and the second begins again at A.
void CDefaultPlayerInterface::PickUpNextCreatureOfType(int32_t column, int32_t category)
{
    if (panel::IsPaused(*this))
        return;
    CPlayer* player = panel::LocalPlayer(*this);
    if (!player)
        return;
    const uint8_t type = PanelColumnType(column);
    const uint16_t head = player->ThingsOwnedList[kThingCreature];
    // The first search passes over creatures in the gone state. The second, from the head, accepts
    // them, so one is taken only after the first search has come up empty.
    auto test = [&](CCreature& creature, bool skipGone) {
        return creature.TypeId == type &&
               (category == 0 || IsCreatureInCategory(type, ActivityOf(creature), category, creature)) &&
               !(skipGone && creature.State.CurrentState == panel::kCreatureStateGone) &&
               !IsInHandOrPending(creature.TagId) && creature.CanBePickedUpBy(LocalPlayer);
    };
    CCreature* found = FirstFrom(StartAfter(LastPickedCreatureTags[type], LocalPlayer, head),
                                 [&](CCreature& c) { return test(c, true); });
    if (!found)
        found = FirstFrom(head, [&](CCreature& c) { return test(c, false); });
    if (!found || !PickUpThing(found->TagId, 1))
        return;
    HandCursor.SetState(kHandCursorHolding, 0);
    // Remembered for each type separately, and only after a successful pick-up; a refused creature
    // does not move the starting point on.
    LastPickedCreatureTags[type] = found->TagId;
}

namespace {

// Cycles like the pick-up, but from a single remembered tag that all types and categories share.
// Switching to another type therefore continues from the creature viewed last, whatever its type.
template <class Test>
void ViewNextCreature(CDefaultPlayerInterface& face, Test&& test)
{
    CPlayer* player = panel::LocalPlayer(face);
    if (!player)
        return;
    const uint16_t head = player->ThingsOwnedList[kThingCreature];
    auto usable = [&](CCreature& creature) {
        return test(creature) && !face.IsInHandOrPending(creature.TagId);
    };
    CCreature* found = FirstFrom(StartAfter(face.LastViewedCreatureTag, face.LocalPlayer, head), usable);
    if (!found)
        found = FirstFrom(head, usable);
    if (!found) {
        face.LastViewedCreatureTag = 0;
        return;
    }
    face.LastViewedCreatureTag = found->TagId;
    face.MoveViewToPoint(found->Position);
}

} // namespace

// The gone state is excluded in both searches here, unlike in the pick-up, so a type with only
// such creatures moves no view.
void CDefaultPlayerInterface::ViewNextCreatureOfType(uint8_t type)
{
    ViewNextCreature(*this, [&](CCreature& creature) {
        return creature.TypeId == type && creature.State.CurrentState != panel::kCreatureStateGone;
    });
}

// Type 0 accepts creatures of any type.
void CDefaultPlayerInterface::ViewNextCreatureInCategory(uint8_t type, int32_t category)
{
    ViewNextCreature(*this, [&](CCreature& creature) {
        return (type == 0 || creature.TypeId == type) &&
               IsCreatureInCategory(creature.TypeId, ActivityOf(creature), category, creature);
    });
}

void OnCreatureCellRightPress(int32_t param1, int32_t param2, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    // A row header with the scroll at 0 names column 0, hence type 0, and so views the category
    // across all types.
    const uint8_t type = face.PanelColumnType(PressColumn(face, param1));
    if (param2 == 0)
        face.ViewNextCreatureOfType(type);
    else
        face.ViewNextCreatureInCategory(type, param2);
}
