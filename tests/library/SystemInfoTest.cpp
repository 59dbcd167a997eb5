/*
 * Checks processor identification, speed measurement, floating-point precision, memory figures,
 * DirectX version parsing and drive search. Hardware is replaced in two ways: a fake
 * identification function, passed as an argument, answers from two globals that the test sets
 * before each call, and a fake clock installs process-wide overrides for the cycle counter and the
 * busy wait until its scope ends. Since both kinds of state are shared, these tests cannot run on
 * several threads at once.
 */
#include "library/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/Clock.h"

namespace {

// The first character goes to the lowest byte, so "Genu" gives 0x756E6547. The cast to uint8_t
// keeps a negative char from spreading its sign into the higher bytes.
uint32_t Word(const char* four)
{
    return uint32_t(uint8_t(four[0])) | uint32_t(uint8_t(four[1])) << 8 | uint32_t(uint8_t(four[2])) << 16 |
           uint32_t(uint8_t(four[3])) << 24;
}

bool NoIdentification(uint32_t, uint32_t*) { return false; }

uint32_t g_signature = 0;
uint32_t g_features = 0;
// The vendor text is not stored in reading order: it reads out[1], out[3], out[2], so "ntel" is
// set before "ineI".
bool FakeIntel(uint32_t function, uint32_t out[4])
{
    if (function == 0) {
        out[0] = 1;
        out[1] = Word("Genu");
        out[2] = Word("ntel");
        out[3] = Word("ineI");
    } else {
        out[0] = g_signature;
        out[1] = out[2] = 0;
        out[3] = g_features;
    }
    return true;
}

// Installs a manual clock, a time-stamp counter running at the given MHz on
// that clock, and a busy wait that moves the clock (overshooting by 2 ms, as
// a real wait does, so that the division uses the time that passed).
class FakeProcessorClock {
public:
    explicit FakeProcessorClock(uint64_t megahertz, uint64_t counterStart = 0)
    {
        SetCycleCounterOverride([this, megahertz, counterStart] { return counterStart + m_clock.NowMicroseconds() * megahertz; });
        SetBusyWaitOverride([this](uint32_t ms) {
            ++waits;
            m_clock.AdvanceMilliseconds(ms + 2);
        });
    }
    ~FakeProcessorClock()
    {
        // The lambdas refer to this object's clock, so they must be gone before it is.
        SetCycleCounterOverride({});
        SetBusyWaitOverride({});
    }
    int waits = 0;

private:
    platform::ManualClock m_clock{1000000};
};

} // namespace

TEST(SystemInfo, IdentifiesProcessors)
{
    QvProcessorInfo info;
    IdentifyProcessor(info, NoIdentification);
    EXPECT_STREQ(info.vendor, "AnonymousCPU");
    EXPECT_FALSE(info.HasMmx());
    EXPECT_EQ(info.hasTimeStampCounter, 0u);

    struct Case {
        uint32_t signature, features, timeStampCounter;
    };
    // The family is in bits 8 to 11 of the signature, so 0x0543 is family 5. Feature bit 4 stands
    // for the counter and bit 23 for MMX; the counter is accepted only with bit 4 and a family of
    // at least 5.
    const Case cases[] = {
        {0x0633, (1u << 23) | (1u << 4), 1},   // family 6 with the counter
        {0x0543, 1u << 4, 1},                  // family 5 is enough
        {0x0480, 1u << 4, 0},                  // family 4 has no usable counter
        {0, 1u << 4, 0},                       // signature 0 counts as family 4
        {0x0633, 1u << 23, 0},                 // no counter bit
    };
    for (const auto& c : cases) {
        g_signature = c.signature;
        g_features = c.features;
        IdentifyProcessor(info, FakeIntel);
        EXPECT_STREQ(info.vendor, "GenuineIntel");
        EXPECT_EQ(info.signature, c.signature);
        EXPECT_EQ(info.features, c.features);
        EXPECT_EQ(info.hasTimeStampCounter, c.timeStampCounter) << std::hex << c.signature;
    }

#if defined(__x86_64__)
    IdentifyProcessor(info);
    EXPECT_TRUE(info.HasMmx());
    EXPECT_EQ(info.hasTimeStampCounter, 1u);
    EXPECT_NE(std::string(info.vendor), "AnonymousCPU");
#endif
}

