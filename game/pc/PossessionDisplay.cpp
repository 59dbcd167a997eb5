// The first-person display while the player possesses a creature.
#include "game/pc/DefaultPlayerInterface.h"

void CDefaultPlayerInterface::DrawPossessionDisplay() {}
