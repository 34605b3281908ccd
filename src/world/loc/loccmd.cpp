// Location commands: the checker that queues them, the flush that carries
// them out, and the handlers of activation, dormancy, freeing, level
// switches, locks, force flags and restarts.
#include <cstdio>
#include <cstring>

#include "script/core/script.h"
#include "script/core/scriptmsg.h"
#include "shell/core/blocklist.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "world/entity/entity.h"
#include "world/loc/locint.h"

namespace {

// What a command a script sends costs its call, in units of the budget.
constexpr int32_t kCommandWeight = 200;

// Start teleport that restart() falls back on when the command gives none or an empty one.
const char kTP0[] = "TP0";

// One slot for each be_declareRows call that is in force at the same time.
enum { kMaxTables = 4 };

// One declared set of command rows. It keeps the caller's pointer, not a copy, so the rows must
// outlive their declaration.
struct RowTable {
  const BeCommandRow* rows;
  int count;
};

RowTable g_tables[kMaxTables];

// The checker serves all queued messages through this search by name. A slot emptied by
// be_undeclareRows has a count of 0 and is passed over without its null rows being read.
const BeCommandRow* findRow(const char* name) {
  for (const RowTable& t : g_tables)
    for (int i = 0; i < t.count; ++i)
      if (std::strcmp(t.rows[i].name, name) == 0) return &t.rows[i];
  return nullptr;
}

// A pointer argument of -1 is no address, so it has to be recognised before anything reads it as
// text.
const MsgWord kAll = static_cast<MsgWord>(-1);

// The number of location names a command carries: the steps below "Game", at most 3 because a
// queued call reserves three positions for them. With 4 steps it is 3, with 3 steps 2, with 1 step
// 0. Both the signatures and the checker count with it, so the step count must be set before rows
// are declared and must not change while they are.
int32_t nameCount() { return g_be.steps > 1 ? (g_be.steps - 1 > 3 ? 3 : g_be.steps - 1) : 0; }

// Packs one type code into each byte, the first parameter lowest. With 4 steps BE_ARGS_NAMES_TP
// has 4 parameters, so the pointer code lands at shifts 0, 8, 16 and 24. The hook and code kinds
// come out as 0 here; be_declareRows builds theirs.
MsgSignature signatureOf(int32_t kind) {
  int32_t count = 0;
  uint32_t code = MSG_PARAM_POINTER;
  switch (kind) {
    case BE_ARGS_NAMES: count = nameCount(); break;
    case BE_ARGS_NAMES_TP: count = nameCount() + 1; break;
    case BE_ARGS_INT: count = 1; code = MSG_PARAM_INT; break;
    case BE_ARGS_TEXT:
    case BE_ARGS_TEXT_OR_ALL:
    case BE_ARGS_TP: count = 1; break;
    default: break;
  }
  MsgSignature sig = 0;
  for (int32_t i = 0; i < count; ++i) sig |= code << (8 * i);
  return sig;
}

// Returns false in each case, so that a check can report and fail in one return statement.
bool refuse(const char* message, const char* what, const char* text) {
  DEBUG_print(0, 0, "BE: %s refused: %s '%s'\n", message, what, text);
  DEBUG_output("location command %s refused: the %s \"%s\" does not fit; the command does nothing", message, what,
               text);
  return false;
}

// -1 stands for "any" only where a message says so; elsewhere it is refused
// before it could be read as a text.
bool isAll(const void* p) { return reinterpret_cast<MsgWord>(p) == kAll; }

// Copies a text argument into the call's buffer of that position.
void copyText(BeDeferredCall& call, int32_t pos, const void* p) {
  // Null and -1 are kept as raw values, since the handlers tell them apart from a text.
  if (!p || isAll(p)) {
    call.args[pos] = reinterpret_cast<MsgWord>(p);
    return;
  }
  // The sender's text may be gone by the time the flush runs, so the call keeps its own copy. The
  // argument then points into the call itself: a call copied to another place would still point at
  // the texts of the first one.
  STR_copyN(call.texts[pos], static_cast<const char*>(p), BE_TEXT_CHARS);
  call.args[pos] = reinterpret_cast<MsgWord>(call.texts[pos]);
}

// Checks and copies the names from args[first] on into the call's positions from `at` on. Absent
// names pass without the identifier check, because be_resolveLocNames deals with them when the
// command runs. The first bad name ends the loop, and the caller then leaves the call unqueued.
bool takeNames(BeDeferredCall& call, const MsgWord* args, int32_t first, int32_t at, const char* message) {
  for (int32_t i = 0; i < nameCount(); ++i) {
    const char* name = static_cast<const char*>(MSG_argPtr(args, first + i));
    if (isAll(name)) return refuse(message, "location name", "-1");
    if (!be_isAbsentName(name) && !be_isIdentifier(name)) return refuse(message, "location name", name);
    copyText(call, at + i, name);
  }
  return true;
}

// Takes the start teleport from args[from] to the call's position `at`. The two differ when the
// hierarchy has fewer than 4 steps.
bool takeTP(BeDeferredCall& call, const MsgWord* args, int32_t from, int32_t at, const char* message) {
  const char* tp = static_cast<const char*>(MSG_argPtr(args, from));
  if (isAll(tp)) return refuse(message, "start teleport", "-1");
  if (!be_isPlainText(tp)) return refuse(message, "start teleport", tp);
  copyText(call, at, tp);
  return true;
}

// Who sent the command: the script file and line that sent it, else the
// origin native code set for what it sends (a segment switch, a level
// change's poll), else the file of the current location's script.
void takeOrigin(BeOrigin& origin) {
  lua_State* L = SCRIPT_lock();
  const int fromScript = SCRIPT_callerPosition(L, origin.path, BE_FOLDER_CHARS, &origin.line);
  SCRIPT_unlock();
  if (fromScript) return;
  if (g_be.nextOrigin.path[0] || g_be.nextOrigin.who[0])
    origin = g_be.nextOrigin;
  else
    BE_getLocScriptPath(g_be.current, origin.path, BE_FOLDER_CHARS);
}

// The first-pass handler of every queued message: checks the arguments and
// copies them into the deferred call queue.
int checker(MsgHandle message, MsgHandlerHandle, MsgWord* args) {
  const BeCommandRow* row = findRow(message->name);
  if (!row) return 0;
  // A command a script sends costs its sender looked up and the command
  // queued, or refused and named once, on the budget of the script's call.
  SCRIPT_chargeBudget(kCommandWeight);
  if (g_be.queued >= BE_QUEUE_SIZE) {
    // The queue holds one frame's commands; the rest are lost.
    DEBUG_print(0, 0, "BE: command queue full, %s dropped\n", row->name);
    // A script that sends is named at its line, once: a loop sends the
    // same command at every pass.
    char path[FILE_PATH_SIZE];
    int32_t line = 0;
    lua_State* L = SCRIPT_lock();
    const int fromScript = SCRIPT_callerPosition(L, path, FILE_PATH_SIZE, &line);
    SCRIPT_unlock();
    if (fromScript)
      SCRIPT_reportOnceInFile(row->name, "location command", path, line,
                              "%s dropped: the queue holds %d commands a frame", row->name, BE_QUEUE_SIZE);
    else
      DEBUG_output("location command %s dropped: the queue holds %d commands a frame", row->name, BE_QUEUE_SIZE);
    return 0;
  }
  // Stands in for a message sent without arguments. Four words cover the largest command, which is
  // three names with a teleport or a hook with three names.
  static const MsgWord kNone[4] = {0, 0, 0, 0};
  if (!args) args = const_cast<MsgWord*>(kNone);
  // The slot is filled before it is counted. A refused command leaves the count alone, so the next
  // command clears and reuses the same slot.
  BeDeferredCall& call = g_be.queue[g_be.queued];
  std::memset(&call, 0, sizeof call);
  call.message = row->name;
  call.handler = row->handler;
  takeOrigin(call.origin);
  // With no sender named, the command's own name serves as the one who asked in later messages.
  if (!call.origin.who[0]) STR_copyN(call.origin.who, row->name, BE_TEXT_CHARS);
  bool ok = true;
  switch (row->kind) {
    case BE_ARGS_NONE:
      call.argCount = 0;
      break;
    case BE_ARGS_NAMES:
      call.argCount = 3;
      ok = takeNames(call, args, 0, 0, row->name);
      break;
    case BE_ARGS_NAMES_TP:
      call.argCount = 4;
      // The teleport follows the names that were sent but is stored at position 3 in any case,
      // where the handlers look for it. With 3 steps the names are args 0 and 1 and the teleport
      // is arg 2; it goes to position 3, and position 2 stays 0 from the memset.
      ok = takeNames(call, args, 0, 0, row->name) && takeTP(call, args, nameCount(), 3, row->name);
      break;
    case BE_ARGS_INT:
      call.argCount = 1;
      call.args[0] = args[0];
      break;
    case BE_ARGS_TEXT:
      call.argCount = 1;
      // The text is still copied after the refusal, which does no harm: copyText keeps -1 as a raw
      // value, and the call is not queued.
      if (isAll(MSG_argPtr(args, 0))) ok = refuse(row->name, "text", "-1");
      copyText(call, 0, MSG_argPtr(args, 0));
      break;
    case BE_ARGS_TEXT_OR_ALL:
      call.argCount = 1;
      copyText(call, 0, MSG_argPtr(args, 0));
      break;
    case BE_ARGS_TP:
      call.argCount = 1;
      ok = takeTP(call, args, 0, 0, row->name);
      break;
    case BE_ARGS_HOOK_TEXT:
    case BE_ARGS_HOOK_CODE: {
      call.argCount = 4;
      if (row->kind == BE_ARGS_HOOK_TEXT)
        copyText(call, 0, MSG_argPtr(args, 0));
      else
        call.args[0] = args[0];
      // Position 0 holds the hook itself, so the names start at 1.
      for (int32_t i = 0; i < nameCount() && ok; ++i) {
        const char* name = static_cast<const char*>(MSG_argPtr(args, 1 + i));
        // A hook may leave a step open with null or -1. A text hook may also spell it as the
        // string "-1", which would otherwise fail the identifier check.
        bool any = !name || args[1 + i] == kAll || (row->kind == BE_ARGS_HOOK_TEXT && std::strcmp(name, "-1") == 0);
        if (!any && !be_isIdentifier(name)) ok = refuse(row->name, "location name", name);
        copyText(call, 1 + i, name);
      }
      break;
    }
    case BE_ARGS_CODE:
      call.argCount = 1;
      call.args[0] = args[0];
      break;
    default:
      ok = false;
      break;
  }
  // From here on the flush sees the call. If this happens during a flush, the running loop picks
  // it up as well.
  if (ok) g_be.queued++;
  return 0;
}

const char* argText(const MsgWord* args, int32_t n) { return static_cast<const char*>(MSG_argPtr(args, n)); }

// Changes the current location and the root's state only. Moving the entities over to the root is
// left to the caller, through entitySwitch.
void makeGameCurrent() {
  g_be.current = g_be.root;
  g_be.currentData = g_be.rootData;
  if (g_be.root) g_be.root->state = BE_STATE_ACTIVE;
}

// The leaf is the last configured step: index 3 with 4 steps, index 2 with 3. Its name forms the
// script table be<leaf>SegmentInfo.
void leafName(const LocationBlock* b, char* out) { STR_copyN(out, b->stepNames[g_be.steps - 1], BE_NAME_CHARS); }

// Unloads a leaf: its script's free function, then its global table, its entities and its sync
// message, then the hooks. The root and other blocks that are no leaves just become Dormant. Locks
// are not looked at here, so callers test BE_LOC_LOCKED first. Each way out must pop the path
// environment pushed here.
void freeBlock(LocationBlock* b) {
  void* ud = BE_locUserData(b);
  BeNames names;
  be_blockNames(b, &names);
  BE_pushPathEnv();
  // Kept because the state is overwritten below, while the steps after that depend on whether the
  // block was the active one.
  const uint32_t old = b->state;
  if ((b->flags & BE_LOC_ROOT) || !(b->flags & BE_LOC_LEAF)) {
    b->state = BE_STATE_DORMANT;
  } else {
    // The free function lives in the segment's script table, so the location has to be loaded
    // before it can be called. If that fails, nothing is released and no hook runs.
    if (!be_loadLocation(&names, b)) {
      BE_popPathEnv();
      return;
    }
    char leaf[BE_NAME_CHARS];
    leafName(b, leaf);
    // A segment without its free function is named; what it registered is
    // released below all the same.
    char table[BE_NAME_CHARS + 16];
    std::snprintf(table, sizeof table, "be%sSegmentInfo", leaf);
    if (be_callFunction(table, "free") == BE_FN_MISSING) {
      char path[BE_FOLDER_CHARS];
      be_scriptPath(&names, g_be.steps - 1, path, sizeof path);
      be_reportScript(1, path, "%s.free is missing; the segment is freed without it", table);
    }
    // The current-segment references go first, then the global. Otherwise the collection that
    // follows could not reclaim the segment's table.
    if (old == BE_STATE_ACTIVE) be_clearCurrSeg();
    be_run("Global.be%sSegmentInfo = nil", leaf);
    SCRIPT_collectGarbage();
    // Handlers that went with the segment's functions can no longer run.
    SCRIPT_nameLostHandlers();
    // The game decides the resulting state. The block may therefore stay other than Not Loaded,
    // and the lastLoaded test at the end looks at the state rather than assuming it.
    b->state = static_cast<uint32_t>(g_be.config.leafFree(b, ud));
    BE_swapEntityLists(b);
    be_releaseSyncMsg(b);
  }
  be_fireHooks(BE_HOOK_EV_FREE, &names, b, ud, 1);
  BE_popPathEnv();
  // A freed active location leaves a gap, which the root fills. When the root itself was active,
  // this also undoes the Dormant state set above.
  if (old == BE_STATE_ACTIVE) makeGameCurrent();
  if (b->state == BE_STATE_NOT_LOADED && g_be.lastLoaded == b) g_be.lastLoaded = nullptr;
}

// Takes the current location out of play ahead of a change. With switchToRoot at 0,
// be_dormantHandling leaves no current location instead of moving the entities to the root, so the
// caller can make one entitySwitch straight from the old location to the new one. The flag must go
// back to 1 afterwards for plain dormancy commands.
void dormantCurrent() {
  LocationBlock* cur = g_be.current;
  if (!cur) return;
  g_be.switchToRoot = 0;
  BeNames names;
  be_blockNames(cur, &names);
  be_dormantHandling(&names);
  // Under force flush the location left behind is unloaded at once instead of staying dormant,
  // unless it is the root or locked.
  if (cur != g_be.root && (g_be.flags & BE_F_FORCE_FLUSH) && !(cur->flags & BE_LOC_LOCKED)) freeBlock(cur);
  g_be.switchToRoot = 1;
}

int onActivate(const char*, MsgWord* args) {
  be_activate(argText(args, 0), argText(args, 1), argText(args, 2), argText(args, 3));
  return 0;
}

int onDormant(const char*, MsgWord* args) {
  BeNames names;
  if (be_resolveLocNames(&names, argText(args, 0), argText(args, 1), argText(args, 2))) be_dormantHandling(&names);
  return 0;
}

int onFree(const char*, MsgWord* args) {
  BeNames names;
  if (!be_resolveLocNames(&names, argText(args, 0), argText(args, 1), argText(args, 2))) return 0;
  LocationBlock* b = nullptr;
  if (!be_matchLocBlock(&names, &b, nullptr, 1)) return 0;
  // Nothing is left to free in a block that is not loaded, and a lock holds against this command
  // too.
  if (b->state == BE_STATE_NOT_LOADED || (b->flags & BE_LOC_LOCKED)) return 0;
  freeBlock(b);
  return 0;
}

// Leaves the current level for the root, then reaches the target in one of two ways. With a
// levelSwitch callback and a free slot, a request is stored for BE_flushDeferred to poll.
// Otherwise the target is activated here at once.
int onLevelActivate(const char*, MsgWord* args) {
  const char* n1 = argText(args, 0);
  const char* n2 = argText(args, 1);
  const char* n3 = argText(args, 2);
  const char* tp = argText(args, 3);
  // Taken before the current location goes dormant, since that clears g_be.current while the
  // entity switch and the request still need the old one.
  LocationBlock* prev = g_be.current;
  void* prevData = g_be.currentData;
  BeNames previous = {};
  if (prev) {
    be_blockNames(prev, &previous);
    // Locks end with the level: blocks that share the world and level names, steps 1 and 2, are
    // unlocked so that the flushes can free them.
    for (int32_t i = 0; LocationBlock* b = static_cast<LocationBlock*>(BLOCKLIST_getUsed(g_be.blocks, i)); ++i)
      if (std::strcmp(b->stepNames[1], prev->stepNames[1]) == 0 && std::strcmp(b->stepNames[2], prev->stepNames[2]) == 0)
        b->flags &= ~BE_LOC_LOCKED;
  }
  // Runs while the current leaf is still active, so that leaf is not among those freed here. On
  // the immediate way the second call below also reaches it once it is dormant.
  be_freeDormantLeaves();
  dormantCurrent();
  makeGameCurrent();
  if (g_be.config.entityLists) {
    g_be.config.entitySwitch(prev, prevData, g_be.root, g_be.rootData);
    be_checkEntityCopyList(prev, g_be.root);
    be_showChains(g_be.root);
  }
  SCRIPT_collectGarbage();
  if (!g_be.config.levelSwitch) return 0;
  for (BeLevelSlot& slot : g_be.levelSlots) {
    // A set callback marks a slot whose earlier switch is still being polled. If all slots are
    // busy, or the allocation fails, control falls through to the immediate activation.
    if (slot.callback) continue;
    BeLevelRequest* r = static_cast<BeLevelRequest*>(MEM_alloc(sizeof(BeLevelRequest), MEM_ZERO_FILL));
    if (!r) break;
    STR_copyN(r->target[0], "Game", BE_NAME_CHARS);
    const char* given[3] = {n1, n2, n3};
    // Absent names stay empty strings in the zero-filled request.
    for (int32_t i = 0; i < 3; ++i)
      if (!be_isAbsentName(given[i])) STR_copyN(r->target[i + 1], given[i], BE_NAME_CHARS);
    for (int32_t i = 0; i < BE_MAX_STEPS; ++i) STR_copyN(r->previous[i], previous.n[i], BE_NAME_CHARS);
    if (tp) STR_copyN(r->startTP, tp, BE_NAME_CHARS);
    slot.callback = g_be.config.levelSwitch;
    slot.request = r;
    // The activation the poll sends at its end names where the change came
    // from.
    if (g_be.origin)
      slot.origin = *g_be.origin;
    else
      std::memset(&slot.origin, 0, sizeof slot.origin);
    return 0;
  }
  be_freeDormantLeaves();
  be_activate(n1, n2, n3, tp);
  return 0;
}

// Serves both BE_lock and BE_unlock, told apart by the message name. Names that match no block do
// nothing.
int onLock(const char* message, MsgWord* args) {
  BeNames names;
  if (!be_resolveLocNames(&names, argText(args, 0), argText(args, 1), argText(args, 2))) return 0;
  LocationBlock* b = nullptr;
  if (!be_matchLocBlock(&names, &b, nullptr, 0)) return 0;
  if (std::strcmp(message, BE_LOCK) == 0)
    b->flags |= BE_LOC_LOCKED;
  else
    b->flags &= ~BE_LOC_LOCKED;
  return 0;
}

int onFlush(const char*, MsgWord*) {
  be_freeDormantLeaves();
  return 0;
}

// BE_forceFlush and BE_forceReload: on when the integer is nonzero.
int onForceFlag(const char* message, MsgWord* args) {
  // Any message other than BE_forceFlush counts as BE_forceReload here, so a third command on this
  // handler would need its own test.
  const uint32_t flag = std::strcmp(message, BE_FORCE_FLUSH) == 0 ? BE_F_FORCE_FLUSH : BE_F_FORCE_RELOAD;
  if (MSG_argInt(args, 0))
    g_be.flags |= flag;
  else
    g_be.flags &= ~flag;
  return 0;
}

// Rebuilds a leaf's objects and entities without unloading it, and enters it again if it was the
// current one. Names that match no leaf block do nothing. A location that is not current is just
// reset.
void restart(const char* n1, const char* n2, const char* n3, const char* tp) {
  BeNames names;
  if (!be_resolveLocNames(&names, n1, n2, n3)) return;
  LocationBlock* b = nullptr;
  void* ud = nullptr;
  if (!be_matchLocBlock(&names, &b, &ud, 0) || !(b->flags & BE_LOC_LEAF)) return;
  const bool wasCurrent = b == g_be.current;
  char startTP[BE_NAME_CHARS];
  // A null or empty teleport becomes "TP0". The text "0" is kept here, but be_activate later reads
  // it as no start point.
  STR_copyN(startTP, tp && *tp ? tp : kTP0, BE_NAME_CHARS);
  // Dormancy comes first, so that be_activate below finds the block no longer active and makes a
  // full entry instead of its short path for a location already active.
  if (wasCurrent) be_dormantHandling(&names);
  char leaf[BE_NAME_CHARS];
  leafName(b, leaf);
  BE_pushPathEnv();
  if (be_loadLocationMap(&names, b)) {
    // The old objects table is let go, and the current-segment references with it, before the
    // collection runs. The new empty table is there before the hooks that may fill it.
    be_run("be%sSegmentInfo.objects = nil", leaf);
    if (wasCurrent) be_clearCurrSeg();
    be_run("be%sSegmentInfo.objects = {}", leaf);
    SCRIPT_collectGarbage();
    be_fireHooks(BE_HOOK_EV_RESTART_PRE, &names, b, ud, 0);
    BE_swapEntityLists(b);
    be_run("be%sSegmentInfo.initialised = 0", leaf);
    be_fireHooks(BE_HOOK_EV_RESTART, &names, b, ud, 0);
    // The names were resolved at the start, so this reaches the same location although the current
    // one has changed since.
    if (wasCurrent) be_activate(names.n[1], names.n[2], names.n[3], startTP);
  }
  BE_popPathEnv();
}

int onRestart(const char*, MsgWord*) {
  restart(nullptr, nullptr, nullptr, kTP0);
  return 0;
}

int onRestartTP(const char*, MsgWord* args) {
  restart(nullptr, nullptr, nullptr, argText(args, 0));
  return 0;
}

int onResetEntities(const char*, MsgWord* args) {
  // Without a teleport restart() uses "TP0", which matters just when the location named is the
  // current one.
  restart(argText(args, 0), argText(args, 1), argText(args, 2), nullptr);
  return 0;
}

// Each row gives message name, message flags, argument kind and handler. The kind decides both the
// declared signature and what the checker tests and copies, so it must agree with the positions
// its handler reads.
const BeCommandRow kCommands[] = {
    {BE_LOC_ACTIVATE, 3, BE_ARGS_NAMES_TP, onActivate},
    {BE_LOC_FREE, 3, BE_ARGS_NAMES, onFree},
    {BE_LOC_DORMANT, 3, BE_ARGS_NAMES, onDormant},
    {BE_LOC_STREAM, 3, BE_ARGS_NAMES, be_locStreamDefault},
    {BE_LEVEL_ACTIVATE, 3, BE_ARGS_NAMES_TP, onLevelActivate},
    {BE_LOCK, 3, BE_ARGS_NAMES, onLock},
    {BE_UNLOCK, 3, BE_ARGS_NAMES, onLock},
    {BE_LOC_FLUSH, 0x22, BE_ARGS_NONE, onFlush},
    {BE_LOC_FLUSH_SYNC, 3, BE_ARGS_NONE, onFlush},
    {BE_FORCE_FLUSH, 3, BE_ARGS_INT, onForceFlag},
    {BE_FORCE_RELOAD, 3, BE_ARGS_INT, onForceFlag},
    {BE_LOC_RESTART, 3, BE_ARGS_NONE, onRestart},
    {BE_LOC_RESTART_TP, 3, BE_ARGS_TP, onRestartTP},
    {BE_LOC_RESET_ENTITIES, 3, BE_ARGS_NAMES, onResetEntities},
};

}  // namespace

