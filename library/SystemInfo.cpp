/*
 * Identifies the processor, measures its clock rate, reads the memory state from /proc/meminfo and
 * gives fixed answers to questions about drives and the DirectX version. MeasureProcessorSpeed
 * ties the processor part together: it fills the shared system information once, then has
 * QvProcessorSpeed time the cycle counter against the clock and keep the result. Counter and wait
 * can each be replaced through a setter, and one mutex guards both replacements.
 */
#include "library/SystemInfo.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/Clock.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
// Stays undefined on other machines, where #if reads it as 0 and selects the fallbacks.
#define DEEPS_X86 1
#endif

namespace {

std::mutex g_hookLock;
std::function<uint64_t()> g_counterOverride;
std::function<void(uint32_t)> g_waitOverride;

bool RealCpuid(uint32_t function, uint32_t out[4])
{
#if DEEPS_X86
    // __get_cpuid checks the highest supported function first (and, on
    // 32-bit builds, that the flags register's bit 21 can be toggled).
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(function, &a, &b, &c, &d)) return false;
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
    return true;
#else
    (void)function;
    (void)out;
    return false;
#endif
}

uint64_t ReadCycleCounter()
{
    {
        // The replacement runs with the lock held, so it must not call either setter: that would
        // lock the same mutex again.
        std::lock_guard<std::mutex> lock(g_hookLock);
        if (g_counterOverride) return g_counterOverride();
    }
#if DEEPS_X86
    return __rdtsc();
#else
    return 0;
#endif
}

void BusyWait(uint32_t milliseconds)
{
    // Copied out so that the wait runs without the lock; held through a long wait, it would block
    // the setters and every counter reading.
    std::function<void(uint32_t)> wait;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        wait = g_waitOverride;
    }
    if (wait) {
        wait(milliseconds);
        return;
    }
    const uint32_t start = platform::MonotonicMilliseconds();
    while (platform::MonotonicMilliseconds() - start < milliseconds) {
    }
}

} // namespace

QvSystemInfo& GetLibrarySystemInfo()
{
    static QvSystemInfo info;
    return info;
}

void IdentifyProcessor(QvProcessorInfo& info, CpuidFunction cpuid)
{
    if (!cpuid) cpuid = RealCpuid;
    // Reset first, so a failed query leaves defaults. If only function 1 fails, the vendor text
    // stays and signature and features remain at their defaults.
    info = QvProcessorInfo{};
    uint32_t r[4] = {};
    if (!cpuid(0, r)) return;
    // The vendor text is the second, fourth and third result words.
    const uint32_t words[3] = {r[1], r[3], r[2]};
    // Each word gives four characters, lowest byte first: 0x64636261 becomes "abcd".
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 4; ++i)
            info.vendor[w * 4 + i] = char((words[w] >> (8 * i)) & 0xFF);
    info.vendor[12] = 0;
    if (!cpuid(1, r)) return;
    info.signature = r[0];
    info.features = r[3];
    // The family is bits 8 to 11 of the signature: 0x000306A9 gives 6. A zero signature counts as
    // family 4, which rules the counter out below.
    uint32_t family = (info.signature >> 8) & 0xF;
    if (info.signature == 0) family = 4;
    if (family >= 5 && (info.features & QvProcessorInfo::kFeatureTimeStampCounter))
        info.hasTimeStampCounter = 1;
}

uint32_t MeasureCyclesPerMs(const QvProcessorInfo& info, uint32_t milliseconds)
{
    if (!info.hasTimeStampCounter || milliseconds == 0) return 0;
    const uint32_t startMs = platform::MonotonicMilliseconds();
    const uint64_t startCycles = ReadCycleCounter();
    BusyWait(milliseconds);
    const uint64_t endCycles = ReadCycleCounter();
    // Taken modulo 2^32, so a clock wrap in between does no harm: from 0xFFFFFFF0 to 0x00000010 is
    // 32 ms. The real elapsed time is used because the wait may overrun.
    const uint32_t elapsed = platform::MonotonicMilliseconds() - startMs;
    if (elapsed == 0) return 0;
    // The cycle difference is cut to 32 bits before dividing, so the interval must keep it below
    // 2^32; 500 ms allows about 8589 MHz. 1,500,000,000 cycles in 500 ms give 3,000,000.
    return uint32_t(endCycles - startCycles) / elapsed;
}

void SetCycleCounterOverride(std::function<uint64_t()> counter)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_counterOverride = std::move(counter);
}

void SetBusyWaitOverride(std::function<void(uint32_t)> wait)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_waitOverride = std::move(wait);
}

float QvProcessorSpeed::Get(const QvProcessorInfo& info)
{
    if (!m_measured) {
        // Two runs of 3,000,000 cycles per millisecond make 6,000,000 * 0.0005 = 3000 MHz; the
        // factor both halves the sum and converts the unit.
        const uint32_t first = MeasureCyclesPerMs(info, 500);
        const uint32_t second = MeasureCyclesPerMs(info, 500);
        // Cycles per millisecond, averaged, in MHz.
        m_megahertz = float((double(first) + double(second)) * 0.0005);
        // Set even when the result is 0, so a processor without the counter is not tried again and
        // later calls ignore their argument.
        m_measured = true;
    }
    return m_megahertz;
}

