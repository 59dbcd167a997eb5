// Manufacture: a creature walks to a workshop while its player has doors or
// traps on order, chooses a machine, stands at it or beside it and works it
// several times, then chooses again; the manufacture group adds its skill
// to the player's first order every turn. A finished order makes the
// workshop's creatures cheer.
//
// Positions in world units (4096 a tile); angles in 2048ths of a turn.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/IntMath.h"
#include "library/Random.h"
#include "library/SineTable.h"
#include "engine/EngineInterface.h"
#include "game/loop/GameManager.h"

namespace {

constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateChooseMachine = 63;
constexpr int32_t kStateStartWork = 64;
constexpr int32_t kStateWorking = 65;
constexpr int32_t kStateAfterCheer = 69;
constexpr uint8_t kRoomWorkshop = 10;
constexpr uint8_t kMachineAnvil = 15;
constexpr uint8_t kMachineForge = 16;
constexpr uint8_t kMachinePress = 46;
constexpr int32_t kInstanceIdle = 43;
constexpr int32_t kInstanceWorking = 32;
constexpr int32_t kInstanceCheer = 35;
constexpr int32_t kAnimationCheer = 8;
constexpr int32_t kMeshPointSpill = 10002;
constexpr int32_t kPressWorking = 26;

// The job data of the manufacture states.
constexpr int32_t kWorkshopWay = 18;                               // 8-bit: 0 none, 1 at, 2 beside
constexpr int32_t kSpotX = StateData::kJobFieldsStart;             // the machine's position
constexpr int32_t kSpotY = StateData::kJobFieldsStart + 4;
constexpr int32_t kLastX = StateData::kJobFieldsStart + 8;         // the creature's previous position
constexpr int32_t kLastY = StateData::kJobFieldsStart + 12;

// The machine on a tile: a press first, then an anvil, then a forge.
CObject* MachineOn(const MapElement* tile)
{
    CObject* machine = nullptr;
    if (!tile)
        return nullptr;
    for (uint8_t type : {kMachinePress, kMachineAnvil, kMachineForge})
        if (tile->FindObjectOfType(type, &machine) && machine)
            return machine;
    return nullptr;
}

// The angle a creature works a machine from when the machine stands away
// from the walls: fixed by the tile, drawn from private seeds so that the
// world's random sequence is untouched.
int32_t TileWorkAngle(int32_t column, int32_t row)
{
    uint32_t rowSeed = uint32_t(row);
    uint32_t columnSeed = uint32_t(column);
    const uint32_t u = Random(8838, &rowSeed, "ManufactureStates", __LINE__);
    const uint32_t v = Random(5874, &columnSeed, "ManufactureStates", __LINE__);
    uint32_t seed = u ^ v;
    return int32_t(Random(2048, &seed, "ManufactureStates", __LINE__));
}

bool ListEmpty(const CCreature& c)
{
    const CPlayer* owner = c.GetOwner();
    return !owner || owner->Manufacture.NumberOfUsedItems == 0;
}

} // namespace

int32_t CState::TryJobManufacture()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = c.GetOwner();
    if (!owner || owner->Manufacture.NumberOfUsedItems == 0)
        return 0;
    CRoom* room = nullptr;
    if (!owner->FindWorkshopForManufacture(c.Position, &room, &c) || !room)
        return 0;
    return CreatureInitMovement(room, kStateChooseMachine, kMoveCheckAllDoors) ? 1 : 0;
}

// The effects of the machine a creature works, every period turns.
void CState::ShowMachineEffects(int32_t period)
{
    if (!Creature || !World || period <= 0)
        return;
    CCreature& c = *Creature;
    const CFixedVector spot{Data.I32(kSpotX), Data.I32(kSpotY), 0};
    CObject* machine = MachineOn(World->GetMapElementAtPoint(spot));
    if (!machine)
        return;
    const bool due = Age % period == 0;
    if (machine->TypeId == kMachineAnvil && due) {
        CObject* anvil = nullptr;
        const MapElement* own = World->GetMapElementAtPoint(c.Position);
        if (own && own->FindObjectOfType(kMachineAnvil, &anvil) && anvil && anvil->TypeData &&
            anvil->TypeData->EffectId != 0)
            World->CreateEffectAt(anvil->TypeData->EffectId, anvil->PlayerId, anvil->Position, 0, nullptr);
    } else if (machine->TypeId == kMachineForge && due && machine->TypeData && machine->TypeData->EffectId != 0) {
        CEngineInterface* engine = World->GameManager ? World->GameManager->Engine : nullptr;
        CFixedVector point;
        int32_t count = 0;
        if (engine && engine->GetThingMeshPoint(&machine->RenderInfo, kMeshPointSpill, &point, &count)) {
            const int32_t facing = IntArcTan2(point.x - machine->Position.x, point.y - machine->Position.y) & 2047;
            World->CreateEffectAt(machine->TypeData->EffectId, machine->PlayerId, point, int16_t(facing), nullptr);
        }
    } else if (machine->TypeId == kMachinePress && machine->GetState() == 0) {
        machine->ObjectFlagWord |= kObjectInUse;
        machine->SetState(kPressWorking);
    }
}

