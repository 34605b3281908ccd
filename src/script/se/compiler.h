// The scripted-event compiler: turns the text of a ".se" script into the
// compact list of 32-bit instruction words that processes run.
//
// The text is read line by line (a line ends at a line feed, a carriage return
// or both). An optional parameter line "[PARAMS]" declares the event's typed
// parameters; the body after it holds labels ("name:") and command lines
// (command name, then its arguments). Tokens are separated by blanks, tabs and
// commas; quotes make one token of a text with blanks in it; a token starting
// with "--", "//" or ";" starts a comment that runs to the end of the line.
//
// Code words:
//   plain call:      0, command handle, {kind, value} per letter of the command
//   type-loose call: 1, command handle, dictionary offset of the actual letters,
//                    call-shape code, {kind, value} per argument given
#pragma once
#include <cstdint>

enum {
  SE_MAX_PARAMS = 16,
  SE_MAX_LABELS = 12,
  SE_MAX_TOKENS = 32,
  SE_MAX_LINE = 1023,     // characters of a line that are read
  SE_CODE_BYTES = 16384,  // code of one event
  SE_LINE_SLOTS = SE_CODE_BYTES / 8,  // one per instruction at most
  // The most events one event can start by name: each takes an instruction
  // with an argument, four words at least, within the event's code.
  SE_MAX_DEPENDENCIES = SE_CODE_BYTES / 16,
};

// Instruction headers.
enum : uint32_t {
  SE_OP_CALL = 0,
  SE_OP_CALL_LOOSE = 1,
};

// Argument record kinds {kind, value}.
enum : uint32_t {
  SE_ARG_LABEL = 2,           // label index
  SE_ARG_PARAM = 3,           // parameter index
  SE_ARG_VALUE = 4,           // the 32-bit value (integer or float bits)
  SE_ARG_TEXT = 5,            // dictionary offset of the text
  SE_ARG_ENTITY_NAME = 6,     // dictionary offset of an entity name
  SE_ARG_PARAM_ENTITY = 7,    // parameter index; the parameter holds an entity or a name
  SE_ARG_GLOBAL = 8,          // global handle; the global's value
  SE_ARG_GLOBAL_ENTITY = 9,   // global handle; the global holds an entity or a name
  SE_ARG_GLOBAL_HANDLE = 10,  // global handle; the global itself (letter G)
};

// What the compiler records of an event besides its code: the declared
// parameters and the labels.
struct SeEventDecl {
  int32_t paramCount;
  int32_t paramTypes;                      // dictionary offset of the upper-cased letters, -1 for none
  int32_t paramNames[SE_MAX_PARAMS];       // dictionary offsets, lower-cased
  int32_t labelCount;
  int32_t labelNames[SE_MAX_LABELS];       // dictionary offsets, lower-cased
  int32_t labelOffsets[SE_MAX_LABELS];     // code offset in bytes of the instruction after the label
};

// Finds a scripted-event global by its lower-cased name: its handle and, in
// *type, its type letter; -1 when there is none. Installed by the globals table.
typedef int32_t (*SeGlobalFinder)(const char* name, int32_t* type);

// Clears the dependency list and the global finder.
void SE_compilerInit();
void SE_compilerShutdown();
void SE_setGlobalFinder(SeGlobalFinder finder);

// Compiles a zero-terminated script text. `eventName` names the event in
// reports. Fills `decl`, writes the code into `code` (room for SE_CODE_BYTES
// bytes) and returns the code size in bytes. Code that does not fit refuses
// the event: -1, said as `scripted event "<name>" not loaded: its code passes
// 16384 bytes at line <n>`. A label written twice is named at its second
// place with the line of its first (jumps go to the last).
// A line whose first word names no command (nor a label) is passed over and
// named with the event's name and its line (`SE ERROR: <name>:<line>:
// unknown command "<word>"`), as is a line that goes to a label the event
// does not have (`unknown label "<name>"`), a line with fewer arguments than
// its command requires or more than it takes (`"<command>" takes <n>
// arguments, <m> given`) and a line with an argument its command cannot take
// (`argument <n> "<token>" of "<command>": <why>`: an undeclared parameter,
// an unknown global, one of another type, a number where an entity is
// wanted, a word or an entry its enumeration lacks where a number is wanted
// (never read as 0), a plain word, a number or a parameter where a global is
// wanted, a parameter or a global where a label is wanted, ...); empty and
// comment lines say nothing. A command letter the system does not know is
// fatal (the command's registration is wrong, not the script).
// Events that the script starts by name with runEvent or runEventWait are
// entered into the dependency list, each text once.
int32_t SE_compile(const char* eventName, const char* text, SeEventDecl* decl, uint32_t* code);

// Reads the script file at `path` (through the file layer, so path variables
// and archives apply) and compiles it as SE_compile does, naming it by its
// path. Returns the code size, or -1 when the file is missing, empty, cannot
// be read, is too large for the system's pool or its code passes
// SE_CODE_BYTES, each said in one line of
// the debug output that names the file. A file that cannot be read whole is
// fatal.
int32_t SE_compileFile(const char* path, SeEventDecl* decl, uint32_t* code);

// The dependency list: the dictionary offsets of the event names the last
// compile entered, each text once, in the order of their first lines, then
// -1 (SE_MAX_DEPENDENCIES slots: every distinct name an event's code can
// hold). The event loader loads them after a compile and clears it.
const int32_t* SE_getDependencies();
int32_t SE_getDependencyCount();
// The line (from 1) of each instruction of the last compile, at its code
// offset / 8 (SE_LINE_SLOTS entries; 0 where no instruction starts, 65535
// for a line past it), so that a process stopped at run time names its line.
const uint16_t* SE_getLines();
void SE_clearDependencies();
