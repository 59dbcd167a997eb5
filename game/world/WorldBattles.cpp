#include "game/world/World.h"

#include <cstdlib>

#include "game/creatures/CreatureTypeData.h"
#include "game/pc/PlayerInterface.h"
#include "game/loop/GameManager.h"
#include "game/players/Player.h"

namespace {

// Battle music levels by enemy strength.
constexpr int32_t kMusicLevelLow = 257;
constexpr int32_t kMusicLevelMiddle = 258;
constexpr int32_t kMusicLevelHigh = 259;

// A battle's catchment: about five tiles, in the units of BattleDistance.
constexpr uint32_t kJoinDistance = 6400;

// The state that ends a creature's part in a fight.
constexpr int32_t kStateLeavingFight = 202;
constexpr uint32_t kCreatureFlagNoBattle = 1u << 15;

// The percentage row that scales a creature's threat by its level.
constexpr int32_t kThreatPercentageRow = 3;

// A pool creature out of play keeps its tag: only a creature in play
// (kind 0) counts.
CCreature* AsCreature(CTag* tag)
{
    CCreature* creature = TagCast<CCreature>(tag);
    return creature && creature->Type == kThingCreature ? creature : nullptr;
}

bool IsFighting(const CCreature* creature)
{
    return CState::GetGroup(creature->State.CurrentState) == kStateGroupFighting &&
           creature->State.CurrentState != kStateLeavingFight &&
           creature->State.UtilityNewState != kStateLeavingFight &&
           (creature->Flags & kCreatureFlagNoBattle) == 0;
}

// The creature's battle strength: its type's threat at level 1, else the
// threat scaled by the level percentage of its level. A level above 10
// (bad data) reads the level-10 column rather than past the row.
uint32_t ThreatOf(const CCreature* creature)
{
    if (!creature->TypeData)
        return 0;
    uint32_t threat = creature->TypeData->ThreatValue;
    if (creature->Level <= 1)
        return threat;
    int32_t column = creature->Level - 2;
    if (column > kLevelPercentageColumns - 1)
        column = kLevelPercentageColumns - 1;
    int32_t percentage = 100;
    if (const GlobalVariables* globals = GetGlobalVariables())
        percentage = globals->LevelPercentages[kThreatPercentageRow][column];
    return uint32_t(int32_t(threat) * percentage / 100);
}

// (|dx| / 4)^2 / 4096 + (|dy| / 4)^2 / 4096: the squares in 64 bits, the
// terms cut to 32 bits as stored.
uint32_t BattleDistance(const CFixedVector& centre, const CFixedVector& point)
{
    int64_t dx = std::llabs(int64_t(centre.x) - point.x) / 4;
    int64_t dy = std::llabs(int64_t(centre.y) - point.y) / 4;
    uint32_t termX = uint32_t(uint64_t(dx * dx) / 4096u);
    uint32_t termY = uint32_t(uint64_t(dy * dy) / 4096u);
    return termX + termY;
}

} // namespace

void Battle::Clear()
{
    CWorld* world = World;
    *this = Battle{};
    World = world;
}

int32_t Battle::HasMemberOwnedBy(uint16_t player) const
{
    int32_t found = 0;
    WalkTagList<CCreature>(MemberList, &CCreature::BattleNode, [&](CCreature* member) {
        if (member->PlayerId == player)
            found = 1;
    });
    return found;
}

void Battle::RecomputeCentre()
{
    if (MemberCount == 0)
        return;
    int64_t sx = 0;
    int64_t sy = 0;
    int64_t sz = 0;
    WalkTagList<CCreature>(MemberList, &CCreature::BattleNode, [&](CCreature* member) {
        CFixedVector midpoint;
        member->GetFightMidpoint(midpoint);
        sx += midpoint.x;
        sy += midpoint.y;
        sz += midpoint.z;
    });
    // The sums are divided as unsigned 32-bit values by the member count.
    Centre.x = int32_t(uint32_t(sx) / MemberCount);
    Centre.y = int32_t(uint32_t(sy) / MemberCount);
    Centre.z = int32_t(uint32_t(sz) / MemberCount);
}

uint32_t Battle::Remove(CCreature* creature)
{
    RemoveFromTagList(MemberList, creature, &CCreature::BattleNode);
    creature->IsInBattleFlag = 0;
    if (MemberCount > 0)
        --MemberCount;
    if (MemberCount == 0)
        Clear();
    return MemberCount;
}

