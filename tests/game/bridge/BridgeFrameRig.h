#pragma once
// A bridge in front of a recording engine, attached to a world with an open
// 16 x 16 map of rock (the tile-map fixture's players and terrains), the
// bridge map made and the level started; a manual clock. For the tests of
// the frame update, the command handlers and the message handlers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fixtures/EffectFileWriter.h"
#include "fixtures/TempDir.h"
#include "game/bridge/Bridge.h"
#include "game/world/MapTestSupport.h"
#include "platform/Clock.h"

namespace bridgeframerig {

class Rig : public maptest::MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        clock.emplace(uint64_t(5000) * 1000);
        manager.Engine = &bridge;
        bridge.GameManager = &manager;
        ASSERT_EQ(bridge.Connect(&engine), 1);
        OpenGrid(16, 16);
        if (!bridge.MapCells)
            Message(kMessageMapOpened, 16, 16);
        Message(kMessageLevelStart, 0);
        engine.messages.clear();
    }
    void TearDown() override
    {
        bridge.DestroyAllEffectsAndLights();
        bridge.Disconnect();
        bridge.GameManager = nullptr;
        manager.Engine = &engine;
        clock.reset();
        MapFixture::TearDown();
    }

    int32_t Message(int32_t id, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0)
    {
        return bridge.ProcessEngineMessage(GameMessage{p1, p2, p3, id});
    }
    int32_t Command(int32_t type, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0, uint16_t player = 0)
    {
        PlayerCommand command;
        command.Type = type;
        command.Param1 = p1;
        command.Param2 = p2;
        command.Param3 = p3;
        command.Player = player ? player : local;
        return bridge.ProcessWorldMessage(command);
    }
    // Open, known floor where effects may stand.
    void OpenFloor(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        FillRect(x0, y0, x1, y1, maptest::kFloor);
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                At(x, y)->OwnerWord |= kOwnerRevealed;
    }
    uint16_t& Cell(int32_t x, int32_t y) { return *bridge.GetBridgeCell(x, y); }
    bool Marked(int32_t x, int32_t y) { return (Cell(x, y) & 0x2000) != 0; }
    // Loads effect definitions with the given ids (each lives 20 ticks).
    bool LoadEffects(const std::vector<uint16_t>& ids)
    {
        std::vector<fixtures::EffectSpec> effects;
        for (uint16_t id : ids) {
            fixtures::EffectSpec e;
            e.id = id;
            e.lifeMin = e.lifeMax = 20;
            e.flags = kEffectAlwaysCreate;
            effects.push_back(e);
        }
        const std::vector<uint8_t> a = fixtures::EffectElementFile({});
        const std::vector<uint8_t> b = fixtures::EffectFile(effects);
        fixtures::WriteFileBytes(dir.File("EffectElements.vwd"), a.data(), a.size());
        fixtures::WriteFileBytes(dir.File("Effects.vwd"), b.data(), b.size());
        return bridge.LoadEffectFile(dir.File("EffectElements.vwd").c_str()) &&
               bridge.LoadEffectFile(dir.File("Effects.vwd").c_str());
    }
    // The effects alive of an id.
    int32_t EffectsOf(uint16_t id)
    {
        int32_t n = 0;
        for (CEffect* e = bridge.EffectList; e; e = e->Next)
            if (e->Id == id)
                ++n;
        return n;
    }
    int32_t LightCount()
    {
        int32_t n = 0;
        for (CLight* l = bridge.LightList; l; l = l->Next)
            ++n;
        return n;
    }
    std::vector<GameMessage> AreaMessages() { return engine.MessagesOf(kMessageAreaChanged); }
    void Frame(int32_t turn = 1, int32_t fraction = 0)
    {
        RenderTime time{turn, fraction};
        bridge.RenderFrame(&time);
    }

    CBridge bridge;
    std::optional<platform::ManualClock> clock;
    fixtures::TempDir dir;
};

} // namespace bridgeframerig
