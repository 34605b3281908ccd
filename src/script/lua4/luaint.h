// Internal header of the script language facade: the Lua 5.1 headers, the
// facade's per-state record and the helpers its files share. Only the
// facade's own implementation files include it.
#pragma once

#include <lua.hpp>

// The Lua 5.1 constants the facade needs, under names of their own: the
// headers' macros of the same names are dropped below so that the Lua 4.0
// names of the facade mean what they say.
enum {
  T51_NONE = LUA_TNONE,
  T51_NIL = LUA_TNIL,
  T51_BOOLEAN = LUA_TBOOLEAN,
  T51_LIGHTUSERDATA = LUA_TLIGHTUSERDATA,
  T51_NUMBER = LUA_TNUMBER,
  T51_STRING = LUA_TSTRING,
  T51_TABLE = LUA_TTABLE,
  T51_FUNCTION = LUA_TFUNCTION,
  T51_USERDATA = LUA_TUSERDATA,
  T51_THREAD = LUA_TTHREAD,
  E51_RUN = LUA_ERRRUN,
  E51_SYNTAX = LUA_ERRSYNTAX,
  E51_MEM = LUA_ERRMEM,
  E51_ERR = LUA_ERRERR,
  MULTRET51 = LUA_MULTRET,
  MINSTACK51 = LUA_MINSTACK,
};

#undef LUA_TNONE
#undef LUA_TNIL
#undef LUA_TBOOLEAN
#undef LUA_TLIGHTUSERDATA
#undef LUA_TNUMBER
#undef LUA_TSTRING
#undef LUA_TTABLE
#undef LUA_TFUNCTION
#undef LUA_TUSERDATA
#undef LUA_TTHREAD
#undef LUA_ERRRUN
#undef LUA_ERRFILE
#undef LUA_ERRSYNTAX
#undef LUA_ERRMEM
#undef LUA_ERRERR
#undef LUA_NOREF
#undef LUA_REFNIL
#undef LUA_MULTRET
#undef LUA_MINSTACK
#undef LUA_IDSIZE
#undef lua_open
#undef lua_pop
#undef lua_pushcfunction
#undef lua_register
#undef lua_isfunction
#undef lua_istable
#undef lua_isnil
#undef lua_getregistry
#undef lua_tostring
#undef lua_getgccount
#undef lua_setglobal
#undef lua_getglobal
#undef lua_newtable
#undef lua_strlen
#undef lua_ref
#undef lua_unref
#undef lua_getref
#undef luaL_reg

#define LUA4_NO_GLOBAL_NAMES 1
#include "script/lua4/lua4.h"
#include "shell/file/file.h"

// A leftover macro of the same name would turn these into syntax errors.
static_assert(lua4::LUA_TNONE == -1 && lua4::LUA_TUSERDATA == 0 && lua4::LUA_TNIL == 1 &&
              lua4::LUA_TNUMBER == 2 && lua4::LUA_TSTRING == 3 && lua4::LUA_TTABLE == 4 &&
              lua4::LUA_TFUNCTION == 5);
static_assert(lua4::LUA_ERRRUN == 1 && lua4::LUA_ERRFILE == 2 && lua4::LUA_ERRSYNTAX == 3 &&
              lua4::LUA_ERRMEM == 4 && lua4::LUA_ERRERR == 5);
static_assert(lua4::LUA_NOREF == -2 && lua4::LUA_REFNIL == -1 && lua4::LUA_MULTRET == -1 &&
              lua4::LUA_MINSTACK == 20 && lua4::LUA_IDSIZE == 60);

