// The engine bridge in front of a recording engine: its connection, the two
// dispatch tables, forwarding, attach and detach, and the highlight areas.
#include <gtest/gtest.h>

#include <string>

#include "engine/ProceduralThing.h"
#include "engine/ProceduralTileMesh.h"
#include "game/bridge/Bridge.h"
#include "game/support/WorldDoubles.h"
#include "library/Settings.h"
#include "library/VideoSettings.h"
#include "library/gfx/Surface.h"

namespace {

int g_commandCalls = 0;
int g_messageCalls = 0;

void CountCommand(CBridge&, const PlayerCommand&)
{
    ++g_commandCalls;
}

void CountMessage(CBridge&, const GameMessage&)
{
    ++g_messageCalls;
}

// A recording engine that also counts the forwarded frame and attach calls.
class NextEngine : public gametest::RecordingEngine {
public:
    int32_t Attach(CVideoSettings*) override
    {
        // Counted before the result is returned, so a refused attach counts too.
        ++attaches;
        return attachResult;
    }
    void Detach() override { ++detaches; }
    int32_t BeginFrame() override
    {
        ++beginFrames;
        return 1;
    }
    int32_t SetResourcePrefix(const char* prefix) override
    {
        // Keeps its own copy of the text, so a test can compare it after the call. The answer is
        // the length plus one: 31 characters give 32.
        prefix_ = prefix;
        return int32_t(prefix_.size()) + 1;
    }
    int32_t attachResult = 1;
    int attaches = 0;
    int detaches = 0;
    int beginFrames = 0;
    std::string prefix_;
};

struct BridgeFixture : ::testing::Test {
    void SetUp() override
    {
        // The counters are globals that outlive a test, so each test has to start them from zero.
        g_commandCalls = 0;
        g_messageCalls = 0;
    }
    // Members are destroyed in reverse order, next before bridge. Disconnecting here clears the
    // links while both objects still exist.
    void TearDown() override { bridge.Disconnect(); }
    CBridge bridge;
    NextEngine next;
};

} // namespace

TEST_F(BridgeFixture, ConnectPutsTheBridgeInFrontAndDisconnectUndoesIt)
{
    // A null engine is refused, and the refusal must not publish the bridge as the connected one.
    EXPECT_EQ(bridge.Connect(nullptr), 0);
    EXPECT_FALSE(bridge.IsConnected());
    EXPECT_EQ(GetConnectedBridge(), nullptr);

    // What an earlier game left in the engine's display-side seeds and
    // shared animation starts afresh.
    EngineMeshSeed() = 77;
    GetProceduralThingState().ArcSeed = 5;
    GetProceduralThingState().PulseSize = 0.25f;
    GetProceduralThingState().CursorGlow = 0.5f;
    const Vector3 trailPoints[2] = {{1.0f, 1.0f, -1.0f}, {2.0f, 1.0f, -1.0f}};
    // Gives the trail some content under tag 77, so that the zero row count after Connect shows a
    // real reset.
    GetThingTrail(77, 1).Append(trailPoints, 2, 3);
    GetThingTrail(77, 1).Append(trailPoints, 2, 4);
    ASSERT_EQ(bridge.Connect(&next), 1);
    EXPECT_EQ(GetThingTrail(77, 1).Rows, 0) << "a trail kept under a tag the new game may reuse";
    // The display seeds restart at 1, not 0, as does the bridge's own Seed below.
    EXPECT_EQ(EngineMeshSeed(), 1u);
    EXPECT_EQ(GetProceduralThingState().ArcSeed, 1u);
    EXPECT_EQ(GetProceduralThingState().PulseSize, 0.0f);
    EXPECT_EQ(GetProceduralThingState().CursorGlow, 0.0f);
    EXPECT_TRUE(GetProceduralThingState().GlowRising);
    EXPECT_TRUE(bridge.IsConnected());
    EXPECT_EQ(bridge.GetNext(), &next);
    // The link runs both ways: the bridge knows its next interface, and that interface points back
    // to the bridge as its outer one.
    EXPECT_EQ(next.OuterInterface, &bridge);
    EXPECT_EQ(GetConnectedBridge(), &bridge);
    EXPECT_EQ(bridge.Seed, 1u);
    EXPECT_EQ(bridge.FrameCounter, 0);
    // The two heaps exist only between Connect and Disconnect; the end of this test checks that
    // both are gone again.
    EXPECT_TRUE(bridge.EffectHeap.IsCreated());
    EXPECT_EQ(bridge.EffectHeap.Size(), kBridgeEffectHeapBytes);
    EXPECT_GE(kBridgeEffectHeapBytes, 1048576u);
    EXPECT_EQ(bridge.SecondHeap.Size(), 16384u);
    EXPECT_EQ(bridge.Camera.Bridge, &bridge);
    EXPECT_EQ(bridge.GetCamera(), &bridge.Camera);

    // TearDown disconnects once more after this, so Disconnect has to accept a bridge that is
    // already disconnected.
    bridge.Disconnect();
    EXPECT_FALSE(bridge.IsConnected());
    EXPECT_EQ(next.OuterInterface, nullptr);
    EXPECT_EQ(GetConnectedBridge(), nullptr);
    EXPECT_FALSE(bridge.EffectHeap.IsCreated());
    EXPECT_FALSE(bridge.SecondHeap.IsCreated());
}

