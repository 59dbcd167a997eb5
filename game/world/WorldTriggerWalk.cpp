// The walks of trigger trees: the one walk that every scope uses (the world,
// the invasion parties, players, and later creatures, objects and action
// points, each with its own evaluator and executor), and the event form
// that runs the When nodes of one event type along a top-level chain.
//
// Level data is outside input: a chain may lead back to one of its own
// nodes, and trees may be deep. The walk keeps its pending chains on an
// explicit stack and stops after kTriggerWalkVisitLimit node visits; the
// event form visits each node of its chain once. A cycle that ends because
// its actions disable themselves still runs as it would without the limit.
#include "game/world/World.h"

#include "library/Log.h"

namespace {

// The world scope: the world's own evaluator and executor.
class WorldTriggerScope final : public TriggerScope {
public:
    explicit WorldTriggerScope(CWorld& world) : m_world(world) {}
    int32_t EvaluateWhen(const TriggerWhen& node) override { return m_world.EvaluateTriggerWhen(node); }
    int32_t ExecuteAction(const TriggerAction& node) override { return m_world.ExecuteTriggerAction(node); }

private:
    CWorld& m_world;
};

} // namespace

int32_t CompareTriggerValues(int32_t current, int32_t op, int32_t value)
{
    switch (op) {
    case 1:
        return current < value ? 1 : 0;
    case 2:
        return current <= value ? 1 : 0;
    case 3:
        return current == value ? 1 : 0;
    case 4:
        return current > value ? 1 : 0;
    case 5:
        return current >= value ? 1 : 0;
    case 6:
        return current != value ? 1 : 0;
    default:
        return 0;
    }
}

void CWorld::ProcessTriggers(int16_t id, uint8_t repeat)
{
    WorldTriggerScope scope(*this);
    WalkTriggers(id, repeat, scope);
}

void CWorld::WalkTriggers(int16_t id, uint8_t repeat, TriggerScope& scope)
{
    if (id == 0)
        return;
    // Each frame is a chain still to walk: the id of its next node and its
    // repeat value. A node that fires pushes its Child chain, which then
    // runs to its end before the node's Next (depth first, in Next order).
    // Evaluators and executors may start walks of their own (a creature
    // made by an action fires its arrival event): those use the same stack
    // above this walk's frames and leave it as they found it. Frames are
    // addressed by position, never held by reference, since a nested walk
    // may move the stack.
    std::vector<TriggerIndex::Frame>& stack = TriggerLookup.WalkStack();
    const size_t base = stack.size();
    stack.push_back({id, repeat});
    int32_t visits = 0;
    while (stack.size() > base) {
        const size_t top = stack.size() - 1;
        const int16_t current = stack[top].Id;
        const uint8_t chainRepeat = stack[top].Repeat;
        if (current == 0) {
            stack.pop_back();
            continue;
        }
        if (++visits > kTriggerWalkVisitLimit) {
            if (TriggerLookup.FirstWalkLimitReport())
                LogMessage("Triggers: the walk from node %d stopped after %d node visits\n", int32_t(id),
                           kTriggerWalkVisitLimit);
            break;
        }
        if (current > 0) {
            TriggerWhen* node = FindTriggerWhen(current);
            if (!node) {
                // An id that names no node ends its chain.
                stack.pop_back();
                continue;
            }
            // Links never change during play, so the continuation can be
            // taken before the node runs.
            stack[top].Id = node->Next;
            if ((node->Flags & TriggerNode::kEnabled) && scope.EvaluateWhen(*node) && node->Child != 0)
                stack.push_back({node->Child, node->RepeatCount});
        } else {
            TriggerAction* node = FindTriggerAction(current);
            if (!node) {
                stack.pop_back();
                continue;
            }
            stack[top].Id = node->Next;
            if ((node->Flags & TriggerNode::kEnabled) && scope.ExecuteAction(*node)) {
                if (chainRepeat == 1)
                    node->Flags &= ~TriggerNode::kEnabled;
                if (node->Child != 0)
                    stack.push_back({node->Child, chainRepeat});
            }
        }
    }
    stack.resize(base);
}

void CWorld::FireTriggerEvents(int16_t root, int32_t eventType, int32_t key1, int32_t key2, TriggerScope& scope)
{
    // The top-level chain runs through positive ids and ends at the first
    // Action node, at 0 or at an id that names no node. Its links never
    // change during play, so the number of distinct nodes on it can be
    // measured before anything runs (Brent's cycle finding: the chain's
    // tail and the length of the loop it may end in); the walk then visits
    // exactly those nodes, each once, however the chain leads back.
    auto step = [this](int32_t index) -> int32_t {
        const int16_t next = TriggerWhens[index].Next;
        if (next <= 0)
            return -1;
        const TriggerWhen* node = FindTriggerWhen(next);
        return node ? int32_t(node - TriggerWhens) : -1;
    };
    if (root <= 0)
        return;
    const TriggerWhen* first = FindTriggerWhen(root);
    if (!first)
        return;
    const int32_t start = int32_t(first - TriggerWhens);

    // Brent: find the loop length (0 when the chain ends).
    int32_t loop = 0;
    {
        int32_t power = 1;
        int32_t length = 1;
        int32_t tortoise = start;
        int32_t hare = step(start);
        while (hare >= 0 && hare != tortoise) {
            if (power == length) {
                tortoise = hare;
                power *= 2;
                length = 0;
            }
            hare = step(hare);
            ++length;
        }
        loop = hare >= 0 ? length : 0;
    }
    // The number of distinct nodes: the whole chain when it ends, else the
    // tail before the loop plus the loop.
    int32_t distinct = 0;
    if (loop == 0) {
        for (int32_t at = start; at >= 0; at = step(at))
            ++distinct;
    } else {
        int32_t ahead = start;
        for (int32_t i = 0; i < loop; ++i)
            ahead = step(ahead);
        int32_t behind = start;
        int32_t tail = 0;
        while (behind != ahead) {
            behind = step(behind);
            ahead = step(ahead);
            ++tail;
        }
        distinct = tail + loop;
    }

    int32_t at = start;
    for (int32_t i = 0; i < distinct && at >= 0; ++i) {
        TriggerWhen& node = TriggerWhens[at];
        const int32_t next = step(at);
        if (node.Type == eventType && (node.Flags & TriggerNode::kEnabled)) {
            bool matches = true;
            if (eventType == 53) {
                const TriggerParams p(node);
                matches = p.b0 == key1 && p.b1 == key2;
                if (matches && key1 == 0 && key2 == 241)
                    ToggleContinualHeroInvasion();
            }
            if (matches && node.Child != 0)
                WalkTriggers(node.Child, node.RepeatCount, scope);
        }
        at = next;
    }
}
