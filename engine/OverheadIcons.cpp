// The overhead icons of creatures, traps and doors. See OverheadIcons.h.
#include "engine/OverheadIcons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/EngineInterface.h"
#include "engine/EngineResources.h"
#include "engine/PCEngineInterface.h"
#include "engine/ProceduralThing.h"
#include "engine/UnlitProceduralMesh.h"

namespace {

// Every 333 ms the pulse counter steps and icon states may change.
constexpr uint32_t kIconCadenceMs = 333;

// These name tables are indexed straight after the InTable check, so a size in kIconTableSizes
// must not exceed the matching array here. The order is part of the contract: JobIcon,
// SpecialIndex and AddOverheadIcons pick pictures by position, and a name moved or inserted shows
// the wrong icon without any error.
const char* const kLevelSuffixes[10] = {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10"};
const char* const kMoodNames[3] = {"SM-Happy", "SM-Sad", "SM-Angry"};
const char* const kNeedNames[6] = {"SJ-Mistreat", "SJ-Hungry", "SJ-Rest", "SJ-Busy", "SJ-PayDay", "SJ-Mistreat"};
const char* const kJobNames[11] = {"SJ-No_Go",   "SJ-Library",  "SJ-Workshop", "SJ-Training",
                                   "SJ-Temple",  "SJ-Guarding", "SJ-Fighting", "SJ-Watching",
                                   "SJ-Torture", "SJ-Casino",   "SJ-Sulk"};
const char* const kWorkerJobNames[10] = {"SJ-Dig",          "SJ-Claim",      "SJ-Reinforce", "SJ-Fix",
                                         "SJ-Take_Gold",    "SJ-Take_Crate", "SJ-Library",   "SJ-Graveyard",
                                         "SJ-Prison",       "SJ-Temple"};
const char* const kSpecialNames[11] = {"Imprison", "SJ-Unconscious", "SJ-Stunned", "SJ-Leaving",
                                       "ST-Fear",  "S-Gem",          "Objective",  "SJ-Fighting",
                                       "SJ-Prison", "SJ-Torture",    "Objective-2"};

// Guards both the name arrays and Tables. Callers may pass entries computed from thing data, such
// as Level - 1 for a level of 0, or the -1 of SpecialIndex, and rely on this test to turn them
// down.
bool InTable(int32_t table, int32_t entry)
{
    return table >= 0 && table < kIconTableCount && entry >= 0 && entry < kIconTableSizes[table];
}

// The engine texture of the level rings: the engine's built-in white
// texture, found when the tables load.
uint16_t g_ringTexture = 0;

// The special icons drawn at twice the size.
bool IsLargeSpecial(int32_t entry)
{
    return entry == 0 || entry == 6 || entry == 10;
}

} // namespace

// Writes the texture name of one table entry into the caller's buffer and returns that buffer. An
// entry outside its table gives an empty string, which InitIconTables takes as nothing to load.
const char* IconEntryName(int32_t table, int32_t entry, char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return "";
    buffer[0] = '\0';
    if (!InTable(table, entry))
        return buffer;
    int n = 0;
    switch (table) {
    case kIconHealth:
        // The picture number runs against the entry: entry 5 (full health) is H-00 and entry 0 is
        // H-05.
        n = std::snprintf(buffer, size_t(size), "Gui\\Moods\\H-0%d", 5 - entry);
        break;
    case kIconLevelA:
    case kIconLevelB:
        // "0" and 1 to 9, then "" and 10.
        n = std::snprintf(buffer, size_t(size), "Gui\\Moods\\SL-%s", kLevelSuffixes[entry]);
        break;
    case kIconMood:
        n = std::snprintf(buffer, size_t(size), "Gui\\Moods\\%s", kMoodNames[entry]);
        break;
    case kIconNeeds:
        n = std::snprintf(buffer, size_t(size), "Gui\\Moods\\%s", kNeedNames[entry]);
        break;
    case kIconJobs:
        n = std::snprintf(buffer, size_t(size), "Gui\\Moods\\%s", kJobNames[entry]);
        break;
    case kIconWorkerJobs:
        n = std::snprintf(buffer, size_t(size), "Gui\\Moods\\%s", kWorkerJobNames[entry]);
        break;
    case kIconSpecial:
        n = std::snprintf(buffer, size_t(size), "Gui\\Moods\\%s", kSpecialNames[entry]);
        break;
    case kIconMoney:
        n = std::snprintf(buffer, size_t(size), "Dollar");
        break;
    default:
        break;
    }
    // snprintf returns the length it needed, so n >= size means the name was cut short. A cut name
    // could load some other resource or none, hence it is emptied instead.
    if (n < 0 || n >= size)
        buffer[0] = '\0';
    return buffer;
}

// Fills Tables by asking the loader for each named picture. One that fails to load leaves its
// record invalid and ShowIcon then skips it, so a partial set still works; the result is false
// when no picture loaded at all.
bool CRenderAdaptor::InitIconTables(CEngineInterface* front, CPCEngineInterface* engine)
{
    // Starts from empty tables and a restarted pulse, so a second call keeps no old handles, and a
    // return without a loader leaves nothing valid behind.
    ReleaseIconTables();
    CEngineInterface* loader = front ? front : static_cast<CEngineInterface*>(engine);
    if (!loader)
        return false;
    if (engine) {
        // Level rings are coloured by their vertices, so they need a plain texture. A negative
        // index would become a large number in 16 bits, so 0 is used in its place.
        const int32_t white = GetEngineTextureIndex(engine->TextureWhite);
        g_ringTexture = uint16_t(white < 0 ? 0 : white);
    }
    bool any = false;
    for (int32_t table = 0; table < kIconTableCount; ++table) {
        for (int32_t entry = 0; entry < kIconTableSizes[table]; ++entry) {
            char name[64];
            IconEntryName(table, entry, name, int32_t(sizeof name));
            IconRecord& record = Tables[table][entry];
            record = IconRecord{};
            const int32_t kind = table == kIconMoney ? 6 : 2;
            uint32_t handle = 0;
            if (!name[0] || !loader->LoadResourceByName(name, kind, 0, &handle, 1, 0))
                continue;
            record.Valid = true;
            record.Kind = uint8_t(kind);
            record.Handle = handle;
            if (table == kIconSpecial && IsLargeSpecial(entry))
                record.SizeX = record.SizeY = 8192;
            if (table == kIconMoney)
                // The money record's first four values: 0, 0, 30, 30.
                record.SizeX = record.SizeY = 0;
            any = true;
        }
    }
    Loaded = any;
    return any;
}

// Forgets the records and the state of each creature. The counter restarts at 1 because StepPulse
// keeps it within 1 to 7, and it indexes CycleColours directly.
void CRenderAdaptor::ReleaseIconTables()
{
    for (auto& table : Tables)
        for (IconRecord& record : table)
            record = IconRecord{};
    Loaded = false;
    m_states.clear();
    PulseTimeSet = false;
    PulseCounter = 1;
}

// Picks the special icon by priority: the first test that holds wins. For a thing of player one
// the objective role alone decides and the other conditions are not looked at. -1 means no special
// icon, which also keeps NextIconState out of state 4. Entries 0, 6 and 10 are not returned here;
// AddOverheadIcons draws them as markers.
int32_t CRenderAdaptor::SpecialIndex(const EngineIconFacts& thing)
{
    if (thing.OfPlayerOne) {
        if (thing.ObjectiveRole < 0)
            return -1;
        if (thing.ObjectiveRole == 2)
            return 8;
        if (thing.ObjectiveRole == 3)
            return 9;
        return 7;
    }
    if (thing.OutOfWorld)
        return 1;
    if (thing.Unconscious)
        return 2;
    if (thing.StateFlag4000)
        return 3;
    if (thing.Afraid)
        return 4;
    if (thing.FifthTest)
        return 5;
    return -1;
}

// Maps health to entries 0 to 5 in quarters of the maximum. With a maximum of 100, health 100
// gives 1 + 400 / 100 = 5, health 30 gives 1 + 120 / 100 = 2 and health 0 gives 1. Entry 0 is left
// for creatures out of the world and for health at or below minus a quarter of the maximum.
int32_t CRenderAdaptor::HealthEntry(const EngineIconFacts& thing)
{
    if (thing.ThingKind == kEngineThingCreature && thing.OutOfWorld)
        return 0;
    // A maximum of 0 or less (data) counts as 1.
    const int64_t maximum = thing.MaxHealth > 0 ? thing.MaxHealth : 1;
    // The product is taken in 64 bits, so four times a large health value cannot overflow before
    // the division.
    const int64_t entry = 1 + int64_t(4) * thing.Health / maximum;
    return int32_t(std::clamp<int64_t>(entry, 0, 5));
}

// Chooses the picture for what the creature is doing. The level icon is set first as the fallback,
// and a job without a picture keeps it; AddOverheadIcons recognises that case by the table being
// kIconLevelB.
void CRenderAdaptor::JobIcon(const EngineIconFacts& thing, int32_t& table, int32_t& entry)
{
    table = kIconLevelB;
    entry = thing.Level - 1;
    // Takes precedence over the job: the creature shows entry 0 of the job table whatever JobKind
    // says.
    if (thing.CountingBelowThreshold) {
        table = kIconJobs;
        entry = 0;
        return;
    }
    const auto set = [&](int32_t t, int32_t e) {
        table = t;
        entry = e;
    };
    switch (thing.JobKind) {
    case 3: {
        // This job kind is split further by the room job state. States outside the listed ranges,
        // such as 23 or 38, keep the level icon.
        const int32_t s = thing.RoomJobState;
        if (s == 13 || s == 14 || s == 25 || s == 26 || s == 39)
            set(kIconWorkerJobs, 0);
        else if (s >= 15 && s <= 20)
            set(kIconWorkerJobs, 1);
        else if (s == 21 || s == 22)
            set(kIconWorkerJobs, 2);
        else if (s >= 27 && s <= 29)
            set(kIconWorkerJobs, 4);
        else if (s == 30 || s == 31 || s == 33)
            set(kIconWorkerJobs, 6);
        else if (s == 32 || (s >= 34 && s <= 37))
            set(kIconWorkerJobs, 5);
        else if (s == 40 || s == 41)
            set(kIconWorkerJobs, 7);
        else if ((s >= 42 && s <= 44) || s == 46)
            set(kIconWorkerJobs, 8);
        else if (s == 45)
            set(kIconWorkerJobs, 9);
        break;
    }
    case 4: set(kIconJobs, 1); break;
    case 5: set(kIconJobs, 2); break;
    // Some jobs borrow pictures from the need and mood tables, so the table has to be returned
    // along with the entry.
    case 8: set(kIconNeeds, 1); break;
    case 9: set(kIconNeeds, 2); break;
    case 10: set(kIconMood, 1); break;
    case 11: set(kIconJobs, 5); break;
    case 12: set(kIconJobs, 4); break;
    case 13: set(kIconJobs, 3); break;
    case 15: set(kIconJobs, 8); break;
    case 16: set(kIconJobs, thing.State == 143 ? 7 : 6); break;
    case 17: set(kIconJobs, 9); break;
    case 20: set(kIconNeeds, 4); break;
    default: break;
    }
}

// One step of the icon cycle. From 0 (level) it goes to 4 (special), 1 (mood) or 3 (job); 1 leads
// to 2 (need) or 3; and 2, 3 and 4 return to 0. A creature with a mood and a need thus shows
// level, mood, need, level, one step per evaluation.
int32_t CRenderAdaptor::NextIconState(const EngineIconFacts& thing, int32_t state)
{
    switch (state) {
    case 0:
        if (SpecialIndex(thing) >= 0)
            return 4;
        // Creatures of the hero side stay on the level icon unless a special icon applies, since
        // that test comes first.
        if (thing.HeroSide)
            return 0;
        if (thing.Worker) {
            const int32_t s = thing.State;
            // In these states a worker keeps its level icon; in others it moves on to the job
            // icon.
            return (s >= 6 && s <= 12) || s == 49 || s == 50 ? 0 : 3;
        }
        return thing.HasMood ? 1 : 3;
    case 1:
        return thing.HasNeed ? 2 : 3;
    default:
        return 0;
    }
}

// Advances the shared pulse clock. It runs once per thing, but a second call with the same time
// changes nothing because the deadlines have already moved ahead, so the icons of one frame share
// a phase.
void CRenderAdaptor::StepPulse(uint32_t nowMs)
{
    // The first call just starts both timers. Without it the first comparison would be against
    // deadlines that were not set from this clock.
    if (!PulseTimeSet) {
        PulseTimeSet = true;
        NextStateChange = nowMs + kIconCadenceMs;
        FlashToggleTime = nowMs + kIconCadenceMs;
        return;
    }
    // Unsigned differences: the clock may wrap.
    if (int32_t(nowMs - NextStateChange) >= 0) {
        // Cycles 1, 2, up to 7 and back to 1; 0 is not produced.
        PulseCounter = PulseCounter % 7 + 1;
        // A slightly late call counts on from the old deadline, so the rhythm does not drift; a
        // call late by a full period or more restarts from now instead of catching up. Due at
        // 1000, a call at 1100 sets 1333, while one at 1400 sets 1733.
        NextStateChange = int32_t(nowMs - NextStateChange) >= int32_t(kIconCadenceMs) ? nowMs + kIconCadenceMs
                                                                                      : NextStateChange + kIconCadenceMs;
    }
    if (int32_t(nowMs - FlashToggleTime) >= 0) {
        Flash = !Flash;
        FlashToggleTime = nowMs + kIconCadenceMs;
    }
}

// Turns an icon record into a thing of its own and sends it through the same scene path as other
// things. The placement is copied from the thing's frame, then moved to the raised positions.
void CRenderAdaptor::ShowIcon(CPCEngineInterface& engine, const IconRecord& record, const CFixedVector& last,
                              const CFixedVector& current, const ThingPlacement& frame, int32_t scale,
                              const uint8_t colour[3], const ThingRenderSettings& settings)
{
    if (!record.Valid)
        return;
    EngineThingFacts icon;
    icon.RecordKind = record.Kind;
    icon.RecordFlags = kThingRecordValid;
    icon.Handle = record.Handle;
    icon.SizeX = record.SizeX;
    icon.SizeY = record.SizeY;
    icon.ScaleX = icon.ScaleY = scale;
    icon.Colour[0] = colour[0];
    icon.Colour[1] = colour[1];
    icon.Colour[2] = colour[2];
    icon.Colour[3] = 255;
    ThingPlacement at = frame;
    at.LastPosition = last;
    at.Position = current;
    // Both facings are cleared so that the icon does not take over the thing's rotation.
    at.LastFacing = at.Facing = 0;
    AddRenderInfoToScene(engine, icon, at, 0, settings);
}

void CRenderAdaptor::ShowLevelRing(const EngineIconFacts& thing, const CFixedVector& at, const uint8_t colour[3])
{
    // Two sectors of a flat ring round the icon: the filled part in the
    // pulse colour, the rest at half of it.
    constexpr int32_t kSegments = 32;
    constexpr float kInner = 0.30f;  // tiles
    constexpr float kOuter = 0.38f;
    // 2048 stands for a full ring. A value of 512 gives 0.25, so the bright part spans a quarter
    // turn in 8 steps and the dim part the other 24.
    const float filled = float(std::clamp(thing.RingValue, 0, 2048)) / 2048.0f;
    // Fixed-point positions have 4096 units to a tile; the height changes sign for the renderer's
    // space.
    const Vector3 centre{float(at.x) / 4096.0f, float(at.y) / 4096.0f, -float(at.z) / 4096.0f};
    for (int32_t part = 0; part < 2; ++part) {
        const float from = part == 0 ? 0.0f : filled;
        const float to = part == 0 ? filled : 1.0f;
        // Skips an empty sector: the bright one at value 0, the dim one at 2048.
        if (!(to > from))
            continue;
        const float shade = part == 0 ? 1.0f : 0.5f;
        const float r = float(colour[0]) / 255.0f * shade;
        const float g = float(colour[1]) / 255.0f * shade;
        const float b = float(colour[2]) / 255.0f * shade;
        // Steps follow the sector's share of the circle, with at least one so that a thin sliver
        // still gets a segment.
        const int32_t steps = std::max(1, int32_t(std::ceil((to - from) * float(kSegments))));
        ProceduralMesh mesh;
        for (int32_t i = 0; i <= steps; ++i) {
            const float a = (from + (to - from) * float(i) / float(steps)) * 6.28318531f;
            const float s = std::sin(a);
            const float c = std::cos(a);
            // Each step adds an inner and then an outer point, so even indices lie on the inner
            // edge and odd ones on the outer. Angle 0 points towards smaller y, and the ring fills
            // from there towards larger x.
            mesh.AddPoint(Vector3{centre.x + s * kInner, centre.y - c * kInner, centre.z}, 0.0f, 0.0f, r, g, b);
            mesh.AddPoint(Vector3{centre.x + s * kOuter, centre.y - c * kOuter, centre.z}, 1.0f, 1.0f, r, g, b);
        }
        for (int32_t i = 0; i < steps; ++i) {
            const uint16_t n = uint16_t(i * 2);
            // Two triangles join this pair of points to the next. The loop above adds one pair
            // more than there are steps, so n + 3 exists for the last segment too.
            mesh.AddTriangle(n, uint16_t(n + 1), uint16_t(n + 2), g_ringTexture);
            mesh.AddTriangle(uint16_t(n + 1), uint16_t(n + 3), uint16_t(n + 2), g_ringTexture);
        }
        CEngineUnlitProceduralMesh* primitive = CreateUnlitProceduralMesh(mesh, nullptr);
        if (!primitive)
            continue;
        // The sink takes the primitive over; when there is no sink it has to be destroyed here or
        // it would leak.
        if (EngineTileSink* sink = GetEngineTileSink())
            sink->AddDynamicPrimitive(primitive);
        else
            primitive->Destructor(1);
    }
}

// Draws the icons of one thing for this frame. The order matters: the pulse clock is stepped first
// because the colour uses its deadlines, and height and colour are settled before the first icon
// because the show lambda captures them by reference.
void CRenderAdaptor::AddOverheadIcons(CPCEngineInterface& engine, const EngineIconFacts& thing,
                                      const ThingPlacement& frame, uint32_t nowMs, const ThingRenderSettings& settings)
{
    // Runs before the visibility test, so the pulse keeps time even when this thing shows no
    // icons.
    StepPulse(nowMs);
    if (!thing.ShowHealth)
        return;
    IconScale = thing.IconSizeSmall ? 512 : 1024;

    // 2. The icon height above the thing.
    const bool creature = thing.ThingKind == kEngineThingCreature;
    int64_t raise = thing.Height;
    if (creature) {
        // Higher levels sit higher: level 10 adds 1536 units, level 1 adds 153.
        raise += int64_t(thing.Level) * 1536 / 10;
        if (thing.JobKind == 15) {
            raise += 640;
            if (thing.OffMapElementTest)
                raise += 768;
        }
        if (thing.ObjectiveTest)
            raise += 128;
    } else if (thing.ThingKind == kEngineThingTrap) {
        raise += 512;
    } else if (thing.ThingKind == kEngineThingDoor) {
        raise += thing.DoorRaised ? 4248 : 2048;
    }
    // Clamping to half the 32-bit range leaves room for adding the offset to a position below.
    IconHeightOffset = int32_t(std::clamp<int64_t>(raise, INT32_MIN / 2, INT32_MAX / 2));
    CFixedVector last = thing.LastPosition;
    CFixedVector current = thing.Position;
    last.z += IconHeightOffset;
    current.z += IconHeightOffset;

    // 3. The pulse colour.
    uint8_t colour[3];
    const uint8_t* source = thing.CyclingColours ? thing.CycleColours[PulseCounter] : thing.OwnerColour;
    std::copy(source, source + 3, colour);
    // A flashing creature's colour rises from black to full and falls back within one pulse
    // period. With a channel of 200, 25 percent of the period gives 100, 50 percent gives 200 and
    // 75 percent gives 100 again.
    if (creature && thing.Flash) {
        // StepPulse has just put NextStateChange at most one period ahead, so one period before it
        // is where the current window began.
        const uint32_t windowStart = NextStateChange - kIconCadenceMs;
        const int64_t e = std::clamp<int64_t>(int64_t(uint32_t(nowMs - windowStart)) * 100 / kIconCadenceMs, 0, 100);
        for (uint8_t& c : colour)
            c = uint8_t(e <= 50 ? int64_t(c) * e / 50 : int64_t(c) * (100 - e) * 2 / 100);
    }
    PulseColour[0] = colour[0];
    PulseColour[1] = colour[1];
    PulseColour[2] = colour[2];

    const auto show = [&](int32_t table, int32_t entry, int32_t scale) {
        // An entry outside its table draws nothing.
        if (InTable(table, entry))
            ShowIcon(engine, Tables[table][entry], last, current, frame, scale, colour, settings);
    };

    // 4. Health.
    if (!creature) {
        show(kIconHealth, HealthEntry(thing), IconScale);
        return;
    }
    if (!thing.HasSpecialDisplay && !thing.PickedUpNotInHand)
        show(kIconHealth, HealthEntry(thing), IconScale);

    // 5. The creature icon; its state is evaluated at most every 333 ms.
    IconState& state = StateOf(thing.Tag);
    if (!state.Evaluated || int32_t(nowMs - state.NextEvaluation) >= 0) {
        // A creature seen for the first time steps from state 0 at once, so its mood, job or
        // special icon need not wait a period.
        state.State = NextIconState(thing, state.Evaluated ? state.State : 0);
        state.NextEvaluation = nowMs + kIconCadenceMs;
        state.Evaluated = true;
    }
    // A special display replaces the state icon, and a slap count of 1 to 5 comes next. The state
    // above still advances under both, so the cycle has moved on when they end.
    if (thing.HasSpecialDisplay) {
        ShowIcon(engine, thing.SpecialDisplay, last, current, frame, 4096, colour, settings);
    } else if (thing.SlapCount >= 1 && thing.SlapCount <= 5) {
        // The count runs backwards through the table: 1 slap shows entry 4, 5 slaps show entry 0.
        show(kIconLevelA, 5 - thing.SlapCount, IconScale);
    } else {
        switch (state.State) {
        case 1:
            show(kIconMood, thing.Mood, IconScale);
            break;
        case 2:
            // The need may have ended since the state was last evaluated, so entry 0 stands in
            // until the next evaluation.
            show(kIconNeeds, thing.HasNeed ? thing.Need : 0, IconScale);
            break;
        case 3: {
            int32_t table = 0;
            int32_t entry = 0;
            JobIcon(thing, table, entry);
            // With no job picture this state already shows the level. Going back to 0 makes the
            // next evaluation move on to mood or special instead of spending another period on the
            // level icon.
            if (table == kIconLevelB)
                state.State = 0;
            show(table, entry, IconScale);
            if (table == kIconLevelB)
                ShowLevelRing(thing, current, colour);
            break;
        }
        case 4:
            // Looked up anew on each frame. If the condition has ended since the last evaluation
            // the index is -1 and nothing is drawn until the state changes.
            show(kIconSpecial, SpecialIndex(thing), IconScale);
            break;
        default:
            show(kIconLevelB, thing.Level - 1, IconScale);
            ShowLevelRing(thing, current, colour);
            break;
        }
    }

    // 8. Flagged creatures and level objectives.
    const bool objective = thing.OfPlayerOne && thing.ObjectiveRole >= 0;
    // These markers are drawn in addition to the icon above, at the same place. An objective
    // creature that is also flagged gets entry 10, which covers both, so just one marker appears.
    if (objective)
        show(kIconSpecial, thing.FlaggedByLocalPlayer ? 10 : 6, IconScale);
    else if (thing.FlaggedByLocalPlayer)
        show(kIconSpecial, 0, IconScale);
    IconScale = 1024;
}
