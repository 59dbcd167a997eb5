// Fuzzes the tile map's block of saved games: the input is read as the map
// block by CMap::Load, in a world with terrains 1 to 9 defined and players
// 1 to 4 in play, while the world's loading flags are set as the saved-game
// reader sets them. Any result is fine; a crash, hang or overrun is not,
// and a refused block must leave the open map as it was.
#include "game/loop/GameManager.h"
#include "game/world/Map.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/DiscFile.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The input as a file.
class InputFile : public FileSystem::QvFile {
public:
    InputFile(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    int32_t Close() override { return 0; }
    int32_t Read(void* buffer, int32_t count) override
    {
        const size_t n = std::min(size_t(count < 0 ? 0 : count), m_size - m_position);
        if (n > 0)
            std::memcpy(buffer, m_data + m_position, n);
        m_position += n;
        return int32_t(n);
    }
    int32_t Write(const void*, int32_t) override { return -1; }
    int32_t Seek(int32_t, int32_t) override { return -1; }
    int32_t GetSize() override { return int32_t(m_size); }
    int32_t Tell() override { return int32_t(m_position); }
    const void* Map() override { return nullptr; }
    int32_t Flush(int32_t* result) override { return *result = 0; }
    int32_t Open(int32_t* result, const char*, uint32_t) override { return *result = -1; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

struct FuzzWorld {
    FuzzWorld()
    {
        const char* base = std::getenv("TMPDIR");
        folder = std::string(base && *base ? base : "/tmp") + "/deeps-fuzz-map-" + std::to_string(::getpid()) + "/";
        std::error_code ec;
        std::filesystem::create_directories(folder + "Data", ec);
        SetBaseDirectory(folder.c_str());
        SetLogDirectory(folder.c_str());
        world = std::make_unique<CWorld>();
        if (manager.AttachWorld(world.get()) != 1)
            std::abort();
        uint16_t tag = 0;
        for (int32_t number = 1; number <= 4; ++number)
            world->Players.CreatePlayer(number, &tag);
        world->TerrainTypes.Allocate(16);
        for (uint8_t id = 1; id <= 9; ++id) {
            TerrainDefinition& terrain = world->TerrainTypes.Records[id];
            terrain.Id = id;
            terrain.Flags = id % 2 ? kTerrainSolid : kTerrainOwnable;
            terrain.InitialHealth = uint16_t(id * 100);
            terrain.FullHealth = uint16_t(id * 100);
            terrain.TerrainAtZeroHealth = uint8_t(id % 9 + 1);
            terrain.TerrainAtFullHealth = id;
            terrain.ManaGainPerTile = 1;
            ++world->TerrainTypes.Used;
        }
        if (world->Map.Open(world.get(), 4, 4) != 1)
            std::abort();
    }
    ~FuzzWorld()
    {
        manager.DetachWorld();
        world.reset();
        g_LibraryLogs.CloseLogs();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::string folder;
    CGameManager manager;
    std::unique_ptr<CWorld> world;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzWorld fuzz;
    CWorld& world = *fuzz.world;
    const uint32_t before = world.Map.GetChecksum();
    const uint32_t width = world.Map.Width;
    InputFile file(data, size);
    world.Status |= uint8_t(kWorldLoadingLevel | kWorldReadingSavedGame);
    const int32_t loaded = world.Map.Load(&file);
    world.Status &= uint8_t(~(kWorldLoadingLevel | kWorldReadingSavedGame));
    if (!loaded && (world.Map.GetChecksum() != before || world.Map.Width != width))
        std::abort();  // a refused block changed the map
    if (loaded && (world.Map.Width < 1 || world.Map.Width > 256 || world.Map.Height < 1 || world.Map.Height > 256))
        std::abort();
    // Start every input from the same small map.
    if (loaded && world.Map.Open(&world, 4, 4) != 1)
        std::abort();
    return 0;
}
