/*
 * Keeps a fixed array of player records and moves each between a free list and a live list, both
 * threaded by tag through the same node. Init allocates the records and must succeed before
 * CreatePlayer can bring one to life by number. The turn, checksum, dump and post-load passes then
 * walk the live list, while Save and Load go by player number, so that the file does not depend on
 * list order. A relation table holds what one player is to another, and the mesh loaders fill
 * handles in the records and in the world.
 */
#include "game/players/PlayerManager.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "game/loop/GameManager.h"
#include "game/players/Player.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/GameSettings.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/TextConvert.h"

PlayerManager::PlayerManager() = default;

PlayerManager::~PlayerManager()
{
    // The live players are released through their records, so this has to run before the m_players
    // member is destroyed.
    Shutdown();
}

int32_t PlayerManager::Init(CWorld* world)
{
    // A second Init first gives up the records of the earlier one. If the allocation then fails,
    // the manager stays closed and without records.
    Shutdown();
    m_players.reset(new (std::nothrow) CPlayer[kPlayerCount]);
    if (!m_players)
        return 0;
    // Set before the meshes are loaded, because LoadClaimedMeshes reaches the engine through
    // World.
    World = world;
    SetCurrentWorld(world);
    PutAllOnFreeList();
    LoadClaimedMeshes("Claimed Floor");
    LoadClaimedMeshes("Claimed Top");
    // Shutdown leaves the relation table alone, so a new start clears it here. Kinds 1 and 2 then
    // begin at 1 for every pair of players, all other kinds at 0.
    for (auto& kind : Relations)
        for (auto& row : kind)
            for (int32_t& entry : row)
                entry = 0;
    for (int32_t kind = 1; kind <= 2; ++kind)
        for (auto& row : Relations[kind])
            for (int32_t& entry : row)
                entry = 1;
    Opened = 1;
    return 1;
}

// Rebuilds both lists from nothing by clearing every node, so live players must have been released
// beforehand. Records go in at the head in rising number order, which puts the highest number
// first.
void PlayerManager::PutAllOnFreeList()
{
    AllocatedList = 0;
    FreeList = 0;
    NumberOfPlayersCreated = 0;
    for (int32_t i = 0; i < kPlayerCount; ++i) {
        CPlayer& player = m_players[i];
        player.Number = uint8_t(i + 1);
        player.PlayerManagerNode = TagLink{};
        // The lists link records by tag, so a record without one stays out of them and
        // CreatePlayer does not find it.
        if (player.TagId != 0)
            InsertTagListHead(FreeList, &player, &CPlayer::PlayerManagerNode);
    }
}

void PlayerManager::Shutdown()
{
    // ReleasePlayer moves the head to the free list, so each pass meets a new head. If the head's
    // tag is no longer alive, ReleasePlayer returns without touching the list, and the unchanged
    // head ends the loop, which would otherwise run for ever.
    while (AllocatedList != 0) {
        uint16_t head = AllocatedList;
        ReleasePlayer(head);
        if (AllocatedList == head)
            break;
    }
    m_players.reset();
    AllocatedList = 0;
    FreeList = 0;
    NumberOfPlayersCreated = 0;
    World = nullptr;
    Opened = 0;
}

// The walk only notes the match; the move to the live list waits until the walk is over, so that
// no node is relinked under it. The tag is zeroed first and stays 0 on failure. A player that is
// already live is not on the free list, so asking for its number again gives 0.
int32_t PlayerManager::CreatePlayer(int32_t number, uint16_t* tag)
{
    if (tag)
        *tag = 0;
    CPlayer* found = nullptr;
    WalkTagList<CPlayer>(FreeList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
        if (!found && player->Number == number)
            found = player;
    });
    if (!found || !AllocatePlayer(found))
        return 0;
    if (tag)
        *tag = found->TagId;
    return 1;
}

// The player's Init runs while it is still on the free list, so a failure leaves the lists and the
// count as they were. Both lists use the same node, hence the removal before the insertion.
int32_t PlayerManager::AllocatePlayer(CPlayer* player)
{
    if (!player->Init(this))
        return 0;
    RemoveFromTagList(FreeList, player, &CPlayer::PlayerManagerNode);
    InsertTagListHead(AllocatedList, player, &CPlayer::PlayerManagerNode);
    ++NumberOfPlayersCreated;
    return 1;
}

