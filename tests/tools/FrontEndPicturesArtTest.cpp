// The front end's sample art: every name the front end loads is in the
// archive's list, each picture encodes, the same bytes twice, in the sizes
// and kinds the front end draws them (alpha where it is blended, the
// pointers opaque on the pure-green key).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/PngWriter.h"
#include "tools/FrontEndPictures.h"
#include "tools/FrontEndPicturesArt.h"

namespace {

bool ListedInArchive(const std::string& name)
{
    const std::vector<std::string>& names = tools::FrontEndPictureNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(FrontEndPicturesArtTest, EveryArtNameIsInTheArchiveAndEncodesTheSameTwice)
{
    const std::vector<std::string>& art = tools::FrontEndArtNames();
    EXPECT_EQ(art.size(), 12u + 2 + 6 + 14 + 6 + 2 + 2 + 9 + 24 + 10 + 2);
    for (const std::string& name : art) {
        EXPECT_TRUE(ListedInArchive(name)) << name;
        const fixtures::PngImage image = tools::FrontEndPicture(name);
        ASSERT_GT(image.width, 0) << name;
        const std::vector<uint8_t> once = fixtures::EncodePng(image);
        ASSERT_FALSE(once.empty()) << name;
        EXPECT_EQ(fixtures::EncodePng(tools::FrontEndArtPicture(name)), once) << name;
    }
    EXPECT_EQ(tools::FrontEndArtPicture("Nothing.png").width, 0);
    EXPECT_EQ(tools::FrontEndArtPicture("Logo").width, 0);
}

TEST(FrontEndPicturesArtTest, SizesAndKindsAsTheFrontEndDrawsThem)
{
    struct Case {
        const char* name;
        int width, height, colourType;
    };
    const Case cases[] = {
        {"Confirm.png", 48, 48, 6},
        {"Cancel-Click.png", 48, 48, 6},
        {"Tick_Toggle-1-Over.png", 24, 24, 6},
        {"1-V-Scroll_Bar_BG.png", 16, 64, 6},
        {"0-H-Scroll_Bar.png", 32, 16, 2},
        {"Cursor\\C-Pointer.png", 32, 32, 2},
        {"Logo-Japanese.png", 200, 100, 6},
        {"Ally-03b.png", 16, 16, 6},
        {"BG_Tiles\\BG-Load-00.png", 256, 32, 6},
        {"2D-BG\\BackdropMPD6.png", 640, 480, 2},
        {"TitleScreen\\TitleScreen-Japanese.png", 640, 480, 2},
    };
    for (const Case& c : cases) {
        const fixtures::PngImage image = tools::FrontEndArtPicture(c.name);
        EXPECT_EQ(image.width, c.width) << c.name;
        EXPECT_EQ(image.height, c.height) << c.name;
        EXPECT_EQ(image.colourType, c.colourType) << c.name;
    }
    // The pointer's corner away from the arrow is the colour key.
    const fixtures::PngImage pointer = tools::FrontEndArtPicture("Cursor\\C-Pointer.png");
    const size_t corner = (size_t(31) * 32 + 31) * 3;
    EXPECT_EQ(pointer.samples[corner], 0);
    EXPECT_EQ(pointer.samples[corner + 1], 255);
    EXPECT_EQ(pointer.samples[corner + 2], 0);
    // The pet-dungeon backdrops differ one from the next.
    EXPECT_NE(tools::FrontEndArtPicture("2D-BG\\BackdropMPD1.png").samples,
              tools::FrontEndArtPicture("2D-BG\\BackdropMPD2.png").samples);
}

} // namespace
