// The utility movement states: starting walks (and their refusals), the
// room walk from inside and outside the room, the worker that drives its
// own pilot, the chase of a thing with its re-planning (the points behind
// a target of a category-3 attacker), the approach of a door from its
// first reachable side, leaving a fight as a walk starts and giving up on a
// retreating enemy.
#include <gtest/gtest.h>

#include <memory>

#include "game/creatures/SteeringTestSupport.h"
#include "game/rooms/Room.h"
#include "game/things/Door.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"

using namespace steertest;

namespace {

// Each test starts a walk through the creature's State, checks the stored target, and then runs
// turns until the current state leaves 6 (to a point), 7 (to a room) or 8 (to a thing). The walk
// carries the state to enter on arrival; a start that is refused returns 0. The loops that wait
// for an arrival have a turn limit, so a walk that never ends fails an expectation instead of
// hanging the run. Some tests call a state's handler directly or write into its stored bytes to
// reach one case without a whole walk.
constexpr int32_t kArrivalState = 2;   // an ungrouped state any group may enter
constexpr uint8_t kWorkerId = 1;       // the type id that drives its own pilot
constexpr uint8_t kFlanker = 6;        // fight category 3

// A tile is 4096 units wide, so tile 2 has its centre at 10240, and shifting a coordinate right by
// 12 gives the tile back.
int32_t TileCentre(int32_t tile) { return tile * 4096 + 2048; }

class MovementStateTest : public SteeringWorld {
protected:
    void SetUp() override
    {
        SteeringWorld::SetUp();
        CreatureTypeData& worker = world->AddCreatureType(kWorkerId, 10);
        worker.Width = 400;
        worker.Height = 600;
        worker.TurnRate = 1024;
        worker.TypeFlags = kCreatureTypeWorker;
        CreatureTypeData& flanker = world->AddCreatureType(kFlanker, 10);
        flanker.Width = 400;
        flanker.Height = 1000;
        flanker.TurnRate = 1024;
        // The category selects the re-planning to a point behind the target; the other two sizes
        // and the turn rate only make the type able to walk.
        flanker.FightCategory = 3;
    }
    void TearDown() override
    {
        // The rooms and the door belong to this fixture and go before the base fixture takes its
        // world down. Left to the destructor, they would outlive it.
        rooms.clear();
        door.reset();
        SteeringWorld::TearDown();
    }
    // Gives the creature a pilot that is ready to walk. A failed placement is passed on as null,
    // so callers can assert on it.
    CCreature* At(int32_t tileX, int32_t tileY, uint8_t type = kWalker, uint16_t owner = 0)
    {
        CCreature* creature = Place(Mid(tileX), Mid(tileY), owner, type);
        if (creature) {
            creature->Pilot.max_speed = 768 * 16;
            // The pilot counts in sixteenths of a world unit: a worker 400 wide gets a radius of
            // 200 * 16 = 3200.
            creature->Pilot.radius = uint16_t((creature->GetWidth() / 2) * 16);
        }
        return creature;
    }
    // Builds a room by hand: each tile is marked with the room's tag and linked to the next one in
    // list order. The list must not be empty, since the first tile is read without a check. The
    // fixture owns the room; the returned pointer is valid until TearDown.
    CRoom* AddRoom(uint8_t type, const std::vector<std::pair<int32_t, int32_t>>& tiles)
    {
        auto room = std::make_unique<CRoom>();
        room->TypeId = type;
        room->Owner = local;
        room->Size = int32_t(tiles.size());
        for (size_t i = 0; i < tiles.size(); ++i) {
            MapElement* element = world->Map.GetMapElement(uint32_t(tiles[i].first), uint32_t(tiles[i].second));
            // The tag goes into the low 12 bits, and the top four bits of the word are kept as
            // they were.
            element->RoomWord = uint16_t((element->RoomWord & 0xF000) | room->TagId);
            // The last tile gets no link, so the chain ends with whatever the map element already
            // holds there.
            if (i + 1 < tiles.size()) {
                element->NextRoomTile[0] = uint8_t(tiles[i + 1].first);
                element->NextRoomTile[1] = uint8_t(tiles[i + 1].second);
            }
        }
        room->FirstSlab[0] = uint8_t(tiles.front().first);
        room->FirstSlab[1] = uint8_t(tiles.front().second);
        rooms.push_back(std::move(room));
        return rooms.back().get();
    }
    // One turn of a walk: the state's handler as the state machine calls
    // it, then the pilot's step as the creature's turn runs it (a worker
    // drives its own inside the handler).
    int32_t Turn(CCreature* creature)
    {
        const int32_t stays = creature->State.Process();
        // The group is read after the handler has run: if the walk ended in this turn, the
        // creature has already left the utility group and the pilot must not step again.
        if (creature->TypeId != kWorkerId && CState::GetGroup(creature->State.CurrentState) == kStateGroupUtility)
            WalkTurn(creature);
        return stays;
    }