// Remembers the rows for findRow, then declares each message with the checker as its handler. The
// checker finds no row for a message until its table is stored, so the table comes first.
void be_declareRows(const BeCommandRow* rows, int count, uint32_t checkerPass) {
  for (RowTable& t : g_tables) {
    if (t.rows) continue;
    t.rows = rows;
    t.count = count;
    break;
  }
  for (int i = 0; i < count; ++i) {
    MsgSignature sig = signatureOf(rows[i].kind);
    if (rows[i].kind == BE_ARGS_HOOK_TEXT || rows[i].kind == BE_ARGS_HOOK_CODE) {
      // The hook, a text or a callback, takes the lowest byte and the names the bytes above it.
      // With 4 steps that makes four pointer codes.
      sig = MSG_PARAM_POINTER;
      for (int32_t n = 0; n < nameCount(); ++n) sig |= static_cast<uint32_t>(MSG_PARAM_POINTER) << (8 * (n + 1));
    } else if (rows[i].kind == BE_ARGS_CODE) {
      sig = MSG_PARAM_POINTER;
    }
    MSG_declare(rows[i].name, nullptr, sig, rows[i].flags);
    MSG_addHandler(checker, rows[i].name, checkerPass);
  }
}

// Matches the table by its pointer, so it needs the same array that was given to be_declareRows.
// The emptied slot can be taken by a later declaration.
void be_undeclareRows(const BeCommandRow* rows, int count) {
  for (int i = 0; i < count; ++i) {
    MSG_removeHandler(checker, rows[i].name);
    MSG_undeclare(rows[i].name);
  }
  for (RowTable& t : g_tables)
    if (t.rows == rows) t = RowTable{nullptr, 0};
}

