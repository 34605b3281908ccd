// The HUD's texts and timers: the challenge clock through string 579 with
// its clamp, the checked formatting of table texts (a text with conversions
// other than the call's is shown as written) and the demo tables' HUD texts.
#include "frontend/hud/hud.h"

#include <fstream>
#include <sstream>

#include "frontend/hud/hud_fixture.h"
#include "shell/core/str.h"

namespace EMBER_TEST_FILE {

namespace {

using HudText = HudUp;

TEST_F(HudText, TheChallengeClockShowsMinutesAndSeconds) {
  struct Case {
    float seconds;
    const char* shown;
  };
  // Seconds are cut, not rounded: 125.7 is 2 minutes and 5 whole seconds, and 59.99 stays at 0:59.
  // 6000 would be 100:00, so it stops at 99:59. The 1e30f cases lie beyond any 32-bit integer and
  // NaN fails every ordered comparison, so both must be caught before a conversion to integer.
  const Case cases[] = {{125.7f, "2:05"}, {59.99f, "0:59"}, {0.0f, "0:00"},         {-3.0f, "0:00"},
                        {6000.0f, "99:59"}, {1e30f, "99:59"}, {-1e30f, "0:00"}, {NAN, "0:00"}};
  HUD_showChalTimer(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    HUD_setChalTime(c.seconds);
    frame(16);
    EXPECT_TRUE(shown("CLOC"));
    EXPECT_EQ(c.shown, hudText("CLOC"));
  }
  // Visibility is read after another frame, as the text was above.
  HUD_showChalTimer(0);
  frame(16);
  EXPECT_FALSE(shown("CLOC"));
}

TEST_F(HudText, TableTextsAreFilledOnlyWithTheirOwnConversions) {
  struct Case {
    const char16_t* text;
    const char* shown;
  };
  // The call supplies two integers, so only a text with exactly two %d may be filled. %s or %n
  // would take an integer as a pointer, and %*d would use up an extra argument for its width. %%
  // takes no argument, so that text still passes and prints one percent sign.
  const Case cases[] = {{u"%d/%d", "3/12"}, {u"%s%n%d", "%s%n%d"}, {u"%d", "%d"}, {u"%d/%d/%d", "%d/%d/%d"},
                        {u"%*d/%d", "%*d/%d"}, {u"100%% %d/%d", "100% 3/12"}, {u"%x/%d", "%x/%d"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    std::vector<TdbEntry> table = {{156, c.text}};
    std::vector<uint8_t> bytes = TDB_write(table);
    writeText("one.tdb", std::string(bytes.begin(), bytes.end()));
    ASSERT_NE(nullptr, LANG_loadDatabase(path("one.tdb").c_str(), 1));
    char16_t out[HUD_TEXT_SIZE];
    HUD_formatNumbers(out, 156, 3, 12);
    EXPECT_EQ(c.shown, hudtest::narrow(out));
  }
  // A notice format with a number conversion shows as written.
  std::vector<TdbEntry> table = {{480, u"Found %d"}, {449, u"armour"}};
  std::vector<uint8_t> bytes = TDB_write(table);
  writeText("two.tdb", std::string(bytes.begin(), bytes.end()));
  ASSERT_NE(nullptr, LANG_loadDatabase(path("two.tdb").c_str(), 1));
  // Type 8 with value 4 builds its notice from format 480 and name 449. The name is text, so %d
  // does not fit and "armour" never appears.
  MSG_send("HUD_SET_PICKUP", static_cast<void*>(player_), 8, 4);
  EXPECT_EQ("Found %d", noticeText());
}

TEST_F(HudText, TheDemoTablesHudTextsPassTheirCheck) {
  std::map<int32_t, std::u16string> texts;
  for (const auto& f : std::filesystem::directory_iterator(std::string(EMBER_TEST_DATA) + "/../../data/global/text")) {
    std::ifstream in(f.path());
    std::stringstream source;
    source << in.rdbuf();
    std::vector<TdbEntry> entries;
    std::string error;
    ASSERT_EQ(1, TDB_fromText(source.str(), &entries, &error)) << f.path() << ": " << error;
    // emplace keeps the first text read for an id; later duplicates are ignored.
    for (const TdbEntry& e : entries) texts.emplace(e.id, e.text);
  }
  int32_t count = 0;
  const HudFormat* formats = HUD_formats(&count);
  // An empty list would let the loop pass without checking anything.
  ASSERT_GT(count, 0);
  for (int32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(formats[i].id);
    auto it = texts.find(formats[i].id);
    ASSERT_NE(texts.end(), it);
    EXPECT_EQ(1, STR_formatMatches(it->second.c_str(), formats[i].conversions));
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
