#pragma once
// Pictures compared exactly with committed PNG files: read, written and
// compared as rows of ARGB pixels. The committed files are rewritten, and
// not compared, only when DEEPS_WRITE_GOLDEN names a folder.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/BuildPaths.h"
#include "fixtures/PngWriter.h"
#include "fixtures/TempDir.h"

namespace goldentest {

// The software rasteriser's committed pictures, in the source folder (found
// when the test runs: fixtures/BuildPaths.h).
inline std::string RasterGoldenFolder() { return fixtures::SourcePath("tests/engine/SoftwareRasterGolden"); }

// A picture as rows of ARGB pixels.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

inline std::vector<uint8_t> EncodeArgb(const Picture& picture)
{
    fixtures::PngImage image;
    image.width = picture.width;
    image.height = picture.height;
    image.colourType = 6;
    for (uint32_t p : picture.pixels) {
        image.samples.push_back(uint16_t((p >> 16) & 0xFF));
        image.samples.push_back(uint16_t((p >> 8) & 0xFF));
        image.samples.push_back(uint16_t(p & 0xFF));
        image.samples.push_back(uint16_t(p >> 24));
    }
    return fixtures::EncodePng(image);
}

inline bool ReadArgb(const std::string& path, Picture& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_BGRA; // little-endian ARGB words
    out.width = int32_t(image.width);
    out.height = int32_t(image.height);
    out.pixels.assign(size_t(image.width) * image.height, 0);
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

inline void WritePng(const std::string& path, const Picture& picture)
{
    const std::vector<uint8_t> bytes = EncodeArgb(picture);
    ASSERT_TRUE(fixtures::WriteFileBytes(path, bytes.data(), bytes.size())) << path;
}

// Compares with the committed picture folder/name.png, or writes it there
// instead when DEEPS_WRITE_GOLDEN names a folder. A mismatch writes the
// actual and a difference picture into failures/ under the working folder.
inline void ExpectGoldenPicture(const std::string& goldenFolder, const std::string& failures, const std::string& name,
                                const Picture& actual)
{
    if (const char* folder = std::getenv("DEEPS_WRITE_GOLDEN"); folder && *folder) {
        WritePng(std::string(folder) + "/" + name + ".png", actual);
        return;
    }
    ASSERT_FALSE(goldenFolder.empty()) << "the source folder is not known: set DEEPS_SOURCE_DIR or run the "
                                          "test program from its build folder";
    const std::string path = goldenFolder + "/" + name + ".png";
    Picture expected;
    ASSERT_TRUE(ReadArgb(path, expected)) << "cannot read " << path;
    bool same = expected.width == actual.width && expected.height == actual.height;
    int differing = 0;
    Picture difference = actual;
    if (same) {
        for (size_t i = 0; i < actual.pixels.size(); ++i) {
            const bool differs = actual.pixels[i] != expected.pixels[i];
            differing += differs ? 1 : 0;
            difference.pixels[i] = differs ? 0xFFFF00FFu : ((actual.pixels[i] >> 2) & 0x003F3F3Fu) | 0xFF000000u;
        }
        same = differing == 0;
    }
    if (!same) {
        const std::filesystem::path out = std::filesystem::absolute(failures);
        std::error_code error;
        std::filesystem::create_directories(out, error);
        WritePng((out / (name + ".actual.png")).string(), actual);
        if (expected.width == actual.width && expected.height == actual.height)
            WritePng((out / (name + ".difference.png")).string(), difference);
        ADD_FAILURE() << name << ": " << differing << " pixels differ (or the size does); actual and difference in "
                      << out.string();
    }
}

} // namespace goldentest
