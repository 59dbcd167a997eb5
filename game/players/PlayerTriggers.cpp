// The player's trigger scope: the walk of the player's own tree, the
// condition types and action types of the player scope, and the player's
// events. Types the player scope does not handle go to the world's
// evaluator and executor. The tree is walked with the world's one walk.
//
// Node parameters are level data: a player number (1-7, a player in the
// game) or CreaturesKilled index outside its range makes a condition false
// and an action do nothing (answering 1), with one log line per node.
//
// The camera, interface and objective actions marked local act only for
// the player of this machine and change nothing the checksum covers.
#include "game/players/Player.h"

#include <algorithm>

#include "game/bridge/Camera.h"
#include "game/bridge/EngineInterface.h"
#include "game/loop/GameManager.h"
#include "game/loop/TurnPacket.h"
#include "game/pc/PlayerInterface.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/things/ActionPoint.h"
#include "game/things/Door.h"
#include "game/things/Object.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/TriggerInternal.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "platform/Window.h"

using namespace triggerdetail;

namespace {

// The room type of portals, through which trigger-made creatures come.
constexpr uint8_t kRoomPortal = 3;
// A trap type of this kind value also counts the player's boulders.
constexpr uint8_t kTrapKindBoulder = 26;
constexpr uint8_t kObjectBoulder = 74;
// Camera mode of a scripted path.
constexpr int32_t kCameraModePath = 18;
// Commands of the camera, run at once on this machine.
constexpr int32_t kCommandCameraLookAt = 4;
constexpr int32_t kCommandCameraPath = 115;
constexpr int32_t kCommandCameraLock = 116;
// The message a trigger queues for its player.
constexpr int32_t kTriggerMessage = 21;
constexpr int32_t kAvailable = 3;
constexpr int32_t kMultiplayerGameMode = 3;

// The player scope: the player's evaluator and executor.
class PlayerTriggerScope final : public TriggerScope {
public:
    explicit PlayerTriggerScope(CPlayer& player) : m_player(player) {}
    int32_t EvaluateWhen(const TriggerWhen& node) override { return m_player.EvaluateTriggerWhen(node); }
    int32_t ExecuteAction(const TriggerAction& node) override { return m_player.ExecuteTriggerAction(node); }

private:
    CPlayer& m_player;
};

CWorld* WorldOf(const CPlayer& player)
{
    return player.Manager ? player.Manager->World : nullptr;
}

// The camera of this machine is at rest: not moving to a target, not
// playing or holding a path, no timed mode. Without a camera, in
// multiplayer games (where machines must agree) and headless (no frame
// moves the camera) it always is.
bool IsCameraAtRest(CWorld& world)
{
    if (GetSettings().Game.GameMode == kMultiplayerGameMode)
        return true;
    if (platform::ActiveDisplayBackend() == platform::DisplayBackend::Headless)
        return true;
    CEngineInterface* engine = world.GameManager ? world.GameManager->Engine : nullptr;
    const CCamera* camera = engine ? engine->GetCamera() : nullptr;
    if (!camera)
        return true;
    return !camera->MovingToTarget && camera->Mode != kCameraModePath && camera->PathPoints == nullptr &&
           camera->TimedModeEndTime == 0;
}

// Whether any type of a kind that the world defines has availability 3,
// in the world's order of that kind.
template <class First, class Next, class Availability>
bool AnyAvailable(First first, Next next, Availability availability)
{
    // The type tables hold at most 256 ids; the bound also ends an order
    // that would lead back to itself.
    int32_t guard = 256;
    for (uint8_t id = first(); id != 0 && guard-- > 0; id = next(id))
        if (availability(id) == kAvailable)
            return true;
    return false;
}

} // namespace

void CPlayer::ProcessTriggerTree(int16_t id, int32_t repeat)
{
    CWorld* world = WorldOf(*this);
    if (!world || id == 0)
        return;
    PlayerTriggerScope scope(*this);
    world->WalkTriggers(id, uint8_t(repeat), scope);
}

