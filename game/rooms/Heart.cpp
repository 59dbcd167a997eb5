// The dungeon heart (room type 5): the 5 x 5 room around the heart object,
// whose health is its player's life. Its turn wakes the heart at the start
// of a level, regenerates it once a second and calls nearby defenders
// against intruders; its furnishing places the heart and its guards; its
// destruction rewards the attacker. The two sequences that dismantle a
// beaten domain live in PlayerDefeat.cpp.
//
// Per-type data (little-endian at byte offsets):
//   0 GoldTally (32), 4 Destroyed (32), 8 SuckGold (32),
//   12 EffectCounter (8), 13 RegenerateHealthCounter (8, turns),
//   14 LastGameTickHealth (32), 18 GameTickStartedConstructionSequence (32,
//   game turn), 22 GameTickLastGeneratedDamagedSFX (32, game turn),
//   26 HeartMarkerPlaced (32).
// Positions in world units (4096 a tile); squared distances in 4096ths.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/nav/CreatureNavigation.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/GameSettings.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "sound/SoundSystem.h"

namespace {

// Byte offsets into the room's Data. The 32-bit fields go through GetData32 and SetData32; the two
// counters at 12 and 13 are touched as single bytes, since a wider write there would spill into
// the fields behind them.
constexpr int32_t kDataDestroyed = 4;
constexpr int32_t kDataSuckGold = 8;
constexpr int32_t kDataEffectCounter = 12;      // 8-bit
constexpr int32_t kDataRegenerateCounter = 13;  // 8-bit
constexpr int32_t kDataLastHealth = 14;
constexpr int32_t kDataSequenceStart = 18;
constexpr int32_t kDataLastDamagedSound = 22;
constexpr int32_t kDataMarkerPlaced = 26;

constexpr uint8_t kObjectHeart = objecttype::kHeart;        // 13
constexpr uint8_t kObjectGuard = kObjectTypeOwnersHeart;    // 94
constexpr uint8_t kObjectPlinth = 100;
constexpr uint8_t kObjectGlowInner = 88;
constexpr uint8_t kObjectGlowOuter = 86;
// The first of 12 types in a row, 117 to 128, from which OnHeartDestroyed draws.
constexpr uint8_t kObjectPickupFirst = 117;
constexpr uint8_t kObjectEndMarker = 28;

constexpr int32_t kMessageHurt = 1;
constexpr int32_t kMessageLost = 2;
constexpr int32_t kMessageDestroyedOne = 3;
constexpr int32_t kMessageHalf = 39;
constexpr int32_t kMessageTenth = 40;
constexpr int32_t kMessageOtherLost = 87;

constexpr int32_t kEffectWaiting = 223;
constexpr int32_t kEffectStart = 225;
constexpr int32_t kEffectAwake = 314;
constexpr int32_t kEffectMarker = 346;

// Indexes of global variables. Each must be read with the accessor of its own width, as noted
// beside it.
constexpr int32_t kVarTreasuryGoldPerTile = 24;
constexpr int32_t kVarRegeneration = 131;       // 16-bit, health a second
constexpr int32_t kVarRevealRadius = 180;       // 8-bit, tiles
constexpr int32_t kVarFirstTurnDelay = 218;     // 16-bit, seconds
constexpr int32_t kVarIntruderRadius = 183;     // 8-bit, tiles
constexpr int32_t kVarDefenderRadius = 189;     // 8-bit, tiles

constexpr int32_t kGroupFighting = 22;
constexpr int32_t kStateTorturedVoluntarily = 135;
constexpr int32_t kStateWalkToPoint = 6;
constexpr int32_t kStateDefend = 254;
constexpr uint8_t kPriorityNoDefence = 3;
constexpr uint32_t kTypeNeverDefends = 1u << 14;
constexpr int32_t kFlyingMove = 128;
constexpr uint8_t kFlyingType = 1;
constexpr int32_t kCentreNavigationShape = 4;

// The heart's look by i = (100 - health percent) / 5.
constexpr int32_t kSizePercent[21] = {100, 105, 110, 115, 120, 125, 130, 135, 140, 145, 150,
                                      138, 126, 114, 102, 90,  78,  66,  54,  42,  30};
// Both tables rise to index 10, half health, and fall from there to index 20, no health: the heart
// swells and beats faster until half its life is gone, then shrinks and slows.
constexpr int32_t kBeatPercent[21] = {50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100,
                                      90, 80, 70, 60, 50, 40, 30, 20, 10, 0};

// Null while no room manager is open; the helpers below then do nothing or answer 0.
CWorld* HeartWorld()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

const GlobalVariables& Globals()
{
    static const GlobalVariables kNone{};
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? *globals : kNone;
}

// Takes its number from the world's seed, so adding, dropping or reordering calls changes later
// draws.
uint32_t WorldDraw(uint32_t range, int line)
{
    CWorld* world = HeartWorld();
    return world ? Random(range, &world->GameSeed, "Heart", line) : 0;
}

// Widened to 64 bits so that differences and products with the turn rate cannot overflow.
int64_t Now()
{
    const CWorld* world = HeartWorld();
    return world ? int64_t(world->GetGameTurn()) : 0;
}

CFixedVector TileCentre(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

// Null for a dead tag as well as for a thing that is not an object.
CObject* ObjectOfTag(uint16_t tag)
{
    return IsTagAlive(tag) ? TagCast<CObject>(ThingTagTable[tag]) : nullptr;
}

// The room's auto-placed objects, collected by tag (the caller may create
// or destroy objects while it walks them).
std::vector<uint16_t> AutoPlacedTags(const CRoom& room)
{
    std::vector<uint16_t> tags;
    uint16_t tag = room.ThingList;
    // Stops at the first dead tag, and the guard bounds the walk should the list loop.
    for (int32_t guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
        CObject* object = ObjectOfTag(tag);
        if (!object)
            break;
        tags.push_back(tag);
        tag = object->AutoPlacedObjectNode.Next;
    }
    return tags;
}

// Looks through the auto-placed list only, so a heart object that was never tied to the room is
// not found.
CObject* FirstHeartObject(const CRoom& room)
{
    for (uint16_t tag : AutoPlacedTags(room))
        if (CObject* object = ObjectOfTag(tag); object && object->TypeId == kObjectHeart)
            return object;
    return nullptr;
}

void PlaySample(SoundBankHandle bank, int32_t sample, const CFixedVector& at, uint32_t* handle)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    if (!sound || bank == 0)
        return;
    const int32_t position[3] = {at.x, at.y, at.z};
    // The old handle goes in and the new one is stored in its place; without a handle the sound is
    // started with 0 and not kept track of.
    const SoundHandle result = sound->PlaySoundAt(handle ? *handle : 0, bank, sample, position);
    if (handle)
        *handle = result;
}

// Returns 0 off the map, which PlaySample takes as nothing to play.
SoundBankHandle TerrainBankAt(const CFixedVector& at)
{
    if (!OpenMap || !OpenMap->Opened || !OpenMap->IsTileOnMap(uint32_t(at.x >> 12), uint32_t(at.y >> 12)))
        return 0;
    return OpenMap->GetMapElement(uint32_t(at.x >> 12), uint32_t(at.y >> 12))->GetTerrain().SoundBank;
}

void QueueMessage(int32_t id, uint16_t player, int32_t data1, int32_t data2)
{
    if (CWorld* world = HeartWorld())
        world->MessageQueue.AddMessage(id, player, data1, data2, 1);
}

void CreateEffect(int32_t effect, uint16_t player, const CFixedVector& at)
{
    if (CWorld* world = HeartWorld())
        world->CreateEffectAt(effect, player, at, 0, nullptr);
}

// Health in percent of the full heart health, clamped to 0..100; with a
// full health of 0 or less the heart counts as whole.
int32_t HealthPercent(int32_t health)
{
    // Multiplied in 64 bits before dividing: 2,500 of 10,000 gives 25. Negative health gives 0.
    const int64_t full = Globals().GetI32(kVariableHeartHealth);
    if (full <= 0)
        return 100;
    return int32_t(std::clamp<int64_t>(int64_t(health) * 100 / full, 0, 100));
}

// (radius tiles x 4096)^2 / 4096, the squared-distance measure in 64 bits.
int64_t RadiusMeasure(int32_t tiles)
{
    // Equal to tiles squared times 4096, so 10 tiles give 409,600. DistanceMeasure uses the same
    // unit, so the two can be compared without a square root.
    const int64_t r = int64_t(tiles) * 4096;
    return r * r / 4096;
}

// Flat distance only; height is left out.
int64_t DistanceMeasure(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return (dx * dx + dy * dy) / 4096;
}

// Turns health into scale, beat and shade. At 60 percent the index is 8: the scale is 140 x 4096 /
// 100 = 5734, the beat 3 x 90 / 5 = 54, and both shades 40 x 4096 / 100 = 1638.
void SetHeartLook(CObject& heart, int32_t health)
{
    const int32_t h = HealthPercent(health);
    const int32_t i = (100 - h) / 5;
    CRenderInfo& look = heart.RenderInfo;
    look.SecondScale = kSizePercent[i] * 4096 / 100;
    look.ScaleStep = 0;
    look.SecondScaleStep = 0;
    // At least 1, because the last table entry is 0.
    const int64_t beat = std::max<int64_t>(3 * kBeatPercent[i] / 5, 1);
    const int64_t turns = 70 * int64_t(GetTurnsPerSecond());
    // The beat is spread over the turn rate, so its speed in seconds stays about the same. With 4
    // turns a second, a beat of 54 gives 54 x 4096 / 280 = 789.
    look.FrameChange = int32_t(std::min<int64_t>(4095, turns > 0 ? beat * 4096 / turns : 4095));
    // At no health the formula gives 4096, one more than the largest value allowed here.
    const int32_t shade = std::min(4095, (100 - h) * 4096 / 100);
    look.EffectValue[0] = shade;
    look.EffectValue[1] = shade;
    look.FlagBits |= kRenderLoop;
    look.Advance();
}

} // namespace

