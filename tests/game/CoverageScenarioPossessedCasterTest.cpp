// A possessed caster on Arena1: before the first turn the east player's
// sorcerer (arcane bolt in its first spell slot, fireball in its second) is
// possessed by hand, as the player's possession start does. Its player then
// casts through the possession's action command: the first slot with the
// view turned to the nearest enemy, so the bolt flies at the enemy the
// view points at; the first slot again facing north, where no creature
// stands within reach, so the bolt flies at the point ahead with no
// target; the second slot at the nearest enemy. The level gets a target
// angle of its own (level value 187, 30 degrees): with the sample data's 0
// no target is ever chosen. The run's last record and fingerprint are
// golden: they move when the possessed caster's target choice or a spell
// it casts moves.
#include <gtest/gtest.h>

#include <map>

#include "fixtures/WorldDataWriter.h"
#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/support/ScenarioDriver.h"
#include "game/things/Shot.h"
#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "library/IntMath.h"
#include "tools/ArenaLevel.h"
#include "tools/SampleLevel.h"

using gametest::ScenarioDriver;
using gametest::TurnRecord;

namespace coveragepossessedcaster {

constexpr int32_t kCasterTurns = 90;
constexpr int32_t kCasterSide = 4;          // the east player
constexpr uint8_t kSorcererType = 50;       // the arena's caster with a bolt in slot 0
constexpr int32_t kPitch = 512;             // level view
constexpr uint8_t kBoltShot = tools::kSampleBolt;   // the shots of the sorcerer's two spells
constexpr uint8_t kFireballShot = tools::kSampleFireball;
constexpr int32_t kAtNearestEnemy = -1;    // a yaw: towards the nearest enemy creature
constexpr int32_t kFacingNorth = 0;
// The scenario's own level value 187: the angle, in degrees, that bounds
// how far off the possessed view's line a target may lie. The sample data
// leave it at 0, with which no target is ever chosen.
constexpr int32_t kTargetingAngleValue = 187;
constexpr int32_t kTargetingDegrees = 30;
constexpr int32_t kPossessedActionCommand = 26;

// Each cast: its turn, the view's yaw, the spell slot and whether its shot
// flies at an enemy creature (else at the point ahead, with no target).
struct Cast {
    uint32_t turn;
    int32_t yaw;
    uint32_t slot;
    bool atEnemy;
};
constexpr Cast kCasts[] = {
    {40, kAtNearestEnemy, 0, true},   // the bolt at the enemy the view points at
    {60, kFacingNorth, 0, false},     // nobody ahead: at the point a tile ahead
    {80, kAtNearestEnemy, 1, true},   // the fireball at an enemy
};

// The yaw from the caster towards the nearest creature of an enemy player.
int32_t YawToNearestEnemy(CWorld& world, const CCreature& caster)
{
    CPlayer* owner = world.Players.GetPlayerByNumber(kCasterSide);
    int64_t best = -1;
    int32_t yaw = 0;
    WalkTagList<CThing>(world.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        if (!owner || !owner->IsEnemyOf(thing->PlayerId))
            return;
        const int64_t dx = int64_t(thing->Position.x) - caster.Position.x;
        const int64_t dy = int64_t(thing->Position.y) - caster.Position.y;
        const int64_t d = ((dx * dx) >> 12) + ((dy * dy) >> 12);
        if (best < 0 || d < best) {
            best = d;
            yaw = IntArcTan2(int32_t(dx), int32_t(dy)) & 2047;
        }
    });
    return yaw;
}

PlayerCommand CastCommand(uint16_t player, const CCreature& caster, int32_t yaw, uint32_t slot)
{
    PlayerCommand command;
    command.Type = kPossessedActionCommand;
    command.Player = player;
    command.Param1 = int32_t((uint32_t(yaw & 2047) << 20) | (uint32_t(caster.Position.x) & 0xFFFFFu));
    command.Param2 = int32_t((uint32_t(kPitch) << 20) | (uint32_t(caster.Position.y) & 0xFFFFFu));
    command.Param3 = int32_t(slot << 28);
    return command;
}

// A shot the caster made in a cast's turn.
struct CastShot {
    uint8_t shotType = 0;
    uint16_t target = 0;
    bool targetIsEnemy = false;
};

