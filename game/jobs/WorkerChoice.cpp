// The worker's choice of its next job (state 10): the follow-up of the last
// job, the near scan after a drop, the searches by task type over the
// owner's task stack and over the map, the evaluation of one tile per task
// type, the reservation of a place in a task and the take-over of a place
// held by a worker that is farther away.
//
// Positions in world units (4096 a tile); distances compared squared,
// (dx x dx) / 4096 + (dy x dy) / 4096 in 64 bits; game turns.
//
// A task's worker word counts as held only while it names a live creature
// whose job record holds that very task: task ids are reused slot indices
// and tags are reused too, so a word left behind by a worker that died or
// moved on frees its place.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/jobs/WorkerJobs.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/Room.h"
#include "game/things/Door.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/Thing.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/TileWorkSummary.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace {

constexpr int32_t kUnlimitedRange = 2147483647;
constexpr int32_t kNearScanRange = 8192;
constexpr int32_t kDecisionsPerTurn = 4;
constexpr int32_t kStateFindWork = 10;
constexpr int32_t kStateIdleWorker = 12;

constexpr int32_t kMoveReach = 128;
constexpr int32_t kMoveWorker = 232;
constexpr int32_t kMoveClaim = 224;

constexpr uint8_t kTileHidden = 0x20;
constexpr uint32_t kTerrainNoClaimA = 0x80;
constexpr uint32_t kTerrainNoClaimB = 0x100;

constexpr int32_t kVariableGoldPileLimit = 32;
constexpr int32_t kVariableGoldMargin = 74;
constexpr int32_t kObjectGoldPile = 1;
constexpr int32_t kCellSize = 1365;

// Dig stand points by side and place, and the reinforcing stand points.
constexpr int32_t kDigStand[4][3][2] = {
    {{682, 3412}, {2047, 3412}, {3412, 3412}},
    {{682, 682}, {682, 2047}, {682, 3412}},
    {{682, 682}, {2047, 682}, {3412, 682}},
    {{3412, 682}, {3412, 2047}, {3412, 3412}},
};
constexpr int32_t kReinforceStand[4][2] = {{2047, 3412}, {682, 2047}, {2047, 682}, {3412, 2047}};

// Follow-up flags by LastTaskType.
bool RetriesSameType(int32_t type)
{
    return type >= 1 && type <= 5;
}

bool MayClaimOnTheWay(int32_t type)
{
    return (type >= 1 && type <= 7) || type == 16;
}

// The ranks of the neighbour classes (lower is more urgent).
constexpr int32_t kClassRank[17] = {127, 1, 2, 5, 4, 3, 12, 10, 11, 6, 6, 9, 7, 7, 8, 12, 12};

int64_t Distance2(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return (dx * dx) / 4096 + (dy * dy) / 4096;
}

CFixedVector TileCentre(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

CFixedVector TileCorner(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096, row * 4096, 0};
}

CFixedVector DigStandPoint(int32_t column, int32_t row, int32_t side, int32_t place)
{
    const int32_t nx = column + kSideOffsets[side][0], ny = row + kSideOffsets[side][1];
    return CFixedVector{nx * 4096 + kDigStand[side][place][0], ny * 4096 + kDigStand[side][place][1], 0};
}

CFixedVector ReinforceStandPoint(int32_t column, int32_t row, int32_t side)
{
    const int32_t nx = column + kSideOffsets[side][0], ny = row + kSideOffsets[side][1];
    return CFixedVector{nx * 4096 + kReinforceStand[side][0], ny * 4096 + kReinforceStand[side][1], 0};
}

CCreature* LiveCreatureTag(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
    return thing && thing->Type == kThingCreature ? static_cast<CCreature*>(thing) : nullptr;
}

bool HasDigTask(const TaskStack& tasks, int32_t x, int32_t y)
{
    if (!tasks.MayHaveDigTask(x, y))
        return false;
    uint16_t id = 0;
    return (tasks.GetTaskCount(1) != 0 && tasks.FindTask(1, x, y, &id)) ||
           (tasks.GetTaskCount(2) != 0 && tasks.FindTask(2, x, y, &id));
}

// A gold pile holding more than the level's limit inside the 1365-unit cell
// of a dig place on the neighbour tile.
bool IsPlaceBlockedByGold(CWorld& world, int32_t column, int32_t row, int32_t side, int32_t place)
{
    const int32_t nx = column + kSideOffsets[side][0], ny = row + kSideOffsets[side][1];
    MapElement* tile = world.GetMapElement(nx, ny);
    if (!tile)
        return false;
    const GlobalVariables* globals = GetGlobalVariables();
    const int64_t limit = globals ? globals->GetI32(kVariableGoldPileLimit) : 0;
    const CFixedVector stand = DigStandPoint(column, row, side, place);
    const int32_t cellX = (stand.x - nx * 4096) / kCellSize, cellY = (stand.y - ny * 4096) / kCellSize;
    bool blocked = false;
    WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
        if (blocked || thing->Type != kThingObject)
            return;
        CObject* object = static_cast<CObject*>(thing);
        if (object->TypeId != kObjectGoldPile || int64_t(int32_t(object->GoldHeld)) <= limit)
            return;
        const int32_t ox = object->Position.x - nx * 4096, oy = object->Position.y - ny * 4096;
        if (ox > cellX * kCellSize && ox < (cellX + 1) * kCellSize && oy > cellY * kCellSize &&
            oy < (cellY + 1) * kCellSize)
            blocked = true;
    });
    return blocked;
}

// The cheap tile conditions without one of which a tile test finds no job
// and changes nothing (no task added or removed, no route asked for): the
// ring search passes over a tile that meets none of its test's conditions
// without calling the test.
constexpr uint32_t kNeedAnything = 1;   // the test looks at every tile
constexpr uint32_t kNeedClaimable = 2;  // floor of no ally's, beside the player's floor
constexpr uint32_t kNeedWeakWall = 4;   // a breakable wall of the player's or nobody's below full health
constexpr uint32_t kNeedHaulable = 8;   // something on a tile of the player's (or of a no-claim terrain)
constexpr uint32_t kNeedDoorTask = 16;  // the player has door tasks

