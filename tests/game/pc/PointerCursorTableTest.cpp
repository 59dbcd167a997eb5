// The cursor table and its animators without a world: every state's
// image, frames, size, hot spot, rate and handler; the scaled sizes
// (unsigned, truncated) and hot spots (truncated toward zero) at three
// screen sizes; the animators' immediate and handled requests, the slap's
// four kept frames and its one sample, the hold and cast cycle ends on an
// injected clock; the pending entry's 54 stored bytes; and the drag
// corner's limit per axis.
#include "game/pc/PlayerCursor.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/pc/DefaultPlayerInterface.h"
#include "game/support/WorldDoubles.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"
#include "sound/SoundSystem.h"
#include "tools/CursorArt.h"

namespace {

// A sound double that also records the plain plays and names a hand bank.
class CursorTableSound : public gametest::RecordingSound {
public:
    // Plain plays go to a list of their own, apart from the positioned ones in played, so a test
    // can tell which call was made.
    SoundHandle PlaySound(SoundHandle, SoundBankHandle bank, int32_t sample) override
    {
        plain.push_back({bank, sample});
        return 0;
    }
    // HandSamples counts only plays from this bank number, so a sample taken from another bank is
    // not mistaken for the hand's.
    SoundBankHandle GetHandBank() override { return 55; }
    std::vector<std::pair<SoundBankHandle, int32_t>> plain;
};

// Gives each test a new interface, a recording sound system and a clock that moves only through
// Advance. The animators work out their frame in Animate, so a test advances the clock, calls
// Animate and only then looks at the frame or makes a request that depends on it.
class CursorTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manual clock must exist before InitTimer, so that the timer starts from it.
        clock.emplace(uint64_t(1000) * 1000000);
        InitTimer();
        SetSoundSystem(&sound);
        face = std::make_unique<CDefaultPlayerInterface>();
        // The two coordinates differ and are not zero, so a sample played at the origin or with x
        // and y swapped is not counted by HandSamples.
        face->Pick.WorldX = 4096 * 3 + 100;
        face->Pick.WorldY = 4096 * 5 + 200;
    }
    void TearDown() override
    {
        // The interface goes first, while the sound double is still installed; the timer is
        // started again last, once the manual clock is gone.
        face.reset();
        SetSoundSystem(nullptr);
        clock.reset();
        InitTimer();
    }
    void Advance(uint32_t ms) { clock->AdvanceMilliseconds(ms); }
    // Samples played at the pick point from the hand's bank.
    int32_t HandSamples(int32_t sample) const
    {
        int32_t count = 0;
        for (const auto& played : sound.played)
            if (played.bank == 55 && played.sample == sample && played.x == face->Pick.WorldX &&
                played.y == face->Pick.WorldY && played.z == kCursorSoundHeight)
                ++count;
        return count;
    }

    std::optional<platform::ManualClock> clock;
    CursorTableSound sound;
    std::unique_ptr<CDefaultPlayerInterface> face;
};

