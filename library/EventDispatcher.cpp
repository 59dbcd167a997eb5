#include "library/EventDispatcher.h"

#include "platform/Sync.h"

#include <algorithm>
#include <vector>

struct EventDispatcher::Entry {
    EventCallback callback;
    void* user;
    bool removed; // taken out while a dispatch was walking the channel
};

namespace {

struct Channel {
    std::vector<EventDispatcher::Entry*> entries; // in the order added
    int walks = 0;          // dispatches of this channel now running
    bool hasRemoved = false; // entries marked removed wait for the walks to end

    void DropRemoved()
    {
        auto removed = [](EventDispatcher::Entry* e) {
            if (!e->removed)
                return false;
            delete e;
            return true;
        };
        entries.erase(std::remove_if(entries.begin(), entries.end(), removed), entries.end());
        hasRemoved = false;
    }
};

// Set once the dispatcher has been torn down at exit; later calls (from
// destructors of other static objects) then do nothing. A plain bool has no
// destructor, so it outlives every object.
bool g_gone = false;

struct Dispatcher {
    platform::CriticalSection lock;
    Channel channels[kEventChannelCount];

    ~Dispatcher()
    {
        {
            platform::CriticalSectionLock hold(lock);
            for (Channel& channel : channels) {
                for (EventDispatcher::Entry* e : channel.entries)
                    delete e;
                channel.entries.clear();
            }
        }
        g_gone = true;
    }
};

Dispatcher& TheDispatcher()
{
    static Dispatcher dispatcher;
    return dispatcher;
}

// Built during static initialisation, so that the dispatcher exists before
// the program's main and is torn down after it.
[[maybe_unused]] Dispatcher& g_builtEarly = TheDispatcher();

bool ValidChannel(int channel)
{
    return channel >= 0 && channel < kEventChannelCount;
}

} // namespace

namespace EventDispatcher {

Entry* Add(int channel, EventCallback callback, void* user)
{
    if (!ValidChannel(channel) || !callback || g_gone)
        return nullptr;
    Dispatcher& d = TheDispatcher();
    platform::CriticalSectionLock hold(d.lock);
    Entry* entry = new Entry{callback, user, false};
    d.channels[channel].entries.push_back(entry);
    return entry;
}

void Remove(int channel, EventCallback callback, void* user)
{
    if (!ValidChannel(channel) || g_gone)
        return;
    Dispatcher& d = TheDispatcher();
    platform::CriticalSectionLock hold(d.lock);
    Channel& ch = d.channels[channel];
    for (Entry* e : ch.entries) {
        if (e->callback == callback && (!user || e->user == user) && !e->removed) {
            e->removed = true;
            ch.hasRemoved = true;
        }
    }
    if (ch.walks == 0 && ch.hasRemoved)
        ch.DropRemoved();
}

int32_t Dispatch(int channel, void* data)
{
    if (!ValidChannel(channel) || g_gone)
        return 0;
    Dispatcher& d = TheDispatcher();
    platform::CriticalSectionLock hold(d.lock);
    Channel& ch = d.channels[channel];
    // Entries are only marked, never erased, while a walk runs, so indices
    // stay valid; entries appended by callbacks lie past the end of the walk.
    const size_t count = ch.entries.size();
    int32_t result = 0;
    ++ch.walks;
    for (size_t i = 0; i < count; ++i) {
        Entry* e = ch.entries[i];
        if (!e->removed)
            result = e->callback(channel, data, e->user);
    }
    if (--ch.walks == 0 && ch.hasRemoved)
        ch.DropRemoved();
    return result;
}

} // namespace EventDispatcher
