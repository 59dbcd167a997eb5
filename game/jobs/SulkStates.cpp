// Sulking: an unhappy creature walks to its lair room and mopes by its
// lair, turning now and then and walking a small round about the lair
// object, until its anger has gone (the sulking group's turn ends it).
//
// Times in game turns; angles in 2048ths of a turn; positions in world
// units (4096 a tile).
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "library/SineTable.h"

namespace {

constexpr int32_t kStateSulk = 85;
constexpr int32_t kMoveToLair = 0xE0;
constexpr int32_t kInstanceSulk = 25;
constexpr int32_t kSampleSulk = 222;
constexpr int32_t kMessageRoomUnreachable = 43;
constexpr int32_t kMessageDataLair = 2;
// About 0.4 of a tile (16.16 sine scale).
constexpr int64_t kRoundRadius = 1638;

// The job data of state 85: turns left before the walk round the lair
// (8-bit) and the angle being turned to (0: none).
constexpr int32_t kSulkTimer = StateData::kJobFieldsStart;            // 20
constexpr int32_t kSulkTurnAngle = StateData::kJobFieldsStart + 4;    // 24

CRoom* LiveRoomOfTag(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CRoom* room = TagCast<CRoom>(ThingTagTable[tag]);
    return room && room->TypeId != 0 ? room : nullptr;
}

} // namespace

int32_t CState::TryJobSulk()
{
    if (!Creature || !Creature->TypeData || Creature->TypeData->SleepTurns == 0)
        return 0;
    CCreature& c = *Creature;
    const CObject* lair = LiveLairOf(c);
    CRoom* room = lair ? LiveRoomOfTag(lair->RoomId) : nullptr;
    if (!room)
        return 0;
    if (CreatureInitMovement(room, kStateSulk, kMoveToLair))
        return 1;
    if (World)
        World->MessageQueue.AddMessage(kMessageRoomUnreachable, c.PlayerId, kMessageDataLair, 0, 1);
    return 0;
}

// State 85: mope by the lair.
template <>
int32_t CState::spJobState<85>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    const int32_t T = GetTurnsPerSecond();
    if (Age == 1) {
        const uint32_t draw = Random(4, &World->GameSeed, "SulkStates", __LINE__);
        Data.SetU8(kSulkTimer, uint8_t((int32_t(draw) + 5) * T));
        Data.SetI32(kSulkTurnAngle, 0);
    }
    const int32_t timer = Data.U8(kSulkTimer);
    const bool everyFourSeconds = timer % (4 * T) == 0;
    const bool everyTwoSeconds = timer % (2 * T) == 0;
    if (!c.IsInstanceActive() && (Age == 1 || everyFourSeconds)) {
        c.StartInstance(kInstanceSulk, 0, 0, 0);
        c.PlaySample(kSampleSulk);
    }
    if (everyTwoSeconds && Data.I32(kSulkTurnAngle) == 0) {
        const uint32_t draw = Random(512, &World->GameSeed, "SulkStates", __LINE__);
        Data.SetI32(kSulkTurnAngle, int32_t((draw + c.Angle) % 2048u));
    }
    if (Data.I32(kSulkTurnAngle) != 0 && c.TurnToAngle(Data.I32(kSulkTurnAngle)) == 0)
        Data.SetI32(kSulkTurnAngle, 0);
    if (timer != 0) {
        Data.SetU8(kSulkTimer, uint8_t(timer - 1));
        return 1;
    }
    if (c.IsInstanceActive())
        c.CancelInstance();
    const CObject* lair = LiveLairOf(c);
    if (!lair)
        return 1;
    const int32_t a = int32_t(Random(2048, &World->GameSeed, "SulkStates", __LINE__));
    const int32_t x = lair->Position.x + int32_t((int64_t(CosineOf(a)) * kRoundRadius) >> 16);
    const int32_t y = lair->Position.y + int32_t((int64_t(SineOf(a)) * kRoundRadius) >> 16);
    return InitMovementToPosition(x, y, kStateSulk, kMoveToLair) ? 1 : 0;
}
