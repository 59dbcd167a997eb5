// Seeds of the BMP, TQI and sprite-bank targets: files made by the
// fixtures' writers (the whole input is the file).
#include "SeedFormats.h"
#include "fixtures/BmpWriter.h"
#include "fixtures/CompressedImageWriter.h"
#include "fixtures/SpriteBankWriter.h"
#include "fixtures/TqiWriter.h"

namespace fuzzing {

namespace {

// Below 24 bits the image gets a palette of 16 or 256 colours and its pixels are indices into it;
// at 24 bits there is no palette and each pixel is a colour made from its position.
fixtures::BmpImage SeedBmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression)
{
    fixtures::BmpImage image;
    image.width = width;
    image.height = height;
    image.bitsPerPixel = bits;
    image.compression = compression;
    if (bits != 24)
        for (uint32_t i = 0; i < (bits == 4 ? 16u : 256u); ++i)
            image.palette.push_back(i * 0x030507u);
    // An index is held for three pixels before it steps on, so the run-length seed has runs to
    // encode: a 12-pixel row starts 0,0,0,1,1,1 and the index wraps at the palette's size.
    for (int32_t i = 0; i < width * height; ++i)
        image.pixels.push_back(bits == 24 ? uint32_t(i) * 0x10203u : uint32_t(i / 3 % (bits == 4 ? 16 : 256)));
    return image;
}

} // namespace

void AddBmpSeeds(std::vector<Seed>& seeds)
{
    // The three plain images have rows of 9, 2.5 and 7 bytes, none a multiple of four, so each row
    // needs the padding that BMP requires.
    seeds.push_back({"bmp", "rgb24_3x2.bmp", fixtures::EncodeBmp(SeedBmp(3, 2, 24, 0))});
    seeds.push_back({"bmp", "index4_5x3.bmp", fixtures::EncodeBmp(SeedBmp(5, 3, 4, 0))});
    seeds.push_back({"bmp", "index8_7x4.bmp", fixtures::EncodeBmp(SeedBmp(7, 4, 8, 0))});
    fixtures::BmpImage noTable = SeedBmp(6, 2, 8, 0);
    // The pixels still hold indices 0 to 3 after the colours are gone.
    noTable.palette.clear();
    seeds.push_back({"bmp", "index8_no_table.bmp", fixtures::EncodeBmp(noTable)});
    seeds.push_back({"bmp", "rle8_12x6.bmp", fixtures::EncodeBmp(SeedBmp(12, 6, 8, 1))});
    fixtures::BmpImage deltas = SeedBmp(6, 5, 8, 1);
    // In RLE8 terms: a run of three 9s, a delta of 2 across and 2 lines, four literal pixels, end
    // of line, a run of 200 in an image 6 wide, three literals with their pad byte, end of bitmap.
    // The four literals start at column 5, so they pass the row's end too.
    deltas.rleData = {3, 9, 0, 2, 2, 2, 0, 4, 1, 2, 3, 4, 0, 0, 200, 5, 0, 3, 7, 7, 7, 0, 0, 1};
    seeds.push_back({"bmp", "rle8_deltas.bmp", fixtures::EncodeBmp(deltas)});
}

void AddTqiSeeds(std::vector<Seed>& seeds)
{
    // One image is reused for the seeds below and its settings add up, so the order of the steps
    // decides what each file holds.
    fixtures::TqiImage image;
    image.width = 20;
    image.height = 12;
    // 240 is 20 x 12. The largest colour, 239 * 0x010305 = 0xF1D1AB, stays within 24 bits, so the
    // alpha byte remains 0xFF.
    for (int32_t i = 0; i < 240; ++i)
        image.pixels.push_back(0xFF000000u | uint32_t(i) * 0x010305u);
    seeds.push_back({"tqi", "plain_20x12.444", fixtures::EncodeTqi(image)});
    image.keyMasks = true;
    image.keyPixel.assign(240, 0);
    for (int32_t i = 0; i < 240; i += 7)
        image.keyPixel[size_t(i)] = 1;
    seeds.push_back({"tqi", "keyed_20x12.444", fixtures::EncodeTqi(image)});
    image.alphaPlane = true;
    // Alpha becomes the pixel's index, 0 to 239, with the colour kept; no value wraps because
    // there are fewer than 256 pixels.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = (image.pixels[i] & 0xFFFFFF) | uint32_t(i) << 24;
    seeds.push_back({"tqi", "alpha_keyed_20x12.444", fixtures::EncodeTqi(image)});
    fixtures::CompressedImageWriter escapes(8, 8, 0x65);
    escapes.PlainDc(100).Escape(0, 200).Escape(2, -200).Escape(1, -56).EndOfBlock();
    escapes.PlainDc(50).EndOfBlock().PlainDc(25).Coefficient(3, 2).EndOfBlock();
    std::vector<uint8_t> bytes = escapes.Finish();
    // Padding works on the finished bytes, so it has to come after Finish.
    fixtures::PadTqi(bytes);
    seeds.push_back({"tqi", "escapes_8x8.444", bytes});
    // The image still has its key mask and alpha plane here, so this is the first half of the
    // alpha_keyed file.
    std::vector<uint8_t> cut = fixtures::EncodeTqi(image);
    cut.resize(cut.size() / 2);
    seeds.push_back({"tqi", "cut_20x12.444", cut});
}

void AddSpriteBankSeeds(std::vector<Seed>& seeds)
{
    fixtures::SpriteBankFile bank;
    seeds.push_back({"sprite_bank", "empty.bank", fixtures::EncodeSpriteBank(bank)});
    for (uint16_t n = 1; n <= 5; ++n) {
        fixtures::SpriteBankSprite sprite;
        sprite.width = uint16_t(3 * n);
        sprite.height = uint16_t(n + 1);
        // Every fourth pixel is 0 and no other is: n * 40 + i can reach 256 only for n = 5, at i =
        // 56, which is itself a multiple of four.
        for (int32_t i = 0; i < sprite.width * sprite.height; ++i)
            sprite.pixels.push_back(i % 4 == 0 ? 0 : uint8_t(n * 40 + i));
        bank.sprites.push_back(sprite);
    }
    bank.sprites.push_back(fixtures::SpriteBankSprite{}); // an empty sprite
    seeds.push_back({"sprite_bank", "six.bank", fixtures::EncodeSpriteBank(bank)});
    // Only the magic changes; the same five sprites and the empty one follow it.
    bank.reversedMagic = true;
    seeds.push_back({"sprite_bank", "reversed_magic.bank", fixtures::EncodeSpriteBank(bank)});
}

} // namespace fuzzing
