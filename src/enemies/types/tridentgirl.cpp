// TridentGirl: the animation table and the model variant rows of the trident fighter (lookups only).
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
    {25, "attack5", 0, 30.0f, 0, 0},
    {26, "attack6", 0, 30.0f, 0, 0},
    {27, "attack7", 0, 30.0f, 0, 0},
    {28, "attack8", 0, 30.0f, 0, 0},
    {29, "evade_left", 0, 30.0f, 0, 0},
    {30, "evade_right", 0, 30.0f, 0, 0},
    {31, "block", 0, 30.0f, 0, 0},
    {32, "block", 0, 30.0f, 0, 0},
    {33, "victory", 0, 30.0f, 0, 0},
    {34, "taunt", 0, 30.0f, 0, 0},
};

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/TridentGirl/Trident", "$(GLOBAL)/chars/TridentGirl/Trident"},
    {3, "$(GLOBAL)/chars/TridentGirl/Trident_shade", "$(GLOBAL)/chars/TridentGirl/Trident"},
    {2, "$(GLOBAL)/chars/TridentGirl/DisTrident", "$(GLOBAL)/chars/TridentGirl/DisTrident"},
    {1, "$(GLOBAL)/chars/TridentGirl/Trident_champ", "$(GLOBAL)/chars/TridentGirl/Trident"},
    {7, nullptr, nullptr},
};

}  // namespace

AnimTable TRIDENT_animTable = {g_entries, 34, "$(GLOBAL)/chars/TridentGirl/Ani", nullptr, 0, nullptr};
const EnemyTypeInfo TRIDENT_info = {
    ENEMY_TYPE_TRIDENTGIRL, &TRIDENT_animTable, kRows, 4, 21,
    {-1, -1, -1, -1, -1, -1, -1, -1}, -1, -1,
    {0, 0, 0}, 0,
    {},
};
