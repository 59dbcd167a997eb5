#include "game/things/Shot.h"

#include "game/things/ThingManager.h"

uint16_t CShot::Destroy()
{
    ThingManager* manager = GetThingManager();
    return manager ? manager->DestroyShot(TagId) : 0;
}

uint16_t CShot::Release()
{
    RemoveFromPlayer();
    RemoveFromMapWho();
    return CThing::Release();
}
