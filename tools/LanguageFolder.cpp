/*
 * Builds the whole language folder in one pass: the two conversion tables, the string tables, the
 * font faces and finally the index. Each file that gets written adds an entry to the index list,
 * and the index goes out last, so it names only files already in place. Wording passes from UTF-8
 * through wide text to the language's bytes, with tags split out on the way. The first failure
 * ends the run with the reason in why.
 */
#include "tools/LanguageFolder.h"

#include <cstdio>
#include <fstream>
#include <map>

#include "fixtures/CharMapWriter.h"
#include "fixtures/F4pmWriter.h"
#include "fixtures/ResIdxWriter.h"
#include "tools/FontMaker.h"
#include "tools/LanguageEncoding.h"

namespace tools {

namespace {

// Resource ids and kinds every language holds.
constexpr uint32_t kWideTableId = 1;
constexpr uint32_t kCharMapId = 2;
constexpr uint32_t kAuxTableId = 1090;
constexpr uint32_t kMainTableId = 1091;
constexpr uint16_t kKindWideTable = 0;
constexpr uint16_t kKindCharMap = 1;
constexpr uint16_t kKindStringTable = 3;
constexpr uint16_t kKindFontFace = 4;

// The index lists the faces in this order, after the tables, which keeps its entries in rising
// order of id.
const std::vector<FontFaceSpec> kFontFaces = {
    {1092, 6, false},  {1093, 8, false},  {1094, 9, false},  {1095, 10, false}, {1096, 12, false},
    {1097, 14, false}, {1098, 16, false}, {1099, 18, false}, {1100, 20, false}, {1101, 22, false},
    {1102, 24, false}, {1108, 10, true},  {1109, 12, true},  {1110, 14, true},  {1111, 20, true},
    {1112, 28, true},  {1113, 32, true},
};

void SetWhy(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
}

// Writes a temporary file and renames it over the old one, so that a failed
// run leaves each file whole.
bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string* why)
{
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffered bytes, so an error that shows only then, such as a full disk,
    // is still caught by the tests of out below.
    out.close();
    std::error_code ec;
    if (out)
        std::filesystem::rename(temporary, path, ec);
    if (!out || ec) {
        std::filesystem::remove(temporary, ec);
        SetWhy(why, "cannot write " + path.string());
        return false;
    }
    return true;
}

std::string FaceFileName(uint32_t id) { return "Font" + std::to_string(id) + ".dat"; }

std::vector<uint8_t> MakeWideTable()
{
    return fixtures::WriteWideTable(kEnglishSingleByteCount,
                                    fixtures::MultiByteEndCode(kEnglishSingleByteCount, kEnglishCodeCount),
                                    EnglishCodeTable());
}

// Asks EncodeEnglishChar for each byte instead of using the table position, because the space
// stands in the table twice and has to map to byte 12, not 0x20. Codes that stand for nothing are
// left out.
std::vector<uint8_t> MakeCharMap()
{
    std::map<char16_t, uint16_t> pairs;
    for (char16_t c : EnglishCodeTable()) {
        uint8_t b = 0;
        if (c != 0 && EncodeEnglishChar(c, &b))
            pairs[c] = b;
    }
    return fixtures::WriteCharMap(fixtures::CharMapRangesFrom(pairs));
}

} // namespace

const std::vector<FontFaceSpec>& EnglishFontFaces() { return kFontFaces; }

// Gathers plain characters in literal and writes them out when a tag or the end of the text comes.
// "Gold {3}!" becomes the literal "Gold ", tag 3, the literal "!" and the end word. "{{" gives a
// single brace, and a "}" outside a tag is an ordinary character. A null text counts as empty and
// yields a row with just the end word.
bool MakeStringRow(const char* utf8, fixtures::StringRow& row, std::string* why)
{
    std::u16string wide;
    if (!Utf8ToWide(utf8 ? utf8 : "", wide)) {
        SetWhy(why, "the text is not UTF-8");
        return false;
    }
    row = fixtures::StringRow{};
    std::u16string literal;
    // Moves the pending characters into the row. With none pending it adds nothing, so two tags in
    // a row get no empty literal between them.
    auto flush = [&]() {
        if (literal.empty())
            return true;
        std::string bytes;
        if (!EncodeEnglish(literal, bytes)) {
            SetWhy(why, "the text holds a character the language cannot write");
            return false;
        }
        row.Literal(bytes);
        literal.clear();
        return true;
    };
    for (size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] != u'{') {
            literal.push_back(wide[i]);
            continue;
        }
        if (i + 1 < wide.size() && wide[i + 1] == u'{') {
            literal.push_back(u'{');
            ++i;
            continue;
        }
        uint32_t key = 0;
        size_t j = i + 1;
        // Stops once key reaches 0x100000, so the multiplication cannot overflow. A digit still
        // left over then fails the test for the closing brace, which makes 10485759 the largest
        // tag accepted.
        while (j < wide.size() && wide[j] >= u'0' && wide[j] <= u'9' && key < 0x100000)
            key = key * 10 + uint32_t(wide[j++] - u'0');
        // j == i + 1 means there was no digit after the brace.
        if (j == i + 1 || j >= wide.size() || wide[j] != u'}' || key > 0xFFFFFF) {
            SetWhy(why, "a tag is not of the form {n}");
            return false;
        }
        if (!flush())
            return false;
        row.Tag(key);
        // j is at the closing brace, and the loop's own step moves past it.
        i = j;
    }
    if (!flush())
        return false;
    row.End();
    return true;
}

