// The information line along the top of the screen (the name of what the
// pointer is over, scrolling when it is long), the tooltip box that follows
// the pointer after a delay, and the inline icon of rendered texts.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/EngineInterface.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/gui/GuiSprites.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/DeadBody.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/RenderInfo.h"
#include "game/things/Thing.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/UmbrexSpellType.h"
#include "game/world/GlobalVariables.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "library/StringTable.h"
#include "library/TextFormat.h"
#include "library/TextSystem.h"
#include "library/gfx/Font.h"
#include "library/gfx/SystemServices.h"

namespace {

// Builds the texts for what the pointer is over and draws them as a scrolling line and a delayed
// tooltip box. The builders write into the shared GuiTextBuffer, so each text must be drawn before
// the next one is built. DrawInfoLine picks a builder by whether the pointer is over the GUI;
// BuildPanelItemInfo also requests a tooltip through TooltipPendingId, and the pointed-thing
// builders leave a tag in InfoThingTag. DrawTooltipPass then hands that tag to SelectTooltipSource
// and runs the delay and the drawing in DrawTooltip. HoveredItemKind and HoveredItemIndex tell the
// builders which panel item is meant.
constexpr int32_t kUnrevealedTerrain = 27;
constexpr uint16_t kUnrevealedTag = 4096;
constexpr int32_t kPlainTileText = 2481;
constexpr int32_t kUnrevealedHelp = 348;
constexpr int32_t kPlainTileHelp = 2480;
constexpr int32_t kInlineIconSprite = 179;
constexpr int32_t kInfoLineWidth = 1440;       // virtual units
constexpr uint32_t kPointedThingDelayMs = 1500;
constexpr uint32_t kGadgetDelayMs = 250;
constexpr int32_t kBufferCharacters = kTextBitmapWideLimit;

// Copies a wide text into the buffer, cut at 511 characters.
void CopyWide(char16_t* out, const char16_t* text)
{
    int32_t i = 0;
    // A null text ends the loop at once, so the result is an empty string. The last place is kept
    // for the terminator.
    for (; text && i < kBufferCharacters - 1 && text[i]; ++i)
        out[i] = text[i];
    out[i] = 0;
}

// A language text widened into the buffer; empty for a missing row.
void CopyText(char16_t* out, uint32_t id)
{
    // Cleared first, so a missing row leaves an empty text. A failed conversion is emptied again,
    // so no partial text remains. The output needs room for kBufferCharacters characters, as the
    // last of them is written on every call.
    out[0] = 0;
    const char* text = GetText(id);
    if (text && !TextToWide(text, out, size_t(kBufferCharacters)))
        out[0] = 0;
    out[kBufferCharacters - 1] = 0;
}

// Leaves the output empty when the world has no record for the terrain.
void TerrainName(CWorld& world, uint8_t terrain, char16_t* out)
{
    out[0] = 0;
    if (const TerrainDefinition* type = world.GetTerrainType(terrain))
        type->GetNameText(out, size_t(kBufferCharacters));
}

// The thing of a pointed tag when it is alive and of the kind asked.
CThing* LiveThingOfKind(uint16_t tag, int32_t kind)
{
    // The tag is checked for life before it is looked up, and the kind is compared afterwards, so
    // a tag that now belongs to another kind of thing gives null.
    if (!IsTagAlive(tag))
        return nullptr;
    CThing* thing = TagCast<CThing>(GetTaggedObject(tag));
    return thing && thing->Type == kind ? thing : nullptr;
}

// The type id of a pointed thing of the kinds the line names.
uint8_t ThingTypeId(CThing* thing)
{
    if (const CCreature* creature = TagCast<CCreature>(thing))
        return creature->TypeId;
    if (const CObject* object = TagCast<CObject>(thing))
        return object->TypeId;
    if (const CDoor* door = TagCast<CDoor>(thing))
        return door->TypeId;
    if (const CTrap* trap = TagCast<CTrap>(thing))
        return trap->TypeId;
    // A body answers with the type of the creature it was, so callers can look it up in the
    // creature table just like a living creature.
    if (const CDeadBody* body = TagCast<CDeadBody>(thing))
        return body->CreatureTypeId;
    return 0;
}

// The thing kind each pick kind names (-1: none).
int32_t ThingKindOfPick(int32_t hitKind)
{
    // Two pick kinds both mean a creature. A pick that names no thing gives -1, and the builders
    // then go straight to the room or terrain of the tile.
    switch (hitKind) {
    case 2:
    case 3: return kThingCreature;
    case 4: return kThingObject;
    case 5: return kThingDoor;
    case 6: return kThingDeadBody;
    case 7: return kThingTrap;
    default: return -1;
    }
}

// The help text of a gadget's tooltip id; 0 for an id outside the table.
int32_t GadgetHelpId(int32_t tooltip)
{
    switch (tooltip) {
    case 1644: return 2774;
    case 1645: return 2772;
    case 2130: return 2773;
    case 2133: return 2134;
    case 2139: return 2140;
    case 2141: return 2142;
    case 2143: return 2144;
    case 2145: return 2146;
    case 2147: return 2148;
    case 2149: return 2795;
    case 2238: return 2234;
    case 2239: return 2243;
    default: break;
    }
    // In this range odd ids are names and the help row follows directly: 2151 gives 2152, while
    // 2152 itself gives 0.
    if (tooltip >= 2151 && tooltip <= 2165 && (tooltip & 1))
        return tooltip + 1;
    // Here the parity is reversed: 2308 gives 2309, and 2309 gives 0.
    if (tooltip >= 2308 && tooltip <= 2344 && !(tooltip & 1))
        return tooltip + 1;
    return 0;
}

} // namespace