TEST_F(BridgeFixture, AFailedHeapLeavesNothingConnected)
{
    // A heap size of zero makes Connect fail. The first pass spoils the effect heap, the second
    // only the other one, so an effect heap that was already created must be given back as well.
    for (const bool firstFails : {true, false}) {
        CBridge failing;
        (firstFails ? failing.EffectHeapBytes : failing.SecondHeapBytes) = 0;
        EXPECT_EQ(failing.Connect(&next), 0);
        EXPECT_FALSE(failing.IsConnected());
        EXPECT_EQ(failing.GetNext(), nullptr);
        EXPECT_EQ(next.OuterInterface, nullptr);
        // The fixture's own bridge is never connected in this test, so a pointer left here could
        // only come from the failed attempt.
        EXPECT_EQ(GetConnectedBridge(), nullptr);
        EXPECT_FALSE(failing.EffectHeap.IsCreated());
        EXPECT_FALSE(failing.SecondHeap.IsCreated());
    }
}

TEST_F(BridgeFixture, ConnectingAgainDisconnectsFirst)
{
    NextEngine other;
    ASSERT_EQ(bridge.Connect(&next), 1);
    ASSERT_EQ(bridge.Connect(&other), 1);
    // The earlier engine must lose its pointer to the bridge, or it would still name an outer
    // interface that no longer forwards to it.
    EXPECT_EQ(next.OuterInterface, nullptr);
    EXPECT_EQ(other.OuterInterface, &bridge);
    EXPECT_EQ(bridge.GetNext(), &other);
    // The local engine is destroyed when the test body ends, before TearDown runs, so the bridge
    // has to release it here.
    bridge.Disconnect();
}

TEST_F(BridgeFixture, CommandsReachTheirHandlerAndTheNextInterface)
{
    ASSERT_EQ(bridge.Connect(&next), 1);
    // The command type is the index into the table. With claimType set to 40 as well, both the
    // bridge and the next interface have an interest in the same command.
    bridge.CommandTable[40] = &CountCommand;
    next.claimType = 40;
    EXPECT_EQ(bridge.HandlesWorldMessage(40), 1);
    PlayerCommand command;
    command.Type = 40;
    EXPECT_EQ(bridge.ProcessWorldMessage(command), 1);
    EXPECT_EQ(g_commandCalls, 1);
    ASSERT_EQ(next.claimedCommands.size(), 1u) << "passed on: the next interface handles 40 too";

    // No bridge handler: the next interface answers alone.
    next.claimType = 43;
    EXPECT_EQ(bridge.HandlesWorldMessage(43), 1);
    EXPECT_EQ(bridge.HandlesWorldMessage(45), 0);
    command.Type = 43;
    bridge.ProcessWorldMessage(command);
    // The handler count stays at 1 while the claimed list grows to 2, so command 43 went only to
    // the next interface.
    EXPECT_EQ(g_commandCalls, 1);
    EXPECT_EQ(next.claimedCommands.size(), 2u);

    // Out of the table either way: no handler, no overrun.
    for (const int32_t type : {138, 1000, -1, INT32_MIN}) {
        // The type is signed, so both ends need a check before it indexes the table. The next
        // interface still claims only 43, so nobody answers for these values.
        EXPECT_EQ(bridge.HandlesWorldMessage(type), 0) << type;
        command.Type = type;
        // The answer is 1 even for a type that nobody handles, so it does not tell a caller
        // whether the command was used.
        EXPECT_EQ(bridge.ProcessWorldMessage(command), 1);
    }
    EXPECT_EQ(g_commandCalls, 1);
}

