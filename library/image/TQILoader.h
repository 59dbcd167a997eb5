#pragma once
// The loader of the compressed TQI pictures (".444"). Reading comes with the format's
// own decoder; until it lands every read answers -1, so a caller sees a
// missing picture.
#include "library/image/GraphicFileLoader.h"

class QvTQILoader final : public QvGraphicFileLoader {
public:
    int32_t ReadHeaderFrom(int32_t* result, FileSystem::QvFile* file, QvSurface* header) override;
    int32_t ReadImageFrom(int32_t* result, QvSurface* destination, FileSystem::QvFile* file,
                          QvSurface* header) override;
    // always true: the format has no signature.
    bool IsOwnFormat(FileSystem::QvFile* file) override;
};
