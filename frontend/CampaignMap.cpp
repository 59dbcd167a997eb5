#include "frontend/FrontEndScreens.h"

#include "frontend/FrontEndComponent.h"

// The campaign map (not built yet).
namespace frontend_screens {

void PrepareCampaignLevel(CFrontEndComponent&) {}
void UpdateCampaignMap(CFrontEndComponent&) {}

} // namespace frontend_screens
