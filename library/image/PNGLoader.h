#pragma once
// The loader of PNG files. Every PNG arrives in one of three formats:
// PixelFormat8Palette (palette images, with the file's palette),
// PixelFormatRGB888 (grey and RGB) or PixelFormatARGB8888 (grey + alpha and
// RGBA); 16-bit samples keep their high byte. When the destination has that
// format and room for the image, libpng writes straight into its rows;
// otherwise each row goes through a pixel converter.
//
// Any libpng error or warning fails the read (-1, one log line), as do a
// grey image below 8 bits with a tRNS chunk and images over 16,384 pixels
// in either direction.
#include "library/image/GraphicFileLoader.h"

struct png_struct_def;
struct png_info_def;

// The largest width and height accepted, in pixels.
inline constexpr uint32_t kPngMaxDimension = 16384;

class QvPNGLoader final : public QvGraphicFileLoader {
public:
    QvPNGLoader() = default;
    ~QvPNGLoader() override;

    int32_t ReadHeaderFrom(int32_t* result, FileSystem::QvFile* file, QvSurface* header) override;
    int32_t ReadImageFrom(int32_t* result, QvSurface* destination, FileSystem::QvFile* file,
                          QvSurface* header) override;
    // Reads 8 bytes; true when they are the PNG signature.
    bool IsOwnFormat(FileSystem::QvFile* file) override;

private:
    // Both libpng structures live for one read only: libpng frees an info
    // structure through a live read structure.
    png_struct_def* m_reader = nullptr;
    png_info_def* m_info = nullptr;
};
