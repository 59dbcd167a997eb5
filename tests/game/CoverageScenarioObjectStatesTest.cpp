// Every object state on Sample1: the level's object file gains one type
// for each of the 58 states (its initial state), and an object of each
// stands on the map: those of the rooms' states (walking about a room, a
// sacrifice, stored gold, a spot in the hatchery, furniture in use, a
// stored crate, the coop, dissolving, the heart's plug) in player 3's
// rooms, the others in the chamber, player 4's. 240 turns. The run's last
// record and fingerprint are golden: they move when a rule of an object
// state moves.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "fixtures/ObjectDefinitionWriter.h"
#include "fixtures/WorldDataWriter.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace coverageobjectstates {

constexpr int32_t kTurns = 240;
constexpr int32_t kStates = 58;
// The zoo's types: 140 + state.
constexpr uint8_t kFirstType = 140;
constexpr uint8_t kCandleEffect = 40;

struct RoomPlace {
    int32_t state;
    int32_t column;
    int32_t row;
};
// States whose handlers work on the room under the object, placed in one
// of player 3's (heart 1..5 x 1..5, portal 7..9 x 1..3, hatchery 1..3 x
// 7..9, treasury 9..10 x 6..8, lair 6..8 x 11..12).
constexpr RoomPlace kRoomPlaces[] = {
    {3, 2, 8},  {4, 2, 2},  {5, 9, 7},  {6, 1, 8},  {26, 7, 11},
    {27, 10, 8}, {29, 3, 7}, {37, 3, 3}, {52, 8, 2},
};

fixtures::LevelFileSet ZooLevel()
{
    tools::SampleLevelContent content = tools::MakeSampleLevelContent();
    for (int32_t state = 1; state <= kStates; ++state) {
        fixtures::ObjectDefinitionSpec d;
        d.typeId = uint8_t(kFirstType + state);
        d.name = "State " + std::to_string(state);
        // Flags: ownable 0x200, taken by the hand 0x100 on every other one.
        const int64_t flags = 0x200 | (state % 2 ? 0x100 : 0);
        d.values = {{13, 1024}, {14, 1024}, {15, 100}, {16, 512}, {17, 1024}, {18, 128},
                    {19, 100}, {25, kCandleEffect}, {27, state}, {31, flags}};
        d.animations[3] = {"SAMPLE_OBJECT_STATE_" + std::to_string(state), 1, 0};
        d.animations[4] = {"SAMPLE_OBJECT_STATE_B_" + std::to_string(state), 1, 0};
        content.objectTypes.push_back(fixtures::ObjectDefinitionBytes(d));
    }
    std::map<int32_t, const RoomPlace*> inRoom;
    for (const RoomPlace& place : kRoomPlaces)
        inRoom[place.state] = &place;
    // The chamber (18..24 x 10..16), row by row, round the neutral library
    // in its south-west corner.
    int32_t next = 0;
    auto chamberTile = [&]() {
        for (;;) {
            const int32_t column = 18 + next % 7;
            const int32_t row = 10 + next / 7;
            ++next;
            if (!(column <= 19 && row >= 15))
                return std::pair<int32_t, int32_t>{column, row};
        }
    };
    for (int32_t state = 1; state <= kStates; ++state) {
        int32_t column, row;
        uint8_t owner = uint8_t(tools::kSampleRival);
        if (const auto it = inRoom.find(state); it != inRoom.end()) {
            column = it->second->column;
            row = it->second->row;
            owner = uint8_t(tools::kSampleLocalPlayer);
        } else {
            std::tie(column, row) = chamberTile();
        }
        fixtures::ThingEntry entry;
        entry.kind = fixtures::worlddata::kThingObject;
        entry.bytes = fixtures::ObjectThing(column, row, uint8_t(kFirstType + state), owner, 0, 0).Bytes();
        content.things.things.push_back(entry);
    }
    return tools::MakeSampleLevelFiles(content);
}

struct ZooRun {
    std::vector<TurnRecord> records;
    std::map<int32_t, int32_t> stateTurns;   // per object state, object-turns spent in it
    int32_t zooAtStart = 0;
    int32_t zooAtEnd = 0;
};

int32_t CountZoo(CWorld& world, std::map<int32_t, int32_t>* states)
{
    int32_t count = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingObject], &CThing::TypeNode, [&](CThing* thing) {
        const CObject* object = static_cast<CObject*>(thing);
        if (object->TypeId <= kFirstType || object->TypeId > kFirstType + kStates)
            return;
        ++count;
        if (states)
            ++(*states)[object->StateId];
    });
    return count;
}

ZooRun PlayZoo()
{
    ScenarioDriver driver;
    ZooRun run;
    if (!ZooLevel().WriteAll(driver.Environment().Folder()) || !driver.Load(tools::kSampleLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    run.zooAtStart = CountZoo(driver.World(), nullptr);
    driver.SetAfterTurn([&](ScenarioDriver& d) { CountZoo(d.World(), &run.stateTurns); });
    run.records = driver.Run(kTurns);
    run.zooAtEnd = CountZoo(driver.World(), nullptr);
    return run;
}

} // namespace coverageobjectstates

TEST(CoverageScenario, Sample1AnObjectInEachOfTheFiftyEightStatesPlaysItsState)
{
    using namespace coverageobjectstates;
    const ZooRun run = PlayZoo();
    ASSERT_EQ(run.records.size(), size_t(kTurns));
    EXPECT_EQ(run.zooAtStart, kStates);
    // Eleven are gone by the end (eggs hatched, flames burnt out, a
    // destructor, a call to arms ended); the states that stay keep their
    // object for every turn.
    EXPECT_EQ(run.zooAtEnd, 47);
    for (const int32_t kept : {16, 17, 21, 22, 23, 30, 33, 36, 39, 40, 42, 43, 46, 47, 48, 49, 50, 51, 53, 54, 55, 56})
        EXPECT_EQ(run.stateTurns.count(kept) ? run.stateTurns.at(kept) : 0, kTurns) << "state " << kept;
    EXPECT_EQ(run.records.back().Checksum, 982604435u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(run.records), 612090967820780277ull);
}
