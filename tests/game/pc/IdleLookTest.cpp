// The interface's idle hint and idle look over a small attached world with
// the local player's creatures, on a manual clock: the hint after 160 s
// (data 9 while the camera's focus is over a torture room with more than 4
// of the player's type-4 creatures being tortured) and, from 180 s on, a
// look at one of the player's creatures at most every 15 s; and the chat
// keys' recipients among the world's players.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/bridge/Camera.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/world/CommandTestSupport.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"

namespace {

class IdleLookEngine : public CEngineInterface {
public:
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        if (handle)
            *handle = 1;
        return 1;
    }
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        if (index)
            *index = 1;
        return 1;
    }
    CCamera* GetCamera() override { return &camera; }
    int32_t GetCameraMode() override { return camera.Mode; }
    CCamera camera;
};

class IdleLookFixture : public commandtest::CommandFixture {
protected:
    void SetUp() override
    {
        clock.emplace(uint64_t(2000) * 1000);
        InitTimer();
        CommandFixture::SetUp();
        engine.camera.Mode = 3;
        manager.Engine = &engine;
        manager.World = world.get();
    }
    void TearDown() override
    {
        manager.DetachPlayerInterface();
        manager.Engine = nullptr;
        manager.World = nullptr;
        CommandFixture::TearDown();
        clock.reset();
        InitTimer();
    }
    // The ring's commands but the scrolls: without a display the pointer
    // rests in the corner, at the screen's edges.
    std::vector<PlayerCommand> Take()
    {
        std::vector<PlayerCommand> out;
        PlayerCommand command;
        while (manager.CommandRing.Pop(&command))
            if (command.Type != 126 && command.Type != 3)
                out.push_back(command);
        return out;
    }

    std::optional<platform::ManualClock> clock;
    IdleLookEngine engine;
    CDefaultPlayerInterface ui;
};

TEST_F(IdleLookFixture, HintThenALookAtOneOfThePlayersCreaturesEveryFifteenSeconds)
{
    commandtest::GameModeGuard mode(1);
    OpenGrid(8, 8);
    FillRect(1, 1, 6, 6, maptest::kFloor, neutral);
    DefineCreatureType(1);
    for (int32_t i = 0; i < 5; ++i)
        ASSERT_NE(AddCreature(1, local, Centre(1 + i), Centre(2)), nullptr);
    ASSERT_EQ(manager.AttachPlayerInterface(&ui, local), 1);
    ui.ProcessInput(1);
    Take();

    clock->AdvanceMilliseconds(180000);
    ui.ProcessInput(1);
    std::vector<PlayerCommand> issued = Take();
    // The hint, then (the look armed on one pass) a look on the next.
    ASSERT_EQ(issued.size(), 2u);
    EXPECT_EQ(issued[0].Type, kIdleHintCommand);
    EXPECT_EQ(issued[0].Param1, 3);
    EXPECT_EQ(issued[1].Type, 4);
    EXPECT_EQ(issued[1].Param1 >> 16, 2);  // row 2
    ASSERT_NE(ui.LookedAtThing, 0);

    clock->AdvanceMilliseconds(14999);
    ui.ProcessInput(1);
    EXPECT_TRUE(Take().empty());
    clock->AdvanceMilliseconds(1);
    ui.ProcessInput(1);
    issued = Take();
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_EQ(issued[0].Type, 4);
}

TEST_F(IdleLookFixture, NoLookWithThreeCreaturesOrFewer)
{
    commandtest::GameModeGuard mode(1);
    OpenGrid(8, 8);
    FillRect(1, 1, 6, 6, maptest::kFloor, neutral);
    DefineCreatureType(1);
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_NE(AddCreature(1, local, Centre(1 + i), Centre(2)), nullptr);
    ASSERT_EQ(manager.AttachPlayerInterface(&ui, local), 1);
    ui.ProcessInput(1);
    Take();
    clock->AdvanceMilliseconds(200000);
    ui.ProcessInput(1);
    clock->AdvanceMilliseconds(20000);
    ui.ProcessInput(1);
    for (const PlayerCommand& command : Take())
        EXPECT_NE(command.Type, 4);
}

TEST_F(IdleLookFixture, ChatKeysChooseEverybodyAlliesOrOnePlayer)
{
    commandtest::GameModeGuard mode(3);
    OpenGrid(4, 4);
    ASSERT_EQ(manager.AttachPlayerInterface(&ui, local), 1);
    CPlayer& me = Local();
    CPlayer& other = Enemy();
    me.Ally[other.Number] = 1;
    struct Case {
        uint32_t key, modifiers;
        int32_t recipients;
        uint16_t colour;
    };
    const Case cases[] = {
        {15, 0, -1, 0x8080},                     // Tab
        {30, 4, 1 << other.Number, 0x8282},      // Alt+A: the allies
        {2, 4, 8, 0x8181},                       // Alt+1
        {5, 4, 64, 0x8181},                      // Alt+4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ui.SetChatEntryOpen(0);   // the previous case's entry closes
        ui.OnKey(c.key, 1, c.modifiers);
        EXPECT_EQ(ui.ChatEntryOpen, 1);
        EXPECT_EQ(ui.ChatRecipients, c.recipients);
        EXPECT_EQ(ui.ChatColour, c.colour);
    }
    // Outside multiplayer the chat keys do nothing.
    GetSettings().Game.GameMode = 1;
    ui.SetChatEntryOpen(0);
    ui.OnKey(15, 1, 0);
    EXPECT_EQ(ui.ChatEntryOpen, 0);
}

}  // namespace
