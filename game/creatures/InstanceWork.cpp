// The work instances' handlers: digging, mining, claiming, converting,
// reinforcing, repairing and breaking walls and room tiles. Each answers 0
// (the instance is over) until its rule is built.
#include "game/creatures/Creature.h"

int32_t CCreature::InstanceDig()
{
    return 0;
}

int32_t CCreature::InstanceMineGold()
{
    return 0;
}

int32_t CCreature::InstanceClaimFloor()
{
    return 0;
}

int32_t CCreature::InstanceConvertFloor()
{
    return 0;
}

int32_t CCreature::InstanceConvertFloorPossessed()
{
    return 0;
}

int32_t CCreature::InstanceReinforceWall()
{
    return 0;
}

int32_t CCreature::InstanceRepairTile()
{
    return 0;
}

int32_t CCreature::InstanceBreakWall()
{
    return 0;
}

int32_t CCreature::InstanceAttackRoom()
{
    return 0;
}

int32_t CCreature::InstanceDestroyRoomTile()
{
    return 0;
}

int32_t CCreature::InstanceRepairRoom()
{
    return 0;
}
