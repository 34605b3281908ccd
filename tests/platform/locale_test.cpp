#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/locale.h"

namespace {

TEST(PfLocale, LocaleTextsToLanguageNumbers) {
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

// Sets the three variables for one test and puts them back after it.
class LocaleEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      const char* v = std::getenv(kNames[i]);
      had[i] = v != nullptr;
      saved[i] = v ? v : "";
    }
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) {
      if (had[i])
        setenv(kNames[i], saved[i].c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
  }
  void set(const char* all, const char* messages, const char* lang) {
    const char* values[3] = {all, messages, lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i])
        setenv(kNames[i], values[i], 1);
      else
        unsetenv(kNames[i]);
    }
  }
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  bool had[3];
  std::string saved[3];
};

TEST_F(LocaleEnv, FirstSetVariableWins) {
  set("de_DE", "fr_FR", "it_IT");
  EXPECT_EQ(PF_getLocaleLanguage(), 0x07u);
  set("", "fr_FR", "it_IT");
  EXPECT_EQ(PF_getLocaleLanguage(), 0x0Cu);
  set(nullptr, nullptr, "it_IT");
  EXPECT_EQ(PF_getLocaleLanguage(), 0x10u);
  set(nullptr, nullptr, nullptr);
  EXPECT_EQ(PF_getLocaleLanguage(), 0u);
}

}  // namespace