// --- Inline icons ---------------------------------------------------------------

int CDefaultPlayerInterface::CTextIconDraw::DrawInlineItem(uint8_t, QvSurface*, const QvRect& position,
                                                           QvRect& advanceBox, QvRect& inkBox)
{
    // The boxes are filled before any early return, so the text keeps its layout even when the
    // icon can't be drawn. The text advances 16 while the ink covers 13, which leaves a gap of 3
    // after the icon.
    advanceBox = QvRect{position.left, position.top, position.left + 16, position.top + 16};
    inkBox = QvRect{position.left, position.top, position.left + 13, position.top + 13};
    if (!Owner)
        return 0;
    const ResourceReference* sprite = Owner->GuiSprite(kInlineIconSprite);
    CEngineInterface* engine = Owner->GameManager ? Owner->GameManager->Engine : nullptr;
    if (!sprite || !engine || sprite->Kind < 1 || sprite->Kind > 3)
        return 0;
    // The size is set on a copy, so the sprite record that GuiSprite returned stays unchanged.
    AnimationRecord sized = *sprite;
    sized.SetParameterU32(0, 16);
    sized.SetParameterU32(4, 16);
    CRenderInfo info;
    info.SetAnimation(&sized, 4096, 0, 1);
    for (int32_t i = 0; i < 4; ++i)
        info.Tint[i] = 255;
    // The icon goes straight to the engine and not into the text surface. The position is relative
    // to the text, so InlineOrigin, set by DrawInfoLine before rendering, moves it to the screen.
    engine->CreatePrimitive2D(InlineOrigin.x + position.left, InlineOrigin.y + position.top, 6.0f, &info);
    return 0;
}

// Must report the same advance as DrawInlineItem, or the measured width would differ from the
// drawn one and the scroll range would be wrong.
int CDefaultPlayerInterface::CTextIconDraw::MeasureInlineItem(uint8_t, QvSurface*, const QvRect& position,
                                                              QvRect& advanceBox)
{
    advanceBox = QvRect{position.left, position.top, position.left + 16, position.top + 16};
    return 0;
}

// --- Text builders ----------------------------------------------------------------

