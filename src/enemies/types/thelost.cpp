// TheLost: the animation table and the model variant rows of TheLost.
#include "enemies/types/animrows.h"
#include "enemies/types/typeinfo.h"

namespace {

constexpr EnemyAnimRows<2> kDeathRows = {{
    {9, "2swordguy/ani/death1", 0, 30.0f, 0, 0},
    {10, "2swordguy/ani/death2", 0, 30.0f, 0, 0},
}};

// Ids go on from 37, after the last shared fight row. SpartoiTwoSwords uses 37 and 38 for taunts
// instead, so an id from here on means a different clip in each type. The high jump and the
// landing have rates of 40 and 60 against 30 for the other rows.
constexpr EnemyAnimRows<9> kSpawnRows = {{
    {37, "Albinos_lost/ani/spawn_scramble_idle", 1, 30.0f, 0, 0},
    {38, "Albinos_lost/ani/spawn_jump_idle", 1, 30.0f, 0, 0},
    {39, "Albinos_lost/ani/spawn_5m_idle", 1, 30.0f, 0, 0},
    {40, "Albinos_lost/ani/spawn_7m_idle", 1, 30.0f, 0, 0},
    {41, "Albinos_lost/ani/spawn_jumpfurther_idle", 1, 30.0f, 0, 0},
    {42, "2swordguy/ani/wible", 1, 30.0f, 0, 0},
    {43, "Albinos_lost/ani/spawn_high_jump", 0, 40.0f, 0, 0},
    {44, "Albinos_lost/ani/spawn_high_idle", 1, 30.0f, 0, 0},
    {45, "Albinos_lost/ani/spawn_high_land", 0, 60.0f, 0, 0},
}};

// The 34 shared rows, 2 deaths and 9 spawn rows make 45.
constinit EnemyAnimRows<45> g_entries = ENEMY_joinRows(kTwoSwordMoveRows, kDeathRows, kTwoSwordFightRows, kSpawnRows);

// The shade, variant 3, pairs the two-sword fighter's shade with the plain albino path; the other
// rows stay in the albino folder.
const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/albinos_lost/albino", "$(GLOBAL)/chars/albinos_lost/albino"},
    {3, "$(GLOBAL)/chars/2SwordGuy/2SwordGuy_shade", "$(GLOBAL)/chars/albinos_lost/albino"},
    {2, "$(GLOBAL)/chars/albinos_lost/disalbino", "$(GLOBAL)/chars/albinos_lost/disalbino"},
    {1, "$(GLOBAL)/chars/albinos_lost/albino_champ", "$(GLOBAL)/chars/albinos_lost/albino"},
    {4, "$(GLOBAL)/chars/albinos_lost/albino_flame", "$(GLOBAL)/chars/albinos_lost/albino"},
    {7, nullptr, nullptr},
};

}  // namespace

constinit AnimTable LOST_animTable = ENEMY_animTable(g_entries, "$(GLOBAL)/chars");
// Id 37 in the sixth place is the scramble idle, and 42 in the last is the wible, which has to
// follow that row if spawn clips are added before it.
const EnemyTypeInfo LOST_info = {
    ENEMY_TYPE_THELOST, &LOST_animTable, kRows, 4, 21,
    {9, 15, 35, 21, 36, 37, 34, 42}, -1, 36,
    {4, 2, 5}, 1,
    {"cpBip2Handed Pelvis", "cpBip2Handed Head", "2SwordManPivot",
     {{"cpBip2Handed_swordR", "COLL:cpBip2Handed_swordR", {0.0f, 0.0f, 0.0f}},
      {"cpBip2Handed_swordL", "COLL:cpBip2Handed_swordL", {0.0f, 0.0f, 0.0f}}},
     0.2617994f, 1.0f, 0.2f, 1.2f},
};
