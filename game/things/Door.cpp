#include "game/things/Door.h"

#include "game/things/ThingManager.h"

// The doors' navigation bytes, effects and looks come with their own
// issue; these keep the door's own fields.
uint16_t CDoor::Destroy()
{
    ThingManager* manager = GetThingManager();
    return manager ? manager->DestroyDoor(TagId) : 0;
}

uint16_t CDoor::Release()
{
    RemoveFromPlayer();
    RemoveFromMapWho();
    return CThing::Release();
}

void CDoor::SetBlueprint(CDoor* door, int32_t flag)
{
    if (door)
        door->Blueprint = flag;
}

void CDoor::UpdateTileFlags(CDoor*, int32_t) {}

void CDoor::SetLocked(CDoor* door, int32_t lock)
{
    if (door && (lock == 0 || (lock == 3 && door->Blueprint == 0)))
        door->DoorLock = lock;
}

void CDoor::StartLockPickedTimer(CDoor*) {}
