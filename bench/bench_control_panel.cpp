// The control panel on the headless display at 1024 x 768 with an engine
// that only counts the primitives it is handed: one panel frame (the GUI's
// update with its frame callbacks, then its drawing: the rooms, spells and
// workshop pages open side by side with 40 types each listed, the tab bar
// and the gold counter; goal: under 40 us, allocating nothing), and the
// creature page's recount over 448 creatures of 16 types (goal: under
// 20 us).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "GuiBench.h"

#include "engine/EngineInterface.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/gui/GuiSprites.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/pc/InGameWindowTable.h"
#include "game/players/Player.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/DoorTypeData.h"
#include "game/things/TrapTypeData.h"
#include "game/world/UmbrexSpellType.h"
#include "game/world/World.h"

namespace {

// Ids and panel orders both run from 1 to this count. Doors and traps get half of it each, so it
// should stay even, and it must fit the uint8_t ids.
constexpr int32_t kTypesEach = 40;
constexpr int32_t kCreatureTypes = 16;
// 448 is 28 times 16, so dealing the types out in turn gives each type exactly 28 creatures.
constexpr int32_t kCreatures = 448;

class PanelBenchEngine : public CEngineInterface {
public:
    int32_t CreatePrimitive2D(int32_t, int32_t, float, CRenderInfo*) override
    {
        ++primitives;
        return 1;
    }
    void SetAlternateViewport(const QvRect&) override {}
    int64_t primitives = 0;
};

// Type tables of 40 rooms, spells, doors and traps (ids = panel orders,
// doors 20 and traps 20) and 16 creature types.
class PanelBenchWorld : public CWorld {
public:
    // Ids start at 1 because ById() answers 0 for "no such type". Indexing a map creates the entry
    // on first use, and std::map never moves its entries, so the pointers handed out by the
    // getters stay good while the world lives.
    PanelBenchWorld()
    {
        for (int32_t id = 1; id <= kTypesEach; ++id) {
            rooms[id].TypeId = uint8_t(id);
            rooms[id].OrderKey = uint8_t(id);
            rooms[id].FlagByte = 0x80;
            rooms[id].MainGraphic.Kind = 2;
            spells[id].Id = uint8_t(id);
            spells[id].OrderKey = uint8_t(id);
            spells[id].FirstResource.Kind = 2;
            player.SetRoomAvailability(uint8_t(id), 3);
            player.SetUmbrexSpellAvailability(uint8_t(id), 3);
        }
        for (int32_t id = 1; id <= kTypesEach / 2; ++id) {
            doors[id].TypeId = uint8_t(id);
            doors[id].OrderKey = uint8_t(id);
            traps[id].TypeId = uint8_t(id);
            traps[id].OrderKey = uint8_t(id);
            player.SetDoorAvailability(uint8_t(id), 3);
            player.SetTrapAvailability(uint8_t(id), 3);
        }
        for (int32_t id = 1; id <= kCreatureTypes; ++id) {
            creatureTypes[id].TypeId = uint8_t(id);
            creatureTypes[id].TypeFlags = 2;
        }
        player.Money = 100000;
    }
    // Knows a single player; a tag other than its own gives null.
    CPlayer* GetPlayer(uint16_t tag) override { return tag == player.TagId ? &player : nullptr; }
    int32_t GetNumberOfRoomTypes() override { return kTypesEach; }
    RoomDefinition* GetRoomType(uint8_t id) override { return Find(rooms, id); }
    uint8_t FindRoomTypeIdByOrder(int32_t order) override { return ById(rooms, order); }
    int32_t GetNumberOfUmbrexSpellTypes() override { return kTypesEach; }
    UmbrexSpellType* GetUmbrexSpellType(uint8_t id) override { return Find(spells, id); }
    uint8_t FindUmbrexSpellTypeIdByOrder(int32_t order) override { return ById(spells, order); }
    int32_t GetNumberOfDoorTypes() override { return kTypesEach / 2; }
    DoorTypeData* GetDoorType(uint8_t id) override { return Find(doors, id); }
    uint8_t FindDoorTypeIdByOrder(int32_t order) override { return ById(doors, order); }
    int32_t GetNumberOfTrapTypes() override { return kTypesEach / 2; }
    TrapTypeData* GetTrapType(uint8_t id) override { return Find(traps, id); }
    uint8_t FindTrapTypeIdByOrder(int32_t order) override { return ById(traps, order); }
    int32_t GetNumberOfCreatureTypes() override { return kCreatureTypes; }
    CreatureTypeData* GetCreatureType(uint8_t id) override { return Find(creatureTypes, id); }
    uint8_t FindCreatureTypeIdByOrder(int32_t order) override { return ById(creatureTypes, order); }
    int32_t HasCreatureType(uint8_t id) override { return Find(creatureTypes, id) ? 1 : 0; }

