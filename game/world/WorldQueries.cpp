/*
 * Answers questions about the world for other code and makes small changes to its level data.
 * Player queries take a 16-bit tag, resolve it through LivePlayer and fall back to a neutral
 * result when that yields null. The indexed tables check the index first, so a bad one reads as 0
 * or null and a bad write is dropped. Message lookups are handed on to MessageQueue, and searches
 * for things or players walk the world's linked lists. Two free functions at the end do angle
 * arithmetic on a circle of 2048 units.
 */
#include "game/world/World.h"

#include <cstdlib>

#include "game/players/Player.h"
#include "game/things/ActionPoint.h"
#include "game/things/EffectGenerator.h"
#include "library/gfx/SystemServices.h"

CPlayer* CWorld::GetPlayer(uint16_t tag)
{
    // A tag held by a thing or a room is no player.
    return LivePlayer(tag);
}

int32_t CWorld::HasThingsInHand(uint16_t player)
{
    CPlayer* p = LivePlayer(player);
    return p && p->NumberOfThingsInHand >= 1 ? 1 : 0;
}

int32_t CWorld::GetNumberOfThingsInHand(uint16_t player)
{
    CPlayer* p = LivePlayer(player);
    return p ? p->NumberOfThingsInHand : 0;
}

int32_t CWorld::GetThingInHand(uint16_t player, int32_t index, uint16_t* thing)
{
    CPlayer* p = LivePlayer(player);
    if (!p) {
        // The caller's variable is cleared as well, so it can't keep a stale tag when the player
        // is gone.
        if (thing)
            *thing = 0;
        return 0;
    }
    return p->GetThingInHand(index, thing);
}

int32_t CWorld::IsThingInPlayersHand(uint16_t player, uint16_t thing)
{
    CPlayer* p = LivePlayer(player);
    if (!p)
        return 0;
    // Bounded by the array size as well as the count, so a count larger than the hand can't read
    // past ThingInHand.
    for (int32_t i = 0; i < p->NumberOfThingsInHand && i < kPlayerHandSize; ++i)
        if (p->ThingInHand[i] == thing)
            return 1;
    return 0;
}

int32_t CWorld::CanPickUpMore(uint16_t player)
{
    CPlayer* p = LivePlayer(player);
    const GlobalVariables* globals = GetGlobalVariables();
    if (!p || !globals)
        return 0;
    return p->NumberOfThingsInHand < globals->HandCapacity ? 1 : 0;
}

PlayerMessage* CWorld::FindFirstMessageOfPlayer(uint16_t player)
{
    return MessageQueue.FindFirstMessageOfPlayer(player);
}

PlayerMessage* CWorld::FindNextMessageOfPlayer(PlayerMessage* message)
{
    return MessageQueue.FindNextMessageOfPlayer(message);
}

PlayerMessage* CWorld::FindMessageByUniqueId(int32_t uniqueId)
{
    return MessageQueue.FindMessageByUniqueId(uniqueId);
}

PlayerMessage* CWorld::GetMessageDefinition(int32_t id)
{
    return MessageQueue.GetMessageById(id);
}

uint32_t CWorld::GetPlayerColour(uint16_t player, int32_t shade)
{
    if (shade < 0 || shade > 2)
        return 0;
    CPlayer* p = LivePlayer(player);
    // Without a usable player number, the result is the first shade of row 1, whichever shade was
    // asked for.
    if (!p || p->Number > 7)
        return PlayerColours[1][0];
    return PlayerColours[p->Number][shade];
}

uint32_t CWorld::GetFlashingColour(int32_t shade)
{
    if (shade < 0 || shade > 2)
        return 0;
    // Steps through rows 1 to 7, one every 100 ms, and never uses row 0. At 650 ms, 6 % 7 + 1
    // gives row 7; at 700 ms, 7 % 7 + 1 is back at row 1.
    uint32_t n = (GetTimerMilliseconds() / 100u) % 7u + 1u;
    return PlayerColours[n][shade];
}

int32_t CWorld::GetWorldParameter(int32_t index)
{
    return (index >= 0 && index < kWorldParameterCount) ? WorldParameters[index] : 0;
}

void CWorld::SetWorldParameter(int32_t index, int32_t value)
{
    if (index >= 0 && index < kWorldParameterCount)
        WorldParameters[index] = value;
}

int32_t* CWorld::GetWorldParameterValue(int32_t* out)
{
    if (out)
        *out = WorldParameterValue;
    return out;
}

