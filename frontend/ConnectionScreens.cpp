#include "frontend/FrontEndScreens.h"

#include "frontend/FrontEndComponent.h"

// The network connection screens (not built yet: no service opens).
namespace frontend_screens {

void ResetSessionList(CFrontEndComponent&) {}
void FreeSessionTexts(CFrontEndComponent&) {}
int32_t OpenNetworkService(CFrontEndComponent&)
{
    return 0;
}
int32_t HostSession(CFrontEndComponent&, int32_t)
{
    return 0;
}
int32_t JoinSession(CFrontEndComponent&, int32_t)
{
    return 0;
}

} // namespace frontend_screens
