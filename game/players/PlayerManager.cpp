#include "game/players/PlayerManager.h"

#include <new>

#include "game/players/Player.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/Log.h"

PlayerManager::PlayerManager() = default;

PlayerManager::~PlayerManager()
{
    Shutdown();
}

int32_t PlayerManager::Init(CWorld* world)
{
    Shutdown();
    m_players.reset(new (std::nothrow) CPlayer[kPlayerCount]);
    if (!m_players)
        return 0;
    World = world;
    SetCurrentWorld(world);
    PutAllOnFreeList();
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

void PlayerManager::PutAllOnFreeList()
{
    AllocatedList = 0;
    FreeList = 0;
    NumberOfPlayersCreated = 0;
    for (int32_t i = 0; i < kPlayerCount; ++i) {
        CPlayer& player = m_players[i];
        player.Number = uint8_t(i + 1);
        player.PlayerManagerNode = TagLink{};
        if (player.TagId != 0)
            InsertTagListHead(FreeList, &player, &CPlayer::PlayerManagerNode);
    }
}

void PlayerManager::Shutdown()
{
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

int32_t PlayerManager::AllocatePlayer(CPlayer* player)
{
    if (!player->Init(this))
        return 0;
    RemoveFromTagList(FreeList, player, &CPlayer::PlayerManagerNode);
    InsertTagListHead(AllocatedList, player, &CPlayer::PlayerManagerNode);
    ++NumberOfPlayersCreated;
    return 1;
}

void PlayerManager::ReleasePlayer(uint16_t tag)
{
    CPlayer* player = IsTagAlive(tag) ? dynamic_cast<CPlayer*>(ThingTagTable[tag]) : nullptr;
    if (!player)
        return;
    player->Release();
    RemoveFromTagList(AllocatedList, player, &CPlayer::PlayerManagerNode);
    InsertTagListHead(FreeList, player, &CPlayer::PlayerManagerNode);
    --NumberOfPlayersCreated;
}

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
        uint8_t head[3];
        if (!FileReadExact(&result, file, head, int32_t(sizeof head))) {
            LogMessage("PlayerManager: a player's number and tag are short\n");
            return 0;
        }
        const int32_t number = head[0];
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

int32_t PlayerManager::GetPlayerRelation(int32_t kind, uint16_t playerA, uint16_t playerB)
{
    CPlayer* a = IsTagAlive(playerA) ? dynamic_cast<CPlayer*>(ThingTagTable[playerA]) : nullptr;
    CPlayer* b = IsTagAlive(playerB) ? dynamic_cast<CPlayer*>(ThingTagTable[playerB]) : nullptr;
    if (!a || !b || !a->Manager || !b->Manager)
        return 0;
    if (a->Number == b->Number)
        return 1;
    if (kind < 0 || kind >= kPlayerRelationKinds || a->Number < 1 || a->Number > kPlayerCount || b->Number < 1 ||
        b->Number > kPlayerCount)
        return 0;
    return Relations[kind][b->Number - 1][a->Number - 1];
}

void PlayerManager::SetPlayerRelation(int32_t kind, uint16_t playerA, uint16_t playerB)
{
    CPlayer* a = IsTagAlive(playerA) ? dynamic_cast<CPlayer*>(ThingTagTable[playerA]) : nullptr;
    CPlayer* b = IsTagAlive(playerB) ? dynamic_cast<CPlayer*>(ThingTagTable[playerB]) : nullptr;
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
