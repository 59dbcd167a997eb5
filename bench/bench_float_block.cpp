// The float block decoder: one 22,050 Hz mono stream of 10 s (511 blocks of
// fields from the fixture writer's generator, both excitation modes),
// decoded block by block and rounded to 16-bit samples as the leaf does.
// The counter "core_percent" is the share of one core that playing the
// stream in real time takes (the goal: under 0.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "fixtures/FloatBlockWriter.h"
#include "sound/FloatBlockDecoder.h"

namespace {

void FloatBlockMono(benchmark::State& state)
{
    const int mode = int(state.range(0));
    constexpr int kBlocks = 511;
    const std::vector<uint8_t> bytes =
        fixtures::WriteFloatBlock(fixtures::RandomFloatBlockStream(11, kBlocks, false, mode));
    QvFloatBlockBitReader reader;
    auto* decoder = new QvFloatBlockDecoder;
    std::vector<int16_t> pcm(QvFloatBlockDecoder::kBlock);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        reader.StartMemory(bytes.data(), uint32_t(bytes.size()));
        decoder->Start(&reader, true);
        for (int b = 0; b < kBlocks; ++b) {
            decoder->DecodeBlock();
            const float* out = decoder->Output(0);
            for (int i = 0; i < QvFloatBlockDecoder::kBlock; ++i)
                pcm[size_t(i)] = QvFloatBlockDecoder::ToSample(out[i]);
            benchmark::DoNotOptimize(pcm.data());
        }
    }
    delete decoder;
    const double audioSeconds = double(kBlocks) * QvFloatBlockDecoder::kBlock / 22050.0;
    // Decoding time per second of sound, as a percentage of one core.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0)
        state.counters["core_percent"] = 100.0 * seconds / (double(state.iterations()) * audioSeconds);
}

} // namespace

BENCHMARK(FloatBlockMono)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
