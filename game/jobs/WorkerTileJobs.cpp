// The worker's jobs on one tile: digging rock (13, 14) and gold (25, 26),
// claiming neutral floor (15, 16), another player's room tile (17, 18) and
// converting another player's floor (19, 20), reinforcing walls (21 to 24)
// and striking a door-flagged tile (38, 39). Each job is an arrival state
// that checks the job is still there and a working state that repeats the
// job's instance until the tile has changed, then tidies the task stack and
// sends the worker back to state 10.
//
// Positions in world units (4096 a tile); game turns.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/jobs/JobStates.h"
#include "game/jobs/WorkerJobs.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/things/Thing.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "game/world/WorldInterface.h"
#include "engine/EngineInterface.h"

namespace {

constexpr int32_t kStateFindWork = 10;
constexpr int32_t kInstanceDig = 1;
constexpr int32_t kInstanceMineGold = 2;
constexpr int32_t kInstanceClaim = 4;
constexpr int32_t kInstanceConvert = 5;
constexpr int32_t kInstanceReinforce = 7;
constexpr int32_t kInstanceContinueReinforcing = 8;
constexpr int32_t kInstanceClaimRoom = 10;
constexpr int32_t kMessageRoomClaimed = 34;
constexpr int32_t kNoticeDoorTile = 17;
// An index into the global variables, not an amount; state 26 reads the limit itself through
// GetI32.
constexpr int32_t kVariableGoldPileLimit = 32;
constexpr int32_t kObjectGoldPile = 1;
// A third of a tile, rounded down: three cells cover 4095 of the 4096 units, so an index worked
// out by division must be capped at 2.
constexpr int32_t kCellSize = 1365;

CFixedVector TileCentre(int32_t column, int32_t row)
{
    // Column 3 gives x = 3 * 4096 + 2048 = 14336. The height is left at 0.
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

CFixedVector TileCorner(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096, row * 4096, 0};
}

// Tag 0 means no thing. The liveness test comes before the table is read, so a stale tag gives
// null instead of whatever its slot holds.
CThing* LiveThingTag(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    return TagCast<CThing>(ThingTagTable[tag]);
}

} // namespace

// ---------------------------------------------------------------------------
// Common steps.

MapElement* CState::ImpJobTile() const
{
    // Null stands for a job tile off the map as well as for a missing world, so callers need only
    // one test before they leave the job.
    if (!World || !World->IsTileOnMap(ImpTaskPositionX, ImpTaskPositionY))
        return nullptr;
    return World->GetMapElement(ImpTaskPositionX, ImpTaskPositionY);
}

// Looks the task up by ID on each call, so a job that was removed or replaced while the worker
// walked or struck is noticed. No task stack counts as no.
int32_t CState::ImpTaskIs(int32_t type) const
{
    TaskStack* tasks = ImpTasks();
    return tasks && tasks->IsTaskOfType(ImpTaskID, type) ? 1 : 0;
}

// Clears ImpTaskID, so whatever needs the task, such as ImpFinishTask, must run before this. A
// non-zero release gives the task back first; callers pass 0 when the task is already gone or
// finished. The result is that of SetState.
int32_t CState::ImpLeaveJob(int32_t release)
{
    if (release)
        ImpReleaseTask();
    ImpTaskID = 0;
    return SetState(kStateFindWork);
}

// Removes the task only if the ID still names one with the expected type and the same tile. A task
// that differs in any of these is left alone.
void CState::ImpFinishTask(int32_t type)
{
    TaskStack* tasks = ImpTasks();
    WorkerTask task;
    if (tasks && tasks->GetTask(ImpTaskID, &task) && task.Type == type && task.X == ImpTaskPositionX &&
        task.Y == ImpTaskPositionY)
        tasks->RemoveTaskById(ImpTaskID);
}

// Asks for a claim (type 14) of floor that digging has just opened. Having nothing to ask for
// counts as success: 0 comes back only when the task could not be added.
int32_t CState::ImpClaimRequest(int32_t column, int32_t row)
{
    TaskStack* tasks = ImpTasks();
    CPlayer* owner = ImpOwner();
    if (!tasks || !owner || !World || !World->IsTileOnMap(column, row))
        return 1;
    const MapElement* tile = World->GetMapElement(column, row);
    uint16_t id = 0;
    // The search for an existing type 14 task keeps two workers' digs from queuing the same tile
    // twice; the ID it fills in is not used.
    if (!tile || !tile->IsNeutralFloorSpecial() || !tile->IsBesideOwnedFloor(owner->TagId) ||
        tasks->FindTask(14, column, row, &id))
        return 1;
    return tasks->AddTask(14, column, row, &id) ? 1 : 0;
}