int32_t CDefaultPlayerInterface::BuildPointedThingName()
{
    // Tag and text are cleared before the checks, so a return of 0 leaves nothing from the
    // previous pick.
    InfoThingTag = 0;
    GuiTextBuffer[0] = 0;
    if (!World || Pick.HitKind == 0 || !World->IsTileOnMap(Pick.TileX, Pick.TileY))
        return 0;
    const MapElement* tile = World->GetMapElement(Pick.TileX, Pick.TileY);
    if (!tile)
        return 0;
    // Tested before things and rooms, so nothing on an unrevealed tile is named. All such tiles
    // share the tag 4096, one above the largest 12-bit room tag, 4095.
    if (!(tile->OwnerWord & kOwnerRevealed)) {
        TerrainName(*World, kUnrevealedTerrain, GuiTextBuffer);
        InfoThingTag = kUnrevealedTag;
        return 1;
    }
    const int32_t kind = ThingKindOfPick(Pick.HitKind);
    if (CThing* thing = kind >= 0 ? LiveThingOfKind(Pick.Tag, kind) : nullptr) {
        bool named = true;
        // An object whose type has no tooltip text is passed over, and the line names the room or
        // terrain beneath it instead.
        if (kind == kThingObject) {
            const ObjectTypeData* type = World->GetObjectType(ThingTypeId(thing));
            named = type && type->TooltipTextId != 0;
        }
        if (named) {
            char16_t name[kThingTextLength] = {};
            CopyWide(GuiTextBuffer, thing->GetName(name));
            InfoThingTag = Pick.Tag;
            return 1;
        }
    }
    // The low 12 bits of the word hold the room's tag, and 0 means no room. The other bits must be
    // masked off before the lookup.
    const uint16_t roomTag = uint16_t(tile->RoomWord & 0x0FFF);
    if (roomTag != 0) {
        if (const CRoom* room = TagCast<CRoom>(GetTaggedObject(roomTag))) {
            if (const RoomDefinition* type = World->GetRoomType(room->TypeId)) {
                char16_t name[kRoomTextLength] = {};
                CopyWide(GuiTextBuffer, type->GetNameText(name));
            }
            // Set even if the room has no type record; the text is then empty but the result is
            // still 1.
            InfoThingTag = roomTag;
            return 1;
        }
    }
    if (tile->FlagByte & kTileDoorFlag)
        CopyText(GuiTextBuffer, kPlainTileText);
    else
        TerrainName(*World, tile->TerrainType, GuiTextBuffer);
    // A tile has no tag of its own, so one is made from its position: tile (10, 20) gives 31. The
    // added 1 keeps tile (0, 0) from giving 0, the value for no pick.
    InfoThingTag = uint16_t(Pick.TileY + Pick.TileX + 1);
    return 1;
}

// Searches in the same order as BuildPointedThingName (unrevealed tile, thing, room, tile) and
// leaves the same kinds of tag, but fetches a help row. A thing without a help row falls through
// to the room or tile below it.
int32_t CDefaultPlayerInterface::BuildPointedThingHelp()
{
    InfoThingTag = 0;
    GuiTextBuffer[0] = 0;
    if (!World || Pick.HitKind == 0 || !World->IsTileOnMap(Pick.TileX, Pick.TileY))
        return 0;
    const MapElement* tile = World->GetMapElement(Pick.TileX, Pick.TileY);
    if (!tile)
        return 0;
    if (!(tile->OwnerWord & kOwnerRevealed)) {
        InfoThingTag = kUnrevealedTag;
        CopyText(GuiTextBuffer, kUnrevealedHelp);
        return 1;
    }
    const int32_t kind = ThingKindOfPick(Pick.HitKind);
    int32_t help = 0;
    if (CThing* thing = kind >= 0 ? LiveThingOfKind(Pick.Tag, kind) : nullptr) {
        const uint8_t typeId = ThingTypeId(thing);
        // Both kinds use the creature table, since ThingTypeId returns the creature type for a
        // body.
        if (kind == kThingCreature || kind == kThingDeadBody) {
            if (const CreatureTypeData* type = World->GetCreatureType(typeId))
                help = type->DescriptionTextId;
        } else if (kind == kThingObject) {
            if (const ObjectTypeData* type = World->GetObjectType(typeId))
                help = type->TooltipTextId;
        } else if (kind == kThingDoor) {
            if (const DoorTypeData* type = World->GetDoorType(typeId))
                help = type->DescriptionTextId;
        } else if (kind == kThingTrap) {
            if (const TrapTypeData* type = World->GetTrapType(typeId))
                help = type->DescriptionTextId;
        }
        // The thing claims the tag only if it has help; otherwise the block below sets the tag of
        // the room or tile.
        if (help != 0)
            InfoThingTag = Pick.Tag;
    }
    if (help == 0) {
        const uint16_t roomTag = uint16_t(tile->RoomWord & 0x0FFF);
        const CRoom* room = roomTag ? TagCast<CRoom>(GetTaggedObject(roomTag)) : nullptr;
        if (room) {
            if (const RoomDefinition* type = World->GetRoomType(room->TypeId))
                help = type->TextValues[3];
            InfoThingTag = roomTag;
        } else {
            if (tile->FlagByte & kTileDoorFlag) {
                help = kPlainTileHelp;
            }
            InfoThingTag = uint16_t(Pick.TileY + Pick.TileX + 1);
        }
    }
    CopyText(GuiTextBuffer, uint32_t(help));
    // An empty row counts as no help, so DrawTooltip draws no box for it.
    return GuiTextBuffer[0] ? 1 : 0;
}

