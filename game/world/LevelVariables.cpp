// The level-variable setters: what each variable record of the level data
// does to the level's global values, its players, the research order, the
// sacrifice recipes and the creature types. The world dispatches a record
// by its id through the setter table built from LevelVariableList.
#include "game/world/LevelVariables.h"

#include <cstdint>

#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/world/World.h"
#include "library/Log.h"

namespace {

struct IdRange {
    int32_t first;
    int32_t last;
};

// The ids of each plain kind (Special ids are those of LevelVariableList
// with setters of their own).
constexpr IdRange kTimeIds[] = {{4, 16}, {136, 136}, {174, 176}};
constexpr IdRange kBits32Ids[] = {
    {3, 3},     {18, 42},   {45, 54},   {67, 68},   {74, 74},   {84, 84},   {93, 93},   {95, 95},
    {100, 100}, {155, 155}, {158, 158}, {169, 170}, {178, 178}, {185, 187}, {193, 193}, {199, 209},
    {215, 217}, {220, 222}, {228, 233}, {241, 242}, {245, 245}, {247, 248}, {254, 254},
};
constexpr IdRange kBits16Ids[] = {
    {55, 55},   {75, 76},   {78, 79},   {82, 83},   {87, 87},   {96, 98},   {101, 102}, {111, 116},
    {125, 125}, {127, 127}, {131, 135}, {138, 143}, {149, 149}, {154, 154}, {156, 157}, {161, 168},
    {179, 179}, {181, 181}, {194, 197}, {218, 218}, {235, 238}, {240, 240}, {246, 246}, {252, 253},
    {255, 257}, {260, 261},
};
constexpr IdRange kBits8Ids[] = {
    {73, 73},   {85, 86},   {88, 88},   {94, 94},   {104, 106}, {110, 110}, {126, 126}, {128, 130},
    {144, 148}, {150, 152}, {159, 160}, {173, 173}, {177, 177}, {180, 180}, {182, 184}, {188, 192},
    {198, 198}, {210, 214}, {219, 219}, {223, 223}, {225, 227}, {234, 234}, {243, 244}, {249, 251},
    {258, 259}, {262, 262},
};
constexpr IdRange kSpecialIds[] = {{1, 2}, {17, 17}, {43, 43}, {61, 66}, {77, 77}, {224, 224}};
constexpr int32_t kPercent128Id = 239;

template <size_t N>
constexpr bool InRanges(const IdRange (&ranges)[N], int32_t id)
{
    for (const IdRange& range : ranges)
        if (id >= range.first && id <= range.last)
            return true;
    return false;
}

// The setters' players: the live players in the player manager's order.
template <class Visit>
void ForEachLivePlayer(CWorld* world, Visit visit)
{
    WalkTagList<CPlayer>(world->Players.AllocatedList, &CPlayer::PlayerManagerNode,
                         [&](CPlayer* player) { visit(player); });
}

} // namespace

LevelVariableKind GetLevelVariableKind(int32_t id)
{
    if (id < 0 || id >= kLevelVariableCount)
        return LevelVariableKind::None;
    if (InRanges(kSpecialIds, id))
        return LevelVariableKind::Special;
    if (InRanges(kTimeIds, id))
        return LevelVariableKind::Time;
    if (id == kPercent128Id)
        return LevelVariableKind::Percent128;
    if (InRanges(kBits32Ids, id))
        return LevelVariableKind::Bits32;
    if (InRanges(kBits16Ids, id))
        return LevelVariableKind::Bits16;
    if (InRanges(kBits8Ids, id))
        return LevelVariableKind::Bits8;
    return LevelVariableKind::None;
}

CPlayer* CWorld::FindLivePlayerByNumber(int32_t number)
{
    CPlayer* found = nullptr;
    ForEachLivePlayer(this, [&](CPlayer* player) {
        if (!found && player->Number == number)
            found = player;
    });
    return found;
}

int32_t CWorld::SetCreaturePoolVariable(const LevelVariableRecord& record)
{
    // C names one player (3 and above), 0 every player from 3 on.
    ForEachLivePlayer(this, [&](CPlayer* player) {
        if (player->Number < 3)
            return;
        if (record.C != 0 && player->Number != record.C)
            return;
        player->CreaturePool.AddCreatures(uint8_t(record.A), record.B);
    });
    return 1;
}

void CWorld::ApplyAvailabilityToPlayer(CPlayer* player, int32_t kind, int32_t type, int32_t code)
{
    const uint8_t id = uint8_t(type);
    switch (kind) {
    case 1: player->SetRoomAvailability(id, code); break;
    case 2: player->SetCreatureAvailability(id, code); break;
    case 3: player->SetTrapAvailability(id, code); break;
    case 4: player->SetDoorAvailability(id, code); break;
    case 5: player->SetUmbrexSpellAvailability(id, code); break;
    default: break;
    }
}

int32_t CWorld::SetAvailabilityVariable(const LevelVariableRecord& record)
{
    const int32_t number = int32_t(uint32_t(record.A) >> 16);
    const int32_t kind = record.A & 0xFFFF;
    ForEachLivePlayer(this, [&](CPlayer* player) {
        if (number == 0 || player->Number == number)
            ApplyAvailabilityToPlayer(player, kind, record.B, record.C);
    });
    return 1;
}

