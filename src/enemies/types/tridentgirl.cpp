// TridentGirl: the animation table and the model variant rows of the trident fighter (lookups only).
#include "enemies/types/animrows.h"
#include "enemies/types/typeinfo.h"

namespace {

// SpartoiTrident builds on these same rows and adds the folder to each name itself, so the names
// have to stay bare.
constinit EnemyAnimRows<34> g_entries = kTridentGirlRows;

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/TridentGirl/Trident", "$(GLOBAL)/chars/TridentGirl/Trident"},
    {3, "$(GLOBAL)/chars/TridentGirl/Trident_shade", "$(GLOBAL)/chars/TridentGirl/Trident"},
    {2, "$(GLOBAL)/chars/TridentGirl/DisTrident", "$(GLOBAL)/chars/TridentGirl/DisTrident"},
    {1, "$(GLOBAL)/chars/TridentGirl/Trident_champ", "$(GLOBAL)/chars/TridentGirl/Trident"},
    {7, nullptr, nullptr},
};

}  // namespace

constinit AnimTable TRIDENT_animTable = ENEMY_animTable(g_entries, "$(GLOBAL)/chars/TridentGirl/Ani");
// The 0 after the skin counts means the type has no class: class init, state table and callbacks
// all give null for it. The instance init therefore never reads the empty rig or the -1 ids.
const EnemyTypeInfo TRIDENT_info = {
    ENEMY_TYPE_TRIDENTGIRL, &TRIDENT_animTable, kRows, 4, 21,
    {-1, -1, -1, -1, -1, -1, -1, -1}, -1, -1,
    {0, 0, 0}, 0,
    {},
};
