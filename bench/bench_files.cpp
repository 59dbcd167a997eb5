// File layer timings: loading a WAD directory of 10,000 members, exact and
// wildcard member lookups and a wildcard search walked to its end, LZ and
// BILZ member encoding and decoding (MB/s), and small reads through the
// buffered stream.
//
// BILZ is a zlib stream in a small container, so zlib on the same stream
// with the same settings is its reference. The LZ format has no library of
// its own: "LzDecode/zlib_uncompress" times zlib decoding the same payload in
// zlib's format, a speed figure beside ours and not a pair.
#include "library/Codec.h"
#include "library/Stream.h"
#include "library/WadFileStorage.h"

#include "fixtures/TempDir.h"
#include "fixtures/WadWriter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMembers = 10000;

std::string MemberName(int i)
{
    char name[64];
    std::snprintf(name, sizeof name, "Folder%02d/Member%05d.dat", i % 50, i);
    return name;
}

// One archive for the whole run.
struct Archive {
    fixtures::TempDir dir;
    std::string path;
    Archive()
    {
        fixtures::WadWriter writer(2);
        for (int i = 0; i < kMembers; ++i)
            writer.AddPlain(MemberName(i), std::vector<uint8_t>(size_t(16 + i % 64), uint8_t(i)));
        path = dir.File("bench.wad");
        writer.WriteTo(path);
    }
};

Archive& TheArchive()
{
    static Archive archive;
    return archive;
}

// About 1 MB of text-like data: words chosen by a fixed generator.
std::vector<uint8_t> Payload()
{
    static const char* words[] = {"imp ", "ogre ", "dig ", "gold ", "tile ", "claim ", "heart ", "portal ",
                                  "lair ", "hatchery ", "treasury ", "library ", "dragon ", "the ", "and ", "of "};
    std::vector<uint8_t> out;
    uint32_t x = 12345;
    while (out.size() < (1u << 20)) {
        x = x * 1664525u + 1013904223u;
        for (const char* p = words[(x >> 24) & 15]; *p; ++p)
            out.push_back(uint8_t(*p));
        if (((x >> 16) & 255) == 0)
            out.push_back(uint8_t(x));
    }
    out.resize(1u << 20);
    return out;
}

