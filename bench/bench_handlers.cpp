// The creature rules that run every turn for every creature, and the level
// rise:
//  - Handlers/StatusAndAnimation: CCreature::ProcessStatusTimers and
//    CCreature::UpdateAnimation for 448 creatures of two players on a
//    128 x 128 map, a quarter of them with running timers (speed change,
//    poison, fear, fire, invisibility), the rest standing or in movement
//    mode 2. Budget: under 80 us for all 448.
//  - Handlers/LevelUp: CCreature::LevelUp of a creature at half health,
//    taken back down by LevelDown outside the timing. Budget: under 1 us.
//  - Handlers/InstanceTurn: one turn's CCreature::ProcessInstance of 348 of
//    the 448 creatures whose instances take effect that turn: 200 melee
//    blows on a creature of the other player (hit effect, angle bonus,
//    damage), 100 ranged casts that each create and launch a shot, and 48
//    timed instances that end (wait five turns, jump, show, delayed
//    effect). The other 100, the workers' digging and claiming, are timed
//    with the work handlers; the budget for all 448 is 0.6 ms. Health is
//    restored and the shots destroyed outside the timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/CreatureBenchWorld.h"
#include "fixtures/ShotDefinitionWriter.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureInstance.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/things/Shot.h"
#include "game/things/ShotTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/CreatureSpellType.h"
#include "game/world/World.h"

namespace {

using creaturebench::CreatureBenchWorld;

// The creature benchmarks' world whose type also walks and runs, plays its
// instances' animations, strikes and carries one spell that makes a shot.
bool AddWeapons(CreatureBenchWorld& world, CreatureTypeData& type)
{
    type.MovementSpeeds[2] = 2048;
    type.ExperiencePerLevel = 1000;
    for (int32_t id : {1, 2, 7, 34, 38, 39, 41}) {
        AnimationRecord& r = type.Animations[id];
        r.Kind = id == 1 ? 6 : 1;
        r.Flags = kAnimationPresent;
        r.Handle = uint32_t(100 + id);
        r.SetParameterU16(4, 12);
    }
    // A melee weapon and one spell slot whose spell carries shot 1.
    type.MeleeDamage = 5;
    type.MeleeHitEffectId = 1;
    type.SpellSlotCount = 1;
    type.SpellSlots[0].SpellId = 1;
    if (world.CreatureSpellTypes.Allocate(1) != 1 || world.ShotTypes.Allocate(1) != 1)
        return false;
    CreatureSpellType& spell = world.CreatureSpellTypes.Records[0];
    spell.Id = 1;
    spell.Values[0] = 3;
    spell.Values[1] = 10;
    spell.Bytes[0] = 1;
    world.CreatureSpellTypes.Used = 1;
    fixtures::ShotDefinitionSpec bolt;
    bolt.name = "Bolt";
    bolt.typeId = 1;
    bolt.life = 20;
    bolt.speed = 1024;
    bolt.size = 100;
    bolt.hitKind = 2;
    const std::vector<uint8_t> record = fixtures::ShotCallbackRecord(bolt);
    CWorld::OnShotDefinition(record.data(), &world);
    return world.GetShotType(1) != nullptr;
}

class HandlerBenchWorld : public CreatureBenchWorld {
public:
    HandlerBenchWorld() : CreatureBenchWorld("handlers", false, &AddWeapons) {}
};

// Keeps a quarter of the creatures under timers that never run out.
void RefreshTimers(std::vector<CCreature*>& creatures)
{
    for (size_t i = 0; i < creatures.size(); ++i) {
        CCreature* c = creatures[i];
        c->Health = 200;
        c->MovementMode = i % 2 ? 2 : 0;
        if (i % 4 != 0)
            continue;
        c->SpeedChangeTimer = 100;
        c->PoisonedTimer = 100;
        c->PoisonedSeverity = 0;
        c->FearedTimer = 100;
        c->FearedSeverity = 0;
        c->OnFireCounter = 100;
        c->InvisibleTimer = 100;
    }
}

void BM_StatusAndAnimation(benchmark::State& state)
{
    HandlerBenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    std::vector<CCreature*>& creatures = world.Creatures();
    for (auto _ : state) {
        state.PauseTiming();
        RefreshTimers(creatures);
        state.ResumeTiming();
        for (CCreature* c : creatures) {
            c->ProcessStatusTimers();
            c->UpdateAnimation();
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(creatures.size()));
}

void BM_LevelUp(benchmark::State& state)
{
    HandlerBenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    CCreature* c = world.Creatures().front();
    int64_t levels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c->Level = 1;
        c->Health = 100;
        state.ResumeTiming();
        levels += c->LevelUp();
    }
    benchmark::DoNotOptimize(levels);
}

constexpr int32_t kMeleeCount = 200;
constexpr int32_t kRangedCount = 100;
constexpr int32_t kTimedCount = 48;
constexpr int32_t kTimedInstances[4] = {13, 60, 61, 63};

// Starts this turn's instances with start times long past, so that each
// takes effect at once; restores the victims' health and removes the last
// turn's shots.
void PrepareInstances(HandlerBenchWorld& world, uint32_t turn)
{
    std::vector<CCreature*>& creatures = world.Creatures();
    while (world.Things.ThingsList[kThingShot] != 0)
        world.Things.DestroyShot(world.Things.ThingsList[kThingShot]);
    const int32_t start = int32_t(turn) - 100;
    for (int32_t i = 0; i < kMeleeCount + kRangedCount + kTimedCount; ++i) {
        CCreature* c = creatures[size_t(i)];
        CCreature* victim = creatures[size_t(i + 1) % creatures.size()];
        victim->Health = 200;
        c->Health = 200;
        c->ClearInstance();
        if (i < kMeleeCount) {
            c->Instance.Type = 17;
            c->Instance.Data1 = victim->TagId;
        } else if (i < kMeleeCount + kRangedCount) {
            c->Instance.Type = 16;
            c->Instance.Data1 = 0;
            c->Instance.Data2 = victim->TagId;
        } else {
            c->Instance.Type = kTimedInstances[i % 4];
            c->Instance.Data1 = victim->TagId;
            c->Instance.Target = c->Position;
        }
        c->Instance.StartTime = start;
    }
}

void BM_InstanceTurn(benchmark::State& state)
{
    HandlerBenchWorld world;
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    std::vector<CCreature*>& creatures = world.Creatures();
    const uint32_t turn = world.GetGameTurn();
    int64_t shots = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PrepareInstances(world, turn);
        state.ResumeTiming();
        for (int32_t i = 0; i < kMeleeCount + kRangedCount + kTimedCount; ++i)
            creatures[size_t(i)]->ProcessInstance();
        state.PauseTiming();
        shots += world.Things.GetCount(kThingShot);
        state.ResumeTiming();
    }
    if (state.iterations() > 0 && shots != int64_t(kRangedCount) * state.iterations())
        state.SkipWithError("not every cast made its shot");
    state.SetItemsProcessed(state.iterations() * (kMeleeCount + kRangedCount + kTimedCount));
}

} // namespace

BENCHMARK(BM_InstanceTurn)->Name("Handlers/InstanceTurn")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatusAndAnimation)->Name("Handlers/StatusAndAnimation")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelUp)->Name("Handlers/LevelUp")->Unit(benchmark::kNanosecond);
