// How a room reacts to the creatures on it: who may enter, the enmity
// test, the restart of work after the room's walls changed, the prison's
// and torture room's pull on the creatures that stand in them, the crowding
// of libraries and training rooms, the anger of mixed company and the
// room's reaction to a fight.
//
// Units: game turns (level variable 19 of them a second); world units.
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "sound/SoundSystem.h"

namespace {

constexpr uint8_t kRoomTreasury = 1;
constexpr uint8_t kRoomHatchery = 4;
constexpr uint8_t kRoomLibrary = 6;
constexpr uint8_t kRoomTraining = 7;
constexpr uint8_t kRoomWorkshop = 10;
constexpr uint8_t kRoomPrison = 11;
constexpr uint8_t kRoomTorture = 12;
constexpr uint8_t kRoomTemple = 13;
constexpr uint8_t kRoomCasino = 15;
constexpr uint8_t kRoomCombatPit = 16;
constexpr uint8_t kRoomCrypt = 26;

constexpr uint32_t kTypeWorker = 0x1;
constexpr uint32_t kTypeEnmityA = 0x80;
constexpr uint32_t kTypeEnmityB = 0x100;
constexpr uint32_t kTypeNoMixedAnger = 0x1000000;
// Tested on the creature's own FlagsByte, not on its type flags; without this bit the prison and
// torture room cases leave the creature alone.
constexpr uint8_t kLevelFlagRoomPull = 0x20;

constexpr int32_t kGroupResearch = 4;
constexpr int32_t kGroupTraining = 13;
constexpr int32_t kGroupPrison = 14;
constexpr int32_t kGroupTorture = 15;
constexpr int32_t kGroupFight = 22;

constexpr int32_t kVarMixedCompanyAnger = 78;
constexpr int32_t kFightSample = 248;
constexpr int32_t kLibraryFightSample = 765;
// Closer than three tiles: (dx^2 + dy^2) / 4096 below 9 x 4096.
constexpr uint32_t kDisturbRange = 36864;

CWorld* CreaturesWorld()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

// Gives turn 0 when there is no world, so callers that need the world test it separately.
int32_t Now()
{
    CWorld* world = CreaturesWorld();
    return world ? int32_t(world->GetGameTurn()) : 0;
}

uint32_t TypeFlagsOf(const CCreature* creature)
{
    return creature && creature->TypeData ? creature->TypeData->TypeFlags : 0;
}

// Null for player id 0, for a tag no longer alive and when no world is open. Allied turns that
// null into false, so a creature without a live owner counts as nobody's ally.
CPlayer* OwnerOf(const CCreature* creature)
{
    CWorld* world = CreaturesWorld();
    return world && creature->PlayerId != 0 && IsTagAlive(creature->PlayerId) ? world->GetPlayer(creature->PlayerId)
                                                                               : nullptr;
}

bool Allied(CPlayer* player, uint16_t other)
{
    return player && player->IsAlliedWith(other) != 0;
}

// The room's creatures by tag, collected before any of them changes state
// (a state change may take a creature out of the list).
std::vector<uint16_t> CreatureTags(const CRoom& room)
{
    std::vector<uint16_t> tags;
    // The size bound ends the walk even if the links formed a ring. A tag that no longer resolves
    // ends it too, since there is no node left to read the next tag from.
    for (uint16_t tag = room.CreatureList; tag != 0 && tags.size() < size_t(kTagIdCount);) {
        CCreature* creature = LiveCreatureOfTag(tag);
        if (!creature)
            break;
        tags.push_back(tag);
        tag = creature->RoomNode.Next;
    }
    return tags;
}

// A squared distance divided by 4096, not a length. Two tiles apart on one axis, dx = 8192 gives
// 16384, below kDisturbRange; three tiles, 12288, give exactly 36864, which callers treat as out
// of range. The products are taken in 64 bits because the square of a few tens of thousands of
// units already overflows 32.
uint32_t PlanarDistance(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return uint32_t((dx * dx) / 4096 + (dy * dy) / 4096);
}

// The pull of a prison or torture room on a creature standing in it: it
// goes to the state when one of the room's live creatures belongs to its
// side.
void PullTowardsCaptives(CRoom& room, CCreature* creature, int32_t state, bool skipNeutral)
{
    CPlayer* owner = OwnerOf(creature);
    for (uint16_t tag : CreatureTags(room)) {
        CCreature* captive = LiveCreatureOfTag(tag);
        if (!captive || captive->IsDying())
            continue;
        // With no live owner this skips every captive, so the creature is never pulled.
        if (!Allied(owner, captive->PlayerId) || (skipNeutral && captive->PlayerId == NeutralPlayerId))
            continue;
        // The first state change that succeeds ends the search; a refused one lets the next
        // matching captive try again.
        if (creature->SetState(state))
            return;
    }
}

} // namespace

