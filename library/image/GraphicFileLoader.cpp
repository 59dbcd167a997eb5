/*
 * Finds, opens and decodes image files into display surfaces or memory buffers. A load runs in a
 * fixed order: OpenGraphicFile picks the loader, ReadHeader gives the size, the caller prepares a
 * destination, and ReadImage decodes into it. The loaders are shared objects that keep the last
 * Header and Palette, so one load must finish before the next starts. QvImageRowReader::ReadRows
 * is a row loop for formats that supply their own row decoding.
 */
#include "library/image/GraphicFileLoader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "library/DiscFile.h"
#include "library/FileManager.h"
#include "library/Stream.h"
#include "library/gfx/ScreenSurface.h"
#include "library/image/BMPLoader.h"
#include "library/image/PNGLoader.h"
#include "library/image/TQILoader.h"

char LastErrorText[kLastErrorTextSize] = "";

namespace {

int32_t Answer(int32_t* result, int32_t value)
{
    if (result)
        *result = value;
    return value;
}

constexpr int32_t kReadBufferBytes = 1024;
constexpr size_t kNameBufferBytes = 264;

QvPNGLoader g_pngLoader;
QvTQILoader g_tqiLoader;
QvBMPLoader g_bmpLoader;

struct LoaderRow {
    uint32_t kind;
    QvGraphicFileLoader* loader;
    const char* extension;
};

// Row order is search order, and the PNG loader sits at both ends, so the mask decides when it is
// tried: kinds 2 | 8 tries .444 before .png, kinds 1 | 2 the reverse.
const LoaderRow kLoaderTable[] = {
    {kArtKindPng, &g_pngLoader, ".png"},
    {kArtKindTqi, &g_tqiLoader, ".444"},
    {kArtKindBmp, &g_bmpLoader, ".bmp"},
    {kArtKindPngLast, &g_pngLoader, ".png"},
};

// Shared by every open, as the library's name buffers are; main thread only.
char g_nameBuffer[kNameBufferBytes];

// The destination can take rows of its width at its pitch.
bool UsableDestination(const QvSurface* destination)
{
    if (!destination || !destination->data || destination->width <= 0 || destination->height <= 0)
        return false;
    // 64-bit arithmetic keeps width x pixel size from overflowing. The pitch may exceed the row,
    // but a negative pitch is refused.
    const int64_t rowBytes = int64_t(destination->width) * destination->format.BytesPerPixel();
    return rowBytes > 0 && destination->pitch >= rowBytes;
}

} // namespace

QvGraphicFileLoader& GetPNGLoader()
{
    return g_pngLoader;
}

QvGraphicFileLoader& GetTQILoader()
{
    return g_tqiLoader;
}

QvGraphicFileLoader& GetBMPLoader()
{
    return g_bmpLoader;
}

QvGraphicFileLoader::QvGraphicFileLoader() = default;
QvGraphicFileLoader::~QvGraphicFileLoader() = default;

int32_t QvGraphicFileLoader::ReadHeader(int32_t* result, QvDiscFile* file, QvSurface* info)
{
    if (!file || file->Seek(0, kSeekSet) != 0)
        return Answer(result, -1);
    // Through a read buffer too: a header can be read a few bytes at a time
    // (a PNG palette three bytes per entry), each a system call unbuffered.
    QvDiscFile wrapper;
    int32_t wrapped = -1;
    WrapFileInReadBuffer(&wrapped, wrapper, *file, kReadBufferBytes);
    if (wrapped != 0 || wrapper.Seek(0, kSeekSet) != 0)
        return Answer(result, -1);
    int32_t read = -1;
    ReadHeaderFrom(&read, &wrapper, &Header);
    wrapper.Close();
    if (read != 0)
        return Answer(result, -1);
    // info is touched only on success; Header itself is handed to the decoder and may already have
    // changed when a read fails.
    if (info)
        *info = Header;
    return Answer(result, 0);
}

int32_t QvGraphicFileLoader::ReadImage(int32_t* result, QvSurface* destination, QvDiscFile* file, QvSurface* info)
{
    if (!file || !UsableDestination(destination))
        return Answer(result, -1);
    QvDiscFile wrapper;
    int32_t wrapped = -1;
    // An earlier ReadHeader may have moved the file on, so decoding starts over at offset 0 and
    // the loader meets the header again.
    WrapFileInReadBuffer(&wrapped, wrapper, *file, kReadBufferBytes);
    if (wrapped != 0 || wrapper.Seek(0, kSeekSet) != 0)
        return Answer(result, -1);
    int32_t read = -1;
    ReadImageFrom(&read, destination, &wrapper, &Header);
    wrapper.Close();
    if (read != 0)
        return Answer(result, -1);
    if (info)
        *info = Header;
    return Answer(result, 0);
}

