/*
 * Script vectors are userdata over pool items: the push functions take an item, fill it and push
 * it under the vector tag, and the collector's gc event gives it back. Operators, global functions
 * and the argument reader's types all turn a stack slot into floats through script_toVector, which
 * raises for an invalidated vector. Matrices have no userdata of their own, only tables of four
 * such vectors. Pool and tag are shared by all of it, so script_openVectorLib must run before a
 * vector or matrix is pushed, and script_closeVectors only after the state has closed.
 */
#include "script/core/scriptvector.h"

#include <cstdio>
#include <cstring>

#include "script/core/scriptargs.h"
#include "shell/core/blocklist.h"
#include "shell/core/maths.h"

namespace {

// The pool is created with this bit as its in-use mask, and it shares the word with the item's own
// flags, so a write to ScriptVector::flags must include it.
const uint32_t kInUse = 0x80000000u;
const uint32_t kPoolCount = 32;

struct VectorLib {
  // Created by the first script_openVectorLib and kept by later ones; null again after
  // script_closeVectors.
  BLOCKLIST* pool;
  // Zero means that no vector library is open; itemAt then accepts nothing.
  int32_t tag;
};

VectorLib g_vectors;

// The item of the script vector at the index, or null.
ScriptVector* itemAt(lua_State* L, int index) {
  // The tag is compared before the cast, so another library's userdata is never read as a vector.
  // The test for zero matters because lua_pushuserdata gives plain pointers the tag 0.
  if (!g_vectors.tag || lua_type(L, index) != LUA_TUSERDATA || lua_tag(L, index) != g_vectors.tag) return nullptr;
  return static_cast<ScriptVector*>(lua_touserdata(L, index));
}

// Raises a script error rather than return null, so callers use the item unchecked. They set flags
// and xyz before pushItem, since from then on scripts and the collector can reach it.
ScriptVector* newItem(lua_State* L) {
  ScriptVector* item = static_cast<ScriptVector*>(BLOCKLIST_alloc(g_vectors.pool));
  if (!item) SCRIPT_error(L, "Out of memory for script vectors");
  return item;
}

void pushItem(lua_State* L, ScriptVector* item) { lua_pushusertag(L, item, g_vectors.tag); }

VEC3 vec(const float* f) { return VEC3{f[0], f[1], f[2]}; }

void write(float* to, const VEC3& v) {
  to[0] = v.x;
  to[1] = v.y;
  to[2] = v.z;
}

int pushVec(lua_State* L, const VEC3& v) {
  SCRIPT_pushVectorXYZ(L, v.x, v.y, v.z);
  return 1;
}

// The result of a library operation: into the vector given as third argument
// (nothing returned), else a new vector.
int result(lua_State* L, const VEC3& v) {
  // The operators bring no vector as third argument, so they get a new one. The sum or product is
  // already complete in v, so the target may be one of the operands: Vector.add(a, b, a) is fine.
  float* into = script_toVector(L, 3);
  if (into) {
    write(into, v);
    return 0;
  }
  return pushVec(L, v);
}

bool isNumber(lua_State* L, int index) { return lua_isnumber(L, index); }

// ---------------------------------------------------------------------------
// Operators and the library Vector.

int v_add(lua_State* L) {
  float* a = script_toVector(L, 1);
  float* b = script_toVector(L, 2);
  // An operand that is no vector raises nothing: the function returns no value, which a script
  // sees as nil.
  if (!a || !b) return 0;
  return result(L, VEC3{a[0] + b[0], a[1] + b[1], a[2] + b[2]});
}

int v_sub(lua_State* L) {
  float* a = script_toVector(L, 1);
  float* b = script_toVector(L, 2);
  if (!a || !b) return 0;
  return result(L, VEC3{a[0] - b[0], a[1] - b[1], a[2] - b[2]});
}

int v_mult(lua_State* L) {
  float* a = script_toVector(L, 1);
  float* b = script_toVector(L, 2);
  VEC3 r;
  // Two vectors multiply component by component, (1, 2, 3) * (4, 5, 6) giving (4, 10, 18); the dot
  // product is the separate global dot. A number may stand on either side.
  if (a && b) {
    VEC3 va = vec(a), vb = vec(b);
    VEC_mulComponents(&r, &va, &vb);
  } else if (a && isNumber(L, 2)) {
    float s = lua_tonumber(L, 2);
    r = VEC3{a[0] * s, a[1] * s, a[2] * s};
  } else if (b && isNumber(L, 1)) {
    float s = lua_tonumber(L, 1);
    r = VEC3{b[0] * s, b[1] * s, b[2] * s};
  } else {
    return 0;
  }
  return result(L, r);
}

int v_div(lua_State* L) {
  float* a = script_toVector(L, 1);
  float* b = script_toVector(L, 2);
  // Only a number over a vector raises; other mismatched operands fall through to the empty return
  // below.
  if (b && !a && isNumber(L, 1)) SCRIPT_error(L, "Cannot divide a scalar by a vector");
  VEC3 r;
  if (a && b) {
    VEC3 va = vec(a), vb = vec(b);
    VEC_divComponents(&r, &va, &vb);
  } else if (a && isNumber(L, 2)) {
    // One division, then three multiplications: dividing (2, 4, 8) by 4 scales by 0.25 and gives
    // (0.5, 1, 2).
    float s = 1.0f / lua_tonumber(L, 2);
    r = VEC3{a[0] * s, a[1] * s, a[2] * s};
  } else {
    return 0;
  }
  // Does not go through result: division is an operator only and is not in the library Vector, so
  // there is no target argument to honour.
  return pushVec(L, r);
}

int v_unm(lua_State* L) {
  float* a = script_toVector(L, 1);
  if (!a) return 0;
  return pushVec(L, VEC3{-a[0], -a[1], -a[2]});
}

int v_gc(lua_State* L) {
  ScriptVector* item = itemAt(L, 1);
  // Gives back the item alone; the engine floats behind a reference vector are not touched. The
  // pool must still exist when the closing state collects its last vectors.
  if (item && g_vectors.pool) blocklist_release(g_vectors.pool, item);
  return 0;
}

// The component of a single-letter key x, y or z, else -1.
int component(const char* key) {
  // The second character must be the terminator, so "xy" is refused as well as the empty key.
  if (!key || !key[0] || key[1]) return -1;
  switch (key[0]) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    default: return -1;
  }
}

