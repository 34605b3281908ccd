// The game's memory configuration: the size classes it hands over for the
// root pool.
#pragma once
#include <cstdint>

#include "shell/core/memory.h"

// The seven size-class rows of the root pool (1-16 bytes up to 161-224 bytes).
extern MemSizeClass IV_rootBlockLists[];
extern const int32_t IV_rootBlockListCount;
