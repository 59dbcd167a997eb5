// Sample1 played with the in-game GUI drawn every frame (the minimap
// rebuilt each turn) through the real game component, bridge and software
// engine, on the manual clock: its per-turn seeds and checksums are the
// committed ones whatever the frame's length (so neither the frame rate
// nor anything the interface draws moves the world), and no command is
// issued by a pointer resting over the view. The message tabs' read and
// dismissed bits move no checksum, and a saved game keeps them.
#include "InterfaceScreen.h"

#include <vector>

#include "game/pc/InGameCallbacks.h"
#include "game/players/PlayerMessageQueue.h"

namespace {

using gametest::TurnRecord;

struct ScreenTurnsCase {
    const char* name;
    int32_t frameMs;
    int32_t pointerY;  // over the top bar or over the view
};

const ScreenTurnsCase kScreenTurnsCases[] = {
    {"Frames40msPointerOverTheView", 40, 200},
    {"Frames20msPointerOverTheTopBar", 20, 10},
};

class InterfaceScreenTurnsTest : public uiscreen::InterfaceScreenFixture,
                                 public ::testing::WithParamInterface<ScreenTurnsCase> {};

constexpr size_t kScreenTurns = 20;

TEST_P(InterfaceScreenTurnsTest, Sample1DrawingTheGuiEveryFrameKeepsItsCommittedTurns)
{
    frameMs = GetParam().frameMs;
    ASSERT_TRUE(StartSample1(640, 480));
    PointTo(320, GetParam().pointerY);
    std::vector<TurnRecord> played;
    uint32_t last = world.GetGameTurn();
    for (int32_t frame = 0; frame < 1000 && played.size() < kScreenTurns; ++frame) {
        Frames(1);
        if (world.GetGameTurn() == last)
            continue;
        last = world.GetGameTurn();
        TurnRecord record;
        record.Turn = last;
        record.Seed = world.GetGameSeed();
        record.Checksum = world.ComputeChecksum();
        record.WorldLogHash = 0;
        played.push_back(record);
        // The minimap's picture was rebuilt in this turn's frames.
        EXPECT_TRUE(CDefaultPlayerInterface::MinimapBuiltTurn[0] + 1 >= last ||
                    CDefaultPlayerInterface::MinimapBuiltTurn[1] + 1 >= last)
            << "turn " << last;
    }
    ASSERT_EQ(played.size(), kScreenTurns);
    EXPECT_TRUE(ui.issued.empty()) << "a resting pointer issues nothing";
    // The world's turn counter names the next turn: 2 after the first.
    const TurnRecord first{2, 0x2c8455b1u, 0xad29b05du, 0, 1};
    const TurnRecord lastTurn{21, 0x946d39f4u, 0x1513cc52u, 0, 1};
    EXPECT_EQ(played.front(), first);
    EXPECT_EQ(played.back(), lastTurn);
    EXPECT_EQ(gametest::ScenarioDriver::Fingerprint(played), 11901252980983663705ull);
}

INSTANTIATE_TEST_SUITE_P(Runs, InterfaceScreenTurnsTest, ::testing::ValuesIn(kScreenTurnsCases),
                         [](const ::testing::TestParamInfo<ScreenTurnsCase>& info) {
                             return std::string(info.param.name);
                         });

class InterfaceScreenTabsSaveTest : public uiscreen::InterfaceScreenFixture {};

TEST_F(InterfaceScreenTabsSaveTest, TheTabsBitsMoveNoChecksumAndASavedGameKeepsThem)
{
    ASSERT_TRUE(StartSample1(640, 480));
    ASSERT_NE(world.MessageQueue.AddMessage(14, ui.LocalPlayer, 0, 0, 1), nullptr);
    ASSERT_NE(world.MessageQueue.AddMessage(14, ui.LocalPlayer, 1, 0, 1), nullptr);
    Frames(5);
    PlayerMessage* first = ui.FindTabMessage(0);
    PlayerMessage* second = ui.FindTabMessage(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const int32_t firstId = first->UniqueId, secondId = second->UniqueId;
    const uint32_t before = world.ComputeChecksum();
    OnMessageTabPress(0, 0, &ui);        // read
    OnMessageTabRightPress(1, 0, &ui);   // dismissed
    const uint16_t readFlags = first->InterfaceFlags, dismissedFlags = second->InterfaceFlags;
    EXPECT_NE(readFlags & (1u << 3), 0);
    EXPECT_NE(dismissedFlags & (1u << 2), 0);
    EXPECT_EQ(world.ComputeChecksum(), before);

    const std::string path = environment.Folder() + "tabs.sav";
    ASSERT_EQ(world.SaveGame(path.c_str()), 1);
    first->InterfaceFlags = 0;
    second->InterfaceFlags = 0;
    ASSERT_EQ(world.ReadSavedGame(path.c_str()), 1) << environment.ReadMessageLog();
    const PlayerMessage* readBack = world.MessageQueue.FindMessageByUniqueId(firstId);
    const PlayerMessage* dismissedBack = world.MessageQueue.FindMessageByUniqueId(secondId);
    ASSERT_NE(readBack, nullptr);
    ASSERT_NE(dismissedBack, nullptr);
    EXPECT_EQ(readBack->InterfaceFlags, readFlags);
    EXPECT_EQ(dismissedBack->InterfaceFlags, dismissedFlags);
    EXPECT_EQ(world.ComputeChecksum(), before);
}

} // namespace