// Expects a player on the live list, since the count goes down with each release. A tag that is
// not alive is ignored.
void PlayerManager::ReleasePlayer(uint16_t tag)
{
    CPlayer* player = IsTagAlive(tag) ? TagCast<CPlayer>(ThingTagTable[tag]) : nullptr;
    if (!player)
        return;
    player->Release();
    RemoveFromTagList(AllocatedList, player, &CPlayer::PlayerManagerNode);
    InsertTagListHead(FreeList, player, &CPlayer::PlayerManagerNode);
    --NumberOfPlayersCreated;
}

// Players are released without being unlinked one by one, because PutAllOnFreeList then drops both
// lists and zeroes the count. The records, the world and the relations are kept.
int32_t PlayerManager::Reset()
{
    if (!m_players)
        return 1;
    WalkTagList<CPlayer>(AllocatedList, &CPlayer::PlayerManagerNode, [](CPlayer* player) { player->Release(); });
    PutAllOnFreeList();
    return 1;
}

int32_t PlayerManager::ProcessTurn()
{
    WalkTagList<CPlayer>(AllocatedList, &CPlayer::PlayerManagerNode, [](CPlayer* player) { player->ProcessTurn(); });
    return 1;
}

// A failing creature pool does not stop the walk: the remaining pools still get their PostLoad,
// and the answer is 0 if at least one failed.
int32_t PlayerManager::PostLoad()
{
    int32_t ok = 1;
    WalkTagList<CPlayer>(AllocatedList, &CPlayer::PlayerManagerNode, [&ok](CPlayer* player) {
        if (!player->CreaturePool.PostLoad())
            ok = 0;
    });
    return ok;
}

uint32_t PlayerManager::GetChecksum()
{
    uint32_t sum = uint32_t(Opened) + uint32_t(NumberOfPlayersCreated) + FreeList + AllocatedList;
    WalkTagList<CPlayer>(AllocatedList, &CPlayer::PlayerManagerNode,
                         [&sum](CPlayer* player) { sum += player->GetChecksum(); });
    return sum;
}

// Prints the same values of the manager that GetChecksum adds up, then each live player, which
// helps to trace two differing sums to a field.
void PlayerManager::Dump()
{
    LogMessage("  PlayerManager:\n");
    LogMessage("    Opened %d\n", Opened);
    LogMessage("    AllocatedList %d\n", AllocatedList);
    LogMessage("    FreeList %d\n", FreeList);
    LogMessage("    NumberOfPlayersCreated %d\n", NumberOfPlayersCreated);
    WalkTagList<CPlayer>(AllocatedList, &CPlayer::PlayerManagerNode, [](CPlayer* player) { player->Dump(); });
}

CPlayer* PlayerManager::FindLivePlayer(int32_t number)
{
    CPlayer* found = nullptr;
    WalkTagList<CPlayer>(AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
        if (!found && player->Number == number)
            found = player;
    });
    return found;
}

// The header (180 and the number of live players), then the live players'
// blocks in number order, whatever the list order.
int32_t PlayerManager::Save(FileSystem::QvFile* file)
{
    ByteWriter header;
    header.I32(kPlayerManagerHeader);
    header.I32(NumberOfPlayersCreated);
    int32_t result = 0;
    if (!file || !FileWriteExact(&result, file, header.Data().data(), int32_t(header.Size())))
        return 0;
    for (int32_t number = 1; number <= kPlayerCount; ++number) {
        CPlayer* player = FindLivePlayer(number);
        if (player && !player->Save(file))
            return 0;
    }
    return 1;
}

