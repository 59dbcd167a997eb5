// The bridge's player-command handlers: the table it claims, the camera
// moves and zooms in 64 bits, tile marks over reversed and off-map
// corners, the connected fill, room-placement feedback, gamma and the
// local-player tests.
#include <gtest/gtest.h>

#include "game/bridge/BridgeFrameRig.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "library/SineTable.h"

namespace bridgecommandtest {

using bridgeframerig::Rig;

// Checks each command handler by issuing a command through the rig and reading back what it left
// behind: the camera's fields, the marks in the map cells, the messages sent to the engine or the
// settings. SetUp puts the camera at the origin, unturned and unlocked, so a test can work out the
// exact expected position or angle. The map is 16 x 16 unless a test opens another.
class BridgeCommands : public Rig {
protected:
    void SetUp() override
    {
        Rig::SetUp();
        CCamera& c = bridge.Camera;
        // Wide enough that ordinary moves are never clamped. The maximum is exclusive: a move far
        // beyond it ends at (1 << 28) - 1.
        c.MinBounds = CFixedVector{-(1 << 28), -(1 << 28), -(1 << 28)};
        c.MaxBounds = CFixedVector{1 << 28, 1 << 28, 1 << 28};
        c.MinDistance = 0;
        c.MaxDistance = 1 << 30;
        c.Position = CFixedVector{0, 0, 0};
        c.Angles[CCamera::kYaw] = 0;
        c.LockFlags = 0;
    }
    int32_t MarkedCount()
    {
        // Scans the 16 x 16 grid only, so the count is not usable after a test opens a larger map.
        int32_t n = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                n += Marked(x, y) ? 1 : 0;
        return n;
    }
};

TEST_F(BridgeCommands, TheTableHoldsThirtySevenTypes)
{
    const int32_t claimed[] = {2,  3,  4,  5,  6,  7,  8,  9,  10,  11,  12,  13,  14,  15,  16,  17,  21,  22, 25,
                               31, 40, 41, 42, 44, 47, 102, 104, 111, 112, 115, 116, 126, 127, 128, 131, 132, 133};
    int32_t count = 0;
    for (int32_t type = 0; type < kBridgeCommandTableSize; ++type)
        count += bridge.CommandTable[type] ? 1 : 0;
    // The count and the membership loop work together: 37 slots in use, with all 37 listed types
    // handled, leave no room for a type outside the list.
    EXPECT_EQ(count, 37);
    for (int32_t type : claimed)
        EXPECT_EQ(bridge.HandlesWorldMessage(type), 1) << type;
    EXPECT_EQ(bridge.HandlesWorldMessage(-1), 0);
    EXPECT_EQ(bridge.HandlesWorldMessage(138), 0);
    // 44 is claimed and does nothing.
    const uint16_t before = Cell(1, 1);
    EXPECT_EQ(Command(44, 1, 1, 1), 1);
    EXPECT_EQ(Cell(1, 1), before);
}

TEST_F(BridgeCommands, ZoomInForZeroOrLessOutOnlyForPositive)
{
    struct Case {
        // One zoom step multiplies the distance by 242/256 inwards or 270/256 outwards, rounded
        // down: 10000 becomes 9453 or 10546. From 0x10000000 the product needs more than 32 bits
        // before the shift, while the result still lies below MaxDistance.
        int32_t direction, from, to;
    } cases[] = {{0, 10000, 10000 * 242 / 256}, {-5, 10000, 10000 * 242 / 256}, {1, 10000, 10000 * 270 / 256},
                 {1, 0x10000000, int32_t((int64_t(0x10000000) * 270) >> 8)},
                 {0, 0x10000000, int32_t((int64_t(0x10000000) * 242) >> 8)}};
    for (const Case& c : cases) {
        bridge.Camera.Distance = c.from;
        Command(7, c.direction);
        EXPECT_EQ(bridge.Camera.Distance, c.to) << c.direction << " from " << c.from;
    }
}

TEST_F(BridgeCommands, MoveIsScaledByTheDistanceOutsideTheGroundViews)
{
    bridge.Camera.Angles[CCamera::kYaw] = 512;   // a quarter turn
    bridge.Camera.Distance = 16384;              // twice 8192
    const int32_t c = CosineOf(512), s = SineOf(512);
    // The move is turned by the yaw, so (100, 40) becomes about (-40, 100) at a quarter turn. Each
    // product is shifted down on its own before the sum; shifting the sum instead could round
    // differently by one.
    const int32_t x = int32_t((int64_t(100) * c >> 16) - (int64_t(40) * s >> 16));
    const int32_t y = int32_t((int64_t(100) * s >> 16) + (int64_t(40) * c >> 16));
    bridge.Camera.Mode = 2;
    Command(3, 100, 40, 7);
    EXPECT_EQ(bridge.Camera.Position.x, x);
    EXPECT_EQ(bridge.Camera.Position.y, y);
    EXPECT_EQ(bridge.Camera.Position.z, 7);
    bridge.Camera.Position = CFixedVector{};
    // In mode 3 the same move is scaled by Distance / 8192, here 2, where mode 2 ignored the
    // distance.
    bridge.Camera.Mode = 3;
    Command(3, 100, 40, 0);
    EXPECT_EQ(bridge.Camera.Position.x, x * 2);
    EXPECT_EQ(bridge.Camera.Position.y, y * 2);
    // Products past 32 bits neither wrap nor overflow.
    bridge.Camera.Position = CFixedVector{};
    bridge.Camera.Angles[CCamera::kYaw] = 0;
    bridge.Camera.Distance = 1 << 30;
    // The scaled move is 2^20 * 2^30 / 2^13 = 2^37, which no 32-bit value holds. A wrapped result
    // could land anywhere inside the bounds, so the exact clamped value is checked.
    Command(3, 1 << 20, 0, 0);
    EXPECT_EQ(bridge.Camera.Position.x, (1 << 28) - 1) << "clamped, not wrapped";
}

TEST_F(BridgeCommands, ScrollUsesAtMostOneSecondOfFrameTime)
{
    ASSERT_NE(GetGlobalVariables(), nullptr);
    // Variable 19 is a factor of the scroll distance: milliseconds * 4 * 512 / 1000. The 5000 ms
    // pause counts as 1000 ms and gives 2048.
    GetGlobalVariables()->SetValue(19, 4);
    bridge.Camera.Mode = 2;
    bridge.PreviousRenderTime = 1000;
    bridge.LastRenderTime = 6000;            // a pause of 5 s
    Command(126, 1, 0, 0);
    EXPECT_EQ(bridge.Camera.Position.x, 1000 * 4 * 512 / 1000);
    bridge.Camera.Position = CFixedVector{};
    bridge.LastRenderTime = 1250;            // a quarter second, fast
    Command(126, -1, 0, 1);
    // A quarter second gives 250 * 4 * 512 / 1000 = 512, and a third parameter of 1 multiplies it
    // by 8, so the camera moves by -4096.
    EXPECT_EQ(bridge.Camera.Position.x, -(250 * 4 * 512 / 1000) * 8);
}

TEST_F(BridgeCommands, ReversedCornersMarkTheSameRectangle)
{
    // Both corners belong to the rectangle: columns 2 to 6 and rows 3 to 5 make 5 * 3 = 15 tiles.
    // The unmarking below gives the corners in the other order, so both commands must sort them.
    Command(40, PackTileWord(6, 5), PackTileWord(2, 3));
    EXPECT_EQ(MarkedCount(), 15);
    for (int32_t y = 3; y <= 5; ++y)
        for (int32_t x = 2; x <= 6; ++x)
            EXPECT_TRUE(Marked(x, y)) << x << "," << y;
    Command(41, PackTileWord(2, 3), PackTileWord(6, 5));
    EXPECT_EQ(MarkedCount(), 0);
}

TEST_F(BridgeCommands, CornersOffTheMapAreClippedAndTheRedrawStartsAtOne)
{
    Command(40, PackTileWord(-3, -4), PackTileWord(2, 1));
    // Clipping leaves columns 0 to 2 and rows 0 to 1, which is 6 tiles.
    EXPECT_EQ(MarkedCount(), 6);
    const auto areas = AreaMessages();
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].Param1, PackTileWord(1, 1)) << "a corner at column 0 still redraws from 1";
    // Wholly off the map, either way round.
    Command(40, PackTileWord(20, 20), PackTileWord(30, 30));
    // A rectangle with no tile on the map has to be dropped. Clamping its corners into the map
    // instead would mark the edge tile (15, 15) and raise the count.
    Command(40, PackTileWord(30, 30), PackTileWord(16, 16));
    Command(40, PackTileWord(-9, -9), PackTileWord(-2, -2));
    EXPECT_EQ(MarkedCount(), 6);
    // Past the far corner: only the map's tiles.
    Command(40, PackTileWord(14, 14), PackTileWord(40, 40));
    // Columns and rows 14 to 15 add 4 tiles to the 6 already marked.
    EXPECT_EQ(MarkedCount(), 10);
}

