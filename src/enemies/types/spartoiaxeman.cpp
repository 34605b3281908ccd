// SpartoiAxeman: the animation table and the model variant rows of the axe skeleton.
#include "enemies/types/typeinfo.h"

namespace {

AnimTableEntry g_entries[] = {
    {1, "BigAxeMan/Ani/idle", 1, 30.0f, 0, 0},
    {2, "BigAxeMan/Ani/walk", 1, 30.0f, 3, 0},
    {3, "BigAxeMan/Ani/run", 1, 30.0f, 0, 0},
    {4, "BigAxeMan/Ani/lock_idle", 1, 30.0f, 0, 0},
    {5, "BigAxeMan/Ani/lock_in", 1, 30.0f, 0, 0},
    {6, "BigAxeMan/Ani/lock_out", 1, 30.0f, 0, 0},
    {7, "BigAxeMan/Ani/lock_left", 1, 30.0f, 0, 0},
    {8, "BigAxeMan/Ani/lock_right", 1, 30.0f, 0, 0},
    {9, "skeletons/Ani/Axeman/slow_death", 0, 30.0f, 0, 0},
    {10, "skeletons/Ani/Axeman/quike_death", 0, 30.0f, 0, 0},
    {11, "BigAxeMan/Ani/death_overhead", 0, 30.0f, 0, 0},
    {12, "BigAxeMan/Ani/death_power", 0, 30.0f, 0, 0},
    {13, "BigAxeMan/Ani/death_spin", 0, 30.0f, 0, 0},
    {14, "BigAxeMan/Ani/death_uppercut", 0, 30.0f, 0, 0},
    {15, "BigAxeMan/Ani/reaction_front", 0, 30.0f, 0, 0},
    {16, "BigAxeMan/Ani/reaction_back", 0, 30.0f, 0, 0},
    {17, "BigAxeMan/Ani/reaction_overhead", 0, 30.0f, 0, 0},
    {18, "BigAxeMan/Ani/reaction_power", 0, 30.0f, 0, 0},
    {19, "BigAxeMan/Ani/reaction_spin", 0, 30.0f, 0, 0},
    {20, "BigAxeMan/Ani/reaction_uppercut", 0, 30.0f, 0, 0},
    {21, "BigAxeMan/Ani/attack1", 0, 30.0f, 0, 0},
    {22, "BigAxeMan/Ani/attack2", 0, 30.0f, 0, 0},
    {23, "BigAxeMan/Ani/attack3", 0, 30.0f, 0, 0},
    {24, "BigAxeMan/Ani/attack4", 0, 30.0f, 0, 0},
    {25, "BigAxeMan/Ani/evade_jump_right", 0, 30.0f, 0, 0},
    {26, "BigAxeMan/Ani/block", 0, 30.0f, 0, 0},
    {27, "BigAxeMan/Ani/block", 1, 30.0f, 0, 0},
    {28, "BigAxeMan/Ani/victory", 0, 30.0f, 0, 0},
    {29, "skeletons/Ani/Axeman/skeleton_bigAxeman_taunt_1", 0, 30.0f, 0, 0},
    {30, "skeletons/Ani/Axeman/skeleton_bigAxeman_taunt_2", 0, 30.0f, 0, 0},
    {31, "BigAxeMan/Ani/wible", 1, 30.0f, 0, 0},
    {32, "skeletons/Ani/Axeman/SPAWN_BONES_IDLE", 0, 30.0f, 0, 0},
    {33, "skeletons/Ani/Axeman/SPAWN_CORPSE_IDLE", 0, 30.0f, 0, 0},
};

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/skeletons/BigAxeManSkel", "$(GLOBAL)/chars/BigAxeMan/BigAxeMan"},
    {7, nullptr, nullptr},
};

}  // namespace

AnimTable SPAXEMAN_animTable = {g_entries, 33, "$(GLOBAL)/chars", nullptr, 0, nullptr};
const EnemyTypeInfo SPAXEMAN_info = {
    ENEMY_TYPE_SPARTOI_AXEMAN, &SPAXEMAN_animTable, kRows, 4, 21,
    {9, 15, 28, 21, 29, 32, 27, 31}, -1, 31,
    {4, 1, 1}, 1,
    {"cpBipHoplo Pelvis", "cpBipHoplo Head", "HoploPivot",
     {{"axeman_axe", "COLL:cpBipHoplo Axe", {0.68f, -1.15f, -0.2f}},
      {nullptr, nullptr, {0.0f, 0.0f, 0.0f}}},
     0.1308997f, 1.5f, 0.06f, 1.2f},
};
