// The types' compiled-in tuning tables, checked for every type and level,
// and the tuning text tool that makes them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "enemies/types/typeinfo.h"
#include "enemies/types/typetuning.h"
#include "enemy_tuning.h"
#include "game/player/moves.h"
#include "game/player/player.h"
#include "game/player/update.h"

namespace EMBER_TEST_FILE {

namespace {

// The types with a compiled-in block: short name, type id, registered.
struct TuningTypeCase {
  // The key ENEMY_compiledTuning takes: the short name, without the "Class" ending of the entity
  // classes. It is also the type name in the tuning text.
  const char* name;
  int32_t type;
  // Decides what is expected of the block: five levels when true, one when false. The reaction and
  // health tests pass over the types where it is false.
  bool registered;
};
const TuningTypeCase kTuningTypes[] = {
    {"Axeman", ENEMY_TYPE_AXEMAN, true},
    {"Swordman", ENEMY_TYPE_SWORDMAN, true},
    {"TwoSwords", ENEMY_TYPE_TWOSWORDS, true},
    {"Cyclops", ENEMY_TYPE_CYCLOPS, true},
    {"TridentGirl", ENEMY_TYPE_TRIDENTGIRL, false},
    {"Gimp", ENEMY_TYPE_GIMP, true},
    {"TheLost", ENEMY_TYPE_THELOST, true},
    {"SpartoiSword", ENEMY_TYPE_SPARTOI_SWORD, true},
    {"SpartoiTrident", ENEMY_TYPE_SPARTOI_TRIDENT, false},
    {"SpartoiTwoSwords", ENEMY_TYPE_SPARTOI_TWOSWORDS, true},
    {"SpartoiCyclops", ENEMY_TYPE_SPARTOI_CYCLOPS, true},
    {"SpartoiAxeman", ENEMY_TYPE_SPARTOI_AXEMAN, true},
    {"Fetter", ENEMY_TYPE_FETTER, true},
    {"Dummy", ENEMY_TYPE_DUMMY, false},
};

// Searches by animation id. The type must have type info, since the result is used without a null
// check; every type in the list above has it.
bool hasAnim(int32_t type, int32_t id) { return ANIMTAB_find(ENEMY_typeInfo(type)->table, id) != nullptr; }

TEST(EnemyTypeTuning, EveryLevelDefinitionAndSequenceIsSound) {
  for (const TuningTypeCase& c : kTuningTypes) {
    SCOPED_TRACE(c.name);
    EnemyTypeTuning* t = ENEMY_compiledTuning(c.name);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(c.registered ? 5 : 1, t->levelCount);
    ASSERT_GE(t->attackDefCount, 1);
    ASSERT_GE(t->sequenceCount, 1);
    // Works out the reach values in the table itself, so it has to run before the loop that checks
    // them.
    ENEMY_computeLevelReach(t);
    for (int32_t l = 0; l < t->levelCount; ++l) {
      const EnemyLevelRow& r = t->levels[l];
      EXPECT_LE(r.minAttackWeight, r.maxAttackWeight) << l;
      EXPECT_LE(r.minAttackRange, r.maxAttackRange) << l;
      EXPECT_LE(r.minAttackDelay, r.maxAttackDelay) << l;
      EXPECT_GT(r.reach, 0.0f) << l;
      EXPECT_GT(r.health, 0.0f) << l;
      // Health must rise with every level, while reach and speed may stay equal from one level to
      // the next. Level 0 has nothing below it to compare with.
      if (l > 0) {
        EXPECT_GT(r.health, t->levels[l - 1].health) << l;
        EXPECT_GE(r.reach, t->levels[l - 1].reach) << l;
        EXPECT_GE(r.speedModifier, t->levels[l - 1].speedModifier) << l;
      }
    }
    for (int32_t i = 0; i < t->attackDefCount; ++i) {
      const EnemyAttackDef& d = t->attackDefs[i];
      // Messages count definitions from 1, as the sequences do when they refer to them.
      EXPECT_TRUE(hasAnim(c.type, d.anim)) << "definition " << i + 1 << " animation " << d.anim;
      EXPECT_LE(d.rangeMin, d.rangeMax) << i + 1;
      EXPECT_TRUE(d.kind == 0 || d.kind == 2) << i + 1;
    }
    bool levels[5] = {};
    for (int32_t i = 0; i < t->sequenceCount; ++i) {
      const EnemyAttackSequence& s = t->sequences[i];
      ASSERT_GE(s.count, 1) << i;
      ASSERT_LE(s.count, 3) << i;
      // Only the first s.count numbers are in use. The slots after them are not checked.
      const int32_t attacks[3] = {s.attack1, s.attack2, s.attack3};
      for (int32_t a = 0; a < s.count; ++a) {
        // Attack numbers start at 1, so attack n is attackDefs[n - 1]. With nine definitions 9 is
        // valid, and 0 or 10 would reach outside the array.
        EXPECT_GE(attacks[a], 1) << "sequence " << i + 1;
        EXPECT_LE(attacks[a], t->attackDefCount) << "sequence " << i + 1;
      }
      // A sequence's level starts at 1 too: level 3 marks levels[2], the effective level 2.
      // Numbers outside 1 to 5 mark nothing.
      if (s.level >= 1 && s.level <= 5) levels[s.level - 1] = true;
    }
    // Every effective level 0 to 4 (champions included) finds a sequence;
    // a type without a class has one row used at every level.
    for (int32_t l = 0; l < (c.registered ? 5 : 1); ++l) EXPECT_TRUE(levels[l]) << "effective level " << l;
  }
}

// The walking states cross-fade the walk with the run by the move speed the
// hunt takes from "Walk Speed" and "Run Speed": a fraction from walk (0) to
// run (1). Values like frame rates made the walk's blend weight negative
// and its speed hundreds of frames a second, and the enemy shot away.
TEST(EnemyTypeTuning, WalkAndRunSpeedsAreCrossFadeFractions) {
  for (const TuningTypeCase& c : kTuningTypes) {
    SCOPED_TRACE(c.name);
    EnemyTypeTuning* t = ENEMY_compiledTuning(c.name);
    ASSERT_NE(t, nullptr);
    for (int32_t l = 0; l < t->levelCount; ++l) {
      const EnemyLevelRow& r = t->levels[l];
      // The three checks form a chain, 0 <= walk <= run <= 1, which holds both speeds within the
      // range. A frame rate such as 30 breaks its last link.
      EXPECT_GE(r.walkSpeed, 0.0f) << l;
      EXPECT_LE(r.walkSpeed, r.runSpeed) << l;
      EXPECT_LE(r.runSpeed, 1.0f) << l;
    }
  }
}

TEST(EnemyTypeTuning, ReactionsCoverThePlayersHitAndDeathKinds) {
  // The hit and death kinds the player's three weapons deal.
  std::set<int32_t> hits, deaths;
  for (int32_t weapon = WEAPON_SWORD; weapon < PLAYER_WEAPON_KINDS; ++weapon) {
    const PlayerStateRow* rows = PLAYER_weaponStates(weapon);
    ASSERT_NE(rows, nullptr);
    // Every state's kinds are gathered, attack or not, so a value that only a non-attacking state
    // carries needs a reaction row as well.
    for (int32_t s = 0; s < PLAYER_STATE_COUNT; ++s) {
      hits.insert(rows[s].hitKind);
      deaths.insert(rows[s].deathKind);
    }
  }
  // Guards the test itself: if the player's rows all held one kind, the coverage check below would
  // prove little.
  ASSERT_GE(hits.size(), 2u);
  for (const TuningTypeCase& c : kTuningTypes) {
    if (!c.registered) continue;
    SCOPED_TRACE(c.name);
    const EnemyTypeTuning* t = ENEMY_compiledTuning(c.name);
    // Reaction key 0 is for hits and key 1 for deaths, so each set is looked up under its own key.
    for (int32_t key = 0; key < 2; ++key) {
      for (int32_t kind : key ? deaths : hits) {
        bool found = false;
        for (int32_t i = 0; i < t->reactionCount; ++i) {
          const EnemyReactionRow& r = t->reactions[i];
          // The search goes on after a match, because several rows may answer the same key and
          // kind, and each one's animation has to exist in the type's table.
          if (r.key != key || r.kind != kind) continue;
          found = true;
          EXPECT_TRUE(hasAnim(c.type, r.anim)) << key << "/" << kind;
        }
        EXPECT_TRUE(found) << "key " << key << " kind " << kind;
      }
    }
    bool taunt = false, victory = false;
    for (int32_t i = 0; i < t->tauntCount; ++i) {
      EXPECT_TRUE(hasAnim(c.type, t->taunts[i].anim));
      taunt |= t->taunts[i].key == 0;
      victory |= t->taunts[i].key == 1;
    }
    // Key 0 is a taunt and key 1 a victory; a type needs at least one row of each.
    EXPECT_TRUE(taunt && victory);
    // Gib rows are the types' own (the Swordman's are checked below): a
    // count goes with its rows.
    EXPECT_EQ(t->gibs == nullptr, t->gibCount == 0);
  }
}

TEST(EnemyTypeTuning, ALevelOneEnemyFallsToThreeToFiveSwordHits) {
  // The level-1 sword's mean landed hit: its damage x 0.8 (without magic) x
  // the mean damage factor of its attack states.
  const PlayerStateRow* rows = PLAYER_weaponStates(WEAPON_SWORD);
  ASSERT_NE(rows, nullptr);
  float factors = 0.0f;
  int32_t attacks = 0;
  // Both ends count: states 23 to 36 are 14 attacks. The counter rises with the state, so the mean
  // below divides by exactly the number of factors added.
  for (int32_t s = 23; s <= 36; ++s, ++attacks) factors += rows[s].damageFactor;
  // Row 0 of the weapon's levels is level 1, as levels[0] is for the enemies.
  const float hit = WEAPON_levelRow(WEAPON_SWORD, 0)->damage * 0.8f * factors / static_cast<float>(attacks);
  // A hit of zero would make the division below meaningless, so the test stops here.
  ASSERT_GT(hit, 0.0f);
  for (const TuningTypeCase& c : kTuningTypes) {
    if (!c.registered) continue;
    const float health = ENEMY_compiledTuning(c.name)->levels[0].health;
    // Rounded up, because a remainder of health takes one more blow. With a hit of 10, health 21
    // takes 3 blows and 50 takes 5, both allowed; 20 takes 2 and 51 takes 6, both failures.
    const int32_t hits = static_cast<int32_t>(std::ceil(health / hit));
    EXPECT_GE(hits, 3) << c.name;
    EXPECT_LE(hits, 5) << c.name;
  }
}

TEST(EnemyTypeTuning, TheSpecialTypesFixedRows) {
  for (const char* name : {"Cyclops", "SpartoiCyclops"}) {
    const EnemyTypeTuning* t = ENEMY_compiledTuning(name);
    // Checked with an assertion that stops the test, since index 8 is read below.
    ASSERT_GE(t->attackDefCount, 9) << name;
    EXPECT_EQ(21, t->attackDefs[0].anim) << name;
    EXPECT_NE(0, t->attackDefs[0].roar) << name;
    // Index 4 is attack number 5 in the sequences, and index 8 is number 9. Moving a definition
    // changes what every sequence naming its number plays.
    EXPECT_EQ(27, t->attackDefs[4].anim) << name;
    EXPECT_EQ(26, t->attackDefs[8].anim) << name;
    // This attack keeps a hundredth of the damage, so its row is not one to fold in with the
    // ordinary attacks.
    EXPECT_FLOAT_EQ(0.01f, t->attackDefs[8].damageModifier) << name;
  }
  const EnemyTypeTuning* lost = ENEMY_compiledTuning("TheLost");
  ASSERT_GE(lost->attackDefCount, 2);
  EXPECT_EQ(0, lost->attackDefs[1].kind);
  EXPECT_TRUE(hasAnim(ENEMY_TYPE_THELOST, lost->attackDefs[1].anim));
  // A name without a block and a null name both answer null, so callers have to test the result.
  EXPECT_EQ(nullptr, ENEMY_compiledTuning("Talos"));
  EXPECT_EQ(nullptr, ENEMY_compiledTuning(nullptr));
}

// The compiled tables as the tool's types.
std::vector<EtuneType> tuningTypesOfTables() {
  // Keeps the order of kTuningTypes. The round trip compares types by position, so the text must
  // keep it too.
  std::vector<EtuneType> out;
  for (const TuningTypeCase& c : kTuningTypes) out.push_back(ETUNE_fromTuning(c.name, ENEMY_compiledTuning(c.name)));
  return out;
}

template <typename Row>
bool sameRows(const std::vector<Row>& a, const std::vector<Row>& b) {
  // Compares raw bytes, so floats have to come back exactly, not just nearly. It suits plain rows
  // only: in a row with pointers it would compare addresses, which is why killing moves and gibs
  // have comparisons of their own. The empty case comes first because an empty vector's data may
  // be null.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Row)) == 0);
}

TEST(EnemyTuningText, WriteThenParseGivesTheTablesBack) {
  const std::vector<EtuneType> tables = tuningTypesOfTables();
  std::vector<EtuneType> back;
  std::string error;
  ASSERT_EQ(1, ETUNE_parse(ETUNE_write(tables), &back, &error)) << error;
  // Stops on a different count, since the loop indexes both lists with the same i.
  ASSERT_EQ(tables.size(), back.size());
  for (size_t i = 0; i < tables.size(); ++i) {
    SCOPED_TRACE(tables[i].name);
    EXPECT_EQ(tables[i].name, back[i].name);
    EXPECT_TRUE(sameRows(tables[i].levels, back[i].levels));
    EXPECT_TRUE(sameRows(tables[i].defs, back[i].defs));
    EXPECT_TRUE(sameRows(tables[i].sequences, back[i].sequences));
    EXPECT_TRUE(sameRows(tables[i].reactions, back[i].reactions));
    EXPECT_TRUE(ETUNE_sameKillMoves(tables[i].killingMoves, back[i].killingMoves));
    EXPECT_TRUE(sameRows(tables[i].taunts, back[i].taunts));
    EXPECT_TRUE(ETUNE_sameGibs(tables[i].gibs, back[i].gibs));
  }
}

// The types the demo's hall and arena spawn have a killing move for each
// weapon without magic and the sword's with it, each naming a scene the
// demo tree holds; the Cyclops, whom the hall makes a champion (the only
// enemy offered killing moves), has none, so that it still dies as the
// others do; the other types have none.
TEST(EnemyTypeTuning, TheDemoTypesKillingMovesNameScenesOfTheDemoTree) {
  const std::set<std::string> demoTypes = {"Swordman",     "Axeman",           "TwoSwords",
                                           "Gimp",         "TheLost",          "SpartoiSword",
                                           "SpartoiTwoSwords", "SpartoiAxeman", "SpartoiCyclops"};
  const std::string scenes = std::string(EMBER_TEST_DATA) + "/../../data/global/cutscenesEng/";
  for (const TuningTypeCase& c : kTuningTypes) {
    SCOPED_TRACE(c.name);
    const EnemyTypeTuning* t = ENEMY_compiledTuning(c.name);
    ASSERT_NE(t, nullptr);
    // The pointer and the count have to agree: no rows means a null pointer, and rows mean a count
    // above 0.
    EXPECT_EQ(t->killingMoves == nullptr, t->killingMoveCount == 0);
    if (!demoTypes.count(c.name)) {
      EXPECT_EQ(0, t->killingMoveCount);
      continue;
    }
    // A set of weapon kind and magic pairs. Several rows for one pair count once, so a type may
    // offer more than one scene for the same weapon.
    std::set<std::pair<int32_t, int32_t>> offered;
    for (int32_t i = 0; i < t->killingMoveCount; ++i) {
      const EnemyKillingMoveRow& r = t->killingMoves[i];
      offered.insert({r.weaponKind, r.magic});
      EXPECT_GT(r.weight, 0.0f) << i;
      const std::string path = r.path;
      // rfind from position 0 finds the prefix only at the very start, so a result of 0 means the
      // path begins with it. The test stops otherwise, because the next line cuts off that many
      // characters.
      ASSERT_EQ(path.rfind("$(CUTSCENES)/", 0), 0u) << path;
      // The path has no file ending: "$(CUTSCENES)/a/b" is looked for as a/b.txt under the scenes
      // directory.
      std::ifstream scene(scenes + path.substr(std::strlen("$(CUTSCENES)/")) + ".txt");
      EXPECT_TRUE(scene.good()) << path;
    }
    // The sets must be equal, so an extra pair fails just as a missing one does. Only weapon 1,
    // the sword, has a pair with magic.
    EXPECT_EQ(offered, (std::set<std::pair<int32_t, int32_t>>{{1, 0}, {1, 1}, {2, 0}, {3, 0}}));
  }
}

// The Swordman, whom the demo's arena spawns, throws his head from his
// rig's head link and two chunks between pelvis and head; the names with
// blanks come through the text in quotes.
TEST(EnemyTypeTuning, TheSwordmansGibRowsLaunchFromTheLinksOfHisRig) {
  const EnemyTypeTuning* t = ENEMY_compiledTuning("Swordman");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->gibCount, 2);
  // The tuning holds its gibs as an untyped pointer, so the row type has to be named here.
  const GibLaunchRecord* rows = static_cast<const GibLaunchRecord*>(t->gibs);
  const EnemyTypeRig& rig = ENEMY_typeInfo(ENEMY_TYPE_SWORDMAN)->rig;
  // The kind tells what geometry points to: one link for this row, a pair of links for the next.
  // It is asserted before each cast, since reading the wrong type would be undefined.
  ASSERT_EQ(rows[0].kind, GIB_AT_LINK);
  EXPECT_STREQ(static_cast<const GibLink*>(rows[0].geometry)->link, rig.head);
  EXPECT_STREQ(rows[0].model, "$(GLOBAL)/chars/giblets/gib_head");
  ASSERT_EQ(rows[1].kind, GIB_BETWEEN_LINKS);
  const GibLinks* chunks = static_cast<const GibLinks*>(rows[1].geometry);
  EXPECT_STREQ(chunks->first, rig.pelvis);
  EXPECT_STREQ(chunks->second, rig.head);
  // One row throws both chunks, so the gib count of 2 is a number of rows, not of pieces.
  EXPECT_EQ(chunks->count, 2);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_GT(rows[i].scale, 0.0f) << i;
    EXPECT_GT(rows[i].rateMin, 0.0f) << i;
    EXPECT_LE(rows[i].speedMin, rows[i].speedMax) << i;
    EXPECT_LE(rows[i].rateMin, rows[i].rateMax) << i;
  }
}

