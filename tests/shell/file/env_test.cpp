/*
 * Exercises a table of named text variables through set, get, remove, walk and text expansion. The
 * table is shared state: ENV_open has to run before a set can succeed, and a walk passes each
 * returned entry back in to reach the next. Names are matched without regard to case, and refusals
 * come back as distinct error codes that leave the stored values as they were. Expansion is tested
 * as a single pass over the text, including where it stops for lack of room, and a last test reads
 * from four threads during changes.
 */
#include "shell/file/env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "shell/file_fixture.h"
#include "shell/core/hash.h"

namespace EMBER_TEST_FILE {

namespace {

using EnvTest = FileLayerTest;

std::string repeat(char c, size_t n) { return std::string(n, c); }

TEST_F(EnvTest, SetRefusesNamesAndValuesOutsideTheLimits) {
  struct Case {
    std::string name;
    std::string value;
    int result;
  };
  // The pairs sit on both sides of each limit: 31 characters of name pass and 32 fail, 127
  // characters of value pass and 128 fail.
  const Case cases[] = {
      {repeat('N', 31), "v", ENV_OK},
      {repeat('M', 32), "v", ENVERROR_VAR_NAME_TOO_LONG},
      {"", "v", ENVERROR_VAR_NAME_ZERO},
      {"LONGVALUE", repeat('v', 127), ENV_OK},
      {"TOOLONGVALUE", repeat('v', 128), ENVERROR_VALUE_TOO_LONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    EXPECT_EQ(ENV_set(c.name.c_str(), c.value.c_str()), c.result);
    const char* got = ENV_get(c.name.c_str());
    if (c.result == ENV_OK) {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(std::string(got), c.value);
    } else {
      // A refused set must leave nothing behind, so looking up the same name finds no entry.
      EXPECT_EQ(got, nullptr);
    }
  }
  EXPECT_EQ(ENV_set(nullptr, "v"), ENVERROR_VAR_NAME_ZERO);
  EXPECT_EQ(ENV_remove(repeat('M', 32).c_str()), ENVERROR_VAR_NAME_TOO_LONG);
}

TEST_F(EnvTest, NamesAreCaseBlindAndReportedInCapitals) {
  ASSERT_EQ(ENV_set("global", "data/global"), ENV_OK);
  ASSERT_NE(ENV_get("GLOBAL"), nullptr);
  EXPECT_STREQ(ENV_get("GLOBAL"), "data/global");
  EXPECT_STREQ(ENV_get("Global"), "data/global");

  const char* name = nullptr;
  const char* value = nullptr;
  // Passing null starts the walk. The name was set as "global" but comes back as "GLOBAL", so
  // callers must not expect their own spelling.
  HashEntry* it = ENV_next(nullptr, &name, &value);
  ASSERT_NE(it, nullptr);
  EXPECT_STREQ(name, "GLOBAL");
  EXPECT_STREQ(value, "data/global");
  EXPECT_EQ(ENV_next(it, &name, &value), nullptr);
}

TEST_F(EnvTest, ReplacingKeepsTheCountAndAnEmptyValueIsEmptyText) {
  ASSERT_EQ(ENV_set("ROOT", "old"), ENV_OK);
  ASSERT_EQ(ENV_set("root", "new"), ENV_OK);
  EXPECT_STREQ(ENV_get("ROOT"), "new");
  ASSERT_EQ(ENV_set("EMPTY", nullptr), ENV_OK);
  EXPECT_STREQ(ENV_get("EMPTY"), "");

  int seen = 0;
  // Both output pointers may be null when only counting. The count is 2: ROOT once, although it
  // was set twice, and EMPTY.
  for (HashEntry* it = ENV_next(nullptr, nullptr, nullptr); it; it = ENV_next(it, nullptr, nullptr)) ++seen;
  EXPECT_EQ(seen, 2);
}

TEST_F(EnvTest, FiftyVariablesFillTheTableUntilOneIsRemoved) {
  for (int i = 0; i < ENV_MAX_VARS; ++i)
    ASSERT_EQ(ENV_set(("VAR" + std::to_string(i)).c_str(), "x"), ENV_OK) << i;
  EXPECT_EQ(ENV_set("VAR50", "x"), ENVERROR_TABLE_FULL);
  // Even replacing an existing variable is refused while the table is full.
  EXPECT_EQ(ENV_set("VAR7", "y"), ENVERROR_TABLE_FULL);
  // The refused replacement must not have touched the old value.
  EXPECT_STREQ(ENV_get("VAR7"), "x");

  EXPECT_EQ(ENV_remove("var7"), ENV_OK);
  EXPECT_EQ(ENV_get("VAR7"), nullptr);
  EXPECT_EQ(ENV_remove("VAR7"), ENVERROR_CANT_FIND_VAR);
  EXPECT_EQ(ENV_set("VAR50", "z"), ENV_OK);
  EXPECT_STREQ(ENV_get("VAR50"), "z");
}

TEST_F(EnvTest, ManySetsAndRemovesKeepTheTableWorking) {
  // Removals leave deleted slots in the hash table; it must keep finding,
  // adding and refusing correctly however many pile up.
  for (int round = 0; round < 400; ++round) {
    // Sixty names take turns, so round 60 sets TEMP0 again after its removal. At most one of them
    // is stored at a time, so the table must never report itself full here.
    std::string name = "TEMP" + std::to_string(round % 60);
    ASSERT_EQ(ENV_set(name.c_str(), "v"), ENV_OK) << round;
    ASSERT_EQ(ENV_remove(name.c_str()), ENV_OK) << round;
  }
  ASSERT_EQ(ENV_set("KEPT", "k"), ENV_OK);
  // A search for an absent name has to end even when it meets many deleted slots.
  EXPECT_EQ(ENV_get("MISSING"), nullptr);
  EXPECT_STREQ(ENV_get("KEPT"), "k");
}

TEST_F(EnvTest, NothingWorksBeforeTheTableIsOpen) {
  ENV_close();
  ENV_init();
  EXPECT_EQ(ENV_get("ROOT"), nullptr);
  EXPECT_EQ(ENV_remove("ROOT"), ENVERROR_CANT_FIND_VAR);
  // A set on a table that is not open gives the same code as removing an unknown name, not a code
  // of its own.
  EXPECT_EQ(ENV_set("ROOT", "x"), ENVERROR_CANT_FIND_VAR);
  EXPECT_EQ(ENV_next(nullptr, nullptr, nullptr), nullptr);
  ENV_open();
  EXPECT_EQ(ENV_set("ROOT", "x"), ENV_OK);
}

TEST_F(EnvTest, OnePassOfExpansion) {
  ASSERT_EQ(ENV_set("GLOBAL", "data/global"), ENV_OK);
  ASSERT_EQ(ENV_set("NESTED", "$(GLOBAL)/sub"), ENV_OK);
  struct Case {
    const char* in;
    const char* out;
    int result;
  };
  // The result tells whether something was replaced, not whether the name was known: an unknown or
  // empty name becomes empty text and still gives 1.
  const Case cases[] = {
      {"plain/path", "plain/path", 0},
      {"$(GLOBAL)/a.lua", "data/global/a.lua", 1},
      {"$(global)/a.lua", "data/global/a.lua", 1},
      {"$(NESTED)/b", "$(GLOBAL)/sub/b", 1},  // one pass only
      {"$(UNKNOWN)/x", "/x", 1},
      {"$()x", "x", 1},
      {"a/$(GLOBAL", "a/$(GLOBAL", 0},  // no ")": the pass ends with 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    char out[ENV_PATH_SIZE];
    EXPECT_EQ(ENV_expand(c.in, out), c.result);
    EXPECT_STREQ(out, c.out);
  }
}

TEST_F(EnvTest, ExpansionNeverWritesPast259Characters) {
  std::string value(100, 'v');
  ASSERT_EQ(ENV_set("BIG", value.c_str()), ENV_OK);
  char out[ENV_PATH_SIZE];
  int overflow = 0;
  // Two values fit, the third does not and is left out.
  env_expandPass("$(BIG)$(BIG)$(BIG)", out, &overflow);
  // Two values make 200 characters; the third would make 300, so it is dropped whole, whereas
  // plain text is cut at the limit.
  EXPECT_EQ(std::strlen(out), 200u);
  EXPECT_EQ(overflow, 1);
  // Plain text stops at 259 characters.
  std::string longText(300, 'a');
  env_expandPass(longText.c_str(), out, &overflow);
  EXPECT_EQ(std::strlen(out), 259u);
  EXPECT_EQ(overflow, 1);
  // The flag still holds 1 from the call before, so this shows that a pass that fits resets it to
  // 0.
  env_expandPass("short", out, &overflow);
  EXPECT_EQ(overflow, 0);
}

TEST_F(EnvTest, WorkerThreadsQueryWhileTheMainThreadSets) {
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(ENV_set(("FIXED" + std::to_string(i)).c_str(), std::to_string(i).c_str()), ENV_OK);
  std::vector<std::thread> workers;
  // One counter per worker, so no two threads write the same element; they are read only after the
  // joins.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([t, &wrong] {
      for (int round = 0; round < 2000; ++round) {
        int i = (round + t) % 20;
        std::string name = "fixed" + std::to_string(i);
        // The text is read after ENV_get has returned, so it must stay intact while the main
        // thread changes another variable.
        const char* v = ENV_get(name.c_str());
        if (!v || std::string(v) != std::to_string(i)) ++wrong[t];
        char out[ENV_PATH_SIZE];
        ENV_expand(("$(" + name + ")/x").c_str(), out);
        if (std::string(out) != std::to_string(i) + "/x") ++wrong[t];
      }
    });
  }
  for (int round = 0; round < 2000; ++round) {
    ASSERT_EQ(ENV_set("CHANGING", std::to_string(round).c_str()), ENV_OK);
    // Removing on every third round mixes fresh additions with replacements: round 1 adds, round 2
    // replaces, round 3 replaces and then removes.
    if (round % 3 == 0) {
      ASSERT_EQ(ENV_remove("CHANGING"), ENV_OK);
    }
  }
  for (std::thread& w : workers) w.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

}  // namespace

}  // namespace EMBER_TEST_FILE
