/*
 * Runs the life of the game's locations around one shared record, g_be. BE_init must come first:
 * it makes the block list and hooks the enter and leave messages. Entering runs the game script,
 * reads its hierarchy of steps, starts the helper modules and loads the root location; leaving
 * undoes this in turn and keeps the blocks. Loading walks a location's names from the root down,
 * finds a script path in the parent's table, runs the file where needed and then its
 * setLocationEnv. Entity records travel between the shared lists and chains kept in the blocks.
 */
#include "world/loc/location.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/scriptlib/hxscriptlib.h"
#include "script/core/script.h"
#include "script/core/scriptmsg.h"
#include "script/se/hooks.h"
#include "shell/core/blocklist.h"
#include "shell/core/debug.h"
#include "shell/core/str.h"
#include "shell/file/env.h"
#include "shell/file/file.h"
#include "shell/file/filepath.h"
#include "shell/msg/sysmsg.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/loc/locint.h"

// BE_init and BE_shutdown both zero this record, so null pointers and clear flags mean "not
// started". BE_F_INITIALISED spans those two calls and BE_F_ENTERED the time between entering and
// leaving.
BeState g_be;

namespace {

// The size counts the terminator: a statement of 511 characters is accepted and one of 512 is
// refused by vformat.
enum { kStatementChars = 512 };

// Lua shows a chunk name that starts with "=" as it stands, so errors in these statements are
// reported under the name after it.
const char kChunkName[] = "=BE";

// Answers 1 when the whole text and its terminator fit, 0 when it was cut or the format failed.
// Callers must not run a text that got 0, because the cut statement could still be valid script
// with another meaning.
int vformat(char* out, int32_t size, const char* format, va_list ap) {
  int n = std::vsnprintf(out, static_cast<size_t>(size), format, ap);
  return n >= 0 && n < size;
}

// A null text becomes an empty name, which is how an unused step is written in a block.
void copyName(char* out, const char* text) { STR_copyN(out, text ? text : "", BE_NAME_CHARS); }

// Loops over the blocks end at the first null. Without a block list they do no rounds, so the
// functions built on them need no check of their own.
LocationBlock* blockAt(int32_t i) {
  return g_be.blocks ? static_cast<LocationBlock*>(BLOCKLIST_getUsed(g_be.blocks, i)) : nullptr;
}

// The folder of a script path after its variables are expanded.
void folderOf(const char* path, char* out) {
  // A path whose variables cannot be expanded is treated as empty, so the directory is not taken
  // from an unset buffer.
  char expanded[FILE_PATH_SIZE];
  if (!FILE_expandVars(path, expanded)) expanded[0] = 0;
  char folder[FILE_PATH_SIZE];
  FILE_getDirectory(expanded, folder);
  STR_copyN(out, folder, BE_FOLDER_CHARS);
}

// The game script's own faults end the game naming the script, as the user
// would type it, and the line the reason names (0 when it names none), not
// a source file of the engine: it is the file a modder must mend.
[[noreturn]] void gameScriptFatal(const char* reason) {
  // DEBUG_abortFile is left pointing at this buffer, so it must not live on the stack.
  static char file[FILE_PATH_SIZE];
  FILE_userPath(g_be.config.gameScript ? g_be.config.gameScript : "", file, sizeof file);
  int32_t line = 0;
  const size_t length = std::strlen(file);
  // Looks for the script's name followed by a colon and a digit: "game.lua:12: ..." gives 12,
  // while a plain mention of "game.lua" is passed over and the search goes on behind it. An empty
  // name is not searched for, since strstr would find it everywhere.
  for (const char* at = length ? std::strstr(reason, file) : nullptr; at && !line; at = std::strstr(at + 1, file))
    if (at[length] == ':' && at[length + 1] >= '0' && at[length + 1] <= '9') line = std::atoi(at + length + 1);
  DEBUG_abortFile = file;
  DEBUG_abortLine = line;
  DEBUG_abortPrintf("%s", reason);
}

const char kScanFailed[] = "be_enterDefault(): error scanning script table beGameInfo";

// How running the game script went.
struct GameScriptRun {
  // Stays 0 when the configuration names no game script.
  int status;                     // what running it answered
  // Empty when the file could not be read; scanFailed then words the reason from the status.
  char error[SCRIPT_ERROR_LINE];  // the language's error line when it failed to load or run
};

// The game script could not give its table: the message names the script
// as the user would type it and why (the language's own error when it
// failed to load or run).

[[noreturn]] void scanFailed(const GameScriptRun& run, const char* reasonFormat, ...)
    __attribute__((format(printf, 2, 3)));
void scanFailed(const GameScriptRun& run, const char* reasonFormat, ...) {
  char file[FILE_PATH_SIZE];
  FILE_userPath(g_be.config.gameScript ? g_be.config.gameScript : "", file, sizeof file);
  char reason[SCRIPT_ERROR_LINE];
  // The earliest cause wins. A script that failed to load or run usually leaves beGameInfo
  // incomplete too, so the caller's reason would name just a consequence.
  if (run.error[0]) {
    STR_copyN(reason, run.error, sizeof reason);
  } else if (run.status == LUA_ERRFILE) {
    std::snprintf(reason, sizeof reason, "%s: %s", file,
                  FILE_whyUnreadable(g_be.config.gameScript, FILE_CANNOT_BE_READ));
  } else {
    char why[256];
    va_list ap;
    va_start(ap, reasonFormat);
    std::vsnprintf(why, sizeof why, reasonFormat, ap);
    va_end(ap);
    // A long file name and reason are cut to the line's size.
    if (std::snprintf(reason, sizeof reason, "%s: %s", file, why) < 0) reason[0] = '\0';
  }
  // Holds the longest possible result: the fixed text with its terminator, the reason, and 4 more
  // for the space and the two brackets.
  char text[SCRIPT_ERROR_LINE + sizeof kScanFailed + 4];
  std::snprintf(text, sizeof text, "%s (%s)", kScanFailed, reason);
  gameScriptFatal(text);
}

// Reads beGameInfo: the step count and the step type names, which must be
// identifiers (they form global names such as `beLevelInfo`).
void readGameInfo(const GameScriptRun& run) {
  // A check that fails here ends the game, so on return g_be.steps is 1 to BE_MAX_STEPS and that
  // many stepTypes are identifiers.
  int32_t steps = 0;
  const char* name = nullptr;
  // Tested first because the expressions below index beGameInfo.
  if (!be_evalTrue("type(beGameInfo) == \"table\""))
    scanFailed(run, "beGameInfo is not a table");
  if (SCRIPT_evaluate(&steps, 'I', "beGameInfo.hSteps") != 0)
    scanFailed(run, "beGameInfo.hSteps is not a number");
  if (SCRIPT_evaluate(&name, 'S', "beGameInfo.name") != 0) scanFailed(run, "beGameInfo.name is not a string");
  if (steps == 0) gameScriptFatal("be_enterDefault(): 0 steps in game hierarchy in game.lua (beGameInfo.hSteps)");
  if (steps < 1 || steps > BE_MAX_STEPS)
    scanFailed(run, "beGameInfo.hSteps is %d, not 1 to %d", steps, static_cast<int32_t>(BE_MAX_STEPS));
  g_be.steps = steps;
  // The script counts its step names from 1 and the array from 0: hStepName1 goes to stepTypes[0],
  // the root's type.
  for (int32_t i = 0; i < steps; ++i) {
    if (be_evalText(g_be.stepTypes[i], BE_NAME_CHARS, "beGameInfo.hStepName%d", i + 1) != 0 ||
        !be_isIdentifier(g_be.stepTypes[i]))
      scanFailed(run, "beGameInfo.hStepName%d is not a name", i + 1);
  }
  // The macros are ROOT, the upper-case types of the steps below the root, LOCAL and HERE. The
  // types Game, Level and Segment give ROOT, LEVEL, SEGMENT, LOCAL, HERE: steps + 2 entries. The
  // rest stay empty, and BE_popPathEnv skips them.
  std::memset(g_be.pathMacros, 0, sizeof g_be.pathMacros);
  int32_t m = 0;
  STR_copyN(g_be.pathMacros[m++], "ROOT", BE_NAME_CHARS);
  for (int32_t i = 1; i < steps; ++i) {
    STR_copyN(g_be.pathMacros[m], g_be.stepTypes[i], BE_NAME_CHARS);
    STR_upper(g_be.pathMacros[m++]);
  }
  STR_copyN(g_be.pathMacros[m++], "LOCAL", BE_NAME_CHARS);
  STR_copyN(g_be.pathMacros[m++], "HERE", BE_NAME_CHARS);
}

// Hooked by be_enterDefault and removed by be_leaveDefault. Streaming is serviced even when no
// location is current or the current one has no message of its own.
int onFrameSync(MsgHandle, MsgHandlerHandle, MsgWord*) {
  LocationBlock* cur = g_be.current;
  if (cur && cur->frameSyncMsg[0]) MSG_send(cur->frameSyncMsg);
  be_streamService();
  return 0;
}

// Handler of BE_ENTER. A second enter does nothing until be_leaveDefault has cleared the flag. The
// order matters: the step types must be read before a location can be loaded, and the root must be
// current before the enter callback gets it.
int be_enterDefault(MsgHandle, MsgHandlerHandle, MsgWord*) {
  if (g_be.flags & BE_F_ENTERED) return 0;
  const BeConfig& c = g_be.config;
  GameScriptRun run = {};
  if (c.gameScript) {
    run.status = SCRIPT_runFile(c.gameScript);
    // The language's text is kept for these three statuses; for a file that could not be opened
    // scanFailed finds its own words.
    if ((run.status == LUA_ERRRUN || run.status == LUA_ERRSYNTAX || run.status == LUA_ERRMEM) && lua_lasterror()[0])
      STR_copyN(run.error, lua_lasterror(), sizeof run.error);
  }
  // A failing status does not end the entry by itself. What counts is whether beGameInfo passes
  // the checks; if it does not, the run is used to explain why.
  readGameInfo(run);
  be_openLibrary();
  // Location scripts set the renderer's look through the "HX" library.
  SCRIPT_openHXLib();
  be_commandInit();
  be_hookInit();
  be_modifierInit();
  be_locStackInit(c.pushDataSize);
  be_streamClear();
  if (c.entityLists) {
    ENTITY_init(c.classCapacity);
    for (int32_t i = 0; i < c.listCount && i < BE_MAX_LISTS; ++i) {
      // The handles go into the copy of the configuration held in g_be, where be_showChains,
      // be_saveChains and be_leaveDefault find them.
      BeListDesc& d = g_be.config.lists[i];
      d.list = ENTITY_newList(static_cast<uint32_t>(d.initialCount), static_cast<uint32_t>(d.growCount),
                              static_cast<uint32_t>(d.recordSize), d.name, d.physicalIndex);
      d.cls = ENTITY_findClass(d.name);
    }
    be_copyInit();
  }
  LocationBlock* root = nullptr;
  void* rootData = nullptr;
  if (!be_newLocBlock(&root, &rootData))
    DEBUG_ABORT("be_enterDefault(): Unable to get an empty block entry for default location\n");
  BeNames names = {};
  copyName(names.n[0], "Game");
  be_loadLocation(&names, root);
  root->state = BE_STATE_ACTIVE;
  root->flags = BE_LOC_ROOT;
  g_be.current = g_be.root = root;
  g_be.currentData = g_be.rootData = rootData;
  g_be.switchToRoot = 1;
  g_be.frameSync = MSG_addHandler(onFrameSync, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
  // The root starts without entity records, and showing its empty chains clears the list heads to
  // match.
  if (c.entityLists) {
    std::memset(root->chains, 0, sizeof root->chains);
    be_showChains(root);
  }
  // Set before the callback, so an enter message sent from inside it is ignored and a leave
  // message is obeyed.
  g_be.flags |= BE_F_ENTERED;
  if (!c.enter(root, rootData)) DEBUG_ABORT("be_enterDefault(): error executing enterBE function");
  return 0;
}

// Handler of BE_LEAVE; does nothing unless the layer is entered. The current location goes dormant
// first, while its script tables, entity lists and the helper modules still exist.
int be_leaveDefault(MsgHandle, MsgHandlerHandle, MsgWord*) {
  if (!(g_be.flags & BE_F_ENTERED)) return 0;
  if (g_be.current) {
    BeNames names;
    be_blockNames(g_be.current, &names);
    be_dormantHandling(&names);
  }
  // The blocks stay in the list after leaving, so a lock left set here would outlast the level.
  for (int32_t i = 0; LocationBlock* b = blockAt(i); ++i) b->flags &= ~BE_LOC_LOCKED;
  be_freeDormantLeaves();
  const BeConfig& c = g_be.config;
  // The game's callback still finds beGameInfo and the entity lists; both go after it.
  if (!c.leave()) DEBUG_ABORT("be_leaveDefault(): error executing leaveBe function");
  // The tables are dropped before the collection so that it can take what was reachable only
  // through them. Collected entity objects run gcMethod, which may mark their records, so the
  // entity lists must still stand at this point.
  be_run("beLevelInfo = nil");
  be_run("beGameInfo = nil");
  SCRIPT_collectGarbage();
  // The level ends: handlers that went with its functions can no longer run.
  SCRIPT_nameLostHandlers();
  if (c.entityLists) {
    be_copyShutdown();
    for (int32_t i = 0; i < c.listCount && i < BE_MAX_LISTS; ++i) {
      BeListDesc& d = g_be.config.lists[i];
      ENTITY_destroyList(d.list);
      // be_saveChains and BE_swapEntityLists read null as "no list" and pass over it.
      d.list = nullptr;
    }
    // The records went with the lists: no block may keep a chain of them.
    for (int32_t i = 0; LocationBlock* b = blockAt(i); ++i) std::memset(b->chains, 0, sizeof b->chains);
  }
  be_locStackShutdown();
  be_modifierShutdown();
  be_hookShutdown();
  be_commandShutdown();
  if (g_be.frameSync) MSG_removeHandle(g_be.frameSync);
  g_be.frameSync = nullptr;
  g_be.current = nullptr;
  g_be.currentData = nullptr;
  // Cleared at the end, so an enter message sent during the teardown is ignored.
  g_be.flags &= ~BE_F_ENTERED;
  return 0;
}

// Given to the script hooks by BE_installSeHooks.
LocationBlock* seCurrentLocation() { return BE_getCurrentLoc(); }

const int32_t kSyncOwner = 0x42455359;  // user id of the frame-sync messages the layer declared

// The name is compared as a pointer, not as text. Two blocks can hold the same message name, but
// the owner is the one whose own buffer was passed to MSG_declare.
bool ownsSyncMsg(LocationBlock* b) {
  if (!b->frameSyncMsg[0]) return false;
  MsgHandle h = MSG_find(b->frameSyncMsg);
  return h && h->userId == kSyncOwner && h->name == b->frameSyncMsg;
}

// The layer's answers for the callbacks a configuration leaves empty: the
// game then has nothing to do there, and the location goes on as if it had
// done it. The level-switch poll has none: without one the layer switches
// at once.
int enterDone(LocationBlock*, void*) { return 1; }
int leaveDone() { return 1; }
int stayActive(LocationBlock*, void*) { return BE_STATE_ACTIVE; }
int unloaded(LocationBlock*, void*) { return BE_STATE_NOT_LOADED; }
int madeDormant(LocationBlock*, void*) { return BE_STATE_DORMANT; }

BeConfig emptyCallbacks() {
  BeConfig d = {};
  d.enter = enterDone;
  d.leave = leaveDone;
  d.leafActivate = stayActive;
  d.leafFree = unloaded;
  d.leafDormant = madeDormant;
  HOOK_fillNeutral(d);
  // Put back to null after HOOK_fillNeutral, because a missing poll has a meaning of its own and
  // must not be replaced by a neutral function.
  d.levelSwitch = nullptr;
  return d;
}

}  // namespace

// --- Script access ------------------------------------------------------------

int be_run(const char* format, ...) {
  // Answers 0 when the statement ran. A statement too long for the buffer answers 1 and is not run
  // at all.
  char text[kStatementChars];
  va_list ap;
  va_start(ap, format);
  int fits = vformat(text, sizeof text, format, ap);
  va_end(ap);
  if (!fits) return 1;
  return SCRIPT_runString(text, kChunkName);
}

namespace {

// Evaluates a formatted expression; a text that would not fit fails.
int evaluateV(void* out, int letter, const char* format, va_list ap) {
  // The letter and the type behind `out` must agree: the callers pass a const char* for 'S' and an
  // int32_t for 'I' and 'B'.
  char expr[kStatementChars];
  if (!vformat(expr, sizeof expr, format, ap)) return 1;
  return SCRIPT_evaluate(out, letter, expr);
}

}  // namespace

// Answers 0 with the text copied, 1 when the evaluation fails or gives no text, and 2 when the
// text is too long. The buffer is emptied first, so it holds "" after a failure. With size 32, a
// value of 31 characters fits and one of 32 answers 2.
int be_evalText(char* out, int32_t size, const char* format, ...) {
  out[0] = 0;
  const char* value = nullptr;
  va_list ap;
  va_start(ap, format);
  int r = evaluateV(&value, 'S', format, ap);
  va_end(ap);
  if (r != 0 || !value) return 1;
  if (static_cast<int32_t>(std::strlen(value)) >= size) return 2;
  STR_copyN(out, value, size);
  return 0;
}

// An expression that fails or does not fit counts as false, so callers cannot tell "no" from
// "could not be asked".
int be_evalTrue(const char* format, ...) {
  int32_t value = 0;
  va_list ap;
  va_start(ap, format);
  int r = evaluateV(&value, 'B', format, ap);
  va_end(ap);
  return r == 0 && value;
}

// Answers 0 when the field was set and 1 when the path names no table. A null text stores nil,
// which removes the field. The reference taken here is released whether or not the field could be
// set.
int be_setField(const char* path, const char* field, const char* text) {
  ScriptRef table = std::strchr(path, '.') ? SCRIPT_refPath(path, 1) : SCRIPT_refGlobal(path, 1);
  if (table <= 0) return 1;
  lua_State* L = SCRIPT_lock();
  int top = lua_gettop(L);
  int ok = 0;
  lua_getref(L, table);
  if (lua_istable(L, -1)) {
    lua_pushstring(L, field);
    if (text)
      lua_pushstring(L, text);
    else
      lua_pushnil(L);
    lua_settable(L, -3);
    ok = 1;
  }
  // Drops whatever was pushed above, on the failing route too, before the lock is given back.
  lua_settop(L, top);
  SCRIPT_unlock();
  SCRIPT_unref(table);
  return ok ? 0 : 1;
}

// An empty text counts as none: the field is removed, not set to "".
void be_setStartTP(const char* text) { be_setField("beGameInfo.currSeg", "startTP", text && *text ? text : nullptr); }

// ENTITY_findGlobal falls back on beGameInfo.currObjList, so after this call entities stored just
// there are no longer found by name.
void be_clearCurrSeg() {
  be_setField("beGameInfo", "currSeg", nullptr);
  be_setField("beGameInfo", "currObjList", nullptr);
}

// Names that pass are pasted into script expressions and global names, so nothing but ASCII
// letters, digits and underscores may get through, and no leading digit. The ranges are spelt out,
// which keeps the answer independent of the locale.
int be_isIdentifier(const char* text) {
  if (!text || !*text || (text[0] >= '0' && text[0] <= '9')) return 0;
  int32_t n = 0;
  for (const char* p = text; *p; ++p, ++n) {
    char ch = *p;
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
    // The length limit keeps copyName from cutting an accepted name. If BE_NAME_CHARS were 32, a
    // 31-character name would pass and the 32nd character would refuse it.
    if (!ok || n >= BE_NAME_CHARS - 1) return 0;
  }
  return 1;
}

int BE_isLocationName(const char* text) { return be_isIdentifier(text); }

// Accepts text that can stand between script quotes unchanged: no control characters, quotes or
// backslashes, and short enough for a name buffer. Null and empty text pass.
int be_isPlainText(const char* text) {
  if (!text) return 1;
  int32_t n = 0;
  // Read as unsigned so that bytes from 0x80 up pass; as negative values they would fall below
  // 0x20 and be refused.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p, ++n) {
    if (*p < 0x20 || *p == 0x7f || *p == '"' || *p == '\'' || *p == '\\' || n >= BE_NAME_CHARS - 1) return 0;
  }
  return 1;
}

