#include "game/players/Player.h"

#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/PlayerManager.h"
#include "game/world/World.h"

int32_t CPlayer::Init(PlayerManager* manager)
{
    Manager = manager;
    for (int32_t& entry : MessageRepeatState)
        entry = 0;
    // Only the Umbrex players have workers to give tasks to.
    if (Number >= 3)
        Tasks.Open();
    else
        Tasks.Close();
    return 1;
}

void CPlayer::Release()
{
    PlayerFlags = 0;
    Status = kPlayerStatusPlaying;
    for (PendingRoomWork& slot : RoomPlacements)
        slot = PendingRoomWork{};
    for (PendingRoomWork& slot : RoomSales)
        slot = PendingRoomWork{};
    Tasks.Close();
}

// The player's turn belongs to the players issue; of it, the walk of the
// player's trigger tree runs now: with the root When node's RepeatCount (0
// when the root names no node).
void CPlayer::ProcessTurn()
{
    CWorld* world = Manager ? Manager->World : nullptr;
    if (!world || TriggerRoot == 0)
        return;
    const TriggerWhen* root = world->FindTriggerWhen(TriggerRoot);
    ProcessTriggerTree(TriggerRoot, root ? root->RepeatCount : 0);
}

// The pay day belongs to the players issue.

void CPlayer::ProcessPayDay() {}

void CPlayer::SetStatus(int32_t status)
{
    if (Status != kPlayerStatusPlaying)
        return;
    Status = status;
}

int32_t CPlayer::GetCreatureStrength()
{
    int32_t sum = 0;
    WalkTagList<CThing>(ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&sum](CThing* thing) {
        if (CCreature* creature = dynamic_cast<CCreature*>(thing)) {
            if (creature->TypeData)
                sum += creature->TypeData->Strength;
        }
    });
    return sum;
}

int32_t CPlayer::IsAlliedWith(uint16_t otherTag)
{
    if (otherTag == TagId)
        return 1;
    CPlayer* other = IsTagAlive(otherTag) ? dynamic_cast<CPlayer*>(ThingTagTable[otherTag]) : nullptr;
    if (!other || other->Number >= 8)
        return 0;
    return Ally[other->Number] != 0 ? 1 : 0;
}

int32_t CPlayer::IsEnemyOf(uint16_t otherTag)
{
    return IsAlliedWith(otherTag) ? 0 : 1;
}

int32_t CPlayer::GetThingInHand(int32_t index, uint16_t* tag)
{
    uint16_t found = 0;
    if (index >= 0 && index < NumberOfThingsInHand && index < kPlayerHandSize)
        found = ThingInHand[index];
    if (tag)
        *tag = found;
    return found;
}

void CPlayer::SetName(const char16_t* name)
{
    int32_t i = 0;
    if (name) {
        for (; i < kPlayerNameLength - 1 && name[i]; ++i)
            Name[i] = name[i];
    }
    for (; i < kPlayerNameLength; ++i)
        Name[i] = 0;
}

// The player's checksum belongs to the players issue.
uint32_t CPlayer::GetChecksum()
{
    return 0;
}

void CPlayer::ApplyGameResult() {}

void CPlayer::SetDungeonHeartPosition(int32_t column, int32_t row)
{
    DungeonHeartPosition[0] = uint16_t(column);
    DungeonHeartPosition[1] = uint16_t(row);
    OwnedArea[0] = column - 3;
    OwnedArea[1] = row - 3;
    OwnedArea[2] = column + 3;
    OwnedArea[3] = row + 3;
}

void CPlayer::GetDungeonHeartPosition(uint16_t* column, uint16_t* row) const
{
    if (column)
        *column = DungeonHeartPosition[0];
    if (row)
        *row = DungeonHeartPosition[1];
}

void CPlayer::ExtendOwnedArea(int32_t column, int32_t row)
{
    if (column < OwnedArea[0])
        OwnedArea[0] = column;
    if (row < OwnedArea[1])
        OwnedArea[1] = row;
    if (column > OwnedArea[2])
        OwnedArea[2] = column;
    if (row > OwnedArea[3])
        OwnedArea[3] = row;
}

void CPlayer::DamageDungeonHeart(int32_t, uint16_t) {}

int32_t CPlayer::SetComputerPlayerPreset(int32_t)
{
    return 0;
}

int32_t CPlayer::GetNumberOfCreaturesOfType(uint8_t type)
{
    int32_t count = 0;
    WalkTagList<CThing>(ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (CCreature* creature = dynamic_cast<CCreature*>(thing))
            count += creature->TypeId == type ? 1 : 0;
    });
    return count;
}