bool CState::ImpWithinOneTile() const
{
    if (!Creature)
        return false;
    // A shift by 12 divides by the 4096 units of a tile. The job tile and its eight neighbours
    // pass: from x = 14336 (column 3), columns 2 to 4 are in reach.
    return std::abs((Creature->Position.x >> 12) - ImpTaskPositionX) <= 1 &&
           std::abs((Creature->Position.y >> 12) - ImpTaskPositionY) <= 1;
}

// Arrival step shared by rock and gold. The task is released only while it is still the worker's
// to give back; when its type no longer matches, the job is just dropped. Every test runs again on
// each call made while the worker turns.
int32_t CState::ImpArriveAndTurn(int32_t type, int32_t working)
{
    if (!Creature)
        return 0;
    if (!ImpJobTile())
        return ImpLeaveJob(1);
    if (!ImpTaskIs(type))
        return ImpLeaveJob(0);
    if (!ImpWithinOneTile())
        return ImpLeaveJob(1);
    // A non-zero result means the turn is not finished, so the state stays as it is and the work
    // does not start yet.
    if (Creature->TurnTowards(TileCentre(ImpTaskPositionX, ImpTaskPositionY)) != 0)
        return 1;
    return SetState(working);
}

// ---------------------------------------------------------------------------
// Digging rock.

template <>
int32_t CState::spJobState<13>()
{
    return ImpArriveAndTurn(1, 14);
}

// Runs one dig instance at a time and looks at the tile again after each. The job therefore ends
// as soon as the tile stops being solid, no matter who dug it out.
template <>
int32_t CState::spJobState<14>()
{
    if (!Creature)
        return 0;
    // Waiting here keeps a second instance from starting over the first and puts off the tile test
    // until the strike has run its course.
    if (Creature->IsInstanceActive())
        return 1;
    MapElement* tile = ImpJobTile();
    if (!tile || !ImpTaskIs(1))
        return ImpLeaveJob(1);
    if (tile->IsDestructibleSolid()) {
        Creature->StartInstanceAt(kInstanceDig, TileCorner(ImpTaskPositionX, ImpTaskPositionY), 0, 0, 0);
        return 1;
    }
    // Must come before ImpLeaveJob, which zeroes the ID that ImpFinishTask looks up.
    ImpFinishTask(1);
    // Copied before the state changes, so the claim request does not depend on what the job fields
    // hold afterwards.
    const int32_t column = ImpTaskPositionX, row = ImpTaskPositionY;
    const int32_t left = ImpLeaveJob(0);
    return ImpClaimRequest(column, row) ? left : 0;
}

// ---------------------------------------------------------------------------
// Digging gold.

template <>
int32_t CState::spJobState<25>()
{
    return ImpArriveAndTurn(2, 26);
}

