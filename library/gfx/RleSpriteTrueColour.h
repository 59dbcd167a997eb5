#pragma once
// Run-coded sprites on 16-, 24- and 32-bit targets, drawn from a copy of
// the sprite converted to the target's pixels.
//
// A sprite of palette indices drawn at more than 8 bits needs every literal
// pixel looked up in the palette. Sprites are drawn many times between
// palette changes, so the first draw converts the whole sprite once into
// rows of target pixels with a byte mask of the drawn ones; later draws blend
// those rows into the target 16 or, with AVX2, 32 bytes at a time
// (dst = pixels | (dst & ~mask)), or with AVX-512 store them 64 bytes at a
// time under the mask, with no per-pixel work. The conversion is kept with the sprite record and
// made again when the record points at other data, the target's pixel size
// changes or the palette's pixels change (their generation moves). Mirrored
// rows are made at the first mirrored draw.
//
// The record's bytes must not change while the record is drawn: a record
// made again by MakeRleSprite starts without a conversion.
//
// Internal to library/gfx: the routine tables' sprite slots call it.
#include <cstddef>
#include <cstdint>

#include "library/gfx/DrawGeometry.h"
#include "library/gfx/RleSprite.h"

// The pixels of the 256 palette indices in the target's format (the low
// bytesPerPixel bytes of each, stored little-endian), and a number that
// changes whenever any of them changes.
struct RleSpritePalettePixels {
    const uint32_t* pixels = nullptr;
    uint64_t generation = 0;
};

// Draws sprite with the top-left corner of its box at (x, y), both relative
// to origin, into a target of bytesPerPixel (2, 3 or 4) bytes per pixel and
// pitch bytes per row, clipped to clip. Flags 0x01 and 0x02 mirror left to
// right and top to bottom. Puts the same pixels in the same places as
// drawgeom::SpriteRows with each literal pixel p stored as pixels[p].
// Answers false, having drawn nothing, when the sprite cannot be converted
// (its converted rows would be too large or memory ran out): the caller
// then draws it pixel by pixel.
bool DrawRleSpriteTrueColour(int bytesPerPixel, uint8_t* origin, ptrdiff_t pitch, const drawgeom::Clip& clip,
                             int32_t x, int32_t y, const QvRleSprite& sprite, uint32_t flags,
                             const RleSpritePalettePixels& palette);

// Test hooks. The kernel that draws the rows is the widest the processor
// has, up to a limit: 0 blends 16 bytes at a time, 1 32 bytes (AVX2), 2
// stores 64 bytes under a mask (AVX-512). LimitKernel sets the limit and
// answers the previous one; KernelLevel answers the kernel now in use.
int RleSpriteTrueColourLimitKernel(int level);
int RleSpriteTrueColourKernelLevel();
