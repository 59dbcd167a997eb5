// Things in the scene: AddThingToScene with overhead icons for 448
// creatures (the creature pool), queued only: each creature a rigid mesh
// of the sample set with its health and level icons and level ring, put on
// a tile record that frees them after every pass. Nothing is drawn.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "bench/RenderBench.h"
#include "engine/MeshResource.h"
#include "engine/OverheadIcons.h"
#include "engine/PCEngineInterface.h"
#include "engine/ThingRendering.h"
#include "tools/SampleMeshes.h"

namespace {

constexpr int32_t kCreatures = 448;

std::map<std::string, std::vector<uint8_t>>& Meshes()
{
    static std::map<std::string, std::vector<uint8_t>> meshes;
    return meshes;
}

const uint8_t* MeshFile(const char* name, size_t* size)
{
    auto found = Meshes().find(name);
    *size = found == Meshes().end() ? 0 : found->second.size();
    return found == Meshes().end() ? nullptr : found->second.data();
}

// A tile record that frees what it receives at the end of a pass.
struct BenchTile : EngineTileSink {
    std::vector<CEngineDynamicPrimitive*> Dynamic;
    void AddDynamicPrimitive(CEngineDynamicPrimitive* p) override { Dynamic.push_back(p); }
    void AddStaticPrimitive(CEngineStaticPrimitive* p) override { p->Destructor(1); }
    void AddStaticLight(EngineLight* l) override { FreeEngineLight(l); }
    void AddThingLight(EngineLight* l) override { FreeEngineLight(l); }
    void Free()
    {
        for (auto* p : Dynamic)
            p->Destructor(1);
        Dynamic.clear();
    }
};

// Describes creature i by the address of its slot.
struct CrowdView : CEngineWorldView {
    std::vector<EngineThingFacts> Things;
    std::vector<EngineIconFacts> Icons;
    std::vector<int> Slots;
    bool GetCameraView(EngineCameraView&) override { return false; }
    int32_t GetMapWidth() override { return 64; }
    int32_t GetMapHeight() override { return 64; }
    bool IsTileOnMap(int32_t, int32_t) override { return true; }
    bool IsTileBlocked(int32_t, int32_t) override { return false; }
    bool GetTileFlags(int32_t, int32_t, uint8_t&, uint16_t&) override { return false; }
    uint16_t GetWorldLocalPlayerId() override { return 0; }
    int32_t IsTextWindowAllowed() override { return 0; }
    void GetMapPanelSize(int32_t& w, int32_t& h) override { w = h = 0; }
    size_t IndexOf(CRenderInfo* thing) const
    {
        return size_t(reinterpret_cast<const int*>(thing) - Slots.data());
    }
    bool DescribeThing(CRenderInfo* thing, EngineThingFacts& out) override
    {
        out = Things[IndexOf(thing)];
        return true;
    }
    bool DescribeOverheadIcons(CRenderInfo* thing, EngineIconFacts& out) override
    {
        out = Icons[IndexOf(thing)];
        return true;
    }
};

// A front interface that hands out texture handles without loading.
struct HandleLoader : CEngineInterface {
    uint32_t Next = 0;
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        *handle = ++Next;
        return 1;
    }
};

// The engine, the mesh cache and the crowd, made once for every run of the
// benchmark (the engine's tables outlive a run).
struct Crowd {
    renderbench::Engine Engine{true};
    CPCEngineInterface Pc;
    CrowdView View;
    HandleLoader Loader;
    Crowd()
    {
        for (const tools::SampleMesh& mesh : tools::MakeSampleMeshes())
            Meshes()[mesh.name] = mesh.bytes;
        SetMeshFileSource(MeshFile);
        InitMeshCache();
        const int32_t prop = RegisterMeshResource("SampleProp", 1, 1, 0);
        Pc.WorldView = &View;
        Pc.IconAdaptor.InitIconTables(&Loader, nullptr);
        View.Slots.assign(kCreatures, 0);
        for (int32_t i = 0; i < kCreatures; ++i) {
            EngineThingFacts facts;
            facts.ThingKind = kEngineThingCreature;
            facts.Tag = uint16_t(i + 1);
            facts.Placed = true;
            facts.Physical = true;
            facts.Pickable = true;
            facts.RecordKind = 4;
            facts.RecordFlags = kThingRecordValid;
            facts.Handle = uint32_t(prop);
            facts.Position = CFixedVector{(i % 32) * 4096 + 2048, (i / 32) * 4096 + 2048, 0};
            facts.LastPosition = facts.Position;
            facts.Facing = (i * 97) & 2047;
            View.Things.push_back(facts);
            EngineIconFacts icons;
            icons.ShowHealth = true;
            icons.Tag = facts.Tag;
            icons.Position = icons.LastPosition = facts.Position;
            icons.Health = i % 100;
            icons.MaxHealth = 100;
            icons.Level = 1 + i % 10;
            icons.HeroSide = true;
            icons.RingValue = (i * 37) & 2047;
            View.Icons.push_back(icons);
        }
    }
};

void BM_AddThingToSceneWithIcons(benchmark::State& state)
{
    static Crowd* crowd = new Crowd;  // kept for the program's life
    BenchTile tile;
    SetEngineTileSink(&tile);
    uint32_t now = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < kCreatures; ++i)
            crowd->Pc.AddThingToScene(0, 0, reinterpret_cast<CRenderInfo*>(&crowd->View.Slots[size_t(i)]));
        state.PauseTiming();
        benchmark::DoNotOptimize(tile.Dynamic.size());
        tile.Free();
        now += 16;
        crowd->Pc.CurrentRenderTime = now;
        state.ResumeTiming();
    }
    SetEngineTileSink(nullptr);
}
BENCHMARK(BM_AddThingToSceneWithIcons)->Unit(benchmark::kMicrosecond);

} // namespace
