#pragma once
// Support of the level-script tests: node tables built from node records
// as the level reader builds them, a scope that records what a walk asks
// of it, an engine that also records the camera commands it is given, a
// player interface that records its input lock, and a fixture on the map
// tests' world (hero side 1, neutral 2, local 3, enemy 4, definition
// tables the test fills, an open map).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "fixtures/WorldDataWriter.h"
#include "game/loop/TurnPacket.h"
#include "game/pc/PlayerInterface.h"
#include "game/things/ActionPoint.h"
#include "game/world/MapTestSupport.h"
#include "game/world/TriggerScope.h"
#include "game/world/World.h"

namespace triggertest {

// Data1 from its four bytes (byte 0 the lowest).
constexpr int32_t D(uint8_t b0, uint8_t b1 = 0, uint8_t b2 = 0, uint8_t b3 = 0)
{
    return int32_t(uint32_t(b0) | (uint32_t(b1) << 8) | (uint32_t(b2) << 16) | (uint32_t(b3) << 24));
}
// A packed tile of Data2: column low, row high.
constexpr int32_t Tile(int32_t column, int32_t row)
{
    return int32_t(uint32_t(column) | (uint32_t(row) << 16));
}

// One node record as the level stores it.
struct NodeSpec {
    int16_t id = 0;
    uint8_t type = 0;
    int32_t data1 = 0;
    int32_t data2 = 0;
    int16_t next = 0;
    int16_t child = 0;
    uint8_t repeat = 0;   // When nodes only: the level's byte 15
};
inline NodeSpec When(int16_t id, uint8_t type, int32_t data1 = 0, int32_t data2 = 0, int16_t next = 0,
                     int16_t child = 0, uint8_t repeat = 1)
{
    return {id, type, data1, data2, next, child, repeat};
}
inline NodeSpec Action(int16_t id, uint8_t type, int32_t data1 = 0, int32_t data2 = 0, int16_t next = 0,
                       int16_t child = 0)
{
    return {id, type, data1, data2, next, child, 0};
}
inline std::vector<uint8_t> RecordOf(const NodeSpec& spec)
{
    return fixtures::TriggerNodeBytes(spec.data1, spec.data2, spec.id, spec.next, spec.child, spec.type,
                                      spec.repeat);
}

// Fills a world's node tables as the level reader does.
inline void BuildTables(CWorld& world, const std::vector<NodeSpec>& whens, const std::vector<NodeSpec>& actions)
{
    ASSERT_TRUE(world.AllocateTriggerTables(int32_t(whens.size()), int32_t(actions.size())));
    for (const NodeSpec& when : whens)
        world.TriggerWhens[world.NumberOfUsedTriggerWhens++].InitFromRecord(RecordOf(when).data());
    for (const NodeSpec& action : actions)
        world.TriggerActions[world.NumberOfUsedTriggerActions++].InitFromRecord(RecordOf(action).data());
}

// A scope that answers by node id (1 unless told) and records each call.
class RecordingScope : public TriggerScope {
public:
    int32_t EvaluateWhen(const TriggerWhen& node) override { return Answer(node.Id); }
    int32_t ExecuteAction(const TriggerAction& node) override { return Answer(node.Id); }

    int32_t Count(int16_t id) const
    {
        auto found = counts.find(id);
        return found == counts.end() ? 0 : found->second;
    }

    std::map<int16_t, int32_t> answers;
    std::map<int16_t, int32_t> counts;
    std::vector<int16_t> order;
    // Called with the node's id before it answers (nested walks, changes).
    std::function<void(int16_t)> onCall;

private:
    int32_t Answer(int16_t id)
    {
        ++counts[id];
        order.push_back(id);
        if (onCall)
            onCall(id);
        auto found = answers.find(id);
        return found == answers.end() ? 1 : found->second;
    }
};

// The map tests' engine that also claims the camera commands and records
// them.
class CommandEngine : public maptest::MapRecordingEngine {
public:
    int32_t HandlesWorldMessage(int32_t type) override { return type == 4 || type == 115 || type == 116 ? 1 : 0; }
    int32_t ProcessWorldMessage(const PlayerCommand& command) override
    {
        commands.push_back(command);
        return 1;
    }
    std::vector<PlayerCommand> commands;
};

class LockInterface : public CPlayerInterface {
public:
    void LockInput() override { calls.push_back(1); }
    void UnlockInput() override { calls.push_back(0); }
    std::vector<int32_t> calls;   // 1 lock, 0 unlock
};

class TriggerFixture : public maptest::MapFixture {
protected:
    void SetUp() override
    {
        maptest::MapFixture::SetUp();
        manager.Engine = &commandEngine;
        manager.PlayerInterface = &lockInterface;
    }
    void TearDown() override
    {
        manager.PlayerInterface = nullptr;
        maptest::MapFixture::TearDown();
    }

    void Build(const std::vector<NodeSpec>& whens, const std::vector<NodeSpec>& actions)
    {
        BuildTables(*world, whens, actions);
    }
    TriggerWhen& WhenNode(int16_t id)
    {
        TriggerWhen* node = world->FindTriggerWhen(id);
        EXPECT_NE(node, nullptr) << id;
        return *node;
    }
    TriggerAction& ActionNode(int16_t id)
    {
        TriggerAction* node = world->FindTriggerAction(id);
        EXPECT_NE(node, nullptr) << id;
        return *node;
    }
    CPlayer& Player(uint16_t tag) { return *world->GetPlayer(tag); }

    // A single condition or action, evaluated in a one-node table (so that
    // its reports are made), in the world scope or a player's scope.
    int32_t EvaluateWorld(uint8_t type, int32_t data1, int32_t data2 = 0)
    {
        Build({When(1, type, data1, data2)}, {});
        return world->EvaluateTriggerWhen(WhenNode(1));
    }
    int32_t EvaluatePlayer(uint16_t player, uint8_t type, int32_t data1, int32_t data2 = 0)
    {
        Build({When(1, type, data1, data2)}, {});
        return Player(player).EvaluateTriggerWhen(WhenNode(1));
    }
    int32_t ExecuteWorld(uint8_t type, int32_t data1, int32_t data2 = 0)
    {
        Build({}, {Action(-1, type, data1, data2)});
        return world->ExecuteTriggerAction(ActionNode(-1));
    }
    int32_t ExecutePlayer(uint16_t player, uint8_t type, int32_t data1, int32_t data2 = 0)
    {
        Build({}, {Action(-1, type, data1, data2)});
        return Player(player).ExecuteTriggerAction(ActionNode(-1));
    }

    // An action point with an id over a rectangle of tiles.
    CActionPoint* AddActionPoint(uint8_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        CActionPoint* point = nullptr;
        EXPECT_TRUE(world->Things.CreateActionPoint(id, uint16_t(x1), uint16_t(y1), uint16_t(x2), uint16_t(y2),
                                                    &point));
        return point;
    }
    // A room on the player's room list as well as the manager's.
    CRoom* AddPlayerRoom(uint8_t type, uint16_t owner, const std::vector<std::pair<int32_t, int32_t>>& tiles)
    {
        // Taken from the pool, the room is already in its owner's list.
        CRoom* room = AddRoom(type, owner, tiles);
        ++Player(owner).NumberOfRooms;
        return room;
    }
    // The number of lines of the message log that contain part.
    int32_t LogLines(const std::string& part) const
    {
        const std::string text = environment.ReadMessageLog();
        int32_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    CommandEngine commandEngine;
    LockInterface lockInterface;
};

} // namespace triggertest
