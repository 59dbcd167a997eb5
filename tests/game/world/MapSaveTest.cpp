// The map's block of saved games: its bytes, the round trip, and bad blocks.
#include "game/world/Map.h"

#include <gtest/gtest.h>

#include "fixtures/MapBlockWriter.h"
#include "game/world/MapTestSupport.h"
#include "library/ByteStream.h"

using namespace maptest;

namespace {

// Checks the map's saved block by writing it to files in memory, comparing bytes and loading it
// back. The block is 8 header bytes, ten bytes for each tile and a closing 4-byte word for the
// last turn. A load is expected to replace the open map entirely or, when the block is bad, to
// leave it untouched. Tiles are compared through their saved form, so fields outside the block do
// not disturb the comparison.
std::vector<uint8_t> SavedForm(const MapElement& element)
{
    ByteWriter out;
    element.WriteSavedForm(out);
    return out.Take();
}

} // namespace

class MapSave : public MapFixture {
protected:
    // Saves the open map; the bytes.
    std::vector<uint8_t> SaveBytes()
    {
        MemoryFile file;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(Map().Save(&file), 1);
        return file.bytes;
    }
    // Loads a block as the saved-game reader does.
    int32_t LoadBytes(const std::vector<uint8_t>& bytes)
    {
        MemoryFile file(bytes);
        // Both status bits are raised around the load and dropped afterwards whatever the result,
        // so that a refused block does not leave the world in its loading state for the next step.
        world->Status |= uint8_t(kWorldLoadingLevel | kWorldReadingSavedGame);
        const int32_t result = Map().Load(&file);
        world->Status &= uint8_t(~(kWorldLoadingLevel | kWorldReadingSavedGame));
        return result;
    }
};

// Two tiles give 8 + 2 x 10 + 4 = 32 bytes. The first tile has a distinct value in every saved
// field, so swapped or shifted fields would show.
TEST_F(MapSave, TheBlockIsTheVersionTheSizeTenBytesATileAndTheLastTurn)
{
    OpenGrid(2, 1);
    SetTile(0, 0, kWall, local, 0x0123);
    At(0, 0)->RoomWord = 0x5ABC;
    At(0, 0)->NextRoomTile[0] = 7;
    At(0, 0)->NextRoomTile[1] = 9;
    At(0, 0)->OwnerWord |= uint16_t(kOwnerRevealed | kOwnerDoor);
    At(0, 0)->FlagByte = 0x61;
    // The mask and the list head get values that the expected block does not contain, so writing
    // either of them would break the byte comparison.
    At(0, 0)->NeighbourMask = 0x55;   // not saved
    At(0, 0)->MapWhoHead = 99;        // not saved
    Map().GameTickLastUpdated = 0x01020304;
    fixtures::MapBlock expected;
    expected.width = 2;
    expected.height = 1;
    fixtures::SavedTile first;
    first.roomWord = 0x5ABC;
    first.nextColumn = 7;
    first.nextRow = 9;
    first.health = 0x0123;
    first.ownerWord = uint16_t(local | kOwnerRevealed | kOwnerDoor);
    first.terrain = kWall;
    first.flags = 0x61;
    // The second tile is never touched after the grid is opened, so it must be saved with the
    // initial terrain and the settled flag.
    fixtures::SavedTile second;
    second.terrain = kTerrainInitial;
    second.flags = kTileSettled;
    expected.tiles = {first, second};
    expected.lastUpdated = 0x01020304;
    EXPECT_EQ(SaveBytes(), fixtures::WriteMapBlock(expected));
}