// Script values often arrive as text, so "nil" in any case and "0" mean no name, just like null
// and "".
int be_isAbsentName(const char* name) {
  return !name || !*name || strcasecmp(name, "nil") == 0 || std::strcmp(name, "0") == 0;
}

// --- Blocks and names ---------------------------------------------------------

int be_resolveLocNames(BeNames* out, const char* name1, const char* name2, const char* name3) {
  // Absent names before the first given one are taken from the current location; those after it
  // stay empty. From Game/W1/L1/S1, the names (nil, "L2", nil) give Game/W1/L2 with no third name,
  // and three absent names give the current location itself. Answers 0, with `out` partly filled,
  // for a name that is not an identifier or when there is no current location to borrow from.
  std::memset(out, 0, sizeof *out);
  copyName(out->n[0], "Game");
  const char* given[3] = {name1, name2, name3};
  bool any = false;
  for (int32_t i = 0; i < 3; ++i) {
    const char* name = given[i];
    if (be_isAbsentName(name)) {
      if (any) continue;
      if (!g_be.current) return 0;
      copyName(out->n[i + 1], g_be.current->stepNames[i + 1]);
      continue;
    }
    if (!be_isIdentifier(name)) return 0;
    any = true;
    copyName(out->n[i + 1], name);
  }
  return 1;
}