namespace lua4 {

// Tag method events, in the order of their numbers.
enum TagEvent {
  TM_GETTABLE,
  TM_SETTABLE,
  TM_INDEX,
  TM_GETGLOBAL,
  TM_SETGLOBAL,
  TM_ADD,
  TM_SUB,
  TM_MUL,
  TM_DIV,
  TM_POW,
  TM_UNM,
  TM_LT,
  TM_CONCAT,
  TM_GC,
  TM_FUNCTION,
  TM_N
};
extern const char* const tagEventNames[TM_N];

// Tags 0 to 5 are those of the basic types; lua_newtag hands out the next.
constexpr int NUM_TAGS = 6;

// Every tag has a tag table: field 1 holds the tag, field 2 + event the
// tag method of that event. It is also the metatable of the tag's values
// (the tag of a table is read from it), carrying the Lua 5.1 fields that
// make the methods run.
constexpr int TAGTABLE_TAG = 1;
constexpr int TAGTABLE_METHODS = 2;

struct TagRec {
  uint32_t methods;  // bit per event that has a method
  int32_t table;     // registry reference of the tag table
  int32_t members;   // registry reference of the weak set of plain tables with this tag
  int32_t intern;    // registry reference of the tag's weak userdata table, 0 until needed
  int32_t proxy;     // tables of this tag keep their contents in a backing table
};

enum { REF_FREE = 0, REF_STRONG = 1, REF_WEAK = 2 };
struct RefSlot {
  int32_t state;
  int32_t nextFree;
};

// The block of every userdata: the native pointer and its tag. The memory
// of lua_newuserdata follows the box.
struct UserBox {
  void* value;
  int32_t tag;
  int32_t interned;  // 1 when the box stands for (value, tag) in the tag's table
};

// The facade's record of one state; it is also the allocator's user data.
struct CallRecord;

struct State {
  ::lua_State* L;
  TagRec* tags;
  int32_t ntags;
  int32_t tagCapacity;
  int32_t tagArray;  // registry reference of the userdata holding `tags`
  RefSlot* refs;
  int32_t nrefs;  // slots in use or free; slot 0 stands for the registry
  int32_t refCapacity;
  int32_t refArray;  // registry reference of the userdata holding `refs`
  int32_t freeRef;   // first free slot, 0 when none
  int32_t strongValues;  // registry references of the tables holding the values
  int32_t weakValues;
  int32_t registry;  // the table of reference 0
  int32_t outer;     // the table that holds the globals
  int32_t proxyMeta; // metatable of the permanent global table
  int32_t handler;   // the message handler of protected calls
  int32_t globalGetters;  // tags with a getglobal method
  int32_t globalSetters;  // tags with a setglobal method
  int32_t throughName;    // registry references of lua_throughglobals' name and methods
  int32_t throughGet;
  int32_t throughSet;
  int32_t throughOuter;   // in the through form: the outer table, the through
  int32_t throughValue;   // table and its backing table; else 0
  int32_t throughBacking;
  int32_t outerMeta;      // the outer table's metatable in the through form
  int32_t dispatch[TM_N]; // registry references of the native dispatchers
  int32_t gcThreshold;
  int32_t callDepth;    // protected calls running, one inside another
  int32_t budgetSpent;  // the outermost of them ran past its budget
  int32_t ranAway;      // the last protected call to end is the one the budget was charged to, or ran around it
  int32_t budget;       // units of work of one call from native code (LUA_CALL_BUDGET)
  // The count hook comes `ticks` times in a budget; a call that began at
  // one count and runs past more than half of them spent the budget.
  int32_t tickCount;    // the hook's visits in one budget (64, fewer for a tiny budget)
  int32_t ticks;        // its visits so far in the outermost call
  // The time of one outermost call (0: none), when the running one began,
  // and whether the budget was spent by the time rather than the work.
  uint64_t timeLimitUs;
  uint64_t callStartUs;
  int32_t spentByTime;
  // The work native code charges in the outermost call counts as ticks
  // too: one for each `nativeStep` units (a tick's instructions), counted
  // down in `nativeLeft`.
  int64_t nativeLeft;
  int64_t nativeStep;
  // A gc method is running (collections run them inside whichever call
  // allocates): its charges are counted, but it is never stopped.
  int32_t finalizing;
  uint32_t callSerial;  // the number of the last protected call begun
  CallRecord* calls;    // the innermost protected call running, null when none
  uint32_t spentIn;     // the call the budget is charged to
  int32_t culpritEnded; // that call has ended (the calls around it ran away too)
  int32_t runawayClaimed;  // lua_claimrunaway answered 1 on this budget
  // The error handler running (_ERRORMESSAGE called for an error): the
  // hook's count when it began and the call it reports for; -1 when none.
  int32_t handlerTicks;
  uint32_t handlerCall;
  // Where the budget ran out, or where the last allocation of the language
  // failed: the file of the innermost running script function of the call
  // charged and its line ("" when none ran).
  int32_t stopLine;
  char stopFile[FILE_PATH_SIZE];
  // The function named for it: the function of the protected call charged
  // or, for a statement the game ran, the function it called. Its chunk's
  // source, the line that defines it and its kind ('C' native, 'm' a
  // chunk, 'L' a function); kind 0 when there was none.
  int32_t calledLine;
  char calledKind;
  char calledHandler;  // the budget ran out in the error handler the call ran
  char calledSource[FILE_PATH_SIZE];
  char calledName[128];  // its name, when it was looked up while it ran
  int32_t calledLooked;  // it was: the name is final, "" for none
  // Memory: the bytes the state holds, what it held when the outermost
  // protected call began, and the bounds within protected calls (growth of
  // one call from native code, and the whole state).
  size_t bytes;
  size_t callFrom;
  size_t callMemory;   // LUA_CALL_MEMORY unless a test set another
  size_t memoryLimit;  // LUA_SCRIPT_MEMORY unless a test set another
  // The bytes the state may hold before the outermost call passes its own
  // bound: callFrom + callMemory, or no bound for a file's top.
  size_t callLine;
  // Below it the allocator looks at no bound: the lower of the two.
  size_t checkLine;
  // The least the state held since the last full collection the bounds
  // forced (what that collection left live, or less once the language's own
  // collector freed more). A bound forces a collection only once the state
  // has grown by a quarter of it since: garbage is the language's own
  // collector's work, and a full collection costs the whole live state.
  size_t low;
  int32_t fileTop;     // the next outermost protected call runs a file's top
  size_t fileFrom;     // what the state held before that file was compiled
  const char* topFile; // the chunk name ("@path") of the file whose top is the outermost call, or null
  // The bounds count live memory: past one, a full collection runs at the
  // script's next instruction (the allocator may not run it) before an
  // allocation past the bound fails. MEM_CLEAR: none asked in the call;
  // MEM_PENDING: asked, not yet run; MEM_SEEN: run, and the live memory is
  // below; MEM_OVER: run, and the live memory is still past.
  int32_t memCheck;
  // The last allocation refused met the state's bound that calls before
  // this one filled, in a call that grew the state by little.
  int32_t memMet;
  // While the state is past its bound, what each function the game calls
  // (the outermost call's) grew the state by over its calls, and whether it
  // was measured in the round of measures running (countGrowth). The table
  // is emptied when the state is back under its bound.
  struct Growth {
    const void* function;
    int64_t net;
    int32_t calls;  // since the state passed its bound
    int32_t measured;
  } growth[16];
  int32_t growthOn;
  int32_t measureRound;     // a round of measures runs
  size_t roundFrom;         // what was live when the last round ended
  const void* suspect;      // the function whose next call is measured
  int32_t measuring;        // the outermost call running is the suspect's
  int32_t hoarded;          // the call that ended kept more, the state full
  int64_t hoardKept;        // what it kept
  char hoardSource[FILE_PATH_SIZE];  // where the suspect is defined
  int32_t hoardLine;
  // The hook the collection's hook stands in for until it has run.
  ::lua_Hook savedHook;
  int32_t savedMask;
  int32_t savedCount;
};

enum { MEM_CLEAR, MEM_PENDING, MEM_SEEN, MEM_OVER };

inline ::lua_State* S(lua_State* L) { return reinterpret_cast<::lua_State*>(L); }
inline lua_State* F(::lua_State* L) { return reinterpret_cast<lua_State*>(L); }

State* stateOf(::lua_State* L);

// A stack index that stays valid while values are pushed.
inline int absIndex(::lua_State* L, int index) {
  return (index > 0 || index <= LUA_REGISTRYINDEX) ? index : lua_gettop(L) + index + 1;
}

// Makes room for n more values or raises the script's stack error.
inline void room(::lua_State* L, int n) {
  if (!lua_checkstack(L, n)) luaL_error(L, "stack overflow");
}

inline void pushFunction51(::lua_State* L, ::lua_CFunction f) { ::lua_pushcclosure(L, f, 0); }

// Number conversions at the native boundary.
float toFloat(double d);
int toInt(double d);
// Formats a number the way the language turns numbers into text ("%.8g").
void numberText(char* buffer, size_t size, double n);
// Replaces a number (or a true) at the index with its text; answers the text,
// null for values that are not strings or numbers.
const char* toText(::lua_State* L, int index, size_t* len);

// Calls the value below the arguments, protected, with the message handler;
// answers the Lua 4.0 result code and leaves the results, or on an error
// nothing, where the function stood.
int protectedCall(::lua_State* L, int nargs, int nresults);
// Reports a message through _ERRORMESSAGE (read raw from the globals),
// protected; answers 0, or 1 when the handler itself failed.
int reportError(::lua_State* L, const char* message);

// Loads a chunk of Lua 4.0 text and pushes its function; the text goes
// through the Lua 4.0 translator (lua4_load.h), the one way text reaches
// lua_load. A syntax error goes to _ERRORMESSAGE. Answers the Lua 4.0 code.
int loadChunk(::lua_State* L, const char* text, size_t size, const char* chunkname);
// Chunks that begin with this byte are precompiled. They are refused: they
// would be Lua 4.0 byte code, and the language never runs byte code it did
// not compile itself. Reports the refusal and answers the code.
constexpr unsigned char PRECOMPILED_MARK = 27;
int refusePrecompiled(::lua_State* L, const char* name);

// Tags (luatag.cpp).
void tags_open(State* st);
// Replaces each tag's weak table of userdata by a copy of what it holds.
void tags_compactInterns(::lua_State* L, State* st);
int tagOf(::lua_State* L, int index);
inline bool hasMethod(State* st, int tag, int event) { return (st->tags[tag].methods >> event) & 1u; }
// Pushes the tag method of the event of a tag (which has it).
void pushMethod(::lua_State* L, State* st, int tag, int event);
void pushTagTable(::lua_State* L, State* st, int tag);
// When the table at the index is a proxy, pushes its backing table and
// answers 1; else answers 0 and pushes nothing.
int pushBacking(::lua_State* L, int index);
// Proxies (luatag.cpp). attachBacking moves the contents of the table at
// the index into the table at `backing` and makes it the backing table;
// makeProxy does so with a new table; dropProxy moves them back (and clears
// the backing table when asked). makeTagProxy makes every table of a tag a
// proxy, for good.
void attachBacking(::lua_State* L, int index, int backing);
void makeProxy(::lua_State* L, int index);
void dropProxy(::lua_State* L, int index, bool clear);
void makeTagProxy(::lua_State* L, State* st, int tag);

// Globals (luaglobal.cpp). The outer table, the through table or the
// methods they depend on changed: the global table follows them.
void globals_refresh(State* st);
// Ends the through form (the outer table gets its contents back).
void globals_release(State* st);
bool isThroughOuter(::lua_State* L, State* st, int index);
bool isThroughTable(::lua_State* L, State* st, int index);
bool isThroughName(::lua_State* L, State* st, int index);
// Raw access to the outer table in the through form: the key on top is
// replaced by its value; the key and value on top are stored (popped); the
// key on top is followed by the next pair, as lua_next does.
void throughOuterGet(::lua_State* L, State* st);
void throughOuterSet(::lua_State* L, State* st);
int throughOuterNext(::lua_State* L, State* st);
void globals_open(State* st);
void refs_open(State* st);

// Charges `units` of work to the budget of the call running; answers
// whether it is spent, and the call stops at its next instruction or
// native call (lua_chargebudget). The functions of the layer's own library
// charge with chargeWork, which stops the call at once once it is spent
// (unless a gc method runs), so that one long call is stopped inside it.
// Text work is charged by its bytes (chargeBytes).
bool chargeUnits(::lua_State* L, int64_t units);
void chargeWork(::lua_State* L, int64_t units);
inline void chargeBytes(::lua_State* L, uint64_t bytes) {
  chargeWork(L, static_cast<int64_t>(bytes / LUA_BYTES_PER_UNIT));
}
// Text built or looked at byte by byte (a buffer filled a byte at a time, a
// case mapped) costs many times a copy.
constexpr uint64_t kBytesBuiltPerUnit = 4;
inline void chargeBuilt(::lua_State* L, uint64_t bytes) {
  chargeWork(L, static_cast<int64_t>(bytes / kBytesBuiltPerUnit));
}

// The pattern functions of the language (luapattern.cpp): strfind and gsub,
// whose matcher charges its steps to the budget, so that one costly match
// is stopped inside the call.
int patternFind(::lua_State* L);
int patternGsub(::lua_State* L);

// Pushes one of the layer's library functions behind the gate that charges
// its call to the budget of the call running.
void pushLibraryFunction(::lua_State* L, ::lua_CFunction fn);
// Registers native functions as globals (through the global table).
void registerFunctions(::lua_State* L, const ::luaL_Reg* functions, size_t count);

// Growable arrays of records kept in userdata anchored in the registry, so
// that a failure to grow raises the script's memory error.
void* growArray(::lua_State* L, void* old, size_t oldBytes, size_t newBytes, int32_t* anchor);

}  // namespace lua4
