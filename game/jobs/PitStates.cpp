// The combat pit's states: fighters on the sunken floor find opponents and
// fight for experience; watchers on the rim pick a spot, watch and cheer
// until the fights are over.
//
// Job data: 20 and 24 the last x and y (32-bit world units).
// Times in game turns; the pit floor stands at height 1024.
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace {

// Drives two kinds of creature through the pit. Fighters go from arrival (137) to the floor check
// (138) and on to the fight (139), while 140 and 141 lead back to 138. Watchers circle through
// 142, 143 and 144, picking a new spot after each cheer. The circle ends when the pit has no fight
// position and its last-fight turn is more than four seconds old; the same two facts decide
// whether a creature already on the rim may start watching.
constexpr uint8_t kRoomPit = 16;
constexpr int32_t kPitFloorHeight = 1024;
constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateCheckFloor = 138;
constexpr int32_t kStateFight = 139;
constexpr int32_t kStateChooseSpot = 142;
constexpr int32_t kStateWatch = 143;
constexpr int32_t kStateCheer = 144;
constexpr int32_t kMoveToTile = 0xE8;
constexpr int32_t kDataLastFight = 10;
constexpr int32_t kVarPitLevelCap = 192;
constexpr int32_t kVarPitAnger = 134;
constexpr int32_t kLastX = StateData::kJobFieldsStart;       // 20
constexpr int32_t kLastY = StateData::kJobFieldsStart + 4;   // 24

// An empty static set stands in when the game has no global variables, so callers can read from
// the reference without a null check.
const GlobalVariables& Globals()
{
    static const GlobalVariables kNone{};
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? *globals : kNone;
}

// The draw works on the world's own seed, so adding, dropping or reordering draws shifts the
// results of later ones. Without a world the result is 0 and no seed is touched.
uint32_t Draw(CWorld* world, uint32_t range, int line)
{
    return world ? Random(range, &world->GameSeed, "PitStates", line) : 0;
}

// The pit under the creature (any owner), or null.
CRoom* PitUnder(CWorld* world, const CCreature& c, MapElement** tileOut = nullptr)
{
    MapElement* tile = world ? world->GetMapElementAtPoint(c.Position) : nullptr;
    // Written before the room test, so a caller gets the tile even when the function returns null
    // because no pit is there.
    if (tileOut)
        *tileOut = tile;
    CRoom* room = tile ? tile->GetRoom() : nullptr;
    return room && room->TypeId == kRoomPit ? room : nullptr;
}

bool OnPitFloor(CWorld* world, const CCreature& c)
{
    // The height must match exactly; ground at any other height counts as rim.
    return world && world->GetFloorHeightAtPoint(c.Position) == kPitFloorHeight;
}

bool HasAnimation(const CCreature& c, int32_t id)
{
    return c.TypeData && IsAnimationPresent(&c.TypeData->GetAnimation(id));
}

// Another creature on the creature's tile.
bool SharesTile(CWorld* world, const CCreature& c)
{
    MapElement* tile = world ? world->GetMapElementAtPoint(c.Position) : nullptr;
    bool shared = false;
    if (tile)
        WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
            // The creature is in its own tile's list, so without the second test it would always
            // count as sharing.
            shared = shared || (thing->Type == kThingCreature && thing != &c);
        });
    return shared;
}

// True while the pit has a fight position, or for less than four seconds after the last fight. At
// 4 turns a second, a fight at turn 100 counts up to turn 115, as 116 - 100 = 16 is no longer
// below 16.
bool RecentFight(CRoom& pit, uint32_t now)
{
    return pit.FindPitFightPosition(nullptr) ||
           int64_t(now) - pit.GetData32(kDataLastFight) < 4 * int64_t(GetTurnsPerSecond());
}

} // namespace

