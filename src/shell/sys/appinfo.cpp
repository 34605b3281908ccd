/*
 * Keeps one record of the program's names, region and video standard, filled in two passes.
 * sys_appInfoInit derives a country from the locale's language and takes territory and video
 * standard from that country's row; sys_appInfoStart then lays a preset from the start-up settings
 * over those defaults. SYS_presetAppInfo therefore has to run before the second pass to have an
 * effect, while SYS_setAppInfo changes the record at once. The record holds string pointers, not
 * copies, so the strings must outlive their use here.
 */
#include "shell/sys/appinfo.h"

#include <cstring>

#include "platform/locale.h"
#include "shell/sys/settings.h"

namespace {

struct CountryRow {
  int32_t country;
  int32_t territory;
  int32_t videoStandard;
  const char* territoryName;
  const char* countryName;
  const char* standardName;
};

// Searched in this order.
const CountryRow kCountryTable[] = {
    {0, 0, 1, "European", "UK", "PAL"},
    {1, 0, 1, "European", "France", "PAL"},
    {2, 0, 1, "European", "Germany", "PAL"},
    {3, 0, 1, "European", "Italy", "PAL"},
    {4, 0, 1, "European", "Spain", "PAL"},
    {6, 2, 0, "Japanese", "Japan", "NTSC"},
    {7, 3, 0, "Korean", "Korea", "NTSC"},
    {8, 4, 1, "Australasia", "Australia", "PAL"},
    {10, 0, 1, "European", "Portugal", "PAL"},
    {9, 0, 1, "European", "Dutch", "PAL"},
    {5, 1, 0, "North America", "USA", "NTSC"},
    {11, 5, 0, "Unknown", "Unknown", "NTSC"},
};

// {primary language, country}, searched in this order.
const struct {
  uint32_t language;
  int32_t country;
} kLocaleCountryTable[] = {
    {0x09, 0}, {0x11, 6}, {0x07, 2}, {0x0C, 1}, {0x0A, 4}, {0x10, 3}, {0x12, 7}, {0x00, 0},
};

const CountryRow* findCountry(int32_t country) {
  for (const CountryRow& row : kCountryTable)
    if (row.country == country) return &row;
  return nullptr;
}

struct {
  uint32_t status;  // bit 0 initialised, bit 1 started
  AppInfo info;
} g_app;

}  // namespace

// The low ten bits of a language identifier are the primary language, the rest the regional
// variant. For example 0x0409 gives 0x09 and so country 0, and 0x0C0C gives 0x0C and country 1.
int32_t sys_countryOfLanguage(uint32_t languageId) {
  uint32_t primary = languageId & 0x3FF;
  for (const auto& row : kLocaleCountryTable)
    if (row.language == primary) return row.country;
  return COUNTRY_UNKNOWN;
}

int32_t PLAT_getLocaleCountry() { return sys_countryOfLanguage(PF_getLocaleLanguage()); }

void sys_appInfoInit() {
  std::memset(&g_app, 0, sizeof g_app);
  int32_t country = PLAT_getLocaleCountry();
  g_app.info.country = country;
  g_app.info.language = country;
  const CountryRow* row = country == COUNTRY_UNKNOWN ? nullptr : findCountry(country);
  g_app.info.territory = row ? row->territory : TERRITORY_UNKNOWN;
  g_app.info.videoStandard = row ? row->videoStandard : VIDEO_NTSC;
  g_app.info.title = "Working Title - TVK";
  g_app.status = 1;
}

// The three strings are replaced even when null; only the numbers can be kept.
static void apply(const AppInfo* in) {
  AppInfo& cur = g_app.info;
  cur.title = in->title;
  cur.shortName = in->shortName;
  cur.buildDate = in->buildDate;
  if (in->territory != APPINFO_KEEP) cur.territory = in->territory;
  if (in->country != APPINFO_KEEP) cur.country = in->country;
  if (in->language != APPINFO_KEEP) cur.language = in->language;
  // The country has been updated by now, so a kept standard follows the new country: country 2
  // with APPINFO_KEEP gives PAL. A country without a row falls back to NTSC.
  if (in->videoStandard == APPINFO_KEEP) {
    const CountryRow* row = findCountry(cur.country);
    cur.videoStandard = row ? row->videoStandard : VIDEO_NTSC;
  } else {
    cur.videoStandard = in->videoStandard;
  }
}

void sys_appInfoStart() {
  StartupSettings* s = SYS_getStartupSettings();
  if (s->appInfoPreset) apply(&s->appInfo);
  g_app.status |= 2;
}

// Zero is also a real country number here, so after this SYS_getCountry answers 0, not
// COUNTRY_UNKNOWN.
void sys_appInfoClear() { std::memset(&g_app, 0, sizeof g_app); }

void SYS_presetAppInfo(const AppInfo* info) {
  if (!info) return;
  StartupSettings* s = SYS_getStartupSettings();
  s->appInfo = *info;
  s->appInfoPreset = 1;
}

void SYS_setAppInfo(const AppInfo* info) {
  if (info) apply(info);
}

void SYS_getAppInfo(AppInfo* out) { *out = g_app.info; }
const char* SYS_getAppName() { return g_app.info.shortName; }
int32_t SYS_getTerritory() { return g_app.info.territory; }
int32_t SYS_getCountry() { return g_app.info.country; }
int32_t SYS_getLanguage() { return g_app.info.language; }
void SYS_setTerritory(int32_t code) { g_app.info.territory = code; }
// Changes this one field; territory and video standard are not looked up again.
void SYS_setCountry(int32_t code) { g_app.info.country = code; }
void SYS_setLanguage(int32_t code) { g_app.info.language = code; }
