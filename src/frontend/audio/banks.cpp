/*
 * Keeps the table of sound banks and decides when each one is loaded and unloaded. A request by
 * name or row may first be redirected to suit the level or the voice-over language; take() then
 * loads the row if needed and adds a reference. The load itself counts as one reference, so
 * balanced takes and releases leave the bank loaded. Exclusive rows push each other out. Loading
 * and unloading raise a row's generation, by which an AudioBankHold sees that its handle is out of
 * date.
 */
#include "frontend/audio/banks.h"

#include <cstring>
#include <strings.h>

#include "shell/core/str.h"
#include "shell/sound/sound.h"
#include "shell/sys/appinfo.h"
#include "world/loc/location.h"

namespace {

enum : uint32_t { kStreamed = 1, kExclusive = 2, kLanguage = 4 };

// The path is what gets loaded and the name is what lookups compare; they can differ, as with
// "TriGirl" and "Trident".
struct BankRow {
  const char* path;
  const char* name;
  uint32_t flags;
};

// The game's banks, in row order.
const BankRow kRows[AUDIO_BANK_ROWS] = {
    {"$(AUDIO)/Music", "Music", kStreamed},
    {"$(AUDIO)/EnvStreams", "EnvStreams", kStreamed},
    {"$(CUTSCENES)/Cut_eng", "Cut_eng", kStreamed | kLanguage},
    {"$(CUTSCENES)/Cut_fre", "Cut_fre", kStreamed | kLanguage},
    {"$(CUTSCENES)/Cut_ger", "Cut_ger", kStreamed | kLanguage},
    {"$(CUTSCENES)/Cut_ita", "Cut_ita", kStreamed | kLanguage},
    {"$(CUTSCENES)/Cut_spa", "Cut_spa", kStreamed | kLanguage},
    {"$(AUDIO)/Crowds", "Crowds", kStreamed},
    {"$(AUDIO)/VOeng_a", "VOa", kStreamed | kLanguage},
    {"$(AUDIO)/VOeng_b", "VOb", kStreamed | kLanguage},
    {"$(AUDIO)/VOeng_sc", "VOsc", kStreamed | kLanguage},
    {"$(AUDIO)/VOger_a", "VOa_g", kStreamed | kLanguage},
    {"$(AUDIO)/VOger_b", "VOb_g", kStreamed | kLanguage},
    {"$(AUDIO)/VOger_sc", "VOsc_g", kStreamed | kLanguage},
    {"$(AUDIO)/VOspa_a", "VOa_s", kStreamed | kLanguage},
    {"$(AUDIO)/VOspa_b", "VOb_s", kStreamed | kLanguage},
    {"$(AUDIO)/VOspa_sc", "VOsc_s", kStreamed | kLanguage},
    {"$(AUDIO)/VOfre_a", "VOa_f", kStreamed | kLanguage},
    {"$(AUDIO)/VOfre_b", "VOb_f", kStreamed | kLanguage},
    {"$(AUDIO)/VOfre_sc", "VOsc_f", kStreamed | kLanguage},
    {"$(AUDIO)/VOita_a", "VOa_i", kStreamed | kLanguage},
    {"$(AUDIO)/VOita_b", "VOb_i", kStreamed | kLanguage},
    {"$(AUDIO)/VOita_sc", "VOsc_i", kStreamed | kLanguage},
    {"$(AUDIO)/Breakble", "Breakble", 0},
    {"$(AUDIO)/Weapons", "Weapons", 0},
    {"$(AUDIO)/Misc", "Misc", 0},
    {"$(AUDIO)/FootFall", "FootFall", 0},
    {"$(AUDIO)/Guts", "Guts", 0},
    {"$(AUDIO)/Dorran", "Dorran", 0},
    {"$(AUDIO)/AxeMan1", "AxeMan1", 0},
    {"$(AUDIO)/SwrdMan1", "SwrdMan1", 0},
    {"$(AUDIO)/SwrdMan2", "SwrdMan2", 0},
    {"$(AUDIO)/NewCyclops", "NewCyclops", 0},
    {"$(AUDIO)/TriGirl", "Trident", 0},
    {"$(AUDIO)/Lost", "Lost", 0},
    {"$(AUDIO)/Spartoi", "Spartoi", 0},
    {"$(AUDIO)/Fetter", "Fetter", 0},
    {"$(AUDIO)/TwoSwordsman", "TwoSwordsman", 0},
    {"$(AUDIO)/Shades", "Shades", 0},
    {"$(AUDIO)/NewDiemos", "NewDiemos", 0},
    {"$(AUDIO)/Phobos", "Phobos", 0},
    {"$(AUDIO)/miscDeroriz", "miscDeroriz", kExclusive},
    {"$(AUDIO)/miscRome", "miscRome", kExclusive},
    {"$(AUDIO)/miscOrvel2", "miscOrvel2", kExclusive},
    {"$(AUDIO)/miscCave", "miscCave", kExclusive},
    {"$(AUDIO)/miscCity", "miscCity", kExclusive},
    {"$(AUDIO)/miscCliffTop", "miscClifftop", kExclusive},
    {"$(AUDIO)/miscCage", "miscCage", kExclusive},
    {"$(AUDIO)/miscGrotto", "miscGrotto", kExclusive},
    {"$(AUDIO)/miscSwamp", "miscSwamp", kExclusive},
    {"$(AUDIO)/miscBoss", "miscBoss", kExclusive},
};

// Positions in kRows. Inserting or moving a row there shifts these and the first rows written out
// in AUDIO_loadVoBanks.
enum { kRowRome = 42, kRowOrvel = 43, kRowGrotto = 48, kRowSwamp = 49, kVoPerLanguage = 3 };

struct BankState {
  AudioBank rows[AUDIO_BANK_ROWS];
  int32_t exclusive;  // the loaded exclusive row, -1 none
  // The rows of the voice-over language in use, -1 before one is chosen. AUDIO_bankRowOf reads the
  // first to redirect names.
  int32_t voRows[kVoPerLanguage];
  // The language last loaded; asking for it again does nothing.
  int32_t voLanguage;
  int32_t cutRow;
  int32_t cutLanguage;
  SoundBank* voA;
  SoundBank* voB;
  bool ready;
};

BankState g_banks = {};

// Puts the table back to its unloaded state. Handles are forgotten here, not released, so
// AUDIO_banksClear unloads the rows first.
void reset() {
  for (int32_t i = 0; i < AUDIO_BANK_ROWS; ++i) {
    AudioBank& b = g_banks.rows[i];
    // Before the first reset there is no count to carry on, so a row starts at generation 1.
    // Loading makes it 2, unloading 3 and the next reset 4.
    const uint32_t generation = g_banks.ready ? b.generation : 0;
    b = AudioBank();
    b.index = i;
    STR_copyN(b.path, kRows[i].path, AUDIO_BANK_PATH_CHARS);
    STR_copyN(b.name, kRows[i].name, AUDIO_BANK_NAME_CHARS);
    b.streamed = (kRows[i].flags & kStreamed) ? 1 : 0;
    b.exclusive = (kRows[i].flags & kExclusive) ? 1 : 0;
    b.language = (kRows[i].flags & kLanguage) ? 1 : 0;
    // Generations only grow, so a slot of an earlier table never matches.
    b.generation = generation + 1;
  }
  g_banks.exclusive = -1;
  for (int32_t& r : g_banks.voRows) r = -1;
  g_banks.voLanguage = g_banks.cutRow = g_banks.cutLanguage = -1;
  g_banks.voA = g_banks.voB = nullptr;
  g_banks.ready = true;
}

void ensureReady() {
  if (!g_banks.ready) reset();
}

bool validRow(int32_t row) { return row >= 0 && row < AUDIO_BANK_ROWS; }

// The current location's level name, null without a location.
const char* levelName() {
  LocationBlock* at = BE_getCurrentLoc();
  return at ? at->stepNames[2] : nullptr;
}

// Unloads whatever the reference count is. Other holders are not told; the raised generation is
// how a hold finds out. The row must be valid.
void unloadRow(int32_t row) {
  AudioBank& b = g_banks.rows[row];
  if (g_banks.exclusive == row) g_banks.exclusive = -1;
  if (b.handle) SOUND_releaseBank(b.handle);
  b.handle = nullptr;
  b.loaded = 0;
  b.references = 0;
  ++b.generation;
}

void loadRow(int32_t row) {
  AudioBank& b = g_banks.rows[row];
  if (b.exclusive) {
    // The old exclusive bank goes before the new one is loaded, so the two are not held together.
    if (g_banks.exclusive >= 0 && g_banks.exclusive != row) unloadRow(g_banks.exclusive);
    b.handle = SOUND_loadBank(b.path);
    g_banks.exclusive = row;
  } else {
    b.handle = b.streamed ? SOUND_loadStreamedBank(b.path) : SOUND_loadResidentBank(b.path);
  }
  // Set whatever the loader answered: after a null handle, loadIfNeeded does not try again until
  // the row is unloaded.
  b.loaded = 1;
  b.references = 1;
  ++b.generation;
}

// Loads the row when it is not loaded and has a path.
void loadIfNeeded(int32_t row) {
  const AudioBank& b = g_banks.rows[row];
  if (!b.loaded && !b.handle && b.path[0]) loadRow(row);
}

SoundBank* take(int32_t row) {
  if (!validRow(row)) return nullptr;
  loadIfNeeded(row);
  AudioBank& b = g_banks.rows[row];
  // On top of the load's own reference: a row loaded just now stands at 2, one already at 1 also
  // goes to 2.
  b.references++;
  return b.handle;
}

int32_t rowOfHandle(const SoundBank* handle) {
  // Unloaded rows hold a null handle, so a null argument would otherwise match the first of them.
  if (!handle) return -1;
  for (int32_t i = 0; i < AUDIO_BANK_ROWS; ++i)
    if (g_banks.rows[i].handle == handle) return i;
  return -1;
}

// Unloads the three voice-over rows loaded for a language.
void unloadVo() {
  for (int32_t& r : g_banks.voRows) {
    if (r >= 0 && g_banks.rows[r].loaded) unloadRow(r);
    r = -1;
  }
  // These are copies of handles just released, so they go with the rows.
  g_banks.voA = g_banks.voB = nullptr;
}

}  // namespace

