/*
 * Reads Windows BMP files into rows of palette indices or 24-bit pixels. QvBMPLoader is the entry
 * point: for an image it makes a fresh BMPRowReader, has it check the headers and fill the
 * loader's palette, and then runs the inherited ReadRows. ReadHeader must succeed first, because
 * Begin, ReadRow and GetRowBufferSize all work from the sizes it stores. Plain rows are read from
 * the file one at a time, while run-length data is loaded whole and decoded from memory.
 */
#include "library/image/BMPLoader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "library/DiscFile.h"
#include "library/Log.h"
#include "library/Stream.h"

namespace {

// Gives the status both as return value and through result, which may be null.
int32_t Answer(int32_t* result, int32_t value)
{
    if (result)
        *result = value;
    return value;
}

// Built byte by byte, so neither the processor's byte order nor the pointer's alignment matters.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// A refused file: one log line, -1.
int32_t Refuse(int32_t* result, const char* why)
{
    LogMessage("BMP: %s\n", why);
    return Answer(result, -1);
}

// The 14-byte file header of the file being read (one read at a time).
uint8_t FileHeader[14];

constexpr uint32_t kBmpType = 0x4D42;
constexpr uint32_t kInfoHeaderSize = 40;

} // namespace

int32_t BMPRowReader::ReadHeader(int32_t* result, FileSystem::QvFile* file, QvBMPLoader* loader, QvSurface* header)
{
    if (!file || !loader)
        return Answer(result, -1);
    const int32_t fileSize = file->GetSize();
    // The size field must equal the file's real size exactly, so a file with extra bytes at its
    // end is refused as well.
    if (file->Read(FileHeader, 14) != 14 || Le16(FileHeader) != kBmpType ||
        Le32(FileHeader + 2) != uint32_t(fileSize))
        return Refuse(result, "no BM header of the file's size");
    uint8_t info[kInfoHeaderSize];
    if (file->Read(info, int32_t(kInfoHeaderSize)) != int32_t(kInfoHeaderSize))
        return Refuse(result, "short info header");
    // Copied before the checks, so InfoHeader also shows the header of a file refused just below.
    std::memcpy(loader->InfoHeader, info, sizeof info);
    const int32_t width = int32_t(Le32(info + 4));
    const int32_t height = int32_t(Le32(info + 8));
    const int32_t bits = Le16(info + 14);
    // Heights of zero or less are refused, which rules out top-down images. The size limit also
    // keeps the later 32-bit row arithmetic small: 16384 pixels of 24 bits take 49152 bytes.
    if (Le32(info) != kInfoHeaderSize || width <= 0 || height <= 0 || width > kBmpMaxDimension ||
        height > kBmpMaxDimension || Le16(info + 12) != 1 || (bits != 4 && bits != 8 && bits != 24))
        return Refuse(result, "unsupported info header, size or depth");
    m_width = width;
    m_height = height;
    m_bitsPerPixel = bits;
    m_compression = Le32(info + 16);
    m_imageSize = Le32(info + 20);
    const uint32_t dataOffset = Le32(FileHeader + 10);

    // The colour table: more entries than the palette holds are refused, and
    // a file without one leaves a cleared palette, not an earlier file's.
    loader->PalettePresent = 0;
    if (bits != 24) {
        const uint32_t colours = Le32(info + 32);
        if (colours > 256)
            return Refuse(result, "more than 256 colours");
        std::fill(std::begin(loader->Palette), std::end(loader->Palette), QvPaletteEntry{});
        if (colours > 0) {
            const int32_t bytes = int32_t(colours * 4);
            // A short read returns with PalettePresent still 0, though some entries may have been
            // filled.
            if (file->Read(loader->Palette, bytes) != bytes)
                return Refuse(result, "short colour table");
            // The file stores blue before red, so the two are exchanged after the raw read.
            for (uint32_t i = 0; i < colours; ++i)
                std::swap(loader->Palette[i].red, loader->Palette[i].blue);
            loader->PalettePresent = 1;
        }
    }

    QvSurface& target = header ? *header : loader->Header;
    target.format = bits == 24 ? PixelFormatRGB888 : PixelFormat8Palette;
    target.data = nullptr;
    target.width = width;
    target.height = height;
    // 4-bit images are expanded to one byte per pixel, so their pitch is the same as for 8 bits.
    target.pitch = width * (bits == 24 ? 3 : 1);
    if (&target != &loader->Header)
        loader->Header = target;

    // Run-length coded data is read in one piece: it must lie in the file.
    if (m_compression == 1 && (dataOffset > uint32_t(fileSize) || m_imageSize > uint32_t(fileSize) - dataOffset))
        return Refuse(result, "run-length data past the file's end");
    if (dataOffset > uint32_t(INT32_MAX) || file->Seek(int32_t(dataOffset), kSeekSet) != int32_t(dataOffset))
        return Refuse(result, "pixel data offset past the file's end");
    return Answer(result, 0);
}

// Prepares the row state and then reads the first row itself, so on success the row buffer already
// holds a row.
int32_t BMPRowReader::Begin(int32_t* result, FileSystem::QvFile* file)
{
    if (m_compression != 0 && !(m_compression == 1 && m_bitsPerPixel == 8))
        return Refuse(result, "unsupported compression");
    BottomUp = m_height > 0;
    if (m_compression == 0) {
        // Rows are padded to four bytes. Five 4-bit pixels take (20 + 4) / 8 = 3 bytes, stored as
        // 4; three 24-bit pixels take 9, stored as 12.
        const int64_t bytes = m_bitsPerPixel == 4 ? (int64_t(m_width) * 4 + 4) / 8
                                                  : int64_t(m_width) * m_bitsPerPixel / 8;
        m_stride = int32_t((bytes + 3) & ~int64_t(3));
        m_rowsRemaining = m_height;
    } else {
        if (m_imageSize == 0)
            return Refuse(result, "run-length data of 0 bytes");
        m_coded.reset(new (std::nothrow) uint8_t[m_imageSize]);
        if (!m_coded || !file || file->Read(m_coded.get(), int32_t(m_imageSize)) != int32_t(m_imageSize)) {
            // Dropping the buffer makes any later DecodeRle8Row answer -1 instead of decoding
            // partial data.
            m_coded.reset();
            return Refuse(result, "short run-length data");
        }
        m_position = 0;
        m_pendingRows = 0;
        m_pendingColumn = 0;
        m_ended = false;
    }
    return ReadRow(result, file);
}

