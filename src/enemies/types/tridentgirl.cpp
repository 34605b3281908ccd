// TridentGirl: the animation table and the model variant rows of the trident fighter (lookups only).
#include "enemies/types/animrows.h"
#include "enemies/types/typeinfo.h"

namespace {

constexpr EnemyAnimRows<10> kOwnRows = {{
    {25, "attack5", 0, 30.0f, 0, 0},
    {26, "attack6", 0, 30.0f, 0, 0},
    {27, "attack7", 0, 30.0f, 0, 0},
    {28, "attack8", 0, 30.0f, 0, 0},
    {29, "evade_left", 0, 30.0f, 0, 0},
    {30, "evade_right", 0, 30.0f, 0, 0},
    {31, "block", 0, 30.0f, 0, 0},
    {32, "block", 0, 30.0f, 0, 0},
    {33, "victory", 0, 30.0f, 0, 0},
    {34, "taunt", 0, 30.0f, 0, 0},
}};

constinit EnemyAnimRows<34> g_entries = ENEMY_joinRows(kFighterMoveRows, kFighterHitRows, kOwnRows);

const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/TridentGirl/Trident", "$(GLOBAL)/chars/TridentGirl/Trident"},
    {3, "$(GLOBAL)/chars/TridentGirl/Trident_shade", "$(GLOBAL)/chars/TridentGirl/Trident"},
    {2, "$(GLOBAL)/chars/TridentGirl/DisTrident", "$(GLOBAL)/chars/TridentGirl/DisTrident"},
    {1, "$(GLOBAL)/chars/TridentGirl/Trident_champ", "$(GLOBAL)/chars/TridentGirl/Trident"},
    {7, nullptr, nullptr},
};

}  // namespace

constinit AnimTable TRIDENT_animTable = ENEMY_animTable(g_entries, "$(GLOBAL)/chars/TridentGirl/Ani");
const EnemyTypeInfo TRIDENT_info = {
    ENEMY_TYPE_TRIDENTGIRL, &TRIDENT_animTable, kRows, 4, 21,
    {-1, -1, -1, -1, -1, -1, -1, -1}, -1, -1,
    {0, 0, 0}, 0,
    {},
};
