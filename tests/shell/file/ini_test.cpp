/*
 * Feeds short INI texts to FILE_parseIni and compares what its callbacks receive with the expected
 * lines, then tries ini_readToken on its own. The callbacks take nothing but the parsed line, so
 * they leave their results in globals that have to be reset before a parse. Section and key lines
 * both go through record, which turns each into one string; parse clears the list, runs the parser
 * and returns a copy.
 */
#include "shell/file/ini.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/file_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using IniTest = FileLayerTest;

// Each line a callback received: "[" for a section line or "K" for a key
// line, then the name and the values, each behind a "|".
std::vector<std::string> g_lines;
// Negative lets a parse run to its end; otherwise record answers nonzero once g_lines holds this
// many rows. A test that sets it has to put -1 back, because later tests share it.
int g_stopAfter = -1;

// The row is stored before the stop test, so the line that stops the parse is still recorded. The
// count is of rows since g_lines was last cleared.
int record(const char* kind, IniLine* line) {
  std::string row = kind;
  row += line->name;
  for (int i = 0; i < line->count; ++i) row += std::string("|") + line->values[i];
  g_lines.push_back(row);
  return g_stopAfter >= 0 && static_cast<int>(g_lines.size()) >= g_stopAfter;
}
int onSection(IniLine* line) { return record("[", line); }
int onKey(IniLine* line) { return record("K", line); }

std::vector<std::string> parse(const std::string& text, int* sections = nullptr) {
  g_lines.clear();
  int n = FILE_parseIni(text.data(), static_cast<int32_t>(text.size()), onSection, onKey);
  if (sections) *sections = n;
  return g_lines;
}

// The tail of a row with n empty values: emptyValues(2) is "||". The semicolon case needs 31,
// because that line reports 32 values with only the first one filled.
std::string emptyValues(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "|";
  return s;
}

TEST_F(IniTest, LinesOfKeysValuesAndSections) {
  std::string values33 = "k";
  std::string expect32 = "Kk";
  // Writes 33 values but expects 32: v33 is dropped, and the key line after it must still be read
  // as its own line.
  for (int i = 1; i <= 33; ++i) {
    values33 += " v" + std::to_string(i);
    if (i <= 32) expect32 += "|v" + std::to_string(i);
  }
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"lines before the first section", "early = 1\n[video]\nwidth = 640\n", {"[video", "Kwidth|640"}},
      {"separators", "[s]\nkey = a, b, c\nkey a b c\nkey=a,b=c\n", {"[s", "Kkey|a|b|c", "Kkey|a|b|c", "Kkey|a|b|c"}},
      {"text after the bracket", "[options] x, y\n", {"[options|x|y"}},
      {"comments and blank lines", "[s]\n; note = 1\n\n   \n\t; indented\nk = v\n", {"[s", "Kk|v"}},
      {"quotes keep blanks and commas", "[s]\nk = \"a, b\" c\n", {"[s", "Kk|a, b|c"}},
      {"quotes run over line ends", "[s]\nk = \"one\ntwo\" next\nx = 1\n", {"[s", "Kk|one\ntwo|next", "Kx|1"}},
      {"an unterminated quote runs to the end", "[s]\nk = \"abc\nx = 1\n", {"[s", "Kk|abc\nx = 1\n"}},
      {"33 values give 32", "[s]\n" + values33 + "\nnext = 1\n", {"[s", expect32, "Knext|1"}},
      {"two commas give an empty value", "[s]\nk = a,,b\n", {"[s", "Kk|a||b"}},
      {"a byte from 0x80 ends the line", "[s]\nkey\xe9=1\n", {"[s", "Kkey", "K|1"}},
      {"quoted bytes from 0x80 are copied", "[s]\nk = \"\xe9t\xe9\"\n", {"[s", "Kk|\xe9t\xe9"}},
      {"a semicolon after values", "[s]\nk = a ; comment\n", {"[s", "Kk|a" + emptyValues(31)}},
      {"a tab ends a skipped line", "[s]\n; comment\tk = 1\n", {"[s", "Kk|1"}},
      {"a last line without line end", "[s]\nk = v", {"[s", "Kk|v"}},
      {"carriage returns", "[s]\r\nk = v\r\n\r\nj = w\r\n", {"[s", "Kk|v", "Kj|w"}},
      {"no section at all", "a = 1\nb = 2\n", {}},
      {"an empty section name", "[]\nk\n", {"[", "Kk"}},
      // A byte-order mark's bytes are from 0x80 up: they end their line
      // (without counting one), at the start of the text as elsewhere.
      {"a byte-order mark before the first section", "\xEF\xBB\xBF[s]\nk = v\n", {"[s", "Kk|v"}},
      {"a byte-order mark alone", "\xEF\xBB\xBF", {}},
      {"half a byte-order mark", "\xEF\xBB[s]\nk = v\n", {"[s", "Kk|v"}},
      {"a byte-order mark inside", "[s]\n\xEF\xBB\xBFk = v\n", {"[s", "Kk|v"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse(c.text), c.lines);
  }
}