// A result of 1 means that the gadget has a help id. The buffer can still be empty then, after a
// missing row or a failed format.
int32_t CDefaultPlayerInterface::BuildGadgetHelp(const CButton* gadget)
{
    GuiTextBuffer[0] = 0;
    if (!gadget)
        return 0;
    const int32_t help = GadgetHelpId(gadget->TooltipId);
    if (help == 0)
        return 0;
    // These two help rows contain a number, so they are formatted with a value instead of copied:
    // the total wages for 2143, the heart's strength in percent for 2139.
    if (gadget->TooltipId == 2139 || gadget->TooltipId == 2143) {
        int32_t value = 0;
        CPlayer* player = LocalPlayerRecord();
        if (gadget->TooltipId == 2143) {
            value = player ? player->GetTotalWages() : 0;
        } else if (player && World) {
            // The heart's share of its full strength; 0 without a heart or
            // with a level value of 0.
            const GlobalVariables* globals = GetGlobalVariables();
            const int32_t full = globals ? globals->GetI32(kVariableHeartHealth) : 0;
            const CObject* heart = FindHeartObject();
            // The product is taken in 64 bits because health times 100 could overflow 32. The
            // division rounds down: health 1500 of 4000 gives 37.
            value = heart && full > 0 ? int32_t(int64_t(heart->Health) * 100 / full) : 0;
        }
        const QvIntegerVTag tag(uint32_t(gadget->TooltipId == 2143 ? 19 : 18), value);
        if (QvStringTable::FormatWide(GetTextTable(), GuiTextBuffer, size_t(kBufferCharacters), uint32_t(help),
                                      &tag) < 0)
            GuiTextBuffer[0] = 0;
        GuiTextBuffer[kBufferCharacters - 1] = 0;
        return 1;
    }
    CopyText(GuiTextBuffer, uint32_t(help));
    return 1;
}

