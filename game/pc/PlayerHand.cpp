// The hand as the player feels it: what the world holds in the player's
// hand changes only by commands run in a later turn, so a pick-up enters the
// thing into a pending list at once (hidden on the map, shown at the
// pointer) and a drop made before the world confirms it is sent as soon as
// the world reports the thing in the hand. The drop test decides where a
// held thing may go. Every tag the list keeps is looked up again, with its
// kind, before it is used.
#include <algorithm>

#include "game/bridge/Camera.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "game/world/WorldCommandSupport.h"
#include "library/gfx/SystemServices.h"

using worldcommand::LiveCreature;
using worldcommand::LiveDeadBody;
using worldcommand::LiveObject;
using worldcommand::LiveRoom;
using worldcommand::LiveThing;

namespace {

constexpr uint32_t kFlagEliminated = 1u << 19;
// An unconfirmed pick-up is forgotten after this long (ms).
constexpr uint32_t kPendingLifeMs = 2000;
// The terrain a tool creature may be dropped on where the world refuses.
constexpr uint8_t kToolDropTerrain = 35;

// The entry's thing when it is still the thing of the kind entered.
CThing* EntryThing(const PendingHandEntry& entry)
{
    CThing* thing = LiveThing(entry.Thing);
    return thing && thing->Type == entry.Kind ? thing : nullptr;
}

// Bit 0 of the first draw-flags byte: the thing is shown on the map.
void SetShownOnMap(CThing* thing, bool shown)
{
    CPhysicalThing* physical = TagCast<CPhysicalThing>(thing);
    if (!physical)
        return;
    if (shown)
        physical->RenderInfo.DrawFlags[0] |= 0x01;
    else
        physical->RenderInfo.DrawFlags[0] &= uint8_t(~0x01u);
}

} // namespace

PendingHandEntry CDefaultPlayerInterface::GetPendingEntry(int32_t index) const
{
    PendingHandEntry entry;
    if (index >= 0 && index < kPendingHandEntries)
        entry.Read(PendingHand[index]);
    return entry;
}

void CDefaultPlayerInterface::SetPendingEntry(int32_t index, const PendingHandEntry& entry)
{
    if (index >= 0 && index < kPendingHandEntries)
        entry.Write(PendingHand[index]);
}

void CDefaultPlayerInterface::RemovePendingEntry(int32_t index)
{
    if (index < 0 || index >= PendingHandCount)
        return;
    for (int32_t i = index; i + 1 < PendingHandCount; ++i)
        std::copy(std::begin(PendingHand[i + 1]), std::end(PendingHand[i + 1]), PendingHand[i]);
    --PendingHandCount;
}

int32_t CDefaultPlayerInterface::CanPickUpMore()
{
    const GlobalVariables* globals = GetGlobalVariables();
    if (!World || !globals)
        return 0;
    const int32_t held = World->GetNumberOfThingsInHand(LocalPlayer);
    return PendingHandCount + held < int32_t(globals->HandCapacity) ? 1 : 0;
}

int32_t CDefaultPlayerInterface::PickUpThing(uint16_t tag, int32_t send)
{
    CThing* thing = LiveThing(tag);
    // The list holds 65 whatever the game's limit says.
    if (!thing || !CanPickUpMore() || PendingHandCount >= kPendingHandEntries)
        return 0;
    if (send) {
        int32_t type = 0;
        switch (thing->Type) {
        case kThingCreature: type = 57; break;
        case kThingObject: type = 59; break;
        case kThingDeadBody: type = 60; break;
        default: break;
        }
        // A refused command (full ring) leaves the thing where it is.
        if (type && !IssueCommand(type, int32_t(tag)))
            return 0;
    }
    PendingHandEntry entry;
    entry.Thing = tag;
    entry.Kind = thing->Type;
    entry.Owner = thing->PlayerId;
    entry.PickedAt = GetTimerMilliseconds();
    SetPendingEntry(PendingHandCount++, entry);
    SetShownOnMap(thing, false);
    return 1;
}

int32_t CDefaultPlayerInterface::IsInHandOrPending(uint16_t thing)
{
    for (int32_t i = 0; i < PendingHandCount; ++i)
        if (GetPendingEntry(i).Thing == thing)
            return 1;
    return World && World->IsThingInPlayersHand(LocalPlayer, thing) ? 1 : 0;
}

int32_t CDefaultPlayerInterface::HasThingToDrop()
{
    for (int32_t i = 0; i < PendingHandCount; ++i) {
        const PendingHandEntry entry = GetPendingEntry(i);
        if (!entry.DropRequested && EntryThing(entry))
            return 1;
    }
    return World && World->HasThingsInHand(LocalPlayer) ? 1 : 0;
}

uint16_t CDefaultPlayerInterface::GetThingShownInHand()
{
    for (int32_t i = 0; i < PendingHandCount; ++i) {
        const PendingHandEntry entry = GetPendingEntry(i);
        if (!entry.DropRequested && EntryThing(entry))
            return entry.Thing;
    }
    if (!World)
        return 0;
    const int32_t count = World->GetNumberOfThingsInHand(LocalPlayer);
    uint16_t thing = 0;
    if (count > 0 && World->GetThingInHand(LocalPlayer, count - 1, &thing) && LiveThing(thing))
        return thing;
    return 0;
}

