// Cyclops: the animation table and the model variant rows of the Cyclops.
#include "enemies/types/typeinfo.h"

namespace {

AnimTableEntry g_entries[] = {
    {1, "idle", 1, 30.0f, 0, 0},
    {2, "walk", 1, 30.0f, 3, 0},
    {3, "run", 1, 30.0f, 0, 0},
    {4, "lock_idle", 1, 30.0f, 0, 0},
    {5, "walk", 1, 30.0f, 0, 0},
    {6, "lock_back", 1, 30.0f, 0, 0},
    {7, "lock_left", 1, 30.0f, 0, 0},
    {8, "lock_right", 1, 30.0f, 0, 0},
    {9, "death1", 0, 30.0f, 0, 0},
    {10, "death2", 0, 30.0f, 0, 0},
    {11, "death_overhead", 0, 30.0f, 0, 0},
    {12, "death_power", 0, 30.0f, 0, 0},
    {13, "death_spin", 0, 30.0f, 0, 0},
    {14, "death_uppercut", 0, 30.0f, 0, 0},
    {15, "reaction1", 0, 30.0f, 0, 0},
    {16, "reaction2", 0, 30.0f, 0, 0},
    {17, "reaction_overhead", 0, 30.0f, 0, 0},
    {18, "reaction_power", 0, 30.0f, 0, 0},
    {19, "reaction_spin", 0, 30.0f, 0, 0},
    {20, "reaction_uppercut", 0, 30.0f, 0, 0},
    {21, "attack1", 0, 30.0f, 0, 0},
    {22, "attack2", 0, 30.0f, 0, 0},
    {23, "attack3", 0, 30.0f, 0, 0},
    {24, "attack4", 0, 30.0f, 0, 0},
    {25, "bush_spawn_attack", 0, 30.0f, 0, 0},
    {26, "attack1", 0, 30.0f, 0, 0},
    {27, "evade_in", 0, 30.0f, 0, 0},
    {28, "evade_back", 0, 30.0f, 0, 0},
    {29, "block", 0, 30.0f, 0, 0},
    {30, "block", 1, 30.0f, 0, 0},
    {31, "victory", 0, 30.0f, 0, 0},
    {32, "taunt", 0, 30.0f, 0, 0},
    {33, "taunt1", 0, 30.0f, 0, 0},
    {34, "taunt2", 0, 30.0f, 0, 0},
    {35, "wible", 1, 30.0f, 0, 0},
};

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/Cyclops/Cyclops", "$(GLOBAL)/chars/Cyclops/Cyclops"},
    {1, "$(GLOBAL)/chars/Cyclops/Cyclops_champ", "$(GLOBAL)/chars/Cyclops/Cyclops"},
    {3, "$(GLOBAL)/chars/Cyclops/Cyclops_shade", "$(GLOBAL)/chars/Cyclops/Cyclops"},
    {2, "$(GLOBAL)/chars/Cyclops/DisCyclops", "$(GLOBAL)/chars/Cyclops/DisCyclops"},
    {7, nullptr, nullptr},
};

}  // namespace

AnimTable CYCLOPS_animTable = {g_entries, 35, "$(GLOBAL)/chars/Cyclops/Ani", nullptr, 0, nullptr};
const EnemyTypeInfo CYCLOPS_info = {
    ENEMY_TYPE_CYCLOPS, &CYCLOPS_animTable, kRows, 4, 21,
    {9, 15, 31, 21, 32, -1, 30, 35}, 50, -1,
    {4, 2, 5}, 1,
    {"cpBipCyclops Pelvis", "cpBipCyclops Head", "CyclopsPivot",
     {{"cpBipCyclops Mace", "COLL:cpBipCyclopsMace", {0.0f, 0.0f, 0.0f}},
      {"cpBipCyclops L Forearm", "COLL:cpBipCyclops L Forearm", {0.0f, 0.0f, 0.0f}}},
     0.08726647f, 1.5f, 0.07f, 1.9f},
};
