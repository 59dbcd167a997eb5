#pragma once
// The small vector helpers the camera, the creatures and the engine side
// share: a float vector (presentation only, never in the simulation) and the
// fixed-point world vector (4096 world units a tile).
#include <cstdint>
#include <cstdlib>

#include "library/SineTable.h"

struct CFloatVector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    // Copies x, y and z and answers this vector.
    CFloatVector& CopyFrom(const CFloatVector& source);
    void Assign(const CFloatVector& source);
    // out = this + other, component by component.
    void Add(CFloatVector& out, const CFloatVector& other) const;
    // out = this - other, component by component.
    void Subtract(CFloatVector& out, const CFloatVector& other) const;
    // out = this x factor.
    void Scale(CFloatVector& out, float factor) const;
};

// out = a + (b - a) x t for each component.
void LerpVector3(CFloatVector& out, const CFloatVector& a, const CFloatVector& b, float t);

struct CFixedVector {
    int32_t x = 0; // world units, 4096 a tile
    int32_t y = 0;
    int32_t z = 0;

    // In place: the three components; answers this vector.
    CFixedVector& Set(int32_t newX, int32_t newY, int32_t newZ);
    // In place: all three components 0; answers this vector.
    CFixedVector& Clear();
    // The world-unit corner of a tile. The column keeps its low 24 bits, so
    // the shifted value stays within 32 bits.
    void SetTileCorner(int32_t column, int32_t row);
    // In place: this += other, component by component, wrapping at 32 bits.
    CFixedVector& AddInPlace(const CFixedVector& other);
    // this + other and this - other, component by component, wrapping at
    // 32 bits. Sum and SumTo are the same operation under two names.
    CFixedVector Sum(const CFixedVector& other) const;
    CFixedVector SumTo(const CFixedVector& other) const;
    CFixedVector Difference(const CFixedVector& other) const;
    // The horizontal squared distance to other in fixed point (4096 = one
    // tile squared): each of |dx| and |dy| squared in 64 bits and shifted
    // right by 12, the two low 32-bit halves added with wrap-around. Exact
    // up to about 700 tiles apart.
    int32_t DistanceSquared2D(const CFixedVector& other) const;
    // The offset (a, b) turned by angle (2048 a turn) through the sine
    // table: x = (a cos + b sin) >> 16, y = (b cos - a sin) >> 16, z as
    // given. The products and sums are 32-bit and wrap, so |a| + |b| must
    // stay below 32,768 (eight tiles) for an exact result.
    static CFixedVector Rotated2D(int32_t a, int32_t b, int32_t z, int32_t angle);
};

// The world vector's operations are leaf routines called many thousands of
// times a turn: inline, so that they cost what the formulas written in place
// cost.

inline CFixedVector& CFixedVector::Set(int32_t newX, int32_t newY, int32_t newZ)
{
    x = newX;
    y = newY;
    z = newZ;
    return *this;
}

inline CFixedVector& CFixedVector::Clear()
{
    x = y = z = 0;
    return *this;
}

namespace fixed_detail {
// 32-bit wrap-around sums and differences, done unsigned so that an
// overflow wraps instead of being undefined.
inline int32_t WrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// The 32-bit product, wrapped.
inline int32_t WrapMul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
} // namespace fixed_detail

inline CFixedVector& CFixedVector::AddInPlace(const CFixedVector& other)
{
    x = fixed_detail::WrapAdd(x, other.x);
    y = fixed_detail::WrapAdd(y, other.y);
    z = fixed_detail::WrapAdd(z, other.z);
    return *this;
}

inline CFixedVector CFixedVector::Sum(const CFixedVector& other) const
{
    CFixedVector out;
    out.x = fixed_detail::WrapAdd(x, other.x);
    out.y = fixed_detail::WrapAdd(y, other.y);
    out.z = fixed_detail::WrapAdd(z, other.z);
    return out;
}

inline CFixedVector CFixedVector::SumTo(const CFixedVector& other) const
{
    return Sum(other);
}

inline CFixedVector CFixedVector::Difference(const CFixedVector& other) const
{
    CFixedVector out;
    out.x = fixed_detail::WrapSub(x, other.x);
    out.y = fixed_detail::WrapSub(y, other.y);
    out.z = fixed_detail::WrapSub(z, other.z);
    return out;
}

inline int32_t CFixedVector::DistanceSquared2D(const CFixedVector& other) const
{
    // The differences wrap at 32 bits; their magnitudes are taken in 64 bits
    // so that the most negative difference has one.
    const int64_t dx = std::llabs(static_cast<int64_t>(fixed_detail::WrapSub(other.x, x)));
    const int64_t dy = std::llabs(static_cast<int64_t>(fixed_detail::WrapSub(other.y, y)));
    const uint32_t sx = static_cast<uint32_t>(static_cast<uint64_t>(dx * dx) >> 12);
    const uint32_t sy = static_cast<uint32_t>(static_cast<uint64_t>(dy * dy) >> 12);
    return static_cast<int32_t>(sx + sy);
}

inline CFixedVector CFixedVector::Rotated2D(int32_t a, int32_t b, int32_t z, int32_t angle)
{
    // One index for both: the cosine is the sine a quarter turn on.
    const uint32_t index = static_cast<uint32_t>(angle) & 2047u;
    const int32_t sine = kSineTable[index];
    const int32_t cosine = kSineTable[index + 512];
    CFixedVector out;
    out.x = fixed_detail::WrapAdd(fixed_detail::WrapMul(a, cosine), fixed_detail::WrapMul(b, sine)) >> 16;
    out.y = fixed_detail::WrapSub(fixed_detail::WrapMul(b, cosine), fixed_detail::WrapMul(a, sine)) >> 16;
    out.z = z;
    return out;
}
