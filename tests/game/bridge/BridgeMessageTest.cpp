// The bridge's engine-message handlers: tile refreshes clipped to the map,
// the level's permanent lights, tints, door highlights, bump, shake and
// the reveal circle, and the tiles and tags they refuse.
#include <gtest/gtest.h>

#include "game/bridge/BridgeFrameRig.h"

namespace bridgemessagetest {

using bridgeframerig::Rig;
constexpr uint16_t kRoomSurfaceBit = 0x4000;

class BridgeMessages : public Rig {
protected:
    // Sets the room-surface bit of every cell: a refresh clears it.
    void FlagAll()
    {
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                Cell(x, y) |= kRoomSurfaceBit;
    }
    int32_t Refreshed()
    {
        int32_t n = 0;
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x)
                n += (Cell(x, y) & kRoomSurfaceBit) ? 0 : 1;
        return n;
    }
};

TEST_F(BridgeMessages, AreaChangedRefreshesItsRectangleCutToTheMap)
{
    struct Case {
        int32_t left, top, width, height, refreshed;
    } cases[] = {
        {2, 3, 2, 2, 4},        // (2, 3), (3, 3), (2, 4), (3, 4)
        {2, 3, 0, 2, 0},        // width 0
        {2, 3, 2, 0, 0},        // height 0
        {14, 14, 5, 5, 4},      // past the corner: only the map's part
        {0, 0, 16, 16, 256},    // the whole map
        {16, 0, 4, 4, 0},       // wholly off the map
        {0xFFFF, 0xFFFF, 3, 3, 0},
        {0, 0, 0xFFFF, 0xFFFF, 256},
    };
    for (const Case& c : cases) {
        FlagAll();
        Message(kMessageAreaChanged, PackTileWord(c.left, c.top), PackTileWord(c.width, c.height));
        EXPECT_EQ(Refreshed(), c.refreshed) << c.left << "," << c.top << " " << c.width << "x" << c.height;
    }
    FlagAll();
    Message(kMessageAreaChanged, PackTileWord(2, 3), PackTileWord(2, 2));
    for (int32_t y = 3; y <= 4; ++y)
        for (int32_t x = 2; x <= 3; ++x)
            EXPECT_FALSE(Cell(x, y) & kRoomSurfaceBit) << x << "," << y;
}

TEST_F(BridgeMessages, TileHandlersWaitForLevelStartAndStopAtLevelEnd)
{
    Message(kMessageMapClosed);
    EXPECT_EQ(bridge.MapCells, nullptr);
    EXPECT_EQ(bridge.MapReady, 0);
    // No map, no level: nothing to refresh and nothing breaks.
    Message(kMessageAreaChanged, 0, PackTileWord(16, 16));
    Message(kMessageTileChanged, PackTileWord(1, 1), 1);
    Message(kMessageResetTileCell, 1, 1);
    Message(kMessageDoorOnTile, PackTileWord(1, 1), 1, 0);
    // A new map before level start: the refreshes wait.
    Message(kMessageMapOpened, 16, 16);
    FlagAll();
    Message(kMessageAreaChanged, 0, PackTileWord(16, 16));
    EXPECT_EQ(Refreshed(), 0);
    Message(kMessageLevelStart, 0);
    Message(kMessageAreaChanged, 0, PackTileWord(16, 16));
    EXPECT_EQ(Refreshed(), 256);
}

TEST_F(BridgeMessages, TilesOffTheMapDoNothing)
{
    FlagAll();
    for (int32_t id : {kMessageTileChanged, kMessageTileLighting, kMessageDoorOnTile})
        for (int32_t word : {PackTileWord(16, 0), PackTileWord(0, 16), PackTileWord(0xFFFF, 0xFFFF)})
            Message(id, word, 1, 0);
    for (int32_t id : {kMessageResetTileCell, kMessageRecolourTileLights, kMessageRemoveTileLight}) {
        Message(id, 16, 0);
        Message(id, -1, 3);
        Message(id, 3, 1 << 20);
    }
    EXPECT_EQ(Refreshed(), 0);
}

TEST_F(BridgeMessages, ResetTileClearsItsMarksAndRefreshesIt)
{
    Cell(4, 5) |= 0xE000;
    Message(kMessageResetTileCell, 4, 5);
    EXPECT_EQ(Cell(4, 5) & 0xE000, 0);
    // The engine saw the reset and the tile change it sent.
    const auto changed = engine.MessagesOf(kMessageTileChanged);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].Param1, PackTileWord(4, 5));
    EXPECT_EQ(changed[0].Param2, 1);
}

