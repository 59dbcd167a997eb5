#pragma once
// The seeded dice behind the test faults (loss, duplication, reordering,
// delay): the same seed gives the same choices on every run and compiler.
#include <cstdint>

class NetFaultDice {
public:
    explicit NetFaultDice(uint64_t seed = 1) : m_state(seed) {}

    // splitmix64: small, fast and good enough for picking faults.
    uint64_t Next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // True with a chance of perMille in 1000.
    bool Chance(uint32_t perMille) { return perMille != 0 && Next() % 1000 < perMille; }
    // A value in lo..hi (hi below lo counts as lo).
    uint32_t Range(uint32_t lo, uint32_t hi)
    {
        if (hi <= lo) return lo;
        return lo + static_cast<uint32_t>(Next() % (uint64_t(hi) - lo + 1));
    }

private:
    uint64_t m_state;
};
