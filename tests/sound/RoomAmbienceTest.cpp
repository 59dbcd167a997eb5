// Room ambience: grouping the grid by bank, the two heaviest groups, where
// their loops play, fading a dropped group, quality and stops.
#include <gtest/gtest.h>

#include <vector>

#include "SoundSystemRig.h"
#include "sound/RoomAmbience.h"
#include "sound/RoomGrid.h"

namespace {

using soundsystemrig::SoundSystemRig;

// An odd side gives the grid a middle tile, (5, 5), which the tests treat as the listener's.
constexpr uint32_t kRaSide = 11;

// A cell of 0 stands for no room, so tests start from this and fill in what they need.
std::vector<uint16_t> RaEmpty()
{
    return std::vector<uint16_t>(kRaSide * kRaSide, 0);
}

// Cells are stored row by row, and columns and rows are counts, not end positions. The rectangle
// must fit in the grid: nothing here checks it, and one that is too wide would run into the next
// row.
void RaFill(std::vector<uint16_t>& cells, uint32_t column0, uint32_t row0, uint32_t columns, uint32_t rows,
            SoundBankHandle bank)
{
    for (uint32_t r = row0; r < row0 + rows; ++r)
        for (uint32_t c = column0; c < column0 + columns; ++c)
            cells[r * kRaSide + c] = uint16_t(bank);
}

// The reference cast throws if the rig's audio is of another type, so a wrong setup fails here and
// not in a later check.
RoomAmbienceManager& RaManager(SoundSystemRig& rig)
{
    RoomAmbienceManager* manager = dynamic_cast<GameAudioSystem&>(rig.Audio()).RoomAmbience();
    EXPECT_NE(manager, nullptr);
    return *manager;
}

// The running priority's low half: 65535 less the squared distance in tiles.
uint32_t RaSquaredTiles(SoundSystemRig& rig, SoundHandle handle)
{
    Voice* voice = rig.Voices().Find(handle);
    // 9999 marks a handle with no voice. The farthest tile of the grid is only 50 away (25 + 25),
    // so a missing voice cannot pass for a real distance.
    return voice ? 65535u - (voice->Priority() & 0xFFFFu) : 9999u;
}

// Null when the bank has no source. The pointer leads into the manager's list, so look it up again
// after an update instead of keeping it.
const AmbienceSource* RaSourceOf(SoundSystemRig& rig, SoundBankHandle bank)
{
    for (const AmbienceSource& source : RaManager(rig).Sources())
        if (source.bank == bank)
            return &source;
    return nullptr;
}

TEST(RoomAmbienceTest, WholeGridRoomPlaysAtTheListener)
{
    SoundSystemRig rig;
    std::vector<uint16_t> cells = RaEmpty();
    RaFill(cells, 0, 0, 11, 11, rig.rooms[0]);
    rig.sound.UpdateRoomAmbience(11, 11, cells.data());
    RoomAmbienceManager& manager = RaManager(rig);
    ASSERT_EQ(manager.Groups().size(), 1u);
    EXPECT_EQ(manager.Groups()[0].weight, 374);
    EXPECT_EQ(manager.Groups()[0].count, 121u);
    ASSERT_EQ(manager.Sources().size(), 1u);
    const AmbienceSource& source = manager.Sources()[0];
    // The mean of columns 0 to 10 is 5, and the same holds for the rows.
    EXPECT_FLOAT_EQ(source.centre[0], 5.0f);
    EXPECT_FLOAT_EQ(source.centre[2], 5.0f);
    // Handle 0 means the loop was not started; both loops are expected here.
    ASSERT_NE(source.first, 0u);
    ASSERT_NE(source.second, 0u);
    rig.Frame(1);
    EXPECT_EQ(RaSquaredTiles(rig, source.first), 0u);
    EXPECT_EQ(RaSquaredTiles(rig, source.second), 0u);
    // The grid is the one the output's reverb reads.
    float extent = 0.0f;
    EXPECT_EQ(RoomGrid::Instance().GetCentreCell(&extent), rig.rooms[0]);
}

TEST(RoomAmbienceTest, RoomsArePulledTwoTilesTowardTheListener)
{
    struct Case {
        uint32_t column, row;
        uint32_t squaredTiles; // of the loop's position
    };
    // Offsets count from tile (5, 5), and each axis shrinks by two on its own without passing
    // zero. For {10, 0} the offsets 5 and 5 become 3 and 3, so 9 + 9 = 18; for {6, 4} they are 1
    // and 1 and both become 0.
    const Case cases[] = {
        {8, 5, 1},   // three tiles east: one tile away
        {2, 5, 1},   // three tiles west
        {5, 7, 0},   // two tiles south: at the listener
        {10, 0, 18}, // five and five: three and three
        {6, 4, 0},
    };
    for (const Case& c : cases) {
        // A new rig for each case, so no loop from the previous position is still playing.
        SoundSystemRig rig;
        std::vector<uint16_t> cells = RaEmpty();
        cells[c.row * kRaSide + c.column] = uint16_t(rig.rooms[1]);
        rig.sound.UpdateRoomAmbience(11, 11, cells.data());
        const AmbienceSource* source = RaSourceOf(rig, rig.rooms[1]);
        ASSERT_NE(source, nullptr);
        rig.Frame(1);
        EXPECT_EQ(RaSquaredTiles(rig, source->first), c.squaredTiles) << c.column << ", " << c.row;
    }
}

TEST(RoomAmbienceTest, OnlyTheTwoHeaviestPlayAndADroppedOneFades)
{
    SoundSystemRig rig;
    const SoundBankHandle a = rig.rooms[0], b = rig.rooms[1], c = rig.rooms[2];
    std::vector<uint16_t> cells = RaEmpty();
    RaFill(cells, 0, 0, 3, 11, a);  // weight 84
    RaFill(cells, 8, 0, 3, 5, b);   // weight 36
    cells[5 * kRaSide + 5] = uint16_t(c); // weight 6
    rig.sound.UpdateRoomAmbience(11, 11, cells.data());
    RoomAmbienceManager& manager = RaManager(rig);
    ASSERT_EQ(manager.Groups().size(), 3u);
    // Groups are expected heaviest first, whatever their order in the grid. Weight is more than a
    // tile count: the middle tile alone has 6, while 15 tiles at the edge reach 36, or 2.4 each.
    EXPECT_EQ(manager.Groups()[0].weight, 84);
    EXPECT_EQ(manager.Groups()[1].weight, 36);
    EXPECT_EQ(manager.Groups()[2].weight, 6);
    ASSERT_EQ(manager.Sources().size(), 2u);
    ASSERT_NE(RaSourceOf(rig, a), nullptr);
    ASSERT_NE(RaSourceOf(rig, b), nullptr);
    EXPECT_EQ(RaSourceOf(rig, c), nullptr);
    // Handles are copied because the next update changes the list of sources, and the voice of a
    // dropped source can then be reached only by its handle.
    const SoundHandle aFirst = RaSourceOf(rig, a)->first;
    const SoundHandle bFirst = RaSourceOf(rig, b)->first;
    const SoundHandle bSecond = RaSourceOf(rig, b)->second;

    // The third grows heavier than the second: that one fades out.
    RaFill(cells, 4, 3, 3, 5, c); // weight 68
    rig.sound.UpdateRoomAmbience(11, 11, cells.data());
    ASSERT_EQ(manager.Sources().size(), 2u);
    EXPECT_EQ(RaSourceOf(rig, b), nullptr);
    ASSERT_NE(RaSourceOf(rig, c), nullptr);
    EXPECT_NE(RaSourceOf(rig, c)->first, 0u);
    EXPECT_EQ(RaSourceOf(rig, a)->first, aFirst); // kept, not restarted
    // Both loops of the dropped room must still exist and be fading, not cut off. No frame has run
    // since the update, so 70 is the value that the update itself left.
    for (SoundHandle faded : {bFirst, bSecond}) {
        Voice* voice = rig.Voices().Find(faded);
        ASSERT_NE(voice, nullptr);
        EXPECT_TRUE((voice->FlagsNow() & Voice::kFading) != 0);
        EXPECT_EQ(voice->FadeValue(), 70);
    }
}

// The quality is set when the rig is built, so each value needs its own. At 1 the second handle
// stays 0; at 2 and 3 both loops play, with samples 746 and 747 in that order.
TEST(RoomAmbienceTest, LowQualityPlaysTheFirstLoopOnly)
{
    for (int32_t quality : {1, 2, 3}) {
        SoundSystemRig rig(true, quality);
        std::vector<uint16_t> cells = RaEmpty();
        RaFill(cells, 4, 4, 3, 3, rig.rooms[3]);
        rig.sound.UpdateRoomAmbience(11, 11, cells.data());
        const AmbienceSource* source = RaSourceOf(rig, rig.rooms[3]);
        ASSERT_NE(source, nullptr) << quality;
        Voice* first = rig.Voices().Find(source->first);
        ASSERT_NE(first, nullptr) << quality;
        EXPECT_EQ(first->Sample()->id, 746u);
        if (quality == 1) {
            EXPECT_EQ(source->second, 0u);
        } else {
            Voice* second = rig.Voices().Find(source->second);
            ASSERT_NE(second, nullptr) << quality;
            EXPECT_EQ(second->Sample()->id, 747u);
        }
    }
}

TEST(RoomAmbienceTest, GridsThatMakeNoGroup)
{
    SoundSystemRig rig;
    const SoundBankHandle quiet = rig.sound.LoadSoundBank("ROOMS\\", "QUIET");
    // Stops the test if the bank did not load; a handle of 0 would turn the first case into an
    // empty grid and prove nothing about the missing sample.
    ASSERT_NE(quiet, 0u);
    std::vector<uint16_t> cells = RaEmpty();
    // A room is set playing first, so the cases below also show that such a grid drops what was
    // there.
    RaFill(cells, 3, 3, 5, 5, rig.rooms[0]);
    rig.sound.UpdateRoomAmbience(11, 11, cells.data());
    ASSERT_EQ(RaManager(rig).Sources().size(), 1u);
    const SoundHandle playing = RaManager(rig).Sources()[0].first;

    struct Case {
        const char* what;
        int32_t width, height;
        std::vector<uint16_t> cells;
    };
    std::vector<uint16_t> quietCells = RaEmpty();
    RaFill(quietCells, 0, 0, 11, 11, quiet);
    // Filled with the bank that has just produced a source, which leaves the grid's size as the
    // sole reason for getting no group.
    std::vector<uint16_t> wide(13 * 11, uint16_t(rig.rooms[0]));
    const Case cases[] = {
        {"a bank without the loop sample", 11, 11, quietCells},
        {"a grid of another size", 13, 11, wide},
        {"no rooms", 11, 11, RaEmpty()},
    };
    // The cases share one rig: the first one drops the playing room, and the later ones check that
    // nothing starts again.
    for (const Case& c : cases) {
        rig.sound.UpdateRoomAmbience(c.width, c.height, c.cells.data());
        EXPECT_TRUE(RaManager(rig).Groups().empty()) << c.what;
        EXPECT_TRUE(RaManager(rig).Sources().empty()) << c.what;
    }
    rig.sound.UpdateRoomAmbience(11, 11, nullptr);
    EXPECT_TRUE(RaManager(rig).Sources().empty());
    // The handle was taken before the cases ran. The room's loop is expected to fade out, as it
    // does when heavier rooms displace it.
    Voice* voice = rig.Voices().Find(playing);
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE((voice->FlagsNow() & Voice::kFading) != 0);
}

TEST(RoomAmbienceTest, StoppingEffectsStopsTheRoomLoops)
{
    SoundSystemRig rig;
    std::vector<uint16_t> cells = RaEmpty();
    RaFill(cells, 0, 0, 11, 11, rig.rooms[2]);
    rig.sound.UpdateRoomAmbience(11, 11, cells.data());
    ASSERT_EQ(RaManager(rig).Sources().size(), 1u);
    const SoundHandle first = RaManager(rig).Sources()[0].first;
    rig.sound.StopAll();
    // The list empties at once, but the voice is looked up only after a frame has run. Unlike a
    // dropped room, it must then be gone, not fading.
    EXPECT_TRUE(RaManager(rig).Sources().empty());
    rig.Frame(1);
    EXPECT_EQ(rig.Voices().Find(first), nullptr);
    // The next turn's grid starts them again.
    rig.sound.UpdateRoomAmbience(11, 11, cells.data());
    ASSERT_EQ(RaManager(rig).Sources().size(), 1u);
    EXPECT_NE(RaManager(rig).Sources()[0].first, 0u);

    // Without an engine the command is refused and nothing is kept.
    rig.sound.Shutdown();
    int32_t r = 0;
    // Sent straight to ExecuteCommand so that the test can read the status the command returns,
    // here -1 for both the update and the stop.
    QvSysCommand::UpdateRoomAmbience command(11, 11, cells.data());
    EXPECT_EQ(*rig.Audio().ExecuteCommand(&r, command), -1);
    EXPECT_EQ(*rig.Audio().ExecuteCommand(&r, QvSysCommand::StopSFX()), -1);
}

} // namespace
