// Text benchmarks: glyphs drawn per second for each packing and target
// depth (anti-aliased and solid), a screenful of laid-out text, a screenful
// of sprite-font text through the simple text API, string-table rows run
// with a tag, and resource-index look-ups.
// BM_BlendedGlyphs times the anti-aliased writer (".../ours") against SDL2
// blending the same glyphs, kept as ARGB 8888 surfaces of the colour with
// the coverage as alpha (".../reference"), onto the same target buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#ifdef DEEPS_HAVE_SDL2
#include <SDL.h>
#endif

#include <string>
#include <vector>

#include "fixtures/F4pmWriter.h"
#include "fixtures/ResIdxWriter.h"
#include "fixtures/RleSpriteWriter.h"
#include "fixtures/StringTableWriter.h"
#include "library/ResourceIndex.h"
#include "library/StringTable.h"
#include "library/gfx/Draw.h"
#include "library/gfx/Font.h"
#include "library/gfx/FontFace.h"
#include "library/gfx/GlyphWriter.h"
#include "library/gfx/SimpleText.h"
#include "library/gfx/TextRender.h"

namespace {

// The grid loops below step 12 across and 19 down, so glyphs of 11 x 15 do not overlap their
// neighbours.
constexpr int kGlyphW = 11, kGlyphH = 15;

// A face with letters a..z of one packing, 11 x 15 with soft edges, and a
// break space; the converter is left out (every byte is one code).
QvFontFace* MakeFace(fixtures::F4pmPacking packing)
{
    // The caller takes over one reference to the face and gives it back with Release.
    fixtures::F4pmFont font;
    font.lineHeight = 18;
    // A glyph code is the text byte less one: 'a' is byte 97 and gets code 96, 'z' gets 121. The
    // drawing loops use the same 'a' - 1 base, so a change here must be made there too.
    for (uint16_t code = 'a' - 1; code <= 'z' - 1; ++code) {
        fixtures::F4pmGlyph g;
        g.code = code;
        g.character = code;
        g.width = kGlyphW;
        g.height = kGlyphH;
        g.yOffset = 2;
        g.advance = 12;
        g.packing = packing;
        for (int y = 0; y < kGlyphH; ++y)
            for (int x = 0; x < kGlyphW; ++x) {
                // edge is the distance to the nearest border of the cell. Strokes are every fourth
                // column plus row 7, with coverage 6 on the border and 15 inside; other texels get
                // 3 or 0. For code 96, texel (0, 0) is a border stroke and gives 6, (4, 1) gives
                // 15, (1, 4) gives 3 because 4 + 96 divides by 5, and (1, 1) gives 0.
                const int edge = std::min(std::min(x, kGlyphW - 1 - x), std::min(y, kGlyphH - 1 - y));
                const bool stroke = ((x + code) % 4 == 0) || y == 7;
                g.coverage.push_back(static_cast<uint8_t>(stroke ? (edge == 0 ? 6 : 15) : ((x * y + code) % 5 == 0 ? 3 : 0)));
            }
        font.glyphs.push_back(g);
    }
    fixtures::F4pmGlyph space;
    // Code 11 follows the same less-one rule, so the text byte for a break is 0x0C, which
    // BM_ScreenOfText puts after each word.
    space.code = 11;
    space.character = 32;
    space.advance = 6;
    font.glyphs.push_back(space);
    const std::vector<uint8_t> bytes = fixtures::WriteF4pm(font);
    QvFontFace* face = nullptr;
    LoadFontFaceResource(bytes.data(), bytes.size(), nullptr, &face);
    return face;
}

const QvPixelFormat& FormatOf(int index)
{
    // The index is used unchecked and must be 0 to 3. The table is static, so the returned
    // reference outlives the call.
    static const QvPixelFormat formats[4] = {PixelFormatRGB555, PixelFormatRGB565, PixelFormatARGB4444,
                                             PixelFormatARGB8888};
    return formats[index];
}

struct Screen {
    explicit Screen(const QvPixelFormat& format)
    {
        // Init comes first because the pixel buffer is sized from the pitch it works out; only
        // then can the surface be pointed at the buffer.
        surface.Init(QvSize{640, 480}, format, nullptr, 0);
        pixels.assign(size_t(surface.pitch) * surface.height, 0x40);
        surface.data = pixels.data();
        // The draw surface is shared by the whole library, so only one Screen should be alive at a
        // time.
        SetDrawSurface(&surface);
    }
    // This runs before the members are destroyed, so the library lets go of the surface while its
    // pixels still exist.
    ~Screen() { SetDrawSurface(nullptr); }
    QvSurface surface;
    std::vector<uint8_t> pixels;
};

// Args: packing (0 plain, 1 run-length, 2 one-bit), format index, anti-aliasing.
void BM_Glyphs(benchmark::State& state)
{
    QvFontFace* face = MakeFace(static_cast<fixtures::F4pmPacking>(state.range(0)));
    Screen screen(FormatOf(static_cast<int>(state.range(1))));
    QvFont font;
    font.SetFace(face);
    font.SetColour(QvFontColour{0xFFE0C080, 0});
    if (state.range(2) != 0)
        font.EnableAntialiasing();
    else
        font.DisableAntialiasing();
    QvFontWriter writer;
    writer.SetFont(font);
    int64_t glyphs = 0;
    for (auto _ : state) {
        // The last column starts at 51 * 12 = 612 and ends at 623, and the last row starts at 437
        // and ends below 460, so the whole grid lies inside 640 x 480 and clipping does not enter
        // the timing. One pass draws 24 * 52 = 1,248 glyphs.
        for (int row = 0; row < 24; ++row)
            for (int col = 0; col < 52; ++col) {
                QvRect box;
                writer.RenderGlyph(QvPoint{col * 12, row * 19}, static_cast<uint16_t>('a' - 1 + (row + col) % 26), &box);
            }
        glyphs += 24 * 52;
    }
    state.SetItemsProcessed(glyphs);
    // The font drops the face before this function gives up its own reference.
    font.SetFace(nullptr);
    face->Release();
}
// Three packings, four formats and two anti-aliasing settings give 24 runs.
BENCHMARK(BM_Glyphs)
    ->ArgNames({"packing", "format", "aa"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}, {0, 1}});

