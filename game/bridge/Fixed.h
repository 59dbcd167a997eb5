#pragma once
// CFixed: 20.12 fixed-point arithmetic (4096 = 1.0) of the engine bridge,
// used by the simulation for scales and factors. Products and quotients go
// through 64 bits; a quotient by 0 is 0.
#include <cstdint>

struct CFixed {
    static constexpr int32_t kOne = 4096;

    static constexpr int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
    // (a x b) >> 12.
    static constexpr int32_t Multiply(int32_t a, int32_t b) { return int32_t((int64_t(a) * b) >> 12); }
    // (a x 4096) / b, truncating towards zero; 0 for b = 0.
    static constexpr int32_t Divide(int32_t a, int32_t b) { return b == 0 ? 0 : int32_t(int64_t(a) * kOne / b); }
    static constexpr int32_t FromInt(int32_t value) { return int32_t(uint32_t(value) << 12); }
};
