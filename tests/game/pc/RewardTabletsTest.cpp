// The reward show and the alert tablets on the injected clock with a
// speech double: lists, targets, the flight, the show's end commands, the
// alerts and the sparkles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/bridge/Camera.h"
#include "game/pc/ControlPanelTestSupport.h"
#include "library/Log.h"
#include "platform/Clock.h"
#include "sound/SpeechSystem.h"

namespace {

using namespace cptest;

// The engine: camera mode and camera, a visible point's projection, and the
// resources the tablets load.
class RwEngine : public CpEngine {
public:
    int32_t GetCameraMode() override { return mode; }
    CCamera* GetCamera() override { return camera; }
    int32_t IsSphereVisible(const CFixedVector&, int32_t) override { return visible; }
    // Any point projects to (200, 150), which differs from the off-screen start (530, 60), so the
    // alert test can tell which start a call to arms took.
    int32_t WorldToScreen(const CFixedVector&, int32_t* x, int32_t* y) override
    {
        *x = 200;
        *y = 150;
        return 1;
    }
    int32_t LoadResourceByName(const char* name, int32_t kind, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        // The load is recorded before its result is decided, so a failing load appears in the list
        // too. Handles follow the load order: the first load gets 41, the second 42. A failing
        // load still writes its handle and only returns 0.
        loads.push_back(std::string(name) + "#" + std::to_string(kind));
        if (handle)
            *handle = 40 + uint32_t(loads.size());
        return std::string(name) == failing ? 0 : 1;
    }
    int32_t mode = 3;
    CCamera* camera = nullptr;
    int32_t visible = 0;
    std::string failing;
    std::vector<std::string> loads;
};

// The interface with the mesh and the sparkles recorded instead of queued:
// every mesh has eight vertices around its position.
class RwInterface : public CDefaultPlayerInterface {
public:
    // Stands in for the mesh drawing but still fills the vertices, clearing them first. A tablet
    // at (320, 200) gives (320, 200), (321, 199) and so on to (327, 193). The sparkle test's
    // counts of 16 and 8 are taken with these eight points.
    void QueueTabletMesh(const FlyingTablet& tablet, const Matrix3&, std::vector<QvPoint>& vertices) override
    {
        // Keeps the tablet's address, not a copy, so an entry shows the tablet's present state and
        // is good only while the interface lives.
        meshes.push_back(&tablet);
        vertices.clear();
        for (int32_t i = 0; i < 8; ++i)
            vertices.push_back(QvPoint{int32_t(tablet.X) + i, int32_t(tablet.Y) - i});
    }
    void QueueTabletSparkle(const TabletParticle&) override { ++sparkles; }
    std::vector<const FlyingTablet*> meshes;
    int32_t sparkles = 0;
};

class RewardTabletsTest : public ControlPanelTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the lines below replace the interface and engine it
        // works with; the new interface then needs its manager, world and player wired before
        // BuildGui.
        ControlPanelTest::SetUp();
        // The clock reads the fixture's own counter, so time moves only when a test changes
        // micros.
        platform::SetClockOverride([this] { return micros; });
        face = std::make_unique<RwInterface>();
        face->GameManager = &manager;
        face->World = &world;
        face->LocalPlayer = world.player.TagId;
        manager.Engine = &rwEngine;
        BuildGui();
        face->GuiBuilt = 1;
        face->GuiEnabled = 1;
        speech.Initialised = 1;
        // The bank number comes back in the queued requests, where the two-second-hold test
        // compares it.
        speech.SpeechBank = 9;
        SetSpeechSystem(&speech);
        // Detail 5 gives the full sparkle count and lies above the alerts' lower limit of 3. Tests
        // that need less lower it themselves.
        GetSettings().Video.MachineSpecLevel = 5;
    }
    void TearDown() override
    {
        // The speech system is a member of this fixture and the clock override captures this, so
        // both global hooks must be dropped before the fixture is destroyed.
        SetSpeechSystem(nullptr);
        platform::SetClockOverride(nullptr);
        ControlPanelTest::TearDown();
    }
    RwInterface& Ui() { return static_cast<RwInterface&>(*face); }
    void AtMs(uint64_t ms) { micros = ms * 1000; }
    void Frames(int32_t n, uint64_t msEach = 16)
    {
        for (int32_t i = 0; i < n; ++i) {
            // The clock moves before the update, so even the first update sees msEach elapsed.
            // Frames(20, 20) ends 400 ms later, Frames(34) 544 ms later.
            micros += msEach * 1000;
            face->UpdateRewardShow();
        }
    }
    // Runs frames until the speech queue is emptied (the line was said)
    // and the tablet finishes; answers the frames run.
    int32_t RunUntilNext(int32_t index, int32_t limit = 2000)
    {
        for (int32_t i = 0; i < limit; ++i) {
            // Emptying the queue before each update is what makes the line count as spoken; with a
            // request left queued, the show would go on waiting for it.
            speech.QueuedCount = 0;
            Frames(1);
            // The end of the last reward is told by RewardsDone, as there may be no next index to
            // move to.
            if (face->RewardIndex != index || face->RewardsDone)
                return i + 1;
        }
        // With the default limit this means 2000 frames of 16 ms, or 32 seconds on the test clock,
        // without a change.
        return -1;
    }
    QvPoint Centre(int32_t window, int32_t n)
    {
        QvRect r;
        Gadget(window, n)->GetScreenRect(r);
        return QvPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    uint64_t micros = 10'000'000;
    RwEngine rwEngine;
    CSpeechSystem speech;
};