TEST_F(BridgeCommands, MarksAreForTheLocalPlayerOnly)
{
    Command(40, PackTileWord(0, 0), PackTileWord(3, 3), 0, enemy);
    Command(42, PackTileWord(0, 0), 1, 0, enemy);
    EXPECT_EQ(MarkedCount(), 0);
}

TEST_F(BridgeCommands, ConnectedMarksFollowTheValuableWalls)
{
    GetTerrain(maptest::kGold).Flags |= kTerrainDiggable;
    // An L of gold and a separate vein.
    FillRect(2, 2, 6, 2, maptest::kGold);
    FillRect(6, 3, 6, 7, maptest::kGold);
    FillRect(10, 10, 11, 10, maptest::kGold);
    Command(42, PackTileWord(2, 2), 1);
    // Five tiles along row 2 and five down column 6, rows 3 to 7. The two tiles at (10, 10) touch
    // neither arm and stay unmarked.
    EXPECT_EQ(MarkedCount(), 10);
    EXPECT_FALSE(Marked(10, 10));
    const auto areas = AreaMessages();
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].Param1, PackTileWord(2, 2));
    // The second parameter is a size, not a corner: columns 2 to 6 are 5 wide and rows 2 to 7 are
    // 6 high.
    EXPECT_EQ(areas[0].Param2, PackTileWord(5, 6));
    // A start off the map does nothing.
    Command(42, PackTileWord(16, 2), 1);
    // Off the map whether the halves are read as signed or unsigned.
    Command(42, PackTileWord(0xFFFF, 0xFFFF), 1);
    EXPECT_EQ(MarkedCount(), 10);
}

