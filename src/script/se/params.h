// Parameter blocks: the arguments of one started event, carried into its
// process.
//
// Parameters travel as SeArg values with their actual letters (F values as
// doubles), and the block holds them converted to the event's declared types:
// an integer given for a declared float becomes that float, a text given for
// a declared entity names the entity. Texts, vectors and matrices are copied
// into the block's own data area, so they outlive the values they came from.
#pragma once
#include <cstdint>

#include "script/se/command.h"
#include "script/se/compiler.h"

struct SeEvent;

enum { SE_PARAM_DATA_BYTES = 256 };

// One stored value: a float for F, an integer for I, else a pointer (an
// entity, a pointer, or a text, vector or matrix in the block's data area).
union SeValue {
  int32_t i;
  float f;
  void* p;
  const char* s;
};

struct SeParam {
  int32_t type;  // the declared letter
  SeValue value;
};

struct SeParamBlock {
  // Texts (unaligned, each with its terminator), vectors (three floats) and
  // matrices (sixteen floats), the last two at 16-byte boundaries.
  alignas(16) char data[SE_PARAM_DATA_BYTES];
  int32_t used;   // bytes of the data area in use
  int32_t count;  // parameters
  SeParam params[SE_MAX_PARAMS];
};

// An empty block (nothing used, no parameters) from the scripted-event pool;
// null when the pool has no room for it.
SeParamBlock* SE_newParamBlock();
void SE_freeParamBlock(SeParamBlock* block);

// A block filled from `count` values by the event's declared types; missing
// values are zero. A value that does not suit its declared type is reported
// and stored as zero. What does not fit the data area is reported: a text is
// cut, a vector or matrix stays null. A declared letter the system does not
// know is fatal. Null when the pool has no room for the block.
SeParamBlock* SE_buildParamBlock(const SeEvent* event, const SeArg* list, int32_t count);

// Converts a value given with its actual letter to the type `type` (E, F, I,
// M, S, U or V): 1 and the value in *out when it suits the type, else 0 and
// *out zero. Texts, vectors and matrices come out as the given pointers; an
// entity given as a text is found by name. A matrix or a vector is taken only
// with its own letter, never from a plain pointer (U). F values are doubles.
int se_convertArg(const SeArg* in, int32_t type, SeValue* out);

// A double truncated toward zero and held to the 32-bit range (NaN gives 0).
int32_t se_truncate(double d);

// Values with their letters, for native callers.
inline SeArg SE_argInt(int32_t v) {
  SeArg a;
  a.letter = 'I';
  a.v.d = 0;
  a.v.i = v;
  return a;
}
inline SeArg SE_argFloat(double v) {
  SeArg a;
  a.letter = 'F';
  a.v.d = v;
  return a;
}
inline SeArg SE_argText(const char* text) {
  SeArg a;
  a.letter = 'S';
  a.v.d = 0;
  a.v.s = text;
  return a;
}
// A pointer of the letter E (entity), M (matrix), V (vector) or U.
inline SeArg SE_argPointer(int32_t letter, const void* p) {
  SeArg a;
  a.letter = letter;
  a.v.d = 0;
  a.v.p = const_cast<void*>(p);
  return a;
}
