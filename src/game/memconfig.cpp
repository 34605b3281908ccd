/*
 * Defines a table of size ranges for memory blocks, together with its row count.
 */
#include "game/memconfig.h"

// The ranges adjoin without gap or overlap, from 1 to 224; a changed bound needs its neighbour
// changed too.
MemSizeClass IV_rootBlockLists[] = {
    {"IVBLIST 1-16", 1, 16, 4000, 50, nullptr, {0, 0}},
    {"IVBLIST 17-32", 17, 32, 1000, 50, nullptr, {0, 0}},
    {"IVBLIST 33-64", 33, 64, 1000, 50, nullptr, {0, 0}},
    {"IVBLIST 65-96", 65, 96, 600, 50, nullptr, {0, 0}},
    {"IVBLIST 97-128", 97, 128, 500, 100, nullptr, {0, 0}},
    {"IVBLIST 129-160", 129, 160, 150, 50, nullptr, {0, 0}},
    {"IVBLIST 161-224", 161, 224, 200, 50, nullptr, {0, 0}},
};

const int32_t IV_rootBlockListCount = static_cast<int32_t>(sizeof IV_rootBlockLists / sizeof IV_rootBlockLists[0]);
