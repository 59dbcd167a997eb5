#pragma once
// The integer box of the 2-D drawing routines, text layout, input and the
// tile map: left, top, right and bottom, with right and bottom inclusive (the
// box from 0 to 0 covers one point).
#include <cstdint>

struct QvBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    // out = the overlap of this box and other: the larger left and top, the
    // smaller right and bottom, with right raised to left and bottom to top
    // when smaller. Disjoint boxes give a box of one point at the larger left
    // and top, never an inverted one: test Overlaps first to tell them apart.
    void Intersect(QvBox& out, const QvBox& other) const;
    // 1 when the boxes share at least one point, else 0.
    int Overlaps(const QvBox& other) const;
    // out = the smallest box holding both boxes' corners.
    void Union(QvBox& out, const QvBox& other) const;
    // Swaps left and right when right < left, top and bottom when bottom < top.
    void Normalise();

    bool operator==(const QvBox&) const = default;
};
