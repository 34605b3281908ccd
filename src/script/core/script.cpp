#include "script/core/script.h"

#include <cstdio>
#include <cstring>

#include "script/lib/dirlib.h"
#include "script/lib/envlib.h"
#include "script/lua4/luamem.h"
#include "script/lib/randomlib.h"
#include "script/core/scriptargs.h"
#include "script/core/scriptmsg.h"
#include "script/core/scriptvector.h"
#include "script/lib/syslib.h"
#include "shell/core/crit.h"
#include "shell/core/debug.h"
#include "shell/core/hash.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "shell/sys/settings.h"

namespace {

struct ScriptState {
  lua_State* L;
  CritSection* lock;
  int32_t readOnlyTag;  // 0 until first needed
  int32_t globalTag;    // the tag of `Global`
  int32_t lastGarbage;  // kilobytes in use at the previous garbage check
  ScriptRef fieldReader;  // the protected field reader
  // Values kept for the texts handed out: this frame's and the previous one's.
  ScriptRef keptNew;
  ScriptRef keptOld;
  int32_t keptCount;
  // The functions the game called that ran past their budget or out of
  // memory, as keys of a table; 0 until the first.
  ScriptRef stoppedCalls;
};

ScriptState g_script;
// The references still made at the last shut-down.
int g_refsLeft = 0;

struct StartupLibrary {
  const char* name;
  ScriptOpenFn open;  // null while the library is not part of the program
};

// Opened before the globals are split, in this order, so that they end up
// in `Global`.
const StartupLibrary kEarlyLibraries[] = {
    {"System and Current", script_openSystemLib},
    {"Vector", script_openVectorLib},
    {"Msg", script_openMsgLib},
    {"Matrix", script_openMatrixLib},
};

// Opened after the split, into `Global`, under the lock like everything else.
const StartupLibrary kLateLibraries[] = {
    {"Random", script_openRandomLib},
    {"Environment", script_openEnvironment},
    {"Dir", script_openDirLib},
};

const char kEngineMessage[] = "SCRIPT_!";

int absoluteIndex(lua_State* L, int index) { return index < 0 ? lua_gettop(L) + index + 1 : index; }

// Pushes the value of an object reference; 0 (nothing pushed) when the
// reference is dead or names no value (0 or less).
int pushObject(lua_State* L, ScriptRef ref) { return ref > 0 && lua_getref(L, ref); }

// Pushes the table `Global` of the outer table, or nil.
void pushGlobalTable(lua_State* L) {
  lua_getglobals(L);
  lua_pushstring(L, "Global");
  lua_rawget(L, -2);
  lua_remove(L, -2);
}

// ---------------------------------------------------------------------------
// Read-only tables.

int readOnlySettable(lua_State* L) {  // (table, key, value)
  const char* key = lua_tostring(L, 2);
  SCRIPT_error(L, "Attempt to set %s in a read-only table.", key ? key : lua_typename(L, lua_type(L, 2)));
}

int readOnlySetglobal(lua_State* L) {  // (name, old value, new value)
  const char* name = lua_tostring(L, 1);
  SCRIPT_error(L, "Attempt to write to %s (read-only).", name ? name : "?");
}

int readOnlyTag(lua_State* L) {
  if (!g_script.readOnlyTag) {
    int tag = lua_newtag(L);
    lua_pushcfunction(L, readOnlySettable);
    lua_settagmethod(L, tag, "settable");
    lua_pushcfunction(L, readOnlySetglobal);
    lua_settagmethod(L, tag, "setglobal");
    g_script.readOnlyTag = tag;
  }
  return g_script.readOnlyTag;
}

// Pushes the library table of that name, creating it when the name holds no
// table; answers 1 when it existed.
int pushLibraryTable(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  if (lua_istable(L, -1)) return 1;
  lua_pop(L, 1);
  lua_newtable(L);
  pushGlobalTable(L);
  if (!lua_istable(L, -1)) {  // during start-up: a plain global
    lua_pop(L, 1);
    lua_getglobals(L);
  }
  lua_pushstring(L, name);
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return 0;
}

// ---------------------------------------------------------------------------
// The split of the globals.

int resetGlobal(lua_State* L);

// Makes a new outer table {_ERRORMESSAGE, Global} over the table at
// `globalIndex` (which receives a new Global tag) with the error function at
// `errorIndex`, and installs the three global methods.
void splitGlobals(lua_State* L, int globalIndex, int errorIndex) {
  globalIndex = absoluteIndex(L, globalIndex);
  errorIndex = absoluteIndex(L, errorIndex);
  int tag = lua_newtag(L);
  g_script.globalTag = tag;
  lua_newtable(L);
  lua_pushstring(L, "_ERRORMESSAGE");
  lua_pushvalue(L, errorIndex);
  lua_rawset(L, -3);
  lua_pushstring(L, "Global");
  lua_pushvalue(L, globalIndex);
  lua_rawset(L, -3);
  lua_pushvalue(L, globalIndex);
  lua_settag(L, tag);
  lua_pop(L, 1);
  lua_setglobals(L);
  lua_pushcfunction(L, resetGlobal);
  lua_settagmethod(L, tag, "setglobal");
  // The setglobal and getglobal methods on nil: names that are nil in the
  // outer table are written to and read from `Global`, raw.
  lua_throughglobals(L, "Global");
}

// Assigning to `Global` drops every global: the outer table, without
// `Global`, becomes the new `Global`.
int resetGlobal(lua_State*) {
  lua_State* L = SCRIPT_lock();
  int top = lua_gettop(L);
  lua_getglobals(L);
  int outer = lua_gettop(L);
  lua_pushstring(L, "Global");
  lua_pushnil(L);
  lua_rawset(L, outer);
  lua_setgcthreshold(L, 0);
  lua_pushstring(L, "_ERRORMESSAGE");
  lua_rawget(L, outer);
  splitGlobals(L, outer, -1);
  lua_settop(L, top);
  SCRIPT_unlock();
  return 0;
}

void makeConfig(lua_State* L) {
  lua_newtable(L);
  static const struct {
    const char* key;
    const char* text;
    float number;
  } kFields[] = {{"release", nullptr, 1}, {"build", "release", 0}, {"pc", nullptr, 1}, {"machine", "pc", 0}};
  for (const auto& f : kFields) {
    lua_pushstring(L, f.key);
    if (f.text)
      lua_pushstring(L, f.text);
    else
      lua_pushnumber(L, f.number);
    lua_rawset(L, -3);
  }
  SCRIPT_setReadOnly(L);
  pushGlobalTable(L);
  lua_pushstring(L, "Config");
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 2);
}

