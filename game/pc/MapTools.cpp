// The map tools: what the left and right buttons do by camera mode and
// tool over each kind of pick, and the commands that result. Nothing here
// changes the world: every action is a player command; only the tool's own
// state, the cursors and the pending hand change at once.
#include <algorithm>

#include "game/bridge/Camera.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/things/DoorTypeData.h"
#include "game/things/TrapTypeData.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "game/world/WorldCommandSupport.h"
#include "library/Display.h"

using worldcommand::LiveCreature;
using worldcommand::LiveDoor;
using worldcommand::LiveObject;
using worldcommand::LiveRoom;
using worldcommand::LiveTrap;

namespace {

constexpr int32_t kCameraModeMap = 7;
// This special and the one below need a creature as target, so ActivateSpecialObject arms tool
// state 5 for them instead of sending a command at once.
constexpr uint8_t kSpecialKill = 127;
constexpr uint8_t kSpecialTransfer = 140;
constexpr uint8_t kWorkshopRoom = 10;
constexpr uint8_t kSlapTrapKind = 36;

int32_t PackTile(int32_t column, int32_t row)
{
    // The row goes in the high 16 bits and the column in the low 16: column 5, row 3 gives
    // 0x00030005. The mask keeps the sign bits of a negative column out of the row half.
    return int32_t((uint32_t(row) << 16) | (uint32_t(column) & 0xFFFFu));
}

// Object types whose use is one command on the object.
bool IsUsedAtOnce(uint8_t type)
{
    // 127 is missing from the run on purpose: it is kSpecialKill, which waits for a target.
    return type == 8 || (type >= 117 && type <= 126) || type == 128 || type == 129;
}

bool IsTemplePool(CWorld& world, int32_t column, int32_t row)
{
    // A tile off the map or without a live room gives false. The element is read again only once a
    // room was found, which implies that it is not null. All eight bits of the neighbour mask must
    // be set, so one clear bit rules the tile out.
    const MapElement* element = world.GetMapElement(column, row);
    const CRoom* room = element ? LiveRoom(element->GetRoomTag()) : nullptr;
    return room && room->TypeId == 13 && element->NeighbourMask == 255;
}

} // namespace

// Limits each axis on its own, keeping the direction of the drag. With start column 10 and maxSize
// 4, column 20 becomes 14 and column 3 becomes 6, so a side covers at most maxSize + 1 tiles.
void CDefaultPlayerInterface::LimitDragCorner(int32_t startColumn, int32_t startRow, int32_t column, int32_t row,
                                              int32_t maxSize, int32_t* outColumn, int32_t* outRow)
{
    // A negative size counts as 0, since std::clamp needs its lower bound not to exceed its upper
    // one.
    const int32_t limit = std::max(maxSize, 0);
    *outColumn = startColumn + std::clamp(column - startColumn, -limit, limit);
    *outRow = startRow + std::clamp(row - startRow, -limit, limit);
}

int32_t CDefaultPlayerInterface::MaxDragSize() const
{
    // Without the globals the size is 0, which shrinks a drag to its start tile.
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? globals->MaxDragSize : 0;
}

void CDefaultPlayerInterface::ActivateSpecialObject(uint8_t objectType, uint16_t objectTag)
{
    if (IsUsedAtOnce(objectType)) {
        IssueCommand(88, int32_t(objectTag));
    } else if (objectType == kSpecialKill || objectType == kSpecialTransfer) {
        // State 5 waits for the click on a creature. DragStartColumn carries the object's tag
        // until then, not a column; LeftClick reads it back as 16 bits. A type in neither group
        // does nothing.
        ToolState = 5;
        SpecialObjectType = objectType;
        DragStartColumn = int32_t(objectTag);
    }
}

void CDefaultPlayerInterface::CancelTool()
{
    // Puts the current tool away, in two steps for states 3 and 4: with a drag under way the first
    // call drops just the drag and keeps the tool, and the next call returns to state 0.
    switch (ToolState) {
    case 0:
        return;
    case 3:
    case 4:
        if (DragMode != 0) {
            DragMode = 0;
            ToolValue = 0;
            return;
        }
        break;
    case 5:
        // The filter is held twice, in the engine and in PickFilter, so both are cleared together.
        if (CEngineInterface* engine = Engine())
            engine->SetPickFilter(0);
        PickFilter = 0;
        break;
    case 10:
        // Command 17 with tag 0 ends the query that LeftClick began by sending the same command
        // with the creature's tag.
        QueriedCreature = 0;
        IssueCommand(17, 0);
        break;
    default:
        break;
    }
    ToolState = 0;
    ToolCursor.SetState(0, 0);
    ToolValue = 0;
}

