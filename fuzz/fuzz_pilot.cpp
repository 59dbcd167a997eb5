// Fuzzes the pilot record of saved games and the pilot's update over it:
// the first 274 bytes are a pilot record, the next 64 the shape bytes of an
// 8 x 8 map, then one byte of turns to walk and one of flags. A record the
// reader refuses changes nothing. A record it takes must write back to the
// same bytes (the address slots as 0, the unused bits of byte 271 clear); it then runs one update exactly as
// loaded (any position, velocity and limits) and walks on the map beside
// another creature, turn by turn as the creature code drives it, planning
// again when told to. Nothing may crash, hang or reach past a buffer.
#include "game/creatures/Pilot.h"

#include "game/creatures/Behaviour.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/nav/CreatureNavigation.h"
#include "game/nav/NavigationSystem.h"
#include "game/players/PlayerManager.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/FilePath.h"
#include "library/LogFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kMapSize = 8;

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_pilot: mismatch: %s\n", what);
        std::abort();
    }
}

// Type 2 walks; type 3 is a worker, which steers straight at its points.
class FuzzWorld : public CWorld {
public:
    FuzzWorld()
    {
        for (int32_t i = 0; i < 2; ++i) {
            m_types[i].TypeId = uint8_t(2 + i);
            m_types[i].MaxHealth = 100;
            m_types[i].Width = 400;
            m_types[i].Height = 800;
            m_types[i].TurnRate = 200;
            m_types[i].SightDistance = 3;
        }
        m_types[1].TypeFlags = kCreatureTypeWorker | kCreatureTypeEntersClass1;
    }
    CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id) override { return GetCreatureType(id); }
    CreatureTypeData* GetCreatureType(uint8_t id) override
    {
        for (CreatureTypeData& type : m_types)
            if (type.GetTypeId() == id)
                return &type;
        return nullptr;
    }
    int32_t HasCreatureType(uint8_t id) override { return GetCreatureType(id) ? 1 : 0; }

private:
    CreatureTypeData m_types[2];
};

struct Fixture {
    std::string folder;
    CGameManager manager;
    FuzzWorld world;
    CCreature* walker = nullptr;
    CCreature* worker = nullptr;
    CCreature* other = nullptr;
    bool ok = false;

    Fixture()
    {
        // Inside the run's private TMPDIR, which the shared set-up removes at exit.
        const char* base = std::getenv("TMPDIR");
        folder = std::string(base && *base ? base : "/tmp") + "/deeps-fuzz-pilot-" + std::to_string(::getpid()) + "/";
        std::error_code ec;
        std::filesystem::create_directories(folder + "Data", ec);
        SetBaseDirectory(folder.c_str());
        SetLogDirectory(folder.c_str());
        ResetTagHint();
        manager.GameTurn = 1;
        ok = manager.AttachWorld(&world) == 1 && world.Map.Open(&world, kMapSize, kMapSize) == 1;
        uint16_t tags[3] = {};
        for (int32_t number = 1; ok && number <= 3; ++number) ok = world.Players.CreatePlayer(number, &tags[number - 1]) == 1;
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        const CFixedVector centre{4 * 4096, 4 * 4096, 0};
        ok = ok && world.Things.NewCreature(2, tags[0], centre, &walker) == 1 &&
             world.Things.NewCreature(3, tags[1], centre, &worker) == 1 &&
             world.Things.NewCreature(2, tags[2], centre, &other) == 1;
    }
    ~Fixture()
    {
        manager.DetachWorld();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

std::vector<uint8_t> Bytes(const Pilot& pilot)
{
    ByteWriter out;
    pilot.Write(out);
    return out.Take();
}

// Back on the map: the creature code keeps its creatures there.
int32_t Clamp(int32_t worldUnits)
{
    return std::clamp(worldUnits, 0, kMapSize * 4096 - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture* fixture = new Fixture;  // kept for the whole run
    if (!fixture->ok)
        return 0;
    ByteReader in(data, size);
    Pilot pilot;
    const std::vector<uint8_t> fresh = Bytes(pilot);
    if (!pilot.Read(in)) {
        Check(Bytes(pilot) == fresh, "a refused record changes nothing");
        return 0;
    }
    std::vector<uint8_t> record(data, data + kPilotRecordSize);
    std::fill(record.begin(), record.begin() + 8, uint8_t(0));
    record[271] &= 3;   // the byte's other six bits hold nothing
    Check(Bytes(pilot) == record, "a record writes back to its own bytes");

    // The map: any shape bytes.
    NavigationSystem& navigation = *fixture->world.Map.Navigation;
    for (int32_t i = 0; i < kMapSize * kMapSize; ++i)
        navigation.SetTileShape(i % kMapSize, i / kMapSize, in.Remaining() ? in.U8() : uint8_t(0));
    navigation.RetriangulateWholeMap();
    const int32_t turns = in.Remaining() ? in.U8() % 64 : 8;
    const uint8_t flags = in.Remaining() ? in.U8() : 0;

    CCreature* creature = (flags & 1) ? fixture->worker : fixture->walker;
    CCreature* other = fixture->other;
    creature->Pilot = pilot;
    creature->Fight.AvoidCreature = (flags & 2) ? other->TagId : 0;
    other->Pilot.Reset();
    other->Pilot.is_blocker = (flags & 4) ? 1 : 0;
    other->MoveTo(CFixedVector{Clamp(pilot.path_target_pos.x >> 4), Clamp(pilot.path_target_pos.y >> 4), 0});
    other->Pilot.SetPositionAndVelocity(other->Position.x, other->Position.y, 0, 0);

    // One update as loaded, then walking as the creature code does it.
    SetNavigationMoverFromCreature(*creature);
    creature->Pilot.Update(creature);
    creature->MoveTo(CFixedVector{Clamp(pilot.pos.x >> 4), Clamp(pilot.pos.y >> 4), 0});
    for (int32_t turn = 0; turn < turns; ++turn) {
        Pilot& p = creature->Pilot;
        int32_t vx = 0, vy = 0;
        p.GetVelocity(vx, vy);
        p.SetPositionAndVelocity(creature->Position.x, creature->Position.y, vx, vy);
        p.SetMoverPermissions(creature);
        int32_t x = 0, y = 0;
        p.GetPosition(x, y);
        creature->MoveTo(CFixedVector{Clamp(x), Clamp(y), 0});
        if ((flags & 8) && p.path_finished)
            p.PlanPathTo(creature, CFixedVector{Clamp(other->Position.x), Clamp(other->Position.y), 0}, flags & 0xFE);
        Check(p.path_count < kPilotBufferSize && p.path_buffer_count <= kPilotBufferSize, "the buffer index stays in it");
    }
    // The record still round-trips.
    Pilot again;
    const std::vector<uint8_t> bytes = Bytes(creature->Pilot);
    ByteReader back(bytes);
    Check(again.Read(back) && Bytes(again) == bytes, "the walked record reads back");
    return 0;
}
