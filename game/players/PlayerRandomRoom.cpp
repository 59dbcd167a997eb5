// The uniform choice of one of a player's rooms of a type, which the death
// escape, the idle creatures and the withdrawal from a fight use to find a
// room to go to.
#include "game/players/Player.h"

#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace {

// Bit 0 of a room's flag byte: a destroyed heart, hero gate or wall room,
// which no search takes.
constexpr uint8_t kRoomDestroyedBit = 0x01;

bool IsCandidate(const CRoom& room, uint8_t type)
{
    return room.TypeId == type && !(room.FlagByte & kRoomDestroyedBit);
}

} // namespace

// The candidates are counted in room-list order and one is drawn with the
// world's Random; with none there is no draw, so a player without such a
// room leaves the seed as it was.
CRoom* CPlayer::ChooseRandomRoomOfType(uint8_t type)
{
    CWorld* world = Manager ? Manager->World : nullptr;
    if (!world)
        return nullptr;
    uint32_t count = 0;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (IsCandidate(*room, type))
            ++count;
    });
    if (count == 0)
        return nullptr;
    uint32_t pick = Random(count, &world->GameSeed, "PlayerRandomRoom", __LINE__);
    CRoom* chosen = nullptr;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (chosen || !IsCandidate(*room, type))
            return;
        if (pick == 0)
            chosen = room;
        else
            --pick;
    });
    return chosen;
}
