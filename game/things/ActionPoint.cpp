#include "game/things/ActionPoint.h"

#include "game/things/ThingManager.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/Log.h"

void CActionPoint::Init(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2)
{
    CThing::Init(kThingActionPoint);
    CreaturesPassedThrough = 0;
    WaitTimer = 0;
    Flags = 0;
    NextWaypointId = 0;
    TriggerRoot = 0;
    TriggerRootRepeatCount = 0;
    X1 = x1;
    Y1 = y1;
    X2 = x2;
    Y2 = y2;
}

void CActionPoint::SetTriggerRoot(int16_t id)
{
    if (id == 0)
        return;
    TriggerRoot = id;
    TriggerRootRepeatCount = 0;
    const CWorld* world = GetCurrentWorld();
    if (!world || !world->TriggerWhens)
        return;
    for (uint32_t i = 0; i < world->NumberOfUsedTriggerWhens && i < world->NumberOfTriggerWhens; ++i) {
        if (world->TriggerWhens[i].Id == id) {
            TriggerRootRepeatCount = world->TriggerWhens[i].RepeatCount;
            return;
        }
    }
}

int32_t CActionPoint::Remove()
{
    Destroy();
    return 1;
}

uint16_t CActionPoint::Destroy()
{
    ThingManager* manager = GetThingManager();
    return manager ? manager->DestroyActionPoint(TagId) : 0;
}

int32_t CActionPoint::Save(FileSystem::QvFile* file)
{
    ByteWriter out;
    out.U8(Id);
    out.U16(X1);
    out.U16(Y1);
    out.U16(X2);
    out.U16(Y2);
    WriteThingPart(out, false);
    out.U16(CreaturesPassedThrough);
    out.U16(WaitTimer);
    out.U8(Flags);
    out.U8(NextWaypointId);
    out.I16(TriggerRoot);
    out.U8(TriggerRootRepeatCount);
    return WriteRecord(file, out);
}

int32_t CActionPoint::Load(FileSystem::QvFile* file)
{
    uint8_t bytes[kPositionBlockSize + kActionPointOwnSize];
    if (!ReadRecord(file, bytes, int32_t(sizeof bytes)))
        return 0;
    ByteReader in(bytes, sizeof bytes);
    CFixedVector point;
    if (!ReadPositionBlock(in, point))
        return 0;
    point.z = 0;
    Position = point;
    CreaturesPassedThrough = in.U16();
    WaitTimer = in.U16();
    Flags = in.U8();
    NextWaypointId = in.U8();
    TriggerRoot = in.I16();
    TriggerRootRepeatCount = in.U8();
    return 1;
}

void CActionPoint::Dump()
{
    DumpThing();
    LogMessage("    CreaturesPassedThrough %d\n", CreaturesPassedThrough);
    LogMessage("    WaitTimer %d\n", WaitTimer);
    LogMessage("    Flags %d\n", Flags);
    LogMessage("    NextWaypointId %d\n", NextWaypointId);
    LogMessage("    TriggerRoot %d\n", TriggerRoot);
    LogMessage("    Id %d\n", Id);
    LogMessage("    TriggerRootRepeatCount %d\n", TriggerRootRepeatCount);
    LogMessage("    TopLeft (%d, %d)\n", X1, Y1);
    LogMessage("    BottomRight (%d, %d)\n", X2, Y2);
}
