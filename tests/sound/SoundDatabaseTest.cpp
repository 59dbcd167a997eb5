// The sound database: bank and sample maps read into linked records, bank
// files shared by name, the flush list, source lookup by quality and reverb,
// and map files that are cut short, mislabelled or point outside themselves.
#include <gtest/gtest.h>

#include <set>

#include "fixtures/LogCapture.h"
#include "fixtures/SampleDataWriter.h"
#include "fixtures/SoundMapWriter.h"
#include "fixtures/TempDir.h"
#include "sound/SoundDatabase.h"
#include "sound/SoundDevice.h"

namespace {

using namespace fixtures;

// Writes bank lists and sample maps to a temporary folder, loads them through LoadBank and checks
// the records, the shared file table and the opened sources. The Context class stands in for the
// running sound system: it tells the database which device, root folder, quality and reverb
// setting to use when it looks for sample data. Loading works without it, but opening a source
// does not. Many checks rest on the file table, where banks that name the same file share one
// entry with a reference count. A failed load must therefore leave that table, and the bank
// handles, exactly as they were.
class Context : public SoundSourceContext {
public:
    SoundDevice* device = nullptr;
    std::string root;
    uint32_t quality = 2;
    bool reverb = false;
    SoundDevice* SourceDevice() override { return device; }
    std::string SoundRootFolder() override { return root; }
    uint32_t SourceQuality() override { return quality; }
    bool EnvironmentalReverbOn() override { return reverb; }
};

// The starting values are ones that no test expects, so a LoadBank that leaves either output
// unwritten is noticed.
struct Load {
    int32_t result = 7;
    SoundBankHandle handle = 99;
};

Load LoadInto(SoundDatabase& db, const std::string& folder, const std::string& name)
{
    Load out;
    db.LoadBank(&out.result, folder.c_str(), name.c_str(), &out.handle);
    return out;
}

Load Write(SoundDatabase& db, const TempDir& dir, const std::string& name, const BankMap& bank, const SfxMap& sfx)
{
    // EXPECT is used because ASSERT cannot return from a function that has a result. A failed
    // write is reported and the load is still tried.
    EXPECT_TRUE(WriteSoundBank(dir.Path(), name, WriteBankMap(bank), WriteSfxMap(sfx)));
    return LoadInto(db, dir.Path(), name);
}

TEST(SoundDatabaseTest, ReadsTheRecordsWithTheirLinksAndGlobalFileIndexes)
{
    TempDir dir;
    SoundDatabase db;
    // A first bank, so that the second's 1-based indexes must be remapped.
    BankMap first;
    first.files.push_back({"other/Z"});
    SfxMap firstSfx = SmallSfxMap();
    // The first bank lists a single file, while the small sample map also uses index 2. An index
    // past the list fails the load, so every entry is pointed at file 1.
    for (auto& v : firstSfx.banks[0].samples[1].variations)
        for (auto& e : v.entries)
            e.fileIndex = 1;
    firstSfx.banks[0].samples[0].variations[0].entries[0].fileIndex = 1;
    ASSERT_EQ(Write(db, dir, "ONE", first, firstSfx).result, 0);

    const Load load = Write(db, dir, "HAND", SmallBankMap("sfx/"), SmallSfxMap());
    ASSERT_EQ(load.result, 0);
    EXPECT_EQ(load.handle, 2u);
    ASSERT_EQ(db.FileCount(), 3u);
    // Entry 0 belongs to the first bank, so the two files of this one become entries 1 and 2, and
    // its local index 1 is read back as 1 and its local 2 as 2.
    EXPECT_EQ(db.GetFileEntry(1)->name, "sfx/A");
    EXPECT_EQ(db.GetFileEntry(2)->kindFlags, 0x2);
    // Loading a bank only records its files; no source is open until one is asked for.
    EXPECT_EQ(db.GetFileEntry(2)->sourceHandle, 0u);
    EXPECT_EQ(db.GetFileEntry(3), nullptr);

    const SfxBankRecord* bank = db.GetBank(load.handle);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->reverbEnvironment, 5);
    EXPECT_FLOAT_EQ(bank->decayTime, 1.5f);
    ASSERT_EQ(bank->sampleCount, 2u);
    EXPECT_EQ(bank->samples[0].id, 10u);
    EXPECT_EQ(bank->samples[0].priority, 200u);
    EXPECT_EQ(bank->samples[0].variations[0].entries[0].fileIndex, 1);

