// A player's dragged room areas: a placement (command 47) or a sale
// (command 49) is recorded, then the player's turn works one diagonal of
// the rectangle a turn, from the end corner towards the start corner,
// paying (or refunding) tile by tile.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"

namespace {

constexpr int32_t kPlacementEffect = 81;
// One and a half tile sides, with 4096 units to a tile.
constexpr int32_t kPlacementEffectHeight = 6144;
constexpr int32_t kAreaTooDearMessage = 55;

// Falls back to the open room manager's world when the player's manager has none. The result can
// still be null.
CWorld* WorldOf(const CPlayer& player)
{
    if (player.Manager && player.Manager->World)
        return player.Manager->World;
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

// Areas of these types are worked out by GetBridgeArea as joined tiles; other types are tested
// tile by tile.
bool IsBridgeRoomType(uint8_t type)
{
    return type == 8 || type == 17 || type == 22;
}

// Both corners belong to the rectangle, so columns 3 to 5 have a width of 3. The sizes are 64-bit
// so that their product does not overflow.
struct Rect {
    int32_t minX, minY, maxX, maxY;
    int64_t Width() const { return int64_t(maxX) - minX + 1; }
    int64_t Height() const { return int64_t(maxY) - minY + 1; }
};

// limit must be at least 1, or the bounds of std::clamp would be reversed; ClampedRect rejects an
// empty map before calling this.
int32_t ClampTo(int64_t value, int32_t limit)
{
    return int32_t(std::clamp<int64_t>(value, 0, int64_t(limit) - 1));
}

// Both corners into the map, sorted; false with no open map.
bool ClampedRect(const CWorld* world, int64_t x1, int64_t y1, int64_t x2, int64_t y2, Rect& out)
{
    if (!world || !world->Map.Opened || world->Map.Width == 0 || world->Map.Height == 0)
        return false;
    const int32_t w = int32_t(world->Map.Width);
    const int32_t h = int32_t(world->Map.Height);
    // A rectangle wholly outside the map collapses onto its edge instead of being refused: columns
    // -5 to -2 become column 0.
    out = Rect{ClampTo(std::min(x1, x2), w), ClampTo(std::min(y1, y2), h), ClampTo(std::max(x1, x2), w),
               ClampTo(std::max(y1, y2), h)};
    return true;
}

// Column 3 gives 3 * 4096 + 2048 = 14336, the middle of the tile.
CFixedVector TileCentre(int32_t column, int32_t row, int32_t height)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, height};
}

// A terrain of the tile that a bridge of the type crosses.
bool IsCrossingTile(const MapElement& element, const RoomDefinition& type)
{
    // Water and lava are matched separately, so a type with only the water flag does not cross
    // lava.
    const uint32_t flags = element.GetTerrain().Flags;
    return ((flags & kTerrainWater) && (type.Flags & kRoomFlagOnWater)) ||
           ((flags & kTerrainLava) && (type.Flags & kRoomFlagOnLava));
}

// The walk of one record this turn: the start and end corners clamped into
// the map, and the tiles of the diagonal front, from the end corner's
// column towards the start corner's.
struct Walk {
    // The corners keep the direction of the drag, which area loses by sorting. t is the front's
    // distance from the end corner, counted in columns plus rows.
    int32_t sx, sy, ex, ey;
    int32_t stepX, stepY;
    int64_t t;
    Rect area;
    // A record from a later turn (a saved game's) finishes at once.
    bool Overdue() const { return t < 0; }
};

