// The possession controls over a small attached world on a manual clock:
// the walking step (keys, collision with a wall, the view and Invert
// Mouse), the abilities with and without their hold, the attacks with
// their overlays, the packings as the world decodes them, and the overlay's
// timing and fade.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/bridge/Camera.h"
#include "game/creatures/Creature.h"
#include "game/loop/LocalCommunication.h"
#include "game/loop/TurnPacket.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/world/CommandTestSupport.h"
#include "library/Console.h"
#include "library/Settings.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"
#include "tools/AttackOverlayMeshes.h"

namespace {

// The map fixture's engine with a camera in possession and the 2-D
// primitives it is handed.
class PossessionTestEngine : public maptest::MapRecordingEngine {
public:
    // Holds one recorded draw call. The values are copied while the call runs, so a test can still
    // read them after the caller's render info has changed or gone.
    struct Primitive {
        int32_t x, y, layer;
        uint8_t tint[4];
        int32_t frame;
        uint32_t handle;
    };
    int32_t CreatePrimitive2D(int32_t x, int32_t y, float depth, CRenderInfo* info) override
    {
        // The depth loses its fraction and becomes the layer. With no render info the frame, the
        // handle and all four tint bytes stay 0, and info without an animation still gives handle
        // 0.
        Primitive p{x, y, int32_t(depth), {}, info ? info->CurrentFrame : 0,
                    info && info->Animation ? info->Animation->Handle : 0};
        if (info)
            for (int32_t i = 0; i < 4; ++i)
                p.tint[i] = info->Tint[i];
        primitives.push_back(p);
        return 1;
    }
    int32_t LoadResourceByName(const char* name, int32_t kind, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        // Each request is kept as name, hash sign and kind, so "Bite" of kind 5 becomes "Bite#5".
        // The request that is about to fail is recorded too. Handles count up from 401 because the
        // list has already grown, so none is 0 and none repeats until a test clears the list.
        loads.push_back(std::string(name) + "#" + std::to_string(kind));
        *handle = 400 + uint32_t(loads.size());
        // Just the resource named in failName reports 0. The handle has been written by then, so a
        // caller has to go by the result and not by the handle.
        return failName != name ? 1 : 0;
    }
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        if (index)
            *index = 1;
        return 1;
    }
    // Reads the mode from the same camera the tests move, so the 2 stored in SetUp is what the
    // controls see.
    int32_t GetCameraMode() override { return camera.Mode; }
    std::vector<Primitive> primitives;
    std::vector<std::string> loads;
    std::string failName;
};

constexpr uint8_t kWalkerType = 1;
constexpr int32_t kEyeHeight = 1500;

