#pragma once
// The event dispatcher: six channels on which the display and input layers
// publish events to registered callbacks.
//
// Channels in use: 0 display events (the screen or the library window was
// opened or changed mode, window events of the screen window), 1 frame
// presentation (sent just before and just after a frame is presented),
// 5 input events. Channels 2 to 4 carry nothing.
//
// One recursive lock serialises adding, removing and dispatching, because
// input events arrive from the input thread. Callbacks run on the
// dispatching thread with the lock held: a callback may add, remove and
// dispatch again, but must not wait for another thread that dispatches.
//
// During a dispatch, an entry removed by a callback is not called later in
// that dispatch, and its removal completes when the dispatch ends; an entry
// added by a callback is first called by the next dispatch.
#include <cstdint>

constexpr int kEventChannelDisplay = 0;
constexpr int kEventChannelPresent = 1;
constexpr int kEventChannelInput = 5;
constexpr int kEventChannelCount = 6;

// (channel, event data, the user value given to Add) -> result.
using EventCallback = int32_t (*)(int channel, void* data, void* user);

namespace EventDispatcher {

struct Entry; // one registration; opaque

// Appends (callback, user) at the end of the channel's list. Answers the
// entry, or null for a channel outside 0..5 or a null callback. The same
// pair may be added more than once; it is then called once per entry.
Entry* Add(int channel, EventCallback callback, void* user);

// Removes every entry of the channel with this callback and, when user is
// not null, this user value (a null user removes every entry of the
// callback).
void Remove(int channel, EventCallback callback, void* user);

// Calls every entry of the channel in the order they were added with
// (channel, data, user). Answers the last callback's result, or 0 when no
// callback ran (an empty channel, or one outside 0..5).
int32_t Dispatch(int channel, void* data);

} // namespace EventDispatcher
