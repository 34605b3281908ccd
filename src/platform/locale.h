// The user's locale.
#pragma once
#include <cstdint>

// The user's language as the system numbers languages (primary language
// identifier: English 0x09, French 0x0C, ...), from the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty. The "C" and "POSIX" locales
// and an unset locale are neutral (0); a language the table does not know
// answers 0x3FF.
uint32_t PF_getLocaleLanguage();
// The same for a locale text such as "de_DE.UTF-8".
uint32_t PF_languageOfLocale(const char* locale);

