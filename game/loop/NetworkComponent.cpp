#include "game/loop/NetworkComponent.h"

int CNetworkComponent::Enter()
{
    ClearExit();
    return 0;
}