TEST(CursorTable, EveryStateAsListed)
{
    struct Row {
        const char* image;
        int32_t frames, width, height, hotX, hotY, rate;
        CursorHandler handler;
    };
    // A row's index is its state number, so the order matters. States 3 and 12 have equal entries
    // but remain separate states. The negative hot x of state 9 puts its hot spot left of the
    // picture.
    const Row rows[kCursorStateCount] = {
        {nullptr, 1, 0, 0, 0, 0, 1, &CursorPlainHandler},
        {"Point.png", 41, 82, 53, 2, 17, 30, &CursorPlainHandler},
        {"SmallPoint.png", 1, 42, 20, 2, 2, 1, &CursorPlainHandler},
        {"Idle.png", 1, 83, 39, 2, 4, 30, &CursorPlainHandler},
        {"PickAxeHold.png", 1, 84, 86, 4, 51, 1, &CursorPlainHandler},
        {"PickAxeTag.png", 1, 88, 65, 7, 30, 30, &CursorTagHandler},
        {"PickAxeHoldTagging.png", 1, 88, 65, 7, 30, 1, &CursorPlainHandler},
        {"HoldThing.png", 1, 74, 70, 8, 42, 15, &CursorHoldHandler},
        {"DropThing.png", 14, 88, 103, 2, 64, 30, &CursorHoldHandler},
        {"HoldGold.png", 1, 63, 43, -18, 7, 15, &CursorHoldHandler},
        {"DropGold.png", 16, 87, 95, 5, 59, 30, &CursorHoldHandler},
        {"Slap.png", 15, 126, 99, 2, 64, 30, &CursorSlapHandler},
        {"Idle.png", 1, 83, 39, 2, 4, 30, &CursorPlainHandler},
        {"SpellCast.png", 12, 87, 104, 1, 65, 30, &CursorCastHandler},
        {"SpellPossess.png", 6, 64, 64, 32, 32, 15, &CursorPlainHandler},
        {"SpellPossessNoGo.png", 1, 64, 64, 32, 32, 1, &CursorPlainHandler},
    };
    for (int32_t state = 0; state < kCursorStateCount; ++state) {
        SCOPED_TRACE(state);
        const CursorStateEntry& entry = GetCursorStateEntry(state);
        const Row& row = rows[state];
        // A missing image is compared as an empty string, because a std::string must not be built
        // from a null pointer.
        EXPECT_EQ(entry.Image ? std::string(entry.Image) : std::string(), row.image ? std::string(row.image) : "");
        EXPECT_EQ(entry.Frames, row.frames);
        EXPECT_EQ(entry.Width, row.width);
        EXPECT_EQ(entry.Height, row.height);
        EXPECT_EQ(entry.HotX, row.hotX);
        EXPECT_EQ(entry.HotY, row.hotY);
        EXPECT_EQ(entry.FramesPerSecond, row.rate);
        EXPECT_EQ(entry.Handler, row.handler);
    }
    // A state past either end of the table gives entry 0 itself, checked by address, so callers
    // always get a valid entry.
    EXPECT_EQ(&GetCursorStateEntry(16), &GetCursorStateEntry(0));
    EXPECT_EQ(&GetCursorStateEntry(-1), &GetCursorStateEntry(0));
    EXPECT_STREQ(kToolIconNames[0], "gui\\cursors\\I-Dig");
    EXPECT_STREQ(kToolIconNames[kToolIconNoGo], "gui\\cursors\\I-No_Go");
    EXPECT_STREQ(kToolIconNames[12], "gui\\cursors\\I-Transfer");
}

// Widths and hot x scale by screen width / 640, heights and hot y by screen height / 480. State 1
// at 1600 x 1200 has a factor of 2.5: 82 gives 205, 53 gives 132.5 and is cut to 132, and hot y 17
// gives 42.5, cut to 42.
TEST(CursorTable, ScaledSizesTruncateAndHotSpotsTruncateTowardZero)
{
    struct Case {
        int32_t state, width, height;
        uint32_t frameWidth, frameHeight;
        int32_t hotX, hotY;
    };
    const Case cases[] = {
        {9, 1024, 768, 100, 68, -28, 11},   // -18 x 1024 / 640 = -28.8
        {9, 640, 480, 63, 43, -18, 7},
        {9, 800, 600, 78, 53, -22, 8},      // -22.5 truncates to -22, not -23
        {11, 800, 600, 157, 123, 2, 80},
        {1, 1600, 1200, 205, 132, 5, 42},
        {0, 1024, 768, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " at " + std::to_string(c.width));
        const CursorScale scale = ScaleCursorState(c.state, c.width, c.height);
        EXPECT_EQ(scale.FrameWidth, c.frameWidth);
        EXPECT_EQ(scale.FrameHeight, c.frameHeight);
        EXPECT_EQ(scale.HotX, c.hotX);
        EXPECT_EQ(scale.HotY, c.hotY);
    }
}

// The second argument of SetState chooses the path: 1 sets the state at once without asking a
// handler, 0 lets the handlers take part. Either way a state outside the table changes nothing.
TEST_F(CursorTableTest, ImmediateRequestsSkipTheHandlersAndRestartTheCycle)
{
    CursorAnimator& tool = face->ToolCursor;
    tool.SetState(kCursorPickAxeTag, 1);
    EXPECT_EQ(tool.State, kCursorPickAxeTag);
    EXPECT_EQ(tool.Frame, 0u);
    EXPECT_EQ(tool.StartTime, GetTimerMilliseconds());
    EXPECT_TRUE(sound.plain.empty()) << "the tag's enter sound is a handler's";
    EXPECT_TRUE(sound.played.empty());
    // Out of the table: ignored.
    tool.SetState(16, 0);
    // Unlike GetCursorStateEntry, which maps 16 to entry 0, SetState keeps the current state.
    EXPECT_EQ(tool.State, kCursorPickAxeTag);
}

// The frame is the time since StartTime x rate / 1000, truncated: 100 x 30 / 1000 = 3.
TEST_F(CursorTableTest, PointAnimatesAtThirtyFramesASecondAndWraps)
{
    CursorAnimator& hand = face->HandCursor;
    hand.SetState(kCursorPoint, 1);
    Advance(100);
    hand.Animate();
    EXPECT_EQ(hand.Frame, 3u);
    Advance(1300);  // 1400 ms: frame 42 is past the 41 frames
    hand.Animate();
    EXPECT_EQ(hand.State, kCursorPoint);
    EXPECT_EQ(hand.Frame, 0u);
    // The wrap starts a new cycle at the present time; the overshoot is dropped, so frame 42 of 41
    // becomes 0 and not 1.
    EXPECT_EQ(hand.StartTime, GetTimerMilliseconds());
}

