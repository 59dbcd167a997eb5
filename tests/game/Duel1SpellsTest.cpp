// Duel1's players can hold mana and their spells do what they are cast
// for: the level gives every player a mana cap, the worker spell summons
// one worker a cast and the gold spell makes gold. Without the cap no
// mana was ever held, and without a second shot parameter a cast paid and
// made nothing, so the computer players never had more than their four
// starting workers.
#include <gtest/gtest.h>

#include <utility>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/UmbrexSpellType.h"
#include "game/world/World.h"
#include "library/Settings.h"
#include "tools/Duel1Level.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;

namespace {

int32_t Workers(CPlayer& player)
{
    int32_t count = 0;
    WalkTagList<CThing>(player.ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        CCreature* creature = static_cast<CCreature*>(thing);
        count += !creature->IsDead() && creature->TypeId == tools::kSampleWorker;
    });
    return count;
}

} // namespace

TEST(Duel1Spells, EachPlayerHoldsManaAndAWorkerCastSummonsOneWorker)
{
    ScenarioDriver::Options options;
    options.GameMode = 2;
    ScenarioDriver driver(std::move(options));
    ASSERT_TRUE(tools::MakeDuel1LevelFiles().WriteAll(driver.Environment().Folder()));
    ASSERT_TRUE(driver.Load(tools::kDuel1LevelName)) << driver.Environment().ReadMessageLog();
    driver.RunTurn();
    for (int32_t number : {tools::kDuel1West, tools::kDuel1East}) {
        SCOPED_TRACE(number);
        CPlayer* player = driver.World().Players.GetPlayerByNumber(number);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->MaxMana, 20000);
    }
    // The shots' second parameters: workers a worker cast summons, gold a
    // gold cast makes.
    for (const auto& [spell, second] : {std::pair<uint8_t, int32_t>{4, 1}, {13, 500}}) {
        const UmbrexSpellType* type = driver.World().GetUmbrexSpellType(spell);
        ASSERT_NE(type, nullptr) << int(spell);
        EXPECT_EQ(type->GetShotData2(0), second) << int(spell);
    }
    CPlayer& west = *driver.World().Players.GetPlayerByNumber(tools::kDuel1West);
    west.ComputerPlayerOn = 0;   // no cast of its own in between
    // Its claimed tiles' mana gathers (it was capped at 0 before).
    for (int32_t turn = 0; turn < 400 && west.CurrentMana < 1000; ++turn)
        driver.RunTurn();
    ASSERT_GE(west.CurrentMana, 1000);
    uint16_t hx = 0, hy = 0;
    west.GetDungeonHeartPosition(&hx, &hy);
    const int32_t before = Workers(west);
    const int32_t mana = west.CurrentMana;
    const int32_t cost = west.GetUmbrexSpellCost(4);
    // Two tiles off the heart, where the computer player casts it.
    const CFixedVector point{(hx + 2) * 4096 + 2048, (hy + 2) * 4096 + 2048, 0};
    ASSERT_EQ(west.CastUmbrexSpellAtPoint(4, point, 0), 1);
    EXPECT_EQ(west.CurrentMana, mana - cost);
    driver.RunTurn();
    EXPECT_EQ(Workers(west), before + 1);
}
