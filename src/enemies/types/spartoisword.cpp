// SpartoiSword: the animation table and the model variant rows of the sword skeleton.
#include "enemies/types/animrows.h"
#include "enemies/types/typeinfo.h"

namespace {

// The Swordman's rows from its folder, its wible once more at the end, with
// the skeleton's own deaths, victory, taunts and spawn poses laid over them.
constexpr EnemyAnimRows<35> kSwordmanClips =
    ENEMY_joinRows(kSwordmanRows, EnemyAnimRows<1>{{{37, "wible", 1, 30.0f, 0, 0}}});
constexpr EnemyRowNames<35> kSwordmanClipNames = ENEMY_namesUnder("swordman/Ani", kSwordmanClips);
constexpr EnemyAnimRows<8> kSkeletonRows = {{
    {9, "skeletons/Ani/Sword/skell_slow_death", 0, 30.0f, 0, 0},
    {10, "skeletons/Ani/Sword/skell_fast_death", 0, 30.0f, 0, 0},
    {30, "skeletons/Ani/Sword/victory", 0, 30.0f, 0, 0},
    {32, "skeletons/Ani/Sword/taunt_one", 0, 30.0f, 0, 0},
    {33, "skeletons/Ani/Sword/taunt_two", 0, 30.0f, 0, 0},
    {34, "skeletons/Ani/Sword/taunt_three", 0, 30.0f, 0, 0},
    {35, "skeletons/Ani/Sword/SPAWN_BONES_IDLE", 0, 30.0f, 0, 0},
    {36, "skeletons/Ani/Sword/SPAWN_CORPSE_IDLE", 0, 30.0f, 0, 0},
}};

constinit EnemyAnimRows<37> g_entries =
    ENEMY_overlayRows<37>(ENEMY_renamed(kSwordmanClips, kSwordmanClipNames), kSkeletonRows);

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/skeletons/swordskel", "$(GLOBAL)/chars/skeletons/swordskel"},
    {2, "$(GLOBAL)/chars/skeletons/Disswordskel", "$(GLOBAL)/chars/skeletons/Disswordskel"},
    {1, "$(GLOBAL)/chars/skeletons/swordskel_champ", "$(GLOBAL)/chars/skeletons/swordskel"},
    {7, nullptr, nullptr},
};

}  // namespace

constinit AnimTable SPSWORD_animTable = ENEMY_animTable(g_entries, "$(GLOBAL)/chars");
const EnemyTypeInfo SPSWORD_info = {
    ENEMY_TYPE_SPARTOI_SWORD, &SPSWORD_animTable, kRows, 4, 20,
    {9, 15, 30, 20, 31, 35, 29, 37}, -1, 34,
    {4, 1, 1}, 1,
    {"cpBipSwordMan Pelvis", "cpBipSwordMan Head", "SwordManPivot",
     {{"SWORDSKEL_sword", "COLL:cpBipSWORDSKEL Sword", {0.0f, 0.0f, 0.0f}},
      {nullptr, nullptr, {0.0f, 0.0f, 0.0f}}},
     0.2617994f, 1.0f, 0.09f, 1.2f},
};
