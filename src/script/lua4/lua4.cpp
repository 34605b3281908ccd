// The state, the stack, values crossing the native boundary, protected calls
// and loading of chunks.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "script/lua4/lua4_load.h"
#include "script/lua4/luaint.h"
#include "script/lua4/luamem.h"
#include "shell/core/debug.h"
#include "shell/file/file.h"

namespace lua4 {

State* stateOf(::lua_State* L) {
  void* user = nullptr;
  lua_getallocf(L, &user);
  return static_cast<State*>(user);
}

float toFloat(double d) {
  if (d > FLT_MAX) return HUGE_VALF;
  if (d < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(d);  // NaN stays NaN
}

int toInt(double d) {
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return INT_MAX;
  if (d <= -2147483648.0) return INT_MIN;
  return static_cast<int>(d);
}

void numberText(char* buffer, size_t size, double n) { std::snprintf(buffer, size, "%.8g", n); }

const char* toText(::lua_State* L, int index, size_t* len) {
  int t = ::lua_type(L, index);
  if (t == T51_STRING) return lua_tolstring(L, index, len);
  if (t == T51_NUMBER || (t == T51_BOOLEAN && lua_toboolean(L, index))) {
    char text[32];
    if (t == T51_NUMBER)
      numberText(text, sizeof text, ::lua_tonumber(L, index));
    else
      std::strcpy(text, "1");
    index = absIndex(L, index);
    room(L, 1);
    ::lua_pushstring(L, text);
    lua_replace(L, index);
    return lua_tolstring(L, index, len);
  }
  if (len) *len = 0;
  return nullptr;
}

void* growArray(::lua_State* L, void* old, size_t oldBytes, size_t newBytes, int32_t* anchor) {
  void* fresh = lua_newuserdata(L, newBytes);
  if (oldBytes) std::memcpy(fresh, old, oldBytes);
  std::memset(static_cast<char*>(fresh) + oldBytes, 0, newBytes - oldBytes);
  if (*anchor)
    ::lua_rawseti(L, LUA_REGISTRYINDEX, *anchor);
  else
    *anchor = luaL_ref(L, LUA_REGISTRYINDEX);
  return fresh;
}

// ---------------------------------------------------------------------------
// Errors and protected calls.

static int codeOf(int status51) {
  switch (status51) {
    case 0: return 0;
    case E51_SYNTAX: return LUA_ERRSYNTAX;
    case E51_MEM: return LUA_ERRMEM;
    case E51_ERR: return LUA_ERRERR;
    default: return LUA_ERRRUN;
  }
}

// The last error line written to the debug output on this thread.
static thread_local char t_lastError[SCRIPT_ERROR_LINE];

// The position "file:line: " at the start of a message of the language: the
// file's length and, in `restAt`, where the text after it starts; 0 when the
// text has none.
static size_t positionPrefix(const char* text, size_t* restAt, int* line) {
  const char* colon = std::strchr(text, ':');
  if (!colon || colon == text || colon[1] < '0' || colon[1] > '9') return 0;
  const char* p = colon + 1;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p != ':') return 0;
  *line = std::atoi(colon + 1);
  ++p;
  if (*p == ' ') ++p;
  *restAt = static_cast<size_t>(p - text);
  return static_cast<size_t>(colon - text);
}

// The file and line of the innermost running function of a script file at
// or below the level `from` (0, the running one); 0 when none runs. With
// `lineless`, a function whose line is not known (one stopped before its
// first instruction noted where it was) counts too, with line 0.
static int runningFile(::lua_State* L, const char** path, int* line, int from = 0, bool lineless = false) {
  ::lua_Debug ar;
  for (int level = from; ::lua_getstack(L, level, &ar); ++level) {
    if (!::lua_getinfo(L, "Sl", &ar)) break;
    if ((ar.currentline > 0 || lineless) && ar.source && ar.source[0] == '@') {
      *path = ar.source + 1;
      *line = ar.currentline > 0 ? ar.currentline : 0;
      return 1;
    }
  }
  return 0;
}

// The file, as the user would type it, and the line of the innermost running
// function of a script file; 0 when none runs.
static int runningPosition(::lua_State* L, char* file, size_t size, int* line) {
  const char* path = nullptr;
  if (!runningFile(L, &path, line)) return 0;
  FILE_userPath(path, file, size);
  return 1;
}

// Writes an error to the debug output, once, whatever _ERRORMESSAGE does
// with it: the file as the user would type it, the line and the language's
// own text. `running` when the failing code is still on the stack.
static void writeErrorLine(::lua_State* L, const char* text, bool running) {
  char file[FILE_PATH_SIZE] = "";
  int line = 0;
  size_t restAt = 0;
  const size_t fileLength = positionPrefix(text, &restAt, &line);
  // A long file name comes cut ("...") from the language; the running
  // function still has it whole.
  const bool cut = fileLength >= 3 && std::strncmp(text, "...", 3) == 0;
  if (fileLength && !(cut && running && runningPosition(L, file, sizeof file, &line))) {
    char chunk[FILE_PATH_SIZE];
    const size_t n = fileLength < sizeof chunk - 1 ? fileLength : sizeof chunk - 1;
    std::memcpy(chunk, text, n);
    chunk[n] = 0;
    FILE_userPath(chunk, file, sizeof file);
  } else if (!fileLength && running) {
    runningPosition(L, file, sizeof file, &line);
  }
  if (fileLength) text += restAt;
  if (file[0])
    std::snprintf(t_lastError, sizeof t_lastError, "%s:%d: %s", file, line, text);
  else
    std::snprintf(t_lastError, sizeof t_lastError, "%s", text);
  DEBUG_output("%s", t_lastError);
}

const char* lua_lasterror() { return t_lastError; }

// A protected call running: it lives in the frame of the native function
// that made it, and the state links the calls running, innermost first.
struct CallRecord {
  CallRecord* outer;
  uint32_t serial;
  int32_t startTicks;  // the hook's count when it began
  int32_t levels;      // the levels of the stack below it
  const void* function;  // the value it calls
  bool spentBefore;    // the budget was spent when it began
  int32_t outerHandlerTicks;  // the error handler running when it began
  uint32_t outerHandlerCall;
  int32_t outerFinalizing;    // a gc method ran when it began
};

// Calls _ERRORMESSAGE, read raw from the globals, with the text at the index
// (unprotected), after writing it to the debug output. Once the budget of
// the running call is spent nothing is written and no handler runs: the
// budget's own line is written, and a handler run now would run without a
// count (the language runs it with the hooks off when the error comes from
// the count hook).
static void callErrorMessage(::lua_State* L, int index, bool running) {
  State* st = stateOf(L);
  if (st->budgetSpent) return;
  index = absIndex(L, index);
  if (const char* text = lua_tolstring(L, index, nullptr)) writeErrorLine(L, text, running);
  room(L, 4);
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->outer);
  ::lua_pushstring(L, "_ERRORMESSAGE");
  lua_rawget(F(L), -2);
  if (::lua_type(L, -1) == T51_FUNCTION) {
    ::lua_pushvalue(L, index);
    toText(L, -1, nullptr);
    // The handler's own run is charged apart (an error raised in it ends
    // the call, whose end puts these back).
    const int32_t outerTicks = st->handlerTicks;
    const uint32_t outerCall = st->handlerCall;
    st->handlerTicks = st->ticks;
    st->handlerCall = st->calls ? st->calls->serial : 0;
    ::lua_call(L, 1, 0);
    st->handlerTicks = outerTicks;
    st->handlerCall = outerCall;
  }
  lua_settop(L, -3);
}