// Before each new strike the worker first tries to carry gold away, then checks for a full pile at
// its feet, and only then mines. The order matters: a strike started first would add gold with
// nowhere to put it.
template <>
int32_t CState::spJobState<26>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    MapElement* tile = ImpJobTile();
    if (!tile)
        return ImpLeaveJob(1);
    if (!ImpTaskIs(2))
        return ImpLeaveJob(0);
    // The trip is tried only when the gold test passes. If no trip can be started, the worker goes
    // on mining.
    if (ImpHasGold(1) && ImpTakeGoldToTreasury()) {
        ImpClearPlace(2, ImpTaskSurface, ImpTaskSlot);
        return 1;
    }
    // The worker's own third of its tile.
    const int32_t wx = c.Position.x >> 12, wy = c.Position.y >> 12;
    // An offset of 3000 falls in cell 2 (3000 / 1365). Offset 4095 would give 3, which the cap
    // brings back to 2.
    const int32_t cellX = std::min(2, (c.Position.x & 4095) / kCellSize);
    const int32_t cellY = std::min(2, (c.Position.y & 4095) / kCellSize);
    const GlobalVariables* globals = GetGlobalVariables();
    // Without the global variables the limit is 0, so any pile holding gold counts as full.
    const int64_t limit = globals ? globals->GetI32(kVariableGoldPileLimit) : 0;
    bool full = false;
    if (const MapElement* under = World->GetMapElement(wx, wy))
        WalkTagList<CThing>(under->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
            // The callback cannot stop the walk, so once a full pile is found the remaining things
            // are passed over at once.
            if (full || thing->Type != kThingObject)
                return;
            CObject* object = static_cast<CObject*>(thing);
            if (object->TypeId != kObjectGoldPile || int64_t(int32_t(object->GoldHeld)) <= limit)
                return;
            const int32_t ox = object->Position.x - wx * 4096, oy = object->Position.y - wy * 4096;
            // Both edges are excluded. The middle cell takes offsets 1366 to 2729, which holds the
            // nine-point offset 2047; likewise 682 lies in the first cell and 3412 in the last.
            if (ox > cellX * kCellSize && ox < (cellX + 1) * kCellSize && oy > cellY * kCellSize &&
                oy < (cellY + 1) * kCellSize)
                full = true;
        });
    // Only the worker's place is given up. The task is neither finished nor released here.
    if (full) {
        ImpClearPlace(2, ImpTaskSurface, ImpTaskSlot);
        return ImpLeaveJob(0);
    }
    if (tile->IsNeutralSpecialWall()) {
        c.StartInstanceAt(kInstanceMineGold, TileCorner(ImpTaskPositionX, ImpTaskPositionY), 0, 0, 0);
        return 1;
    }
    ImpFinishTask(2);
    const int32_t column = ImpTaskPositionX, row = ImpTaskPositionY;
    const int32_t left = SetState(kStateFindWork);
    return ImpClaimRequest(column, row) ? left : 0;
}

// ---------------------------------------------------------------------------
// Claiming.

template <>
int32_t CState::spJobState<15>()
{
    if (!Creature)
        return 0;
    TaskStack* tasks = ImpTasks();
    CPlayer* owner = ImpOwner();
    MapElement* tile = ImpJobTile();
    if (!tasks || !owner || !tile)
        return ImpLeaveJob(1);
    // Claiming needs the worker on the job tile itself, where digging accepts a neighbouring one.
    const bool onTile = (Creature->Position.x >> 12) == ImpTaskPositionX &&
                        (Creature->Position.y >> 12) == ImpTaskPositionY;
    if (!onTile)
        return ImpLeaveJob(1);
    if (ImpTaskIs(3) || ImpTaskIs(14)) {
        // The task data tells the kinds of claim apart: 0 for neutral floor here, 1 for a room
        // tile in state 17, 2 for enemy floor in state 19.
        if (tile->IsBesideOwnedFloor(owner->TagId) && tasks->GetTaskData(ImpTaskID) == 0 &&
            tile->IsNeutralFloorSpecial())
            return SetState(16);
        // Only a type 3 task with this worker's ID is removed; a type 14 task stays on the stack.
        uint16_t id = 0;
        if (tasks->FindTask(3, ImpTaskPositionX, ImpTaskPositionY, &id) && id == ImpTaskID)
            tasks->RemoveTaskById(id);
    }
    return ImpLeaveJob(0);
}

// Works on the tile under the worker, and repeats the claim instance until that tile is no longer
// neutral floor beside the owner's.
template <>
int32_t CState::spJobState<16>()
{
    if (!Creature)
        return 0;
    if (Creature->IsInstanceActive())
        return 1;
    TaskStack* tasks = ImpTasks();
    CPlayer* owner = ImpOwner();
    if (!tasks || !owner || !World || !(ImpTaskIs(3) || ImpTaskIs(14)))
        return ImpLeaveJob(0);
    const int32_t wx = Creature->Position.x >> 12, wy = Creature->Position.y >> 12;
    MapElement* under = World->GetMapElement(wx, wy);
    if (under && under->IsBesideOwnedFloor(owner->TagId) && under->IsNeutralFloorSpecial()) {
        Creature->StartInstanceAt(kInstanceClaim, Creature->Position, 0, 0, 0);
        return 1;
    }
    // A tile can be listed under both claim types, so both are cleared for the tile the worker
    // stands on. The removal by ID further down covers the worker's own task.
    tasks->RemoveTask(14, wx, wy);
    tasks->RemoveTask(3, wx, wy);
    // The floor is no longer neutral, but another player's worker may have
    // claimed it: the domain grows only with a tile the owner now holds (a
    // saved game does not hold the rectangle, and its load builds it from
    // the owned tiles).
    const MapElement* job = World->GetMapElement(ImpTaskPositionX, ImpTaskPositionY);
    if (job && job->GetOwnerTag() == owner->TagId)
        owner->ExtendOwnedArea(ImpTaskPositionX, ImpTaskPositionY);
    tasks->RemoveTaskById(ImpTaskID);
    // Recorded as 3 even when the task was of type 14.
    LastTaskType = 3;
    return ImpLeaveJob(0);
}