    std::vector<std::unique_ptr<CRoom>> rooms;
    std::unique_ptr<CDoor> door;
};

TEST_F(MovementStateTest, AWalkToAPointArrivesInItsState)
{
    CCreature* creature = At(2, 2);
    ASSERT_NE(creature, nullptr);
    creature->MovementEnd = 1;
    // Both values are set to something other than 0 so that the checks below prove the start of a
    // walk resets them.
    creature->RenderInfo.AnimationId = 9;
    ASSERT_EQ(creature->State.InitMovementToPosition(TileCentre(10), TileCentre(9), kArrivalState, 0), 1);
    EXPECT_EQ(creature->State.CurrentState, 6);
    EXPECT_EQ(creature->State.UtilityNewState, kArrivalState);
    EXPECT_EQ(creature->State.GetUtilityTargetX(), TileCentre(10));
    EXPECT_EQ(creature->State.GetUtilityTargetY(), TileCentre(9));
    EXPECT_EQ(creature->RenderInfo.AnimationId, 0);
    EXPECT_EQ(creature->MovementEnd, 0);
    int32_t turns = 0;
    while (creature->State.CurrentState == 6 && turns < 400) {
        Turn(creature);
        ++turns;
    }
    EXPECT_EQ(creature->State.CurrentState, kArrivalState);
    // Arrival also clears the stored arrival state back to idle.
    EXPECT_EQ(creature->State.UtilityNewState, kCreatureStateIdle);
    // Less than 2048 from the centre in x means the creature stands in the target's column.
    EXPECT_LT(std::abs(creature->Position.x - TileCentre(10)), 2048);
}

TEST_F(MovementStateTest, BlockedOrUnreachablePointsAreRefused)
{
    OpenTextMap({
        "##########",
        "#...#....#",
        "#...#....#",
        "##########",
    });
    CCreature* creature = At(1, 1);
    ASSERT_NE(creature, nullptr);
    // The map is split by the wall in column 4. Tile (2, 2) lies in the creature's own half but is
    // blocked, (6, 1) is open but beyond the wall, and an x of -4096 is off the map.
    world->BlockTile(2, 2);
    EXPECT_EQ(creature->State.InitMovementToPosition(TileCentre(2), TileCentre(2), kArrivalState, 0), 0);
    EXPECT_EQ(creature->State.InitMovementToPosition(TileCentre(6), TileCentre(1), kArrivalState, 0), 0);
    EXPECT_EQ(creature->State.InitMovementToPosition(-4096, TileCentre(1), kArrivalState, 1), 0);
    EXPECT_EQ(creature->State.CurrentState, kCreatureStateIdle);
    // The query agrees with the start: the tile beyond the wall is refused, while (3, 1) in the
    // same half is accepted.
    EXPECT_EQ(creature->State.CanMoveToPosition(CFixedVector{TileCentre(6), TileCentre(1), 0}, 0), 0);
    EXPECT_EQ(creature->State.CanMoveToPosition(CFixedVector{TileCentre(3), TileCentre(1), 0}, 0), 1);
}

TEST_F(MovementStateTest, ACreatureSentIntoTheRoomItStandsInEntersTheStateAtOnce)
{
    CCreature* creature = At(3, 3);
    ASSERT_NE(creature, nullptr);
    CRoom* room = AddRoom(6, {{3, 3}, {4, 3}});
    // A state other than idle and the arrival state shows that the room call itself makes the
    // change.
    creature->State.SetState(4);
    ASSERT_EQ(creature->State.CreatureInitMovement(room, kArrivalState, 0), 1);
    // No walk is started here: state 7 is skipped and no turn is needed.
    EXPECT_EQ(creature->State.CurrentState, kArrivalState);
}

TEST_F(MovementStateTest, ARoomWalkEndsInTheRoomOrFails)
{
    CCreature* creature = At(12, 12);
    ASSERT_NE(creature, nullptr);
    CRoom* room = AddRoom(6, {{3, 3}, {4, 3}, {3, 4}, {4, 4}});
    CFixedVector first;
    ASSERT_EQ(room->GetFirstUsableTilePosition(first), 1);
    EXPECT_EQ(first.x, TileCentre(3));
    EXPECT_EQ(creature->State.CanMoveToRoom(room, 0), 1);
    ASSERT_EQ(creature->State.CreatureInitMovement(room, kArrivalState, 0), 1);
    EXPECT_EQ(creature->State.CurrentState, 7);
    EXPECT_EQ(creature->State.GetUtilityRoomId(), room->TagId);
    EXPECT_EQ(creature->State.GetUtilityRoomTypeId(), 6);
    // The room covers columns 3 and 4, and the walk may pick a tile in either, so the test accepts
    // both.
    const int32_t tx = creature->State.GetUtilityTargetX() >> 12;
    EXPECT_TRUE(tx == 3 || tx == 4);
    int32_t turns = 0;
    while (creature->State.CurrentState == 7 && turns < 600) {
        Turn(creature);
        ++turns;
    }
    EXPECT_EQ(creature->State.CurrentState, kArrivalState);

    // A room whose tag no longer matches at the end: the walk fails.
    CCreature* other = At(12, 2);
    ASSERT_EQ(other->State.CreatureInitMovement(room, kArrivalState, 0), 1);
    // The stored type is now 9 while the room is still 6. The walk itself goes on as before; only
    // the check at its end fails, and the creature falls back to idle instead of entering the
    // arrival state.
    other->State.UtilityStateData[2] = 9;   // another room type stored
    turns = 0;
    while (other->State.CurrentState == 7 && turns < 600) {
        Turn(other);
        ++turns;
    }
    EXPECT_EQ(other->State.CurrentState, kCreatureStateIdle);
}

TEST_F(MovementStateTest, AWorkerIsPlacedAtItsPilotEachTurn)
{
    CCreature* worker = At(2, 2, kWorkerId);
    ASSERT_NE(worker, nullptr);
    ASSERT_EQ(worker->State.InitMovementToPosition(TileCentre(12), TileCentre(2), kArrivalState, 0), 1);
    for (int32_t turn = 0; turn < 5; ++turn) {
        // The handler alone is called, with no separate pilot step, so the movement seen here
        // comes from the handler itself.
        worker->State.Process();
        int32_t x = 0, y = 0;
        worker->Pilot.GetPosition(x, y);
        EXPECT_EQ(worker->Position.x, x);
        EXPECT_EQ(worker->Position.y, y);
        EXPECT_EQ(worker->Position.z, 0);
    }
    EXPECT_GT(worker->Position.x, TileCentre(2));
}

TEST_F(MovementStateTest, AWalkForNTurnsStopsWhenItsCountRunsOut)
{
    CCreature* creature = At(2, 2);
    ASSERT_EQ(creature->State.InitMovementToPosition(TileCentre(14), TileCentre(2), kArrivalState, 0), 1);
    // The walk is started as an ordinary one to a far point, which gives the pilot a path, and is
    // then turned into the counted kind by hand.
    creature->State.CurrentState = 9;   // the job code sets the data and the state
    creature->State.SetUtilityTurnCounter(3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(creature->State.spMoveToForNTurns(), 1);
    // A count of 3 allows three calls that return 1; the fourth finds it used up and returns 0.
    EXPECT_EQ(creature->State.spMoveToForNTurns(), 0);
}

TEST_F(MovementStateTest, ACategoryThreeAttackerReplansToThePointBehindItsTarget)
{
    struct Case {
        uint16_t angle;        // the target's facing
        uint8_t attackType;    // 0 ranged, 1 melee
        int32_t dx, dy;        // the re-planned point from the target, world units
    };
    // A full turn is 2048, and at angle 0 behind means larger y. At 512 behind means smaller x, so
    // a melee attacker aims 1024 to the left of the target, and at 1024 behind means smaller y.
    const Case cases[] = {
        {0, 1, 0, 1024},       // a quarter tile behind in melee
        {0, 0, 0, 8192},       // two tiles behind for a ranged attack
        {512, 1, -1024, 0},
        {1024, 0, 0, -8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " attack " << int(c.attackType));
        CCreature* attacker = At(2, 7, kFlanker);
        CCreature* target = At(8, 7, kWalker, enemy);
        ASSERT_TRUE(attacker && target);
        target->Angle = c.angle;
        attacker->Fight.Attacking = target->TagId;
        attacker->Fight.AttackTypeAndSpell = c.attackType;
        // The order flag is set before the chase starts, along with the target's id and the attack
        // type, because the handler works from these fields.
        attacker->Flags |= kCreatureAttackAbnormalTargets;   // attacking by order
        ASSERT_EQ(attacker->State.InitMoveWithinRangeOfThing(target, 100, kArrivalState), 1);
        EXPECT_EQ(attacker->State.CurrentState, 8);
        EXPECT_EQ(attacker->State.GetFailedMoveState(), kArrivalState);
        EXPECT_EQ(attacker->State.GetUtilityThingId(), target->TagId);
        EXPECT_EQ(attacker->State.GetUtilityReCalcNavCounter(), 10);
        // The counter starts at 10. Nine calls bring it to 1 without a new plan; the tenth plans
        // and sets it back to 10.
        for (int32_t i = 0; i < 9; ++i) {
            ASSERT_EQ(attacker->State.spMoveWithinRangeOfThing(), 1);
            WalkTurn(attacker);
        }
        // The tenth turn plans again.
        EXPECT_EQ(attacker->State.GetUtilityReCalcNavCounter(), 1);
        ASSERT_EQ(attacker->State.spMoveWithinRangeOfThing(), 1);
        EXPECT_EQ(attacker->State.GetUtilityTargetX(), target->Position.x + c.dx);
        EXPECT_EQ(attacker->State.GetUtilityTargetY(), target->Position.y + c.dy);
        EXPECT_EQ(attacker->State.GetUtilityReCalcNavCounter(), 10);
        // The attacker leaves the chase before either creature is destroyed, so the next case
        // starts with a fresh pair on the same tiles.
        attacker->State.SetState(kCreatureStateIdle);
        things().DestroyCreature(attacker->TagId);
        things().DestroyCreature(target->TagId);
    }
}

TEST_F(MovementStateTest, AChaseEndsWhenTheTargetIsGoneOrInRange)
{
    CCreature* chaser = At(2, 2);
    CCreature* target = At(9, 2, kWalker, enemy);
    chaser->Fight.Attacking = target->TagId;
    chaser->Flags |= kCreatureAttackAbnormalTargets;
    ASSERT_EQ(chaser->State.InitMoveWithinRangeOfThing(target, 4096, kArrivalState), 1);
    int32_t turns = 0;
    while (chaser->State.CurrentState == 8 && turns < 300) {
        Turn(chaser);
        ++turns;
    }
    EXPECT_EQ(chaser->State.CurrentState, kArrivalState);
    const int64_t dx = chaser->Position.x - target->Position.x;
    // The squared distance over 4096 must stay under 6144, which allows about 5016 units. That is
    // the range of one tile plus some slack for the length of the last step.
    EXPECT_LT((dx * dx) >> 12, 4096 + 2048);

    // A saved ThingId that names nothing alive ends the walk.
    ASSERT_EQ(chaser->State.InitMoveWithinRangeOfThing(target, 1, kArrivalState), 1);
    // Bytes 12 and 13 hold the target's id. They are overwritten directly, as a loaded state could
    // contain them, and the next handler call must go to the arrival state rather than follow the
    // id.
    chaser->State.UtilityStateData[12] = 0xFF;
    chaser->State.UtilityStateData[13] = 0x0F;
    EXPECT_EQ(chaser->State.spMoveWithinRangeOfThing(), 1);
    EXPECT_EQ(chaser->State.CurrentState, kArrivalState);
}

TEST_F(MovementStateTest, ADoorIsApproachedFromItsFirstReachableSide)
{
    struct Case {
        std::vector<const char*> rows;
        int32_t dx, dy;   // the side used, in tiles from the door
    };
    // The door stands at tile (3, 2). In the first map the right, lower and left sides are all
    // open and the right one wins. In the second the right side is open but cut off by the wall,
    // so the left one is used.
    const Case cases[] = {
        {{"#######", "#..#..#", "#..#..#", "#.....#", "#######"}, 1, 0},   // above is wall: the right side
        {{"#######", "#..#..#", "#..#..#", "#######"}, -1, 0},   // the right side cannot be reached
        {{"#######", "#.....#", "#..#..#", "#######"}, 0, -1},   // above is open
        {{"#######", "#..#..#", "#..###.", "#######"}, -1, 0},   // only the left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.dx << ", " << c.dy);
        OpenTextMap(c.rows);
        CCreature* creature = At(1, 1);
        ASSERT_NE(creature, nullptr);
        door = std::make_unique<CDoor>();
        door->Type = kThingDoor;
        door->Position = CFixedVector{TileCentre(3), TileCentre(2), 0};
        ASSERT_EQ(creature->State.InitMoveWithinRangeOfThing(door.get(), 100, kArrivalState), 1);
        // The state keeps the door's own centre as its target; only the pilot's path leads to the
        // side.
        EXPECT_EQ(creature->State.GetUtilityTargetX(), door->Position.x);
        // The point lies in the neighbouring tile, 1024 from its centre towards the door. For the
        // right side that is 18432 - 1024 = 17408, or 3072 from the door's centre.
        const int32_t px = TileCentre(3 + c.dx) - c.dx * 1024;
        const int32_t py = TileCentre(2 + c.dy) - c.dy * 1024;
        // Shifting left by 4 turns world units into the pilot's sixteenths.
        EXPECT_EQ(creature->Pilot.path_target_pos.x, px << 4);
        EXPECT_EQ(creature->Pilot.path_target_pos.y, py << 4);
        // The walk ends before the door it heads for is freed.
        creature->State.SetState(kCreatureStateIdle);
        things().DestroyCreature(creature->TagId);
        door.reset();
    }
    // A thing that is not a door, behind a wall: refused.
    OpenTextMap({"#######", "#..#..#", "#..#..#", "#######"});
    CCreature* creature = At(1, 1);
    CCreature* walledIn = At(3, 2, kWalker, enemy);
    // The sides are tried for doors only, so a creature in the closed half is simply out of reach.
    EXPECT_EQ(creature->State.InitMoveWithinRangeOfThing(walledIn, 100, kArrivalState), 0);
}

TEST_F(MovementStateTest, PatrolTakesTheStateOfItsJobData)
{
    CCreature* creature = At(2, 2, kWalker, hero);
    creature->GoodJobData = 0;
    creature->State.TryJobPatrol();
    EXPECT_EQ(creature->State.CurrentState, 227);
    // Going back to idle first makes sure that 173 comes from the second call.
    creature->State.SetState(kCreatureStateIdle);
    creature->GoodJobData = 5;
    creature->State.TryJobPatrol();
    EXPECT_EQ(creature->State.CurrentState, 173);
}

} // namespace

TEST_F(MovementStateTest, AWalkFromAFightToAPeacefulStateLeavesTheFight)
{
    int32_t fightState = 0;
    // The fighting states are looked up in the state table instead of being fixed by number. Only
    // one with a handler will do, and the second search starts after the first hit, so the two
    // differ.
    for (int32_t id = 1; id < kCreatureStateCount && !fightState; ++id)
        if (CState::GetGroup(id) == kStateGroupFighting && StateTable[id].Handler)
            fightState = id;
    ASSERT_NE(fightState, 0);
    int32_t nextFightState = 0;   // a second fighting state, to walk on into
    for (int32_t id = fightState + 1; id < kCreatureStateCount && !nextFightState; ++id)
        if (CState::GetGroup(id) == kStateGroupFighting && StateTable[id].Handler)
            nextFightState = id;
    ASSERT_NE(nextFightState, 0);
    const struct {
        int32_t arrival;
        bool stillAttacking;
    } cases[] = {{kArrivalState, false}, {nextFightState, true}};
    for (const auto& k : cases) {
        CCreature* fighter = At(2, 2);
        CCreature* enemyCreature = At(6, 2, kWalker, enemy);
        // The state is written directly, so no entry code runs and the fight consists of just this
        // state and the target's id.
        fighter->State.CurrentState = fightState;
        fighter->Fight.Attacking = enemyCreature->TagId;
        ASSERT_EQ(fighter->State.InitMovementToPosition(TileCentre(4), TileCentre(4), k.arrival, 0), 1) << k.arrival;
        EXPECT_EQ(fighter->State.StateBeforeUtilityState, fightState);
        // The target is dropped only when the arrival state is not a fighting one; walking on into
        // another fight keeps it.
        EXPECT_EQ(fighter->Fight.Attacking != 0, k.stillAttacking) << k.arrival;
        things().DestroyThing(fighter);
        things().DestroyThing(enemyCreature);
    }
}

TEST_F(MovementStateTest, AChaserGivesUpOnARetreatingEnemyAfterItsSeconds)
{
    constexpr int32_t kRetreatChase = 214;   // seconds a chase follows a retreating enemy
    constexpr int32_t kRetreatArrived = 202;
    GlobalVariables* globals = GetGlobalVariables();
    const uint32_t before = globals->GetU8(kRetreatChase);
    globals->SetValue(kRetreatChase, 2);
    // The global counts seconds and the handler is called once a turn, so the limit is converted
    // to turns.
    const int32_t limit = 2 * GetTurnsPerSecond();
    CCreature* chaser = At(2, 2);
    CCreature* runner = At(12, 2, kWalker, enemy);
    chaser->Fight.Attacking = runner->TagId;
    chaser->Flags |= kCreatureAttackAbnormalTargets;
    ASSERT_EQ(chaser->State.InitMoveWithinRangeOfThing(runner, 4096, kArrivalState), 1);
    // The runner walks home: it is retreating.
    runner->State.CurrentState = 6;
    runner->State.UtilityNewState = kRetreatArrived;
    ASSERT_EQ(runner->IsRetreating(), 1);
    // No pilot step is run for either creature, so they stay ten tiles apart and the chase cannot
    // end by coming into range.
    for (int32_t turn = 1; turn <= limit; ++turn) {
        chaser->State.spMoveWithinRangeOfThing();
        ASSERT_EQ(chaser->State.CurrentState, 8) << "still chasing after " << turn << " turns";
    }
    chaser->State.spMoveWithinRangeOfThing();
    EXPECT_EQ(chaser->State.CurrentState, kArrivalState) << "one turn past the limit the chase ends";
    // The runner's id moves from the attack target to the field for retreating creatures.
    EXPECT_EQ(chaser->Fight.RetreatingCreature, runner->TagId);
    EXPECT_EQ(chaser->Fight.Attacking, 0);
    globals->SetValue(kRetreatChase, before);
}