// Args: format (1 RGB 565, 3 ARGB 8888).
void BM_BlendedGlyphs_ours(benchmark::State& state)
{
    QvFontFace* face = MakeFace(fixtures::F4pmPacking::Plain);
    Screen screen(FormatOf(static_cast<int>(state.range(0))));
    QvFont font;
    font.SetFace(face);
    font.SetColour(QvFontColour{0xFFE0C080, 0});
    font.EnableAntialiasing();
    QvFontWriter writer;
    writer.SetFont(font);
    for (auto _ : state)
        for (int row = 0; row < 24; ++row)
            for (int col = 0; col < 52; ++col) {
                QvRect box;
                writer.RenderGlyph(QvPoint{col * 12, row * 19}, static_cast<uint16_t>('a' - 1 + (row + col) % 26), &box);
            }
    state.SetItemsProcessed(state.iterations() * 24 * 52);
    font.SetFace(nullptr);
    face->Release();
}
BENCHMARK(BM_BlendedGlyphs_ours)->ArgName("format")->Arg(1)->Arg(3);

#ifdef DEEPS_HAVE_SDL2
void BM_BlendedGlyphs_reference(benchmark::State& state)
{
    QvFontFace* face = MakeFace(fixtures::F4pmPacking::Plain);
    const bool wide = state.range(0) == 3;
    Screen screen(FormatOf(static_cast<int>(state.range(0))));
    // The SDL surface wraps the screen's own buffer instead of copying it, so both benchmarks
    // write to the same kind of memory with the same pitch. Freeing it later leaves the pixels to
    // Screen.
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(
        screen.surface.data, 640, 480, wide ? 32 : 16, screen.surface.pitch,
        wide ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB565);
    std::vector<SDL_Surface*> glyphs;
    // The cast is unchecked: it relies on a face of plain packing being loaded as a
    // QvFourBitFontFace.
    auto* fourBit = static_cast<QvFourBitFontFace*>(face);
    for (uint16_t code = 'a' - 1; code <= 'z' - 1; ++code) {
        QvGlyphRecord record;
        fourBit->GetGlyphRecord(code, record);
        SDL_Surface* g = SDL_CreateRGBSurfaceWithFormat(0, record.width, record.height, 32, SDL_PIXELFORMAT_ARGB8888);
        for (int y = 0; y < record.height; ++y)
            for (int x = 0; x < record.width; ++x) {
                // Coverage is packed two texels to a byte, high half first, and rows run on
                // without padding. With a width of 11, the first texel of row 1 is i = 11, which
                // is the low half of byte 5.
                const int i = y * record.width + x;
                const uint32_t n = (i & 1) ? (record.pixels[i >> 1] & 15) : (record.pixels[i >> 1] >> 4);
                // The SDL pitch is in bytes, so the row is found through a byte pointer before
                // indexing texels. Multiplying by 17 stretches 0..15 to 0..255 exactly, so
                // coverage 6 becomes alpha 102 and 15 becomes 255.
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(g->pixels) + y * g->pitch)[x] =
                    ((n * 17) << 24) | 0xE0C080;
            }
        SDL_SetSurfaceBlendMode(g, SDL_BLENDMODE_BLEND);
        glyphs.push_back(g);
    }
    if (target == nullptr || glyphs.empty()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    for (auto _ : state)
        for (int row = 0; row < 24; ++row)
            for (int col = 0; col < 52; ++col) {
                // The rectangle is built afresh for each glyph because SDL_BlitSurface writes the
                // clipped result back into it. The extra 2 rows match the yOffset given in
                // MakeFace.
                SDL_Rect at{col * 12, row * 19 + 2, kGlyphW, kGlyphH};
                SDL_BlitSurface(glyphs[(row + col) % 26], nullptr, target, &at);
            }
    state.SetItemsProcessed(state.iterations() * 24 * 52);
    for (SDL_Surface* g : glyphs)
        SDL_FreeSurface(g);
    SDL_FreeSurface(target);
    face->Release();
}
BENCHMARK(BM_BlendedGlyphs_reference)->ArgName("format")->Arg(1)->Arg(3);
#endif