class PossessionControlsTest : public commandtest::CommandFixture {
protected:
    void SetUp() override
    {
        // The manual clock has to exist before InitTimer, and InitTimer has to run before the
        // fixture and the interface take their first times. TearDown follows the same rule in
        // reverse.
        clock.emplace(uint64_t(5000) * 1000);
        InitTimer();
        CommandFixture::SetUp();
        // The settings are shared by the whole process, so the old value is kept here and put back
        // in TearDown.
        savedInvert = GetSettings().Player.InvertMouse;
        GetSettings().Player.InvertMouse = 0;
        SetDefaultKeyBindings(GetSettings().Player.KeyTable, false);
        CDefaultPlayerInterface::ResetPossessionWalk();
        possessionEngine.camera.Mode = 2;
        manager.Engine = &possessionEngine;
        manager.World = world.get();
        manager.TurnsPerSecond = 4;
        OpenGrid(8, 8);
        // Floor covers tiles 1 to 6 of the 8 by 8 map, which leaves a closed ring of one tile
        // around it.
        FillRect(1, 1, 6, 6, maptest::kFloor, neutral);
        CreatureTypeData& type = DefineCreatureType(kWalkerType);
        type.ViewHeight = kEyeHeight;
        // If the creature's mode 0 speed is the plain 300, a 200 ms step is 300 * 4 * 200 / 1000 =
        // 240 units. The worked numbers in the tests below use this length.
        type.MovementSpeeds[0] = 300;
        type.MovementSpeeds[1] = 600;
        type.MovementSpeeds[2] = 100;
        type.Speed = 300;
        creature = AddCreature(kWalkerType, local, Centre(3), Centre(3));
        ASSERT_NE(creature, nullptr);
        // Possession is recorded by tag and not by pointer. It is set before the interface is
        // attached, so the attach already finds the engine, the world and the possessed creature
        // in place.
        Local().CreaturePossessed = creature->TagId;
        ASSERT_EQ(manager.AttachPlayerInterface(&ui, local), 1);
        ui.World = world.get();
        CCamera& camera = possessionEngine.camera;
        // The eye starts straight above the creature. With all angles 0 forward is -y and right is
        // +x, which gives the signs expected in the walking tests.
        camera.Position = CFixedVector{Centre(3), Centre(3), 3000};
        camera.ViewOffset = CFixedVector{};
        camera.Angles[0] = camera.Angles[1] = camera.Angles[2] = 0;
        // Throws away what attaching may have queued, so each test begins with an empty ring.
        Ring();
    }
    // The interface is detached while the manager still points at the engine it was attached with.
    // Then the manager gets the fixture's engine back, because the possession engine is destroyed
    // with this test.
    void TearDown() override
    {
        manager.DetachPlayerInterface();
        manager.Engine = &engine;
        GetSettings().Player.InvertMouse = savedInvert;
        // The walk's state is static and would outlive this object, so the next test would
        // otherwise measure its first step from this test's time.
        CDefaultPlayerInterface::ResetPossessionWalk();
        CommandFixture::TearDown();
        // The timer is set up again only once the manual clock is gone, so it doesn't go on using
        // a destroyed clock.
        clock.reset();
        InitTimer();
    }
    // Gives the live type and not a copy, so a change made through it counts from the next step or
    // key.
    CreatureTypeData& Type() { return *world->GetCreatureType(kWalkerType); }
    // Empties the command ring and returns its commands in the order they were sent. Nothing is
    // executed, so a walking step leaves the camera where it was and the next step starts from the
    // same place.
    std::vector<PlayerCommand> Ring()
    {
        std::vector<PlayerCommand> out;
        PlayerCommand command;
        while (manager.CommandRing.Pop(&command))
            out.push_back(command);
        return out;
    }
    // Empties the whole ring and keeps one type. Commands of other types are lost, so a test that
    // needs several types must call Ring once and look through the result.
    std::vector<PlayerCommand> Take(int32_t type)
    {
        std::vector<PlayerCommand> out;
        for (const PlayerCommand& c : Ring())
            if (c.Type == type)
                out.push_back(c);
        return out;
    }
    // A walking step after ms milliseconds with the given keys.
    CDefaultPlayerInterface::PossessionInput Keys(int32_t up, int32_t down, int32_t left, int32_t right)
    {
        CDefaultPlayerInterface::PossessionInput input;
        input.Up = up;
        input.Down = down;
        input.Left = left;
        input.Right = right;
        return input;
    }
    void Step(CDefaultPlayerInterface::PossessionInput input, uint32_t ms)
    {
        // Time moves before the stamp is taken, so the step measures exactly ms since the step
        // before it. The input is a copy, and the caller's Now stays as it was.
        clock->AdvanceMilliseconds(ms);
        input.Now = GetTimerMilliseconds();
        ui.PossessionStep(input);
    }
    // The step length of ms milliseconds in a movement mode.
    int32_t StepLength(int32_t mode, uint32_t ms)
    {
        // The speed is per turn, and the 4 matches TurnsPerSecond in SetUp: change one and the
        // other must follow. The product is taken in 64 bits so a long time can't overflow, and
        // the division drops the fraction.
        return int32_t(int64_t(creature->GetSpeedForMovementMode(mode)) * 4 * ms / 1000);
    }
    void PressAction(int32_t action)
    {
        // Goes through the key table, so the tests name actions and don't depend on which key is
        // bound. Only the press is sent, never a release.
        const KeyBinding& binding = GetSettings().Player.KeyTable[action];
        ui.OnKey(binding.Key, 1, binding.Modifiers);
    }

    // Optional, so that SetUp can choose when the clock is made and TearDown can destroy it before
    // the last InitTimer.
    std::optional<platform::ManualClock> clock;
    // Declared before the interface, so it is destroyed after it.
    PossessionTestEngine possessionEngine;
    CDefaultPlayerInterface ui;
    CCreature* creature = nullptr;
    int32_t savedInvert = 0;
};

TEST_F(PossessionControlsTest, UpWithDownStepsHalfALengthForwardAndEachKeyItsShare)
{
    const int32_t l = StepLength(0, 200);
    // The step must be long enough for the full, half and two-thirds shares to come out as clearly
    // different numbers.
    ASSERT_GT(l, 30);
    struct Expect {
        const char* what;
        int32_t up, down, left, right;
        int32_t dx, dy;
    };
    // For a length of 240 the moves are up -240, down +120, both together -120, and left or right
    // 160. Writing the third as l - l / 2 keeps it right for an odd length: 241 gives -121, since
    // the half is rounded down before it is taken off.
    const Expect cases[] = {
        {"up", 1, 0, 0, 0, 0, -l},
        {"down", 0, 1, 0, 0, 0, l / 2},
        {"up and down", 1, 1, 0, 0, 0, -(l - l / 2)},
        {"left", 0, 0, 1, 0, -(2 * l / 3), 0},
        {"right", 0, 0, 0, 1, 2 * l / 3, 0},
    };
    for (const Expect& c : cases) {
        // Without the reset the first step of a case would measure from the last step of the case
        // before.
        CDefaultPlayerInterface::ResetPossessionWalk();
        Step(Keys(0, 0, 0, 0), 0);   // the first step only starts the clock
        Ring();
        Step(Keys(c.up, c.down, c.left, c.right), 200);
        // Command 2 carries the eye's target as x, y and z in its three parameters.
        const std::vector<PlayerCommand> moves = Take(2);
        ASSERT_EQ(moves.size(), 1u) << c.what;
        EXPECT_EQ(moves[0].Param1, Centre(3) + c.dx) << c.what;
        EXPECT_EQ(moves[0].Param2, Centre(3) + c.dy) << c.what;
        // Walking: the floor plus the eye height (no bob amplitude).
        EXPECT_EQ(moves[0].Param3, world->GetFloorHeightAtPoint(creature->Position) + kEyeHeight) << c.what;
    }
    // No key, no move; the view still turns each step.
    Step(Keys(0, 0, 0, 0), 200);
    const std::vector<PlayerCommand> rest = Ring();
    // Standing still leaves just the two type 9 turns, one for the yaw and one for the tilt. They
    // are sent even when the mouse hasn't moved.
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].Type, 9);
    EXPECT_EQ(rest[1].Type, 9);
}

