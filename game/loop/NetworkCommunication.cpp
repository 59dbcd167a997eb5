#include "game/loop/NetworkCommunication.h"

int32_t CNetworkCommunication::Attach()
{
    return 0;
}

CNetworkCommunication& GetNetworkCommunication()
{
    static CNetworkCommunication source;
    return source;
}