int32_t WrapFileInReadBuffer(int32_t* result, QvDiscFile& wrapper, QvDiscFile& file, int32_t bufferSize)
{
    QvStream* inner = file.GetStream();
    if (!inner || wrapper.GetStream())
        return Answer(result, -1);
    auto* buffered = new (std::nothrow) QvBufferedStream;
    if (!buffered)
        return Answer(result, -1);
    int32_t allocated = -1;
    buffered->Allocate(&allocated, bufferSize);
    // Nothing else owns the buffer yet, so it is deleted by hand.
    if (allocated != 0) {
        delete buffered;
        return Answer(result, -1);
    }
    // The wrapper holds its own reference to the file's stream, handed on to
    // the buffer stacked above it.
    wrapper.SetStream(inner);
    wrapper.SetStream(buffered);
    return Answer(result, 0);
}

QvGraphicFileLoader* OpenGraphicFile(QvDiscFile& file, CFileManager& files, const char* name, uint32_t kinds)
{
    if (!name)
        return nullptr;
    kinds &= 0xFFFF;
    // With kinds 1 | 4 and the name a.bmp, the PNG row first tries a.bmp.png; only if that does
    // not open does the BMP row find its extension in the name and open a.bmp itself.
    for (const LoaderRow& row : kLoaderTable) {
        if ((row.kind & kinds) == 0)
            continue;
        int32_t opened = -1;
        if (std::strstr(name, row.extension) != nullptr) {
            files.OpenFile(&opened, &file, name);
            return opened == 0 ? row.loader : nullptr;
        }
        const int written = std::snprintf(g_nameBuffer, sizeof g_nameBuffer, "%s%s", name, row.extension);
        if (written < 0 || size_t(written) >= sizeof g_nameBuffer)
            continue; // the composed name does not fit: this row cannot open it
        files.OpenFile(&opened, &file, g_nameBuffer);
        if (opened == 0)
            return row.loader;
    }
    return nullptr;
}

int32_t LoadArtToSurface(int32_t* result, QvScreenSurface& surface, CFileManager& files, const char* name,
                         uint32_t kinds)
{
    QvDiscFile file;
    QvGraphicFileLoader* loader = OpenGraphicFile(file, files, name, kinds);
    if (!loader)
        return Answer(result, -1);
    QvSurface header;
    int32_t read = -1;
    loader->ReadHeader(&read, &file, &header);
    if (read != 0)
        return Answer(result, -1);
    const char* base = files.GetBasePath();
    if (!base)
        base = "";
    if (CreateOffscreenSurface(header.width, header.height, 0x800, surface) != 0) {
        std::snprintf(LastErrorText, sizeof LastErrorText, "LoadArtToSurface failed on CreateSurface!! (%s%s)",
                      base, name);
        return Answer(result, -1);
    }
    if (LockScreenSurface(surface, nullptr) != 0) {
        std::snprintf(LastErrorText, sizeof LastErrorText, "Failed to lock surface for load of '%s%s'",
                      base, name);
        ReleaseScreenSurface(surface);
        return Answer(result, -1);
    }
    // pixels describes the surface's locked memory, so it is filled after the lock and used only
    // before the unlock.
    QvSurface pixels;
    CopyScreenSurfaceDesc(pixels, surface);
    loader->ReadImage(&read, &pixels, &file, nullptr);
    // Unlocked before the status is looked at, so success and failure both leave the surface
    // unlocked, and a failed one is released afterwards.
    UnlockScreenSurface(surface);
    if (read != 0) {
        ReleaseScreenSurface(surface);
        return Answer(result, -1);
    }
    return Answer(result, 0);
}

