#pragma once
// The multiplayer screens' direct calls of the network library (reached
// through the session layer's library object). The library's records are
// read and written field by field. Every call answers the library's result
// (ZKRPLAY_OK 2 done, ZKRPLAY_CONNECTING 1, ZKRPLAY_ERROR 32,
// ZKRPLAY_UNKNOWNHOSTNAME 0x40000), or ZKRPLAY_ERROR when no library is
// open.
#include <cstddef>
#include <cstdint>

// What the front end reads of a 164-byte session description.
struct FrontEndSessionDesc {
    uint32_t Version = 0;            // major x 65536 + minor
    uint8_t Instance[16] = {};       // the same identifier: the same session
    uint32_t Word = 0;               // the host sets 4 when a level of at least 2 slots is chosen
    uint32_t PlayerCount = 0;
    uint32_t UserWords[4] = {};
    char16_t Name[32] = {};          // zero-ended within its 32 characters
};

// A player-info entry as the front end reads it.
struct FrontEndPlayerEntry {
    uint8_t Status = 0;              // low four bits: present; high four bits: the host
    uint32_t Id = 0;                 // the player's network id
    bool Present() const { return (Status & 0x0F) != 0; }
    bool Host() const { return (Status & 0xF0) != 0; }
};

uint32_t FrontEndGetSessionDesc(FrontEndSessionDesc& out);
// Reads the current description first, so that the fields the front end
// does not own keep their values, then stores the front end's fields.
uint32_t FrontEndSetSessionDesc(const FrontEndSessionDesc& desc);
// Parses a 164-byte description (a found session's, for instance).
FrontEndSessionDesc ParseSessionDesc(const uint8_t* bytes, size_t size);
// 1 with the eight entries; 0 changes nothing of out.
int32_t FrontEndGetPlayerInfo(FrontEndPlayerEntry (&out)[8]);
uint32_t FrontEndGetPlayerDesc(FrontEndPlayerEntry& out, uint32_t number);
uint32_t FrontEndEnableNewPlayers(bool enable);
uint32_t FrontEndDumpPlayer(uint32_t number);
uint32_t FrontEndDestroySession();
// The library's millisecond clock; 0 when no library is open.
uint32_t FrontEndGetCurrentMs();
// A send counts as made on these results (done, or no such player).
inline bool FrontEndSendMade(uint32_t result)
{
    return result == 2 || result == 64;
}
