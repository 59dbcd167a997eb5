#pragma once
// _QvSnarvelSpriteBank: a bank of run-length-coded sprites loaded from one
// file. The file (little-endian): the magic "MPSP" as a 32-bit value with
// 'M' in the top byte (so the bytes "PSPM"), the sprite count n, n records
// of 8 bytes (width and height as 16 bits, offset of the sprite's rows from
// the file's start as 32 bits), then the rows in the QvRleSprite format.
// The loaded bytes stay as read; a separate array of QvRleSprite points
// into them, so the sprites die with the bank.
#include <cstdint>
#include <memory>

#include "library/LibraryCore.h"
#include "library/gfx/RleSprite.h"

inline constexpr uint32_t kSpriteBankMagic = 0x4D505350; // "MPSP", 'M' in the top byte
inline constexpr int32_t kSpriteBankHeaderBytes = 8;
inline constexpr int32_t kSpriteBankRecordBytes = 8;

class _QvSnarvelSpriteBank final : public QvWItemBase {
public:
    ~_QvSnarvelSpriteBank() override = default;

    // Frees the data and clears the sprites, the table, the count and the
    // loaded size.
    void Reset();
    // Releases the bank's data; the sprites are gone with it (as Reset).
    void Free() override { Reset(); }
    // True when the file starts with the magic; the file's position is
    // restored (false when it cannot be).
    bool Check(FileSystem::QvFile* file) override;
    // Reads the whole file from its current position (its start) and makes
    // the sprites. -1 (the bank left empty, one log line) when the file is
    // empty or short, the magic is wrong, the record table or an offset
    // reaches past the file, or a sprite's rows do not end inside the file
    // with at most its width a row.
    int Load(int* result, FileSystem::QvFile* file) override;

    bool IsEmpty() const { return Count == 0; }
    // Sprite index (0 .. Count - 1), or null.
    const QvRleSprite* Sprite(int32_t index) const
    {
        return index >= 0 && index < Count ? &m_sprites[size_t(index)] : nullptr;
    }

    int32_t Count = 0;
    // The first record inside the loaded data (file offset 8), or null.
    const uint8_t* SpriteTable = nullptr;
    uint32_t LoadedSize = 0;

private:
    std::unique_ptr<QvRleSprite[]> m_sprites;
};