void Battle::Process()
{
    EnemyStrength = 0;
    const uint32_t now = World ? World->GetGameTurn() : 0;
    const uint16_t local = World ? World->GetLocalPlayerId() : 0;
    WalkTagList<CCreature>(MemberList, &CCreature::BattleNode, [&](CCreature* member) {
        if (!member->IsInBattleFlag)
            return;
        if (!IsFighting(member)) {
            if (now >= member->CanLeaveBattleAt)
                Remove(member);
            return;
        }
        if (member->PlayerId != local)
            EnemyStrength += ThreatOf(member);
    });
    if (MemberCount > 0)
        RecomputeCentre();
    if (const GlobalVariables* globals = GetGlobalVariables()) {
        CSoundSystemInterface* sound = GetSoundSystem();
        if (EnemyStrength >= globals->BattleMusicHigh)
            sound->RaiseMusicLevel(kMusicLevelHigh);
        else if (EnemyStrength >= globals->BattleMusicMiddle)
            sound->RaiseMusicLevel(kMusicLevelMiddle);
        else if (EnemyStrength >= globals->BattleMusicLow)
            sound->RaiseMusicLevel(kMusicLevelLow);
    }
    if (MemberCount > 0)
        ++Age;
}

void CWorld::ResetBattles()
{
    for (Battle& battle : Battles) {
        battle = Battle{};
        battle.World = this;
    }
}

void CWorld::ProcessBattles()
{
    for (Battle& battle : Battles)
        battle.Process();
    WalkTagList<CPlayer>(Players.AllocatedList, &CPlayer::PlayerManagerNode, [this](CPlayer* player) {
        WalkTagList<CThing>(player->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [this](CThing* thing) {
            CCreature* creature = AsCreature(thing);
            if (creature && IsFighting(creature) && creature->IsInBattleFlag == 0)
                JoinNearestBattle(creature);
        });
    });
}

void CWorld::JoinNearestBattle(CCreature* creature)
{
    if (!creature)
        return;
    uint16_t target = creature->AttackTarget;
    if (!IsTagAlive(target) || !AsCreature(ThingTagTable[target]))
        return;
    CFixedVector midpoint;
    creature->GetFightMidpoint(midpoint);

    Battle* chosen = nullptr;
    uint32_t nearest = 0;
    for (Battle& battle : Battles) {
        if (battle.MemberCount == 0)
            continue;
        uint32_t d = BattleDistance(battle.Centre, midpoint);
        if (!chosen || d < nearest) {
            chosen = &battle;
            nearest = d;
        }
    }
    if (!chosen || nearest > kJoinDistance) {
        // A free battle when there is one; with all eight in use the
        // nearest is kept however far it is.
        for (Battle& battle : Battles) {
            if (battle.MemberCount == 0) {
                chosen = &battle;
                break;
            }
        }
    }
    if (!chosen)
        return;

    if (creature->PlayerId == LocalPlayerId && !chosen->HasMemberOwnedBy(creature->PlayerId)) {
        if (GameManager && GameManager->PlayerInterface)
            GameManager->PlayerInterface->ShowBattleAlert();
    }
    InsertTagListHead(chosen->MemberList, creature, &CCreature::BattleNode);
    creature->IsInBattleFlag = 1;
    ++chosen->MemberCount;
    chosen->RecomputeCentre();
    const GlobalVariables* globals = GetGlobalVariables();
    int32_t perSecond = globals ? globals->GameTicksPerSecond() : 0;
    creature->CanLeaveBattleAt = GetGameTurn() + uint32_t(4 * perSecond);
}

void CWorld::RemoveFromBattle(CCreature* creature)
{
    if (!creature)
        return;
    for (Battle& battle : Battles) {
        bool holds = false;
        WalkTagList<CCreature>(battle.MemberList, &CCreature::BattleNode,
                               [&](CCreature* member) { holds = holds || member == creature; });
        if (holds) {
            battle.Remove(creature);
            return;
        }
    }
}

int32_t CWorld::GetNextBattleWithLocalMember(int32_t index)
{
    // From the battle after index (wrapping from 7 to 0; a negative index
    // starts at 0), at most nine tries, so the given battle itself is tried
    // last.
    int32_t i = index;
    for (int32_t tries = 0; tries < kBattleCount + 1; ++tries) {
        i = i < 0 ? 0 : (i + 1) % kBattleCount;
        const Battle& battle = Battles[i];
        if (battle.MemberCount != 0 && battle.HasMemberOwnedBy(LocalPlayerId))
            return i;
    }
    return -1;
}

Battle* CWorld::GetBattle(int32_t index)
{
    return (index >= 0 && index < kBattleCount) ? &Battles[index] : nullptr;
}
