/*
 * Moves bridge things against the map and keeps them in one fixed slot table. The constructor
 * claims a slot and the destructor frees it, bumping its reuse count so that handles given out
 * before read as gone. Step works out a tick's movement, WalkWalls carries it across tile sides
 * and turns it at blocked ones, and SetPosition links the thing into the list of its tile and
 * settles it on the floor. Those lists start in the bridge cell and are chained by slot index, so
 * a thing must be unlinked before it leaves its tile or gives up its index.
 */
#include "game/bridge/BridgeThing.h"

#include <climits>

#include "game/bridge/Bridge.h"
#include "game/loop/GameManager.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "library/SineTable.h"

namespace {

CBridgeThing* g_things[kBridgeThingSlots] = {};
uint8_t g_reuse[kBridgeThingSlots] = {};  // 4-bit reuse count a slot
int32_t g_freeCount = kBridgeThingSlots - 1;
uint16_t g_lowestFree = 1;  // no free slot lies below it
uint32_t g_effectSeed = 1;

constexpr int32_t kTile16 = 65536;  // a tile in world units x 16
// Tile sides one walk may cross: 16 tiles' worth on each axis, where the
// fastest speed a definition can name moves half a tile a tick.
constexpr int32_t kMaxWalkCrossings = 32;

bool SameTile(const CFixedVector& a, const CFixedVector& b)
{
    return (a.x >> 12) == (b.x >> 12) && (a.y >> 12) == (b.y >> 12);
}

// Distance to the next tile boundary along a move (x16 scale): positive
// moving up, negative moving down; whether the move reaches it.
bool NextBoundary(int64_t position, int64_t move, int64_t& distance)
{
    const int64_t low = position & 0xFFFF;
    if (move > 0) {
        // A move up ends on the first unit of the next tile, a move down on the last unit of the
        // one before: at low = 100 the distances are 65436 and -101.
        distance = kTile16 - low;
        return move >= distance;
    }
    if (move < 0) {
        distance = -low - 1;
        return move <= distance;
    }
    distance = 0;
    return false;
}

CFixedVector PointOf(int64_t x16, int64_t y16, int32_t z)
{
    return CFixedVector{int32_t(x16 >> 4), int32_t(y16 >> 4), z};
}

} // namespace

namespace BridgeThings {

void Reset()
{
    // The things themselves are not deleted. A destructor that runs later finds its slot no longer
    // naming it and leaves the count alone.
    for (int32_t i = 0; i < kBridgeThingSlots; ++i) {
        g_things[i] = nullptr;
        g_reuse[i] = 0;
    }
    g_freeCount = kBridgeThingSlots - 1;
    g_lowestFree = 1;
    g_effectSeed = 1;
}

int32_t FreeCount()
{
    return g_freeCount;
}

CBridgeThing* At(uint16_t index)
{
    // The upper test matters because a bridge cell holds 13 bits of index, which can name numbers
    // beyond the 4096 slots.
    return index != 0 && index < kBridgeThingSlots ? g_things[index] : nullptr;
}

CBridgeThing* FromHandle(uint16_t handle)
{
    const uint16_t index = handle & 0x0FFF;
    CBridgeThing* thing = At(index);
    // Handle 0x3005 asks for slot 5 at reuse count 3. Once that slot is freed its count is 4, and
    // the handle gives null even if a new thing sits there.
    return thing && (handle >> 12) == g_reuse[index] ? thing : nullptr;
}

uint32_t* EffectSeed()
{
    return &g_effectSeed;
}

int32_t Draw(int32_t range, const char* file, int line)
{
    return range > 0 ? int32_t(Random(uint32_t(range), &g_effectSeed, file, line)) : 0;
}

CBridge* Bridge()
{
    return GetConnectedBridge();
}

CWorld* World()
{
    CBridge* bridge = GetConnectedBridge();
    return bridge && bridge->GameManager ? bridge->GameManager->World : nullptr;
}

} // namespace BridgeThings

