#pragma once
// The steering behaviours: each gives a force (16.16 tiles per game turn)
// for a pilot and its creature. The pilot sums the forces of the weighted
// list (SetUpBehaviourWeights) every turn it walks.
//
// One object of each class exists for the whole run; they and the table of
// their addresses are made together, in the table's order, on first use
// (GetBehaviourTable), so no file's static initialisation depends on
// another's. Seek, Arrival and Formation give no force; Seek, Arrival,
// Formation and Avoid_Obstacle are not in the weighted list.
#include <cstdint>

#include "game/creatures/SteeringVector.h"

class CCreature;
class Pilot;

class Behaviour {
public:
    virtual ~Behaviour() = default;
    virtual void GetSteeringForce(SteerVector& force, Pilot& pilot, CCreature* creature) = 0;
    const char* GetName() const { return m_name; }

protected:
    explicit Behaviour(const char* name);

private:
    char m_name[24] = {};
};

class Seek final : public Behaviour {
public:
    Seek() : Behaviour("seek") {}
    void GetSteeringForce(SteerVector& force, Pilot& pilot, CCreature* creature) override;
};

class Arrival final : public Behaviour {
public:
    Arrival() : Behaviour("arrival") {}
    void GetSteeringForce(SteerVector& force, Pilot& pilot, CCreature* creature) override;
};

// Pushes creatures apart that overlap, weighted by the separation classes
// of their types and by whether the other lies ahead; and away from the
// creature the fight code wants it to avoid.
class Separation final : public Behaviour {
public:
    Separation() : Behaviour("separation") {}
    void GetSteeringForce(SteerVector& force, Pilot& pilot, CCreature* creature) override;
};

// Steers sideways round the nearest obstacle ahead within half a turn's
// walk.
class Avoid_Obstacle final : public Behaviour {
public:
    Avoid_Obstacle() : Behaviour("avoid_obstacle") {}
    void GetSteeringForce(SteerVector& force, Pilot& pilot, CCreature* creature) override;
};

// Pushes away from touching obstacles; a solid one becomes a contact that
// the update slides along instead.
class Repel_Obstacle final : public Behaviour {
public:
    Repel_Obstacle() : Behaviour("repel_obstacle") {}
    void GetSteeringForce(SteerVector& force, Pilot& pilot, CCreature* creature) override;
};

class Formation final : public Behaviour {
public:
    Formation() : Behaviour("formation") {}
    void GetSteeringForce(SteerVector& force, Pilot& pilot, CCreature* creature) override;
};

// Keeps the pilot a radius off impassable side tiles and round corners,
// and pushes it sideways while it tries to get unstuck.
class Avoid_Walls final : public Behaviour {
public:
    Avoid_Walls() : Behaviour("avoid_walls") {}
    void GetSteeringForce(SteerVector& force, Pilot& pilot, CCreature* creature) override;
};

// Steers along the buffered path points, finishes the path at the target,
// and plans again when the pilot is stuck.
class Follow_Path final : public Behaviour {
public:
    Follow_Path() : Behaviour("follow_path") {}
    void GetSteeringForce(SteerVector& force, Pilot& pilot, CCreature* creature) override;
};

inline constexpr int32_t kBehaviourCount = 8;

// The eight behaviours in table order: seek, arrival, separation,
// avoid_obstacle, repel_obstacle, formation, avoid_walls, follow_path.
Behaviour* const* GetBehaviourTable();
// The behaviour of that name, or null.
Behaviour* FindBehaviour(const char* name);

struct BehaviourWeight {
    int32_t weight = 0;            // 16.16
    Behaviour* behaviour = nullptr;
};

inline constexpr int32_t kMaxBehaviourWeights = 6;

// Empties the weighted list and appends avoid_walls 0.6, repel_obstacle
// 0.4, follow_path 0.35 and separation 0.13, in that order.
void SetUpBehaviourWeights();
// Appends the named behaviour; 0 when the list is full or no behaviour has
// the name.
int32_t AddBehaviourWeight(const char* name, int32_t weight);
void ClearBehaviourWeights();
int32_t GetBehaviourWeightCount();
const BehaviourWeight* GetBehaviourWeights();

// The separation class 1..5 of a type's separation value (4096ths): the
// value >> 12, held to 1..5 so that every value indexes the table.
int32_t SeparationClassOf(int32_t separationValue);
// The share of a push between creatures of these classes (each 1..5): the
// other's class over the sum, 16.16, to three decimals.
int32_t SeparationTableEntry(int32_t otherClass, int32_t selfClass);
// The creature's separation class, from its type.
int32_t GetSeparationClass(const CCreature& creature);
// The separation value of the creature's type (its definition property 58,
// 4096 to 20480).
int32_t GetCreatureSeparationValue(const CCreature& creature);
