/*
 * Keeps level events that run on game turns or the clock: timed areas, one pending event, tremors,
 * generated specials and clock notices. Their state lives in world fields that last between calls.
 * Timed areas and tremors use fixed slots, where key 0 or radius 0 marks a free one. A tremor
 * placed by AddTremor holds its slot until ProcessTremors ends it or a newer tremor takes it.
 * Tremors and specials draw from the shared GameSeed, so adding, dropping or reordering a draw
 * changes the results that follow.
 */
#include "game/world/World.h"

#include "game/bridge/GameMessage.h"
#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/things/ActionPoint.h"
#include "game/things/Object.h"
#include "game/world/UmbrexSpellType.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "library/gfx/SystemServices.h"

namespace {

// Tremor samples.
constexpr int32_t kSampleTremorStart = 251;
constexpr int32_t kSampleTremorEnd = 799;
constexpr int32_t kSampleTremorShake = 748;
constexpr int32_t kEffectTremorDust = 43;
// World units, of which a tile has 4096, so the tremor's sound sits two tile widths up.
constexpr int32_t kTremorSoundHeight = 8192;
constexpr uint8_t kTremorWallTerrain = 9;
// The Umbrex spell type whose sound bank holds the tremor samples.
constexpr uint8_t kTremorSpellType = 8;

// The nine tiles of a 3 x 3 block, in the order the tremors try them.
constexpr int32_t kBlockOffsets[9][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, 0}};

// Clock notices.
constexpr int32_t kMessageSaturdayNight = 98;
constexpr int32_t kMessageClock = 89;

// Terrain flags that keep a generated special off a tile: solid, water and
// lava.
constexpr uint32_t kSpecialForbiddenTerrainFlags = 0x1u | 0x80u | 0x100u;

} // namespace

// The sound bank of the tremor samples: the bank of Umbrex spell type 8, or
// bank 0 (no sound) when the level has no such type.
SoundBankHandle CWorld::GetTremorSoundBank()
{
    const UmbrexSpellType* type = GetUmbrexSpellType(kTremorSpellType);
    return type ? type->SoundBank : 0;
}

int32_t CWorld::GetSlapForce() const
{
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? globals->GetI16(kVariableSlapForce) : 0;
}

// The flag word of the terrain of a tile (kTerrain* bits); 0 off the map.
uint32_t CWorld::GetTerrainFlagsAtTile(int32_t x, int32_t y)
{
    // A coordinate of -1 arrives here as 4294967295, far beyond the map, and the element may only
    // be fetched after this test.
    if (!Map.IsTileOnMap(uint32_t(x), uint32_t(y)))
        return 0;
    return Map.GetMapElement(uint32_t(x), uint32_t(y))->GetTerrain().Flags;
}

// Starts, restarts or, with turns 0, ends the timed area of an action point id. Returns the index
// of the slot used, or 0 when no slot was taken.
int32_t CWorld::SetTimedArea(uint8_t key, uint16_t turns)
{
    // An id that already has an area takes that area again, wherever a free
    // one lies before it: one id never holds two areas, so one clear ends it.
    int32_t index = -1;
    for (int32_t i = 0; i < kTimedAreaCount && index < 0; ++i) {
        if (TimedAreaKeys[i] == key)
            index = i;
    }
    // Only a start may take a free slot. Clearing an id that has no area must find nothing here,
    // or it would announce a change for a slot it never held.
    for (int32_t i = 0; i < kTimedAreaCount && index < 0 && turns != 0; ++i) {
        if (TimedAreaKeys[i] == 0)
            index = i;
    }
    if (index < 0)
        return 0;
    if (turns == 0)
        key = 0;  // clearing sets the area with key 0 and count 0
    TimedAreaKeys[index] = key;
    TimedAreaCounters[index] = turns;
    TimedAreaRect& area = TimedAreas[index];
    if (key != 0) {
        if (CActionPoint* point = FindActionPointById(key)) {
            // The corners are copied, so the area does not follow later changes to the action
            // point.
            area.X0 = point->X1;
            area.Y0 = point->Y1;
            area.X1 = point->X2;
            area.Y1 = point->Y2;
        }
    } else {
        // Clearing resets only the key and the counter, so the rectangle still tells which tiles
        // the ended area covered.
        SendAreaChangedMessage(area.X0, area.Y0, area.X1, area.Y1);
    }
    return index;
}

