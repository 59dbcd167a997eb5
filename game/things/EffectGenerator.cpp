/*
 * Creates visual effects at random points of a rectangle, paced by the game turn. Init leaves the
 * effect slots empty, so a generator produces nothing until they are filled from elsewhere or by
 * Load. Process draws slot, x, y and angle from the world's seed in that order, and changing the
 * order or number of draws would change the simulation that follows.
 */
#include "game/things/EffectGenerator.h"

#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/Log.h"
#include "library/Random.h"

void CEffectGenerator::Init(const CFixedVector& position, int32_t width, int32_t height)
{
    CThing::Init(kThingEffectGenerator);
    MoveTo(position);
    Width = uint16_t(width);
    Height = uint16_t(height);
    Active = 1;
    TickLastEffectGenerated = 0;
    for (uint16_t& id : EffectIds)
        id = 0;
    Frequency = 0;
    Flags = 0;
}

int32_t CEffectGenerator::Process()
{
    CWorld* world = GetCurrentWorld();
    if (!world || !Active)
        return 1;
    const uint32_t turn = world->GetGameTurn();
    // The stored turn itself still counts as waiting. At 4 turns a second and a frequency of 2, an
    // effect made on turn 10 stores 18, so turn 19 is the first that tries again.
    if (int64_t(turn) <= int64_t(TickLastEffectGenerated))
        return 1;
    const uint32_t slot = Random(kEffectGeneratorEffectCount, &world->GameSeed, "EffectGenerator", __LINE__);
    const uint16_t effect = EffectIds[slot];
    if (effect == 0)
        return 1;  // an empty slot: tried again next turn
    // Width and height are at most 65535 tiles, so the ranges fit 32 bits.
    // A side of 0 tiles offsets by 0: Random would leave the seed alone for
    // an empty range too, so skipping the draw only spares its log line.
    auto offset = [world](uint16_t tiles) {
        return tiles == 0 ? 0u : Random(uint32_t(tiles) * 4096u, &world->GameSeed, "EffectGenerator", __LINE__);
    };
    CFixedVector point = Position;
    point.x = int32_t(uint32_t(point.x) + offset(Width));
    point.y = int32_t(uint32_t(point.y) + offset(Height));
    if (world->IsPointBlocked(point))
        return 1;  // tried again next turn
    const int16_t angle = int16_t(Random(2048, &world->GameSeed, "EffectGenerator", __LINE__));
    CEffect* created = nullptr;
    // The next due turn is set whether or not the world made an effect, unlike the earlier
    // returns, which leave the generator due.
    world->CreateEffectAt(effect, NeutralPlayerId, point, angle, &created);
    TickLastEffectGenerated = int32_t(turn + uint32_t(Frequency) * uint32_t(GetTurnsPerSecond()));
    return 1;
}

int32_t CEffectGenerator::Remove()
{
    Destroy();
    return 1;
}

uint16_t CEffectGenerator::Destroy()
{
    ThingManager* manager = GetThingManager();
    return manager ? manager->DestroyEffectGenerator(TagId) : 0;
}

int32_t CEffectGenerator::Save(FileSystem::QvFile* file)
{
    ByteWriter out;
    out.U8(Id);
    out.U16(Width);
    out.U16(Height);
    WriteThingPart(out, false);
    out.I32(TickLastEffectGenerated);
    for (uint16_t id : EffectIds)
        out.U16(id);
    out.U8(Frequency);
    out.U8(Flags);
    out.I32(Active);
    return WriteRecord(file, out);
}

// Reads from the position block on; the seven header bytes must already be consumed. The point
// goes into a local first, so a short record or a bad position leaves the generator as it was. The
// field order must match Save.
int32_t CEffectGenerator::Load(FileSystem::QvFile* file)
{
    uint8_t bytes[kPositionBlockSize + kEffectGeneratorOwnSize];
    if (!ReadRecord(file, bytes, int32_t(sizeof bytes)))
        return 0;
    ByteReader in(bytes, sizeof bytes);
    CFixedVector point;
    if (!ReadPositionBlock(in, point))
        return 0;
    Position = point;
    TickLastEffectGenerated = in.I32();
    for (uint16_t& id : EffectIds)
        id = in.U16();
    Frequency = in.U8();
    Flags = in.U8();
    Active = in.I32();
    return 1;
}

void CEffectGenerator::Dump()
{
    DumpThing();
    LogMessage("    TickLastEffectGenerated %d\n", TickLastEffectGenerated);
    LogMessage("    Frequency %d\n", Frequency);
    LogMessage("    Active %d\n", Active);
    LogMessage("    Flags %d\n", Flags);
    LogMessage("    Width %d\n", Width);
    LogMessage("    Height %d\n", Height);
    LogMessage("    Id %d\n", Id);
    LogMessage("    Effect: %d %d %d %d \n", EffectIds[0], EffectIds[1], EffectIds[2], EffectIds[3]);
}