TEST_F(RewardTabletsTest, TheTableHasFiftyTwoRowsEndedByMinusOne)
{
    const auto* rows = CDefaultPlayerInterface::RewardTable();
    for (int32_t i = 0; i < CDefaultPlayerInterface::kRewardRowCount; ++i)
        EXPECT_EQ(rows[i].Id, i);
    // The end mark sits one past the counted rows, so the table holds kRewardRowCount + 1 entries
    // and this index is valid.
    EXPECT_EQ(rows[CDefaultPlayerInterface::kRewardRowCount].Id, -1);
    EXPECT_EQ(rows[7].PreviousTextId, 283);
    EXPECT_EQ(rows[7].CurrentTextId, 1368);
    EXPECT_EQ(rows[20].PreviousTextId, 0);
    EXPECT_EQ(CDefaultPlayerInterface::RewardPages()[48], 1);
}

TEST_F(RewardTabletsTest, EachPreviousRewardFliesToItsTabOrTheTalisman)
{
    // Window 18's tabs by Param2; a page without a tab takes the first.
    for (int32_t id = 1; id < CDefaultPlayerInterface::kRewardRowCount; ++id) {
        // Ids start at 1 because a zero in the list means no reward. Only the first slot changes,
        // so each pass shows a single reward.
        world.PreviousRewardId[0] = uint8_t(id);
        ASSERT_EQ(face->ShowPreviousRewards(), 1) << id;
        QvPoint expected;
        // These four ids do not use the page table: they fly to the first gadget of window 41.
        if (id == 30 || (id >= 49 && id <= 51)) {
            expected = Centre(41, 0);
        } else {
            ASSERT_EQ(face->GetPanelTabCentre(expected, CDefaultPlayerInterface::RewardPages()[id]), 1);
        }
        EXPECT_EQ(face->RewardTablet.TargetX, float(expected.x)) << id;
        EXPECT_EQ(face->RewardTablet.TargetY, float(expected.y)) << id;
        EXPECT_EQ(face->RewardTablet.Scale, 0.75f);
        EXPECT_EQ(face->RewardTablet.TargetScale, 0.0f);
        // Whole-number division drops the fraction: id 7 gives 28672 / 52 = 551, the same frame
        // position the call to arms alert uses.
        EXPECT_EQ(face->RewardTablet.FramePosition, id * 4096 / 52);
    }
    QvPoint creatureTab;
    // Page 0 has no tab of its own here, so its centre must equal that of window 18's first
    // gadget.
    ASSERT_EQ(face->GetPanelTabCentre(creatureTab, 0), 1);
    const QvPoint first = Centre(18, 0);
    EXPECT_EQ(creatureTab.x, first.x);
    EXPECT_EQ(creatureTab.y, first.y);
}

