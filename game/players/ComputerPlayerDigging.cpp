// The computer player's digger: where the gold is, the trip to it when money
// runs short, and the tunnels from its rooms to a target (a room site, a
// neutral room or portal, a gold area, an enemy's domain).
//
// A tunnel is dug one tile at a time: rock is tagged for the player's
// workers with command 40 and the head waits on it until it is dug; water
// and lava are crossed with bridge tiles built at once. Rock that cannot be
// dug is walked round by following its wall on one side, chosen by walking
// both sides in simulation first.
//
// Every walk here treats a tile off the map as indestructible rock, and
// every walk that could go round and round is bounded (4 x width x height
// moves), ending as a walk that came back to its start.
//
// Units: tiles; distances are squared tile distances.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "game/players/ComputerPlayer.h"
#include "game/players/ComputerPlayerCounters.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/world/Map.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"

namespace {

constexpr int32_t kCommandTagForDigging = 40;
// The gold step's fallback spell and the room types of the two bridges.
constexpr uint8_t kSpellGoldFallback = 13;
constexpr uint8_t kRoomBridge = 8;
constexpr uint8_t kRoomStoneBridge = 17;
constexpr int32_t kAvailable = 3;
// The dig tags keep the task stack's last places for the workers' own jobs.
constexpr int32_t kTagFreeTasksNeeded = 20;
constexpr int32_t kTaskPlacesBusyLimit = 449;
// Turns after a dig tag before the player's gold tasks are untagged again.
constexpr int16_t kUntagGoldDelay = 240;
// The gold area spiral round the target ends after legs of this length.
constexpr int32_t kGoldSpiralLastLeg = 7;
// Simulated wall walks count at most this many segments.
constexpr int32_t kWallHugSegments = 25;
constexpr int32_t kWallHugSegmentsBeforeCompare = 24;
constexpr int32_t kLargestMapTiles = int32_t(kMapMaxSize * kMapMaxSize);

// Wall-walk headings: 0 (0, -1), 1 (1, 0), 2 (0, 1), 3 (-1, 0), clockwise.
constexpr int32_t kHeadingX[4] = {0, 1, 0, -1};
constexpr int32_t kHeadingY[4] = {-1, 0, 1, 0};

int32_t Turn(int32_t heading, int32_t by)
{
    return (heading + by) & 3;
}

int32_t SquaredDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const int64_t dx = int64_t(x0) - x1;
    const int64_t dy = int64_t(y0) - y1;
    const int64_t d = dx * dx + dy * dy;
    return d > INT32_MAX ? INT32_MAX : int32_t(d);
}

bool SameTile(const ComputerPlayerTile& a, const ComputerPlayerTile& b)
{
    return a.X == b.X && a.Y == b.Y;
}

// What a walk sees at a tile. Off the map every tile is indestructible rock.
struct TileView {
    bool onMap = false;
    uint32_t flags = kTerrainSolid | kTerrainIndestructible;
    int16_t special = 0;
    uint16_t owner = 0;
    uint16_t room = 0;

    bool Solid() const { return (flags & kTerrainSolid) != 0; }
    bool DestructibleSolid() const { return Solid() && !(flags & kTerrainIndestructible); }
    bool IndestructibleSolid() const { return Solid() && (flags & kTerrainIndestructible); }
    bool Liquid() const { return (flags & (kTerrainWater | kTerrainLava)) != 0; }
    bool Lava() const { return (flags & kTerrainLava) != 0; }
    bool Diggable() const { return (flags & kTerrainDiggable) != 0; }
    bool Gold() const { return special != 0; }
    // A wall to a wall walk: solid or lava.
    bool Wall() const { return Solid() || Lava(); }
};

TileView ViewTile(const CMap& map, int32_t x, int32_t y)
{
    TileView view;
    if (!map.Opened || !map.IsTileOnMap(x, y))
        return view;
    const MapElement& element = *map.GetMapElement(uint32_t(x), uint32_t(y));
    const TerrainDefinition& terrain = element.GetTerrain();
    view.onMap = true;
    view.flags = terrain.Flags;
    view.special = terrain.SpecialValue;
    view.owner = element.GetOwnerTag();
    view.room = element.GetRoomTag();
    return view;
}

int32_t PackTile(int32_t x, int32_t y)
{
    return int32_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x));
}

int32_t TileCentre(int32_t tile)
{
    return tile * 4096 + 2048;
}

} // namespace

