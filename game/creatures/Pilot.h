#pragma once
// Pilot: the state that walks a creature along a planned path.
//
// The creature code plans a path to a target (PlanPathTo); then, in every
// turn the creature walks, it hands the pilot its position
// (SetPositionAndVelocity), lets it run one update (SetMoverPermissions: the
// weighted steering behaviours, contacts with solid obstacles, the force and
// speed limits and the collision with impassable tiles) and takes the new
// position back (GetPosition). The pilot holds the next five points of the
// path and plans again from where it stands when they are used up, measures
// its progress along the path and notices when it is stuck.
//
// Units: positions, velocities and forces in 16.16 fixed point of tiles
// (65536 = one tile), per game turn; the creature side speaks world units
// (4096 a tile), so pos = world x << 4 and the velocity loses its low 4 bits
// on every trip through world units. Distances along the path are in 1/16
// tile.
//
// The stored record is 274 bytes inside the creature's saved record; its
// first two slots held addresses and are written as 0 (see Write).
#include <cstdint>

#include "game/creatures/SteeringVector.h"

class ByteReader;
class ByteWriter;
class CCreature;
struct CFixedVector;
struct NavigationPath;

inline constexpr int32_t kPilotRecordSize = 274;
inline constexpr int32_t kPilotMaxContacts = 12;
inline constexpr int32_t kPilotBufferSize = 5;

// Path flags (path_flags).
inline constexpr uint8_t kPathPreciseArrival = 0x01;   // finish within 0.1 radius instead of 0.5
inline constexpr uint8_t kPathNoArrival = 0x02;        // no slow-down on the last leg
inline constexpr uint8_t kPathSnapToLast = 0x04;       // land on the last point; no obstacle forces near it
inline constexpr uint8_t kPathNoSeparationNearLast = 0x08;

// Contact flags.
inline constexpr uint16_t kContactSolid = 0x1;
inline constexpr uint16_t kContactHeart = 0x4;

// Movement flags of PlanPathTo (the creature code's word): bits 1, 2 and 7
// replace the creature's three navigation flags; bits 3 to 6 give the path
// flags.
inline constexpr int32_t kMovePreciseArrival = 1 << 3;
inline constexpr int32_t kMoveNoArrival = 1 << 4;
inline constexpr int32_t kMoveSnapToLast = 1 << 5;
inline constexpr int32_t kMoveSnapToLastToo = 1 << 6;

struct PilotContact {
    SteerVector normal;   // unit vector away from the obstacle
    uint16_t flags = 0;   // kContact* bits
};

class Pilot {
public:
    // Everything zero, then Reset.
    Pilot();

    // Position, velocity, axes and target zero; the default limits (force
    // 1.5, speed 0.4 and radius 0.2 tiles); no path (finished); the flags
    // cleared.
    void Reset();

    // World units (4096 a tile) in and out.
    void SetPositionAndVelocity(int32_t x, int32_t y, int32_t vx, int32_t vy);
    void GetPosition(int32_t& x, int32_t& y) const;
    void GetVelocity(int32_t& x, int32_t& y) const;

    // Replaces the creature's three navigation flags from the movement flags
    // (bit 1 IgnoringDoors, bit 2 IgnoringLockedRegion, bit 7
    // CheckingAllDoors), sets the mover from the creature, puts the pilot at
    // the creature with zero velocity and plans to the target (world units).
    // 1 when a path was found.
    int32_t PlanPathTo(CCreature* creature, const CFixedVector& target, int32_t movementFlags);
    // Plans from the creature's position to itself with no flags and stands
    // the pilot there with zero velocity.
    void Stop(CCreature* creature);
    // Plans from pos to the target (16.16) through the middle of each gate
    // and fills the buffer; 1 when the path has points. Zeroes the stuck
    // history.
    int32_t PlanPath(const SteerVector& target, uint8_t flags);
    // Uses up the current buffer point; plans again from pos when the buffer
    // is empty.
    void Advance();

    // Nothing when max_speed is 0; otherwise sets the mover from the
    // creature and runs Update.
    void SetMoverPermissions(CCreature* creature);
    // One turn of movement.
    void Update(CCreature* creature);

    // The completed fraction of the path, 16.16 (65536 when finished or
    // without a path); below 0 while the pilot is farther off than when it
    // planned.
    int32_t ComputePathProgress() const;
    int32_t GetPathProgress() const { return ComputePathProgress(); }

    // The current buffer point, and whether it is the path's last.
    const SteerVector& CurrentPoint() const { return subpath_buffer[path_count]; }
    bool IsOnLastSubPath() const { return int32_t(path_count) == int32_t(path_total_count) - 1; }
    bool HasPath() const { return path_total_count != 0; }
    // Set bits among the low 15 of the stuck history, over 15, in 16.16.
    int32_t StuckShare() const;

    // Adds a contact while fewer than 12 are held.
    void AddContact(const SteerVector& normal, uint16_t flags);

    // The world-log lines.
    void Dump() const;

    // The 274-byte record, field by field. The two address slots at its
    // start are written as 0 and ignored on reading, and so are the six
    // unused bits of byte 271.
    void Write(ByteWriter& out) const;
    // Reads a record; false (one log line, the pilot unchanged) when the
    // reader runs short, or the buffer count is above 5 or the current
    // index above 4, which would reach past the five-point buffer.
    bool Read(ByteReader& in);

    // --- Fields, in stored order ---
    PilotContact contacts[kPilotMaxContacts];
    int32_t contact_count = 0;
    SteerVector pos;
    SteerVector vel;
    SteerVector local_xaxis;         // unit vector of vel
    SteerVector local_yaxis;         // local_xaxis turned a quarter
    SteerVector path_target_pos;
    SteerVector projection_vector;   // only dumped
    SteerVector subpath_buffer[kPilotBufferSize];
    uint16_t radius = 0;
    int32_t max_force = 0;
    int32_t max_speed = 0;           // 0: the pilot does not run
    int32_t subpath_dist[kPilotBufferSize] = {};   // 1/16 tile: buffer point i to i + 1
    int32_t path_total_dist = 0;     // 1/16 tile, from the position at planning
    int32_t path_subpath_dist = 0;   // the buffer legs still ahead
    int32_t path_tail_dist = 0;      // the legs beyond the buffer
    int32_t path_last_progress = 0;  // 16.16
    uint16_t path_stuck_buffer = 0;  // history, newest in bit 0
    uint8_t path_total_count = 0;    // points of the plan, at most 255 (0 = no path)
    uint8_t path_flags = 0;          // kPath* bits
    // Byte 270: bits 0-2, 3-5, 6, 7.
    uint8_t path_buffer_count = 0;   // 0..5
    uint8_t path_count = 0;          // 0..4: index of the current point
    uint8_t path_finished = 1;
    uint8_t is_blocker = 0;
    // Byte 271: bits 0, 1.
    uint8_t ignore_blocker = 0;
    uint8_t escape_stuck_mode = 0;
    uint16_t tag_id = 0;             // only dumped
};

// The path record every pilot plans into (one, used only while planning).
NavigationPath& GetPilotPathRecord();