CRoom* CPlayer::FindNearestRoomOfType(uint8_t, const CFixedVector&)
{
    return nullptr;
}

int32_t CPlayer::CountDoorsOfType(uint8_t)
{
    return 0;
}

int32_t CPlayer::CountTrapsOfType(uint8_t)
{
    return 0;
}

int32_t CPlayer::CanCastUmbrexSpellAtPoint(uint8_t, int32_t, int32_t)
{
    return 0;
}

int32_t CPlayer::CanCastUmbrexSpellOnCreature(uint8_t, uint16_t)
{
    return 0;
}

int32_t CPlayer::CanCastUmbrexSpellOnObject(uint8_t, uint16_t)
{
    return 0;
}

int32_t CPlayer::CastUmbrexSpellAtPoint(uint8_t, const CFixedVector&, int32_t)
{
    return 0;
}

int32_t CPlayer::CastUmbrexSpellOnCreature(uint8_t, uint16_t, int32_t)
{
    return 0;
}

int32_t CPlayer::CastUmbrexSpellOnObject(uint8_t, uint16_t, int32_t)
{
    return 0;
}

int32_t CPlayer::AddToValue(int32_t amount)
{
    StoredValue += amount;
    return StoredValue;
}

int32_t CPlayer::StartInstance(int32_t, int32_t, int32_t, int32_t)
{
    return 0;
}

int32_t CPlayer::PrepareCreatureForHand(CCreature*)
{
    return 0;
}

int32_t CPlayer::PutThingInHand(int32_t, uint16_t thing)
{
    if (!IsTagAlive(thing) || NumberOfThingsInHand >= MaxNumberOfThingsInHand ||
        NumberOfThingsInHand >= kPlayerHandSize)
        return 0;
    for (int32_t i = 0; i < NumberOfThingsInHand; ++i)
        if (ThingInHand[i] == thing)
            return 0;
    ThingInHand[NumberOfThingsInHand++] = thing;
    return 1;
}

namespace {

int32_t RecordRoomWork(PendingRoomWork (&slots)[kPendingRoomWorkSlots], int32_t kind, int32_t corner1,
                       int32_t corner2, const PlayerManager* manager)
{
    for (PendingRoomWork& slot : slots) {
        if (slot.Kind != 0)
            continue;
        slot.Kind = kind;
        slot.Corner1 = corner1;
        slot.Corner2 = corner2;
        slot.Turn = manager && manager->World ? manager->World->GetGameTurn() : 0;
        return 1;
    }
    return 0;
}

} // namespace

int32_t CPlayer::StartRoomPlacement(uint8_t roomType, int32_t corner1, int32_t corner2)
{
    // Room type 0 names no room.
    if (roomType == 0)
        return 0;
    return RecordRoomWork(RoomPlacements, roomType, corner1, corner2, Manager);
}

int32_t CPlayer::StartRoomAreaSale(int32_t kind, int32_t corner1, int32_t corner2)
{
    if (kind == 0)
        return 0;
    return RecordRoomWork(RoomSales, kind, corner1, corner2, Manager);
}

int32_t CPlayer::PlaceDoor(int32_t, int32_t, uint8_t)
{
    return 0;
}

int32_t CPlayer::PlaceTrap(int32_t, int32_t, uint8_t)
{
    return 0;
}

int32_t CPlayer::SellDoor(int32_t, int32_t)
{
    return 0;
}

int32_t CPlayer::SellTrap(int32_t, int32_t)
{
    return 0;
}

namespace {

int32_t SaturatingAdd(int32_t value, int64_t amount)
{
    const int64_t sum = int64_t(value) + amount;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int32_t(sum);
}

} // namespace

int32_t CPlayer::AddMoney(int32_t amount, int32_t direct, int32_t, int32_t)
{
    if (amount >= 0) {
        Money = SaturatingAdd(Money, amount);
        return amount;
    }
    if (direct) {
        Money = SaturatingAdd(Money, amount);
        return amount;
    }
    // A withdrawal takes what there is, at most the amount asked for.
    const int64_t asked = -int64_t(amount);
    const int64_t taken = Money <= 0 ? 0 : (asked < Money ? asked : Money);
    Money = SaturatingAdd(Money, -taken);
    return int32_t(taken);
}

void CPlayer::AddMana(int32_t amount)
{
    CurrentMana = SaturatingAdd(CurrentMana, amount);
}

void CPlayer::SetCreaturePossessed(int32_t, int32_t)
{
    CreaturePossessed = 0;
}
