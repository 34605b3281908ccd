// SpartoiTrident: the animation table and the model variant rows of the trident skeleton (lookups only).
#include "enemies/types/animrows.h"
#include "enemies/types/typeinfo.h"

namespace {

// The trident fighter's rows from its folder with its sixth attack in
// place of the seventh and eighth; the skeleton's own deaths and spawn poses
// are laid over those.
constexpr EnemyAnimRows<2> kAttackRows = {{
    {27, "attack6", 0, 30.0f, 0, 0},
    {28, "attack6", 0, 30.0f, 0, 0},
}};
constexpr EnemyAnimRows<34> kTridentClips = ENEMY_overlayRows<34>(kTridentGirlRows, kAttackRows);
constexpr EnemyRowNames<34> kTridentClipNames = ENEMY_namesUnder("TridentGirl/Ani", kTridentClips);
constexpr EnemyAnimRows<4> kSkeletonRows = {{
    {9, "skeletons/Ani/Trident/TRIDENT_slow_death", 0, 30.0f, 0, 0},
    {10, "skeletons/Ani/Trident/TRIDENT_quike_death", 0, 30.0f, 0, 0},
    {34, "skeletons/Ani/Trident/SPAWN_BONES_IDLE", 0, 30.0f, 0, 0},
    {35, "skeletons/Ani/Trident/SPAWN_CORPSE_IDLE", 0, 30.0f, 0, 0},
}};

constinit EnemyAnimRows<35> g_entries =
    ENEMY_overlayRows<35>(ENEMY_renamed(kTridentClips, kTridentClipNames), kSkeletonRows);

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/skeletons/Tridentskel", "$(GLOBAL)/chars/skeletons/Tridentskel"},
    {2, "$(GLOBAL)/chars/skeletons/DisTridentskel", "$(GLOBAL)/chars/skeletons/DisTridentskel"},
    {1, "$(GLOBAL)/chars/skeletons/Tridentskel_champ", "$(GLOBAL)/chars/skeletons/Tridentskel"},
    {7, nullptr, nullptr},
};

}  // namespace

constinit AnimTable SPTRIDENT_animTable = ENEMY_animTable(g_entries, "$(GLOBAL)/chars");
const EnemyTypeInfo SPTRIDENT_info = {
    ENEMY_TYPE_SPARTOI_TRIDENT, &SPTRIDENT_animTable, kRows, 4, 21,
    {-1, -1, -1, -1, -1, -1, -1, -1}, -1, -1,
    {0, 0, 0}, 0,
    {},
};
