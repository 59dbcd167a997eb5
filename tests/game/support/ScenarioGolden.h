#pragma once
// The golden values of a long scenario, kept in a generated ".inc" file
// beside its test: one fingerprint per block of turn records, samples of
// single records, the whole run's fingerprint, and for a run saved and read
// back its own last record and fingerprint (and blocks, when asked). The
// test includes the file inside its own namespace after naming
// `GoldenSample` there; `WriteScenarioGolden` writes it again when a rule
// moved the values on purpose (DEEPS_WRITE_GOLDEN=<the file's path>).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/support/ScenarioDriver.h"

namespace gametest {

struct GoldenSample {
    uint32_t Record; // 0-based index of the turn record
    uint32_t Turn;
    uint32_t Seed;
    uint32_t Checksum;
    uint64_t WorldLogHash = 0; // held only where the file's format asks for it
};

// How a scenario's golden file is laid out.
struct GoldenFormat {
    const char* TestName = "";
    size_t BlockRecords = 100;
    size_t SampleEvery = 500; // every n-th record and the last are sampled
    bool SampleLogHash = false;
    bool ReloadedBlocks = false; // the read-back run's block fingerprints too
};

// The plain run's values as the golden file holds them.
struct GoldenValues {
    size_t RecordCount = 0;
    const uint64_t* Blocks = nullptr;
    size_t BlockCount = 0;
    const GoldenSample* Samples = nullptr;
    size_t SampleCount = 0;
    uint64_t Fingerprint = 0;
};

template <size_t B, size_t S>
GoldenValues MakeGoldenValues(size_t recordCount, const uint64_t (&blocks)[B], const GoldenSample (&samples)[S],
                              uint64_t fingerprint)
{
    return GoldenValues{recordCount, blocks, B, samples, S, fingerprint};
}

// Writes the file; reloaded, when given, adds the read-back run's values.
bool WriteScenarioGolden(const char* path, const GoldenFormat& format, const std::vector<TurnRecord>& records,
                         const std::vector<TurnRecord>* reloaded = nullptr);

// Holds the block fingerprints of a run to golden blocks: a run shorter
// than the golden one (under the sanitizers) to those of its whole blocks.
// On a difference, names the first block that differs and lists its
// records, then every block as a literal to paste back.
void ExpectGoldenBlocks(const std::vector<TurnRecord>& records, const uint64_t* golden, size_t goldenCount,
                        size_t blockRecords);

// Holds a run to the golden values: its blocks, the samples among its
// records (with their world-log hashes when the format keeps them), and
// the whole fingerprint when the run is as long as the golden one.
void ExpectScenarioGolden(const std::vector<TurnRecord>& records, const GoldenValues& golden,
                          const GoldenFormat& format);

} // namespace gametest
