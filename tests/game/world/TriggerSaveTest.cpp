// The trigger block of saved games: its bytes, the round trip over tables
// rebuilt from the level, blocks that do not fit the level, short files,
// and the node dumps of the world log.
#include <gtest/gtest.h>

#include "game/world/TriggerTestSupport.h"
#include "library/ByteStream.h"

using namespace triggertest;
using namespace maptest;

namespace {

class TriggerSave : public TriggerFixture {
protected:
    // The level's nodes: 3 When nodes (the third the root of party 2's
    // tree) and 2 Action nodes.
    std::vector<NodeSpec> whens = {When(1, 43, 0, 0, 2, -1, 1), When(2, 34, D(5), 7, 0, 0, 255),
                                   When(3, 43, 0, 0, 0, -2, 1)};
    std::vector<NodeSpec> actions = {Action(-1, 8, D(3)), Action(-2, 7, D(4, 0x12), 1)};

    void BuildLevel()
    {
        Build(whens, actions);
        world->InvasionParties[2].TriggerRoot = 3;
    }
    std::vector<uint8_t> Save()
    {
        MemoryFile file;
        EXPECT_EQ(world->SaveTriggers(&file), 1);
        return file.bytes;
    }
    int32_t Load(const std::vector<uint8_t>& bytes)
    {
        MemoryFile file(bytes);
        return world->LoadTriggers(&file);
    }
    struct NodeState {
        uint8_t repeat;
        uint32_t flags;
        bool operator==(const NodeState&) const = default;
    };
    std::vector<NodeState> States()
    {
        std::vector<NodeState> out;
        for (uint32_t i = 0; i < world->NumberOfUsedTriggerWhens; ++i)
            out.push_back({world->TriggerWhens[i].RepeatCount, world->TriggerWhens[i].Flags});
        for (uint32_t i = 0; i < world->NumberOfUsedTriggerActions; ++i)
            out.push_back({0, world->TriggerActions[i].Flags});
        return out;
    }
};

TEST_F(TriggerSave, ABlockOf3WhenAnd2ActionNodesIs211BytesAsLaidOut)
{
    BuildLevel();
    world->TriggerFlag[0] = 0x11;
    world->TriggerFlag[127] = 0x7F;
    world->TriggerTimer[0] = 0x01020304;
    world->TriggerTimer[15] = -2;
    WhenNode(2).SetEnabled(0);
    ActionNode(-2).SetEnabled(0);
    const std::vector<uint8_t> bytes = Save();
    ASSERT_EQ(bytes.size(), 211u);
    ByteWriter expected;
    expected.U32(210);
    expected.U32(3 * 65536 + 2);
    expected.U8(1);
    expected.U8(0);
    expected.U8(1);
    expected.U32(3);   // Action -1: enabled, from the level
    expected.U32(2);   // Action -2: from the level, disabled
    for (int32_t i = 0; i < 128; ++i)
        expected.U8(i == 0 ? 0x11 : i == 127 ? 0x7F : 0);
    for (int32_t i = 0; i < 16; ++i)
        expected.I32(i == 0 ? 0x01020304 : i == 15 ? -2 : 0);
    EXPECT_EQ(bytes, expected.Data());
}

TEST_F(TriggerSave, EmptyTablesGiveTheShortestBlock)
{
    Build({}, {});
    const std::vector<uint8_t> bytes = Save();
    EXPECT_EQ(bytes.size(), 8u + 128u + 64u);
    EXPECT_EQ(Load(bytes), 1);
}

// A game runs, is saved; the level's nodes are read again (every node as
// the file has it, the party's tree switched on by its RepeatCount) and the
// block loaded: enabled bits, counts, flags and timers are the saved
// game's, the party's tree waits switched off as it did.
TEST_F(TriggerSave, AfterSaveAndLoadEnabledBitsAndPartyTreesAreTheSavedGames)
{
    BuildLevel();
    world->DisableInvasionPartyTriggers();
    manager.GameTurn = 50;
    RecordingScope scope;
    world->ProcessTriggers(1, 1);      // When 1 runs Action -1 once (disabled)
    WhenNode(2).SetEnabled(0);
    world->TriggerFlag[4] = 9;
    const std::vector<NodeState> saved = States();
    const std::vector<uint8_t> bytes = Save();
    ASSERT_EQ(world->TriggerTimer[3], 50);
    ASSERT_EQ(ActionNode(-1).Flags & 1u, 0u);
    ASSERT_EQ(WhenNode(3).Flags & 1u, 0u);

    world->ReleaseTriggers();
    BuildLevel();
    ASSERT_EQ(WhenNode(3).Flags & 1u, 1u);   // as the file has it
    ASSERT_EQ(Load(bytes), 1);
    EXPECT_EQ(States(), saved);
    EXPECT_EQ(WhenNode(3).Flags & 1u, 0u);
    EXPECT_EQ(WhenNode(2).Flags & 1u, 0u);
    EXPECT_EQ(world->TriggerTimer[3], 50);
    EXPECT_EQ(world->TriggerFlag[4], 9);
    EXPECT_EQ(Save(), bytes);                 // save, load, save: the same bytes
}

TEST_F(TriggerSave, ABlockThatDoesNotFitTheLevelIsRefusedAndChangesNothing)
{
    BuildLevel();
    WhenNode(1).SetEnabled(0);
    world->TriggerFlag[7] = 3;
    const std::vector<uint8_t> good = Save();
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    };
    const Case cases[] = {
        {"magic", 0, 211},
        {"Action count", 4, 3},
        {"When count", 6, 4},
    };
    WhenNode(1).SetEnabled(1);
    world->TriggerFlag[7] = 0;
    const std::vector<NodeState> before = States();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        EXPECT_EQ(Load(bad), 0);
        EXPECT_EQ(States(), before);
        EXPECT_EQ(world->TriggerFlag[7], 0);
    }
    // Tables of another level (one node fewer) refuse the block too.
    Build({whens[0], whens[1]}, actions);
    EXPECT_EQ(Load(good), 0);
    EXPECT_GE(LogLines("does not fit the level"), 4);
}