// The map is saved, closed, replaced by a smaller one and loaded again. Comparison is by tile, by
// checksum and by a second save.
TEST_F(MapSave, SaveThenLoadRestoresEverySavedFieldHealthIncludedAndTheChecksum)
{
    OpenGrid(12, 9);
    // A map in the middle of a game: dug and claimed tiles with their health
    // in progress, walls, liquids, flags of every kind.
    FillRect(0, 0, 11, 8, kRock, neutral);
    FillRect(2, 2, 8, 6, kClaimed, local);
    SetTile(3, 3, kFloor, neutral, 40);      // being claimed
    SetTile(1, 1, kRock, neutral, 437);      // being dug
    SetTile(9, 2, kWall, enemy, 600);        // being reinforced
    SetTile(4, 7, kWater, neutral);
    SetTile(5, 7, kLava, neutral);
    SetTile(10, 7, kGold, neutral, 321);
    At(4, 7)->OwnerWord |= kOwnerLavaUnderRoom;
    At(6, 4)->OwnerWord |= kOwnerObstructed;
    At(6, 5)->FlagByte |= kTileDoorFlag;
    At(6, 5)->OwnerWord |= kOwnerDoor;
    At(7, 5)->SetRoomCounter(11);
    for (int32_t y = 0; y < 9; ++y) {
        for (int32_t x = 0; x < 12; ++x) {
            MapElement* element = At(x, y);
            // The low 12 bits stay as they are and the top four get (x + y) % 16. As x + y runs
            // from 0 to 19, every value from 0 to 15 occurs.
            element->RoomWord = uint16_t((element->RoomWord & 0x0FFF) | (((x + y) % 16) << 12));
            if ((x * 7 + y) % 3 == 0)
                element->OwnerWord |= kOwnerRevealed;
            if ((x + y * 5) % 4 == 0)
                element->FlagByte |= kTileSeen;
            if ((x + y) % 5 == 0)
                element->FlagByte &= uint8_t(~kTileSettled);
        }
    }
    // The masks are brought up to date once all tiles are in place, since a tile's mask depends on
    // its neighbours, and before the checksum is taken.
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 12; ++x)
            Map().UpdateNeighbourMasks(x, y, 0);
    Map().GameTickLastUpdated = 1234;
    const uint32_t checksum = Map().GetChecksum();
    // Copies of the bytes, not pointers to elements, because the grid is closed before they are
    // compared.
    std::vector<std::vector<uint8_t>> forms;
    for (int32_t i = 0; i < 12 * 9; ++i)
        forms.push_back(SavedForm(Map().MapElements[i]));
    const std::vector<uint8_t> bytes = SaveBytes();
    // 8 + 1080 + 4 = 1092 bytes; the test ends here if the size is off.
    ASSERT_EQ(bytes.size(), 8u + 10u * 12u * 9u + 4u);

    Map().Close();
    // An open map of another size and a different game turn make sure that the 12 x 9 size and the
    // turn 1234 come from the block and not from the current state.
    OpenGrid(3, 3);
    manager.GameTurn = 5000;
    ASSERT_EQ(LoadBytes(bytes), 1);
    ASSERT_EQ(Map().Width, 12u);
    ASSERT_EQ(Map().Height, 9u);
    for (int32_t i = 0; i < 12 * 9; ++i)
        EXPECT_EQ(SavedForm(Map().MapElements[i]), forms[size_t(i)]) << "tile " << i % 12 << ", " << i / 12;
    EXPECT_EQ(At(1, 1)->Health, 437) << "digging in progress survives";
    EXPECT_EQ(At(3, 3)->Health, 40) << "claiming in progress survives";
    EXPECT_EQ(Map().GameTickLastUpdated, 1234u);
    EXPECT_EQ(Map().GetChecksum(), checksum);
    EXPECT_EQ(Map().GetTileShape(4, 7), kShapeWater);
    EXPECT_EQ(Map().GetTileShape(9, 2), kShapeSolid);
    EXPECT_EQ(SaveBytes(), bytes) << "save, load, save gives the same bytes";
}

TEST_F(MapSave, LoadingRestoresTheOwnersManaGains)
{
    OpenGrid(4, 4);
    GetTerrain(kClaimed).ManaGainPerTile = 3;
    FillRect(1, 1, 2, 2, kClaimed, local);
    const std::vector<uint8_t> bytes = SaveBytes();
    // Set to zero after the save, so the 12 expected below can only come from the load adding up
    // the tiles again.
    PlayerOf(local)->ManaGainPerSecond = 0;
    ASSERT_EQ(LoadBytes(bytes), 1);
    EXPECT_EQ(PlayerOf(local)->ManaGainPerSecond, 12) << "four tiles of 3";
}

