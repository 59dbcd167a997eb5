// The world data reader on fixture files: naming and kind check, chunk
// dispatch, record versions, the map walk, and every check of counts and
// sizes against the bytes the file has.
#include "WorldDataTestSupport.h"

#include "library/ByteStream.h"

#include <gtest/gtest.h>

using fixtures::CountedChunk;
using fixtures::MapChunk;
using fixtures::RecordBytes;
using fixtures::WorldDataWriter;
namespace wd = fixtures::worlddata;
using namespace worlddatatest;

namespace {

// The id is one byte, so a test can tell apart records numbered 1 to 255. 0 is kept free because
// the naming test uses it to mean that nothing was read.
std::vector<uint8_t> TerrainRecord(uint8_t id, const std::string& name = "Rock")
{
    return RecordBytes(wd::kTerrainSize).Text(0, name, 32).U8(wd::kTerrainIdAt, id);
}

// The reader is given exactly four bytes from offset on. Nothing is checked here, so the caller
// must know that offset + 4 lies within the vector.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) { return ByteReader(bytes.data() + offset, 4).U32(); }

class WorldDataReaderTest : public WorldDataTest {
protected:
    // Calls pile up over successive reads within one test. Tests that loop over cases therefore
    // clear or replace the recorder before each read, or the counts of earlier cases would be
    // added in.
    Recorder recorder;

