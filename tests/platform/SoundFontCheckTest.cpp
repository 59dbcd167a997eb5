// The structure check that a SoundFont passes before the synthesiser reads
// it: the writer's bank passes, and a table of damaged files fails, each
// with its reason.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/SoundFontWriter.h"
#include "fixtures/TempDir.h"
#include "platform/SoundFontCheck.h"

namespace {

// Writes v low byte first, the byte order of RIFF sizes, so 0xFFFFFFF0 becomes F0 FF FF FF. It
// overwrites in place and does not grow the file: at + 3 must already be a valid index.
void SfCheckPatchU32(std::vector<uint8_t>& file, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        file[at + i] = uint8_t(v >> (8 * i));
}

// Reads back what SfCheckPatchU32 writes. Each byte is widened to uint32_t before its shift, so a
// top byte of 0x80 or more does not land in the sign bit of an int.
uint32_t SfCheckU32(const std::vector<uint8_t>& file, size_t at)
{
    return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
           uint32_t(file[at + 3]) << 24;
}

// Swaps a chunk's four-letter tag and leaves its size and data alone, so the chunk walk still
// lands on the same offsets and just the name is wrong. A tag that isn't found fails the test, but
// the ASSERT returns from this helper alone, not from its caller.
void SfCheckRename(std::vector<uint8_t>& file, const char* from, const char* to)
{
    const size_t at = fixtures::FindSoundFontChunk(file, from);
    ASSERT_NE(at, SIZE_MAX) << from;
    std::memcpy(&file[at], to, 4);
}

// Answers nullptr for a bank that passes and the text of the reason for one that fails.
const char* Check(const std::vector<uint8_t>& file)
{
    return platform::CheckSoundFontBytes(file.data(), file.size());
}

} // namespace

TEST(SoundFontCheckTest, WritersBankPasses)
{
    const std::vector<uint8_t> file = fixtures::WriteSoundFont(fixtures::ToneSoundFont());
    EXPECT_EQ(Check(file), nullptr);
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(file.data() + 8, "sfbk", 4), 0);
    // The size word at offset 4 counts what follows the 8-byte header, form type included, so the
    // whole file is that value plus 8.
    EXPECT_EQ(SfCheckU32(file, 4) + 8, file.size());
    // Every hydra chunk is its terminal record and one record per preset,
    // instrument or sample (4 presets, 4 instruments, 4 samples).
    const struct {
        const char* tag;
        uint32_t records;
    } expected[] = {{"phdr", 5}, {"pbag", 5}, {"pmod", 1}, {"pgen", 5}, {"inst", 5},
                    {"ibag", 5}, {"imod", 1}, {"igen", 13}, {"shdr", 5}};
    for (const auto& e : expected) {
        const size_t at = fixtures::FindSoundFontChunk(file, e.tag);
        ASSERT_NE(at, SIZE_MAX) << e.tag;
        // The chunk offset points at the tag and the size word follows it, hence at + 4. With
        // 46-byte sample records, shdr is 5 * 46 = 230 bytes. The pmod and imod chunks hold the
        // terminal record alone, and igen has 12 records before its own.
        EXPECT_EQ(SfCheckU32(file, at + 4), e.records * fixtures::SoundFontRecordSize(e.tag)) << e.tag;
    }
}

