// The compressed image decoder's vector path (four and eight lanes) against
// its plain path, the macroblock routines: the same pixels, return values
// and log lines, on encoded pictures, on streams of random codes (levels up
// to the format's limits, so that sums wrap and conversions saturate), on
// damaged and cut streams, at odd sizes and into every channel layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fixtures/CompressedImageWriter.h"
#include "fixtures/LogCapture.h"
#include "fixtures/TextureCacheWriter.h"
#include "library/image/CompressedImage.h"

namespace vectorpathtest {

struct Layout {
    const char* name;
    uint32_t red, green, blue, alpha;
};

const Layout kLayouts[] = {
    {"8888", 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {"565", 0xF800, 0x07E0, 0x001F, 0},
    {"1555", 0x7C00, 0x03E0, 0x001F, 0x8000},
    {"4444", 0x0F00, 0x00F0, 0x000F, 0xF000},
    {"888 no alpha", 0xFF0000, 0xFF00, 0xFF, 0},
    {"ABGR", 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    // Outside the format's use, but decoded all the same.
    {"wide masks", 0x3FF00000, 0x000FFC00, 0x000003FF, 0},
    {"split masks", 0x00F0F000, 0x0000000F, 0x0F000F00, 0xC0000000},
    {"empty green", 0xF800, 0, 0x001F, 0},
    {"16-bit high", 0xF8000000, 0x07E00000, 0x001F0000, 0},
};

// One decode into a buffer larger than the image (two spare columns and a
// spare row, every byte a sentinel), so that writes outside show.
struct Outcome {
    int32_t result = 0;
    std::vector<uint8_t> pixels;
    std::string log;
};

// The log's lines from the decoder.
std::string DecoderLines(const std::string& log)
{
    std::string lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line.find("Compressed image") != std::string::npos)
            lines += line + "\n";
        start = end + 1;
    }
    return lines;
}

Outcome DecodeBy(int32_t path, const std::vector<uint8_t>& data, int width, int height, bool withLog)
{
    const int pixelBytes = CompressedImageOutputDepth() / 8;
    const int pitch = (width + 2) * pixelBytes;
    Outcome out;
    out.pixels.assign(size_t(pitch) * (height + 1), 0xA5);
    std::vector<uint8_t> exact(data.begin(), data.end()); // a read past it shows under ASan
    if (!withLog) {
        out.result =
            DecodeCompressedImageByPath(path, exact.data(), exact.size(), out.pixels.data(), pitch, width, height);
        return out;
    }
    fixtures::LogCapture log;
    out.result = DecodeCompressedImageByPath(path, exact.data(), exact.size(), out.pixels.data(), pitch, width, height);
    out.log = DecoderLines(log.Messages());
    return out;
}

// The paths this processor runs; the plain one first.
std::vector<int32_t> Paths()
{
    std::vector<int32_t> paths;
    for (int32_t path = kCompressedPathPlain; path <= CompressedImageBestPath(); ++path)
        paths.push_back(path);
    return paths;
}

// Every path against the plain one, in every layout; answers the plain
// path's results in the first layout. Log lines are compared for the
// damaged streams.
int32_t ExpectPathsAgree(const std::vector<uint8_t>& data, int width, int height, const std::string& what,
                         bool damaged = false)
{
    int32_t firstResult = 0;
    for (const Layout& layout : kLayouts) {
        SetupCompressedImageColourTables(layout.red, layout.green, layout.blue, layout.alpha);
        // The log lines in the first two layouts (capturing them is slow).
        const bool withLog = damaged && &layout < &kLayouts[2];
        const Outcome plain = DecodeBy(kCompressedPathPlain, data, width, height, withLog);
        if (&layout == &kLayouts[0])
            firstResult = plain.result;
        for (int32_t path : Paths()) {
            if (path == kCompressedPathPlain)
                continue;
            const Outcome fast = DecodeBy(path, data, width, height, withLog);
            EXPECT_EQ(fast.result, plain.result) << what << ", " << layout.name << ", path " << path;
            EXPECT_EQ(fast.log, plain.log) << what << ", " << layout.name << ", path " << path;
            if (fast.pixels != plain.pixels) {
                size_t at = 0;
                while (fast.pixels[at] == plain.pixels[at])
                    ++at;
                ADD_FAILURE() << what << ", " << layout.name << ", path " << path << ": first differing byte " << at
                              << " of " << plain.pixels.size();
            }
        }
    }
    return firstResult;
}

const int kSizes[][2] = {{1, 1}, {8, 8}, {13, 10}, {7, 3}, {16, 1}, {1, 17}, {9, 9}, {24, 15}, {33, 8}, {31, 31}};

std::vector<uint8_t> Encode(const std::vector<uint32_t>& argb, int width, int height, uint32_t flags)
{
    std::vector<uint8_t> out(CompressedImageMaxSize(width, height, flags));
    out.resize(EncodeCompressedImage(reinterpret_cast<const uint8_t*>(argb.data()), out.data(), out.size(), width,
                                     height, width * 4, 0, flags));
    return out;
}

// Noise over a gradient, some pixels magenta (the key colour).
std::vector<uint32_t> NoisyPicture(std::mt19937& random, int width, int height, int noise)
{
    std::vector<uint32_t> argb(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c) {
                const int base = (x * 37 + y * 11 + c * 60) & 0xFF;
                const int value = std::clamp(base + int(random() % (2 * noise + 1)) - noise, 0, 255);
                pixel |= uint32_t(value) << (8 * c);
            }
            if (random() % 9 == 0)
                pixel = 0xFFFF00FFu;
            argb[size_t(y) * width + x] = pixel;
        }
    return argb;
}