void BM_WadDirectoryLoad(benchmark::State& state)
{
    Archive& archive = TheArchive();
    for (auto _ : state) {
        QvWadFileStorage wad;
        int32_t result;
        wad.Open(&result, archive.path.c_str());
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_WadDirectoryLoad)->Unit(benchmark::kMillisecond);

void BM_WadExactLookup(benchmark::State& state)
{
    QvWadFileStorage wad;
    int32_t result;
    wad.Open(&result, TheArchive().path.c_str());
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i)
        names.push_back(MemberName((i * 7919) % kMembers));
    QvFindData record;
    size_t n = 0;
    for (auto _ : state) {
        wad.FindFirst(&result, names[n++ % names.size()].c_str(), &record);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_WadExactLookup);

void BM_WadMemberOpenAndRead(benchmark::State& state)
{
    QvWadFileStorage wad;
    int32_t result;
    wad.Open(&result, TheArchive().path.c_str());
    uint8_t buffer[128];
    int i = 0;
    for (auto _ : state) {
        QvDiscFile file;
        wad.OpenFile(&result, &file, MemberName((i++ * 7919) % kMembers).c_str(), kModeRead, 0);
        benchmark::DoNotOptimize(file.Read(buffer, sizeof buffer));
    }
}
BENCHMARK(BM_WadMemberOpenAndRead);

void BM_WadWildcardLookup(benchmark::State& state)
{
    QvWadFileStorage wad;
    int32_t result;
    wad.Open(&result, TheArchive().path.c_str());
    QvFindData record;
    for (auto _ : state) {
        wad.FindFirst(&result, "folder07\\member09*.d?t", &record);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_WadWildcardLookup);

void BM_LzDecode_ours(benchmark::State& state)
{
    std::vector<uint8_t> data = Payload();
    QvLzCodec codec;
    std::vector<uint8_t> packed(QvLzCodec::MaxEncodedSize(uint32_t(data.size())));
    packed.resize(codec.Encode(packed.data(), packed.size(), data.data(), uint32_t(data.size()), nullptr));
    std::vector<uint8_t> out(data.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(codec.Decode(out.data(), out.size(), packed.data(), packed.size(), nullptr));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_LzDecode_ours)->Name("LzDecode/ours")->Unit(benchmark::kMicrosecond);

// zlib's uncompress of the same payload in zlib's own format: another
// format, so a speed figure beside ours, not a pair.
void BM_LzDecode_zlib(benchmark::State& state)
{
    std::vector<uint8_t> data = Payload();
    uLongf packedSize = compressBound(uLong(data.size()));
    std::vector<uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, data.data(), uLong(data.size()));
    std::vector<uint8_t> out(data.size());
    for (auto _ : state) {
        uLongf outSize = uLongf(out.size());
        benchmark::DoNotOptimize(uncompress(out.data(), &outSize, packed.data(), packedSize));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_LzDecode_zlib)->Name("LzDecode/zlib_uncompress")->Unit(benchmark::kMicrosecond);

void BM_LzEncode(benchmark::State& state)
{
    std::vector<uint8_t> data = Payload();
    QvLzCodec codec;
    std::vector<uint8_t> workspace(codec.EncodeWorkspaceSize());
    std::vector<uint8_t> packed(QvLzCodec::MaxEncodedSize(uint32_t(data.size())));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            codec.Encode(packed.data(), packed.size(), data.data(), uint32_t(data.size()), workspace.data()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_LzEncode)->Name("LzEncode")->Unit(benchmark::kMicrosecond);

struct BilzData {
    std::vector<uint8_t> data = Payload();
    std::vector<uint8_t> container;
    BilzData()
    {
        container.resize(data.size() + 1024);
        uint32_t n = GetZlibCodec()->Encode(container.data(), container.size(), data.data(), uint32_t(data.size()), nullptr);
        container.resize(n);
    }
};

void BM_BilzDecode_ours(benchmark::State& state)
{
    BilzData bilz;
    std::vector<uint8_t> out(bilz.data.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            GetZlibCodec()->Decode(out.data(), out.size(), bilz.container.data(), bilz.container.size(), nullptr));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bilz.data.size()));
}
BENCHMARK(BM_BilzDecode_ours)->Name("BilzDecode/ours")->Unit(benchmark::kMicrosecond);

// The same zlib stream (the container without its 28-byte header).
void BM_BilzDecode_reference(benchmark::State& state)
{
    BilzData bilz;
    std::vector<uint8_t> out(bilz.data.size());
    for (auto _ : state) {
        uLongf outSize = uLongf(out.size());
        benchmark::DoNotOptimize(uncompress(out.data(), &outSize, bilz.container.data() + QvZlibCodec::kHeaderSize,
                                            uLong(bilz.container.size() - QvZlibCodec::kHeaderSize)));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bilz.data.size()));
}
BENCHMARK(BM_BilzDecode_reference)->Name("BilzDecode/reference")->Unit(benchmark::kMicrosecond);

void BM_BilzEncode_ours(benchmark::State& state)
{
    std::vector<uint8_t> data = Payload();
    QvCodec* codec = GetZlibCodec();
    std::vector<uint8_t> workspace(codec->EncodeWorkspaceSize());
    std::vector<uint8_t> container(data.size() + 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            codec->Encode(container.data(), container.size(), data.data(), uint32_t(data.size()), workspace.data()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_BilzEncode_ours)->Name("BilzEncode/ours")->Unit(benchmark::kMicrosecond);

// zlib's deflate with the container's settings (default level, 32 KB window,
// memory level 9) into a buffer of the same size.
void BM_BilzEncode_reference(benchmark::State& state)
{
    std::vector<uint8_t> data = Payload();
    std::vector<uint8_t> out(data.size() + 1024);
    for (auto _ : state) {
        z_stream stream{};
        deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
        stream.next_in = data.data();
        stream.avail_in = uInt(data.size());
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        benchmark::DoNotOptimize(deflate(&stream, Z_FINISH));
        deflateEnd(&stream);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_BilzEncode_reference)->Name("BilzEncode/reference")->Unit(benchmark::kMicrosecond);

// A wildcard search over the archive walked to its end with FindNext: the
// 200 members of one folder among 10,000.
void BM_WadFindNext(benchmark::State& state)
{
    QvWadFileStorage wad;
    int32_t result;
    wad.Open(&result, TheArchive().path.c_str());
    QvFindData record;
    int64_t found = 0;
    for (auto _ : state) {
        for (wad.FindFirst(&result, "folder07\\*", &record); result == 0; wad.FindNext(&result, &record))
            ++found;
    }
    state.SetItemsProcessed(found);
}
BENCHMARK(BM_WadFindNext)->Unit(benchmark::kMicrosecond);

// 16-byte reads over a 1 MB file: through the buffered stream, and straight
// from the file stream for comparison.
void SmallReads(benchmark::State& state, bool buffered)
{
    fixtures::TempDir dir;
    std::vector<uint8_t> data = Payload();
    std::string path = dir.File("small.bin");
    fixtures::WriteFileBytes(path, data.data(), data.size());
    QvDiscFile file;
    int32_t result;
    file.Open(&result, path.c_str(), kModeRead);
    if (buffered) {
        auto* stream = new QvBufferedStream;
        stream->Allocate(&result, 4096);
        file.SetStream(stream);
    }
    uint8_t buffer[16];
    for (auto _ : state) {
        if (file.Read(buffer, sizeof buffer) != int32_t(sizeof buffer))
            file.Seek(0, 0);
        benchmark::DoNotOptimize(buffer[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 16);
}
void BM_SmallReadsBuffered(benchmark::State& state) { SmallReads(state, true); }
void BM_SmallReadsUnbuffered(benchmark::State& state) { SmallReads(state, false); }
BENCHMARK(BM_SmallReadsBuffered);
BENCHMARK(BM_SmallReadsUnbuffered);

} // namespace