// A creature on a tile of its own pit that is not a placement tile, with a recent fight there,
// starts watching where it stands. Otherwise its owner is asked for a pit and the creature walks
// there, with 142 as the state on arrival.
int32_t CState::TryJobWatchPit()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    MapElement* tile = World->GetMapElementAtPoint(c.Position);
    if (tile && tile->IsPlayersRoomOfType(kRoomPit, c.PlayerId, 1) && !tile->IsRoomPlacementTile()) {
        CRoom* pit = tile->GetRoom();
        if (pit && pit->TypeId == kRoomPit && RecentFight(*pit, World->GetGameTurn()))
            return SetState(kStateChooseSpot) ? 1 : 0;
    }
    CPlayer* owner = c.GetOwner();
    CRoom* pit = nullptr;
    if (!owner || !owner->FindCombatPitToWatch(c.Position, &pit, &c) || !pit)
        return 0;
    return CreatureInitMovement(pit, kStateChooseSpot, kMoveCheckAllDoors) ? 1 : 0;
}

// State 137: a creature arrives in the pit.
int32_t CState::PitEnter()
{
    // Fights restart only for an arrival on the floor. The change to 138 follows in every case,
    // since that state sorts fighters from watchers.
    if (!Creature)
        return 0;
    if (CRoom* pit = PitUnder(World, *Creature); pit && OnPitFloor(World, *Creature))
        pit->RestartPitFights();
    SetState(kStateCheckFloor);
    return 1;
}

// State 138: on the floor it fights; on the rim of its own pit it watches.
int32_t CState::PitCheckFloor()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (Age == 1)
        c.StopNavigation();
    CRoom* pit = PitUnder(World, c);
    if (!pit)
        return 0;
    if (OnPitFloor(World, c)) {
        c.Flags |= kCreatureCombatPitFighter;
        // The pit's owner is noted only once the fight state is accepted. After a refusal the
        // creature stays in 138 with its fighter flag already set.
        if (SetState(kStateFight))
            c.PrisonOwner = pit->Owner;
        return 1;
    }
    if (pit->Owner == c.PlayerId) {
        SetState(kStateChooseSpot);
        return 1;
    }
    return 0;
}

// State 139: fight an opponent, or look for one.
int32_t CState::PitFight()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    // A creature at the level cap or above it seeks no opponent: with a cap of 4, level 3 still
    // fights and level 4 does not. Only the first turn starts instance 44, after cancelling a
    // running one; later turns just hold the state.
    if (c.Level >= Globals().GetU8(kVarPitLevelCap)) {
        if (Age == 1) {
            if (c.IsInstanceActive())
                c.CancelInstance();
            return c.StartInstance(44, 0, 0, 0) ? 1 : 0;
        }
        return 1;
    }
    CRoom* pit = PitUnder(World, c);
    if (c.Fight.Attacking == 0 && pit) {
        // Both creatures are set on each other and flagged in the same turn, so the opponent need
        // not find this one by its own search.
        if (CCreature* opponent = pit->FindPitOpponent(&c)) {
            c.AttackSpecificCreature(opponent->TagId);
            opponent->AttackSpecificCreature(c.TagId);
            c.Flags |= kCreatureCombatPitFighter;
            opponent->Flags |= kCreatureCombatPitFighter;
            return 1;
        }
    }
    // Also reached when an attack is already set. The step to a neighbouring tile names 139 as its
    // arrival state, so the search goes on from there.
    if (pit) {
        CFixedVector to{};
        if (pit->FindNeighbourTile(c.Position, to, 4, 0, 0))
            InitMovementToPosition(to.x, to.y, kStateFight, kMoveToTile);
    }
    return 1;
}

// State 140: cheer the fight's end, then back to the floor check.
int32_t CState::PitAfterFight()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    // Instance 35 is started again whenever it ends within the first four seconds. After that a
    // running one is left to finish before the state changes.
    if (Age <= 4 * GetTurnsPerSecond()) {
        if (!c.IsInstanceActive())
            c.StartInstance(35, 0, 0, 0);
        return 1;
    }
    if (!c.IsInstanceActive()) {
        SetState(kStateCheckFloor);
        AddAnger(5, Globals().GetI16(kVarPitAnger), 2);
    }
    return 1;
}

