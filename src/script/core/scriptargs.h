// The argument reader and result pusher: native functions read their
// arguments and push their results by a format of one letter per value.
//
// Letters (upper case required, lower case optional when reading; the pusher
// ignores case):
//   B  reads any value: 1 unless it is nil (an absent argument also gives 1)
//      into an int32_t; pushes 1 for a nonzero int, else nil.
//   F  reads a number or a text that converts to one into a float; pushes a
//      double (variable arguments) or a float (through a pointer).
//   I  as F, into an int32_t truncated toward zero (held to the int range).
//   L  reads any value but nil into a new ScriptRef that keeps it alive;
//      pushes a reference's value (nil when it is dead).
//   R  as L with a weak reference.
//   S  reads a string or a number (converted to text in place) into a const
//      char* owned by the script value; pushes a text (nil for null).
//   T  reads a table through a ScriptTableField array (the out-pointer is the
//      array); pushes a new table built from one.
//   U  reads any userdata into a void*; pushes a userdata with the default tag.
//   ?  (reading only) skips one argument and takes no out-pointer.
//   Other upper-case letters are user types (SCRIPT_registerUserType): E
//   entity, C camera, V vector, M matrix in this program.
//
// Pointer-sized values (S, T, U, user types) take a pointer from a variable
// argument list; B, I, L and R an int; F a double.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "script/lua4/lua4.h"
#include "script/core/script.h"

// One field of a table read or pushed by the letter T; an array of them ends
// with a letter of 0.
struct ScriptTableField {
  int32_t letter;
  void* value;      // the variable that holds or receives the value
  const char* key;  // the field name
};

// Pushes the value (a pointer-sized word: the record or the floats).
typedef void (*ScriptPushFn)(lua_State* L, void* value);
// Checks the value at the stack index and stores it through the out-pointer;
// nonzero when it was accepted.
typedef int (*ScriptCheckFn)(void* out, lua_State* L, int index);

struct ScriptUserType {
  int32_t tag;       // 0: any value goes to the check function
  const char* name;  // the type's name in error messages
  ScriptPushFn push;
  ScriptCheckFn check;
};

// Reads arguments 1, 2, ... by the letters; a required argument that does not
// match raises "Expected a %s as parameter %i of function %s". A wrong
// optional argument leaves its out-value as the caller preset it. Answers the
// number of letters.
int SCRIPT_getArgs(lua_State* L, const char* format, ...);
// Reads one value (the index may be negative). Null when it matched (stored,
// or an absent optional value), else the expected type's name.
const char* SCRIPT_readArg(void* out, lua_State* L, int letter, int index);
// Pushes one value per letter; answers the number pushed.
int SCRIPT_pushResults(lua_State* L, const char* format, ...);
int SCRIPT_pushResultsV(lua_State* L, const char* format, va_list args);
// Pushes one value read through a pointer: F reads a float, B and I an
// int32_t, L and R a ScriptRef, S a const char*, U and user types a void*;
// for T the pointer is the ScriptTableField array itself.
void SCRIPT_pushArg(lua_State* L, int letter, const void* value);
// 0 done, 1 refused: the built-in letters, letters outside A to Z and letters
// already registered are refused.
int SCRIPT_registerUserType(int letter, int tag, const char* name, ScriptPushFn push, ScriptCheckFn check);

// Internal to the script area.
// Reads a value that nothing but the stack holds (call results, evaluated
// expressions): T and user-type letters are read protected (an error raised
// meanwhile is reported and gives a mismatch), and the texts and pointers
// handed out are kept until the next frame (script.h).
const char* script_readResult(void* out, lua_State* L, int letter, int index);
// A number as the letter I reads it: truncated toward zero, held to the
// int32_t range, 0 for NaN.
int32_t script_toInt(float f);
// Raises "Expected a %s as parameter %i of function %s" for the running
// native function.
[[noreturn]] void script_argError(lua_State* L, const char* type, int position);
// The user type of a letter (any case), or null outside A to Z.
const ScriptUserType* script_userType(int letter);
// Forgets every user type (their tags belong to the state that closes).
void script_clearUserTypes();