// --- The room ---

void CRoom::SetLevelValue(int32_t value)
{
    // For a heart the value is its health in percent, and setting it clears and rebuilds all the
    // room's furnishing.
    LevelValue = value;
    if (TypeId == kRoomTypeDungeonHeart)
        FurnishHeart(value);
}

void CRoom::InitHeart()
{
    const int32_t now = int32_t(Now());
    // Starts at a full count, so the first regeneration has to wait.
    Data[kDataRegenerateCounter] = uint8_t(GetTurnsPerSecond());
    SetData32(kDataLastHealth, now);
    // The sequence counts from this turn. A value of 1 is special: ProcessHeartTurn moves it later
    // by the delay in the global variables.
    SetData32(kDataSequenceStart, now);
    SetData32(kDataLastDamagedSound, now);
    Data[kDataEffectCounter] = 61;
    SetData32(kDataSuckGold, 1);
    SetData32(kDataDestroyed, 0);
    ClockMusicVolume = 0;
    ClockMusicOn = 0;
    SetGoldTally(0);
    SetData32(kDataMarkerPlaced, 0);
    Functional = 1;
}

// Runs once a turn: the start time, the health warnings, defence, and then one of three phases
// chosen by the sequence clock: waiting, awakening or normal life. The tests for a single turn
// below rely on no turn being left out.
int32_t CRoom::ProcessHeartTurn()
{
    CWorld* world = HeartWorld();
    if (!world)
        return 1;
    const int64_t T = GetTurnsPerSecond();
    const int64_t now = Now();
    // 1. A heart made on the first turn starts its sequence later.
    if (GetData32(kDataSequenceStart) == 1)
        SetData32(kDataSequenceStart, int32_t(Globals().GetU16(kVarFirstTurnDelay) * T + 1));
    // 2. The warnings at exactly half and a tenth of the full health.
    if (CObject* heart = FirstHeartObject(*this)) {
        const int64_t full = Globals().GetI32(kVariableHeartHealth);
        // The division cuts off fractions, so 50 covers everything from 50 up to just below 51
        // percent. Nothing here remembers a warning, so it is queued each turn the health stays
        // there, and a blow that leaps over the value sends none.
        const int64_t p = full > 0 ? int64_t(heart->Health) * 100 / full : 100;
        if (p == 50)
            QueueMessage(kMessageHalf, Owner, 0, 0);
        else if (p == 10)
            QueueMessage(kMessageTenth, Owner, 0, 0);
    }
    // 3.
    if (IsDestroyed())
        return 1;
    // Defence works in all three phases, also before the heart has awoken.
    ProcessHeartDefence();
    // 4.
    const int64_t s = GetData32(kDataSequenceStart);
    // Turns since the start of the sequence: negative while waiting, 0 to 9 seconds' worth while
    // awakening, more in normal life.
    const int64_t c = now - s;
    CPlayer* owner = GetOwner();
    const bool local = owner && owner->TagId == world->GetLocalPlayerId();
    if (now < s) {
        if (s > 1 && owner)
            CreateEffect(kEffectWaiting, Owner,
                         CFixedVector{owner->DungeonHeartPosition[0] * 4096 + 2048,
                                      owner->DungeonHeartPosition[1] * 4096 + 2048, 4096});
    } else if (c <= 9 * T) {
        // (a) The reveal at turns 56..62 of the sequence (only reached at
        // seven or more turns a second).
        if (c >= 56 && c <= 62 && local) {
            static constexpr int32_t kRevealFraction[7] = {18, 37, 54, 73, 91, 110, 128};
            const int32_t v = Globals().GetU8(kVarRevealRadius);
            // The radius grows in seven steps to the whole of v: with v = 16 the first turn
            // reveals 16 x 18 / 128 = 2 tiles, the last 16. The condition above keeps the table
            // index within 0 to 6.
            const int32_t radius = v * kRevealFraction[c - 56] / 128;
            if (CObject* heart = FirstHeartObject(*this))
                heart->RevealAround(radius);
        }
        // (b) The glow objects fade in from 7 seconds on.
        for (uint16_t tag : AutoPlacedTags(*this)) {
            CObject* object = ObjectOfTag(tag);
            if (!object || (object->TypeId != kObjectGlowInner && object->TypeId != kObjectGlowOuter))
                continue;
            // The last turn of the phase sets full opacity outright, whatever the fade had
            // reached.
            if (c == 9 * T) {
                object->RenderInfo.Tint[3] = 255;
                object->ObjectFlagWord &= ~1u;
            } else if (c >= 7 * T) {
                // Opacity grows by 32 a turn from 0 and reaches its cap of 255 on the eighth turn
                // after the fade began.
                object->RenderInfo.Tint[3] = uint8_t(std::min<int64_t>(255, (c - 7 * T) * 32));
                OpenMap->RefreshTile(object->Position.x >> 12, object->Position.y >> 12);
            }
        }
        // (c)
        if (c == 0 && local && owner) {
            // Equality with one turn makes each of these steps happen once; effects and sound are
            // only for the local player's own heart.
            const CFixedVector at = TileCentre(owner->DungeonHeartPosition[0], owner->DungeonHeartPosition[1]);
            CreateEffect(kEffectStart, Owner, at);
            PlaySample(TypeData ? TypeData->SoundBank : 0, 241, at, nullptr);
        }
        if (c == 7 * T && local && owner)
            CreateEffect(kEffectAwake, Owner,
                         TileCentre(owner->DungeonHeartPosition[0], owner->DungeonHeartPosition[1]));
        if (c == 9 * T && owner)
            owner->ImpGenerateTick = int32_t(now);
    } else {
        // Normal life: one regeneration step a second, never above full.
        bool any = false;
        // Walks a copy of the tags, so nothing that ChangeHeartHealth sets off can upset the loop.
        for (uint16_t tag : AutoPlacedTags(*this)) {
            CObject* heart = ObjectOfTag(tag);
            if (!heart || heart->TypeId != kObjectHeart)
                continue;
            any = true;
            SetData32(kDataLastHealth, heart->Health);
            // Counts down one a turn, and the healing falls on the turn that finds 0: after a
            // reload to 4, four turns count down and the fifth heals.
            if (Data[kDataRegenerateCounter] != 0) {
                --Data[kDataRegenerateCounter];
                continue;
            }
            Data[kDataRegenerateCounter] = uint8_t(T);
            // A heart at exactly 0 is not healed, so regeneration cannot bring it back.
            if (heart->Health == 0)
                continue;
            const int64_t full = Globals().GetI32(kVariableHeartHealth);
            int64_t r = Globals().GetU16(kVarRegeneration);
            // Cuts the step to what is missing: with 1,000 full, 995 now and a step of 10, only 5
            // is added. Above full health r turns negative and the test below skips it.
            if (int64_t(heart->Health) >= full - r)
                r = full - heart->Health;
            // Goes through the player, who finds the heart by its stored position and also
            // refreshes its look.
            if (r > 0 && owner)
                owner->ChangeHeartHealth(int32_t(r), Owner);
        }
        // Without a heart object the room counts as destroyed, and later turns stop right after
        // the warnings.
        if (!any)
            SetDestroyed(1);
    }
    return 1;
}

