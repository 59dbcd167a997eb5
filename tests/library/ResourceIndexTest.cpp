/*
 * Checks a resource index: a binary table that maps numeric ids to a kind and a file name, and
 * loads the named files on request. Some tests parse bytes built in memory, good and damaged; the
 * LanguageFolder tests write real files and follow a request from id to entry to loader to object.
 * Loaded objects are reference counted: the index keeps one reference and the caller gets another
 * to release. Loaders are registered globally by kind, so tests that swap one put the old one
 * back.
 */
#include "library/ResourceIndex.h"

#include "library/CharMap.h"
#include "library/StringTable.h"

#include "fixtures/CharMapWriter.h"
#include "fixtures/ResIdxWriter.h"
#include "fixtures/StringTableWriter.h"
#include "fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using fixtures::ResIdxEntry;

// The caller owns the returned index and ends with Release. A parse failure is recorded here, but
// the test goes on, so callers still check for null.
QvResourceIndex* FromBytes(const std::vector<uint8_t>& bytes)
{
    QvResourceIndex* index = nullptr;
    EXPECT_EQ(QvResourceIndex::FromBytes(bytes.data(), bytes.size(), &index), 0);
    return index;
}

void Write(const fixtures::TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(fixtures::WriteFileBytes(dir.File(name), bytes.data(), bytes.size()));
}

TEST(ResourceIndexTest, OneEntryFindsThatEntryOnly)
{
    QvResourceIndex* index = FromBytes(fixtures::WriteResIdx({{1091, 3, "Text.dat"}}));
    ASSERT_NE(index, nullptr);
    QvResourceEntry* entry = index->FindEntry(1091);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(QvResourceIndex::GetEntryKind(entry), 3);
    EXPECT_STREQ(index->GetEntryName(entry), "Text.dat");
    // Both neighbours of the id and both ends of the 32-bit range miss. The kind query takes the
    // null entry and answers kResourceNoEntry.
    for (uint32_t id : {0u, 1090u, 1092u, 0xFFFFFFFFu}) {
        EXPECT_EQ(index->FindEntry(id), nullptr) << id;
        EXPECT_EQ(QvResourceIndex::GetEntryKind(index->FindEntry(id)), kResourceNoEntry);
    }
    index->Release();
}

TEST(ResourceIndexTest, FindsEveryIdOfALargerIndex)
{
    std::vector<ResIdxEntry> entries;
    // Ids run 5, 15, up to 365, so each id plus one falls in a gap and must not be found.
    for (uint32_t i = 0; i < 37; ++i)
        entries.push_back({10 * i + 5, uint16_t(i % 6), "r" + std::to_string(i)});
    entries.push_back({0xFFFFFFF0u, 3, "last"}); // unsigned comparison
    QvResourceIndex* index = FromBytes(fixtures::WriteResIdx(entries));
    ASSERT_NE(index, nullptr);
    for (const ResIdxEntry& e : entries) {
        QvResourceEntry* entry = index->FindEntry(e.id);
        ASSERT_NE(entry, nullptr) << e.id;
        EXPECT_EQ(entry->id, e.id);
        EXPECT_EQ(index->GetEntryName(entry), e.name);
        EXPECT_EQ(index->FindEntry(e.id + 1), nullptr) << e.id + 1;
    }
    EXPECT_EQ(index->FindEntry(4), nullptr);
    index->Release();
}