// Compares the whole set of steps, empty ones included, and respects case: Game/W1 does not match
// the block of Game/W1/L1. The outputs may be null and are left untouched when nothing matches.
int be_matchLocBlock(const BeNames* names, LocationBlock** block, void** userData, int includeNotLoaded) {
  for (int32_t i = 0; LocationBlock* b = blockAt(i); ++i) {
    if (b->state == BE_STATE_NOT_LOADED && !includeNotLoaded) continue;
    bool same = true;
    for (int32_t s = 0; s < BE_MAX_STEPS && same; ++s) same = std::strcmp(b->stepNames[s], names->n[s]) == 0;
    if (!same) continue;
    if (block) *block = b;
    if (userData) *userData = BE_locUserData(b);
    return 1;
  }
  return 0;
}

// Answers 0 without touching the outputs when there is no block list or no free block. Otherwise
// the block is zeroed, so a reused one carries over no names, flags, chains or user data.
int be_newLocBlock(LocationBlock** block, void** userData) {
  if (!g_be.blocks) return 0;
  LocationBlock* b = static_cast<LocationBlock*>(BLOCKLIST_alloc(g_be.blocks));
  if (!b) return 0;
  std::memset(b, 0, g_be.blockSize);
  *block = b;
  if (userData) *userData = BE_locUserData(b);
  return 1;
}

