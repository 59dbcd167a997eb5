// The dig selection commands: a dragged rectangle of rock to dig (40), a
// rectangle to clear again (41) and a whole connected seam of valuable rock
// chosen by one click (42). They turn tiles into worker tasks of the
// player's task stack; the order in which they add tasks decides the task
// ids, and so which worker takes which tile first, so it is part of the
// deterministic game.
//
// A tile is diggable when its terrain has the diggable flag, and valuable
// when it is diggable and its terrain holds a special value (gold, gems).
// Rectangle corners are clamped into the map (a rectangle wholly off it is
// refused); a seam click off the map is refused too.
#include "game/world/World.h"

#include <cstring>

#include "game/bridge/GameMessage.h"
#include "game/loop/TurnPacket.h"
#include "game/players/Player.h"
#include "game/world/WorldCommandSupport.h"

using namespace worldcommand;

namespace {

// The dig selection keeps this many tasks free for the workers' own jobs.
constexpr int32_t kReservedFreeTasks = 20;

// The seam fill: a visited bitmap of 256 x 256 bits (32 bytes a row, the
// bit of x within its byte 0x80 >> (x & 7)) and a stack of (x, y) byte
// pairs. Shared by every call: the simulation runs on one thread, and each
// command rebuilds both.
constexpr int32_t kFillSide = 256;
constexpr int32_t kFillStackPairs = 28672;
uint8_t g_fillVisited[kFillSide * kFillSide / 8];
uint8_t g_fillStack[kFillStackPairs * 2];

bool IsDiggable(const MapElement& element)
{
    return (element.GetTerrain().Flags & kTerrainDiggable) != 0;
}

bool IsValuable(const MapElement& element)
{
    return IsDiggable(element) && element.GetTerrain().SpecialValue != 0;
}

bool IsValuableTile(const CMap& map, int32_t x, int32_t y)
{
    return map.IsTileOnMap(x, y) && IsValuable(*map.GetMapElement(uint32_t(x), uint32_t(y)));
}

bool IsVisited(int32_t x, int32_t y)
{
    return (g_fillVisited[y * (kFillSide / 8) + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}

void SetVisited(int32_t x, int32_t y)
{
    g_fillVisited[y * (kFillSide / 8) + (x >> 3)] |= uint8_t(0x80 >> (x & 7));
}

// The walk's directions: 0 (y - 1), 1 (x + 1), 2 (y + 1), 3 (x - 1).
constexpr int32_t kStepX[4] = {0, 1, 0, -1};
constexpr int32_t kStepY[4] = {-1, 0, 1, 0};

} // namespace

void CWorld::SelectTileForDigging(CPlayer* player, int32_t x, int32_t y)
{
    if (!player || !Map.Opened || !Map.IsTileOnMap(x, y))
        return;
    const MapElement& element = *Map.GetMapElement(uint32_t(x), uint32_t(y));
    int32_t type = 0;
    if (element.HasDoorFlag())
        type = kTaskBreakDoor;
    else if (IsDiggable(element))
        type = IsValuable(element) ? kTaskDigValuable : kTaskDig;
    else
        return;
    if (player->Tasks.GetFreeTaskCount() <= kReservedFreeTasks) {
        // Refused: the tile's tagged look is taken back.
        GameMessage message;
        message.Param1 = x;
        message.Param2 = y;
        message.Id = kMessageResetTileCell;
        SendEngineMessage(message);
        return;
    }
    // A task already there stays as it is (the stack refuses a duplicate).
    player->Tasks.AddTask(type, x, y);
}

int32_t CWorld::CmdSelectDigArea(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    Tile first = UnpackCorner(command.Param1);
    Tile second = UnpackCorner(command.Param2);
    if (!player || !ClampRectangle(Map, first, second))
        return 0;
    const int32_t minX = first.X < second.X ? first.X : second.X;
    const int32_t maxX = first.X < second.X ? second.X : first.X;
    const int32_t minY = first.Y < second.Y ? first.Y : second.Y;
    const int32_t maxY = first.Y < second.Y ? second.Y : first.Y;
    auto insideX = [&](int32_t x) { return x >= minX && x <= maxX; };
    auto insideY = [&](int32_t y) { return y >= minY && y <= maxY; };

    // L-shaped shells round the first corner, walked in alternating
    // directions so that each tile of the walk is next to the one before.
    // The starting direction runs along y towards the second corner; the
    // turning sense makes the first shell bend towards it along x.
    const bool down = first.Y < second.Y;
    const bool right = first.X < second.X;
    int32_t d = down ? 2 : 0;
    int32_t r = (right == down) ? -1 : 1;
    int32_t x = first.X;
    int32_t y = first.Y;
    bool stop = false;
    // Every tile lies within the largest shell, so the walk ends by then;
    // the bound only guards the loop.
    const int32_t lastShell = 2 * ((maxX - minX) + (maxY - minY)) + 4;
    for (int32_t n = 0; !stop && n <= lastShell; ++n) {
        for (int32_t leg = 0; leg < 2; ++leg) {
            d = (d + r + 4) & 3;
            for (int32_t i = 0; i < n; ++i) {
                if (insideX(x) && insideY(y))
                    SelectTileForDigging(player, x, y);
                x += kStepX[d];
                y += kStepY[d];
            }
            if (!insideX(x) && !insideY(y))
                stop = true;
        }
        if (!stop && insideX(x) && insideY(y))
            SelectTileForDigging(player, x, y);
        r = -r;
        d = (d + r + 4) & 3;
        x += kStepX[d];
        y += kStepY[d];
    }
    return 1;
}

int32_t CWorld::CmdDeselectDigArea(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    Tile first = UnpackCorner(command.Param1);
    Tile second = UnpackCorner(command.Param2);
    if (!player || !ClampRectangle(Map, first, second))
        return 0;
    const int32_t minX = first.X < second.X ? first.X : second.X;
    const int32_t maxX = first.X < second.X ? second.X : first.X;
    const int32_t minY = first.Y < second.Y ? first.Y : second.Y;
    const int32_t maxY = first.Y < second.Y ? second.Y : first.Y;
    for (int32_t y = minY; y <= maxY; ++y) {
        for (int32_t x = minX; x <= maxX; ++x) {
            const MapElement& element = *Map.GetMapElement(uint32_t(x), uint32_t(y));
            // Door tasks (11) stay: clearing a selection digs nothing less.
            if (IsDiggable(element))
                player->Tasks.RemoveTask(IsValuable(element) ? kTaskDigValuable : kTaskDig, x, y);
        }
    }
    return 1;
}

int32_t CWorld::CmdSelectConnectedArea(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    // The clicked tile's coordinates are bytes.
    const uint32_t word = uint32_t(command.Param1);
    const int32_t seedX = int32_t(word & 0xFFu);
    const int32_t seedY = int32_t((word >> 16) & 0xFFu);
    if (!player || !Map.Opened || !Map.IsTileOnMap(seedX, seedY))
        return 0;
    // A click on a tile that is not valuable starts no seam.
    if (!IsValuableTile(Map, seedX, seedY))
        return 1;
    const bool select = command.Param2 != 0;

    // Only tiles on the map are ever marked, so the rows of the map are all
    // that needs clearing (a 32-row map clears 1 kB, not 8 kB).
    const uint32_t rows = Map.Height < uint32_t(kFillSide) ? Map.Height : uint32_t(kFillSide);
    std::memset(g_fillVisited, 0, size_t(rows) * (kFillSide / 8));
    int32_t depth = 0;
    auto push = [&](int32_t x, int32_t y) {
        // A full stack drops the seed: those tiles keep their state.
        if (depth >= kFillStackPairs)
            return;
        g_fillStack[2 * depth] = uint8_t(x);
        g_fillStack[2 * depth + 1] = uint8_t(y);
        ++depth;
    };
    push(seedX, seedY);
    while (depth > 0) {
        --depth;
        const int32_t x = g_fillStack[2 * depth];
        const int32_t y = g_fillStack[2 * depth + 1];
        if (IsVisited(x, y))
            continue;
        int32_t a = x;
        while (IsValuableTile(Map, a - 1, y))
            --a;
        int32_t b = x;
        while (IsValuableTile(Map, b + 1, y))
            ++b;
        for (int32_t i = a; i <= b; ++i) {
            SetVisited(i, y);
            if (select)
                player->Tasks.AddTask(kTaskDigValuable, i, y);
            else
                player->Tasks.RemoveTask(kTaskDigValuable, i, y);
        }
        // The rows above and below: the first tile of each run of valuable
        // tiles not yet visited is pushed, and then every second one.
        for (const int32_t row : {y - 1, y + 1}) {
            bool pushed = false;
            for (int32_t i = a; i <= b; ++i) {
                if (!pushed && IsValuableTile(Map, i, row) && !IsVisited(i, row)) {
                    push(i, row);
                    pushed = true;
                } else {
                    pushed = false;
                }
            }
        }
    }
    return 1;
}
