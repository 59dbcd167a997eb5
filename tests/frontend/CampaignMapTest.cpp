// The campaign map's choices and lights over a recording scene double:
// which markers select and rise, the order of lowering and rising, the rise
// sample, choosing a level by its status, the fifth secret level by the
// moon of an injected date, and the path reveal.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FrontEndSupport.h"
#include "frontend/CampaignMap.h"
#include "frontend/FrontEndInput.h"
#include "frontend/FrontEndScreens.h"
#include "game/gui/GuiManager.h"
#include "library/Display.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"

namespace campaign_map_test {

// A base height other than 0, so a marker sent to 0 instead of to its base would show up.
constexpr int32_t kBase = 4096;

// Stands in for the map scene. Moves and samples go into events in the order they happen, while
// lights, blinks and paths keep just the last value per id. Heights persist between updates, so a
// marker rises and sinks over several calls as on a real map.
class RecordingScene : public CCampaignMapScene {
public:
    // Ignores the pointer position; a test decides what is under the pointer by setting picked.
    int32_t PickMarker(int32_t, int32_t) override { return picked; }
    // Looks before reading, because operator[] would insert a height of 0 for a marker that has
    // not moved yet.
    int32_t Height(int32_t id) override { return heights.count(id) ? heights[id] : kBase; }
    int32_t BaseHeight(int32_t) override { return kBase; }
    void MoveTo(int32_t id, int32_t height) override
    {
        // The direction has to be worked out before the new height is stored. A move to the same
        // height is logged as "down".
        events.push_back("move " + std::to_string(id) + (height > Height(id) ? " up" : " down"));
        heights[id] = height;
    }
    void SetLight(int32_t id, int32_t light) override { lights[id] = light; }
    void SetBlink(int32_t id, int32_t on) override { blinks[id] = on; }
    void PlaySample(int32_t sample) override
    {
        events.push_back("sample " + std::to_string(sample));
        // Counted separately so that clearing events in the middle of a test does not lose the
        // total.
        ++samples;
    }
    void SetPathLight(int32_t level, int32_t light) override { paths[level] = light; }

    int32_t picked = 0;
    int32_t samples = 0;
    // Reading an id that was not set gives 0 and adds it to the map, so a test that cares about
    // the difference asks count first.
    std::map<int32_t, int32_t> heights, lights, blinks, paths;
    std::vector<std::string> events;
};

class CampaignMapTest : public fetest::FrontEndFixture {
protected:
    void SetUp() override
    {
        fetest::FrontEndFixture::SetUp();
        ResetCampaignMapState();
        // The scene is handed over by address. Tests may assign a fresh RecordingScene to it,
        // since the object stays in place, but the pointer must be withdrawn before the fixture
        // goes away, as TearDown does.
        SetCampaignMapScene(&scene);
        CPlayerSettings& player = GetSettings().Player;
        std::memcpy(m_secrets, player.SecretLevels, sizeof m_secrets);
        // Levels count from 1 and the array from 0. With statuses and secrets at 0, a level can be
        // chosen only after the test has made it available.
        for (int32_t level = 1; level <= 25; ++level)
            player.LevelStatus[level - 1] = 0;
        for (int32_t& secret : player.SecretLevels)
            secret = 0;
    }
    void TearDown() override
    {
        SetCampaignMapScene(nullptr);
        ResetCampaignMapState();
        std::memcpy(GetSettings().Player.SecretLevels, m_secrets, sizeof m_secrets);
        SetMoonPhaseSource(nullptr);
        fetest::FrontEndFixture::TearDown();
    }
    void Status(int32_t level, int32_t status) { GetSettings().Player.LevelStatus[level - 1] = status; }
    // One map update with the pointer over a marker.
    void Over(int32_t id)
    {
        scene.picked = id;
        UpdateCampaignMap(frontEnd());
    }
    // Puts the front end on the non-flat map. FrontEndState is 2 there and becomes 4 once a level
    // has been chosen, which is how the tests see whether a choice went through.
    void OnTheMap()
    {
        ShowMainMenu();
        frontEnd().FlatFrontEnd = 0;
        frontEnd().FrontEndState = 2;
    }