// False means there is no open map to walk on; the callers then clear the record.
bool StartWalk(const CWorld* world, const PlayerRoomPlacmentInfo& record, Walk& walk)
{
    Rect area;
    if (!ClampedRect(world, record.StartX, record.StartY, record.EndX, record.EndY, area))
        return false;
    const int32_t w = int32_t(world->Map.Width);
    const int32_t h = int32_t(world->Map.Height);
    walk.sx = ClampTo(record.StartX, w);
    walk.sy = ClampTo(record.StartY, h);
    walk.ex = ClampTo(record.EndX, w);
    walk.ey = ClampTo(record.EndY, h);
    // The steps lead from the end corner back to the start. With equal columns or rows the step is
    // 1 but has no effect, since WalkFront stays between the corners.
    walk.stepX = walk.sx < walk.ex ? -1 : 1;
    walk.stepY = walk.sy < walk.ey ? -1 : 1;
    // A front that has passed the start corner (the record missed its
    // finishing turn while an earlier record finished) walks the last
    // diagonal, the start corner, and so finishes this turn.
    const int64_t last = int64_t(std::abs(walk.sx - walk.ex)) + std::abs(walk.sy - walk.ey);
    // With start (2,2) and end (5,4), last is 3 + 2 = 5. A record begun on turn 100 has t = 3 on
    // turn 103, and t stays at 5 from turn 105 on.
    walk.t = std::min(int64_t(world->GetGameTurn()) - record.GameTickInitiated, last);
    walk.area = area;
    return true;
}

