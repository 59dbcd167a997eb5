// The headers that the libraries between the platform library and the game
// read most (the in-house library, the engine, the sound system, the
// lockstep layer, the test fixtures and, with clang, the sample-data makers),
// precompiled once, by the in-house library's target, for all of them when
// DEEPS_PRECOMPILED_HEADERS is on (the default): parsing the standard headers
// was a large part of each of their units' compile time. Nothing may depend
// on this list: every source still includes what it uses, and a build with
// -DDEEPS_PRECOMPILED_HEADERS=OFF checks that it does.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/Log.h"
#include "library/Semaphore.h"