// The saved game's level has made the players live before this block is
// read: the count must be theirs, and each block must name a live player
// not named before.
int32_t PlayerManager::Load(FileSystem::QvFile* file)
{
    uint8_t bytes[8];
    int32_t result = 0;
    if (!file || !FileReadExact(&result, file, bytes, int32_t(sizeof bytes))) {
        LogMessage("PlayerManager: the players' header is short\n");
        return 0;
    }
    ByteReader header(bytes, sizeof bytes);
    const int32_t magic = header.I32();
    const int32_t count = header.I32();
    if (magic != kPlayerManagerHeader || count != NumberOfPlayersCreated) {
        LogMessage("PlayerManager: the players' header (%d, %d players) does not match this game's %d players\n",
                   magic, count, NumberOfPlayersCreated);
        return 0;
    }
    bool seen[kPlayerCount + 1] = {};
    for (int32_t i = 0; i < count; ++i) {
        // The number and the two-byte tag open a player's block and are consumed here, so the
        // player's own Load continues after them. Only the number is used to pick the player.
        uint8_t head[3];
        if (!FileReadExact(&result, file, head, int32_t(sizeof head))) {
            LogMessage("PlayerManager: a player's number and tag are short\n");
            return 0;
        }
        const int32_t number = head[0];
        // The range test must come before seen[number], since the byte from the file can be as
        // high as 255. When a later block fails, the players read before it keep their loaded
        // state.
        CPlayer* player = number >= 1 && number <= kPlayerCount && !seen[number] ? FindLivePlayer(number) : nullptr;
        if (!player) {
            LogMessage("PlayerManager: player number %d is out of range, repeated or not in the game\n", number);
            return 0;
        }
        seen[number] = true;
        if (!player->Load(file))
            return 0;
    }
    return 1;
}

// The second index is B and the third is A: for kind 3, A number 2 and B number 5 the answer is
// Relations[3][4][1]. The same-number test comes before the kind is checked, so a player's
// relation to itself is 1 for any kind.
int32_t PlayerManager::GetPlayerRelation(int32_t kind, uint16_t playerA, uint16_t playerB)
{
    CPlayer* a = IsTagAlive(playerA) ? TagCast<CPlayer>(ThingTagTable[playerA]) : nullptr;
    CPlayer* b = IsTagAlive(playerB) ? TagCast<CPlayer>(ThingTagTable[playerB]) : nullptr;
    if (!a || !b || !a->Manager || !b->Manager)
        return 0;
    if (a->Number == b->Number)
        return 1;
    if (kind < 0 || kind >= kPlayerRelationKinds || a->Number < 1 || a->Number > kPlayerCount || b->Number < 1 ||
        b->Number > kPlayerCount)
        return 0;
    return Relations[kind][b->Number - 1][a->Number - 1];
}

// Sets one direction only, and only to 1. With A number 2 and B number 5 the entry [4][1] changes,
// while [1][4] keeps its value.
void PlayerManager::SetPlayerRelation(int32_t kind, uint16_t playerA, uint16_t playerB)
{
    CPlayer* a = IsTagAlive(playerA) ? TagCast<CPlayer>(ThingTagTable[playerA]) : nullptr;
    CPlayer* b = IsTagAlive(playerB) ? TagCast<CPlayer>(ThingTagTable[playerB]) : nullptr;
    if (!a || !b || kind < 0 || kind >= kPlayerRelationKinds || a->Number < 1 || a->Number > kPlayerCount ||
        b->Number < 1 || b->Number > kPlayerCount)
        return;
    Relations[kind][b->Number - 1][a->Number - 1] = 1;
}

CPlayer* PlayerManager::GetPlayerByNumber(int32_t number)
{
    if (!m_players || number < 1 || number > kPlayerCount)
        return nullptr;
    return &m_players[number - 1];
}

namespace {

// Null as soon as the world, its game manager or the engine is absent; LoadMesh turns that into
// handle 0.
CEngineInterface* MeshEngine(CWorld* world)
{
    return world && world->GameManager ? world->GameManager->Engine : nullptr;
}

// One mesh by name: its handle, or 0 when there is no engine or the load
// fails (a failed load never leaves a stale handle behind).
uint32_t LoadMesh(CEngineInterface* engine, const char* name, uint32_t flags)
{
    uint32_t handle = 0;
    if (!engine || !engine->LoadResourceByName(name, 4, flags, &handle, 1, 0))
        return 0;
    return handle;
}

} // namespace

