// The computer player's room builder: which room type comes next, where it
// goes (a square of DefaultRoomSize tiles, sited from a start room in a
// search direction), the tags that have its workers dig the corridor and
// the room out, and the room built tile by tile on the dug, claimed floor
// through the player's own single-tile build.
//
// Room type bytes carry the type in their low 7 bits; bit 7 asks for a room
// of the type to be made bigger; 229 is the research wait (an empty room
// area dug while no type is ready); 3 in NextRoomToBuild also means "look
// for a neutral portal next".
//
// Units: tiles, unless a distance says world units (4096 a tile).
#include <cstdint>

#include "game/players/ComputerPlayer.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/world/Map.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/IntMath.h"
#include "library/Random.h"

namespace {

constexpr int32_t kCommandTagForDigging = 40;
constexpr int32_t kAvailable = 3;
constexpr int32_t kResearchable = 2;
constexpr uint8_t kRoomPortal = 3;
constexpr uint8_t kRoomTypeMask = 0x7F;
// Types never chosen as the next room: the heart, the bridges and type 9.
constexpr uint8_t kNeverChosen[] = {5, 8, 9, 17, 22};
// Room types after RoomList that the choice looks at.
constexpr uint8_t kFirstExtraType = 16;
constexpr uint8_t kLastExtraType = 26;
// Types up to this one are sited towards the heart's side of the map.
constexpr uint8_t kLastDefendedType = 5;
constexpr int32_t kTagFreeTasksNeeded = 20;
constexpr int16_t kUntagGoldDelay = 240;
// A site search restarted beyond a failing extra line gives up after this
// many restarts.
constexpr int32_t kSiteSearchRestarts = 256;
// A rectangle walk is done after at most this many tiles even from a state
// that does not lie on its rectangle.
constexpr int32_t kRectangleWalkLimit = 128 * 128 + 2;

const char* const kSource = "ComputerPlayerRooms";

int32_t PackTile(int32_t x, int32_t y)
{
    return int32_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x));
}

int32_t TileCentre(int32_t tile)
{
    return tile * 4096 + 2048;
}

CFixedVector TileCentrePoint(int32_t x, int32_t y)
{
    return CFixedVector{TileCentre(x), TileCentre(y), 0};
}

int32_t SquaredTiles(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const int64_t dx = int64_t(x0) - x1;
    const int64_t dy = int64_t(y0) - y1;
    const int64_t d = dx * dx + dy * dy;
    return d > INT32_MAX ? INT32_MAX : int32_t(d);
}

// The squared distance in world units between two tile centres, each axis
// squared in 64 bits and shifted right by 12.
uint32_t SquaredWorld(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const int64_t dx = int64_t(TileCentre(x0)) - TileCentre(x1);
    const int64_t dy = int64_t(TileCentre(y0)) - TileCentre(y1);
    return uint32_t(uint64_t(dx * dx) >> 12) + uint32_t(uint64_t(dy * dy) >> 12);
}

bool Inside(const int32_t area[4], int32_t x, int32_t y)
{
    return x >= area[0] && y >= area[1] && x <= area[2] && y <= area[3];
}

bool IsNeverChosen(uint8_t type)
{
    for (uint8_t never : kNeverChosen)
        if (type == never)
            return true;
    return false;
}

// The player's room whose centre is nearest to a tile (the first of equals
// in the room list), or null.
CRoom* NearestOwnRoom(const CPlayer& player, int32_t x, int32_t y)
{
    CRoom* best = nullptr;
    int32_t bestDistance = 0;
    WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        const int32_t d = SquaredTiles(x, y, room->CentrePos[0], room->CentrePos[1]);
        if (!best || d < bestDistance) {
            best = room;
            bestDistance = d;
        }
    });
    return best;
}

ComputerPlayerTile CentreOf(const CRoom& room)
{
    return ComputerPlayerTile{room.CentrePos[0], room.CentrePos[1]};
}

ComputerPlayerTile HeartTile(const CPlayer& player)
{
    return ComputerPlayerTile{player.DungeonHeartPosition[0], player.DungeonHeartPosition[1]};
}