TEST(SystemInfo, MeasuresProcessorSpeedOnTheClock)
{
    QvProcessorInfo info;
    info.hasTimeStampCounter = 1;
    {
        // The counter wraps its low 32 bits during the sample.
        FakeProcessorClock fake(233, 0xFFFFFF00u);
        // The fake wait lasts 502 ms, in which the counter gains 502 * 233000 = 116966000.
        // Dividing by the time that passed gives 233000; dividing by the 500 asked for would give
        // 233932.
        EXPECT_EQ(MeasureCyclesPerMs(info, 500), 233000u);
    }
    {
        FakeProcessorClock fake(450);
        QvProcessorSpeed speed;
        EXPECT_FLOAT_EQ(speed.Get(info), 450.0f);
        EXPECT_EQ(fake.waits, 2);
        // Kept: no further measurement.
        EXPECT_FLOAT_EQ(speed.Get(info), 450.0f);
        EXPECT_EQ(fake.waits, 2);
    }
    {
        FakeProcessorClock fake(450);
        QvProcessorInfo noCounter;
        QvProcessorSpeed speed;
        // The missing counter is noticed before any wait, so both calls give zero at no cost in
        // time.
        EXPECT_EQ(MeasureCyclesPerMs(noCounter, 500), 0u);
        EXPECT_FLOAT_EQ(speed.Get(noCounter), 0.0f);
        EXPECT_EQ(fake.waits, 0);
    }
}

TEST(SystemInfo, SetsFpuPrecisionKeepingOtherBits)
{
#if defined(__x86_64__) || defined(__i386__)
    uint16_t saved = 0;
    __asm__ volatile("fnstcw %0" : "=m"(saved));
    // Round toward zero, 24-bit precision, all exceptions masked.
    uint16_t odd = 0x0C3F;
    __asm__ volatile("fldcw %0" : : "m"(odd));
    // The precision field, bits 8 and 9, goes from 0 to 3 and the rounding field, bits 10 and 11,
    // from 3 to 0, while the six exception masks stay set: 0x0C3F becomes 0x033F.
    SetFpuPrecision();
    uint16_t now = 0;
    __asm__ volatile("fnstcw %0" : "=m"(now));
    __asm__ volatile("fldcw %0" : : "m"(saved));
    // Bit 6 is reserved and may read as 1.
    EXPECT_EQ(now & ~0x40, 0x033F);
#else
    SetFpuPrecision();
#endif
}

TEST(SystemInfo, ReadsMemoryFromMeminfo)
{
    QvMemoryStatus status;
    ASSERT_TRUE(ParseMemoryStatus("MemTotal:       16318480 kB\n"
                                  "MemFree:         1000000 kB\n"
                                  "MemAvailable:    8000000 kB\n"
                                  "SwapTotal:       2097148 kB\n"
                                  "SwapFree:        2000000 kB\n",
                                  status));
    EXPECT_EQ(status.totalPhysical, 16318480ull * 1024);
    // MemAvailable is taken, not the smaller MemFree. The products need 64 bits: 8000000 * 1024 is
    // about 8.2 billion.
    EXPECT_EQ(status.availablePhysical, 8000000ull * 1024);
    EXPECT_EQ(status.availablePageFile, 2000000ull * 1024);
    EXPECT_FALSE(ParseMemoryStatus("SwapFree: 10 kB\n", status));
    EXPECT_GT(GetTotalPhysicalMemory(), 32ull * 1024 * 1024);
}

TEST(SystemInfo, DirectXVersionAndDrives)
{
    uint16_t version[4] = {};
    ParseDirectXVersion("4.06.02.0436", version);
    EXPECT_EQ(version[0], 4);
    EXPECT_EQ(version[1], 6);
    EXPECT_EQ(version[2], 2);
    EXPECT_EQ(version[3], 436);

    QvSystemInfo info;
    EXPECT_EQ(GetDirectXVersion(info), 6u);
    EXPECT_EQ(info.directXVersion[0], 4);
    EXPECT_EQ(info.directXVersion[3], 436);

    std::vector<std::string> drives;
    // Starts at -1 so that the 0 below must come from the call; finding no drive is still success.
    int32_t result = -1;
    EXPECT_EQ(ListDrives(result, drives, kDriveFixed | kDriveCdRom), 0);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(drives.empty());
}

namespace {

int32_t FakeLabels(int32_t& result, const std::string& root, char* buffer, uint32_t size)
{
    const char* label = root[0] == 'D' ? "DkII" : root[0] == 'E' ? "Other" : nullptr;
    result = label ? 0 : -1;
    if (label) std::snprintf(buffer, size, "%s", label);
    return result;
}

} // namespace

TEST(SystemInfo, FindsDriveByVolumeLabelIgnoringCase)
{
    const std::vector<std::string> roots = {"C:\\", "D:\\", "E:\\"};
    EXPECT_EQ(FindDriveByVolumeLabel(roots, "DKII", FakeLabels), 'D');
    EXPECT_EQ(FindDriveByVolumeLabel(roots, "dkii", FakeLabels), 'D');
    EXPECT_EQ(FindDriveByVolumeLabel(roots, "other", FakeLabels), 'E');
    EXPECT_EQ(FindDriveByVolumeLabel(roots, "DKI", FakeLabels), 0);
    // FakeLabels would give this root the wanted label, as it looks at the first character only,
    // so the 0 shows that a root of a lone letter is refused.
    EXPECT_EQ(FindDriveByVolumeLabel({"D"}, "DKII", FakeLabels), 0);
    // No drive has a label on this system.
    EXPECT_EQ(FindDriveByVolumeLabel(roots, "DKII"), 0);
}
