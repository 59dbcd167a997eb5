#include "library/image/PNGLoader.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "library/DiscFile.h"
#include "library/Log.h"
#include "library/gfx/SystemServices.h"

// libpng reports errors by longjmp back to the frame that called setjmp.
// That jump must cross no frame that holds an object with a destructor, so
// every call into libpng happens in the plain functions below, which keep
// everything they allocate in a caller-owned PngRead record (written through
// a pointer, so it is in memory when libpng jumps); the caller frees it on
// every path after the jump has landed.

namespace {

int32_t Answer(int32_t* result, int32_t value)
{
    if (result)
        *result = value;
    return value;
}

// Installed for errors and warnings alike: a warning fails the read too.
void PngAbortHandler(png_structp reader, png_const_charp message)
{
    LogMessage("PNG: %s\n", message ? message : "libpng failed");
    png_longjmp(reader, 1);
}

void PngReadCallback(png_structp reader, png_bytep buffer, size_t length)
{
    ReadPngData(reader, buffer, length);
}

struct PngRead {
    png_structp reader = nullptr;
    png_infop info = nullptr;
    FileSystem::QvFile* file = nullptr;
    QvGraphicFileLoader* loader = nullptr;
    QvSurface* header = nullptr;
    QvSurface* destination = nullptr;
    PixelConverter* converter = nullptr;
    png_bytep* rows = nullptr;   // malloc'd row pointers of the direct path
    png_bytep rowBuffer = nullptr; // malloc'd row of the converting path
    uint8_t* passRow = nullptr;    // malloc'd: an interlaced pass's row in the destination's format
};

// Checks the signature and creates both structures; false (logged) when the
// file is not a PNG or libpng cannot start.
bool OpenPng(PngRead& read)
{
    png_byte signature[8];
    if (!read.file || read.file->Read(signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        LogMessage("PNG: no PNG signature\n");
        return false;
    }
    read.reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngAbortHandler, PngAbortHandler);
    if (read.reader)
        read.info = png_create_info_struct(read.reader);
    if (!read.info) {
        LogMessage("PNG: out of memory\n");
        return false;
    }
    png_set_user_limits(read.reader, kPngMaxDimension, kPngMaxDimension);
    png_set_sig_bytes(read.reader, 8);
    png_set_read_fn(read.reader, static_cast<void*>(read.file), PngReadCallback);
    return true;
}

// Frees everything of one read.
void ClosePng(PngRead& read)
{
    if (read.reader)
        png_destroy_read_struct(&read.reader, read.info ? &read.info : nullptr, nullptr);
    read.reader = nullptr;
    read.info = nullptr;
    std::free(read.rows);
    read.rows = nullptr;
    std::free(read.rowBuffer);
    read.rowBuffer = nullptr;
    std::free(read.passRow);
    read.passRow = nullptr;
    if (read.converter)
        read.converter->Reset();
}

// Reads the info chunks and fills the header, palette and palette flag.
// libpng errors jump out of here.
void ReadPngHeader(PngRead& read)
{
    png_read_info(read.reader, read.info);
    QvGraphicFileLoader& loader = *read.loader;
    QvSurface& header = *read.header;
    header.data = nullptr;
    header.width = int32_t(png_get_image_width(read.reader, read.info));
    header.height = int32_t(png_get_image_height(read.reader, read.info));
    loader.PalettePresent = 0;
    // Entries past this file's PLTE must not keep an earlier file's colours.
    for (QvPaletteEntry& entry : loader.Palette)
        entry.red = entry.green = entry.blue = 0;
    switch (png_get_color_type(read.reader, read.info)) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_RGB:
        header.format = PixelFormatRGB888;
        break;
    case PNG_COLOR_TYPE_PALETTE: {
        header.format = PixelFormat8Palette;
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(read.reader, read.info, &palette, &count) == PNG_INFO_PLTE && palette) {
            for (int i = 0; i < std::min(count, 256); ++i) {
                loader.Palette[i].red = palette[i].red;
                loader.Palette[i].green = palette[i].green;
                loader.Palette[i].blue = palette[i].blue;
            }
        }
        loader.PalettePresent = 1;
        break;
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
    case PNG_COLOR_TYPE_RGB_ALPHA:
        header.format = PixelFormatARGB8888;
        break;
    default:
        break;
    }
    header.pitch = header.width * int32_t(header.format.BytesPerPixel());
}

int32_t ReadPngHeaderOnly(PngRead* read)
{
    if (setjmp(png_jmpbuf(read->reader)))
        return -1;
    ReadPngHeader(*read);
    return 0;
}

// Copies or converts count pixels.
void PutPixels(PngRead& read, bool sameFormat, uint8_t* destination, const uint8_t* source, int32_t count)
{
    if (sameFormat)
        std::memcpy(destination, source, size_t(count) * read.header->format.BytesPerPixel());
    else
        read.converter->ConvertPixels(destination, source, count);
}

