// The application information: title, short name, territory, country,
// language, video standard and build date.
#pragma once
#include <cstdint>

// In a record given to SYS_presetAppInfo or SYS_setAppInfo, this value in
// territory, country, language or video standard keeps the current value; for
// the video standard it takes the value from the country's row instead.
enum { APPINFO_KEEP = 14 };
enum { VIDEO_NTSC = 0, VIDEO_PAL = 1 };
enum { COUNTRY_UNKNOWN = 11, TERRITORY_UNKNOWN = 5 };

struct AppInfo {
  const char* title;
  const char* shortName;
  int32_t territory;
  int32_t country;
  int32_t language;
  int32_t videoStandard;
  const char* buildDate;
};

// First pass: defaults from the user's locale.
void sys_appInfoInit();
// Second pass: applies the preset stored in the start-up settings, if any.
void sys_appInfoStart();
// Shut-down: clears the record.
void sys_appInfoClear();

void SYS_presetAppInfo(const AppInfo* info);
void SYS_setAppInfo(const AppInfo* info);
// Copies the current values (status word aside).
void SYS_getAppInfo(AppInfo* out);
const char* SYS_getAppName();
int32_t SYS_getTerritory();
int32_t SYS_getCountry();
int32_t SYS_getLanguage();
void SYS_setTerritory(int32_t code);
void SYS_setCountry(int32_t code);
void SYS_setLanguage(int32_t code);

// Country of the user's locale, and of a primary language number.
int32_t PLAT_getLocaleCountry();
int32_t sys_countryOfLanguage(uint32_t languageId);
