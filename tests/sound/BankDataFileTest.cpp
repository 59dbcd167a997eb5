// Sample-data files opened streamed and mapped: the entry table, headers,
// durations, and files whose counts, offsets or lengths point past their
// bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures/LogCapture.h"
#include "fixtures/SampleChains.h"
#include "fixtures/SampleDataWriter.h"
#include "sound/BankDataFile.h"

namespace {

using fixtures::OpenedBank;

// A device reduced to its reference count, enough to show that a bank file takes a reference and
// gives it back.
struct StubDevice : QvRefCounted {};

// Reads entry index's header from either kind: 0 and the fields, or -1.
int32_t Header(QvBankDataFile* file, uint32_t index, SampleEntryHeader* fields = nullptr)
{
    uint8_t copy[kEntryHeaderSize] = {};
    // The pointer starts at the local copy so that a kind that fills the caller's buffer has room
    // for it. The mapped kind moves the pointer into its own bytes instead, so the fields must be
    // parsed through header, not copy.
    const uint8_t* header = copy;
    // 7 is neither success nor failure, so a call that leaves the result unwritten shows up in the
    // comparison.
    int32_t result = 7;
    file->ReadEntryHeader(&result, &header, index);
    if (result == 0 && fields)
        *fields = ParseEntryHeader(header);
    return result;
}

TEST(BankDataFileTest, BothKindsReadTheEntryTable)
{
    // 100 frames of 16-bit stereo take 100 * 2 * 2 = 400 bytes, the dataLength expected below. The
    // loop from 40 to 360 lies inside them.
    fixtures::SampleDataEntry looped = fixtures::PcmEntry(44100, 16, 2, 100, 3);
    looped.loopStart = 40;
    looped.loopEnd = 360;
    const std::vector<uint8_t> bytes = fixtures::WriteSampleData(
        {fixtures::PcmEntry(11025, 8, 1, 50, 1), fixtures::SilentEntry(1000, 22050), looped});
    OpenedBank bank(bytes);
    ASSERT_EQ(bank.streamedResult, 0);
    ASSERT_EQ(bank.mappedResult, 0);
    for (bool streamed : {true, false}) {
        SCOPED_TRACE(streamed ? "streamed" : "mapped");
        QvBankDataFile* file = bank.Kind(streamed);
        EXPECT_EQ(file->GetEntryCount(), 3u);
        EXPECT_EQ(file->IsStreamed(), streamed ? 1 : 0);
        EXPECT_EQ(file->HasSampleData(), 1);
        // Only the streamed kind keeps a usable file handle; the mapped one must report a negative
        // value.
        EXPECT_EQ(file->GetFileHandle() >= 0, streamed);
        SampleEntryHeader fields;
        ASSERT_EQ(Header(file, 3, &fields), 0);
        EXPECT_EQ(fields.dataLength, 400u);
        EXPECT_EQ(fields.sampleRate, 44100);
        EXPECT_EQ(fields.bitsPerSample, 16);
        EXPECT_EQ(fields.format, kEntryStereo);
        EXPECT_EQ(fields.loopStart, 40u);
        EXPECT_EQ(fields.loopEnd, 360u);
        ASSERT_EQ(Header(file, 2, &fields), 0);
        EXPECT_EQ(fields.format, kEntrySilent);
        // A silent entry still reports its length, although no samples are stored for it.
        EXPECT_EQ(fields.dataLength, 1000u);
        QvBankDataFile* object = nullptr;
        int32_t result = -1;
        EXPECT_EQ(*file->GetObject(&result, &object), 0);
        EXPECT_EQ(object, file);
        EXPECT_EQ(*file->PlaySoundFontNote(&result, nullptr), -1);
    }
    const uint32_t third = fixtures::SampleDataEntryOffset(bytes, 3);
    // The two kinds answer opposite questions: streamed gives a file offset and no pointer, mapped
    // a pointer and offset 0. Callers have to pick the getter that suits the kind.
    EXPECT_EQ(bank.streamed->GetEntryFileOffset(3), third);
    EXPECT_EQ(bank.streamed->GetEntryData(3), nullptr);
    EXPECT_EQ(bank.mapped->GetEntryFileOffset(3), 0u);
    const uint8_t* data = bank.mapped->GetEntryData(3);
    ASSERT_NE(data, nullptr);
    // The pointer is 8 bytes into the entry, not at its start. The comparison runs over 32 bytes
    // and then the 400 bytes of data.
    EXPECT_EQ(std::memcmp(data, bytes.data() + third + 8, 32 + 400), 0);
    // The mapped kind hands out the header in place, the same address each time.
    const uint8_t* first = nullptr;
    const uint8_t* again = nullptr;
    int32_t result = -1;
    bank.mapped->ReadEntryHeader(&result, &first, 1);
    bank.mapped->ReadEntryHeader(&result, &again, 1);
    EXPECT_EQ(first, again);
}

TEST(BankDataFileTest, IndexesRunFromOneToTheCount)
{
    OpenedBank bank(fixtures::WriteSampleData(
        {fixtures::PcmEntry(22050, 16, 1, 10, 1), fixtures::PcmEntry(22050, 16, 1, 10, 2)}));
    for (bool streamed : {true, false}) {
        QvBankDataFile* file = bank.Kind(streamed);
        // 0 would read the count as an offset.
        const struct {
            // The slot for index i is at byte 4 * i, after the count. The largest value is there
            // because scaling it by 4 in 32 bits wraps.
            uint32_t index;
            int32_t result;
        } cases[] = {{0, -1}, {1, 0}, {2, 0}, {3, -1}, {0xFFFFFFFFu, -1}};
        for (const auto& c : cases)
            EXPECT_EQ(Header(file, c.index), c.result) << (streamed ? "streamed " : "mapped ") << c.index;
        // These getters have no result argument, so a bad index shows only as 0 or null; a
        // duration of 0 alone can't tell a bad index from a very short entry.
        EXPECT_EQ(file->GetEntryDurationMs(0), 0);
        EXPECT_EQ(file->GetEntryData(0), nullptr);
        EXPECT_EQ(file->GetEntryFileOffset(3), 0u);
    }
}

TEST(BankDataFileTest, ACountOfZeroOpensWithEveryHeaderFailing)
{
    // An empty table is a valid file: opening succeeds, so a result of 0 does not promise that
    // entry 1 exists.
    OpenedBank bank(fixtures::WriteSampleData({}));
    for (bool streamed : {true, false}) {
        QvBankDataFile* file = bank.Kind(streamed);
        EXPECT_EQ(streamed ? bank.streamedResult : bank.mappedResult, 0);
        EXPECT_EQ(file->GetEntryCount(), 0u);
        EXPECT_EQ(Header(file, 0), -1);
        EXPECT_EQ(Header(file, 1), -1);
    }
}

TEST(BankDataFileTest, AMissingFileLeavesTheObjectClosedAndClosable)
{
    fixtures::TempDir dir;
    StubDevice* device = new StubDevice;
    for (int kind = 0; kind < 2; ++kind) {
        QvBankDataFile* file = kind ? static_cast<QvBankDataFile*>(new QvMappedBankFile(device))
                                    : static_cast<QvBankDataFile*>(new QvStreamedBankFile(device));
        // One reference is the test's own and the second belongs to the file, taken on
        // construction, before any Open.
        EXPECT_EQ(device->ReferenceCount(), 2) << "the file holds the device";
        // Starting from 0 means the -1 expected next must have been written by Open.
        int32_t result = 0;
        EXPECT_EQ(*file->Open(&result, dir.File("absent.sdt").c_str(), 0), -1);
        EXPECT_FALSE(file->IsOpen());
        EXPECT_EQ(file->GetEntryCount(), 0u);
        EXPECT_EQ(Header(file, 1), -1);
        // Close has to tolerate a file that was never opened, and a second call after the first.
        file->Close();
        file->Close();
        // Release returns the references left, so 0 means the file is gone; its hold on the device
        // goes with it and the count falls back to 1.
        EXPECT_EQ(file->Release(), 0);
        EXPECT_EQ(device->ReferenceCount(), 1);
    }
    device->Release();
}

TEST(BankDataFileTest, DurationsInMilliseconds)
{
    std::vector<uint8_t> bytes = fixtures::WriteSampleData({
        fixtures::PcmEntry(22050, 16, 2, 22050, 1), // 88,200 bytes: 1 s
        fixtures::PcmEntry(11025, 8, 1, 11025, 2),  // 1 s
        fixtures::PcmEntry(44100, 16, 1, 2205, 3),  // 50 ms
        fixtures::PcmEntry(44100, 8, 2, 3, 4),      // 0.068 ms
        fixtures::SilentEntry(1000, 22050),         // 16-bit mono: 500 frames, 22.7 ms
        fixtures::PcmEntry(22050, 16, 1, 100, 5),   // rate patched to 0 below
    });
    // The rate is patched in the finished bytes of entry 6. A duration divides by the rate, so
    // this entry must give 0 instead of dividing by zero.
    fixtures::PatchU16(bytes, fixtures::SampleDataEntryOffset(bytes, 6) + fixtures::kSdtRateField, 0);
    OpenedBank bank(bytes);
    // Indexes 0 and 7 lie outside the table and give 0. Entry 5 shows rounding to nearest: 1000
    // bytes are 500 frames, 500 * 1000 / 22050 = 22.68, expected as 23. Entry 4 rounds 0.068 down
    // to 0.
    const int32_t expected[] = {0, 1000, 1000, 50, 0, 23, 0, 0};
    for (bool streamed : {true, false})
        for (uint32_t index = 0; index <= 7; ++index)
            EXPECT_EQ(bank.Kind(streamed)->GetEntryDurationMs(index), expected[index])
                << (streamed ? "streamed " : "mapped ") << index;
}

// A damaged file: what still reads, and the one line it logs.
struct DamageCase {
    const char* name;
    void (*damage)(std::vector<uint8_t>&);
    // Expected from both kinds alike; -1 means the table itself can't be used, so both entries
    // fail too.
    int32_t openResult;
    int32_t first, second; // header results of entries 1 and 2
};

TEST(BankDataFileTest, DamagedFilesFailOnlyWhatIsDamagedAndLogOnce)
{
    // The first four cases break the count or table and fail the open; the rest spoil one entry
    // and must leave the other readable. The counts are picked at the edge of 32 bits: 0x40000000
    // * 4 wraps to 0, and so does (0xFFFFFFFF + 1) * 4, so a size check in 32 bits would let them
    // through.
    const DamageCase cases[] = {
        {"count past the end", [](std::vector<uint8_t>& b) { fixtures::PatchU32(b, 0, 0x40000000u); }, -1, -1, -1},
        {"count of 0xFFFFFFFF", [](std::vector<uint8_t>& b) { fixtures::PatchU32(b, 0, 0xFFFFFFFFu); }, -1, -1, -1},
        {"offsets cut off", [](std::vector<uint8_t>& b) { b.resize(6); }, -1, -1, -1},
        {"no count", [](std::vector<uint8_t>& b) { b.resize(3); }, -1, -1, -1},
        {"offset past the end",
         [](std::vector<uint8_t>& b) { fixtures::PatchU32(b, fixtures::SampleDataOffsetSlot(1), 0xFFFFFFF0u); }, 0,
         -1, 0},
        {"header cut by the end",
         [](std::vector<uint8_t>& b) {
             // Entry 2 now starts 20 bytes before the end of the file, too few for a whole header.
             fixtures::PatchU32(b, fixtures::SampleDataOffsetSlot(2), uint32_t(b.size() - 20));
         },
         0, 0, -1},
        {"length past the file",
         [](std::vector<uint8_t>& b) {
             fixtures::PatchU32(b, fixtures::SampleDataEntryOffset(b, 1) + fixtures::kSdtLengthField, 0xFFFFFF00u);
         },
         0, -1, 0},
        {"length one past the file",
         [](std::vector<uint8_t>& b) {
             // Entry 2 is the last and holds 20 frames of 8 bits, 20 bytes. A length of 21 is
             // therefore the smallest that overruns the file.
             fixtures::PatchU32(b, fixtures::SampleDataEntryOffset(b, 2) + fixtures::kSdtLengthField, 21);
         },
         0, 0, -1},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = fixtures::WriteSampleData(
            {fixtures::PcmEntry(22050, 16, 1, 10, 1), fixtures::PcmEntry(22050, 8, 1, 20, 2)});
        c.damage(bytes);
        // The capture starts before the bank opens, so lines logged while opening count as well.
        fixtures::LogCapture log;
        {
            // The inner scope closes both objects before the lines are counted, which brings
            // anything logged on closing into the total.
            OpenedBank bank(bytes);
            EXPECT_EQ(bank.streamedResult, c.openResult);
            EXPECT_EQ(bank.mappedResult, c.openResult);
            // The second pass repeats each failing read; a file that logged per read instead of
            // once would exceed the count below.
            for (int pass = 0; pass < 2; ++pass)
                for (bool streamed : {true, false}) {
                    EXPECT_EQ(Header(bank.Kind(streamed), 1), c.first);
                    EXPECT_EQ(Header(bank.Kind(streamed), 2), c.second);
                    // The values of these two calls don't matter here. They are made because they
                    // also look at entries and could add log lines.
                    bank.Kind(streamed)->GetEntryDurationMs(1);
                    bank.Kind(streamed)->GetEntryData(2);
                }
        }
        EXPECT_EQ(log.CountLines("Sample data"), 2) << "one line for each of the two opened objects";
    }
}

TEST(BankDataFileTest, ASilentEntrysLengthIsNotBytesInTheFile)
{
    fixtures::LogCapture log;
    // The first length is far beyond the file and the second is 0. Both headers must read, since
    // the check against the file's size applies to stored samples only.
    OpenedBank bank(fixtures::WriteSampleData({fixtures::SilentEntry(0xFFFFFFFFu), fixtures::SilentEntry(0)}));
    for (bool streamed : {true, false}) {
        EXPECT_EQ(Header(bank.Kind(streamed), 1), 0);
        EXPECT_EQ(Header(bank.Kind(streamed), 2), 0);
    }
    EXPECT_EQ(log.CountLines("Sample data"), 0);
}

TEST(BankDataFileTest, FuzzSeedsOpenAsTheyShould)
{
    for (const auto& [name, bytes] : fixtures::MakeSampleDataSeeds()) {
        OpenedBank bank(bytes);
        // Just this seed has a table that can't be opened; a new seed with a broken table has to
        // be named here too.
        const bool opens = name != "count-past-end";
        EXPECT_EQ(bank.streamedResult, opens ? 0 : -1) << name;
        EXPECT_EQ(bank.mappedResult, opens ? 0 : -1) << name;
        // The kinds are compared with each other rather than with fixed results, so seeds with
        // damaged entries pass as long as both kinds fail alike.
        for (uint32_t i = 1; i <= bank.mapped->GetEntryCount(); ++i)
            EXPECT_EQ(Header(bank.streamed, i), Header(bank.mapped, i)) << name << " " << i;
    }
}

} // namespace