// Gathers loose gold now and then, and on every fourth turn sends the owner's creatures against an
// intruder near the heart.
void CRoom::ProcessHeartDefence()
{
    CWorld* world = HeartWorld();
    if (!world || IsDestroyed())
        return;
    ShowTreasuryGlints();
    const int64_t now = Now();
    // Gold is gathered only on turns divisible by 16, and not while the tally stands at exactly 16
    // tiles' worth.
    if (GetGoldTally() != 16 * Globals().GetI32(kVarTreasuryGoldPerTile) && now % 16 == 0)
        AbsorbLooseGold();
    // Adding the tag spreads the search of different hearts over different turns: tag 5 searches
    // on turns 3, 7, 11 and so on.
    if ((int64_t(TagId) + now) % 4 != 0)
        return;
    CPlayer* owner = GetOwner();
    if (!owner)
        return;
    const CFixedVector centre = TileCentre(CentrePos[0], CentrePos[1]);
    // 1. The first attackable enemy creature near the heart.
    const int64_t noticed = RadiusMeasure(Globals().GetU8(kVarIntruderRadius));
    // The walk cannot be left early, so this flag makes the remaining visits do nothing. The first
    // intruder in list order is taken, not the nearest.
    bool found = false;
    CFixedVector target{};
    WalkTagList<CPlayer>(world->Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* other) {
        if (found || !owner->IsEnemyOf(other->TagId))
            return;
        WalkTagList<CThing>(other->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
            if (found || thing->Type != kThingCreature)
                return;
            CCreature* creature = static_cast<CCreature*>(thing);
            if ((creature->Flags2 & kCreatureIsAttackable) && DistanceMeasure(creature->Position, centre) < noticed) {
                found = true;
                // The position is copied, so the target stays usable whatever happens to the
                // creature later.
                target = creature->Position;
            }
        });
    });
    if (!found)
        return;
    // 2. The owner's able creatures near the heart set off towards it.
    const int64_t called = RadiusMeasure(Globals().GetU8(kVarDefenderRadius));
    // Collected by tag first, because the orders given below may change the creatures' state or
    // lists. Each tag is tested for life again before use.
    std::vector<uint16_t> defenders;
    WalkTagList<CThing>(owner->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (thing->Type == kThingCreature && DistanceMeasure(thing->Position, centre) < called)
            defenders.push_back(thing->TagId);
    });
    for (uint16_t tag : defenders) {
        CCreature* creature = IsTagAlive(tag) ? TagCast<CCreature>(ThingTagTable[tag]) : nullptr;
        if (!creature || !creature->TypeData)
            continue;
        const int32_t state = creature->State.CurrentState;
        // Passes over creatures that are barred by type, busy, already fighting or already on
        // their way to defend, and those at a quarter of their health or less: of 400, 100 stays
        // out and 101 goes. The state is clamped so that the table is never read outside its
        // range.
        if ((creature->TypeData->TypeFlags & kTypeNeverDefends) || creature->IsInCallToArms() ||
            creature->State.GetGroup() == kGroupFighting || !creature->IsAvailableToFight(0) ||
            int64_t(creature->Health) * 4 <= int64_t(creature->GetMaxHealth()) ||
            StateTable[std::clamp(state, 0, kCreatureStateCount - 1)].StateClass == kPriorityNoDefence ||
            creature->Fight.Attacking != 0 ||
            (state == kStateWalkToPoint && creature->State.UtilityNewState == kStateDefend))
            continue;
        // The same flag must serve the route test and the movement, or a flyer could be tested for
        // one way and sent another.
        const int32_t flags = creature->TypeId == kFlyingType ? kFlyingMove : 0;
        // Tested before anything is changed, so a creature without a route carries on with what it
        // was doing.
        if (!IsCreatureRouteAvailable(creature, target, flags))
            continue;
        // A creature under voluntary torture is first put into its own state and loses its forced
        // velocity before it is sent off.
        if (creature->IsBeingTortured() && (creature->Flags2 & kCreatureTortureVoluntary)) {
            creature->SetState(kStateTorturedVoluntarily);
            creature->ForceVelocity = CFixedVector{};
        }
        // The movement mode changes only if the walk could be started.
        if (creature->State.InitMovementToPosition(target.x, target.y, kStateDefend, flags))
            creature->SetMovementMode(1);
    }
}

