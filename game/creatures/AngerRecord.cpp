/*
 * Keeps a creature's anger values within bounds and derives its mood from the largest one. The
 * changing methods check the world switch, clamp the result and end in UpdateState, so the state
 * follows even when no value changed. Read and Write carry the record through a byte stream in one
 * fixed order.
 */
#include "game/creatures/AngerRecord.h"

#include <algorithm>

#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/Log.h"

namespace {

// Takes 64 bits so that callers can add two 32-bit numbers without overflow before the limits
// apply.
int32_t ClampAnger(int64_t value)
{
    if (value <= 0)
        return 0;
    return value >= kAngerMaximum ? kAngerMaximum : int32_t(value);
}

bool ValidIndex(int32_t index) { return index >= 0 && index < kAngerValueCount; }

} // namespace

bool IsAngerSwitchOn()
{
    const CWorld* world = GetCurrentWorld();
    return world && (world->GetLevelOptionByte() & kLevelOptionAnger) != 0;
}

void AngerRecord::Init()
{
    for (int32_t& value : Values)
        value = 0;
    // With a threshold of 1, any anger above zero makes the creature unhappy.
    UnhappyAt = 1;
    State = kAngerContent;
}

void AngerRecord::UpdateState()
{
    const int32_t strongest = Values[GetStrongestIndex()];
    // The threshold is tested first and so outranks the angry limit. With UnhappyAt 1, a strongest
    // value of 32767 is unhappy and 32768 angry; with UnhappyAt 40000, 35000 is still content.
    if (strongest < UnhappyAt)
        State = kAngerContent;
    else
        State = strongest > 32767 ? kAngerAngry : kAngerUnhappy;
}

void AngerRecord::ClearAll()
{
    if (IsAngerSwitchOn())
        for (int32_t& value : Values)
            value = ClampAnger(int64_t(value) - value);
    UpdateState();
}

void AngerRecord::SetAllMaximum()
{
    if (IsAngerSwitchOn())
        for (int32_t& value : Values)
            value = ClampAnger(int64_t(value) + 65534);
    UpdateState();
}

void AngerRecord::Clear(int32_t index)
{
    if (ValidIndex(index) && IsAngerSwitchOn())
        Values[index] = 0;
    UpdateState();
}

void AngerRecord::Add(int32_t index, int32_t amount)
{
    // A bad index changes no value, and a negative amount lowers the anger, stopping at 0.
    if (ValidIndex(index) && IsAngerSwitchOn())
        Values[index] = ClampAnger(int64_t(Values[index]) + amount);
    UpdateState();
}

void AngerRecord::AddPercent(int32_t index, int32_t percent)
{
    if (ValidIndex(index)) {
        // The share is truncated, so 25 percent of 50 adds 12, and 10 percent of 3 adds nothing. A
        // value of 0 stays 0 whatever the percentage.
        const int64_t addend = int64_t(Values[index]) * percent / 100;
        if (IsAngerSwitchOn())
            Values[index] = ClampAnger(Values[index] + addend);
    }
    UpdateState();
}

int32_t AngerRecord::Get(int32_t index) const
{
    return ValidIndex(index) ? Values[index] : 0;
}

int32_t AngerRecord::GetStrongestIndex() const
{
    int32_t best = 0;
    for (int32_t i = 1; i < kAngerValueCount; ++i)
        if (Values[i] > Values[best])
            best = i;
    return best;
}

int32_t AngerRecord::GetAverage() const
{
    int64_t sum = 0;
    for (int32_t value : Values)
        sum += value;
    // The division truncates: a single value of 100 among zeros averages 16.
    return int32_t(sum / kAngerValueCount);
}

void AngerRecord::Dump() const
{
    LogMessage("    Anger:\n");
    LogMessage("      UnhappyAt %d\n", UnhappyAt);
    LogMessage("      State %d\n", State);
    LogMessage("      Anger Values: ");
    for (int32_t value : Values)
        LogMessage("%d ", value);
    LogMessage("\n");
}

void AngerRecord::Write(ByteWriter& out) const
{
    // Read takes the fields in this same order, so the two must change together.
    for (int32_t value : Values)
        out.I32(value);
    out.I32(UnhappyAt);
    out.I32(State);
}

bool AngerRecord::Read(ByteReader& in)
{
    // Reading into a local copy leaves this record untouched when the data is short or out of
    // range.
    AngerRecord read;
    for (int32_t& value : read.Values)
        value = in.I32();
    read.UnhappyAt = in.I32();
    read.State = in.I32();
    // One check after the last field covers all the reads, before any value is judged.
    if (!in.Ok())
        return false;
    if (read.State < 0 || read.State > kAngerAngry) {
        LogMessage("AngerRecord::Read: anger state %d is not 0, 1 or 2\n", read.State);
        return false;
    }
    for (int32_t value : read.Values) {
        if (value < 0 || value > kAngerMaximum) {
            LogMessage("AngerRecord::Read: anger value %d lies outside 0..65533\n", value);
            return false;
        }
    }
    *this = read;
    return true;
}
