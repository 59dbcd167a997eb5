// The headers that nearly every game source reads, precompiled once for the
// game library when DEEPS_PRECOMPILED_HEADERS is on (the default): parsing
// them was about half of a game source's compile time. Nothing may depend on
// this list: every source still includes what it uses, and a build with
// -DDEEPS_PRECOMPILED_HEADERS=OFF checks that it does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