void AUDIO_banksReset() { reset(); }

void AUDIO_banksClear() {
  if (!g_banks.ready) return;
  for (int32_t i = 0; i < AUDIO_BANK_ROWS; ++i)
    if (g_banks.rows[i].loaded || g_banks.rows[i].handle) unloadRow(i);
  reset();
}

// Either name of a pair gives the one that suits the level: "miscRome" on a level other than "SoR"
// becomes "miscOrvel2". Other names, and calls without a level, come back unchanged.
const char* AUDIO_levelVariant(const char* name, const char* level) {
  if (!name || !level) return name;
  if (std::strcmp(name, "miscOrvel2") == 0 || std::strcmp(name, "miscRome") == 0)
    return std::strcmp(level, "SoR") == 0 ? "miscRome" : "miscOrvel2";
  if (std::strcmp(name, "miscGrotto") == 0 || std::strcmp(name, "miscSwamp") == 0)
    return std::strcmp(level, "Swamp") == 0 ? "miscSwamp" : "miscGrotto";
  return name;
}

int32_t AUDIO_bankRowOf(const char* name) {
  ensureReady();
  if (!name) return -1;
  name = AUDIO_levelVariant(name, levelName());
  // Stays -1 for an unknown name, which take() answers with null. For the language step below,
  // "VOb" is row 9; with German loaded the first row is 11, and 11 + (9 - 8) % 3 gives 12,
  // "VOb_g".
  int32_t row = -1;
  for (int32_t i = 0; i < AUDIO_BANK_ROWS && row < 0; ++i)
    if (strcasecmp(g_banks.rows[i].name, name) == 0) row = i;
  // A voice-over row gives the same bank of the language loaded ("VOb" is
  // the German "b" bank while German is loaded). The cut-scene rows keep
  // their own: the step would give another language's voice-over bank.
  if (row >= AUDIO_ROW_VO_FIRST && row <= AUDIO_ROW_VO_LAST && g_banks.voRows[0] >= 0)
    row = g_banks.voRows[0] + (row - AUDIO_ROW_VO_FIRST) % kVoPerLanguage;
  return row;
}

