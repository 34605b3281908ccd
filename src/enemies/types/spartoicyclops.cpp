// SpartoiCyclops: the animation table and the model variant rows of the Cyclops skeleton.
#include "enemies/types/typeinfo.h"

namespace {

AnimTableEntry g_entries[] = {
    {1, "Cyclops/Ani/idle", 1, 30.0f, 0, 0},
    {2, "Cyclops/Ani/walk", 1, 30.0f, 3, 0},
    {3, "Cyclops/Ani/run", 1, 30.0f, 0, 0},
    {4, "Cyclops/Ani/lock_idle", 1, 30.0f, 0, 0},
    {5, "Cyclops/Ani/run", 1, 30.0f, 0, 0},
    {6, "Cyclops/Ani/lock_back", 1, 30.0f, 0, 0},
    {7, "Cyclops/Ani/lock_left", 1, 30.0f, 0, 0},
    {8, "Cyclops/Ani/lock_right", 1, 30.0f, 0, 0},
    {9, "Cyclops/Ani/death1", 0, 30.0f, 0, 0},
    {10, "Cyclops/Ani/death2", 0, 30.0f, 0, 0},
    {11, "Cyclops/Ani/death_overhead", 0, 30.0f, 0, 0},
    {12, "Cyclops/Ani/death_power", 0, 30.0f, 0, 0},
    {13, "Cyclops/Ani/death_spin", 0, 30.0f, 0, 0},
    {14, "Cyclops/Ani/death_uppercut", 0, 30.0f, 0, 0},
    {15, "Cyclops/Ani/reaction1", 0, 30.0f, 0, 0},
    {16, "Cyclops/Ani/reaction2", 0, 30.0f, 0, 0},
    {17, "Cyclops/Ani/reaction_overhead", 0, 30.0f, 0, 0},
    {18, "Cyclops/Ani/reaction_power", 0, 30.0f, 0, 0},
    {19, "Cyclops/Ani/reaction_spin", 0, 30.0f, 0, 0},
    {20, "Cyclops/Ani/reaction_uppercut", 0, 30.0f, 0, 0},
    {21, "Cyclops/Ani/attack1", 0, 30.0f, 0, 0},
    {22, "Cyclops/Ani/attack2", 0, 30.0f, 0, 0},
    {23, "Cyclops/Ani/attack3", 0, 30.0f, 0, 0},
    {24, "Cyclops/Ani/attack4", 0, 30.0f, 0, 0},
    {25, "Cyclops/Ani/bush_spawn", 0, 30.0f, 0, 0},
    {26, "Cyclops/Ani/attack1", 0, 30.0f, 0, 0},
    {27, "Cyclops/Ani/evade_in", 0, 30.0f, 0, 0},
    {28, "Cyclops/Ani/evade_back", 0, 30.0f, 0, 0},
    {29, "Cyclops/Ani/block", 0, 30.0f, 0, 0},
    {30, "Cyclops/Ani/block", 1, 30.0f, 0, 0},
    {31, "Cyclops/Ani/victory", 0, 30.0f, 0, 0},
    {32, "Cyclops/Ani/taunt", 0, 30.0f, 0, 0},
    {33, "Cyclops/Ani/taunt1", 0, 30.0f, 0, 0},
    {34, "Cyclops/Ani/taunt2", 0, 30.0f, 0, 0},
    {35, "Cyclops/Ani/wible", 1, 30.0f, 0, 0},
    {36, "skeletons/ani/cyclops/spawn_crucifix_slow_idle", 1, 30.0f, 0, 0},
    {37, "skeletons/ani/cyclops/spawn_crucifix_fast_idle", 1, 30.0f, 0, 0},
};

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/skeletons/Cyclopsskel", "$(GLOBAL)/chars/skeletons/Cyclopsskel"},
    {7, nullptr, nullptr},
};

}  // namespace

AnimTable SPCYCLOPS_animTable = {g_entries, 37, "$(GLOBAL)/chars", nullptr, 0, nullptr};
const EnemyTypeInfo SPCYCLOPS_info = {
    ENEMY_TYPE_SPARTOI_CYCLOPS, &SPCYCLOPS_animTable, kRows, 4, 21,
    {9, 15, 31, 21, 32, 36, 30, 35}, -1, 35,
    {4, 1, 1}, 1,
    {"cpBipCyclops Pelvis", "cpBipCyclops Head", "CyclopsPivot",
     {{"cpBipCyclops Mace", "COLL:cpBipCyclopsMace", {0.0f, 0.0f, 0.0f}},
      {"cpBipCyclops L Forearm", "COLL:cpBipCyclops L Forearm", {0.0f, 0.0f, 0.0f}}},
     0.08726647f, 1.5f, 0.07f, 1.9f},
};
