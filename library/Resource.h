#pragma once
// The reference-counted base of everything the resource index loads: string
// tables, the character conversion tables and font faces.
#include <atomic>
#include <cstdint>

// The name a load failure's log line gives the data it read: the file's
// path when the caller knows it, else "(in memory)".
inline const char* ResourceSourceName(const char* source) { return source && *source ? source : "(in memory)"; }

class QvResource {
public:
    QvResource() = default;
    QvResource(const QvResource&) = delete;
    QvResource& operator=(const QvResource&) = delete;

    // Drops one reference; at 0 the object deletes itself. Answers the count
    // left.
    virtual int32_t Release();
    // Adds one reference (interlocked); answers the new count.
    virtual int32_t AddRef();
    virtual ~QvResource() = default;
    // The same pair, used by the resource index for the reference it keeps
    // of a loaded object.
    virtual int32_t ReleaseByIndex() { return Release(); }
    virtual int32_t AddRefByIndex() { return AddRef(); }

    int32_t GetRefCount() const { return m_refs.load(); }

private:
    // Starts at 1: the reference of whoever constructed the object.
    std::atomic<int32_t> m_refs{1};
};
