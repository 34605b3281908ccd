#include "game/main/settings.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/window.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"
#include "shell/file/ini.h"
#include "shell/sys/plat.h"

GameSettings IV_settings;

namespace {

struct NamedValue {
  const char* name;
  int32_t value;
};

const NamedValue kCountries[] = {
    {"uk", 0}, {"france", 1}, {"germany", 2}, {"italy", 3}, {"spain", 4},
    {"usa", 5}, {"japan", 6}, {"korea", 7}, {"australia", 8}, {nullptr, 0},
};
const NamedValue kLanguages[] = {
    {"uk", 0}, {"france", 1}, {"germany", 2}, {"italy", 3}, {"spain", 4}, {"usa", 5},
    {"japan", 6}, {"korea", 7}, {"australia", 8}, {"debug", 12}, {nullptr, 0},
};
const NamedValue kTerritories[] = {
    {"europe", 0}, {"northamerica", 1}, {"japan", 2}, {"korea", 3}, {"australasia", 4}, {nullptr, 0},
};
const NamedValue kLanguageBits[] = {
    {"uk", 0x1}, {"france", 0x2}, {"germany", 0x4}, {"italy", 0x8}, {"spain", 0x10}, {"usa", 0x20},
    {"japan", 0x40}, {"korea", 0x80}, {"australia", 0x100}, {"debug", 0x1000}, {nullptr, 0},
};

// The on/off keys and their fields.
struct FlagKey {
  const char* key;
  int32_t GameSettings::*field;
};
const FlagKey kFlagKeys[] = {
    {"HUD", &GameSettings::hud},
    {"camButtons", &GameSettings::camButtons},
    {"screenText", &GameSettings::screenText},
    {"weakDorran", &GameSettings::weakDorran},
    {"showCurrLoc", &GameSettings::showCurrLoc},
    {"smartbomb", &GameSettings::smartbomb},
    {"instagib", &GameSettings::instagib},
    {"music", &GameSettings::music},
    {"showFMV", &GameSettings::showFMV},
    {"FMVmusic", &GameSettings::fmvMusic},
    {"audio", &GameSettings::audio},
    {"disableStateCams", &GameSettings::disableStateCams},
    {"triggerBoxes", &GameSettings::triggerBoxes},
};

const char kSettingsFile[] = "settings.ini";

// The [options] keys read so far (the flag keys in their order, then
// country, language, territory and languagemask): the line that set each
// first, 0 for none yet; cleared as the file is read.
enum { kOptionKeys = sizeof kFlagKeys / sizeof kFlagKeys[0] + 4 };
struct SettingsRead {
  int32_t firstLine[kOptionKeys];
};
SettingsRead g_read;

// One line naming a line of the file the game passes over or reads
// otherwise than it says: `settings: <file>:<line>: "<line>" <what happens>`.
void sayLine(const IniLine* line, bool section, const char* what, ...) __attribute__((format(printf, 3, 4)));
void sayLine(const IniLine* line, bool section, const char* what, ...) {
  // Built by appending: GCC's optimiser reports an impossible overlap in the
  // inlined copy of `"[" + std::string(...)`.
  std::string text;
  if (section) text += '[';
  text += line->name;
  if (section) text += ']';
  for (int32_t i = 0; i < line->count; ++i) {
    text += i ? ", " : " = ";
    text += line->values[i];
  }
  char happens[256];
  va_list ap;
  va_start(ap, what);
  std::vsnprintf(happens, sizeof happens, what, ap);
  va_end(ap);
  FILE_reportAtLine("settings", kSettingsFile, line->number, "\"%s\" %s", text.c_str(), happens);
}

// The values of the line as written after its key ("uk, germany").
std::string valuesOf(const IniLine* line) {
  std::string text;
  for (int32_t i = 0; i < line->count; ++i) {
    if (i) text += ", ";
    text += line->values[i];
  }
  return text;
}

// A key set a second time: the line read last holds, which the line says
// with the line that set it before.
void setAgain(const IniLine* line, int32_t key, const std::string& holds) {
  int32_t& first = g_read.firstLine[key];
  if (first)
    sayLine(line, false, "sets %s again after line %d; the last line holds: %s", line->name, static_cast<int>(first),
            holds.c_str());
  else
    first = line->number;
}

// Sets `field` to the named value; an unknown name leaves it. Answers
// whether the name was found.
bool lookUp(const NamedValue* table, const char* name, int32_t* field) {
  for (; table->name; ++table) {
    if (strcasecmp(table->name, name) == 0) {
      *field = table->value;
      return true;
    }
  }
  return false;
}

// A key naming one value of the table; an unknown value leaves the field.
void namedKey(IniLine* line, int32_t key, const NamedValue* table, int32_t* field, const char* kind) {
  if (line->count < 1 || !lookUp(table, line->values[0], field))
    sayLine(line, false, "names no %s the game knows; the value before it is kept", kind);
  else
    setAgain(line, key, line->values[0]);
}

int optionsKey(IniLine* line) {
  const char* value = line->count > 0 ? line->values[0] : "";
  constexpr int32_t kFlags = static_cast<int32_t>(sizeof kFlagKeys / sizeof kFlagKeys[0]);
  for (int32_t i = 0; i < kFlags; ++i) {
    const FlagKey& k = kFlagKeys[i];
    if (strcasecmp(line->name, k.key) == 0) {
      IV_settings.*k.field = strcasecmp(value, "1") == 0 ? 1 : 0;
      if (strcasecmp(value, "1") != 0 && strcasecmp(value, "0") != 0)
        sayLine(line, false, "is not 0 or 1; it is taken as 0");
      setAgain(line, i, std::to_string(IV_settings.*k.field));
      return 0;
    }
  }
  if (strcasecmp(line->name, "country") == 0) {
    namedKey(line, kFlags, kCountries, &IV_settings.country, "country");
  } else if (strcasecmp(line->name, "language") == 0) {
    namedKey(line, kFlags + 1, kLanguages, &IV_settings.language, "language");
  } else if (strcasecmp(line->name, "territory") == 0) {
    namedKey(line, kFlags + 2, kTerritories, &IV_settings.territory, "territory");
  } else if (strcasecmp(line->name, "languagemask") == 0) {
    IV_settings.languageMask = 0;
    for (int32_t i = 0; i < line->count; ++i) {
      int32_t bit = 0;
      if (!lookUp(kLanguageBits, line->values[i], &bit))
        sayLine(line, false, "names no language the game knows in \"%s\"; it adds none", line->values[i]);
      IV_settings.languageMask |= bit;
    }
    // A mask of no language (the Part's reading of an empty line) is not the
    // mask left out: the language select is shown, with nothing to choose.
    if (IV_settings.languageMask == 0)
      sayLine(line, false,
              "gives no language: the mask is empty, so the language select offers no language to choose and the "
              "game keeps the language it starts in (leave the line out to skip the language select)");
    setAgain(line, kFlags + 3, line->count ? valuesOf(line) : std::string("none"));
  } else {
    sayLine(line, false, "is no setting of [options]; the line is skipped");
  }
  return 0;
}

int videoKey(IniLine* line) {
  if (strcasecmp(line->name, "fullscreen") != 0) {
    sayLine(line, false, "is no setting of [video]; the line is skipped");
    return 0;
  }
  char* end = nullptr;
  const long value = line->count < 1 ? 0 : std::strtol(line->values[0], &end, 10);
  if (line->count < 1 || end == line->values[0] || *end) {
    sayLine(line, false, "is not a number; the line changes nothing");
    return 0;
  }
  if (value == 1) {
    int32_t width = 0, height = 0;
    PF_getScreenSize(&width, &height);
    PLAT_requestScreenSize(width, height);
  }
  return 0;
}

int sectionLine(IniLine* line) {
  if (strcasecmp(line->name, "options") == 0) {
    IV_settings.sectionHandler = optionsKey;
  } else if (strcasecmp(line->name, "video") == 0) {
    IV_settings.sectionHandler = videoKey;
  } else {
    IV_settings.sectionHandler = nullptr;
    sayLine(line, true, "is no section the game reads; its lines are skipped");
  }
  return 0;
}

int keyLine(IniLine* line) {
  if (IV_settings.sectionHandler) IV_settings.sectionHandler(line);
  return 0;
}

}  // namespace

void IV_readSettings() {
  GameSettings& s = IV_settings;
  s.sectionHandler = nullptr;
  s.hud = s.screenText = s.camButtons = s.showCurrLoc = s.smartbomb = s.instagib = -1;
  s.weakDorran = 0;
  s.showFMV = 1;
  s.fmvMusic = s.audio = s.music = s.territory = s.country = s.language = s.languageMask = -1;
  s.disableStateCams = 0;
  s.triggerBoxes = -1;
  s.reserved = 0;
  if (!FILE_exists(kSettingsFile)) return;
  s.sectionHandler = nullptr;
  g_read = SettingsRead();
  char* text = static_cast<char*>(FILE_load(kSettingsFile, MEM_ZERO_FILL));
  if (!text) {
    // An empty file holds no setting: nothing to say.
    if (FILE_getPathSize(kSettingsFile) != 0)
      FILE_reportNotLoaded("settings", kSettingsFile, "the file cannot be read; the defaults are kept");
    return;
  }
  FILE_parseIni(text, static_cast<int32_t>(MEM_getSize(text)), sectionLine, keyLine);
  MEM_free(text);
  s.sectionHandler = nullptr;
}
