#include "frontend/FrontEndScreens.h"

#include "frontend/FrontEndComponent.h"

// The multiplayer lobby and the skirmish set-up (not built yet).
int32_t FrontEndLobbyFrame(CWindow*, int32_t, void*)
{
    return 0;
}

namespace frontend_screens {

void PrepareSkirmishSetup(CFrontEndComponent&) {}
void ResetLobby(CFrontEndComponent&) {}
void AnnounceLevel(CFrontEndComponent&) {}

} // namespace frontend_screens
