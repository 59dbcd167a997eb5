// Seeds of fuzz_saved_game and fuzz_world_commands on the scripted level:
// saved games of "Scripted1" written by the game itself (right after the
// load, after turns in which its trigger trees fired, with a room holding a
// creature, an object and a dead body, and with those things' room links
// naming no room in use), each checked to read back through the saved-game
// reader; and command records for it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzWorld.h"
#include "SeedFormats.h"
#include "game/loop/GameManager.h"
#include "game/loop/TurnPacket.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/things/DeadBody.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "game/world/WorldSave.h"
#include "library/ByteStream.h"
#include "library/Settings.h"

namespace fuzzing {

namespace {

bool g_ok = true;

std::vector<uint8_t> Saved(CWorld& world)
{
    SavedGameBuffer file;
    if (!world.WriteSavedGame(&file)) {
        std::fprintf(stderr, "the scripted level does not save\n");
        g_ok = false;
    }
    return file.Bytes();
}

// 18-byte command records: Param1, Param2, Param3, Type, player tag field.
// Tags of the scripted level's things that the hand and the spells aim at
// (filled while the level is loaded).
std::vector<uint16_t> g_handCreatures;
std::vector<uint16_t> g_handObjects;

struct Commands {
    std::vector<uint8_t> bytes;
    explicit Commands(uint8_t options) { bytes.push_back(options); }
    Commands& Add(int32_t type, int32_t p1, int32_t p2, int32_t p3, uint16_t player)
    {
        ByteWriter out;
        out.I32(p1);
        out.I32(p2);
        out.I32(p3);
        out.I32(type);
        out.U16(player);
        const std::vector<uint8_t>& record = out.Data();
        bytes.insert(bytes.end(), record.begin(), record.end());
        return *this;
    }
};

// Saved games whose things carry room links: a creature, an object and a
// dead body of a player on the first room in use (a one-tile room of the
// first room type is built on the first open floor a player owns when the
// level has none), saved with the links as the room keeps them; then the
// three links aimed at a free pool room, a creature and a tag past the
// table. A level without room types gives only the second save, whose
// things stand on a player's floor. False when neither can be made.
bool AddRoomContentSaves(CWorld& world, std::vector<std::pair<std::string, std::vector<uint8_t>>>& saves)
{
    CRoom* room = world.Rooms.GetRoom(world.Rooms.RoomList);
    CFixedVector at{0, 0, 0};
    uint16_t owner = 0;
    for (int32_t y = 1; !owner && y < int32_t(world.Map.Height); ++y)
        for (int32_t x = 1; !owner && x < int32_t(world.Map.Width); ++x) {
            const MapElement* element = world.Map.GetMapElement(uint32_t(x), uint32_t(y));
            const uint16_t tileOwner = element->GetOwnerTag();
            if (tileOwner == 0 || tileOwner == NeutralPlayerId || !world.GetPlayer(tileOwner) ||
                IsSolidTerrain(element->GetTerrain()) || world.Map.IsTileBlocked(x, y))
                continue;
            owner = tileOwner;
            at = CFixedVector{x * 4096 + 2048, y * 4096 + 2048, 0};
            int32_t change = 0;
            if (!room && world.RoomTypes.Used != 0 &&
                world.Rooms.AddRoomTile(x, y, world.RoomTypes.Records[0].TypeId, owner, 96, &change, 8))
                room = world.Rooms.GetRoom(element->GetRoomTag());
        }
    if (room) {
        owner = room->Owner;
        at = CFixedVector{room->FirstSlab[0] * 4096 + 2048, room->FirstSlab[1] * 4096 + 2048, 0};
    }
    if (owner == 0 || world.CreatureTypes.Used == 0 || world.ObjectTypes.Used == 0)
        return false;
    const uint8_t creatureType = world.CreatureTypes.Records[0].TypeId;
    const uint8_t objectType = world.ObjectTypes.Records[0].TypeId;
    CCreature* creature = nullptr;
    CObject* object = nullptr;
    CDeadBody* body = nullptr;
    if (!world.Things.NewCreature(creatureType, owner, at, &creature) || !creature ||
        !world.Things.CreateObject(objectType, owner, at, &object) || !object ||
        !world.Things.CreateDeadBody(creatureType, at, 0, owner, 1, &body) || !body)
        return false;
    if (room) {
        room->TotalCapacity = 1000;
        if (!room->AssignCreature(creature) || !room->AddObject(object) || !room->AddDeadBody(body))
            return false;
        saves.push_back({"scripted_rooms_hold_things.sav", Saved(world)});
    } else {
        std::fprintf(stderr, "the scripted level has no room types: no save with a room holding things\n");
    }
    creature->RoomId = world.Rooms.FreeRoomList;
    object->RoomId = creature->TagId;
    body->RoomId = 0xFFF0;
    saves.push_back({"scripted_room_links_name_no_room.sav", Saved(world)});
    return true;
}

} // namespace

void AddScriptedLevelSeeds(std::vector<Seed>& seeds)
{
    FuzzInstall install("deeps-fuzz-seeds-");
    if (!install.Ready()) {
        std::fprintf(stderr, "the scripted level cannot be written\n");
        return;
    }
    GetSettings().Game.GameMode = 1;
    GetSettings().Game.SetLevelName(u"Scripted1");   // the name a saved game carries
    {
        CWorld world;
        CGameManager manager;
        ResetTagHint();
        manager.GameTurn = 1;
        manager.TurnsPerSecond = 4;
        if (manager.AttachWorld(&world) != 1 || !world.LoadLevel(kScriptedLevelName)) {
            std::fprintf(stderr, "the scripted level does not load\n");
            g_ok = false;
            return;
        }
        // The local player's creatures and objects, for the hand's and the
        // spells' commands below.
        if (CPlayer* player = world.GetPlayer(world.GetLocalPlayerId())) {
            for (int32_t kind : {int32_t(kThingCreature), int32_t(kThingObject)})
                WalkTagList<CThing>(player->ThingsOwnedList[kind], &CThing::PlayerNode, [&](CThing* thing) {
                    std::vector<uint16_t>& tags = kind == kThingCreature ? g_handCreatures : g_handObjects;
                    if (tags.size() < 3)
                        tags.push_back(thing->TagId);
                });
        }
        std::vector<std::pair<std::string, std::vector<uint8_t>>> saves;
        saves.push_back({"scripted_turn1.sav", Saved(world)});
        for (int32_t turn = 0; turn < 12; ++turn) {
            TurnPacket packet;
            packet.GameTurn = manager.GameTurn;
            world.ProcessGameTurn(packet);
            ++manager.GameTurn;
        }
        saves.push_back({"scripted_turn13_triggers_fired.sav", Saved(world)});
        const size_t turnSaves = saves.size();
        if (!AddRoomContentSaves(world, saves)) {
            std::fprintf(stderr, "the scripted level has no player's floor for things with room links\n");
            g_ok = false;
        }
        // A player with door and trap orders round the ring's end and
        // blueprint tags.
        if (CPlayer* player = world.FindLivePlayerByNumber(3)) {
            ManufactureList& orders = player->Manufacture;
            orders.StartIndex = 126;
            orders.NextFreeIndex = 1;
            orders.NumberOfUsedItems = 3;
            for (uint8_t i : {126, 127, 0}) {
                orders.Items[i].Type = uint8_t(i & 1);
                orders.Items[i].TypeId = uint8_t(1 + i % 3);
                orders.Items[i].ManufactureRequired = uint16_t(100 + i);
                orders.Items[i].Position[0] = 4096 * 3 + 2048;
                orders.Items[i].Position[1] = 4096 * 4 + 2048;
            }
            player->ManufactureCompleted = 42;
            for (uint16_t tag : {0x101, 0x102, 0xFFFF})
                player->Blueprints.Add(tag);
            saves.push_back({"scripted_manufacture_orders.sav", Saved(world)});
        }
        // The research order: its items as the level reader appends them,
        // the local player on the first and on an item past the order's end
        // (read back as no item).
        world.ResearchOrder.Add(1, 1, 100);
        world.ResearchOrder.Add(4, 2, 300);
        world.ResearchOrder.Add(9, 0, 0);
        if (CPlayer* player = world.GetPlayer(world.LocalPlayerId)) {
            player->ResearchPoint = 1;
            player->ResearchCompleted = 40;
            saves.push_back({"scripted_research_order.sav", Saved(world)});
            player->ResearchPoint = 1000;
            saves.push_back({"scripted_research_point_past_the_order.sav", Saved(world)});
        }
        manager.DetachWorld();

        // Each must read back through the reader the target fuzzes.
        for (const auto& [name, bytes] : saves) {
            CWorld reader;
            CGameManager readerManager;
            ResetTagHint();
            const std::string path = (install.Root() / "seed.sav").string();
            if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
                std::fwrite(bytes.data(), 1, bytes.size(), out);
                std::fclose(out);
            }
            if (readerManager.AttachWorld(&reader) != 1 || !reader.ReadSavedGame(path.c_str())) {
                std::fprintf(stderr, "%s does not read back\n", name.c_str());
                g_ok = false;
            }
            readerManager.DetachWorld();
            seeds.push_back({"saved_game", name, bytes});
        }
        // The level-state blocks of the turn saves, each followed by 20 turns.
        for (size_t i = 0; i < turnSaves; ++i) {
            const auto& [name, bytes] = saves[i];
            std::vector<uint8_t> block(bytes.begin() + kSavedGameLevelStateAt,
                                       bytes.begin() + kSavedGameLevelStateAt + kLevelStateBlockSize);
            block.push_back(20);
            seeds.push_back({"level_state", name.substr(0, name.size() - 4), block});
        }
    }