bool MayHoldWork(const MapElement& tile, uint32_t needs, uint16_t player, const TaskStack* tasks)
{
    if (needs & kNeedAnything)
        return true;
    const TerrainDefinition& terrain = tile.GetTerrain();
    const bool solid = IsSolidTerrain(terrain);
    const uint16_t owner = tile.GetOwnerTag();
    if ((needs & kNeedHaulable) && tile.MapWhoHead != 0 && (owner == player || (terrain.Flags & kTerrainNoClaimA)))
        return true;
    if ((needs & kNeedWeakWall) && solid && !(terrain.Flags & kTerrainIndestructible) &&
        (owner == player || owner == NeutralPlayerId) && tile.Health < terrain.FullHealth)
        return true;
    if ((needs & kNeedDoorTask) && tasks && tasks->GetTaskCount(11) != 0)
        return true;
    if ((needs & kNeedClaimable) && !solid && owner != player &&
        !(terrain.Flags & (kTerrainNoClaimA | kTerrainNoClaimB)) && tile.IsBesideOwnedFloor(player))
        return true;
    return false;
}

// What a ring search reads of the map's block summary: which blocks may
// hold a tile its test could take a job at, and which rings cross one.
// Door jobs are kept in the task stack, not the summary: the blocks of the
// player's door tasks count too. Read again whenever the summary or the
// task stack may have changed under the search.
class WorkBlocks {
    static constexpr int32_t kShift = TileWorkSummary::kBlockShift;
    static constexpr int32_t kSize = TileWorkSummary::kBlockSize;

public:
    void Begin(const TileWorkSummary& summary, uint32_t needs, uint16_t player, const TaskStack* tasks, int32_t x,
               int32_t y, int32_t farD, int32_t left, int32_t right, int32_t top, int32_t bottom)
    {
        m_summary = &summary;
        m_tasks = tasks;
        m_doors = (needs & kNeedDoorTask) != 0 && tasks;
        uint32_t kinds = 0;
        if (needs & kNeedHaulable)
            kinds |= TileWorkSummary::kObjects;
        if (needs & kNeedWeakWall)
            kinds |= TileWorkSummary::kWeakWall;
        if (needs & kNeedClaimable)
            kinds |= TileWorkSummary::kClaimable;
        m_query = TileWorkSummary::QueryMask(kinds, player);
        m_x = x;
        m_y = y;
        m_farD = std::min(farD, kMaxRing);
        m_left = left;
        m_right = right;
        m_top = top;
        m_bottom = bottom;
        Build();
    }
    bool IsRingLive(int32_t d) const { return d > kMaxRing || m_rings[d] != 0; }
    // Whether side `side` of ring d (the search's sides: 0 north to east, 1
    // east to south, 2 south to west, 3 west to north) may cross a live
    // block: a side crossing none has no tile the search would test.
    bool IsSideLive(int32_t side, int32_t d) const { return d > kMaxRing || m_sideRings[side][d] != 0; }
    bool IsBlockLive(int32_t column, int32_t row) const
    {
        return m_live[(column >> kShift) + (row >> kShift) * m_summary->BlocksAcross()] != 0;
    }
    void Refresh()
    {
        if (m_summary->Version() != m_version ||
            (m_doors && (m_tasks->GetTaskCount(11) != m_doorCount || m_tasks->NextUniqueId != m_doorStamp)))
            Build();
    }

private:
    // Blocks of a 256 x 256 map; the farthest ring of a 256 x 256 map.
    static constexpr int32_t kMaxBlocks = 32 * 32;
    static constexpr int32_t kMaxRing = 2 * 256;

    void MarkBlock(int32_t blockColumn, int32_t blockRow)
    {
        uint8_t& live = m_live[blockColumn + blockRow * m_summary->BlocksAcross()];
        if (live)
            return;
        live = 1;
        // The rings that cross the block's tiles in the inner map.
        const int32_t x0 = std::max(blockColumn << kShift, m_left);
        const int32_t x1 = std::min((blockColumn << kShift) + kSize - 1, m_right);
        const int32_t y0 = std::max(blockRow << kShift, m_top);
        const int32_t y1 = std::min((blockRow << kShift) + kSize - 1, m_bottom);
        if (x0 > x1 || y0 > y1)
            return;
        const int32_t nearD =
            (m_x < x0 ? x0 - m_x : m_x > x1 ? m_x - x1 : 0) + (m_y < y0 ? y0 - m_y : m_y > y1 ? m_y - y1 : 0);
        const int32_t farD =
            std::max(std::abs(m_x - x0), std::abs(m_x - x1)) + std::max(std::abs(m_y - y0), std::abs(m_y - y1));
        for (int32_t d = std::max(nearD, 1); d <= std::min(farD, m_farD); ++d)
            m_rings[d] = 1;
        // Side s holds the tiles at column x + ax u, row y + ay v with u, v
        // >= 0 and u + v = d (its signs below): the rings the block's part
        // in that quarter reaches, if it reaches into it.
        static constexpr int32_t kSigns[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
        for (int32_t side = 0; side < 4; ++side) {
            const int32_t ax = kSigns[side][0], ay = kSigns[side][1];
            const int32_t u0 = std::max(0, std::min(ax * (x0 - m_x), ax * (x1 - m_x)));
            const int32_t u1 = std::max(ax * (x0 - m_x), ax * (x1 - m_x));
            const int32_t v0 = std::max(0, std::min(ay * (y0 - m_y), ay * (y1 - m_y)));
            const int32_t v1 = std::max(ay * (y0 - m_y), ay * (y1 - m_y));
            if (u1 < 0 || v1 < 0)
                continue;
            for (int32_t d = std::max(u0 + v0, 1); d <= std::min(u1 + v1, m_farD); ++d)
                m_sideRings[side][d] = 1;
        }
    }

    void Build()
    {
        const int32_t across = m_summary->BlocksAcross(), down = m_summary->BlocksDown();
        m_version = m_summary->Version();
        std::fill(m_live, m_live + across * down, uint8_t(0));
        std::fill(m_rings, m_rings + m_farD + 1, uint8_t(0));
        for (auto& rings : m_sideRings)
            std::fill(rings, rings + m_farD + 1, uint8_t(0));
        for (int32_t blockRow = 0; blockRow < down; ++blockRow)
            for (int32_t blockColumn = 0; blockColumn < across; ++blockColumn)
                if (m_summary->BlockMask(blockColumn, blockRow) & m_query)
                    MarkBlock(blockColumn, blockRow);
        if (!m_doors)
            return;
        m_doorCount = uint16_t(m_tasks->GetTaskCount(11));
        m_doorStamp = m_tasks->NextUniqueId;
        // A list is never longer than the pool; the bound keeps a broken one
        // from holding the search.
        WorkerTask task;
        int32_t budget = kTaskSlotCount;
        for (int32_t more = m_tasks->GetFirstTask(11, &task); more && budget-- > 0;
             more = m_tasks->GetNextTask(task.Id, &task))
            if (task.X < uint32_t(across * kSize) && task.Y < uint32_t(down * kSize))
                MarkBlock(task.X >> kShift, task.Y >> kShift);
    }

    const TileWorkSummary* m_summary = nullptr;
    const TaskStack* m_tasks = nullptr;
    bool m_doors = false;
    uint64_t m_query = 0;
    int32_t m_x = 0, m_y = 0, m_farD = 0;
    int32_t m_left = 0, m_right = 0, m_top = 0, m_bottom = 0;
    uint32_t m_version = 0;
    uint16_t m_doorCount = 0;
    int16_t m_doorStamp = 0;
    uint8_t m_live[kMaxBlocks];
    uint8_t m_rings[kMaxRing + 1];
    uint8_t m_sideRings[4][kMaxRing + 1];
};

} // namespace

