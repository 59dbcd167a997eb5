// A player's questions about its own rooms: counts and areas by type, the
// nearest room of a kind, the nearest one a creature can reach, the best
// room for a creature, and random picks; and the player operations kept
// beside them (the round-up of the creatures into state 158, the spare lair
// space).
//
// Distances are measured from a tile centre (tile x 4096 + 2048) to a world
// position as (dx x dx) / 4096 + (dy x dy) / 4096, each square a 64-bit
// product shifted right by 12 and cut to 32 bits, the sum compared
// unsigned. A room is kept only when strictly nearer than the best so far,
// so among equally near rooms the first in the list wins.
//
// A random pick draws exactly one number, in the range of the candidates,
// and none when there is no candidate, so that every machine of a game
// keeps the same sequence.
#include "game/players/Player.h"

#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/nav/CreatureNavigation.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace {

constexpr uint8_t kRoomLair = 2;
constexpr uint8_t kRoomPrison = 11;
constexpr uint8_t kRoomTreasury = 1;
// Bit 0 of a room's flag byte: a destroyed heart, hero gate or wall room.
constexpr uint8_t kRoomDestroyedBit = 0x01;
// The room type's definition flag searched by FindNearestFlaggedRoom.
constexpr uint32_t kRoomTypeFlagSearched = 0x80;
// The route test of the best-room search.
constexpr int32_t kBestRoomMoveFlags = 128;
constexpr uint32_t kFarthest = 0xFFFFFFFFu;
constexpr int32_t kRoundUpState = 158;
// The prison's SafeCreatureCapacity: unsigned 16 bits at this byte of the
// room's per-type data.
constexpr int32_t kPrisonSafeCapacityAt = 2;

const char* const kSource = "PlayerRooms";

CWorld* WorldOf(const CPlayer& player)
{
    if (player.Manager && player.Manager->World)
        return player.Manager->World;
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

bool IsBridge(const CRoom& room)
{
    return room.TypeId == 8 || room.TypeId == 17 || room.TypeId == 22;
}

int32_t TileCentre(int32_t tile)
{
    return tile * 4096 + 2048;
}

CFixedVector TileCentrePoint(int32_t column, int32_t row)
{
    return CFixedVector{TileCentre(column), TileCentre(row), 0};
}

uint32_t Measure(int32_t column, int32_t row, const CFixedVector& position)
{
    const int64_t dx = int64_t(TileCentre(column)) - position.x;
    const int64_t dy = int64_t(TileCentre(row)) - position.y;
    return uint32_t(uint64_t(dx * dx) >> 12) + uint32_t(uint64_t(dy * dy) >> 12);
}

uint32_t MeasureFirstSlab(const CRoom& room, const CFixedVector& position)
{
    return Measure(room.FirstSlab[0], room.FirstSlab[1], position);
}

uint32_t MeasureCentre(const CRoom& room, const CFixedVector& position)
{
    return Measure(room.CentrePos[0], room.CentrePos[1], position);
}

uint32_t MeasureNavigation(const CRoom& room, const CFixedVector& position)
{
    return Measure(room.NavigationPos[0], room.NavigationPos[1], position);
}

CFixedVector NavigationPoint(const CRoom& room)
{
    return TileCentrePoint(room.NavigationPos[0], room.NavigationPos[1]);
}

// The prison's own space test (unsigned 16-bit values), every other room's
// the common one.
bool HasSpaceFor(const CRoom& room, int32_t n)
{
    if (room.TypeId == kRoomPrison) {
        const uint16_t safe = uint16_t(room.Data[kPrisonSafeCapacityAt] | (room.Data[kPrisonSafeCapacityAt + 1] << 8));
        return safe >= uint16_t(room.UsedCapacity + uint16_t(n));
    }
    return room.HasCapacityFor(uint16_t(n)) != 0;
}

template <class Test>
CRoom* NearestOf(const CPlayer& player, uint32_t (*measure)(const CRoom&, const CFixedVector&),
                 const CFixedVector& position, Test test)
{
    CRoom* best = nullptr;
    uint32_t bestMeasure = kFarthest;
    WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (!test(*room))
            return;
        const uint32_t m = measure(*room, position);
        if (m < bestMeasure) {
            bestMeasure = m;
            best = room;
        }
    });
    return best;
}

int32_t Answer(CRoom* found, CRoom** out)
{
    if (!found)
        return 0;
    if (out)
        *out = found;
    return 1;
}

// Counts the candidates in list order, draws one (none without a
// candidate) and answers the candidate at that place.
template <class Test>
CRoom* PickUniform(const CPlayer& player, Test test)
{
    CWorld* world = WorldOf(player);
    if (!world)
        return nullptr;
    uint32_t count = 0;
    WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (test(*room))
            ++count;
    });
    if (count == 0)
        return nullptr;
    uint32_t pick = Random(count, &world->GameSeed, kSource, __LINE__);
    CRoom* chosen = nullptr;
    WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (chosen || !test(*room))
            return;
        if (pick == 0)
            chosen = room;
        else
            --pick;
    });
    return chosen;
}

} // namespace

