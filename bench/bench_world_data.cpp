// World data file timings: one file of 255 records of each definition kind
// (terrain, room, trap, door, Umbrex spell, creature spell, creature, object,
// effect element, shot, effect; about 2.8 MB), read by the world data reader
// with a record callback that sums every byte of each callback record
// ("ReadFile/ours"), against one FileReadExact of the same file into memory
// followed by the same byte sum over the stored bytes ("ReadFile/reference").
// The reference does not convert records or call anything per record, so it
// is the floor the reader's per-record reads and conversions sit above.
#include "game/world/DefinitionRecords.h"
#include "game/world/WorldDataReader.h"
#include "library/DiscFile.h"

#include "fixtures/TempDir.h"
#include "fixtures/WorldDataWriter.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kRecordsPerKind = 255;
constexpr int32_t kKinds[] = {110, 120, 130, 140, 150, 160, 170, 240, 250, 260, 270};

struct DataFile {
    fixtures::TempDir dir;
    std::string path;
    size_t size = 0;
    DataFile()
    {
        fixtures::WorldDataWriter writer;
        uint32_t x = 2024;
        for (int32_t kind : kKinds) {
            std::vector<std::vector<uint8_t>> records;
            for (int i = 0; i < kRecordsPerKind; ++i) {
                std::vector<uint8_t> record(size_t(fixtures::worlddata::RecordSizeOf(kind)));
                for (auto& b : record) {
                    x = x * 1664525u + 1013904223u;
                    b = uint8_t(x >> 24);
                }
                records.push_back(std::move(record));
            }
            writer.AddRecords(kind, records);
        }
        path = dir.File("Definitions.vwd");
        writer.WriteTo(path);
        size = writer.Build().size();
    }
};

DataFile& TheFile()
{
    static DataFile file;
    return file;
}

struct Sum {
    uint64_t total = 0;
    int32_t size = 0;
};

int32_t SumRecord(const uint8_t* record, void* user)
{
    auto* sum = static_cast<Sum*>(user);
    sum->total += CallbackRecordChecksum(record, size_t(sum->size));
    return 1;
}

void BM_ReadFileOurs(benchmark::State& state)
{
    DataFile& file = TheFile();
    Sum sums[std::size(kKinds)];
    WorldDataReader set;
    for (size_t i = 0; i < std::size(kKinds); ++i) {
        sums[i].size = FindCountedKind(kKinds[i])->CallbackSize();
        set.CallbacksOf(kKinds[i])->Record = &SumRecord;
        set.CallbacksOf(kKinds[i])->User = &sums[i];
    }
    for (auto _ : state) {
        if (!set.ReadFile(file.path.c_str()))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(sums[0].total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecordsPerKind * int64_t(std::size(kKinds)));
}
BENCHMARK(BM_ReadFileOurs)->Name("ReadFile/ours")->Unit(benchmark::kMillisecond);

void BM_ReadFileReference(benchmark::State& state)
{
    DataFile& file = TheFile();
    std::vector<uint8_t> bytes(file.size);
    for (auto _ : state) {
        QvDiscFile* disc = nullptr;
        int32_t result;
        DiscOpenFile(&result, &disc, file.path.c_str(), kModeRead);
        int32_t exact = 0;
        FileReadExact(&exact, disc, bytes.data(), int32_t(bytes.size()));
        DiscCloseFile(&result, disc);
        if (!exact)
            state.SkipWithError("read failed");
        uint64_t total = CallbackRecordChecksum(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecordsPerKind * int64_t(std::size(kKinds)));
}
BENCHMARK(BM_ReadFileReference)->Name("ReadFile/reference")->Unit(benchmark::kMillisecond);

} // namespace