// The message handler of every protected call: the error's text goes to
// _ERRORMESSAGE while the failing code is still on the stack. An error
// without a text (lua_error with null) reports nothing.
static int messageHandler(::lua_State* L) {
  int t = ::lua_type(L, 1);
  if (t == T51_STRING || t == T51_NUMBER) callErrorMessage(L, 1, true);
  lua_settop(L, 1);
  return 1;
}

// ---------------------------------------------------------------------------
// The budget of a call.

// The function looked for: the value at a stack index, or with none (0)
// the value at an address, or with none a function defined by `source` at
// `line`.
struct Wanted {
  int function;
  const void* address;
  const char* source;
  int line;
};

// Whether the value on top of the stack is the function wanted.
static bool isWanted(::lua_State* L, const Wanted& wanted) {
  if (wanted.function) return lua_rawequal(L, -1, wanted.function);
  if (wanted.address) return ::lua_type(L, -1) == T51_FUNCTION && ::lua_topointer(L, -1) == wanted.address;
  if (::lua_type(L, -1) != T51_FUNCTION || !lua_checkstack(L, 1)) return false;
  ::lua_Debug ar;
  ::lua_pushvalue(L, -1);
  return ::lua_getinfo(L, ">S", &ar) && ar.linedefined == wanted.line && ar.source &&
         std::strcmp(ar.source, wanted.source) == 0;
}

// Whether the table at `table` holds the function wanted under a text key:
// answers the name to write, "<key>" or "<key>.<field>", in `out`. The
// table's own contents are looked at and, for a proxy, its backing table's.
static bool nameIn(::lua_State* L, int table, const Wanted& wanted, const char* prefix, char* out, size_t size) {
  if (::lua_type(L, table) != T51_TABLE || !lua_checkstack(L, 4)) return false;
  const int top = lua_gettop(L);
  if (pushBacking(L, table)) table = lua_gettop(L);
  ::lua_pushnil(L);
  while (lua_next(L, table)) {
    if (::lua_type(L, -2) == T51_STRING && isWanted(L, wanted)) {
      const char* key = lua_tolstring(L, -2, nullptr);
      if (prefix)
        std::snprintf(out, size, "%s.%s", prefix, key);
      else
        std::snprintf(out, size, "%s", key);
      lua_settop(L, top);
      return true;
    }
    lua_settop(L, -2);
  }
  lua_settop(L, top);
  return false;
}

// The name under which the globals, or a table a global holds, keep the
// function wanted; false when none does. The globals are the table of the
// globals, the outer table and the table the globals read through.
static bool globalName(::lua_State* L, const Wanted& wanted, char* out, size_t size) {
  State* st = stateOf(L);
  if (!lua_checkstack(L, 8)) return false;
  const int top = lua_gettop(L);
  ::lua_pushvalue(L, LUA_GLOBALSINDEX);
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->outer);
  if (st->throughBacking) ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->throughBacking);
  const int last = lua_gettop(L);
  bool found = false;
  for (int root = top + 1; root <= last && !found; ++root) found = nameIn(L, root, wanted, nullptr, out, size);
  for (int root = top + 1; root <= last && !found; ++root) {
    int table = root;
    if (pushBacking(L, root)) table = lua_gettop(L);
    ::lua_pushnil(L);
    while (!found && lua_next(L, table)) {
      if (::lua_type(L, -2) == T51_STRING && ::lua_type(L, -1) == T51_TABLE) {
        // The key's text is copied: nameIn's walk may not touch it.
        char key[64];
        std::snprintf(key, sizeof key, "%s", lua_tolstring(L, -2, nullptr));
        found = nameIn(L, lua_gettop(L), wanted, key, out, size);
      }
      lua_settop(L, -2);
    }
  }
  lua_settop(L, top);
  return found;
}

// The number of running functions on the stack. Each look at a level walks
// the levels above it, so the last is found by doubling, then halving.
static int stackLevels(::lua_State* L) {
  ::lua_Debug ar;
  if (!::lua_getstack(L, 0, &ar)) return 0;
  int there = 0;  // a level that runs
  int past = 1;   // a level that may not
  while (::lua_getstack(L, past, &ar)) {
    there = past;
    past *= 2;
  }
  while (past - there > 1) {
    const int middle = there + (past - there) / 2;
    if (::lua_getstack(L, middle, &ar))
      there = middle;
    else
      past = middle;
  }
  return there + 1;
}

// Notes the function to name for the call `call`: its function or, when
// that is a statement the game ran (a chunk that is no file), the function
// the statement called; for a function that tail-called another (its record
// has no source), the function the call called is looked up by value and
// its line is the one called's. Reads the call records only, unless
// `byValue`: then the function's name is looked up at once, while it is on
// the stack (the count hook; the allocator may not push).
static void noteCalled(::lua_State* L, State* st, const CallRecord* call, int total, bool byValue) {
  st->calledKind = 0;
  st->calledHandler = 0;
  st->calledSource[0] = 0;
  st->calledName[0] = 0;
  st->calledLooked = 0;
  st->calledLine = 0;
  int level = total - call->levels - 1;
  ::lua_Debug ar;
  if (level < 0 || !::lua_getstack(L, level, &ar) || !::lua_getinfo(L, "S", &ar)) return;
  const bool tail = ar.what[0] == 't';
  const bool statement = ar.what[0] == 'm' && ar.source[0] != '@';
  if ((statement || tail) && level > 0) {
    ::lua_Debug inner;
    if (::lua_getstack(L, level - 1, &inner) && ::lua_getinfo(L, "S", &inner)) {
      ar = inner;
      --level;
    }
  }
  st->calledKind = ar.what[0] == 'C' ? 'C' : ar.what[0] == 'm' ? 'm' : 'L';
  std::snprintf(st->calledSource, sizeof st->calledSource, "%s", ar.source);
  st->calledLine = ar.linedefined;
  if (!byValue || !lua_checkstack(L, 1)) return;
  if (tail && call->function) {
    st->calledKind = 'L';
    const Wanted wanted = {0, call->function, nullptr, 0};
    if (!globalName(L, wanted, st->calledName, sizeof st->calledName)) st->calledName[0] = 0;
    st->calledLooked = 1;
  } else if (st->calledKind == 'L' && ::lua_getstack(L, level, &ar) && ::lua_getinfo(L, "f", &ar)) {
    const Wanted wanted = {lua_gettop(L), nullptr, nullptr, 0};
    if (!globalName(L, wanted, st->calledName, sizeof st->calledName)) st->calledName[0] = 0;
    st->calledLooked = 1;
    lua_settop(L, -2);
  }
}

// Notes the call `call` and where it is (file and line): the innermost
// running script function among its own levels, below the call `inner`
// made inside it (null: the whole stack); nothing when none runs. Reads
// the call records only unless `byValue`, so the allocator may call it.
static void notePosition(::lua_State* L, State* st, const CallRecord* call, const CallRecord* inner, bool byValue) {
  const char* path = nullptr;
  int line = 0;
  st->stopFile[0] = 0;
  st->stopLine = 0;
  st->calledKind = 0;
  st->calledHandler = 0;
  if (!call) return;
  const int total = stackLevels(L);
  noteCalled(L, st, call, total, byValue);
  const int from = inner ? total - inner->levels : 0;
  // Where no script function has a line yet, the file is still named: the
  // innermost running one's, or that of the file whose top is run.
  if (!runningFile(L, &path, &line, from) && !runningFile(L, &path, &line, from, true)) {
    if (!st->topFile) return;
    path = st->topFile + 1;
  }
  std::snprintf(st->stopFile, sizeof st->stopFile, "%s", path);
  st->stopLine = line;
}