struct CasterRun {
    std::vector<TurnRecord> records;
    std::map<uint32_t, std::vector<CastShot>> shots;   // by cast turn
};

CasterRun PlayPossessedCaster()
{
    ScenarioDriver driver;
    CasterRun run;
    if (!tools::MakeArenaLevelFiles({fixtures::VariableRecord(kTargetingAngleValue, kTargetingDegrees)})
             .WriteAll(driver.Environment().Folder()) ||
        !driver.Load(tools::kArenaLevelName)) {
        ADD_FAILURE() << driver.Environment().ReadMessageLog();
        return run;
    }
    CWorld& world = driver.World();
    CPlayer* player = world.FindLivePlayerByNumber(kCasterSide);
    if (!player) {
        ADD_FAILURE() << "no player " << kCasterSide;
        return run;
    }
    CCreature* caster = nullptr;
    WalkTagList<CThing>(player->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        CCreature* c = static_cast<CCreature*>(thing);
        if (!caster && c->TypeId == kSorcererType)
            caster = c;
    });
    if (!caster) {
        ADD_FAILURE() << "no sorcerer on the east side";
        return run;
    }
    const uint16_t casterTag = caster->TagId;
    caster->SetPossessed(1);
    player->CreaturePossessed = casterTag;
    const uint16_t side = player->TagId;
    driver.SetAfterTurn([&](ScenarioDriver& d) {
        CWorld& w = d.World();
        CCreature* c = nullptr;
        WalkTagList<CThing>(w.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
            if (thing->TagId == casterTag)
                c = static_cast<CCreature*>(thing);
        });
        if (!c)
            return;
        const uint32_t now = w.GetGameTurn();
        for (const Cast& cast : kCasts) {
            if (cast.turn == now + 1)
                d.AddCommand(cast.turn, CastCommand(side, *c,
                                                    cast.yaw == kAtNearestEnemy ? YawToNearestEnemy(w, *c) : cast.yaw,
                                                    cast.slot));
            // The turn counter has moved on when the hook runs: the shots
            // of the cast's turn are one turn old.
            if (cast.turn + 1 != now)
                continue;
            std::vector<CastShot>& made = run.shots[cast.turn];
            WalkTagList<CThing>(w.Things.ThingsList[kThingShot], &CThing::TypeNode, [&](CThing* thing) {
                const CShot* shot = static_cast<const CShot*>(thing);
                if (shot->CastByThingId != casterTag || shot->Age != 1)
                    return;
                CastShot one;
                one.shotType = shot->TypeId;
                one.target = shot->TargetThing;
                WalkTagList<CThing>(w.Things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* other) {
                    if (other->TagId == shot->TargetThing)
                        one.targetIsEnemy = player->IsEnemyOf(other->PlayerId) != 0;
                });
                made.push_back(one);
            });
        }
    });
    run.records = driver.Run(kCasterTurns);
    return run;
}

} // namespace coveragepossessedcaster

TEST(CoverageScenario, Arena1PossessedSorcererCastsAtTheEnemyInViewOrAtThePointAhead)
{
    using namespace coveragepossessedcaster;
    const CasterRun run = PlayPossessedCaster();
    ASSERT_EQ(run.records.size(), size_t(kCasterTurns));
    // Each cast made one shot of its slot's spell (a bolt, a fireball),
    // aimed at an enemy creature or at no target.
    for (const Cast& cast : kCasts) {
        const auto made = run.shots.find(cast.turn);
        ASSERT_NE(made, run.shots.end()) << "turn " << cast.turn;
        ASSERT_EQ(made->second.size(), size_t(1)) << "turn " << cast.turn;
        const CastShot& shot = made->second.front();
        EXPECT_EQ(shot.shotType, cast.slot == 0 ? kBoltShot : kFireballShot) << "turn " << cast.turn;
        EXPECT_EQ(shot.target != 0, cast.atEnemy) << "turn " << cast.turn;
        EXPECT_EQ(shot.targetIsEnemy, cast.atEnemy) << "turn " << cast.turn;
    }
    EXPECT_EQ(run.records.back().Checksum, 206082150u);
    EXPECT_EQ(ScenarioDriver::Fingerprint(run.records), 8157083344818117157ull);
}
