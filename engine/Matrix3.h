#pragma once
// The engine's float types: Vector3 (positions and directions in tiles,
// colours with 1.0 full) and the row-major 3 x 3 Matrix3 (element of row r,
// column c at m[3r + c]) of view and thing orientations, with the
// conversions from the game's integer units. Everything computes in float.
#include <cstdint>

#include "library/Vector.h"

using Vector3 = CFloatVector;

struct Matrix3 {
    float m[9] = {};

    // out = b x this. out may be this or b.
    void Multiply(Matrix3& out, const Matrix3& b) const;
    // out = this x v (v as a column). out may be v.
    void Transform(const Vector3& v, Vector3& out) const;
    // out = v x this (v as a row): the product with the transpose. The
    // reference form answers out; the pointer form answers nothing. out may
    // be v.
    Vector3& TransformTransposed(const Vector3& v, Vector3& out) const;
    void TransformTransposed(const Vector3* v, Vector3* out) const;
    // out = this x s, element by element. out may be this.
    void Scale(Matrix3& out, float s) const;
    // out[3r + c] = this[3c + r]. out may be this.
    void Transpose(Matrix3& out) const;
    // Mode 1: the identity; mode 0: all nine elements 0; any other mode
    // leaves the matrix as it is.
    void SetIdentity(int32_t mode);
    // out = a + (b - a) x t, element by element. out may be a or b.
    static void Interpolate(Matrix3& out, const Matrix3& a, const Matrix3& b, float t);
    // A rotation by angle radians about axis 0 (x), 1 (y) or 2 (z); any
    // other axis leaves the matrix as it is.
    void SetAxisRotation(int32_t axis, float angle);
};

using CFloatMatrix = Matrix3;

// Game units to engine units: 4096 a tile, the engine's z axis pointing
// the other way from the game's height.
Vector3 GamePositionToEngine(int32_t x, int32_t y, int32_t z);
inline Vector3 GamePositionToEngine(const CFixedVector& v) { return GamePositionToEngine(v.x, v.y, v.z); }
// A game angle (2048 a turn) in radians, the sense reversed.
float GameAngleToEngine(int32_t angle);
// A mesh's game facing: half a turn on, then as an angle.
float GameFacingToEngine(int32_t facing);
// Colour bytes (0 to 255) to channels of 0.0 to 1.0.
Vector3 GameColourToEngine(uint8_t red, uint8_t green, uint8_t blue);