// Where an allocation of `after` bytes in all stands against the bounds of
// the outermost protected call. A call that has grown the state by a
// quarter of its own bound at most did not fill it: the state's bound does
// not stop it, and it may use the reserve of one call's bound above it. Its
// growth is judged by `live`, what the state holds that is known to be
// live (garbage is no growth).
struct BoundCheck {
  bool pastCall;   // past the call's own bound
  bool pastState;  // past the state's bound that applies to the call
  bool grewLittle; // the call grew the state by little
  size_t line;     // the lower of the two bounds
};

// Sets where the allocator next looks at the bounds: the lower of the two.
static void setCheckLine(State* st) {
  st->checkLine = st->callLine < st->memoryLimit ? st->callLine : st->memoryLimit;
}

static BoundCheck checkBounds(const State* st, size_t after, size_t live) {
  BoundCheck c;
  const size_t grown = live > st->callFrom ? live - st->callFrom : 0;
  c.grewLittle = grown <= st->callMemory / 4;
  const size_t stateLine = c.grewLittle ? st->memoryLimit + st->callMemory : st->memoryLimit;
  c.pastCall = after > st->callLine;
  c.pastState = after > stateLine;
  c.line = st->callLine < stateLine ? st->callLine : stateLine;
  return c;
}

// Whether the state, holding `bytes`, has grown since the last full
// collection the bounds forced by a quarter of the least it held since (or
// of a call's bound, if that is less): below that, a forced collection
// would cost the whole live state for little garbage, and what the state
// grew by may pass a bound.
static bool grewSinceCollection(const State* st, size_t bytes) {
  const size_t step = (st->low < st->callMemory ? st->low : st->callMemory) / 4;
  return bytes - st->low > step;
}

// A full collection; what it left is the live state the next one counts from.
static void collectAll(::lua_State* L, State* st) {
  lua_gc(L, LUA_GCCOLLECT, 0);
  st->low = st->bytes;
}

// The hook that stands in for the budget's until the script's next
// instruction: the garbage goes, and the bounds are looked at again with
// the live memory. The collection stands in for one visit of the budget's
// hook, whose count it restarts.
static void collectHook(::lua_State* L, ::lua_Debug* ar) {
  State* st = stateOf(L);
  lua_sethook(L, st->savedHook, st->savedMask, st->savedCount);
  collectAll(L, st);
  BoundCheck c = checkBounds(st, st->bytes, st->bytes);
  // Userdata with a gc method that a collection found dead (vectors) are
  // finalized by it and freed by the next; so are the weak tables that
  // found the userdata, at the size the garbage made them.
  if (c.pastCall || c.pastState) {
    tags_compactInterns(L, st);
    collectAll(L, st);
    c = checkBounds(st, st->bytes, st->bytes);
  }
  st->memCheck = c.pastCall || c.pastState ? MEM_OVER : MEM_SEEN;
  if (st->savedHook) st->savedHook(L, ar);
}

// An allocation in a protected call that would take the state past a
// bound. Where the state has grown by a quarter since the last forced
// collection, a collection is asked for at the next instruction, and the
// allocations until then pass, by one call's bound past the line at most,
// where the call began below the line. Where it has grown by less since a
// collection in this call found the live memory below the line, what it
// grew by may be garbage: the allocation passes. It fails once a collection
// found the live memory still past the line. Whether the call grew the
// state by little (the reserve is for it) is judged by what a collection
// in this call left live; before one, by all it grew by, except for the
// allocations that wait for the collection in a call begun in the reserve,
// which are judged by where it began.
// Notes whether a refusal met the state's bound in a call that grew the
// state by little (it did not fill it).
[[gnu::cold]] [[gnu::noinline]] static bool mayPassBound(State* st, size_t after) {
  st->memMet = 0;
  const bool seen = st->memCheck == MEM_SEEN || st->memCheck == MEM_OVER;
  const BoundCheck c = checkBounds(st, after, seen ? st->low : after);
  if (!c.pastCall && !c.pastState) return true;
  if (st->memCheck == MEM_OVER) {
    st->memMet = !c.pastCall && c.grewLittle;
    return false;
  }
  const bool grew = grewSinceCollection(st, after);
  if (grew && st->memCheck != MEM_PENDING && !st->budgetSpent && st->L) {
    ::lua_State* L = st->L;
    st->savedHook = lua_gethook(L);
    st->savedMask = lua_gethookmask(L);
    st->savedCount = lua_gethookcount(L);
    lua_sethook(L, collectHook, LUA_MASKCOUNT, 1);
    st->memCheck = MEM_PENDING;
  }
  if (!grew && seen && st->low <= c.line) return true;
  if (st->memCheck == MEM_PENDING) {
    // A call begun in the reserve is judged by where it began.
    const BoundCheck from = checkBounds(st, after, st->callFrom > st->memoryLimit ? st->callFrom : after);
    if (st->callFrom <= from.line && after <= from.line + st->callMemory) return true;
  }
  st->memMet = !c.pastCall && c.grewLittle;
  return false;
}

// The state's allocator: the engine's, and on a failure it notes where the
// script was, since the language runs no message handler for a memory
// error and the stack is gone when the call ends. Within a protected call
// an allocation fails when the live memory would pass the outermost call's
// bound or the state's (mayPassBound): the memory a script cannot take
// stays for the game, whose own work on the state outside protected calls
// is held to neither (a failure there ends the game).
static void* stateAlloc(void* user, void* block, size_t oldSize, size_t newSize) {
  State* st = static_cast<State*>(user);
  void* fresh = nullptr;
  const size_t after = st->bytes - oldSize + newSize;
  if (newSize <= oldSize || st->callDepth == 0 || after <= st->checkLine) [[likely]] {
    fresh = LUAMEM_alloc(user, block, oldSize, newSize);
    if (fresh || !newSize) [[likely]] {
      st->bytes = after;
      if (after < st->low) st->low = after;
      // A block taken or grown costs the call its weight, so that a loop
      // that only makes garbage spends its budget in the time the others
      // do. It is only counted here (the language is between two states):
      // the count hook or the next native gate settles it. Outside every
      // call the count is far from a tick.
      if (newSize > oldSize) st->nativeLeft -= LUA_ALLOC_WEIGHT;
      return fresh;
    }
    st->memMet = 0;
  } else if (mayPassBound(st, after)) {
    fresh = LUAMEM_alloc(user, block, oldSize, newSize);
    if (fresh) {
      st->bytes = after;
      st->nativeLeft -= LUA_ALLOC_WEIGHT;
      return fresh;
    }
    st->memMet = 0;
  }
  if (st->L) notePosition(st->L, st, st->calls, nullptr, false);
  return nullptr;
}

// Charges the spent budget to a call: the innermost running call that ran
// more than half of it, so that a loop which reaches a short handler
// through native code is charged, not the handler it was in when the
// budget ran out. An error handler that ran more than half of it is
// charged within the call it reports for. The outermost call ran all of it.
static void chargeBudget(::lua_State* L, State* st) {
  const int32_t half = st->ticks / 2;
  const CallRecord* inner = nullptr;
  const CallRecord* call = st->calls;
  bool handler = false;
  for (; call; inner = call, call = call->outer) {
    if (st->handlerTicks >= 0 && st->handlerCall == call->serial && st->ticks - st->handlerTicks > half) {
      handler = true;
      break;
    }
    if (st->ticks - call->startTicks > half || !call->outer) break;
  }
  st->spentIn = call ? call->serial : 0;
  notePosition(L, st, call, inner, true);
  st->calledHandler = handler;
}

