// The hand and sight of creatures at full pool, on a 128 x 128 map of open
// floor with 448 creatures (the first half of the local player, the second
// half of an enemy):
//  - HandSight/RevealMapAround: RevealMapAround for 448 creatures of the
//    local player that have just changed tile, in one turn (the tiles are
//    hidden again between iterations, outside the timing). Budget: under
//    0.5 ms.
//  - HandSight/CheckSneakDetection: one sneak test on an enemy tile against
//    224 watchers of the tile's owner and 224 of the sneaking player (448
//    creatures walked). Budget: under 40 us.
//  - HandSight/GetInfoText: the information text of a creature of the local
//    player (its name, type name, blood colour, wage and gold formatted into
//    row 2409), with the sample English language loaded from a language
//    folder made in a temporary folder. Budget: under 5 us.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/CreatureBenchWorld.h"
#include "fixtures/TempDir.h"
#include "game/world/MapElement.h"
#include "library/TextSystem.h"
#include "tools/LanguageFolder.h"

using namespace creaturebench;

namespace {

// A row of the sample language's main table used as the type's name.
constexpr uint16_t kTypeNameRow = 2868;

void HideAll(CreatureBenchWorld& world)
{
    for (int32_t y = 0; y < kMapSize; ++y)
        for (int32_t x = 0; x < kMapSize; ++x)
            world.Map.GetMapElement(uint32_t(x), uint32_t(y))->ClearRevealed();
}

void BM_RevealMapAround(benchmark::State& state)
{
    CreatureBenchWorld world("hand-sight", true);
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    world.LocalPlayerId = world.PlayerTag(3);
    for (CCreature* c : world.Creatures()) {
        c->PlayerId = world.PlayerTag(3);
        c->TypeData->RevealRadius = 3 * 4096;
    }
    for (auto _ : state) {
        state.PauseTiming();
        HideAll(world);
        state.ResumeTiming();
        for (CCreature* c : world.Creatures())
            c->RevealMapAround();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(world.Creatures().size()));
}

void BM_CheckSneakDetection(benchmark::State& state)
{
    CreatureBenchWorld world("hand-sight", true);
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    const uint16_t enemy = world.PlayerTag(4);
    // The sneaker stands in a corner far from every watcher, so that the
    // whole list is walked.
    CCreature* sneaker = world.Creatures().front();
    sneaker->MoveTo(CFixedVector{2 * 4096 + 2048, 2 * 4096 + 2048, 0});
    world.Map.GetMapElement(2, 2)->SetOwner(enemy);
    for (CCreature* c : world.Creatures())
        if (c != sneaker && c->Position.x < 12 * 4096 && c->Position.y < 12 * 4096)
            c->MoveTo(CFixedVector{100 * 4096, 100 * 4096, 0});
    int64_t sneaking = 0;
    for (auto _ : state) {
        sneaker->SneakingAs = 0;
        sneaker->CheckSneakDetection(2, 2);
        sneaking += sneaker->SneakingAs != 0;
    }
    benchmark::DoNotOptimize(sneaking);
    state.counters["unseen"] = double(sneaking) / double(state.iterations());
}

const char* EnglishLanguage()
{
    return "English";
}

// The sample English language, made in a temporary folder and opened for
// the life of the object.
class EnglishText {
public:
    EnglishText()
    {
        std::string why;
        if (tools::MakeEnglishLanguageFolder(std::filesystem::path(m_dir.Path()) / "English",
                                             tools::kDefaultFontFolder, &why) != 0)
            return;
        SetTextFolder(m_dir.Path().c_str());
        SetTextLanguageNameSource(EnglishLanguage);
        m_open = OpenTextSystem() == 1;
    }
    ~EnglishText()
    {
        CloseTextSystem();
        SetTextLanguageNameSource(nullptr);
        SetTextFolder(nullptr);
    }
    EnglishText(const EnglishText&) = delete;
    EnglishText& operator=(const EnglishText&) = delete;
    bool Open() const { return m_open; }

private:
    fixtures::TempDir m_dir;
    bool m_open = false;
};

void BM_GetInfoText(benchmark::State& state)
{
    CreatureBenchWorld world("hand-sight", true);
    if (!world.Ok()) {
        state.SkipWithError("world");
        return;
    }
    EnglishText text;
    if (!text.Open()) {
        state.SkipWithError("the English language folder");
        return;
    }
    world.LocalPlayerId = world.PlayerTag(3);
    CCreature* creature = nullptr;
    for (CCreature* c : world.Creatures())
        if (!creature && c->PlayerId == world.LocalPlayerId)
            creature = c;
    if (!creature || !creature->TypeData) {
        state.SkipWithError("no creature of the local player");
        return;
    }
    creature->TypeData->NameTextId = kTypeNameRow;
    creature->NameIndex = 21;
    creature->BloodGroupIndex = 2;
    creature->GoldHeld = 1250;
    char16_t buffer[kThingTextLength];
    creature->GetInfoText(buffer);
    if (buffer[0] == 0) {
        state.SkipWithError("an empty information text");
        return;
    }
    for (auto _ : state) {
        creature->GetInfoText(buffer);
        benchmark::DoNotOptimize(buffer[0]);
    }
}

} // namespace

BENCHMARK(BM_RevealMapAround)->Name("HandSight/RevealMapAround")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckSneakDetection)->Name("HandSight/CheckSneakDetection")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetInfoText)->Name("HandSight/GetInfoText")->Unit(benchmark::kNanosecond);