void CDefaultPlayerInterface::AbortDrag()
{
    // Drops a drag without sending its command. States 3 and 4 keep their tool: their release in
    // LeftClick sends a rectangle just when DragMode is 1, so clearing it is enough.
    if (ToolState == 1) {
        ToolState = 0;
        ToolCursor.SetState(0, 0);
        DragFlag = 0;
        ToolValue = 0;
    } else if (ToolState == 3 || ToolState == 4) {
        DragMode = 0;
    }
}

void CDefaultPlayerInterface::LeftClick(int32_t pressed, const PickResult& pick)
{
    // Runs for the press and for the release. The camera mode is settled first, since possession
    // and map views use the button for themselves; what is left goes to the tool state, where
    // drags start on the press and send their command on the release.
    CPlayer* player = LocalPlayerRecord();
    if (!player || !World)
        return;
    const int32_t mode = CameraMode();
    if (mode == 10 || mode == 11)
        return;
    if (mode == 2 && !OptionsOpen) {
        if (!pressed)
            PossessionAttack();
        return;
    }
    if (mode == 1) {
        if (!pressed) {
            // Bit 0 of AbilityByte and the bits from 3 up go out as separate values: 43 (binary
            // 101011) sends 1 and 5. A creature in bat form sends nothing.
            const CCreature* creature = LiveCreature(player->CreaturePossessed);
            if (creature && !(creature->Flags & kCreatureVampireIsBat))
                IssueCommand(26, AbilityByte & 1, AbilityByte >> 3);
        }
        return;
    }
    if (mode == kCameraModeMap) {
        int32_t x = 0;
        int32_t y = 0;
        // The map view works from the mouse position on the screen, not from the pick in the
        // world.
        GetDisplay().GetMousePosition(x, y);
        FullScreenMapClick(x, y);
        return;
    }
    const int32_t column = pick.TileX;
    const int32_t row = pick.TileY;
    // For a map tile the pick's Tag holds flag bits, while for creatures, objects, doors and traps
    // it is the thing's tag; the hit kind must therefore be tested before the bits.
    const bool taggable = pick.HitKind == kPickMapTile && (pick.Tag & 1);
    // A press on a taggable tile starts a tag drag (mode 2 untags a
    // tagged tile) that returns to the given tool.
    const auto startTagDrag = [&](int32_t returnTool) {
        DragFlag = 1;
        ReturnTool = returnTool;
        ToolState = 1;
        // Tag 3 (both bits set) gives mode 2 and later command 41; Tag 1 gives mode 1 and command
        // 40.
        DragMode = (pick.Tag & 2) ? 2 : 1;
        DragStartColumn = column;
        DragStartRow = row;
        OverrideCursor.SetState(kCursorPickAxeTag, 0);
    };
    int32_t farColumn = 0;
    int32_t farRow = 0;
    // Worked out for any tool, but meaningful just in states 1, 3 and 4. In states 5 to 8
    // DragStartColumn holds an object tag, a type or a spell instead of a column.
    LimitDragCorner(DragStartColumn, DragStartRow, column, row, MaxDragSize(), &farColumn, &farRow);

    switch (ToolState) {
    case 0: {
        if (!pressed)
            return;
        if (taggable) {
            startTagDrag(0);
        } else if (pick.HitKind == 2 || pick.HitKind == 3) {
            // PickUpThing stands last in the condition, so it runs after all the checks have
            // passed, and the hand cursor changes only if it succeeds. The pending test stops a
            // second click from taking a creature already on its way to the hand.
            CCreature* creature = LiveCreature(pick.Tag);
            if (creature && creature->CanBePickedUpBy(LocalPlayer) && CanPickUpMore() && !IsInHandOrPending(pick.Tag) &&
                PickUpThing(pick.Tag, 1))
                HandCursor.SetState(kCursorHoldThing, 0);
        } else if (pick.HitKind == 4) {
            CObject* object = LiveObject(pick.Tag);
            if (!object)
                return;
            if (object->TypeFlags() & objectflag::kSpecial) {
                // A tile is 4096 units wide, so the shift by 12 turns a position into a tile:
                // 10000 gives tile 2. A special object can be used just on a tile the local player
                // owns, and not while it is being dragged.
                const MapElement* element = World->GetMapElement(object->Position.x >> 12, object->Position.y >> 12);
                if (!element || element->GetOwnerTag() != LocalPlayer || object->IsBeingDragged())
                    return;
                ActivateSpecialObject(object->TypeId, pick.Tag);
            } else if (object->CanBePickedUpBy(LocalPlayer)) {
                switch (object->TypeId) {
                // These three types are never taken into the hand here; a click sends a command of
                // their own.
                case 95: IssueCommand(113, pick.Tag); break;
                case 130: IssueCommand(130, pick.Tag); break;
                case 116: IssueCommand(124, pick.Tag); break;
                default:
                    if (CanPickUpMore() && !IsInHandOrPending(pick.Tag) && object->GetState() != 1 &&
                        PickUpThing(pick.Tag, 1))
                        HandCursor.SetState((object->TypeFlags() & objectflag::kGoldFlag) ? kCursorHoldGold
                                                                                          : kCursorHoldThing,
                                            0);
                    break;
                }
            }
        } else if (pick.HitKind == 5) {
            const CDoor* door = LiveDoor(pick.Tag);
            if (!door || door->PlayerId != LocalPlayer)
                return;
            // The lock toggles between 0 and 3. With any other value the click is ignored.
            if (door->DoorLock == 0)
                IssueCommand(93, pick.Tag, 1);
            else if (door->DoorLock == 3)
                IssueCommand(93, pick.Tag, 0);
        }
        return;
    }
    case 1:
        if (pressed)
            return;
        DragFlag = 0;
        // The corners go out as start and far corner, not sorted, unlike those of command 49 in
        // state 4.
        IssueCommand(DragMode == 2 ? 41 : 40, PackTile(DragStartColumn, DragStartRow), PackTile(farColumn, farRow));
        OverrideCursor.SetState(0, 0);
        ToolState = ReturnTool;
        // The drag may have begun from the room tool, which saved its room type before switching
        // to state 1; it is put back so that the tool goes on with the same room.
        if (ToolState == 3)
            ToolRoomType = SavedRoomType;
        DragMode = 0;
        return;
    case 3:
        if (pressed) {
            DragFlag = 1;
            if (taggable) {
                SavedRoomType = ToolRoomType;
                startTagDrag(3);
            } else if (World->IsTileOnMap(column, row)) {
                DragStartColumn = column;
                DragStartRow = row;
                DragMode = 1;
            }
        } else {
            // A release without a drag ends the press too: a flag left
            // set would make the GUI ignore every click.
            DragFlag = 0;
            // DragMode is 0 after CancelTool or AbortDrag has dropped the drag, so this release
            // then sends no command.
            if (DragMode == 1) {
                IssueCommand(47, ToolRoomType, PackTile(DragStartColumn, DragStartRow), PackTile(farColumn, farRow));
                DragMode = 0;
            }
        }
        return;
    case 4:
        if (pressed) {
            if (!World->IsTileOnMap(column, row))
                return;
            // A door or trap of the local player under the press is handled at once as a single
            // tile, the door first; a drag starts only on a tile with neither.
            if (World->HasDoorOfTypeOnTile(column, row, LocalPlayer)) {
                IssueCommand(51, PackTile(column, row));
            } else if (World->HasTrapOfTypeOnTile(column, row, LocalPlayer)) {
                IssueCommand(53, PackTile(column, row));
            } else {
                DragFlag = 1;
                DragStartColumn = column;
                DragStartRow = row;
                DragMode = 1;
            }
        } else if (DragMode == 1) {
            // A drag from (12, 7) to the limited corner (9, 10) is sent as (9, 7) and (12, 10).
            DragFlag = 0;
            // The rectangle shown: from the start to the limited corner,
            // smaller corner first.
            IssueCommand(49, PackTile(std::min(DragStartColumn, farColumn), std::min(DragStartRow, farRow)),
                         PackTile(std::max(DragStartColumn, farColumn), std::max(DragStartRow, farRow)));
            DragMode = 0;
        }
        return;
    case 5: {
        if (!pressed)
            return;
        const uint16_t special = uint16_t(DragStartColumn);
        const bool onOther = SpecialObjectType == kSpecialKill && pick.HitKind == 3;
        const bool onOwn = SpecialObjectType == kSpecialTransfer && pick.HitKind == 2;
        // The special object is looked up again because it may have gone since it was chosen. A
        // click on an unsuitable target leaves state 5 in place, so the player can try another.
        if ((onOther || onOwn) && LiveCreature(pick.Tag) && LiveObject(special)) {
            IssueCommand(88, special, pick.Tag);
            ToolState = 0;
        }
        return;
    }
    case 6:
    case 7: {
        if (!pressed || player->CountRoomsOfType(kWorkshopRoom) < 1 || !World->IsTileOnMap(column, row))
            return;
        // The door or trap type is carried in DragStartColumn. The state is not reset after
        // placing, so further clicks can place more of the same type.
        const uint8_t type = uint8_t(DragStartColumn);
        if (ToolState == 6) {
            const DoorTypeData* door = World->GetDoorType(type);
            const int32_t anyOrientation = door && (door->Flags & 0x40) ? 1 : 0;
            if (World->CanPlaceDoorOnTile(column, row, LocalPlayer, anyOrientation))
                IssueCommand(50, PackTile(column, row), type);
        } else if (World->CanPlaceTrapOnTile(column, row, LocalPlayer)) {
            IssueCommand(52, PackTile(column, row), type);
        }
        return;
    }
    case 8: {
        if (!pressed)
            return;
        const uint8_t spell = uint8_t(DragStartColumn);
        if (!player->HasEnoughMana(player->GetUmbrexSpellCost(spell)))
            return;
        AbilityByte |= 1;
        const int32_t castFlag = CtrlHeld ? 4 : 0;
        // The spell sits in the low half and the cast flag in the high half: spell 10 with Ctrl
        // held gives 0x4000A.
        const int32_t p1 = (castFlag << 16) | spell;
        const auto castAnimation = [&] {
            if (spell != 2)
                ToolCursor.SetState(kCursorSpellCast, 0);
        };
        // A non-zero category value marks a spell aimed at a creature or an object; the others are
        // cast at a point on the map. Both kinds accept a temple pool, through command 135, which
        // carries the bare spell without the Ctrl flag.
        if (World->GetUmbrexSpellCategoryValue(spell)) {
            if (pick.HitKind == 2 || pick.HitKind == 3) {
                CCreature* creature = LiveCreature(pick.Tag);
                if (!creature || !World->CanCastUmbrexSpellOnCreature(spell, LocalPlayer, pick.Tag, 0))
                    return;
                // Healing a creature at full health would do nothing.
                if (spell == 10 && creature->Health == creature->GetMaxHealth())
                    return;
                IssueCommand(55, p1, pick.Tag);
                castAnimation();
            } else if (pick.HitKind == 4) {
                if (!LiveObject(pick.Tag) || !World->CanCastUmbrexSpellOnObject(spell, LocalPlayer, pick.Tag, 0))
                    return;
                IssueCommand(56, p1, pick.Tag);
                castAnimation();
            } else if (pick.HitKind == kPickMapTile && IsTemplePool(*World, column, row)) {
                IssueCommand(135, spell, pick.WorldX, pick.WorldY);
            }
            return;
        }
        if (!World->IsTileOnMap(column, row))
            return;
        // Tested before the cast check, so that the pool takes a spell even where casting at that
        // point would be refused.
        if (IsTemplePool(*World, column, row)) {
            IssueCommand(135, spell, pick.WorldX, pick.WorldY);
            return;
        }
        // The check uses the middle of the tile (column 5 gives 22528), while the command carries
        // the exact point picked.
        if (!World->CanCastUmbrexSpellAtPoint(spell, LocalPlayer, column * 4096 + 2048, row * 4096 + 2048))
            return;
        IssueCommand(54, p1, pick.WorldX, pick.WorldY);
        castAnimation();
        // These two spells are put away after one cast; the others stay ready for the next click.
        // CancelTool comes after castAnimation and so resets the cursor that it set.
        if (spell == 14 || spell == 5)
            CancelTool();
        return;
    }
    case 10: {
        const CCamera* camera = Camera();
        // No creature can be queried while the camera is locked.
        if (!pressed || pick.HitKind != 2 || !LiveCreature(pick.Tag) || (camera && camera->LockCount > 0))
            return;
        QueriedCreature = pick.Tag;
        IssueCommand(17, pick.Tag);
        return;
    }
    default:
        return;
    }
}