    CPlayer player;
    std::map<int32_t, RoomDefinition> rooms;
    std::map<int32_t, UmbrexSpellType> spells;
    std::map<int32_t, DoorTypeData> doors;
    std::map<int32_t, TrapTypeData> traps;
    std::map<int32_t, CreatureTypeData> creatureTypes;

private:
    // Looks up with find() rather than operator[], so asking for an unknown id returns null and
    // does not add an entry or allocate during a timed frame.
    template <class T>
    static T* Find(std::map<int32_t, T>& table, int32_t id)
    {
        auto found = table.find(id);
        return found == table.end() ? nullptr : &found->second;
    }
    // Order and id are the same number here, so the lookup only has to check that the key exists:
    // order 7 gives id 7, while order 41 in the room table gives 0.
    template <class T>
    static uint8_t ById(std::map<int32_t, T>& table, int32_t order)
    {
        return table.count(order) ? uint8_t(order) : 0;
    }
};

struct PanelBench {
    PanelBench()
    {
        guibench::OpenDisplay();
        manager.Engine = &engine;
        manager.World = &world;
        face = std::make_unique<CDefaultPlayerInterface>();
        face->GameManager = &manager;
        face->World = &world;
        face->LocalPlayer = world.player.TagId;
        // Sprite ids are the index plus one, so entry 0 gets id 1 and no entry is given id 0.
        for (int32_t i = 0; i < kGuiSpriteCount; ++i) {
            ResourceParameters parameters;
            parameters.Kind = 2;
            sprites.Entries[i].Clear();
            sprites.Entries[i].Set(uint32_t(i + 1), parameters);
        }
        face->GuiSprites = &sprites;
        face->Gui.CreateFromTable(GetInGameWindowTable(), face.get());
        face->PlacePanel();
        OnPanelTabPress(251, 1, face.get());
        // The visible flags are set directly so that all three pages are open together, and before
        // LayoutPanel() so that the layout runs with them open. The window table must contain
        // windows 1 to 3, as the result of FindWindow() is used unchecked.
        for (int32_t page = 1; page <= 3; ++page)
            face->Gui.FindWindow(page)->Visible = 1;
        face->LayoutPanel();
        for (int32_t i = 0; i < kCreatures; ++i) {
            auto creature = std::make_unique<CCreature>();
            creature->Type = kThingCreature;
            // Types cycle from 1 to 16: creature 0 gets type 1, creature 15 type 16, creature 16
            // type 1 again. States cycle from 1 to 120 and anger from 0 to 2 in the same way, so
            // the creatures of one type differ in both.
            creature->TypeId = uint8_t(1 + i % kCreatureTypes);
            creature->TypeData = world.GetCreatureType(creature->TypeId);
            creature->PlayerId = world.player.TagId;
            creature->State.CurrentState = 1 + i % 120;
            creature->State.Anger.State = i % 3;
            // Pushes the creature on the front of the player's list, which is linked by tags. The
            // old head must be saved in Next before the head is overwritten, or the rest of the
            // list would be lost.
            creature->PlayerNode.Next = world.player.ThingsOwnedList[kThingCreature];
            world.player.ThingsOwnedList[kThingCreature] = creature->TagId;
            // The vector owns the creatures through pointers, so its growth does not move them.
            creatures.push_back(std::move(creature));
        }
        world.player.NumberOfCreatureTypes = kCreatureTypes;
        face->LeadCreatureTypeId = 1;
    }
    ~PanelBench()
    {
        // The gadgets go while the face and everything it points to still exist. The sprite set
        // belongs to this struct, so the face only drops its pointer to it.
        face->Gui.DeleteGadgets();
        face->GuiSprites = nullptr;
    }

    // Members are destroyed in reverse order, so the face goes before the sprites, manager, world
    // and engine it was given pointers to. Keep it declared after them.
    PanelBenchEngine engine;
    PanelBenchWorld world;
    CGameManager manager;
    GuiSpriteSet sprites;
    std::unique_ptr<CDefaultPlayerInterface> face;
    std::vector<std::unique_ptr<CCreature>> creatures;
};

PanelBench& Bench()
{
    // Built on the first call and shared by both benchmarks, which keeps the costly setup out of
    // the timed loops. Changes made by one run are still there for the next.
    static PanelBench bench;
    return bench;
}

void BM_ControlPanelFrame(benchmark::State& state)
{
    PanelBench& bench = Bench();
    CDefaultPlayerInterface& face = *bench.face;
    // One untimed frame first, so that allocations made only on first use are not charged to the
    // measured frames.
    face.Gui.Update(&face);
    face.Gui.Draw(&face);
    benchalloc::g_allocations = 0;
    benchalloc::g_counting = true;
    for (auto _ : state) {
        face.Gui.Update(&face);
        face.Gui.Draw(&face);
    }
    // Counting stops before the results are stored, because adding entries to state.counters can
    // allocate.
    benchalloc::g_counting = false;
    // A total over all iterations, not a mean, so even a single allocation in one frame shows up.
    state.counters["allocations"] = double(benchalloc::g_allocations.load());
    state.counters["primitives/frame"] =
        benchmark::Counter(double(bench.engine.primitives), benchmark::Counter::kAvgIterations);
    // Cells on the three open pages together; a change here means the frame time covers a
    // different amount of work.
    state.counters["cells"] = face.PageCells[1] + face.PageCells[2] + face.PageCells[3];
}
BENCHMARK(BM_ControlPanelFrame)->Unit(benchmark::kMicrosecond);

void BM_CountPanelCreatures(benchmark::State& state)
{
    PanelBench& bench = Bench();
    // Nothing changes the creatures between iterations, so each pass recounts the same list.
    for (auto _ : state)
        bench.face->CountPanelCreatures();
    state.counters["listed"] = bench.face->PanelCreatureRecords[1][0];
}
BENCHMARK(BM_CountPanelCreatures)->Unit(benchmark::kMicrosecond);

} // namespace