    RecordingScene scene;
    int32_t m_lastLit = 0;
    int32_t m_secrets[CPlayerSettings::kSecretLevels] = {};
};

TEST_F(CampaignMapTest, Level25sMarkerSelectsNothing)
{
    OnTheMap();
    // Status 2 makes other levels selectable, so it is the marker itself that is refused here.
    Status(25, 2);
    Over(25);
    EXPECT_EQ(frontEnd().SelectedLevel, 0);
    EXPECT_TRUE(scene.events.empty());
    EXPECT_EQ(SelectCampaignLevel(frontEnd(), 25), 0);
    EXPECT_NE(frontEnd().FrontEndState, 4);
}

TEST_F(CampaignMapTest, OnlyCompletedAndAvailableLevelsRiseAndCanBeChosen)
{
    const struct {
        int32_t status;
        bool choosable;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}};
    for (const auto& c : cases) {
        OnTheMap();
        ResetCampaignMapState();
        // Clears the record of the previous round, so samples counts this status alone.
        scene = RecordingScene{};
        Status(4, c.status);
        // Window 37 is opened so that the check below can see a successful choice close it.
        ShowFrontEndWindow(frontEnd(), 1, 37);
        Over(4);
        EXPECT_EQ(frontEnd().SelectedLevel, c.choosable ? 4 : 0) << "status " << c.status;
        EXPECT_EQ(scene.samples, c.choosable ? 1 : 0) << "status " << c.status;
        // Banners are numbered from the first level, so level 4 has the banner kFirstBannerId + 3.
        EXPECT_EQ(scene.lights[kFirstBannerId + 3], c.choosable ? kLightFull : 0) << "status " << c.status;
        // The banner stands for its level.
        Over(0);
        Over(kFirstBannerId + 3);
        EXPECT_EQ(frontEnd().SelectedLevel, c.choosable ? 4 : 0) << "banner, status " << c.status;
        EXPECT_EQ(SelectCampaignLevel(frontEnd(), 4), c.choosable ? 1 : 0) << "status " << c.status;
        if (c.choosable) {
            EXPECT_FALSE(Visible(37));
            EXPECT_EQ(frontEnd().FrontEndState, 4);
        }
        frontEnd().Leave();
    }
}

TEST_F(CampaignMapTest, TheFrontEndsMousePressChoosesTheLevelUnderThePointer)
{
    const struct {
        int32_t status;
        uint32_t pressed;
        int32_t state;
    } cases[] = {{2, 8, 4}, {2, 0, 2}, {0, 8, 2}};
    for (const auto& c : cases) {
        OnTheMap();
        ResetCampaignMapState();
        Status(4, c.status);
        Over(4);
        // The coordinates do not matter, because the scene double still answers with marker 4.
        OnFrontEndMouse(kGuiLeftButton, c.pressed, 320, 240, 0);
        EXPECT_EQ(frontEnd().FrontEndState, c.state) << c.status << " " << c.pressed;
        frontEnd().Leave();
    }
}

