#include "game/loop/NetworkSession.h"

int NetworkSession::Open()
{
    return 1;
}

void NetworkSession::Close() {}