// A copy, so the names stay usable after the block itself changes or is freed.
void be_blockNames(const LocationBlock* block, BeNames* out) {
  std::memset(out, 0, sizeof *out);
  for (int32_t s = 0; s < BE_MAX_STEPS; ++s) copyName(out->n[s], block->stepNames[s]);
}

// Gaps do not stop the search: Game/""/L1 answers 2. With no name below the root the answer is 0,
// whether or not the root's name is set.
int32_t be_deepestStep(const BeNames* names) {
  int32_t deepest = 0;
  for (int32_t s = 1; s < BE_MAX_STEPS; ++s)
    if (names->n[s][0]) deepest = s;
  return deepest;
}

void be_reportScript(int inPart, const char* path, const char* format, ...) {
  char reason[384];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(reason, sizeof reason, format, ap);
  va_end(ap);
  // The debug output writes a line it wrote before no more: each is said
  // once, however often the location is tried.
  if (inPart)
    FILE_reportLoadedInPart("location script", path, "%s", reason);
  else
    FILE_reportNotLoaded("location script", path, "%s", reason);
}

// Tells a missing function from one that ran and failed, because callers report the two
// differently. The `and` keeps the script from indexing something that is not a table.
int be_callFunction(const char* table, const char* function) {
  if (!be_evalTrue("type(%s) == \"table\" and type(%s.%s) == \"function\"", table, table, function))
    return BE_FN_MISSING;
  // Called as the game's other calls are: one that ran past its budget or
  // out of memory is not called again (every new entry into a switch's box
  // would run it again).
  char path[kStatementChars];
  // Cannot be cut: the longer test above contained the same names and fitted a buffer of this
  // size.
  std::snprintf(path, sizeof path, "%s.%s", table, function);
  const ScriptRef ref = SCRIPT_refPath(path, 0);
  if (ref <= 0) return BE_FN_FAILED;
  const int status = SCRIPT_callRef(ref, nullptr);
  SCRIPT_unref(ref);
  return status == 0 ? BE_FN_RAN : BE_FN_FAILED;
}