// The count hook of a call's budget: it comes `tickCount` times while the
// outermost call runs its budget of instructions. At the last it charges
// the budget to a call and notes it and the position; then, and at every
// instruction from then on until the outermost call has ended, it stops
// the running function with an error without a text.
static void budgetHook(::lua_State* L, ::lua_Debug*);

// Counts one tick of the budget; at the last, charges it and has the hook
// stop every instruction from then on. Answers whether it is spent.
static bool spendTick(::lua_State* L, State* st) {
  if (st->budgetSpent) return true;
  if (++st->ticks < st->tickCount) {
    if (!st->timeLimitUs || PF_clockUs() - st->callStartUs <= st->timeLimitUs) [[likely]]
      return false;
    st->spentByTime = 1;
  }
  st->budgetSpent = 1;
  chargeBudget(L, st);
  lua_sethook(L, budgetHook, LUA_MASKCOUNT, 1);
  return true;
}

static bool spendNative(::lua_State* L, State* st);

// Each visit counts its tick and settles what the allocator charged since
// the last (it counts but cannot stop the call).
static void budgetHook(::lua_State* L, ::lua_Debug*) {
  State* st = stateOf(L);
  bool spent = spendTick(L, st);
  if (!spent && st->nativeLeft <= 0) spent = spendNative(L, st);
  if (!spent) return;
  ::lua_pushnil(L);
  ::lua_error(L);
}

static bool spendNative(::lua_State* L, State* st);

// The units counted outside every call: far from a tick.
constexpr int64_t kNativeUncounted = int64_t{1} << 62;

// Charges `units` of native work to the budget of the outermost call
// running (none outside every call: the game's own work is not counted).
// Answers whether the budget is spent.
static bool chargeNative(::lua_State* L, State* st, int64_t units) {
  st->nativeLeft -= units;
  if (st->nativeLeft > 0) [[likely]]
    return false;
  return spendNative(L, st);
}

[[gnu::cold]] [[gnu::noinline]] static bool spendNative(::lua_State* L, State* st) {
  if (st->callDepth == 0) {
    st->nativeLeft = kNativeUncounted;
    return false;
  }
  // Work of many ticks at once spends them all; past the budget nothing
  // is left to count.
  bool spent = st->budgetSpent != 0;
  while (st->nativeLeft <= 0 && !spent) {
    st->nativeLeft += st->nativeStep;
    spent = spendTick(L, st);
  }
  // Spent, every charge from now on finds it so.
  if (spent) st->nativeLeft = 0;
  return spent;
}

// The budget's stop, raised where native code found it spent: an error
// without a text, as the hook raises. A gc method is never stopped (its
// object's clean-up would be skipped for good): the call stops at its next
// instruction, the hook's.
static void stopNative(::lua_State* L, State* st) {
  if (st->finalizing) return;
  ::lua_pushnil(L);
  ::lua_error(L);
}

bool chargeUnits(::lua_State* L, int64_t units) {
  State* st = stateOf(L);
  return units > 0 ? chargeNative(L, st, units) : st->budgetSpent != 0;
}

void chargeWork(::lua_State* L, int64_t units) {
  if (chargeUnits(L, units)) stopNative(L, stateOf(L));
}

int lua_chargebudget(lua_State* L, int units) { return chargeUnits(S(L), units); }

// The gate of every native function a script calls: its weight goes to the
// budget, and once the budget is spent the function is not run, the call
// stopped as by the hook.
static inline void enterNative(::lua_State* L) {
  State* st = stateOf(L);
  if (chargeNative(L, st, LUA_NATIVE_WEIGHT)) [[unlikely]]
    stopNative(L, st);
}

// How the call noted is named: "the function <key>" or "the function
// <key>.<field>" for a function the globals hold, else the line that
// defines it, "the script" for a chunk, "a native function" for one of the
// engine's; "the error handler _ERRORMESSAGE" when the budget ran out in
// it. `bare` gets the function's name alone, as lua_stoppedname answers it.
static void calledName(::lua_State* L, char* out, size_t size, char* bare, size_t bareSize) {
  State* st = stateOf(L);
  char found[128] = "";
  const Wanted wanted = {0, nullptr, st->calledSource, static_cast<int>(st->calledLine)};
  if (st->calledName[0])
    std::snprintf(found, sizeof found, "%s", st->calledName);
  else if (st->calledKind == 'L' && !st->calledLooked && !globalName(L, wanted, found, sizeof found))
    found[0] = 0;
  if (found[0])
    std::snprintf(bare, bareSize, "\"%s\"", found);
  else if (st->calledKind == 'L' && st->calledLine > 0)
    std::snprintf(bare, bareSize, "of line %d", static_cast<int>(st->calledLine));
  else
    bare[0] = 0;
  if (st->calledHandler)
    std::snprintf(out, size, "the error handler _ERRORMESSAGE");
  else if (st->calledKind == 'C')
    std::snprintf(out, size, "a native function");
  else if (found[0])
    std::snprintf(out, size, "the function %s", found);
  else if (st->calledKind == 'L' && st->calledLine > 0)
    std::snprintf(out, size, "the function of line %d", st->calledLine);
  else
    std::snprintf(out, size, "the script");
}

// The name of the function of the last call the budget or the memory
// stopped (lua_stoppedname).
static thread_local char t_lastStoppedName[136];

// Writes the line that ends a call the budget or the memory stopped:
// "<file>:<line>: <name> <why>", the position where it was stopped (none
// when no script function ran), named by the call noted. It is the last
// error line written.
static void writeStopped(::lua_State* L, const char* why) {
  State* st = stateOf(L);
  char name[200];
  calledName(L, name, sizeof name, t_lastStoppedName, sizeof t_lastStoppedName);
  char file[FILE_PATH_SIZE] = "";
  if (st->stopFile[0]) FILE_userPath(st->stopFile, file, sizeof file);
  if (file[0] && st->stopLine > 0)
    std::snprintf(t_lastError, sizeof t_lastError, "%s:%d: %s %s", file, static_cast<int>(st->stopLine), name, why);
  else if (file[0])
    std::snprintf(t_lastError, sizeof t_lastError, "%s: %s %s", file, name, why);
  else
    std::snprintf(t_lastError, sizeof t_lastError, "%s %s", name, why);
  DEBUG_output("%s", t_lastError);
}

// The memory of an outermost call: its bound counts from what the state
// holds now; a file's top may grow the state up to the state's bound, and
// what compiling the file took counts as its own growth.
static void startCallMemory(State* st) {
  // Past the state's bound, the garbage goes first: the call is measured
  // against what is live, and one that grows the state by little is not
  // taken for what filled it. What the last such collection left live is
  // not collected again.
  if (st->bytes > st->memoryLimit && grewSinceCollection(st, st->bytes) && st->L) collectAll(st->L, st);
  if (st->measuring && st->L) collectAll(st->L, st);
  if (st->bytes <= st->memoryLimit && st->growthOn) {
    std::memset(st->growth, 0, sizeof st->growth);
    st->suspect = nullptr;
    st->measuring = 0;
    st->measureRound = 0;
    st->roundFrom = 0;
  }
  st->growthOn = st->bytes > st->memoryLimit;
  st->callFrom = st->fileTop && st->fileFrom < st->bytes ? st->fileFrom : st->bytes;
  st->callLine = st->fileTop ? SIZE_MAX : st->bytes + st->callMemory;
  st->fileTop = 0;
  st->memCheck = MEM_CLEAR;
  st->memMet = 0;
  setCheckLine(st);
}

