#pragma once
// GameMessage, its ids and the tile and size words live with the engine's
// shared interfaces.
#include "engine/EngineInterface.h"
