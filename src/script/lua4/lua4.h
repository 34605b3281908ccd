// The script language as the engine speaks it: the interface and behaviour of
// Lua 4.0, built over the Lua 5.1 library.
//
// Every module of the engine reaches the script state through this header
// only; nothing else includes the Lua 5.1 headers. The functions keep the
// names, arguments and results of Lua 4.0 and live in the namespace lua4; the
// end of this header makes them visible without the prefix.
//
// What it reproduces of Lua 4.0:
// - type codes (userdata 0, nil 1, number 2, string 3, table 4, function 5)
//   and result codes (1 run-time error, 2 file, 3 syntax, 4 memory, 5 error
//   in the error handler); `lua_call` is protected and answers a code;
// - numbers cross into and out of native code as 32-bit floats and turn into
//   text with "%.8g";
// - tags and tag methods, tagged userdata (one object per pointer and tag),
//   references (-1 nil, 0 the registry, weak and strong ones);
// - globals read and written through the getglobal and setglobal methods;
// - `_ERRORMESSAGE` called with the text of every run-time and syntax error.
//
// The booleans that Lua 5.1 comparisons produce look like Lua 4.0 values at
// this interface: true is the number 1, false is nil.
//
// Lua raises errors with longjmp: a native function, and every native tag
// method, must hold no object with a non-trivial destructor across a call
// that can raise.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lua4 {

struct lua_State;  // the script state (opaque)

typedef float lua_Number;
typedef int (*lua_CFunction)(lua_State* L);

enum {
  LUA_TNONE = -1,
  LUA_TUSERDATA = 0,
  LUA_TNIL = 1,
  LUA_TNUMBER = 2,
  LUA_TSTRING = 3,
  LUA_TTABLE = 4,
  LUA_TFUNCTION = 5,
};

// Result codes of the protected functions.
enum {
  LUA_ERRRUN = 1,
  LUA_ERRFILE = 2,
  LUA_ERRSYNTAX = 3,
  LUA_ERRMEM = 4,
  LUA_ERRERR = 5,
};

enum {
  LUA_NOREF = -2,
  LUA_REFNIL = -1,
  LUA_REFREGISTRY = 0,
  LUA_MULTRET = -1,
  LUA_MINSTACK = 20,
  LUA_IDSIZE = 60,
};

// State.
// Opens a state whose memory comes from the script allocator (LUAMEM_init
// must have run); null when that fails. The stack size is not limited.
lua_State* lua_open(int stacksize);
void lua_close(lua_State* L);
void lua_baselibopen(lua_State* L);
void lua_strlibopen(lua_State* L);
void lua_mathlibopen(lua_State* L);

// Stack.
int lua_gettop(lua_State* L);
void lua_settop(lua_State* L, int index);
void lua_pushvalue(lua_State* L, int index);
void lua_remove(lua_State* L, int index);
void lua_insert(lua_State* L, int index);

// Access (stack -> native).
int lua_type(lua_State* L, int index);
const char* lua_typename(lua_State* L, int t);
int lua_isnumber(lua_State* L, int index);
int lua_isstring(lua_State* L, int index);
int lua_iscfunction(lua_State* L, int index);
int lua_tag(lua_State* L, int index);
int lua_equal(lua_State* L, int index1, int index2);
int lua_lessthan(lua_State* L, int index1, int index2);
lua_Number lua_tonumber(lua_State* L, int index);
const char* lua_tostring(lua_State* L, int index);  // numbers are converted in place
size_t lua_strlen(lua_State* L, int index);
lua_CFunction lua_tocfunction(lua_State* L, int index);
void* lua_touserdata(lua_State* L, int index);
const void* lua_topointer(lua_State* L, int index);

// Push (native -> stack).
void lua_pushnil(lua_State* L);
void lua_pushnumber(lua_State* L, lua_Number n);
void lua_pushlstring(lua_State* L, const char* s, size_t len);
void lua_pushstring(lua_State* L, const char* s);  // null pushes nil
// A native function with n upvalues taken from the top of the stack; they
// are passed to it after its arguments on every call.
void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n);
// The userdata of (pointer, tag); the same pair always gives the same object.
// The tag is 0 or one made by lua_newtag.
void lua_pushusertag(lua_State* L, void* u, int tag);

