#pragma once
// What the library knows about the machine: the processor's make, features
// and speed, the memory, the drives and the DirectX generation, plus the
// setting of the floating-point control word before each game turn.
//
// On Linux the processor comes from CPUID and the time-stamp counter, the
// memory from /proc/meminfo. There are no drive letters, volume labels or
// game CD, and the DirectX generation is the stand-in's fixed 6.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct QvProcessorInfo {
    uint32_t signature = 0;         // identification function 1, first word (family in bits 8..11)
    uint32_t features = 0;          // identification function 1, fourth word; bit 23 = MMX, bit 4 = time-stamp counter
    uint32_t hasTimeStampCounter = 0;
    char vendor[13] = "AnonymousCPU";

    static constexpr uint32_t kFeatureTimeStampCounter = 1u << 4;
    static constexpr uint32_t kFeatureMmx = 1u << 23;
    bool HasMmx() const { return (features & kFeatureMmx) != 0; }
};

struct QvSystemInfo {
    QvProcessorInfo processor;
    uint16_t directXVersion[4] = {0, 0, 0, 0};   // e.g. 4.06.02.0436; all 0 until first asked
};

// The library's own instance (the display object holds another).
QvSystemInfo& GetLibrarySystemInfo();

// One processor identification call: fills out[0..3] with the four result
// words (eax, ebx, ecx, edx) of the function; answers false when the
// processor cannot identify itself.
using CpuidFunction = bool (*)(uint32_t function, uint32_t out[4]);

// Fills the record from the processor's identification (the real CPUID
// unless a test passes its own).
void IdentifyProcessor(QvProcessorInfo& info, CpuidFunction cpuid = nullptr);

// Busy-waits the given milliseconds on the monotonic clock and answers the
// time-stamp counter's growth (low 32 bits) per millisecond that actually
// passed; 0 without a counter.
uint32_t MeasureCyclesPerMs(const QvProcessorInfo& info, uint32_t milliseconds);

// Test hooks: the time-stamp counter, and the busy wait (given the
// milliseconds to wait). Empty functions restore the real ones.
void SetCycleCounterOverride(std::function<uint64_t()> counter);
void SetBusyWaitOverride(std::function<void(uint32_t milliseconds)> wait);

// The processor clock in MHz, measured on the first call from two 500 ms
// samples and kept: (first + second) x 0.0005. The display object offers it
// as its processor speed.
class QvProcessorSpeed {
public:
    float Get(const QvProcessorInfo& info);
    bool Measured() const { return m_measured; }

private:
    bool m_measured = false;
    float m_megahertz = 0.0f;
};

// The library-wide processor speed (identifies the processor on first use).
float MeasureProcessorSpeed();

// Sets the x87 control word to round-to-nearest with a 64-bit mantissa,
// keeping its other bits. The simulation computes in integers and the
// x86-64 build does its floating point in SSE, so this only pins down the
// x87 unit for any code that still uses it; elsewhere it does nothing.
void SetFpuPrecision();

// Memory, in bytes, from /proc/meminfo: MemTotal for the physical total,
// MemAvailable for the available physical memory and SwapFree for the
// available page file.
struct QvMemoryStatus {
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
    uint64_t availablePageFile = 0;
};
// Parses the text of /proc/meminfo; false when MemTotal is missing.
bool ParseMemoryStatus(const std::string& meminfo, QvMemoryStatus& out);
// The machine's memory status; all 0 when /proc/meminfo cannot be read.
QvMemoryStatus GetMemoryStatus();
uint64_t GetTotalPhysicalMemory();

// Drive kinds for ListDrives.
enum : uint32_t {
    kDriveRemovable = 1,
    kDriveFixed = 2,
    kDriveRemote = 4,
    kDriveCdRom = 8,
};

// Appends the root path of every logical drive of the selected kinds. Linux
// has no drive letters, so nothing is appended; the result is 0.
int32_t ListDrives(int32_t& result, std::vector<std::string>& drives, uint32_t kinds);

// The volume label of a drive: -1 on Linux (no drive has one).
int32_t GetVolumeLabel(int32_t& result, const std::string& root, char* buffer, uint32_t size);

// The drive letter of the first listed drive whose volume label equals label
// ignoring case; 0 when none does or a root path lacks ':' as its second
// character. readLabel replaces GetVolumeLabel in tests.
using VolumeLabelReader = int32_t (*)(int32_t& result, const std::string& root, char* buffer, uint32_t size);
char FindDriveByVolumeLabel(const std::vector<std::string>& roots, const char* label,
                            VolumeLabelReader readLabel = nullptr);

// Parses a "major.minor.third.fourth" version text ("%d.%d.%d.%d") into the
// four 16-bit numbers; fields that are missing stay as they were.
void ParseDirectXVersion(const char* text, uint16_t version[4]);

// The DirectX generation (the version's second number), read once. The
// stand-in installs no DirectX: its version is 4.06.02.0436, generation 6.
uint32_t GetDirectXVersion(QvSystemInfo& info);