int32_t LoadArtToBuffer(int32_t* result, QvSurface& destination, const QvPixelFormat* format, CFileManager& files,
                        const char* name, uint32_t kinds)
{
    // ReadHeader overwrites the whole of destination with a header whose data is null, so pixels
    // still held here would be lost without being freed.
    if (destination.data)
        destination.Free();
    QvDiscFile file;
    QvGraphicFileLoader* loader = OpenGraphicFile(file, files, name, kinds);
    if (!loader)
        return Answer(result, -1);
    int32_t read = -1;
    loader->ReadHeader(&read, &file, &destination);
    if (read != 0)
        return Answer(result, -1);
    // The file's pitch no longer fits once the pixel size changes: a 100 pixel wide 8-bit image
    // has rows of 100 bytes, but needs 400 in a 4-byte format.
    if (format) {
        destination.format = *format;
        destination.pitch = destination.width * int32_t(format->BytesPerPixel());
    }
    destination.Allocate(); // a failure leaves no buffer, which ReadImage refuses
    loader->ReadImage(&read, &destination, &file, nullptr);
    if (read != 0) {
        destination.Free();
        return Answer(result, -1);
    }
    return Answer(result, 0);
}

void QvImageRowReader::EmitRow()
{
    if (CurrentRow && RowBuffer && CopyLength > 0)
        std::memcpy(CurrentRow, RowBuffer, size_t(CopyLength));
    CurrentRow += RowStep;
}

int32_t QvImageRowReader::ReadRows(int32_t* result, QvSurface* destination, FileSystem::QvFile* file,
                                   QvGraphicFileLoader* loader)
{
    if (!loader || !UsableDestination(destination))
        return Answer(result, -1);
    const QvSurface& source = loader->Header;
    const int64_t destinationBytes = destination->format.BytesPerPixel();
    const int64_t sourceBytes = source.format.BytesPerPixel();
    if (source.width <= 0 || source.height <= 0)
        return Answer(result, -1);
    // The row is converted in place, so the buffer holds the wider of the
    // source row and the converted row.
    const int64_t size = std::max({int64_t(GetRowBufferSize()), destinationBytes * source.width,
                                   sourceBytes * source.width});
    // A 100 pixel wide 8-bit source going to a 4-byte format takes 400 bytes, unless the reader
    // asks for more. The upper bound lets the size fit the int32_t fields below.
    if (size <= 0 || size > INT32_MAX)
        return Answer(result, -1);
    RowBuffer = new (std::nothrow) uint8_t[size_t(size)]();
    if (!RowBuffer)
        return Answer(result, -1);
    RowBufferSize = int32_t(size);
    // A destination narrower than the source cuts off the right-hand pixels, although whole rows
    // are still converted.
    CopyLength = int32_t(destinationBytes * std::min(source.width, destination->width));
    SourceRowBytes = int32_t(sourceBytes * source.width);

    // Every exit after the allocation goes through here, so the buffer is freed once and RowBuffer
    // does not dangle.
    auto finish = [&](int32_t value) {
        delete[] RowBuffer;
        RowBuffer = nullptr;
        return Answer(result, value);
    };

    int32_t status = -1;
    Begin(&status, file);
    if (status != 0)
        return finish(-1);

    // A source shorter than the destination fills only its own rows: the
    // bottom-up walk must not step above row 0.
    const int32_t rows = std::min(source.height, destination->height);
    if (!BottomUp) {
        CurrentRow = destination->data;
        RowStep = destination->pitch;
    } else {
        // Rows arrive from the bottom of the image. With a source 100 high and a destination 60
        // high, Begin has read image row 99, the 40 skips bring in row 59, and writing starts at
        // row 59 and climbs to 0. A source 60 high in a destination 100 high also starts at row
        // 59, with nothing skipped.
        CurrentRow = destination->data + int64_t(rows - 1) * destination->pitch;
        RowStep = -destination->pitch;
        for (int32_t skip = source.height - destination->height; skip > 0; --skip) {
            ReadRow(&status, file);
            if (status != 0)
                return finish(-1);
        }
    }

    PixelConverter converter;
    const bool sameFormat = source.format.Equals(destination->format) != 0;
    if (!sameFormat)
        converter.SetFormats(destination->format, source.format, loader->Palette, 1);
    // Begin has already loaded a row, so each pass emits before it reads. The next row is fetched
    // only if one is still to be written, which makes at most rows - 1 reads here.
    for (int32_t count = 0;;) {
        if (!sameFormat)
            converter.ConvertPixels(RowBuffer, RowBuffer, source.width);
        EmitRow();
        ++count;
        if (count >= rows)
            break;
        ReadRow(&status, file);
        if (status != 0)
            break;
    }
    return finish(0);
}
