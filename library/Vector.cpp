#include "library/Vector.h"

#include <cstdlib>

#include "library/SineTable.h"

void CFloatVector::Add(CFloatVector& out, const CFloatVector& other) const
{
    out.x = x + other.x;
    out.y = y + other.y;
    out.z = z + other.z;
}

CFloatVector& CFloatVector::CopyFrom(const CFloatVector& source)
{
    x = source.x;
    y = source.y;
    z = source.z;
    return *this;
}

void CFloatVector::Assign(const CFloatVector& source)
{
    x = source.x;
    y = source.y;
    z = source.z;
}

void CFloatVector::Subtract(CFloatVector& out, const CFloatVector& other) const
{
    out.x = x - other.x;
    out.y = y - other.y;
    out.z = z - other.z;
}

void CFloatVector::Scale(CFloatVector& out, float factor) const
{
    out.x = x * factor;
    out.y = y * factor;
    out.z = z * factor;
}

void LerpVector3(CFloatVector& out, const CFloatVector& a, const CFloatVector& b, float t)
{
    out.x = a.x + (b.x - a.x) * t;
    out.y = a.y + (b.y - a.y) * t;
    out.z = a.z + (b.z - a.z) * t;
}

void CFixedVector::SetTileCorner(int32_t column, int32_t row)
{
    // Shift in unsigned arithmetic: a row's sign bit may move into bit 31
    // without undefined behaviour, giving the same two's-complement result.
    x = static_cast<int32_t>((static_cast<uint32_t>(column) & 0xFFFFFFu) << 12);
    y = static_cast<int32_t>(static_cast<uint32_t>(row) << 12);
    z = 0;
}

CFixedVector& CFixedVector::Set(int32_t newX, int32_t newY, int32_t newZ)
{
    x = newX;
    y = newY;
    z = newZ;
    return *this;
}

CFixedVector& CFixedVector::Clear()
{
    x = y = z = 0;
    return *this;
}

namespace {
// 32-bit wrap-around sums and differences, done unsigned so that an
// overflow wraps instead of being undefined.
int32_t WrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t WrapSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// The 32-bit product, wrapped.
int32_t WrapMul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
} // namespace

CFixedVector& CFixedVector::AddInPlace(const CFixedVector& other)
{
    x = WrapAdd(x, other.x);
    y = WrapAdd(y, other.y);
    z = WrapAdd(z, other.z);
    return *this;
}

CFixedVector CFixedVector::Sum(const CFixedVector& other) const
{
    CFixedVector out;
    out.x = WrapAdd(x, other.x);
    out.y = WrapAdd(y, other.y);
    out.z = WrapAdd(z, other.z);
    return out;
}

CFixedVector CFixedVector::SumTo(const CFixedVector& other) const
{
    return Sum(other);
}

CFixedVector CFixedVector::Difference(const CFixedVector& other) const
{
    CFixedVector out;
    out.x = WrapSub(x, other.x);
    out.y = WrapSub(y, other.y);
    out.z = WrapSub(z, other.z);
    return out;
}

int32_t CFixedVector::DistanceSquared2D(const CFixedVector& other) const
{
    // The differences wrap at 32 bits; their magnitudes are taken in 64 bits
    // so that the most negative difference has one.
    const int64_t dx = std::llabs(static_cast<int64_t>(WrapSub(other.x, x)));
    const int64_t dy = std::llabs(static_cast<int64_t>(WrapSub(other.y, y)));
    const uint32_t sx = static_cast<uint32_t>(static_cast<uint64_t>(dx * dx) >> 12);
    const uint32_t sy = static_cast<uint32_t>(static_cast<uint64_t>(dy * dy) >> 12);
    return static_cast<int32_t>(sx + sy);
}

CFixedVector CFixedVector::Rotated2D(int32_t a, int32_t b, int32_t z, int32_t angle)
{
    const int32_t sine = SineOf(angle);
    const int32_t cosine = CosineOf(angle);
    CFixedVector out;
    out.x = WrapAdd(WrapMul(a, cosine), WrapMul(b, sine)) >> 16;
    out.y = WrapSub(WrapMul(b, cosine), WrapMul(a, sine)) >> 16;
    out.z = z;
    return out;
}