int v_gettable(lua_State* L) {  // (vector, key)
  // Lua counts a number as a string here, so v[1] passes this test and is refused below as field
  // '1'.
  if (!lua_isstring(L, 2)) SCRIPT_error(L, "Invalid operand");
  const char* key = lua_tostring(L, 2);
  int c = component(key);
  if (c < 0) SCRIPT_error(L, "Trying to read '%s' field in a vector", key);
  float* v = script_toVector(L, 1);
  lua_pushnumber(L, v[c]);
  return 1;
}

int v_settable(lua_State* L) {  // (vector, key, value)
  if (!lua_isstring(L, 2)) SCRIPT_error(L, "Invalid index");
  if (!lua_isnumber(L, 3)) SCRIPT_error(L, "Invalid rhs: number expected");
  const char* key = lua_tostring(L, 2);
  int c = component(key);
  if (c < 0) SCRIPT_error(L, "Trying to write '%s' field in a vector", key);
  float* v = script_toVector(L, 1);
  // Writes through xyz, so on a reference vector the assignment changes engine memory at once.
  v[c] = lua_tonumber(L, 3);
  return 0;
}

// ---------------------------------------------------------------------------
// Global functions.

int g_vector(lua_State* L) {
  float* a = script_toVector(L, 1);
  // Copies the floats into a value vector, which is how a script detaches itself from a reference
  // vector before its memory goes.
  if (a) return pushVec(L, vec(a));
  // Missing components count as 0: vector(1) is (1, 0, 0).
  float x = luaL_opt_number(L, 1, 0);
  float y = luaL_opt_number(L, 2, 0);
  float z = luaL_opt_number(L, 3, 0);
  return pushVec(L, VEC3{x, y, z});
}