TEST_F(BridgeCommands, ConnectedMarksGiveTheSameColourCodesWhetherTheClosingMessageRecomputesThemOrNot)
{
    GetTerrain(maptest::kGold).Flags |= kTerrainDiggable;
    FillRect(2, 2, 6, 2, maptest::kGold);
    FillRect(6, 3, 6, 7, maptest::kGold);
    const uint16_t* codes = world->GetMapColourCodes();
    ASSERT_NE(codes, nullptr);
    const std::vector<std::pair<int32_t, int32_t>> vein = {{2, 2}, {4, 2}, {6, 2}, {6, 5}, {6, 7}};
    auto codesOfVein = [&] {
        std::vector<uint16_t> out;
        for (const auto& [x, y] : vein)
            out.push_back(codes[y * 16 + x]);
        return out;
    };
    std::vector<uint16_t> seen[2][2];  // [map ready][value]
    // Each pass marks first and clears second, so the pass with the map ready ends unmarked. If
    // the second pass left the colour codes stale, its marked reading would still show the
    // unmarked codes and differ from the first.
    for (int32_t ready = 1; ready >= 0; --ready) {
        bridge.MapReady = ready;
        for (int32_t value = 1; value >= 0; --value) {
            Command(42, PackTileWord(2, 2), value);
            seen[ready][value] = codesOfVein();
        }
    }
    EXPECT_EQ(seen[1][1], seen[0][1]);
    EXPECT_EQ(seen[1][0], seen[0][0]);
    EXPECT_EQ(seen[1][1], std::vector<uint16_t>(vein.size(), 13)) << "marked tiles show the highlight";
    // Clearing must really change the codes; otherwise the two comparisons above would also hold
    // for codes that never move.
    EXPECT_NE(seen[1][0], seen[1][1]);
}