// Tags one tile for digging and restarts the countdown after which the
// player's gold tags are dropped again.
static void TagTile(ComputerPlayer& cp, int32_t x, int32_t y)
{
    cp.IssueCommand(kCommandTagForDigging, PackTile(x, y), PackTile(x, y), 0);
    cp.UntagGoldCounter = kUntagGoldDelay;
}

// The squared distance from a tile to the centre tile of the player's room
// nearest to it (the heart tile for a player without a room); the room too.
static int32_t NearestRoomDistance(const CPlayer& player, int32_t x, int32_t y, CRoom** nearest)
{
    CRoom* best = nullptr;
    int32_t bestDistance = INT32_MAX;
    WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        const int32_t d = SquaredDistance(x, y, room->CentrePos[0], room->CentrePos[1]);
        if (!best || d < bestDistance) {
            best = room;
            bestDistance = d;
        }
    });
    if (nearest)
        *nearest = best;
    if (!best)
        return SquaredDistance(x, y, player.DungeonHeartPosition[0], player.DungeonHeartPosition[1]);
    return bestDistance;
}

void ComputerPlayer::GoForGold()
{
    if (!World || !Player)
        return;
    const ComputerPlayerGoldDeposit* deposit =
        CurrentGoldArea < kComputerPlayerGoldDeposits ? &GoldDeposits[CurrentGoldArea] : nullptr;
    if (deposit && deposit->Value != 0) {
        DigRoomAt.X = deposit->X;
        DigRoomAt.Y = deposit->Y;
        CurrentGoldArea = 0;
        FindGoldDeposits();
        Task = 5;
        TaskTimeCounter = 0;
        return;
    }
    CurrentGoldArea = 0;
    FindGoldDeposits();
    if (Player->GetUmbrexSpellAvailability(kSpellGoldFallback) == kAvailable) {
        const CFixedVector point{TileCentre(Player->DungeonHeartPosition[0] + 1),
                                 TileCentre(Player->DungeonHeartPosition[1] + 1), 0};
        Player->CastUmbrexSpellAtPoint(kSpellGoldFallback, point, 0);
    }
}

void ComputerPlayer::FindGoldDeposits()
{
    for (ComputerPlayerGoldDeposit& deposit : GoldDeposits)
        deposit = ComputerPlayerGoldDeposit{};
    if (!World || !Player || !World->Map.Opened)
        return;
    const CMap& map = World->Map;
    const int32_t width = int32_t(map.Width);
    const int32_t height = int32_t(map.Height);
    // The work list (one entry per tile) and the visited map (one bit per
    // tile) are held for the largest map; a record made without them gets
    // them here once.
    if (GoldWorkList.size() < size_t(kLargestMapTiles))
        GoldWorkList.assign(size_t(kLargestMapTiles), 0);
    if (GoldVisited.size() < size_t(kLargestMapTiles / 8))
        GoldVisited.assign(size_t(kLargestMapTiles / 8), 0);
    std::fill(GoldVisited.begin(), GoldVisited.begin() + (width * height + 7) / 8, uint8_t(0));
    auto visited = [&](int32_t index) { return (GoldVisited[size_t(index >> 3)] >> (index & 7)) & 1; };
    auto visit = [&](int32_t index) { GoldVisited[size_t(index >> 3)] |= uint8_t(1u << (index & 7)); };

    int32_t held = 0;
    int32_t heldDistance[kComputerPlayerGoldDeposits] = {};
    const int32_t spiralLimit = 2 * (width > height ? width : height);
    auto isGold = [&](int32_t x, int32_t y) {
        return map.GetMapElement(uint32_t(x), uint32_t(y))->GetTerrain().SpecialValue != 0;
    };

    for (int32_t row = 0; row < height; ++row) {
        for (int32_t column = 0; column < width; ++column) {
            const int32_t index = column + row * width;
            if (visited(index) || !isGold(column, row))
                continue;
            // Flood fill of the connected gold tiles (side neighbours). Each
            // tile enters the list once, so the list never holds more than
            // the map's tiles.
            int64_t value = 0;
            int64_t sumX = 0;
            int64_t sumY = 0;
            int32_t count = 0;
            int32_t top = 0;
            visit(index);
            GoldWorkList[size_t(top++)] = uint32_t(index);
            while (top > 0) {
                const int32_t at = int32_t(GoldWorkList[size_t(--top)]);
                const int32_t x = at % width;
                const int32_t y = at / width;
                value += map.GetMapElement(uint32_t(x), uint32_t(y))->GetTerrain().SpecialValue;
                sumX += x;
                sumY += y;
                ++count;
                for (int32_t h = 0; h < 4; ++h) {
                    const int32_t nx = x + kHeadingX[h];
                    const int32_t ny = y + kHeadingY[h];
                    if (!map.IsTileOnMap(nx, ny))
                        continue;
                    const int32_t next = nx + ny * width;
                    if (visited(next) || !isGold(nx, ny))
                        continue;
                    visit(next);
                    GoldWorkList[size_t(top++)] = uint32_t(next);
                }
            }
            // The area's point: its average tile, or the first tile of a
            // square spiral round it that is on the map and can be dug to.
            int32_t px = int32_t(sumX / count);
            int32_t py = int32_t(sumY / count);
            const TileView average = ViewTile(map, px, py);
            if (!average.onMap || (average.flags & kTerrainIndestructible)) {
                int32_t x = px;
                int32_t y = py;
                int32_t heading = 1;   // right, down, left, up, ...
                bool found = false;
                for (int32_t leg = 1; !found && leg < spiralLimit; ++leg) {
                    for (int32_t twice = 0; !found && twice < 2; ++twice) {
                        for (int32_t i = 0; i < leg; ++i) {
                            x += kHeadingX[heading];
                            y += kHeadingY[heading];
                            const TileView view = ViewTile(map, x, y);
                            if (view.onMap && !(view.flags & kTerrainIndestructible)) {
                                found = true;
                                break;
                            }
                        }
                        heading = Turn(heading, 1);
                    }
                }
                if (found) {
                    px = x;
                    py = y;
                } else {
                    px = 0;
                }
            }
            // Kept in ascending distance, at most four; an area as near as
            // one already held goes after it, so the first found keeps its
            // place.
            const int32_t distance = NearestRoomDistance(*Player, px, py, nullptr);
            if (held == kComputerPlayerGoldDeposits && distance >= heldDistance[held - 1])
                continue;
            int32_t at = held < kComputerPlayerGoldDeposits ? held : kComputerPlayerGoldDeposits - 1;
            while (at > 0 && heldDistance[at - 1] > distance) {
                heldDistance[at] = heldDistance[at - 1];
                GoldDeposits[at] = GoldDeposits[at - 1];
                --at;
            }
            heldDistance[at] = distance;
            GoldDeposits[at].X = uint16_t(px);
            GoldDeposits[at].Y = uint16_t(py);
            GoldDeposits[at].Value = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
            if (held < kComputerPlayerGoldDeposits)
                ++held;
        }
    }
}

