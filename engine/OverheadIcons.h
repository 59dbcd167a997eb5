#pragma once
// The small icons that float above creatures, doors and traps: health,
// level, mood, need, job and special states, the level ring, and the marks
// of flagged creatures and level objectives. The engine interface embeds
// one render adaptor that holds the nine icon tables, the pulse colour and
// its timers, and, per creature tag, the icon state and when it is next
// evaluated (presentation: never saved, never read by the world).
//
// Units: times in milliseconds of the engine timer; positions in world
// units; scales 4096 = full size.
#include <cstdint>
#include <unordered_map>

#include "engine/ThingRendering.h"

class CEngineInterface;
class CPCEngineInterface;

// One icon of a table: the texture (or mesh) a name loaded as, and its size.
struct IconRecord {
    bool Valid = false;
    uint8_t Kind = 2;
    uint32_t Handle = 0;
    int32_t SizeX = 4096;
    int32_t SizeY = 4096;
};

// The nine tables.
enum IconTable : int32_t {
    kIconHealth = 0,
    kIconLevelA,
    kIconLevelB,
    kIconMood,
    kIconNeeds,
    kIconJobs,
    kIconWorkerJobs,
    kIconSpecial,
    kIconMoney,
    kIconTableCount
};
inline constexpr int32_t kIconTableSizes[kIconTableCount] = {6, 10, 10, 3, 6, 11, 10, 11, 1};

// The name an entry loads from ("" for none): the file names are those of
// the sample data's "Gui\Moods" folder.
const char* IconEntryName(int32_t table, int32_t entry, char* buffer, int32_t size);

// What the icons of one thing read of the game.
struct EngineIconFacts {
    bool ShowHealth = false;          // the thing's own show-health answer
    int32_t ThingKind = kEngineThingCreature;  // creature, trap or door
    uint16_t Tag = 0;
    CFixedVector LastPosition;        // world units
    CFixedVector Position;
    int32_t Height = 0;               // creature height, or the trap's or door's icon height
    bool DoorRaised = false;          // the door's second flag: raised further
    int32_t Health = 0;
    int32_t MaxHealth = 1;            // level-scaled for creatures
    // The colours: the owner's, and whether the owner is the player whose
    // things cycle through the world's colour table (entries 1 to 7).
    uint8_t OwnerColour[3] = {};
    bool CyclingColours = false;
    uint8_t CycleColours[8][3] = {};
    bool IconSizeSmall = false;       // the local player's icon-size flag

    // Creatures only.
    int32_t Level = 1;                // 1 .. 10
    int32_t JobKind = 0;              // the state group
    int32_t State = 0;                // the current state id
    bool OffMapElementTest = false;   // job kind 15: the tile under it fails the map test
    bool ObjectiveTest = false;       // raised by 128
    bool Flash = false;               // the flash condition
    bool OutOfWorld = false;          // state flag 0x200000
    bool HasSpecialDisplay = false;   // a special display state is set
    IconRecord SpecialDisplay;        // its record
    bool PickedUpNotInHand = false;
    int32_t SlapCount = 0;            // 1 .. 5 while held for slapping, else 0
    bool HeroSide = false;
    bool Worker = false;
    bool HasMood = false;             // a mood to show
    int32_t Mood = 0;                 // mood table entry
    bool HasNeed = false;             // a need to show
    int32_t Need = 0;                 // needs table entry (0 when none)
    int32_t RoomJobState = 0;         // job kind 3: the room job state
    bool CountingBelowThreshold = false;  // flag 0x4000000 and below five times the threshold
    // SpecialIndex inputs.
    bool OfPlayerOne = false;         // the creature's player is numbered 1
    int32_t ObjectiveRole = -1;       // role byte of the first objective record naming it, -1 none
    bool Unconscious = false;
    bool StateFlag4000 = false;
    bool Afraid = false;              // fear above the type's threshold (a type that knows fear)
    bool FifthTest = false;
    bool FlaggedByLocalPlayer = false;
    int32_t RingValue = 0;            // the level ring's filled part, 2048 a turn
};

class CRenderAdaptor {
public:
    // Loads every table entry through the front interface (kind 2, prefix
    // "A_"; the money table's mesh as kind 6). An entry that does not load
    // stays empty. False when no entry loaded.
    bool InitIconTables(CEngineInterface* front, CPCEngineInterface* engine);
    void ReleaseIconTables();
    // The icons of one thing at the frame's time (milliseconds) and
    // sub-turn fraction.
    void AddOverheadIcons(CPCEngineInterface& engine, const EngineIconFacts& thing, const ThingPlacement& frame,
                          uint32_t nowMs, const ThingRenderSettings& settings);

    // The special table entry of a creature, -1 for none.
    static int32_t SpecialIndex(const EngineIconFacts& thing);
    // The health table entry.
    static int32_t HealthEntry(const EngineIconFacts& thing);
    // The job icon: its table and entry; the table is level B when the
    // job shows none (the icon state then returns to 0).
    static void JobIcon(const EngineIconFacts& thing, int32_t& table, int32_t& entry);
    // The next icon state from a state.
    static int32_t NextIconState(const EngineIconFacts& thing, int32_t state);

    // The per-tag icon state and its next evaluation time.
    struct IconState {
        int32_t State = 0;
        uint32_t NextEvaluation = 0;
        bool Evaluated = false;
    };
    IconState& StateOf(uint16_t tag) { return m_states[tag]; }
    void ForgetStates() { m_states.clear(); }

    // Fields.
    uint8_t PulseColour[4] = {};
    int32_t IconHeightOffset = 0;
    uint32_t NextStateChange = 0;     // ms
    bool PulseTimeSet = false;
    int32_t PulseCounter = 1;         // 1 .. 7
    uint32_t FlashToggleTime = 0;     // ms
    bool Flash = false;
    int32_t IconScale = 1024;
    IconRecord Tables[kIconTableCount][11];
    bool Loaded = false;

private:
    void StepPulse(uint32_t nowMs);
    void ShowIcon(CPCEngineInterface& engine, const IconRecord& record, const CFixedVector& last,
                  const CFixedVector& current, const ThingPlacement& frame, int32_t scale, const uint8_t colour[3],
                  const ThingRenderSettings& settings);
    void ShowLevelRing(const EngineIconFacts& thing, const CFixedVector& at, const uint8_t colour[3]);

    std::unordered_map<uint16_t, IconState> m_states;
};
