#include "tools/SampleIcons.h"


#include "fixtures/WadWriter.h"

namespace tools {

namespace {

// The names of the tables, written from the icon tables' entries: the
// health entries 5 down to 0, the levels 1 to 10, then the mood, need,
// job, worker-job and special pictures.
std::vector<std::string> IconNames()
{
    std::vector<std::string> names;
    for (int health = 5; health >= 0; --health)
        names.push_back("H-0" + std::to_string(health));
    for (int level = 1; level <= 10; ++level)
        names.push_back(level < 10 ? "SL-0" + std::to_string(level) : "SL-10");
    for (const char* name :
         {"SM-Happy", "SM-Sad", "SM-Angry", "SJ-Mistreat", "SJ-Hungry", "SJ-Rest", "SJ-Busy", "SJ-PayDay",
          "SJ-No_Go", "SJ-Library", "SJ-Workshop", "SJ-Training", "SJ-Temple", "SJ-Guarding", "SJ-Fighting",
          "SJ-Watching", "SJ-Torture", "SJ-Casino", "SJ-Sulk", "SJ-Dig", "SJ-Claim", "SJ-Reinforce", "SJ-Fix",
          "SJ-Take_Gold", "SJ-Take_Crate", "SJ-Graveyard", "SJ-Prison", "Imprison", "SJ-Unconscious",
          "SJ-Stunned", "SJ-Leaving", "ST-Fear", "S-Gem", "Objective", "Objective-2"})
        names.push_back(name);
    return names;
}

// Picture n: a ring frame and a 5 x 5 grid of cells whose pattern is the
// bits of n + 1, so that no two pictures are alike. Health pictures also
// fill a bar from the left by their value.
fixtures::PngImage IconPicture(int n, int bar)
{
    fixtures::PngImage image;
    image.width = kSampleIconSize;
    image.height = kSampleIconSize;
    image.colourType = 6;
    const unsigned pattern = unsigned(n + 1) * 2654435761u;
    for (int y = 0; y < kSampleIconSize; ++y)
        for (int x = 0; x < kSampleIconSize; ++x) {
            const bool frame = x < 2 || y < 2 || x >= kSampleIconSize - 2 || y >= kSampleIconSize - 2;
            bool on = frame;
            if (!on && x >= 4 && x < 29 && y >= 4 && y < 29) {
                const int cell = ((y - 4) / 5) * 5 + (x - 4) / 5;
                on = ((pattern >> (cell % 25)) & 1u) != 0 && (x - 4) % 5 != 4 && (y - 4) % 5 != 4;
            }
            if (bar >= 0 && y >= 24 && y < 29 && x >= 4 && x < 4 + bar * 5)
                on = true;
            const uint16_t v = on ? 255 : 0;
            image.samples.insert(image.samples.end(), {v, v, v, uint16_t(on ? 255 : 0)});
        }
    return image;
}

} // namespace

std::vector<SampleIcon> SampleIconPictures()
{
    std::vector<SampleIcon> icons;
    int n = 0;
    for (const std::string& name : IconNames()) {
        const bool health = name.rfind("H-0", 0) == 0;
        const int bar = health ? name[3] - '0' : -1;
        icons.push_back(SampleIcon{"Gui\\Moods\\" + name + ".png", IconPicture(n++, bar)});
    }
    return icons;
}

bool AddSampleIcons(fixtures::WadWriter& textures)
{
    for (const SampleIcon& icon : SampleIconPictures()) {
        const std::vector<uint8_t> png = fixtures::EncodePng(icon.image);
        if (png.empty())
            return false;
        textures.AddPlain(icon.name, png);
    }
    return true;
}

} // namespace tools