// Whether the workers can still make a room tile the player's open floor,
// so that the builder may wait for it: not where a room stands (the
// player's own furnished room is blocked for good, another's is not taken
// by digging or claiming), nor on water, lava or indestructible rock. A
// tile off the map never can.
bool CanStillBecomeFloor(const MapElement& e)
{
    const uint32_t flags = e.GetTerrain().Flags;
    return e.GetRoomTag() == 0 && !(flags & (kTerrainWater | kTerrainLava | kTerrainIndestructible));
}

bool HasDigTask(const CPlayer& player, int32_t x, int32_t y)
{
    return player.Tasks.FindTask(kTaskDig, x, y, nullptr) || player.Tasks.FindTask(kTaskDigValuable, x, y, nullptr);
}

} // namespace

const uint8_t ComputerPlayer::IdealRoomNeighbours[24] = {
    0, 5, 4, 0, 2, 0, 2, 5, 0, 0, 5, 7, 11, 12, 12, 1, 11, 0, 0, 0, 0, 0, 0, 0,
};

const int8_t ComputerPlayer::RoomSiteDirections[4][4] = {
    {0, -1, 1, -1},
    {-1, 0, -1, 1},
    {0, 1, -1, 1},
    {1, 0, 1, -1},
};

int32_t ComputerPlayer::ChooseNextRoom()
{
    if (NextRoomToBuildSet)
        return 0;
    if (!Player)
        return 0;
    auto candidate = [&](uint8_t type, int32_t availability) {
        return type != 0 && Player->GetRoomAvailability(type) == availability &&
               !Player->ChooseRandomRoomOfType(type, nullptr) && !IsNeverChosen(type) &&
               type != (CurrentRoomToBuild & kRoomTypeMask);
    };
    auto firstCandidate = [&](int32_t availability) -> uint8_t {
        for (uint8_t type : RoomList)
            if (candidate(type, availability))
                return type;
        for (uint8_t type = kFirstExtraType; type <= kLastExtraType; ++type)
            if (candidate(type, availability))
                return type;
        return 0;
    };
    if (const uint8_t type = firstCandidate(kAvailable)) {
        NextRoomToBuild = type;
        NextRoomToBuildSet = 1;
        return 1;
    }
    if (firstCandidate(kResearchable)) {
        NextRoomToBuild = kComputerPlayerResearchWait;
        NextRoomToBuildSet = 1;
        return 1;
    }
    NextRoomToBuild = kRoomPortal;
    NextRoomToBuildSet = 1;
    AllRoomsBuilt = 1;
    return 0;
}