    // Returns the reader's 1 for success or 0 for failure. With records false the record and tile
    // callbacks are null while the header callbacks stay installed, which is how tests reach the
    // paths that skip records.
    int32_t Read(const std::string& path, WorldDataResult* result = nullptr, bool records = true)
    {
        // The callbacks' User pointers point into this object, so it has to outlive the ReadFile
        // call. A new one for each read also lets the records choice differ from read to read.
        FullSet full(recorder, records);
        return full.set.ReadFile(path.c_str(), result);
    }
    WorldDataResult ReadResult(const std::string& path)
    {
        WorldDataResult result = WorldDataResult::Ok;
        Read(path, &result);
        return result;
    }
};

// ---- naming and kind check ----------------------------------------------

TEST_F(WorldDataReaderTest, NamesAreUsedOrCompletedAsTheirExtensionSays)
{
    // Each writer carries its own terrain id, so the id that arrives shows which file on disk was
    // opened: 1 for one, 2 for two, 3 for three.
    WorldDataWriter one;
    one.AddRecords(wd::kTerrain, {TerrainRecord(1)});
    WorldDataWriter two;
    two.AddRecords(wd::kTerrain, {TerrainRecord(2)});
    WorldDataWriter three;
    three.AddRecords(wd::kTerrain, {TerrainRecord(3)});

    Write("Level1.VWD", one);
    Write("Level1.VLD", two);
    Write("Level2.vld", three);
    Write("Level3.ab.VWD", three);
    Write("Level4.txt", one);
    // Level5 exists both as a VLF file and as a VLD file with good content. The expected WrongKind
    // shows that a refused first match ends the search and does not fall through to the VLD file.
    Write("Level5.VLF", one);
    Write("Level5.VLD", two);

    struct Case {
        const char* name;
        WorldDataResult result;
        int32_t terrainId;  // the id read, 0 when nothing
    } cases[] = {
        {"Level1.VWD", WorldDataResult::Ok, 1},
        {"Level1.vld", WorldDataResult::Ok, 2},          // extension case does not matter
        {"Level1", WorldDataResult::Ok, 1},              // VWD before VLD
        {"Level2", WorldDataResult::Ok, 3},              // only the VLD file exists
        {"Level3.ab", WorldDataResult::Ok, 3},           // two letters: completed as Level3.ab.VWD
        {"Level4.txt", WorldDataResult::WrongKind, 0},
        {"Level5", WorldDataResult::WrongKind, 0},       // its VLF file opens first and is refused
        {"Missing", WorldDataResult::NotFound, 0},
        {"Missing.VWD", WorldDataResult::NotFound, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.calls.clear();
        WorldDataResult result = WorldDataResult::Ok;
        // The return value and the result must agree: 1 goes with Ok and 0 with any other reason.
        EXPECT_EQ(Read(dir.File(c.name), &result), c.result == WorldDataResult::Ok ? 1 : 0);
        EXPECT_EQ(result, c.result);
        auto records = recorder.Of(wd::kTerrain, "record");
        if (c.terrainId) {
            ASSERT_EQ(records.size(), 1u);
            // A terrain callback gets 46 present flags of four bytes and then the stored record,
            // so the stored bytes start at 46 * 4 = 184 and the id's own offset is added to that.
            EXPECT_EQ(records[0].bytes[46 * 4 + wd::kTerrainIdAt], c.terrainId);
        } else {
            EXPECT_TRUE(recorder.calls.empty());
        }
    }
}

TEST_F(WorldDataReaderTest, ACompletedNameThatDoesNotFitIsRefused)
{
    // The name comes out at 260 - 2 = 258 characters. It is short enough by itself, but a
    // four-character extension makes it 262. The subtraction is unsigned, so the folder's path has
    // to be shorter than 258 characters.
    std::string name = dir.Path() + std::string(260 - dir.Path().size() - 2, 'a');
    EXPECT_EQ(ReadResult(name), WorldDataResult::BadName);
    // The same 262 characters given complete are refused too, so the limit holds for names that
    // need no extension added.
    EXPECT_EQ(ReadResult(name + ".vwd"), WorldDataResult::BadName);
    std::string log = MessageLog();
    const size_t first = log.find("name too long");
    EXPECT_NE(first, std::string::npos);
    // Searching from one past the first match demands a second message, one for each of the two
    // reads. If the first search had failed, first + 1 would wrap to 0 and this search would fail
    // as well.
    EXPECT_NE(log.find("name too long", first + 1), std::string::npos) << log;
}

// ---- chunk dispatch -------------------------------------------------------

// A file holds at least one chunk: an empty one ends before its first
// chunk header and cannot be read (one log line), calling nothing.
TEST_F(WorldDataReaderTest, AnEmptyFileIsRefusedAndCallsNothing)
{
    std::string path = Write("Empty.vwd", WorldDataWriter());
    EXPECT_EQ(ReadResult(path), WorldDataResult::ShortRead);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_TRUE(recorder.progress.empty());
    const std::string log = MessageLog();
    const size_t line = log.find("Empty.vwd: chunk 0 at offset 0");
    EXPECT_NE(line, std::string::npos) << log;
    // The second search looks for the bare file name, so a further message about this file in any
    // wording would be caught.
    EXPECT_EQ(log.find("Empty.vwd", line + 1), std::string::npos) << "one line";
}

TEST_F(WorldDataReaderTest, UnknownChunksAreSkippedBySize)
{
    WorldDataWriter writer;
    writer.AddChunk(200, std::vector<uint8_t>(37, 0xEE))  // 200 lies between the known ids
        .AddChunk(99999, {})
        .AddChunk(-5, std::vector<uint8_t>(4, 1))
        .AddRecords(wd::kTerrain, {TerrainRecord(4)});
    // The terrain chunk comes last, so it is found only if the three chunks before it were stepped
    // over by their exact sizes of 37, 0 and 4 bytes. 37 is not a multiple of four, so rounding a
    // size up would lose the place.
    EXPECT_EQ(Read(Write("Unknown.vwd", writer)), 1);
    ASSERT_EQ(recorder.Of(wd::kTerrain, "record").size(), 1u);
}

TEST_F(WorldDataReaderTest, EveryCountedKindReachesItsOwnCallbacksWithItsProgressCodes)
{
    // The table has one row for each id in kCountedKinds. The codes are the values passed to the
    // progress callback before and after the chunk.
    struct Case {
        int32_t chunkId;
        int32_t before, after;  // 0: the kind reports no progress
    } cases[] = {
        {110, 7, 8},   {120, 11, 12}, {130, 17, 18}, {140, 19, 20}, {150, 23, 24}, {160, 15, 16}, {170, 13, 14},
        {180, 25, 26}, {230, 0, 0},   {240, 9, 10},  {250, 0, 0},   {260, 21, 22}, {270, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunkId);
        for (bool records : {true, false}) {
            recorder = Recorder();
            CountedChunk chunk;
            chunk.chunkId = c.chunkId;
            // Both records have the kind's current size, so neither padding nor cutting plays a
            // part here.
            chunk.records = {std::vector<uint8_t>(size_t(wd::RecordSizeOf(c.chunkId)), 7),
                             std::vector<uint8_t>(size_t(wd::RecordSizeOf(c.chunkId)), 9)};
            // Byte i of the header data holds 100 + i. After the four-byte count, the first lands
            // at byte 4 as 100 and the last of the 24 at byte 27 as 123, which checks both ends of
            // the copy.
            for (size_t i = 0; i < chunk.headerData.size(); ++i)
                chunk.headerData[i] = uint8_t(100 + i);
            WorldDataWriter writer;
            writer.AddCounted(chunk);
            EXPECT_EQ(Read(Write("Kind.vwd", writer), nullptr, records), 1);

            // The header: the record count, then the 24 bytes of header data.
            auto headers = recorder.Of(c.chunkId, "header");
            ASSERT_EQ(headers.size(), 1u);
            EXPECT_EQ(U32At(headers[0].bytes, 0), 2u);
            EXPECT_EQ(headers[0].bytes[4], 100);
            EXPECT_EQ(headers[0].bytes[27], 123);

            auto got = recorder.Of(c.chunkId, "record");
            // Without a record callback the header is still delivered and the records are passed
            // over.
            EXPECT_EQ(got.size(), records ? 2u : 0u);
            // No other kind was called.
            EXPECT_EQ(recorder.calls.size(), 1u + got.size());
            // The second value of each pair follows the record callback alone: it is 0 when
            // records is false, although the header callback is installed then too.
            std::vector<std::pair<int32_t, int32_t>> expected;
            if (c.before)
                expected = {{c.before, records ? 1 : 0}, {c.after, records ? 1 : 0}};
            EXPECT_EQ(recorder.progress, expected);
        }
    }
}

// ---- record versions ------------------------------------------------------

TEST_F(WorldDataReaderTest, ShorterRecordsReadAsZerosAndLongerOnesLoseTheirTail)
{
    // Offset of the stored record behind the 46 present flags of four bytes: 184.
    const int32_t flags = 4 * 46;
    // The current size is 552. The sizes 551, 552 and 553 test both sides of that edge, 1 and 100
    // are far shorter records, and 600 is a longer one with 48 bytes to drop.
    for (int32_t stored : {1, 100, 551, 552, 553, 600}) {
        SCOPED_TRACE(stored);
        recorder = Recorder();
        std::vector<std::vector<uint8_t>> records;
        for (uint8_t fill : {0x11, 0x22, 0x33})
            records.push_back(std::vector<uint8_t>(size_t(stored), fill));
        WorldDataWriter writer;
        writer.AddRecords(wd::kTerrain, records).AddRecords(wd::kShot, {std::vector<uint8_t>(wd::kShotSize, 5)});
        ASSERT_EQ(Read(Write("Versions.vwd", writer)), 1);
        auto got = recorder.Of(wd::kTerrain, "record");
        ASSERT_EQ(got.size(), 3u);
        for (size_t r = 0; r < 3; ++r) {
            ASSERT_EQ(got[r].bytes.size(), size_t(CallbackSizeOf(wd::kTerrain)));
            const uint8_t fill = uint8_t(0x11 * (r + 1));
            for (int32_t i = 0; i < wd::kTerrainSize; ++i) {
                // These three bytes arrive as 0 even when the file holds the fill value there.
                // Byte 31 is the last of the 32-byte name at the start of the record.
                const bool nameEnd = i == 31 || i == 510 || i == 547;
                // With stored = 100, byte 99 holds the fill, byte 100 is 0 because the file had no
                // such byte, and byte 31 is 0 in spite of being stored.
                const uint8_t expected = (i < stored && !nameEnd) ? fill : 0;
                ASSERT_EQ(got[r].bytes[size_t(flags + i)], expected) << "record " << r << " byte " << i;
            }
        }
        // The chunk after still lines up.
        ASSERT_EQ(recorder.Of(wd::kShot, "record").size(), 1u);
        // The shot's 34 flags come first, so this is byte 1 of its stored record. A wrong step
        // over the terrain records would put other data here.
        EXPECT_EQ(recorder.Of(wd::kShot, "record")[0].bytes[34 * 4 + 1], 5);
    }
}

TEST_F(WorldDataReaderTest, ARecordCountOfZeroDeliversNoRecord)
{
    CountedChunk chunk;
    chunk.chunkId = wd::kRoom;
    // The stored record size comes from the item size divided by the record count, so a count of 0
    // gives no size at all and needs its own path. The room's bytes must then be skipped as a
    // whole for the terrain chunk to be found.
    chunk.recordCount = 0;
    chunk.records = {std::vector<uint8_t>(wd::kRoomSize, 1)};  // present, but not counted
    WorldDataWriter writer;
    writer.AddCounted(chunk).AddRecords(wd::kTerrain, {TerrainRecord(9)});
    EXPECT_EQ(Read(Write("Zero.vwd", writer)), 1);
    EXPECT_TRUE(recorder.Of(wd::kRoom, "record").empty());
    EXPECT_EQ(recorder.Of(wd::kRoom, "header").size(), 1u);
    EXPECT_EQ(recorder.Of(wd::kTerrain, "record").size(), 1u);
}

TEST_F(WorldDataReaderTest, LevelVariablesAreAlwaysSixteenBytes)
{
    // An item that claims 20 bytes a record still holds records of 16.
    CountedChunk chunk;
    chunk.chunkId = wd::kVariables;
    for (int32_t v = 0; v < 3; ++v) {
        RecordBytes record(16);
        record.I32(0, 65 + v).I32(4, 10 * v).I32(8, -v).I32(12, 7);
        chunk.records.push_back(record);
    }
    // 60 bytes over 3 records would give 20 a record, while the records written take 3 * 16 = 48
    // and the trailing 12 fill the item. Reading with a step of 20 would start the second record
    // four bytes late.
    chunk.itemSize = 60;
    chunk.trailing = std::vector<uint8_t>(12, 0xAB);
    WorldDataWriter writer;
    writer.AddCounted(chunk).AddRecords(wd::kTerrain, {TerrainRecord(2)});
    ASSERT_EQ(Read(Write("Variables.vld", writer)), 1);
    auto got = recorder.Of(wd::kVariables, "record");
    ASSERT_EQ(got.size(), 3u);
    for (int32_t v = 0; v < 3; ++v) {
        EXPECT_EQ(U32At(got[size_t(v)].bytes, 0), 1u);
        // Four flags of four bytes come before the record, so the record's field at 0 is found at
        // 16 and its field at 8 is found at 24.
        EXPECT_EQ(int32_t(U32At(got[size_t(v)].bytes, 16)), 65 + v);
        EXPECT_EQ(int32_t(U32At(got[size_t(v)].bytes, 24)), -v);
    }
    // Reaching the terrain chunk shows that the 12 bytes after the last variable were skipped by
    // the item size.
    EXPECT_EQ(recorder.Of(wd::kTerrain, "record").size(), 1u);
}

// ---- failures -------------------------------------------------------------

TEST_F(WorldDataReaderTest, DamagedFilesFailWithTheirReasonAndOneLogLine)
{
    // Builds a good chunk of two terrain records and lets the caller spoil one field before it is
    // written, so each case differs from a readable file in just that change.
    auto terrain = [](auto change) {
        CountedChunk chunk;
        chunk.chunkId = wd::kTerrain;
        chunk.records = {TerrainRecord(1), TerrainRecord(2)};
        change(chunk);
        WorldDataWriter writer;
        writer.AddCounted(chunk);
        return writer;
    };
    WorldDataWriter full = terrain([](CountedChunk&) {});
    std::vector<uint8_t> bytes = full.Build();

    struct Case {
        const char* name;
        WorldDataWriter writer;
        WorldDataResult result;
        size_t recordsBefore;  // records delivered before the failure
    };
    std::vector<Case> cases;
    // The records start after 12 + 36 + 8 = 56 bytes. The cuts fall inside the chunk header, right
    // after it, inside the block header, inside the item header, inside the first record, and one
    // byte before the end.
    for (size_t cut : {size_t(5), size_t(12), size_t(30), size_t(12 + 36 + 4), size_t(12 + 36 + 8 + 100),
                       bytes.size() - 1}) {
        WorldDataWriter writer;
        writer.AddRaw(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)));
        // A cut inside the records fails at the item size check, before any record.
        cases.push_back({"cut", writer, cut > 12 + 36 + 8 ? WorldDataResult::BadItemSize : WorldDataResult::ShortRead, 0});
    }
    cases.push_back({"block id", terrain([](CountedChunk& c) { c.blockId = 110; }), WorldDataResult::BadBlockId, 0});
    cases.push_back({"item id", terrain([](CountedChunk& c) { c.itemId = 111; }), WorldDataResult::BadItemId, 0});
    // Sizes are signed in the file, so a negative one must be refused before it is used as a
    // length or a step.
    cases.push_back({"negative item size", terrain([](CountedChunk& c) { c.itemSize = -552; }),
                     WorldDataResult::BadItemSize, 0});
    // The item claims 552 * 3 = 1656 bytes while only 1104 follow it.
    cases.push_back({"item past the end", terrain([](CountedChunk& c) { c.itemSize = 552 * 3; }),
                     WorldDataResult::BadItemSize, 0});
    // Records to read but a stored size of 0: three records in two bytes.
    cases.push_back({"stored size 0", terrain([](CountedChunk& c) {
                         // 2 / 3 is 0 in whole numbers. A step of 0 would never move through the
                         // item, so the reader has to refuse it instead of delivering records.
                         c.recordCount = 3;
                         c.itemSize = 2;
                         c.records = {{1, 2}};
                     }),
                     WorldDataResult::BadRecordSize, 0});
    // A record count that the file cannot hold with a stored size of 1.
    cases.push_back({"count beyond the records", terrain([](CountedChunk& c) { c.recordCount = 1104; }),
                     WorldDataResult::Ok, 1104});
    {
        WorldDataWriter writer;
        writer.AddChunk(777, std::vector<uint8_t>(8, 0), -20);
        cases.push_back({"negative chunk size", writer, WorldDataResult::BadChunkSize, 0});
    }
    {
        WorldDataWriter writer;
        // The chunk claims 9 bytes and the file has 8 left. One byte over is enough to be refused.
        writer.AddChunk(777, std::vector<uint8_t>(8, 0), 9);
        cases.push_back({"chunk past the end", writer, WorldDataResult::BadChunkSize, 0});
    }
    {
        // A things chunk is walked by its structure, whatever its size says:
        // one cut inside its block header ends early.
        WorldDataWriter writer;
        writer.AddChunk(190, std::vector<uint8_t>(30, 0), 31);
        cases.push_back({"things chunk cut in its block header", writer, WorldDataResult::ShortRead, 0});
    }

    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = Recorder();
        // The log has to be closed before it is removed below. An open file cannot be deleted on
        // some systems, and on others the next lines would go to the deleted file and MessageLog
        // would find none.
        g_LibraryLogs.CloseLogs();
        std::string path = Write("Damaged.vwd", c.writer);
        std::remove(dir.File("MESSAGE.LOG").c_str());
        WorldDataResult result = WorldDataResult::Ok;
        EXPECT_EQ(Read(path, &result), c.result == WorldDataResult::Ok ? 1 : 0);
        EXPECT_EQ(result, c.result);
        // The one Ok case spreads 1104 item bytes over 1104 records, which gives a stored size of
        // 1. It is accepted, and 1104 records arrive with the rest of each filled with zeros.
        EXPECT_EQ(recorder.Of(wd::kTerrain, "record").size(), c.recordsBefore);
        std::string log = MessageLog();
        size_t lines = 0;
        // Counts the messages by their common opening words. A failure reported at two levels of
        // the reader would show up as two.
        for (size_t at = log.find("World data file"); at != std::string::npos; at = log.find("World data file", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.result == WorldDataResult::Ok ? 0u : 1u) << log;
        if (c.result != WorldDataResult::Ok) {
            EXPECT_NE(log.find(WorldDataResultText(c.result)), std::string::npos) << log;
        }
    }
}

