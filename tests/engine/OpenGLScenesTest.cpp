// The render queue's scenes drawn by the OpenGL device under Mesa's software
// renderer (EGL's surfaceless platform), compared with committed pictures
// (tests/engine/OpenGLGolden) within a bound: each channel within 3 of the
// picture, and at most 0.5% of the pixels beyond that, because rasterisers
// may place an edge or round a blend differently. A mismatch writes the
// picture drawn and a difference picture into "OpenGLGolden-failures/"
// under the working folder. The pictures are written afresh, and not
// compared, only when DEEPS_WRITE_GOLDEN names a folder (never in CI);
// re-record them only when a drawing rule changes on purpose.
//
// The pages bind no device texture (the device's white texel), so the
// pictures show geometry, vertex colour, fog, blending, depth and clipping.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/BuildPaths.h"
#include "fixtures/PngWriter.h"
#include "fixtures/TempDir.h"
#include "platform/Device3DOpenGL.h"
#include "tests/engine/RenderScenes.h"

using namespace rendertest;

namespace {

constexpr int32_t kSceneWidth = 640;
constexpr int32_t kSceneHeight = 480;
constexpr int kChannelTolerance = 3;
// At most 0.5% of the pixels may differ by more than the tolerance.
constexpr size_t kOutlierPerThousand = 5;

struct GLPicture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
};

bool WriteGLPicture(const std::string& path, const GLPicture& picture)
{
    fixtures::PngImage image;
    image.width = picture.width;
    image.height = picture.height;
    image.colourType = 2;
    for (uint32_t p : picture.pixels) {
        image.samples.push_back(uint16_t((p >> 16) & 0xFF));
        image.samples.push_back(uint16_t((p >> 8) & 0xFF));
        image.samples.push_back(uint16_t(p & 0xFF));
    }
    const std::vector<uint8_t> bytes = fixtures::EncodePng(image);
    return fixtures::WriteFileBytes(path, bytes.data(), bytes.size());
}

bool ReadGLPicture(const std::string& path, GLPicture& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_BGRA;  // little-endian ARGB words
    out.width = int32_t(image.width);
    out.height = int32_t(image.height);
    out.pixels.assign(size_t(image.width) * image.height, 0);
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    for (uint32_t& p : out.pixels)
        p &= 0xFFFFFFu;
    return true;
}

int ChannelDistance(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
        worst = d > worst ? d : worst;
    }
    return worst;
}

bool InCI()
{
    const char* ci = std::getenv("CI");
    return ci && *ci && std::string(ci) != "0" && std::string(ci) != "false";
}

void ExpectNearGolden(const std::string& name, const GLPicture& actual)
{
    if (const char* folder = std::getenv("DEEPS_WRITE_GOLDEN"); folder && *folder) {
        if (InCI()) {
            ADD_FAILURE() << "DEEPS_WRITE_GOLDEN is refused in CI; the committed pictures stay";
        } else {
            EXPECT_TRUE(WriteGLPicture(std::string(folder) + "/" + name + ".png", actual)) << name;
            return;
        }
    }
    // The committed pictures, in the source folder (fixtures/BuildPaths.h).
    const std::string folder = fixtures::SourcePath("tests/engine/OpenGLGolden");
    ASSERT_FALSE(folder.empty()) << "the source folder is not known: set DEEPS_SOURCE_DIR or run the test program "
                                    "from its build folder";
    const std::string path = folder + "/" + name + ".png";
    GLPicture expected;
    ASSERT_TRUE(ReadGLPicture(path, expected)) << "cannot read " << path;
    const bool sameSize = expected.width == actual.width && expected.height == actual.height;
    size_t outliers = 0;
    GLPicture difference = actual;
    if (sameSize) {
        for (size_t i = 0; i < actual.pixels.size(); ++i) {
            const bool far = ChannelDistance(actual.pixels[i], expected.pixels[i]) > kChannelTolerance;
            outliers += far ? 1 : 0;
            difference.pixels[i] = far ? 0xFF00FFu : (actual.pixels[i] >> 2) & 0x3F3F3Fu;
        }
    }
    const size_t allowed = actual.pixels.size() * kOutlierPerThousand / 1000;
    if (!sameSize || outliers > allowed) {
        const std::filesystem::path out = std::filesystem::absolute("OpenGLGolden-failures");
        std::error_code error;
        std::filesystem::create_directories(out, error);
        WriteGLPicture((out / (name + ".actual.png")).string(), actual);
        if (sameSize)
            WriteGLPicture((out / (name + ".difference.png")).string(), difference);
        ADD_FAILURE() << name << ": " << outliers << " pixels beyond " << kChannelTolerance << " (at most " << allowed
                      << " allowed), or the size differs; actual and difference in " << out.string();
    }
}

// "depth-sorted stack" -> "depth-sorted_stack".
std::string FileName(const char* scene)
{
    std::string name = scene;
    for (char& c : name)
        if (c == ' ')
            c = '_';
    return name;
}

TEST(OpenGLScenesTest, ScenesMatchTheCommittedPicturesWithinTheBound)
{
    platform::OpenGLDriverOptions options;
    options.AllowSoftwareRenderer = true;
    std::unique_ptr<platform::Device3DDriver> driver = platform::CreateOpenGLDriver(options);
    if (!driver || !driver->OpenDirect3D())
        GTEST_SKIP() << "no OpenGL 3.3 context through EGL";
    ASSERT_TRUE(driver->CreateViewport());
    for (const NamedScene& scene : RenderSceneList()) {
        platform::Device3D* device = driver->CreateDevice(kSceneWidth, kSceneHeight);
        ASSERT_NE(device, nullptr) << scene.name;
        {
            RenderWorld world(device, 3);
            SetViewTransform(StandardView(8, 40.0f));
            SceneSet set;
            for (CTexturePage& page : set.Pages)
                page.DeviceTexture = 0;
            scene.build(set);
            world.Present();
        }
        GLPicture picture;
        std::vector<uint32_t> argb;
        ASSERT_TRUE(platform::ReadOpenGLFrame(device, argb, picture.width, picture.height));
        picture.pixels.reserve(argb.size());
        for (uint32_t p : argb)
            picture.pixels.push_back(p & 0xFFFFFFu);
        ExpectNearGolden(FileName(scene.name), picture);
        driver->ReleaseDevice(device);
    }
    driver->CloseDirect3D();
}

} // namespace