CBridgeThing::CBridgeThing(int32_t kind, int32_t drawFlag) : DrawFlag(drawFlag), Kind(kind)
{
    for (uint16_t& angle : Wobble)
        angle = uint16_t(BRIDGE_RANDOM(2048) & 0x7FF);
    Flags &= 0xF0;
    // Index stays 0 here, so LinkAt refuses the thing and its handle is 0.
    if (g_freeCount <= 0)
        return;
    // No slot below the bound is free, so the first hole found is the lowest. With 1 to 3 taken
    // and 2 freed, the next thing takes 2 and the one after it 4.
    for (uint16_t i = g_lowestFree; i < kBridgeThingSlots; ++i) {
        if (!g_things[i]) {
            g_things[i] = this;
            Index = i;
            --g_freeCount;
            g_lowestFree = uint16_t(i + 1);
            return;
        }
    }
}

CBridgeThing::~CBridgeThing()
{
    // Unlinking comes first: it needs Index to recognise itself in the bridge cell, and its
    // neighbours must stop naming the slot before another thing takes it.
    if (Flags & kBridgeThingLinked) {
        if (CBridge* bridge = BridgeThings::Bridge())
            Unlink(*bridge);
    }
    if (Index != 0 && g_things[Index] == this) {
        g_things[Index] = nullptr;
        g_reuse[Index] = uint8_t((g_reuse[Index] + 1) & 0x0F);
        ++g_freeCount;
        if (Index < g_lowestFree)
            g_lowestFree = Index;
    }
    Index = 0;
}

uint16_t CBridgeThing::GetPlayerId() const
{
    CBridge* bridge = BridgeThings::Bridge();
    return bridge ? bridge->GetViewPlayerId() : 0;
}

const void* CBridgeThing::GetEngineRecord() const
{
    return &Position;
}

uint16_t CBridgeThing::GetHandle() const
{
    return Index == 0 ? 0 : uint16_t(Index | (g_reuse[Index] << 12));
}

bool CBridgeThing::IsPointFree(const CFixedVector& point)
{
    CBridge* bridge = BridgeThings::Bridge();
    // Off the map counts as blocked, so things bounce at the map's edge. With a bridge but no
    // world, every point on the map is free.
    if (!bridge || !bridge->GetBridgeCellAtPoint(point))
        return false;
    CWorld* world = BridgeThings::World();
    return !world || !world->IsPointBlocked(point);
}

// Position must still lie in the tile the thing was linked at, since the head of the list is
// looked up through it.
void CBridgeThing::Unlink(CBridge& bridge)
{
    if (CBridgeThing* next = BridgeThings::At(TileNext))
        next->TilePrevious = TilePrevious;
    if (CBridgeThing* previous = BridgeThings::At(TilePrevious)) {
        previous->TileNext = TileNext;
    } else if (uint16_t* cell = bridge.GetBridgeCellAtPoint(Position)) {
        // The cell is rewritten only if it names this thing, and its upper three bits, which are
        // not part of the index, are kept.
        if ((*cell & kBridgeCellThingMask) == Index)
            *cell = uint16_t((*cell & ~kBridgeCellThingMask) | TileNext);
    }
    TilePrevious = 0;
    TileNext = 0;
    Flags &= uint8_t(~kBridgeThingLinked);
}

void CBridgeThing::LinkAt(CBridge& bridge, const CFixedVector& p)
{
    uint16_t* cell = bridge.GetBridgeCellAtPoint(p);
    if (!cell || Index == 0)
        return;
    const uint16_t head = *cell & kBridgeCellThingMask;
    TilePrevious = 0;
    TileNext = head;
    if (CBridgeThing* old = BridgeThings::At(head))
        old->TilePrevious = Index;
    *cell = uint16_t((*cell & ~kBridgeCellThingMask) | Index);
    Flags |= kBridgeThingLinked;
}

