// SpartoiCyclops: the animation table and the model variant rows of the Cyclops skeleton.
#include "enemies/types/animrows.h"
#include "enemies/types/typeinfo.h"

namespace {

// The Cyclops's rows from its folder with the run as its fifth and the plain
// bush spawn, then the skeleton's crucifix poses.
constexpr EnemyAnimRows<2> kStepRows = {{
    {5, "run", 1, 30.0f, 0, 0},
    {25, "bush_spawn", 0, 30.0f, 0, 0},
}};
constexpr EnemyAnimRows<35> kCyclopsClips = ENEMY_overlayRows<35>(kCyclopsRows, kStepRows);
constexpr EnemyRowNames<35> kCyclopsClipNames = ENEMY_namesUnder("Cyclops/Ani", kCyclopsClips);
constexpr EnemyAnimRows<2> kCrucifixRows = {{
    {36, "skeletons/ani/cyclops/spawn_crucifix_slow_idle", 1, 30.0f, 0, 0},
    {37, "skeletons/ani/cyclops/spawn_crucifix_fast_idle", 1, 30.0f, 0, 0},
}};

constinit EnemyAnimRows<37> g_entries = ENEMY_joinRows(ENEMY_renamed(kCyclopsClips, kCyclopsClipNames), kCrucifixRows);

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/skeletons/Cyclopsskel", "$(GLOBAL)/chars/skeletons/Cyclopsskel"},
    {7, nullptr, nullptr},
};

}  // namespace

constinit AnimTable SPCYCLOPS_animTable = ENEMY_animTable(g_entries, "$(GLOBAL)/chars");
const EnemyTypeInfo SPCYCLOPS_info = {
    ENEMY_TYPE_SPARTOI_CYCLOPS, &SPCYCLOPS_animTable, kRows, 4, 21,
    {9, 15, 31, 21, 32, 36, 30, 35}, -1, 35,
    {4, 1, 1}, 1,
    {"cpBipCyclops Pelvis", "cpBipCyclops Head", "CyclopsPivot",
     {{"cpBipCyclops Mace", "COLL:cpBipCyclopsMace", {0.0f, 0.0f, 0.0f}},
      {"cpBipCyclops L Forearm", "COLL:cpBipCyclops L Forearm", {0.0f, 0.0f, 0.0f}}},
     0.08726647f, 1.5f, 0.07f, 1.9f},
};