// The lines after a byte-order mark keep the numbers they have in the file.
std::vector<int> g_numbers;
int recordNumber(IniLine* line) {
  g_numbers.push_back(line->number);
  return 0;
}

TEST_F(IniTest, LinesAfterAByteOrderMarkKeepTheirNumbers) {
  const std::string text = "\xEF\xBB\xBF[s]\n; note\nk = v\n\n[t]\r\nj = w\n";
  g_numbers.clear();
  EXPECT_EQ(FILE_parseIni(text.data(), static_cast<int32_t>(text.size()), recordNumber, recordNumber), 2);
  EXPECT_EQ(g_numbers, (std::vector<int>{1, 3, 5, 6}));
}

// Each value says whether a comma parted it from the token before it, so a
// reader can tell a decimal comma ("0,5") from two values written apart.
uint32_t g_commas;
int recordCommas(IniLine* line) {
  g_commas = line->commaBefore;
  return 0;
}

TEST_F(IniTest, ValuesSayWhetherACommaPartedThem) {
  // Bit i belongs to value i, counted from 0 after the name: "40, 0, 0" has commas before values 1
  // and 2, so 2 + 4 = 0x6. In "k, a = b" the comma comes before value 0 and gives 0x1.
  const struct {
    const char* text;
    uint32_t commas;
  } cases[] = {
      {"[s]\nk = 0,5\n", 0x2},        {"[s]\nk = 0 5\n", 0x0},          {"[s]\nk = 40, 0, 0\n", 0x6},
      {"[s]\nk, a = b\n", 0x1},       {"[s]\nk = \"a,b\" c\n", 0x0},    {"[s]\nk = a ,b\n", 0x2},
      {"[s]\nk = a,,b\n", 0x6},       {"[s]\nk = a\n[t]\nj = b\n", 0x0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No case expects all bits set, so a parse that never reaches the callback fails instead of
    // passing on the previous case's mask.
    g_commas = 0xffffffffu;
    FILE_parseIni(c.text, static_cast<int32_t>(std::strlen(c.text)), nullptr, recordCommas);
    EXPECT_EQ(g_commas, c.commas);
  }
}

TEST_F(IniTest, AnswersTheNumberOfSectionLines) {
  int sections = -1;
  parse("[a]\nk=1\n[b]\n[c]\n", &sections);
  EXPECT_EQ(sections, 3);
  parse("k = 1\n", &sections);
  EXPECT_EQ(sections, 0);
  EXPECT_EQ(FILE_parseIni(nullptr, 10, onSection, onKey), 0);
  EXPECT_EQ(FILE_parseIni("[a]", 0, onSection, onKey), 0);
  // Without callbacks the lines are only counted.
  EXPECT_EQ(FILE_parseIni("[a]\nk=1\n[b]\n", 12, nullptr, nullptr), 2);
}

TEST_F(IniTest, ACallbackStopsTheParse) {
  g_stopAfter = 2;
  int sections = 0;
  EXPECT_EQ(parse("[a]\nk = 1\nj = 2\n[b]\n", &sections), (std::vector<std::string>{"[a", "Kk|1"}));
  EXPECT_EQ(sections, 1);
  g_stopAfter = -1;
}

TEST_F(IniTest, LongTokensAreCutToTheirSlot) {
  std::string longName(300, 'n');
  std::string longValue(200, 'v');
  // Name and value both keep 127 characters. The surplus is thrown away and does not become
  // another value: "after" follows directly.
  std::vector<std::string> lines = parse("[" + longName + "]\nk = " + longValue + " after\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[" + std::string(127, 'n'));
  EXPECT_EQ(lines[1], "Kk|" + std::string(127, 'v') + "|after");
}

TEST(IniToken, ReadsOneTokenAndItsSeparator) {
  const std::string text = "  alpha = beta\n";
  const char* end = text.data() + text.size();
  char slot[INI_TOKEN_SIZE];
  int eol = -1;
  const char* p = ini_readToken(text.data(), slot, &eol, end);
  EXPECT_STREQ(slot, "alpha");
  EXPECT_EQ(eol, 0);
  EXPECT_EQ(*p, 'b');
  p = ini_readToken(p, slot, &eol, end);
  EXPECT_STREQ(slot, "beta");
  EXPECT_EQ(eol, 1);
  EXPECT_EQ(*p, '\n');
  // Passing p as its own end makes the range empty, which gives an empty token with eol set.
  p = ini_readToken(p, slot, &eol, p);
  EXPECT_STREQ(slot, "");
  EXPECT_EQ(eol, 1);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