int32_t CDefaultPlayerInterface::CanDropThingAt(uint16_t tag, int32_t column, int32_t row)
{
    CThing* thing = LiveThing(tag);
    if (!thing || !World)
        return 0;
    switch (thing->Type) {
    case kThingCreature: {
        CCreature* creature = LiveCreature(tag);
        if (!creature)
            return 0;
        const bool tool = (creature->Flags2 & kCreatureIsTool) && !(creature->Flags2 & kCreatureHasBeenKnockedOut);
        if (!World->CanDropCreatureOnTile(column, row, LocalPlayer, creature->TypeId)) {
            const TerrainDefinition* terrain = World->GetTerrainTypeAtTile(column, row);
            return tool && terrain && terrain->Id == kToolDropTerrain ? 1 : 0;
        }
        const MapElement* element = World->GetMapElement(column, row);
        const CRoom* room = element ? LiveRoom(element->GetRoomTag()) : nullptr;
        // Another player's creature never goes back through a portal's heart.
        if (creature->PlayerId != LocalPlayer && room && room->TypeId == 3 && element->NeighbourMask == 4)
            return 0;
        if (!tool)
            return 1;
        if (!room)
            return 1;
        if ((room->TypeId == 11 || room->TypeId == 13 || room->TypeId == 16) && element->IsRoomPlacementTile())
            return 0;
        return room->TypeId == 12 ? 0 : 1;
    }
    case kThingObject: {
        const CObject* object = LiveObject(tag);
        return object && World->CanDropObjectOnTile(column, row, LocalPlayer, object->TypeId) ? 1 : 0;
    }
    case kThingDeadBody: {
        const CDeadBody* body = LiveDeadBody(tag);
        return body && World->IsOwnedOpenTile(column, row, LocalPlayer, body->CreatureTypeId) ? 1 : 0;
    }
    default:
        return 1;
    }
}

int32_t CDefaultPlayerInterface::SendDrop(uint16_t tag, const PickResult& pick)
{
    const CCamera* camera = Camera();
    const uint32_t yaw = camera ? uint32_t(uint16_t(camera->Angles[CCamera::kYaw])) : 0;
    uint32_t target = 0;
    if (LiveObject(tag)) {
        const bool onCreature = (pick.HitKind == 2 || pick.HitKind == 3) && LiveCreature(pick.Tag);
        const bool onObject = pick.HitKind == 4 && LiveObject(pick.Tag);
        if (onCreature || onObject)
            target = pick.Tag;
    }
    const int32_t issued = IssueCommand(61, pick.WorldX, pick.WorldY, int32_t((yaw << 16) | target));
    HandCursor.SetState(kCursorDropThing, 0);
    return issued;
}

void CDefaultPlayerInterface::MaintainPendingHand()
{
    CPlayer* player = LocalPlayerRecord();
    if (!player || !World || (player->PlayerFlags & kFlagEliminated))
        return;
    const uint32_t now = GetTimerMilliseconds();
    for (int32_t i = 0; i < PendingHandCount;) {
        PendingHandEntry entry = GetPendingEntry(i);
        CThing* thing = EntryThing(entry);
        if (!thing) {
            RemovePendingEntry(i);
            continue;
        }
        if (World->IsThingInPlayersHand(LocalPlayer, entry.Thing)) {
            if (entry.DropRequested && !entry.DropSent) {
                // A full ring keeps the drop for the next pass.
                if (SendDrop(entry.Thing, entry.DropPick)) {
                    entry.DropSent = 1;
                    SetPendingEntry(i, entry);
                }
            } else if (!entry.DropSent) {
                // The world's hand shows it now.
                SetShownOnMap(thing, true);
                RemovePendingEntry(i);
                continue;
            }
        } else if (entry.DropSent || now - entry.PickedAt > kPendingLifeMs) {
            SetShownOnMap(thing, true);
            RemovePendingEntry(i);
            continue;
        }
        ++i;
    }
}

void CDefaultPlayerInterface::DropFromHand(const PickResult& pick)
{
    for (int32_t i = 0; i < PendingHandCount; ++i) {
        PendingHandEntry entry = GetPendingEntry(i);
        if (entry.DropRequested || !EntryThing(entry))
            continue;
        if (CanDropThingAt(entry.Thing, pick.TileX, pick.TileY)) {
            entry.DropRequested = 1;
            entry.DropPick = pick;
            SetPendingEntry(i, entry);
        }
        return;
    }
    if (!World)
        return;
    const int32_t count = World->GetNumberOfThingsInHand(LocalPlayer);
    uint16_t thing = 0;
    if (count <= 0 || !World->GetThingInHand(LocalPlayer, count - 1, &thing) || !LiveThing(thing))
        return;
    if (World->IsTileMarked(pick.TileX, pick.TileY) && CanDropThingAt(thing, pick.TileX, pick.TileY))
        SendDrop(thing, pick);
}