// Calls visit(x, y) for the front's tiles in the rows between the corners;
// visit answers false to stop the walk.
template <class Visit>
void WalkFront(const Walk& walk, Visit&& visit)
{
    // Each tile visited lies t steps from the end corner. For end (5,4), start (2,2) and t = 3,
    // the candidates are (5,1), (4,2), (3,3) and (2,4); the first is outside the rows and is
    // skipped.
    const int64_t dx = std::abs(walk.sx - walk.ex);
    // A negative t makes last negative, so an overdue walk visits no tile.
    const int64_t last = std::min(dx, walk.t);
    const int32_t low = std::min(walk.sy, walk.ey);
    const int32_t high = std::max(walk.sy, walk.ey);
    for (int64_t l = 0; l <= last; ++l) {
        const int64_t x = walk.ex + l * walk.stepX;
        const int64_t y = walk.ey + (walk.t - l) * walk.stepY;
        // This has to skip, not stop: the row starts farthest from the end corner and comes back
        // into range as l grows.
        if (y < low || y > high)
            continue;
        if (!visit(int32_t(x), int32_t(y)))
            return;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Starting.

int32_t CPlayer::StartRoomPlacement(uint8_t roomType, int32_t corner1, int32_t corner2)
{
    // Checks the cost of the whole area now, but only records the placement. The tiles are built
    // by ProcessRoomPlacements over the following turns, with money tested again at each one.
    CWorld* world = WorldOf(*this);
    const RoomDefinition* type = roomType != 0 && world ? world->GetRoomType(roomType) : nullptr;
    if (!type || !type->IsBuildable())
        return 0;
    PlayerRoomPlacmentInfo* record = nullptr;
    // A RoomTypeId of 0 marks a free slot, and the first free one is taken. With every slot in use
    // the request is refused.
    for (PlayerRoomPlacmentInfo& candidate : RoomPlacementInfo)
        if (!record && candidate.RoomTypeId == 0)
            record = &candidate;
    if (!record)
        return 0;
    // Each corner packs the column in the low 16 bits and the row in the high 16, both signed:
    // 0x0005FFFF is column -1, row 5. The shift is done unsigned so the sign bit is not smeared.
    const int32_t x1 = int16_t(corner1 & 0xFFFF);
    const int32_t y1 = int16_t(uint32_t(corner1) >> 16);
    const int32_t x2 = int16_t(corner2 & 0xFFFF);
    const int32_t y2 = int16_t(uint32_t(corner2) >> 16);
    Rect area;
    if (!ClampedRect(world, x1, y1, x2, y2, area))
        return 0;
    int64_t cost = 0;
    if (!CanAffordRoomArea(roomType, area.minX, area.minY, area.maxX, area.maxY, &cost)) {
        // Small areas fail without a message: 2 by 3 tiles give 1 * 2 = 2, while 3 by 3 give 4 and
        // do report. An area one tile wide gives 0.
        if (cost > int64_t(Money) && (area.Width() - 1) * (area.Height() - 1) > 2)
            world->MessageQueue.AddMessage(kAreaTooDearMessage, TagId, 2, 0, 1);
        return 0;
    }
    *record = PlayerRoomPlacmentInfo{};
    record->RoomTypeId = roomType;
    // The corners are stored as dragged, neither sorted nor clamped, because their order sets the
    // direction of the walk. StartWalk clamps them each turn.
    record->StartX = x1;
    record->StartY = y1;
    record->EndX = x2;
    record->EndY = y2;
    record->GameTickInitiated = int32_t(world->GetGameTurn());
    // Paired with the EndAreaPlacement call that ProcessRoomPlacements makes for the same
    // rectangle when the record finishes.
    world->Rooms.BeginAreaPlacement(roomType, TagId, area.minX, area.minY, area.maxX, area.maxY);
    return 1;
}

int32_t CPlayer::StartRoomRemoval(int32_t kind, int32_t corner1, int32_t corner2)
{
    // Has its own set of records, apart from the placements. kind is not looked up as a room type;
    // ProcessRoomRemovals only tests the stored value against 0 to see that the slot is in use.
    CWorld* world = WorldOf(*this);
    if (kind == 0 || !world)
        return 0;
    PlayerRoomPlacmentInfo* record = nullptr;
    for (PlayerRoomPlacmentInfo& candidate : RoomRemovalInfo)
        if (!record && candidate.RoomTypeId == 0)
            record = &candidate;
    if (!record)
        return 0;
    Rect area;
    if (!ClampedRect(world, int16_t(corner1 & 0xFFFF), int16_t(uint32_t(corner1) >> 16), int16_t(corner2 & 0xFFFF),
                     int16_t(uint32_t(corner2) >> 16), area))
        return 0;
    // Sorted: the sale walks from the bottom-right corner to the top-left.
    *record = PlayerRoomPlacmentInfo{};
    record->RoomTypeId = uint8_t(kind);
    record->StartX = area.minX;
    record->StartY = area.minY;
    record->EndX = area.maxX;
    record->EndY = area.maxY;
    record->GameTickInitiated = int32_t(world->GetGameTurn());
    // Called before any tile is sold; its counterpart is UpdateRoomsInArea, once the sale has
    // finished.
    world->Rooms.FindRoomsAroundArea(area.minX, area.minY, area.maxX, area.maxY);
    return 1;
}

int32_t CPlayer::IsPlacingRoom() const
{
    // A record counts from StartRoomPlacement until ProcessRoomPlacements clears it.
    for (const PlayerRoomPlacmentInfo& record : RoomPlacementInfo)
        if (record.RoomTypeId != 0)
            return 1;
    return 0;
}

int32_t CPlayer::IsRemovingRoom() const
{
    for (const PlayerRoomPlacmentInfo& record : RoomRemovalInfo)
        if (record.RoomTypeId != 0)
            return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Advancing.

void CPlayer::ProcessRoomPlacements()
{
    // Every active record can advance a diagonal in one turn, but the call returns after the first
    // that finishes. Records behind it wait a turn, which is why StartWalk caps t.
    CWorld* world = WorldOf(*this);
    if (!world)
        return;
    std::vector<uint32_t> grid;
    for (PlayerRoomPlacmentInfo& record : RoomPlacementInfo) {
        if (record.RoomTypeId == 0)
            continue;
        // Copied because the record is cleared before EndAreaPlacement needs the type.
        const uint8_t roomType = record.RoomTypeId;
        const RoomDefinition* type = world->GetRoomType(roomType);
        Walk walk{};
        if (!type || !StartWalk(world, record, walk)) {
            // A saved record of a type the world lacks, or no map.
            record = PlayerRoomPlacmentInfo{};
            continue;
        }
        const Rect& area = walk.area;
        const bool bridge = IsBridgeRoomType(roomType);
        if (bridge)
            grid.assign(size_t(area.Width() * area.Height()), 0);
        // Works the bridge area out afresh at each call, so tiles built earlier in the walk are
        // taken into account. Cells run row by row: in an area from (2,2) with width 4, tile (4,3)
        // is cell 1 * 4 + 2 = 6.
        const auto marked = [&](int32_t x, int32_t y) {
            GetBridgeArea(roomType, area.minX, area.minY, area.maxX, area.maxY, grid.data(), grid.size());
            return grid[size_t((int64_t(y) - area.minY) * area.Width() + (x - area.minX))] != 0;
        };
        // An overdue walk has no tiles to visit, so it must be marked finished here or the record
        // would stay.
        bool finished = walk.Overdue();
        WalkFront(walk, [&](int32_t x, int32_t y) {
            enum { Costed, NotBuildable, TooDear } outcome = NotBuildable;
            int64_t cost = 0;
            // CanAffordRoomArea returns 0 both for an unusable tile and for lack of money. Only
            // the second leaves a cost, and only the second ends the placement; an unusable tile
            // is passed over.
            if (!bridge) {
                if (CanAffordRoomArea(roomType, x, y, x, y, &cost))
                    outcome = Costed;
                else
                    outcome = cost != 0 ? TooDear : NotBuildable;
            } else if (int64_t(type->CostPerTile) > int64_t(Money)) {
                // For bridges the price comes before the tile test, so money short of one tile
                // ends the placement even on a tile that could not be built.
                outcome = TooDear;
            } else if (marked(x, y)) {
                outcome = Costed;
                cost = type->CostPerTile;
            }
            if (outcome == Costed) {
                // Bridge tiles set the skipTileTest argument, since marked has already accepted
                // them, including tiles that qualify only by being joined to others.
                if (!bridge)
                    BuildRoomTile(x, y, roomType, uint32_t(record.GameTickInitiated), 0, 0, 8);
                else if (marked(x, y))
                    BuildRoomTile(x, y, roomType, uint32_t(record.GameTickInitiated), 0, 1, 8);
                world->CreateEffectAt(kPlacementEffect, TagId, TileCentre(x, y, kPlacementEffectHeight), 0, nullptr);
                // A running total for the value effect alone, held at the 16-bit limit: 65000 plus
                // 1000 shows as 65535.
                record.DisplayedCost = uint16_t(std::min<int64_t>(int64_t(record.DisplayedCost) + cost, 65535));
            }
            // The start corner is the sole tile of the last diagonal, so reaching it ends the
            // record whether or not it could be built.
            if (outcome == TooDear || (x == walk.sx && y == walk.sy)) {
                finished = true;
                return false;
            }
            return true;
        });
        if (!finished)
            continue;
        if (record.DisplayedCost > 0)
            world->ShowValueEffect(TagId, TileCentre(walk.sx, walk.sy, 0), record.DisplayedCost, 0);
        record = PlayerRoomPlacmentInfo{};
        world->Rooms.EndAreaPlacement(roomType, TagId, area.minX, area.minY, area.maxX, area.maxY);
        // A later record finishes in a later turn.
        return;
    }
}

void CPlayer::ProcessRoomRemovals()
{
    // Follows the same walk as the placements, one diagonal a turn and at most one finished record
    // a call, but with no money test that could end it early.
    CWorld* world = WorldOf(*this);
    if (!world)
        return;
    for (PlayerRoomPlacmentInfo& record : RoomRemovalInfo) {
        if (record.RoomTypeId == 0)
            continue;
        Walk walk{};
        if (!StartWalk(world, record, walk)) {
            record = PlayerRoomPlacmentInfo{};
            continue;
        }
        bool finished = walk.Overdue();
        WalkFront(walk, [&](int32_t x, int32_t y) {
            SellRoomTile(x, y, 1);
            if (x == walk.sx && y == walk.sy) {
                finished = true;
                return false;
            }
            return true;
        });
        if (!finished)
            continue;
        const Rect area = walk.area;
        record = PlayerRoomPlacmentInfo{};
        // Runs once, after the last tile is sold, and not after each diagonal.
        world->Rooms.UpdateRoomsInArea(area.minX, area.minY, area.maxX, area.maxY);
        return;
    }
}

// ---------------------------------------------------------------------------
// Costs and the bridge area.

int32_t CPlayer::CanAffordRoomArea(uint8_t roomType, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int64_t* cost)
{
    // Returns 0 with a cost of 0 when nothing can be built, and 0 with the full cost when money is
    // short. Three buildable tiles at 100 with 250 in hand give a cost of 300 and a result of 0.
    int64_t localCost = 0;
    // A caller that does not want the cost may pass null.
    if (!cost)
        cost = &localCost;
    *cost = 0;
    CWorld* world = WorldOf(*this);
    const RoomDefinition* type = world ? world->GetRoomType(roomType) : nullptr;
    Rect area;
    if (!type || !ClampedRect(world, x1, y1, x2, y2, area))
        return 0;
    int64_t count = 0;
    // The count for a bridge includes tiles reached through their neighbours, which a tile-by-tile
    // test would leave out.
    if (IsBridgeRoomType(roomType)) {
        std::vector<uint32_t> grid(size_t(area.Width() * area.Height()), 0);
        count = GetBridgeArea(roomType, area.minX, area.minY, area.maxX, area.maxY, grid.data(), grid.size());
    } else {
        for (int32_t y = area.minY; y <= area.maxY; ++y)
            for (int32_t x = area.minX; x <= area.maxX; ++x)
                count += world->CanBuildRoomOnTile(x, y, TagId, roomType) ? 1 : 0;
    }
    if (count == 0)
        return 0;
    // Money may be negative (a debt): compared signed, in 64 bits.
    *cost = count * int64_t(type->CostPerTile);
    return int64_t(Money) >= *cost ? 1 : 0;
}

// Marks the tiles a bridge can cover and returns their number. grid is the caller's and is laid
// out row by row from the top-left corner of the clamped rectangle.
int32_t CPlayer::GetBridgeArea(uint8_t roomType, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY,
                               uint32_t* grid, size_t cells)
{
    CWorld* world = WorldOf(*this);
    const RoomDefinition* type = world ? world->GetRoomType(roomType) : nullptr;
    Rect area;
    if (!type || !grid || !ClampedRect(world, minX, minY, maxX, maxY, area))
        return 0;
    const int64_t width = area.Width();
    const size_t total = size_t(width * area.Height());
    // A grid that is too small is refused before anything is written to it.
    if (cells < total)
        return 0;
    // Clearing first lets a caller use the same buffer again.
    std::fill(grid, grid + total, 0u);
    // The buildable crossing tiles, row by row, then every crossing tile
    // joined to them by sides inside the rectangle: the tiles that repeated
    // passes would mark, found with one queue.
    std::vector<uint32_t> queue;
    queue.reserve(total);
    const CMap& map = world->Map;
    const auto crossing = [&](int32_t x, int32_t y) {
        return IsCrossingTile(*map.GetMapElement(uint32_t(x), uint32_t(y)), *type);
    };
    for (int32_t y = area.minY; y <= area.maxY; ++y)
        for (int32_t x = area.minX; x <= area.maxX; ++x)
            if (crossing(x, y) && world->CanBuildRoomOnTile(x, y, TagId, roomType)) {
                const uint32_t cell = uint32_t((int64_t(y) - area.minY) * width + (x - area.minX));
                grid[cell] = 1;
                queue.push_back(cell);
            }
    // The queue grows while it is read, so it is walked by index. A cell is marked when it is
    // queued and thus enters only once, which ends the loop. With width 3, cell 4 is column 1, row
    // 1.
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t cx = int32_t(queue[head] % uint32_t(width));
        const int32_t cy = int32_t(queue[head] / uint32_t(width));
        const int32_t near[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
        for (const auto& n : near) {
            // Without the column test a neighbour would wrap into another row: with width 3, the
            // cell right of cell 2 would be cell 3, the start of the next row.
            if (n[0] < 0 || n[1] < 0 || n[0] >= width || int64_t(n[1]) >= area.Height())
                continue;
            const uint32_t cell = uint32_t(int64_t(n[1]) * width + n[0]);
            // Queue positions are relative to the rectangle, so its corner is added back to reach
            // the map tile.
            if (grid[cell] || !crossing(area.minX + n[0], area.minY + n[1]))
                continue;
            grid[cell] = 1;
            queue.push_back(cell);
        }
    }
    // Each marked cell was queued exactly once, so the queue's length is the count.
    return int32_t(queue.size());
}

// ---------------------------------------------------------------------------
// Single tiles.

int32_t CPlayer::BuildRoomTileNow(int32_t column, int32_t row, uint8_t roomType, int32_t free, int32_t skipTileTest)
{
    // Places one tile within a single call, using no record, with the begin and end calls around
    // it as for a dragged area.
    CWorld* world = WorldOf(*this);
    const RoomDefinition* type = world ? world->GetRoomType(roomType) : nullptr;
    if (!type)
        return 0;
    world->Rooms.BeginAreaPlacement(roomType, TagId, column, row, column, row);
    // Too little money does not refuse the tile; it sets the free flag. Money equal to the price
    // leaves the flag as the caller gave it.
    if (int64_t(type->CostPerTile) > int64_t(Money))
        free = 1;
    const int32_t result = BuildRoomTile(column, row, roomType, 0, free, skipTileTest, 8);
    world->Rooms.EndAreaPlacement(roomType, TagId, column, row, column, row);
    return result;
}

int32_t CPlayer::MergeTakenOverRoom(CRoom* room)
{
    CWorld* world = WorldOf(*this);
    if (!room || !world)
        return 1;
    // The merge reports the change in the number of rooms here, and the player's count is adjusted
    // by it. It starts at 0 so that no reported change leaves the count alone.
    int32_t change = 0;
    world->Rooms.MergeRoomWithNeighbours(room->TagId, &change);
    ChangeRoomCount(change);
    return 1;
}

int32_t CPlayer::GetRoomSellValueOfArea(int32_t column0, int32_t row0, int32_t column1, int32_t row1)
{
    // Adds the type's sell value once for each tile, so a room counts only for its tiles inside
    // the area.
    CWorld* world = WorldOf(*this);
    Rect area;
    if (!ClampedRect(world, column0, row0, column1, row1, area))
        return 0;
    int64_t sum = 0;
    for (int32_t y = area.minY; y <= area.maxY; ++y)
        for (int32_t x = area.minX; x <= area.maxX; ++x) {
            if (!world->IsPlayersRoomTile(x, y, TagId))
                continue;
            const CRoom* room = world->Rooms.GetRoom(world->Map.GetMapElement(uint32_t(x), uint32_t(y))->GetRoomTag());
            // Counts only rooms whose type has the pillars flag and is available to this player;
            // the player's other tiles add nothing.
            if (!room || !room->TypeData || !(room->TypeData->Flags & kRoomFlagPillars) ||
                GetRoomAvailability(room->TypeId) != 3)
                continue;
            sum += room->TypeData->GetSellValue();
        }
    // Summed in 64 bits and cut to the largest 32-bit value, so a large area cannot turn negative.
    return int32_t(std::min<int64_t>(sum, INT32_MAX));
}

void CPlayer::ResetCreatureRoutes()
{
    // The creatures are gathered first and changed afterwards, so nothing done to them can disturb
    // the list while it is being walked.
    std::vector<CCreature*> walkers;
    WalkTagList<CThing>(ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&walkers](CThing* thing) {
        if (CCreature* creature = TagCast<CCreature>(thing)) {
            const int32_t state = creature->State.CurrentState;
            // State 6 counts only when UtilityNewState is 1; creatures in states other than those
            // tested here keep their routes.
            if (state == 3 || state == 4 || state == 7 || (state == 6 && creature->State.UtilityNewState == 1))
                walkers.push_back(creature);
        }
    });
    for (CCreature* creature : walkers) {
        // Navigation is stopped while the creature is still in its old state, and only then is it
        // put into state 1.
        creature->StopNavigation();
        creature->SetState(1);
    }
}