// State 141: leave, or check the floor again while still on the pit.
int32_t CState::PitRecheck()
{
    if (!Creature)
        return 0;
    if (Age == 1)
        return 1;
    if (!PitUnder(World, *Creature))
        return 0;
    SetState(kStateCheckFloor);
    return 1;
}

// State 142: a watcher picks a spot on the rim.
int32_t CState::PitChooseSpot()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    MapElement* tile = nullptr;
    CRoom* pit = PitUnder(World, c, &tile);
    const int32_t r = tile && tile->IsRoomPlacementTile() ? 8 : 4;
    CFixedVector target = c.Position;
    const bool crowded = SharesTile(World, c);
    // A creature alone on its tile moves on only by a low draw; on a shared tile the test
    // short-circuits and no draw is made. If no neighbour is found, the target stays on the
    // present tile.
    if (crowded || Draw(World, 100, __LINE__) <= 35) {
        CFixedVector free{};
        if (pit && pit->FindNeighbourTile(c.Position, free, r, 1, 1))
            target = free;
    }
    // Keeps the spot away from the tile's edges, near its middle third. For x = 10000 the mask
    // gives the tile's start, 8192; adding 1365 and a draw of 700 gives 10257.
    target.x = (target.x & ~4095) + 1365 + int32_t(Draw(World, 1365, __LINE__));
    target.y = (target.y & ~4095) + 1365 + int32_t(Draw(World, 1365, __LINE__));
    if (InitMovementToPosition(target.x, target.y, kStateWatch, kMoveCheckAllDoors))
        return 1;
    // Without a path the creature is made idle first, then the whole choice starts afresh. If that
    // finds no pit either, it is left idle.
    SetState(kStateIdle);
    return TryJobWatchPit();
}

// State 143: face the pit and start a cheer.
int32_t CState::PitWatch()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (SharesTile(World, c)) {
        SetState(kStateChooseSpot);
        return 1;
    }
    CRoom* pit = PitUnder(World, c);
    if (pit) {
        // Tile numbers become the world position of the tile's centre: column 10 gives 10 * 4096 +
        // 2048 = 43008. A non-zero result from the turn means it is not finished, so the cheer
        // waits.
        const CFixedVector centre{pit->CentrePos[0] * 4096 + 2048, pit->CentrePos[1] * 4096 + 2048, 0};
        if (c.TurnTowards(centre) != 0)
            return 1;
    }
    // Either animation is enough to start an instance. A creature with neither still goes on to
    // 144, where nothing is playing and the next step is decided at once.
    if (HasAnimation(c, 8) || HasAnimation(c, 20)) {
        if (Draw(World, 100, __LINE__) <= 30)
            c.StartInstanceWithPlayCountAt(70, 1, c.Position, 0, 0, 0);
        else
            c.StartInstanceWithPlayCountAt(69, int32_t(Draw(World, 2, __LINE__)) + 1, c.Position, 0, 0, 0);
    }
    SetState(kStateCheer);
    return 1;
}

// State 144: cheer while the fights go on.
int32_t CState::PitCheer()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    // Compares the position with the one stored last turn, so a watcher that was moved picks a new
    // spot. The first turn is left out because this state has stored nothing yet.
    if (Age > 1 && (c.Position.x != Data.I32(kLastX) || c.Position.y != Data.I32(kLastY)) &&
        SetState(kStateChooseSpot)) {
        if (c.IsInstanceActive())
            c.CancelInstance();
        return 1;
    }
    Data.SetI32(kLastX, c.Position.x);
    Data.SetI32(kLastY, c.Position.y);
    if (c.IsInstanceActive())
        return 1;
    // Only a pit that has been quiet for more than four seconds ends the watching. If fights go
    // on, or no pit is underfoot, the creature returns to the choice of a spot.
    if (CRoom* pit = PitUnder(World, c); pit && !pit->FindPitFightPosition(nullptr) &&
                                          int64_t(World->GetGameTurn()) - pit->GetData32(kDataLastFight) >
                                              4 * int64_t(GetTurnsPerSecond()))
        return 0;
    SetState(kStateChooseSpot);
    return 1;
}