TEST_F(PossessionControlsTest, AWallStopsTheEyeACollisionRadiusShortAndItSlides)
{
    constexpr int32_t kRadius = 300;
    Type().Property136 = kRadius;
    SetTile(3, 2, maptest::kRock);
    CCamera& camera = possessionEngine.camera;
    // The rock tile ends at y = 3 * 4096, and the eye stands 500 units in front of that edge.
    camera.Position = CFixedVector{Centre(3), 3 * 4096 + 500, 3000};
    Step(Keys(0, 0, 0, 0), 0);
    Ring();
    const int32_t l = StepLength(0, 200);
    // Makes sure the step really reaches the wall's margin. With 240 the eye would come to 260
    // from the edge, inside the radius of 300, so it is held at 300.
    ASSERT_GT(l + kRadius, 500);
    // Straight at the wall: the eye stops a radius before the tile's edge.
    Step(Keys(1, 0, 0, 0), 200);
    std::vector<PlayerCommand> moves = Take(2);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].Param1, Centre(3));
    EXPECT_EQ(moves[0].Param2, 3 * 4096 + kRadius);
    // Forward and to the right: the free axis still moves.
    Step(Keys(1, 0, 0, 1), 200);
    moves = Take(2);
    ASSERT_EQ(moves.size(), 1u);
    // The camera hasn't moved, so this step also starts 500 from the edge. The y part is stopped
    // at the radius as before while the sideways two thirds, 160 for a length of 240, goes through
    // in full.
    EXPECT_EQ(moves[0].Param1, Centre(3) + 2 * l / 3);
    EXPECT_EQ(moves[0].Param2, 3 * 4096 + kRadius);
    // A long pause measures a huge step, cut to one tile's worth.
    camera.Position = CFixedVector{Centre(3), Centre(3), 3000};
    Step(Keys(0, 1, 0, 0), 3000000);
    moves = Take(2);
    ASSERT_EQ(moves.size(), 1u);
    // The down key takes half a length, yet the result is a whole tile. The share is therefore
    // taken before the cut, and the pause is long enough that half of it is still far over 4096.
    EXPECT_EQ(moves[0].Param2, Centre(3) + 4096);
}

TEST_F(PossessionControlsTest, FootstepsFallBesideTheEyeAndSplashInWater)
{
    Type().Property141 = 4;   // step rate
    Type().SoundBank = 77;
    // The dry pass has to come first, because the tile is turned to water and not turned back.
    for (const bool water : {false, true}) {
        if (water)
            SetTile(3, 3, maptest::kWater);
        CDefaultPlayerInterface::ResetPossessionWalk();
        sound.played.clear();
        Step(Keys(0, 0, 0, 0), 0);
        // 500 ms of walking: bob counter 10, phase 4 x 30 x 32 = 3840, past
        // both feet's thresholds by more than 2048.
        Step(Keys(1, 0, 0, 0), 500);
        ASSERT_EQ(sound.played.size(), 2u) << water;
        const auto& left = sound.played[0];
        const auto& right = sound.played[1];
        // Water moves both samples up by five, from 818 and 819 to 823 and 824, and the left foot
        // is played before the right.
        EXPECT_EQ(left.sample, water ? 823 : 818);
        EXPECT_EQ(right.sample, water ? 824 : 819);
        EXPECT_EQ(left.bank, 77u);
        // Facing 0: the left foot a quarter turn to the left of the eye.
        EXPECT_EQ(left.x, Centre(3) - 0x30000 / 16);
        EXPECT_EQ(right.x, Centre(3) + 0x30000 / 16);
        EXPECT_EQ(left.y, Centre(3));
        // The next step is not past the new thresholds.
        Step(Keys(1, 0, 0, 0), 50);
        EXPECT_EQ(sound.played.size(), 2u) << water;
    }
}

