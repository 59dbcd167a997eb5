// The cursor pictures as the software cursor takes them: every state's
// first frame loaded from the sample set's pictures and scaled to a 640 x
// 480 and a 1024 x 768 headless screen, its transparent green left out,
// compared exactly with the committed pictures (DEEPS_WRITE_GOLDEN=folder
// writes them instead).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/GoldenPicture.h"
#include "fixtures/BuildPaths.h"
#include "fixtures/TempDir.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "library/DataPaths.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/Settings.h"
#include "platform/Display.h"
#include "tools/CursorArt.h"

namespace {

// Holds a headless display open at 640 x 480 with the sample cursor pictures mounted as the sprite
// files. The video settings are shared by the whole process, so they are saved before the first
// assertion: TearDown runs even when SetUp fails and puts them back.
class CursorPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        ResetDisplayDeviceTable();
        CVideoSettings& video = GetSettings().Video;
        // The order is width, height, depth, windowed; TearDown restores by index.
        saved = {video.ScreenWidth, video.ScreenHeight, video.ScreenDepth, video.ScreenWindowed};
        video.ScreenWidth = 640;
        video.ScreenHeight = 480;
        video.ScreenDepth = 32;
        video.ScreenWindowed = 0;
        ASSERT_EQ(GetDisplay().Open(), 1);
        std::string why;
        ASSERT_EQ(tools::WriteCursorPictures(pictures.Path() + "/cursors/", &why), 0) << why;
        int32_t result = 0;
        MountDiscFolder(&result, GetSettings().Paths.SpriteFiles, "%s", (pictures.Path() + "/cursors/").c_str());
    }
    void TearDown() override
    {
        // The fixture's face outlives TearDown, so its images are released here, while the display
        // is still open.
        face.FreeCursorImages();
        GetSettings().Paths.SpriteFiles.UnmountAll();
        GetDisplay().Close();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = saved[0];
        video.ScreenHeight = saved[1];
        video.ScreenDepth = saved[2];
        video.ScreenWindowed = saved[3];
    }

    // The first frame of a state's loaded image; the key colour clear.
    goldentest::Picture FirstFrame(int32_t state)
    {
        goldentest::Picture picture;
        CursorImage& image = face.CursorImages[state];
        uint8_t* pixels = nullptr;
        // An image that is not loaded is never locked; either failure returns before a size or
        // pixel is filled in.
        if (!image.Loaded || LockScreenSurface(image.Surface, &pixels) != 0)
            return picture;
        picture.width = int32_t(image.Scale.FrameWidth);
        picture.height = int32_t(image.Scale.FrameHeight);
        // Rows are stepped by the surface's pitch, not by width x 4, since a row may be longer
        // than one frame.
        const int32_t pitch = image.Surface.desc.pitch;
        for (int32_t y = 0; y < picture.height; ++y) {
            for (int32_t x = 0; x < picture.width; ++x) {
                uint32_t value = 0;
                std::memcpy(&value, pixels + size_t(y) * size_t(pitch) + size_t(x) * 4, 4);
                // The top byte is dropped before the compare, so it cannot hide a key pixel. Key
                // pixels become 0 and the rest get alpha 0xFF, which keeps real black (0xFF000000)
                // apart from clear.
                value &= 0xFFFFFFu;
                picture.pixels.push_back(value == (kCursorSpriteKey & 0xFFFFFFu) ? 0u : value | 0xFF000000u);
            }
        }
        UnlockScreenSurface(image.Surface);
        return picture;
    }
    static std::string GoldenFolder() { return fixtures::SourcePath("tests/game/pc/PointerCursorGolden"); }

    std::vector<int32_t> saved;
    fixtures::TempDir pictures;
    fixtures::TempDir failures;
    CDefaultPlayerInterface face;
};

TEST_F(CursorPictureTest, EveryStatesFirstFrameAtTwoScreenSizes)
{
    struct Size {
        int32_t width, height;
    };
    for (const Size size : {Size{640, 480}, Size{1024, 768}}) {
        ASSERT_EQ(GetDisplay().SetScreenMode({size.width, size.height, 32, 0, 0, 0}), 1);
        // No engine: the images load, the tool icons do not.
        EXPECT_EQ(face.LoadCursorImages(size.width, size.height), 0);
        // State 0 is left out because its table entry names no image and has no size.
        for (int32_t state = 1; state < kCursorStateCount; ++state) {
            const std::string name =
                "cursor_" + std::to_string(state) + "_" + std::to_string(size.width) + "x" + std::to_string(size.height);
            SCOPED_TRACE(name);
            const goldentest::Picture picture = FirstFrame(state);
            // The loaded frame must have the width the scaling rule gives, e.g. state 9 at 1024
            // wide: 63 x 1024 / 640 = 100.8, cut to 100. A mismatch stops the test before any
            // picture is compared.
            ASSERT_EQ(uint32_t(picture.width), ScaleCursorState(state, size.width, size.height).FrameWidth);
            goldentest::ExpectGoldenPicture(GoldenFolder(), failures.Path(), name, picture);
        }
    }
}

} // namespace
