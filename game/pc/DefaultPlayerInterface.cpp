#include "game/pc/DefaultPlayerInterface.h"

#include "library/gfx/InputSystem.h"

int32_t CDefaultPlayerInterface::ProcessInput(int32_t)
{
    // No callbacks: each event is taken off the queue and goes nowhere.
    PollInput(nullptr, 0, 0, 0);
    return 1;
}

CDefaultPlayerInterface& GetDefaultPlayerInterface()
{
    static CDefaultPlayerInterface playerInterface;
    return playerInterface;
}
