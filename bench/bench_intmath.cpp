// The integer maths of the simulation against the floating-point library
// used the same way: the same inputs, the same truncation to an integer.
//
// IntSqrt/reference gives the same results as IntSqrt on every input. The
// IntVectorLength reference gives the exact floored length in doubles, which
// ours approximates for components of 2048 and more: ours first chooses its
// range from the components and shifts them (integer work the reference
// does not do), then takes the same square root. IntArcTan2 has no fair
// reference: no library gives a table-precise 11-bit angle, and libm's atan2
// computes a full-precision angle, so "IntArcTan2/libm_atan2" is a speed
// figure beside ours, not a pair.
#include "library/IntMath.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t kCount = 4096;

std::vector<uint32_t> SqrtInputs()
{
    std::vector<uint32_t> v(kCount);
    uint32_t seed = 1;
    for (uint32_t& x : v) {
        seed = seed * 1664525u + 1013904223u;
        // Spread over every magnitude, as squared distances are.
        x = seed >> (seed & 31);
    }
    return v;
}

std::vector<int32_t> SignedInputs(uint32_t seed, int32_t range)
{
    std::vector<int32_t> v(kCount);
    for (int32_t& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<int32_t>(seed % (2u * static_cast<uint32_t>(range))) - range;
    }
    return v;
}

void IntSqrtOurs(benchmark::State& state)
{
    const auto inputs = SqrtInputs();
    for (auto _ : state) {
        for (uint32_t x : inputs) benchmark::DoNotOptimize(IntSqrt(x));
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(IntSqrtOurs)->Name("IntSqrt/ours");

void IntSqrtReference(benchmark::State& state)
{
    const auto inputs = SqrtInputs();
    for (auto _ : state) {
        for (uint32_t x : inputs) benchmark::DoNotOptimize(static_cast<uint32_t>(std::sqrt(static_cast<double>(x))));
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(IntSqrtReference)->Name("IntSqrt/reference");

void IntArcTan2Ours(benchmark::State& state)
{
    const auto a = SignedInputs(7, 1 << 20);
    const auto b = SignedInputs(11, 1 << 20);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) benchmark::DoNotOptimize(IntArcTan2(a[i], b[i]));
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(IntArcTan2Ours)->Name("IntArcTan2/ours");

void IntArcTan2Libm(benchmark::State& state)
{
    const auto a = SignedInputs(7, 1 << 20);
    const auto b = SignedInputs(11, 1 << 20);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) {
            // The same angle convention: from (0, -1) towards (1, 0), 2048 a turn.
            double angle = std::atan2(static_cast<double>(a[i]), -static_cast<double>(b[i])) * (1024.0 / M_PI);
            benchmark::DoNotOptimize(static_cast<int32_t>(angle) & 2047);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(IntArcTan2Libm)->Name("IntArcTan2/libm_atan2");

void IntVectorLengthOurs(benchmark::State& state)
{
    const auto x = SignedInputs(3, 1 << 22);
    const auto y = SignedInputs(5, 1 << 12);
    const auto z = SignedInputs(9, 1 << 10);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) benchmark::DoNotOptimize(IntVectorLength(x[i], y[i], z[i]));
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(IntVectorLengthOurs)->Name("IntVectorLength/ours");

void IntVectorLengthReference(benchmark::State& state)
{
    const auto x = SignedInputs(3, 1 << 22);
    const auto y = SignedInputs(5, 1 << 12);
    const auto z = SignedInputs(9, 1 << 10);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) {
            const double dx = x[i], dy = y[i], dz = z[i];
            benchmark::DoNotOptimize(static_cast<uint32_t>(std::sqrt(dx * dx + dy * dy + dz * dz)));
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(IntVectorLengthReference)->Name("IntVectorLength/reference");

} // namespace