// Get (tables -> stack).
void lua_getglobal(lua_State* L, const char* name);
void lua_gettable(lua_State* L, int index);
void lua_rawget(lua_State* L, int index);
void lua_rawgeti(lua_State* L, int index, int n);
void lua_getglobals(lua_State* L);
void lua_gettagmethod(lua_State* L, int tag, const char* event);
// Pushes the value of a reference and answers 1; answers 0 and pushes
// nothing when the reference is free or its (weak) value was collected.
int lua_getref(lua_State* L, int ref);
void lua_newtable(lua_State* L);

// Set (stack -> tables).
void lua_setglobal(lua_State* L, const char* name);
void lua_settable(lua_State* L, int index);
void lua_rawset(lua_State* L, int index);
void lua_rawseti(lua_State* L, int index, int n);
void lua_setglobals(lua_State* L);
void lua_settagmethod(lua_State* L, int tag, const char* event);
// Globals that are nil in the globals table are read from and written to,
// raw, the table the globals table holds under `name` (the getglobal and
// setglobal methods of nil that this sets); without that table reads give
// nil and writes go to the globals table. While these stay the methods on
// nil, no other tag has a getglobal method and that table has no tag that
// reads through its own methods, reading a global takes no native call.
void lua_throughglobals(lua_State* L, const char* name);
// Pops a value and answers its reference: LUA_REFNIL for nil, else 1 or more.
// lock 1 keeps the value alive; lock 0 makes a weak reference.
int lua_ref(lua_State* L, int lock);
// The references lua_ref made that are not released yet (strong and weak).
int lua_refcount(lua_State* L);

// Running code. All answer 0 or a result code.
int lua_call(lua_State* L, int nargs, int nresults);  // protected
void lua_rawcall(lua_State* L, int nargs, int nresults);  // unprotected
int lua_dofile(lua_State* L, const char* filename);
int lua_dostring(lua_State* L, const char* str);
int lua_dobuffer(lua_State* L, const char* buff, size_t size, const char* name);

// Garbage collection (kilobytes).
int lua_getgcthreshold(lua_State* L);
int lua_getgccount(lua_State* L);
void lua_setgcthreshold(lua_State* L, int newthreshold);