TEST_F(TriggerSave, ShortFilesFail)
{
    BuildLevel();
    const std::vector<uint8_t> good = Save();
    for (size_t size : {size_t(0), size_t(7), size_t(8), good.size() - 1}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(Load(std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(size))), 0);
    }
    for (int32_t limit : {0, 7, 210}) {
        SCOPED_TRACE(limit);
        MemoryFile file;
        file.writeLimit = limit;
        EXPECT_EQ(world->SaveTriggers(&file), 0);
    }
    EXPECT_EQ(world->SaveTriggers(nullptr), 0);
    EXPECT_EQ(world->LoadTriggers(nullptr), 0);
}

TEST_F(TriggerSave, TheDumpsWriteEveryUsedNodeThenTheFlagsAndTimers)
{
    BuildLevel();
    world->TriggerFlag[2] = 6;
    world->DumpTriggerNodes();
    world->DumpTriggerFlagsAndTimers();
    const std::string log = environment.ReadMessageLog();
    EXPECT_EQ(LogLines("      TriggerWhen:\n"), 3);
    EXPECT_EQ(LogLines("      TriggerAction:\n"), 2);
    EXPECT_EQ(LogLines("        RepeatCount "), 3);
    EXPECT_NE(log.find("      TriggerWhen:\n        Data1 5\n        Data2 7\n        Id 2\n        Next 0\n"
                       "        Child 0\n        Type 34\n        RepeatCount 255\n        Flags 3\n"),
              std::string::npos);
    EXPECT_LT(log.rfind("TriggerWhen:"), log.find("TriggerAction:"));
    EXPECT_EQ(LogLines("  TriggerFlag[ "), 128);
    EXPECT_EQ(LogLines("  TriggerTimer[ "), 16);
    EXPECT_NE(log.find("  TriggerFlag[ 2] 6\n"), std::string::npos);
}

} // namespace
