/*
 * Component-wise arithmetic on float vectors, and the step from tile indices to fixed-point world
 * units. The float results go out through a reference that may name one of the operands, because
 * each component is computed from the matching components alone.
 */
#include "library/Vector.h"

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

// t is not clamped, so values outside 0 to 1 extrapolate. Going from 2 to 6 with t = 0.25 gives 3.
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