void CDefaultPlayerInterface::RightClick(int32_t pressed, const PickResult& pick)
{
    // Tries its uses in a fixed order: camera mode, then putting away the tool, then dropping what
    // is in the hand, and last a slap or mark on the thing picked. Each step returns, so one press
    // does one thing.
    CPlayer* player = LocalPlayerRecord();
    if (!player || !World)
        return;
    const int32_t mode = CameraMode();
    if (mode == kCameraModeMap) {
        // The map's colour codes stop recording the view and are refreshed
        // whole; the map view is this machine's own.
        if (pressed) {
            Gui.ActiveGadget = nullptr;
            LeaveFullScreenMap();
        } else {
            World->SetWorldFlag2(0);
            World->UpdateColourCodesInRect(0, 0, int32_t(World->GetMapWidth()), int32_t(World->GetMapHeight()));
        }
        DragFlag = 0;
        return;
    }
    DragFlag = 0;
    if ((mode == 1 || mode == 2) && !OptionsOpen) {
        const GlobalVariables* globals = GetGlobalVariables();
        // Bit 0 of PossessionOptions decides whether the right button may end possession; without
        // it the press is still used up here.
        if (pressed && globals && (globals->PossessionOptions & 1)) {
            IssueCommand(21, 0, 0, LocalPlayer);
            CancelTool();
        }
        return;
    }
    if (mode == 11) {
        if (pressed)
            IssueCommand(22, LocalPlayer);
        return;
    }
    if (mode == 10)
        return;
    if (ToolState != 0) {
        // In states 3 and 4 with a drag under way, CancelTool keeps the tool, so a second press is
        // needed to put it away.
        if (pressed)
            CancelTool();
        return;
    }
    if (!pressed)
        return;
    // A full hand comes before slapping, so a press over a creature drops the thing held.
    if (HasThingToDrop()) {
        DropFromHand(pick);
        return;
    }
    const CCamera* camera = Camera();
    // The camera's heading goes along with the slap commands 62, 63 and 64; it is 0 without a
    // camera.
    const int32_t yaw = camera ? camera->Angles[CCamera::kYaw] : 0;
    switch (pick.HitKind) {
    case 2: {
        CCreature* creature = LiveCreature(pick.Tag);
        if (creature && creature->CanBeSlappedBy(LocalPlayer)) {
            IssueCommand(62, pick.Tag, yaw);
            OverrideCursor.SetState(kCursorSlap, 0);
        }
        break;
    }
    case 3: {
        CCreature* creature = LiveCreature(pick.Tag);
        if (!creature)
            break;
        // A creature of this hit kind is slapped if the local player could pick it up; otherwise
        // the press switches the player's priority mark on it.
        if (creature->CanBePickedUpBy(LocalPlayer)) {
            IssueCommand(62, pick.Tag, yaw);
            OverrideCursor.SetState(kCursorSlap, 0);
        } else if (player->Number >= 1 && player->Number <= 16) {
            // Each player has one bit of a 16-bit mask, player 3 having bit value 4; the range
            // test above keeps the shift inside it. The command sends 0 when the bit is set and 1
            // when it is clear, which makes it a toggle.
            const uint16_t bit = uint16_t(1u << (player->Number - 1));
            IssueCommand(106, pick.Tag, (creature->HighPriorityBody & bit) ? 0 : 1);
        }
        break;
    }
    case 4: {
        CObject* object = LiveObject(pick.Tag);
        if (object && (object->TypeFlags() & objectflag::kOwnable)) {
            IssueCommand(63, pick.Tag, yaw);
            OverrideCursor.SetState(kCursorSlap, 0);
        }
        break;
    }
    case 7: {
        const CTrap* trap = LiveTrap(pick.Tag);
        // TypeData is tested before its fields are read, as a trap may have none.
        if (trap && trap->PlayerId == LocalPlayer && trap->TypeData && trap->TypeData->Kind == kSlapTrapKind &&
            !(trap->TypeData->Flags & 0x20)) {
            IssueCommand(64, pick.Tag, yaw);
            OverrideCursor.SetState(kCursorSlap, 0);
        }
        break;
    }
    default:
        break;
    }
}

void CDefaultPlayerInterface::PickAt(int32_t x, int32_t y)
{
    CEngineInterface* engine = Engine();
    if (!engine)
        return;
    // These states act on tiles, so the engine is asked for tiles. States 5, 8 and 10 need
    // creatures or objects to be picked and are left out.
    bool tiles = ToolState == 1 || ToolState == 2 || ToolState == 3 || ToolState == 4 || ToolState == 6 ||
                 ToolState == 7;
    // With things in the hand, the pick is for the tile they will be dropped on.
    if (ToolState == 0 && World && World->HasThingsInHand(LocalPlayer))
        tiles = true;
    engine->PickScreenPoint(x, y, tiles ? 1 : 0, Pick);
}