// ---------------------------------------------------------------------------
// The engine message: runs the text it carries.

int runMessageText(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  const char* text = args ? static_cast<const char*>(MSG_argPtr(args, 0)) : nullptr;
  if (!text) return 0;
  lua_State* L = SCRIPT_lock();
  if (L) {
    int top = lua_gettop(L);
    lua_dobuffer(L, text, std::strlen(text), nullptr);
    lua_settop(L, top);
  }
  SCRIPT_unlock();
  return 0;
}

int readFieldThunk(lua_State* L) {  // (object, key)
  lua_gettable(L, 1);
  return 1;
}

void openLibraries(lua_State* L, const StartupLibrary* libraries, size_t count) {
  for (size_t i = 0; i < count; i++) {
    if (!libraries[i].open) continue;
    int top = lua_gettop(L);
    libraries[i].open(L);
    lua_settop(L, top);
  }
}

int runFileTop(lua_State* L, const char* path);

int runLocked(const char* text, size_t length, const char* chunkName, const char* path) {
  lua_State* L = SCRIPT_lock();
  if (!L) {
    SCRIPT_unlock();
    return LUA_ERRRUN;
  }
  int top = lua_gettop(L);
  int status = path ? runFileTop(L, path) : lua_dobuffer(L, text, length, chunkName);
  lua_settop(L, top);
  SCRIPT_unlock();
  return status;
}

}  // namespace

namespace {
void forgetSaid();
}  // namespace

// ---------------------------------------------------------------------------
// Life cycle.