    const SfxSampleRecord& two = bank->samples[1];
    EXPECT_EQ(two.flags, kSampleSequence | kSampleLinked);
    EXPECT_EQ(two.slot0Id, 7);
    ASSERT_EQ(two.variationCount, 2u);
    const SfxVariation& v = two.variations[0];
    EXPECT_EQ(v.volumeMin, 40);
    EXPECT_EQ(v.pitchMin, -3);
    EXPECT_EQ(v.intervalMaxMs, 300);
    ASSERT_EQ(v.entryCount, 2u);
    EXPECT_EQ(v.entries[0].weight, 0x8000u);
    EXPECT_EQ(v.entries[0].fileIndex, 2);  // the bank's second file
    EXPECT_EQ(v.entries[1].fileIndex, 1);
    ASSERT_EQ(v.linkCount, 2u);
    // Link targets are 1-based numbers in the file and pointers in memory. They must point into
    // this very variation array, so the addresses are compared and not the contents.
    EXPECT_EQ(v.links[0].target, &two.variations[1]);
    EXPECT_EQ(v.links[1].target, &two.variations[0]);
    EXPECT_EQ(v.links[1].lowValue, 64);
    EXPECT_EQ(two.variations[1].links[0].target, &two.variations[0]);
    EXPECT_EQ(two.variations[1].entries[0].lengthMs, 700u);

    // Handle 0 gives a built-in record without samples instead of null. Loaded banks start at 1,
    // which leaves 0 free as the handle of a failed load.
    const SfxBankRecord* fallback = db.GetBank(0);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->reverbEnvironment, 13);
    EXPECT_FLOAT_EQ(fallback->reverbVolume, 0.2f);
    EXPECT_FLOAT_EQ(fallback->decayTime, 2.0f);
    EXPECT_FLOAT_EQ(fallback->damping, 0.5f);
    EXPECT_EQ(fallback->sampleCount, 0u);
    EXPECT_EQ(db.GetBank(3), nullptr);
}

TEST(SoundDatabaseTest, ASharedFileSurvivesTheFlushOfOneBank)
{
    TempDir dir;
    SoundDatabase db;
    ASSERT_EQ(Write(db, dir, "A", SmallBankMap("sfx/"), SmallSfxMap()).result, 0);
    // The second bank lists the shared file in second place, so its local order (C, A) differs
    // from the table's: C becomes entry 2 and A stays entry 0.
    BankMap second;
    second.files.push_back({"sfx/C"});
    second.files.push_back({"sfx/A"});
    ASSERT_EQ(Write(db, dir, "B", second, SmallSfxMap()).result, 0);
    ASSERT_EQ(db.FileCount(), 3u);
    EXPECT_EQ(db.GetFileEntry(0)->referenceCount, 2u);

    std::vector<uint32_t> exclusive;
    // Bank 1 uses entries 0 and 1, but entry 0 is also counted for bank 2, so only entry 1 would
    // go with it.
    EXPECT_EQ(db.CollectExclusiveFiles(1, exclusive), 1u);
    EXPECT_EQ(exclusive, std::vector<uint32_t>{1});
    // The list is emptied by each call: the answer is {2} and not {1, 2}. The unknown bank 7 below
    // clears it too.
    EXPECT_EQ(db.CollectExclusiveFiles(2, exclusive), 1u);
    EXPECT_EQ(exclusive, std::vector<uint32_t>{2});
    EXPECT_EQ(db.CollectExclusiveFiles(7, exclusive), 0u);
    EXPECT_TRUE(exclusive.empty());
}

