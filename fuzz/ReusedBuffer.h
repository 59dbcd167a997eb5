#pragma once
// Buffers that live for the whole fuzzing run, for the codec targets whose
// every execution would otherwise allocate (and the kernel zero) hundreds of
// kilobytes of work space and output room: that cost, not the code under
// test, set their speed.
//
// A ReusedBuffer hands out its first `size` bytes. Under AddressSanitizer the
// rest of the block is poisoned, so a read or write past the bytes handed out
// is reported exactly as for a block allocated at that size for this
// execution. The bytes handed out keep whatever the previous execution left:
// a target only looks at bytes that the code under test reports as written.
#include <cstddef>
#include <cstdint>
#include <memory>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEEPS_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DEEPS_FUZZ_ASAN 1
#endif

#ifdef DEEPS_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace fuzzing {

class ReusedBuffer {
public:
    explicit ReusedBuffer(size_t capacity)
        : m_data(new uint8_t[capacity ? capacity : 1]), m_capacity(capacity), m_open(capacity)
    {
        Take(0);
    }
    ReusedBuffer(const ReusedBuffer&) = delete;
    ReusedBuffer& operator=(const ReusedBuffer&) = delete;
    ~ReusedBuffer()
    {
#ifdef DEEPS_FUZZ_ASAN
        ASAN_UNPOISON_MEMORY_REGION(m_data.get(), m_capacity);
#endif
    }

    // The first size bytes (at most Capacity()); null when size is larger.
    uint8_t* Take(size_t size)
    {
        if (size > m_capacity) return nullptr;
#ifdef DEEPS_FUZZ_ASAN
        // Only the bytes between the last size and this one change state.
        if (size > m_open) ASAN_UNPOISON_MEMORY_REGION(m_data.get() + m_open, size - m_open);
        else if (size < m_open) ASAN_POISON_MEMORY_REGION(m_data.get() + size, m_open - size);
#endif
        m_open = size;
        return m_data.get();
    }
    size_t Capacity() const { return m_capacity; }

private:
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_capacity;
    size_t m_open;   // bytes handed out by the last Take, addressable
};

} // namespace fuzzing
