// The level screens' benchmarks. LevelCatalogue: the front end's catalogue
// as its entry builds it (the maps folder listed, each map's three header
// files read, the checksums and the three lists) over 200 fixture maps of
// 32 x 32 tiles, a quarter of each kind. CreditsFrame: one frame of the credits
// roll, drawn anti-aliased with font 3 into a 640 x 480 ARGB surface through
// the 450 x 294 box, the clock 16 ms further each frame so the roll moves
// and wraps as on screen. The face is a fixture face of 11 x 15 glyphs on an
// 18-pixel line; names convert by the code page and the role texts are fixed
// words, since no language is loaded.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "fixtures/F4pmWriter.h"
#include "fixtures/LevelHeaderWriter.h"
#include "frontend/FrontEndComponent.h"
#include "frontend/LevelSelection.h"
#include "library/Settings.h"
#include "frontend/Credits.h"
#include "library/TextConvert.h"
#include "library/gfx/Draw.h"
#include "library/gfx/Font.h"
#include "library/gfx/FontFace.h"

namespace {

constexpr int kGlyphW = 11, kGlyphH = 15;

// Printable ASCII glyphs with soft edges; a byte decodes to its value - 1.
QvFontFace* MakeCreditsFace()
{
    fixtures::F4pmFont font;
    font.lineHeight = 18;
    for (uint16_t byte = 32; byte < 127; ++byte) {
        fixtures::F4pmGlyph g;
        g.code = static_cast<uint16_t>(byte - 1);
        g.character = byte;
        g.advance = byte == 32 ? 6 : 12;
        if (byte != 32) {
            g.width = kGlyphW;
            g.height = kGlyphH;
            g.yOffset = 2;
            g.packing = fixtures::F4pmPacking::RunLength;
            for (int y = 0; y < kGlyphH; ++y)
                for (int x = 0; x < kGlyphW; ++x) {
                    const int edge = std::min(std::min(x, kGlyphW - 1 - x), std::min(y, kGlyphH - 1 - y));
                    const bool stroke = ((x + byte) % 4 == 0) || y == 7;
                    g.coverage.push_back(static_cast<uint8_t>(stroke ? (edge == 0 ? 6 : 15) : 0));
                }
        }
        font.glyphs.push_back(g);
    }
    const std::vector<uint8_t> bytes = fixtures::WriteF4pm(font);
    QvFontFace* face = nullptr;
    LoadFontFaceResource(bytes.data(), bytes.size(), nullptr, &face);
    return face;
}

class BenchCreditsPainter : public CreditsFontPainter {
public:
    const char* RoleText(int32_t textId) override
    {
        return textId % 3 == 0 ? "Lead tunnel architect" : textId % 3 == 1 ? "Sound" : "Creature keeper";
    }
    bool ConvertName(const char16_t* name, char* buffer, size_t size) override
    {
        return WideToNarrow(name, buffer, static_cast<int>(size)) == 1;
    }
};

void BM_CreditsFrame(benchmark::State& state)
{
    QvFontFace* face = MakeCreditsFace();
    QvFont* font = GetGlobalFont(kCreditsFont);
    font->SetFace(face);
    font->SetColour(QvFontColour{0xFFBFBFBF, 0});
    font->EnableAntialiasing();
    QvSurface surface;
    surface.Init(QvSize{640, 480}, PixelFormatARGB8888, nullptr, 0);
    std::vector<uint8_t> pixels(size_t(surface.pitch) * surface.height, 0);
    surface.data = pixels.data();
    SetDrawSurface(&surface);
    const QvRect box{95, 120, 545, 414};
    SetClipRect(&box);

    CreditsRoller roller;
    RestartCredits(roller);
    BenchCreditsPainter painter;
    uint32_t now = 1000;
    // Start with the box full.
    for (int i = 0; i < 100; ++i, now += 100)
        DrawCreditsFrame(roller, CreditEntries(), box, now, painter);
    for (auto _ : state) {
        now += 16;
        DrawCreditsFrame(roller, CreditEntries(), box, now, painter);
        benchmark::DoNotOptimize(pixels.data());
    }
    // Pixels the roll has drawn on, to show it draws.
    state.counters["lit"] =
        static_cast<double>(std::count_if(pixels.begin(), pixels.end(), [](uint8_t v) { return v != 0; }));
    ResetClipRect();
    SetDrawSurface(nullptr);
    font->SetFace(nullptr);
    face->Release();
}
BENCHMARK(BM_CreditsFrame)->Unit(benchmark::kMicrosecond);

void BM_LevelCatalogue(benchmark::State& state)
{
    benchworld::BenchFolder logs("level-catalogue");
    // The maps' own install folder, removed afterwards.
    const char* base = std::getenv("TMPDIR");
    const std::string root = std::string(base && *base ? base : "/tmp") + "/deeps-bench-maps-" +
                             std::to_string(::getpid()) + "/";
    constexpr int kMaps = 200;
    const uint16_t kinds[] = {fixtures::kLevelFlagSkirmish, fixtures::kLevelFlagMultiplayer,
                              fixtures::kLevelFlagSkirmish | fixtures::kLevelFlagMultiplayer,
                              fixtures::kLevelFlagPetDungeon};
    fixtures::LevelFileSet files;
    for (int i = 0; i < kMaps; ++i) {
        fixtures::LevelHeaderSpec spec;
        spec.fileName = "map" + std::to_string(i);
        spec.description = u"A benchmark map.";
        spec.flags = kinds[i % 4];
        spec.players = 2 + 1 + i % 8;
        spec.width = 32;
        spec.height = 32;
        fixtures::AddLevelHeaderFiles(files, spec);
    }
    if (!files.WriteAll(root)) {
        state.SkipWithError("the maps cannot be written");
        return;
    }
    CPathsSettings& paths = GetSettings().Paths;
    const std::string saved = paths.EditorPath;
    const std::string editor = root + "data/editor/";
    std::snprintf(paths.EditorPath, sizeof paths.EditorPath, "%s", editor.c_str());
    CFrontEndComponent& frontEnd = GetFrontEndComponent();
    for (auto _ : state)
        benchmark::DoNotOptimize(PrepareFrontEndData(frontEnd));
    state.counters["maps"] = static_cast<double>(GetLevelCatalogue().Entries.size());
    state.counters["skirmish rows"] = static_cast<double>(CountLevelListRows(LevelList::Skirmish));
    FreeLevelCatalogue();
    std::snprintf(paths.EditorPath, sizeof paths.EditorPath, "%s", saved.c_str());
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_LevelCatalogue)->Unit(benchmark::kMillisecond);

} // namespace