void ComputerPlayer::PlanNextRoom()
{
    if (!World || !Player)
        return;
    CurrentRoomToBuild = 0;
    ChooseNextRoom();
    CurrentRoomToBuild = NextRoomToBuild;
    if (CurrentRoomToBuild == kRoomPortal)
        NextRoomToBuildSet = 0;
    else
        NextRoomToBuild = kRoomPortal;

    const ComputerPlayerTile heart = HeartTile(*Player);
    const CFixedVector heartCentre = TileCentrePoint(heart.X, heart.Y);
    CPlayer* neutral = World->GetPlayer(NeutralPlayerId);
    // A squared distance in world units that a neutral room's tunnel may
    // start from a room of the player rather than from its claimed land.
    const uint32_t heartRange = uint32_t(NeutralRoomRangeFromHeart) * NeutralRoomRangeFromHeart * 4096u;
    const int32_t ringSize = 2 * NeutralRoomRangeFromClaimedArea + 3;
    // A tunnel to a neutral room or portal, task 4 after it.
    auto tunnelTo = [&](const CRoom& room) {
        Task = 7;
        NextTask = 4;
        WallHug = 0;
        TaskTimeCounter = 0;
        DigRoomAt = CentreOf(room);
    };

    if ((CurrentRoomToBuild & kRoomTypeMask) == kRoomPortal) {
        CRoom* portal = nullptr;
        if (!neutral || !neutral->FindNearestRoomOfType(kRoomPortal, heartCentre, &portal, 0)) {
            Task = 0;
            TaskTimeCounter = 0;
            NextRoomToBuildSet = 0;
            return;
        }
        if (!Inside(MaxBuildArea, portal->CentrePos[0], portal->CentrePos[1]))
            return;
        tunnelTo(*portal);
        CRoom* own = NearestOwnRoom(*Player, portal->CentrePos[0], portal->CentrePos[1]);
        if (!own) {
            Task = 0;
            TaskTimeCounter = 0;
            return;
        }
        DigRoomAtCurrent = CentreOf(*own);
        if (SquaredWorld(portal->FirstSlab[0], portal->FirstSlab[1], own->CentrePos[0], own->CentrePos[1]) <=
            heartRange)
            return;
        if (FindOwnTileOnRing(CentreOf(*portal), ringSize, &DigRoomAtCurrent))
            return;
        Task = 0;
        TaskTimeCounter = 0;
        return;
    }

    const uint8_t type = CurrentRoomToBuild;
    // A neutral room of the type to claim, reached by a tunnel.
    CRoom* claim = nullptr;
    if (neutral && neutral->FindNearestRoomOfType(type, heartCentre, &claim, 0) &&
        Inside(MaxBuildArea, claim->CentrePos[0], claim->CentrePos[1])) {
        if (CRoom* own = NearestOwnRoom(*Player, claim->CentrePos[0], claim->CentrePos[1])) {
            ComputerPlayerTile start = CentreOf(*own);
            bool haveStart = true;
            if (SquaredWorld(heart.X, heart.Y, claim->CentrePos[0], claim->CentrePos[1]) >= heartRange)
                haveStart = FindOwnTileOnRing(CentreOf(*claim), ringSize, &start) != 0;
            if (haveStart) {
                if (Player->Tasks.GetTaskCount(kTaskDig) != 0)
                    return;
                tunnelTo(*claim);
                DigRoomAtCurrent = start;
                return;
            }
        }
    }

    // The money for a room of the default size, else gold first.
    int64_t cost = 0;
    if (type != kComputerPlayerResearchWait) {
        if (const RoomDefinition* definition = World->GetRoomType(uint8_t(type & kRoomTypeMask)))
            cost = int64_t(definition->CostPerTile) * DefaultRoomSize;
    }
    if (cost > Player->Money) {
        if (Player->Tasks.GetTaskCount(kTaskDigValuable) != 0)
            return;
        const uint8_t area = CurrentGoldArea < kComputerPlayerGoldDeposits ? CurrentGoldArea : 0;
        DigRoomAt.X = GoldDeposits[area].X;
        DigRoomAt.Y = GoldDeposits[area].Y;
        CurrentGoldArea = 0;
        FindGoldDeposits();
        Task = 5;
        TaskTimeCounter = 0;
        return;
    }

    if (type != kComputerPlayerResearchWait && (type & kComputerPlayerBiggerRoom)) {
        CRoom* room = nullptr;
        if (!Player->ChooseRandomRoomOfType(uint8_t(type & kRoomTypeMask), &room) || !PlanRoomExtension(room))
            CurrentRoomToBuild = uint8_t(CurrentRoomToBuild & kRoomTypeMask);
    }
    if (Task != 0)
        return;
    Task = 1;
    TaskTimeCounter = 0;
    if (CurrentRoomToBuild <= kLastDefendedType)
        gtDirection = DefendDirection;
    else
        gtDirection = (OpenDirection + Random(3, &World->GameSeed, kSource, __LINE__) + 3) & 3;

    const uint8_t neighbour = CurrentRoomToBuild < 24 ? IdealRoomNeighbours[CurrentRoomToBuild] : 0;
    CRoom* from = nullptr;
    if (PlaceRoomsNextToIdeal == 0 && neighbour != 0)
        Player->ChooseRandomRoomOfType(neighbour, &from);
    if (!from)
        Player->ChooseRandomRoom(&from);
    DigRoomAtCurrent = from ? CentreOf(*from) : heart;
}

