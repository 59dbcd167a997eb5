#include "game/world/TriggerNode.h"

#include "library/Log.h"

namespace {

uint32_t CommonChecksum(const TriggerNode& node)
{
    return uint32_t(node.Data1) + uint32_t(node.Data2) + uint32_t(int32_t(node.Id)) + uint32_t(int32_t(node.Next)) +
           uint32_t(int32_t(node.Child)) + node.Type + node.Flags;
}

} // namespace

uint32_t TriggerWhen::GetChecksum() const
{
    return CommonChecksum(*this) + RepeatCount;
}

uint32_t TriggerAction::GetChecksum() const
{
    return CommonChecksum(*this);
}

void TriggerWhen::Dump() const
{
    LogMessage("      TriggerWhen:\n");
    LogMessage("        Data1 %d\n", Data1);
    LogMessage("        Data2 %d\n", Data2);
    LogMessage("        Id %d\n", Id);
    LogMessage("        Next %d\n", Next);
    LogMessage("        Child %d\n", Child);
    LogMessage("        Type %d\n", Type);
    LogMessage("        RepeatCount %d\n", RepeatCount);
    LogMessage("        Flags %d\n", int32_t(Flags));
}

void TriggerAction::Dump() const
{
    LogMessage("      TriggerAction:\n");
    LogMessage("        Data1 %d\n", Data1);
    LogMessage("        Data2 %d\n", Data2);
    LogMessage("        Id %d\n", Id);
    LogMessage("        Next %d\n", Next);
    LogMessage("        Child %d\n", Child);
    LogMessage("        Type %d\n", Type);
    LogMessage("        Flags %d\n", int32_t(Flags));
}
