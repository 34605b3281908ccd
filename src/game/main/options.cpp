#include "game/main/options.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "render/device/device.h"
#include "render/device/mipmapflag.h"
#include "render/device/options.h"
#include "shell/core/bytes.h"
#include "shell/core/debug.h"
#include "shell/file/file.h"
#include "shell/input/input.h"
#include "shell/input/pad.h"
#include "shell/sound/sound.h"
#include "shell/sys/plat.h"

GameOptions IV_appliedOptions;

namespace {

const char kConfigFile[] = "config.dat";
// The file is written under this name beside it, then renamed over it.
const char kConfigTemp[] = "~config.tmp";
// Every row's record: key, length word and a value of at most a binding.
constexpr uint32_t kRecordMax = OPTION_KEY_SIZE + 4 + OPTION_BINDING_SIZE;

// No adapter mode list reaches the game yet: no modes, no change.
int32_t noDisplayModes(HX_DISPLAYMODE*, int32_t) { return 0; }
int32_t noDisplayChange(HX_DISPLAYMODE*, int32_t) { return 0; }

const GameOptionModules kDefaultModules = {
    HX_getGamma,
    HX_setGamma,
    {HX_getBloomEnabled, HX_getFeedbackEnabled, HX_getDistortionEnabled, HX_getFogEnabled, HX_getMipmapsEnabled,
     HX_getDecalsEnabled, HX_getShadowsEnabled, HX_getTextureDetail, HX_getTextureConvert,
     HX_getTextureCompression},
    {HX_setBloomEnabled, HX_setFeedbackEnabled, HX_setDistortionEnabled, HX_setFogEnabled, HX_setMipmapsEnabled,
     HX_setDecalsEnabled, HX_setShadowsEnabled, HX_setTextureDetail, HX_setTextureConvert,
     HX_setTextureCompression},
    PLAT_getWidth,
    PLAT_getHeight,
    PLAT_getDisplayMode,
    noDisplayModes,
    noDisplayChange,
    SOUND_getMusicVolume,
    SOUND_setMusicVolume,
    SOUND_getFxVolume,
    SOUND_setFxVolume,
};

struct {
  GameOptionModules modules = kDefaultModules;
  // The storage words of the value rows: GAMMA to TCOMP, SCRRES, MUSIC, SFX.
  // A custom row keeps its value in the shell's bindings.
  uint32_t values[OPTION_RENDER_ROWS + 3];
  OptionSnapshot snapshot;
  // The file a custom row's read works on, and the value's length.
  FileRecord* file;
  uint32_t valueLength;
  uint64_t recordOffset;  // where the record being read starts in the file
  // The image of the file a custom row's write appends its record to.
  uint8_t* image;
  uint32_t imageLength;
} g_opt;

enum { ROW_SCRRES = OPTION_RENDER_ROWS, ROW_MUSIC = OPTION_RENDER_ROWS + 1, ROW_SFX = OPTION_RENDER_ROWS + 2 };

int valueHandler(OptionRow* row, int32_t operation);
int bindingHandler(OptionRow* row, int32_t operation);

OptionRow g_table[OPTION_ROWS] = {
    {0, "GAMMA", valueHandler, &g_opt.values[0], 4, 0},
    {0, "BLOOM", valueHandler, &g_opt.values[1], 4, 0},
    {0, "FEEDBCK", valueHandler, &g_opt.values[2], 4, 0},
    {0, "DISTORT", valueHandler, &g_opt.values[3], 4, 0},
    {0, "FOG", valueHandler, &g_opt.values[4], 4, 0},
    {0, "BLOOD", valueHandler, &g_opt.values[5], 4, 0},
    {0, "SPLAT", valueHandler, &g_opt.values[6], 4, 0},
    {0, "SHADOW", valueHandler, &g_opt.values[7], 4, 0},
    {0, "TDETAIL", valueHandler, &g_opt.values[8], 4, 0},
    {0, "TLEVEL", valueHandler, &g_opt.values[9], 4, 0},
    {0, "TCOMP", valueHandler, &g_opt.values[10], 4, 0},
    {0, "SCRRES", valueHandler, &g_opt.values[ROW_SCRRES], 4, 0},
    {1, "I_ATTK1", bindingHandler, nullptr, OPTION_BINDING_SIZE, 1},
    {1, "I_ATTK2", bindingHandler, nullptr, OPTION_BINDING_SIZE, 2},
    {1, "I_WALK", bindingHandler, nullptr, OPTION_BINDING_SIZE, 3},
    {1, "I_TLEFT", bindingHandler, nullptr, OPTION_BINDING_SIZE, 4},
    {1, "I_TRGHT", bindingHandler, nullptr, OPTION_BINDING_SIZE, 5},
    {1, "I_TDOWN", bindingHandler, nullptr, OPTION_BINDING_SIZE, 6},
    {1, "I_PRIML", bindingHandler, nullptr, OPTION_BINDING_SIZE, 7},
    {1, "I_SECNL", bindingHandler, nullptr, OPTION_BINDING_SIZE, 8},
    {1, "I_ACTN", bindingHandler, nullptr, OPTION_BINDING_SIZE, 9},
    {1, "I_MAGIC", bindingHandler, nullptr, OPTION_BINDING_SIZE, 10},
    {1, "I_SELCT", bindingHandler, nullptr, OPTION_BINDING_SIZE, 11},
    {1, "I_START", bindingHandler, nullptr, OPTION_BINDING_SIZE, 12},
    {1, "I_ZMIN", bindingHandler, nullptr, OPTION_BINDING_SIZE, 13},
    {1, "I_ZOUT", bindingHandler, nullptr, OPTION_BINDING_SIZE, 14},
    {0, "MUSIC", valueHandler, &g_opt.values[ROW_MUSIC], 4, 0},
    {0, "SFX", valueHandler, &g_opt.values[ROW_SFX], 4, 0},
};

int32_t rowIndex(const OptionRow* row) { return static_cast<int32_t>(row - g_table); }

float wordAsFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}
uint32_t floatAsWord(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

// The row of the table's value words that a value row stores into.
int32_t valueSlot(const OptionRow* row) {
  int32_t i = rowIndex(row);
  if (i < OPTION_RENDER_ROWS + 1) return i;  // GAMMA to SCRRES
  return i == OPTION_ROWS - 2 ? ROW_MUSIC : ROW_SFX;
}

// SCRRES: the first adapter mode of the stored size, unless the display has
// that size already.
void applyScreenSize(uint32_t stored) {
  const GameOptionModules& m = g_opt.modules;
  int32_t width = static_cast<int16_t>(stored & 0xffff);
  int32_t height = static_cast<int16_t>(stored >> 16);
  DisplayMode current = {};
  m.getDisplayMode(&current);
  static HX_DISPLAYMODE modes[OPTION_MAX_DISPLAY_MODES];
  int32_t count = m.enumDisplayModes(modes, OPTION_MAX_DISPLAY_MODES);
  if (count > OPTION_MAX_DISPLAY_MODES) count = OPTION_MAX_DISPLAY_MODES;
  for (int32_t i = 0; i < count; ++i) {
    if (modes[i].width != width || modes[i].height != height) continue;
    if (current.width != width || current.height != height) m.setDisplayMode(modes, i);
    return;
  }
}

int valueHandler(OptionRow* row, int32_t operation) {
  const GameOptionModules& m = g_opt.modules;
  uint32_t* word = static_cast<uint32_t*>(row->storage);
  int32_t slot = valueSlot(row);
  if (operation == OPTION_READ) {
    if (slot == 0) {
      *word = floatAsWord(m.getGamma());
    } else if (slot < OPTION_RENDER_ROWS) {
      *word = static_cast<uint32_t>(m.getFlag[slot - 1]());
    } else if (slot == ROW_SCRRES) {
      *word = (static_cast<uint32_t>(m.getWidth()) & 0xffff) | (static_cast<uint32_t>(m.getHeight()) << 16);
    } else if (slot == ROW_MUSIC) {
      *word = static_cast<uint32_t>(m.getMusicVolume());
    } else {
      *word = static_cast<uint32_t>(m.getFxVolume());
    }
  } else if (operation == OPTION_APPLY) {
    if (slot == 0) {
      m.setGamma(wordAsFloat(*word));
    } else if (slot < OPTION_RENDER_ROWS) {
      m.setFlag[slot - 1](static_cast<int32_t>(*word));
    } else if (slot == ROW_SCRRES) {
      applyScreenSize(*word);
    } else if (slot == ROW_MUSIC) {
      m.setMusicVolume(static_cast<int32_t>(*word));
    } else {
      m.setFxVolume(static_cast<int32_t>(*word));
    }
  }
  return 1;
}

void putBinding(uint8_t* out, const ControlBindingData* b) {
  const int32_t words[9] = {b->padOn, b->padMask, b->padButton, b->keyOn, b->keyMask,
                            b->keyCode, b->mouseOn, b->mouseMask, b->mouseButton};
  for (int i = 0; i < 9; ++i) BYTES_putU32(out + 4 * i, static_cast<uint32_t>(words[i]));
}

void getBinding(const uint8_t* in, ControlBindingData* b) {
  int32_t* words[9] = {&b->padOn, &b->padMask, &b->padButton, &b->keyOn, &b->keyMask,
                       &b->keyCode, &b->mouseOn, &b->mouseMask, &b->mouseButton};
  for (int i = 0; i < 9; ++i) *words[i] = static_cast<int32_t>(BYTES_getU32(in + 4 * i));
}

// Moves the open file on by `count` bytes; 0 when that passes its end.
int skipBytes(FileRecord* file, uint64_t count) {
  if (count == 0) return 1;
  int32_t at = FILE_seek(file, 0, FILE_SEEK_CUR);
  uint64_t to = static_cast<uint64_t>(at < 0 ? 0 : at) + count;
  if (at < 0 || to > FILE_getSize(file) || to > 0x7fffffffu) return 0;
  return FILE_seek(file, static_cast<int32_t>(to), FILE_SEEK_SET) >= 0;
}

// A binding record's words, unless no binding can hold them (a mask of
// several bits would press several buttons at once): that binding is named
// and takes its default, so that the file written next holds the default.
void takeBinding(const OptionRow* row, const uint8_t* value, ControlBindingData* binding) {
  ControlBindingData read;
  getBinding(value, &read);
  char why[96];
  if (INPUT_checkBinding(&read, why, sizeof why)) {
    *binding = read;
    return;
  }
  char name[FILE_PATH_SIZE];
  FILE_userPath(kConfigFile, name, sizeof name);
  const ControlBindingData* fallback = INPUT_getDefaultBinding(row->control);
  DEBUG_output("options file \"%s\": binding %d (%.8s) at offset %llu: %s; %s", name, row->control, row->key,
               static_cast<unsigned long long>(g_opt.recordOffset), why,
               fallback ? "it takes its default" : "it keeps the value in use");
  if (fallback) *binding = *fallback;
}

int bindingHandler(OptionRow* row, int32_t operation) {
  INPUT_editBindings();
  ControlBindingData* binding = INPUT_getBinding(row->control);
  if (operation == OPTION_WRITE && g_opt.image) {
    uint8_t* record = g_opt.image + g_opt.imageLength;
    std::memset(record, 0, kRecordMax);
    std::memcpy(record, row->key, OPTION_KEY_SIZE);
    BYTES_putU32(record + OPTION_KEY_SIZE, OPTION_BINDING_SIZE);
    // A control the bindings do not hold is written as zeros, so that the
    // file still holds every key.
    if (binding) putBinding(record + OPTION_KEY_SIZE + 4, binding);
    g_opt.imageLength += kRecordMax;
  } else if (operation == OPTION_READ_VALUE && g_opt.file) {
    const uint32_t most = OPTION_BINDING_SIZE;
    uint32_t take = g_opt.valueLength < most ? g_opt.valueLength : most;
    uint8_t value[OPTION_BINDING_SIZE] = {};
    if (binding) putBinding(value, binding);
    if (FILE_read(g_opt.file, value, static_cast<int32_t>(take)) == static_cast<int32_t>(take)) {
      if (binding) takeBinding(row, value, binding);
      skipBytes(g_opt.file, g_opt.valueLength - take);
    }
  }
  if (!INPUT_commitBindings()) return 0;
  return INPUT_clearBindings();
}

int runAll(int32_t operation) {
  for (OptionRow& row : g_table)
    if (!row.handler(&row, operation)) return 0;
  return 1;
}

OptionRow* findRow(const char* key) {
  char name[OPTION_KEY_SIZE + 1] = {};
  std::memcpy(name, key, OPTION_KEY_SIZE);
  for (OptionRow& row : g_table) {
    char own[OPTION_KEY_SIZE + 1] = {};
    std::memcpy(own, row.key, OPTION_KEY_SIZE);
    if (strcasecmp(own, name) == 0) return &row;
  }
  return nullptr;
}

// Why a value row cannot take the word the file gives (a gamma that is no
// number from 0 to 1, a screen size without a width or a height), or null:
// written into `why`.
const char* refusal(int32_t slot, uint32_t word, char* why, size_t size) {
  if (slot == 0) {
    const float gamma = wordAsFloat(word);
    if (gamma >= 0.0f && gamma <= 1.0f) return nullptr;
    std::snprintf(why, size, "the gamma %g is not a number from 0 to 1", static_cast<double>(gamma));
    return why;
  }
  if (slot == ROW_SCRRES) {
    const int32_t width = static_cast<int16_t>(word & 0xffff);
    const int32_t height = static_cast<int16_t>(word >> 16);
    if (width > 0 && height > 0) return nullptr;
    std::snprintf(why, size, "the screen size %d x %d has no area", static_cast<int>(width), static_cast<int>(height));
    return why;
  }
  return nullptr;
}

// A value the row cannot take is named and refused: the row keeps the value
// in use, which the file written next holds.
void takeValue(const OptionRow* row, uint32_t word) {
  auto* storage = static_cast<uint32_t*>(row->storage);
  char why[96];
  if (!refusal(valueSlot(row), word, why, sizeof why)) {
    *storage = word;
    return;
  }
  char name[FILE_PATH_SIZE];
  FILE_userPath(kConfigFile, name, sizeof name);
  DEBUG_output("options file \"%s\": %.8s at offset %llu: %s; it keeps the value in use", name, row->key,
               static_cast<unsigned long long>(g_opt.recordOffset), why);
}

// Reads records until the file ends; a cut record or a length past the end
// ends the read, and what was read stays. Answers why the read ended before
// the end of the file, with the offset of the record, or null.
const char* readRecords(FileRecord* file, uint64_t* offset) {
  const uint64_t size = FILE_getSize(file);
  if (size == 0) return "the file is empty";
  for (;;) {
    const int32_t start = FILE_seek(file, 0, FILE_SEEK_CUR);
    *offset = start < 0 ? 0 : static_cast<uint64_t>(start);
    if (start >= 0 && static_cast<uint64_t>(start) == size) return nullptr;
    uint8_t head[OPTION_KEY_SIZE + 4];
    if (FILE_read(file, head, OPTION_KEY_SIZE) != OPTION_KEY_SIZE) return "the file ends inside a record";
    if (FILE_read(file, head + OPTION_KEY_SIZE, 4) != 4) return "the file ends inside a record";
    const uint32_t length = BYTES_getU32(head + OPTION_KEY_SIZE);
    int32_t at = FILE_seek(file, 0, FILE_SEEK_CUR);
    if (at < 0 || static_cast<uint64_t>(at) + length > size) return "a record's length passes the end of the file";
    OptionRow* row = findRow(reinterpret_cast<const char*>(head));
    if (!row) {
      if (!skipBytes(file, length)) return "a record's length passes the end of the file";
    } else if (row->custom) {
      g_opt.file = file;
      g_opt.valueLength = length;
      g_opt.recordOffset = *offset;
      row->handler(row, OPTION_READ_VALUE);
      g_opt.file = nullptr;
    } else {
      uint32_t take = length < static_cast<uint32_t>(row->length) ? length : static_cast<uint32_t>(row->length);
      uint8_t value[4];
      BYTES_putU32(value, *static_cast<uint32_t*>(row->storage));
      if (FILE_read(file, value, static_cast<int32_t>(take)) != static_cast<int32_t>(take))
        return "the file ends inside a record";
      g_opt.recordOffset = *offset;
      takeValue(row, BYTES_getU32(value));
      if (!skipBytes(file, length - take)) return "a record's length passes the end of the file";
    }
  }
}

// The whole file is made in memory, then replaces the old one in one rename:
// a crash or a full disk leaves the old file or the new one, never a cut one.
// With `whenChanged` a file that holds these very bytes already is left as
// it is: the start-up rewrite then costs no write, flush or rename.
int writeFile(bool whenChanged) {
  uint8_t image[OPTION_ROWS * kRecordMax];
  uint32_t length = 0;
  for (OptionRow& row : g_table) {
    if (row.custom) {
      g_opt.image = image;
      g_opt.imageLength = length;
      row.handler(&row, OPTION_WRITE);
      length = g_opt.imageLength;
      g_opt.image = nullptr;
      continue;
    }
    uint8_t* record = image + length;
    std::memcpy(record, row.key, OPTION_KEY_SIZE);
    BYTES_putU32(record + OPTION_KEY_SIZE, static_cast<uint32_t>(row.length));
    BYTES_putU32(record + OPTION_KEY_SIZE + 4, *static_cast<uint32_t*>(row.storage));
    length += OPTION_KEY_SIZE + 4 + 4;
  }
  if (whenChanged) {
    uint8_t current[sizeof image + 1];
    if (FILE_readToBuffer(kConfigFile, current, static_cast<int32_t>(length) + 1) == static_cast<int32_t>(length) &&
        std::memcmp(current, image, length) == 0)
      return 1;
  }
  const int written = FILE_replace(kConfigFile, kConfigTemp, ".", image, static_cast<int32_t>(length));
  if (written == FILE_REPLACED) return 1;
  if (written == FILE_REPLACE_OPEN)
    std::fprintf(stderr, "%s not written: the temporary file \"%s\" cannot be made; the previous file stays\n",
                 kConfigFile, kConfigTemp);
  else
    std::fprintf(stderr, "%s not written: a write, the flush or the rename failed; the previous file stays\n",
                 kConfigFile);
  return 0;
}

void takeSnapshot() {
  g_opt.snapshot.gamma = g_opt.modules.getGamma();
  for (int i = 0; i < OPTION_RENDER_ROWS - 1; ++i) g_opt.snapshot.flags[i] = g_opt.modules.getFlag[i]();
}

}  // namespace

