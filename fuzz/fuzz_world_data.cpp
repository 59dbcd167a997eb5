// Fuzzes the world data reader: the input is written to a temporary ".vwd"
// file and read with every callback of the set installed, each callback
// reading every byte it is given; then it is read again into a world's
// definition tables through the world's own record callbacks, with an engine
// that loads every resource it is asked for, so that the type builders see
// the records too. Any result is fine; a crash, hang or overrun is not, and
// neither is a callback record with a present flag that is not 1.
#include "game/bridge/EngineInterface.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/DoorTypeData.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ShotTypeData.h"
#include "game/things/TrapTypeData.h"
#include "game/world/CreatureSpellType.h"
#include "game/world/DefinitionRecords.h"
#include "game/world/GlobalVariables.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/UmbrexSpellType.h"
#include "game/world/World.h"
#include "game/world/WorldDataReader.h"
#include "library/ErrorReport.h"
#include "library/LogFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string TempFolder()
{
    static std::string folder;
    if (folder.empty()) {
        const char* base = std::getenv("TMPDIR");
        folder = std::string(base && *base ? base : "/tmp") + "/";
    }
    return folder;
}

std::string TempPath()
{
    static std::string path;
    if (path.empty())
        path = TempFolder() + "deeps-fuzz-world-data-" + std::to_string(::getpid()) + ".vwd";
    return path;
}

volatile uint32_t g_sink = 0;

void Touch(const uint8_t* bytes, int32_t size)
{
    uint32_t sum = 0;
    for (int32_t i = 0; i < size; ++i)
        sum += bytes[i];
    g_sink = g_sink + sum;
}

struct KindUser {
    int32_t headerSize;
    int32_t recordSize;
    int32_t flagCount;
};

int32_t OnHeader(const uint8_t* header, void* user)
{
    Touch(header, static_cast<KindUser*>(user)->headerSize);
    return 1;
}

int32_t OnRecord(const uint8_t* record, void* user)
{
    const KindUser& u = *static_cast<KindUser*>(user);
    Touch(record, u.recordSize);
    for (int32_t i = 0; i < u.flagCount; ++i)
        if (RecordFlag(record, i) != 1)
            std::abort();
    return 1;
}

int32_t OnTile(int32_t column, int32_t row, const uint8_t* record, void* user)
{
    if (column < 0 || row < 0 || record[15] != 0)
        std::abort();
    return OnRecord(record, user);
}

int32_t OnOtherThing(int32_t, const uint8_t* bytes, int32_t size, void*)
{
    Touch(bytes, size);
    return 1;
}

int32_t OnProgress(int32_t code, int32_t hasCallback, void*)
{
    if (code < 7 || code > 32 || (hasCallback != 0 && hasCallback != 1))
        std::abort();
    return 0;
}

struct FullSet {
    WorldDataReader set;
    KindUser kinds[16] = {};
    KindUser map = {8, kMapTileCallbackSize, kMapTileFlagCount};
    // The level kinds' records are not read yet; their callbacks are
    // installed so that they are exercised as soon as they are.
    KindUser level = {32, 0, 0};

    FullSet()
    {
        size_t n = 0;
        for (const WorldDataKind& kind : CountedKinds()) {
            kinds[n] = {28, kind.CallbackSize(), kind.flagCount};
            WorldDataReader::Kind* callbacks = set.CallbacksOf(kind.chunkId);
            callbacks->Header = &OnHeader;
            callbacks->Record = &OnRecord;
            callbacks->User = &kinds[n];
            ++n;
        }
        set.Progress.Callback = &OnProgress;
        set.Map.Header = &OnHeader;
        set.Map.Tile = &OnTile;
        set.Map.User = &map;
        set.Things.Header = &OnHeader;
        for (auto& record : set.Things.Record)
            record = &OnRecord;
        set.Things.Other = &OnOtherThing;
        set.Things.User = &level;
        set.Triggers.Header = &OnHeader;
        set.Triggers.When = &OnRecord;
        set.Triggers.Action = &OnRecord;
        set.Triggers.User = &level;
        set.Level.Header = &OnHeader;
        set.Level.Information = &OnRecord;
        set.Level.FileEntry = &OnRecord;
        set.Level.CreatureType = &OnRecord;
        set.Level.User = &level;
    }
};

