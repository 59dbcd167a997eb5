// The computer player's creature handling: it moves its creatures with the
// hand as a human does (to lairs, rooms of their jobs, the training room,
// the combat pit, the portal, a temple, out of the prison), drops food and
// gold at unhappy creatures, slaps idle ones and levels its creatures up for
// free while only a few are behind.
//
// The hand is used without instances: a creature is prepared and put into
// the hand, then dropped from the top of the hand, all in one call (except
// the creatures PutCreaturesToWork keeps in the hand for a later turn).
//
// Units: positions in world units (4096 a tile); turns are game turns;
// "budget" is the turn's action count.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/players/ComputerPlayer.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace {

const char* const kSource = "Game/ComputerPlayerCreatures";

constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateTakenIntoHand = 75;
constexpr int32_t kStateLanding = 76;
constexpr int32_t kStateLeavingForPortal = 196;
constexpr int32_t kStateLeavingThroughPortal = 197;
constexpr int32_t kStateKnockedOut = 209;
constexpr int32_t kGroupSleeping = 6;
constexpr int32_t kGroupTraining = 13;
constexpr int32_t kGroupCombatPit = 16;
constexpr int32_t kGroupFighting = 22;
// Turns after a drop in which a creature is left alone.
constexpr int32_t kRecentDropTurns = 300;
constexpr int32_t kJobResearch = 3;
constexpr int32_t kCommandSlapCreature = 62;
constexpr int32_t kActivityIdle = 5;

constexpr uint8_t kRoomTreasury = 1;
constexpr uint8_t kRoomLair = 2;
constexpr uint8_t kRoomPortal = 3;
constexpr uint8_t kRoomHatchery = 4;
constexpr uint8_t kRoomHeart = 5;
constexpr uint8_t kRoomLibrary = 6;
constexpr uint8_t kRoomTraining = 7;
constexpr uint8_t kRoomPrison = 11;
constexpr uint8_t kRoomTorture = 12;
constexpr uint8_t kRoomTemple = 13;
constexpr uint8_t kRoomCombatPit = 16;
constexpr uint8_t kObjectGold = 1;
constexpr int32_t kResearchable = 2;
// The level value up to which a training room trains (8-bit).
constexpr int32_t kVarTrainingTopLevel = 126;
// A drop point lies this far into its tile from the tile's centre, in x
// and in y.
constexpr int32_t kDropOffset = 256;

// Anger causes of the strongest anger value.
constexpr int32_t kAngerHunger = 1;
constexpr int32_t kAngerLair = 2;
constexpr int32_t kAngerJob = 3;

CThing* LiveThing(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
    return thing && thing->Type >= 0 && thing->Type < kThingKindCount ? thing : nullptr;
}

CCreature* LiveCreature(uint16_t tag)
{
    CThing* thing = LiveThing(tag);
    return thing && thing->Type == kThingCreature ? static_cast<CCreature*>(thing) : nullptr;
}

CObject* LiveObject(uint16_t tag)
{
    CThing* thing = LiveThing(tag);
    return thing && thing->Type == kThingObject ? static_cast<CObject*>(thing) : nullptr;
}

bool IsWorker(const CCreature& creature)
{
    return creature.TypeData && (creature.TypeData->TypeFlags & kCreatureTypeWorker) != 0;
}

// The player's creatures in list order until visit answers false. The next
// tag is read before each visit: a hand move may take the creature off the
// list (a drop on another player's lair hands it over).
template <class Visit>
void WalkCreatures(CPlayer& player, Visit&& visit)
{
    uint16_t tag = player.ThingsOwnedList[kThingCreature];
    for (int32_t guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
        CCreature* creature = LiveCreature(tag);
        if (!creature)
            return;
        const uint16_t next = creature->PlayerNode.Next;
        if (!visit(*creature))
            return;
        tag = next;
    }
}

// The maximum health at the creature's level.
int32_t MaxHealthOf(const CCreature& creature)
{
    return creature.GetMaxHealth();
}

// The group of the current state (of the state a walk leads to while
// walking).
int32_t StateGroupOf(const CCreature& creature)
{
    return creature.State.GetGroup();
}

uint8_t StatePriorityOf(const CCreature& creature)
{
    const int32_t state = creature.State.CurrentState;
    return state >= 0 && state < kCreatureStateCount ? StateTable[state].StateClass : 0;
}

bool IsInHand(const CCreature& creature)
{
    return (creature.Flags & kCreatureInHand) != 0;
}

