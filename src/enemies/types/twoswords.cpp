// TwoSwords: the animation table and the model variant rows of the two-sword fighter.
#include "enemies/types/animrows.h"
#include "enemies/types/typeinfo.h"

namespace {

// Ids 25 to 39 follow the shared fighter rows. The block clip is listed twice, as 33 and 34, with
// a different third value, and the type info below uses 34.
constexpr EnemyAnimRows<15> kOwnRows = {{
    {25, "attack5", 0, 30.0f, 0, 0},
    {26, "attack6", 0, 30.0f, 0, 0},
    {27, "attack7", 0, 30.0f, 0, 0},
    {28, "evade_roll_left", 0, 30.0f, 0, 0},
    {29, "evade_roll_right", 0, 30.0f, 0, 0},
    {30, "evade_roll_left_feint", 0, 30.0f, 0, 0},
    {31, "evade_roll_right_feint", 0, 30.0f, 0, 0},
    {32, "evade_roll_forward", 0, 30.0f, 0, 0},
    {33, "block", 0, 30.0f, 0, 0},
    {34, "block", 1, 30.0f, 0, 0},
    {35, "victory", 0, 30.0f, 0, 0},
    {36, "taunt", 0, 30.0f, 0, 0},
    {37, "taunt_two", 0, 30.0f, 0, 0},
    {38, "taunt_three", 0, 30.0f, 0, 0},
    {39, "wible", 1, 30.0f, 0, 0},
}};

// The move and hit rows supply 24 entries and the own rows 15, which makes 39.
constinit EnemyAnimRows<39> g_entries = ENEMY_joinRows(kFighterMoveRows, kFighterHitRows, kOwnRows);

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/2swordguy/2swordguy", "$(GLOBAL)/chars/2swordguy/2swordguy"},
    {3, "$(GLOBAL)/chars/2swordguy/2swordguy_shade", "$(GLOBAL)/chars/2swordguy/2swordguy"},
    {2, "$(GLOBAL)/chars/2swordguy/Dis2sword", "$(GLOBAL)/chars/2swordguy/Dis2sword"},
    {1, "$(GLOBAL)/chars/2swordguy/2swordguy_champ", "$(GLOBAL)/chars/2swordguy/2swordguy"},
    {7, nullptr, nullptr},
};

}  // namespace

// The root is the fighter's own clip folder, so the rows need no folder in their names. The table
// refers to g_entries rather than copying it, so the array has to live as long as the table.
constinit AnimTable TWOSWORDS_animTable = ENEMY_animTable(g_entries, "$(GLOBAL)/chars/2swordguy/ani");
// The sixth id is -1 because this type has no spawn pose row; TheLost has 37 there. The right
// sword is tracked point 0 and the left is 1.
const EnemyTypeInfo TWOSWORDS_info = {
    ENEMY_TYPE_TWOSWORDS, &TWOSWORDS_animTable, kRows, 4, 21,
    {9, 15, 35, 21, 36, -1, 34, 39}, -1, -1,
    {4, 1, 5}, 1,
    {"cpBip2Handed Pelvis", "cpBip2Handed Head", "2SwordManPivot",
     {{"cpBip2Handed_swordR", "COLL:cpBip2Handed_swordR", {0.0f, 0.0f, 0.0f}},
      {"cpBip2Handed_swordL", "COLL:cpBip2Handed_swordL", {0.0f, 0.0f, 0.0f}}},
     0.2617994f, 1.0f, 0.2f, 1.2f},
};