// Builds the tooltip with name and cost for rooms (kind 0), spells and specials (1), doors (2) and
// traps (3). An index that matches no item, or an item without a type record, returns 0 with an
// empty buffer.
int32_t CDefaultPlayerInterface::BuildPanelItemHelp(int32_t kind, int32_t index, int32_t tooltipId)
{
    GuiTextBuffer[0] = 0;
    if (!World)
        return 0;
    CPlayer* player = LocalPlayerRecord();
    char16_t name[kRoomTextLength] = {};
    int32_t cost = 0;
    // The row sets which values the text takes: 1783 and 1784 use name and cost, 1785 the spell
    // level as well.
    int32_t row = 1783;
    int32_t level = 0;
    uint8_t type = 0;
    // Tested before the kind, because DrawTooltip calls this for id 2238 whatever item kind is
    // hovered. Spell type 5 is then used and the index ignored.
    if (tooltipId == 2238) {
        const UmbrexSpellType* spell = World->GetUmbrexSpellType(5);
        if (!spell)
            return 0;
        spell->GetNameText(name, kRoomTextLength);
        cost = player ? player->GetUmbrexSpellCost(5) : 0;
        row = 1784;
    } else if (kind == 0 && FindRoomTypeAtPanelIndex(index, type)) {
        const RoomDefinition* room = World->GetRoomType(type);
        if (!room)
            return 0;
        room->GetNameText(name);
        cost = room->CostPerTile;
    } else if (kind == 1 && IsSpecialPanelIndex(index)) {
        const CObject* special = LiveObjectOfTag(FindSpecialAtPanelIndex(index));
        const ObjectTypeData* objectType = special ? World->GetObjectType(uint8_t(special->TypeId)) : nullptr;
        if (!objectType)
            return 0;
        CopyText(GuiTextBuffer, objectType->NameTextId);
        return GuiTextBuffer[0] ? 1 : 0;
    } else if (kind == 1 && FindSpellTypeAtPanelIndex(index, type)) {
        const UmbrexSpellType* spell = World->GetUmbrexSpellType(type);
        if (!spell)
            return 0;
        spell->GetNameText(name, kRoomTextLength);
        cost = player ? player->GetUmbrexSpellCost(type) : 0;
        // An upgraded spell shows level 2, any other 1, also when there is no local player.
        level = player && player->UmbrexSpellInfo[type].Upgraded ? 2 : 1;
        row = 1785;
    } else if (kind == 2 && FindDoorTypeAtPanelIndex(index, type)) {
        const DoorTypeData* door = World->GetDoorType(type);
        if (!door)
            return 0;
        CopyText(name, door->NameTextId);
        cost = door->BuildCost;
    } else if (kind == 3 && FindTrapTypeAtPanelIndex(index, type)) {
        const TrapTypeData* trap = World->GetTrapType(type);
        if (!trap)
            return 0;
        CopyText(name, trap->NameTextId);
        cost = trap->GoldCost;
    } else {
        return 0;
    }
    name[kRoomTextLength - 1] = 0;
    const QvUniStringVTag nameTag(0, name);
    const QvIntegerVTag costTag(1, cost);
    const QvIntegerVTag levelTag(2, level);
    char narrow[kBufferCharacters] = {};
    // The level is passed only to the row that uses it. The text is formatted narrow and widened
    // afterwards, and a failure in either step empties the buffer.
    const int32_t result = row == 1785 ? QvStringTable::FormatNarrow(GetTextTable(), narrow, sizeof narrow,
                                                                     uint32_t(row), &nameTag, &costTag, &levelTag)
                                       : QvStringTable::FormatNarrow(GetTextTable(), narrow, sizeof narrow,
                                                                     uint32_t(row), &nameTag, &costTag);
    narrow[sizeof narrow - 1] = 0;
    if (result < 0 || !TextToWide(narrow, GuiTextBuffer, size_t(kBufferCharacters)))
        GuiTextBuffer[0] = 0;
    GuiTextBuffer[kBufferCharacters - 1] = 0;
    return GuiTextBuffer[0] ? 1 : 0;
}

// Writes the name of the hovered item for the information line and, if the item has a description,
// requests it as a tooltip. Kinds 0 to 3 are panel items, 4 a creature type, 5 a message tab; kind
// 6 is any other gadget and goes to BuildGadgetHelp.
int32_t CDefaultPlayerInterface::BuildPanelItemInfo()
{
    GuiTextBuffer[0] = 0;
    const int32_t kind = HoveredItemKind;
    if (kind < 0 || kind > 6 || !World)
        return 0;
    // DrawTooltip makes the same choice when it checks the source. If the two differed, it would
    // drop a tooltip requested here at once.
    CButton* gadget = kind <= 5 ? Gui.HoveredGadget : Gui.HoveredTooltipGadget;
    if (!gadget || gadget->State == 2)
        return 0;
    const int32_t index = HoveredItemIndex;
    int32_t description = 0;
    uint8_t type = 0;
    char16_t name[kRoomTextLength] = {};
    switch (kind) {
    case 0:
        if (FindRoomTypeAtPanelIndex(index, type))
            if (const RoomDefinition* room = World->GetRoomType(type)) {
                room->GetNameText(name);
                description = room->TextValues[3];
            }
        break;
    case 1:
        if (IsSpecialPanelIndex(index)) {
            const CObject* special = LiveObjectOfTag(FindSpecialAtPanelIndex(index));
            if (special) {
                char16_t thingName[kThingTextLength] = {};
                CopyWide(name, const_cast<CObject*>(special)->GetName(thingName));
                if (const ObjectTypeData* objectType = World->GetObjectType(uint8_t(special->TypeId)))
                    description = objectType->TooltipTextId;
            }
        } else if (FindSpellTypeAtPanelIndex(index, type)) {
            // Only the name is set for a spell. The description stays 0, so no tooltip is
            // requested here.
            if (const UmbrexSpellType* spell = World->GetUmbrexSpellType(type)) {
                spell->GetNameText(name, kRoomTextLength);
            }
        }
        break;
    case 2:
        if (FindDoorTypeAtPanelIndex(index, type))
            if (const DoorTypeData* door = World->GetDoorType(type)) {
                CopyText(name, door->NameTextId);
                description = door->DescriptionTextId;
            }
        break;
    case 3:
        if (FindTrapTypeAtPanelIndex(index, type))
            if (const TrapTypeData* trap = World->GetTrapType(type)) {
                CopyText(name, trap->NameTextId);
                description = trap->DescriptionTextId;
            }
        break;
    case 4:
        // Type 0 is not a creature here, and the upper bound keeps the cast to 8 bits from
        // wrapping: 256 would become 0.
        if (index > 0 && index < 256)
            if (const CreatureTypeData* creature = World->GetCreatureType(uint8_t(index))) {
                CopyText(name, creature->NameTextId);
                description = creature->DescriptionTextId;
            }
        break;
    case 5: {
        // The hovered tab's message text (the n-th shown tab).
        TooltipPendingId = 0;
        // The message appears in the line itself, so a tooltip request still pending is dropped
        // together with its source.
        TooltipSourceGadget = nullptr;
        const PlayerMessage* message = FindTabMessage(index);
        const char* text = message ? World->MessageQueue.GetMessageText(message) : nullptr;
        if (!text || !*text)
            return 0;
        char bounded[kBufferCharacters] = {};
        // Long messages are cut to the buffer. Passing the message as an argument keeps a percent
        // sign in it from being read as a format.
        std::snprintf(bounded, sizeof bounded, "%s", text);
        if (!TextToWide(bounded, GuiTextBuffer, size_t(kBufferCharacters)))
            GuiTextBuffer[0] = 0;
        return GuiTextBuffer[0] != 0 ? 1 : 0;
    }
    default:
        return BuildGadgetHelp(gadget);
    }
    name[kRoomTextLength - 1] = 0;
    CopyWide(GuiTextBuffer, name);
    // A description that is already current isn't requested again, so hovering on the same item
    // doesn't restart its delay.
    if (description != 0 && description != TooltipCurrentId) {
        TooltipPendingId = description;
        TooltipSourceGadget = gadget;
    }
    return 1;
}