template <>
int32_t CState::spJobState<17>()
{
    if (!Creature)
        return 0;
    TaskStack* tasks = ImpTasks();
    CPlayer* owner = ImpOwner();
    if (!tasks || !owner || !World || !ImpJobTile())
        return ImpLeaveJob(1);
    MapElement* under = World->GetMapElementAtPoint(Creature->Position);
    if (ImpTaskIs(3) && tasks->GetTaskData(ImpTaskID) == 1 && under && under->IsBesideOwnedFloor(owner->TagId) &&
        under->IsAttackableByPlayer(owner->TagId) && under->GetRoomTag() != 0) {
        // The state change comes first, so a refused change sends no message.
        if (!SetState(18))
            return 0;
        // Sent once on entry, not on each pass of state 18, and names the room's owner as it
        // stands at that moment.
        if (CRoom* room = under->GetRoom())
            World->MessageQueue.AddMessage(kMessageRoomClaimed, room->Owner, room->TypeId, room->TagId, 1);
        return 1;
    }
    // A type 3 task that no longer fits the tile is removed for good, so no worker is sent to it
    // again; a task of another type is only released.
    if (ImpTaskIs(3)) {
        tasks->RemoveTaskById(ImpTaskID);
        return ImpLeaveJob(0);
    }
    return ImpLeaveJob(1);
}

template <>
int32_t CState::spJobState<18>()
{
    if (!Creature)
        return 0;
    if (Creature->IsInstanceActive())
        return 1;
    TaskStack* tasks = ImpTasks();
    CPlayer* owner = ImpOwner();
    if (!tasks || !owner || !World || !ImpTaskIs(3))
        return ImpLeaveJob(0);
    MapElement* under = World->GetMapElementAtPoint(Creature->Position);
    // Repeats until the tile can no longer be attacked by the owner, which may also mean that
    // another player took it; hence the owner test below.
    if (under && under->IsBesideOwnedFloor(owner->TagId) && under->IsAttackableByPlayer(owner->TagId)) {
        Creature->StartInstanceAt(kInstanceClaimRoom, Creature->Position, 0, 0, 0);
        return 1;
    }
    if (under && under->GetRoomTag() != 0) {
        // Only a room the owner took grows its domain (one still held by
        // its old owner, or taken by a third player, does not).
        if (CRoom* room = under->GetRoom(); room && room->Owner == owner->TagId) {
            // The whole room becomes the owner's, tile by tile along its
            // chain; the chain is collected first since the claims change
            // the rooms.
            std::vector<std::pair<int32_t, int32_t>> chain;
            // The chain ends at (0, 0), so that pair serves as the end mark and cannot be a room
            // tile.
            int32_t x = room->FirstSlab[0], y = room->FirstSlab[1];
            // No room has more tiles than the map, so this bound ends the walk even if the chain
            // loops: at most 7225 steps on an 85 by 85 map.
            const size_t limit = size_t(World->GetMapWidth()) * World->GetMapHeight();
            while ((x != 0 || y != 0) && chain.size() < limit) {
                chain.emplace_back(x, y);
                const MapElement* t = World->GetMapElement(x, y);
                if (!t)
                    break;
                x = t->NextRoomTile[0];
                y = t->NextRoomTile[1];
            }
            for (const auto& [cx, cy] : chain)
                owner->ExtendOwnedArea(cx, cy);
        }
    }
    tasks->RemoveTaskById(ImpTaskID);
    return ImpLeaveJob(0);
}