TEST_F(WorldDataReaderTest, AnItemThatIsNotAWholeNumberOfRecordsEndsAtItsLastByte)
{
    CountedChunk chunk;
    chunk.chunkId = wd::kDoor;
    chunk.records = {std::vector<uint8_t>(wd::kDoorSize, 3), std::vector<uint8_t>(wd::kDoorSize, 4)};
    // 1235 / 2 is 617 with one byte over. The first record takes bytes 0 to 616 and the second
    // starts at 617, which is byte 1 of the second door as written.
    chunk.trailing = {0xDE, 0xAD, 0xBE};  // 1235 bytes for two records: stored size 617
    WorldDataWriter writer;
    writer.AddCounted(chunk).AddRecords(wd::kTrap, {std::vector<uint8_t>(wd::kTrapSize, 6)});
    ASSERT_EQ(Read(Write("Odd.vwd", writer)), 1);
    auto doors = recorder.Of(wd::kDoor, "record");
    ASSERT_EQ(doors.size(), 2u);
    // With 617 bytes a record the second record starts one byte late.
    EXPECT_EQ(doors[1].bytes[29 * 4 + 0], 4);
    EXPECT_EQ(doors[0].bytes[29 * 4 + 615], 0);  // the name's last character
    // Two steps of 617 end at 1234 of 1235 bytes, so the trap chunk is found only if the last byte
    // of the item is skipped too.
    EXPECT_EQ(recorder.Of(wd::kTrap, "record").size(), 1u);
}