int32_t CWorld::IsInTimedArea(int32_t x, int32_t y)
{
    for (int32_t i = 0; i < kTimedAreaCount; ++i) {
        const TimedAreaRect& area = TimedAreas[i];
        // Both edges belong to the area: X0 = 3 and X1 = 5 cover three columns. The key test is
        // needed because a cleared slot keeps its old rectangle.
        if (TimedAreaKeys[i] != 0 && x >= area.X0 && x <= area.X1 && y >= area.Y0 && y <= area.Y1)
            return 1;
    }
    return 0;
}

int32_t CWorld::IsTimedAreaActive(int32_t index)
{
    return (index >= 0 && index < kTimedAreaCount && TimedAreaKeys[index] != 0) ? 1 : 0;
}

// An index out of range gives an empty rectangle, but a free slot gives whatever rectangle it last
// held. IsTimedAreaActive tells the two states of a slot apart.
TimedAreaRect* CWorld::GetTimedArea(TimedAreaRect* out, int32_t index)
{
    if (!out)
        return out;
    *out = (index >= 0 && index < kTimedAreaCount) ? TimedAreas[index] : TimedAreaRect{};
    return out;
}

// There is room for one event, so a new one replaces the one waiting. The start time is in
// milliseconds while the duration is stored as passed, in seconds, so comparing them needs a
// conversion.
void CWorld::SetPendingWorldEvent(uint8_t kind, uint8_t value, uint32_t durationSeconds)
{
    PendingEvent.Kind = kind;
    PendingEvent.Value = value;
    PendingEvent.Duration = durationSeconds;
    PendingEvent.StartTime = GetTimerMilliseconds();
}

int32_t CWorld::HasPendingWorldEvent()
{
    return PendingEvent.Kind != kNoPendingWorldEvent ? 1 : 0;
}

void CWorld::ClearPendingWorldEvent()
{
    PendingEvent = PendingWorldEvent{};
}

// Position and radius are in world units and the duration is in game turns.
void CWorld::AddTremor(int32_t x, int32_t y, uint16_t duration, uint32_t radius)
{
    const uint32_t now = GetGameTurn();
    CTremor* slot = nullptr;
    for (CTremor& tremor : Tremors) {
        if (tremor.Radius == 0) {
            slot = &tremor;
            break;
        }
    }
    if (!slot) {
        // All eight in use: the oldest goes (the lowest index on a tie).
        uint32_t oldest = 0;
        for (CTremor& tremor : Tremors) {
            // Unsigned subtraction keeps the age right even if the turn counter has wrapped round.
            uint32_t age = now - tremor.StartedAt;
            if (!slot || age > oldest) {
                slot = &tremor;
                oldest = age;
            }
        }
    }
    slot->WorldX = x;
    slot->WorldY = y;
    slot->Duration = duration;
    // The limit is applied before narrowing to 16 bits, since a radius of 70000 would otherwise
    // wrap to 4464.
    slot->Radius = uint16_t(radius < kTremorMaxRadius ? radius : kTremorMaxRadius);
    slot->StartedAt = now;
    const int32_t position[3] = {x, y, kTremorSoundHeight};
    // The slot's earlier handle is handed over and replaced by the new one, which ProcessTremors
    // needs to move or end the sound.
    slot->SoundHandle = GetSoundSystem()->PlaySoundAt(slot->SoundHandle, GetTremorSoundBank(), kSampleTremorStart,
                                                      position);
}

// Picks a random tile in the square of 2n + 1 tiles a side round (cx, cy), then takes the first
// open tile of the 3 x 3 block round it, trying the picked tile itself last. The result can
// therefore lie one tile outside the square. When none is open it returns false and leaves the
// outputs alone.
bool CWorld::FindShakingTile(int32_t cx, int32_t cy, int32_t n, int32_t& outX, int32_t& outY)
{
    const uint32_t c = uint32_t(2 * n + 1);
    const uint32_t d = Random(c * c, &GameSeed, __FILE__, __LINE__);
    const int32_t half = int32_t(c / 2);
    // One draw gives both coordinates. With n = 2, c is 5, and d = 7 gives column 7 % 5 - 2 = 0
    // and row 7 / 5 - 2 = -1, the tile just above the centre.
    const int32_t candidateX = cx + int32_t(d % c) - half;
    const int32_t candidateY = cy + int32_t(d / c) - half;
    for (const auto& offset : kBlockOffsets) {
        int32_t x = candidateX + offset[0];
        int32_t y = candidateY + offset[1];
        if (Map.IsTileOnMap(uint32_t(x), uint32_t(y)) && !IsTileBlocked(x, y)) {
            outX = x;
            outY = y;
            return true;
        }
    }
    return false;
}

