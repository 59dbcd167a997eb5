// tiles ^ 0.315477776 as 2 ^ (0.315477776 x log2 tiles), both steps in
// 128-bit integers with 62 fraction bits: the error (a few units in the
// 2^-58th) is far below the distance of any quotient the level can ask for
// from the next integer, so the truncation equals that of the exact value
// (the tests pin sizes 1 to 1,024 against a table worked out in high
// precision).
#include "game/rooms/HatcheryRate.h"

namespace {

using u128 = unsigned __int128;

constexpr int kFraction = 62;
constexpr u128 kOne = u128(1) << kFraction;
// The exponent as an exact decimal fraction.
constexpr u128 kExponentNumerator = 315477776;
constexpr u128 kExponentDenominator = 1000000000;

// floor(sqrt(value)) by Newton's steps from above.
u128 SquareRoot(u128 value)
{
    if (value < 2)
        return value;
    u128 x = value;
    u128 y = (x + 1) / 2;
    while (y < x) {
        x = y;
        y = (x + value / x) / 2;
    }
    return x;
}

// 2 ^ (2 ^ -i) with 62 fraction bits for i = 1..62 (square roots of 2 in
// turn), made once.
struct RootTable {
    u128 Values[kFraction + 1] = {};
    RootTable()
    {
        u128 value = 2 * kOne;
        for (int i = 1; i <= kFraction; ++i) {
            value = SquareRoot(value << kFraction);
            Values[i] = value;
        }
    }
};

// log2(tiles) with 62 fraction bits (tiles >= 1).
u128 Log2(uint32_t tiles)
{
    int whole = 0;
    while ((uint64_t(1) << (whole + 1)) <= tiles)
        ++whole;
    // The mantissa in [1, 2) with 62 fraction bits; squaring doubles the
    // exponent, and each overflow past 2 is the next bit.
    u128 m = (u128(tiles) << kFraction) >> whole;
    u128 result = u128(whole) << kFraction;
    for (int bit = kFraction - 1; bit >= 0; --bit) {
        m = (m * m) >> kFraction;
        if (m >= 2 * kOne) {
            m >>= 1;
            result |= u128(1) << bit;
        }
    }
    return result;
}

// 2 ^ y for y with 62 fraction bits; the result with 62 fraction bits.
u128 Exp2(u128 y)
{
    static const RootTable kRoots;
    const int whole = int(y >> kFraction);
    u128 value = kOne;
    for (int i = 1; i <= kFraction; ++i)
        if (y & (u128(1) << (kFraction - i)))
            value = (value * kRoots.Values[i]) >> kFraction;
    return value << whole;
}

} // namespace

int32_t HatcheryIntervalSeconds(int32_t seconds, int32_t tiles)
{
    if (tiles < 1)
        return 0;
    const u128 power = Exp2(Log2(uint32_t(tiles)) * kExponentNumerator / kExponentDenominator);
    const bool negative = seconds < 0;
    const u128 magnitude = negative ? u128(-int64_t(seconds)) : u128(seconds);
    const u128 quotient = (magnitude << kFraction) / power;
    return negative ? -int32_t(uint32_t(quotient)) : int32_t(uint32_t(quotient));
}