TEST_F(BridgeMessages, LevelEndLeavesNothingAliveAndLevelStartMakesTheFourLightsAgain)
{
    ASSERT_TRUE(LoadEffects({45, 117}));
    OpenFloor(4, 4, 6, 6);
    EXPECT_NE(bridge.HandLight, 0);
    EXPECT_NE(bridge.LevelLight1, 0);
    EXPECT_NE(bridge.LevelLight2, 0);
    EXPECT_NE(bridge.TorchLight, 0);
    EXPECT_EQ(LightCount(), 4);
    // The hand light and the selection marker show over unseen tiles too;
    // the third light and the torch light do not.
    const struct {
        uint16_t handle;
        bool shownUnseen;
    } permanent[] = {{bridge.HandLight, true}, {bridge.LevelLight1, true}, {bridge.LevelLight2, false},
                     {bridge.TorchLight, false}};
    for (const auto& p : permanent) {
        CLight* light = bridge.FindLight(BridgeThings::FromHandle(p.handle));
        ASSERT_NE(light, nullptr);
        EXPECT_EQ((light->Render.DrawFlags[0] & 0x10) != 0, p.shownUnseen) << p.handle;
    }
    Command(111, 5 * 4096 + 2048, 5 * 4096 + 2048);
    EXPECT_EQ(EffectsOf(117), 1);

    Message(kMessageMapClosed);
    EXPECT_EQ(bridge.EffectList, nullptr);
    EXPECT_EQ(bridge.LightList, nullptr);
    EXPECT_EQ(bridge.HandLight, 0);
    EXPECT_EQ(bridge.LevelLight1, 0);
    EXPECT_EQ(bridge.LevelLight2, 0);
    EXPECT_EQ(bridge.TorchLight, 0);
    EXPECT_EQ(bridge.EffectsOff, 0);

    Message(kMessageMapOpened, 16, 16);
    Message(kMessageLevelStart, 0);
    EXPECT_EQ(LightCount(), 4);
    EXPECT_NE(bridge.HandLight, 0);
    EXPECT_NE(bridge.TorchLight, 0);
    // A second level start keeps the four it has.
    Message(kMessageLevelStart, 0);
    EXPECT_EQ(LightCount(), 4);
}

TEST_F(BridgeMessages, MapCreatedOverAnOldMapReleasesItFirst)
{
    EXPECT_EQ(LightCount(), 4);
    Message(kMessageMapOpened, 8, 8);
    EXPECT_EQ(bridge.MapWidth, 8);
    EXPECT_EQ(LightCount(), 0) << "the old level's lights went with its map";
    EXPECT_EQ(bridge.MapReady, 0);
    EXPECT_EQ(bridge.Ambient.Attached, 1);
    EXPECT_EQ(bridge.Ambient.Interval, 250);
    // A map that cannot be made leaves none.
    Message(kMessageMapOpened, 0, 8);
    EXPECT_EQ(bridge.MapCells, nullptr);
}

TEST_F(BridgeMessages, LevelStartPlacesTheCameraOverTheStartTile)
{
    world->ViewStart = ViewStartTile{5, 7};
    Message(kMessageLevelStart, 1);
    EXPECT_EQ(bridge.Camera.Position.x, 5 * 4096 + 2048);
    EXPECT_EQ(bridge.Camera.Position.y, 7 * 4096 + 2048);
    EXPECT_EQ(bridge.GetLocalPlayerId(), local);
}

TEST_F(BridgeMessages, FlashTintComesAtMostOnceIn250Milliseconds)
{
    Message(kMessageScreenTint, 8, 100, local);
    const uint32_t first = bridge.ColourRamp.StartTime;
    EXPECT_EQ(bridge.ColourRamp.Mode, 8);
    EXPECT_EQ(bridge.ColourRamp.QueueCount, 1);
    clock->AdvanceMilliseconds(100);
    Message(kMessageScreenTint, 8, 100, local);
    EXPECT_EQ(bridge.ColourRamp.StartTime, first) << "the second flash within 250 ms is dropped";
    // Other tints are never held back.
    Message(kMessageScreenTint, 3, 100, local);
    EXPECT_EQ(bridge.ColourRamp.Mode, 3);
    Message(kMessageScreenTint, 4, 100, local);
    EXPECT_EQ(bridge.ColourRamp.Mode, 4);
    clock->AdvanceMilliseconds(200);
    Message(kMessageScreenTint, 8, 100, local);
    EXPECT_EQ(bridge.ColourRamp.Mode, 8);
    // Another player's tint, or a tint the ramp lacks, changes nothing.
    Message(kMessageScreenTint, 5, 100, enemy);
    Message(kMessageScreenTint, 99, 100, local);
    Message(kMessageTint, local, -1);
    EXPECT_EQ(bridge.ColourRamp.Mode, 8);
    Message(kMessageTint14, local);
    EXPECT_EQ(bridge.ColourRamp.Mode, 14);
    Message(kMessageScreenTintPair, local, 2, 6);
    EXPECT_EQ(bridge.ColourRamp.Mode, 2);
    EXPECT_EQ(bridge.ColourRamp.QueueCount, 1);
    EXPECT_EQ(bridge.ColourRamp.Queue[0].Mode, 6);
}

