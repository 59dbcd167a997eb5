// Eating: a hungry creature walks to the nearest hatchery with food, picks
// the nearest chicken, freezes it, walks to it and eats it (healing by its
// type's amount and one unit of hunger less), and goes on while hungry. A
// chicken dropped on a creature is eaten on the spot; a creature turned
// into a chicken wanders into its player's hatchery.
//
// Positions in world units (4096 a tile); distances compared squared in
// 4096ths (each square a 64-bit product shifted right by 12).
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/jobs/WorkerJobs.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/things/Object.h"
#include "game/things/RenderInfo.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace {

constexpr int32_t kStateToHatchery = 91;
constexpr int32_t kStateChooseFood = 92;
constexpr int32_t kStateEat = 93;
constexpr int32_t kStateFinishEating = 94;
constexpr int32_t kStateEatLanded = 95;
constexpr int32_t kStateChickenWander = 96;
constexpr int32_t kStatePrisonEating = 117;
constexpr int32_t kStateArriving = 193;
constexpr uint8_t kRoomHatchery = 4;
constexpr uint8_t kRoomPrison = 11;
constexpr uint8_t kObjectChicken = 9;
constexpr int32_t kObjectStateHeld = 8;
constexpr int32_t kMoveToFood = 0xE8;
constexpr int32_t kAngerHunger = 1;
constexpr int32_t kInstanceEat = 26;
constexpr int32_t kSampleEat = 205;
// Terrain that a wandering chicken refuses: solid, water, lava.
constexpr uint32_t kRefusedTerrain = kTerrainSolid | kTerrainWater | kTerrainLava;

// The job data of the eating states.
constexpr int32_t kMoreHunger = StateData::kJobFieldsStart;      // 32-bit, 1 when hunger remained
constexpr int32_t kFoodTag = StateData::kJobFieldsStart + 4;     // 16-bit

uint64_t Measure(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return uint64_t((dx * dx) >> 12) + uint64_t((dy * dy) >> 12);
}

// A chicken that is alive, an object of its type and in no hand.
CObject* LiveFood(CWorld* world, uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
    if (!thing || thing->Type != kThingObject || thing->IsDead())
        return nullptr;
    CObject* food = static_cast<CObject*>(thing);
    if (food->TypeId != kObjectChicken)
        return nullptr;
    if (world && world->IsThingInPlayersHand(food->PlayerId, tag))
        return nullptr;
    return food;
}

// Heals by the type's health per chicken, at most to full health.
void HealByFood(CCreature& c)
{
    if (c.IsDead() || !c.TypeData)
        return;
    int32_t amount = c.TypeData->FoodHealth;
    const int32_t missing = c.GetMaxHealth() - c.Health;
    if (amount >= missing)
        amount = missing;
    c.ChangeHealth(amount, c.PlayerId, 0);
}

bool IsRefusedTile(int32_t column, int32_t row)
{
    if (column < 0 || row < 0 || !OpenMap || !OpenMap->IsTileOnMap(uint32_t(column), uint32_t(row)))
        return true;
    return (OpenMap->GetMapElement(uint32_t(column), uint32_t(row))->GetTerrain().Flags & kRefusedTerrain) != 0;
}

} // namespace

int32_t CState::TryJobEat()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (!c.HasNoPrisonOwner() || GetHungerAmount() == 0)
        return 0;
    if (CRoom* room = c.GetRoom(); room && room->TypeId == kRoomPrison)
        return SetState(kStatePrisonEating) ? 1 : 0;
    if (HungerNeed == 0)
        return 0;
    CPlayer* owner = c.GetOwner();
    CRoom* room = nullptr;
    if (!owner || !owner->FindHatcheryForCreature(c.Position, &room, &c))
        return 0;
    return SetState(kStateToHatchery) ? 1 : 0;
}

void CState::EatLandedFood(CObject* food)
{
    (void)food;
    if (!Creature)
        return;
    CCreature& c = *Creature;
    if (HungerNeed != 0) {
        if (GetHungerAmount() != 0) {
            ReduceHungerNeed(1);
            HealByFood(c);
        }
    } else {
        Anger.Clear(kAngerHunger);
    }
    if (c.TypeData && c.TypeData->HasAnimation(13) && c.PrisonOwner == 0 && CurrentState != kStateArriving &&
        SetState(kStateEatLanded)) {
        c.StopNavigation();
        c.StartInstanceAt(kInstanceEat, c.Position, 0, 0, 0);
    }
}

// State 91: go to a hatchery.
template <>
int32_t CState::spJobState<91>()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = c.GetOwner();
    CRoom* room = nullptr;
    if (!owner || !owner->FindHatcheryForCreature(c.Position, &room, &c) || !room)
        return 0;
    return CreatureInitMovement(room, kStateChooseFood, kMoveCheckAllDoors) ? 1 : 0;
}