uint8_t ComputerPlayer::StartTunnel(uint8_t budget)
{
    if (Player) {
        CRoom* nearest = nullptr;
        NearestRoomDistance(*Player, DigRoomAt.X, DigRoomAt.Y, &nearest);
        if (nearest) {
            DigRoomAtCurrent.X = nearest->CentrePos[0];
            DigRoomAtCurrent.Y = nearest->CentrePos[1];
        } else {
            DigRoomAtCurrent.X = Player->DungeonHeartPosition[0];
            DigRoomAtCurrent.Y = Player->DungeonHeartPosition[1];
        }
    }
    WallHug = 0;
    Task = 7;
    NextTask = 6;
    TaskTimeCounter = 0;
    return budget > 0 ? uint8_t(budget - 1) : 0;
}

uint8_t ComputerPlayer::WorkTargetArea(uint8_t budget)
{
    if (!World || !Player)
        return budget;
    const CMap& map = World->Map;
    auto look = [&](int32_t x, int32_t y) {
        const TileView view = ViewTile(map, x, y);
        if (view.onMap && view.Gold() && view.Diggable() && Player->Tasks.GetFreeTaskCount() > kTagFreeTasksNeeded)
            TagTile(*this, x, y);
    };
    while (budget > 0) {
        if (SameTile(DigRoomAtCurrent, DigRoomAt)) {
            look(DigRoomAt.X, DigRoomAt.Y);
            --budget;
            DigRoomAtCurrent.X = uint16_t(DigRoomAt.X + 1);
            DigDY = 1;
            DigDX = 0;
            MaxX = 1;
            MaxY = 1;
            InnerLoopXOrY = 2;
            continue;
        }
        look(DigRoomAtCurrent.X, DigRoomAtCurrent.Y);
        --budget;
        if (InnerLoopXOrY == 2) {
            DigRoomAtCurrent.Y = uint16_t(DigRoomAtCurrent.Y + DigDY);
            MaxY = int8_t(MaxY - 1);
            if (MaxY <= 0) {
                MaxX = int8_t(MaxX + 1);
                MaxY = MaxX;
                DigDX = int8_t(-DigDY);
                InnerLoopXOrY = 1;
            }
        } else {
            DigRoomAtCurrent.X = uint16_t(DigRoomAtCurrent.X + DigDX);
            MaxX = int8_t(MaxX - 1);
            if (MaxX <= 0) {
                MaxX = MaxY;
                DigDY = DigDX;
                InnerLoopXOrY = 2;
                if (MaxY >= kGoldSpiralLastLeg) {
                    Task = 0;
                    TaskTimeCounter = 0;
                    return budget;
                }
            }
        }
    }
    return budget;
}

