/*
 * Gives each thread its own generator; a shared epoch counter tells a thread, at its next draw, to
 * restart from the common seed.
 */
#include "sound/SoundRandom.h"

#include <atomic>

#include "platform/Clock.h"

namespace SoundRandom {
namespace {
thread_local uint32_t t_seed = 0;
thread_local bool t_seeded = false;
thread_local uint32_t t_epoch = 0;
std::atomic<uint32_t> g_epoch{0};
std::atomic<uint32_t> g_seed{0};
} // namespace

uint32_t Next()
{
    const uint32_t epoch = g_epoch.load(std::memory_order_acquire);
    if (epoch != t_epoch) {
        t_epoch = epoch;
        t_seed = g_seed.load(std::memory_order_acquire);
        t_seeded = true;
    }
    if (!t_seeded) {
        t_seed = uint32_t(platform::MonotonicMicroseconds());
        t_seeded = true;
    }
    return Step(t_seed);
}

void SeedAllThreads(uint32_t seed)
{
    // Stored before the epoch moves, so a thread that sees the new epoch also reads this seed or a
    // later one.
    g_seed.store(seed, std::memory_order_release);
    g_epoch.fetch_add(1, std::memory_order_acq_rel);
}

void Seed(uint32_t seed)
{
    t_seed = seed;
    t_seeded = true;
}

} // namespace SoundRandom
