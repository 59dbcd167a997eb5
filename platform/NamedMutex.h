#pragma once
// A system-wide named mutex for refusing to run twice: a per-user lock file.
//
// The first holder of a name takes an exclusive lock on the file
// "deeps-<uid>-<name>.lock" in $XDG_RUNTIME_DIR (or /tmp); a later holder,
// in this process or another, finds the lock taken and reports that the
// mutex already existed. The lock goes with the file descriptor, so a
// crashed instance never leaves a stale mutex behind.
#include <cstdint>
#include <string>

namespace platform {

class NamedMutex {
public:
    // Creates (or opens) the mutex of that name. A name that cannot become a
    // lock file, or a lock file that cannot be opened safely, leaves the
    // mutex without a handle and the already-exists flag clear.
    explicit NamedMutex(const char* name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Set when another holder had the mutex when this one was made.
    bool AlreadyExists() const { return m_alreadyExists != 0; }
    // Whether creation succeeded (the handle is kept, and closed by the
    // destructor, also when the mutex already existed).
    bool HasHandle() const { return m_fd >= 0; }

    // The lock file of a name: in the runtime folder, the name reduced to
    // one safe file-name component (letters, digits and '-' kept; every
    // other byte as _XX in hex, so no separator or ".." survives). Empty
    // when the name is empty or too long.
    static std::string LockFilePath(const char* name);

private:
    uint8_t m_alreadyExists = 0;
    int m_fd = -1;
};

} // namespace platform