TEST(SoundFontCheckTest, EachHydraChunkMustHoldWholeRecords)
{
    for (const char* tag : {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"}) {
        fixtures::SoundFontBank bank = fixtures::ToneSoundFont();
        bank.damagedHydra = tag;
        // Every record type is longer than 2 bytes, so 2 extra bytes leave a remainder of 2
        // whatever the record count.
        bank.damageBytes = 2; // a whole number of no record size
        const std::vector<uint8_t> file = fixtures::WriteSoundFont(bank);
        const char* fault = Check(file);
        ASSERT_NE(fault, nullptr) << tag;
        EXPECT_STREQ(fault, "a hydra chunk is not a whole number of its records") << tag;
        // A whole record more passes the check (what it says is the
        // synthesiser's to judge).
        bank.damageBytes = fixtures::SoundFontRecordSize(tag);
        // The bank still names the same damaged chunk; the amount alone has changed, so this pass
        // shows that the remainder, not the extra length, caused the failure above.
        EXPECT_EQ(Check(fixtures::WriteSoundFont(bank)), nullptr) << tag;
    }
}

TEST(SoundFontCheckTest, DamagedFilesFail)
{
    const std::vector<uint8_t> good = fixtures::WriteSoundFont(fixtures::ToneSoundFont());
    struct Case {
        const char* name;
        // A plain function pointer takes the lambdas below because they capture nothing. Each one
        // sees just the copy it is handed, so cases can't affect one another.
        void (*damage)(std::vector<uint8_t>& file);
    };
    // Where a case cuts or patches one thing, the other sizes stay as written, so the file
    // contradicts itself: ten bytes cut from the end leave a form size that claims ten too many.
    // The rename cases keep all sizes right and break the set of tags: turning pbag into pmod
    // leaves two pmod chunks and no pbag.
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& f) { f.clear(); }},
        {"eleven bytes", [](std::vector<uint8_t>& f) { f.resize(11); }},
        {"not RIFF", [](std::vector<uint8_t>& f) { std::memcpy(f.data(), "RIFX", 4); }},
        {"another form", [](std::vector<uint8_t>& f) { std::memcpy(f.data() + 8, "WAVE", 4); }},
        {"form past the end", [](std::vector<uint8_t>& f) { f.resize(f.size() - 10); }},
        {"form size huge", [](std::vector<uint8_t>& f) { SfCheckPatchU32(f, 4, 0xFFFFFFF0u); }},
        {"list past its form",
         [](std::vector<uint8_t>& f) {
             const size_t at = fixtures::FindSoundFontChunk(f, "LIST");
             // Just the list's own size grows, by 65,536; the form size stays, so the list claims
             // to end beyond the form that holds it.
             SfCheckPatchU32(f, at + 4, SfCheckU32(f, at + 4) + 0x10000);
         }},
        {"hydra chunk past its list",
         [](std::vector<uint8_t>& f) {
             const size_t at = fixtures::FindSoundFontChunk(f, "shdr");
             // 46 bytes is one more sample record, so the size is still a whole number of records
             // (6 * 46 = 276) and the bound of the enclosing list has to catch it.
             SfCheckPatchU32(f, at + 4, SfCheckU32(f, at + 4) + 46);
         }},
        {"hydra chunk size wraps",
         [](std::vector<uint8_t>& f) {
             const size_t at = fixtures::FindSoundFontChunk(f, "phdr");
             // In 32-bit arithmetic this size plus the 8-byte header wraps round to 6, which would
             // look like a tiny chunk that fits. The check has to compare without that overflow.
             SfCheckPatchU32(f, at + 4, 0xFFFFFFFEu);
         }},
        {"pbag read as pmod", [](std::vector<uint8_t>& f) { SfCheckRename(f, "pbag", "pmod"); }},
        {"phdr read as inst", [](std::vector<uint8_t>& f) { SfCheckRename(f, "phdr", "inst"); }},
        {"no shdr", [](std::vector<uint8_t>& f) { SfCheckRename(f, "shdr", "xxxx"); }},
        {"no pdta",
         [](std::vector<uint8_t>& f) {
             // The list's type stands right before its first chunk.
             std::memcpy(&f[fixtures::FindSoundFontChunk(f, "phdr") - 4], "xdta", 4);
         }},
        {"no smpl", [](std::vector<uint8_t>& f) { SfCheckRename(f, "smpl", "xmpl"); }},
        {"list without its type",
         [](std::vector<uint8_t>& f) {
             // The form ends 2 bytes into a last, empty list.
             const uint8_t list[] = {'L', 'I', 'S', 'T', 2, 0, 0, 0, 'p', 'd'};
             f.insert(f.end(), list, list + sizeof list);
             // The form size must take in the ten new bytes. Left as it was, they would be
             // trailing bytes after the form, which the check accepts, and the case would test
             // nothing.
             SfCheckPatchU32(f, 4, uint32_t(f.size() - 8));
         }},
        {"cut chunk header",
         [](std::vector<uint8_t>& f) {
             // Six bytes: a tag and half of its size word, where a chunk header needs eight.
             const uint8_t part[] = {'j', 'u', 'n', 'k', 1, 0};
             f.insert(f.end(), part, part + sizeof part);
             SfCheckPatchU32(f, 4, uint32_t(f.size() - 8));
         }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so damage never adds up.
        std::vector<uint8_t> file = good;
        c.damage(file);
        EXPECT_NE(Check(file), nullptr) << c.name;
    }
}

TEST(SoundFontCheckTest, TrailingBytesAndOddLastChunk)
{
    std::vector<uint8_t> file = fixtures::WriteSoundFont(fixtures::ToneSoundFont());
    // Bytes after the form are not the form's.
    file.push_back(0x55);
    EXPECT_EQ(Check(file), nullptr);
    // An odd chunk at the form's end may go without its pad byte.
    file.pop_back();
    // Eight bytes of header and one of data. RIFF pads odd chunks to an even length, so this one
    // would normally take ten bytes rather than nine.
    const uint8_t extra[] = {'n', 'o', 't', 'e', 1, 0, 0, 0, 'x'};
    file.insert(file.end(), extra, extra + sizeof extra);
    // Brings the new chunk inside the form; otherwise it would be ignored like the trailing byte
    // above.
    SfCheckPatchU32(file, 4, uint32_t(file.size() - 8));
    EXPECT_EQ(Check(file), nullptr);
}

TEST(SoundFontCheckTest, FileForm)
{
    fixtures::TempDir dir;
    const std::vector<uint8_t> good = fixtures::WriteSoundFont(fixtures::ToneSoundFont());
    ASSERT_TRUE(fixtures::WriteFileBytes(dir.File("good.sf2"), good.data(), good.size()));
    EXPECT_EQ(platform::CheckSoundFontFile(dir.File("good.sf2").c_str()), nullptr);
    // The header still states the full size while half the bytes are there, so the form runs past
    // the end of the file.
    ASSERT_TRUE(fixtures::WriteFileBytes(dir.File("cut.sf2"), good.data(), good.size() / 2));
    EXPECT_NE(platform::CheckSoundFontFile(dir.File("cut.sf2").c_str()), nullptr);
    EXPECT_NE(platform::CheckSoundFontFile(dir.File("missing.sf2").c_str()), nullptr);
    // A null path has to come back as a reason, like a missing file.
    EXPECT_NE(platform::CheckSoundFontFile(nullptr), nullptr);
}
