// Dummy: the animation table and the model variant rows of the training dummy (lookups only).
#include "enemies/types/typeinfo.h"

namespace {

AnimTableEntry g_entries[] = {
    {1, "idle", 1, 30.0f, 0, 0},
    {8, "reaction_front", 0, 30.0f, 0, 0},
    {9, "reaction_overhead", 0, 30.0f, 0, 0},
    {10, "reaction_power", 0, 30.0f, 0, 0},
    {11, "reaction_spin", 0, 30.0f, 0, 0},
    {12, "reaction_uppercut", 0, 30.0f, 0, 0},
};

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/SwordMan/SwordMan", "$(GLOBAL)/chars/SwordMan/SwordMan"},
    {7, nullptr, nullptr},
};

}  // namespace

AnimTable DUMMY_animTable = {g_entries, 6, "$(GLOBAL)/chars/SwordMan/Ani", nullptr, 0, nullptr};
const EnemyTypeInfo DUMMY_info = {
    ENEMY_TYPE_DUMMY, &DUMMY_animTable, kRows, 1, 1,
    {-1, -1, -1, -1, -1, -1, -1, -1}, -1, -1,
    {0, 0, 0}, 0,
    {},
};
