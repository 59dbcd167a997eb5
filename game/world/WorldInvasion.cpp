// How level scripts bring creatures into the level: one creature for a
// player (a hero-side creature arrives through the hero gate it stands on),
// and a whole invasion party of the hero side at an action point.
//
// Every random draw is on the world's seed inside the game turn, so every
// machine makes the same creatures.
#include "game/world/World.h"

#include <algorithm>
#include <climits>

#include "game/things/ActionPoint.h"
#include "game/world/TriggerInternal.h"
#include "library/IntMath.h"
#include "library/Log.h"
#include "library/Random.h"

using namespace triggerdetail;

namespace {

// Room types a hero arrives through.
constexpr uint8_t kRoomHeroGate = 18;
constexpr uint8_t kRoomHeroSideGate = 19;
constexpr uint8_t kRoomHeroCornerGate = 20;
constexpr uint8_t kRoomHeroChainGate = 23;
// The effect of a hero's arrival.
constexpr int32_t kArrivalEffect = 15;
// Arriving heroes take this job, aimed at player 3.
constexpr int32_t kArrivingHeroJob = 19;
constexpr int32_t kArrivingHeroTarget = 3;
// Path-planning flags of an arrival.
constexpr int32_t kArrivalMovementFlags = 6;

// Party arrival.
constexpr uint8_t kTerrainArrivalStep = 33;    // arrive one tile diagonally on, without walking in
constexpr uint8_t kTerrainNoWalkIn = 37;
constexpr int32_t kStepArrivalEffect = 311;
constexpr int32_t kClearedThingEffect = 1;
constexpr int32_t kLeaderEffect = 43;
constexpr int32_t kLeaderEffectHeight = 8192;
constexpr int32_t kWalkInState = 269;
constexpr uint8_t kRepeatedLeaderType = 14;
constexpr uint8_t kAnnouncedType = 21;
constexpr int32_t kAnnounceMessage = 5;
constexpr int32_t kArrivalEvent = 3;
constexpr uint32_t kHeroTypeFlag = 1u << 30;

// The level tables that scale a type's health and gold with the level.
constexpr int32_t kHealthPercentageRow = 1;
constexpr int32_t kGoldPercentageRow = 6;

// The creature flag bits (FlagsByte).
constexpr uint8_t kFlagsLeader = 0x02;
constexpr uint8_t kFlagsFollower = 0x04;

} // namespace