int32_t CPlayer::GetNumberOfRoomsOfType(uint8_t type) const
{
    int32_t count = 0;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) { count += room->TypeId == type ? 1 : 0; });
    return count;
}

int32_t CPlayer::CountRoomsOfType(uint8_t type) const
{
    return uint8_t(GetNumberOfRoomsOfType(type));
}

int32_t CPlayer::GetRoomAreaOfType(uint8_t type) const
{
    int64_t area = 0;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId == type)
            area += room->Size;
    });
    return area > INT32_MAX ? INT32_MAX : int32_t(area);
}

int32_t CPlayer::FindNearestRoom(const CFixedVector& position, CRoom** out)
{
    return Answer(NearestOf(*this, MeasureFirstSlab, position, [](const CRoom& room) { return !IsBridge(room); }),
                  out);
}

int32_t CPlayer::FindNearestFlaggedRoom(const CFixedVector& position, CRoom** out)
{
    return Answer(NearestOf(*this, MeasureCentre, position,
                            [](const CRoom& room) {
                                return room.TypeData && (room.TypeData->Flags & kRoomTypeFlagSearched) != 0;
                            }),
                  out);
}

int32_t CPlayer::FindNearestRoomOfType(uint8_t type, const CFixedVector& position, CRoom** out, int32_t allPlayers)
{
    auto ofType = [type](const CRoom& room) { return room.TypeId == type; };
    if (!allPlayers)
        return Answer(NearestOf(*this, MeasureFirstSlab, position, ofType), out);
    // Every live player's rooms, in the manager's list order; ties go to
    // the earlier player and the earlier room.
    CWorld* world = WorldOf(*this);
    if (!world)
        return 0;
    CRoom* best = nullptr;
    uint32_t bestMeasure = kFarthest;
    WalkTagList<CPlayer>(world->Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
        WalkTagList<CRoom>(player->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
            if (!ofType(*room))
                return;
            const uint32_t m = MeasureFirstSlab(*room, position);
            if (m < bestMeasure) {
                bestMeasure = m;
                best = room;
            }
        });
    });
    return Answer(best, out);
}

CRoom* CPlayer::FindNearestRoomOfType(uint8_t type, const CFixedVector& position)
{
    CRoom* room = nullptr;
    return FindNearestRoomOfType(type, position, &room, 0) ? room : nullptr;
}

int32_t CPlayer::FindNearestRoomOfTypeWithSpace(uint8_t type, int32_t n, const CFixedVector& position, CRoom** out)
{
    return Answer(NearestOf(*this, MeasureFirstSlab, position,
                            [type, n](const CRoom& room) { return room.TypeId == type && HasSpaceFor(room, n); }),
                  out);
}

namespace {

// The nearest room passing the test that the creature can move to; the
// route test runs only for a room that would improve the answer.
template <class Test>
CRoom* NearestReachable(const CPlayer& player, CCreature* creature, const CFixedVector& position, int32_t moveFlags,
                        Test test)
{
    CRoom* best = nullptr;
    uint32_t bestMeasure = kFarthest;
    WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (!test(*room))
            return;
        const uint32_t m = MeasureNavigation(*room, position);
        if (m >= bestMeasure)
            return;
        if (!creature || !creature->State.CanMoveToPosition(NavigationPoint(*room), moveFlags))
            return;
        bestMeasure = m;
        best = room;
    });
    return best;
}

bool PrisonReady(const CRoom& room)
{
    return room.TypeId != kRoomPrison || room.GetData32(kRoomDataPrisonActivation) != 0;
}

} // namespace

int32_t CPlayer::FindNearestReachableRoomWithSpace(CCreature* creature, uint8_t type, int32_t n,
                                                   const CFixedVector& position, CRoom** out, int32_t moveFlags)
{
    return Answer(NearestReachable(*this, creature, position, moveFlags,
                                   [type, n](const CRoom& room) {
                                       return room.TypeId == type && HasSpaceFor(room, n) && PrisonReady(room);
                                   }),
                  out);
}

int32_t CPlayer::FindNearestReachableRoomOfType(CCreature* creature, uint8_t type, const CFixedVector& position,
                                                CRoom** out, int32_t moveFlags)
{
    return Answer(NearestReachable(*this, creature, position, moveFlags,
                                   [type](const CRoom& room) { return room.TypeId == type && PrisonReady(room); }),
                  out);
}

int32_t CPlayer::FindNearestTreasuryWithGold(const CFixedVector& position, CRoom** out)
{
    return Answer(NearestOf(*this, MeasureFirstSlab, position,
                            [](const CRoom& room) { return room.TypeId == kRoomTreasury && room.GetGoldTally() > 0; }),
                  out);
}