TEST_F(PossessionControlsTest, TilesOffTheMapOrInClosedRoomsDoNotPass)
{
    EXPECT_EQ(ui.IsTilePassableForPossessed(*creature, 3, 4), 1);
    EXPECT_EQ(ui.IsTilePassableForPossessed(*creature, 0, 0), 0);   // rock
    // The map is 8 wide, so 7 is the last valid index and 8 the first outside it.
    EXPECT_EQ(ui.IsTilePassableForPossessed(*creature, 8, 3), 0);   // past the edge
    EXPECT_EQ(ui.IsTilePassableForPossessed(*creature, -1, 3), 0);
    EXPECT_EQ(ui.IsTilePassableForPossessed(*creature, 3, 8), 0);
    // Lava needs the type's crossing permission (or flight); a room of
    // type 19 is closed to the walk.
    SetTile(3, 4, maptest::kLava);
    EXPECT_EQ(ui.IsTilePassableForPossessed(*creature, 3, 4), 0);
    // This one bit of the type opens the same lava tile that was refused just before.
    Type().TypeFlags |= 0x20u;
    EXPECT_EQ(ui.IsTilePassableForPossessed(*creature, 3, 4), 1);
    ASSERT_NE(AddRoom(19, local, {{4, 4}}), nullptr);
    EXPECT_EQ(ui.IsTilePassableForPossessed(*creature, 4, 4), 0);
    // Room 18 shows that a room as such doesn't close a tile; the room's type decides.
    ASSERT_NE(AddRoom(18, local, {{5, 4}}), nullptr);
    EXPECT_EQ(ui.IsTilePassableForPossessed(*creature, 5, 4), 1);
    SetTile(3, 4, maptest::kFloor, neutral);
    // Walking to the map's far edge: the target is clamped to the map and
    // the step ends inside it.
    FillRect(1, 1, 7, 6, maptest::kFloor, neutral);
    // The floor now runs up to column 7, so it is the map's end and not rock that stops the eye.
    // It stands 10 units short of 32768, and a step of 240 would carry it past.
    possessionEngine.camera.Position = CFixedVector{8 * 4096 - 10, Centre(3), 3000};
    // A full circle is 2048, so 512 is a quarter turn.
    possessionEngine.camera.Angles[0] = 512;   // facing +x
    Step(Keys(0, 0, 0, 0), 0);
    Ring();
    Step(Keys(1, 0, 0, 0), 200);
    const std::vector<PlayerCommand> moves = Take(2);
    ASSERT_EQ(moves.size(), 1u);
    // A position of exactly 32768 would already belong to tile 8, which doesn't exist, so the end
    // must lie strictly below it.
    EXPECT_LT(moves[0].Param1, 8 * 4096);
}

TEST_F(PossessionControlsTest, InvertMouseTurnsTheTiltOppositeWaysInPossessionAndTheFreeCamera)
{
    for (int32_t invert : {0, 1}) {
        GetSettings().Player.InvertMouse = invert;
        CDefaultPlayerInterface::PossessionInput input;
        input.MouseX = 3;
        input.MouseY = 5;
        Step(input, 10);
        std::vector<PlayerCommand> turns = Take(9);
        ASSERT_EQ(turns.size(), 2u);
        // Mouse counts are doubled: 3 gives a yaw of 6 and 5 a tilt of 10. Inverting changes the
        // sign of the tilt and leaves the yaw alone.
        EXPECT_EQ(turns[0].Param1, 6);
        EXPECT_EQ(turns[1].Param3, invert ? 10 : -10) << "possession, invert " << invert;
        ui.FreeCameraStep(input);
        turns = Take(9);
        ASSERT_EQ(turns.size(), 2u);
        EXPECT_EQ(turns[0].Param1, 6);
        EXPECT_EQ(turns[1].Param3, invert ? -10 : 10) << "free camera, invert " << invert;
    }
    // A type whose view turns the creature turns it too.
    Type().TypeFlags |= 0x10000000u;
    CDefaultPlayerInterface::PossessionInput input;
    // MouseY keeps its default here. The creature's own turn takes the plain mouse count, 3, while
    // the view's turn takes the doubled one.
    input.MouseX = 3;
    Step(input, 10);
    const std::vector<PlayerCommand> lean = Take(127);
    ASSERT_EQ(lean.size(), 1u);
    EXPECT_EQ(lean[0].Param1, 3);
}

TEST_F(PossessionControlsTest, FreeCameraMovesByTheArrowsFastWithShift)
{
    CDefaultPlayerInterface::PossessionInput input;
    input.Left = 1;
    input.Down = 1;
    // No time passes between the calls, so the free camera moves by a fixed amount per step and
    // not by elapsed time as the walk does.
    ui.FreeCameraStep(input);
    std::vector<PlayerCommand> moves = Take(3);
    // Each axis gets its own command, x first and y second.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].Param1, -256);
    EXPECT_EQ(moves[1].Param2, 256);
    input.Fast = 1;
    input.Left = 0;
    input.Right = 1;
    input.Down = 0;
    input.Up = 1;
    ui.FreeCameraStep(input);
    moves = Take(3);
    ASSERT_EQ(moves.size(), 2u);
    // Shift makes the step eight times longer, 2048 in place of 256.
    EXPECT_EQ(moves[0].Param1, 2048);
    EXPECT_EQ(moves[1].Param2, -2048);
}

