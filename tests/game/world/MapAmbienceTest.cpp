// The map's turn: the listener and the terrain ambience round it.
#include "game/world/Map.h"

#include <gtest/gtest.h>

#include "game/world/MapTestSupport.h"

using namespace maptest;

// A 20 x 20 map of claimed, locally owned tiles with a different sound number for each terrain, so
// a value in the grid tells which terrain and which of its fields it came from.
class MapAmbience : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        OpenGrid(20, 20);
        FillRect(0, 0, 19, 19, kClaimed, local);
        GetTerrain(kClaimed).SoundBank = 11;
        GetTerrain(kClaimed).FirstPersonAmbience = 22;
        GetTerrain(kRock).SoundBank = 33;
        GetTerrain(kRoomFloor).SoundBank = 44;
        GetTerrain(kRoomFloor).AlternativeAmbience = 55;
        Map().RefreshAll();
        // The camera over tile (10, 10), moved since the last turn.
        engine.camera.Position = CFixedVector{10 * 4096, 10 * 4096 + 100, 7000};
        // The listener stands at position plus view offset: 40960 + 2048 and 41060 + 1948 both
        // give 43008, the middle of tile (10, 10) at 4096 units a tile.
        engine.camera.ViewOffset = CFixedVector{2048, 1948, 0};
        engine.camera.PreviousPosition = CFixedVector{0, 0, 0};
    }
    // The grid value at an offset (-5..5) from the listener's tile.
    uint16_t Cell(int32_t dx, int32_t dy) const { return sound.grids.back()[size_t((dy + 5) * 11 + dx + 5)]; }
    void StandStill()
    {
        // The previous position is compared with position plus view offset, so the sum is stored,
        // not the position alone.
        engine.camera.PreviousPosition = CFixedVector{engine.camera.Position.x + engine.camera.ViewOffset.x,
                                                      engine.camera.Position.y + engine.camera.ViewOffset.y,
                                                      engine.camera.Position.z + engine.camera.ViewOffset.z};
    }
};

TEST_F(MapAmbience, TheListenerAndTheAmbienceOfTheTilesRoundIt)
{
    SetTile(12, 10, kRock, neutral);
    At(12, 10)->OwnerWord |= kOwnerRevealed;
    // Hiding one tile shows that it is silent although its terrain has a sound number.
    At(8, 9)->OwnerWord &= uint16_t(~kOwnerRevealed);
    EXPECT_EQ(Map().UpdateAmbience(), 1);
    ASSERT_EQ(sound.settings.size(), 2u);
    EXPECT_EQ(sound.settings[0], std::make_pair(6, 10 * 4096 + 2048));
    EXPECT_EQ(sound.settings[1], std::make_pair(7, 10 * 4096 + 2048));
    ASSERT_EQ(sound.grids.size(), 1u);
    ASSERT_EQ(sound.grids[0].size(), 121u);
    EXPECT_EQ(Cell(0, 0), 11);
    EXPECT_EQ(Cell(2, 0), 33);
    EXPECT_EQ(Cell(-2, -1), 0) << "not revealed";
    EXPECT_EQ(sound.directions.size(), 1u);
    // Near the map's corner the cells off the map are 0.
    engine.camera.Position = CFixedVector{0, 0, 0};
    engine.camera.ViewOffset = CFixedVector{100, 100, 0};
    Map().UpdateAmbience();
    EXPECT_EQ(Cell(-1, 0), 0);
    EXPECT_EQ(Cell(0, -3), 0);
    EXPECT_EQ(Cell(1, 1), 11);
}