TEST_F(BridgeCommands, ConnectedMarksCoverExactlyTheVeinOfTheStartTile)
{
    GetTerrain(maptest::kGold).Flags |= kTerrainDiggable;
    // The fixed seed repeats the same 40 maps on each run, so a failing round can be reproduced.
    // The generator returns its upper bits because the low bits of such a generator repeat after
    // short periods.
    uint32_t state = 12345;
    auto next = [&](uint32_t range) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    };
    for (int32_t round = 0; round < 40; ++round) {
        // Gold and rock at random, the start on gold; the marks must cover
        // the start's four-way connected gold and nothing else, and the
        // redraw its bounding box.
        bool gold[16][16];
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                gold[y][x] = next(100) < 55;
                FillRect(x, y, x, y, gold[y][x] ? maptest::kGold : maptest::kRock);
            }
        const int32_t sx = int32_t(next(16)), sy = int32_t(next(16));
        // The draw may have put rock here, so the start is made gold in both the expected grid and
        // the map.
        gold[sy][sx] = true;
        FillRect(sx, sy, sx, sy, maptest::kGold);
        bool vein[16][16] = {};
        std::vector<std::pair<int32_t, int32_t>> open = {{sx, sy}};
        // A tile is flagged when it is pushed, not when it is popped, so it enters the stack once
        // however many neighbours reach it. This search is the independent answer that the
        // command's marks are compared with.
        vein[sy][sx] = true;
        int32_t l = sx, r = sx, t = sy, b = sy;
        while (!open.empty()) {
            const auto [x, y] = open.back();
            open.pop_back();
            l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
            const int32_t steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& d : steps) {
                const int32_t u = x + d[0], v = y + d[1];
                if (u >= 0 && v >= 0 && u < 16 && v < 16 && gold[v][u] && !vein[v][u]) {
                    vein[v][u] = true;
                    open.push_back({u, v});
                }
            }
        }
        // Marks left by the previous round would otherwise count as tiles outside this round's
        // vein.
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                Cell(x, y) &= uint16_t(~0x2000);
        // Emptied so that the single area message expected below can only come from this command.
        engine.messages.clear();
        Command(42, PackTileWord(sx, sy), 1);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                ASSERT_EQ(Marked(x, y), vein[y][x]) << "round " << round << " tile " << x << "," << y;
        const auto areas = AreaMessages();
        ASSERT_EQ(areas.size(), 1u);
        EXPECT_EQ(areas[0].Param1, PackTileWord(l, t)) << round;
        EXPECT_EQ(areas[0].Param2, PackTileWord(r - l + 1, b - t + 1)) << round;
    }
}

TEST_F(BridgeCommands, ConnectedMarksCoverAWholeMapOfGold)
{
    GetTerrain(maptest::kGold).Flags |= kTerrainDiggable;
    FillRect(0, 0, 15, 15, maptest::kGold);
    // The largest vein the map can hold: from the middle, the fill has to reach all four edges and
    // stop there.
    Command(42, PackTileWord(7, 7), 1);
    EXPECT_EQ(MarkedCount(), 256);
}

TEST_F(BridgeCommands, LargeBridgePlacementShowsNothingAndSendsNoBump)
{
    // The effect is loaded so that finding none of it later means the handler created none, not
    // that it was unavailable.
    ASSERT_TRUE(LoadEffects({137}));
    DefineRoomType(8, maptest::kRoomFloor);
    world->GetPlayer(local)->Money = 1 << 30;
    // 200 x 100 is clipped to the 16 x 16 map here, so use a map large
    // enough to need 80,000 bytes.
    Message(kMessageMapClosed);
    // The bridge is told of the closing before the cells go away, and hears of the new map only
    // after it is open.
    Map().Close();
    OpenGrid(200, 100);
    // The opening message is sent only if the bridge holds no cells yet, so it is not told twice
    // of the same map.
    if (!bridge.MapCells)
        Message(kMessageMapOpened, 200, 100);
    Message(kMessageLevelStart, 0);
    engine.messages.clear();
    PlayerCommand c;
    c.Type = 47;
    c.Param1 = 8;
    c.Param2 = PackTileWord(0, 0);
    c.Param3 = PackTileWord(199, 99);
    c.Player = local;
    // Taken before the call as the expected answer, which is inverted: the handler returns 0 for
    // an area the player can afford and 1 otherwise.
    const int32_t affordable = world->GetPlayer(local)->CanAffordRoomArea(8, 0, 0, 199, 99, nullptr);
    EXPECT_EQ(bridge.ShowRoomPlacement(c), affordable ? 0 : 1);
    EXPECT_EQ(EffectsOf(137), 0);
    EXPECT_TRUE(engine.MessagesOf(kMessageCameraBump).empty());
}

