// SpartoiAxeman: the animation table and the model variant rows of the axe skeleton.
#include "enemies/types/animrows.h"
#include "enemies/types/typeinfo.h"

namespace {

// The clips the axe skeleton plays from the Axeman's folder at their own
// rate, laid over the fighter's rows; the skeleton's own deaths, taunts and
// spawn poses are laid over those.
constexpr EnemyAnimRows<6> kAxeRows = {{
    {16, "reaction_back", 0, 30.0f, 0, 0},
    {25, "evade_jump_right", 0, 30.0f, 0, 0},
    {26, "block", 0, 30.0f, 0, 0},
    {27, "block", 1, 30.0f, 0, 0},
    {28, "victory", 0, 30.0f, 0, 0},
    {31, "wible", 1, 30.0f, 0, 0},
}};
constexpr EnemyAnimRows<29> kAxemanClips =
    ENEMY_overlayRows<29>(ENEMY_joinRows(kFighterMoveRows, kFighterHitRows), kAxeRows);
constexpr EnemyRowNames<29> kAxemanClipNames = ENEMY_namesUnder("BigAxeMan/Ani", kAxemanClips);
constexpr EnemyAnimRows<6> kSkeletonRows = {{
    {9, "skeletons/Ani/Axeman/slow_death", 0, 30.0f, 0, 0},
    {10, "skeletons/Ani/Axeman/quike_death", 0, 30.0f, 0, 0},
    {29, "skeletons/Ani/Axeman/skeleton_bigAxeman_taunt_1", 0, 30.0f, 0, 0},
    {30, "skeletons/Ani/Axeman/skeleton_bigAxeman_taunt_2", 0, 30.0f, 0, 0},
    {32, "skeletons/Ani/Axeman/SPAWN_BONES_IDLE", 0, 30.0f, 0, 0},
    {33, "skeletons/Ani/Axeman/SPAWN_CORPSE_IDLE", 0, 30.0f, 0, 0},
}};

constinit EnemyAnimRows<33> g_entries =
    ENEMY_overlayRows<33>(ENEMY_renamed(kAxemanClips, kAxemanClipNames), kSkeletonRows);

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/skeletons/BigAxeManSkel", "$(GLOBAL)/chars/BigAxeMan/BigAxeMan"},
    {7, nullptr, nullptr},
};

}  // namespace

constinit AnimTable SPAXEMAN_animTable = ENEMY_animTable(g_entries, "$(GLOBAL)/chars");
const EnemyTypeInfo SPAXEMAN_info = {
    ENEMY_TYPE_SPARTOI_AXEMAN, &SPAXEMAN_animTable, kRows, 4, 21,
    {9, 15, 28, 21, 29, 32, 27, 31}, -1, 31,
    {4, 1, 1}, 1,
    {"cpBipHoplo Pelvis", "cpBipHoplo Head", "HoploPivot",
     {{"axeman_axe", "COLL:cpBipHoplo Axe", {0.68f, -1.15f, -0.2f}},
      {nullptr, nullptr, {0.0f, 0.0f, 0.0f}}},
     0.1308997f, 1.5f, 0.06f, 1.2f},
};