TEST_F(PossessionControlsTest, AnAbilityWithoutADelayActsAtTheKeyAndOneWithADelayWhenItEnds)
{
    // No delay is set for this ability yet, so the key itself sends the command. Its parameters
    // are tile indices, 3 and 3, and not positions in map units.
    Type().AbilityKinds[0] = 6;   // the tile command
    PressAction(10);
    std::vector<PlayerCommand> uses = Take(29);
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].Param1, 3);
    EXPECT_EQ(uses[0].Param2, 3);
    EXPECT_EQ(ui.TimedBarEnd, 0u);

    // From here the ability has to be held for 400 ms. The key only starts the timed bar, and
    // ProcessInput sends the command once the end is reached.
    Type().AbilityValues[0] = 400;
    PressAction(10);
    EXPECT_TRUE(Take(29).empty());
    const uint32_t start = GetTimerMilliseconds();
    EXPECT_EQ(ui.TimedBarStart, start);
    EXPECT_EQ(ui.TimedBarEnd, start + 400);
    EXPECT_EQ(ui.TimedBarKind, 1);
    // A second press while the hold runs starts nothing.
    clock->AdvanceMilliseconds(100);
    PressAction(10);
    EXPECT_EQ(ui.TimedBarEnd, start + 400);
    // 100 + 299 is 399 ms, one short of the end, so nothing may be sent. The next millisecond
    // makes exactly 400 and the end itself counts as reached.
    clock->AdvanceMilliseconds(299);
    ui.ProcessInput(1);
    EXPECT_TRUE(Take(29).empty());
    clock->AdvanceMilliseconds(1);
    ui.ProcessInput(1);
    EXPECT_EQ(Take(29).size(), 1u);
    EXPECT_EQ(ui.TimedBarEnd, 0u);
    EXPECT_EQ(ui.TimedBarKind, 0);

    // The second ability selects its mode.
    Type().AbilityKinds[1] = 5;
    PressAction(11);
    // The value 4 is the bit for the second ability's mode. The key sets it, and the ability is
    // used by a later attack.
    EXPECT_EQ(ui.AbilityByte, 4);
    // A frozen creature's keys do nothing.
    creature->FreezeTimer = 5;
    // Action 6 would set the melee bit on a creature that isn't frozen, so a byte that stays 0
    // shows the key was ignored.
    ui.AbilityByte = 0;
    PressAction(6);
    EXPECT_EQ(ui.AbilityByte, 0);
}

// AbilityByte holds melee in bit 0, the two ability modes in bits 1 and 2, and the chosen slot
// from bit 3 up.
TEST_F(PossessionControlsTest, SlotKeysSelectOnlySpellsTheCreatureHasReached)
{
    CreatureTypeData& type = Type();
    type.SpellSlotCount = 2;
    type.SpellSlots[0].SpellId = 4;
    type.SpellSlots[0].LevelNeeded = 1;
    type.SpellSlots[1].SpellId = 5;
    type.SpellSlots[1].LevelNeeded = 3;
    // Level 2 lies between the two needed levels, 1 and 3, so slot 0 can be chosen and slot 1
    // can't.
    creature->Level = 2;
    ui.AbilityByte = 1 | 2;   // melee, first ability mode
    PressAction(7);
    EXPECT_EQ(ui.AbilityByte, 0);             // slot 0, melee off, mode cleared
    PressAction(8);
    EXPECT_EQ(ui.AbilityByte, 0);             // slot 1 not reached
    PressAction(12);
    // Slot number 3 gives 3 << 3 = 24, and melee added to it gives 25.
    EXPECT_EQ(ui.AbilityByte, 3 << 3);        // the group action
    PressAction(6);
    EXPECT_EQ(ui.AbilityByte, (3 << 3) | 1);  // melee keeps the slot
}

TEST_F(PossessionControlsTest, ASecondAttackDuringAnOverlaySendsTheCommandWithoutRestartingIt)
{
    Type().ByteListA[0] = 5;       // melee overlay
    Type().Property132 = 22;       // overlay speed
    ui.AbilityByte = 1;
    // The attack depends on this state, so the test stops here if the creature isn't ready.
    ASSERT_TRUE(creature->IsMeleeReady());
    ui.PossessionAttack();
    EXPECT_EQ(Take(26).size(), 1u);
    EXPECT_EQ(ui.AttackOverlays.Shown, 5);
    const uint32_t start = ui.AttackOverlays.Start;
    // At speed 22 an overlay runs for 1000 ms, so at 300 ms the first is still showing. The attack
    // counts all the same, and just the picture is left alone.
    clock->AdvanceMilliseconds(300);
    ui.PossessionAttack();
    EXPECT_EQ(Take(26).size(), 1u);
    EXPECT_EQ(ui.AttackOverlays.Start, start);
    // With a second melee overlay the two alternate.
    Type().ByteListA[1] = 6;
    for (int32_t expected : {6, 5, 6}) {
        // Ends the overlay that is running. Without this the next attack would keep the old
        // picture and the change between 5 and 6 would not be seen.
        ui.ShowAttackOverlay(0, 0);
        ui.PossessionAttack();
        EXPECT_EQ(ui.AttackOverlays.Shown, expected);
    }
    // Clears the attacks sent by the loop, so the empty ring below speaks for the bat alone.
    Ring();
    // A bat attacks nothing.
    creature->Flags |= kCreatureVampireIsBat;
    ui.PossessionAttack();
    EXPECT_TRUE(Ring().empty());
}

TEST_F(PossessionControlsTest, AbilityModesSendTheirOwnCommandsAndOtherwiseAnAttack)
{
    CreatureTypeData& type = Type();
    type.AbilityKinds[0] = 1;
    type.AbilityKinds[1] = 5;
    type.ByteListA[2] = 7;
    type.Property132 = 22;
    // Bit 1 chooses the first ability, whose kind 1 sends command 28 and takes its overlay from
    // ByteListA[2].
    ui.AbilityByte = 2;   // first ability mode
    ui.PossessionAttack();
    std::vector<PlayerCommand> sent = Ring();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Type, 28);
    EXPECT_EQ(ui.AttackOverlays.Shown, 7);
    ui.AbilityByte = 4;   // second ability mode
    ui.PossessionAttack();
    sent = Ring();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Type, 27);
    // The mode bit stays set but the second ability no longer has a kind, so the same byte now
    // falls back to an ordinary attack, command 26.
    type.AbilityKinds[1] = 0;
    ui.PossessionAttack();
    sent = Ring();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Type, 26);
}

