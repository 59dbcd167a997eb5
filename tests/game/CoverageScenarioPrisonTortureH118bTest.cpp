// Prisoners and their torturers on Sample2, played by hand through the
// hand's and the world's commands: player 4 drops two of its creatures into
// player 3's prison; player 3 straps one on the torture wheel and sets a
// creature of its own to the torture job; the other prisoner
// is slapped in its cell, the prison released by command, a corner of the
// prison sold while it holds a prisoner (who is put back into it), a prisoner
// left to starve to death (its health run down to the last point by hand),
// so that it rises as a skeleton of the prison's owner and walks out. The
// victim is converted within a second on its device, before the brawler
// sent to the torture job reaches the room, so no whipping is played. The
// run's last record and fingerprint are golden: they move
// when a rule of prisoners, skeletons or torture moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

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

namespace coverageprisontortureh118b {

constexpr int32_t kTurns = 600;

// The script, by the game turn whose packet carries the command (or, for
// the steps done by hand, the turn after which they are done).
constexpr uint32_t kCaptiveTurns[] = {20, 40, 240};  // player 4 drops a creature of its own into the prison
constexpr uint32_t kStrapTurn = 80;                  // player 3 straps the first prisoner on a device
constexpr uint32_t kTortureJobTurn = 110;            // player 3's brawler takes the torture job
constexpr uint32_t kSlapTurn = 150;                  // the second prisoner slapped in its cell
constexpr uint32_t kReleaseTurn = 190;               // the prison released by command
constexpr uint32_t kShrinkTurn = 280;                // a corner of the prison sold while it holds a prisoner
constexpr uint32_t kStarveTurn = 300;                // the third prisoner brought to its last point of health
constexpr uint32_t kDropDelay = 6;

constexpr int32_t kCommandPickUpCreature = 57;
constexpr int32_t kCommandDropHand = 61;
constexpr int32_t kCommandSlapCreature = 62;
constexpr int32_t kCommandReleasePrisoners = 136;

constexpr uint8_t kRoomPrison = 11;
constexpr uint8_t kRoomTorture = 12;
constexpr uint8_t kDeviceWheel = 8;
constexpr uint8_t kDeviceRack = 61;

using commandtest::MakeCommand;

constexpr int32_t TileCentre(int32_t tile)
{
    return tile * 4096 + 2048;
}

template <class Visit>
void EachCreature(CWorld& world, Visit visit)
{
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode,
                        [&](CThing* thing) { visit(static_cast<CCreature*>(thing)); });
}

CCreature* FreeCreatureOf(CWorld& world, uint16_t player, uint8_t type)
{
    CCreature* found = nullptr;
    EachCreature(world, [&](CCreature* c) {
        if (!found && c->PlayerId == player && c->TypeId == type && !c->IsDead() && !c->IsDying() &&
            !(c->Flags & kCreatureInHand) && c->PrisonOwner == 0)
            found = c;
    });
    return found;
}

CCreature* PrisonerOf(CWorld& world, uint16_t holder, uint8_t type)
{
    CCreature* found = nullptr;
    EachCreature(world, [&](CCreature* c) {
        if (!found && c->PrisonOwner == holder && c->TypeId == type && !c->IsDead() && !c->IsDying() &&
            c->State.GetGroup() == kStateGroupImprisoned)
            found = c;
    });
    return found;
}

CRoom* RoomOfType(CPlayer& player, uint8_t type)
{
    CRoom* found = nullptr;
    WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (!found && room->TypeId == type)
            found = room;
    });
    return found;
}

const CObject* DeviceIn(CRoom& room)
{
    const CObject* found = nullptr;
    WalkTagList<CObject>(room.ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
        if (!found && object->TypeId == kDeviceWheel)
            found = object;
    });
    return found;
}

void Carry(ScenarioDriver& driver, uint32_t turn, uint16_t player, const CCreature& creature, int32_t column,
           int32_t row)
{
    driver.AddCommand(turn, MakeCommand(kCommandPickUpCreature, player, creature.TagId));
    driver.AddCommand(turn + kDropDelay, MakeCommand(kCommandDropHand, player, TileCentre(column), TileCentre(row), 0));
}

struct PrisonRun {
    std::vector<TurnRecord> records;
    std::map<int32_t, int32_t> stateTurns;   // turns on which some creature was in each state
    int32_t steps = 0;                       // script steps that found what they needed
    int32_t torturerStarted = 0;             // the torture job's start answered yes
    int32_t skeletons = 0;                   // skeletons of player 3 alive, most at once
};