uint8_t ComputerPlayer::DigTowardsTarget(uint8_t budget)
{
    if (!World || !Player)
        return budget;
    const bool insideBuildArea = int32_t(DigRoomAt.X) >= MaxBuildArea[0] && int32_t(DigRoomAt.Y) >= MaxBuildArea[1] &&
                                 int32_t(DigRoomAt.X) <= MaxBuildArea[2] && int32_t(DigRoomAt.Y) <= MaxBuildArea[3];
    if (!insideBuildArea && NextTask != 0 && NextTask != 4) {
        Task = 4;
        NextTask = 4;
        TaskTimeCounter = 0;
        return 0;
    }
    CMap& map = World->Map;
    const uint16_t tag = Player->TagId;
    bool finished = false;
    while (budget > 0 && !finished) {
        --budget;
        if (SameTile(DigRoomAtCurrent, DigRoomAt)) {
            finished = true;
            break;
        }
        const uint32_t enemy = BlibBlubBlob & 0xF;
        if (enemy != 0 && IsNextToEnemyLand(DigRoomAtCurrent)) {
            ComputerPlayerBreach& breach = EnemyBreaches[enemy - 1];
            for (ComputerPlayerTunnel& tunnel : breach.Tunnels) {
                if (tunnel.Start.X == 0) {
                    tunnel.Start = DigRoomAtCurrent;
                    tunnel.End = DigRoomAt;
                    break;
                }
            }
            BlibBlubBlob &= ~uint32_t(0xF);
            finished = true;
            break;
        }
        const int32_t x = DigRoomAtCurrent.X;
        const int32_t y = DigRoomAtCurrent.Y;
        const TileView view = ViewTile(map, x, y);
        if (view.onMap && view.Liquid()) {
            uint8_t bridge = 0;
            if (view.flags & kTerrainWater) {
                if (Player->GetRoomAvailability(kRoomBridge) == kAvailable)
                    bridge = kRoomBridge;
                else if (Player->GetRoomAvailability(kRoomStoneBridge) == kAvailable)
                    bridge = kRoomStoneBridge;
            } else if (Player->GetRoomAvailability(kRoomStoneBridge) == kAvailable) {
                bridge = kRoomStoneBridge;
            }
            if (bridge == 0 ||
                (World->CanBuildRoomOnTile(x, y, tag, bridge) && Player->BuildRoomTileNow(x, y, bridge, 0, 0) &&
                 !AdvanceDig()))
                finished = true;
            continue;
        }
        if (view.onMap && view.Diggable()) {
            if (!Player->Tasks.FindTask(kTaskDig, x, y, nullptr) &&
                !Player->Tasks.FindTask(kTaskDigValuable, x, y, nullptr)) {
                if (kTaskSlotCount - Player->Tasks.GetFreeTaskCount() > kTaskPlacesBusyLimit)
                    return 0;
                TagTile(*this, x, y);
            }
            continue;
        }
        if (CountedRouteTest(map.IsRouteAvailable(TileCentre(DigRoomAt.X), TileCentre(DigRoomAt.Y), TileCentre(x),
                                                  TileCentre(y), tag, 1, 0, 0, 0))) {
            DigRoomAtCurrent = DigRoomAt;
            finished = true;
            break;
        }
        if (!AdvanceDig())
            finished = true;
    }
    if (!finished)
        return budget;
    Task = NextTask;
    NextTask = 4;
    TaskTimeCounter = 0;
    return budget;
}

