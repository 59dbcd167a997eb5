// The computer player's magic and defences: the call to arms and the spells
// it casts into its creatures' fights, the sight-of-evil probes, the traps and
// doors it lays in the corridors round its rooms, and the specials it
// activates on its own land. Every choice draws on the world's seed in a
// fixed order, so every machine of a game makes the same moves.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/State.h"
#include "game/players/ComputerPlayer.h"
#include "game/players/ComputerPlayerCounters.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/Map.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/UmbrexSpellType.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "library/Vector.h"

namespace {

const char* const kSource = "ComputerPlayerMagic";

constexpr int32_t kAvailable = 3;
constexpr uint8_t kSpellSightOfEvil = 1;
constexpr uint8_t kSpellCallToArms = 3;
constexpr uint8_t kRoomTypeWorkshop = 10;
constexpr uint8_t kBoulderTrapType = 2;
constexpr int32_t kCommandActivateSpecial = 88;
constexpr uint32_t kDoorFlagNotPlaced = 0x40;
constexpr uint8_t kTriggerKindSight = 1;
// Umbrex spell flag word: bit 2 a spell against the enemy, bit 3 one for
// the own side, bit 4 never cast into a fight.
constexpr uint32_t kSpellFlagAttacking = 1u << 2;
constexpr uint32_t kSpellFlagDefensive = 1u << 3;
constexpr uint32_t kSpellFlagNotInFights = 1u << 4;
// Mana per extra step of the spell's draw.
constexpr int32_t kManaPerDrawStep = 2499;
// World units: 12 tiles (the enemy threat taken round a fight), and the
// squared measure of 5 tiles ((5 x 4096)^2 >> 12).
constexpr int32_t kCallToArmsThreatRadius = 49152;
constexpr uint32_t kFightSpellRange = 102400;
// Call to arms only on game turns that are a multiple of this.
constexpr uint32_t kCallToArmsTurnStep = 40;
// Types of tasks that mark a tile for digging.
constexpr int32_t kTaskTypeDig = 1;
constexpr int32_t kTaskTypeDigValuable = 2;
// The boulder needs this many corridor tiles straight ahead.
constexpr int32_t kBoulderRunLength = 4;
// Doors and traps are kept this many tiles apart.
constexpr int32_t kTrapAndDoorSpacing = 3;

// Special object types that the computer player activates.
bool IsUsedSpecial(uint8_t type)
{
    return type == 8 || (type >= 117 && type <= 126) || type == 128 || type == 129;
}

// The squared planar measure between two positions in world units: each
// axis squared in 64 bits, shifted right by 12 and cut to 32 bits.
uint32_t Measure(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return uint32_t(uint64_t(dx * dx) >> 12) + uint32_t(uint64_t(dy * dy) >> 12);
}

// The spell definition's flag word is its 32-bit value stored at byte 220
// of the definition record.
uint32_t SpellFlags(const UmbrexSpellType& spell)
{
    return spell.Value220;
}

// The range of a fight spell's draw: a cost below 0 counts as 0, so the
// range stays between 1 and the cost's steps plus the base.
uint32_t SpellDrawRange(int32_t manaCost, uint32_t base)
{
    const int32_t cost = manaCost < 0 ? 0 : manaCost;
    return uint32_t(cost / kManaPerDrawStep) + base;
}

CThing* LiveThing(uint16_t tag)
{
    return tag != 0 && IsTagAlive(tag) ? TagCast<CThing>(GetTaggedObject(tag)) : nullptr;
}

} // namespace

