// The sample set's bitmaps and image samples load through the data areas'
// file managers as the game reads them: the digits and the stand-in from
// the engine-texture archive in the in-game art order, the TQI picture,
// the BMP samples and the sprite bank.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/TempDir.h"
#include "library/DataPaths.h"
#include "library/DiscFile.h"
#include "library/image/GraphicFileLoader.h"
#include "library/image/SpriteBank.h"
#include "tools/SampleImages.h"

namespace sampleimagestest {

// Writes a fresh set of sample images into a temporary folder for each test and points the data
// paths at it. A failed write is fatal in SetUp, so the test body doesn't run on a half-written
// folder.
struct SampleImagesFixture : ::testing::Test {
    void SetUp() override
    {
        std::string why;
        ASSERT_EQ(tools::WriteSampleImages(dir.Path(), &why), 0) << why;
        // Stands in for the search for a CD drive and finds none, so the result doesn't hang on
        // the machine's drives. It is set before the paths are built so that it is already in
        // place then.
        paths.FindCdDrive = [](const char*) -> char { return 0; };
        paths.BuildDataPaths(dir.Path().c_str());
    }
    // Loads name into a 32-bit ARGB buffer; its size, or {-1, -1}.
    std::pair<int32_t, int32_t> Load(CFileManager& files, const char* name, uint32_t kinds, QvSurface& out)
    {
        // Starts as a failure, so a loader that never sets the result isn't taken for a success.
        // No real picture measures {-1, -1}, so the callers check success and size in one
        // comparison. The caller frees the surface.
        int32_t result = -1;
        LoadArtToBuffer(&result, out, &PixelFormatARGB8888, files, name, kinds);
        return result == 0 ? std::pair{out.width, out.height} : std::pair{-1, -1};
    }
    // Declared before paths, so it is destroyed after them and the folder outlives the file
    // managers that read from it.
    fixtures::TempDir dir;
    CDataPaths paths;
};

// Reads one pixel of a 32-bit surface as 0xAARRGGBB. Rows are pitch bytes apart, which may be more
// than width * 4, so pixel (8, 7) is at 7 * pitch + 32. Neither the coordinates nor the data
// pointer are checked.
uint32_t PixelAt(const QvSurface& surface, int x, int y)
{
    const uint8_t* p = surface.data + y * surface.pitch + x * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST_F(SampleImagesFixture, TheDigitsAndTheStandInLoadAsInGameArt)
{
    // The in-game kinds: ".444" before ".png" (10) and with art patching
    // ".png" first (3).
    for (uint32_t kinds : {10u, 3u}) {
        for (int digit = 0; digit < 10; ++digit) {
            QvSurface surface;
            const std::string name = "InGameDigit" + std::to_string(digit);
            EXPECT_EQ(Load(paths.EngineTextureFiles, name.c_str(), kinds, surface),
                      (std::pair{tools::kSampleDigitSize, tools::kSampleDigitSize}))
                << name;
            // The size check above doesn't stop the test, so a failed load gets here without
            // pixels. Shifting by 24 leaves the alpha: 255 where a bar is lit, 0 where the digit
            // is clear.
            if (surface.data) {
                // The middle bar (row 7) is lit in 8 but not in 0.
                EXPECT_EQ(PixelAt(surface, 8, 7) >> 24, digit == 0 || digit == 1 || digit == 7 ? 0u : 255u) << name;
            }
            surface.Free();
        }
        QvSurface stand;
        EXPECT_EQ(Load(paths.EngineTextureFiles, "NoTexture", kinds, stand),
                  (std::pair{tools::kNoTextureSize, tools::kNoTextureSize}));
        if (stand.data) {
            // The mask drops the alpha. Magenta at (0, 0) and black at (8, 0) together rule out a
            // picture of one flat colour.
            EXPECT_EQ(PixelAt(stand, 0, 0) & 0xFFFFFFu, 0xFF00FFu);
            EXPECT_EQ(PixelAt(stand, 8, 0) & 0xFFFFFFu, 0u);
        }
        stand.Free();
    }
    QvSurface stone;
    EXPECT_EQ(Load(paths.EngineTextureFiles, "SampleStone", kArtKindTqi, stone), (std::pair{64, 48}));
    stone.Free();
}

TEST_F(SampleImagesFixture, TheBmpSamplesDecodeToTheirPictures)
{
    for (const tools::SampleBmp& bmp : tools::SampleBmpPictures()) {
        QvSurface surface;
        // Fatal on a wrong size, because the loops below index the surface by the picture's own
        // width and height.
        ASSERT_EQ(Load(paths.TextureFiles, bmp.name.c_str(), kArtKindBmp, surface),
                  (std::pair{bmp.image.width, bmp.image.height}))
            << bmp.name;
        // Every pixel is the picture's own colour.
        int wrong = 0;
        for (int y = 0; y < bmp.image.height; ++y)
            for (int x = 0; x < bmp.image.width; ++x) {
                // Pixels are stored row by row: in a picture 16 wide, (3, 2) is entry 35. At 24
                // bits the entry is the colour itself; at other depths it is an index into the
                // palette.
                const uint32_t value = bmp.image.pixels[size_t(y * bmp.image.width + x)];
                const uint32_t rgb = bmp.image.bitsPerPixel == 24 ? value : bmp.image.palette[value];
                // Mismatches are counted, so a bad decode reports one number for the picture
                // instead of a failure for each pixel.
                wrong += (PixelAt(surface, x, y) & 0xFFFFFFu) != rgb ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0) << bmp.name;
        surface.Free();
    }
}

TEST_F(SampleImagesFixture, TheSpriteBankLoadsItsThreeSprites)
{
    QvDiscFile file;
    int32_t opened = -1;
    paths.SpriteFiles.OpenFile(&opened, &file, "SampleSprites.spr");
    ASSERT_EQ(opened, 0);
    _QvSnarvelSpriteBank bank;
    // Load runs next on the same open file, so this also shows that Check leaves the file fit for
    // loading.
    EXPECT_TRUE(bank.Check(&file));
    int result = -1;
    EXPECT_EQ(bank.Load(&result, &file), 0);
    // Fatal, since the lines below reach for sprites 0 to 2.
    ASSERT_EQ(bank.Count, 3);
    EXPECT_EQ(bank.Sprite(0)->width, 16);
    EXPECT_EQ(bank.Sprite(1)->height, 9);
    EXPECT_EQ(bank.Sprite(2)->width, 12);
}

TEST(SampleImages, TheSameBytesOnEveryRun)
{
    // Two separate folders, so the second run can't pick up or overwrite what the first one wrote.
    fixtures::TempDir a;
    fixtures::TempDir b;
    std::string why;
    ASSERT_EQ(tools::WriteSampleImages(a.Path(), &why), 0) << why;
    ASSERT_EQ(tools::WriteSampleImages(b.Path(), &why), 0) << why;
    for (const char* file : {"data/EngineTextures.wad", "data/Sprite.Wad", "data/Texture/SampleRle8.bmp"}) {
        std::string x, y;
        ASSERT_TRUE(fixtures::ReadFileBytes(a.File(file), x)) << file;
        ASSERT_TRUE(fixtures::ReadFileBytes(b.File(file), y)) << file;
        EXPECT_EQ(x, y) << file;
    }
}

} // namespace sampleimagestest
