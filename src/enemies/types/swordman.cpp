// Swordman: the animation table and the model variant rows of the Swordman.
#include "enemies/types/animrows.h"
#include "enemies/types/typeinfo.h"

namespace {

// These shared rows hold bare clip names, and the table's root below supplies the folder.
// SpartoiSword puts "swordman/Ani" before the same names, so a change to the shared rows reaches
// both types.
constinit EnemyAnimRows<34> g_entries = kSwordmanRows;

// The first column gives the variant, not the position: the order here is 0, 1, 3, 2, 4. The row
// with null paths ends the list, so new rows go before it.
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
// One sword means one tracked point; the instance init skips the second because its node is null.
const EnemyTypeInfo SWORDMAN_info = {
    ENEMY_TYPE_SWORDMAN, &SWORDMAN_animTable, kRows, 4, 20,
    {9, 15, 30, 20, 31, -1, 29, 34}, -1, -1,
    {4, 2, 5}, 1,
    {"cpBipSwordMan Pelvis", "cpBipSwordMan Head", "SwordManPivot",
     {{"Swordman_sword", "COLL:cpBipSwordMan Sword", {0.0f, 0.0f, 0.0f}},
      {nullptr, nullptr, {0.0f, 0.0f, 0.0f}}},
     0.2617994f, 1.0f, 0.09f, 1.2f},
};