// Writes the low byte first, the order the index file uses.
void PatchU16(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

// Each case breaks one rule of the format, and the parser must refuse the whole index. Ids must
// rise strictly, name offsets must fall in the name area, and names must end with a zero inside
// the data.
TEST(ResourceIndexTest, DamagedIndexesAreRefused)
{
    const std::vector<uint8_t> good = fixtures::WriteResIdx({{1, 0, "a"}, {2, 1, "b"}, {9, 3, "c"}});
    // 8 header, 36 entries, names "a\0b\0c\0" at 36 to 41 from the first entry.
    auto patched = [&](size_t at, uint16_t value) {
        std::vector<uint8_t> bytes = good;
        PatchU16(bytes, at, value);
        return bytes;
    };
    auto cut = [&](size_t keep) { return std::vector<uint8_t>(good.begin(), good.begin() + keep); };
    // Offset of the name field within an entry. Names are counted from the first entry, so 12
    // lands in the second entry and 42 is one past the last byte, 41.
    const size_t nameField = 6;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // A count of 9 needs 108 bytes of entries, while only 42 follow the header. The cuts at 6 and
    // 30 bytes end inside the header and the second entry.
    const std::vector<Case> cases = {
        {"magic", patched(0, 0x504E)},
        {"no entries", fixtures::WriteResIdx({})},
        {"count past the file", patched(4, 9)},
        {"repeated id", patched(fixtures::ResIdxEntryOffset(1), 1)},
        {"falling id", patched(fixtures::ResIdxEntryOffset(2), 1)},
        {"name inside the entries", patched(fixtures::ResIdxEntryOffset(0) + nameField, 12)},
        {"name past the end", patched(fixtures::ResIdxEntryOffset(2) + nameField, 42)},
        {"name without its zero", cut(good.size() - 1)},
        {"header cut", cut(6)},
        {"entries cut", cut(30)},
    };
    for (const Case& c : cases) {
        // An impossible pointer goes in, so a null afterwards proves the call wrote it.
        QvResourceIndex* index = reinterpret_cast<QvResourceIndex*>(1);
        EXPECT_EQ(QvResourceIndex::FromBytes(c.bytes.data(), c.bytes.size(), &index), -1) << c.what;
        EXPECT_EQ(index, nullptr) << c.what;
    }
}

// A language folder: both converters, a string table, an unloadable entry,
// a font face, and entries whose files are missing or outside the folder.
class LanguageFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        Write(dir, "ResIdx.dat",
              fixtures::WriteResIdx({{1, kResourceWideTable, "MbToWide.dat"},
                                     {2, kResourceCharMap, "WideToMb.dat"},
                                     {7, kResourceUnloadable, "Never.dat"},
                                     {8, 9, "Never.dat"},
                                     {1090, kResourceStringTable, "Missing.dat"},
                                     {1091, kResourceStringTable, "Main.dat"},
                                     {1092, kResourceStringTable, "../Main.dat"},
                                     {1093, kResourceStringTable, "Other.dat"},
                                     {1108, kResourceFontFace, "Font.dat"}}));
        Write(dir, "MbToWide.dat", fixtures::WriteCodePageWideTable());
        Write(dir, "WideToMb.dat", fixtures::WriteCodePageCharMap());
        Write(dir, "Never.dat", {1, 2, 3});
        Write(dir, "Font.dat", {1, 2, 3});
        Write(dir, "Main.dat",
              fixtures::WriteStringTable(1091, {fixtures::PlainRow("Caf\xE9"),
                                                fixtures::StringRow().Literal("x").Tag(4).End()}));
        // The table inside says 1091 while the index lists the file as 1093, a mismatch that must
        // fail.
        Write(dir, "Other.dat", fixtures::WriteStringTable(1091, {fixtures::PlainRow("listed as 1091")}));
        ASSERT_EQ(ReadResourceIndex(nullptr, dir.Path().c_str(), &index), 0);
        ASSERT_NE(index, nullptr);
    }
    void TearDown() override
    {
        // Null when a test has already released the index itself.
        if (index)
            index->Release();
    }

    // Looks up and loads in one step; the caller owns one reference to a result that is not null.
    // An unknown id passes a null entry to GetResource, which must fail and clear the pointer.
    QvResource* Get(uint32_t id)
    {
        QvResource* object = reinterpret_cast<QvResource*>(1);
        int32_t answer = index->GetResource(index->FindEntry(id), &object);
        EXPECT_EQ(answer == 0, object != nullptr) << id;
        return object;
    }

    fixtures::TempDir dir;
    QvResourceIndex* index = nullptr;
};

TEST_F(LanguageFolder, LoadsOnceAndKeepsTheObject)
{
    QvResource* first = Get(1091);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetRefCount(), 2); // the caller's and the index's
    // The file is read once: the second request no longer needs it.
    std::remove(dir.File("Main.dat").c_str());
    QvResource* second = Get(1091);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->GetRefCount(), 3);
    QvResource* loaded = nullptr;
    // Finds only what is already loaded; the result carries its own reference, released below.
    EXPECT_EQ(index->GetLoadedResource(index->FindEntry(1091), &loaded), 0);
    EXPECT_EQ(loaded, first);
    loaded->Release();
    second->Release();
    auto* table = dynamic_cast<QvStringTable*>(first);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->GetText(0), "Caf\xE9");
    // The caller's reference outlives the index.
    index->Release();
    // Stops TearDown from releasing the index a second time.
    index = nullptr;
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_STREQ(table->GetText(0), "Caf\xE9");
    first->Release();
}

