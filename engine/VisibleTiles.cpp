/*
 * Keeps a hashed cache of tile records and carries the tiles in view through a frame. A footprint
 * of the view is scanned into the visible list, the refresh builds vertex blocks, primitives and
 * lights for those tiles and the ones around them, the light gathering gives each visible tile its
 * nearest lights, and drawing submits the primitives and empties the list. The calls have to come
 * in that order, with the freeing of stale records last, because each stage reads pointers that
 * the stage before it stored in the records. A record survives as long as it is looked up through
 * the creating lookup in each frame; the first frame without such a lookup ends with the record
 * freed. Content made by the builder or the surface sink lands on whichever record is current at
 * that moment.
 */
#include "engine/VisibleTiles.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "engine/EngineDevice.h"
#include "engine/EngineHeap.h"
#include "engine/EngineInterface.h"
#include "engine/EngineRounding.h"
#include "engine/EngineWorldView.h"
#include "engine/PCEngineInterface.h"
#include "engine/ProceduralTileMesh.h"
#include "engine/RenderQueue.h"
#include "engine/StaticGeometry.h"
#include "engine/WorldPrimitives.h"

namespace {

// Head of a doubly linked list threaded through FrameNext and FramePrevious. No record points back
// at the list itself, so assigning one FrameList to another moves the whole chain.
struct FrameList {
    TileRecord* Head = nullptr;
};

// A record sits in one hash bucket and one frame list, and may also be on the visible and the
// prepared list. Each list has its own link field, so membership in one does not disturb the
// others.
struct TileState {
    TileRecord* Buckets[kTileBuckets] = {};
    FrameList Current;
    FrameList Previous;
    // New tiles go in at the tail, which keeps the order of the scan. GatherTileLights profits
    // from that order when neighbours in a row follow each other.
    TileRecord* VisibleHead = nullptr;
    TileRecord* VisibleTail = nullptr;
    // Records that own a second block this frame, linked through NextPrepared until
    // FreeStaleTileRecords empties the list.
    TileRecord* Prepared = nullptr;
    // Receives everything handed to the Add functions below; while it is null those functions free
    // what they are given.
    TileRecord* CurrentRecord = nullptr;
    int32_t RecordCount = 0;
    // One random state for all lights, so the order of FlickerLight calls decides which light gets
    // which value.
    uint32_t FlickerSeed = 0;
    TileWalkSource Source;
    // Footprint marks round the eye tile for FillVisibleTilesOccluded. It must be all zero between
    // calls, because marking only ever writes ones.
    uint8_t Footprint[kFootprintGrid * kFootprintGrid] = {};
};

TileState g_tiles;

// Stamps are compared for equality to do work once a frame, and by size to see whether a tile was
// built after another tile gathered its lights.
uint32_t CurrentStamp()
{
    return GetEngineFrameTiming().FrameStamp;
}

// Takes a record off whichever frame list holds it.
void Unlink(TileRecord* record)
{
    // With no predecessor the record is a list head, and the stamp does not have to be consulted:
    // comparing against both heads shows which list to shorten.
    if (record->FramePrevious)
        record->FramePrevious->FrameNext = record->FrameNext;
    else if (g_tiles.Current.Head == record)
        g_tiles.Current.Head = record->FrameNext;
    else if (g_tiles.Previous.Head == record)
        g_tiles.Previous.Head = record->FrameNext;
    if (record->FrameNext)
        record->FrameNext->FramePrevious = record->FramePrevious;
    record->FrameNext = record->FramePrevious = nullptr;
}

// The record must already be off its frame list, since both of its links are overwritten here.
void PushFront(FrameList& list, TileRecord* record)
{
    record->FramePrevious = nullptr;
    record->FrameNext = list.Head;
    if (list.Head)
        list.Head->FramePrevious = record;
    list.Head = record;
}

// The record is on the current list exactly when its use stamp is the
// current one; otherwise it is on the previous list.
void Touch(TileRecord* record)
{
    const uint32_t stamp = CurrentStamp();
    if (record->UseStamp == stamp)
        return;
    Unlink(record);
    PushFront(g_tiles.Current, record);
    record->UseStamp = stamp;
}

// The link is read before the destructor call because the item is not touched afterwards. The head
// is a reference, so the owner is left with an empty list.
template <class T>
void FreePrimitiveList(T*& head)
{
    while (head) {
        T* next = static_cast<T*>(head->Next);
        head->Destructor(1);
        head = next;
    }
}

// Lights are plain heap blocks: no destructor runs, and the next pointer has to be saved before
// the block goes.
void FreeLightList(EngineLight*& head)
{
    while (head) {
        EngineLight* next = head->Next;
        EngineFree(head);
        head = next;
    }
}

// Clears the owner's pointer as well, so a second call does nothing. Copies of the address in the
// FirstSet or SecondSet of neighbouring records are not cleared and must be refilled before they
// are used.
void FreeBlock(Vector3*& block)
{
    if (block)
        EngineFree(block);
    block = nullptr;
}

// Returns one lattice of unwritten memory, or null when the heap gives none. The caller has to
// fill it.
Vector3* NewBlock()
{
    return static_cast<Vector3*>(EngineAlloc(sizeof(Vector3) * kWarpLatticePoints));
}

// Leaves the build flags alone: Rebuild clears them itself, and RefreshVisibleTiles sets them
// again through BuildStatic.
void FreeStaticContent(TileRecord* record)
{
    FreePrimitiveList(record->StaticPrimitives);
    FreeLightList(record->StaticLights);
    // The gathered list may point at the lights just freed.
    record->Lights.StaticCount = 0;
    // Zero means never gathered, so GatherTileLights collects the static lights afresh whatever
    // the neighbours' build stamps say.
    record->LightStamp = 0;
}

void FreeRecordContent(TileRecord* record)
{
    FreeStaticContent(record);
    FreePrimitiveList(record->DynamicPrimitives);
    FreeLightList(record->ThingLights);
    FreeBlock(record->FirstBlock);
    FreeBlock(record->SecondBlock);
    // Otherwise a later Add call would link its item into a record that no longer exists.
    if (g_tiles.CurrentRecord == record)
        g_tiles.CurrentRecord = nullptr;
}

// Walks the address of each link rather than the records, so the first record of a bucket and a
// later one are removed in the same way. A record that is not in the bucket is ignored.
void RemoveFromBucket(TileRecord* record)
{
    TileRecord** link = &g_tiles.Buckets[TileBucket(record->X, record->Y)];
    while (*link && *link != record)
        link = &(*link)->NextInBucket;
    if (*link)
        *link = record->NextInBucket;
}

// The explicit destructor call matches the placement new in FindOrCreateTileRecord. The caller
// takes the record out of its bucket and lists, or discards those as a whole.
void FreeRecord(TileRecord* record)
{
    FreeRecordContent(record);
    record->~TileRecord();
    EngineFree(record);
    --g_tiles.RecordCount;
}

// Off the map a tile counts as solid.
bool ReadSolid(int32_t x, int32_t y)
{
    // With a world view set, it alone decides; otherwise the engine's own query is asked.
    if (CEngineWorldView* world = g_tiles.Source.World)
        return !world->IsTileOnMap(x, y) || world->IsTileBlocked(x, y);
    // Starts at solid, so a query that writes nothing leaves the tile blocked.
    int32_t solid = 1;
    IsTileSolid(x, y, &solid);
    return solid != 0;
}

// Returns a copy, with the source's own inputs taking precedence over the engine's.
TileMeshInputs MeshInputs()
{
    return g_tiles.Source.MeshInputs ? *g_tiles.Source.MeshInputs : GetEngineTileMeshInputs();
}

// The first blocks of the tile's 3 x 3 neighbourhood, without making
// records: the warp grid the tile's content is built through.
void FillFirstSetFromExisting(TileRecord* record)
{
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t r = 0; r < 3; ++r) {
            // The set has a stride of four with three entries used in each column, so the tile
            // itself (c = 1, r = 1) is entry 5 and its right-hand neighbour (c = 2, r = 1) is
            // entry 9. The plain lookup does not mark the neighbours as used.
            const TileRecord* n = FindTileRecord(record->X + c - 1, record->Y + r - 1);
            record->FirstSet[c * 4 + r] = n ? n->FirstBlock : nullptr;
        }
}

