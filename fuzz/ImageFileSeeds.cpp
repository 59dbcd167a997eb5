// Seeds of the BMP, TQI and sprite-bank targets: files made by the
// fixtures' writers (the whole input is the file).
#include "SeedFormats.h"
#include "fixtures/BmpWriter.h"

namespace fuzzing {

namespace {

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
    for (int32_t i = 0; i < width * height; ++i)
        image.pixels.push_back(bits == 24 ? uint32_t(i) * 0x10203u : uint32_t(i / 3 % (bits == 4 ? 16 : 256)));
    return image;
}

} // namespace

void AddBmpSeeds(std::vector<Seed>& seeds)
{
    seeds.push_back({"bmp", "rgb24_3x2.bmp", fixtures::EncodeBmp(SeedBmp(3, 2, 24, 0))});
    seeds.push_back({"bmp", "index4_5x3.bmp", fixtures::EncodeBmp(SeedBmp(5, 3, 4, 0))});
    seeds.push_back({"bmp", "index8_7x4.bmp", fixtures::EncodeBmp(SeedBmp(7, 4, 8, 0))});
    fixtures::BmpImage noTable = SeedBmp(6, 2, 8, 0);
    noTable.palette.clear();
    seeds.push_back({"bmp", "index8_no_table.bmp", fixtures::EncodeBmp(noTable)});
    seeds.push_back({"bmp", "rle8_12x6.bmp", fixtures::EncodeBmp(SeedBmp(12, 6, 8, 1))});
    fixtures::BmpImage deltas = SeedBmp(6, 5, 8, 1);
    deltas.rleData = {3, 9, 0, 2, 2, 2, 0, 4, 1, 2, 3, 4, 0, 0, 200, 5, 0, 3, 7, 7, 7, 0, 0, 1};
    seeds.push_back({"bmp", "rle8_deltas.bmp", fixtures::EncodeBmp(deltas)});
}

} // namespace fuzzing
