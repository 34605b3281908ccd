// The options file "config.dat" (picture, sound and control bindings), the
// option table that ties each of its keys to a storage word and a handler,
// and the options record that save-slot summaries carry.
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"

struct DisplayMode;
struct HX_DISPLAYMODE;

// The four words of the options record, in this order.
struct GameOptions {
  uint32_t flags;        // bit 0 vibration
  uint32_t optionFlags;  // read by the HUD and the enemies
  int32_t musicVolume;   // 0 to 100
  int32_t fxVolume;      // 0 to 100
};
enum : uint32_t { GAMEOPT_VIBRATION = 0x1 };

// Handler operations; a handler answers 1 for success, 0 for failure.
enum {
  OPTION_READ = 1,        // store the module's current value in the row
  OPTION_APPLY = 2,       // hand the stored value to the module
  OPTION_WRITE = 3,       // custom rows: write the whole record to the open file
  OPTION_READ_VALUE = 4,  // custom rows: read the record's value from the open file
};

struct OptionRow;
typedef int (*OptionHandler)(OptionRow* row, int32_t operation);

// One row of the option table.
struct OptionRow {
  int32_t custom;  // 1: the handler reads and writes the value itself
  char key[8];     // padded with zero bytes
  OptionHandler handler;
  void* storage;
  int32_t length;   // bytes of the value on file
  int32_t control;  // the control id of a custom row
};

enum {
  OPTION_ROWS = 28,
  OPTION_KEY_SIZE = 8,
  OPTION_BINDING_SIZE = 36,  // the nine words of a control binding
  OPTION_RENDER_ROWS = 11,   // GAMMA to TCOMP
  OPTION_MAX_DISPLAY_MODES = 128,
};

// The renderer's values after the last load, GAMMA to TCOMP.
struct OptionSnapshot {
  float gamma;
  int32_t flags[OPTION_RENDER_ROWS - 1];  // BLOOM to TCOMP, in row order
};

// The module calls of the value rows. The defaults are the renderer's, the
// display's and the sound module's own; tests and the fuzz target put fakes in.
#define GAME_OPTION_MODULE_SLOTS(X)                                        \
  X(float, getGamma, ())                                                   \
  X(void, setGamma, (float gamma))                                         \
  /* BLOOM to TCOMP, in row order. */                                      \
  X(int32_t, getFlag, (), [OPTION_RENDER_ROWS - 1])                        \
  X(void, setFlag, (int32_t on), [OPTION_RENDER_ROWS - 1])                 \
  X(int32_t, getWidth, ())                                                 \
  X(int32_t, getHeight, ())                                                \
  X(void, getDisplayMode, (DisplayMode * out))                             \
  /* The adapter's modes (at most `max`) and the change to one of them. */ \
  X(int32_t, enumDisplayModes, (HX_DISPLAYMODE * out, int32_t max))        \
  X(int32_t, setDisplayMode, (HX_DISPLAYMODE * list, int32_t index))       \
  X(int32_t, getMusicVolume, ())                                           \
  X(void, setMusicVolume, (int32_t volume))                                \
  X(int32_t, getFxVolume, ())                                              \
  X(void, setFxVolume, (int32_t volume))

struct GameOptionModules {
  GAME_OPTION_MODULE_SLOTS(HOOK_SLOT)
};
HOOK_TABLE(GameOptionModules, GAME_OPTION_MODULE_SLOTS(HOOK_ROW))

// Copies the record in; null puts the defaults back, and an empty slot keeps
// its default.
void IV_setOptionModules(const GameOptionModules* modules);
// The module calls in use, for the options screen's browsing and applying.
const GameOptionModules* IV_getOptionModules();

OptionRow* IV_getOptionTable();
const OptionSnapshot* IV_getOptionSnapshot();

// Reads "config.dat" and applies it (the modules' current values when there
// is no file), then writes the file again with every key. 1, or 0 when a
// handler failed (the file is then not rewritten).
int IV_loadConfig();
// Reads every row from its module and writes the file. 1, or 0 when a handler
// failed or the file cannot be created.
int IV_saveConfig();

// The options record of a new game: the sound module's volumes, vibration on.
void IV_defaultOptions(GameOptions* options);
// Keeps the four values and hands them to sound and pads.
void IV_applyOptions(const GameOptions* options);
// Fills a record from the kept values; other bits of its flags stay.
void IV_getOptions(GameOptions* options);
// The kept values.
extern GameOptions IV_appliedOptions;
