#pragma once
// Image files into surfaces: one loader object per file format behind the
// common QvGraphicFileLoader, a fixed table that picks the loader from the
// name's extension and a kind mask, and the two entry points of the rest of
// the program: LoadArtToSurface (a new off-screen surface in the display's
// format) and LoadArtToBuffer (a memory surface, optionally converted).
//
// Results are 0 for success and -1 for failure, written through the out
// parameter and returned.
#include <cstdint>

#include "library/gfx/PixelConverter.h"
#include "library/gfx/Surface.h"

class CFileManager;
class QvDiscFile;
struct QvScreenSurface;
namespace FileSystem {
class QvFile;
}

// The library's shared failure text; LoadArtToSurface formats its two
// surface failures into it. Nothing displays it.
inline constexpr int32_t kLastErrorTextSize = 1792;
extern char LastErrorText[kLastErrorTextSize];

// The kind bits of the loader table.
inline constexpr uint32_t kArtKindPng = 1;
inline constexpr uint32_t kArtKindTqi = 2;
inline constexpr uint32_t kArtKindBmp = 4;
inline constexpr uint32_t kArtKindPngLast = 8;

class QvGraphicFileLoader {
public:
    QvGraphicFileLoader();
    virtual ~QvGraphicFileLoader();
    QvGraphicFileLoader(const QvGraphicFileLoader&) = delete;
    QvGraphicFileLoader& operator=(const QvGraphicFileLoader&) = delete;

    // Reads the header at the file's current position into header (always
    // this loader's own Header): format, width, height and pitch.
    virtual int32_t ReadHeaderFrom(int32_t* result, FileSystem::QvFile* file, QvSurface* header) = 0;
    // Decodes the pixels into destination, converting to its format.
    virtual int32_t ReadImageFrom(int32_t* result, QvSurface* destination, FileSystem::QvFile* file,
                                  QvSurface* header) = 0;
    // Signature test at the file's current position.
    virtual bool IsOwnFormat(FileSystem::QvFile* file) = 0;

    // Reads the header from offset 0 (through a 1,024-byte read buffer); on
    // success copies it into info when given.
    int32_t ReadHeader(int32_t* result, QvDiscFile* file, QvSurface* info);
    // Decodes the file (through a 1,024-byte read buffer, from offset 0)
    // into destination, whose pixels, format, size and pitch the caller
    // provides; on success copies the header into info when given.
    int32_t ReadImage(int32_t* result, QvSurface* destination, QvDiscFile* file, QvSurface* info);

    // The last header read; its data pointer stays null.
    QvSurface Header;
    // The last file's palette; the reserved byte is never written.
    QvPaletteEntry Palette[256];
    // 1 when the last header carried a palette.
    int32_t PalettePresent = 0;
};

// The loaders of the table (one instance of each for the whole run).
QvGraphicFileLoader& GetPNGLoader();
QvGraphicFileLoader& GetTQILoader();
QvGraphicFileLoader& GetBMPLoader();

// Opens the image file into file through files. Rows of the table whose
// kind bit is in the mask's low 16 bits are tried in order: a name that
// already holds the row's extension is opened as it stands and ends the
// search; otherwise name + extension is tried. The chosen loader, or null.
// A name whose name + extension does not fit 263 characters fails that row.
QvGraphicFileLoader* OpenGraphicFile(QvDiscFile& file, CFileManager& files, const char* name, uint32_t kinds);

// Layers a read buffer of bufferSize bytes over file's stream, read through
// wrapper (which must be unopened); file stays usable. -1 when the buffer
// cannot be set up or file is not open.
int32_t WrapFileInReadBuffer(int32_t* result, QvDiscFile& wrapper, QvDiscFile& file, int32_t bufferSize);

// Loads the image into a new off-screen surface of its size in the
// display's format; surface is overwritten (release an earlier one first).
// Nothing is left created on failure.
int32_t LoadArtToSurface(int32_t* result, QvScreenSurface& surface, CFileManager& files, const char* name,
                         uint32_t kinds);

// Loads the image into destination's own new pixel buffer (pixels it held
// are freed first), in format when given, else the file's. No pixels are
// left on failure.
int32_t LoadArtToBuffer(int32_t* result, QvSurface& destination, const QvPixelFormat* format, CFileManager& files,
                        const char* name, uint32_t kinds);

// Reads an image row by row through a format's row decoding, bottom-up or
// top-down, converting each row to the destination's format. One object
// lives on the stack for one call.
class QvImageRowReader {
public:
    virtual ~QvImageRowReader() = default;

    // Prepares decoding, sets BottomUp and reads the first row into the row
    // buffer; 0 or -1.
    virtual int32_t Begin(int32_t* result, FileSystem::QvFile* file) = 0;
    // Reads the next row into the row buffer; 0 or -1.
    virtual int32_t ReadRow(int32_t* result, FileSystem::QvFile* file) = 0;
    // Bytes the reader needs for one row.
    virtual int32_t GetRowBufferSize() = 0;
    // Copies CopyLength bytes of the row buffer to the current destination
    // row and steps to the next one.
    virtual void EmitRow();

    // Drives the reader over the whole image into destination; the source
    // header is the loader's. Rows after a failed read keep their content
    // and the result is still 0; -1 when the buffer cannot be had or Begin
    // (or skipping the rows below a shorter destination) fails.
    int32_t ReadRows(int32_t* result, QvSurface* destination, FileSystem::QvFile* file, QvGraphicFileLoader* loader);

    uint8_t* RowBuffer = nullptr;
    int32_t RowBufferSize = 0;
    int32_t CopyLength = 0;     // destination bytes per pixel x min(source, destination width)
    int32_t SourceRowBytes = 0; // source bytes per pixel x source width
    int32_t BottomUp = 0;
    uint8_t* CurrentRow = nullptr;
    int32_t RowStep = 0; // +pitch top-down, -pitch bottom-up
};
