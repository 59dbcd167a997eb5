/*
 * Turns the bytes of a resource file into character-set and font-face objects for the resource
 * index. Both loaders work alike: clear the output, find the entry's path for log lines, read the
 * bytes, then hand them to the parser. The output is set only on success, so after a failure it is
 * null.
 */
#include "library/ResourceGfx.h"

#include <string>
#include <vector>

#include "library/CharMap.h"
#include "library/Log.h"
#include "library/ResourceIndex.h"
#include "library/gfx/FontFace.h"
#include "library/gfx/MultiByte.h"

namespace {

class CharSetLoader : public QvResourceLoader {
public:
    int32_t Load(FileSystem::QvFile* file, QvResource** object, uint32_t id, QvResourceIndex* index) override
    {
        *object = nullptr;
        const std::string source = ResourceEntryPath(index, id);
        std::vector<uint8_t> bytes;
        if (ReadResourceBytes(file, "Character set", source.c_str(), bytes) != 0)
            return -1;
        QvMultiByteScheme* scheme = nullptr;
        if (LoadMultiByteSchemeResource(bytes.data(), bytes.size(), &scheme, source.c_str()) != 0)
            return -1;
        *object = scheme;
        return 0;
    }
};

class FontFaceLoader : public QvResourceLoader {
public:
    int32_t Load(FileSystem::QvFile* file, QvResource** object, uint32_t id, QvResourceIndex* index) override
    {
        *object = nullptr;
        const std::string source = ResourceEntryPath(index, id);
        std::vector<uint8_t> bytes;
        if (ReadResourceBytes(file, "Font face", source.c_str(), bytes) != 0)
            return -1;
        // The language's wide converter, when resource 1 is a multi-byte to
        // wide table and already loaded; the face takes its own reference.
        QvWideTable* converter = nullptr;
        QvResource* loaded = nullptr;
        // The converter is optional: without an index, or when resource 1 is not loaded or is of
        // another type, the face is built with a null converter.
        if (index && index->GetLoadedResourceById(1, kResourceWideTable, &loaded) == 0)
            converter = dynamic_cast<QvWideTable*>(loaded);
        QvFontFace* face = nullptr;
        const int answer = LoadFontFaceResource(bytes.data(), bytes.size(), converter, &face, source.c_str());
        // Released only after the face is built, because converter points to this same object.
        // Testing loaded rather than converter also releases a resource that failed the cast.
        if (loaded)
            loaded->Release();
        if (answer != 0 || !face)
            return -1;
        *object = face;
        return 0;
    }
};

} // namespace

QvResourceLoader* GetCharSetLoader()
{
    // One loader, built at the first call, serves every caller. It has static storage, so callers
    // must not delete it.
    static CharSetLoader loader;
    return &loader;
}

QvResourceLoader* GetFontFaceLoader()
{
    static FontFaceLoader loader;
    return &loader;
}