SoundBank* AUDIO_bankGet(const char* name) { return take(AUDIO_bankRowOf(name)); }

SoundBank* AUDIO_bankTake(int32_t row) {
  ensureReady();
  return take(row);
}

SoundBank* AUDIO_bankGetByIndex(int32_t row) {
  ensureReady();
  // The row form of AUDIO_levelVariant: row 42 on a level other than "SoR" becomes 43. Without a
  // location the row is used as given.
  if (const char* level = levelName()) {
    if (row == kRowRome || row == kRowOrvel) row = std::strcmp(level, "SoR") == 0 ? kRowRome : kRowOrvel;
    if (row == kRowGrotto || row == kRowSwamp) row = std::strcmp(level, "Swamp") == 0 ? kRowSwamp : kRowGrotto;
  }
  return take(row);
}

// Adds no reference of its own, so a row loaded here stands at 1 and a single AUDIO_bankRelease
// would unload it.
SoundBank* AUDIO_bankLoadByIndex(int32_t row) {
  ensureReady();
  if (!validRow(row)) return nullptr;
  loadIfNeeded(row);
  return g_banks.rows[row].handle;
}

int32_t AUDIO_bankRelease(SoundBank* handle) {
  ensureReady();
  const int32_t row = rowOfHandle(handle);
  if (row < 0) return 0;
  AudioBank& b = g_banks.rows[row];
  // The last reference unloads the bank; a count of 3 just drops to 2. An unknown handle also
  // answers 0.
  if (b.references == 1 && b.loaded) {
    unloadRow(row);
    return 0;
  }
  if (b.references > 0) b.references--;
  return b.references;
}

