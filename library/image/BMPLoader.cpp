#include "library/image/BMPLoader.h"

#include "library/DiscFile.h"

int32_t QvBMPLoader::ReadHeaderFrom(int32_t* result, FileSystem::QvFile*, QvSurface*)
{
    if (result)
        *result = -1;
    return -1;
}

int32_t QvBMPLoader::ReadImageFrom(int32_t* result, QvSurface*, FileSystem::QvFile*, QvSurface*)
{
    if (result)
        *result = -1;
    return -1;
}

bool QvBMPLoader::IsOwnFormat(FileSystem::QvFile* file)
{
    if (!file || file->GetSize() < 2)
        return false;
    uint8_t magic[2] = {};
    return file->Read(magic, 2) == 2 && magic[0] == 0x42 && magic[1] == 0x4D;
}