uint8_t ComputerPlayer::ChooseRoomSite(uint8_t budget)
{
    if (!World || !Player)
        return budget;
    const int32_t side = int32_t(IntSqrt(DefaultRoomSize));
    if (FindRoomSite(DigRoomAtCurrent, DefaultRoomSize, side)) {
        Task = 2;
        TaskTimeCounter = 0;
        return budget > 0 ? uint8_t(budget - 1) : 0;
    }
    const int32_t home = CurrentRoomToBuild <= kLastDefendedType ? DefendDirection : OpenDirection;
    const int32_t tried = gtDirection;
    if (tried == home) {
        gtDirection = (home + 1) & 3;
    } else if (tried == ((home + 1) & 3)) {
        gtDirection = (home + 3) & 3;
    } else if (tried == ((home + 3) & 3)) {
        gtDirection = (home + 2) & 3;
    } else {
        // All four directions tried: mostly start over from another room.
        if (Random(100, &World->GameSeed, kSource, __LINE__) > 4) {
            gtDirection = home;
            CRoom* room = nullptr;
            if (Player->ChooseRandomRoom(&room))
                DigRoomAtCurrent = CentreOf(*room);
        } else {
            Task = 0;
            TaskTimeCounter = 0;
        }
    }
    return 0;
}

int32_t ComputerPlayer::FindRoomSite(ComputerPlayerTile start, int32_t area, int32_t side)
{
    if (!World || !Player || side <= 0)
        return 0;
    const CMap& map = World->Map;
    const uint16_t tag = Player->TagId;
    const int32_t sx = RoomSiteDirections[gtDirection][0];
    const int32_t sy = RoomSiteDirections[gtDirection][1];
    const int32_t cx = RoomSiteDirections[gtDirection][2];
    const int32_t cy = RoomSiteDirections[gtDirection][3];
    const int32_t n = side;
    const int32_t gap = TilesLeftBetweenRooms;

    auto element = [&](int32_t x, int32_t y) -> const MapElement* {
        return map.Opened && map.IsTileOnMap(x, y) ? map.GetMapElement(uint32_t(x), uint32_t(y)) : nullptr;
    };
    auto solidUndiggable = [&](const MapElement& e) {
        const uint32_t flags = e.GetTerrain().Flags;
        return (flags & kTerrainSolid) && !(flags & kTerrainDiggable);
    };
    auto diggable = [&](const MapElement& e) { return (e.GetTerrain().Flags & kTerrainDiggable) != 0; };
    auto open = [&](int32_t x, int32_t y) { return HasDigTask(*Player, x, y) || !World->IsTileBlocked(x, y); };
    auto openCount = [&](int32_t x, int32_t y, int32_t stepX, int32_t stepY, int32_t count) {
        int32_t opened = 0;
        for (int32_t i = 0; i < count; ++i)
            opened += open(x + i * stepX, y + i * stepY) ? 1 : 0;
        return opened;
    };

    bool extended = false;
    int32_t x0 = 0;
    int32_t y0 = 0;
    for (int32_t restart = 0;; ++restart) {
        if (restart > kSiteSearchRestarts)
            return 0;
        // Out of the start's rooms and tagged rock.
        int32_t x = start.X;
        int32_t y = start.Y;
        bool exited = false;
        for (int32_t i = 0; i < 2 * n; ++i) {
            x += sx;
            y += sy;
            const MapElement* e = element(x, y);
            if (!e)
                return 0;
            if (!HasDigTask(*Player, x, y) && e->GetRoomTag() == 0) {
                exited = true;
                break;
            }
        }
        if (!exited || solidUndiggable(*element(x, y)))
            return 0;
        JoinPathEnd = start;
        for (int32_t i = 0; i < gap; ++i) {
            x += sx;
            y += sy;
            const MapElement* e = element(x, y);
            if (!e || solidUndiggable(*e))
                return 0;
        }
        JoinPathStart.X = uint16_t(x);
        JoinPathStart.Y = uint16_t(y);
        SquaresCurrent = 0;
        x0 = x + sy * (n / 2);
        y0 = y + sx * (n / 2);
        for (int32_t j = 0; j < n; ++j) {
            for (int32_t i = 0; i < n; ++i) {
                const MapElement* e = element(x0 + i * cx, y0 + j * cy);
                if (!e)
                    return 0;
                const uint32_t flags = e->GetTerrain().Flags;
                const bool ownFloor = !(flags & kTerrainSolid) && e->GetOwnerTag() == tag && e->GetRoomTag() == 0;
                if (!(flags & kTerrainDiggable) && !(flags & kTerrainClaimable) && !ownFloor)
                    return 0;
                // A room's floor may be claimable terrain, but the new room
                // cannot go where a room already stands (the player's own
                // included): the builder would wait on it for ever.
                if (e->GetRoomTag() != 0)
                    return 0;
            }
        }
        if (gap != 0) {
            // The ring round the square: the columns before and after it,
            // then the rows before and after it with the corners.
            int32_t opened = openCount(x0 - cx, y0, 0, cy, n) + openCount(x0 + n * cx, y0, 0, cy, n) +
                             openCount(x0 - cx, y0 - cy, cx, 0, n + 2) + openCount(x0 - cx, y0 + n * cy, cx, 0, n + 2);
            if (opened * 100 / (4 * n + 4) > Openness)
                return 0;
        }
        SquaresCurrent = int8_t(n * n);
        DigRoomAt.X = uint16_t(x0);
        DigRoomAt.Y = uint16_t(y0);
        extended = false;
        if (n * n >= area)
            break;
        // One more line on the far side, when it can be dug.
        const bool alongX = sx != 0;
        const int32_t lx = alongX ? x0 + n * cx : x0;
        const int32_t ly = alongX ? y0 : y0 + n * cy;
        const int32_t stepX = alongX ? 0 : cx;
        const int32_t stepY = alongX ? cy : 0;
        bool lineOk = true;
        for (int32_t i = 0; i < n && lineOk; ++i) {
            const int32_t tx = lx + i * stepX;
            const int32_t ty = ly + i * stepY;
            const MapElement* e = element(tx, ty);
            lineOk = e && !HasDigTask(*Player, tx, ty) && diggable(*e);
        }
        if (lineOk && gap != 0) {
            const int32_t after = openCount(alongX ? lx + cx : lx, alongX ? ly : ly + cy, stepX, stepY, n);
            lineOk = after * 100 / n <= Openness;
        }
        if (!lineOk) {
            start.X = uint16_t(x0);
            start.Y = uint16_t(y0);
            continue;
        }
        if (gap != 0) {
            SquaresCurrent = int8_t(SquaresCurrent + n);
            extended = true;
        }
        break;
    }
    const bool alongX = RoomSiteDirections[gtDirection][0] != 0;
    SquaresTarget = SquaresCurrent;
    SquaresCurrent = 0;
    DigRoomAtCurrent = ComputerPlayerTile{0, 0};
    DigDX = int8_t(cx);
    DigDY = int8_t(cy);
    MaxX = int8_t(n + (extended && alongX ? 1 : 0));
    MaxY = int8_t(n + (extended && !alongX ? 1 : 0));
    InnerLoopXOrY = 1;
    return Inside(MaxBuildArea, x0, y0) && Inside(MaxBuildArea, x0 + MaxX * DigDX, y0 + MaxY * DigDY) ? 1 : 0;
}