// Notes where the function at `function`, the suspect of a hoard, is
// defined, to name it should its call keep more.
static void noteSuspect(::lua_State* L, State* st, int function) {
  st->hoardSource[0] = 0;
  st->hoardLine = 0;
  ::lua_Debug ar;
  if (!lua_checkstack(L, 1)) return;
  ::lua_pushvalue(L, function);
  if (!::lua_getinfo(L, ">S", &ar) || ar.what[0] == 'C') return;
  std::snprintf(st->hoardSource, sizeof st->hoardSource, "%s", ar.source);
  st->hoardLine = ar.linedefined;
}

// The entry of `function` in the table of what the functions grew the state
// by while it is past its bound; a new one takes the place of the one that
// grew it least.
static State::Growth* growthOf(State* st, const void* function) {
  State::Growth* least = &st->growth[0];
  for (State::Growth& g : st->growth) {
    if (g.function == function) return &g;
    if (!g.function ? least->function != nullptr : least->function && g.net < least->net) least = &g;
  }
  *least = {function, 0, 0, 0};
  return least;
}

// Counts what the outermost call of `function` grew the state by while the
// state is past its bound, and finds what fills it over many calls. What a
// call grew the state by is its garbage and what it kept, and others'
// garbage a collection in it freed is taken off: it only orders the
// functions to measure. Once half the reserve above the bound holds what
// is live and the live state grew since the last round of measures, the
// functions that grew it are measured in turn, most first, one call each,
// exactly: between two full collections. One that kept more in that call,
// at a pace that over its calls since the state passed its bound makes a
// third of what the state holds past it, is what fills the state, and is
// stopped as out of memory (hoarded); one
// that kept nothing is not measured again in the round. A round ends at
// the hoarder, or once every function that grew the state was measured.
static void countGrowth(::lua_State* L, State* st, const void* function, int status) {
  State::Growth* g = growthOf(st, function);
  g->net += static_cast<int64_t>(st->bytes) - static_cast<int64_t>(st->callFrom);
  ++g->calls;
  if (st->measuring) {
    st->measuring = 0;
    st->suspect = nullptr;
    collectAll(L, st);
    const int64_t kept = static_cast<int64_t>(st->bytes) - static_cast<int64_t>(st->callFrom);
    g->net = 0;
    g->measured = 1;
    // At that pace over its calls since the state passed its bound, it kept
    // a third of what the state holds past it at least.
    const int64_t past = static_cast<int64_t>(st->bytes - st->memoryLimit);
    if (status == 0 && kept >= static_cast<int64_t>(st->callMemory / 1024) && kept * g->calls >= past / 3) {
      st->hoarded = 1;
      st->hoardKept = kept;
      st->measureRound = 0;
      st->roundFrom = st->low;
      return;
    }
  }
  if (st->suspect || st->low <= st->memoryLimit + st->callMemory / 2) return;
  if (!st->measureRound && st->low < st->roundFrom + st->callMemory / 64) return;
  st->measureRound = 1;
  const State::Growth* most = nullptr;
  for (const State::Growth& e : st->growth) {
    if (e.function && !e.measured && e.net > 0 && (!most || e.net > most->net)) most = &e;
  }
  if (most) {
    st->suspect = most->function;
    return;
  }
  st->measureRound = 0;
  st->roundFrom = st->low;
  for (State::Growth& e : st->growth) e.measured = 0;
}

// Begins a protected call of the value at `function` (0 for none): the
// outermost one starts the budget, the ones made inside it share it.
static void beginCall(::lua_State* L, State* st, CallRecord* call, int function) {
  if (st->callDepth++ == 0) {
    st->hoarded = 0;
    st->measuring = st->suspect && function && lua_topointer(L, function) == st->suspect;
    if (st->measuring) noteSuspect(L, st, function);
    st->budgetSpent = 0;
    st->spentIn = 0;
    st->culpritEnded = 0;
    st->runawayClaimed = 0;
    startCallMemory(st);
    st->ticks = 0;
    st->spentByTime = 0;
    if (st->timeLimitUs) st->callStartUs = PF_clockUs();
    st->handlerTicks = -1;
    st->tickCount = st->budget < 64 ? st->budget : 64;
    const int32_t tick = st->budget / st->tickCount;
    st->nativeStep = tick;
    st->nativeLeft = st->nativeStep;
    lua_sethook(L, budgetHook, LUA_MASKCOUNT, tick);
  } else {
    // A call made inside another costs its weight; once that spends the
    // budget, the hook stops it at its first instruction.
    chargeNative(L, st, LUA_NESTED_CALL_WEIGHT);
  }
  if (++st->callSerial == 0) st->callSerial = 1;
  call->outer = st->calls;
  call->serial = st->callSerial;
  call->startTicks = st->ticks;
  call->levels = stackLevels(L);
  call->function = function ? lua_topointer(L, function) : nullptr;
  call->spentBefore = st->budgetSpent != 0;
  call->outerHandlerTicks = st->handlerTicks;
  call->outerHandlerCall = st->handlerCall;
  call->outerFinalizing = st->finalizing;
  st->calls = call;
}

// Ends a protected call with its status. The call the budget was charged
// to ran away, and so did the calls around it that began before the budget
// ran out and failed after: a call begun after it (the next handler of the
// same message) is stopped at its first instruction and is no runaway, nor
// is a call made inside the one charged (the short handler a loop reached).
// A call charged that ended without failing (a native function that passed
// the stop over) hands the charge to the call around it. Answers whether
// this call is the one charged, which is named for it.
static bool endCall(::lua_State* L, State* st, const CallRecord& call, int status) {
  st->calls = call.outer;
  st->handlerTicks = call.outerHandlerTicks;
  st->handlerCall = call.outerHandlerCall;
  // An error that left a gc method ended it.
  st->finalizing = call.outerFinalizing;
  const bool charged = st->budgetSpent && st->spentIn == call.serial;
  if (charged && status == 0)
    st->spentIn = call.outer ? call.outer->serial : 0;
  else if (charged)
    st->culpritEnded = 1;
  st->ranAway = status != 0 && st->budgetSpent && !call.spentBefore && st->culpritEnded;
  if (--st->callDepth == 0) {
    if (st->growthOn && call.function) countGrowth(L, st, call.function, status);
    lua_sethook(L, nullptr, 0, 0);
    st->budgetSpent = 0;
    st->nativeLeft = kNativeUncounted;
  }
  return charged && st->ranAway;
}

static void pastBudget(State* st, char* why, size_t size) {
  if (st->spentByTime) {
    std::snprintf(why, size, "ran past %d ms in one call from the game; it is stopped",
                  static_cast<int>(st->timeLimitUs / 1000));
    return;
  }
  std::snprintf(why, size,
                "ran past %d units of work (instructions, and native calls by their cost) in one call from the game; "
                "it is stopped",
                static_cast<int>(st->budget));
}

static const char kOutOfMemory[] = "ran out of memory (not enough memory) in one call from the game; it is stopped";
static const char kMetFullMemory[] =
    "met the scripts' memory full, filled before this call; it is stopped this time, not dropped";

