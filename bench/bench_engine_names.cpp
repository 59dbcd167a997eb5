// Finding a name among 5,000 file names in the engine's name table against
// std::unordered_map with the same folding (A to Z lowered, '\' as '/'),
// hashed and compared on the fly without a folded copy of the key. Every
// name looked up is present; the queries are written with other case and
// separators than the stored names, as the engine's callers write them.
#include "engine/EngineNameTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/EngineHeap.h"

namespace {

constexpr int kNames = 5000;

char Fold(char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c + ('a' - 'A'));
    return c == '\\' ? '/' : c;
}

struct FoldHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const
    {
        uint64_t h = 1469598103934665603ull; // FNV-1a over the folded bytes
        for (char c : s)
            h = (h ^ static_cast<uint8_t>(Fold(c))) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};

struct FoldEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (Fold(a[i]) != Fold(b[i]))
                return false;
        return true;
    }
};

struct Names {
    std::vector<std::string> stored;
    std::vector<std::string> queries;
};

const Names& MakeNames()
{
    static const Names names = [] {
        Names n;
        const char* kinds[] = {"Walls", "Floors", "Creatures", "Rooms", "Effects"};
        char text[128];
        for (int i = 0; i < kNames; ++i) {
            std::snprintf(text, sizeof text, "Data\\Textures\\%s\\Texture%04dMM%d", kinds[i % 5], i / 4, i % 4);
            n.stored.push_back(text);
            std::snprintf(text, sizeof text, "data/textures/%s/TEXTURE%04dmm%d", kinds[i % 5], i / 4, i % 4);
            n.queries.push_back(text);
        }
        // Looked up in a scattered order.
        for (size_t i = 0; i < n.queries.size(); ++i)
            std::swap(n.queries[i], n.queries[(i * 7919) % n.queries.size()]);
        return n;
    }();
    return names;
}

void Ours(benchmark::State& state)
{
    const Names& names = MakeNames();
    EngineHeapInit(18u * 1024u * 1024u);
    {
        CEngineNameTable table;
        for (int i = 0; i < kNames; ++i)
            table.Add(names.stored[i].c_str(), nullptr);
        size_t next = 0;
        for (auto _ : state) {
            const int32_t index = table.Find(names.queries[next].c_str());
            benchmark::DoNotOptimize(index);
            if (++next == names.queries.size())
                next = 0;
        }
    }
    EngineHeapRelease();
}

void Reference(benchmark::State& state)
{
    const Names& names = MakeNames();
    std::unordered_map<std::string, int32_t, FoldHash, FoldEqual> table;
    for (int i = 0; i < kNames; ++i)
        table.emplace(names.stored[i], i);
    size_t next = 0;
    for (auto _ : state) {
        auto found = table.find(std::string_view(names.queries[next]));
        benchmark::DoNotOptimize(found);
        if (++next == names.queries.size())
            next = 0;
    }
}

} // namespace

BENCHMARK(Ours)->Name("engine_names_find/ours");
BENCHMARK(Reference)->Name("engine_names_find/reference");
