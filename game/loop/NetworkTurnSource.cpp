// The program's network turn source: the static session, the world's
// loading screens.
#include "game/loop/LockstepSession.h"
#include "game/loop/NetworkCommunication.h"
#include "game/world/LoadingScreen.h"

CNetworkCommunication& GetNetworkCommunication()
{
    static CNetworkCommunication source(GetStaticLockstepSession(), &SetLoadingSession);
    return source;
}