// Shared by the information line and the tooltip box.
uint32_t CDefaultPlayerInterface::GetTooltipColour()
{
    return 0xFFFFFFu;
}

// Moves the text one pixel per call, back and forth between its two ends. With a text of 130 and a
// line of 100, scroll runs from 0 to 30 and back to 0. A text that fits is put back to the start.
void CDefaultPlayerInterface::StepInfoLineScroll(int32_t textWidth, int32_t lineWidth, int32_t& scroll,
                                                 int32_t& direction)
{
    if (textWidth <= lineWidth) {
        scroll = 0;
        direction = 1;
        return;
    }
    const int32_t end = textWidth - lineWidth;
    scroll += direction >= 0 ? 1 : -1;
    // The clamp also handles a change to a shorter text: a scroll of 50 with an end of 30 is
    // pulled back to 30 and turned round.
    if (scroll >= end) {
        scroll = end;
        direction = -1;
    } else if (scroll <= 0) {
        scroll = 0;
        direction = 1;
    }
}

// Offsets are scaled from a 640 by 480 screen. At that size, with the pointer at (300, 200) off
// the GUI and a box of 100 by 40, the box goes to (398, 160).
QvPoint CDefaultPlayerInterface::PlaceTooltip(const QvPoint& pointer, int32_t width, int32_t height,
                                              int32_t overGui, int32_t screenWidth, int32_t screenHeight)
{
    QvPoint at;
    if (overGui) {
        at.x = pointer.x + screenWidth * 60 / 640;
        at.y = pointer.y - height / 2;
    } else {
        at.x = pointer.x + screenWidth * 98 / 640;
        at.y = pointer.y - height;
    }
    // A box that would enter the right margin moves to the left of the pointer. At 640 by 480 with
    // the pointer at x 500 and width 100, 598 + 100 exceeds 600, so x becomes 500 - 30 - 100 =
    // 370.
    if (at.x + width > screenWidth - screenWidth * 40 / 640) {
        at.x = pointer.x - screenWidth * 30 / 640 - width;
        at.y = pointer.y - height / 2;
    }
    // A text too tall for the range keeps the lower bound.
    const int32_t top = screenHeight * 40 / 480;
    const int32_t bottom = screenHeight - screenHeight * 10 / 480 - height;
    // The bottom limit is applied first and the top second, so the top wins when both can't be
    // met.
    if (at.y > bottom)
        at.y = bottom;
    if (at.y < top)
        at.y = top;
    return at;
}

