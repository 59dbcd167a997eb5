/*
 * Loads a bank into one block and points an array of sprites at the coded rows inside it. Load
 * empties the bank first, hands the new block to the base class, then checks the magic, the table
 * size and each record in turn. The public count, table and size are set only once every sprite
 * has been made, so a failed load leaves an empty bank.
 */
#include "library/image/SpriteBank.h"

#include <new>

#include "library/DiscFile.h"
#include "library/Log.h"
#include "library/Stream.h"

namespace {

int SpriteBankAnswer(int* result, int value)
{
    if (result)
        *result = value;
    return value;
}

uint32_t SpriteBankLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t SpriteBankLe16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

void _QvSnarvelSpriteBank::Reset()
{
    // The call names the base class because this class's own Free calls Reset; an unqualified call
    // would recurse without end.
    QvWItemBase::Free();
    m_sprites.reset();
    SpriteTable = nullptr;
    Count = 0;
    LoadedSize = 0;
}

bool _QvSnarvelSpriteBank::Check(FileSystem::QvFile* file)
{
    if (!file)
        return false;
    const int32_t position = file->Tell();
    if (position == -1)
        return false;
    uint8_t magic[4] = {};
    const bool read = file->Seek(0, kSeekSet) == 0 && file->GetSize() >= 4 && file->Read(magic, 4) == 4;
    // The position goes back even after a failed read, so the caller can go on from where it was.
    if (file->Seek(position, kSeekSet) != position)
        return false;
    return read && SpriteBankLe32(magic) == kSpriteBankMagic;
}

int _QvSnarvelSpriteBank::Load(int* result, FileSystem::QvFile* file)
{
    Reset();
    const int32_t size = file ? file->GetSize() : -1;
    if (size <= 0)
        return SpriteBankAnswer(result, -1);
    auto* block = new (std::nothrow) uint8_t[uint32_t(size)];
    if (!block)
        return SpriteBankAnswer(result, -1);
    Adopt(block, uint32_t(size));
    auto fail = [&](const char* why) {
        LogMessage("Sprite bank: %s\n", why);
        Reset();
        return SpriteBankAnswer(result, -1);
    };
    if (file->Read(block, size) != size)
        return fail("short read");
    if (size < 4 || SpriteBankLe32(block) != kSpriteBankMagic)
        return fail("no sprite bank magic");
    if (size < kSpriteBankHeaderBytes)
        return fail("no sprite count");
    const uint32_t count = SpriteBankLe32(block + 4);
    // The product is taken in 64 bits: a count of 0x20000000 times 8 would wrap to 0 in 32 bits
    // and pass.
    if (uint64_t(count) * kSpriteBankRecordBytes > uint64_t(size - kSpriteBankHeaderBytes))
        return fail("sprite table past the file's end");
    if (count > 0) {
        m_sprites.reset(new (std::nothrow) QvRleSprite[count]);
        if (!m_sprites)
            return fail("out of memory");
    }
    const uint8_t* table = block + kSpriteBankHeaderBytes;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = table + size_t(i) * kSpriteBankRecordBytes;
        const uint16_t width = SpriteBankLe16(record);
        const uint16_t height = SpriteBankLe16(record + 2);
        const uint32_t offset = SpriteBankLe32(record + 4);
        // From here size - offset is at least 1, so the length passed below cannot wrap.
        if (offset >= uint32_t(size))
            return fail("sprite offset past the file's end");
        if (MakeRleSprite(m_sprites[i], block + offset, size_t(uint32_t(size) - offset), width, height) != 0)
            return fail("sprite rows past the file's end or wider than the sprite");
    }
    SpriteTable = table;
    Count = int32_t(count);
    LoadedSize = uint32_t(size);
    return SpriteBankAnswer(result, 0);
}