// A location whose script cannot be run, or ran without making what the
// location needs: one line naming the file (a missing file makes no script
// error of its own); 0 for the caller to answer.
static int scriptNotLoaded(const char* path) {
  be_reportScript(0, path, "%s", FILE_whyUnreadable(path, "it fails or does not make its location"));
  return 0;
}

// Runs a step's setLocationEnv; 0 (the location is not made) when the
// function is missing or fails, with a line naming the script and which.
static int setLocationEnv(const char* table, const char* path) {
  // A script that made no table of its step (cut short, or another's).
  if (!be_evalTrue("type(%s) == \"table\"", table)) return scriptNotLoaded(path);
  // Runs each time a load passes this step, even if the step's file was not run again.
  const int result = be_callFunction(table, "setLocationEnv");
  if (result == BE_FN_RAN) return 1;
  be_reportScript(0, path, "%s.setLocationEnv %s; the location is not made", table,
                  result == BE_FN_MISSING ? "is missing" : "fails");
  return 0;
}

// Finds the path in the parent's table: for type Level under World and the name L1 it reads
// beWorldInfo.LevelList.L1. The answer therefore depends on the parent's table loaded at the
// moment. When nothing is found the bare name is given, so that a report has something to show.
void be_scriptPath(const BeNames* names, int32_t step, char* path, int32_t size) {
  path[0] = 0;
  if (step == 0) {
    STR_copyN(path, g_be.config.gameScript ? g_be.config.gameScript : "", size);
  } else if (be_evalText(path, size, "be%sInfo.%sList.%s", g_be.stepTypes[step - 1], g_be.stepTypes[step],
                         names->n[step]) != 0) {
    path[0] = 0;
  }
  if (!path[0]) STR_copyN(path, names->n[step], size);
}

void be_reportNotStarted(const BeNames* names, int32_t step, int result) {
  char path[BE_FOLDER_CHARS];
  be_scriptPath(names, step, path, sizeof path);
  char table[BE_NAME_CHARS * 2 + 16];
  // A table of the last step is named after the location, one of any other step after its type:
  // beS1SegmentInfo against beLevelInfo.
  if (step == g_be.steps - 1)
    std::snprintf(table, sizeof table, "be%sSegmentInfo", names->n[step]);
  else
    std::snprintf(table, sizeof table, "be%sInfo", g_be.stepTypes[step]);
  be_reportScript(0, path, "%s.activate %s; the location is not entered", table,
                  result == BE_FN_MISSING ? "is missing" : "fails");
}

