// The headers that most fuzz targets read, precompiled once for all of them
// when DEEPS_PRECOMPILED_HEADERS is on (the default): each target is one
// source of its own, and parsing these was a large part of its compile time.
// Every target still includes what it uses, and a build with
// -DDEEPS_PRECOMPILED_HEADERS=OFF checks that it does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/ByteStream.h"
#include "library/LogFile.h"
