// SpartoiTwoSwords: the animation table and the model variant rows of the two-sword skeleton.
#include "enemies/types/typeinfo.h"

namespace {

AnimTableEntry g_entries[] = {
    {1, "2swordguy/ani/idle", 1, 30.0f, 0, 0},
    {2, "2swordguy/ani/walk", 1, 30.0f, 3, 0},
    {3, "2swordguy/ani/run", 1, 30.0f, 0, 0},
    {4, "2swordguy/ani/lock_idle", 1, 30.0f, 0, 0},
    {5, "2swordguy/ani/lock_in", 1, 30.0f, 0, 0},
    {6, "2swordguy/ani/lock_out", 1, 30.0f, 0, 0},
    {7, "2swordguy/ani/lock_left", 1, 30.0f, 0, 0},
    {8, "2swordguy/ani/lock_right", 1, 30.0f, 0, 0},
    {9, "skeletons/ani/2swords/TWO_SWORD_SLOW_DEATH", 0, 30.0f, 0, 0},
    {10, "skeletons/ani/2swords/TWO_SWORD_QUIKE_DEATH", 0, 30.0f, 0, 0},
    {11, "2swordguy/ani/death_overhead", 0, 30.0f, 0, 0},
    {12, "2swordguy/ani/death_power", 0, 30.0f, 0, 0},
    {13, "2swordguy/ani/death_spin", 0, 30.0f, 0, 0},
    {14, "2swordguy/ani/death_uppercut", 0, 30.0f, 0, 0},
    {15, "2swordguy/ani/reaction_front", 0, 30.0f, 0, 0},
    {16, "2swordguy/ani/reaction_behind", 0, 30.0f, 0, 0},
    {17, "2swordguy/ani/reaction_overhead", 0, 30.0f, 0, 0},
    {18, "2swordguy/ani/reaction_power", 0, 30.0f, 0, 0},
    {19, "2swordguy/ani/reaction_spin", 0, 30.0f, 0, 0},
    {20, "2swordguy/ani/reaction_uppercut", 0, 30.0f, 0, 0},
    {21, "2swordguy/ani/attack1", 0, 30.0f, 0, 0},
    {22, "2swordguy/ani/attack2", 0, 30.0f, 0, 0},
    {23, "2swordguy/ani/attack3", 0, 30.0f, 0, 0},
    {24, "2swordguy/ani/attack4", 0, 30.0f, 0, 0},
    {25, "2swordguy/ani/attack5", 0, 30.0f, 0, 0},
    {26, "2swordguy/ani/attack6", 0, 30.0f, 0, 0},
    {27, "2swordguy/ani/attack7", 0, 30.0f, 0, 0},
    {28, "2swordguy/ani/evade_roll_left", 0, 30.0f, 0, 0},
    {29, "2swordguy/ani/evade_roll_right", 0, 30.0f, 0, 0},
    {30, "2swordguy/ani/evade_roll_left_feint", 0, 30.0f, 0, 0},
    {31, "2swordguy/ani/evade_roll_right_feint", 0, 30.0f, 0, 0},
    {32, "2swordguy/ani/evade_roll_forward", 0, 30.0f, 0, 0},
    {33, "2swordguy/ani/block", 0, 30.0f, 0, 0},
    {34, "2swordguy/ani/block", 1, 30.0f, 0, 0},
    {35, "2swordguy/ani/victory", 0, 30.0f, 0, 0},
    {36, "2swordguy/ani/taunt", 0, 30.0f, 0, 0},
    {37, "2swordguy/ani/taunt_two", 0, 30.0f, 0, 0},
    {38, "2swordguy/ani/taunt_three", 0, 30.0f, 0, 0},
    {39, "skeletons/Ani/2swords/SPAWN_BONES_IDLE", 0, 30.0f, 0, 0},
    {40, "skeletons/Ani/2swords/SPAWN_CORPSE_IDLE", 0, 30.0f, 0, 0},
    {41, "2swordguy/ani/wible", 1, 30.0f, 0, 0},
};

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/skeletons/DblSwordSkel", "$(GLOBAL)/chars/skeletons/DblSwordSkel"},
    {2, "$(GLOBAL)/chars/skeletons/DisDblSwordSkel", "$(GLOBAL)/chars/skeletons/DisDblSwordSkel"},
    {1, "$(GLOBAL)/chars/skeletons/DblSwordSkel_champ", "$(GLOBAL)/chars/skeletons/DblSwordSkel"},
    {7, nullptr, nullptr},
};

}  // namespace

AnimTable SPTWOSWORDS_animTable = {g_entries, 41, "$(GLOBAL)/chars", nullptr, 0, nullptr};
const EnemyTypeInfo SPTWOSWORDS_info = {
    ENEMY_TYPE_SPARTOI_TWOSWORDS, &SPTWOSWORDS_animTable, kRows, 4, 21,
    {9, 15, 35, 23, 36, 39, 34, 41}, -1, 38,
    {4, 1, 1}, 1,
    {"cpBip2Handed Pelvis", "cpBip2Handed Head", "2SwordManPivot",
     {{"cpBip2Handed_swordR", "COLL:cpBip2Handed_swordR", {0.0f, 0.0f, 0.0f}},
      {"cpBip2Handed_swordL", "COLL:cpBip2Handed_swordL", {0.0f, 0.0f, 0.0f}}},
     0.2617994f, 1.0f, 0.2f, 1.2f},
};