int be_loadLocation(const BeNames* names, LocationBlock* block) {
  // Emptied on entry, so a name found here after a failure belongs to this call.
  g_be.unknownList[0] = g_be.unknownName[0] = 0;
  char parentType[BE_NAME_CHARS];
  // The root counts as its own parent; from then on each step hands its type to the next one at
  // the end of the loop.
  if (be_evalText(parentType, BE_NAME_CHARS, "beGameInfo.hStepName1") != 0) return 0;
  const int32_t last = g_be.steps - 1;
  // Taken before the walk: the segment file of a block that is already loaded is not run again.
  const bool loaded = block->state != BE_STATE_NOT_LOADED;
  LocationBlock* prev = g_be.lastLoaded;
  char info[BE_NAME_CHARS] = "";
  for (int32_t s = 0; s < g_be.steps; ++s) {
    char type[BE_NAME_CHARS];
    // The types are read from the script again, not from g_be.stepTypes, so they are checked again
    // before they become part of a global name.
    if (be_evalText(type, BE_NAME_CHARS, "beGameInfo.hStepName%d", s + 1) != 0 || !be_isIdentifier(type)) return 0;
    // An empty name matches none of the branches below unless this is the first load of the root:
    // the step is left out and the walk goes on with its type as parent.
    const char* name = names->n[s];
    char env[96];
    if (s == last)
      std::snprintf(env, sizeof env, "be%sSegmentInfo", name);
    else
      std::snprintf(env, sizeof env, "be%sInfo", type);
    // A step the previously loaded location shares is not loaded again,
    // unless a reload is forced (the root always is shared).
    const bool forced = (g_be.flags & BE_F_FORCE_RELOAD) && s > 0;
    if (prev && !forced && name[0] && std::strcmp(prev->stepNames[s], name) == 0) {
      char shared[BE_FOLDER_CHARS];
      be_scriptPath(names, s, shared, sizeof shared);
      // The file is not run again but its environment is set again, so the steps set theirs in
      // order from the root down to the new location.
      if (!setLocationEnv(env, shared)) return 0;
      // When the block was itself the last one loaded, its folder is already in place and source
      // and target would be the same buffer.
      if (prev != block) STR_copyN(block->stepFolders[s], prev->stepFolders[s], BE_FOLDER_CHARS);
      copyName(block->stepNames[s], name);
      if (s == last) block->flags |= BE_LOC_LEAF;
      // After the loop this holds the type of the deepest named step.
      copyName(info, type);
    } else if (!prev && s == 0) {
      // The first load of the root: be_enterDefault has already run the game script, so just its
      // environment and folder are taken.
      if (!setLocationEnv(env, g_be.config.gameScript ? g_be.config.gameScript : "")) return 0;
      folderOf(g_be.config.gameScript ? g_be.config.gameScript : "", block->stepFolders[s]);
      copyName(block->stepNames[s], name);
      copyName(info, type);
    } else if (name[0]) {
      char path[BE_FOLDER_CHARS];
      if (be_evalText(path, sizeof path, "be%sInfo.%sList.%s", parentType, type, name) != 0) {
        // A name its parent's list does not hold: said by the activation,
        // with where the name came from.
        std::snprintf(g_be.unknownList, sizeof g_be.unknownList, "be%sInfo.%sList", parentType, type);
        copyName(g_be.unknownName, name);
        return 0;
      }
      // Decides whether the table in the script state is already this step's own, in which case
      // the file need not run.
      if (!(loaded && s == last)) {
        bool ran;
        // Segment tables carry the segment's name, so their being there is enough.
        if (s == last) {
          ran = be_evalTrue("be%sSegmentInfo ~= nil", name);
        } else {
          // Other steps share one global per type, so beLevelInfo may still describe another
          // level. Its name field must match too, ignoring case.
          ran = be_evalTrue("be%sInfo ~= nil and type(be%sInfo.name) == \"string\" and strlower(be%sInfo.name) == "
                            "strlower(\"%s\")",
                            type, type, type, name);
        }
        if (!ran || (g_be.flags & BE_F_FORCE_RELOAD)) {
          if (SCRIPT_runFile(path) != 0) return scriptNotLoaded(path);
          if (s == last && be_evalText(block->segmentType, BE_TYPE_CHARS, "be%sSegmentInfo.type", name) != 0)
            block->segmentType[0] = 0;
        }
      }
      // Taken before setLocationEnv runs, while the name is stored after it. A step whose
      // environment fails thus leaves no name in the block.
      folderOf(path, block->stepFolders[s]);
      if (!setLocationEnv(env, path)) return 0;
      copyName(block->stepNames[s], name);
      if (s == last) block->flags |= BE_LOC_LEAF;
      copyName(info, type);
    }
    copyName(parentType, type);
  }
  copyName(block->infoName, info);
  // Reached on full success only: after a failed load the next one still compares its steps with
  // the last location that loaded.
  g_be.lastLoaded = block;
  return 1;
}

int be_loadLocationMap(const BeNames* names, LocationBlock* block) {
  if (!be_loadLocation(names, block)) return 0;
  // For a leaf S1 of type Segment this reads beS1SegmentInfo.map. A missing or overlong map leaves
  // an empty text and the load still succeeds.
  if (block->flags & BE_LOC_LEAF) {
    if (be_evalText(block->map, BE_FOLDER_CHARS, "be%s%sInfo.map", block->stepNames[g_be.steps - 1],
                    block->infoName) != 0)
      block->map[0] = 0;
  }
  return 1;
}

void be_declareSyncMsg(LocationBlock* block) {
  // A name already declared (by another segment or another module) is sent
  // but never undeclared by this block.
  if (!block->frameSyncMsg[0] || MSG_find(block->frameSyncMsg)) return;
  // The message is declared with the block's own buffer as its name, so that text must not change
  // or go away while the message is declared.
  if (MsgHandle h = MSG_declare(block->frameSyncMsg, nullptr, 0, MSG_IMMEDIATE | MSG_QUEUE_FRONT))
    h->userId = kSyncOwner;
}

void be_releaseSyncMsg(LocationBlock* block) {
  // Decides by who else holds the same text. While another block does, the owner keeps both text
  // and message, and a block that is not the owner just clears its own text. With no other user
  // the script handlers go, then the message if this block declared it.
  if (!block->frameSyncMsg[0]) return;
  bool shared = false;
  for (int32_t i = 0; LocationBlock* other = blockAt(i); ++i)
    if (other != block && std::strcmp(other->frameSyncMsg, block->frameSyncMsg) == 0) shared = true;
  if (shared && ownsSyncMsg(block)) return;  // text still in use
  // The script handlers of a frame-sync message no other location uses go
  // with the location, whether or not its free function removed them.
  if (!shared) SCRIPT_releaseMessageHandlers(block->frameSyncMsg);
  if (ownsSyncMsg(block)) MSG_undeclare(block->frameSyncMsg);
  // Cleared last, because ownsSyncMsg and MSG_undeclare need the text.
  block->frameSyncMsg[0] = 0;
}

// --- Entity chains ------------------------------------------------------------

void be_showChains(LocationBlock* block) {
  // Makes the block's records the ones the shared lists work on. Chains that were showing must
  // have been saved with be_saveChains before, or their heads are lost.
  const BeConfig& c = g_be.config;
  if (!c.entityLists || !block) return;
  for (int32_t i = 0; i < c.listCount && i < BE_MAX_LISTS; ++i) ENTITY_setListHead(c.lists[i].list, block->chains[i]);
}

void be_saveChains(LocationBlock* block) {
  // The counterpart of be_showChains: stores the present list heads in the block. An entry without
  // a list is stored as an empty chain.
  const BeConfig& c = g_be.config;
  for (int32_t i = 0; i < c.listCount && i < BE_MAX_LISTS; ++i)
    block->chains[i] = c.lists[i].list ? c.lists[i].list->first : nullptr;
}

void be_sendDormantChains(LocationBlock* block) {
  // Works from the heads stored in the block, so for a location whose records are showing in the
  // lists, be_saveChains has to run first.
  const BeConfig& c = g_be.config;
  for (int32_t i = 0; i < c.listCount && i < BE_MAX_LISTS; ++i) entity_listSendDormant(block->chains[i]);
}

void be_sendActivateChains(LocationBlock* block) {
  const BeConfig& c = g_be.config;
  for (int32_t i = 0; i < c.listCount && i < BE_MAX_LISTS; ++i) entity_listSendActivate(block->chains[i]);
}