// Names the function whose call kept more while the scripts' memory was
// full: where it is defined, and what it kept.
static void writeHoarded(::lua_State* L, State* st, const void* function) {
  st->calledKind = st->hoardSource[0] ? 'L' : 'C';
  st->calledHandler = 0;
  std::snprintf(st->calledSource, sizeof st->calledSource, "%s", st->hoardSource);
  st->calledLine = st->hoardLine;
  const Wanted wanted = {0, function, nullptr, 0};
  if (!globalName(L, wanted, st->calledName, sizeof st->calledName)) st->calledName[0] = 0;
  st->calledLooked = 1;
  st->stopFile[0] = 0;
  st->stopLine = st->hoardLine;
  if (st->hoardSource[0] == '@') std::snprintf(st->stopFile, sizeof st->stopFile, "%s", st->hoardSource + 1);
  char why[200];
  std::snprintf(why, sizeof why,
                "ran out of memory (not enough memory): the scripts' memory is full, and it kept %.1f KB more in "
                "this call from the game; it is stopped",
                static_cast<double>(st->hoardKept) / 1024.0);
  writeStopped(L, why);
}

int protectedCall(::lua_State* L, int nargs, int nresults) {
  State* st = stateOf(L);
  int base = lua_gettop(L) - nargs;  // where the function stands
  if (!lua_checkstack(L, 1)) {
    lua_settop(L, base - 1);
    return LUA_ERRMEM;
  }
  CallRecord call;
  beginCall(L, st, &call, base);
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->handler);
  lua_insert(L, base);
  int status = lua_pcall(L, nargs, nresults, base);
  if (endCall(L, st, call, status)) {
    char why[160];
    pastBudget(st, why, sizeof why);
    writeStopped(L, why);
  } else if (st->hoarded) {
    st->hoarded = 0;
    status = E51_MEM;
    writeHoarded(L, st, call.function);
  } else if (status == E51_MEM) {
    // What the stopped call made is garbage now: it goes at once, so that
    // the caller has room to name the call and go on.
    collectAll(L, st);
    // A call that met memory others filled is no memory error of its own:
    // it answers a run-time error, and what drops a call for its memory
    // error leaves it.
    writeStopped(L, st->memMet ? kMetFullMemory : kOutOfMemory);
    if (st->memMet) status = E51_RUN;
  }
  if (status == 0) {
    lua_remove(L, base);
    return 0;
  }
  lua_settop(L, base - 1);
  return codeOf(status);
}

int lua_ranaway(lua_State* L) { return stateOf(S(L))->ranAway; }

const char* lua_stoppedname() { return t_lastStoppedName; }

int lua_claimrunaway(lua_State* L) {
  State* st = stateOf(S(L));
  if (!st->ranAway || st->runawayClaimed) return 0;
  st->runawayClaimed = 1;
  return 1;
}

void lua_setcallbudget(lua_State* L, int instructions) {
  stateOf(S(L))->budget = instructions > 0 ? instructions : LUA_CALL_BUDGET;
}

void lua_setcalltime(lua_State* L, int ms) { stateOf(S(L))->timeLimitUs = ms > 0 ? uint64_t(ms) * 1000 : 0; }

void lua_setcallmemory(lua_State* L, size_t perCall, size_t inAll) {
  State* st = stateOf(S(L));
  st->callMemory = perCall > 0 ? perCall : LUA_CALL_MEMORY;
  st->memoryLimit = inAll > 0 ? inAll : LUA_SCRIPT_MEMORY;
}

struct Report {
  const char* message;
};

static int reportInner(::lua_State* L) {
  const Report* report = static_cast<const Report*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  ::lua_pushstring(L, report->message);
  callErrorMessage(L, 1, false);
  return 0;
}

// The report runs as a call of its own: under its own budget when no call
// runs, else on the budget of the call that loads.
int reportError(::lua_State* L, const char* message) {
  State* st = stateOf(L);
  Report report = {message};
  CallRecord call;
  beginCall(L, st, &call, 0);
  const int status = lua_cpcall(L, reportInner, &report);
  if (endCall(L, st, call, status)) {
    char why[160];
    pastBudget(st, why, sizeof why);
    writeStopped(L, why);
  } else if (status == E51_MEM) {
    st->calledHandler = 1;
    writeStopped(L, kOutOfMemory);
  }
  if (status == 0) return 0;
  lua_settop(L, -2);
  return 1;
}

int lua_call(lua_State* L, int nargs, int nresults) { return protectedCall(S(L), nargs, nresults); }

void lua_rawcall(lua_State* L, int nargs, int nresults) { ::lua_call(S(L), nargs, nresults); }

void lua_error(lua_State* L, const char* s) {
  ::lua_State* L51 = S(L);
  lua_checkstack(L51, 1);
  if (s)
    ::lua_pushstring(L51, s);
  else
    ::lua_pushnil(L51);
  ::lua_error(L51);
  __builtin_unreachable();
}

// An error outside every protected call cannot be recovered.
static int panic(::lua_State* L) {
  const char* message = lua_tolstring(L, -1, nullptr);
  DEBUG_ABORT("Unprotected script error: %s\n", message ? message : "(no message)");
  return 0;
}

// ---------------------------------------------------------------------------
// Loading and running chunks.

int loadChunk(::lua_State* L, const char* text, size_t size, const char* chunkname) {
  if (!lua_checkstack(L, 2)) return LUA_ERRMEM;
  int code = codeOf(LUA4_loadBuffer(L, text, size, chunkname));
  if (code == 0) return 0;
  if (code == LUA_ERRSYNTAX && reportError(L, lua_tolstring(L, -1, nullptr))) code = LUA_ERRERR;
  lua_settop(L, -2);
  return code;
}

int refusePrecompiled(::lua_State* L, const char* name) {
  char message[320];
  std::snprintf(message, sizeof message, "%.280s: precompiled chunks cannot be run", name);
  return reportError(L, message) ? LUA_ERRERR : LUA_ERRSYNTAX;
}

int lua_dobuffer(lua_State* L, const char* buff, size_t size, const char* name) {
  ::lua_State* L51 = S(L);
  if (!name) name = "?";
  if (size > 0 && static_cast<unsigned char>(buff[0]) == PRECOMPILED_MARK) return refusePrecompiled(L51, name);
  int code = loadChunk(L51, buff, size, name);
  if (code) return code;
  return protectedCall(L51, 0, LUA_MULTRET);
}

int lua_dostring(lua_State* L, const char* str) { return lua_dobuffer(L, str, std::strlen(str), str); }

// ---------------------------------------------------------------------------
// The state.

// (table, key) -> the next pair, through lua_next.
static int nextPair(::lua_State* L) {
  lua_settop(L, 2);
  if (lua_next(F(L), 1)) return 2;
  return 0;
}

// What writing a number as text costs the budget, in units: the
// conversion ("%.8g") is many times an instruction's time.
constexpr int64_t kNumberTextWeight = 90;

// The concatenation helper of translated chunks (`..`): the numbers it
// writes as text are charged to the budget of the call running; no native
// function's gate sees it.
static int concatHelper(::lua_State* L) {
  int64_t numbers = 0;
  for (int i = ::lua_gettop(L); i >= 1; --i) numbers += ::lua_type(L, i) == T51_NUMBER;
  if (numbers) chargeWork(L, numbers * kNumberTextWeight);
  return LUA4_concat(L);
}