// While the slap shows an early frame its handler turns down other requests, so the blow is seen
// before the cursor changes. The times add up from the start: 70 ms is frame 2, 100 ms frame 3 and
// 135 ms frame 4 (4.05 truncated).
TEST_F(CursorTableTest, ASlapKeepsItsFirstFourFramesAndPlaysItsSampleOnce)
{
    CursorAnimator& over = face->OverrideCursor;
    over.SetState(kCursorSlap, 0);
    ASSERT_EQ(over.State, kCursorSlap);
    // Frame 2 (70 ms at 30 a second): a request keeps the slap.
    Advance(70);
    over.Animate();
    ASSERT_EQ(over.Frame, 2u);
    over.SetState(kCursorIdle, 0);
    EXPECT_EQ(over.State, kCursorSlap);
    EXPECT_EQ(HandSamples(kSlapSample), 0) << "not before frame 3";
    Advance(30);
    over.Animate();
    EXPECT_EQ(over.Frame, 3u);
    EXPECT_EQ(HandSamples(kSlapSample), 1);
    // The clock has not moved, so this is frame 3 again; the frame number alone cannot decide
    // whether the sample is due.
    over.Animate();
    EXPECT_EQ(HandSamples(kSlapSample), 1) << "once a slap";
    // Frame 4: the request switches.
    Advance(35);
    over.Animate();
    ASSERT_EQ(over.Frame, 4u);
    over.SetState(kCursorIdle, 0);
    EXPECT_EQ(over.State, kCursorIdle);
    EXPECT_EQ(over.Frame, 0u);
}

// At 200 ms the animator goes straight to frame 6, and the sample still plays: frame 3 need only
// be reached or passed, so a slow frame rate does not lose it.
TEST_F(CursorTableTest, AFinishedSlapFallsBackToTheDefaultAndPlaysAgainNextTime)
{
    CursorAnimator& over = face->OverrideCursor;
    over.SetState(kCursorSlap, 0);
    Advance(200);
    over.Animate();
    EXPECT_EQ(HandSamples(kSlapSample), 1);
    Advance(400);  // 600 ms: frame 18 of 15
    over.Animate();
    EXPECT_EQ(over.State, 0) << "the slap refuses its cycle end";
    // A new slap makes the sample due again; 120 ms is frame 3 (3.6 truncated), and the count goes
    // from 1 to 2.
    over.SetState(kCursorSlap, 0);
    Advance(120);
    over.Animate();
    EXPECT_EQ(HandSamples(kSlapSample), 2);
}

TEST_F(CursorTableTest, HoldAndCastCycleEnds)
{
    // Nothing in hand: the hold refuses and the hand shows its default.
    CursorAnimator& hand = face->HandCursor;
    // A default other than 0 shows that the fallback reads DefaultState and does not simply clear
    // the state.
    hand.DefaultState = kCursorPoint;
    hand.SetState(kCursorDropThing, 0);
    ASSERT_EQ(hand.State, kCursorDropThing);
    Advance(500);  // 15 frames of 14
    hand.Animate();
    EXPECT_EQ(hand.State, kCursorPoint);
    // The cast ends on the tool cursor's idle state; flags bit 1 kept.
    CursorAnimator& tool = face->ToolCursor;
    face->Flags = 0x02;
    tool.SetState(kCursorSpellCast, 0);
    // 450 x 30 / 1000 = 13.5, so frame 13, past the cast's 12. Unlike the refused hold above, the
    // cast picks its own next state and does not fall back to the default.
    Advance(450);  // 13 frames of 12
    tool.Animate();
    EXPECT_EQ(tool.State, kCursorIdle2);
    EXPECT_EQ(face->Flags, 0x02);
}

// The cursors are set from the lowest rank to the highest, so each step shows the new one covering
// those set before it, which stay set.
TEST_F(CursorTableTest, TheOverrideShowsFirstThenTheToolThenTheHand)
{
    face->HandCursor.SetState(kCursorHoldThing, 1);
    EXPECT_EQ(face->ShownCursorState(), kCursorHoldThing);
    face->ToolCursor.SetState(kCursorPoint, 1);
    EXPECT_EQ(face->ShownCursorState(), kCursorPoint);
    face->OverrideCursor.SetState(kCursorSmallPoint, 1);
    EXPECT_EQ(face->ShownCursorState(), kCursorSmallPoint);
}

