#pragma once
// A small reusable buffer: it keeps its block while requests fit and swaps
// it for a larger one (without keeping the contents) when they do not.
#include <cstddef>
#include <cstdint>

class QvGrowBuffer {
public:
    QvGrowBuffer() = default;
    ~QvGrowBuffer();
    QvGrowBuffer(const QvGrowBuffer&) = delete;
    QvGrowBuffer& operator=(const QvGrowBuffer&) = delete;

    // Makes the buffer hold n bytes. When the capacity is below n, the old
    // block is freed and a block of exactly n bytes allocated; its contents
    // are not kept. When that allocation fails, capacity, size and data are
    // cleared and the answer is false. Otherwise the block stays as it is
    // (contents included). The size becomes n; the answer is true.
    bool Resize(size_t n);

    uint8_t* Data() { return m_data; }
    const uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }         // bytes asked for last
    size_t Capacity() const { return m_capacity; } // bytes in the block

private:
    size_t m_capacity = 0;
    size_t m_size = 0;
    uint8_t* m_data = nullptr; // owned; null while the capacity is 0
};
