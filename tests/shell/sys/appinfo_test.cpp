/*
 * Checks the application record, which starts from the user's locale and is then changed by whole
 * records, by a preset or by single setters, and the start-up settings beside it. Init reads LANG,
 * so a test sets the variable before calling sys_appInfoInit(). A preset is held back until
 * sys_appInfoStart(), while SYS_setAppInfo() acts at once. The state is global, so the fixture
 * clears it around each test.
 */
#include <gtest/gtest.h>

#include "locale_env.h"
#include "shell/sys/appinfo.h"
#include "shell/sys/settings.h"

namespace EMBER_TEST_FILE {

namespace {

class AppInfoTest : public LocaleEnv {
 protected:
  void SetUp() override {
    LocaleEnv::SetUp();
    sys_clearSettings();
  }
  void TearDown() override {
    sys_appInfoClear();
    sys_shutdownSettings();
    LocaleEnv::TearDown();
  }
};

TEST_F(AppInfoTest, DefaultsFromTheUserLocale) {
  // The video standard follows the country: 6, 7 and the unknown country give NTSC, the other rows
  // PAL.
  const struct {
    const char* lang;
    int32_t country, territory, video;
  } cases[] = {
      {"en_GB.UTF-8", 0, 0, VIDEO_PAL},
      {"ja_JP", 6, 2, VIDEO_NTSC},
      {"de_DE", 2, 0, VIDEO_PAL},
      {"fr_FR", 1, 0, VIDEO_PAL},
      {"es_ES", 4, 0, VIDEO_PAL},
      {"it_IT", 3, 0, VIDEO_PAL},
      {"ko_KR", 7, 3, VIDEO_NTSC},
      {"C", 0, 0, VIDEO_PAL},               // neutral
      {"ru_RU", COUNTRY_UNKNOWN, 5, VIDEO_NTSC},  // not in the table
  };
  for (const auto& c : cases) {
    setenv("LANG", c.lang, 1);
    // Init is repeated without a clear in between and must replace what the previous row left.
    sys_appInfoInit();
    AppInfo info;
    SYS_getAppInfo(&info);
    EXPECT_EQ(info.country, c.country) << c.lang;
    EXPECT_EQ(info.language, c.country) << c.lang;  // the country code doubles as the language
    EXPECT_EQ(info.territory, c.territory) << c.lang;
    EXPECT_EQ(info.videoStandard, c.video) << c.lang;
    EXPECT_STREQ(info.title, "Working Title - TVK");
    // The locale gives no short name; it stays null until the application supplies one.
    EXPECT_EQ(info.shortName, nullptr);
  }
}

// 0x0409 gives the same country as 0x09, so the bits above the primary language are ignored. Zero
// counts as neutral and gives 0, whereas a language missing from the table gives COUNTRY_UNKNOWN.
TEST_F(AppInfoTest, LanguageNumbersToCountries) {
  EXPECT_EQ(sys_countryOfLanguage(0x09), 0);
  EXPECT_EQ(sys_countryOfLanguage(0x0409), 0);  // only the primary language counts
  EXPECT_EQ(sys_countryOfLanguage(0x12), 7);
  EXPECT_EQ(sys_countryOfLanguage(0x00), 0);
  EXPECT_EQ(sys_countryOfLanguage(0x19), COUNTRY_UNKNOWN);
}

TEST_F(AppInfoTest, ApplyingARecord) {
  setenv("LANG", "en_GB", 1);
  sys_appInfoInit();
  const struct {
    int32_t territory, country, language, video;
    int32_t wantTerritory, wantCountry, wantLanguage, wantVideo;
  } cases[] = {
      // 14 keeps each value; for the video standard it takes the country's.
      {APPINFO_KEEP, APPINFO_KEEP, APPINFO_KEEP, APPINFO_KEEP, 0, 0, 0, VIDEO_PAL},
      {APPINFO_KEEP, 3, APPINFO_KEEP, APPINFO_KEEP, 0, 3, 0, VIDEO_PAL},
      {1, 5, 5, APPINFO_KEEP, 1, 5, 5, VIDEO_NTSC},
      {APPINFO_KEEP, 99, APPINFO_KEEP, APPINFO_KEEP, 1, 99, 5, VIDEO_NTSC},
      {APPINFO_KEEP, 3, APPINFO_KEEP, 7, 1, 3, 5, 7},  // any other value is copied
  };
  // The rows build on each other, so their order matters. The third stores territory 1 and
  // language 5, which the fourth and fifth keep; the fourth changes only the country to 99 and so
  // gets NTSC.
  for (const auto& c : cases) {
    AppInfo in = {"Title", "Short", c.territory, c.country, c.language, c.video, "today"};
    SYS_setAppInfo(&in);
    AppInfo out;
    SYS_getAppInfo(&out);
    EXPECT_EQ(out.territory, c.wantTerritory);
    EXPECT_EQ(out.country, c.wantCountry);
    EXPECT_EQ(out.language, c.wantLanguage);
    EXPECT_EQ(out.videoStandard, c.wantVideo);
    EXPECT_STREQ(SYS_getAppName(), "Short");
    EXPECT_STREQ(out.buildDate, "today");
  }
  SYS_setAppInfo(nullptr);  // changes nothing
  // Country 3 is what the last row stored.
  EXPECT_EQ(SYS_getCountry(), 3);
}

TEST_F(AppInfoTest, PresetWaitsForTheSecondPass) {
  setenv("LANG", "de_DE", 1);
  sys_appInfoInit();
  AppInfo preset = {"Game", "GameShort", APPINFO_KEEP, 6, APPINFO_KEEP, APPINFO_KEEP, nullptr};
  SYS_presetAppInfo(&preset);
  // Still the country from de_DE; the preset has been noted but not applied.
  EXPECT_EQ(SYS_getCountry(), 2);
  EXPECT_EQ(SYS_getAppName(), nullptr);
  sys_appInfoStart();
  EXPECT_EQ(SYS_getCountry(), 6);
  // The preset keeps the language, so it stays at the locale's 2 although the country has become
  // 6.
  EXPECT_EQ(SYS_getLanguage(), 2);
  EXPECT_STREQ(SYS_getAppName(), "GameShort");
  AppInfo out;
  SYS_getAppInfo(&out);
  // The kept video standard is worked out from the new country 6, not from the PAL of country 2.
  EXPECT_EQ(out.videoStandard, VIDEO_NTSC);
}

TEST_F(AppInfoTest, SettersStoreCodesAsTheyAre) {
  sys_appInfoInit();
  // In a record 14 means keep; given to a setter it is an ordinary value and is stored.
  SYS_setTerritory(14);
  SYS_setCountry(-1);
  SYS_setLanguage(42);
  EXPECT_EQ(SYS_getTerritory(), 14);
  EXPECT_EQ(SYS_getCountry(), -1);
  EXPECT_EQ(SYS_getLanguage(), 42);
}

// Only the exact text passes, with 0: a longer string, a mere beginning and null all give 1.
TEST(Settings, VersionCheck) {
  EXPECT_EQ(SYS_checkVersion("v0.80"), 0);
  EXPECT_EQ(SYS_checkVersion("v0.81"), 1);
  EXPECT_EQ(SYS_checkVersion("v0.80x"), 1);
  EXPECT_EQ(SYS_checkVersion("v0."), 1);
  EXPECT_EQ(SYS_checkVersion(nullptr), 1);
}

TEST(Settings, MemoryConfigurationAndDefaults) {
  sys_clearSettings();
  // The pointer leads to the live settings, so the later checks see the changes without asking
  // again.
  StartupSettings* s = SYS_getStartupSettings();
  EXPECT_EQ(s->status, 1u);
  EXPECT_EQ(s->rootSize, 0x1000000u);
  EXPECT_EQ(s->appInfoPreset, 0);
  SYS_setMemoryConfig(7, 0x8000000, 0x10400000);
  EXPECT_EQ(s->unused, 7u);
  EXPECT_EQ(s->rootSize, 0x8000000u);
  EXPECT_EQ(s->rootFlags, 0x10400000u);
  sys_startSettings();
  // Starting moves the status from 1 to 3 and leaves the memory configuration to the values set
  // before.
  EXPECT_EQ(s->status, 3u);
  sys_shutdownSettings();
}

}  // namespace

}  // namespace EMBER_TEST_FILE
