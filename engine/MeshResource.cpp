/*
 * Turns mesh file images into resources on the engine heap and keeps them in a cache addressed by
 * name-table index. Loading has two stages: the file is read and checked in full, and after that
 * its textures are made or its group members registered. The cache's linked list runs from the
 * entries touched longest ago to those touched last, and trimming works from its head. Loading a
 * group re-enters the cache, so the entry vector can grow during a load and entries must be looked
 * up again by index afterwards.
 */
#include "engine/MeshResource.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/EngineNameTable.h"
#include "engine/EngineTexture.h"
#include "engine/IFFFile.h"
#include "engine/PCEngineInterface.h"
#include "library/Log.h"

namespace {

constexpr char kTextureSetMark[] = "TEXTURE_SET";
constexpr size_t kNameBytes = 256; // strings of the files hold at most 255 characters

// ---------------------------------------------------------------------------
// Reading one file image. Every read is checked against the open chunk and
// the image first, and the first fault found is kept for the log line.

class MeshFileReader : public CMemLoadIFFFile {
public:
    const char* Fault = nullptr;

    bool OpenImage(const uint8_t* image, size_t size)
    {
        m_imageSize = int64_t(size);
        uint32_t version = 0;
        if (Open(image, size, IFFChunkId("VMSH"), &version) != 1)
            return Fail("not a mesh file");
        return true;
    }
    bool Fail(const char* why)
    {
        if (!Fault)
            Fault = why;
        return false;
    }
    int64_t Remaining() const
    {
        // The smaller of the chunk's end and the image's size counts. An exhausted chunk gives 0
        // and not a negative number, which Holds would turn into a huge unsigned one.
        const int64_t end = m_ends[m_depth] < m_imageSize ? m_ends[m_depth] : m_imageSize;
        return end > m_position ? end - m_position : 0;
    }
    // Whether count items of size bytes remain in the open chunk.
    bool Holds(uint64_t count, uint64_t size) const
    {
        // Dividing keeps a huge count from overflowing a product: with 100 bytes left and 18 a
        // vertex, 5 pass and 6 are refused. Asked before a table is resized, it also ties the
        // allocation to bytes that are present.
        return size == 0 || count <= uint64_t(Remaining()) / size;
    }
    bool Chunk(const char (&id)[5])
    {
        // The search runs forward inside the open chunk, so readers must ask for chunks in file
        // order. A missing one is a fault here; optional chunks go straight to OpenChunk.
        return OpenChunk(IFFChunkId(id)) == 1 || Fail("a chunk is missing or runs outside its parent");
    }
    bool Raw(void* out, size_t count)
    {
        if (!Holds(count, 1))
            return Fail("a field runs past its chunk");
        return ReadData(out, count) == 1 || Fail("a field runs past the file");
    }
    bool U32(uint32_t& v)
    {
        uint8_t b[4];
        if (!Raw(b, 4))
            return false;
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool U16(uint16_t& v)
    {
        uint8_t b[2];
        if (!Raw(b, 2))
            return false;
        v = uint16_t(b[0] | b[1] << 8);
        return true;
    }
    bool F32(float& v)
    {
        uint32_t bits = 0;
        if (!U32(bits))
            return false;
        std::memcpy(&v, &bits, sizeof v);
        // A radius that is not a number would otherwise slip past the negative radius tests, since
        // comparing it with 0 is false.
        return std::isfinite(v) || Fail("a float is not finite");
    }
    bool Vec(Vector3& v) { return F32(v.x) && F32(v.y) && F32(v.z); }
    bool String(char (&buffer)[kNameBytes])
    {
        return ReadString(buffer, sizeof buffer) == 1 || Fail("a string does not end inside its chunk");
    }
    // Closing moves to the chunk's end however much was read, so extra fields after the known ones
    // are skipped.
    bool EndChunk() { return CloseChunk() == 1 || Fail("chunks out of step"); }

private:
    int64_t m_imageSize = 0;
};

// Plain copy of one material, held until the whole file is accepted, so a refused file makes no
// textures.
struct MaterialRecord {
    std::string Texture;
    std::vector<std::string> Frames;
    uint32_t Flags = 0;
    float Colour = 0.0f;
    float Material = 0.0f;
    std::string Bump;
};

// Request flags of the file's material flags: bits 0, 2, 3, 4, 5, 6 give
// additive, the unlit pair, two blend bits and the bump map.
uint32_t MaterialRequestFlags(uint32_t fileFlags)
{
    static constexpr struct {
        uint32_t bit;
        uint32_t request;
    } kMap[] = {{0x1, 0x1}, {0x4, 0x30}, {0x8, 0x2}, {0x10, 0x4}, {0x20, 0x8}, {0x40, 0x200}};
    uint32_t request = 0;
    // File flags 0x45 give 0x1, 0x30 and 0x200, together 0x231; bits without a row are dropped.
    for (const auto& m : kMap)
        if (fileFlags & m.bit)
            request |= m.request;
    return request;
}

bool ReadMaterialRecords(MeshFileReader& file, std::vector<MaterialRecord>& out)
{
    uint32_t count = 0;
    if (!file.Chunk("MATL") || !file.U32(count))
        return false;
    if (count > uint32_t(kMeshMaxMaterials))
        return file.Fail("more than 256 materials");
    if (!file.Holds(count, CIFFFile::kHeaderBytes))
        return file.Fail("more materials than bytes");
    out.resize(count);
    for (MaterialRecord& m : out) {
        char text[kNameBytes];
        uint32_t frames = 0;
        if (!file.Chunk("MAT2") || !file.String(text) || !file.U32(frames))
            return false;
        m.Texture = text;
        // Even an empty frame name takes its NUL byte, so a true count needs at least one byte a
        // name.
        if (!file.Holds(frames, 1))
            return file.Fail("more frame names than bytes");
        for (uint32_t f = 0; f < frames; ++f) {
            if (!file.String(text))
                return false;
            m.Frames.emplace_back(text);
        }
        if (!file.U32(m.Flags) || !file.F32(m.Colour) || !file.F32(m.Material) || !file.String(text))
            return false;
        m.Bump = text;
        if (!file.EndChunk())
            return false;
    }
    return file.EndChunk();
}

// Each material becomes one engine texture named "<texture>TEXTURE_SET<n>";
// the texture set is its flag word (odd sets name their frames "unique_").
bool MakeMaterials(const std::vector<MaterialRecord>& records, int32_t textureSet, std::vector<int32_t>& indices)
{
    for (const MaterialRecord& m : records) {
        // A name of 255 characters, the mark's 11, up to 11 for the number and the NUL come to
        // 278, within these 288 bytes. Set 0 is written out here, unlike in cache names.
        char name[kNameBytes + 32];
        std::snprintf(name, sizeof name, "%s%s%d", m.Texture.c_str(), kTextureSetMark, textureSet);
        std::vector<const char*> frames;
        for (const std::string& f : m.Frames)
            frames.push_back(f.c_str());
        CTextureRequest request;
        request.InitFrames(name, frames.data(), int32_t(frames.size()), MaterialRequestFlags(m.Flags), m.Colour,
                           m.Material, m.Bump.empty() ? nullptr : m.Bump.c_str(), uint32_t(textureSet));
        // One index is added per record, in order, so position i is material i of the file;
        // CreateMeshResource relies on this when it replaces the sprites' material numbers.
        indices.push_back(FindOrCreateTexture(request, 0));
    }
    return true;
}

// The sprite heads: L triangle counts, V, the mip factor.
bool ReadSpriteHeads(MeshFileReader& file, EngineVector<MeshSprite>& sprites, int32_t levels)
{
    for (MeshSprite& s : sprites) {
        if (!file.Chunk("SPHD"))
            return false;
        uint32_t offset = 0;
        for (int32_t l = 0; l < levels; ++l) {
            uint32_t count = 0;
            if (!file.U32(count))
                return false;
            if (count > uint32_t(kMeshMaxLevelTriangles))
                return file.Fail("a level of 256 triangles or more");
            s.LevelTriangles[l] = uint8_t(count);
            // Starts are byte offsets into the sprite's single index array, 3 bytes a triangle:
            // levels of 100 and 40 triangles start at 0 and 300.
            s.LevelStart[l] = offset;
            offset += 3 * count;
        }
        uint32_t vertices = 0;
        if (!file.U32(vertices) || !file.F32(s.MipFactor))
            return false;
        if (vertices > uint32_t(kMeshMaxVertices))
            return file.Fail("more than 65535 vertices");
        s.VertexCount = uint16_t(vertices);
        if (!file.EndChunk())
            return false;
    }
    return true;
}

bool ReadTriangles(MeshFileReader& file, MeshSprite& s, int32_t levels)
{
    uint32_t bytes = 0;
    for (int32_t l = 0; l < levels; ++l)
        bytes += 3u * s.LevelTriangles[l];
    // Rounded up to a multiple of four and padded with zeros: 7 triangles take 21 bytes and 24 are
    // kept, of which the file fills 21.
    s.Triangles.assign((bytes + 3) & ~3u, 0);
    if (!file.Raw(s.Triangles.data(), bytes))
        return false;
    // VertexCount comes from the sprite heads, so those must be read first. Indices are single
    // bytes and can reach no further than a sprite's first 256 vertices.
    for (uint32_t i = 0; i < bytes; ++i)
        if (s.Triangles[i] >= s.VertexCount)
            return file.Fail("a triangle names a vertex beyond its sprite");
    return true;
}

bool ReadMaterialIndex(MeshFileReader& file, MeshSprite& s, size_t materials)
{
    uint32_t material = 0;
    if (!file.U32(material))
        return false;
    if (material >= materials)
        return file.Fail("a sprite names a material beyond the table");
    // Until the file is accepted this is a row of its material table; CreateMeshResource then puts
    // the engine's texture index in its place.
    s.Material = int32_t(material);
    return true;
}

bool ReadNormal(MeshFileReader& file, MeshVertex& v)
{
    return file.F32(v.Normal[0]) && file.F32(v.Normal[1]) && file.F32(v.Normal[2]);
}

bool ReadCounts(MeshFileReader& file, uint32_t& sprites, int32_t& levels)
{
    if (sprites > uint32_t(kMeshMaxSprites))
        return file.Fail("1000 sprites or more");
    if (levels < 1 || levels > kMeshMaxLevels)
        return file.Fail("detail levels outside 1 to 16");
    return true;
}

// Reads HEAD, an optional CTRL, SPRS and GEOM inside one MESH chunk. The outer SPRS holds the
// heads of all sprites and then a nested SPRS for each sprite's body. Point numbers are checked
// against the count in HEAD before the points are read, and GEOM must then supply that many. A
// failure destroys the half-built mesh and answers null.
CPolyMeshResource* ReadPolyMesh(MeshFileReader& file, size_t materials)
{
    auto* mesh = new (EngineAlloc(sizeof(CPolyMeshResource))) CPolyMeshResource;
    auto fail = [&]() -> CPolyMeshResource* {
        DestroyMeshResource(mesh);
        return nullptr;
    };
    char name[kNameBytes];
    uint32_t sprites = 0;
    uint32_t points = 0;
    uint32_t levels = 0;
    if (!file.Chunk("MESH") || !file.Chunk("HEAD") || !file.String(name) || !file.U32(sprites) ||
        !file.U32(points) || !file.Vec(mesh->Centre) || !file.F32(mesh->Radius) || !file.U32(levels))
        return fail();
    // Anything above 16 becomes 17, which ReadCounts refuses; a plain conversion could turn a huge
    // count negative.
    mesh->LevelCount = levels > 16 ? 17 : int32_t(levels);
    if (!ReadCounts(file, sprites, mesh->LevelCount) || !file.EndChunk())
        return fail();
    if (mesh->Radius < 0.0f)
        return file.Fail("a negative radius"), fail();
    // Absence is no fault: the position stays where it was and the mesh has no control points.
    if (file.OpenChunk(IFFChunkId("CTRL"))) {
        uint32_t count = 0;
        if (!file.U32(count))
            return fail();
        if (!file.Holds(count, 8))
            return file.Fail("more control points than bytes"), fail();
        mesh->Controls.resize(count);
        for (MeshControlPoint& c : mesh->Controls) {
            if (!file.U32(c.Point) || !file.U32(c.Id))
                return fail();
            if (c.Point >= points)
                return file.Fail("a control point outside its mesh"), fail();
        }
        if (!file.EndChunk())
            return fail();
    }
    mesh->Sprites.resize(sprites);
    if (!file.Chunk("SPRS") || !ReadSpriteHeads(file, mesh->Sprites, mesh->LevelCount))
        return fail();
    for (MeshSprite& s : mesh->Sprites) {
        if (!file.Chunk("SPRS") || !ReadMaterialIndex(file, s, materials) ||
            !ReadTriangles(file, s, mesh->LevelCount))
            return fail();
        // A vertex takes 18 bytes: 2 for the point number, 4 for the packed UV and 12 for the
        // normal.
        if (!file.Holds(s.VertexCount, 18))
            return file.Fail("more vertices than bytes"), fail();
        s.Vertices.resize(s.VertexCount);
        for (MeshVertex& v : s.Vertices) {
            if (!file.U16(v.Point) || !file.U32(v.PackedUV) || !ReadNormal(file, v))
                return fail();
            if (v.Point >= points)
                return file.Fail("a vertex names a point beyond the geometry"), fail();
        }
        if (!file.EndChunk())
            return fail();
    }
    if (!file.EndChunk() || !file.Chunk("GEOM"))
        return fail();
    if (!file.Holds(points, 12))
        return file.Fail("more points than bytes"), fail();
    mesh->Points.resize(points);
    for (Vector3& p : mesh->Points)
        if (!file.Vec(p))
            return fail();
    if (!file.EndChunk() || !file.EndChunk())
        return fail();
    return mesh;
}

// Works like ReadPolyMesh, but positions are held as keys. ITAB gives a point's first key for each
// block of 128 frames, VGEO a byte offset from it for each frame, and GEOM the packed keys. The
// tables are checked against each other here because GetVertexPosition follows them to a key
// without testing its index.
CAnimMeshResource* ReadAnimMesh(MeshFileReader& file, size_t materials)
{
    auto* mesh = new (EngineAlloc(sizeof(CAnimMeshResource))) CAnimMeshResource;
    auto fail = [&]() -> CAnimMeshResource* {
        DestroyMeshResource(mesh);
        return nullptr;
    };
    char name[kNameBytes];
    uint32_t sprites = 0, frames = 0, points = 0, keys = 0, levels = 0;
    if (!file.Chunk("ANIM") || !file.Chunk("HEAD") || !file.String(name) || !file.U32(sprites) ||
        !file.U32(frames) || !file.U32(points) || !file.U32(keys) || !file.U32(mesh->Flags) ||
        !file.Vec(mesh->Centre) || !file.F32(mesh->Radius) || !file.F32(mesh->Extent) || !file.U32(levels))
        return fail();
    mesh->LevelCount = levels > 16 ? 17 : int32_t(levels);
    if (!ReadCounts(file, sprites, mesh->LevelCount) || !file.EndChunk())
        return fail();
    if (mesh->Radius < 0.0f)
        return file.Fail("a negative radius"), fail();
    // Frames, points and keys are bounded by the bytes of their tables below;
    // a mesh of no frames has no position to give.
    if (frames == 0)
        return file.Fail("an animation of no frames"), fail();
    // Keeps the int32 conversions positive and the 64-bit products of points with frames or blocks
    // from overflowing.
    if (frames > 0x7FFFFFFFu || points > 0x7FFFFFFFu)
        return file.Fail("more frames or points than bytes"), fail();
    mesh->FrameCount = int32_t(frames);
    mesh->PointCount = int32_t(points);
    const float e = mesh->Extent;
    // UnpackKey leaves the x and y fields unshifted, so their scales also divide by 2^20 and 2^10.
    mesh->Scale[0] = e / (511.0f * 1048576.0f);
    mesh->Scale[1] = e / (511.0f * 1024.0f);
    mesh->Scale[2] = e / 511.0f;
    if (file.OpenChunk(IFFChunkId("CTRL"))) {
        uint32_t count = 0;
        if (!file.U32(count))
            return fail();
        if (!file.Holds(count, 8))
            return file.Fail("more control points than bytes"), fail();
        mesh->Controls.resize(count);
        for (MeshAnimControl& c : mesh->Controls)
            if (!file.U16(c.Sprite) || !file.U16(c.Vertex) || !file.U32(c.Id))
                return fail();
        if (!file.EndChunk())
            return fail();
    }
    mesh->Sprites.resize(sprites);
    if (!file.Chunk("SPRS") || !ReadSpriteHeads(file, mesh->Sprites, mesh->LevelCount))
        return fail();
    for (MeshSprite& s : mesh->Sprites) {
        if (!file.Chunk("SPRS") || !ReadMaterialIndex(file, s, materials) || !file.Chunk("POLY") ||
            !ReadTriangles(file, s, mesh->LevelCount) || !file.EndChunk() || !file.Chunk("VERT"))
            return fail();
        if (!file.Holds(s.VertexCount, 18))
            return file.Fail("more vertices than bytes"), fail();
        s.Vertices.resize(s.VertexCount);
        for (MeshVertex& v : s.Vertices) {
            // The point number comes last here, while in a poly mesh it comes first.
            if (!file.U32(v.PackedUV) || !ReadNormal(file, v) || !file.U16(v.Point))
                return fail();
            if (v.Point >= points)
                return file.Fail("a vertex names a point beyond the animation"), fail();
        }
        if (!file.EndChunk() || !file.EndChunk())
            return fail();
    }
    // Vertex counts are known only once the sprites are read, so this check waits until now. The
    // sprite test must come first, as it guards the index in the second test.
    for (const MeshAnimControl& c : mesh->Controls)
        if (c.Sprite >= sprites || c.Vertex >= mesh->Sprites[c.Sprite].VertexCount)
            return file.Fail("a control point outside its mesh"), fail();

    // 127 frames give 1 block and 128 give 2, so at exact multiples of 128 the file must carry one
    // row more than the frames use.
    const uint64_t blocks = frames / 128 + 1;
    // The outer SPRS is still open: the key tables lie inside it, unlike a poly mesh's GEOM. That
    // is why the end of this function closes three chunks, VGEO, SPRS and ANIM.
    if (!file.Chunk("ITAB"))
        return fail();
    if (!file.Holds(blocks * points, 4))
        return file.Fail("a key table larger than its bytes"), fail();
    mesh->FirstKeys.resize(size_t(blocks * points));
    for (uint32_t& k : mesh->FirstKeys)
        if (!file.U32(k))
            return fail();
    if (!file.EndChunk() || !file.Chunk("GEOM"))
        return fail();
    if (!file.Holds(keys, 5))
        return file.Fail("more keys than bytes"), fail();
    mesh->KeyPositions.resize(keys);
    mesh->KeyFrames.resize(keys);
    for (uint32_t k = 0; k < keys; ++k)
        if (!file.U32(mesh->KeyPositions[k]) || !file.Raw(&mesh->KeyFrames[k], 1))
            return fail();
    if (!file.EndChunk() || !file.Chunk("VGEO"))
        return fail();
    if (!file.Holds(uint64_t(points) * frames, 1))
        return file.Fail("a frame table larger than its bytes"), fail();
    mesh->KeyOffsets.resize(size_t(uint64_t(points) * frames));
    if (!file.Raw(mesh->KeyOffsets.data(), mesh->KeyOffsets.size()))
        return fail();
    // Every point at every frame must name a key.
    for (uint32_t p = 0; p < points; ++p)
        for (uint32_t f = 0; f < frames; ++f) {
            // In a mesh of 10 points, frame 300 of point 3 uses block 2: FirstKeys[23] plus
            // KeyOffsets[3 x frames + 300]. The sum is taken in 64 bits, so a large first key
            // cannot wrap round into range.
            const uint64_t k = uint64_t(mesh->FirstKeys[size_t(f / 128) * points + p]) +
                               mesh->KeyOffsets[size_t(p) * frames + f];
            if (k >= keys)
                return file.Fail("a frame names a key beyond the keys"), fail();
        }
    if (!file.EndChunk() || !file.EndChunk() || !file.EndChunk())
        return fail();
    return mesh;
}

struct GroupRecord {
    std::string Name;
    Vector3 Offset;
};

bool ReadGroupRecords(MeshFileReader& file, std::vector<GroupRecord>& out)
{
    uint32_t count = 0;
    if (!file.Chunk("GROP") || !file.Chunk("HEAD") || !file.U32(count) || !file.EndChunk())
        return false;
    if (!file.Holds(count, CIFFFile::kHeaderBytes))
        return file.Fail("more members than bytes");
    out.resize(count);
    for (GroupRecord& m : out) {
        char name[kNameBytes];
        if (!file.Chunk("ELEM") || !file.String(name) || !file.Vec(m.Offset) || !file.EndChunk())
            return false;
        m.Name = name;
    }
    return file.EndChunk();
}

// ---------------------------------------------------------------------------
// The cache.

struct MeshCacheEntry {
    CMeshResourceBase* Resource = nullptr;
    int32_t Next = -1;
    int32_t Previous = -1;
    // One flag and not a count: a single release ends the hold of several gets. TrimMeshCache does
    // not drop a mesh while it is set.
    bool InUse = false;
    bool Loading = false; // being read now: a group naming it is not followed
    bool Refused = false; // its file was refused; answers none until shutdown
    // Tells a sole listed entry from an unlisted one, since both have their links at -1.
    bool Listed = false;
};

struct MeshCache {
    CEngineNameTable* Names = new CEngineNameTable; // kept for the program's life
    // An index stays good until the cache is initialised or released, because trimming empties
    // entries without removing them.
    std::vector<MeshCacheEntry> Entries;             // by name-table index
    int32_t Head = -1;
    int32_t Tail = -1;
    int32_t GroupDepth = 0;
    MeshFileSource Source = nullptr;
};

MeshCache& Cache()
{
    static MeshCache cache;
    return cache;
}

void Unlink(MeshCache& c, int32_t index)
{
    MeshCacheEntry& e = c.Entries[size_t(index)];
    if (!e.Listed)
        return;
    if (e.Previous >= 0)
        c.Entries[size_t(e.Previous)].Next = e.Next;
    else
        c.Head = e.Next;
    if (e.Next >= 0)
        c.Entries[size_t(e.Next)].Previous = e.Previous;
    else
        c.Tail = e.Previous;
    e.Next = e.Previous = -1;
    e.Listed = false;
}

void Append(MeshCache& c, int32_t index)
{
    // Unlinking first makes this a move to the tail for a listed entry and a plain insertion for a
    // new one.
    Unlink(c, index);
    MeshCacheEntry& e = c.Entries[size_t(index)];
    e.Previous = c.Tail;
    e.Next = -1;
    if (c.Tail >= 0)
        c.Entries[size_t(c.Tail)].Next = index;
    else
        c.Head = index;
    c.Tail = index;
    e.Listed = true;
}

bool ValidIndex(int32_t index)
{
    return index >= 0 && size_t(index) < Cache().Entries.size();
}

// Loads an entry's resource; a refused file marks the entry.
void LoadEntry(int32_t index, int32_t textureLevel)
{
    MeshCache& c = Cache();
    if (c.Entries[size_t(index)].Refused || c.Entries[size_t(index)].Resource)
        return;
    // Set before the call because a group loads its members inside it, and a member that leads
    // back to this entry must find the flag.
    c.Entries[size_t(index)].Loading = true;
    CMeshResourceBase* resource = CreateMeshResource(c.Names->GetName(index), textureLevel);
    MeshCacheEntry& e = c.Entries[size_t(index)]; // the vector may have grown meanwhile
    e.Loading = false;
    e.Resource = resource;
    e.Refused = resource == nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Resources.

void CPolyMeshResource::SetTextureLevel(int32_t makeChains)
{
    uint32_t total = 0;
    for (const MeshSprite& s : Sprites) {
        LoadTextureLevels(s.Material, makeChains);
        total += s.LevelTriangles[0];
    }
    // Clamped to fit 16 bits: 300 sprites of 255 triangles make 76500, kept as 65535.
    LevelZeroTriangles = uint16_t(total > 0xFFFF ? 0xFFFF : total);
}

void CAnimMeshResource::SetTextureLevel(int32_t makeChains)
{
    for (const MeshSprite& s : Sprites)
        LoadTextureLevels(s.Material, makeChains);
}

// Brings the members into the cache without holding them, so a later trim may drop them. The level
// passed in is not used, as members load through GetMeshResource. A nested group comes back here
// through that load, with GroupDepth counting the levels, while the Loading flag stops a group
// that contains itself.
void CMeshGroup::SetTextureLevel(int32_t)
{
    MeshCache& c = Cache();
    if (c.GroupDepth >= kMeshMaxGroupDepth) {
        LogMessage("Mesh cache: groups nest deeper than %d; the inner members are not loaded\n",
                   kMeshMaxGroupDepth);
        return;
    }
    ++c.GroupDepth;
    for (const MeshGroupMember& m : Members) {
        GetMeshResource(m.Mesh);
        ReleaseMeshResource(m.Mesh);
    }
    --c.GroupDepth;
}

// Each axis has ten bits centred on 512 and read in place. A field of 512 gives 0, 1023 gives
// Extent, and 0 gives -512/511 of Extent; the top two bits are ignored.
Vector3 CAnimMeshResource::UnpackKey(uint32_t bits) const
{
    Vector3 v;
    v.x = float(int32_t(bits & 0x3FF00000u) - 0x20000000) * Scale[0];
    v.y = float(int32_t(bits & 0xFFC00u) - 0x80000) * Scale[1];
    v.z = float(int32_t(bits & 0x3FFu) - 0x200) * Scale[2];
    return v;
}

// frame picks the key and t the place between it and the next one, so both must name the same
// moment; t is not clamped. A sprite, frame or vertex out of range answers a default vector.
Vector3 CAnimMeshResource::GetVertexPosition(int32_t sprite, float t, int32_t frame, int32_t vertex) const
{
    if (sprite < 0 || size_t(sprite) >= Sprites.size() || frame < 0 || frame >= FrameCount)
        return Vector3{};
    const MeshSprite& s = Sprites[size_t(sprite)];
    if (vertex < 0 || vertex >= s.VertexCount)
        return Vector3{};
    const uint32_t p = s.Vertices[size_t(vertex)].Point;
    const uint32_t block = uint32_t(frame) / 128;
    const size_t k = size_t(FirstKeys[size_t(block) * uint32_t(PointCount) + p]) +
                     KeyOffsets[size_t(p) * uint32_t(FrameCount) + uint32_t(frame)];
    const Vector3 a = UnpackKey(KeyPositions[k]);
    // Only towards the same point's next key of this block: the following
    // key belongs to another point (or block) when its frame is not later.
    if (k + 1 >= KeyPositions.size() || KeyFrames[k + 1] <= KeyFrames[k])
        return a;
    const Vector3 b = UnpackKey(KeyPositions[k + 1]);
    // Frame bytes are whole bytes in the file, so their differences reach 255.
    static const struct Reciprocals {
        float r[256];
        Reciprocals()
        {
            r[0] = 0.0f;
            for (int n = 1; n < 256; ++n)
                r[n] = 1.0f / float(n);
        }
    } reciprocals;
    // Key frames count from the start of their block. In block 1 with keys at 4 and 12, t = 134
    // gives (134 - 132) / 8 = 0.25. The test above leaves differences of 1 to 255, so entry 0 of
    // the table is not reached.
    const float s0 = (t - float(128 * block + KeyFrames[k])) * reciprocals.r[KeyFrames[k + 1] - KeyFrames[k]];
    return Vector3{a.x + s0 * (b.x - a.x), a.y + s0 * (b.y - a.y), a.z + s0 * (b.z - a.z)};
}

void SetMeshFileSource(MeshFileSource source)
{
    Cache().Source = source;
}

// Splits the texture set off the cache name, gets the image and reads it by kind: 1 poly, 2
// animated, 3 group. The caller owns the result and gives it back through DestroyMeshResource.
// Null means no name, no engine heap, no file or a refused file; the last two are logged.
CMeshResourceBase* CreateMeshResource(const char* cacheName, int32_t textureLevel)
{
    if (!cacheName || !EngineHeapIsInitialised())
        return nullptr;
    char name[kNameBytes];
    std::snprintf(name, sizeof name, "%s", cacheName);
    int32_t textureSet = 0;
    if (char* mark = std::strstr(name, kTextureSetMark)) {
        // "shipTEXTURE_SET3" gives set 3 and leaves "ship". The sizeof counts the mark's NUL,
        // hence the -1.
        textureSet = std::atoi(mark + sizeof kTextureSetMark - 1);
        *mark = '\0';
    }
    size_t size = 0;
    const MeshFileSource source = Cache().Source;
    const uint8_t* bytes = source ? source(name, &size) : LoadMeshFile(name, &size);
    if (!bytes) {
        LogMessage("Mesh file \"%s\": not found\n", name);
        return nullptr;
    }
    MeshFileReader file;
    CMeshResourceBase* resource = nullptr;
    uint32_t kind = 0;
    std::vector<MaterialRecord> materials;
    std::vector<GroupRecord> members;
    if (file.OpenImage(bytes, size) && file.Chunk("HEAD") && file.U32(kind) && file.EndChunk()) {
        if (kind == 1 || kind == 2) {
            if (ReadMaterialRecords(file, materials))
                resource = kind == 1 ? static_cast<CMeshResourceBase*>(ReadPolyMesh(file, materials.size()))
                                     : static_cast<CMeshResourceBase*>(ReadAnimMesh(file, materials.size()));
        } else if (kind == 3) {
            if (ReadGroupRecords(file, members))
                resource = new (EngineAlloc(sizeof(CMeshGroup))) CMeshGroup;
        } else {
            file.Fail("a kind other than 1, 2 or 3");
        }
    }
    file.Close();
    if (!resource) {
        LogMessage("Mesh file \"%s\": refused (%s)\n", name, file.Fault ? file.Fault : "unreadable");
        return nullptr;
    }
    // Only a whole file makes textures and registers members.
    if (kind != 3) {
        std::vector<int32_t> textures;
        MakeMaterials(materials, textureSet, textures);
        EngineVector<MeshSprite>& sprites = kind == 1 ? static_cast<CPolyMeshResource*>(resource)->Sprites
                                                      : static_cast<CAnimMeshResource*>(resource)->Sprites;
        // ReadMaterialIndex kept the number below the record count, and there is one texture for
        // each record, so the lookup stays in range.
        for (MeshSprite& s : sprites)
            s.Material = textures[size_t(s.Material)];
    } else {
        auto* group = static_cast<CMeshGroup*>(resource);
        group->Members.resize(members.size());
        for (size_t i = 0; i < members.size(); ++i) {
            // Registers without loading; the level is 1 because level 0 would force a load.
            // SetTextureLevel below fetches the members. A name that cannot be registered gives
            // -1, for which GetMeshResource answers null.
            group->Members[i].Mesh = RegisterMeshResource(members[i].Name.c_str(), 0, 1, 0);
            group->Members[i].Offset = members[i].Offset;
        }
    }
    resource->SetTextureLevel(textureLevel);
    return resource;
}

void DestroyMeshResource(CMeshResourceBase* resource)
{
    if (!resource)
        return;
    // The object was built in a block from EngineAlloc, so its destructor is called by hand and
    // the block goes back to the engine heap; a plain delete would hand it to the wrong one.
    resource->~CMeshResourceBase();
    EngineFree(resource);
}

// ---------------------------------------------------------------------------
// The cache.

int32_t RegisterMeshResource(const char* name, int32_t loadNow, int32_t textureLevel, int32_t textureSet)
{
    if (!name)
        return -1;
    char cacheName[kNameBytes + 32];
    // A set other than 0 becomes part of the name, so one file used with two sets fills two
    // entries.
    if (textureSet != 0)
        std::snprintf(cacheName, sizeof cacheName, "%s%s%d", name, kTextureSetMark, textureSet);
    else
        std::snprintf(cacheName, sizeof cacheName, "%s", name);
    if (textureLevel == 0)
        loadNow = 1;
    MeshCache& c = Cache();
    const int32_t found = c.Names->Find(cacheName);
    // A known name answers its index even when loadNow is set; a mesh not in memory is then read
    // by GetMeshResource.
    if (found >= 0)
        return found;
    const int32_t index = c.Names->Add(cacheName, nullptr);
    // Names and entries grow in step, so a new name must get the next entry's index; any other
    // would lead to the wrong entry.
    if (index < 0 || size_t(index) != c.Entries.size())
        return -1;
    c.Entries.emplace_back();
    if (loadNow)
        LoadEntry(index, textureLevel);
    Append(c, index);
    return index;
}

CMeshResourceBase* GetMeshResource(int32_t index)
{
    if (!ValidIndex(index))
        return nullptr;
    MeshCache& c = Cache();
    if (c.Entries[size_t(index)].Loading) {
        LogMessage("Mesh cache: \"%s\" contains itself; the member is skipped\n", c.Names->GetName(index));
        return nullptr;
    }
    Append(c, index);
    // Reads the mesh on first use and again after a trim, at level 1 whatever level it was
    // registered with.
    LoadEntry(index, 1);
    MeshCacheEntry& e = c.Entries[size_t(index)];
    e.InUse = true;
    return e.Resource;
}

void ReleaseMeshResource(int32_t index)
{
    if (ValidIndex(index))
        Cache().Entries[size_t(index)].InUse = false;
}

namespace {

// The control points of a poly or animated mesh; null for another kind.
template <typename Visit>
int32_t VisitMeshControls(CMeshResourceBase* resource, Visit visit)
{
    // The two kinds hold control points of different types, so visit must accept either, as a
    // lambda with an auto parameter does. A null resource or a group gives 0.
    if (resource && resource->GetKind() == CMeshResourceBase::kPoly)
        return visit(static_cast<CPolyMeshResource*>(resource)->Controls);
    if (resource && resource->GetKind() == CMeshResourceBase::kAnimated)
        return visit(static_cast<CAnimMeshResource*>(resource)->Controls);
    return 0;
}

} // namespace

int32_t GetMeshControlPointCount(int32_t index)
{
    CMeshResourceBase* resource = GetMeshResource(index);
    const int32_t count = VisitMeshControls(resource, [](const auto& controls) { return int32_t(controls.size()); });
    if (resource)
        ReleaseMeshResource(index);
    return count;
}

// 0 also answers a point out of range, so it cannot be told from a control point whose id is 0.
int32_t GetMeshControlPointId(int32_t index, int32_t point)
{
    CMeshResourceBase* resource = GetMeshResource(index);
    const int32_t id = VisitMeshControls(resource, [point](const auto& controls) {
        return point >= 0 && size_t(point) < controls.size() ? int32_t(controls[size_t(point)].Id) : 0;
    });
    if (resource)
        ReleaseMeshResource(index);
    return id;
}

std::vector<MeshListPoint> GetMeshPointList(int32_t index)
{
    std::vector<MeshListPoint> points;
    CMeshResourceBase* resource = GetMeshResource(index);
    if (!resource)
        return points;
    if (resource->GetKind() == CMeshResourceBase::kPoly) {
        const auto* mesh = static_cast<const CPolyMeshResource*>(resource);
        for (const MeshControlPoint& control : mesh->Controls) {
            MeshListPoint point;
            if (control.Point < mesh->Points.size())
                point.Position = mesh->Points[control.Point];
            point.Value = int32_t(control.Id);
            points.push_back(point);
        }
    } else if (resource->GetKind() == CMeshResourceBase::kAnimated) {
        const auto* mesh = static_cast<const CAnimMeshResource*>(resource);
        for (const MeshAnimControl& control : mesh->Controls) {
            MeshListPoint point;
            // Animated controls name a vertex of a sprite and not a point, and their place is
            // taken at frame 0.
            point.Position = mesh->GetVertexPosition(control.Sprite, 0.0f, 0, control.Vertex);
            point.Value = int32_t(control.Id);
            points.push_back(point);
        }
    }
    ReleaseMeshResource(index);
    return points;
}

// Walks from the head and destroys up to a tenth of the entry count: 57 entries allow 5, fewer
// than ten allow none. Entries passed move to the tail, dropped or not, so the next trim begins
// with those not yet visited. A dropped mesh keeps its name and index and is read again on demand.
bool TrimMeshCache()
{
    MeshCache& c = Cache();
    int32_t n = int32_t(c.Entries.size() / 10);
    bool dropped = false;
    const int32_t first = c.Head;
    int32_t index = first;
    while (n > 0 && index >= 0) {
        MeshCacheEntry& e = c.Entries[size_t(index)];
        // Taken before Append rewrites the links.
        const int32_t next = e.Next;
        if (!e.InUse && !e.Loading && e.Resource) {
            CMeshResourceBase* resource = e.Resource;
            e.Resource = nullptr;
            DestroyMeshResource(resource);
            --n;
            dropped = true;
        }
        Append(c, index);
        index = next;
        // Passed entries queue up at the tail, so meeting the first one again means a full round.
        // A lone entry ends the loop through its -1 link instead.
        if (index == first)
            break;
    }
    return dropped;
}

// Forgets the entries without destroying their resources, so a filled cache must go through
// ReleaseMeshCache first. The file source is kept.
void InitMeshCache()
{
    MeshCache& c = Cache();
    c.Names->Init();
    c.Entries.clear();
    c.Head = c.Tail = -1;
    c.GroupDepth = 0;
}

// Destroys held and unheld resources alike, so pointers from GetMeshResource and indices handed
// out earlier end here. Refusals are forgotten too, and those files may be tried again.
void ReleaseMeshCache()
{
    MeshCache& c = Cache();
    for (MeshCacheEntry& e : c.Entries) {
        CMeshResourceBase* resource = e.Resource;
        e.Resource = nullptr;
        DestroyMeshResource(resource);
    }
    if (EngineHeapIsInitialised())
        c.Names->Clear();
    else
        c.Names->Init();
    c.Entries.clear();
    c.Head = c.Tail = -1;
    c.GroupDepth = 0;
}

int32_t GetMeshCacheCount()
{
    return int32_t(Cache().Entries.size());
}

const char* GetMeshCacheName(int32_t index)
{
    const char* name = ValidIndex(index) ? Cache().Names->GetName(index) : nullptr;
    return name ? name : "";
}

// Looks without loading the mesh or moving its entry in the list, unlike GetMeshResource.
bool IsMeshLoaded(int32_t index)
{
    return ValidIndex(index) && Cache().Entries[size_t(index)].Resource != nullptr;
}

// False also for a mesh not tried yet, so this is not the opposite of IsMeshLoaded.
bool IsMeshRefused(int32_t index)
{
    return ValidIndex(index) && Cache().Entries[size_t(index)].Refused;
}