// ---------------------------------------------------------------------------
// Small services.

std::vector<CState::ImpMeasuredTask> CState::m_impScratch;

CPlayer* CState::ImpOwner() const
{
    return Creature ? Creature->GetOwner() : nullptr;
}

TaskStack* CState::ImpTasks() const
{
    CPlayer* owner = ImpOwner();
    return owner && owner->Tasks.IsOpen() ? &owner->Tasks : nullptr;
}

CCreature* CState::ImpHolderOf(uint16_t taskId, int32_t slot, int32_t field) const
{
    TaskStack* tasks = ImpTasks();
    if (!tasks)
        return nullptr;
    CCreature* holder = LiveCreatureTag(uint16_t(tasks->GetTaskWorker(taskId, slot, field)));
    if (!holder || holder == Creature || holder->State.ImpTaskID != taskId)
        return nullptr;
    return holder;
}

bool CState::ImpMayDisplace(const CCreature& holder) const
{
    const CState& s = holder.State;
    return s.Opened && s.CurrentState != 51 && s.CurrentState != 52 && s.CanSetState(kStateFindWork);
}

void CState::ImpRecordJob(uint16_t taskId, int32_t column, int32_t row, int32_t surface, int32_t slot,
                          int32_t lastType, int32_t field)
{
    ImpTaskID = taskId;
    ImpTaskPositionX = column;
    ImpTaskPositionY = row;
    ImpTaskSurface = uint16_t(surface);
    ImpTaskSlot = uint16_t(slot);
    LastTaskType = uint8_t(lastType);
    if (TaskStack* tasks = ImpTasks())
        tasks->SetTaskWorker(taskId, surface, field, Creature ? Creature->TagId : 0);
}

int32_t CState::ImpHasGold(int32_t mode) const
{
    if (!Creature || !Creature->TypeData)
        return 0;
    const CCreature& c = *Creature;
    if (mode == 0)
        return c.GoldHeld != 0 ? 1 : 0;
    const GlobalVariables* globals = GetGlobalVariables();
    const int64_t margin = globals ? globals->GetI32(kVariableGoldMargin) : 0;
    const int64_t capacity = c.TypeData->GetMaxGold(c.Level);
    return int64_t(c.GoldHeld) >= capacity - margin ? 1 : 0;
}

// ---------------------------------------------------------------------------
// State 10.

template <>
int32_t CState::spJobState<10>()
{
    return ImpFindWork();
}

int32_t CState::ImpFindWork()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    const uint32_t now = CurrentTurn();
    CPlayer* owner = ImpOwner();
    if (c.PlayerId == NeutralPlayerId || !owner)
        return SetState(kStateIdleWorker);
    if (JustDropped == 0) {
        if (owner->ImpProcessedCounter >= kDecisionsPerTurn) {
            if (SetState(kStateIdleWorker))
                DataTimerTick = int32_t(now + 20 + Random(80, &World->GameSeed, "WorkerChoice", __LINE__));
            return 1;
        }
        ++owner->ImpProcessedCounter;
    }
    LastEvaluate = int32_t(now);
    c.Idle = 0;

    const int32_t t = LastTaskType;
    if (t != 0) {
        if (DroppedTask == t) {
            if (ImpTryTaskType(t, kUnlimitedRange))
                return 1;
        } else {
            DroppedTask = 0;
        }
        if (RetriesSameType(t) && ImpTryTaskType(t, kUnlimitedRange))
            return 1;
        if ((t == 1 || t == 2) && ImpTryTaskType(15, kUnlimitedRange))
            return 1;
        LastTaskType = 0;
    }
    if (JustDropped != 0) {
        JustDropped = 0;
        if (ImpSearchAround(&CState::ImpEvaluateAnyType, true, c.Position, kNearScanRange)) {
            DroppedTask = LastTaskType;
            return 1;
        }
    }
    static constexpr int32_t kSearchOrder[] = {14, 8, 9, 1, 3, 13, 12};
    for (int32_t type : kSearchOrder)
        if (ImpTryTaskType(type, kUnlimitedRange))
            return 1;
    if (ImpSearchAround(&CState::ImpEvaluateLesser, true, c.Position, kUnlimitedRange))
        return 1;
    if (!SetState(kStateIdleWorker))
        return 0;
    DataTimerTick = int32_t(now + 240 + Random(240, &World->GameSeed, "WorkerChoice", __LINE__));
    return 1;
}

int32_t CState::ImpTryTaskType(int32_t type, int32_t range)
{
    if (!Creature)
        return 0;
    const CFixedVector& at = Creature->Position;
    switch (type) {
    case 1:
    case 2:
        return ImpFindDigTask(range);
    case 3:
        return ImpSearchAround(&CState::ImpEvaluateClaim, true, at, range);
    case 6:
    case 16:
        return ImpSearchAround(&CState::ImpEvaluateReinforce, false, at, range);
    case 7:
        if (ImpHasGold(1))
            return ImpTakeGoldToTreasury();
        return ImpSearchAround(&CState::ImpEvaluateLooseGold, false, at, range);
    case 8:
        return ImpSearchAround(&CState::ImpEvaluateCarry, false, at, range);
    case 9:
    case 10:
        return ImpFindBlueprintTask();
    case 11:
        return ImpFindDoorTask(range);
    case 12:
        return ImpFindBodyTask();
    case 13:
        return ImpFindRescueTask();
    case 15:
        return ImpHasGold(0) ? ImpTakeGoldToTreasury() : 0;
    default:
        return 0;
    }
}