namespace {

// The wide text narrowed, measured with the font within a box of
// (width, height) pixels.
QvRect MeasureWide(const char16_t* text, const QvFont& font, int32_t width, int32_t height)
{
    // Stays a zero box if the text can't be narrowed; the caller then sees width and height 0.
    QvRect box{};
    char narrow[kBufferCharacters * 2 + 1];
    if (!TextToNarrow(text, narrow, sizeof narrow))
        return box;
    QvTextRenderer renderer;
    QvRect rect;
    rect.Set(0, 0, width, height);
    renderer.MeasureTextInRect(rect, narrow, font, &box);
    return box;
}

} // namespace

// Called with the interface as owner. Draws the band even without a text, and ends by setting
// HoveredItemKind to 6, so a panel item must set its kind again before each draw to be named.
void DrawInfoLine(CButton* gadget, void* owner)
{
    CDefaultPlayerInterface* face = static_cast<CDefaultPlayerInterface*>(owner);
    if (!face || !gadget)
        return;
    CGuiManager& gui = face->Gui;
    // 1. The band.
    if (const ResourceReference* band = face->GuiSprite(72)) {
        static const uint8_t kWhite[4] = {255, 255, 255, 255};
        QvPoint screenEnd;
        gui.ScreenToVirtualPoint(screenEnd, QvPoint{gui.ScreenWidth, gui.ScreenHeight});
        // Pieces of 512 virtual units are laid until the right edge is passed. With an edge at
        // 1200 they start at 0, 512 and 1024, and the last runs beyond the screen.
        for (int32_t x = 0; x < screenEnd.x; x += 512)
            face->DrawPanelSprite(*band, QvRect{x, 0, x + 512, 88}, kWhite, 0, 9);
        if (const ResourceReference* end = face->GuiSprite(73))
            face->DrawPanelSprite(*end, QvRect{screenEnd.x - 64, 0, screenEnd.x, 88}, kWhite, 0, 8);
    }
    // 2.
    const int32_t hasText = gui.PointerOverGui ? face->BuildPanelItemInfo() : face->BuildPointedThingName();
    // 3.
    if (hasText) {
        TextBitmap* bitmap = face->FindGuiText("PointerInfo");
        const QvFont* base = GetGlobalFont(0);
        if (bitmap && base) {
            QvRect rect;
            gadget->GetScreenRect(rect);
            QvPoint shift;
            gui.VirtualToScreenPoint(shift, QvPoint{0, 8});
            // The text is moved by 8 virtual units, down as a rule but up on a screen 300 pixels
            // high.
            rect.top += gui.ScreenHeight == 300 ? -shift.y : shift.y;
            // The callback is set on a copy, so other users of the global font don't get inline
            // icons. Owner and InlineOrigin must be set before the text is rendered, as
            // DrawInlineItem reads them.
            QvFont font(*base);
            face->TextIconDraw.Owner = face;
            face->TextIconDraw.InlineOrigin = QvPoint{rect.left, rect.top};
            font.renderCallback = &face->TextIconDraw;
            QvPoint line;
            gui.VirtualToScreenPoint(line, QvPoint{kInfoLineWidth, 0});
            // Measured in a very large box, because the scroll needs the full length of the text
            // and not the part that fits the line.
            const QvRect box = MeasureWide(face->GuiTextBuffer, font, 32767, 32767);
            CDefaultPlayerInterface::StepInfoLineScroll(box.right - box.left, line.x, face->InfoLineScroll,
                                                        face->InfoLineScrollDirection);
            // 4.
            CEngineInterface* engine = face->GameManager ? face->GameManager->Engine : nullptr;
            // The scroll is negated because a growing value must move the text left: a scroll of
            // 30 starts it at -30.
            RenderWideTextToBitmap(engine, *bitmap, -face->InfoLineScroll, 0, face->GuiTextBuffer,
                                   face->GetTooltipColour(), 0, 1, font, 1);
            face->DrawGuiText(*bitmap, rect.left, rect.top, 0);
        }
    }
    // 5.
    face->HoveredItemKind = 6;
}

