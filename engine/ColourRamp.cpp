/*
 * Computes tinted gamma ramps and blends from one to the next over time. Starting a transition
 * keeps the ramp now shown in From and computes Target; while it runs, Update writes the weighted
 * mix into Current and hands that to the device. When it ends, Update itself takes the next queued
 * tint, so the queue moves only while a transition is active. Code that overwrites Target or
 * Current has to save what From needs first.
 */
#include "engine/ColourRamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/EngineDevice.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kOne = 65536;  // 1.0 in the blend's 16.16 fraction

double Sine(double x)
{
    return std::sin(x);
}

// One tint's (R, G, B) for the curve value g.
void Tint(int32_t mode, double g, double out[3])
{
    const double third = 1.0 / 3.0;
    switch (mode) {
    case 0:
        out[0] = out[1] = out[2] = g;
        break;
    case 1:
        out[0] = g, out[1] = g / 3.0, out[2] = g / 3.0;
        break;
    case 2:
        out[0] = g, out[1] = g / 3.0, out[2] = g;
        break;
    case 3:
        out[0] = g / 2.0, out[1] = g / 2.0, out[2] = std::min(1.5 * g, 1.0);
        break;
    case 4:
    case 11:
        out[0] = std::min(2.0 * g, 1.0), out[1] = g, out[2] = g;
        break;
    case 5:
        out[0] = g, out[1] = g, out[2] = std::min(4.0 * g, 1.0);
        break;
    case 6:
        out[0] = out[1] = out[2] = 1.0;
        break;
    case 7:
        out[0] = out[1] = out[2] = 0.0;
        break;
    case 8:
        out[0] = 1.0, out[1] = 0.0, out[2] = 0.0;
        break;
    case 9:
        out[0] = g / 2.0, out[1] = 0.0, out[2] = 0.0;
        break;
    case 10:
        // Each third of the curve has its own colour: blue peaks at g = 1/6, where the sine's
        // argument is pi / 2, green peaks at 1/2, and the last third climbs in grey towards 1.
        if (g < third) {
            out[0] = 0.0, out[1] = 0.0, out[2] = Sine(3.0 * kPi * g);
        } else if (g >= 2.0 * third) {
            out[0] = out[1] = out[2] = Sine(1.5 * kPi * (g - 2.0 * third));
        } else {
            out[0] = 0.0, out[1] = Sine(3.0 * kPi * (g - third)), out[2] = 0.0;
        }
        break;
    case 12:
    case 13: {
        // 12: red rises in the second quarter, green in the third; 13 the
        // other way round. Blue rises in the first; all three share the last.
        const bool swapped = mode == 13;
        double red = 0.0, green = 0.0, blue = 0.0;
        if (g >= 0.75) {
            red = green = blue = Sine(2.0 * kPi * (g - 0.75));
        } else if (g < 0.25) {
            blue = Sine(4.0 * kPi * g);
        } else if (g < 0.5) {
            (swapped ? green : red) = Sine(4.0 * kPi * (g - 0.25));
        } else {
            (swapped ? red : green) = Sine(4.0 * kPi * (g - 0.5));
        }
        out[0] = red, out[1] = green, out[2] = blue;
        break;
    }
    case 14:
        out[0] = 0.0, out[1] = 0.0, out[2] = std::min(1.5 * g, 1.0);
        break;
    case 15:
    default:
        out[0] = g, out[1] = std::min(g + 0.2, 1.0), out[2] = 0.0;
        break;
    }
}

uint16_t ToEntry(double value)
{
    // This comes first because clamp would pass such a value through and lround has no defined
    // result for it. A value of 0.5 scales to 32767.5 and rounds to 32768.
    if (std::isnan(value))
        value = 0.0;
    value = std::clamp(value, 0.0, 1.0);
    return uint16_t(std::lround(value * 65535.0));
}

} // namespace

CColourRamp::CColourRamp()
{
    Reset();
}

void CColourRamp::ComputeRamp(uint16_t* ramp, int32_t mode, float gamma)
{
    if (mode < 0 || mode >= kColourRampModes)
        return;
    // Gamma 2 gives the exponent 0.5, so entry 64 becomes 0.25 ^ 0.5 = 0.5. While Gamma is still 0
    // the exponent is infinite and pow gives 0 for each i / 256, so mode 0 is black.
    const double exponent = 1.0 / double(gamma);
    for (int32_t i = 0; i < 256; ++i) {
        const double g = std::pow(double(i) / 256.0, exponent);
        double rgb[3];
        Tint(mode, g, rgb);
        for (int32_t channel = 0; channel < 3; ++channel)
            ramp[channel * 256 + i] = ToEntry(rgb[channel]);
    }
}

