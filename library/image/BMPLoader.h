#pragma once
// The loader of Windows BMP files (".bmp"). Reading comes with the format's
// own decoder; until it lands every read answers -1, so a caller sees a
// missing picture.
#include "library/image/GraphicFileLoader.h"

class QvBMPLoader final : public QvGraphicFileLoader {
public:
    int32_t ReadHeaderFrom(int32_t* result, FileSystem::QvFile* file, QvSurface* header) override;
    int32_t ReadImageFrom(int32_t* result, QvSurface* destination, FileSystem::QvFile* file,
                          QvSurface* header) override;
    // a file of at least 2 bytes whose first 16-bit word is 0x4D42 ("BM").
    bool IsOwnFormat(FileSystem::QvFile* file) override;
};
