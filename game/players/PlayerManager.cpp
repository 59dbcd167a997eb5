#include "game/players/PlayerManager.h"

#include <new>

#include "game/players/Player.h"
#include "game/world/World.h"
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
    return 1;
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
}

// The players block of saved games is empty until its issue fills it: saves
// and loads go through with nothing of it written or read.
int32_t PlayerManager::Save(FileSystem::QvFile*)
{
    return 1;
}

int32_t PlayerManager::Load(FileSystem::QvFile*)
{
    return 1;
}

int32_t PlayerManager::GetPlayerRelation(int32_t kind, uint16_t playerA, uint16_t playerB)
{
    CPlayer* a = IsTagAlive(playerA) ? dynamic_cast<CPlayer*>(ThingTagTable[playerA]) : nullptr;
    CPlayer* b = IsTagAlive(playerB) ? dynamic_cast<CPlayer*>(ThingTagTable[playerB]) : nullptr;
    if (!a || !b)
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