void AUDIO_bankForceRelease(SoundBank* handle) {
  ensureReady();
  const int32_t row = rowOfHandle(handle);
  if (row >= 0) unloadRow(row);
}

// Answers the row's path, with its "$(AUDIO)" or "$(CUTSCENES)" prefix as written in kRows, not
// its short name.
const char* AUDIO_bankName(int32_t row) {
  ensureReady();
  return validRow(row) ? g_banks.rows[row].path : nullptr;
}

// Neither loads the row nor counts a reference, and gives null while sound is not active.
SoundBank* AUDIO_bankHandle(int32_t row) {
  ensureReady();
  return validRow(row) && SOUND_isActive() ? g_banks.rows[row].handle : nullptr;
}

// Points into the live table, so the fields change as the row is loaded and unloaded.
const AudioBank* AUDIO_bankRow(int32_t row) {
  ensureReady();
  return validRow(row) ? &g_banks.rows[row] : nullptr;
}

void AUDIO_releaseLevelBank() {
  ensureReady();
  if (g_banks.exclusive >= 0) unloadRow(g_banks.exclusive);
}

void AUDIO_loadStreamBanks() {
  ensureReady();
  for (int32_t i = 0; i < AUDIO_BANK_ROWS; ++i) {
    const AudioBank& b = g_banks.rows[i];
    // Picks Music, EnvStreams and Crowds; the language rows wait for their own loaders.
    if (b.streamed && !b.language && b.path[0]) loadIfNeeded(i);
  }
  // Forgetting the languages makes the next voice-over and cut-scene loads do their work. After
  // AUDIO_freeStreamBanks this has to run before them, because the remembered language would make
  // them return early.
  for (int32_t& r : g_banks.voRows) r = -1;
  g_banks.voLanguage = g_banks.cutRow = g_banks.cutLanguage = -1;
}

