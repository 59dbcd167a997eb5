#pragma once
// The loader of Windows BMP files (".bmp"): bottom-up images with a 40-byte
// info header, 4, 8 or 24 bits per pixel, uncompressed or (8 bits only)
// run-length coded. 24-bit images come out as RGB888 (the file's blue,
// green, red bytes), 4- and 8-bit images as palette indices with the file's
// colour table in the loader's palette. A refused file gives -1 and one
// log line.
#include <cstdint>
#include <memory>

#include "library/image/GraphicFileLoader.h"

class QvBMPLoader final : public QvGraphicFileLoader {
public:
    int32_t ReadHeaderFrom(int32_t* result, FileSystem::QvFile* file, QvSurface* header) override;
    int32_t ReadImageFrom(int32_t* result, QvSurface* destination, FileSystem::QvFile* file,
                          QvSurface* header) override;
    // a file of at least 2 bytes whose first 16-bit word is 0x4D42 ("BM").
    bool IsOwnFormat(FileSystem::QvFile* file) override;

    // The last file's 40-byte info header, as read.
    uint8_t InfoHeader[40] = {};
};

// Sizes beyond which a BMP is refused, in pixels.
inline constexpr int32_t kBmpMaxDimension = 16384;

// Reads a BMP's rows for QvImageRowReader::ReadRows.
class BMPRowReader final : public QvImageRowReader {
public:
    // Reads and checks both headers and the colour table from the file's
    // current position (the file's start) into loader (Header, Palette,
    // PalettePresent, InfoHeader; header when given receives the format and
    // size), then seeks to the pixel data. 0 or -1.
    int32_t ReadHeader(int32_t* result, FileSystem::QvFile* file, QvBMPLoader* loader, QvSurface* header);

    int32_t Begin(int32_t* result, FileSystem::QvFile* file) override;
    int32_t ReadRow(int32_t* result, FileSystem::QvFile* file) override;
    int32_t GetRowBufferSize() override;

    // One row of run-length coded 8-bit data into the row buffer. 0 or -1
    // (the image has ended).
    int32_t DecodeRle8Row(int32_t* result);

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_bitsPerPixel = 0;
    uint32_t m_compression = 0;
    uint32_t m_imageSize = 0;
    int32_t m_rowsRemaining = 0;
    int32_t m_stride = 0;
    // Run-length coded data.
    std::unique_ptr<uint8_t[]> m_coded;
    uint32_t m_position = 0;
    int32_t m_pendingRows = 0;
    int32_t m_pendingColumn = 0;
    bool m_ended = false;
};