int32_t CWorld::GetWorldSetting(int32_t index)
{
    return (index >= 0 && index < kWorldSettingCount) ? WorldSettings[index] : 0;
}

void CWorld::SetWorldSetting(int32_t index, int32_t value)
{
    if (index >= 0 && index < kWorldSettingCount)
        WorldSettings[index] = value;
}

CActionPoint* CWorld::FindActionPointById(uint8_t id)
{
    CActionPoint* found = nullptr;
    WalkTagList<CThing>(Things.GetListHead(kThingActionPoint), &CThing::TypeNode, [&](CThing* thing) {
        CActionPoint* point = static_cast<CActionPoint*>(thing);
        // The callback doesn't end the walk on a match, so the test on found is what makes the
        // first of several equal ids win.
        if (!found && point->Id == id)
            found = point;
    });
    return found;
}

CEffectGenerator* CWorld::FindEffectGeneratorById(uint8_t id)
{
    CEffectGenerator* found = nullptr;
    WalkTagList<CThing>(Things.GetListHead(kThingEffectGenerator), &CThing::TypeNode, [&](CThing* thing) {
        CEffectGenerator* generator = static_cast<CEffectGenerator*>(thing);
        if (!found && generator->Id == id)
            found = generator;
    });
    return found;
}

uint8_t CWorld::GetLastFlaggedActionPointId()
{
    uint8_t id = 0;
    WalkTagList<CThing>(Things.GetListHead(kThingActionPoint), &CThing::TypeNode, [&](CThing* thing) {
        CActionPoint* point = static_cast<CActionPoint*>(thing);
        // There is no guard for an earlier match here: each flagged point overwrites the id,
        // leaving the last one in list order. With none flagged the result is 0.
        if (point->Flags & 0x20)
            id = point->Id;
    });
    return id;
}

int32_t CWorld::GetLevelTextId(int32_t index)
{
    return (index >= 0 && index < kLevelTextIdCount) ? LevelTextId[index] : 0;
}

const LevelObjective* CWorld::GetLevelObjective(int32_t index)
{
    return (index >= 0 && index < kLevelObjectiveCount) ? &LevelObjectives[index] : nullptr;
}

LevelObjective* CWorld::GetLevelObjectiveForUpdate(int32_t index)
{
    // Points into the table itself, so writes through it change the level's objective directly.
    return (index >= 0 && index < kLevelObjectiveCount) ? &LevelObjectives[index] : nullptr;
}

void CWorld::SetLevelObjective(int32_t index, int32_t value, int32_t byteValue)
{
    if (index < 0 || index >= kLevelObjectiveCount)
        return;
    // Both values are narrowed: 65537 is stored as 1 here, and a byteValue of 256 becomes 0 below.
    LevelObjectives[index].Objective = uint16_t(value);
    LevelObjectives[index].Value = uint8_t(byteValue);
}

uint8_t CWorld::GetPreviousRewardId(int32_t index)
{
    return (index >= 0 && index < kRewardIdCount) ? PreviousRewardId[index] : 0;
}

uint8_t CWorld::GetCurrentRewardId(int32_t index)
{
    return (index >= 0 && index < kRewardIdCount) ? CurrentRewardId[index] : 0;
}

uint8_t CWorld::GetLevelIntroOverrideKind(int32_t index)
{
    return (index >= 0 && index < kLevelIntroOverrideCount) ? LevelIntroOverrides[index].Kind : 0;
}

uint16_t CWorld::GetLevelIntroOverrideValue(int32_t index)
{
    return (index >= 0 && index < kLevelIntroOverrideCount) ? LevelIntroOverrides[index].Value : 0;
}

void CWorld::SetLevelName(const char* text)
{
    int32_t i = 0;
    if (text) {
        for (; i < kLevelNameLength && text[i]; ++i)
            LevelName[i] = text[i];
    }
    // Zeroes the rest, including index kLevelNameLength, so the array needs one element more than
    // that constant. Null text clears the whole name.
    for (; i <= kLevelNameLength; ++i)
        LevelName[i] = 0;
}

int32_t CWorld::AddToLevelScore(int32_t amount)
{
    // Summed in 64 bits so that a huge amount cannot wrap the score.
    int64_t score = int64_t(LevelScore) + amount;
    if (score < 0)
        score = 0;
    if (score > INT32_MAX)
        score = INT32_MAX;
    LevelScore = int32_t(score);
    // Returns the amount requested, not the change made: with a score of 100, adding -250 stores 0
    // and still returns -250.
    return amount;
}