// Clears the room and builds it anew, with percent as the heart's health. At 0 the room is marked
// destroyed first, so the old objects go and the tile walk places nothing.
void CRoom::FurnishHeart(int32_t percent)
{
    CWorld* world = HeartWorld();
    if (!world)
        return;
    if (percent == 0)
        SetDestroyed(1);
    // Must come before the placing, or each refurnishing would add a second set.
    RemoveAllAutoPlacedObjects();
    CPlayer* owner = GetOwner();
    // Creates an object and ties it to the room's auto-placed list, where FirstHeartObject and the
    // next clearing find it. Returns null on failure, which the callers test before using the
    // object.
    auto place = [&](uint8_t type, uint16_t player, const CFixedVector& at) -> CObject* {
        CObject* object = nullptr;
        if (!world->Things.CreateObject(type, player, at, &object) || !object)
            return nullptr;
        AddAutoPlacedObject(object);
        object->AutoPlaced = 1;
        return object;
    };
    int32_t k = 0;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        // The numbers fit a 5 x 5 room walked row by row: 12 is the centre (2, 2), 7 lies at (2,
        // 1), 16 at (1, 3) and 18 at (3, 3). They hold only for that size and order.
        const int32_t index = k++;
        if (IsDestroyed())
            return;
        const CFixedVector centre = TileCentre(x, y);
        if (index == 7 || index == 16 || index == 18) {
            CFixedVector at = centre;
            // Shifts in parts of a tile: 819 is about a fifth, 409 a tenth and 1638 two fifths.
            if (index == 7) {
                at.y -= 819;
            } else {
                at.x += index == 16 ? -409 : 409;
                at.y -= 1638;
            }
            place(kObjectGuard, Owner, at);
            return;
        }
        if (index != 12)
            return;
        // The plinth belongs to the neutral player, except in a room whose Owner is 0.
        place(kObjectPlinth, Owner != 0 ? NeutralPlayerId : uint16_t(0), centre);
        CObject* heart = place(kObjectHeart, Owner, centre);
        if (owner) {
            // Needed before the health is changed, because ChangeHeartHealth looks for the heart
            // at this position.
            owner->SetDungeonHeartPosition(x, y);
            if (heart) {
                const int32_t full = Globals().GetI32(kVariableHeartHealth);
                heart->Health = full;
                // The heart starts whole and the loss is taken off as damage: 10,000 full at 75
                // percent loses 2,500. This also sets its look; a heart with the protection flag
                // keeps its full health.
                const int64_t loss = int64_t(full) * (100 - std::clamp(percent, 0, 100)) / 100;
                if (loss != 0)
                    owner->ChangeHeartHealth(int32_t(-loss), Owner);
            }
            // The starting money becomes the heart's gold; what does not
            // fit goes to the treasuries while they have room.
            int32_t money = owner->Money;
            owner->Money = 0;
            // StoreGoldOnTile returns what did not fit, and that remainder is handed from room to
            // room until it is 0.
            money = StoreGoldOnTile(x, y, money);
            WalkTagList<CRoom>(owner->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
                if (money > 0 && room->TypeId == 1 && room->GetGoldTally() < int32_t(room->GetGoldCapacity()))
                    money = room->StoreGoldOnTile(room->FirstSlab[0], room->FirstSlab[1], money);
            });
        }
        // Both glows start fully transparent; ProcessHeartTurn fades them in during the awakening.
        for (uint8_t type : {kObjectGlowInner, kObjectGlowOuter})
            if (CObject* glow = place(type, Owner, centre))
                glow->RenderInfo.Tint[3] = 0;
        SetNavigationTileShape(x, y, kCentreNavigationShape);
    });
}

