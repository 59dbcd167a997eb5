// The camera: mode definitions, the saved block, mode changes and blends,
// timed moves, turns and zooms, the view rectangle and the queries.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "fixtures/CameraWriter.h"
#include "fixtures/ThingBlockWriter.h"
#include "game/bridge/Bridge.h"
#include "game/bridge/Camera.h"
#include "game/creatures/Creature.h"
#include "game/things/Object.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"

namespace {

using fixtures::CameraBlockField;
using fixtures::CameraModeDefinitionSpec;
namespace off = fixtures::cameraoffset;

// A roomy definition shared by the modes under test, so that a blend between them changes little
// unless a test alters a field. The maxima are exclusive when the camera clamps: a distance ends
// at 19999 at most and a height at 12287.
CameraModeDefinitionSpec CamTestMapDefinition(uint8_t mode)
{
    CameraModeDefinitionSpec d;
    d.mode = mode;
    d.defaultHeight = 4096;
    d.minHeight = 0;
    d.maxHeight = 12288;
    d.viewRadius = 8192;
    d.maxViewRadius = 40000;
    d.distance = 8192;
    d.minDistance = 1024;
    d.maxDistance = 20000;
    d.projection = 4096;
    d.minProjection = 1024;
    d.maxProjection = 8192;
    d.angle = 300;
    return d;
}

// Holds a bridge with a 32 by 32 map, a clock that moves only when told to, and definitions for
// modes 2, 3, 4, 5, 9 and 11. Moving time and updating the camera are separate calls here, so a
// test can update without any time passing.
struct CameraFixture : ::testing::Test {
    void SetUp() override
    {
        clock.emplace(1000000000ull);
        InitTimer();
        savedSpec = GetSettings().Video.MachineSpecLevel;
        savedGameMode = GetSettings().Game.GameMode;
        // Levels below 5 shrink the maximum distance of a definition, so a high level keeps the
        // numbers above as written. It has to be set before the Define calls, because the cut is
        // made when a record is stored.
        GetSettings().Video.MachineSpecLevel = 10;
        GetSettings().Game.GameMode = 1;
        bridge = std::make_unique<CBridge>();
        bridge->MapWidth = 32;
        bridge->MapHeight = 32;
        cam().Bridge = bridge.get();
        cam().Reset();
        for (uint8_t mode : {3, 4, 5, 9})
            Define(CamTestMapDefinition(mode));
        CameraModeDefinitionSpec ground = CamTestMapDefinition(2);
        ground.distance = 0;
        ground.minDistance = 0;
        // With the maximum being exclusive, 0 to 1 leaves 0 as the only distance for the ground
        // view.
        ground.maxDistance = 1;
        ground.angle = 0;
        Define(ground);
        CameraModeDefinitionSpec death = CamTestMapDefinition(11);
        Define(death);
    }
    void TearDown() override
    {
        // The bridge goes while the manual clock is still there; the timer is set up again only
        // once that clock is gone.
        bridge.reset();
        GetSettings().Video.MachineSpecLevel = savedSpec;
        GetSettings().Game.GameMode = savedGameMode;
        clock.reset();
        InitTimer();
    }
    CCamera& cam() { return bridge->Camera; }
    // Definitions go in as the bytes of a callback record, so each test also passes through the
    // camera's own parsing instead of writing the slots directly.
    void Define(const CameraModeDefinitionSpec& spec)
    {
        const std::vector<uint8_t> record = fixtures::CameraModeDefinitionCallback(spec);
        cam().SetModeDefinition(record.data(), int32_t(record.size()));
    }
    void Advance(uint32_t ms) { clock->AdvanceMilliseconds(ms); }
    void Frame() { cam().Update(1, 0); }
    std::vector<uint8_t> Block()
    {
        std::vector<uint8_t> out(CCamera::kCameraBlockBytes);
        cam().WriteBlock(out.data());
        return out;
    }

