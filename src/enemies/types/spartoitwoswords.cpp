// SpartoiTwoSwords: the animation table and the model variant rows of the two-sword skeleton.
#include "enemies/types/animrows.h"
#include "enemies/types/typeinfo.h"

namespace {

// The shared two-sword rows come in two halves around ids 9 and 10, so a type that joins them
// brings its own two deaths. The paths start at "skeletons" because the table's root below is only
// the chars folder.
constexpr EnemyAnimRows<2> kDeathRows = {{
    {9, "skeletons/ani/2swords/TWO_SWORD_SLOW_DEATH", 0, 30.0f, 0, 0},
    {10, "skeletons/ani/2swords/TWO_SWORD_QUIKE_DEATH", 0, 30.0f, 0, 0},
}};

constexpr EnemyAnimRows<5> kTauntAndSpawnRows = {{
    {37, "2swordguy/ani/taunt_two", 0, 30.0f, 0, 0},
    {38, "2swordguy/ani/taunt_three", 0, 30.0f, 0, 0},
    {39, "skeletons/Ani/2swords/SPAWN_BONES_IDLE", 0, 30.0f, 0, 0},
    {40, "skeletons/Ani/2swords/SPAWN_CORPSE_IDLE", 0, 30.0f, 0, 0},
    {41, "2swordguy/ani/wible", 1, 30.0f, 0, 0},
}};

// The parts stand in id order, with the deaths between the shared moves and fights. The size is
// their sum: 34 shared rows, 2 deaths and 5 taunt and spawn rows make 41.
constinit EnemyAnimRows<41> g_entries =
    ENEMY_joinRows(kTwoSwordMoveRows, kDeathRows, kTwoSwordFightRows, kTauntAndSpawnRows);

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/skeletons/DblSwordSkel", "$(GLOBAL)/chars/skeletons/DblSwordSkel"},
    {2, "$(GLOBAL)/chars/skeletons/DisDblSwordSkel", "$(GLOBAL)/chars/skeletons/DisDblSwordSkel"},
    {1, "$(GLOBAL)/chars/skeletons/DblSwordSkel_champ", "$(GLOBAL)/chars/skeletons/DblSwordSkel"},
    {7, nullptr, nullptr},
};

}  // namespace

constinit AnimTable SPTWOSWORDS_animTable = ENEMY_animTable(g_entries, "$(GLOBAL)/chars");
// The ids in the long brace refer to the rows above, such as 9 for the slow death, 39 for the
// bones pose and 41 for the wible, so renumbering a row means changing it here too.
const EnemyTypeInfo SPTWOSWORDS_info = {
    ENEMY_TYPE_SPARTOI_TWOSWORDS, &SPTWOSWORDS_animTable, kRows, 4, 21,
    {9, 15, 35, 23, 36, 39, 34, 41}, -1, 38,
    {4, 1, 1}, 1,
    {"cpBip2Handed Pelvis", "cpBip2Handed Head", "2SwordManPivot",
     {{"cpBip2Handed_swordR", "COLL:cpBip2Handed_swordR", {0.0f, 0.0f, 0.0f}},
      {"cpBip2Handed_swordL", "COLL:cpBip2Handed_swordL", {0.0f, 0.0f, 0.0f}}},
     0.2617994f, 1.0f, 0.2f, 1.2f},
};
