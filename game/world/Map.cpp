#include "game/world/Map.h"

#include <new>

#include "game/bridge/GameMessage.h"
#include "game/world/World.h"
#include "library/Log.h"

uint32_t MapElement::GetChecksum() const
{
    uint32_t sum = 0;
    sum += NeighbourMask;
    sum += TerrainType;
    sum += Health;
    sum += NextRoomTile[0];
    sum += NextRoomTile[1];
    sum += GetRoomTag();
    sum += GetOwnerTag();
    sum += (FlagByte >> 5) & 1u;        // settled
    sum += (FlagByte >> 1) & 0x0Fu;     // room counter
    sum += (OwnerWord >> 12) & 1u;      // liquid under a room
    sum += (OwnerWord >> 14) & 1u;      // obstruction
    sum += (OwnerWord >> 15) & 1u;      // door
    sum += FlagByte & 1u;               // door flag
    sum += GetBlockDistance();
    sum += MapWhoHead;
    return sum;
}

int32_t MapElement::ChangeHealth(int32_t* amount, uint16_t)
{
    int32_t health = int32_t(Health) + (amount ? *amount : 0);
    if (health < 0)
        health = 0;
    if (health > 32000)
        health = 32000;
    Health = uint16_t(health);
    return health;
}

CMap::~CMap()
{
    // The world closes the map first; this only frees what a test left.
    delete[] MapElements;
    delete[] ColourCodes;
}

int32_t CMap::Open(CWorld* world, uint32_t width, uint32_t height)
{
    Close();
    World = world;
    uint64_t count = uint64_t(width) * height;
    if (count == 0 || count > (uint64_t(1) << 24))
        return 0;
    MapElements = new (std::nothrow) MapElement[count]();
    ColourCodes = new (std::nothrow) uint16_t[count]();
    if (!MapElements || !ColourCodes) {
        delete[] MapElements;
        delete[] ColourCodes;
        MapElements = nullptr;
        ColourCodes = nullptr;
        return 0;
    }
    Width = width;
    Height = height;
    Opened = 1;
    if (World) {
        GameMessage message;
        message.Param1 = int32_t(width);
        message.Param2 = int32_t(height);
        message.Id = kMessageMapOpened;
        World->SendEngineMessage(message);
    }
    return 1;
}

void CMap::Close()
{
    if (!Opened)
        return;
    delete[] MapElements;
    MapElements = nullptr;
    Width = 0;
    Height = 0;
    if (World) {
        GameMessage message;
        message.Id = kMessageMapClosed;
        World->SendEngineMessage(message);
    }
    delete[] ColourCodes;
    ColourCodes = nullptr;
    Opened = 0;
}

uint32_t CMap::GetElementsChecksum() const
{
    uint32_t sum = 0;
    uint64_t count = uint64_t(Width) * Height;
    for (uint64_t i = 0; i < count; ++i)
        sum += MapElements[i].GetChecksum();
    return sum;
}

uint32_t CMap::GetChecksum() const
{
    uint32_t sum = GameTickLastUpdated + Height + uint32_t(Opened) + Width;
    if (MapElements)
        sum += GetElementsChecksum();
    return sum;
}

// The ambience of the map's turn comes with the tile-map issue.
int32_t CMap::UpdateAmbience()
{
    return 1;
}

void CMap::Dump() const
{
    LogMessage("  Map:\n");
    LogMessage("    Opened %d\n", Opened);
    LogMessage("    Size (%d,%d)\n", int32_t(Width), int32_t(Height));
    LogMessage("    GameTickLastUpdated %d\n", int32_t(GameTickLastUpdated));
    LogMessage("    MapElements Checksum %d\n", int32_t(MapElements ? GetElementsChecksum() : 0));
}