TEST(CompressedImageVectorPath, EncodedPicturesDecodeAlike)
{
    std::mt19937 random(69);
    const uint32_t flagSets[] = {0,
                                 kEncodeAlpha,
                                 kEncodeKeyMasks,
                                 kEncodeAlpha | kEncodeKeyMasks,
                                 kEncodeYuv,
                                 kEncodeYuv | kEncodeAlpha};
    for (const auto& size : kSizes)
        for (uint32_t flags : flagSets)
            for (int noise : {0, 6, 128}) {
                const std::vector<uint8_t> data =
                    Encode(NoisyPicture(random, size[0], size[1], noise), size[0], size[1], flags);
                ASSERT_GT(data.size(), 8u);
                const std::string what = std::to_string(size[0]) + "x" + std::to_string(size[1]) + " flags " +
                                         std::to_string(flags) + " noise " + std::to_string(noise);
                EXPECT_EQ(ExpectPathsAgree(data, size[0], size[1], what), 0) << what;
            }
}

TEST(CompressedImageVectorPath, TextureFixturesDecodeAlike)
{
    // The texture cache's patterns, each with its mip levels.
    for (const char* name : {"bench0", "bench1", "rock", "lava"}) {
        std::vector<uint32_t> picture = fixtures::PatternPicture(name, 128, 64);
        uint32_t width = 128;
        uint32_t height = 64;
        while (width >= 1 && height >= 1) {
            const std::vector<uint8_t> data = fixtures::TextureCacheWriter::Compress(picture, width, height);
            const std::string what = std::string(name) + " " + std::to_string(width) + "x" + std::to_string(height);
            EXPECT_EQ(ExpectPathsAgree(data, int(width), int(height), what), 0) << what;
            if (width == 1 || height == 1)
                break;
            picture = fixtures::HalvePicture(picture, width, height);
            width /= 2;
            height /= 2;
        }
    }
}