void be_commandInit() {
  g_be.queued = 0;
  std::memset(g_be.levelSlots, 0, sizeof g_be.levelSlots);
  be_declareRows(kCommands, static_cast<int>(sizeof kCommands / sizeof kCommands[0]), MSG_HANDLER_FIRST);
}

void be_commandShutdown() {
  be_undeclareRows(kCommands, static_cast<int>(sizeof kCommands / sizeof kCommands[0]));
  g_be.queued = 0;
  // Requests whose callback never finished go with the layer.
  for (BeLevelSlot& slot : g_be.levelSlots) {
    if (slot.request) MEM_free(slot.request);
    slot = BeLevelSlot{};
  }
}

// Runs the queue in order, then polls the level switches. The count is not reset until the loop
// ends, so commands sent by handlers share the 32 places with those already run. Commands sent by
// a poll come after the reset and wait for the next flush.
void BE_flushDeferred() {
  // Calls queued by the handlers are appended and run in the same flush.
  for (int32_t i = 0; i < g_be.queued; ++i) {
    BeDeferredCall& call = g_be.queue[i];
    // Lets be_activate and onLevelActivate see who sent the command being run. It points into the
    // queue slot, so whoever needs it longer copies it.
    g_be.origin = &call.origin;
    call.handler(call.message, call.args);
    g_be.origin = nullptr;
  }
  g_be.queued = 0;
  // An origin no command took (its command refused or dropped) is not left
  // for another's.
  std::memset(&g_be.nextOrigin, 0, sizeof g_be.nextOrigin);
  for (BeLevelSlot& slot : g_be.levelSlots) {
    if (!slot.callback) continue;
    // A command the poll sends from native code takes the origin of the level change that started
    // it.
    g_be.nextOrigin = slot.origin;
    const int going = slot.callback(g_be.current, g_be.currentData, slot.request);
    std::memset(&g_be.nextOrigin, 0, sizeof g_be.nextOrigin);
    // The callback has freed its request by the time it answers 0, so the slot is cleared without
    // a second MEM_free. Any other answer keeps it for the next flush.
    if (going == 0) slot = BeLevelSlot{};
  }
}

