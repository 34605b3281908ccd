// SpartoiSword: the animation table and the model variant rows of the sword skeleton.
#include "enemies/types/typeinfo.h"

namespace {

AnimTableEntry g_entries[] = {
    {1, "swordman/Ani/idle", 1, 30.0f, 0, 0},
    {2, "swordman/Ani/walk", 1, 30.0f, 3, 0},
    {3, "swordman/Ani/run", 1, 30.0f, 0, 0},
    {4, "swordman/Ani/lock_idle", 1, 30.0f, 0, 0},
    {5, "swordman/Ani/lock_in", 1, 30.0f, 0, 0},
    {6, "swordman/Ani/lock_out", 1, 30.0f, 0, 0},
    {7, "swordman/Ani/lock_left", 1, 30.0f, 0, 0},
    {8, "swordman/Ani/lock_right", 1, 30.0f, 0, 0},
    {9, "skeletons/Ani/Sword/skell_slow_death", 0, 30.0f, 0, 0},
    {10, "skeletons/Ani/Sword/skell_fast_death", 0, 30.0f, 0, 0},
    {11, "swordman/Ani/death_overhead", 0, 30.0f, 0, 0},
    {12, "swordman/Ani/death_power", 0, 30.0f, 0, 0},
    {13, "swordman/Ani/death_spin", 0, 30.0f, 0, 0},
    {14, "swordman/Ani/death_uppercut", 0, 30.0f, 0, 0},
    {15, "swordman/Ani/reaction_front", 0, 30.0f, 0, 0},
    {16, "swordman/Ani/reaction_overhead", 0, 30.0f, 0, 0},
    {17, "swordman/Ani/reaction_power", 0, 30.0f, 0, 0},
    {18, "swordman/Ani/reaction_spin", 0, 30.0f, 0, 0},
    {19, "swordman/Ani/reaction_uppercut", 0, 30.0f, 0, 0},
    {20, "swordman/Ani/attack1", 0, 30.0f, 0, 0},
    {21, "swordman/Ani/attack2", 0, 30.0f, 0, 0},
    {22, "swordman/Ani/attack3", 0, 30.0f, 0, 0},
    {23, "swordman/Ani/attack4", 0, 30.0f, 0, 0},
    {24, "swordman/Ani/attack5", 0, 30.0f, 0, 0},
    {25, "swordman/Ani/attack6", 0, 30.0f, 0, 0},
    {26, "swordman/Ani/evade_left", 0, 30.0f, 0, 0},
    {27, "swordman/Ani/evade_right", 0, 30.0f, 0, 0},
    {28, "swordman/Ani/block", 0, 30.0f, 0, 0},
    {29, "swordman/Ani/block", 1, 30.0f, 0, 0},
    {30, "skeletons/Ani/Sword/victory", 0, 30.0f, 0, 0},
    {31, "swordman/Ani/taunt", 0, 30.0f, 0, 0},
    {32, "skeletons/Ani/Sword/taunt_one", 0, 30.0f, 0, 0},
    {33, "skeletons/Ani/Sword/taunt_two", 0, 30.0f, 0, 0},
    {34, "skeletons/Ani/Sword/taunt_three", 0, 30.0f, 0, 0},
    {35, "skeletons/Ani/Sword/SPAWN_BONES_IDLE", 0, 30.0f, 0, 0},
    {36, "skeletons/Ani/Sword/SPAWN_CORPSE_IDLE", 0, 30.0f, 0, 0},
    {37, "swordman/Ani/wible", 1, 30.0f, 0, 0},
};

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/skeletons/swordskel", "$(GLOBAL)/chars/skeletons/swordskel"},
    {2, "$(GLOBAL)/chars/skeletons/Disswordskel", "$(GLOBAL)/chars/skeletons/Disswordskel"},
    {1, "$(GLOBAL)/chars/skeletons/swordskel_champ", "$(GLOBAL)/chars/skeletons/swordskel"},
    {7, nullptr, nullptr},
};

}  // namespace

AnimTable SPSWORD_animTable = {g_entries, 37, "$(GLOBAL)/chars", nullptr, 0, nullptr};
const EnemyTypeInfo SPSWORD_info = {
    ENEMY_TYPE_SPARTOI_SWORD, &SPSWORD_animTable, kRows, 4, 20,
    {9, 15, 30, 20, 31, 35, 29, 37}, -1, 34,
    {4, 1, 1}, 1,
    {"cpBipSwordMan Pelvis", "cpBipSwordMan Head", "SwordManPivot",
     {{"SWORDSKEL_sword", "COLL:cpBipSWORDSKEL Sword", {0.0f, 0.0f, 0.0f}},
      {nullptr, nullptr, {0.0f, 0.0f, 0.0f}}},
     0.2617994f, 1.0f, 0.09f, 1.2f},
};
