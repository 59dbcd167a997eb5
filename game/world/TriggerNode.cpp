/*
 * Fills trigger nodes from their stored 16-byte payload, switches them on and off, and sums and
 * prints their fields. Both kinds decode through ReadPayload and then set Flags themselves,
 * because the payload holds none. In a When node the repeat count and the enabled bit change
 * together, while an Action node is switched by the bit alone.
 */
#include "game/world/TriggerNode.h"

#include "library/ByteStream.h"
#include "library/Log.h"

namespace {

uint32_t CommonChecksum(const TriggerNode& node)
{
    // Id, Next and Child are sign-extended first, so an id of -1 adds 0xFFFFFFFF, which lowers the
    // wrapping sum by 1.
    return uint32_t(node.Data1) + uint32_t(node.Data2) + uint32_t(int32_t(node.Id)) + uint32_t(int32_t(node.Next)) +
           uint32_t(int32_t(node.Child)) + node.Type + node.Flags;
}

} // namespace

void TriggerNode::ReadPayload(const uint8_t* payload)
{
    ByteReader fields(payload, size_t(kPayloadSize));
    // The reads advance through the payload, so their order is its layout: 4 + 4 + 2 + 2 + 2 + 1 +
    // 1 = 16 bytes.
    Data1 = fields.I32();
    Data2 = fields.I32();
    Id = fields.I16();
    Next = fields.I16();
    Child = fields.I16();
    Type = fields.U8();
    RepeatCount = fields.U8();
}

void TriggerWhen::InitFromRecord(const uint8_t* payload)
{
    ReadPayload(payload);
    Flags = RepeatCount > 0 ? (kEnabled | kFromLevel) : kFromLevel;
}

void TriggerWhen::SetEnabled(int32_t enable)
{
    if (enable) {
        // A stored count is not restored: a node loaded with 5, then disabled and enabled, comes
        // back with 1.
        RepeatCount = 1;
        Flags |= kEnabled;
    } else {
        RepeatCount = 0;
        Flags &= ~kEnabled;
    }
}

void TriggerAction::InitFromRecord(const uint8_t* payload)
{
    ReadPayload(payload);
    // Must follow ReadPayload, which has just stored byte 15 here.
    RepeatCount = 0;
    Flags = kEnabled | kFromLevel;
}

void TriggerAction::SetEnabled(int32_t enable)
{
    if (enable)
        Flags |= kEnabled;
    else
        Flags &= ~kEnabled;
}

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