TEST_F(PossessionControlsTest, PackingsCarryWhatTheWorldDecodes)
{
    struct Case {
        const char* what;
        CFixedVector eye;
        int16_t angles[3];
        uint8_t ability;
        int32_t x, y, z, yaw, pitch, roll, melee, slot;
    };
    // Positions are clamped to their fields: 1 << 20 becomes 0xFFFFF, a height of 20000 becomes
    // 0x3FFF and negative values become 0. Angles wrap within 2048 instead, so -1 becomes 2047,
    // 2055 becomes 7 and 4095 becomes 2047.
    const Case cases[] = {
        {"plain", {5000, 6000, 700}, {100, 200, 300}, 1, 5000, 6000, 700, 100, 200, 300, 1, 0},
        {"far edge", {1 << 20, (1 << 20) + 5, 20000}, {2047, 0, 1}, 3 << 3, 0xFFFFF, 0xFFFFF, 0x3FFF, 2047, 0, 1, 0,
         3},
        {"below 0", {-5, -1, -7}, {-1, 2048 + 7, 4095}, (2 << 3) | 1, 0, 0, 0, 2047, 7, 2047, 1, 2},
    };
    for (const Case& c : cases) {
        const PlayerCommand command = CDefaultPlayerInterface::PackPositionAndView(26, c.eye, c.angles, c.ability);
        // Unsigned copies keep the right shifts below from dragging a sign bit down into the
        // decoded fields.
        const uint32_t p1 = uint32_t(command.Param1), p2 = uint32_t(command.Param2), p3 = uint32_t(command.Param3);
        // The world's decoding of a packed view and of command 26's
        // selection.
        EXPECT_EQ(int32_t(p1 & 0xFFFFFu), c.x) << c.what;
        EXPECT_EQ(int32_t(p2 & 0xFFFFFu), c.y) << c.what;
        EXPECT_EQ(int32_t(p3 & 0x3FFFu), c.z) << c.what;
        EXPECT_EQ(int32_t((p1 >> 20) & 2047u), c.yaw) << c.what;
        EXPECT_EQ(int32_t((p2 >> 20) & 2047u), c.pitch) << c.what;
        EXPECT_EQ(int32_t((p3 >> 14) & 2047u), c.roll) << c.what;
        // Param3 holds the height in bits 0 to 13, the roll in 14 to 24, melee in 27 and the slot
        // from 28 up.
        EXPECT_EQ(int32_t((p3 >> 27) & 1u), c.melee) << c.what;
        EXPECT_EQ(int32_t(p3 >> 28), c.slot) << c.what;
        // The other types carry no selection.
        const PlayerCommand plain = CDefaultPlayerInterface::PackPositionAndView(36, c.eye, c.angles, c.ability);
        // Everything above the roll is 0, although the same ability byte was passed in.
        EXPECT_EQ(uint32_t(plain.Param3) >> 25, 0u) << c.what;
    }
    // A throw packs differently: x and y stay plain, and Param3 has 16 bits of height with 11 bits
    // of yaw above them. The yaw wraps, so 2348 becomes 300.
    const PlayerCommand thrown = CDefaultPlayerInterface::PackThrow(CFixedVector{9000, 9100, 1200}, int16_t(2048 + 300));
    EXPECT_EQ(thrown.Param1, 9000);
    EXPECT_EQ(thrown.Param2, 9100);
    EXPECT_EQ(uint32_t(thrown.Param3) & 0xFFFFu, 1200u);
    EXPECT_EQ((uint32_t(thrown.Param3) >> 16) & 2047u, 300u);
    EXPECT_EQ(uint32_t(thrown.Param3) >> 27, 0u);
}

TEST_F(PossessionControlsTest, TheWorldThrowsAlongThePackedYaw)
{
    CCreature* held = AddCreature(kWalkerType, local, Centre(4), Centre(3));
    ASSERT_NE(held, nullptr);
    Local().CreatureHeldInPossession = held->TagId;
    PlayerCommand thrown = CDefaultPlayerInterface::PackThrow(CFixedVector{Centre(3), Centre(3), 1200}, int16_t(2048 + 300));
    // The command goes to the world without passing through the ring, so the test fills in the
    // player itself.
    thrown.Player = local;
    EXPECT_EQ(RunFromPacket(thrown), 1);
    EXPECT_EQ(held->ThrownDirection, 300);
    // The throw also empties the player's hand, so the same creature can't be thrown twice.
    EXPECT_EQ(Local().CreatureHeldInPossession, 0);
}

