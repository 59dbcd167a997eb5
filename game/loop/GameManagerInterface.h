#pragma once
// CGameManagerInterface lives with the engine's shared interfaces.
#include "engine/EngineInterface.h"
