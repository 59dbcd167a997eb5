#include "frontend/FrontEndScreens.h"

#include "frontend/FrontEndComponent.h"

// The option screens (not built yet: they change nothing).
namespace frontend_screens {

void PrepareSoundOptions(CFrontEndComponent&) {}
void RestoreSoundOptions(CFrontEndComponent&) {}
void PrepareGraphicsOptions(CFrontEndComponent&) {}
void ApplyGraphicsOptions(CFrontEndComponent&) {}
void PrepareControlOptions(CFrontEndComponent&) {}
void RestoreControlOptions(CFrontEndComponent&) {}
void ApplyControlOptions(CFrontEndComponent&) {}

} // namespace frontend_screens
