// String tables: the lookup order over the current and the loaded tables,
// the fallback, the 8-bit and UTF-16 conversions, the writer's round trip
// and the refusal of damaged tables.
#include "ui/text/lang.h"

#include <gtest/gtest.h>

#include <cstring>

#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "ui/text/lang_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using langtest::text;

TEST_F(LangTest, CurrentTableFirstThenLoadedTablesInLoadOrder) {
  ASSERT_NE(nullptr, LANG_loadDatabase(table("a.tdb", {{1, u"loaded A one"}, {2, u"loaded A two"}}).c_str(), 0));
  ASSERT_NE(nullptr, LANG_loadDatabase(table("b.tdb", {{2, u"loaded B two"}, {3, u"loaded B three"}}).c_str(), 0));
  ASSERT_NE(nullptr, LANG_loadDatabase(table("c.tdb", {{1, u"current one"}}).c_str(), 1));
  struct Case {
    int32_t id;
    std::u16string expected;
  };
  const Case cases[] = {
      {1, u"current one"},              // current and loaded: the current one
      {2, u"loaded A two"},             // two loaded tables: the first loaded
      {3, u"loaded B three"},           // only in the second loaded table
      {4, u"Error: String not Found"},  // in none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.expected, text(LANG_getString(c.id)));
  }
}

TEST_F(LangTest, FirstEntryOfAnIdWinsInsideATable) {
  ASSERT_NE(nullptr, LANG_loadDatabase(table("t.tdb", {{7, u"first"}, {7, u"second"}}).c_str(), 1));
  EXPECT_EQ(u"first", text(LANG_getString(7)));
}

TEST_F(LangTest, MakeCurrentReplacesAndFreesTheOldCurrentAndKeepsTheLoaded) {
  TextDatabase* loaded = LANG_loadDatabase(table("l.tdb", {{5, u"loaded five"}}).c_str(), 0);
  TextDatabase* first = LANG_loadDatabase(table("c1.tdb", {{1, u"old current"}, {5, u"old five"}}).c_str(), 1);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, LANG_getCurrent());
  TextDatabase* second = LANG_loadDatabase(table("c2.tdb", {{2, u"new current"}}).c_str(), 1);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(second, LANG_getCurrent());
  // The old table's texts are gone with it (a read of them is caught by the
  // sanitizer); its ids fall through to the loaded table.
  EXPECT_EQ(u"Error: String not Found", text(LANG_getString(1)));
  EXPECT_EQ(u"loaded five", text(LANG_getString(5)));
  EXPECT_EQ(loaded, LANG_getLoaded());
  EXPECT_EQ(nullptr, loaded->next);
  EXPECT_EQ(u"new current", text(LANG_getString(2)));
}

TEST_F(LangTest, SkipMovesTheIndexAndCountZeroAnswersNothing) {
  const std::vector<uint8_t> plain = TDB_write({{9, u"nine"}}, 0);
  const std::vector<uint8_t> skipped = TDB_write({{9, u"nine"}}, 3);
  ASSERT_EQ(plain.size() + 12, skipped.size());
  EXPECT_EQ(0, std::memcmp(plain.data() + 36, skipped.data() + 48, plain.size() - 36));
  TextDatabase* t = LANG_loadDatabase(put("s.tdb", skipped).c_str(), 0);
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(t->image + 48, t->index);
  EXPECT_EQ(u"nine", text(LANG_getString(9)));

  ASSERT_NE(nullptr, LANG_loadDatabase(table("empty.tdb", {}).c_str(), 1));
  EXPECT_EQ(0, LANG_getCurrent()->count);
  EXPECT_EQ(u"Error: String not Found", text(LANG_getString(0)));
}

TEST_F(LangTest, AfterUnloadAllEveryIdGivesTheFallback) {
  std::vector<TdbEntry> entries;
  for (int32_t id = 1; id <= 1000; id += 3) entries.push_back({id, u"text"});
  ASSERT_NE(nullptr, LANG_loadDatabase(table("c.tdb", entries).c_str(), 1));
  ASSERT_NE(nullptr, LANG_loadDatabase(table("l.tdb", entries).c_str(), 0));
  LANG_unloadAll();
  EXPECT_EQ(nullptr, LANG_getCurrent());
  EXPECT_EQ(nullptr, LANG_getLoaded());
  EXPECT_TRUE(LANG_getFlags() & LANG_F_FALLBACK);
  int wrong = 0;
  for (int32_t id = 1; id <= 1000; ++id) wrong += text(LANG_getString(id)) != u"Error: String not Found";
  EXPECT_EQ(0, wrong);
}

