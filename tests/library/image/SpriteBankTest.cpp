/*
 * Exercises a sprite bank loader on byte images that a fixture encoder builds and an in-memory
 * file serves, so nothing touches the disk. The tests describe a bank, encode it, run Check or
 * Load on the file and then compare the bank's public state with the description. Good banks must
 * keep their bytes exactly as read, with sprites pointing into that buffer. Refused banks must
 * report -1 and end up as empty as a freed one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "fixtures/SpriteBankWriter.h"
#include "library/DiscFile.h"
#include "library/image/SpriteBank.h"

namespace {

using fixtures::SpriteBankFile;
using fixtures::SpriteBankSprite;

// A read-only file over bytes in memory.
class SpriteBankMemoryFile final : public FileSystem::QvFile {
public:
    explicit SpriteBankMemoryFile(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    int32_t Close() override { return 0; }
    int32_t Read(void* buffer, int32_t count) override
    {
        // The read is cut to the bytes that are left, and a negative count becomes 0: with 10
        // bytes and the position at 8, a request for 4 returns 2. The short return is how a
        // truncated bank shows itself to a reader.
        const int32_t n = std::max(0, std::min(count, int32_t(m_bytes.size()) - m_position));
        if (n > 0)
            std::memcpy(buffer, m_bytes.data() + m_position, size_t(n));
        m_position += n;
        return n;
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    int32_t Seek(int32_t offset, int32_t origin) override
    {
        // Origin 0 is the start, 1 the current position and any other value the end. The sum is
        // taken in 64 bits so that a large offset cannot wrap before the range test.
        const int64_t base = origin == 0 ? 0 : origin == 1 ? m_position : int64_t(m_bytes.size());
        const int64_t at = base + offset;
        // The end itself is a valid position, where Read returns 0. A refused seek leaves the
        // position as it was, which keeps the remaining count in Read from going negative.
        if (at < 0 || at > int64_t(m_bytes.size()))
            return -1;
        m_position = int32_t(at);
        return m_position;
    }
    int32_t GetSize() override { return int32_t(m_bytes.size()); }
    int32_t Tell() override { return m_position; }
    const void* Map() override { return m_bytes.data(); }
    int32_t Flush(int32_t* result) override { return result ? (*result = 0) : 0; }
    int32_t Open(int32_t* result, const char*, uint32_t) override { return result ? (*result = -1) : -1; }

private:
    std::vector<uint8_t> m_bytes;
    int32_t m_position = 0;
};

// Each third pixel is 0 and the rest count up from the seed, so rows mix zeros with other values:
// 5 x 3 with seed 10 starts 0, 11, 12, 0, 14. A 0 x 0 sprite gets no pixels.
SpriteBankSprite BankSprite(uint16_t width, uint16_t height, uint8_t seed)
{
    SpriteBankSprite sprite;
    sprite.width = width;
    sprite.height = height;
    for (int i = 0; i < width * height; ++i)
        sprite.pixels.push_back(i % 3 == 0 ? 0 : uint8_t(seed + i));
    return sprite;
}

TEST(SpriteBank, LoadsSprites)
{
    SpriteBankFile file;
    // The middle sprite has no pixels but must still count as an entry and yield a non-null
    // sprite.
    file.sprites = {BankSprite(5, 3, 10), BankSprite(0, 0, 0), BankSprite(2, 4, 90)};
    const std::vector<uint8_t> bytes = fixtures::EncodeSpriteBank(file);
    ASSERT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{'P', 'S', 'P', 'M'}));
    SpriteBankMemoryFile input(bytes);
    _QvSnarvelSpriteBank bank;
    ASSERT_TRUE(bank.Check(&input));
    int result = -1;
    bank.Load(&result, &input);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(bank.Count, 3);
    EXPECT_EQ(bank.LoadedSize, bytes.size());
    EXPECT_EQ(bank.GetSize(), bytes.size());
    EXPECT_EQ(bank.SpriteTable, bank.GetData() + 8);
    EXPECT_EQ(std::vector<uint8_t>(bank.GetData(), bank.GetData() + bank.GetSize()), bytes); // kept as read
    // Sprite rows start after the 8-byte header and three table entries of 8 bytes, at byte 32.
    // Each further sprite follows directly after the encoded rows of the one before.
    size_t offset = 8 + 3 * 8;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QvRleSprite* sprite = bank.Sprite(i);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->width, file.sprites[size_t(i)].width);
        EXPECT_EQ(sprite->height, file.sprites[size_t(i)].height);
        EXPECT_EQ(sprite->data, bank.GetData() + offset);
        offset += fixtures::EncodeSpriteRows(file.sprites[size_t(i)].pixels, file.sprites[size_t(i)].width,
                                             file.sprites[size_t(i)].height)
                      .size();
    }
    EXPECT_EQ(bank.Sprite(3), nullptr);
    EXPECT_EQ(bank.Sprite(-1), nullptr);
    // After Free even index 0 is out of range, so no sprite can be had that points into the
    // released buffer.
    bank.Free();
    EXPECT_EQ(bank.Count, 0);
    EXPECT_EQ(bank.GetData(), nullptr);
    EXPECT_EQ(bank.SpriteTable, nullptr);
    EXPECT_EQ(bank.LoadedSize, 0u);
    EXPECT_EQ(bank.Sprite(0), nullptr);
}

TEST(SpriteBank, EmptyBank)
{
    SpriteBankMemoryFile input(fixtures::EncodeSpriteBank(SpriteBankFile{}));
    ASSERT_EQ(input.GetSize(), 8);
    _QvSnarvelSpriteBank bank;
    int result = -1;
    bank.Load(&result, &input);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(bank.Count, 0);
    EXPECT_TRUE(bank.IsEmpty());
    EXPECT_EQ(bank.LoadedSize, 8u);
}

TEST(SpriteBank, CheckRestoresThePosition)
{
    SpriteBankFile reversed;
    reversed.reversedMagic = true;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool magic;
    } cases[] = {
        {"magic", fixtures::EncodeSpriteBank(SpriteBankFile{}), true},
        {"reversed magic", fixtures::EncodeSpriteBank(reversed), false},
        {"3 bytes", {'P', 'S', 'P'}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteBankMemoryFile input(c.bytes);
        // Position 2 is neither the start nor the end, so a Check that merely rewound the file
        // would be noticed. It also means the magic has to be looked up at the start of the file,
        // not at the current position.
        input.Seek(2, 0);
        _QvSnarvelSpriteBank bank;
        EXPECT_EQ(bank.Check(&input), c.magic);
        EXPECT_EQ(input.Tell(), 2);
        input.Seek(0, 0);
        // 99 is neither outcome, so a Load that forgets to store its result fails the test.
        int result = 99;
        bank.Load(&result, &input);
        EXPECT_EQ(result, c.magic ? 0 : -1);
    }
}

TEST(SpriteBank, RefusedBanks)
{
    auto base = [] {
        SpriteBankFile file;
        file.sprites = {BankSprite(3, 2, 1), BankSprite(2, 2, 5)};
        return file;
    };
    auto encoded = [](const SpriteBankFile& file) { return fixtures::EncodeSpriteBank(file); };
    // Changes only the count field; the two real sprites stay. For 0x20000001 entries of 8 bytes
    // the table takes 0x100000008 bytes, which is just 8 in 32 bits, so a size test in 32-bit
    // arithmetic would let it pass.
    auto withCount = [&](int64_t count) {
        SpriteBankFile file = base();
        file.countField = count;
        return encoded(file);
    };
    // Puts the tested offset on the second sprite. An offset equal to the file size is already out
    // of range, as no byte lies there.
    auto withOffset = [&](int64_t offset) {
        SpriteBankFile file = base();
        file.offsetFields = {-1, offset};
        return encoded(file);
    };
    auto cut = [&](size_t size) {
        std::vector<uint8_t> bytes = encoded(base());
        bytes.resize(size);
        return bytes;
    };
    SpriteBankFile wide = base();
    wide.sprites[0].rows = {3, 1, 2, 3, 0x81, 0, 0, 0}; // 4 pixels in a row of 3
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty file", {}},
        {"magic only", cut(4)},
        {"count past the file", withCount(3)},
        {"count wraps 32 bits", withCount(0x20000001)},
        {"offset past the file", withOffset(100000)},
        {"offset at the file's end", withOffset(int64_t(encoded(base()).size()))},
        {"rows cut short", cut(encoded(base()).size() - 1)},
        {"row wider than the sprite", encoded(wide)},
    };
    // Wherever Load gives up, it must leave no half-filled bank behind: count 0, no buffer, no
    // sprites.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteBankMemoryFile input(c.bytes);
        _QvSnarvelSpriteBank bank;
        int result = 99;
        bank.Load(&result, &input);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(bank.Count, 0);
        EXPECT_EQ(bank.GetData(), nullptr);
        EXPECT_EQ(bank.Sprite(0), nullptr);
    }
}

} // namespace