// Answers 1 for the outermost tiles of the 5 x 5 square counted from the first tile. An offset of
// (4, 2) is on the ring, (2, 2) is not, and anything outside the square gives 0.
int32_t CRoom::IsOnHeartRing(int32_t column, int32_t row) const
{
    const int32_t dx = column - FirstSlab[0];
    const int32_t dy = row - FirstSlab[1];
    if (dx < 0 || dy < 0 || dx > 4 || dy > 4)
        return 0;
    return dx == 0 || dx == 4 || dy == 0 || dy == 4 ? 1 : 0;
}

// Carries out the loss of the heart in a fixed order: sound and messages, the banner, the things
// in hand, the attacker's gains and, in single player, the end marker.
void CRoom::OnHeartDestroyed(CObject* heart, uint16_t killedBy)
{
    CWorld* world = HeartWorld();
    CPlayer* owner = GetOwner();
    if (!world || !heart || !owner)
        return;
    // 1.
    PlaySample(TerrainBankAt(heart->Position), 218, heart->Position, &SoundHandle);
    QueueMessage(kMessageLost, Owner, 0, 0);
    const int32_t mode = GetSettings().Game.GameMode;
    const bool versus = mode == 2 || mode == 3;
    // 2.
    if (versus) {
        // Drawn once before the walk, so all players get the same number from 1 to 4. Other game
        // modes skip the draw and leave the seed as it is.
        const int32_t r = int32_t(WorldDraw(4, __LINE__)) + 1;
        WalkTagList<CPlayer>(world->Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* other) {
            if (other != owner)
                QueueMessage(kMessageOtherLost, other->TagId, r, Owner);
        });
    }
    // 3. The call-to-arms banner falls.
    if (owner->IsCallToArmsOn())
        if (CObject* banner = ObjectOfTag(owner->CallToArmsTag); banner && banner->Health > 0 && banner->StateId != 15) {
            if (banner->TypeData)
                banner->RenderInfo.SetAnimation(banner->TypeData->GetAnimation(2), 4096, 0, 1);
            // A banner already in state 15 fails the test above, so its fall is not started twice.
            banner->SetState(15);
        }
    // 4.
    owner->DestroyThingsInHand();
    // 5. The attacker's gains.
    CPlayer* attacker = IsTagAlive(killedBy) ? TagCast<CPlayer>(ThingTagTable[killedBy]) : nullptr;
    // A dead tag, one that is no player, or the owner himself brings no gains.
    if (attacker && attacker != owner) {
        QueueMessage(kMessageDestroyedOne, attacker->TagId, heart->Position.x >> 12, heart->Position.y >> 12);
        // Kept in a local because the same amount is used four times, while the owner's mana
        // changes in between.
        const int32_t mana = owner->CurrentMana;
        attacker->AddMana(mana);
        attacker->AddOneShotManaGain(mana);
        owner->AddMana(-mana);
        owner->AddOneShotManaLoss(mana);
        ++attacker->Stats.DungeonHeartsDestroyed;
        if (versus) {
            const int32_t loseType = GetSettings().Game.LoseHeartType;
            if (loseType == 2) {
                // Changing a room's owner alters the very list being walked, so the tags are
                // collected first. The heart room itself is left out.
                std::vector<uint16_t> rooms;
                WalkTagList<CRoom>(owner->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
                    if (room->TypeId != kRoomTypeDungeonHeart)
                        rooms.push_back(room->TagId);
                });
                for (uint16_t tag : rooms)
                    if (CRoom* room = IsTagAlive(tag) ? TagCast<CRoom>(ThingTagTable[tag]) : nullptr)
                        room->ChangeOwner(attacker->TagId);
                // Comes after the rooms: it passes over any tile that has a room on it.
                owner->ReleaseOwnedTiles(attacker->TagId);
            } else if (loseType == 1) {
                const int32_t column = heart->Position.x >> 12;
                const int32_t row = heart->Position.y >> 12;
                // Four places two tiles from the heart, straight along each axis.
                static constexpr int32_t kOffsets[4][2] = {{0, -2}, {2, 0}, {0, 2}, {-2, 0}};
                for (const auto& offset : kOffsets) {
                    // Each place makes its own draw, so the same type can turn up more than once.
                    const uint8_t type = uint8_t(kObjectPickupFirst + WorldDraw(12, __LINE__));
                    CObject* pickup = nullptr;
                    world->Things.CreateObject(type, attacker->TagId,
                                               TileCentre(column + offset[0], row + offset[1]), &pickup);
                }
            }
        }
    }
    // 6. The single-player end marker.
    if (mode == 1 && (world->GetLevelOptionByte() & 0x80) && Owner != world->GetLocalPlayerId()) {
        // Counts players other than the loser, numbered 3 or higher, who are still playing or have
        // won.
        int32_t inPlay = 0;
        WalkTagList<CPlayer>(world->Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* other) {
            if (other != owner && other->Number >= 3 &&
                (other->Status == kPlayerStatusPlaying || other->Status == kPlayerStatusWon))
                ++inPlay;
        });
        // The marker appears only when at most one such player is left.
        if (inPlay <= 1) {
            // 6144 is one and a half tiles: the centre of the tile diagonally next to the room's
            // first one.
            const CFixedVector at{FirstSlab[0] * 4096 + 6144, FirstSlab[1] * 4096 + 6144, 0};
            CreateEffect(kEffectMarker, GoodPlayerId, at);
            CObject* marker = nullptr;
            world->Things.CreateObject(kObjectEndMarker, GoodPlayerId, at, &marker);
            SetData32(kDataMarkerPlaced, 1);
        }
    }
}