int32_t CState::ImpEvaluateTaskAtTile(int32_t type, int32_t column, int32_t row, MapElement* tile)
{
    switch (type) {
    case 1:
    case 2:
        return ImpEvaluateDig(column, row, tile);
    case 3:
        return ImpEvaluateClaim(column, row, tile);
    case 6:
    case 16:
        return ImpEvaluateReinforce(column, row, tile);
    case 7:
        return ImpEvaluateLooseGold(column, row, tile);
    case 8:
        return ImpEvaluateCarry(column, row, tile);
    case 9:
    case 10:
        return ImpEvaluateBlueprint(column, row, tile);
    case 11:
        return ImpEvaluateDoor(column, row, tile);
    case 12:
        return ImpEvaluateBody(column, row, tile);
    case 13:
        return ImpEvaluateRescue(column, row, tile);
    case 14:
        return ImpEvaluateClaimRequest(column, row, tile);
    default:
        return 0;
    }
}

int32_t CState::ImpEvaluateAnyType(int32_t column, int32_t row, MapElement* tile)
{
    return ImpEvaluateDig(column, row, tile) || ImpEvaluateClaim(column, row, tile) ||
           ImpEvaluateBlueprint(column, row, tile) || ImpEvaluateRescue(column, row, tile) ||
           ImpEvaluateReinforce(column, row, tile) || ImpEvaluateLooseGold(column, row, tile) ||
           ImpEvaluateCarry(column, row, tile) || ImpEvaluateBody(column, row, tile) ||
           ImpEvaluateDoor(column, row, tile);
}

int32_t CState::ImpEvaluateLesser(int32_t column, int32_t row, MapElement* tile)
{
    return ImpEvaluateReinforce(column, row, tile) || ImpEvaluateLooseGold(column, row, tile) ||
           ImpEvaluateCarry(column, row, tile) || ImpEvaluateDoor(column, row, tile);
}

// ---------------------------------------------------------------------------
// The ring search and the side chooser.

uint32_t CState::ImpTileNeeds(ImpTileTest test)
{
    if (test == &CState::ImpEvaluateClaim)
        return kNeedClaimable;
    if (test == &CState::ImpEvaluateReinforce)
        return kNeedWeakWall;
    if (test == &CState::ImpEvaluateLooseGold || test == &CState::ImpEvaluateCarry)
        return kNeedHaulable;
    if (test == &CState::ImpEvaluateLesser)
        return kNeedWeakWall | kNeedHaulable | kNeedDoorTask;
    return kNeedAnything;
}