// During a flush the commands already run still count as queued, so a handler that asks while its
// own activation runs gets 1.
int BE_isLocationChanging() {
  for (const BeLevelSlot& slot : g_be.levelSlots)
    if (slot.callback) return 1;
  static const BeCommandFn kChanges[] = {onActivate, onLevelActivate, onRestart, onRestartTP};
  for (int32_t i = 0; i < g_be.queued; ++i)
    for (const BeCommandFn change : kChanges)
      if (g_be.queue[i].handler == change) return 1;
  return 0;
}

namespace {

// A location asked for whose name its parent's list does not hold (a
// segment switch's destSeg, a script's BE_locActivate spelt otherwise):
// named once with where the request came from.
void reportUnknown(const BeNames* names) {
  const BeOrigin* o = g_be.origin;
  char who[BE_TEXT_CHARS + 8];
  std::snprintf(who, sizeof who, "%s", o && o->who[0] ? o->who : "an activation");
  SCRIPT_reportOnceInFile(g_be.unknownName, "location", o && o->path[0] ? o->path : nullptr, o ? o->line : 0,
                          "%s asks for %s/%s/%s: %s holds no \"%s\"; the location is not entered", who,
                          names->n[1], names->n[2], names->n[3], g_be.unknownList, g_be.unknownName);
}

}  // namespace

