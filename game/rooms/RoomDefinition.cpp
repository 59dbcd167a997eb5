/*
 * Turns the callback record of one room type into a filled RoomDefinition, loads its graphics and
 * works out its sell value. ApplyRecord reads the record through a RecordView, where a present
 * flag decides for most fields whether they replace what the definition holds. The type id, layout
 * kind and flag word are stored before the graphics because the choice of tile pieces depends on
 * the first two. Plain values are taken even without an engine; graphics need one. A return of 0
 * can leave a definition partly or almost wholly filled.
 */
#include "game/rooms/RoomDefinition.h"

#include <cstdio>
#include <cstring>

#include "game/bridge/EngineInterface.h"
#include "game/rooms/RoomRecordLayout.h"
#include "game/world/DefinitionRecords.h"
#include "game/world/DefinitionResources.h"
#include "game/world/GlobalVariables.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"

namespace {

using roomrecord::Field;

// Two borrowed pointers into one buffer, which must outlive the view. The readers do not look at
// the flag, so a caller that cares whether a field is present has to ask Set first.
struct RecordView {
    const uint8_t* record;  // the callback record (flags first)
    const uint8_t* values;  // its stored record

    bool Set(Field f) const { return RecordFlag(record, f.flag) != 0; }
    uint8_t U8(Field f) const { return RecordU8(values, f.offset); }
    uint16_t U16(Field f) const { return RecordU16(values, f.offset); }
    uint32_t U32(Field f) const { return RecordU32(values, f.offset); }
};

// Loads one named piece into a graphics record; a piece the engine does not
// find leaves the record empty.
void LoadPiece(CEngineInterface* engine, ResourceReference& piece, const char* name, uint8_t kind, uint32_t flags)
{
    uint32_t handle = 0;
    if (!engine->LoadResourceByName(name, kind, flags, &handle, 1, 0))
        return;
    ResourceParameters parameters;
    parameters.Kind = kind;
    parameters.Flags = flags;
    piece.Set(handle, parameters);
}

// Loads "<base><first>" to "<base><last>", both ends included. pieceOffset turns the number in the
// name into an index: numbers 1 to 9 with offset -1 fill pieces[0] to pieces[8]. The caller must
// keep n + pieceOffset inside the array.
void LoadNumbered(CEngineInterface* engine, ResourceReference* pieces, const char* base, const ResourceParameters& p,
                  int32_t first, int32_t last, int32_t pieceOffset)
{
    char name[kResourceNameBufferSize];
    for (int32_t n = first; n <= last; ++n) {
        std::snprintf(name, sizeof name, "%s%d", base, int(n));
        LoadPiece(engine, pieces[n + pieceOffset], name, p.Kind, p.Flags);
    }
}

// The tile pieces of a layout kind, named from the record's tile graphic.
void LoadTilePieces(RoomDefinition& room, CEngineInterface* engine, const RecordView& r)
{
    const ResourceDescription tile = ResourceDescription::At(r.values, roomrecord::kTileGraphic.offset);
    const ResourceParameters& p = tile.Parameters;
    const char* base = tile.Name;
    char name[kResourceNameBufferSize];
    switch (room.TileKind) {
    case 1: {
        const ResourceDescription main = ResourceDescription::At(r.values, roomrecord::kMainGraphic.offset);
        // The main graphic takes its parameters from its own description but its name from the
        // tile graphic.
        if (main.Parameters.Kind != 0)
            LoadDefinitionResource(engine, room.MainGraphic, base, main.Parameters, true);
        // An empty name must not get past this test, because cutting its last character would
        // write in front of the buffer.
        if (base[0] != 0) {
            char shorter[sizeof tile.Name];
            std::memcpy(shorter, base, sizeof shorter);
            // The name's last character is replaced by the piece number: "Part0" becomes "Part",
            // then "Part7" for TilePieces[7]. The numbers 3, 4 and 5 are not loaded for this kind,
            // so those slots stay as they were.
            shorter[std::strlen(shorter) - 1] = 0;
            for (int32_t n : {0, 1, 2, 6, 7, 8, 9}) {
                std::snprintf(name, sizeof name, "%s%d", shorter, int(n));
                LoadPiece(engine, room.TilePieces[n], name, p.Kind, p.Flags);
            }
        }
        break;
    }
    case 2: LoadNumbered(engine, room.TilePieces, base, p, 0, 3, 0); break;
    case 3: LoadNumbered(engine, room.TilePieces, base, p, 0, 8, 0); break;
    case 4: LoadNumbered(engine, room.TilePieces, base, p, 0, 2, 0); break;
    case 5: LoadNumbered(engine, room.TilePieces, base, p, 0, 9, 0); break;
    case 7:
        LoadNumbered(engine, room.TilePieces, base, p, 0, 14, 0);
        if (room.TypeId == 13) {
            LoadPiece(engine, room.WaterPiece, "Water", 2, 0x20000);
            LoadPiece(engine, room.WaterSurface, "Water", 1, 0x20000);
        }
        break;
    case 8:
        LoadNumbered(engine, room.TilePieces, base, p, 0, 3, 0);
        // The destroyed pieces have a fixed name instead of one built from the base, but share the
        // tile graphic's kind and flags.
        LoadNumbered(engine, room.DestroyedPieces, "Dungeon_Destroyed", p, 0, 5, 0);
        break;
    case 9: LoadNumbered(engine, room.TilePieces, base, p, 1, 9, -1); break;
    case 10: LoadPiece(engine, room.TilePieces[0], base, p.Kind, p.Flags); break;
    case 11:
        for (int32_t n = 0; n <= 3; ++n) {
            std::snprintf(name, sizeof name, "%s%d", base, int(n));
            LoadPiece(engine, room.TilePieces[n], name, p.Kind, p.Flags);
            // Here the word stands before the number, as in "PartDestroyed2"; kind 13 below puts
            // it behind, as in "Part2_DESTROYED".
            std::snprintf(name, sizeof name, "%s%s%d", base, "Destroyed", int(n));
            LoadPiece(engine, room.DestroyedPieces[n], name, p.Kind, p.Flags);
        }
        break;
    case 12: LoadNumbered(engine, room.TilePieces, base, p, 1, 16, -1); break;
    case 13:
        for (int32_t n = 0; n <= 6; ++n) {
            std::snprintf(name, sizeof name, "%s%d", base, int(n));
            LoadPiece(engine, room.TilePieces[n], name, p.Kind, p.Flags);
            std::snprintf(name, sizeof name, "%s%d%s", base, int(n), "_DESTROYED");
            LoadPiece(engine, room.DestroyedPieces[n], name, p.Kind, p.Flags);
        }
        break;
    // Kinds without a case, such as 0 and 6, load no tile pieces but still get their further
    // graphics below.
    default: break;
    }
    for (int32_t k = 0; k < roomrecord::kFurtherGraphicCount; ++k) {
        const ResourceDescription further = ResourceDescription::At(r.values, roomrecord::FurtherGraphic(k).offset);
        if (further.Parameters.Kind == 0)
            continue;
        // A copy, so that the extra flag for the first graphic does not touch the description.
        ResourceParameters parameters = further.Parameters;
        if (k == 0)
            parameters.Flags |= 0x80000;
        LoadDefinitionResource(engine, room.FurtherGraphics[k], further.Name, parameters, true);
    }
}

bool WholeLayoutKind(uint8_t kind)
{
    return kind == 1 || kind == 5 || kind == 7 || kind == 9 || kind == 12 || kind == 13;
}

} // namespace

