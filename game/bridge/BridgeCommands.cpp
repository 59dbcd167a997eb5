// The bridge's player-command handlers: camera moves and view changes, tile
// marks, room-placement feedback and gamma, acting at once on this
// machine. The game manager offers every command of the local machine to
// the bridge before it goes to the turn source, and the world offers the
// commands it runs at once; so a handler may see any player's command: the
// ones meant for the local player test for it, and none of them changes
// anything the world uses.
//
// Commands come from peers: every tile is clipped to the bridge map, every
// tag tested against the tag table, and products of command values are
// taken in 64 bits.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "game/bridge/Bridge.h"
#include "game/bridge/BridgeLinks.h"
#include "game/rooms/RoomDefinition.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "library/Display.h"
#include "library/GameSettings.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "sound/SoundSystem.h"

using namespace bridgelinks;

namespace {

constexpr int32_t kMultiplayerGameMode = 3;
constexpr int32_t kTurnsPerSecondVariable = 19;
constexpr int32_t kPlacementEffect = 137;
constexpr int32_t kPlacementSample = 760;
constexpr int64_t kPlacementScratchBytes = 65536;   // one 32-bit value a tile
constexpr int32_t kFillSide = 256;                  // the connected fill's byte coordinates
constexpr int32_t kFillStackEntries = 28672;

int32_t Saturate(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t Low16(int32_t value)
{
    return int32_t(uint32_t(value) & 0xFFFFu);
}
int32_t High16(int32_t value)
{
    return int32_t(uint32_t(value) >> 16);
}

bool IsLocal(CBridge& bridge, int32_t player)
{
    return uint16_t(player) == bridge.GetLocalPlayerId();
}

// The ground views of the commands: possession, first person, the free
// close view.
bool InGroundView(const CCamera& camera)
{
    return camera.Mode == 1 || camera.Mode == 2 || camera.Mode == 10;
}

// The camera's height: the focus point's plus its offset.
int32_t CameraHeight(const CCamera& camera)
{
    return Saturate(int64_t(camera.Position.z) + camera.ViewOffset.z);
}

// A planar move rotated by the camera's yaw and, outside the ground views,
// scaled by its distance (8192 = as given); then the camera moves.
void MoveRotated(CBridge& bridge, int64_t dx, int64_t dy, int32_t dz)
{
    CCamera& camera = bridge.Camera;
    const int64_t c = CosineOf(camera.Angles[CCamera::kYaw]);
    const int64_t s = SineOf(camera.Angles[CCamera::kYaw]);
    int64_t x = ((dx * c) >> 16) - ((dy * s) >> 16);
    int64_t y = ((dx * s) >> 16) + ((dy * c) >> 16);
    if (!InGroundView(camera)) {
        x = (x * camera.Distance) >> 13;
        y = (y * camera.Distance) >> 13;
    }
    camera.MoveBy(CFixedVector{Saturate(x), Saturate(y), dz});
}

void CmdSetPosition(CBridge& bridge, const PlayerCommand& c)
{
    bridge.Camera.SetPosition(CFixedVector{c.Param1, c.Param2, c.Param3});
}

void CmdMove(CBridge& bridge, const PlayerCommand& c)
{
    MoveRotated(bridge, c.Param1, c.Param2, c.Param3);
}

void CmdMoveToTile(CBridge& bridge, const PlayerCommand& c)
{
    CCamera& camera = bridge.Camera;
    camera.SetMoveTarget(CFixedVector{TileCentre(Low16(c.Param1)), TileCentre(High16(c.Param1)), 0});
    camera.BeginTransition(0);
    const int32_t yaw = int16_t(High16(c.Param2));
    if ((c.Param2 & 0xFF) == 0)
        camera.TurnYawBy(yaw);
    else
        camera.TurnYawTo(yaw);
    camera.SetTurnDuration(uint32_t(c.Param3));
}

void CmdFollowCreature(CBridge& bridge, const PlayerCommand& c)
{
    const uint16_t tag = uint16_t(c.Param1);
    if (!Live<CCreature>(tag))
        return;
    bridge.Camera.BeginTransition(1000);
    bridge.Camera.SetMoveFollowCreature(tag);
}

void CmdSetDistance(CBridge& bridge, const PlayerCommand& c)
{
    bridge.Camera.SetDistance(c.Param1, uint32_t(c.Param2));
}

void CmdZoom(CBridge& bridge, const PlayerCommand& c)
{
    // Out by 270/256 for a positive direction, in by 242/256 otherwise.
    const int64_t d = bridge.Camera.Distance;
    const int64_t next = c.Param1 > 0 ? (d * 135 * 2) >> 8 : (d * 121 * 2) >> 8;
    bridge.Camera.ZoomBy(Saturate(next - d));
}

void CmdSetAngles(CBridge& bridge, const PlayerCommand& c)
{
    bridge.Camera.SetAngles(c.Param1 & 2047, c.Param2 & 2047, c.Param3 & 2047);
}

void CmdRotate(CBridge& bridge, const PlayerCommand& c)
{
    bridge.Camera.RotateBy(c.Param1 & 2047, c.Param2 & 2047, c.Param3 & 2047);
}

void CmdAdjustViewRadius(CBridge& bridge, const PlayerCommand& c)
{
    bridge.Camera.AdjustViewRadius(c.Param1);
}

void CmdSetProjection(CBridge& bridge, const PlayerCommand& c)
{
    bridge.Camera.SetProjectionScale(c.Param1);
}

void CmdAdjustProjection(CBridge& bridge, const PlayerCommand& c)
{
    bridge.Camera.AdjustProjectionScale(c.Param1);
}

void CmdProjectionTimed(CBridge& bridge, const PlayerCommand& c)
{
    CCamera& camera = bridge.Camera;
    if (c.Param1 > camera.ProjectionScale)
        camera.SetViewRadius(Saturate(int64_t(camera.ViewRadius) + 40960));
    else if (c.Param1 < camera.ProjectionScale)
        camera.SetViewRadius(Saturate(int64_t(camera.ViewRadius) - 40960));
    camera.SetProjectionScaleTimed(c.Param1, uint32_t(c.Param2));
}

void CmdSetMode(CBridge& bridge, const PlayerCommand& c)
{
    if (bridge.Camera.Mode == 7)
        bridge.Camera.SetYaw(0);
    bridge.Camera.SetMode(c.Param1, 0);
}

void CmdBounce(CBridge& bridge, const PlayerCommand& c)
{
    if (IsLocal(bridge, c.Player))
        bridge.Camera.StartBounce(c.Param1, c.Param2);
}

void CmdFollowThing(CBridge& bridge, const PlayerCommand& c)
{
    CCamera& camera = bridge.Camera;
    camera.SetMoveFollowCreature(uint16_t(c.Param1));
    camera.SetYaw((camera.Angles[CCamera::kYaw] % 64) & 2047);
}

void CmdEndPossessionView(CBridge& bridge, const PlayerCommand& c)
{
    if (!IsLocal(bridge, c.Param3))
        return;
    if (c.Param1 == 1 && bridge.Camera.Mode == 2)
        bridge.Camera.SetMode(11, uint16_t(c.Param2));
    else
        bridge.Camera.SetMode(3, 0);
    bridge.FlushTileCache();
}

void CmdMapView(CBridge& bridge, const PlayerCommand& c)
{
    if (IsLocal(bridge, c.Param1))
        bridge.Camera.SetMode(3, 0);
}

void CmdPossessedPosition(CBridge& bridge, const PlayerCommand& c)
{
    if (c.Param3 != 0)
        return;
    CCreature* creature = PossessedCreature(c.Player);
    CWorld* world = WorldOf(bridge);
    if (!creature || !world)
        return;
    CFixedVector point{c.Param1, c.Param2, 0};
    const int64_t eye = creature->TypeData ? creature->TypeData->ViewHeight : 0;
    point.z = Saturate(world->GetFloorHeightAtPoint(point) + eye);
    bridge.Camera.SetPosition(point);
}

void CmdPossessedPitch(CBridge& bridge, const PlayerCommand& c)
{
    CCreature* creature = PossessedCreature(c.Player);
    if (!creature)
        return;
    CCamera& camera = bridge.Camera;
    if (!(creature->Flags & kCreaturePraying))
        camera.CreaturePitchCountdown = 512;
    else if (camera.CreaturePitchCountdown != 0)
        camera.CreaturePitchCountdown = 224;
}

// A corner packed as two signed 16-bit values.
void Corner(int32_t word, int32_t& x, int32_t& y)
{
    x = int16_t(Low16(word));
    y = int16_t(High16(word));
}

void CmdMarkArea(CBridge& bridge, const PlayerCommand& c)
{
    if (!IsLocal(bridge, c.Player))
        return;
    int32_t x1, y1, x2, y2;
    Corner(c.Param1, x1, y1);
    Corner(c.Param2, x2, y2);
    bridge.SetTileMarks(x1, y1, x2, y2, 1);
}

void CmdUnmarkArea(CBridge& bridge, const PlayerCommand& c)
{
    if (!IsLocal(bridge, c.Player))
        return;
    int32_t x1, y1, x2, y2;
    Corner(c.Param1, x1, y1);
    Corner(c.Param2, x2, y2);
    bridge.SetTileMarks(x1, y1, x2, y2, 0);
}

void CmdMarkConnected(CBridge& bridge, const PlayerCommand& c)
{
    if (IsLocal(bridge, c.Player))
        bridge.SetConnectedTileMarks(Low16(c.Param1), High16(c.Param1), c.Param2);
}

void CmdNothing(CBridge&, const PlayerCommand&) {}

void CmdRoomPlacement(CBridge& bridge, const PlayerCommand& c)
{
    bridge.ShowRoomPlacement(c);
}

void CmdResetCamera(CBridge& bridge, const PlayerCommand&)
{
    if (GetSettings().Game.GameMode == kMultiplayerGameMode)
        return;
    CCamera& camera = bridge.Camera;
    camera.Reset();
    camera.SetModeImmediate(3, 0);
    camera.SetYaw(256);
    const QvDisplayMode& mode = GetDisplay().CurrentMode();
    const QvBox screen{0, 0, mode.width, mode.height};
    camera.SetViewRect(screen);
    camera.SetCloseViewRect(screen);
    camera.SetViewRectNow(screen);
}

void CmdGamma(CBridge& bridge, const PlayerCommand& c)
{
    CVideoSettings& video = GetSettings().Video;
    const float g = std::clamp(float(int64_t(video.GammaLevel) + c.Param1) / 4096.0f, 0.5f, 2.0f);
    const int32_t level = int32_t(std::lround(g * 4096.0f));
    video.SetGammaLevel(&level);
    bridge.SetGamma(g);
}

void CmdPointEffect(CBridge& bridge, const PlayerCommand& c)
{
    bridge.CreateEffectAt(117, bridge.GetLocalPlayerId(), CFixedVector{c.Param1, c.Param2, 4096}, 0, nullptr);
}

void CmdFlyTo(CBridge& bridge, const PlayerCommand& c)
{
    CCamera& camera = bridge.Camera;
    camera.SetMoveTarget(CFixedVector{c.Param1, c.Param2, CameraHeight(camera)});
    camera.BeginTransition(1000);
    camera.SetTurnDuration(uint32_t(c.Param3));
    camera.SetMode(12, 0);
}

void CmdPlayPath(CBridge& bridge, const PlayerCommand& c)
{
    bridge.Camera.PlayPath(int32_t(uint32_t(c.Param1) & 0x7FFFFFFFu), c.Param2, c.Param3,
                           int32_t(uint32_t(c.Param1) >> 31));
}

void CmdFullScreen(CBridge& bridge, const PlayerCommand& c)
{
    if (c.Param1 == 2) {
        bridge.Camera.LockCount = 1;
        bridge.Camera.RequestFullScreen(0);
    } else {
        bridge.Camera.RequestFullScreen(c.Param1);
    }
}

void CmdScroll(CBridge& bridge, const PlayerCommand& c)
{
    // The real time of the last frame (at most a second) in game turns'
    // worth of 512 units a turn.
    const int64_t t = std::min<uint32_t>(bridge.LastRenderTime - bridge.PreviousRenderTime, 1000u);
    const int64_t s = t * bridge.GetGlobalVariable(kTurnsPerSecondVariable);
    int64_t x = int64_t(c.Param1) * s * 512 / 1000;
    int64_t y = int64_t(c.Param2) * s * 512 / 1000;
    if (c.Param3 != 0) {
        x *= 8;
        y *= 8;
    }
    MoveRotated(bridge, Saturate(x), Saturate(y), c.Param3);
}

void CmdLean(CBridge& bridge, const PlayerCommand& c)
{
    if (InGroundView(bridge.Camera))
        bridge.Camera.LeanBy(c.Param1);
}

void CmdTwist(CBridge& bridge, const PlayerCommand& c)
{
    if (InGroundView(bridge.Camera))
        bridge.Camera.SetTwist(c.Param1);
}

void CmdCentreOnTile(CBridge& bridge, const PlayerCommand& c)
{
    bridge.Camera.SetPosition(CFixedVector{TileCentre(c.Param1), TileCentre(c.Param2), CameraHeight(bridge.Camera)});
}

void CmdHideView(CBridge& bridge, const PlayerCommand&)
{
    bridge.Camera.Flags |= kCameraViewHidden;
}

void CmdSnapYaw(CBridge& bridge, const PlayerCommand& c)
{
    bridge.Camera.SnapYaw(std::clamp(c.Param1, 8, 128));
}

// The markable tiles of SetTileMarks.
bool IsMarkable(const MapElement& element, uint16_t localPlayer)
{
    const uint32_t terrain = element.GetTerrain().Flags;
    if (terrain & kTerrainDiggable)
        return true;
    if (!(element.OwnerWord & kOwnerRevealed) &&
        (!(element.FlagByte & kTileSeen) || !(terrain & kTerrainVisibleWhenSeen)))
        return true;
    return (element.FlagByte & kTileDoorFlag) && element.GetOwnerTag() != localPlayer;
}

// The tiles the connected fill walks: valuable diggable walls.
bool IsValuableWall(CWorld& world, int32_t x, int32_t y)
{
    const MapElement* element = world.GetMapElement(x, y);
    if (!element)
        return false;
    const TerrainDefinition& terrain = element->GetTerrain();
    return (terrain.Flags & kTerrainDiggable) && terrain.SpecialValue != 0;
}

// The connected fill's working memory, in bits of 256-tile rows: the
// visited bitmap (256 rows of 256 bits, 8192 bytes), each row's answers to
// the tile test (asked for a whole row the first time the fill reaches
// it) and the stack of byte pairs.
struct ConnectedFillScratch {
    static constexpr int32_t kWords = kFillSide / 64;
    uint64_t Visited[kFillSide][kWords];
    uint64_t Passes[kFillSide][kWords];
    uint8_t RowTested[kFillSide];
    std::vector<uint8_t> Stack;

    void Begin()
    {
        std::memset(Visited, 0, sizeof Visited);
        std::memset(RowTested, 0, sizeof RowTested);
        Stack.clear();
        Stack.reserve(size_t(kFillStackEntries) * 2);
    }
    static bool Bit(const uint64_t* row, int32_t u) { return (row[u >> 6] >> (u & 63)) & 1u; }
    static void Set(uint64_t* row, int32_t u) { row[u >> 6] |= uint64_t(1) << (u & 63); }
};

} // namespace

const BridgeCommandEntry kBridgeCommandHandlers[] = {
    {2, CmdSetPosition},
    {3, CmdMove},
    {4, CmdMoveToTile},
    {5, CmdFollowCreature},
    {6, CmdSetDistance},
    {7, CmdZoom},
    {8, CmdSetAngles},
    {9, CmdRotate},
    {10, CmdAdjustViewRadius},
    {11, CmdAdjustViewRadius},
    {12, CmdSetProjection},
    {13, CmdAdjustProjection},
    {14, CmdProjectionTimed},
    {15, CmdSetMode},
    {16, CmdBounce},
    {17, CmdFollowThing},
    {21, CmdEndPossessionView},
    {22, CmdMapView},
    {25, CmdPossessedPosition},
    {31, CmdPossessedPitch},
    {40, CmdMarkArea},
    {41, CmdUnmarkArea},
    {42, CmdMarkConnected},
    {44, CmdNothing},
    {47, CmdRoomPlacement},
    {102, CmdResetCamera},
    {104, CmdGamma},
    {111, CmdPointEffect},
    {112, CmdFlyTo},
    {115, CmdPlayPath},
    {116, CmdFullScreen},
    {126, CmdScroll},
    {127, CmdLean},
    {128, CmdTwist},
    {131, CmdCentreOnTile},
    {132, CmdHideView},
    {133, CmdSnapYaw},
    {0, nullptr},
};

// ---------------------------------------------------------------------------

void CBridge::SetTileMarks(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value)
{
    CWorld* world = WorldOf(*this);
    int32_t width = 0, height = 0;
    MarkMapSize(width, height);
    if (!world || width <= 0 || height <= 0)
        return;
    // Corners in order first, then all four clipped to the map.
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (x2 < 0 || y2 < 0 || x1 >= width || y1 >= height)
        return;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width - 1);
    y2 = std::min(y2, height - 1);
    const uint16_t local = world->GetLocalPlayerId();
    for (int32_t y = y1; y <= y2; ++y) {
        for (int32_t x = x1; x <= x2; ++x) {
            const MapElement* element = world->IsTileOnMap(x, y) ? world->GetMapElement(x, y) : nullptr;
            uint16_t* cell = GetBridgeCell(x, y);
            if (!element || !cell || !IsMarkable(*element, local))
                continue;
            *cell = value ? uint16_t(*cell | kBridgeCellTileMark) : uint16_t(*cell & ~kBridgeCellTileMark);
        }
    }
    world->RefreshColourCodesInRect(x1, y1, x2 - x1 + 1, y2 - y1 + 1, value);
    // Redrawn one tile wider each way; the left and top edges stay at 1 or
    // more.
    const int32_t left = std::max(x1 - 1, 1);
    const int32_t top = std::max(y1 - 1, 1);
    SendAreaChanged(left, top, std::min(x2 - x1 + 3, width), std::min(y2 - y1 + 3, height));
}

