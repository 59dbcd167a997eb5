// The headers of the fuzz targets that play on the game's world (those that
// include game/), precompiled once for them on top of FuzzPrecompiled.h.
// Every target still includes what it uses.
#pragma once

#include "fuzz/FuzzPrecompiled.h"

#include "game/bridge/Bridge.h"
#include "game/loop/GameManager.h"
#include "game/players/Player.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/FilePath.h"
#include "library/Settings.h"
