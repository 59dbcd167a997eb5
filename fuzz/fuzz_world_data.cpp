// Fuzzes the world data reader: the input is written to a temporary ".vwd"
// file and read with every callback of the set installed, each callback
// reading every byte it is given. Any result is fine; a crash, hang or
// overrun is not, and neither is a callback record of the wrong size or a
// present flag that is not 1.
#include "game/world/DefinitionRecords.h"
#include "game/world/WorldDataReader.h"
#include "library/ErrorReport.h"
#include "library/LogFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string TempFolder()
{
    static std::string folder;
    if (folder.empty()) {
        const char* base = std::getenv("TMPDIR");
        folder = std::string(base && *base ? base : "/tmp") + "/";
    }
    return folder;
}

std::string TempPath()
{
    static std::string path;
    if (path.empty())
        path = TempFolder() + "deeps-fuzz-world-data-" + std::to_string(::getpid()) + ".vwd";
    return path;
}

volatile uint32_t g_sink = 0;

void Touch(const uint8_t* bytes, int32_t size)
{
    uint32_t sum = 0;
    for (int32_t i = 0; i < size; ++i)
        sum += bytes[i];
    g_sink = g_sink + sum;
}

struct KindUser {
    int32_t headerSize;
    int32_t recordSize;
    int32_t flagCount;
};

int32_t OnHeader(const uint8_t* header, void* user)
{
    Touch(header, static_cast<KindUser*>(user)->headerSize);
    return 1;
}

int32_t OnRecord(const uint8_t* record, void* user)
{
    const KindUser& u = *static_cast<KindUser*>(user);
    Touch(record, u.recordSize);
    for (int32_t i = 0; i < u.flagCount; ++i)
        if (RecordFlag(record, i) != 1)
            std::abort();
    return 1;
}

int32_t OnTile(int32_t column, int32_t row, const uint8_t* record, void* user)
{
    if (column < 0 || row < 0 || record[15] != 0)
        std::abort();
    return OnRecord(record, user);
}

int32_t OnOtherThing(int32_t, const uint8_t* bytes, int32_t size, void*)
{
    Touch(bytes, size);
    return 1;
}

int32_t OnProgress(int32_t code, int32_t hasCallback, void*)
{
    if (code < 7 || code > 32 || (hasCallback != 0 && hasCallback != 1))
        std::abort();
    return 0;
}

struct FullSet {
    WorldDataReader set;
    KindUser kinds[16] = {};
    KindUser map = {8, kMapTileCallbackSize, kMapTileFlagCount};
    // The level kinds' records are not read yet; their callbacks are
    // installed so that they are exercised as soon as they are.
    KindUser level = {32, 0, 0};

    FullSet()
    {
        size_t n = 0;
        for (const WorldDataKind& kind : CountedKinds()) {
            kinds[n] = {28, kind.CallbackSize(), kind.flagCount};
            WorldDataReader::Kind* callbacks = set.CallbacksOf(kind.chunkId);
            callbacks->Header = &OnHeader;
            callbacks->Record = &OnRecord;
            callbacks->User = &kinds[n];
            ++n;
        }
        set.Progress.Callback = &OnProgress;
        set.Map.Header = &OnHeader;
        set.Map.Tile = &OnTile;
        set.Map.User = &map;
        set.Things.Header = &OnHeader;
        for (auto& record : set.Things.Record)
            record = &OnRecord;
        set.Things.Other = &OnOtherThing;
        set.Things.User = &level;
        set.Triggers.Header = &OnHeader;
        set.Triggers.When = &OnRecord;
        set.Triggers.Action = &OnRecord;
        set.Triggers.User = &level;
        set.Level.Header = &OnHeader;
        set.Level.Information = &OnRecord;
        set.Level.FileEntry = &OnRecord;
        set.Level.CreatureType = &OnRecord;
        set.Level.User = &level;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool logsMoved = false;
    if (!logsMoved) {
        // Failure lines go to a log in the temporary folder, started afresh
        // for every input so that it stays small.
        SetLogDirectory(TempFolder().c_str());
        logsMoved = true;
    }
    g_LibraryLogs.CloseLogs();

    const std::string path = TempPath();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    if (size)
        std::fwrite(data, 1, size, out);
    std::fclose(out);

    static FullSet full;
    WorldDataResult result = WorldDataResult::Ok;
    const int32_t read = full.set.ReadFile(path.c_str(), &result);
    if ((read == 1) != (result == WorldDataResult::Ok))
        std::abort();
    std::remove(path.c_str());
    return 0;
}
