/*
 * Turns a locale text into a language number: the environment gives the text, which is cut to its
 * language code, lowercased and matched against a table.
 */
#include "platform/locale.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Two-letter language codes and the system's primary language numbers.
static const struct {
  char code[4];
  uint32_t language;
} kLanguages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
    {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C},
    {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
    {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16},
    {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D},
    {"th", 0x1E}, {"tr", 0x1F}, {"uk", 0x22}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26},
    {"lt", 0x27}, {"vi", 0x2A}, {"eu", 0x2D}, {"hi", 0x39}, {"gl", 0x56},
};
static const uint32_t kUnknownLanguage = 0x3FF;

uint32_t PF_languageOfLocale(const char* locale) {
  if (!locale || !locale[0]) return 0;
  // The language is what comes before the territory, codeset or modifier.
  size_t len = std::strcspn(locale, "_.@");
  if ((len == 1 && locale[0] == 'C') || (len == 5 && std::strncmp(locale, "POSIX", 5) == 0)) return 0;
  // Three-letter codes pass this check but match no row of the table, so they also end as
  // kUnknownLanguage.
  if (len < 2 || len > 3) return kUnknownLanguage;
  char code[4] = {0, 0, 0, 0};
  // At most three letters go into four zeroed bytes, so the copy stays terminated for strcmp.
  // "DE_at.UTF-8" has len 2, becomes "de" and answers 0x07.
  for (size_t i = 0; i < len; ++i) code[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(locale[i])));
  for (const auto& row : kLanguages)
    if (std::strcmp(row.code, code) == 0) return row.language;
  return kUnknownLanguage;
}

uint32_t PF_getLocaleLanguage() {
  static const char* const kVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    // The first non-empty variable decides even when its language is unknown: LC_ALL=xx with
    // LANG=de_DE answers 0x3FF, not 0x07.
    if (value && value[0]) return PF_languageOfLocale(value);
  }
  return 0;
}
