/*
 * Gathers what start-up needs to know about the machine and its own executable. Available memory
 * and page file are added up and sorted into a class. The program's path yields a stamp from the
 * file's write time and, once that succeeds, a checksum over its contents, both stored in the
 * caller's StartupState.
 */
#include "app/StartupState.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>

#include "library/DiscFile.h"
#include "library/SystemInfo.h"

namespace {

// Must stay a multiple of 4, so that only the last chunk can end inside a word.
constexpr int32_t kChecksumChunk = 8192; // bytes
// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kEpochDifferenceSeconds = 11644473600ull;
constexpr uint64_t kTicksPerSecond = 10000000ull; // 100-ns ticks

uint32_t RotateLeft1(uint32_t value)
{
    // The top bit comes back as bit 0: 0x80000001 becomes 0x00000003.
    return (value << 1) | (value >> 31);
}

} // namespace

StartupState& GetStartupState()
{
    static StartupState state;
    return state;
}

uint8_t MemoryClassForAvailable(uint64_t availablePhysical, uint64_t availablePageFile)
{
    uint64_t sum = availablePhysical + availablePageFile;
    // The first test catches a 64-bit wrap, the second a sum beyond 32 bits. Plain truncation
    // would turn 4 GiB + 100 MiB into 100 MiB, class 2; saturated, it is class 0.
    if (sum < availablePhysical || sum > 0xFFFFFFFFull)
        sum = 0xFFFFFFFFull;
    const uint32_t available = uint32_t(sum);
    if (available < kMemoryClass2Below)
        return 2;
    if (available < kMemoryClass1Below)
        return 1;
    return 0;
}

uint8_t MeasureMemoryClass()
{
    const QvMemoryStatus status = GetMemoryStatus();
    return MemoryClassForAvailable(status.availablePhysical, status.availablePageFile);
}

uint32_t ComputeProgramFileChecksum(const char* path, uint32_t seed)
{
    uint32_t checksum = seed;
    QvDiscFile file;
    int32_t result = 0;
    if (!path || file.Open(&result, path, kModeRead) != 0)
        return checksum;
    int32_t left = file.GetSize();
    if (left <= 0) {
        file.Close();
        return checksum;
    }
    uint8_t buffer[kChecksumChunk];
    while (left > 0) {
        const int32_t length = left < kChecksumChunk ? left : kChecksumChunk;
        // The last chunk: the words after the file's end read as zero.
        if (left <= kChecksumChunk)
            std::memset(buffer, 0, sizeof buffer);
        // A partial checksum is dropped, and the break still reaches Close.
        if (FileReadExact(&result, &file, buffer, length) != 1) {
            checksum = 0;
            break;
        }
        // Rounds up: 5 bytes give 2 words, the second being byte 4 and three zeros.
        const int32_t words = (length + 3) / 4;
        for (int32_t i = 0; i < words; ++i) {
            const uint8_t* p = buffer + 4 * i;
            const uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            checksum = RotateLeft1(checksum) ^ word;
        }
        left -= length;
    }
    file.Close();
    return checksum;
}

bool ComputeProgramFileStamp(const char* path, uint32_t* stamp)
{
    *stamp = 0;
    struct stat info;
    if (!path || ::stat(path, &info) != 0)
        return false;
    // A time before 1970 is negative; its unsigned form wraps back into range with this addition.
    const uint64_t seconds = uint64_t(int64_t(info.st_mtim.tv_sec)) + kEpochDifferenceSeconds;
    const uint64_t ticks = seconds * kTicksPerSecond + uint64_t(info.st_mtim.tv_nsec) / 100u;
    *stamp = uint32_t(ticks) + uint32_t(ticks >> 32);
    return true;
}

void FingerprintProgramFile(const char* path, StartupState& state)
{
    state.ProgramFileStamp = 0;
    state.ProgramFileChecksum = 0;
    uint32_t stamp = 0;
    // Leaving here keeps the checksum 0 for a missing file; computing it would return the seed.
    if (!ComputeProgramFileStamp(path, &stamp))
        return;
    state.ProgramFileStamp = stamp;
    state.ProgramFileChecksum = ComputeProgramFileChecksum(path, kProgramChecksumSeed);
}

const char* GetProgramFilePath()
{
    // Resolved once; the static string keeps the returned pointer valid between calls.
    static const std::string path = [] {
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : target.string();
    }();
    return path.c_str();
}