TEST_F(CampaignMapTest, MovingBetweenMarkersLowersOneBeforeTheOtherRisesOneSamplePerRise)
{
    OnTheMap();
    Status(3, 2);
    Status(5, 1);
    Over(3);
    // The second update raises the marker one more step but must not play the sample again: the
    // sound belongs to the start of a rise.
    Over(3);
    EXPECT_EQ(scene.samples, 1);
    EXPECT_EQ(scene.heights[3], kBase + 2 * kMarkerStep);
    EXPECT_EQ(CampaignHover().Hovering[2], 1);
    scene.events.clear();
    Over(5);
    ASSERT_EQ(scene.events.size(), 3u);
    EXPECT_EQ(scene.events[0], "move 3 down");
    EXPECT_EQ(scene.events[1], "move 5 up");
    EXPECT_EQ(scene.events[2], "sample 810");
    // Hovering is indexed by level minus 1, so entry 2 is level 3.
    EXPECT_EQ(CampaignHover().Hovering[2], 0);
    EXPECT_EQ(scene.lights[kFirstBannerId + 2], 0) << "the first banner darkens";
    EXPECT_EQ(frontEnd().SelectedLevel, 5);
    // Back to 3 while it is still above its base: the same rise, no sample.
    scene.events.clear();
    Over(3);
    // Two samples in total, one for level 3 and one for level 5; returning to 3 has added none.
    EXPECT_EQ(scene.samples, 2);
    // Rising stops 4160 above the base.
    for (int32_t i = 0; i < 1000; ++i)
        Over(3);
    // The limit is checked before a step is taken, so the marker ends just past it, by at most one
    // step.
    EXPECT_LE(scene.heights[3], kBase + kMarkerRise + kMarkerStep);
    EXPECT_GT(scene.heights[3], kBase + kMarkerRise);
    // Away from every marker: it sinks to its base; a new hover rises and
    // sounds again.
    for (int32_t i = 0; i < 1000; ++i)
        Over(0);
    EXPECT_EQ(scene.heights[3], kBase);
    Over(3);
    // The marker had sunk all the way to its base, so this counts as a new rise and gives the
    // third sample.
    EXPECT_EQ(scene.samples, 3);
}

TEST_F(CampaignMapTest, TheFifthSecretLevelLightsOnlyNearNewMoon)
{
    CDisplay& display = GetDisplay();
    // 9 December 2026 is a new moon, 24 December a full one.
    const struct {
        int day;
        int32_t blink;
    } cases[] = {{9, 1}, {24, 0}};
    for (const auto& c : cases) {
        // The date is captured by value and put in place just around Open. The override is gone
        // before IsNearNewMoon is asked, so the answer rests on what the display worked out while
        // opening.
        platform::SetLocalTimeOverride([day = c.day] {
            platform::LocalDateTime date;
            date.year = 2026;
            date.month = 12;
            date.day = day;
            date.hour = 12;
            return date;
        });
        display.Close();
        ASSERT_EQ(display.Open(), 1);
        platform::SetLocalTimeOverride(nullptr);
        ASSERT_EQ(display.IsNearNewMoon(), c.blink == 1) << "day " << c.day;
        scene = RecordingScene{};
        RefreshCampaignLights();
        // Secret levels follow the 25 ordinary ones, so secret 5 is marker 30 and secret 1 is
        // marker 26. The moon alone opens it here, as SetUp cleared the stored secrets.
        EXPECT_EQ(scene.blinks[30], c.blink) << "day " << c.day;
        EXPECT_EQ(scene.lights.count(30) ? scene.lights[30] : 0, c.blink ? 0 : kLightDim) << "day " << c.day;
        // Secret 1 is not available: it never blinks.
        EXPECT_EQ(scene.blinks[26], 0);
        EXPECT_EQ(CampaignMapStatus(30), c.blink ? 2 : 0);
    }
}

TEST_F(CampaignMapTest, LightsByStatus)
{
    Status(1, 1);
    Status(2, 3);
    Status(3, 2);
    GetSettings().Player.SecretLevels[1] = 1;
    RefreshCampaignLights();
    EXPECT_EQ(scene.lights[1], kLightDim);
    EXPECT_EQ(scene.lights[2], kLightDim);
    // An available level's marker is dark and its banner blinks instead, while statuses 1 and 3
    // give a steady dim light.
    EXPECT_EQ(scene.lights[3], kLightDark);
    EXPECT_EQ(scene.blinks[kFirstBannerId + 2], 1);
    EXPECT_EQ(scene.blinks[kFirstBannerId], 0);
    // SecretLevels[1] is the second secret level, hence marker 27.
    EXPECT_EQ(scene.blinks[27], 1);
    CampaignLightsOff();
    for (int32_t id = 1; id <= 30; ++id)
        EXPECT_EQ(scene.lights[id], kLightDark) << id;
    EXPECT_EQ(scene.blinks[kFirstBannerId + 2], 0);
}

