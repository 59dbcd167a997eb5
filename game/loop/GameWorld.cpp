#include "game/loop/GameWorld.h"

#include "game/world/World.h"

CWorld& GetGameWorld()
{
    // Never destroyed: objects with static lifetime (the settings, the
    // display) may be gone by the time it would be, and the process ends
    // right after.
    static CWorld* world = new CWorld();
    return *world;
}