// The stored form is packed and little-endian: the four-byte Kind starts at offset 2, right after
// the two-byte Thing, where a struct in memory would normally have padding. The entry therefore
// has to be written field by field and not copied whole.
TEST(CursorTable, PendingEntryIsFiftyFourBytesFieldByField)
{
    PendingHandEntry entry;
    entry.Thing = 0x1234;
    entry.Kind = 6;
    entry.Owner = 0x0203;
    entry.PickedAt = 0xA1B2C3D4u;
    entry.DropRequested = 1;
    entry.DropSent = 0;
    entry.DropPick.ScreenX = 10;
    entry.DropPick.ScreenY = -2;
    entry.DropPick.TileX = 7;
    entry.DropPick.TileY = 8;
    entry.DropPick.WorldX = 0x12345;
    entry.DropPick.WorldY = 0x23456;
    entry.DropPick.Valid = 1;
    entry.DropPick.HitKind = 3;
    entry.DropPick.Tag = 0xBEEF;
    // One extra byte filled with 0xCC stands guard behind the entry and must survive Write.
    uint8_t bytes[kPendingHandEntryBytes + 1];
    std::fill(std::begin(bytes), std::end(bytes), uint8_t(0xCC));
    entry.Write(bytes);
    EXPECT_EQ(bytes[kPendingHandEntryBytes], 0xCC) << "54 bytes, not one more";
    // In order: Thing (2 bytes), Kind (4), Owner (2), PickedAt (4), DropRequested (4), DropSent
    // (4). The drop pick follows from byte 20, with its tag in the last two bytes.
    const uint8_t head[20] = {0x34, 0x12, 6, 0, 0, 0, 0x03, 0x02, 0xD4, 0xC3, 0xB2, 0xA1, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 20), std::vector<uint8_t>(head, head + 20));
    // -2 is stored as FE FF FF FF from byte 24, after the four bytes of the screen x.
    EXPECT_EQ(bytes[24], 0xFE) << "the screen y, little-endian";
    EXPECT_EQ(bytes[52], 0xEF);
    EXPECT_EQ(bytes[53], 0xBE);
    PendingHandEntry back;
    back.Read(bytes);
    EXPECT_EQ(back.Thing, entry.Thing);
    EXPECT_EQ(back.Kind, entry.Kind);
    EXPECT_EQ(back.Owner, entry.Owner);
    EXPECT_EQ(back.PickedAt, entry.PickedAt);
    EXPECT_EQ(back.DropRequested, 1);
    EXPECT_EQ(back.DropPick.ScreenY, -2);
    EXPECT_EQ(back.DropPick.WorldY, 0x23456);
    EXPECT_EQ(back.DropPick.HitKind, 3);
    EXPECT_EQ(back.DropPick.Tag, 0xBEEF);
}

// The limit is a distance from the start tile, so the corner lies at most max tiles away on each
// axis: from 10 with 9, a drag to 30 stops at 19 and one to 0 stops at 1. A drag of 9 thus spans
// 10 tiles, both ends counted.
TEST(CursorTable, TheDragCornerIsLimitedPerAxisInTheDragsDirection)
{
    struct Case {
        int32_t sc, sr, c, r, max, outC, outR;
    };
    const Case cases[] = {
        {10, 10, 30, 10, 9, 19, 10},   // 20 tiles east: 9
        {10, 10, 0, 25, 9, 1, 19},     // west and south, each axis alone
        {10, 10, 12, 8, 9, 12, 8},     // inside the limit
        {5, 5, 5, 5, 9, 5, 5},
        {10, 10, 40, 40, 0, 10, 10},   // no drag size: the start tile
    };
    for (const Case& c : cases) {
        // No case expects -1, so a result that was never written shows up as a failure.
        int32_t column = -1;
        int32_t row = -1;
        CDefaultPlayerInterface::LimitDragCorner(c.sc, c.sr, c.c, c.r, c.max, &column, &row);
        EXPECT_EQ(column, c.outC);
        EXPECT_EQ(row, c.outR);
    }
}

} // namespace

namespace {

// The pointer's names have no extension while the sample set's do, so .png is added before the
// compare. Icons are matched by index, which makes the order of both lists part of the rule.
TEST(CursorTableToolIcons, TheSampleSetDrawsEveryToolIconThePointerLoads)
{
    const std::vector<tools::ToolIconPicture> icons = tools::ToolIconPictures();
    // The sizes must agree before the loop, which indexes icons up to kToolIconCount.
    ASSERT_EQ(icons.size(), size_t(kToolIconCount));
    for (int32_t i = 0; i < kToolIconCount; ++i)
        EXPECT_EQ(icons[size_t(i)].name, std::string(kToolIconNames[i]) + ".png");
}

} // namespace