// Integer arithmetic that rounds down: a cost of 75 at 50 percent sells for 37. Without level
// variables the value is 0.
int32_t RoomDefinition::GetSellValue() const
{
    const GlobalVariables* globals = GetGlobalVariables();
    const int32_t percent = globals ? globals->GetU8(104) : 0;
    return int32_t(CostPerTile) * percent / 100;
}

int32_t RoomDefinition::ApplyRecord(const uint8_t* callbackRecord, CWorld* world, CEngineInterface* engine)
{
    namespace rr = roomrecord;
    // The present flags take four bytes each and come first, so the stored values begin right
    // behind them.
    const RecordView r{callbackRecord, callbackRecord + 4 * kRoomFlagCount};
    // 1
    DefinitionChecksum = CallbackRecordChecksum(callbackRecord, size_t(kRoomCallbackSize));
    // Taken without asking its present flag, and before anything can fail, so even a refused type
    // can be told by its id.
    TypeId = r.U8(rr::kTypeId);
    // 2: a floor the world does not have refuses the whole type.
    if (r.Set(rr::kFloorTerrain)) {
        const uint8_t floor = r.U8(rr::kFloorTerrain);
        if (!world || !world->HasTerrainType(floor)) {
            // Build drops the return value, so this mark is what lets IsBuildable answer no later.
            TerrainRefused = 1;
            return 0;
        }
        FloorTerrainId = floor;
    }
    if (r.Set(rr::kFurtherByte))
        FurtherByte = r.U8(rr::kFurtherByte);
    if (r.Set(rr::kCostPerTile))
        CostPerTile = r.U16(rr::kCostPerTile);
    if (r.Set(rr::kHealthRegeneration))
        HealthRegeneration = int16_t(r.U16(rr::kHealthRegeneration));
    if (r.Set(rr::kFlagWord))
        Flags = r.U16(rr::kFlagWord);
    if (r.Set(rr::kLayoutKind))
        TileKind = r.U8(rr::kLayoutKind);
    // 3
    if (WholeLayoutKind(TileKind))
        Flags |= kRoomFlagWholeLayout;
    // The two byte copies are split off only after the layout bit has been added, so that they
    // agree with Flags: 0x0188 gives 0x88 and 0x01.
    Flags &= 0xFFFFu;
    FlagByte = uint8_t(Flags);
    SecondFlagByte = uint8_t(Flags >> 8);
    for (int32_t k = 0; k < 2; ++k)
        if (r.Set(rr::ExtraByte(k)))
            ExtraBytes[k] = r.U8(rr::ExtraByte(k));
    if (r.Set(rr::kAlternateWallItems))
        AlternateWallItems = r.U16(rr::kAlternateWallItems);
    // For object and effect ids a nonzero value stands in for the present flag, so a record cannot
    // clear an earlier id with 0. Ids 0 to 5 go to the work objects, 6 and 7 to the extra ones.
    for (int32_t k = 0; k < rr::kObjectIdCount; ++k)
        if (r.U8(rr::ObjectId(k)) != 0)
            (k < 6 ? WorkObjectTypes[k] : ExtraObjectTypes[k - 6]) = r.U8(rr::ObjectId(k));
    for (int32_t k = 0; k < rr::kEffectIdCount; ++k)
        if (r.U16(rr::EffectId(k)) != 0)
            EffectIds[k] = r.U16(rr::EffectId(k));
    // 4
    if (engine)
        LoadTilePieces(*this, engine, r);
    // 5: the colours, raised by 255 by their flag bits whether the record
    // sets them or not.
    const Field colours[3] = {rr::kLightRed, rr::kLightGreen, rr::kLightBlue};
    // Shifting the red bit by k gives the green and blue bits in turn. A stored 200 with its boost
    // bit set becomes 455, which is why the colours need 16 bits.
    for (int32_t k = 0; k < 3; ++k) {
        if (r.Set(colours[k]))
            LightColour[k] = r.U8(colours[k]);
        if (Flags & (kRoomFlagRedBoost << k))
            LightColour[k] = uint16_t(LightColour[k] + 255);
    }
    if (r.Set(rr::kLightHeight))
        LightHeight = r.U16(rr::kLightHeight);
    if (r.Set(rr::kLightIntensity))
        LightIntensity = r.U8(rr::kLightIntensity);
    if (r.Set(rr::kLightRadius))
        LightRadius = r.U32(rr::kLightRadius);
    // 6
    LightValue = (TypeId == 12 || TypeId == 15) ? 1 : 0;
    // The terrain is checked again because the floor id may not come from this record: without its
    // present flag the earlier value stands untested.
    SoundBank = world && world->HasTerrainType(FloorTerrainId) ? world->GetTerrainType(FloorTerrainId)->SoundBank : 0;
    // 7
    for (int32_t k = 0; k < rr::kTextValueCount; ++k)
        if (r.Set(rr::TextValue(k)))
            TextValues[k] = r.U16(rr::TextValue(k));
    uint8_t* bytes[3] = {&OrderKey, &KindByte, &LastByte};
    for (int32_t k = 0; k < rr::kByteValueCount; ++k)
        if (r.Set(rr::ByteValue(k)))
            *bytes[k] = r.U8(rr::ByteValue(k));
    // 8
    char base[rr::kNameSize + 1] = {};
    // The buffer is one byte longer than the field and starts zeroed, so a name that fills the
    // whole field still ends properly.
    std::memcpy(base, r.values + rr::kBaseGraphicName.offset, rr::kNameSize);
    // The name is required even when there is no engine to load it with.
    if (base[0] == 0)
        return 0;
    if (engine)
        LoadPiece(engine, BaseGraphic, base, 5, 0);
    return 1;
}
