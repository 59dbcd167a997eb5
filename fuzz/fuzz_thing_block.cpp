// Fuzzes the thing block of saved games: the input is read into a small
// world (an 8 x 8 map, four players, two creature types) as the saved-game
// reader does it: every thing removed, the tag hint reset, the block read
// with the reading flag up, the links restored, the forced id cleared. A bad
// block must be refused without a crash, a hang or a stray write; a block
// that loads must save again, and that saved block must load and save to
// the same bytes; a turn must then run over whatever was loaded.
#include "game/things/ThingManager.h"

#include "fixtures/DoorDefinitionWriter.h"
#include "fixtures/ShotDefinitionWriter.h"
#include "fixtures/TrapDefinitionWriter.h"
#include "fixtures/ThingBlockWriter.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/things/DoorTypeData.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ShotTypeData.h"
#include "game/things/TrapTypeData.h"
#include "game/world/World.h"
#include "library/FilePath.h"
#include "library/LogFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_thing_block: mismatch: %s\n", what);
        std::abort();
    }
}

// A world whose creature types come from a small table: type 2 (ids 2)
// and type 5, a substitute for type 6.
class FuzzWorld : public CWorld {
public:
    FuzzWorld()
    {
        m_types[0].TypeId = 2;
        m_types[0].MaxHealth = 100;
        m_types[0].Width = 600;
        m_types[0].Height = 1000;
        m_types[1].TypeId = 5;
        m_types[1].AlternateTypeId = 6;
        m_types[1].TypeFlags = kCreatureTypeSubstitute | kCreatureTypeFlies;
        m_types[1].MaxHealth = 40;
    }
    CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id) override
    {
        for (CreatureTypeData& type : m_types)
            if (type.TypeId == id)
                return &type;
        return nullptr;
    }
    CreatureTypeData* GetCreatureType(uint8_t id) override
    {
        for (CreatureTypeData& type : m_types)
            if (type.GetTypeId() == id)
                return &type;
        return nullptr;
    }
    int32_t HasCreatureType(uint8_t id) override { return GetCreatureType(id) ? 1 : 0; }
    // Object types: gold, a chicken, the banner, a destructor, a special,
    // the level dial and the rolling boulder, each living.
    ObjectTypeData* GetObjectType(uint8_t id) override
    {
        static const uint8_t kIds[] = {1, 9, 10, 98, 120, 130, 74};
        static const uint32_t kFlags[] = {0x140, 0x100, 0x100, 0, 0xC, 0, 0x10000};
        for (size_t i = 0; i < sizeof kIds; ++i) {
            if (kIds[i] != id)
                continue;
            ObjectTypeData& type = m_objects[i];
            type.TypeId = id;
            type.Flags = kFlags[i];
            type.Health = 100;
            type.Mass = 100;
            type.Speed = 64;
            type.Width = id == 74 ? 2048 : 0;   // the boulder's reach is half its width
            return &type;
        }
        return nullptr;
    }
    int32_t HasObjectType(uint8_t id) override { return GetObjectType(id) ? 1 : 0; }

    // Trap types 1 (pressure, fires shot type 1) and 3 (a trigger trap),
    // door type 1.
    int32_t HasTrapType(uint8_t id) override { return GetTrapType(id) ? 1 : 0; }
    TrapTypeData* GetTrapType(uint8_t id) override { return id == 1 ? &m_traps[0] : id == 3 ? &m_traps[1] : nullptr; }
    int32_t HasDoorType(uint8_t id) override { return id == 1 ? 1 : 0; }
    DoorTypeData* GetDoorType(uint8_t id) override { return id == 1 ? &m_door : nullptr; }
    void BuildTrapAndDoorTypes()
    {
        fixtures::TrapDefinitionSpec trap;
        trap.TypeId = 1;
        trap.TriggerKind = 2;
        trap.ShotTypeId = 1;
        trap.MaxHealth = 100;
        trap.RechargeTime = 4096;
        m_traps[0].Build(fixtures::WriteTrapDefinition(trap).data(), nullptr);
        trap.TypeId = 3;
        trap.TriggerKind = 3;
        m_traps[1].Build(fixtures::WriteTrapDefinition(trap).data(), nullptr);
        fixtures::DoorDefinitionSpec door;
        door.MaxHealth = 100;
        m_door.Build(fixtures::WriteDoorDefinition(door).data(), nullptr);
    }