float MeasureProcessorSpeed()
{
    // Measured once per run, whichever thread asks first.
    static std::once_flag measured;
    static QvProcessorSpeed speed;
    std::call_once(measured, [] {
        QvSystemInfo& info = GetLibrarySystemInfo();
        IdentifyProcessor(info.processor);
        speed.Get(info.processor);
    });
    // The measurement is complete by now, so this only returns the kept value.
    return speed.Get(GetLibrarySystemInfo().processor);
}

void SetFpuPrecision()
{
#if DEEPS_X86
    // Only the two control fields change: 0x0E7F becomes 0x037F, and the exception masks in the
    // low bits survive.
    uint16_t control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    // Bits 8-9: precision control (11 = 64-bit mantissa); bits 10-11:
    // rounding control (00 = to nearest).
    control = uint16_t((control & ~0x0C00u) | 0x0300u);
    __asm__ volatile("fldcw %0" : : "m"(control));
#endif
}

bool ParseMemoryStatus(const std::string& meminfo, QvMemoryStatus& out)
{
    out = QvMemoryStatus{};
    bool haveTotal = false;
    std::istringstream lines(meminfo);
    std::string line;
    while (std::getline(lines, line)) {
        char name[64] = {};
        unsigned long long kilobytes = 0;
        // Lines read "MemTotal:       16318480 kB".
        if (std::sscanf(line.c_str(), "%63[^:]: %llu", name, &kilobytes) != 2) continue;
        // The kernel's kB are units of 1024 bytes: 16318480 becomes 16,710,123,520.
        const uint64_t bytes = uint64_t(kilobytes) * 1024u;
        if (std::strcmp(name, "MemTotal") == 0) {
            out.totalPhysical = bytes;
            haveTotal = true;
        } else if (std::strcmp(name, "MemAvailable") == 0) {
            out.availablePhysical = bytes;
        } else if (std::strcmp(name, "SwapFree") == 0) {
            out.availablePageFile = bytes;
        }
    }
    return haveTotal;
}

QvMemoryStatus GetMemoryStatus()
{
    QvMemoryStatus status;
    std::ifstream file("/proc/meminfo");
    if (!file) return status;
    std::ostringstream text;
    text << file.rdbuf();
    ParseMemoryStatus(text.str(), status);
    return status;
}

uint64_t GetTotalPhysicalMemory() { return GetMemoryStatus().totalPhysical; }

int32_t ListDrives(int32_t& result, std::vector<std::string>&, uint32_t)
{
    result = 0;
    return result;
}

int32_t GetVolumeLabel(int32_t& result, const std::string&, char* buffer, uint32_t size)
{
    if (buffer && size > 0) buffer[0] = 0;
    result = -1;
    return result;
}

char FindDriveByVolumeLabel(const std::vector<std::string>& roots, const char* label, VolumeLabelReader readLabel)
{
    if (!readLabel) readLabel = GetVolumeLabel;
    if (!label) return 0;
    for (const std::string& root : roots) {
        // A root without a colon in second place ends the whole search, while an unreadable label
        // only skips its root.
        if (root.size() < 2 || root[1] != ':') return 0;
        char found[20] = {};
        int32_t result = -1;
        if (readLabel(result, root, found, sizeof found) != 0) continue;
        found[sizeof found - 1] = 0;
        const char* a = found;
        const char* b = label;
        while (*a && *b && std::tolower(static_cast<unsigned char>(*a)) == std::tolower(static_cast<unsigned char>(*b))) {
            ++a;
            ++b;
        }
        // Both texts must end together, otherwise "DISK" would match "DISK1".
        if (*a == 0 && *b == 0) return root[0];
    }
    return 0;
}

void ParseDirectXVersion(const char* text, uint16_t version[4])
{
    if (!text) return;
    // Starting from the present values keeps the parts a short text lacks: "4.7" changes only the
    // first two.
    int numbers[4] = {version[0], version[1], version[2], version[3]};
    std::sscanf(text, "%d.%d.%d.%d", &numbers[0], &numbers[1], &numbers[2], &numbers[3]);
    for (int i = 0; i < 4; ++i)
        version[i] = uint16_t(numbers[i]);
}

uint32_t GetDirectXVersion(QvSystemInfo& info)
{
    if (info.directXVersion[0] == 0) {
        // No registry key or set-up library is read: the stand-in reports
        // the version the game requires.
        ParseDirectXVersion("4.06.02.0436", info.directXVersion);
    }
    // The second part is the answer: "4.06.02.0436" parses to 4, 6, 2, 436 and gives 6.
    return info.directXVersion[1];
}