TEST(SoundDatabaseTest, TheSameBankTwiceGivesTheFirstHandle)
{
    TempDir dir;
    SoundDatabase db;
    ASSERT_EQ(Write(db, dir, "HAND", SmallBankMap("sfx/"), SmallSfxMap()).result, 0);
    const Load again = LoadInto(db, dir.Path(), "HAND");
    // The result is -1 as for a failure, but the handle is that of the bank already loaded. Only
    // the handle tells the two apart, since a real failure gives 0.
    EXPECT_EQ(again.result, -1);
    EXPECT_EQ(again.handle, 1u);
    // The second attempt must not count the files again, or they would still look shared once the
    // bank is flushed.
    EXPECT_EQ(db.GetFileEntry(0)->referenceCount, 1u);
    EXPECT_EQ(db.GetBank(2), nullptr);
}

TEST(SoundDatabaseTest, WithoutABankListOnlyFileIndexZeroLoads)
{
    TempDir dir;
    SoundDatabase db;
    ASSERT_EQ(Write(db, dir, "A", SmallBankMap("sfx/"), SmallSfxMap()).result, 0);
    SfxMap zero = SmallSfxMap();
    for (auto& s : zero.banks[0].samples)
        for (auto& v : s.variations)
            for (auto& e : v.entries)
                e.fileIndex = 0;
    // The bank list is passed as empty bytes, which stands for a bank that has none. With no files
    // of its own, an index of 1 or more would fail the load.
    ASSERT_TRUE(WriteSoundBank(dir.Path(), "Z", {}, WriteSfxMap(zero)));
    const Load load = LoadInto(db, dir.Path(), "Z");
    ASSERT_EQ(load.result, 0);
    EXPECT_EQ(db.GetBank(load.handle)->samples[0].variations[0].entries[0].fileIndex, 0);
    EXPECT_EQ(db.FileCount(), 2u);
    // Index 0 is global entry 0, not a file this bank uses.
    std::vector<uint32_t> exclusive;
    EXPECT_EQ(db.CollectExclusiveFiles(load.handle, exclusive), 0u);

    // A bank list of another kind adds nothing and is no failure.
    BankMap foreign = SmallBankMap("x/");
    // A wrong signature makes the list count as absent, so its two names must not reach the table.
    foreign.goodSignature = false;
    ASSERT_TRUE(WriteSoundBank(dir.Path(), "F", WriteBankMap(foreign), WriteSfxMap(zero)));
    EXPECT_EQ(LoadInto(db, dir.Path(), "F").result, 0);
    EXPECT_EQ(db.FileCount(), 2u);
}

// A failed sample map takes back what its bank list did: the shared file's
// count goes down again and the new files leave the table, every time.
TEST(SoundDatabaseTest, AFailedLoadTakesBackItsBankFiles)
{
    TempDir dir;
    SoundDatabase db;
    ASSERT_EQ(Write(db, dir, "A", SmallBankMap("sfx/"), SmallSfxMap()).result, 0);
    BankMap second;
    second.files.push_back({"sfx/C"});
    second.files.push_back({"sfx/A"});
    // The bank list is good and the sample map is missing, so the load fails only after the files
    // have been entered.
    ASSERT_TRUE(WriteSoundBank(dir.Path(), "B", WriteBankMap(second), {}));
    // A second attempt shows leftovers that one alone might hide, such as a count that grows with
    // every failure.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Load failed = LoadInto(db, dir.Path(), "B");
        EXPECT_EQ(failed.result, -1);
        EXPECT_EQ(failed.handle, 0u);
        EXPECT_EQ(db.FileCount(), 2u);
        EXPECT_EQ(db.GetFileEntry(0)->referenceCount, 1u);
    }
    std::vector<uint32_t> exclusive;
    // Both files belong to bank 1 alone again, so nothing of the failed bank still holds sfx/A.
    EXPECT_EQ(db.CollectExclusiveFiles(1, exclusive), 2u);

    // The next load starts with an empty remap: its index 1 is its own file.
    BankMap third;
    third.files.push_back({"sfx/D"});
    SfxMap one = SmallSfxMap();
    for (auto& s : one.banks[0].samples)
        for (auto& v : s.variations)
            for (auto& e : v.entries)
                e.fileIndex = 1;
    const Load next = Write(db, dir, "C", third, one);
    ASSERT_EQ(next.result, 0);
    // The failed loads used up no handle, and sfx/D takes table entry 2, right behind the two
    // files of the first bank.
    EXPECT_EQ(next.handle, 2u);
    EXPECT_EQ(db.GetBank(2)->samples[0].variations[0].entries[0].fileIndex, 2);
    EXPECT_EQ(db.GetFileEntry(2)->name, "sfx/D");
}