void IV_setOptionModules(const GameOptionModules* modules) {
  GameOptionModules m = modules ? *modules : kDefaultModules;
  HOOK_fill(m, kDefaultModules);
  g_opt.modules = m;
}

OptionRow* IV_getOptionTable() { return g_table; }
const GameOptionModules* IV_getOptionModules() { return &g_opt.modules; }

const OptionSnapshot* IV_getOptionSnapshot() { return &g_opt.snapshot; }

int IV_loadConfig() {
  FileRecord* file = FILE_exists(kConfigFile) ? FILE_open(kConfigFile, FILE_MODE_READ) : nullptr;
  if (file) {
    // A row the file lacks (a cut or damaged file) keeps the module's value,
    // as when there is no file at all.
    for (OptionRow& row : g_table)
      if (!row.custom) row.handler(&row, OPTION_READ);
    uint64_t offset = 0;
    const char* damage = readRecords(file, &offset);
    FILE_close(file);
    // The damaged file is replaced below by one with every option: said, so
    // that it is not lost without a word.
    if (damage) {
      char name[FILE_PATH_SIZE];
      FILE_userPath(kConfigFile, name, sizeof name);
      DEBUG_output("options file \"%s\" damaged at offset %llu: %s; the options from there on keep the values in "
                   "use, and the file is written anew",
                   name, static_cast<unsigned long long>(offset), damage);
    }
    if (!runAll(OPTION_APPLY)) return 0;
  } else if (!runAll(OPTION_READ)) {
    return 0;
  }
  takeSnapshot();
  writeFile(true);
  return 1;
}

