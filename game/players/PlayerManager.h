#pragma once
// PlayerManager: the world's owner of the seven player records (numbers 1
// to 7). It creates them once when the world is attached, hands players out
// by number as a level creates them (the live list) and runs every live
// player's turn.
//
#include <cstdint>
#include <memory>

class CWorld;
class CPlayer;

namespace FileSystem {
class QvFile;
}

inline constexpr int32_t kPlayerCount = 7;
inline constexpr int32_t kPlayerRelationKinds = 12;
inline constexpr int32_t kPlayerManagerHeader = 180;

class PlayerManager {
public:
    PlayerManager();
    ~PlayerManager();
    PlayerManager(const PlayerManager&) = delete;
    PlayerManager& operator=(const PlayerManager&) = delete;

    // Creates the seven records (numbered 1..7, all on the free list, which
    // then starts with number 7) and publishes the world; 0 when they
    // cannot be created.
    int32_t Init(CWorld* world);
    // Releases every live player, destroys the records and forgets the world.
    void Shutdown();
    // Makes the free player of that number live; 1 and its tag, 0 when no
    // free player has the number.
    int32_t CreatePlayer(int32_t number, uint16_t* tag);
    int32_t AllocatePlayer(CPlayer* player);
    void ReleasePlayer(uint16_t tag);
    // Before a saved game is read: every player back on the free list.
    int32_t Reset();
    // Every live player's turn, in list order (newest first).
    int32_t ProcessTurn();
    int32_t PostLoad();
    // Opened + NumberOfPlayersCreated + FreeList + AllocatedList + every live
    // player's checksum, 32-bit wrapping.
    uint32_t GetChecksum();
    void Dump();
    int32_t Save(FileSystem::QvFile* file);
    int32_t Load(FileSystem::QvFile* file);

    // 1 when A and B have the same number, else the entry (B's number, A's
    // number) of the relation table of that kind.
    int32_t GetPlayerRelation(int32_t kind, uint16_t playerA, uint16_t playerB);
    void SetPlayerRelation(int32_t kind, uint16_t playerA, uint16_t playerB);

    // The meshes of claimed tiles (each player's five floor or top meshes,
    // by base name), of the hero side's walls (world parameters 4 to 8,
    // and the wall-variant value) and of its outposts (world settings 0 to
    // 4). Presentation: without an engine nothing loads, and a failed load
    // leaves the handle 0. Each answers 1.
    int32_t LoadClaimedMeshes(const char* baseName);
    int32_t LoadHeroWallMeshes(const char* baseName);
    int32_t LoadHeroOutpostMeshes();

    // The record with that number (1..7), live or not; null otherwise.
    CPlayer* GetPlayerByNumber(int32_t number);
    // The live player with that number; null when none.
    CPlayer* FindLivePlayer(int32_t number);

    uint16_t AllocatedList = 0;   // first live player
    int32_t Opened = 0;
    CWorld* World = nullptr;
    uint16_t FreeList = 0;
    int32_t NumberOfPlayersCreated = 0;
    // The world's second option byte: bit 0 makes the hints round the
    // players' creatures up into state 158. No level data sets it yet, so
    // it is neither saved nor summed and stays 0.
    uint8_t RoundUpOption = 0;
    int32_t Relations[kPlayerRelationKinds][kPlayerCount][kPlayerCount] = {};

private:
    void PutAllOnFreeList();

    std::unique_ptr<CPlayer[]> m_players;
};
