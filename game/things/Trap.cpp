#include "game/things/Trap.h"

// Firing comes with the things issue.
void CTrap::Arm(CTrap* trap)
{
    if (trap)
        trap->Blueprint = 0;
}

int32_t CTrap::FireManually(CTrap*, int32_t)
{
    return 0;
}
