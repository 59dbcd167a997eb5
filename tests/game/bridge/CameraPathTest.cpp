// Camera paths: the ".xcs" reader and its checks, path playback in mode 18
// (start keys, key advance, deferred modes, letterbox, the last key's
// view, the turn rate) and its end.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>

#include "fixtures/CameraWriter.h"
#include "game/bridge/Bridge.h"
#include "game/bridge/Camera.h"
#include "game/loop/GameManager.h"
#include "game/world/GlobalVariables.h"
#include "library/DataPaths.h"
#include "library/Settings.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"
#include "tools/SampleCameraPaths.h"

namespace {

using fixtures::CameraPathKeySpec;

// Runs a real camera on a hand-moved clock, with path files read from a temporary folder mounted
// as the path file location. Tests write a numbered file, play it, and step time with Frame.
struct CameraPathFixture : ::testing::Test {
    void SetUp() override
    {
        // The timer is initialised again after the manual clock is in place, and once more in
        // TearDown after it is gone, so that it does not keep a reading from the other clock.
        clock.emplace(2000000000ull);
        InitTimer();
        savedGameMode = GetSettings().Game.GameMode;
        // A single-player value; the turn rate test switches to 3 to get multiplayer behaviour.
        GetSettings().Game.GameMode = 1;
        bridge = std::make_unique<CBridge>();
        bridge->MapWidth = 32;
        bridge->MapHeight = 32;
        bridge->GameManager = &manager;
        cam().Bridge = bridge.get();
        cam().Reset();
        // Mode and map mode are set directly, without a blend, because a running blend would make
        // PlayPath refuse.
        cam().Mode = 3;
        cam().MapMode = 3;
        // The test name in the folder name keeps the path files of one test from being found by
        // another.
        folder = std::filesystem::temp_directory_path() /
                 ("deeps_camera_paths_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        int32_t result = 0;
        const std::string base = folder.string() + "/";
        // The folder goes in as an argument of "%s", so a percent sign in the temporary path is
        // not taken for a format directive.
        MountDiscFolder(&result, GetSettings().Paths.PathFiles, "%s", base.c_str());
    }
    void TearDown() override
    {
        // Unmounted before the folder is deleted, so that no mount is left pointing at a removed
        // directory.
        GetSettings().Paths.PathFiles.UnmountAll();
        std::error_code error;
        // The error_code overload reports failure through its argument, so a file that cannot be
        // removed does not throw out of TearDown.
        std::filesystem::remove_all(folder, error);
        bridge.reset();
        GetSettings().Game.GameMode = savedGameMode;
        // The turn rate test registers a variable on its own stack, which is gone by now, so the
        // global pointer must be dropped.
        SetGlobalVariables(nullptr);
        clock.reset();
        InitTimer();
    }
    CCamera& cam() { return bridge->Camera; }
    void WritePath(int32_t number, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(folder / ("EnginePath" + std::to_string(number) + ".xcs"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Time moves first and the update runs after it, so one call is one frame that lasted the
    // given milliseconds.
    void Frame(uint32_t ms)
    {
        clock->AdvanceMilliseconds(ms);
        cam().Update(1, 0);
    }

    std::optional<platform::ManualClock> clock;
    CGameManager manager;
    std::unique_ptr<CBridge> bridge;
    std::filesystem::path folder;
    int32_t savedGameMode = 0;
};

// Puts one value into one field of the middle of three keys: 0 to 2 pick the position, 3 to 11 the
// matrix, 12 the field of view and 13 or more the view value. Using the middle key shows that the
// reader checks past the first one.
std::vector<uint8_t> PathTestWithFloat(size_t index, float value)
{
    std::vector<CameraPathKeySpec> keys(3);
    float* fields = &keys[1].position[0];
    if (index < 3)
        fields[index] = value;
    else if (index < 12)
        keys[1].matrix[index - 3] = value;
    else if (index == 12)
        keys[1].fieldOfView = value;
    else
        keys[1].viewValue = value;
    return fixtures::CameraPathBytes(keys);
}

TEST_F(CameraPathFixture, ReaderChecksCountsAndValues)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t result;
        int32_t count;
    };
    std::vector<uint8_t> trailing = fixtures::StraightCameraPath(2);
    // 30 extra bytes are less than one 56-byte key, and the file is still accepted with its two
    // keys.
    trailing.resize(trailing.size() + 30, 0xAB);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The wrapping case matters for the size check: 56 * 0x4924924A is 2^36 + 48, which in 32 bits
    // becomes 48. That would seem to fit into the 112 bytes of two keys, so the check must not
    // multiply in 32 bits.
    const Case cases[] = {
        {"three keys", fixtures::StraightCameraPath(3), 1, 3},
        {"no keys", fixtures::StraightCameraPath(0), 1, 0},
        {"bytes after the keys", trailing, 1, 2},
        {"header only 15 bytes", std::vector<uint8_t>(15, 0), 0, 0},
        {"count one more than the keys", fixtures::CameraPathBytes({{}, {}}, 3), 0, 0},
        {"count wrapping 56 x N", fixtures::CameraPathBytes({{}, {}}, 0x4924924A), 0, 0},
        {"count 2^32 - 1", fixtures::CameraPathBytes({{}}, 0xFFFFFFFF), 0, 0},
        {"NaN position", PathTestWithFloat(0, nan), 0, 0},
        {"infinite matrix entry", PathTestWithFloat(7, inf), 0, 0},
        {"NaN field of view", PathTestWithFloat(12, nan), 0, 0},
        {"infinite view value", PathTestWithFloat(13, -inf), 0, 0},
    };
    // One camera takes the cases in turn, so a refused file must also drop what an earlier one
    // left: the short header follows a load of two keys and still has to end with count 0 and no
    // points.
    for (const Case& c : cases) {
        EXPECT_EQ(cam().LoadPathBytes(c.bytes.data(), c.bytes.size()), c.result) << c.what;
        EXPECT_EQ(cam().PathPointCount, c.count) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(cam().PathPoints, nullptr) << c.what;
        }
    }
    EXPECT_EQ(cam().LoadPathBytes(nullptr, 100), 0);
}

TEST_F(CameraPathFixture, KeysTurnToTheEnginesAxesAndFieldsOfViewStayInRange)
{
    CameraPathKeySpec key;
    for (int32_t i = 0; i < 9; ++i)
        key.matrix[i] = float(i + 1);
    key.position[0] = 1.5f;
    key.position[2] = -0.25f;
    CameraPathKeySpec narrow;
    narrow.fieldOfView = 0.0f;
    CameraPathKeySpec wide;
    wide.fieldOfView = 4.0f;
    const std::vector<uint8_t> bytes = fixtures::CameraPathBytes({key, narrow, wide});
    ASSERT_EQ(cam().LoadPathBytes(bytes.data(), bytes.size()), 1);
    // The matrix comes out transposed with the first axis negated. Entries 2, 3, 4 and 7 each
    // involve that axis once and change sign; entry 1 involves it twice and keeps its sign.
    const float expected[9] = {1, -4, -7, -2, 5, 8, -3, 6, 9};
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(cam().PathOrientations[0].m[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(cam().PathPoints[0][0], 1.5f);
    EXPECT_FLOAT_EQ(cam().PathPoints[0][2], -0.25f);
    // The inputs were 0 and 4, the second being above pi. Both are pulled strictly inside the
    // range from 0 to pi instead of failing the load.
    EXPECT_GT(cam().PathFieldsOfView[1], 0.0f);
    EXPECT_LT(cam().PathFieldsOfView[2], 3.14159265f);
}

TEST_F(CameraPathFixture, StartKeyByPathNumber)
{
    struct Case {
        int32_t number;
        int32_t startKey;
    };
    // Numbers 50 to 99 start at key 7 and others at key 0; both edges of the range are tried from
    // each side.
    for (const Case& c : {Case{57, 7}, Case{50, 7}, Case{99, 7}, Case{49, 0}, Case{100, 0}, Case{1, 0}}) {
        // 40 keys leave plenty after key 7, so the start key is not also the end of the path.
        WritePath(c.number, fixtures::StraightCameraPath(40));
        cam().Mode = 3;
        EXPECT_EQ(cam().PlayPath(c.number, 4, 5, 0), 1) << c.number;
        EXPECT_EQ(cam().Mode, 18);
        EXPECT_EQ(cam().PathIndex, c.startKey) << c.number;
        EXPECT_FLOAT_EQ(cam().PathFraction, 0.5f);
        // The path is laid out from the centre of the given tile, hence 4 + 0.5 and 5 + 0.5.
        EXPECT_FLOAT_EQ(cam().PathOffset[0], 4.5f);
        EXPECT_FLOAT_EQ(cam().PathOffset[1], 5.5f);
        EXPECT_NE(cam().Flags & kCameraPathGround, 0u) << "flag 0 counts as a ground view";
        EXPECT_EQ(cam().PathPreviousMode, 3);
        cam().RestorePreviousMode();
        EXPECT_EQ(cam().Mode, 3);
    }
}

TEST_F(CameraPathFixture, RefusedWhileGroundViewsPathsOrBlendsRunAndOnMissingFiles)
{
    WritePath(3, fixtures::StraightCameraPath(10));
    for (int32_t mode : {2, 10, 11, 18}) {
        cam().Mode = mode;
        // A refusal answers with the current mode, while a file that cannot be loaded answers 0
        // further down. Callers therefore cannot treat every nonzero answer as a started path.
        EXPECT_EQ(cam().PlayPath(3, 0, 0, 0), mode);
        EXPECT_EQ(cam().Mode, mode);
        EXPECT_EQ(cam().PathPoints, nullptr);
    }
    cam().Mode = 3;
    cam().BlendEndTime = GetTimerMilliseconds() + 100;
    EXPECT_EQ(cam().PlayPath(3, 0, 0, 0), 3);
    cam().BlendEndTime = 0;
    EXPECT_EQ(cam().PlayPath(4, 0, 0, 0), 0) << "no such file";
    EXPECT_EQ(cam().Mode, 3);
    WritePath(5, fixtures::CameraPathBytes({{}}, 9));
    EXPECT_EQ(cam().PlayPath(5, 0, 0, 0), 0) << "a count that does not fit";
    EXPECT_EQ(cam().Mode, 3);
}

TEST_F(CameraPathFixture, KeysAdvanceAtThirtyASecond)
{
    WritePath(1, fixtures::StraightCameraPath(200));
    ASSERT_EQ(cam().PlayPath(1, 0, 0, 1), 1);
    EXPECT_EQ(cam().Flags & kCameraPathGround, 0u);
    int32_t previous = cam().PathIndex;
    for (int32_t frame = 0; frame < 60; ++frame) {
        // Frames of 17, 17 and 16 ms add up to 50, so 60 of them last exactly one second. Each is
        // about half a key, which is why the index may move by 0 or 1 but not skip a key.
        Frame(frame % 3 == 2 ? 16 : 17);
        const int32_t step = cam().PathIndex - previous;
        EXPECT_TRUE(step == 0 || step == 1) << frame;
        previous = cam().PathIndex;
    }
    EXPECT_NEAR(cam().PathIndex, 30, 1);
    const int32_t before = cam().PathIndex;
    Frame(500);
    // 500 ms at 30 keys a second is 15 keys, taken in a single update, so a long frame catches up
    // in one go.
    EXPECT_EQ(cam().PathIndex - before, 15);
}

TEST_F(CameraPathFixture, ShortPathsEndAtTheFirstUpdate)
{
    struct Case {
        int32_t number;
        int32_t keys;
    };
    // Playback needs a key after the current one. Path 60 has eight keys but starts at key 7, its
    // last, so it ends as quickly as the paths with one key or none. PlayPath still answers 1 for
    // all three.
    for (const Case& c : {Case{1, 1}, Case{2, 0}, Case{60, 8}}) {
        WritePath(c.number, fixtures::StraightCameraPath(c.keys));
        cam().Mode = 3;
        ASSERT_EQ(cam().PlayPath(c.number, 0, 0, 0), 1) << c.number;
        Frame(1);
        EXPECT_EQ(cam().Mode, 3) << c.number;
        EXPECT_EQ(cam().PathPoints, nullptr) << c.number;
    }
}

TEST_F(CameraPathFixture, ModeAskedDuringAPathWaitsForItsEnd)
{
    WritePath(1, fixtures::StraightCameraPath(20));
    ASSERT_EQ(cam().PlayPath(1, 0, 0, 0), 1);
    // The request is accepted with 1 but only stored; the path keeps mode 18 until it ends. One
    // second is enough for that, since 20 keys last about two thirds of a second.
    EXPECT_EQ(cam().SetMode(7, 0), 1);
    EXPECT_EQ(cam().Mode, 18);
    EXPECT_EQ(cam().DeferredMode, 7);
    Frame(1000);
    EXPECT_EQ(cam().Mode, 7);
    EXPECT_EQ(cam().DeferredMode, 0);
}

TEST_F(CameraPathFixture, LetterboxUnlessFlagBit3AndTheLastKeysView)
{
    WritePath(1, fixtures::StraightCameraPath(20));
    ASSERT_EQ(cam().PlayPath(1, 2, 3, 0), 1);
    EXPECT_EQ(cam().LockCount, 1);
    EXPECT_FALSE(cam().AcceptsPlayerInput());
    EXPECT_TRUE(cam().IsBusy());
    EXPECT_NE(cam().PathPoints, nullptr);
    Frame(1000);
    EXPECT_EQ(cam().LockCount, 0);
    EXPECT_EQ(cam().PathPoints, nullptr) << "the played path is let go";

    // Set before playing, the flag leaves the lock count alone. It holds for one path only: its
    // end clears the bit.
    cam().Flags |= kCameraPathNoLetterbox;
    ASSERT_EQ(cam().PlayPath(1, 2, 3, 0), 1);
    EXPECT_EQ(cam().LockCount, 0);
    Frame(1000);
    EXPECT_EQ(cam().Flags & kCameraPathNoLetterbox, 0u);
    // Key 19 is 1.9 tiles along x from the centre of tile (2, 3), z 0.
    EXPECT_EQ(cam().Position.x, int32_t((1.9f + 2.5f) * 4096.0));
    EXPECT_EQ(cam().Position.y, int32_t(3.5 * 4096.0));
    // The last key lies at z 0, yet the camera is left at 4096.
    EXPECT_EQ(cam().Position.z, 4096);
    EXPECT_EQ(cam().Distance, 0);
    EXPECT_EQ(cam().ViewRadius, 8 * 4096) << "view value 1 x 500, at most 8";
}

TEST_F(CameraPathFixture, TurnRateOfThePathOutsideMultiplayer)
{
    GlobalVariables variables;
    variables.Values[kVariableGameTicksPerSecond] = 40;
    SetGlobalVariables(&variables);
    WritePath(1, fixtures::StraightCameraPath(20));
    manager.TurnsPerSecond = 4;
    ASSERT_EQ(cam().PlayPath(1, 0, 0, 0), 1);
    // The path raises the rate from 4 to 16, and its end puts the old 4 back.
    EXPECT_EQ(manager.TurnsPerSecond, 16);
    Frame(1000);
    EXPECT_EQ(manager.TurnsPerSecond, 4);

    // In multiplayer the rate stays at 4 both during the path and after it.
    GetSettings().Game.GameMode = 3;
    ASSERT_EQ(cam().PlayPath(1, 0, 0, 0), 1);
    EXPECT_EQ(manager.TurnsPerSecond, 4);
    Frame(1000);
    EXPECT_EQ(manager.TurnsPerSecond, 4);
}

TEST_F(CameraPathFixture, KeysStayOverTheMap)
{
    CameraPathKeySpec far;
    far.position[0] = 1000.0f;
    far.position[1] = -1000.0f;
    far.position[2] = -50.0f;
    WritePath(1, fixtures::CameraPathBytes({far, far}));
    ASSERT_EQ(cam().PlayPath(1, 10, 10, 0), 1);
    // The limit applies to key plus offset, not to the key alone. With the offset 10.5 of tile 10,
    // x is stored as 21.5 so that the sum is the map width 32, and y as -10.5 so that the sum is
    // 0.
    EXPECT_FLOAT_EQ(cam().PathPoints[0][0] + cam().PathOffset[0], 32.0f);
    EXPECT_FLOAT_EQ(cam().PathPoints[0][1] + cam().PathOffset[1], 0.0f);
    EXPECT_FLOAT_EQ(cam().PathPoints[0][2] + cam().PathOffset[2], -2.0f);
}

TEST_F(CameraPathFixture, TheBridgeHandsTheRendererBothKeys)
{
    WritePath(1, tools::MakeSampleCameraPath());
    // The file was written as number 1, so the play works only while the sample path constant is 1
    // as well.
    ASSERT_EQ(cam().PlayPath(tools::kSampleCameraPathNumber, 9, 9, 1), 1);
    EXPECT_EQ(cam().PathPointCount, 90);
    Frame(100);
    EngineCameraView view;
    ASSERT_TRUE(bridge->GetCameraView(view));
    EXPECT_EQ(view.Mode, 18);
    // The view carries the current key and the one after it, so the index must stay below the last
    // key while a path runs.
    const int32_t i = cam().PathIndex;
    EXPECT_FLOAT_EQ(view.PathFrom.Position.x, cam().PathPoints[i][0]);
    EXPECT_FLOAT_EQ(view.PathTo.Position.x, cam().PathPoints[i + 1][0]);
    EXPECT_FLOAT_EQ(view.PathFrom.FieldOfView, 1.2f);
    EXPECT_FLOAT_EQ(view.PathFrom.Range, 6000.0f);
    EXPECT_FLOAT_EQ(view.PathOffset.x, 9.5f);
    EXPECT_EQ(view.ViewFlags & 8u, 8u);
}

TEST(CameraPathName, FormattedByNumber)
{
    char name[32];
    CameraPathFileName(name, sizeof name, 57);
    EXPECT_STREQ(name, "EnginePath57.xcs");
    // A buffer of 8 holds seven characters and the terminator, so a long name is cut and still
    // terminated.
    CameraPathFileName(name, 8, 123456);
    EXPECT_STREQ(name, "EngineP");
}

} // namespace
