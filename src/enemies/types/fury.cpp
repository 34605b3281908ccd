// Fury: the animation table and the model variant rows of the Fury (lookups only).
#include "enemies/types/typeinfo.h"

namespace {

// Supplies constant setup data and runs no code of its own. The rows pair animation ids with clip
// names, FURY_animTable adds the folder, and FURY_info ties that table to the model variants.
AnimTableEntry g_entries[] = {
    {1, "idle1", 1, 30.0f, 0, 0},
    {2, "hover_forward", 1, 30.0f, 3, 0},
    {3, "hover_forward", 1, 30.0f, 0, 0},
    {4, "idle1", 1, 30.0f, 0, 0},
    {5, "hover_forward", 1, 30.0f, 0, 0},
    {6, "hover_backward", 1, 30.0f, 0, 0},
    {7, "hover_left", 1, 30.0f, 0, 0},
    {8, "hover_right", 1, 30.0f, 0, 0},
    {9, "sacrifice", 0, 30.0f, 0, 0},
    {10, "reaction1", 0, 30.0f, 0, 0},
    {11, "reaction2", 0, 30.0f, 0, 0},
    {12, "reaction3", 0, 30.0f, 0, 0},
    {13, "bloodometer_drain", 0, 30.0f, 0, 0},
    {14, "raise_the_dead", 0, 30.0f, 0, 0},
    {15, "curse", 0, 30.0f, 0, 0},
    {16, "dematerialise", 0, 30.0f, 0, 0},
    {17, "rematerialise", 0, 30.0f, 0, 0},
    {18, "victory", 0, 30.0f, 0, 0},
    {19, "wible", 1, 30.0f, 0, 0},
};

// The row with null paths closes the list, so new variants go before it.
const EnemyVariantRow kRows[] = {
    {0, "$(GLOBAL)/chars/agent_diemos/Agdiemos", "$(GLOBAL)/chars/agent_diemos/Agdiemos"},
    {2, "$(GLOBAL)/chars/agent_diemos/DisAgdiemos", "$(GLOBAL)/chars/agent_diemos/DisAgdiemos"},
    {7, nullptr, nullptr},
};

}  // namespace

// The 19 is written by hand and matches the rows of g_entries; adding or removing a row means
// changing it too.
AnimTable FURY_animTable = {g_entries, 19, "$(GLOBAL)/chars/agent_diemos/Ani", nullptr, 0, nullptr};
const EnemyTypeInfo FURY_info = {
    ENEMY_TYPE_FURY, &FURY_animTable, kRows, 4, 13,
    {-1, -1, -1, -1, -1, -1, -1, -1}, -1, -1,
    {0, 0, 0}, 0,
    {},
};
