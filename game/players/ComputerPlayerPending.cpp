// The room builder's and the digger's operations, answering their refusing
// values until their own work lands (each body below is replaced by it). A
// task step spends the whole budget, so a task that has no work yet ends
// the turn instead of running again.
#include "game/players/ComputerPlayer.h"

// Replaced by the room builder.
int32_t ComputerPlayer::ChooseNextRoom()
{
    return 0;
}

// Replaced by the room builder.
void ComputerPlayer::PlanNextRoom() {}

// Replaced by the room builder.
uint8_t ComputerPlayer::ChooseRoomSite(uint8_t)
{
    return 0;
}

// Replaced by the room builder.
uint8_t ComputerPlayer::TagRoomForDigging(uint8_t)
{
    return 0;
}

// Replaced by the room builder.
uint8_t ComputerPlayer::BuildRoom(uint8_t)
{
    return 0;
}

// Replaced by the room builder.
int32_t ComputerPlayer::FindRoomSite(ComputerPlayerTile, int32_t, int32_t)
{
    return 0;
}

// Replaced by the room builder.
int32_t ComputerPlayer::PlanRoomExtension(CRoom*)
{
    return 0;
}

// Replaced by the room builder.
int32_t ComputerPlayer::FindOwnTileOnRing(ComputerPlayerTile, int32_t, ComputerPlayerTile*)
{
    return 0;
}

// Replaced by the room builder.
const uint8_t ComputerPlayer::IdealRoomNeighbours[24] = {};

// Replaced by the room builder.
const int8_t ComputerPlayer::RoomSiteDirections[4][4] = {};

// Replaced by the digger.
void ComputerPlayer::GoForGold() {}

// Replaced by the digger.
void ComputerPlayer::FindGoldDeposits() {}

// Replaced by the digger.
uint8_t ComputerPlayer::StartTunnel(uint8_t)
{
    return 0;
}

// Replaced by the digger.
uint8_t ComputerPlayer::WorkTargetArea(uint8_t)
{
    return 0;
}

// Replaced by the digger.
uint8_t ComputerPlayer::DigTowardsTarget(uint8_t)
{
    return 0;
}

// Replaced by the digger.
int32_t ComputerPlayer::AdvanceDig()
{
    return 0;
}

// Replaced by the digger.
int32_t ComputerPlayer::ChooseWallHugSide(ComputerPlayerTile, ComputerPlayerTile, ComputerPlayerTile, int32_t,
                                          int32_t)
{
    return 0;
}

// Replaced by the digger.
int32_t ComputerPlayer::IsNextToEnemyLand(ComputerPlayerTile)
{
    return 0;
}