int32_t CWorld::AddResearchVariable(const LevelVariableRecord& record)
{
    ResearchOrder.Add(record.A, record.B, record.C);
    return 1;
}

int32_t CWorld::AddSacrificeVariable(const LevelVariableRecord& record)
{
    // Up to three offerings, each an item's (Type, TypeId) from a byte
    // pair, used when its first byte is not 0; then the reward.
    WorldSacrifice combination;
    const uint32_t a = uint32_t(record.A);
    const uint32_t b = uint32_t(record.B);
    const uint8_t pairs[3][2] = {
        {uint8_t(a), uint8_t(a >> 8)},
        {uint8_t(a >> 16), uint8_t(a >> 24)},
        {uint8_t(b), uint8_t(b >> 8)},
    };
    int32_t count = 0;
    for (const auto& pair : pairs) {
        if (pair[0] == 0)
            continue;
        combination.Items[count].Type = pair[0];
        combination.Items[count].TypeId = pair[1];
        combination.Items[count].Level = 0;
        ++count;
    }
    combination.NumberOfItems = count;
    combination.Reward.Reward = int32_t((b >> 16) & 0xFF);
    combination.Reward.DataInfo.Data = record.C;
    combination.SecondRewardValue = int32_t(b >> 24);
    AddSacrificeCombination(combination);  // a full table ignores it
    return 1;
}

int32_t CWorld::IgnoreVariable(const LevelVariableRecord&)
{
    return 1;
}

int32_t CWorld::SetTimeVariable(const LevelVariableRecord& record)
{
    GlobalVariables* globals = GetGlobalVariables();
    if (!globals)
        return 1;
    if (record.Id == kVariableHeartHealth) {
        globals->SetValue(record.Id, uint32_t(record.A));
        return 1;
    }
    // Seconds into game turns, with the turns per second set so far (the
    // data sets variable 19 first); without it the value cannot be
    // converted and is stored as 0.
    const int32_t ticks = globals->GameTicksPerSecond();
    if (ticks == 0) {
        LogMessage("Level variable %d: no turns per second yet, stored as 0\n", record.Id);
        globals->SetValue(record.Id, 0);
        return 1;
    }
    // Truncated toward zero; INT32_MIN / -1 would not fit and is stored as
    // the largest value.
    const int64_t turns = int64_t(record.A) / int64_t(ticks);
    globals->SetValue(record.Id, uint32_t(int32_t(turns > INT32_MAX ? INT32_MAX : turns)));
    return 1;
}

int32_t CWorld::SetLevelVariable(const LevelVariableRecord& record)
{
    GlobalVariables* globals = GetGlobalVariables();
    if (!globals)
        return 1;
    switch (GetLevelVariableKind(record.Id)) {
    case LevelVariableKind::Bits8:
        globals->SetValue(record.Id, uint8_t(record.A));
        break;
    case LevelVariableKind::Bits16:
        globals->SetValue(record.Id, uint16_t(record.A));
        break;
    case LevelVariableKind::Bits32:
        globals->SetValue(record.Id, uint32_t(record.A));
        break;
    case LevelVariableKind::Percent128:
        // Truncated toward zero, in 64 bits so that no value overflows.
        globals->SetValue(record.Id, uint16_t(int64_t(record.A) * 128 / 100));
        break;
    default:
        break;
    }
    return 1;
}

int32_t CWorld::SetCreatureLevelPercentage(const LevelVariableRecord& record)
{
    // Row A of the level tables, entry C (the level's column) = B.
    GlobalVariables* globals = GetGlobalVariables();
    if (!globals)
        return 1;
    if (record.A < 0 || record.A >= kLevelPercentageRows || record.C < 0 || record.C >= kLevelPercentageColumns) {
        LogMessage("Level variable 65: table %d entry %d is not in the level tables, ignored\n", record.A, record.C);
        return 1;
    }
    globals->LevelPercentages[record.A][record.C] = int16_t(record.B);
    return 1;
}

int32_t CWorld::SetLevelPercentage(const LevelVariableRecord& record)
{
    GlobalVariables* globals = GetGlobalVariables();
    if (!globals)
        return 1;
    if (record.A < 0 || record.A >= kModifierPercentageCount) {
        LogMessage("Level variable 224: percentage %d is not in the table, ignored\n", record.A);
        return 1;
    }
    globals->ModifierPercentages[record.A] = uint16_t(record.B);
    return 1;
}

int32_t CWorld::SetPlayersAllied(const LevelVariableRecord& record)
{
    // Each player's alliance byte is indexed by the other's number.
    if (record.A < 1 || record.A > kPlayerCount || record.B < 1 || record.B > kPlayerCount) {
        LogMessage("Level variable 66: players %d and %d are not player numbers, ignored\n", record.A, record.B);
        return 1;
    }
    if (CPlayer* first = FindLivePlayerByNumber(record.A))
        first->Ally[record.B] = 1;
    if (CPlayer* second = FindLivePlayerByNumber(record.B))
        second->Ally[record.A] = 1;
    return 1;
}

int32_t CWorld::SetCreatureTypeProperty(const LevelVariableRecord& record)
{
    if (record.A < 0 || record.A > 255)
        return 1;
    if (CreatureTypeData* type = GetCreatureType(uint8_t(record.A)))
        type->SetProperty(record.B, record.C);
    return 1;
}
