// Gimp: the animation table and the model variant rows of the Gimp.
#include "enemies/types/typeinfo.h"

namespace {

AnimTableEntry g_entries[] = {
    {1, "idle", 1, 30.0f, 0, 0},
    {2, "walk", 1, 30.0f, 3, 0},
    {3, "run", 1, 30.0f, 0, 0},
    {4, "lock_idle", 1, 30.0f, 0, 0},
    {5, "lock_in", 1, 30.0f, 0, 0},
    {6, "lock_out", 1, 30.0f, 0, 0},
    {7, "lock_left", 1, 30.0f, 0, 0},
    {8, "lock_right", 1, 30.0f, 0, 0},
    {9, "death1", 0, 30.0f, 0, 0},
    {10, "death2", 0, 30.0f, 0, 0},
    {11, "death_overhead", 0, 30.0f, 0, 0},
    {12, "death_power", 0, 30.0f, 0, 0},
    {13, "death_spin", 0, 30.0f, 0, 0},
    {14, "death_uppercut", 0, 30.0f, 0, 0},
    {15, "reaction_front", 0, 30.0f, 0, 0},
    {16, "reaction_behind", 0, 30.0f, 0, 0},
    {17, "reaction_overhead", 0, 30.0f, 0, 0},
    {18, "reaction_power", 0, 30.0f, 0, 0},
    {19, "reaction_spin", 0, 30.0f, 0, 0},
    {20, "reaction_uppercut", 0, 30.0f, 0, 0},
    {21, "attack1", 0, 30.0f, 0, 0},
    {22, "attack2", 0, 30.0f, 0, 0},
    {23, "attack3", 0, 30.0f, 0, 0},
    {24, "attack4", 0, 30.0f, 0, 0},
    {25, "block", 0, 30.0f, 0, 0},
    {26, "block", 1, 30.0f, 0, 0},
    {27, "victory1", 0, 30.0f, 0, 0},
    {28, "taunt1", 0, 30.0f, 0, 0},
    {29, "taunt2", 0, 30.0f, 0, 0},
    {30, "wible", 1, 30.0f, 0, 0},
};

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/Gimp/Gimp", "$(GLOBAL)/chars/Gimp/Gimp"},
    {3, "$(GLOBAL)/chars/Gimp/Gimp_shade", "$(GLOBAL)/chars/Gimp/Gimp"},
    {2, "$(GLOBAL)/chars/Gimp/DisGimp", "$(GLOBAL)/chars/Gimp/DisGimp"},
    {7, nullptr, nullptr},
};

}  // namespace

AnimTable GIMP_animTable = {g_entries, 30, "$(GLOBAL)/chars/Gimp/ANI", nullptr, 0, nullptr};
const EnemyTypeInfo GIMP_info = {
    ENEMY_TYPE_GIMP, &GIMP_animTable, kRows, 4, 21,
    {9, 15, 27, 21, 28, -1, 26, 30}, -1, -1,
    {4, 1, 5}, 1,
    {"cpBipHoplo Pelvis", "cpBipHoplo Head", "HoploPivot",
     {{"axeman_axe01", "COLL:cpBipHoplo Axe", {0.68f, -1.15f, -0.2f}},
      {nullptr, nullptr, {0.0f, 0.0f, 0.0f}}},
     0.08726647f, 2.0f, 0.02f, 1.2f},
};
