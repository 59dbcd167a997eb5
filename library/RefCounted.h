#pragma once
// QvRefCounted: the reference-counted base of the library's shared objects
// (the input devices and stages, the software cursor's parts, and later the
// sound objects): a count that starts at 1; the object deletes itself when
// Release brings it to 0. Every holder of a pointer owns one reference.
#include <atomic>
#include <cstdint>

class QvRefCounted {
public:
    QvRefCounted() = default;
    QvRefCounted(const QvRefCounted&) = delete;
    QvRefCounted& operator=(const QvRefCounted&) = delete;

    // The count left; 0 when the object deleted itself.
    virtual int32_t Release();
    // The new count.
    virtual int32_t AddRef();
    int32_t ReferenceCount() const { return m_references.load(); }

protected:
    virtual ~QvRefCounted() = default;

private:
    std::atomic<int32_t> m_references{1};
};

// Stores a new reference into a slot, dropping the one held for the old
// value.
template <class T>
void AssignReference(T*& slot, T* value)
{
    if (value)
        value->AddRef();
    T* old = slot;
    slot = value;
    if (old)
        old->Release();
}
