// Scripted-event commands: the registry of native functions that scripted
// events call by name, the argument letters, and what a command may see and
// change of the process that runs it.
//
// Argument letters (any case when registering, stored upper-cased):
//   S text, E entity, I 32-bit integer, F 32-bit float, L label (a code offset),
//   G scripted-event global handle, M matrix, V vector, U pointer,
//   ? any type (the actual letter is known per call).
// Letters up to the last one that is not `?` are required; trailing `?` letters
// are optional. A command has at most 6 letters.
#pragma once
#include <cstdint>

enum { SE_MAX_ARGS = 6 };

// Flags of a type-loose command, one whose letters contain `?`.
enum : uint32_t { SE_TYPE_LOOSE = 0x7f };

// Result codes a command sets with SE_setResult; the process acts on them.
enum {
  SE_RESULT_NEXT = 0,    // go on with the next instruction in the same frame
  SE_RESULT_REPEAT = 1,  // stop for this frame; run the same instruction next frame
  SE_RESULT_YIELD = 2,   // stop for this frame; continue after it next frame, timer reset
  SE_RESULT_END = 3,     // end the process
  SE_RESULT_JUMP = 4,    // continue now at the target set by SE_setJumpTarget
};

// One argument of a call: its actual letter and its value. F values are floats
// for a plain command and doubles for a type-loose one; L is a code offset and
// G a global handle in `i`; S is a text, E, M, V and U are pointers.
struct SeArg {
  int32_t letter;
  union {
    int32_t i;
    float f;
    double d;
    const char* s;
    void* p;
  } v;
};

// Every command function has this one shape: the arguments given, in order
// (omitted optional ones are not passed). What it returns to the process goes
// through SE_setResult.
typedef void (*SeCommandFunc)(const SeArg* args, int32_t count);

// A row of a module's command table.
struct SeCommandDef {
  const char* name;
  const char* letters;
  SeCommandFunc func;
  uint32_t flags;  // 0, or SE_TYPE_LOOSE
};

// A registered command; its handle is the byte offset of the record in the
// command table.
struct SeCommand {
  int32_t name;         // dictionary offset of the lower-cased name
  int32_t letterCount;
  int32_t letters;      // dictionary offset of the upper-cased letters, -1 for none
  SeCommandFunc func;
  int32_t callShape;    // SE_callShape of the letters and flags
  uint32_t flags;
};

// Starts the registry: the table holds `initialCount` records and grows by
// `growth` (zero takes 64 for both); the name hash starts for `hashEntries`
// names (zero: 128). Needs the dictionary.
void SE_commandInit(int32_t initialCount, int32_t growth, int32_t hashEntries);
void SE_commandShutdown();

// Registers a command and returns its handle. Registering a name again with the
// same letters and function returns the first handle; other letters or another
// function are fatal.
int32_t SE_addCommand(const char* name, const char* letters, SeCommandFunc func, uint32_t flags);
// Registers each row in order under prefix + row name (prefix may be null).
void SE_addCommands(const char* prefix, int32_t count, const SeCommandDef* rows);
// The handle of the command of that name in any case, -1 when unknown.
int32_t SE_findCommand(const char* name);
// The record of a handle, null for an invalid handle. The table moves as it
// grows: do not keep the pointer across registrations.
const SeCommand* SE_getCommand(int32_t handle);

// The call-shape code of a letter string: 0 without letters, else
// (2^n - 1) + the sum of 2^i over the positions i that hold F + flags.
int32_t SE_callShape(const char* letters, uint32_t flags);

// The process side of one command call, filled by the interpreter before the
// call and read back after it.
struct SeCall {
  const char* argTypes;   // actual letters, one per argument given
  const char* eventName;  // the running process's event name
  void* scratch;          // the process's scratch block, null when none
  int32_t result;         // SE_RESULT_*, NEXT before the call
  int32_t jumpTarget;     // code offset for SE_RESULT_JUMP
  int32_t makeGlobal;     // 1 when the command asked to make the process global
};

// Calls command `handle` with the arguments while `call` is the current call,
// and returns the result code it set; an unknown result code is fatal.
int32_t SE_callCommand(int32_t handle, const SeArg* args, int32_t count, SeCall* call);

// For command functions while they run.
void SE_setResult(int32_t code);
void SE_setJumpTarget(int32_t offset);
// The actual letters of the running call; null when no command runs.
const char* SE_getArgTypes();
// The running process's scratch block, which persists across frames.
void* SE_getProcessScratch();
// Makes the running process global: it runs whatever location is current.
void SE_setProcessGlobal();
// The running process's event name; null when no process runs.
const char* SE_getCurrentEventName();