void CPlayer::FireEventTriggers(int32_t eventType, int32_t key1, int32_t key2)
{
    CWorld* world = WorldOf(*this);
    if (!world || TriggerRoot == 0)
        return;
    PlayerTriggerScope scope(*this);
    world->FireTriggerEvents(TriggerRoot, eventType, key1, key2, scope);
}

int32_t CPlayer::EvaluateTriggerWhen(const TriggerWhen& node)
{
    CWorld* world = WorldOf(*this);
    if (!world)
        return 0;
    const TriggerParams p(node);
    const int32_t op = p.Op();
    const uint8_t T = p.b1;
    auto compare = [&](int32_t current) { return CompareTriggerValues(current, op, p.v); };
    auto livePlayer = [&](uint8_t number) -> CPlayer* {
        CPlayer* found = world->FindLivePlayerByNumber(number);
        if (!found)
            world->ReportTriggerWhen(node, kTriggerReportBadIndex, "no player of that number");
        return found;
    };
    switch (node.Type) {
    case 19: {
        if (T != 0)
            return compare(GetNumberOfCreaturesOfType(T));
        int32_t count = 0;
        ForEachOwnedCreature(*this, [&](CCreature* creature) { count += IsWorker(*creature) ? 0 : 1; });
        return compare(count);
    }
    case 20:
    case 21: {
        const int32_t anger = node.Type == 20 ? 0 : 2;
        int32_t count = 0;
        ForEachOwnedCreature(*this, [&](CCreature* creature) {
            if (!IsWorker(*creature) && (T == 0 || creature->TypeId == T) && creature->State.Anger.State == anger)
                ++count;
        });
        return compare(count);
    }
    case 22: {
        if (p.b3 == 0)
            return compare(Stats.OwnCreaturesKilled);
        const CPlayer* killer = livePlayer(p.b3);
        return killer ? compare(killer->CreaturesKilled[Number - 1]) : 0;
    }
    case 23: {
        if (p.b2 == 0)
            return compare(Stats.EnemyCreaturesKilled);
        const CPlayer* victim = livePlayer(p.b2);
        return victim ? compare(CreaturesKilled[victim->Number - 1]) : 0;
    }
    case 24: {
        if (T != 0)
            return compare(GetRoomAreaOfType(T));
        int32_t area = 0;
        ForEachRoom(*this, [&](CRoom* room) { area += room->Size; });
        return compare(area);
    }
    case 25:
        if (op == 0) {
            if (T != 0)
                return GetRoomAvailability(T) == kAvailable ? 1 : 0;
            return AnyAvailable([&] { return world->GetFirstRoomTypeId(); },
                                [&](uint8_t id) { return world->GetNextRoomTypeId(id); },
                                [&](uint8_t id) { return GetRoomAvailability(id); })
                       ? 1
                       : 0;
        }
        return compare(T == 0 ? int32_t(NumberOfRooms) : CountRoomsOfType(T));
    case 26: {
        int32_t largest = 0;
        ForEachRoom(*this, [&](CRoom* room) {
            if (T == 0 || room->TypeId == T)
                largest = std::max(largest, room->Size);
        });
        return compare(largest);
    }
    case 27:
    case 28: {
        const bool doors = node.Type == 27;
        if (op == 0) {
            if (doors) {
                if (T != 0)
                    return GetDoorAvailability(T) == kAvailable ? 1 : 0;
                return AnyAvailable([&] { return world->GetFirstDoorTypeId(); },
                                    [&](uint8_t id) { return world->GetNextDoorTypeId(id); },
                                    [&](uint8_t id) { return GetDoorAvailability(id); })
                           ? 1
                           : 0;
            }
            if (T != 0)
                return GetTrapAvailability(T) == kAvailable ? 1 : 0;
            return AnyAvailable([&] { return world->GetFirstTrapTypeId(); },
                                [&](uint8_t id) { return world->GetNextTrapTypeId(id); },
                                [&](uint8_t id) { return GetTrapAvailability(id); })
                       ? 1
                       : 0;
        }
        const int32_t kind = doors ? kThingDoor : kThingTrap;
        auto isBlueprint = [&](CThing* thing) {
            return doors ? static_cast<CDoor*>(thing)->Blueprint != 0 : static_cast<CTrap*>(thing)->Blueprint != 0;
        };
        int32_t all = 0;
        int32_t blueprints = 0;
        ForEachOwnedThing(*this, kind, [&](CThing* thing) {
            ++all;
            blueprints += isBlueprint(thing) ? 1 : 0;
        });
        int32_t count = 0;
        if (p.b2 & 8) {
            count = blueprints;
        } else if (p.b2 & 16) {
            count = all - blueprints;
        } else if (T == 0) {
            count = all;
        } else if (doors) {
            count = GetNumberOfDoorsOfType(T);
        } else {
            count = GetNumberOfTrapsOfType(T);
            const TrapTypeData* type = world->GetTrapType(T);
            if (type && type->Kind == kTrapKindBoulder) {
                ForEachOwnedThing(*this, kThingObject, [&](CThing* thing) {
                    count += static_cast<CObject*>(thing)->TypeId == kObjectBoulder ? 1 : 0;
                });
            }
        }
        return compare(count);
    }
    case 29: {
        if (T != 0)
            return GetUmbrexSpellAvailability(T) == kAvailable ? 1 : 0;
        for (const PlayerTypeInfo& info : UmbrexSpellInfo)
            if (info.Availability == kAvailable)
                return 1;
        return 0;
    }
    case 30:
        return compare(Money);
    case 31:
        return compare(Stats.GoldMined);
    case 32:
        return compare(CurrentMana);
    case 33:
        return 1;
    case 47: {
        if (KilledByPlayerId == 0)
            return 0;
        if (p.b0 == 0)
            return 1;
        const CPlayer* killer = world->GetPlayer(KilledByPlayerId);
        return killer && killer->Number == p.b0 ? 1 : 0;
    }
    case 48:
    case 53:
    case 56:
    case 57:
    case 58:
    case 59:
    case 60:
    case 61:
        // Event types: they hold only through FireEventTriggers.
        return 0;
    case 52: {
        int32_t count = 0;
        ForEachOwnedCreature(*this, [&](CCreature* creature) {
            if (!IsWorker(*creature) && creature->Level >= p.b3)
                ++count;
        });
        return compare(count);
    }
    case 68: {
        int32_t capacity = 0;
        ForEachRoom(*this, [&](CRoom* room) {
            if (T == 0 || room->TypeId == T)
                capacity += room->TotalCapacity;
        });
        return compare(capacity);
    }
    case 71:
        return compare(NumberOfSlaps);
    case 72:
        return IsCameraAtRest(*world) ? 1 : 0;
    case 73: {
        if (CreaturePossessed == 0)
            return 0;
        // A released creature keeps its tag until the end of the turn's
        // sweep but is no longer in play: it leads no followers.
        CCreature* possessed = nullptr;
        if (IsTagAlive(CreaturePossessed))
            possessed = TagCast<CCreature>(ThingTagTable[CreaturePossessed]);
        const bool inPlay = possessed && possessed->Type == kThingCreature && !possessed->IsDead();
        return compare(inPlay ? possessed->PossessedNumberOfFollowers : 0);
    }
    case 74: {
        int32_t count = 0;
        ForEachOwnedCreature(*this, [&](CCreature* creature) {
            if ((T == 0 || creature->TypeId == T) && IsDying(*creature))
                ++count;
        });
        return compare(count);
    }
    default:
        return world->EvaluateTriggerWhen(node);
    }
}