int32_t CBridgeThing::SetPosition(const CFixedVector& p)
{
    CBridge* bridge = BridgeThings::Bridge();
    if ((Flags & kBridgeThingLinked) && SameTile(Position, p)) {
        Position = p;
    } else {
        if ((Flags & kBridgeThingLinked) && bridge)
            Unlink(*bridge);
        Position = p;
        if (bridge)
            LinkAt(*bridge, p);
    }

    CWorld* world = BridgeThings::World();
    if (!world)
        return 1;
    const int32_t floor = world->GetFloorHeightAtPoint(Position);
    if (Position.z >= floor)
        return 1;
    // The hook runs before the bounce, so an override still reads the velocity of the impact.
    OnFloorContact(CFixedVector{Position.x, Position.y, floor});
    if (Flags & kBridgeThingFinishOnContact)
        Finish();
    if (Flags & kBridgeThingHover) {
        Velocity[0] = Velocity[1] = Velocity[2] = 0;
        Position.z = floor;
        Spin[0] = 0;
        return 1;
    }
    // The depth below the floor is mirrored above it, scaled by the restitution: floor 1000,
    // height 900 and restitution 32768 give 1050. Only the height changes, so the tile link made
    // above still holds.
    Position.z = int32_t(floor + (int64_t(floor) - Position.z) * Restitution / 65536);
    Velocity[0] = int32_t(int64_t(Velocity[0]) * Restitution / 65536);
    Velocity[1] = int32_t(int64_t(Velocity[1]) * Restitution / 65536);
    // The fall is turned upward, then damped by its size: 4096 becomes 2048, 25600 becomes 24700,
    // and 131072 or more passes unchanged. Small bounces die out fastest.
    int64_t v = -(int64_t(Velocity[2]) * Restitution / 65536);
    if (v < 8192)
        v = (v * v) >> 13;
    else if (v < 131072)
        v = (v * 247) >> 8;
    Velocity[2] = int32_t(v);
    Spin[0] = Spin[1] = Spin[2] = 0;
    return 1;
}

int32_t CBridgeThing::WalkWalls(int32_t& x16In, int32_t& y16In, int32_t dxIn, int32_t dyIn, int32_t velocity[3])
{
    int64_t x16 = x16In;
    int64_t y16 = y16In;
    int64_t dx = dxIn;
    int64_t dy = dyIn;
    const int32_t z = Position.z;
    int32_t reflected = 0;
    for (int32_t crossings = 0;; ++crossings) {
        // A move that would cross more tile sides in one tick than any
        // effect can mean (a speed, gravity or bounce from a damaged
        // definition, or one that grew by inheriting) ends at the last side
        // allowed: between two walls it would otherwise go back and forth
        // for tens of thousands of tiles in one frame.
        if (crossings == kMaxWalkCrossings) {
            dx = dy = 0;
            break;
        }
        int64_t distX = 0;
        int64_t distY = 0;
        const bool crossX = NextBoundary(x16, dx, distX);
        const bool crossY = NextBoundary(y16, dy, distY);
        if (!crossX && !crossY)
            break;
        // The share of the remaining move, in 1/16384, at which each side is reached; the smaller
        // comes first, and INT64_MAX rules out an axis that reaches none. With distX 16384 and dx
        // 65536, fx is 4096, and a dy of 32768 goes 8192 along.
        const int64_t fx = crossX ? distX * 16384 / dx : INT64_MAX;
        const int64_t fy = crossY ? distY * 16384 / dy : INT64_MAX;
        const int64_t oldX = x16;
        const int64_t oldY = y16;
        bool atX = false;
        bool atY = false;
        if (fx < fy) {
            const int64_t along = (fx * dy) >> 14;
            x16 += distX;
            y16 += along;
            dx -= distX;
            dy -= along;
            atX = true;
        } else if (fy < fx) {
            const int64_t along = (fy * dx) >> 14;
            y16 += distY;
            x16 += along;
            dy -= distY;
            dx -= along;
            atY = true;
        } else {
            x16 += distX;
            y16 += distY;
            dx -= distX;
            dy -= distY;
            atX = atY = true;
        }
        bool reflectX = false;
        bool reflectY = false;
        // At an exact corner the two tiles beside it are tested first. If both are free, the
        // diagonal tile decides for both axes; otherwise only the blocked sides turn the move,
        // which ends in the free side tile or the one it left.
        if (atX && atY) {
            const bool sideX = IsPointFree(PointOf(x16, oldY, z));
            const bool sideY = IsPointFree(PointOf(oldX, y16, z));
            if (sideX && sideY) {
                reflectX = reflectY = !IsPointFree(PointOf(x16, y16, z));
            } else {
                reflectX = !sideX;
                reflectY = !sideY;
            }
        } else if (atX) {
            reflectX = !IsPointFree(PointOf(x16, y16, z));
        } else {
            reflectY = !IsPointFree(PointOf(x16, y16, z));
        }
        // A reflection steps back one unit into the tile the move came from.
        if (reflectX) {
            x16 += distX > 0 ? -1 : 1;
            // The velocity turns with the rest of the move, even when a displacement or sway is
            // being walked, so the next tick leads away from the wall.
            velocity[0] = int32_t(-int64_t(velocity[0]));
            dx = -dx;
            reflected = 1;
        }
        if (reflectY) {
            y16 += distY > 0 ? -1 : 1;
            velocity[1] = int32_t(-int64_t(velocity[1]));
            dy = -dy;
            reflected = 1;
        }
    }
    x16In = int32_t(x16 + dx);
    y16In = int32_t(y16 + dy);
    return reflected;
}

