// The sample set's cursor pictures: in the sprite archive beside the
// sprite bank, each loading through the sprite area at its frames' height,
// the transparent green round a pointer whose tip is on the hot spot, and
// frames that differ, so that an animation shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fixtures/TempDir.h"
#include "library/DataPaths.h"
#include "library/image/GraphicFileLoader.h"
#include "tools/CursorArt.h"
#include "tools/SampleImages.h"

namespace cursorarttest {

// Reads the first three bytes of a four-byte pixel as one number, lowest byte first, and leaves
// out the fourth, so comparisons here look at colour and not at alpha. Rows are stepped by pitch
// and not by width * 4. The caller must keep x and y inside the surface.
uint32_t CursorArtPixel(const QvSurface& surface, int x, int y)
{
    const uint8_t* p = surface.data + y * surface.pitch + x * 4;
    return (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) & 0xFFFFFFu;
}

TEST(CursorArt, TheSpriteArchiveHoldsEveryCursorPictureBesideTheSpriteBank)
{
    fixtures::TempDir dir;
    std::string why;
    ASSERT_EQ(tools::WriteSampleImages(dir.Path(), &why), 0) << why;
    CDataPaths paths;
    // The drive search is replaced before BuildDataPaths runs, so that the outcome does not hang
    // on the drives of the machine running the test.
    paths.FindCdDrive = [](const char*) -> char { return 0; };
    paths.BuildDataPaths(dir.Path().c_str());
    const std::vector<tools::CursorPicture> pictures = tools::CursorPictures();
    ASSERT_EQ(pictures.size(), 14u);
    for (const tools::CursorPicture& picture : pictures) {
        SCOPED_TRACE(picture.name);
        QvSurface surface;
        // Starts at -1 so that a loader that never writes its result fails the check for 0.
        int32_t result = -1;
        LoadArtToBuffer(&result, surface, &PixelFormatARGB8888, paths.SpriteFiles, picture.name.c_str(), 3);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(surface.width, picture.width);
        // The frames of an animation are stacked from top to bottom in one picture, so frame n
        // begins at row n * picture.height.
        EXPECT_EQ(surface.height, picture.height * picture.frames);
        // The middle of the pointer: its tip on the hot spot, reaching two
        // thirds of the way to the frame's far sides.
        const int ax = std::clamp(picture.hotX, 0, picture.width - 1);
        const int ay = std::clamp(picture.hotY, 0, picture.height - 1);
        const int reachX = std::max((picture.width - ax) * 2 / 3, 3);
        const int reachY = std::max((picture.height - ay) * 2 / 3, 3);
        // The mean of three corners: the tip, a point a third across and fully down, and a point
        // fully across and a third down. For a 32 by 32 frame with its hot spot at 0,0 both
        // reaches are 64 / 3 = 21, and mx and my are (0 + 7 + 21) / 3 = 9.
        const int mx = (3 * ax + reachX / 3 + reachX) / 3;
        const int my = (3 * ay + reachY + reachY / 3) / 3;
        const uint32_t middle = CursorArtPixel(surface, mx, my);
        EXPECT_NE(middle, 0x00FF00u) << "the pointer";
        EXPECT_NE(middle, 0x14141Eu) << "inside its rim";
        EXPECT_EQ(CursorArtPixel(surface, picture.width - 1, 0), 0x00FF00u) << "green round it";
        if (picture.frames > 1) {
            // The same point in the last frame, so only a change in the drawing can make the two
            // pixels differ.
            const int last = (picture.frames - 1) * picture.height + my;
            EXPECT_NE(middle, CursorArtPixel(surface, mx, last)) << "frames differ";
        }
        surface.Free();
    }
    QvDiscFile file;
    int32_t opened = -1;
    paths.SpriteFiles.OpenFile(&opened, &file, "SampleSprites.spr");
    EXPECT_EQ(opened, 0) << "the sprite bank stays";
}

} // namespace cursorarttest

namespace cursorarttest {

TEST(CursorArt, TheEngineTexturesHoldThirteenDistinctToolIcons)
{
    fixtures::TempDir dir;
    std::string why;
    ASSERT_EQ(tools::WriteSampleImages(dir.Path(), &why), 0) << why;
    CDataPaths paths;
    paths.FindCdDrive = [](const char*) -> char { return 0; };
    paths.BuildDataPaths(dir.Path().c_str());
    const std::vector<tools::ToolIconPicture> icons = tools::ToolIconPictures();
    ASSERT_EQ(icons.size(), 13u);
    std::vector<uint32_t> frames;
    for (const tools::ToolIconPicture& icon : icons) {
        SCOPED_TRACE(icon.name);
        QvSurface surface;
        int32_t result = -1;
        LoadArtToBuffer(&result, surface, &PixelFormatARGB8888, paths.EngineTextureFiles, icon.name.c_str(), 3);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(surface.width, tools::kToolIconSize);
        EXPECT_EQ(surface.height, tools::kToolIconSize);
        EXPECT_EQ(CursorArtPixel(surface, 16, 8), 0u) << "clear inside the frame";
        // The corner pixel lies on the icon's frame and stands for its colour.
        frames.push_back(CursorArtPixel(surface, 0, 0));
        surface.Free();
    }
    // std::unique only finds equal neighbours, so the colours are sorted first; it returns the end
    // when no two are equal.
    std::sort(frames.begin(), frames.end());
    EXPECT_EQ(std::unique(frames.begin(), frames.end()), frames.end()) << "each icon in a colour of its own";
}

} // namespace cursorarttest
