#pragma once
// What the engine's picture tests read of the sample level: each tile's
// terrain name, and a world view of the sample map seen straight down.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/EngineWorldView.h"
#include "fixtures/WorldDataWriter.h"
#include "tools/SampleLevel.h"

namespace sampleoverhead {

// Each tile's terrain name, rows top to bottom, columns left to right.
inline std::vector<std::string> SampleTerrainNames()
{
    const tools::SampleLevelContent content = tools::MakeSampleLevelContent();
    std::map<uint8_t, std::string> names;
    for (const std::vector<uint8_t>& record : content.terrains) {
        std::string name;
        for (size_t i = 0; i < 32 && record[i] != 0; ++i)
            name += char(record[i]);
        names[record[size_t(fixtures::worlddata::kTerrainIdAt)]] = name;
    }
    std::vector<std::string> tiles;
    for (size_t i = 0; i + 3 < content.map.tiles.size(); i += 4)
        tiles.push_back(names[content.map.tiles[i]]);
    return tiles;
}

// The sample map's size and a camera at target (world units) looking
// straight down (view z = engine z, which points down) over a screen of
// width x height, at the given zoom (4096 = 1).
class SampleOverheadView : public CEngineWorldView {
public:
    SampleOverheadView(int32_t width, int32_t height, const CFixedVector& target, int32_t zoom)
        : m_width(width), m_height(height), m_target(target), m_zoom(zoom)
    {
    }
    bool GetCameraView(EngineCameraView& out) override
    {
        out = EngineCameraView{};
        out.Mode = 3;
        out.ViewRight = m_width;
        out.ViewBottom = m_height;
        out.Target = m_target;
        out.Orientation.SetIdentity(1);
        out.Zoom = m_zoom;
        out.ViewRange = 40 * 4096;
        return true;
    }
    int32_t GetMapWidth() override { return tools::kSampleLevelSize; }
    int32_t GetMapHeight() override { return tools::kSampleLevelSize; }
    bool IsTileOnMap(int32_t x, int32_t y) override
    {
        return x >= 0 && y >= 0 && x < tools::kSampleLevelSize && y < tools::kSampleLevelSize;
    }
    bool IsTileBlocked(int32_t, int32_t) override { return false; }
    bool GetTileFlags(int32_t x, int32_t y, uint8_t& flags, uint16_t& owner) override
    {
        flags = 0;
        owner = 0;
        return IsTileOnMap(x, y);
    }
    uint16_t GetWorldLocalPlayerId() override { return uint16_t(tools::kSampleLocalPlayer); }
    int32_t IsTextWindowAllowed() override { return 0; }
    void GetMapPanelSize(int32_t& w, int32_t& h) override { w = h = 0; }

private:
    int32_t m_width;
    int32_t m_height;
    CFixedVector m_target;
    int32_t m_zoom;
};

} // namespace sampleoverhead
