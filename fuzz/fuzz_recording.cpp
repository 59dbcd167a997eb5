// Fuzzes packet-recording playback: the input is a recording file. It is
// played back turn by turn over live packets and checked against the
// format's table: a header that names no plain level must be refused and
// leave nothing open; each whole record must replace the live packet byte
// for byte and give its view position; the first damaged or cut record, and
// the end of the file, must end the reading and leave the live packets
// alone. The replayed turns are then recorded again, and the new file must
// hold the same level name, header value and records.
#include "game/loop/PacketRecorder.h"

#include "fixtures/TurnPacketWriter.h"
#include "library/FilePath.h"
#include "library/GameSettings.h"
#include "library/LogFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_recording: mismatch: %s\n", what);
        std::abort();
    }
}

// The run's own folder (on TMPDIR; a memory file system keeps the
// recorder's per-turn flush cheap) becomes the program's folder.
const std::string& Folder()
{
    static std::string folder;
    if (folder.empty()) {
        const char* base = std::getenv("TMPDIR");
        folder = std::string(base && *base ? base : "/tmp") + "/deeps-fuzz-recording-" + std::to_string(::getpid()) + "/";
        std::error_code ec;
        std::filesystem::create_directories(folder + "PacketRecord", ec);
        SetBaseDirectory(folder.c_str());
        SetLogDirectory(folder.c_str());
    }
    return folder;
}

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The header's level name as the table gives it: text ended by a zero byte
// inside the 64-byte field, and a plain file name.
bool PlainLevelName(const uint8_t* field, std::string& name)
{
    const void* zero = std::memchr(field, 0, 64);
    if (!zero)
        return false;
    name.assign(reinterpret_cast<const char*>(field));
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of("\\/:") == std::string::npos;
}

TurnPacket Live(uint32_t turn)
{
    TurnPacket p;
    p.GameTurn = turn;
    p.CommandCount = 1;
    p.Commands[0].Type = 9;
    p.RandomSeed = 0x5EED;
    p.SeedPresent = 1;
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = Folder();
    {
        std::ofstream out(folder + "PacketRecord/input.sav", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CGameSettings game;
    game.SetLevelName(u"Before");
    game.UseProgramFileStamp = 0;
    PacketRecorder recorder(game);

    std::string level;
    const bool headerOk = size >= 68 && PlainLevelName(data, level);
    const int32_t opened = recorder.OpenForPlayback("input", 1, 0);
    Check(opened == (headerOk ? 1 : 0), "header accepted as the table says");
    if (!opened) {
        Check(recorder.GetMode() == PacketRecorder::kIdle, "a refused playback leaves nothing open");
        Check(std::u16string(game.LevelName) == u"Before", "a refused playback keeps the level name");
        return 0;
    }
    Check(recorder.ProgramFileStamp == U32(data + 64), "header value");
    Check(game.UseProgramFileStamp == 1, "stamp switch on");

    // Replay, checking each record against the bytes.
    struct Turn {
        TurnPacket packet;
        PacketRecorder::ViewPosition view;
    };
    std::vector<Turn> replayed;
    size_t offset = 68;
    bool ended = false;
    for (uint32_t turn = 2; turn < 2 + size / 17 + 3; ++turn) {
        TurnPacket live = Live(turn);
        recorder.ProcessTurn(live, {});
        size_t recordSize = 0;
        if (!ended && size - offset >= 17 && data[offset] <= 16) {
            recordSize = 17 + 18 * size_t(data[offset]) + 12;
            if (size - offset < recordSize)
                recordSize = 0;
        }
        if (recordSize == 0) {
            ended = true;
            Check(fixtures::StoredPacketBytes(live) == fixtures::StoredPacketBytes(Live(turn)), "live packet untouched");
            Check(recorder.HasPlaybackEnded(), "reading ended");
            continue;
        }
        const std::vector<uint8_t> stored = fixtures::StoredPacketBytes(live);
        Check(stored.size() == recordSize - 12, "replayed packet size");
        Check(std::memcmp(stored.data(), data + offset, stored.size()) == 0, "replayed packet bytes");
        const uint8_t* view = data + offset + stored.size();
        Check(recorder.PlaybackView.X == static_cast<int32_t>(U32(view)) &&
                  recorder.PlaybackView.Y == static_cast<int32_t>(U32(view + 4)) &&
                  recorder.PlaybackView.Z == static_cast<int32_t>(U32(view + 8)),
              "replayed view position");
        replayed.push_back({live, recorder.PlaybackView});
        offset += recordSize;
    }

    // Record the replay again: same name, same value, same records.
    Check(recorder.OpenForRecording("again") == 1, "recording opens");
    Check(recorder.GetMode() == PacketRecorder::kRecording, "recording");
    for (Turn& t : replayed)
        recorder.ProcessTurn(t.packet, t.view);
    if (replayed.empty()) {
        // The header goes out with the first turn.
        TurnPacket live = Live(2);
        recorder.ProcessTurn(live, {});
        replayed.push_back({live, {}});
    }
    recorder.Close();
    std::ifstream in(folder + "PacketRecord/again.sav", std::ios::binary);
    const std::vector<uint8_t> again((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Check(again.size() >= 68, "recorded header");
    std::vector<uint8_t> name(64, 0);
    std::memcpy(name.data(), level.data(), level.size());
    Check(std::memcmp(again.data(), name.data(), 64) == 0, "recorded level name");
    Check(U32(again.data() + 64) == U32(data + 64), "recorded header value");
    size_t at = 68;
    for (const Turn& t : replayed) {
        const std::vector<uint8_t> stored = fixtures::StoredPacketBytes(t.packet);
        Check(at + stored.size() + 12 <= again.size(), "recorded turn present");
        Check(std::memcmp(again.data() + at, stored.data(), stored.size()) == 0, "recorded turn bytes");
        at += stored.size();
        Check(static_cast<int32_t>(U32(again.data() + at)) == t.view.X &&
                  static_cast<int32_t>(U32(again.data() + at + 4)) == t.view.Y &&
                  static_cast<int32_t>(U32(again.data() + at + 8)) == t.view.Z,
              "recorded view");
        at += 12;
    }
    Check(at == again.size(), "nothing more recorded");
    return 0;
}
