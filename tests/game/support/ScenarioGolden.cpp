/*
 * Turns a recorded scenario run into a generated list of constants, and later holds a new run
 * against those constants. Writing and checking both take their fingerprints from
 * `ScenarioDriver`, so they agree only when they use the same block size and sample layout from
 * `GoldenFormat`. A check starts with the blocks, which narrow a difference down to a range of
 * records, then goes on to the sampled records, and ends with the fingerprint of the whole run if
 * the lengths match.
 */
#include "game/support/ScenarioGolden.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace gametest {

namespace {

void WriteBlocks(FILE* file, const char* name, const std::vector<TurnRecord>& records, size_t blockRecords)
{
    // The array names written here and below are what the including test compiles against, so
    // renaming one means changing the tests and recording their files again.
    std::fprintf(file, "constexpr uint64_t %s[] = {\n", name);
    for (uint64_t block : ScenarioDriver::BlockFingerprints(records, blockRecords))
        std::fprintf(file, "    0x%016llxull,\n", static_cast<unsigned long long>(block));
    std::fprintf(file, "};\n");
}

} // namespace

bool WriteScenarioGolden(const char* path, const GoldenFormat& format, const std::vector<TurnRecord>& records,
                         const std::vector<TurnRecord>* reloaded)
{
    // Opening for writing empties an existing file at once, so the old values are gone even if a
    // later step fails.
    FILE* file = std::fopen(path, "w");
    if (!file)
        return false;
    std::fprintf(file,
                 "// Golden values of %s, written by that test with\n"
                 "// DEEPS_WRITE_GOLDEN set to this file's path. Re-record them only when a rule\n"
                 "// of the world changed on purpose, and say why in the commit.\n",
                 format.TestName);
    std::fprintf(file, "constexpr size_t kGoldenRecordCount = %zu;\n", records.size());
    WriteBlocks(file, "kGoldenBlocks", records, format.BlockRecords);
    std::fprintf(file, "constexpr GoldenSample kGoldenSamples[] = {\n");
    for (size_t i = 0; i < records.size(); ++i) {
        // Samples fall on the last record of each stretch, plus the final record. With SampleEvery
        // 500 and 1200 records these are 499, 999 and 1199; with 1000 records, 999 meets both
        // conditions but is written once.
        if (i % format.SampleEvery != format.SampleEvery - 1 && i != records.size() - 1)
            continue;
        // The shorter form leaves `WorldLogHash` at its default of 0, so a file written without
        // the hash must also be checked without it.
        if (format.SampleLogHash)
            std::fprintf(file, "    {%zu, %u, 0x%08xu, 0x%08xu, 0x%016llxull},\n", i, records[i].Turn,
                         records[i].Seed, records[i].Checksum,
                         static_cast<unsigned long long>(records[i].WorldLogHash));
        else
            std::fprintf(file, "    {%zu, %u, 0x%08xu, 0x%08xu},\n", i, records[i].Turn, records[i].Seed,
                         records[i].Checksum);
    }
    std::fprintf(file, "};\n");
    std::fprintf(file, "constexpr uint64_t kGoldenFingerprint = 0x%016llxull;\n",
                 static_cast<unsigned long long>(ScenarioDriver::Fingerprint(records)));
    if (reloaded) {
        if (format.ReloadedBlocks) {
            std::fprintf(file, "// The saved-and-reloaded run: its blocks, last record and fingerprint.\n");
            WriteBlocks(file, "kReloadedBlocks", *reloaded, format.BlockRecords);
        } else {
            std::fprintf(file, "// The saved-and-reloaded run: its last record and its fingerprint.\n");
        }
        // An empty run has no last record to read, so its seed and checksum are written as 0.
        std::fprintf(file, "constexpr uint32_t kReloadedSeed = 0x%08xu;\n",
                     reloaded->empty() ? 0u : reloaded->back().Seed);
        std::fprintf(file, "constexpr uint32_t kReloadedChecksum = 0x%08xu;\n",
                     reloaded->empty() ? 0u : reloaded->back().Checksum);
        std::fprintf(file, "constexpr uint64_t kReloadedFingerprint = 0x%016llxull;\n",
                     static_cast<unsigned long long>(ScenarioDriver::Fingerprint(*reloaded)));
    }
    // Output is buffered, so closing may still have to write the rest; if that fails, the caller
    // gets false.
    return std::fclose(file) == 0;
}

void ExpectGoldenBlocks(const std::vector<TurnRecord>& records, const uint64_t* golden, size_t goldenCount,
                        size_t blockRecords)
{
    const std::vector<uint64_t> blocks = ScenarioDriver::BlockFingerprints(records, blockRecords);
    // This keeps `golden[block]` within its array. Fewer blocks than golden ones are accepted,
    // which lets a shortened run through.
    ASSERT_LE(blocks.size(), goldenCount);
    for (size_t block = 0; block < blocks.size(); ++block) {
        if (blocks[block] == golden[block])
            continue;
        std::string listing;
        const std::vector<TurnRecord> slice = ScenarioDriver::Slice(records, block * blockRecords, blockRecords);
        for (size_t i = 0; i < slice.size(); ++i) {
            // The longest line, with a 20-digit index and a 10-digit turn, takes 100 characters
            // and fits.
            char line[128];
            std::snprintf(line, sizeof line, "  record %zu: turn %u seed %08X checksum %08X log %016llX\n",
                          block * blockRecords + i, slice[i].Turn, slice[i].Seed, slice[i].Checksum,
                          static_cast<unsigned long long>(slice[i].WorldLogHash));
            listing += line;
        }
        // Block 3 of 100 records is reported as records 300 to 399.
        ADD_FAILURE() << "the first block that differs from the golden values: records " << block * blockRecords
                      << " to " << block * blockRecords + slice.size() - 1 << "\n"
                      << listing << "all blocks:\n"
                      << ScenarioDriver::BlocksLiteral(blocks);
        return;
    }
}

void ExpectScenarioGolden(const std::vector<TurnRecord>& records, const GoldenValues& golden,
                          const GoldenFormat& format)
{
    const bool whole = records.size() == golden.RecordCount;
    // With 1200 golden records in blocks of 100, a run of 300 is accepted, while 350 or 1300 stops
    // the check. `BlockRecords` must not be zero, since it divides here and below.
    ASSERT_TRUE(whole || (records.size() < golden.RecordCount && records.size() % format.BlockRecords == 0))
        << records.size();
    ASSERT_EQ(golden.RecordCount / format.BlockRecords, golden.BlockCount);
    // A fatal failure in there leaves only that function, so the samples below are still compared.
    ExpectGoldenBlocks(records, golden.Blocks, golden.BlockCount, format.BlockRecords);
    for (size_t i = 0; i < golden.SampleCount; ++i) {
        const GoldenSample& sample = golden.Samples[i];
        // A shortened run never reached this record.
        if (sample.Record >= records.size())
            continue;
        const TurnRecord& record = records[sample.Record];
        EXPECT_EQ(record.Turn, sample.Turn) << "record " << sample.Record;
        EXPECT_EQ(record.Seed, sample.Seed) << "record " << sample.Record;
        EXPECT_EQ(record.Checksum, sample.Checksum) << "record " << sample.Record;
        if (format.SampleLogHash) {
            EXPECT_EQ(record.WorldLogHash, sample.WorldLogHash) << "record " << sample.Record;
        }
    }
    if (whole) {
        EXPECT_EQ(ScenarioDriver::Fingerprint(records), golden.Fingerprint);
    }
}

} // namespace gametest
