// The flat campaign map at 640 x 480 drawn into the headless display's
// memory surface across its reveal, compared exactly with the committed
// pictures (DEEPS_WRITE_GOLDEN=folder rewrites them): the opened paths lit
// and dark by the 200 ms phase, then the map after the 5 s reveal with the
// pointer over an available level. Also the sample art's sizes against the
// map's sprite table and the mask's map numbers.
#include "FlatCampaignMapPicture.h"

#include "engine/GoldenPicture.h"
#include "fixtures/BuildPaths.h"
#include "tools/CampaignMapArt.h"

using namespace fetest;

namespace {

class FlatCampaignMapPictureTest : public FlatCampaignMapFixture {
protected:
    static std::string GoldenFolder() { return fixtures::SourcePath("tests/frontend/FrontEndGolden"); }
    fixtures::TempDir m_failures;
};

TEST_F(FlatCampaignMapPictureTest, TheSampleArtFitsTheSpriteTable)
{
    EXPECT_EQ(LoadFlatCampaignArt(), 116);
    const FlatSpriteEntry* table = FlatSpriteTable();
    for (int32_t i = 0; i < kFlatSpriteEntries; ++i) {
        if (!table[i].Name)
            continue;
        const fixtures::PngImage image = tools::CampaignMapPicture(std::string(table[i].Name) + ".png");
        EXPECT_EQ(image.width, table[i].Width) << table[i].Name;
        EXPECT_EQ(image.height, table[i].Height) << table[i].Name;
    }
    // The mask: the middle of level 1's place, of secret 5's, and a corner.
    EXPECT_EQ(FlatMaskLevel(234 + 70, 287 + 53), 1);
    EXPECT_EQ(FlatMaskLevel(466 + 16, 43 + 15), 30);
    EXPECT_EQ(FlatMaskLevel(0, 0), 0);
    for (int32_t map = 1; map <= 30; ++map) {
        const FlatSpriteEntry& e = table[map - 1];
        if (e.Name) {
            EXPECT_EQ(FlatMaskLevel(e.X + e.Width / 2, e.Y + e.Height / 2), map) << e.Name;
        }
    }
    EXPECT_EQ(FlatMaskLevel(-1, 5), 0);
    EXPECT_EQ(FlatMaskLevel(640, 5), 0);
}

TEST_F(FlatCampaignMapPictureTest, TheRevealAndTheMapAfterIt)
{
    ShowFlatMap();
    ASSERT_TRUE(Visible(37));
    const goldentest::Picture first = DrawFrontEnd();
    clock->AdvanceMilliseconds(kRevealPhaseMs);
    Frame();
    const goldentest::Picture second = DrawFrontEnd();
    EXPECT_NE(first.pixels, second.pixels) << "the paths blink";
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "campaign_map_reveal_a", first);
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "campaign_map_reveal_b", second);

    // After the reveal, the pointer over map 8 ("2Dlevel7", available): its
    // hovered sprite, and the level is the selected one.
    clock->AdvanceMilliseconds(kFlatRevealMs);
    MoveTo(170 + 32, 400 + 26);
    Frame();
    int32_t mx = 0, my = 0;
    GetDisplay().GetMousePosition(mx, my);
    EXPECT_EQ(frontEnd().SelectedLevel, 8) << mx << "," << my;
    goldentest::ExpectGoldenPicture(GoldenFolder(), m_failures.Path(), "campaign_map_after_reveal", DrawFrontEnd());
}

} // namespace
