// A torture victim whipped until it converts, and a hungry prisoner eating
// the food laid in its prison, on Sample2, played by hand through the
// hand's commands: player 4 drops a sentry and a pilgrim of its own into
// player 3's prison; player 3 straps the sentry on the torture wheel,
// carries its brawler into the torture room and sets it to the torture job
// there (sent from afar it grows hungry on the way and leaves for the
// hatchery first). Sample2's own creature types take 30 seconds on a device
// before they convert, so the brawler chooses the victim and whips it until
// its own hunger calls it away; the sentry converts later. The pilgrim is
// made hungry for two meals by hand (a Sample2 creature grows hungry only
// every 160 seconds) and eats both of the prison's rations, then finds no
// more. The run's last record and fingerprint are golden: they move when a
// rule of torture, whipping or prisoners' meals moves.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include "game/creatures/Creature.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/CommandTestSupport.h"
#include "game/world/World.h"
#include "tools/Sample2Level.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace coveragewhippingmealsh118c {

constexpr int32_t kWhipTurns = 220;

// The script, by the game turn whose packet carries the command (or, for
// the steps done by hand, the turn after which they are done).
constexpr uint32_t kSentryCaptiveTurn = 20;    // player 4 drops its sentry into the prison
constexpr uint32_t kPilgrimCaptiveTurn = 30;   // and its pilgrim
constexpr uint32_t kStrapTurn = 40;            // player 3 straps the sentry on the wheel
constexpr uint32_t kTorturerCarryTurn = 48;    // player 3 carries its brawler into the torture room
constexpr uint32_t kTortureJobTurn = 58;       // where it takes the torture job
constexpr uint32_t kHungerTurn = 62;           // the pilgrim made hungry for two meals
constexpr uint32_t kCarryDelay = 6;

constexpr int32_t kCmdPickUpCreature = 57;
constexpr int32_t kCmdDropHand = 61;

constexpr uint8_t kTortureRoomType = 12;
constexpr uint8_t kWheelType = 8;
constexpr uint8_t kRationsType = 152;   // Sample2's prison food

using commandtest::MakeCommand;

constexpr int32_t CentreOfTile(int32_t tile)
{
    return tile * 4096 + 2048;
}

template <class Visit>
void ForEachCreature(CWorld& world, Visit visit)
{
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode,
                        [&](CThing* thing) { visit(static_cast<CCreature*>(thing)); });
}

bool Alive(CCreature& c)
{
    return !c.IsDead() && !c.IsDying();
}

CCreature* FreeOfType(CWorld& world, uint16_t player, uint8_t type)
{
    CCreature* found = nullptr;
    ForEachCreature(world, [&](CCreature* c) {
        if (!found && c->PlayerId == player && c->TypeId == type && Alive(*c) && !(c->Flags & kCreatureInHand) &&
            c->PrisonOwner == 0)
            found = c;
    });
    return found;
}

CCreature* HeldOfType(CWorld& world, uint16_t holder, uint8_t type)
{
    CCreature* found = nullptr;
    ForEachCreature(world, [&](CCreature* c) {
        if (!found && c->PrisonOwner == holder && c->TypeId == type && Alive(*c) &&
            c->State.GetGroup() == kStateGroupImprisoned)
            found = c;
    });
    return found;
}

const CObject* WheelOf(CPlayer& player)
{
    const CObject* found = nullptr;
    WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId != kTortureRoomType)
            return;
        WalkTagList<CObject>(room->ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
            if (!found && object->TypeId == kWheelType)
                found = object;
        });
    });
    return found;
}

// A tile of the torture room with no device on it: a creature dropped there
// is in the room without lying down.
bool FloorWithoutDevice(CPlayer& player, int32_t* column, int32_t* row)
{
    bool found = false;
    WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (found || room->TypeId != kTortureRoomType)
            return;
        std::set<std::pair<int32_t, int32_t>> devices;
        WalkTagList<CObject>(room->ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
            devices.emplace(object->Position.x >> 12, object->Position.y >> 12);
        });
        ForEachRoomTile(*room, [&](int32_t x, int32_t y) {
            if (!found && !devices.count({x, y})) {
                *column = x;
                *row = y;
                found = true;
            }
        });
    });
    return found;
}

int32_t RationsLeft(CWorld& world)
{
    int32_t count = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingObject], &CThing::TypeNode, [&](CThing* thing) {
        CObject* object = static_cast<CObject*>(thing);
        count += object->TypeId == kRationsType && !object->IsDead() ? 1 : 0;
    });
    return count;
}

void CarryTo(ScenarioDriver& driver, uint32_t turn, uint16_t player, const CCreature& creature, int32_t column,
             int32_t row)
{
    driver.AddCommand(turn, MakeCommand(kCmdPickUpCreature, player, creature.TagId));
    driver.AddCommand(turn + kCarryDelay,
                      MakeCommand(kCmdDropHand, player, CentreOfTile(column), CentreOfTile(row), 0));
}