int32_t CState::ImpSearchAround(ImpTileTest test, bool chooseSide, const CFixedVector& position, int32_t range)
{
    if (!World || !Creature)
        return 0;
    int32_t start = int32_t(Random(4, &World->GameSeed, "WorkerChoice", __LINE__));
    const int32_t x = position.x >> 12, y = position.y >> 12;
    const int32_t width = int32_t(World->GetMapWidth()), height = int32_t(World->GetMapHeight());
    if (MapElement* centre = World->GetMapElement(x, y))
        if ((this->*test)(x, y, centre))
            return 1;
    if (range < 4096)
        return 0;
    const int32_t n = range / 4096;
    if (chooseSide)
        start = ImpChooseSearchSide(x, y);
    // A map that is not open holds no tile to test.
    if (!World->Map.Opened)
        return 0;
    TaskStack* tasks = ImpTasks();
    // The worker's owner (and so its task stack) does not change during a
    // search.
    const uint32_t needs = ImpTileNeeds(test);
    const CPlayer* owner = ImpOwner();
    const uint16_t player = owner ? owner->TagId : NeutralPlayerId;
    MapElement* const elements = World->Map.GetMapElement(0, 0);
    const int32_t stride = int32_t(World->Map.Width);
    // The nearest and farthest Manhattan distances of the inner map (columns
    // 1..width-2, rows 1..height-2) from the centre: rings outside them hold
    // no tile to test.
    const int32_t left = 1, right = width - 2, top = 1, bottom = height - 2;
    if (right < left || bottom < top)
        return 0;
    const int32_t nearX = x < left ? left - x : (x > right ? x - right : 0);
    const int32_t nearY = y < top ? top - y : (y > bottom ? y - bottom : 0);
    const int32_t farD = std::max(std::abs(x - left), std::abs(x - right)) + std::max(std::abs(y - top), std::abs(y - bottom));
    // Blocks and rings that hold no tile the test could take a job at are
    // passed over; the tiles left are visited in the same order.
    WorkBlocks blocks;
    const bool skipping = !(needs & kNeedAnything) && World->Map.WorkSummary().InUse;
    if (skipping)
        blocks.Begin(World->Map.GetWorkSummary(), needs, player, tasks, x, y, farD, left, right, top, bottom);
    static constexpr int32_t kStart[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    static constexpr int32_t kStep[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (int32_t d = 1;; ++d) {
        if (d >= nearX + nearY && d <= farD && (!skipping || blocks.IsRingLive(d))) {
            for (int32_t k = 0; k < 4; ++k) {
                const int32_t side = (start + k) & 3;
                if (skipping && !blocks.IsSideLive(side, d))
                    continue;
                const int32_t stepX = kStep[side][0], stepY = kStep[side][1];
                const int32_t baseX = x + kStart[side][0] * d, baseY = y + kStart[side][1] * d;
                // The steps i of this side whose tile lies in the inner map
                // (both coordinates move by one a step), in the same order.
                const int32_t first = std::max({0, stepX > 0 ? left - baseX : baseX - right,
                                                stepY > 0 ? top - baseY : baseY - bottom});
                const int32_t last = std::min({d, stepX > 0 ? right - baseX : baseX - left,
                                               stepY > 0 ? bottom - baseY : baseY - top});
                const ptrdiff_t tileStep = stepX + stepY * stride;
                for (int32_t i = first; i <= last;) {
                    // The run of steps inside the block of step i.
                    int32_t end = last;
                    if (skipping) {
                        constexpr int32_t kLast = TileWorkSummary::kBlockSize - 1;
                        const int32_t bx = baseX + stepX * i, by = baseY + stepY * i;
                        const int32_t inX = stepX > 0 ? kLast - (bx & kLast) : (bx & kLast);
                        const int32_t inY = stepY > 0 ? kLast - (by & kLast) : (by & kLast);
                        end = std::min(last, i + std::min(inX, inY));
                        if (!blocks.IsBlockLive(bx, by)) {
                            i = end + 1;
                            continue;
                        }
                    }
                    MapElement* tile = elements + (baseX + stepX * i + (baseY + stepY * i) * stride);
                    for (; i <= end; ++i, tile += tileStep) {
                        const int32_t tx = baseX + stepX * i, ty = baseY + stepY * i;
                        // Hidden tiles first: on most maps they are most tiles,
                        // and most have no dig task.
                        if ((tile->FlagByte & kTileHidden) &&
                            !(tasks && tasks->MayHaveDigTask(tx, ty) && HasDigTask(*tasks, tx, ty)))
                            continue;
                        if (!MayHoldWork(*tile, needs, player, tasks))
                            continue;
                        if ((this->*test)(tx, ty, tile))
                            return 1;
                        // A test that found nothing may still have changed
                        // the map (a holder it displaced dropped what it
                        // carried): what the search read of the summary is
                        // read again.
                        if (skipping)
                            blocks.Refresh();
                    }
                }
            }
        }
        if (d > n || d > farD)
            return 0;
    }
}

int32_t CState::ImpClassifyNeighbour(int32_t column, int32_t row) const
{
    CPlayer* owner = ImpOwner();
    TaskStack* tasks = ImpTasks();
    if (!World || !owner || !World->IsTileOnMap(column, row))
        return 0;
    const MapElement* tile = World->GetMapElement(column, row);
    if (!tile)
        return 0;
    const uint16_t player = owner->TagId;
    const TerrainDefinition& terrain = tile->GetTerrain();
    if (IsSolidTerrain(terrain)) {
        if (tasks && HasDigTask(*tasks, column, row))
            return 1;
        if (tile->CanStartReinforcing(player))
            return 6;
        if (tile->CanContinueReinforcing(player))
            return 16;
        return 0;
    }
    if ((terrain.Flags & (kTerrainNoClaimA | kTerrainNoClaimB)) || tile->GetOwnerTag() == player ||
        !tile->IsBesideOwnedFloor(player))
        return 0;
    if (tile->GetRoomTag() != 0)
        return 5;
    return tile->GetOwnerTag() == NeutralPlayerId ? 3 : 4;
}

int32_t CState::ImpChooseSearchSide(int32_t column, int32_t row) const
{
    int32_t best = 0, bestRank = kClassRank[0];
    for (int32_t side = 0; side < 4; ++side) {
        const int32_t cls = ImpClassifyNeighbour(column + kSideOffsets[side][0], row + kSideOffsets[side][1]);
        if (kClassRank[cls] < bestRank) {
            bestRank = kClassRank[cls];
            best = side;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// The tile evaluations.

namespace {

bool DigTileStillValid(const MapElement& tile, int32_t type)
{
    return type == 1 ? tile.IsDestructibleSolid() : tile.IsNeutralSpecialWall();
}

} // namespace

int32_t CState::ImpEvaluateDig(int32_t column, int32_t row, MapElement* tile)
{
    TaskStack* tasks = ImpTasks();
    if (!tasks || !tile || !Creature || !World)
        return 0;
    int32_t type = 1;
    uint16_t id = 0;
    if (!tasks->FindTask(1, column, row, &id)) {
        type = 2;
        if (!tasks->FindTask(2, column, row, &id))
            return 0;
    }
    if (!DigTileStillValid(*tile, type)) {
        tasks->RemoveTaskById(id);
        return 0;
    }
    CCreature& c = *Creature;
    int32_t step = 1;
    uint16_t first = 0;
    GetSideOrder((c.Position.x >> 12) - column, (c.Position.y >> 12) - row, &step, &first);
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t side = (first + step * k + 8) & 3;
        const int32_t nx = column + kSideOffsets[side][0], ny = row + kSideOffsets[side][1];
        if (!World->IsTileOnMap(nx, ny))
            continue;
        const MapElement* neighbour = World->GetMapElement(nx, ny);
        if (!neighbour || IsSolidTerrain(neighbour->GetTerrain()))
            continue;
        if (!CanMoveToPosition(TileCentre(nx, ny), kMoveReach))
            continue;
        for (int32_t place = 0; place < 3; ++place) {
            if (type == 2 && IsPlaceBlockedByGold(*World, column, row, side, place))
                continue;
            const CFixedVector stand = DigStandPoint(column, row, side, place);
            CCreature* holder = ImpHolderOf(id, side, place);
            if (holder) {
                if (!ImpMayDisplace(*holder) ||
                    !(Distance2(c.Position, stand) < Distance2(holder->Position, stand) + 50))
                    continue;
                if (!holder->SetState(kStateFindWork))
                    return 0;
            }
            ImpReleaseTask();
            if (!ImpMoveTo(stand, type == 1 ? 13 : 25, kMoveWorker, 0))
                return 0;
            ImpRecordJob(id, column, row, side, place, type, place);
            return 1;
        }
    }
    return 0;
}

// The claim test shared by types 3 and 14: the first five conditions.
bool CState::ImpIsClaimCandidate(int32_t column, int32_t row, const MapElement& tile) const
{
    CPlayer* owner = ImpOwner();
    if (!owner || !World)
        return false;
    const uint16_t player = owner->TagId;
    const TerrainDefinition& terrain = tile.GetTerrain();
    if (tile.GetOwnerTag() == player || IsSolidTerrain(terrain) ||
        (terrain.Flags & (kTerrainNoClaimA | kTerrainNoClaimB)))
        return false;
    CDoor* door = nullptr;
    if (World->FindDoorOnTile(column, row, &door))
        return false;
    const uint16_t tileOwner = tile.GetOwnerTag();
    if (tileOwner != NeutralPlayerId && owner->IsAlliedWith(tileOwner))
        return false;
    return tile.IsBesideOwnedFloor(player);
}

int32_t CState::ImpTakeClaim(uint16_t id, int32_t column, int32_t row, int32_t arrival)
{
    CCreature& c = *Creature;
    const CFixedVector centre = TileCentre(column, row);
    CCreature* holder = ImpHolderOf(id, 0, 0);
    if (holder && (!ImpMayDisplace(*holder) || !(Distance2(c.Position, centre) < Distance2(holder->Position, centre))))
        return 0;
    ImpReleaseTask();
    if (!ImpMoveTo(centre, arrival, kMoveClaim, 0))
        return 0;
    if (holder && !holder->SetState(kStateFindWork))
        return 0;
    ImpRecordJob(id, column, row, 0, 0, 3, 0);
    return 1;
}

int32_t CState::ImpEvaluateClaim(int32_t column, int32_t row, MapElement* tile)
{
    TaskStack* tasks = ImpTasks();
    CPlayer* owner = ImpOwner();
    if (!tasks || !owner || !tile || !Creature || !ImpIsClaimCandidate(column, row, *tile))
        return 0;
    int32_t kind = 0, arrival = 15;
    if (tile->IsNeutralFloorSpecial()) {
        kind = 0;
        arrival = 15;
    } else if (tile->IsEnemyFloorSpecial(owner->TagId)) {
        kind = 2;
        arrival = 19;
    } else if (tile->IsAttackableByPlayer(owner->TagId)) {
        kind = 1;
        arrival = 17;
    } else {
        return 0;
    }
    uint16_t id = 0;
    if (!tasks->FindTask(3, column, row, &id)) {
        if (!tasks->AddTask(3, column, row, &id))
            return 0;
    }
    tasks->SetTaskData(id, uint16_t(kind));
    return ImpTakeClaim(id, column, row, arrival);
}

int32_t CState::ImpEvaluateClaimRequest(int32_t column, int32_t row, MapElement* tile)
{
    TaskStack* tasks = ImpTasks();
    if (!tasks || !tile || !Creature || !World || !ImpIsClaimCandidate(column, row, *tile))
        return 0;
    uint16_t request = 0;
    if (!tasks->FindTask(14, column, row, &request))
        return 0;
    if (!tile->IsNeutralFloorSpecial()) {
        tasks->RemoveTaskById(request);
        return 0;
    }
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
            uint16_t dig = 0;
            if ((dx != 0 || dy != 0) && tasks->FindTask(1, column + dx, row + dy, &dig))
                return 0;
        }
    uint16_t id = 0;
    if (!tasks->FindTask(3, column, row, &id) && !tasks->AddTask(3, column, row, &id))
        return 0;
    tasks->RemoveTaskById(request);
    tasks->SetTaskData(id, 0);
    return ImpTakeClaim(id, column, row, 15);
}

namespace {

// Whether the player may start reinforcing this wall (type 6).
bool IsReinforceable(const MapElement& tile, uint16_t player)
{
    const TerrainDefinition& terrain = tile.GetTerrain();
    if (!tile.IsDestructibleSolid() || terrain.SpecialValue != 0)
        return false;
    const uint16_t owner = tile.GetOwnerTag();
    if (owner == player)
        return (terrain.Flags & 4) && tile.Health < terrain.FullHealth / 2;
    if (owner == NeutralPlayerId) {
        if (terrain.Flags & 4)
            return tile.Health < terrain.FullHealth / 2 && tile.IsBesideOwnedFloor(player);
        return tile.Health < terrain.FullHealth;
    }
    return false;
}

} // namespace

int32_t CState::ImpEvaluateReinforce(int32_t column, int32_t row, MapElement* tile)
{
    TaskStack* tasks = ImpTasks();
    CPlayer* owner = ImpOwner();
    if (!tasks || !owner || !tile || !Creature || !World)
        return 0;
    const uint16_t player = owner->TagId;
    // A wall of the player's own below half health is reinforced as one it
    // goes on reinforcing (type 16): the start-reinforcing state works on
    // unowned walls only, and would hand a type-6 job at an own wall back at
    // once, for the worker to take it again the next turn, for good.
    int32_t type = 0;
    if (IsReinforceable(*tile, player) && tile->GetOwnerTag() != player)
        type = 6;
    else if (tile->CanContinueReinforcing(player))
        type = 16;
    else
        return 0;
    uint16_t id = 0;
    if (!tasks->FindTask(type, column, row, &id) && !tasks->AddTask(type, column, row, &id))
        return 0;
    CCreature& c = *Creature;
    const CFixedVector wall = TileCentre(column, row);
    int32_t step = 1;
    uint16_t first = 0;
    GetSideOrder((c.Position.x >> 12) - column, (c.Position.y >> 12) - row, &step, &first);
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t side = (first + step * k + 8) & 3;
        const int32_t nx = column + kSideOffsets[side][0], ny = row + kSideOffsets[side][1];
        if (!World->IsTileOnMap(nx, ny))
            continue;
        const MapElement* neighbour = World->GetMapElement(nx, ny);
        if (!neighbour || IsSolidTerrain(neighbour->GetTerrain()) || neighbour->GetOwnerTag() != player)
            continue;
        CCreature* holder = ImpHolderOf(id, side, 0);
        if (holder && (!ImpMayDisplace(*holder) || !(Distance2(c.Position, wall) < Distance2(holder->Position, wall))))
            continue;
        ImpReleaseTask();
        if (!ImpMoveTo(ReinforceStandPoint(column, row, side), type == 6 ? 21 : 23, kMoveWorker, 0))
            return 0;
        if (holder && !holder->SetState(kStateFindWork))
            return 0;
        ImpRecordJob(id, column, row, side, 0, type, 0);
        return 1;
    }
    return 0;
}

int32_t CState::ImpEvaluateDoor(int32_t column, int32_t row, MapElement* tile)
{
    TaskStack* tasks = ImpTasks();
    if (!tasks || !tile || !Creature || !World)
        return 0;
    uint16_t id = 0;
    if (tasks->GetTaskCount(11) == 0 || !tasks->FindTask(11, column, row, &id))
        return 0;
    if (!tile->HasDoorFlag()) {
        tasks->RemoveTaskById(id);
        return 0;
    }
    CCreature& c = *Creature;
    int32_t step = 1;
    uint16_t first = 0;
    GetSideOrder((c.Position.x >> 12) - column, (c.Position.y >> 12) - row, &step, &first);
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t side = (first + step * k + 8) & 3;
        const int32_t nx = column + kSideOffsets[side][0], ny = row + kSideOffsets[side][1];
        if (!World->IsTileOnMap(nx, ny))
            continue;
        const MapElement* neighbour = World->GetMapElement(nx, ny);
        if (!neighbour || IsSolidTerrain(neighbour->GetTerrain()) || !CanMoveToPosition(TileCentre(nx, ny), kMoveReach))
            continue;
        const CFixedVector stand = DigStandPoint(column, row, side, 1);
        CCreature* holder = ImpHolderOf(id, side, 1);
        if (holder) {
            if (!ImpMayDisplace(*holder) || !(Distance2(c.Position, stand) < Distance2(holder->Position, stand) + 50))
                continue;
            if (!holder->SetState(kStateFindWork))
                return 0;
        }
        ImpReleaseTask();
        if (!ImpMoveTo(stand, 38, kMoveWorker, 0))
            continue;
        ImpRecordJob(id, column, row, side, 1, 1, 1);
        return 1;
    }
    return 0;
}

namespace {

constexpr uint32_t kObjectSpecial = 0x4;    // a library item
constexpr uint32_t kObjectSparkles = 0x8;   // a library item
constexpr uint32_t kObjectCrate = 0x10;
constexpr uint8_t kRoomLibrary = 6;
constexpr uint8_t kRoomWorkshop = 10;
constexpr int32_t kTaskCarry = 8;
constexpr int32_t kStateAtObject = 30;

} // namespace

// A loose book or crate on a tile of the owner's (or of a terrain with
// flag 0x80) that a reachable library or workshop with space would take:
// the worker goes to it to carry it there. A crate that serves one of the
// owner's blueprints goes to the blueprint instead.
int32_t CState::ImpEvaluateCarry(int32_t column, int32_t row, MapElement* tile)
{
    TaskStack* tasks = ImpTasks();
    CPlayer* owner = ImpOwner();
    if (!tasks || !owner || !tile || !Creature || !World)
        return 0;
    if (tile->GetOwnerTag() != owner->TagId && !(tile->GetTerrain().Flags & kTerrainNoClaimA))
        return 0;
    if (ImpHasGold(1))
        return 0;
    CCreature& c = *Creature;
    // The tags first: a refused object is passed over, and the searches
    // below may move nothing, but a crate job changes the worker's state.
    std::vector<uint16_t> tags;
    WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
        if (thing->Type == kThingObject)
            tags.push_back(thing->TagId);
    });
    for (uint16_t tag : tags) {
        CObject* object = IsTagAlive(tag) ? TagCast<CObject>(ThingTagTable[tag]) : nullptr;
        if (!object || object->Type != kThingObject || object->IsDead() || object->PlayerId != NeutralPlayerId ||
            object->IsBeingDragged())
            continue;
        const uint32_t flags = object->TypeFlags();
        uint8_t roomType = 0;
        if (flags & kObjectSpecial) {
            if (object->RoomId != 0)
                continue;
            roomType = kRoomLibrary;
        } else if (flags & kObjectCrate) {
            if (ImpTakeCrateTask(object))
                return 1;
            roomType = kRoomWorkshop;
        } else if (flags & kObjectSparkles) {
            roomType = kRoomLibrary;
        } else {
            continue;
        }
        const int32_t size = object->TypeData ? object->TypeData->StorageSize : 0;
        CRoom* room = nullptr;
        if (!owner->FindNearestReachableRoomWithSpace(&c, roomType, size, c.Position, &room, kMoveReach) || !room)
            continue;
        // A library item goes only to a library with a place left for it
        // (one that refuses it would have it brought back for ever).
        if (roomType == kRoomLibrary && !room->HasFreeResearchItemPlace())
            continue;
        if (!CanMoveToPosition(object->Position, kMoveReach))
            continue;
        uint16_t id = 0;
        if (!tasks->FindTask(kTaskCarry, column, row, &id) && !tasks->AddTask(kTaskCarry, column, row, &id))
            return 0;
        CCreature* holder = ImpHolderOf(id, 0, 0);
        if (holder) {
            if (!ImpMayDisplace(*holder) ||
                !(Distance2(c.Position, object->Position) < Distance2(holder->Position, object->Position)))
                continue;
            if (!holder->SetState(kStateFindWork))
                return 0;
        }
        ImpReleaseTask();
        if (!ImpMoveTo(object->Position, kStateAtObject, kMoveWorker, 0))
            continue;
        ImpRecordJob(id, column, row, 0, 0, kTaskCarry, 0);
        return 1;
    }
    return 0;
}


