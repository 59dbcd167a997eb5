/*
 * Keeps one replaceable factory behind a mutex; without a factory, creation answers null. The
 * factory runs under that lock, so it must not call either function.
 */
#include "platform/Audio3D.h"

#include <mutex>

namespace platform {

namespace {
std::mutex g_lock;
std::function<std::unique_ptr<Audio3DRoot>()> g_factory;
} // namespace

std::unique_ptr<Audio3DRoot> CreateAudio3DRoot()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_factory ? g_factory() : nullptr;
}

void SetAudio3DFactory(std::function<std::unique_ptr<Audio3DRoot>()> factory)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_factory = std::move(factory);
}

} // namespace platform