// Tags one tile for digging and restarts the countdown after which the
// player's gold tags are dropped again.
static void TagRoomTile(ComputerPlayer& cp, int32_t x, int32_t y)
{
    cp.IssueCommand(kCommandTagForDigging, PackTile(x, y), PackTile(x, y), 0);
    cp.UntagGoldCounter = kUntagGoldDelay;
}

// One step of the walk over the rectangle at DigRoomAt (MaxX by MaxY tiles,
// stepping DigDX, DigDY, the inner loop along x when InnerLoopXOrY is 1):
// true when the rectangle is done.
static bool AdvanceRectangleWalk(ComputerPlayer& cp)
{
    ComputerPlayerTile& at = cp.DigRoomAtCurrent;
    const bool innerX = cp.InnerLoopXOrY == 1;
    uint16_t& inner = innerX ? at.X : at.Y;
    uint16_t& outer = innerX ? at.Y : at.X;
    const int32_t innerStart = innerX ? cp.DigRoomAt.X : cp.DigRoomAt.Y;
    const int32_t outerStart = innerX ? cp.DigRoomAt.Y : cp.DigRoomAt.X;
    const int32_t innerStep = innerX ? cp.DigDX : cp.DigDY;
    const int32_t outerStep = innerX ? cp.DigDY : cp.DigDX;
    const int32_t innerCount = innerX ? cp.MaxX : cp.MaxY;
    const int32_t outerCount = innerX ? cp.MaxY : cp.MaxX;
    inner = uint16_t(inner + innerStep);
    if (inner == uint16_t(innerStart + innerCount * innerStep)) {
        inner = uint16_t(innerStart);
        outer = uint16_t(outer + outerStep);
        if (outer == uint16_t(outerStart + outerCount * outerStep))
            return true;
    }
    return false;
}

