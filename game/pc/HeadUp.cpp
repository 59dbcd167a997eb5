// The head-up indicators over the view: the mana panel, the heart, the
// north pointer and the objective arrows.
#include "game/pc/DefaultPlayerInterface.h"

void CDefaultPlayerInterface::DrawManaPanel() {}
void CDefaultPlayerInterface::DrawHeartIndicator() {}
void CDefaultPlayerInterface::DrawObjectiveArrows() {}
void CDefaultPlayerInterface::DrawNorthPointer() {}