void SCRIPT_init(MemSizeClass* classes, int count) {
  if (g_script.L) return;
  std::memset(&g_script, 0, sizeof g_script);
  forgetSaid();
  g_script.lock = CRIT_create();
  if (!g_script.lock) DEBUG_ABORT("SCRIPT_init: no lock for the script state\n");
  CRIT_enter(g_script.lock);
  if (!LUAMEM_init(classes, count)) DEBUG_ABORT("SCRIPT_init: the script allocator could not be set up\n");
  lua_State* L = lua_open(0);
  if (!L) DEBUG_ABORT("SCRIPT_init: the script state could not be opened\n");
  g_script.L = L;
  // The memory the scripts may take is a setting of the start-up.
  const StartupSettings* settings = SYS_getStartupSettings();
  lua_setcallmemory(L, settings->scriptCallMemory, settings->scriptMemory);
  lua_setcalltime(L, static_cast<int>(settings->scriptCallMs));
  lua_baselibopen(L);
  lua_strlibopen(L);
  lua_mathlibopen(L);
  lua_pushcfunction(L, readFieldThunk);
  g_script.fieldReader = lua_ref(L, 1);
  openLibraries(L, kEarlyLibraries, sizeof kEarlyLibraries / sizeof kEarlyLibraries[0]);

  MSG_declare(kEngineMessage, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), MSG_IMMEDIATE);
  MSG_addHandler(runMessageText, kEngineMessage, 0);

  if (FILE_exists(SCRIPT_SYSTEM_FILE)) {
    int top = lua_gettop(L);
    lua_dofile(L, SCRIPT_SYSTEM_FILE);
    lua_settop(L, top);
  }

  lua_getglobals(L);
  lua_getglobal(L, "_ERRORMESSAGE");
  splitGlobals(L, -2, -1);
  lua_pop(L, 2);
  makeConfig(L);

  openLibraries(L, kLateLibraries, sizeof kLateLibraries / sizeof kLateLibraries[0]);
  CRIT_leave(g_script.lock);
}

void SCRIPT_shutdown() {
  if (!g_script.L) return;
  CritSection* lock = g_script.lock;
  CRIT_enter(lock);
  lua_State* L = g_script.L;
  script_closeMsg(L);
  MSG_removeHandler(runMessageText, kEngineMessage);
  // What the script core holds itself goes first; any reference still made
  // after that is one its owner never released.
  lua_unref(L, g_script.fieldReader);
  if (g_script.keptNew > 0) lua_unref(L, g_script.keptNew);
  if (g_script.keptOld > 0) lua_unref(L, g_script.keptOld);
  if (g_script.stoppedCalls > 0) lua_unref(L, g_script.stoppedCalls);
  g_refsLeft = lua_refcount(L);
  lua_close(L);
  g_script.L = nullptr;
  script_closeVectors();
  script_clearUserTypes();
  std::memset(&g_script, 0, sizeof g_script);
  CRIT_leave(lock);
  CRIT_destroy(lock);
}

lua_State* SCRIPT_getState() { return g_script.L; }

int SCRIPT_refsLeftAtShutdown() { return g_refsLeft; }

lua_State* SCRIPT_lock() {
  CRIT_enter(g_script.lock);
  return g_script.L;
}

void SCRIPT_unlock() { CRIT_leave(g_script.lock); }

void SCRIPT_error(lua_State* L, const char* format, ...) {
  char text[SCRIPT_ERROR_TEXT];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  lua_error(L, text);
}

// ---------------------------------------------------------------------------
// Libraries and constants.

void SCRIPT_setReadOnly(lua_State* L) { lua_settag(L, readOnlyTag(L)); }

int SCRIPT_returnZero(lua_State*) { return 0; }