void CColourRamp::Reset()
{
    Mode = 0;
    StartTime = 0;
    Active = 0;
    Duration = 0;
    QueueIndex = 0;
    QueueCount = 0;
    for (QueuedTransition& entry : Queue)
        entry = QueuedTransition{};
    ComputeRamp(Target, 0, Gamma);
    std::memcpy(Current, Target, sizeof Current);
    std::memcpy(From, Target, sizeof From);
}

void CColourRamp::HandToDevice()
{
    ApplyGammaRamp(Current);
}

void CColourRamp::SetGamma(float gamma)
{
    if (gamma == Gamma) {
        ReapplyGammaRamp();
        return;
    }
    Gamma = gamma;
    std::memcpy(From, Current, sizeof From);
    Mode = 0;
    StartTime = 0;
    QueueIndex = 0;
    QueueCount = 0;
    ComputeRamp(Target, 0, Gamma);
    std::memcpy(From, Target, sizeof From);
    std::memcpy(Current, Target, sizeof Current);
    Active = 0;
    HandToDevice();
}

void CColourRamp::StartTransition(int32_t mode, uint32_t start, uint32_t duration)
{
    StartTime = start;
    // Saved from Current, so a transition cut short continues from the mix on screen and not from
    // its old start or end.
    std::memcpy(From, Current, sizeof From);
    Mode = uint16_t(mode);
    Active = 1;
    Duration = duration;
    QueueIndex = 0;
    QueueCount = 0;
    ComputeRamp(Target, Mode, Gamma);
    // This path hands the ramp over here; with a duration the first change reaches the device in
    // Update.
    if (duration == 0) {
        std::memcpy(From, Target, sizeof From);
        std::memcpy(Current, Target, sizeof Current);
        Active = 0;
        HandToDevice();
    }
}

// Starts nothing by itself: Update returns early while Active is 0, so the entry waits for a
// running transition to end.
void CColourRamp::QueueTransition(int32_t mode, uint32_t duration)
{
    if (QueueCount >= kColourRampQueueLength)
        return;
    Queue[QueueCount].Mode = uint16_t(mode);
    Queue[QueueCount].Duration = duration;
    ++QueueCount;
}

void CColourRamp::Update(uint32_t now)
{
    if (!Active)
        return;
    // The elapsed time as an unsigned 32-bit difference (the clock may
    // wrap), the fraction in 64 bits: a long gap between frames ends the
    // transition instead of overflowing.
    const uint64_t elapsed = uint64_t(uint32_t(now - StartTime));
    // With a duration of 1000 and 250 elapsed, t = 250 * 65536 / 1000 = 16384, a quarter. Duration
    // 0 gives kOne without dividing.
    const uint64_t t = Duration ? std::min<uint64_t>(elapsed * kOne / Duration, kOne) : kOne;
    if (t < kOne) {
        // The weights t and kOne - t sum to 65536, so an entry equal in both ramps stays
        // unchanged.
        for (int32_t i = 0; i < kColourRampEntries; ++i)
            Current[i] = uint16_t((uint64_t(Target[i]) * t + uint64_t(From[i]) * (kOne - t)) >> 16);
        HandToDevice();
        return;
    }
    std::memcpy(Current, Target, sizeof Current);
    // Take the next queued tint; one of duration 0 applies at once and the
    // one after it follows.
    while (QueueIndex < QueueCount) {
        const QueuedTransition next = Queue[QueueIndex++];
        Mode = next.Mode;
        Duration = next.Duration;
        StartTime = now;
        // Target still holds the tint just finished, so it becomes the new start before
        // ComputeRamp replaces it. The clock restarts at now, so a late frame does not shorten the
        // next tint.
        std::memcpy(From, Target, sizeof From);
        ComputeRamp(Target, Mode, Gamma);
        if (Duration != 0) {
            HandToDevice();
            return;
        }
        std::memcpy(Current, Target, sizeof Current);
        std::memcpy(From, Target, sizeof From);
    }
    Active = 0;
    HandToDevice();
}
