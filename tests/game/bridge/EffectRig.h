#pragma once
// A connected bridge for the effect, light and bridge-thing tests: a test
// world (floor heights, blocked tiles, terrain flags by tile), an engine
// that sees every point, a bridge map and the camera in a ground mode, so
// that every creation test reaches the rule it means to test.
#include <map>
#include <string>
#include <vector>

#include "fixtures/EffectFileWriter.h"
#include "fixtures/TempDir.h"
#include "game/bridge/Bridge.h"
#include "game/loop/GameManager.h"
#include "game/support/TestWorld.h"
#include "game/support/WorldDoubles.h"
#include "game/world/TerrainDefinition.h"

namespace effectrig {

class SeeingEngine : public gametest::RecordingEngine {
public:
    int32_t IsSphereVisible(const CFixedVector&, int32_t) override { return visible; }
    int32_t visible = 1;
};

class TerrainWorld : public gametest::TestWorld {
public:
    TerrainDefinition* GetTerrainTypeAtPoint(const CFixedVector& point) override
    {
        auto found = terrainFlags.find(uint32_t(point.x >> 12) | (uint32_t(point.y >> 12) << 16));
        if (found == terrainFlags.end())
            return nullptr;
        terrain.Flags = found->second;
        return &terrain;
    }
    void SetTerrainFlags(int32_t x, int32_t y, uint32_t flags) { terrainFlags[uint32_t(x) | (uint32_t(y) << 16)] = flags; }
    // Colours pack red in the low byte, then green and blue.
    uint32_t GetPlayerColour(uint16_t, int32_t) override { return playerColour; }
    uint32_t GetFlashingColour(int32_t) override { return playerColour; }
    std::map<uint32_t, uint32_t> terrainFlags;
    uint32_t playerColour = 0xFFFFFF;
    TerrainDefinition terrain;
};

// The live effects of a bridge.
inline int32_t CountEffects(const CBridge& bridge)
{
    int32_t n = 0;
    for (CEffect* e = bridge.EffectList; e; e = e->Next)
        ++n;
    return n;
}

struct Rig {
    explicit Rig(int32_t width = 16, int32_t height = 16)
    {
        manager.World = &world;
        bridge.GameManager = &manager;
        bridge.Connect(&next);
        bridge.CreateBridgeMap(width, height);
        bridge.Camera.Mode = 2;
    }
    ~Rig()
    {
        bridge.DestroyAllEffectsAndLights();
        bridge.Disconnect();
        bridge.GameManager = nullptr;
    }

    // Loads the two tables from files written by the fixture writer.
    bool Load(const std::vector<fixtures::EffectElementSpec>& elements,
              const std::vector<fixtures::EffectSpec>& effects)
    {
        const std::vector<uint8_t> a = fixtures::EffectElementFile(elements);
        const std::vector<uint8_t> b = fixtures::EffectFile(effects);
        fixtures::WriteFileBytes(dir.File("EffectElements.vwd"), a.data(), a.size());
        fixtures::WriteFileBytes(dir.File("Effects.vwd"), b.data(), b.size());
        return bridge.LoadEffectFile(dir.File("EffectElements.vwd").c_str()) &&
               bridge.LoadEffectFile(dir.File("Effects.vwd").c_str());
    }

    int32_t EffectCount() const { return CountEffects(bridge); }
    int32_t LightCount() const
    {
        int32_t n = 0;
        for (CLight* l = bridge.LightList; l; l = l->Next)
            ++n;
        return n;
    }

    fixtures::TempDir dir;
    TerrainWorld world;
    CGameManager manager;
    SeeingEngine next;
    CBridge bridge;
};

// A tile centre at a height.
inline CFixedVector At(int32_t x, int32_t y, int32_t z = 0)
{
    return CFixedVector{x * 4096 + 2048, y * 4096 + 2048, z};
}

} // namespace effectrig