// The fixture's previous position stays at 0, so every call here counts as a move and sends a
// fresh grid for Cell to read.
TEST_F(MapAmbience, FirstPersonAndTheAlternativeAmbienceOfRoomsOfType13)
{
    DefineRoomType(13, kRoomFloor);
    CRoom* room = AddRoom(13, local, {{11, 10}});
    At(11, 10)->OwnerWord |= kOwnerRevealed;
    Map().UpdateAmbience();
    EXPECT_EQ(Cell(1, 0), 55) << "active word 0";
    // With the interior set to 1 the room's tile goes from its alternative value 55 back to its
    // ordinary 44.
    room->SetTempleInterior(1);
    Map().UpdateAmbience();
    EXPECT_EQ(Cell(1, 0), 44);
    engine.cameraMode = 2;
    Map().UpdateAmbience();
    EXPECT_EQ(Cell(0, 0), 22) << "first person";
    EXPECT_EQ(Cell(1, 0), 44) << "no first-person value: the ambience value";
}

TEST_F(MapAmbience, NothingIsSentWhileTheCameraStandsStill)
{
    StandStill();
    EXPECT_EQ(Map().UpdateAmbience(), 1);
    EXPECT_TRUE(sound.grids.empty());
    engine.camera.Angles[0] = 5;
    Map().UpdateAmbience();
    EXPECT_EQ(sound.grids.size(), 1u) << "the camera turned";
    // Makes the angles match again, so the next grid can only be due to the camera mode.
    engine.camera.PreviousAngles[0] = 5;
    engine.cameraMode = 7;
    Map().UpdateAmbience();
    EXPECT_EQ(sound.grids.size(), 2u) << "the map view always follows the mouse";
    // Back in mode 3 with nothing moved the count stays at 2, which leaves the possessed creature
    // as the one reason for the third grid.
    engine.cameraMode = 3;
    Map().UpdateAmbience();
    EXPECT_EQ(sound.grids.size(), 2u);
    DefineCreatureType(2);
    PlayerOf(local)->CreaturePossessed = AddCreature(2, local, Centre(3), Centre(3))->TagId;
    Map().UpdateAmbience();
    EXPECT_EQ(sound.grids.size(), 3u) << "a possessed creature";
}

TEST_F(MapAmbience, AScriptedPathLeadsTheListenerAndSendsOnceMoreAfterIt)
{
    // The camera itself is still, so the sending below is caused by the path.
    StandStill();
    const float points[3][3] = {{2.0f, 3.0f, 0.25f}, {4.0f, 5.0f, 0.75f}, {6.0f, 6.0f, 0.0f}};
    engine.camera.PathPoints = points;
    engine.camera.PathPointCount = 3;
    engine.camera.PathIndex = 0;
    // Half of the way from point 0 to point 1 gives x = 3 and y = 4 tiles; the path offset adds 1
    // to x, so both come to 4 tiles, or 16384.
    engine.camera.PathFraction = 0.5f;
    engine.camera.PathOffset[0] = 1.0f;
    engine.cameraMode = 18;
    Map().UpdateAmbience();
    ASSERT_EQ(sound.settings.size(), 2u);
    EXPECT_EQ(sound.settings[0].second, 4 * 4096) << "halfway from 3 to 5 tiles";
    EXPECT_EQ(sound.settings[1].second, 4 * 4096);
    EXPECT_EQ(Map().AmbiencePathFlag, 1);
    // Leaving the path moves the listener back to the camera although the camera has not moved.
    // AmbiencePathFlag remembers this for one turn and is then cleared.
    engine.cameraMode = 3;
    Map().UpdateAmbience();
    EXPECT_EQ(sound.grids.size(), 2u) << "once more after the path";
    EXPECT_EQ(Map().AmbiencePathFlag, 0);
    Map().UpdateAmbience();
    EXPECT_EQ(sound.grids.size(), 2u);
}

// The camera counts as moved in this fixture, so a missing sound setting proves that the turn
// stopped early. It still answers 1 in both cases.
TEST_F(MapAmbience, WithoutAnEngineOrWithEffectsOffTheTurnSendsNothing)
{
    sound.sfx = 0;
    EXPECT_EQ(Map().UpdateAmbience(), 1);
    EXPECT_TRUE(sound.settings.empty());
    sound.sfx = 1;
    manager.Engine = nullptr;
    EXPECT_EQ(Map().UpdateAmbience(), 1);
    EXPECT_TRUE(sound.settings.empty());
    manager.Engine = &engine;
}