struct WhipRun {
    std::vector<TurnRecord> records;
    std::map<int32_t, int32_t> stateTurns;   // turns on which some creature was in each state
    int32_t steps = 0;                       // script steps that found what they needed
    int32_t torturerStarted = 0;             // the torture job's start answered yes
    int32_t rationsAtStart = -1;
    int32_t rationsAtEnd = -1;
    bool sentryConverted = false;            // player 4's sentry ended as player 3's own
};

WhipRun PlayWhippingAndMeals()
{
    ScenarioDriver driver;
    WhipRun run;
    if (!tools::MakeSample2LevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSample2LevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    uint16_t sentryTag = 0;
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        CWorld& world = d.World();
        CPlayer* west = world.Players.GetPlayerByNumber(tools::kSample2West);
        CPlayer* east = world.Players.GetPlayerByNumber(tools::kSample2East);
        if (!west || !east)
            return;
        std::set<int32_t> states;
        ForEachCreature(world, [&](CCreature* c) {
            if (!c->IsDead())
                states.insert(c->State.CurrentState);
        });
        for (int32_t s : states)
            ++run.stateTurns[s];
        if (run.rationsAtStart < 0)
            run.rationsAtStart = RationsLeft(world);
        run.rationsAtEnd = RationsLeft(world);

        const uint32_t now = world.GetGameTurn();
        const uint32_t next = now + 1;
        const uint16_t p3 = west->TagId;
        const uint16_t p4 = east->TagId;
        if (next == kSentryCaptiveTurn || next == kPilgrimCaptiveTurn) {
            const uint8_t type = next == kSentryCaptiveTurn ? uint8_t(tools::kSample2Sentry)
                                                            : uint8_t(tools::kSample2Pilgrim);
            if (CCreature* captive = FreeOfType(world, p4, type)) {
                if (type == tools::kSample2Sentry)
                    sentryTag = captive->TagId;
                CarryTo(d, next, p4, *captive, tools::kSample2PrisonInside.column, tools::kSample2PrisonInside.row);
                ++run.steps;
            }
        }
        if (next == kStrapTurn) {
            const CObject* wheel = WheelOf(*west);
            if (CCreature* prisoner = HeldOfType(world, p3, tools::kSample2Sentry); prisoner && wheel) {
                CarryTo(d, next, p3, *prisoner, wheel->Position.x >> 12, wheel->Position.y >> 12);
                ++run.steps;
            }
        }
        if (next == kTorturerCarryTurn) {
            int32_t column = 0;
            int32_t row = 0;
            if (FloorWithoutDevice(*west, &column, &row))
                if (CCreature* torturer = FreeOfType(world, p3, tools::kSampleBrawler)) {
                    CarryTo(d, next, p3, *torturer, column, row);
                    ++run.steps;
                }
        }
        if (now == kTortureJobTurn) {
            if (CCreature* torturer = FreeOfType(world, p3, tools::kSampleBrawler)) {
                torturer->State.SetState(1);
                run.torturerStarted = torturer->State.TryJobTorture();
                ++run.steps;
            }
        }
        if (now == kHungerTurn) {
            if (CCreature* prisoner = HeldOfType(world, p3, tools::kSample2Pilgrim)) {
                prisoner->State.HungerNeed = 2;
                ++run.steps;
            }
        }
        if (sentryTag != 0) {
            run.sentryConverted = false;
            ForEachCreature(world, [&](CCreature* c) {
                if (c->TagId == sentryTag && Alive(*c) && c->PlayerId == p3)
                    run.sentryConverted = true;
            });
        }
    });
    run.records = driver.Run(kWhipTurns);
    return run;
}

} // namespace coveragewhippingmealsh118c

TEST(CoverageScenario, Sample2VictimIsWhippedUntilItConvertsAndAPrisonerEatsTheRations)
{
    using namespace coveragewhippingmealsh118c;
    const WhipRun run = PlayWhippingAndMeals();
    ASSERT_EQ(run.records.size(), size_t(kWhipTurns));
    const auto turnsIn = [&](int32_t state) {
        const auto found = run.stateTurns.find(state);
        return found == run.stateTurns.end() ? 0 : found->second;
    };
    // Two captives, the strap, the torture job and the hunger each found
    // what they needed.
    EXPECT_EQ(run.steps, 6);
    EXPECT_EQ(run.torturerStarted, 1);
    // The torturer, set to choose (127) in the room, walks to the victim's
    // side (128 is entered only on that walk's arrival), turns to it and
    // whips it (129) again and again while the victim lies on the device;
    // the prisoner looks for food, eats, looks again while hungry, and
    // after its last meal finds none left.
    for (int32_t state : {128, 129, 130, 131, 117, 118, 119})
        EXPECT_GT(turnsIn(state), 0) << "state " << state;
    EXPECT_EQ(run.rationsAtStart, 2);
    EXPECT_EQ(run.rationsAtEnd, 0);
    EXPECT_TRUE(run.sentryConverted);
    EXPECT_EQ(run.records.back().Checksum, 1012190741u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(run.records), 13137803489028310999ull);
}
