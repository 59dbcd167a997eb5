/*
 * Checks the engine's vector, matrix and unit-conversion code against numbers small enough to work
 * out by hand. The helpers build operands from plain values and compare results element by
 * element, exactly unless a test passes a tolerance. Two shared constant matrices feed the matrix
 * tests; neither is symmetric, so swapped operands or a transposed index change the result.
 */
#include "engine/Matrix3.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Values fill the matrix in reading order, three to a row. The list must hold exactly nine, since
// the loop takes its length from the list and not from the matrix.
Matrix3 Make(std::initializer_list<float> values)
{
    Matrix3 m;
    int i = 0;
    for (float v : values)
        m.m[i++] = v;
    return m;
}

Vector3 Vec(float x, float y, float z)
{
    Vector3 v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

// Zero tolerance works for small integers, halves and quarters, which float holds exactly; results
// that round need a tolerance from the caller.
void ExpectMatrix(const Matrix3& got, const Matrix3& want, float tolerance = 0.0f)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(got.m[i], want.m[i], tolerance) << "element " << i;
}

void ExpectVector(const Vector3& got, float x, float y, float z, float tolerance = 0.0f)
{
    EXPECT_NEAR(got.x, x, tolerance);
    EXPECT_NEAR(got.y, y, tolerance);
    EXPECT_NEAR(got.z, z, tolerance);
}

const Matrix3 kA = Make({1, 2, 3, 4, 5, 6, 7, 8, 10});
const Matrix3 kB = Make({2, 0, 1, -1, 3, 0, 0, 1, 4});

TEST(Vector3Test, CopyAssignAddSubtractScaleLerp)
{
    Vector3 a = Vec(1, 2, 3);
    Vector3 b = Vec(-4, 0.5f, 8);
    Vector3 out;
    EXPECT_EQ(&out.CopyFrom(a), &out);
    ExpectVector(out, 1, 2, 3);
    out.Assign(b);
    ExpectVector(out, -4, 0.5f, 8);
    a.Add(out, b);
    ExpectVector(out, -3, 2.5f, 11);
    a.Subtract(out, b);
    ExpectVector(out, 5, 1.5f, -5);
    a.Scale(out, -2);
    ExpectVector(out, -2, -4, -6);
    a.Subtract(a, a); // the result may be the vector itself
    ExpectVector(a, 0, 0, 0);
    // The weight runs from the first vector to the second: y = 10 + 0.25 x (20 - 10) = 12.5.
    LerpVector3(out, Vec(0, 10, -2), Vec(4, 20, 2), 0.25f);
    ExpectVector(out, 1, 12.5f, -1);
}

// out = b x this, element [3r + c] = sum over k of b[3r + k] x this[3k + c].
TEST(Matrix3Test, MultiplyIsTheArgumentTimesThis)
{
    Matrix3 out;
    kA.Multiply(out, kB);
    // First element: row 0 of kB (2, 0, 1) times column 0 of kA (1, 4, 7) gives 2 + 0 + 7 = 9. The
    // other order gives 0 there.
    ExpectMatrix(out, Make({9, 12, 16, 11, 13, 15, 32, 37, 46}));
    kB.Multiply(out, kA);
    ExpectMatrix(out, Make({0, 9, 13, 3, 21, 28, 6, 34, 47}));
    Matrix3 identity;
    identity.SetIdentity(1);
    kA.Multiply(out, identity);
    ExpectMatrix(out, kA);
    identity.Multiply(out, kA);
    ExpectMatrix(out, kA);
    Matrix3 self = kA;
    self.Multiply(self, kB); // the result may overwrite either operand
    ExpectMatrix(self, Make({9, 12, 16, 11, 13, 15, 32, 37, 46}));
}

TEST(Matrix3Test, TransformAndTransposedAgreeOnlyForSymmetricMatrices)
{
    const Vector3 v = Vec(1, -2, 3);
    Vector3 column, row;
    kA.Transform(v, column);
    // x by rows is 1 - 4 + 9 = 6; the transposed form goes down the column, 1 - 8 + 21 = 14. Both
    // forms give z = 21, so x and y tell them apart.
    ExpectVector(column, 6, 12, 21);
    EXPECT_EQ(&kA.TransformTransposed(v, row), &row);
    ExpectVector(row, 14, 16, 21);
    Vector3 pointerForm;
    kA.TransformTransposed(&v, &pointerForm);
    ExpectVector(pointerForm, 14, 16, 21);

    const Matrix3 symmetric = Make({2, 1, 0, 1, 3, -1, 0, -1, 4});
    symmetric.Transform(v, column);
    symmetric.TransformTransposed(v, row);
    ExpectVector(row, column.x, column.y, column.z);
    Vector3 inPlace = v;
    // With one vector as input and output, y must still be computed from the old x of 1, not the
    // new 6.
    kA.Transform(inPlace, inPlace);
    ExpectVector(inPlace, 6, 12, 21);
}