int32_t CPlayer::ExecuteTriggerAction(const TriggerAction& node)
{
    CWorld* world = WorldOf(*this);
    if (!world)
        return 0;
    const TriggerParams p(node);
    const bool local = TagId == world->LocalPlayerId;
    // A camera command, run at once on this machine.
    auto runCommand = [&](int32_t type, int32_t param1, int32_t param2, int32_t param3) {
        PlayerCommand command;
        command.Type = type;
        command.Param1 = param1;
        command.Param2 = param2;
        command.Param3 = param3;
        command.Player = TagId;
        world->ExecuteCommand(command);
    };
    switch (node.Type) {
    case 10:
        SetStatus(kPlayerStatusWon);
        return 1;
    case 11:
        SetStatus(kPlayerStatusLost);
        return 1;
    case 24:
        world->MessageQueue.AddMessage(kTriggerMessage, TagId, node.Data1, 0, uint8_t(p.v) == 0 ? 1 : 0);
        return 1;
    case 25:
    case 34:
        return 1;
    case 26:
    case 27: {
        if (!local)
            return 1;
        const CActionPoint* point = world->FindActionPointById(p.b0);
        if (!point)
            return 1;
        const CentreTile centre = CentreOf(*point);
        const int32_t at = int32_t(uint32_t(centre.column) | (uint32_t(centre.row) << 16));
        if (node.Type == 26) {
            runCommand(kCommandCameraLookAt, at, 0, 0);
        } else {
            // Degrees in bytes 2-3 become 2048ths of a turn.
            const int32_t angle = int32_t(p.High16()) * 2048 / 360;
            runCommand(kCommandCameraLookAt, at, int32_t(uint32_t(p.b1) + (uint32_t(angle) << 16)),
                       int32_t(uint32_t(p.v) * 1000u));
        }
        return 1;
    }
    case 28:
        // A creature of type b0 and level b1 through the player's first portal.
        return CreateCreatureAtPortal(p.b0, p.b1) ? 1 : 0;
    case 31: {
        if (!local)
            return 1;
        const CActionPoint* point = world->FindActionPointById(p.b1);
        if (!point)
            return 1;
        const CentreTile centre = CentreOf(*point);
        const uint32_t path = uint32_t(p.b0) | (p.b2 != 0 ? 0x80000000u : 0u);
        runCommand(kCommandCameraPath, int32_t(path), centre.column, centre.row);
        return 1;
    }
    case 37:
        if (p.b0 != 0)
            PlayerFlags |= kPlayerFlagPortalsOpen;
        else
            PlayerFlags &= ~kPlayerFlagPortalsOpen;
        return 1;
    case 38: {
        if (!local)
            return 1;
        runCommand(kCommandCameraLock, p.b0 == 1 ? 1 : 0, 0, 0);
        if (CPlayerInterface* face = world->GameManager ? world->GameManager->PlayerInterface : nullptr) {
            if (p.b0 == 1)
                face->UnlockInput();
            else
                face->LockInput();
        }
        return 1;
    }
    case 42:
        for (int32_t i = 0; i < kLevelObjectiveCount; ++i) {
            if (world->LevelObjectives[i].Objective == 0) {
                world->SetLevelObjective(i, TagId, 0);
                break;
            }
        }
        return 1;
    case 50:
        world->SetSpecialInfoMaximumSlaps(p.v);
        return 1;
    default:
        return world->ExecuteTriggerAction(node);
    }
}

CCreature* CPlayer::CreateCreatureAtPortal(uint8_t creatureType, uint8_t level)
{
    CRoom* portal = nullptr;
    ForEachRoom(*this, [&](CRoom* room) {
        if (!portal && room->TypeId == kRoomPortal)
            portal = room;
    });
    if (!portal)
        return nullptr;
    // The portal lets the creature in even while the portals are closed.
    const uint32_t wasOpen = PlayerFlags & kPlayerFlagPortalsOpen;
    PlayerFlags |= kPlayerFlagPortalsOpen;
    CCreature* creature = nullptr;
    const int32_t produced = portal->CreateArrivingCreature(creatureType, &creature);
    if (!wasOpen)
        PlayerFlags &= ~kPlayerFlagPortalsOpen;
    if (!produced || !creature)
        return nullptr;
    portal->AddCreatureProduced();
    // A level that stops rising (the highest) ends the raising.
    while (creature->Level < level) {
        const uint8_t before = creature->Level;
        creature->LevelUp();
        if (creature->Level == before)
            break;
    }
    return creature;
}
