#include "frontend/FrontEndScreens.h"

#include "frontend/FrontEndComponent.h"

// Art, text styles, backgrounds and the title screen (not built yet: they
// load and draw nothing).
namespace frontend_screens {

void LoadArt(CFrontEndComponent&) {}
void FreeArt(CFrontEndComponent&) {}
void SetTextStyles(CFrontEndComponent&) {}
void ShowTitleScreen(CFrontEndComponent&) {}

} // namespace frontend_screens