// State 92: in the hatchery, the nearest chicken.
template <>
int32_t CState::spJobState<92>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (Age == 1)
        c.StopNavigation();
    MapElement* under = World->GetMapElementAtPoint(c.Position);
    if (!under || !under->IsPlayersRoomOfType(kRoomHatchery, c.PlayerId, 0))
        return 0;
    CRoom* room = under->GetRoom();
    if (!room || !room->HasRoomForEaters())
        return 0;
    CObject* best = nullptr;
    uint64_t bestMeasure = 0;
    ForEachRoomTile(*room, [&](int32_t x, int32_t y) {
        const MapElement* tile = OpenMap->GetMapElement(uint32_t(x), uint32_t(y));
        CObject* food = nullptr;
        if (!tile->FindObjectOfType(kObjectChicken, &food) || !food)
            return;
        const uint64_t d = Measure(food->Position, c.Position);
        if (best && d >= bestMeasure)
            return;
        const MapElement* foodTile = World->GetMapElementAtPoint(food->Position);
        CThing* blocker = nullptr;
        if (foodTile && foodTile->FindPlacementBlocker(&blocker))
            return;
        best = food;
        bestMeasure = d;
    });
    if (!best)
        return SetState(kStateToHatchery) ? 1 : 0;
    if (!InitMovementToPosition(best->Position.x, best->Position.y, kStateEat, kMoveToFood))
        return 0;
    best->SetStayThere(1);
    best->SetState(kObjectStateHeld);
    Data.SetI32(kMoreHunger, 0);
    Data.SetU16(kFoodTag, best->TagId);
    best->RenderInfo.Scale = 4096;
    best->RenderInfo.SecondScale = 4096;
    best->RenderInfo.ScaleStep = 0;
    best->RenderInfo.SecondScaleStep = 0;
    return 1;
}

// State 93: at the chicken, eat it.
template <>
int32_t CState::spJobState<93>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CObject* food = LiveFood(World, Data.U16(kFoodTag));
    if (food) {
        if (c.TurnTowards(food->Position) != 0)
            return 1;
        if (Measure(food->Position, c.Position) <= 4096) {
            Data.SetU16(kFoodTag, 0);
            Anger.Clear(kAngerHunger);
            HealByFood(c);
            Data.SetI32(kMoreHunger, ReduceHungerNeed(1) > 0 ? 1 : 0);
            c.PlaySample(kSampleEat);
            food->ObjectFlagWord &= ~kObjectEnableDeathEffect;
            food->Kill();
            LastAteTime = int32_t(World->GetGameTurn());
            if (c.TypeData && c.TypeData->HasAnimation(13))
                c.StartInstanceAt(kInstanceEat, c.Position, 0, 0, 0);
            SetState(kStateFinishEating);
            return 1;
        }
    }
    SetState(kStateChooseFood);
    return 1;
}

// State 94: finish; choose again while hungry.
template <>
int32_t CState::spJobState<94>()
{
    if (!Creature)
        return 0;
    if (Creature->IsInstanceActive())
        return 1;
    if (Data.I32(kMoreHunger) != 0) {
        SetState(kStateChooseFood);
        return 1;
    }
    return 0;
}

// State 96: wandering as a chicken towards a hatchery.
template <>
int32_t CState::spJobState<96>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = c.GetOwner();
    CRoom* room = nullptr;
    if (owner && owner->FindNearestReachableRoomOfType(&c, kRoomHatchery, c.Position, &room, kMoveCheckAllDoors) &&
        room && CreatureInitMovement(room, kStateChickenWander, kMoveCheckAllDoors))
        return 1;
    const int32_t x = c.Position.x >> 12;
    const int32_t y = c.Position.y >> 12;
    static constexpr int32_t kSides[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    uint32_t d = Random(4, &World->GameSeed, "EatStates", __LINE__);
    int32_t column = x;
    int32_t row = y;
    for (int32_t tries = 0; tries < 4; ++tries) {
        // A neighbour off the map is refused like solid terrain.
        if (!IsRefusedTile(x + kSides[d][0], y + kSides[d][1])) {
            column = x + kSides[d][0];
            row = y + kSides[d][1];
            break;
        }
        d = (d + 1) & 3;
    }
    const uint32_t k = Random(9, &World->GameSeed, "EatStates", __LINE__);
    InitMovementToPosition(column * 4096 + kNinePointOffsets[k % 3], row * 4096 + kNinePointOffsets[k / 3],
                           kStateChickenWander, kMoveCheckAllDoors);
    return 1;
}
