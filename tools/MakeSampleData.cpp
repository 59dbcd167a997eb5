// Makes the sample data set beside the program:
//   deeps_makedata <folder> [TrueType font folder]
// Each format's writer lives in tests/fixtures/; this tool only decides what
// the sample set holds and where each file goes: the English language
// folder, the sample levels "Sample1", "Sample2", "Duel1" and "Arena1", the front end's
// scene "FrontEnd3DLevel", the front-end pictures,
// the texture cache folder "VrnTextureCache", the sound banks, the
// sample meshes and the bridge's bitmaps with the image samples. The language folder's fonts
// are rendered from the DejaVu fonts of Debian's fonts-dejavu-core unless
// another folder is given.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/ArenaLevel.h"
#include "tools/CatalogueLevels.h"
#include "tools/NetLevel.h"
#include "tools/FrontEndLevel.h"
#include "tools/FrontEndPictures.h"
#include "tools/LanguageFolder.h"
#include "tools/SampleLevel.h"
#include "tools/Sample2Level.h"
#include "tools/Duel1Level.h"
#include "tools/Duel2Level.h"
#include "tools/SampleImages.h"
#include "tools/SampleMeshes.h"
#include "tools/SampleCameraPaths.h"
#include "tools/SampleEffects.h"
#include "tools/SoundBanks.h"
#include "tools/TextureCacheFolder.h"

int main(int argc, char** argv)
{
    // An empty folder name would put the data into the current folder.
    if ((argc != 2 && argc != 3) || !*argv[1] || (argc == 3 && !*argv[2])) {
        std::fprintf(stderr, "usage: deeps_makedata <install folder> [font folder]\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    const std::string fontFolder = argc == 3 ? argv[2] : tools::kDefaultFontFolder;
    // The language folder's maker creates the folders (data/ with them) once
    // it has the fonts, so a bad font folder leaves nothing behind.
    const std::filesystem::path english = root / "data" / "Text" / "English";
    std::string why;
    if (tools::MakeEnglishLanguageFolder(english, fontFolder, &why) != 0) {
        std::fprintf(stderr, "deeps_makedata: %s\n", why.c_str());
        return 1;
    }
    if (tools::WriteSampleLevel(root, &why) != 0 || tools::WriteSample2Level(root, &why) != 0 ||
        tools::WriteDuel1Level(root, &why) != 0 || tools::WriteDuel2Level(root, &why) != 0 ||
        tools::WriteArenaLevel(root, &why) != 0 ||
        tools::WriteCatalogueLevels(root, &why) != 0 ||
        tools::WriteNetLevel(root, &why) != 0 || tools::WriteFrontEndLevel(root, &why) != 0 ||
        tools::WriteFrontEndWad(root, &why) != 0 ||
        tools::WriteTextureCacheFolder(root, &why) != 0 || tools::WriteSoundBanks(root, &why) != 0 ||
        tools::WriteSampleMeshes(root, &why) != 0 || tools::WriteSampleImages(root, &why) != 0 ||
        tools::WriteSampleCameraPaths(root, &why) != 0 ||
        tools::WriteSampleEffects(root, &why) != 0) {
        std::fprintf(stderr, "deeps_makedata: %s\n", why.c_str());
        return 1;
    }
    std::printf("deeps_makedata: sample data in %s\n", (root / "data").c_str());
    return 0;
}