TEST_F(WorldDataReaderTest, ARecordAboveTheWorkingBufferIsReadToItsCurrentSizeAndSkipped)
{
    const size_t stored = 70000;
    std::vector<std::vector<uint8_t>> records;
    for (uint8_t fill : {0x41, 0x42}) {
        std::vector<uint8_t> record(stored, fill);
        records.push_back(record);
    }
    WorldDataWriter writer;
    writer.AddRecords(wd::kCreature, records).AddRecords(wd::kTerrain, {TerrainRecord(12)});
    ASSERT_EQ(Read(Write("Huge.vwd", writer)), 1);
    auto got = recorder.Of(wd::kCreature, "record");
    ASSERT_EQ(got.size(), 2u);
    // The last byte of the current size of 5449. It has to come from the file, not from the zero
    // fill.
    EXPECT_EQ(got[0].bytes[252 * 4 + 5448], 0x41);
    // The second record starts with its own fill only if the 70000 - 5449 = 64551 unread bytes of
    // the first were skipped.
    EXPECT_EQ(got[1].bytes[252 * 4], 0x42);
    EXPECT_EQ(got[1].bytes.size(), size_t(252 * 4 + 5449));
    ASSERT_EQ(recorder.Of(wd::kTerrain, "record").size(), 1u);
}

