#pragma once
// The small vector helpers the camera, the creatures and the engine side
// share: a float vector (presentation only, never in the simulation) and the
// fixed-point world vector (4096 world units a tile).
#include <cstdint>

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

    // The world-unit corner of a tile. The column keeps its low 24 bits, so
    // the shifted value stays within 32 bits.
    void SetTileCorner(int32_t column, int32_t row);
};
