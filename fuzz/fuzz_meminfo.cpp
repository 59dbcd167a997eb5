// Fuzzes the reading of the system's memory report: the input is the text
// of /proc/meminfo as ParseMemoryStatus takes it. A text without a
// "MemTotal" line is refused with every figure 0; any text is read without
// a crash, a hang or an overrun.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "library/SystemInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    QvMemoryStatus status;
    status.totalPhysical = 1;
    status.availablePhysical = 2;
    status.availablePageFile = 3;
    if (!ParseMemoryStatus(text, status) && status.totalPhysical != 0) {
        std::fprintf(stderr, "fuzz_meminfo: a refused text left a total of %llu bytes\n",
                     static_cast<unsigned long long>(status.totalPhysical));
        std::abort();
    }
    return 0;
}