PrisonRun PlayPrisonAndTorture()
{
    ScenarioDriver driver;
    PrisonRun run;
    if (!tools::MakeSample2LevelFiles().WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kSample2LevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        CWorld& world = d.World();
        std::set<int32_t> states;
        int32_t skeletons = 0;
        CPlayer* west = world.Players.GetPlayerByNumber(tools::kSample2West);
        CPlayer* east = world.Players.GetPlayerByNumber(tools::kSample2East);
        if (!west || !east)
            return;
        EachCreature(world, [&](CCreature* c) {
            if (c->IsDead())
                return;
            states.insert(c->State.CurrentState);
            skeletons += c->TypeId == tools::kSample2Skeleton && c->PlayerId == west->TagId ? 1 : 0;
        });
        for (int32_t s : states)
            ++run.stateTurns[s];
        run.skeletons = std::max(run.skeletons, skeletons);

        const uint32_t now = world.GetGameTurn();
        const uint32_t next = now + 1;
        const uint16_t p3 = west->TagId;
        const uint16_t p4 = east->TagId;
        for (uint32_t turn : kCaptiveTurns) {
            if (next != turn)
                continue;
            const uint8_t type = turn == kCaptiveTurns[0]   ? uint8_t(tools::kSampleBrute)
                                 : turn == kCaptiveTurns[1] ? uint8_t(tools::kSample2Gambler)
                                                            : uint8_t(tools::kSampleBrute);
            CCreature* captive = FreeCreatureOf(world, p4, type);
            if (turn == kCaptiveTurns[2])
                EachCreature(world, [&](CCreature* c) {
                    if (!captive && c->PlayerId == p4 && c->TypeId != tools::kSample2Digger && !c->IsDead() &&
                        !c->IsDying() && !(c->Flags & kCreatureInHand) && c->PrisonOwner == 0)
                        captive = c;
                });
            if (captive) {
                Carry(d, next, p4, *captive, tools::kSample2PrisonInside.column, tools::kSample2PrisonInside.row);
                ++run.steps;
            }
        }
        if (next == kStrapTurn) {
            CRoom* torture = RoomOfType(*west, kRoomTorture);
            const CObject* device = torture ? DeviceIn(*torture) : nullptr;
            if (CCreature* prisoner = PrisonerOf(world, p3, tools::kSampleBrute); prisoner && device) {
                Carry(d, next, p3, *prisoner, device->Position.x >> 12, device->Position.y >> 12);
                ++run.steps;
            }
        }
        if (now == kTortureJobTurn) {
            if (CCreature* brawler = FreeCreatureOf(world, p3, tools::kSampleBrawler)) {
                brawler->State.SetState(1);
                run.torturerStarted = brawler->State.TryJobTorture();
                ++run.steps;
            }
        }
        if (next == kSlapTurn) {
            if (CCreature* prisoner = PrisonerOf(world, p3, tools::kSample2Gambler)) {
                d.AddCommand(next, MakeCommand(kCommandSlapCreature, p3, prisoner->TagId));
                ++run.steps;
            }
        }
        if (next == kReleaseTurn) {
            if (CRoom* prison = RoomOfType(*west, kRoomPrison)) {
                d.AddCommand(next, MakeCommand(kCommandReleasePrisoners, p3, prison->TagId));
                ++run.steps;
            }
        }
        if (now == kShrinkTurn) {
            if (CRoom* prison = RoomOfType(*west, kRoomPrison)) {
                int32_t doorX = 0;
                int32_t doorY = 0;
                prison->GetPrisonDoorTile(&doorX, &doorY);
                std::vector<std::pair<int32_t, int32_t>> corners;
                ForEachRoomTile(*prison, [&](int32_t x, int32_t y) { corners.emplace_back(x, y); });
                // The last tile in the room's order: the far corner from the door.
                if (!corners.empty() && !(corners.back().first == doorX && corners.back().second == doorY) &&
                    west->SellRoomTile(corners.back().first, corners.back().second, 0))
                    ++run.steps;
            }
        }
        if (now == kStarveTurn) {
            CCreature* prisoner = nullptr;
            EachCreature(world, [&](CCreature* c) {
                if (!prisoner && c->PrisonOwner == p3 && !c->IsDead() && !c->IsDying() &&
                    c->State.GetGroup() == kStateGroupImprisoned)
                    prisoner = c;
            });
            if (prisoner) {
                prisoner->Health = 1;
                ++run.steps;
            }
        }
    });
    run.records = driver.Run(kTurns);
    return run;
}

} // namespace coverageprisontortureh118b

TEST(CoverageScenario, Sample2PrisonersAreTorturedSlappedReleasedAndRiseAsSkeletons)
{
    using namespace coverageprisontortureh118b;
    const PrisonRun run = PlayPrisonAndTorture();
    ASSERT_EQ(run.records.size(), size_t(kTurns));
    const auto turnsIn = [&](int32_t state) {
        const auto found = run.stateTurns.find(state);
        return found == run.stateTurns.end() ? 0 : found->second;
    };
    // Three captives, the strap, the torture job, the slap, the release,
    // the sale and the starving each found what they needed.
    EXPECT_EQ(run.steps, 9);
    EXPECT_EQ(run.torturerStarted, 1);
    // In the cell and slapped there (back to its idle in the cell, not out
    // of the prison), released, put back after the prison shrank, strapped
    // on the wheel; a skeleton risen
    // from the starved prisoner walks out through the door.
    for (int32_t state : {114, 115, 116, 120, 121, 126, 130, 131, 123, 124, 125})
        EXPECT_GT(turnsIn(state), 0) << "state " << state;
    EXPECT_EQ(run.skeletons, 1);
    EXPECT_EQ(run.records.back().Checksum, 3794209127u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(run.records), 14578225646465470141ull);
}
