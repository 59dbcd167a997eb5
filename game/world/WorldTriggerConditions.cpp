// The condition types of the world scope: the evaluator of the world's own
// tree and of the invasion parties' trees, and the last fallback of every
// other scope.
//
// Node parameters are level data: a flag (0-127, 128 the score), timer
// (0-15, 16 the time limit) or party (0-23) index outside its range makes
// the condition false, with one log line per node and level.
#include "game/world/World.h"

#include "game/world/TriggerInternal.h"
#include "library/Log.h"
#include "library/Settings.h"

using namespace triggerdetail;

namespace {

constexpr int32_t kScoreIndex = 128;
constexpr int32_t kTimeLimitIndex = 16;

} // namespace

void CWorld::ReportTriggerWhen(const TriggerWhen& node, uint8_t kind, const char* text)
{
    if (!TriggerWhens || &node < TriggerWhens || &node >= TriggerWhens + NumberOfTriggerWhens)
        return;
    if (!TriggerLookup.FirstReportWhen(uint32_t(&node - TriggerWhens), kind))
        return;
    if (kind == kTriggerReportUnhandled)
        LogMessage("Unhandled Trigger When [ Type %d, Index %d ]\n", node.Type, node.Id);
    else
        LogMessage("Trigger When %d (type %d): %s\n", node.Id, node.Type, text);
}

void CWorld::ReportTriggerAction(const TriggerAction& node, uint8_t kind, const char* text)
{
    if (!TriggerActions || &node < TriggerActions || &node >= TriggerActions + NumberOfTriggerActions)
        return;
    if (!TriggerLookup.FirstReportAction(uint32_t(&node - TriggerActions), kind))
        return;
    if (kind == kTriggerReportUnhandled)
        LogMessage("Unhandled Trigger Action [ Type %d, Index %d ]\n", node.Type, node.Id);
    else
        LogMessage("Trigger Action %d (type %d): %s\n", node.Id, node.Type, text);
}

int32_t CWorld::CountDefinedPartyMembers(int32_t party) const
{
    if (party < 0 || party >= kInvasionPartyCount)
        return 0;
    int32_t count = 0;
    for (const auto& member : InvasionParties[party].Members)
        count += PartyMember(member).CreatureType() != 0 ? 1 : 0;
    return count;
}

int32_t CWorld::EvaluateTriggerWhen(const TriggerWhen& node)
{
    const TriggerParams p(node);
    const int32_t op = p.Op();
    switch (node.Type) {
    case 1: {
        // A flag against v or against another flag; 128 is the score.
        if (p.b1 == kScoreIndex)
            return CompareTriggerValues(LevelScore, op, p.v);
        if (p.b1 >= kTriggerFlagCount) {
            ReportTriggerWhen(node, kTriggerReportBadIndex, "flag index out of range");
            return 0;
        }
        int32_t value = p.v;
        if (!(p.b2 & 1)) {
            if (p.b3 >= kTriggerFlagCount) {
                ReportTriggerWhen(node, kTriggerReportBadIndex, "flag index out of range");
                return 0;
            }
            value = TriggerFlag[p.b3];
        }
        return CompareTriggerValues(TriggerFlag[p.b1], op, value);
    }
    case 2: {
        // A timer: false until it was started; then the turns since its
        // start against v, or another timer's start against its own.
        if (p.b1 == kTimeLimitIndex)
            return CompareTriggerValues(LevelTimeLimit, op, p.v);
        if (p.b1 >= kTriggerTimerCount || (!(p.b2 & 1) && p.b3 >= kTriggerTimerCount)) {
            ReportTriggerWhen(node, kTriggerReportBadIndex, "timer index out of range");
            return 0;
        }
        const int32_t start = TriggerTimer[p.b1];
        if (start == 0)
            return 0;
        if (p.b2 & 1) {
            // Compared with the start turn plus v, as 32-bit values.
            const int32_t due = int32_t(uint32_t(start) + uint32_t(p.v));
            return CompareTriggerValues(int32_t(GetGameTurn()), op, due);
        }
        return CompareTriggerValues(TriggerTimer[p.b3], op, start);
    }
    case 34:
        return CompareTriggerValues(int32_t(GetGameTurn()), op, p.v);
    case 35: {
        int32_t count = 0;
        ForEachCreature(*this, [&](CCreature* creature) {
            if (p.b1 == 0 || creature->TypeId == p.b1)
                ++count;
        });
        return CompareTriggerValues(count, op, p.v);
    }
    case 43:
        return 1;
    case 44:
    case 45:
    case 64: {
        // The members of a party not (or no longer) on the level.
        if (p.b1 >= kInvasionPartyCount) {
            ReportTriggerWhen(node, kTriggerReportBadIndex, "party index out of range");
            return 0;
        }
        int32_t present = 0;
        if (node.Type == 64) {
            // Living members: the creatures of every side but the hero
            // side from the thing manager's list, and the hero side's own.
            ForEachCreature(*this, [&](CCreature* creature) {
                if (creature->PlayerId != GoodPlayerId && creature->PartyId == p.b1 && !IsDying(*creature))
                    ++present;
            });
            if (const CPlayer* hero = GetPlayer(GoodPlayerId)) {
                ForEachOwnedCreature(*hero, [&](CCreature* creature) {
                    if (creature->PartyId == p.b1 && !IsDying(*creature))
                        ++present;
                });
            }
        } else {
            ForEachCreature(*this, [&](CCreature* creature) {
                if (creature->PartyId == p.b1 && (node.Type == 44 || creature->PlayerId == GoodPlayerId))
                    ++present;
            });
        }
        return CompareTriggerValues(CountDefinedPartyMembers(p.b1) - present, op, p.v);
    }
    case 46:
        return 0;
    case 67: {
        CPlayerSettings& player = GetSettings().Player;
        return CompareTriggerValues(player.GetLevelAttempts(player.LevelNumber), op, p.v);
    }
    default:
        ReportTriggerWhen(node, kTriggerReportUnhandled, nullptr);
        return 0;
    }
}