void CBridge::SetConnectedTileMarks(int32_t x, int32_t y, int32_t value)
{
    CWorld* world = WorldOf(*this);
    int32_t width = 0, height = 0;
    MarkMapSize(width, height);
    // Byte coordinates: the fill covers at most 256 x 256 tiles.
    width = std::min(width, kFillSide);
    height = std::min(height, kFillSide);
    if (!world || x < 0 || y < 0 || x >= width || y >= height)
        return;
    // The scratch lives as long as the program (a whole-map fill would
    // otherwise take fresh pages every time); the bridge runs on the game
    // thread, one fill at a time.
    static ConnectedFillScratch scratch;
    scratch.Begin();
    // Each row's tile tests, answered for the whole row the first time the
    // fill reaches it (bits past the width stay clear).
    auto testedRow = [&](int32_t v) -> const uint64_t* {
        uint64_t* passes = scratch.Passes[v];
        if (!scratch.RowTested[v]) {
            scratch.RowTested[v] = 1;
            std::memset(passes, 0, sizeof scratch.Passes[v]);
            for (int32_t i = 0; i < width; ++i)
                if (IsValuableWall(*world, i, v))
                    ConnectedFillScratch::Set(passes, i);
        }
        return passes;
    };
    std::vector<uint8_t>& stack = scratch.Stack;
    auto push = [&](int32_t u, int32_t v) {
        if (stack.size() < size_t(kFillStackEntries) * 2) {
            stack.push_back(uint8_t(u));
            stack.push_back(uint8_t(v));
        }
    };
    // The fill's rows lie inside the bridge map (the width and height were
    // cut to it), so its cells are reached directly.
    uint16_t* const cells = MapCells;
    const size_t pitch = size_t(MapWidth);
    const uint16_t mark = kBridgeCellTileMark;
    // A filled tile's colour code is 13 while marked and its own code
    // otherwise (every tile of the fill can be dug, so none keeps its
    // code). The area-changed message that ends the fill recomputes every
    // tile of the box from the marks: when the bridge map is ready and the
    // world reads its marks from this bridge, that gives each filled tile
    // the code the fill would give it, and the fill leaves the codes to it.
    const bool codesFollow = MapReady && world->GameManager && world->GameManager->Engine == this;
    push(x, y);
    int32_t left = x, right = x, top = y, bottom = y;
    while (!stack.empty()) {
        const int32_t v = stack[stack.size() - 1];
        const int32_t u = stack[stack.size() - 2];
        stack.resize(stack.size() - 2);
        uint64_t* visited = scratch.Visited[v];
        if (ConnectedFillScratch::Bit(visited, u))
            continue;
        // The run: the tiles on either side that pass and are not visited.
        const uint64_t* passes = testedRow(v);
        auto open = [&](int32_t i) {
            return ConnectedFillScratch::Bit(passes, i) && !ConnectedFillScratch::Bit(visited, i);
        };
        int32_t runLeft = u;
        int32_t runRight = u;
        while (runLeft > 0 && open(runLeft - 1))
            --runLeft;
        while (runRight + 1 < width && open(runRight + 1))
            ++runRight;
        uint16_t* row = cells + size_t(v) * pitch;
        for (int32_t i = runLeft; i <= runRight; ++i) {
            ConnectedFillScratch::Set(visited, i);
            row[i] = value ? uint16_t(row[i] | mark) : uint16_t(row[i] & ~mark);
            if (!codesFollow)
                world->RefreshTileColourCode(i, v, value);
        }
        // The rows above and below over the run's columns: the first tile
        // of each stretch that passes and is not visited, left to right,
        // 64 columns at a time.
        for (const int32_t next : {v - 1, v + 1}) {
            if (next < 0 || next >= height)
                continue;
            const uint64_t* nextPasses = testedRow(next);
            const uint64_t* nextVisited = scratch.Visited[next];
            uint64_t before = 0;  // whether the tile left of the word's first is in a stretch
            for (int32_t w = runLeft >> 6; w <= runRight >> 6; ++w) {
                const int32_t low = std::max(runLeft - w * 64, 0);
                const int32_t high = std::min(runRight - w * 64, 63);
                const uint64_t span = (~uint64_t(0) >> (63 - high)) & (~uint64_t(0) << low);
                const uint64_t open = nextPasses[w] & ~nextVisited[w] & span;
                for (uint64_t starts = open & ~((open << 1) | before); starts != 0; starts &= starts - 1)
                    push(w * 64 + std::countr_zero(starts), next);
                before = (open >> 63) & 1u;
            }
        }
        left = std::min(left, runLeft);
        right = std::max(right, runRight);
        top = std::min(top, v);
        bottom = std::max(bottom, v);
    }
    SendAreaChanged(left, top, right - left + 1, bottom - top + 1);
}

