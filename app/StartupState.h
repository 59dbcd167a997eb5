#pragma once
// StartupState: what the program's main learns about the run before the
// first component is entered, and the measurements it is made from: the
// memory class, the program file's stamp and checksum.
#include <cstdint>

struct StartupState {
    int32_t NoSound = 0;              // 1: neither the sound system nor speech is started
    uint32_t ProgramFileStamp = 0;    // low + high half of the program file's write time; 0 when not found
    uint32_t ProgramFileChecksum = 0; // see ComputeProgramFileChecksum; 0 when not found
    int32_t FrontEndChosen = 0;       // 1 when -FE or -FE3D chose the front-end start
    int32_t ForcedDisplayDeviceSet = 0; // 1: -DDD chose the display device
    int32_t ForcedDisplayDevice = 0;  // -DDD's device index
    uint8_t MemoryClass = 0;          // 2, 1 or 0 by available memory; read by the front end
};

// The program's one record; all fields zero until start-up fills them.
StartupState& GetStartupState();

// Available memory below these (bytes, physical plus page file) puts the
// machine in class 2, else in class 1.
inline constexpr uint32_t kMemoryClass2Below = 0x12C00000u; // 300 MiB
inline constexpr uint32_t kMemoryClass1Below = 0x15E00000u; // 350 MiB

// The memory class of a machine with this much available physical memory
// and page file (bytes). The sum is held in 32 bits, saturating at
// 0xFFFFFFFF, so a large machine never wraps into a low class.
uint8_t MemoryClassForAvailable(uint64_t availablePhysical, uint64_t availablePageFile);
// The same for this machine (MemAvailable and SwapFree).
uint8_t MeasureMemoryClass();

// The program file's checksum starts from this constant of the build.
inline constexpr uint32_t kProgramChecksumSeed = 0x50454544u;
// The file read in 8192-byte chunks, the last one padded with zero bytes to
// a whole 32-bit word; per little-endian word, checksum = (checksum rotated
// left by 1) XOR word. The seed alone for a file that does not open or is
// empty; 0 when a read fails or comes up short.
uint32_t ComputeProgramFileChecksum(const char* path, uint32_t seed);
// The last-write time in 100-ns ticks since 1601-01-01, its two 32-bit
// halves added (modulo 2^32). False (stamp 0) when the file is not found.
bool ComputeProgramFileStamp(const char* path, uint32_t* stamp);
// Both into the state; a file that is not found leaves both 0.
void FingerprintProgramFile(const char* path, StartupState& state);
// The running program's file (/proc/self/exe resolved), or "" when unknown.
const char* GetProgramFilePath();
