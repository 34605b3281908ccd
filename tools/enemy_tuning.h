// The enemy types' tuning as text: each type's level rows, attack
// definitions and sequences, reaction and taunt rows, read from the texts
// under src/enemies/types/tuning/ and turned at build time into the
// compiled-in tables (tools/cmd/enemytune).
//
// Format: one block per type, a row per line, fields named; '#' starts a
// comment; blank lines are skipped.
//   type <ShortName>            starts a block (a name EnemyLib knows)
//   level <field>=<value> ...   a level row (fields of EnemyLevelRow)
//   def <field>=<value> ...     an attack definition (EnemyAttackDef)
//   seq <field>=<value> ...     an attack sequence (EnemyAttackSequence)
//   reaction key=<0 hurt|1 death> anim= weight= kind=
//   killmove path=<scene> weaponKind=<1 sword|2 axe|3 gauntlets>
//            magic=<0 without|1 with> weight=
//                               a killing move: the path of its cut-scene
//                               (quoted when it holds blanks)
//   taunt key=<0 taunt|1 victory> anim= weight=
//   gib kind=<0 point|1 line|2 link|3 between links> model= ...
//                               a launch record: model (the gib's model path),
//                               scale, speedMin, speedMax, rateMin, rateMax,
//                               spread (radians), bounces; a point's x y z and
//                               direction ex ey ez, a line's start x y z, end
//                               ex ey ez, count and evenlySpaced; link (kind 2
//                               and 3) and link2 (kind 3) name links of the
//                               model, count and evenlySpaced for kind 3.
//                               A value holding blanks is written in quotes.
//   end                         ends the block
// Field names are the members' names (for example "health", "minAttackRange",
// "anim", "attack1"); a field not given is 0. Integer fields take integers;
// float fields any decimal number. A misspelt field, a bad number, a row
// outside a block or a block not ended is an error naming its line.
#pragma once
#include <string>
#include <vector>

#include "enemies/core/tuning.h"
#include "game/hooks/gibrows.h"

// A gib row: its numbers, laid out for the field table, and its names.
struct EtuneGibNumbers {
  int32_t kind;
  float scale, speedMin, speedMax, rateMin, rateMax, spread, bounces;
  int32_t count, evenlySpaced;
  float x, y, z, ex, ey, ez;
};
struct EtuneGib {
  EtuneGibNumbers n{};
  std::string model, link, link2;
};

// A killing-move row: its numbers, laid out for the field table, and its
// scene's path.
struct EtuneKillNumbers {
  int32_t weaponKind, magic;
  float weight;
};
struct EtuneKillMove {
  EtuneKillNumbers n{};
  std::string path;
};

struct EtuneType {
  std::string name;
  std::vector<EnemyLevelRow> levels;
  std::vector<EnemyAttackDef> defs;
  std::vector<EnemyAttackSequence> sequences;
  std::vector<EnemyReactionRow> reactions;
  std::vector<EtuneKillMove> killingMoves;
  std::vector<EnemyTauntRow> taunts;
  std::vector<EtuneGib> gibs;
};

// A block's rows as a type of the tool (the rows it has; none for none).
EtuneType ETUNE_fromTuning(const char* name, const EnemyTypeTuning* tuning);
// Reads the text; 1 with the types, 0 with "line N: ..." in the error.
int ETUNE_parse(const std::string& text, std::vector<EtuneType>* out, std::string* error);
// The types as text in the format above (every field written).
std::string ETUNE_write(const std::vector<EtuneType>& types);
// 1 when both lists hold the same gib rows: equal numbers bit for bit (a
// NaN is equal to itself) and equal names.
int ETUNE_sameGibs(const std::vector<EtuneGib>& a, const std::vector<EtuneGib>& b);
// 1 when both lists hold the same killing-move rows, compared the same way.
int ETUNE_sameKillMoves(const std::vector<EtuneKillMove>& a, const std::vector<EtuneKillMove>& b);
// A C++ source defining the tables and ENEMY_compiledTuning (short name).
std::string ETUNE_source(const std::vector<EtuneType>& types);
