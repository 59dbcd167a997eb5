/*
 * Encodes a surface as a complete BMP image in memory, writes such an image to disc, and finds a
 * free name for it. WriteFile calls Encode before it opens the file, so a surface that cannot be
 * encoded leaves the disc untouched. ChooseScreenshotPath is independent of both and merely
 * supplies a path, without creating the file.
 */
#include "library/Screenshot.h"

#include <cstdio>
#include <cstring>

#include "library/ByteStream.h"
#include "library/DiscFile.h"

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kPaletteSize = 1024;
constexpr int32_t kPixelsPerMetre = 3000;
constexpr int32_t kMaxShots = 10000; // four digits

bool IsPalettised8(const QvPixelFormat& format)
{
    return format.bitsPerPixel == 8 && format.palettised;
}

} // namespace

bool QvBmpWriter::Encode(const QvSurface& source, const QvPaletteEntry* palette, std::vector<uint8_t>& out)
{
    if (!source.data || source.width <= 0 || source.height <= 0)
        return false;
    QvSurface surface = source;
    QvSurface converted;
    // Surfaces in the two accepted formats skip the copy. A 32-bit surface is brought down to 24
    // bits; other depths above 24 are refused.
    if (!IsPalettised8(source.format) && !source.format.Equals(PixelFormatRGB888)) {
        // The first accepted format at least as deep as the surface; the
        // palettised format is never a conversion target.
        if (source.format.bitsPerPixel > 24 && source.format.bitsPerPixel != 32)
            return false;
        converted.Init(QvSize{source.width, source.height}, PixelFormatRGB888, nullptr, 0);
        if (converted.Allocate() != 0)
            return false;
        if (CopySurfaceConverted(converted, source, palette) != 0) {
            converted.Free();
            return false;
        }
        surface = converted;
    }
    const uint32_t bits = surface.format.bitsPerPixel;
    const uint32_t rowBytes = (bits + 7) / 8 * uint32_t(surface.width);
    // Rounds up to a multiple of 4: a 24-bit row 5 pixels wide has 15 bytes and is stored as 16.
    const uint32_t paddedRow = (rowBytes + 3) & ~3u;
    // Pixels start at 14 + 40 + 1024 = 1078 with a palette and at 54 without one.
    const uint32_t dataOffset = kFileHeaderSize + kInfoHeaderSize + (bits == 8 ? kPaletteSize : 0);
    const uint64_t fileSize = uint64_t(paddedRow) * uint64_t(surface.height) + dataOffset;
    // Computed in 64 bits so the product cannot wrap before the test. The limit also lets
    // WriteFile pass the size as an int32_t.
    if (fileSize > 0x7FFFFFFF) {
        converted.Free();
        return false;
    }

    ByteWriter writer;
    writer.U8('B');
    writer.U8('M');
    writer.U32(uint32_t(fileSize));
    writer.U16(0);
    writer.U16(0);
    writer.U32(dataOffset);
    writer.U32(kInfoHeaderSize);
    writer.I32(surface.width);
    // A positive height tells BMP readers that the bottom row comes first, which the row loop
    // below must match.
    writer.I32(surface.height);
    writer.U16(1);
    writer.U16(uint16_t(bits));
    writer.U32(0); // no compression
    writer.U32(0); // image size
    writer.I32(kPixelsPerMetre);
    writer.I32(kPixelsPerMetre);
    writer.U32(bits == 8 ? 256 : 0);
    writer.U32(0);
    if (bits == 8) {
        for (int i = 0; i < 256; ++i) {
            const QvPaletteEntry entry = palette ? palette[i] : QvPaletteEntry{};
            // BMP palette entries are stored as blue, green, red and a zero byte.
            writer.U8(entry.blue);
            writer.U8(entry.green);
            writer.U8(entry.red);
            writer.U8(0);
        }
    }
    for (int32_t row = surface.height - 1; row >= 0; --row) {
        // Steps by the surface's pitch but copies just the pixel bytes, so padding in memory does
        // not reach the file.
        writer.Bytes(surface.data + int64_t(row) * surface.pitch, rowBytes);
        writer.Zeros(paddedRow - rowBytes);
    }
    converted.Free();
    out = writer.Take();
    return true;
}

int32_t QvBmpWriter::WriteFile(const char* path, const QvSurface& surface, const QvPaletteEntry* palette)
{
    std::vector<uint8_t> bytes;
    if (!path || !Encode(surface, palette, bytes))
        return -1;
    int32_t result = 0;
    QvDiscFile* file = nullptr;
    if (DiscOpenFile(&result, &file, path, kModeWriteNew) != 0 || !file)
        return -1;
    const int32_t complete = FileWriteExact(&result, file, bytes.data(), int32_t(bytes.size()));
    // Closed before the result is examined, so the deletion below does not meet a file still open
    // here.
    DiscCloseFile(&result, file);
    if (!complete) {
        // A screenshot that cannot be written leaves no file.
        DiscDeleteFile(&result, path);
        return -1;
    }
    return 0;
}

int32_t ChooseScreenshotPath(char* path, size_t size)
{
    int32_t result = 0;
    if (!DiscIsDirectory(kScreenshotFolder)) {
        // The result is ignored; the second directory test decides whether the folder is there.
        DiscCreateDirectory(&result, kScreenshotFolder);
        if (!DiscIsDirectory(kScreenshotFolder))
            return 0;
    }
    // Takes the lowest free number, so gaps are filled: with SHOT0000 and SHOT0002 present,
    // SHOT0001 is chosen.
    for (int32_t number = 0; number < kMaxShots; ++number) {
        std::snprintf(path, size, kScreenshotNameFormat, kScreenshotFolder, number);
        if (!DiscFileExists(path))
            return 1;
    }
    return 0;
}