TEST_F(RewardTabletsTest, TheTabletArrivesInExactlyThirtyTwoSteps)
{
    struct Case {
        bool current;
        float endScale;
    };
    // A previous reward shrinks to nothing as it arrives, while a current one ends at 0.75 and
    // stays visible.
    for (const Case& c : {Case{false, 0.0f}, Case{true, 0.75f}}) {
        world.PreviousRewardId[0] = 5;
        world.CurrentRewardId[0] = 5;
        ASSERT_EQ(c.current ? face->ShowCurrentRewards() : face->ShowPreviousRewards(), 1);
        auto& t = face->RewardTablet;
        for (int32_t step = 0; step < 31; ++step) {
            face->StepTablet(t);
            // The early-arrival check bears on the previous show only; for the current one the
            // last term makes the condition false.
            EXPECT_FALSE(t.X == t.TargetX && t.Y == t.TargetY && t.Scale == t.TargetScale && !c.current) << step;
        }
        face->StepTablet(t);
        EXPECT_EQ(t.Step, 32);
        // Exact comparison is meant: the last step must land on the target itself, with no
        // rounding left over from 32 additions.
        EXPECT_EQ(t.X, t.TargetX);
        EXPECT_EQ(t.Y, t.TargetY);
        EXPECT_EQ(t.Scale, c.endScale);
        // After arrival the scale alternates between 95 percent and full size: 0.75, then 0.7125,
        // then 0.75 again. For the previous show both values are 0.
        face->StepTablet(t);
        EXPECT_FLOAT_EQ(t.Scale, c.endScale * 0.95f);
        face->StepTablet(t);
        EXPECT_EQ(t.Scale, c.endScale);
    }
}

TEST_F(RewardTabletsTest, PreviousListsTheirSpeechAndTheirEnd)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> ids;
        std::vector<uint8_t> shown;
    };
    // These cover where a list ends (at a zero or when its slots run out) and that an id outside
    // the table is passed over without ending the list.
    const Case cases[] = {
        {"empty", {0}, {}},
        {"one", {5, 0}, {5}},
        {"five of six", {5, 6, 7, 8, 12, 18}, {5, 6, 7, 8, 12}},
        {"unknown id skipped", {5, 200, 6, 0}, {5, 6}},
        {"unknown first", {99, 7, 0}, {7}},
    };
    for (const Case& c : cases) {
        // Slots beyond the case's ids are set to zero, which also removes ids left by the case
        // before.
        for (int32_t i = 0; i < kRewardIdCount; ++i)
            world.PreviousRewardId[i] = i < int32_t(c.ids.size()) ? c.ids[size_t(i)] : 0;
        const int32_t shown = face->ShowPreviousRewards();
        EXPECT_EQ(shown, c.shown.empty() ? 0 : 1) << c.name;
        std::vector<uint8_t> seen;
        std::vector<int32_t> said;
        for (int32_t guard = 0; guard < 20 && !face->RewardsDone; ++guard) {
            // The id is read before any frame runs, since the show call or the preceding advance
            // has already chosen it.
            seen.push_back(face->RewardShownId);
            // One frame lets the show queue its line. The sample must be noted now, because
            // RunUntilNext empties the queue on its first pass.
            Frames(1);
            if (speech.QueuedCount)
                said.push_back(speech.Queue[0].sample);
            // The index is passed by value, so the helper compares later frames with the reward
            // that was showing on entry.
            ASSERT_NE(RunUntilNext(face->RewardIndex), -1) << c.name;
        }
        EXPECT_EQ(seen, c.shown) << c.name;
        ASSERT_EQ(said.size(), c.shown.size()) << c.name;
        // The sample number is the text id plus one: reward 7, with text 283, is spoken as sample
        // 284.
        for (size_t i = 0; i < said.size(); ++i)
            EXPECT_EQ(said[i], CDefaultPlayerInterface::RewardTable()[c.shown[i]].PreviousTextId + 1) << c.name;
        EXPECT_EQ(face->IsRewardShowActive(), 0) << c.name;
    }
}