// A screenful: about 1,700 characters of words wrapped into 640 x 480.
void BM_ScreenOfText(benchmark::State& state)
{
    QvFontFace* face = MakeFace(fixtures::F4pmPacking::RunLength);
    Screen screen(PixelFormatRGB565);
    QvFont font;
    font.SetFace(face);
    font.SetColour(QvFontColour{0xFFFFFFFF, 0});
    font.EnableAntialiasing();
    std::string text;
    for (int i = 0; text.size() < 1700; ++i) {
        // Word lengths run from 2 to 10: word 0 has 2 letters, word 1 has 9 and word 2 has 7. The
        // size is tested only between words, so the text ends on a whole word and its break, at
        // most 10 characters past 1,700.
        const int len = 2 + (i * 7) % 9;
        for (int k = 0; k < len; ++k)
            text.push_back(static_cast<char>('a' + (i * 3 + k) % 26));
        text.push_back('\x0C');
    }
    QvTextRenderer renderer;
    renderer.SetHorizontalAlignment(2);
    // Argument 0 times the layout alone and 1 adds the drawing, so the difference between the two
    // runs is the cost of the glyphs.
    const bool draw = state.range(0) != 0;
    for (auto _ : state) {
        QvRect box;
        if (draw)
            renderer.DrawTextInRect(QvRect{0, 0, 640, 480}, text.c_str(), font, &box);
        else
            renderer.MeasureTextInRect(QvRect{0, 0, 640, 480}, text.c_str(), font, &box);
        benchmark::DoNotOptimize(box);
    }
    // Items are characters of the text, breaks included.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    font.SetFace(nullptr);
    face->Release();
}
BENCHMARK(BM_ScreenOfText)->ArgName("draw")->Arg(0)->Arg(1);

// Sprite-font text: 95 glyph sprites of 8 x 12 (a frame and a bar, so runs
// of several lengths), 24 lines of 78 characters, drawn and in one colour.
struct SpriteFont {
    std::vector<std::vector<uint8_t>> rows;
    std::vector<QvRleSprite> sprites;
    SpriteFontGlyphs glyphs;
    SpriteFont()
    {
        // Both vectors get their full size before filling, because glyphs ends up holding a
        // pointer into sprites; a later resize could leave it dangling.
        rows.resize(95);
        sprites.resize(95);
        for (int c = 0; c < 95; ++c) {
            std::vector<int> px(8 * 12, fixtures::kTransparent);
            // Glyph 0 stays blank. The others have a left, top and bottom edge and a bar whose row
            // and length vary: glyph 10 has it on row 3 + 10 % 6 = 7, covering 1 + 10 % 7 = 4
            // texels.
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 8; ++x)
                    if (c != 0 && (x == 0 || y == 0 || y == 11 || (y == 3 + c % 6 && x < 1 + c % 7)))
                        px[y * 8 + x] = 1 + (c + x + y) % 200;
            rows[c] = fixtures::WriteRleSprite(8, 12, px);
            MakeRleSprite(sprites[c], rows[c].data(), rows[c].size(), 8, 12);
        }
        glyphs = SpriteFontGlyphs{sprites.data(), 95};
    }
};

