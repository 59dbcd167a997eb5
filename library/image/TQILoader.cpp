#include "library/image/TQILoader.h"

int32_t QvTQILoader::ReadHeaderFrom(int32_t* result, FileSystem::QvFile*, QvSurface*)
{
    if (result)
        *result = -1;
    return -1;
}

int32_t QvTQILoader::ReadImageFrom(int32_t* result, QvSurface*, FileSystem::QvFile*, QvSurface*)
{
    if (result)
        *result = -1;
    return -1;
}

bool QvTQILoader::IsOwnFormat(FileSystem::QvFile*)
{
    return true;
}