int32_t BMPRowReader::ReadRow(int32_t* result, FileSystem::QvFile* file)
{
    if (m_compression == 1)
        return DecodeRle8Row(result);
    // Plain rows follow one another in the file, so its position must not be moved between calls.
    if (m_rowsRemaining <= 0 || !file || m_stride > RowBufferSize || file->Read(RowBuffer, m_stride) != m_stride)
        return Answer(result, -1);
    --m_rowsRemaining;
    if (m_bitsPerPixel == 4) {
        // Expanded in place from the end: byte k holds pixels 2k (high
        // nibble) and 2k + 1 (low nibble).
        for (int32_t k = (m_width + 1) / 2 - 1; k >= 0; --k) {
            const uint8_t both = RowBuffer[k];
            RowBuffer[2 * k + 1] = both & 0x0F;
            RowBuffer[2 * k] = uint8_t(both >> 4);
        }
    }
    return Answer(result, 0);
}

// Decodes up to the code that finishes a row. The buffer is not cleared first, so pixels a row
// skips keep the values of the row before. Meeting the end of the image still answers 0 for the
// current row; the next call answers -1.
int32_t BMPRowReader::DecodeRle8Row(int32_t* result)
{
    if (m_ended || !m_coded)
        return Answer(result, -1);
    if (m_pendingRows > 0) {
        --m_pendingRows; // the buffer repeats the last decoded row
        return Answer(result, 0);
    }
    // Codes are cut at the row's end; codes past the data end the image.
    const uint32_t size = m_imageSize;
    const uint8_t* coded = m_coded.get();
    int32_t column = m_pendingColumn;
    m_pendingColumn = 0;
    for (;;) {
        // m_position never exceeds size, so this subtraction cannot wrap.
        if (size - m_position < 2) {
            m_ended = true;
            return Answer(result, 0);
        }
        const uint8_t count = coded[m_position];
        const uint8_t value = coded[m_position + 1];
        m_position += 2;
        if (count > 0) {
            // With width 10 and column 8, a run of 5 writes 2 pixels and leaves column at 10.
            // Further runs are then consumed without writing until a code ends the row.
            const int32_t n = std::min<int32_t>(count, m_width - column);
            if (n > 0)
                std::memset(RowBuffer + column, value, size_t(n));
            column = std::min(column + count, m_width);
            continue;
        }
        if (value == 0)
            return Answer(result, 0);
        if (value == 1) {
            m_ended = true;
            return Answer(result, 0);
        }
        if (value == 2) {
            if (size - m_position < 2) {
                m_ended = true;
                return Answer(result, 0);
            }
            const uint8_t dx = coded[m_position];
            const uint8_t dy = coded[m_position + 1];
            m_position += 2;
            column = std::min(column + dx, m_width);
            if (dy == 0)
                continue;
            // A move down finishes this row. With dy = 3 the next two calls repeat the buffer, and
            // the one after resumes decoding at the saved column.
            m_pendingColumn = column;
            m_pendingRows = dy - 1;
            return Answer(result, 0);
        }
        // Absolute run of value bytes, padded to an even length.
        const uint32_t padded = value + (value & 1u);
        if (size - m_position < value) {
            m_ended = true;
            return Answer(result, 0);
        }
        const int32_t n = std::min<int32_t>(value, m_width - column);
        if (n > 0)
            std::memcpy(RowBuffer + column, coded + m_position, size_t(n));
        column = std::min(column + value, m_width);
        // The last run's padding byte may be missing from the data, so the step is limited to what
        // remains.
        m_position += std::min(padded, size - m_position);
    }
}

// 4-bit rows need a byte per pixel for the expansion in ReadRow, not just the stride: width 5
// gives 12 bytes, though only 4 are read.
int32_t BMPRowReader::GetRowBufferSize()
{
    if (m_bitsPerPixel == 4)
        return (m_width + 7) & ~3;
    return int32_t(((int64_t(m_width) * m_bitsPerPixel / 8) + 3) & ~int64_t(3));
}

int32_t QvBMPLoader::ReadHeaderFrom(int32_t* result, FileSystem::QvFile* file, QvSurface* header)
{
    BMPRowReader reader;
    return reader.ReadHeader(result, file, this, header);
}

int32_t QvBMPLoader::ReadImageFrom(int32_t* result, QvSurface* destination, FileSystem::QvFile* file,
                                   QvSurface* header)
{
    BMPRowReader reader;
    int32_t status = -1;
    reader.ReadHeader(&status, file, this, header);
    if (status != 0)
        return Answer(result, -1);
    return reader.ReadRows(result, destination, file, this);
}

// Reads from the current position and leaves the file two bytes further on. ReadHeader also starts
// where the file stands, so the file has to be rewound before loading.
bool QvBMPLoader::IsOwnFormat(FileSystem::QvFile* file)
{
    if (!file || file->GetSize() < 2)
        return false;
    uint8_t magic[2] = {};
    return file->Read(magic, 2) == 2 && Le16(magic) == kBmpType;
}