void AUDIO_loadVoBanks() {
  ensureReady();
  const int32_t language = SYS_getLanguage();
  if (language == g_banks.voLanguage) return;
  unloadVo();
  int32_t first = AUDIO_ROW_VO_FIRST;  // English, and any other language
  // The table's language order is English, German, Spanish, French, Italian, which is not the
  // order of the language numbers, so the first row cannot be computed from the number.
  switch (language) {
    case 1: first = 17; break;  // French
    case 2: first = 11; break;  // German
    case 3: first = 20; break;  // Italian
    case 4: first = 14; break;  // Spanish
    default: break;
  }
  for (int32_t k = 0; k < kVoPerLanguage; ++k) {
    g_banks.voRows[k] = first + k;
    loadIfNeeded(first + k);
  }
  g_banks.voLanguage = language;
  // Only the first two banks have a kept handle; the third is reached through its row. Both are
  // null if sound is not active at this point.
  g_banks.voA = AUDIO_bankHandle(first);
  g_banks.voB = AUDIO_bankHandle(first + 1);
}

void AUDIO_loadCutsceneBank() {
  ensureReady();
  const int32_t language = SYS_getLanguage();
  if (language == g_banks.cutLanguage) return;
  const int32_t previous = g_banks.cutRow;
  // The old language's bank is unloaded before the row is chosen, so a language without a case
  // loads the same row afresh.
  if (previous >= 0 && g_banks.rows[previous].loaded) unloadRow(previous);
  int32_t row = previous;  // another language reloads the previous row
  switch (language) {
    case 0:
    case 5:
    case 12: row = AUDIO_ROW_CUT_ENG; break;
    case 1: row = AUDIO_ROW_CUT_ENG + 1; break;
    case 2: row = AUDIO_ROW_CUT_ENG + 2; break;
    case 3: row = AUDIO_ROW_CUT_ENG + 3; break;
    case 4: row = AUDIO_ROW_CUT_ENG + 4; break;
    default: break;
  }
  // Still -1 when a language without a case comes first; nothing is loaded then.
  if (row >= 0) loadIfNeeded(row);
  g_banks.cutRow = row;
  g_banks.cutLanguage = language;
}

void AUDIO_freeStreamBanks() {
  ensureReady();
  // Takes the voice-over and cut-scene rows too, since they are streamed as well.
  for (int32_t i = 0; i < AUDIO_BANK_ROWS; ++i)
    if (g_banks.rows[i].streamed && g_banks.rows[i].loaded) unloadRow(i);
  g_banks.voA = g_banks.voB = nullptr;
}

SoundBank* AUDIO_voBankA() { return SOUND_isActive() ? g_banks.voA : nullptr; }
SoundBank* AUDIO_voBankB() { return SOUND_isActive() ? g_banks.voB : nullptr; }

void AUDIO_bankHoldTake(AudioBankHold* hold, int32_t row) {
  hold->row = row;
  hold->handle = AUDIO_bankGetByIndex(row);
  const AudioBank* b = AUDIO_bankRow(row);
  // Read after the take, because a load on the way raises the generation; an earlier reading would
  // make the hold look out of date at once.
  hold->generation = b ? b->generation : 0;
}

SoundBank* AUDIO_bankHoldGet(AudioBankHold* hold, int* renewed) {
  const AudioBank* b = AUDIO_bankRow(hold->row);
  if (renewed) *renewed = 0;
  if (!b) return nullptr;
  // The usual path: the handle is still good and no reference is added, so this can be called
  // often.
  if (hold->handle && b->loaded && b->generation == hold->generation) return hold->handle;
  // The old reference is not given back, because unloading the row already set its count to 0.
  // `renewed` tells the caller that the bank was taken again.
  AUDIO_bankHoldTake(hold, hold->row);
  if (renewed) *renewed = 1;
  return hold->handle;
}

void AUDIO_bankHoldRelease(AudioBankHold* hold) {
  const AudioBank* b = AUDIO_bankRow(hold->row);
  // A reference is returned only to the load it came from. Taken at generation 2, then unloaded
  // (3) and loaded again (4), the hold no longer matches and the new load's count is left alone.
  if (hold->handle && b && b->loaded && b->generation == hold->generation) AUDIO_bankRelease(hold->handle);
  // Makes a second release do nothing. The row is kept, so AUDIO_bankHoldGet can take the bank
  // again.
  hold->handle = nullptr;
}
