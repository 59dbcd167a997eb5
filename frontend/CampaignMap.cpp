#include "frontend/FrontEndScreens.h"

#include "frontend/FrontEndComponent.h"

// The campaign map, results, closing texts and movies (not built yet).
namespace frontend_screens {

void PrepareCampaignLevel(CFrontEndComponent&) {}
void UpdateCampaignMap(CFrontEndComponent&) {}
void ShowLevelClosingText(CFrontEndComponent&, int32_t) {}
void FillMovieList(CFrontEndComponent&) {}
void FreeMovieThumbnails(CFrontEndComponent&) {}
void PlayMovie(CFrontEndComponent&, const char*) {}

} // namespace frontend_screens
