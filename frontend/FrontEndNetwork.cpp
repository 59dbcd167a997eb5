/*
 * Turns the network library's byte records into the structs the multiplayer screens use, and back
 * again. Each exported call that needs the library fetches the object from NetworkSession anew,
 * keeps no pointer between calls and falls back to a fixed answer when there is none. Records are
 * read into a zeroed buffer, and the caller's struct is filled only after the library reports
 * success, so its old values survive a failed call.
 */
#include "frontend/FrontEndNetwork.h"

#include <cstring>

#include "game/loop/NetworkSession.h"
#include "library/ByteStream.h"
#include "platform/net/ZKRPlay.h"

namespace {

// Stores the value lowest byte first whatever the host's byte order: 0x00010002 becomes 02 00 01
// 00.
void PutU32(uint8_t* bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

} // namespace

FrontEndSessionDesc ParseSessionDesc(const uint8_t* bytes, size_t size)
{
    FrontEndSessionDesc desc;
    // A null or short record gives the default, zeroed description; the caller gets no separate
    // sign of failure.
    if (!bytes || size < kSessionDescSize)
        return desc;
    ByteReader reader(bytes, kSessionDescSize);
    desc.Version = reader.U32();
    reader.Bytes(desc.Instance, sizeof desc.Instance);
    reader.Seek(SessionDescOffset::Word);
    desc.Word = reader.U32();
    desc.PlayerCount = reader.U32();
    reader.Seek(SessionDescOffset::UserWords);
    for (uint32_t& word : desc.UserWords)
        word = reader.U32();
    reader.Seek(SessionDescOffset::Name);
    for (int i = 0; i < kZKRPlaySessionNameChars; ++i)
        desc.Name[i] = char16_t(reader.U16());
    // Ends the name by force: a record that fills all 32 characters loses its last one.
    desc.Name[kZKRPlaySessionNameChars - 1] = 0;
    return desc;
}

uint32_t FrontEndGetSessionDesc(FrontEndSessionDesc& out)
{
    ZKRPlay* library = NetworkSession::GetLibrary();
    if (!library)
        return ZKRPLAY_ERROR;
    uint8_t bytes[kSessionDescSize] = {};
    uint32_t size = uint32_t(sizeof bytes);
    const uint32_t result = library->GetSessionDesc(bytes, &size);
    // If size comes back below kSessionDescSize, the length check in ParseSessionDesc makes out
    // the default description although the result is ZKRPLAY_OK.
    if (result == ZKRPLAY_OK)
        out = ParseSessionDesc(bytes, size);
    return result;
}

uint32_t FrontEndSetSessionDesc(const FrontEndSessionDesc& desc)
{
    ZKRPlay* library = NetworkSession::GetLibrary();
    if (!library)
        return ZKRPLAY_ERROR;
    uint8_t bytes[kSessionDescSize] = {};
    uint32_t size = uint32_t(sizeof bytes);
    const uint32_t read = library->GetSessionDesc(bytes, &size);
    if (read != ZKRPLAY_OK)
        return read;
    PutU32(bytes, SessionDescOffset::Version, desc.Version);
    std::memcpy(bytes + SessionDescOffset::Instance, desc.Instance, sizeof desc.Instance);
    PutU32(bytes, SessionDescOffset::Word, desc.Word);
    PutU32(bytes, SessionDescOffset::PlayerCount, desc.PlayerCount);
    for (size_t i = 0; i < 4; ++i)
        PutU32(bytes, SessionDescOffset::UserWords + 4 * i, desc.UserWords[i]);
    for (size_t i = 0; i < size_t(kZKRPlaySessionNameChars); ++i) {
        // Position 31 is written as 0 whatever desc.Name holds there, so the stored name is ended
        // too.
        const char16_t c = i + 1 < size_t(kZKRPlaySessionNameChars) ? desc.Name[i] : 0;
        bytes[SessionDescOffset::Name + 2 * i] = uint8_t(c);
        bytes[SessionDescOffset::Name + 2 * i + 1] = uint8_t(c >> 8);
    }
    return library->SetSessionDesc(bytes, uint32_t(kSessionDescSize));
}

int32_t FrontEndGetPlayerInfo(FrontEndPlayerEntry (&out)[8])
{
    ZKRPlay* library = NetworkSession::GetLibrary();
    if (!library)
        return 0;
    uint8_t bytes[kPlayerInfoSize] = {};
    // This call is tested for zero as failure, not compared with ZKRPLAY_OK like the others.
    if (!library->GetPlayerInfo(bytes))
        return 0;
    for (size_t i = 0; i < 8; ++i) {
        // A reader per entry keeps the offsets relative to that entry: entry 2 starts at 2 *
        // kPlayerInfoEntrySize.
        ByteReader reader(bytes + i * kPlayerInfoEntrySize, kPlayerInfoEntrySize);
        out[i].Status = reader.U8();
        reader.Seek(PlayerInfoOffset::Id);
        out[i].Id = reader.U32();
    }
    return 1;
}

uint32_t FrontEndGetPlayerDesc(FrontEndPlayerEntry& out, uint32_t number)
{
    ZKRPlay* library = NetworkSession::GetLibrary();
    if (!library)
        return ZKRPLAY_ERROR;
    uint8_t bytes[kPlayerInfoEntrySize] = {};
    const uint32_t result = library->GetPlayerDesc(bytes, number);
    if (result == ZKRPLAY_OK) {
        // One entry in the layout that FrontEndGetPlayerInfo reads eight times, so the two must
        // change together.
        ByteReader reader(bytes, sizeof bytes);
        out.Status = reader.U8();
        reader.Seek(PlayerInfoOffset::Id);
        out.Id = reader.U32();
    }
    return result;
}

uint32_t FrontEndEnableNewPlayers(bool enable)
{
    ZKRPlay* library = NetworkSession::GetLibrary();
    return library ? library->EnableNewPlayers(enable ? 1 : 0) : uint32_t(ZKRPLAY_ERROR);
}

uint32_t FrontEndDumpPlayer(uint32_t number)
{
    ZKRPlay* library = NetworkSession::GetLibrary();
    return library ? library->DumpPlayer(number) : uint32_t(ZKRPLAY_ERROR);
}

uint32_t FrontEndDestroySession()
{
    ZKRPlay* library = NetworkSession::GetLibrary();
    return library ? library->DestroySession() : uint32_t(ZKRPLAY_ERROR);
}

uint32_t FrontEndGetCurrentMs()
{
    ZKRPlay* library = NetworkSession::GetLibrary();
    return library ? library->GetCurrentMs() : 0;
}