int IV_saveConfig() {
  if (!runAll(OPTION_READ)) return 0;
  return writeFile(false);
}

void IV_defaultOptions(GameOptions* options) {
  options->musicVolume = SOUND_getMusicVolume();
  options->fxVolume = SOUND_getFxVolume();
  options->flags |= GAMEOPT_VIBRATION;
  options->optionFlags = 0;
}

void IV_applyOptions(const GameOptions* options) {
  IV_appliedOptions.musicVolume = options->musicVolume;
  IV_appliedOptions.fxVolume = options->fxVolume;
  IV_appliedOptions.flags = options->flags & GAMEOPT_VIBRATION;
  IV_appliedOptions.optionFlags = options->optionFlags;
  SOUND_setFxVolume(options->fxVolume);
  SOUND_setMusicVolume(options->musicVolume);
  PAD_enableRumble((options->flags & GAMEOPT_VIBRATION) ? 1 : 0);
}

void IV_getOptions(GameOptions* options) {
  options->flags = (options->flags & ~GAMEOPT_VIBRATION) | (IV_appliedOptions.flags & GAMEOPT_VIBRATION);
  options->optionFlags = IV_appliedOptions.optionFlags;
  options->musicVolume = IV_appliedOptions.musicVolume;
  options->fxVolume = IV_appliedOptions.fxVolume;
}
