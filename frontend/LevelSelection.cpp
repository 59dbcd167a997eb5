#include "frontend/FrontEndScreens.h"

#include "frontend/FrontEndComponent.h"

// The level catalogue, its lists and the briefing (not built yet: no
// levels are listed).
namespace frontend_screens {

void ShowBriefing(CFrontEndComponent&, int32_t) {}
void BuildLevelLists(CFrontEndComponent&) {}
void FreeLevelLists(CFrontEndComponent&) {}
void StartPetDungeonLevel(CFrontEndComponent&) {}

} // namespace frontend_screens