// Map files that lie about themselves: each fails the load with one log
// line and leaves the tables as they were.
TEST(SoundDatabaseTest, BadMapFilesFailWithOneLogLine)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bank;
        std::vector<uint8_t> sfx;
    };
    // These two helpers change the small map before it is written, for faults the writer can
    // express. Counts that the writer would not produce are patched into the finished bytes
    // instead.
    auto sfxWith = [](auto change) {
        SfxMap map = SmallSfxMap();
        change(map);
        return WriteSfxMap(map);
    };
    auto bankWith = [](auto change) {
        BankMap map = SmallBankMap("sfx/");
        change(map);
        return WriteBankMap(map);
    };
    // Writes a 32-bit value with its low byte first: 1,000,000 is 0x000F4240 and becomes 40 42 0F
    // 00. The bytes are taken by value, so the good file stays unchanged for the next case.
    auto patched = [](std::vector<uint8_t> bytes, size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = uint8_t(value >> (8 * i));
        return bytes;
    };
    const std::vector<uint8_t> goodBank = WriteBankMap(SmallBankMap("sfx/"));
    const std::vector<uint8_t> goodSfx = WriteSfxMap(SmallSfxMap());
    // Offsets in the small sample map: header 28, one bank record of 24,
    // two samples of 20 (sample 1's variation count at 28 + 24 + 20 + 4).
    const size_t firstSample = 28 + 24;
    // This is 52 + 40 = 92. A variation starts with its entry count, and its link count follows at
    // byte 96.
    const size_t firstVariation = firstSample + 2 * 20;
    // Each case spoils one file and keeps the other good, so the failure has a single cause. Some
    // counts are so large that the size they ask for does not fit in 32 bits: 0xFFFFFFFF samples
    // of 20 bytes are 85,899,345,900 bytes. A size that wrapped around could seem to fit the file.
    const std::vector<Case> cases = {
        {"sample map signature", goodBank, sfxWith([](SfxMap& m) { m.goodSignature = false; })},
        {"no bank record", goodBank, sfxWith([](SfxMap& m) { m.banks.clear(); })},
        {"bank records past the end", goodBank, patched(goodSfx, 24, 1000000)},
        {"samples past the end", goodBank, patched(goodSfx, 28, 0xFFFFFFFFu)},
        {"variations past the end", goodBank, patched(goodSfx, firstSample + 4, 0x10000000u)},
        {"entries past the end", goodBank, patched(goodSfx, firstVariation, 0xFFFFFFF0u)},
        {"links past the end", goodBank, patched(goodSfx, firstVariation + 4, 5000)},
        {"link target 0", goodBank, sfxWith([](SfxMap& m) { m.banks[0].samples[1].variations[1].links[0].target = 0; })},
        {"link target past the variations", goodBank,
         sfxWith([](SfxMap& m) { m.banks[0].samples[1].variations[0].links[1].target = 3; })},
        {"file index past the bank list", goodBank,
         sfxWith([](SfxMap& m) { m.banks[0].samples[0].variations[0].entries[0].fileIndex = 3; })},
        {"bank list count past the end", bankWith([](BankMap& m) { m.countOverride = 0x20000000u; }), goodSfx},
        {"name without its zero", bankWith([](BankMap& m) { m.files[1].dropZero = true; }), goodSfx},
        {"name length past the end", bankWith([](BankMap& m) { m.files[1].lengthOverride = 4096; }), goodSfx},
        {"empty name length", bankWith([](BankMap& m) { m.files[0].lengthOverride = 0; m.files[0].name.clear(); m.files[0].dropZero = true; }), goodSfx},
        {"absolute name", bankWith([](BankMap& m) { m.files[0].name = "/etc/passwd"; }), goodSfx},
        {"name leaving the folder", bankWith([](BankMap& m) { m.files[1].name = "sfx\\..\\..\\x"; }), goodSfx},
        {"missing sample map", goodBank, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SoundDatabase db;
        // The good bank shares sfx/B with the bad one. A bad load that gets past its bank list has
        // raised that file's count and added sfx/A, and both must be undone.
        BankMap shared;
        shared.files.push_back({"sfx/B"});
        SfxMap sharedSfx = SmallSfxMap();
        // Only the first sample is kept, because the second one uses file index 2 and this list
        // has just one name.
        sharedSfx.banks[0].samples.resize(1);
        ASSERT_EQ(Write(db, dir, "S", shared, sharedSfx).result, 0);
        ASSERT_TRUE(WriteSoundBank(dir.Path(), "BAD", c.bank, c.sfx));
        // The capture starts after the good load, so only lines from the bad one are counted.
        LogCapture log;
        const Load load = LoadInto(db, dir.Path(), "BAD");
        EXPECT_EQ(load.result, -1);
        EXPECT_EQ(load.handle, 0u);
        EXPECT_EQ(log.CountLines("Sound bank"), 1);
        EXPECT_EQ(db.FileCount(), 1u);
        EXPECT_EQ(db.GetFileEntry(0)->referenceCount, 1u);
        EXPECT_EQ(db.GetBank(2), nullptr);
    }
}

