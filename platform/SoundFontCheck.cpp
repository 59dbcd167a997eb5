/*
 * Checks the chunk layout of a SoundFont and answers null when it holds, or a short text naming
 * the first fault found. The file check reads everything into memory under a size limit and hands
 * it to the byte check. That one tests the RIFF header, then walks the form's chunks and, nested
 * within, those of each list. Flags set during the walks are judged only afterwards, so chunk
 * order does not matter. Contents of records and samples are not examined.
 */
#include "platform/SoundFontCheck.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

namespace {

uint32_t U32At(const uint8_t* p)
{
    // Assembled byte by byte as little-endian, so neither the host's byte order nor the alignment
    // of p matters; p needs four readable bytes.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct HydraChunk {
    const char* tag;
    uint32_t recordSize; // bytes
};

constexpr HydraChunk kHydra[] = {{"phdr", 38}, {"pbag", 4}, {"pmod", 10}, {"pgen", 4}, {"inst", 22},
                                 {"ibag", 4},  {"imod", 10}, {"igen", 4}, {"shdr", 46}};
constexpr size_t kHydraCount = sizeof kHydra / sizeof kHydra[0];

// Walks the chunks of [begin, end): each 8-byte header and its body inside,
// a pad byte after an odd body (missing only at the very end). Calls visit
// (tag, body, size) for each; a visit that answers a fault stops the walk.
template <typename Visit>
const char* Walk(const uint8_t* begin, const uint8_t* end, Visit&& visit)
{
    const uint8_t* at = begin;
    while (at < end) {
        if (end - at < 8)
            return "a chunk header runs past its list";
        const uint32_t size = U32At(at + 4);
        // The size is compared with the room left, not added to the pointer first, so no pointer
        // beyond end is formed. The test above keeps the subtraction from going negative.
        if (uint64_t(size) > uint64_t(end - at - 8))
            return "a chunk runs past its list";
        if (const char* fault = visit(at, at + 8, size))
            return fault;
        // A body of 5 bytes moves on by 13, then by 1 more for its pad byte.
        at += 8 + uint64_t(size);
        if ((size & 1) && at < end)
            ++at;
    }
    return nullptr;
}

} // namespace

const char* CheckSoundFontBytes(const uint8_t* data, size_t size)
{
    if (!data || size < 12)
        return "too short for a RIFF form";
    if (std::memcmp(data, "RIFF", 4) != 0)
        return "not a RIFF file";
    const uint32_t riffSize = U32At(data + 4);
    // Bytes after the form are allowed and ignored; size is at least 12 here, so size - 8 cannot
    // wrap.
    if (uint64_t(riffSize) > size - 8)
        return "the RIFF form runs past the end of the file";
    if (riffSize < 4 || std::memcmp(data + 8, "sfbk", 4) != 0)
        return "not a SoundFont (no \"sfbk\" form)";
    const uint8_t* formEnd = data + 8 + riffSize;

    // Kept outside both walks, so a chunk repeated in a second "pdta" list also counts as a
    // duplicate.
    bool hasHydra[kHydraCount] = {};
    bool hasPdta = false;
    bool hasSamples = false;
    const char* fault = Walk(data + 12, formEnd, [&](const uint8_t* header, const uint8_t* body, uint32_t bodySize)
                                                     -> const char* {
        if (std::memcmp(header, "LIST", 4) != 0)
            return nullptr; // a chunk of its own, inside the form: passed over
        if (bodySize < 4)
            return "a list without its type";
        const bool pdta = std::memcmp(body, "pdta", 4) == 0;
        const bool sdta = std::memcmp(body, "sdta", 4) == 0;
        hasPdta = hasPdta || pdta;
        // Skips the 4-byte list type; a fault from this inner walk is returned through the outer
        // one and ends both.
        return Walk(body + 4, body + bodySize, [&](const uint8_t* sub, const uint8_t*, uint32_t subSize)
                                                   -> const char* {
            if (sdta && std::memcmp(sub, "smpl", 4) == 0) {
                hasSamples = true;
                return subSize % 2 == 0 ? nullptr : "sample data of an odd length";
            }
            if (!pdta)
                return nullptr;
            for (size_t i = 0; i < kHydraCount; ++i) {
                if (std::memcmp(sub, kHydra[i].tag, 4) != 0)
                    continue;
                if (hasHydra[i])
                    return "a hydra chunk twice";
                hasHydra[i] = true;
                // For "phdr", 76 bytes pass as two records of 38, while 80 fail.
                if (subSize == 0 || subSize % kHydra[i].recordSize != 0)
                    return "a hydra chunk is not a whole number of its records";
            }
            return nullptr;
        });
    });
    if (fault)
        return fault;
    if (!hasPdta)
        return "no preset data (\"pdta\")";
    for (bool has : hasHydra)
        if (!has)
            return "a hydra chunk is missing";
    if (!hasSamples)
        return "no sample data (\"smpl\")";
    return nullptr;
}

const char* CheckSoundFontFile(const char* path)
{
    if (!path)
        return "no file name";
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return "cannot be opened";
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t got;
    const char* fault = nullptr;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        // Tested before appending, so bytes never outgrows the limit; a file of exactly that size
        // is accepted.
        if (bytes.size() + got > kSoundFontMaxBytes) {
            fault = "larger than a SoundFont may be";
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    // fread gives 0 both at the end of the file and on an error; only ferror tells them apart, and
    // it must be asked before fclose.
    if (!fault && std::ferror(file))
        fault = "cannot be read";
    std::fclose(file);
    if (fault)
        return fault;
    return CheckSoundFontBytes(bytes.data(), bytes.size());
}

} // namespace platform