uint8_t ComputerPlayer::SupportFights(uint8_t budget)
{
    if (!World || !Player)
        return budget;
    auto draw = [this](uint32_t range, int line) { return Random(range, &World->GameSeed, kSource, line); };
    FightGoingOn = 0;
    // 1, 2: the first fighting creature whose draw reaches UseUmbrexSpells
    // gets the spell attempt; the walk reads the next tag before acting.
    CCreature* fighter = nullptr;
    bool callRaised = false;
    uint16_t tag = Player->ThingsOwnedList[kThingCreature];
    while (CTag* object = GetTaggedObject(tag)) {
        CCreature* c = TagCast<CCreature>(object);
        if (!c)
            break;
        tag = c->PlayerNode.Next;
        if (c->State.GetGroup() != kStateGroupFighting)
            continue;
        FightGoingOn = 1;
        // 2.1: the call to arms.
        CThing* target = LiveThing(c->Fight.Attacking);
        CPlayer* enemy = target ? target->GetOwner() : nullptr;
        if (enemy && !CallToArmsInUse && CannotAttackCounter == 0 &&
            enemy->GetThreatNear(c->Position, kCallToArmsThreatRadius, 0) > int32_t(BACallToArmsValue)) {
            const TerrainDefinition* terrain = World->GetTerrainTypeAtPoint(c->Position);
            if (terrain && !(terrain->Flags & kTerrainLava)) {
                CallToArmsPos[0] = c->Position.x;
                CallToArmsPos[1] = c->Position.y;
                CallToArmsPos[2] = c->Position.z;
                uint16_t heartX = 0;
                uint16_t heartY = 0;
                Player->GetDungeonHeartPosition(&heartX, &heartY);
                const CFixedVector at{CallToArmsPos[0], CallToArmsPos[1], CallToArmsPos[2]};
                if (Player->CurrentMana > Player->GetUmbrexSpellCost(kSpellCallToArms) &&
                    World->GetGameTurn() % kCallToArmsTurnStep == 0 &&
                    Player->GetUmbrexSpellAvailability(kSpellCallToArms) == kAvailable &&
                    CountedRouteTest(World->Map.IsRouteAvailable(int32_t(heartX) * 4096 + 10240,
                                                                 int32_t(heartY) * 4096 + 2048, at.x, at.y,
                                                                 Player->TagId, 1, 0, 0, 0)) &&
                    Player->CastUmbrexSpellAtPoint(kSpellCallToArms, at, 0)) {
                    CallToArmsCounter = RemoveCallToArmsAfter;
                    CallToArmsInUse = 1;
                    callRaised = true;
                    break;
                }
            }
        }
        // 2.2
        if (draw(4, __LINE__) >= UseUmbrexSpells) {
            fighter = c;
            break;
        }
    }
    if (callRaised)
        return uint8_t(budget - 1);
    if (!fighter)
        return budget;

    // 3: the spell and its target.
    const bool ownSide = draw(4, __LINE__) < AttackingVsDefensiveSpellPreference;
    const uint32_t wanted = ownSide ? kSpellFlagDefensive : kSpellFlagAttacking;
    const uint32_t drawBase = ownSide ? 1 : 2;
    uint8_t spell = 0;
    const int32_t spellTypes = World->GetNumberOfUmbrexSpellTypes();
    for (int32_t i = 1; i <= spellTypes && i <= 255; ++i) {
        const uint8_t type = uint8_t(i);
        const UmbrexSpellType* definition = World->GetUmbrexSpellType(type);
        if (!definition || Player->GetUmbrexSpellAvailability(type) != kAvailable ||
            Player->GetUmbrexSpellRechargeTime(type) != 0)
            continue;
        const uint32_t flags = SpellFlags(*definition);
        if (!(flags & wanted) || (flags & kSpellFlagNotInFights))
            continue;
        spell = type;
        // Compared unsigned: a preference above 4 never stops the search.
        if (draw(SpellDrawRange(definition->ManaCost, drawBase), __LINE__) >= uint32_t(4 - int32_t(SpellPreference)))
            break;
    }
    if (spell == 0)
        return budget;

    CCreature* victim = nullptr;
    auto pick = [&](uint16_t head, bool wounded) {
        uint16_t next = head;
        while (CTag* object = GetTaggedObject(next)) {
            CCreature* t = TagCast<CCreature>(object);
            if (!t)
                break;
            next = t->PlayerNode.Next;
            if (Measure(t->Position, fighter->Position) >= kFightSpellRange)
                continue;
            if (wounded && (t->Health >= t->GetMaxHealth() / 2 || t->IsDying()))
                continue;
            victim = t;
            if (draw(100, __LINE__) > 75)
                break;
        }
    };
    if (ownSide) {
        pick(Player->ThingsOwnedList[kThingCreature], true);
    } else {
        CThing* target = LiveThing(fighter->Fight.Attacking);
        if (CPlayer* enemy = target ? target->GetOwner() : nullptr)
            pick(enemy->ThingsOwnedList[kThingCreature], false);
    }
    if (!victim)
        return budget;

    // 4
    if (World->GetUmbrexSpellCategoryValue(spell) != 0) {
        if (Player->CanCastUmbrexSpellOnCreature(spell, victim->TagId, 0)) {
            Player->CastUmbrexSpellOnCreature(spell, victim->TagId, 0);
            return uint8_t(budget - 1);
        }
        return budget;
    }
    const CFixedVector point = victim->Position;
    if (Player->CanCastUmbrexSpellAtPoint(spell, point, 0) && Player->CastUmbrexSpellAtPoint(spell, point, 0))
        return uint8_t(budget - 1);
    return budget;
}

