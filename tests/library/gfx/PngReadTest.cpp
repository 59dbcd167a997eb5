/*
 * Encodes a tiny grey PNG into memory with libpng, saves it in a temporary directory and decodes
 * it again through a QvDiscFile, with ReadPngData as libpng's read callback. The same decoding
 * helper serves both tests: one compares the pixels, the other feeds it shortened files and
 * expects a reported failure. Errors from libpng come back by longjmp, so each helper sets its
 * jump target before the calls that read or write data.
 */
#include "library/gfx/SystemServices.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"
#include "library/DiscFile.h"

namespace {

void AppendBytes(png_structp writer, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(writer));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// A 3 x 2 8-bit grey PNG written by libpng itself.
std::vector<uint8_t> GreyPng()
{
    std::vector<uint8_t> bytes;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    // A libpng error lands here with a non-zero value. The caller then gets an empty vector, which
    // the tests assert against or cannot use.
    if (setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        return {};
    }
    png_set_write_fn(writer, &bytes, AppendBytes, NoFlush);
    png_set_IHDR(writer, info, 3, 2, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer, info);
    png_byte rows[2][3] = {{1, 2, 3}, {200, 201, 202}};
    png_write_row(writer, rows[0]);
    png_write_row(writer, rows[1]);
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    return bytes;
}

// Reads the PNG at path through a disc file and ReadPngData; false when
// libpng reports an error.
bool ReadGrey(const std::string& path, std::vector<uint8_t>& pixels)
{
    QvDiscFile file;
    int32_t result = 0;
    if (file.Open(&result, path.c_str(), kModeRead) != 0)
        return false;
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    if (setjmp(png_jmpbuf(reader))) {
        // The info struct goes first because releasing it needs a live reader.
        ReleasePngInfo(reader, &info);
        png_destroy_read_struct(&reader, nullptr, nullptr);
        return false;
    }
    png_set_read_fn(reader, &file, ReadPngData);
    png_read_info(reader, info);
    const png_uint_32 width = png_get_image_width(reader, info);
    const png_uint_32 height = png_get_image_height(reader, info);
    // One byte per pixel fits the 8-bit grey image: 3 x 2 gives 6 bytes, and row y starts at y *
    // width.
    pixels.assign(size_t(width) * height, 0);
    for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(reader, pixels.data() + size_t(y) * width, nullptr);
    png_read_end(reader, nullptr);
    ReleasePngInfo(reader, &info);
    EXPECT_EQ(info, nullptr);
    png_destroy_read_struct(&reader, nullptr, nullptr);
    return true;
}

} // namespace

TEST(PngRead, ReadsThroughTheDiscFile)
{
    fixtures::TempDir dir;
    const std::vector<uint8_t> png = GreyPng();
    ASSERT_FALSE(png.empty());
    ASSERT_TRUE(fixtures::WriteFileBytes(dir.File("grey.png"), png.data(), png.size()));
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(ReadGrey(dir.File("grey.png"), pixels));
    EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 2, 3, 200, 201, 202}));
}

TEST(PngRead, ShortFileRaisesLibpngsErrorInsteadOfDecodingGarbage)
{
    fixtures::TempDir dir;
    const std::vector<uint8_t> png = GreyPng();
    // 4 bytes end inside the 8-byte signature and 20 inside the header chunk. Dropping 13 removes
    // the 12-byte end chunk and the last checksum byte of the chunk before it.
    for (size_t keep : {size_t(4), size_t(20), png.size() - 13}) {
        ASSERT_TRUE(fixtures::WriteFileBytes(dir.File("cut.png"), png.data(), keep));
        std::vector<uint8_t> pixels;
        EXPECT_FALSE(ReadGrey(dir.File("cut.png"), pixels)) << keep;
    }
}