void BM_SpriteFontText(benchmark::State& state)
{
    // Being static, the sprites are encoded once and serve all runs, outside the timed loop.
    static SpriteFont font;
    Screen screen(FormatOf(static_cast<int>(state.range(0))));
    SetSimpleTextFont(state.range(1) != 0 ? &SpriteFontSolidCallbacks : &SpriteFontCallbacks,
                      reinterpret_cast<uintptr_t>(&font.glyphs));
    std::string line;
    // As 7 and 94 share no factor, the 78 characters are all different. They lie in 33 to 126,
    // which leaves out the space.
    for (int i = 0; i < 78; ++i)
        line.push_back(static_cast<char>(33 + (i * 7) % 94));
    for (auto _ : state)
        for (int row = 0; row < 24; ++row)
            DrawSimpleText(4, row * 19, line.c_str(), QvColour{0xFFE0C080, 7});
    state.SetItemsProcessed(state.iterations() * 24 * 78);
    // The callbacks hold the address of the glyph table, so the font is unset once the run is
    // over.
    SetSimpleTextFont(nullptr, 0);
}
BENCHMARK(BM_SpriteFontText)->ArgNames({"format", "solid"})->ArgsProduct({{1, 3}, {0, 1}});

// A string-table row of literal, integer tag, literal, string tag, literal,
// formatted into a narrow buffer (the table runs without converters).
void BM_StringTableRun(benchmark::State& state)
{
    fixtures::StringRow row;
    // The tag numbers 1 and 2 pair up with the first arguments of gold and name below.
    row.Literal("You have ").Tag(1).Literal(" gold in the treasury of ").Tag(2).Literal(".").End();
    // The same number, 1091, goes to the writer and to FromBytes. The tagged row is second, so it
    // is formatted as row 1.
    const std::vector<uint8_t> bytes = fixtures::WriteStringTable(1091, {fixtures::PlainRow("first"), row});
    QvStringTable* table = nullptr;
    if (QvStringTable::FromBytes(bytes.data(), bytes.size(), 1091, nullptr, nullptr, &table) != 0) {
        state.SkipWithError("string table");
        return;
    }
    QvIntegerVTag gold(1, 12345);
    QvMBStringVTag name(2, "the Deeps");
    // The finished text is around 50 characters, so it fits without being cut.
    char buffer[128];
    for (auto _ : state) {
        benchmark::DoNotOptimize(QvStringTable::FormatNarrow(table, buffer, sizeof buffer, 1, &gold, &name));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    table->Release();
}
BENCHMARK(BM_StringTableRun);

// Look-ups by id in an index of 2,000 entries, present and absent ids mixed.
void BM_ResourceIndexFind(benchmark::State& state)
{
    std::vector<fixtures::ResIdxEntry> entries;
    // Ids are 1000, 1003 and so on up to 6997, in rising order.
    for (uint32_t i = 0; i < 2000; ++i)
        entries.push_back({1000 + 3 * i, static_cast<uint16_t>(i % 5), "Resource" + std::to_string(i) + ".dat"});
    const std::vector<uint8_t> bytes = fixtures::WriteResIdx(entries);
    QvResourceIndex* index = nullptr;
    if (QvResourceIndex::FromBytes(bytes.data(), bytes.size(), &index) != 0) {
        state.SkipWithError("resource index");
        return;
    }
    // The ids are drawn before timing starts, so the generator's cost stays out of the result.
    std::vector<uint32_t> ids(4096);
    uint32_t x = 1;
    for (uint32_t& id : ids) {
        x = x * 1664525u + 1013904223u;
        // The low 8 bits are dropped because they repeat quickly in this kind of generator. Ids
        // fall in 1000..6999, where one in three exists. The first is 1000 + 1065 = 2065, which is
        // entry 355.
        id = 1000 + (x >> 8) % 6000;
    }
    size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(index->FindEntry(ids[n++ & 4095]));
    state.SetItemsProcessed(state.iterations());
    index->Release();
}
BENCHMARK(BM_ResourceIndexFind);

} // namespace