// Names use the zero-based index, not the player number: player number 3's second floor mesh is
// "Claimed Floor2_1". Any base name other than "Claimed Top" fills the floor meshes.
int32_t PlayerManager::LoadClaimedMeshes(const char* baseName)
{
    if (!m_players || !baseName)
        return 1;
    CEngineInterface* engine = MeshEngine(World);
    const bool top = std::strcmp(baseName, "Claimed Top") == 0;
    char name[96];
    for (int32_t n = 0; n < kPlayerCount; ++n) {
        uint32_t* meshes = top ? m_players[n].ClaimedTopMeshes : m_players[n].ClaimedFloorMeshes;
        for (int32_t i = 0; i < 5; ++i) {
            std::snprintf(name, sizeof name, "%s%d%s%d", baseName, n, "_", i);
            meshes[i] = LoadMesh(engine, name, 0x20000);
        }
    }
    return 1;
}

int32_t PlayerManager::LoadHeroWallMeshes(const char* baseName)
{
    if (!World || !baseName)
        return 1;
    // Cleared before the next test, so that an early return leaves no handles of an earlier load
    // in the world.
    for (int32_t i = 0; i < 9; ++i)
        World->SetWorldParameter(i, 0);
    if (!m_players || !IsTagAlive(m_players[0].TagId))
        return 1;
    // The wall variant, 20.12 fixed point: from the campaign level number
    // in a campaign, from the level name's byte sum in the other modes.
    const int32_t mode = GetSettings().Game.GameMode;
    // Level 23 gives 23 % 20 = 3 and the value 3 * 4096 / 20 = 614. Modes outside 1 to 4 leave the
    // value as it was.
    if (mode == 1) {
        const int32_t v = int32_t(GetSettings().Player.LevelNumber % 20u);
        World->WorldParameterValue = (v * 4096) / 20;
    } else if (mode >= 2 && mode <= 4) {
        char narrow[CGameSettings::kNameLength + 1] = {};
        WideToNarrow(GetSettings().Game.GetLevelName(), narrow, int(sizeof narrow));
        // The sum wraps at 256. A level name "AB" gives 65 + 66 = 131 and 131 % 20 = 11.
        uint8_t sum = 0;
        for (const char* c = narrow; *c; ++c)
            sum = uint8_t(sum + uint8_t(*c));
        int32_t c = sum % 20;
        // A remainder of 0 would make d zero and the divisions below fail. For 11, d is 45056 / 20
        // = 2252, so the value is 1 * 4096 + 1844 = 5940.
        if (c == 0)
            c = 1;
        const int32_t d = (c * 4096) / 20;
        World->WorldParameterValue = (4096 / d) * 4096 + (4096 % d);
    }
    for (int32_t i = 0; i < 4; ++i)
        World->SetWorldParameter(i, 0);
    CEngineInterface* engine = MeshEngine(World);
    char name[96];
    // The part number in the mesh name is also the world parameter that receives the handle. Part
    // 6 alone is loaded with flags 4.
    for (int32_t i = 4; i <= 8; ++i) {
        std::snprintf(name, sizeof name, "%s%s%d", baseName, "Part", i);
        World->SetWorldParameter(i, int32_t(LoadMesh(engine, name, i == 6 ? 4u : 0u)));
    }
    return 1;
}

int32_t PlayerManager::LoadHeroOutpostMeshes()
{
    if (!World)
        return 1;
    // As with the walls, the old handles go first, so a return without a live first player leaves
    // zeros.
    for (int32_t i = 0; i < 5; ++i)
        World->SetWorldSetting(i, 0);
    if (!m_players || !IsTagAlive(m_players[0].TagId))
        return 1;
    CEngineInterface* engine = MeshEngine(World);
    char name[64];
    for (int32_t i = 0; i < 5; ++i) {
        std::snprintf(name, sizeof name, "%s%d", "hero_outpost_floor", i);
        World->SetWorldSetting(i, int32_t(LoadMesh(engine, name, 0)));
    }
    return 1;
}