// Miscellaneous.
int lua_newtag(lua_State* L);
int lua_copytagmethods(lua_State* L, int tagto, int tagfrom);
void lua_settag(lua_State* L, int tag);  // of the table or userdata on top
[[noreturn]] void lua_error(lua_State* L, const char* s);  // null: no message
// Every text that goes to _ERRORMESSAGE from an error (run-time or syntax) is
// also written once to the debug output (stderr) as "file:line: text", the
// file named as the user would type it. This answers the last such line
// written on the calling thread, "" when none.
enum { SCRIPT_ERROR_LINE = 512 };
const char* lua_lasterror();
// Every call from native code into scripts runs on a budget of work
// (counted by the language, never by a clock): the outermost protected call
// starts it, the calls made while it runs share it, and the report of a
// syntax error made outside every call has one of its own. The budget is
// counted in units of one instruction's time: each instruction is one unit,
// each native function a script calls is charged by the work it does (a
// base weight, and the bytes, steps or handlers of its own work), each
// protected call made inside the outermost one a weight of its own. Past it
// the running function is stopped; every instruction of that outermost call
// after it stops again, so that the call ends, and no error handler
// (_ERRORMESSAGE, the handler of `call`) runs any more. The budget is
// charged to the innermost protected call running that ran more than half
// of it (a loop that reaches a short handler through native code is
// charged, not the handler), and that call is named once on the debug
// output, with the file and line where it was stopped in its own code: "<file>:<line>: the
// function <name> ran past <budget> units of work (instructions, and native
// calls by their cost) in one call from the game; it is stopped" (the name
// as the globals hold it: "Segment.watch"; for a
// statement run as a chunk, "Segment.watch()", the function it calls; for
// a function that tail-called the loop, itself; "the error handler
// _ERRORMESSAGE" when the handler of an error ran more than half of it). A call
// that runs out of memory is named the same way ("... ran out of memory
// (not enough memory) ..."), with the line of the allocation that failed:
// the language runs no error handler for it; the call answers LUA_ERRMEM.
// The game's budget is about a second of work in an optimised build.
enum { LUA_CALL_BUDGET = 200000000 };
// The time the game gives one call beside its budget of work
// (lua_setcalltime): the work is weighed by kinds whose real costs still
// differ, the time is what the player waits.
enum { LUA_CALL_TIME_MS = 1000 };
// The weights, in units: a native function's gate (what calling the
// cheapest native costs beside an instruction), a protected call made
// inside the outermost one (a message's script handler, `call`, a class's
// `new`), a userdata made, a block the state takes or grows (a table, a
// text, a closure: what making it and collecting it later cost beside the
// instruction that asked for it), and the bytes that cost one unit where a
// native function copies text (text looked at byte by byte costs more).
enum {
  LUA_NATIVE_WEIGHT = 5,
  LUA_NESTED_CALL_WEIGHT = 110,
  LUA_USERDATA_WEIGHT = 55,
  LUA_ALLOC_WEIGHT = 18,
  LUA_BYTES_PER_UNIT = 64,
};
// Charges `units` of work to the budget of the call running: native code
// whose own work is more than its gate's weight (it grows with its input,
// or reaches handlers or the game's own machinery) says what it did.
// Nothing is counted outside every call. Answers 1 once the budget is
// spent: the call stops at its next instruction or native call, and native
// code that loops may give up at once. It raises no error, so it may be
// called from any native code (a message's handler, a gc method).
int lua_chargebudget(lua_State* L, int units);
// 1 when the last protected call that ended on the state ran away: it is
// the call the budget was charged to, or a call around it that began before
// the budget ran out (a call the budget stopped answers LUA_ERRRUN). A call
// made after it, inside the same outermost call, and a call made inside the
// one charged answer 0 here.
int lua_ranaway(lua_State* L);
// The name of the function of the last call stopped (by the budget or the
// memory) on the calling thread, as the globals hold it, in quotes
// ("\"Segment.watch\""); "of line <n>" when they hold it nowhere; "" when it
// is no script function.
const char* lua_stoppedname();
// 1 the first time it is asked, after a call that ran away, on the budget
// of one outermost call; 0 after that and when the last call did not run
// away. Native code that drops what ran away claims it first: where calls
// from native code nest (a script's message sent to the handlers), only the
// innermost one that claims it is dropped, not the calls around it.
int lua_claimrunaway(lua_State* L);
// Gives the state's calls a budget of `units` (LUA_CALL_BUDGET for 0 or
// less). The game keeps LUA_CALL_BUDGET; tests set a small one.
void lua_setcallbudget(lua_State* L, int units);
// Gives the state's calls a time as well (0, the default: none): an
// outermost call that has run `ms` milliseconds of the platform clock is
// stopped as one that spent its budget, whatever work it was counted (an
// instruction's time differs by the kind of instruction: a loop through
// the globals' tag methods costs several times a plain one). The clock is
// looked at at each of the budget's ticks only; under the manual clock
// (tests) the time stands still within a call.
void lua_setcalltime(lua_State* L, int ms);
// The memory of calls from native code: within the outermost protected
// call, an allocation that would grow the live state by more than
// LUA_CALL_MEMORY bytes since the call began, or the whole live state past
// LUA_SCRIPT_MEMORY, fails once a full collection has not brought it back
// below, and the call is stopped with the memory error as above. A file's
// top run by lua_dofile is held to the second bound only. A call that grew
// the state by a quarter of its bound at most may pass the second by one
// call's bound; past that it answers LUA_ERRRUN (it met memory that calls
// before it filled) and is named so. The game's
// own use of the state outside protected calls is bound by neither: what
// the scripts cannot take is kept for it. A call may build a working table
// of 300,000 numbers (8 MB at its last growth), a file's top 200,000 small
// tables (30 MB); the demo's heaviest call grows the state by about 40 KB,
// and the whole state holds about 0.45 MB.
enum : size_t { LUA_CALL_MEMORY = 32u << 20, LUA_SCRIPT_MEMORY = 128u << 20 };
// Sets the two bounds (the defaults for 0). The game sets them from its
// start-up settings; tests set small ones.
void lua_setcallmemory(lua_State* L, size_t perCall, size_t inAll);
// Releases a reference. Reference 0 is fatal; negative ones and references
// that are already free are ignored.
void lua_unref(lua_State* L, int ref);
int lua_next(lua_State* L, int index);
int lua_getn(lua_State* L, int index);
void lua_concat(lua_State* L, int n);
void* lua_newuserdata(lua_State* L, size_t size);