TEST_F(WorldDataReaderTest, ARefusingCallbackStopsTheFile)
{
    WorldDataWriter writer;
    writer.AddRecords(wd::kTerrain, {TerrainRecord(1), TerrainRecord(2), TerrainRecord(3)})
        .AddRecords(wd::kShot, {std::vector<uint8_t>(wd::kShotSize, 1)});
    // The first record is answered with 1 and brings the count to 0, and the second is then
    // answered with 0. The third record and the shot chunk must not be reached.
    recorder.refuseAfter = 1;
    WorldDataResult result = WorldDataResult::Ok;
    EXPECT_EQ(Read(Write("Refused.vwd", writer), &result), 0);
    EXPECT_EQ(result, WorldDataResult::CallbackRefused);
    EXPECT_EQ(recorder.Of(wd::kTerrain, "record").size(), 1u);
    EXPECT_TRUE(recorder.Of(wd::kShot, "header").empty());
    // No "after" progress for the failed chunk.
    EXPECT_EQ(recorder.progress, (std::vector<std::pair<int32_t, int32_t>>{{7, 1}}));
}

TEST_F(WorldDataReaderTest, AHeaderCallbackCanRefuseTheFile)
{
    WorldDataReader set;
    set.Terrain.Header = [](const uint8_t*, void*) -> int32_t { return 0; };
    // Lambdas without captures convert to the plain function pointers the reader takes. This one
    // returns 1, so if it were called the test would fail by ADD_FAILURE and not by a changed
    // result.
    set.Terrain.Record = [](const uint8_t*, void*) -> int32_t { ADD_FAILURE() << "record after a refused header"; return 1; };
    WorldDataWriter writer;
    writer.AddRecords(wd::kTerrain, {TerrainRecord(1)});
    WorldDataResult result = WorldDataResult::Ok;
    EXPECT_EQ(set.ReadFile(Write("Header.vwd", writer).c_str(), &result), 0);
    EXPECT_EQ(result, WorldDataResult::CallbackRefused);
}