TEST_F(LangTest, AnUnreadableFileChangesNothing) {
  ASSERT_NE(nullptr, LANG_loadDatabase(table("c.tdb", {{1, u"one"}}).c_str(), 1));
  TextDatabase* current = LANG_getCurrent();
  EXPECT_EQ(nullptr, LANG_loadDatabase("missing.tdb", 1));
  EXPECT_EQ(nullptr, LANG_loadDatabase(nullptr, 0));
  EXPECT_EQ(current, LANG_getCurrent());
  EXPECT_EQ(nullptr, LANG_getLoaded());
  EXPECT_EQ(u"one", text(LANG_getString(1)));
}

TEST_F(LangTest, ConversionsKeepLowBytesAndWidenBytes) {
  char* ascii = LANG_toAscii(u"A\u0142B");
  ASSERT_NE(nullptr, ascii);
  EXPECT_STREQ("ABB", ascii);  // 0x42 is the low byte of U+0142
  MEM_free(ascii);
  char16_t* wide = LANG_toWide("\xe9z");
  ASSERT_NE(nullptr, wide);
  EXPECT_EQ(u"\u00e9z", text(wide));
  MEM_free(wide);
  EXPECT_EQ(nullptr, LANG_toAscii(nullptr));
  EXPECT_EQ(nullptr, LANG_toWide(nullptr));
}

TEST_F(LangTest, TheWriterRoundTripsUtf16TextsAndOffsets) {
  const std::vector<TdbEntry> entries = {
      {-5, u"negative id"}, {0, u""}, {40000, u"line\nbreak"}, {12, u"\u00e9\u00df\U0001F600"}};
  const std::vector<uint8_t> bytes = TDB_write(entries, 2);
  std::vector<uint8_t> image = bytes;
  TextDatabase t = {};
  uint32_t bad = 99;
  ASSERT_EQ(1, LANG_parseDatabase(image.data(), static_cast<uint32_t>(image.size()), &t, &bad));
  EXPECT_EQ(4, t.count);
  EXPECT_EQ(0u, bad);
  // Offsets count 16-bit units: the second string starts after "negative id" and its 0.
  EXPECT_EQ(12u, BYTES_getU32(t.index + 8 + 4));
  for (const TdbEntry& e : entries) EXPECT_EQ(e.text, text(LANG_findInDatabase(&t, e.id)));
  EXPECT_EQ(nullptr, LANG_findInDatabase(&t, 1));
}

