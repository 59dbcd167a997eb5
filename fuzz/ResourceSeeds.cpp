// Seeds of fuzz_resources: a language folder's resource files, made with
// the fixture writers of each format.
#include <cstdint>
#include <string>
#include <vector>

#include "SeedFormats.h"
#include "fixtures/CharMapWriter.h"
#include "fixtures/F4pmWriter.h"
#include "fixtures/StringTableWriter.h"

namespace fuzzing {

namespace {

// Stands in the length field of an absent file, so a present file must be shorter than 65535
// bytes; an empty one has length 0 and stays distinct.
constexpr uint16_t kMissing = 0xFFFF;

// Writes the order byte, a 16-bit length for each file, low byte first, and then the bodies. The
// present list needs an entry for every file.
std::vector<uint8_t> Folder(uint8_t order, const std::vector<std::vector<uint8_t>>& files,
                            const std::vector<bool>& present)
{
    std::vector<uint8_t> out{order};
    for (size_t i = 0; i < files.size(); ++i) {
        const uint16_t length = present[i] ? uint16_t(files[i].size()) : kMissing;
        out.push_back(uint8_t(length));
        out.push_back(uint8_t(length >> 8));
    }
    // A second pass, because all lengths come before the first body; an absent file adds nothing
    // here.
    for (size_t i = 0; i < files.size(); ++i)
        if (present[i])
            out.insert(out.end(), files[i].begin(), files[i].end());
    return out;
}

// The character set: "MPMB", the complement of the single-byte count, a
// byte not read, then the lead and trail byte of the number of codes.
std::vector<uint8_t> CharSet(uint8_t singleBytes, uint8_t lead, uint8_t trail)
{
    // The complement is computed as an int and cut back to a byte: 255 gives 0 and 0x80 gives
    // 0x7F.
    return {'M', 'P', 'M', 'B', uint8_t(~singleBytes), 0, lead, trail};
}

// Two glyphs with the same 3 x 2 picture, the second packed by run length, so both ways of storing
// a glyph are present. The last code is 70, which leaves 67 to 70 without a glyph.
std::vector<uint8_t> Face()
{
    fixtures::F4pmFont font;
    font.lineHeight = 8;
    font.lastCode = 70;
    fixtures::F4pmGlyph a;
    a.code = 65;
    a.character = 65;
    a.width = 3;
    a.height = 2;
    a.advance = 4;
    a.coverage = {15, 0, 15, 7, 7, 7};
    fixtures::F4pmGlyph b = a;
    b.code = 66;
    b.character = 66;
    b.packing = fixtures::F4pmPacking::RunLength;
    font.glyphs = {a, b};
    return fixtures::WriteF4pm(font);
}

std::vector<uint8_t> Strings()
{
    // The last row has bytes above 0x7F; the t ends the first hex escape because it is not a hex
    // digit.
    return fixtures::WriteStringTable(4, {fixtures::PlainRow("Hello"),
                                          fixtures::StringRow().Literal("Gold: ").Tag(1).End(),
                                          fixtures::PlainRow("\xE9t\xE9")});
}

} // namespace

void AddResourceSeeds(std::vector<Seed>& seeds)
{
    const std::string format = "resources";
    // The position in this list is the file's place in the folder; the two-byte seed below
    // replaces entries 0 to 2 by index.
    const std::vector<std::vector<uint8_t>> files = {fixtures::WriteCodePageWideTable(),
                                                     fixtures::WriteCodePageCharMap(), CharSet(255, 1, 1), Strings(),
                                                     Face(), {1, 2, 3}};
    const std::vector<bool> all(files.size(), true);
    seeds.push_back({format, "every_kind", Folder(0, files, all)});
    seeds.push_back({format, "face_before_its_converter", Folder(119, files, all)});
    // This seed and the empty one are both 13 bytes, the order byte and six lengths, but the
    // lengths are 0xFFFF here and 0 there.
    seeds.push_back({format, "missing", Folder(7, files, std::vector<bool>(files.size(), false))});
    seeds.push_back({format, "empty", Folder(33, std::vector<std::vector<uint8_t>>(files.size()), all)});
    std::vector<std::vector<uint8_t>> cut = files;
    // Each file is halved before packing, so the lengths match the cut bodies and the folder
    // itself stays well formed. The character set, for one, keeps only its four letters.
    for (std::vector<uint8_t>& file : cut)
        file.resize(file.size() / 2);
    seeds.push_back({format, "cut", Folder(64, cut, all)});

    // A language of two-byte characters: lead bytes above 0x80.
    std::vector<char16_t> wide;
    // 128 single-byte codes and two lead bytes with 255 trail bytes each, 638 in all, mapped in
    // order to characters from U+4E00 to U+507D.
    const uint32_t count = 0x80 + 255 * 2;
    for (uint32_t i = 0; i < count; ++i)
        wide.push_back(char16_t(0x4E00 + i));
    std::vector<std::vector<uint8_t>> twoByte = files;
    twoByte[0] = fixtures::WriteWideTable(0x80, fixtures::MultiByteEndCode(0x80, count), wide);
    twoByte[1] = fixtures::WriteCharMap(fixtures::CharMapRangesFrom({{u'a', 0x61}, {u'\u4E00', 0x0181}}));
    twoByte[2] = CharSet(0x80, 3, 2);
    seeds.push_back({format, "two_byte_language", Folder(90, twoByte, all)});
}

} // namespace fuzzing