// Enters a location: resolve the names, find or make its block, put the current one to sleep,
// load, start the upper steps, switch the entities, start the segment, then wake entities and fire
// hooks. A location already active takes a short way that skips loading and the entity switch but
// sets the start point and calls the activate functions again.
void be_activate(const char* n1, const char* n2, const char* n3, const char* tp) {
  if (g_be.steps < 2) return;
  SCRIPT_clearAllocTrace();
  BeNames names;
  if (!be_resolveLocNames(&names, n1, n2, n3)) return;
  // An empty text and "0" both mean that no start point was given.
  if (tp && (!*tp || std::strcmp(tp, "0") == 0)) tp = nullptr;
  LocationBlock* b = nullptr;
  void* ud = nullptr;
  bool again = false;
  if (be_matchLocBlock(&names, &b, &ud, 1)) {
    if (b->state == BE_STATE_ACTIVE)
      again = true;
    else if (b->state != BE_STATE_NOT_LOADED && b->state != BE_STATE_DORMANT)
      return;
  } else if (!be_newLocBlock(&b, &ud)) {
    DEBUG_ABORT("be_locActivateDefault(): Unable to get an empty block entry for this location\n");
  }
  // dormantCurrent may clear the current location, and the entity switch further down needs to
  // know where the entities come from.
  LocationBlock* prev = g_be.current;
  void* prevData = g_be.currentData;
  if (!again) dormantCurrent();
  const int32_t deepest = be_deepestStep(&names);
  const BeConfig& c = g_be.config;
  // The start point's name came with the command: where it was given, for
  // the line that names one that is no switch.
  if (g_be.origin)
    g_be.startOrigin = *g_be.origin;
  else
    std::memset(&g_be.startOrigin, 0, sizeof g_be.startOrigin);
  if (again) {
    be_setStartTP(tp);
    if (g_be.current) STR_copyN(g_be.current->startTP, tp ? tp : "", BE_NAME_CHARS);
    be_run("beSetPlayerStart()");
  } else {
    if (!be_loadLocationMap(&names, b)) {
      if (g_be.unknownName[0]) reportUnknown(&names);
      c.notLoaded(names.n[1], names.n[2], names.n[3]);
      return;
    }
    STR_copyN(b->startTP, tp ? tp : "", BE_NAME_CHARS);
    // Read from the script while the block has no sync message yet, so a return to a dormant
    // location does not declare it twice.
    if ((b->flags & BE_LOC_LEAF) && !b->frameSyncMsg[0]) {
      char leaf[BE_NAME_CHARS];
      leafName(b, leaf);
      if (be_evalText(b->frameSyncMsg, BE_SYNCMSG_CHARS, "be%sSegmentInfo.frameSyncMsg", leaf) == 0)
        be_declareSyncMsg(b);
    }
    be_showChains(b);
    // With 4 steps this covers steps 1 and 2; the leaf has its own table. An objects table that
    // exists is kept, so a world or level does not lose its objects when just the segment changes.
    for (int32_t s = 1; s <= g_be.steps - 2; ++s)
      if (names.n[s][0] && !be_evalTrue("be%sInfo.objects ~= nil", g_be.stepTypes[s]))
        be_run("be%sInfo.objects = {}", g_be.stepTypes[s]);
    for (int32_t s = 1; s <= g_be.steps - 2; ++s) {
      const char* type = g_be.stepTypes[s];
      if (!names.n[s][0]) continue;
      // Starts a step whose state is a string other than "active" in any letter case. A step
      // without a state string is not started.
      if (be_evalTrue("type(be%sInfo.state) == \"string\" and strlower(be%sInfo.state) ~= \"active\"", type, type)) {
        // A step that cannot start (its script lacks the function, or it
        // fails) leaves the location unusable: answered as not loaded.
        char table[BE_NAME_CHARS + 16];
        std::snprintf(table, sizeof table, "be%sInfo", type);
        if (const int result = be_callFunction(table, "activate"); result != BE_FN_RAN) {
          be_reportNotStarted(&names, s, result);
          c.notLoaded(names.n[1], names.n[2], names.n[3]);
          return;
        }
        if (s <= 2) (s == 1 ? c.step1Activate : c.step2Activate)(b, ud);
      }
    }
  }
  const uint32_t state = (b->flags & BE_LOC_LEAF) ? static_cast<uint32_t>(c.leafActivate(b, ud)) : BE_STATE_ACTIVE;
  b->state = state;
  // The leaf's callback can answer another state, such as Streaming. The block then keeps that
  // state, and it does not become the current location in this call.
  if (state != BE_STATE_ACTIVE) return;
  if (!again && c.entityLists) {
    c.entitySwitch(prev, prevData, b, ud);
    be_checkEntityCopyList(prev, b);
    be_showChains(b);
    if (prev && prev->state == BE_STATE_ACTIVE) be_sendDormantChains(prev);
  }
  // Set before the segment's activate function is called, so that script code run from there
  // already finds the new location as the current one.
  g_be.current = b;
  g_be.currentData = ud;
  if (b->flags & BE_LOC_LEAF) {
    const char* name = names.n[deepest];
    be_run("beGameInfo.currSeg = be%sSegmentInfo", name);
    be_run("beGameInfo.currObjList = be%sSegmentInfo.objects", name);
    be_setStartTP(tp);
    be_setField("beGameInfo.currSeg", "exitTP", nullptr);
    char leaf[BE_NAME_CHARS];
    leafName(b, leaf);
    // A segment that cannot start (the function missing or failing) is not
    // entered: answered as not loaded, before its chains and hooks run.
    char table[BE_NAME_CHARS + 16];
    std::snprintf(table, sizeof table, "be%sSegmentInfo", leaf);
    if (const int result = be_callFunction(table, "activate"); result != BE_FN_RAN) {
      be_reportNotStarted(&names, g_be.steps - 1, result);
      // The entities brought in with the switch (the players) went dormant
      // with the location they left: woken here as an entered location's
      // are, they leave it again with the way back, and play on there.
      if (!again && c.entityLists) be_sendActivateChains(b);
      c.notLoaded(names.n[1], names.n[2], names.n[3]);
      return;
    }
  } else {
    // A location that ends above the leaf has no segment, so the info table of its own step takes
    // the segment's place.
    be_run("beGameInfo.currSeg = be%sInfo", b->infoName);
    be_run("beGameInfo.currObjList = be%sInfo.objects", b->infoName);
    be_setStartTP(nullptr);
    be_setField("beGameInfo.currSeg", "exitTP", nullptr);
  }
  if (!again && c.entityLists) be_sendActivateChains(b);
  be_fireHooks(BE_HOOK_EV_ACTIVATE, &names, b, ud, 1);
}

