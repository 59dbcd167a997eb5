// Fuzzes the resource loaders as a language folder reaches them: the input
// gives the files of a folder whose index ("ResIdx.dat", fixed here) lists
// one resource of each loadable kind and one that never loads:
//   id 1  kind 0  "Wide.dat"     multi-byte to wide table
//   id 2  kind 1  "Narrow.dat"   wide to multi-byte map
//   id 3  kind 2  "CharSet.dat"  character set
//   id 4  kind 3  "Strings.dat"  string table
//   id 5  kind 4  "Face.dat"     font face
//   id 6  kind 5  "Never.dat"    no loader
// The resources are then asked for through the index in the order the
// input gives, each twice (the second answer is the kept object), and once
// under the wrong kind; the string table's texts and the converters are
// used. A file that is missing, empty, cut or damaged gives -1 and one log
// line; nothing may crash, hang, overrun or leak a reference.
//
// Input: byte 0 the order (a permutation of the five loadable ids, by its
// value mod 120), then for each file of ids 1 to 6 a little-endian 16-bit
// length (0xFFFF: the file is missing) and then the files' bytes in that
// order (cut at the input's end).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/ResIdxWriter.h"
#include "library/CharMap.h"
#include "library/Resource.h"
#include "library/ResourceIndex.h"
#include "library/StringTable.h"

namespace {

constexpr size_t kFiles = 6;
const char* const kNames[kFiles] = {"Wide.dat", "Narrow.dat", "CharSet.dat", "Strings.dat", "Face.dat", "Never.dat"};
const uint16_t kKinds[kFiles] = {kResourceWideTable, kResourceCharMap, kResourceCharSet, kResourceStringTable,
                                 kResourceFontFace, kResourceUnloadable};
constexpr uint16_t kMissing = 0xFFFF;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_resources: %s\n", what);
        std::abort();
    }
}

std::string Folder()
{
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        const std::string path = std::string(base && *base ? base : "/tmp") + "/resources/";
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        std::vector<fixtures::ResIdxEntry> entries;
        for (size_t i = 0; i < kFiles; ++i)
            entries.push_back({uint32_t(i + 1), kKinds[i], kNames[i]});
        const std::vector<uint8_t> index = fixtures::WriteResIdx(entries);
        std::ofstream(path + "ResIdx.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(index.data()), std::streamsize(index.size()));
        return path;
    }();
    return folder;
}

void UseStringTable(QvStringTable* table)
{
    for (uint32_t row = 0; row <= table->GetRowCount() && row < 64; ++row)
        if (const char* text = table->GetText(row)) {
            volatile size_t length = std::strlen(text);
            (void)length;
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = Folder();
    if (size == 0)
        return 0;
    size_t at = 1;
    uint16_t lengths[kFiles] = {};
    for (uint16_t& length : lengths) {
        length = uint16_t((at < size ? data[at] : 0) | ((at + 1 < size ? data[at + 1] : 0) << 8));
        at += 2;
    }
    for (size_t i = 0; i < kFiles; ++i) {
        const std::string path = folder + kNames[i];
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (lengths[i] == kMissing)
            continue;
        const size_t start = std::min(at, size);
        const size_t length = std::min(size_t(lengths[i]), size - start);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data + start), std::streamsize(length));
        at = start + length;
    }

    // The order: the permutation of ids 1..5 numbered data[0] mod 120.
    std::vector<uint32_t> order = {1, 2, 3, 4, 5};
    for (uint32_t n = data[0] % 120, i = 0; i < order.size(); ++i) {
        const uint32_t left = uint32_t(order.size()) - i;
        std::swap(order[i], order[i + n % left]);
        n /= left;
    }

    int32_t result = 0;
    QvResourceIndex* index = nullptr;
    Check(ReadResourceIndex(&result, folder.c_str(), &index) == 0 && index, "the fixed index does not read");
    for (uint32_t id : order) {
        const uint16_t kind = kKinds[id - 1];
        QvResource* first = nullptr;
        const int32_t loaded = index->GetResourceById(id, kind, &first);
        Check((loaded == 0) == (first != nullptr), "an answer and its object disagree");
        QvResource* second = nullptr;
        const int32_t again = index->GetResourceById(id, kind, &second);
        Check(!loaded ? again == 0 && second == first : true, "a loaded resource is not kept");
        QvResource* wrongKind = nullptr;
        Check(index->GetResourceById(id, uint16_t((kind + 1) % kResourceKindCount), &wrongKind) != 0 && !wrongKind,
              "a resource is given out under another kind");
        if (first && kind == kResourceStringTable)
            if (QvStringTable* table = dynamic_cast<QvStringTable*>(first))
                UseStringTable(table);
        if (first && kind == kResourceWideTable)
            if (QvWideTable* table = dynamic_cast<QvWideTable*>(first)) {
                char16_t out[8];
                CodePageToWide(table, "a\x81" "A\xFF\xFE", out, 8);
            }
        if (first && kind == kResourceCharMap)
            if (QvCharMap* map = dynamic_cast<QvCharMap*>(first)) {
                char out[8];
                WideToCodePage(map, u"abc\u8A9E\u00E9", out, sizeof out);
            }
        if (second)
            second->Release();
        if (first)
            first->Release();
    }
    QvResource* never = nullptr;
    Check(index->GetResourceById(6, kResourceUnloadable, &never) != 0 && !never, "kind 5 loaded");
    index->Release();
    return 0;
}