// Every cut of either file fails cleanly (the bank list's header cut short
// reads as a foreign list, after which the sample map's indexes fail).
TEST(SoundDatabaseTest, EveryTruncationFails)
{
    const std::vector<uint8_t> bank = WriteBankMap(SmallBankMap("sfx/"));
    const std::vector<uint8_t> sfx = WriteSfxMap(SmallSfxMap());
    TempDir dir;
    SoundDatabase db;
    // The full size is left out, as that file would load. Each size gets a bank name of its own,
    // so that no attempt can be answered from an earlier one.
    for (size_t size = 1; size < sfx.size(); ++size) {
        const std::string name = "S" + std::to_string(size);
        ASSERT_TRUE(WriteSoundBank(dir.Path(), name, bank, std::vector<uint8_t>(sfx.begin(), sfx.begin() + size)));
        EXPECT_EQ(LoadInto(db, dir.Path(), name).result, -1) << size;
    }
    // The sample map is whole here, but it needs files 1 and 2. A list that is cut anywhere must
    // not supply just some of them.
    for (size_t size = 1; size < bank.size(); ++size) {
        const std::string name = "B" + std::to_string(size);
        ASSERT_TRUE(WriteSoundBank(dir.Path(), name, std::vector<uint8_t>(bank.begin(), bank.begin() + size), sfx));
        EXPECT_EQ(LoadInto(db, dir.Path(), name).result, -1) << size;
    }
    // One database took all the attempts, so a single name left behind by any of them would show
    // here.
    EXPECT_EQ(db.FileCount(), 0u);
    EXPECT_EQ(db.GetBank(1), nullptr);
}