TEST_F(BridgeCommands, ResetIsRefusedInAMultiplayerGame)
{
    // Mode 5 and yaw 77 act as markers: a reset would turn the yaw to 256, so finding both
    // unchanged shows that the command was refused.
    bridge.Camera.Mode = 5;
    bridge.Camera.Angles[CCamera::kYaw] = 77;
    GetSettings().Game.GameMode = 3;
    Command(102);
    EXPECT_EQ(bridge.Camera.Mode, 5);
    EXPECT_EQ(bridge.Camera.Angles[CCamera::kYaw], 77);
    GetSettings().Game.GameMode = 1;
    Command(102);
    EXPECT_EQ(bridge.Camera.Angles[CCamera::kYaw], 256);
}

TEST_F(BridgeCommands, GammaStepStopsAtTwo)
{
    CVideoSettings& video = GetSettings().Video;
    // The settings outlive this test, so the level is put back at the end.
    const int32_t saved = video.GammaLevel;
    // A level of 4096 is a gamma of 1.0. The level is held between 2048 and 8192, so 7192 + 4096 =
    // 11288 is cut to 8192.
    video.GammaLevel = 8192 - 1000;
    Command(104, 4096);                      // would be 2.5
    EXPECT_EQ(video.GammaLevel, 8192);
    EXPECT_FLOAT_EQ(bridge.Gamma, 2.0f);
    Command(104, -(1 << 30));
    EXPECT_EQ(video.GammaLevel, 2048);
    EXPECT_FLOAT_EQ(bridge.Gamma, 0.5f);
    // Added in 32 bits, 2048 + 0x7FFFFFFF would turn negative and end at the lower limit instead
    // of the upper one.
    Command(104, 0x7FFFFFFF);                // no 32-bit overflow on the way
    EXPECT_EQ(video.GammaLevel, 8192);
    video.GammaLevel = saved;
}

TEST_F(BridgeCommands, PossessionCommandsNeedALivePlayerAndCreature)
{
    // A marker value: it stays 7 as long as each pitch command is turned away.
    bridge.Camera.CreaturePitchCountdown = 7;
    Command(31, 0, 0, 0, 4000);             // no such player
    Command(31);                            // the local player possesses nothing
    EXPECT_EQ(bridge.Camera.CreaturePitchCountdown, 7);
    const CFixedVector before = bridge.Camera.Position;
    Command(25, 4096, 4096, 0, 4000);
    Command(25, 4096, 4096, 0);
    EXPECT_EQ(bridge.Camera.Position.x, before.x);
    // The tag is not zero, so a handler that tests only for zero would go on to treat another kind
    // of object as a creature.
    world->GetPlayer(local)->CreaturePossessed = enemy;   // a tag that is no creature
    Command(31);
    Command(25, 4096, 4096, 0);
    EXPECT_EQ(bridge.Camera.CreaturePitchCountdown, 7);
    EXPECT_EQ(bridge.Camera.Position.x, before.x);
    world->GetPlayer(local)->CreaturePossessed = 0;
}

TEST_F(BridgeCommands, BounceAndViewCommandsTestTheLocalPlayer)
{
    bridge.Camera.Mode = 5;
    // The player is tested in a different place for each type: the first parameter for 22, the
    // third for 21 and the issuing player for 16.
    Command(22, enemy);
    Command(21, 0, 0, enemy);
    EXPECT_EQ(bridge.Camera.Mode, 5);
    Command(16, 1, 1, 0, enemy);
    EXPECT_FALSE(bridge.Camera.Flags & kCameraBounceRunning);
}

TEST_F(BridgeCommands, SmallCommandsReachTheCamera)
{
    Command(132);
    EXPECT_TRUE(bridge.Camera.Flags & kCameraViewHidden);
    // Angles wrap at 2048 to a turn: 2053 becomes 5, -1 becomes 2047 and 4105 becomes 9. The
    // parameters come in the order yaw, twist, pitch.
    Command(8, 2048 + 5, -1, 4096 + 9);
    EXPECT_EQ(bridge.Camera.Angles[CCamera::kYaw], 5);
    EXPECT_EQ(bridge.Camera.Angles[CCamera::kTwist], 2047);
    EXPECT_EQ(bridge.Camera.Angles[CCamera::kPitch], 9);
    Command(131, 3, 4);
    // A tile is 4096 units wide and the camera goes to its centre, so column 3 gives 12288 + 2048
    // = 14336.
    EXPECT_EQ(bridge.Camera.Position.x, 3 * 4096 + 2048);
    EXPECT_EQ(bridge.Camera.Position.y, 4 * 4096 + 2048);
}

} // namespace bridgecommandtest
