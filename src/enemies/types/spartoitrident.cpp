// SpartoiTrident: the animation table and the model variant rows of the trident skeleton (lookups only).
#include "enemies/types/typeinfo.h"

namespace {

AnimTableEntry g_entries[] = {
    {1, "TridentGirl/Ani/idle", 1, 30.0f, 0, 0},
    {2, "TridentGirl/Ani/walk", 1, 30.0f, 3, 0},
    {3, "TridentGirl/Ani/run", 1, 30.0f, 0, 0},
    {4, "TridentGirl/Ani/lock_idle", 1, 30.0f, 0, 0},
    {5, "TridentGirl/Ani/lock_in", 1, 30.0f, 0, 0},
    {6, "TridentGirl/Ani/lock_out", 1, 30.0f, 0, 0},
    {7, "TridentGirl/Ani/lock_left", 1, 30.0f, 0, 0},
    {8, "TridentGirl/Ani/lock_right", 1, 30.0f, 0, 0},
    {9, "skeletons/Ani/Trident/TRIDENT_slow_death", 0, 30.0f, 0, 0},
    {10, "skeletons/Ani/Trident/TRIDENT_quike_death", 0, 30.0f, 0, 0},
    {11, "TridentGirl/Ani/death_overhead", 0, 30.0f, 0, 0},
    {12, "TridentGirl/Ani/death_power", 0, 30.0f, 0, 0},
    {13, "TridentGirl/Ani/death_spin", 0, 30.0f, 0, 0},
    {14, "TridentGirl/Ani/death_uppercut", 0, 30.0f, 0, 0},
    {15, "TridentGirl/Ani/reaction_front", 0, 30.0f, 0, 0},
    {16, "TridentGirl/Ani/reaction_behind", 0, 30.0f, 0, 0},
    {17, "TridentGirl/Ani/reaction_overhead", 0, 30.0f, 0, 0},
    {18, "TridentGirl/Ani/reaction_power", 0, 30.0f, 0, 0},
    {19, "TridentGirl/Ani/reaction_spin", 0, 30.0f, 0, 0},
    {20, "TridentGirl/Ani/reaction_uppercut", 0, 30.0f, 0, 0},
    {21, "TridentGirl/Ani/attack1", 0, 30.0f, 0, 0},
    {22, "TridentGirl/Ani/attack2", 0, 30.0f, 0, 0},
    {23, "TridentGirl/Ani/attack3", 0, 30.0f, 0, 0},
    {24, "TridentGirl/Ani/attack4", 0, 30.0f, 0, 0},
    {25, "TridentGirl/Ani/attack5", 0, 30.0f, 0, 0},
    {26, "TridentGirl/Ani/attack6", 0, 30.0f, 0, 0},
    {27, "TridentGirl/Ani/attack6", 0, 30.0f, 0, 0},
    {28, "TridentGirl/Ani/attack6", 0, 30.0f, 0, 0},
    {29, "TridentGirl/Ani/evade_left", 0, 30.0f, 0, 0},
    {30, "TridentGirl/Ani/evade_right", 0, 30.0f, 0, 0},
    {31, "TridentGirl/Ani/block", 0, 30.0f, 0, 0},
    {32, "TridentGirl/Ani/block", 0, 30.0f, 0, 0},
    {33, "TridentGirl/Ani/victory", 0, 30.0f, 0, 0},
    {34, "skeletons/Ani/Trident/SPAWN_BONES_IDLE", 0, 30.0f, 0, 0},
    {35, "skeletons/Ani/Trident/SPAWN_CORPSE_IDLE", 0, 30.0f, 0, 0},
};

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/skeletons/Tridentskel", "$(GLOBAL)/chars/skeletons/Tridentskel"},
    {2, "$(GLOBAL)/chars/skeletons/DisTridentskel", "$(GLOBAL)/chars/skeletons/DisTridentskel"},
    {1, "$(GLOBAL)/chars/skeletons/Tridentskel_champ", "$(GLOBAL)/chars/skeletons/Tridentskel"},
    {7, nullptr, nullptr},
};

}  // namespace

AnimTable SPTRIDENT_animTable = {g_entries, 35, "$(GLOBAL)/chars", nullptr, 0, nullptr};
const EnemyTypeInfo SPTRIDENT_info = {
    ENEMY_TYPE_SPARTOI_TRIDENT, &SPTRIDENT_animTable, kRows, 4, 21,
    {-1, -1, -1, -1, -1, -1, -1, -1}, -1, -1,
    {0, 0, 0}, 0,
    {},
};