int32_t CWorld::FindStrongestPlayer(CPlayer** out)
{
    int32_t best = 0;
    WalkTagList<CPlayer>(Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
        int32_t strength = player->GetTotalCreatureValue();
        // Strictly greater, so the earlier player in the list wins a tie. If nobody has a value
        // above 0, *out isn't written; the caller should set it beforehand.
        if (strength > best) {
            best = strength;
            if (out)
                *out = player;
        }
    });
    return 1;
}

void CWorld::AddCreatureOnLevel(uint8_t typeId)
{
    for (int32_t i = 0; i < kCreatureOnLevelCount; ++i) {
        // Zero marks a free slot. Types aren't checked for duplicates, and once the table is full
        // a new one is dropped silently.
        if (CreatureOnLevel[i] == 0) {
            CreatureOnLevel[i] = typeId;
            return;
        }
    }
}

int32_t CWorld::CountCreaturesOnLevel() const
{
    int32_t count = 0;
    for (int32_t i = 0; i < kCreatureOnLevelCount; ++i)
        if (CreatureOnLevel[i] != 0)
            ++count;
    return count;
}

int32_t CWorld::AddSacrificeCombination(const WorldSacrifice& combination)
{
    if (NumberOfSacrificeCombinations >= kSacrificeCombinationCount)
        return 0;
    SacrificeCombinations[NumberOfSacrificeCombinations++] = combination;
    return 1;
}

void CWorld::SetInvasionParty(const InvasionParty& party)
{
    // The index comes from level data: one outside the 24 parties is
    // ignored rather than written past the table.
    if (party.PartyIndex >= kInvasionPartyCount)
        return;
    InvasionParty& target = InvasionParties[party.PartyIndex];
    // Copied by value, so the caller's party needn't outlive the call.
    for (int32_t m = 0; m < kInvasionPartyMembers; ++m)
        for (int32_t b = 0; b < kInvasionMemberBytes; ++b)
            target.Members[m][b] = party.Members[m][b];
    target.TriggerRoot = party.TriggerRoot;
    target.PartyIndex = party.PartyIndex;
}

int32_t CWorld::GetInvasionPartyCount(int32_t index) const
{
    return (index >= 0 && index < kInvasionPartyCount) ? InvasionPartyCount[index] : 0;
}

void CWorld::AddToLevelChecksum(const void* bytes, int32_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // Bytes are added as signed values, modulo 2^32: 0x01 adds 1, while 0xFF subtracts 1. Being a
    // plain sum, it comes out the same whether data arrives in one call or several. Changing the
    // sign extension would change the checksum for bytes from 0x80 up.
    for (int32_t i = 0; p && i < count; ++i)
        LevelChecksum += uint32_t(int32_t(int8_t(p[i])));
}

int32_t CWorld::CallLoadingCallback(int32_t value1, int32_t value2)
{
    // With no callback set the result is 0, which a caller can't tell from a callback that
    // returned 0.
    if (!LoadingCallback)
        return 0;
    return LoadingCallback(value1, value2, LoadingCallbackUser);
}

void CWorld::SetLevelTitle(const char16_t* text)
{
    int32_t i = 0;
    if (text) {
        // Unlike kLevelNameLength, kLevelTitleLength counts the terminator, so at most
        // kLevelTitleLength - 1 characters are kept.
        for (; i < kLevelTitleLength - 1 && text[i]; ++i)
            LevelTitle[i] = text[i];
    }
    for (; i < kLevelTitleLength; ++i)
        LevelTitle[i] = 0;
}

int32_t GetAngleDifference(int32_t a, int32_t b)
{
    int32_t d = std::abs(a - b);
    // Past half a turn the other way round is shorter, and negating then masking gives 2048 - d.
    // For 100 and 2000, d is 1900 and the result 148. Angles from 0 to 2047 thus give 0 to 1024.
    if (d > 1024)
        d = -d;
    return d & 2047;
}

int32_t IsPositiveTurn(int32_t a, int32_t b)
{
    if (a == b)
        return 1;
    int32_t diff = b - a;
    // Up to half a turn, the sign of diff gives the shorter direction; beyond that the path wraps
    // through 0 and the sign reverses. From 2000 to 100, diff is -1900, so the turn is positive.
    // At exactly 1024 the plain sign decides: 0 to 1024 is positive, 1024 to 0 is not.
    if (std::abs(diff) <= 1024)
        return diff >= 0 ? 1 : 0;
    return diff < 0 ? 1 : 0;
}
