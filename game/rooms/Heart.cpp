// The dungeon heart (room type 5): the 5 x 5 room around the heart object,
// whose health is its player's life.
#include <cstdint>

#include "game/players/Player.h"
#include "game/rooms/Room.h"

void CRoom::SetLevelValue(int32_t value)
{
    LevelValue = value;
}

void CRoom::OnHeartDestroyed(CObject* heart, uint16_t killedBy)
{
    (void)heart, (void)killedBy;
}

void CRoom::InitHeart() {}

int32_t CRoom::ProcessHeartTurn()
{
    return 1;
}

void CRoom::ProcessHeartDefence() {}

void CRoom::FurnishHeart(int32_t percent)
{
    (void)percent;
}

int32_t CRoom::IsOnHeartRing(int32_t column, int32_t row) const
{
    const int32_t dx = column - FirstSlab[0];
    const int32_t dy = row - FirstSlab[1];
    if (dx < 0 || dy < 0 || dx > 4 || dy > 4)
        return 0;
    return dx == 0 || dx == 4 || dy == 0 || dy == 4 ? 1 : 0;
}

int32_t CPlayer::ChangeHeartHealth(int32_t amount, uint16_t changer)
{
    (void)amount, (void)changer;
    return 0;
}

void CPlayer::ReleaseOwnedTiles(uint16_t newOwner)
{
    (void)newOwner;
}