TEST(EnemyTuningText, MalformedTextFailsNamingItsLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"type A\nlevel health=3\nlevel helth=3\nend\n", "line 3: unknown field \"helth\""},
      {"type A\ndef anim=2.5\nend\n", "line 2: field \"anim\": \"2.5\" is not an integer"},
      {"type A\n\n# note\nseq probability=x\nend\n", "line 4: field \"probability\": \"x\" is not a number"},
      {"level health=1\n", "line 1: \"level\" outside a type block"},
      {"type A\nlevel health=1\n", "line 2: type \"A\" not ended"},
      {"type A\ntype B\n", "line 2: type \"A\" not ended"},
      {"type A\nlevel health\nend\n", "line 2: \"health\" is not field=value"},
      {"type A\nblow x=1\nend\n", "line 2: unknown row kind \"blow\""},
      {"type A\ngib x=1\nend\n", "line 2: a gib row without a model"},
      {"type A\ngib kind=4 model=m\nend\n", "line 2: gib kind 4 is not 0 to 3"},
      {"type A\ngib kind=3 model=m link=a\nend\n", "line 2: gib kind 3 without its links"},
      {"type A\ngib kind=2 model=m link=\"a b\nend\n", "line 2: a quote not closed"},
      {"type A\ngib kind=2 model= link=a\nend\n", "line 2: field \"model\" is empty"},
      {"type A\ngib kind=0 model=\"m\"link=\"a\"\nend\n", "line 2: field \"model\" holds a quote inside its text"},
      {"type A\nkillmove path=s\"a b\" weaponKind=1\nend\n", "line 2: field \"path\" holds a quote inside its text"},
      {"type A\ngib kind=2 model=m link=a spred=1\nend\n", "line 2: unknown field \"spred\""},
      {"type A-1\nend\n", "line 1: type name \"A-1\" is not letters and digits"},
      {"type A\nkillmove weaponKind=1 magic=0 weight=1\nend\n", "line 2: a killing move without its scene's path"},
      {"type A\nkillmove path=s weaponKind=4 magic=0 weight=1\nend\n",
       "line 2: killing-move weapon kind 4 is not 1 to 3"},
      {"type A\nkillmove path=s weaponKind=1 magic=2 weight=1\nend\n", "line 2: killing-move magic 2 is not 0 or 1"},
      {"type A\nkillmove path=\"a b weaponKind=1\nend\n", "line 2: a quote not closed"},
      {"type A\nkillmove path=s weapon=1\nend\n", "line 2: unknown field \"weapon\""},
  };
  for (const Case& c : cases) {
    // Starts with one element, so that the emptiness check below proves a failed parse clears what
    // the caller passed in.
    std::vector<EtuneType> out(1);
    std::string error;
    EXPECT_EQ(0, ETUNE_parse(c.text, &out, &error)) << c.text;
    // The whole message is compared, so a change to the tool's wording has to be made here as
    // well.
    EXPECT_EQ(c.error, error) << c.text;
    EXPECT_TRUE(out.empty());
  }
  std::vector<EtuneType> out;
  std::string error;
  // The accepted counterpart: a comment may follow a statement on its line, and a negative integer
  // is valid.
  ASSERT_EQ(1, ETUNE_parse("type A # the first\nlevel health=3 maxAlerts=-1\nend\n", &out, &error)) << error;
  ASSERT_EQ(1u, out.size());
  EXPECT_FLOAT_EQ(3.0f, out[0].levels[0].health);
  EXPECT_EQ(-1, out[0].levels[0].maxAlerts);
  // A field the text does not name comes out as 0, so leaving one out of a row is the same as
  // writing zero.
  EXPECT_EQ(0.0f, out[0].levels[0].scale);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
