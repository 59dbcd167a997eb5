#pragma once
// Counts the program's new-expressions while counting is on, for the
// benchmarks that check a path allocates nothing after warm-up. The
// replacement operators are defined here: include this header in one
// source file of a benchmark program only.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace benchalloc {

inline std::atomic<bool> g_counting{false};
inline std::atomic<uint64_t> g_allocations{0};

} // namespace benchalloc

// The replacements pair malloc with free; g++ sees only the new-expressions.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(size_t size)
{
    if (benchalloc::g_counting.load(std::memory_order_relaxed))
        benchalloc::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