int SCRIPT_registerLibrary(lua_State* L, const char* name, const ScriptLibEntry* entries, int count) {
  int existed = pushLibraryTable(L, name);
  SCRIPT_setReadOnly(L);
  for (int i = 0; i < count; i++) {
    lua_pushstring(L, entries[i].name);
    lua_pushcfunction(L, entries[i].func);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
  return existed;
}

int SCRIPT_registerConstants(lua_State* L, const char* name, const char* subName, const ScriptConstEntry* entries,
                             int count) {
  int existed = pushLibraryTable(L, name);
  SCRIPT_setReadOnly(L);
  bool sub = subName && *subName;
  if (sub) lua_newtable(L);
  for (int i = 0; i < count; i++) {
    lua_pushstring(L, entries[i].name);
    lua_pushnumber(L, entries[i].value);
    lua_rawset(L, -3);
  }
  if (sub) {
    SCRIPT_setReadOnly(L);
    lua_pushstring(L, subName);
    lua_insert(L, -2);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
  return existed;
}

// ---------------------------------------------------------------------------
// Running.

int SCRIPT_runFile(const char* path) { return runLocked(nullptr, 0, nullptr, path); }

int SCRIPT_runDataFile(const char* what, const char* path) {
  // An empty file would run as a script that does nothing, and whatever it
  // was to define would be missing without a word: it is named as a missing
  // one is, and not run.
  if (const char* why = FILE_whyUnreadable(path, nullptr)) {
    FILE_reportNotLoaded(what, path, "%s", why);
    return LUA_ERRFILE;
  }
  const int status = SCRIPT_runFile(path);
  if (status == LUA_ERRFILE)
    FILE_reportUnreadable(what, path);
  return status;
}

int SCRIPT_runString(const char* text, const char* chunkName) {
  if (!text) return 0;
  return runLocked(text, std::strlen(text), chunkName, nullptr);
}

int SCRIPT_beginAsyncScript(const char* text) { return SCRIPT_callGlobal("beginAsyncScript", "=s", text); }

int SCRIPT_updateStateMachines() { return SCRIPT_callGlobal("updateStateMachines", nullptr); }

int SCRIPT_evaluate(void* out, int letter, const char* expression) {
  static const char kPrefix[] = "return ";
  static const char kMismatch[] = "SCRIPT_evaluate( \"%s\" ):  did not return a %s";
  lua_State* L = SCRIPT_lock();
  if (!L || !expression) {
    SCRIPT_unlock();
    return LUA_ERRRUN;
  }
  int top = lua_gettop(L);
  size_t length = std::strlen(expression);
  char* text = static_cast<char*>(MEM_alloc(static_cast<uint32_t>(sizeof kPrefix + length), 0));
  if (!text) {
    SCRIPT_unlock();
    return LUA_ERRMEM;
  }
  std::memcpy(text, kPrefix, sizeof kPrefix - 1);
  std::memcpy(text + sizeof kPrefix - 1, expression, length + 1);
  int status = lua_dostring(L, text);
  if (status == 0 && lua_gettop(L) > top) {
    const char* bad = script_readResult(out, L, letter, top + 1);
    if (bad) {
      char message[SCRIPT_ERROR_TEXT];
      size_t room = sizeof message - std::strlen(kMismatch) - std::strlen(bad);
      std::snprintf(message, sizeof message, kMismatch, length < room ? expression : "expression", bad);
      SCRIPT_callGlobal("_ERRORMESSAGE", "=s", message);
      status = -1;
    }
  }
  MEM_free(text);
  lua_settop(L, top);
  SCRIPT_unlock();
  return status;
}

// ---------------------------------------------------------------------------
// Garbage.

void script_keepValue(lua_State* L, int index) {
  index = absoluteIndex(L, index);
  if (g_script.keptNew <= 0) {
    lua_newtable(L);
    g_script.keptNew = lua_ref(L, 1);
    g_script.keptCount = 0;
  }
  lua_getref(L, g_script.keptNew);
  lua_pushvalue(L, index);
  lua_rawseti(L, -2, ++g_script.keptCount);
  lua_pop(L, 1);
}

int SCRIPT_checkGarbage() {
  lua_State* L = SCRIPT_lock();
  int collected = 0;
  if (L) {
    if (g_script.keptOld > 0) lua_unref(L, g_script.keptOld);
    g_script.keptOld = g_script.keptNew;
    g_script.keptNew = 0;
    g_script.keptCount = 0;
    int count = lua_getgccount(L);
    if (count != g_script.lastGarbage) {
      g_script.lastGarbage = count;
      lua_setgcthreshold(L, 0);
      collected = 1;
    }
  }
  SCRIPT_unlock();
  return collected;
}

void SCRIPT_collectGarbage() {
  lua_State* L = SCRIPT_lock();
  if (L) lua_setgcthreshold(L, 0);
  SCRIPT_unlock();
}

void SCRIPT_clearAllocTrace() {}

// ---------------------------------------------------------------------------
// Calls.

namespace {

// Whether the value at the index is a function the game no longer calls.
bool isStopped(lua_State* L, int index) {
  if (g_script.stoppedCalls <= 0) return false;
  lua_getref(L, g_script.stoppedCalls);
  lua_pushvalue(L, index);
  lua_rawget(L, -2);
  const bool stopped = !lua_isnil(L, -1);
  lua_pop(L, 2);
  return stopped;
}

// A call that ran past its budget or out of memory (ranAway, which claims
// the runaway) would do so on every call, and most of the game's calls come
// every frame: the function at the index is named once (the stopped call's
// line comes first) and not called again. Unnamed, it is named as the
// stopped call's line found it.
bool ranAway(lua_State* L, int status) { return status != 0 && (status == LUA_ERRMEM || lua_claimrunaway(L)); }

// Keeps the value at the index (a function, or a file's name) among those
// the game no longer runs.
void markStopped(lua_State* L, int index) {
  if (g_script.stoppedCalls <= 0) {
    lua_newtable(L);
    g_script.stoppedCalls = lua_ref(L, 1);
  }
  lua_getref(L, g_script.stoppedCalls);
  lua_pushvalue(L, index);
  lua_pushnumber(L, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// Names what is stopped for good ("script function \"spin\"") with the
// position of the stopped call's line and why.
void nameStopped(const char* what, const char* named, int status, const char* verb) {
  const char* stopped = lua_lasterror();
  const char* rest = std::strstr(stopped, ": ");
  const int position = rest ? static_cast<int>(rest - stopped) : 0;
  DEBUG_output("%s %s: %.*s%sit ran %s; it is not %s again, the game goes on without it", what, named, position,
               stopped, position ? ": " : "", status == LUA_ERRMEM ? "out of memory" : "past its work budget",
               verb);
}

void stopRunaway(lua_State* L, int function, const char* name, int status) {
  if (lua_isnil(L, function)) return;
  markStopped(L, function);
  char named[SCRIPT_PATH_NAME_CHARS + 8];
  if (name)
    std::snprintf(named, sizeof named, "\"%s\"", name);
  else
    std::snprintf(named, sizeof named, "%s", lua_stoppedname()[0] ? lua_stoppedname() : "\"?\"");
  nameStopped("script function", named, status, "called");
}

// Runs a file's top. One that ran past its budget or out of memory would do
// so at each load (a segment's script runs again at each entry until it has
// made its table, each run adding to what the last one kept): the file is
// named once and not run again; a load of it answers a run-time error at
// once.
int runFileTop(lua_State* L, const char* path) {
  char file[FILE_PATH_SIZE];
  FILE_userPath(path, file, sizeof file);
  luaL_checkstack(L, 4, "file");
  lua_pushstring(L, STR_lower(file));
  const int key = lua_gettop(L);
  if (isStopped(L, key)) {
    lua_settop(L, key - 1);
    return LUA_ERRRUN;
  }
  const int status = lua_dofile(L, path);
  if (ranAway(L, status)) {
    markStopped(L, key);
    char named[FILE_PATH_SIZE + 2];
    FILE_userPath(path, file, sizeof file);
    std::snprintf(named, sizeof named, "\"%s\"", file);
    nameStopped("script file", named, status, "run");
  }
  lua_remove(L, key);
  return status;
}

// script_callStoppable; the function is also held by `ref` when it is not
// 0 (then no copy of it is kept on the stack). With `key` (a stack index
// below the function, 0 for none) the value there stands for the call
// instead of the function: it is what is stopped and looked up.
int callStoppable(lua_State* L, int nargs, int nresults, const char* name, ScriptRef ref, int key = 0) {
  const int function = lua_gettop(L) - nargs;
  if (isStopped(L, key ? key : function)) {
    lua_settop(L, function - 1);
    return LUA_ERRRUN;
  }
  if (key) {
    const int status = lua_call(L, nargs, nresults);
    if (ranAway(L, status)) stopRunaway(L, key, name, status);
    return status;
  }
  if (ref) {
    const int status = lua_call(L, nargs, nresults);
    if (ranAway(L, status) && lua_getref(L, ref)) {
      stopRunaway(L, lua_gettop(L), name, status);
      lua_pop(L, 1);
    }
    return status;
  }
  // A copy of the function stays below the call, to stop it by.
  lua_pushvalue(L, function);
  lua_insert(L, function);
  const int status = lua_call(L, nargs, nresults);
  if (ranAway(L, status)) stopRunaway(L, function, name, status);
  lua_remove(L, function);
  return status;
}

int callRefArgs(ScriptRef self, ScriptRef function, const char* name, const char* format, va_list args) {
  lua_State* L = g_script.L;
  if (!L) return 0;
  int top = lua_gettop(L);
  luaL_checkstack(L, 4, "call");
  if (!lua_getref(L, function)) return 0;
  int nargs = 0;
  if (!format) {
    if (self) {
      if (!lua_getref(L, self)) lua_pushnil(L);
      nargs = 1;
    }
    int status = callStoppable(L, nargs, 0, name, function);
    lua_settop(L, top);
    return status;
  }
  const char* equals = std::strchr(format, '=');
  int nresults = equals ? static_cast<int>(equals - format) : static_cast<int>(std::strlen(format));
  if (nresults > SCRIPT_MAX_RESULTS) {
    lua_settop(L, top);
    return LUA_ERRRUN;
  }
  void* outs[SCRIPT_MAX_RESULTS];
  for (int i = 0; i < nresults; i++) outs[i] = va_arg(args, void*);
  if (self) {
    if (!lua_getref(L, self)) lua_pushnil(L);
    nargs = 1;
  }
  if (equals) nargs += SCRIPT_pushResultsV(L, equals + 1, args);
  int status = callStoppable(L, nargs, nresults, name, function);
  if (status == 0) {
    for (int i = 0; i < nresults; i++) script_readResult(outs[i], L, format[i], i - nresults);
  }
  lua_settop(L, top);
  return status;
}

}  // namespace

int script_callStoppable(lua_State* L, int nargs, int nresults, const char* name) {
  luaL_checkstack(L, 4, "call");
  return callStoppable(L, nargs, nresults, name, 0);
}

int script_callStoppableFor(lua_State* L, int key, int nargs, int nresults, const char* name) {
  key = absoluteIndex(L, key);
  luaL_checkstack(L, 4, "call");
  return callStoppable(L, nargs, nresults, name, 0, key);
}

int SCRIPT_callRefArgs(ScriptRef self, ScriptRef function, const char* format, va_list args) {
  return callRefArgs(self, function, nullptr, format, args);
}

int SCRIPT_callRef(ScriptRef function, const char* format, ...) {
  SCRIPT_lock();
  va_list ap;
  va_start(ap, format);
  int status = SCRIPT_callRefArgs(0, function, format, ap);
  va_end(ap);
  SCRIPT_unlock();
  return status;
}

int SCRIPT_callMethodRef(ScriptRef self, ScriptRef function, const char* format, ...) {
  SCRIPT_lock();
  va_list ap;
  va_start(ap, format);
  int status = SCRIPT_callRefArgs(self, function, format, ap);
  va_end(ap);
  SCRIPT_unlock();
  return status;
}

int SCRIPT_callGlobal(const char* name, const char* format, ...) {
  lua_State* L = SCRIPT_lock();
  if (!L) {
    SCRIPT_unlock();
    return 0;
  }
  lua_getglobal(L, name);
  ScriptRef function = lua_ref(L, 0);
  va_list ap;
  va_start(ap, format);
  int status = callRefArgs(0, function, name, format, ap);
  va_end(ap);
  lua_unref(L, function);
  SCRIPT_unlock();
  return status;
}

int SCRIPT_callMethod(ScriptRef self, const char* method, const char* format, ...) {
  lua_State* L = SCRIPT_lock();
  if (!L) {
    SCRIPT_unlock();
    return 0;
  }
  int top = lua_gettop(L);
  int status = 0;
  if (pushObject(L, self)) {
    script_pushField(L, -1, method);
    if (!lua_isnil(L, -1)) {
      ScriptRef function = lua_ref(L, 0);
      va_list ap;
      va_start(ap, format);
      status = callRefArgs(self, function, method, format, ap);
      va_end(ap);
      lua_unref(L, function);
    }
  }
  lua_settop(L, top);
  SCRIPT_unlock();
  return status;
}

// ---------------------------------------------------------------------------
// References and fields.

void script_pushField(lua_State* L, int index, const char* name) {
  index = absoluteIndex(L, index);
  int type = lua_type(L, index);
  if (type != LUA_TTABLE && type != LUA_TUSERDATA) {
    lua_pushnil(L);
    return;
  }
  luaL_checkstack(L, 4, "field");
  lua_getref(L, g_script.fieldReader);
  lua_pushvalue(L, index);
  lua_pushstring(L, name);
  if (lua_call(L, 2, 1) != 0) lua_pushnil(L);
}

ScriptRef SCRIPT_refGlobal(const char* name, int lock) {
  lua_State* L = SCRIPT_lock();
  ScriptRef ref = LUA_REFNIL;
  if (L) {
    lua_getglobal(L, name);
    ref = lua_ref(L, lock);
  }
  SCRIPT_unlock();
  return ref;
}

ScriptRef SCRIPT_refField(ScriptRef object, const char* field, int lock) {
  lua_State* L = SCRIPT_lock();
  ScriptRef ref = LUA_REFNIL;
  if (L && pushObject(L, object)) {
    script_pushField(L, -1, field);
    ref = lua_ref(L, lock);
    lua_pop(L, 1);
  }
  SCRIPT_unlock();
  return ref;
}

ScriptRef SCRIPT_refPath(const char* path, int lock) {
  if (!path) return LUA_REFNIL;
  // Check the shape first: 2 to 16 names, none empty or longer than 255.
  int names = 0;
  const char* start = path;
  for (const char* p = path;; p++) {
    if (*p == '.' || *p == 0) {
      size_t length = static_cast<size_t>(p - start);
      if (length == 0 || length > SCRIPT_PATH_NAME_CHARS) return LUA_REFNIL;
      names++;
      if (*p == 0) break;
      start = p + 1;
    }
  }
  if (names < 2 || names > SCRIPT_PATH_NAMES) return LUA_REFNIL;

  lua_State* L = SCRIPT_lock();
  ScriptRef ref = LUA_REFNIL;
  if (L) {
    int top = lua_gettop(L);
    char name[SCRIPT_PATH_NAME_CHARS + 1];
    const char* p = path;
    bool first = true;
    for (;;) {
      size_t length = std::strcspn(p, ".");
      std::memcpy(name, p, length);
      name[length] = 0;
      if (first) {
        lua_getglobal(L, name);
        first = false;
      } else {
        script_pushField(L, -1, name);
        lua_remove(L, -2);
      }
      if (lua_isnil(L, -1) || p[length] == 0) break;
      p += length + 1;
    }
    ref = lua_ref(L, lock);
    lua_settop(L, top);
  }
  SCRIPT_unlock();
  return ref;
}

void SCRIPT_unref(ScriptRef ref) {
  lua_State* L = SCRIPT_lock();
  if (L) lua_unref(L, ref);
  SCRIPT_unlock();
}

const char* SCRIPT_getStringField(ScriptRef object, const char* field) {
  lua_State* L = SCRIPT_lock();
  const char* text = nullptr;
  if (L) {
    int top = lua_gettop(L);
    if (pushObject(L, object)) {
      script_pushField(L, -1, field);
      if (lua_isstring(L, -1)) {
        text = lua_tostring(L, -1);
        script_keepValue(L, -1);
      }
    }
    lua_settop(L, top);
  }
  SCRIPT_unlock();
  return text;
}

float SCRIPT_getNumberField(ScriptRef object, const char* field) {
  lua_State* L = SCRIPT_lock();
  float value = 0;
  if (L) {
    int top = lua_gettop(L);
    if (pushObject(L, object)) {
      script_pushField(L, -1, field);
      if (lua_isnumber(L, -1)) value = lua_tonumber(L, -1);
    }
    lua_settop(L, top);
  }
  SCRIPT_unlock();
  return value;
}

void SCRIPT_reportAtCaller(lua_State* L, const char* what, const char* format, ...) {
  const char* path = nullptr;
  int line = 0;
  va_list ap;
  va_start(ap, format);
  if (L && lua_runningfile(L, &path, &line)) {
    FILE_reportAtLineV(what, path, line, format, ap);
  } else {
    char message[512];
    std::vsnprintf(message, sizeof message, format, ap);
    DEBUG_output("%s: a script: %s", what, message);
  }
  va_end(ap);
}

namespace {

// The slips said since the start-up, by a hash of their key (see below). A
// slip a script repeats (each frame, each activation, each entity of a loop)
// is named the first time; past the table's room they are said again rather
// than lost. (The debug output itself writes no line twice; the key also
// keeps back the same slip said with other words around it.)
enum { kSaidRoom = 512 };
struct SaidLines {
  uint32_t hashes[kSaidRoom];
  int32_t count;
};
SaidLines g_said;

void forgetSaid() { g_said.count = 0; }

// Writes the line unless its key was said before; 1 when written.
int sayOnce(const char* key, const char* line) {
  const uint32_t h = HASH_string(key);
  for (int32_t i = 0; i < g_said.count; ++i)
    if (g_said.hashes[i] == h) return 0;
  if (g_said.count < kSaidRoom) g_said.hashes[g_said.count++] = h;
  DEBUG_output("%s", line);
  return 1;
}

// The key is what, where and the name that found nothing: the same slip
// met again with other words around it (another entity made with the same
// class) is not named again.
int reportOnceV(const char* name, const char* what, const char* path, int32_t line, const char* format, va_list ap) {
  char message[512];
  std::vsnprintf(message, sizeof message, format, ap);
  char text[FILE_PATH_SIZE + 640];
  if (!path) {
    std::snprintf(text, sizeof text, "%s: a script: %s", what, message);
  } else {
    char shown[FILE_PATH_SIZE];
    FILE_userPath(path, shown, sizeof shown);
    if (line > 0)
      std::snprintf(text, sizeof text, "%s: %s:%d: %s", what, shown, static_cast<int>(line), message);
    else
      std::snprintf(text, sizeof text, "%s: %s: %s", what, shown, message);
  }
  char key[FILE_PATH_SIZE + 320];
  std::snprintf(key, sizeof key, "%s\n%s\n%d\n%s", what, path ? path : "", static_cast<int>(line), name ? name : message);
  return sayOnce(key, text);
}

}  // namespace

int SCRIPT_reportOnceAtCaller(lua_State* L, const char* name, const char* what, const char* format, ...) {
  const char* path = nullptr;
  int line = 0;
  if (!L || !lua_runningfile(L, &path, &line)) path = nullptr;
  va_list ap;
  va_start(ap, format);
  const int said = reportOnceV(name, what, path, line, format, ap);
  va_end(ap);
  return said;
}

int SCRIPT_reportOnceInFile(const char* name, const char* what, const char* path, int32_t line, const char* format,
                            ...) {
  va_list ap;
  va_start(ap, format);
  const int said = reportOnceV(name, what, path, line, format, ap);
  va_end(ap);
  return said;
}

void SCRIPT_chargeBudget(int32_t units) {
  if (lua_State* L = SCRIPT_lock()) lua_chargebudget(L, units);
  SCRIPT_unlock();
}

int SCRIPT_callerPosition(lua_State* L, char* path, int32_t size, int32_t* line) {
  const char* running = nullptr;
  int at = 0;
  if (!L || !lua_runningfile(L, &running, &at)) return 0;
  std::snprintf(path, static_cast<size_t>(size), "%s", running);
  *line = at;
  return 1;
}
