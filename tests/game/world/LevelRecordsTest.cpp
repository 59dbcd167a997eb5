// The reader's walks of the level chunks: things (190), trigger nodes (210)
// and the level main file (220). Callback records are compared byte for
// byte with records built from the format's tables: present flags first,
// then the stored record at its current size, with the fields the format
// does not read cleared and every text ended.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "game/world/WorldDataTestSupport.h"

namespace {

using fixtures::RecordBytes;
using fixtures::WorldDataWriter;
using worlddatatest::Recorder;
using worlddatatest::WorldDataTest;
namespace wd = fixtures::worlddata;

// Each flag is a 4-byte little-endian 1, so Flags(6) is 24 bytes. The callback record puts these
// before the stored bytes, which shifts a field at stored offset n to 4 * count + n.
std::vector<uint8_t> Flags(int32_t count)
{
    std::vector<uint8_t> out;
    for (int32_t i = 0; i < count; ++i) {
        out.push_back(1);
        out.push_back(0);
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A stored record of n bytes whose byte i is i + 1 (never 0).
std::vector<uint8_t> Pattern(size_t n, uint8_t start = 1)
{
    std::vector<uint8_t> out(n);
    // The byte value wraps after 255. With start 1, byte 255 would come out as 0, so it becomes
    // 0x5A. With no zeros in the pattern, a 0 in a callback record can only come from the reader
    // clearing or zero-filling that byte.
    for (size_t i = 0; i < n; ++i)
        out[i] = uint8_t(start + i) ? uint8_t(start + i) : 0x5A;
    return out;
}

// Works on its own copy, so the caller's bytes stay as stored. Ranges are pairs of offset and byte
// count, counted from the start of the stored record without its flags, and they must lie inside
// the bytes because nothing here checks them.
std::vector<uint8_t> Cleared(std::vector<uint8_t> bytes, const std::vector<std::pair<size_t, size_t>>& ranges)
{
    for (const auto& [at, count] : ranges)
        std::memset(bytes.data() + at, 0, count);
    return bytes;
}

// Records what the level kinds' callbacks receive, by kind.
struct LevelRecorder {
    std::map<int32_t, std::vector<std::vector<uint8_t>>> records;  // by thing kind, entry kind or item id
    std::vector<std::vector<uint8_t>> headers;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> others;
    // 0 matches none of the kinds the tests install, so by default no record is refused.
    int32_t refuseKind = 0;
};

// The callback receives only the record and the user pointer, so the kind and size are fixed at
// compile time and each kind gets its own function. Size must equal the flags plus the record the
// reader hands over, as that many bytes are copied from the pointer.
template <int32_t Kind, int32_t Size>
int32_t Keep(const uint8_t* record, void* user)
{
    auto* r = static_cast<LevelRecorder*>(user);
    // The refusal comes before the record is kept, so a refused record leaves no trace in the
    // recorder. Returning 0 makes the reader stop with CallbackRefused.
    if (r->refuseKind == Kind)
        return 0;
    r->records[Kind].emplace_back(record, record + Size);
    return 1;
}

// Headers carry no flags. Size is 28 for things and for the level main file, and 32 for triggers.
// This callback ignores refuseKind.
template <int32_t Size>
int32_t KeepHeader(const uint8_t* header, void* user)
{
    static_cast<LevelRecorder*>(user)->headers.emplace_back(header, header + Size);
    return 1;
}

// Unlike Keep, this one is told the kind and size at run time, and the bytes arrive without flags
// in front. A size of 0 gives an empty vector.
int32_t KeepOther(int32_t kind, const uint8_t* bytes, int32_t size, void* user)
{
    static_cast<LevelRecorder*>(user)->others.emplace_back(kind, std::vector<uint8_t>(bytes, bytes + size));
    return 1;
}

// The thing kinds: callback sizes from the format's table and the fields
// each carries without a flag, cleared in the callback record.
struct ThingCase {
    int32_t kind;
    int32_t size;
    int32_t flags;
    // Offset and byte count pairs within the stored record. For kind 194, {8, 4} and {20, 2} mean
    // bytes 8 to 11 and 20 to 21 arrive as 0.
    std::vector<std::pair<size_t, size_t>> unread;
};
const std::vector<ThingCase>& ThingCases()
{
    // Size and flags here must agree with CallbackBytes: 4 * flags + size. The first test also
    // writes one thing per row and expects a header count of 12, so a new row changes that number
    // as well.
    static const std::vector<ThingCase> cases = {
        {194, 24, 6, {{8, 4}, {20, 2}}},
        {195, 16, 5, {{8, 4}, {15, 1}}},
        {196, 20, 5, {{8, 6}, {17, 3}}},
        {197, 56, 9, {{19, 1}, {24, 32}}},
        {198, 24, 8, {{8, 4}}},
        {199, 32, 13, {{8, 4}}},
        {200, 28, 9, {{8, 4}}},
        {201, 555, 19, {{31, 1}}},  // the name's last character
        {202, 16, 4, {{8, 6}}},
        {203, 36, 10, {{8, 8}, {30, 6}}},
        {204, 20, 6, {{12, 4}}},
        {205, 84, 17, {{83, 1}}},
    };
    return cases;
}

// The full callback size, usable as a template argument. It is four bytes per flag plus the stored
// size: kind 194 has 4 * 6 + 24 = 48, and kind 201 has 4 * 19 + 555 = 631.
template <int32_t Kind>
constexpr int32_t CallbackBytes()
{
    switch (Kind) {
    case 194: return 48;
    case 195: return 36;
    case 196: return 40;
    case 197: return 92;
    case 198: return 56;
    case 199: return 84;
    case 200: return 64;
    case 201: return 631;
    case 202: return 32;
    case 203: return 76;
    case 204: return 44;
    case 205: return 152;
    default: return 0;
    }
}

// Every thing kind's callback installed, in the reader's order.
void InstallThings(WorldDataReader& set, LevelRecorder& recorder, bool other = false)
{
    set.Things.Header = &KeepHeader<28>;
    // The slot does not follow the kind number: slot 0 belongs to 198 and slot 5 to 194. A
    // function in the wrong slot would file records under another kind's key and copy the wrong
    // number of bytes.
    set.Things.Record[0] = &Keep<198, CallbackBytes<198>()>;
    set.Things.Record[1] = &Keep<199, CallbackBytes<199>()>;
    set.Things.Record[2] = &Keep<200, CallbackBytes<200>()>;
    set.Things.Record[3] = &Keep<196, CallbackBytes<196>()>;
    set.Things.Record[4] = &Keep<195, CallbackBytes<195>()>;
    set.Things.Record[5] = &Keep<194, CallbackBytes<194>()>;
    set.Things.Record[6] = &Keep<197, CallbackBytes<197>()>;
    set.Things.Record[7] = &Keep<201, CallbackBytes<201>()>;
    set.Things.Record[8] = &Keep<202, CallbackBytes<202>()>;
    set.Things.Record[9] = &Keep<203, CallbackBytes<203>()>;
    set.Things.Record[10] = &Keep<204, CallbackBytes<204>()>;
    set.Things.Record[11] = &Keep<205, CallbackBytes<205>()>;
    if (other)
        set.Things.Other = &KeepOther;
    // The reader keeps a plain pointer, so the recorder has to outlive the ReadFile call.
    set.Things.User = &recorder;
}

// Both entry kinds store 16 bytes. When has 7 flags, giving 4 * 7 + 16 = 44, and Action has 6,
// giving 4 * 6 + 16 = 40.
void InstallTriggers(WorldDataReader& set, LevelRecorder& recorder)
{
    set.Triggers.Header = &KeepHeader<32>;
    set.Triggers.When = &Keep<213, 44>;
    set.Triggers.Action = &Keep<214, 40>;
    set.Triggers.User = &recorder;
}

// The file entry is 2 flags plus 72 bytes, 80 in total, and a creature type is 1 flag plus a
// 4-byte value, 8 in total. Creature types are filed under key 4.
void InstallLevel(WorldDataReader& set, LevelRecorder& recorder)
{
    set.Level.Header = &KeepHeader<28>;
    set.Level.Information = &Keep<223, 4 * 77 + 25683>;
    set.Level.FileEntry = &Keep<222, 80>;
    set.Level.CreatureType = &Keep<4, 8>;
    set.Level.User = &recorder;
}

using LevelRecordsTest = WorldDataTest;

TEST_F(LevelRecordsTest, EveryThingKindReachesItsCallbackAsFlagsAndItsStoredRecord)
{
    fixtures::ThingsChunk chunk;
    chunk.headerData[0] = 0x90;  // header data is passed on as stored
    // The third member overrides the stored size that is written. Left empty, the record is
    // written with its true length, while the damage tests put false sizes there.
    for (const ThingCase& c : ThingCases())
        chunk.things.push_back({c.kind, Pattern(size_t(c.size)), {}});
    LevelRecorder recorder;
    WorldDataReader set;
    InstallThings(set, recorder);
    ASSERT_EQ(set.ReadFile(Write("Things.vld", WorldDataWriter().AddThings(chunk)).c_str()), 1);

    ASSERT_EQ(recorder.headers.size(), 1u);
    EXPECT_EQ(recorder.headers[0][0], 12);    // the thing count
    EXPECT_EQ(recorder.headers[0][4], 0x90);
    for (const ThingCase& c : ThingCases()) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(recorder.records[c.kind].size(), 1u);
        // For kind 194 the expected record is 24 flag bytes, then 1 to 8, four zeros, 13 to 20,
        // two zeros, and 23 and 24. A field cleared by mistake, or left uncleared, shows up as a
        // mismatch.
        EXPECT_EQ(recorder.records[c.kind][0], Concat(Flags(c.flags), Cleared(Pattern(size_t(c.size)), c.unread)));
    }
}

TEST_F(LevelRecordsTest, EveryThingConsumesExactlyItsStoredSize)
{
    // Shorter records read as zeros beyond their end, longer ones have
    // their extra bytes skipped, whatever the kind; the next thing is read
    // where the stored size says.
    const std::vector<uint8_t> object = Pattern(24);
    fixtures::ThingsChunk chunk;
    chunk.things.push_back({194, std::vector<uint8_t>(object.begin(), object.begin() + 10), {}});
    // 24 bytes plus 7 more, valued 200 to 206. If the reader took only the 24 bytes it knows, the
    // next thing's kind and size would be read out of these extras.
    chunk.things.push_back({194, Concat(object, Pattern(7, 200)), {}});
    // An empty record still reaches its callback, with its 4 flags set and 16 zero bytes.
    chunk.things.push_back({202, {}, {}});
    chunk.things.push_back({195, Pattern(16), {}});
    LevelRecorder recorder;
    WorldDataReader set;
    InstallThings(set, recorder);
    ASSERT_EQ(set.ReadFile(Write("Things.vld", WorldDataWriter().AddThings(chunk)).c_str()), 1);

    // Ten bytes were stored, and bytes 8 and 9 fall in the cleared range, so the result is 1 to 8
    // followed by zeros. The flags are still set for fields that lie beyond the stored end.
    std::vector<uint8_t> shorter(24, 0);
    std::copy(object.begin(), object.begin() + 10, shorter.begin());
    ASSERT_EQ(recorder.records[194].size(), 2u);
    EXPECT_EQ(recorder.records[194][0], Concat(Flags(6), Cleared(shorter, {{8, 4}})));
    EXPECT_EQ(recorder.records[194][1], Concat(Flags(6), Cleared(object, {{8, 4}, {20, 2}})));
    EXPECT_EQ(recorder.records[202][0], Concat(Flags(4), std::vector<uint8_t>(16, 0)));
    EXPECT_EQ(recorder.records[195][0], Concat(Flags(5), Cleared(Pattern(16), {{8, 4}, {15, 1}})));
}

TEST_F(LevelRecordsTest, OlderInvasionPartiesAreMovedToTheCurrentLayout)
{
    // The stored size alone tells the old layouts apart. 264 is 8 bytes plus 256 of members, 268
    // is 12 plus 256, and 300 is the 268 layout with a 32-byte name after it.
    struct Case {
        int32_t size;
        int32_t membersAt;
        int32_t nameAt;  // -1: no name
    };
    const Case cases[] = {{264, 8, -1}, {268, 12, -1}, {300, 12, 268}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        RecordBytes stored(size_t(c.size));
        stored.U16(0, 0x1234).U8(2, 5);
        for (int32_t b = 0; b < 8 * 32; ++b)
            stored.U8(size_t(c.membersAt + b), uint8_t(b + 1));
        if (c.nameAt >= 0)
            stored.Text(size_t(c.nameAt), "Raiders", 32);
        fixtures::ThingsChunk chunk;
        chunk.things.push_back({201, stored.Bytes(), {}});
        LevelRecorder recorder;
        WorldDataReader set;
        InstallThings(set, recorder);
        ASSERT_EQ(set.ReadFile(Write("Things.vld", WorldDataWriter().AddThings(chunk)).c_str()), 1);

        RecordBytes expected(555);
        // The current layout begins with the 32-byte name, so the values from offsets 0 and 2 land
        // at 32 and 34. Without a stored name the first 32 bytes stay 0.
        expected.U16(32, 0x1234).U8(34, 5);
        // The members always end up at 43, which means moving them by 35 bytes from the 264 layout
        // but by 31 from the other two. They are 8 blocks of 32 bytes, copied whole.
        for (int32_t b = 0; b < 8 * 32; ++b)
            expected.U8(size_t(43 + b), uint8_t(b + 1));
        if (c.nameAt >= 0)
            expected.Text(0, "Raiders", 32);
        ASSERT_EQ(recorder.records[201].size(), 1u);
        EXPECT_EQ(recorder.records[201][0], Concat(Flags(19), expected.Bytes()));
    }
    // Any other size is the current layout, cut or zero-filled.
    fixtures::ThingsChunk chunk;
    // 40 matches none of the three old sizes, so nothing is moved: the bytes stay at offsets 0 to
    // 39 and the remaining 515 are zeros. Byte 31 is cleared as the name's last character.
    chunk.things.push_back({201, Pattern(40), {}});
    LevelRecorder recorder;
    WorldDataReader set;
    InstallThings(set, recorder);
    ASSERT_EQ(set.ReadFile(Write("Things.vld", WorldDataWriter().AddThings(chunk)).c_str()), 1);
    std::vector<uint8_t> expected(555, 0);
    const std::vector<uint8_t> pattern = Pattern(40);
    std::copy(pattern.begin(), pattern.end(), expected.begin());
    expected[31] = 0;
    EXPECT_EQ(recorder.records[201][0], Concat(Flags(19), expected));
}

TEST_F(LevelRecordsTest, OtherThingKindsGoToTheirCallbackOrAreSkipped)
{
    fixtures::ThingsChunk chunk;
    // 193 and 206 lie just outside the known range of 194 to 205. The 198 thing after them is read
    // correctly only if both were passed over by exactly their stored sizes, 5 and 0.
    chunk.things.push_back({193, Pattern(5), {}});
    chunk.things.push_back({206, {}, {}});
    chunk.things.push_back({198, Pattern(24), {}});
    {
        LevelRecorder recorder;
        WorldDataReader set;
        InstallThings(set, recorder, true);
        ASSERT_EQ(set.ReadFile(Write("Things.vld", WorldDataWriter().AddThings(chunk)).c_str()), 1);
        ASSERT_EQ(recorder.others.size(), 2u);
        EXPECT_EQ(recorder.others[0].first, 193);
        EXPECT_EQ(recorder.others[0].second, Pattern(5));
        EXPECT_TRUE(recorder.others[1].second.empty());
        EXPECT_EQ(recorder.records[198].size(), 1u);
    }
    {
        // Without the other-kind callback, and without a kind's own, the
        // thing is skipped by its size.
        LevelRecorder recorder;
        WorldDataReader set;
        InstallThings(set, recorder);
        set.Things.Record[0] = nullptr;  // kind 198
        ASSERT_EQ(set.ReadFile(Write("Things.vld", WorldDataWriter().AddThings(chunk)).c_str()), 1);
        EXPECT_TRUE(recorder.others.empty());
        EXPECT_TRUE(recorder.records[198].empty());
    }
}

TEST_F(LevelRecordsTest, DamagedThingsChunksFailWithTheirReason)
{
    struct Case {
        const char* name;
        fixtures::ThingsChunk chunk;
        std::vector<uint8_t> trailing;  // appended after the chunk
        WorldDataResult result;
        // How many kind 194 records reached the callback before the failure. Things are handed
        // over as they are read, so those ahead of the damage have already been delivered when
        // ReadFile returns 0.
        int32_t thingsRead;
    };
    std::vector<Case> cases;
    {
        fixtures::ThingsChunk chunk;
        chunk.count = -1;
        cases.push_back({"negative count", chunk, {}, WorldDataResult::BadCount, 0});
    }
    {
        fixtures::ThingsChunk chunk;
        // 190 is the number of the things chunk itself, and the block inside it must carry a
        // different id.
        chunk.blockId = 190;
        cases.push_back({"wrong block id", chunk, {}, WorldDataResult::BadBlockId, 0});
    }
    {
        fixtures::ThingsChunk chunk;
        chunk.things.push_back({194, Pattern(24), {}});
        chunk.things.push_back({194, Pattern(24), -4});
        cases.push_back({"negative stored size", chunk, {}, WorldDataResult::BadRecordSize, 1});
    }
    {
        fixtures::ThingsChunk chunk;
        chunk.things.push_back({194, Pattern(24), {}});
        // A stored size larger than what the file still holds is a short read and is not
        // zero-filled. Zero-filling applies when the stored size itself is smaller than the kind's
        // record.
        chunk.things.push_back({194, Pattern(24), 4000});
        cases.push_back({"stored size past the end", chunk, {}, WorldDataResult::ShortRead, 1});
    }
    {
        fixtures::ThingsChunk chunk;
        chunk.things.push_back({194, Pattern(24), {}});
        chunk.count = 3;
        cases.push_back({"count beyond the things", chunk, {}, WorldDataResult::ShortRead, 1});
    }
    {
        fixtures::ThingsChunk chunk;
        chunk.things.push_back({194, Pattern(24), {}});
        chunk.things.push_back({194, Pattern(24), {}});
        cases.push_back({"refused by its callback", chunk, {}, WorldDataResult::CallbackRefused, 0});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelRecorder recorder;
        // The refusal is tied to the case's name, so renaming that case without changing this text
        // would let the file load and fail the test.
        if (std::string(c.name) == "refused by its callback")
            recorder.refuseKind = 194;
        WorldDataReader set;
        InstallThings(set, recorder);
        // Starts as Ok, so the comparison below holds only if the reader really wrote its reason.
        WorldDataResult result = WorldDataResult::Ok;
        const std::string path = Write("Things.vld", WorldDataWriter().AddThings(c.chunk).AddRaw(c.trailing));
        EXPECT_EQ(set.ReadFile(path.c_str(), &result), 0);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(int32_t(recorder.records[194].size()), c.thingsRead);
    }
}

TEST_F(LevelRecordsTest, TriggerEntriesReachTheirCallbacksVersionedBySize)
{
    fixtures::TriggersChunk chunk;
    chunk.headerData[23] = 0x77;
    const std::vector<uint8_t> when = fixtures::TriggerNodeBytes(-5, 30, 3, 4, -2, 34, 255);
    const std::vector<uint8_t> action = fixtures::TriggerNodeBytes(7, 8, -2, 0, 0, 16, 9);
    chunk.entries.push_back({213, when, {}});
    chunk.entries.push_back({214, action, {}});
    // Sizes other than 16 are versions: shorter ones read as zeros beyond
    // their end, longer ones are cut; an entry of another kind is skipped.
    chunk.entries.push_back({213, std::vector<uint8_t>(when.begin(), when.begin() + 6), {}});
    // 16 bytes plus 9 extra, 25 in all. The callback must see the same record as for the plain
    // 16-byte entry, which is why both Action records are compared with one expected value.
    chunk.entries.push_back({214, Concat(action, Pattern(9)), {}});
    chunk.entries.push_back({299, Pattern(3), {}});
    // The two counts add up to the five entries written, with the unknown 299 entry among them.
    // Whens and actions are interleaved, so the reader has to go by each entry's own kind and not
    // by its position.
    chunk.whenCount = 2;
    chunk.actionCount = 3;
    LevelRecorder recorder;
    WorldDataReader set;
    InstallTriggers(set, recorder);
    ASSERT_EQ(set.ReadFile(Write("Triggers.vld", WorldDataWriter().AddTriggers(chunk)).c_str()), 1);

    ASSERT_EQ(recorder.headers.size(), 1u);
    RecordBytes header(32);
    // The two counts take bytes 0 to 7 and the 24 bytes of header data follow, so the last of
    // these, index 23, lands at 31.
    header.I32(0, 2).I32(4, 3).U8(31, 0x77);
    EXPECT_EQ(recorder.headers[0], header.Bytes());
    ASSERT_EQ(recorder.records[213].size(), 2u);
    EXPECT_EQ(recorder.records[213][0], Concat(Flags(7), when));
    std::vector<uint8_t> shortWhen(16, 0);
    std::copy(when.begin(), when.begin() + 6, shortWhen.begin());
    EXPECT_EQ(recorder.records[213][1], Concat(Flags(7), shortWhen));
    // An Action entry's byte 15 never reaches its callback.
    std::vector<uint8_t> actionRecord = action;
    actionRecord[15] = 0;
    ASSERT_EQ(recorder.records[214].size(), 2u);
    EXPECT_EQ(recorder.records[214][0], Concat(Flags(6), actionRecord));
    EXPECT_EQ(recorder.records[214][1], Concat(Flags(6), actionRecord));
}

TEST_F(LevelRecordsTest, TriggerCountsOutsideTheNodeTablesFailTheFile)
{
    struct Case {
        int32_t whens;
        int32_t actions;
        bool ok;
    };
    // 32,767 is the highest count accepted and 32,768 the first refused, for whens and actions
    // alike.
    const Case cases[] = {{0, 0, true}, {32767, 0, false}, {32768, 0, false}, {0, 32768, false},
                          {-1, 0, false}, {0, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.whens << " " << c.actions);
        fixtures::TriggersChunk chunk;
        chunk.whenCount = c.whens;
        chunk.actionCount = c.actions;
        LevelRecorder recorder;
        WorldDataReader set;
        InstallTriggers(set, recorder);
        WorldDataResult result = WorldDataResult::Ok;
        EXPECT_EQ(set.ReadFile(Write("Triggers.vld", WorldDataWriter().AddTriggers(chunk)).c_str(), &result),
                  c.ok ? 1 : 0);
        // 32,767 nodes are allowed: that file fails only because its
        // entries are missing.
        if (!c.ok) {
            EXPECT_EQ(result, c.whens == 32767 ? WorldDataResult::ShortRead : WorldDataResult::BadCount);
        }
        // The header callback runs after the counts are checked and before any entry is read. A
        // bad count therefore delivers no header, while the 32,767 case delivers one and then
        // fails.
        EXPECT_EQ(recorder.headers.size(), (c.ok || c.whens == 32767) ? 1u : 0u);
    }
}

TEST_F(LevelRecordsTest, TheMainFilesRecordsReachTheirCallbacks)
{
    fixtures::LevelChunk chunk;
    RecordBytes information(wd::kLevelInformationSize);
    // The name, the sound bank and the title are all longer than their fields, so each field is
    // full with no 0 at its end. The reader has to put one over the last character: two bytes for
    // wide text, one for the sound bank.
    information.WideText(wd::kInfoNameAt, std::u16string(70, u'N'), 64);
    information.U16(wd::kInfoTriggerRootAt, 12).U16(wd::kInfoTicksPerSecondAt, 4);
    // The reserved bytes are filled with a nonzero value so that the test can tell clearing from
    // bytes that were 0 anyway.
    information.Fill(wd::kInfoReservedAt, wd::kInfoReservedSize, 0xEE);
    information.Fill(wd::kInfoReserved2At, 2, 0xEE);
    information.Text(wd::kInfoSoundBankAt, std::string(40, 'B'), 32);
    information.WideText(wd::kInfoTitleAt, std::u16string(40, u'T'), 32);
    chunk.information = information.Bytes();
    chunk.files = {{7, "data\\editor\\A.vwd"}, {-1, std::string(70, 'x')}};
    chunk.creatureTypes = {4, 9};
    chunk.headerData[0] = 0x31;
    LevelRecorder recorder;
    WorldDataReader set;
    InstallLevel(set, recorder);
    Recorder progress;
    set.Progress.Callback = &worlddatatest::OnProgress;
    set.Progress.User = &progress;
    ASSERT_EQ(set.ReadFile(Write("Main.vwd", WorldDataWriter().AddLevel(chunk)).c_str()), 1);

    ASSERT_EQ(recorder.headers.size(), 1u);
    RecordBytes header(28);
    // The main file's counts are 16 bits each, two files and two creature types, so its header
    // data begins at byte 4.
    header.U16(0, 2).U16(2, 2).U8(4, 0x31);
    EXPECT_EQ(recorder.headers[0], header.Bytes());

    // 77 flags; the reserved bytes cleared; every text ended by a 0.
    std::vector<uint8_t> expected = Cleared(information.Bytes(), {{wd::kInfoReservedAt, wd::kInfoReservedSize},
                                                                  {wd::kInfoReserved2At, 2},
                                                                  {wd::kInfoNameAt + 126, 2},
                                                                  {wd::kInfoSoundBankAt + 31, 1},
                                                                  {wd::kInfoTitleAt + 62, 2}});
    ASSERT_EQ(recorder.records[223].size(), 1u);
    EXPECT_EQ(recorder.records[223][0], Concat(Flags(77), expected));

    ASSERT_EQ(recorder.records[222].size(), 2u);
    RecordBytes first(72);
    first.I32(0, 7).Text(8, "data\\editor\\A.vwd", 64);
    EXPECT_EQ(recorder.records[222][0], Concat(Flags(2), first.Bytes()));
    RecordBytes second(72);
    // The stored name of 70 characters is cut to 63 and a closing 0 within its 64 bytes.
    second.I32(0, -1).Text(8, std::string(63, 'x'), 64);
    EXPECT_EQ(recorder.records[222][1], Concat(Flags(2), second.Bytes()));

    ASSERT_EQ(recorder.records[4].size(), 2u);
    EXPECT_EQ(recorder.records[4][1], Concat(Flags(1), {9, 0, 0, 0}));
    // The whole list is compared, so a missing, additional or reordered progress report fails the
    // test too.
    const std::vector<std::pair<int32_t, int32_t>> codes = {{31, 1}, {32, 1}};
    EXPECT_EQ(progress.progress, codes);
}

TEST_F(LevelRecordsTest, LevelInformationIsVersionedByItsItemSize)
{
    // An absent record, one that ends inside the name, and one with 50 bytes too many.
    for (int32_t size : {0, 100, wd::kLevelInformationSize + 50}) {
        SCOPED_TRACE(size);
        fixtures::LevelChunk chunk;
        chunk.information = Pattern(size_t(size), 3);
        chunk.files = {{1, "next"}};
        LevelRecorder recorder;
        WorldDataReader set;
        InstallLevel(set, recorder);
        ASSERT_EQ(set.ReadFile(Write("Main.vwd", WorldDataWriter().AddLevel(chunk)).c_str()), 1);
        ASSERT_EQ(recorder.records[223].size(), 1u);
        const std::vector<uint8_t>& record = recorder.records[223][0];
        // With size 0 neither loop below runs, and with 100 only the name's bytes are compared.
        // The oversized record goes through both loops, since its first part is complete.
        const int32_t kept = std::min(size, wd::kLevelInformationSize);
        // The bytes of the name (but its last character) and the root and
        // turns per second come as stored.
        for (int32_t i = 0; i < kept && i < 126; ++i)
            ASSERT_EQ(record[size_t(4 * 77 + i)], chunk.information[size_t(i)]) << i;
        for (int32_t i = wd::kInfoTriggerRootAt; i < kept && i < wd::kInfoReservedAt; ++i)
            ASSERT_EQ(record[size_t(4 * 77 + i)], chunk.information[size_t(i)]) << i;
        if (size < wd::kLevelInformationSize) {
            EXPECT_EQ(record[size_t(4 * 77 + wd::kInfoTitleAt)], 0);
        }
        // The file entry after the record is read where it is.
        ASSERT_EQ(recorder.records[222].size(), 1u);
        // Byte 8 is the first after the entry's two flags, the low byte of its value 1. It would
        // differ if the 50 extra bytes had not been skipped.
        EXPECT_EQ(recorder.records[222][0][8], 1);
    }
}

TEST_F(LevelRecordsTest, DamagedMainFilesFailWithTheirReason)
{
    struct Case {
        const char* name;
        fixtures::LevelChunk chunk;
        WorldDataResult result;
    };
    std::vector<Case> cases;
    // Each case copies this valid chunk and damages one part, so the reason reported can be traced
    // to that change.
    fixtures::LevelChunk good;
    good.files = {{0, "a"}, {0, "b"}};
    good.creatureTypes = {3};
    {
        Case c{"wrong block id", good, WorldDataResult::BadBlockId};
        c.chunk.blockId = 220;
        cases.push_back(c);
    }
    {
        Case c{"wrong information item", good, WorldDataResult::BadItemId};
        c.chunk.informationItemId = 222;
        cases.push_back(c);
    }
    {
        Case c{"negative information size", good, WorldDataResult::BadItemSize};
        c.chunk.informationSize = -1;
        cases.push_back(c);
    }
    {
        Case c{"information past the end", good, WorldDataResult::BadItemSize};
        // 1 << 24 is 16,777,216 bytes, far more than the file holds. For an item this counts as a
        // bad size, whereas a thing whose size runs past the end is reported as a short read.
        c.chunk.informationSize = 1 << 24;
        cases.push_back(c);
    }
    {
        Case c{"wrong file list item", good, WorldDataResult::BadItemId};
        c.chunk.listItemId = 223;
        cases.push_back(c);
    }
    {
        Case c{"more file entries than stored", good, WorldDataResult::ShortRead};
        c.chunk.fileCount = 3;
        // With no creature types announced, the failure can come only from the third file entry,
        // which was never written.
        c.chunk.creatureCount = 0;
        cases.push_back(c);
    }
    {
        Case c{"more creature entries than stored", good, WorldDataResult::ShortRead};
        c.chunk.creatureCount = 2;
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelRecorder recorder;
        WorldDataReader set;
        InstallLevel(set, recorder);
        WorldDataResult result = WorldDataResult::Ok;
        EXPECT_EQ(set.ReadFile(Write("Main.vwd", WorldDataWriter().AddLevel(c.chunk)).c_str(), &result), 0);
        EXPECT_EQ(result, c.result);
        // The reason must also appear as text in the message log, not just in the result.
        EXPECT_NE(MessageLog().find(WorldDataResultText(c.result)), std::string::npos);
    }
}

} // namespace
