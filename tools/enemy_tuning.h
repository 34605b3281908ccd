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
//   taunt key=<0 taunt|1 victory> anim= weight=
//   end                         ends the block
// Field names are the members' names (for example "health", "minAttackRange",
// "anim", "attack1"); a field not given is 0. Integer fields take integers;
// float fields any decimal number. A misspelt field, a bad number, a row
// outside a block or a block not ended is an error naming its line.
#pragma once
#include <string>
#include <vector>

#include "enemies/core/tuning.h"

struct EtuneType {
  std::string name;
  std::vector<EnemyLevelRow> levels;
  std::vector<EnemyAttackDef> defs;
  std::vector<EnemyAttackSequence> sequences;
  std::vector<EnemyReactionRow> reactions;
  std::vector<EnemyTauntRow> taunts;
};

// A block's rows as a type of the tool (the rows it has; none for none).
EtuneType ETUNE_fromTuning(const char* name, const EnemyTypeTuning* tuning);
// Reads the text; 1 with the types, 0 with "line N: ..." in the error.
int ETUNE_parse(const std::string& text, std::vector<EtuneType>* out, std::string* error);
// The types as text in the format above (every field written).
std::string ETUNE_write(const std::vector<EtuneType>& types);
// A C++ source defining the tables and ENEMY_compiledTuning (short name).
std::string ETUNE_source(const std::vector<EtuneType>& types);