// Directs later Add calls to this record and puts its surroundings in the warp grid. A visible
// tile's set is left to RefreshVisibleTiles, which also creates missing neighbours; other tiles
// make do with the blocks that exist.
void MakeCurrent(TileRecord* record)
{
    g_tiles.CurrentRecord = record;
    if (!(record->Flags & kTileInVisibleSet))
        FillFirstSetFromExisting(record);
    // The origin is one tile less in x and y because entry 0 of the set belongs to the neighbour
    // at (-1, -1).
    SetWarpGrid(GetWorldPrimitiveState().CurrentWarp, record->FirstSet, float(record->X - 1),
                float(record->Y - 1));
}

// Only throws content away and reads the solidity again, since the map may have changed. With the
// build flags cleared, the caller's next checks start the actual build.
void Rebuild(TileRecord* record)
{
    FreeStaticContent(record);
    record->Flags &= ~(kTileBuiltForDrawing | kTileStaticBuilt | kTileRebuild | kTileSolid);
    if (ReadSolid(record->X, record->Y))
        record->Flags |= kTileSolid;
}

// Mode 0 builds a tile for drawing, mode 1 one that is only near a visible tile. The record is
// made current first so that what the builder adds ends up on it.
void BuildStatic(TileRecord* record, int32_t mode)
{
    MakeCurrent(record);
    if (CBridgeInterface* builder = g_tiles.Source.Builder)
        builder->BuildTileBlock(record->X, record->Y, mode);
    // Mode 1 leaves kTileBuiltForDrawing unset. If the tile comes into view later, step 3 of
    // RefreshVisibleTiles sees that, drops this content and builds again in mode 0.
    record->Flags |= mode == 0 ? (kTileBuiltForDrawing | kTileStaticBuilt) : kTileStaticBuilt;
    // GatherTileLights compares this with the LightStamp of the tiles around and collects their
    // static lights again when it is newer.
    record->StaticBuildStamp = CurrentStamp();
}

// The first vertex block: what the mesh code builds (a tremor's shaken
// lattice), else the undisplaced lattice, asked for again the next frame.
void EnsureFirstBlock(TileRecord* record, const TileMeshInputs& in)
{
    const uint32_t stamp = CurrentStamp();
    if (record->FirstBlock && !(record->Flags & kTileFirstBlockStandIn))
        return;
    if (record->FirstBlock && record->FirstBlockStamp == stamp)
        return;
    record->FirstBlockStamp = stamp;
    Vector3 built[kWarpLatticePoints];
    const bool shaken = BuildWallBlock(in, record->X, record->Y, built);
    if (!record->FirstBlock)
        record->FirstBlock = NewBlock();
    if (!record->FirstBlock)
        return;
    if (shaken) {
        CopyWarpLattice(record->FirstBlock, built);
        record->Flags &= ~kTileFirstBlockStandIn;
    } else if (!(record->Flags & kTileFirstBlockStandIn)) {
        InitWarpLattice(record->FirstBlock, record->X, record->Y);
        record->Flags |= kTileFirstBlockStandIn;
    }
}

// Second blocks last one frame. FreeStaleTileRecords frees them, so the first request of the next
// frame builds them anew.
void EnsureSecondBlock(TileRecord* record, const TileMeshInputs& in)
{
    if (record->SecondBlock)
        return;
    record->SecondBlock = NewBlock();
    if (!record->SecondBlock)
        return;
    BuildShapedWallBlock(in, record->X, record->Y, record->SecondBlock);
    record->Flags |= kTileHasSecondBlock;
    // The list is singly linked, and entering a record twice would cut it short or close it into a
    // loop.
    if (!(record->Flags & kTileInPreparedList)) {
        record->Flags |= kTileInPreparedList;
        record->NextPrepared = g_tiles.Prepared;
        g_tiles.Prepared = record;
    }
}

// Gives the 3 x 3 tiles round the record complete second sets. For a record at (10, 10) the outer
// tiles run from 9 to 11 and their neighbours from 8 to 12, so 25 tiles take part.
void PrepareNeighbourData(TileRecord* record, const TileMeshInputs& in)
{
    EnsureSecondBlock(record, in);
    // The flag is still unset when the block could not be allocated. The sets are then left alone,
    // and DrawVisibleTiles goes by the flag of each tile.
    if (!(record->Flags & kTileHasSecondBlock))
        return;
    for (int32_t dx = -1; dx <= 1; ++dx)
        for (int32_t dy = -1; dy <= 1; ++dy) {
            TileRecord* t = FindOrCreateTileRecord(record->X + dx, record->Y + dy);
            if (!t || (t->Flags & kTileNeighboursPrepared))
                continue;
            // Set before the inner loop and good for the whole frame, so overlapping
            // neighbourhoods of visible tiles do not repeat the work.
            t->Flags |= kTileNeighboursPrepared;
            for (int32_t c = 0; c < 3; ++c)
                for (int32_t r = 0; r < 3; ++r) {
                    // The middle of the set is t itself. Once it has its block it is on the
                    // prepared list, through which this frame's flags are cleared again.
                    TileRecord* n = FindOrCreateTileRecord(t->X + c - 1, t->Y + r - 1);
                    if (n)
                        EnsureSecondBlock(n, in);
                    t->SecondSet[c * 4 + r] = n ? n->SecondBlock : nullptr;
                }
        }
}

// Uses the lookup that neither creates nor touches a record, so asking about a tile does not keep
// it alive.
bool IsVisibleTile(int32_t x, int32_t y)
{
    const TileRecord* record = FindTileRecord(x, y);
    return record && (record->Flags & kTileInVisibleSet);
}

// Renews what changes from frame to frame on one tile: the dynamic primitives, the thing lights
// and the flicker. A tile outside the visible set also gets its static content here, mostly so
// that its lights can reach visible tiles.
void UpdateTile(TileRecord* record)
{
    const uint32_t stamp = CurrentStamp();
    // The areas refreshed round visible tiles overlap. Without this stamp, a shared tile would be
    // built several times and its lights would flicker several times a frame.
    if (record->UpdateStamp == stamp)
        return;
    record->UpdateStamp = stamp;
    FreePrimitiveList(record->DynamicPrimitives);
    FreeLightList(record->ThingLights);
    // The list may still point at thing lights freed by the line above.
    record->Lights.DynamicCount = 0;
    MakeCurrent(record);
    for (EngineLight* light = record->StaticLights; light; light = light->Next)
        if (light->TypeFlags & kLightFlicker)
            FlickerLight(*light);
    const bool visible = (record->Flags & kTileInVisibleSet) != 0;
    // Visible tiles get their static content from steps 1 and 3 of RefreshVisibleTiles, in mode 0.
    // Building them here in mode 1 would leave content that has to be thrown away again.
    if (!visible) {
        if (record->Flags & kTileRebuild)
            Rebuild(record);
        if (!(record->Flags & kTileStaticBuilt))
            BuildStatic(record, 1);
    }
    MakeCurrent(record);
    // The mode has the same meaning as for the static build: 0 for a visible tile, 1 for one
    // beside it.
    if (CBridgeInterface* builder = g_tiles.Source.Builder)
        builder->BuildTileBlockFull(record->X, record->Y, visible ? 0 : 1);
}