void BE_swapEntityLists(LocationBlock* block) {
  const BeConfig& c = g_be.config;
  if (!c.entityLists || !block) return;
  // The current location's records are already in the lists, and the heads in its block may be out
  // of date, so the lists are updated in place.
  if (block == g_be.current) {
    for (int32_t i = 0; i < c.listCount && i < BE_MAX_LISTS; ++i) ENTITY_updateList(c.lists[i].list);
    return;
  }
  for (int32_t i = 0; i < c.listCount && i < BE_MAX_LISTS; ++i) {
    EntityList* list = c.lists[i].list;
    if (!list) continue;
    // Another location's chain is put into the list just for the update. The head is read back
    // afterwards, because the update can release the first record, and then the current location's
    // chain is restored.
    EntityRec* saved = list->first;
    list->first = block->chains[i];
    ENTITY_updateList(list);
    block->chains[i] = list->first;
    list->first = saved;
  }
}

// --- Public functions ---------------------------------------------------------

void BE_init(const BeConfig* config) {
  // A second call is ignored, its configuration too, until BE_shutdown.
  if (g_be.flags & BE_F_INITIALISED) return;
  std::memset(&g_be, 0, sizeof g_be);
  // The configuration is copied, so the caller's record may go away. Without one, the zeroed
  // record is filled with the neutral callbacks.
  if (config) g_be.config = *config;
  BE_fillCallbacks(&g_be.config);
  if (g_be.config.listCount > BE_MAX_LISTS) g_be.config.listCount = BE_MAX_LISTS;
  // Negative sizes become 0 and others are rounded down to a multiple of 4: 10 gives 8.
  g_be.userDataSize = static_cast<uint32_t>(g_be.config.userDataSize > 0 ? g_be.config.userDataSize : 0) & ~3u;
  // The block holds the LocationBlock, the user data directly behind it and a pointer's width
  // more, rounded up to 8. A header of 1000 bytes with 12 of user data and 8-byte pointers makes
  // 1020, rounded up to 1024. The extra width also covers the up to 3 bytes cut off above.
  g_be.blockSize = (static_cast<uint32_t>(sizeof(LocationBlock)) + g_be.userDataSize + sizeof(uintptr_t) + 7u) & ~7u;
  MSG_declare(BE_ENTER, nullptr, 0, MSG_IMMEDIATE | MSG_QUEUE_FRONT);
  MSG_declare(BE_LEAVE, nullptr, 0, MSG_IMMEDIATE | MSG_QUEUE_FRONT);
  MSG_addHandler(be_enterDefault, BE_ENTER, 0);
  MSG_addHandler(be_leaveDefault, BE_LEAVE, 0);
  // Separate in-use marks: a block stays taken whatever its state.
  g_be.blocks = BLOCKLIST_createNamed(nullptr, 16, g_be.blockSize, 0, 8, 0, "BE_LOCATIONS");
  // Index of the top saved set; -1 means that none is saved.
  g_be.pathTop = -1;
  g_be.switchToRoot = 1;
  g_be.flags |= BE_F_INITIALISED;
}

void BE_fillCallbacks(BeConfig* config) {
  // Built once, on the first call, and then shared by later ones.
  static const BeConfig kEmpty = emptyCallbacks();
  HOOK_fill(*config, kEmpty);
}

// Points at the live copy, so list handles written on entering show up in it, and BE_shutdown
// zeroes it.
const BeConfig* BE_getConfig() { return &g_be.config; }

// Does not run be_leaveDefault. BE_LEAVE has to be sent before, while its handler is still there,
// or the frame-sync handler, the lists and the modules stay as they are.
void BE_shutdown() {
  if (!(g_be.flags & BE_F_INITIALISED)) return;
  MSG_removeHandler(be_enterDefault, BE_ENTER);
  MSG_removeHandler(be_leaveDefault, BE_LEAVE);
  MSG_undeclare(BE_ENTER);
  MSG_undeclare(BE_LEAVE);
  // The registry keeps message names by pointer: the frame-sync messages
  // declared with a block's text go before the block does.
  for (int32_t i = 0; LocationBlock* b = blockAt(i); ++i)
    if (ownsSyncMsg(b)) MSG_undeclare(b->frameSyncMsg);
  if (g_be.blocks) BLOCKLIST_destroy(g_be.blocks);
  // Also clears BE_F_INITIALISED, which lets BE_init start afresh.
  std::memset(&g_be, 0, sizeof g_be);
}

// Null before the first enter and after a leave, so callers must be ready for that.
LocationBlock* BE_getCurrentLoc() { return g_be.current; }

void BE_setRequestOrigin(const char* path, int32_t line, const char* who) {
  STR_copyN(g_be.nextOrigin.path, path ? path : "", BE_FOLDER_CHARS);
  g_be.nextOrigin.line = line;
  STR_copyN(g_be.nextOrigin.who, who ? who : "", BE_TEXT_CHARS);
}

int BE_getStartOrigin(char* path, int32_t size, int32_t* line, char* who, int32_t whoSize) {
  const BeOrigin& o = g_be.startOrigin;
  // An empty path means that no origin is known; the outputs are then left untouched.
  if (!o.path[0]) return 0;
  STR_copyN(path, o.path, size);
  *line = o.line;
  STR_copyN(who, o.who, whoSize);
  return 1;
}

void BE_getLocScriptPath(const LocationBlock* block, char* out, int32_t size) {
  out[0] = 0;
  if (!block || size <= 0) return;
  BeNames names;
  be_blockNames(block, &names);
  const int32_t step = be_deepestStep(&names);
  // Empty only for a block without any name, as be_deepestStep falls back to step 0.
  if (!names.n[step][0]) return;
  be_scriptPath(&names, step, out, size);
  // be_scriptPath answers the bare name for a step no list holds.
  if (std::strcmp(out, names.n[step]) == 0) out[0] = 0;
}

