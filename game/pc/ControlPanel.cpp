// The control panel: what each page lists and in which order, which item a
// cell shows, what a press does (a tool, a view move or a queued command;
// never a world change), the tab bar, the panel's opening and closing and
// the layout of its pages and cell grids, and the top bar's and minimap
// window's buttons. Positions and sizes are in the 2560 x 1920 virtual
// space.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/gui/GadgetSounds.h"
#include "game/loop/GameManager.h"
#include "game/pc/ControlPanelInternal.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/GlobalVariables.h"
#include "game/world/LevelEvents.h"
#include "game/world/Tag.h"
#include "game/world/UmbrexSpellType.h"
#include "game/world/World.h"
#include "library/Display.h"
#include "library/Settings.h"
#include "library/Vector.h"
#include "library/gfx/InputSystem.h"
#include "sound/SoundSystem.h"

namespace {

// These are window Y values in the virtual space, which is 1920 high. An open panel therefore
// covers the lowest 460 units and a closed one the lowest 148.
constexpr int32_t kOpenTop = 1460;
constexpr int32_t kClosedTop = 1772;
constexpr int32_t kPagesLeft = 472;
constexpr int32_t kPagesWidth = 1800;
constexpr int32_t kPagesTop = 1600;
constexpr int32_t kPageHeight = 300;
// The hit area is taller than the page itself: from 1600 it reaches 2032, past the lower edge of
// the 1920-high virtual screen, so presses below the drawn 300 units still belong to the page.
constexpr int32_t kPageHitHeight = 432;
constexpr uint8_t kRoomListedBit = 0x80;           // room type flag byte: may be listed
constexpr uint32_t kTrapHiddenFlag = 0x2000;       // trap type flag: never listed
// Tested with a bitwise and, so a type whose Flags hold further bits beside this one still counts
// as a special.
constexpr uint32_t kObjectTypeSpecial = 4;         // object type flag value of a special
constexpr uint8_t kSpecialsRoomType = 6;
constexpr uint8_t kHiddenSpellA = 5;
constexpr uint8_t kHiddenSpellB = 14;
constexpr int32_t kCommandMoveView = 4;
constexpr int32_t kCommandGoldToHand = 105;
constexpr int32_t kCommandGuiEvent = 114;

// Availability codes: 2 researchable, 3 available, 4 listed on conditions;
// 1 and every code a level may hold beyond these is not listed.
bool IsListedCode(int32_t code)
{
    return code == 2 || code == 3 || code == 4;
}

CFixedVector TileCentre(int32_t column, int32_t row)
{
    // A tile is 4096 units wide and 2048 reaches its middle: column 3 gives x = 14336.
    // MoveViewToPoint shifts right by 12 and gets column 3 back.
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

CWindow* FindWindowOf(CDefaultPlayerInterface& face, int32_t id)
{
    return face.Gui.FindWindow(id);
}

void SetVisible(CDefaultPlayerInterface& face, int32_t id, int32_t visible)
{
    // An id with no window is passed over silently, so callers can loop over id ranges without
    // checking each one.
    if (CWindow* window = FindWindowOf(face, id))
        window->Visible = visible;
}

bool IsVisible(CDefaultPlayerInterface& face, int32_t id)
{
    const CWindow* window = FindWindowOf(face, id);
    return window && window->Visible;
}

// Page window 0 to 5 of a window id or a press's Param2; -1 beyond.
int32_t PageSlot(int32_t id)
{
    // The slot is the window id itself and indexes PageCells, PageRows, PageColumns, PageScroll
    // and PageItemCount. PageOpen and PagePinned are indexed by page - 1 instead, so the two kinds
    // of slot must not be mixed.
    return id >= 0 && id < 6 ? id : -1;
}

// The 1-based panel index a cell shows (cells numbered down each column),
// 0 when the cell shows nothing.
int32_t CellIndex(const CDefaultPlayerInterface& face, int32_t page, int32_t cell)
{
    const int32_t slot = PageSlot(page);
    // PageCells holds what the last grid layout worked out, so a gadget numbered beyond that
    // layout shows nothing even if its window has more buttons.
    if (slot < 0 || cell < 1 || cell > face.PageCells[slot])
        return 0;
    // One scroll step skips a whole column of PageRows items. With scroll 2 and 2 rows, cell 3
    // shows item 2 * 2 + 3 = 7. The product is taken in 64 bits so that it cannot overflow before
    // the range check.
    const int64_t index = int64_t(face.PageScroll[slot]) * face.PageRows[slot] + cell;
    if (index < 1 || index > face.PageItemCount[slot])
        return 0;
    return int32_t(index);
}

// A world list of the player walked for the view-next operations: rooms by
// the player's room list, doors and traps by the player's thing lists.
struct ListedThing {
    // One common shape for rooms, doors and traps, so that ViewNext needs a single walk. Next is
    // the following tag in the player's own list, 0 at its end, and Centre is a point in map
    // units, not tiles.
    uint16_t Tag = 0;
    uint16_t Next = 0;
    uint8_t Type = 0;
    uint16_t Owner = 0;
    CFixedVector Centre;
};

// Fills the record from a room tag. A tag that is dead or belongs to something other than a room
// answers false and leaves the record as it was.
bool ReadRoom(uint16_t tag, ListedThing& out)
{
    if (!IsTagAlive(tag))
        return false;
    const CRoom* room = TagCast<CRoom>(GetTaggedObject(tag));
    if (!room)
        return false;
    out.Tag = tag;
    out.Next = room->PlayerNode.Next;
    out.Type = room->TypeId;
    out.Owner = room->Owner;
    // A room keeps its centre as tile numbers, so it is converted here; ReadThing copies Position
    // unchanged because doors and traps already hold a map point.
    out.Centre = TileCentre(room->CentrePos[0], room->CentrePos[1]);
    return true;
}

// The door and trap counterpart of ReadRoom. The tag cast makes it fail on a tag that now names
// another class, and T must offer PlayerNode, TypeId, PlayerId and Position.
template <class T>
bool ReadThing(uint16_t tag, ListedThing& out)
{
    if (!IsTagAlive(tag))
        return false;
    const T* thing = TagCast<T>(GetTaggedObject(tag));
    if (!thing)
        return false;
    out.Tag = tag;
    out.Next = thing->PlayerNode.Next;
    out.Type = thing->TypeId;
    out.Owner = thing->PlayerId;
    out.Centre = thing->Position;
    return true;
}

// Cycles through one list: starts after the remembered thing when it still
// exists, is the player's and of the type; walks forward to the first of
// the type, once more from the head when none follows; remembers it and
// moves the view to it, or forgets the tag when there is none.
void ViewNext(CDefaultPlayerInterface& face, uint16_t head, bool (*read)(uint16_t, ListedThing&), uint8_t type,
              uint16_t& remembered)
{
    uint16_t start = head;
    ListedThing thing;
    // The remembered tag may be stale: the thing may be gone, have changed owner, or be of another
    // type because the last call asked for that one. In each of these cases the walk begins at the
    // head again.
    if (remembered != 0 && read(remembered, thing) && thing.Owner == face.LocalPlayer && thing.Type == type)
        start = thing.Next;
    auto search = [&](uint16_t from, ListedThing& found) {
        uint16_t tag = from;
        // The guard ends the walk after as many steps as there are tag ids, so a list that links
        // back into itself cannot hang the game.
        for (int32_t guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
            // An unreadable link ends the search instead of being skipped, since its Next cannot
            // be trusted to lead on.
            if (!read(tag, found))
                return false;
            if (found.Type == type)
                return true;
            tag = found.Next;
        }
        return false;
    };
    ListedThing found;
    // With things A, B and C of the type and C remembered, the first search starts at tag 0 and
    // fails at once, and the second finds A from the head. A single thing of the type is found
    // again in the same way, so the view returns to it.
    if (!search(start, found) && !search(head, found)) {
        remembered = 0;
        return;
    }
    remembered = found.Tag;
    face.MoveViewToPoint(found.Centre);
}

} // namespace

// ---- Shared with the creature page and the drawing -----------------------------------------

namespace panel {

CDefaultPlayerInterface* Owner(void* owner)
{
    // The cast is unchecked: the owner pointer given to a gadget must have been a
    // CDefaultPlayerInterface pointer before it became void. Null stays null, which the handlers
    // test for.
    return static_cast<CDefaultPlayerInterface*>(owner);
}

CPlayer* LocalPlayer(CDefaultPlayerInterface& face)
{
    // A player that is not null also proves that face.World is set. WalkListing, the press
    // handlers and FindSpecialAtPanelIndex rely on this and use World without a check of their
    // own.
    return face.World ? face.World->GetPlayer(face.LocalPlayer) : nullptr;
}

bool IsPaused(const CDefaultPlayerInterface& face)
{
    // Without a game manager the answer is not paused.
    return face.GameManager && face.GameManager->Paused != 0;
}

void PlayRowSample(int32_t row, int32_t sample)
{
    // Row 0 is refused like a negative one, so it can serve as a silent row. Valid rows run from 1
    // to kGadgetSoundRowCount - 1.
    if (row <= 0 || row >= kGadgetSoundRowCount)
        return;
    const GadgetSoundRow& entry = GetGadgetSoundTable()[row];
    CSoundSystemInterface* sound = GetSoundSystem();
    if (sound && entry.BankHandle != 0)
        sound->PlaySound(0, entry.BankHandle, sample);
}

} // namespace panel


// ---- Listing --------------------------------------------------------------------------------

int32_t CDefaultPlayerInterface::IssueGuiEventCommand(int32_t value1, int32_t value2)
{
    // value1 is the event kind and value2 its detail. The handlers here use kind 0 for panel
    // buttons, 1 for rooms, 3 for doors, 4 for traps and 5 for spells, and give ClearTutorialEvent
    // the same pairs.
    return IssueCommand(kCommandGuiEvent, value1, value2, 0);
}

namespace {

bool IsRoomListed(CWorld& world, CPlayer& player, uint8_t id)
{
    if (id == 0)
        return false;
    const RoomDefinition* type = world.GetRoomType(id);
    const int32_t code = player.GetRoomAvailability(id);
    if (!type || !IsListedCode(code) || !(type->FlagByte & kRoomListedBit))
        return false;
    // A room with code 4 is listed just while the player has at least one of that type, so the
    // cell vanishes when the last one is gone and later items move up by one index.
    return code != 4 || player.GetNumberOfRoomsOfType(id) > 0;
}

bool IsSpellListed(CWorld& world, CPlayer& player, uint8_t id)
{
    return id != 0 && id != kHiddenSpellA && id != kHiddenSpellB && world.GetUmbrexSpellType(id) &&
           IsListedCode(player.GetUmbrexSpellAvailability(id));
}

bool IsDoorListed(CWorld& world, CPlayer& player, uint8_t id)
{
    return id != 0 && world.GetDoorType(id) && IsListedCode(player.GetDoorAvailability(id));
}

bool IsTrapListed(CWorld& world, CPlayer& player, uint8_t id)
{
    const TrapTypeData* type = id != 0 ? world.GetTrapType(id) : nullptr;
    // The hidden flag wins over availability: a trap carrying it stays off the page whatever code
    // the player has for it.
    return type && !(type->Flags & kTrapHiddenFlag) && IsListedCode(player.GetTrapAvailability(id));
}

// One page's type table: its size, its find-by-order and its listing rule.
struct Listing {
    // Member pointers let WalkListing serve four type tables with one loop. FindByOrder takes
    // orders counted from 1, and Listed must refuse id 0, as the four rules do.
    int32_t (CWorld::*Count)();
    uint8_t (CWorld::*FindByOrder)(int32_t);
    bool (*Listed)(CWorld&, CPlayer&, uint8_t);
};
constexpr Listing kRoomListing{&CWorld::GetNumberOfRoomTypes, &CWorld::FindRoomTypeIdByOrder, &IsRoomListed};
constexpr Listing kSpellListing{&CWorld::GetNumberOfUmbrexSpellTypes, &CWorld::FindUmbrexSpellTypeIdByOrder,
                                &IsSpellListed};
constexpr Listing kDoorListing{&CWorld::GetNumberOfDoorTypes, &CWorld::FindDoorTypeIdByOrder, &IsDoorListed};
constexpr Listing kTrapListing{&CWorld::GetNumberOfTrapTypes, &CWorld::FindTrapTypeIdByOrder, &IsTrapListed};

// Counts the listed types in panel order; with a wanted index (1-based)
// stops there and gives its type.
int32_t WalkListing(CDefaultPlayerInterface& face, const Listing& listing, int32_t wanted, uint8_t* type)
{
    CPlayer* player = panel::LocalPlayer(face);
    if (!player)
        return 0;
    CWorld& world = *face.World;
    // The listing is worked out afresh on every call, so a panel index is valid only until an
    // availability changes. Handlers turn the index into a type at the moment of use and do not
    // keep it.
    const int32_t typeCount = (world.*listing.Count)();
    int32_t count = 0;
    for (int32_t order = 1; order <= typeCount; ++order) {
        const uint8_t id = (world.*listing.FindByOrder)(order);
        // An unlisted type takes no index, so the numbering has no gaps: if orders 1, 3 and 4 are
        // listed, order 4 is panel index 3.
        if (!listing.Listed(world, *player, id))
            continue;
        // The count is raised before the comparison, so a wanted index of 0 never matches. That is
        // why the counting callers may pass a null type pointer.
        if (++count == wanted) {
            *type = id;
            return count;
        }
    }
    return count;
}

int32_t FindListed(CDefaultPlayerInterface& face, const Listing& listing, int32_t index, uint8_t& type)
{
    // Cleared first so that a failed search leaves 0, not the caller's earlier value.
    type = 0;
    if (index < 1)
        return 0;
    uint8_t found = 0;
    // A walk that runs out answers the total instead of the wanted index. With 5 listed types,
    // asking for 7 answers 5, which differs from 7 and is reported as not found.
    if (WalkListing(face, listing, index, &found) != index || found == 0)
        return 0;
    type = found;
    return 1;
}

} // namespace

int32_t CDefaultPlayerInterface::CountListedRooms() { return WalkListing(*this, kRoomListing, 0, nullptr); }
int32_t CDefaultPlayerInterface::CountListedSpellTypes() { return WalkListing(*this, kSpellListing, 0, nullptr); }
int32_t CDefaultPlayerInterface::CountListedDoors() { return WalkListing(*this, kDoorListing, 0, nullptr); }
int32_t CDefaultPlayerInterface::CountListedTraps() { return WalkListing(*this, kTrapListing, 0, nullptr); }

int32_t CDefaultPlayerInterface::CountListedSpells()
{
    // Specials follow the spell types in one numbering. With 4 spells listed and 2 specials owned
    // the total is 6, and indices 5 and 6 are the specials.
    return CountListedSpellTypes() + CountSpecials(panel::LocalPlayer(*this));
}

int32_t CDefaultPlayerInterface::FindRoomTypeAtPanelIndex(int32_t index, uint8_t& type)
{
    return FindListed(*this, kRoomListing, index, type);
}
int32_t CDefaultPlayerInterface::FindSpellTypeAtPanelIndex(int32_t index, uint8_t& type)
{
    return FindListed(*this, kSpellListing, index, type);
}
int32_t CDefaultPlayerInterface::FindDoorTypeAtPanelIndex(int32_t index, uint8_t& type)
{
    return FindListed(*this, kDoorListing, index, type);
}
int32_t CDefaultPlayerInterface::FindTrapTypeAtPanelIndex(int32_t index, uint8_t& type)
{
    return FindListed(*this, kTrapListing, index, type);
}

// ---- Specials -------------------------------------------------------------------------------

namespace {

// Visits the player's specials in room-list and object-list order until
// visit answers false; answers how many were visited.
template <class Visit>
int32_t WalkSpecials(CWorld& world, const CPlayer& player, Visit&& visit)
{
    // The count includes the special on which visit answered false.
    int32_t count = 0;
    uint16_t roomTag = player.RoomList;
    for (int32_t rooms = 0; roomTag != 0 && rooms < kTagIdCount; ++rooms) {
        const CRoom* room = IsTagAlive(roomTag) ? TagCast<CRoom>(GetTaggedObject(roomTag)) : nullptr;
        // A broken room link ends the whole walk, because the way to later rooms is lost. A broken
        // object link below ends just that room's objects, and the walk goes on with the next
        // room.
        if (!room)
            break;
        if (room->TypeId == kSpecialsRoomType) {
            uint16_t objectTag = room->ObjectList;
            for (int32_t objects = 0; objectTag != 0 && objects < kTagIdCount; ++objects) {
                CObject* object = LiveObjectOfTag(objectTag);
                if (!object)
                    break;
                const ObjectTypeData* type = world.GetObjectType(object->TypeId);
                if (type && (type->Flags & kObjectTypeSpecial)) {
                    ++count;
                    if (!visit(*object))
                        return count;
                }
                // The next tag is read after visit has run, so a visitor must not destroy the
                // object or take it out of the room's list.
                objectTag = object->RoomNode.Next;
            }
        }
        roomTag = room->PlayerNode.Next;
    }
    return count;
}

} // namespace

int32_t CDefaultPlayerInterface::CountSpecials(CPlayer* player)
{
    if (!player || !World)
        return 0;
    // The visitor always asks to go on, so the walk reaches the end and its count is the total.
    return WalkSpecials(*World, *player, [](CObject&) { return true; });
}

int32_t CDefaultPlayerInterface::IsSpecialPanelIndex(int32_t index)
{
    const int32_t spells = CountListedSpellTypes();
    // With 4 spell types and 2 specials this is true for 5 and 6 and false for 4 and 7.
    return index > spells && index <= spells + CountSpecials(panel::LocalPlayer(*this)) ? 1 : 0;
}

uint16_t CDefaultPlayerInterface::FindSpecialAtPanelIndex(int32_t index)
{
    CPlayer* player = panel::LocalPlayer(*this);
    // Removes the spell types from the index, leaving a 1-based position among the specials: with
    // 4 spells, index 6 becomes special 2.
    const int32_t wanted = index - CountListedSpellTypes();
    if (!player || wanted < 1)
        return 0;
    uint16_t found = 0;
    int32_t seen = 0;
    // The visitor lets wanted - 1 specials pass and stops on the next. If the list is shorter,
    // found keeps 0, the value for no special.
    WalkSpecials(*World, *player, [&](CObject& object) {
        if (++seen < wanted)
            return true;
        found = object.TagId;
        return false;
    });
    return found;
}

// ---- Counts ---------------------------------------------------------------------------------

int32_t CountPanelItems(CWindow* window, int32_t mode, void* owner)
{
    CDefaultPlayerInterface* face = panel::Owner(owner);
    if (!window || !face || !face->World)
        return 0;
    CWorld& world = *face->World;
    const int32_t id = window->Id;
    const bool creatureWindow = id == panel::kCreatureIconWindow ||
                                (id >= panel::kFirstCountWindow && id <= panel::kLastCountWindow);
    // Mode 0 ignores what the player has and counts whole type tables. Any other mode counts what
    // is listed at this moment.
    if (mode == 0) {
        switch (id) {
        case panel::kRoomsPage:
            return world.GetNumberOfRoomTypes();
        case panel::kSpellsPage: {
            const GlobalVariables* globals = GetGlobalVariables();
            // Specials come on top of the spell types: those counted for the level at its start
            // and the limit for generated ones, which counts as 0 when there are no global
            // variables.
            return world.GetNumberOfUmbrexSpellTypes() + world.GetInitialSpecialsOnLevelCount() +
                   (globals ? globals->GeneratedSpecialsLimit : 0);
        }
        case panel::kWorkshopPage:
            return world.GetNumberOfDoorTypes() + world.GetNumberOfTrapTypes();
        default:
            return creatureWindow ? world.GetNumberOfCreatureTypes() : 0;
        }
    }
    switch (id) {
    case panel::kRoomsPage:
        face->RoomsListed = uint8_t(face->CountListedRooms());
        return face->RoomsListed;
    case panel::kSpellsPage:
        face->SpellsListed = uint8_t(face->CountListedSpells());
        return face->SpellsListed;
    case panel::kWorkshopPage:
        // Besides answering, this stores the split point of the workshop page. The workshop
        // handlers treat an index above DoorsListed as a trap, so this must have run, as it does
        // in LayoutPanelGrid, before they can read a cell correctly.
        face->DoorsListed = uint8_t(face->CountListedDoors());
        face->TrapsListed = uint8_t(face->CountListedTraps());
        return face->DoorsListed + face->TrapsListed;
    default:
        // The creature count is only read here; unlike the other pages, nothing is recounted.
        return creatureWindow ? face->PanelCreatureTypeCount : 0;
    }
}

// ---- Cell frames ----------------------------------------------------------------------------

void OnRoomItemFrame(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    const int32_t index = CellIndex(face, panel::kRoomsPage, gadget->Param1);
    uint8_t type = 0;
    CPlayer* player = panel::LocalPlayer(face);
    // The lookup runs every frame because the list may have changed since the last layout. A cell
    // whose item has gone is switched off here without waiting for a new layout.
    if (!index || !player || !face.FindRoomTypeAtPanelIndex(index, type)) {
        gadget->Enabled = 0;
        return;
    }
    // Only code 2 gives state 2 for a room. Code 4, which gives state 2 on the spell and workshop
    // pages, leaves a room cell at 1, since such a room is listed because the player owns one.
    if (player->GetRoomAvailability(type) == 2) {
        gadget->Enabled = 2;
        return;
    }
    gadget->Enabled = 1;
    // Hover is recorded after the early returns, so empty and state 2 cells never replace the
    // hovered item. The kinds are 0 for rooms, 1 for spells and specials, 2 for doors and 3 for
    // traps.
    if (gadget->Hover) {
        face.HoveredItemKind = 0;
        face.HoveredItemIndex = index;
    }
}

void OnSpellItemFrame(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    const int32_t index = CellIndex(face, panel::kSpellsPage, gadget->Param1);
    CPlayer* player = panel::LocalPlayer(face);
    uint8_t type = 0;
    if (!index || !player) {
        gadget->Enabled = 0;
        return;
    }
    // An index that is no spell type may still be a special. A special has no availability code,
    // so it goes straight to the choosable state.
    if (!face.FindSpellTypeAtPanelIndex(index, type)) {
        if (!face.IsSpecialPanelIndex(index)) {
            gadget->Enabled = 0;
            return;
        }
    } else {
        const int32_t code = player->GetUmbrexSpellAvailability(type);
        if (code == 2 || code == 4) {
            gadget->Enabled = 2;
            return;
        }
    }
    // An unaffordable spell stays choosable: its cell is drawn grey.
    gadget->Enabled = 1;
    if (gadget->Hover) {
        face.HoveredItemKind = 1;
        face.HoveredItemIndex = index;
    }
}

void OnWorkshopItemFrame(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    const int32_t index = CellIndex(face, panel::kWorkshopPage, gadget->Param1);
    CPlayer* player = panel::LocalPlayer(face);
    uint8_t type = 0;
    if (!index || !player) {
        gadget->Enabled = 0;
        return;
    }
    // Doors come first and traps continue the numbering. With 5 doors listed, index 7 is trap 2,
    // and that inner number is what the lookup and HoveredItemIndex use.
    const bool trap = index > face.DoorsListed;
    const int32_t within = trap ? index - face.DoorsListed : index;
    const int32_t found = trap ? face.FindTrapTypeAtPanelIndex(within, type) : face.FindDoorTypeAtPanelIndex(within, type);
    if (!found) {
        gadget->Enabled = 0;
        return;
    }
    const int32_t code = trap ? player->GetTrapAvailability(type) : player->GetDoorAvailability(type);
    if (code == 2 || code == 4) {
        gadget->Enabled = 2;
        return;
    }
    gadget->Enabled = 1;
    if (gadget->Hover) {
        face.HoveredItemKind = trap ? 3 : 2;
        face.HoveredItemIndex = within;
    }
}

void OnPageScrollButtonFrame(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    const int32_t slot = PageSlot(gadget->Param2);
    if (slot < 0)
        return;
    // When every item fits there is nothing to scroll, and the position is set back to 0.
    // Otherwise a list that had shrunk would stay scrolled, with its first items out of reach.
    if (face.PageItemCount[slot] <= face.PageCells[slot]) {
        gadget->Enabled = 3;
        face.PageScroll[slot] = 0;
    } else {
        gadget->Enabled = 1;
    }
}

void OnPanelTabFrame(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    switch (gadget->Param2) {
    // The spells tab counts specials too, so it stays enabled for a player who has no listed spell
    // but owns a special.
    case panel::kSpellsPage:
        gadget->Enabled = face.CountListedSpells() > 0 ? 1 : 0;
        break;
    case panel::kWorkshopPage:
        gadget->Enabled = face.CountListedDoors() + face.CountListedTraps() > 0 ? 1 : 0;
        break;
    default:
        gadget->Enabled = 1;
        break;
    }
}

// ---- Cell presses ---------------------------------------------------------------------------

void CDefaultPlayerInterface::ClearTutorialEvent(int32_t kind, int32_t value)
{
    if (!World || !World->HasPendingWorldEvent())
        return;
    const PendingWorldEvent* event = World->GetPendingWorldEvent();
    // Both kind and value must match; a pending event that waits for something else is left in
    // place.
    if (event && event->Kind == kind && event->Value == value)
        World->ClearPendingWorldEvent();
}

void OnRoomItemPress(int32_t param1, int32_t, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    CPlayer* player = panel::LocalPlayer(face);
    uint8_t type = 0;
    const int32_t index = CellIndex(face, panel::kRoomsPage, param1);
    if (!player || !index || !face.FindRoomTypeAtPanelIndex(index, type))
        return;
    const RoomDefinition* record = face.World->GetRoomType(type);
    if (!record || !(record->FlagByte & kRoomListedBit))
        return;
    // A code 4 room is shown because the player owns one, but it gives no building tool. The press
    // sets ToolState to 0 and sends no event.
    if (player->GetRoomAvailability(type) == 4) {
        face.ToolState = 0;
        return;
    }
    // The cancel comes first, so the tool fields written below are the ones that remain.
    face.CancelTool();
    face.ToolRoomType = type;
    face.ToolState = 3;
    face.DragMode = 0;
    face.IssueGuiEventCommand(1, type);
    face.ToolCursor.SetState(1, 0);
    face.ClearTutorialEvent(1, type);
}

void OnSpellItemPress(int32_t param1, int32_t, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    CPlayer* player = panel::LocalPlayer(face);
    const int32_t index = CellIndex(face, panel::kSpellsPage, param1);
    if (!player || !index)
        return;
    uint8_t type = 0;
    if (!face.FindSpellTypeAtPanelIndex(index, type)) {
        // An open options screen blocks the use of specials but not the choice of a spell, which
        // is handled further down.
        if (face.OptionsOpen || !face.IsSpecialPanelIndex(index))
            return;
        // The special found by the walk is alive and lies in one of the
        // player's rooms; it is checked again as it is used.
        CObject* object = LiveObjectOfTag(face.FindSpecialAtPanelIndex(index));
        const CRoom* room = object && IsTagAlive(object->RoomId)
                                ? TagCast<CRoom>(GetTaggedObject(object->RoomId)) : nullptr;
        // A special may be used only while it lies in a room of the local player, so the room is
        // looked up and its owner compared at the time of the press.
        if (!object || !room || room->Owner != face.LocalPlayer)
            return;
        face.ActivateSpecialObject(object->TypeId, object->TagId);
        return;
    }
    face.CancelTool();
    face.ToolState = 8;
    // For tool states 6, 7 and 8 DragStartColumn holds the chosen door, trap or spell type, not a
    // map column. Rooms use ToolRoomType instead.
    face.DragStartColumn = type;
    if (const UmbrexSpellType* spell = face.World->GetUmbrexSpellType(type)) {
        if (CSoundSystemInterface* sound = GetSoundSystem())
            face.SpellSelectSound = sound->PlaySound(face.SpellSelectSound, spell->SoundBank, 260);
    }
    face.IssueGuiEventCommand(5, type);
    face.ClearTutorialEvent(5, type);
}

void OnWorkshopItemPress(int32_t param1, int32_t, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    const int32_t index = CellIndex(face, panel::kWorkshopPage, param1);
    if (!index)
        return;
    // Uses the door count stored by the last layout, the same split as OnWorkshopItemFrame, so a
    // press picks the item that the cell's state was set for.
    const bool trap = index > face.DoorsListed;
    uint8_t type = 0;
    if (trap ? !face.FindTrapTypeAtPanelIndex(index - face.DoorsListed, type)
             : !face.FindDoorTypeAtPanelIndex(index, type))
        return;
    face.CancelTool();
    face.ToolState = trap ? 7 : 6;
    face.DragStartColumn = type;
    face.ToolCursor.SetState(1, 0);
    face.IssueGuiEventCommand(trap ? 4 : 3, type);
    face.ClearTutorialEvent(trap ? 4 : 3, type);
}

void OnRoomItemRightPress(int32_t param1, int32_t, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    uint8_t type = 0;
    const int32_t index = CellIndex(face, panel::kRoomsPage, param1);
    if (!index || !face.FindRoomTypeAtPanelIndex(index, type))
        return;
    // A right press leaves the current tool alone: it sends the same event as a left press and
    // then moves the view to the next room of the type.
    face.IssueGuiEventCommand(1, type);
    face.ViewNextRoomOfType(type);
}

void OnWorkshopItemRightPress(int32_t param1, int32_t, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    const int32_t index = CellIndex(face, panel::kWorkshopPage, param1);
    if (!index)
        return;
    uint8_t type = 0;
    if (index > face.DoorsListed) {
        if (!face.FindTrapTypeAtPanelIndex(index - face.DoorsListed, type))
            return;
        face.IssueGuiEventCommand(4, type);
        face.ViewNextTrapOfType(type);
        return;
    }
    if (!face.FindDoorTypeAtPanelIndex(index, type))
        return;
    // A door's event is kind 3, as its left press and tutorial events name
    // doors.
    face.IssueGuiEventCommand(3, type);
    face.ViewNextDoorOfType(type);
}

// ---- The view -------------------------------------------------------------------------------

void CDefaultPlayerInterface::MoveViewToPoint(const CFixedVector& point)
{
    // A point off the map is dropped without a command, which also protects the packing below from
    // negative tile numbers.
    if (!World || !World->IsPointOnMap(point))
        return;
    const int32_t column = point.x >> 12;
    const int32_t row = point.y >> 12;
    // Row and column share one value, the row in the upper 16 bits and the column in the lower.
    // Column 5, row 3 becomes 3 * 65536 + 5 = 196613.
    IssueCommand(kCommandMoveView, int32_t((uint32_t(row) << 16) | (uint32_t(column) & 0xFFFFu)));
}

void CDefaultPlayerInterface::ViewNextRoomOfType(uint8_t type)
{
    CPlayer* player = panel::LocalPlayer(*this);
    // Rooms, doors and traps each have their own remembered tag, so cycling through one kind does
    // not disturb the others. The types within a kind share the tag, so changing type starts again
    // at the head.
    if (player)
        ViewNext(*this, player->RoomList, &ReadRoom, type, LastViewedRoomTag);
}

void CDefaultPlayerInterface::ViewNextDoorOfType(uint8_t type)
{
    CPlayer* player = panel::LocalPlayer(*this);
    if (player)
        ViewNext(*this, player->ThingsOwnedList[kThingDoor], &ReadThing<CDoor>, type, LastViewedDoorTag);
}

void CDefaultPlayerInterface::ViewNextTrapOfType(uint8_t type)
{
    CPlayer* player = panel::LocalPlayer(*this);
    if (player)
        ViewNext(*this, player->ThingsOwnedList[kThingTrap], &ReadThing<CTrap>, type, LastViewedTrapTag);
}

int32_t CDefaultPlayerInterface::PanelViewKey(uint32_t key, uint32_t modifiers)
{
    // Answers 1 when the key was acted on and 0 when it was not. The heart handler is called
    // directly with this object as its owner, so key and icon behave alike.
    if (IsActionKey(key, 39, modifiers, 0)) {
        OnHeartIconRightPress(0, 0, this);
        return 1;
    }
    if (IsActionKey(key, 42, modifiers, 0)) {
        ViewNextRoomOfType(3);
        return 1;
    }
    return 0;
}

// ---- Scrolling and tabs ---------------------------------------------------------------------

void OnPageScrollButtonPress(int32_t param1, int32_t param2, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    const int32_t slot = PageSlot(param2);
    if (slot < 0)
        return;
    const int64_t rows = face.PageRows[slot];
    // The number of items left over when the page stands at its start; zero or less means that no
    // scrolling is possible.
    const int64_t beyond = int64_t(face.PageItemCount[slot]) - int64_t(face.PageColumns[slot]) * rows;
    // A page lower than one cell has no rows to scroll by.
    const int64_t limit = rows > 0 && beyond > 0 ? (beyond + rows - 1) / rows : 0;
    int64_t scroll = int64_t(face.PageScroll[slot]) + param1;
    // param1 is a signed step, and the clamp stops it at both ends. It also pulls in an old
    // position that lies beyond a limit that has since become smaller.
    scroll = scroll < 0 ? 0 : scroll > limit ? limit : scroll;
    face.PageScroll[slot] = int32_t(scroll);
}

void OnPanelTabPress(int32_t param1, int32_t param2, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    const int32_t page = param2;
    // The check must come before slot is formed, because page - 1 indexes PagePinned and PageOpen
    // directly.
    if (page < panel::kRoomsPage || page > panel::kCreaturePage)
        return;
    if (param1 != 0) {
        face.IssueGuiEventCommand(0, param1);
        face.ClearTutorialEvent(0, param1);
    }
    if (!face.PanelOpen) {
        // The panel is opened before the page is chosen, since LayoutPanel does nothing while it
        // is closed. The zero parameters keep TogglePanel from sending a second event or playing
        // its own sound.
        TogglePanel(0, 0, owner);
        if (param1 >= 248 && param1 <= 251)
            panel::PlayRowSample(page, 312);
    }
    const int32_t slot = page - 1;
    // A press with exactly modifier value 1 pins or unpins the page. At most one page can be
    // pinned: while another one is, the press changes no page.
    if ((GetModifierKeys() & kKeyModifierMask) == 1) {
        if (!face.PagePinned[slot] && face.PinnedPageCount == 0) {
            face.PinnedPageCount = 1;
            face.PagePinned[slot] = 1;
            SetVisible(face, page, 1);
            face.PageOpen[slot] = 1;
        } else if (face.PagePinned[slot]) {
            face.PagePinned[slot] = 0;
            face.PinnedPageCount = 0;
            int32_t visible = 0;
            for (int32_t p = panel::kRoomsPage; p <= panel::kCreaturePage; ++p)
                visible += IsVisible(face, p) ? 1 : 0;
            // An unpinned page closes only when another page is still visible, so unpinning never
            // leaves the panel empty.
            if (visible > 1) {
                SetVisible(face, page, 0);
                face.PageOpen[slot] = 0;
            }
        }
    } else {
        // A plain press closes the pages that are not pinned and opens the chosen one, so at most
        // the pinned page stands beside it. If the chosen page is the pinned one, it simply stays.
        for (int32_t p = panel::kRoomsPage; p <= panel::kCreaturePage; ++p) {
            if (face.PagePinned[p - 1])
                continue;
            SetVisible(face, p, 0);
            face.PageOpen[p - 1] = 0;
        }
        SetVisible(face, page, 1);
        face.PageOpen[slot] = 1;
    }
    // Comes last because the page widths depend on how many pages are visible now.
    face.LayoutPanel();
}

void TogglePanel(int32_t param1, int32_t param2, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    if (param1 != 0)
        face.IssueGuiEventCommand(0, param1);
    face.PanelOpen = face.PanelOpen ? 0 : 1;
    // Must follow the change of PanelOpen, from which it derives PanelTop; the pointer placement
    // below then uses the new value.
    face.PlacePanel();
    if (param2 == 1)
        panel::PlayRowSample(7, face.PanelOpen ? 308 : 309);
    // The pointer keeps its x and comes to rest over the open/close button.
    CDisplay& display = GetDisplay();
    int32_t x = 0, y = 0;
    display.GetMousePosition(x, y);
    face.Gui.RefreshScreenSize();
    QvPoint target;
    // The result lies 60 units below the panel's top edge: virtual y 1520 when open and 1832 when
    // closed. The converted x is ignored.
    face.Gui.VirtualToScreenPoint(target, {0, face.PanelTop + 60});
    display.SetMousePosition(x, target.y);
    // Closing hides the windows but leaves PageOpen as it is, which lets the next opening bring
    // back the same pages.
    if (!face.PanelOpen) {
        for (int32_t id = panel::kRoomsPage; id <= panel::kCreaturePage; ++id)
            SetVisible(face, id, 0);
        SetVisible(face, 41, 0);
        SetVisible(face, 44, 0);
        for (int32_t id = panel::kCreatureIconWindow; id <= panel::kLastCountWindow; ++id)
            SetVisible(face, id, 0);
        return;
    }
    // The pages are made visible before the layout, because LayoutPanel counts visible windows and
    // lays out no others.
    for (int32_t page = panel::kRoomsPage; page <= panel::kCreaturePage; ++page)
        if (face.PageOpen[page - 1])
            SetVisible(face, page, 1);
    SetVisible(face, 41, 1);
    face.LayoutPanel();
}

// ---- Placement and layout -------------------------------------------------------------------

void CDefaultPlayerInterface::PlacePanel()
{
    // PanelTop is the base for the windows and the viewport set below, and TogglePanel reads it
    // for the pointer.
    PanelTop = PanelOpen ? kOpenTop : kClosedTop;
    const bool lowDetail = GetSettings().Video.MachineSpecLevel < 4;
    const int32_t top = lowDetail ? 104 : 0;
    const int32_t bottom = lowDetail ? 132 : 0;
    if (GameManager && GameManager->Engine) {
        QvRect area, screen;
        // At detail levels below 4 the viewport gives up 104 units at the top and 132 at the
        // bottom. With an open panel the last value is 1460 + 152 = 1612 at full detail and 1480
        // at low detail.
        area.Set(0, top, kVirtualWidth, PanelTop - bottom + 152);
        Gui.RefreshScreenSize();
        Gui.VirtualToScreenRect(screen, area);
        GameManager->Engine->SetAlternateViewport(screen);
    }
    for (int32_t id : {43, 18, 39})
        if (CWindow* window = Gui.FindWindow(id))
            window->Y = PanelTop;
    if (CWindow* window = Gui.FindWindow(40))
        window->Y = PanelTop - window->Height - (StatusBoxesShown ? 168 : 40);
}

void CDefaultPlayerInterface::LayoutPanel()
{
    if (!PanelOpen)
        return;
    // The pages are placed first: the grid layout takes its columns, rows and cell size from the
    // width and height set here.
    LayoutPanelPages();
    for (int32_t page = panel::kRoomsPage; page <= panel::kWorkshopPage; ++page)
        if (CWindow* window = Gui.FindWindow(page); window && window->Visible)
            LayoutPanelGrid(window);
    // The creature windows are hidden before the page test, so they do not stay on screen when
    // another page takes over.
    for (int32_t id = panel::kCreatureIconWindow; id <= panel::kLastCountWindow; ++id)
        SetVisible(*this, id, 0);
    if (!IsVisible(*this, panel::kCreaturePage))
        return;
    ClearTutorialEvent(0, 248);
    // The creature page lays out its icon window instead of the page window, just as
    // LayoutPanelPages gives the page's share of the width to that window.
    if (CWindow* icons = Gui.FindWindow(panel::kCreatureIconWindow))
        LayoutPanelGrid(icons);
    static constexpr int32_t kModeLayouts[4][4] = {{7, 1, 344, 244}, {8, 4, 64, 64}, {12, 3, 84, 84}, {15, 3, 84, 84}};
    // A mode outside 0 to 3 falls back to row 0, so the table is never read out of bounds.
    const int32_t mode = CreaturePanelMode >= 0 && CreaturePanelMode < 4 ? CreaturePanelMode : 0;
    LayoutCreatureWindows(kModeLayouts[mode][0], kModeLayouts[mode][1], kModeLayouts[mode][2], kModeLayouts[mode][3]);
}

void CDefaultPlayerInterface::LayoutPanelPages()
{
    int32_t visible = 0;
    bool unpinnedVisible = false;
    for (int32_t page = panel::kRoomsPage; page <= panel::kCreaturePage; ++page) {
        if (!IsVisible(*this, page))
            continue;
        ++visible;
        // Whether an unpinned page is visible decides the place of the pinned one below, so the
        // whole count must be finished before any window is moved.
        unpinnedVisible = unpinnedVisible || !PagePinned[page - 1];
    }
    SetVisible(*this, 41, 1);
    SetVisible(*this, 44, 0);
    // No page open (a panel opened before any tab was pressed): nothing to
    // share the width among.
    if (visible == 0)
        return;
    // One visible page takes the full 1800 units and two take 900 each.
    const int32_t width = kPagesWidth / visible;
    for (int32_t page = panel::kRoomsPage; page <= panel::kCreaturePage; ++page) {
        if (!IsVisible(*this, page))
            continue;
        int32_t slot = 0;
        // An unpinned page takes the leftmost place and a pinned one goes to its right. With both
        // visible the unpinned page is at x 472 and the pinned one at 472 + 900 = 1372; a pinned
        // page alone moves back to 472.
        if (PagePinned[page - 1])
            slot = unpinnedVisible ? PagePinned[page - 1] : PagePinned[page - 1] - 1;
        CWindow* window = Gui.FindWindow(page == panel::kCreaturePage ? panel::kCreatureIconWindow : page);
        if (!window)
            continue;
        window->X = kPagesLeft + width * slot;
        window->Y = kPagesTop;
        window->Width = width;
        window->Height = kPageHeight;
        window->HitX = 0;
        window->HitY = 0;
        window->HitWidth = width;
        window->HitHeight = kPageHitHeight;
    }
}

void CDefaultPlayerInterface::LayoutPanelGrid(CWindow* window)
{
    if (!window)
        return;
    const int32_t slot = PageSlot(window->Id);
    if (slot < 0)
        return;
    // The call also refreshes the stored listed counts, so a layout is what brings DoorsListed and
    // its fellows up to date.
    const int32_t count = CountPanelItems(window, 1, this);
    PageItemCount[slot] = count;
    const int64_t width = window->Width;
    const int64_t height = window->Height;
    // The 64 units taken from the width are not available to cells; the column count below leaves
    // out the same strip.
    const int64_t area = (width - 64) * height;
    int32_t cell = 128;
    if (PanelOpen) {
        // 73984 is 272 squared, a 264 cell with its gap of 8. An 1800 by 300 page has an area of
        // 1736 * 300 = 520800, which holds 7 of these; less 1, up to 6 items get large cells and
        // longer lists fall back to 128.
        if (area / 73984 - 1 >= count)
            cell = 264;
    } else if (area / 173056 >= count) {
        // The sizes for a closed panel follow the same pattern: 173056 is 416 squared and 41616 is
        // 204 squared, each a cell plus its gap of 8. The largest size that holds every item is
        // tried first.
        cell = 408;
    } else if (area / 41616 >= count) {
        cell = 196;
    }
    const int32_t sizeClass = cell != 128 ? 6 : 5;
    if (slot == panel::kCreatureIconWindow) {
        // The icon strip keeps 432 units of its width free. At 1800 it has 1368 / 116 = 11
        // columns, at 900 it has 4, and a narrower window can have none.
        const int32_t columns = width > 432 ? int32_t((width - 432) / 116) : 0;
        PageColumns[slot] = columns;
        // With a single row, one scroll step moves the strip by exactly one creature type.
        PageRows[slot] = 1;
        PageCells[slot] = columns;
        int32_t column = 0;
        for (CButton* gadget = window->FirstGadget; gadget; gadget = gadget->Next, ++column) {
            gadget->SoundIndex = sizeClass;
            gadget->X = column * 116;
            gadget->Y = 12;
            gadget->Width = 116;
            gadget->Height = 116;
            gadget->Enabled = column < columns ? 1 : 0;
        }
        return;
    }
    if (slot < panel::kRoomsPage || slot > panel::kWorkshopPage)
        return;
    const int32_t buttonHeight = PanelOpen ? 132 : 200;
    CButton* gadget = window->FirstGadget;
    // The first two gadgets of a page are not cells and are stacked on each other, at y 12 and 144
    // when the panel is open. The cell loop carries on from the pointer left here, so these two
    // must stay first in the window's list.
    for (int32_t button = 0; button < 2 && gadget; ++button, gadget = gadget->Next) {
        gadget->Y = 12 + buttonHeight * button;
        gadget->Height = buttonHeight;
        gadget->HitTop = 0;
        gadget->HitBottom = buttonHeight;
        gadget->Enabled = 0;
    }
    const int32_t columns = width > 64 ? int32_t((width - 64) / cell) : 0;
    // A page lower than one cell gets 0 rows, which also makes PageCells 0.
    const int32_t rows = height > 0 ? int32_t(height / cell) : 0;
    PageColumns[slot] = columns;
    PageRows[slot] = rows;
    PageCells[slot] = columns * rows;
    int32_t number = 0;
    for (; gadget; gadget = gadget->Next, ++number) {
        gadget->SoundIndex = sizeClass;
        // Also guards the division below: with 0 rows PageCells is 0, so every gadget is switched
        // off here before number / rows is reached.
        if (number >= PageCells[slot]) {
            gadget->Enabled = 0;
            continue;
        }
        // Cells run down each column, then on to the next column.
        const int32_t column = number / rows;
        // With 2 rows and 128 cells, number 5 falls in column 2, row 1, at x = 76 + 136 * 2 = 348
        // and y = 12 + 136 = 148. CellIndex depends on this downward order when it scrolls by
        // PageRows items.
        const int32_t row = number % rows;
        gadget->X = 76 + (cell + 8) * column;
        gadget->Y = 12 + (cell + 8) * row;
        gadget->Width = cell;
        gadget->Height = cell;
        gadget->HitLeft = 0;
        gadget->HitTop = 0;
        gadget->HitRight = cell;
        gadget->HitBottom = cell;
        // A provisional state: the item frame handlers set it again from the item the cell shows.
        gadget->Enabled = 1;
    }
}

// ---- Top bar and minimap window -------------------------------------------------------------

void OnGoldCounterPress(int32_t, int32_t, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    const uint32_t modifiers = GetModifierKeys() & kKeyModifierMask;
    // The modifier value is compared exactly, so any combination other than 1 or 2 alone, both
    // together included, gives the basic 100.
    const int32_t amount = modifiers == 1 ? 1000 : modifiers == 2 ? 10000 : 100;
    face.IssueCommand(kCommandGoldToHand, amount, 0, 0);
    face.HandCursor.SetState(9, 0);
    face.ClearTutorialEvent(0, 243);
}

void OnHeartIconRightPress(int32_t, int32_t, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    const CPlayer* player = panel::LocalPlayer(face);
    if (!player)
        return;
    uint16_t column = 0, row = 0;
    // The position comes back in tiles, and TileCentre turns it into the map point that
    // MoveViewToPoint expects.
    player->GetDungeonHeartPosition(&column, &row);
    face.MoveViewToPoint(TileCentre(column, row));
}

void OnSellButtonPress(int32_t, int32_t param2, void* owner)
{
    CDefaultPlayerInterface* const owned = panel::Owner(owner);
    if (!owned)
        return;
    CDefaultPlayerInterface& face = *owned;
    // This button carries its event number in param2, whereas the tabs and the panel toggle carry
    // theirs in param1.
    face.IssueGuiEventCommand(0, param2);
    face.ToolState = 4;
    face.DragMode = 0;
    face.ClearTutorialEvent(0, param2);
}

namespace {

void StepMinimapZoom(CDefaultPlayerInterface& face, int32_t step)
{
    const int32_t before = face.MinimapZoom;
    int32_t zoom = before + step;
    // The zoom has six levels, -1 to 4. A press at either end leaves it unchanged, and the
    // comparison with before then prevents a needless redraw.
    zoom = zoom < -1 ? -1 : zoom > 4 ? 4 : zoom;
    face.MinimapZoom = int8_t(zoom);
    // Reaching the whole-map scales redraws the map's colour codes (a
    // picture only this machine shows).
    const int32_t recompute = step > 0 ? 0 : -1;
    if (zoom != before && zoom == recompute && face.World)
        face.World->UpdateColourCodesInRect(0, 0, int32_t(face.World->GetMapWidth()),
                                            int32_t(face.World->GetMapHeight()));
    // Cleared on every press, even when the zoom was already at its end.
    face.ClearTutorialEvent(0, 253);
}

} // namespace

void OnMinimapZoomInPress(int32_t, int32_t, void* owner)
{
    if (CDefaultPlayerInterface* face = panel::Owner(owner))
        StepMinimapZoom(*face, 1);
}
void OnMinimapZoomOutPress(int32_t, int32_t, void* owner)
{
    if (CDefaultPlayerInterface* face = panel::Owner(owner))
        StepMinimapZoom(*face, -1);
}
