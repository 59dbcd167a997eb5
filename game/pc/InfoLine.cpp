// The information line along the top of the screen and the tooltip box.
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"

void CDefaultPlayerInterface::DrawTooltipPass() {}

void DrawInfoLine(CButton*, void*) {}