void CWorld::ProcessTremors()
{
    const uint32_t now = GetGameTurn();
    const SoundBankHandle bank = GetTremorSoundBank();
    CSoundSystemInterface* sound = GetSoundSystem();
    for (CTremor& tremor : Tremors) {
        if (tremor.Radius == 0)
            continue;
        const int32_t centre[3] = {tremor.WorldX, tremor.WorldY, kTremorSoundHeight};
        // A tremor started on turn 100 with duration 50 ends at the first call on turn 150 or
        // later. Setting the radius to 0 frees the slot for AddTremor.
        if (now - tremor.StartedAt >= tremor.Duration) {
            tremor.Radius = 0;
            tremor.SoundHandle = sound->PlaySoundAt(tremor.SoundHandle, bank, kSampleTremorEnd, centre);
            continue;
        }
        if (tremor.SoundHandle != 0)
            tremor.SoundHandle = sound->MoveSound(tremor.SoundHandle, centre);

        const int32_t tremorTileX = tremor.WorldX >> 12;
        const int32_t tremorTileY = tremor.WorldY >> 12;
        int32_t shakeX = 0;
        int32_t shakeY = 0;
        // The radius is cut to whole tiles: 10000 units give 2, a search square of 5 x 5. Without
        // an open tile the tremor does nothing more in this call but goes on living.
        if (!FindShakingTile(tremorTileX, tremorTileY, tremor.Radius >> 12, shakeX, shakeY))
            continue;

        CFixedVector tileCentre;
        // The middle of the tile: tile 3 gives 3 * 4096 + 2048 = 14336.
        tileCentre.x = shakeX * 4096 + 2048;
        tileCentre.y = shakeY * 4096 + 2048;
        tileCentre.z = 0;
        CreateEffectIfVisible(kEffectTremorDust, NeutralPlayerId, tileCentre, tileCentre, 0, nullptr);
        const int32_t shakePoint[3] = {tileCentre.x, tileCentre.y, 0};
        // The shake starts with handle 0 and its result is dropped, so the tremor's own handle
        // stays with its lasting sound.
        sound->PlaySoundAt(0, bank, kSampleTremorShake, shakePoint);

        for (const auto& offset : kBlockOffsets) {
            const int32_t x = shakeX + offset[0];
            const int32_t y = shakeY + offset[1];
            if (!Map.IsTileOnMap(uint32_t(x), uint32_t(y)))
                continue;
            MapElement* element = Map.GetMapElement(uint32_t(x), uint32_t(y));
            if (!IsTileBlocked(x, y)) {
                // Creatures on open tiles of the block flee from the tremor's centre, not from the
                // tile that shook.
                WalkTagList<CThing>(element->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
                    if (thing->Type != kThingCreature)
                        return;
                    if (CCreature* creature = TagCast<CCreature>(thing))
                        creature->State.FleeFrom(tremorTileX, tremorTileY, tremor.Radius);
                });
            } else if (element->TerrainType == kTremorWallTerrain && element->GetOwnerTag() != NeutralPlayerId) {
                const GlobalVariables* globals = GetGlobalVariables();
                // Half the damage is fixed and the rest is drawn: with TremorDamage 100, t is 50
                // and a draw of 20 takes 70 health.
                const uint32_t t = globals ? uint32_t(globals->TremorDamage / 2) : 0u;
                int32_t amount = -int32_t(t + Random(t, &GameSeed, __FILE__, __LINE__));
                element->ChangeHealth(&amount, element->GetOwnerTag());
            }
        }
    }
}