namespace {

enum class WallMove {
    Dig,    // onto a destructible solid tile
    Open,   // onto an open tile (floor or water)
    Stuck,  // walls all round: one step into the wall of the last heading tried
};

// Off the map a walk stops as if it had come back to its start.
int32_t WallWalkMoveLimit(const CMap& map)
{
    return 4 * int32_t(map.Width) * int32_t(map.Height);
}

// One move of a wall walk from (x, y) with heading h and the wall on the
// left (or right): the tile towards the wall first, then the headings from
// h on turning away from it. A simulated walk cannot dig: to it a
// destructible solid tile of no owner is a wall like any other.
WallMove WallStep(const CMap& map, int32_t& x, int32_t& y, int32_t& h, bool left, bool simulated)
{
    auto classify = [&](int32_t heading, WallMove* move) {
        const TileView view = ViewTile(map, x + kHeadingX[heading], y + kHeadingY[heading]);
        if (view.DestructibleSolid() && !(simulated && view.owner == 0)) {
            *move = WallMove::Dig;
            return true;
        }
        if (!view.Wall()) {
            *move = WallMove::Open;
            return true;
        }
        return false;
    };
    WallMove move = WallMove::Stuck;
    int32_t heading = Turn(h, left ? -1 : 1);
    if (!classify(heading, &move)) {
        for (int32_t k = 0; k < 4; ++k) {
            heading = Turn(h, left ? k : -k);
            if (classify(heading, &move))
                break;
        }
    }
    x += kHeadingX[heading];
    y += kHeadingY[heading];
    h = heading;
    return move;
}

// A simulated wall walk from the start: how it ended, the segments it used
// and the smallest squared distance to the target it met (from distance).
enum class SimulatedEnd { ReachedEnd, Looped, OutOfSegments };
struct SimulatedWalk {
    SimulatedEnd end = SimulatedEnd::Looped;
    int32_t segments = 1;
    int32_t nearest = 0;
};

SimulatedWalk SimulateWallWalk(const CMap& map, const ComputerPlayerTile& start, const ComputerPlayerTile& end,
                               const ComputerPlayerTile& target, int32_t distance, int32_t heading, bool left,
                               int32_t segmentLimit)
{
    SimulatedWalk walk;
    walk.nearest = distance;
    int32_t x = start.X;
    int32_t y = start.Y;
    int32_t h = Turn(heading, left ? 1 : -1);
    const int32_t limit = WallWalkMoveLimit(map);
    for (int32_t moves = 0; moves < limit; ++moves) {
        const int32_t d = SquaredDistance(x, y, target.X, target.Y);
        if (d < walk.nearest)
            walk.nearest = d;
        if (x == end.X && y == end.Y) {
            walk.end = SimulatedEnd::ReachedEnd;
            return walk;
        }
        const WallMove move = WallStep(map, x, y, h, left, true);
        if (move == WallMove::Open) {
            if (x == start.X && y == start.Y)
                return walk;
            continue;
        }
        // Dug through (or pushed into a wall, as the real walk does): a new
        // segment, unless the walk left the map.
        if (!map.IsTileOnMap(x, y))
            return walk;
        if (++walk.segments > segmentLimit) {
            walk.end = SimulatedEnd::OutOfSegments;
            return walk;
        }
    }
    return walk;
}

} // namespace

