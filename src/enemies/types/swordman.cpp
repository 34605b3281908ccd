// Swordman: the animation table and the model variant rows of the Swordman.
#include "enemies/types/animrows.h"
#include "enemies/types/typeinfo.h"

namespace {

constexpr EnemyAnimRows<20> kOwnRows = {{
    {15, "reaction_front", 0, 30.0f, 0, 0},
    {16, "reaction_overhead", 0, 30.0f, 0, 0},
    {17, "reaction_power", 0, 30.0f, 0, 0},
    {18, "reaction_spin", 0, 30.0f, 0, 0},
    {19, "reaction_uppercut", 0, 30.0f, 0, 0},
    {20, "attack1", 0, 30.0f, 0, 0},
    {21, "attack2", 0, 30.0f, 0, 0},
    {22, "attack3", 0, 30.0f, 0, 0},
    {23, "attack4", 0, 30.0f, 0, 0},
    {24, "attack5", 0, 30.0f, 0, 0},
    {25, "attack6", 0, 30.0f, 0, 0},
    {26, "evade_left", 0, 30.0f, 0, 0},
    {27, "evade_right", 0, 30.0f, 0, 0},
    {28, "block", 0, 30.0f, 0, 0},
    {29, "block", 1, 30.0f, 0, 0},
    {30, "victory", 0, 30.0f, 0, 0},
    {31, "taunt", 0, 30.0f, 0, 0},
    {32, "taunt1", 0, 30.0f, 0, 0},
    {33, "taunt2", 0, 30.0f, 0, 0},
    {34, "wible", 1, 30.0f, 0, 0},
}};

constinit EnemyAnimRows<34> g_entries = ENEMY_joinRows(kFighterMoveRows, kOwnRows);

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/SwordMan/SwordMan", "$(GLOBAL)/chars/SwordMan/SwordMan"},
    {1, "$(GLOBAL)/chars/SwordMan/SwordMan_champ", "$(GLOBAL)/chars/SwordMan/SwordMan"},
    {3, "$(GLOBAL)/chars/SwordMan/SwordMan_shade", "$(GLOBAL)/chars/SwordMan/SwordMan"},
    {2, "$(GLOBAL)/chars/SwordMan/Dismembered", "$(GLOBAL)/chars/SwordMan/Dismembered"},
    {4, "$(GLOBAL)/chars/SwordMan/SwordMan_flame", "$(GLOBAL)/chars/SwordMan/SwordMan"},
    {7, nullptr, nullptr},
};

}  // namespace

constinit AnimTable SWORDMAN_animTable = ENEMY_animTable(g_entries, "$(GLOBAL)/chars/SwordMan/Ani");
const EnemyTypeInfo SWORDMAN_info = {
    ENEMY_TYPE_SWORDMAN, &SWORDMAN_animTable, kRows, 4, 20,
    {9, 15, 30, 20, 31, -1, 29, 34}, -1, -1,
    {4, 2, 5}, 1,
    {"cpBipSwordMan Pelvis", "cpBipSwordMan Head", "SwordManPivot",
     {{"Swordman_sword", "COLL:cpBipSwordMan Sword", {0.0f, 0.0f, 0.0f}},
      {nullptr, nullptr, {0.0f, 0.0f, 0.0f}}},
     0.2617994f, 1.0f, 0.09f, 1.2f},
};