// The for-in helper of translated chunks: `for k, v in t` walks the
// contents of t raw; a table whose tag keeps its contents in a backing table
// walks the backing table, and the outer table whose contents the global
// table holds walks them through lua_next.
static int forInHelper(::lua_State* L) {
  if (::lua_type(L, 1) != T51_TABLE) return luaL_error(L, "'for' table must be a table");
  lua_settop(L, 1);
  room(L, 3);
  if (isThroughOuter(L, stateOf(L), 1)) {
    pushFunction51(L, nextPair);
    ::lua_pushvalue(L, 1);
  } else {
    pushFunction51(L, LUA4_forInNext);
    if (!pushBacking(L, 1)) ::lua_pushvalue(L, 1);
  }
  ::lua_pushnil(L);
  return 3;
}

static int openState(::lua_State* L) {
  State* st = static_cast<State*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  pushFunction51(L, messageHandler);
  st->handler = luaL_ref(L, LUA_REGISTRYINDEX);
  refs_open(st);
  tags_open(st);
  globals_open(st);
  pushFunction51(L, forInHelper);
  LUA4_setForInHelper(L);
  // `^` runs the pow tag method, as every other operator with a method.
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->dispatch[TM_POW]);
  LUA4_setPowHelper(L);
  pushFunction51(L, concatHelper);
  LUA4_setConcatHelper(L);
  st->gcThreshold = 2 * lua_gc(L, LUA_GCCOUNT, 0);
  return 0;
}

lua_State* lua_open(int) {
  if (!LUAMEM_isReady()) return nullptr;
  State* st = static_cast<State*>(LUAMEM_alloc(nullptr, nullptr, 0, sizeof(State)));
  if (!st) return nullptr;
  std::memset(st, 0, sizeof *st);
  st->budget = LUA_CALL_BUDGET;
  st->callMemory = LUA_CALL_MEMORY;
  st->memoryLimit = LUA_SCRIPT_MEMORY;
  st->nativeLeft = kNativeUncounted;
  ::lua_State* L = lua_newstate(stateAlloc, st);
  if (!L) {
    LUAMEM_alloc(nullptr, st, sizeof(State), 0);
    return nullptr;
  }
  st->L = L;
  lua_atpanic(L, panic);
  if (lua_cpcall(L, openState, st) != 0) {
    ::lua_close(L);
    LUAMEM_alloc(nullptr, st, sizeof(State), 0);
    return nullptr;
  }
  return F(L);
}

void lua_close(lua_State* L) {
  if (!L) return;
  State* st = stateOf(S(L));
  ::lua_close(S(L));
  LUAMEM_alloc(nullptr, st, sizeof(State), 0);
}

// ---------------------------------------------------------------------------
// Stack.

int lua_gettop(lua_State* L) { return ::lua_gettop(S(L)); }
void lua_settop(lua_State* L, int index) { ::lua_settop(S(L), index); }
void lua_pushvalue(lua_State* L, int index) { ::lua_pushvalue(S(L), index); }
void lua_remove(lua_State* L, int index) { ::lua_remove(S(L), index); }
void lua_insert(lua_State* L, int index) { ::lua_insert(S(L), index); }

// ---------------------------------------------------------------------------
// Access.

int lua_type(lua_State* L, int index) {
  ::lua_State* L51 = S(L);
  switch (::lua_type(L51, index)) {
    case T51_NONE: return LUA_TNONE;
    case T51_NIL: return LUA_TNIL;
    case T51_BOOLEAN: return lua_toboolean(L51, index) ? LUA_TNUMBER : LUA_TNIL;
    case T51_NUMBER: return LUA_TNUMBER;
    case T51_STRING: return LUA_TSTRING;
    case T51_TABLE: return LUA_TTABLE;
    case T51_FUNCTION: return LUA_TFUNCTION;
    default: return LUA_TUSERDATA;
  }
}

const char* lua_typename(lua_State*, int t) {
  static const char* const names[] = {"userdata", "nil", "number", "string", "table", "function"};
  return (t >= 0 && t <= LUA_TFUNCTION) ? names[t] : "no value";
}

int lua_isnumber(lua_State* L, int index) {
  ::lua_State* L51 = S(L);
  if (::lua_type(L51, index) == T51_BOOLEAN) return lua_toboolean(L51, index);
  return ::lua_isnumber(L51, index);
}

int lua_isstring(lua_State* L, int index) {
  int t = ::lua_type(S(L), index);
  return t == T51_STRING || t == T51_NUMBER || (t == T51_BOOLEAN && lua_toboolean(S(L), index));
}

int lua_equal(lua_State* L, int index1, int index2) { return ::lua_equal(S(L), index1, index2); }
int lua_lessthan(lua_State* L, int index1, int index2) { return ::lua_lessthan(S(L), index1, index2); }

lua_Number lua_tonumber(lua_State* L, int index) {
  ::lua_State* L51 = S(L);
  if (::lua_type(L51, index) == T51_BOOLEAN) return lua_toboolean(L51, index) ? 1.0f : 0.0f;
  return toFloat(::lua_tonumber(L51, index));
}

const char* lua_tostring(lua_State* L, int index) { return toText(S(L), index, nullptr); }

size_t lua_strlen(lua_State* L, int index) {
  size_t len = 0;
  toText(S(L), index, &len);
  return len;
}

void* lua_touserdata(lua_State* L, int index) {
  ::lua_State* L51 = S(L);
  switch (::lua_type(L51, index)) {
    case T51_USERDATA: return static_cast<UserBox*>(::lua_touserdata(L51, index))->value;
    case T51_LIGHTUSERDATA: return ::lua_touserdata(L51, index);
    default: return nullptr;
  }
}

const void* lua_topointer(lua_State* L, int index) {
  if (::lua_type(S(L), index) == T51_USERDATA) return lua_touserdata(L, index);
  return ::lua_topointer(S(L), index);
}

// ---------------------------------------------------------------------------
// Native functions. Each runs through a small gate that passes the state
// under the facade's type and, for closures, its upvalues after the
// arguments.

static int callNative(::lua_State* L) {
  enterNative(L);
  lua_CFunction fn = reinterpret_cast<lua_CFunction>(::lua_touserdata(L, lua_upvalueindex(1)));
  return fn(F(L));
}

// The gate of the layer's own library functions (`format`, `getn`, ...):
// they are Lua 5.1 functions without upvalues of their own.
static int callLibrary(::lua_State* L) {
  enterNative(L);
  ::lua_CFunction fn = reinterpret_cast<::lua_CFunction>(::lua_touserdata(L, lua_upvalueindex(1)));
  return fn(L);
}

void pushLibraryFunction(::lua_State* L, ::lua_CFunction fn) {
  room(L, 1);
  ::lua_pushlightuserdata(L, reinterpret_cast<void*>(fn));
  ::lua_pushcclosure(L, callLibrary, 1);
}

static int callNativeClosure(::lua_State* L) {
  enterNative(L);
  lua_CFunction fn = reinterpret_cast<lua_CFunction>(::lua_touserdata(L, lua_upvalueindex(1)));
  int n = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
  room(L, n);
  for (int i = 0; i < n; i++) ::lua_pushvalue(L, lua_upvalueindex(3 + i));
  return fn(F(L));
}

void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n) {
  ::lua_State* L51 = S(L);
  room(L51, 2);
  ::lua_pushlightuserdata(L51, reinterpret_cast<void*>(fn));
  if (n <= 0) {
    ::lua_pushcclosure(L51, callNative, 1);
    return;
  }
  lua_insert(L51, -n - 1);
  ::lua_pushinteger(L51, n);
  lua_insert(L51, -n - 1);
  ::lua_pushcclosure(L51, callNativeClosure, n + 2);
}

int lua_iscfunction(lua_State* L, int index) { return ::lua_iscfunction(S(L), index); }