TEST_F(RewardTabletsTest, ACurrentRewardWithoutALineHoldsTwoSecondsThenTheNextFollows)
{
    world.CurrentRewardId[0] = 49;   // a talisman: no line
    world.CurrentRewardId[1] = 5;
    // An unrelated request is placed in the queue so that the test can see the new show remove it.
    speech.Queue[0] = SpeechRequest{77, 9, 0};
    speech.QueuedCount = 1;
    ASSERT_EQ(face->ShowCurrentRewards(), 1);
    EXPECT_EQ(speech.QueuedCount, 0);   // stopped
    EXPECT_EQ(face->PendingSpeechFlag, 0);
    const uint64_t start = micros;
    // 34 frames of 16 ms cover the 32 steps of the flight. The loop after it stops at ten seconds,
    // so a show that never advances fails the checks instead of hanging.
    Frames(34);
    // Arrived, particles gone soon after, then two seconds of hold.
    while (face->RewardIndex == 0 && micros - start < 10'000'000)
        Frames(1);
    EXPECT_EQ(face->RewardIndex, 1);
    EXPECT_EQ(face->RewardShownId, 5);
    EXPECT_GE(micros - start, 2'000'000u);
    // The upper bound leaves room for about half a second of flight and the fading sparkles on top
    // of the two-second hold.
    EXPECT_LT(micros - start, 3'000'000u);
    // The next reward's line is queued on a frame after the index changes, not by the change
    // itself.
    Frames(1);
    ASSERT_EQ(speech.QueuedCount, 1);
    EXPECT_EQ(speech.Queue[0].sample, 1370 + 1);
    EXPECT_EQ(speech.Queue[0].bank, 9u);
}

TEST_F(RewardTabletsTest, TheCurrentShowsEndQueuesItsCommandsAndLeavesTheRecordToTheTurn)
{
    struct Case {
        const char* name;
        int32_t flag20;
        uint32_t playerFlags;
        std::vector<std::string> commands;
    };
    // Each string is a command type and its parameters. The first case sets both conditions and
    // expects only the LevelEndFlag20 commands, so that flag takes precedence over bit 21.
    const Case cases[] = {
        {"bit 20", 1, 1u << 21, {"86:0,0,0", "134:0,0,0"}},
        {"bit 21", 0, 1u << 21, {"86:1,0,0", "1:0,0,0"}},
        {"neither", 0, 0, {}},
    };
    for (const Case& c : cases) {
        world.CurrentRewardId[0] = 0;
        face->LevelEndFlag20 = c.flag20;
        world.player.PlayerFlags = c.playerFlags;
        world.player.CurrentRewardsShown = 0;
        // Reading the issued commands also empties them, so this call discards whatever the
        // previous case left behind.
        Issued();
        // An empty list returns 0, yet the end of the show must still be handled by the frames
        // that follow.
        EXPECT_EQ(face->ShowCurrentRewards(), 0);
        Frames(20, 20);   // 400 ms: not yet
        EXPECT_TRUE(Issued().empty()) << c.name;
        // This brings the total to 600 ms, so the end commands must come between 400 and 600 ms
        // after the call.
        Frames(10, 20);
        EXPECT_EQ(Issued(), c.commands) << c.name;
        EXPECT_EQ(face->LevelEndFlag20, 0) << c.name;
        EXPECT_EQ(face->RewardShowEnded, c.commands.empty() ? 0 : 1) << c.name;
        // The record is the turn's to change.
        EXPECT_EQ(world.player.PlayerFlags, c.playerFlags) << c.name;
        EXPECT_EQ(world.player.CurrentRewardsShown, 0u) << c.name;
        // Once handled, never again; with neither bit the check repeats.
        Frames(5);
        EXPECT_TRUE(Issued().empty()) << c.name;
        if (c.commands.empty()) {
            // With neither condition met the show has not been marked ended, so a flag raised
            // later is picked up on the very next frame.
            face->LevelEndFlag20 = 1;
            Frames(1);
            EXPECT_EQ(Issued(), (std::vector<std::string>{"86:0,0,0", "134:0,0,0"}));
        }
    }
}