TEST(Matrix3Test, ScaleTransposeInterpolate)
{
    Matrix3 out;
    kA.Scale(out, 0.5f);
    ExpectMatrix(out, Make({0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 5}));
    kA.Transpose(out);
    ExpectMatrix(out, Make({1, 4, 7, 2, 5, 8, 3, 6, 10}));
    Matrix3 self = kA;
    self.Transpose(self);
    ExpectMatrix(self, out);
    Matrix3::Interpolate(out, kA, kB, 0.0f);
    ExpectMatrix(out, kA);
    Matrix3::Interpolate(out, kA, kB, 1.0f);
    ExpectMatrix(out, kB);
    Matrix3::Interpolate(out, kA, kB, 0.5f);
    ExpectMatrix(out, Make({1.5f, 1, 2, 1.5f, 4, 3, 3.5f, 4.5f, 7}));
}

TEST(Matrix3Test, SetIdentityModes)
{
    Matrix3 m = kA;
    // Modes 2 and -1 run while m still holds kA, so a stray write would show.
    m.SetIdentity(2);
    ExpectMatrix(m, kA);
    m.SetIdentity(-1);
    ExpectMatrix(m, kA);
    m.SetIdentity(0);
    ExpectMatrix(m, Make({0, 0, 0, 0, 0, 0, 0, 0, 0}));
    m.SetIdentity(1);
    ExpectMatrix(m, Make({1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(Matrix3Test, AxisRotations)
{
    struct Case {
        int axis;
        Vector3 in;
        Vector3 out;
    } cases[] = {
        {0, Vec(0, 1, 0), Vec(0, 0, 1)},  // x: y turns to z
        {1, Vec(0, 0, 1), Vec(1, 0, 0)},  // y: z turns to x
        {2, Vec(1, 0, 0), Vec(0, 1, 0)},  // z: x turns to y
    };
    for (const Case& c : cases) {
        Matrix3 m;
        // Half of pi is not exact in float, so the cosine is not quite zero; hence the tolerance
        // below.
        m.SetAxisRotation(c.axis, kPi / 2);
        Vector3 got;
        m.Transform(c.in, got);
        ExpectVector(got, c.out.x, c.out.y, c.out.z, 1e-6f);
    }
    Matrix3 m;
    m.SetAxisRotation(1, 0.3f);
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    ExpectMatrix(m, Make({c, 0, s, 0, 1, 0, -s, 0, c}));
    Matrix3 unchanged = kA;
    unchanged.SetAxisRotation(3, 1.0f);
    ExpectMatrix(unchanged, kA);
    unchanged.SetAxisRotation(-1, 1.0f);
    ExpectMatrix(unchanged, kA);
}

TEST(Matrix3Test, GameUnitsToEngineUnits)
{
    // 4096 game units make one engine unit and z changes sign: 8192 gives 2, and a z of 4096 gives
    // -1.
    ExpectVector(GamePositionToEngine(8192, -2048, 4096), 2.0f, -0.5f, -1.0f);
    CFixedVector fixed;
    fixed.x = 6144;
    fixed.z = -4096;
    ExpectVector(GamePositionToEngine(fixed), 1.5f, 0.0f, 1.0f);
    // A full turn is 2048 game units and the sense is reversed, so 512 gives minus a quarter turn.
    struct Angle {
        int32_t game;
        float radians;
    } angles[] = {{0, 0.0f}, {512, -kPi / 2}, {1024, -kPi}, {-512, kPi / 2}, {2048, -2 * kPi}};
    for (const Angle& a : angles)
        EXPECT_FLOAT_EQ(GameAngleToEngine(a.game), a.radians) << a.game;
    // A mesh's facing is offset by half a turn first.
    EXPECT_FLOAT_EQ(GameFacingToEngine(0), -kPi);
    EXPECT_FLOAT_EQ(GameFacingToEngine(1024), -2 * kPi);
    EXPECT_FLOAT_EQ(GameFacingToEngine(-1024), 0.0f);
    // A 32-bit sum of INT32_MAX and 1024 would wrap to a negative angle and come out positive.
    EXPECT_LT(GameFacingToEngine(INT32_MAX), 0.0f) << "must not wrap";
    const Vector3 colour = GameColourToEngine(255, 0, 51);
    ExpectVector(colour, 1.0f, 0.0f, 0.2f, 1e-7f);
}

} // namespace
