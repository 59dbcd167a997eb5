#pragma once
// CEngineInterface and RenderTime live with the engine's shared interfaces.
#include "engine/EngineInterface.h"