TEST_F(CampaignMapTest, NewPathsBlinkForTenSecondsThenAvailableBannersBlink)
{
    OnTheMap();
    CPlayerSettings& player = GetSettings().Player;
    // Saved because the level number belongs to the shared player settings; it is put back at the
    // end of the test.
    const uint8_t level = player.LevelNumber;
    player.LevelNumber = 7;
    Status(7, 2);
    Status(8, 2);
    PrepareCampaignLevel(frontEnd());
    EXPECT_EQ(frontEnd().FrontEndState, 2);
    Over(0);
    EXPECT_EQ(scene.paths[7], kLightFull);
    EXPECT_EQ(scene.paths[8], kLightFull);
    clock->AdvanceMilliseconds(kRevealPhaseMs);
    Over(0);
    // One phase later the paths are in the dark half of their blinking, although the reveal is
    // still running.
    EXPECT_EQ(scene.paths[7], kLightDark) << "the 200 ms phase";
    clock->AdvanceMilliseconds(kRevealMs);
    Over(0);
    EXPECT_EQ(scene.paths[7], kLightDark) << "darkened when the reveal ends";
    EXPECT_EQ(CampaignReveal().Pending, 0);
    // Emptied so that the check after the loop proves no path light is set once the reveal is
    // over.
    scene.paths.clear();
    // Now the available levels' banners blink with the phase.
    for (int32_t step = 0; step < 4; ++step) {
        // One phase per step, so the light must differ from the step before, and the banners of
        // levels 7 and 8 must change together. The first step has nothing to compare with.
        clock->AdvanceMilliseconds(kRevealPhaseMs);
        Over(0);
        const int32_t lit = scene.lights[kFirstBannerId + 6];
        EXPECT_EQ(scene.lights[kFirstBannerId + 7], lit);
        if (step > 0) {
            EXPECT_NE(lit, m_lastLit) << step;
        }
        m_lastLit = lit;
    }
    EXPECT_TRUE(scene.paths.empty());
    // A level that opened no paths ends the reveal at once.
    player.LevelNumber = 3;
    PrepareCampaignLevel(frontEnd());
    Over(0);
    // The clock has not moved since the level was prepared, so the start time itself must lie far
    // enough back for the reveal to count as over.
    EXPECT_GE(GetTimerMilliseconds() - CampaignReveal().Start, kRevealMs);
    player.LevelNumber = level;
}

TEST(CampaignMapTables, FlatSpritesAndRevealedPaths)
{
    const FlatSpriteEntry* table = FlatSpriteTable();
    EXPECT_STREQ(table[0].Name, "2Dlevel1-1");
    EXPECT_EQ(table[0].X, 234);
    EXPECT_EQ(table[0].Y, 287);
    EXPECT_EQ(table[0].Width, 140);
    EXPECT_EQ(table[0].Height, 106);
    EXPECT_STREQ(table[29].Name, "2DlevelS5-1");
    EXPECT_EQ(table[29].X, 466);
    EXPECT_EQ(table[29].Y, 43);
    // Index 24 is marker 25, the one that cannot be selected; it has no sprite.
    EXPECT_EQ(table[24].Name, nullptr);
    // Entries come in blocks of 30, one slot per marker, and the block number plus 1 is the suffix
    // of the name: block 3, slot 5 ends in "-4", and block 1, slot 13 in "-2".
    EXPECT_STREQ(table[30 * 3 + 5].Name, "2Dlevel6a-4");
    EXPECT_STREQ(table[30 * 1 + 13].Name, "2Dlevel11c-2");
    int32_t named = 0;
    for (int32_t i = 0; i < kFlatSpriteEntries; ++i)
        named += table[i].Name ? 1 : 0;
    // 116 is 4 times 29, which fits four blocks with marker 25's slot left unnamed in each.
    EXPECT_EQ(named, 116);
    for (int32_t level : {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 21, 22})
        EXPECT_FALSE(RevealedPathLevels(level).empty()) << level;
    // 0 and 31 lie outside the markers 1 to 30 and must give an empty list, just like levels that
    // open no paths.
    for (int32_t level : {1, 2, 5, 17, 20, 23, 24, 0, 31})
        EXPECT_TRUE(RevealedPathLevels(level).empty()) << level;
}

} // namespace campaign_map_test