// The generated surfaces of the tile being built become its primitives.
class TileRecordSurfaceSink : public CTileSurfaceSink {
public:
    void AddTileHeightField(const TileHeightFieldDesc& s) override
    {
        const Vector3 origin{float(s.TileX), float(s.TileY), 0.0f};
        // A static field stays until the tile's static content is freed, while a dynamic one is
        // dropped at the tile's next update.
        if (s.Static) {
            auto* field = NewWorldPrimitive<CEngineStaticHeightField>(
                origin, s.Subdivisions, s.Reversed, s.Heights.data(), s.Normals.data(), int32_t(s.Texture), s.Flags,
                0, s.Colour);
            // A null from a failed creation needs no test here, because the Add functions ignore
            // null.
            AddStaticPrimitive(field);
        } else {
            auto* field = NewWorldPrimitive<CEngineDynamicHeightField>(
                origin, s.Subdivisions, s.Heights.data(), s.Normals.data(), int32_t(s.Texture),
                int32_t(s.BumpTexture), int32_t(s.EnvironmentTexture), s.Flags, s.Alpha, s.Colour,
                s.AnimationPhase);
            AddDynamicPrimitive(field);
        }
    }
};

// Holds no data of its own, so a single instance serves all tiles. It is installed only while
// RefreshVisibleTiles runs.
TileRecordSurfaceSink g_surfaceSink;

// Both grids are set from the FirstSet and SecondSet arrays inside records, so they must not
// outlive the records or their blocks.
void ForgetWarpGrids()
{
    WorldPrimitiveState& state = GetWorldPrimitiveState();
    state.CurrentWarp = WarpGrid{};
    state.SecondWarp = WarpGrid{};
}

void AppendVisible(TileRecord* record)
{
    // The single NextVisible link allows one place in the list, so a tile that is already in it is
    // passed over.
    if (record->Flags & kTileInVisibleSet)
        return;
    record->Flags |= kTileInVisibleSet;
    record->NextVisible = nullptr;
    if (g_tiles.VisibleTail)
        g_tiles.VisibleTail->NextVisible = record;
    else
        g_tiles.VisibleHead = record;
    g_tiles.VisibleTail = record;
}

// The flags have to be cleared along the chain before the heads are dropped, or AppendVisible
// would refuse these tiles in the next fill.
void ResetVisibleSet()
{
    for (TileRecord* r = g_tiles.VisibleHead; r; r = r->NextVisible)
        r->Flags &= ~kTileInVisibleSet;
    g_tiles.VisibleHead = g_tiles.VisibleTail = nullptr;
}

// Calls row(y, left, right) for every tile row of the polygon with its
// inclusive span, the edges walked in 16.16 fixed point.
template <class Row>
void ScanFootprint(const ViewFootprint& footprint, int32_t rowMin, int32_t rowMax, Row row)
{
    const int32_t n = footprint.Count;
    if (n <= 0)
        return;
    int32_t top = footprint.Y[0];
    int32_t bottom = footprint.Y[0];
    for (int32_t i = 1; i < n; ++i) {
        top = std::min(top, footprint.Y[i]);
        bottom = std::max(bottom, footprint.Y[i]);
    }
    // Limiting the rows before the loop bounds the work, however far the polygon reaches.
    top = std::max(top, rowMin);
    bottom = std::min(bottom, rowMax);
    for (int32_t y = top; y <= bottom; ++y) {
        // An inverted span stands for empty; the first edge that crosses the row replaces both
        // ends.
        int64_t left = INT64_MAX;
        int64_t right = INT64_MIN;
        for (int32_t i = 0; i < n; ++i) {
            // The last point connects back to the first and closes the polygon.
            const int32_t j = (i + 1) % n;
            int64_t x0 = footprint.X[i], y0 = footprint.Y[i];
            int64_t x1 = footprint.X[j], y1 = footprint.Y[j];
            // Ordered by y, the edge has a positive divisor and its row test needs only one form.
            if (y0 > y1) {
                std::swap(x0, x1);
                std::swap(y0, y1);
            }
            // Both end rows belong to the edge. A corner is thus counted by two edges, which
            // changes nothing under minimum and maximum.
            if (y < y0 || y > y1)
                continue;
            // A horizontal edge contributes both ends and is kept away from the division by its
            // height of zero.
            if (y1 == y0) {
                left = std::min(left, std::min(x0, x1) * 65536);
                right = std::max(right, std::max(x0, x1) * 65536);
                continue;
            }
            // For an edge from (2, 0) to (5, 4) at y = 2 this is 131072 + 196608 * 2 / 4 = 229376,
            // which is 3.5 in 16.16 and becomes tile 3 below.
            const int64_t x16 = x0 * 65536 + (x1 - x0) * 65536 * (y - y0) / (y1 - y0);
            left = std::min(left, x16);
            right = std::max(right, x16);
        }
        if (left > right)
            continue;
        // Floor of a 16.16 value (an arithmetic shift of a negative value).
        const int64_t l = left >= 0 ? left / 65536 : -((-left + 65535) / 65536);
        // With -98304, which is -1.5, the result is -((98304 + 65535) / 65536) = -2, where plain
        // division would cut to -1.
        const int64_t r = right >= 0 ? right / 65536 : -((-right + 65535) / 65536);
        row(y, int32_t(l), int32_t(r));
    }
}

// Angles: 2^24 a turn.
constexpr int64_t kTurn = int64_t(1) << 24;
constexpr int64_t kHalfTurn = kTurn / 2;

// The arguments of the arctangent are swapped, so angle 0 points along +y and angles grow towards
// +x. Direction (1, 0) gives a quarter turn, 4194304; (-1, 0) gives -4194304, which wraps to
// 12582912.
int64_t DirectionOf(double dx, double dy)
{
    const double turns = std::atan2(dx, dy) / (2.0 * 3.14159265358979323846);
    int64_t a = int64_t(std::floor(turns * double(kTurn)));
    a %= kTurn;
    if (a < 0)
        a += kTurn;
    return a;
}

// The open directions round the eye: sorted, disjoint [from, to) spans of
// 0 .. 2^24.
class OpenAngles {
public:
    void Reset()
    {
        m_spans.clear();
        m_spans.push_back({0, kTurn});
    }
    void Clear() { m_spans.clear(); }
    // Accepts a range that runs below 0 or past a full turn and tests it in two parts. From -100
    // to 300, for instance, the parts are the last 100 units of the circle and 0 to 300.
    bool Overlaps(int64_t from, int64_t to) const
    {
        // A range covering the whole circle meets any span there is.
        if (to - from >= kTurn)
            return !m_spans.empty();
        if (from < 0)
            return OverlapsPlain(from + kTurn, kTurn) || OverlapsPlain(0, to);
        if (to > kTurn)
            return OverlapsPlain(from, kTurn) || OverlapsPlain(0, to - kTurn);
        return OverlapsPlain(from, to);
    }
    // Closes the short arc between two directions.
    void CloseBetween(int64_t a, int64_t b)
    {
        int64_t from = std::min(a, b);
        int64_t to = std::max(a, b);
        // For the directions 100 and 2^24 - 50 the plain difference is almost a full turn, so the
        // 150 units across angle 0 are closed instead of the long way round.
        if (to - from > kHalfTurn) {
            // The short way crosses angle 0.
            RemovePlain(to, kTurn);
            RemovePlain(0, from);
        } else {
            RemovePlain(from, to);
        }
    }

private:
    // The ends count as overlapping, so a range that merely touches an open span passes and a tile
    // on the border is kept rather than lost.
    bool OverlapsPlain(int64_t from, int64_t to) const
    {
        for (const auto& s : m_spans)
            if (s.first <= to && from <= s.second && s.second > s.first)
                return true;
        return false;
    }
    // Takes [from, to) out of every span and keeps the order. Removing [30, 50) from [0, 100)
    // leaves [0, 30) and [50, 100); a span wholly inside the range vanishes.
    void RemovePlain(int64_t from, int64_t to)
    {
        if (to <= from)
            return;
        m_scratch.clear();
        for (const auto& s : m_spans) {
            if (s.second <= from || s.first >= to) {
                m_scratch.push_back(s);
                continue;
            }
            if (s.first < from)
                m_scratch.push_back({s.first, from});
            if (s.second > to)
                m_scratch.push_back({to, s.second});
        }
        // Swapping lets both vectors keep their storage, as this runs for many walls in a frame.
        m_spans.swap(m_scratch);
    }
    std::vector<std::pair<int64_t, int64_t>> m_spans;
    std::vector<std::pair<int64_t, int64_t>> m_scratch;
};

