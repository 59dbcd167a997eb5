#pragma once
// Shared helpers of the world data tests: a temporary folder that also takes
// the message log, and a recorder that installs callbacks for every kind and
// keeps what they receive.
#include "game/world/WorldDataReader.h"
#include "library/ErrorReport.h"
#include "library/LogFile.h"

#include "fixtures/TempDir.h"
#include "fixtures/WorldDataWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace worlddatatest {

// What one callback received.
struct Call {
    int32_t kind = 0;  // chunk id (100 for map header and tiles)
    std::string what;  // "header", "record", "tile"
    int32_t column = 0;
    int32_t row = 0;
    std::vector<uint8_t> bytes;
};

struct Recorder {
    std::vector<Call> calls;
    std::vector<std::pair<int32_t, int32_t>> progress;  // (code, has-callback)
    int32_t refuseAfter = -1;  // records answered 1 before the next is refused (-1: never)

    std::vector<Call> Of(int32_t kind, const std::string& what) const
    {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.kind == kind && c.what == what)
                out.push_back(c);
        return out;
    }
};

// User value of one kind's callbacks.
struct KindUser {
    Recorder* recorder = nullptr;
    int32_t chunkId = 0;
    int32_t headerSize = 0;
    int32_t recordSize = 0;
};

inline int32_t OnHeader(const uint8_t* header, void* user)
{
    auto* u = static_cast<KindUser*>(user);
    u->recorder->calls.push_back({u->chunkId, "header", 0, 0, std::vector<uint8_t>(header, header + u->headerSize)});
    return 1;
}

inline int32_t OnRecord(const uint8_t* record, void* user)
{
    auto* u = static_cast<KindUser*>(user);
    Recorder& r = *u->recorder;
    if (r.refuseAfter == 0)
        return 0;
    if (r.refuseAfter > 0)
        --r.refuseAfter;
    r.calls.push_back({u->chunkId, "record", 0, 0, std::vector<uint8_t>(record, record + u->recordSize)});
    return 1;
}

inline int32_t OnTile(int32_t column, int32_t row, const uint8_t* record, void* user)
{
    auto* u = static_cast<KindUser*>(user);
    u->recorder->calls.push_back({100, "tile", column, row, std::vector<uint8_t>(record, record + 16)});
    return 1;
}

inline int32_t OnProgress(int32_t code, int32_t hasCallback, void* user)
{
    static_cast<Recorder*>(user)->progress.emplace_back(code, hasCallback);
    return 0;
}

// Callback sizes by chunk id, from the format's tables (four bytes a present
// flag, then the stored record at its current size).
inline int32_t CallbackSizeOf(int32_t chunkId)
{
    switch (chunkId) {
    case 110: return 46 * 4 + 552;
    case 120: return 53 * 4 + 1055;
    case 130: return 42 * 4 + 579;
    case 140: return 29 * 4 + 616;
    case 150: return 30 * 4 + 406;
    case 160: return 20 * 4 + 266;
    case 170: return 252 * 4 + 5449;
    case 180: return 8 * 4 + 205;
    case 230: return 4 * 4 + 16;
    case 240: return 32 * 4 + 894;
    case 250: return 27 * 4 + 182;
    case 260: return 34 * 4 + 239;
    case 270: return 45 * 4 + 246;
    default: return 0;
    }
}

inline constexpr int32_t kCountedKinds[] = {110, 120, 130, 140, 150, 160, 170, 180, 230, 240, 250, 260, 270};

// A callback set with every counted kind and the map installed.
class FullSet {
public:
    explicit FullSet(Recorder& recorder, bool records = true)
    {
        for (int32_t id : kCountedKinds) {
            KindUser& u = m_users[Index(id)];
            u = {&recorder, id, 28, CallbackSizeOf(id)};
            WorldDataReader::Kind* callbacks = set.CallbacksOf(id);
            callbacks->Header = &OnHeader;
            callbacks->Record = records ? &OnRecord : nullptr;
            callbacks->User = &u;
        }
        m_map = {&recorder, 100, 8, 16};
        set.Map.Header = &OnHeader;
        set.Map.Tile = records ? &OnTile : nullptr;
        set.Map.User = &m_map;
        set.Progress.Callback = &OnProgress;
        set.Progress.User = &recorder;
    }
    FullSet(const FullSet&) = delete;
    FullSet& operator=(const FullSet&) = delete;

    WorldDataReader set;

private:
    static size_t Index(int32_t id)
    {
        for (size_t i = 0; i < std::size(kCountedKinds); ++i)
            if (kCountedKinds[i] == id)
                return i;
        return 0;
    }
    KindUser m_users[std::size(kCountedKinds)];
    KindUser m_map;
};

// A temporary folder that also receives the message log for the test.
class WorldDataTest : public ::testing::Test {
protected:
    fixtures::TempDir dir;
    std::string savedLogFolder;

    void SetUp() override
    {
        savedLogFolder = GetLogDirectory();
        g_LibraryLogs.CloseLogs();
        SetLogDirectory(dir.Path().c_str());
    }
    void TearDown() override
    {
        g_LibraryLogs.CloseLogs();
        SetLogDirectory(savedLogFolder.c_str());
    }

    std::string Write(const std::string& name, const fixtures::WorldDataWriter& writer)
    {
        std::string path = dir.File(name);
        EXPECT_TRUE(writer.WriteTo(path));
        return path;
    }
    std::string MessageLog()
    {
        std::string text;
        fixtures::ReadFileBytes(dir.File("MESSAGE.LOG"), text);
        return text;
    }
};

} // namespace worlddatatest