int32_t CBridgeThing::Step()
{
    Velocity[2] = int32_t(int64_t(Velocity[2]) - Gravity);
    // Drag also acts on the gravity just added. At drag 512 a speed of 8000 becomes 7000.
    for (int32_t& v : Velocity)
        v = int32_t(int64_t(v) * (4096 - int64_t(Drag)) / 4096);

    const CFixedVector before = Position;
    int32_t x16 = int32_t(uint32_t(Position.x) << 4);
    int32_t y16 = int32_t(uint32_t(Position.y) << 4);
    int32_t z = Position.z;
    int32_t hit = 0;
    // A displacement is a single push, walked ahead of the velocity and then cleared. If it meets
    // a wall, Velocity is already turned when its own walk starts.
    if (Displacement[0] != 0 || Displacement[1] != 0 || Displacement[2] != 0) {
        hit |= WalkWalls(x16, y16, Displacement[0], Displacement[1], Velocity);
        z += Displacement[2] >> 4;
        Displacement[0] = Displacement[1] = Displacement[2] = 0;
    }
    hit |= WalkWalls(x16, y16, Velocity[0], Velocity[1], Velocity);

    CWorld* world = BridgeThings::World();
    if (Flags & kBridgeThingHover) {
        const CFixedVector here{x16 >> 4, y16 >> 4, z};
        if (world && world->GetFloorHeightAtPoint(here) < z) {
            hit |= WalkWalls(x16, y16, SineOf(Wobble[0]) >> 6, SineOf((2 * Wobble[1]) & 0x7FF) >> 6, Velocity);
            const int32_t s = SineOf(Wobble[2]);
            const int32_t c = CosineOf(Wobble[2]);
            // The square wraps in 32 bits, read back as signed.
            const int32_t square = int32_t(uint32_t(s) * uint32_t(s));
            const int32_t a = int32_t(uint32_t(square >> 16) << 6) >> 16;
            z += a - (c >> 11) - 32;
        }
        // The angles advance on the floor too, where the sway itself is skipped. At 32 a tick a
        // full turn takes 64 ticks, at 64 a tick 32.
        Wobble[0] = uint16_t((Wobble[0] + 32) & 0x7FF);
        Wobble[1] = uint16_t((Wobble[1] + 32) & 0x7FF);
        Wobble[2] = uint16_t((Wobble[2] + 64) & 0x7FF);
    }

    const CFixedVector next{x16 >> 4, y16 >> 4, int32_t(z + (Velocity[2] >> 4))};
    if (hit) {
        const int32_t floor = world ? world->GetFloorHeightAtPoint(next) : 0;
        OnWallContact(CFixedVector{before.x, before.y, floor});
        // This leaves before SetPosition, so the thing stays where the step began and the caller
        // learns of the end from the 0. A floor contact with the same flag calls Finish instead
        // and still gives 1.
        if (Flags & kBridgeThingFinishOnContact)
            return 0;
    }
    return SetPosition(next);
}