// Kept between calls for its storage only; FillVisibleTilesOccluded resets it before use and
// clears it at the end.
OpenAngles g_openAngles;
FrameStageProfile* g_profile = nullptr;

} // namespace

void SetFrameStageProfile(FrameStageProfile* profile)
{
    // A profile without a clock function is treated as none, so whoever gets a non-null profile
    // may call Now without a test.
    g_profile = profile && profile->Now ? profile : nullptr;
}

FrameStageProfile* GetFrameStageProfile()
{
    return g_profile;
}

// Copies the structure, but the objects it points at stay with the caller and must live as long as
// the source is set.
void SetTileWalkSource(const TileWalkSource& source)
{
    g_tiles.Source = source;
}

const TileWalkSource& GetTileWalkSource()
{
    return g_tiles.Source;
}

// Does not renew the use stamp: a record found only this way is still freed at the end of the
// frame.
TileRecord* FindTileRecord(int32_t x, int32_t y)
{
    const int16_t kx = int16_t(x);
    const int16_t ky = int16_t(y);
    for (TileRecord* r = g_tiles.Buckets[TileBucket(x, y)]; r; r = r->NextInBucket)
        if (r->X == kx && r->Y == ky)
            return r;
    return nullptr;
}

// Using this lookup is what keeps a record for another frame. It returns null when memory runs
// out, and callers skip the tile.
TileRecord* FindOrCreateTileRecord(int32_t x, int32_t y)
{
    if (TileRecord* found = FindTileRecord(x, y)) {
        Touch(found);
        return found;
    }
    void* memory = EngineAlloc(sizeof(TileRecord));
    if (!memory)
        return nullptr;
    auto* record = new (memory) TileRecord;
    record->X = int16_t(x);
    record->Y = int16_t(y);
    if (ReadSolid(x, y))
        record->Flags |= kTileSolid;
    TileRecord*& head = g_tiles.Buckets[TileBucket(x, y)];
    record->NextInBucket = head;
    head = record;
    PushFront(g_tiles.Current, record);
    // The stamp must agree with the list the record was just put on, because Touch infers the list
    // from the stamp.
    record->UseStamp = CurrentStamp();
    ++g_tiles.RecordCount;
    return record;
}

int32_t GetTileRecordCount()
{
    return g_tiles.RecordCount;
}

namespace {
void InvalidateRecord(TileRecord* record)
{
    // The static content stays until Rebuild runs from a refresh or an update, whereas the first
    // block is freed at once.
    record->Flags |= kTileRebuild;
    FreeBlock(record->FirstBlock);
    record->Flags &= ~kTileFirstBlockStandIn;
}
} // namespace

void FlushTileCache()
{
    for (TileRecord* bucket : g_tiles.Buckets)
        for (TileRecord* r = bucket; r; r = r->NextInBucket)
            InvalidateRecord(r);
}

void InvalidateTile(int32_t x, int32_t y)
{
    if (TileRecord* record = FindTileRecord(x, y))
        InvalidateRecord(record);
}

void InvalidateTileRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Only tiles that have records: a rectangle larger than the hash walks
    // the records instead of the tiles.
    if (width <= 0 || height <= 0)
        return;
    // Sums in 64 bits, so a rectangle near the end of the integer range does not wrap. Both far
    // edges are exclusive.
    const int64_t right = int64_t(x) + width;
    const int64_t bottom = int64_t(y) + height;
    if (int64_t(width) * height > kTileBuckets) {
        for (TileRecord* bucket : g_tiles.Buckets)
            for (TileRecord* r = bucket; r; r = r->NextInBucket)
                if (r->X >= x && r->X < right && r->Y >= y && r->Y < bottom)
                    InvalidateRecord(r);
        return;
    }
    for (int64_t ty = y; ty < bottom; ++ty)
        for (int64_t tx = x; tx < right; ++tx)
            InvalidateTile(int32_t(tx), int32_t(ty));
}

void FreeAllTileRecords()
{
    // Comes first, while the sets and blocks that the grids refer to still exist.
    ForgetWarpGrids();
    for (TileRecord*& bucket : g_tiles.Buckets) {
        while (bucket) {
            // The link lies inside the record, so it is saved before the record is freed.
            TileRecord* next = bucket->NextInBucket;
            FreeRecord(bucket);
            bucket = next;
        }
    }
    // With every record gone the lists can be dropped whole, without unlinking records one by one.
    g_tiles.Current = FrameList{};
    g_tiles.Previous = FrameList{};
    g_tiles.VisibleHead = g_tiles.VisibleTail = nullptr;
    g_tiles.Prepared = nullptr;
    g_tiles.CurrentRecord = nullptr;
    g_tiles.RecordCount = 0;
}

void ClearVisibleTileList()
{
    g_tiles.VisibleHead = g_tiles.VisibleTail = nullptr;
    g_tiles.CurrentRecord = nullptr;
}

TileRecord* GetCurrentTileRecord()
{
    return g_tiles.CurrentRecord;
}

// Changes only where added items go. Unlike MakeCurrent it leaves the warp grid as it is.
void SetCurrentTileRecord(TileRecord* record)
{
    g_tiles.CurrentRecord = record;
}

// Pushes an item onto one of the current record's lists; with no record
// being built the item is freed at once.
template <typename Item, typename List, typename Free>
void PushOnCurrentRecord(Item* item, List* TileRecord::*list, Free free)
{
    if (!item)
        return;
    TileRecord* record = g_tiles.CurrentRecord;
    if (!record) {
        // Ownership passes to this function in every case, so the caller must not use the item
        // after handing it over without a current record.
        free(item);
        return;
    }
    // Items go in at the front, so a list runs in the reverse of the order of adding.
    item->Next = record->*list;
    record->*list = item;
}

void AddStaticPrimitive(CEngineStaticPrimitive* primitive)
{
    PushOnCurrentRecord(primitive, &TileRecord::StaticPrimitives, [](CEngineStaticPrimitive* p) { p->Destructor(1); });
}

void AddDynamicPrimitive(CEngineWorldPrimitive* primitive)
{
    PushOnCurrentRecord(primitive, &TileRecord::DynamicPrimitives, [](CEngineWorldPrimitive* p) { p->Destructor(1); });
}

void AddStaticLight(EngineLight* light)
{
    PushOnCurrentRecord(light, &TileRecord::StaticLights, [](EngineLight* l) { EngineFree(l); });
}

