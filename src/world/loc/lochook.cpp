// Location hooks (native callbacks or script texts run when a location is
// activated, made dormant, freed or restarted) and the script library BE.
#include <strings.h>

#include <cstring>

#include "script/core/script.h"
#include "shell/core/blocklist.h"
#include "shell/core/debug.h"
#include "shell/core/str.h"
#include "world/loc/locint.h"

namespace {

// The kind bits share one word with the BE_HOOK_EV_ bits. A record carries exactly one kind, which
// decides whether be_fireHooks calls its callback or runs its text.
enum : uint32_t {
  kKindCode = 0x40000000u,
  kKindText = 0x80000000u,
};

enum { kExpandChars = 256, kVarChars = 128 };

// One registered hook. Either callback or text is filled in, according to the kind bit, and the
// other stays zero from newHook.
struct BeHook {
  uint32_t kindEvents;  // kind and event bits; never 0 while in use
  char names[BE_MAX_STEPS][BE_NAME_CHARS];  // "Game" and three names; empty matches any
  BeHookCallback callback;
  char text[BE_TEXT_CHARS];
};

// Null before be_hookInit and after be_hookShutdown. Adding, removing and firing hooks each test
// for that and do nothing.
BLOCKLIST* g_hooks = nullptr;

// The "any" or "all" argument. It is compared with the raw argument word, because a pointer made
// from -1 must not be read as a string.
const MsgWord kAll = static_cast<MsgWord>(-1);

// Maps a message name to its event bit, or to 0 when none of the three match, which the callers
// treat as fatal.
uint32_t eventOf(const char* message, const char* activate, const char* freeName, const char* dormant) {
  if (std::strcmp(message, activate) == 0) return BE_HOOK_EV_ACTIVATE;
  if (std::strcmp(message, freeName) == 0) return BE_HOOK_EV_FREE;
  if (std::strcmp(message, dormant) == 0) return BE_HOOK_EV_DORMANT;
  return 0;
}

// Returns null when there is no list or no block to be had, and the caller then drops the
// registration without an error. Clearing the block matters: a name left empty is what makes a
// step match anything.
BeHook* newHook(uint32_t kindEvents) {
  if (!g_hooks) return nullptr;
  BeHook* h = static_cast<BeHook*>(BLOCKLIST_alloc(g_hooks));
  if (!h) return nullptr;
  std::memset(h, 0, sizeof *h);
  h->kindEvents = kindEvents;
  STR_copyN(h->names[0], "Game", BE_NAME_CHARS);
  return h;
}

// Arguments 1 to 3 become names[1] to names[3]; argument 0 is the callback or text. A skipped
// argument leaves its name empty, so that step matches any location.
void takeNames(BeHook* h, const MsgWord* args, bool text) {
  for (int32_t i = 0; i < 3; ++i) {
    const char* name = static_cast<const char*>(MSG_argPtr(args, 1 + i));
    // Text hooks may also give the wildcard as the string "-1". The kAll test has to come before
    // strcmp, which would read through the pointer.
    if (!name || args[1 + i] == kAll || (text && std::strcmp(name, "-1") == 0)) continue;
    STR_copyN(h->names[i + 1], name, BE_NAME_CHARS);
  }
}

int hookCodeFunc(const char* message, MsgWord* args) {
  uint32_t event = eventOf(message, BE_HOOK_ACTIVATE, BE_HOOK_FREE, BE_HOOK_DORMANT);
  if (!event) DEBUG_ABORT("be_hookCodeFunc(): Unrecognised message type '%s'\n", message);
  if (BeHook* h = newHook(kKindCode | event)) {
    h->callback = reinterpret_cast<BeHookCallback>(args[0]);
    takeNames(h, args, false);
  }
  return 0;
}

int hookLuaFunc(const char* message, MsgWord* args) {
  uint32_t event = eventOf(message, BE_HOOK_ACTIVATE_LUA, BE_HOOK_FREE_LUA, BE_HOOK_DORMANT_LUA);
  if (!event) DEBUG_ABORT("be_hookLuaFunc(): Unrecognised message type '%s'\n", message);
  const char* text = static_cast<const char*>(MSG_argPtr(args, 0));
  if (!text || args[0] == kAll) return 0;
  if (BeHook* h = newHook(kKindText | event)) {
    STR_copyN(h->text, text, BE_TEXT_CHARS);
    takeNames(h, args, true);
  }
  return 0;
}

int hookRestart(const char* message, MsgWord* args) {
  uint32_t event = 0;
  if (std::strcmp(message, BE_HOOK_RESTART) == 0) event = BE_HOOK_EV_RESTART;
  if (std::strcmp(message, BE_HOOK_RESTART_PRE_UPDATE) == 0) event = BE_HOOK_EV_RESTART_PRE;
  if (!event) DEBUG_ABORT("be_hookRestart(): Unrecognised message type '%s'\n", message);
  // No names are taken here, so a restart hook passes the name test for every location.
  if (BeHook* h = newHook(kKindCode | event)) h->callback = reinterpret_cast<BeHookCallback>(args[0]);
  return 0;
}

// An argument of -1 drops every hook of both kinds, whichever of the two messages was sent.
// Otherwise code hooks are compared by callback address and text hooks by their text, ignoring
// case.
int hookRemove(const char* message, MsgWord* args) {
  const bool code = std::strcmp(message, BE_HOOK_REMOVE) == 0;
  if (!code && std::strcmp(message, BE_HOOK_REMOVE_LUA) != 0)
    DEBUG_ABORT("be_hookRemove(): Unrecognised message type '%s'\n", message);
  if (!g_hooks) return 0;
  const bool all = args[0] == kAll;
  const char* text = static_cast<const char*>(MSG_argPtr(args, 0));
  int32_t i = 0;
  while (BeHook* h = static_cast<BeHook*>(BLOCKLIST_getUsed(g_hooks, i))) {
    bool drop = all;
    if (!drop && code) drop = (h->kindEvents & kKindCode) && reinterpret_cast<MsgWord>(h->callback) == args[0];
    if (!drop && !code) drop = (h->kindEvents & kKindText) && text && strcasecmp(h->text, text) == 0;
    // The index moves on only past a kept hook: after a free, the next used block takes the same
    // index.
    if (drop)
      BLOCKLIST_free(g_hooks, h);
    else
      ++i;
  }
  return 0;
}

// Copies the hook text with its variables replaced; 0 when the text is not
// to be run.
int checkHookVars(const char* text, const LocationBlock* block, char* out) {
  // n is the length written so far. out must hold kExpandChars characters and is kept terminated
  // after each addition.
  int32_t n = 0;
  out[0] = 0;
  for (const char* p = text; *p;) {
    if (p[0] == '$' && p[1] == '(') {
      const char* end = std::strchr(p + 2, ')');
      // An unclosed "$(" or a variable name over 127 characters rejects the whole text, so the
      // hook is not run.
      if (!end || end - (p + 2) > kVarChars - 1) return 0;
      char var[kVarChars];
      std::memcpy(var, p + 2, static_cast<size_t>(end - (p + 2)));
      var[end - (p + 2)] = 0;
      int32_t step;
      // Steps are counted back from the last one. With four steps, hookSeg reads step 3, hookLevel
      // step 2 and hookWorld step 1; with two steps, hookWorld gives -1 and expands to nothing.
      if (strcasecmp(var, "hookSeg") == 0)
        step = g_be.steps - 1;
      else if (strcasecmp(var, "hookLevel") == 0)
        step = g_be.steps - 2;
      else if (strcasecmp(var, "hookWorld") == 0)
        step = g_be.steps - 3;
      else
        DEBUG_ABORT("be_checkHookVars: Unrecognised Hook Varibale '%s'\n", var);
      const char* value = step >= 0 ? block->stepNames[step] : "";
      int32_t len = static_cast<int32_t>(std::strlen(value));
      // Leaves room for the terminator: at n = 250 a value of 5 characters fits, while one of 6 is
      // left out whole.
      if (n + len < kExpandChars) {
        std::memcpy(out + n, value, static_cast<size_t>(len));
        n += len;
        out[n] = 0;
      }
      p = end + 1;
      continue;
    }
    if (n + 1 < kExpandChars) {
      out[n++] = *p;
      out[n] = 0;
    }
    ++p;
  }
  return 1;
}

// Step 0 is not compared. A hook that names only step 2 matches every location with that name
// there, whatever its other steps are, but a named step never matches an empty one.
bool matches(const BeHook* h, const BeNames* names) {
  for (int32_t s = 1; s < g_be.steps && s < BE_MAX_STEPS; ++s) {
    if (!h->names[s][0]) continue;
    if (!names->n[s][0] || strcasecmp(h->names[s], names->n[s]) != 0) return false;
  }
  return true;
}

// Handlers receive the message name, which lets one function serve several rows. Init and shutdown
// both walk this table, so a row added here is declared and undeclared together.
const BeCommandRow kHookRows[] = {
    {BE_HOOK_ACTIVATE_LUA, MSG_IMMEDIATE, BE_ARGS_HOOK_TEXT, hookLuaFunc},
    {BE_HOOK_FREE_LUA, MSG_IMMEDIATE, BE_ARGS_HOOK_TEXT, hookLuaFunc},
    {BE_HOOK_DORMANT_LUA, MSG_IMMEDIATE, BE_ARGS_HOOK_TEXT, hookLuaFunc},
    {BE_HOOK_REMOVE_LUA, MSG_IMMEDIATE, BE_ARGS_TEXT_OR_ALL, hookRemove},
    {BE_HOOK_ACTIVATE, MSG_IMMEDIATE, BE_ARGS_HOOK_CODE, hookCodeFunc},
    {BE_HOOK_FREE, MSG_IMMEDIATE, BE_ARGS_HOOK_CODE, hookCodeFunc},
    {BE_HOOK_DORMANT, MSG_IMMEDIATE, BE_ARGS_HOOK_CODE, hookCodeFunc},
    {BE_HOOK_REMOVE, MSG_IMMEDIATE, BE_ARGS_CODE, hookRemove},
    {BE_HOOK_RESTART, MSG_IMMEDIATE, BE_ARGS_CODE, hookRestart},
    {BE_HOOK_RESTART_PRE_UPDATE, MSG_IMMEDIATE, BE_ARGS_CODE, hookRestart},
};
const int kHookRowCount = static_cast<int>(sizeof kHookRows / sizeof kHookRows[0]);

// --- The script library BE ----------------------------------------------------

int pushStepName(lua_State* L, int32_t step) {
  const LocationBlock* cur = BE_getCurrentLoc();
  if (cur)
    lua_pushstring(L, cur->stepNames[step]);
  else
    lua_pushnil(L);
  return 1;
}

int getName0(lua_State* L) { return pushStepName(L, 0); }
int getName1(lua_State* L) { return pushStepName(L, 1); }
int getName2(lua_State* L) { return pushStepName(L, 2); }
int getName3(lua_State* L) { return pushStepName(L, 3); }

int getCurrLocStepPath(lua_State* L) {
  if (lua_gettop(L) != 1) SCRIPT_error(L, "Incorrect paramater count for function be.getCurrLocStepPath");
  int index = static_cast<int>(lua_tonumber(L, 1));
  // lua_tonumber gives 0 for a value that is not a number, so lua_isnumber is needed to tell that
  // from a real index 0.
  if (!lua_isnumber(L, 1) || index < 0 || index >= g_be.steps)
    SCRIPT_error(L, "be.getCurrLocStepPath() index is out of range. Make sure it's 0 based");
  const LocationBlock* cur = BE_getCurrentLoc();
  if (!cur) {
    lua_pushnil(L);
    return 1;
  }
  const char* folder = cur->stepFolders[index];
  // A leading "./" or ".\" is cut from the root folder only, so "./data" is returned as "data".
  if (index == 0 && folder[0] == '.' && (folder[1] == '/' || folder[1] == '\\')) folder += 2;
  lua_pushstring(L, folder);
  return 1;
}

int getCurrSyncMsg(lua_State* L) {
  const LocationBlock* cur = BE_getCurrentLoc();
  if (cur)
    lua_pushstring(L, cur->frameSyncMsg);
  else
    lua_pushnil(L);
  return 1;
}

int locPrintCurrLocEnv(lua_State*) { return 0; }

// The 8 extra characters hold "get", "Name" and the terminator around a step type.
char g_getNames[BE_MAX_STEPS][BE_NAME_CHARS + 8];

}  // namespace