// ---------------------------------------------------------------------------
// The list searches.

int32_t CState::ImpFindDigTask(int32_t range)
{
    TaskStack* tasks = ImpTasks();
    if (!tasks || !Creature || !World)
        return 0;
    CCreature& c = *Creature;
    const int32_t wx = c.Position.x >> 12, wy = c.Position.y >> 12;
    // The walk of the type-1 list, then the type-2 list, keeps the first
    // task of the smallest distance that has a place to offer. The lists
    // are walked once to drop stale tasks and measure the rest; the tasks
    // are then tried nearest first (list order among equals), so that the
    // route queries, the cost of the search, are asked only of the tasks
    // that could win.
    using Measured = ImpMeasuredTask;
    std::vector<Measured>& measured = m_impScratch;
    measured.clear();
    int32_t seq = 0;
    for (int32_t type = 1; type <= 2; ++type) {
        WorkerTask task;
        bool more = tasks->GetFirstTask(type, &task) != 0;
        while (more) {
            WorkerTask next;
            const bool hasNext = tasks->GetNextTask(task.Id, &next) != 0;
            const int32_t tx = task.X, ty = task.Y;
            MapElement* tile = World->GetMapElement(tx, ty);
            if (!tile || !DigTileStillValid(*tile, type)) {
                tasks->RemoveTaskById(task.Id);
            } else {
                const CFixedVector from =
                    type == 2 && LastTaskType == 2 ? TileCentre(ImpTaskPositionX, ImpTaskPositionY) : c.Position;
                const int64_t d = Distance2(from, TileCentre(tx, ty));
                if (d < range)
                    measured.push_back(Measured{d, seq, task.Id, type, tx, ty});
            }
            ++seq;
            if (!hasNext)
                break;
            task = next;
        }
    }
    std::sort(measured.begin(), measured.end(),
              [](const Measured& a, const Measured& b) { return a.d != b.d ? a.d < b.d : a.seq < b.seq; });

    uint16_t bestId = 0;
    int32_t bestType = 0, bestSide = 0, bestPlace = 0, bestX = 0, bestY = 0;
    CCreature* bestHolder = nullptr;
    for (const Measured& m : measured) {
        const int32_t type = m.type, tx = m.x, ty = m.y;
        const int64_t d = m.d;
        int32_t step = 1;
        uint16_t first = 0;
        GetSideOrder(wx - tx, wy - ty, &step, &first);
        bool taken = false;
        for (int32_t k = 0; k < 4 && !taken; ++k) {
            const int32_t side = (first + step * k + 8) & 3;
            const int32_t nx = tx + kSideOffsets[side][0], ny = ty + kSideOffsets[side][1];
            if (!World->IsTileOnMap(nx, ny))
                continue;
            const MapElement* neighbour = World->GetMapElement(nx, ny);
            if (!neighbour || IsSolidTerrain(neighbour->GetTerrain()))
                continue;
            const CFixedVector reference = type == 1 ? TileCentre(nx, ny) : TileCorner(nx, ny);
            // The route query gates the whole side; it is asked only once a
            // place of the side would be a candidate.
            int32_t reachable = -1;
            for (int32_t place = 0; place < 3; ++place) {
                if (type == 2 && IsPlaceBlockedByGold(*World, tx, ty, side, place))
                    continue;
                CCreature* holder = ImpHolderOf(m.id, side, place);
                bool candidate = false;
                bool free = false;
                if (!holder) {
                    candidate = true;
                    free = true;
                } else if (ImpMayDisplace(*holder)) {
                    const int64_t theirs = Distance2(holder->Position, reference);
                    const int64_t mine = type == 1 ? d : Distance2(c.Position, reference);
                    candidate = theirs > mine;
                }
                if (!candidate)
                    continue;
                if (reachable < 0)
                    reachable = CanMoveToPosition(reference, kMoveReach) ? 1 : 0;
                if (reachable == 0)
                    break;
                bestId = m.id;
                bestType = type;
                bestSide = side;
                bestPlace = place;
                bestX = tx;
                bestY = ty;
                bestHolder = holder;
                if (free) {
                    taken = true;
                    break;
                }
            }
        }
        if (bestId != 0)
            break;
    }
    if (bestId == 0)
        return 0;
    if (bestHolder && !bestHolder->SetState(kStateFindWork))
        return 0;
    ImpReleaseTask();
    if (!ImpMoveTo(DigStandPoint(bestX, bestY, bestSide, bestPlace), bestType == 1 ? 13 : 25, kMoveWorker, 0))
        return 0;
    ImpRecordJob(bestId, bestX, bestY, bestSide, bestPlace, bestType, bestPlace);
    return 1;
}