// Only the exact owner counts as at home. Alliance is not consulted, so an ally's creature gets 0
// for a library but 1 for a temple.
int32_t CRoom::IsOpenToCreature(CCreature* creature) const
{
    if (!creature)
        return 0;
    if (creature->PlayerId == Owner)
        return 1;
    return TypeId == kRoomPrison || TypeId == kRoomTorture || TypeId == kRoomTemple || TypeId == kRoomCombatPit ||
                   TypeId == kRoomCrypt
               ? 1
               : 0;
}

// Enmity runs between types, not players. A creature with kTypeEnmityB looks for one with
// kTypeEnmityA; a creature without it looks for one with kTypeEnmityB. Creatures of the same type
// are skipped, and once a match is found the remaining visits do nothing.
int32_t CRoom::ContainsEnemyOfCreature(CCreature* creature) const
{
    if (!creature)
        return 0;
    const uint32_t flags = TypeFlagsOf(creature);
    int32_t enemy = 0;
    WalkTagList<CCreature>(CreatureList, &CCreature::RoomNode, [&](CCreature* other) {
        if (enemy || other->TypeId == creature->TypeId)
            return;
        const uint32_t otherFlags = TypeFlagsOf(other);
        enemy = (flags & kTypeEnmityB) ? (otherFlags & kTypeEnmityA) != 0 : (otherFlags & kTypeEnmityB) != 0;
    });
    return enemy;
}

void CRoom::RestartWorkers()
{
    CWorld* world = CreaturesWorld();
    // Nothing is restarted while a level loads, nor in a type without wall furniture, whatever its
    // TypeId.
    if (!world || (world->Status & kWorldLoadingLevel) || !TypeData || !(TypeData->Flags & kRoomFlagWallFurniture))
        return;
    int32_t state = 0;
    switch (TypeId) {
    case kRoomLibrary: state = 62; break;
    case kRoomTraining: state = 113; break;
    case kRoomWorkshop: state = 70; break;
    case kRoomTorture: state = 136; break;
    case kRoomCasino: state = 154; break;
    default: return;
    }
    // Works on a snapshot because SetState may relink the list; each tag is looked up again, since
    // its creature may be gone by the time its turn comes.
    for (uint16_t tag : CreatureTags(*this)) {
        CCreature* creature = LiveCreatureOfTag(tag);
        if (!creature)
            continue;
        if (TypeId == kRoomTorture)
            creature->StopNavigation();
        creature->SetState(state);
    }
}

// Library and training room treat a creature whose state group is not the room's own work as a
// disturbance to the others. Prison and torture room instead try to draw the creature into a state
// of their own. Other room types do nothing here.
void CRoom::ProcessCreatureInRoom(CCreature* creature)
{
    if (!creature)
        return;
    const int32_t group = creature->State.GetGroup();
    switch (TypeId) {
    case kRoomLibrary:
        if (group != kGroupResearch)
            DisturbWorkersNear(creature);
        return;
    case kRoomTraining:
        if (group != kGroupTraining)
            DisturbWorkersNear(creature);
        return;
    case kRoomPrison: {
        if ((TypeFlagsOf(creature) & kTypeWorker) || UsedCapacity == 0 || !(creature->FlagsByte & kLevelFlagRoomPull))
            return;
        // Creatures allied with the prison's owner are left alone, except in a neutral prison,
        // where the alliance does not hold them back. The torture room below has no such
        // exception.
        if (Allied(OwnerOf(creature), Owner) && Owner != NeutralPlayerId)
            return;
        // Both state fields are tested so that a creature already in 122, or with 122 noted as its
        // UtilityNewState, is not sent there again.
        if (group == kGroupPrison || group == kGroupFight || creature->State.CurrentState == 122 ||
            creature->State.UtilityNewState == 122)
            return;
        // Neutral captives do not attract anyone here, while the torture room passes false and
        // counts them.
        PullTowardsCaptives(*this, creature, 122, true);
        return;
    }
    case kRoomTorture:
        if ((TypeFlagsOf(creature) & kTypeWorker) || UsedCapacity == 0 || !(creature->FlagsByte & kLevelFlagRoomPull))
            return;
        if (Allied(OwnerOf(creature), Owner) || group == kGroupTorture || group == kGroupFight)
            return;
        PullTowardsCaptives(*this, creature, 134, false);
        return;
    default:
        return;
    }
}