TEST_F(RewardTabletsTest, TheShowIsActiveOnlyOutsideTheBlockingModes)
{
    CCamera camera;
    struct Case {
        int32_t mode;
        bool paused;
        bool gui;
        bool busy;
        int32_t active;
    };
    // Modes 2, 7 and 18 block the show, as do a pause and a hidden GUI. A locked camera blocks it
    // in mode 3 but not in modes 10 and 11.
    const Case cases[] = {
        {3, false, true, false, 1},  {2, false, true, false, 0}, {7, false, true, false, 0},
        {18, false, true, false, 0}, {3, true, true, false, 0},  {3, false, false, false, 0},
        {3, false, true, true, 0},   {10, false, true, true, 1}, {11, false, true, true, 1},
    };
    world.PreviousRewardId[0] = 5;
    for (const Case& c : cases) {
        ASSERT_EQ(face->ShowPreviousRewards(), 1);
        rwEngine.mode = c.mode;
        // The mode is set on both the engine and the camera, so the result does not depend on
        // which one is asked.
        camera.Mode = c.mode;
        camera.LockCount = c.busy ? 1 : 0;
        rwEngine.camera = &camera;
        manager.Paused = c.paused ? 1 : 0;
        face->GuiEnabled = c.gui ? 1 : 0;
        EXPECT_EQ(face->IsRewardShowActive(), c.active) << c.mode << c.paused << c.gui << c.busy;
        // A current show runs whatever the GUI and camera say, outside the
        // blocking modes.
        world.CurrentRewardId[0] = 5;
        face->ShowCurrentRewards();
        const bool blocked = c.mode == 2 || c.mode == 7 || c.mode == 18 || c.paused;
        EXPECT_EQ(face->IsRewardShowActive(), blocked ? 0 : 1);
    }
    manager.Paused = 0;
    // The camera is a local of this test, so the engine must let go of its address before it goes
    // out of scope.
    rwEngine.camera = nullptr;
}

TEST_F(RewardTabletsTest, AlertsFlyOnceAreRefusedBelowDetailThreeAndStartAtTheirPoints)
{
    // Below detail 3 nothing starts.
    GetSettings().Video.MachineSpecLevel = 2;
    face->ShowFightAlert(0, 0);
    face->ShowAlarmAlert(0, 0);
    face->ShowCallToArmsAlert(4096, 4096);
    EXPECT_EQ(face->IsRewardShowActive(), 0);
    GetSettings().Video.MachineSpecLevel = 3;

    face->ShowFightAlert(0, 0);
    ASSERT_EQ(face->FightAlertActive, 1);
    // Taken by value, so these checks read the tablet as it was at the start, whatever later
    // frames do to it.
    const auto fight = face->FightTablet;
    EXPECT_EQ(fight.X, 1840.0f / 4);
    EXPECT_EQ(fight.Y, 240.0f / 4);
    // This is row 31's face: 31 * 4096 / 52 with the fraction dropped.
    EXPECT_EQ(fight.FramePosition, 2441);
    EXPECT_EQ(fight.Scale, 0.15f);
    // The fight tablet waits before its first step, unlike the call to arms below, whose next step
    // time of 0 is already due.
    EXPECT_EQ(fight.NextStepTime, fight.StartTime + 2000);
    QvPoint key1;
    ASSERT_EQ(face->GetAlertButtonCentre(key1, 1), 1);
    EXPECT_EQ(fight.TargetX, float(key1.x));
    // A second fight while one flies: still one tablet, unchanged.
    Frames(3);
    const auto flying = face->FightTablet;
    face->ShowFightAlert(0, 0);
    EXPECT_EQ(face->FightTablet.StartTime, flying.StartTime);
    EXPECT_EQ(face->FightTablet.X, flying.X);

    face->ShowAlarmAlert(0, 0);
    EXPECT_EQ(face->AlarmTablet.X, 2400.0f / 4);
    EXPECT_EQ(face->AlarmTablet.Angles[0], 1536);

    // A call to arms off screen starts at (530, 60); a visible one at its
    // projection, with steps at once.
    face->ShowCallToArmsAlert(4096, 4096);
    EXPECT_EQ(face->CallToArmsTablet.X, 530.0f);
    EXPECT_EQ(face->CallToArmsTablet.Y, 60.0f);
    EXPECT_EQ(face->CallToArmsTablet.FramePosition, 551);
    EXPECT_EQ(face->CallToArmsTablet.NextStepTime, 0u);
    // Clearing the flag by hand ends the first alert; while it is set, a new one would be refused
    // and the old start point kept.
    face->CallToArmsAlertActive = 0;
    rwEngine.visible = 1;
    face->ShowCallToArmsAlert(4096, 4096);
    EXPECT_EQ(face->CallToArmsTablet.X, 200.0f);
    EXPECT_EQ(face->CallToArmsTablet.Y, 150.0f);

    // All three fly and end; the alarm's first angle holds until its step.
    EXPECT_EQ(face->IsRewardShowActive(), 1);
    // 400 frames of 16 ms make 6.4 seconds, enough for the delayed starts, the 32 steps and the
    // last sparkles.
    Frames(400);
    EXPECT_EQ(face->FightAlertActive, 0);
    EXPECT_EQ(face->AlarmAlertActive, 0);
    EXPECT_EQ(face->CallToArmsAlertActive, 0);
    EXPECT_EQ(face->IsRewardShowActive(), 0);
}