int32_t CBridge::ShowRoomPlacement(const PlayerCommand& command)
{
    CWorld* world = WorldOf(*this);
    CPlayer* player = Live<CPlayer>(command.Player);
    int32_t width = 0, height = 0;
    MarkMapSize(width, height);
    if (!world || !player || width <= 0 || height <= 0)
        return 1;
    const uint8_t roomType = uint8_t(command.Param1);
    int32_t givenX = 0, givenY = 0, x1, y1, x2, y2;
    Corner(command.Param2, x1, y1);
    Corner(command.Param3, x2, y2);
    givenX = x1;
    givenY = y2;
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    x1 = std::clamp(x1, 0, width - 1);
    x2 = std::clamp(x2, 0, width - 1);
    y1 = std::clamp(y1, 0, height - 1);
    y2 = std::clamp(y2, 0, height - 1);
    int64_t cost = 0;
    if (!player->CanAffordRoomArea(roomType, x1, y1, x2, y2, &cost))
        return 1;
    const uint16_t local = GetLocalPlayerId();
    auto show = [&](int32_t x, int32_t y) {
        CreateEffectAt(kPlacementEffect, local, CFixedVector{TileCentre(x), TileCentre(y), 6144}, 0, nullptr);
    };
    const int64_t tiles = int64_t(x2 - x1 + 1) * (y2 - y1 + 1);
    if (roomType == 8 || roomType == 17) {
        if (tiles * 4 > kPlacementScratchBytes)
            return 0;
        std::vector<uint32_t> grid(size_t(tiles), 0);
        player->GetBridgeArea(roomType, x1, y1, x2, y2, grid.data(), grid.size());
        size_t i = 0;
        for (int32_t y = y1; y <= y2; ++y)
            for (int32_t x = x1; x <= x2; ++x, ++i)
                if (grid[i] != 0)
                    show(x, y);
    } else {
        for (int32_t y = y1; y <= y2; ++y)
            for (int32_t x = x1; x <= x2; ++x)
                if (world->CanBuildRoomOnTile(x, y, local, roomType))
                    show(x, y);
    }
    GameMessage bump;
    bump.Id = kMessageCameraBump;
    bump.Param1 = givenX;
    bump.Param2 = givenY;
    bump.Param3 = command.Player;
    ProcessEngineMessage(bump);
    const RoomDefinition* room = world->GetRoomType(roomType);
    const TerrainDefinition* terrain = room ? world->GetTerrainType(room->FloorTerrainId) : nullptr;
    if (terrain && terrain->SoundBank != 0)
        if (CSoundSystemInterface* sound = GetSoundSystem()) {
            const int32_t at[3] = {TileCentre(x1), TileCentre(y1), 4096};
            sound->PlaySoundAt(0, terrain->SoundBank, kPlacementSample, at);
        }
    return 1;
}
