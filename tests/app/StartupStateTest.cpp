// The memory class, the program file's checksum and stamp: values worked
// out here from the rules, on small fixture files.
#include "app/StartupState.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "fixtures/TempDir.h"

namespace {

// Sixty-four bits wide, so the products of many GiB below keep their value instead of wrapping.
constexpr uint64_t kMiB = 1024ull * 1024ull;

TEST(MemoryClassTest, ClassesByAvailableMemory)
{
    struct Case {
        uint64_t physical;
        uint64_t pageFile;
        uint8_t memoryClass;
    };
    // The sum of the two amounts decides: under 300 MiB gives class 2, from 300 to just under 350
    // gives 1, and 350 or more gives 0. The rows one byte short of a limit show that the limit
    // itself belongs to the better class: 300 MiB - 1 is still 2, 300 MiB is 1.
    const Case cases[] = {
        {299 * kMiB, 0, 2},
        {300 * kMiB, 0, 1},
        {200 * kMiB, 100 * kMiB, 1},  // the page file counts too
        {349 * kMiB, 0, 1},
        {300 * kMiB - 1, 0, 2},
        {350 * kMiB, 0, 0},
        {350 * kMiB - 1, 0, 1},
        {0, 350 * kMiB, 0},
        // 24 GiB would wrap a 32-bit sum to 0 (class 2); it saturates.
        {24 * 1024 * kMiB, 0, 0},
        {16 * 1024 * kMiB, 8 * 1024 * kMiB, 0},
        {4 * 1024 * kMiB, 0, 0},
        {~0ull, ~0ull, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemoryClassForAvailable(c.physical, c.pageFile), c.memoryClass)
            << c.physical << " + " << c.pageFile;
}

// The checksum worked out straight from the rule: the file padded with
// zero bytes to whole words, one rotate and exclusive-or per word.
uint32_t ExpectedChecksum(const std::vector<uint8_t>& bytes, uint32_t seed)
{
    if (bytes.empty())
        return seed;
    std::vector<uint8_t> padded = bytes;
    while (padded.size() % 4)
        padded.push_back(0);
    uint32_t checksum = seed;
    for (size_t i = 0; i < padded.size(); i += 4) {
        // The first byte is the lowest whatever the host's byte order: 01 02 03 00 make
        // 0x00030201. Each byte is widened before its shift, since a promoted int would overflow
        // when a byte of 0x80 or more moves up by 24.
        const uint32_t word = uint32_t(padded[i]) | uint32_t(padded[i + 1]) << 8 | uint32_t(padded[i + 2]) << 16 |
                              uint32_t(padded[i + 3]) << 24;
        checksum = ((checksum << 1) | (checksum >> 31)) ^ word;
    }
    return checksum;
}

// The sequence starts from a fixed value, so a size gives the same bytes on every run and a
// failure repeats. The top byte is taken because the low bits of such a generator repeat after
// short periods.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = 0x12345678u;
    for (uint8_t& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 24);
    }
    return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(ProgramFileChecksumTest, FilesOfZeroThreeAndAroundOneChunk)
{
    fixtures::TempDir folder;
    // 3, 8191 and 8193 leave a last word to be padded; 8191 to 8193 straddle 8192, and 20000
    // passes two multiples of it, so the checksum must carry over from one block to the next.
    for (size_t size : {size_t(0), size_t(3), size_t(4), size_t(8191), size_t(8192), size_t(8193), size_t(20000)}) {
        const std::vector<uint8_t> bytes = Pattern(size);
        const std::string path = folder.File("program" + std::to_string(size));
        WriteFile(path, bytes);
        EXPECT_EQ(ComputeProgramFileChecksum(path.c_str(), kProgramChecksumSeed),
                  ExpectedChecksum(bytes, kProgramChecksumSeed))
            << size << " bytes";
    }
}

// The seed has its top bit set so that the rotation shows: a plain shift would lose that bit and
// give 2 instead of 3. The expected result is 0x00030202.
TEST(ProgramFileChecksumTest, ThreeBytesAreOneZeroPaddedWord)
{
    fixtures::TempDir folder;
    const std::string path = folder.File("three");
    WriteFile(path, {0x01, 0x02, 0x03});
    // Seed 0x80000001 rotated left by 1 is 0x00000003; the word 0x00030201.
    EXPECT_EQ(ComputeProgramFileChecksum(path.c_str(), 0x80000001u), 0x00000003u ^ 0x00030201u);
}

// An empty file gives the seed as well, so this result alone does not tell the two apart.
TEST(ProgramFileChecksumTest, AFileThatDoesNotOpenGivesTheSeed)
{
    fixtures::TempDir folder;
    EXPECT_EQ(ComputeProgramFileChecksum(folder.File("missing").c_str(), kProgramChecksumSeed), kProgramChecksumSeed);
}

TEST(ProgramFileStampTest, WriteTimeInTicksSince1601HalvesAdded)
{
    fixtures::TempDir folder;
    const std::string path = folder.File("stamped");
    WriteFile(path, {1, 2, 3, 4});
    // 1970-01-01 00:00:00.0000001 is 116444736000000001 ticks: 0x019DB1DE
    // and 0xD53E8001.
    struct timespec times[2] = {{0, 100}, {0, 100}};
    // Access and write time are both 100 ns past the epoch, exactly one tick, which the file
    // system must be able to store. The halves then add up to 0xD6DC31DF.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    uint32_t stamp = 1;
    ASSERT_TRUE(ComputeProgramFileStamp(path.c_str(), &stamp));
    EXPECT_EQ(stamp, uint32_t(0x019DB1DEu + 0xD53E8001u));

    StartupState state;
    FingerprintProgramFile(path.c_str(), state);
    EXPECT_EQ(state.ProgramFileStamp, stamp);
    EXPECT_EQ(state.ProgramFileChecksum, ExpectedChecksum({1, 2, 3, 4}, kProgramChecksumSeed));
}

TEST(ProgramFileStampTest, AMissingFileLeavesStampAndChecksumZero)
{
    fixtures::TempDir folder;
    StartupState state;
    // Non-zero beforehand, so the zeros expected below must have been written by the call.
    state.ProgramFileStamp = 7;
    state.ProgramFileChecksum = 7;
    FingerprintProgramFile(folder.File("missing").c_str(), state);
    EXPECT_EQ(state.ProgramFileStamp, 0u);
    EXPECT_EQ(state.ProgramFileChecksum, 0u);
}

TEST(ProgramFileStampTest, TheRunningProgramIsFound)
{
    const char* path = GetProgramFilePath();
    ASSERT_TRUE(path && *path);
    uint32_t stamp = 0;
    EXPECT_TRUE(ComputeProgramFileStamp(path, &stamp));
}

} // namespace