uint8_t ComputerPlayer::TagRoomForDigging(uint8_t budget)
{
    if (!World || !Player)
        return budget;
    for (int32_t pass = 0; pass < kRectangleWalkLimit; ++pass) {
        if (JoinPathStart.X == 0) {
            // Back from the corridor: the room's corner comes next.
            JoinPathStart.X = 1;
            DigRoomAt = JoinPathEnd;
            DigRoomAtCurrent = JoinPathEnd;
        }
        if (DigRoomAtCurrent.X == 0) {
            // Fresh from the site search: the corridor from the start tile
            // to the room's entry is dug first.
            const ComputerPlayerTile from = JoinPathEnd;
            JoinPathEnd = DigRoomAt;
            DigRoomAt = JoinPathStart;
            DigRoomAtCurrent = from;
            JoinPathStart.X = 0;
            WallHug = 0;
            Task = 7;
            NextTask = 2;
            TaskTimeCounter = 0;
            return budget;
        }
        if (Player->Tasks.GetFreeTaskCount() > kTagFreeTasksNeeded) {
            TagRoomTile(*this, DigRoomAtCurrent.X, DigRoomAtCurrent.Y);
        }
        if (AdvanceRectangleWalk(*this))
            break;
    }
    if (CurrentRoomToBuild == kComputerPlayerResearchWait) {
        Task = 0;
    } else {
        DigRoomAtCurrent = DigRoomAt;
        Task = 3;
    }
    TaskTimeCounter = 0;
    return budget > 0 ? uint8_t(budget - 1) : 0;
}

uint8_t ComputerPlayer::BuildRoom(uint8_t budget)
{
    if (!World || !Player)
        return budget;
    const uint16_t tag = Player->TagId;
    const uint8_t type = uint8_t(CurrentRoomToBuild & kRoomTypeMask);
    const CMap& map = World->Map;
    while (budget > 0) {
        --budget;
        const int32_t x = DigRoomAtCurrent.X;
        const int32_t y = DigRoomAtCurrent.Y;
        if (World->CanBuildRoomOnTile(x, y, tag, type)) {
            Player->BuildRoomTileNow(x, y, type, 0, 0);
            return budget;
        }
        const MapElement* e = map.Opened && map.IsTileOnMap(x, y) ? map.GetMapElement(uint32_t(x), uint32_t(y)) : nullptr;
        if (e && (World->IsTileBlocked(x, y) || e->GetOwnerTag() != tag) && CanStillBecomeFloor(*e)) {
            // Not ready yet: the builder waits for the workers.
            if (e && !HasDigTask(*Player, x, y) && (e->GetTerrain().Flags & kTerrainDiggable) &&
                Player->Tasks.GetFreeTaskCount() > kTagFreeTasksNeeded) {
                TagRoomTile(*this, x, y);
            }
            continue;
        }
        if (AdvanceRectangleWalk(*this)) {
            DigRoomAtCurrent = DigRoomAt;
            Task = 4;
            TaskTimeCounter = 0;
            return 0;
        }
    }
    return budget;
}