int32_t CPlayer::FindNearestRoomOfTypeWithCapacity(uint8_t type, int32_t n, const CFixedVector& position, CRoom** out)
{
    return Answer(NearestOf(*this, MeasureFirstSlab, position,
                            [type, n](const CRoom& room) {
                                return room.TypeId == type && int32_t(room.UsedCapacity) >= n;
                            }),
                  out);
}

int32_t CPlayer::FindBestRoomForCreature(uint8_t type, int32_t n, const CFixedVector& position, CRoom** out,
                                         CCreature* creature)
{
    // Two bests: rooms without occupants the creature cannot share with,
    // and the others, each with its own nearest measure.
    CRoom* best[2] = {nullptr, nullptr};
    uint32_t bestMeasure[2] = {kFarthest, kFarthest};
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId != type || !room->HasCapacityFor(uint16_t(n)))
            return;
        bool compatible = true;
        if (creature) {
            WalkTagList<CCreature>(room->CreatureList, &CCreature::RoomNode, [&](CCreature* occupant) {
                if (compatible && creature->IsIncompatibleWith(*occupant))
                    compatible = false;
            });
        }
        const int32_t kind = compatible ? 0 : 1;
        const uint32_t m = MeasureCentre(*room, position);
        if (m >= bestMeasure[kind])
            return;
        if (!creature || !IsCreatureRouteAvailable(creature, NavigationPoint(*room), kBestRoomMoveFlags))
            return;
        bestMeasure[kind] = m;
        best[kind] = room;
    });
    return Answer(best[0] ? best[0] : best[1], out);
}

int32_t CPlayer::ChooseRandomRoom(CRoom** out)
{
    CWorld* world = WorldOf(*this);
    if (!world || NumberOfRooms == 0)
        return 0;
    uint32_t k = Random(NumberOfRooms, &world->GameSeed, kSource, __LINE__);
    // A bridge uses up its index but is never chosen; an index past the
    // list's end fails too.
    CRoom* chosen = nullptr;
    bool ended = false;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (ended)
            return;
        if (k == 0) {
            ended = true;
            if (!IsBridge(*room))
                chosen = room;
            return;
        }
        --k;
    });
    return Answer(chosen, out);
}

CRoom* CPlayer::ChooseRandomRoom()
{
    CRoom* room = nullptr;
    return ChooseRandomRoom(&room) ? room : nullptr;
}

int32_t CPlayer::ChooseRandomRoomOfType(uint8_t type, CRoom** out)
{
    return Answer(PickUniform(*this,
                              [type](const CRoom& room) {
                                  return room.TypeId == type && !(room.FlagByte & kRoomDestroyedBit);
                              }),
                  out);
}

CRoom* CPlayer::ChooseRandomRoomOfType(uint8_t type)
{
    CRoom* room = nullptr;
    return ChooseRandomRoomOfType(type, &room) ? room : nullptr;
}

int32_t CPlayer::ChooseRandomRoomOfTypeWithSpace(uint8_t type, int32_t n, CRoom** out)
{
    return Answer(PickUniform(*this,
                              [type, n](const CRoom& room) {
                                  return room.TypeId == type && room.HasCapacityFor(uint16_t(n));
                              }),
                  out);
}

int32_t CPlayer::ChooseRandomWorkRoomOfType(uint8_t type, int32_t n, CRoom** out)
{
    return Answer(PickUniform(*this,
                              [type, n](const CRoom& room) {
                                  return room.TypeId == type && room.HasObjectCapacityFor(uint16_t(n)) &&
                                         room.CreatureList != 0;
                              }),
                  out);
}

int32_t CPlayer::GetSpareLairCapacity()
{
    int32_t spare = 0;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId == kRoomLair)
            spare += int32_t(uint16_t(room->TotalCapacity - room->UsedCapacity));
    });
    // A lair object type the world does not define takes no space.
    CWorld* world = WorldOf(*this);
    WalkTagList<CThing>(ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        CCreature* creature = TagCast<CCreature>(thing);
        if (!creature || creature->LairId != 0 || !creature->TypeData || creature->TypeData->LairKind == 0)
            return;
        const ObjectTypeData* lair = world ? world->GetObjectType(creature->TypeData->LairKind) : nullptr;
        spare -= lair ? int32_t(lair->StorageSize) : 0;
    });
    return spare;
}

void CPlayer::PutCreaturesInState158()
{
    // Collected first: a change of state may reorder the owner's list.
    std::vector<CCreature*> creatures;
    WalkTagList<CThing>(ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (CCreature* creature = TagCast<CCreature>(thing))
            creatures.push_back(creature);
    });
    for (CCreature* creature : creatures) {
        const int32_t state = creature->State.CurrentState;
        if (state < 0 || state >= kCreatureStateCount || StateTable[state].StateClass == 1 || state == kRoundUpState)
            continue;
        creature->SetState(kCreatureStateIdle);
        creature->SetState(kRoundUpState);
    }
}