// Each case damages a valid block in one place. The 5 x 5 map with a claimed tile at health 77
// serves as the state that must survive.
TEST_F(MapSave, BadBlocksAreRefusedWithOneLineAndTheOpenMapStays)
{
    OpenGrid(5, 5);
    SetTile(2, 2, kClaimed, local, 77);
    DefineObjectType(50);
    CObject* notAPlayer = AddObject(50, 0, 1, 1);
    const uint32_t checksum = Map().GetChecksum();
    // Gives every tile a defined terrain, so that a case fails for its own damage and not for an
    // unset tile.
    auto block = [](uint32_t width, uint32_t height) {
        fixtures::MapBlock b;
        b.width = width;
        b.height = height;
        b.tiles.assign(size_t(width) * height, fixtures::SavedTile{});
        for (fixtures::SavedTile& t : b.tiles)
            t.terrain = kRock;
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* line;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "header is missing or short"});
    cases.push_back({"half a header", {100, 0, 0, 0, 2}, "header is missing or short"});
    {
        fixtures::MapBlock b = block(2, 2);
        // The size word overrides width and height, which still describe the 2 x 2 tiles. Width is
        // in the upper 16 bits and height in the lower: (257 << 16) + 2 means 257 by 2.
        b.sizeWord = 0;
        cases.push_back({"size 0", fixtures::WriteMapBlock(b), "outside 1 to 256"});
        b.sizeWord = (257u << 16) + 2;
        cases.push_back({"width 257", fixtures::WriteMapBlock(b), "outside 1 to 256"});
        b.sizeWord = (2u << 16) + 0;
        cases.push_back({"height 0", fixtures::WriteMapBlock(b), "outside 1 to 256"});
    }
    {
        fixtures::MapBlock b = block(3, 2);
        b.tiles.pop_back();
        cases.push_back({"a tile short", fixtures::WriteMapBlock(b), "tiles are short"});
        b = block(3, 2);
        b.dropLastUpdated = true;
        cases.push_back({"no last word", fixtures::WriteMapBlock(b), "tiles are short"});
        b = block(3, 2);
        // Tiles are stored row by row: index 4 at width 3 is column 1, row 1, the (1,1) named in
        // the log line.
        b.tiles[4].terrain = 0;
        cases.push_back({"terrain 0", fixtures::WriteMapBlock(b), "saved tile (1,1) has terrain 0"});
        b.tiles[4].terrain = 200;
        cases.push_back({"an undefined terrain", fixtures::WriteMapBlock(b), "has terrain 200"});
        b = block(3, 2);
        // The tag belongs to an existing thing, so finding a thing is not enough: it has to be a
        // player. The revealed flag shares the word and must be masked off before the lookup.
        b.tiles[5].ownerWord = uint16_t(notAPlayer->TagId | kOwnerRevealed);
        cases.push_back({"an owner that is a thing", fixtures::WriteMapBlock(b), "which is no player"});
        b.tiles[5].ownerWord = 4000;
        cases.push_back({"an owner that is no tag", fixtures::WriteMapBlock(b), "which is no player"});
    }
    for (const Case& c : cases) {
        engine.messages.clear();
        EXPECT_EQ(LoadBytes(c.bytes), 0) << c.name;
        EXPECT_EQ(Map().Opened, 1) << c.name;
        EXPECT_EQ(Map().Width, 5u) << c.name;
        EXPECT_EQ(Map().GetChecksum(), checksum) << c.name;
        // No message may be sent for a refused block, which rules out changing tiles first and
        // undoing the changes later.
        EXPECT_TRUE(engine.messages.empty()) << c.name;
        EXPECT_NE(environment.ReadMessageLog().find(c.line), std::string::npos) << c.name;
    }
    // A good block of the same size loads.
    fixtures::MapBlock good = block(3, 2);
    good.tiles[5].ownerWord = local;
    good.tiles[5].terrain = kClaimed;
    EXPECT_EQ(LoadBytes(fixtures::WriteMapBlock(good)), 1);
    EXPECT_EQ(At(2, 1)->GetOwnerTag(), local);
}

TEST_F(MapSave, ASaveStopsAtTheFirstShortWrite)
{
    OpenGrid(4, 4);
    // The limits fall before the first byte, inside the header, right after it, one byte short of
    // the last tile's end, and one byte short of the closing word. The whole block takes 8 + 160 +
    // 4 = 172 bytes.
    for (int32_t limit : {0, 7, 8, 8 + 10 * 16 - 1, 8 + 10 * 16 + 3}) {
        MemoryFile file;
        file.writeLimit = limit;
        EXPECT_EQ(Map().Save(&file), 0) << limit;
    }
    MemoryFile full;
    full.writeLimit = 8 + 10 * 16 + 4;
    EXPECT_EQ(Map().Save(&full), 1);
    EXPECT_EQ(Map().Save(nullptr), 0);
}

// A single element reports a short write or read with 0, and a short read must not change its
// terrain.
TEST_F(MapSave, AnElementSavesAndLoadsItsTenBytes)
{
    OpenGrid(3, 3);
    SetTile(1, 1, kClaimed, local, 55);
    MemoryFile file;
    file.writeLimit = 9;
    EXPECT_EQ(At(1, 1)->Save(&file), 0);
    MemoryFile good;
    EXPECT_EQ(At(1, 1)->Save(&good), 1);
    ASSERT_EQ(good.bytes.size(), 10u);
    // The tile is changed after the save, so the values checked at the end can only come from the
    // loaded bytes. Health 55 and not 900 shows that the saved progress is kept.
    SetTile(1, 1, kRock, neutral, 900);
    MemoryFile shortFile(std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 9));
    EXPECT_EQ(At(1, 1)->Load(&shortFile), 0);
    EXPECT_EQ(At(1, 1)->TerrainType, kRock) << "nothing re-applied";
    MemoryFile again(good.bytes);
    world->Status |= kWorldLoadingLevel;
    EXPECT_EQ(At(1, 1)->Load(&again), 1);
    world->Status &= uint8_t(~kWorldLoadingLevel);
    EXPECT_EQ(At(1, 1)->TerrainType, kClaimed);
    EXPECT_EQ(At(1, 1)->Health, 55);
    EXPECT_EQ(At(1, 1)->GetOwnerTag(), local);
}
