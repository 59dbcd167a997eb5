/*
 * Generates front-end pictures from arithmetic on pixel positions and packs them, as PNGs, into
 * one archive. WriteFrontEndWad walks the name list and asks FrontEndPicture for each image, which
 * tries the level catalogue first, then the front-end art, and draws a loading screen or splash
 * itself when neither takes the name. Campaign map and movie art are added after the named
 * pictures, and the archive is written last, so an earlier failure returns before WriteTo is
 * called.
 */
#include "tools/FrontEndPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fixtures/WadWriter.h"
#include "tools/CatalogueLevels.h"
#include "tools/FrontEndPicturesArt.h"
#include "tools/CampaignMapArt.h"
#include "tools/MovieArt.h"

namespace tools {

namespace {

struct Size {
    int width;
    int height;
};

// A loading screen: a dark earth gradient crossed by faint strata, a glow
// in the middle and a recessed frame around the progress bar's place
// (23..188 x 445..457 on a 640 x 480 screen, scaled).
void LoadingScreen(fixtures::PngImage& image)
{
    const int w = image.width;
    const int h = image.height;
    // The scaled place is widened by 3 pixels a side, and right and bottom are exclusive. At 640 x
    // 480 this gives 20..191 by 442..460; at 1024 x 768 integer division gives 33..303 by
    // 709..734.
    const int barLeft = 23 * w / 640 - 3, barRight = 188 * w / 640 + 3;
    const int barTop = 445 * h / 480 - 3, barBottom = 457 * h / 480 + 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double fy = double(y) / h;
            const double fx = double(x) / w;
            // The inner sine bends the bands sideways by up to 2.5 radians, and the result stays
            // within 0..1.
            const double strata = 0.5 + 0.5 * std::sin(fy * 60.0 + std::sin(fx * 9.0) * 2.5);
            const double dx = fx - 0.5, dy = fy - 0.42;
            const double glow = std::exp(-(dx * dx * 6.0 + dy * dy * 10.0));
            double r = 30 + 40 * (1 - fy) + 14 * strata + 150 * glow;
            double g = 18 + 22 * (1 - fy) + 8 * strata + 70 * glow;
            double b = 12 + 10 * (1 - fy) + 4 * strata + 10 * glow;
            const bool frame = x >= barLeft && x < barRight && y >= barTop && y < barBottom;
            const bool border = frame && (x < barLeft + 2 || x >= barRight - 2 || y < barTop + 2 || y >= barBottom - 2);
            if (border) {
                r = 150;
                g = 120;
                b = 80;
            } else if (frame) {
                r *= 0.3;
                g *= 0.3;
                b *= 0.3;
            }
            // Samples are appended, not indexed, so the row-by-row loop and the red, green, blue
            // order decide where a value lands.
            image.samples.push_back(uint16_t(std::clamp(int(r), 0, 255)));
            image.samples.push_back(uint16_t(std::clamp(int(g), 0, 255)));
            image.samples.push_back(uint16_t(std::clamp(int(b), 0, 255)));
        }
}

// A splash picture: rings around the centre in the picture's hue.
void Splash(fixtures::PngImage& image, int variant)
{
    const int w = image.width;
    const int h = image.height;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Both offsets are divided by the height, which keeps the rings circular on a wide
            // picture.
            const double dx = (x - w / 2.0) / h, dy = (y - h / 2.0) / h;
            const double d = std::sqrt(dx * dx + dy * dy);
            const double rings = 0.5 + 0.5 * std::cos(d * (variant == 1 ? 40.0 : 26.0));
            // Reaches 0 at d = 0.625, or 300 pixels on a 480-high picture, so the left edge and
            // the corners are black.
            const double fade = std::max(0.0, 1.0 - d * 1.6);
            const double v = (0.25 + 0.75 * rings) * fade;
            const int r = variant == 1 ? int(230 * v) : int(60 * v);
            const int g = variant == 1 ? int(90 * v) : int(140 * v);
            const int b = variant == 1 ? int(30 * v) : int(235 * v);
            image.samples.push_back(uint16_t(std::clamp(r, 0, 255)));
            image.samples.push_back(uint16_t(std::clamp(g, 0, 255)));
            image.samples.push_back(uint16_t(std::clamp(b, 0, 255)));
        }
}

} // namespace

const std::vector<std::string>& FrontEndPictureNames()
{
    // The sample art, then the level catalogue's thumbnails and briefing
    // pictures.
    static const std::vector<std::string> names = [] {
        // Built once on the first call; the order here is the order in which WriteFrontEndWad adds
        // the pictures.
        std::vector<std::string> list = {
            "LoadingScreen\\LoadingScreen640x480.png",
            "LoadingScreen\\LoadingScreen1024x768.png",
            "2d-BG\\Splash1.png",
            "2d-BG\\Splash2.png",
        };
        const std::vector<std::string>& art = FrontEndArtNames();
        list.insert(list.end(), art.begin(), art.end());
        list.insert(list.end(), CataloguePictureNames().begin(), CataloguePictureNames().end());
        return list;
    }();
    return names;
}

fixtures::PngImage FrontEndPicture(const std::string& member)
{
    if (IsCataloguePicture(member))
        return CataloguePicture(member);
    // A width of 0 is the art module's answer for a name it doesn't know.
    if (fixtures::PngImage art = FrontEndArtPicture(member); art.width > 0)
        return art;
    fixtures::PngImage image;
    image.colourType = 2;
    image.bitDepth = 8;
    image.compression = 9;
    // The size must be set before a painter runs, since painters read it and append to an empty
    // sample list. A name with no known part still gets a 640 x 480 loading screen, not an error.
    const bool large = member.find("1024x768") != std::string::npos;
    image.width = large ? 1024 : 640;
    image.height = large ? 768 : 480;
    image.samples.reserve(size_t(image.width) * image.height * 3);
    if (member.find("Splash1") != std::string::npos)
        Splash(image, 1);
    else if (member.find("Splash2") != std::string::npos)
        Splash(image, 2);
    else
        LoadingScreen(image);
    return image;
}

int WriteFrontEndWad(const std::filesystem::path& root, std::string* why)
{
    fixtures::WadWriter wad;
    for (const std::string& name : FrontEndPictureNames()) {
        const std::vector<uint8_t> png = fixtures::EncodePng(FrontEndPicture(name));
        // An empty result means the encoding failed; why may be null, so it is tested before use.
        if (png.empty()) {
            if (why)
                *why = "cannot encode " + name;
            return -1;
        }
        wad.AddPlain(name, png);
    }
    if (!AddCampaignMapArt(wad, why) || !AddMovieArt(wad, why))
        return -1;
    const std::filesystem::path path = root / "data" / "FrontEnd.wad";
    if (!wad.WriteTo(path.string())) {
        if (why)
            *why = "cannot write " + path.string();
        return -1;
    }
    return 0;
}

} // namespace tools