TEST_F(RewardTabletsTest, SparklesAreHalvedBelowDetailFiveAndOnlySpawnInFlight)
{
    struct Case {
        int32_t detail;
        size_t perFrame;
    };
    for (const Case& c : {Case{5, 16}, Case{4, 8}, Case{9, 16}}) {
        GetSettings().Video.MachineSpecLevel = c.detail;
        // Without this the alert of the previous case would still be active and its used tablet
        // would be kept.
        face->CallToArmsAlertActive = 0;
        face->ShowCallToArmsAlert(0, 0);
        auto& t = face->CallToArmsTablet;
        // Drawing, not stepping, is what spawns sparkles, so a single call gives one frame's
        // worth.
        face->DrawTablet(t);
        EXPECT_EQ(t.Particles.size(), c.perFrame) << c.detail;
        for (const auto& p : t.Particles) {
            EXPECT_GE(p.Life, 8);
            EXPECT_LE(p.Life, 11);
            EXPECT_GE(p.VelocityX, -2.0f);
            EXPECT_LT(p.VelocityX, 2.0f);
        }
        // Step 32 is the arrived state. The list is emptied first so that sparkles from the flight
        // are not mistaken for new ones.
        t.Step = 32;
        t.Particles.clear();
        face->DrawTablet(t);
        EXPECT_TRUE(t.Particles.empty());
    }
    // Before its first step a delayed tablet spawns nothing either.
    face->FightAlertActive = 0;
    face->ShowFightAlert(0, 0);
    face->DrawTablet(face->FightTablet);
    EXPECT_TRUE(face->FightTablet.Particles.empty());
}

TEST_F(RewardTabletsTest, ResourcesLoadAndOnlyTheAlarmFailsTheAttachStep)
{
    EXPECT_EQ(face->LoadRewardResources(), 1);
    // There is a single Tablet load because the reward and fight tablets share one mesh handle, as
    // checked below.
    EXPECT_EQ(rwEngine.loads,
              (std::vector<std::string>{"TabletSparkle#3", "Tablet#5", "Trap_Alarm(Rings)#6"}));
    EXPECT_EQ(face->TabletSparkle.Kind, 3);
    EXPECT_EQ(face->RewardTablet.Mesh.Kind, 5);
    EXPECT_EQ(face->FightTablet.Mesh.Handle, face->RewardTablet.Mesh.Handle);
    EXPECT_EQ(face->AlarmTablet.Mesh.Kind, 6);
    EXPECT_EQ(face->AlarmTablet.FrameCount, 16);
    EXPECT_EQ(face->AlarmTablet.FramesPerSecond, 60);
    face->FreeRewardResources();
    EXPECT_EQ(face->TabletSparkle.Kind, 0);
    // A missing sparkle or tablet mesh is tolerated and the load still answers 1; only the alarm's
    // mesh makes it answer 0.
    for (const char* failing : {"TabletSparkle", "Tablet"}) {
        rwEngine.failing = failing;
        EXPECT_EQ(face->LoadRewardResources(), 1) << failing;
    }
    rwEngine.failing = "Trap_Alarm(Rings)";
    EXPECT_EQ(face->LoadRewardResources(), 0);
}

TEST_F(RewardTabletsTest, ABattleShowsTheFightAlert)
{
    GetSettings().Video.MachineSpecLevel = 3;
    // The call goes through the base type, so it checks that the virtual call reaches the fight
    // alert. Detail 3, set above, is the lowest at which alerts start.
    CPlayerInterface& base = *face;
    base.ShowBattleAlert();
    EXPECT_EQ(face->FightAlertActive, 1);
}

} // namespace