// Prints nothing, but stays registered so that a script calling it raises no error.
int g_vprint(lua_State*) { return 0; }

int g_dot(lua_State* L) {
  float* a = script_toVector(L, 1);
  float* b = script_toVector(L, 2);
  if (!a || !b) return 0;
  lua_pushnumber(L, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
  return 1;
}

int g_cross(lua_State* L) {
  float* a = script_toVector(L, 1);
  float* b = script_toVector(L, 2);
  if (!a || !b) return 0;
  VEC3 va = vec(a), vb = vec(b), r;
  VEC_cross(&r, &va, &vb);
  return pushVec(L, r);
}

int g_length2(lua_State* L) {
  float* a = script_toVector(L, 1);
  if (!a) return 0;
  VEC3 v = vec(a);
  lua_pushnumber(L, VEC_lengthSquared(&v));
  return 1;
}

int g_length(lua_State* L) {
  float* a = script_toVector(L, 1);
  if (!a) return 0;
  VEC3 v = vec(a);
  lua_pushnumber(L, VEC_length(&v));
  return 1;
}

int g_norm(lua_State* L) {
  float* a = script_toVector(L, 1);
  if (!a) return 0;
  VEC3 v = vec(a), r;
  float length = VEC_normalize(&r, &v);
  // Two results in this order: the normalized vector, then the number VEC_normalize returned.
  pushVec(L, r);
  lua_pushnumber(L, length);
  return 2;
}

int g_rotate(lua_State* L) {
  float* a = script_toVector(L, 1);
  float* axis = script_toVector(L, 2);
  if (!a || !axis) return 0;
  // A missing angle raises, whereas a missing vector above just ends the call without a result.
  float angle = luaL_check_number(L, 3);
  MTX identity, turn;
  MTX_identity(&identity);
  VEC3 v = vec(a), ax = vec(axis), r;
  MTX_rotateAxis(&turn, &identity, &ax, angle);
  MTX_transformVector(&v, &turn, &r);
  return pushVec(L, r);
}

int g_vtoString(lua_State* L) {
  float* a = script_toVector(L, 1);
  if (!a) return 0;
  // Large enough for the longest finite floats: 39 digits, a point, 6 decimals and a sign make 47
  // characters, three of them 141, and with brackets, separators and terminator 148.
  char text[160];
  std::snprintf(text, sizeof text, "[%f, %f, %f]", a[0], a[1], a[2]);
  lua_pushstring(L, text);
  return 1;
}

int g_matrix(lua_State* L) {
  MTX m;
  MTX_identity(&m);
  // Maps argument order to matrix row: argument 1 is the position and goes to row 3, arguments 2
  // to 4 go to rows 0 to 2. An argument that is no vector leaves its identity row, so matrix(p) is
  // a pure translation.
  static const int kRows[4] = {3, 0, 1, 2};  // pos, x, y, z
  for (int i = 0; i < 4; i++) {
    float* v = script_toVector(L, i + 1);
    if (v) std::memcpy(m.m[kRows[i]], v, 3 * sizeof(float));
  }
  SCRIPT_pushMatrix(L, &m);
  return 1;
}

int g_matrixRot(lua_State* L) {
  const char* axis = lua_tostring(L, 1);
  float angle = luaL_opt_number(L, 2, 0);
  MTX identity, m;
  MTX_identity(&identity);
  if (axis && !std::strcmp(axis, "x"))
    MTX_rotateX(&identity, angle, &m);
  else if (axis && !std::strcmp(axis, "y"))
    MTX_rotateY(&identity, angle, &m);
  else if (axis && !std::strcmp(axis, "z"))
    MTX_rotateZ(&identity, angle, &m);
  else
    SCRIPT_error(L, "Trying to read '%s' field in a Matrix", axis ? axis : "nil");
  SCRIPT_pushMatrix(L, &m);
  return 1;
}

// ---------------------------------------------------------------------------
// User types V and M.

void pushVectorValue(lua_State* L, void* value) {
  if (value)
    SCRIPT_pushVector(L, static_cast<const float*>(value));
  else
    lua_pushnil(L);
}

// Hands out the address of the live floats, not a copy: writing through it changes the script's
// vector, and it must not be used after that vector is collected or invalidated.
int checkVector(void* out, lua_State* L, int index) {
  float* v = script_toVector(L, index);
  if (!v) return 0;
  *static_cast<float**>(out) = v;
  return 1;
}

void pushMatrixValue(lua_State* L, void* value) {
  if (value)
    SCRIPT_pushMatrix(L, static_cast<const MTX*>(value));
  else
    lua_pushnil(L);
}

const char* const kMatrixFields[4] = {"x", "y", "z", "pos"};  // rows 0 to 3

int checkMatrix(void* out, lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TTABLE) return 0;
  // Made absolute because the pushes below would shift a relative index: with 5 values on the
  // stack, -1 becomes 5.
  if (index < 0) index = lua_gettop(L) + index + 1;
  MTX m;
  for (int row = 0; row < 4; row++) {
    lua_pushstring(L, kMatrixFields[row]);
    lua_gettable(L, index);
    float* v = script_toVector(L, -1);
    // Copied before the pop, while the stack still keeps the vector alive.
    if (v) std::memcpy(m.m[row], v, 3 * sizeof(float));
    lua_pop(L, 1);
    if (!v) return 0;
    m.m[row][3] = row == 3 ? 1.0f : 0.0f;
  }
  // Reached only with all four rows read, so a refused table leaves out untouched.
  std::memcpy(out, &m, sizeof m);
  return 1;
}

