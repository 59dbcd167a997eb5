// Fuzzes the level script: node records as a level holds them, built into
// the trigger tables as the level reader builds them and prepared as after
// a level load, then ten game turns in which the world's, the invasion
// party's and the players' trees are walked and player events fired. Any
// result is fine; a crash, a hang, an overrun or a walk that never ends is
// not.
//
// Input:
//   byte 0       When node count (value mod 65)
//   byte 1       Action node count (value mod 65)
//   bytes 2-3    the world's root id (int16, little-endian)
//   bytes 4-5    player 3's root id
//   bytes 6-7    invasion party 0's root id
//   byte 8       party 0's member 0: creature type (value mod 5, 0 none)
//   then         the When records, then the Action records, 16 bytes each
//                (missing bytes are 0)
//   then         per turn (10): an event type for player 3 (0: none) and
//                its two keys
// The world: a 16 x 16 map of floor inside a ring of rock, players 1 (hero
// side), 2 (neutral), 3 (local) and 4, creature types 1-4 (2 and 3 heroes),
// and an action point 1 in the middle.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/loop/TurnPacket.h"
#include "game/players/Player.h"
#include "game/things/ActionPoint.h"
#include "game/world/Tag.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/FilePath.h"
#include "library/Settings.h"

namespace {

constexpr size_t kHeaderBytes = 9;
constexpr size_t kNodeBytes = 16;   // a node record of the level's Triggers file
constexpr int32_t kMaxNodes = 64;
constexpr int32_t kTurns = 10;
constexpr int32_t kMapSide = 16;

// Reads past the input's end give 0.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t U8(size_t at) const { return at < m_size ? m_data[at] : 0; }
    int16_t I16(size_t at) const { return int16_t(uint16_t(U8(at) | (U8(at + 1) << 8))); }
    void Copy(size_t at, uint8_t* out, size_t count) const
    {
        for (size_t i = 0; i < count; ++i)
            out[i] = U8(at + i);
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};

void DefineTerrain(CWorld& world, uint8_t id, uint32_t flags, uint16_t health, uint8_t atZero)
{
    TerrainDefinition& terrain = world.TerrainTypes.Records[id];
    terrain.Id = id;
    terrain.Flags = flags;
    terrain.InitialHealth = health;
    terrain.FullHealth = health;
    terrain.TerrainAtFullHealth = id;
    terrain.TerrainAtZeroHealth = atZero;
    ++world.TerrainTypes.Used;
}

// The install folder the world attaches in (it keeps its "Data\\Save"
// folder there): below the private temporary folder of the run, which the
// shared set-up removes at exit.
void MakeInstallFolder()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    const char* base = std::getenv("TMPDIR");
    const std::string root = std::string(base && *base ? base : "/tmp") + "/triggers/";
    std::error_code ec;
    std::filesystem::create_directories(root + "Data", ec);
    SetBaseDirectory(root.c_str());
}

bool BuildWorld(CGameManager& manager, CWorld& world)
{
    if (manager.AttachWorld(&world) != 1)
        return false;
    uint16_t tags[5] = {};
    for (int32_t number = 1; number <= 4; ++number)
        if (!world.Players.CreatePlayer(number, &tags[number]))
            return false;
    GoodPlayerId = tags[1];
    NeutralPlayerId = tags[2];
    world.LocalPlayerId = tags[3];
    world.TerrainTypes.Allocate(256);
    world.CreatureTypes.Allocate(8);
    DefineTerrain(world, 1, kTerrainSolid | kTerrainDiggable, 1000, 2);
    DefineTerrain(world, 2, kTerrainOwnable, 100, 2);
    DefineTerrain(world, 4, kTerrainWater | kTerrainNumberedVariants, 0, 4);
    DefineTerrain(world, 5, kTerrainLava | kTerrainNumberedVariants, 0, 5);
    for (uint8_t id = 1; id <= 4; ++id) {
        CreatureTypeData& type = world.CreatureTypes.Records[id - 1];
        type.TypeId = id;
        type.MaxHealth = 500;
        type.MaxGold = 100;
        type.Speed = 30 + id;
        type.TypeFlags = (id == 2 || id == 3) ? (1u << 30) : 0;
        ++world.CreatureTypes.Used;
    }
    if (world.Map.Open(&world, kMapSide, kMapSide) != 1)
        return false;
    for (int32_t y = 1; y < kMapSide - 1; ++y)
        for (int32_t x = 1; x < kMapSide - 1; ++x)
            world.Map.ChangeTerrain(x, y, 2, 0, 0, 0);
    CActionPoint* point = nullptr;
    world.Things.CreateActionPoint(1, 6, 6, 9, 9, &point);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Input input(data, size);
    const int32_t whens = input.U8(0) % (kMaxNodes + 1);
    const int32_t actions = input.U8(1) % (kMaxNodes + 1);

    MakeInstallFolder();
    GetSettings().Game.GameMode = 1;
    static CGameManager manager;
    manager.GameTurn = 1;
    ResetTagHint();
    auto world = std::make_unique<CWorld>();
    if (BuildWorld(manager, *world)) {
        if (world->AllocateTriggerTables(whens, actions)) {
            size_t at = kHeaderBytes;
            uint8_t record[kNodeBytes];
            for (int32_t i = 0; i < whens; ++i, at += kNodeBytes) {
                input.Copy(at, record, kNodeBytes);
                world->TriggerWhens[world->NumberOfUsedTriggerWhens++].InitFromRecord(record);
            }
            for (int32_t i = 0; i < actions; ++i, at += kNodeBytes) {
                input.Copy(at, record, kNodeBytes);
                world->TriggerActions[world->NumberOfUsedTriggerActions++].InitFromRecord(record);
            }
            world->TriggerRoot = input.I16(2);
            if (CPlayer* player = world->GetPlayer(world->LocalPlayerId))
                player->SetTriggerRoot(input.I16(4));
            world->InvasionParties[0].TriggerRoot = input.I16(6);
            world->InvasionParties[0].Members[0][28] = uint8_t(input.U8(8) % 5);
            world->InvasionParties[0].Members[0][14] = 1;

            // As after a level load.
            world->DisableInvasionPartyTriggers();
            world->ConvertTriggerTimes();
            world->TakeTriggerRootRepeatCount();

            for (int32_t turn = 0; turn < kTurns; ++turn, at += 3) {
                TurnPacket packet;
                packet.GameTurn = manager.GameTurn;
                world->ProcessGameTurn(packet);
                if (const uint8_t event = input.U8(at)) {
                    if (CPlayer* player = world->GetPlayer(world->LocalPlayerId))
                        player->FireEventTriggers(event, input.U8(at + 1), input.U8(at + 2));
                }
                ++manager.GameTurn;
            }
            volatile uint32_t checksum = world->ComputeChecksum();
            (void)checksum;
        }
    }
    manager.DetachWorld();
    world.reset();
    GoodPlayerId = 0;
    NeutralPlayerId = 0;
    return 0;
}
