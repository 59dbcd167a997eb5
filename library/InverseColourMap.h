#pragma once
// The inverse colour map: a cube of cells over the red, green and blue axes,
// each cell holding the index of the palette colour nearest to the cell's
// centre, so that true-colour pixels can be turned into palette indexes by
// looking up the top bits of each channel.
//
// Built incrementally: each palette entry walks outwards from the cell that
// holds its colour, slice by slice (red), row by row (green) and cell by cell
// (blue), updating squared distances by running increments; along a row it
// stops at the first cell after its run of nearer cells.
#include <cstdint>

class QvInverseColourMap {
public:
    QvInverseColourMap() = default;
    virtual ~QvInverseColourMap() = default;

    // Fills the cube from palette entries first .. first + count - 1.
    //   palette: 4 bytes an entry (red, green, blue, a fourth byte not read);
    //   bits: bits per axis, 1..8; colormax = 2^bits cells per axis, each
    //     2^(8 - bits) channel values wide, its centre at
    //     cell * 2^(8 - bits) + 2^(8 - bits) / 2;
    //   distances: colormax^3 32-bit work values, overwritten;
    //   cube: colormax^3 bytes; the cell for red r, green g and blue b is at
    //     r * colormax^2 + g * colormax + b.
    // Afterwards every cell holds the entry with the smallest squared
    // distance to its centre, the lowest index among equals. Answers false,
    // touching nothing, for bits outside 1..8, a null pointer, a negative
    // first or count, or indexes that do not fit a byte (first + count > 256).
    bool Build(int first, int count, const uint8_t* palette, int bits, uint32_t* distances, uint8_t* cube);
};

// The same build without a builder object at hand.
bool BuildInverseColourMap(int first, int count, const uint8_t* palette, int bits, uint32_t* distances,
    uint8_t* cube);
