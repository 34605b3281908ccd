/*
 * Checks how a locale text becomes a language number, and which of three settings decides when
 * several are given.
 */
#include <gtest/gtest.h>

#include "locale_env.h"
#include "platform/locale.h"

namespace EMBER_TEST_FILE {

namespace {

TEST(PfLocale, LocaleTextsToLanguageNumbers) {
  // The language part counts in either case, so "EN_us" gives 0x09 as "en_GB.UTF-8" does. Texts
  // that name no language give 0, and unknown ones 0x3FF.
  const struct {
    const char* locale;
    uint32_t language;
  } cases[] = {
      {"en_GB.UTF-8", 0x09}, {"de_DE", 0x07}, {"fr_FR@euro", 0x0C}, {"ja_JP.eucJP", 0x11},
      {"ko", 0x12},          {"es_ES", 0x0A}, {"it_IT", 0x10},      {"ru_RU.UTF-8", 0x19},
      {"C", 0},              {"C.UTF-8", 0},  {"POSIX", 0},         {"", 0},
      {"xx_YY", 0x3FF},      {"x", 0x3FF},    {"EN_us", 0x09},
  };
  for (const auto& c : cases) EXPECT_EQ(PF_languageOfLocale(c.locale), c.language) << c.locale;
}

TEST_F(LocaleEnv, FirstSetVariableWins) {
  setLocale("de_DE", "fr_FR", "it_IT");
  EXPECT_EQ(PF_getLocaleLanguage(), 0x07u);
  // An empty text counts as unset, just as null does, so the second setting decides.
  setLocale("", "fr_FR", "it_IT");
  EXPECT_EQ(PF_getLocaleLanguage(), 0x0Cu);
  setLocale(nullptr, nullptr, "it_IT");
  EXPECT_EQ(PF_getLocaleLanguage(), 0x10u);
  setLocale(nullptr, nullptr, nullptr);
  EXPECT_EQ(PF_getLocaleLanguage(), 0u);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