// State 63: choose a machine and walk to it.
template <>
int32_t CState::spJobState<63>()
{
    if (!Creature || !World || !Creature->TypeData)
        return 0;
    CCreature& c = *Creature;
    if (Age == 1)
        c.StopNavigation();
    if (ListEmpty(c)) {
        if (Age == 1)
            c.StartInstanceWithPlayCount(kInstanceIdle, 1);
        return c.IsInstanceActive() ? 1 : 0;
    }
    MapElement* under = World->GetMapElementAtPoint(c.Position);
    if (!under || !under->IsPlayersRoomOfType(kRoomWorkshop, c.PlayerId, 0))
        return 1;
    CRoom* room = under->GetRoom();
    if (!room)
        return 1;
    CObject* machine = nullptr;
    CFixedVector target;
    const int32_t way = room->FindManufactureSpot(&c, &machine, &target);
    // Every machine is held by others: the creature gives the job up.
    if (!machine)
        return 0;
    if (way == 1) {
        Data.SetU8(kWorkshopWay, 1);
        const int64_t reach = (machine->TypeData ? machine->TypeData->Width / 2 : 0) + c.TypeData->Width / 2;
        const int32_t column = machine->Position.x >> 12;
        const int32_t row = machine->Position.y >> 12;
        const MapElement* tile = World->GetMapElementAtPoint(machine->Position);
        int32_t side = 0;
        const int32_t angle = tile && tile->GetRoomWallSides(&side) ? (((side + 2) % 4) * 512 + 1920) % 2048
                                                                     : TileWorkAngle(column, row);
        target = machine->Position;
        target.x += int32_t((SineOf(angle) * reach) >> 16);
        target.y += int32_t((-(CosineOf(angle) * reach)) >> 16);
    } else {
        Data.SetU8(kWorkshopWay, 2);
    }
    if (InitMovementToPosition(target.x, target.y, kStateStartWork, kMoveCheckAllDoors)) {
        Data.SetI32(kSpotX, machine->Position.x);
        Data.SetI32(kSpotY, machine->Position.y);
    }
    return 1;
}

// State 64: at the machine, face it and start working.
template <>
int32_t CState::spJobState<64>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    const CFixedVector spot{Data.I32(kSpotX), Data.I32(kSpotY), 0};
    CObject* machine = MachineOn(World->GetMapElementAtPoint(spot));
    if (!machine)
        return SetState(kStateChooseMachine) ? 1 : 0;
    if (c.TurnTowards(machine->Position) != 0)
        return 1;
    if (c.StartInstanceWithPlayCount(kInstanceWorking, 6 + int32_t(Random(7, &World->GameSeed, "ManufactureStates",
                                                                            __LINE__))))
        SetState(kStateWorking);
    return 1;
}

// States 65 and 66: working; the second (entered by no code) also looks
// for a machine of its own while it works.
int32_t CState::WorkMachine(int32_t period)
{
    CCreature& c = *Creature;
    const CFixedVector spot{Data.I32(kSpotX), Data.I32(kSpotY), 0};
    c.TurnTowards(spot);
    ShowMachineEffects(period);
    if (Age > 1 && c.IsInstanceActive() && (Data.I32(kLastX) != c.Position.x || Data.I32(kLastY) != c.Position.y))
        c.CancelInstance();
    Data.SetI32(kLastX, c.Position.x);
    Data.SetI32(kLastY, c.Position.y);
    if (!c.IsInstanceActive())
        return SetState(kStateChooseMachine) ? 0 : -1;
    return 1;
}

template <>
int32_t CState::spJobState<65>()
{
    if (!Creature || !World)
        return 0;
    const int32_t worked = WorkMachine(4 * GetTurnsPerSecond());
    if (worked <= 0)
        return worked == 0 ? 1 : 0;
    CObject::MarkObjectsInUseOnTile(kMachinePress, Data.I32(kSpotX) >> 12, Data.I32(kSpotY) >> 12);
    return 1;
}

template <>
int32_t CState::spJobState<66>()
{
    if (!Creature || !World)
        return 0;
    const int32_t worked = WorkMachine(GetTurnsPerSecond());
    if (worked <= 0)
        return worked == 0 ? 1 : 0;
    MapElement* under = World->GetMapElementAtPoint(Creature->Position);
    CRoom* room = under ? under->GetRoom() : nullptr;
    CObject* machine = nullptr;
    CFixedVector point;
    if (room && room->FindManufactureSpot(Creature, &machine, &point) == 1 && SetState(kStateChooseMachine) &&
        Creature->IsInstanceActive())
        Creature->CancelInstance();
    return 1;
}

// State 68: the cheer for a finished item.
template <>
int32_t CState::spJobState<68>()
{
    if (!Creature || !World || !Creature->TypeData)
        return 0;
    CCreature& c = *Creature;
    if (Age == 1 && c.IsInstanceActive())
        c.CancelInstance();
    if (!c.TypeData->HasAnimation(kAnimationCheer))
        return 0;
    if (c.IsInstanceActive())
        return 1;
    const int32_t plays = 1 + int32_t(Random(2, &World->GameSeed, "ManufactureStates", __LINE__));
    if (!c.StartInstanceWithPlayCount(kInstanceCheer, plays))
        return 0;
    SetState(kStateIdle);
    SetState(kStateAfterCheer);
    return 1;
}

// State 69: after the cheer, back to work while there are orders.
template <>
int32_t CState::spJobState<69>()
{
    if (!Creature)
        return 0;
    if (Creature->IsInstanceActive())
        return 1;
    if (ListEmpty(*Creature))
        return 0;
    SetState(kStateChooseMachine);
    return 1;
}

// State 70: the workshop changed.
template <>
int32_t CState::spJobState<70>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        c.CancelInstance();
    if (Age == 1)
        return 1;
    const MapElement* under = World->GetMapElementAtPoint(c.Position);
    if (under && under->IsPlayersRoomOfType(kRoomWorkshop, c.PlayerId, 0)) {
        SetState(kStateChooseMachine);
        return 1;
    }
    return 0;
}