uint8_t ComputerPlayer::CastSightOfEvil(uint8_t budget)
{
    if (!World || !Player)
        return budget;
    auto draw = [this](uint32_t range, int line) { return Random(range, &World->GameSeed, kSource, line); };
    // 1: the point, x drawn before y.
    CFixedVector point;
    point.x = int32_t(draw(World->GetMapWidth() * 4096u, __LINE__));
    point.y = int32_t(draw(World->GetMapHeight() * 4096u, __LINE__));
    point.z = 0;
    if (!World->IsPointOnMap(point))
        return budget;
    // 2
    switch (UseSightOfEvil) {
    case 1:
        if (draw(100, __LINE__) >= 2)
            return budget;
        break;
    case 2: {
        if (draw(100, __LINE__) >= 20)
            return budget;
        const MapElement* element = World->GetMapElementAtPoint(point);
        if (!element || !Player->IsEnemyOf(element->GetOwnerTag()))
            return budget;
        break;
    }
    default:
        return budget;
    }
    // 3
    if (Player->GetUmbrexSpellAvailability(kSpellSightOfEvil) == kAvailable &&
        Player->CastUmbrexSpellAtPoint(kSpellSightOfEvil, point, 0))
        return uint8_t(budget - 1);
    return budget;
}

uint8_t ComputerPlayer::PlaceTrapsAndDoors(uint8_t budget)
{
    if (!World || !Player || !World->Map.Opened)
        return budget;
    // 1, 2
    CRoom* workshop = nullptr;
    if (!Player->ChooseRandomRoomOfType(kRoomTypeWorkshop, &workshop))
        return budget;
    if (Random(100, &World->GameSeed, kSource, __LINE__) >= TrapAndDoorUsage)
        return budget;
    // 3: the box round the rooms' centre tiles.
    int32_t x0 = INT32_MAX;
    int32_t y0 = INT32_MAX;
    int32_t x1 = INT32_MIN;
    int32_t y1 = INT32_MIN;
    WalkTagList<CRoom>(Player->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        const int32_t x = room->CentrePos[0];
        const int32_t y = room->CentrePos[1];
        x0 = x < x0 ? x : x0;
        x1 = x > x1 ? x : x1;
        y0 = y < y0 ? y : y0;
        y1 = y > y1 ? y : y1;
    });
    if (x0 > x1)
        return budget;
    // 4: from 2 tiles inside to 7 outside.
    const int32_t d = int32_t(Random(10, &World->GameSeed, kSource, __LINE__)) - 2;
    x0 -= d;
    y0 -= d;
    x1 += d;
    y1 += d;
    // 5: kept off the map's border.
    const int32_t w = int32_t(World->Map.Width);
    const int32_t h = int32_t(World->Map.Height);
    if (x0 <= 0) x0 = 1;
    if (y0 <= 0) y0 = 1;
    if (x1 >= w - 1) x1 = w - 2;
    if (y1 >= h - 1) y1 = h - 2;
    if (x1 <= 0) x1 = 1;
    if (y1 <= 0) y1 = 1;
    if (x0 >= w - 1) x0 = w - 2;
    if (y0 >= h - 1) y0 = h - 2;
    // 6, 7: the four edges; each stops once the budget is spent.
    auto visit = [&](int32_t x, int32_t y) {
        if (IsCorridorTile(x, y) && IsAwayFromTrapsAndDoors(x, y, kTrapAndDoorSpacing))
            budget = PlaceTrapOrDoor(budget, x, y);
    };
    for (int32_t y = y0; y <= y1 && budget > 0; ++y)
        visit(x0, y);
    for (int32_t y = y0; y <= y1 && budget > 0; ++y)
        visit(x1, y);
    for (int32_t x = x0; x <= x1 && budget > 0; ++x)
        visit(x, y0);
    for (int32_t x = x0; x <= x1 && budget > 0; ++x)
        visit(x, y1);
    return budget;
}

int32_t ComputerPlayer::IsCorridorTile(int32_t x, int32_t y)
{
    if (!World || !Player || !World->IsTileOnMap(x, y))
        return 0;
    const int32_t w = int32_t(World->GetMapWidth());
    const int32_t h = int32_t(World->GetMapHeight());
    if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
        return 0;
    auto taggedForDigging = [this](int32_t column, int32_t row) {
        const int32_t type = Player->Tasks.FindTaskTypeAtPosition(column, row);
        return type == kTaskTypeDig || type == kTaskTypeDigValuable;
    };
    if (World->IsTileBlocked(x, y))
        return 0;
    if (World->IsTileBlocked(x - 1, y) && World->IsTileBlocked(x + 1, y))
        return taggedForDigging(x - 1, y) || taggedForDigging(x + 1, y) ? 0 : 1;
    if (World->IsTileBlocked(x, y - 1) && World->IsTileBlocked(x, y + 1))
        return taggedForDigging(x, y - 1) || taggedForDigging(x, y + 1) ? 0 : 1;
    return 0;
}

