#pragma once
// Screenshots: BMP files "SHOT0000.BMP" upward in the folder "SCRSHOTS" of
// the working folder, written by QvBmpWriter.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "library/gfx/PixelConverter.h"
#include "library/gfx/Surface.h"

inline constexpr const char* kScreenshotFolder = "SCRSHOTS";
inline constexpr const char* kScreenshotNameFormat = "%s\\SHOT%04d.BMP";

// Writes 8-bit palettised and 24-bit RGB (red mask 0xFF0000) surfaces as
// they are; any other format is first converted to 24 bits. Rows are stored
// bottom-up and padded to a multiple of 4 bytes.
class QvBmpWriter {
public:
    // The file's bytes; false when the surface has no pixels or cannot be
    // converted. palette: 256 entries, used at 8 bits (zeros when null).
    static bool Encode(const QvSurface& surface, const QvPaletteEntry* palette, std::vector<uint8_t>& out);
    // Creates or truncates the file through the disc-file layer; 0, or -1
    // when nothing (or not all) could be written (no file is left then).
    static int32_t WriteFile(const char* path, const QvSurface& surface, const QvPaletteEntry* palette);
};

// Chooses the first "SCRSHOTS\SHOTnnnn.BMP" that does not exist (creating
// the folder when missing) into path; 1, or 0 when the folder cannot be made
// or every number is taken.
int32_t ChooseScreenshotPath(char* path, size_t size);
