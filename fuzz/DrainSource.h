#pragma once
// Shared by the targets that play a sound leaf to its end.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sound/AudioSource.h"

// Appends what leaf delivers to out, in reads of chunk bytes, until a read
// reports the end or 20,000 reads were made (a leaf that never ends shows as
// a bounded run, not a hang); a read that reports more than it was asked
// for aborts.
inline void DrainSource(QvAudioSource& leaf, uint32_t chunk, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> buffer(chunk);
    for (int i = 0; i < 20000; ++i) {
        uint32_t delivered = 0;
        uint32_t flags = kReadEndAtOnce;
        const int32_t r = leaf.Read(buffer.data(), chunk, &delivered, &flags);
        if (delivered > chunk)
            std::abort();
        out.insert(out.end(), buffer.begin(), buffer.begin() + delivered);
        if (r != 0)
            break;
    }
}