void CRoom::DisturbWorkersNear(CCreature* creature)
{
    // Acts on one turn in each second: with 4 turns a second, on turns 0, 4, 8 and so on. The test
    // for a positive rate must stay ahead of the modulo, which would otherwise divide by zero.
    const int32_t perSecond = GetTurnsPerSecond();
    if (!creature || CreatureList == 0 || perSecond <= 0 || Now() % perSecond != 0)
        return;
    for (uint16_t tag : CreatureTags(*this)) {
        CCreature* worker = LiveCreatureOfTag(tag);
        if (!worker || (TypeFlagsOf(worker) & kTypeWorker) ||
            PlanarDistance(worker->Position, creature->Position) >= kDisturbRange)
            continue;
        // The working state also serves as the filter for the room type: -1 means the room has no
        // such work, and nobody in it is disturbed.
        const int32_t working = TypeId == kRoomLibrary ? 56 : TypeId == kRoomTraining ? 112 : -1;
        if (working < 0 || worker->State.CurrentState != working)
            continue;
        // A worker leaves its work once anger 5 exceeds a tenth of the type's limit. With a limit
        // of 1000, a value of 101 changes its state, while 100 still only adds anger.
        const uint32_t limit = worker->TypeData ? worker->TypeData->AngerLimit : 0;
        if (uint32_t(worker->State.Anger.Get(5)) > limit / 10)
            worker->SetState(TypeId == kRoomLibrary ? 59 : 109);
        else
            worker->State.AddAnger(3, worker->TypeData ? worker->TypeData->DisturbanceAnger : 0, 3);
    }
}

void CRoom::AngerMixedCompany()
{
    // Adding the tag spreads the rooms over 32 turns instead of testing them all at once: a room
    // with tag 5 acts on turns 27, 59 and so on.
    if (CreatureList == 0 || (uint32_t(Now()) + TagId) % 32 != 0)
        return;
    bool withFlag = false;
    bool withoutFlag = false;
    // Company is mixed when at least one creature has kTypeEnmityA and at least one lacks it.
    // Types exempt from the anger still count here; they are left out only when it is handed out
    // below.
    WalkTagList<CCreature>(CreatureList, &CCreature::RoomNode, [&](CCreature* creature) {
        if (TypeFlagsOf(creature) & kTypeEnmityA)
            withFlag = true;
        else
            withoutFlag = true;
    });
    if (!withFlag || !withoutFlag)
        return;
    const GlobalVariables* globals = GetGlobalVariables();
    const int32_t amount = (globals ? globals->GetI16(kVarMixedCompanyAnger) : 0) * 8;
    for (uint16_t tag : CreatureTags(*this))
        if (CCreature* creature = LiveCreatureOfTag(tag))
            if (!(TypeFlagsOf(creature) & kTypeNoMixedAnger))
                creature->State.AddAnger(5, amount, 7);
}

void CRoom::ReactToFight(CCreature* creature)
{
    if (!creature)
        return;
    CWorld* world = CreaturesWorld();
    const int32_t now = Now();
    const int32_t perSecond = GetTurnsPerSecond();
    // Effect numbers count from 1, so effect(4) reads EffectIds[3]; without type data the id is 0,
    // which means no effect.
    const auto effect = [this](int32_t which) { return TypeData ? int32_t(TypeData->EffectIds[which - 1]) : 0; };
    int32_t sample = kFightSample;
    switch (TypeId) {
    case kRoomTreasury:
        ShowTreasuryGlintsNear(creature);
        break;
    case kRoomHatchery:
    case kRoomLibrary: {
        const int32_t wait = (TypeId == kRoomHatchery ? 3 : 9) * perSecond;
        const int32_t id = effect(TypeId == kRoomHatchery ? 1 : 4);
        // Returning here also skips the sound, so hatchery and library stay silent until more than
        // 3 or 9 seconds have passed since the last effect. At 4 turns a second the hatchery
        // answers again on the 13th turn. The subtraction is widened so that it cannot overflow.
        if (int64_t(now) - GameTickLastFightEffect <= wait || id == 0)
            return;
        if (world)
            world->CreateEffectAt(id, Owner, creature->Position, 0, nullptr);
        GameTickLastFightEffect = now;
        if (TypeId == kRoomLibrary)
            sample = kLibraryFightSample;
        break;
    }
    case kRoomWorkshop:
        // A fight costs the workshop half of the values at offsets 0 and 4 and seven eighths of
        // the one at 12: 100 becomes 50 and 12. The unsigned shift brings in zeros at the top.
        SetData32(0, int32_t(uint32_t(GetData32(0)) >> 1));
        SetData32(4, int32_t(uint32_t(GetData32(4)) >> 1));
        SetData32(12, int32_t(uint32_t(GetData32(12)) >> 3));
        break;
    case kRoomCasino:
        // Only the time stamp depends on the eight seconds; the sound below plays either way.
        if (int64_t(now) - GameTickLastFightEffect > 8 * perSecond)
            GameTickLastFightEffect = now;
        break;
    default:
        break;
    }
    CSoundSystemInterface* sound = GetSoundSystem();
    const TerrainDefinition* terrain = world ? world->GetTerrainTypeAtPoint(creature->Position) : nullptr;
    if (sound && terrain) {
        const int32_t at[3] = {creature->Position.x, creature->Position.y, creature->Position.z};
        // The old handle goes in and the returned one replaces it, so the room keeps a single
        // handle for its fight sound.
        SoundHandle = sound->PlaySoundAt(SoundHandle, terrain->SoundBank, sample, at);
    }
}