CRoom* RandomRoom(CPlayer& player, uint8_t type)
{
    return player.ChooseRandomRoomOfType(type);
}

} // namespace

// ---------------------------------------------------------------------------
// The hand.

int32_t ComputerPlayer::HandHasRoom() const
{
    if (!Player)
        return 0;
    const int32_t limit = Player->MaxNumberOfThingsInHand < kPlayerHandSize ? Player->MaxNumberOfThingsInHand
                                                                             : kPlayerHandSize;
    return Player->NumberOfThingsInHand < limit ? 1 : 0;
}

int32_t ComputerPlayer::PickUpCreature(CCreature* creature)
{
    if (!Player || !creature || !HandHasRoom())
        return 0;
    if (!Player->PrepareCreatureForHand(creature))
        return 0;
    if (Player->PutThingInHand(1, creature->TagId) && Player->IsThingInHand(creature->TagId))
        return 1;
    // Prepared but refused: it would float in the taken-into-hand state.
    creature->SetState(kStateIdle);
    return 0;
}

int32_t ComputerPlayer::DropFromHand(const CFixedVector& point)
{
    return Player ? Player->DropThingFromHand(point, 0) : 0;
}

int32_t ComputerPlayer::MoveCreatureByHand(CCreature* creature, const CFixedVector& point)
{
    if (!PickUpCreature(creature))
        return 0;
    return DropFromHand(point);
}

int32_t ComputerPlayer::IsRecentlyDropped(const CCreature& creature) const
{
    if (!World || World->GetGameTurn() <= uint32_t(kRecentDropTurns))
        return 0;
    return creature.LastDroppedCounter <= kRecentDropTurns ? 1 : 0;
}

CFixedVector ComputerPlayer::DropPointOfTile(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096 + 2048 + kDropOffset, row * 4096 + 2048 + kDropOffset, 0};
}

CFixedVector ComputerPlayer::DropPointOfRoom(const CRoom& room)
{
    return DropPointOfTile(room.CentrePos[0], room.CentrePos[1]);
}

// ---------------------------------------------------------------------------
// Levels and researchers.

int32_t ComputerPlayer::RaiseCreatureLevels()
{
    if (!Player)
        return 0;
    const int32_t skill = int32_t(IACreatureSkillLevel);
    int32_t total = 0;
    int32_t behind = 0;
    WalkCreatures(*Player, [&](CCreature& c) {
        if (!IsWorker(c)) {
            ++total;
            if (int32_t(c.Level) < skill)
                ++behind;
        }
        return true;
    });
    if (total <= int32_t(IAMinimumCreatures))
        return 0;
    if (behind <= skill && behind < total) {
        WalkCreatures(*Player, [&](CCreature& c) {
            if (!IsWorker(c) && int32_t(c.Level) < skill)
                c.LevelUp();
            return true;
        });
    }
    int32_t stillBehind = 0;
    WalkCreatures(*Player, [&](CCreature& c) {
        if (!IsWorker(c) && int32_t(c.Level) < skill)
            ++stillBehind;
        return stillBehind == 0;
    });
    return stillBehind == 0 ? 1 : 0;
}

void ComputerPlayer::MakeRoomForResearcher()
{
    if (!Player || !World)
        return;
    int32_t researchers = 0;
    CCreature* candidate = nullptr;
    WalkCreatures(*Player, [&](CCreature& c) {
        if (IsWorker(c) || !c.TypeData)
            return true;
        bool researcher = false;
        for (int32_t i = 0; i < c.TypeData->JobPreferenceCount; ++i)
            if (c.TypeData->GetJobEntry(i).JobId == kJobResearch)
                researcher = true;
        if (researcher)
            ++researchers;
        // The type's score value; the later of equals is kept.
        else if (!candidate || c.TypeData->Property98 <= candidate->TypeData->Property98)
            candidate = &c;
        return true;
    });
    if (researchers >= 2 || !candidate)
        return;
    CRoom* portal = RandomRoom(*Player, kRoomPortal);
    if (!portal || Player->CountPortalLimitCreatures() < Player->GetPortalCreatureLimit())
        return;
    const int32_t state = candidate->State.CurrentState;
    if (IsRecentlyDropped(*candidate) || IsInHand(*candidate) || state == kStateLanding ||
        candidate->IsKnockedDown() || state == kStateLeavingForPortal || state == kStateLeavingThroughPortal ||
        !candidate->CanBePickedUpBy(Player->TagId))
        return;
    MoveCreatureByHand(candidate, DropPointOfRoom(*portal));
}
