#pragma once
// ManufactureList: the player's door and trap orders, a ring of 128 items
// worked on from StartIndex; BlueprintList: the tags of the player's doors
// and traps that wait for a crate, packed at the front in order of
// addition. Both are saved inside the player record (2,056 and 264 bytes).
#include <cstdint>

class ByteReader;
class ByteWriter;
class CPlayer;
class CWorld;

inline constexpr int32_t kManufactureItems = 128;
inline constexpr int32_t kBlueprintTags = 128;
inline constexpr uint8_t kManufactureDoor = 0;
inline constexpr uint8_t kManufactureTrap = 1;

struct ManufactureItem {
    uint16_t ManufactureRequired = 0;  // points the order needs
    uint8_t Type = 0;                  // 0 door, 1 trap
    uint8_t TypeId = 0;
    int32_t Position[3] = {};          // the blueprint's world position
};

class ManufactureList {
public:
    void Construct();
    int32_t Init(CWorld* world);
    void Close();
    // Queues an order for a blueprint of the player: 1 when queued or when a
    // crate of the type already waits for each blueprint of it; 0 when the
    // ring is full or the type is unknown.
    int32_t AddItem(int32_t type, uint8_t typeId, int32_t x, int32_t y, int32_t z, CPlayer* player);
    int32_t PeekItem(ManufactureItem* out) const;
    int32_t PopItem(ManufactureItem* out);
    // Withdraws the first order of the kind and type: 1 when it was the
    // first order, else 0 (also when there was none).
    int32_t RemoveItem(int32_t type, uint8_t typeId);
    int32_t IsItemComplete(uint16_t points) const;
    // 100 for a first order that needs no points.
    int32_t GetProgressPercent(uint16_t points) const;
    // The crate object type of the order's door or trap type, 0 for none.
    uint8_t GetCrateObjectType(const ManufactureItem& item) const;
    uint32_t GetChecksum() const;
    void Dump() const;
    void Write(ByteWriter& out) const;
    // Reads the 2,056 saved bytes into a list that Load accepts only when
    // the indices and the count fit the ring.
    void Read(ByteReader& in);
    int32_t IsValid() const;

    ManufactureItem Items[kManufactureItems];
    uint8_t Opened = 0;
    uint8_t StartIndex = 0;
    uint8_t NextFreeIndex = 0;
    uint8_t NumberOfUsedItems = 0;
    CWorld* World = nullptr;  // saved as 0
};

class BlueprintList {
public:
    void Construct();
    int32_t Init(CWorld* world);
    void Close();
    // 1 when the tag is held or was appended, 0 when 128 tags are held.
    int32_t Add(uint16_t thing);
    // 1 when the tag was held and is removed, else 0.
    int32_t Remove(uint16_t thing);
    int32_t GetAt(int32_t index, uint16_t* out) const;
    void Dump() const;
    void Write(ByteWriter& out) const;
    void Read(ByteReader& in);
    int32_t IsValid() const { return NumberOfUsedItems <= kBlueprintTags; }

    uint16_t Tags[kBlueprintTags] = {};
    uint8_t Opened = 0;
    uint8_t StartIndex = 0;
    uint8_t NextFreeIndex = 0;
    uint8_t NumberOfUsedItems = 0;
    CWorld* World = nullptr;  // saved as 0
};