// The whole image read; libpng errors jump out of here (its frame holds
// nothing that needs destroying).
int32_t DecodePngImage(PngRead* read)
{
    ReadPngHeader(*read);
    png_structp reader = read->reader;
    png_infop info = read->info;
    const QvSurface& header = *read->header;
    QvSurface& destination = *read->destination;
    const int colourType = png_get_color_type(reader, info);
    const int depth = png_get_bit_depth(reader, info);

    png_set_strip_16(reader);
    png_set_bgr(reader);
    png_set_packing(reader);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) {
        if (png_get_valid(reader, info, PNG_INFO_tRNS)) {
            LogMessage("PNG: grey below 8 bits with transparency is not read\n");
            return -1;
        }
        png_set_expand_gray_1_2_4_to_8(reader);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(reader);

    const int32_t width = header.width;
    const int32_t height = header.height;
    const size_t pixelBytes = header.format.BytesPerPixel();
    const bool sameFormat = header.format.Equals(destination.format) != 0;
    const bool fits = width <= destination.width && height <= destination.height;
    // RGB888 into ARGB8888, the common load: libpng appends the opaque alpha
    // byte itself and writes straight into the rows, the same pixels the
    // converter would make.
    const bool opaqueFill = fits && header.format.Equals(PixelFormatRGB888) && destination.format.Equals(PixelFormatARGB8888);
    const bool direct = (sameFormat && fits) || opaqueFill;
    if (opaqueFill)
        png_set_filler(reader, 0xFF, PNG_FILLER_AFTER);
    if (direct)
        png_set_interlace_handling(reader); // else libpng's read of a whole image warns on interlaced files
    png_read_update_info(reader, info);
    const size_t rowBytes = png_get_rowbytes(reader, info);
    const size_t directBytes = opaqueFill ? 4 : pixelBytes;
    if (pixelBytes == 0 || rowBytes != size_t(width) * (direct ? directBytes : pixelBytes)) {
        LogMessage("PNG: unexpected row size %zu for %d pixels\n", rowBytes, width);
        return -1;
    }

    if (direct) {
        read->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * size_t(height)));
        if (!read->rows) {
            LogMessage("PNG: out of memory\n");
            return -1;
        }
        for (int32_t y = 0; y < height; ++y)
            read->rows[y] = destination.data + int64_t(y) * destination.pitch;
        png_read_image(reader, read->rows);
        png_read_end(reader, nullptr);
        return 0;
    }

    read->rowBuffer = static_cast<png_bytep>(std::malloc(rowBytes));
    if (!read->rowBuffer) {
        LogMessage("PNG: out of memory\n");
        return -1;
    }
    const size_t destinationBytes = destination.format.BytesPerPixel();
    if (png_get_interlace_type(reader, info) == PNG_INTERLACE_ADAM7) {
        static const int32_t kStartX[7] = {0, 4, 0, 2, 0, 1, 0};
        static const int32_t kStartY[7] = {0, 0, 4, 0, 2, 0, 1};
        static const int32_t kStepX[7] = {8, 8, 4, 4, 2, 2, 1};
        static const int32_t kStepY[7] = {8, 8, 8, 4, 4, 2, 2};
        if (!sameFormat)
            read->converter->SetFormats(destination.format, header.format, read->loader->Palette, 1);
        read->passRow = static_cast<uint8_t*>(std::malloc(size_t(width) * std::max<size_t>(destinationBytes, 1)));
        if (!read->passRow) {
            LogMessage("PNG: out of memory\n");
            return -1;
        }
        for (int pass = 0; pass < 7; ++pass) {
            if (kStartX[pass] >= width || kStartY[pass] >= height)
                continue;
            const int32_t passWidth = (width - kStartX[pass] + kStepX[pass] - 1) / kStepX[pass];
            for (int32_t y = kStartY[pass]; y < height; y += kStepY[pass]) {
                // Without interlace handling libpng gives the pass's pixels
                // packed from the start of the row; they are converted as
                // one run, then placed at their columns.
                png_read_row(reader, read->rowBuffer, nullptr);
                if (y >= destination.height)
                    continue;
                PutPixels(*read, sameFormat, read->passRow, read->rowBuffer, passWidth);
                uint8_t* row = destination.data + int64_t(y) * destination.pitch;
                const uint8_t* source = read->passRow;
                for (int32_t x = kStartX[pass]; x < width && x < destination.width; x += kStepX[pass]) {
                    std::memcpy(row + size_t(x) * destinationBytes, source, destinationBytes);
                    source += destinationBytes;
                }
            }
        }
    } else {
        const int32_t count = std::min(width, destination.width);
        if (!sameFormat)
            read->converter->SetFormats(destination.format, header.format, read->loader->Palette, count);
        for (int32_t y = 0; y < height; ++y) {
            png_read_row(reader, read->rowBuffer, nullptr);
            if (y < destination.height)
                PutPixels(*read, sameFormat, destination.data + int64_t(y) * destination.pitch, read->rowBuffer,
                          count);
        }
    }
    png_read_end(reader, nullptr);
    return 0;
}

int32_t ReadPngImage(PngRead* read)
{
    if (setjmp(png_jmpbuf(read->reader)))
        return -1;
    return DecodePngImage(read);
}

} // namespace

QvPNGLoader::~QvPNGLoader()
{
    ReleasePngInfo(m_reader, &m_info);
}

int32_t QvPNGLoader::ReadHeaderFrom(int32_t* result, FileSystem::QvFile* file, QvSurface* header)
{
    PngRead read;
    read.file = file;
    read.loader = this;
    read.header = header ? header : &Header;
    int32_t answer = -1;
    if (OpenPng(read))
        answer = ReadPngHeaderOnly(&read);
    ClosePng(read);
    return Answer(result, answer);
}

int32_t QvPNGLoader::ReadImageFrom(int32_t* result, QvSurface* destination, FileSystem::QvFile* file,
                                   QvSurface* header)
{
    if (!destination || !destination->data)
        return Answer(result, -1);
    PixelConverter converter;
    PngRead read;
    read.file = file;
    read.loader = this;
    read.header = header ? header : &Header;
    read.destination = destination;
    read.converter = &converter;
    int32_t answer = -1;
    if (OpenPng(read))
        answer = ReadPngImage(&read);
    ClosePng(read);
    return Answer(result, answer);
}

bool QvPNGLoader::IsOwnFormat(FileSystem::QvFile* file)
{
    png_byte signature[8];
    return file && file->Read(signature, 8) == 8 && png_sig_cmp(signature, 0, 8) == 0;
}
