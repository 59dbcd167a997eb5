#include "game/things/DeadBody.h"

#include "game/things/ThingManager.h"

uint16_t CDeadBody::Destroy()
{
    ThingManager* manager = GetThingManager();
    return manager ? manager->DestroyDeadBody(TagId) : 0;
}

uint16_t CDeadBody::Release()
{
    RemoveFromPlayer();
    RemoveFromMapWho();
    return CThing::Release();
}