TEST_F(LanguageFolder, RequestsThatFailLeaveTheIndexUsable)
{
    struct Case {
        const char* what;
        uint32_t id;
    };
    const Case cases[] = {
        {"kind 5 never loads", 7},
        {"kind beyond 5", 8},
        {"missing file", 1090},
        {"name leaving the folder", 1092},
        {"table listed under another id", 1093},
        {"no entry", 5000},
    };
    // Without a loader for its kind the font entry cannot load. The loader is restored at the end
    // because other tests share it.
    QvResourceLoader* faceLoader = GetResourceLoader(kResourceFontFace);
    SetResourceLoader(kResourceFontFace, nullptr);
    for (const Case& c : cases) {
        EXPECT_EQ(Get(c.id), nullptr) << c.what;
        QvResource* loaded = reinterpret_cast<QvResource*>(1);
        EXPECT_EQ(index->GetLoadedResource(index->FindEntry(c.id), &loaded), -1) << c.what;
        EXPECT_EQ(loaded, nullptr);
    }
    EXPECT_EQ(Get(1108), nullptr) << "no loader for font faces";
    SetResourceLoader(kResourceFontFace, faceLoader);
    QvResource* table = Get(1091);
    EXPECT_NE(table, nullptr);
    if (table)
        table->Release();
}

TEST_F(LanguageFolder, TablesLoadedAfterTheConvertersUseThem)
{
    QvResource* toWide = nullptr;
    QvResource* toNarrow = nullptr;
    // The converters come first because a table picks them up when it is loaded. They can be
    // released at once since the index keeps its own references.
    ASSERT_EQ(index->GetResourceById(1, kResourceWideTable, &toWide), 0);
    ASSERT_EQ(index->GetResourceById(2, kResourceCharMap, &toNarrow), 0);
    toWide->Release();
    toNarrow->Release();
    QvResource* wrong = nullptr;
    // The entry is already loaded, but asking for it under another kind still fails.
    EXPECT_EQ(index->GetResourceById(1, kResourceCharMap, &wrong), -1) << "wrong kind";
    EXPECT_EQ(wrong, nullptr);
    QvResource* object = Get(1091);
    auto* table = dynamic_cast<QvStringTable*>(object);
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table->GetWideTable(), nullptr);
    EXPECT_NE(table->GetCharMap(), nullptr);
    // Fills tag 4 of the second row, so the literal x is followed by U+00E9.
    QvUniStringVTag word(4, u"\u00E9");
    char16_t wide[16];
    EXPECT_EQ(QvStringTable::FormatWide(table, wide, 16, 1, &word), 0);
    EXPECT_EQ(std::u16string(wide), u"x\u00E9");
    object->Release();
}

// Stands in for a font loader: it ignores the file, makes an empty object and counts its calls.
class CountingLoader : public QvResourceLoader {
public:
    int32_t Load(FileSystem::QvFile*, QvResource** object, uint32_t id, QvResourceIndex*) override
    {
        ++loads;
        lastId = id;
        *object = new Face;
        return 0;
    }
    struct Face : QvResource {};
    int loads = 0;
    uint32_t lastId = 0;
};

TEST_F(LanguageFolder, FontFacesLoadThroughTheRegisteredLoader)
{
    QvResourceLoader* previous = GetResourceLoader(kResourceFontFace);
    CountingLoader loader;
    SetResourceLoader(kResourceFontFace, &loader);
    SetResourceLoader(kResourceUnloadable, &loader); // kind 5 keeps no loader
    QvResource* face = Get(1108);
    QvResource* again = Get(1108);
    EXPECT_EQ(loader.loads, 1);
    EXPECT_EQ(loader.lastId, 1108u);
    EXPECT_EQ(face, again);
    EXPECT_EQ(Get(7), nullptr);
    face->Release();
    again->Release();
    // The loader is a local object, so the registration must not outlive this test.
    SetResourceLoader(kResourceFontFace, previous);
}

TEST(ResourceIndexFileTest, MissingAndDamagedIndexFilesFail)
{
    fixtures::TempDir dir;
    QvResourceIndex* index = reinterpret_cast<QvResourceIndex*>(1);
    EXPECT_EQ(ReadResourceIndex(nullptr, dir.Path().c_str(), &index), -1);
    EXPECT_EQ(index, nullptr);
    EXPECT_EQ(ReadResourceIndex(nullptr, dir.File("NoSuchFolder").c_str(), &index), -1);
    Write(dir, "ResIdx.dat", fixtures::WriteResIdx({}));
    // The optional first argument receives the same answer as the return value; the calls above
    // pass null for it.
    int32_t result = 0;
    EXPECT_EQ(ReadResourceIndex(&result, dir.Path().c_str(), &index), -1);
    EXPECT_EQ(result, -1);
}

} // namespace

namespace {

TEST(ResourceIndexTest, FuzzSeedsBehave)
{
    for (const auto& [name, bytes] : fixtures::MakeResIdxSeeds()) {
        QvResourceIndex* index = nullptr;
        // Of the seed inputs, only these two are valid indexes.
        bool good = name == "one" || name == "language";
        EXPECT_EQ(QvResourceIndex::FromBytes(bytes.data(), bytes.size(), &index), good ? 0 : -1) << name;
        if (index)
            index->Release();
    }
}

} // namespace
