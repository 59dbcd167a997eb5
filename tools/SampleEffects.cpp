/*
 * Builds a small set of particle elements and effects from constants, draws the sprites for them,
 * and saves the results. The definitions go to two files below the install folder, while the
 * sprites go into a texture archive that the caller supplies, so a complete set needs both entry
 * points. Records refer to one another by number: an effect lists element ids, and some effects
 * name other effects by id. Renumbering a record therefore means changing each place that uses its
 * number.
 */
#include "tools/SampleEffects.h"

#include <cmath>
#include <fstream>

#include "fixtures/EffectFileWriter.h"
#include "fixtures/WadWriter.h"

namespace tools {

namespace {

// Digit d is element 100 + d, so 7 is element 107. The effects that show digits list this first id
// alone, so the ten ids must stay consecutive.
constexpr uint16_t kDigitBase = 100;

fixtures::EffectElementSpec Element(uint16_t id, const char* name, int32_t lifeMin, int32_t lifeMax)
{
    fixtures::EffectElementSpec e;
    e.name = name;
    e.id = id;
    e.lifeMin = lifeMin;
    e.lifeMax = lifeMax;
    e.scaleMin = 2048;
    e.scaleMax = 4096;
    e.colour = {255, 200, 120};
    return e;
}

// The texture a plain element is drawn with, and its size (4096 a tile).
void Sprite(fixtures::EffectElementSpec& e, const char* name, int32_t size)
{
    // The name carries no extension here, while the archive member ends in ".png"; rename a sprite
    // in both places.
    e.resource = std::string("Effects\\") + name;
    e.resourceKind = 2;
    e.resourceSizeX = e.resourceSizeY = size;
}

// A round blob of radius r pixels at the picture's centre: full inside a
// core of c x r, fading to clear at r; grey level g (0..255); with ring,
// only a band at the edge is drawn (a puff's rim).
fixtures::PngImage Blob(double core, int grey, bool ring)
{
    fixtures::PngImage image;
    image.width = image.height = kSampleEffectSpriteSize;
    image.colourType = 6;
    const double r = kSampleEffectSpriteSize / 2.0;
    for (int y = 0; y < kSampleEffectSpriteSize; ++y)
        for (int x = 0; x < kSampleEffectSpriteSize; ++x) {
            const double dx = x + 0.5 - r, dy = y + 0.5 - r;
            const double d = std::sqrt(dx * dx + dy * dy) / r;  // 0 centre, 1 edge
            // Opacity falls in a straight line from the core to the edge: with core 0.5, a pixel
            // at d = 0.75 gets 0.5, stored as 128. Testing the edge and the core first keeps the
            // division away from a zero divisor, even for a core of 1.
            double a = d >= 1.0 ? 0.0 : d <= core ? 1.0 : (1.0 - d) / (1.0 - core);
            // Dims the middle towards clear. With core 0, d = 0.25 gives 0.75 x 0.5 = 0.375, and
            // the peak of 0.5 lies at half the radius.
            if (ring && d < 0.5)
                a *= d / 0.5;
            // Whole steps of 1/255, rounded the same way on every machine.
            const int alpha = int(a * 255.0 + 0.5);
            // Four samples a pixel, row by row, as colour type 6 (RGB with alpha) requires.
            image.samples.insert(image.samples.end(), {uint16_t(grey), uint16_t(grey), uint16_t(grey),
                                                       uint16_t(alpha)});
        }
    return image;
}

fixtures::EffectSpec Effect(uint16_t id, const char* name, uint8_t generation, uint8_t count)
{
    fixtures::EffectSpec e;
    e.name = name;
    e.id = id;
    e.generation = generation;
    e.count = count;
    e.lifeMin = 8;
    e.lifeMax = 16;
    e.scaleA = e.scaleB = 4096;
    e.list = {1, 2, 3, 0, 0, 0, 0, 0};
    return e;
}

// A file that cannot be opened leaves the stream failed, so the write does nothing and the result
// is false.
bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace

SampleEffectFiles MakeSampleEffectFiles()
{
    std::vector<fixtures::EffectElementSpec> elements;
    fixtures::EffectElementSpec spark = Element(1, "Spark", 4, 10);
    spark.speedMin = 200;
    spark.speedMax = 800;
    spark.verticalMin = 100;
    spark.verticalMax = 600;
    spark.gravity = 40;
    spark.restitution = 32768;
    spark.flags = 0x008;  // fades at the end of its life
    spark.fadePart = 50;
    // Ember's id, given further down; the link is by number, not by position in the vector.
    spark.endElement = 3;
    Sprite(spark, "Spark", 1024);
    elements.push_back(spark);
    fixtures::EffectElementSpec smoke = Element(2, "Smoke", 10, 20);
    smoke.flags = 0x010;  // hovers
    smoke.drag = 400;
    smoke.verticalMin = smoke.verticalMax = 200;
    smoke.colour = {200, 200, 210};
    Sprite(smoke, "Smoke", 2048);
    elements.push_back(smoke);
    fixtures::EffectElementSpec ember = Element(3, "Ember", 2, 4);
    ember.flags = 0x001;  // ends on contact
    ember.gravity = 60;
    ember.colour = {255, 120, 40};
    Sprite(ember, "Ember", 768);
    elements.push_back(ember);
    for (uint16_t d = 0; d < 10; ++d) {
        fixtures::EffectElementSpec digit = Element(uint16_t(kDigitBase + d), "Digit", 16, 16);
        digit.scaleMin = 4096;
        // Not the upper end of a range, so it may be smaller than scaleMin.
        digit.scaleMax = 1536;  // the digits' spacing
        digit.verticalMin = digit.verticalMax = 64;
        digit.flags = 0x200;    // shown wherever the camera is
        elements.push_back(digit);
    }

    std::vector<fixtures::EffectSpec> effects;
    // Indexed by generation type, so the names' order and the loop's bound must change together.
    static const char* const kNames[19] = {"Still",  "Burst",   "Sides",  "Eruption", "Emitter", "Range",  "Pulse",
                                           "Spin",   "Ring",    "Sweep",  "Pair",     "Cloud",   "Twirl",  "Quiet",
                                           "Digits", "Scatter", "Frozen", "Idle",     "Spawner"};
    for (uint8_t type = 0; type < 19; ++type) {
        // Ids run one ahead of types: Burst is type 1 but id 2, the number that Eruption, Pulse,
        // Spawner and Arrival use to refer to it.
        fixtures::EffectSpec e = Effect(uint16_t(type + 1), kNames[type], type, 3);
        if (type == 3 || type == 6)
            e.parameters[0] = 2;          // the effect they make now and then: Burst
        if (type == 4) {
            // The subtraction turns a position counted in bytes from 55 into an index of two-byte
            // parameters: 71 gives 8, 59 gives 2 and 73 gives 9.
            e.parameters[(71 - 55) / 2] = 10;
            e.parameters[0] = 40;         // ring radius 230 .. 920
            e.parameters[(59 - 55) / 2] = 64;
            e.parameters[(73 - 55) / 2] = 1;
            e.flags = 0x4000;             // scaled by the effect rate
        }
        if (type == 14)
            e.list = {kDigitBase, 0, 0, 0, 0, 0, 0, 0};
        if (type == 18) {
            e.flags = 0x0040;             // emits effects
            e.count = 4;
            // With this flag the list holds effect ids, so 2 means Burst here and not the Smoke
            // element.
            e.list = {2, 0, 0, 0, 0, 0, 0, 0};
            e.lifeMin = e.lifeMax = 1;
        }
        effects.push_back(e);
    }
    fixtures::EffectSpec value = Effect(22, "Value", 14, 1);
    value.list = {kDigitBase, 0, 0, 0, 0, 0, 0, 0};
    value.lifeMin = value.lifeMax = 1;
    value.flags = 0x8000;
    effects.push_back(value);
    fixtures::EffectSpec reveal = Effect(45, "Reveal", 4, 6);
    reveal.light = {0, 0, 1024, 4096, 0, {120, 160, 255}, 0};
    reveal.flags = 0x2000;                // its light fades in and out
    reveal.lightFade = 12;
    effects.push_back(reveal);
    fixtures::EffectSpec arrival = Effect(222, "Arrival", 1, 8);
    arrival.flags = 0x0100;               // what it emits takes its velocity
    arrival.nextEffect = 2;
    effects.push_back(arrival);
    // Copied after value is fully set up, so it shares the digit list, life and flags; only the id
    // and name differ.
    fixtures::EffectSpec loss = value;
    loss.id = 364;
    loss.name = "Loss";
    effects.push_back(loss);

    return SampleEffectFiles{fixtures::EffectElementFile(elements), fixtures::EffectFile(effects)};
}

std::vector<SampleEffectSprite> SampleEffectSprites()
{
    return {SampleEffectSprite{"Effects\\Spark.png", Blob(0.25, 255, false)},
            SampleEffectSprite{"Effects\\Smoke.png", Blob(0.0, 190, true)},
            SampleEffectSprite{"Effects\\Ember.png", Blob(0.5, 255, false)}};
}

bool AddSampleEffectSprites(fixtures::WadWriter& textures)
{
    for (const SampleEffectSprite& sprite : SampleEffectSprites()) {
        const std::vector<uint8_t> png = fixtures::EncodePng(sprite.image);
        // An empty result marks a failed encoding. Sprites added before it stay in the archive.
        if (png.empty())
            return false;
        textures.AddPlain(sprite.name, png);
    }
    return true;
}

int WriteSampleEffects(const std::filesystem::path& installFolder, std::string* why)
{
    const SampleEffectFiles files = MakeSampleEffectFiles();
    const std::filesystem::path folder = installFolder / "data" / "editor";
    std::error_code error;
    // The error is not examined here: a folder that cannot be made shows up as a failed Write
    // below.
    std::filesystem::create_directories(folder, error);
    // Elements are written first and the loop stops at the first failure, so a failed second write
    // leaves the new elements file in place. The pairs point into files, which must outlive the
    // loop.
    for (const auto& [name, bytes] : {std::pair{"EffectElements.vwd", &files.elements},
                                      std::pair{"Effects.vwd", &files.effects}}) {
        if (!Write(folder / name, *bytes)) {
            if (why)
                *why = "cannot write " + (folder / name).string();
            return -1;
        }
    }
    return 0;
}

} // namespace tools
