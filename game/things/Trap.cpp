#include "game/things/Trap.h"

#include "game/things/ThingManager.h"

// Arming and firing come with the traps' own issue.
uint16_t CTrap::Destroy()
{
    ThingManager* manager = GetThingManager();
    return manager ? manager->DestroyTrap(TagId) : 0;
}

uint16_t CTrap::Release()
{
    RemoveFromPlayer();
    RemoveFromMapWho();
    return CThing::Release();
}

void CTrap::Arm(CTrap* trap)
{
    if (trap)
        trap->Blueprint = 0;
}

int32_t CTrap::FireManually(CTrap*, int32_t)
{
    return 0;
}