int32_t ComputerPlayer::IsAwayFromTrapsAndDoors(int32_t x, int32_t y, int32_t range)
{
    if (!Player)
        return 1;
    const CFixedVector centre{x * 4096 + 2048, y * 4096 + 2048, 0};
    const uint32_t limit = uint32_t(range) * uint32_t(range) * 4096u;
    for (int32_t kind : {kThingDoor, kThingTrap}) {
        uint16_t tag = Player->ThingsOwnedList[kind];
        while (CTag* object = GetTaggedObject(tag)) {
            CThing* thing = static_cast<CThing*>(object);
            tag = thing->PlayerNode.Next;
            if (Measure(thing->Position, centre) < limit)
                return 0;
        }
    }
    return 1;
}

uint8_t ComputerPlayer::PlaceTrapOrDoor(uint8_t budget, int32_t x, int32_t y)
{
    if (!World || !Player)
        return budget;
    auto draw = [this](uint32_t range, int line) { return Random(range, &World->GameSeed, kSource, line); };
    // 1
    if (draw(4, __LINE__) < TrapVsDoorPreference) {
        // 2: the door.
        static constexpr int32_t kStopAtOrBelow[4] = {0, 100, 50, 0};
        const uint32_t stop = uint32_t(kStopAtOrBelow[DoorPreference & 3]);
        uint8_t door = 0;
        const int32_t doorTypes = World->GetNumberOfDoorTypes();
        for (int32_t i = 1; i <= doorTypes && i <= 255; ++i) {
            const DoorTypeData* definition = World->GetDoorType(uint8_t(i));
            if (!definition || (definition->Flags & kDoorFlagNotPlaced) ||
                Player->GetDoorAvailability(uint8_t(i)) != kAvailable)
                continue;
            door = uint8_t(i);
            if (draw(100, __LINE__) <= stop)
                break;
        }
        if (door != 0 && World->CanPlaceDoorOnTile(x, y, Player->TagId, 0)) {
            Player->PlaceDoor(x, y, door);
            budget = uint8_t(budget - 1);
        }
        return budget;
    }
    // 3: the trap.
    const int32_t boulder = Player->GetTrapAvailability(kBoulderTrapType) == kAvailable ? kBoulderTrapType : 0;
    uint8_t trap = 0;
    const int32_t trapTypes = World->GetNumberOfTrapTypes();
    for (int32_t i = 1; i <= trapTypes && i <= 255; ++i) {
        const uint8_t type = uint8_t(i);
        if (Player->GetTrapAvailability(type) != kAvailable)
            continue;
        if (i == boulder) {
            if (BoulderTrapsOnLongCorridors) {
                static constexpr int32_t kDirections[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
                bool longCorridor = false;
                for (const auto& step : kDirections) {
                    int32_t run = 1;
                    while (run <= kBoulderRunLength && IsCorridorTile(x + step[0] * run, y + step[1] * run))
                        ++run;
                    if (run > kBoulderRunLength) {
                        longCorridor = true;
                        break;
                    }
                }
                if (longCorridor) {
                    trap = kBoulderTrapType;
                    break;
                }
                continue;
            }
            trap = kBoulderTrapType;
            if (draw(4, __LINE__) > AggressiveVsDefensiveTrapPreference)
                break;
            continue;
        }
        const TrapTypeData* definition = World->GetTrapType(type);
        if (!definition)
            continue;
        trap = type;
        const uint32_t r = draw(5, __LINE__);
        if (definition->TriggerKind == kTriggerKindSight ? r > AggressiveVsDefensiveTrapPreference
                                                         : r < AggressiveVsDefensiveTrapPreference)
            break;
    }
    if (trap != 0 && World->CanPlaceTrapOnTile(x, y, Player->TagId)) {
        Player->PlaceTrap(x, y, trap);
        budget = uint8_t(budget - 1);
    }
    return budget;
}

void ComputerPlayer::UseSpecials()
{
    if (!World || !Player)
        return;
    // 1: the last special of the list that lies on the player's own land
    // and is not being dragged (an object off the map is passed over).
    uint16_t kept = 0;
    uint8_t keptType = 0;
    uint16_t tag = Player->ThingsOwnedList[kThingObject];
    while (CTag* tagged = GetTaggedObject(tag)) {
        CObject* object = TagCast<CObject>(tagged);
        if (!object)
            break;
        tag = object->PlayerNode.Next;
        const ObjectTypeData* type = object->TypeData ? object->TypeData : World->GetObjectType(object->TypeId);
        if (!type || !(type->Flags & objectflag::kSpecial))
            continue;
        const MapElement* element = World->GetMapElement(object->Position.x >> 12, object->Position.y >> 12);
        if (!element || element->GetOwnerTag() != Player->TagId || object->IsBeingDragged())
            continue;
        kept = object->TagId;
        keptType = object->TypeId;
    }
    // 2
    if (kept != 0 && IsUsedSpecial(keptType))
        IssueCommand(kCommandActivateSpecial, kept, 0, 0);
}