void pushMatrixRows(lua_State* L, MTX* m, bool reference) {
  lua_newtable(L);
  static const int kOrder[4] = {3, 0, 1, 2};  // pos, x, y, z
  for (int row : kOrder) {
    lua_pushstring(L, kMatrixFields[row]);
    // With reference set, the vectors keep pointers into m, which must then outlive them or be
    // passed to SCRIPT_invalidateRefs.
    if (reference)
      SCRIPT_pushVectorRef(L, m->m[row]);
    else
      SCRIPT_pushVector(L, m->m[row]);
    lua_rawset(L, -3);
  }
}

struct Range {
  const char* start;
  const char* end;
};

// Returns 0 for each item, since several vectors may refer to the same range.
int invalidateItem(BLOCKLIST*, void* elem, void* user) {
  ScriptVector* item = static_cast<ScriptVector*>(elem);
  const Range* range = static_cast<const Range*>(user);
  const char* p = reinterpret_cast<const char*>(item->xyz);
  // Overlap is enough, not containment: for a range from 100 to 116, a vector at 92 ends at 104
  // and is cut off, while those at 88 and 116 stay. Value vectors are skipped, their floats being
  // in the pool.
  if ((item->flags & SCRIPT_VECTOR_REF) && p && p + 3 * sizeof(float) > range->start && p < range->end)
    item->xyz = nullptr;
  return 0;
}

}  // namespace

float* script_toVector(lua_State* L, int index) {
  ScriptVector* item = itemAt(L, index);
  if (!item) return nullptr;
  if (!item->xyz) SCRIPT_error(L, "Vector used after the memory it refers to was freed");
  return item->xyz;
}

void SCRIPT_pushVectorXYZ(lua_State* L, float x, float y, float z) {
  ScriptVector* item = newItem(L);
  item->flags = kInUse;
  item->own[0] = x;
  item->own[1] = y;
  item->own[2] = z;
  // Points at the item's own floats, so readers follow xyz without asking which kind of vector it
  // is.
  item->xyz = item->own;
  pushItem(L, item);
}

void SCRIPT_pushVector(lua_State* L, const float* xyz) { SCRIPT_pushVectorXYZ(L, xyz[0], xyz[1], xyz[2]); }

void SCRIPT_pushVectorRef(lua_State* L, float* xyz) {
  ScriptVector* item = newItem(L);
  item->flags = kInUse | SCRIPT_VECTOR_REF;
  item->own[0] = item->own[1] = item->own[2] = 0;
  item->xyz = xyz;
  pushItem(L, item);
}