// ---- the map --------------------------------------------------------------

std::vector<uint8_t> Tiles(int32_t width, int32_t height)
{
    std::vector<uint8_t> tiles;
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column) {
            tiles.push_back(uint8_t(column));
            tiles.push_back(uint8_t(row));
            // The sum wraps at 256. In a map 201 wide and 100 high the last tile gives 200 + 99 =
            // 299, stored as 43, and the test expects the same cast.
            tiles.push_back(uint8_t(column + row));
            tiles.push_back(0xFF);  // not read
        }
    return tiles;
}

// The stated size and the tile bytes are separate arguments, so a test can make them disagree.
MapChunk Map(int32_t width, int32_t height, std::vector<uint8_t> tiles)
{
    MapChunk map;
    map.width = width;
    map.height = height;
    map.tiles = std::move(tiles);
    return map;
}

TEST_F(WorldDataReaderTest, MapTilesArriveColumnFastestInBatches)
{
    // 20,100 tiles: more than one batch of 16,384.
    const int32_t width = 201, height = 100;
    WorldDataWriter writer;
    writer.AddMap(Map(width, height, Tiles(width, height))).AddRecords(wd::kTerrain, {TerrainRecord(3)});
    ASSERT_EQ(Read(Write("Map.vld", writer)), 1);

    auto headers = recorder.Of(100, "header");
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(U32At(headers[0].bytes, 0), uint32_t(width));
    EXPECT_EQ(U32At(headers[0].bytes, 4), uint32_t(height));
    auto tiles = recorder.Of(100, "tile");
    ASSERT_EQ(tiles.size(), size_t(width * height));
    for (size_t i = 0; i < tiles.size(); ++i) {
        const int32_t column = int32_t(i) % width, row = int32_t(i) / width;
        ASSERT_EQ(tiles[i].column, column);
        ASSERT_EQ(tiles[i].row, row);
        // Three present flags of 1, low byte first, then the tile's three bytes. The last byte is
        // 0 although the file holds 0xFF there.
        const std::vector<uint8_t> expected = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, uint8_t(column), uint8_t(row),
                                               uint8_t(column + row), 0};
        ASSERT_EQ(tiles[i].bytes, expected) << "tile " << i;
    }
    EXPECT_EQ(recorder.Of(wd::kTerrain, "record").size(), 1u);
    EXPECT_EQ(recorder.progress.front(), std::make_pair(27, 1));
}