lua_CFunction lua_tocfunction(lua_State* L, int index) {
  ::lua_State* L51 = S(L);
  ::lua_CFunction gate = ::lua_tocfunction(L51, index);
  if (gate != callNative && gate != callNativeClosure) return nullptr;
  room(L51, 1);
  lua_getupvalue(L51, index, 1);
  lua_CFunction fn = reinterpret_cast<lua_CFunction>(::lua_touserdata(L51, -1));
  lua_settop(L51, -2);
  return fn;
}

// ---------------------------------------------------------------------------
// Push.

void lua_pushnil(lua_State* L) { ::lua_pushnil(S(L)); }
void lua_pushnumber(lua_State* L, lua_Number n) { ::lua_pushnumber(S(L), static_cast<double>(n)); }
void lua_pushlstring(lua_State* L, const char* s, size_t len) { ::lua_pushlstring(S(L), s, len); }
void lua_pushstring(lua_State* L, const char* s) {
  if (s)
    ::lua_pushstring(S(L), s);
  else
    ::lua_pushnil(S(L));
}

// ---------------------------------------------------------------------------
// Tables and globals. Reads and writes of globals go through the permanent
// global table, whose metatable applies the getglobal and setglobal methods.

void lua_getglobal(lua_State* L, const char* name) { lua_getfield(S(L), LUA_GLOBALSINDEX, name); }
void lua_setglobal(lua_State* L, const char* name) { lua_setfield(S(L), LUA_GLOBALSINDEX, name); }
void lua_gettable(lua_State* L, int index) { ::lua_gettable(S(L), index); }
void lua_settable(lua_State* L, int index) { ::lua_settable(S(L), index); }
void lua_newtable(lua_State* L) { lua_createtable(S(L), 0, 0); }

void lua_concat(lua_State* L, int n) {
  ::lua_State* L51 = S(L);
  // Numbers become text the way the language writes them.
  for (int i = 1; i <= n; i++) {
    if (::lua_type(L51, -i) == T51_NUMBER) toText(L51, -i, nullptr);
  }
  ::lua_concat(L51, n);
  chargeUnits(L51, static_cast<int64_t>(lua_objlen(L51, -1) / LUA_BYTES_PER_UNIT));
}

void* lua_newuserdata(lua_State* L, size_t size) {
  ::lua_State* L51 = S(L);
  chargeUnits(L51, LUA_USERDATA_WEIGHT);
  room(L51, 2);
  UserBox* box = static_cast<UserBox*>(::lua_newuserdata(L51, sizeof(UserBox) + size));
  box->value = box + 1;
  box->tag = LUA_TUSERDATA;
  box->interned = 0;
  pushTagTable(L51, stateOf(L51), LUA_TUSERDATA);
  lua_setmetatable(L51, -2);
  return box->value;
}

// ---------------------------------------------------------------------------
// Garbage collection. The threshold is kept for the interface: setting it to
// the count or below collects at once, after which it doubles the count.

int lua_getgccount(lua_State* L) { return lua_gc(S(L), LUA_GCCOUNT, 0); }
int lua_getgcthreshold(lua_State* L) { return stateOf(S(L))->gcThreshold; }

void lua_setgcthreshold(lua_State* L, int newthreshold) {
  ::lua_State* L51 = S(L);
  State* st = stateOf(L51);
  st->gcThreshold = newthreshold;
  if (lua_gc(L51, LUA_GCCOUNT, 0) >= newthreshold) {
    collectAll(L51, st);
    st->gcThreshold = 2 * lua_gc(L51, LUA_GCCOUNT, 0);
  }
}

// ---------------------------------------------------------------------------
// Debug interface. The record keeps the level, which names the same
// activation for as long as the stack below it stays.

int lua_getstack(lua_State* L, int level, lua_Debug* ar) {
  ::lua_Debug d;
  if (!::lua_getstack(S(L), level, &d)) return 0;
  ar->activation = level;
  return 1;
}

int lua_runningfile(lua_State* L, const char** path, int* line) { return runningFile(S(L), path, line); }

int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar) {
  ::lua_State* L51 = S(L);
  ::lua_Debug d;
  std::memset(&d, 0, sizeof d);
  if (!::lua_getstack(L51, ar->activation, &d)) return 0;
  // Letters this interface does not know are left out.
  char options[8];
  int n = 0;
  for (const char* p = what; *p; p++) {
    if (n < 5 && std::strchr("Slunf", *p) && !std::memchr(options, *p, n)) options[n++] = *p;
  }
  options[n] = 0;
  if (std::strchr(options, 'f')) room(L51, 1);
  if (!::lua_getinfo(L51, options, &d)) return 0;
  ar->event = nullptr;
  ar->currentline = d.currentline;
  ar->name = d.name;
  ar->namewhat = d.namewhat ? d.namewhat : "";
  ar->nups = d.nups;
  ar->linedefined = d.linedefined;
  ar->what = d.what;
  ar->source = d.source;
  std::memcpy(ar->short_src, d.short_src, sizeof ar->short_src);
  ar->short_src[sizeof ar->short_src - 1] = 0;
  return 1;
}

// ---------------------------------------------------------------------------
// Auxiliary functions.

void luaL_openlib(lua_State* L, const luaL_reg* l, int n) {
  for (int i = 0; i < n; i++) lua_register(L, l[i].name, l[i].func);
}

void luaL_argerror(lua_State* L, int numarg, const char* extramsg) {
  ::luaL_argerror(S(L), numarg, extramsg);
  __builtin_unreachable();
}

void luaL_verror(lua_State* L, const char* fmt, ...) {
  char message[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(message, sizeof message, fmt, ap);
  va_end(ap);
  lua_error(L, message);
}

static void typeError(lua_State* L, int narg, const char* expected) {
  ::luaL_typerror(S(L), narg, expected);
}

static bool isAbsent(lua_State* L, int narg) {
  int t = lua_type(L, narg);
  return t == LUA_TNONE || t == LUA_TNIL;
}

const char* luaL_check_lstr(lua_State* L, int numArg, size_t* len) {
  const char* s = toText(S(L), numArg, len);
  if (!s) typeError(L, numArg, "string");
  return s;
}

const char* luaL_opt_lstr(lua_State* L, int numArg, const char* def, size_t* len) {
  if (isAbsent(L, numArg)) {
    if (len) *len = def ? std::strlen(def) : 0;
    return def;
  }
  return luaL_check_lstr(L, numArg, len);
}

lua_Number luaL_check_number(lua_State* L, int numArg) {
  if (!lua_isnumber(L, numArg)) typeError(L, numArg, "number");
  return lua_tonumber(L, numArg);
}

lua_Number luaL_opt_number(lua_State* L, int numArg, lua_Number def) {
  if (isAbsent(L, numArg)) return def;
  return luaL_check_number(L, numArg);
}

int luaL_check_int(lua_State* L, int numArg) { return toInt(luaL_check_number(L, numArg)); }

int luaL_opt_int(lua_State* L, int numArg, int def) {
  if (isAbsent(L, numArg)) return def;
  return luaL_check_int(L, numArg);
}

void luaL_checktype(lua_State* L, int narg, int t) {
  if (lua_type(L, narg) != t) typeError(L, narg, lua_typename(L, t));
}

void luaL_checkany(lua_State* L, int narg) {
  if (lua_type(L, narg) == LUA_TNONE) luaL_argerror(L, narg, "value expected");
}

void luaL_checkstack(lua_State* L, int space, const char* msg) {
  if (!lua_checkstack(S(L), space)) luaL_verror(L, "stack overflow (%.30s)", msg);
}

}  // namespace lua4
