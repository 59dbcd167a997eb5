#include "game/players/Player.h"

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"

int32_t CPlayer::Init(PlayerManager* manager)
{
    Manager = manager;
    return 1;
}

void CPlayer::Release()
{
    PlayerFlags = 0;
    Status = kPlayerStatusPlaying;
}

// The player's turn and pay day belong to the players issue.
void CPlayer::ProcessTurn() {}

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

// The trigger walk comes with the level-script issue.
void CPlayer::FireEventTriggers(int32_t, int32_t, int32_t) {}

// Room tiles are built and sold through the room manager, which comes with
// the rooms and players issues; until then no tile is built or sold.
int32_t CPlayer::SellRoomTile(int32_t, int32_t, int32_t)
{
    return 0;
}

int32_t CPlayer::BuildRoomTile(int32_t, int32_t, uint8_t, uint32_t, int32_t, int32_t, int32_t)
{
    return 0;
}

// No availability table yet: every room type is missing from it.
int32_t CPlayer::GetRoomAvailability(uint8_t)
{
    return 1;
}