int32_t ComputerPlayer::PlanRoomExtension(CRoom* room)
{
    if (!World || !Player || !room)
        return 0;
    const CMap& map = World->Map;
    const uint16_t tag = Player->TagId;
    // The corners: the smallest and the largest x + y over the room's tile
    // chain (the first met wins ties).
    int32_t x1 = room->FirstSlab[0];
    int32_t y1 = room->FirstSlab[1];
    int32_t x2 = x1;
    int32_t y2 = y1;
    {
        int32_t x = x1;
        int32_t y = y1;
        for (int32_t count = 0; count < int32_t(kMapMaxSize * kMapMaxSize); ++count) {
            if (!map.Opened || !map.IsTileOnMap(x, y))
                break;
            if (x + y < x1 + y1) {
                x1 = x;
                y1 = y;
            }
            if (x + y > x2 + y2) {
                x2 = x;
                y2 = y;
            }
            const MapElement* e = map.GetMapElement(uint32_t(x), uint32_t(y));
            const int32_t nx = e->NextRoomTile[0];
            const int32_t ny = e->NextRoomTile[1];
            if (nx == 0 && ny == 0)
                break;
            x = nx;
            y = ny;
        }
    }
    auto element = [&](int32_t x, int32_t y) -> const MapElement* {
        return map.Opened && map.IsTileOnMap(x, y) ? map.GetMapElement(uint32_t(x), uint32_t(y)) : nullptr;
    };
    // A line of tiles from (x, y) stepping (stepX, stepY), grown outwards
    // by (outX, outY).
    auto canGrow = [&](int32_t x, int32_t y, int32_t stepX, int32_t stepY, int32_t count, int32_t outX, int32_t outY) {
        int32_t awkward = 0;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t tx = x + i * stepX;
            const int32_t ty = y + i * stepY;
            const MapElement* e = element(tx, ty);
            if (!e)
                return false;
            const uint32_t flags = e->GetTerrain().Flags;
            const bool digs = (flags & kTerrainDiggable) && !(flags & kTerrainIndestructible);
            const bool ownFloor = !(flags & kTerrainSolid) && e->GetOwnerTag() == tag && e->GetRoomTag() == 0;
            if (!digs && !(flags & kTerrainClaimable) && !ownFloor)
                return false;
            const MapElement* beyond = element(tx + outX, ty + outY);
            if (!beyond)
                return false;
            if (HasDigTask(*Player, tx + outX, ty + outY) || !(beyond->GetTerrain().Flags & kTerrainDiggable))
                ++awkward;
        }
        return awkward <= 1;
    };
    int32_t top = y1;
    int32_t bottom = y2;
    int32_t left = x1;
    int32_t right = x2;
    const int32_t width = x2 - x1;
    if (canGrow(x1, y1 - 1, 1, 0, width, 0, -1))
        top = y1 - 1;
    if (canGrow(x1, y2 + 1, 1, 0, width, 0, 1))
        bottom = y2 + 1;
    if (canGrow(x1 - 1, top, 0, 1, bottom - top, -1, 0))
        left = x1 - 1;
    if (canGrow(x2 + 1, top, 0, 1, bottom - top, 1, 0))
        right = x2 + 1;
    if (top == y1 && bottom == y2 && left == x1 && right == x2)
        return 0;
    DigRoomAt = ComputerPlayerTile{uint16_t(left), uint16_t(top)};
    DigRoomAtCurrent = DigRoomAt;
    MaxX = int8_t(right - left + 1);
    MaxY = int8_t(bottom - top + 1);
    DigDX = 1;
    DigDY = 1;
    InnerLoopXOrY = 1;
    Task = 2;
    TaskTimeCounter = 0;
    return 1;
}

int32_t ComputerPlayer::FindOwnTileOnRing(ComputerPlayerTile centre, int32_t size, ComputerPlayerTile* out)
{
    if (!World || !Player)
        return 0;
    const CMap& map = World->Map;
    const uint16_t tag = Player->TagId;
    const int32_t cx = centre.X;
    const int32_t cy = centre.Y;
    const int32_t h = size / 2;
    bool found = false;
    int32_t best = 0;
    ComputerPlayerTile bestTile;
    auto look = [&](int32_t x, int32_t y) {
        if (!map.Opened || !map.IsTileOnMap(x, y) || map.GetMapElement(uint32_t(x), uint32_t(y))->GetOwnerTag() != tag)
            return;
        const int32_t d = SquaredTiles(cx, cy, x, y);
        if (!found || d < best) {
            found = true;
            best = d;
            bestTile = ComputerPlayerTile{uint16_t(x), uint16_t(y)};
        }
    };
    for (int32_t i = 0; i <= size; ++i)
        look(cx - h, cy - h + i);
    for (int32_t i = 0; i <= size; ++i)
        look(cx + h, cy - h + i);
    for (int32_t i = 0; i <= size; ++i)
        look(cx - h + i, cy - h);
    for (int32_t i = 0; i <= size; ++i)
        look(cx - h + i, cy + h);
    if (!found)
        return 0;
    if (out)
        *out = bestTile;
    return 1;
}
