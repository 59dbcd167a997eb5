/*
 * Serves reads and seeks from a block of memory through one shared position, which stays between 0
 * and the size. The block is borrowed, not copied, so it must outlive the object and any pointer
 * from Map. The file counts as open from construction: Open reports -1, and Write accepts nothing.
 */
#pragma once
// A read-only file over the fuzz input's bytes, for loaders that read
// through the file interface.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "library/DiscFile.h"

namespace fuzzing {

class MemoryFile final : public FileSystem::QvFile {
public:
    // Sizes are 32-bit in this interface, so bytes past INT32_MAX are left out.
    MemoryFile(const uint8_t* data, size_t size) : m_data(data), m_size(int32_t(std::min<size_t>(size, INT32_MAX))) {}
    int32_t Close() override { return 0; }
    int32_t Read(void* buffer, int32_t count) override
    {
        if (count <= 0)
            return 0;
        const int32_t n = std::min(count, m_size - m_position);
        if (n <= 0)
            return 0;
        std::memcpy(buffer, m_data + m_position, size_t(n));
        m_position += n;
        return n;
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    int32_t Seek(int32_t offset, int32_t origin) override
    {
        // The sum is made in 64 bits so that it cannot overflow before the range check.
        const int64_t base = origin == 0 ? 0 : origin == 1 ? m_position : m_size;
        const int64_t at = base + offset;
        // Seeking exactly to the end is allowed; a refused seek leaves the position unchanged.
        if (at < 0 || at > m_size)
            return -1;
        m_position = int32_t(at);
        return m_position;
    }
    int32_t GetSize() override { return m_size; }
    int32_t Tell() override { return m_position; }
    const void* Map() override { return m_data; }
    int32_t Flush(int32_t* result) override { return result ? (*result = 0) : 0; }
    int32_t Open(int32_t* result, const char*, uint32_t) override { return result ? (*result = -1) : -1; }

private:
    const uint8_t* m_data;
    int32_t m_size;
    int32_t m_position = 0;
};

} // namespace fuzzing