int32_t CState::ImpFindDoorTask(int32_t range)
{
    TaskStack* tasks = ImpTasks();
    if (!tasks || !Creature || !World)
        return 0;
    CCreature& c = *Creature;
    const int32_t wx = c.Position.x >> 12, wy = c.Position.y >> 12;
    int64_t best = range;
    uint16_t bestId = 0;
    int32_t bestSide = 0, bestX = 0, bestY = 0;
    CCreature* bestHolder = nullptr;
    WorkerTask task;
    bool more = tasks->GetFirstTask(11, &task) != 0;
    while (more) {
        WorkerTask next;
        const bool hasNext = tasks->GetNextTask(task.Id, &next) != 0;
        const int32_t tx = task.X, ty = task.Y;
        MapElement* tile = World->GetMapElement(tx, ty);
        if (!tile || !tile->HasDoorFlag()) {
            tasks->RemoveTaskById(task.Id);
        } else {
            const int64_t d = Distance2(c.Position, TileCentre(tx, ty));
            if (d < best) {
                int32_t step = 1;
                uint16_t first = 0;
                GetSideOrder(wx - tx, wy - ty, &step, &first);
                for (int32_t k = 0; k < 4; ++k) {
                    const int32_t side = (first + step * k + 8) & 3;
                    const int32_t nx = tx + kSideOffsets[side][0], ny = ty + kSideOffsets[side][1];
                    if (!World->IsTileOnMap(nx, ny))
                        continue;
                    const MapElement* neighbour = World->GetMapElement(nx, ny);
                    if (!neighbour || IsSolidTerrain(neighbour->GetTerrain()))
                        continue;
                    const CFixedVector reference = TileCentre(nx, ny);
                    CCreature* holder = ImpHolderOf(task.Id, side, 1);
                    if (holder && !(ImpMayDisplace(*holder) && Distance2(holder->Position, reference) > d))
                        continue;
                    if (!CanMoveToPosition(reference, kMoveReach))
                        continue;
                    best = d;
                    bestId = task.Id;
                    bestSide = side;
                    bestX = tx;
                    bestY = ty;
                    bestHolder = holder;
                    if (!holder)
                        break;
                }
            }
        }
        if (!hasNext)
            break;
        task = next;
    }
    if (bestId == 0)
        return 0;
    if (bestHolder && !bestHolder->SetState(kStateFindWork))
        return 0;
    ImpReleaseTask();
    if (!ImpMoveTo(DigStandPoint(bestX, bestY, bestSide, 1), 38, kMoveWorker, 0))
        return 0;
    ImpRecordJob(bestId, bestX, bestY, bestSide, 1, 1, 1);
    return 1;
}

int32_t CState::ImpCheckClaimOnTheWay()
{
    // Called when the worker has just entered a new tile: a walk to a job far
    // off claims the floor it passes over when that floor has a claim
    // request, and the job chooser picks up the old job afterwards.
    if (!Creature || !World || GetGroup() != kStateGroupWorker)
        return 0;
    CCreature& c = *Creature;
    if (c.CarryingId != 0 || c.DraggingId != 0)
        return 0;
    const int32_t column = c.Position.x >> 12, row = c.Position.y >> 12;
    if (std::abs(column - ImpTaskPositionX) <= 2 && std::abs(row - ImpTaskPositionY) <= 2)
        return 0;
    if (!MayClaimOnTheWay(LastTaskType))
        return 0;
    if (!World->IsTileOnMap(column, row) ||
        !ImpEvaluateTaskAtTile(14, column, row, World->GetMapElement(column, row)))
        return 0;
    SetStateBeforeUtilityState(kStateFindWork);
    return 1;
}
