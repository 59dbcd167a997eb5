#pragma once
// Shared helpers of the file-layer tests.
#include <cstdint>
#include <string>
#include <vector>

#include "library/FilePath.h"

namespace filetest {

// Points the base directory at a folder for one test and restores the
// previous one afterwards.
class BaseDirectoryGuard {
public:
    explicit BaseDirectoryGuard(const std::string& folder) : m_saved(GetBaseDirectory()) { SetBaseDirectory(folder.c_str()); }
    ~BaseDirectoryGuard() { SetBaseDirectory(m_saved.c_str()); }

private:
    std::string m_saved;
};

inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed = 1)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 12345u;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    return bytes;
}

} // namespace filetest