// Tries one random tile per call. The setting, the limit and the waiting time are tested before
// any draw, so a call they stop leaves GameSeed as it was. A call that fails later does not move
// the next time, so the following call tries again with a new tile. FinishLevelLoad sets the count
// and the time to 0.
void CWorld::PlaceGeneratedSpecial()
{
    const GlobalVariables* globals = GetGlobalVariables();
    if (!GetSettings().Game.GenerateSpecials || !globals)
        return;
    if (CurrentNoOfGeneratedSpecialsOnLevel >= globals->GeneratedSpecialsLimit)
        return;
    const uint32_t now = GetGameTurn();
    if (now < TimeToPlaceNextGeneratedSpecial)
        return;
    const uint32_t x = Random(Map.Width - 1, &GameSeed, __FILE__, __LINE__);
    const uint32_t y = Random(Map.Height - 1, &GameSeed, __FILE__, __LINE__);
    if (!Map.IsTileOnMap(x, y))
        return;
    if (GetTerrainFlagsAtTile(int32_t(x), int32_t(y)) & kSpecialForbiddenTerrainFlags)
        return;
    const uint8_t type = uint8_t(kGeneratedSpecialFirstType + Random(kGeneratedSpecialTypeCount, &GameSeed, __FILE__,
                                                                      __LINE__));
    CFixedVector centre;
    centre.x = int32_t(x) * 4096 + 2048;
    centre.y = int32_t(y) * 4096 + 2048;
    centre.z = 0;
    CObject* object = nullptr;
    if (!Things.CreateObject(type, NeutralPlayerId, centre, &object) || !object)
        return;
    object->WorldSpawned = 1;
    // Counted only once the object exists, so a failed creation uses up none of the limit.
    ++CurrentNoOfGeneratedSpecialsOnLevel;
    WalkTagList<CPlayer>(Players.AllocatedList, &CPlayer::PlayerManagerNode,
                         [](CPlayer* player) { ++player->SpecialsCount; });
    // The interval is turned from seconds into turns: 60 seconds at 4 ticks a second put the next
    // special at least 240 turns away.
    TimeToPlaceNextGeneratedSpecial =
        now + globals->GeneratedSpecialsInterval * uint32_t(globals->GameTicksPerSecond());
}

void CWorld::PostClockMessages()
{
    if (GetSettings().Game.GameMode == 3)
        return;
    QvDate date;
    QvTimeOfDay time;
    GetLocalDate(date);
    GetLocalTimeOfDay(time);
    // The local player's departure or absence leaves nobody to tell.
    const bool haveLocal = LivePlayer(LocalPlayerId) != nullptr;

    // Bit 0 is worked out afresh on each call and the other bits are kept. This stands before the
    // minute test below, which would otherwise let it run only when the minute changes.
    ClockNoticeByte &= uint8_t(~1u);
    if (date.dayOfWeek == 6 && time.hour == 0 && (time.minute == 58 || time.minute == 59)) {
        ClockNoticeByte |= 1u;
        if (time.minute == 58 && time.second == 0 && haveLocal)
            MessageQueue.AddMessage(kMessageSaturdayNight, LocalPlayerId, 0, 0, 1);
    }
    // Everything below runs once for each change of minute, however often the method is called
    // within it.
    if (time.minute == LastClockMinute)
        return;
    // Noted before the test for a local player, so a notice missed for want of one is not made up
    // later in the same minute.
    LastClockMinute = time.minute;
    if (!haveLocal)
        return;
    // On 31 October this comes first and returns, so midnight posts 2 in place of the usual 4.
    if (date.month == 10 && date.day == 31 &&
        ((time.hour == 0 && time.minute == 0) || (time.hour == 18 && time.minute == 6))) {
        MessageQueue.AddMessage(kMessageClock, LocalPlayerId, 2, 0, 1);
        return;
    }
    // 0 stands for no notice, which is the outcome for most minutes.
    int32_t data = 0;
    if (time.hour == 0 && time.minute == 0)
        data = 4;
    else if (time.hour == 1 && time.minute == 0)
        data = 5;
    else if (time.hour == 2 && time.minute == 0)
        data = 6;
    else if (time.hour == 3 && time.minute == 0)
        data = 8;
    else if (time.hour == 3 && time.minute == 15)
        data = 7;
    if (data != 0)
        MessageQueue.AddMessage(kMessageClock, LocalPlayerId, data, 0, 1);
}