// Which file a quality and the reverb switch choose among those present.
TEST(SoundDatabaseTest, SampleDataPathByQualityAndReverb)
{
    struct Case {
        std::vector<std::string> present;
        uint32_t quality;
        bool reverb;
        const char* chosen; // "" none
    };
    // The exact quality comes first, then lower ones, then higher ones. With L and H present and
    // quality 2 the answer is L, although H lies just above.
    const std::vector<Case> cases = {
        {{"M"}, 3, false, "MW.sdt"},  // the nearest lower quality
        {{"H"}, 1, false, "HW.sdt"},  // then upwards
        {{"L", "H"}, 2, false, "LW.sdt"},
        {{"L", "M", "H"}, 2, false, "MW.sdt"},
        {{"M", "H"}, 0, false, "MW.sdt"},
        {{"L", "M"}, 3, false, "MW.sdt"},
        {{}, 2, false, ""},
    };
    for (const Case& c : cases) {
        // The first pass has only files ending in W and the second has both W and D. In the first,
        // switching reverb on must still find the W file.
        for (int both = 0; both < 2; ++both) {
            SCOPED_TRACE(std::to_string(c.quality) + (both ? " both suffixes" : ""));
            TempDir dir;
            for (const std::string& letter : c.present) {
                // One byte is enough, since only the presence of the file matters for the path.
                WriteFileBytes(dir.File("bankW" + letter + "W.sdt"), "x", 1);
                if (both)
                    WriteFileBytes(dir.File("bankW" + letter + "D.sdt"), "x", 1);
            }
            SoundDatabase db;
            Context context;
            context.root = dir.Path();
            context.quality = c.quality;
            db.SetSourceContext(&context);
            BankFileEntry entry;
            entry.name = "bankW";
            std::string want = *c.chosen ? dir.File(std::string("bankW") + c.chosen) : std::string();
            EXPECT_EQ(db.SampleDataPath(entry), want);
            // With reverb on "D" comes first where both exist.
            context.reverb = true;
            // The suffix letter stands just before the four characters of ".sdt": in bankWMW.sdt,
            // 11 characters long, it is at index 6.
            if (both && *c.chosen)
                want[want.size() - 5] = 'D';
            EXPECT_EQ(db.SampleDataPath(entry), want);
        }
    }
}

TEST(SoundDatabaseTest, SourcesOpenOnceAndAreReleasedTogether)
{
    TempDir dir;
    // The same data is stored under three quality letters, M for A, H for B and L for C. At
    // quality 2 this opens one exact match, one higher and one lower file.
    const std::vector<uint8_t> data = WriteSampleData({PcmEntry(22050, 16, 1, 64, 1)});
    ASSERT_TRUE(WriteFileBytes(dir.File("sfx/AMW.sdt"), data.data(), data.size()));
    ASSERT_TRUE(WriteFileBytes(dir.File("sfx/BHW.sdt"), data.data(), data.size()));
    ASSERT_TRUE(WriteFileBytes(dir.File("sfx/CLW.sdt"), data.data(), data.size()));

    SoundDatabase db;
    BankMap bank = SmallBankMap("sfx/");
    bank.files.push_back({"sfx/C", 0x4});   // a SoundFont bank: no ".sf2", so its sample data
    bank.files.push_back({"sfx/none", 0x1});
    ASSERT_EQ(Write(db, dir, "HAND", bank, SmallSfxMap()).result, 0);

    SoundDevice* device = new SoundDevice;
    Context context;
    context.device = device;
    context.root = dir.Path();
    EXPECT_EQ(db.GetSource(0), 0u);  // no output yet
    db.SetSourceContext(&context);
    // The first call opens the file and keeps the handle in the file entry. The second call must
    // return that handle and not open the file again.
    const uint32_t a = db.GetSource(0);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(db.GetSource(0), a);
    EXPECT_EQ(db.GetFileEntry(0)->sourceHandle, a);
    const uint32_t b = db.GetSource(1);
    EXPECT_NE(b, 0u);
    EXPECT_NE(b, a);
    // The B entry has kind flag 0x2 and is streamed from disk, and the A entry is not.
    EXPECT_TRUE(device->SourceIsStreamed(b));
    EXPECT_FALSE(device->SourceIsStreamed(a));
    EXPECT_NE(db.GetSource(2), 0u);
    // Entry 3 exists but has no file on disk, and index 4 is past the table. Both give 0, the same
    // answer as having no output.
    EXPECT_EQ(db.GetSource(3), 0u);
    EXPECT_EQ(db.GetSource(4), 0u);

    db.ReleaseAllSources();
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(db.GetFileEntry(i)->sourceHandle, 0u);
    // The device must have let go of the source too, not only the database of its handle.
    EXPECT_EQ(device->GetSourceEntryCount(a), 0u);
    // A released file can be opened again on the next request.
    EXPECT_NE(db.GetSource(0), 0u);
    // The order matters: the sources go while the device is still there, then the database forgets
    // the context, and the device is released last.
    db.ReleaseAllSources();
    db.SetSourceContext(nullptr);
    device->Release();
}

} // namespace