private:
    CreatureTypeData m_types[2];
    TrapTypeData m_traps[2];
    DoorTypeData m_door;
    ObjectTypeData m_objects[7];
};

struct Fixture {
    std::string folder;
    CGameManager manager;
    FuzzWorld world;
    bool ok = false;

    Fixture()
    {
        // Inside the run's private TMPDIR, which the shared set-up removes at exit.
        const char* base = std::getenv("TMPDIR");
        folder = std::string(base && *base ? base : "/tmp") + "/deeps-fuzz-thing-block-" +
                 std::to_string(::getpid()) + "/";
        std::error_code ec;
        std::filesystem::create_directories(folder + "Data", ec);
        SetBaseDirectory(folder.c_str());
        SetLogDirectory(folder.c_str());
        ResetTagHint();
        manager.GameTurn = 1;
        ok = manager.AttachWorld(&world) == 1 && world.Map.Open(&world, 8, 8) == 1;
        for (int32_t number = 1; ok && number <= 4; ++number) {
            uint16_t tag = 0;
            ok = world.Players.CreatePlayer(number, &tag) == 1;
        }
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        world.BuildTrapAndDoorTypes();
        // Shot types 1 (a missile) and 2 (a bouncing ball of area kind 2).
        fixtures::ShotDefinitionSpec shots[2];
        for (int32_t i = 0; i < 2; ++i) {
            shots[i].typeId = uint8_t(i + 1);
            shots[i].life = 20;
            shots[i].speed = 512;
            shots[i].size = 100;
            shots[i].hitKind = uint8_t(2 + i);
            shots[i].areaKind = i == 0 ? 7 : 2;
            shots[i].data1 = 5;
            shots[i].data2 = 2;
            shots[i].mass = uint32_t(i);
            shots[i].flags = i == 0 ? 0x3u : 0x1Cu;
        }
        ok = ok && world.ShotTypes.Allocate(2) == 1;
        for (const fixtures::ShotDefinitionSpec& spec : shots)
            CWorld::OnShotDefinition(fixtures::ShotCallbackRecord(spec).data(), &world);
    }
    ~Fixture()
    {
        manager.DetachWorld();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

int32_t LoadBlock(CWorld& world, const std::vector<uint8_t>& bytes, size_t* consumed)
{
    ThingManager& things = world.Things;
    Check(things.RemoveAll() == 1, "the manager empties");
    ResetTagHint();
    fixtures::MemoryFile file(bytes);
    world.Status |= kWorldReadingSavedGame;
    int32_t result = things.Load(&file);
    world.Status &= uint8_t(~kWorldReadingSavedGame);
    if (result)
        result = things.RestoreLinks();
    ClearForcedTagId();
    Check(ThingTagForcedFlag == 0, "no forced id is left pending");
    if (consumed)
        *consumed = size_t(file.Tell());
    return result;
}

std::vector<uint8_t> SaveBlock(CWorld& world)
{
    fixtures::MemoryFile file;
    Check(world.Things.Save(&file) == 1, "a loaded block saves");
    return file.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture* fixture = new Fixture;  // kept for the whole run
    if (!fixture->ok)
        return 0;
    CWorld& world = fixture->world;
    const std::vector<uint8_t> input(data, data + size);
    size_t consumed = 0;
    if (LoadBlock(world, input, &consumed)) {
        Check(consumed <= size, "the reader stays inside the block");
        const std::vector<uint8_t> saved = SaveBlock(world);
        Check(LoadBlock(world, saved, nullptr) == 1, "a saved block loads");
        Check(SaveBlock(world) == saved, "save, load, save gives the same bytes");
        Check(world.Things.GetCount(kThingCreature) <= kCreaturePoolSize, "the pool's limit holds");
    }
    // Whatever was loaded runs a turn and is checksummed.
    world.Things.ProcessTurn();
    (void)world.Things.GetChecksum();
    return 0;
}
