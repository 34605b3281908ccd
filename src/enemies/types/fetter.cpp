// Fetter: the animation table and the model variant rows of the Fetter.
#include "enemies/types/typeinfo.h"

namespace {

AnimTableEntry g_entries[] = {
    {1, "lock_idle", 1, 30.0f, 0, 0},
    {2, "walk", 1, 30.0f, 3, 0},
    {3, "run", 1, 30.0f, 0, 0},
    {4, "lock_idle", 1, 30.0f, 0, 0},
    {5, "lock_in", 1, 30.0f, 0, 0},
    {6, "lock_out", 1, 30.0f, 0, 0},
    {7, "lock_left", 1, 30.0f, 0, 0},
    {8, "lock_right", 1, 30.0f, 0, 0},
    {9, "death_melting_scale", 0, 30.0f, 0, 0},
    {10, "reaction_left", 0, 30.0f, 0, 0},
    {11, "reaction_right", 0, 30.0f, 0, 0},
    {12, "reaction_back", 0, 30.0f, 0, 0},
    {13, "reaction_overhead", 0, 30.0f, 0, 0},
    {14, "reaction_power", 0, 30.0f, 0, 0},
    {15, "reaction_spin", 0, 30.0f, 0, 0},
    {16, "reaction_uppercut", 0, 30.0f, 0, 0},
    {17, "attack_draw_1", 0, 30.0f, 0, 0},
    {18, "attack_idle_1", 1, 30.0f, 0, 0},
    {19, "attack1", 0, 30.0f, 0, 0},
    {20, "attack_draw_2", 0, 30.0f, 0, 0},
    {21, "attack_idle_2", 1, 30.0f, 0, 0},
    {22, "attack2", 0, 30.0f, 0, 0},
    {23, "attack_draw_3", 0, 30.0f, 0, 0},
    {24, "attack_idle_3", 1, 30.0f, 0, 0},
    {25, "attack3", 0, 30.0f, 0, 0},
    {26, "attack_draw_7", 0, 30.0f, 0, 0},
    {27, "attack_idle_7", 1, 30.0f, 0, 0},
    {28, "attack7", 0, 30.0f, 0, 0},
    {29, "attack5", 0, 30.0f, 0, 0},
    {30, "attack_6a", 0, 50.0f, 0, 0},
    {31, "attack_6b", 1, 30.0f, 0, 0},
    {32, "attack_6c", 0, 30.0f, 0, 0},
    {36, "attack_9a", 0, 50.0f, 0, 0},
    {37, "attack_9b", 1, 30.0f, 0, 0},
    {38, "attack_9c", 0, 30.0f, 0, 0},
    {33, "attack_draw_8", 0, 30.0f, 0, 0},
    {34, "attack_idle_8", 1, 30.0f, 0, 0},
    {35, "attack8", 0, 30.0f, 0, 0},
    {39, "victory", 0, 30.0f, 0, 0},
    {40, "taunt", 0, 30.0f, 0, 0},
};

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/agent_phobos/Agphobos", "$(GLOBAL)/chars/agent_phobos/Agphobos"},
    {7, nullptr, nullptr},
};

}  // namespace

AnimTable FETTER_animTable = {g_entries, 40, "$(GLOBAL)/chars/agent_phobos/Ani", nullptr, 0, nullptr};
const EnemyTypeInfo FETTER_info = {
    ENEMY_TYPE_FETTER, &FETTER_animTable, kRows, 4, 40,
    {9, 10, 39, 19, 40, -1, -1, -1}, -1, -1,
    {4, 1, 5}, 1,
    {"cpBipAgPhob Pelvis", "cpBipAgPhob Head", "AGphobos_Pivot",
     {{"cpBipDorran R Axe", "COLL:cpBipDorran R Axe", {0.0f, 0.0f, 0.0f}},
      {nullptr, nullptr, {0.0f, 0.0f, 0.0f}}},
     0.08726647f, 4.0f, 0.06f, 2.5f},
};
