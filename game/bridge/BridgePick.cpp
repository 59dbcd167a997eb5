// The bridge's answers to the engine's pick about things: which tags are
// live things, the thing nearest to a ground point, and the kind a thing
// picked over a map tile reports to the in-game interface.
#include "game/bridge/Bridge.h"

#include "game/bridge/BridgeLinks.h"
#include "game/things/Thing.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/World.h"

namespace {

using bridgelinks::WorldOf;

CThing* LiveThing(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    return TagCast<CThing>(GetTaggedObject(tag));
}

} // namespace

bool CBridge::IsThingAlive(uint16_t tag)
{
    return LiveThing(tag) != nullptr;
}

bool CBridge::IsThingCreature(uint16_t tag)
{
    const CThing* thing = LiveThing(tag);
    return thing && thing->Type == kThingCreature;
}

bool CBridge::IsThingObject(uint16_t tag)
{
    const CThing* thing = LiveThing(tag);
    return thing && thing->Type == kThingObject;
}

uint16_t CBridge::PickThingNearPoint(int32_t x, int32_t y, int32_t filter)
{
    CWorld* world = WorldOf(*this);
    CThing* thing = nullptr;
    if (!world || !::PickThingNearPoint(world, x, y, &thing, filter ? 1 : 0) || !thing)
        return 0;
    return thing->TagId;
}

int32_t CBridge::GetPickedThingKind(uint16_t tag, int32_t exact)
{
    CWorld* world = WorldOf(*this);
    const CThing* thing = LiveThing(tag);
    if (!world || !thing)
        return 0;
    const uint16_t local = world->GetLocalPlayerId();
    const uint16_t owner = thing->PlayerId;
    switch (thing->Type) {
    case kThingCreature:
        return owner == local ? 2 : 3;
    case kThingObject: {
        if (owner == local)
            return 4;
        // The view player's object counts on ground the local or the view
        // player owns.
        const uint16_t view = GetViewPlayerId();
        if (owner != view)
            return 0;
        const MapElement* tile = world->GetMapElement(thing->Position.x >> 12, thing->Position.y >> 12);
        const uint16_t tileOwner = tile ? uint16_t(tile->OwnerWord & 0x0FFF) : 0;
        return tile && (tileOwner == local || tileOwner == view) ? 4 : 0;
    }
    case kThingDoor:
        return owner == local ? 5 : 0;
    case kThingTrap:
        return owner == local ? 7 : 0;
    case kThingDeadBody:
        return exact ? 6 : 0;
    default:
        return 0;
    }
}