    // Level-state blocks laid out field by field, with values no game
    // writes: a local player that is no player, timed areas reversed, off
    // the map and at the limits, a pending event of every field's largest
    // value, a full count of specials due now, type and room ids past every
    // table, a score set, a time limit about to run out.
    {
        auto block = [](uint16_t localPlayer, int32_t areaValue, uint8_t eventKind, uint8_t reaper, uint8_t room,
                        int32_t timeLimit, uint8_t turns) {
            ByteWriter out;
            out.U16(localPlayer);
            for (int32_t area = 0; area < 4; ++area) {
                out.I32(area == 0 ? areaValue : 3);
                out.I32(area == 1 ? -areaValue : 4);
                out.I32(area == 2 ? areaValue : 2);
                out.I32(area == 3 ? 0x7FFFFFFF : 1);
            }
            for (uint8_t key : {1, 5, 255, 0})
                out.U8(key);
            for (uint16_t counter : {0, 1, 0xFFFF, 7})
                out.U16(counter);
            out.U8(eventKind);
            out.U8(0xFF);           // event value
            out.U32(0xFFFFFFFF);    // duration, seconds
            out.U32(12345);         // start time
            out.U32(0);             // the next special: now
            out.U8(255);            // specials on the level
            out.U8(reaper);
            out.U8(0xFF);           // level option byte
            out.I32(-1);            // score
            out.I32(1);             // score set
            out.I32(timeLimit);
            out.I32(-5);            // non-unique descriptors
            out.I32(1);             // continual hero invasion
            out.U16(localPlayer);   // special information's player
            out.I32(0x7FFFFFFF);    // maximum slaps
            out.U8(room);
            out.U8(turns);
            return out.Take();
        };
        seeds.push_back({"level_state", "no_player_areas_off_the_map", block(0xFFFF, -40, 3, 255, 200, 2, 12)});
        seeds.push_back({"level_state", "local_player_3_limits", block(3, 0x7FFFFFFF, 255, 9, 5, 1, 32)});
        seeds.push_back({"level_state", "every_event_kind", block(1, 8, 200, 0, 0, -1, 8)});
    }

