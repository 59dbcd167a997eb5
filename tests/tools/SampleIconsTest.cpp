// The sample set's overhead icons load from the engine-texture archive
// under the names the icon tables ask for, in the in-game art order.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/TempDir.h"
#include "library/DataPaths.h"
#include "library/image/GraphicFileLoader.h"
#include "tools/SampleIcons.h"
#include "tools/SampleImages.h"

namespace sampleiconstest {

TEST(SampleIcons, EveryIconLoadsAsInGameArt)
{
    fixtures::TempDir dir;
    std::string why;
    ASSERT_EQ(tools::WriteSampleImages(dir.Path(), &why), 0) << why;
    CDataPaths paths;
    paths.FindCdDrive = [](const char*) -> char { return 0; };
    paths.BuildDataPaths(dir.Path().c_str());
    const std::vector<tools::SampleIcon> icons = tools::SampleIconPictures();
    ASSERT_EQ(icons.size(), 51u);
    for (const char* name : {"Gui\\Moods\\H-05", "Gui\\Moods\\SL-10", "Gui\\Moods\\SJ-Take_Crate",
                             "Gui\\Moods\\Objective-2", "Gui\\Moods\\SM-Angry"}) {
        QvSurface surface;
        int32_t result = -1;
        LoadArtToBuffer(&result, surface, &PixelFormatARGB8888, paths.EngineTextureFiles, name, 10u);
        EXPECT_EQ(result, 0) << name;
        EXPECT_EQ(surface.width, tools::kSampleIconSize) << name;
        EXPECT_EQ(surface.height, tools::kSampleIconSize) << name;
        surface.Free();
    }
}

} // namespace sampleiconstest