TEST_F(PossessionControlsTest, UseReleasesPrisonersOnlyInAPrisonAndDropAndZoomSendTheirCommands)
{
    // One full turn plus 5, to show that the yaw is wrapped to 5 before it is packed.
    possessionEngine.camera.Angles[0] = 2048 + 5;
    PressAction(2);
    std::vector<PlayerCommand> sent = Ring();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Type, 36);
    EXPECT_EQ((uint32_t(sent[0].Param1) >> 20) & 2047u, 5u);
    PressAction(13);
    sent = Ring();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Type, 38);
    // Zoom needs a zoom factor of 2 or more and a spell the creature has.
    possessionEngine.camera.ProjectionScale = 1000;
    Type().ZoomFactor = 3 * 4096;
    // The zoom factor is high enough but the type has no spell slots yet, so the key sends
    // nothing.
    PressAction(1);
    EXPECT_TRUE(Ring().empty());
    Type().SpellSlotCount = 1;
    Type().SpellSlots[0].SpellId = 2;
    Type().SpellSlots[0].LevelNeeded = 1;
    PressAction(1);
    sent = Ring();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Type, 14);
    // The factor is in units of 4096, so 3 * 4096 means three times, and the scale goes from 1000
    // to 3000.
    EXPECT_EQ(sent[0].Param1, 3000);
    EXPECT_EQ(sent[0].Param2, 300);
    EXPECT_EQ(sent[1].Type, 39);
    EXPECT_EQ(sent[1].Param1, 1);
}

TEST_F(PossessionControlsTest, UseInAPrisonReleasesItsCaptivesWhenTheCreatureStandsInIt)
{
    CRoom* prison = AddRoom(11, local, {{3, 3}, {4, 3}});
    ASSERT_NE(prison, nullptr);
    PressAction(2);
    std::vector<PlayerCommand> sent = Ring();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Type, 136);
    // The command names the room by its tag, so all of its tiles count as one prison.
    EXPECT_EQ(sent[0].Param1, prison->TagId);
    // The eye over the prison, the creature outside it: nothing.
    creature->MoveToWithoutFloorCheck(CFixedVector{Centre(2), Centre(3), 0});
    PressAction(2);
    EXPECT_TRUE(Ring().empty());
    // A portal's centre and a temple's pool are closed to the walk.
    AddRoom(3, local, {{1, 5}});
    // The room type alone doesn't close the tile. With the mask at 4 it is shut, and with 0 the
    // same tile opens again.
    At(1, 5)->NeighbourMask = 4;
    EXPECT_EQ(ui.IsTilePassableForPossessed(*creature, 1, 5), 0);
    At(1, 5)->NeighbourMask = 0;
    EXPECT_EQ(ui.IsTilePassableForPossessed(*creature, 1, 5), 1);
    AddRoom(13, local, {{2, 5}});
    At(2, 5)->NeighbourMask = 255;
    EXPECT_EQ(ui.IsTilePassableForPossessed(*creature, 2, 5), 0);
}

TEST_F(PossessionControlsTest, AnOverlayOfSpeed22LastsASecondAndFadesOverHalfOne)
{
    ui.ShowAttackOverlay(3, 22);
    const uint32_t start = GetTimerMilliseconds();
    EXPECT_EQ(ui.AttackOverlays.End, start + 1000);
    struct Frame {
        uint32_t at;
        bool drawn;
        int32_t frame;
        uint8_t tint;
    };
    // The frame is the elapsed time times 4096 / 1000, rounded down and held at 4095: 999 ms gives
    // 4091. From 1000 ms the last frame stays while the tint falls from 255 to 0 over 500 ms,
    // about half at 1250. At 1500 it is still drawn with tint 0, and one millisecond later it
    // isn't drawn.
    const Frame frames[] = {
        {0, true, 0, 255},     {500, true, 2048, 255},  {999, true, 4091, 255}, {1000, true, 4095, 255},
        {1250, true, 4095, 128}, {1500, true, 4095, 0}, {1501, false, 0, 0},
    };
    for (const Frame& f : frames) {
        // The table counts from the start, so this advances by the difference. The times are
        // unsigned and must stay in rising order.
        clock->AdvanceMilliseconds(start + f.at - GetTimerMilliseconds());
        possessionEngine.primitives.clear();
        ui.DrawAttackOverlay(&possessionEngine);
        ASSERT_EQ(possessionEngine.primitives.size(), f.drawn ? 1u : 0u) << f.at;
        if (!f.drawn)
            continue;
        const PossessionTestEngine::Primitive& p = possessionEngine.primitives[0];
        EXPECT_EQ(p.layer, 9);
        EXPECT_EQ(p.frame, f.frame) << f.at;
        EXPECT_EQ(p.tint[0], f.tint) << f.at;
        EXPECT_EQ(p.tint[3], f.tint) << f.at;
        EXPECT_EQ(p.handle, ui.AttackOverlays.Handles[3]);
    }
    // No further call was needed to end it: the draw that finds the fade over clears Shown.
    EXPECT_EQ(ui.AttackOverlays.Shown, 0);
}

TEST_F(PossessionControlsTest, OverlaysWithoutSpeedOrPastTheSetShowNothingAndTheShortestLastsAMillisecond)
{
    ui.ShowAttackOverlay(3, 0);
    EXPECT_EQ(ui.AttackOverlays.Shown, 0);
    // The pictures are numbered 1 to 22, so 23 is the first past the set. 255 is the largest value
    // a byte list entry can hold.
    ui.ShowAttackOverlay(23, 22);
    EXPECT_EQ(ui.AttackOverlays.Shown, 0);
    ui.ShowAttackOverlay(255, 22);
    EXPECT_EQ(ui.AttackOverlays.Shown, 0);
    ui.ShowAttackOverlay(22, 30000);
    EXPECT_EQ(ui.AttackOverlays.Shown, 22);
    // Such a high speed would leave less than one millisecond, so the length is raised to 1 and
    // the overlay can still be drawn once.
    EXPECT_EQ(ui.AttackOverlays.End - ui.AttackOverlays.Start, 1u);
    ui.DrawAttackOverlay(&possessionEngine);
    EXPECT_EQ(possessionEngine.primitives.size(), 1u);
    // Detach stops it.
    manager.DetachPlayerInterface();
    EXPECT_EQ(ui.AttackOverlays.Shown, 0);
}