// A stream of random codes: DCs anywhere in their range, runs that fill the
// block, levels up to +-255 at every position, key masks.
std::vector<uint8_t> RandomCodes(std::mt19937& random, int width, int height, uint8_t flags)
{
    fixtures::CompressedImageWriter writer(uint16_t(width), uint16_t(height), flags, 255, 0, 255);
    const bool yuv = (flags & 0x10) != 0;
    const bool alpha = (flags & 0x80) != 0;
    const bool keys = (flags & 0x01) == 0;
    const int macroblocks = ((width + 7) / 8) * ((height + 7) / 8);
    for (int m = 0; m < macroblocks; ++m) {
        for (int plane = 0; plane < (alpha ? 4 : 3); ++plane) {
            if (yuv)
                writer.DcDifference(int(random() % 511) - 255);
            else
                writer.PlainDc(uint8_t(random()));
            const int style = int(random() % 4); // none, sparse, dense, huge levels
            int k = 0;
            while (style != 0 && k < 63) {
                const int run = style == 2 ? int(random() % 2) : int(random() % 12);
                if (k + run + 1 > 63)
                    break;
                int level = style == 3 ? int(random() % 255) + 1 : int(random() % 6) + 1;
                if (random() % 2)
                    level = -level;
                writer.Coefficient(run, level);
                k += run + 1;
                if (style == 1 && random() % 4 == 0)
                    break;
            }
            writer.EndOfBlock();
        }
        if (keys && !yuv) {
            if (random() % 2) {
                uint8_t rows[8];
                for (uint8_t& row : rows)
                    row = uint8_t(random());
                writer.KeyMask(rows);
            } else {
                writer.NoKeyMask();
            }
        }
    }
    return writer.Finish();
}

TEST(CompressedImageVectorPath, RandomCodesDecodeAlike)
{
    std::mt19937 random(1969);
    const uint8_t flagSets[] = {0x65, 0x64, 0xE5, 0xE4, 0x75, 0xF5};
    for (const auto& size : kSizes)
        for (uint8_t flags : flagSets)
            for (int repeat = 0; repeat < 3; ++repeat) {
                const std::vector<uint8_t> data = RandomCodes(random, size[0], size[1], flags);
                const std::string what = std::to_string(size[0]) + "x" + std::to_string(size[1]) + " flags " +
                                         std::to_string(flags) + " #" + std::to_string(repeat);
                EXPECT_EQ(ExpectPathsAgree(data, size[0], size[1], what), 0) << what;
            }
}

TEST(CompressedImageVectorPath, DamagedAndCutStreamsStopAlike)
{
    std::mt19937 random(6969);
    const uint8_t flagSets[] = {0x65, 0x64, 0xE5, 0x75, 0xF5};
    int damaged = 0;
    for (uint8_t flags : flagSets)
        for (int repeat = 0; repeat < 12; ++repeat) {
            const int width = 1 + int(random() % 40);
            const int height = 1 + int(random() % 24);
            std::vector<uint8_t> data = RandomCodes(random, width, height, flags);
            const std::string what = std::to_string(width) + "x" + std::to_string(height) + " flags " +
                                     std::to_string(flags) + " #" + std::to_string(repeat);
            // Cut anywhere after the header, down to a byte.
            std::vector<uint8_t> cut(data.begin(), data.begin() + 8 + std::ptrdiff_t(random() % (data.size() - 7)));
            damaged +=
                ExpectPathsAgree(cut, width, height, what + " cut to " + std::to_string(cut.size()), true) != 0;
            // A few bits flipped.
            for (int flip = 0; flip < 3; ++flip) {
                const size_t bit = 64 + random() % ((data.size() - 8) * 8);
                data[bit / 8] ^= uint8_t(1u << (bit % 8));
            }
            damaged += ExpectPathsAgree(data, width, height, what + " flipped", true) != 0;
            // Noise after the header.
            std::vector<uint8_t> noise(data.begin(), data.begin() + 8);
            for (size_t i = 8; i < data.size(); ++i)
                noise.push_back(uint8_t(random()));
            damaged += ExpectPathsAgree(noise, width, height, what + " noise", true) != 0;
        }
    // Most of them are damaged: the plain path reports them and stops.
    EXPECT_GT(damaged, 60);
}

} // namespace vectorpathtest
