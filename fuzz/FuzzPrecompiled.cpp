// Makes the fuzz targets' precompiled headers (FuzzPrecompiled.h and
// FuzzGamePrecompiled.h), which every target then reuses; the program
// itself is never run.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }
