// The room record: taking a pool room into use and giving it back, the
// owner's room list, the saved block, the checksum, the dump and the
// common contents, capacity and size recomputations.
#include <algorithm>
#include <cstring>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/rooms/PrisonLoad.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/DeadBody.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/Log.h"

namespace {

// Gives null while no room manager is open, so each helper and method here that uses the result
// tests it first.
CWorld* RoomWorld()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

// Falls back to turn 0 without a world, so Init and ChangeSize can stamp their turn fields without
// a test of their own.
int32_t CurrentTurn()
{
    CWorld* world = RoomWorld();
    return world ? int32_t(world->GetGameTurn()) : 0;
}

// Turns an owner tag into a player only after checking that the tag is alive. The result is null
// for tag 0, for a dead tag and when there is no world, so callers have one case to handle.
CPlayer* PlayerOfTag(uint16_t tag)
{
    CWorld* world = RoomWorld();
    return world && tag != 0 && IsTagAlive(tag) ? world->GetPlayer(tag) : nullptr;
}

// The front-end gate's gem holder sound handle (Data 0-3) is presentation:
// saved and summed as 0.
bool IsPresentationData(const CRoom& room, int32_t offset)
{
    return room.TypeId == 21 && offset < 4;
}

// The field block from Health to Functional, in record order.
void WriteFieldBlock(const CRoom& r, ByteWriter& out)
{
    out.I32(r.Health);
    out.I32(r.ClockMusicVolume);
    out.I32(r.ClockMusicOn);
    out.I32(r.DiscoModeActive);
    out.I32(r.DiscoModeStartedOnGameTick);
    // The bytes go out one at a time so that a single one can be replaced by 0. For type 21, bytes
    // 0 to 3 are written as zeros, and a loaded room therefore starts with 0 there.
    for (int32_t i = 0; i < kRoomDataSize; ++i)
        out.U8(IsPresentationData(r, i) ? 0 : r.Data[i]);
    out.U16(r.TotalCapacity);
    out.U16(r.TotalFighterCapacity);
    out.U16(r.UsedCapacity);
    out.U16(r.UsedCreatureCapacity);
    out.U16(r.UsedObjectCapacity);
    out.U16(r.UsedDeadBodyCapacity);
    out.I32(r.GameTickLastUpdated);
    out.I32(r.GameTickStartFight);
    out.I32(r.GameTickFightDuration);
    out.U8(r.MinimumRoomFightDurationSeconds);
    out.U8(r.PlacementPhase);
    out.I32(r.SparkPosition);
    // The cast keeps the bit pattern of a negative step, and ReadFieldBlock gets the sign back
    // through I16: -1 is stored as 65535 and read as -1 again.
    out.U16(uint16_t(r.SparkPositionUpdate));
    out.U8(r.SparkSlab[0]);
    out.U8(r.SparkSlab[1]);
    out.U8(r.SparkEdge);
    out.I32(r.BeingDeleted);
    out.I32(r.GameTickLastFightEffect);
    out.I32(r.WallItemPhase[0]);
    out.I32(r.WallItemPhase[1]);
    out.U8(r.FlagByte);
    out.I32(r.Orientation);
    out.I32(r.GameTickLastOnChangeSize);
    out.I32(r.Functional);
}

// Mirrors WriteFieldBlock field by field. The block carries no names or offsets, so order and
// width must match there exactly; adding or moving a field means changing both functions and
// kRoomFieldBlockSize together. TypeId, Owner, Size and the slab positions are not in the block
// and stay as they were.
void ReadFieldBlock(CRoom& r, ByteReader& in)
{
    r.Health = in.I32();
    r.ClockMusicVolume = in.I32();
    r.ClockMusicOn = in.I32();
    r.DiscoModeActive = in.I32();
    r.DiscoModeStartedOnGameTick = in.I32();
    in.Bytes(r.Data, sizeof r.Data);
    r.TotalCapacity = in.U16();
    r.TotalFighterCapacity = in.U16();
    r.UsedCapacity = in.U16();
    r.UsedCreatureCapacity = in.U16();
    r.UsedObjectCapacity = in.U16();
    r.UsedDeadBodyCapacity = in.U16();
    r.GameTickLastUpdated = in.I32();
    r.GameTickStartFight = in.I32();
    r.GameTickFightDuration = in.I32();
    r.MinimumRoomFightDurationSeconds = in.U8();
    r.PlacementPhase = in.U8();
    r.SparkPosition = in.I32();
    r.SparkPositionUpdate = in.I16();
    r.SparkSlab[0] = in.U8();
    r.SparkSlab[1] = in.U8();
    r.SparkEdge = in.U8();
    r.BeingDeleted = in.I32();
    r.GameTickLastFightEffect = in.I32();
    r.WallItemPhase[0] = in.I32();
    r.WallItemPhase[1] = in.I32();
    r.FlagByte = in.U8();
    r.Orientation = in.I32();
    r.GameTickLastOnChangeSize = in.I32();
    r.Functional = in.I32();
}

} // namespace

// Builds the value from four bytes, lowest first, so the result doesn't depend on the machine's
// byte order or on alignment; Dump reads at odd places such as 23. Bytes 0x10, 0x27, 0, 0 give
// 0x2710, which is 10000.
int32_t CRoom::GetData32(int32_t offset) const
{
    // The last offset that can be read is kRoomDataSize - 4. Anything beyond it, or negative,
    // yields 0, which a caller can't tell from a stored 0.
    if (offset < 0 || offset + 4 > kRoomDataSize)
        return 0;
    return int32_t(uint32_t(Data[offset]) | (uint32_t(Data[offset + 1]) << 8) | (uint32_t(Data[offset + 2]) << 16) |
                   (uint32_t(Data[offset + 3]) << 24));
}

// The counterpart of GetData32, with the same byte order and range. An offset outside the range is
// ignored without a message.
void CRoom::SetData32(int32_t offset, int32_t value)
{
    if (offset < 0 || offset + 4 > kRoomDataSize)
        return;
    // Shifting the value as unsigned keeps negative numbers well defined: -1 becomes four bytes of
    // 255.
    for (int32_t i = 0; i < 4; ++i)
        Data[offset + i] = uint8_t(uint32_t(value) >> (8 * i));
}

// ---------------------------------------------------------------------------
// Life in the pool.

int32_t CRoom::Init(uint8_t typeId, uint16_t owner)
{
    PlayerNode = TagLink{};
    // The list heads are only zeroed; nothing still linked to them is released. A used room
    // therefore has to pass through Release before it is taken again.
    CreatureList = ObjectList = ThingList = DeadBodyList = LightList = 0;
    SoundHandle = 0;
    TypeId = typeId;
    CWorld* world = RoomWorld();
    // TypeData stays null without a world. RecalculateCapacity tests for that and then counts no
    // work objects.
    TypeData = world ? world->GetRoomType(typeId) : nullptr;
    RemoveFromOwner();
    if (CPlayer* player = PlayerOfTag(owner))
        InsertTagListHead(player->RoomList, this, &CRoom::PlayerNode);
    // The tag is stored even when no live player was found for it. Such a room has an owner number
    // but is in no player's list, a state that RemoveFromOwner and GetOwner both handle.
    Owner = owner;
    CentrePos[0] = CentrePos[1] = 0;
    NavigationPos[0] = NavigationPos[1] = 0;
    FirstSlab[0] = FirstSlab[1] = 0;
    LastSlab[0] = LastSlab[1] = 0;
    Closing = 0;
    Health = 0;
    ClockMusicVolume = ClockMusicOn = DiscoModeActive = DiscoModeStartedOnGameTick = 0;
    std::memset(Data, 0, sizeof Data);
    TotalCapacity = TotalFighterCapacity = UsedCapacity = 0;
    UsedCreatureCapacity = UsedObjectCapacity = UsedDeadBodyCapacity = 0;
    GameTickLastUpdated = CurrentTurn();
    GameTickStartFight = GameTickFightDuration = 0;
    MinimumRoomFightDurationSeconds = 8;
    PlacementPhase = 0;
    SparkPosition = 0;
    SparkPositionUpdate = 0;
    SparkSlab[0] = SparkSlab[1] = 0;
    SparkEdge = 0;
    BeingDeleted = 0;
    GameTickLastFightEffect = 0;
    WallItemPhase[0] = WallItemPhase[1] = -1;
    // Only bit 0 is cleared, and the other seven bits survive from the record's earlier use: 0x07
    // becomes 0x06. GetChecksum likewise counts bit 0 alone.
    FlagByte = uint8_t(FlagByte & ~1u);
    Orientation = 8;
    GameTickLastOnChangeSize = CurrentTurn();
    Functional = 0;
    Size = 0;
    // The hook comes last so that it finds every field at its starting value and can overwrite
    // some of them, for example bytes in Data.
    OnCreate();
    return 1;
}

void CRoom::Release()
{
    // Closing is 1 for the whole teardown, so code called from here can tell that the room is
    // going away. It returns to 0 only at the end.
    Closing = 1;
    // The hook runs while the contents, the type and the owner are still in place; the steps below
    // take them away one after another.
    OnRelease();
    // Each pass takes the current head again, because RemoveObject is expected to move it on. The
    // guard ends the loop after kTagIdCount passes if the head does not change.
    for (int32_t guard = 0; ObjectList != 0 && guard < kTagIdCount; ++guard) {
        CObject* object = LiveObjectOfTag(ObjectList);
        // With a dead tag at the head there is no object to read a next link from, so the rest of
        // the list is dropped rather than followed.
        if (!object) {
            ObjectList = 0;
            break;
        }
        RemoveObject(object);
    }
    RemoveAllAutoPlacedObjects();
    for (int32_t guard = 0; CreatureList != 0 && guard < kTagIdCount; ++guard) {
        CCreature* creature = LiveCreatureOfTag(CreatureList);
        if (!creature) {
            CreatureList = 0;
            break;
        }
        // The state change may itself take the creature out of the room. RemoveCreature is
        // therefore called only if the creature still names a room and is still the head of the
        // list; otherwise it would be unlinked twice.
        creature->SetState(1);
        if (creature->RoomId != 0 && CreatureList == creature->TagId)
            RemoveCreature(creature);
    }
    // Clears what is left when the loop ended through its guard instead of an empty list.
    CreatureList = 0;
    for (int32_t guard = 0; DeadBodyList != 0 && guard < kTagIdCount; ++guard) {
        CDeadBody* body = TagCast<CDeadBody>(GetTaggedObject(DeadBodyList));
        if (!body) {
            DeadBodyList = 0;
            break;
        }
        RemoveDeadBody(body);
    }
    // This loop has no pass limit, so RemoveLight must take the given tag off LightList on each
    // call.
    while (LightList != 0)
        RemoveLight(LightList);
    // The owner and the type go last, because the removals above may still need GetOwner or
    // TypeId.
    RemoveFromOwner();
    TypeId = 0;
    Closing = 0;
}

// Takes the room out of its owner's list and clears Owner. Calling it again does nothing, since
// Owner 0 returns at once.
void CRoom::RemoveFromOwner()
{
    if (Owner == 0)
        return;
    // If the player is already gone there is no list to repair, but the node and Owner are still
    // cleared so that no stale link remains.
    if (CPlayer* player = PlayerOfTag(Owner))
        RemoveFromTagList(player->RoomList, this, &CRoom::PlayerNode);
    PlayerNode = TagLink{};
    Owner = 0;
}

// Null can mean either that there is no owner or that the stored tag is no longer a live player.
CPlayer* CRoom::GetOwner() const
{
    return PlayerOfTag(Owner);
}

// ---------------------------------------------------------------------------
// The saved block.

int32_t CRoom::Save(FileSystem::QvFile* file)
{
    // What the file gets, in order: the tag's own part, the field block, the marker, the object
    // count and then the objects. Load begins at the field block, so anything the tag's part wrote
    // has to be consumed before Load is called.
    CTag::Save(file);
    ByteWriter out;
    WriteFieldBlock(*this, out);
    // The objects from the last of the list to the first.
    std::vector<CObject*> objects;
    // The list is collected before anything is written because the count stands ahead of the
    // records. The walk stops at a dead tag or after kTagIdCount entries, and the count covers
    // just the objects collected, so it matches the records that follow.
    for (uint16_t tag = ThingList; tag != 0 && objects.size() < size_t(kTagIdCount);) {
        CObject* object = LiveObjectOfTag(tag);
        if (!object)
            break;
        objects.push_back(object);
        tag = object->AutoPlacedObjectNode.Next;
    }
    // The marker sits directly behind the fields, so a block of another length is noticed by Load
    // instead of being read as shifted values.
    out.I32(kRoomBlockMarker);
    out.I32(int32_t(objects.size()));
    int32_t result = 0;
    if (!file || !FileWriteExact(&result, file, out.Data().data(), int32_t(out.Size())))
        return 0;
    // A list of 5, 9, 12 is written as 12, 9, 5, and Load passes the objects to
    // AddAutoPlacedObject in that order. Changing the direction here changes the order of the
    // loaded list.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if (!(*it)->Save(file))
            return 0;
    return 1;
}

int32_t CRoom::Load(FileSystem::QvFile* file)
{
    // The extra 8 bytes are the marker and the object count, 4 bytes each, read together with the
    // fields.
    uint8_t bytes[kRoomFieldBlockSize + 8];
    int32_t result = 0;
    if (!file || !FileReadExact(&result, file, bytes, int32_t(sizeof bytes))) {
        LogMessage("CRoom::Load: room %d: the block is short\n", TagId);
        return 0;
    }
    ByteReader in(bytes, sizeof bytes);
    // The marker and the count are examined before any field is touched, so a block refused at
    // this point leaves the room as it was.
    in.Skip(size_t(kRoomFieldBlockSize));
    const int32_t marker = in.I32();
    const int32_t count = in.I32();
    if (marker != kRoomBlockMarker || count < 0 || count > kTagIdCount) {
        LogMessage("CRoom::Load: room %d: marker %d or object count %d is wrong\n", TagId, marker, count);
        return 0;
    }
    ByteReader fields(bytes, size_t(kRoomFieldBlockSize));
    ReadFieldBlock(*this, fields);
    // These checks need the restored values, so they run after the fields are overwritten. From
    // here on a result of 0 can leave the room partly loaded, with new fields and perhaps some
    // objects already linked.
    if (!CheckTempleData() || !CheckPrisonLoad(*this) || !CheckFrontEndGateData())
        return 0;
    CWorld* world = RoomWorld();
    for (int32_t i = 0; i < count; ++i) {
        uint8_t header[kObjectHeaderSize];
        if (!FileReadExact(&result, file, header, int32_t(sizeof header))) {
            LogMessage("CRoom::Load: room %d: an object record is short\n", TagId);
            return 0;
        }
        ByteReader h(header, sizeof header);
        const uint8_t type = h.U8();
        const uint16_t tag = h.U16();
        const uint16_t owner = h.U16();
        CObject* object = nullptr;
        // Owner 0 means that the object belongs to nobody. Any other owner must already be alive,
        // so the players have to exist before the rooms are loaded.
        const bool ownerOk = owner == 0 || PlayerOfTag(owner) != nullptr;
        // The saved tag must be nonzero, in range and free, because the new object has to take
        // exactly this number.
        if (world && ownerOk && tag != 0 && tag <= kLastTagId && !IsTagAlive(tag)) {
            // Other saved records refer to objects by tag, so the object is created under its old
            // number instead of the next free one. The flag goes down right after the call; left
            // up, it would force the same number on the next thing created.
            ThingTagForcedId = tag;
            ThingTagForcedFlag = 1;
            world->Things.CreateObject(type, owner, CFixedVector{0, 0, 0}, &object);
            ThingTagForcedFlag = 0;
            // An object that came out under another tag is useless to those references. It is
            // destroyed, and the load then fails like one where nothing was created.
            if (object && object->TagId != tag) {
                world->Things.DestroyObject(object->TagId);
                object = nullptr;
            }
        }
        if (!object) {
            LogMessage("CRoom::Load: room %d: object %d of type %d for player %d cannot be made\n", TagId, tag, type,
                       owner);
            return 0;
        }
        // The header was read only to learn the type, tag and owner needed for creation; the
        // object reads the rest of its record itself, which leaves the file at the next header.
        if (!object->Load(file)) {
            LogMessage("CRoom::Load: room %d: object %d cannot be read\n", TagId, tag);
            return 0;
        }
        AddAutoPlacedObject(object);
        object->AutoPlaced = 1;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Checksum and dump.

uint32_t CRoom::GetChecksum() const
{
    // A plain sum in unsigned arithmetic, which wraps on overflow with a defined result.
    // LightList, SoundHandle and the two clock music fields are left out, as are the presentation
    // bytes of Data, so they can differ without changing the sum.
    uint32_t sum = TagId;
    sum += PlayerNode.Previous + PlayerNode.Next;
    sum += CreatureList + ObjectList + ThingList + DeadBodyList;
    sum += TypeId + Owner;
    sum += ManagerNode.Previous + ManagerNode.Next + ChangedAreaNode.Previous + ChangedAreaNode.Next;
    sum += CentrePos[0] + CentrePos[1] + NavigationPos[0] + NavigationPos[1];
    sum += FirstSlab[0] + FirstSlab[1] + LastSlab[0] + LastSlab[1];
    sum += uint32_t(Closing) + uint32_t(Health) + uint32_t(DiscoModeActive) + uint32_t(DiscoModeStartedOnGameTick);
    for (int32_t i = 0; i < kRoomDataSize; ++i)
        if (!IsPresentationData(*this, i))
            sum += Data[i];
    sum += TotalCapacity + TotalFighterCapacity + UsedCapacity + UsedCreatureCapacity + UsedObjectCapacity +
           UsedDeadBodyCapacity;
    sum += uint32_t(GameTickLastUpdated) + uint32_t(GameTickStartFight) + uint32_t(GameTickFightDuration);
    sum += MinimumRoomFightDurationSeconds + PlacementPhase;
    // Widening to a signed 32-bit value first makes a negative step count as a subtraction:
    // position 10 with step -1 adds 9 in all.
    sum += uint32_t(SparkPosition) + uint32_t(int32_t(SparkPositionUpdate));
    sum += SparkSlab[0] + SparkSlab[1] + SparkEdge;
    sum += uint32_t(BeingDeleted) + uint32_t(GameTickLastFightEffect);
    sum += uint32_t(WallItemPhase[0]) + uint32_t(WallItemPhase[1]);
    // The other bits are left out because Init doesn't reset them, so they can depend on what the
    // record was used for before.
    sum += FlagByte & 1u;
    sum += uint32_t(Orientation) + uint32_t(GameTickLastOnChangeSize) + uint32_t(Functional) + Size;
    return sum;
}

// Some printed labels differ from the member names: AutoPlacedObjectList is ThingList, PlayerId is
// Owner, SpecialTileOffset is PlacementPhase, RoomWallAlignmentMapX and Y are WallItemPhase, and
// Destroyed is bit 0 of FlagByte.
void CRoom::Dump() const
{
    LogMessage("  Room TagId %d\n", TagId);
    LogMessage("    PlayerRoomListNode (%d, %d)\n", PlayerNode.Previous, PlayerNode.Next);
    LogMessage("    CreatureList %d\n", CreatureList);
    LogMessage("    ObjectList %d\n", ObjectList);
    LogMessage("    AutoPlacedObjectList %d\n", ThingList);
    LogMessage("    DeadBodyList %d\n", DeadBodyList);
    LogMessage("    TypeId %d\n", TypeId);
    LogMessage("    PlayerId %d\n", Owner);
    LogMessage("    RoomManagerNode (%d, %d)\n", ManagerNode.Previous, ManagerNode.Next);
    LogMessage("    ChangedAreaRoomListNode (%d, %d)\n", ChangedAreaNode.Previous, ChangedAreaNode.Next);
    LogMessage("    CentrePos (%d, %d)\n", CentrePos[0], CentrePos[1]);
    LogMessage("    NavigationPos (%d, %d)\n", NavigationPos[0], NavigationPos[1]);
    LogMessage("    FirstSlab (%d, %d)\n", FirstSlab[0], FirstSlab[1]);
    LogMessage("    LastSlab (%d, %d)\n", LastSlab[0], LastSlab[1]);
    LogMessage("    Closing %d\n", Closing);
    LogMessage("    Health %d\n", Health);
    LogMessage("    DiscoModeActive %d\n", DiscoModeActive);
    LogMessage("    SData.DiscoModeStartedOnGameTick%d\n", DiscoModeStartedOnGameTick);
    LogMessage("    TotalCapacity %d\n", TotalCapacity);
    LogMessage("    TotalFighterCapacity %d\n", TotalFighterCapacity);
    LogMessage("    UsedCapacity %d\n", UsedCapacity);
    LogMessage("    UsedCreatureCapacity %d\n", UsedCreatureCapacity);
    LogMessage("    UsedObjectCapacity %d\n", UsedObjectCapacity);
    LogMessage("    UsedDeadBodyCapacity %d\n", UsedDeadBodyCapacity);
    LogMessage("    GameTickLastUpdated %d\n", GameTickLastUpdated);
    LogMessage("    GameTickStartFight %d\n", GameTickStartFight);
    LogMessage("    GameTickFightDuration %d\n", GameTickFightDuration);
    LogMessage("    MinimumRoomFightDurationSeconds %d\n", MinimumRoomFightDurationSeconds);
    LogMessage("    SpecialTileOffset %d\n", PlacementPhase);
    LogMessage("    SparkPosition %d\n", SparkPosition);
    LogMessage("    SparkPositionUpdate %d\n", SparkPositionUpdate);
    LogMessage("    SparkSlab (%d, %d)\n", SparkSlab[0], SparkSlab[1]);
    LogMessage("    SparkEdge %d\n", SparkEdge);
    LogMessage("    BeingDeleted %d\n", BeingDeleted);
    LogMessage("    GameTickLastFightEffect %d\n", GameTickLastFightEffect);
    LogMessage("    RoomWallAlignmentMapX %d\n", WallItemPhase[0]);
    LogMessage("    RoomWallAlignmentMapY %d\n", WallItemPhase[1]);
    LogMessage("    Destroyed %d\n", FlagByte & 1);
    LogMessage("    Orientation %d\n", Orientation);
    LogMessage("    GameTickLastOnChangeSize %d\n", GameTickLastOnChangeSize);
    LogMessage("    Functional %d\n", Functional);
    LogMessage("    Size %d\n", Size);
    LogMessage("    SData.Data:\n");
    const auto i32 = [this](int32_t offset) { return GetData32(offset); };
    // Reads two bytes, low one first, as an unsigned value. Unlike GetData32 it has no range
    // check, so offset + 1 must stay below kRoomDataSize.
    const auto u16 = [this](int32_t offset) { return int32_t(Data[offset] | (Data[offset + 1] << 8)); };
    // Data has a different layout for each type, and the offsets below must agree with the code
    // that fills it. Types without a case end the dump after the heading.
    switch (TypeId) {
    case 1:
        LogMessage("      Treasury:\n");
        LogMessage("        GoldTally %d\n", i32(0));
        break;
    case 3:
        LogMessage("      Entrance:\n");
        LogMessage("        GameTickLastGenerated %d\n", i32(0));
        LogMessage("        CreaturesGeneratedSinceLastClaimed %d\n", i32(4));
        break;
    case 4:
        LogMessage("      Hatchery:\n");
        LogMessage("        GameTickLastGenerated %d\n", i32(0));
        LogMessage("        GenerationSpeed %d\n", i32(4));
        LogMessage("        ChickensGenerated %d\n", i32(8));
        break;
    case 5:
        LogMessage("      Dungeon Heart:\n");
        LogMessage("        GoldTally %d\n", i32(0));
        LogMessage("        Destroyed %d\n", i32(4));
        LogMessage("        SuckGold %d\n", i32(8));
        // The layout has no padding: the single bytes at 12 and 13 put the next 32-bit values at
        // 14, 18 and 22.
        LogMessage("        EffectCounter %d\n", Data[12]);
        LogMessage("        RegenerateHealthCounter %d\n", Data[13]);
        LogMessage("        LastGameTickHealth %d\n", i32(14));
        LogMessage("        GameTickStartedConstructionSequence %d\n", i32(18));
        LogMessage("        GameTickLastGeneratedDamagedSFX %d\n", i32(22));
        break;
    case 6:
        LogMessage("      Library:\n");
        break;
    case 8:
    case 17:
        LogMessage("      Bridge:\n");
        LogMessage("        FlagToBurn %d\n", i32(0));
        break;
    case 9:
        LogMessage("      GuardPost:\n");
        // UpdateCentre fills these four values for type 9.
        LogMessage("        Left %d\n", u16(0));
        LogMessage("        Right %d\n", u16(2));
        LogMessage("        Top %d\n", u16(4));
        LogMessage("        Bottom %d\n", u16(6));
        break;
    case 10:
        LogMessage("      Workshop:\n");
        LogMessage("        SteamEffectCounter %d\n", i32(0));
        LogMessage("        SmokeEffectCounter %d\n", i32(4));
        LogMessage("        LavaBubblingEffectCounter %d\n", i32(8));
        LogMessage("        LavaSpillEffectCounter %d\n", i32(12));
        // RecalculateCapacity stores this value.
        LogMessage("        MaxCrates %d\n", i32(16));
        break;
    case 11:
        LogMessage("      Prison:\n");
        LogMessage("        DripEffectCounter %d\n", Data[0]);
        LogMessage("        FliesEffectCounter %d\n", Data[1]);
        // RecalculateCapacity stores this one, since TotalCapacity is a fixed 65535 for type 11.
        LogMessage("        SafeCreatureCapacity %d\n", u16(2));
        LogMessage("        PrisonJailBroken %d\n", i32(4));
        LogMessage("        DoorTileX %d\n", i32(8));
        LogMessage("        DoorTileY %d\n", i32(12));
        LogMessage("        Activation %d\n", i32(16));
        LogMessage("        DoorOpen %d\n", i32(20));
        LogMessage("        DelayAutoCloseDoorCount %d\n", Data[24]);
        break;
    case 12:
        LogMessage("      TortureRoom:\n");
        LogMessage("        DripEffectCounter %d\n", Data[0]);
        LogMessage("        FliesEffectCounter %d\n", Data[1]);
        break;
    case 13:
        LogMessage("      Temple:\n");
        LogMessage("        Sacrifice Items:\n");
        // Each item takes 6 bytes, a 32-bit value and then a byte at +4, so the items start at 0,
        // 6 and 12 and the queue fields follow at 18.
        for (int32_t item = 0; item < 3; ++item)
            LogMessage("          Type %d, TypeId %d\n", i32(item * 6), Data[item * 6 + 4]);
        // Shown as signed, so a stored 255 appears as -1.
        LogMessage("        QueueHeadIndex %d\n", int8_t(Data[18]));
        LogMessage("        QueueTailIndex %d\n", int8_t(Data[19]));
        LogMessage("        QueueLength %d\n", Data[20]);
        LogMessage("        MistEffectCounter %d\n", Data[21]);
        LogMessage("        HandIdleEffectCounter %d\n", Data[22]);
        LogMessage("        SplashEffectGameTickLastActivated %d\n", Data[23]);
        break;
    case 14:
        LogMessage("      Graveyard:\n");
        LogMessage("        DecomposeValue %d\n", i32(0));
        LogMessage("        EffectCounter %d\n", Data[4]);
        break;
    case 15:
        LogMessage("      Casino:\n");
        LogMessage("        DripEffectCounter %d\n", Data[0]);
        LogMessage("        ModeSwitch %d\n", Data[1]);
        LogMessage("        PayOutPlacementX %d\n", i32(2));
        LogMessage("        PayOutPlacementY %d\n", i32(6));
        LogMessage("        Activation %d\n", i32(10));
        break;
    case 16:
        LogMessage("      Pit:\n");
        LogMessage("        DripEffectCounter %d\n", Data[0]);
        LogMessage("        FliesEffectCounter %d\n", Data[1]);
        LogMessage("        HatchTileX %d\n", i32(2));
        LogMessage("        HatchTileY %d\n", i32(6));
        LogMessage("        GameTickLastFight %d\n", i32(10));
        LogMessage("        PitLiftId %d\n", u16(14));
        break;
    case 18:
    case 19:
        LogMessage(TypeId == 18 ? "      HeroGate:\n" : "      HeroGateTile:\n");
        LogMessage("        EntranceTileX %d\n", i32(0));
        LogMessage("        EntranceTileY %d\n", i32(4));
        break;
    case 21:
        LogMessage("      HeroGateFrontEnd:\n");
        LogMessage("        GemHolderSoundHandle %d\n", i32(0));
        LogMessage("        GemHolderTagId %d\n", u16(4));
        LogMessage("        NoChains %d\n", Data[6]);
        // The eight 16-bit tags lie at 7, 9 and so on up to 21, which is why the next field starts
        // at 23.
        for (int32_t chain = 0; chain < 8; ++chain)
            LogMessage("         ChainTagId %d: %d\n", chain, u16(7 + 2 * chain));
        LogMessage("        FrontEndTick %d\n", i32(23));
        break;
    case 24:
        LogMessage("     MercenaryGate:\n");
        break;
    case 25:
        LogMessage("     HeroPortal:\n");
        break;
    case 26:
        LogMessage("     Crypt:\n");
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Size, centre and capacity.

void CRoom::ChangeSize()
{
    // Size and the map's tiles must be up to date before the call, as the steps below read them
    // and don't alter them. The hook comes last so that it sees the new capacity and positions.
    GameTickLastOnChangeSize = CurrentTurn();
    RecalculateCapacity();
    UpdateCentre();
    OnChangeSize();
}

void CRoom::RecalculateCapacity()
{
    // Stays 0 for every type here; a room that needs another value has to set it afterwards, for
    // instance in OnChangeSize.
    TotalFighterCapacity = 0;
    int32_t workObjects = 0;
    if (TypeData) {
        for (uint16_t tag = ThingList, guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
            const CObject* object = LiveObjectOfTag(tag);
            if (!object)
                break;
            // A 0 in the type's table is an empty entry and matches nothing. The break makes an
            // object count once even if its type is listed twice.
            for (uint8_t work : TypeData->WorkObjectTypes)
                if (work != 0 && object->TypeId == work) {
                    ++workObjects;
                    break;
                }
            tag = object->AutoPlacedObjectNode.Next;
        }
    }
    int32_t placement = 0;
    int32_t plain = 0;  // neither placement nor wall-side tiles
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        const MapElement* element = OpenMap->GetMapElement(uint32_t(x), uint32_t(y));
        // The three kinds of tile exclude each other: a placement tile is never looked at for wall
        // sides, and only a tile that is neither counts as plain.
        if (element->IsRoomPlacementTile()) {
            ++placement;
            return;
        }
        int32_t side = 0;
        if (!element->GetRoomWallSides(&side))
            ++plain;
    });
    // Nothing stays 0, but anything else gains one: 4 work objects give a capacity of 5.
    const auto orZero = [](int32_t n) { return n > 0 ? n + 1 : 0; };
    switch (TypeId) {
    case 3:
        TotalCapacity = 0;
        break;
    case 6:
    case 7:
    case 15:
        TotalCapacity = uint16_t(orZero(workObjects));
        break;
    case 10:
        TotalCapacity = uint16_t(orZero(workObjects));
        // Three for each plain tile, so 5 plain tiles store 15 at offset 16.
        SetData32(16, 3 * plain);
        break;
    case 11: {
        // The largest 16-bit value, so TotalCapacity sets no practical limit for this type. The
        // figure derived from the tiles goes into Data bytes 2 and 3, low byte first: 300 is
        // stored as 44 and 1.
        TotalCapacity = 65535;
        const int32_t safe = orZero(placement);
        Data[2] = uint8_t(safe);
        Data[3] = uint8_t(safe >> 8);
        break;
    }
    case 12:
        // No extra one is added here: 3 work objects give 3, where type 6 would give 4.
        TotalCapacity = uint16_t(workObjects);
        break;
    case 13:
    case 16:
        // A Size of 25 with 9 placement tiles gives 16. Size must not be smaller than the number
        // of placement tiles, or the difference would wrap to a huge capacity.
        TotalCapacity = uint16_t(Size - placement);
        break;
    case 14:
        TotalCapacity = uint16_t(placement);
        break;
    default:
        TotalCapacity = Size;
        break;
    }
}

void CRoom::UpdateCentre()
{
    // The cast follows the element type of whichever array is passed, so one helper serves both
    // positions.
    const auto set = [](auto* pos, int32_t x, int32_t y) {
        pos[0] = static_cast<std::remove_reference_t<decltype(pos[0])>>(x);
        pos[1] = static_cast<std::remove_reference_t<decltype(pos[1])>>(y);
    };
    // Types 3, 5 and 18 to 25 derive both positions from FirstSlab and return before the test for
    // an empty room. For type 5 with FirstSlab (10, 20), the centre is (13, 23) and the navigation
    // position (11, 21).
    switch (TypeId) {
    case 3:
    case 25:
        set(CentrePos, FirstSlab[0] + 1, FirstSlab[1] + 1);
        set(NavigationPos, FirstSlab[0], FirstSlab[1]);
        return;
    case 5:
        set(CentrePos, FirstSlab[0] + 3, FirstSlab[1] + 3);
        set(NavigationPos, FirstSlab[0] + 1, FirstSlab[1] + 1);
        return;
    default:
        if (TypeId >= 18 && TypeId <= 24) {
            set(CentrePos, FirstSlab[0], FirstSlab[1]);
            set(NavigationPos, FirstSlab[0], FirstSlab[1]);
            return;
        }
        break;
    }
    // A room without tiles keeps its positions.
    if (Size == 0 || !OpenMap || !OpenMap->Opened || (FirstSlab[0] == 0 && FirstSlab[1] == 0))
        return;
    int64_t sumX = 0;
    int64_t sumY = 0;
    int32_t count = 0;
    int32_t bounds[4] = {0, 0, 0, 0};  // left, right, top, bottom; 0 = unset
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        sumX += x;
        sumY += y;
        ++count;
        if (bounds[0] == 0 || x < bounds[0])
            bounds[0] = x;
        if (bounds[1] == 0 || x > bounds[1])
            bounds[1] = x;
        if (bounds[2] == 0 || y < bounds[2])
            bounds[2] = y;
        if (bounds[3] == 0 || y > bounds[3])
            bounds[3] = y;
    });
    if (count == 0)
        return;
    // The bounds go into bytes 0 to 7 as four 16-bit values, low byte first, in the order left,
    // right, top, bottom that Dump reads.
    if (TypeId == 9)
        for (int32_t i = 0; i < 4; ++i) {
            Data[2 * i] = uint8_t(bounds[i]);
            Data[2 * i + 1] = uint8_t(bounds[i] >> 8);
        }
    // The average is cut to a whole tile: columns 4, 5 and 7 give 16 / 3 = 5. In a bent or
    // ring-shaped room that tile can lie outside the room, hence the search below.
    const int32_t ax = int32_t(sumX / count);
    const int32_t ay = int32_t(sumY / count);
    // The map test must come first, because the spiral can leave the map and GetMapElement is
    // meant to see only tiles on it.
    const auto inRoom = [this](int32_t x, int32_t y) {
        return OpenMap->IsTileOnMap(x, y) && OpenMap->GetMapElement(uint32_t(x), uint32_t(y))->GetRoomTag() == TagId;
    };
    const auto navigable = [&](int32_t x, int32_t y) {
        return inRoom(x, y) && !OpenMap->GetMapElement(uint32_t(x), uint32_t(y))->IsRoomPlacementTile();
    };
    // The square spiral from (ax + 1, ay): legs of 1 towards larger rows,
    // 2 towards smaller columns, 2 towards smaller rows, 3 towards larger
    // columns, 3 towards larger rows, and so on; it stops once it has
    // covered the whole map.
    const auto search = [&](auto&& accept, auto* pos) {
        // If no tile is accepted anywhere, the position keeps its earlier value.
        if (accept(ax, ay)) {
            set(pos, ax, ay);
            return;
        }
        static constexpr int32_t kLeg[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
        // The average may lie at a corner of the map, so the square must reach the full map length
        // in each direction, with one tile to spare. A longest side of 85 gives 173, and a budget
        // of 173 * 173 = 29929 steps.
        const int64_t side = 2 * int64_t(std::max(OpenMap->Width, OpenMap->Height)) + 3;
        int64_t budget = side * side;
        int32_t x = ax + 1;
        int32_t y = ay;
        int32_t length = 1;
        for (int32_t leg = 0; budget > 0; ++leg) {
            for (int32_t step = 0; step < length && budget > 0; ++step, --budget) {
                if (accept(x, y)) {
                    set(pos, x, y);
                    return;
                }
                x += kLeg[leg & 3][0];
                y += kLeg[leg & 3][1];
            }
            // The first four legs test 1 + 2 + 2 + 3 = 8 tiles, exactly the ring around the
            // average; a wrong length would leave gaps or test tiles twice.
            if (leg == 0 || (leg & 1) == 0)
                ++length;
        }
    };
    // The two searches are independent. The centre may fall on a placement tile while the
    // navigation position may not, so the two can differ.
    search(inRoom, CentrePos);
    search(navigable, NavigationPos);
}

// ---------------------------------------------------------------------------
// The turn and the load's last pass.

void CRoom::PostLoad()
{
    // The tiles are handed to the manager before the hook runs, so OnPostLoad can count on that
    // step being done whenever a manager is open.
    if (OpenRoomManager)
        ForEachRoomTile(*this, [this](int32_t x, int32_t y) { OpenRoomManager->AddLoadedRoomTile(this, x, y); });
    OnPostLoad();
}