TEST_F(BridgeFixture, EngineMessagesAlwaysReachTheNextInterface)
{
    ASSERT_EQ(bridge.Connect(&next), 1);
    bridge.MessageTable[3] = &CountMessage;
    for (const int32_t id : {3, 5, 23, 99, -4}) {
        GameMessage message;
        message.Id = id;
        // The answer is 0 with or without a handler, and also for an id such as -4 that cannot be
        // an index.
        EXPECT_EQ(bridge.ProcessEngineMessage(message), 0);
    }
    EXPECT_EQ(g_messageCalls, 1) << "only id 3 has a handler";
    // One message per id, in sending order: entry 1 is the second id, 5. The assertion also guards
    // that index.
    ASSERT_EQ(next.messages.size(), 5u);
    EXPECT_EQ(next.messages[1].Id, 5);
}

TEST_F(BridgeFixture, ForwardsSlotForSlotAndKeepsItsOwn)
{
    ASSERT_EQ(bridge.Connect(&next), 1);
    EXPECT_EQ(bridge.BeginFrame(), 1);
    EXPECT_EQ(next.beginFrames, 1);
    uint32_t handle = 0;
    EXPECT_EQ(bridge.LoadResourceByName("Imp", 6, 0, &handle, 1, 2), 1);
    ASSERT_EQ(next.resources.size(), 1u);
    EXPECT_EQ(next.resources[0].name, "Imp");
    bridge.SetLocalPlayerId(7);
    // The id is set through the bridge but ends up in the next interface, and the bridge reads the
    // same value back.
    EXPECT_EQ(next.LocalPlayerId, 7);
    EXPECT_EQ(bridge.GetLocalPlayerId(), 7);
    // The tile and thing operations answer 0 on the bridge.
    EXPECT_EQ(bridge.CreateTileMesh(1, 1, 1, 0, 0, 0, 0, 0, 0.0f, 0), 0);
    EXPECT_EQ(bridge.BuildTileHeightMesh(1, 1, nullptr, 0), 0);
    EXPECT_EQ(bridge.AddThingToScene(1, 1, nullptr), 0);
    // The prefix: at most 31 characters, kept and forwarded.
    const std::string longPrefix(40, 'q');
    // The 40 characters are cut to 31 before forwarding, and the result equals the next
    // interface's answer for 31 characters, 31 + 1 = 32.
    EXPECT_EQ(bridge.SetResourcePrefix(longPrefix.c_str()), 32);
    EXPECT_EQ(std::string(bridge.GetResourcePrefix()), std::string(31, 'q'));
    EXPECT_EQ(next.prefix_, std::string(31, 'q'));
    // The view rectangles go to the camera.
    QvRect rect;
    rect.Set(1, 2, 300, 200);
    bridge.SetViewport(rect);
    EXPECT_EQ(bridge.Camera.ViewRect, (QvBox{1, 2, 300, 200}));
    rect.Set(5, 6, 7, 8);
    bridge.SetAlternateViewport(rect);
    EXPECT_EQ(bridge.Camera.CloseViewRect, (QvBox{5, 6, 7, 8}));
}

