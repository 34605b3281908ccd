// Rows that several enemy types' animation tables hold alike. Each type's
// table stays an array of its own (a row keeps its own load state), put
// together from these blocks and the type's own rows when the program is
// built.
#pragma once
#include <cstddef>

#include <array>

#include "game/anim/animtable.h"

template <std::size_t N>
using EnemyAnimRows = std::array<AnimTableEntry, N>;

// The blocks joined in order.
template <std::size_t... N>
constexpr EnemyAnimRows<(N + ...)> ENEMY_joinRows(const EnemyAnimRows<N>&... blocks) {
  EnemyAnimRows<(N + ...)> out{};
  std::size_t at = 0;
  auto put = [&](const auto& block) {
    for (const AnimTableEntry& row : block) out[at++] = row;
  };
  (put(blocks), ...);
  return out;
}

// A type's table over its rows, based at the folder.
template <std::size_t N>
constexpr AnimTable ENEMY_animTable(EnemyAnimRows<N>& rows, const char* basePath) {
  return {rows.data(), static_cast<int32_t>(N), basePath, nullptr, 0, nullptr};
}

// Ids 1 to 14 under the type's own folder: idle, walk (blended over run),
// run, the lock stance and the deaths.
inline constexpr EnemyAnimRows<14> kFighterMoveRows = {{
    {1, "idle", 1, 30.0f, 0, 0},
    {2, "walk", 1, 30.0f, 3, 0},
    {3, "run", 1, 30.0f, 0, 0},
    {4, "lock_idle", 1, 30.0f, 0, 0},
    {5, "lock_in", 1, 30.0f, 0, 0},
    {6, "lock_out", 1, 30.0f, 0, 0},
    {7, "lock_left", 1, 30.0f, 0, 0},
    {8, "lock_right", 1, 30.0f, 0, 0},
    {9, "death1", 0, 30.0f, 0, 0},
    {10, "death2", 0, 30.0f, 0, 0},
    {11, "death_overhead", 0, 30.0f, 0, 0},
    {12, "death_power", 0, 30.0f, 0, 0},
    {13, "death_spin", 0, 30.0f, 0, 0},
    {14, "death_uppercut", 0, 30.0f, 0, 0},
}};

// Ids 15 to 24 under the type's own folder: the reactions and the first four
// attacks.
inline constexpr EnemyAnimRows<10> kFighterHitRows = {{
    {15, "reaction_front", 0, 30.0f, 0, 0},
    {16, "reaction_behind", 0, 30.0f, 0, 0},
    {17, "reaction_overhead", 0, 30.0f, 0, 0},
    {18, "reaction_power", 0, 30.0f, 0, 0},
    {19, "reaction_spin", 0, 30.0f, 0, 0},
    {20, "reaction_uppercut", 0, 30.0f, 0, 0},
    {21, "attack1", 0, 30.0f, 0, 0},
    {22, "attack2", 0, 30.0f, 0, 0},
    {23, "attack3", 0, 30.0f, 0, 0},
    {24, "attack4", 0, 30.0f, 0, 0},
}};

// Ids 1 to 8 from the two-sword fighter's folder (for tables based at the
// characters' folder): idle, walk, run and the lock stance.
inline constexpr EnemyAnimRows<8> kTwoSwordMoveRows = {{
    {1, "2swordguy/ani/idle", 1, 30.0f, 0, 0},
    {2, "2swordguy/ani/walk", 1, 30.0f, 3, 0},
    {3, "2swordguy/ani/run", 1, 30.0f, 0, 0},
    {4, "2swordguy/ani/lock_idle", 1, 30.0f, 0, 0},
    {5, "2swordguy/ani/lock_in", 1, 30.0f, 0, 0},
    {6, "2swordguy/ani/lock_out", 1, 30.0f, 0, 0},
    {7, "2swordguy/ani/lock_left", 1, 30.0f, 0, 0},
    {8, "2swordguy/ani/lock_right", 1, 30.0f, 0, 0},
}};

// Ids 11 to 36 from the two-sword fighter's folder: the deaths after the
// first two, reactions, attacks, evades, block, victory and taunt.
inline constexpr EnemyAnimRows<26> kTwoSwordFightRows = {{
    {11, "2swordguy/ani/death_overhead", 0, 30.0f, 0, 0},
    {12, "2swordguy/ani/death_power", 0, 30.0f, 0, 0},
    {13, "2swordguy/ani/death_spin", 0, 30.0f, 0, 0},
    {14, "2swordguy/ani/death_uppercut", 0, 30.0f, 0, 0},
    {15, "2swordguy/ani/reaction_front", 0, 30.0f, 0, 0},
    {16, "2swordguy/ani/reaction_behind", 0, 30.0f, 0, 0},
    {17, "2swordguy/ani/reaction_overhead", 0, 30.0f, 0, 0},
    {18, "2swordguy/ani/reaction_power", 0, 30.0f, 0, 0},
    {19, "2swordguy/ani/reaction_spin", 0, 30.0f, 0, 0},
    {20, "2swordguy/ani/reaction_uppercut", 0, 30.0f, 0, 0},
    {21, "2swordguy/ani/attack1", 0, 30.0f, 0, 0},
    {22, "2swordguy/ani/attack2", 0, 30.0f, 0, 0},
    {23, "2swordguy/ani/attack3", 0, 30.0f, 0, 0},
    {24, "2swordguy/ani/attack4", 0, 30.0f, 0, 0},
    {25, "2swordguy/ani/attack5", 0, 30.0f, 0, 0},
    {26, "2swordguy/ani/attack6", 0, 30.0f, 0, 0},
    {27, "2swordguy/ani/attack7", 0, 30.0f, 0, 0},
    {28, "2swordguy/ani/evade_roll_left", 0, 30.0f, 0, 0},
    {29, "2swordguy/ani/evade_roll_right", 0, 30.0f, 0, 0},
    {30, "2swordguy/ani/evade_roll_left_feint", 0, 30.0f, 0, 0},
    {31, "2swordguy/ani/evade_roll_right_feint", 0, 30.0f, 0, 0},
    {32, "2swordguy/ani/evade_roll_forward", 0, 30.0f, 0, 0},
    {33, "2swordguy/ani/block", 0, 30.0f, 0, 0},
    {34, "2swordguy/ani/block", 1, 30.0f, 0, 0},
    {35, "2swordguy/ani/victory", 0, 30.0f, 0, 0},
    {36, "2swordguy/ani/taunt", 0, 30.0f, 0, 0},
}};
