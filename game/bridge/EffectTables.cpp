// The bridge's definition tables (loading and the twenty queries), the
// making and ending of effects, the effects' and lights' tick update and
// the bridge map they live on.
#include <algorithm>
#include <cstring>
#include <new>

#include "game/bridge/Bridge.h"
#include "game/loop/GameManager.h"
#include "game/world/DefinitionRecords.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "game/world/WorldDataReader.h"
#include "library/Log.h"

namespace {

// Prepares a table for its records. It gives 0 for a second header, a negative or too large count,
// or a failed reservation, and leaves the table as it was.
template <class Record>
int32_t OnTableHeader(BridgeDefinitionTable<Record>& table, const uint8_t* header)
{
    const int32_t count = RecordI32(header, 0);
    // A second header would reallocate under the records already placed.
    if (table.HasHeader || count < 0 || uint32_t(count) > kBridgeDefinitionTableLimit)
        return 0;
    try {
        // The room is reserved up front, and OnTableRecord stops at the announced count, so its
        // insertions stay within it.
        table.Records.reserve(size_t(count));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    table.Allocated = uint32_t(count);
    table.HasHeader = true;
    return 1;
}

// Sorted insertion from the top: the records whose id is not below the new
// one move up by one, and the new record is built in the gap.
template <class Record>
int32_t OnTableRecord(BridgeDefinitionTable<Record>& table, const uint8_t* record, uint16_t id, CEngineInterface* engine)
{
    // A record before the header or beyond the announced count is dropped, but answered with 1
    // like a placed one.
    if (!table.HasHeader || table.Used() >= table.Allocated)
        return 1;
    size_t place = table.Records.size();
    // Equal ids move up as well, so a later record goes before earlier ones of the same id. A new
    // 5 among 3, 5, 5, 9 lands at index 1, and IndexOf then finds it first.
    while (place > 0 && table.Records[place - 1].Id >= id)
        --place;
    Record filled;
    filled.Fill(record, engine);
    // Fill has to come first, as it supplies the record's checksum. Being a sum, the table's
    // checksum does not depend on the order of the records.
    table.Checksum += filled.Checksum;
    table.Records.insert(table.Records.begin() + std::ptrdiff_t(place), std::move(filled));
    return 1;
}

int32_t OnElementHeader(const uint8_t* header, void* user)
{
    return OnTableHeader(static_cast<CBridge*>(user)->EffectElements, header);
}

int32_t OnElementRecord(const uint8_t* record, void* user)
{
    CBridge* bridge = static_cast<CBridge*>(user);
    // The id is read from the raw bytes, past the leading flags of 4 bytes each, because the
    // record's place is needed before the record is filled.
    const uint16_t id = RecordU16(record + 4 * kEffectElementFlagCount, kEffectElementIdOffset);
    return OnTableRecord(bridge->EffectElements, record, id, bridge->GetNext());
}

int32_t OnEffectHeader(const uint8_t* header, void* user)
{
    return OnTableHeader(static_cast<CBridge*>(user)->Effects, header);
}

int32_t OnEffectRecord(const uint8_t* record, void* user)
{
    CBridge* bridge = static_cast<CBridge*>(user);
    const uint16_t id = RecordU16(record + 4 * kEffectFlagCount, kEffectIdOffset);
    return OnTableRecord(bridge->Effects, record, id, bridge->GetNext());
}

// The lowest id, since the table is sorted; 0 stands for an empty table.
template <class Record>
uint16_t FirstId(const BridgeDefinitionTable<Record>& t)
{
    return t.Records.empty() ? 0 : t.Records.front().Id;
}

template <class Record>
int64_t IndexOf(const BridgeDefinitionTable<Record>& t, uint16_t id)
{
    for (size_t i = 0; i < t.Records.size(); ++i)
        if (t.Records[i].Id == id)
            return int64_t(i);
    return -1;
}

// Wraps round: among 3, 5, 9 the id after 9 is 3, and a single record follows itself. A caller
// walking the table must stop when it is back at its first id. An unknown id gives 0, which also
// keeps the division below away from an empty table.
template <class Record>
uint16_t NextId(const BridgeDefinitionTable<Record>& t, uint16_t id)
{
    const int64_t i = IndexOf(t, id);
    if (i < 0)
        return 0;
    return t.Records[size_t(i + 1) % t.Records.size()].Id;
}

// The mirror of NextId: among 3, 5, 9 the id before 3 is 9.
template <class Record>
uint16_t PreviousId(const BridgeDefinitionTable<Record>& t, uint16_t id)
{
    const int64_t i = IndexOf(t, id);
    if (i < 0)
        return 0;
    return t.Records[i == 0 ? t.Records.size() - 1 : size_t(i - 1)].Id;
}

template <class Record>
uint16_t IdAt(const BridgeDefinitionTable<Record>& t, int32_t index)
{
    return index >= 0 && uint32_t(index) < t.Used() ? t.Records[size_t(index)].Id : 0;
}

CWorld* WorldOfBridge(const CBridge& bridge)
{
    return bridge.GameManager ? bridge.GameManager->World : nullptr;
}

// A chain of effects longer than the thing table can hold makes nothing
// more; it also ends a chain that loops back.
constexpr int32_t kChainLimit = kBridgeThingSlots;

} // namespace

// Fills both tables from one file. The reader calls the handlers above with this bridge as their
// user pointer, and they insert straight into the tables, so records placed before a failure stay
// there.
int32_t CBridge::LoadEffectFile(const char* name)
{
    WorldDataReader reader;
    reader.Clear();
    reader.EffectElement.Header = &OnElementHeader;
    reader.EffectElement.Record = &OnElementRecord;
    reader.EffectElement.User = this;
    reader.Effect.Header = &OnEffectHeader;
    reader.Effect.Record = &OnEffectRecord;
    reader.Effect.User = this;
    WorldDataResult result = WorldDataResult::Ok;
    if (reader.ReadFile(name, &result))
        return 1;
    if (result == WorldDataResult::NotFound) {
        // A data set without effects shows none.
        LogMessage("Effect file %s is missing: no effects of it\n", name ? name : "");
        return 1;
    }
    return 0;
}

uint16_t CBridge::GetFirstEffectElementId() { return FirstId(EffectElements); }
uint16_t CBridge::GetNextEffectElementId(uint16_t id) { return NextId(EffectElements, id); }
uint16_t CBridge::GetPreviousEffectElementId(uint16_t id) { return PreviousId(EffectElements, id); }
uint16_t CBridge::GetEffectElementIdAt(int32_t index) { return IdAt(EffectElements, index); }
// Only order 0 finds anything, namely the lowest id.
uint16_t CBridge::FindEffectElementIdByOrder(int32_t order) { return order == 0 ? FirstId(EffectElements) : 0; }
int32_t CBridge::HasEffectElement(uint16_t id) { return EffectElements.Find(id) ? 1 : 0; }
const EffectElementDescriptor* CBridge::FindEffectElement(uint16_t id) { return EffectElements.Find(id); }
int32_t CBridge::GetEffectElementCount() { return int32_t(EffectElements.Used()); }
int32_t CBridge::GetEffectElementCapacity() { return int32_t(EffectElements.Allocated); }
uint32_t CBridge::GetEffectElementChecksum() { return EffectElements.Checksum; }
uint16_t CBridge::GetFirstEffectId() { return FirstId(Effects); }
uint16_t CBridge::GetNextEffectId(uint16_t id) { return NextId(Effects, id); }
uint16_t CBridge::GetPreviousEffectId(uint16_t id) { return PreviousId(Effects, id); }
uint16_t CBridge::GetEffectIdAt(int32_t index) { return IdAt(Effects, index); }
uint16_t CBridge::FindEffectIdByOrder(int32_t order) { return order == 0 ? FirstId(Effects) : 0; }
int32_t CBridge::HasEffect(uint16_t id) { return Effects.Find(id) ? 1 : 0; }
const EffectDescriptor* CBridge::FindEffect(uint16_t id) { return Effects.Find(id); }
int32_t CBridge::GetEffectCount() { return int32_t(Effects.Used()); }
int32_t CBridge::GetEffectCapacity() { return int32_t(Effects.Allocated); }
uint32_t CBridge::GetEffectChecksum() { return Effects.Checksum; }

// ---------------------------------------------------------------------------
// Effects.

int32_t CBridge::CreateEffect(int32_t effectId, uint16_t player, const CFixedVector& position,
                              const CFixedVector& secondPosition, int16_t yaw, CEffect** out)
{
    // Cleared before anything can fail, so a caller never reads a stale pointer after a 0.
    if (out)
        *out = nullptr;
    CEffect* first = nullptr;
    uint16_t made[64];
    int32_t madeCount = 0;
    uint16_t id = uint16_t(effectId);
    // Follows the descriptors' links, each link making one effect at the same place, until an id
    // of 0. The free slots are counted again for each link because each effect made can use them
    // up.
    for (int32_t link = 0; Connected && id != 0 && link < kChainLimit && BridgeThings::FreeCount() > 0; ++link) {
        // A chain that comes back to an id it made in this call stops.
        if (std::find(made, made + madeCount, id) != made + madeCount)
            break;
        const EffectDescriptor* descriptor = FindEffect(id);
        if (!descriptor)
            break;
        void* memory = AllocThing(sizeof(CEffect));
        if (!memory)
            break;
        // Built in memory of the bridge's own heap, so it must end through DestroyEffect and not
        // through delete.
        CEffect* effect = new (memory) CEffect();
        effect->Init(*descriptor, player, position, secondPosition, yaw);
        // Each effect goes to the head of the list, so a chain of A, B and C is listed as C, B, A.
        // The caller still gets A.
        effect->Previous = nullptr;
        effect->Next = EffectList;
        if (EffectList)
            EffectList->Previous = effect;
        EffectList = effect;
        if (!first)
            first = effect;
        // Once 64 ids are remembered, the next effect made ends the chain, as its id could no
        // longer be checked for a repeat.
        if (madeCount < int32_t(std::size(made)))
            made[madeCount++] = id;
        else
            break;
        id = descriptor->NextEffect;
    }
    if (out)
        *out = first;
    // A chain that breaks off after its first effect still counts as a success.
    return first ? 1 : 0;
}

// Makes the effect only where the local view may show it: effects must be on, the point on the map
// and not blocked, and the place both in view and seen. A refusal gives 0 and a null pointer.
int32_t CBridge::CreateEffectIfVisible(int32_t effectId, uint16_t player, const CFixedVector& position,
                                       const CFixedVector& secondPosition, int16_t yaw, CEffect** out)
{
    if (out)
        *out = nullptr;
    if (EffectsOff || !Connected)
        return 0;
    if (position.x < 0 || position.y < 0 || !GetBridgeCellAtPoint(position))
        return 0;
    CWorld* world = WorldOfBridge(*this);
    if (world && world->IsPointBlocked(position))
        return 0;
    const EffectDescriptor* descriptor = FindEffect(uint16_t(effectId));
    if (!descriptor)
        return 0;
    // The flag waives only this view test; the test for a seen place below still applies. The
    // radius of 4096 is one tile.
    if (!(descriptor->Flags & kEffectAlwaysCreate) && !IsSphereVisible(position, 4096))
        return 0;
    // Three ways to count as seen, tried in turn: one of these camera modes, a tile inside the
    // reveal circle, or the bit in the map element's owner word. The shift by 12 turns a position
    // into a tile: 10000 lies in tile 2.
    bool seen = Camera.Mode == 2 || Camera.Mode == 10 || Camera.Mode == 11;
    if (!seen && IsTileInRevealCircle(position.x >> 12, position.y >> 12))
        seen = true;
    if (!seen && world)
        if (const MapElement* element = world->GetMapElementAtPoint(position))
            seen = (element->OwnerWord & 0x2000) != 0;
    if (!seen)
        return 0;
    return CreateEffect(effectId, player, position, secondPosition, yaw, out);
}

int32_t CBridge::CreateEffectAt(int32_t effectId, uint16_t player, const CFixedVector& position, int16_t yaw,
                                CEffect** out)
{
    return CreateEffectIfVisible(effectId, player, position, position, yaw, out);
}

// The handle is only compared and not read through, so a pointer to an effect already gone gives
// null as long as no live effect has that address.
CEffect* CBridge::FindEffectObject(const void* effect) const
{
    for (CEffect* e = EffectList; e; e = e->Next)
        if (e == effect)
            return e;
    return nullptr;
}

void CBridge::DestroyEffect(CEffect* handle)
{
    CEffect* effect = FindEffectObject(handle);
    if (!effect)
        return;
    // The effect leaves the list before Destroy runs, because Destroy can bring an end effect to
    // the head and must find the links in order.
    if (effect->Previous)
        effect->Previous->Next = effect->Next;
    else
        EffectList = effect->Next;
    if (effect->Next)
        effect->Next->Previous = effect->Previous;
    effect->Next = effect->Previous = nullptr;
    effect->Destroy();
    // The destructor is called by hand because the object was built in place; the memory goes back
    // only after it.
    effect->~CEffect();
    FreeThing(effect);
}

// Works in three passes: effects are updated and marked as finished, then lights are updated and
// removed, then finished effects are removed. Keeping removal apart means no effect is freed while
// the first walk still stands on it.
void CBridge::UpdateEffects(int32_t n)
{
    if (n <= 0)
        return;
    for (CEffect* effect = EffectList; effect; effect = effect->Next)
        if (!effect->Update(n))
            effect->Finish();
    for (CLight* light = LightList; light;) {
        // Taken before the light can be freed.
        CLight* next = light->Next;
        if (!light->Update()) {
            light->Finish();
            DestroyLight(light);
        }
        light = next;
    }
    for (CEffect* effect = EffectList; effect;) {
        CEffect* next = effect->Next;
        // A finished effect stays until its last element is gone, so the elements can live out
        // their time.
        if (effect->IsFinished() && !effect->Elements) {
            DestroyEffect(effect);
            // An end effect goes to the head; the walk keeps its place.
        }
        effect = next;
    }
}

void CBridge::DestroyAllEffectsAndLights()
{
    DestroyLightHandle(HandLight);
    DestroyLightHandle(LevelLight1);
    DestroyLightHandle(LevelLight2);
    DestroyLightHandle(TorchLight);
    const int32_t effectsOff = EffectsOff;
    EffectsOff = 1;  // no end effects while everything goes
    // Each call unlinks the head, so the loop ends only if nothing new is put there; the switch
    // above sees to that.
    while (EffectList)
        DestroyEffect(EffectList);
    // The earlier setting returns, so effects that were off before stay off.
    EffectsOff = effectsOff;
    while (LightList)
        DestroyLight(LightList);
    // The players' looks belong to the level that ends with them.
    PlayerTorches.clear();
}

void* CBridge::AllocThing(size_t size)
{
    // The 8 extra bytes cover the larger of the two offsets below.
    uint8_t* block = static_cast<uint8_t*>(EffectHeap.Alloc(size + 8));
    if (!block)
        return nullptr;
    // The offset from the block to the thing sits in the 4 bytes before it.
    const uint32_t offset = (reinterpret_cast<uintptr_t>(block) & 7u) == 0 ? 8u : 4u;
    // Brings the thing to a multiple of 8 from a block aligned to 4: a block at 16 gives 24 with
    // offset 8, and a block at 20 gives 24 with offset 4. Both leave 4 bytes in front for the
    // offset.
    uint8_t* thing = block + offset;
    std::memcpy(thing - 4, &offset, 4);
    return thing;
}

// Reads back the offset to find the block the heap handed out. Only pointers from AllocThing may
// come here, since the 4 bytes before others hold no offset.
void CBridge::FreeThing(void* thing)
{
    if (!thing)
        return;
    uint8_t* bytes = static_cast<uint8_t*>(thing);
    uint32_t offset = 0;
    std::memcpy(&offset, bytes - 4, 4);
    EffectHeap.Free(bytes - offset);
}

int32_t CBridge::CreateBridgeMap(int32_t width, int32_t height)
{
    // The old map goes first, so a refused size or a failed allocation leaves no map at all.
    FreeBridgeMap();
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return 0;
    const size_t count = size_t(width) * size_t(height);
    // The trailing brackets set the cells to 0, so the new map starts with nothing linked.
    MapCells = new (std::nothrow) uint16_t[count]();
    if (!MapCells)
        return 0;
    MapWidth = width;
    MapHeight = height;
    MapAllocated = 1;
    return 1;
}

void CBridge::FreeBridgeMap()
{
    // Things linked into the map are unlinked first.
    for (CEffect* effect = EffectList; effect; effect = effect->Next) {
        // Only the marks are cleared, not the chains in the cells, as the cells go as a whole
        // below. A mark left set would claim a place in a map that no longer exists.
        effect->Flags &= uint8_t(~kBridgeThingLinked);
        for (CEffectElement* e = effect->Elements; e; e = e->Next)
            e->Flags &= uint8_t(~kBridgeThingLinked);
    }
    for (CLight* light = LightList; light; light = light->Next)
        light->Flags &= uint8_t(~kBridgeThingLinked);
    // Deleting null does nothing, so this also runs when there is no map, as on the first
    // CreateBridgeMap.
    delete[] MapCells;
    MapCells = nullptr;
    MapWidth = 0;
    MapHeight = 0;
    MapAllocated = 0;
}
