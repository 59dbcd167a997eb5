// Fuzz target: sprite bank files through Check and Load; every sprite of
// a loaded bank is drawn onto a small 8-bit surface at a few places, with
// guard bytes; a write outside the surface, or a sprite whose rows do not
// lie inside the loaded data, aborts. Banks of more than 4,096 sprites are
// drawn only in part, so that one execution stays short.
#include <cstdint>
#include <cstdlib>

#include "MemoryFile.h"
#include "fixtures/GuardedSurface.h"
#include "library/gfx/RleSprite.h"
#include "library/image/SpriteBank.h"

namespace {

constexpr int kSpriteBankFuzzWidth = 48;
constexpr int kSpriteBankFuzzHeight = 32;

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::MemoryFile file(data, size);
    _QvSnarvelSpriteBank bank;
    const bool magic = bank.Check(&file);
    Check(file.Tell() == 0);
    int result = -1;
    bank.Load(&result, &file);
    if (result != 0) {
        Check(bank.Count == 0 && bank.GetData() == nullptr);
        return 0;
    }
    Check(magic);
    fixtures::GuardedSurface target(kSpriteBankFuzzWidth, kSpriteBankFuzzHeight, PixelFormat8Palette);
    SpriteDrawState& state = GetSpriteDrawState();
    state = SpriteDrawState{};
    state.pitch = target.surface.pitch;
    state.destinationBase = target.surface.data;
    state.clipWidth = kSpriteBankFuzzWidth;
    state.clipHeight = kSpriteBankFuzzHeight;
    const uint8_t* begin = bank.GetData();
    const uint8_t* end = begin + bank.GetSize();
    for (int32_t i = 0; i < bank.Count && i < 4096; ++i) {
        const QvRleSprite* sprite = bank.Sprite(i);
        Check(sprite != nullptr);
        Check(sprite->width == 0 || sprite->height == 0 || (sprite->data >= begin && sprite->data < end));
        for (int place = 0; place < 3; ++place) {
            state.drawFlags = uint32_t(place);
            DrawRleSprite(place * 20 - 10, place * 12 - 6, sprite);
        }
    }
    Check(target.GuardsIntact());
    return 0;
}