    std::optional<platform::ManualClock> clock;
    std::unique_ptr<CBridge> bridge;
    int32_t savedSpec = 0;
    int32_t savedGameMode = 0;
};

TEST(CameraModes, ClassesAndGroundModes)
{
    // Indexed by mode. Ground modes cannot be told from the class: 2, 10 and 11 are class 1, but
    // so is mode 1, which is not a ground mode.
    const int32_t classes[19] = {0, 1, 1, 2, 2, 2, 0, 3, 0, 2, 1, 1, 0, 2, 2, 2, 0, 0, 4};
    for (int32_t mode = 0; mode <= 18; ++mode) {
        EXPECT_EQ(CCamera::GetModeClass(mode), classes[mode]) << mode;
        EXPECT_EQ(CCamera::IsGroundMode(mode), mode == 2 || mode == 10 || mode == 11) << mode;
    }
    EXPECT_EQ(CCamera::GetModeClass(19), 0);
    EXPECT_EQ(CCamera::GetModeClass(-1), 0);
}

TEST_F(CameraFixture, DefinitionsByModeByteAndMachineSpec)
{
    struct Case {
        uint8_t mode;
        int32_t spec;
        int32_t minimum, maximum;
        bool stored;
        int32_t storedMaximum;
    };
    // Below level 5 the maximum becomes the minimum plus a third of the range: 1000 + 3000 / 3 =
    // 2000, and -3000 + 7000 / 3 = -667. Level 5 keeps 4000, and an empty range stays as it is.
    // Modes 0 and 19 store nothing.
    const Case cases[] = {
        {19, 10, 1000, 4000, false, 0},  {0, 10, 1000, 4000, false, 0}, {6, 4, 1000, 4000, true, 2000},
        {6, 5, 1000, 4000, true, 4000},  {6, 0, 1000, 1000, true, 1000}, {6, 4, -3000, 4000, true, -667},
    };
    for (const Case& c : cases) {
        GetSettings().Video.MachineSpecLevel = c.spec;
        // The slot is emptied first, because mode 6 comes up in several cases and a record from an
        // earlier one would hide a failure to store.
        cam().Definitions[c.mode < CCamera::kDefinitionSlots ? c.mode : 0] = CameraModeDefinition{};
        CameraModeDefinitionSpec spec;
        spec.mode = c.mode;
        spec.minDistance = c.minimum;
        spec.maxDistance = c.maximum;
        Define(spec);
        if (c.mode >= CCamera::kDefinitionSlots)
            continue;
        const CameraModeDefinition& d = cam().GetModeDefinition(c.mode);
        EXPECT_EQ(d.Mode != 0, c.stored) << int(c.mode);
        if (c.stored) {
            EXPECT_EQ(d.MaxDistance, c.storedMaximum) << int(c.mode) << " spec " << c.spec;
            EXPECT_EQ(d.Present[0], 1u);
        }
    }
    // Slot 19 and above never take a record.
    for (int32_t slot = 19; slot < CCamera::kDefinitionSlots; ++slot)
        EXPECT_EQ(cam().Definitions[slot].Mode, 0);
    // The bare 84-byte record is taken too; a short one is not.
    CameraModeDefinitionSpec bare = CamTestMapDefinition(12);
    const std::vector<uint8_t> bytes = fixtures::CameraModeDefinitionBytes(bare);
    // 83 bytes leave slot 12 empty, which also makes sure that the next call is the one that fills
    // it.
    cam().SetModeDefinition(bytes.data(), 83);
    EXPECT_EQ(cam().GetModeDefinition(12).Mode, 0);
    cam().SetModeDefinition(bytes.data(), 84);
    EXPECT_EQ(cam().GetModeDefinition(12).Distance, 8192);
}

TEST_F(CameraFixture, BlockFieldsAtTheirOffsets)
{
    CCamera& c = cam();
    // Nearly every field gets a number of its own, so two swapped offsets show up as a difference.
    // Negative values and ones with the top bit set check sign and width.
    c.MinBounds = {1, 2, 3};
    c.MaxBounds = {4, 5, 6};
    c.MinDistance = 7;
    c.MaxDistance = 8;
    c.MinProjection = 9;
    c.MaxProjection = 10;
    c.MinViewRadius = 11;
    c.MaxViewRadius = 12;
    c.Position = {13, 14, -15};
    c.ViewOffset = {16, 17, 18};
    c.Distance = 19;
    c.Angles[0] = 20;
    c.Angles[1] = 21;
    // 2047 is the largest angle before the wrap at 2048, so loading leaves it unchanged.
    c.Angles[2] = 2047;
    c.ViewRadius = 23;
    c.ProjectionScale = 24;
    c.LockFlags = 0x80000025u;
    c.PreviousPosition = {26, 27, 28};
    c.PreviousAngles[0] = 29;
    c.PreviousAngles[1] = 30;
    c.PreviousAngles[2] = 31;
    // The modes and the request count must be values that a load accepts; otherwise the load would
    // correct them and the second save would differ from the first.
    c.Mode = 4;
    c.BlendFromMode = 5;
    c.DeferredMode = 9;
    c.DeferredThing = 0xBEEF;
    c.BlendTargetPosition = {32, 33, 34};
    c.BlendTargetDistance = 35;
    c.BlendTargetAngles[0] = 36;
    c.BlendTargetAngles[1] = 37;
    c.BlendTargetAngles[2] = 38;
    c.BlendTargetViewRadius = 39;
    c.BlendTargetProjection = 40;
    c.BlendToMode = 13;
    c.BlendEndTime = 0xA0000041u;
    c.BlendLastTime = 42;
    c.MapViewDistance = 43;
    c.MapMode = 14;
    c.MapModeBefore7 = 15;
    c.FollowedThing = 44;
    c.MoveTarget = {45, 46, 47};
    c.MoveEndTime = 48;
    c.MoveLastTime = 49;
    c.MoveFollowCreature = 50;
    c.RoutePoint = {51, 52, 53};
    c.ZoomTarget = 54;
    c.ZoomEndTime = 55;
    c.ZoomLastTime = 56;
    c.YawTurnValue = -57;
    c.YawTurnEnd = 58;
    c.YawTurnEndTime = 59;
    c.YawTurnLastTime = 60;
    c.ProjectionTarget = 61;
    c.ProjectionEndTime = 62;
    c.ProjectionLastTime = 63;
    c.ObjectPitchCountdown = 64;
    c.CreaturePitchCountdown = 65;
    c.Flags = 0x1FFu;
    c.BounceStartTime = 66;
    c.BounceBaseHeight = -67;
    c.LockCount = 3;
    const std::vector<CameraBlockField> fields = {
        {off::kMinimum, 4, 1}, {off::kMinimum + 4, 4, 2}, {off::kMinimum + 8, 4, 3},
        {off::kMaximum, 4, 4}, {off::kMaximum + 4, 4, 5}, {off::kMaximum + 8, 4, 6},
        {off::kMinDistance, 4, 7}, {off::kMaxDistance, 4, 8}, {off::kMinProjection, 4, 9},
        {off::kMaxProjection, 4, 10}, {off::kMinViewRadius, 4, 11}, {off::kMaxViewRadius, 4, 12},
        {off::kPosition, 4, 13}, {off::kPosition + 4, 4, 14}, {off::kPosition + 8, 4, -15},
        {off::kOffset, 4, 16}, {off::kOffset + 4, 4, 17}, {off::kOffset + 8, 4, 18},
        {off::kDistance, 4, 19}, {off::kYaw, 2, 20}, {off::kPitch, 2, 21}, {off::kTwist, 2, 2047},
        {off::kViewRadius, 4, 23}, {off::kProjection, 4, 24}, {off::kLockFlags, 4, 0x80000025},
        {off::kPreviousPosition, 4, 26}, {off::kPreviousPosition + 4, 4, 27}, {off::kPreviousPosition + 8, 4, 28},
        {off::kPreviousAngles, 2, 29}, {off::kPreviousAngles + 2, 2, 30}, {off::kPreviousAngles + 4, 2, 31},
        {off::kMode, 4, 4}, {off::kFromMode, 4, 5}, {off::kDeferredMode, 4, 9}, {off::kDeferredThing, 2, 0xBEEF},
        {off::kBlendPosition, 4, 32}, {off::kBlendPosition + 4, 4, 33}, {off::kBlendPosition + 8, 4, 34},
        {off::kBlendDistance, 4, 35}, {off::kBlendAngles, 2, 36}, {off::kBlendAngles + 2, 2, 37},
        {off::kBlendAngles + 4, 2, 38}, {off::kBlendViewRadius, 4, 39}, {off::kBlendProjection, 4, 40},
        {off::kToMode, 4, 13}, {off::kBlendEnd, 4, 0xA0000041}, {off::kBlendLast, 4, 42},
        {off::kMapDistance, 4, 43}, {off::kMapMode, 4, 14}, {off::kMapModeBefore7, 4, 15},
        {off::kFollowedThing, 2, 44}, {off::kMoveTarget, 4, 45}, {off::kMoveTarget + 4, 4, 46},
        {off::kMoveTarget + 8, 4, 47}, {off::kMoveEnd, 4, 48}, {off::kMoveLast, 4, 49},
        {off::kMoveCreature, 2, 50}, {off::kRoutePoint, 4, 51}, {off::kRoutePoint + 4, 4, 52},
        {off::kRoutePoint + 8, 4, 53}, {off::kZoomTarget, 4, 54}, {off::kZoomEnd, 4, 55}, {off::kZoomLast, 4, 56},
        {off::kYawTurnValue, 2, -57}, {off::kYawTurnEndValue, 2, 58}, {off::kYawTurnEnd, 4, 59},
        {off::kYawTurnLast, 4, 60}, {off::kProjectionTarget, 4, 61}, {off::kProjectionEnd, 4, 62},
        {off::kProjectionLast, 4, 63}, {off::kObjectCountdown, 4, 64}, {off::kCreatureCountdown, 4, 65},
        {off::kFlags, 4, 0x1FF}, {off::kBounceStart, 4, 66}, {off::kBounceBase, 4, -67},
        {off::kFullScreenCount, 2, 3},
    };
    const std::vector<uint8_t> expected = fixtures::CameraBlockBytes(fields);
    // The whole block is compared, so a stray write into bytes that the list does not mention
    // fails too.
    EXPECT_EQ(Block(), expected);

    // Save, load, save: the same 274 bytes.
    fixtures::MemoryFile first;
    ASSERT_EQ(c.Save(&first), 1);
    ASSERT_EQ(first.Bytes(), expected);
    // This is the same camera as c. Clearing it makes sure that the second save shows what the
    // load restored and not what was still there.
    cam().Reset();
    fixtures::MemoryFile in(first.Bytes());
    ASSERT_EQ(c.Load(&in), 1);
    fixtures::MemoryFile second;
    ASSERT_EQ(c.Save(&second), 1);
    EXPECT_EQ(second.Bytes(), first.Bytes());
    // What condition 72 reads follows the loaded state.
    EXPECT_EQ(c.MovingToTarget, 1);
    // This and the moving flag are not in the field list of the block. The load has to derive
    // them, here from the saved end of the blend.
    EXPECT_EQ(c.TimedModeEndTime, 0xA0000041u);
}

TEST_F(CameraFixture, LoadMakesSavedValuesSafe)
{
    struct Case {
        const char* what;
        std::vector<CameraBlockField> fields;
        int32_t mode;
        int32_t yaw;
        int32_t count;
        int32_t deferred;
    };
    // Bad values are replaced and do not fail the load. A mode outside the range becomes 3, yaw
    // 0xFFFF wraps modulo 2048 to 2047, a negative count becomes 0 and an unknown deferred mode is
    // dropped, while valid values pass through.
    const Case cases[] = {
        {"all zero (a save without a camera)", {}, 3, 0, 0, 0},
        {"mode 19", {{off::kMode, 4, 19}}, 3, 0, 0, 0},
        {"mode -5", {{off::kMode, 4, -5}}, 3, 0, 0, 0},
        {"mode 9 kept", {{off::kMode, 4, 9}}, 9, 0, 0, 0},
        {"angles wrap", {{off::kMode, 4, 4}, {off::kYaw, 2, 0xFFFF}}, 4, 2047, 0, 0},
        {"negative request count", {{off::kMode, 4, 4}, {off::kFullScreenCount, 2, -4}}, 4, 0, 0, 0},
        {"deferred mode 40", {{off::kMode, 4, 4}, {off::kDeferredMode, 4, 40}}, 4, 0, 0, 0},
        {"deferred mode 2 kept", {{off::kMode, 4, 4}, {off::kDeferredMode, 4, 2}}, 4, 0, 0, 2},
    };
    // The cases load into one camera one after another, so each load must also overwrite what the
    // case before it left.
    for (const Case& c : cases) {
        fixtures::MemoryFile file(fixtures::CameraBlockBytes(c.fields));
        ASSERT_EQ(cam().Load(&file), 1) << c.what;
        EXPECT_EQ(cam().Mode, c.mode) << c.what;
        EXPECT_EQ(cam().Angles[0], c.yaw) << c.what;
        EXPECT_EQ(cam().LockCount, c.count) << c.what;
        EXPECT_EQ(cam().DeferredMode, c.deferred) << c.what;
    }
}

TEST_F(CameraFixture, ShortBlockFailsAndChangesNothing)
{
    cam().Mode = 5;
    const std::vector<uint8_t> before = Block();
    std::vector<uint8_t> bytes = fixtures::CameraBlockBytes({{off::kMode, 4, 9}});
    // One byte short of the 274 of a full block.
    bytes.resize(273);
    fixtures::MemoryFile file(bytes);
    EXPECT_EQ(cam().Load(&file), 0);
    // The load has to finish reading before it touches the camera; a field-by-field load would
    // leave it half changed here.
    EXPECT_EQ(Block(), before);
    EXPECT_EQ(cam().Load(nullptr), 0);
    fixtures::MemoryFile full;
    full.SetWriteLimit(100);
    EXPECT_EQ(cam().Save(&full), 0);
}

TEST_F(CameraFixture, MultiplayerLoadReadsAndDropsTheBlock)
{
    GetSettings().Game.GameMode = 3;
    cam().Mode = 5;
    fixtures::MemoryFile file(fixtures::CameraBlockBytes({{off::kMode, 4, 9}}));
    EXPECT_EQ(cam().Load(&file), 1);
    // The block is consumed in full although its content is ignored, so whatever follows it in a
    // save is read from the right place.
    EXPECT_EQ(file.Tell(), CCamera::kCameraBlockBytes);
    EXPECT_EQ(cam().Mode, 5);
}

TEST_F(CameraFixture, LoadedTimersRunOnThisSessionsClock)
{
    // Saved by another session: a blend with 1500 ms left, a move with ten
    // days left.
    const uint32_t otherLast = 7;
    // Timer readings of another session mean nothing on this clock. What carries over is the
    // distance between the last update and the end, here 1500 ms for the blend.
    fixtures::MemoryFile file(fixtures::CameraBlockBytes({
        {off::kMode, 4, 4},
        {off::kToMode, 4, 4},
        {off::kBlendEnd, 4, otherLast + 1500},
        {off::kBlendLast, 4, otherLast},
        {off::kBlendDistance, 4, 5000},
        {off::kMoveEnd, 4, int64_t(otherLast) + 864000000},
        {off::kMoveLast, 4, otherLast},
    }));
    ASSERT_EQ(cam().Load(&file), 1);
    // No time passes between this reading and the update below, so the new end times can be
    // checked exactly.
    const uint32_t now = GetTimerMilliseconds();
    Frame();
    EXPECT_EQ(cam().BlendEndTime, now + 1500);
    // Ten days is cut to one minute, so a damaged or odd save cannot tie the camera up for long.
    EXPECT_EQ(cam().MoveEndTime, now + 60000);
    EXPECT_TRUE(cam().IsBlending());
    // The blend still runs 1 ms before its end and is over exactly at its end time, when the
    // distance takes the target value.
    Advance(1499);
    Frame();
    EXPECT_TRUE(cam().IsBlending());
    Advance(1);
    Frame();
    EXPECT_FALSE(cam().IsBlending());
    EXPECT_EQ(cam().Distance, 5000);
}

TEST_F(CameraFixture, BlockSavedOnAPathReturnsToTheMap)
{
    struct Case {
        int32_t mapMode;
        int32_t deferred;
        int32_t expected;
    };
    // A saved path is not resumed. The camera goes to the deferred mode if there is one, otherwise
    // to the remembered map mode, and to 3 when that is no map view, as with 2 and 0.
    const Case cases[] = {{4, 0, 4}, {2, 0, 3}, {0, 0, 3}, {4, 7, 7}};
    for (const Case& c : cases) {
        fixtures::MemoryFile file(fixtures::CameraBlockBytes({
            {off::kMode, 4, 18},
            {off::kMapMode, 4, c.mapMode},
            {off::kDeferredMode, 4, c.deferred},
            {off::kFlags, 4, int64_t(kCameraPathNoLetterbox | kCameraPathGround | kCameraViewHidden)},
        }));
        ASSERT_EQ(cam().Load(&file), 1);
        Frame();
        EXPECT_EQ(cam().Mode, c.expected) << c.mapMode << "/" << c.deferred;
        // The flags that belong to a path are cleared with it, while the hidden-view flag is
        // independent of it and survives.
        EXPECT_EQ(cam().Flags & (kCameraPathNoLetterbox | kCameraPathGround), 0u);
        EXPECT_NE(cam().Flags & kCameraViewHidden, 0u);
    }
}

TEST_F(CameraFixture, ImmediateMapModeAndBlendsBetweenMapViews)
{
    // Places the camera from the definition with no blend. The immediate flag serves this one
    // change and has to be off again afterwards, or the next SetMode would skip its blend.
    cam().SetModeImmediate(3, 0);
    EXPECT_EQ(cam().Mode, 3);
    EXPECT_FALSE(cam().IsBlending());
    EXPECT_EQ(cam().Distance, 8192);
    EXPECT_EQ(cam().Angles[1], 300);
    EXPECT_EQ(cam().Position.z, 4096);
    EXPECT_EQ(cam().ProjectionScale, 4096);
    EXPECT_EQ(cam().Flags & kCameraImmediate, 0u);
    // Map view to map view blends over 500 ms, changing the mode at once.
    Define([] {
        // Only the projection differs from the shared definition, about doubling it, so the
        // distance has to follow: 8192 * 8000 / 4096 = 16000, which is below the limit of 19999.
        CameraModeDefinitionSpec d = CamTestMapDefinition(4);
        d.projection = 8000;
        d.maxProjection = 9000;
        return d;
    }());
    cam().SetMode(4, 0);
    EXPECT_EQ(cam().Mode, 4);
    ASSERT_TRUE(cam().IsBlending());
    EXPECT_EQ(cam().BlendEndTime - cam().BlendLastTime, 500u);
    // The apparent size is kept: distance x 8000 / 4096.
    EXPECT_EQ(cam().BlendTargetDistance, 8192 * 8000 / 4096 > 19999 ? 19999 : 8192 * 8000 / 4096);
    Advance(250);
    Frame();
    // Halfway through, the test asks only for a value between the two ends, so it does not depend
    // on the shape of the curve.
    EXPECT_GT(cam().ProjectionScale, 4096);
    EXPECT_LT(cam().ProjectionScale, 8000);
    Advance(250);
    Frame();
    EXPECT_FALSE(cam().IsBlending());
    EXPECT_EQ(cam().ProjectionScale, 8000);
}

TEST_F(CameraFixture, ProjectionZeroKeepsTheDistanceUnscaled)
{
    cam().SetModeImmediate(3, 0);
    // The current projection is the divisor when the distance is scaled. With 0 the scaling must
    // be skipped, and the blend aims at the plain 6000.
    cam().ProjectionScale = 0;
    cam().MapViewDistance = 0;
    cam().Distance = 6000;
    cam().SetMode(4, 0);
    EXPECT_EQ(cam().BlendTargetDistance, 6000);
}

TEST_F(CameraFixture, FirstPersonFromMapViewWaitsForTheBlend)
{
    cam().SetModeImmediate(3, 0);
    auto creature = std::make_unique<CCreature>();
    creature->Position = CFixedVector{5 * 4096, 6 * 4096, 0};
    creature->Angle = 700;
    // Unlike a change between map views, this one keeps mode 3 for the whole blend and notes the
    // goal in BlendToMode. IsGroundView already answers yes, so code that needs the mode in force
    // must look at Mode.
    cam().SetMode(2, creature->TagId);
    EXPECT_EQ(cam().Mode, 3);
    EXPECT_EQ(cam().BlendToMode, 2);
    EXPECT_NE(cam().Flags & kCameraTintPending, 0u);
    EXPECT_EQ(cam().BlendEndTime - cam().BlendLastTime, 2000u);
    EXPECT_TRUE(cam().IsGroundView());
    EXPECT_FALSE(cam().IsBlendingGroundViews());
    // 2000 - 1743 leaves 257 ms, one more than the point where the pending tint is released. The
    // next millisecond reaches 256 and clears the flag, although the mode is still 3.
    Advance(1743);
    Frame();
    EXPECT_NE(cam().Flags & kCameraTintPending, 0u) << "257 ms before the end";
    Advance(1);
    Frame();
    EXPECT_EQ(cam().Flags & kCameraTintPending, 0u) << "256 ms before the end";
    EXPECT_EQ(cam().Mode, 3);
    // The remaining 256 ms complete the 2000. Only now does the mode switch, and the camera takes
    // over the creature's place and heading.
    Advance(256);
    Frame();
    EXPECT_EQ(cam().Mode, 2);
    EXPECT_EQ(cam().Angles[0], 700);
    EXPECT_EQ(cam().Angles[1], 512);
    EXPECT_EQ(cam().Position.x, 5 * 4096);
    EXPECT_NE(cam().Flags & kCameraGroundBlend, 0u);
    EXPECT_EQ(GetSettings().Video.GroundView, 1);

    // From mode 2 a map view goes to the remembered map mode, not to 4.
    cam().SetMode(4, 0);
    EXPECT_EQ(cam().Mode, 3);
    EXPECT_EQ(creature->CameraFocusFlags & 1, 1) << "until the blend ends";
}

TEST_F(CameraFixture, MapPanelReturnsToTheMapViewBeforeIt)
{
    cam().SetModeImmediate(4, 0);
    cam().SetMode(7, 0);
    EXPECT_EQ(cam().Mode, 7);
    EXPECT_EQ(cam().MapModeBefore7, 4);
    // The request is for 3, but leaving mode 7 leads back to the view that was active before it,
    // which was 4.
    cam().SetMode(3, 0);
    EXPECT_EQ(cam().Mode, 4);
    EXPECT_FALSE(cam().IsBlending()) << "leaving the panel takes no blend";
}

TEST_F(CameraFixture, RefusedModes)
{
    cam().SetModeImmediate(3, 0);
    // These are class 0 modes. SetMode answers 1 even though it changes nothing, so its result
    // does not tell whether the mode was taken; ApplyMode answers 0.
    for (int32_t mode : {6, 8, 12, 16, 17}) {
        EXPECT_EQ(cam().SetMode(mode, 0), 1);
        EXPECT_EQ(cam().Mode, 3) << mode;
        EXPECT_EQ(cam().ApplyMode(mode, 0), 0) << mode;
    }
    // With the mode locked, even a defined mode that was accepted before is refused.
    cam().LockFlags |= kCameraLockMode;
    EXPECT_EQ(cam().ApplyMode(4, 0), 0);
    EXPECT_EQ(cam().Mode, 3);
}

TEST_F(CameraFixture, DeathViewReturnsToTheMapByItself)
{
    cam().SetModeImmediate(3, 0);
    cam().SetMode(11, 0);
    EXPECT_EQ(cam().Mode, 11);
    EXPECT_EQ(cam().BlendEndTime - cam().BlendLastTime, 3000u);
    // The tilt and twist targets belong to this view itself; the definition stored for mode 11
    // asks for an angle of 300.
    EXPECT_EQ(cam().BlendTargetAngles[1], 400);
    EXPECT_EQ(cam().BlendTargetAngles[2], 200);
    EXPECT_EQ(cam().BlendTargetViewRadius, 0);
    Advance(3000);
    Frame();
    EXPECT_FALSE(cam().IsBlending());
    EXPECT_EQ(cam().Mode, 11);
    // After the 3000 ms blend the view holds for 2000 ms more. At exactly 2000 it is still there,
    // and one millisecond later the map returns without any call from outside.
    Advance(2000);
    Frame();
    EXPECT_EQ(cam().Mode, 11);
    Advance(1);
    Frame();
    EXPECT_EQ(cam().Mode, 3);
}

TEST_F(CameraFixture, TimedMoveDurations)
{
    cam().SetModeImmediate(3, 0);
    struct Case {
        int32_t tiles;
        uint32_t duration;
    };
    // The time grows with the way and stops at 500 ms, so 5 and 20 tiles take equally long. A move
    // of no length gets no time at all but still counts as moving until the next update.
    for (const Case& c : {Case{2, 102}, Case{5, 500}, Case{0, 0}, Case{20, 500}}) {
        // Clears the previous case's move so that each one starts fresh. The last case, 20 tiles,
        // is left running on purpose: the steps after the loop follow it to its middle and end.
        cam().MoveEndTime = 0;
        cam().Position = CFixedVector{4096, 4096, 4096};
        cam().SetMoveTarget(CFixedVector{4096 + c.tiles * 4096, 4096, 4096});
        const uint32_t now = GetTimerMilliseconds();
        EXPECT_EQ(cam().BeginTransition(0), 1);
        EXPECT_EQ(cam().MoveEndTime - now, c.duration) << c.tiles;
        EXPECT_EQ(cam().MovingToTarget, 1);
    }
    // Halfway through a 500 ms move the camera is halfway there.
    Advance(250);
    Frame();
    EXPECT_EQ(cam().Position.x, 4096 + 10 * 4096);
    Advance(250);
    Frame();
    EXPECT_EQ(cam().Position.x, 4096 + 20 * 4096);
    EXPECT_EQ(cam().MovingToTarget, 0);
    // Not in class-1 modes: the answer is the mode - 1.
    cam().Mode = 2;
    EXPECT_EQ(cam().BeginTransition(0), 1);
    cam().Mode = 10;
    EXPECT_EQ(cam().BeginTransition(0), 9);
}

TEST_F(CameraFixture, RotateByInMapViews)
{
    cam().SetModeImmediate(3, 0);
    struct Case {
        // The first two columns are the starting angles, and the changes come in the argument
        // order of RotateBy: yaw, twist, pitch.
        int32_t pitch, twist, dyaw, dtwist, dpitch;
        int32_t yaw, wantTwist, wantPitch;
    };
    // Pitch stays within 0 to 460, so 450 + 20 stops at 460 and 450 - 500 at 0. Twist is held to
    // 512 either way, where -512 is stored as 1536. Yaw has no limit and wraps, so -10 becomes
    // 2038.
    const Case cases[] = {
        {450, 0, 0, 0, 20, 0, 0, 460},   {450, 0, 0, 0, -500, 0, 0, 0},     {100, 0, 0, 600, 0, 0, 512, 100},
        {100, 0, 0, -600, 0, 0, 1536, 100}, {100, 0, 0, 100, 0, 0, 100, 100}, {100, 0, -10, 0, 0, 2038, 0, 100},
    };
    for (const Case& c : cases) {
        cam().Angles[0] = 0;
        cam().Angles[1] = int16_t(c.pitch);
        cam().Angles[2] = int16_t(c.twist);
        cam().RotateBy(c.dyaw, c.dtwist, c.dpitch);
        EXPECT_EQ(cam().Angles[0], c.yaw);
        EXPECT_EQ(cam().Angles[2], c.wantTwist) << c.dtwist;
        EXPECT_EQ(cam().Angles[1], c.wantPitch) << c.dpitch;
    }
    // Locks hold.
    cam().LockFlags = kCameraLockPitch;
    cam().Angles[1] = 100;
    cam().RotateBy(0, 0, 50);
    EXPECT_EQ(cam().Angles[1], 100);
}

TEST_F(CameraFixture, YawTurnsSnapsAndLeans)
{
    cam().SetModeImmediate(3, 0);
    cam().Angles[0] = 100;
    cam().TurnYawTo(2000);
    // The turn takes the short way across zero: 2000 is the same as -48, and -48 - 100 = -148,
    // against 1900 the other way round.
    EXPECT_EQ(cam().YawTurnEnd - cam().YawTurnValue, -148);
    cam().SetTurnDuration(400);
    Advance(200);
    Frame();
    // Half of the 400 ms gives half of -148, so the yaw is 26; at the end -48 is stored wrapped,
    // as 2000.
    EXPECT_EQ(cam().Angles[0], 100 - 74);
    Advance(200);
    Frame();
    EXPECT_EQ(cam().Angles[0], 2000);
    EXPECT_EQ(cam().YawTurnEndTime, 0u);

    struct Snap {
        int32_t yaw, tolerance, result;
    };
    // With a tolerance of 16, yaws of 262 and 250 lie 6 from 256 and snap to it from either side,
    // while 300 is 44 away and stays. 2040 is 8 short of a full circle and snaps across the wrap
    // to 0.
    for (const Snap& s : {Snap{262, 16, 256}, Snap{300, 16, 300}, Snap{250, 16, 256}, Snap{2040, 16, 0}}) {
        cam().Angles[0] = int16_t(s.yaw);
        cam().SnapYaw(s.tolerance);
        EXPECT_EQ(cam().Angles[0], s.result) << s.yaw;
    }

    cam().Angles[2] = 0;
    cam().LeanBy(100);
    // A push of 100 moves the twist by no more than 32 in one call.
    EXPECT_EQ(cam().Angles[2], 32);
    // Without a push the lean halves on each call but rounds away from zero, so it rests at 1 and
    // does not reach 0.
    for (int32_t want : {16, 8, 4, 2, 1, 1}) {
        cam().LeanBy(0);
        EXPECT_EQ(cam().Angles[2], want);
    }
    cam().Angles[2] = 2000;
    // The same on the other side of the wrap: 2000 is -48, which goes to -24, -12, -6, -3, -2 and
    // -1, and stays at -1, stored as 2047.
    for (int32_t want : {2024, 2036, 2042, 2045, 2046, 2047, 2047}) {
        cam().LeanBy(0);
        EXPECT_EQ(cam().Angles[2], want);
    }
}

TEST_F(CameraFixture, ViewRadiusZoomAndProjection)
{
    cam().SetModeImmediate(3, 0);
    cam().Distance = 4096;
    // With no radius stored, the camera still has to answer, and a distance of 4096 gives 2 tiles.
    // A stored radius is simply divided by 4096.
    cam().ViewRadius = 0;
    EXPECT_FLOAT_EQ(cam().GetViewRadius(), 2.0f);
    cam().ViewRadius = 5 * 4096;
    EXPECT_FLOAT_EQ(cam().GetViewRadius(), 5.0f);
    // Clamped to minimum .. maximum - 1.
    cam().SetDistance(50000, 0);
    EXPECT_EQ(cam().Distance, 19999);
    cam().SetDistance(-5, 0);
    EXPECT_EQ(cam().Distance, 1024);
    cam().SetDistance(11024, 1000);
    Advance(500);
    Frame();
    // Timed zooms run evenly: half of the way from 1024 to 11024 is 6024.
    EXPECT_EQ(cam().Distance, 6024);
    Advance(500);
    Frame();
    EXPECT_EQ(cam().Distance, 11024);
    cam().LockFlags = kCameraLockDistance | kCameraLockProjection;
    cam().ZoomBy(100);
    cam().AdjustProjectionScale(100);
    EXPECT_EQ(cam().Distance, 11024);
    EXPECT_EQ(cam().ProjectionScale, 4096);
    // The projection lock is still on, yet this timed change goes through: it stops the
    // step-by-step adjustment above but not a scripted one. Halfway from 4096 to 2096 is 3096.
    cam().SetProjectionScaleTimed(2096, 200);
    Advance(100);
    Frame();
    EXPECT_EQ(cam().ProjectionScale, 3096);
}

TEST_F(CameraFixture, BounceAndLandingBob)
{
    cam().Mode = 2;
    cam().Position.z = 1000;
    cam().StartBounce(1, 0);
    EXPECT_EQ(cam().Flags & 7u, 3u);
    // The first bounce must finish before another can start, so the flags keep the kind chosen
    // above.
    cam().StartBounce(0, 1);  // ignored while one runs
    EXPECT_EQ(cam().Flags & 7u, 3u);
    Advance(125);
    Frame();
    // The height rises by 2048 * 125 / 500 = 512 after 125 ms. After 375 ms, with 125 ms left, it
    // is 512 again on the way down. Once the 500 ms are over the starting height must come back
    // exactly, or repeated bounces would drift.
    EXPECT_EQ(cam().Position.z, 1000 + 2048 * 125 / 500);
    Advance(250);
    Frame();
    EXPECT_EQ(cam().Position.z, 1000 + 125 * 2048 / 500);
    Advance(200);
    Frame();
    EXPECT_EQ(cam().Position.z, 1000);
    EXPECT_EQ(cam().Flags & kCameraBounceRunning, 0u);

    CCreature creature;
    creature.CameraBump = 1;
    cam().Position.z = 500;
    int32_t highest = 0;
    int32_t calls = 0;
    // The bob advances once per call and not by the clock, which does not move here. The bound of
    // 100 keeps a phase that does not return to 0 from hanging the test.
    do {
        cam().UpdateLandingBob(&creature);
        highest = std::max(highest, cam().Position.z - 500);
        ++calls;
    } while (cam().BumpPhase != 0 && calls < 100);
    EXPECT_EQ(creature.CameraBump, 0);
    // A whole bob takes 16 calls, peaks just under or at half a tile and returns to the height it
    // started from; the creature's request is used up on the way.
    EXPECT_EQ(calls, 16);
    EXPECT_EQ(cam().Position.z, 500);
    EXPECT_LE(highest, 2048);
    EXPECT_GE(highest, 2000);
}

TEST_F(CameraFixture, CreatureViewPitchCountdown)
{
    auto creature = std::make_unique<CCreature>();
    cam().Mode = 2;
    cam().FollowedThing = creature->TagId;
    // The pitch is 512 minus the countdown, which loses 32 an update: 224 gives 288, 192 gives
    // 320, and 32 gives 480. At 0 the pitch is left alone, so the last value repeats.
    cam().CreaturePitchCountdown = 224;
    std::vector<int32_t> pitches;
    for (int32_t i = 0; i < 8; ++i) {
        Frame();
        pitches.push_back(cam().Angles[1]);
    }
    EXPECT_EQ(pitches, (std::vector<int32_t>{288, 320, 352, 384, 416, 448, 480, 480}));
    // From 512 the countdown runs for eight updates and then holds at 256, so the remaining
    // updates change nothing. The pitch holds at 512 - 256 = 256.
    cam().CreaturePitchCountdown = 512;
    for (int32_t i = 0; i < 12; ++i)
        Frame();
    EXPECT_EQ(cam().Angles[1], 256);
    EXPECT_EQ(cam().CreaturePitchCountdown, 256);
}

TEST_F(CameraFixture, FullScreenRequestsNeverGoNegative)
{
    cam().SetModeImmediate(3, 0);
    // A release without a request is ignored. If the count could drop below 0, the next real
    // request would only bring it back to 0 and input would stay on.
    cam().RequestFullScreen(0);
    EXPECT_EQ(cam().LockCount, 0);
    EXPECT_TRUE(cam().AcceptsPlayerInput());
    cam().RequestFullScreen(1);
    cam().RequestFullScreen(1);
    // Requests nest, so two callers can each hold the full-screen view, and input returns only
    // after both have let go.
    EXPECT_EQ(cam().LockCount, 2);
    EXPECT_FALSE(cam().AcceptsPlayerInput());
    EXPECT_FALSE(cam().CanScroll());
    EXPECT_TRUE(cam().IsBusy());
    EXPECT_FALSE(cam().IsFreeCloseView());
    cam().RequestFullScreen(0);
    cam().RequestFullScreen(0);
    cam().RequestFullScreen(0);
    EXPECT_EQ(cam().LockCount, 0);
    EXPECT_TRUE(cam().AcceptsPlayerInput());
    EXPECT_TRUE(cam().IsFreeCloseView());
}

TEST_F(CameraFixture, ViewRectangleBlends)
{
    cam().SetModeImmediate(3, 0);
    // The camera keeps two rectangles and picks one by mode, so setting the general one during
    // mode 3 changes nothing on screen yet.
    cam().SetCloseViewRect(QvBox{0, 0, 640, 480});
    cam().SetViewRect(QvBox{0, 0, 320, 240});
    EXPECT_EQ(cam().ViewRect, (QvBox{0, 0, 640, 480})) << "mode 3 shows the close-view rectangle";
    // Mode 2 takes the general one over the 2000 ms blend.
    auto creature = std::make_unique<CCreature>();
    cam().SetMode(2, creature->TagId);
    EXPECT_EQ(cam().TargetViewRect, (QvBox{0, 0, 320, 240}));
    Advance(1000);
    Frame();
    // Halfway, each edge is midway between the two rectangles: (640 + 320) / 2 = 480 and (480 +
    // 240) / 2 = 360.
    EXPECT_EQ(cam().ViewRect, (QvBox{0, 0, 480, 360}));
    Advance(1000);
    Frame();
    EXPECT_EQ(cam().ViewRect, (QvBox{0, 0, 320, 240}));
    // Hidden outside a path: an empty view.
    cam().Flags |= kCameraViewHidden;
    Frame();
    EXPECT_EQ(cam().ViewRect, (QvBox{0, 0, 0, 0}));
    cam().Flags &= ~kCameraViewHidden;
    // A saved-view reset: 1 clears, 0 takes the close-view rectangle.
    cam().ResetSavedView(1);
    EXPECT_EQ(cam().TargetViewRect, (QvBox{}));
    cam().ResetSavedView(0);
    EXPECT_EQ(cam().ViewRect, (QvBox{0, 0, 640, 480}));
}

TEST_F(CameraFixture, InstantModeChangeCompletesItsViewRectangleAtOnce)
{
    // Set directly because mode 7 has no definition in this fixture.
    cam().Mode = 7;
    cam().SetCloseViewRect(QvBox{0, 0, 640, 480});
    cam().SetViewRect(QvBox{0, 0, 100, 100});
    EXPECT_EQ(cam().ViewRect, (QvBox{0, 0, 640, 480}));
    cam().SetMode(2, 0);  // no blend time leaving the panel
    // Checked without an update: a change that takes no blend time has to finish its rectangle at
    // once, as no later frame would carry it over.
    EXPECT_EQ(cam().ViewRect, (QvBox{0, 0, 100, 100}));
    EXPECT_EQ(cam().ViewRectDuration, 0u);
}

TEST_F(CameraFixture, PlacementLocksAndClamps)
{
    cam().SetModeImmediate(3, 0);
    // Each axis is out of range in a different way. The upper limits are exclusive: y stops at 32
    // * 4096 - 1 and z at 12287, one below the definition's maximum height.
    cam().SetPosition(CFixedVector{-100, 40 * 4096, 99999});
    EXPECT_EQ(cam().Position.x, 0);
    EXPECT_EQ(cam().Position.y, 32 * 4096 - 1);
    EXPECT_EQ(cam().Position.z, 12287);
    cam().MoveBy(CFixedVector{4096, -4096, -99999});
    EXPECT_EQ(cam().Position.x, 4096);
    EXPECT_EQ(cam().Position.z, 0);
    cam().LockFlags = kCameraLockPosition;
    cam().SetPosition(CFixedVector{8192, 8192, 0});
    EXPECT_EQ(cam().Position.x, 4096);
    const CFixedVector a{0, 0, -50};
    const CFixedVector b{64 * 4096, 4096, 20000};
    // 128 of 256 is the middle. Only the result is clamped and not the ends: z is (-50 + 20000) /
    // 2 = 9975, although both ends lie outside the height range, and x would be 32 * 4096 and is
    // brought to the last unit on the map.
    const CFixedVector half = cam().InterpolatePosition(a, b, 128);
    EXPECT_EQ(half.x, 32 * 4096 - 1);
    EXPECT_EQ(half.y, 2048);
    EXPECT_EQ(half.z, 9975);
}

TEST_F(CameraFixture, ViewFlagsOfTheRenderer)
{
    cam().SetModeImmediate(3, 0);
    EXPECT_EQ(cam().GetViewFlags(), 4u);
    cam().Mode = 2;
    EXPECT_EQ(cam().GetViewFlags(), 1u | 2u | 8u);
    cam().Mode = 18;
    EXPECT_EQ(cam().GetViewFlags(), 4u | 8u);
    // The ground flag of a path adds bit 2, which mode 2 also sets, so the renderer gets the same
    // mark from a path near the ground as from a creature's view.
    cam().Flags |= kCameraPathGround;
    EXPECT_EQ(cam().GetViewFlags(), 2u | 4u | 8u);
}

} // namespace