void be_hookInit() {
  if (!g_hooks) g_hooks = BLOCKLIST_createNamed(nullptr, 32, sizeof(BeHook), kKindCode | kKindText, 16, 0, "BE_HOOKS");
  be_declareRows(kHookRows, kHookRowCount, 0);
}

// The messages go first, so that no handler is still declared when the list is destroyed.
void be_hookShutdown() {
  be_undeclareRows(kHookRows, kHookRowCount);
  if (g_hooks) BLOCKLIST_destroy(g_hooks);
  g_hooks = nullptr;
}

// names is read only when match is nonzero and may be null otherwise. userData reaches native
// callbacks only; a text hook sees the location just through its expanded variables.
void be_fireHooks(uint32_t event, const BeNames* names, LocationBlock* block, void* userData, int match) {
  if (!g_hooks) return;
  for (int32_t i = 0; BeHook* h = static_cast<BeHook*>(BLOCKLIST_getUsed(g_hooks, i)); ++i) {
    if (!(h->kindEvents & event)) continue;
    if (match && !matches(h, names)) continue;
    if (h->kindEvents & kKindCode) {
      if (h->callback) h->callback(block, userData);
      continue;
    }
    char text[kExpandChars];
    if (checkHookVars(h->text, block, text)) SCRIPT_runString(text, "=BE hook");
  }
}

void be_openLibrary() {
  // Entry i must read step i, since its script name is built from stepTypes[i]: a type "Level"
  // gives "getLevelName". The step types must therefore be set before this runs.
  static const lua_CFunction kGetters[BE_MAX_STEPS] = {getName0, getName1, getName2, getName3};
  ScriptLibEntry rows[BE_MAX_STEPS + 3];
  for (int32_t i = 0; i < BE_MAX_STEPS; ++i) {
    STR_printfN(g_getNames[i], sizeof g_getNames[i], "get%sName", g_be.stepTypes[i]);
    rows[i] = ScriptLibEntry{g_getNames[i], kGetters[i]};
  }
  rows[BE_MAX_STEPS] = ScriptLibEntry{"getCurrLocStepPath", getCurrLocStepPath};
  rows[BE_MAX_STEPS + 1] = ScriptLibEntry{"getCurrSyncMsg", getCurrSyncMsg};
  rows[BE_MAX_STEPS + 2] = ScriptLibEntry{"locPrintCurrLocEnv", locPrintCurrLocEnv};
  lua_State* L = SCRIPT_lock();
  if (L) SCRIPT_registerLibrary(L, "BE", rows, BE_MAX_STEPS + 3);
  SCRIPT_unlock();
}