// Puts a location to sleep, the current one or any other. One that was not loaded is loaded and
// left in the state its leafDormant answers, with the current location and its entities untouched.
void be_dormantHandling(const BeNames* names) {
  LocationBlock* b = nullptr;
  void* ud = nullptr;
  if (be_matchLocBlock(names, &b, &ud, 1)) {
    if (b->state == BE_STATE_DORMANT || b->state == BE_STATE_STREAMING) return;
  } else if (!be_newLocBlock(&b, &ud)) {
    DEBUG_ABORT("be_locDormantDefault(): Unable to get an empty block entry for this location\n");
  }
  BE_pushPathEnv();
  if (!be_loadLocationMap(names, b)) {
    BE_popPathEnv();
    return;
  }
  const BeConfig& c = g_be.config;
  const bool wasActive = b->state == BE_STATE_ACTIVE;
  // Just the active location has its entities in the live lists. They are brought up to date and
  // saved into the block before the list heads are cleared, since clearing first would lose the
  // chains.
  if (wasActive && c.entityLists) {
    SCRIPT_collectGarbage();
    for (int32_t i = 0; i < c.listCount && i < BE_MAX_LISTS; ++i) ENTITY_updateList(c.lists[i].list);
    be_saveChains(b);
    if (!(b->flags & BE_LOC_ROOT)) be_sendDormantChains(b);
    for (int32_t i = 0; i < c.listCount && i < BE_MAX_LISTS; ++i) ENTITY_setListHead(c.lists[i].list, nullptr);
  }
  // The root fires no dormant hooks and keeps its place as the current location; only its state
  // and the current-segment references change.
  if (b->flags & BE_LOC_ROOT) {
    be_clearCurrSeg();
    BE_popPathEnv();
    b->state = BE_STATE_DORMANT;
    return;
  }
  be_fireHooks(BE_HOOK_EV_DORMANT, names, b, ud, 1);
  if (b->flags & BE_LOC_LEAF) {
    b->state = static_cast<uint32_t>(c.leafDormant(b, ud));
    char leaf[BE_NAME_CHARS];
    leafName(b, leaf);
    // A segment without its dormant function goes dormant without it.
    char table[BE_NAME_CHARS + 16];
    std::snprintf(table, sizeof table, "be%sSegmentInfo", leaf);
    if (be_callFunction(table, "dormant") == BE_FN_MISSING) {
      char path[BE_FOLDER_CHARS];
      be_scriptPath(names, g_be.steps - 1, path, sizeof path);
      be_reportScript(1, path, "%s.dormant is missing; the segment goes dormant without it", table);
    }
  } else {
    b->state = BE_STATE_DORMANT;
  }
  bool madeRoot = false;
  if (wasActive) {
    be_clearCurrSeg();
    // A plain dormancy command hands the entities to the root. Under dormantCurrent the current
    // location is left empty, because the caller fills it.
    if (g_be.switchToRoot && c.entityLists) {
      makeGameCurrent();
      c.entitySwitch(b, ud, g_be.root, g_be.rootData);
      be_checkEntityCopyList(b, g_be.root);
      madeRoot = true;
    } else {
      g_be.current = nullptr;
      g_be.currentData = nullptr;
    }
  }
  BE_popPathEnv();
  // Held back until the path environment has been popped.
  if (madeRoot) be_showChains(g_be.root);
}

// Frees the leaves that are dormant and not locked. Upper steps and leaves in other states stay.
void be_freeDormantLeaves() {
  // Blocks stay in the list whatever their state, so one pass visits each.
  for (int32_t i = 0; LocationBlock* b = static_cast<LocationBlock*>(BLOCKLIST_getUsed(g_be.blocks, i)); ++i)
    if (b->state == BE_STATE_DORMANT && (b->flags & BE_LOC_LEAF) && !(b->flags & BE_LOC_LOCKED)) freeBlock(b);
}