int SCRIPT_getVectorField(lua_State* L, ScriptRef object, const char* field, float* out) {
  int top = lua_gettop(L);
  int found = 0;
  if (object > 0 && lua_getref(L, object)) {
    script_pushField(L, -1, field);
    // Uses itemAt rather than script_toVector, so an invalidated vector counts as not found
    // instead of raising into engine code.
    ScriptVector* item = itemAt(L, -1);
    if (item && item->xyz) {
      std::memcpy(out, item->xyz, 3 * sizeof(float));
      found = 1;
    }
  }
  lua_settop(L, top);
  return found;
}

void SCRIPT_pushMatrix(lua_State* L, const MTX* m) {
  // The shared builder takes a non-const matrix. A local copy will do, since value vectors keep no
  // pointer into it.
  MTX copy = *m;
  pushMatrixRows(L, &copy, false);
}

void SCRIPT_pushMatrixRef(lua_State* L, MTX* m) { pushMatrixRows(L, m, true); }

void SCRIPT_invalidateRefs(const void* memory, size_t bytes) {
  SCRIPT_lock();
  if (g_vectors.pool && memory) {
    Range range = {static_cast<const char*>(memory), static_cast<const char*>(memory) + bytes};
    BLOCKLIST_find(g_vectors.pool, invalidateItem, &range);
  }
  SCRIPT_unlock();
}

void script_openVectorLib(lua_State* L) {
  if (!g_vectors.pool) {
    g_vectors.pool = BLOCKLIST_createNamed(nullptr, kPoolCount, sizeof(ScriptVector), kInUse, kPoolCount, 0,
                                           "Script Vectors");
    if (!g_vectors.pool) SCRIPT_error(L, "Out of memory for script vectors");
  }
  // Each opening takes a new tag, even when the pool is reused, and the methods below are bound to
  // that tag.
  int tag = lua_newtag(L);
  g_vectors.tag = tag;
  static const struct {
    const char* event;
    lua_CFunction fn;
  } kMethods[] = {{"add", v_add}, {"sub", v_sub}, {"mul", v_mult}, {"div", v_div},
                  {"unm", v_unm}, {"gc", v_gc},   {"gettable", v_gettable}, {"settable", v_settable}};
  for (const auto& m : kMethods) {
    lua_pushcfunction(L, m.fn);
    lua_settagmethod(L, tag, m.event);
  }
  static const luaL_reg kGlobals[] = {{"vector", g_vector}, {"vprint", g_vprint},   {"dot", g_dot},
                                      {"cross", g_cross},   {"length2", g_length2}, {"length", g_length},
                                      {"norm", g_norm},     {"rotate", g_rotate},   {"vtoString", g_vtoString}};
  luaL_openlib(L, kGlobals, sizeof kGlobals / sizeof kGlobals[0]);
  static const ScriptLibEntry kLibrary[] = {{"add", v_add}, {"sub", v_sub}, {"mult", v_mult}};
  SCRIPT_registerLibrary(L, "Vector", kLibrary, 3);
  SCRIPT_registerUserType('V', 0, "vector", pushVectorValue, checkVector);
}

// The functions registered here build matrices out of vectors, so they need the pool and tag from
// script_openVectorLib.
void script_openMatrixLib(lua_State* L) {
  static const luaL_reg kGlobals[] = {{"matrix", g_matrix}, {"matrix_rot", g_matrixRot}};
  luaL_openlib(L, kGlobals, 2);
  SCRIPT_registerUserType('M', 0, "matrix", pushMatrixValue, checkMatrix);
}

int script_vectorsInUse() {
  int n = 0;
  // The pool is a chain of blocks, each with its own count; without a pool the sum is 0.
  for (BLOCKLIST* b = g_vectors.pool; b; b = b->next) n += b->used;
  return n;
}

void script_closeVectors() {
  if (g_vectors.pool) BLOCKLIST_destroy(g_vectors.pool);
  // Clears the tag along with the pool pointer, so a later script_openVectorLib starts afresh.
  std::memset(&g_vectors, 0, sizeof g_vectors);
}
