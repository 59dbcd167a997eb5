/*
 * Does the engine's float matrix arithmetic and turns the game's integer positions, angles and
 * colours into engine values. Products are built in a temporary or from a copied input, so a
 * result may overwrite an operand. The two angle conversions share one helper and give radians,
 * the unit SetAxisRotation takes.
 */
#include "engine/Matrix3.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979323846f;

} // namespace

void Matrix3::Multiply(Matrix3& out, const Matrix3& b) const
{
    Matrix3 product;
    // Rows of b meet columns of this matrix, so transforming by the product applies this matrix
    // first and b second.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            product.m[3 * r + c] = b.m[3 * r] * m[c] + b.m[3 * r + 1] * m[3 + c] + b.m[3 * r + 2] * m[6 + c];
    out = product;
}

void Matrix3::Transform(const Vector3& v, Vector3& out) const
{
    const Vector3 in = v;
    out.x = m[0] * in.x + m[1] * in.y + m[2] * in.z;
    out.y = m[3] * in.x + m[4] * in.y + m[5] * in.z;
    out.z = m[6] * in.x + m[7] * in.y + m[8] * in.z;
}

Vector3& Matrix3::TransformTransposed(const Vector3& v, Vector3& out) const
{
    const Vector3 in = v;
    out.x = m[0] * in.x + m[3] * in.y + m[6] * in.z;
    out.y = m[1] * in.x + m[4] * in.y + m[7] * in.z;
    out.z = m[2] * in.x + m[5] * in.y + m[8] * in.z;
    return out;
}

void Matrix3::TransformTransposed(const Vector3* v, Vector3* out) const
{
    TransformTransposed(*v, *out);
}

void Matrix3::Scale(Matrix3& out, float s) const
{
    for (int i = 0; i < 9; ++i)
        out.m[i] = m[i] * s;
}

void Matrix3::Transpose(Matrix3& out) const
{
    Matrix3 transposed;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            transposed.m[3 * r + c] = m[3 * c + r];
    out = transposed;
}

void Matrix3::SetIdentity(int32_t mode)
{
    if (mode != 0 && mode != 1)
        return;
    for (int i = 0; i < 9; ++i)
        m[i] = 0.0f;
    if (mode == 1)
        m[0] = m[4] = m[8] = 1.0f;
}

void Matrix3::Interpolate(Matrix3& out, const Matrix3& a, const Matrix3& b, float t)
{
    // Element i depends on elements i alone, which is why out may be a or b. t is not clamped, and
    // a blend of two rotations is in general not itself a rotation.
    for (int i = 0; i < 9; ++i)
        out.m[i] = a.m[i] + (b.m[i] - a.m[i]) * t;
}

void Matrix3::SetAxisRotation(int32_t axis, float angle)
{
    if (axis < 0 || axis > 2)
        return;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Under Transform, a quarter turn about axis 2 takes (1, 0, 0) to (0, 1, 0).
    const float rows[3][9] = {
        {1, 0, 0, 0, c, -s, 0, s, c},
        {c, 0, s, 0, 1, 0, -s, 0, c},
        {c, -s, 0, s, c, 0, 0, 0, 1},
    };
    for (int i = 0; i < 9; ++i)
        m[i] = rows[axis][i];
}

Vector3 GamePositionToEngine(int32_t x, int32_t y, int32_t z)
{
    Vector3 v;
    v.x = static_cast<float>(x) / 4096.0f;
    v.y = static_cast<float>(y) / 4096.0f;
    // A game height of 8192 becomes -2.0.
    v.z = -(static_cast<float>(z) / 4096.0f);
    return v;
}

namespace {

float AngleToRadians(int64_t angle)
{
    // 512 game units, a quarter turn, become -pi/2; a facing of 0 arrives here as 1024 and becomes
    // -pi.
    return -(static_cast<float>(angle) * kPi / 1024.0f);
}

} // namespace

float GameAngleToEngine(int32_t angle)
{
    return AngleToRadians(angle);
}

float GameFacingToEngine(int32_t facing)
{
    // In 64 bits, so a facing near the top of the range does not wrap.
    return AngleToRadians(int64_t(facing) + 1024);
}

Vector3 GameColourToEngine(uint8_t red, uint8_t green, uint8_t blue)
{
    Vector3 v;
    v.x = static_cast<float>(red) / 255.0f;
    v.y = static_cast<float>(green) / 255.0f;
    v.z = static_cast<float>(blue) / 255.0f;
    return v;
}