TEST_F(PossessionControlsTest, AttachLoadsTheOverlaysOnceAndFailsOnAMissingOne)
{
    // Entry 0 of the name table stands for no overlay, so the search starts at 1. Overlays are
    // loaded as kind 5, which is why the recorded text ends in #5.
    const auto isOverlay = [](const std::string& load) {
        for (int32_t i = 1; i < CDefaultPlayerInterface::kAttackOverlayCount; ++i)
            if (load == std::string(CDefaultPlayerInterface::kAttackOverlayNames[i]) + "#5")
                return true;
        return false;
    };
    std::vector<std::string> overlays;
    // These loads were recorded by the attach in SetUp. Other resources may be among them, so they
    // are filtered before counting.
    for (const std::string& load : possessionEngine.loads)
        if (isOverlay(load))
            overlays.push_back(load);
    ASSERT_EQ(overlays.size(), 22u);
    EXPECT_EQ(overlays.front(), "Bite#5");
    EXPECT_EQ(overlays.back(), "R-King-FGBS_Slash#5");
    // The sample set has a picture under each name.
    ASSERT_EQ(tools::AttackOverlayNames().size(), 22u);
    // The tools' list has no empty first entry, so its index is one lower than the interface's.
    for (int32_t i = 1; i < CDefaultPlayerInterface::kAttackOverlayCount; ++i)
        EXPECT_STREQ(tools::AttackOverlayNames()[size_t(i - 1)], CDefaultPlayerInterface::kAttackOverlayNames[i]);
    // Loaded once: a second attach asks for none of them again.
    manager.DetachPlayerInterface();
    // Cleared so that the loop below sees just what the second attach asked for.
    possessionEngine.loads.clear();
    ASSERT_EQ(manager.AttachPlayerInterface(&ui, local), 1);
    for (const std::string& load : possessionEngine.loads)
        EXPECT_FALSE(isOverlay(load)) << load;
    manager.DetachPlayerInterface();
    // A fresh interface whose bridge cannot load one fails to attach.
    CDefaultPlayerInterface fresh;
    // The handles belong to each interface object, so the new one asks for the whole set again and
    // meets the failing name.
    possessionEngine.failName = "Hypnotise";
    EXPECT_EQ(manager.AttachPlayerInterface(&fresh, local), 0);
    EXPECT_STREQ(GetConsole().PrintedLine(1), "Unable to Allocate Resource Hypnotise");
    manager.DetachPlayerInterface();
}

TEST_F(PossessionControlsTest, AWalkAndAnAttackReachTheWorldInTheNextPacket)
{
    Step(Keys(0, 0, 0, 0), 0);
    Ring();
    // The walking step's own commands, from the local player.
    Step(Keys(1, 0, 0, 0), 200);
    ui.AbilityByte = 1;
    ui.PossessionAttack();
    std::vector<int32_t> types;
    for (const PlayerCommand& c : Ring()) {
        types.push_back(c.Type);
        EXPECT_EQ(c.Player, local);
    }
    // The order is part of the check: the move with its command 128, the two turns, and then the
    // attack, so the attack comes after the step made in the same frame.
    EXPECT_EQ(types, (std::vector<int32_t>{2, 128, 9, 9, 26}));

    // A frame in the walking view: the creature follows the camera, and
    // the attack goes with it into the next turn packet.
    CLocalCommunication turns;
    ASSERT_EQ(manager.AttachTurnSource(&turns), 1);
    // One tile to the right of the creature, so the expected position can't be reached unless the
    // camera is followed.
    possessionEngine.camera.Position = CFixedVector{Centre(4), Centre(3), 3000};
    manager.GameTurn = 8;
    ui.ProcessInput(1);
    ui.PossessionAttack();
    // Hands the ring's commands to the attached turn source. Before this the packet would have
    // none of them to carry.
    manager.DrainCommandRing();
    TurnPacket packet;
    turns.BuildTurnPacket(packet);
    std::vector<int32_t> packed;
    for (int32_t i = 0; i < packet.CommandCount; ++i) {
        packed.push_back(packet.Commands[i].Type);
        EXPECT_EQ(packet.Commands[i].Player, local);
        world->RunPacketCommand(packet.Commands[i]);
    }
    // The position comes before the attack, so the world moves the creature first and attacks from
    // the new place.
    EXPECT_EQ(packed, (std::vector<int32_t>{25, 26}));
    EXPECT_EQ(creature->Position.x, Centre(4));
    EXPECT_EQ(creature->Position.y, Centre(3));
    // The turn source is a local object, so the manager must let go of it before the test returns.
    manager.DetachTurnSource();
}

}  // namespace
