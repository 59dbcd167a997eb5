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
#include "game/players/ComputerPlayerCounters.h"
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
        CCreature* creature = LiveCreatureOfTag(tag);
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
    if (!Player->TakeCreatureInHand(creature))
        return 0;
    if (Player->AddThingToHand(1, creature->TagId) && Player->IsThingInHand(creature->TagId))
        return 1;
    // Prepared but refused: it would float in the taken-into-hand state.
    creature->SetState(kStateIdle);
    return 0;
}

int32_t ComputerPlayer::DropFromHand(const CFixedVector& point)
{
    if (!Player || !Player->DropThingFromHand(point, 0))
        return 0;
    ++GetComputerPlayerCounters().HandMoves;
    return 1;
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

// ---------------------------------------------------------------------------
// Messages about unhappy and angry creatures.

int32_t ComputerPlayer::DisposeOfAngryCreature(uint16_t creatureTag)
{
    if (!Player || !World)
        return 1;
    // A tag that names no creature leaves nothing to dispose of.
    CCreature* creature = LiveCreatureOfTag(creatureTag);
    if (!creature)
        return 1;
    if (AngryDisposalMethod == 1) {
        if (CRoom* temple = RandomRoom(*Player, kRoomTemple)) {
            CFixedVector tile{};
            if (temple->FindRandomTilePosition(1, 0, tile, nullptr) && creature->CanBePickedUpBy(Player->TagId) &&
                MoveCreatureByHand(creature, CFixedVector{tile.x + kDropOffset, tile.y + kDropOffset, 0}))
                return 1;
        }
    }
    CRoom* room = RandomRoom(*Player, kRoomTemple);
    if (!room)
        room = RandomRoom(*Player, kRoomPortal);
    if (!room)
        return 0;
    if (creature->CanBePickedUpBy(Player->TagId) && MoveCreatureByHand(creature, DropPointOfRoom(*room)))
        return 1;
    return 0;
}

int32_t ComputerPlayer::FeedCreature(CCreature& creature)
{
    CRoom* hatchery = RandomRoom(*Player, kRoomHatchery);
    CObject* food = hatchery ? LiveObjectOfTag(hatchery->ObjectList) : nullptr;
    if (!food || !HandHasRoom() || !Player->AddThingToHand(1, food->TagId))
        return 0;
    // Only food the hand took leaves the hatchery: refused, it stays
    // where it lies, still the hatchery's.
    hatchery->RemoveObject(food);
    food->WhoGetsThisFromADrop = creature.TagId;
    return Player->IsThingInHand(food->TagId) && DropFromHand(creature.Position) ? 1 : 0;
}

int32_t ComputerPlayer::PayCreature(CCreature& creature)
{
    if (!RandomRoom(*Player, kRoomTreasury) || !creature.TypeData)
        return 0;
    const int32_t wage = GetLevelScaled(creature.TypeData->Pay, kLevelTablePay, creature.Level);
    // A full hand could not hold the gold: nothing is taken.
    if (wage <= 0 || !HandHasRoom())
        return 0;
    const int32_t taken = Player->AddMoney(-wage, 0, 0, 0);
    if (taken <= 0)
        return 0;
    // Gold that cannot reach the hand goes back into the player's rooms
    // (or lies at the heart), not lost and not left lying at the origin.
    auto payBack = [this, taken] {
        uint16_t heartX = 0;
        uint16_t heartY = 0;
        Player->GetDungeonHeartPosition(&heartX, &heartY);
        Player->AddMoney(taken, 0, heartX, heartY);
    };
    CObject* gold = nullptr;
    if (!World->Things.CreateObject(kObjectGold, NeutralPlayerId, CFixedVector{}, &gold) || !gold) {
        payBack();
        return 0;
    }
    CObject::AddGoldHeld(gold, taken);
    gold->ObjectFlagWord |= kObjectInHand;
    if (!Player->AddThingToHand(1, gold->TagId)) {
        gold->ObjectFlagWord &= ~kObjectInHand;
        CObject::AddGoldHeld(gold, -taken);
        gold->Kill();
        payBack();
        return 0;
    }
    gold->WhoGetsThisFromADrop = creature.TagId;
    return Player->IsThingInHand(gold->TagId) && DropFromHand(creature.Position) ? 1 : 0;
}

int32_t ComputerPlayer::MakeCreatureHappy(PlayerMessage* message)
{
    if (!message || (message->MessageId != 17 && message->MessageId != 18))
        return 1;
    if (!Player || !World)
        return 1;
    CCreature* creature = LiveCreatureOfTag(uint16_t(message->Data2));
    if (!creature || creature->State.Anger.State == 0)
        return 1;
    int32_t done = 0;
    switch (creature->State.Anger.GetStrongestIndex()) {
    case kAngerHunger:
        done = FeedCreature(*creature);
        break;
    case kAngerLair:
        if (CRoom* lair = RandomRoom(*Player, kRoomLair))
            done = creature->CanBePickedUpBy(Player->TagId) && MoveCreatureByHand(creature, DropPointOfRoom(*lair));
        break;
    case kAngerJob:
        if (!creature->TypeData)
            break;
        for (int32_t i = 0; i < creature->TypeData->JobPreferenceCount && !done; ++i) {
            const int32_t job = creature->TypeData->GetJobEntry(i).JobId;
            if (job >= kJobRoomCount || JobRooms[job].RoomType == 0)
                continue;
            CRoom* room = RandomRoom(*Player, JobRooms[job].RoomType);
            if (!room || IsRecentlyDropped(*creature) || !creature->CanBePickedUpBy(Player->TagId))
                continue;
            done = MoveCreatureByHand(creature, DropPointOfRoom(*room));
        }
        break;
    default:
        done = PayCreature(*creature);
        break;
    }
    if (done)
        return 1;
    return NumberOfEventTasks < 3 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The turn's creature steps.

uint8_t ComputerPlayer::RetreatInjuredCreatures(uint8_t budget)
{
    if (!Player || !World)
        return budget;
    WalkCreatures(*Player, [&](CCreature& c) {
        if (budget == 0)
            return false;
        const int32_t maxHealth = MaxHealthOf(c);
        const int64_t threshold = maxHealth > 0 ? int64_t(maxHealth) * BARetreatHealth / 100 : 0;
        const bool pitFighter = (c.Flags & kCreatureCombatPitFighter) != 0;
        const int32_t group = StateGroupOf(c);
        const int32_t state = c.State.CurrentState;
        const bool low = c.Health < threshold;
        const bool retreat =
            (pitFighter && c.Health < maxHealth / 2) || (low && group == kGroupFighting) ||
            (!IsRecentlyDropped(c) && !pitFighter && low && group != kGroupSleeping && group != kGroupFighting &&
             !IsInHand(c) && state != kStateLanding && !c.IsKnockedDown() && c.RoomId == 0) ||
            (pitFighter && int32_t(c.Level) >= int32_t(IACreatureSkillLevel));
        if (!retreat)
            return true;
        CRoom* heart = RandomRoom(*Player, kRoomHeart);
        if (!heart)
            return true;
        if (c.CanBePickedUpBy(Player->TagId) && PickUpCreature(&c)) {
            CFixedVector point{};
            if (CRoom* lair = RandomRoom(*Player, kRoomLair)) {
                point = DropPointOfRoom(*lair);
            } else {
                uint16_t heartX = 0;
                uint16_t heartY = 0;
                Player->GetDungeonHeartPosition(&heartX, &heartY);
                point = DropPointOfTile(heartX, heartY);
            }
            DropFromHand(point);
        }
        budget = uint8_t(budget - 1);
        return budget > 0;
    });
    return budget;
}

uint8_t ComputerPlayer::TrainCreatures(uint8_t budget)
{
    if (!Player || !World)
        return budget;
    CRoom* training = RandomRoom(*Player, kRoomTraining);
    CRoom* pit = RandomRoom(*Player, kRoomCombatPit);
    const uint8_t building = uint8_t(CurrentRoomToBuild & 0x7Fu);
    const bool pitOpen = pit && building != kRoomCombatPit;
    const bool trainingOpen = training && building != kRoomTraining;
    if (!pitOpen && !trainingOpen)
        return budget;
    const GlobalVariables* globals = GetGlobalVariables();
    const int32_t topTrainingLevel = globals ? int32_t(globals->GetU32(kVarTrainingTopLevel) & 0xFFu) : 0;
    const int32_t skill = int32_t(IACreatureSkillLevel);
    // Tests shared by both kinds: a creature that is busy or was just moved
    // is left alone.
    auto busy = [&](const CCreature& c, int32_t ownGroup) {
        const int32_t group = StateGroupOf(c);
        return IsRecentlyDropped(c) || group == ownGroup || c.State.DroppedToDoJobId != 0 ||
               StatePriorityOf(c) == kStateClassNeverInterrupted || group == kGroupFighting || IsInHand(c) ||
               c.State.CurrentState == kStateLanding || c.IsKnockedDown();
    };
    WalkCreatures(*Player, [&](CCreature& c) {
        if (budget == 0)
            return false;
        if (IsWorker(c))
            return true;
        const int32_t needed = c.GetExperienceNeeded();
        const int32_t level = int32_t(c.Level);
        const bool forPit = c.ExperiencePoints > 3 * needed / 4 || (topTrainingLevel <= level && level < skill);
        CFixedVector tile{};
        if (forPit) {
            const int32_t maxHealth = MaxHealthOf(c);
            if (!pitOpen || c.Health <= 3 * maxHealth / 4 || busy(c, kGroupCombatPit))
                return true;
            // The pit's tile is drawn before the pick-up test.
            if (pit->FindRandomTilePosition(1, 0, tile, nullptr) && c.CanBePickedUpBy(Player->TagId) &&
                PickUpCreature(&c))
                DropFromHand(CFixedVector{tile.x + kDropOffset, tile.y + kDropOffset, 0});
        } else {
            if (!trainingOpen || busy(c, kGroupTraining))
                return true;
            if (c.CanBePickedUpBy(Player->TagId) && training->FindRandomTilePosition(1, 0, tile, nullptr) &&
                PickUpCreature(&c))
                DropFromHand(CFixedVector{tile.x + kDropOffset, tile.y + kDropOffset, 0});
        }
        budget = uint8_t(budget - 1);
        return budget > 0;
    });
    return budget;
}

uint8_t ComputerPlayer::HandlePrisoners(uint8_t budget)
{
    if (!Player || !World)
        return budget;
    CRoom* prison = RandomRoom(*Player, kRoomPrison);
    if (!prison)
        return budget;
    CCreature* chosen = nullptr;
    uint16_t tag = prison->CreatureList;
    for (int32_t guard = 0; tag != 0 && guard < kTagIdCount && !chosen; ++guard) {
        CCreature* c = LiveCreatureOfTag(tag);
        if (!c)
            break;
        tag = c->RoomNode.Next;
        // The player's own and its allies' first; each enemy's with one
        // chance in twenty, in list order.
        if (!Player->IsEnemyOf(c->PlayerId) || Random(100, &World->GameSeed, kSource, __LINE__) < 5)
            chosen = c;
    }
    if (!chosen)
        return budget;
    budget = uint8_t(budget - 1);
    CRoom* destination = nullptr;
    bool torture = false;
    if (!Player->IsEnemyOf(chosen->PlayerId)) {
        destination = RandomRoom(*Player, kRoomLair);
    } else {
        switch (ImprisonedCreatureAction) {
        case 0:
            destination = RandomRoom(*Player, kRoomTorture);
            torture = true;
            break;
        case 2: destination = RandomRoom(*Player, kRoomCombatPit); break;
        case 3: destination = RandomRoom(*Player, kRoomTemple); break;
        default: return budget;
        }
    }
    if (!destination)
        return budget;
    if (IsRecentlyDropped(*chosen) || IsInHand(*chosen) || chosen->State.CurrentState == kStateLanding ||
        chosen->IsKnockedDown() || !chosen->CanBePickedUpBy(Player->TagId))
        return budget;
    CFixedVector point = DropPointOfRoom(*destination);
    if (torture) {
        if (!destination->FindRandomTilePosition(1, 1, point, nullptr))
            return budget;
        // A tile where somebody is already being tortured is not used.
        const MapElement* element = World->GetMapElementAtPoint(point);
        if (!element)
            return budget;
        bool taken = false;
        WalkTagList<CThing>(element->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
            if (thing->Type == kThingCreature && static_cast<CCreature*>(thing)->IsBeingTortured())
                taken = true;
        });
        if (taken)
            return budget;
    }
    MoveCreatureByHand(chosen, point);
    return budget;
}

uint8_t ComputerPlayer::PutCreaturesToWork(uint8_t budget)
{
    if (!Player || !World)
        return budget;
    // The room of a creature's first job that the player has one of
    // (a random room of the type), or none.
    auto roomForWork = [this](const CCreature& c, bool tested) -> CRoom* {
        if (!c.TypeData)
            return nullptr;
        for (int32_t i = 0; i < c.TypeData->JobPreferenceCount; ++i) {
            const int32_t job = c.TypeData->GetJobEntry(i).JobId;
            if (job >= kJobRoomCount || JobRooms[job].RoomType == 0)
                continue;
            CRoom* room = RandomRoom(*Player, JobRooms[job].RoomType);
            if (!room)
                continue;
            if (!tested)
                return room;
            const JobRoomEntry& entry = JobRooms[job];
            const int32_t wanted = entry.Test ? (this->*entry.Test)() : entry.Constant;
            if (wanted == 1 && const_cast<CCreature&>(c).CanBePickedUpBy(Player->TagId))
                return room;
        }
        return nullptr;
    };
    // 1: the top of the hand goes to a room of its first job; a thing that
    // cannot be placed is tried again on the next pass.
    while (Player->NumberOfThingsInHand != 0 && budget > 0) {
        const int32_t held = Player->NumberOfThingsInHand < kPlayerHandSize ? Player->NumberOfThingsInHand
                                                                             : kPlayerHandSize;
        uint16_t tag = 0;
        Player->GetThingInHand(held - 1, &tag);
        if (CCreature* c = LiveCreatureOfTag(tag)) {
            if (CRoom* room = roomForWork(*c, false))
                DropFromHand(DropPointOfRoom(*room));
        }
        budget = uint8_t(budget - 1);
    }
    // 2
    const uint32_t draw = Random(100, &World->GameSeed, kSource, __LINE__);
    if (draw >= 10 || budget == 0 || !HandHasRoom())
        return budget;
    // 3: idle creatures are taken up for a job that needs them; they stay
    // in the hand until a later turn's first step.
    WalkCreatures(*Player, [&](CCreature& c) {
        const int32_t state = c.State.CurrentState;
        if (c.State.GetActivityIndexWithMood() != kActivityIdle || state == kStateTakenIntoHand ||
            state == kStateLanding || IsRecentlyDropped(c) || c.State.DroppedToDoJobId != 0 ||
            StatePriorityOf(c) == kStateClassNeverInterrupted || state == kStateKnockedOut)
            return true;
        if (roomForWork(c, true)) {
            PickUpCreature(&c);
            budget = uint8_t(budget - 1);
        }
        return budget > 0 && HandHasRoom();
    });
    return budget;
}

uint8_t ComputerPlayer::SlapIdleCreatures(uint8_t budget)
{
    if (!Player || !World)
        return budget;
    WalkCreatures(*Player, [&](CCreature& c) {
        if (budget == 0)
            return false;
        if (c.State.GetActivityIndexWithMood() == kActivityIdle && c.Health > MaxHealthOf(c) / 2 &&
            c.SpeedChangeTimer == 0 && Random(100, &World->GameSeed, kSource, __LINE__) == 0) {
            IssueCommand(kCommandSlapCreature, c.TagId, 0, 0);
            budget = uint8_t(budget - 1);
        }
        return budget > 0;
    });
    return budget;
}

// ---------------------------------------------------------------------------
// The job tests.

int32_t ComputerPlayer::IsResearchNeeded()
{
    if (!Player || !World)
        return 0;
    const int32_t spellTypes = World->GetNumberOfUmbrexSpellTypes();
    for (int32_t spell = 1; spell <= spellTypes && spell <= 255; ++spell) {
        if (Player->GetUmbrexSpellAvailability(uint8_t(spell)) != kResearchable)
            continue;
        if (RandomRoom(*Player, kRoomLibrary))
            MakeRoomForResearcher();
        return 1;
    }
    return 0;
}

int32_t ComputerPlayer::IsTrainingNeeded()
{
    return RaiseCreatureLevels() == 0 ? 1 : 0;
}
