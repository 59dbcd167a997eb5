/*
 * Turns a name into a per-user lock file and holds an exclusive flock on it for the object's life.
 * The constructor builds the path, opens the file, checks what it opened and only then tries the
 * lock, without waiting. A lock held elsewhere still leaves a handle but sets the already-exists
 * flag; other failures leave neither. The destructor closes the descriptor and leaves the file in
 * place.
 */
#include "platform/NamedMutex.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr size_t kMaxEncodedName = 160; // keeps the file name well under NAME_MAX

std::string RuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        struct stat st {};
        if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
            return runtime;
    }
    return "/tmp";
}

} // namespace

std::string NamedMutex::LockFilePath(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return {};
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char* p = name; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
            encoded += static_cast<char>(c);
        } else {
            // The underscore is escaped as well, so two accepted names never share a file: "a_b"
            // becomes "a_5Fb".
            encoded += '_';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
        if (encoded.size() > kMaxEncodedName)
            return {};
    }
    return RuntimeFolder() + "/deeps-" + std::to_string(static_cast<unsigned long>(geteuid())) + "-" + encoded +
           ".lock";
}

NamedMutex::NamedMutex(const char* name)
{
    const std::string path = LockFilePath(name);
    if (path.empty())
        return;
    // No symbolic links, and only a regular file of our own: in a shared
    // /tmp another user could otherwise plant the file and hold its lock.
    const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return;
    }
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    // flock ties the lock to the open file description, so a second object in this same process is
    // refused just as another process is.
    if (result != 0) {
        if (errno != EWOULDBLOCK) {
            close(fd);
            return;
        }
        m_alreadyExists = 1;
    }
    m_fd = fd;
}

NamedMutex::~NamedMutex()
{
    if (m_fd >= 0)
        close(m_fd);
}

} // namespace platform