TEST_F(BridgeFixture, AttachClampsTheGammaAndLoadsTheTorchResources)
{
    ASSERT_EQ(bridge.Connect(&next), 1);
    CVideoSettings& video = GetSettings().Video;
    // The settings are shared by the whole process, so the level is put back after the loop for
    // later tests.
    const int32_t saved = video.GammaLevel;
    // The expected values fit level / 4096 held between 0.5 and 2. 1024 gives 0.25 and is raised
    // to 0.5, 12288 gives 3 and is lowered to 2, and 6144 gives 1.5 and passes unchanged.
    for (const auto& [level, gamma] : {std::pair{1024, 0.5f}, {12288, 2.0f}, {6144, 1.5f}}) {
        video.GammaLevel = level;
        ASSERT_EQ(bridge.Attach(&video), 1);
        EXPECT_FLOAT_EQ(bridge.Gamma, gamma) << level;
        // Each attach is paired with a detach, which is why both counts below are 3 after three
        // levels.
        bridge.Detach();
    }
    video.GammaLevel = saved;
    // The ten digit textures come first.
    ASSERT_GE(next.resources.size(), 13u);
    EXPECT_EQ(next.resources[10].name, "Torch1");
    EXPECT_EQ(next.resources[10].kind, 5);
    EXPECT_EQ(next.resources[10].flags, 0x20000u);
    EXPECT_EQ(next.resources[11].name, "VTorch");
    EXPECT_EQ(next.resources[11].flags, 0x20004u);
    EXPECT_EQ(next.resources[12].name, "Ceiling");
    EXPECT_EQ(bridge.WallTorchReference.Kind, 3);
    EXPECT_EQ(bridge.WallTorchReference.Flags, 5u);
    EXPECT_EQ(bridge.WallTorchReference.ParameterU16(8), 20);
    EXPECT_EQ(bridge.TorchFlameReference.ParameterU32(0), 4096u);
    EXPECT_EQ(next.attaches, 3);
    EXPECT_EQ(next.detaches, 3);

    // Set only after the counts are checked, because the refused attach raises the attach count as
    // well.
    next.attachResult = 0;
    EXPECT_EQ(bridge.Attach(&video), 0) << "the engine's failure is the bridge's";
}

TEST_F(BridgeFixture, HighlightAreasAccumulateTheBoxesTheyReplace)
{
    // The bridge is not connected yet: the highlight areas work without an engine behind them.
    bridge.SetHighlightBox(QvBox{5, 5, 6, 6}, 9);
    EXPECT_EQ(bridge.Highlight.AccumulatedValid, 1);
    EXPECT_EQ(bridge.Highlight.Accumulated, QvBox{}) << "the box current before: none";
    bridge.SetHighlightBox(QvBox{0, 8, 2, 9}, 10);
    // The replaced box {5, 5, 6, 6} is merged with the earlier empty box, which counts as a point
    // at the origin, giving {0, 0, 6, 6}. The new box is not included yet, or the last value would
    // be 9.
    EXPECT_EQ(bridge.Highlight.Accumulated, (QvBox{0, 0, 6, 6}));
    EXPECT_EQ(bridge.Highlight.Box, (QvBox{0, 8, 2, 9}));
    EXPECT_EQ(bridge.HighlightThing, 10);
    bridge.SetHighlightBox2(QvBox{1, 1, 2, 2}, 11);
    // Both areas write the same HighlightThing, so the latest call wins whichever area it sets.
    EXPECT_EQ(bridge.HighlightThing, 11) << "one shared tag";
    EXPECT_EQ(bridge.Highlight2.Box, (QvBox{1, 1, 2, 2}));

    ASSERT_EQ(bridge.Connect(&next), 1);
    // Made non-zero first, so that the zero after Detach shows a reset.
    bridge.HighlightStyle = 1;
    bridge.Detach();
    EXPECT_EQ(bridge.Highlight.Box, QvBox{});
    EXPECT_EQ(bridge.Highlight2.Box, QvBox{});
    EXPECT_EQ(bridge.HighlightThing, 0);
    EXPECT_EQ(bridge.HighlightStyle, 0);
    EXPECT_EQ(bridge.HighlightWords[4], 1);
}
