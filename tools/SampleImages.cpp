/*
 * Computes small test pictures from pixel coordinates, encodes them and stores them in two
 * archives and a set of loose BMP files. The picture functions take no shared state, so each can
 * be called alone and gives equal output for equal arguments. WriteSampleImages runs them in a
 * fixed order: it fills the texture archive, with helpers from other units adding their own
 * members, writes it, then does the BMP files, then the sprite archive. The first failure it
 * detects ends the run through Fail, and files written before that stay on disk.
 */
#include "tools/SampleImages.h"
#include "tools/SampleEffects.h"
#include "tools/SampleIcons.h"

#include "fixtures/TempDir.h"
#include "fixtures/WadWriter.h"
#include "tools/CursorArt.h"
#include "tools/FullScreenMapArt.h"

namespace tools {

namespace {

// Segments a (top), b (top right), c (bottom right), d (bottom), e (bottom
// left), f (top left), g (middle) as bits 0 to 6.
constexpr uint8_t kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// The figure fills columns 3 to 12 and rows 1 to 14, with strokes two pixels thick. The upper and
// lower halves overlap on rows 7 and 8, where the middle bar lies, so a vertical stroke lit in
// both halves has no gap. Any segment number outside 0 to 5 is taken as the middle bar.
bool SegmentCovers(int segment, int x, int y)
{
    const bool left = x >= 3 && x <= 4;
    const bool right = x >= 11 && x <= 12;
    const bool across = x >= 3 && x <= 12;
    const bool upper = y >= 1 && y <= 8;
    const bool lower = y >= 7 && y <= 14;
    switch (segment) {
    case 0: return across && (y == 1 || y == 2);
    case 1: return right && upper;
    case 2: return right && lower;
    case 3: return across && (y == 13 || y == 14);
    case 4: return left && lower;
    case 5: return left && upper;
    default: return across && (y == 7 || y == 8);
    }
}

// Returns -1 itself so that a caller can report and leave in one statement; why may be null, and
// the text is then dropped.
int Fail(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return -1;
}

} // namespace

fixtures::PngImage SampleDigitPicture(int digit)
{
    fixtures::PngImage image;
    image.width = kSampleDigitSize;
    image.height = kSampleDigitSize;
    image.colourType = 6;
    // The double remainder keeps the index within 0 to 9 for any int: 13 gives 3, and -3 gives -3
    // + 10 = 7.
    const uint8_t segments = kDigitSegments[(digit % 10 + 10) % 10];
    for (int y = 0; y < kSampleDigitSize; ++y)
        for (int x = 0; x < kSampleDigitSize; ++x) {
            bool on = false;
            // Stops at the first lit segment that covers the pixel. Digit 1 is 0x06, bits 1 and 2,
            // so only columns 11 and 12 light up, from row 1 to row 14.
            for (int s = 0; s < 7 && !on; ++s)
                on = (segments & (1 << s)) && SegmentCovers(s, x, y);
            const uint16_t v = on ? 255 : 0;
            image.samples.insert(image.samples.end(), {v, v, v, v});
        }
    return image;
}

fixtures::PngImage NoTexturePicture()
{
    fixtures::PngImage image;
    image.width = kNoTextureSize;
    image.height = kNoTextureSize;
    image.colourType = 2;
    for (int y = 0; y < kNoTextureSize; ++y)
        for (int x = 0; x < kNoTextureSize; ++x) {
            // Cells are 8 pixels wide, four each way; the even count lets the checker continue
            // unbroken when the picture is repeated.
            const bool magenta = ((x / 8) + (y / 8)) % 2 == 0;
            image.samples.insert(image.samples.end(),
                                 {uint16_t(magenta ? 255 : 0), 0, uint16_t(magenta ? 255 : 0)});
        }
    return image;
}

fixtures::TqiImage SampleTqiPicture()
{
    fixtures::TqiImage image;
    image.width = 64;
    image.height = 48;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Grey stone: soft bands with a darker seam every 16 rows.
            const uint32_t base = (y % 16 == 15) ? 60u : 110u + uint32_t((x * 3 + y * 5) % 40);
            // Opaque ARGB. The subtractions cannot go below zero, as base is at least 60: a seam
            // pixel is 0xFF3C342C, while the bands run from 110 to 149.
            image.pixels.push_back(0xFF000000u | (base << 16) | ((base - 8) << 8) | (base - 16));
        }
    return image;
}

