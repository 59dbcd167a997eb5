#pragma once
// CColourRamp: the screen's colour ramp. A brightness (gamma) curve and
// timed tints (a flash to white, a fade to black, a red tint) that blend
// from one ramp to the next over time; the result goes to the engine's
// gamma ramp (ApplyGammaRamp), which reaches the display only when the
// device has gamma control. The bridge owns one: it resets it when it
// attaches, forwards SetGamma to it and updates it once a rendered frame.
//
// Times are milliseconds of the display-side clock; ramps are 3 x 256
// 16-bit entries, the red ramp first, then green, then blue.
#include <cstdint>

inline constexpr int32_t kColourRampEntries = 3 * 256;
inline constexpr int32_t kColourRampQueueLength = 8;
inline constexpr int32_t kColourRampModes = 16;  // tints 0 .. 15

class CColourRamp {
public:
    CColourRamp();

    // Mode 0, no transition, an empty queue, the ramps recomputed for mode
    // 0 with the gamma kept; nothing is handed to the device.
    void Reset();
    // A new gamma drops every transition and applies mode 0 at once; the
    // same gamma again only hands the engine's stored ramp to the device.
    void SetGamma(float gamma);
    // Blends from the current ramp to the tint over duration milliseconds
    // from start; the queue is emptied. A duration of 0 applies it at once.
    void StartTransition(int32_t mode, uint32_t start, uint32_t duration);
    // Appends a tint to run when the running one ends; ignored when 8 are
    // queued.
    void QueueTransition(int32_t mode, uint32_t duration);
    // Advances the running transition to now (once a rendered frame).
    void Update(uint32_t now);

    // Fills ramp with the tint's 768 entries for the gamma; a mode outside
    // 0 .. 15 leaves ramp as it is. Every value is clamped to 0 .. 1 (a
    // value that is not a number counts 0) before it is scaled by 65535.
    static void ComputeRamp(uint16_t* ramp, int32_t mode, float gamma);

    uint16_t Mode = 0;            // tint 0 .. 15
    uint32_t StartTime = 0;       // milliseconds
    float Gamma = 0.0f;
    int32_t Active = 0;           // a transition is running
    uint32_t Duration = 0;        // milliseconds
    uint16_t Current[kColourRampEntries] = {};
    uint16_t From[kColourRampEntries] = {};
    uint16_t Target[kColourRampEntries] = {};
    int32_t QueueIndex = 0;       // the next queued transition
    int32_t QueueCount = 0;
    struct QueuedTransition {
        uint16_t Mode = 0;
        uint32_t Duration = 0;    // milliseconds
    };
    QueuedTransition Queue[kColourRampQueueLength];

private:
    void HandToDevice();
};
