// A creature's gold, wages, experience and level.
//
// Units: gold in coins; experience in points; health fractions in 20.12
// fixed point (4096 = 1.0), formed in 64 bits so that large healths do not
// wrap; WorkModifier in 4096ths. Gold counts are unsigned where they are
// compared, as the saved record holds them in a 32-bit word.
#include <algorithm>
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/World.h"
#include "library/IntMath.h"
#include "library/Random.h"

namespace {

constexpr uint8_t kGoldObjectType = 1;
constexpr int32_t kGoldDropHeight = 12288;   // three tiles: the piles fall to the floor
constexpr int32_t kEffectLevelUp = 339;
constexpr int32_t kSampleLevelUp = 841;
// Level variable: the level at which a pit fighter stops gaining experience
// and is let go.
constexpr int32_t kVariablePitLevelCap = 192;
constexpr int32_t kTileMask = ~4095;

// Health x 4096 / maximum in 20.12; a creature whose maximum is 0 or less
// counts as whole.
int64_t HealthFraction(int32_t health, int32_t maximum)
{
    return maximum <= 0 ? 4096 : int64_t(health) * 4096 / maximum;
}

int32_t PitLevelCap()
{
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? globals->GetU8(kVariablePitLevelCap) : 0;
}

} // namespace

int32_t CreatureTypeData::GetMaxGold(int32_t level) const
{
    return GetLevelScaled(MaxGold, kLevelTableMaxGold, level);
}

// --- Gold ---

int32_t CCreature::AddGold(int32_t amount)
{
    const uint32_t maximum = uint32_t(TypeData ? TypeData->GetMaxGold(Level) : 0);
    // The sum saturates instead of wrapping: a huge gift fills the purse.
    const int64_t sum = std::max<int64_t>(int64_t(uint32_t(GoldHeld)) + amount, 0);
    GoldHeld = sum >= int64_t(maximum) ? int32_t(maximum) : int32_t(uint32_t(sum));
    return GoldHeld;
}

int32_t CCreature::RemoveGold(int32_t amount)
{
    if (uint32_t(amount) > uint32_t(GoldHeld))
        GoldHeld = 0;
    else
        GoldHeld = int32_t(uint32_t(GoldHeld) - uint32_t(amount));
    return GoldHeld;
}

int32_t CCreature::DropGold()
{
    const uint32_t held = uint32_t(GoldHeld);
    if (held == 0)
        return 0;
    const uint32_t piles = held < 1000 ? 1 : held < 3000 ? 2 : 3;
    const uint32_t share = held / piles;   // the remainder is lost
    CWorld* world = GetCurrentWorld();
    ThingManager* manager = GetThingManager();
    uint32_t placed = 0;
    for (uint32_t i = 0; i < piles; ++i) {
        // The draws happen whether or not the pile can be made, so that a
        // full pool does not change the game's random sequence.
        uint32_t rx = 0, ry = 0;
        if (world) {
            rx = Random(4096, &world->GameSeed, "Creature", __LINE__);
            ry = Random(4096, &world->GameSeed, "Creature", __LINE__);
        }
        const CFixedVector at{(Position.x & kTileMask) + int32_t(rx), (Position.y & kTileMask) + int32_t(ry),
                              kGoldDropHeight};
        CObject* pile = nullptr;
        if (manager && manager->CreateObject(kGoldObjectType, NeutralPlayerId, at, &pile) && pile) {
            CObject::AddGoldHeld(pile, int32_t(share));
            ++placed;
        }
    }
    // Gold of a pile that could not be made stays with the creature.
    GoldHeld = int32_t(share * (piles - placed));
    return int32_t(share * placed);
}

void CCreature::AddPaymentNeeded(int32_t amount)
{
    PaymentNeeded = SaturateToInt32(std::max<int64_t>(0, int64_t(PaymentNeeded) + amount));
}

int32_t CCreature::AddWageToPaymentNeeded()
{
    const int32_t wage = TypeData ? GetLevelScaled(TypeData->Pay, kLevelTablePay, Level) : 0;
    AddPaymentNeeded(wage);
    return wage;
}

// --- Levels ---

int32_t CCreature::LevelUp()
{
    if (Level >= 10 || IsDead())
        return Level;
    const int64_t fraction = HealthFraction(Health, GetMaxHealth());
    ++Level;
    const int32_t health = SaturateToInt32((fraction * GetMaxHealth()) >> 12);
    if (TypeData)
        WorkModifier = SaturateToInt32(int64_t(WorkModifier) + TypeData->GetWorkBonusPerLevel());
    ChangeHealth(SaturateToInt32(int64_t(health) - Health), ModifyingPlayerId, 0);
    if (CWorld* world = GetCurrentWorld())
        world->CreateEffectAt(kEffectLevelUp, PlayerId, Position, int16_t(Angle), nullptr);
    PlaySample(kSampleLevelUp);
    if ((Flags & kCreatureCombatPitFighter) && Level >= PitLevelCap())
        SetState(1);
    return Level;
}

int32_t CCreature::LevelDown()
{
    if (Level <= 1 || IsDead())
        return Level;
    const int64_t fraction = HealthFraction(Health, GetMaxHealth());
    --Level;
    const int32_t health = SaturateToInt32((fraction * GetMaxHealth()) >> 12);
    ChangeHealth(SaturateToInt32(int64_t(health) - Health), ModifyingPlayerId, 0);
    ExperiencePoints = 0;
    return Level;
}

// --- Experience ---

int32_t CCreature::GetExperienceNeeded() const
{
    if (!TypeData)
        return 0;
    return std::clamp(GetLevelScaled(TypeData->ExperiencePerLevel, kLevelTableExperiencePerLevel, Level), 0, 65534);
}

int32_t CCreature::GetExperienceAngle() const
{
    const int32_t needed = GetExperienceNeeded();
    if (needed == 0)
        return 1024;
    // The progress in 20.12 as a share of a full turn (2048), halved: the
    // ring shows half a turn of progress, starting at 1024.
    const int64_t progress = int64_t(ExperiencePoints) * 4096 / needed;
    return int32_t(((progress * 2048 >> 12) / 2 + 1024) & 2047);
}

int32_t CCreature::AddExperiencePoints(int32_t amount)
{
    if ((Flags & kCreatureCombatPitFighter) && Level >= PitLevelCap())
        return ExperiencePoints;
    const int32_t needed = GetExperienceNeeded();
    if (needed == 0)
        return ExperiencePoints;
    if (amount < 0) {
        const int64_t loss = -int64_t(amount);
        ExperiencePoints = int64_t(ExperiencePoints) >= loss ? int32_t(ExperiencePoints - loss) : 0;
        return ExperiencePoints;
    }
    ExperiencePoints = SaturateToInt32(int64_t(ExperiencePoints) + amount);
    if (ExperiencePoints >= GetExperienceNeeded()) {
        // What goes beyond the threshold is lost.
        LevelUp();
        ExperiencePoints = 0;
    }
    return ExperiencePoints;
}

void CCreature::AddExperienceCapped(int32_t amount)
{
    const int32_t needed = GetExperienceNeeded();
    if (amount > 0 && int64_t(ExperiencePoints) + amount > needed)
        amount = SaturateToInt32(int64_t(needed) - ExperiencePoints);
    AddExperiencePoints(amount);
}