std::vector<SampleBmp> SampleBmpPictures()
{
    std::vector<SampleBmp> pictures;
    {
        SampleBmp bmp{"SampleBmp24.bmp", {}};
        bmp.image.width = 64;
        bmp.image.height = 48;
        bmp.image.bitsPerPixel = 24;
        // The factors keep each channel within its byte without a mask: 63 * 4 = 252 and 47 * 5 =
        // 235.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                bmp.image.pixels.push_back(uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | uint32_t(128));
        pictures.push_back(bmp);
    }
    {
        SampleBmp bmp{"SampleRle8.bmp", {}};
        bmp.image.width = 64;
        bmp.image.height = 48;
        bmp.image.bitsPerPixel = 8;
        bmp.image.compression = 1;
        // Sixteen greys; the last is 15 * 0x0F = 0xE1 in each channel, so no byte carries into the
        // next.
        for (uint32_t i = 0; i < 16; ++i)
            bmp.image.palette.push_back(i * 0x0F0F0Fu);
        // Every row is eight runs of eight equal pixels, which gives the run-length coding
        // something to shorten. The index reaches 7 + 7 = 14 at most.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                bmp.image.pixels.push_back(uint32_t((x / 8 + y / 6) % 16));
        pictures.push_back(bmp);
    }
    {
        SampleBmp bmp{"SampleBmp4.bmp", {}};
        // Thirty 4-bit pixels take 15 bytes, so each BMP row needs a padding byte to reach a
        // multiple of four.
        bmp.image.width = 30;
        bmp.image.height = 20;
        bmp.image.bitsPerPixel = 4;
        bmp.image.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                bmp.image.pixels.push_back(uint32_t((x + y) % 4));
        pictures.push_back(bmp);
    }
    return pictures;
}

fixtures::SpriteBankFile SampleSpriteBank()
{
    fixtures::SpriteBankFile bank;
    // An arrow, a cross and a ring, in palette indices 1 to 3 (0 clear).
    fixtures::SpriteBankSprite arrow;
    arrow.width = 16;
    arrow.height = 16;
    // Index 1 outlines the left side and the diagonal, and index 2 fills between them: row 5 has 1
    // at x 0 and 5, and 2 at x 1 to 4. From row 12 on, x + y < 24 cuts the rows shorter.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            arrow.pixels.push_back(x <= y && x + y < 24 ? (x == 0 || x == y ? 1 : 2) : 0);
    bank.sprites.push_back(arrow);
    fixtures::SpriteBankSprite cross;
    cross.width = 9;
    cross.height = 9;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            cross.pixels.push_back(x == 4 || y == 4 ? 3 : 0);
    bank.sprites.push_back(cross);
    fixtures::SpriteBankSprite ring;
    ring.width = 12;
    ring.height = 12;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            // Distances are doubled because the centre lies between pixels 5 and 6; the limits 64
            // and 121 stand for radii of 4 and 5.5 pixels. In row 5, x = 1 gives 81 + 1 = 82 and
            // is set, while x = 0 gives 122 and x = 2 gives 50, both clear.
            const int dx = 2 * x - 11;
            const int dy = 2 * y - 11;
            const int d = dx * dx + dy * dy;
            ring.pixels.push_back(d >= 64 && d <= 121 ? 1 : 0);
        }
    bank.sprites.push_back(ring);
    return bank;
}

int WriteSampleImages(const std::filesystem::path& root, std::string* why)
{
    fixtures::WadWriter textures;
    for (int digit = 0; digit < 10; ++digit) {
        const std::vector<uint8_t> png = fixtures::EncodePng(SampleDigitPicture(digit));
        if (png.empty())
            return Fail(why, "cannot encode digit " + std::to_string(digit));
        textures.AddPlain("InGameDigit" + std::to_string(digit) + ".png", png);
    }
    const std::vector<uint8_t> noTexture = fixtures::EncodePng(NoTexturePicture());
    if (noTexture.empty())
        return Fail(why, "cannot encode NoTexture");
    textures.AddPlain("NoTexture.png", noTexture);
    textures.AddPlain("SampleStone.444", fixtures::EncodeTqi(SampleTqiPicture()));
    if (!AddSampleIcons(textures))
        return Fail(why, "cannot encode the overhead icons");
    if (!AddSampleEffectSprites(textures))
        return Fail(why, "cannot encode the effect sprites");
    if (!AddToolIconPictures(textures))
        return Fail(why, "cannot encode the pointer's tool icons");
    const std::filesystem::path texturesPath = root / "data" / "EngineTextures.wad";
    if (!textures.WriteTo(texturesPath.string()))
        return Fail(why, "cannot write " + texturesPath.string());

    for (const SampleBmp& bmp : SampleBmpPictures()) {
        const std::vector<uint8_t> bytes = fixtures::EncodeBmp(bmp.image);
        const std::filesystem::path path = root / "data" / "Texture" / bmp.name;
        if (!fixtures::WriteFileBytes(path.string(), bytes.data(), bytes.size()))
            return Fail(why, "cannot write " + path.string());
    }

    fixtures::WadWriter sprites;
    sprites.AddPlain("SampleSprites.spr", fixtures::EncodeSpriteBank(SampleSpriteBank()));
    // The caller's why may be null, so the helpers get a string that always exists, and Fail
    // passes its text on if wanted.
    std::string cursorWhy;
    if (!AddCursorPictures(sprites, &cursorWhy))
        return Fail(why, cursorWhy);
    if (!AddFullScreenMapPictures(sprites, &cursorWhy))
        return Fail(why, cursorWhy);
    const std::filesystem::path spritesPath = root / "data" / "Sprite.Wad";
    if (!sprites.WriteTo(spritesPath.string()))
        return Fail(why, "cannot write " + spritesPath.string());
    return 0;
}

} // namespace tools
