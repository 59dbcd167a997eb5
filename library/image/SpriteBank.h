#pragma once
// _QvSnarvelSpriteBank: a bank of run-length-coded sprites loaded from one
// file. Declared here with what its holders use: its sprites and Free,
// which every holder calls when it is done; loading comes with the image
// loaders.
#include <cstdint>
#include <memory>

#include "library/gfx/RleSprite.h"

class _QvSnarvelSpriteBank {
public:
    // Releases the bank's data; the sprites are gone with it.
    void Free()
    {
        m_sprites.reset();
        m_data.reset();
        Count = 0;
    }
    bool IsEmpty() const { return Count == 0; }
    // Sprite index (0 .. Count - 1), or null.
    const QvRleSprite* Sprite(int32_t index) const
    {
        return index >= 0 && index < Count ? &m_sprites[size_t(index)] : nullptr;
    }

    int32_t Count = 0;

private:
    std::unique_ptr<uint8_t[]> m_data;
    std::unique_ptr<QvRleSprite[]> m_sprites;
};