    // Commands on the scripted level: packets that run turns in which its
    // triggers fire, and aimed commands at its players.
    {
        Commands turns(0x01);
        for (int32_t i = 0; i < 40; ++i)
            turns.Add(0, 0, 0, 0, 0x8000);
        seeds.push_back({"world_commands", "scripted_turns", turns.bytes});
        Commands aimed(0x05);
        for (int32_t type : {12, 14, 20, 41, 57, 77, 102, 110, 131})
            aimed.Add(type, 20, 12, 1, uint16_t(type % 4));
        seeds.push_back({"world_commands", "scripted_aimed", aimed.bytes});
        // Room areas placed, sold by tile and by area, with corners at the
        // ends of the 16-bit range and odd room types, then turns in which
        // the records walk.
        const auto tile = [](int32_t x, int32_t y) { return int32_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x)); };
        Commands rooms(0x05);
        const int32_t corners[][2] = {{tile(-32768, -32768), tile(32767, 32767)},
                                      {tile(32767, 32767), tile(-32768, -32768)},
                                      {tile(-1, -1), tile(0, 0)},
                                      {tile(3, 3), tile(9, 9)},
                                      {tile(9, 3), tile(3, 9)}};
        for (int32_t type : {1, 0, 8, 255, 17, 22, 26}) {
            for (const auto& c : corners)
                rooms.Add(47, type, c[0], c[1], 2);
        }
        for (const auto& c : corners) {
            rooms.Add(49, c[0], c[1], 0, 2);
            rooms.Add(48, c[0], 0, 0, 2);
        }
        for (int32_t i = 0; i < 48; ++i)
            rooms.Add(0, 0, 0, 0, 0x8000);
        seeds.push_back({"world_commands", "room_areas_extreme", rooms.bytes});
        // The hand and the spells at the local player's creatures and
        // objects: pick-ups, a grab, drops on a thing and on points (one off
        // the map), slaps, casts with every flag bit, taken gold; then turns
        // in which the instances end.
        Commands hand(0x05);
        const uint16_t creature = g_handCreatures.empty() ? 1 : g_handCreatures[0];
        const uint16_t object = g_handObjects.empty() ? 1 : g_handObjects[0];
        const int32_t point = 5 * 4096 + 2048;
        hand.Add(57, creature, 0, 0, 2);
        hand.Add(0, 0, 0, 0, 0x8000);
        hand.Add(61, point, point, int32_t((700u << 16) | object), 2);
        hand.Add(59, object, 0, 0, 2);
        hand.Add(61, -4096, point, 0, 2);
        hand.Add(58, int32_t((uint32_t(creature) << 16) | creature), 0, 0, 2);
        hand.Add(60, object, 0, 0, 2);
        hand.Add(62, creature, 300, 0, 2);
        hand.Add(63, object, 2047, 0, 2);
        for (int32_t spell : {3, 4, 5, 14, 20, 255})
            for (uint32_t flags : {0u, 1u, 2u, 4u, 0xFFFFu}) {
                hand.Add(54, int32_t((flags << 16) | uint32_t(spell)), point, point, 2);
                hand.Add(55, int32_t((flags << 16) | uint32_t(spell)), creature, 0, 2);
                hand.Add(56, int32_t((flags << 16) | uint32_t(spell)), object, 0, 2);
            }
        hand.Add(105, 100, 0, 0, 2);
        hand.Add(105, -100, 0, 0, 2);
        for (uint16_t tag : g_handCreatures)
            hand.Add(62, tag, 1024, 0, 2);
        for (int32_t i = 0; i < 8; ++i)
            hand.Add(0, 0, 0, 0, 0x8000);
        seeds.push_back({"world_commands", "hand_slaps_and_casts", hand.bytes});
        // The captives' and offerings' commands: a temple, prison and
        // torture room placed, then offerings, prison levers and releases
        // aimed at every other tile and at every room tag (most of them
        // name another room type, or none), between turns.
        Commands captivity(0x05);
        captivity.Add(47, 13, tile(3, 3), tile(7, 7), 2);
        captivity.Add(47, 11, tile(9, 3), tile(13, 7), 2);
        captivity.Add(47, 12, tile(3, 9), tile(7, 13), 2);
        for (int32_t i = 0; i < 24; ++i)
            captivity.Add(0, 0, 0, 0, 0x8000);
        for (int32_t y = 1; y < 24; y += 2)
            for (int32_t x = 1; x < 24; x += 2)
                captivity.Add(135, (x * 7 + y) & 255, x * 4096 + 2048, y * 4096 + 2048, 2);
        for (int32_t tag = 0; tag < 64; ++tag) {
            captivity.Add(136, tag, 0, 0, 2);
            captivity.Add(124, tag, 0, 0, 2);
        }
        for (uint16_t tag : g_handObjects)
            captivity.Add(124, tag, 0, 0, 2);
        for (int32_t i = 0; i < 8; ++i)
            captivity.Add(0, 0, 0, 0, 0x8000);
        seeds.push_back({"world_commands", "captivity_commands", captivity.bytes});
    }
}

bool ScriptedLevelSeedsOk() { return g_ok; }

} // namespace fuzzing
