// The integer maths of the simulation against the floating-point library
// used the same way: the same inputs, the same results.
//
// IntSqrt/reference gives the same results as IntSqrt on every input.
// IntVectorLength/reference computes IntVectorLength's own result with
// std::sqrt, as a user of the library would write it from the definition:
// the range chosen from the magnitudes, the components shifted, the root of
// the sum of their squares, shifted back. "IntVectorLength/exact_double_length"
// is a speed figure, not a pair: the exact length in doubles needs neither
// the range nor the shifts (a double holds any sum of three 32-bit squares),
// so it does less work for a different result. IntArcTan2 has no fair
// reference either: no library gives a table-precise 11-bit angle, and libm's
// atan2 computes a full-precision angle, so "IntArcTan2/libm_atan2" is a
// speed figure beside ours.
//
// The vector inputs mix the ranges (x up to 2^22, so about half the vectors
// take each shifted range): a branch on the range is not predictable from
// one vector to the next, only from the repeated sequence.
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

// The definition, with the library's root.
uint32_t PlainVectorLength(int32_t x, int32_t y, int32_t z)
{
    auto magnitude = [](int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); };
    const uint32_t mx = magnitude(x), my = magnitude(y), mz = magnitude(z);
    if (mx < 2048 && my < 2048 && mz < 2048)
        return static_cast<uint32_t>(std::sqrt(static_cast<double>(mx * mx + my * my + mz * mz)));
    const unsigned shift = (mx < (1u << 21) && my < (1u << 21) && mz < (1u << 21)) ? 8 : 18;
    const uint32_t sx = mx >> shift, sy = my >> shift, sz = mz >> shift;
    return static_cast<uint32_t>(std::sqrt(static_cast<double>(sx * sx + sy * sy + sz * sz))) << shift;
}

void IntVectorLengthReference(benchmark::State& state)
{
    const auto x = SignedInputs(3, 1 << 22);
    const auto y = SignedInputs(5, 1 << 12);
    const auto z = SignedInputs(9, 1 << 10);
    for (size_t i = 0; i < kCount; ++i) {
        if (PlainVectorLength(x[i], y[i], z[i]) != IntVectorLength(x[i], y[i], z[i])) {
            state.SkipWithError("the reference differs from IntVectorLength");
            return;
        }
    }
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) benchmark::DoNotOptimize(PlainVectorLength(x[i], y[i], z[i]));
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(IntVectorLengthReference)->Name("IntVectorLength/reference");

void IntVectorLengthExactDouble(benchmark::State& state)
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
BENCHMARK(IntVectorLengthExactDouble)->Name("IntVectorLength/exact_double_length");

} // namespace
