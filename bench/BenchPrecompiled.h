// The headers that most benchmarks read, precompiled once for all of them
// when DEEPS_PRECOMPILED_HEADERS is on (the default): each benchmark is one
// source of its own, and parsing these was most of its compile time. Every
// benchmark still includes what it uses.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "game/loop/GameManager.h"
#include "game/world/World.h"