TEST_F(WorldDataReaderTest, MapSizesAreCheckedAgainstTheFile)
{
    std::vector<uint8_t> shortTiles = Tiles(3, 3);
    // Nine tiles need 36 bytes and 32 are left, so the size is wrong by the least possible amount.
    shortTiles.resize(shortTiles.size() - 4);
    MapChunk badItemSize = Map(2, 2, Tiles(2, 2));
    badItemSize.itemSize = -16;
    MapChunk badBlockId = Map(2, 2, Tiles(2, 2));
    badBlockId.blockId = 100;
    MapChunk badItemId = Map(2, 2, Tiles(2, 2));
    badItemId.itemId = 101;
    // The large sizes guard the multiplication. 65536 * 65536 is 0 in 32 bits and would pass as an
    // empty map, as would two negative sizes of -65536. The largest sizes times four bytes a tile
    // exceed a signed 64-bit number as well.
    struct Case {
        const char* name;
        MapChunk map;
        bool records;
        WorldDataResult result;
        size_t headers;
    } cases[] = {
        {"negative width", Map(-1, 4, Tiles(1, 4)), true, WorldDataResult::BadMapSize, 0},
        {"negative height", Map(4, -2, {}), true, WorldDataResult::BadMapSize, 0},
        {"both negative", Map(-65536, -65536, {}), true, WorldDataResult::BadMapSize, 0},
        {"more tiles than bytes", Map(65536, 65536, Tiles(2, 2)), true, WorldDataResult::BadMapSize, 0},
        {"largest sizes", Map(0x7FFFFFFF, 0x7FFFFFFF, Tiles(2, 2)), true, WorldDataResult::BadMapSize, 0},
        {"one tile short", Map(3, 3, shortTiles), true, WorldDataResult::BadMapSize, 0},
        {"empty map", Map(0, 7, {}), true, WorldDataResult::Ok, 1},
        {"no tile callback", Map(5, 5, Tiles(5, 5)), false, WorldDataResult::Ok, 1},
        {"skipped with a bad item size", badItemSize, false, WorldDataResult::BadItemSize, 1},
        {"wrong block id", badBlockId, true, WorldDataResult::BadBlockId, 0},
        {"wrong item id", badItemId, true, WorldDataResult::BadItemId, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = Recorder();
        WorldDataWriter writer;
        writer.AddMap(c.map);
        WorldDataResult result = WorldDataResult::Ok;
        Read(Write("Map.vld", writer), &result, c.records);
        EXPECT_EQ(result, c.result);
        // The header counts fix the order of the checks. The block id and the map size are judged
        // before the header callback, so those failures show no header, while the item id and item
        // size come after it and show one.
        EXPECT_EQ(recorder.Of(100, "header").size(), c.headers);
        if (c.result != WorldDataResult::Ok) {
            EXPECT_TRUE(recorder.Of(100, "tile").empty());
        }
    }
}

// ---- nesting --------------------------------------------------------------

struct NestedUser {
    std::string inner;
    std::vector<uint8_t> outerIds;
    // Each of the three outer records reads the inner file of two records, so this ends at 6.
    int32_t innerRecords = 0;
};

TEST_F(WorldDataReaderTest, ACallbackMayReadAnotherFile)
{
    WorldDataWriter inner;
    inner.AddRecords(wd::kTerrain, {TerrainRecord(50), TerrainRecord(51)});
    WorldDataWriter outer;
    outer.AddRecords(wd::kTerrain, {TerrainRecord(1), TerrainRecord(2), TerrainRecord(3)});

    NestedUser user;
    user.inner = Write("Inner.vwd", inner);
    WorldDataReader set;
    set.Terrain.User = &user;
    set.Terrain.Record = [](const uint8_t* record, void* u) -> int32_t {
        auto* nested = static_cast<NestedUser*>(u);
        // The id is taken before the nested read and compared with the same byte after it. If both
        // reads shared one buffer, the inner ids 50 and 51 would have replaced it and a 0 would be
        // stored.
        const uint8_t id = record[46 * 4 + 470];
        WorldDataReader innerSet;
        innerSet.Terrain.User = nested;
        innerSet.Terrain.Record = [](const uint8_t*, void* v) -> int32_t {
            ++static_cast<NestedUser*>(v)->innerRecords;
            return 1;
        };
        // A failed inner read returns 0, which stops the outer file too and makes the outer
        // ReadFile return 0.
        if (!innerSet.ReadFile(nested->inner.c_str()))
            return 0;
        // The outer record is untouched by the nested read.
        nested->outerIds.push_back(record[46 * 4 + 470] == id ? id : 0);
        return 1;
    };
    EXPECT_EQ(set.ReadFile(Write("Outer.vwd", outer).c_str()), 1);
    EXPECT_EQ(user.outerIds, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(user.innerRecords, 6);
}

TEST_F(WorldDataReaderTest, ClearEmptiesEveryMember)
{
    Recorder r;
    FullSet full(r);
    // FullSet installs the counted kinds, the map and the progress callback only. These two
    // members are set by hand so that Clear has something to empty there too. Nothing is read, so
    // the callback is not called.
    full.set.Things.Record[11] = &OnRecord;
    full.set.Level.CreatureType = &OnRecord;
    full.set.Clear();
    WorldDataReader empty;
    // Every member is a pointer; compare them byte for byte through the
    // members the set names.
    EXPECT_EQ(full.set.Progress.Callback, nullptr);
    for (int32_t id : kCountedKinds) {
        EXPECT_EQ(full.set.CallbacksOf(id)->Header, nullptr);
        EXPECT_EQ(full.set.CallbacksOf(id)->Record, nullptr);
        EXPECT_EQ(full.set.CallbacksOf(id)->User, nullptr);
    }
    EXPECT_EQ(full.set.Map.Tile, nullptr);
    EXPECT_EQ(full.set.Things.Record[11], nullptr);
    EXPECT_EQ(full.set.Level.CreatureType, nullptr);
    // A reader that was just constructed has null members without a call to Clear. Tests that set
    // only the terrain callbacks rely on this.
    EXPECT_EQ(empty.Map.User, nullptr);
}

} // namespace