TEST_F(BridgeMessages, BumpAndShakeOnlyForTheLocalPlayer)
{
    Message(kMessageCameraBump, 0, 0, enemy);
    Message(kMessageShake, 5, 0, enemy);
    EXPECT_EQ(bridge.CameraBump, 0);
    EXPECT_EQ(bridge.CameraShake, 0);
    Message(kMessageCameraBump, 0, 0, local);
    EXPECT_EQ(bridge.CameraBump, -1500);
    for (int32_t i = 0; i < 3; ++i)
        Message(kMessageShake, 1, 0, local);
    EXPECT_EQ(bridge.CameraShake, 3);
}

TEST_F(BridgeMessages, RevealRadiusIsCappedAtSeven)
{
    ASSERT_TRUE(LoadEffects({45}));
    manager.GameTurn = 10;
    Message(kMessageReveal, 8 * 4096 + 100, 8 * 4096 + 100, 100 | (12 << 16));
    EXPECT_EQ(bridge.RevealRadius, 7);
    EXPECT_EQ(bridge.RevealCircle, 1);
    EXPECT_EQ(bridge.RevealStart, 10);
    EXPECT_EQ(bridge.RevealEnd, 110);
    EXPECT_EQ(bridge.RevealRect.left, 1);
    EXPECT_EQ(bridge.RevealRect.right, 15);
    // A negative radius also gives 7, with the rectangle of the capped radius.
    Message(kMessageReveal, 8 * 4096, 8 * 4096, int32_t(100u | 0x80000000u));
    EXPECT_EQ(bridge.RevealRadius, 7);
    EXPECT_LE(bridge.RevealRect.left, bridge.RevealRect.right);
    EXPECT_EQ(bridge.RevealRect.left, 1);
    // No duration: no circle.
    Message(kMessageReveal, 8 * 4096, 8 * 4096, 3 << 16);
    EXPECT_EQ(bridge.RevealCircle, 0);
}

TEST_F(BridgeMessages, FirstPersonViewsNeedALiveCreatureOrObjectOfTheLocalPlayer)
{
    const int32_t before = bridge.Camera.Mode;
    Message(kMessageFirstPersonView, 4000, local);     // no such tag
    Message(kMessageFirstPersonViewSilent, 4000, local);
    Message(kMessageFirstPersonView, local, local);     // a player, not a thing
    EXPECT_EQ(bridge.Camera.Mode, before);
}

TEST_F(BridgeMessages, DoorHighlightAtTheCornerRefreshesOnlyTilesOnTheMap)
{
    DefineDoorType(1, kDoorFlagHidden);
    FillRect(0, 0, 2, 2, maptest::kFloor);
    CDoor* door = AddDoor(1, enemy, 0, 0);
    ASSERT_NE(door, nullptr);
    ASSERT_NE(door->TypeData, nullptr);
    FlagAll();
    Message(kMessageDoorOnTile, PackTileWord(0, 0), 1, enemy);
    EXPECT_EQ(Refreshed(), 4) << "(0, 0), (1, 0), (0, 1), (1, 1)";
    EXPECT_TRUE(Cell(0, 0) & 0x8000);
    EXPECT_FALSE(door->CameraFocusFlags & 1);
    // The local player's own door: flag taken as 0.
    Message(kMessageDoorOnTile, PackTileWord(0, 0), 1, local);
    EXPECT_FALSE(Cell(0, 0) & 0x8000);
    EXPECT_TRUE(door->CameraFocusFlags & 1);
    // A door type that cannot be highlighted: nothing.
    door->TypeData->Flags = 0;
    FlagAll();
    Message(kMessageDoorOnTile, PackTileWord(0, 0), 1, enemy);
    EXPECT_EQ(Refreshed(), 0);
}

} // namespace bridgemessagetest
