// The script core: the one script state of the program and everything the
// engine does with it.
//
// Start-up opens the state over the script allocator, opens the language's
// libraries and the engine's own (vectors and matrices, messages), runs
// "$(SCRIPTS)/system.lua" when it exists, and then splits the globals: the
// state's global table keeps only `_ERRORMESSAGE` and `Global`, and `Global`
// holds everything defined so far. A global that is nil in the outer table is
// read from and written to `Global`, so scripts see one flat namespace.
// Assigning anything to `Global` drops every global defined so far.
// `Global.Config` is a read-only table {release = 1, build = "release",
// pc = 1, machine = "pc"}.
//
// Locking: every native use of the state outside a running native script
// function is bracketed by SCRIPT_lock and SCRIPT_unlock (a re-entrant lock).
// The functions below take the lock themselves, except those that take the
// state as their first argument: their caller holds it already.
//
// References (ScriptRef): -1 names nil and is the result of every failed
// lookup; 0 is the registry of the state, never handed out, and releasing it
// is fatal. A reference made with lock flag 1 keeps its value alive; with 0 it
// does not, and reading it fails once the value was collected. Functions that
// return a reference answer a value of 0 or less for "no value".
//
// Call formats: result letters, an equals sign, argument letters (the letters
// of the argument reader, scriptargs.h); at most SCRIPT_MAX_RESULTS result
// letters. Without an equals sign every letter is a result and nothing is
// passed; a null format passes and reads nothing. The variable arguments of
// the call functions are first one out-pointer per result letter, then one
// value per argument letter (F as a double).
//
// Texts handed out from values that nothing else holds: the S letter of call
// results, SCRIPT_evaluate and SCRIPT_getStringField answer a pointer into a
// script string. The core keeps every such value (and every value read with
// U, V or a user-type letter in those places) referenced until the garbage
// check of the next frame: a text read during frame N stays valid, whatever
// the scripts do and whatever is collected, until SCRIPT_checkGarbage has run
// twice more. Callers that keep a text longer copy it.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "script/lua4/lua4.h"

struct MemSizeClass;

typedef int32_t ScriptRef;

// A row of a native library.
struct ScriptLibEntry {
  const char* name;
  lua_CFunction func;
};

// A row of a constant table.
struct ScriptConstEntry {
  const char* name;
  float value;
};

enum {
  SCRIPT_MAX_RESULTS = 10,
  SCRIPT_ERROR_TEXT = 512,  // SCRIPT_error texts are cut to 511 characters
  SCRIPT_PATH_NAMES = 16,   // names in a SCRIPT_refPath path
  SCRIPT_PATH_NAME_CHARS = 255,
};

// The script the start-up runs, which defines the class constructor `class`.
inline constexpr char SCRIPT_SYSTEM_FILE[] = "$(SCRIPTS)/system.lua";

// A library opened by the start-up, under the script lock.
typedef void (*ScriptOpenFn)(lua_State* L);

// Start-up with the size-class rows of the script allocator (the rows must
// stay valid); does nothing when the state exists. Ends the program when the
// allocator or the state cannot be had.
void SCRIPT_init(MemSizeClass* classes, int count);
// Closes the state, removes the message bridge's handlers, destroys the
// vector pool and the lock. Does nothing when there is no state. The script
// allocator stays (LUAMEM_shutdown gives it back).
void SCRIPT_shutdown();
// Null before SCRIPT_init and after SCRIPT_shutdown.
lua_State* SCRIPT_getState();

lua_State* SCRIPT_lock();
void SCRIPT_unlock();