void AddThingLight(EngineLight* light)
{
    PushOnCurrentRecord(light, &TileRecord::ThingLights, [](EngineLight* l) { EngineFree(l); });
}

// Ignored while no record is current. DrawVisibleTiles passes the value on with the tile's scene.
void SetTileTransparency(float value)
{
    if (g_tiles.CurrentRecord)
        g_tiles.CurrentRecord->Transparency = value;
}

// ---------------------------------------------------------------------------
// The view's footprint.

bool BuildViewFootprint(ViewFootprint& out)
{
    // Takes nine points of the view volume to world space, cuts the lines between them at two
    // heights, and wraps the result in a convex polygon of tile positions. Every early return
    // leaves the footprint empty.
    out = ViewFootprint{};
    const EngineView& view = GetEngineView();
    const ViewRecord& v = view.View;
    const float f = v.ProjectionScale;
    // Written as a negation so that a scale that is not a number is turned away along with zero
    // and negative ones.
    if (!(f > 0.0f))
        return false;
    // Slopes of the view's edges: sideways distance per unit of depth. With the centre at 320, the
    // left edge at 0 and a scale of 320, the left slope is -1.
    const float aL = -(view.CentreX - v.ViewportLeft) / f;
    const float aR = (v.ViewportRight - view.CentreX) / f;
    const float bT = -(view.CentreY - v.ViewportTop) / f;
    const float bB = (v.ViewportBottom - view.CentreY) / f;
    const float range = v.ViewRange;
    // With this flag set, the corners are pulled in as the view gets wider: at a range of 30 and a
    // right slope of 1 they lie at 30 * 2 / 3 = 20. The ninth point still reaches the full range.
    const float reach = (v.ViewFlags & 8u) ? range * 2.0f / (aR + 2.0f) : range;
    // The four near points stand one unit behind the eye and the far corners are moved out by one,
    // so tiles at the eye and along the edges are not missed.
    const Vector3 offsets[9] = {
        {-1.0f, -1.0f, -1.0f},
        {1.0f, -1.0f, -1.0f},
        {-1.0f, 1.0f, -1.0f},
        {1.0f, 1.0f, -1.0f},
        {aL * reach - 1.0f, bT * reach - 1.0f, reach},
        {aR * reach + 1.0f, bT * reach - 1.0f, reach},
        {aL * reach - 1.0f, bB * reach + 1.0f, reach},
        {aR * reach + 1.0f, bB * reach + 1.0f, reach},
        {0.0f, 0.0f, range},
    };
    Vector3 points[9];
    for (int32_t i = 0; i < 9; ++i) {
        Vector3 w;
        v.Orientation.Transform(offsets[i], w);
        points[i] = Vector3{v.Eye.x + w.x, v.Eye.y + w.y, v.Eye.z + w.z};
    }
    const EngineDeviceState& device = GetEngineDeviceState();
    // The two heights may come in either order. The upper one is the smaller z.
    const float upper = std::min(device.FootprintHeights[0], device.FootprintHeights[1]);
    const float lower = std::max(device.FootprintHeights[0], device.FootprintHeights[1]);
    // Every segment between the points, clipped to the slab: its
    // crossings join the points inside it.
    std::vector<Vector3> kept;
    kept.reserve(64);
    const auto inside = [&](const Vector3& p) { return p.z >= upper && p.z <= lower; };
    for (const Vector3& p : points)
        if (inside(p))
            kept.push_back(p);
    // All 36 pairs are cut, not just the edges of the volume. The extra crossings lie inside the
    // convex body, so they cannot enlarge the hull.
    for (int32_t i = 0; i < 9; ++i)
        for (int32_t j = i + 1; j < 9; ++j) {
            const Vector3& a = points[i];
            const Vector3& b = points[j];
            for (const float plane : {upper, lower}) {
                // Strict on both sides: an end lying on the plane was already kept as inside, and
                // the division below cannot be by zero.
                if ((a.z < plane && b.z > plane) || (a.z > plane && b.z < plane)) {
                    // From z = -2 to z = 6 with the plane at 0 the fraction is 2 / 8 = 0.25.
                    const float t = (plane - a.z) / (b.z - a.z);
                    kept.push_back(Vector3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, plane});
                }
            }
        }
    // Points within 0.01 of an earlier one in x and y go.
    std::vector<Vector3> unique;
    for (const Vector3& p : kept) {
        bool near = false;
        for (const Vector3& q : unique)
            if (std::fabs(p.x - q.x) < 0.01f && std::fabs(p.y - q.y) < 0.01f) {
                near = true;
                break;
            }
        // A point that is not finite would spoil the angles of the hull and the depth range.
        if (!near && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
            unique.push_back(p);
    }
    if (unique.empty())
        return false;
    float nearDepth = INFINITY;
    float farDepth = -INFINITY;
    for (const Vector3& p : unique) {
        // The depth range covers all the kept points, including those that do not become corners
        // of the polygon.
        const float depth = WorldToViewSpace(p).z;
        nearDepth = std::min(nearDepth, depth);
        farDepth = std::max(farDepth, depth);
    }
    out.NearDepth = nearDepth;
    out.FarDepth = farDepth;
    // The convex hull in x and y, wrapped from the point of smallest y;
    // the walk takes at most as many steps as there are points.
    size_t start = 0;
    // The point of smallest y, and of smallest x among equals, is certain to be a corner of the
    // hull.
    for (size_t i = 1; i < unique.size(); ++i)
        if (unique[i].y < unique[start].y || (unique[i].y == unique[start].y && unique[i].x < unique[start].x))
            start = i;
    constexpr double kPi = 3.14159265358979323846;
    double last = 0.0;
    size_t current = start;
    for (size_t step = 0; step < unique.size() && out.Count < kMaxFootprintPoints; ++step) {
        // Rounded to whole tiles on output only; the hull itself is computed from the exact
        // positions.
        out.X[out.Count] = EngineRoundDown(unique[current].x);
        out.Y[out.Count] = EngineRoundDown(unique[current].y);
        ++out.Count;
        size_t best = current;
        double bestIncrease = 0.0;
        double bestAngle = 0.0;
        double bestDistance = 0.0;
        for (size_t i = 0; i < unique.size(); ++i) {
            if (i == current)
                continue;
            const double dx = double(unique[i].x) - double(unique[current].x);
            const double dy = double(unique[i].y) - double(unique[current].y);
            // Shifted to run from 0 to a full turn. Seen from the start no point has a smaller y,
            // so the first angles lie between a half and a full turn.
            const double angle = std::atan2(dy, dx) + kPi;
            // The next corner is the point that needs the smallest turn from the last edge; a
            // negative turn is brought round by adding a full one.
            double increase = angle - last;
            while (increase < 0.0)
                increase += 2.0 * kPi;
            const double distance = dx * dx + dy * dy;
            // The first candidate is taken as it comes. Among points in the same direction the
            // farthest wins, which leaves out the points along a straight edge.
            if (best == current || increase < bestIncrease - 1e-12 ||
                (std::fabs(increase - bestIncrease) <= 1e-12 && distance > bestDistance)) {
                best = i;
                bestIncrease = increase;
                bestAngle = angle;
                bestDistance = distance;
            }
        }
        // Ends when the walk is back at its start, or when there was only one point to begin with.
        if (best == current || best == start)
            break;
        last = bestAngle;
        current = best;
    }
    return true;
}

TileRecord* GetVisibleTiles()
{
    return g_tiles.VisibleHead;
}