bool MakeStringTable(uint32_t id, const std::vector<WordingEntry>& texts, std::vector<uint8_t>& out,
                     std::string* why)
{
    // Sorts the entries by row, so the wording may come in any order, and a refused emplace
    // reveals a duplicate row.
    std::map<uint32_t, const char*> byRow;
    for (const WordingEntry& entry : texts) {
        if (!byRow.emplace(entry.row, entry.text).second) {
            SetWhy(why, "table " + std::to_string(id) + " has two texts for row " + std::to_string(entry.row));
            return false;
        }
    }
    // Rows 0 and 4 alone give five rows, of which 1 to 3 hold just the end word. No wording at all
    // gives a table without rows.
    const uint32_t rowCount = byRow.empty() ? 0 : byRow.rbegin()->first + 1;
    std::vector<fixtures::StringRow> rows(rowCount);
    for (uint32_t r = 0; r < rowCount; ++r) {
        auto it = byRow.find(r);
        if (it == byRow.end()) {
            rows[r].End();
            continue;
        }
        // The row's reason is collected apart so that the table and row numbers can be put in
        // front of it.
        std::string rowWhy;
        if (!MakeStringRow(it->second, rows[r], &rowWhy)) {
            SetWhy(why, "table " + std::to_string(id) + " row " + std::to_string(r) + ": " + rowWhy);
            return false;
        }
    }
    out = fixtures::WriteStringTable(id, rows);
    return true;
}

int32_t MakeEnglishLanguageFolder(const std::filesystem::path& folder, const std::string& fontFolder,
                                  std::string* why)
{
    // The fonts first: a font folder without them must leave nothing behind.
    GlyphRasteriser regular;
    GlyphRasteriser bold;
    std::string base = fontFolder;
    // The file names are appended directly, so the separator must be there. An empty folder name
    // stays empty, which looks in the current folder and not in the root.
    if (!base.empty() && base.back() != '/')
        base += '/';
    if (!regular.Open(base + "DejaVuSans.ttf", why) || !bold.Open(base + "DejaVuSans-Bold.ttf", why))
        return -1;

    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        SetWhy(why, "cannot create " + folder.string() + ": " + ec.message());
        return -1;
    }

    std::vector<fixtures::ResIdxEntry> entries;
    entries.push_back({kWideTableId, kKindWideTable, "MPMU.dat"});
    entries.push_back({kCharMapId, kKindCharMap, "MPUM.dat"});
    if (!WriteFile(folder / "MPMU.dat", MakeWideTable(), why) || !WriteFile(folder / "MPUM.dat", MakeCharMap(), why))
        return -1;

    const std::pair<uint32_t, const std::vector<WordingEntry>*> tables[] = {
        {kAuxTableId, &EnglishAuxTexts()},
        {kMainTableId, &EnglishMainTexts()},
    };
    for (const auto& [id, texts] : tables) {
        std::vector<uint8_t> bytes;
        if (!MakeStringTable(id, *texts, bytes, why))
            return -1;
        // The same name goes to the file and to the index entry, which is how the index finds the
        // table.
        const std::string name = "Text" + std::to_string(id) + ".dat";
        if (!WriteFile(folder / name, bytes, why))
            return -1;
        entries.push_back({id, kKindStringTable, name});
    }

    for (const FontFaceSpec& spec : kFontFaces) {
        // Both typefaces stay open for the whole loop and are shared by the faces, so the pixel
        // size has to be set anew for each face before its glyphs are drawn.
        GlyphRasteriser& rasteriser = spec.bold ? bold : regular;
        fixtures::F4pmFont font;
        std::string faceWhy;
        if (!rasteriser.SetPixelSize(spec.pixelSize, &faceWhy) ||
            !MakeFontFace(rasteriser, EnglishCodeTable(), font, &faceWhy)) {
            SetWhy(why, "font face " + std::to_string(spec.id) + ": " + faceWhy);
            return -1;
        }
        const std::string name = FaceFileName(spec.id);
        if (!WriteFile(folder / name, fixtures::WriteF4pm(font), why))
            return -1;
        entries.push_back({spec.id, kKindFontFace, name});
    }

    if (!WriteFile(folder / "ResIdx.dat", fixtures::WriteResIdx(entries), why))
        return -1;
    return 0;
}

} // namespace tools