// Answers every load with a handle, after reading the whole name.
class AcceptingEngine : public CEngineInterface {
public:
    int32_t LoadResourceByName(const char* name, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        Touch(reinterpret_cast<const uint8_t*>(name), int32_t(std::strlen(name)));
        *handle = ++m_next;
        return 1;
    }

private:
    uint32_t m_next = 0;
};

// A world whose nine tables are refilled for every input.
struct TableWorld {
    CWorld world;
    CGameManager manager;
    AcceptingEngine engine;
    GlobalVariables globals;
    WorldDataReader set;

    TableWorld()
    {
        globals.Reset();
        globals.SetValue(kVariableGameTicksPerSecond, 4);
        SetGlobalVariables(&globals);
        manager.Engine = &engine;
        world.GameManager = &manager;
        set.Terrain = {nullptr, &CWorld::OnTerrainDefinition, &world};
        set.Room = {nullptr, &CWorld::OnRoomDefinition, &world};
        set.Creature = {nullptr, &CWorld::OnCreatureDefinition, &world};
        set.Door = {nullptr, &CWorld::OnDoorDefinition, &world};
        set.Trap = {nullptr, &CWorld::OnTrapDefinition, &world};
        set.Object = {nullptr, &CWorld::OnObjectDefinition, &world};
        set.UmbrexSpell = {nullptr, &CWorld::OnUmbrexSpellDefinition, &world};
        set.CreatureSpell = {nullptr, &CWorld::OnCreatureSpellDefinition, &world};
        set.Shot = {nullptr, &CWorld::OnShotDefinition, &world};
    }

    void Read(const char* path)
    {
        constexpr uint32_t kCapacity = 64;
        world.TerrainTypes.Allocate(kCapacity);
        world.RoomTypes.Allocate(kCapacity);
        world.CreatureTypes.Allocate(kCapacity);
        world.DoorTypes.Allocate(kCapacity);
        world.TrapTypes.Allocate(kCapacity);
        world.ObjectTypes.Allocate(kCapacity);
        world.UmbrexSpellTypes.Allocate(kCapacity);
        world.CreatureSpellTypes.Allocate(kCapacity);
        world.ShotTypes.Allocate(kCapacity);
        set.ReadFile(path);
        // Every family answers for every id.
        for (int32_t id = 0; id < 256; ++id) {
            const uint8_t i = uint8_t(id);
            g_sink = g_sink + world.GetNextRoomTypeId(i) + world.GetPreviousCreatureTypeId(i) + world.HasDoorType(i) +
                     world.GetNextTerrainTypeId(i) + world.GetPreviousTerrainTypeId(i) + world.HasTerrainType(i) +
                     world.FindRoomTypeIdByKey(i) + (world.GetCreatureTypeByBaseId(i) != nullptr) +
                     (world.GetUmbrexSpellType(i) != nullptr) + world.GetTerrainTypeIdAt(id);
            if (const CreatureSpellType* spell = world.GetCreatureSpellType(i))
                g_sink = g_sink + uint32_t(spell->GetRechargeTurns(SpellCasterPossession::Possessed));
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool logsMoved = false;
    if (!logsMoved) {
        // Failure lines go to a log in the temporary folder, started afresh
        // for every input so that it stays small.
        SetLogDirectory(TempFolder().c_str());
        logsMoved = true;
    }
    g_LibraryLogs.CloseLogs();

    const std::string path = TempPath();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    if (size)
        std::fwrite(data, 1, size, out);
    std::fclose(out);

    static FullSet full;
    WorldDataResult result = WorldDataResult::Ok;
    const int32_t read = full.set.ReadFile(path.c_str(), &result);
    if ((read == 1) != (result == WorldDataResult::Ok))
        std::abort();
    static TableWorld* tables = new TableWorld;  // kept for the whole run
    tables->Read(path.c_str());
    std::remove(path.c_str());
    return 0;
}