// --- The player ---

int32_t CPlayer::ChangeHeartHealth(int32_t amount, uint16_t changer)
{
    // Finds the heart through the map: the stored position gives the tile, the tile its room, and
    // the room its heart object. Returns the health afterwards, or 0 if any of these is missing.
    if (!OpenMap || !OpenMap->Opened ||
        !OpenMap->IsTileOnMap(DungeonHeartPosition[0], DungeonHeartPosition[1]))
        return 0;
    CRoom* room = OpenMap->GetMapElement(DungeonHeartPosition[0], DungeonHeartPosition[1])->GetRoom();
    CObject* heart = room ? FirstHeartObject(*room) : nullptr;
    if (!heart)
        return 0;
    // The sound depends on the amount alone, so a protected heart is heard too. On turn 0 it stays
    // silent, which covers the loss taken while a level is being furnished.
    if (amount < 0 && Now() > 0)
        PlaySample(room->TypeData ? room->TypeData->SoundBank : 0, 809, heart->Position, &room->SoundHandle);
    if (!(PlayerFlags & kPlayerFlagProtectHeart)) {
        // The heart object's health moves directly: it is the player's life,
        // whatever the object type's damage flag says.
        heart->ModifyingPlayerId = changer;
        // Added in 64 bits and held only within the range of the field, not between 0 and full
        // health; callers that must not overheal limit the amount themselves, as ProcessHeartTurn
        // does.
        heart->Health = int32_t(std::clamp<int64_t>(int64_t(heart->Health) + amount, INT32_MIN, INT32_MAX));
        if (amount < 0)
            QueueMessage(kMessageHurt, TagId, heart->Position.x >> 12, heart->Position.y >> 12);
        // Follows every change, healing too, so scale and beat match the health.
        SetHeartLook(*heart, heart->Health);
    }
    return heart->Health;
}

void CPlayer::DamageDungeonHeart(int32_t amount, uint16_t causePlayer)
{
    ChangeHeartHealth(amount, causePlayer);
}

// Hands the owner's tiles that carry no room to the new owner while keeping their terrain type.
// Tiles with a room are left out, as rooms change hands through ChangeOwner.
void CPlayer::ReleaseOwnedTiles(uint16_t newOwner)
{
    if (!OpenMap || !OpenMap->Opened)
        return;
    // The area holds first column, first row, last column and last row, with both ends included.
    for (int32_t row = OwnedArea[1]; row <= OwnedArea[3]; ++row)
        for (int32_t column = OwnedArea[0]; column <= OwnedArea[2]; ++column) {
            if (!OpenMap->IsTileOnMap(uint32_t(column), uint32_t(row)))
                continue;
            const MapElement* tile = OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
            // The area is a rectangle and may take in tiles of others, so each tile's own tag
            // decides.
            if (tile->GetOwnerTag() == TagId && tile->GetRoomTag() == 0)
                OpenMap->ChangeTerrain(column, row, tile->TerrainType, newOwner, 1, 1);
        }
}