template <>
int32_t CState::spJobState<19>()
{
    if (!Creature)
        return 0;
    TaskStack* tasks = ImpTasks();
    CPlayer* owner = ImpOwner();
    if (!tasks || !owner || !World || !ImpJobTile())
        return ImpLeaveJob(1);
    MapElement* under = World->GetMapElementAtPoint(Creature->Position);
    if (ImpTaskIs(3) && tasks->GetTaskData(ImpTaskID) == 2 && under && under->IsBesideOwnedFloor(owner->TagId) &&
        under->IsEnemyFloorSpecial(owner->TagId))
        return SetState(20);
    if (ImpTaskIs(3)) {
        tasks->RemoveTaskById(ImpTaskID);
        return ImpLeaveJob(0);
    }
    return ImpLeaveJob(1);
}

// First half of a two-step takeover: it wears down the other player's floor, then hands the same
// task to state 15 to claim the tile as neutral.
template <>
int32_t CState::spJobState<20>()
{
    if (!Creature)
        return 0;
    if (Creature->IsInstanceActive())
        return 1;
    TaskStack* tasks = ImpTasks();
    CPlayer* owner = ImpOwner();
    if (!tasks || !owner || !World || !ImpTaskIs(3))
        return ImpLeaveJob(0);
    MapElement* under = World->GetMapElementAtPoint(Creature->Position);
    if (!under)
        return ImpLeaveJob(1);
    if (under->IsBesideOwnedFloor(owner->TagId) && under->IsEnemyFloorSpecial(owner->TagId)) {
        Creature->StartInstanceAt(kInstanceConvert, Creature->Position, 0, 0, 0);
        return 1;
    }
    under->ReleaseOrphanedWalls();
    // The traps and doors on the tile lose all their health; their tags are
    // collected first, since a destroyed thing leaves the tile's list.
    std::vector<uint16_t> victims;
    WalkTagList<CThing>(under->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
        if (thing->Type == kThingTrap || thing->Type == kThingDoor)
            victims.push_back(thing->TagId);
    });
    // Each tag is looked up again just before use, since destroying one thing may already have
    // removed a later one.
    for (uint16_t tag : victims)
        if (CThing* thing = LiveThingTag(tag))
            if (CPhysicalThing* physical = TagCast<CPhysicalThing>(thing))
                physical->ChangeHealth(-physical->Health, Creature->PlayerId, 0);
    // State 15 accepts only data 0, so without this reset it would remove the task instead of
    // claiming. If the tile is not neutral by then, state 15 removes it anyway.
    tasks->SetTaskData(ImpTaskID, 0);
    SetState(15);
    return 1;
}

// ---------------------------------------------------------------------------
// Reinforcing.

template <>
int32_t CState::spJobState<21>()
{
    if (!Creature)
        return 0;
    if (!ImpTaskIs(6) || !ImpJobTile())
        return ImpLeaveJob(0);
    if (Creature->TurnTowards(TileCentre(ImpTaskPositionX, ImpTaskPositionY)) != 0)
        return 1;
    return SetState(22);
}

// Repeats the reinforcing instance while the wall can still take it, then fills corners if the
// wall came out full. The task is finished either way, also when the wall was lost meanwhile.
template <>
int32_t CState::spJobState<22>()
{
    if (!Creature)
        return 0;
    if (Creature->IsInstanceActive())
        return 1;
    CPlayer* owner = ImpOwner();
    MapElement* wall = ImpJobTile();
    if (!owner || !wall || !World || !ImpTaskIs(6))
        return ImpLeaveJob(0);
    const int32_t x = ImpTaskPositionX, y = ImpTaskPositionY;
    if (wall->CanStartReinforcing(owner->TagId) && wall->IsBesideOwnedFloor(owner->TagId)) {
        Creature->StartInstanceAt(kInstanceReinforce, TileCorner(x, y), 0, 0, 0);
        return 1;
    }
    if (wall->IsFullOwnedWall()) {
        // Corner fill: with a diagonal neighbour that is a full owned wall
        // too, the two tiles between them become the owner's walls.
        static constexpr int32_t kDiagonals[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        // Row k holds the two tiles that touch both the wall and diagonal k, so the two tables
        // must keep the same order. For a wall at (10, 10) and k = 1, the diagonal is (11, 9) and
        // the tiles between are (10, 9) and (11, 10).
        static constexpr int32_t kBetween[4][2][2] = {
            {{0, -1}, {-1, 0}}, {{0, -1}, {1, 0}}, {{1, 0}, {0, 1}}, {{0, 1}, {-1, 0}}};
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t dx = x + kDiagonals[k][0], dy = y + kDiagonals[k][1];
            if (!World->IsTileOnMap(dx, dy))
                continue;
            const MapElement* diagonal = World->GetMapElement(dx, dy);
            if (!diagonal || !diagonal->IsFullOwnedWall())
                continue;
            for (int32_t b = 0; b < 2; ++b) {
                const int32_t bx = x + kBetween[k][b][0], by = y + kBetween[k][b][1];
                if (!World->IsTileOnMap(bx, by))
                    continue;
                MapElement* between = World->GetMapElement(bx, by);
                // Skips tiles that are not damaged neutral wall, are already at full health or are
                // blocked, so the fill never touches open floor.
                if (!between || !between->IsDamagedNeutralWall() || between->Health >= between->GetTerrain().FullHealth || World->IsTileBlocked(bx, by))
                    continue;
                // Set afresh for each tile because it is passed by address and the call may change
                // it.
                int32_t amount = between->GetTerrain().FullHealth;
                if (OpenMap)
                    OpenMap->ChangeTileHealth(bx, by, &amount, owner->TagId);
            }
        }
    }
    ImpFinishTask(6);
    return ImpLeaveJob(0);
}

