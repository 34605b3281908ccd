// Rows that several enemy types' animation tables hold alike. Each type's
// table stays an array of its own (a row keeps its own load state), put
// together from these blocks and the type's own rows when the program is
// built: blocks joined, rows laid over others of the same id, and names put
// under a folder for the tables based at the characters' folder that play
// another type's clips.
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

// The rows of `base` with `changes` laid over them by id: a change of an id
// the base holds takes that row's place, any other goes in among the rows
// in id order. Both are in id order; N is the count of the result.
template <std::size_t N, std::size_t B, std::size_t C>
constexpr EnemyAnimRows<N> ENEMY_overlayRows(const EnemyAnimRows<B>& base, const EnemyAnimRows<C>& changes) {
  EnemyAnimRows<N> out{};
  std::size_t b = 0, c = 0, at = 0;
  for (; b < B || c < C; ++at) {
    if (at == N) throw "the overlaid rows are more than the count given";
    if (c == C || (b < B && base[b].id < changes[c].id)) {
      out[at] = base[b++];
    } else {
      if (b < B && base[b].id == changes[c].id) ++b;
      out[at] = changes[c++];
    }
  }
  if (at != N) throw "the overlaid rows are fewer than the count given";
  return out;
}

// Row names under a folder, kept for the program's run.
inline constexpr std::size_t kEnemyRowNameSize = 64;
template <std::size_t N>
using EnemyRowNames = std::array<std::array<char, kEnemyRowNameSize>, N>;

// The rows' names under the folder ("<folder>/<name>"), for a table based at
// the characters' folder that plays another type's clips.
template <std::size_t N>
constexpr EnemyRowNames<N> ENEMY_namesUnder(const char* folder, const EnemyAnimRows<N>& rows) {
  EnemyRowNames<N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    std::size_t at = 0;
    auto put = [&](const char* text) {
      for (; *text; ++text) {
        if (at + 1 >= kEnemyRowNameSize) throw "a row name under the folder is too long";
        out[i][at++] = *text;
      }
    };
    put(folder);
    put("/");
    put(rows[i].name);
  }
  return out;
}

// The rows with the names given (names that outlive the table).
template <std::size_t N>
constexpr EnemyAnimRows<N> ENEMY_renamed(EnemyAnimRows<N> rows, const EnemyRowNames<N>& names) {
  for (std::size_t i = 0; i < N; ++i) rows[i].name = names[i].data();
  return rows;
}

// A type's table over its rows, based at the folder.
template <std::size_t N>
constexpr AnimTable ENEMY_animTable(EnemyAnimRows<N>& rows, const char* basePath) {
  return {rows.data(), static_cast<int32_t>(N), basePath, nullptr, 0, nullptr};
}

// Ids 1 to 8 under the type's own folder: idle, walk (blended over run),
// run and the lock stance.
inline constexpr EnemyAnimRows<8> kFighterStanceRows = {{
    {1, "idle", 1, 30.0f, 0, 0},
    {2, "walk", 1, 30.0f, 3, 0},
    {3, "run", 1, 30.0f, 0, 0},
    {4, "lock_idle", 1, 30.0f, 0, 0},
    {5, "lock_in", 1, 30.0f, 0, 0},
    {6, "lock_out", 1, 30.0f, 0, 0},
    {7, "lock_left", 1, 30.0f, 0, 0},
    {8, "lock_right", 1, 30.0f, 0, 0},
}};

// Ids 9 to 14 under the type's own folder: the deaths.
inline constexpr EnemyAnimRows<6> kFighterDeathRows = {{
    {9, "death1", 0, 30.0f, 0, 0},
    {10, "death2", 0, 30.0f, 0, 0},
    {11, "death_overhead", 0, 30.0f, 0, 0},
    {12, "death_power", 0, 30.0f, 0, 0},
    {13, "death_spin", 0, 30.0f, 0, 0},
    {14, "death_uppercut", 0, 30.0f, 0, 0},
}};

// Ids 1 to 14: the stance and the deaths.
inline constexpr EnemyAnimRows<14> kFighterMoveRows = ENEMY_joinRows(kFighterStanceRows, kFighterDeathRows);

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

// The Swordman's table under its own folder: the stance and deaths, then
// its reactions, six attacks, evades, block, victory, taunts and the wible.
inline constexpr EnemyAnimRows<20> kSwordmanFightRows = {{
    {15, "reaction_front", 0, 30.0f, 0, 0},
    {16, "reaction_overhead", 0, 30.0f, 0, 0},
    {17, "reaction_power", 0, 30.0f, 0, 0},
    {18, "reaction_spin", 0, 30.0f, 0, 0},
    {19, "reaction_uppercut", 0, 30.0f, 0, 0},
    {20, "attack1", 0, 30.0f, 0, 0},
    {21, "attack2", 0, 30.0f, 0, 0},
    {22, "attack3", 0, 30.0f, 0, 0},
    {23, "attack4", 0, 30.0f, 0, 0},
    {24, "attack5", 0, 30.0f, 0, 0},
    {25, "attack6", 0, 30.0f, 0, 0},
    {26, "evade_left", 0, 30.0f, 0, 0},
    {27, "evade_right", 0, 30.0f, 0, 0},
    {28, "block", 0, 30.0f, 0, 0},
    {29, "block", 1, 30.0f, 0, 0},
    {30, "victory", 0, 30.0f, 0, 0},
    {31, "taunt", 0, 30.0f, 0, 0},
    {32, "taunt1", 0, 30.0f, 0, 0},
    {33, "taunt2", 0, 30.0f, 0, 0},
    {34, "wible", 1, 30.0f, 0, 0},
}};
inline constexpr EnemyAnimRows<34> kSwordmanRows = ENEMY_joinRows(kFighterMoveRows, kSwordmanFightRows);

// The trident fighter's table under its own folder: the stance, deaths,
// reactions and first attacks, then four more attacks, evades, block,
// victory and taunt.
inline constexpr EnemyAnimRows<10> kTridentGirlFightRows = {{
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
inline constexpr EnemyAnimRows<34> kTridentGirlRows =
    ENEMY_joinRows(kFighterMoveRows, kFighterHitRows, kTridentGirlFightRows);

// The Cyclops's table under its own folder: the fighter's rows with its own
// lock steps and first reactions laid over them, then its bush-spawn
// attack, evades, block, victory, taunts and the wible.
inline constexpr EnemyAnimRows<15> kCyclopsOwnRows = {{
    {5, "walk", 1, 30.0f, 0, 0},
    {6, "lock_back", 1, 30.0f, 0, 0},
    {15, "reaction1", 0, 30.0f, 0, 0},
    {16, "reaction2", 0, 30.0f, 0, 0},
    {25, "bush_spawn_attack", 0, 30.0f, 0, 0},
    {26, "attack1", 0, 30.0f, 0, 0},
    {27, "evade_in", 0, 30.0f, 0, 0},
    {28, "evade_back", 0, 30.0f, 0, 0},
    {29, "block", 0, 30.0f, 0, 0},
    {30, "block", 1, 30.0f, 0, 0},
    {31, "victory", 0, 30.0f, 0, 0},
    {32, "taunt", 0, 30.0f, 0, 0},
    {33, "taunt1", 0, 30.0f, 0, 0},
    {34, "taunt2", 0, 30.0f, 0, 0},
    {35, "wible", 1, 30.0f, 0, 0},
}};
inline constexpr EnemyAnimRows<35> kCyclopsRows =
    ENEMY_overlayRows<35>(ENEMY_joinRows(kFighterMoveRows, kFighterHitRows), kCyclopsOwnRows);