void FillVisibleTiles(const ViewFootprint& footprint)
{
    ResetVisibleSet();
    // Camera paths set the view range: the fill keeps to the map grown by
    // four tiles, however far the footprint reaches.
    const int32_t left = -4;
    const int32_t top = -4;
    const int32_t right = g_tiles.Source.MapWidth + 3;
    // A map 64 tiles high ends at row 63, so the last row taken is 67.
    const int32_t bottom = g_tiles.Source.MapHeight + 3;
    ScanFootprint(footprint, top, bottom, [&](int32_t y, int32_t l, int32_t r) {
        for (int32_t x = std::max(l, left); x <= std::min(r, right); ++x)
            if (TileRecord* record = FindOrCreateTileRecord(x, y))
                AppendVisible(record);
    });
}

// Marks the footprint on a grid round the eye, then visits square rings from the inside outwards.
// Solid tiles close directions as they are met, so tiles farther out behind them are left off the
// list. This works only because near tiles come before far ones.
void FillVisibleTilesOccluded(const ViewFootprint& footprint)
{
    ResetVisibleSet();
    const EngineView& view = GetEngineView();
    const int32_t ex = view.EyeTileX;
    const int32_t ey = view.EyeTileY;
    const double eyeX = view.View.Eye.x;
    const double eyeY = view.View.Eye.y;
    uint8_t* grid = g_tiles.Footprint;
    constexpr int32_t kHalf = kFootprintGrid / 2;
    const auto inGrid = [&](int32_t x, int32_t y) {
        const int64_t gx = int64_t(x) - ex + kHalf;
        const int64_t gy = int64_t(y) - ey + kHalf;
        return gx >= 0 && gy >= 0 && gx < kFootprintGrid && gy < kFootprintGrid;
    };
    const auto cell = [&](int32_t x, int32_t y) -> uint8_t& {
        return grid[(int64_t(y) - ey + kHalf) * kFootprintGrid + (int64_t(x) - ex + kHalf)];
    };
    // The grid runs from -kHalf to kHalf - 1 round the eye, and both spans are limited to it
    // before a cell is written.
    ScanFootprint(footprint, ey - kHalf, ey + kHalf - 1, [&](int32_t y, int32_t l, int32_t r) {
        for (int32_t x = std::max(l, ex - kHalf); x <= std::min(r, ex + kHalf - 1); ++x)
            if (inGrid(x, y))
                cell(x, y) = 1;
    });
    // The eye's own tile is added by itself, since the rings start at distance 1.
    if (footprint.Count > 0)
        if (TileRecord* eye = FindOrCreateTileRecord(ex, ey))
            AppendVisible(eye);
    g_openAngles.Reset();
    // Visits one tile; answers whether it lies inside the footprint grid.
    const auto visit = [&](int32_t x, int32_t y) -> bool {
        if (!inGrid(x, y))
            return false;
        const bool inFootprint = cell(x, y) != 0;
        const double dx = double(x) + 0.5 - eyeX;
        const double dy = double(y) + 0.5 - eyeY;
        const double distance = std::sqrt(dx * dx + dy * dy);
        const int64_t h = DirectionOf(dx, dy);
        // Half the angle the tile takes up, made generous: 2^21 is an eighth of a turn, so a tile
        // at distance 1 spans 45 degrees to each side and one at distance 4 spans 11.25. Closer
        // than a quarter tile it fills the circle.
        const int64_t half = distance > 0.25 ? int64_t(double(int64_t(1) << 21) / distance) : kHalfTurn;
        // A hidden tile still reports whether it is in the footprint, so the walk goes on past it
        // to tiles that may be open farther along.
        if (!g_openAngles.Overlaps(h - half, h + half))
            return inFootprint;
        if (inFootprint)
            if (TileRecord* record = FindOrCreateTileRecord(x, y))
                AppendVisible(record);
        if (ReadSolid(x, y)) {
            const int32_t sides[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            for (const auto& s : sides) {
                // Only the half towards a solid neighbour closes, from this tile's centre to the
                // middle of the shared side. Two solid tiles side by side together close the arc
                // from centre to centre, while a single solid tile closes nothing.
                if (!ReadSolid(x + s[0], y + s[1]))
                    continue;
                const double mx = double(x) + 0.5 + 0.5 * s[0] - eyeX;
                const double my = double(y) + 0.5 + 0.5 * s[1] - eyeY;
                g_openAngles.CloseBetween(h, DirectionOf(mx, my));
            }
        }
        // Reports the footprint and not visibility; the rings use this to tell when a side has run
        // out of tiles.
        return inFootprint;
    };
    // A line of the ring from its middle outwards in pairs: along x (a row)
    // or along y (a column).
    const auto walk = [&](int32_t fixed, int32_t middle, int32_t reach, bool row) {
        bool any = false;
        // The compound assignment evaluates the visit even when an earlier tile has already
        // answered yes, so no tile of the line is skipped.
        const auto one = [&](int32_t t) { any |= row ? visit(t, fixed) : visit(fixed, t); };
        one(middle);
        for (int32_t d = 1; d <= reach; ++d) {
            one(middle - d);
            one(middle + d);
        }
        return any;
    };
    // A side whose line met no footprint tile is given up for all later rings.
    bool open[4] = {true, true, true, true};  // rows above and below, columns left and right
    for (int32_t i = 1; i <= kHalf && (open[0] || open[1] || open[2] || open[3]); ++i) {
        // Rows include the corners and columns stop one short, so a ring visits each tile once:
        // ring 1 has 3 + 3 + 1 + 1 = 8 tiles.
        if (open[0])
            open[0] = ey - i >= ey - kHalf && walk(ey - i, ex, i, true);
        if (open[1])
            open[1] = ey + i < ey + kHalf && walk(ey + i, ex, i, true);
        if (open[2])
            open[2] = ex - i >= ex - kHalf && walk(ex - i, ey, i - 1, false);
        if (open[3])
            open[3] = ex + i < ex + kHalf && walk(ex + i, ey, i - 1, false);
    }
    // Restores the all-zero grid that the next call relies on.
    std::fill(grid, grid + kFootprintGrid * kFootprintGrid, uint8_t(0));
    g_openAngles.Clear();
}

// ---------------------------------------------------------------------------
// Refresh.

void RefreshVisibleTiles()
{
    // The sink is borrowed for this walk and the earlier one put back at the end, so surfaces
    // generated elsewhere do not land on tile records.
    CTileSurfaceSink* previousSink = GetTileSurfaceSink();
    SetTileSurfaceSink(&g_surfaceSink);
    const TileMeshInputs in = MeshInputs();
    for (TileRecord* record = g_tiles.VisibleHead; record; record = record->NextVisible) {
        const int32_t x = record->X;
        const int32_t y = record->Y;
        // 1: an invalidated tile loses its static content.
        if (record->Flags & kTileRebuild)
            Rebuild(record);
        // 2: the first blocks of the 3 x 3 tiles.
        for (int32_t c = 0; c < 3; ++c)
            for (int32_t r = 0; r < 3; ++r) {
                // Creates missing neighbours and renews their use, so the blocks entered in this
                // tile's set are not freed at the end of this frame.
                TileRecord* n = FindOrCreateTileRecord(x + c - 1, y + r - 1);
                if (n)
                    EnsureFirstBlock(n, in);
                record->FirstSet[c * 4 + r] = n ? n->FirstBlock : nullptr;
            }
        // 3: the static content for drawing.
        if (!(record->Flags & kTileBuiltForDrawing)) {
            // Content built in mode 1 would otherwise stay on the lists beside the new content.
            if (record->Flags & kTileStaticBuilt)
                FreeStaticContent(record);
            BuildStatic(record, 0);
        }
        // 4: the second blocks round it.
        PrepareNeighbourData(record, in);
        // 5: the tiles round it, up to the margin on sides that are not
        // visible.
        const int32_t left = IsVisibleTile(x - 1, y) ? x : x - kTileRefreshMargin;
        // Where a neighbour is visible, its own turn covers that side. With x = 10, a visible tile
        // on the left and none on the right, the columns run from 10 to 13.
        const int32_t right = IsVisibleTile(x + 1, y) ? x : x + kTileRefreshMargin;
        const int32_t top = IsVisibleTile(x, y - 1) ? y : y - kTileRefreshMargin;
        const int32_t bottom = IsVisibleTile(x, y + 1) ? y : y + kTileRefreshMargin;
        // The span includes the tile itself, so a visible tile gets its dynamic content here too.
        for (int32_t ty = top; ty <= bottom; ++ty)
            for (int32_t tx = left; tx <= right; ++tx)
                if (TileRecord* t = FindOrCreateTileRecord(tx, ty))
                    UpdateTile(t);
    }
    // From here on, items added without a new current record are freed at once.
    g_tiles.CurrentRecord = nullptr;
    SetTileSurfaceSink(previousSink);
}

// Handed out by reference, so a caller can set the seed and repeat a flicker sequence.
uint32_t& TileLightFlickerSeed()
{
    return g_tiles.FlickerSeed;
}

void FlickerLight(EngineLight& light)
{
    uint32_t seed = g_tiles.FlickerSeed * 9377u + 9439u;
    // Rotates right by 13 bits, which brings the better mixed high bits of the product down.
    seed = (seed >> 13) | (seed << 19);
    g_tiles.FlickerSeed = seed;
    // The divisor is 2^34, so a 32-bit seed adds 0 to 0.25 and the level moves by at most 0.125
    // either way. A level of 0.8 with a seed of 3 * 2^30 becomes 0.8 - 0.125 + 0.1875 = 0.8625.
    float level = light.FlickerLevel - 0.125f + float(double(seed) / 17179869184.0);
    level = std::clamp(level, 0.5f, 1.0f);
    light.FlickerLevel = level;
    // Computed from the base value each time, so the flicker does not build up in the intensity.
    light.Intensity = light.BaseIntensity * level;
}

// ---------------------------------------------------------------------------
// Lights.

namespace {

// Keeps the nearest lights of a list between first and limit: once full, a
// new light replaces the farthest only when it is nearer (ties keep the
// held one). Distances are squared, in x and y from the tile centre.
struct LightCollector {
    const EngineLight** Slots;
    // Runs parallel to Slots with the same index, so an entry and its distance are replaced
    // together.
    float Distances[kLightListEntries];
    int32_t First;
    int32_t Count;
    // An end index, not a number of lights. Thing lights start right after the static ones and may
    // also fill slots those left unused.
    int32_t Limit;

    void Offer(const EngineLight* light, float cx, float cy)
    {
        const float dx = light->Position.x - cx;
        const float dy = light->Position.y - cy;
        const float d2 = dx * dx + dy * dy;
        // The distance is taken from the tile's centre, and the extra unit more than covers the
        // 0.71 from there to a corner.
        const float reach = light->Radius + 1.0f;
        if (!(d2 < reach * reach))
            return;
        if (First + Count < Limit) {
            Slots[First + Count] = light;
            Distances[First + Count] = d2;
            ++Count;
            return;
        }
        // Stays -1 when the range has no slots at all, and the light is then dropped.
        int32_t farthest = -1;
        for (int32_t i = First; i < First + Count; ++i)
            if (farthest < 0 || Distances[i] > Distances[farthest])
                farthest = i;
        if (farthest >= 0 && d2 < Distances[farthest]) {
            Slots[farthest] = light;
            Distances[farthest] = d2;
        }
    }
};

constexpr int32_t kGatherSpan = 2 * kTileRefreshMargin + 1;  // 7

} // namespace

// Needs the lights and primitives that RefreshVisibleTiles built. Static lights are collected
// again only after a change nearby; thing lights are collected on every call.
void GatherTileLights()
{
    const uint32_t stamp = CurrentStamp();
    // A ring of seven columns of seven records, by x mod 7.
    const TileRecord* columns[kGatherSpan][kGatherSpan] = {};
    int32_t columnX[kGatherSpan] = {};
    bool columnValid[kGatherSpan] = {};
    const TileRecord* previous = nullptr;
    for (TileRecord* record = g_tiles.VisibleHead; record; record = record->NextVisible) {
        const int32_t x = record->X;
        const int32_t y = record->Y;
        // When the list moves one tile to the right in the same row, six of the seven columns can
        // be used again.
        const bool follows = previous && previous->Y == y && previous->X + 1 == x;
        for (int32_t c = 0; c < kGatherSpan; ++c) {
            const int32_t cx = x - kTileRefreshMargin + c;
            // The second remainder makes negative columns work: -2 gives -2, then 5 after adding
            // 7.
            const int32_t slot = ((cx % kGatherSpan) + kGatherSpan) % kGatherSpan;
            // Going from x = 10 to x = 11 keeps columns 8 to 13 and looks up only 14, the last
            // one.
            if (follows && columnValid[slot] && columnX[slot] == cx && c < kGatherSpan - 1)
                continue;
            for (int32_t r = 0; r < kGatherSpan; ++r)
                columns[slot][r] = FindTileRecord(cx, y - kTileRefreshMargin + r);
            columnX[slot] = cx;
            columnValid[slot] = true;
        }
        previous = record;
        // The 49 records, columns left to right, each top to bottom.
        const TileRecord* area[kGatherSpan * kGatherSpan];
        bool rebuilt = false;
        bool thingLights = false;
        for (int32_t c = 0; c < kGatherSpan; ++c) {
            const int32_t cx = x - kTileRefreshMargin + c;
            const int32_t slot = ((cx % kGatherSpan) + kGatherSpan) % kGatherSpan;
            for (int32_t r = 0; r < kGatherSpan; ++r) {
                const TileRecord* t = columns[slot][r];
                area[c * kGatherSpan + r] = t;
                if (!t)
                    continue;
                // Building and gathering in the same frame leave equal stamps, so the test is
                // false again on the next frame unless something was rebuilt.
                rebuilt |= t->StaticBuildStamp > record->LightStamp;
                thingLights |= t->ThingLights != nullptr;
            }
        }
        const float cx = float(x) + 0.5f;
        const float cy = float(y) + 0.5f;
        LightList& list = record->Lights;
        if (rebuilt || record->LightStamp == 0) {
            LightCollector collect{list.Lights, {}, 0, 0, kLightListStatic};
            for (const TileRecord* t : area)
                if (t)
                    for (const EngineLight* light = t->StaticLights; light; light = light->Next)
                        collect.Offer(light, cx, cy);
            list.StaticCount = collect.Count;
            record->LightStamp = stamp;
            // Static primitives are lit only when the static list has been collected again, which
            // spares that work on the other frames.
            for (CEnginePrimitiveBase* p = record->StaticPrimitives; p; p = p->Next)
                static_cast<CEngineStaticPrimitive*>(p)->PrepareStaticLighting(&list);
        }
        // Reset in any case, because the thing lights of the last frame are gone and the static
        // count that they follow may have changed.
        list.DynamicCount = 0;
        if (thingLights) {
            LightCollector collect{list.Lights, {}, list.StaticCount, 0, kLightListEntries};
            for (const TileRecord* t : area)
                if (t)
                    for (const EngineLight* light = t->ThingLights; light; light = light->Next)
                        collect.Offer(light, cx, cy);
            list.DynamicCount = collect.Count;
        }
    }
}

// ---------------------------------------------------------------------------
// Drawing and the end of the frame.

void DrawVisibleTiles()
{
    WorldPrimitiveState& state = GetWorldPrimitiveState();
    for (TileRecord* record = g_tiles.VisibleHead; record; record = record->NextVisible) {
        const float x0 = float(record->X - 1);
        const float y0 = float(record->Y - 1);
        const bool prepared = (record->Flags & kTileNeighboursPrepared) != 0;
        // The second sets are valid only for tiles prepared this frame; for others the second grid
        // is left alone and the scene gets a null grid.
        if (prepared)
            SetWarpGrid(state.SecondWarp, record->SecondSet, x0, y0);
        SetWarpGrid(state.CurrentWarp, record->FirstSet, x0, y0);
        CSceneContext scene;
        scene.TileX = record->X;
        scene.TileY = record->Y;
        scene.Lights = &record->Lights;
        scene.WarpGrid = prepared ? static_cast<void*>(record->SecondSet) : nullptr;
        scene.Transparency = record->Transparency;
        for (CEnginePrimitiveBase* p = record->StaticPrimitives; p; p = p->Next)
            static_cast<CEngineWorldPrimitive*>(p)->Submit(scene);
        for (CEnginePrimitiveBase* p = record->DynamicPrimitives; p; p = p->Next)
            static_cast<CEngineWorldPrimitive*>(p)->Submit(scene);
        // The visible set is used up by drawing, so the next frame has to fill it again.
        record->Flags &= ~kTileInVisibleSet;
    }
    g_tiles.VisibleHead = g_tiles.VisibleTail = nullptr;
}

void FreeStaleTileRecords()
{
    // Done before any record is freed, so the chain does not lead through freed memory.
    for (TileRecord* r = g_tiles.Prepared; r;) {
        TileRecord* next = r->NextPrepared;
        FreeBlock(r->SecondBlock);
        r->Flags &= ~(kTileInPreparedList | kTileHasSecondBlock | kTileNeighboursPrepared);
        r->NextPrepared = nullptr;
        r = next;
    }
    g_tiles.Prepared = nullptr;
    const uint32_t stamp = CurrentStamp();
    // Whatever is still on this list was not touched this frame. A record last used in frame 5
    // moves here at the end of that frame and is freed at the end of frame 6.
    while (TileRecord* record = g_tiles.Previous.Head) {
        Unlink(record);
        if (record->StaticLights) {
            // Tiles still in use forget the lights they gathered from it
            // and gather again.
            for (int32_t dx = -kTileRefreshMargin; dx <= kTileRefreshMargin; ++dx)
                for (int32_t dy = -kTileRefreshMargin; dy <= kTileRefreshMargin; ++dy) {
                    TileRecord* t = FindTileRecord(record->X + dx, record->Y + dy);
                    // Tiles with an older stamp are themselves waiting to be freed and need no
                    // repair.
                    if (t && t->UseStamp == stamp) {
                        t->Lights.StaticCount = 0;
                        t->LightStamp = 0;
                    }
                }
        }
        RemoveFromBucket(record);
        FreeRecord(record);
    }
    // This frame's records become the ones that have to be touched in the next frame to survive.
    g_tiles.Previous = g_tiles.Current;
    g_tiles.Current = FrameList{};
    // A visible set that was not drawn is forgotten with the frame, and so
    // are the warp grids, whose lattices may have just been freed.
    ResetVisibleSet();
    ForgetWarpGrids();
}

// ---------------------------------------------------------------------------
// Picking.

int32_t PickPrimitives(float screenX, float screenY, int32_t& exact)
{
    // Runs an exact pass over the candidates under the point and, if it finds no hit, a looser
    // one. The flag tells the caller which of them gave the result.
    exact = 0;
    const auto walk = [&](int32_t exactTest, bool& any) {
        // Depth and id are shared by the whole pass, so each primitive is tested against what the
        // earlier ones left there.
        float depth = 1e30f;
        int32_t pickId = 0;
        bool hit = false;
        int32_t cursor = 0;
        while (CEnginePrimitiveBase* base = NextPickCircle(screenX, screenY, cursor)) {
            any = true;
            // Entries that are not world primitives count as candidates but cannot be picked.
            auto* primitive = dynamic_cast<CEngineWorldPrimitive*>(base);
            if (primitive && primitive->Pick(screenX, screenY, depth, pickId, exactTest))
                hit = true;
        }
        return std::make_pair(hit, pickId);
    };
    bool any = false;
    const auto exactHit = walk(1, any);
    if (exactHit.first) {
        exact = 1;
        return exactHit.second;
    }
    // Without any candidate the second pass would find nothing either.
    if (!any)
        return 0;
    bool again = false;
    return walk(0, again).second;
}

// ---------------------------------------------------------------------------
// Tile decorations.

Matrix3 TileQuarterTurn(int32_t turn)
{
    // Written out as whole numbers, so the quarter turns are exact and free of rounding from
    // sines.
    static const float kTurns[4][9] = {
        {1, 0, 0, 0, 1, 0, 0, 0, 1},
        {0, 1, 0, -1, 0, 0, 0, 0, 1},
        {-1, 0, 0, 0, -1, 0, 0, 0, 1},
        {0, -1, 0, 1, 0, 0, 0, 0, 1},
    };
    Matrix3 m;
    // The mask wraps other values: 5 acts as 1 and -1 as 3.
    const float* rows = kTurns[turn & 3];
    std::copy(rows, rows + 9, m.m);
    return m;
}

// Returns 1 when a mesh was attached to the current record and 0 when nothing was made.
int32_t CreateTileDecoration(int32_t tileX, int32_t tileY, int32_t meshIndex, int32_t turn, int32_t quarter,
                             bool marker, uint32_t colour, uint32_t renderFlags, float texturePhase, int32_t kind,
                             int32_t firstOverride, int32_t secondOverride)
{
    // Tested before anything is created, since a mesh without a current record would be freed
    // straight away.
    if (!g_tiles.CurrentRecord || meshIndex < 0)
        return 0;
    static const float kQuarters[4][2] = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
    Vector3 position{float(tileX) + 0.5f, float(tileY) + 0.5f, 0.0f};
    // A marker stands in the middle of the tile, other decorations in one of its quarters: tile
    // (4, 7) with quarter 2 gives (4.75, 7.75).
    if (!marker) {
        const float* q = kQuarters[quarter & 3];
        position = Vector3{float(tileX) + q[0], float(tileY) + q[1], 0.0f};
    }
    Vector3 tint = TileColourToEngine(colour);
    StaticMeshTextures textures;
    const StaticMeshTextures* layered = nullptr;
    uint32_t flags = renderFlags;
    // These two kinds replace the given colour with a fixed tint and add a layer texture: the
    // second override for kind 1, the first for kind 2.
    if (kind == 1 || kind == 2) {
        tint = kind == 1 ? Vector3{128.0f / 255.0f, 128.0f / 255.0f, 200.0f / 255.0f} : Vector3{1.0f, 0.0f, 0.0f};
        textures.LayerTexture = kind == 1 ? secondOverride : firstOverride;
        layered = &textures;
        flags |= kPrimitiveLayerTexture;
    }
    // The layer description is a local variable, so its address is good only during this call. The
    // phase is counted in 4096ths: 2048 becomes 0.5.
    auto* mesh = NewWorldPrimitive<CEngineStaticMesh>(position, TileQuarterTurn(turn), meshIndex, flags, tint,
                                                      texturePhase / 4096.0f, layered);
    if (!mesh)
        return 0;
    AddStaticPrimitive(mesh);
    return 1;
}
