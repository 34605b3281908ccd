// Axeman: the animation table and the model variant rows of the Axeman.
#include "enemies/types/animrows.h"
#include "enemies/types/typeinfo.h"

namespace {

// These 18 rows carry ids 15 to 32 and follow the shared fighter moves. "block" has two rows, 26
// and 27, that differ only in their third field.
constexpr EnemyAnimRows<18> kOwnRows = {{
    {15, "reaction_front", 0, 45.0f, 0, 0},
    {16, "reaction_back", 0, 45.0f, 0, 0},
    {17, "reaction_overhead", 0, 45.0f, 0, 0},
    {18, "reaction_power", 0, 45.0f, 0, 0},
    {19, "reaction_spin", 0, 45.0f, 0, 0},
    {20, "reaction_uppercut", 0, 45.0f, 0, 0},
    {21, "attack1", 0, 45.0f, 0, 0},
    {22, "attack2", 0, 45.0f, 0, 0},
    {23, "attack3", 0, 45.0f, 0, 0},
    {24, "attack4", 0, 45.0f, 0, 0},
    {25, "evade_jump_right", 0, 30.0f, 0, 0},
    {26, "block", 0, 45.0f, 0, 0},
    {27, "block", 1, 45.0f, 0, 0},
    {28, "victory", 0, 30.0f, 0, 0},
    {29, "taunt", 0, 30.0f, 0, 0},
    {30, "taunt2", 0, 30.0f, 0, 0},
    {31, "taunt3", 0, 30.0f, 0, 0},
    {32, "wible", 1, 30.0f, 0, 0},
}};

// The sizes must add up: 32 entries less the 18 above leave 14 for kFighterMoveRows. constinit has
// the join done at compile time, though the table itself stays writable.
constinit EnemyAnimRows<32> g_entries = ENEMY_joinRows(kFighterMoveRows, kOwnRows);

// The shade and champion rows have their own first path but share the second with row 0. The row
// with null paths closes the list.
const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/BigAxeMan/BigAxeMan", "$(GLOBAL)/chars/BigAxeMan/BigAxeMan"},
    {3, "$(GLOBAL)/chars/BigAxeMan/BigAxeMan_shade", "$(GLOBAL)/chars/BigAxeMan/BigAxeMan"},
    {2, "$(GLOBAL)/chars/BigAxeMan/DisBigAxeMan", "$(GLOBAL)/chars/BigAxeMan/DisBigAxeMan"},
    {1, "$(GLOBAL)/chars/BigAxeMan/BigAxeMan_champ", "$(GLOBAL)/chars/BigAxeMan/BigAxeMan"},
    {7, nullptr, nullptr},
};

}  // namespace

constinit AnimTable AXEMAN_animTable = ENEMY_animTable(g_entries, "$(GLOBAL)/chars/BigAxeMan/Ani");
// The ids in braces point into the table above: 15 is "reaction_front", 28 "victory", 21
// "attack1", 29 "taunt", 27 the second "block". Renumbering a row means changing them here too.
const EnemyTypeInfo AXEMAN_info = {
    ENEMY_TYPE_AXEMAN, &AXEMAN_animTable, kRows, 4, 21,
    {9, 15, 28, 21, 29, -1, 27, 32}, -1, -1,
    {4, 2, 5}, 1,
    {"cpBipHoplo Pelvis", "cpBipHoplo Head", "HoploPivot",
     {{"axeman_axe", "COLL:cpBipHoplo Axe", {0.68f, -1.15f, -0.2f}},
      {nullptr, nullptr, {0.0f, 0.0f, 0.0f}}},
     0.1308997f, 1.5f, 0.06f, 1.2f},
};