int32_t ComputerPlayer::AdvanceDig()
{
    if (!World || !Player)
        return 0;
    const CMap& map = World->Map;
    const ComputerPlayerTile target = DigRoomAt;
    if (!WallHug) {
        int32_t x = DigRoomAtCurrent.X;
        int32_t y = DigRoomAtCurrent.Y;
        int32_t heading = 0;
        // Towards the target, along x when the y offset is the smaller: each
        // step shortens the offset, so the walk ends at the target at the
        // latest.
        auto step = [&](int32_t& sx, int32_t& sy) {
            const int32_t dx = int32_t(target.X) - sx;
            const int32_t dy = int32_t(target.Y) - sy;
            if (std::abs(dy) < std::abs(dx)) {
                sx += dx > 0 ? 1 : -1;
                heading = dx > 0 ? 1 : 3;
            } else {
                sy += dy > 0 ? 1 : -1;
                heading = dy > 0 ? 2 : 0;
            }
        };
        for (;;) {
            if (x == target.X && y == target.Y) {
                DigRoomAtCurrent = target;
                return 0;
            }
            const int32_t openX = x;
            const int32_t openY = y;
            step(x, y);
            if (x == target.X && y == target.Y) {
                DigRoomAtCurrent = target;
                return 0;
            }
            const TileView view = ViewTile(map, x, y);
            if (view.onMap && (view.DestructibleSolid() || view.Liquid())) {
                DigRoomAtCurrent.X = uint16_t(x);
                DigRoomAtCurrent.Y = uint16_t(y);
                return 1;
            }
            if (view.onMap && !view.Solid()) {
                DigRoomAtCurrent.X = uint16_t(x);
                DigRoomAtCurrent.Y = uint16_t(y);
                continue;
            }
            // Indestructible rock: the walk round it ends at the first tile
            // beyond that can be dug, walked or bridged (or at the target).
            const int32_t wallHeading = heading;
            int32_t ex = x;
            int32_t ey = y;
            while (!(ex == target.X && ey == target.Y)) {
                step(ex, ey);
                if (ex == target.X && ey == target.Y)
                    break;
                const TileView beyond = ViewTile(map, ex, ey);
                if (beyond.onMap &&
                    (beyond.DestructibleSolid() || !World->IsTileBlocked(ex, ey) || beyond.Lava()))
                    break;
            }
            WallHug = 1;
            WallHugDistance = SquaredDistance(x, y, target.X, target.Y);
            WallHugHeading = uint8_t(wallHeading);
            DigRoomAtCurrent.X = uint16_t(openX);
            DigRoomAtCurrent.Y = uint16_t(openY);
            WallHugStart = DigRoomAtCurrent;
            WallHugEnd.X = uint16_t(ex);
            WallHugEnd.Y = uint16_t(ey);
            WallHugLeft = ChooseWallHugSide(WallHugStart, WallHugEnd, target, WallHugDistance, wallHeading) ? 1 : 0;
            WallHugHeading = uint8_t(Turn(wallHeading, WallHugLeft ? 1 : -1));
            break;
        }
    }

    const int32_t limit = WallWalkMoveLimit(map);
    for (int32_t moves = 0; moves < limit; ++moves) {
        if (SameTile(DigRoomAtCurrent, WallHugEnd)) {
            WallHug = 0;
            return 1;
        }
        const int32_t d = SquaredDistance(DigRoomAtCurrent.X, DigRoomAtCurrent.Y, target.X, target.Y);
        if (d < WallHugDistance)
            WallHugDistance = d;
        int32_t x = DigRoomAtCurrent.X;
        int32_t y = DigRoomAtCurrent.Y;
        int32_t h = WallHugHeading & 3;
        const WallMove move = WallStep(map, x, y, h, WallHugLeft != 0, false);
        if (!map.IsTileOnMap(x, y)) {
            // Walled in at the map's edge: the head never leaves the map.
            WallHug = 0;
            return 0;
        }
        DigRoomAtCurrent.X = uint16_t(x);
        DigRoomAtCurrent.Y = uint16_t(y);
        WallHugHeading = uint8_t(h);
        if (move != WallMove::Open)
            return 1;
        if (SameTile(DigRoomAtCurrent, WallHugStart)) {
            WallHug = 0;
            return 0;
        }
    }
    // Round and round over open tiles: as a walk that came back to its start.
    WallHug = 0;
    return 0;
}

int32_t ComputerPlayer::ChooseWallHugSide(ComputerPlayerTile start, ComputerPlayerTile end, ComputerPlayerTile target,
                                          int32_t distance, int32_t heading)
{
    if (!World)
        return 0;
    const CMap& map = World->Map;
    const SimulatedWalk left =
        SimulateWallWalk(map, start, end, target, distance, heading, true, kWallHugSegments);
    if (left.end == SimulatedEnd::Looped)
        return 0;
    const bool leftReached = left.end == SimulatedEnd::ReachedEnd;
    const int32_t nearestLeft = leftReached ? 0 : left.nearest;
    const int32_t rightLimit = leftReached ? left.segments + 1 : kWallHugSegments;
    const int32_t compareAt = kWallHugSegmentsBeforeCompare;
    const SimulatedWalk right = SimulateWallWalk(map, start, end, target, distance, heading, false,
                                                 rightLimit < compareAt ? rightLimit : compareAt);
    switch (right.end) {
    case SimulatedEnd::Looped:
        return 1;
    case SimulatedEnd::ReachedEnd:
        return 0;
    case SimulatedEnd::OutOfSegments:
        break;
    }
    if (rightLimit > compareAt)
        return nearestLeft < right.nearest ? 1 : 0;
    return 1;
}

int32_t ComputerPlayer::IsNextToEnemyLand(ComputerPlayerTile tile)
{
    if (!World || !Player)
        return 0;
    const CMap& map = World->Map;
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const TileView view = ViewTile(map, int32_t(tile.X) + dx, int32_t(tile.Y) + dy);
            if (view.onMap && view.owner != 0 && Player->IsEnemyOf(view.owner))
                return 1;
        }
    }
    return 0;
}
