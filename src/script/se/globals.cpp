#include "script/se/globals.h"

#include <cstring>

#include "script/se/compiler.h"
#include "script/se/dictionary.h"
#include "script/se/pool.h"
#include "shell/core/hash.h"

namespace {

const int32_t kDefaultCount = 32;
const int32_t kDefaultGrowth = 32;
const int32_t kDefaultHashEntries = 128;

struct GlobalState {
  uint32_t status;
  SeTable table;    // SeGlobal records
  HashTable* hash;  // lower-cased name (dictionary text) -> handle
  int32_t hashEntries;
} g_glob;

SeGlobal* recordOf(int32_t handle) { return static_cast<SeGlobal*>(se_tableRecord(&g_glob.table, handle)); }

// The lower-cased dictionary text of a name when it is stored, else null.
const char* storedName(const char* name) {
  if (!name || std::strlen(name) > SE_NAME_MAX) return nullptr;
  return SE_dictText(SE_dictFind(name, SE_DICT_LOWER));
}

int32_t upper(int32_t c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// The compiler's view of the globals.
int32_t findForCompiler(const char* name, int32_t* type) {
  int32_t handle = SE_findGlobal(name);
  if (handle >= 0) *type = recordOf(handle)->type;
  return handle;
}

}  // namespace

void SE_globalInit(int32_t initialCount, int32_t growth, int32_t hashEntries) {
  if (g_glob.status) SE_globalShutdown();
  std::memset(&g_glob, 0, sizeof g_glob);
  se_tableInit(&g_glob.table, sizeof(SeGlobal), initialCount > 0 ? initialCount : kDefaultCount,
               growth > 0 ? growth : kDefaultGrowth);
  g_glob.hashEntries = hashEntries > 0 ? hashEntries : kDefaultHashEntries;
  g_glob.hash = se_hashCreate(g_glob.hashEntries);
  g_glob.status = 1;
  SE_setGlobalFinder(findForCompiler);
}

void SE_globalShutdown() {
  if (g_glob.status) SE_setGlobalFinder(nullptr);
  se_tableFree(&g_glob.table);
  if (g_glob.hash) HASH_destroy(g_glob.hash);
  std::memset(&g_glob, 0, sizeof g_glob);
}

int se_storeGlobal(SeGlobal* global, const SeArg* value) {
  if (global->type == 'S') {
    if (value->letter != 'S') return 0;
    global->value.p = nullptr;
    global->value.i = SE_dictAddText(value->v.s);
    return 1;
  }
  if (std::strchr("EFIMUV", global->type)) {
    SeValue converted;
    if (!se_convertArg(value, global->type, &converted)) return 0;
    global->value = converted;
    return 1;
  }
  // Globals of other letters hold the value as it was given.
  global->value.p = nullptr;
  if (value->letter == 'I') global->value.i = value->v.i;
  else if (value->letter == 'F') global->value.f = static_cast<float>(value->v.d);
  else global->value.p = value->v.p;
  return 1;
}

SeArg se_globalValue(const SeGlobal* global) {
  SeArg out;
  out.letter = global->type;
  out.v.d = 0;
  if (global->type == 'S') out.v.s = SE_dictText(global->value.i);
  else out.v.p = global->value.p;
  return out;
}

int32_t SE_addGlobal(const char* name, int32_t type, const SeArg* value) {
  if (!name || !g_glob.status) return -1;
  int32_t offset = SE_dictAdd(name, SE_DICT_LOWER);
  const char* key = SE_dictText(offset);
  int32_t existing = se_hashFind(g_glob.hash, key);
  if (existing >= 0) return existing;

  int32_t handle = se_tableAppend(&g_glob.table);
  SeGlobal* global = recordOf(handle);
  global->type = upper(type);
  global->name = offset;
  global->file = -1;
  if (global->type == 'S') global->value.i = -1;
  if (value) se_storeGlobal(global, value);
  se_hashAdd(&g_glob.hash, key, handle, "Global");
  return handle;
}

int32_t SE_findGlobal(const char* name) {
  const char* key = g_glob.status ? storedName(name) : nullptr;
  return key ? se_hashFind(g_glob.hash, key) : -1;
}

void SE_setGlobal(const char* name, const SeArg* value) {
  SeGlobal* global = recordOf(SE_findGlobal(name));
  if (global && value && se_storeGlobal(global, value)) se_setGlobalPlace(global, nullptr, 0);
}

void se_setGlobalPlace(SeGlobal* global, const char* file, int32_t line) {
  if (!global) return;
  global->file = file ? SE_dictAdd(file, SE_DICT_AS_GIVEN) : -1;
  global->line = file ? line : 0;
}

void SE_getGlobal(const char* name, SeArg* out) {
  SeGlobal* global = recordOf(SE_findGlobal(name));
  if (global) {
    *out = se_globalValue(global);
    return;
  }
  out->letter = 0;
  out->v.d = 0;
  out->v.p = nullptr;
}

int SE_getGlobalPlace(const char* name, const char** file, int32_t* line) {
  const SeGlobal* global = recordOf(SE_findGlobal(name));
  const char* text = global && global->file >= 0 ? SE_dictText(global->file) : nullptr;
  if (!text) return 0;
  *file = text;
  *line = global->line;
  return 1;
}

void SE_clearGlobals() {
  if (!g_glob.status) return;
  // A new hash rather than removals, which would leave deleted slots behind.
  HASH_destroy(g_glob.hash);
  g_glob.hash = se_hashCreate(g_glob.hashEntries);
  g_glob.table.count = 0;
}

SeGlobal* SE_getGlobalRecord(int32_t handle) { return recordOf(handle); }
