#include "game/world/World.h"

// The world's command handlers by command type, copied into the command
// table when the world is attached and at a level reload. Each type stands
// here once (types 32 and 44 share one handler); the list ends with type 0.
// The command issue fills it.
const WorldCommandEntry WorldCommandList[] = {
    {0, nullptr},
};