int32_t CWorld::CreateTriggerCreature(uint16_t playerTag, uint8_t creatureType, const CFixedVector& position,
                                      CCreature** out)
{
    if (out)
        *out = nullptr;
    CFixedVector creation = position;
    CFixedVector target = position;
    if (playerTag != 0 && playerTag == GoodPlayerId) {
        const MapElement* element = GetMapElementAtPoint(position);
        const CRoom* room = element ? RoomOf(*element) : nullptr;
        const uint8_t roomType = room ? room->TypeId : 0;
        if (roomType == kRoomHeroGate) {
            int32_t column = 0;
            int32_t row = 0;
            room->GetHeroGateEntrance(&column, &row);
            creation = target = TileCentre(column, row, 0);
            CreateEffectAt(kArrivalEffect, GoodPlayerId, creation, 0, nullptr);
        } else if (roomType == kRoomHeroSideGate) {
            // A free side neighbour, drawn at random; off the map counts as
            // blocked.
            static constexpr int32_t kSides[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
            const int32_t column = position.x >> 12;
            const int32_t row = position.y >> 12;
            uint32_t free = 0;
            for (int32_t d = 0; d < 4; ++d) {
                const int32_t x = column + kSides[d][0];
                const int32_t y = row + kSides[d][1];
                if (Map.Opened && Map.IsTileOnMap(x, y) && !IsTileBlocked(x, y))
                    free |= 1u << d;
            }
            if (free == 0)
                return 0;
            uint32_t d = 0;
            do {
                d = Random(4, &GameSeed, "WorldTrigger", 1376);
            } while (!(free & (1u << d)));
            target = TileCentre(column + kSides[d][0], row + kSides[d][1], 0);
            CFixedVector halfway;
            halfway.x = int32_t((int64_t(position.x) + target.x) / 2);
            halfway.y = int32_t((int64_t(position.y) + target.y) / 2);
            halfway.z = 0;
            CreateEffectAt(kArrivalEffect, LocalPlayerId, halfway, 0, nullptr);
        } else if (roomType == kRoomHeroCornerGate) {
            // The corner shared by the room's first four tiles.
            creation.x = (int32_t(room->FirstSlab[0]) + 1) * 4096;
            creation.y = (int32_t(room->FirstSlab[1]) + 1) * 4096;
            creation.z = 0;
            target = creation;
            CreateEffectAt(kArrivalEffect, GoodPlayerId, creation, 0, nullptr);
        } else if (roomType == kRoomHeroChainGate) {
            // The second tile of the room's tile chain.
            if (const MapElement* first = ElementAt(*this, room->FirstSlab[0], room->FirstSlab[1])) {
                creation = target = TileCentre(first->NextRoomTile[0], first->NextRoomTile[1], 0);
                CreateEffectAt(kArrivalEffect, GoodPlayerId, creation, 0, nullptr);
            }
        }
    }
    CCreature* creature = nullptr;
    if (!Things.NewCreature(creatureType, playerTag, creation, &creature) || !creature)
        return 0;
    if (playerTag != 0 && playerTag == GoodPlayerId) {
        const CPlayer* targetPlayer = FindLivePlayerByNumber(kArrivingHeroTarget);
        creature->SetGoodJob(kArrivingHeroJob, targetPlayer ? targetPlayer->TagId : 0, 0);
        if (target.x != creation.x || target.y != creation.y || target.z != creation.z)
            creature->PlanPathTo(target, kArrivalMovementFlags);
    }
    if (out)
        *out = creature;
    return 1;
}

int32_t CWorld::StartPartyInvasion(int32_t party, uint8_t actionPointId, int32_t repeated)
{
    if (party < 0 || party >= kInvasionPartyCount)
        return 1;
    CPlayer* hero = GetPlayer(GoodPlayerId);
    if (!hero) {
        LogMessage("Invasion party %d: the level has no hero side\n", party);
        return 1;
    }
    const uint8_t partyId = uint8_t(party);

    // 1. A repeated invasion waits while the party is still in the level.
    if (repeated) {
        bool present = false;
        ForEachOwnedCreature(*hero, [&](CCreature* creature) {
            if (creature->PartyId == partyId && creature->PrisonOwner == 0 && !IsDying(*creature))
                present = true;
        });
        if (present)
            return 1;
    }

    // 2. The arrival point: the corner of the action point's middle tile
    // ((0, 0) without such a point).
    CFixedVector arrival;
    if (const CActionPoint* point = FindActionPointById(actionPointId)) {
        const CentreTile middle = CentreOf(*point);
        arrival.x = middle.column * 4096;
        arrival.y = middle.row * 4096;
    }
    bool walkIn = true;

    // 3. The terrain there may move the arrival and stop the walk-in.
    MapElement* element = GetMapElementAtPoint(arrival);
    if (element && element->TerrainType == kTerrainArrivalStep) {
        arrival.x += 4096;
        arrival.y += 4096;
        CreateEffectAt(kStepArrivalEffect, GoodPlayerId, arrival, 0, nullptr);
        walkIn = false;
    } else if (element && element->TerrainType == kTerrainNoWalkIn) {
        walkIn = false;
    }

    // 4. Doors and traps on the arrival tile give way.
    if (element) {
        CThing* thing = static_cast<CThing*>(ThingTagTable[element->MapWhoHead]);
        for (int32_t guard = kTagTableSize; thing && guard > 0; --guard) {
            CThing* next = static_cast<CThing*>(ThingTagTable[thing->MapWhoNode.Next]);
            if (thing->Type == kThingDoor || thing->Type == kThingTrap) {
                const uint16_t owner = thing->PlayerId;
                thing->Kill();
                CreateEffectAt(kClearedThingEffect, owner, arrival, 0, nullptr);
            }
            thing = next;
        }
    }

    // 5. The party's own tree wakes.
    const InvasionParty& record = InvasionParties[party];
    if (record.TriggerRoot != 0)
        SetTriggersEnabled(record.TriggerRoot, 1);

    // A repeated party draws hero types; without any hero type among the
    // types it could draw, the draw would never end, so the members keep
    // their own types.
    const int32_t typeCount = GetNumberOfCreatureTypes();
    bool heroTypeExists = false;
    for (int32_t id = 1; id <= typeCount && id <= 255 && !heroTypeExists; ++id) {
        const CreatureTypeData* type = CreatureTypeOf(*this, uint8_t(id));
        heroTypeExists = type && (type->TypeFlags & kHeroTypeFlag);
    }

    if (repeated && !heroTypeExists)
        LogMessage("Invasion party %d: no hero creature type to draw, the members keep their types\n", party);

    // 6. The members.
    for (int32_t m = 0; m < kInvasionPartyMembers; ++m) {
        const PartyMember member(record.Members[m]);
        if (member.CreatureType() == 0)
            continue;
        uint8_t type = member.CreatureType();
        if (repeated) {
            if (m == 0) {
                type = kRepeatedLeaderType;
            } else if (heroTypeExists) {
                for (;;) {
                    type = uint8_t(Random(uint32_t(typeCount), &GameSeed, "WorldTrigger", 1585) + 1);
                    const CreatureTypeData* drawn = CreatureTypeOf(*this, type);
                    if (drawn && (drawn->TypeFlags & kHeroTypeFlag))
                        break;
                }
            }
        }
        CCreature* creature = nullptr;
        if (!CreateTriggerCreature(GoodPlayerId, type, arrival, &creature) || !creature)
            return 0;
        if (type == kAnnouncedType) {
            WalkTagList<CPlayer>(Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
                MessageQueue.AddMessage(kAnnounceMessage, player->TagId, 1, creature->TagId, 1);
            });
        }
        const uint8_t recordLevel = member.Level();
        const int32_t levelUps =
            (int32_t(uint8_t(recordLevel - 1)) + (repeated ? InvasionPartyCount[party] : 0)) % 10;
        const CreatureTypeData* typeData = creature->TypeData;
        const int64_t maxGold = ScaleByLevelPercentage(typeData ? typeData->MaxGold : 0, recordLevel, kGoldPercentageRow);
        creature->AddGold(SaturateToInt32(int64_t(member.GoldPercent()) * maxGold / 100));
        const int64_t maxHealth =
            ScaleByLevelPercentage(typeData ? typeData->MaxHealth : 0, recordLevel, kHealthPercentageRow);
        const int64_t health = int64_t(member.HealthPercent()) * maxHealth / 100;
        creature->ChangeHealth(SaturateToInt32(health - creature->Health), GoodPlayerId, 0);
        for (int32_t i = 0; i < levelUps; ++i)
            creature->LevelUp();
        creature->DamagedUntil = 0;
        creature->WanderRadius = member.WanderRadius();
        creature->PartyId = member.PartyId();
        const CPlayer* targetPlayer = member.TargetPlayer() ? FindLivePlayerByNumber(member.TargetPlayer()) : nullptr;
        const int32_t job = repeated && levelUps == 0 ? kArrivingHeroJob : member.Job();
        creature->SetGoodJob(job, targetPlayer ? targetPlayer->TagId : 0, member.JobData());
        const uint8_t flagsA = member.FlagsA();
        creature->SetFighter(flagsA & 1);
        for (int32_t bit : {1, 2, 3, 6, 7, 5})
            creature->SetFlagsBit(bit, (flagsA >> bit) & 1);
        const uint8_t flagsB = member.FlagsB();
        creature->SetDestroysRooms(flagsB & 1);
        creature->SetIsTool((flagsB >> 1) & 1);
        creature->SetDieInstantly((flagsB >> 2) & 1);
        const int16_t root = member.TriggerRoot();
        creature->SetTriggerRoot(root);
        if (root != 0)
            SetTriggersEnabled(root, 1);
        creature->FireTriggerEvent(kArrivalEvent);
        if (walkIn) {
            creature->SetState(kWalkInState);
            creature->PhysicalFlags = uint8_t(creature->PhysicalFlags & ~1u);
        }
    }

    // 7. One more invasion of this party.
    InvasionPartyCount[party] = uint8_t(InvasionPartyCount[party] + 1);

    // 8. The party's slowest speed and its leader (the last with the
    // leader bit).
    int32_t slowest = INT32_MAX;
    CCreature* leader = nullptr;
    bool any = false;
    ForEachOwnedCreature(*hero, [&](CCreature* creature) {
        if (creature->PartyId != partyId)
            return;
        any = true;
        if (creature->TypeData)
            slowest = std::min(slowest, creature->TypeData->Speed);
        if (creature->FlagsByte & kFlagsLeader)
            leader = creature;
    });
    if (!any)
        return 1;
    if (slowest == INT32_MAX)
        slowest = 0;

    // 9. The leader shows where the party walks in.
    if (walkIn && leader) {
        CFixedVector above = leader->Position;
        above.z = kLeaderEffectHeight;
        CreateEffectAt(kLeaderEffect, leader->PlayerId, above, 0, nullptr);
    }

    // 10. The party moves at its slowest member's speed; followers take
    // their places behind the leader.
    int32_t followers = 0;
    ForEachOwnedCreature(*hero, [&](CCreature* creature) {
        if (creature->PartyId != partyId)
            return;
        creature->SetMovementMode(0, slowest);
        if (creature->FlagsByte & kFlagsFollower) {
            creature->MyLeadersId = leader ? leader->TagId : 0;
            creature->PositionInParty = uint8_t(++followers);
        }
    });
    if (leader)
        leader->PositionInParty = uint8_t(followers);
    return 1;
}