// Raises a script error with printf-style text from a native function.
[[noreturn]] void SCRIPT_error(lua_State* L, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Gives the table on top of the stack the read-only tag: every assignment to
// one of its fields raises "Attempt to set %s in a read-only table."; native
// code fills it with raw sets.
void SCRIPT_setReadOnly(lua_State* L);
// 0 when the library table was created, 1 when it existed (the functions are
// added to it). The table is read-only.
int SCRIPT_registerLibrary(lua_State* L, const char* name, const ScriptLibEntry* entries, int count);
// The shared native that does nothing and answers no value: library and
// class methods the game keeps for its scripts but gives no work are bound
// to it.
int SCRIPT_returnZero(lua_State* L);
// Puts {name = number} rows into the library table, or, with a sub-table name
// that is not empty, into a new read-only table stored under that name in it.
// Same result as SCRIPT_registerLibrary.
int SCRIPT_registerConstants(lua_State* L, const char* name, const char* subName, const ScriptConstEntry* entries,
                             int count);

// Names the line of the script file that called the running native
// function, in the file layer's one-line form (`<what>: <file>:<line>:
// <message>`); a call from no file is named as one of a script.
void SCRIPT_reportAtCaller(lua_State* L, const char* what, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The same line, written only the first time it is said for the name that
// found nothing (`name`; the message itself when null) at that place since
// the start-up: a name a script gives that finds nothing, met again each
// frame or each activation, or with another entity around it, is named once.
// 1 when the line was written.
int SCRIPT_reportOnceAtCaller(lua_State* L, const char* name, const char* what, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Names a script file once in the same way, with its line when `line` is
// above 0 (`<what>: <file>:<line>: <message>`), else the file alone
// (`<what>: <file>: <message>`): for a name the game reads from a script's
// fields after the script ran, or sent on by a call that runs later. A null
// path is named as a script.
int SCRIPT_reportOnceInFile(const char* name, const char* what, const char* path, int32_t line, const char* format,
                            ...) __attribute__((format(printf, 5, 6)));
// The file (its path as the chunk was named) and the line of the script
// that called the running native function, copied: a call queued for later
// keeps where it came from. 0 when no script file runs.
int SCRIPT_callerPosition(lua_State* L, char* path, int32_t size, int32_t* line);
// Charges `units` of work to the budget of the script call running, if one
// runs (lua_chargebudget): native code a script reaches through the engine
// (a message's handler) says what it did. It raises nothing; the call stops
// at its next instruction once the budget is spent.
void SCRIPT_chargeBudget(int32_t units);

// Run a file (through the file layer) or a text; the Lua result code. The
// stack is left as it was.
int SCRIPT_runFile(const char* path);
// Runs a script file the game goes on without: when it is missing, empty or
// cannot be opened, it is not run (LUA_ERRFILE) and one line names it
// (`<what> "<file>" not loaded: ...`); an error inside it is said by the
// script core as any script error is. The Lua result code.
int SCRIPT_runDataFile(const char* what, const char* path);
int SCRIPT_runString(const char* text, const char* chunkName);
// Calls the script function beginAsyncScript with the text.
int SCRIPT_beginAsyncScript(const char* text);
// Evaluates "return " + expression and reads the first value with the letter
// into *out: 0 on success (out unchanged when the expression returned
// nothing), a Lua result code, 4 when the text could not be allocated, -1
// when the value has another type (reported through _ERRORMESSAGE).
int SCRIPT_evaluate(void* out, int letter, const char* expression);
// Calls the script function updateStateMachines; the Lua result code.
int SCRIPT_updateStateMachines();
// The per-frame garbage check: forces a full collection when the script's
// memory count (kilobytes) differs from the one read at the previous check.
// Answers 1 when it collected. It also releases the values kept for texts
// handed out two frames ago (see above).
int SCRIPT_checkGarbage();
void SCRIPT_collectGarbage();
// The allocation trace is switched off at every activation. The script
// allocator of this build keeps no trace, so there is nothing to switch off.
void SCRIPT_clearAllocTrace();

// Calls: the Lua result code (0 success). A dead function reference calls
// nothing and answers 0; results whose type does not match leave their
// out-value unchanged. A function that ran past its work budget or
// out of memory in one of these calls is named once ("script function
// "<name>": <file>:<line>: it ran past its work budget; it is not
// called again, ...") and not called again: the calls of it answer
// LUA_ERRRUN at once.
int SCRIPT_callRefArgs(ScriptRef self, ScriptRef function, const char* format, va_list args);  // lock held
int SCRIPT_callRef(ScriptRef function, const char* format, ...);
int SCRIPT_callMethodRef(ScriptRef self, ScriptRef function, const char* format, ...);
// A missing global fails with a run-time error.
int SCRIPT_callGlobal(const char* name, const char* format, ...);
// Calls the object's method (read with its tag methods) with the object
// first; a dead object or a missing method calls nothing and answers 0.
int SCRIPT_callMethod(ScriptRef self, const char* method, const char* format, ...);

// References to values. Errors raised by tag methods while a field is read
// are reported and read as nil.
ScriptRef SCRIPT_refGlobal(const char* name, int lock);
ScriptRef SCRIPT_refField(ScriptRef object, const char* field, int lock);
// A path of 2 to 16 dot-separated names of at most 255 characters each; -1
// when any step is nil or the path is malformed.
ScriptRef SCRIPT_refPath(const char* path, int lock);
void SCRIPT_unref(ScriptRef ref);
// The references (script objects held by native code) that were still made
// when the script state was last shut down: 0 when every owner released its
// own.
int SCRIPT_refsLeftAtShutdown();

// The field's text when it is a string or a number (kept as above), else null.
const char* SCRIPT_getStringField(ScriptRef object, const char* field);
// The field as a number when it is one or a text that converts, else 0.
float SCRIPT_getNumberField(ScriptRef object, const char* field);

// Internal to the script area.
// Keeps the value at the index referenced until the next frame's garbage
// check (lock held).
void script_keepValue(lua_State* L, int index);
// Calls the function below the `nargs` values on top of the stack, as
// lua_call does, as a call from the game: a function that ran past its
// budget of instructions or out of memory is named once ("script function
// <name>: ...", `name` or, when null, the name the stopped call's line
// found) and not called again, wherever the call comes from: it answers
// LUA_ERRRUN at once and pushes nothing (lock held).
int script_callStoppable(lua_State* L, int nargs, int nresults, const char* name);
// The same call, stopped by the value at `key` (an index below the
// function) instead of the function: where one function serves many callers
// that differ (every class's `new` is system.lua's one function), what ran
// away is the caller's own (a class's init), and only it is stopped.
int script_callStoppableFor(lua_State* L, int key, int nargs, int nresults, const char* name);
// Pushes object[name] (object at the index) read with gettable, protected:
// an error is reported and pushes nil; values other than tables and userdata
// give nil.
void script_pushField(lua_State* L, int index, const char* name);