template <>
int32_t CState::spJobState<23>()
{
    if (!Creature)
        return 0;
    if (!ImpTaskIs(16) || !ImpJobTile())
        return ImpLeaveJob(0);
    if (Creature->TurnTowards(TileCentre(ImpTaskPositionX, ImpTaskPositionY)) != 0)
        return 1;
    return SetState(24);
}

// Same loop as state 22, for task type 16 and without the corner fill.
template <>
int32_t CState::spJobState<24>()
{
    if (!Creature)
        return 0;
    if (Creature->IsInstanceActive())
        return 1;
    CPlayer* owner = ImpOwner();
    MapElement* wall = ImpJobTile();
    if (!owner || !wall || !ImpTaskIs(16))
        return ImpLeaveJob(0);
    if (wall->CanContinueReinforcing(owner->TagId)) {
        Creature->StartInstanceAt(kInstanceContinueReinforcing, TileCorner(ImpTaskPositionX, ImpTaskPositionY), 0,
                                  0, 0);
        return 1;
    }
    ImpFinishTask(16);
    return ImpLeaveJob(0);
}

// ---------------------------------------------------------------------------
// Door-flagged tiles.

template <>
int32_t CState::spJobState<38>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    const bool isDoorTask = ImpTaskIs(11) != 0;
    // Released only if the task is still the door task; otherwise there is nothing of this job to
    // give back.
    if (!isDoorTask || !ImpJobTile() || !ImpWithinOneTile())
        return ImpLeaveJob(isDoorTask ? 1 : 0);
    const CFixedVector centre = TileCentre(ImpTaskPositionX, ImpTaskPositionY);
    if (c.TurnTowards(centre) != 0)
        return 1;
    // Entered before the strike starts, so that state 39 is the one that waits for it to end.
    if (!SetState(39))
        return 0;
    const MapElement* under = World->GetMapElementAtPoint(c.Position);
    if (under && under->HasDoorFlag())
        return 0;
    // A play count of 1 gives a single strike, aimed at the tile's centre where the digging states
    // aim at its corner.
    c.StartInstanceWithPlayCountAt(kInstanceDig, 1, centre, 0, 0, 0);
    return 1;
}

template <>
int32_t CState::spJobState<39>()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (c.IsInstanceActive())
        return 1;
    MapElement* tile = ImpJobTile();
    if (!tile)
        return 0;
    // Clears the door bit alone; the tile's other flags keep their values.
    tile->FlagByte = uint8_t(tile->FlagByte & ~kTileDoorFlag);
    GameMessage message;
    message.Id = kNoticeDoorTile;
    // Packs the tile into one number, row in the upper 16 bits and column in the lower: column 3,
    // row 5 gives 5 * 65536 + 3 = 327683.
    message.Param1 = ImpTaskPositionY * 65536 + ImpTaskPositionX;
    message.Param2 = 0;
    message.Param3 = c.PlayerId;
    World->SendEngineMessage(message);
    ImpFinishTask(11);
    return 0;
}