// The user data begins right behind the LocationBlock, in the room BE_init added to the block
// size.
void* BE_locUserData(LocationBlock* block) {
  return block ? reinterpret_cast<unsigned char*>(block) + sizeof(LocationBlock) : nullptr;
}

void BE_getGameLoc(LocationBlock** block, void** userData) {
  if (block) *block = g_be.root;
  if (userData) *userData = g_be.rootData;
}

const char* BE_getLocStepName(int32_t i) {
  // An unused step reads as null, not as "". The text returned is the block's own and changes with
  // it.
  if (!g_be.current || i < 0 || i >= BE_MAX_STEPS || !g_be.current->stepNames[i][0]) return nullptr;
  return g_be.current->stepNames[i];
}

// Call with *index at 0 and again until it answers 0: a match at position 2 stores 3, where the
// next call goes on. A null name accepts any name at its step, unlike in BE_findLocBlock. Without
// an index each call starts over at the first block.
int BE_iterLocBlocks(const char* name1, const char* name2, const char* name3, int32_t* index, LocationBlock** block,
                     void** userData) {
  const char* want[BE_MAX_STEPS] = {"Game", name1, name2, name3};
  for (int32_t i = index ? *index : 0; LocationBlock* b = blockAt(i); ++i) {
    bool same = true;
    for (int32_t s = 0; s < BE_MAX_STEPS && same; ++s) same = !want[s] || std::strcmp(b->stepNames[s], want[s]) == 0;
    if (!same) continue;
    if (index) *index = i + 1;
    if (block) *block = b;
    if (userData) *userData = BE_locUserData(b);
    return 1;
  }
  return 0;
}

// An exact lookup: a null name stands for an empty step, not for any name. Blocks that are not
// loaded are found too.
int BE_findLocBlock(LocationBlock** block, void** userData, const char* name1, const char* name2, const char* name3) {
  BeNames names = {};
  copyName(names.n[0], "Game");
  const char* given[3] = {name1, name2, name3};
  for (int32_t i = 0; i < 3; ++i) {
    // Refused rather than cut, since a shortened name could match another location.
    if (given[i] && std::strlen(given[i]) >= BE_NAME_CHARS) return 0;
    copyName(names.n[i + 1], given[i]);
  }
  return be_matchLocBlock(&names, block, userData, 1);
}

// `out` must have room for BE_NAME_CHARS * 3. A leaf S1 of type Segment gives "beS1SegmentInfo",
// another location gives "beLevelInfo" from its type alone.
void BE_getLocInfoName(const LocationBlock* block, char* out) {
  if (block->flags & BE_LOC_LEAF)
    std::snprintf(out, BE_NAME_CHARS * 3, "be%s%sInfo", block->stepNames[g_be.steps > 0 ? g_be.steps - 1 : 0],
                  block->infoName);
  else
    std::snprintf(out, BE_NAME_CHARS * 3, "be%sInfo", block->infoName);
}

void BE_runGlobalScripts() { be_run("beGameRunGlobalScripts()"); }

void BE_pushPathEnv() {
  // The count goes on rising past the last set so that pushes and pops still pair up. With 4 sets
  // the fifth push saves nothing and the first pop restores nothing; the next pop restores the
  // fourth set.
  int32_t top = ++g_be.pathTop;
  if (top >= BE_PATH_SETS) return;
  for (int32_t m = 0; m < BE_PATH_MACROS; ++m) {
    // A variable that is not set is saved as empty text, and BE_popPathEnv sets it to that.
    const char* value = g_be.pathMacros[m][0] ? ENV_get(g_be.pathMacros[m]) : nullptr;
    STR_copyN(g_be.pathSaved[top][m], value ? value : "", BE_FOLDER_CHARS);
  }
}

void BE_popPathEnv() {
  if (g_be.pathTop < 0) return;
  int32_t top = g_be.pathTop--;
  if (top >= BE_PATH_SETS) return;
  for (int32_t m = 0; m < BE_PATH_MACROS; ++m)
    if (g_be.pathMacros[m][0]) ENV_set(g_be.pathMacros[m], g_be.pathSaved[top][m]);
}

void BE_debugListLocs() {
  static const char* const kStates[] = {"Not Loaded", "Active", "Dormant", "Streaming", "Streaming Done"};
  enum { kLeft = 16, kTop = 24, kLine = 12, kWidth = 480 };
  // Counted beforehand because the box is queued before its text and needs its height: 3 lines
  // give 3 * 12 + 8 = 44.
  int32_t lines = 0;
  for (int32_t i = 0; LocationBlock* b = blockAt(i); ++i)
    if (b->map[0]) ++lines;
  if (!lines) return;
  DEBUG_queueBox(kLeft - 4, kTop - 4, kWidth, lines * kLine + 8, 0xC0000000u);
  int32_t y = kTop;
  for (int32_t i = 0; LocationBlock* b = blockAt(i); ++i) {
    if (!b->map[0]) continue;
    char line[256] = "";
    for (int32_t s = 0; s < BE_MAX_STEPS; ++s) {
      if (!b->stepNames[s][0]) continue;
      // strncat adds a terminator after the count it is given, hence the 1 taken off the remaining
      // room.
      std::strncat(line, b->stepNames[s], sizeof line - std::strlen(line) - 1);
      std::strncat(line, ":", sizeof line - std::strlen(line) - 1);
    }
    // A state outside the table is shown as "Invalid".
    const char* state = b->state < 5 ? kStates[b->state] : nullptr;
    char tail[96];
    std::snprintf(tail, sizeof tail, " ---  %s%s%s", state ? state : "Invalid",
                  b == g_be.current ? " ***" : "", (b->flags & BE_LOC_LOCKED) ? " *** Locked" : "");
    std::strncat(line, tail, sizeof line - std::strlen(line) - 1);
    DEBUG_printAt(kLeft, y, "%s", line);
    y += kLine;
  }
}

void BE_installSeHooks() {
  // Starts from a copy of the hooks in place, so those set by others are kept and just this one
  // changes.
  SeHooks hooks = *SE_getHooks();
  hooks.currentLocation = seCurrentLocation;
  SE_setHooks(&hooks);
}
