// Game audio's bank table: the 51 sound banks of the game, compiled in,
// loaded on demand and counted by reference. A bank loaded through the table
// keeps one reference for its load after its callers have dropped theirs, so
// it stays loaded until a forced release (an exclusive replacement,
// AUDIO_bankForceRelease, the level's end, a language reload, the game's
// exit or the shut-down).
//
// Every load and unload of a row counts up the row's generation: a sound
// slot keeps the row and the generation of the reference it holds, so a slot
// whose bank was unloaded under it never plays from the old handle.
//
// Main thread only.
#pragma once
#include <cstdint>

struct SoundBank;

enum {
  AUDIO_BANK_ROWS = 51,
  AUDIO_BANK_PATH_CHARS = 256,
  AUDIO_BANK_NAME_CHARS = 64,
  AUDIO_ROW_CUT_ENG = 2,
  AUDIO_ROW_VO_FIRST = 8,  // VOa: the voice-over rows are 8 to 22, three a language
  AUDIO_ROW_VO_LAST = 22,
  AUDIO_ROW_RESIDENT_FIRST = 24,  // Weapons to Dorran, loaded by AUDIO_init
  AUDIO_ROW_RESIDENT_LAST = 28,
};

struct AudioBank {
  int32_t index;
  char path[AUDIO_BANK_PATH_CHARS];  // without extension, with path variables
  char name[AUDIO_BANK_NAME_CHARS];
  int32_t streamed;
  int32_t exclusive;
  int32_t language;
  int32_t loaded;
  SoundBank* handle;
  int32_t references;
  uint32_t generation;  // counts the row's loads and unloads
};

// The table to its start: nothing loaded, no exclusive bank, no voice-over
// or cut-scene bank.
void AUDIO_banksReset();
// Unloads every loaded row (the module's own end).
void AUDIO_banksClear();

// The handle of the bank of that name, with a reference added: the level
// variants of the misc banks, a case-insensitive row search, the language
// step of the voice-over rows, a load on demand. Null for an unknown name.
SoundBank* AUDIO_bankGet(const char* name);
// The row's handle with a reference added, loading the row when needed; null
// out of range.
SoundBank* AUDIO_bankTake(int32_t row);
// The same by row, with the level variants of rows 42/43 and 48/49 and no
// language step. Null out of range.
SoundBank* AUDIO_bankGetByIndex(int32_t row);
// Loads the row when needed (counting its load reference) and answers its
// handle without adding a caller's reference.
SoundBank* AUDIO_bankLoadByIndex(int32_t row);
// Drops one reference of the first row holding the handle; the last one
// unloads the row. The new count; 0 for null or a handle no row holds.
int32_t AUDIO_bankRelease(SoundBank* handle);
// Unloads the row holding the handle whatever its count.
void AUDIO_bankForceRelease(SoundBank* handle);
// The row's path; its handle while the sound engine is on (null else). Null
// out of range.
const char* AUDIO_bankName(int32_t row);
SoundBank* AUDIO_bankHandle(int32_t row);
// Unloads the current exclusive (level) bank.
void AUDIO_releaseLevelBank();

// A row held by a module for its life: the reference taken and the row's
// generation it was taken at. A row unloaded or reloaded since (a language
// or level reload) is taken again, so the module never plays from a handle
// the table has let go of.
struct AudioBankHold {
  int32_t row;
  SoundBank* handle;
  uint32_t generation;
};
// Takes the row (by index, with its variants) and notes its generation.
void AUDIO_bankHoldTake(AudioBankHold* hold, int32_t row);
// The held handle, taken again when the row changed since; *renewed (may be
// null) is set when it was. Null when the row cannot be loaded.
SoundBank* AUDIO_bankHoldGet(AudioBankHold* hold, int* renewed);
// Drops the reference while it is still the row's; the hold is emptied.
void AUDIO_bankHoldRelease(AudioBankHold* hold);

// The bank sets of the start-up: the streamed rows without language, the
// voice-over banks of the current language, the cut-scene bank of the
// current language; every streamed row unloaded at the game's exit.
void AUDIO_loadStreamBanks();
void AUDIO_loadVoBanks();
void AUDIO_loadCutsceneBank();
void AUDIO_freeStreamBanks();
// The voice-over banks "a" and "b" of the current language (null while none
// is loaded or the sound engine is off).
SoundBank* AUDIO_voBankA();
SoundBank* AUDIO_voBankB();

// The row (read only), null out of range; the row of a name after the level
// variants and the language step, -1 for none.
const AudioBank* AUDIO_bankRow(int32_t row);
int32_t AUDIO_bankRowOf(const char* name);
// The misc bank a name stands for in the level (null: no current location,
// the name unchanged).
const char* AUDIO_levelVariant(const char* name, const char* levelName);
