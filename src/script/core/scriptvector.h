// The script vector and matrix types.
//
// A script vector is a userdata with the vector tag over a pool item that
// points at three floats: its own (a value vector) or three floats in engine
// memory (a reference vector): fields x, y and z of a reference vector read
// and write the engine's floats. A script matrix is a table {pos, x, y, z} of
// vectors: x, y and z are rows 0 to 2 of an MTX and pos is row 3.
//
// Reference vectors and matrices point into engine memory: the owner of that
// memory calls SCRIPT_invalidateRefs before it frees it, after which a script
// that uses such a vector gets a script error.
//
// Vectors and matrices are the user types V and M of the argument reader: V
// reads a pointer to the vector's floats (float**), M the 16 floats of a
// matrix (an MTX*), with column 3 set to (0, 0, 0, 1).
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/lua4/lua4.h"
#include "script/core/script.h"

struct MTX;

// A pool item. The first word is the pool's in-use word (bit 31) with the
// item's own flags below it.
struct ScriptVector {
  uint32_t flags;
  float own[3];
  float* xyz;  // own, the engine's floats, or null once invalidated
};

enum : uint32_t {
  SCRIPT_VECTOR_REF = 1,  // points into engine memory
};

void SCRIPT_pushVector(lua_State* L, const float* xyz);
void SCRIPT_pushVectorXYZ(lua_State* L, float x, float y, float z);
void SCRIPT_pushVectorRef(lua_State* L, float* xyz);
// 1 and the floats copied out when the object's field (read with gettable) is
// a script vector, else 0; the stack is left as it was.
int SCRIPT_getVectorField(lua_State* L, ScriptRef object, const char* field, float* out);
void SCRIPT_pushMatrix(lua_State* L, const MTX* m);
void SCRIPT_pushMatrixRef(lua_State* L, MTX* m);
// Reference vectors whose floats lie in [memory, memory + bytes) stop
// referring to them. Takes the script lock.
void SCRIPT_invalidateRefs(const void* memory, size_t bytes);

// Internal to the script area: start-up and shut-down.
void script_openVectorLib(lua_State* L);
void script_openMatrixLib(lua_State* L);
// Items of the pool in use (vectors not yet collected).
int script_vectorsInUse();
// Destroys the item pool (after the state closed).
void script_closeVectors();
// The floats of the script vector at the index, or null for another value;
// a vector whose engine memory was freed raises a script error.
float* script_toVector(lua_State* L, int index);