TEST(TdbText, LinesEscapesAndErrors) {
  std::vector<TdbEntry> entries;
  std::string error;
  ASSERT_EQ(1, TDB_fromText("# comment\n\n5\tFive\\nlines\r\n-2\t\xc3\xa9t\xc3\xa9 \\\\ \\t\n7\t\n", &entries, &error));
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ(5, entries[0].id);
  EXPECT_EQ(u"Five\nlines", entries[0].text);
  EXPECT_EQ(-2, entries[1].id);
  EXPECT_EQ(u"\u00e9t\u00e9 \\ \t", entries[1].text);
  EXPECT_EQ(u"", entries[2].text);
  struct Bad {
    const char* text;
    const char* error;
  };
  const Bad bad[] = {
      {"5 no tab\n", "line 1: no tab after the id"},
      {"1\tok\nx5\tid\n", "line 2: the id \"x5\" is not a 32-bit number"},
      {"99999999999\tbig\n", "line 1: the id \"99999999999\" is not a 32-bit number"},
      {"1\tbad \\q\n", "line 1: unknown escape"},
      {"1\t\xc3\n", "line 1: the text is not UTF-8"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    EXPECT_EQ(0, TDB_fromText(b.text, &entries, &error));
    EXPECT_EQ(b.error, error);
  }
}

// Each damaged table is refused whole with one debug line naming the file
// and the offset of the field found wrong; the tables loaded before answer
// as they did.
struct Damage {
  TdbDamage damage;
  const char* name;
  uint32_t offset;  // of the field found wrong, in a table of three entries with skip 1
};

class DamagedTables : public LangTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedTables, AreRefusedAndTheTablesBeforeStayAnswering) {
  ASSERT_NE(nullptr, LANG_loadDatabase(table("current.tdb", {{1, u"current"}}).c_str(), 1));
  ASSERT_NE(nullptr, LANG_loadDatabase(table("loaded.tdb", {{2, u"loaded"}}).c_str(), 0));
  TextDatabase* current = LANG_getCurrent();
  const std::vector<TdbEntry> entries = {{3, u"three"}, {4, u"four"}, {5, u"five"}};
  const std::string name = put(GetParam().name, TDB_damage(TDB_write(entries, 1), GetParam().damage));
  flushDebug();
  langtest::debugLines().clear();
  for (int32_t makeCurrent : {1, 0}) EXPECT_EQ(nullptr, LANG_loadDatabase(name.c_str(), makeCurrent));
  EXPECT_EQ(current, LANG_getCurrent());
  EXPECT_EQ(nullptr, LANG_getLoaded()->next);
  EXPECT_EQ(u"current", text(LANG_getString(1)));
  EXPECT_EQ(u"loaded", text(LANG_getString(2)));
  EXPECT_EQ(u"Error: String not Found", text(LANG_getString(3)));
  const std::string line =
      "LANG: " + name + " refused: damaged at offset " + std::to_string(GetParam().offset) + "\n";
  EXPECT_EQ(std::vector<std::string>({line, line}), flushDebug());
}

// Index at 40, entries of 8 bytes: the last entry's offset field is at 60.
INSTANTIATE_TEST_SUITE_P(Tdb, DamagedTables,
                         ::testing::Values(Damage{TDB_OFFSET_PAST_POOL, "past.tdb", 60},
                                           Damage{TDB_UNTERMINATED_LAST, "unterminated.tdb", 60},
                                           Damage{TDB_COUNT_TOO_LARGE, "count.tdb", 28},
                                           Damage{TDB_NEGATIVE_SKIP, "skip.tdb", 32}),
                         [](const auto& info) { return std::string(info.param.name).substr(0, 4); });

TEST(TdbParse, BudgetEdges) {
  // A pool of odd size is cut to whole units; an offset on the cut byte is outside.
  std::vector<uint8_t> odd = TDB_write({{1, u"a"}});
  odd.push_back(0x41);
  TextDatabase t = {};
  ASSERT_EQ(1, LANG_parseDatabase(odd.data(), static_cast<uint32_t>(odd.size()), &t, nullptr));
  EXPECT_EQ(2u, t.poolUnits);
  BYTES_putU32(odd.data() + 40, 2);
  uint32_t bad = 0;
  EXPECT_EQ(0, LANG_parseDatabase(odd.data(), static_cast<uint32_t>(odd.size()), &t, &bad));
  EXPECT_EQ(40u, bad);
  // A negative offset, a header cut short, a count whose index runs past the end.
  std::vector<uint8_t> negative = TDB_write({{1, u"a"}});
  BYTES_putU32(negative.data() + 40, 0xFFFFFFFFu);
  EXPECT_EQ(0, LANG_parseDatabase(negative.data(), static_cast<uint32_t>(negative.size()), &t, &bad));
  EXPECT_EQ(40u, bad);
  std::vector<uint8_t> shortHeader(35, 0);
  EXPECT_EQ(0, LANG_parseDatabase(shortHeader.data(), 35, &t, &bad));
  std::vector<uint8_t> huge = TDB_write({});
  BYTES_putU32(huge.data() + 28, 0x7FFFFFFF);
  EXPECT_EQ(0, LANG_parseDatabase(huge.data(), static_cast<uint32_t>(huge.size()), &t, &bad));
  EXPECT_EQ(28u, bad);
  BYTES_putU32(huge.data() + 28, 0);
  BYTES_putU32(huge.data() + 32, 0x7FFFFFFF);
  EXPECT_EQ(0, LANG_parseDatabase(huge.data(), static_cast<uint32_t>(huge.size()), &t, &bad));
  EXPECT_EQ(32u, bad);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