// Run after the text builders, since it passes on the tag they left. The source is selected before
// DrawTooltip checks and times it.
void CDefaultPlayerInterface::DrawTooltipPass()
{
    SelectTooltipSource(InfoThingTag);
    DrawTooltip();
}

// TooltipCurrentId holds the state: 0 is no tooltip, -1 the pointed thing in the world, any other
// value a text id from a gadget. A pending id becomes current and starts the delay; the source is
// then checked on each call, and the box is drawn once the time has come.
void CDefaultPlayerInterface::DrawTooltip()
{
    // 1.
    if (OptionsOpen)
        return;
    const uint32_t now = GetTimerMilliseconds();
    // 2.
    if (TooltipPendingId != 0 && TooltipPendingId != TooltipCurrentId) {
        // Clearing the pending id here lets the delay start only once for a request.
        TooltipCurrentId = TooltipPendingId;
        TooltipPendingId = 0;
        // With the timer at 1000, a pointed thing shows at 2500 and a gadget at 1250. A forced
        // tooltip shows in the same call.
        TooltipShowTime = TooltipForced ? now : now + (TooltipCurrentId == -1 ? kPointedThingDelayMs : kGadgetDelayMs);
    }
    // 3.
    if (TooltipCurrentId != -1) {
        TooltipFollowsGadget = 1;
        CButton* candidate = HoveredItemKind >= 0 && HoveredItemKind <= 5 ? Gui.HoveredGadget
                                                                           : Gui.HoveredTooltipGadget;
        // The pointer has left the gadget that asked for the tooltip, so it ends, even during its
        // delay.
        if (candidate != TooltipSourceGadget) {
            TooltipSourceGadget = nullptr;
            TooltipCurrentId = 0;
        }
    } else {
        TooltipFollowsGadget = 0;
        // A world tooltip ends when the setting is off, the pointer is over the GUI, or the tag no
        // longer matches the one it was started for.
        if (!GetSettings().Player.WorldTooltipsEnabled || InfoThingTag != TooltipThingTag || Gui.PointerOverGui) {
            TooltipSourceGadget = nullptr;
            TooltipCurrentId = 0;
        }
    }
    // 4. The show time compared through the difference (the timer wraps).
    if (TooltipCurrentId == 0 || int32_t(now - TooltipShowTime) < 0)
        return;
    // 5.
    int32_t hasText = 0;
    const bool pointedThing = TooltipCurrentId == -1;
    if (pointedThing) {
        // Writes InfoThingTag anew as well as the text.
        hasText = BuildPointedThingHelp();
    } else if ((HoveredItemKind >= 0 && HoveredItemKind <= 3) || TooltipCurrentId == 2238) {
        hasText = BuildPanelItemHelp(HoveredItemKind, HoveredItemIndex, TooltipCurrentId);
    } else {
        // For the remaining gadgets the current id is itself the row of the text.
        CopyText(GuiTextBuffer, uint32_t(TooltipCurrentId));
        hasText = GuiTextBuffer[0] ? 1 : 0;
    }
    TextBitmap* bitmap = FindGuiText("ToolTip");
    const QvFont* base = GetGlobalFont(pointedThing ? 0 : 1);
    if (!hasText || !bitmap || !base)
        return;
    QvFont font(*base);
    QvPoint box;
    // Limits the text to 600 by 400 virtual units, converted to pixels for this screen. The
    // measured size, not this limit, sets the box.
    Gui.VirtualToScreenPoint(box, QvPoint{600, 400});
    const QvRect measured = MeasureWide(GuiTextBuffer, font, box.x, box.y);
    const int32_t width = measured.right - measured.left;
    const int32_t height = measured.bottom - measured.top;
    // 6.
    QvPoint pointer;
    Gui.GetPointerPosition(pointer);
    const QvPoint at = PlaceTooltip(pointer, width, height, Gui.PointerOverGui, Gui.ScreenWidth, Gui.ScreenHeight);
    // 7.
    DrawFramedBox(QvRect{at.x - 10, at.y - 10, at.x + width + 10, at.y + height + 10}, 1);
    // Rendered after the frame so that it lies on top. The frame reaches 10 pixels beyond the text
    // on every side.
    RenderWideTextToBitmap(Engine(), *bitmap, 0, 0, GuiTextBuffer, GetTooltipColour(), 17, 1, font, 1);
    DrawGuiText(*bitmap, at.x, at.y, 0);
}