// Shorthands.
inline void lua_pop(lua_State* L, int n) { lua_settop(L, -n - 1); }
inline void lua_pushcfunction(lua_State* L, lua_CFunction f) { lua_pushcclosure(L, f, 0); }
inline void lua_register(lua_State* L, const char* name, lua_CFunction f) {
  lua_pushcfunction(L, f);
  lua_setglobal(L, name);
}
inline void lua_pushuserdata(lua_State* L, void* u) { lua_pushusertag(L, u, LUA_TUSERDATA); }
inline int lua_clonetag(lua_State* L, int t) { return lua_copytagmethods(L, lua_newtag(L), t); }
inline int lua_isfunction(lua_State* L, int n) { return lua_type(L, n) == LUA_TFUNCTION; }
inline int lua_istable(lua_State* L, int n) { return lua_type(L, n) == LUA_TTABLE; }
inline int lua_isuserdata(lua_State* L, int n) { return lua_type(L, n) == LUA_TUSERDATA; }
inline int lua_isnil(lua_State* L, int n) { return lua_type(L, n) == LUA_TNIL; }
inline int lua_isnull(lua_State* L, int n) { return lua_type(L, n) == LUA_TNONE; }
inline void lua_getregistry(lua_State* L) { lua_getref(L, LUA_REFREGISTRY); }

// The debug interface: activation records of the running functions.
struct lua_Debug {
  const char* event;
  int currentline;       // (l)
  const char* name;      // (n)
  const char* namewhat;  // (n) "global", "local", "field", "method" or ""
  int nups;              // (u)
  int linedefined;       // (S)
  const char* what;      // (S) "Lua", "C", "main" or "tail"
  const char* source;    // (S)
  char short_src[LUA_IDSIZE];  // (S)
  int activation;        // private
};
// Fills the private part for the function `level` calls below the running
// one (0 the running function); 0 when there is no such level.
int lua_getstack(lua_State* L, int level, lua_Debug* ar);
// Fills the fields named by the letters S, l, u and n; f pushes the function.
int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar);
// The file (its path as the chunk was named) and the line of the innermost
// running function of a script file, for messages about the line that called
// native code; 0 when no function of a file runs. The path stays valid while
// that function runs.
int lua_runningfile(lua_State* L, const char** path, int* line);

// Auxiliary functions for native libraries.
struct luaL_reg {
  const char* name;
  lua_CFunction func;
};
void luaL_openlib(lua_State* L, const luaL_reg* l, int n);  // as globals
[[noreturn]] void luaL_argerror(lua_State* L, int numarg, const char* extramsg);
[[noreturn]] void luaL_verror(lua_State* L, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
const char* luaL_check_lstr(lua_State* L, int numArg, size_t* len);
const char* luaL_opt_lstr(lua_State* L, int numArg, const char* def, size_t* len);
lua_Number luaL_check_number(lua_State* L, int numArg);
lua_Number luaL_opt_number(lua_State* L, int numArg, lua_Number def);
void luaL_checktype(lua_State* L, int narg, int t);
void luaL_checkany(lua_State* L, int narg);
void luaL_checkstack(lua_State* L, int space, const char* msg);
inline const char* luaL_check_string(lua_State* L, int n) { return luaL_check_lstr(L, n, nullptr); }
inline const char* luaL_opt_string(lua_State* L, int n, const char* d) { return luaL_opt_lstr(L, n, d, nullptr); }
// Numbers as integers, truncated toward zero and held to the int range.
int luaL_check_int(lua_State* L, int numArg);
int luaL_opt_int(lua_State* L, int numArg, int def);

}  // namespace lua4

// Files that also see the Lua 5.1 headers (the facade's own, and a benchmark
// that runs a plain state beside it) define LUA4_NO_GLOBAL_NAMES and use the
// prefixed names only: the Lua 5.1 headers declare the same names, some of
// them as macros.
#ifndef LUA4_NO_GLOBAL_NAMES
using namespace lua4;
#endif
